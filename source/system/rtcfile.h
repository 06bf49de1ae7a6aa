#pragma once
// `CRtcFile`: owner of one relocation-table image, a table of keyed sections whose positions are
// stored as offsets from the image's start. The level resource loader keeps the level's
// "symbols.rtc" in one (`TLT_GetRelocationTable`); the compartment streamer keeps each streamed
// compartment's ".rtc" in one over memory it does not own.
//
// Image layout (32-bit big-endian words): byte 12 the image size, byte 16 the section count N, and
// from byte 24 N entries {key, offset of the section from the image start, size}, sorted by key.
//
// Trust. The image comes from disc. `Dearchive` checks it against the number of bytes the owner
// says it holds (the header fits, N entries fit, every section lies inside, keys ascending) before
// it turns the entries into {key, address, size} in place, once. An image that fails is reported
// and stays held (so that it is still released) but answers no lookups; lookups before `Dearchive`
// answer none as well. The image must be 4-byte aligned and lie below 4 GiB (arena memory).
//
// One owner thread at a time; no locks.

#include "platform/types.h"

// A lookup: the caller sets the key, a found section fills in its address and size. Also the layout
// of an entry once the image is dearchived.
struct RelocationTable {
    u32 m_key;
    ptr32<u8> m_address;
    u32 m_size;
};
static_assert(sizeof(RelocationTable) == 12);

class CRtcFile {
public:
    static constexpr u32 HEADER_SIZE = 24;
    static constexpr u32 SIZE_OFFSET = 12;
    static constexpr u32 COUNT_OFFSET = 16;

    CRtcFile() = default;
    ~CRtcFile();
    CRtcFile(const CRtcFile&) = delete;
    CRtcFile& operator=(const CRtcFile&) = delete;

    // Adopts `image` of `bytes` bytes and the function that releases it (null: array delete), unless
    // an image is already held (then nothing changes). The entries still hold offsets.
    void SetArchiveBuffer(char* image, void (*freeImage)(void*), u32 bytes);
    // Once per adopted image: checks it and turns each entry's offset into an address.
    void Dearchive();
    // Finds the entry whose key equals `table.m_key` by bisection: true with its address and size;
    // false (address and size cleared) when it is absent, no image is held or the image is not usable.
    bool GetRelocationTable(RelocationTable& table) const;
    // The entry itself (inside the image) for `key`, null when absent.
    const RelocationTable* FindRelocationTable(u32 key) const;
    // The size stored in the image; 0 without an image.
    u32 GetFileSize() const;
    // Releases the image through its release function (array delete when none was given) and
    // forgets it; nothing when no image is held.
    void DeallocateArchiveBuffer();

    bool HasImage() const { return m_pImage != nullptr; }
    bool IsUsable() const { return m_pImage && !m_needsDearchive && m_valid; }

private:
    char* m_pImage = nullptr;
    u32 m_isWholeImage = 0;
    u32 m_needsDearchive = 0;
    void (*m_pFreeImage)(void*) = nullptr;
    u32 m_bytes = 0; // bytes the owner says the image holds
    u32 m_count = 0; // entries, once checked
    bool m_valid = false;
};
