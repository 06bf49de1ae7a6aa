// The targeting: targets and attacker counts, tracking, aim heights and errors, the grenade test,
// blind fire, and the location-target table.
#include "source/ai_core/aitargeting.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/ai.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/scene/scenenode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace ai_targeting {

// Keeps the current target of an AI object, either another AI object or a script object, and turns
// it into a point to aim at. SetTarget and SetNonAITarget switch the target and keep the attacker
// counts in step. Update then refreshes the tracked position, and the weapon's raise and the aim
// error shape m_vModifiedTargetPosition, which the aim getter and the grenade test read. Location
// targets live apart from this in one table shared by all instances, and removing an entry also
// takes it away from the listed AI objects that target it.
const CVector3 kOrigin(0.0f, 0.0f, 0.0f);

// Aim heights.
constexpr float kSniperHeadRaise = 1.2f;
constexpr float kSniperBodyRaise = 1.0f;
constexpr float kRocketRaise = 0.5f;
constexpr float kRocketBeside = 1.25f;
constexpr float kTankRaise = 1.2f;
constexpr float kDefaultRaise = 1.0f;
constexpr float kCrouchDrop = 0.8f;
constexpr long long kSniperHeadPercent = 10;
constexpr long long kRocketLowPercent = 10;
constexpr long long kRocketLowSecondPercent = 80;

// Aim error.
constexpr float kErrorScale = 0.05f;
constexpr float kLeadScale = 0.1f;

// The grenade's arc: 30 degrees up, from 0.5 above the thrower, over 95 % of the ground distance.
constexpr float kGrenadeMinDistance = 10.0f;
constexpr float kGrenadeReach = 0.95f;
constexpr float kGrenadeRaise = 0.5f;
constexpr float kGrenadeTan = 0.5773672f;
constexpr float kGrenadeHalfGravity = 0.0013638377f; // half the gravity per tick squared
// Tied to kGrenadeHalfGravity: 1 / (4 x 0.0013638377) is about 183.306. A change of gravity has to
// change both, or the apex no longer fits the speed.
constexpr float kGrenadeApexScale = 183.30626f;      // 1 / (2 x gravity)
constexpr float kGrenadeFactorCap = 2.0f;
constexpr float kGrenadeThrowScale = 600.0f;

constexpr int kMaxAttackerStatus = 15;

std::map<int, LocationTargetInfo>& Table() {
    // Built on the first call, so a registration made while other statics are still being
    // initialised finds a working table.
    static std::map<int, LocationTargetInfo> table;
    return table;
}

void SendEvent(BSObject* script, unsigned short event) {
    if (script) BSObjectTriggerEvent(script, event, nullptr, nullptr, true);
}

// The position of a script object: its scene node's, else its trigger object's.
bool ScriptObjectPosition(const BSObject* object, CVector3& out) {
    if (!object) return false;
    if (ISceneNode* node = object->SceneNode()) {
        node->GetPosition(out);
        return true;
    }
    if (object->m_pTriggerObject) {
        object->m_pTriggerObject->GetPosition(out);
        return true;
    }
    return false;
}

} // namespace ai_targeting

// --- the target value --------------------------------------------------------------------------------

BSObject* CAITarget::GetScriptObject() const {
    if (IsNonAI()) return m_pScriptObject;
    return m_pAIObject ? m_pAIObject->GetScriptObject() : nullptr;
}

bool CAITarget::GetPosition(CVector3& out) const {
    if (IsNonAI()) return ai_targeting::ScriptObjectPosition(m_pScriptObject, out);
    if (!m_pAIObject) return false;
    m_pAIObject->GetLocation(&out);
    return true;
}

bool CAITarget::GetForward(CVector3& out) const {
    if (IsNonAI()) {
        if (!m_pScriptObject) return false;
        if (ISceneNode* node = m_pScriptObject->SceneNode()) {
            node->GetForward(out);
            return true;
        }
        if (m_pScriptObject->m_pTriggerObject) {
            m_pScriptObject->m_pTriggerObject->GetForward(out);
            return true;
        }
        return false;
    }
    if (!m_pAIObject) return false;
    out = m_pAIObject->GetPhysics()->GetAxes().forward;
    return true;
}

bool CAITarget::Matches(const CAITarget& other) const {
    // The kinds have to agree first, since only the pointer that belongs to the kind is compared.
    // Two targets of one kind whose pointers are both null match.
    if (m_kind != other.m_kind) return false;
    return IsNonAI() ? m_pScriptObject == other.m_pScriptObject : m_pAIObject == other.m_pAIObject;
}

// --- the module --------------------------------------------------------------------------------------

CAITargeting::CAITargeting(CAIPhysics* physics, CAIObjectParameters* parameters, ISceneNode* node)
    : m_pPhysics(physics), m_pParameters(parameters), m_pSceneNode(node) {}

float CAITargeting::AccuracyFactor() const {
    return m_pParameters ? m_pParameters->accuracyFactor : CAIObjectParameters{}.accuracyFactor;
}

const CVector3& CAITargeting::OwnPosition() const {
    return m_pPhysics ? m_pPhysics->GetPosition() : ai_targeting::kOrigin;
}

CAIObject* CAITargeting::Owner() const {
    return m_pSceneNode ? m_pSceneNode->GetAIObject() : nullptr;
}

bool CAITargeting::TargetCrouches() const {
    return !m_target.IsNonAI() && m_target.m_pAIObject && m_target.m_pAIObject->IsCrouching();
}

void CAITargeting::MoveAttacker(CAIObject* from, CAIObject* to) {
    auto show = [](CAIObject* ai) {
        // Only the status is capped; m_attackerCount keeps the true number. With 20 attackers the
        // status shows 15, and it stays right when some of them leave.
        ai->SetAIStatusVar(AISTATUS_ATTACKERS, std::min(ai->m_attackerCount, ai_targeting::kMaxAttackerStatus));
    };
    if (from) {
        // Never below none: an object can only lose attackers it had.
        if (from->m_attackerCount > 0) --from->m_attackerCount;
        show(from);
    }
    if (to) {
        ++to->m_attackerCount;
        show(to);
    }
}

void CAITargeting::SetTarget(CAIObject* ai) {
    // Read before the target is overwritten, because MoveAttacker needs it at the end to take one
    // from the old target's count.
    CAIObject* old = m_target.IsNonAI() ? nullptr : m_target.m_pAIObject;
    // Setting the AI target that is already held changes nothing, so repeated calls neither count
    // the attacker twice nor draw a new aim error. A null given while a non-AI target is held also
    // lands here, as old is null for that kind, and Nullify then clears it.
    if (ai == old) {
        if (!ai) {
            m_target.Nullify();
            m_bLastSeenSet = false;
        }
        return;
    }
    if (ai) {
        m_target.SetAsAITarget(ai);
        ai->GetLocation(&m_vLastSeenPosition);
        m_bLastSeenSet = true;
        m_bVisionCouldSeeTarget = true;
        // Works on m_target, so it has to come after SetAsAITarget.
        CalculateTargetPosition();
    } else {
        m_target.Nullify();
        m_bLastSeenSet = false;
        m_bVisionCouldSeeTarget = false;
    }
    MoveAttacker(old, ai);
}

void CAITargeting::SetNonAITarget(BSObject* object) {
    // An AI target that is given up no longer counts this object among its attackers.
    CAIObject* old = m_target.IsNonAI() ? nullptr : m_target.m_pAIObject;
    m_target.Nullify();
    MoveAttacker(old, nullptr);
    // A null object is a plain clear, which is how DeRegisterLocationTarget uses this method.
    if (!object) return;
    m_target.SetAsNonAITarget(object);
    CVector3 at;
    // An object with neither a scene node nor a trigger object stays the target, but no position
    // is taken from it.
    if (!ai_targeting::ScriptObjectPosition(object, at)) return;
    m_targetPosition.Reset(at, ai_targeting::kOrigin);
    m_vModifiedTargetPosition = at;
    m_vLastSeenPosition = at;
    m_bLastSeenSet = true;
    AI::Log(Owner(), "Setting Non-AI Target at position %f %f %f\n", static_cast<double>(at.x),
            static_cast<double>(at.y), static_cast<double>(at.z));
}

// --- per frame ---------------------------------------------------------------------------------------

void CAITargeting::Update() {
    UpdateReactionTime();
    if (m_target.IsNonAI()) {
        if (m_target.m_pScriptObject) UpdateNonAITargetPosition();
    } else if (m_target.m_pAIObject) {
        UpdateTargetPosition();
    }
}

bool CAITargeting::UpdateReactionTime() {
    const float clock = g_aigAIFilterGlobalObject.m_seconds;
    if (HasValidTarget()) {
        if (m_bLastSeenSet) m_fLastSeenTime = clock;
    } else if (clock - m_fLastSeenTime < kReactionForget) {
        m_bLastSeenSet = false;
    }
    return true;
}

void CAITargeting::UpdateTargetPosition() {
    CAIObject* target = m_target.m_pAIObject;
    if (!target || m_target.IsNonAI()) return;
    const float clock = g_aigAIFilterGlobalObject.m_seconds;
    const CVector3& own = OwnPosition();

    // While the target is out of sight the aim is worked out from the stored last seen position,
    // so it does not follow the target behind cover.
    CVector3 p = m_vLastSeenPosition;
    if (m_bVisionCouldSeeTarget) target->GetLocation(&p);
    const CVector3 ownVelocity = m_pPhysics ? m_pPhysics->GetStep() : ai_targeting::kOrigin;
    // The owner's own step is taken out, so two objects moving alike produce no lead.
    m_relativeVelocity.Update(target->GetVelocity() - ownVelocity, ai_targeting::kOrigin, clock);
    m_targetPosition.Update(p, ai_targeting::kOrigin, clock);
    const CVector3 toTarget = p - own;
    const float d = toTarget.Length();

    if (m_bAiming && m_bVisionCouldSeeTarget) {
        const CVector3 lead = m_relativeVelocity.Get() * (AccuracyFactor() * ai_targeting::kLeadScale);
        CVector3 across = lead;
        // Only the lead across the line of sight misses; along it the shot still hits.
        if (d > 0.0f) {
            const CVector3 u = toTarget * (1.0f / d);
            // Takes away the part of the lead that points along the line of sight. With the target
            // straight along y and a lead of (0.3, 0.4, 0), u is (0, 1, 0), the dot product is 0.4
            // and (0.3, 0, 0) remains. At distance 0 there is no direction to take out and the
            // whole lead counts.
            across = lead - u * lead.Dot(u);
        }
        m_aimError.Update(across + m_vPositionOffset, ai_targeting::kOrigin, clock);
    }
    // The new offset is drawn after this frame's error was updated, so it first counts the next
    // time the aiming branch runs. With m_bAiming cleared, that branch rests until the flag is set
    // again.
    if (m_bShotFired) {
        UpdatePostionOffsetMin();
        m_bAiming = false;
        m_bShotFired = false;
    }
    CVector3 aim = m_targetPosition.Get();
    // The raise goes onto a local copy. Put into the tracked position itself, it would be added
    // again on every update.
    AdjustAimPosition(&aim, m_weaponKind, &m_aimMode);
    // The error is a share of the distance, so a miss grows with range: a component of 0.05 puts
    // the aim 0.5 units off at 10 units and 2 units off at 40.
    m_vModifiedTargetPosition = aim + m_aimError.Get() * d;
    m_fAITargetUpdateTime = clock;
}

void CAITargeting::UpdateNonAITargetPosition() {
    BSObject* object = m_target.m_pScriptObject;
    ISceneNode* node = object ? object->SceneNode() : nullptr;
    // Only a scene node is followed. A target that has just a trigger object keeps the position
    // SetNonAITarget took.
    if (!node) return;
    const float clock = g_aigAIFilterGlobalObject.m_seconds;
    CVector3 at;
    node->GetPosition(at);
    m_targetPosition.Update(at, ai_targeting::kOrigin, clock);
    // Kept without the weapon's raise, since GetAdjustedAimTargetPosition adds its own 1.0 to it.
    m_vLastSeenPosition = at;
    m_bLastSeenSet = true;
    m_vModifiedTargetPosition = at;
    AdjustAimPosition(&m_vModifiedTargetPosition, m_weaponKind, &m_aimMode);
    m_fNonAITargetUpdateTime = clock;
}

void CAITargeting::CalculateTargetPosition() {
    CAIObject* target = m_target.m_pAIObject;
    if (!target || m_target.IsNonAI()) return;
    const float clock = g_aigAIFilterGlobalObject.m_seconds;
    const float f = AccuracyFactor();
    // Drops the choice made for the previous target so that AdjustAimPosition draws again. The
    // draw then stays in m_aimMode, which keeps the aim from jumping between head and body from
    // frame to frame.
    m_aimMode = AIM_MODE_NOT_CHOSEN;
    CVector3 error;
    // With an accuracy factor of 1 the bounds 1 and 2 become 0.05 and 0.1 after scaling; a larger
    // factor means a larger error.
    error.x = ai_targeting::kErrorScale * MathFunRandomRealSigned(f, 2.0f * f);
    error.y = ai_targeting::kErrorScale * MathFunRandomRealSigned(f, 2.0f * f);
    error.z = ai_targeting::kErrorScale * MathFunRandomRealSigned(f, 2.0f * f);
    m_aimError.Reset(error, ai_targeting::kOrigin);
    UpdatePostionOffsetMin();
    CVector3 at;
    target->GetLocation(&at);
    m_targetPosition.Reset(at, ai_targeting::kOrigin);
    CVector3 aim = at;
    AdjustAimPosition(&aim, m_weaponKind, &m_aimMode);
    m_vModifiedTargetPosition = aim + error * OwnPosition().Distance(at);
    m_fAITargetUpdateTime = clock;
}

void CAITargeting::UpdatePostionOffsetMin() {
    const float f = AccuracyFactor();
    // The bounds are a quarter of those of the starting error in CalculateTargetPosition: 0.0125
    // and 0.025 for a factor of 1.
    m_vPositionOffset.x = ai_targeting::kErrorScale * MathFunRandomRealSigned(f * 0.25f, f * 0.5f);
    m_vPositionOffset.y = ai_targeting::kErrorScale * MathFunRandomRealSigned(f * 0.25f, f * 0.5f);
    m_vPositionOffset.z = ai_targeting::kErrorScale * MathFunRandomRealSigned(f * 0.25f, f * 0.5f);
}

// --- aiming ------------------------------------------------------------------------------------------

void CAITargeting::AdjustAimPosition(CVector3* p, int weaponKind, AIFILTER_WEAPON_AIM_MODE* mode) {
    using namespace ai_targeting;
    if (!p || !mode) return;
    switch (weaponKind) {
    case AI_WEAPON_SNIPER_RIFLE:
        if (*mode == AIM_MODE_NOT_CHOSEN)
            *mode = MathFunGetRandomPercent() < kSniperHeadPercent ? AIM_MODE_SNIPER_HEAD : AIM_MODE_SNIPER_BODY;
        p->z += *mode == AIM_MODE_SNIPER_BODY ? kSniperBodyRaise : kSniperHeadRaise;
        // A body shot at a crouching target ends up 1.0 - 0.8 = 0.2 above its position, a head
        // shot 0.4 above.
        if (TargetCrouches()) p->z -= kCrouchDrop;
        break;
    case AI_WEAPON_ROCKET_LAUNCHER:
        if (*mode == AIM_MODE_NOT_CHOSEN) {
            // The second roll is made only when the first fails: rolls of 50 and 79 give low, 50
            // and 80 give beside. With even rolls, low comes out at 0.10 + 0.90 x 0.80, or 82 %.
            const bool low = MathFunGetRandomPercent() < kRocketLowPercent ||
                             MathFunGetRandomPercent() < kRocketLowSecondPercent;
            *mode = low ? AIM_MODE_ROCKET_LOW : AIM_MODE_ROCKET_BESIDE;
        }
        if (*mode == AIM_MODE_ROCKET_BESIDE) {
            // The shift runs along the world's x and y whatever the direction of fire, and comes
            // to about 1.77 units on the ground.
            p->x += kRocketBeside;
            p->y += kRocketBeside;
            p->z += kRocketRaise;
        } else {
            p->z += kRocketRaise;
            if (TargetCrouches()) p->z -= kCrouchDrop;
        }
        break;
    case AI_WEAPON_UNADJUSTED:
        break;
    case AI_WEAPON_TANK:
        p->z += kTankRaise;
        if (TargetCrouches()) p->z += kTankRaise;
        break;
    default:
        p->z += kDefaultRaise;
        if (TargetCrouches()) p->z -= kCrouchDrop;
        break;
    }
}

void CAITargeting::GetAdjustedAimTargetPosition(CVector3& out) const {
    if (!m_target.IsNonAI() && m_target.m_pAIObject) {
        out = m_vModifiedTargetPosition;
        return;
    }
    if (IsNonAITarget() && m_bLastSeenSet) {
        out = m_vLastSeenPosition;
        out.z += 1.0f;
        return;
    }
    // With nothing to aim at, the result is the own position plus the forward axis, raised by 1,
    // so the caller still gets a point ahead. Without physics, forward is taken as +y.
    const CVector3 forward = m_pPhysics ? m_pPhysics->GetAxes().forward : CVector3(0.0f, 1.0f, 0.0f);
    out = OwnPosition() + forward;
    out.z += 1.0f;
}

// Finds the speed at which a throw at the fixed angle comes down at the wanted reach, then tests
// the arc against the environment as two straight lines that meet at its apex. The result is twice
// the upward speed with a random error, scaled by 600, or -1 when the target is too near, too high
// or blocked.
float CAITargeting::TestGrenadeShot(float unused) {
    using namespace ai_targeting;
    (void)unused;
    const CVector3& own = OwnPosition();
    const CVector3& aim = m_vModifiedTargetPosition;
    const float ground = own.DistanceXY(aim);
    // The negated comparison refuses a distance that is not a number as well.
    if (!(ground >= kGrenadeMinDistance)) return -1.0f;
    const float reach = kGrenadeReach * ground;
    const float climb = aim.z - (own.z + kGrenadeRaise);
    // On the line itself the arc would need an endless speed: refused as well as above it.
    const float rise = reach * kGrenadeTan - climb;
    if (!(rise > 0.0f)) return -1.0f;
    // This is the horizontal speed per tick, solved from climb = reach x tan - half gravity x
    // (reach / speed) squared. With a reach of 19 and a climb of 0, rise is 10.97 and the speed
    // about 0.212. The check above keeps the division and the root valid.
    const float speed = std::sqrt(reach * reach / rise * kGrenadeHalfGravity);
    const float up = speed * kGrenadeTan;
    CVector3 start = own;
    start.z += kGrenadeRaise;
    // Laid out with forward along y: half the reach ahead, and as high as the upward speed
    // carries. In the example with a reach of 19, up is about 0.1223 and the apex lies about 2.74
    // above the start.
    CVector3 apex(0.0f, reach * 0.5f, up * up * kGrenadeApexScale);
    const float yaw = m_pPhysics ? m_pPhysics->GetDirection().yaw : 0.0f;
    // Has to come before the start is added, or the apex would turn about the world's origin and
    // not about the thrower.
    MathFunRotateAboutZ(&apex.x, &apex.y, yaw);
    apex = apex + start;
    if (g_aigAIFilterGlobalObject.CheckCollisionLineToEnvironment(start, apex, m_pSceneNode, nullptr) ||
        g_aigAIFilterGlobalObject.CheckCollisionLineToEnvironment(apex, aim, m_pSceneNode, nullptr))
        return -1.0f;
    // The capped factor keeps the spread to at most 2 x 0.05, a tenth of the unscaled throw value.
    const float spread = 2.0f * up * std::min(AccuracyFactor(), kGrenadeFactorCap) * kErrorScale;
    return (2.0f * up + MathFunRandomRealSigned(0.0f, spread)) * kGrenadeThrowScale;
}

bool CAITargeting::DoBlindFire() {
    float threshold = 0.0f;
    switch (m_iAccuracyLevel) {
    case 0: threshold = 10.0f; break;
    case 1: threshold = 25.0f; break;
    case 2: threshold = 50.0f; break;
    default: break;
    }
    return MathFunRandomRealSigned(0.0f, 100.0f) > threshold;
}

float CAITargeting::GetDistanceToTargetSquaredXYZReal() const {
    // A non-AI target is measured to the aim point, weapon raise included, while an AI target is
    // measured to its present location, seen or not.
    if (IsNonAITarget()) return OwnPosition().DistanceSquared(m_vModifiedTargetPosition);
    if (!m_target.IsNonAI() && m_target.m_pAIObject) {
        CVector3 at;
        m_target.m_pAIObject->GetLocation(&at);
        return OwnPosition().DistanceSquared(at);
    }
    // Having no target reads as endlessly far, so a test for being within some range fails without
    // a special case.
    return FLT_MAX;
}

// --- location targets --------------------------------------------------------------------------------

int CAITargeting::LocationKeyOf(const BSObject* owner) {
    return static_cast<int>(ptr32<const BSObject>(owner).word());
}

void CAITargeting::RegisterLocationTarget(int id, bool flag, int team, BSObject* owner) {
    // An id of -1 means the entry goes under the owner's own key, so removing it later takes
    // LocationKeyOf of the same owner.
    const int key = id == -1 ? LocationKeyOf(owner) : id;
    // A second registration under the same key replaces the first.
    ai_targeting::Table()[key] = LocationTargetInfo{flag, team, owner};
}

void CAITargeting::DeRegisterLocationTarget(int key) {
    auto& table = ai_targeting::Table();
    const auto it = table.find(key);
    if (it == table.end()) return;
    // Erased before any event goes out, so a script that looks the key up during the event already
    // finds it gone.
    table.erase(it);
    // Scripts run on event 65 and may change the AI list: the walk goes over a copy and skips whoever
    // has left it since.
    std::vector<CAIObject*> objects;
    for (CAIObject* o = CAIObject::GetGlobalListStart(); o; o = o->m_pNext)
        objects.push_back(o);
    for (CAIObject* o : objects) {
        if (!CAIObject::IsListed(o)) continue;
        CAITargeting* targeting = o->GetTargeting();
        // Tested at each object's turn and not while copying the list, since a script run for an
        // earlier object may have changed this one's target.
        if (!targeting->IsNonAITarget() || LocationKeyOf(targeting->m_target.m_pScriptObject) != key) continue;
        ai_targeting::SendEvent(o->GetScriptObject(), AI_EVENT_TARGET_GONE);
        targeting->SetNonAITarget(nullptr);
    }
}

LocationTargetInfo CAITargeting::GetLocationTarget(int key) {
    const auto& table = ai_targeting::Table();
    const auto it = table.find(key);
    // Returned by value, so the result outlives a later removal of the entry. An unknown key gives
    // a default LocationTargetInfo.
    return it == table.end() ? LocationTargetInfo{} : it->second;
}

const std::map<int, LocationTargetInfo>& CAITargeting::GetLocationTargets() {
    // This is the live table and not a copy: registering or removing entries while walking it
    // changes what the caller sees, and erasing the current entry invalidates its iterator.
    return ai_targeting::Table();
}

void CAITargeting::ResetLocationTargets() {
    // Unlike DeRegisterLocationTarget, this sends no events and leaves the AI objects' current
    // targets as they are.
    ai_targeting::Table().clear();
}
