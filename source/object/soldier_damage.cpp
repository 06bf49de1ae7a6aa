// Soldiers: what a bullet hit does (the hit record of event 40, the helmet, bursts, statistics, the
// impact sound and the blood effect) and near misses.
#include "source/object/animobject.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/grenaderesponse.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bstimer.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/psmanager.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/thrownobject.h"
#include "source/sound/soundhelpers.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/volume/collision.h"
#include "source/weapons/bullet.h"
#include "source/weapons/explosion.h"
#include "source/weapons/hitinfo.h"
#include "source/weapons/thrownbullet.h"
#include "source/system/program.h"

#include <cmath>
#include <cstdint>

namespace soldier_damage {

// Turns one bullet impact into all its effects: damage by body location, a helmet that may fly
// off, a hit event for the script, statistics, sound and blood. HandleBulletCollision settles the
// burst number, the helmet and the final damage first, and the later steps use them. It does not
// lower the health itself: the damage travels to the script in the event block, and health is a
// word of the script's game object. The helmet code swaps the mesh on the "head" attach point for
// a thrown object. Near misses reach the script through a timer event.
constexpr s32 kBulletTypeIgnored = 28;
constexpr s32 kBulletTypeBurst = 1;
constexpr float kHeadFactor = 3.0f;
constexpr unsigned short kHelmetImpactSound = 1;
constexpr unsigned short kFleshImpactSound = 41;
constexpr u32 kPlayerOnMountedGun = 0x8000;
constexpr int kStatisticsTeam = 2;

// The game settings' team rule: friendly fire is off while the mode word is not negative.
bool FriendlyFireOff() {
    // The top bit is the sign: 0x00000000 means friendly fire is off, 0x80000000 is negative and
    // leaves it on. Without settings data the answer is false, so team mates can be hurt.
    const SCoreGameSettings* settings = g_GameSettings.Data();
    return settings && static_cast<s32>(settings->modeFlags) >= 0;
}

// A hit without a contact has location -1, which is no head and no limb, so it keeps factor 1.
bool IsHead(s32 location) {
    return location == 0 || location == 1;
}

// Arms and legs hurt half as much in single player.
float LimbFactor(s32 location) {
    // Location 5 in single player gives 0.5; locations 2 and 10 lie in neither range and give 1.
    const bool limb = (location >= 3 && location <= 8) || (location >= 13 && location <= 20);
    return limb && !g_bInMultiplayerMode ? 0.5f : 1.0f;
}

// The statistics' body location of a hit location; -1 counts none.
int StatisticsLocation(s32 location) {
    // Indexed by hit location: 0 and 1 both give 0, 13 gives 4 and 20 gives 6. The range test
    // keeps other values from reading outside the 21 entries.
    static constexpr int kMap[21] = {0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6};
    return location >= 0 && location <= 20 ? kMap[location] : -1;
}

// The bone must not be null; both callers test it first.
CMatrix BoneToMatrix(const Prism::Transform* bone) {
    CMatrix m;
    for (int i = 0; i < 16; ++i) m.m[i] = reinterpret_cast<const float*>(bone)[i];
    return m;
}

// The blood effect's frame: up along the contact normal, at the contact point.
CMatrix WoundMatrix(const CVector3& n, const CVector3& point) {
    CVector3 right, front;
    // Close to the x axis the cross product with x is nearly zero and has no usable direction, so
    // z takes its place. Both branches give the same handedness: the normal (0, 0, 1) gives front
    // (0, 1, 0) and right (1, 0, 0).
    if (std::fabs(n.x) > 0.9999f) {
        right = n.Cross(CVector3(0.0f, 0.0f, 1.0f));
        right.Normalize();
        front = n.Cross(right);
        front.Normalize();
    } else {
        front = n.Cross(CVector3(1.0f, 0.0f, 0.0f));
        front.Normalize();
        right = front.Cross(n);
        right.Normalize();
    }
    CMatrix m;
    m.GetSlot(0);
    m.SetRight(right);
    m.SetFront(front);
    m.SetUp(n);
    m.SetPos(point);
    return m;
}

} // namespace soldier_damage

// The hit is scored first and told afterwards, so that the event block carries the damage left
// after the helmet, the cheats and the team rule.
void CSoldierObject::HandleBulletCollision(CBullet* bullet, const CCollision& collision) {
    using namespace soldier_damage;
    if (!bullet) return;
    CProjectileBullet* projectile = bullet->AsProjectile();
    // 1. Some projectiles pass through soldiers unnoticed.
    if (projectile && bullet->GetScriptBulletType() == kBulletTypeIgnored) return;
    // 2. A grenade that strikes a soldier goes off, unless a soldier is already dealing with it.
    if (!projectile) {
        if (CThrownBullet* thrown = bullet->AsThrown()) {
            if (CGrenadeResponseBehavior::IsBeingHandled(thrown)) return;
            // Set before Explode, so that the node struck directly is already known while the
            // explosion runs.
            if (g_bInMultiplayerMode && !IsCoopProgram()) g_pDirectHitNode = this;
            thrown->Explode();
        }
        // What is not a projectile ends here and never reaches the damage steps below.
        return;
    }

    // Only the contact that GetContacts points to is used; its m_userData carries the hit
    // location. Without one the location is -1, no body location is counted, and the blood stands
    // upright at the bullet's position.
    const SClsnContact* contact = collision.GetContacts();
    const s32 location = contact ? static_cast<s32>(contact->m_userData) : -1;
    ISceneNode* firer = bullet->GetFiredBy();
    const s32 bulletType = bullet->GetScriptBulletType();

    // 4. Bursts: a bullet of type 1 opens a window; hits inside it are numbered.
    if (bulletType == kBulletTypeBurst && m_hitWindow == 0.0f) m_hitWindow = kHitWindow;
    s32 hitNumber = 1;
    // The count is raised before it is used: starting from 0, three hits inside the window get 1,
    // 2 and 3. Outside a window a hit is number 1 and the count stays untouched.
    if (m_hitWindow > 0.0f) hitNumber = ++m_hitCount;

    // 6. Damage by location; a head hit may knock the helmet off.
    float factor = LimbFactor(location);
    bool helmetStopped = false;
    if (IsHead(location)) {
        factor = soldier_damage::kHeadFactor;
        // The order of the tests matters: EjectHelmet really takes the helmet off, so it may run
        // only outside multiplayer and after the chance has come up. It returns true only for a
        // helmet type that stops bullets; another type flies off and the head factor stays at 3.
        if (!g_bInMultiplayerMode && MathFunRandomI64(0, 100) < m_helmetChance && EjectHelmet(bullet, collision)) {
            helmetStopped = true;
            factor = soldier_damage::kHeadFactor * m_helmetDamageScale;
        }
    }
    // With a bullet damage of 20, a head hit gives 60, a limb hit in single player 10, and a head
    // hit stopped by the helmet 60 times m_helmetDamageScale.
    float damage = bullet->GetDamage() * factor;
    // 7. Cheats.
    if (g_cheats.IsOn(CHEAT_SOLDIER_ONE_HIT)) damage = 1000.0f;
    // Comes after the one-hit cheat, so with both on a body hit does 0 and a head hit 1000.
    if (g_cheats.IsOn(CHEAT_HEAD_SHOTS_ONLY) && !IsHead(location)) damage = 0.0f;
    // 8. In a team match without friendly fire (the mode word's top bit clear), team mates do no harm.
    if (g_bInMultiplayerMode && !IsCoopProgram() && g_bTeamDM && firer && FriendlyFireOff())
        if (IMovingSceneNode* moving = firer->AsMovingNode())
            if (moving->GetTeam() == GetTeam()) damage = 0.0f;

    // 3, 5, 9. The hit record, to the script.
    BSObject* firerScript = firer ? firer->GetScriptObject() : nullptr;
    if (BSObject* script = GetScriptObject()) {
        auto* hit = static_cast<BS_STRUCT_HitByBulletInfo_struct*>(
            BSEventGetEventMemoryBlock(sizeof(BS_STRUCT_HitByBulletInfo_struct)));
        // Only the event is lost here; statistics, sound and blood still follow.
        if (!hit) {
            DebugMsg("CSoldierObject::HandleBulletCollision: no event memory left; the hit is not told\n");
        } else {
            CVector3 forward;
            bullet->GetForward(forward);
            // The block holds pointers as 32-bit words; 0 means no firer, or a firer without a
            // script object.
            hit->firer = firerScript ? ptr32<BSObject>(firerScript).word() : 0u;
            hit->damage = damage;
            hit->direction = HitDirection(forward);
            hit->bulletType = bulletType;
            hit->hitLocation = location;
            hit->hitNumber = hitNumber;
            // Sent even when a cheat or the team rule has made the damage 0, so the script can
            // still react to the hit.
            BSObjectTriggerEvent(script, BS_EVENT_HIT, hit, nullptr, false);
        }
    }

    // 10. The player's hits on the enemy count once per burst.
    const CPlayerObject* player = firer ? firer->AsPlayerObject() : nullptr;
    if (player && !(player->m_stateFlags & kPlayerOnMountedGun) && m_pAIObject &&
        m_pAIObject->GetTeam() == kStatisticsTeam && hitNumber <= 1) {
        g_GameSettings.Set_hits(1);
        const int shot = StatisticsLocation(location);
        // A hit with an unknown location has already been counted as a hit above; it just adds no
        // body location.
        if (shot >= 0) g_GameSettings.Set_shotLocation(1, shot);
    }

    // 11, 12. Sound and blood.
    CVector3 point;
    if (contact)
        point = contact->m_point;
    else
        bullet->GetPosition(point);
    // A helmet that came off without stopping the bullet still gives the flesh sound.
    PlayImpactSound(helmetStopped ? kHelmetImpactSound : soldier_damage::kFleshImpactSound, 1, point, false);
    if (IParticleSystem* blood = CPSManager::Create(GetStringCRC("enemyhit"), true)) {
        const CVector3 n = contact ? contact->m_normal : CVector3(0.0f, 0.0f, 1.0f);
        blood->SetTMLocalToWorld(WoundMatrix(n, point));
    }
}

// Returns whether the helmet type stops bullets, not whether the helmet came off. It stays on,
// with false returned, when the script's trigger gives no child type or no thrown object can be
// made.
bool CSoldierObject::EjectHelmet(CBullet* bullet, const CCollision& collision) {
    (void)collision;
    CVector3 velocity;
    if (bullet) bullet->GetVelocity(velocity);
    const int head = GetAttachPoint("head");
    // The look-up may return a free record that merely carries the name, so inUse decides whether
    // a helmet is worn.
    if (head < 0 || !m_attachPoints[head].inUse) return false;
    BSObject* script = GetScriptObject();
    TriggerObject* trigger = script ? script->m_pTriggerObject : nullptr;
    const int kind = trigger ? static_cast<int>(trigger->GetChildType()) : 0;
    CThrownObject* helmet = kind ? CreateSpecialThrownObject(nullptr, kind, -1) : nullptr;
    if (!helmet) return false;

    // Read before DetachMesh, which clears the record and the bone pointer with it.
    const Prism::Transform* bone = m_attachPoints[head].boneMatrix;
    DetachMesh("head");
    const bool stops = CStaticObjectFactory::DoesHelmetTypeStopBullets(kind);
    helmet->m_material = stops ? CThrownObject::MATERIAL_HELMET_STOPS_BULLETS : CThrownObject::MATERIAL_HELMET;
    CMatrix m = m_tmLocalToWorld;
    // The bone is relative to the soldier, so bone times soldier starts the helmet where the head
    // is posed; without a bone it starts at the soldier's own matrix.
    if (bone) m.Multiply(soldier_damage::BoneToMatrix(bone), m_tmLocalToWorld);
    helmet->SetTMLocalToWorld(m);
    // The helmet keeps 0.2 to 1 percent of the bullet's horizontal speed and so flies on along the
    // shot: 400 along x becomes 0.8 to 4. The vertical part is replaced by a small upward speed,
    // whatever the bullet's slope.
    velocity.x *= MathFunRandomReal(0.002f, 0.01f);
    velocity.y *= MathFunRandomReal(0.002f, 0.01f);
    velocity.z = MathFunRandomReal(0.005f, 0.065f);
    helmet->SetVelocity(velocity);
    helmet->BeginUpdate(1.0f);
    return stops;
}

// The same exchange as the overload above, driven by a direction. The caller's vector is
// overwritten with the helmet's velocity.
bool CSoldierObject::EjectHelmet(CVector3& direction) {
    const int head = GetAttachPoint("head");
    if (head < 0 || !m_attachPoints[head].inUse) return false;
    BSObject* script = GetScriptObject();
    TriggerObject* trigger = script ? script->m_pTriggerObject : nullptr;
    const int kind = trigger ? static_cast<int>(trigger->GetChildType()) : 0;
    CThrownObject* helmet = kind ? CreateSpecialThrownObject(nullptr, kind, -1) : nullptr;
    if (!helmet) return false;

    const bool stops = CStaticObjectFactory::DoesHelmetTypeStopBullets(kind);
    helmet->m_material = stops ? CThrownObject::MATERIAL_HELMET_STOPS_BULLETS : CThrownObject::MATERIAL_HELMET;
    const Prism::Transform* bone = m_attachPoints[head].boneMatrix;
    CMatrix m = m_tmLocalToWorld;
    if (bone) m.Multiply(soldier_damage::BoneToMatrix(bone), m_tmLocalToWorld);
    helmet->SetTMLocalToWorld(m);
    direction.x *= MathFunRandomReal(0.002f, 0.01f);
    direction.y *= MathFunRandomReal(0.002f, 0.01f);
    direction.z = MathFunRandomReal(0.005f, 0.065f);
    helmet->SetVelocity(direction);
    helmet->BeginUpdate(1.0f);
    DetachMesh("head");
    return stops;
}

// True when the near miss came from a friend. A bullet without a firer is not friendly, and
// without a script object nothing is registered and the answer is false.
bool CSoldierObject::LineAlmostCollided(CBullet* bullet) const {
    BSObject* script = GetScriptObject();
    if (!script) return false;
    bool friendly = false;
    // -1 equals no team, so a player's shot past a soldier without an AI object is never friendly.
    const int myTeam = m_pAIObject ? m_pAIObject->GetTeam() : -1;
    if (ISceneNode* firer = bullet ? bullet->GetFiredBy() : nullptr) {
        // `shooter_coop`: a player's body is no soldier here.
        const CSoldierObject* soldier = firer->AsSoldierObject();
        if (soldier && soldier->AsAnimatedPlayerObject() && IsCoopProgram()) soldier = nullptr;
        const CAIObject* ai = soldier ? soldier->GetAIObjectConst() : nullptr;
        if (ai)
            friendly = !IsHostileTeam(ai->GetTeam(), myTeam);
        else if (firer->AsPlayerObject())
            friendly = myTeam == 1;
    }
    // The friendly flag travels in the pointer argument as the number 1 or 0; it is not an address
    // and must not be followed.
    BSRegisterTimerEvent(5, kEventNearMiss, script,
                         reinterpret_cast<void*>(static_cast<uintptr_t>(friendly ? 1 : 0)),
                         static_cast<ETimerReplaceMethod>(1));
    return friendly;
}

// Without a game object the result is 0, which a caller cannot tell from a health of 0.
float CSoldierObject::GetHealth() const {
    BSGO_Basic* handle = m_pScriptObject ? m_pScriptObject->m_pGameObject.Get() : nullptr;
    return handle ? handle->GetScriptFloat(BSGO_WORD_HEALTH) : 0.0f;
}

// Without a game object the value is dropped silently.
void CSoldierObject::SetHealth(float hitPoints) {
    if (BSGO_Basic* handle = m_pScriptObject ? m_pScriptObject->m_pGameObject.Get() : nullptr)
        handle->SetScriptFloat(BSGO_WORD_HEALTH, hitPoints);
}
