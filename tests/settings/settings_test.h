#pragma once
// Helpers of the settings tests: the persistent block's header words, program images, and a record
// of game settings to work on.

#include "platform/bytes.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/kvtloader.h"

#include <cstring>
#include <memory>
#include <vector>

namespace settings_test {

struct BlockHeader {
    u32 valid;
    u32 returning;
    u32 latch;
};

inline void WriteHeader(const BlockHeader& h) {
    u8* block = KvtPersistentBlock();
    store_be_u32(block, h.valid);
    store_be_u32(block + 4, h.returning);
    store_be_u32(block + 8, h.latch);
}

inline BlockHeader ReadHeader() {
    const u8* block = KvtPersistentBlock();
    return {load_be_u32(block), load_be_u32(block + 4), load_be_u32(block + 8)};
}

// A zero-filled record of game settings on the heap (it is 205292 bytes).
inline std::unique_ptr<SCoreGameSettings> NewCore() {
    auto core = std::make_unique<SCoreGameSettings>();
    std::memset(static_cast<void*>(core.get()), 0, sizeof *core);
    return core;
}

// A big-endian ELF32 executable: header, program header table right behind it, then the segments.
struct ElfSegment {
    u32 vaddr;
    std::vector<u8> bytes;
    u32 memsz; // 0: the size of the bytes
};

inline std::vector<u8> MakeElf(const std::vector<ElfSegment>& segments, u32 entry = 0x80003400) {
    const u32 phoff = 52;
    u32 dataAt = phoff + 32 * static_cast<u32>(segments.size());
    std::vector<u8> image(dataAt, 0);
    const u8 ident[] = {0x7F, 'E', 'L', 'F', 1, 2, 1};
    std::memcpy(image.data(), ident, sizeof ident);
    store_be_u16(image.data() + 16, 2);  // executable
    store_be_u16(image.data() + 18, 20); // PowerPC
    store_be_u32(image.data() + 20, 1);
    store_be_u32(image.data() + 24, entry);
    store_be_u32(image.data() + 28, phoff);
    store_be_u16(image.data() + 40, 52);
    store_be_u16(image.data() + 42, 32);
    store_be_u16(image.data() + 44, static_cast<u16>(segments.size()));
    for (size_t i = 0; i < segments.size(); ++i) {
        const ElfSegment& s = segments[i];
        u8* ph = image.data() + phoff + 32 * i;
        u32 offset = static_cast<u32>(image.size());
        store_be_u32(ph + 0, 1); // loadable
        store_be_u32(ph + 4, offset);
        store_be_u32(ph + 8, s.vaddr);
        store_be_u32(ph + 12, s.vaddr);
        store_be_u32(ph + 16, static_cast<u32>(s.bytes.size()));
        store_be_u32(ph + 20, s.memsz ? s.memsz : static_cast<u32>(s.bytes.size()));
        store_be_u32(ph + 24, 7);
        store_be_u32(ph + 28, 32);
        image.insert(image.end(), s.bytes.begin(), s.bytes.end());
    }
    return image;
}

inline std::vector<u8> SmallProgram() {
    return MakeElf(
        {{0x80003100 + 0x300, std::vector<u8>(200, 0x60), 256}, {0x80100000, std::vector<u8>(64, 1), 4096}});
}

} // namespace settings_test
