// CRtcFile: a relocation-table image, checked once and searched by key.
#include "source/system/rtcfile.h"

#include "platform/bytes.h"
#include "platform/os/os.h"

#include <cstring>

// Keeps one image from adoption to release: SetArchiveBuffer takes it over, Dearchive validates
// the whole table and then rewrites it in place, and the lookups bisect the rewritten table.
// IsUsable gates those lookups, so an image that failed a check stays held but finds nothing. The
// destructor shares its release path with an explicit DeallocateArchiveBuffer, which also empties
// the object so that another image can be adopted.
CRtcFile::~CRtcFile() {
    DeallocateArchiveBuffer();
}

void CRtcFile::SetArchiveBuffer(char* image, void (*freeImage)(void*), u32 bytes) {
    if (m_pImage || !image) return;
    m_pImage = image;
    m_bytes = bytes;
    m_pFreeImage = freeImage;
    m_isWholeImage = 1;
    m_needsDearchive = 1;
    m_valid = false;
    m_count = 0;
}

void CRtcFile::Dearchive() {
    // The flag drops before the checks run, so a second call cannot read addresses that are
    // already converted as big-endian offsets.
    if (!m_pImage || !m_isWholeImage || !m_needsDearchive) return;
    m_needsDearchive = 0;
    ByteView view(m_pImage, m_bytes);
    auto refuse = [this](const char* why, u32 offset) {
        OSReport("ERROR: relocation file at %p refused: %s (offset %u)\n", static_cast<void*>(m_pImage), why,
                 offset);
    };
    if (m_bytes < HEADER_SIZE) return refuse("shorter than its header", 0);
    if (reinterpret_cast<uintptr_t>(m_pImage) % 4) return refuse("not 4-byte aligned in memory", 0);
    if (!ptr32<u8>::fits(m_pImage + m_bytes)) return refuse("not in 32-bit addressable memory", 0);
    u32 count = view.be_u32(COUNT_OFFSET);
    // Multiplied in 64 bits because the count comes from the image: 0x15555556 entries of 12 bytes
    // would wrap to 8 in 32 bits and pass.
    if (static_cast<u64>(count) * sizeof(RelocationTable) > m_bytes - HEADER_SIZE)
        return refuse("more entries than the file holds", COUNT_OFFSET);
    u32 previous = 0;
    for (u32 i = 0; i < count; i++) {
        u32 at = HEADER_SIZE + i * static_cast<u32>(sizeof(RelocationTable));
        u32 key = view.be_u32(at), offset = view.be_u32(at + 4), size = view.be_u32(at + 8);
        if (i > 0 && key < previous) return refuse("keys out of order", at);
        if (!view.has(offset, size)) return refuse("section outside the file", at);
        previous = key;
    }
    // Rewriting starts only after every entry has passed, so a refused image keeps its original
    // table.
    auto* entries = reinterpret_cast<RelocationTable*>(m_pImage + HEADER_SIZE);
    for (u32 i = 0; i < count; i++) {
        u8* e = reinterpret_cast<u8*>(entries + i);
        u32 key = load_be_u32(e), offset = load_be_u32(e + 4), size = load_be_u32(e + 8);
        entries[i].m_key = key;
        entries[i].m_address = reinterpret_cast<u8*>(m_pImage) + offset;
        entries[i].m_size = size;
    }
    m_count = count;
    m_valid = true;
}

const RelocationTable* CRtcFile::FindRelocationTable(u32 key) const {
    if (!IsUsable() || m_count == 0) return nullptr;
    const auto* entries = reinterpret_cast<const RelocationTable*>(m_pImage + HEADER_SIZE);
    u32 lo = 0, hi = m_count; // first entry whose key is not below `key`
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (entries[mid].m_key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    // With keys 10, 20, 20, 30 a search for 20 ends at index 1, the first match; a key above all
    // of them ends at m_count.
    return lo < m_count && entries[lo].m_key == key ? &entries[lo] : nullptr;
}

bool CRtcFile::GetRelocationTable(RelocationTable& table) const {
    table.m_address = nullptr;
    table.m_size = 0;
    const RelocationTable* found = FindRelocationTable(table.m_key);
    if (!found) return false;
    table = *found;
    return true;
}

u32 CRtcFile::GetFileSize() const {
    return m_pImage && m_bytes >= SIZE_OFFSET + 4 ? load_be_u32(m_pImage + SIZE_OFFSET) : 0;
}

void CRtcFile::DeallocateArchiveBuffer() {
    if (!m_pImage) return;
    if (m_pFreeImage)
        m_pFreeImage(m_pImage);
    else
        delete[] m_pImage;
    m_pImage = nullptr;
    m_pFreeImage = nullptr;
    m_isWholeImage = 0;
    m_needsDearchive = 0;
    m_bytes = 0;
    m_count = 0;
    m_valid = false;
}
