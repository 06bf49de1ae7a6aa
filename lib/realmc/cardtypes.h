#pragma once
// The memory-card library's shared vocabulary: which card, which file, how it is opened, and the
// driver's result codes. The game fills these records and hands them to the library's interface;
// they live in memory only (never on a card), so their pointers are plain pointers.
//
// Texts shown to the player are 16-bit units (`u16`), never `wchar_t`; names on the card are 8-bit.

#include "platform/types.h"

namespace Realmc {

// A card slot and what kind of file the caller means.
struct CardID {
    u16 channel;   // 0 slot A, 1 slot B
    u16 fileClass; // FILE_CLASS_
};
constexpr u16 FILE_CLASS_ORDINARY = 0; // a file with the library's header
constexpr u16 FILE_CLASS_SHARED = 1;   // a shared record file: no header, found by number in slot A

inline bool operator==(const CardID& a, const CardID& b) {
    return a.channel == b.channel && a.fileClass == b.fileClass;
}

// Picture formats of banners and icons.
constexpr u32 PICTURE_RGB5A3 = 0; // any other value: C8 with its palette
// Icon animation speeds (other values: middle) and modes (other values: loop).
constexpr u32 ICON_SPEED_SLOW = 1;
constexpr u32 ICON_SPEED_MIDDLE = 2;
constexpr u32 ICON_SPEED_FAST = 3;
constexpr u32 ICON_ANIM_BOUNCE = 2;
constexpr int ICON_MAX = 8; // the status record has room for eight icons

struct BannerInfo {
    u32 format;      // PICTURE_RGB5A3 or C8
    const void* data; // 96 x 32 pixels
};

struct IconInfo {
    s32 count;         // icons, one after another at `data`
    const void* data;  // 32 x 32 pixels each
    u32 speeds[ICON_MAX];
    u32 format;        // PICTURE_RGB5A3 or C8, for every icon
    u32 animation;     // ICON_ANIM_BOUNCE, or loop
};

// The description of one file: what the driver writes into its header and checks when it opens it.
struct FileInfo {
    const char* name;         // the card file's name
    u32 dataSize;             // bytes of payload
    const u16* displayName;   // for prompts
    const char* comment1;
    s32 comment1Length;
    const char* comment2;
    s32 comment2Length;
    const IconInfo* icons;    // null: none
    const BannerInfo* banner; // null: none
    const u16* displayString1;
    const u16* displayString2;
    u32 shortSpacePrompt;     // not 0: the space check shows its short prompt
};

// How a file is opened.
enum FileOpenMode : u32 {
    OPEN_READ = 1,       // an existing file, its header checked
    OPEN_CREATE = 0x200, // a new file (a same-named one is deleted first), its header written
};

enum SeekFrom : s32 {
    SEEK_FROM_START = 0,
    SEEK_FROM_CURRENT = 1,
    SEEK_FROM_END = 2,
};

// The card's file attribute bits (public, no copy, no move), as `CARDSetAttributes` takes them.
typedef u32 FileAttribute;

// An open file as the caller holds it: the driver's file descriptor.
class OpenFileDescriptor {
protected:
    OpenFileDescriptor() = default;
    ~OpenFileDescriptor() = default;
};

// Results of every driver operation. The console's card results map onto 0-15 (`ConvertCardResult`).
enum DriverResult : s32 {
    DRV_READY = 0,
    DRV_BUSY = 1,
    DRV_WRONGDEVICE = 2,
    DRV_NOCARD = 3,
    DRV_NOFILE = 4,
    DRV_IOERROR = 5,
    DRV_BROKEN = 6,
    DRV_EXIST = 7,
    DRV_NOENT = 8,
    DRV_INSSPACE = 9,
    DRV_NOPERM = 10,
    DRV_LIMIT = 11,
    DRV_NAMETOOLONG = 12,
    DRV_ENCODING = 13,
    DRV_CANCELED = 14,
    DRV_FATAL = 15,
    DRV_OTHER = 16,
};

// How the library gets memory (the game's functions). The sized pair is optional.
typedef void* (*MemAllocFunc)(const char* tag, int size, int alignment, int offset, int flags);
typedef void (*MemFreeFunc)(void* block);
typedef void* (*MemAllocSizeFunc)(const char* tag, int size, int alignment, int offset, int flags);
typedef void (*MemFreeSizeFunc)(void* block, int size);

struct ConfigSettings {
    MemAllocFunc alloc;
    MemFreeFunc free;
    MemAllocSizeFunc allocSize; // used only when both sized functions are given
    MemFreeSizeFunc freeSize;
};

} // namespace Realmc
