// 8-bit helpers of the localizer.
#include "source/FEEngine/fetext.h"

#include "source/FEEngine/fealloc.h"
#include "source/FEEngine/felist.h"

// Replaces owned 8-bit strings, converts decimal digits to and from u32, and compares or narrows
// 16-bit text. Both comparisons fold each side to upper case as a signed 16-bit unit before
// subtracting. The narrowing writes through FETextOut, which holds back room for the terminator.
void FECopyString(char*& dst, const char* src) {
    char* copy = FE_STRDUP(src); // before freeing: src may be dst itself
    Pvx_free(dst);
    dst = copy;
}

u32 AtoI(const char* s) {
    u32 v = 0;
    // Signs and leading spaces count as non-digits and give 0; values past 32 bits wrap.
    if (s)
        for (; *s >= '0' && *s <= '9'; ++s)
            v = v * 10u + static_cast<u32>(*s - '0');
    return v;
}

char* ItoA(char* out, u32 v) {
    char digits[10];
    int n = 0;
    // Digits come out lowest first and are reversed below; ten are enough for 4294967295.
    for (; v; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    while (n)
        *out++ = digits[--n];
    *out = 0;
    return out;
}

namespace {

// A unit folded like FEUpperCase; units outside 'a'-'z' unchanged.
s16 upper_unit(s16 u) {
    return (u >= 'a' && u <= 'z') ? static_cast<s16>(u - 'a' + 'A') : u;
}
s16 upper_byte(char c) {
    return static_cast<s16>(static_cast<signed char>(FEUpperCase(c)));
}

} // namespace

int CompareUpper(const s16* wide, const char* text) {
    for (;; ++wide, ++text) {
        const s16 a = upper_unit(*wide);
        const s16 b = upper_byte(*text);
        if (a != b || a == 0) return a - b;
    }
}

int CompareUpperSubst(const s16* wide, const char* text) {
    // Stops at the end of text alone; a shorter wide string fails because its terminator differs.
    for (; *text; ++wide, ++text) {
        const s16 a = upper_unit(*wide);
        const s16 b = upper_byte(*text);
        if (a != b) return a - b;
    }
    return 0;
}

bool WideToCharString(char* out, size_t outSize, const s16* wide) {
    FETextOut text(out, outSize);
    bool ok = true;
    for (; *wide; ++wide) {
        const u16 u = static_cast<u16>(*wide);
        // Sign-extended bytes start at 65408 (0xFF80), so 0xFFE9 passes and becomes 0xE9.
        if (u >= 128 && u <= 65407) {
            ok = false;
            break;
        }
        // Running out of room is not reported: ok stays true.
        if (!text.put(static_cast<char>(u & 0xFF))) break;
    }
    text.finish();
    return ok;
}
