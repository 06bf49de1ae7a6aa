#pragma once
// 16-bit strings of the system library: characters in the machine's order, ending in a 0 character.
// Plain functions without state, usable from any thread. Destinations are the caller's and must be
// large enough: `USTR_ncopy` needs n + 1 characters, `USTR_strcpyA` one character per source byte
// plus one, `USTR_strcpyW` six bytes per source character plus one.
//
// Escapes: in 8-bit text "\x" and four lowercase hexadecimal digits stand for one 16-bit character;
// a character that is not a lowercase hexadecimal digit cancels the escape (the backslash is copied
// as it is). Narrowing writes characters above 255, and a backslash followed by 'x', as such an
// escape, so that text survives a round trip.

#include "platform/types.h"

typedef u16 USTR_CHAR;

int USTR_length(const USTR_CHAR* s);
USTR_CHAR* USTR_ncopy(USTR_CHAR* dst, const USTR_CHAR* src, int n); // at most n characters, then 0
USTR_CHAR* USTR_copy(USTR_CHAR* dst, const USTR_CHAR* src);
// Widens; returns a pointer to the terminating 0 written.
USTR_CHAR* USTR_strcpyA(USTR_CHAR* dst, const char* src);
// Narrows; returns a pointer to the terminating 0 written.
char* USTR_strcpyW(char* dst, const USTR_CHAR* src);
