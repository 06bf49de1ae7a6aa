#pragma once
// The model loader cache: the game's front door to model objects. A model object is loaded from a
// file (from disc, or out of the current level archive) or taken from memory, linked in place with a
// `Prism::DynamicLoader`, and cached: later requests for the same file name or buffer get the same
// linked object. Loaders are reference counted (`Norv::Resource`); the last `Pointer` to go deletes
// the loader, which destroys the linked object's constructed objects and frees the buffer when it
// owns it (files loaded from disc).
//
// Results: a pointer holding one reference, or a null pointer when the file cannot be had or the
// object cannot be linked (no memory, or a malformed object the dynamic loader refused): nothing is
// cached then, and a buffer the cache loaded is freed.
//
// While an object links, a private hash table (the init map) answers the dynamic loader's address
// callback (`PrismResolveSymbol`): "RUNTIME_ALLOC::" + the name of each of the object's own
// "kvt_tar" texture references that lie inside its data (an absolute one elsewhere is left out), so
// that a run-time request for such a texture resolves to the reference inside the object. The table holds at most 4096 entries per object; further entries are
// refused with one report per object. A companion shape file (already checked by whoever loaded
// it) adds "shape_" + each directory name.
//
// Texture references. While the cache links, the texture-reference type's constructor is the cache's
// `TARConstructor` (process-wide, put back afterwards): a reference named "kvt_tar..." takes its
// shape ("shape_" + the record's four-character name) from the init map, else the global symbol pool,
// else the object's own checked "SHAPE" symbols, else the dummy image; its wrap and filter words are
// passed on as stored (a wrap word that names no mode is reported and not set). Other references go to the library's constructor.
//
// `Shutdown` (the level shutdown) forgets every cache entry without deleting a loader: loaders still
// referenced stay alive, and a later request links the object again.
//
// Main thread or the background job thread, one at a time: nothing is locked, and the caches and
// the init map pointer are process-wide.

#include "lib/prism/dynamicloader.h"
#include "platform/types.h"
#include "source/Character/resource.h"

namespace Norv {

// A hash table of 32-bit words: entry count; 4096 entries of {key hash, value, next entry of the
// same bucket}; 4096 bucket heads. Keys are told apart by their hash alone (`Hash`, the class-name
// hash of the key's text, or of two texts as one). A new entry goes to the head of its bucket.
struct InitMap {
    static constexpr u32 kEntries = 4096;
    static constexpr u32 kWords = 1 + 3 * kEntries + kEntries;
    u32 words[kWords];

    void Clear();
    // False (nothing changed) when the map is full.
    bool Insert(u32 hash, void* value);
    // The newest entry with that hash.
    void* Find(u32 hash, bool& found) const;
    // The entries with that hash in chain order (newest first): start with `cursor` 0; each call
    // answers the next one and moves the cursor on; `found` false after the last.
    void* FindNext(u32 hash, u32& cursor, bool& found) const;
    u32 Count() const { return words[0]; }
    static u32 Hash(const char* text, const char* more = nullptr);
};

// The init map of the object being linked; null otherwise.
extern InitMap* g_pPrismInitMap;

// The dynamic loader's address callback while the cache links: the init map's entry for the name.
void* PrismResolveSymbol(const char* name, bool& found);

extern const char* const SHAPE_SYMBOLPREFIX; // "shape_"
// The library's texture-reference constructor while the cache's own one is installed; else null.
extern Prism::ConstructorPool::Constructor oldTARConstructor;
// The cache's texture-reference constructor (installed only while it links).
void TARConstructor(void* record, Prism::DynamicLoader* loader, const char* name);

class PrismLoader : public Resource {
public:
    using Ptr = Resource::Pointer<PrismLoader>;

    static Ptr LoadFromFile(const char* name, bool fromLevelArchive);
    static Ptr LoadFromMemory(void* buffer, unsigned size, const char* shapeFile);
    // An object split over two buffers; `continuationSize` is the second buffer's size.
    static Ptr LoadFromMemory(void* buffer, unsigned size, void* continuation, unsigned continuationSize,
                              const char* shapeFile);
    static void Shutdown();

    // Links the object; `mpLoader` stays null when it cannot (an owned buffer is then freed).
    PrismLoader(void* buffer, unsigned size, bool ownsBuffer, void* continuation, unsigned continuationSize,
                const char* shapeFile);
    ~PrismLoader() override;

    // Entries of both caches (tests).
    static unsigned CachedCount();

    Prism::DynamicLoader* mpLoader = nullptr;
    bool mOwnsBuffer;
};

} // namespace Norv
