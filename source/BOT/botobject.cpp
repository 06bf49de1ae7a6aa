// The bot object: construction, its AI and weapons' set-up, its name and its preferred ranges, script
// events, bullet hits, collisions, pickups and the animation values.
#include "source/BOT/botobject.h"

#include "source/BOT/botman.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/dumpobject.h"
#include "source/ai_script/proptree.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/init.h"
#include "source/weapons/hitinfo.h"
#include "source/object/staticobject.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/volume/collision.h"
#include "source/weapons/bullet.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "source/weapons/weaponparams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

int CBotObject::s_iLiveBots = 0;

// When set, g_bBotStartWeapon alone decides the starting slot and the flags in the weapon set are
// ignored.
bool g_bBotsStartWithOneWeapon = false;
int g_bBotStartWeapon = 3;
bool g_bUseWeaponSet = true;

namespace botobject {

// Fields of a weapon set record.
constexpr int kSetGrenade = 1;
// Weapons, flags and ammo are parallel lists: value i of each belongs to slot i. The grenade
// fields are read at value 0 only.
constexpr int kSetWeapons = 2;
constexpr int kSetFlags = 3;
constexpr int kSetGrenadeAmmo = 4;
constexpr int kSetAmmo = 5;

// The record is looked up on each call, so a changed g_levelWeaponSetID takes effect at the next
// add or reset.
const LevelFileContentsStruct_* WeaponSet() {
    return TLT_FindNextResourceByTypeAndVal(TLT_RES_WEAPON_SET, 0, static_cast<u32>(g_levelWeaponSetID), nullptr);
}

// The slots of the set the bot uses: at most four (more are logged once per call).
int SetSlots(const LevelFileContentsStruct_* set) {
    const int n = TLT_GetFieldNumValues(set, kSetWeapons);
    if (n > BOT_WEAPON_SLOTS) {
        DebugMsg("Bot weapon set %d lists %d weapons; bots use the first %d\n", g_levelWeaponSetID, n,
                 BOT_WEAPON_SLOTS);
        return BOT_WEAPON_SLOTS;
    }
    return std::max(n, 0);
}

// Decides whether a slot is usable from the start. Slots that are not still get their weapon, but
// with no ammo and disabled.
bool SlotStarts(const LevelFileContentsStruct_* set, int slot) {
    if (g_bBotsStartWithOneWeapon) return slot == g_bBotStartWeapon;
    return TLT_GetFieldValue(set, kSetFlags, slot, 0) != 0;
}

// A start amount read as a signed word; a negative amount counts 0.
int StartAmmo(const LevelFileContentsStruct_* set, int field, int index) {
    // A stored 0xFFFFFFFF reads as -1 and gives 0 rather than a huge amount.
    const s32 n = static_cast<s32>(TLT_GetFieldValue(set, field, index, 0));
    return n > 0 ? n : 0;
}

// A weapon's reserve set to `ammo`, its clip emptied and refilled from the reserve.
void Rearm(CWeapon* weapon, int ammo) {
    if (!weapon) return;
    // Ammo is zeroed first because AddAmo adds to what is there. Without this, each reset would
    // stack on the leftover rounds.
    weapon->SetAmmo(0, 0);
    weapon->AddAmo(ammo);
    weapon->DoneReloading();
}

// The slot record of the bot's current weapon, or null for a slot outside the four.
const CBotWeapon* CurrentSlot(const CBotObject& bot) {
    const int slot = bot.m_currentWeapon;
    return slot >= 0 && slot < BOT_WEAPON_SLOTS ? &bot.m_BotWeapons[slot] : nullptr;
}

// The bot or player behind a scene node, with its AI object; null for anything else.
CAIObject* CombatantAI(ISceneNode* node) {
    // Only bots and players count, so bullets and bumps from other nodes never reach the enemy
    // records.
    if (!node) return nullptr;
    if (CBotObject* bot = node->AsBotObject()) return bot->GetAIObject();
    if (node->AsPlayerObject()) return node->GetAIObject();
    return nullptr;
}

// Outside team deathmatch this is false for everyone. Within it, the bot also counts as its own
// teammate.
bool IsTeammate(CBotObject& bot, CAIObject* ai) {
    return g_bTeamDM && ai && ai->GetTeam() == bot.GetTeam();
}

} // namespace botobject

// The walking speed is computed from the running speed, so this definition must stay ahead of it.
const float CBotObject::BOT_RUNSPEED = PHYS_RUNSPEED * CBotObject::MP_SPEED_SCALE;
const float CBotObject::BOT_WALKSPEED = CBotObject::BOT_RUNSPEED * 0.5f;
const float CBotObject::BOT_JUMPSPEED = PHYS_JUMPSPEED;

const char* BotStateName(int state) {
    // Indexed by state value, so the order must match the state constants. A value out of range
    // gives "?" instead of reading past the table.
    static const char* const names[BOT_NUM_STATES] = {"Dead",   "Goto",        "Combat",  "Retreat",
                                                      "Chase",  "UseMMG",      "Camp/Ambush", "Recover"};
    return state >= 0 && state < BOT_NUM_STATES ? names[state] : "?";
}

CBotObject::CBotObject() {
    ++s_iLiveBots;
    m_AimResponse.Set(Aim_Response, 21);
}

CBotObject::~CBotObject() {
    --s_iLiveBots;
}

void CBotObject::Init() {
    CSoldierObject::Init();
    // The cast assigns only the sphere's shape. The owner and the collision data are set
    // separately, after the base Init, and AttemptUpdate later rebinds the data if it changes.
    static_cast<CVolSphere&>(m_localSphere) = CVolSphere(CVector3(0.0f, 0.0f, 0.9f), 1.2f);
    m_localSphere.SetOwner(this);
    m_localSphere.Set(m_pLocationCollision);
    m_worldSphere.TransformedCopy(m_localSphere, m_tmLocalToWorld);
}

// Order matters here: the AI object must exist before the spline path is attached to its walker,
// and the weapons must be added before the slot records are initialised from them. The states
// start last, once the fields above hold their starting values.
void CBotObject::InitAI() {
    // The soldier's doodad makes the AI object for the bot as for any soldier.
    m_aiDoodad.Init(this);
    InitAI2();
    if (m_pAIObject) m_pAIObject->GetAreaPathFinding()->m_pBotSplinePath = &m_SplinePath;
    if (g_bUseWeaponSet) AddWeaponSet();
    m_pCurrentEnemy = nullptr;
    m_pPreviousEnemy = nullptr;
    // A placeholder; the manager gives out the real numbers when it lists the bots.
    m_iBotNumber = 0;
    for (int slot = 0; slot < BOT_WEAPON_SLOTS; ++slot) {
        // AddWeaponSet has already chosen the enabled slots, so the flag is carried across the
        // record's Init.
        const int enabled = m_BotWeapons[slot].m_bEnabled;
        m_BotWeapons[slot].Init(GetWeapon(slot), &m_Character);
        m_BotWeapons[slot].m_bEnabled = enabled;
    }
    m_AimResponse.Set(Aim_Response, 21);
    m_iVisionIndex = 0;
    m_fBurstTimer = m_fTargetAcquiredTime = 0.0f;
    m_eMoveState = BOT_MOVE_STOP;
    m_bHitEvent = m_bHeardSoundEvent = m_bFireRequest = m_bLookAlongPath = m_bJumpRequest = m_bFacing = 0;
    m_uStuckCount = 0;
    m_iFramesSinceStall = m_iBumpHold = m_iBelowMeshCount = m_iBelowMeshCountdown = 0;
    // -1 marks no switch or reload in progress. A value of 0 would count as pending, since
    // UpdateAI tests for zero or more.
    m_fWeaponSwitchTime = m_fReloadEndTime = -1.0f;
    m_fPrevSpeed = m_fMMGFireTimer = 0.0f;
    m_bMMGFire = 0;
    InitStates();
    ClearEvents();
}

void CBotObject::SetName(const char* name) {
    // Copying the buffer onto itself would be undefined behaviour in snprintf, hence the early
    // return. Longer names are cut to fit and null gives an empty name.
    if (name == m_szName) return;
    std::snprintf(m_szName, sizeof m_szName, "%s", name ? name : "");
}

// The range graph runs from 0 to 1, and its two ends serve as the nearest and farthest preferred
// range. Without a valid current slot both methods give 0.
float CBotObject::GetMinWeaponRange() {
    const CBotWeapon* weapon = botobject::CurrentSlot(*this);
    return weapon ? weapon->m_IdealRangeGraph.GetValue(0.0f) : 0.0f;
}

float CBotObject::GetMaxWeaponRange() {
    const CBotWeapon* weapon = botobject::CurrentSlot(*this);
    return weapon ? weapon->m_IdealRangeGraph.GetValue(1.0f) : 0.0f;
}

float CBotObject::GetClock() const {
    return g_BotMan.GetClock();
}

void CBotObject::SetLookTarget(const CVector3& target) {
    m_vLookTarget = target;
    // An explicit look target takes over from looking along the path, which would otherwise
    // overwrite it in the next CalcMove. The hold time is one second ahead on the bot clock.
    m_bLookAlongPath = 0;
    m_fLookHoldTime = GetClock() + 1.0f;
}

CAIObject* CBotObject::GetEnemyAI(unsigned i) const {
    // The index is unsigned, so a negative number passed in also fails the bound and gives null.
    return i < MAX_COMBATANTS ? g_BotMan.m_pCombatants[i] : nullptr;
}

// Record i normally belongs to combatant i of the manager's table. An AI object not found there or
// in a record gets the first unclaimed record, which the caller must claim by setting m_pAI. Null
// means no AI object was given or every record is taken.
SBotEnemyRecord* CBotObject::EnemyRecordFor(CAIObject* ai) {
    if (!ai) return nullptr;
    for (int i = 0; i < BOT_ENEMY_RECORDS; ++i)
        if (g_BotMan.m_pCombatants[i] == ai || m_EnemyInfo[i].m_pAI == ai) return &m_EnemyInfo[i];
    for (SBotEnemyRecord& record : m_EnemyInfo)
        if (!record.m_pAI) return &record;
    return nullptr;
}

void CBotObject::RaiseEvent(unsigned short id, void* data) {
    TriggerScriptEvent(id, data, true);
}

void CBotObject::RaiseHitEvent(float damage) {
    // The record lives in event memory while a script may still queue it; without a script object
    // nothing keeps it past the call.
    BS_STRUCT_HitByBulletInfo_struct local{};
    void* block = m_pScriptObject ? BSEventGetEventMemoryBlock(sizeof(BS_STRUCT_HitByBulletInfo_struct)) : &local;
    if (!block) return;
    auto* hit = static_cast<BS_STRUCT_HitByBulletInfo_struct*>(block);
    // Everything but the damage then reads as zero, whatever the block held before.
    std::memset(hit, 0, sizeof *hit);
    hit->damage = damage;
    TriggerScriptEvent(BOT_EVENT_HIT, hit, true);
}

// --- weapons ------------------------------------------------------------------------------------------

void CBotObject::AddWeaponSet() {
    AddWeaponSet(botobject::WeaponSet());
}

void CBotObject::ResetWeaponSet() {
    ResetWeaponSet(botobject::WeaponSet());
}

// Each listed slot gets its weapon now, even one that does not start enabled. HitPickup relies on
// this: it never creates a weapon, it only enables and fills a slot that already holds the
// matching one.
void CBotObject::AddWeaponSet(const LevelFileContentsStruct_* set) {
    const int slots = botobject::SetSlots(set);
    for (int i = 0; i < slots; ++i) {
        const bool starts = botobject::SlotStarts(set, i);
        const int id = static_cast<int>(TLT_GetFieldValue(set, botobject::kSetWeapons, i, 0));
        AddWeapon(i, id, starts ? botobject::StartAmmo(set, botobject::kSetAmmo, i) : 0);
        m_BotWeapons[i].m_bEnabled = starts ? 1 : 0;
    }
    const u32 grenade = TLT_GetFieldValue(set, botobject::kSetGrenade, 0, 0);
    // An id of 0 means the set has no grenade, and m_pGrenade is left untouched.
    if (grenade != 0) {
        const int ammo = botobject::StartAmmo(set, botobject::kSetGrenadeAmmo, 0);
        DebugMsg("Initializing player grenade CRC 0x%08x, start ammo %d \n", grenade, ammo);
        m_pGrenade = g_WeaponFactory.CreateWeapon(static_cast<int>(grenade), this, ammo);
    } else {
        DebugMsg("Not initializing bot grenade. \n");
    }
}

// Keeps the weapon objects and resets only ammo and flags, so a weapon enabled by a pickup is
// disabled again unless the set starts with it.
void CBotObject::ResetWeaponSet(const LevelFileContentsStruct_* set) {
    const int slots = botobject::SetSlots(set);
    for (int i = 0; i < slots; ++i) {
        const bool starts = botobject::SlotStarts(set, i);
        botobject::Rearm(GetWeapon(i), starts ? botobject::StartAmmo(set, botobject::kSetAmmo, i) : 0);
        m_BotWeapons[i].m_bEnabled = starts ? 1 : 0;
    }
    // Rearm ignores null, so a bot without a grenade needs no test here.
    botobject::Rearm(m_pGrenade, botobject::StartAmmo(set, botobject::kSetGrenadeAmmo, 0));
}

// --- pickups ------------------------------------------------------------------------------------------

bool CBotObject::AddHealth(int amount) {
    // Returns whether health was below the cap. With a cap of 100, a bot at 90 given 25 ends at
    // 100 and takes the pickup; at 100 already, it returns false and HitPickup leaves the pickup
    // in place. The need for health is cleared either way.
    const float max = std::trunc(s_BotHPMax);
    const float before = GetHealth();
    SetHealth(std::min(before + static_cast<float>(amount), max));
    m_fNeedsHealth = 0.0f;
    return before < max;
}

void CBotObject::AddAmmo(CWeapon* weapon, int amount) {
    if (weapon && amount > 0) weapon->AddAmo(amount);
    m_bNeedsAmmo = 0;
}

void CBotObject::HitPickup(CStaticObject* object) {
    PickupInfo pickup{};
    DumpObject* record = HitDumpObject(object, &pickup);
    // Null means the object is not a pickup the bot can take.
    if (!record) return;
    bool taken = false;
    if (pickup.kind == POWERUP_AMMO || pickup.kind == POWERUP_WEAPON) {
        for (int i = 0; i < BOT_WEAPON_SLOTS; ++i) {
            CWeapon* weapon = GetWeapon(i);
            // The pickup is matched by weapon CRC, and the first matching slot takes it.
            if (!weapon || weapon->m_crc != pickup.itemCrc) continue;
            AddAmmo(weapon, pickup.amount);
            if (pickup.kind == POWERUP_WEAPON) {
                m_BotWeapons[i].m_bEnabled = 1;
                m_bNeedsWeapon = 0;
            }
            break;
        }
        taken = true; // consumed even with no slot of that weapon
    } else if (pickup.kind == POWERUP_HEALTH) {
        taken = AddHealth(pickup.amount);
    }
    if (!taken) return;
    DebugMsg("Bot %d took pickup kind %d\n", m_iBotNumber, pickup.kind);
    // The script hears of the pickup before its record is marked for destruction.
    if (BSObject* script = pickup.scriptObject.get()) BSObjectTriggerEvent(script, DUMP_EVENT_TAKEN, nullptr, nullptr, true);
    MarkDumpObjectForDestruction(record);
}

// --- events -------------------------------------------------------------------------------------------

void CBotObject::HandleEvent(unsigned short id, void* data) {
    switch (id) {
    case BOT_EVENT_HIT:
    case BOT_EVENT_CLOSE_HIT: {
        float damage = 0.0f;
        // The damage is the float at byte 4 of the event record. An event without data counts as
        // 0.
        if (data) std::memcpy(&damage, static_cast<const u8*>(data) + 4, sizeof damage);
        DebugMsg("BSEVENT_HIT_BY_BULLET - damage = %f\n", static_cast<double>(damage));
        // Kept per bot: queued events of several bots must not hand one bot another's damage.
        m_fPendingHitDamage = std::isfinite(damage) && damage > 0.0f ? damage : 0.0f;
        break;
    }
    case BOT_EVENT_NOISE_A:
    case BOT_EVENT_NOISE_B: {
        if (!data) break;
        SBotNoiseRecord noise;
        std::memcpy(&noise, data, sizeof noise);
        m_bHeardSoundEvent = 1;
        BSObject* source = BSObjectFromWord(noise.source);
        ISceneNode* node = source ? source->SceneNode() : nullptr;
        CAIObject* sourceAI = node ? node->GetAIObject() : nullptr;
        // The bot's own noises and those of teammates are ignored, so bots of one side do not
        // investigate each other.
        if (node == this || (sourceAI && sourceAI == m_pAIObject) || botobject::IsTeammate(*this, sourceAI))
            m_bHeardSoundEvent = 0;
        // A hit matters more than a noise: while a hit event is set, the remembered sound position
        // and time stay unchanged.
        if (m_bHitEvent || !m_bHeardSoundEvent) break;
        CVector3 me;
        GetPosition(me);
        const CVector3 at(noise.position[0], noise.position[1], noise.position[2]);
        m_vSoundOffset = at - me;
        // For this kind the source's present location is used instead of the position in the
        // record. Without a source AI the record's position is used.
        if (noise.kind == 7 && sourceAI)
            sourceAI->GetLocation(&m_vSoundPosition);
        else
            m_vSoundPosition = at;
        m_vSoundPosition.z += 1.0f;
        m_fSoundTime = GetClock();
        break;
    }
    default:
        break;
    }
}

void BotEvent(BSObject* object, unsigned short eventId, void* data) {
    ISceneNode* node = object ? object->SceneNode() : nullptr;
    if (CBotObject* bot = node ? node->AsBotObject() : nullptr) bot->HandleEvent(eventId, data);
}

void BotDead(CBotObject* bot) {
    if (bot) bot->ChangeState(BOT_STATE_DEAD, "Dead!");
}

void BotReloaded(CBotObject* bot) {
    // The reload is finished already, so the pending end time is cancelled before UpdateAI can act
    // on it.
    if (bot) bot->m_fReloadEndTime = -1.0f;
}

void CBotObject::CheckTrigger(ISceneNode*, TriggerObject*) {}

namespace {

// The program with bots links this file: its script objects forward bot events, the death and
// reload built-ins reach the bots, and bots entering triggers reach `CheckTrigger`, from the start.
[[maybe_unused]] const bool s_botHooksInstalled = [] {
    // The lambda runs during static initialisation, so the hooks are in place before any bot
    // exists.
    BSObjectSetBotEventHook(BotEvent);
    g_BSProgramHooks.botDead = BotDead;
    g_BSProgramHooks.botReloaded = BotReloaded;
    PropTreeSetBotTriggerHook(CBotObject::CheckTrigger);
    return true;
}();

} // namespace

// --- hits and collisions ------------------------------------------------------------------------------

void CBotObject::HandleBulletCollision(CBullet* bullet, const CCollision& collision) {
    // The base call does not return the damage. It arrives through HandleEvent, which stores it in
    // this field when the hit event reaches the bot during the call. Clearing it first makes a hit
    // without such an event count as 0.
    m_fPendingHitDamage = 0.0f;
    CSoldierObject::HandleBulletCollision(bullet, collision);
    // The square root dampens heavy hits: 25 damage gives 5 and 100 gives only 10.
    const float r = std::sqrt(m_fPendingHitDamage);
    m_fPendingHitDamage = 0.0f;
    m_fPendingDamage = std::min(m_fPendingDamage + r * MY_DRATE_FACTOR, MY_DAMAGE_RATE_MAX);
    // Only the first hit starts the delay; later ones add to the pending damage until UpdateAI
    // applies it. A strafe factor of 1 gives no delay, 0.75 gives 2 squared, or 4 seconds, and 0.5
    // gives 16.
    if (m_fPendingDamageTime <= 0.0f) {
        const float delay = 8.0f * (1.0f - m_Character.m_fStrafeFactor);
        m_fPendingDamageTime = GetClock() + delay * delay;
    }
    ISceneNode* shooter = bullet ? bullet->GetFiredBy() : nullptr;
    CAIObject* ai = botobject::CombatantAI(shooter);
    // Damage from other sources has been counted above, but there is no shooter to remember.
    if (!ai) return;
    CVector3 me, where;
    GetPosition(me);
    shooter->GetPosition(where);
    if (SBotEnemyRecord* record = EnemyRecordFor(ai)) {
        record->m_pAI = ai;
        record->m_vLastKnownPosition = where;
        // Being shot tells the bot where the shooter is, but does not count as seeing it.
        record->m_bInView = 0;
        record->m_fLastSeenTime = GetClock();
        record->m_fSightingDistance = me.Distance(where);
        record->m_fDamageRate = std::min(record->m_fDamageRate + r * ENEMY_DRATE_FACTOR, ENEMY_DAMAGE_RATE_MAX);
    }
    if (!botobject::IsTeammate(*this, ai)) {
        m_bHitEvent = 1;
        // The bot turns toward the shooter only when it has no enemy, so a stray hit does not pull
        // its gaze from a fight.
        if (!m_pCurrentEnemy) SetLookTarget(where);
    }
    // If the shooter is itself a listed bot, it is credited with the hit.
    for (int i = 0; i < MAX_LISTED_BOTS; ++i)
        if (CBotObject* other = g_BotMan.m_pBots[i]; other && other->GetAIObject() == ai) other->HitsScored() += 1.0f;
}

void CBotObject::OnCollision(const CCollision& collision) {
    // The bot may be either side of the pair, so the other node is picked by comparison.
    ISceneNode* other = collision.GetNodeA() == this ? collision.GetNodeB() : collision.GetNodeA();
    if (!other) return;
    const int id = other->GetCollisionId();
    // A dead bot still collides with nodes of id 0, and living bots pass through dead ones.
    if (m_eState == BOT_STATE_DEAD && id != 0) return;
    if (const CBotObject* bot = other->AsBotObject(); bot && bot->m_eState == BOT_STATE_DEAD) return;
    if (id == DUMP_OBJECT_COLLISION_ID) {
        if (CStaticObject* pickup = other->AsStaticObject()) HitPickup(pickup);
        // Pickups skip the base handling, so they do not block or push the bot.
        return;
    }
    if (CAIObject* ai = botobject::CombatantAI(other)) {
        // PathUpdate counts this down and makes no stuck jump meanwhile, as the stall is probably
        // the other body. Teammates count too.
        m_iBumpHold = 3;
        m_pLastBumped = ai;
        if (!botobject::IsTeammate(*this, ai)) {
            if (SBotEnemyRecord* record = EnemyRecordFor(ai)) {
                CVector3 me, where;
                GetPosition(me);
                other->GetPosition(where);
                record->m_pAI = ai;
                record->m_vLastKnownPosition = where;
                record->m_bInView = 0;
                record->m_fLastSeenTime = GetClock();
                record->m_fSightingDistance = me.Distance(where);
                // Touching an enemy raises its threat to at least 2.5: 1.0 becomes 2.5, while 4.0
                // stays.
                record->m_fDamageRate = std::max(record->m_fDamageRate, 2.5f);
            }
        }
    }
    CSoldierObject::OnCollision(collision);
}

// --- volumes and values -------------------------------------------------------------------------------

IVolume* CBotObject::GetLocalBoundingVolume(EVolumeType type) const {
    // Type 1 is the bot's own sphere, types 0, 2 and 3 come from the soldier, and anything else
    // gives null.
    if (type == 1) return const_cast<CAnimatedVolume*>(&m_localSphere);
    return type >= 0 && type <= 3 ? CSoldierObject::GetLocalBoundingVolume(type) : nullptr;
}

IVolume* CBotObject::GetWorldBoundingVolume(EVolumeType type) const {
    if (type == 1) return const_cast<CAnimatedVolume*>(&m_worldSphere);
    return type >= 0 && type <= 3 ? CSoldierObject::GetWorldBoundingVolume(type) : nullptr;
}

// Supplies animation values by name; null or an unknown name gives 0. Only "PostureType" is
// matched without regard to case.
float CBotObject::GetValue(const char* name) {
    if (!name) return 0.0f;
    if (std::strcmp(name, "MoveType") == 0) return static_cast<float>(m_iMoveType);
    if (strcasecmp(name, "PostureType") == 0) {
        // The posture line (the type-0 capsule) starts lower while standing.
        const float low = m_bCrouch ? CROUCH_HEIGHT : STAND_HEIGHT;
        // Asking for the posture also rebuilds the capsule with its old radius, so the query
        // changes the bot's collision shape.
        m_localCapsule = CVolCapsule(CVector3(0.0f, 0.0f, low), CVector3(0.0f, 0.0f, 0.5f), m_localCapsule.GetRadius());
        return m_bCrouch ? 0.0f : 1.0f;
    }
    if (std::strcmp(name, "WeaponType") == 0) return GetCurrentWeaponType() == 1 ? 0.0f : 1.0f;
    return 0.0f;
}
