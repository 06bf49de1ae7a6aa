#pragma once
// The object factories of a level. `g_AnimObjFactory` builds animated objects (plain animated
// objects, soldiers, first-person weapons, animated players and bots) from the definitions of the
// level's resources 22, 23 and 33; `CStaticObjectFactory` (static members only) builds props,
// pickups, attachable objects, hierarchy parts, tanks and thrown objects from templates made of
// resources 24, 33, 22 (helmets), 35 and 20. Each family lives in a fixed pool (gameobject.h) sized
// from the level settings (resource 27) and resource 25.
//
// Life cycle. The Objects fix-up phase of a level load calls both `Init`s (on the background job
// thread, before anything is allocated); a restart in place calls both `Reset`s (every object of
// every pool freed in place; definitions and templates stay; the five shared static objects are made
// again); the level's end calls both `Shutdown`s. Everything else runs on the main thread.
//
// Level data is untrusted: a missing file, a refused collision, mesh or motion file, or a missing
// field gives a definition or template without that part (with a message where a file was named),
// never a crash. Unknown animated-object names give null silently; unknown static-object names fall
// back to the crate template (with messages) and, without one, to null (with a message).
//
// The animated-object factory also preloads the level's authored states (resource 10) into the
// state cache (`State::UnloadAll` empties it at shutdown), and keeps the character meshes' loaders
// (`AddDynamicLoaderToRelease`, at most 128) until `ReleaseDynamicLoaders`, the last step of `Init`,
// releases their link-time tables, newest first.

#include "source/Character/collisiondata.h"
#include "source/Character/mesh.h"
#include "source/Character/skeleton.h"
#include "source/object/animobject.h"
#include "source/object/gameobject.h"
#include "source/object/staticobject.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/prismloader.h"

#include <map>
#include <memory>
#include <vector>

struct LevelFileContentsStruct_;
struct LevelFileFields_;
struct MotionData;
class CThrownObject;
class CBotObject;

// Name CRCs the factories know.
constexpr u32 OBJECT_CRC_GRENADE = 0xA55DDA2D; // "Grenade"
constexpr u32 OBJECT_CRC_GRENADE_2 = 0x9D4E6449;
constexpr u32 OBJECT_CRC_STICK_GRENADE = 0x83674487;
constexpr u32 OBJECT_CRC_KNIFE = 0x7B81B72C; // "Knife"
constexpr u32 OBJECT_CRC_WRENCH = 0x60531A56;
constexpr u32 OBJECT_CRC_BAZOOKA = 0x55C5E1CF;
constexpr u32 OBJECT_CRC_CRATE = 0x27D935A1;

// The kind of a pickup (the pickup record's ninth word).
enum EPowerupType : int {
    POWERUP_NONE = 0,
    POWERUP_HEALTH = 1,
    POWERUP_AMMO = 2,
    POWERUP_WEAPON = 3,
};

// The pickup record a static object's template fills (and the dump-object container copies).
struct PickupInfo {
    s32 amount;                   // ammunition or health to add
    s32 itemCrc;                  // the weapon (or grenade) whose ammunition is added
    s32 messageNew;               // shown when the item is new to the collector (0 or less: none)
    s32 messageMore;              // shown when only ammunition is added (0 or less: none)
    s32 messagePickup;            // non-zero: the pickup sends a script message instead of giving health
    s32 valueA;                   // carried along
    s32 soundAlias;               // sound alias CRC played on the collector
    ptr32<BSObject> scriptObject; // the pickup's script object (the dump-object container's)
    s32 kind;                     // 3 a weapon pickup, 0 otherwise
};
static_assert(sizeof(PickupInfo) == 36);

// One animated-object definition (resource 22, 23 or 33).
struct CAnimObjDef {
    CAnimObjDef() = default;
    CAnimObjDef(const CAnimObjDef&) = delete;
    CAnimObjDef& operator=(const CAnimObjDef&) = delete;
    ~CAnimObjDef();

    CStaticMesh* attachedMesh = nullptr; // the helmet (owned); null when none
    CVector3 helmetOffset;
    Norv::Resource::Pointer<Norv::Character::CollisionData> collision; // hit locations; none when absent
    float scale = 1.0f;
    s32 alwaysVisible = 0;
    s32 nameCrc = 0;
    float sphereRadius = 0.0f;
    float sphereCentreY = 0.0f;
    float sphereCentreZ = 0.0f;
    const LevelFileContentsStruct_* resource = nullptr;
    Norv::Resource::Pointer<Norv::Character::SkeletonData> skeletonData;
    Norv::Resource::Pointer<Norv::Character::Mesh> bodyMesh;
    Norv::Resource::Pointer<Norv::Character::Mesh> headMesh;
};

// Makes a bot's body in the bot manager's storage (installed by the bot layer); null when none.
typedef CBotObject* (*AnimObjBotMaker)();

class CAnimObjectFactory {
public:
    static constexpr int kMaxLoadersToRelease = 128;
    // The object size of the soldier and animated-player pools: every soldier class fits.
    static constexpr int kSoldierObjectSize = 9216;
    static constexpr int kDefaultSoldiers = 15;
    static constexpr int kDefaultAnimObjects = 5;
    static constexpr int kDefaultPlayerWeapons = 6;
    static constexpr int kAnimatedPlayers = 4;

    CAnimObjectFactory() = default;
    CAnimObjectFactory(const CAnimObjectFactory&) = delete;
    CAnimObjectFactory& operator=(const CAnimObjectFactory&) = delete;
    ~CAnimObjectFactory() { Shutdown(); }

    void Init();
    void Reset();
    void Shutdown();
    bool IsInitialised() const { return m_bInitialised; }

    // A new object of definition `nameCrc` in the pool of its class, or null.
    CAnimObject* AllocateObject(unsigned int nameCrc, EObjectClass objectClass);
    // Shuts the object down and frees it in place; null does nothing.
    void ReleaseObject(CAnimObject* object);

    // Appends a loader to release after start-up; a 129th is refused (message), and so is none.
    bool AddDynamicLoaderToRelease(Norv::PrismLoader::Ptr loader);
    void ReleaseDynamicLoaders();
    size_t GetDynamicLoadersToRelease() const { return m_loadersToRelease.size(); }

    // The definition of `nameCrc` (signed order), or null.
    const CAnimObjDef* FindDefinition(u32 nameCrc) const;
    int GetDefinitionCount() const { return static_cast<int>(m_defs.size()); }
    CGameObjectFactory& SoldierPool() { return m_soldiers; }
    CGameObjectFactory& AnimObjectPool() { return m_animObjects; }
    CGameObjectFactory& PlayerWeaponPool() { return m_playerWeapons; }
    CGameObjectFactory& AnimatedPlayerPool() { return m_animatedPlayers; }

    // The bot layer's maker of bot bodies (`shooter`); without one class 4 answers null.
    static void SetBotMaker(AnimObjBotMaker maker) { s_botMaker = maker; }

    int m_initCount = 0;
    int m_resetCount = 0;

private:
    void InitAnimObject(CAnimObjDef& def, const LevelFileContentsStruct_* record);
    void InitLightAnimObject(CAnimObjDef& def, const LevelFileContentsStruct_* record);
    void InitPlayerWeapon(CAnimObjDef& def, const LevelFileContentsStruct_* record);
    void RegisterLocomotionRegions();
    void UnregisterLocomotionRegions();
    void LoadCollisionData(CAnimObjDef& def, const LevelFileContentsStruct_* record, int hard, int easy,
                           int medium);

    // Definitions sorted by name CRC (signed), and the collision files already restored.
    std::vector<std::unique_ptr<CAnimObjDef>> m_defs;
    std::map<const void*, Norv::Resource::Pointer<Norv::Character::CollisionData>> m_collisionFiles;
    CGameObjectFactory m_soldiers;
    CGameObjectFactory m_animObjects;
    CGameObjectFactory m_playerWeapons;
    CGameObjectFactory m_animatedPlayers;
    std::vector<Norv::PrismLoader::Ptr> m_loadersToRelease;
    bool m_bInitialised = false;
    static AnimObjBotMaker s_botMaker;
};

extern CAnimObjectFactory g_AnimObjFactory;
// Bots created through the factory (the bot layer's statistics).
extern int g_NumBotsCreated;

// One static-object template: a loadable static object or one hierarchy part.
struct StaticObjectTemplate {
    StaticObjectTemplate() = default;
    StaticObjectTemplate(StaticObjectTemplate&&) = default;
    StaticObjectTemplate& operator=(StaticObjectTemplate&&) = default;

    CAnyStaticMesh mesh;
    s32 nameCrc = 0;
    u32 kindFlags = 0;            // STATIC_OBJECT_KIND_* bits
    MotionData* motion = nullptr; // shared, owned by the motion-data cache
    const LevelFileContentsStruct_* resource = nullptr;
    const LevelFileContentsStruct_* secondResource = nullptr; // a helmet's character definition
    s32 objectNumber = -1;
    s32 itemCrc = 0, amount = 0, valueA = 0, soundAlias = 0, messageNew = 0, messageMore = 0,
        messagePickup = 0, pickupKind = 0;
    s32 aimable = 0;
    float aimValue = 0.0f;
    s32 objectValue = 0;
};

class CStaticObjectFactory {
public:
    static void Init();
    static void Reset();
    static void Shutdown();
    static bool IsInitialised() { return s_bInitialised; }

    static CStaticObject* AllocateStaticObject(int nameCrc, int objectNumber, PickupInfo* pickup);
    // `shooter_coop`: the definition CRC of a co-op weapon name ("COOP_Thompson") is the player
    // weapon's ("PlayerThompson"); any other CRC stays. `AllocateStaticObject` applies it first.
    static u32 CoopWeaponName(u32 nameCrc);
    static void DeallocateStaticObject(CStaticObject* object);
    static CStaticMesh* GetStaticMesh(int nameCrc, int objectNumber);
    static MotionData* GetMotionData(int nameCrc, int objectNumber);
    static bool DoesHelmetTypeStopBullets(int nameCrc);

    // The template of (nameCrc, objectNumber) in signed order, or null.
    static const StaticObjectTemplate* FindTemplate(int nameCrc, int objectNumber);

    static CGameObjectFactory m_StaticObjectFactory;
    static CGameObjectFactory m_ThrownObjectFactory;
    static CGameObjectFactory m_RecycledThrownObjectFactory;
    static CGameObjectFactory m_AttachObjectFactory;
    static CGameObjectFactory m_HierObjectFactory;
    static CGameObjectFactory m_HierAnimObjectFactory;
    static CGameObjectFactory m_TankObjectFactory;

private:
    static void MakeSharedObjects();
    static bool s_bInitialised;
};

extern StaticObjectTemplate* g_pStaticObjectTemplates;
extern int g_numTemplates;
// Static meshes of resource 24 whose first file is a ".msh" (the random-helmet choices).
extern int g_staticObjCount;
extern CStaticObject* g_pStaticObjectGrenade;
extern CStaticObject* g_pStaticObjectStickGrenade;
extern CStaticObject* g_pStaticObjectKnife;
extern CStaticObject* g_pStaticObjectWrench;
extern CStaticObject* g_pStaticObjectBazooka;

// The mesh of a template from a resource's file list: one file a plain mesh, more an animated mesh
// of one frame per file with `ticksPerFrame`. Files are loaded through the level repository; a
// missing or refused file leaves its frame (or the plain mesh) without a record.
void InitMeshData(CAnyStaticMesh& mesh, const LevelFileFields_* list, int ticksPerFrame);
