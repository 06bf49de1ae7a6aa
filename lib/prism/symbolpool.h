#pragma once
// Name-keyed tables of the dynamic loader: the global symbol pool (names of render methods,
// matrices and game variables that model objects refer to, mapped to their addresses) and the two
// pools of functions by type name (what the loader runs for every symbol of a type, and what builds
// an object from a "RUNTIME_ALLOC::" symbol's text at link time).
//
// `Prism::SymbolPool` is an open-addressing table of entries, each one block holding the value and
// a copy of the name. It starts with 256 slots, allocated at the first insertion, and doubles when
// an insertion fills it. A name may be added twice; a search returns whichever copy the probe from
// the name's home slot meets first, and a search never stops at an empty slot (so removing an entry
// never hides another). Values may be null: presence is reported separately. An index of the hashes
// present answers most searches without the probe (absent names at once, names whose hash no other
// entry shares straight from their slot); it is only a shortcut, and the pool works (more slowly)
// without it.
//
// Memory comes from the library's hooks (prism_memory.h). An entry or table that cannot be
// allocated is refused with a report, and the pool stays as it was (`AddSymbol` returns null,
// `AddType` false).
//
// The pools are constant-initialised, so they may be used from static constructors. Nothing is
// locked: the loader and the registering code run on one thread at a time (the main thread).

namespace Prism {

class DynamicLoader;

constexpr unsigned INIT_TABLE_SIZE = 256;

// One block: this header, then the name and its NUL.
struct SymbolEntry {
    void* value;
    unsigned hash; // of the name, compared before the name
    unsigned bytes; // size of the whole block, as allocated

    const char* Name() const { return reinterpret_cast<const char*>(this + 1); }
    char* Name() { return reinterpret_cast<char*>(this + 1); }
};

class SymbolPool {
public:
    constexpr SymbolPool() = default;
    ~SymbolPool();
    SymbolPool(const SymbolPool&) = delete;
    SymbolPool& operator=(const SymbolPool&) = delete;

    // Adds name -> value; answers the entry's copy of the name, or null when refused.
    const char* AddSymbol(const char* name, void* value);
    // Puts an existing entry (from AddSymbol's allocation) into the table; false when refused.
    bool Insert(const char* name, void* entry);
    // The value of the first entry of that name the probe meets; `found` says whether there is one.
    void* Search(const char* name, bool& found) const;
    // Removes and frees the first entry of that name the probe meets; nothing when absent.
    void RemoveSymbol(const char* name);
    // Removes and frees exactly the entry whose name copy AddSymbol answered.
    void RemoveAdded(const char* nameCopy);
    void Empty();      // frees every entry; the table stays
    void FreeMemory(); // Empty, then frees the table

    unsigned GetCount() const { return mCount; }
    unsigned GetSize() const { return mSize; }

    // h = h ^ (h << 5) ^ c over the name's characters taken as signed bytes.
    static unsigned Hash(const char* name);

private:
    struct IndexSlot {
        unsigned hash;
        unsigned live; // entries with this hash; kEmptySlot when the index slot was never used
        unsigned slot; // the table slot of the one entry while live is 1, else kUnknownSlot
    };
    static constexpr unsigned kEmptySlot = 0xFFFFFFFFu;
    static constexpr unsigned kUnknownSlot = 0xFFFFFFFFu;

    SymbolEntry** AllocateTable(unsigned size) const;
    void FreeTable(SymbolEntry** table, unsigned size) const;
    static unsigned* Hashes(SymbolEntry** table, unsigned size);
    static unsigned Place(SymbolEntry** table, unsigned size, SymbolEntry* entry); // answers the slot
    int Find(const char* name, unsigned hash) const; // slot of the probe's first match, or -1
    void FreeSlot(unsigned slot);

    const IndexSlot* IndexFind(unsigned hash) const; // its slot or an empty one; null without an index
    void IndexAdd(unsigned hash, unsigned tableSlot);
    void IndexRemove(unsigned hash);
    bool IndexPut(unsigned hash, unsigned tableSlot); // false when there is no index or it is too full
    void RebuildIndex();
    void DropIndex();

    unsigned mCount = 0;
    unsigned mSize = INIT_TABLE_SIZE;
    SymbolEntry** mpSymbolTable = nullptr;

    IndexSlot* mpIndex = nullptr;
    unsigned mIndexSize = 0; // slots, a power of two
    unsigned mIndexUsed = 0; // slots ever used since the last rebuild
};

// Functions by type name: the first pool holds the constructors, the second the destructors.
// The typed pools below give them their signatures.
class TypeFunctionPool {
public:
    constexpr TypeFunctionPool() = default;

    // Adds both functions; false (nothing added) when refused.
    bool AddFunctions(const char* type, void* constructor, void* destructor);
    void RemoveType(const char* type);
    void* FindConstructorAddress(const char* type) const;
    void* FindDestructorAddress(const char* type) const;
    void FreeMemory();

    const SymbolPool& Constructors() const { return mConstructors; }

protected:
    SymbolPool mConstructors;
    SymbolPool mDestructors;
};

// What the dynamic loader runs, in place, on every symbol of a type.
class ConstructorPool : public TypeFunctionPool {
public:
    typedef void (*Constructor)(void* address, DynamicLoader* loader, const char* name);
    typedef void (*Destructor)(void* address);

    constexpr ConstructorPool() = default;

    // `recordSize` is the number of bytes the constructor works on at a symbol's address (0: any);
    // the loader constructs only symbols whose data holds that many bytes.
    bool AddType(const char* type, Constructor constructor, Destructor destructor, unsigned recordSize = 0);
    void RemoveType(const char* type);
    Constructor FindConstructor(const char* type) const;
    Destructor FindDestructor(const char* type) const;
    unsigned FindRecordSize(const char* type) const; // 0 when any size will do or the type is unknown
    void FreeMemory();

private:
    SymbolPool mRecordSizes; // value = the size, as an integer
};

// What builds an object from the text of a "RUNTIME_ALLOC::" symbol at link time.
class RuntimeAllocConstructorPool : public TypeFunctionPool {
public:
    // Builds the object from its property text; sets `owned` when the loader must destroy it later
    // and may leave a value in `count` that is handed back to the destructor.
    typedef void* (*Constructor)(const char* properties, DynamicLoader* loader, int& count, bool& owned,
                                 const char* name);
    typedef void (*Destructor)(void* object, int count);

    constexpr RuntimeAllocConstructorPool() = default;

    bool AddType(const char* type, Constructor constructor, Destructor destructor);
    Constructor FindConstructor(const char* type) const;
    Destructor FindDestructor(const char* type) const;
};

} // namespace Prism
