// The weapon factory: the weapon map, meshes and sprites, the weapon pool and the muzzle flashes.
#include "source/weapons/weaponfactory.h"

#include "source/gfx/sprite.h"
#include "source/object/objectfactory.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/system/tlt.h"
#include "source/weapons/weapon.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

// Loads a level's weapon records, with their sprites and meshes, and hands out weapons from a
// pool. The map m_weapons is the centre: the loaders fill it and attach a sprite and mesh pointer
// to each record that has one, and the create methods look a record up by CRC and pass it to a
// weapon taken from the pool. Init must load the records first, since the sprite and mesh loaders
// walk the map. Shutdown deletes the sprites before the records that point at them.
CWeaponFactory g_WeaponFactory;
CStaticObject* g_pStaticObjectMuzzleFlashNPC = nullptr;
CStaticObject* g_pStaticObjectMuzzleFlashPlayer = nullptr;

// --- loaders -------------------------------------------------------------------------------------

bool CWeaponFactory::LoadWeaponParameters() {
    SWeaponParamsFile file;
    const bool ok = WeaponParams_LoadLevelFile(WEAPON_PARAMS_READ_WEAPONS, file);
    // A load that fails leaves the list empty, so nothing is added then.
    for (const WeaponProperties_struct& record : file.weapons) m_weapons.emplace(record.crc, record); // first wins
    return ok;
}

// Walks the map in key order, so by the time a name repeats, the earlier record already holds its
// sprite. With keys 5 and 9 both naming "gun", 5 creates the sprite and 9 copies the pointer.
void CWeaponFactory::LoadWeaponGUISprites() {
    for (auto it = m_weapons.begin(); it != m_weapons.end(); ++it) {
        WeaponProperties_struct& record = it->second;
        record.sprite = nullptr;
        if (!record.spriteName[0]) continue;
        bool shared = false;
        for (auto earlier = m_weapons.begin(); earlier != it; ++earlier) {
            // The comparison stops at the field size, so it stays within the field even without a
            // terminator.
            if (std::strncmp(earlier->second.spriteName, record.spriteName, sizeof record.spriteName) == 0) {
                record.sprite = earlier->second.sprite;
                shared = true;
                break;
            }
        }
        if (!shared) record.sprite = new CSprite(record.spriteName, CSprite::LOAD_FROM_LEVEL);
    }
}

// Works in two passes because the records keep pointers into the mesh array, which therefore can't
// grow later. The first pass counts the distinct names: weapons naming a, b and a need two meshes,
// and the first and third share one.
void CWeaponFactory::LoadWeaponObjects() {
    // Distinct mesh names, in key order.
    std::map<std::string, CStaticMesh*> meshes;
    for (const auto& [crc, record] : m_weapons) {
        (void)crc;
        if (record.meshName[0]) meshes.emplace(std::string(record.meshName, strnlen(record.meshName, sizeof record.meshName)), nullptr);
    }
    m_numMeshes = 0;
    m_pMeshes.reset(meshes.empty() ? nullptr : new CStaticMesh[meshes.size()]);
    for (auto& [crc, record] : m_weapons) {
        (void)crc;
        record.mesh = nullptr;
        if (!record.meshName[0]) continue;
        auto found = meshes.find(std::string(record.meshName, strnlen(record.meshName, sizeof record.meshName)));
        if (found == meshes.end()) continue;
        // A null here means the name has not been loaded yet or its load failed; after a failure
        // the next weapon with that name tries again.
        if (found->second) {
            record.mesh = found->second;
            continue;
        }
        int size = 0;
        bool alreadyLoaded = false;
        void* data = TLT_LoadFromRepository(record.meshName, &size, &alreadyLoaded);
        if (!data) {
            if (IsCoopProgram())
                DebugMsg("Unable to load weapon mesh [%s]\n", record.meshName);
            else
                DebugMsg("CWeaponFactory: weapon mesh %s not found; the weapon is not drawn\n", record.meshName);
            continue;
        }
        if (!StaticMeshRecordCheck(data, static_cast<u32>(size > 0 ? size : 0), record.meshName)) continue;
        // A slot is taken only once the data has passed the check, so loaded meshes fill the array
        // from 0 without gaps and m_numMeshes can end below the array size.
        CStaticMesh& mesh = m_pMeshes[static_cast<size_t>(m_numMeshes++)];
        mesh.Init(data, !alreadyLoaded);
        found->second = &mesh;
        record.mesh = &mesh;
    }
}

void CWeaponFactory::DeleteWeaponGUISprites() {
    for (auto it = m_weapons.begin(); it != m_weapons.end(); ++it) {
        CSprite* sprite = it->second.sprite;
        if (!sprite) continue;
        bool earlier = false;
        // A shared sprite is deleted at the first record that holds it. For sprites A, B, A the
        // third record finds A at the first and leaves it alone.
        for (auto e = m_weapons.begin(); e != it && !earlier; ++e) earlier = e->second.sprite.get() == sprite;
        if (!earlier) delete sprite;
    }
    // The pointers are cleared only after the whole walk, because the search above compares them;
    // clearing them on the way would make a shared sprite look new and delete it twice.
    for (auto& entry : m_weapons) entry.second.sprite = nullptr;
}

void CWeaponFactory::DeleteWeaponParameters() {
    m_weapons.clear();
}

// --- life ----------------------------------------------------------------------------------------

void CWeaponFactory::MakeMuzzleFlashes() {
    // The old pointers are overwritten without a release, so the previous flashes must be gone by
    // now: Init runs Shutdown first, and Reset relies on the emptied static-object pools.
    g_pStaticObjectMuzzleFlashNPC =
        CStaticObjectFactory::AllocateStaticObject(static_cast<int>(MUZZLE_FLASH_NPC_CRC), -1, nullptr);
    g_pStaticObjectMuzzleFlashPlayer =
        CStaticObjectFactory::AllocateStaticObject(static_cast<int>(MUZZLE_FLASH_PLAYER_CRC), -1, nullptr);
}

void CWeaponFactory::ReleaseMuzzleFlashes() {
    // A static-object factory already shut down has freed its objects, the flashes with them.
    if (!CStaticObjectFactory::IsInitialised()) {
        g_pStaticObjectMuzzleFlashNPC = nullptr;
        g_pStaticObjectMuzzleFlashPlayer = nullptr;
        return;
    }
    if (g_pStaticObjectMuzzleFlashNPC) CStaticObjectFactory::DeallocateStaticObject(g_pStaticObjectMuzzleFlashNPC);
    if (g_pStaticObjectMuzzleFlashPlayer)
        CStaticObjectFactory::DeallocateStaticObject(g_pStaticObjectMuzzleFlashPlayer);
    g_pStaticObjectMuzzleFlashNPC = nullptr;
    g_pStaticObjectMuzzleFlashPlayer = nullptr;
}

// Starts with Shutdown, so a second Init replaces the first one's data. With no weapon records the
// pool and the flashes are still made.
void CWeaponFactory::Init() {
    Shutdown();
    m_bHadStaticObjects = CStaticObjectFactory::IsInitialised();
    LoadWeaponParameters();
    LoadWeaponGUISprites();
    LoadWeaponObjects();
    // A slot is never smaller than the class itself, should CWeapon outgrow POOL_OBJECT_BYTES.
    m_pool.Init(std::max(POOL_OBJECT_BYTES, static_cast<int>(sizeof(CWeapon))), POOL_OBJECTS, 0.0f);
    m_bInitialised = true;
    MakeMuzzleFlashes();
}

// Records, sprites and meshes survive a reset, so nothing is read again.
void CWeaponFactory::Reset() {
    m_pool.Reset();
    // The static-object factory's own reset has emptied its pools, the flashes with them.
    MakeMuzzleFlashes();
}

void CWeaponFactory::Shutdown() {
    // Init also comes through here before anything has been made, and the flag keeps the release
    // for a factory that was set up.
    if (m_bInitialised) ReleaseMuzzleFlashes();
    g_pStaticObjectMuzzleFlashNPC = nullptr;
    g_pStaticObjectMuzzleFlashPlayer = nullptr;
    DeleteWeaponGUISprites();
    DeleteWeaponParameters();
    m_pMeshes.reset();
    m_numMeshes = 0;
    m_pool.Shutdown();
    m_bInitialised = false;
}

// --- weapons -------------------------------------------------------------------------------------

WeaponProperties_struct* CWeaponFactory::GetWeaponPropertiesByCRC(int crc, int* out) {
    if (out) *out = -1;
    auto found = m_weapons.find(crc);
    return found == m_weapons.end() ? nullptr : &found->second;
}

CWeapon* CWeaponFactory::MakeWeapon(int crc, WeaponProperties_struct* record, ISceneNode* owner, int ammo) {
    CWeapon* weapon = m_pool.AllocateGameObject<CWeapon>();
    if (!weapon) return nullptr;
    // The CRC asked for is passed on even when the record belongs to another weapon, as in the
    // fallback of CreateWeaponByCRC.
    weapon->Init(crc, record, owner, ammo);
    return weapon;
}

CWeapon* CWeaponFactory::CreateWeapon(int crc, ISceneNode* owner, int ammo) {
    WeaponProperties_struct* record = GetWeaponPropertiesByCRC(crc, nullptr);
    if (!record) {
        // No weapon without its record: every use of the weapon reads it.
        DebugMsg("no properties for weapon with crc: 0x%x \n", static_cast<unsigned>(crc));
        return nullptr;
    }
    return MakeWeapon(crc, record, owner, ammo);
}

CWeapon* CWeaponFactory::CreateWeaponByCRC(int crc, ISceneNode* owner, int ammo) {
    WeaponProperties_struct* record = GetWeaponPropertiesByCRC(crc, nullptr);
    if (!record) {
        // The empty check must come before begin() is dereferenced below.
        if (crc == 0 || m_weapons.empty()) return nullptr;
        // Keys are signed, so a CRC with its top bit set sorts first: of 0x00000010 and
        // 0xB0000000, the second is the fallback.
        record = &m_weapons.begin()->second;
    }
    return MakeWeapon(crc, record, owner, ammo);
}

void CWeaponFactory::DestroyWeapon(CWeapon* weapon) {
    if (!weapon) return;
    weapon->Shutdown();
    weapon->MarkForDestruction(1);
}
