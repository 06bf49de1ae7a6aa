// The dynamic loader: linking a model object in place, its symbol lookups and life cycle; the
// registration of named variables.

#include "lib/prism/dynamicloader.h"

#include "lib/prism/dynamicloader_private.h"
#include "lib/prism/message.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace Prism {

// Links an object image in place and keeps its symbols available by name and type. Initialize
// checks the image, builds a hash table over its symbols and puts the handle on a global list;
// Resolve then patches the relocations, looking for undefined symbols in the other listed objects,
// the callback and the shared pools, and finally runs constructors over typed records. Release
// drops the link tables, while the destructor lists and the data section table live on until the
// loader is destroyed. The pools are shared by all loaders, so types and variables must be
// registered before an object that needs them is resolved.
constinit SymbolPool DynamicLoader::gSymbolPool;
constinit ConstructorPool DynamicLoader::gConsPool;
constinit RuntimeAllocConstructorPool DynamicLoader::gRuntimeAllocConsPool;

ElfHandle* hashhead = nullptr;

namespace {

using PrismInternal::PrismFree;
using PrismInternal::PrismMalloc;

u32 Word(const void* p) {
    return ptr32<const void>(p).word();
}

void* Address(u32 word) {
    return ptr32<void>::from_word(word).get();
}

// Works on a half-built handle, because Initialize zeroes the record before filling it and null
// tables are skipped. The sizes are computed again from the counts, so those must not change after
// the tables are allocated. Section data is not freed, as the handle does not own it.
void FreeHandle(ElfHandle* h) {
    if (!h) return;
    if (h->sections) PrismFree(h->sections, h->sectionCount * unsigned(sizeof(ElfSection)));
    if (h->chain) PrismFree(h->chain, unsigned(h->symbolCount) * 4u);
    if (h->defined) PrismFree(h->defined, unsigned(h->symbolCount) * 4u);
    PrismFree(h, unsigned(sizeof(ElfHandle)));
}

bool ValidIndex(const ElfHandle* h, u32 shndx) {
    // Index 0 means undefined in ELF, and reserved values such as 0xFFF1 for absolute symbols are
    // rejected because they lie beyond the section count.
    return shndx != 0 && shndx < h->sectionCount;
}

const char* NameOf(const ElfHandle* h, int i) {
    return h->strtab + u32(h->symtab[i].st_name);
}

const char* TypeOf(const ElfHandle* h, int i) {
    // The end of the string table goes along as a bound, since the type is stored behind the
    // name's terminator.
    return TypeOfName(NameOf(h, i), h->strtab + h->strtabSize);
}

// True when [address, address + bytes) lies inside one data section of the object.
bool InsideData(const ElfHandle* h, u32 address, u32 bytes) {
    for (u32 i = 0; i < h->sectionCount; ++i) {
        const ElfSection& s = h->sections[i];
        if (!s.isData || !s.size) continue;
        const u32 start = Word(s.data);
        // The sum is made in 64 bits so that a huge byte count cannot wrap round and pass. With a
        // section of 0x20 bytes at 0x1000, address 0x1010 has room for 0x10 bytes but not for
        // 0x14.
        if (address >= start && u64(address) - start + bytes <= s.size) return true;
    }
    return false;
}

// The section-1 base that values of resolved symbols are stored against.
u32 ResolvedBase(const ElfHandle* h) {
    // ResolveUndefined subtracts this base and the lookups add it back. Both wrap at 32 bits, so
    // targets below the base work too: base 0x80001000 and address 0x80000F00 store 0xFFFFFF00,
    // and the sum is 0x80000F00 again.
    return h->sectionCount > 1 ? Word(h->sections[1].data) : 0;
}

// Walks the hash chain of `name`; calls `match(i)` until it answers true.
template <typename Match> void WalkChain(const ElfHandle* h, const char* name, const char* error, Match match) {
    // The low 8 bits of the hash choose one of 256 buckets, and -1 ends a chain. Different names
    // can share a bucket, so the callback has to compare the name itself.
    for (s32 i = h->buckets[Elf::Hash(name) & 0xFF]; i != -1; i = h->chain[i]) {
        if (i < 0 || i >= h->symbolCount) {
            PrintMessage(0, error, i, h->symbolCount);
            return;
        }
        if (match(i)) return;
    }
}

} // namespace

void* dlsym(void* handle, const char* name) {
    const auto* h = static_cast<const ElfHandle*>(handle);
    if (!h || !name) return nullptr;
    void* result = nullptr;
    WalkChain(h, name, "dlsym: Internal error. Bad j value %d (chain size %d)!\n", [&](s32 i) {
        const Elf::Symbol& sym = h->symtab[i];
        // The defined flag is fixed when the object is loaded. Resolving gives an undefined symbol
        // a valid section index, so without the flag this object would pass off borrowed symbols
        // as its own.
        if (!h->defined[i] || !ValidIndex(h, sym.st_shndx) || std::strcmp(NameOf(h, i), name) != 0)
            return false;
        result = Address(Word(h->sections[sym.st_shndx].data) + u32(sym.st_value));
        return true;
    });
    return result;
}

// --- life cycle ----------------------------------------------------------------------------------

DynamicLoader::DynamicLoader(void* image, unsigned size, void* continuation, bool deferResolve,
                             AddressCallback addressCallback, unsigned continuationSize)
    : mpImage(image), mImageSize(size), mpContinuation(continuation), mpAddressCallback(addressCallback),
      mContinuationSize(continuation ? continuationSize : 0) {
    Initialize(addressCallback);
    // With deferred resolving the caller must call Resolve later; until then relocations are
    // unpatched and no constructor has run. If Initialize failed there is no handle, and Resolve
    // returns at once.
    if (!deferResolve) Resolve();
}

// The destructor lists carry their own addresses and so do not need the handle released first. The
// zero-filled block is freed after the destructors have run, because objects may lie in it. The
// image and its continuation are not freed here.
DynamicLoader::~DynamicLoader() {
    Release();
    RunDestructors();
    if (mpDataSections) PrismFree(mpDataSections, unsigned(mDataSectionCount * sizeof(DataSection)));
    mpDataSections = nullptr;
    mDataSectionCount = 0;
    if (mpZeroFill) PrismFree(mpZeroFill, mZeroFillSize);
    mpZeroFill = nullptr;
    mZeroFillSize = 0;
}

bool DynamicLoader::FillSectionsWithoutData(ElfHandle* h) {
    // Each section starts on a 32-byte boundary of the block, as the heap aligns a block.
    auto rounded = [](u64 bytes) { return (bytes + 31) & ~u64(31); };
    // Sections of 20 and 40 bytes round to 32 and 64, so the block takes 96 bytes and they start
    // at offsets 0 and 32. The total is kept in 64 bits so that large declared sizes cannot wrap
    // to a small allocation.
    u64 total = 0;
    for (u32 i = 0; i < h->sectionCount; ++i)
        if (h->sections[i].type == Elf::SHT_NOBITS) total += rounded(h->sections[i].declared);
    if (total == 0) return true;
    if (!mpZeroFill) {
        // A total beyond 32 bits skips the allocation and ends in the same failure as a lack of
        // memory.
        if (total <= 0xFFFFFFFFu)
            mpZeroFill = static_cast<u8*>(PrismMalloc(unsigned(total), "Prism::dynamic bss"));
        if (!mpZeroFill) {
            PrintMessage(0, "dlopen: no memory for %llu bytes of sections without data. Not loaded.\n",
                         static_cast<unsigned long long>(total));
            return false;
        }
        mZeroFillSize = u32(total);
        std::memset(mpZeroFill, 0, mZeroFillSize);
    }
    u64 at = 0;
    for (u32 i = 0; i < h->sectionCount; ++i) {
        ElfSection& s = h->sections[i];
        if (s.type != Elf::SHT_NOBITS || !s.declared) continue;
        // From here on the section looks like any other with data, so symbols and relocations that
        // refer to it need no special case.
        s.data = mpZeroFill + at;
        s.size = s.declared;
        at += rounded(s.declared);
    }
    return true;
}

void DynamicLoader::Initialize(AddressCallback addressCallback) {
    // An object that already has a handle is left alone; after Release this can build a new one.
    if (mpHandle) return;
    auto* h = static_cast<ElfHandle*>(PrismMalloc(unsigned(sizeof(ElfHandle)), nullptr));
    if (!h) {
        PrintMessage(0, "dlopen: no memory for the object record. Not loaded.\n");
        return;
    }
    // Zeroed pointers let FreeHandle clean up after a failure at any of the following steps.
    std::memset(h, 0, sizeof *h);
    h->owner = this;

    const ElfBuffers buffers{static_cast<u8*>(mpImage), mImageSize, static_cast<u8*>(mpContinuation),
                             mContinuationSize};
    // All checks and required allocations come before the first write to the image, so a rejected
    // object leaves its bytes as they were and never reaches the global list.
    bool ok = CheckObject(*h, buffers);
    if (ok && h->symbolCount) {
        const unsigned bytes = unsigned(h->symbolCount) * 4u;
        h->chain = static_cast<s32*>(PrismMalloc(bytes, "Prism::dynamic symbols"));
        h->defined = static_cast<u32*>(PrismMalloc(bytes, "Prism::dynamic symbols 2"));
        if (!h->chain || !h->defined) {
            PrintMessage(0, "dlopen: no memory for %d symbols. Not loaded.\n", h->symbolCount);
            ok = false;
        }
    }
    if (ok) ok = FillSectionsWithoutData(h);
    if (!ok) {
        FreeHandle(h);
        return;
    }

    // The object is sound: from here on the loader writes. Its data sections are kept for
    // GetSection beyond the link-time tables.
    u32 dataSections = 0;
    for (u32 i = 0; i < h->sectionCount; ++i)
        if (h->sections[i].isData && h->sections[i].size) ++dataSections;
    // The table is built once and survives Release, so a later Initialize does not append the
    // sections a second time. If it cannot be allocated the load goes on, and GetSection answers
    // false.
    if (dataSections && !mpDataSections) {
        mpDataSections = static_cast<DataSection*>(
            PrismMalloc(unsigned(dataSections * sizeof(DataSection)), "Prism::dynamic sections"));
        if (mpDataSections) {
            for (u32 i = 0; i < h->sectionCount; ++i)
                if (h->sections[i].isData && h->sections[i].size)
                    mpDataSections[mDataSectionCount++] = {h->sections[i].data, h->sections[i].size};
        }
    }
    for (u32 i = 0; i < h->sectionCount; ++i) {
        const ElfSection& s = h->sections[i];
        // This pass only reports what it meets; no case stops the load.
        switch (s.type) {
        case 0: case 1: case 2: case 3: case 9: case 0x70000005: case 0x70000006: case 0x7FFFF420: case 0x7FFFF421:
            break;
        case Elf::SHT_RELA:
            if (s.size) PrintMessage(0, "dlopen: non empty SHT_RELA section seen. Not supported.\n");
            break;
        case Elf::SHT_HASH: case Elf::SHT_DYNAMIC:
            PrintMessage(0, "dlopen: SHT_HASH section seen. Not supported.\n");
            break;
        case Elf::SHT_NOBITS:
            if (s.declared) PrintMessage(0, "dlopen: SHT_NOBITS section with data seen. Not supported.\n");
            break;
        case Elf::SHT_SHLIB:
            PrintMessage(0, "dlopen: SHT_SHLIB section seen. Not supported.\n");
            break;
        case Elf::SHT_DYNSYM:
            PrintMessage(0, "dlopen: SHT_DYNSYM section seen. Not supported.\n");
            break;
        default:
            PrintMessage(0, "Unknown section type %d (section %d). Aborting dynamic loading.\n", int(s.type), int(i));
            break;
        }
    }
    if (h->symtabIndex < 0) PrintMessage(0, "dlopen: Failed to find a symbol table. Aborting\n");

    // Typed names: "__" type ":::" name becomes name, NUL, 0x7F, type, NUL.
    if (h->strtab) {
        char* table = const_cast<char*>(h->strtab);
        // For "__Model:::tree" the length is 14 and the colons start at 7, so the type takes 5
        // characters and the name 4. The result is "tree", NUL, 0x7F, "Model", NUL: 12 bytes
        // within the original 15.
        for (u32 at = 0; at < h->strtabSize;) {
            char* s = table + at;
            const size_t length = std::strlen(s);
            size_t colons = 0;
            if (SplitTypedName(s, colons)) {
                char type[Elf::kMaxTypeLength + 1];
                const size_t typeLength = colons - 2;
                // The type is copied out first because moving the name to the front overwrites it.
                std::memcpy(type, s + 2, typeLength);
                const size_t nameLength = length - colons - 3;
                std::memmove(s, s + colons + 3, nameLength);
                s[nameLength] = 0;
                s[nameLength + 1] = Elf::kTypeMark;
                std::memcpy(s + nameLength + 2, type, typeLength);
                s[nameLength + 2 + typeLength] = 0;
            }
            // The length from before the rewrite is used, which steps over the whole old string
            // and not just the shortened name.
            at += u32(length) + 1;
        }
    }

    h->callback = addressCallback;
    for (s32& head : h->buckets)
        head = -1;
    // Hashing has to follow the renaming above, since lookups use the plain name. Each symbol goes
    // to the front of its chain, so of two with the same name the later one is found first:
    // symbols 3 and 9 in one bucket give head 9, then 3, then -1.
    for (s32 i = 0; i < h->symbolCount; ++i) {
        const u32 bucket = Elf::Hash(NameOf(h, i)) & 0xFF;
        h->chain[i] = h->buckets[bucket];
        h->buckets[bucket] = i;
        h->defined[i] = ValidIndex(h, h->symtab[i].st_shndx) ? 1 : 0;
    }

    // New objects go to the front, so ResolveUndefined asks the most recently loaded object first.
    h->next = hashhead;
    if (hashhead) hashhead->prev = h;
    hashhead = h;
    mpHandle = h;
}

// Takes the object off the global list, so later loads can no longer bind to it and symbol lookups
// here come back empty. Data already patched keeps its addresses, and GetSection goes on working
// from its own table. A second call does nothing.
void DynamicLoader::Release() {
    ElfHandle* h = mpHandle;
    if (!h) return;
    if (h->prev) h->prev->next = h->next;
    else if (hashhead == h) hashhead = h->next;
    if (h->next) h->next->prev = h->prev;
    FreeHandle(h);
    mpHandle = nullptr;
    mResolved = 0;
}

void DynamicLoader::RunConstructors() {
    const int count = GetCount();
    // Symbol i of this object whose type has a constructor that may run over it.
    auto eligible = [&](int i, bool report, Symbol& symbol) {
        symbol = GetSymbol(i);
        // Symbols that Resolve took from elsewhere do not belong to this object and must not be
        // constructed again here.
        if (!symbol.belongs || !symbol.address || !gConsPool.FindConstructor(symbol.type)) return false;
        const unsigned recordSize = gConsPool.FindRecordSize(symbol.type);
        const u32 address = Word(symbol.address);
        // A type with a known record size must fit completely inside one data section and start on
        // a 4-byte boundary. Without a size, just the first byte is checked.
        if (InsideData(mpHandle, address, recordSize ? recordSize : 1) && !(recordSize && (address & 3))) return true;
        if (report)
            PrintMessage(0, "dlopen: symbol %s of type %s does not hold a %u-byte record; not constructed\n",
                         symbol.name, symbol.type, recordSize);
        return false;
    };
    Symbol symbol;
    int wanted = 0;
    // The first pass counts, so that the destructor list can be allocated in full before any
    // constructor runs, and prints the complaints. The second pass is silent, so each one appears
    // once.
    for (int i = 0; i < count; ++i)
        wanted += eligible(i, true, symbol) ? 1 : 0;
    mConstructedCount = 0;
    if (!wanted) return;
    mpDestructors = static_cast<Destruction*>(
        PrismMalloc(unsigned(wanted) * unsigned(sizeof(Destruction)), "Prism::dynamic destructor list"));
    if (!mpDestructors) {
        PrintMessage(0, "dlopen: no memory for the destructor list; %d objects not constructed\n", wanted);
        return;
    }
    mAllocatedDestructors = wanted;
    for (int i = 0; i < count; ++i) {
        // The second test keeps the list within its allocation should a constructor's work make
        // more symbols eligible than were counted.
        if (!eligible(i, false, symbol) || mConstructedCount == wanted) continue;
        ConstructorPool::Constructor constructor = gConsPool.FindConstructor(symbol.type);
        ConstructorPool::Destructor destructor = gConsPool.FindDestructor(symbol.type);
        constructor(symbol.address, this, symbol.name);
        mpDestructors[mConstructedCount++] = {destructor, symbol.address};
    }
}

void DynamicLoader::RunDestructors() {
    // Objects are destroyed in the reverse of the order in which they were constructed. An entry
    // without a destructor is skipped.
    for (int i = mConstructedCount - 1; i >= 0; --i)
        if (mpDestructors[i].destructor) mpDestructors[i].destructor(mpDestructors[i].address);
    if (mpDestructors) PrismFree(mpDestructors, unsigned(mAllocatedDestructors) * unsigned(sizeof(Destruction)));
    mpDestructors = nullptr;
    mConstructedCount = 0;
    mAllocatedDestructors = 0;
    // New nodes were put at the front, so the latest run-time object goes first. Each node is
    // unlinked before its destructor is called, so the list stays consistent during the call.
    while (RuntimeNode* node = mpRuntimeDestructors) {
        mpRuntimeDestructors = node->next;
        if (node->destructor) node->destructor(node->object, node->count);
        PrismFree(node, unsigned(sizeof(RuntimeNode)));
    }
}

// --- resolution and relocation -------------------------------------------------------------------

void DynamicLoader::ReportUnresolved(u32 nameOffset) {
    if (!mReported) {
        PrintMessage(0, "\n------------------------------------\n");
        PrintMessage(0, "ERROR: DynamicLoader::Resolve - Failed to resolve the following undefined\n"
                        "relocation symbol(s):\n\n");
        mReported = true;
    }
    // Names are told apart by their offset in the string table, so a symbol used by many
    // relocations is listed once. After 32 different names, further ones are left out.
    for (int i = 0; i < mReportedCount; ++i)
        if (mReportedNames[i] == nameOffset) return;
    if (mReportedCount == 32) return;
    mReportedNames[mReportedCount++] = nameOffset;
    PrintMessage(0, "   %s\n", mpHandle->strtab + nameOffset);
}

u32 DynamicLoader::ResolveUndefined(int i, bool& hit) {
    ElfHandle* h = mpHandle;
    Elf::Symbol& sym = h->symtab[i];
    const char* name = NameOf(h, i);
    void* address = nullptr;
    int code = 0;
    // The sources are tried in a fixed order and the first hit wins: another loaded object (2),
    // the callback (3), the symbol pool (4) and a run-time allocation (5). A null from dlsym
    // counts as a miss, whereas the callback and the pool report success through a flag and may
    // supply a null address.
    for (ElfHandle* other = hashhead; other && !code; other = other->next)
        if (other != h && (address = dlsym(other, name))) code = 2;
    if (!code && h->callback) {
        bool found = false;
        address = h->callback(name, found);
        if (found) code = 3;
    }
    if (!code) {
        bool found = false;
        address = gSymbolPool.Search(name, found);
        if (found) code = 4;
    }
    const size_t prefix = std::strlen(gRuntimeAllocType);
    if (!code && std::strncmp(name, gRuntimeAllocType, prefix) == 0) {
        const char* type = TypeOf(h, i);
        if (RuntimeAllocConstructorPool::Constructor constructor = gRuntimeAllocConsPool.FindConstructor(type)) {
            RuntimeAllocConstructorPool::Destructor destructor = gRuntimeAllocConsPool.FindDestructor(type);
            int count = 0;
            bool owned = false;
            // The constructor gets the name without its prefix and reports a count and whether the
            // object is owned. An owned object gets a node so that RunDestructors can destroy it
            // with that same count.
            address = constructor(name + prefix, this, count, owned, name);
            code = 5;
            if (owned && address) {
                auto* node = static_cast<RuntimeNode*>(PrismMalloc(unsigned(sizeof(RuntimeNode)), nullptr));
                if (node) {
                    *node = {destructor, address, count, mpRuntimeDestructors};
                    mpRuntimeDestructors = node;
                } else {
                    PrintMessage(0, "dlopen: no memory to keep %s; it is destroyed again\n", name);
                    // Without a node nothing would ever destroy the object, so it is given up at
                    // once and the symbol counts as unresolved.
                    if (destructor) destructor(address, count);
                    address = nullptr;
                    code = 0;
                }
            }
        }
    }
    hit = code != 0;
    if (!hit) return 0;
    const u32 word = Word(address);
    // With a valid section index, later relocations to this symbol skip the search, so a run-time
    // object is made once per symbol. The code in st_other is how GetSymbol later knows that the
    // symbol is borrowed.
    sym.st_shndx = 1;
    sym.st_other = u8(code);
    sym.st_value = word - ResolvedBase(h);
    return word;
}

void DynamicLoader::Resolve() {
    ElfHandle* h = mpHandle;
    if (!h || h->resolved) return;
    // Relocations add to the words in place, so a second pass would add the addresses twice. The
    // mark is set before the work begins.
    h->resolved = 1;
    mReported = false;
    mReportedCount = 0;

    for (u32 si = 0; si < h->sectionCount && h->symtabIndex >= 0; ++si) {
        const ElfSection& section = h->sections[si];
        if (section.type != Elf::SHT_REL) continue;
        const ElfSection& target = h->sections[section.info];
        const auto* rel = reinterpret_cast<const Elf::Rel*>(section.data);
        for (u32 r = 0; r < section.size / sizeof(Elf::Rel); ++r) {
            // In a 32-bit ELF relocation the upper 24 bits are the symbol index and the low 8 bits
            // the type.
            const u32 info = rel[r].r_info;
            const int index = int(info >> 8);
            const u32 type = info & 0xFF;
            const Elf::Symbol& sym = h->symtab[index];
            u32 S = 0;
            // The low four bits of st_info are the symbol type, of which 0 to 3 are accepted. For
            // any other S stays 0 and the relocation is still applied with it.
            if ((sym.st_info & 0xF) > 3) {
                PrintMessage(0, "dlopen: Relocation to a symbol type I don't understand! (symbol %s type %d)\n",
                             NameOf(h, index), sym.st_info & 0xF);
            } else if (ValidIndex(h, sym.st_shndx)) {
                S = Word(h->sections[sym.st_shndx].data) + u32(sym.st_value);
            } else {
                bool hit = false;
                S = ResolveUndefined(index, hit);
                if (!hit) {
                    S = u32(sym.st_value); // a miss keeps the stored value as its address
                    // A missed symbol stays undefined, so the next relocation to it searches again
                    // and comes back here; the report filters out the repeats.
                    ReportUnresolved(sym.st_name);
                }
            }

            u8* P = target.data + u32(rel[r].r_offset);
            // The word is read little-endian and written back big-endian, so a relocated word
            // changes byte order even when its type leaves the value alone. For R_32, bytes 10 00
            // 00 00 with S = 0x80001000 become 80 00 10 10.
            u32 word = load_le_u32(P);
            switch (type) {
            case Elf::R_NONE: case Elf::R_16: case Elf::R_REL32:
                break;
            case Elf::R_32:
                word += S;
                break;
            case Elf::R_26: {
                // The low 26 bits hold a word offset, hence the shifts by 2. With S = 0x2000 and
                // word 0x0C000004, t is 0x2010 and the patched word is 0x0C000804. A target out of
                // range is reported, and the word is written all the same.
                const u32 t = S + ((word << 2) & 0x0FFFFFFCu);
                const u32 next = Word(P) + 4;
                if ((next & 0xFC000000u) != (t & 0xFC000000u))
                    PrintMessage(0, "dlopen: Result of patching jmp instruction is outside of range of possible jump. "
                                    "(%x vs. %x) Aborting.\n", next, t);
                word = (word & 0xFC000000u) | ((t >> 2) & 0x03FFFFFFu);
                break;
            }
            case Elf::R_HI16:
                // The field patched by both half relocations is the upper 16 bits of the word, and
                // the lower 16 are kept. With S = 0x80123456 and word 0x00040000 this one gives
                // 0x80160000, and R_LO16 gives 0x345A0000.
                word = (word & 0xFFFFu) | (u32(u16((word >> 16) + (S >> 16))) << 16);
                break;
            case Elf::R_LO16:
                word = (word & 0xFFFFu) | (u32(u16((word >> 16) + (S & 0xFFFFu))) << 16);
                break;
            case 7: case 12:
                PrintMessage(0, "dlopen: Cannot deal with GP relative relocations. Aborting\n");
                break;
            case 8:
                PrintMessage(0, "dlopen: Cannot deal with MIPS_LITERAL relocation yet\n");
                break;
            case 9:
                PrintMessage(0, "dlopen: Cannot deal with MIPS_GOT16 relocation yet\n");
                break;
            default:
                PrintMessage(0, "dlopen: Cannot deal with relocation type %d yet\n", int(type));
                break;
            }
            store_be_u32(P, word);
        }
    }
    if (mReported) {
        PrintMessage(0, "\nPossible causes:\n"
                        "    - You forgot to add the symbol to the global symbol pool before loading\n"
                        "      this ELF.\n"
                        "    - You forgot to provide an address if using an address callback function.\n"
                        "    - You forgot to load another ELF that contains the symbol before loading\n"
                        "      this ELF.\n"
                        "    - If a missing symbol is a rendermethod, you may have forgotten to force\n"
                        "      linkage.  The code does not explicitly reference rendermethods, so the\n"
                        "      linker likes to optimize them out.\n"
                        "    - There is a problem with the ELF file.\n");
        PrintMessage(0, "------------------------------------\n\n");
    }
    // Constructors may follow pointers in their records, so they run after all relocations are
    // patched. They run even when some symbols stayed unresolved.
    RunConstructors();
    mResolved = 1;
}

// --- lookups -------------------------------------------------------------------------------------

int DynamicLoader::GetCount() const {
    return mpHandle ? mpHandle->symbolCount : 0;
}

// The caller must have checked that there is a handle and that the index is in range. An undefined
// symbol gives 0 with has false, which sets it apart from a real address of 0.
u32 DynamicLoader::SymbolAddress(int i, bool& has) const {
    const ElfHandle* h = mpHandle;
    const Elf::Symbol& sym = h->symtab[i];
    has = false;
    if (sym.st_other == 1) {
        // An absolute symbol's value is its address, wherever that is; the loader never writes
        // through it (constructors run only inside the object's data).
        has = true;
        return u32(sym.st_value);
    }
    if (ValidIndex(h, sym.st_shndx)) {
        has = true;
        return Word(h->sections[sym.st_shndx].data) + u32(sym.st_value);
    }
    return 0;
}

DynamicLoader::Symbol DynamicLoader::GetSymbol(int i) const {
    Symbol out;
    if (!mpHandle || i < 0 || i >= mpHandle->symbolCount) return out;
    out.name = NameOf(mpHandle, i);
    out.type = TypeOf(mpHandle, i);
    bool has = false;
    out.address = Address(SymbolAddress(i, has));
    const u8 other = mpHandle->symtab[i].st_other;
    // Codes 2 to 5 are the ones ResolveUndefined writes for symbols found elsewhere; all other
    // values mean the symbol is the object's own.
    out.belongs = (other < 2 || other > 5) ? 1 : 0;
    return out;
}

bool DynamicLoader::GetNextSymbol(const char* type, int& i, Symbol& out) const {
    for (int n = GetCount(); i >= 0 && i < n;) {
        // The index moves past the symbol before it is tested, so the caller starts at 0 and
        // passes the same variable back to get the next match. A null type is compared as an empty
        // string, and a negative index ends the search.
        const int at = i++;
        if (std::strcmp(TypeOf(mpHandle, at), type ? type : "") == 0) {
            out = GetSymbol(at);
            return true;
        }
    }
    return false;
}

bool DynamicLoader::GetNextAddr(const char* type, int& i, void*& out) const {
    Symbol symbol;
    // True means that a symbol of the type was found, not that it has an address: an undefined one
    // gives address word 0.
    if (!GetNextSymbol(type, i, symbol)) return false;
    out = symbol.address;
    return true;
}

bool DynamicLoader::GetAddr(const char* type, const char* name, void*& out) const {
    out = nullptr;
    const ElfHandle* h = mpHandle;
    if (!h || !name) return false;
    bool found = false;
    WalkChain(h, name, "DynamicLoader::GetAddr() -- INTERNAL ERROR: Bad i value %d (chain size %d)!\n", [&](s32 i) {
        if (std::strcmp(NameOf(h, i), name) != 0 || std::strcmp(TypeOf(h, i), type ? type : "") != 0) return false;
        bool has = false;
        const u32 address = SymbolAddress(i, has);
        // A symbol without an address does not end the search, so another in the chain with the
        // same name and type can still match.
        if (!has) return false;
        out = Address(address);
        found = true;
        return true;
    });
    if (found) return true;
    // The callback is the last resort and gets just the name, so the type is not checked on this
    // path. The shared symbol pool is not consulted.
    if (h->callback) {
        bool hit = false;
        out = h->callback(name, hit);
        return hit;
    }
    return false;
}

bool DynamicLoader::GetSection(const void* address, const void*& start, unsigned& size) const {
    // An address that does not fit in 32 bits cannot lie in a section and is turned away before
    // the conversion to a word. On failure start and size are left untouched.
    if (!mpDataSections || !ptr32<const void>::fits(address)) return false;
    const u32 word = Word(address);
    for (u32 i = 0; i < mDataSectionCount; ++i) {
        const DataSection& s = mpDataSections[i];
        if (word >= Word(s.data) && word - Word(s.data) < s.size) {
            start = s.data;
            size = s.size;
            return true;
        }
    }
    return false;
}

// --- named variables -----------------------------------------------------------------------------

namespace {

// Registered variables' sizes by address, with the number of registrations carrying each.
struct VarSize {
    unsigned size;
    unsigned registrations;
};

std::unordered_map<const void*, VarSize>& VarSizes() {
    // The map is made on the first call, so variables can be registered during static
    // initialisation in any order.
    static std::unordered_map<const void*, VarSize> sizes;
    return sizes;
}

} // namespace

bool DynamicLoader::RegisterVar(const char* name, void* address, unsigned size) {
    if (!gSymbolPool.AddSymbol(name, address)) return false;
    if (size && address) {
        VarSize& entry = VarSizes()[address];
        // Several names may share an address, and the smallest size given is kept: 64 and then 48
        // leaves 48. A size of 0 means unknown and is not recorded.
        entry.size = entry.registrations ? std::min(entry.size, size) : size;
        ++entry.registrations;
    }
    return true;
}

void DynamicLoader::UnRegisterVar(const char* name) {
    bool found = false;
    // The address is needed for the size table, so it is looked up before the name leaves the
    // pool. An unknown name changes nothing.
    void* address = gSymbolPool.Search(name, found);
    if (!found) return;
    gSymbolPool.RemoveSymbol(name);
    auto it = VarSizes().find(address);
    if (it != VarSizes().end() && --it->second.registrations == 0) VarSizes().erase(it);
}

// Matches just the exact address that was registered, not one inside the variable. The answer 0
// covers both an unknown address and one registered without a size.
unsigned DynamicLoader::RegisteredVarSize(const void* address) {
    auto it = VarSizes().find(address);
    return it == VarSizes().end() ? 0 : it->second.size;
}

void* DynamicLoader::GetRegisteredVar(const char* name, bool& found) {
    return gSymbolPool.Search(name, found);
}

} // namespace Prism
