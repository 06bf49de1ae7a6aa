// BIG archive headers: reading the fixed part, checking a header once at load, and the directory
// walk behind every lookup. Every read goes through `Bytes`, which refuses anything outside the
// bytes the caller vouched for.

#include "lib/system/big.h"

#include "platform/os/os.h"

#include <cstring>

namespace {

// A bounded big-endian view of the first `size` bytes of a header.
struct Bytes {
    const u8* data;
    u32 size;

    bool has(u32 at, u32 n) const { return at <= size && n <= size - at; }
    u8 u8_at(u32 at) const { return data[at]; } // callers check `has` first
    // Big-endian number of `width` bytes (1 to 4) at `at`.
    u32 be_at(u32 at, u32 width) const {
        u32 v = 0;
        for (u32 i = 0; i < width; i++)
            v = (v << 8) | data[at + i];
        return v;
    }
};

bool is_letter(u8 c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(u8 c) {
    return c >= '0' && c <= '9';
}
u8 fold(u8 c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<u8>(c + ('a' - 'A')) : c;
}

// The whole directory walk state: where entries may start and where their bytes must end.
struct Directory {
    BigLayout layout;
    Bytes bytes; // limited to the header bytes that are in memory
    u32 dirEnd;  // entries start below this
};

// Length of the trailer (8 or 0); it is only seen when the whole header is in memory.
u32 trailer_length(const BigLayout& l, const Bytes& b) {
    if (l.headerSize < l.dirStart + BIG_TRAILER_SIZE || !b.has(0, l.headerSize)) return 0;
    u32 t = l.headerSize - BIG_TRAILER_SIZE;
    if (is_letter(b.u8_at(t)) && is_digit(b.u8_at(t + 1)) && is_digit(b.u8_at(t + 2)) &&
        is_digit(b.u8_at(t + 3)))
        return BIG_TRAILER_SIZE;
    return 0;
}

bool open_directory(const void* header, u32 available, Directory* d) {
    if (!header || !BIG_layout(header, available, &d->layout)) return false;
    u32 limit = available < d->layout.headerSize ? available : d->layout.headerSize;
    d->bytes = Bytes{static_cast<const u8*>(header), limit};
    Bytes whole{static_cast<const u8*>(header), available};
    u32 end = d->layout.headerSize - trailer_length(d->layout, whole);
    d->dirEnd = end < limit ? end : limit;
    return true;
}

// One directory entry, read at `pos`. False when the entry does not fit: its fields or its name's
// terminator lie outside the header bytes.
struct Entry {
    u32 offset;
    u32 size;
    u32 nameAt;
    u32 next;
};

bool read_entry(const Directory& d, u32 pos, Entry* e) {
    const BigLayout& l = d.layout;
    u32 fields = l.offsetWidth + l.sizeWidth;
    if (!d.bytes.has(pos, fields)) return false;
    // Offsets wider than four bytes keep their value in the last four.
    u32 ow = l.offsetWidth > 4 ? 4 : l.offsetWidth;
    e->offset = d.bytes.be_at(pos + (l.offsetWidth - ow), ow);
    e->size = d.bytes.be_at(pos + l.offsetWidth, l.sizeWidth);
    e->nameAt = pos + fields;
    if (e->nameAt >= d.bytes.size) return false;
    const void* nul = std::memchr(d.bytes.data + e->nameAt, 0, d.bytes.size - e->nameAt);
    if (!nul) return false;
    e->next = static_cast<u32>(static_cast<const u8*>(nul) - d.bytes.data) + 1;
    return true;
}

// Names of equal length compared without regard to ASCII case.
bool names_equal(const u8* a, const u8* b, u32 length) {
    for (u32 i = 0; i < length; i++)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

const char* find(const void* header, u32 available, u32 archiveSize, const char* name, int index, u32* offset,
                 u32* size) {
    if (offset) *offset = 0;
    if (size) *size = 0;
    Directory d;
    if (!open_directory(header, available, &d)) return nullptr;
    if (!name && index < 0) return nullptr;
    size_t nameLength = name ? std::strlen(name) : 0;
    u32 pos = d.layout.dirStart;
    for (u32 n = 0; n < d.layout.count && pos < d.dirEnd; n++) {
        Entry e;
        if (!read_entry(d, pos, &e)) return nullptr;
        const u8* entryBytes = d.bytes.data + e.nameAt;
        u32 entryLength = e.next - 1 - e.nameAt;
        bool hit = name ? entryLength == nameLength &&
                              names_equal(entryBytes, reinterpret_cast<const u8*>(name), entryLength)
                        : n == static_cast<u32>(index);
        const char* entryName = reinterpret_cast<const char*>(entryBytes);
        if (hit) {
            if (archiveSize != BIG_UNBOUNDED && (e.offset > archiveSize || e.size > archiveSize - e.offset)) {
                OSReport("BIG: entry \"%s\" at header offset %u runs past the archive's end (%u + %u > %u)\n",
                         entryName, pos, e.offset, e.size, archiveSize);
                return nullptr;
            }
            if (offset) *offset = e.offset;
            if (size) *size = e.size;
            return entryName;
        }
        pos = e.next;
    }
    return nullptr;
}

} // namespace

bool BIG_layout(const void* header, u32 available, BigLayout* out) {
    *out = BigLayout{BIG_FORM_NONE, 0, 0, 0, 0, 0};
    if (!header) return false;
    Bytes b{static_cast<const u8*>(header), available};
    if (b.has(0, BIG_FORM1_FIXED) && b.u8_at(0) == 0xC0 && b.u8_at(1) == 0xFB) {
        *out = BigLayout{BIG_FORM_C0FB,   b.be_at(2, 2) + BIG_FORM1_SIZE_BIAS,
                         b.be_at(4, 2),   BIG_FORM1_FIXED,
                         BIG_FORM1_WIDTH, BIG_FORM1_WIDTH};
        return true;
    }
    if (!b.has(0, BIG_FORM23_FIXED) || b.u8_at(0) != 'B' || b.u8_at(1) != 'I' || b.u8_at(2) != 'G')
        return false;
    u8 fourth = b.u8_at(3);
    u32 count = b.be_at(8, 4);
    u32 headerSize = b.be_at(12, 4);
    if (fourth == 'F') {
        *out =
            BigLayout{BIG_FORM_BIGF, headerSize, count, BIG_FORM23_FIXED, BIG_FORM2_WIDTH, BIG_FORM2_WIDTH};
        return true;
    }
    // The fourth byte gives the width of the offset fields; a width of 0 would make every entry
    // start at the same place, and anything but a digit is no width at all.
    if (fourth < '1' || fourth > '9') return false;
    u32 w = fourth - '0';
    *out = BigLayout{BIG_FORM_BIGW, headerSize, count, BIG_FORM23_FIXED, w, w > 4 ? 4 : w};
    return true;
}

int BIG_checkheader(const void* header, u32 available, u32 archiveSize, const char* label) {
    if (!label) label = "archive";
    BigLayout l;
    if (!BIG_layout(header, available, &l)) {
        OSReport("BIG: %s: no BIG header\n", label);
        return 0;
    }
    if (l.headerSize > available) {
        OSReport("BIG: %s: header of %u bytes, only %u in memory\n", label, l.headerSize, available);
        return 0;
    }
    if (archiveSize != BIG_UNBOUNDED && l.headerSize > archiveSize) {
        OSReport("BIG: %s: header of %u bytes is larger than the archive (%u bytes)\n", label, l.headerSize,
                 archiveSize);
        return 0;
    }
    Directory d;
    open_directory(header, available, &d);
    // Each entry takes at least its two fields and a terminator: a count that cannot fit is refused
    // before anything is walked.
    u32 least = l.offsetWidth + l.sizeWidth + 1;
    u32 room = d.dirEnd > l.dirStart ? d.dirEnd - l.dirStart : 0;
    if (l.count > room / least + 1) {
        OSReport("BIG: %s: %u entries cannot fit in a directory of %u bytes\n", label, l.count, room);
        return 0;
    }
    u32 pos = l.dirStart;
    for (u32 n = 0; n < l.count; n++) {
        if (pos >= d.dirEnd) {
            OSReport("BIG: %s: directory ends at offset %u after %u of %u entries\n", label, d.dirEnd, n,
                     l.count);
            return 0;
        }
        Entry e;
        if (!read_entry(d, pos, &e)) {
            OSReport("BIG: %s: entry %u at offset %u is cut by the header's end (%u)\n", label, n, pos,
                     l.headerSize);
            return 0;
        }
        pos = e.next;
    }
    return 1;
}

const char* BIG_findentry(const void* header, u32 available, u32 archiveSize, const char* name, int index,
                          u32* offset, u32* size) {
    return find(header, available, archiveSize, name, index, offset, size);
}

void* BIG_findin(const void* image, u32 imageSize, const char* name, u32* size) {
    u32 offset = 0, length = 0;
    if (size) *size = 0;
    if (!name || !find(image, imageSize, imageSize, name, 0, &offset, &length) || offset == 0) return nullptr;
    if (size) *size = length;
    return const_cast<u8*>(static_cast<const u8*>(image)) + offset;
}

// --- the library's interface ------------------------------------------------------------------
// A checked header is complete in memory, so its own declared size bounds every read.

namespace {
u32 declared_size(const void* header) {
    BigLayout l;
    return BIG_layout(header, BIG_UNBOUNDED, &l) ? l.headerSize : 0;
}
} // namespace

int BIG_typeofheader(const void* header) {
    BigLayout l;
    BIG_layout(header, BIG_UNBOUNDED, &l);
    return l.form;
}

int BIG_sizeofheader(const void* header) {
    return static_cast<int>(declared_size(header));
}

int BIG_count(const void* header) {
    BigLayout l;
    return BIG_layout(header, BIG_UNBOUNDED, &l) ? static_cast<int>(l.count) : 0;
}

int BIG_debuginfo(const void* header, int* number, u32* stamp) {
    BigLayout l;
    if (!BIG_layout(header, BIG_UNBOUNDED, &l)) return 0;
    Bytes b{static_cast<const u8*>(header), l.headerSize};
    if (trailer_length(l, b) == 0) return 0;
    u32 t = l.headerSize - BIG_TRAILER_SIZE;
    if (number) *number = (b.u8_at(t + 1) - '0') * 100 + (b.u8_at(t + 2) - '0') * 10 + (b.u8_at(t + 3) - '0');
    if (stamp) *stamp = b.be_at(t + 4, 4);
    return static_cast<int>(BIG_TRAILER_SIZE);
}

const char* BIG_locateentryz(const void* header, const char* name, int index, int* offset, int* size) {
    u32 o = 0, s = 0;
    const char* r = find(header, declared_size(header), BIG_UNBOUNDED, name, index, &o, &s);
    if (offset) *offset = static_cast<int>(o);
    if (size) *size = static_cast<int>(s);
    return r;
}

const char* BIG_locateentry(const void* header, const char* name, int index, int* offset, int* size) {
    return BIG_locateentryz(header, name, index, offset, size);
}

int BIG_locateoffsetz(const void* header, const char* name) {
    if (!name) return 0;
    int offset = 0;
    BIG_locateentryz(header, name, 0, &offset, nullptr);
    return offset;
}

int BIG_locateoffset(const void* header, const char* name) {
    return BIG_locateoffsetz(header, name);
}

void* BIG_locatez(const void* image, const char* name) {
    int offset = BIG_locateoffsetz(image, name);
    if (offset == 0) return nullptr;
    return const_cast<u8*>(static_cast<const u8*>(image)) + static_cast<u32>(offset);
}

void* BIG_locate(const void* image, const char* name) {
    return BIG_locatez(image, name);
}

int BIG_stricmp(const char* a, const char* b) {
    const u8* p = reinterpret_cast<const u8*>(a);
    const u8* q = reinterpret_cast<const u8*>(b);
    for (;; p++, q++) {
        u8 x = fold(*p), y = fold(*q);
        if (x != y) return static_cast<int>(x) - static_cast<int>(y);
        if (x == 0) return 0;
    }
}
