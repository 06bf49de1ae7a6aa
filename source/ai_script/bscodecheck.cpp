// Verification of script code blocks (rules in bscodecheck.h).
#include "source/ai_script/bscodecheck.h"

// Checks the code blocks of one machine in two passes and keeps the first fault found. `verify`
// first decodes each level, marking in `m_starts` the words where instructions begin, and then
// tests jump and call targets against those marks. `is_instruction` reads the same marks, so it
// gives meaningful answers only after `verify` has succeeded. The block and word tables are held
// by pointer and must outlive the object.
BSCodeCheck::BSCodeCheck(const ptr32<u32>* blocks, const u32* words, u32 levels)
    : m_blocks(blocks), m_words(words), m_levels(levels), m_starts(levels) {}

// Returns false so that a check can record the fault and leave in one statement.
bool BSCodeCheck::fail(u32 level, u32 word, const char* reason) {
    m_fault = {level, word, reason};
    return false;
}

bool BSCodeCheck::verify() {
    // All levels are decoded before any target is checked, because a call may name a level whose
    // marks would not exist yet.
    for (u32 k = 0; k < m_levels; k++)
        if (!decode(k)) return false;
    for (u32 k = 0; k < m_levels; k++)
        if (!check_targets(k)) return false;
    return true;
}

bool BSCodeCheck::is_instruction(u32 address) const {
    u32 level = BSCodeAddressLevel(address), offset = BSCodeAddressOffset(address);
    return level < m_levels && offset < m_starts[level].size() && m_starts[level][offset];
}

// Reads the block from its first word: opcodes, second words, and no instruction running off the end.
bool BSCodeCheck::decode(u32 level) {
    const u32* code = m_blocks[level].get();
    u32 n = code ? m_words[level] : 0;
    std::vector<bool>& starts = m_starts[level];
    starts.assign(n, false);
    for (u32 i = 0; i < n;) {
        u32 w = code[i];
        u32 op = BSInstructionOpcode(w);
        if (op >= BS_NUM_OPCODES) return fail(level, i, "opcode above 32");
        u32 size = BSInstructionWords(w);
        // A PUSH at word 9 of a 10-word block leaves 1 word where 2 are needed. `i` is below `n`
        // here, so the subtraction cannot wrap.
        if (n - i < size) return fail(level, i, "second word past the end of the block");
        bool goesOn = op != BS_OP_JMP && op != BS_OP_BREAK && op != BS_OP_RETURN && op != BS_OP_NEXTSTATE;
        // When the instruction ends exactly at the block's end, only the four opcodes that do not
        // continue are allowed.
        if (goesOn && n - i == size) return fail(level, i, "code runs past the end of the block");
        starts[i] = true;
        i += size;
    }
    return true;
}

// Jumps and calls land on instructions.
bool BSCodeCheck::check_targets(u32 level) {
    const u32* code = m_blocks[level].get();
    const std::vector<bool>& starts = m_starts[level];
    const s64 n = static_cast<s64>(starts.size());
    for (u32 i = 0; i < starts.size(); i++) {
        if (!starts[i]) continue;
        u32 w = code[i];
        switch (BSInstructionOpcode(w)) {
        case BS_OP_BNE:
        case BS_OP_JMP: {
            // Counted from the jump's own word: operand 1 at word 5 lands on word 6.
            s64 target = s64(i) + BSInstructionOperand(w);
            if (target < 0 || target >= n) return fail(level, i, "jump outside the block");
            if (!starts[static_cast<size_t>(target)])
                return fail(level, i, "jump into the middle of an instruction");
            break;
        }
        case BS_OP_BREAK: {
            s64 target = s64(i) + BSInstructionOperand(w);
            // Unlike a jump, BREAK may land on `n` itself: BREAK 1 at word 9 of a 10-word block
            // gives 10. That place has no mark, so the next test skips it.
            if (target < 0 || target > n) return fail(level, i, "BREAK target outside the block");
            if (target < n && !starts[static_cast<size_t>(target)])
                return fail(level, i, "BREAK target in the middle of an instruction");
            break;
        }
        case BS_OP_FNCALL: {
            // The second word exists, since `decode` refused any FNCALL without one.
            u32 address = code[i + 1];
            if (BSCodeAddressLevel(address) >= m_levels)
                return fail(level, i, "call to a level above the machine's");
            if (BSCodeAddressOffset(address) >= m_starts[BSCodeAddressLevel(address)].size())
                return fail(level, i, "call past the end of its block");
            if (!is_instruction(address)) return fail(level, i, "call into the middle of an instruction");
            break;
        }
        default:
            break;
        }
    }
    return true;
}
