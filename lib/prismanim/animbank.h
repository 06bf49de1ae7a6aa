#pragma once
// PrismAnim::AnimBank: the animations of a loaded bank object, and the check every map passes
// before the library reads it.
//
// The record of an "AnimationBank" symbol (24 bytes, big-endian, read-only) holds the number of
// animations at 4, the address of an array of that many map addresses at 16 and the address of an
// array of that many names at 20 (C strings "S_0x%08x", the animation's 32-bit id in hexadecimal).
// When the loader links the object, the constructor registered at library start-up (memorypool.h,
// `Initializer::InitInternal`) constructs the bank: it checks the record, both arrays and every
// name and map against the bounds of the loaded image, then prepares the accepted maps from the
// last index down. A fault in the record or its arrays refuses the whole bank; a fault in one name
// or map refuses only that entry (null), and the maps beside it still prepare. Every refusal prints
// why (animprint.h). Nothing is written into the image: what the kinds need natively (the shared
// objects of kinds 22, 23 and 25, per-map data) is kept with the bank, keyed by the map.
//
// Pointer words are big-endian console addresses (image.h). The bounds of the image are those of
// the linked object's data section that holds the record (`DynamicLoader::GetSection`); tests may
// install another answer with `SetImageQuery` or construct from a writer's buffer with `Construct`. A bank lives until the loader destroys the symbol (`Destructor`) or `Destroy`;
// every animation made from it must be deleted before that. Main thread.

#include "lib/prismanim/fnanim.h"
#include "platform/bytes.h"

#include <map>
#include <vector>

namespace Prism {
class DynamicLoader;
}

namespace PrismAnim {

class MapCheck;

class AnimBank {
public:
    static constexpr u32 kRecordSize = 24;
    static constexpr size_t kCountOffset = 4;
    static constexpr size_t kMapsOffset = 16;
    static constexpr size_t kNamesOffset = 20;
    // Containers deeper than this are refused (the root map is depth 0).
    static constexpr int kMaxMapDepth = 8;

    // --- the loader's side --------------------------------------------------------------------

    // Answers the bounds of the loaded image that holds `symbol`; false when unknown. Null puts
    // back the loader's own answer.
    using ImageQuery = bool (*)(Prism::DynamicLoader* loader, const void* symbol, const void*& base,
                                u32& size);
    static void SetImageQuery(ImageQuery query);

    // Registered for "AnimationBank": constructs the bank of a linked symbol, or refuses it.
    static void Constructor(void* data, Prism::DynamicLoader* loader, const char* name);
    static void Destructor(void* data);

    // Checks and prepares the bank whose record lies at `record` inside `image`; null (with a
    // message) when the bank is refused or the library is not started. A record constructed
    // before is destroyed and constructed again.
    static AnimBank* Construct(const void* record, const ByteView& image, const char* name);
    static void Destroy(AnimBank* bank);

    // The bank constructed from a record, or the one that checked a map; null when none.
    static AnimBank* Find(const void* record);
    static AnimBank* FindByMap(const AnimMemoryMap* map);

    // --- animations -------------------------------------------------------------------------

    u32 GetCount() const { return u32(mEntries.size()); }
    // The entry's map, or null when it was refused or index is past the count.
    const AnimMemoryMap* GetMap(u32 index) const;
    // The entry's name, or null when it was refused or index is past the count.
    const char* GetName(u32 index) const;
    // A new animation for entry `index`: a pooled compound for kind 15, the bank's shared object
    // for kinds 22, 23 and 25, through the current memory manager. Null for any other kind, a
    // refused entry, an index past the count, or a kind not built. Release it with the manager's
    // DeleteFnAnimAux.
    FnAnim* NewFnAnim(u32 index) const;

    // --- for the kinds -------------------------------------------------------------------------

    // True for a map a live bank accepted (and may have prepared).
    static bool IsAccepted(const AnimMemoryMap* map);
    // Prepares an accepted map once: makes the shared object of a bank kind, then runs the kind's
    // preparation. False (with a message) for a map that is not accepted or fails.
    bool PrepareMap(const AnimMemoryMap* map);
    // The shared object of a bank kind's map, or null.
    FnAnimMemoryMap* GetBankObject(const AnimMemoryMap* map) const;
    // Native data of a map: `NewMapData` allocates `size` zeroed bytes kept until the bank goes.
    void* NewMapData(const AnimMemoryMap* map, u32 size);
    void* GetMapData(const AnimMemoryMap* map) const;

    const ByteView& Image() const { return mImage; }
    const char* GetBankName() const { return mName; }

    AnimBank(const AnimBank&) = delete;
    AnimBank& operator=(const AnimBank&) = delete;

private:
    friend class MapCheck;

    enum class MapState : u8 { Checking, Accepted, Prepared, Refused };
    struct MapInfo {
        MapState state;
        u16 kind;
        FnAnimMemoryMap* object; // shared object of a bank kind
        u32 objectSize;
        void* data;
        u32 dataSize;
    };
    struct Entry {
        const AnimMemoryMap* map;
        const char* name;
    };

    AnimBank(const void* record, const ByteView& image, const char* name);
    ~AnimBank();

    bool CheckRecord(u32& count, size_t& mapsAt, size_t& namesAt);
    const char* CheckName(u32 index, u32 word);
    // Checks the map at a pointer word (top level for entry `index`, or a child at `depth`).
    bool CheckMap(u32 index, u32 word, int depth, const char* what);
    MapInfo* Info(const AnimMemoryMap* map);
    const MapInfo* Info(const AnimMemoryMap* map) const;

    const void* mRecord;
    ByteView mImage;
    char mName[64];
    std::vector<Entry> mEntries;
    std::map<const u8*, MapInfo> mMaps;
};

// What a kind's check sees of the map it checks. Reads go through `Map()` (a view from the map to
// the end of the image: a read past the end fails, and `Map().ok()` says so); every helper refuses
// with a message naming the bank, the animation, the map's offset and kind, and answers false.
class MapCheck {
public:
    const ByteView& Image() const { return mBank.mImage; }
    size_t Offset() const { return mOffset; }
    ByteView Map() const { return mBank.mImage.from(mOffset); }
    int Kind() const { return mKind; }
    int Depth() const { return mDepth; }

    // Prints "<bank>: animation <index>, map at offset <offset> (kind <kind>): <text>" and answers
    // false.
    bool Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));

    static constexpr size_t kNull = ~size_t(0);
    // A pointer word to `bytes` bytes inside the image: their image offset in `offset`. A null
    // word is refused unless `nullable` (offset then kNull).
    bool Pointer(u32 word, u64 bytes, const char* what, size_t& offset, bool nullable = false);
    // An attribute-block pointer: null, or a block inside the image with ascending ids.
    bool Attributes(u32 word);
    // A bone index inside a pose (below MAX_POSE_BONES).
    bool Bone(u32 bone, const char* what);
    // `width` pose floats from `index` inside a pose.
    bool Output(u32 index, u32 width, const char* what);
    // A child map: checked once however many containers share it, like a top-level map, one
    // level deeper; a cycle or nesting past AnimBank::kMaxMapDepth is refused.
    bool Child(u32 word, const char* what);

private:
    friend class AnimBank;
    MapCheck(AnimBank& bank, u32 index, size_t offset, int kind, int depth)
        : mBank(bank), mIndex(index), mOffset(offset), mKind(kind), mDepth(depth) {}

    AnimBank& mBank;
    u32 mIndex;
    size_t mOffset;
    int mKind;
    int mDepth;
};

} // namespace PrismAnim
