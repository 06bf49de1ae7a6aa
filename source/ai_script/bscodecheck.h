#pragma once
// Verification of script code. The class reader (bsfile.h) verifies, for every machine of a class
// it reads, the code blocks of all the machine's levels (its own block and those it copies from its
// base classes) against the machine's code-level table, before it prepares anything; code that fails
// refuses the class. Code a base class verified is verified again in a derived class, because the
// levels its calls name resolve through the derived class's table.
//
// Verified code keeps the machine inside its blocks:
//   - every instruction has an opcode of 0 to 32 (the machine treats others as a script error too);
//   - PUSH and FNCALL have their second word inside the block;
//   - an instruction that goes on to the next (all but JMP, BREAK, RETURN and NEXTSTATE) has one;
//   - BNE and JMP land on an instruction of their block; BREAK on one, or on the word just past the
//     block (the compiler ends a block with BREAK 1; the run ends there and never resumes from it);
//   - FNCALL's second word names an instruction of a level of the machine.
// Operands the machine confines itself are not checked: NEG of a type other than 2 or 3 stores 0,
// CAST to one leaves the top as it is, and an arithmetic type pair other than the four valid ones
// gives 0.
// An instruction is found by reading the block from its first word (PUSH and FNCALL take two words,
// the rest one); code addresses anywhere in the class (entry code, handlers, calls) must name one.

#include "source/ai_script/bsstruct.h"

#include <vector>

// Words an instruction takes.
constexpr u32 BSInstructionWords(u32 word) {
    u32 op = BSInstructionOpcode(word);
    return op == BS_OP_PUSH || op == BS_OP_FNCALL ? 2 : 1;
}

// What is wrong and where: the level and word offset of the instruction.
struct BSCodeFault {
    u32 level = 0;
    u32 word = 0;
    const char* reason = nullptr;
};

class BSCodeCheck {
public:
    // One machine's code levels 0..levels-1: block addresses (null for an empty block) and word counts.
    BSCodeCheck(const ptr32<u32>* blocks, const u32* words, u32 levels);

    // Verifies every block; false with `fault()` set at the first fault.
    bool verify();
    // True when the code address names the first word of an instruction (after `verify`).
    bool is_instruction(u32 address) const;
    const BSCodeFault& fault() const { return m_fault; }

private:
    bool fail(u32 level, u32 word, const char* reason);
    bool decode(u32 level);
    bool check_targets(u32 level);

    const ptr32<u32>* m_blocks;
    const u32* m_words;
    u32 m_levels;
    std::vector<std::vector<bool>> m_starts; // per level, per word: an instruction starts there
    BSCodeFault m_fault;
};
