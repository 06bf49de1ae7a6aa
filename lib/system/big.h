#pragma once
// BIG archives (.viv): one header holding a directory of named entries, then the entries' bytes.
//
// Callers: the file system (mounting, looking names up in mounted archives), the level resource
// loader and the sound layer on headers or whole archives they keep in memory. Every routine here is
// a pure function of the bytes it is given: no allocation, no locks, safe from any thread.
//
// Trust. Headers come from disc. A header is checked once where it is loaded (`BIG_checkheader`,
// with the number of bytes actually in memory and the archive's size); the bounded lookups
// (`BIG_findentry`, `BIG_findin`) may be used on any bytes at all. The short forms that take only a
// header pointer (`BIG_locateentryz` and friends) read up to the size the header declares, so they
// are only for a header that is complete in memory and has passed `BIG_checkheader`. Bytes that are
// no BIG header read as an empty archive (type 0, size 0, count 0, nothing found).

#include "platform/types.h"

// --- on-disk format ---------------------------------------------------------------------------
// All numbers are big-endian. Offsets count from the first byte of the archive; the header size
// covers the fixed part, the directory and the optional trailer.
//
//   form 1: C0 FB | u16 header size - 4 | u16 count | directory at 6, 3-byte offsets and sizes
//   form 2: "BIGF" | 4 bytes unused | u32 count | u32 header size | directory at 16, 4-byte fields
//   form 3: "BIG" digit w (1-9) | 4 bytes unused | u32 count | u32 header size | directory at 16,
//           w-byte offsets (the last four bytes are the value when w > 4), min(w, 4)-byte sizes
//
// A directory entry is the offset field, the size field and the NUL-terminated name; entries follow
// each other without padding. Trailer: when the last 8 bytes inside the header size are an ASCII
// letter, three ASCII digits and a u32, they are a trailer (a three-digit number and a stamp) and
// the directory ends where it begins.
enum BigForm : int { BIG_FORM_NONE = 0, BIG_FORM_C0FB = 1, BIG_FORM_BIGF = 2, BIG_FORM_BIGW = 3 };

constexpr u32 BIG_FORM1_FIXED = 6;     // magic, size, count
constexpr u32 BIG_FORM23_FIXED = 16;   // magic, unused, count, size
constexpr u32 BIG_FORM1_SIZE_BIAS = 4; // form 1 stores the header size minus 4
constexpr u32 BIG_FORM1_WIDTH = 3;
constexpr u32 BIG_FORM2_WIDTH = 4;
constexpr u32 BIG_TRAILER_SIZE = 8;
constexpr u32 BIG_NAME_MAX = 254;          // longest name the file system passes around
constexpr u32 BIG_UNBOUNDED = 0xFFFFFFFFu; // archive size not known

// The shape of a header, derived from its fixed part.
struct BigLayout {
    int form;        // BigForm
    u32 headerSize;  // declared size of the whole header
    u32 count;       // declared number of entries
    u32 dirStart;    // first entry
    u32 offsetWidth; // bytes of each entry's offset field
    u32 sizeWidth;   // bytes of each entry's size field
};

// Reads the fixed part from `available` bytes. False (and form 0) for bytes that are no BIG header:
// a wrong magic, a form-3 width digit that is not 1 to 9, or fewer bytes than the fixed part.
bool BIG_layout(const void* header, u32 available, BigLayout* out);

// Checks a header once where it is loaded: the whole header lies in the `available` bytes and within
// `archiveSize` (BIG_UNBOUNDED when not known), and the directory holds `count` entries, each one
// starting inside the directory with its fields and its NUL-terminated name inside the header.
// Returns 1, or 0 after a debug message naming `label` and the offset of the first fault.
int BIG_checkheader(const void* header, u32 available, u32 archiveSize, const char* label);

// Bounded lookup: reads nothing outside the first `available` bytes. With a name, the first entry
// whose name equals it without regard to ASCII case; without one, the entry at `index` (0 first).
// The walk ends at the directory's end or after `count` entries. An entry whose offset plus size
// passes `archiveSize` is refused (a debug message; not found). Found: the entry's name inside the
// header, with `offset` and `size` (each optional) set; not found: null and both set to 0.
const char* BIG_findentry(const void* header, u32 available, u32 archiveSize, const char* name, int index,
                          u32* offset, u32* size);

// An entry's data inside an archive held whole in memory: null when not found, at offset 0, or not
// wholly inside the `imageSize` bytes. `size` (optional) receives the entry's size, 0 when null.
void* BIG_findin(const void* image, u32 imageSize, const char* name, u32* size);

// --- the library's interface (headers complete in memory and checked) -------------------------
int BIG_typeofheader(const void* header);                       // 1, 2 or 3; 0 for no BIG header
int BIG_sizeofheader(const void* header);                       // header size in bytes; 0 for no BIG header
int BIG_count(const void* header);                              // number of entries; 0 for no BIG header
int BIG_debuginfo(const void* header, int* number, u32* stamp); // 8 with a trailer, else 0
const char* BIG_locateentryz(const void* header, const char* name, int index, int* offset, int* size);
const char* BIG_locateentry(const void* header, const char* name, int index, int* offset, int* size);
int BIG_locateoffset(const void* header, const char* name); // 0 when not found or name is null
int BIG_locateoffsetz(const void* header, const char* name);
void* BIG_locate(const void* image, const char* name); // image + offset; null when the offset is 0
void* BIG_locatez(const void* image, const char* name);

// 0 when equal without regard to ASCII case (only A-Z fold), else the difference of the first
// differing folded characters.
int BIG_stricmp(const char* a, const char* b);
