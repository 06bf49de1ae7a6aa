// AnimBank: construction (record, arrays, names, maps), preparation, the registry of live banks,
// creation by index, and the checks a map passes.

#include "lib/prismanim/animbank.h"

#include "lib/prism/dynamicloader.h"

#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/animmemory.h"
#include "lib/prismanim/animprint.h"
#include "lib/prismanim/image.h"
#include "lib/prismanim/memorypool.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace PrismAnim {

namespace {

// Construct adds a bank once its record has passed and Destroy takes it out before deleting it, so
// a lookup through this list meets no deleted bank.
std::vector<AnimBank*> gBanks;

// The loader's own answer: the data section of the linked object that holds the record.
bool LoaderSection(Prism::DynamicLoader* loader, const void* symbol, const void*& base, u32& size) {
    unsigned bytes = 0;
    if (!loader || !loader->GetSection(symbol, base, bytes)) return false;
    size = bytes;
    return true;
}

// Never null, since SetImageQuery puts LoaderSection in place of a null query; Constructor can
// therefore call it without a test.
AnimBank::ImageQuery gImageQuery = LoaderSection;

// Rounds up to a multiple of 16 by adding 15 and clearing the low four bits: 1 gives 16, 16 stays
// 16, 17 gives 32.
u32 RoundUp16(u32 size) {
    return (size + 15u) & ~15u;
}

} // namespace

// --- the loader's side ----------------------------------------------------------------------------

void AnimBank::SetImageQuery(ImageQuery query) {
    gImageQuery = query ? query : LoaderSection;
}

void AnimBank::Constructor(void* data, Prism::DynamicLoader* loader, const char* name) {
    const void* base = nullptr;
    u32 size = 0;
    if (!gImageQuery(loader, data, base, size)) {
        Print("AnimationBank %s: the loader gives no bounds for its image; refused\n", name ? name : "?");
        return;
    }
    Construct(data, ByteView(base, size), name);
}

// A record whose bank was refused is not in the registry, so destroying its symbol does nothing.
void AnimBank::Destructor(void* data) {
    if (AnimBank* bank = Find(data)) Destroy(bank);
}

AnimBank* AnimBank::Construct(const void* record, const ByteView& image, const char* name) {
    // The old bank goes before the new one is checked, so if the new one is refused the record is
    // left with no bank at all.
    if (AnimBank* old = Find(record)) Destroy(old);
    if (!MemoryPoolManager::gMemoryManager) {
        Print("AnimationBank %s: the animation library is not started; refused\n", name ? name : "?");
        return nullptr;
    }
    AnimBank* bank = new AnimBank(record, image, name);
    u32 count = 0;
    size_t mapsAt = 0, namesAt = 0;
    // The bank is not registered yet, so a plain delete is enough here. A count of zero passes and
    // yields a registered bank with no entries.
    if (!bank->CheckRecord(count, mapsAt, namesAt)) {
        delete bank;
        return nullptr;
    }
    bank->mEntries.resize(count);
    for (u32 i = 0; i < count; ++i) {
        Entry& e = bank->mEntries[i];
        // CheckRecord has proved that both arrays lie inside the image for the whole count, so
        // these reads need no test. Entry 3 reads the word 12 bytes into the array.
        e.name = bank->CheckName(i, image.be_u32(namesAt + 4 * size_t(i)));
        const u32 word = image.be_u32(mapsAt + 4 * size_t(i));
        e.map = nullptr;
        if (word == 0) {
            Print("AnimationBank %s: animation %u has no map\n", bank->mName, i);
        } else if (bank->CheckMap(i, word, 0, "map")) {
            size_t at = 0;
            // CheckMap has just converted the same word with the same length, so this cannot fail
            // and the result is not tested.
            AddressToOffset(image, word, 4, at);
            e.map = reinterpret_cast<const AnimMemoryMap*>(image.data() + at);
        }
    }
    // Preparation finds the bank by its maps, so it is registered first.
    gBanks.push_back(bank);
    // The test comes before the decrement, so a count of 3 visits 2, 1, 0 and a count of 0 never
    // enters the body, though the index is unsigned.
    for (u32 i = count; i-- > 0;) {
        Entry& e = bank->mEntries[i];
        // An entry that fails to prepare loses its map but keeps its name and index, and the bank
        // is still returned.
        if (e.map && !MemoryPoolManager::gMemoryManager->InitAnimMemoryMapAux(e.map)) e.map = nullptr;
    }
    return bank;
}

void AnimBank::Destroy(AnimBank* bank) {
    if (!bank) return;
    auto it = std::find(gBanks.begin(), gBanks.end(), bank);
    if (it != gBanks.end()) gBanks.erase(it);
    delete bank;
}

// Banks are matched by the address of the record, not by its contents.
AnimBank* AnimBank::Find(const void* record) {
    for (AnimBank* bank : gBanks)
        if (bank->mRecord == record) return bank;
    return nullptr;
}

AnimBank* AnimBank::FindByMap(const AnimMemoryMap* map) {
    const u8* p = reinterpret_cast<const u8*>(map);
    for (AnimBank* bank : gBanks) {
        const u8* base = bank->mImage.data();
        // The address range picks the bank cheaply, then Info demands the exact start of a map
        // that CheckMap has seen. A refused map is found too, so callers that need a usable one
        // must look at its state, as IsAccepted does.
        if (p >= base && p < base + bank->mImage.size() && bank->Info(map)) return bank;
    }
    return nullptr;
}

// The view refers to the caller's bytes, and maps are pointers into them, so the image must
// outlive the bank. A name longer than 63 characters is cut.
AnimBank::AnimBank(const void* record, const ByteView& image, const char* name)
    : mRecord(record), mImage(image.data(), image.size()) {
    std::snprintf(mName, sizeof mName, "%s", name ? name : "AnimationBank");
}

// Shared objects are built inside blocks from AnimMalloc, so each needs an explicit destructor
// call and then AnimFree with the size it was allocated with. The state is not consulted: a map
// refused during preparation may still own an object or data.
AnimBank::~AnimBank() {
    for (auto& [address, info] : mMaps) {
        if (info.object) {
            info.object->~FnAnimMemoryMap();
            AnimFree(info.object, info.objectSize);
        }
        if (info.data) AnimFree(info.data, info.dataSize);
    }
}

bool AnimBank::CheckRecord(u32& count, size_t& mapsAt, size_t& namesAt) {
    const u8* record = static_cast<const u8*>(mRecord);
    const u8* base = mImage.data();
    // The order matters: the record is compared with the base first, so the subtraction cannot go
    // negative and turn into a huge offset.
    if (!base || record < base || !mImage.has(size_t(record - base), kRecordSize)) {
        Print("AnimationBank %s: the record does not lie inside its image; refused\n", mName);
        return false;
    }
    const size_t at = size_t(record - base);
    count = mImage.be_u32(at + kCountOffset);
    // With no animations the two array addresses are not looked at, and both offsets keep the
    // caller's zeros.
    if (count == 0) return true;
    // The length is worked out in 64 bits. In 32 bits a count of 0x40000000 times 4 would wrap to
    // 0 and a hopeless array would seem to fit.
    if (!AddressToOffset(mImage, mImage.be_u32(at + kMapsOffset), u64(count) * 4, mapsAt)) {
        Print("AnimationBank %s: %u map addresses do not fit in the image; refused\n", mName, count);
        return false;
    }
    if (!AddressToOffset(mImage, mImage.be_u32(at + kNamesOffset), u64(count) * 4, namesAt)) {
        Print("AnimationBank %s: %u name addresses do not fit in the image; refused\n", mName, count);
        return false;
    }
    return true;
}

const char* AnimBank::CheckName(u32 index, u32 word) {
    size_t at = 0;
    const char* name = AddressToOffset(mImage, word, 1, at) ? mImage.cstr(at) : nullptr;
    if (!name)
        Print("AnimationBank %s: the name of animation %u (0x%08x) does not end inside the image\n", mName,
              index, word);
    return name;
}

// --- maps -------------------------------------------------------------------------------------

AnimBank::MapInfo* AnimBank::Info(const AnimMemoryMap* map) {
    // Uses find rather than the index operator, which would insert an empty record for a map that
    // was never checked.
    auto it = mMaps.find(reinterpret_cast<const u8*>(map));
    return it == mMaps.end() ? nullptr : &it->second;
}

const AnimBank::MapInfo* AnimBank::Info(const AnimMemoryMap* map) const {
    auto it = mMaps.find(reinterpret_cast<const u8*>(map));
    return it == mMaps.end() ? nullptr : &it->second;
}

// Checks each map address once and remembers the verdict in mMaps. A kind's check reaches its
// children through MapCheck::Child, which calls back here one level deeper. If map A holds B and B
// points back to A, A is still marked Checking when it is met again, so that child is refused
// instead of recursing for ever.
bool AnimBank::CheckMap(u32 index, u32 word, int depth, const char* what) {
    size_t at = 0;
    if (!AddressToOffset(mImage, word, 4, at)) {
        Print("AnimationBank %s: animation %u: %s at 0x%08x lies outside the image\n", mName, index, what,
              word);
        return false;
    }
    const u8* p = mImage.data() + at;
    auto found = mMaps.find(p);
    if (found != mMaps.end()) {
        switch (found->second.state) {
        case MapState::Checking:
            Print("AnimationBank %s: animation %u: %s at offset 0x%zx contains itself\n", mName, index, what,
                  at);
            return false;
        case MapState::Refused:
            Print("AnimationBank %s: animation %u: %s at offset 0x%zx was refused before\n", mName, index,
                  what, at);
            return false;
        default:
            return true;
        }
    }
    // The conversion above covered four bytes, so this two-byte read stays inside the image.
    const int kind = mImage.be_u16(at);
    MapInfo& info = mMaps[p];
    // The entry must be marked Checking before the kind's check runs, because that mark is what
    // reveals a cycle.
    info = MapInfo{MapState::Checking, u16(kind), nullptr, 0, nullptr, 0};
    MapCheck check(*this, index, at, kind, depth);
    bool ok = true;
    // Depth 8 still passes and depth 9 is refused. The kind is compared with NumTypes before the
    // lookups below, so they are asked only about kinds under that limit.
    if (depth > kMaxMapDepth) {
        ok = check.Refuse("containers nest deeper than %d", kMaxMapDepth);
    } else if (kind >= AnimTypeId::NumTypes) {
        ok = check.Refuse("unknown kind");
    } else if (GetKindOrigin(kind) == KindOrigin::Owner) {
        ok = check.Refuse("this kind is built by its owner, never from a map");
    } else {
        const u32 attributes = GetKindAttributeOffset(kind);
        // An offset of zero means the kind has no attribute word to check.
        if (attributes) {
            const ByteView map = check.Map();
            const u32 word = map.be_u32(attributes);
            // The view reports a read past the end only afterwards, so ok() must be asked after
            // be_u32 and before the word is used.
            ok = map.ok() ? check.Attributes(word) : check.Refuse("the head runs past the image");
        }
        const KindOps* ops = GetKindOps(kind);
        // A kind without operations or without a check of its own is accepted on the tests above
        // alone.
        if (ok && ops && ops->check) ok = ops->check(check);
    }
    info.state = ok ? MapState::Accepted : MapState::Refused; // map entries stay put as others are added
    return ok;
}

bool AnimBank::IsAccepted(const AnimMemoryMap* map) {
    const AnimBank* bank = FindByMap(map);
    const MapInfo* info = bank ? bank->Info(map) : nullptr;
    return info && (info->state == MapState::Accepted || info->state == MapState::Prepared);
}

// Moves a map from Accepted to Prepared, or to Refused when a step fails. A refusal is final for
// the life of the bank, while a second call on a prepared map returns true without repeating the
// work.
bool AnimBank::PrepareMap(const AnimMemoryMap* map) {
    MapInfo* info = Info(map);
    if (!info || info->state == MapState::Refused || info->state == MapState::Checking) {
        Print("AnimationBank %s: the map at %p was not accepted; not prepared\n", mName,
              static_cast<const void*>(map));
        return false;
    }
    if (info->state == MapState::Prepared) return true;
    const KindOps* ops = GetKindOps(info->kind);
    if (ops && GetKindOrigin(info->kind) == KindOrigin::Bank && !info->object) {
        void* block = AnimMalloc(RoundUp16(ops->size), "PrismAnim Bank Object");
        FnAnim* object = block ? ops->construct(block) : nullptr;
        if (!object) {
            // The map's record does not own the block yet, so the destructor would not free it; it
            // has to be released here.
            if (block) AnimFree(block, RoundUp16(ops->size));
            Print("AnimationBank %s: no memory for the object of the map at offset 0x%zx\n", mName,
                  size_t(map->Bytes() - mImage.data()));
            info->state = MapState::Refused;
            return false;
        }
        // The cast is unchecked, so construct for a bank kind must return a type derived from
        // FnAnimMemoryMap. Storing the object before the kind's preparation lets the destructor
        // release it if that step fails.
        info->object = static_cast<FnAnimMemoryMap*>(object);
        info->objectSize = RoundUp16(ops->size);
    }
    // The state is still Accepted while this runs, so GetBankObject answers null for this map
    // until its preparation has succeeded.
    if (ops && ops->prepare && !ops->prepare(*this, map)) {
        info->state = MapState::Refused;
        return false;
    }
    info->state = MapState::Prepared;
    return true;
}

FnAnimMemoryMap* AnimBank::GetBankObject(const AnimMemoryMap* map) const {
    const MapInfo* info = Info(map);
    return info && info->state == MapState::Prepared ? info->object : nullptr;
}

void* AnimBank::NewMapData(const AnimMemoryMap* map, u32 size) {
    MapInfo* info = Info(map);
    // A map holds one block at most. A second request gets null rather than replacing, and so
    // leaking, the first; after a failed allocation the caller may try again.
    if (!info || info->data) return nullptr;
    info->data = AnimMalloc(size, "PrismAnim Map Data");
    info->dataSize = info->data ? size : 0;
    return info->data;
}

void* AnimBank::GetMapData(const AnimMemoryMap* map) const {
    const MapInfo* info = Info(map);
    return info ? info->data : nullptr;
}

// --- animations -----------------------------------------------------------------------------------

const AnimMemoryMap* AnimBank::GetMap(u32 index) const {
    return index < mEntries.size() ? mEntries[index].map : nullptr;
}

const char* AnimBank::GetName(u32 index) const {
    return index < mEntries.size() ? mEntries[index].name : nullptr;
}

FnAnim* AnimBank::NewFnAnim(u32 index) const {
    const AnimMemoryMap* map = GetMap(index);
    MemoryPoolManager* manager = MemoryPoolManager::gMemoryManager;
    if (!map || !manager) return nullptr;
    // Only these kinds can be started as an animation of their own; an entry of another kind keeps
    // its map but gives null here.
    switch (map->GetType()) {
    case AnimTypeId::CompoundChannel:
    case AnimTypeId::StatelessQ:
    case AnimTypeId::StatelessF3:
    case AnimTypeId::PoseAnim:
        return manager->NewFnAnimAux(map);
    default:
        return nullptr;
    }
}

// --- map checks -----------------------------------------------------------------------------------

bool MapCheck::Refuse(const char* format, ...) {
    // A longer message is cut to 255 characters. The constant false lets a check refuse and return
    // in one statement.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Print("AnimationBank %s: animation %u, map at offset 0x%zx (kind %d): %s\n", mBank.mName, mIndex, mOffset,
          mKind, text);
    return false;
}

bool MapCheck::Pointer(u32 word, u64 bytes, const char* what, size_t& offset, bool nullable) {
    if (word == 0) {
        // Set even when the null is then refused, so the caller's offset never looks like a valid
        // position.
        offset = kNull;
        return nullable ? true : Refuse("%s is null", what);
    }
    if (!AddressToOffset(mBank.mImage, word, bytes, offset))
        return Refuse("%s (%llu bytes at 0x%08x) lies outside the image", what,
                      static_cast<unsigned long long>(bytes), word);
    return true;
}

// The block is a count word followed by 8-byte entries that each begin with a 16-bit id, so 3
// entries take 4 + 24 = 28 bytes.
bool MapCheck::Attributes(u32 word) {
    size_t at = 0;
    if (!Pointer(word, 4, "attribute block", at, true)) return false;
    if (at == kNull) return true;
    const ByteView& image = mBank.mImage;
    const u32 count = image.be_u32(at);
    if (!image.has(at + 4, u64(count) * 8))
        return Refuse("attribute block of %u entries runs past the image", count);
    // Starts at 1 to compare each id with the one before, so blocks of zero or one entry pass.
    // Equal neighbours pass too, as only a smaller id is refused.
    for (u32 i = 1; i < count; ++i)
        if (image.be_u16(at + 4 + 8 * size_t(i)) < image.be_u16(at + 4 + 8 * size_t(i - 1)))
            return Refuse("attribute ids are not in ascending order at entry %u", i);
    return true;
}

bool MapCheck::Bone(u32 bone, const char* what) {
    return bone < u32(MAX_POSE_BONES)
               ? true
               : Refuse("%s %u is past the %d bones of a pose", what, bone, MAX_POSE_BONES);
}

bool MapCheck::Output(u32 index, u32 width, const char* what) {
    // The sum is made in 64 bits: index 0xFFFFFFFF with width 4 would wrap to 3 in 32 bits and
    // pass. A range that ends exactly at POSE_FLOATS is allowed.
    return u64(index) + width <= u64(POSE_FLOATS)
               ? true
               : Refuse("%s %u (+%u) is past the %d floats of a pose", what, index, width, POSE_FLOATS);
}

bool MapCheck::Child(u32 word, const char* what) {
    // The index is passed on unchanged, so a message about a nested map still names the top-level
    // animation whose check reached it.
    return mBank.CheckMap(mIndex, word, mDepth + 1, what);
}

} // namespace PrismAnim
