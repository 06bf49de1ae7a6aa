// The opcodes and the run loop. The low byte of an instruction word indexes a table of 256 handlers:
// the 33 opcodes and, for every other value, a script error. Each handler checks what verified code
// cannot guarantee (the stack, indices, divisors, addresses) before it reads or writes.
#include "source/ai_script/bsmachine_private.h"

#include "lib/system/mathfun.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsutil.h"
#include "source/system/debugmsg.h"

#include <array>
#include <bit>
#include <climits>

namespace bsmachine {

namespace {

// --- the stack ----------------------------------------------------------------------------------------

// At least `n` words above the run's floor.
inline bool holds(ptrdiff_t n) {
    return g_piStackTop - s_piStackFloor >= n;
}
// Room for `n` more words.
inline bool room(ptrdiff_t n) {
    return s_piStackEnd - g_piStackTop > n;
}
[[gnu::cold]] void underflow() {
    error("stack underflow");
}
[[gnu::cold]] void overflow() {
    error("stack overflow");
}

// Frame word k, or null when it lies outside the run's part of the stack.
inline s32* frame_word(s64 k) {
    s64 index = (g_piFrame - s_piStackBase) + k;
    if (index <= s_piStackFloor - s_piStackBase || index >= g_iDefaultStackSize) return nullptr;
    return s_piStackBase + index;
}

inline float as_float(s32 w) {
    return std::bit_cast<float>(w);
}
inline s32 as_word(float f) {
    return std::bit_cast<s32>(f);
}

// The type pair of arithmetic and comparisons: right operand's type in the high byte, left's in the low.
constexpr u32 kIntInt = 0x0202;
constexpr u32 kFloatLeftIntRight = 0x0203;
constexpr u32 kIntLeftFloatRight = 0x0302;
constexpr u32 kFloatFloat = 0x0303;

// Pops the right operand and replaces the left with the result.
inline void binary_result(s32 result) {
    g_piStackTop[-1] = result;
    g_piStackTop -= 1;
    g_piIP += 1;
}

// ADD, SUB, MULT and the comparisons: the integer form on (int, int), the float form otherwise;
// an unknown type pair gives 0.
template <typename IntOp, typename FloatOp> inline void binary(u32 w, IntOp intOp, FloatOp floatOp) {
    if (!holds(2)) return underflow();
    s32 left = g_piStackTop[-1], right = g_piStackTop[0];
    s32 result;
    switch (w >> 16) {
    case kIntInt:
        result = intOp(left, right);
        break;
    case kFloatLeftIntRight:
        result = floatOp(as_float(left), static_cast<float>(right));
        break;
    case kIntLeftFloatRight:
        result = floatOp(static_cast<float>(left), as_float(right));
        break;
    case kFloatFloat:
        result = floatOp(as_float(left), as_float(right));
        break;
    default:
        result = 0;
        break;
    }
    binary_result(result);
}

// Integer arithmetic wraps in 32 bits, as the console's does.
inline s32 wrap(u32 v) {
    return static_cast<s32>(v);
}

template <typename Compare> inline void compare(u32 w, Compare c) {
    binary(
        w, [&](s32 a, s32 b) -> s32 { return c(a, b) ? 1 : 0; },
        [&](float a, float b) -> s32 { return c(a, b) ? 1 : 0; });
}

// --- handlers -------------------------------------------------------------------------------------------

void op_bne(u32 w) {
    if (!holds(1)) return underflow();
    s32 v = *g_piStackTop--;
    g_piIP += v ? 1 : BSInstructionOperand(w);
}

void op_jmp(u32 w) {
    g_piIP += BSInstructionOperand(w);
}

void op_add(u32 w) {
    binary(
        w, [](s32 a, s32 b) { return wrap(u32(a) + u32(b)); },
        [](float a, float b) { return as_word(a + b); });
}

void op_sub(u32 w) {
    binary(
        w, [](s32 a, s32 b) { return wrap(u32(a) - u32(b)); },
        [](float a, float b) { return as_word(a - b); });
}

void op_mult(u32 w) {
    binary(
        w, [](s32 a, s32 b) { return wrap(u32(a) * u32(b)); },
        [](float a, float b) { return as_word(a * b); });
}

void op_div(u32 w) {
    if (!holds(2)) return underflow();
    if ((w >> 16) == kIntInt) {
        s32 left = g_piStackTop[-1], right = g_piStackTop[0];
        if (right == 0) return error("division by 0");
        if (left == INT_MIN && right == -1) return error("division of INT_MIN by -1");
        return binary_result(left / right);
    }
    binary(
        w, [](s32, s32) { return 0; }, [](float a, float b) { return as_word(a / b); });
}

// NEG and CAST: the top word through the form the operand names (type 2 or 3); `other` for any
// other operand (which verified code never has).
template <typename IntOp, typename FloatOp, typename OtherOp>
inline void unary(u32 w, IntOp intOp, FloatOp floatOp, OtherOp other) {
    if (!holds(1)) return underflow();
    s32 v = *g_piStackTop;
    s16 type = BSInstructionOperand(w);
    *g_piStackTop = type == BS_TYPE_INT ? intOp(v) : type == BS_TYPE_FLOAT ? floatOp(v) : other(v);
    g_piIP += 1;
}

void op_neg(u32 w) {
    unary(
        w, [](s32 v) { return wrap(0u - u32(v)); }, [](s32 v) { return as_word(-as_float(v)); },
        [](s32) { return 0; });
}

void op_eq(u32 w) {
    compare(w, [](auto a, auto b) { return a == b; });
}
void op_lt(u32 w) {
    compare(w, [](auto a, auto b) { return a < b; });
}
void op_gt(u32 w) {
    compare(w, [](auto a, auto b) { return a > b; });
}
void op_lte(u32 w) {
    compare(w, [](auto a, auto b) { return a <= b; });
}
void op_gte(u32 w) {
    compare(w, [](auto a, auto b) { return a >= b; });
}
void op_ne(u32 w) {
    compare(w, [](auto a, auto b) { return a != b; });
}

void op_and(u32) {
    if (!holds(2)) return underflow();
    binary_result(g_piStackTop[-1] && g_piStackTop[0] ? 1 : 0);
}

void op_or(u32) {
    if (!holds(2)) return underflow();
    binary_result(g_piStackTop[-1] || g_piStackTop[0] ? 1 : 0);
}

void op_not(u32) {
    if (!holds(1)) return underflow();
    *g_piStackTop = *g_piStackTop ? 0 : 1;
    g_piIP += 1;
}

void op_lw(u32 w) {
    s32* slot = frame_word(BSInstructionOperand(w));
    if (!slot) return error("LW of frame word %d outside the stack", BSInstructionOperand(w));
    if (!room(1)) return overflow();
    *++g_piStackTop = *slot;
    g_piIP += 1;
}

void op_sw(u32 w) {
    if (!holds(1)) return underflow();
    s32* slot = frame_word(BSInstructionOperand(w));
    if (!slot) return error("SW to frame word %d outside the stack", BSInstructionOperand(w));
    *slot = *g_piStackTop--;
    g_piIP += 1;
}

void op_push(u32) {
    if (!room(1)) return overflow();
    *++g_piStackTop = static_cast<s32>(g_piIP[1]);
    g_piIP += 2;
}

void op_pop(u32 w) {
    s64 k = BSInstructionOperand(w);
    s64 top = g_piStackTop - s_piStackBase;
    if (top - k < s_piStackFloor - s_piStackBase) return underflow();
    if (top - k >= g_iDefaultStackSize) return overflow();
    g_piStackTop -= k;
    g_piIP += 1;
}

void op_cast(u32 w) {
    unary(
        w, [](s32 v) { return MathFunTruncToInt(as_float(v)); },
        [](s32 v) { return as_word(static_cast<float>(v)); }, [](s32 v) { return v; });
}

// Return addresses as FNCALL pushed them, per stack word, with the run that pushed them: RETURN
// accepts only an address a call of its own run left in that word, so a script that overwrote it (or
// a word left by another run) cannot send the run anywhere else.
struct ReturnMark {
    u32 address;
    u32 run;
};
ReturnMark s_returnMarks[g_iDefaultStackSize];

void op_fncall(u32 w) {
    u32 argc = BSInstructionLowOperandByte(w);
    if (!holds(argc)) return underflow();
    if (!room(2)) return overflow();
    u32 target = g_piIP[1];
    s32* top = g_piStackTop;
    u32 back = static_cast<u32>(word_of(g_piIP + 2));
    top[1] = word_of(g_piFrame);
    top[2] = static_cast<s32>(back);
    s_returnMarks[top + 2 - s_piStackBase] = {back, s_uRun};
    g_piFrame = top - argc + 1;
    g_piStackTop = top + 2;
    g_piIP = g_piCodeBase[BSCodeAddressLevel(target)].get() + BSCodeAddressOffset(target);
}

void op_return(u32 w) {
    u32 k = BSInstructionHighByte(w);
    bool result = BSInstructionLowOperandByte(w) != 0;
    s32* savedSlot = frame_word(k);
    s32* backSlot = frame_word(s64(k) + 1);
    if (!savedSlot || !backSlot) return error("RETURN %u reads frame words outside the stack", k);
    u32 back = static_cast<u32>(*backSlot);
    ReturnMark& mark = s_returnMarks[backSlot - s_piStackBase];
    if (!back || mark.address != back || mark.run != s_uRun)
        return error("RETURN %u to 0x%08X, an address no call of this run left there", k, back);
    uintptr_t saved = static_cast<u32>(*savedSlot);
    uintptr_t low = reinterpret_cast<uintptr_t>(s_piStackFloor + 1),
              end = reinterpret_cast<uintptr_t>(s_piStackEnd);
    if (saved < low || saved >= end || (saved - low) % 4)
        return error("RETURN %u to the frame 0x%08X outside the stack", k, static_cast<u32>(saved));
    if (result) {
        if (!holds(1)) return underflow();
        g_piFrame[0] = *g_piStackTop;
        g_piStackTop = g_piFrame;
    } else {
        g_piStackTop = g_piFrame - 1;
    }
    mark = {};
    g_piFrame = reinterpret_cast<s32*>(saved);
    g_piIP = reinterpret_cast<const u32*>(static_cast<uintptr_t>(back));
}

void op_break(u32 w) {
    g_iStopThread = 1;
    g_piIP += BSInstructionOperand(w);
}

void op_nextstate(u32) {
    next_state();
}

void op_lg(u32 w) {
    s32 k = BSInstructionOperand(w);
    if (k < 0 || static_cast<u32>(k) >= s_nGlobals) return error("LG of global %d of %u", k, s_nGlobals);
    if (!room(1)) return overflow();
    *++g_piStackTop = g_piGlobals[k];
    g_piIP += 1;
}

void op_sg(u32 w) {
    s32 k = BSInstructionOperand(w);
    if (!holds(1)) return underflow();
    if (k < 0 || static_cast<u32>(k) >= s_nGlobals) return error("SG to global %d of %u", k, s_nGlobals);
    g_piGlobals[k] = *g_piStackTop--;
    g_piIP += 1;
}

void op_bifncall(u32 w) {
    u32 row = static_cast<u16>(w >> 16);
    if (!g_pBuiltInFunctions || g_pNumBuiltInFunctions <= 0 ||
        row >= static_cast<u32>(g_pNumBuiltInFunctions))
        return error("BIFNCALL of row %u, outside the bif table", row);
    const BuiltInFunctionStruct& r = g_pBuiltInFunctions[row];
    BSBuiltInFunction function = r.Function();
    if (!function) return error("BIFNCALL of row %u, which has no function", row);
    // The row says where the arguments start (A words below the top) and where the top ends (P words
    // lower, the result there): both must lie on the stack before the built-in reads or writes them.
    s64 top = g_piStackTop - s_piStackBase;
    if (r.m_iArgs < 0 || top - r.m_iArgs + 1 < 0)
        return error("built-in of row %u takes %d words below the top, more than the stack holds", row,
                     r.m_iArgs);
    if (top - r.m_iPop < s_piStackFloor - s_piStackBase || top - r.m_iPop >= g_iDefaultStackSize)
        return error("built-in of row %u would leave the stack top outside the stack (pop %d)", row,
                     r.m_iPop);
    g_iCurrentBIFIndex = static_cast<int>(row);
    // The built-in reads its arguments from this stack; a harness calling it directly has its own.
    const BSBifArgumentStack outerArguments = g_BifArgumentStack;
    g_BifArgumentStack = {s_piStackBase, s_piStackEnd};
    function(&g_piStackTop, g_pObj);
    g_BifArgumentStack = outerArguments;
    uintptr_t after = reinterpret_cast<uintptr_t>(g_piStackTop);
    if (after < reinterpret_cast<uintptr_t>(s_piStackFloor) ||
        after >= reinterpret_cast<uintptr_t>(s_piStackEnd) ||
        (after - reinterpret_cast<uintptr_t>(s_piStackBase)) % 4)
        return error("built-in of row %u left the stack top outside the stack", row);
    g_piIP += 1;
}

// The script word k words past the record address on the top; null, after a script error, when it
// lies outside the script regions (outside the writable ones, for a store).
u32* record_word(u32 record, s32 k, bool write) {
    s64 address = s64(record) + 4 * s64(k);
    u32* p = address >= 0 && address <= 0xFFFFFFFF ? BSScriptRegionWord(static_cast<u32>(address), write)
                                                   : nullptr;
    if (!p)
        error("%s word %d of 0x%08X, outside the %sscript regions", write ? "SM to" : "LM of", k, record,
              write ? "writable " : "");
    return p;
}

void op_lm(u32 w) {
    if (!holds(1)) return underflow();
    u32* p = record_word(static_cast<u32>(*g_piStackTop), BSInstructionOperand(w), false);
    if (!p) return;
    *g_piStackTop = static_cast<s32>(*p);
    g_piIP += 1;
}

void op_sm(u32 w) {
    if (!holds(2)) return underflow();
    u32* p = record_word(static_cast<u32>(g_piStackTop[0]), BSInstructionOperand(w), true);
    if (!p) return;
    *p = static_cast<u32>(g_piStackTop[-1]);
    g_piStackTop -= 2;
    g_piIP += 1;
}

void op_gp(u32 w) {
    if (!room(1)) return overflow();
    int field = BSInstructionLowOperandByte(w);
    TriggerObject* trigger = nullptr;
    if (BSInstructionHighByte(w) == 0) {
        trigger = g_pBSObject->m_pTriggerObject;
    } else {
        // Frame word 3: the sender's trigger object in a message handler; in other runs whatever the
        // word holds, which counts only when it names one of the level's trigger objects.
        const s32* slot = frame_word(3);
        u32 word = slot ? static_cast<u32>(*slot) : 0;
        trigger = TriggerObjectFromWord(word);
        if (!trigger && word)
            DebugMsg("WARNING: script %s: GP source 0x%08X is no trigger object, reads 0\n",
                     g_pBSObject->m_pClass->m_szName, word);
    }
    *++g_piStackTop = trigger ? static_cast<s32>(trigger->GetLegacyField(field)) : 0;
    g_piIP += 1;
}

void op_trace(u32) {
    g_piIP += 1;
}

void op_ls(u32 w) {
    s32 k = BSInstructionOperand(w);
    if (k < 0 || static_cast<u32>(k) >= s_nStrings) return error("LS of string %d of %u", k, s_nStrings);
    if (!room(1)) return overflow();
    *++g_piStackTop = static_cast<s32>(s_pStrings[k].word());
    g_piIP += 1;
}

void op_invalid(u32 w) {
    error("opcode %u above 32", BSInstructionOpcode(w));
}

using Handler = void (*)(u32);

constexpr std::array<Handler, 256> make_table() {
    std::array<Handler, 256> t{};
    for (Handler& h : t)
        h = op_invalid;
    t[BS_OP_BNE] = op_bne;
    t[BS_OP_JMP] = op_jmp;
    t[BS_OP_ADD] = op_add;
    t[BS_OP_SUB] = op_sub;
    t[BS_OP_DIV] = op_div;
    t[BS_OP_MULT] = op_mult;
    t[BS_OP_NEG] = op_neg;
    t[BS_OP_EQ] = op_eq;
    t[BS_OP_LT] = op_lt;
    t[BS_OP_GT] = op_gt;
    t[BS_OP_LTE] = op_lte;
    t[BS_OP_GTE] = op_gte;
    t[BS_OP_AND] = op_and;
    t[BS_OP_OR] = op_or;
    t[BS_OP_NOT] = op_not;
    t[BS_OP_LW] = op_lw;
    t[BS_OP_SW] = op_sw;
    t[BS_OP_PUSH] = op_push;
    t[BS_OP_POP] = op_pop;
    t[BS_OP_CAST] = op_cast;
    t[BS_OP_FNCALL] = op_fncall;
    t[BS_OP_RETURN] = op_return;
    t[BS_OP_BREAK] = op_break;
    t[BS_OP_NEXTSTATE] = op_nextstate;
    t[BS_OP_LG] = op_lg;
    t[BS_OP_SG] = op_sg;
    t[BS_OP_BIFNCALL] = op_bifncall;
    t[BS_OP_LM] = op_lm;
    t[BS_OP_SM] = op_sm;
    t[BS_OP_GP] = op_gp;
    t[BS_OP_NE] = op_ne;
    t[BS_OP_TRACE] = op_trace;
    t[BS_OP_LS] = op_ls;
    return t;
}

constexpr std::array<Handler, 256> s_opcodes = make_table();

} // namespace

void clear_return_marks() {
    for (ReturnMark& m : s_returnMarks)
        m = {};
}

void run_loop() {
    u32 budget = g_uBSInstructionBudget ? g_uBSInstructionBudget : 1;
    for (;;) {
        u32 w = *g_piIP;
        s_opcodes[w & 0xFF](w);
        if (g_iStopThread) return;
        if (--budget == 0) return error("%u instructions without BREAK", g_uBSInstructionBudget);
    }
}

} // namespace bsmachine
