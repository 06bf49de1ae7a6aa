#pragma once
// Writers of memory-card images (the host's card file, platform/card/card_image.h) and of the card
// files the game keeps on a card, for the card tests, the fuzz seeds and `mkcard`.
//
// Card-file layout (every file of the game's card library): at 0 the payload's size (32-bit
// big-endian), at 4 and 36 two comment lines of 32 bytes (zero-padded, cut at 32), at 68 the banner
// when there is one (96 x 32: RGB5A3 6144 bytes, C8 3584 with its palette), then the icons (32 x 32:
// RGB5A3 2048 bytes, C8 1536), at H = 68 + banner + icons the header checksum (the sum of bytes 0 to
// H - 1 taken as signed 8-bit values, 32-bit big-endian), the payload at H + 4, zeros to the end of
// the last sector. The game's profile: an RGB5A3 banner and one RGB5A3 icon, H = 8260, the payload
// (`ProfileToCardPayload`) at 8264, 50592 bytes, 8 sectors of 8192 bytes.
//
// The image writer does not check what it is asked to write: tests build damaged images with it.

#include "platform/card/card.h"
#include "platform/card/card_image.h"
#include "platform/types.h"

#include <string>
#include <vector>

struct SPlayerProfile;

namespace tools::card {

namespace ci = platform::card_image;

// --- card files ----------------------------------------------------------------------------------

struct CardFileHeader {
    std::string comment1;
    std::string comment2;
    std::vector<u8> banner;             // empty: none
    std::vector<std::vector<u8>> icons; // each one icon's bytes
};
constexpr u32 kCardFileHeaderFixed = 68; // size word and the two comment lines

// H: the offset of the header checksum; the payload begins at H + 4.
u32 card_file_checksum_offset(const CardFileHeader& header);
std::vector<u8> card_file(const CardFileHeader& header, const std::vector<u8>& payload);
// The signed-byte sum of `bytes`.
u32 card_file_checksum(const u8* bytes, size_t count);

// The game's title on comment line 1, and the pictures of its files (RGB5A3).
extern const char* const kGameTitle;
std::vector<u8> game_banner();
std::vector<u8> game_icon();
// The profile as the game stores it: title and profile name as comments, banner and icon, the
// profile payload. The status fields to go with it are set by `add_profile`.
std::vector<u8> profile_card_file(const SPlayerProfile& profile);
// A reset profile with `name` (at most 8 characters).
void make_profile(const char* name, SPlayerProfile* profile);

// One save slot as a save point writes it: the mission (1 campaign, 5 co-op), level, save point and
// the time it was saved.
struct SaveSlotPlan {
    int slot;
    int mission;
    int level;
    int savePoint;
    int year = 2004, month = 6, day = 6, hour = 6, minute = 30, second = 0;
};
// Writes the slots into the profile's save slots (a slot outside 0-19 is ignored).
void make_save_slots(SPlayerProfile* profile, const std::vector<SaveSlotPlan>& slots);

// --- card images ---------------------------------------------------------------------------------

struct CardFile {
    std::string name; // stored cut at 32 bytes
    char gameCode[4] = {CARD_GAME_CODE[0], CARD_GAME_CODE[1], CARD_GAME_CODE[2], CARD_GAME_CODE[3]};
    char makerCode[2] = {CARD_MAKER_CODE[0], CARD_MAKER_CODE[1]};
    u8 attributes = 0;
    u32 time = 0;
    std::vector<u8> bytes; // the file's first bytes; the rest of its sectors are zero
    u32 sectors = 0;       // 0: as many as `bytes` needs (at least one)
    u32 iconAddr = CARD_NO_ADDRESS;
    u32 commentAddr = CARD_NO_ADDRESS;
    u8 bannerFormat = 0;
    u16 iconFormat = 0;
    u16 iconSpeed = 0;
};

class CardImageWriter {
public:
    explicit CardImageWriter(u32 sectorSize = ci::kDefaultSectorSize, u32 sectorCount = ci::kDefaultSectorCount);

    ci::Header& header() { return m_header; }
    ci::Directory& directory() { return m_dir; }
    // The bytes of one sector (sector < sector count).
    u8* sector(u32 index) { return m_sectors.data() + size_t(index) * m_header.sectorSize; }

    // Adds a file in the first free entry and the lowest free sectors; its entry number, or -1
    // when the card has no room for it.
    int add(const CardFile& file);
    // The game's profile file with its status fields (comment address 4, icon address 68, RGB5A3
    // banner and icon), named after the profile unless `name` is given. `closed` false leaves the
    // status fields as a create sets them (no addresses): a file whose writing was cut off.
    int add_profile(const SPlayerProfile& profile, u32 time = 0, const std::string& name = "", bool closed = true);
    // The bytes of a file as the sectors hold them.
    std::vector<u8> file_bytes(int entry) const;

    // The image: the header, the directory in both copies (copy 1 the newer), the sectors. A
    // foreign device is its header alone; `truncate` cuts that many bytes off the end.
    std::vector<u8> bytes(u32 truncate = 0) const;

private:
    ci::Header m_header;
    ci::Directory m_dir;
    std::vector<u8> m_sectors;
};

// --- the variants mkcard writes --------------------------------------------------------------------

struct Variant {
    const char* name;
    const char* what;
    s32 mountResult; // what `CARDMount` answers for it
};
const std::vector<Variant>& variants();
// The image of a variant (`name` from `variants()`); empty for an unknown name.
std::vector<u8> write_variant(const std::string& name, u32 sectorCount = ci::kDefaultSectorCount);

// The name of the profile file in the variants, and the other game's codes used there.
constexpr const char* kProfileFileName = "PLAYER1";
constexpr char kOtherGameCode[5] = "GXYP";
constexpr char kOtherMakerCode[3] = "7Q";

// --- reading images back ---------------------------------------------------------------------------

// A whole file into `out`, and `bytes` as a whole file; false when the host refuses.
bool read_image_file(const std::string& path, std::vector<u8>* out);
bool write_image_file(const std::string& path, const std::vector<u8>& bytes);

// A listing of the image's header and files, one line each; false (and the reason) when the image
// does not read.
bool list_image(const std::vector<u8>& image, std::string* text);
// The bytes of the file named `name` (the first entry of that name, any codes), or of entry
// number `name` when it is written "#N".
bool extract_file(const std::vector<u8>& image, const std::string& name, std::vector<u8>* out, std::string* why);

} // namespace tools::card
