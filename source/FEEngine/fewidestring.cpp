// 16-bit strings, their copies and their 8-bit forms.
#include "source/FEEngine/fewidestring.h"

#include "source/FEEngine/fealloc.h"
#include "source/FEEngine/fetext.h"

#include <cstring>
#include <utility>

// Keeps zero-terminated 16-bit text in buffers owned by FEWideString and turns it into 8-bit text.
// Constructors allocate exactly the text, while copying assignments go through AllocateString,
// which replaces the buffer when its capacity is too small. The three converters walk the units up
// to the terminator and hand the bytes for each step to FETextOut in one piece, so a piece that
// does not fit is left out whole and ends the walk. This table gives the escape names that
// ConvertFromSpecial writes for special colour units.
const FESpecialColorCharacter SpecialColorCharacters[FE_NUM_SPECIAL_COLOR_CHARACTERS] = {
    {0x81, "r"},  {0x82, "g"},  {0x83, "b"},    {0x84, "a"},    {0x85, "w"},     {0x86, "wa"},   {0x87, "sr"},
    {0x88, "sg"}, {0x89, "sb"}, {0xC1, "cmod"}, {0xC2, "cset"}, {0xC3, "cseta"}, {0xC4, "cadd"},
};

const char* FESpecialColorName(s16 unit) {
    const u16 u = static_cast<u16>(unit);
    // Each high byte in the table has its top bit set, so ordinary text leaves here without a
    // search.
    if (!(u & 0x8000)) return nullptr;
    for (const FESpecialColorCharacter& special : SpecialColorCharacters)
        if (special.highByte == (u >> 8)) return special.name;
    return nullptr;
}

unsigned long GetStringLength(const s16* s) {
    unsigned long n = 0;
    if (s)
        while (s[n])
            ++n;
    return n;
}

void CopyString(s16* dst, const s16* src) {
    if (!dst) return;
    unsigned long i = 0;
    if (src)
        for (; src[i]; ++i)
            dst[i] = src[i];
    dst[i] = 0;
}

void CopyString(s16* dst, const s16* src, unsigned long max) {
    if (!dst || max == 0) return;
    unsigned long i = 0;
    // Written as i + 1 < max to keep one unit for the terminator; with max 1 nothing but the
    // terminator is written.
    if (src)
        for (; i + 1 < max && src[i]; ++i)
            dst[i] = src[i];
    dst[i] = 0;
}

void GenerateEscapeSequence(char* out, const char* name, u32 value) {
    *out++ = '\\';
    const size_t n = std::strlen(name);
    std::memcpy(out, name, n);
    out += n;
    // ItoA writes no digits for 0, so that digit is written here.
    if (value == 0)
        *out++ = '0';
    else
        out = ItoA(out, value);
    *out++ = '\\';
    *out = 0;
}

// --- FEWideString ------------------------------------------------------------------------------

FEWideString::FEWideString(const s16* text) {
    Adopt(text, GetStringLength(text));
}

FEWideString::FEWideString(const FEWideString& other) {
    Adopt(other.buffer, other.Length());
}

FEWideString::FEWideString(FEWideString&& other) noexcept
    : buffer(std::exchange(other.buffer, nullptr)), capacity(std::exchange(other.capacity, 0)) {}

FEWideString::~FEWideString() {
    Pvx_free(buffer);
}

// A fresh buffer holding exactly the text; the empty text has none.
void FEWideString::Adopt(const s16* text, unsigned long length) {
    if (length == 0) return;
    // The extra unit is the terminator. It is not written here: the code relies on FE_ALLOC
    // returning zero-filled memory.
    buffer = static_cast<s16*>(FE_ALLOC((length + 1) * sizeof(s16)));
    std::memcpy(buffer, text, length * sizeof(s16));
    capacity = static_cast<u32>(length);
}

FEWideString& FEWideString::operator=(const s16* text) {
    const unsigned long length = GetStringLength(text);
    if (length == 0) return *this;
    // Without this, assigning a string's own text could read freed memory: a constructed 5-unit
    // string has capacity 5, the call below asks for 6, and the old buffer is freed before the
    // copy.
    if (buffer && text >= buffer && text <= buffer + capacity) {
        // A part of this string: copy it out before the buffer may move.
        FEWideString copy(text);
        return *this = copy;
    }
    CopyString(AllocateString(length + 1), text);
    return *this;
}

FEWideString& FEWideString::operator=(const FEWideString& other) {
    // An empty source passes a null buffer, which the assignment above ignores.
    if (this != &other) *this = other.buffer;
    return *this;
}

FEWideString& FEWideString::operator=(const char* text) {
    if (!text) return *this;
    const size_t length = std::strlen(text);
    // Unlike the 16-bit assignments, an empty text is not skipped here: it leaves a buffer holding
    // just a terminator.
    s16* out = AllocateString(length + 1);
    // The cast through unsigned char keeps 0xE9 as 0x00E9; a signed char would give 0xFFE9.
    for (size_t i = 0; i < length; ++i)
        out[i] = static_cast<s16>(static_cast<unsigned char>(text[i]));
    out[length] = 0;
    return *this;
}

FEWideString& FEWideString::operator=(FEWideString&& other) noexcept {
    if (this != &other) {
        Pvx_free(buffer);
        buffer = std::exchange(other.buffer, nullptr);
        capacity = std::exchange(other.capacity, 0);
    }
    return *this;
}

void FEWideString::SetLength(unsigned long n) {
    const unsigned long length = Length();
    // Tests the text length, not the capacity, so a direct call can also swap a larger buffer for
    // a smaller one: 3 units of text in a capacity of 20 with n = 5 ends with capacity 5.
    if (length >= n) return;
    auto* grown = static_cast<s16*>(FE_ALLOC((n + 1) * sizeof(s16)));
    if (buffer) std::memcpy(grown, buffer, length * sizeof(s16));
    Pvx_free(buffer);
    buffer = grown;
    capacity = static_cast<u32>(n);
}

s16* FEWideString::AllocateString(unsigned long n) {
    // The text is no longer than the capacity, so when the capacity is below n, SetLength does not
    // return early.
    if (capacity < n) SetLength(n);
    return buffer;
}

char* FEWideString::Convert(char* out, size_t outSize) const {
    if (!out) return nullptr;
    FETextOut text(out, outSize);
    if (buffer)
        for (const s16* u = buffer; *u && text.put(static_cast<char>(*u & 0xFF)); ++u) {
        }
    text.finish();
    return out;
}

namespace {

// A unit holding one byte, zero- or sign-extended.
bool WidenedByte(unsigned unit) {
    return unit < 0x100 || unit >= 0xFF80;
}

// How many units from `u` on spell one two- or three-byte UTF-8 sequence a byte a unit (as the
// save-game pop-ups set their texts), or 0.
size_t WidenedSequence(const s16* u) {
    const unsigned lead = static_cast<u16>(u[0]);
    // Lead bytes 0xC2-0xDF announce two bytes and 0xE0-0xEF three; anything else is left to be
    // encoded as a single unit.
    if (!WidenedByte(lead) || (lead & 0xFF) < 0xC2 || (lead & 0xFF) > 0xEF) return 0;
    const size_t length = (lead & 0xFF) >= 0xE0 ? 3 : 2;
    for (size_t k = 1; k < length; ++k) {
        const unsigned unit = static_cast<u16>(u[k]);
        // The terminator fails this test, so the scan does not read past it. Both 0x00C3 0x00A9
        // and 0xFFC3 0xFFA9 pass and give 2.
        if (!unit || !WidenedByte(unit) || (unit & 0xC0) != 0x80) return 0;
    }
    return length;
}

} // namespace

char* FEWideString::ConvertUtf8(char* out, size_t outSize) const {
    if (!out) return nullptr;
    FETextOut text(out, outSize);
    if (buffer)
        for (const s16* u = buffer; *u; ++u) {
            const unsigned unit = static_cast<u16>(*u);
            char bytes[3];
            size_t n = 0;
            if (const size_t widened = WidenedSequence(u)) {
                // Already UTF-8: its bytes as they are, not each encoded again.
                for (; n < widened; ++n) bytes[n] = static_cast<char>(u[n] & 0xFF);
                // The loop's own step moves past the last unit of the sequence.
                u += widened - 1;
            } else if (unit < 0x80) {
                bytes[n++] = static_cast<char>(unit);
            } else if (unit < 0x800) {
                // 0x00E9 gives 0xC3 0xA9.
                bytes[n++] = static_cast<char>(0xC0 | unit >> 6);
                bytes[n++] = static_cast<char>(0x80 | (unit & 0x3F));
            } else {
                // 0x20AC gives 0xE2 0x82 0xAC.
                bytes[n++] = static_cast<char>(0xE0 | unit >> 12);
                bytes[n++] = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
                bytes[n++] = static_cast<char>(0x80 | (unit & 0x3F));
            }
            if (!text.put(bytes, n)) break;
        }
    text.finish();
    return out;
}

char* FEWideString::ConvertFromSpecial(char* out, size_t outSize) const {
    if (!out) return nullptr;
    FETextOut text(out, outSize);
    if (buffer)
        for (const s16* u = buffer; *u; ++u) {
            const char* name = FESpecialColorName(*u);
            if (!name) {
                if (!text.put(static_cast<char>(*u & 0xFF))) break;
                continue;
            }
            // The longest case, "\cseta255\", takes 11 bytes with its terminator.
            char escape[16];
            GenerateEscapeSequence(escape, name, static_cast<u32>(*u & 0xFF));
            if (!text.put(escape)) break;
        }
    text.finish();
    return out;
}
