#pragma once
// The dynamic loader's object record and the check of an object before it is linked. Private to
// the loader.

#include "lib/prism/dynamicloader.h"
#include "lib/prism/elf.h"

namespace Prism {

// One section as the loader uses it, read from its header once.
struct ElfSection {
    u8* data;     // in memory; for a NOBITS section that declares a size, its zero-filled
                  // bytes once the object is accepted (until then the mapped offset or the
                  // first buffer)
    u32 size;     // a NOBITS section's: 0, then its declared size once it has its bytes
    u32 declared; // the header's size (a NOBITS section's, which has no data in the file)
    u32 type;
    u32 link;
    u32 info;
    u32 name;       // offset in the section-name table
    u32 fileOffset; // of the data
    u32 isData;     // not a symbol, string or relocation table, and overlapping none
};

struct ElfHandle {
    ElfHandle* next;
    ElfHandle* prev;
    const char* strtab;
    u32 strtabSize;
    u32 resolved;
    s32 symbolCount;
    Elf::Symbol* symtab;
    ElfSection* sections;
    u32 sectionCount;
    const Elf::Header* header;
    s32 buckets[256];
    s32* chain;   // "Prism::dynamic symbols"
    u32* defined; // "Prism::dynamic symbols 2"
    DynamicLoader* owner;
    DynamicLoader::AddressCallback callback;
    int symtabIndex;
    int strtabIndex;
};

// The buffers of one object and the mapping of file offsets onto them.
struct ElfBuffers {
    u8* image;
    u32 imageSize;
    u8* continuation;
    u32 continuationSize;

    // The address of `size` bytes at file offset `offset`, all inside one buffer; null otherwise.
    u8* Map(u64 offset, u64 size) const;
};

// Checks the object and fills the record's sections and tables (`sections` allocated from
// PrismMalloc, to be freed by the caller even on failure). False after one level-0 report.
bool CheckObject(ElfHandle& handle, const ElfBuffers& buffers);

// The type of the name at `name` (inside a string table of `tableEnd`): past its NUL, after the
// 0x7F mark; "" when untyped.
const char* TypeOfName(const char* name, const char* tableEnd);

} // namespace Prism

namespace Prism {

// A stored name "__" type ":::" name: the type is [2, colons), the name starts at colons + 3.
// False when the name has not that form.
bool SplitTypedName(const char* stored, size_t& colons);

} // namespace Prism
