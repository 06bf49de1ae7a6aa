// An AI object's locomotion (move points, the straight walk and its arrival event, the script
// vector, walk types, the activity zone) and targeting (attacker counts, aim heights and errors, the
// grenade test, blind fire, location targets), with the game's generator seeded.
#include "lib/system/mathfun.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/ailocomotion.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aistatus.h"
#include "source/ai_core/aitargeting.h"
#include "source/ai_script/bsmachine.h"
#include "source/object/staticobject.h"
#include "tests/support/ai_doubles.h"
#include "tools/script/script_host.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace locomotion_targeting_test {

using shooter_test::FakeAIObject;

// The stance is a plain public field, so the aim-height test can switch one target between
// standing and crouching from case to case.
class CrouchingAIObject : public FakeAIObject {
public:
    using FakeAIObject::FakeAIObject;
    bool IsCrouching() const override { return crouching; }
    bool crouching = false;
};

// Base of the tests in this namespace. The filter object and the location-target table are global,
// so SetUp puts the clock and collision fields back to known values and TearDown empties the
// table; otherwise one test's clock, blocked line or registered target would reach the next.
class MovementTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_host = std::make_unique<tools::script::ScriptHost>(16);
        // The tests expect 65 when a target script is deregistered, 154 on each arrival call and
        // 194 when the target cannot be reached.
        ASSERT_TRUE(m_host->load_simple_recorder("Mover", {65, 154, 194}));
        g_aigAIFilterGlobalObject.m_seconds = 0.0f;
        g_aigAIFilterGlobalObject.m_collisionTest = nullptr;
        g_aigAIFilterGlobalObject.m_collisionBlocked = false;
        g_aigAIFilterGlobalObject.m_collisionLines = 0;
        // A fixed seed repeats the same draws on every run, so the measured rates and the redrawn
        // aim offset do not vary between runs.
        MathFunSRandom(1234);
    }
    void TearDown() override {
        // The table holds BSObject pointers obtained from the host's start(), so it is emptied
        // while the host still exists.
        CAITargeting::ResetLocationTargets();
        g_aigAIFilterGlobalObject.m_seconds = 0.0f;
        g_aigAIFilterGlobalObject.m_collisionBlocked = false;
        m_host.reset();
    }
    BSObject* Script() { return m_host->start("Mover"); }
    // Event numbers sent to one script, in delivery order. Comparing the result with a vector
    // therefore checks the count and the order too, and an empty vector means that nothing
    // arrived.
    std::vector<uint16_t> Events(BSObject* script) {
        std::vector<uint16_t> out;
        for (const auto& d : m_host->deliveries)
            if (d.object == script) out.push_back(d.event);
        return out;
    }
    // Deliveries pile up for the whole test, so this is called just before the action whose events
    // are to be counted.
    void Forget() { m_host->deliveries.clear(); }

    std::unique_ptr<tools::script::ScriptHost> m_host;
};

void ExpectNear(const CVector3& got, const CVector3& want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// --- locomotion ----------------------------------------------------------------------------------

TEST_F(MovementTest, FollowingMovePointsTakeTheSeenTargetElseTheLastSeenElseTurnFixed) {
    // The value 12 is cast from a plain number to cover the kind >= 12 part of the rule checked
    // below.
    const EMovePointType kinds[] = {MOVE_POINT_TARGET,    MOVE_POINT_TARGET_GUESS,      MOVE_POINT_TARGET_GUESS_2,
                                    MOVE_POINT_TARGET_8,  static_cast<EMovePointType>(12), MOVE_POINT_OBJECT,
                                    MOVE_POINT_TRIGGER_3D, MOVE_POINT_TRIGGER,           MOVE_POINT_NODE,
                                    MOVE_POINT_PATROL,    MOVE_POINT_VECTOR};
    // Differs from both the target's position (7, 0, 0) and the last-seen one (3, 4, 0), so a
    // point that stayed cannot be mistaken for a refreshed one.
    const CVector3 start(1, 1, 0);
    for (EMovePointType kind : kinds) {
        const bool follows = MovePointFollowsTarget(kind);
        // The rule is spelled out in numbers, apart from the helper it checks: 0 to 2, 8, and 12
        // upwards follow the target, the kinds between them do not.
        EXPECT_EQ(follows, kind <= 2 || kind == 8 || kind >= 12) << kind;
        FakeAIObject target, owner; // the owner goes first: it lets go of its target
        target.m_physics.m_position = CVector3(7, 0, 0);
        CAILocomotion& locomotion = *owner.GetLocomotion();
        CAITargeting& targeting = *owner.GetTargeting();

        // Never seen: a following kind turns into 3 and the point stays.
        locomotion.SetupArbitraryPointUpdate(kind, 0, 0.0f);
        locomotion.SetMovePoint(start);
        locomotion.UpdateArbitraryPoint();
        ExpectNear(locomotion.GetMovePoint(), start);
        EXPECT_EQ(locomotion.GetArbitraryWalkMPType(), follows ? MOVE_POINT_OBJECT : kind) << kind;

        // Seen: the target's position; then out of sight: where it was last seen.
        locomotion.SetArbitraryWalkMPType(kind);
        // The kind had to be put back first: the refresh without a target turned each following
        // kind into 3, which would ignore the target set here.
        targeting.SetTarget(&target);
        locomotion.UpdateArbitraryPoint();
        ExpectNear(locomotion.GetMovePoint(), follows ? CVector3(7, 0, 0) : start);
        // The target stays set at (7, 0, 0) and only the vision flag changes, so a result of (3,
        // 4, 0) can come from the last-seen branch alone.
        targeting.SetVisionCouldSeeTarget(false);
        targeting.SetLastSeenTargetPosition(CVector3(3, 4, 0));
        locomotion.UpdateArbitraryPoint();
        ExpectNear(locomotion.GetMovePoint(), follows ? CVector3(3, 4, 0) : start);
        targeting.SetTarget(nullptr);
    }
}

TEST_F(MovementTest, TheScriptVectorIsReadAndWrittenOnlyInsideScriptRegions) {
    // Static storage keeps the buffer at one address for the whole run. Script addresses are 32
    // bits wide, so the cast below keeps the low 32 bits.
    static float words[3] = {0, 0, 0};
    const u32 address = static_cast<u32>(reinterpret_cast<uintptr_t>(words));
    // The region is exactly three words, 12 bytes, so a vector starting one word later already
    // runs 4 bytes past its end.
    ASSERT_TRUE(BSRegisterScriptRegion(words, sizeof words, true, "move point words"));
    FakeAIObject target, owner; // the owner goes first: it lets go of its target
    target.m_physics.m_position = CVector3(5, 6, 7);
    CAILocomotion& locomotion = *owner.GetLocomotion();
    owner.GetTargeting()->SetTarget(&target);
    // With an address given, a refresh also stores the new move point there: the target's (5, 6,
    // 7) must turn up in the three words.
    locomotion.SetupArbitraryPointUpdate(MOVE_POINT_TARGET, address, 1.0f);
    locomotion.UpdateArbitraryPoint();
    EXPECT_EQ(words[0], 5.0f);
    EXPECT_EQ(words[2], 7.0f);
    CVector3 read;
    // Only the middle word changes, so reading back (5, -2, 7) proves that the vector comes from
    // the script's memory and not from the stored move point.
    words[1] = -2.0f;
    ASSERT_TRUE(locomotion.ReadScriptVector(read));
    ExpectNear(read, CVector3(5, -2, 7));

    // The last word beyond the region, an address of nothing, none at all.
    for (u32 outside : {address + 4u, 0x10u, 0xFFFFFFFCu, 0u}) {
        // From address + 4 the vector needs bytes 4 to 15 of a 12-byte region. From 0xFFFFFFFC the
        // end wraps round to 8, so a bounds check that just adds the size would be fooled.
        locomotion.SetupArbitraryPointUpdate(MOVE_POINT_TARGET, outside, 1.0f);
        // A marker value: a failed read must leave the caller's vector untouched.
        read.Set(9, 9, 9);
        EXPECT_FALSE(locomotion.ReadScriptVector(read)) << outside;
        ExpectNear(read, CVector3(9, 9, 9));
        EXPECT_FALSE(locomotion.WriteScriptVector()) << outside;
        locomotion.UpdateArbitraryPoint(); // no crash, nothing written
    }
    // A write at address + 4 that began before checking the whole range would have put the
    // target's x, 5, into this word.
    EXPECT_EQ(words[1], -2.0f);
    // Taken out again so that the region does not outlive this test.
    BSUnregisterScriptRegion(words);
}

TEST_F(MovementTest, ArrivalRepeatsWhileThereAndCountsHeightOnlyForKind4) {
    BSObject* script = Script();
    FakeAIObject owner(script);
    CAILocomotion& locomotion = *owner.GetLocomotion();
    // The owner stands at the origin. The last two cases bracket the slack allowed beyond the stop
    // distance: 0.4 over still arrives, 0.6 over does not. Likewise 3 units in 3-D arrive with a
    // stop of 2.6 but not with 0.
    const struct {
        EMovePointType kind;
        CVector3 point;
        float stop;
        bool arrives;
    } cases[] = {
        {MOVE_POINT_OBJECT, CVector3(0, 0, 3), 0.0f, true},      // ground distance 0
        {MOVE_POINT_TRIGGER_3D, CVector3(0, 0, 3), 0.0f, false}, // 3 in 3-D
        {MOVE_POINT_TRIGGER_3D, CVector3(0, 0, 3), 2.6f, true},
        {MOVE_POINT_OBJECT, CVector3(1.4f, 0, 0), 1.0f, true},   // 0.4 beyond the stop distance
        {MOVE_POINT_OBJECT, CVector3(1.6f, 0, 0), 1.0f, false},
    };
    for (const auto& c : cases) {
        Forget();
        locomotion.SetupArbitraryPointUpdate(c.kind, 0, c.stop);
        locomotion.StartWalkToArbitraryPoint(c.point);
        EXPECT_EQ(locomotion.GetWalkType(), AI_WALK_STRAIGHT);
        // Neither kind in the table follows a target and the owner does not move, so the distance
        // stays the same over the three calls and each one must report the arrival again.
        for (int i = 0; i < 3; ++i) {
            locomotion.WalkToArbitraryPoint();
            g_aigAIFilterGlobalObject.m_seconds += 0.05f;
        }
        // Parentheses matter here: vector(3, 154) is three copies of 154, while braces would make
        // the two elements 3 and 154.
        EXPECT_EQ(Events(script), c.arrives ? std::vector<uint16_t>(3, 154) : std::vector<uint16_t>{})
            << c.kind << " stop " << c.stop;
    }
    Forget();
    // This report does not depend on the walk's distance: it goes straight to the owner's script,
    // once per call.
    locomotion.CantReachTarget();
    EXPECT_EQ(Events(script), std::vector<uint16_t>{194});
}

TEST_F(MovementTest, AStraightWalkDueForRefreshSkipsTheRefreshInThatCall) {
    FakeAIObject target, owner; // the owner goes first: it lets go of its target
    target.m_physics.m_position = CVector3(20, 0, 0);
    CAILocomotion& locomotion = *owner.GetLocomotion();
    owner.GetTargeting()->SetTarget(&target);
    // A following kind, so a refresh would replace the walk's goal at x = 10 with the target at x
    // = 20. The x value below thus tells whether a refresh took place.
    locomotion.SetupArbitraryPointUpdate(MOVE_POINT_TARGET, 0, 0.0f);
    locomotion.StartWalkToArbitraryPoint(CVector3(10, 0, 0));
    locomotion.WalkToArbitraryPoint(); // due at 0: only the next refresh time moves on
    ExpectNear(locomotion.GetCurrentObjectivePosition(), CVector3(10, 0, 0));
    EXPECT_FLOAT_EQ(locomotion.GetRefreshTime(), 0.1f);
    g_aigAIFilterGlobalObject.m_seconds = 0.05f;
    // At 0.05 the stored time 0.1 is not yet due, so this call is not the one that skips: it
    // refreshes both the move point and the objective.
    locomotion.WalkToArbitraryPoint();
    ExpectNear(locomotion.GetCurrentObjectivePosition(), CVector3(20, 0, 0));
    ExpectNear(locomotion.GetMovePoint(), CVector3(20, 0, 0));
}

// Reports whatever type number it is given, even one outside the table, and counts how often it is
// told to stop.
class CountingWalk : public IAILocomotionMethod {
public:
    explicit CountingWalk(int type) : m_type(type) {}
    int GetWalkType() override { return m_type; }
    void StopWalk() override { ++stops; }
    int stops = 0;

private:
    int m_type;
};

TEST_F(MovementTest, WalkTypesOutsideTheTableRegisterAndStopNothing) {
    CAILocomotion locomotion;
    CountingWalk spline(AI_WALK_SPLINE), stray(7), negative(-1);
    // The list type is written out because CountingWalk pointers mixed with nullptr give a braced
    // list no single element type to deduce. The null entry must be ignored.
    for (IAILocomotionMethod* m : std::initializer_list<IAILocomotionMethod*>{&spline, &stray, &negative, nullptr})
        locomotion.RegisterWalkType(m);
    // The requests include 7 and -1, the very numbers the two odd walks report. Their counts stay
    // 0 because they were never entered in the table, while the spline walk is hit exactly once.
    for (int type : {-1, 0, 1, 4, 5, 7})
        locomotion.StopWalkByType(type);
    EXPECT_EQ(spline.stops, 1);
    EXPECT_EQ(stray.stops, 0);
    EXPECT_EQ(negative.stops, 0);
    locomotion.StartWalkToArbitraryPoint(CVector3(1, 0, 0));
    EXPECT_EQ(spline.stops, 2) << "a straight walk stops the spline walk";
}

TEST_F(MovementTest, TheActivityZoneAcceptsPointsByItsMode) {
    // The zone keeps a pointer to this node and reads its position at each test, so the node must
    // outlive the zone; declaring it first ensures that.
    CStaticObject node;
    node.m_matrix.SetPos(CVector3(10, 0, 0));
    CAIActivityZone zone;
    // A newly made zone has no mode and accepts any point.
    EXPECT_TRUE(zone.IsPointUsable(CVector3(1000, 0, 0))) << "off";
    zone.UseMovingTarget(&node, 2.0f);
    // 1.41 from the node at (10, 0, 0), inside the radius of 2.
    EXPECT_TRUE(zone.IsPointUsable(CVector3(11, 1, 0)));
    // Straight above the node, so only height separates them: 2.5 exceeds 2, which shows that the
    // test is made in 3-D.
    EXPECT_FALSE(zone.IsPointUsable(CVector3(10, 0, 2.5f)));
    node.m_matrix.SetPos(CVector3(0, 0, 0));
    // 1 from the node's new place but 9 from its old one, so a position copied in UseMovingTarget
    // would fail here.
    EXPECT_TRUE(zone.IsPointUsable(CVector3(1, 0, 0))) << "the node's position now";
    zone.UseFixedCentre(CVector3(0, 5, 0), 1.0f);
    EXPECT_TRUE(zone.IsPointUsable(CVector3(0, 5.5f, 0)));
    EXPECT_FALSE(zone.IsPointUsable(CVector3(0, 6.0f, 0))) << "the radius itself is outside";
    zone.Disable();
    EXPECT_TRUE(zone.IsPointUsable(CVector3(0, 100, 0)));
    // Nothing in the zone refers to the node any more, so the node could go away now.
    EXPECT_EQ(zone.m_pSceneNode, nullptr);
}

// --- targeting -----------------------------------------------------------------------------------

TEST_F(MovementTest, AttackerCountsFollowTargetsAndStopAt15) {
    FakeAIObject a, b, c;
    a.GetTargeting()->SetTarget(&c);
    b.GetTargeting()->SetTarget(&c);
    // The count is kept on the object being targeted, not on the attackers: a and b each add one
    // to c.
    EXPECT_EQ(c.GetAIStatusVar(AISTATUS_ATTACKERS), 2);

    // The same target again: no count and no fresh sighting.
    c.m_physics.m_position = CVector3(9, 9, 0);
    a.GetTargeting()->SetTarget(&c);
    EXPECT_EQ(c.GetAIStatusVar(AISTATUS_ATTACKERS), 2);
    CVector3 seen;
    a.GetTargeting()->GetLastSeenTargetPosition(seen);
    // c stood at the origin when a first chose it. Had the repeated call recorded a sighting, this
    // would read (9, 9, 0).
    ExpectNear(seen, CVector3(0, 0, 0));

    // Changing targets moves one attacker: c drops from 2 to 1 and b rises from 0 to 1.
    a.GetTargeting()->SetTarget(&b);
    EXPECT_EQ(c.GetAIStatusVar(AISTATUS_ATTACKERS), 1);
    EXPECT_EQ(b.GetAIStatusVar(AISTATUS_ATTACKERS), 1);
    b.GetTargeting()->SetTarget(nullptr);
    EXPECT_EQ(c.GetAIStatusVar(AISTATUS_ATTACKERS), 0);
    EXPECT_FALSE(b.GetTargeting()->IsLastSeenTargetPositionSet());

    std::vector<std::unique_ptr<FakeAIObject>> crowd;
    for (int i = 0; i < 17; ++i) {
        crowd.push_back(std::make_unique<FakeAIObject>());
        crowd.back()->GetTargeting()->SetTarget(&c);
    }
    // 17 attackers read as 15.
    EXPECT_EQ(c.GetAIStatusVar(AISTATUS_ATTACKERS), 15);
    crowd[0]->GetTargeting()->SetTarget(nullptr);
    // With one gone 16 remain, which still reads 15. A count cut to 15 when stored would now show
    // 14, so the true number must be kept and only the reading limited.
    EXPECT_EQ(c.GetAIStatusVar(AISTATUS_ATTACKERS), 15) << "16 still";
    // crowd[0] has no target by now, so clearing it a second time must take nothing off; the count
    // ends at exactly 0.
    for (auto& o : crowd)
        o->GetTargeting()->SetTarget(nullptr);
    EXPECT_EQ(c.GetAIStatusVar(AISTATUS_ATTACKERS), 0);
    // c and b are destroyed before a, so a must release b here, or it would still be targeting a
    // destroyed object.
    a.GetTargeting()->SetTarget(nullptr);
}

TEST_F(MovementTest, AimHeightsFollowTheWeaponKindItsModeAndTheTargetsStance) {
    FakeAIObject owner;
    CrouchingAIObject target;
    CAITargeting& targeting = *owner.GetTargeting();
    targeting.SetTarget(&target);
    // Crouching lowers the body shot and the low rocket by 0.8 (1.0 to 0.2, 0.5 to -0.3) but
    // doubles the tank's raise from 1.2 to 2.4. Kinds -1 and 2 take the sniper body values, 1.0
    // standing and 0.2 crouching.
    const struct {
        int kind;
        AIFILTER_WEAPON_AIM_MODE mode;
        bool crouching;
        CVector3 raise;
    } cases[] = {
        {AI_WEAPON_SNIPER_RIFLE, AIM_MODE_SNIPER_HEAD, false, {0, 0, 1.2f}},
        {AI_WEAPON_SNIPER_RIFLE, AIM_MODE_SNIPER_BODY, false, {0, 0, 1.0f}},
        {AI_WEAPON_SNIPER_RIFLE, AIM_MODE_SNIPER_BODY, true, {0, 0, 0.2f}},
        {AI_WEAPON_ROCKET_LAUNCHER, AIM_MODE_ROCKET_BESIDE, true, {1.25f, 1.25f, 0.5f}},
        {AI_WEAPON_ROCKET_LAUNCHER, AIM_MODE_ROCKET_LOW, false, {0, 0, 0.5f}},
        {AI_WEAPON_ROCKET_LAUNCHER, AIM_MODE_ROCKET_LOW, true, {0, 0, -0.3f}},
        {AI_WEAPON_UNADJUSTED, AIM_MODE_NOT_CHOSEN, true, {0, 0, 0}},
        {AI_WEAPON_TANK, AIM_MODE_NOT_CHOSEN, false, {0, 0, 1.2f}},
        {AI_WEAPON_TANK, AIM_MODE_NOT_CHOSEN, true, {0, 0, 2.4f}},
        {-1, AIM_MODE_NOT_CHOSEN, false, {0, 0, 1.0f}},
        {2, AIM_MODE_NOT_CHOSEN, true, {0, 0, 0.2f}},
    };
    for (const auto& c : cases) {
        target.crouching = c.crouching;
        // Starting away from the origin shows that the raise is added to the point and does not
        // replace it.
        CVector3 p(1, 2, 3);
        AIFILTER_WEAPON_AIM_MODE mode = c.mode;
        targeting.AdjustAimPosition(&p, c.kind, &mode);
        ExpectNear(p, CVector3(1, 2, 3) + c.raise);
        // This also covers the kinds without modes: for them AIM_MODE_NOT_CHOSEN must come back
        // unchanged.
        EXPECT_EQ(mode, c.mode) << "a chosen mode stays";
    }

    // Modes chosen lazily: a sniper aims at the head one time in ten; the rocket launcher draws
    // twice (below 10, else below 80) for the low shot.
    int head = 0, low = 0;
    // With 20000 draws the standard deviation of either rate is below 0.003, so the tolerance of
    // 0.01 is more than three of them.
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) {
        CVector3 p;
        // Both modes are reset in each round because a chosen mode stays: declared outside the
        // loop, they would repeat the first draw 20000 times.
        AIFILTER_WEAPON_AIM_MODE sniper = AIM_MODE_NOT_CHOSEN, rocket = AIM_MODE_NOT_CHOSEN;
        targeting.AdjustAimPosition(&p, AI_WEAPON_SNIPER_RIFLE, &sniper);
        targeting.AdjustAimPosition(&p, AI_WEAPON_ROCKET_LAUNCHER, &rocket);
        ASSERT_TRUE(sniper == AIM_MODE_SNIPER_HEAD || sniper == AIM_MODE_SNIPER_BODY);
        ASSERT_TRUE(rocket == AIM_MODE_ROCKET_LOW || rocket == AIM_MODE_ROCKET_BESIDE);
        head += sniper == AIM_MODE_SNIPER_HEAD;
        low += rocket == AIM_MODE_ROCKET_LOW;
    }
    EXPECT_NEAR(head / double(draws), 0.10, 0.01);
    // The two draws combine to 0.1 + 0.9 x 0.8 = 0.82.
    EXPECT_NEAR(low / double(draws), 0.82, 0.01);
    // The target is declared after the owner and so destroyed before it; the owner has to let go
    // here.
    targeting.SetTarget(nullptr);
}

TEST_F(MovementTest, TheAimErrorGrowsWithDistanceAndLeadsOnlyAcrossTheLineOfSight) {
    FakeAIObject target, owner; // the owner goes first: it lets go of its target
    owner.m_parameters.accuracyFactor = 2.0f;
    // Ten units along y: the line of sight is the y axis, x lies across it, and the error is
    // multiplied by 10 at the target.
    target.m_physics.m_position = CVector3(0, 10, 0);
    CAITargeting& targeting = *owner.GetTargeting();
    // This kind adds no aim height, so the modified position is just the target plus the scaled
    // error.
    targeting.m_weaponKind = AI_WEAPON_UNADJUSTED;
    targeting.SetTarget(&target);

    // Started: 0.05 x a magnitude between F and 2F per axis; the offset between F/4 and F/2.
    const CVector3 error = targeting.m_aimError.Get();
    // With F = 2 the bounds are 0.05 x 2 = 0.1 and 0.05 x 4 = 0.2. The sign is random, hence the
    // absolute value.
    for (float e : {error.x, error.y, error.z}) {
        EXPECT_GE(std::fabs(e), 0.1f - 1e-6f);
        EXPECT_LE(std::fabs(e), 0.2f + 1e-6f);
    }
    for (float o : {targeting.m_vPositionOffset.x, targeting.m_vPositionOffset.y, targeting.m_vPositionOffset.z}) {
        // 0.05 x 2/4 = 0.025 and 0.05 x 2/2 = 0.05.
        EXPECT_GE(std::fabs(o), 0.025f - 1e-6f);
        EXPECT_LE(std::fabs(o), 0.05f + 1e-6f);
    }
    CVector3 aim;
    targeting.GetModifiedTargetPosition(aim);
    ExpectNear(aim, CVector3(0, 10, 0) + error * 10.0f);

    // Not aiming: the error stays. Aiming at a target moving across: lead F x 0.1 of its step.
    targeting.Update();
    ExpectNear(targeting.m_aimError.Get(), error);
    const CVector3 offset = targeting.m_vPositionOffset;
    // A step of 1 across gives 2 x 0.1 x 1 = 0.2. A step straight away from the owner gives no
    // lead, and a diagonal one counts only its x part.
    const struct {
        CVector3 step;
        CVector3 lead;
    } cases[] = {{CVector3(1, 0, 0), CVector3(0.2f, 0, 0)}, {CVector3(0, 3, 0), CVector3(0, 0, 0)},
                 {CVector3(1, 1, 0), CVector3(0.2f, 0, 0)}};
    for (const auto& c : cases) {
        target.m_physics.m_step = c.step;
        targeting.SetAiming(true);
        targeting.Update();
        // While aiming, the error is set anew as lead plus offset. Neither the starting error nor
        // the previous case's lead may remain in it.
        ExpectNear(targeting.m_aimError.Get(), c.lead + offset);
        targeting.GetModifiedTargetPosition(aim);
        ExpectNear(aim, CVector3(0, 10, 0) + (c.lead + offset) * 10.0f);
    }

    // A shot draws a new offset and ends the aiming.
    targeting.SetShotFired();
    targeting.Update();
    EXPECT_FALSE(targeting.IsAiming());
    EXPECT_FALSE(targeting.m_bShotFired);
    EXPECT_NE(targeting.m_vPositionOffset.x, offset.x);
    targeting.SetTarget(nullptr);
}

TEST_F(MovementTest, AGrenadeNeedsTenUnitsAnArcBelowThirtyDegreesAndAClearPath) {
    FakeAIObject owner;
    owner.m_parameters.accuracyFactor = 2.0f;
    CAITargeting& targeting = *owner.GetTargeting();
    // The slope limit at 20 units is 19 x 0.5774 = 10.97 above the start, which is 0.5 up: aiming
    // at 11.6 rises 11.1 and fails, 11.3 rises 10.8 and passes.
    const struct {
        CVector3 aim;
        bool blocked;
        bool throws;
    } cases[] = {
        {CVector3(0, 9.9f, 0), false, false},
        {CVector3(0, 20, 11.6f), false, false}, // 11.1 above the start: over the line at 19 x tan 30
        {CVector3(0, 20, 11.3f), false, true},
        {CVector3(0, 20, 0), true, false},
        {CVector3(0, 20, 0), false, true},
    };
    for (const auto& c : cases) {
        g_aigAIFilterGlobalObject.m_collisionBlocked = c.blocked;
        targeting.m_vModifiedTargetPosition = c.aim;
        const float value = targeting.TestGrenadeShot(0.0f);
        // A negative value means no throw; otherwise the value is the throw's strength.
        EXPECT_EQ(value >= 0.0f, c.throws) << c.aim.y << "," << c.aim.z << " blocked " << c.blocked;
    }
    // The clear throw over 20 units: the second segment runs from the apex (9.5 ahead) to the aim,
    // and the value is 2u x 600 within 10 % (F capped at 2).
    EXPECT_NEAR(g_aigAIFilterGlobalObject.m_collisionFrom.x, 0.0f, 1e-4f);
    // The filter object remembers only the latest line tested, left here by the last table row, so
    // the clear 20-unit throw must remain last.
    EXPECT_NEAR(g_aigAIFilterGlobalObject.m_collisionFrom.y, 9.5f, 1e-4f);
    ExpectNear(g_aigAIFilterGlobalObject.m_collisionTo, CVector3(0, 20, 0));
    // In numbers: 361 / 11.47 = 31.47, times 0.0013638 is 0.0429, whose root is 0.2072; times tan
    // 30 that gives u = 0.1196. The value is then about 143.5, between 129.2 and 157.9 with the 10
    // % spread.
    const float reach = 19.0f, tan30 = 0.5773672f;
    const float u = std::sqrt(reach * reach / (reach * tan30 + 0.5f) * 0.0013638377f) * tan30;
    for (int i = 0; i < 50; ++i) {
        const float value = targeting.TestGrenadeShot(0.0f);
        EXPECT_GE(value, 2 * u * 600 * 0.9f - 1e-3f);
        EXPECT_LE(value, 2 * u * 600 * 1.1f + 1e-3f);
    }
}

TEST_F(MovementTest, BlindFireRatesFollowTheAccuracyLevel) {
    CAITargeting targeting;
    // A signed roll below 100 beats the threshold only on its positive half.
    const struct {
        int level;
        double rate;
    } cases[] = {{0, 0.45}, {1, 0.375}, {2, 0.25}, {3, 0.5}, {-1, 0.5}};
    // Each rate is (100 - threshold) / 200, so the table corresponds to thresholds of 10, 25 and
    // 50 for levels 0 to 2. Levels outside that range behave like a threshold of 0: half of the
    // rolls fire.
    for (const auto& c : cases) {
        targeting.m_iAccuracyLevel = c.level;
        int fired = 0;
        const int rolls = 20000;
        for (int i = 0; i < rolls; ++i)
            fired += targeting.DoBlindFire();
        EXPECT_NEAR(fired / double(rolls), c.rate, 0.015) << c.level;
    }
}

TEST_F(MovementTest, LocationTargetsAreKeyedAndDeregisteringAnObjectTakesItAsTarget) {
    BSObject* owner = Script();
    BSObject* other = Script();
    BSObject* aimer = Script();
    BSObject* bystander = Script();
    const int key = CAITargeting::LocationKeyOf(owner);
    // A key of -1 asks for one made from the script itself, which is why the entry is found under
    // LocationKeyOf(owner). The next call gives 40 and keeps it.
    CAITargeting::RegisterLocationTarget(-1, true, 2, owner);
    CAITargeting::RegisterLocationTarget(40, false, 1, other);
    EXPECT_EQ(CAITargeting::GetLocationTarget(key).script, owner);
    EXPECT_EQ(CAITargeting::GetLocationTarget(key).team, 2);
    EXPECT_EQ(CAITargeting::GetLocationTarget(40).script, other);
    EXPECT_EQ(CAITargeting::GetLocationTarget(41).script, nullptr) << "absent: zeros";

    FakeAIObject a(aimer), b(bystander);
    a.Init();
    b.Init();
    a.GetTargeting()->SetNonAITarget(owner);
    b.GetTargeting()->SetNonAITarget(other);
    // Drops what the setup delivered, so the events below come from the deregistering alone.
    Forget();
    CAITargeting::DeRegisterLocationTarget(12345); // absent: nothing
    CAITargeting::DeRegisterLocationTarget(key);
    // Removing the entry also clears the target of the object aiming at that script and tells its
    // script once. The bystander aims at the entry under 40 and must notice nothing.
    EXPECT_EQ(Events(aimer), std::vector<uint16_t>{65});
    EXPECT_FALSE(a.GetTargeting()->HasValidTarget());
    EXPECT_TRUE(Events(bystander).empty());
    EXPECT_TRUE(b.GetTargeting()->HasValidTarget());
    EXPECT_EQ(CAITargeting::GetLocationTarget(key).script, nullptr);
    // The entry under 40 is still registered at this point, so the reset has something to remove.
    CAITargeting::ResetLocationTargets();
    EXPECT_TRUE(CAITargeting::GetLocationTargets().empty());
}

TEST_F(MovementTest, TheAdjustedAimPointWithoutATargetIsOneAheadAndOneUp) {
    FakeAIObject owner;
    owner.m_physics.m_position = CVector3(1, 2, 3);
    owner.m_physics.m_axes.forward = CVector3(0, 1, 0);
    CAITargeting& targeting = *owner.GetTargeting();
    CVector3 aim;
    targeting.GetAdjustedAimTargetPosition(aim);
    // Position (1, 2, 3) plus forward (0, 1, 0) plus one up.
    ExpectNear(aim, CVector3(1, 3, 4));
    EXPECT_EQ(targeting.GetDistanceToTargetSquaredXYZReal(), FLT_MAX) << "no target is never near";

    // A script object without scene node or trigger only names the target; its aim point stays.
    BSObject* bare = Script();
    // A marker: with no node or trigger to give a position, Update must leave this point as it is.
    targeting.m_vModifiedTargetPosition = CVector3(4, 4, 4);
    targeting.SetNonAITarget(bare);
    EXPECT_TRUE(targeting.IsNonAITarget());
    targeting.Update();
    targeting.GetModifiedTargetPosition(aim);
    ExpectNear(aim, CVector3(4, 4, 4));
    targeting.SetLastSeenTargetPosition(CVector3(5, 5, 0));
    targeting.GetAdjustedAimTargetPosition(aim);
    ExpectNear(aim, CVector3(5, 5, 1)); // a script object: its last-seen position one up
}

} // namespace locomotion_targeting_test
