// Memory-card images and card files.
#include "tools/card/card_writer.h"

#include "lib/system/timestamp.h"
#include "platform/bytes.h"
#include "source/SaveGame/memorycard_console.h"
#include "source/game_logic/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tools::card {

// Builds card files and whole card images in memory, and reads images back. A card file is a
// header, its checksum and a payload; CardImageWriter spreads such files over free sectors,
// recording them in its directory and sector store, and bytes() turns that state into an image.
// write_variant drives the writer to make the named samples, damaging sectors or header state
// after the files are added and before bytes() is called. list_image and extract_file work from a
// finished image alone, decoding it with ci::read_image.
const char* const kGameTitle = CMemoryCardGC::TITLE;

// --- card files ----------------------------------------------------------------------------------

u32 card_file_checksum_offset(const CardFileHeader& h) {
    u32 offset = kCardFileHeaderFixed + u32(h.banner.size());
    for (const auto& icon : h.icons)
        offset += u32(icon.size());
    return offset;
}

// Each byte is sign-extended before it is added, and the sum wraps at 32 bits: 0xFF and 0x01 add
// up to 0, and a lone 0x80 gives 0xFFFFFF80. Adding the bytes as unsigned would give a different
// sum for a header with any byte above 0x7F.
u32 card_file_checksum(const u8* bytes, size_t count) {
    u32 sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += u32(s32(s8(bytes[i])));
    return sum;
}

std::vector<u8> card_file(const CardFileHeader& h, const std::vector<u8>& payload) {
    u32 checksumAt = card_file_checksum_offset(h);
    // The zero fill supplies the padding of short comment lines. A comment of 32 characters or
    // more fills its field and has no terminator.
    std::vector<u8> out(checksumAt + 4 + payload.size(), 0);
    store_be_u32(out.data(), u32(payload.size()));
    std::memcpy(out.data() + 4, h.comment1.data(), std::min<size_t>(h.comment1.size(), 32));
    std::memcpy(out.data() + 36, h.comment2.data(), std::min<size_t>(h.comment2.size(), 32));
    size_t at = kCardFileHeaderFixed;
    std::copy(h.banner.begin(), h.banner.end(), out.begin() + at);
    at += h.banner.size();
    for (const auto& icon : h.icons) {
        std::copy(icon.begin(), icon.end(), out.begin() + at);
        at += icon.size();
    }
    // The sum has to come after the size word, comments and pictures are in place, since it covers
    // all of them. It leaves out itself and the payload, so a damaged payload does not upset the
    // header's checksum.
    store_be_u32(out.data() + checksumAt, card_file_checksum(out.data(), checksumAt));
    std::copy(payload.begin(), payload.end(), out.begin() + checksumAt + 4);
    return out;
}


std::vector<u8> game_banner() {
    const u8* data = CMemoryCardGC::BannerData();
    return std::vector<u8>(data, data + CMemoryCardGC::BANNER_BYTES);
}

std::vector<u8> game_icon() {
    const u8* data = CMemoryCardGC::IconData();
    return std::vector<u8>(data, data + CMemoryCardGC::ICON_BYTES);
}

std::vector<u8> profile_card_file(const SPlayerProfile& profile) {
    CardFileHeader h;
    h.comment1 = kGameTitle;
    // The length is bounded by the array, so a name that fills it without a terminator is still
    // read correctly.
    h.comment2 = std::string(profile.name, strnlen(profile.name, sizeof profile.name));
    h.banner = game_banner();
    h.icons.push_back(game_icon());
    // The conversion gets only a pointer, so the buffer must have its full size beforehand.
    std::vector<u8> payload(PROFILE_PAYLOAD_BYTES);
    ProfileToCardPayload(profile, payload.data());
    return card_file(h, payload);
}

void make_profile(const char* name, SPlayerProfile* profile) {
    // Zeroing has to come first, as it would wipe what the reset and the naming set. It also gives
    // a fixed value to bytes that neither of them writes.
    std::memset(static_cast<void*>(profile), 0, sizeof *profile);
    profile->TotalReset();
    profile->SetName(name);
}

// Each accepted plan resets its slot before filling it, so when two plans name the same slot the
// later one wins. Slots without a plan keep what they held.
void make_save_slots(SPlayerProfile* profile, const std::vector<SaveSlotPlan>& slots) {
    for (const SaveSlotPlan& plan : slots) {
        if (plan.slot < 0 || plan.slot >= PROFILE_SAVE_SLOTS) continue;
        SSaveData& save = profile->saveSlots[plan.slot];
        save.TotalReset();
        save.SetMissionAndLevel(static_cast<unsigned>(plan.mission), static_cast<unsigned>(plan.level));
        save.SetSavePoint(plan.savePoint);
        const Timestamp time = Timestamp::Make(plan.year, plan.month, plan.day, plan.hour, plan.minute, plan.second);
        save.timeStamp[0] = time.words[0];
        save.timeStamp[1] = time.words[1];
    }
}

// --- card images ---------------------------------------------------------------------------------

CardImageWriter::CardImageWriter(u32 sectorSize, u32 sectorCount) {
    m_header.sectorSize = sectorSize;
    m_header.sectorCount = sectorCount;
    std::memcpy(m_header.gameCode, CARD_GAME_CODE, 4);
    std::memcpy(m_header.makerCode, CARD_MAKER_CODE, 2);
    ci::empty_directory(sectorCount, &m_dir);
    // Starting at 1 lets bytes() give the older directory copy serial 0.
    m_dir.serial = 1;
    // The sector store is sized once, here. Changing the sizes through header() later does not
    // resize it, though sector() would use the new sector size.
    m_sectors.assign(size_t(sectorSize) * sectorCount, 0);
}

// Duplicate names are not refused: a second file of the same name gets its own entry, and a search
// by name then finds the lower-numbered one.
int CardImageWriter::add(const CardFile& f) {
    u32 size = m_header.sectorSize;
    // Rounds up to whole sectors: a profile file of 8264 + 50592 = 58856 bytes takes 8 sectors of
    // 8192, and an empty file takes one.
    u32 sectors = f.sectors ? f.sectors : std::max<u32>(1, u32((f.bytes.size() + size - 1) / size));
    // An explicit sector count too small for the bytes is refused. The product is taken in 64 bits
    // so that it cannot wrap and pass the test.
    if (u64(sectors) * size < f.bytes.size()) return -1;
    int entry = -1;
    for (u32 i = 0; i < ci::kEntries && entry < 0; ++i)
        if (!m_dir.entries[i].used) entry = int(i);
    std::vector<u16> free;
    for (u32 s = 0; s < m_dir.map.size() && free.size() < sectors; ++s)
        if (m_dir.map[s] == ci::kFree) free.push_back(u16(s));
    // Both shortages are tested before anything is written, so a refused file leaves the directory
    // and sectors as they were.
    if (entry < 0 || free.size() < sectors) return -1;

    ci::Entry& e = m_dir.entries[entry];
    e = ci::Entry();
    e.used = true;
    std::memcpy(e.name, f.name.data(), std::min<size_t>(f.name.size(), ci::kNameBytes));
    std::memcpy(e.gameCode, f.gameCode, 4);
    std::memcpy(e.makerCode, f.makerCode, 2);
    e.attributes = f.attributes;
    e.time = f.time;
    e.firstSector = free[0];
    e.sectorCount = u16(sectors);
    e.iconAddr = f.iconAddr;
    e.commentAddr = f.commentAddr;
    e.bannerFormat = f.bannerFormat;
    e.iconFormat = f.iconFormat;
    e.iconSpeed = f.iconSpeed;
    for (size_t i = 0; i < free.size(); ++i) {
        // Links the sectors into a chain. With free sectors 3, 4 and 7, map[3] becomes 4, map[4]
        // becomes 7 and map[7] the end mark; the sectors need not be adjacent.
        m_dir.map[free[i]] = i + 1 < free.size() ? free[i + 1] : ci::kEnd;
        size_t begin = i * size;
        // Sectors past the end of the bytes are reserved but not written. Without this test the
        // remaining length would wrap below zero.
        if (begin < f.bytes.size())
            std::memcpy(sector(free[i]), f.bytes.data() + begin, std::min<size_t>(size, f.bytes.size() - begin));
    }
    return entry;
}

int CardImageWriter::add_profile(const SPlayerProfile& profile, u32 time, const std::string& name, bool closed) {
    CardFile f;
    f.name = name.empty() ? std::string(profile.name, strnlen(profile.name, sizeof profile.name)) : name;
    f.bytes = profile_card_file(profile);
    f.time = time;
    if (closed) {
        // The comment address skips the size word. The icon address is where the pictures start,
        // which is the banner; the icon itself follows 6144 bytes later, at 6212.
        f.commentAddr = 4;
        f.iconAddr = kCardFileHeaderFixed;
        f.bannerFormat = CARD_STAT_BANNER_RGB5A3;
        f.iconFormat = CARD_STAT_ICON_RGB5A3;
        f.iconSpeed = CARD_STAT_SPEED_MIDDLE;
    }
    return add(f);
}

// Returns whole sectors in chain order, padding included, so a profile file comes back as 65536
// bytes rather than 58856. An unused or out-of-range entry gives an empty result.
std::vector<u8> CardImageWriter::file_bytes(int entry) const {
    std::vector<u8> out;
    if (entry < 0 || entry >= int(ci::kEntries) || !m_dir.entries[entry].used) return out;
    for (u16 s : ci::file_sectors(m_dir, m_dir.entries[entry])) {
        const u8* p = m_sectors.data() + size_t(s) * m_header.sectorSize;
        out.insert(out.end(), p, p + m_header.sectorSize);
    }
    return out;
}

std::vector<u8> CardImageWriter::bytes(u32 truncate) const {
    std::vector<u8> out(ci::image_bytes(m_header), 0);
    ci::encode_header(m_header, out.data());
    if (m_header.device == ci::Device::MemoryCard) {
        u32 n = m_header.sectorCount;
        // Both copies carry the same entries and map and differ only in serial, so either one
        // describes the same files.
        ci::Directory older = m_dir;
        older.serial = m_dir.serial - 1;
        ci::encode_directory(older, n, out.data() + ci::directory_offset(0, n));
        ci::encode_directory(m_dir, n, out.data() + ci::directory_offset(1, n));
        // The length is limited to the room in the image, because the header's sizes may have been
        // changed since the store was allocated.
        std::memcpy(out.data() + ci::data_offset(n), m_sectors.data(),
                    std::min(m_sectors.size(), out.size() - size_t(ci::data_offset(n))));
    }
    // Cutting more bytes than the image has leaves it empty instead of wrapping the size.
    out.resize(out.size() - std::min<size_t>(truncate, out.size()));
    return out;
}

// --- variants ------------------------------------------------------------------------------------

namespace {

std::unique_ptr<SPlayerProfile> new_profile(const char* name) {
    auto p = std::make_unique<SPlayerProfile>();
    make_profile(name, p.get());
    return p;
}

CardFile other_game_file(const std::string& name, u32 sectors) {
    CardFile f;
    f.name = name;
    std::memcpy(f.gameCode, kOtherGameCode, 4);
    std::memcpy(f.makerCode, kOtherMakerCode, 2);
    f.sectors = sectors;
    f.bytes.assign(64, 0x5A);
    return f;
}

} // namespace

// The names must match the branches of write_variant, which returns an empty image for one it does
// not know. The two corrupt files still expect a ready card, because the damage is inside a file
// and not in the card's own structures.
const std::vector<Variant>& variants() {
    static const std::vector<Variant> v = {
        {"formatted", "a formatted card with no files", CARD_RESULT_READY},
        {"profile", "the game's profile file PLAYER1 (card-file header, RGB5A3 banner and icon, profile payload)",
         CARD_RESULT_READY},
        {"saves", "the profile PLAYER1 with two saved games: level 1_1 at its save point 2 (slot 1) and level 1_11 "
                  "at its start (slot 2)",
         CARD_RESULT_READY},
        {"foreign-files", "files the game must not touch: another game's PLAYER1, a file of ours whose name "
                          "is longer than 8, an entry marked no-permission",
         CARD_RESULT_READY},
        {"corrupt-header", "the profile file with one comment byte changed (its header checksum fails)",
         CARD_RESULT_READY},
        {"corrupt-payload", "the profile file with one payload byte changed (its CRC fails)", CARD_RESULT_READY},
        {"full", "the profile file and another game's file over every other sector", CARD_RESULT_READY},
        {"directory-full", "127 one-sector files of another game", CARD_RESULT_READY},
        {"unformatted", "a card that was never formatted", CARD_RESULT_BROKEN},
        {"encoding", "a card formatted for another character encoding", CARD_RESULT_ENCODING},
        {"broken", "a card marked broken", CARD_RESULT_BROKEN},
        {"sectors-16k", "a formatted card with 16384-byte sectors", CARD_RESULT_READY},
        {"foreign-device", "a device that is not a memory card", CARD_RESULT_WRONGDEVICE},
    };
    return v;
}

std::vector<u8> write_variant(const std::string& name, u32 sectorCount) {
    CardImageWriter w(ci::kDefaultSectorSize, sectorCount);
    auto profile = new_profile(kProfileFileName);
    if (name == "formatted") {
    } else if (name == "profile") {
        w.add_profile(*profile);
    } else if (name == "saves") {
        // The profile must be finished before add_profile, which converts it to bytes at once;
        // later changes would not reach the card.
        profile->SetOption(OPTION_PROFILE_NAMED, true);
        // Slots count from 0 here, so plans 0 and 1 are the slots 1 and 2 of the variant's
        // description. Save point 0 stands for the level's start.
        make_save_slots(profile.get(), {{0, 1, 1, 2, 2004, 6, 6, 10, 30}, {1, 1, 11, 0, 2004, 6, 7, 18, 45}});
        w.add_profile(*profile);
    } else if (name == "foreign-files") {
        // Has the same name as the game's profile, so only the game and maker codes tell the two
        // apart.
        w.add(other_game_file(kProfileFileName, 1));
        CardFile longName = other_game_file("PLAYER1 SETTINGS", 1);
        std::memcpy(longName.gameCode, CARD_GAME_CODE, 4);
        std::memcpy(longName.makerCode, CARD_MAKER_CODE, 2);
        w.add(longName);
        CardFile locked = other_game_file("SYSTEM", 1);
        locked.attributes = CARD_ATTR_NO_PERMISSION;
        w.add(locked);
    } else if (name == "corrupt-header" || name == "corrupt-payload") {
        // The file is added intact and damaged afterwards in its sectors, because card_file would
        // compute a matching checksum over a comment changed beforehand.
        int entry = w.add_profile(*profile);
        u32 sector = w.directory().entries[entry].firstSector;
        // A comment byte, or a byte of the profile record at the payload's start.
        u32 payloadAt = kCardFileHeaderFixed + u32(game_banner().size() + game_icon().size()) + 4;
        // Offset 4 is the first character of the title. The payload starts at 68 + 6144 + 2048 + 4
        // = 8264, so the other choice is 8364: byte 172 of the file's second sector.
        u32 at = name == "corrupt-header" ? 4 : payloadAt + 100;
        // Adding to the first sector works because this is the first file on an empty card, so its
        // sectors are consecutive. Flipping the low bit changes the signed sum by exactly one, so
        // the header check cannot still match.
        u8* p = w.sector(sector + at / ci::kDefaultSectorSize) + at % ci::kDefaultSectorSize;
        *p ^= 0x01;
    } else if (name == "full") {
        w.add_profile(*profile);
        // Takes whatever the profile left. If nothing is left, the count 0 makes add ask for one
        // sector and refuse, and the card is full already.
        w.add(other_game_file("BIGSAVE", ci::free_sectors(w.directory())));
    } else if (name == "directory-full") {
        // Every file needs a sector of its own, so a card with fewer sectors than entries runs out
        // of sectors first and the later adds are refused.
        for (u32 i = 0; i < ci::kEntries; ++i) {
            char file[16];
            std::snprintf(file, sizeof file, "FILE%03u", i);
            w.add(other_game_file(file, 1));
        }
    } else if (name == "unformatted") {
        w.header().state = ci::State::Unformatted;
    } else if (name == "encoding") {
        w.header().state = ci::State::EncodingMismatch;
    } else if (name == "broken") {
        w.header().state = ci::State::Broken;
    } else if (name == "sectors-16k") {
        // The sector size is fixed when a writer is constructed, so this variant needs a second
        // one. The sector count stays the same, which makes the card's data area larger.
        CardImageWriter large(ci::kLargeSectorSize, sectorCount);
        return large.bytes();
    } else if (name == "foreign-device") {
        w.header().device = ci::Device::Foreign;
    } else {
        return {};
    }
    return w.bytes();
}

// --- reading back --------------------------------------------------------------------------------

namespace {

const char* state_name(ci::State s) {
    switch (s) {
    case ci::State::Formatted:
        return "formatted";
    case ci::State::Unformatted:
        return "unformatted";
    case ci::State::EncodingMismatch:
        return "formatted for another encoding";
    case ci::State::Broken:
        return "broken";
    }
    return "?";
}

// Stops at the first zero byte or after n bytes, so an unterminated field is fine. Bytes outside
// printable ASCII become escapes such as \x09; a backslash itself is passed through, so the result
// cannot always be turned back into the bytes.
std::string printable(const char* bytes, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && bytes[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F) {
            s += char(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            s += esc;
        }
    }
    return s;
}

} // namespace

bool read_image_file(const std::string& path, std::vector<u8>* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // The old contents are dropped only once the file is open. After a read error the vector holds
    // what was read up to then.
    out->clear();
    u8 buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out->insert(out->end(), buffer, buffer + n);
    // A zero-length read means either the end or an error; only the stream's error flag tells them
    // apart, and it must be read before closing.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool write_image_file(const std::string& path, const std::vector<u8>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the expression so that it happens after a failed write too. Its
    // result counts because buffered bytes may only reach the disk, and fail, at that point.
    return std::fclose(f) == 0 && ok;
}

// True means that the image could be read, not that the card is usable: foreign, unformatted and
// broken cards are described and return true. The text is replaced, not appended to.
bool list_image(const std::vector<u8>& image, std::string* text) {
    ci::Image img;
    std::string why;
    if (!ci::read_image(ByteView(image), &img, &why)) {
        *text = "not a usable card image: " + why + "\n";
        return false;
    }
    const ci::Header& h = img.header;
    char line[256];
    if (h.device == ci::Device::Foreign) {
        *text = "a foreign device (not a memory card)\n";
        return true;
    }
    if (h.state != ci::State::Formatted) {
        std::snprintf(line, sizeof line, "card: %s, %u sectors of %u bytes\n", state_name(h.state), h.sectorCount,
                      h.sectorSize);
        *text = line;
        return true;
    }
    std::snprintf(line, sizeof line, "card: formatted, %u sectors of %u bytes, %u free sectors, %u free entries\n",
                  h.sectorCount, h.sectorSize, ci::free_sectors(img.dir), ci::free_entries(img.dir));
    *text = line;
    for (u32 i = 0; i < ci::kEntries; ++i) {
        const ci::Entry& e = img.dir.entries[i];
        if (!e.used) continue;
        // A 32-byte name can grow to 128 characters when every byte is escaped; with the other
        // fields at their longest the line still fits in 256.
        std::snprintf(line, sizeof line, "%3u  %-32s  %s %s  %7u bytes  time %u  attributes 0x%02x\n", i,
                      printable(e.name, ci::kNameBytes).c_str(), printable(e.gameCode, 4).c_str(),
                      printable(e.makerCode, 2).c_str(), u32(e.sectorCount) * h.sectorSize, e.time, e.attributes);
        *text += line;
    }
    return true;
}

bool extract_file(const std::vector<u8>& image, const std::string& name, std::vector<u8>* out, std::string* why) {
    ci::Image img;
    if (!ci::read_image(ByteView(image), &img, why)) return false;
    if (img.header.device != ci::Device::MemoryCard || img.header.state != ci::State::Formatted) {
        *why = "the card holds no files";
        return false;
    }
    int found = -1;
    // A lone "#" is treated as a file name. Anything longer that starts with "#" is read as an
    // entry number, so a file really named "#5" can only be reached through its number.
    if (name.size() > 1 && name[0] == '#') {
        char* end = nullptr;
        long n = std::strtol(name.c_str() + 1, &end, 10);
        // The whole rest must be a number: "#5x" finds nothing, and neither does a number out of
        // range or that of an unused entry.
        if (*end == '\0' && n >= 0 && n < long(ci::kEntries) && img.dir.entries[n].used) found = int(n);
    } else {
        for (u32 i = 0; i < ci::kEntries && found < 0; ++i)
            if (img.dir.entries[i].used && ci::entry_name(img.dir.entries[i]) == name) found = int(i);
    }
    if (found < 0) {
        *why = "no file " + name + " on the card";
        return false;
    }
    const ci::Entry& e = img.dir.entries[found];
    u32 size = img.header.sectorSize;
    // Cleared only after the file is found, so a failed call leaves the caller's bytes alone.
    out->clear();
    for (u16 s : ci::file_sectors(img.dir, e)) {
        // Sector numbers count from the start of the data area, behind the header and both
        // directory copies. Whole sectors are copied, so the result includes the padding after the
        // payload.
        size_t at = size_t(ci::data_offset(img.header.sectorCount)) + size_t(s) * size;
        out->insert(out->end(), image.begin() + at, image.begin() + at + size);
    }
    return true;
}

} // namespace tools::card
