// The model loader cache, its init map and the address callback it links with.

#include "source/system/prismloader.h"

#include "lib/prism/failed_shape.h"
#include "lib/prism/message.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "source/system/pvx_alloc.h"
#include "source/system/serialize.h"
#include "source/system/tlt.h"

#include <cstring>
#include <map>
#include <new>
#include <string>

namespace Norv {

// Set while a PrismLoader constructor links its object. With null here, PrismResolveSymbol reports
// nothing found and TARConstructor goes straight to FindShape.
InitMap* g_pPrismInitMap = nullptr;
const char* const SHAPE_SYMBOLPREFIX = "shape_";
Prism::ConstructorPool::Constructor oldTARConstructor = nullptr;

namespace {

// Both maps hold plain pointers, so an entry does not keep its loader alive; ~PrismLoader takes
// the entry out.
std::map<std::string, PrismLoader*> g_mapByFilename;
std::map<void*, PrismLoader*> g_mapByPointer;

// Index of the first chain head. Word 0 counts the entries, then come three words per entry (hash,
// value, next), so entry 2 starts at word 7, and the heads follow the last entry.
constexpr u32 kHeads = 1 + 3 * InitMap::kEntries;

// Takes the loader into a pointer, or deletes it when it could not link.
PrismLoader::Ptr Created(PrismLoader* loader) {
    // A null mpLoader is how the constructor reports a refused object. It has already closed a
    // buffer it owned, so deleting the loader here does not close it twice.
    if (loader && !loader->mpLoader) {
        delete loader;
        loader = nullptr;
    }
    return PrismLoader::Ptr(loader);
}

// Searches by value because a loader does not know the key it was cached under.
template <typename Map> bool Forget(Map& map, const PrismLoader* loader) {
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->second == loader) {
            map.erase(it);
            return true;
        }
    }
    return false;
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// "shape_" + up to four characters of a stored name (a NUL ends it early).
struct ShapeKey {
    explicit ShapeKey(const void* stored) {
        std::memcpy(text, SHAPE_SYMBOLPREFIX, 6);
        // Copies four bytes whatever they hold, so `stored` must have four readable ones. "ab"
        // followed by two NULs gives "shape_ab".
        std::memcpy(text + 6, stored, 4);
        text[10] = 0;
    }
    char text[11];
};

// The texture-reference type's functions while the cache links: its own constructor in, and back.
class TARConstructorSwap {
public:
    TARConstructorSwap() {
        auto& pool = Prism::DynamicLoader::gConsPool;
        // The constructor, destructor and record size are read before RemoveType, since the
        // destructor of this class needs them to register the type again.
        oldTARConstructor = pool.FindConstructor(kType);
        if (!oldTARConstructor) return; // the library's types are not registered: nothing to bind
        m_destructor = pool.FindDestructor(kType);
        m_recordSize = pool.FindRecordSize(kType);
        pool.RemoveType(kType);
        if (!pool.AddType(kType, TARConstructor, m_destructor, m_recordSize))
            Prism::PrintMessage(0, "PrismLoader: texture references of this object are not constructed\n");
    }
    ~TARConstructorSwap() {
        auto& pool = Prism::DynamicLoader::gConsPool;
        if (oldTARConstructor) {
            pool.RemoveType(kType);
            if (!pool.AddType(kType, oldTARConstructor, m_destructor, m_recordSize))
                Prism::PrintMessage(0, "PrismLoader: the texture-reference constructor could not be put back\n");
        }
        // Back to null, so that a later TARConstructor call outside linking has no stale function
        // to forward to.
        oldTARConstructor = nullptr;
    }
    TARConstructorSwap(const TARConstructorSwap&) = delete;
    TARConstructorSwap& operator=(const TARConstructorSwap&) = delete;

private:
    static constexpr const char* kType = "Prism::TAR";
    Prism::ConstructorPool::Destructor m_destructor = nullptr;
    unsigned m_recordSize = 0;
};

} // namespace

// --- init map ------------------------------------------------------------------------------------

void InitMap::Clear() {
    // All zero is the empty map: no entries, and a head of 0 means an empty chain.
    std::memset(words, 0, sizeof words);
}

// Puts the new entry at the front of the chain picked by hash modulo kEntries. Equal hashes are
// not merged: both entries stay, and the later one is found first.
bool InitMap::Insert(u32 hash, void* value) {
    const u32 n = words[0];
    if (n >= kEntries) return false;
    u32* entry = &words[1 + 3 * n];
    u32& head = words[kHeads + hash % kEntries];
    entry[0] = hash;
    entry[1] = ptr32<void>(value).word();
    entry[2] = head;
    // Links are stored as 32-bit pointer words, not indexes, so a filled map must not be moved or
    // copied to another address.
    head = ptr32<u32>(entry).word();
    words[0] = n + 1;
    return true;
}

// `found` tells an entry that holds null from a miss; the return value is null for both.
void* InitMap::Find(u32 hash, bool& found) const {
    found = false;
    for (u32 at = words[kHeads + hash % kEntries]; at;) {
        const u32* entry = ptr32<u32>::from_word(at).get();
        if (entry[0] == hash) {
            found = true;
            return ptr32<void>::from_word(entry[1]).get();
        }
        at = entry[2];
    }
    return nullptr;
}

void* InitMap::FindNext(u32 hash, u32& cursor, bool& found) const {
    found = false;
    // A cursor of 0 starts at the chain's head. Any other value is the entry returned last, and
    // the walk resumes at its link in word 2, so the caller must pass the same hash each time.
    u32 at = cursor ? ptr32<const u32>::from_word(cursor).get()[2] : words[kHeads + hash % kEntries];
    // A chain is at most as long as the map holds entries.
    for (u32 steps = 0; at && steps < kEntries; ++steps) {
        const u32* entry = ptr32<u32>::from_word(at).get();
        if (entry[0] == hash) {
            found = true;
            cursor = at;
            return ptr32<void>::from_word(entry[1]).get();
        }
        at = entry[2];
    }
    // After a miss the cursor is 0 again, so one more call would start over from the head.
    cursor = 0;
    return nullptr;
}

u32 InitMap::Hash(const char* text, const char* more) {
    if (!more) return HashClassName(text);
    // Joins the two texts before hashing, so the result equals the hash of the whole text in one
    // piece.
    const std::string joined = std::string(text) + more;
    return HashClassName(joined.c_str());
}

void* PrismResolveSymbol(const char* name, bool& found) {
    found = false;
    if (!g_pPrismInitMap || !name) return nullptr;
    return g_pPrismInitMap->Find(InitMap::Hash(name), found);
}

// Builds a texture reference in place for names that begin with "kvt_tar" and forwards the others
// to the saved constructor. The record holds a shape name of up to four characters at byte 4. The
// shape comes from the init map, then from FindShape, and last from the built-in failed shape, so
// the TAR is not built on a null shape.
void TARConstructor(void* record, Prism::DynamicLoader* loader, const char* name) {
    if (!StartsWith(name, "kvt_tar")) {
        if (oldTARConstructor) oldTARConstructor(record, loader, name);
        return;
    }
    u8 stored[PrismInternal::kTARRecordSize];
    // The record is copied first because the TAR is constructed over the same bytes.
    std::memcpy(stored, record, sizeof stored);
    const ShapeKey key(stored + 4);
    bool found = false;
    const SHAPE* shape = nullptr;
    if (g_pPrismInitMap) shape = static_cast<const SHAPE*>(g_pPrismInitMap->Find(InitMap::Hash(key.text), found));
    // Tests `found`, not `shape`: an entry that holds null skips FindShape and ends at the failed
    // shape. The offset 6 steps over "shape_".
    if (!found) shape = PrismInternal::FindShape(key.text + 6, loader);
    if (!shape) shape = SHAPE_entry(PrismInternal::failed_shape.data(), 0);

    auto* tar = ::new (record) Prism::TAR(shape);
    // Copied as raw bytes without a byte swap, unlike the big-endian words read below.
    std::memcpy(&tar->mRecordWord, stored, 4);
    // Wrap words pass on as stored when they name one of the processor's three modes; another value
    // would reach the texture object as a mode that does not exist, so the built one stays.
    const u32 wrapU = load_be_u32(stored + 28), wrapV = load_be_u32(stored + 32);
    if (wrapU <= Prism::GCCM_MIRROR) tar->SetClampModeU(static_cast<Prism::GCClampMode>(wrapU));
    if (wrapV <= Prism::GCCM_MIRROR) tar->SetClampModeV(static_cast<Prism::GCClampMode>(wrapV));
    if (wrapU > Prism::GCCM_MIRROR || wrapV > Prism::GCCM_MIRROR)
        Prism::PrintMessage(0, "PrismLoader: texture reference %s has wrap words %u, %u; unknown modes are not set\n",
                            name, wrapU, wrapV);
    tar->SetFilterMode(static_cast<Prism::FilterMode>(load_be_u32(stored + 36)));
}

// --- loaders -------------------------------------------------------------------------------------

PrismLoader::PrismLoader(void* buffer, unsigned size, bool ownsBuffer, void* continuation, unsigned continuationSize,
                         const char* shapeFile)
    : mOwnsBuffer(ownsBuffer) {
    mpLoader = new Prism::DynamicLoader(buffer, size, continuation, true, PrismResolveSymbol, continuationSize);
    if (mpLoader && !mpLoader->GetHandle()) { // refused: the object cannot be used
        delete mpLoader;
        mpLoader = nullptr;
    }
    if (!mpLoader) {
        // Closed here because the destructor closes a buffer only when mpLoader is set.
        if (mOwnsBuffer) TLT_CloseFile(buffer);
        mOwnsBuffer = false;
        return;
    }

    auto* map = static_cast<InitMap*>(Pvx_alloc("PrismLoader::InitMap", int(sizeof(InitMap)), PVX_FLAG_CLASSALIGN));
    if (map) {
        map->Clear();
        bool full = false;
        auto insert = [&](u32 hash, void* value) {
            // `full` limits the message to one per object, however many inserts fail.
            if (map->Insert(hash, value) || full) return;
            full = true;
            Prism::PrintMessage(0, "PrismLoader: more than %u texture references and shapes in one object; "
                                   "the rest are not bound through the init map\n", InitMap::kEntries);
        };
        // Only references inside the object's data: an absolute symbol may name any address, and
        // what a run-time request resolves to is taken as a texture reference.
        Prism::DynamicLoader::Symbol symbol;
        const void* section = nullptr;
        unsigned sectionSize = 0;
        // The key is the run-time type name followed by the symbol's name, joined by
        // InitMap::Hash.
        for (int i = 0; mpLoader->GetNextSymbol("Prism::TAR", i, symbol);)
            if (symbol.address && StartsWith(symbol.name, "kvt_tar") &&
                mpLoader->GetSection(symbol.address, section, sectionSize))
                insert(InitMap::Hash(Prism::DynamicLoader::gRuntimeAllocType, symbol.name), symbol.address);
        if (shapeFile) {
            const int count = reinterpret_cast<const ShapeFile*>(shapeFile)->count;
            for (int i = 0; i < count; ++i) {
                char name[4];
                // Uses the same ShapeKey as TARConstructor, so both sides cut names alike: a shape
                // "wood" is stored under "shape_wood", and a record naming "wood" finds it.
                insert(InitMap::Hash(ShapeKey(SHAPE_name(shapeFile, i, name)).text), SHAPE_entry(shapeFile, i));
            }
        }
    } else {
        Prism::PrintMessage(0, "PrismLoader: no memory for the init map; linking without it\n");
    }

    // Must be set before Resolve, because PrismResolveSymbol and TARConstructor reach the map
    // through this global alone.
    g_pPrismInitMap = map;
    {
        // The inner block ends the swap right after Resolve, which puts the library's constructor
        // back before the map goes away.
        TARConstructorSwap swap;
        mpLoader->Resolve();
    }
    // Cleared before the map is freed, so the global does not point at released memory.
    g_pPrismInitMap = nullptr;
    if (map) Pvx_free(map);
}

PrismLoader::~PrismLoader() {
    if (mpLoader) {
        // The buffer's address has to be fetched from the loader before the loader is deleted.
        void* buffer = mpLoader->GetElfData();
        delete mpLoader;
        mpLoader = nullptr;
        if (mOwnsBuffer) TLT_CloseFile(buffer);
    }
    // A loader is cached in one map at most, by file name or by buffer address. One that failed to
    // link is in neither.
    if (!Forget(g_mapByFilename, this)) Forget(g_mapByPointer, this);
}

PrismLoader::Ptr PrismLoader::LoadFromFile(const char* name, bool fromLevelArchive) {
    if (!name) return Ptr();
    int size = 0;
    if (fromLevelArchive) {
        void* buffer = TLT_LoadFileFromLevelBigFile(name, &size);
        if (!buffer) return Ptr();
        // The archive is asked first because the key is the buffer's address; getting the same
        // buffer again returns the loader already linked in it.
        if (auto it = g_mapByPointer.find(buffer); it != g_mapByPointer.end()) return Ptr(it->second);
        Ptr loader = Created(new (std::nothrow) PrismLoader(buffer, unsigned(size), false, nullptr, 0, nullptr));
        if (loader) g_mapByPointer[buffer] = loader.Get();
        return loader;
    }
    // The name is looked up before the file is read, so a cached file is not loaded twice. Buffers
    // loaded this way belong to the loader, unlike archive buffers.
    if (auto it = g_mapByFilename.find(name); it != g_mapByFilename.end()) return Ptr(it->second);
    void* buffer = TLT_LoadFileNormal(name, &size, 0);
    if (!buffer) return Ptr();
    Ptr loader = Created(new (std::nothrow) PrismLoader(buffer, unsigned(size), true, nullptr, 0, nullptr));
    if (loader) g_mapByFilename[name] = loader.Get();
    return loader;
}

PrismLoader::Ptr PrismLoader::LoadFromMemory(void* buffer, unsigned size, const char* shapeFile) {
    return LoadFromMemory(buffer, size, nullptr, 0, shapeFile);
}

PrismLoader::Ptr PrismLoader::LoadFromMemory(void* buffer, unsigned size, void* continuation,
                                             unsigned continuationSize, const char* shapeFile) {
    // A hit returns the existing loader and ignores the size, continuation and shape file of this
    // call. The buffer stays the caller's: the loader does not close it.
    if (auto it = g_mapByPointer.find(buffer); it != g_mapByPointer.end()) return Ptr(it->second);
    Ptr loader =
        Created(new (std::nothrow) PrismLoader(buffer, size, false, continuation, continuationSize, shapeFile));
    if (loader) g_mapByPointer[buffer] = loader.Get();
    return loader;
}

// Empties the maps without deleting loaders. One released later finds no entry to remove, which
// Forget accepts.
void PrismLoader::Shutdown() {
    g_mapByFilename.clear();
    g_mapByPointer.clear();
}

unsigned PrismLoader::CachedCount() {
    return unsigned(g_mapByFilename.size() + g_mapByPointer.size());
}

} // namespace Norv
