#pragma once
// The dynamic loader: links a model object (an ELF32 relocatable file written by the content tools)
// in the memory it was loaded into, and the shared tables it binds names through (the global symbol
// pool, the constructor pool, the run-time allocation constructor pool).
//
// The object stays where it was loaded (console memory, below 4 GiB) and is never copied. Its ELF
// metadata (header, section headers, symbols, relocation entries) is little-endian and stays so: the
// loader reads it through `Elf::` views. Section contents are big-endian, the console's image of the
// data: every 32-bit word a relocation names is stored little-endian, and the loader stores it back
// big-endian holding a 32-bit console address (`ptr32`), so model data is byte for byte what the
// graphics processor reads. The only other writes are the typed names in ".strtab" (rewritten to
// name, NUL, 0x7F, type, NUL) and `st_shndx`/`st_other`/`st_value` of symbols resolved from
// elsewhere (`st_other` then says where from: 2 another object, 3 the address callback, 4 the global
// symbol pool, 5 a run-time allocation constructor).
//
// An object may come in two buffers: file offsets below the first buffer's size lie in it, larger
// ones in the continuation (whose size the constructor takes, so that ranges can be checked). A
// header, table or section never straddles the split.
//
// Untrusted objects. `Initialize` checks the whole object before it writes a byte (every header,
// table and section inside one buffer; indices in range; names ending inside their tables; symbol,
// string and relocation tables not overlapping each other or any section a relocation patches;
// defined symbols inside their sections (a section without data: inside the size it declares);
// relocation entries naming a symbol and a word inside their target). A malformed object is
// refused whole: one level-0 report gives the fault, the index and the file offset; the loader
// keeps no object (`GetHandle` null, `GetCount` 0, `Resolve` does nothing) and the buffer is
// untouched. What a sound object may still hold (unsupported sections or relocation types, a
// section without data that declares a size, no symbol table - then nothing is relocated -, names
// nobody defines, a jump out of range) is reported and linked as far as it goes. A symbol nobody
// defines relocates as its stored value. An absolute symbol (`st_other` 1) answers its stored value
// wherever it points. The loader writes only inside the object's data: a constructor whose type
// records a byte size runs only on a 4-byte aligned symbol whose section data holds that many
// bytes (any constructor only inside section data).
//
// A section without data (type 8) that declares a size has no bytes in the file: whatever follows
// its offset belongs to other sections. The loader gives it zero-filled bytes of its declared size
// (from `PrismMalloc`, kept until the loader is destroyed) as its data, so that its symbols are
// defined like any other (the section's data + `st_value`), here and through `dlsym`, and name
// bytes of their own. An object whose such bytes cannot be had is refused.
//
// Lookups: undefined symbols are searched in the other loaded objects (newest first, through
// `dlsym`), then the address callback, then the global symbol pool, then built by the run-time
// allocation constructor of their type when the name starts with "RUNTIME_ALLOC::". Addresses handed
// in must lie below 4 GiB (`ptr32` stops the program otherwise: a programming error).
//
// Memory: the object record and its arrays, the destructor list and run-time destructor nodes come
// from `PrismMalloc`. A record that cannot be had refuses the object; a destructor list that cannot
// be had runs no constructor; a run-time node that cannot be had destroys that object at once and
// leaves its name unresolved.
//
// The pools are static members, constant-initialised, usable from static constructors. Nothing is
// locked: one thread at a time links, queries and releases objects (the list of loaded objects is
// process-wide).

#include "lib/prism/prism_memory.h"
#include "lib/prism/symbolpool.h"
#include "platform/types.h"

namespace Prism {

struct ElfHandle;

// The list of loaded objects, newest first.
extern ElfHandle* hashhead;

// Address of a symbol that the object of record `handle` defines itself (its defined flag was set
// when it was linked), by name alone; null when absent.
void* dlsym(void* handle, const char* name);

class DynamicLoader : public PrismInternal::PrismAllocated {
public:
    typedef void* (*AddressCallback)(const char* name, bool& found);

    struct Symbol {
        const char* name = nullptr;
        const char* type = nullptr; // "" when untyped
        void* address = nullptr;
        u32 belongs = 0; // defined by this object (st_other not 2 to 5)
    };

    // Links the object: Initialize, then Resolve unless deferred. `continuationSize` is the size of
    // the second buffer (0 without one).
    DynamicLoader(void* image, unsigned size, void* continuation, bool deferResolve, AddressCallback addressCallback,
                  unsigned continuationSize = 0);
    ~DynamicLoader(); // Release, then RunDestructors
    DynamicLoader(const DynamicLoader&) = delete;
    DynamicLoader& operator=(const DynamicLoader&) = delete;

    void Initialize(AddressCallback addressCallback);
    void Resolve();
    void RunConstructors();
    void RunDestructors();
    void Release();

    int GetCount() const;
    Symbol GetSymbol(int i) const;
    bool GetNextSymbol(const char* type, int& i, Symbol& out) const;
    bool GetNextAddr(const char* type, int& i, void*& out) const;
    bool GetAddr(const char* type, const char* name, void*& out) const;
    void* GetElfData() const { return mpImage; }
    // The object record; null before Initialize, after Release, and when the object was refused.
    void* GetHandle() const { return mpHandle; }
    // The data of the object's section that holds `address` (the symbol, string and relocation
    // tables excluded); false when no such section holds it. The sections are kept apart from the
    // link-time tables, so this answers after `Release` too, as long as the loader lives.
    bool GetSection(const void* address, const void*& start, unsigned& size) const;

    // Each directory entry of a checked shape file under "shape_" + its name (the long name when it has
    // at most four characters, else the directory name without trailing spaces); an earlier
    // registration of a name wins. `UnRegisterShapes` removes, for each entry, the registrations of
    // that form and of "shape_" + the raw four-character directory name, each only while it still
    // maps to the entry.
    static void RegisterShapes(char* shapeFile);
    static void UnRegisterShapes(char* shapeFile);

    // Names `address` for the objects linked after. `size` is how many bytes lie there (0: not
    // said): a model object's counted reads through a field that points at the variable (uploads,
    // skinning palettes and weights) stay within it, and are refused when it was not said.
    static bool RegisterVar(const char* name, void* address, unsigned size = 0);
    static void UnRegisterVar(const char* name);
    static void* GetRegisteredVar(const char* name, bool& found);
    // The size given with the variable registered at `address`; 0 when none is or none was said.
    static unsigned RegisteredVarSize(const void* address);

    static SymbolPool gSymbolPool;
    static ConstructorPool gConsPool;
    static RuntimeAllocConstructorPool gRuntimeAllocConsPool;

    // Symbol types of model objects.
    static constexpr const char* ModelType = "Model";
    static constexpr const char* ShapeType = "SHAPE";
    static constexpr const char* AnimBankType = "AnimationBank";
    static constexpr const char* SkeletonType = "Skeleton";
    static constexpr const char* BoneType = "Bone";
    // An undefined symbol whose name starts with this is built at link time by its type's run-time
    // allocation constructor, from the text after it.
    static constexpr const char* gRuntimeAllocType = "RUNTIME_ALLOC::";

private:
    struct Destruction {
        ConstructorPool::Destructor destructor;
        void* address;
    };
    struct RuntimeNode {
        RuntimeAllocConstructorPool::Destructor destructor;
        void* object;
        int count;
        RuntimeNode* next;
    };

    u32 SymbolAddress(int i, bool& has) const; // console address of symbol i
    u32 ResolveUndefined(int i, bool& hit);    // S of undefined symbol i; rewrites it on a hit
    void ReportUnresolved(u32 nameOffset);

    struct DataSection {
        const u8* data;
        u32 size;
    };

    // Gives every section without data that declares a size its zero-filled bytes (one block, kept
    // until the loader is destroyed); false when the memory cannot be had.
    bool FillSectionsWithoutData(ElfHandle* h);

    ElfHandle* mpHandle = nullptr;
    u8* mpZeroFill = nullptr; // the bytes of the sections without data
    u32 mZeroFillSize = 0;
    DataSection* mpDataSections = nullptr; // the object's data sections, kept after Release
    u32 mDataSectionCount = 0;
    int mConstructedCount = 0;
    Destruction* mpDestructors = nullptr;
    int mAllocatedDestructors = 0; // entries the list was allocated with
    RuntimeNode* mpRuntimeDestructors = nullptr;
    void* mpImage;
    unsigned mImageSize;
    void* mpContinuation;
    AddressCallback mpAddressCallback;
    u32 mResolved = 0;
    unsigned mContinuationSize;

    // The unresolved-name report of the current Resolve.
    bool mReported = false;
    int mReportedCount = 0;
    u32 mReportedNames[32] = {};
};

} // namespace Prism
