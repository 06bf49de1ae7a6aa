// Soldiers: the named values the authored character states ask for (turns, dodges, backing away,
// reloads, weapon poses), the Lua chunks they evaluate, and the targets of the aim and look
// modifiers. Main thread; only "LipsynchBlendWeight" is shared with the audio thread (soldierface.cpp).
#include "source/object/animobject.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/system/lua.h"
#include "source/system/program.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace soldier_values {

constexpr float kPi = 3.14159265f;
// Callers get one turn as a float; WrapToPi relies on it being twice kPi, so the two constants
// must be changed together.
constexpr float kTwoPi = 6.28318531f;
constexpr float kRadToDeg = 57.2957795f;
// The limit sits just inside the scale's 45 degrees, so a clamped angle ends at 44.5 / 45, about
// 0.989, and never reaches 1.
constexpr float kTargetAngleLimit = 44.5f;   // degrees
constexpr float kTargetAngleScale = 1.0f / 45.0f;
constexpr float kMovePointNear = 0.25f;      // 0.5 units, squared
constexpr float kMovePointTurn = 0.26179942f; // 15 degrees
constexpr float kBackAwayRange = 5.0f;       // squared distance to the target
constexpr float kAimOffset = 0.15f;
constexpr float kAimOffsetRange = 2.0f;
constexpr float kAimAngle = 0.436332f;  // 25 degrees
constexpr float kLookAngle = 0.698131f; // 40 degrees

// Script data words the authored states read.
constexpr int kWordDodge = 7;
constexpr int kWordDodgeSkill = 17;
constexpr int kWordWeaponStyle = 25;
constexpr int kWordReload = 45;
constexpr int kWordStoredTurn = 46;

// Collision probe directions and styles of the AI.
constexpr int kProbeRight = 2;
constexpr int kProbeBack = 4;
constexpr int kProbeLeft = 6;
constexpr int kStylePlain = 0;
constexpr int kStyleCharacters = 3;
// PerformCollisionTest results are compared with this exact value, so it acts as a marker and not
// as a distance.
constexpr float kProbeFree = -1.0f;
constexpr ECapability kCapabilityNoDodge = CAPABILITY_10;

// `a` brought into [-pi, pi] by whole turns; a value too large to step through is reduced first,
// so the answer never takes more than one step.
float WrapToPi(float a) {
    // fmod of an infinity is NaN, which would pass both comparisons below and reach the caller, so
    // non-finite input ends here as 0.
    if (!std::isfinite(a)) return 0.0f;
    // fmod keeps the sign and leaves a value inside (-2 pi, 2 pi), which is why one correction is
    // enough. For example 4.0 becomes -2.283, and 7.0 becomes 0.717 with no further step.
    a = std::fmod(a, kTwoPi);
    if (a > kPi) a -= kTwoPi;
    if (a < -kPi) a += kTwoPi;
    return a;
}

// A missing script, game object or data block and an index out of range all read as 0, so callers
// cannot tell an absent word from a stored zero.
u32 ScriptWord(const CSoldierObject& soldier, int index) {
    BSObject* script = const_cast<CSoldierObject&>(soldier).GetScriptObject();
    BSGO_Basic* go = script ? script->m_pGameObject.Get() : nullptr;
    const u32* words = go ? go->GetScriptData() : nullptr;
    if (!words || index < 0 || index >= go->GetScriptWordCount()) return 0;
    return words[index];
}

// Turns degrees into the roughly -1 to 1 range used for the pan and pitch values: 30 gives 0.667,
// while 60 is cut to 44.5 and gives 0.989.
float Clamped(float degrees) {
    return MathFunClamp(degrees, -kTargetAngleLimit, kTargetAngleLimit) * kTargetAngleScale;
}

} // namespace soldier_values

// --- named values --------------------------------------------------------------------------------

float CSoldierObject::GetValue(const char* name) {
    using namespace soldier_values;
    // The names are tested one after another and the first match returns. Some branches draw
    // random numbers or clear a flag, so asking for a value twice can give different answers.
    if (!name) return 0.0f;
    const CVector3 position = m_tmLocalToWorld.GetPos();
    const CVector3 right = m_tmLocalToWorld.GetRight();
    CAITargeting* targeting = m_pAIObject ? m_pAIObject->GetTargeting() : nullptr;
    auto targetGuess = [&](CVector3& out) { return targeting && targeting->GetTargetGuessPosition(out); };
    // Both headings are measured clockwise from +y, the soldier's own being recovered from the
    // right vector. With right = (1, 0) the own heading is 0, and a target along +x gives +pi/2,
    // so positive means to the right.
    auto bearingToTarget = [&](const CVector3& target) {
        const CVector3 d = target - position;
        return MathFunNormalizeAngleNegativePiToPi(MathFunAtan2F(d.x, d.y) - MathFunAtan2F(-right.y, right.x));
    };
    // The sign is opposite to bearingToTarget: the angle runs counter-clockwise to match m_yaw.
    // With yaw 0, a move target along +x gives -pi/2.
    auto moveTargetTurn = [&]() {
        const CVector3 d = m_moveTarget - position;
        return WrapToPi(std::atan2(-d.x, d.y) - m_yaw);
    };

    if (std::strcmp(name, "TargetPanAngle") == 0) {
        CVector3 target;
        if (!targetGuess(target)) return 0.0f; // no target: no angle
        return Clamped(bearingToTarget(target) * kRadToDeg);
    }
    if (std::strcmp(name, "TargetPitchAngle") == 0) {
        CVector3 target;
        if (!targetGuess(target)) return 0.0f;
        CVector3 from = position;
        CVector3 axis = right;
        CVector3 aim = m_tmLocalToWorld.GetFront();
        return Clamped(-MathFunGetTiltAngleDiffNoRoll(&from, &target, &axis, &aim) * kRadToDeg);
    }
    if (std::strcmp(name, "TurnAngle") == 0) {
        // A specified angle is used once. Reading it clears the flag, so the next request falls
        // back to the bearing of the target, or 0 without one.
        if (m_turnAngleSpecified) {
            m_turnAngleSpecified = 0;
            return std::fmod(m_specifiedTurnAngle, kPi);
        }
        CVector3 target;
        return targetGuess(target) ? bearingToTarget(target) : 0.0f;
    }
    // This word holds the bits of a float, so it is reinterpreted; a numeric conversion would turn
    // the bit pattern into a huge number.
    if (std::strcmp(name, "TurnAngleStored") == 0) return std::bit_cast<float>(ScriptWord(*this, kWordStoredTurn));
    if (std::strcmp(name, "NeedTurnToMovepoint") == 0) {
        // Within half a unit the direction to the move target swings wildly with small movements,
        // so no turn is asked for there.
        if ((m_moveTarget - position).LengthSquared() < kMovePointNear) return 0.0f;
        return std::fabs(moveTargetTurn()) > kMovePointTurn ? 1.0f : 0.0f;
    }
    if (std::strcmp(name, "TurnAngleTowardMovePoint") == 0 || std::strcmp(name, "TurnAngleToMovePoint") == 0)
        return moveTargetTurn();
    if (std::strcmp(name, "LipsynchBlendWeight") == 0) return GetLipsynchBlendWeight();
    if (std::strcmp(name, "CheckBackAway") == 0) {
        if (ScriptWord(*this, kWordDodge) == 0) return 0.0f;
        if (!MathFunTestPercent(MathFunGetRandomPercent(), 80)) return 0.0f;
        // The negated comparison also refuses a NaN distance. A non-null targeting proves that
        // m_pAIObject is set, which the next line depends on.
        if (!targeting || !(targeting->GetDistanceToTargetSquaredXYZReal() < kBackAwayRange)) return 0.0f;
        return m_pAIObject->PerformCollisionTest(kProbeBack, 2.5f, kStyleCharacters) != 0.0f ? 1.0f : 0.0f;
    }
    const bool dodgeLeft = std::strcmp(name, "DoDodgeLeft") == 0;
    // Left and right share one chain of gates: the dodge word, the capability, the skill roll, a
    // clear probe, and finally a position on the A* mesh. The first one that fails gives 0.
    if (dodgeLeft || std::strcmp(name, "DoDodgeRight") == 0) {
        if (ScriptWord(*this, kWordDodge) == 0) return 0.0f;
        if (m_pAIObject && m_pAIObject->GetBehaviorCapability(kCapabilityNoDodge) != 0) return 0.0f;
        const u32 skill = ScriptWord(*this, kWordDodgeSkill);
        // A skill word of 1 gives 66 percent and 2 gives 99; other values, including the 0 of a
        // missing word, give 33.
        const float chance = skill == 1 ? 66.0f : skill == 2 ? 99.0f : 33.0f;
        // The roll comes before the null test, so a random number is drawn even for a soldier
        // without an AI object.
        if (!(MathFunRandomReal(0.0f, 100.0f) < chance) || !m_pAIObject) return 0.0f;
        const int direction = dodgeLeft ? kProbeLeft : kProbeRight;
        if (m_pAIObject->PerformCollisionTest(direction, 1.0f, kStyleCharacters) != kProbeFree) return 0.0f;
        return m_pAIObject->IsNearbyPositionOnAStarMesh(direction, 1.0f) ? 1.0f : 0.0f;
    }
    const bool testLeft = std::strcmp(name, "CollisionTestLeft") == 0;
    if (testLeft || std::strcmp(name, "CollisionTestRight") == 0) {
        if (!m_pAIObject) return 0.0f;
        const int direction = testLeft ? kProbeLeft : kProbeRight;
        // Unlike the dodges, this asks only whether the side is free, with the plain style and no
        // A* mesh test.
        return m_pAIObject->PerformCollisionTest(direction, 1.0f, kStylePlain) == kProbeFree ? 1.0f : 0.0f;
    }
    if (std::strcmp(name, "NeedToReload") == 0)
        return static_cast<float>(static_cast<s32>(ScriptWord(*this, kWordReload)));
    if (std::strcmp(name, "BoltAction") == 0) return ScriptWord(*this, kWordWeaponStyle) == 2 ? 1.0f : 0.0f;
    if (std::strcmp(name, "Japanese") == 0) return m_isJapanese ? 1.0f : 0.0f;
    if (std::strcmp(name, "MoveType") == 0) return static_cast<float>(m_locomotionType);
    // Names not matched above are passed on to the AI object, and without one they read as 0.
    return m_pAIObject ? m_pAIObject->GetAIValueByName(name) : 0.0f;
}

int CSoldierObject::EvaluateScript(const char* chunk, unsigned int length, const char* name) {
    // A length that does not fit an int is passed as -1, so it cannot wrap into a plausible but
    // wrong size.
    return LUAEvaluateState(this, chunk, length > 0x7FFFFFFFu ? -1 : static_cast<int>(length), name);
}

// --- aim and look targets --------------------------------------------------------------------------

bool CSoldierObject::GetAimTarget(CVector3& out) const {
    using namespace soldier_values;
    // On failure out is left untouched; GetAimClientTarget depends on this for its fallback.
    if (!m_pAIObject) return false;
    auto* targeting = const_cast<CAIObject*>(m_pAIObject)->GetTargeting();
    // Competitive multiplayer takes the modified position as it is. The sideways and downward
    // offset below applies to single player and co-op.
    if (g_bInMultiplayerMode && !IsCoopProgram()) {
        targeting->GetModifiedTargetPosition(out);
        return true;
    }
    CVector3 aim;
    targeting->GetAdjustedAimTargetPosition(aim);
    float dist = (aim - m_tmLocalToWorld.GetPos()).Length();
    // Holding the distance at 2 or more keeps the scale below at 1 or less and avoids a division
    // by zero.
    if (!(dist >= kAimOffsetRange)) dist = kAimOffsetRange; // also NaN
    const CVector3 offset = (m_tmLocalToWorld.GetRight() * -kAimOffset) + (m_tmLocalToWorld.GetUp() * -kAimOffset);
    // The offset shrinks with distance: at 2 units or nearer it is the full 0.15 to the left and
    // 0.15 down, and at 10 units it is 0.03 each.
    out = aim + offset * (kAimOffsetRange / dist);
    return true;
}

void CSoldierObject::GetAimClientTarget(COORD3& out) const {
    // Starting from the soldier's own position gives a defined answer when GetAimTarget returns
    // false.
    CVector3 target = m_tmLocalToWorld.GetPos();
    GetAimTarget(target);
    out = COORD3{target.x, target.y, target.z};
}

void CSoldierObject::GetLookAtClientTarget(COORD3& out) const {
    // Head tracking wins over the aim target but needs player 0; without that player the look
    // target falls back to the aim target.
    if (m_bHeadTracksPlayer && g_pPlayers[0]) {
        CVector3 eye;
        g_pPlayers[0]->m_camera.GetPosition(eye);
        out = COORD3{eye.x, eye.y, eye.z};
        return;
    }
    GetAimClientTarget(out);
}

// The modifier and the AI's aiming state are switched together, so the targeting code does not go
// on aiming after the pose has stopped.
void CSoldierObject::EnableAimModifier(bool on) {
    m_aimModifier.SetEnabled(on);
    if (m_pAIObject) m_pAIObject->GetTargeting()->SetAiming(on);
}

void CSoldierObject::EnablePropAimModifier(bool on) {
    m_propAimModifier.SetEnabled(on);
    if (m_pAIObject) m_pAIObject->GetTargeting()->SetAiming(on);
}

// Only the hold is lifted. Whether the modifier is enabled stays as EnableAimModifier left it.
void CSoldierObject::ResumeAimModifier() {
    m_aimModifier.SetHeld(false);
    if (m_pAIObject) m_pAIObject->GetTargeting()->SetAiming(true);
}

void CSoldierObject::ResumePropAimModifier() {
    m_propAimModifier.SetHeld(false);
    if (m_pAIObject) m_pAIObject->GetTargeting()->SetAiming(true);
}

void CSoldierObject::InitAimModifiers() {
    using namespace soldier_values;
    const Norv::Character::SkeletonData* data = m_skeleton.GetData();
    // Returning without setting m_aimModifiersAdded when there is no skeleton data lets a later
    // call finish the job, while the flag keeps modifiers from being added twice.
    if (!data || m_aimModifiersAdded) return;
    // An animated player body gets just the aim modifier, at 6.0 instead of 2.0 and enabled at
    // once. Others also get the prop aim and look-at modifiers, and m_propJoint must be set before
    // this runs.
    const bool body = AsAnimatedPlayerObject() != nullptr;
    const int lumbar1 = m_skeleton.FindJoint("JO_lumbar1");
    const int thoracic = m_skeleton.FindJoint("JO_thoracic");
    m_aimModifier.Init(data, body ? 6.0f : 2.0f, kAimAngle, lumbar1, thoracic, m_skeleton.FindJoint("JO_aim"));
    m_pChoreographer->AddPoseModifier(&m_aimModifier);
    if (body) {
        m_aimModifier.SetEnabled(true);
    } else {
        m_propAimModifier.Init(data, 2.0f, kAimAngle, lumbar1, thoracic, m_propJoint);
        m_lookAtModifier.Init(data, 2.0f, kLookAngle, m_skeleton.FindJoint("JO_lumbar2"), m_skeleton.FindJoint("JO_head"),
                              m_skeleton.FindJoint("JO_eye_L"));
        m_pChoreographer->AddPoseModifier(&m_propAimModifier);
        m_pChoreographer->AddPoseModifier(&m_lookAtModifier);
    }
    m_aimModifiersAdded = true;
}

void CSoldierObject::UpdateHeadTracking() {
    // When tracking is off or player 0 is missing, the look-at modifier's held state stays as the
    // last call left it.
    if (!m_bHeadTracksPlayer || !g_pPlayers[0]) return;
    CVector3 from = m_tmLocalToWorld.GetPos();
    CVector3 eye;
    g_pPlayers[0]->m_camera.GetPosition(eye);
    CVector3 right = m_tmLocalToWorld.GetRight(); // the heading as the pan measures it
    const float pan = MathFunGetPanAngleDiffNoRoll(&from, &eye, &right);
    // The hold is recomputed on each call, so the head is released again as soon as the camera
    // comes back within the limit on either side.
    m_lookAtModifier.SetHeld(std::fabs(pan) > kHeadTrackLimit);
}
