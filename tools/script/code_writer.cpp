// The instruction encoder.
#include "tools/script/code_writer.h"

#include "tools/script/bif_writer.h"

#include <bit>
#include <stdexcept>

namespace tools::script {

// Appends instruction words to one code block and resolves label references in a second pass.
// Label jumps and calls put a placeholder word in the block and note a fixup, which finish turns
// into a distance or a code address, so a label may be bound after its use. Binding the same name
// twice throws.
CodeBuilder& CodeBuilder::label(const std::string& name) {
    if (!m_labels.emplace(name, here()).second) throw std::runtime_error("label bound twice: " + name);
    return *this;
}

CodeBuilder& CodeBuilder::word(uint32_t w) {
    // Keeps word offsets, including that of a label at the very end, within the 24 bits a code
    // address has for them.
    if (m_words.size() >= 0x00FFFFFFu) throw std::runtime_error("code block too long for a code address");
    m_words.push_back(w);
    return *this;
}

CodeBuilder& CodeBuilder::op(BSOpcode opcode, int16_t operand) {
    return word(BSMakeInstruction(opcode, static_cast<uint16_t>(operand)));
}

CodeBuilder& CodeBuilder::arith(BSOpcode opcode, uint8_t left, uint8_t right) {
    // The left type belongs in bits 23..16, hence the swapped order.
    return word(BSMakeInstruction(opcode, right, left));
}

CodeBuilder& CodeBuilder::push(uint32_t value) {
    word(BSMakeInstruction(BS_OP_PUSH, 0));
    return word(value);
}

CodeBuilder& CodeBuilder::push_float(float v) {
    return push(std::bit_cast<uint32_t>(v));
}

CodeBuilder& CodeBuilder::jump(BSOpcode opcode, const std::string& target) {
    // Noted before the word is appended, so here() is the jump itself; fncall notes its fixup
    // after the opcode, to patch the second word.
    m_fixups.push_back({here(), here(), target, false});
    return word(BSMakeInstruction(opcode, 0));
}

CodeBuilder& CodeBuilder::fncall(uint8_t argc, const std::string& target) {
    word(BSMakeInstruction(BS_OP_FNCALL, 0, argc));
    m_fixups.push_back({here(), 0, target, true});
    return word(0);
}

CodeBuilder& CodeBuilder::fncall_address(uint8_t argc, uint32_t address) {
    word(BSMakeInstruction(BS_OP_FNCALL, 0, argc));
    return word(address);
}

CodeBuilder& CodeBuilder::builtin(const std::string& name, int16_t pop, int16_t args) {
    if (!m_bifs) throw std::runtime_error("built-in call without a bif table: " + name);
    return bifncall(m_bifs->row(name, pop, args));
}

// Patches a copy of the words, so the builder itself stays unchanged.
Code CodeBuilder::finish() const {
    Code code{m_words, m_labels};
    for (const Fixup& f : m_fixups) {
        auto it = m_labels.find(f.target);
        if (it == m_labels.end()) throw std::runtime_error("unknown label: " + f.target);
        if (f.call) {
            code.words[f.at] = BSMakeCodeAddress(m_level, it->second);
            continue;
        }
        // A jump at word 7 to a label at word 2 gets -5. The distance must fit the signed 16-bit
        // operand.
        int64_t distance = static_cast<int64_t>(it->second) - static_cast<int64_t>(f.from);
        if (distance < INT16_MIN || distance > INT16_MAX) throw std::runtime_error("jump out of reach: " + f.target);
        code.words[f.at] = BSMakeInstruction(BSInstructionOpcode(code.words[f.at]), static_cast<uint16_t>(distance));
    }
    return code;
}

} // namespace tools::script
