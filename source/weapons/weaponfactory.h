#pragma once
// The weapon factory and the bullet factory of a level. Both read the level's weapon parameter file
// (weaponparams.h) at the Weapons fix-up phase (background job thread), are reset by a restart in
// place and shut down with the level; everything else runs on the main thread.
//
// Weapon factory: the weapon records in a map ordered by signed name CRC (the first record of a CRC
// wins), each weapon's world mesh (one per distinct mesh name, from the level's repository; a mesh
// owns its data only on its first load) and heads-up display sprite (one per distinct name, shared
// in key order), the pool of 150 weapons, and the two shared muzzle-flash objects. Players,
// soldiers, tanks, bots and script built-ins create weapons by name CRC.
//
// Bullet factory: the projectile and thrown records in tables by bullet type (at least 36 and 12,
// zeroed beyond the file's), one sprite per distinct name of a table, and three pools of 64: one for
// every projectile but the player's (collision id 3), one for the player's, one for thrown bullets.
// Each pool keeps a list of its live bullets, newest first. Nothing is allocated at fire time.
//
// A level without a weapon parameter resource (the front end) has no records; a named file that is
// missing or damaged ends the level load.

#include "source/object/gameobject.h"
#include "source/staticmesh/staticmesh.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/thrownbullet.h"
#include "source/weapons/weaponparams.h"

#include <map>
#include <memory>
#include <vector>

class CWeapon;
class CSprite;
class CStaticObject;

constexpr EClsnId CLSN_PLAYER_BULLET = static_cast<EClsnId>(3);

class CWeaponFactory {
public:
    static constexpr int POOL_OBJECTS = 150;
    static constexpr int POOL_OBJECT_BYTES = 976;
    static constexpr u32 MUZZLE_FLASH_NPC_CRC = 0xB095BE01u;
    static constexpr u32 MUZZLE_FLASH_PLAYER_CRC = 0xAE37DA9Cu;

    CWeaponFactory() = default;
    CWeaponFactory(const CWeaponFactory&) = delete;
    CWeaponFactory& operator=(const CWeaponFactory&) = delete;
    // The level's end shuts the factory down; at program exit other subsystems (the static-object
    // factory, the graphics processor) may be gone already, so the destructor calls none of them.
    ~CWeaponFactory() = default;

    void Init();
    // Empties the pool and makes the muzzle flashes again.
    void Reset();
    void Shutdown();
    bool IsInitialised() const { return m_bInitialised; }

    // Sets `*out` to -1 (when given) and answers the record of the CRC, or null.
    WeaponProperties_struct* GetWeaponPropertiesByCRC(int crc, int* out);
    // A weapon of a CRC in the map; an unknown CRC answers null after
    // "no properties for weapon with crc: 0x%x \n".
    CWeapon* CreateWeapon(int crc, ISceneNode* owner, int ammo);
    // As CreateWeapon, but an unknown CRC other than 0 takes the first weapon in key order.
    CWeapon* CreateWeaponByCRC(int crc, ISceneNode* owner, int ammo);
    // Shuts the weapon down and marks it; the destructor queue hands it back to the pool.
    void DestroyWeapon(CWeapon* weapon);

    // The loaders, in the order Init runs them; the deletes of Shutdown.
    bool LoadWeaponParameters();
    void LoadWeaponGUISprites();
    void LoadWeaponObjects();
    void DeleteWeaponGUISprites();
    void DeleteWeaponParameters();

    const std::map<s32, WeaponProperties_struct>& GetWeapons() const { return m_weapons; }
    int GetNumMeshes() const { return m_numMeshes; }
    CGameObjectFactory& GetPool() { return m_pool; }

    bool m_bHadStaticObjects = false; // the static-object factory was ready at Init

private:
    CWeapon* MakeWeapon(int crc, WeaponProperties_struct* record, ISceneNode* owner, int ammo);
    void MakeMuzzleFlashes();
    void ReleaseMuzzleFlashes();

    std::map<s32, WeaponProperties_struct> m_weapons; // stable addresses: weapons point at them
    std::unique_ptr<CStaticMesh[]> m_pMeshes;
    int m_numMeshes = 0;
    CGameObjectFactory m_pool;
    bool m_bInitialised = false;
};

// One bullet pool over one table of records.
template <typename TBullet, typename TRecord, typename TType> class CBulletFactoryHelper {
public:
    static constexpr int POOL_OBJECTS = 64;

    bool Init(int objectBytes, TRecord* table, int tableSize) {
        m_pTable = table;
        m_tableSize = tableSize;
        m_pLive = nullptr;
        const int bytes = objectBytes > static_cast<int>(sizeof(TBullet)) ? objectBytes : static_cast<int>(sizeof(TBullet));
        return m_pool.Init(bytes, POOL_OBJECTS, 0.0f);
    }
    void Reset() {
        m_pool.Reset();
        m_pLive = nullptr;
    }
    void Shutdown() {
        m_pool.Shutdown();
        m_pLive = nullptr;
        m_pTable = nullptr;
        m_tableSize = 0;
    }
    // A new bullet of `type`, started and put at the head of the live list; null when the pool is
    // full or the type is outside the table.
    TBullet* CreateBullet(TType type, const CVector3& origin, const CVector3& direction, float speed, EClsnId clsnId,
                          float strength, ISceneNode* owner) {
        if (!m_pTable || type < 0 || type >= m_tableSize) return nullptr;
        TBullet* bullet = m_pool.template AllocateGameObject<TBullet>();
        if (!bullet) return nullptr;
        bullet->Init(type, &m_pTable[type], origin, direction, speed, clsnId, strength, owner, false);
        bullet->m_pNextLive = m_pLive;
        m_pLive = bullet;
        return bullet;
    }
    // Unlinks the bullet, shuts it down and frees its slot.
    void DestroyBullet(TBullet* bullet) {
        if (!bullet) return;
        for (CBullet** at = &m_pLive; *at; at = &(*at)->m_pNextLive) {
            if (*at == bullet) {
                *at = bullet->m_pNextLive;
                break;
            }
        }
        bullet->m_pNextLive = nullptr;
        bullet->Shutdown();
        bullet->IGO_Destroy();
    }
    CBullet* GetLive() const { return m_pLive; }
    CGameObjectFactory& GetPool() { return m_pool; }

private:
    CGameObjectFactory m_pool;
    TRecord* m_pTable = nullptr;
    int m_tableSize = 0;
    CBullet* m_pLive = nullptr;
};

class CBulletFactory {
public:
    static constexpr int PROJECTILE_OBJECT_BYTES = 448;
    static constexpr int THROWN_OBJECT_BYTES = 640;

    CBulletFactory() = default;
    CBulletFactory(const CBulletFactory&) = delete;
    CBulletFactory& operator=(const CBulletFactory&) = delete;
    ~CBulletFactory() = default; // as the weapon factory's


    void Init();
    void Reset();
    void Shutdown();
    bool IsInitialised() const { return m_bInitialised; }

    CBullet* CreateBullet(int type, bool projectile, const CVector3& origin, const CVector3& direction, float speed,
                          EClsnId clsnId, float strength, ISceneNode* owner);
    void DestroyBullet(CBullet* bullet);
    // The first projectile record (0-35) of the CRC, else the first thrown record (0-11), else -1;
    // which table matched is not told.
    int GetBulletByCRC(unsigned crc) const;
    CSprite* GetBulletSprite(bool projectile, int type) const;
    float GetBulletWeight(bool projectile, int type) const;

    bool LoadBulletParameters();
    void LoadBulletGUISprites();
    void DeleteBulletGUISprites();

    std::vector<ProjectileBulletProperties_struct>& GetProjectileTable() { return m_projectiles; }
    std::vector<ThrownBulletProperties_struct>& GetThrownTable() { return m_thrown; }
    CBulletFactoryHelper<CProjectileBullet, ProjectileBulletProperties_struct, EProjectileBulletTypes>& GetProjectilePool(
        bool player) {
        return player ? m_playerProjectiles : m_projectilePool;
    }
    CBulletFactoryHelper<CThrownBullet, ThrownBulletProperties_struct, EThrownBulletTypes>& GetThrownPool() {
        return m_thrownPool;
    }

private:
    std::vector<ProjectileBulletProperties_struct> m_projectiles;
    std::vector<ThrownBulletProperties_struct> m_thrown;
    CBulletFactoryHelper<CProjectileBullet, ProjectileBulletProperties_struct, EProjectileBulletTypes> m_projectilePool;
    CBulletFactoryHelper<CProjectileBullet, ProjectileBulletProperties_struct, EProjectileBulletTypes> m_playerProjectiles;
    CBulletFactoryHelper<CThrownBullet, ThrownBulletProperties_struct, EThrownBulletTypes> m_thrownPool;
    bool m_bInitialised = false;
};

// The shared muzzle flashes: every weapon starts with the first; the player's first-person weapon
// uses the second. Null outside a level.
extern CStaticObject* g_pStaticObjectMuzzleFlashNPC;
extern CStaticObject* g_pStaticObjectMuzzleFlashPlayer;

extern CWeaponFactory g_WeaponFactory;
extern CBulletFactory g_BulletFactory;
