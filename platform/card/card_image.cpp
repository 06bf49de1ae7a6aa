// The card image file: layout, writer and checked reader.
#include "platform/card/card_image.h"

#include <cstdio>
#include <cstring>

namespace platform::card_image {
namespace {

// Converts between the bytes of a card image and the header, entry and directory structures,
// entirely in memory. An image is a header, two directory copies back to back and, from the next
// 512-byte boundary, the data sectors; numbers are stored big-endian. Writers store the fields
// first and then a check word over them. Reading runs the other way: the header is verified, one
// directory copy is chosen by check word and serial, and its sector lists are tested before the
// image is handed out.
constexpr u32 kDirectoryHead = 8;
// A directory copy is the serial and check word (8 bytes), the entries, then the allocation map
// with one u16 per sector.
constexpr u32 kMapOffset = kDirectoryHead + kEntries * kEntryBytes;
constexpr u32 kHeaderCheckOffset = 60;
constexpr u8 kUsedFlag = 0x01;

std::string format(const char* fmt, unsigned a, unsigned b = 0, unsigned c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, fmt, a, b, c);
    return text;
}

// Returns false so that a caller can set the reason and fail in one statement; `why` may be null.
bool refuse(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// An unused entry becomes all zeros whatever its other fields hold, so nothing of an old file is
// carried into the image. The offsets must stay in step with `decode_entry`.
void encode_entry(const Entry& e, u8* out) {
    std::memset(out, 0, kEntryBytes);
    if (!e.used) return;
    std::memcpy(out, e.name, kNameBytes);
    std::memcpy(out + 32, e.gameCode, 4);
    std::memcpy(out + 36, e.makerCode, 2);
    out[38] = kUsedFlag;
    out[39] = e.attributes;
    store_be_u32(out + 40, e.time);
    store_be_u16(out + 44, e.firstSector);
    store_be_u16(out + 46, e.sectorCount);
    store_be_u32(out + 48, e.iconAddr);
    store_be_u32(out + 52, e.commentAddr);
    store_be_u16(out + 56, e.iconFormat);
    store_be_u16(out + 58, e.iconSpeed);
    out[60] = e.bannerFormat;
}

void decode_entry(ByteView v, Entry* e) {
    *e = Entry();
    // Only the used bit decides: without it the rest of the bytes are ignored and the entry stays
    // at its defaults.
    if (!(v.byte(38) & kUsedFlag)) return;
    e->used = true;
    v.copy_to(e->name, 0, kNameBytes);
    v.copy_to(e->gameCode, 32, 4);
    v.copy_to(e->makerCode, 36, 2);
    e->attributes = v.byte(39);
    e->time = v.be_u32(40);
    e->firstSector = v.be_u16(44);
    e->sectorCount = v.be_u16(46);
    e->iconAddr = v.be_u32(48);
    e->commentAddr = v.be_u32(52);
    e->iconFormat = v.be_u16(56);
    e->iconSpeed = v.be_u16(58);
    e->bannerFormat = v.byte(60);
}

// Compares the full field, so two names match only if the bytes after a terminator match as well.
bool same_name(const Entry& a, const Entry& b) {
    return std::memcmp(a.name, b.name, kNameBytes) == 0;
}

} // namespace

// FNV-1a, with the multiplication wrapping at 32 bits. The result is stored in images, so any
// change here makes existing cards fail their checks.
u32 fnv1a(const u8* bytes, size_t count) {
    u32 h = 2166136261u;
    for (size_t i = 0; i < count; ++i) {
        h ^= bytes[i];
        h *= 16777619u;
    }
    return h;
}

u32 directory_bytes(u32 sectorCount) {
    return kMapOffset + 2 * sectorCount;
}

// `copy` is 0 or 1 for a directory; 2 gives the end of both, which `data_offset` uses.
u64 directory_offset(u32 copy, u32 sectorCount) {
    return kHeaderBytes + u64(copy) * directory_bytes(sectorCount);
}

// Rounds up to a multiple of 512: an end at 1000 gives 1024, and an end at 1024 stays there.
u64 data_offset(u32 sectorCount) {
    u64 end = directory_offset(2, sectorCount);
    return (end + 511) & ~u64(511);
}

// A foreign device has a header and nothing else, so its geometry fields play no part. For 128
// sectors of 8192 bytes the data area adds 1048576 bytes.
u64 image_bytes(const Header& h) {
    if (h.device == Device::Foreign) return kHeaderBytes;
    return data_offset(h.sectorCount) + u64(h.sectorCount) * h.sectorSize;
}

bool sector_size_valid(u32 sectorSize) {
    return sectorSize == kDefaultSectorSize || sectorSize == kLargeSectorSize;
}

void encode_header(const Header& h, u8* out) {
    std::memset(out, 0, kHeaderBytes);
    store_be_u32(out, kMagic);
    store_be_u32(out + 4, kVersion);
    store_be_u32(out + 8, h.sectorSize);
    store_be_u32(out + 12, h.sectorCount);
    store_be_u32(out + 16, static_cast<u32>(h.state));
    store_be_u32(out + 20, static_cast<u32>(h.device));
    std::memcpy(out + 24, h.gameCode, 4);
    std::memcpy(out + 28, h.makerCode, 2);
    // Has to come last, since it hashes bytes 0-59, which hold all the fields stored above.
    store_be_u32(out + kHeaderCheckOffset, fnv1a(out, kHeaderCheckOffset));
}

// `out` must have room for `directory_bytes(sectorCount)`. Sectors past the end of a short
// `dir.map` are written as free.
void encode_directory(const Directory& dir, u32 sectorCount, u8* out) {
    u32 size = directory_bytes(sectorCount);
    std::memset(out, 0, size);
    store_be_u32(out, dir.serial);
    for (u32 i = 0; i < kEntries; ++i)
        encode_entry(dir.entries[i], out + kDirectoryHead + i * kEntryBytes);
    for (u32 s = 0; s < sectorCount; ++s)
        store_be_u16(out + kMapOffset + 2 * s, s < dir.map.size() ? dir.map[s] : kFree);
    // Covers the entries and the map but not the serial, so copies with equal contents carry the
    // same word whatever their serials.
    store_be_u32(out + 4, fnv1a(out + kDirectoryHead, size - kDirectoryHead));
}

void empty_directory(u32 sectorCount, Directory* dir) {
    dir->serial = 0;
    for (Entry& e : dir->entries)
        e = Entry();
    dir->map.assign(sectorCount, kFree);
}

// Both directory copies are written empty and valid, so a reader finds a sound one from the start;
// the data sectors are zero.
std::vector<u8> formatted_image(u32 sectorSize, u32 sectorCount, const char gameCode[4],
                                const char makerCode[2]) {
    Header h;
    h.sectorSize = sectorSize;
    h.sectorCount = sectorCount;
    std::memcpy(h.gameCode, gameCode, 4);
    std::memcpy(h.makerCode, makerCode, 2);
    std::vector<u8> bytes(image_bytes(h), 0);
    encode_header(h, bytes.data());
    Directory dir;
    empty_directory(sectorCount, &dir);
    encode_directory(dir, sectorCount, bytes.data() + directory_offset(0, sectorCount));
    dir.serial = 1; // copy 1 is the newer: the next change goes to copy 0
    encode_directory(dir, sectorCount, bytes.data() + directory_offset(1, sectorCount));
    return bytes;
}

// The size is tested before any field is read, and magic and version before the check word, so
// that the reason names the real mismatch. `*out` is written only on success.
bool decode_header(ByteView v, Header* out, std::string* why) {
    if (v.size() < kHeaderBytes) return refuse(why, format("image of %u bytes has no header", unsigned(v.size())));
    if (v.be_u32(0) != kMagic) return refuse(why, "not a card image (magic)");
    if (v.be_u32(4) != kVersion) return refuse(why, format("card image version %u unknown", v.be_u32(4)));
    if (v.be_u32(kHeaderCheckOffset) != fnv1a(v.data(), kHeaderCheckOffset))
        return refuse(why, "card image header check word does not match");
    Header h;
    h.sectorSize = v.be_u32(8);
    h.sectorCount = v.be_u32(12);
    u32 state = v.be_u32(16), device = v.be_u32(20);
    // Tested before the cast so that no unknown number becomes a State. The bound relies on Broken
    // being the highest value, as the next one does on Foreign.
    if (state > static_cast<u32>(State::Broken)) return refuse(why, format("card state %u unknown", state));
    if (device > static_cast<u32>(Device::Foreign)) return refuse(why, format("device kind %u unknown", device));
    h.state = static_cast<State>(state);
    h.device = static_cast<Device>(device);
    v.copy_to(h.gameCode, 24, 4);
    v.copy_to(h.makerCode, 28, 2);
    // The geometry matters only for a memory card; a foreign device passes with any sector size
    // and count.
    if (h.device == Device::MemoryCard) {
        if (!sector_size_valid(h.sectorSize)) return refuse(why, format("sector size %u unknown", h.sectorSize));
        if (h.sectorCount == 0 || h.sectorCount > kMaxSectorCount)
            return refuse(why, format("sector count %u out of range 1-%u", h.sectorCount, kMaxSectorCount));
    }
    *out = h;
    return true;
}

// Verifies size and check word only; whether the entries and the map agree is left to
// `check_directory`. Use `*out` only when this returns true.
bool decode_directory(ByteView v, u32 sectorCount, Directory* out, std::string* why) {
    u32 size = directory_bytes(sectorCount);
    if (v.size() != size) return refuse(why, "directory cut short");
    if (v.be_u32(4) != fnv1a(v.data() + kDirectoryHead, size - kDirectoryHead))
        return refuse(why, "directory check word does not match");
    out->serial = v.be_u32(0);
    for (u32 i = 0; i < kEntries; ++i)
        decode_entry(v.sub(kDirectoryHead + i * kEntryBytes, kEntryBytes), &out->entries[i]);
    out->map.resize(sectorCount);
    for (u32 s = 0; s < sectorCount; ++s)
        out->map[s] = v.be_u16(kMapOffset + 2 * s);
    return v.ok() || refuse(why, "directory cut short");
}

// Follows the sector list of each used file and notes in `owner` who holds each sector. A sector
// can be claimed once, so a list that loops back is caught as a shared sector and the walk ends
// after at most `sectorCount` steps.
bool check_directory(const Directory& dir, u32 sectorCount, std::string* why) {
    if (dir.map.size() != sectorCount) return refuse(why, "allocation map size differs from the sector count");
    // Cannot be mistaken for an owner, since owners are entry numbers.
    constexpr u16 kNobody = 0xFFFF;
    std::vector<u16> owner(sectorCount, kNobody);
    for (u32 i = 0; i < kEntries; ++i) {
        const Entry& e = dir.entries[i];
        if (!e.used) continue;
        if (e.name[0] == '\0') return refuse(why, format("file %u has no name", i));
        if (e.sectorCount == 0 || e.sectorCount > sectorCount)
            return refuse(why, format("file %u: sector count %u out of range", i, e.sectorCount));
        u32 sector = e.firstSector;
        for (u32 step = 0;; ++step) {
            if (sector >= sectorCount)
                return refuse(why, format("file %u: sector %u beyond the card's %u", i, sector, sectorCount));
            if (owner[sector] != kNobody)
                return refuse(why, format("files %u and %u share sector %u", owner[sector], i, sector));
            owner[sector] = static_cast<u16>(i);
            u16 next = dir.map[sector];
            // A file of 2 sectors starting at 5 with map[5] = 9 reaches sector 9 at step 1, where
            // step + 1 equals the count, and map[9] must then be kEnd.
            if (step + 1 == e.sectorCount) {
                if (next != kEnd)
                    return refuse(why, format("file %u: its sector list is longer than %u sectors", i, e.sectorCount));
                break;
            }
            if (next == kEnd)
                return refuse(why, format("file %u: its sector list is shorter than %u sectors", i, e.sectorCount));
            if (next == kFree) return refuse(why, format("file %u: sector %u is marked free", i, sector));
            sector = next;
        }
        // Looking only at earlier entries tests each pair once. Equal names are allowed when the
        // codes differ, because files are told apart by name and codes together.
        for (u32 j = 0; j < i; ++j) {
            const Entry& o = dir.entries[j];
            if (o.used && same_name(o, e) && same_codes(o, e.gameCode, e.makerCode))
                return refuse(why, format("files %u and %u have the same name and codes", j, i));
        }
    }
    // The reverse test: a sector no file claimed must be marked free, or its space would be lost
    // to the card.
    for (u32 s = 0; s < sectorCount; ++s)
        if (owner[s] == kNobody && dir.map[s] != kFree)
            return refuse(why, format("sector %u belongs to no file but is not free", s));
    return true;
}

// With both copies sound the signed difference of the serials decides, which survives wrapping:
// serial 0 in copy 1 against 0xFFFFFFFF in copy 0 differs by 1, so copy 1 is newer. Equal serials
// pick copy 0.
bool read_directories(ByteView copy0, ByteView copy1, u32 sectorCount, Directory* out, u32* active,
                      std::string* why) {
    Directory d[2];
    std::string reason[2];
    bool sound[2] = {decode_directory(copy0, sectorCount, &d[0], &reason[0]),
                     decode_directory(copy1, sectorCount, &d[1], &reason[1])};
    if (!sound[0] && !sound[1]) return refuse(why, "both directory copies damaged: " + reason[0]);
    // Serials count up with every change; compare them as a wrapping sequence.
    u32 pick = !sound[0] ? 1 : !sound[1] ? 0 : static_cast<s32>(d[1].serial - d[0].serial) > 0 ? 1 : 0;
    // Only the chosen copy is examined; if its contents do not hold together the read fails,
    // without turning to the other one.
    if (!check_directory(d[pick], sectorCount, why)) return false;
    *out = std::move(d[pick]);
    *active = pick;
    return true;
}

bool read_image(ByteView v, Image* out, std::string* why) {
    Image image;
    if (!decode_header(v, &image.header, why)) return false;
    const Header& h = image.header;
    // A foreign device or a card in another state succeeds with its header alone, leaving the
    // directory at its defaults. Callers must look at the header before using `dir`.
    if (h.device == Device::MemoryCard && h.state == State::Formatted) {
        u64 size = image_bytes(h);
        // The size must match exactly, so a shortened or extended image is refused before the
        // directories are looked at.
        if (v.size() != size)
            return refuse(why, format("image is %u bytes, its geometry needs %u", unsigned(v.size()), unsigned(size)));
        u32 bytes = directory_bytes(h.sectorCount);
        if (!read_directories(v.sub(directory_offset(0, h.sectorCount), bytes),
                              v.sub(directory_offset(1, h.sectorCount), bytes), h.sectorCount, &image.dir,
                              &image.activeCopy, why))
            return false;
    }
    *out = std::move(image);
    return true;
}

std::vector<u16> file_sectors(const Directory& dir, const Entry& e) {
    std::vector<u16> sectors;
    sectors.reserve(e.sectorCount);
    u16 s = e.firstSector;
    // Both limits are needed: the count ends a sound list and also a looping one, while the map
    // size stops a link that leads off the card. In that last case the result is shorter than
    // `e.sectorCount`.
    while (sectors.size() < e.sectorCount && s < dir.map.size()) {
        sectors.push_back(s);
        s = dir.map[s];
    }
    return sectors;
}

u32 free_sectors(const Directory& dir) {
    u32 n = 0;
    for (u16 w : dir.map)
        n += w == kFree;
    return n;
}

u32 free_entries(const Directory& dir) {
    u32 n = 0;
    for (const Entry& e : dir.entries)
        n += !e.used;
    return n;
}

// A name that fills the field has no terminator, so the length search is bounded.
std::string entry_name(const Entry& e) {
    return std::string(e.name, strnlen(e.name, kNameBytes));
}

// Compares exactly 4 and 2 bytes, so terminated strings such as CARD_GAME_CODE can be passed as
// they are.
bool same_codes(const Entry& e, const char gameCode[4], const char makerCode[2]) {
    return std::memcmp(e.gameCode, gameCode, 4) == 0 && std::memcmp(e.makerCode, makerCode, 2) == 0;
}

} // namespace platform::card_image
