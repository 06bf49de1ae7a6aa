#pragma once
// Model objects for tests, fuzz seeds and the sample disc: little-endian ELF32 relocatable files as
// the dynamic loader takes them. Data sections hold big-endian contents; a "pointer to symbol +
// addend" word is stored little-endian (the addend) and gets its own relocation entry, of any type.
// Symbols may be typed (stored as "__" type ":::" name), undefined, or run-time allocation requests
// ("RUNTIME_ALLOC::" + text). The writer also splits an object over two buffers and makes hostile
// variants, one for every check of the loader.

#include "platform/bytes.h"

#include <string>
#include <vector>

namespace tools::modelobject {

// Where the sections and records of a written object lie, as file offsets.
struct Layout {
    u32 shoff = 0;
    u32 shnum = 0;
    std::vector<u32> sectionOffsets; // data of each section, by index
    std::vector<u32> sectionSizes;
    int symtab = -1;
    int strtab = -1;
    int shstrtab = -1;
    std::vector<int> relSections; // indices of the relocation tables
};

class ObjectWriter {
public:
    ObjectWriter();

    // A data section (PROGBITS unless `type` says otherwise) with its big-endian contents; answers
    // its section index. Sections are placed on 32-byte boundaries of the file. A section without
    // data (NOBITS, type 8) writes none: its header declares the size of `bytes`.
    int AddSection(const std::string& name, std::vector<u8> bytes, u32 type = 1);
    // The name the symbol table's section is written under (".symtab" unless set).
    void NameSymbolTable(const std::string& name) { m_symtabName = name; }
    std::vector<u8>& Bytes(int section);

    // Symbols; answer the symbol index. An empty type writes the name as it is.
    int Define(const std::string& type, const std::string& name, int section, u32 value, u32 size = 4,
               u8 info = 1 /* object */, u8 other = 0);
    int Undefined(const std::string& type, const std::string& name, u8 info = 0);
    int RuntimeAlloc(const std::string& type, const std::string& text) {
        return Undefined(type, "RUNTIME_ALLOC::" + text);
    }
    // A symbol as given (raw stored name, section index), for unusual tables.
    int RawSymbol(const std::string& storedName, u16 shndx, u32 value, u32 size, u8 info, u8 other);

    // A word at `offset` of `section` that becomes the address of `symbol` + `addend` (type 2); other
    // relocation types take the stored word as their operand.
    void Pointer(int section, u32 offset, int symbol, u32 addend = 0, u32 relType = 2);
    // A relocation entry only (the word stays as written).
    void Relocation(int section, u32 offset, int symbol, u32 relType);
    // Drops the relocation entries of the word at `offset` (to point it elsewhere).
    void RemoveRelocations(int section, u32 offset);

    std::vector<u8> Write(Layout* layout = nullptr) const;

private:
    struct Section {
        std::string name;
        u32 type;
        std::vector<u8> bytes;
        std::vector<std::pair<u32, u32>> rels; // offset, info
    };
    struct Sym {
        std::string stored;
        u32 value, size;
        u8 info, other;
        u16 shndx;
    };
    std::vector<Section> m_sections; // data sections; index = section index - 1
    std::vector<Sym> m_symbols;      // index 0 is the null symbol
    std::string m_symtabName = ".symtab";
};

// The file split at `at`: the first `at` bytes and the rest.
struct Split {
    std::vector<u8> first, second;
};
Split SplitAt(const std::vector<u8>& file, size_t at);

// A broken copy of a sound object for every check the loader makes before it writes: each must be
// refused whole, with a report containing `fault`.
struct Hostile {
    std::string what;
    std::string fault; // a fragment of the loader's report
    std::vector<u8> bytes;
};
std::vector<Hostile> HostileVariants(const std::vector<u8>& good, const Layout& layout);

// A sample object: two data sections, typed, untyped and undefined symbols, pointers of every
// supported relocation type; enough to exercise every check in HostileVariants.
std::vector<u8> SampleObject(Layout* layout = nullptr);

} // namespace tools::modelobject
