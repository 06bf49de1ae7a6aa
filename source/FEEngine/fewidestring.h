#pragma once
// The front end's 16-bit text: `FEWideString` and the helpers over zero-terminated arrays of
// signed 16-bit code units (never wchar_t, whose width is the host's).
//
// Special colour codes: a unit with bit 15 set whose high byte is in `SpecialColorCharacters`
// (0x81-0x89, 0xC1-0xC4) is an inline text control with an 8-bit value in its low byte; its
// readable form is the escape "\name value\" (0x81FF is "\r255\").
//
// Conversions to 8-bit text take the size of the output and cut there: at most size - 1 bytes
// and a terminator, never half an escape; a size of 0 writes nothing.
// Main thread (the buffers come from the front end's allocator).

#include "platform/types.h"

#include <cstddef>

struct FESpecialColorCharacter {
    u8 highByte;
    const char* name;
};
constexpr int FE_NUM_SPECIAL_COLOR_CHARACTERS = 13;
extern const FESpecialColorCharacter SpecialColorCharacters[FE_NUM_SPECIAL_COLOR_CHARACTERS];
// The escape name of a special colour code, or null for any other unit.
const char* FESpecialColorName(s16 unit);

// Units before the terminator; 0 for null.
unsigned long GetStringLength(const s16* s);
// src with its terminator into dst (a null src gives an empty dst; a null dst does nothing).
void CopyString(s16* dst, const s16* src);
// At most max - 1 units and a terminator; max 0 or a null dst does nothing.
void CopyString(s16* dst, const s16* src, unsigned long max);
// Backslash, name, the decimal digits of value, backslash, terminator: out holds
// strlen(name) + 13 bytes.
void GenerateEscapeSequence(char* out, const char* name, u32 value);

class FEWideString {
public:
    FEWideString() = default;
    FEWideString(const s16* text);
    FEWideString(const FEWideString& other);
    FEWideString(FEWideString&& other) noexcept;
    ~FEWideString();

    // A source with text is copied (after AllocateString(length + 1)); an empty or null source
    // leaves this string unchanged.
    FEWideString& operator=(const FEWideString& other);
    FEWideString& operator=(const s16* text);
    // Each byte widened as 0-255; null leaves this string unchanged.
    FEWideString& operator=(const char* text);
    FEWideString& operator=(FEWideString&& other) noexcept;

    unsigned long Length() const { return GetStringLength(buffer); }
    // When the text is shorter than n units: a buffer of n + 1 units holding the text, capacity n.
    void SetLength(unsigned long n);
    // The buffer, grown first (SetLength(n)) when capacity is below n.
    s16* AllocateString(unsigned long n);
    // Low byte of each unit, terminated; null for a null out.
    char* Convert(char* out, size_t outSize) const;
    // As Convert, with special colour codes written as their escapes.
    char* ConvertFromSpecial(char* out, size_t outSize) const;
    // Each unit as UTF-8 (one to three bytes; never half a character), terminated; null for a null
    // out. What the game's fonts take. Units that already spell a UTF-8 sequence a byte a unit
    // (zero- or sign-extended, as the save-game pop-ups set their texts) give those bytes.
    char* ConvertUtf8(char* out, size_t outSize) const;

    const s16* GetString() const { return buffer; } // null when empty
    u32 GetCapacity() const { return capacity; }

private:
    void Adopt(const s16* text, unsigned long length);

    s16* buffer = nullptr; // zero-terminated, or null for the empty string
    u32 capacity = 0;      // units the buffer holds before its terminator
};
