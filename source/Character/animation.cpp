// Animation handles, the level bank with its id map, and the start-up, per-frame compaction and
// shutdown of the animation memory.
#include "source/Character/animation.h"

#include "lib/prismanim/animbank.h"
#include "lib/prismanim/memorypool.h"
#include "lib/prismanim/skeleton.h"
#include "source/Character/animation_allocator.h"
#include "source/Character/skeleton.h"
#include "source/system/debugmsg.h"
#include "source/system/prismloader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Norv {
namespace Character {

// Links all live handles into one list from m_pHead, so that their evaluable animations can be
// dropped and rebuilt together. Alloc looks an id up in the level bank's sorted map, or takes it
// as an index when given a bank, and the handle's constructor builds the animation. LoadLevelBank
// replaces the level's loader, bank and map, and Shutdown clears them after detaching the handles
// that use that bank. Init installs the allocator all this memory comes from, and Update uses the
// handle list to repack it after an overflow.
const float Animation::ms_fPlaybackRate = Animation::MAX_PLAYBACK_RATE;
Animation* Animation::m_pHead = nullptr;

namespace {

// The level bank and its index.
struct LevelBank {
    // Held for as long as the bank is in use. Shutdown clears the bank pointer before letting go
    // of it.
    PrismLoader::Ptr loader;
    PrismAnim::AnimBank* bank = nullptr;
    std::vector<AnimID> ids;
};

LevelBank& TheLevelBank() {
    // Built on the first call, so it does not depend on the order in which static objects are
    // constructed.
    static LevelBank level;
    return level;
}

Animation::Allocator* g_pAllocator = nullptr;
// Init constructs the allocator in this raw storage, so no destructor runs for it by itself at
// program exit.
alignas(Animation::Allocator) unsigned char g_allocatorStorage[sizeof(Animation::Allocator)];

// "S_0x" and one to eight hexadecimal digits, nothing after them.
bool ParseAnimationName(const char* name, u32& id) {
    if (!name || std::strncmp(name, "S_0x", 4) != 0) return false;
    u32 value = 0;
    int digits = 0;
    for (const char* p = name + 4; *p; ++p, ++digits) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            return false;
        // Refuses a ninth digit before the shift, which would otherwise push the first digit out
        // of the 32 bits and give a wrong id.
        if (digits == 8) return false;
        // "S_0x1F" gives 1, then 1 x 16 + 15 = 31.
        value = value << 4 | u32(d);
    }
    if (digits == 0) return false;
    id = value;
    return true;
}

} // namespace

int AnimID::Compare(const void* a, const void* b) {
    const u32 x = static_cast<const AnimID*>(a)->id;
    const u32 y = static_cast<const AnimID*>(b)->id;
    // Compared rather than subtracted: 0xFFFFFFFF minus 1 read as an int is -2, which would sort
    // the largest id before 1.
    return x < y ? -1 : x > y ? 1 : 0;
}

// --- handles -------------------------------------------------------------------------------------

Resource::Pointer<Animation> Animation::Alloc(unsigned int id, PrismAnim::AnimBank* bank) {
    // With a bank given, the id is already the index and the id map is not consulted.
    unsigned int index = id;
    if (!bank) {
        const AnimID* entry = FindId(id);
        // An unknown id returns an empty pointer. An entry that yields no animation still returns
        // a handle, one with duration 0.
        if (!entry) return {};
        bank = TheLevelBank().bank;
        index = entry->index;
    }
    Animation* handle = new (std::nothrow) Animation(bank, index);
    if (!handle) DebugMsg("Animation: no memory for a handle\n");
    return Resource::Pointer<Animation>(handle);
}

Animation::Animation(PrismAnim::AnimBank* bank, unsigned int index) : m_pBank(bank), m_index(index) {
    // The new handle goes in at the head of the list, so EncacheAll and DecacheAll visit the
    // newest handles first.
    Encache();
    m_pNext = m_pHead;
    if (m_pHead) m_pHead->m_pPrev = this;
    m_pHead = this;
}

Animation::~Animation() {
    Decache();
    // A handle without a predecessor is the head, so m_pHead has to move on to its successor.
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else
        m_pHead = m_pNext;
    if (m_pNext) m_pNext->m_pPrev = m_pPrev;
}

void Animation::Encache() {
    // Does nothing for a handle that has its animation or has lost its bank, so EncacheAll can be
    // repeated. An entry that gave no animation is tried again on the next call.
    if (!m_pAnim && m_pBank) m_pAnim = m_pBank->NewFnAnim(m_index);
}

void Animation::Decache() {
    if (!m_pAnim) return;
    // Without a running memory manager there is nothing to hand the animation back to, and just
    // the pointer is cleared.
    if (PrismAnim::MemoryPoolManager* manager = PrismAnim::MemoryPoolManager::gMemoryManager)
        manager->DeleteFnAnimAux(m_pAnim);
    m_pAnim = nullptr;
}

void Animation::EncacheAll() {
    for (Animation* a = m_pHead; a; a = a->m_pNext)
        a->Encache();
}

void Animation::DecacheAll() {
    for (Animation* a = m_pHead; a; a = a->m_pNext)
        a->Decache();
}

float Animation::GetDuration() const {
    float frames = 0.0f;
    if (!m_pAnim || !m_pAnim->GetLength(frames)) return 0.0f;
    const float period = 1.0f / ms_fPlaybackRate;
    // The time runs between frames: 31 frames span 30 periods, which is 1 second. A single frame
    // would give 0 and is raised to half a period below.
    const float duration = (frames - 1.0f) * period;
    return duration > 0.5f * period ? duration : 0.5f * period;
}

void Animation::EvalSQT(Skeleton*, float time, float* pose, const PrismAnim::BoneMask* mask) {
    float frames = 0.0f;
    if (!m_pAnim || !pose || !m_pAnim->GetLength(frames)) return;
    float frame = time * ms_fPlaybackRate;
    // In a 31-frame animation, 2 seconds ask for frame 60 and get frame 30, the last one.
    if (frame > frames - 1.0f) frame = frames - 1.0f;
    m_pAnim->EvalSQT(frame, pose, mask);
}

void Animation::GetRootTransform(float* pose, Skeleton* skeleton, float time, COORD3& t, COORD4& q) {
    if (!pose) {
        t = {0.0f, 0.0f, 0.0f};
        q = {0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }
    // The mask lets all bones through, so the scratch pose must have room for the whole skeleton
    // and not just for the root.
    const PrismAnim::BoneMask all(true);
    const PrismAnim::Skeleton* still = skeleton ? skeleton->GetAnimSkeleton() : nullptr;
    if (still) {
        // Filled in first because EvalSQT writes nothing when the handle has no animation. The
        // root read back below is then the still pose's.
        still->GetStillPose(pose, nullptr);
    } else {
        // Without a skeleton the root starts at rest.
        static constexpr float kRest[PrismAnim::SQT_FLOATS] = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(pose, kRest, sizeof kRest);
    }
    EvalSQT(skeleton, time, pose, &all);
    GetRootTransform(pose, skeleton, t, q);
}

void Animation::GetRootTransform(const float* pose, Skeleton*, COORD3& t, COORD4& q) {
    q = {pose[4], pose[5], pose[6], pose[7]};
    t = {pose[8], pose[9], pose[10]};
}

void Animation::SetRootTransform(float* pose, Skeleton*, const COORD3& t, const COORD4& q) {
    // Writes bone 0's rotation and translation. Its first four floats and its last one keep their
    // values.
    pose[4] = q.x;
    pose[5] = q.y;
    pose[6] = q.z;
    pose[7] = q.w;
    pose[8] = t.x;
    pose[9] = t.y;
    pose[10] = t.z;
}

// --- the level bank ------------------------------------------------------------------------------

std::vector<AnimID> Animation::BuildIdMap(const PrismAnim::AnimBank* bank) {
    std::vector<AnimID> ids;
    if (!bank) return ids;
    const u32 count = bank->GetCount();
    ids.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        const char* name = bank->GetName(i);
        u32 id = 0;
        if (!ParseAnimationName(name, id)) {
            if (name)
                DebugMsg("Animation: bank entry %u is named \"%.64s\", which holds no id; skipped\n", i, name);
            else
                DebugMsg("Animation: bank entry %u has no name; skipped\n", i);
            continue;
        }
        // The bank position is stored with the id because sorting separates the map's order from
        // the bank's.
        ids.push_back({id, i});
    }
    // Stability decides between duplicates: if entries 3 and 7 share an id they stay in that
    // order, and the lower bound in FindId lands on entry 3.
    std::stable_sort(ids.begin(), ids.end(),
                     [](const AnimID& a, const AnimID& b) { return AnimID::Compare(&a, &b) < 0; });
    return ids;
}

const std::vector<AnimID>& Animation::GetIdMap() {
    return TheLevelBank().ids;
}

const AnimID* Animation::FindId(u32 id) {
    const std::vector<AnimID>& ids = TheLevelBank().ids;
    // Compare ignores the index, so the 0 here has no effect on the search.
    const AnimID key{id, 0};
    auto it = std::lower_bound(ids.begin(), ids.end(), key,
                               [](const AnimID& a, const AnimID& b) { return AnimID::Compare(&a, &b) < 0; });
    // The lower bound may be the next larger id, hence the equality test. The pointer leads into
    // the map and is good until the map is rebuilt or cleared.
    return it != ids.end() && it->id == id ? &*it : nullptr;
}

PrismAnim::AnimBank* Animation::GetLevelBank() {
    return TheLevelBank().bank;
}

bool Animation::LibraryStarted() {
    return PrismAnim::MemoryPoolManager::gMemoryManager != nullptr;
}

bool Animation::LoadLevelBank(void* image, int size) {
    LevelBank& level = TheLevelBank();
    if (!image || size <= 0) {
        // Clears the previous level's bank too, so its animations cannot be found in a level that
        // has none.
        Shutdown();
        DebugMsg("Animation: the level has no animation bank\n");
        return false;
    }
    // Linking needs the bank's constructor in the pool, so this comes before the load.
    if (LibraryStarted()) RegisterBankConstructor();
    PrismLoader::Ptr loader = PrismLoader::LoadFromMemory(image, unsigned(size), nullptr);
    if (loader && loader.Get() == level.loader.Get() && level.bank) {
        // The same bank object again: it is linked and its symbols are gone; index it anew.
        level.ids = BuildIdMap(level.bank);
        DebugMsg("Animation: the level bank indexed %u animations\n", unsigned(level.ids.size()));
        return true;
    }
    // Placed after the test for the same object, which needs the old loader and bank. From here
    // each failing return leaves the level empty.
    Shutdown();
    if (!loader || !loader->mpLoader) {
        DebugMsg("Animation: the level's animation bank (%d bytes) does not link; the level has no animations\n",
                 size);
        return false;
    }
    int at = 0;
    Prism::DynamicLoader::Symbol symbol;
    // The lookup has to come before Release, after which the object's symbols can no longer be
    // searched.
    const bool found = loader->mpLoader->GetNextSymbol(Prism::DynamicLoader::AnimBankType, at, symbol);
    loader->mpLoader->Release();
    PrismAnim::AnimBank* bank = found ? PrismAnim::AnimBank::Find(symbol.address) : nullptr;
    if (!bank) {
        DebugMsg(found ? "Animation: the level's animation bank was refused; the level has no animations\n"
                       : "Animation: the level's bank object holds no \"AnimationBank\"; the level has no animations\n");
        return false;
    }
    // Stored once all checks have passed, so the loader, bank and map are set together or not at
    // all.
    level.loader = loader;
    level.bank = bank;
    level.ids = BuildIdMap(bank);
    DebugMsg("Animation: the level bank indexed %u animations\n", unsigned(level.ids.size()));
    return true;
}

// --- start-up, frame and shutdown ----------------------------------------------------------------

void Animation::Init() {
    if (!g_pAllocator) {
        // The constructor starts the library and makes itself its memory manager. The bank
        // constructor is seen to later, by LoadLevelBank.
        g_pAllocator = ::new (g_allocatorStorage) Allocator;
        return;
    }
    // The library was stopped and started again (tests): install the allocator once more.
    if (!PrismAnim::MemoryPoolManager::gDefaultMemoryManager) PrismAnim::Initializer::InitInternal(8, true);
    PrismAnim::MemoryPoolManager::gMemoryManager = g_pAllocator;
    RegisterBankConstructor();
}

// A graphics device that went away (tests make and drop one per level) emptied the loaders'
// constructor pool: the bank's constructor goes back, or no level bank would link again.
void Animation::RegisterBankConstructor() {
    Prism::ConstructorPool& pool = Prism::DynamicLoader::gConsPool;
    if (!pool.FindConstructor(Prism::DynamicLoader::AnimBankType) &&
        !pool.AddType(Prism::DynamicLoader::AnimBankType, PrismAnim::AnimBank::Constructor,
                      PrismAnim::AnimBank::Destructor, PrismAnim::AnimBank::kRecordSize))
        DebugMsg("Animation: the bank constructor cannot be registered; no level bank will link\n");
}

Animation::Allocator* Animation::GetAllocator() {
    return g_pAllocator;
}

void Animation::Update() {
    Allocator* allocator = g_pAllocator;
    if (!allocator || !allocator->m_bOverflow) return;
    // While this is set, DeleteBlockAux leaves pool blocks alone, since Reset wipes both pools
    // anyway. Heap blocks are still freed one by one.
    allocator->m_bCompacting = true;
    DecacheAll();
    // Any pool block still in use would be overwritten from here on, so all handles must have
    // dropped their animations first. Reset also clears both flags, so if the rebuild overflows
    // again, the next Update repeats the work.
    allocator->Reset();
    EncacheAll();
}

void Animation::Shutdown() {
    LevelBank& level = TheLevelBank();
    if (level.bank) {
        // Handles outliving the level lose their animations before the bank goes.
        for (Animation* a = m_pHead; a; a = a->m_pNext)
            if (a->m_pBank == level.bank) {
                // The animation goes while its bank still exists. Clearing the handle's bank
                // pointer then keeps a later EncacheAll from rebuilding from a bank that is gone.
                a->Decache();
                a->m_pBank = nullptr;
            }
    }
    level.bank = nullptr;
    level.loader.Reset();
    level.ids.clear();
}

} // namespace Character
} // namespace Norv
