#pragma once
// Instruction encoder for script code blocks (instruction format in source/ai_script/bsstruct.h),
// used to write the code of script classes for tests, fuzz seeds and the sample disc.
//
// A `CodeBuilder` appends instructions to one machine's code block. Jumps (BNE, JMP, BREAK) and
// calls (FNCALL) may name labels bound before or after them; `finish` resolves them in a second pass:
// a jump's operand counts words from the jump itself, a call's second word is the code address
// (level << 24 | word offset) of the label at the builder's level, which must be the machine's level.
// Built-in calls go through a `BifTable` whose rows the bif writer (bif_writer.h) writes. Host tool
// code: misuse (an unknown or doubly bound label, a jump out of reach) throws std::runtime_error.

#include "source/ai_script/bsstruct.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools::script {

class BifTable;

// A finished code block: its words and where its labels are (word offsets).
struct Code {
    std::vector<uint32_t> words;
    std::map<std::string, uint32_t> labels;
    bool operator==(const Code&) const = default;
};

class CodeBuilder {
public:
    explicit CodeBuilder(uint8_t level = 0, BifTable* bifs = nullptr) : m_level(level), m_bifs(bifs) {}

    // Binds a label to the next instruction.
    CodeBuilder& label(const std::string& name);
    uint32_t here() const { return static_cast<uint32_t>(m_words.size()); }

    // Jumps: to a label, or by a raw word count.
    CodeBuilder& bne(const std::string& target) { return jump(BS_OP_BNE, target); }
    CodeBuilder& jmp(const std::string& target) { return jump(BS_OP_JMP, target); }
    CodeBuilder& brk(const std::string& target) { return jump(BS_OP_BREAK, target); }
    CodeBuilder& brk(int16_t words = 1) { return op(BS_OP_BREAK, words); }

    // Arithmetic and comparisons (ADD, SUB, DIV, MULT, EQ, LT, GT, LTE, GTE, NE) with the type pair
    // (BS_TYPE_INT or BS_TYPE_FLOAT) of the left operand (below the top) and the right one (the top).
    CodeBuilder& arith(BSOpcode opcode, uint8_t left, uint8_t right);
    CodeBuilder& neg(uint8_t type) { return op(BS_OP_NEG, type); }
    CodeBuilder& cast(uint8_t type) { return op(BS_OP_CAST, type); }

    // Opcodes with a plain 16-bit operand (none for AND, OR, NOT, NEXTSTATE, TRACE).
    CodeBuilder& op(BSOpcode opcode, int16_t operand = 0);
    CodeBuilder& lw(int16_t k) { return op(BS_OP_LW, k); }
    CodeBuilder& sw(int16_t k) { return op(BS_OP_SW, k); }
    CodeBuilder& lg(int16_t k) { return op(BS_OP_LG, k); }
    CodeBuilder& sg(int16_t k) { return op(BS_OP_SG, k); }
    CodeBuilder& lm(int16_t k) { return op(BS_OP_LM, k); }
    CodeBuilder& sm(int16_t k) { return op(BS_OP_SM, k); }
    CodeBuilder& pop(int16_t k) { return op(BS_OP_POP, k); }
    CodeBuilder& ls(int16_t k) { return op(BS_OP_LS, k); }
    CodeBuilder& nextstate() { return op(BS_OP_NEXTSTATE); }

    // PUSH and its second word.
    CodeBuilder& push(uint32_t word);
    CodeBuilder& push_int(int32_t v) { return push(static_cast<uint32_t>(v)); }
    CodeBuilder& push_float(float v);

    // FNCALL with the argument count in bits 23..16 and the callee's code address as second word:
    // a label of this block, or an explicit address (code of an ancestor level).
    CodeBuilder& fncall(uint8_t argc, const std::string& target);
    CodeBuilder& fncall_address(uint8_t argc, uint32_t address);
    // RETURN: bits 31..24 the callee's argument count, bits 23..16 the result flag.
    CodeBuilder& ret(uint8_t argc, bool result) { return word(BSMakeInstruction(BS_OP_RETURN, argc, result ? 1 : 0)); }
    // GP: bits 23..16 the property field, bits 31..24 the source (0 the current object's trigger).
    CodeBuilder& gp(uint8_t field, uint8_t source = 0) { return word(BSMakeInstruction(BS_OP_GP, source, field)); }
    // BIFNCALL of a row index, or of a built-in by name through the builder's bif table (the row is
    // added when the table has none of that name).
    CodeBuilder& bifncall(uint16_t row) { return word(BSMakeInstruction(BS_OP_BIFNCALL, row)); }
    CodeBuilder& builtin(const std::string& name, int16_t pop, int16_t args);

    // A raw word (data, or an invalid instruction for a hostile fixture).
    CodeBuilder& word(uint32_t w);

    // The block with every label resolved.
    Code finish() const;

private:
    struct Fixup {
        uint32_t at;  // word to patch
        uint32_t from; // the jump's own word (jumps); unused for calls
        std::string target;
        bool call;
    };
    CodeBuilder& jump(BSOpcode opcode, const std::string& target);

    uint8_t m_level;
    BifTable* m_bifs;
    std::vector<uint32_t> m_words;
    std::map<std::string, uint32_t> m_labels;
    std::vector<Fixup> m_fixups;
};

} // namespace tools::script
