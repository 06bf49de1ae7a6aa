// Checks of shape files and entries from disc before anything reads them in place.

#include "lib/prism/shape_internal.h"

#include "lib/prism/message.h"
#include "lib/system/mem.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

using namespace PrismInternal::shape;

// Walks chains inside [0, size) of `base`. Each member is checked once: a chain that joins one
// checked before ends its walk there, so a file costs time in proportion to its members.
class Checker {
public:
    Checker(const u8* base, size_t size, const char* source)
        : m_base(base), m_size(size), m_view(base, size), m_source(source ? source : "(memory)") {}

    // The entry a directory or a caller names: a full 16-byte header that reads as an image, then its chain.
    bool Entry(size_t at, int index) {
        m_index = index;
        if (!m_view.has(at, SHAPE_HEADERSIZE)) return Fail(at, "entry header outside the data");
        if (!ImageHeader(at)) return false;
        return Chain(at);
    }

    // A report naming the source, the entry and the offset; always false.
    bool Fail(size_t at, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        char what[160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(what, sizeof what, format, args);
        va_end(args);
        if (m_index >= 0)
            Prism::PrintMessage(0, "Shape file %s: entry %d: %s (offset 0x%zx); the file is refused\n", m_source,
                                m_index, what, at);
        else
            Prism::PrintMessage(0, "Shape file %s: %s (offset 0x%zx); the file is refused\n", m_source, what, at);
        return false;
    }

private:
    bool Chain(size_t head) {
        size_t members[SHAPE_MAXCHAIN];
        int steps = 0;
        int tail = 0; // members after the join with a chain checked before
        size_t at = head;
        for (;;) {
            if (auto known = m_done.find(static_cast<u32>(at)); known != m_done.end()) {
                tail = known->second;
                break;
            }
            if (steps == SHAPE_MAXCHAIN) {
                std::sort(members, members + steps);
                const bool cycle = std::adjacent_find(members, members + steps) != members + steps;
                return Fail(at, cycle ? "its chain runs in a cycle" : "its chain has more than %d members",
                            SHAPE_MAXCHAIN);
            }
            if (!Member(at)) return false;
            members[steps++] = at;
            const s32 offset = ChainOffset(At(at));
            if (offset == 0) break;
            const s64 next = s64(at) + offset;
            if (next < 0 || !m_view.has(size_t(next), 4)) return Fail(at, "its chain leaves the data");
            at = size_t(next);
        }
        if (steps + tail > SHAPE_MAXCHAIN) return Fail(head, "its chain has more than %d members", SHAPE_MAXCHAIN);
        for (int i = 0; i < steps; ++i)
            m_done.emplace(static_cast<u32>(members[i]), steps - i + tail);
        return true;
    }

    const SHAPE* At(size_t at) const { return reinterpret_cast<const SHAPE*>(m_base + at); }

    // Header, sides and the indirect data offset of a member read as an image or palette.
    bool ImageHeader(size_t at) {
        const SHAPE* e = At(at);
        if (e->flags.get() & SHAPE_FLAG_INDIRECT) {
            if (!m_view.has(at, SHAPE_HEADERSIZE + 4)) return Fail(at, "indirect data offset outside the data");
            const s64 data = s64(at) + static_cast<s32>(m_view.be_u32(at + SHAPE_HEADERSIZE));
            if (data < 0 || size_t(data) > m_size) return Fail(at, "indirect data outside the data");
        }
        return true;
    }

    bool Member(size_t at) {
        if (!m_view.has(at, 4)) return Fail(at, "chain member outside the data");
        const u8 kind = m_view.byte(at);
        switch (kind) {
        case SHAPE_LONGNAME:
            if (!m_view.cstr(at + 4)) return Fail(at, "long name without its terminator");
            return true;
        case SHAPE_HOTSPOTS: {
            if (!m_view.has(at, 8)) return Fail(at, "hotspot count outside the data");
            const s32 count = m_view.be_s32(at + 4);
            if (count < 0) return Fail(at, "negative hotspot count %d", count);
            if (!m_view.has(at, 8 + 8 * size_t(count))) return Fail(at, "%d hotspots run past the end", count);
            return true;
        }
        case SHAPE_DATABLOCK:
            if (!m_view.has(at, 8)) return Fail(at, "data block length outside the data");
            if (!m_view.has(at + 8, m_view.be_u32(at + 4))) return Fail(at, "data block runs past the end");
            return true;
        case SHAPE_BLOCK: {
            if (!m_view.has(at, SHAPE_HEADERSIZE)) return Fail(at, "block header outside the data");
            const bool counted = (m_view.be_u16(at + 6) & SHAPE_BLOCKCOUNTSDATA) != 0;
            if (counted && !m_view.has(at + SHAPE_HEADERSIZE, m_view.be_u16(at + 4)))
                return Fail(at, "block runs past the end");
            return true;
        }
        default:
            return Image(at);
        }
    }

    // An image or palette: its header, then every byte of data its size names or a texture reads.
    bool Image(size_t at) {
        if (!m_view.has(at, SHAPE_HEADERSIZE)) return Fail(at, "image header outside the data");
        const SHAPE* e = At(at);
        if (e->width < 0 || e->height < 0) return Fail(at, "negative size %dx%d", e->width.get(), e->height.get());
        if (!ImageHeader(at)) return false;
        const size_t data = size_t(SHAPE_data(e) - m_base);
        if (e->kind & SHAPE_COMPRESSED) {
            int packed = 0;
            const size_t available = std::min<size_t>(m_size - data, INT_MAX);
            if (sizeqpack(m_base + data, int(available), &packed) < 0)
                return Fail(at, "compressed data runs past the end");
            return true;
        }
        const bool swizzled = (e->flags.get() & SHAPE_FLAG_SWIZZLED) != 0;
        u64 bytes = DataBytes(e->kind, e->width, e->height, ExtraLevels(e), swizzled);
        // A palette is loaded as 16-bit colours, at least one.
        const u64 colours = std::max<u64>(1, u64(e->width.get()));
        if (SHAPE_isclut(e->kind)) bytes = std::max<u64>(bytes, 2 * colours);
        if (bytes > m_size - data) return Fail(at, "%llu bytes of data run past the end", (unsigned long long)bytes);
        if (e->kind == SHAPE_cluttype(32)) {
            // A 32-bit palette is also loaded as a second table of 16-bit colours on the next 32-byte
            // boundary after the first.
            const u64 first = reinterpret_cast<uintptr_t>(m_base + data) + 2 * u64(e->width.get());
            const u64 second = ((first + 31) & ~u64(31)) - reinterpret_cast<uintptr_t>(m_base);
            if (second + 2 * colours > m_size) return Fail(at, "second palette table runs past the end");
        }
        return true;
    }

    const u8* m_base;
    size_t m_size;
    ByteView m_view;
    const char* m_source;
    int m_index = -1;
    std::unordered_map<u32, int> m_done; // checked member -> members from it to its chain's end
};

} // namespace

int SHAPE_checkfile(const void* file, unsigned loadedSize, const char* source) {
    const u8* base = static_cast<const u8*>(file);
    Checker header(base, loadedSize, source);
    const ByteView view(base, file ? loadedSize : 0);
    if (!view.has(0, sizeof(ShapeFile))) return header.Fail(0, "shorter than a file header");
    if (std::memcmp(base, "SHPG", 4) != 0) return header.Fail(0, "no \"SHPG\" at the start");
    const u32 stored = view.le_u32(4);
    if (stored > loadedSize) return header.Fail(4, "stored size %u above the %u bytes loaded", stored, loadedSize);
    if (stored < sizeof(ShapeFile)) return header.Fail(4, "stored size %u below the header", stored);
    const s32 count = view.be_s32(8);
    if (count < 0) return header.Fail(8, "negative entry count %d", count);
    if (!view.has(sizeof(ShapeFile), u64(count) * sizeof(ShapeDirEntry)) ||
        sizeof(ShapeFile) + u64(count) * sizeof(ShapeDirEntry) > stored)
        return header.Fail(8, "a directory of %d entries runs past the end", count);

    Checker checker(base, stored, source);
    for (s32 i = 0; i < count; ++i) {
        const size_t at = sizeof(ShapeFile) + size_t(i) * sizeof(ShapeDirEntry);
        const s32 offset = view.be_s32(at + 4);
        if (offset < 0) return checker.Fail(at + 4, "directory entry %d: negative offset %d", i, offset);
        if (!checker.Entry(size_t(offset), i)) return 0;
    }
    return 1;
}

int SHAPE_checkentry(const void* bounds, unsigned boundsSize, unsigned entryOffset, const char* source) {
    Checker checker(static_cast<const u8*>(bounds), bounds ? boundsSize : 0, source);
    return checker.Entry(entryOffset, -1);
}
