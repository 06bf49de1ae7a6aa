#pragma once
// Script-side game objects: the handle (`BSGO_Basic` and its kinds) through which a script object
// drives the game object a trigger created. A handle holds its script object, a block of script data
// words shared by the object's script, the built-ins and the AI, a reference to the game object's
// scene node and the object's proximity data (proptree.h).
//
// Ownership and life. Soldier, tank and anim handles come from pool B, destructables from pool A,
// each through its kind's `operator new`, which answers null on an empty pool. The script object
// observes its handle through a weak reference that the handle's destruction clears. A script asks
// for the end of its object with `DelayDestroyObject`: the node is marked for deferred destruction at
// once, the script object's id becomes -1, but the handle stays in its kind list (a soldier stays
// counted) until the node's own `Destroy` reaches the handle's `Destroy()`, which tears the game
// object down and deletes the handle. A node only marked for destruction stays reachable through
// `GetSceneNode`. At shutdown live handles are not destroyed one by one: their memory goes with the
// scripting system's block.
//
// Scripts reach the script data words of pools A and B and of the players through LM/SM (strided
// regions over the word blocks only), never a handle's other fields. Main thread only.

#include "platform/types.h"
#include "source/scene/observer.h"
#include "source/scene/scenenode.h"

#include <cstddef>

class ISceneNode;
class BSObject;
class CSoldierObject;
class CHierObject;
class CAnimObject;
class CPlayerObject;
class CPlayerWeaponObject;
class CVolBox;
class CVolSphere;

// Per-object proximity state: the inside masks of the references of the previous and the current
// leaf (bit i for the leaf's i-th reference) and the two leaves as offsets into the prop tree (0:
// none; offset 0 is the header and never a leaf). All zero at creation, so the first update enters
// every volume the object starts in.
struct _ProximityData {
    u32 previousMask = 0;
    u32 currentMask = 0;
    u32 previousLeaf = 0;
    u32 currentLeaf = 0;
};
static_assert(sizeof(_ProximityData) == 16);

class BSGO_Basic : public ISubject {
public:
    BSGO_Basic() = default;
    ~BSGO_Basic() override = default;

    // Tears down the game object behind the handle (per kind); the basic handle does nothing.
    void Destroy() override {}
    // The script data words, or null for a kind without them.
    virtual u32* GetScriptData() { return nullptr; }
    // The game object's scene node; null once the reference is cleared.
    virtual ISceneNode* GetSceneNode() { return nullptr; }
    virtual _ProximityData* GetProximityData() { return nullptr; }

    // Script data word `index` as a float / int (0 past the kind's block or without one).
    float GetScriptFloat(int index);
    void SetScriptFloat(int index, float value);
    u32 GetScriptWord(int index);
    void SetScriptWord(int index, u32 value);
    virtual int GetScriptWordCount() const { return 0; }

    BSObject* m_pScriptObject = nullptr;
    BSGO_Basic* m_pNext = nullptr;
    BSGO_Basic* m_pPrev = nullptr;
};

// Script data words the engine itself names. Word 0 is the health float of soldiers, tanks,
// destructables and players.
constexpr int BSGO_WORD_HEALTH = 0;
constexpr int BSGO_SOLDIER_WORD_SCRIPT = 1;
constexpr int BSGO_SOLDIER_WORD_10 = 10;
constexpr int BSGO_SOLDIER_WORD_15 = 15;
// The soldier's attack range (float) and aggression (int: 2 aggressive, 1 indifferent, other values
// cautious), set by scripts and read by the tactical-position search.
constexpr int BSGO_SOLDIER_WORD_ATTACK_RANGE = 17;
constexpr int BSGO_SOLDIER_WORD_AGGRESSION = 18;
// The grenade the soldier holds (its address), cleared by the AI when that grenade is destroyed.
constexpr int BSGO_SOLDIER_WORD_HELD_GRENADE = 34;
// The soldier values the Lua bindings read, in words the creation and the AI leave to the script.
constexpr int BSGO_SOLDIER_WORD_POSTURE = 48;
constexpr int BSGO_SOLDIER_WORD_LAST_BULLET_TYPE = 49;
constexpr int BSGO_SOLDIER_WORD_LAST_HIT_LOCATION = 50;
constexpr int BSGO_SOLDIER_WORD_LAST_HIT_INTENSITY = 51;
constexpr int BSGO_TANK_WORD_SCRIPT = 1;
constexpr int BSGO_ANIM_WORD_SCRIPT = 0;
constexpr int BSGO_DESTRUCTABLE_WORD_SCRIPT = 2;
constexpr int BSGO_PLAYER_WORD_SCRIPT = 3;

constexpr int BSGO_SOLDIER_WORDS = 52;
constexpr int BSGO_TANK_WORDS = 52;
constexpr int BSGO_ANIM_WORDS = 1;
constexpr int BSGO_DESTRUCTABLE_WORDS = 3;
constexpr int BSGO_PLAYER_WORDS = 9;

class BSGO_Soldier : public BSGO_Basic {
public:
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);
    void Destroy() override;
    u32* GetScriptData() override { return m_scriptData; }
    ISceneNode* GetSceneNode() override;
    _ProximityData* GetProximityData() override { return &m_proximity; }
    int GetScriptWordCount() const override { return BSGO_SOLDIER_WORDS; }
    void SetSoldier(CSoldierObject* soldier);
    CSoldierObject* GetSoldier() const;

    u32 m_scriptData[BSGO_SOLDIER_WORDS] = {};
    WeakPtr<CSoldierObject, SUBJECT_EVENT_DESTROYED> m_pSoldier;
    _ProximityData m_proximity;
};

class BSGO_Tank : public BSGO_Basic {
public:
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);
    void Destroy() override;
    u32* GetScriptData() override { return m_scriptData; }
    ISceneNode* GetSceneNode() override;
    _ProximityData* GetProximityData() override { return &m_proximity; }
    int GetScriptWordCount() const override { return BSGO_TANK_WORDS; }
    void SetHierObject(CHierObject* object);

    u32 m_scriptData[BSGO_TANK_WORDS] = {};
    WeakPtr<CHierObject, SUBJECT_EVENT_DESTROYED> m_pHierObject;
    _ProximityData m_proximity;
};

class BSGO_Anim : public BSGO_Basic {
public:
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);
    void Destroy() override;
    u32* GetScriptData() override { return m_scriptData; }
    ISceneNode* GetSceneNode() override;
    _ProximityData* GetProximityData() override { return &m_proximity; }
    int GetScriptWordCount() const override { return BSGO_ANIM_WORDS; }
    void SetAnimObject(CAnimObject* object);

    // One word of script data; the block is as long as the soldier's so that every pool-B element
    // shows scripts the same span of words and nothing past it.
    u32 m_scriptData[BSGO_SOLDIER_WORDS] = {};
    WeakPtr<CAnimObject, SUBJECT_EVENT_DESTROYED> m_pAnimObject;
    _ProximityData m_proximity;
};

class BSGO_Destructable : public BSGO_Basic {
public:
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);
    void Destroy() override;
    u32* GetScriptData() override { return m_scriptData; }
    ISceneNode* GetSceneNode() override { return m_pNode.Get(); }
    _ProximityData* GetProximityData() override { return &m_proximity; }
    int GetScriptWordCount() const override { return BSGO_DESTRUCTABLE_WORDS; }
    void SetSceneNode(ISceneNode* node) { m_pNode = node; }

    u32 m_scriptData[BSGO_DESTRUCTABLE_WORDS] = {};
    WeakPtr<ISceneNode, SUBJECT_EVENT_DESTROYED> m_pNode;
    _ProximityData m_proximity;
};

// The player's handle, a member of the player object: it is never deleted and its reference to the
// player is a plain pointer (no observer).
class BSGO_Player : public BSGO_Basic {
public:
    BSGO_Player();
    ~BSGO_Player() override;
    BSGO_Player(const BSGO_Player&) = delete;
    BSGO_Player& operator=(const BSGO_Player&) = delete;

    // Cleans the player object up, destroys the script object and clears both links.
    void Destroy() override;
    u32* GetScriptData() override { return m_scriptData; }
    ISceneNode* GetSceneNode() override;
    _ProximityData* GetProximityData() override { return &m_proximity; }
    int GetScriptWordCount() const override { return BSGO_PLAYER_WORDS; }
    void SetPlayer(CPlayerObject* player) { m_pPlayer = player; }
    CPlayerObject* GetPlayer() const { return m_pPlayer; }

    u32 m_scriptData[BSGO_PLAYER_WORDS] = {};
    CPlayerObject* m_pPlayer = nullptr;
    // The weapon the player last made current and its name CRC (recorded by `CycleWeapon`).
    CPlayerWeaponObject* m_pCurrentWeapon = nullptr;
    u32 m_currentWeaponCrc = 0;
    // Co-op: the player's third-person body, which scripts address through the player.
    WeakPtr<CAnimObject, SUBJECT_EVENT_DESTROYED> m_pBody;
    _ProximityData m_proximity;
};

// A handle without script data over any scene node: the local handle of a creating function (and of
// tests).
class BSGO_Dummy : public BSGO_Basic {
public:
    ISceneNode* GetSceneNode() override { return m_pNode.Get(); }
    _ProximityData* GetProximityData() override { return &m_proximity; }
    void SetSceneNode(ISceneNode* node) { m_pNode = node; }
    // Forgets the object and the triggers it was in (the holder is reused for another object).
    void Reset() {
        m_pNode = nullptr;
        m_proximity = _ProximityData();
    }

    WeakPtr<ISceneNode, SUBJECT_EVENT_DESTROYED> m_pNode;
    _ProximityData m_proximity;
};

// --- kind lists ---------------------------------------------------------------------------------------
extern BSGO_Basic* g_pGermanList;       // soldiers
extern BSGO_Basic* g_pTankList;
extern BSGO_Basic* g_pAnimatedMechList;
extern BSGO_Basic* g_pBoxList;          // destructables and collision volumes

// Pushes at the head.
void AddObjectToList(BSGO_Basic* object, BSGO_Basic** head);
// Links the neighbours to each other; the head moves on when the object is the head.
void RemoveObjectFromList(BSGO_Basic* object, BSGO_Basic** head);

// --- destruction --------------------------------------------------------------------------------------
// A script's request to destroy the object: the node marked for destruction, the script object's id
// -1 and event 380 at once to the script object of its trigger (when that trigger has one).
void DelayDestroyObject(BSGO_Basic* object);
// Marks the handle's scene node for destruction (2 frames); nothing without a node.
void AddObjectToDestroyList(BSGO_Basic* object);
constexpr unsigned short BSGO_EVENT_OBJECT_DESTROYED = 380;

// --- pools --------------------------------------------------------------------------------------------
constexpr int BSGO_POOL_A_ELEMENTS = 200;
constexpr int BSGO_POOL_B_ELEMENTS = 25;
constexpr int BSGO_VOLUME_ELEMENTS = 450;
constexpr int BSGO_ENVMOD_ELEMENTS = 50;
constexpr int BSGO_ANIMATED_VOLUME_ELEMENTS = 50;
// Bytes of one environment-modifier mechanic (collision volume) element.
constexpr int BSGO_ENVMOD_ELEMENT_BYTES = 256;

// An element of the volume pool made a box (its four rows' fourth components 1.0) or a sphere (its
// centre's fourth component 1.0); null when the pool is empty or not started.
CVolBox* AllocateBoxVolume();
CVolSphere* AllocateSphereVolume();
// Back to the volume pool; null and foreign memory are ignored.
void FreeBoxVolume(void* volume);
void FreeSphereVolume(void* volume);
int VolumesInUse();
// A raw element of the animated-volume pool, or null. `FreeAnimatedVolume` gives one back; null is
// ignored, and an address that is not an element of the pool is reported and ignored.
// `IsAnimatedVolumeBlock` tells whether an address is an element of the pool.
void* AllocateAnimatedVolume();
void FreeAnimatedVolume(void* volume);
bool IsAnimatedVolumeBlock(const void* block);
int AnimatedVolumesInUse();
// A raw element of the environment-modifier mechanic pool, or null; and back.
void* AllocateEnvModMechanic();
void FreeEnvModMechanic(void* element);
// Pool-B and pool-A elements in use (tests, debugging).
int BSGOPoolAInUse();
int BSGOPoolBInUse();

// Bytes the five pools need, each rounded up to a multiple of 16.
int CreateObjectGetMemoryRequirements();
// The pools laid into one block of script memory, the kind lists emptied, the soldier count, cap
// and queue and the dump container reset. Called by the scripting system's start-up.
void InitObjectCreators();
// The dump container released, the kind lists emptied; the pools end with the script memory.
void ShutdownObjectCreators();
