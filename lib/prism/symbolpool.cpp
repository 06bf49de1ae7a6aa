// The symbol pool, its index of present names, and the pools of functions by type name.

#include "lib/prism/symbolpool.h"

#include "lib/prism/message.h"
#include "lib/prism/prism_memory.h"

#include <cstdint>
#include <cstring>

namespace Prism {

// --- SymbolPool ----------------------------------------------------------------------------------

SymbolPool::~SymbolPool() {
    FreeMemory();
}

unsigned SymbolPool::Hash(const char* name) {
    unsigned h = 0;
    for (const char* p = name; *p; ++p)
        h = h ^ (h << 5) ^ static_cast<unsigned>(static_cast<int>(static_cast<signed char>(*p)));
    return h;
}

// A table is one block: the slots, then the hash of each slot's name, which the probes compare
// before they look at an entry.
SymbolEntry** SymbolPool::AllocateTable(unsigned size) const {
    const unsigned bytes = size * unsigned(sizeof(SymbolEntry*) + sizeof(unsigned));
    auto* table = static_cast<SymbolEntry**>(PrismInternal::PrismMalloc(bytes, "Prism::SymbolPool::mpSymbolTable"));
    if (!table) {
        PrintMessage(0, "Prism::SymbolPool: could not allocate a table of %u slots\n", size);
        return nullptr;
    }
    std::memset(table, 0, bytes);
    return table;
}

void SymbolPool::FreeTable(SymbolEntry** table, unsigned size) const {
    PrismInternal::PrismFree(table, size * unsigned(sizeof(SymbolEntry*) + sizeof(unsigned)));
}

unsigned* SymbolPool::Hashes(SymbolEntry** table, unsigned size) {
    return reinterpret_cast<unsigned*>(table + size);
}

unsigned SymbolPool::Place(SymbolEntry** table, unsigned size, SymbolEntry* entry) {
    unsigned slot = entry->hash % size;
    while (table[slot])
        slot = slot + 1 == size ? 0 : slot + 1;
    table[slot] = entry;
    Hashes(table, size)[slot] = entry->hash;
    return slot;
}

const char* SymbolPool::AddSymbol(const char* name, void* value) {
    if (!name) {
        PrintMessage(0, "Prism::SymbolPool: a symbol without a name is refused\n");
        return nullptr;
    }
    const size_t length = std::strlen(name);
    const size_t bytes = sizeof(SymbolEntry) + length + 1;
    if (bytes > 0xFFFFFFFFu) return nullptr;
    auto* entry = static_cast<SymbolEntry*>(PrismInternal::PrismMalloc(unsigned(bytes), "Prism::SymbolEntry"));
    if (!entry) {
        PrintMessage(0, "Prism::SymbolPool: could not allocate the entry for \"%s\"\n", name);
        return nullptr;
    }
    entry->value = value;
    entry->bytes = unsigned(bytes);
    std::memcpy(entry->Name(), name, length + 1);
    if (!Insert(entry->Name(), entry)) {
        PrismInternal::PrismFree(entry, unsigned(bytes));
        return nullptr;
    }
    return entry->Name();
}

bool SymbolPool::Insert(const char* name, void* entryAddress) {
    auto* entry = static_cast<SymbolEntry*>(entryAddress);
    entry->hash = Hash(name);
    if (!mpSymbolTable) {
        mpSymbolTable = AllocateTable(mSize);
        if (!mpSymbolTable) return false;
    }
    // An insertion that fills the table doubles it: make the larger table first, so that a
    // refusal leaves the pool as it was.
    SymbolEntry** grown = nullptr;
    if (mCount + 1 >= mSize) {
        grown = AllocateTable(mSize * 2);
        if (!grown) return false;
    }
    const unsigned slot = Place(mpSymbolTable, mSize, entry);
    ++mCount;
    if (grown) {
        SymbolEntry** old = mpSymbolTable;
        const unsigned oldSize = mSize;
        mSize *= 2;
        mpSymbolTable = grown;
        mCount = 0;
        for (unsigned i = 0; i < oldSize; ++i) {
            if (!old[i]) continue;
            Place(mpSymbolTable, mSize, old[i]);
            ++mCount;
        }
        FreeTable(old, oldSize);
        RebuildIndex(); // every entry has moved
    } else {
        IndexAdd(entry->hash, slot);
    }
    return true;
}

int SymbolPool::Find(const char* name, unsigned hash) const {
    if (!mpSymbolTable) return -1;
    if (const IndexSlot* known = IndexFind(hash)) {
        if (known->live == 0 || known->live == kEmptySlot) return -1;
        if (known->live == 1 && known->slot != kUnknownSlot) {
            // The only entry with this hash: the probe would meet no other of this name.
            const SymbolEntry* e = mpSymbolTable[known->slot];
            const bool match = e && e->hash == hash && std::strcmp(e->Name(), name) == 0;
            return match ? static_cast<int>(known->slot) : -1;
        }
    }
    const unsigned* hashes = Hashes(mpSymbolTable, mSize);
    unsigned slot = hash % mSize;
    for (unsigned n = 0; n <= mSize; ++n) {
        if (hashes[slot] == hash) {
            const SymbolEntry* e = mpSymbolTable[slot];
            if (e && std::strcmp(e->Name(), name) == 0) return static_cast<int>(slot);
        }
        slot = slot + 1 == mSize ? 0 : slot + 1;
    }
    return -1;
}

void* SymbolPool::Search(const char* name, bool& found) const {
    const int slot = name ? Find(name, Hash(name)) : -1;
    found = slot >= 0;
    return found ? mpSymbolTable[slot]->value : nullptr;
}

void SymbolPool::FreeSlot(unsigned slot) {
    SymbolEntry* e = mpSymbolTable[slot];
    mpSymbolTable[slot] = nullptr;
    --mCount;
    IndexRemove(e->hash);
    PrismInternal::PrismFree(e, e->bytes);
}

void SymbolPool::RemoveSymbol(const char* name) {
    if (!name) return;
    const int slot = Find(name, Hash(name));
    if (slot >= 0) FreeSlot(static_cast<unsigned>(slot));
}

void SymbolPool::RemoveAdded(const char* nameCopy) {
    if (!mpSymbolTable || !nameCopy) return;
    for (unsigned i = 0; i < mSize; ++i) {
        if (mpSymbolTable[i] && mpSymbolTable[i]->Name() == nameCopy) {
            FreeSlot(i);
            return;
        }
    }
}

void SymbolPool::Empty() {
    if (mpSymbolTable) {
        for (unsigned i = 0; i < mSize; ++i) {
            if (SymbolEntry* e = mpSymbolTable[i]) {
                mpSymbolTable[i] = nullptr;
                PrismInternal::PrismFree(e, e->bytes);
            }
        }
    }
    mCount = 0;
    DropIndex();
}

void SymbolPool::FreeMemory() {
    Empty();
    if (mpSymbolTable) FreeTable(mpSymbolTable, mSize);
    mpSymbolTable = nullptr;
}

// --- the index of present names ------------------------------------------------------------------
// A small open-addressing table of the hashes of the names present, kept under half full, with the
// number of entries of each hash and, while that number is 1, the entry's slot. A hash it does not
// hold belongs to no entry, so a search for an absent name ends there instead of passing over the
// whole table; a hash of one entry leads straight to it (the probe could meet no other entry of
// that name). Only hashes shared by several entries take the probe. A hash whose entries were all
// removed keeps its index slot, with no entries, until the next rebuild.

const SymbolPool::IndexSlot* SymbolPool::IndexFind(unsigned hash) const {
    if (!mpIndex) return nullptr;
    const unsigned mask = mIndexSize - 1;
    for (unsigned slot = hash & mask;; slot = (slot + 1) & mask) {
        const IndexSlot& s = mpIndex[slot];
        if (s.live == kEmptySlot || s.hash == hash) return &s;
    }
}

bool SymbolPool::IndexPut(unsigned hash, unsigned tableSlot) {
    if (!mpIndex) return false;
    const unsigned mask = mIndexSize - 1;
    for (unsigned slot = hash & mask;; slot = (slot + 1) & mask) {
        IndexSlot& s = mpIndex[slot];
        if (s.live == kEmptySlot) {
            if ((mIndexUsed + 1) * 2 > mIndexSize) return false;
            s = IndexSlot{hash, 1, tableSlot};
            ++mIndexUsed;
            return true;
        }
        if (s.hash == hash) {
            s.slot = s.live == 0 ? tableSlot : kUnknownSlot;
            ++s.live;
            return true;
        }
    }
}

void SymbolPool::IndexAdd(unsigned hash, unsigned tableSlot) {
    if (!IndexPut(hash, tableSlot)) RebuildIndex();
}

void SymbolPool::IndexRemove(unsigned hash) {
    if (!mpIndex) return;
    const unsigned mask = mIndexSize - 1;
    for (unsigned slot = hash & mask;; slot = (slot + 1) & mask) {
        IndexSlot& s = mpIndex[slot];
        if (s.live == kEmptySlot) break;
        if (s.hash == hash) {
            if (s.live > 0) {
                --s.live;
                s.slot = kUnknownSlot; // which entry is left is not known here: the probe finds it
                return;
            }
            break;
        }
    }
    DropIndex(); // out of step with the table: searches take the full pass until the next rebuild
}

void SymbolPool::RebuildIndex() {
    unsigned size = 64;
    while (size < 4 * mCount && size < 0x40000000u)
        size *= 2;
    DropIndex();
    auto* index = static_cast<IndexSlot*>(
        PrismInternal::PrismMalloc(size * unsigned(sizeof(IndexSlot)), "Prism::SymbolPool index"));
    if (!index) return; // searches take the full pass
    for (unsigned i = 0; i < size; ++i)
        index[i] = IndexSlot{0, kEmptySlot, kUnknownSlot};
    mpIndex = index;
    mIndexSize = size;
    mIndexUsed = 0;
    for (unsigned i = 0; mpSymbolTable && i < mSize; ++i) {
        if (mpSymbolTable[i] && !IndexPut(mpSymbolTable[i]->hash, i)) {
            DropIndex();
            return;
        }
    }
}

void SymbolPool::DropIndex() {
    if (mpIndex) PrismInternal::PrismFree(mpIndex, mIndexSize * unsigned(sizeof(IndexSlot)));
    mpIndex = nullptr;
    mIndexSize = 0;
    mIndexUsed = 0;
}

// --- pools of functions by type name --------------------------------------------------------------

namespace {
// Function pointers travel through the pools' void* values.
template <typename F> void* AsAddress(F f) {
    return reinterpret_cast<void*>(f);
}
template <typename F> F AsFunction(void* p) {
    return reinterpret_cast<F>(p);
}
} // namespace

bool TypeFunctionPool::AddFunctions(const char* type, void* constructor, void* destructor) {
    const char* added = mConstructors.AddSymbol(type, constructor);
    if (!added) return false;
    if (!mDestructors.AddSymbol(type, destructor)) {
        mConstructors.RemoveAdded(added);
        return false;
    }
    return true;
}

void TypeFunctionPool::RemoveType(const char* type) {
    mConstructors.RemoveSymbol(type);
    mDestructors.RemoveSymbol(type);
}

void* TypeFunctionPool::FindConstructorAddress(const char* type) const {
    bool found;
    return mConstructors.Search(type, found);
}

void* TypeFunctionPool::FindDestructorAddress(const char* type) const {
    bool found;
    return mDestructors.Search(type, found);
}

void TypeFunctionPool::FreeMemory() {
    mConstructors.FreeMemory();
    mDestructors.FreeMemory();
}

bool ConstructorPool::AddType(const char* type, Constructor constructor, Destructor destructor,
                              unsigned recordSize) {
    if (recordSize != 0) {
        const char* added = mRecordSizes.AddSymbol(type, reinterpret_cast<void*>(uintptr_t(recordSize)));
        if (!added) return false;
        if (!AddFunctions(type, AsAddress(constructor), AsAddress(destructor))) {
            mRecordSizes.RemoveAdded(added);
            return false;
        }
        return true;
    }
    return AddFunctions(type, AsAddress(constructor), AsAddress(destructor));
}

void ConstructorPool::RemoveType(const char* type) {
    TypeFunctionPool::RemoveType(type);
    mRecordSizes.RemoveSymbol(type);
}

ConstructorPool::Constructor ConstructorPool::FindConstructor(const char* type) const {
    return AsFunction<Constructor>(FindConstructorAddress(type));
}

ConstructorPool::Destructor ConstructorPool::FindDestructor(const char* type) const {
    return AsFunction<Destructor>(FindDestructorAddress(type));
}

unsigned ConstructorPool::FindRecordSize(const char* type) const {
    bool found;
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(mRecordSizes.Search(type, found)));
}

void ConstructorPool::FreeMemory() {
    TypeFunctionPool::FreeMemory();
    mRecordSizes.FreeMemory();
}

bool RuntimeAllocConstructorPool::AddType(const char* type, Constructor constructor, Destructor destructor) {
    return AddFunctions(type, AsAddress(constructor), AsAddress(destructor));
}

RuntimeAllocConstructorPool::Constructor RuntimeAllocConstructorPool::FindConstructor(const char* type) const {
    return AsFunction<Constructor>(FindConstructorAddress(type));
}

RuntimeAllocConstructorPool::Destructor RuntimeAllocConstructorPool::FindDestructor(const char* type) const {
    return AsFunction<Destructor>(FindDestructorAddress(type));
}

} // namespace Prism
