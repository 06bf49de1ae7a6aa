// The check of a model object before the dynamic loader writes anything into it.

#include "lib/prism/dynamicloader_private.h"

#include "lib/prism/message.h"

#include <cstring>

namespace Prism {

// Translates a file range into a pointer, or null when no single buffer holds all of it. With a
// 0x1000-byte image, offset 0x1010 and size 0x20 land at continuation + 0x10 and need a
// continuation of at least 0x30 bytes, while offset 0xFF0 with the same size crosses the split and
// gives null. An empty range may sit exactly at the end of a buffer, so a non-null result does not
// promise a readable byte.
u8* ElfBuffers::Map(u64 offset, u64 size) const {
    if (offset + size <= imageSize) return image + offset;
    if (continuation && offset >= imageSize && offset - imageSize + size <= continuationSize)
        return continuation + (offset - imageSize);
    return nullptr;
}

// Recognises "__", type, ":::", name. `colons` is the offset of the ":::" from the start of the
// string, so the type is `colons - 2` characters long: "__Model:::a" gives 7, a type of 5. It is
// left unset on false.
bool SplitTypedName(const char* stored, size_t& colons) {
    if (stored[0] != '_' || stored[1] != '_') return false;
    const char* at = std::strstr(stored + 2, ":::");
    if (!at) return false;
    colons = size_t(at - stored);
    return true;
}

// Reads the rewritten form, where the mark and the type follow the NUL of the name. The bound is
// tested first because the last name of the table has nothing after its NUL.
const char* TypeOfName(const char* name, const char* tableEnd) {
    const char* end = name + std::strlen(name);
    if (end + 1 < tableEnd && end[1] == Elf::kTypeMark) return end + 2;
    return "";
}

namespace {

// Runs the passes in an order each later one relies on: section ranges, then section names, then
// overlaps, then strings, symbols and relocations. The results go into the handle as pointers into
// the buffers, not copies, so they hold only as long as the buffers do.
struct Checker {
    ElfHandle& h;
    const ElfBuffers& b;

    // Always returns false, so a check can report and refuse in one statement.
    bool Fail(const char* what, long index, u64 offset) const {
        PrintMessage(0, "dlopen: malformed object refused: %s (index %ld, file offset 0x%llx)\n", what, index,
                     static_cast<unsigned long long>(offset));
        return false;
    }

    // Compares half-open ranges of mapped addresses, so sections that merely touch do not overlap,
    // and an empty section overlaps nothing.
    static bool Overlap(const ElfSection& a, const ElfSection& c) {
        return a.size && c.size && a.data < c.data + c.size && c.data < a.data + a.size;
    }
    static bool IsTable(u32 type) { return type == Elf::SHT_SYMTAB || type == Elf::SHT_STRTAB || type == Elf::SHT_REL; }

    // A NUL-terminated name at `offset` inside section `table`.
    bool NameInside(const ElfSection& table, u32 offset) const {
        // The offset test comes first: it keeps the subtraction from wrapping and the search
        // inside the table.
        return offset < table.size && std::memchr(table.data + offset, 0, table.size - offset) != nullptr;
    }

    bool Run() {
        if (!b.image || b.imageSize < sizeof(Elf::Header)) return Fail("ELF header outside the buffer", 0, 0);
        const auto* header = reinterpret_cast<const Elf::Header*>(b.image);
        h.header = header;
        const u32 count = header->e_shnum;
        const u32 shoff = header->e_shoff;
        const u8* table = b.Map(shoff, u64(count) * sizeof(Elf::SectionHeader));
        if (!table) return Fail("section header table outside the buffers", count, shoff);
        if (count) {
            // The array belongs to the handle from here on. A later refusal returns with it still
            // attached; nothing in this check frees it.
            h.sections = static_cast<ElfSection*>(
                PrismInternal::PrismMalloc(count * unsigned(sizeof(ElfSection)), "Prism::dynamic sections"));
            if (!h.sections) return Fail("no memory for the section list", count, shoff);
            h.sectionCount = count;
        }
        if (count && header->e_shstrndx >= count) return Fail("section-name table index out of range", header->e_shstrndx, 50);

        // Sections and their data.
        for (u32 i = 0; i < count; ++i) {
            const auto* sh = reinterpret_cast<const Elf::SectionHeader*>(table + i * sizeof(Elf::SectionHeader));
            ElfSection& s = h.sections[i];
            s.type = sh->sh_type;
            s.link = sh->sh_link;
            s.info = sh->sh_info;
            s.name = sh->sh_name;
            s.fileOffset = sh->sh_offset;
            s.isData = 0;
            s.declared = sh->sh_size;
            // File offset of this section header, kept for the reports; the small constants added
            // to it select the field at fault, such as 16 for `sh_offset`.
            const u64 at = shoff + u64(i) * sizeof(Elf::SectionHeader);
            if (s.type == Elf::SHT_NOBITS) {
                // Size 0 keeps such a section out of every overlap and makes any relocation entry
                // into it fail, while `declared` still bounds its symbols.
                s.size = 0;
                s.data = b.Map(s.fileOffset, 0);
                // The offset of a section without data may lie outside both buffers without being
                // an error; the image start merely keeps the pointer non-null.
                if (!s.data) s.data = b.image;
                continue;
            }
            s.size = sh->sh_size;
            s.data = b.Map(s.fileOffset, s.size);
            if (!s.data) return Fail("section data outside the buffers", i, at + 16);
        }

        // Names, and the symbol and string tables the loader uses (the last of each name).
        h.symtabIndex = h.strtabIndex = -1;
        for (u32 i = 0; i < count; ++i) {
            const ElfSection& s = h.sections[i];
            const ElfSection& names = h.sections[header->e_shstrndx];
            const u64 at = shoff + u64(i) * sizeof(Elf::SectionHeader);
            if (!NameInside(names, s.name)) return Fail("section name outside the section-name table", i, at);
            const char* name = reinterpret_cast<const char*>(names.data + s.name);
            if (s.type == Elf::SHT_SYMTAB) {
                if (s.link >= count) return Fail("symbol table link out of range", i, at + 24);
                if (std::strcmp(name, ".symtab") == 0) h.symtabIndex = int(i);
            } else if (s.type == Elf::SHT_STRTAB && std::strcmp(name, ".strtab") == 0) {
                h.strtabIndex = int(i);
            }
        }

        // Tables must not overlap each other; a data section overlaps no table.
        for (u32 i = 0; i < count; ++i) {
            ElfSection& s = h.sections[i];
            bool clear = true;
            for (u32 j = 0; j < count; ++j) {
                const ElfSection& t = h.sections[j];
                if (j == i || !IsTable(t.type) || !Overlap(s, t)) continue;
                if (IsTable(s.type)) return Fail("symbol, string or relocation tables overlap", i, s.fileOffset);
                // An ordinary section that overlaps a table is not refused here. It only loses
                // `isData`, and the object fails later if a relocation table targets it.
                clear = false;
            }
            s.isData = !IsTable(s.type) && clear;
        }

        if (h.strtabIndex >= 0) {
            const ElfSection& st = h.sections[h.strtabIndex];
            // This final NUL is what bounds every `strlen` and `strstr` in the walk below.
            if (st.size == 0 || st.data[st.size - 1] != 0)
                return Fail("string table does not end with NUL", h.strtabIndex, st.fileOffset);
            h.strtab = reinterpret_cast<const char*>(st.data);
            h.strtabSize = st.size;
            // Typed names: the type must fit the loader's 127 characters.
            for (u32 at = 0; at < st.size;) {
                const char* s = h.strtab + at;
                const size_t length = std::strlen(s);
                size_t colons = 0;
                if (SplitTypedName(s, colons) && colons - 2 > Elf::kMaxTypeLength)
                    return Fail("symbol type longer than 127 characters", h.strtabIndex, st.fileOffset + at);
                // Steps over the string and its NUL; an empty string still advances by one, so the
                // walk ends.
                at += u32(length) + 1;
            }
        }

        if (h.symtabIndex >= 0) {
            const ElfSection& sy = h.sections[h.symtabIndex];
            if (sy.size % sizeof(Elf::Symbol)) return Fail("symbol table size not a multiple of 16", h.symtabIndex, sy.fileOffset);
            h.symtab = reinterpret_cast<Elf::Symbol*>(sy.data);
            // A 32-bit size divided by 16 fits a signed count.
            h.symbolCount = s32(sy.size / sizeof(Elf::Symbol));
            // Past this test a non-empty symbol table implies a valid `strtabIndex`, which the
            // loop uses as an array index.
            if (h.symbolCount && h.strtabIndex < 0) return Fail("symbols without a string table", h.symtabIndex, sy.fileOffset);
            for (s32 i = 0; i < h.symbolCount; ++i) {
                const Elf::Symbol& sym = h.symtab[i];
                const u64 at = sy.fileOffset + u64(i) * sizeof(Elf::Symbol);
                if (!NameInside(h.sections[h.strtabIndex], sym.st_name))
                    return Fail("symbol name outside the string table", i, at);
                // A section without data holds its symbols within the size it declares: the
                // zero-filled bytes the loader gives it.
                const u32 shndx = sym.st_shndx;
                // Index 0 (undefined) and indices at or above the section count, such as the
                // reserved one for absolute symbols, have no section to be measured against.
                if (shndx != 0 && shndx < count) {
                    const ElfSection& in = h.sections[shndx];
                    const u32 limit = in.type == Elf::SHT_NOBITS ? in.declared : in.size;
                    // Summed in 64 bits so that a huge value cannot wrap back into range. Ending
                    // exactly at the limit is allowed: in a 0x14-byte section, value 0x10 with
                    // size 4 passes and value 0x11 fails.
                    if (u64(sym.st_value) + sym.st_size > limit) return Fail("symbol outside its section", i, at + 4);
                }
            }
        }

        // Relocation tables; without a symbol table nothing is relocated and they are not read.
        for (u32 i = 0; i < count && h.symtabIndex >= 0; ++i) {
            const ElfSection& s = h.sections[i];
            if (s.type != Elf::SHT_REL) continue;
            const u64 at = shoff + u64(i) * sizeof(Elf::SectionHeader);
            if (s.size % sizeof(Elf::Rel)) return Fail("relocation table size not a multiple of 8", i, s.fileOffset);
            // The symbol indices below are checked against the count of the chosen table, so a
            // relocation table tied to another one cannot be accepted.
            if (s.link != u32(h.symtabIndex)) return Fail("relocation table not linked to .symtab", i, at + 24);
            // Demanding `isData` keeps relocations from patching the tables that are being read
            // while linking.
            if (s.info >= count || !h.sections[s.info].isData)
                return Fail("relocation target is not a data section", i, at + 28);
            const ElfSection& target = h.sections[s.info];
            const auto* rel = reinterpret_cast<const Elf::Rel*>(s.data);
            for (u32 r = 0; r < s.size / sizeof(Elf::Rel); ++r) {
                const u64 rat = s.fileOffset + u64(r) * sizeof(Elf::Rel);
                // The symbol index is the upper 24 bits of `r_info` and the low byte is the
                // relocation type: 0x0502 names symbol 5 with type 2. The type is not judged here.
                if ((rel[r].r_info >> 8) >= u32(h.symbolCount)) return Fail("relocation symbol index out of range", r, rat + 4);
                // The whole 4-byte word must fit: a 0x20-byte target takes offsets up to 0x1C.
                if (u64(rel[r].r_offset) + 4 > target.size) return Fail("relocation outside its target section", r, rat);
            }
        }
        return true;
    }
};

} // namespace

// Fills `handle` while checking, so after false it may be partly filled and must not be linked
// from. The buffers are only read.
bool CheckObject(ElfHandle& handle, const ElfBuffers& buffers) {
    return Checker{handle, buffers}.Run();
}

} // namespace Prism
