// A soldier's AI doodad, filter and AI object.
#include "source/ai_core/aisoldier.h"

#include "source/ai_script/bsobject.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/scene/scenenode.h"
#include "source/weapons/weapon.h"

#include <new>
#include <vector>

namespace ai_soldier {

// Scores are distances, so lower is better, and subtracting this makes a soldier hold on to its
// target. One kept at 20 units scores 18: a rival scoring 19 loses, one scoring 17 takes over.
constexpr float kKeptTargetBonus = 2.0f;
// Far above ordinary scores, so that without a placed non-AI target the score does not hold back a
// location target.
constexpr float kNoThreshold = 50000.0f;
constexpr float kNearDistance = 10.0f;

// Where a non-AI target stands: its game object's scene node, else its trigger object.
bool ScriptPosition(BSObject* object, CVector3& out) {
    return object && CAITarget::NonAI(object).GetPosition(out);
}

bool Alive(const CAIObject* ai) {
    return ai->GetAIStatusVar(AISTATUS_HEALTH) > 0 && ai->GetAIStatusVar(AISTATUS_DEAD) != AISTATUS_DEAD_VALUE;
}

} // namespace ai_soldier

// The score jumps at the limit: 9 units score 4.5, while 10 units score the full 10.
float ScoreTargetByDistance(const CVector3& a, const CVector3& b) {
    const float d = a.Distance(b);
    return d < ai_soldier::kNearDistance ? d * 0.5f : d;
}

float square(float x) {
    return x * x;
}

// Tests the endless line through both points, not just the stretch between them. The cross product
// is the centre's distance from the line times the point spacing, so comparing squares needs no
// root or division. For (0,0)-(10,0), centre (5,3) and r 3, the cross is 30 and 9 * 100 - 900 = 0:
// touching counts as a hit. Note the parameter order, all x values before the y values.
bool CircleLineIntersect(float x1, float x2, float cx, float y1, float y2, float cy, float r) {
    const float cross = (x1 - cx) * (y2 - cy) - (x2 - cx) * (y1 - cy);
    return square(r) * (square(x2 - x1) + square(y2 - y1)) - square(cross) >= 0.0f;
}

// Tells whether the player's line of fire passes within the soldier's m_paranoia radius, measured
// in the ground plane only; heights play no part.
bool ValidateTarget(ISceneNode* soldier, CPlayerObject* player) {
    if (!soldier || !player) return false;
    const CSoldierObject* s = soldier->AsSoldierObject();
    const float radius = s ? s->m_paranoia : 0.0f;
    CMatrix m;
    soldier->GetTMLocalToWorld(m);
    const CVector3 t = m.GetPos();
    CVector3 p;
    player->GetPosition(p);
    const CVector3& f = player->m_firingDirection;
    // A soldier behind the player's firing line is not under its fire.
    if (f.x * (t.x - p.x) + f.y * (t.y - p.y) < 0.0f) return false;
    return CircleLineIntersect(p.x, p.x + SIGHT_DISTANCE * f.x, t.x, p.y, p.y + SIGHT_DISTANCE * f.y, t.y, radius);
}

// Lower scores are preferred. Candidates other than players score their plain distance; a player's
// is halved when near and may then be scaled by COVERING_FIRE_SCALE_FACTOR, either for being
// within the paranoia radius or for firing towards this soldier.
float ScoreTarget(CAIObject* candidate, CAIObject* self) {
    float d = self->GetDistanceXYZReal(candidate);
    ISceneNode* selfNode = self->GetSceneNode();
    const CSoldierObject* soldier = selfNode ? selfNode->AsSoldierObject() : nullptr;
    const float radius = soldier ? soldier->m_paranoia : 0.0f;
    if (!candidate->IsPlayer()) return d;
    if (d < ai_soldier::kNearDistance) d *= 0.5f;
    if (radius == 0.0f) return d;
    // This compares the already halved distance: a player 9 units away counts as 4.5 and so falls
    // within a radius of 5.
    if (d < radius) return d * COVERING_FIRE_SCALE_FACTOR;
    if (d >= SIGHT_DISTANCE) return d;
    ISceneNode* node = candidate->GetSceneNode();
    CPlayerObject* player = node ? node->AsPlayerObject() : nullptr;
    if (!player || !player->m_firedFlag) return d;
    if (player->m_timeSinceFired >= LOSE_INTEREST_IN_TARGET) {
        // Scoring has a side effect here: the expired flag is cleared on the player itself, so
        // later scorings by other soldiers also stop at the flag check until it is set again.
        player->m_firedFlag = 0;
        return d;
    }
    return ValidateTarget(selfNode, player) ? d * COVERING_FIRE_SCALE_FACTOR : d;
}

// The lists receive pointers to behaviors this object holds as members, and one behavior can be in
// several lists, so whatever state it keeps is shared between those high-level states.
CAISoldierObject::CAISoldierObject(BSObject* script)
    : CAIObject(script), m_tactics(&m_physics, &m_targeting, this), m_threats(this, &m_physics, script),
      m_buddyFollow(&m_activityZone) {
    m_snap.m_pPhysics = &m_physics;
    CBehavior* const idle[] = {&m_buddyLead, &m_buddyFollow, &m_scripted, &m_grenadeResponse};
    CBehavior* const curious[] = {&m_buddyLead, &m_buddyFollow, &m_scripted, &m_grenadeResponse, &m_polemine};
    CBehavior* const alert[] = {&m_mountedMachineGun, &m_buddyLead, &m_buddyFollow, &m_scripted,
                                &m_coverPoint,        &m_grenadeResponse, &m_polemine};
    CBehavior* const attack[] = {&m_mountedMachineGun, &m_sword,           &m_scripted,   &m_pistol,
                                 &m_rifle,             &m_coverPoint,      &m_grenadeResponse, &m_nullWeapon,
                                 &m_buddyFollow,       &m_polemine};
    for (CBehavior* b : idle)
        AddBehaviorToList(AI_STATE_IDLE, b);
    for (CBehavior* b : curious)
        AddBehaviorToList(AI_STATE_CURIOUS, b);
    for (CBehavior* b : alert)
        AddBehaviorToList(AI_STATE_ALERT, b);
    for (CBehavior* b : attack)
        AddBehaviorToList(AI_STATE_ATTACK, b);
}

CAISoldierObject::~CAISoldierObject() {
    if (m_pCurrentBehavior) {
        // The running behavior is stopped here, in the destructor's body, because the behavior
        // members are destroyed right after it and before the base class. The pointers are cleared
        // below so that none is left to a destroyed member.
        StopBehavior(true);
        ClearBehavior();
    }
    m_pPreviousBehavior = nullptr;
    m_pNextBehavior = nullptr;
}

void CAISoldierObject::Init() {
    CAIObject::Init();
    m_snap.Init();
    SetInitialStatus();
    m_targetMatchCount = 0;
}

void CAISoldierObject::SetInitialStatus() {
    CAIObject::SetInitialStatus();
    m_status.SetVarValue(AISTATUS_DEAD, 0);
}

void CAISoldierObject::SetSoldierObject(CSoldierObject* soldier) {
    m_pSoldier = soldier;
    m_snap.m_pGameObject = soldier;
    m_snap.m_pPhysics = &m_physics;
}

void CAISoldierObject::PreUpdate() {
    UpdateFromGameObject(GetSceneNode());
    CAIObject::PreUpdate();
}

// The order matters: the target is refreshed before walking, and walking comes before the move
// target is handed to the soldier, so that the objective passed on is this frame's.
void CAISoldierObject::Update(float ticks) {
    CAIObject::Update(ticks);
    m_targeting.Update();
    if (m_locomotion.GetWalkType() == AI_WALK_COVERPOINT)
        m_coverPoint.WalkToCoverPoint();
    else
        WalkByWalkMode();
    UpdateStatus();
    m_snap.Update(ticks);
    if (m_pSoldier) {
        // The walk type is read again after the walking step. A walk takes precedence over aiming,
        // and with neither the soldier's move target is left as it was.
        if (m_locomotion.GetWalkType() != AI_WALK_NONE) {
            m_pSoldier->SetMoveTarget(m_locomotion.GetCurrentObjectivePosition());
        } else if (CheckIncomingFlagAll(AI_INCOMING_AIM)) {
            CVector3 aim;
            m_targeting.GetAdjustedAimTargetPosition(aim);
            m_pSoldier->SetMoveTarget(aim);
        }
    }
    // Reacts only to the change of bit 0 from clear to set, so a flag that stays up raises the
    // event once.
    if ((m_statusFlags & 1u) && !(m_previousStatusFlags & 1u) && m_pScriptObject)
        BSObjectTriggerEvent(m_pScriptObject, AI_EVENT_STATUS_RAISED, nullptr, nullptr, false);
    m_threats.Update(ticks);
}

void CAISoldierObject::OnStateChange(EAIHighLevelState oldState, EAIHighLevelState newState) {
    m_threats.OnStateChange(oldState, newState);
}

void CAISoldierObject::OnDeath() {
    // A script may run (a reaction event) and change the list: the walk goes over a copy.
    std::vector<CAISoldierObject*> soldiers;
    for (CAIObject* o = CAIObject::GetGlobalListStart(); o; o = o->m_pNext)
        if (CAISoldierObject* s = o->AsAISoldierObject()) soldiers.push_back(s);
    for (CAISoldierObject* s : soldiers)
        if (CAIObject::IsListed(s)) s->m_threats.AIDied(m_pScriptObject);
}

void CAISoldierObject::SetupTargetMatchList(aistatus_match* list, int count) {
    m_targetMatchCount = 0;
    // A null list leaves the count at 0, and entries beyond kMatchRecords are dropped.
    for (int i = 0; list && i < count && i < kMatchRecords; ++i)
        m_targetMatches[m_targetMatchCount++] = list[i];
}

// Picks the target, stores it in m_targeting and returns its script object, or null. AI objects
// compete with each other on score; a non-AI or location target, once chosen, beats them whatever
// their score.
BSObject* CAISoldierObject::ChooseTarget(float sightDistance) {
    // 1. The current AI target, alive, with its bonus.
    CAIObject* current = m_targeting.GetTarget().IsNonAI() ? nullptr : m_targeting.GetTarget().m_pAIObject;
    CAIObject* best = nullptr;
    float bestScore = 0.0f;
    // The current target is not tested for sight here, so it can be kept while hidden. A dead one
    // is not scored, and the loop below skips it too.
    if (current && ai_soldier::Alive(current)) {
        best = current;
        bestScore = ScoreTarget(current, this) - ai_soldier::kKeptTargetBonus;
    }
    // 2. Other AI objects of an enemy team, alive and in sight.
    for (CAIObject* o = CAIObject::GetGlobalListStart(); o; o = o->m_pNext) {
        if (o == this || o == current) continue;
        if (!IsValidTargetTeam(o->GetTeam())) continue;
        if (!ai_soldier::Alive(o)) continue;
        const float score = ScoreTarget(o, this);
        // Candidates that could not win are dropped before the sight test. On a tie the earlier
        // one stays.
        if (best && !(score < bestScore)) continue;
        if (!IsObjectInLineOfSight(CAITarget(o), sightDistance)) continue;
        best = o;
        bestScore = score;
    }
    // 3. The non-AI target's threshold.
    BSObject* chosen = nullptr;
    float threshold = ai_soldier::kNoThreshold;
    CVector3 at;
    if (m_targeting.IsNonAITarget() && ai_soldier::ScriptPosition(m_targeting.GetTarget().m_pScriptObject, at)) {
        chosen = m_targeting.GetTarget().m_pScriptObject;
        threshold = ScoreTargetByDistance(m_physics.m_position, at) - ai_soldier::kKeptTargetBonus;
    } else if (m_targeting.IsNonAITarget()) {
        // A non-AI target without a position stays chosen, but the threshold remains at its high
        // start, so a qualifying location replaces it easily.
        chosen = m_targeting.GetTarget().m_pScriptObject;
    }
    // In co-op a location target whose script object is gone (no unique id) is dropped at once.
    if (chosen && CPlayerObject::IsCoopPlay() && chosen->m_iUniqueID == -1) {
        m_targeting.SetTarget(nullptr);
        return nullptr;
    }
    // 4. Location targets, in key order; the last that qualifies wins.
    for (const auto& [key, info] : CAITargeting::GetLocationTargets()) {
        (void)key;
        if (!info.script || !ai_soldier::ScriptPosition(info.script, at)) continue;
        if (!IsValidTargetTeam(static_cast<unsigned char>(info.team))) continue;
        const float score = ScoreTargetByDistance(at, m_physics.m_position);
        // The threshold is not lowered after a match, so the nearest location need not win: with a
        // threshold of 18, a location scoring 15 followed by one scoring 17 leaves the second
        // chosen.
        if (!(score < threshold)) continue;
        // A flagged location gives way as soon as an AI target was found above.
        if (best && info.flag) continue;
        if (!IsObjectInLineOfSight(at, sightDistance, false, nullptr)) continue;
        chosen = info.script;
    }
    // 5. The choice.
    if (chosen) {
        m_targeting.SetNonAITarget(chosen);
        return chosen;
    }
    if (best) {
        m_targeting.SetTarget(best);
        ISceneNode* node = best->GetSceneNode();
        if (BSObject* script = node ? node->GetScriptObject() : nullptr) return script;
        // An AI target whose node has no script object remains the target although null is
        // returned; one without a node is dropped.
        if (node) return nullptr;
        m_targeting.SetTarget(nullptr);
        return nullptr;
    }
    m_targeting.SetTarget(nullptr);
    return nullptr;
}

void CAISoldierObject::GetLookDirection(CVector3& direction, CVector3& eye) {
    if (!m_pSoldier) {
        GetLookDirectionFromNode(nullptr, direction, eye);
        return;
    }
    CMatrix look;
    m_pSoldier->GetLookMatrix(look);
    direction = look.GetFront();
    eye = look.GetPos();
}

float CAISoldierObject::GetAIValueByName(const char* name) {
    return m_coverPoint.GetAIValueByName(name);
}

bool CAISoldierObject::IsObjectInLineOfSight(const CVector3& position, float visionRange, bool crouching,
                                             const CAITarget* target) {
    // The override position is an additional viewpoint: seeing the point from there is enough, and
    // failing that the ordinary test still decides.
    if (m_losOverride && CAIObject::IsObjectInLineOfSight(m_losOverridePosition, position, visionRange, crouching))
        return true;
    return CAIObject::IsObjectInLineOfSight(position, visionRange, crouching, target);
}

ISceneNode* CAISoldierObject::GetSceneNode() {
    return m_pSoldier;
}

CAIFilterSoldierObject::CAIFilterSoldierObject(CAISoldierDoodad* doodad, BSObject* script)
    : CAIFilterObject(script), m_pSoldierDoodad(doodad),
      m_pSoldierAIObject(::new (CAISoldierBlock::AIObjectBehind(this)) CAISoldierObject(script)) {
    m_pAIObject = m_pSoldierAIObject;
    m_pSoldierAIObject->m_pFilterObject = this;
    LinkGameObject(doodad);
}

CAIFilterSoldierObject::~CAIFilterSoldierObject() {
    // Called explicitly because the object was placed in existing storage: it must be destroyed,
    // but its memory is not its own to free.
    m_pSoldierAIObject->~CAISoldierObject();
}

void CAIFilterSoldierObject::SetOneTimeVars() {
    m_pBSGO = m_pScriptObject ? m_pScriptObject->m_pGameObject.Get() : nullptr;
    ReadOneTimeVars(*m_pSoldierAIObject, m_pScriptObject, kKindSoldier, true);
}

void CAIFilterSoldierObject::UpdateManualUpdateVars() {
    CAITargeting* targeting = m_pSoldierAIObject->GetTargeting();
    const CSoldierObject* soldier = m_pSoldierDoodad ? m_pSoldierDoodad->GetSoldier() : nullptr;
    const CWeapon* weapon = soldier ? soldier->GetCurrentWeapon() : nullptr;
    const float speed = weapon ? weapon->GetBulletSpeed() : 0.0f;
    // A weapon whose bullets have no speed is aimed as one without a weapon (no division by zero).
    targeting->m_inverseBulletSpeed = speed > 0.0f ? 1.0f / speed : 1.0f;
    targeting->m_weaponKind = weapon ? weapon->m_weaponKind : -1;
}

void CAISoldierDoodad::Init(CSoldierObject* soldier) {
    m_pSoldier = soldier;
    // The old filter must be gone before the new one is built in the same bytes. On the first call
    // the pointer may be null, which delete ignores.
    delete m_pFilter;
    m_pFilter = new (m_block.bytes) CAIFilterSoldierObject(this, soldier ? soldier->GetScriptObject() : nullptr);
    CAISoldierObject* ai = m_pFilter->GetAIObject();
    m_pFilter->SetOneTimeVars();
    // The physics takes the soldier's position, and the weapon values are filled in, before the AI
    // object's own Init runs.
    ai->UpdateFromGameObject(soldier);
    m_pFilter->UpdateManualUpdateVars();
    ai->Init();
    ++m_inits;
}

void CAISoldierDoodad::CleanUp() {
    delete m_pFilter;
    // Cleared so that a second clean-up, or a later Init, does not delete the same filter again.
    m_pFilter = nullptr;
    ++m_cleanUps;
}

ISceneNode* CAISoldierDoodad::GetSceneNode() {
    return m_pSoldier;
}
