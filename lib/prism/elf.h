#pragma once
// The records of a model object as stored: an ELF32 relocatable file whose header, section headers,
// symbols and relocation entries are little-endian (the contents of its sections are big-endian).
// Fields are `LittleEndian<>` views, alignment 1, so a record may be read at any offset of a loaded
// buffer. Shared by the dynamic loader and the writer of test objects.

#include "platform/bytes.h"

namespace Prism::Elf {

struct Header {
    u8 e_ident[16];
    LittleEndian<u16> e_type;
    LittleEndian<u16> e_machine;
    LittleEndian<u32> e_version;
    LittleEndian<u32> e_entry;
    LittleEndian<u32> e_phoff;
    LittleEndian<u32> e_shoff;
    LittleEndian<u32> e_flags;
    LittleEndian<u16> e_ehsize;
    LittleEndian<u16> e_phentsize;
    LittleEndian<u16> e_phnum;
    LittleEndian<u16> e_shentsize;
    LittleEndian<u16> e_shnum;
    LittleEndian<u16> e_shstrndx;
};
static_assert(sizeof(Header) == 52 && alignof(Header) == 1);

struct SectionHeader {
    LittleEndian<u32> sh_name;
    LittleEndian<u32> sh_type;
    LittleEndian<u32> sh_flags;
    LittleEndian<u32> sh_addr;
    LittleEndian<u32> sh_offset;
    LittleEndian<u32> sh_size;
    LittleEndian<u32> sh_link;
    LittleEndian<u32> sh_info;
    LittleEndian<u32> sh_addralign;
    LittleEndian<u32> sh_entsize;
};
static_assert(sizeof(SectionHeader) == 40);

struct Symbol {
    LittleEndian<u32> st_name;
    LittleEndian<u32> st_value;
    LittleEndian<u32> st_size;
    u8 st_info;
    u8 st_other;
    LittleEndian<u16> st_shndx;
};
static_assert(sizeof(Symbol) == 16);

struct Rel {
    LittleEndian<u32> r_offset;
    LittleEndian<u32> r_info; // symbol index << 8 | relocation type
};
static_assert(sizeof(Rel) == 8);

// Section types.
constexpr u32 SHT_NULL = 0;
constexpr u32 SHT_PROGBITS = 1;
constexpr u32 SHT_SYMTAB = 2;
constexpr u32 SHT_STRTAB = 3;
constexpr u32 SHT_RELA = 4;
constexpr u32 SHT_HASH = 5;
constexpr u32 SHT_DYNAMIC = 6;
constexpr u32 SHT_NOBITS = 8;
constexpr u32 SHT_REL = 9;
constexpr u32 SHT_SHLIB = 10;
constexpr u32 SHT_DYNSYM = 11;

// Relocation types (numbered as for MIPS).
constexpr u32 R_NONE = 0;
constexpr u32 R_16 = 1;
constexpr u32 R_32 = 2;
constexpr u32 R_REL32 = 3;
constexpr u32 R_26 = 4;
constexpr u32 R_HI16 = 5;
constexpr u32 R_LO16 = 6;

// A typed symbol name as stored: "__" type ":::" name. After linking the string table holds
// name, NUL, kTypeMark, type, NUL in its place.
constexpr char kTypeMark = 0x7F;
constexpr unsigned kMaxTypeLength = 127;

// The standard ELF hash of a name, characters taken as signed bytes.
inline u32 Hash(const char* name) {
    u32 h = 0;
    for (const char* p = name; *p; ++p) {
        h = (h << 4) + u32(int(static_cast<signed char>(*p)));
        const u32 g = h & 0xF0000000u;
        if (g) h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

} // namespace Prism::Elf
