#pragma once
// Calls a built-in directly, as BIFNCALL would: a stack of 64 words of its own (allocated alone, so
// a sanitizer catches a read past either end) holding the argument words above an empty floor, a
// row with the P and A under test appended to the level's rows (nested runs the built-in starts keep
// finding theirs), the current script object and the game object's node. Refuses, as the machine
// does, a row whose A or P would reach outside the stack. Restores every global it set. Header-only
// so that fuzz targets can use it too. Main thread.

#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsmachine.h"

#include <memory>
#include <vector>

namespace shooter_test {

class BuiltinHarness {
public:
    static constexpr int kWords = g_iDefaultStackSize;
    static constexpr int kFloor = 1; // the empty top: one word lies below it, as below a run's floor

    BuiltinHarness() : m_stack(new s32[kWords]()) {}
    BuiltinHarness(const BuiltinHarness&) = delete;
    BuiltinHarness& operator=(const BuiltinHarness&) = delete;

    // Pushes `args` in order (argument 1 deepest) and calls `function` as a row {crc, P, A} with `self`
    // as the current object and `node` as its game object's node. False, without a call, when the
    // arguments do not fit or A or P would leave the stack.
    bool call(BSBuiltInFunction function, const std::vector<s32>& args, s16 pop, s16 argOffset,
              BSObject* self = nullptr, void* node = nullptr, u32 crc = 0) {
        if (args.size() > static_cast<size_t>(kWords - 1 - kFloor)) return false;
        for (int i = 0; i < kWords; i++)
            m_stack[i] = static_cast<s32>(0xDEAD0000u + i);
        for (size_t i = 0; i < args.size(); i++)
            m_stack[kFloor + 1 + i] = args[i];
        top = m_stack.get() + kFloor + static_cast<int>(args.size());
        const long long at = top - m_stack.get();
        if (argOffset < 0 || at - argOffset + 1 < 0) return false;
        if (at - pop < kFloor || at - pop >= kWords) return false;

        // The level's rows, then the row under test.
        std::vector<BuiltInFunctionStruct> rows(g_pBuiltInFunctions, g_pBuiltInFunctions + g_pNumBuiltInFunctions);
        BuiltInFunctionStruct row{};
        row.m_uCRC = crc;
        row.m_iPop = pop;
        row.m_iArgs = argOffset;
        row.SetFunction(function);
        rows.push_back(row);

        BuiltInFunctionStruct* savedRows = g_pBuiltInFunctions;
        const int savedCount = g_pNumBuiltInFunctions, savedIndex = g_iCurrentBIFIndex;
        BSObject* savedObject = g_pBSObject;
        void* savedNode = g_pObj;
        const BSBifArgumentStack savedStack = g_BifArgumentStack;
        g_pBuiltInFunctions = rows.data();
        g_pNumBuiltInFunctions = static_cast<int>(rows.size());
        g_iCurrentBIFIndex = g_pNumBuiltInFunctions - 1;
        g_pBSObject = self;
        g_pObj = node;
        g_BifArgumentStack = {m_stack.get(), m_stack.get() + kWords};
        function(&top, node);
        g_pBuiltInFunctions = savedRows;
        g_pNumBuiltInFunctions = savedCount;
        g_iCurrentBIFIndex = savedIndex;
        g_pBSObject = savedObject;
        g_pObj = savedNode;
        g_BifArgumentStack = savedStack;
        return true;
    }

    // Words above the floor after the call (the pushed count less what the call popped).
    long long depth() const { return top - m_stack.get() - kFloor; }
    // The word at the top after the call: a built-in's result.
    s32 result() const { return *top; }
    // Word k of the stack (0 the lowest).
    s32 word(int k) const { return m_stack[k]; }
    // The word where argument 1 was pushed.
    static constexpr int kFirstArgument = kFloor + 1;

    s32* top = nullptr;

private:
    std::unique_ptr<s32[]> m_stack;
};

} // namespace shooter_test
