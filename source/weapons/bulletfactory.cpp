// The bullet factory: record tables, sprites, the three pools.
#include "source/gfx/sprite.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weaponfactory.h"

#include <cstring>

// Loads the level's bullet records and their sprites, and routes creation and destruction of
// bullets to three pools: thrown bullets, projectiles with the player's collision id, and the
// other projectiles. Init depends on its order: shut down, read the tables, put the sprites into
// the records, then hand the finished tables to the pools. Records with the same sprite name share
// one sprite object, so both loading and deleting compare a record with the ones before it. The
// sprite and weight lookups use the bullet type as an index into the table chosen by the
// projectile flag.
CBulletFactory g_BulletFactory;

namespace bulletfactory_detail {

// One sprite per distinct name within the first `count` records of a table; a projectile sprite
// without its image is deleted (`dropEmpty`), a thrown one is kept.
template <typename TRecord> void LoadSprites(std::vector<TRecord>& table, size_t count, bool dropEmpty) {
    for (size_t i = 0; i < count && i < table.size(); ++i) {
        TRecord& record = table[i];
        record.sprite = nullptr;
        if (!record.spriteName[0]) continue;
        bool shared = false;
        for (size_t j = 0; j < i; ++j) {
            // The comparison is bounded by the field size, so a name that fills the whole field
            // without a terminator is still compared within its own bytes.
            if (std::strncmp(table[j].spriteName, record.spriteName, sizeof record.spriteName) == 0) {
                // The earlier result is shared even when it is null, so an image that was found
                // missing once is not tried again for later records.
                record.sprite = table[j].sprite;
                shared = true;
                break;
            }
        }
        if (shared) continue;
        CSprite* sprite = new CSprite(record.spriteName, CSprite::LOAD_FROM_LEVEL);
        if (sprite && dropEmpty && !sprite->HasTexture()) {
            delete sprite;
            sprite = nullptr;
        }
        record.sprite = sprite;
    }
}

// Deletes each sprite once: a record holding the sprite of an earlier record only forgets it.
template <typename TRecord> void DeleteSprites(std::vector<TRecord>& table, size_t count) {
    for (size_t i = 0; i < count && i < table.size(); ++i) {
        CSprite* sprite = table[i].sprite;
        if (!sprite) continue;
        bool earlier = false;
        // The pointers stay in the table during this pass because this search needs them. If
        // records 0 and 2 share a sprite, record 0 deletes it and record 2 finds it at j = 0 and
        // skips it.
        for (size_t j = 0; j < i && !earlier; ++j) earlier = table[j].sprite.get() == sprite;
        if (!earlier) delete sprite;
    }
    // Only after the deletions are done can the pointers be cleared; this also makes a second call
    // harmless, as it finds nothing but nulls.
    for (size_t i = 0; i < count && i < table.size(); ++i) table[i].sprite = nullptr;
}

} // namespace bulletfactory_detail

// Returns whether the file loaded, but the tables are replaced and padded either way, so Init can
// carry on after a failed load.
bool CBulletFactory::LoadBulletParameters() {
    SWeaponParamsFile file;
    const bool ok = WeaponParams_LoadLevelFile(WEAPON_PARAMS_READ_BULLETS, file);
    m_projectiles = std::move(file.projectiles);
    m_thrown = std::move(file.thrown);
    // The fixed visits need full tables even when the level has no records.
    if (m_projectiles.size() < PROJECTILE_TABLE_MIN_RECORDS)
        m_projectiles.resize(PROJECTILE_TABLE_MIN_RECORDS, ProjectileBulletProperties_struct{});
    // Padding only ever grows a table. A longer one keeps its extra records, though the sprite
    // passes stop at the minimum count.
    if (m_thrown.size() < THROWN_TABLE_MIN_RECORDS) m_thrown.resize(THROWN_TABLE_MIN_RECORDS, ThrownBulletProperties_struct{});
    return ok;
}

void CBulletFactory::LoadBulletGUISprites() {
    bulletfactory_detail::LoadSprites(m_projectiles, PROJECTILE_TABLE_MIN_RECORDS, true);
    bulletfactory_detail::LoadSprites(m_thrown, THROWN_TABLE_MIN_RECORDS, false);
}

void CBulletFactory::DeleteBulletGUISprites() {
    bulletfactory_detail::DeleteSprites(m_projectiles, PROJECTILE_TABLE_MIN_RECORDS);
    bulletfactory_detail::DeleteSprites(m_thrown, THROWN_TABLE_MIN_RECORDS);
}

void CBulletFactory::Init() {
    // A repeated Init must release the old sprites first, since loading replaces the records that
    // hold the only pointers to them kept here.
    Shutdown();
    LoadBulletParameters();
    LoadBulletGUISprites();
    // The pools receive the address of the vector's storage, so the tables must have reached their
    // final size; a later resize could move the records.
    m_projectilePool.Init(PROJECTILE_OBJECT_BYTES, m_projectiles.data(), static_cast<int>(m_projectiles.size()));
    m_playerProjectiles.Init(PROJECTILE_OBJECT_BYTES, m_projectiles.data(), static_cast<int>(m_projectiles.size()));
    m_thrownPool.Init(THROWN_OBJECT_BYTES, m_thrown.data(), static_cast<int>(m_thrown.size()));
    m_bInitialised = true;
}

void CBulletFactory::Reset() {
    m_projectilePool.Reset();
    m_playerProjectiles.Reset();
    m_thrownPool.Reset();
}

void CBulletFactory::Shutdown() {
    // The sprites are reached through the records, so they have to go before the tables are
    // cleared.
    DeleteBulletGUISprites();
    // The pools were given pointers into the tables, so they are shut down while that storage
    // still exists.
    m_projectilePool.Shutdown();
    m_playerProjectiles.Shutdown();
    m_thrownPool.Shutdown();
    m_projectiles.clear();
    m_projectiles.shrink_to_fit();
    m_thrown.clear();
    m_thrown.shrink_to_fit();
    m_bInitialised = false;
}

CBullet* CBulletFactory::CreateBullet(int type, bool projectile, const CVector3& origin, const CVector3& direction,
                                      float speed, EClsnId clsnId, float strength, ISceneNode* owner) {
    if (!projectile)
        return m_thrownPool.CreateBullet(static_cast<EThrownBulletTypes>(type), origin, direction, speed, clsnId,
                                         strength, owner);
    // The collision id alone picks between the two projectile pools; the owner plays no part in
    // the choice.
    auto& pool = clsnId == CLSN_PLAYER_BULLET ? m_playerProjectiles : m_projectilePool;
    return pool.CreateBullet(static_cast<EProjectileBulletTypes>(type), origin, direction, speed, clsnId, strength,
                             owner);
}

void CBulletFactory::DestroyBullet(CBullet* bullet) {
    if (!bullet) return;
    // The pool that holds the slot decides, so a bullet whose id changed in flight still goes home.
    const SGameObjectSlot* slot = bullet->IGO_GetSlot();
    // A bullet without a slot yields a null pool, matches none of the three and ends at the debug
    // line without being destroyed.
    const CGameObjectFactory* pool = slot ? slot->pool : nullptr;
    if (pool == &m_playerProjectiles.GetPool())
        m_playerProjectiles.DestroyBullet(static_cast<CProjectileBullet*>(bullet));
    else if (pool == &m_projectilePool.GetPool())
        m_projectilePool.DestroyBullet(static_cast<CProjectileBullet*>(bullet));
    else if (pool == &m_thrownPool.GetPool())
        m_thrownPool.DestroyBullet(static_cast<CThrownBullet*>(bullet));
    else
        DebugMsg("CBulletFactory::DestroyBullet: %p is not a bullet of this factory\n", static_cast<void*>(bullet));
}

// Projectiles are searched before thrown bullets, so a crc present in both tables gives the
// projectile's index. The index counts from the start of whichever table matched; -1 means neither
// did.
int CBulletFactory::GetBulletByCRC(unsigned crc) const {
    for (size_t i = 0; i < PROJECTILE_TABLE_MIN_RECORDS && i < m_projectiles.size(); ++i)
        if (static_cast<unsigned>(m_projectiles[i].crc) == crc) return static_cast<int>(i);
    for (size_t i = 0; i < THROWN_TABLE_MIN_RECORDS && i < m_thrown.size(); ++i)
        if (static_cast<unsigned>(m_thrown[i].crc) == crc) return static_cast<int>(i);
    return -1;
}

// Null can mean a type outside the table, a record without a sprite name, or a projectile whose
// image was missing.
CSprite* CBulletFactory::GetBulletSprite(bool projectile, int type) const {
    if (type < 0) return nullptr;
    if (projectile) return static_cast<size_t>(type) < m_projectiles.size() ? m_projectiles[static_cast<size_t>(type)].sprite.get() : nullptr;
    return static_cast<size_t>(type) < m_thrown.size() ? m_thrown[static_cast<size_t>(type)].sprite.get() : nullptr;
}

// A type outside the table weighs 0, so callers need no range check of their own.
float CBulletFactory::GetBulletWeight(bool projectile, int type) const {
    if (type < 0) return 0.0f;
    if (projectile) return static_cast<size_t>(type) < m_projectiles.size() ? m_projectiles[static_cast<size_t>(type)].weight : 0.0f;
    return static_cast<size_t>(type) < m_thrown.size() ? m_thrown[static_cast<size_t>(type)].weight : 0.0f;
}
