// Script-side game objects: handles, their pools, kind lists and deferred destruction.
#include "source/ai_script/bsgameobject.h"

#include "source/ai_script/bsallocator.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/object/animobject.h"
#include "source/object/hierobject.h"
#include "source/object/tankobject.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"
#include "source/volume/animated_volume.h"
#include "source/volume/box.h"
#include "source/volume/sphere.h"

#include <algorithm>
#include <cstring>
#include <new>

// Hands out the memory behind script-side handles and their volumes from five pools of equal-sized
// elements, all carved from one block of script memory. InitObjectCreators sizes and splits that
// block, and has to run before anything here can be allocated. The handles' script words are also
// registered as regions, so scripts can reach them in place. Removal has two stages:
// DelayDestroyObject marks the scene node and tells the trigger's script, while a handle's own
// Destroy unlinks it, lets go of its game object and script object, and, for pooled handles,
// returns the element.
BSGO_Basic* g_pGermanList = nullptr;
BSGO_Basic* g_pTankList = nullptr;
BSGO_Basic* g_pAnimatedMechList = nullptr;
BSGO_Basic* g_pBoxList = nullptr;

namespace bsgo_pools {

BSUtilObjectInstanceMemoryAllocator g_pObjectAllocators[2]; // A, B
BSUtilObjectInstanceMemoryAllocator g_pVolumeAllocator;
BSUtilObjectInstanceMemoryAllocator g_pEnvModMechAllocator;
BSUtilObjectInstanceMemoryAllocator g_pAnimatedVolumeAllocator;

// Soldiers, tanks and anims share pool B, so one element must fit the largest of them. If they
// took 300, 340 and 280 bytes, this would be 340.
constexpr int kPoolB = static_cast<int>(std::max({sizeof(BSGO_Soldier), sizeof(BSGO_Tank), sizeof(BSGO_Anim)}));
constexpr int kPoolA = static_cast<int>(sizeof(BSGO_Destructable));
constexpr int kVolume = static_cast<int>(std::max(sizeof(CVolBox), sizeof(CVolSphere)));
constexpr int kAnimatedVolume = static_cast<int>(sizeof(CAnimatedVolume));

struct PoolShape {
    int bytes;
    int count;
    int alignment;
};
// The row order is a contract with Pool(): row i describes the pool that Pool(i) returns. The
// loops that size, set up and reset the pools run over these same five indexes, so a new pool
// needs a row, a case and a higher bound in each loop.
constexpr PoolShape kShapes[5] = {
    {kPoolA, BSGO_POOL_A_ELEMENTS, 16},
    {kPoolB, BSGO_POOL_B_ELEMENTS, 16},
    {kVolume, BSGO_VOLUME_ELEMENTS, 16},
    {BSGO_ENVMOD_ELEMENT_BYTES, BSGO_ENVMOD_ELEMENTS, 16},
    {kAnimatedVolume, BSGO_ANIMATED_VOLUME_ELEMENTS, 16},
};

BSUtilObjectInstanceMemoryAllocator& Pool(int i) {
    switch (i) {
    case 0: return g_pObjectAllocators[0];
    case 1: return g_pObjectAllocators[1];
    case 2: return g_pVolumeAllocator;
    case 3: return g_pEnvModMechAllocator;
    default: return g_pAnimatedVolumeAllocator;
    }
}

int Share(int i) {
    int need = BSUtilObjectInstanceMemoryAllocator::ComputeNeededSize(kShapes[i].bytes, kShapes[i].count,
                                                                      kShapes[i].alignment);
    // Rounds up to a multiple of 16, so that in a 16-aligned block the next pool also starts
    // 16-aligned. A need of 100 becomes 115 & ~15 = 112, and a need of 112 stays 112.
    return (need + 15) & ~15;
}

void* Take(BSUtilObjectInstanceMemoryAllocator& pool) {
    // A pool that was given no storage yields null here instead of being asked for an element, so
    // callers see it just like a failed allocation.
    return pool.Capacity() > 0 ? pool.GetFreeElement() : nullptr;
}

void Give(BSUtilObjectInstanceMemoryAllocator& pool, void* element) {
    // Null and addresses outside the pool are ignored. Only the element goes back; no destructor
    // runs here, so the object's life must already be over.
    if (element && pool.DoWeOwnThisMemory(element)) pool.FreeElement(element);
}

// Lets scripts reach the script data words of every element of a handle pool, and nothing else of it.
void RegisterWords(BSUtilObjectInstanceMemoryAllocator& pool, std::size_t wordsOffset, int words, const char* name) {
    if (pool.Capacity() == 0 || !pool.Base()) return;
    // The region is described as one window per element: it starts at the words block of the first
    // element, repeats at the pool's stride and is 4 bytes per word wide. With 52 words each
    // window is 208 bytes, and the handle's remaining fields lie outside it.
    BSRegisterScriptRegionStrided(pool.Base() + wordsOffset, static_cast<u32>(pool.StrideBytes()),
                                  static_cast<u32>(4 * words), static_cast<u32>(pool.Capacity()), true, name);
}

} // namespace bsgo_pools

using namespace bsgo_pools;

// --- script data --------------------------------------------------------------------------------------

u32 BSGO_Basic::GetScriptWord(int index) {
    u32* words = GetScriptData();
    // A handle without script data, or an index outside 0 to count - 1, reads as 0. The matching
    // setter drops such writes silently.
    return words && index >= 0 && index < GetScriptWordCount() ? words[index] : 0u;
}

void BSGO_Basic::SetScriptWord(int index, u32 value) {
    u32* words = GetScriptData();
    if (words && index >= 0 && index < GetScriptWordCount()) words[index] = value;
}

float BSGO_Basic::GetScriptFloat(int index) {
    u32 word = GetScriptWord(index);
    float value;
    // Copies the bits rather than converting the number, so 1.0f travels as the word 0x3F800000.
    // An index out of range gives the word 0 and therefore 0.0f.
    std::memcpy(&value, &word, sizeof value);
    return value;
}

void BSGO_Basic::SetScriptFloat(int index, float value) {
    u32 word;
    std::memcpy(&word, &value, sizeof word);
    SetScriptWord(index, word);
}

// --- pool operators -----------------------------------------------------------------------------------

void* BSGO_Soldier::operator new(std::size_t size) noexcept {
    // Because this operator is noexcept, a null return makes the whole new expression null and
    // skips the constructor, so callers must test the result. The size check turns away a derived
    // class too big for a pool B element.
    return size <= static_cast<std::size_t>(kPoolB) ? Take(g_pObjectAllocators[1]) : nullptr;
}
void BSGO_Soldier::operator delete(void* p) {
    Give(g_pObjectAllocators[1], p);
}
void* BSGO_Tank::operator new(std::size_t size) noexcept {
    return size <= static_cast<std::size_t>(kPoolB) ? Take(g_pObjectAllocators[1]) : nullptr;
}
void BSGO_Tank::operator delete(void* p) {
    Give(g_pObjectAllocators[1], p);
}
void* BSGO_Anim::operator new(std::size_t size) noexcept {
    return size <= static_cast<std::size_t>(kPoolB) ? Take(g_pObjectAllocators[1]) : nullptr;
}
void BSGO_Anim::operator delete(void* p) {
    Give(g_pObjectAllocators[1], p);
}
void* BSGO_Destructable::operator new(std::size_t size) noexcept {
    return size <= static_cast<std::size_t>(kPoolA) ? Take(g_pObjectAllocators[0]) : nullptr;
}
void BSGO_Destructable::operator delete(void* p) {
    Give(g_pObjectAllocators[0], p);
}

int BSGOPoolAInUse() {
    return g_pObjectAllocators[0].InUse();
}
int BSGOPoolBInUse() {
    return g_pObjectAllocators[1].InUse();
}

// --- references ---------------------------------------------------------------------------------------

ISceneNode* BSGO_Soldier::GetSceneNode() {
    return m_pSoldier.Get();
}
CSoldierObject* BSGO_Soldier::GetSoldier() const {
    return m_pSoldier.Get();
}
void BSGO_Soldier::SetSoldier(CSoldierObject* soldier) {
    m_pSoldier = soldier;
}
ISceneNode* BSGO_Tank::GetSceneNode() {
    return m_pHierObject.Get();
}
void BSGO_Tank::SetHierObject(CHierObject* object) {
    m_pHierObject = object;
}
ISceneNode* BSGO_Anim::GetSceneNode() {
    return m_pAnimObject.Get();
}
void BSGO_Anim::SetAnimObject(CAnimObject* object) {
    m_pAnimObject = object;
}

BSGO_Player::BSGO_Player() {
    // Player handles do not come from the registered pools, so each one registers its own words
    // block. The destructor has to withdraw the region by the same address before the memory goes
    // away.
    BSRegisterScriptRegion(m_scriptData, sizeof m_scriptData, true, "player script data");
}

BSGO_Player::~BSGO_Player() {
    BSUnregisterScriptRegion(m_scriptData);
}

ISceneNode* BSGO_Player::GetSceneNode() {
    return m_pPlayer;
}

// --- lists --------------------------------------------------------------------------------------------

void AddObjectToList(BSGO_Basic* object, BSGO_Basic** head) {
    // Inserts at the front in constant time. The object must not be on a list already, since its
    // old links are overwritten; adding the current head again would make it point to itself.
    if (!object || !head) return;
    object->m_pPrev = nullptr;
    object->m_pNext = *head;
    if (*head) (*head)->m_pPrev = object;
    *head = object;
}

void RemoveObjectFromList(BSGO_Basic* object, BSGO_Basic** head) {
    if (!object || !head) return;
    // Joins both neighbours around the object before its own links are cleared. For A, B, C,
    // removing B leaves A and C linked; removing A moves the head to B. An object that was never
    // linked has null links and is not the head, so nothing changes.
    if (object->m_pPrev) object->m_pPrev->m_pNext = object->m_pNext;
    if (object->m_pNext) object->m_pNext->m_pPrev = object->m_pPrev;
    if (*head == object) *head = object->m_pNext;
    object->m_pNext = nullptr;
    object->m_pPrev = nullptr;
}

// --- destruction --------------------------------------------------------------------------------------

void AddObjectToDestroyList(BSGO_Basic* object) {
    if (!object) return;
    // No list is kept here: the request is recorded on the scene node, and a handle without a node
    // is left unmarked.
    if (ISceneNode* node = object->GetSceneNode()) node->MarkForDestruction(2);
}

void DelayDestroyObject(BSGO_Basic* object) {
    if (!object) return;
    AddObjectToDestroyList(object);
    BSObject* script = object->m_pScriptObject;
    if (!script) return;
    // The id is invalidated before the event is raised, so a script that reacts to the event
    // already finds -1 here. The handle and its script object are not freed by this function.
    script->m_iUniqueID = -1;
    TriggerObject* trigger = script->m_pTriggerObject;
    if (trigger && trigger->m_pScriptObject)
        BSObjectTriggerEvent(trigger->m_pScriptObject, BSGO_EVENT_OBJECT_DESTROYED, nullptr, nullptr, true);
}

namespace {

void DestroyScriptOf(BSGO_Basic& handle) {
    if (handle.m_pScriptObject) DestroyBSObject(handle.m_pScriptObject);
    handle.m_pScriptObject = nullptr;
}

} // namespace

void BSGO_Soldier::Destroy() {
    // Counts down even when the soldier reference is already empty, and stops at zero so that a
    // reset of the counter cannot drive it negative.
    if (g_iActiveSoldierCount > 0) --g_iActiveSoldierCount;
    RemoveObjectFromList(this, &g_pGermanList);
    if (CSoldierObject* soldier = m_pSoldier.Get()) {
        g_scene.Remove(*soldier);
        soldier->CleanUp();
        // The handle's reference is dropped while the soldier still exists; the local pointer then
        // carries it to the factory. Releasing first would leave the reference attached to an
        // object already handed back.
        m_pSoldier = nullptr;
        g_AnimObjFactory.ReleaseObject(soldier);
    }
    DestroyScriptOf(*this);
    delete this;
}

void BSGO_Anim::Destroy() {
    RemoveObjectFromList(this, &g_pAnimatedMechList);
    if (CAnimObject* anim = m_pAnimObject.Get()) {
        g_scene.Remove(*anim);
        anim->CleanUp();
        m_pAnimObject = nullptr;
        g_AnimObjFactory.ReleaseObject(anim);
    }
    DestroyScriptOf(*this);
    delete this;
}

void BSGO_Tank::Destroy() {
    RemoveObjectFromList(this, &g_pTankList);
    if (CHierObject* hier = m_pHierObject.Get()) {
        g_scene.Remove(*hier);
        hier->CleanUp(); // virtual: a tank's own clean-up for a tank
        m_pHierObject = nullptr;
    }
    DestroyScriptOf(*this);
    delete this;
}

void BSGO_Destructable::Destroy() {
    RemoveObjectFromList(this, &g_pBoxList);
    ISceneNode* node = m_pNode.Get();
    if (node) {
        g_scene.Remove(*node);
        // Both volumes must be fetched and freed while the node is still valid, because the node
        // may be released further down.
        IVolume* local = node->GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_3);
        IVolume* world = node->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_3);
        FreeBoxVolume(local);
        // Local and world may be the same volume, which must go back to the pool only once.
        if (world != local) FreeBoxVolume(world);
        TriggerObject* trigger = m_pScriptObject ? m_pScriptObject->m_pTriggerObject : nullptr;
        // The binding type decides who owns the node's memory, and it is reachable only through
        // the script object. It therefore has to be read before DestroyScriptOf; without a trigger
        // it is 0 and neither release below is taken.
        int binding = trigger ? trigger->GetNativeBindingType() : 0;
        m_pNode = nullptr;
        if (binding == 2) {
            FreeEnvModMechanic(node);
        } else if (binding == 1 || binding == 4) {
            if (CStaticObject* object = node->AsStaticObject()) CStaticObjectFactory::DeallocateStaticObject(object);
        }
    }
    DestroyScriptOf(*this);
    delete this;
}

// Unlike the pooled handles, this one does not delete itself, so its script region stays
// registered until the destructor runs. Both pointers end up null, which makes a second call do
// nothing.
void BSGO_Player::Destroy() {
    if (m_pPlayer) m_pPlayer->CleanUp();
    DestroyScriptOf(*this);
    m_pPlayer = nullptr;
}

// --- volumes ------------------------------------------------------------------------------------------

CVolBox* AllocateBoxVolume() {
    void* element = Take(g_pVolumeAllocator);
    return element ? new (element) CVolBox() : nullptr;
}

CVolSphere* AllocateSphereVolume() {
    void* element = Take(g_pVolumeAllocator);
    return element ? new (element) CVolSphere(CVector3(0.0f, 0.0f, 0.0f), 1.0f) : nullptr;
}

namespace {

void FreeVolumeElement(void* volume) {
    if (!volume || !g_pVolumeAllocator.DoWeOwnThisMemory(volume)) return;
    // The virtual destructor lets boxes and spheres share this path, whichever of the two public
    // functions was called. It must run before the element is returned, and the pointer must be
    // the element address that the allocation gave out.
    static_cast<IVolume*>(volume)->~IVolume();
    g_pVolumeAllocator.FreeElement(volume);
}

} // namespace

void FreeBoxVolume(void* volume) {
    FreeVolumeElement(volume);
}

void FreeSphereVolume(void* volume) {
    FreeVolumeElement(volume);
}

int VolumesInUse() {
    return g_pVolumeAllocator.InUse();
}

void* AllocateAnimatedVolume() {
    // Returns raw storage or null; the caller constructs the object in it and must end its life
    // before freeing the block.
    return Take(g_pAnimatedVolumeAllocator);
}

void FreeAnimatedVolume(void* volume) {
    if (!volume) return;
    if (!g_pAnimatedVolumeAllocator.DoWeOwnThisMemory(volume)) {
        DebugMsg("FreeAnimatedVolume: not a block of the pool; ignored\n");
        return;
    }
    g_pAnimatedVolumeAllocator.FreeElement(volume);
}

bool IsAnimatedVolumeBlock(const void* block) {
    return block && g_pAnimatedVolumeAllocator.DoWeOwnThisMemory(block);
}

int AnimatedVolumesInUse() {
    return g_pAnimatedVolumeAllocator.InUse();
}

void* AllocateEnvModMechanic() {
    return Take(g_pEnvModMechAllocator);
}

void FreeEnvModMechanic(void* element) {
    Give(g_pEnvModMechAllocator, element);
}

// --- start-up and shutdown -----------------------------------------------------------------------------

int CreateObjectGetMemoryRequirements() {
    int total = 0;
    for (int i = 0; i < 5; ++i)
        total += Share(i);
    return total;
}

// The handles are not standard-layout (virtual bases of the observer chain), but their layout is
// fixed by this build: the offset of the words block is the compiler's own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr std::size_t kDestructableWords = offsetof(BSGO_Destructable, m_scriptData);
constexpr std::size_t kSoldierWords = offsetof(BSGO_Soldier, m_scriptData);
// Pool B is registered with a single offset for all its elements, so the three kinds must keep
// their words at the same place. Moving the field in just one of them stops the build here.
static_assert(offsetof(BSGO_Soldier, m_scriptData) == offsetof(BSGO_Tank, m_scriptData));
static_assert(offsetof(BSGO_Soldier, m_scriptData) == offsetof(BSGO_Anim, m_scriptData));
#pragma GCC diagnostic pop

namespace bsgo_pools {

void UnregisterWords() {
    // The address must be worked out exactly as in RegisterWords, and the pool must still hold its
    // base. Hence this runs before a pool is reset.
    if (g_pObjectAllocators[0].Base()) BSUnregisterScriptRegion(g_pObjectAllocators[0].Base() + kDestructableWords);
    if (g_pObjectAllocators[1].Base()) BSUnregisterScriptRegion(g_pObjectAllocators[1].Base() + kSoldierWords);
}

} // namespace bsgo_pools

void InitObjectCreators() {
    // On a repeated start the pools still point at their previous storage, so the old regions are
    // withdrawn first; the loop below overwrites those bases.
    UnregisterWords();
    u8* block = static_cast<u8*>(BSUtilGetMemory(CreateObjectGetMemoryRequirements(), 16));
    if (!block) DebugMsg("ERROR: no script memory for the object creators' pools\n");
    int offset = 0;
    for (int i = 0; i < 5; ++i) {
        BSUtilObjectInstanceMemoryAllocator& pool = Pool(i);
        // Every pool is reset even when the block is missing. Init is then skipped, no words are
        // registered and later allocations return null.
        pool = BSUtilObjectInstanceMemoryAllocator{};
        if (block) pool.Init(block + offset, kShapes[i].bytes, kShapes[i].count, kShapes[i].alignment);
        // Advances by the same share that was summed for the block size, so the pools neither
        // overlap nor run past the end. Shares of 112 and 208 put the first three pools at 0, 112
        // and 320.
        offset += Share(i);
    }
    RegisterWords(g_pObjectAllocators[0], kDestructableWords, BSGO_DESTRUCTABLE_WORDS, "destructable script data");
    // Pool B holds three kinds whose word blocks start at the same place and span 52 words each (the
    // anim's block is padded to that), so the region never reaches a handle's other fields.
    RegisterWords(g_pObjectAllocators[1], kSoldierWords, BSGO_SOLDIER_WORDS, "soldier script data");

    // The lists are simply forgotten, without calling Destroy on their members, because the pools
    // behind those handles have just been replaced.
    g_pGermanList = g_pTankList = g_pAnimatedMechList = g_pBoxList = nullptr;
    g_iActiveSoldierCount = 0;
    g_iSoldierCap = TLT_GetFieldInt(TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr), 46, 0);
    ClearSoldierCreationQueue();
    g_fDumpObjectRadius = TLT_GetFieldFloat(TLT_FindNextResourceByType(TLT_RES_LEVEL_NAMES, nullptr), 36, 0.0f);
    DestroyAllDumpObjects();
}

void ShutdownObjectCreators() {
    // Dump objects go first, while the pools are still intact, and the regions next, while the
    // bases are still known. Resetting the pools has to come last.
    DestroyAllDumpObjects();
    UnregisterWords();
    g_pGermanList = g_pTankList = g_pAnimatedMechList = g_pBoxList = nullptr;
    for (int i = 0; i < 5; ++i)
        Pool(i) = BSUtilObjectInstanceMemoryAllocator{};
}
