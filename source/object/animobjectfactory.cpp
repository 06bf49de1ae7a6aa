// The animated-object factory: definitions from the level's resources, the four pools, allocation
// and release, the authored states and the character meshes' loaders.
#include "source/object/objectfactory.h"

#include "lib/prism/shape.h"
#include "lib/system/mathfun.h"
#include "source/Character/state.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/objectcreation.h"
#include "source/BOT/botobject.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/system/tlt.h"
#include "source/tl/pvx_memory.h"
#include "source/volume/sphere.h"

#include <algorithm>
#include <cstdint>
#include <strings.h>

CAnimObjectFactory g_AnimObjFactory;
int g_NumBotsCreated = 0;
// While no maker is installed, AllocateObject returns null for bots.
AnimObjBotMaker CAnimObjectFactory::s_botMaker = nullptr;

namespace {

using Norv::Character::Mesh;
using MeshPointer = Norv::Resource::Pointer<Mesh>;

// A non-empty file name of a string field's value, else null.
const char* AnimDefFileName(const LevelFileContentsStruct_* record, int field, int index = 0) {
    // An empty string counts as no name, so callers need to test for null alone.
    const char* name = TLT_GetFieldString(record, field, index);
    return name && *name ? name : nullptr;
}

// A missing, zero or negative scale reads as 1, so a blank field does not shrink an object to
// nothing.
float AnimDefScale(const LevelFileContentsStruct_* record, int field) {
    if (TLT_GetFieldNumValues(record, field) <= 0) return 1.0f;
    const float scale = TLT_GetFieldFloat(record, field);
    return scale > 0.0f ? scale : 1.0f;
}

// True when the name ends in "msh" (any case).
bool AnimDefIsMshName(const char* name) {
    if (!name) return false;
    const size_t length = std::strlen(name);
    // The length test keeps the pointer from stepping back before the start of a short name. Just
    // the last three letters are compared, so the dot is not required.
    return length >= 3 && strcasecmp(name + length - 3, "msh") == 0;
}

// Binds every shape file of a list field to the mesh.
void AnimDefBindShapes(Mesh* mesh, const LevelFileContentsStruct_* record, int field) {
    if (!mesh) return;
    const int count = TLT_GetFieldNumValues(record, field);
    for (int i = 0; i < count; ++i) {
        const char* name = AnimDefFileName(record, field, i);
        if (!name) continue;
        int size = 0;
        void* file = TLT_LoadFromRepository(name, &size, nullptr);
        if (!file) {
            // A missing shape file is logged and skipped, and the remaining files of the list are
            // still bound. One that fails its check goes to TLT_FailLoad instead.
            DebugMsg("CAnimObjectFactory: shape file %s not found\n", name);
            continue;
        }
        if (SHAPE_checkfile(file, static_cast<unsigned>(size), name) != 1) {
            TLT_FailLoad("ERROR: level file %s refused\n", name);
            continue;
        }
        // The bytes are treated as a ShapeFile only after the check above has accepted them.
        mesh->Bind(static_cast<ShapeFile*>(file));
    }
}

void AnimDefHideParts(Mesh* mesh, const LevelFileContentsStruct_* record, int field) {
    if (!mesh) return;
    const int count = TLT_GetFieldNumValues(record, field);
    for (int i = 0; i < count; ++i)
        if (const char* part = TLT_GetFieldString(record, field, i)) mesh->Hide(part);
}

// A character or weapon mesh over a file of the level archive. The factory makes its meshes while
// the level loads, before it releases the model objects' link-time tables, so a mesh whose file is
// there but yields no model is damaged (the object refused, or no model in it): that ends the
// level load, as a refused shape file does. A missing file leaves the mesh empty.
MeshPointer AnimDefMesh(const char* name) {
    // A record without a mesh name gives an empty pointer; the hide and bind helpers accept the
    // null mesh that results.
    if (!name) return MeshPointer();
    MeshPointer mesh = Mesh::Alloc(name, true);
    if (!mesh || mesh->GetModel()) return mesh;
    int size = 0;
    // This load only tells a missing file from a damaged one; the data it returns is not used.
    if (!TLT_LoadFileFromLevelBigFile(name, &size))
        DebugMsg("CAnimObjectFactory: mesh %s not found\n", name);
    else
        TLT_FailLoad("ERROR: level file %s refused\n", name);
    return mesh;
}

// A static mesh over a file of the level archive (null when it is missing or refused).
CStaticMesh* AnimDefStaticMesh(const char* name) {
    int size = 0;
    bool prepared = false;
    void* file = TLT_LoadFromRepository(name, &size, &prepared);
    if (!file) {
        DebugMsg("CAnimObjectFactory: static mesh %s not found\n", name);
        return nullptr;
    }
    // A negative size becomes 0 before the unsigned cast, so the check cannot be told of a huge
    // file.
    if (!StaticMeshRecordCheck(file, static_cast<u32>(size > 0 ? size : 0), name)) return nullptr;
    // The caller takes ownership of the new mesh. For a helmet that is the definition, whose
    // destructor deletes it.
    return PVX_NEW(CStaticMesh)(static_cast<StaticMesh*>(file), !prepared);
}

// The pool size of a settings field; `fallback` when it is not positive.
int AnimPoolCount(int field, int fallback) {
    // Only the first level settings record is consulted.
    LevelFileContentsStruct_* settings = TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr);
    const int count = TLT_GetFieldInt(settings, field);
    return count > 0 ? count : fallback;
}

// Folds over the types and keeps the largest size, with atLeast as the floor. A floor of 0 gives
// plain sizeof for a single type, while a floor above every sizeof wins.
template <typename... T> constexpr int AnimPoolObjectSize(int atLeast) {
    int size = atLeast;
    ((size = std::max(size, static_cast<int>(sizeof(T)))), ...);
    return size;
}

void AnimObjPrintAddress(const char* format, int objectClass, const void* object) {
    // The address is cut to an unsigned int for the 0x%08x format, so on a 64-bit platform the log
    // shows only its lower half.
    DebugMsg(format, objectClass, static_cast<unsigned>(reinterpret_cast<uintptr_t>(object)));
}

} // namespace

CAnimObjDef::~CAnimObjDef() {
    // The helmet mesh is a raw pointer that the definition owns; soldiers made from the definition
    // merely borrow it.
    delete attachedMesh;
}

// Fills a definition from a full animated object record. Field numbers are specific to each record
// type: the name CRC is field 14 here, 3 in a light record and 9 in a weapon record. The body
// takes shapes from fields 2 and 22, the head from field 4, and both hide the parts listed in
// field 21.
void CAnimObjectFactory::InitAnimObject(CAnimObjDef& def, const LevelFileContentsStruct_* record) {
    if (const char* skeleton = AnimDefFileName(record, 0))
        def.skeletonData = Norv::Character::SkeletonData::Alloc(skeleton);
    def.bodyMesh = AnimDefMesh(AnimDefFileName(record, 1));
    def.headMesh = AnimDefMesh(AnimDefFileName(record, 3));
    AnimDefHideParts(def.bodyMesh.Get(), record, 21);
    AnimDefHideParts(def.headMesh.Get(), record, 21);
    AnimDefBindShapes(def.bodyMesh.Get(), record, 2);
    AnimDefBindShapes(def.headMesh.Get(), record, 4);
    AnimDefBindShapes(def.bodyMesh.Get(), record, 22);
    const char* helmet = AnimDefFileName(record, 7);
    // The cheat replaces an authored helmet and does not add one to a record that has none.
    // g_staticObjCount must already be counted, which Init does before it fills the definitions.
    if (helmet && g_cheats.IsOn(CHEAT_RANDOM_HELMETS) && g_staticObjCount > 0) {
        // The r-th static mesh of the level whose first file is a ".msh".
        const long long r = MathFunRandomI64(1, g_staticObjCount);
        long long seen = 0;
        for (LevelFileContentsStruct_* mesh = TLT_FindNextResourceByType(TLT_RES_STATIC_MESH, nullptr); mesh;
             mesh = TLT_FindNextResourceByType(TLT_RES_STATIC_MESH, mesh)) {
            const char* first = TLT_GetFieldString(mesh, 1, 0);
            // The counter moves only on a matching name, using the same test that produced
            // g_staticObjCount. With r = 2 the second matching mesh is taken, however many others
            // lie between. If the walk ends without reaching r, the authored helmet stays.
            if (AnimDefIsMshName(first) && ++seen == r) {
                helmet = first;
                break;
            }
        }
    }
    if (helmet) def.attachedMesh = AnimDefStaticMesh(helmet);
    def.helmetOffset.Set(TLT_GetFieldFloat(record, 8), TLT_GetFieldFloat(record, 9),
                         TLT_GetFieldFloat(record, 10));
    // The field numbers are passed in the order hard, easy, medium, not in order of difficulty.
    LoadCollisionData(def, record, 11, 12, 13);
    def.scale = AnimDefScale(record, 23);
    def.nameCrc = TLT_GetFieldInt(record, 14);
}

// The light record has no head or helmet. It supplies the sphere instead, from which
// AllocateObject builds the collision volumes of a plain animated object; a radius of 0 means no
// sphere.
void CAnimObjectFactory::InitLightAnimObject(CAnimObjDef& def, const LevelFileContentsStruct_* record) {
    if (const char* skeleton = AnimDefFileName(record, 0))
        def.skeletonData = Norv::Character::SkeletonData::Alloc(skeleton);
    def.bodyMesh = AnimDefMesh(AnimDefFileName(record, 1));
    AnimDefHideParts(def.bodyMesh.Get(), record, 7);
    AnimDefBindShapes(def.bodyMesh.Get(), record, 2);
    def.nameCrc = TLT_GetFieldInt(record, 3);
    LoadCollisionData(def, record, 4, 5, 6);
    def.scale = AnimDefScale(record, 8);
    def.alwaysVisible = TLT_GetFieldInt(record, 9);
    def.sphereRadius = TLT_GetFieldFloat(record, 10);
    def.sphereCentreZ = TLT_GetFieldFloat(record, 11);
    def.sphereCentreY = TLT_GetFieldFloat(record, 12);
}

// Reads just the skeleton, body, shapes and name. Everything else keeps the value a new
// CAnimObjDef starts with, and the weapon reads its own properties from the same record when it is
// allocated.
void CAnimObjectFactory::InitPlayerWeapon(CAnimObjDef& def, const LevelFileContentsStruct_* record) {
    if (const char* skeleton = AnimDefFileName(record, 0))
        def.skeletonData = Norv::Character::SkeletonData::Alloc(skeleton);
    def.bodyMesh = AnimDefMesh(AnimDefFileName(record, 1));
    AnimDefBindShapes(def.bodyMesh.Get(), record, 5);
    def.nameCrc = TLT_GetFieldInt(record, 9);
}

// Picks one collision file by difficulty. The hard file is the required one: without it the
// definition gets no collision data, even if the other two fields are filled.
void CAnimObjectFactory::LoadCollisionData(CAnimObjDef& def, const LevelFileContentsStruct_* record, int hard,
                                           int easy, int medium) {
    const char* name = AnimDefFileName(record, hard);
    if (!name) return;
    int field = hard;
    // Multiplayer uses the easy file whatever difficulty is set.
    if (g_bInMultiplayerMode) {
        field = easy;
    } else {
        // The values 1, 2 and 3 select the easy, medium and hard fields. For any other value,
        // field still holds the hard one set above.
        switch (g_GameSettings.Get_currentDifficulty()) {
        case 1:
            field = easy;
            break;
        case 2:
            field = medium;
            break;
        case 3:
            field = hard;
            break;
        default:
            DebugMsg("Unknown difficulty level.  Assuming Level Hard\n");
            break;
        }
    }
    // An empty field for the chosen difficulty falls back to the hard file. With difficulty 1, a
    // hard file and no easy file, the hard file is loaded.
    if (const char* chosen = AnimDefFileName(record, field)) name = chosen;
    int size = 0;
    void* file = TLT_LoadFromRepository(name, &size, nullptr);
    if (!file) {
        DebugMsg("CAnimObjectFactory: collision file %s not found\n", name);
        return;
    }
    // Restored once; every definition naming the file shares the data.
    auto found = m_collisionFiles.find(file);
    if (found == m_collisionFiles.end())
        found = m_collisionFiles
                    .emplace(file, Norv::Character::CollisionData::Restore(
                                       file, static_cast<u32>(size > 0 ? size : 0), name))
                    .first;
    def.collision = found->second;
}

// Builds everything the factory hands out, in an order that matters: old state is torn down,
// helmets are counted, definitions are filled and sorted, pools are sized, and only then are the
// script regions registered. The initialised flag is set last.
void CAnimObjectFactory::Init() {
    // A second Init replaces the definitions and pools; the loaders listed so far stay for step 7.
    UnregisterLocomotionRegions();
    m_soldiers.Shutdown();
    m_animObjects.Shutdown();
    m_playerWeapons.Shutdown();
    m_animatedPlayers.Shutdown();
    // The definitions are dropped after the pools, because soldiers in a pool may still point at a
    // helmet mesh that a definition deletes.
    m_defs.clear();
    m_collisionFiles.clear();
    ++m_initCount;
    // Count the definitions, and the helmet choices of the random-helmets cheat.
    int definitions = 0;
    // These are the same three types that are filled below, so the reserve covers the whole list.
    for (int type : {TLT_RES_ANIM_OBJECT_DEF, TLT_RES_LIGHT_ANIM, TLT_RES_PLAYER_WEAPONS})
        for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(type, nullptr); r;
             r = TLT_FindNextResourceByType(type, r))
            ++definitions;
    // This count has to be ready before the definitions are filled, as InitAnimObject draws its
    // random helmet from it.
    g_staticObjCount = 0;
    for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(TLT_RES_STATIC_MESH, nullptr); r;
         r = TLT_FindNextResourceByType(TLT_RES_STATIC_MESH, r))
        if (AnimDefIsMshName(TLT_GetFieldString(r, 1, 0))) ++g_staticObjCount;

    // The definitions, sorted by name CRC (signed).
    m_defs.reserve(static_cast<size_t>(definitions));
    // Makes a definition for each record of one type through the given init method. Each is
    // allocated on its own, so growing or sorting the vector moves the pointers and leaves the
    // definitions where they are.
    auto fill = [this](int type,
                       void (CAnimObjectFactory::*init)(CAnimObjDef&, const LevelFileContentsStruct_*)) {
        for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(type, nullptr); r;
             r = TLT_FindNextResourceByType(type, r)) {
            auto def = std::make_unique<CAnimObjDef>();
            // The record is kept because AllocateObject reads more fields from it later; it must
            // stay loaded as long as the definition is in use.
            def->resource = r;
            (this->*init)(*def, r);
            m_defs.push_back(std::move(def));
        }
    };
    fill(TLT_RES_ANIM_OBJECT_DEF, &CAnimObjectFactory::InitAnimObject);
    fill(TLT_RES_LIGHT_ANIM, &CAnimObjectFactory::InitLightAnimObject);
    fill(TLT_RES_PLAYER_WEAPONS, &CAnimObjectFactory::InitPlayerWeapon);
    // The order must match the signed search in FindDefinition: a CRC of 0xFFFFFFFF is -1 and
    // sorts before 1. The sort is stable, so definitions with equal CRCs keep their fill order and
    // the search finds the earliest, a full object before a light one and a light one before a
    // weapon.
    std::stable_sort(m_defs.begin(), m_defs.end(),
                     [](const auto& a, const auto& b) { return a->nameCrc < b->nameCrc; });

    // The pools.
    m_soldiers.Init(AnimPoolObjectSize<CSoldierObject>(kSoldierObjectSize),
                    AnimPoolCount(46, kDefaultSoldiers), 0.0f);
    m_animObjects.Init(AnimPoolObjectSize<CAnimObject>(0), AnimPoolCount(56, kDefaultAnimObjects), 0.0f);
    m_playerWeapons.Init(AnimPoolObjectSize<CPlayerWeaponObject>(0), AnimPoolCount(57, kDefaultPlayerWeapons),
                         0.0f);
    m_animatedPlayers.Init(AnimPoolObjectSize<CAnimatedPlayer>(kSoldierObjectSize), kAnimatedPlayers, 0.0f);
    // Needs the pools in place, because the regions lie inside their slots.
    RegisterLocomotionRegions();

    // The authored states stay in the state cache after the reference here is dropped.
    for (LevelFileContentsStruct_* record = TLT_FindNextResourceByType(TLT_RES_STATE_GRAPH, nullptr); record;
         record = TLT_FindNextResourceByType(TLT_RES_STATE_GRAPH, record)) {
        const char* name = AnimDefFileName(record, 0);
        if (!name) continue;
        Norv::Resource::Pointer<Norv::Character::State> state = Norv::Character::State::Load(name);
        if (state)
            DebugMsg("CAnimObjectFactory: state \"%s\" loaded with %u substates\n",
                     state->GetFileName().c_str(), state->GetSubstateCount());
    }
    // The level's objects are made from here on: the meshes' link-time tables can go.
    ReleaseDynamicLoaders();
    m_bInitialised = true;
}

// Resets the pools alone. The definitions and collision data stay, so objects can be allocated
// again without another Init.
void CAnimObjectFactory::Reset() {
    ++m_resetCount;
    m_soldiers.Reset();
    m_animObjects.Reset();
    m_playerWeapons.Reset();
    m_animatedPlayers.Reset();
}

void CAnimObjectFactory::Shutdown() {
    // The flag is set at the very end of Init, so the states are unloaded only after an Init that
    // ran to completion.
    if (m_bInitialised) Norv::Character::State::UnloadAll();
    UnregisterLocomotionRegions();
    m_soldiers.Shutdown();
    m_animObjects.Shutdown();
    m_playerWeapons.Shutdown();
    m_animatedPlayers.Shutdown();
    m_defs.clear();
    m_collisionFiles.clear();
    m_loadersToRelease.clear();
    m_bInitialised = false;
}

// Scripts read a soldier's locomotion record in place: one read-only region per pool covers that
// record of every slot (the region table is too small for one per soldier).
void CAnimObjectFactory::RegisterLocomotionRegions() {
    // The payload is the size of one locomotion record, and the offset is its place inside the
    // object; both are the same for the two pools because one record type is used.
    const u32 payload = static_cast<u32>(sizeof(CSoldierObject::SLocomotionInfo));
    const std::size_t offset = CSoldierObject::LocomotionInfoOffset();
    for (CGameObjectFactory* pool : {&m_soldiers, &m_animatedPlayers}) {
        SGameObjectSlot* first = pool->GetSlot(0);
        // A pool without slots has no memory to expose.
        if (!first) continue;
        // Consecutive records lie one slot apart, header included. For example, with a 16-byte
        // header, 1000-byte objects and an offset of 200, the records start 216 and 1232 bytes
        // after the first slot.
        const u32 stride = static_cast<u32>(CGameObjectFactory::kSlotHeaderBytes + pool->GetObjectSize());
        BSRegisterScriptRegionStrided(reinterpret_cast<u8*>(first) + CGameObjectFactory::kSlotHeaderBytes + offset,
                                      stride, payload, static_cast<u32>(pool->GetSlotCount()), false,
                                      pool == &m_soldiers ? "soldier locomotion" : "body locomotion");
    }
}

// Rebuilds the start address given at registration, which is what identifies a region. This works
// only while the pools still have their slots, so it has to run before they shut down.
void CAnimObjectFactory::UnregisterLocomotionRegions() {
    const std::size_t offset = CSoldierObject::LocomotionInfoOffset();
    for (CGameObjectFactory* pool : {&m_soldiers, &m_animatedPlayers})
        if (SGameObjectSlot* first = pool->GetSlot(0))
            BSUnregisterScriptRegion(reinterpret_cast<u8*>(first) + CGameObjectFactory::kSlotHeaderBytes + offset);
}

// Binary search in the list sorted by Init, with the key converted to signed to match that order.
// It returns null for an unknown name; the pointer stays valid until the next Init or Shutdown
// clears the definitions.
const CAnimObjDef* CAnimObjectFactory::FindDefinition(u32 nameCrc) const {
    const s32 key = static_cast<s32>(nameCrc);
    auto it =
        std::lower_bound(m_defs.begin(), m_defs.end(), key,
                         [](const std::unique_ptr<CAnimObjDef>& def, s32 k) { return def->nameCrc < k; });
    return it != m_defs.end() && (*it)->nameCrc == key ? it->get() : nullptr;
}

// Takes an object from the storage of its class, then dresses it from the definition with the
// given name. The result is null for a grenade, an unknown name, an unlisted class, or when the
// storage gives no object.
CAnimObject* CAnimObjectFactory::AllocateObject(unsigned int nameCrc, EObjectClass objectClass) {
    // Grenades are never animated objects.
    if (nameCrc == OBJECT_CRC_GRENADE || nameCrc == OBJECT_CRC_GRENADE_2 ||
        nameCrc == OBJECT_CRC_STICK_GRENADE)
        return nullptr;
    // The definition is looked up before any pool is touched, so an unknown name does not use up a
    // slot.
    const CAnimObjDef* def = FindDefinition(nameCrc);
    if (!def) return nullptr;
    // The object from the pool of its class (bots from the bot layer's storage).
    CAnimObject* object = nullptr;
    switch (objectClass) {
    case OBJECT_CLASS_ANIM:
        object = m_animObjects.AllocateGameObject<CAnimObject>();
        break;
    case OBJECT_CLASS_SOLDIER:
        object = m_soldiers.AllocateGameObject<CSoldierObject>();
        break;
    case OBJECT_CLASS_PLAYER_WEAPON: {
        CPlayerWeaponObject* weapon = m_playerWeapons.AllocateGameObject<CPlayerWeaponObject>();
        // The properties come straight from the weapon's record and are set before the shared Init
        // call below.
        if (weapon) weapon->InitProperties(def->resource);
        object = weapon;
        break;
    }
    case OBJECT_CLASS_ANIMATED_PLAYER:
        object = m_animatedPlayers.AllocateGameObject<CAnimatedPlayer>();
        break;
    case OBJECT_CLASS_BOT:
        // `shooter_coop` has no bots, whatever hook is installed.
        object = s_botMaker && !IsCoopProgram() ? s_botMaker() : nullptr;
        // The count goes up for each bot made; ReleaseObject does not lower it.
        if (object) ++g_NumBotsCreated;
        break;
    }
    if (!object) return nullptr;
    // The skeleton, Init, then the body, hit locations, scale and visibility.
    if (def->skeletonData) object->GetSkeletonObject().Bind(def->skeletonData);
    object->Init();
    object->BindMesh(def->bodyMesh);
    object->BindLocationCollision(def->collision.Get());
    object->m_scale = def->scale;
    object->m_alwaysVisible = def->alwaysVisible;
    // Heads and helmets.
    if (objectClass == OBJECT_CLASS_SOLDIER || objectClass == OBJECT_CLASS_BOT ||
        objectClass == OBJECT_CLASS_ANIMATED_PLAYER) {
        // The result is used without a test, so the bot maker must return an object that is a
        // soldier as well.
        CSoldierObject* soldier = object->AsSoldierObject();
        soldier->BindHeadMesh(def->headMesh);
        // The mesh stays owned by the definition, so the definition has to outlive the soldier.
        soldier->AttachMesh(def->attachedMesh, "head");
        soldier->SetHelmetOffset(def->helmetOffset);
        if (objectClass != OBJECT_CLASS_ANIMATED_PLAYER) {
            // Fields 17 and 18 count only when field 15 is not zero; otherwise the soldier keeps
            // its own values.
            if (TLT_GetFieldInt(def->resource, 15) != 0) {
                // The field holds a percentage: 50 becomes a scale of 0.5.
                soldier->m_helmetDamageScale = static_cast<float>(TLT_GetFieldInt(def->resource, 17)) * 0.01f;
                soldier->m_helmetChance = TLT_GetFieldInt(def->resource, 18);
            }
            // The sense is inverted: a zero in field 19 sets the flag.
            soldier->m_bField19Flag = TLT_GetFieldInt(def->resource, 19) == 0;
        }
    }
    // The collision sphere of a plain animated object; without both spheres it does not collide.
    if (objectClass == OBJECT_CLASS_ANIM) {
        // Collision starts switched off and is turned on only once both spheres are in place.
        object->SetCollisionId(CLSN_NONE);
        if (def->sphereRadius != 0.0f) {
            // Two spheres are needed because AttemptUpdate transforms the local one into the world
            // one at each step. The second is requested only if the first was obtained.
            auto* local = static_cast<CVolSphere*>(AllocateSphereVolume());
            auto* world = local ? static_cast<CVolSphere*>(AllocateSphereVolume()) : nullptr;
            if (local && world) {
                const CVector3 centre(0.0f, def->sphereCentreY, def->sphereCentreZ);
                *local = CVolSphere(centre, def->sphereRadius);
                *world = CVolSphere(centre, def->sphereRadius);
                object->m_pLocalVolume = local;
                object->m_pWorldVolume = world;
                object->SetCollisionId(CLSN_FACTORY_OBJECT);
            } else {
                DebugMsg("CAnimObjectFactory: no sphere volume left for object 0x%08x; it does not collide\n",
                         nameCrc);
                // The local sphere is the only one that can be held here, as a failed second
                // request is what leaves the pair incomplete.
                FreeSphereVolume(local);
            }
        }
    }
    AnimObjPrintAddress("*** Animation Object Factory Allocation, type: %d, addr: 0x%08x\n", objectClass,
                        object);
    return object;
}

// Shuts the object down before destroying it. The log line comes first because it reads the script
// object while the object is still intact. A null object is ignored.
void CAnimObjectFactory::ReleaseObject(CAnimObject* object) {
    if (!object) return;
    DebugMsg("*** Animation Object Factory Release, addr: 0x%08x bsobject: %p\n",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(object)),
             static_cast<void*>(object->GetScriptObject()));
    object->Shutdown();
    object->IGO_Destroy();
}

// Keeps a loader until ReleaseDynamicLoaders runs. A false result means the loader was not listed,
// either because it is empty or because the list is full, so its tables will not be released from
// here.
bool CAnimObjectFactory::AddDynamicLoaderToRelease(Norv::PrismLoader::Ptr loader) {
    if (!loader || !loader->mpLoader) return false;
    if (m_loadersToRelease.size() >= static_cast<size_t>(kMaxLoadersToRelease)) {
        DebugMsg("CAnimObjectFactory::AddDynamicLoaderToRelease: %d loaders listed already; not added\n",
                 kMaxLoadersToRelease);
        return false;
    }
    m_loadersToRelease.push_back(std::move(loader));
    return true;
}

void CAnimObjectFactory::ReleaseDynamicLoaders() {
    // Loaders are released in the reverse of the order in which they were listed. Clearing the
    // list afterwards keeps a second call from releasing them again.
    for (auto it = m_loadersToRelease.rbegin(); it != m_loadersToRelease.rend(); ++it)
        (*it)->mpLoader->Release();
    m_loadersToRelease.clear();
}
