#pragma once
// The host file that holds one memory card, and the one reader and writer of it (used by the card
// device, by the image tool in tools/card and by the fuzz target). All fields are big-endian.
//
//   offset 0     header, 64 bytes
//                  0 magic "MCRD"   4 version (1)   8 sector size   12 sector count
//                 16 state (Formatted, Unformatted, EncodingMismatch, Broken)
//                 20 device (MemoryCard, Foreign)
//                 24 game code (4) and 28 maker code (2) of the program that formatted the card
//                 30..59 zero   60 check word: FNV-1a of bytes 0-59
//   offset 64    directory copy 0, then directory copy 1, each `directory_bytes(sectorCount)`:
//                  0 serial (the copy with the higher serial is the newer)
//                  4 check word: FNV-1a of the rest of the copy
//                  8 127 entries of 64 bytes:
//                      0 name (32, zero-padded; not terminated at 32 bytes)
//                     32 game code (4)   36 maker code (2)   38 flags (bit 0: in use)
//                     39 attributes      40 modification time (seconds since 2000-01-01)
//                     44 first sector (16)   46 sector count (16)
//                     48 icon address    52 comment address   56 icon formats (16)
//                     58 icon speeds (16)    60 banner format (8)   61..63 zero
//                  8 + 127 * 64: allocation map, one 16-bit word per sector: the next sector of
//                    the same file, kEnd for a file's last sector, kFree for a free sector
//   `data_offset(sectorCount)`: the sectors, `sectorSize` bytes each
//
// A foreign device is its header alone; a card that is not formatted needs its header only (the
// rest is ignored). A formatted card's image is exactly `image_bytes` long.
//
// Reading checks everything before anything is used: the header's ranges and check word, the
// length of the file, each directory copy's check word, and then the copy chosen (the newer of the
// sound copies): every file's sector chain inside the card, as long as its sector count, sharing no
// sector with another file; map words of sectors no file owns are free; no two files with the same
// name and codes. A copy whose check word fails was cut short by a crash while it was written and
// the other copy stands; a sound copy that is inconsistent makes the image broken.

#include "platform/bytes.h"
#include "platform/types.h"

#include <string>
#include <vector>

namespace platform::card_image {

constexpr u32 kMagic = 0x4D435244; // "MCRD"
constexpr u32 kVersion = 1;
constexpr u32 kHeaderBytes = 64;
constexpr u32 kEntries = 127;
constexpr u32 kEntryBytes = 64;
constexpr u32 kNameBytes = 32;
constexpr u32 kDefaultSectorSize = 8192;
constexpr u32 kLargeSectorSize = 16384;
constexpr u32 kDefaultSectorCount = 128;
constexpr u32 kMaxSectorCount = 4096;
constexpr u16 kFree = 0xFFFF;
constexpr u16 kEnd = 0xFFFE;
constexpr u32 kNoAddress = 0xFFFFFFFFu;

enum class State : u32 { Formatted = 0, Unformatted = 1, EncodingMismatch = 2, Broken = 3 };
enum class Device : u32 { MemoryCard = 0, Foreign = 1 };

struct Header {
    u32 sectorSize = kDefaultSectorSize;
    u32 sectorCount = kDefaultSectorCount;
    State state = State::Formatted;
    Device device = Device::MemoryCard;
    char gameCode[4] = {};
    char makerCode[2] = {};
};

struct Entry {
    bool used = false;
    char name[kNameBytes] = {};
    char gameCode[4] = {};
    char makerCode[2] = {};
    u8 attributes = 0;
    u32 time = 0;
    u16 firstSector = kFree;
    u16 sectorCount = 0;
    u32 iconAddr = kNoAddress;
    u32 commentAddr = kNoAddress;
    u16 iconFormat = 0;
    u16 iconSpeed = 0;
    u8 bannerFormat = 0;
};

struct Directory {
    u32 serial = 0;
    Entry entries[kEntries];
    std::vector<u16> map; // one word per sector
};

// Layout.
u32 directory_bytes(u32 sectorCount);
u64 directory_offset(u32 copy, u32 sectorCount); // copy 0 or 1
u64 data_offset(u32 sectorCount);
u64 image_bytes(const Header& header); // the whole file: the header alone for a foreign device
bool sector_size_valid(u32 sectorSize);

// Writing (no checks: the image tool writes damaged images on purpose).
void encode_header(const Header& header, u8* out);                // kHeaderBytes
void encode_directory(const Directory& dir, u32 sectorCount, u8* out); // directory_bytes
// A formatted card with no files: header, two empty directory copies, zero sectors.
std::vector<u8> formatted_image(u32 sectorSize, u32 sectorCount, const char gameCode[4],
                                const char makerCode[2]);
void empty_directory(u32 sectorCount, Directory* dir);

// Reading. Each answers false with the reason in `why`.
bool decode_header(ByteView bytes, Header* out, std::string* why);
// One copy's check word and fields (`bytes` is the copy).
bool decode_directory(ByteView bytes, u32 sectorCount, Directory* out, std::string* why);
// The consistency of a decoded copy.
bool check_directory(const Directory& dir, u32 sectorCount, std::string* why);
// Chooses and checks the copy to use from the two copies' bytes; `active` gets its number.
bool read_directories(ByteView copy0, ByteView copy1, u32 sectorCount, Directory* out, u32* active,
                      std::string* why);

// What a whole image in memory holds (the tool and the fuzz target; the device reads its file
// piece by piece with the functions above). For a card that is not formatted, or a foreign
// device, `dir` stays empty.
struct Image {
    Header header;
    Directory dir;
    u32 activeCopy = 0;
};
bool read_image(ByteView bytes, Image* out, std::string* why);

// The sectors of a used entry of a checked directory, in file order.
std::vector<u16> file_sectors(const Directory& dir, const Entry& entry);
u32 free_sectors(const Directory& dir);
u32 free_entries(const Directory& dir);
// The name as a string (at most 32 bytes).
std::string entry_name(const Entry& entry);
bool same_codes(const Entry& entry, const char gameCode[4], const char makerCode[2]);

u32 fnv1a(const u8* bytes, size_t count);

} // namespace platform::card_image
