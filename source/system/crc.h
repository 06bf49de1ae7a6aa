#pragma once
// CRCs. GetStringCRC is the 32-bit name key used across the program for objects, weapons, sounds,
// script built-ins and assets: the standard CRC-32 (reflected polynomial 0xEDB88320, initial and
// final value 0xFFFFFFFF, as in zlib) of the string's bytes up to its NUL, table-driven because
// names are hashed at run time in many places. CCRC is a parameterised bitwise engine for
// occasional checksums of larger data (profiles, the card scratch pad, animated textures).
//
// Pure functions and caller-owned records: any thread, no shared state.

#include "platform/types.h"

#include <cstddef>

// The standard reflected CRC-32 table (polynomial 0xEDB88320).
extern const u32 crcTable[256];

// 0 for a null pointer or an empty string.
u32 GetStringCRC(const char* s);
// The same CRC over `size` bytes (0 for none), for names that are not NUL-terminated.
u32 GetStringCRC(const void* data, size_t size);
// The running register of that CRC over more bytes (start from 0xFFFFFFFF, invert at the end), eight
// bytes a step: for large records fed in pieces (profiles on a memory card).
u32 Crc32Update(u32 crc, const void* data, size_t size);

// Bitwise CRC engine. Users fill the fields, Reset, feed bytes with +=, then read Value(). With
// width 32, polynomial 0x04C11DB7, initial and final value 0xFFFFFFFF and reflect set (SetCRC32),
// the value is the standard CRC-32 of the bytes fed.
struct CCRC {
    u32 width;      // number of CRC bits, 8 to 32
    u32 mask;       // all ones over the width
    u32 polynomial; // normal (not reflected) form
    u32 initial;    // register value after Reset
    u32 reflect;    // non-zero: input bytes and the result are bit-reversed
    u32 finalXor;   // XORed into the result
    u32 reg;        // the running value

    // Fills the parameters of the standard CRC-32 and resets.
    void SetCRC32();
    void Reset() { reg = initial; }
    CCRC& operator+=(unsigned char byte);
    void Feed(const void* data, size_t size);
    u32 Value() const;

    // value with its lowest n bits in reverse order, the bits above them unchanged (n up to 32).
    static u32 u4Reflect(u32 value, u32 n);
};
static_assert(sizeof(CCRC) == 28);
