// The model object writer, its splits and hostile variants.

#include "tools/modelobject/object_writer.h"

#include <cstring>

namespace tools::modelobject {

namespace {

constexpr u32 SHT_SYMTAB = 2, SHT_STRTAB = 3, SHT_REL = 9;

// Padding counts from the start of the file, so what gets aligned is a file offset: the 52 header
// bytes grow to 64 before the first data section. An alignment of 0 would divide by zero.
void Pad(std::vector<u8>& out, size_t alignment) {
    while (out.size() % alignment)
        out.push_back(0);
}

void PutLe32(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(u8(v >> (8 * i)));
}

void PutLe16(std::vector<u8>& out, u16 v) {
    out.push_back(u8(v));
    out.push_back(u8(v >> 8));
}

// Answers the offset at which `s` starts, the value that headers and symbols store as their name.
// Equal strings are not shared; a repeated name is appended again with its own NUL.
u32 AddString(std::vector<u8>& table, const std::string& s) {
    const u32 at = u32(table.size());
    table.insert(table.end(), s.begin(), s.end());
    table.push_back(0);
    return at;
}

} // namespace

// The null symbol takes index 0, so the first symbol a caller adds gets index 1.
ObjectWriter::ObjectWriter() {
    m_symbols.push_back({"", 0, 0, 0, 0, 0});
}

// The count after the insertion is the section index, because header 0 is the null section. A
// reference obtained from Bytes() may dangle after another call, as the vector can reallocate.
int ObjectWriter::AddSection(const std::string& name, std::vector<u8> bytes, u32 type) {
    m_sections.push_back({name, type, std::move(bytes), {}});
    return int(m_sections.size());
}

// Index 0 wraps to a huge value, so at() throws for it just as for an index past the last section.
std::vector<u8>& ObjectWriter::Bytes(int section) {
    return m_sections.at(size_t(section - 1)).bytes;
}

int ObjectWriter::RawSymbol(const std::string& storedName, u16 shndx, u32 value, u32 size, u8 info, u8 other) {
    m_symbols.push_back({storedName, value, size, info, other, shndx});
    return int(m_symbols.size() - 1);
}

// Type "Model" with name "m" is stored as "__Model:::m". The 0x10 sets global binding, so the
// default info of 1 is written as 0x11.
int ObjectWriter::Define(const std::string& type, const std::string& name, int section, u32 value, u32 size, u8 info,
                         u8 other) {
    return RawSymbol(type.empty() ? name : "__" + type + ":::" + name, u16(section), value, size, u8(0x10 | info),
                     other);
}

int ObjectWriter::Undefined(const std::string& type, const std::string& name, u8 info) {
    return RawSymbol(type.empty() ? name : "__" + type + ":::" + name, 0, 0, 0, u8(0x10 | info), 0);
}

// A word past the end grows the section with zeros: offset 16 in an empty section makes it 20
// bytes long.
void ObjectWriter::Pointer(int section, u32 offset, int symbol, u32 addend, u32 relType) {
    std::vector<u8>& bytes = Bytes(section);
    if (bytes.size() < size_t(offset) + 4) bytes.resize(size_t(offset) + 4);
    store_le_u32(bytes.data() + offset, addend);
    Relocation(section, offset, symbol, relType);
}

// The info word holds the symbol above the low 8 bits and the type in them: symbol 1 with type 2
// gives 0x102.
void ObjectWriter::Relocation(int section, u32 offset, int symbol, u32 relType) {
    m_sections.at(size_t(section - 1)).rels.push_back({offset, (u32(symbol) << 8) | (relType & 0xFF)});
}

// The stored word stays. Calling Pointer() again on an offset without this would leave two entries
// for the same word.
void ObjectWriter::RemoveRelocations(int section, u32 offset) {
    auto& rels = m_sections.at(size_t(section - 1)).rels;
    std::erase_if(rels, [offset](const std::pair<u32, u32>& r) { return r.first == offset; });
}

// Lays out data sections, relocation tables, symbol table, string table, section names and section
// headers in that order. The first 52 bytes are reserved and filled last, when the header table's
// offset and count are known.
std::vector<u8> ObjectWriter::Write(Layout* layout) const {
    struct Header {
        u32 name, type, offset, size, link, info;
    };
    std::vector<Header> headers(1, Header{});
    std::vector<u8> shstrtab(1, 0), strtab(1, 0), out(52, 0);

    for (const Section& s : m_sections) {
        Pad(out, 32);
        headers.push_back({AddString(shstrtab, s.name), s.type, u32(out.size()), u32(s.bytes.size()), 0, 0});
        if (s.type != 8) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    }
    // Relocation headers are written before the symbol table's but must link to it, so its index
    // is computed ahead: null and data headers so far, plus one for each section with relocations.
    // SampleObject has 3 + 2, giving 5. The loop below must skip sections by the same test.
    const u32 symtabIndex = u32(headers.size() + [&] {
        size_t n = 0;
        for (const Section& s : m_sections)
            n += s.rels.empty() ? 0 : 1;
        return n;
    }());
    Layout l;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const Section& s = m_sections[i];
        if (s.rels.empty()) continue;
        Pad(out, 4);
        l.relSections.push_back(int(headers.size()));
        headers.push_back({AddString(shstrtab, ".rel" + s.name), SHT_REL, u32(out.size()),
                           u32(s.rels.size() * 8), symtabIndex, u32(i + 1)});
        for (const auto& [offset, info] : s.rels) {
            PutLe32(out, offset);
            PutLe32(out, info);
        }
    }
    Pad(out, 4);
    l.symtab = int(headers.size());
    // The link assumes that the string table's header comes directly after this one. The final 1
    // is the index of the first non-local symbol, which holds while the null symbol is the only
    // local one.
    headers.push_back({AddString(shstrtab, m_symtabName), SHT_SYMTAB, u32(out.size()), u32(m_symbols.size() * 16),
                       symtabIndex + 1, 1});
    for (const Sym& s : m_symbols) {
        PutLe32(out, s.stored.empty() ? 0 : AddString(strtab, s.stored));
        PutLe32(out, s.value);
        PutLe32(out, s.size);
        out.push_back(s.info);
        out.push_back(s.other);
        PutLe16(out, s.shndx);
    }
    l.strtab = int(headers.size());
    headers.push_back({AddString(shstrtab, ".strtab"), SHT_STRTAB, u32(out.size()), u32(strtab.size()), 0, 0});
    out.insert(out.end(), strtab.begin(), strtab.end());
    l.shstrtab = int(headers.size());
    // The table's own name goes in before its size is taken, so the header covers it.
    const u32 shstrName = AddString(shstrtab, ".shstrtab");
    headers.push_back({shstrName, SHT_STRTAB, u32(out.size()), u32(shstrtab.size()), 0, 0});
    out.insert(out.end(), shstrtab.begin(), shstrtab.end());

    Pad(out, 4);
    l.shoff = u32(out.size());
    l.shnum = u32(headers.size());
    // Header 0 is recorded too, which lets the Layout vectors be indexed directly by section
    // index.
    for (const Header& h : headers) {
        for (u32 v : {h.name, h.type, 0u, 0u, h.offset, h.size, h.link, h.info, 4u, 0u})
            PutLe32(out, v);
        l.sectionOffsets.push_back(h.offset);
        l.sectionSizes.push_back(h.size);
    }

    // The ELF header.
    const u8 ident[16] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    // The identification declares 32-bit, little-endian, version 1. Fields not stored here, such
    // as the entry point and program headers, keep the zeros the buffer started with.
    std::memcpy(out.data(), ident, sizeof ident);
    store_le_u16(out.data() + 16, 1);  // relocatable
    store_le_u16(out.data() + 18, 20); // machine
    store_le_u32(out.data() + 20, 1);
    store_le_u32(out.data() + 32, l.shoff);
    store_le_u16(out.data() + 40, 52);
    store_le_u16(out.data() + 46, 40);
    store_le_u16(out.data() + 48, u16(l.shnum));
    store_le_u16(out.data() + 50, u16(l.shstrtab));
    if (layout) *layout = l;
    return out;
}

// A position past the end is clamped, leaving `second` empty.
Split SplitAt(const std::vector<u8>& file, size_t at) {
    if (at > file.size()) at = file.size();
    return {std::vector<u8>(file.begin(), file.begin() + long(at)), std::vector<u8>(file.begin() + long(at), file.end())};
}

// HostileVariants relies on this order: section 1 holds data, symbol 1 is defined in it, and the
// first relocation table patches it.
std::vector<u8> SampleObject(Layout* layout) {
    ObjectWriter w;
    const int data = w.AddSection(".data", std::vector<u8>(64, 0xAB));
    const int more = w.AddSection(".rodata", std::vector<u8>(32, 0xCD));
    const int model = w.Define("Model", "m", data, 0, 16);
    w.Define("", "plain", more, 8, 4);
    w.Define("Prism::TAR", "kvt_tar1", more, 0, 8);
    const int missing = w.Undefined("", "nowhere");
    w.Pointer(data, 16, model, 4);
    w.Pointer(data, 20, missing, 0);
    w.Pointer(more, 12, model, 0x10000, 5);
    w.Pointer(more, 16, model, 0, 6);
    return w.Write(layout);
}

std::vector<Hostile> HostileVariants(const std::vector<u8>& good, const Layout& l) {
    std::vector<Hostile> out;
    // File position of a 40-byte section header. The patches below add 0 for the name, 16 for the
    // data offset, 20 for the size, 24 for the link and 28 for the info.
    auto section = [&](int i) { return size_t(l.shoff) + size_t(i) * 40; };
    auto variant = [&](const char* what, const char* fault, auto patch) {
        std::vector<u8> bytes = good;
        patch(bytes.data());
        out.push_back({what, fault, std::move(bytes)});
    };
    const int data = 1;
    const int rel = l.relSections.empty() ? -1 : l.relSections[0];
    const u32 symtab = l.sectionOffsets[size_t(l.symtab)];
    const u32 strtabSize = l.sectionSizes[size_t(l.strtab)];

    out.push_back({"truncated header", "ELF header outside", std::vector<u8>(good.begin(), good.begin() + 40)});
    // Leaves room for a single 40-byte header while the count still declares them all.
    variant("section table past the end", "section header table outside",
            [&](u8* b) { store_le_u32(b + 32, u32(good.size()) - 40); });
    variant("section data past the end", "section data outside",
            [&](u8* b) { store_le_u32(b + section(data) + 16, u32(good.size()) - 2); });
    variant("section-name table index out of range", "section-name table index",
            [&](u8* b) { store_le_u16(b + 50, u16(l.shnum)); });
    variant("section name outside its table", "section name outside",
            [&](u8* b) { store_le_u32(b + section(data), 0x7FFFFFFF); });
    variant("symbol table link out of range", "symbol table link",
            [&](u8* b) { store_le_u32(b + section(l.symtab) + 24, l.shnum); });
    // The moved table still lies inside the file, so it is the overlap that is wrong and not the
    // bounds.
    variant("string table over the symbol table", "tables overlap", [&](u8* b) {
        store_le_u32(b + section(l.strtab) + 16, symtab);
    });
    variant("string table without its NUL", "does not end with NUL",
            [&](u8* b) { b[l.sectionOffsets[size_t(l.strtab)] + strtabSize - 1] = 'x'; });
    variant("symbol table size", "not a multiple of 16",
            [&](u8* b) { store_le_u32(b + section(l.symtab) + 20, l.sectionSizes[size_t(l.symtab)] - 4); });
    // Symbol 1 starts 16 bytes into the table, after the null symbol. The table's size is the
    // first name offset out of range.
    variant("symbol name outside the string table", "symbol name outside",
            [&](u8* b) { store_le_u32(b + symtab + 16, strtabSize); });
    variant("symbol outside its section", "symbol outside its section",
            [&](u8* b) { store_le_u32(b + symtab + 16 + 4, l.sectionSizes[data]); });
    // Gives the string table the name offset of section 1, so no header is named ".strtab" any
    // more.
    variant("symbols without a string table", "symbols without a string table",
            [&](u8* b) { std::memcpy(b + section(l.strtab), b + section(data), 4); });
    if (rel >= 0) {
        const u32 relAt = l.sectionOffsets[size_t(rel)];
        variant("relocation table size", "not a multiple of 8",
                [&](u8* b) { store_le_u32(b + section(rel) + 20, l.sectionSizes[size_t(rel)] - 4); });
        variant("relocation table linked elsewhere", "not linked to .symtab",
                [&](u8* b) { store_le_u32(b + section(rel) + 24, u32(data)); });
        variant("relocation patching the symbol table", "not a data section",
                [&](u8* b) { store_le_u32(b + section(rel) + 28, u32(l.symtab)); });
        variant("relocation target out of range", "not a data section",
                [&](u8* b) { store_le_u32(b + section(rel) + 28, l.shnum); });
        variant("data section over the string table", "not a data section",
                [&](u8* b) { store_le_u32(b + section(data) + 16, l.sectionOffsets[size_t(l.strtab)]); });
        // With 80 bytes of symbols the valid indices are 0 to 4, so this stores 5, the first one
        // past them, and keeps type 2.
        variant("relocation symbol index out of range", "symbol index out of range", [&](u8* b) {
            store_le_u32(b + relAt + 4, (u32(l.sectionSizes[size_t(l.symtab)] / 16) << 8) | 2);
        });
        // In a 64-byte section the word would start at 62 and run two bytes over.
        variant("relocation word outside its target", "relocation outside its target",
                [&](u8* b) { store_le_u32(b + relAt, l.sectionSizes[data] - 2); });
    }
    {
        // These last two cases need a different set of symbols or sections, so they are built from
        // scratch instead of patched.
        ObjectWriter w;
        const int s = w.AddSection(".data", std::vector<u8>(16));
        w.Define(std::string(128, 'T'), "long", s, 0, 4);
        out.push_back({"type of 128 characters", "longer than 127", w.Write()});
    }
    {
        ObjectWriter w;
        w.AddSection(".data", std::vector<u8>(16));
        const int bss = w.AddSection(".bss", std::vector<u8>(16), 8);
        // The symbol ends at 12 + 8 = 20, beyond the 16 bytes that the header declares.
        w.Define("", "past", bss, 12, 8);
        out.push_back({"symbol past the size its no-data section declares", "symbol outside its section", w.Write()});
    }
    return out;
}

} // namespace tools::modelobject
