#pragma once
// Writes serialized class images (the format restored by Serialize::In, source/system/
// serialize.h) for tests, fuzz seeds and the sample disc.
//
// The writer lays out records and blocks at 4-aligned offsets (or the alignment asked for), every
// field big-endian. A record starts with HashClassName of its class; pointer fields hold the
// target's offset from the image start (0 = none). The first bytes of the image are a header the
// caller reserves, so that no record lies at offset 0. Class layouts are the callers': they fill
// the fields through the put_* calls. Hostile fixtures are made by patching what it writes.

#include "platform/types.h"

#include <string>
#include <vector>

namespace tools::serialimage {

class Writer {
public:
    // Starts the image with a zeroed header of `headerBytes` (rounded up to 4).
    explicit Writer(u32 headerBytes = 4);

    // Appends a zeroed record of `size` bytes (rounded up to 4, at least 4) whose first word is
    // HashClassName(className); returns its offset.
    u32 record(const char* className, u32 size);
    // The same with a raw class word (for hostile fixtures).
    u32 record_hash(u32 hash, u32 size);
    // Appends a zeroed block; returns its offset.
    u32 block(u32 size, u32 alignment = 4);
    // Appends the bytes of a NUL-terminated string, the NUL and zero padding to 4; returns its offset.
    u32 string(const std::string& text);

    void put_u8(u32 offset, u8 value);
    void put_be_u16(u32 offset, u16 value);
    void put_be_u32(u32 offset, u32 value);
    void put_be_f32(u32 offset, f32 value);
    void put_bytes(u32 offset, const std::vector<u8>& bytes);

    u32 size() const { return static_cast<u32>(m_bytes.size()); }
    const std::vector<u8>& bytes() const { return m_bytes; }
    std::vector<u8> take() { return std::move(m_bytes); }

private:
    u32 append(u32 size, u32 alignment);
    u8* at(u32 offset, u32 bytes);

    std::vector<u8> m_bytes;
};

} // namespace tools::serialimage
