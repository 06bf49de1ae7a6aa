// The bot's frame: thinking every second frame, mounted-gun fire, steering toward the move and look
// targets, the path walk with its jump links, the below-mesh and stuck handling, and path requests.
#include "source/BOT/botobject.h"

#include "source/BOT/botarea.h"
#include "source/BOT/botman.h"
#include "source/ai_core/areapathnode.h"
#include "source/ai_core/noise.h"
#include "source/game_logic/gameloop.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"

#include <algorithm>
#include <cmath>

namespace botmove {

// WrapPi compares against this rounded value and leaves an angle exactly at either end as it is.
constexpr float kPi = 3.14159265f;
constexpr float kMovingSpeed = 0.1f; // horizontal speed (units per second) above which the bot moves
// This is the cosine of 45 degrees, so the move types split the circle around the bot into four
// quarters of 90 degrees.
constexpr float kMoveTypeCos = 0.7071f;

// Turns an angle into its equivalent between minus pi and pi, so steering takes the short way
// round. For example, 4.0 becomes about -2.283.
float WrapPi(float a) {
    while (a > kPi) a -= 2.0f * kPi;
    while (a < -kPi) a += 2.0f * kPi;
    return a;
}

// Height is ignored, and the result stays squared. The jump code compares it with 0.25, which
// means half a unit.
float HorizontalDistanceSquared(const CVector3& a, const CVector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace botmove

bool CBotObject::FollowingAStar() const {
    return m_pAIObject && m_pAIObject->GetLocomotion()->GetWalkType() == AI_WALK_ASTAR;
}

void CBotObject::StopAStar() {
    if (m_pAIObject) m_pAIObject->GetLocomotion()->SetWalkType(AI_WALK_NONE);
}

// Null while the walker is off the network, although it may still remember the last area that
// contained it.
CAreaPathNode* CBotObject::GetCurrentPathNode() const {
    if (!m_pAIObject) return nullptr;
    CAIAreaPathFinding* walker = m_pAIObject->GetAreaPathFinding();
    return walker->m_bOnNetwork ? walker->m_pLastContainingArea : nullptr;
}

// Starts a walk to the goal and returns 1, or returns 0 when no path was set up or there is no AI
// object. Start and goal are kept for the stuck report in PathUpdate. The path target is set
// before the AI check, so it holds the goal even on that early return.
int CBotObject::CalcAStarPath(const CVector3& goal, CAreaPathNode* goalArea) {
    ++s_nAStarRequests;
    m_vPathTarget = goal;
    if (!m_pAIObject) return 0;
    CAILocomotion* locomotion = m_pAIObject->GetLocomotion();
    CAIAreaPathFinding* walker = m_pAIObject->GetAreaPathFinding();
    locomotion->SetArbitraryWalkMPType(MOVE_POINT_OBJECT);
    locomotion->SetMovePoint(goal);
    GetPosition(m_vLastPathStart);
    m_vLastPathGoal = goal;
    const bool ok = walker->SetupBotAStarPathWalk(goal, goalArea);
    // The walker's own destination replaces the requested goal, so later readers see the point the
    // walk really ends at.
    m_vPathTarget = walker->m_vDestination;
    SetMoveTarget(locomotion->GetCurrentObjectivePosition());
    // A failed set-up turns the walk off, which makes FollowingAStar false and leaves CalcMove
    // steering at the move target set just above.
    locomotion->SetWalkType(ok ? AI_WALK_ASTAR : AI_WALK_NONE);
    return ok ? 1 : 0;
}

// --- the frame ----------------------------------------------------------------------------------------

void CBotObject::BeginUpdate(float ticks) {
    CSoldierObject::BeginUpdate(ticks);
    UpdateGrenadeThrow(ticks);
}

// Decisions run only on the frames ThinksOn picks for this bot, while mounted-gun fire and
// steering run on every frame. The thinking step therefore uses twice the ticks to cover the frame
// it skipped.
void CBotObject::UpdateAI(float ticks) {
    CSoldierObject::UpdateAI(ticks);
    if (ThinksOn(g_logicalFrameNum)) {
        const float dt = 2.0f * ticks;
        // With no usable weapon in hand, every enabled slot is selected in turn. The loop does not
        // stop at the first, so the highest enabled slot is asked for last.
        if (m_currentWeapon < 0 || m_currentWeapon >= BOT_WEAPON_SLOTS || !m_BotWeapons[m_currentWeapon].m_bEnabled) {
            for (int slot = 0; slot < BOT_WEAPON_SLOTS; ++slot)
                if (m_BotWeapons[slot].m_bEnabled) SetCurrentWeapon(slot, 0, false);
        }
        PathUpdate();
        const float now = GetClock();
        // Damage collected by HandleBulletCollision counts only once its reaction delay has
        // passed. Setting the time back to -1 lets the next hit start a new delay.
        if (m_fPendingDamage > 0.0f && now > m_fPendingDamageTime) {
            m_fDamageRate += m_fPendingDamage;
            m_fPendingDamage = 0.0f;
            m_fPendingDamageTime = -1.0f;
        }
        // The test comes before the subtraction, so the rate can end less than one step below zero
        // and then stays there until new damage arrives.
        if (m_fDamageRate > 0.0f) m_fDamageRate -= dt * DAMAGE_DROP_RATE;
        UpdateEnemyInfo(dt);
        ChooseWeapon();
        GrenadeCheck();
        if (m_fWeaponSwitchTime >= 0.0f && now > m_fWeaponSwitchTime) m_fWeaponSwitchTime = -1.0f;
        // A negative time means no reload is pending. BotReloaded sets the same mark, which keeps
        // DoneReloading from being called here a second time.
        if (m_fReloadEndTime >= 0.0f && now > m_fReloadEndTime) {
            m_fReloadEndTime = -1.0f;
            if (CWeapon* weapon = GetCurrentWeapon()) weapon->DoneReloading();
        }
        ProcessState();
        UpdateTargetting();
        // A request lasts for one thinking frame. If the bot cannot fire now, the weapon gets an
        // idle call instead and the request is dropped.
        if (m_bFireRequest && CanFireWeapon())
            ShootEnemy();
        else if (CWeapon* weapon = GetCurrentWeapon())
            weapon->Shoot(WEAPON_SHOOT_IDLE, 0.0f);
        m_bFireRequest = 0;
    }
    if (m_bMMGFire) {
        // Each shot takes MMG_FIRE_DELAY off the timer, and ticks are added back until it is no
        // longer negative. The timer moves only on frames with a fire request.
        if (m_fMMGFireTimer < 0.0f) {
            m_fMMGFireTimer += ticks;
        } else if (m_iMMGIndex >= 0 && m_iMMGIndex < MAX_MMG) {
            FireMMG(g_BotMan.m_MMG[m_iMMGIndex].m_pGun);
            m_fMMGFireTimer -= MMG_FIRE_DELAY;
        }
        m_bMMGFire = 0;
    }
    CalcMove(ticks);
    ClearEvents();
}

void CBotObject::AttemptUpdate(float ticks) {
    CSoldierObject::AttemptUpdate(ticks);
    // The sphere is the bot's hit-location volume: it follows a rebinding of the collision data.
    if (m_localSphere.GetCollisionData() != m_pLocationCollision) m_localSphere.Set(m_pLocationCollision);
    CMatrix world = m_tmLocalToWorld;
    // With more than one joint, the sphere rides on joint 1 and so follows the animated body.
    // Otherwise it is placed by the object's matrix alone.
    if (const Prism::Transform* joints = m_skeleton.GetJointTransforms(); joints && m_skeleton.GetJointCount() > 1) {
        CMatrix joint;
        for (int i = 0; i < 16; ++i) joint.m[i] = reinterpret_cast<const float*>(&joints[1])[i];
        world.Multiply(joint, m_tmLocalToWorld);
    }
    m_worldSphere.TransformedCopy(m_localSphere, world);
}

// --- movement -----------------------------------------------------------------------------------------

void CBotObject::CalcMove(float ticks) {
    // Turns the move and look targets into horizontal velocity, move type, turn rate and animation
    // events. On an A* walk the locomotion's current objective replaces the move target first, and
    // the spline then adjusts a local copy, so m_vMoveTarget keeps the unsmoothed point.
    const bool astar = FollowingAStar();
    if (astar) SetMoveTarget(m_pAIObject->GetLocomotion()->GetCurrentObjectivePosition());
    CVector3 target = m_vMoveTarget;
    CVector3 position;
    GetPosition(position);
    if (astar) {
        m_SplinePath.GetTargetPos(position, target);
        if (m_bLookAlongPath) m_vLookTarget = target;
    }
    if (m_pAIObject) {
        CVector3 aim;
        // When looking along the path, the aim point lies AimDist ahead on the horizontal part of
        // the look direction. Otherwise it is the look target raised by AimHeight.
        if (m_bLookAlongPath) {
            CVector3 forward, eye;
            m_pAIObject->GetLookDirection(forward, eye);
            aim = position + CVector3(forward.x, forward.y, 0.0f) * AimDist;
        } else {
            aim = m_vLookTarget + CVector3(0.0f, 0.0f, AimHeight);
        }
        m_pAIObject->GetTargeting()->SetLastSeenTargetPosition(aim);
    }

    const int moveTypeBefore = m_iMoveType;
    if (m_eMoveState == BOT_MOVE_STOP) {
        m_iMoveType = 0;
        // Only horizontal speed is cleared, so a bot that stops in mid-air keeps its vertical
        // motion.
        m_velocity.x = m_velocity.y = 0.0f;
    } else {
        CVector3 dir(target.x - position.x, target.y - position.y, 0.0f);
        dir.Normalize();
        // Dodging a grenade can take the bot off its path, and m_bPathAvoid remembers that. On the
        // first frame without avoidance, a new path to the same move point is requested if the
        // direct way to the target is blocked.
        if (AvoidGrenade(dir)) {
            if (astar) m_bPathAvoid = 1;
        } else if (m_bPathAvoid && astar) {
            m_bPathAvoid = 0;
            m_iSideStep = 0;
            if (!DirectPathOK(target)) CalcAStarPath(m_pAIObject->GetLocomotion()->GetMovePoint(), nullptr);
        }
        // 1 is forward, 4 backward, and the sign of the cross product picks the side. Facing (0,
        // 1) and moving (1, 0) gives a dot of 0 and a cross of -1, so type 2, to the right. Moving
        // (-1, 0) gives +1, so type 3.
        const float d = m_vForward.Dot(dir);
        if (d >= botmove::kMoveTypeCos)
            m_iMoveType = 1;
        else if (d < -botmove::kMoveTypeCos)
            m_iMoveType = 4;
        else
            m_iMoveType = m_vForward.x * dir.y - m_vForward.y * dir.x > 0.0f ? 3 : 2;
        const int jumpState = m_pAIObject ? m_pAIObject->GetAreaPathFinding()->m_iBotJumpState : 0;
        const float speed = m_eMoveState == BOT_MOVE_RUN || jumpState == 2 ? BOT_RUNSPEED : BOT_WALKSPEED;
        m_velocity.x = dir.x * speed;
        m_velocity.y = dir.y * speed;
        // Clearing m_onFloor stops a second push in the air. The request is dropped below even
        // when the bot was not on the floor, so it is not saved for the landing.
        if (m_bJumpRequest && m_onFloor) {
            m_velocity.z += BOT_JUMPSPEED;
            m_onFloor = 0;
            RaiseEvent(BOT_EVENT_JUMPED);
        }
        m_bJumpRequest = 0;
    }
    if (m_eMoveState == BOT_MOVE_RUN) MakeNoise(this, BOT_EVENT_NOISE_A, 0.0f, 1);

    // Yaw 0 faces +y. For a target straight along +x the wanted yaw is -1.571; with a present yaw
    // of 3.0 the difference of -4.571 wraps to 1.712, the shorter turn.
    const float a = botmove::WrapPi(std::atan2(-(m_vLookTarget.x - position.x), m_vLookTarget.y - position.y) - m_yaw);
    m_bFacing = std::fabs(a) < SpreadAngle ? 1 : 0;
    // A frame without ticks does not turn.
    m_turnRate = ticks > 0.0f ? std::clamp(a / ticks, -MaxYawRate, MaxYawRate) : 0.0f;
    GetForward(m_vForward);

    // Measured per second: per tick, even a running bot (0.08) stays below the threshold.
    const float s = std::sqrt(m_velocity.x * m_velocity.x + m_velocity.y * m_velocity.y) * 60.0f;
    // The event is raised when the speed crosses the threshold either way, or when the move type
    // changes while the bot keeps moving. Changes of type while standing are ignored.
    const bool starts = s > botmove::kMovingSpeed && m_fPrevSpeed <= botmove::kMovingSpeed;
    const bool stops = s <= botmove::kMovingSpeed && m_fPrevSpeed > botmove::kMovingSpeed;
    const bool turns = s > botmove::kMovingSpeed && m_fPrevSpeed > botmove::kMovingSpeed && m_iMoveType != moveTypeBefore;
    if (starts || stops || turns) RaiseEvent(BOT_EVENT_MOVE_CHANGED);
    m_fPrevSpeed = s;
}

// --- path, jumps and getting stuck ----------------------------------------------------------------------

bool CBotObject::BelowAStarCheck() {
    if (!FollowingAStar()) return false;
    CAreaPathNode* area = m_pAIObject->GetAreaPathFinding()->m_pCurrentArea;
    if (!area || area->NumVertices() <= 0) return false;
    // Measuring from the lowest corner keeps a bot at the low end of a sloped area from counting
    // as below it.
    float lowest = area->VertexVector(0).z;
    for (int k = 1; k < area->NumVertices(); ++k) lowest = std::min(lowest, area->VertexVector(k).z);
    CVector3 position;
    GetPosition(position);
    return position.z < lowest - BELOW_ASTAR_TEST_HEIGHT;
}

void CBotObject::PathUpdate() {
    // The check runs on every fifteenth call while the bot lives. Misses add up and each good
    // check takes one off, so brief dips fade, while a bot that stays below the mesh ends up with
    // a hit event of 100 damage.
    if (m_eState != BOT_STATE_DEAD && --m_iBelowMeshCountdown <= 0) {
        m_iBelowMeshCountdown = 15;
        if (BelowAStarCheck()) {
            if (++m_iBelowMeshCount > BELOW_MESH_RESPAWN) {
                for (int i = 0; i < 3; ++i) DebugMsg("***********************************\n");
                DebugMsg("     RESPAWNING STUCK BOT!         \n");
                for (int i = 0; i < 3; ++i) DebugMsg("***********************************\n");
                RaiseHitEvent(100.0f);
                m_iBelowMeshCount = 0;
            }
        } else if (m_iBelowMeshCount > 0) {
            --m_iBelowMeshCount;
        }
    }
    // During Recover the stall counters and the jump handling below stand still.
    if (m_eState == BOT_STATE_RECOVER || !m_pAIObject) return;

    // Enough passes in a row without a stall clear the stuck count, so separate short stalls do
    // not add up.
    if (++m_iFramesSinceStall > STUCK_COUNT_JUMP - 1.0f) m_uStuckCount = 0;

    CAILocomotion* locomotion = m_pAIObject->GetLocomotion();
    CAIAreaPathFinding* walker = m_pAIObject->GetAreaPathFinding();
    CVector3 position;
    GetPosition(position);
    if (locomotion->GetWalkType() == AI_WALK_ASTAR && m_eMoveState != BOT_MOVE_STOP) {
        const float d = std::sqrt(botmove::HorizontalDistanceSquared(position, locomotion->GetCurrentObjectivePosition()));
        // Progress is how much nearer the objective came since the last pass. With running near
        // 0.08 and walking near 0.04, moving from 5.00 to 4.99 is below 0.02 and counts as a
        // stall. A jump from 5 to 12 means the objective changed, so the lower bound excludes it.
        const float progress = m_fPrevObjectiveDist - d;
        if (progress < BOT_WALKSPEED * 0.5f && progress > -BOT_RUNSPEED) {
            // No jump is made just after bumping into another combatant, since OnCollision sets
            // the hold.
            if (static_cast<float>(m_uStuckCount) > STUCK_COUNT_JUMP && m_iBumpHold == 0) Jump();
            m_iFramesSinceStall = 0;
            ++m_uStuckCount;
        }
        m_fPrevObjectiveDist = d;
    } else {
        // The huge distance makes the first pass of the next walk look like great progress, never
        // a stall.
        m_fPrevObjectiveDist = 999999.0f;
    }

    // State 1 walks to the take-off point and jumps within half a unit of it. Without jump data
    // the take-off point is the bot's own position, so it jumps at once.
    if (walker->m_iBotJumpState == 1) {
        const JumpData* jump = nullptr;
        if (CBotArea* area = GetBotArea(walker->m_pCurrentArea)) jump = area->GetJumpData();
        const CVector3 from = jump ? jump->m_vJumpFrom : position;
        locomotion->SetCurrentObjectivePosition(from);
        if (botmove::HorizontalDistanceSquared(position, from) <= 0.25f) {
            walker->m_iBotJumpState = JumpTimer;
            locomotion->SetCurrentObjectivePosition(walker->m_botJump.landing);
            Jump();
        }
    } else if (walker->m_iBotJumpState < 0) {
        // A negative state is a countdown in the air. From -3, the third pass without reaching the
        // landing brings it to 0 and sends the bot back to Goto.
        if (botmove::HorizontalDistanceSquared(position, walker->m_botJump.landing) <= 0.25f) {
            walker->m_iBotJumpState = 0;
        } else if (++walker->m_iBotJumpState == 0) {
            ChangeState(BOT_STATE_GOTO, "Jump failed!");
        }
    }

    // Requiring a stall on this very pass keeps an old count from triggering while the bot is
    // moving again. Above the higher limit the bot enters Recover; below it, it just gets a new
    // objective.
    if (m_uStuckCount > static_cast<unsigned>(MAX_STUCK_COUNT) && m_iFramesSinceStall == 0) {
        DebugMsg("Bot %d is stuck!\n", m_iBotNumber);
        DebugMsg("Last A* from ( %.2f, %.2f, %.2f ) to ( %.2f, %.2f, %.2f )\n", static_cast<double>(m_vLastPathStart.x),
                 static_cast<double>(m_vLastPathStart.y), static_cast<double>(m_vLastPathStart.z),
                 static_cast<double>(m_vLastPathGoal.x), static_cast<double>(m_vLastPathGoal.y),
                 static_cast<double>(m_vLastPathGoal.z));
        if (m_uStuckCount > static_cast<unsigned>(RECOVER_STUCK_COUNT)) {
            ChangeState(BOT_STATE_RECOVER, "Attempting Recovery");
        } else {
            // The walk resumes in Goto without leaving or entering a state.
            SetMoveState(BOT_MOVE_RUN);
            SetNewObjectivePos();
            m_eState = BOT_STATE_GOTO;
        }
    }
    if (m_iBumpHold > 0) --m_iBumpHold;
}
