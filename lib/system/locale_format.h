#pragma once
// The locale string database as stored: one image, every integer little-endian, every offset from
// the start of the image unless said otherwise. The reader (locale.cpp) and the writer
// (tools/locale) both take the layout from here.
//
//   header          +0 u32 (not read)  +4 u32 offset of the id index  +8 u8 flags  +9..11 padding
//                   +12 u16 language count  +14 u16 current language (written at run time)
//                   +16 u32 x languages: offset of each language table
//   language table  +0..11 (not read)  +12 u32 string count
//                   +16 u32 x count: offset of each string, from the start of the language table
//   id index        +0..7 (not read)  +8 u32 entry count  +12..15 (not read)
//                   +16 entries {u16 string id, u16 string index}, sorted by ascending id
//   strings         16-bit characters ending in a 0 character, 2-byte aligned
//
// Tables, index and strings all follow the language offsets: nothing lies over the header, whose
// current language is written at run time.

#include "platform/types.h"

namespace locale_format {

constexpr u32 HEADER_SIZE = 16;
constexpr u32 INDEX_OFFSET_AT = 4;
constexpr u32 FLAGS_AT = 8;
constexpr u32 LANGUAGE_COUNT_AT = 12;
constexpr u32 CURRENT_LANGUAGE_AT = 14;
constexpr u32 LANGUAGE_TABLES_AT = 16;
constexpr u32 LANGUAGE_TABLE_OFFSET_SIZE = 4;

constexpr u32 TABLE_HEADER_SIZE = 16;
constexpr u32 TABLE_COUNT_AT = 12;
constexpr u32 TABLE_OFFSETS_AT = 16;
constexpr u32 TABLE_OFFSET_SIZE = 4;

constexpr u32 INDEX_HEADER_SIZE = 16;
constexpr u32 INDEX_COUNT_AT = 8;
constexpr u32 INDEX_ENTRIES_AT = 16;
constexpr u32 INDEX_ENTRY_SIZE = 4;
constexpr u32 INDEX_ENTRY_ID_AT = 0;
constexpr u32 INDEX_ENTRY_STRING_AT = 2;

constexpr u8 FLAG_BY_ID = 0x01; // strings are requested by id and mapped through the index

constexpr u32 CHAR_SIZE = 2;

} // namespace locale_format
