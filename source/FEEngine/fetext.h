#pragma once
// 8-bit character helpers of the localizer and the wide-string conversions, and the bounded
// writer they share. Comparisons of a 16-bit unit with an 8-bit byte take the byte as signed, the
// way raw bytes of a string table are widened (sign-extended). Any thread.

#include "platform/types.h"

#include <cstddef>
#include <cstring>

// Frees dst and stores a private copy of src (null for null).
void FECopyString(char*& dst, const char* src);
// The value of the leading decimal digits, 0 for none or null.
u32 AtoI(const char* s);
// The decimal digits of v and a terminator; v = 0 writes only the terminator. Returns the
// terminator's address. out holds 11 bytes.
char* ItoA(char* out, u32 v);
// 0 when the wide and the 8-bit string are equal ignoring the case of 'a'-'z'.
int CompareUpper(const s16* wide, const char* text);
// 0 when the wide string begins with the 8-bit string, ignoring case.
int CompareUpperSubst(const s16* wide, const char* text);
// Each unit as one byte; false at the first unit from 128 to 65407 (what was copied before it is
// kept, terminated). Cut at outSize.
bool WideToCharString(char* out, size_t outSize, const s16* wide);

// Appends to a caller's buffer of size bytes; what does not fit (with the terminator) is refused.
class FETextOut {
public:
    FETextOut(char* out, size_t size) : m_out(out), m_size(size) {}
    bool put(char c) { return put(&c, 1); }
    bool put(const char* s) { return put(s, std::strlen(s)); }
    bool put(const char* s, size_t n) {
        if (m_size == 0 || n > m_size - 1 - m_used) return false;
        std::memcpy(m_out + m_used, s, n);
        m_used += n;
        return true;
    }
    void finish() {
        if (m_size) m_out[m_used] = 0;
    }
    size_t used() const { return m_used; }

private:
    char* m_out;
    size_t m_size;
    size_t m_used = 0;
};
