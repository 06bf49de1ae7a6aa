// Animation bank images.

#include "tools/anim/bank_writer.h"

#include <cstdio>

namespace tools::anim {

// The record has to be the first thing in the image, since `finish` patches it at the fixed
// offsets 4, 16 and 20.
BankWriter::BankWriter() {
    for (int word = 0; word < 6; ++word)
        m_image.out().put_be_u32(0); // the record, filled by finish()
}

size_t BankWriter::add_attributes(const std::vector<std::pair<u16, u32>>& entries) {
    m_image.align(4);
    const size_t at = m_image.size();
    ByteWriter& w = m_image.out();
    w.put_be_u32(u32(entries.size()));
    for (const auto& [id, value] : entries) {
        w.put_be_u16(id);
        w.put_be_u16(0);
        w.put_be_u32(value);
    }
    return at;
}

size_t BankWriter::add_head(u16 kind, u16 checksum, size_t extra) {
    m_image.align(4);
    const size_t at = m_image.size();
    m_image.out().put_be_u16(kind);
    m_image.out().put_be_u16(checksum);
    m_image.out().put_fill(extra);
    return at;
}

void BankWriter::add_animation(u32 id, std::optional<size_t> map) {
    m_animations.emplace_back(id, map);
}

BankImage BankWriter::finish() {
    BankImage bank;
    ByteWriter& w = m_image.out();
    const u32 count = u32(m_animations.size());
    w.patch_be_u32(kCount, count);

    // What the caller wrote last may end at any byte; both address arrays start from this 4-byte
    // boundary.
    m_image.align(4);
    bank.maps = m_image.size();
    m_image.patch_pointer(kMaps, bank.maps);
    // Both arrays follow the order of the `add_animation` calls, so entry i of each belongs to the
    // same animation.
    for (const auto& animation : m_animations) {
        if (animation.second)
            m_image.put_pointer(*animation.second);
        else
            m_image.put_null();
    }

    bank.names = m_image.size();
    m_image.patch_pointer(kNames, bank.names);
    // With two animations the address array takes 8 bytes, so the names start at `bank.names` + 8
    // and + 21.
    const size_t firstName = bank.names + 4 * size_t(count);
    size_t at = firstName;
    // The addresses go out before the text they point to. That works because `%08x` of a u32 gives
    // exactly 8 digits, so each name takes 4 + 8 + 1 bytes; change the format and the step
    // together.
    for (u32 i = 0; i < count; ++i) {
        m_image.put_pointer(at);
        at += 13; // "S_0x" + 8 digits + NUL
    }
    for (const auto& animation : m_animations) {
        char name[16];
        std::snprintf(name, sizeof name, "S_0x%08x", animation.first);
        bank.nameText.push_back(m_image.size());
        w.put_cstr(name);
    }
    bank.image = m_image.take();
    m_animations.clear();
    return bank;
}

} // namespace tools::anim
