// Explosions (blast damage with cover and falloff) and melee impacts (the nearest target in front).
#include "source/weapons/explosion.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/noise.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsobject.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/surfacetype.h"
#include "source/input/inputmanager.h"
#include "source/object/animatedplayer.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/sound/soundevents.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/volume/cdb_image.h"
#include "source/volume/collision.h"
#include "source/weapons/thrownbullet.h"
#include "source/weapons/weapon.h"

#include <cmath>
#include <cstring>

// Decides who is hurt by a blast or a melee blow and reports it to the victims' scripts as hit
// records. A CExplosion does all its work in its constructor: it makes noise, visits the nodes in
// its sphere, tests each candidate for cover and raises damage events. A CImpact works in two
// steps: its visits keep the nearest acceptable target, and DamageClosestObject, called after
// them, strikes that one. Both fill a record on the stack and copy it into event memory, which can
// run out. The global here singles out one node for full blast damage and is cleared once used.
WeakPtr<ISceneNode, SUBJECT_EVENT_MARKED | SUBJECT_EVENT_DESTROYED> g_pDirectHitNode;

namespace explosion_detail {

constexpr float MIN_HORIZONTAL = 0.001f;
constexpr float DIAGONAL = 0.7071f;
constexpr int NOISE_KIND = 2;
constexpr int NOISE_PRIORITY = 5;
constexpr int BLAST_RUMBLE = 2;
constexpr float BLAST_RUMBLE_DURATION = 1.0f;
constexpr float SHAKE_FADE = 1.0f;
constexpr float SHAKE_DURATION = 10.0f;
constexpr int MELEE_IMPACT_KIND = 5;
constexpr int MELEE_IMPACT_KIND_BAYONET = 3;
constexpr int MELEE_IMPACT_KIND_KNIFE = 7;
constexpr int MELEE_IMPACT_KIND_SHOVEL = 8;
constexpr int BAYONET_WEAPON_TYPE = 23;
constexpr float PLAYER_TARGET_DROP = 0.5f;

u32 ScriptWordOf(const ISceneNode* node) {
    const BSObject* script = node ? node->GetScriptObject() : nullptr;
    return ptr32<const BSObject>(script).word();
}

// The heads-up marker for a blow or blast from offset `d` (victim minus source): 1 front, 2 right,
// 3 behind, 4 left.
unsigned HitMarker(const CVector3& d, const CVector3& right, const CVector3& forward) {
    // The offset points away from the source, so the signs look reversed. For a victim whose right
    // is +x and a source 3 units to that side, d is (-3, 0, 0), across is -3 and the marker is 2,
    // right.
    const float across = right.Dot(d);
    if (across < -DIAGONAL) return 2;
    if (across > DIAGONAL) return 4;
    return forward.Dot(d) < 0.0f ? 1 : 3;
}

const IVolume* WorldVolumeOf(const CScene& scene) {
    CWorldObject* world = scene.GetWorld();
    return world ? world->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0) : nullptr;
}

bool ProtectedPlayer(const CPlayerObject& player) {
    // The timer counts only in the two multiplayer modes; in single player a running timer
    // protects nobody.
    return (g_bInMultiplayerMode || g_bCoopMultiplayer) && player.GetProtectionTimer() > 0.0f;
}

// The direction from `eye` to `target` with its horizontal part of unit length and `aimZ` as its
// tilt, normalised; false when the target is straight above or below.
bool LevelledDirection(const CVector3& eye, const CVector3& target, float aimZ, CVector3& out) {
    CVector3 d = target - eye;
    d.z = 0.0f;
    // A target straight above or below leaves no horizontal part, and normalising a zero vector
    // would give no usable direction.
    if (d.LengthSquared() <= 0.0f) return false;
    d.Normalize();
    // The tilt goes onto a unit horizontal vector before the second normalisation. A horizontal
    // direction of (0.6, 0.8) with aimZ 0.5 becomes (0.6, 0.8, 0.5), of length 1.118, and ends as
    // about (0.537, 0.716, 0.447).
    d.z = aimZ;
    d.Normalize();
    out = d;
    return true;
}

} // namespace explosion_detail

// --- explosion -----------------------------------------------------------------------------------

CExplosion::CExplosion(CScene& scene, const CVector3& centre, float radius, float loudness, float damage,
                       EScriptBulletType type, ISceneNode* causedBy, bool flag1, bool flag2)
    : m_scene(scene), m_sphere(centre, radius), m_loudness(loudness), m_damage(damage), m_type(type),
      m_pCausedBy(causedBy), m_flag1(flag1), m_flag2(flag2) {
    (void)m_flag1, (void)m_flag2;
    MakeNoise(nullptr, nullptr, centre, explosion_detail::NOISE_KIND, m_loudness * NOISE_SCALE, true,
              explosion_detail::NOISE_PRIORITY);
    // The explosion passes itself as the visitor, so its members must be set before this call; by
    // the time the constructor returns, the damage has been dealt.
    scene.VisitAllNodesInVolume(*this, m_sphere, ISceneNode::VOLUME_TYPE_0, true);
    if (CWorldObject* world = scene.GetWorld()) world->HandleExplosion(*this);
    if (m_eventsDropped > 0)
        DebugMsg("CExplosion: no event memory left; %d damage events were not raised\n", m_eventsDropped);
}

float CExplosion::Falloff(float distance, float radius) {
    if (distance <= FULL_DAMAGE_DISTANCE) return 1.0f;
    // Guards the division below: a zero or negative radius gives the floor value to whatever lies
    // beyond the full-damage distance.
    if (!(radius > 0.0f)) return FALLOFF_FLOOR;
    // The fall is linear and starts at the edge of the full-damage zone, not at the centre. A
    // quarter of the radius past that edge gives 0.75; a full radius past it would give 0, which
    // the floor then lifts.
    const float f = 1.0f - (distance - FULL_DAMAGE_DISTANCE) / radius;
    return f < FALLOFF_FLOOR ? FALLOFF_FLOOR : f;
}

// False has three causes: no script, no event memory, or a script that did not take the event. The
// optional flag marks the second, so that a caller can tell a refusal from a shortage.
bool CExplosion::Raise(ISceneNode& node, unsigned short event, const BS_STRUCT_HitByBulletInfo_struct& record,
                       bool* noMemory) {
    BSObject* script = node.GetScriptObject();
    if (!script) return false;
    auto* block = static_cast<BS_STRUCT_HitByBulletInfo_struct*>(
        BSEventGetEventMemoryBlock(sizeof(BS_STRUCT_HitByBulletInfo_struct)));
    if (!block) {
        ++m_eventsDropped;
        if (noMemory) *noMemory = true;
        return false;
    }
    // The event gets its own copy, because the caller's record lives on the stack and may be
    // altered for a second event.
    std::memcpy(block, &record, sizeof record);
    return BSObjectTriggerEvent(script, event, block, nullptr, false);
}

bool CExplosion::Visit(ISceneNode& node) {
    using namespace explosion_detail;
    if (!node.GetScriptObject()) {
        CBullet* bullet = node.AsBullet();
        CThrownBullet* thrown = bullet ? bullet->AsThrown() : nullptr;
        // Nodes without a script cannot receive damage events; of these, only a thrown bullet
        // reacts, and it is set off when at least one ray from the blast reaches it.
        if (thrown && !CheckForObstructions(node)) thrown->Explode();
        return false;
    }
    if (node.AsAnimatedPlayerObject() || node.AsPlayerWeaponObject()) return false;
    if (CheckForObstructions(node)) return false;

    CVector3 position;
    node.GetPosition(position);
    const CVector3 d = position - m_sphere.GetCenter();
    const float distance = d.Length();
    float f = Falloff(distance, m_sphere.GetRadius());
    // `shooter`'s versus games give the node a projectile struck full damage; the co-op program
    // scales every node by its distance.
    if (g_bInMultiplayerMode && !IsCoopProgram() && g_pDirectHitNode.Get() == &node) {
        f = 1.0f;
        // Cleared on use, so the full-damage grant covers one blast and does not carry over to the
        // next one that reaches this node.
        g_pDirectHitNode = nullptr;
    }

    CVector3 forward;
    node.GetForward(forward);
    // The offset runs from the blast to the node, so facing along it means facing away. A node at
    // (5, 0, 0) from the centre that faces (1, 0, 0) gives 5, hence behind.
    const bool behind = forward.Dot(d) > 0.0f;
    BS_STRUCT_HitByBulletInfo_struct record{};
    record.firer = ScriptWordOf(m_pCausedBy);
    record.damage = m_damage * f;
    record.direction = behind ? HIT_DIRECTION_BEHIND : HIT_DIRECTION_FRONT;
    record.bulletType = m_type;

    CPlayerObject* player = node.AsPlayerObject();
    if (player) {
        // Order decides here: invincibility wins over the damage cheat, and the protection timer
        // is checked last so that it cancels the cheat's damage too.
        if (player->IsInvincible())
            record.damage = 0.0f;
        else if (g_cheats.IsOn(CHEAT_EXPLOSIVE_DAMAGE))
            record.damage = CHEAT_DAMAGE;
        if (ProtectedPlayer(*player)) record.damage = 0.0f;
        if (g_bInMultiplayerMode && m_pCausedBy) {
            // The location is written into the shared record, so a close-blast event raised from
            // it below carries the same value.
            record.hitLocation = behind ? HIT_LOCATION_BEHIND : HIT_LOCATION_FRONT;
            player->SetMPShotLocation(&record);
        }
    }

    const bool singlePlayer = !g_bInMultiplayerMode;
    if (node.AsMovingNode() && distance < CLOSE_BLAST_SHARE * m_sphere.GetRadius()) {
        bool noMemory = false;
        // A refusal leads to the ordinary hit below. After a memory shortage there is no second
        // attempt, so the drop is counted once for this node.
        if (!Raise(node, BS_EVENT_CLOSE_BLAST, record, &noMemory) && !noMemory) {
            // The script does not take close blasts: it hears an ordinary hit instead.
            BS_STRUCT_HitByBulletInfo_struct hit = record;
            if (singlePlayer) hit.bulletType = SCRIPT_BULLET_BLAST;
            hit.hitLocation = behind ? HIT_LOCATION_BEHIND : HIT_LOCATION_FRONT;
            Raise(node, BS_EVENT_HIT, hit);
        }
    } else if (node.AsHierObject()) {
        // Moving nodes outside the close range also reach this chain and are sorted by the same
        // tests. A hierarchical object gets the blast event at any distance within the visit, with
        // location 0.
        BS_STRUCT_HitByBulletInfo_struct hit = record;
        hit.hitLocation = 0;
        Raise(node, BS_EVENT_CLOSE_BLAST, hit);
    } else if (node.AsCollisionVolume()) {
        // The record goes out unchanged here, so the script sees the explosion's real bullet type
        // even in single player.
        Raise(node, BS_EVENT_HIT, record);
    } else {
        BS_STRUCT_HitByBulletInfo_struct hit = record;
        if (singlePlayer) hit.bulletType = SCRIPT_BULLET_BLAST;
        hit.hitLocation = static_cast<s32>(MathFunRandomI64(0, RANDOM_LOCATIONS - 1));
        Raise(node, BS_EVENT_HIT, hit);
    }

    if (player) {
        CVector3 right, ahead;
        player->GetRightward(right);
        player->GetForward(ahead);
        // Marker, rumble and shake use the falloff and not the damage, so a player whose damage
        // was set to 0 still feels the blast.
        player->m_hud.AddHitDirection(HitMarker(d, right, ahead));
        g_inputMgr.SetFeedback(static_cast<unsigned char>(player->GetController()), BLAST_RUMBLE, 0, f,
                               BLAST_RUMBLE_DURATION);
        player->SetCameraShake(f, 0.0f, SHAKE_FADE, SHAKE_DURATION);
    }
    return false;
}

// Applies only to three consecutive bullet types starting at the rocket, and only when the burst
// is more than FLIP_HEIGHT above the node. The cover rays then start below the burst instead of
// above it.
bool CExplosion::ShouldHeightCheckBeFlipped(ISceneNode& node) const {
    if (m_type < SCRIPT_BULLET_ROCKET || m_type > SCRIPT_BULLET_ROCKET + 2) return false;
    CVector3 position;
    node.GetPosition(position);
    return m_sphere.GetCenter().z - position.z > FLIP_HEIGHT;
}

// True means the line is blocked. Only the world volume is asked, so other objects give no cover,
// and a scene without a world blocks nothing.
bool CExplosion::TestRay(const CVector3& from, const CVector3& to) const {
    const IVolume* world = explosion_detail::WorldVolumeOf(m_scene);
    if (!world) return false;
    CCollision record;
    return world->TestCollision(CLine3(from, to), record, false) == CLSN_STATE_CONTACT;
}

bool CExplosion::CheckForObstructions(ISceneNode& node) {
    const CVector3& centre = m_sphere.GetCenter();
    CVector3 base;
    node.GetPosition(base);
    CVector3 h = base - centre;
    h.z = 0.0f;
    // Almost directly above or below the blast there is no horizontal direction to build the side
    // offsets from, so the node counts as exposed without any ray being cast.
    if (h.Length() < explosion_detail::MIN_HORIZONTAL) return false;
    h.Normalize();
    // The horizontal direction turned a quarter clockwise as seen from above: h = (1, 0, 0) gives
    // (0, -1, 0).
    const CVector3 right(h.y, -h.x, 0.0f);
    const CVector3 up(0.0f, 0.0f, 1.0f);

    float height = TARGET_HEIGHT;
    if (CPlayerObject* player = node.AsPlayerObject()) {
        if (player->IsCrouching()) height = CROUCH_SHARE * TARGET_HEIGHT;
        // The ray ends are measured up from base, so a player's is lowered by the capsule radius
        // first.
        base.z -= player->GetCapsuleRadius();
    } else if (CSoldierObject* soldier = node.AsSoldierObject()) {
        CMatrix look;
        soldier->GetLookMatrix(look);
        // A soldier's height follows the look matrix and so changes with its pose. It is held at 0
        // when that point lies below the node's position, which would otherwise aim the rays under
        // the feet.
        height = look.GetPos().z - base.z;
        if (height < 0.0f) height = 0.0f;
    }
    const float s = ShouldHeightCheckBeFlipped(node) ? -1.0f : 1.0f;

    // Head, waist and feet: the node is shielded only when all three are blocked.
    struct SRay {
        float fromUp, toRight, toUp;
    };
    // Each row holds the start height over the centre, then the side and height offsets at the
    // node. For height 1.6 the starts are 1.6, 0.8 and 0.016; flipped, they become -1.6, -0.8 and
    // -0.016 while the ends stay as they were.
    const SRay rays[3] = {{s * height, 0.25f, height}, {0.5f * s * height, -0.25f, 0.5f * height},
                          {0.01f * s * height, 0.0f, 0.01f * height}};
    for (const SRay& ray : rays) {
        const CVector3 from = centre + up * ray.fromUp;
        const CVector3 to = base + right * ray.toRight + up * ray.toUp;
        // One clear line is enough to expose the node, so the remaining rays are skipped.
        if (!TestRay(from, to)) return false;
    }
    return true;
}

// --- impact --------------------------------------------------------------------------------------

bool CImpact::Visit(ISceneNode& node) {
    using namespace explosion_detail;
    // The attacker is dereferenced right after this, so it must be set before the visit starts.
    // Nodes without a script or a collision id can never be chosen.
    if (&node == m_pAttacker || !node.GetScriptObject() || node.GetCollisionId() == CLSN_NONE) return false;
    ISceneNode& attacker = *m_pAttacker;
    CPlayerObject* attackingPlayer = attacker.AsPlayerObject();
    CSoldierObject* attackingSoldier = attacker.AsSoldierObject();
    CPlayerObject* victimPlayer = node.AsPlayerObject();
    CSoldierObject* victimSoldier = node.AsSoldierObject();

    CVector3 eye, aim, target;
    if (!g_bInMultiplayerMode) {
        if (attackingSoldier && victimSoldier) {
            CAIObject* a = attackingSoldier->GetAIObject();
            CAIObject* v = victimSoldier->GetAIObject();
            // Between soldiers, a blow spares the attacker's own team and also any victim of team
            // 0; if either lacks an AI object, the check is passed over.
            if (a && v && (a->GetTeam() == v->GetTeam() || v->GetTeam() == 0)) return false;
        }
        // A player's blow passes through its partner's body: the partner itself is the target.
        if (attackingPlayer && IsCoopProgram() && node.AsAnimatedPlayerObject()) return false;
        if (attackingPlayer) {
            if (victimSoldier) {
                CAIObject* v = victimSoldier->GetAIObject();
                // A player's blow spares soldiers of team 0 only; other teams are not compared
                // here.
                if (v && v->GetTeam() == 0) return false;
            }
            attackingPlayer->m_camera.GetPosition(eye);
            attackingPlayer->m_camera.GetForward(aim);
        } else {
            if (attackingSoldier && node.AsStaticObject()) return false;
            attacker.GetPosition(eye);
            eye.z += EYE_HEIGHT;
            attacker.GetForward(aim);
        }
        if (victimSoldier || victimPlayer) {
            node.GetPosition(target);
            target.z += EYE_HEIGHT;
            CVector3 direction;
            // The direction borrows the aim's tilt, so a height difference does not count against
            // the target; what the cone measures is mainly how far it lies to the side.
            if (!LevelledDirection(eye, target, aim.z, direction) || direction.Dot(aim) < CONE) return false;
        } else {
            const IVolume* volume = node.GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0);
            if (!volume) return false;
            CCollision probe;
            probe.SetNodes(m_pAttacker, &node);
            // Other nodes have no eye point to aim at, so the aim line itself must touch their
            // volume within PROBE_LENGTH. Contacts are requested because the touched point becomes
            // the target.
            if (volume->TestCollision(CLine3(eye, eye + aim * PROBE_LENGTH), probe, true) != CLSN_STATE_CONTACT)
                return false;
            const SClsnContact* contact = probe.GetContacts();
            target = contact ? contact->m_point : eye;
        }
    } else {
        // Versus play accepts moving nodes only, so scenery cannot take the blow there. Player
        // bodies are left out as well, on both sides.
        if (!attacker.AsMovingNode() || !node.AsMovingNode()) return false;
        if (attacker.AsAnimatedPlayerObject() || node.AsAnimatedPlayerObject()) return false;
        if (attackingPlayer) {
            attackingPlayer->m_camera.GetPosition(eye);
            attackingPlayer->m_camera.GetForward(aim);
        } else {
            attacker.GetPosition(eye);
            eye.z += EYE_HEIGHT;
            attacker.GetForward(aim);
        }
        if (victimPlayer) {
            victimPlayer->m_camera.GetPosition(target);
            // The aim point sits half a unit below the victim's camera, since the camera is used
            // here in place of position plus eye height.
            target.z -= PLAYER_TARGET_DROP;
        } else {
            node.GetPosition(target);
            target.z += EYE_HEIGHT;
        }
        CVector3 direction;
        if (!LevelledDirection(eye, target, aim.z, direction)) return false;
        CVector3 straight = target - eye;
        straight.Normalize();
        // Unlike the single-player branch, this one also limits the height difference: the true
        // line to the target must stay close to the levelled one as well as inside the aim cone.
        if (!(straight.Dot(direction) > TILT) || direction.Dot(aim) < CONE) return false;
    }

    // Line of sight: only shoot-through surfaces may lie between.
    if (CWorldObject* world = node.GetScene() ? node.GetScene()->GetWorld() : nullptr) {
        if (const IVolume* volume = world->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0)) {
            CCollision sight;
            if (volume->TestCollision(CLine3(eye, target), sight, true) == CLSN_STATE_CONTACT) {
                // The whole contact list is walked, as a single solid surface on the way is enough
                // to stop the blow, however many shoot-through ones come with it.
                for (const SClsnContact* contact = sight.GetContacts(); contact; contact = contact->m_pNext) {
                    const CDBTri* tri = SClsnContact::UserPointer<const CDBTri>(contact->m_userData);
                    // A contact without a triangle is looked up as surface 0 in the second table,
                    // so its verdict still comes from the surface data.
                    const u16 surface = tri ? static_cast<u16>(tri->surface) : 0;
                    if (!CSurfaceType::IsShootThru(surface, tri ? tri->UsesTable2() : true)) return false;
                }
            }
        }
    }

    const float distance = eye.Distance(target);
    // The starting value of m_bestDistance acts as the reach: a target at or beyond it is never
    // chosen. At equal distances the node visited first stays.
    if (distance < m_bestDistance) {
        m_bestDistance = distance;
        m_pChosen = &node;
        m_impactPoint = target;
    }
    return false;
}

void CImpact::DamageClosestObject() {
    using namespace explosion_detail;
    if (!m_pChosen) return;
    const bool coop = CPlayerObject::IsCoopPlay();
    // In co-op a blow on a player's body is a blow on the player.
    ISceneNode* chosen = m_pChosen;
    // Redirection happens before anything is read from the victim, so position, facing, script and
    // protection below all belong to the player and not to the body.
    if (coop)
        if (CAnimatedPlayer* body = chosen->AsAnimatedPlayerObject())
            if (body->GetPlayer()) chosen = body->GetPlayer();
    ISceneNode& victim = *chosen;
    CVector3 position, forward;
    victim.GetPosition(position);
    victim.GetForward(forward);
    const CVector3 d = position - m_sphere.GetCenter();

    BS_STRUCT_HitByBulletInfo_struct record{};
    record.bulletType = SCRIPT_BULLET_MELEE;
    record.firer = ScriptWordOf(m_pAttacker);
    record.damage = m_damage;
    const bool behind = forward.Dot(d) > 0.0f;
    record.direction = behind ? HIT_DIRECTION_BEHIND : HIT_DIRECTION_FRONT;
    // A blow from behind counts double, 40 becoming 80. The doubling precedes the checks below,
    // which can still bring the damage down to 0.
    if (behind) record.damage *= 2.0f;

    CPlayerObject* victimPlayer = victim.AsPlayerObject();
    CPlayerObject* attackingPlayer = m_pAttacker->AsPlayerObject();
    if (victimPlayer && victimPlayer->IsInvincible()) record.damage = 0.0f;
    const SCoreGameSettings* settings = g_GameSettings.Data();
    // Without settings data this is false, so friendly fire counts as on and the damage stands.
    const bool friendlyFireOff = settings && !(settings->modeFlags & MODE_FRIENDLY_FIRE);
    if (coop && victimPlayer) {
        // Players spare each other unless friendly fire is on; the marker and sound still follow.
        if (attackingPlayer && friendlyFireOff) record.damage = 0.0f;
    } else if (g_bTeamDM && (victimPlayer || victim.AsBotObject())) {
        IMovingSceneNode* a = m_pAttacker->AsMovingNode();
        IMovingSceneNode* v = victim.AsMovingNode();
        // Outside co-op, teammates are spared only in team deathmatch, and only when both sides
        // are moving nodes whose teams can be compared.
        if (friendlyFireOff && a && v && a->GetTeam() == v->GetTeam()) record.damage = 0.0f;
    }
    if (victimPlayer) {
        if (ProtectedPlayer(*victimPlayer)) record.damage = 0.0f;
        CVector3 right;
        victimPlayer->GetRightward(right);
        victimPlayer->m_hud.AddHitDirection(HitMarker(d, right, forward));
    } else {
        // Other victims get 0 for behind and 1 for front; a player's record keeps the location 0
        // it was initialised with.
        record.hitLocation = behind ? 0 : 1;
    }

    // Both controllers rumble whatever the damage came to, so a blow reduced to 0 is still felt by
    // attacker and victim.
    if (victimPlayer)
        g_inputMgr.SetFeedback(static_cast<unsigned char>(victimPlayer->GetController()), RUMBLE_TYPE, 0, 1.0f,
                               RUMBLE_DURATION);
    if (attackingPlayer)
        g_inputMgr.SetFeedback(static_cast<unsigned char>(attackingPlayer->GetController()), RUMBLE_TYPE, 0, 1.0f,
                               RUMBLE_DURATION);

    // Only players and soldiers make the impact sound; blows on other nodes go straight on to the
    // script event.
    if (victimPlayer || victim.AsSoldierObject()) {
        int kind = MELEE_IMPACT_KIND;
        if (CSoldierObject* soldier = m_pAttacker->AsSoldierObject()) {
            const CWeapon* weapon = soldier->GetCurrentWeapon();
            const u32 crc = weapon ? static_cast<u32>(weapon->m_crc) : 0;
            // The bayonet is recognised by weapon type and is tested first, so it wins over a crc
            // match. An attacker that is not a soldier, or whose weapon matches none of these,
            // keeps the general kind.
            if (soldier->GetCurrentWeaponType() == BAYONET_WEAPON_TYPE)
                kind = MELEE_IMPACT_KIND_BAYONET;
            else if (crc == WEAPON_CRC_KNIFE)
                kind = MELEE_IMPACT_KIND_KNIFE;
            else if (crc == WEAPON_CRC_SHOVEL)
                kind = MELEE_IMPACT_KIND_SHOVEL;
        }
        float azimuth = 0.0f;
        CScene* scene = victim.GetScene();
        // The sound is placed relative to one listener: in co-op the player closest to the victim,
        // otherwise player 0. With no listener the azimuth stays 0, straight ahead.
        CPlayerObject* listener = !scene ? nullptr : coop ? scene->FindClosestPlayer(position) : scene->GetPlayer(0);
        if (listener) {
            CVector3 at, right, ahead;
            listener->GetPosition(at);
            listener->GetRightward(right);
            listener->GetForward(ahead);
            const CVector3 offset = m_impactPoint - at;
            // Measured from the listener's forward direction and growing to the right: an impact
            // straight ahead gives 0, one directly to the right a quarter turn.
            azimuth = std::atan2(offset.Dot(right), offset.Dot(ahead));
        }
        // The impact record: kind, no distance (the listener's own blow or one beside it), the
        // azimuth in 1/65536 turns, the sound field.
        const float turns = azimuth / 6.2831853f;
        // Subtracting the floor brings negative angles into 0 to 1: a quarter turn left is -0.25,
        // becomes 0.75 and gives 49152. The mask handles rounding up to 65536, which must wrap to
        // 0.
        const s32 units = static_cast<s32>(std::lround((turns - std::floor(turns)) * 65536.0f)) & 0xFFFF;
        // This name hides the hit record inside the block only; the copy into event memory further
        // down uses the outer one.
        const AEMS_PROJIMPACTEVENT record = {{3, kind, 0, units, SOUND_FIELD}};
        ProjImpactSoundEvent(&record).SendEvent();
    }

    // The script is looked up again because the co-op redirection may have swapped the visited
    // node for one that was not checked for a script.
    BSObject* script = victim.GetScriptObject();
    if (!script) return;
    auto* block = static_cast<BS_STRUCT_HitByBulletInfo_struct*>(
        BSEventGetEventMemoryBlock(sizeof(BS_STRUCT_HitByBulletInfo_struct)));
    if (!block) {
        DebugMsg("CImpact::DamageClosestObject: no event memory; the blow is not reported\n");
        // Marker, rumble and sound have already gone out by now; only the damage report is lost.
        return;
    }
    std::memcpy(block, &record, sizeof record);
    BSObjectTriggerEvent(script, BS_EVENT_HIT, block, nullptr, false);
}
