#pragma once
// Locale string databases: a file image of 16-bit strings in several languages, addressed by
// string index or, when the database says so, by string id through a sorted index.
//
// `LOCALE_create` validates the loaded image once (every offset, count and string terminator must
// lie inside it) and returns it, or null with a debug message for a bad image; only an image it
// returned may be passed to the other calls, which then read without further checks (a null image
// gives null strings and zero states). The image stays the caller's, must be 2-byte aligned and
// writable (the current language is stored in it), and is used in place.
//
// Main-thread use (save-game screens, the memory-card library, movie subtitles); no locks.

#include "platform/types.h"

constexpr int LOCALE_STATE_LANGUAGE = 0;  // current language (set and get)
constexpr int LOCALE_STATE_LANGUAGES = 1; // number of languages
constexpr int LOCALE_STATE_STRINGS = 2;   // string count of the current language
constexpr int LOCALE_STATE_BYID = 3;      // the id flag

// size: bytes of the image. swap not 0: turn every character into the machine's order (the file's
// is little-endian), once, right after loading.
void* LOCALE_create(void* image, u32 size, int swap);
// Sets the current language; a language the database does not have is refused (null, unchanged).
void* LOCALE_setstate(void* image, int what, int value);
int LOCALE_getstate(void* image, int what);
// The string of an id (through the index) or of an index; null when there is none.
const u16* LOCALE_getstr(void* image, int id);
