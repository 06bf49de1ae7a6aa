// Aim assist for a player riding a carrier, and the multiplayer cross-hair's target finding.
#include "source/object/playerobject.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/BOT/botobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/objectfactory.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/system/program.h"
#include "source/object/worldobject.h"
#include "source/volume/cdb_object.h"
#include "source/volume/collision.h"
#include "source/volume/fiber.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace player_aim {

constexpr aistatus_var kAliveStatus = AISTATUS_HEALTH; // above 0: alive
constexpr float kMinTargetParameter = 0.01f / CPlayerObject::TargetFind::LINE_LENGTH;

bool Alive(ISceneNode& node) {
    CAIObject* ai = node.GetAIObject();
    return ai && ai->GetAIStatusVar(kAliveStatus) > 0;
}

// The line from `from` to `to` against the level's geometry (pass-through surfaces count as
// solid): the fraction along it of the first hit, or false when nothing is hit or there is no world.
bool LineHitsWorld(ISceneNode* asker, const CVector3& from, const CVector3& to, float& fraction) {
    CScene* scene = asker ? asker->GetScene() : nullptr;
    if (!scene) scene = &g_scene;
    ISceneNode* world = scene->GetWorld();
    IVolume* volume = world ? world->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0) : nullptr;
    if (!volume) return false;
    CCollision probe;
    probe.SetNodes(asker, world);
    const CVolFiber fiber(from, to);
    CCDBObject::DisablePassThru(true);
    const bool hit = fiber.TestCollision(*volume, probe, false) == CLSN_STATE_CONTACT;
    CCDBObject::DisablePassThru(false);
    if (hit) fraction = std::clamp(probe.GetFraction(), 0.0f, 1.0f);
    return hit;
}

// The parameter of `point`'s projection onto the line start + t x axis.
float LineParameter(const CVector3& start, const CVector3& axis, const CVector3& point) {
    const float lengthSquared = axis.LengthSquared();
    return lengthSquared > 0.0f ? (point - start).Dot(axis) / lengthSquared : 0.0f;
}

} // namespace player_aim

using namespace player_aim;

// --- aim assist ------------------------------------------------------------------------------------

void CPlayerObject::AimAdjust::Enable(const CCamera& camera) {
    m_enabled = true;
    m_target = nullptr;
    m_hasPoint = false;
    UpdateTarget(camera);
}

void CPlayerObject::AimAdjust::Disable() {
    m_enabled = false;
    m_target = nullptr;
    m_hasPoint = false;
}

void CPlayerObject::AimAdjust::UpdateTarget(const CCamera& camera) {
    if (!m_enabled) return;
    CVector3 start, forward;
    camera.GetPosition(start);
    camera.GetForward(forward);
    const CVector3 axis = forward * LINE_LENGTH;

    // 1. A new target: the nearest living team-2 soldier along the line, else the nearest other
    // soldier within 10 units of it.
    if (!m_target.Get()) {
        float bestPreferred = FLT_MAX, bestOther = CANDIDATE_DISTANCE;
        ISceneNode* preferred = nullptr;
        ISceneNode* other = nullptr;
        CVector3 otherPoint;
        for (BSGO_Basic* soldier = g_pGermanList; soldier; soldier = soldier->m_pNext) {
            ISceneNode* node = soldier->GetSceneNode();
            if (!node || !Alive(*node)) continue;
            CVector3 position;
            node->GetPosition(position);
            const float t = LineParameter(start, axis, position);
            if (t < MIN_PARAMETER || t > 1.0f) continue;
            const CVector3 projection = start + axis * t;
            const float d = position.Distance(projection);
            if (node->GetAIObject()->GetTeam() == PREFERRED_TEAM) {
                if (d < bestPreferred) {
                    bestPreferred = d;
                    preferred = node;
                    m_aimPoint = projection;
                }
            } else if (d < bestOther) {
                bestOther = d;
                other = node;
                otherPoint = projection;
            }
        }
        // A team-2 soldier keeps its own point: a nearer soldier of another team does not move it.
        if (preferred) {
            m_target = preferred;
        } else if (other) {
            m_target = other;
            m_aimPoint = otherPoint;
        }
        if (m_target.Get()) {
            m_hasPoint = true;
            m_lastAimPoint = m_aimPoint;
        }
    }

    // 2. No point yet: what the line hits, else 50 units ahead.
    if (!m_hasPoint) {
        float fraction = NO_HIT_SHARE;
        const CVector3 end = start + axis;
        if (!LineHitsWorld(nullptr, start, end, fraction)) fraction = NO_HIT_SHARE;
        m_aimPoint = start + axis * fraction;
        m_hasPoint = true;
        m_lastAimPoint = m_aimPoint;
        return;
    }

    // 3. Following the target while it lives and stays near the line.
    ISceneNode* target = m_target.Get();
    if (!target) return;
    if (!Alive(*target)) {
        m_target = nullptr;
        m_hasPoint = false;
        return;
    }
    target->GetPosition(m_aimPoint);
    m_lastAimPoint = m_aimPoint;
    const float t = LineParameter(start, axis, m_aimPoint);
    const CVector3 projection = start + axis * t;
    if (t < MIN_PARAMETER || t > 1.0f ||
        m_aimPoint.DistanceSquared(projection) > FOLLOW_DISTANCE * FOLLOW_DISTANCE) {
        m_target = nullptr;
        m_hasPoint = false;
    }
}

void CPlayerObject::AimAdjust::UpdatePlayer(float& yawCorrection, float& pitchCorrection, const CCamera& camera) const {
    if (!m_enabled || !m_hasPoint) return;
    CVector3 eye;
    camera.GetPosition(eye);
    CVector3 v = m_aimPoint - eye;
    if (v.Length() < SNAP_DISTANCE) return;
    CVector3 forward, rightward, upward;
    camera.GetForward(forward);
    camera.GetRightward(rightward);
    camera.GetUpward(upward);
    forward.z = 0.0f;
    rightward.z = 0.0f;
    // A camera looking straight up or down has no horizontal view to turn from.
    if (forward.Normalize() <= 0.0f || rightward.Normalize() <= 0.0f) return;
    v.Normalize();
    CVector3 h(v.x, v.y, 0.0f);
    yawCorrection = h.Normalize() > 0.0f ? std::atan2(h.Dot(rightward), h.Dot(forward)) : 0.0f;
    pitchCorrection = std::asin(std::clamp(v.Dot(upward), -1.0f, 1.0f));
}

// --- target finding -------------------------------------------------------------------------------

void CPlayerObject::TargetFind::Enable(CPlayerObject* player) {
    m_enabled = true;
    m_player = player;
}

bool CPlayerObject::TargetFind::AddTarget(ISceneNode* node, const CVector3& position, float score, unsigned char kind) {
    if (m_count >= MAX_CANDIDATES) return false;
    TargetInfo& info = m_candidates[m_count++];
    info.node = node;
    info.kind = kind;
    info.position = position;
    info.score = score;
    return true;
}

void CPlayerObject::TargetFind::ClearTargets() {
    for (int i = 0; i < m_count; ++i) {
        m_candidates[i].node = nullptr;
        m_candidates[i].kind = KIND_NONE;
        m_candidates[i].score = EMPTY_SCORE;
    }
    m_count = 0;
}

bool CPlayerObject::TargetFind::ScoreOnLine(const CVector3& start, const CVector3& axis, const CVector3& point,
                                            float& score) {
    const float t = LineParameter(start, axis, point);
    if (t < kMinTargetParameter || t > 1.0f) return false;
    const float d = point.Distance(start + axis * t);
    if (d > NEAR_LINE) return false;
    score = d * t;
    return true;
}

void CPlayerObject::TargetFind::DetectTargets(const CMatrix& view) {
    ISceneNode* ownerNode = m_player.Get();
    CPlayerObject* owner = ownerNode ? ownerNode->AsPlayerObject() : nullptr;
    if (!m_enabled || !owner) return;

    // 1. The eye at the standing camera offset, turned by the player's pitch.
    CMatrix local, eye;
    local.BuildRotX(-owner->GetPitch());
    local.SetPos(CVector3(0.0f, 0.0f, EYE_HEIGHT));
    eye.Multiply(local, view);
    const CVector3 start = eye.GetPos();
    const CVector3 axis = eye.GetFront() * LINE_LENGTH;
    const int team = owner->GetTeam();

    // 2. The living bots, raised to where they are aimed at (`shooter_coop` has none).
    for (int i = 0; !IsCoopProgram() && i < g_NumBotsCreated; ++i) {
        CSoldierObject* bot = ObjectCreationBotAt(i);
        if (!bot || !(bot->GetHealth() > 0.0f)) continue;
        CVector3 position;
        bot->GetPosition(position);
        position.z += RAISE;
        switch (bot->GetAimPosture()) {
        case CSoldierObject::AimPosture::AtMountedGun: position.z += RAISE_POSTURE_5; break;
        case CSoldierObject::AimPosture::Crouching: position.z += RAISE_SECOND_POSTURE; break;
        case CSoldierObject::AimPosture::Standing: break;
        }
        float score = 0.0f;
        if (ScoreOnLine(start, axis, position, score))
            AddTarget(bot, position, score, bot->m_mpTeam == team ? KIND_SAME_TEAM : KIND_OTHER_TEAM);
    }

    // 3. The other players still in the game.
    CScene* scene = owner->GetScene();
    if (!scene) scene = &g_scene;
    for (int i = 0; i < scene->NumPlayers(); ++i) {
        CPlayerObject* other = scene->GetPlayer(i);
        if (!other || other == owner || (other->m_stateFlags2 & PF2_FROZEN)) continue;
        CVector3 position;
        other->GetPosition(position);
        position.z += RAISE;
        float score = 0.0f;
        if (ScoreOnLine(start, axis, position, score))
            AddTarget(other, position, score, other->GetTeam() == team ? KIND_SAME_TEAM : KIND_OTHER_TEAM);
    }

    // 4. Best first (equal scores keep the order they were found in).
    std::stable_sort(m_candidates, m_candidates + m_count,
                     [](const TargetInfo& a, const TargetInfo& b) { return a.score < b.score; });

    // 5. The list stands when any of them is in plain view.
    for (int i = 0; i < m_count && m_candidates[i].node.Get(); ++i) {
        float fraction = 1.0f;
        if (!LineHitsWorld(owner, start, m_candidates[i].position, fraction)) return;
    }
    ClearTargets();
}

void CPlayerObject::TargetFind::ChooseTarget() {
    if (m_count == 0 || !(m_candidates[0].score < EMPTY_SCORE))
        m_current = nullptr;
    else
        m_current = m_candidates[0].node.Get();
    ISceneNode* ownerNode = m_player.Get();
    CPlayerObject* owner = ownerNode ? ownerNode->AsPlayerObject() : nullptr;
    ISceneNode* current = m_current.Get();
    IMovingSceneNode* moving = current ? current->AsMovingNode() : nullptr;
    if (moving && owner) {
        m_displayState = DISPLAY_SHOWN;
        owner->m_hud.SetTarget(moving->GetName());
    } else {
        m_displayState = 0;
    }
}
