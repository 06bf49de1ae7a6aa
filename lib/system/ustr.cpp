// 16-bit string helpers and the "\x" escapes.

#include "lib/system/ustr.h"

namespace {

// Measures, copies and converts 16-bit strings that end in 0. Widening turns each byte into one
// character and decodes escapes through this digit reader, which gives -1 for everything else,
// uppercase included. Narrowing writes its escapes with the same lowercase digits, so they can be
// read back.
int lowerHexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

int USTR_length(const USTR_CHAR* s) {
    int n = 0;
    while (s[n] != 0)
        n++;
    return n;
}

USTR_CHAR* USTR_ncopy(USTR_CHAR* dst, const USTR_CHAR* src, int n) {
    int i = 0;
    // The limit is tested before src is read, so src needs no terminator within n characters. With
    // n = 3, "abcde" becomes a, b, c, 0; n of 0 or less writes only the 0.
    for (; i < n && src[i] != 0; i++)
        dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

USTR_CHAR* USTR_copy(USTR_CHAR* dst, const USTR_CHAR* src) {
    return USTR_ncopy(dst, src, 0x7FFFFFFF);
}

USTR_CHAR* USTR_strcpyA(USTR_CHAR* dst, const char* src) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
    while (*s != 0) {
        if (s[0] == '\\' && s[1] == 'x') {
            unsigned value = 0;
            int digits = 0;
            // Stops at the first character that is no digit, so it cannot run past the terminator.
            // "\x0041" yields 0x41 and skips six bytes; "\x41g" is copied as it stands.
            for (; digits < 4; digits++) {
                unsigned char c = s[2 + digits];
                int d = lowerHexDigit(c);
                if (c == 0 || d < 0) break;
                value = value * 16 + static_cast<unsigned>(d);
            }
            if (digits == 4) {
                *dst++ = static_cast<USTR_CHAR>(value);
                s += 6;
                continue;
            }
            if (s[2 + digits] == 0) {
                // Cut short by the end of the text: the digits so far make the last character.
                if (value != 0) *dst++ = static_cast<USTR_CHAR>(value);
                break;
            }
            // Not an escape: the backslash is an ordinary character; go on with the 'x'.
        }
        *dst++ = *s++;
    }
    *dst = 0;
    return dst;
}

char* USTR_strcpyW(char* dst, const USTR_CHAR* src) {
    static const char hex[] = "0123456789abcdef";
    for (; *src != 0; src++) {
        USTR_CHAR c = *src;
        // A backslash before any other character stays a single byte, since widening would not
        // take it for an escape.
        if (c > 255 || (c == '\\' && src[1] == 'x')) {
            *dst++ = '\\';
            *dst++ = 'x';
            for (int shift = 12; shift >= 0; shift -= 4)
                *dst++ = hex[(c >> shift) & 0xF];
        } else {
            *dst++ = static_cast<char>(c);
        }
    }
    *dst = 0;
    return dst;
}
