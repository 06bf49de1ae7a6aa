// Schedules: the ring and its passes, registration, one-shot and repeating checks, stale objects,
// and the eleven tests with recording AI objects and a seeded random generator.
#include "lib/system/mathfun.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsschedule.h"
#include "source/ai_script/triggerobject.h"
#include "source/scene/scenenode.h"
#include "tests/support/flex_trigger.h"
#include "tests/script/object_fixture.h"
#include "tests/support/ai_doubles.h"

#include <cmath>
#include <memory>

namespace {

using namespace scripttest;

// A scene node with a position, a forward direction and an AI object.
class PlacedNode : public ISceneNode {
public:
    void GetPosition(CVector3& out) const override { out = position; }
    void GetForward(CVector3& out) const override { out = forward; }
    CAIObject* GetAIObject() override { return ai; }
    CVector3 position;
    // Facing +y by default, so in the angular tests a positive y is ahead and a negative y behind.
    CVector3 forward = CVector3(0.0f, 1.0f, 0.0f);
    CAIObject* ai = nullptr;
};

// A script object with a game object, its scene node, AI object and trigger.
struct Placed {
    // The parts are linked to each other by address, so a Placed must stay where it was built;
    // placed() therefore hands it out in a unique_ptr.
    PlacedNode node;
    shooter_test::FakeAIObject ai;
    BSGO_Dummy game;
    TriggerObject trigger;
    BSObject* object = nullptr;
};

// The p1 of each registration a ScheduleProbe schedule tested, pass by pass.
std::vector<int>& tested() {
    // Shared by all tests of the fixture because a schedule's test is a plain function and cannot
    // reach the fixture. SetUp and pass() clear it.
    static std::vector<int> t;
    return t;
}
bool g_probePasses = false;
// The test function given to probeSchedule. It records which registration was tested and returns
// p1 as the event's data word; g_probePasses decides whether the event is sent.
bool ScheduleProbe(BSObject*, int p1, int, int, int, int, int* data, int*) {
    tested().push_back(p1);
    *data = p1;
    return g_probePasses;
}

class Schedules : public ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        // Needs the host made by the base SetUp. The class handles events 67, 300 and 301, so
        // these are the ones that show up in host->deliveries.
        ASSERT_TRUE(host->load_simple_recorder("Watcher", {67, 300, 301}));
        tested().clear();
        g_probePasses = false;
    }
    void TearDown() override {
        // Its records come from a pool shared with the other schedules, so they are given back
        // before the base class tears down the host and its objects.
        probeSchedule.Shutdown();
        ObjectTest::TearDown();
    }
    // A bare script object with neither trigger nor game object, and so without any position.
    BSObject* watcher() { return host->start("Watcher"); }
    // Builds the links in order: the node gets its AI object, the game object its node, and the
    // script object is started with the game object and trigger. Only then can trigger and AI
    // point back at the script object. The caller must keep the result alive while the object is
    // in use.
    std::unique_ptr<Placed> placed(float x, float y, float z) {
        auto p = std::make_unique<Placed>();
        p->node.position = CVector3(x, y, z);
        p->node.ai = &p->ai;
        p->game.SetSceneNode(&p->node);
        p->object = host->start("Watcher", &p->trigger, &p->game);
        p->trigger.m_pScriptObject = p->object;
        p->ai.m_pScriptObject = p->object;
        return p;
    }
    // One pass of the ScheduleProbe schedule: the p1s it tested.
    std::vector<int> pass() {
        tested().clear();
        probeSchedule.Update();
        return tested();
    }
    BSSchedule probeSchedule;
};

TEST_F(Schedules, PassesContinueRoundTheRingWhereTheLastStopped) {
    // The arguments after the test are the checks per pass and the period in updates: five checks,
    // on every update.
    probeSchedule.Init(ScheduleProbe, 5, 1);
    for (int i = 1; i <= 12; i++)
        ASSERT_NE(probeSchedule.Register(watcher(), 300, false, i, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(pass(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(pass(), (std::vector<int>{6, 7, 8, 9, 10}));
    // Ten of twelve were tested, so this pass takes the last two and wraps to the start for the
    // other three.
    EXPECT_EQ(pass(), (std::vector<int>{11, 12, 1, 2, 3}));
    EXPECT_EQ(pass(), (std::vector<int>{4, 5, 6, 7, 8}));

    probeSchedule.Shutdown();
    EXPECT_FALSE(probeSchedule.IsActive());
    probeSchedule.Init(ScheduleProbe, 5, 1);
    for (int i = 1; i <= 3; i++)
        probeSchedule.Register(watcher(), 300, false, i, 0, 0, 0, 0);
    // With fewer registrations than checks a pass stops after one round: 1, 2, 3 and not 1, 2, 3,
    // 1, 2.
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(pass(), (std::vector<int>{1, 2, 3}));
}

TEST_F(Schedules, APeriodOf29PassesOnThe29thUpdate) {
    probeSchedule.Init(ScheduleProbe, 5, 29);
    probeSchedule.Register(watcher(), 300, false, 1, 0, 0, 0, 0);
    for (int update = 1; update < 29; update++)
        EXPECT_TRUE(pass().empty()) << update;
    EXPECT_EQ(pass(), std::vector<int>{1});
    // The count starts over after a pass, so update 30 is idle again.
    EXPECT_TRUE(pass().empty());
}

TEST_F(Schedules, RegisteringAgainUpdatesInPlace) {
    probeSchedule.Init(ScheduleProbe, 5, 1);
    BSObject* a = watcher();
    BSObject* b = watcher();
    BSScheduleRegistrationRecord_struct* ra = probeSchedule.Register(a, 300, false, 1, 0, 0, 0, 0);
    probeSchedule.Register(b, 300, false, 2, 0, 0, 0, 0);
    // Taken after both registrations, so that an extra record used by the repeated one would show.
    const int free = BSScheduleFreeRecords();
    // A schedule holds one registration per object. Registering a again overwrites the event, the
    // one-shot flag and all five parameters in the same record, and takes nothing from the pool.
    EXPECT_EQ(probeSchedule.Register(a, 301, true, 7, 8, 9, 10, 11), ra);
    EXPECT_EQ(probeSchedule.Count(), 2);
    EXPECT_EQ(BSScheduleFreeRecords(), free);
    EXPECT_EQ(ra->m_uEventID, 301);
    EXPECT_EQ(ra->m_bOneShot, 1);
    EXPECT_EQ(ra->m_iP[4], 11);
    EXPECT_EQ(pass(), (std::vector<int>{7, 2})) << "still first in the ring";
    // Removal is by object, and the record goes straight back to the pool.
    probeSchedule.Unregister(a);
    EXPECT_EQ(probeSchedule.GetRegistration(a), nullptr);
    EXPECT_EQ(probeSchedule.Count(), 1);
    EXPECT_EQ(BSScheduleFreeRecords(), free + 1);
}

TEST_F(Schedules, OneShotSendsOnceAndRepeatingOnEveryPass) {
    probeSchedule.Init(ScheduleProbe, 5, 1);
    g_probePasses = true;
    BSObject* once = watcher();
    BSObject* always = watcher();
    // Registered first, so it is tested and sent first in each pass. The three passes give always,
    // once, always, always: four deliveries with the one-shot at index 1.
    probeSchedule.Register(always, 301, false, 2, 0, 0, 0, 0);
    probeSchedule.Register(once, 300, true, 1, 0, 0, 0, 0);
    for (int k = 0; k < 3; k++) {
        // The pass only sends; the tick with no elapsed time then delivers.
        probeSchedule.Update();
        host->tick(0.0f);
    }
    std::vector<Delivery> got = host->deliveries;
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].object, once);
    EXPECT_EQ(got[1].data, 1u) << "the test's data word";
    EXPECT_EQ(got[1].sender, 0u);
    for (size_t k : {0, 2, 3})
        EXPECT_EQ(got[k].object, always) << k;
    // Sending removed the one-shot registration, leaving the repeating one.
    EXPECT_EQ(probeSchedule.Count(), 1);
}

TEST_F(Schedules, AStaleRegistrationIsDroppedWithoutUsingACheck) {
    probeSchedule.Init(ScheduleProbe, 5, 1);
    std::vector<BSObject*> objects;
    for (int i = 1; i <= 6; i++) {
        objects.push_back(watcher());
        probeSchedule.Register(objects.back(), 300, false, i, 0, 0, 0, 0);
    }
    // The registration of object 2 is left in the ring on purpose, without an Unregister.
    host->destroy(objects[1]);
    // The record is reused by a new object: the id tells the registration is not its.
    BSObject* heir = watcher();
    // The new object has the old address, so comparing pointers would take the registration for a
    // live one.
    EXPECT_EQ(heir, objects[1]);
    // Five live registrations are tested although the stale one was met on the way: dropping it
    // did not count against the limit of five. Otherwise the pass would end at 5.
    EXPECT_EQ(pass(), (std::vector<int>{1, 3, 4, 5, 6}));
    EXPECT_EQ(probeSchedule.Count(), 5);
}

TEST_F(Schedules, ATargetSearchReactsAfterTheReactionDelay) {
    // Delay 0: the event goes out in the update of the pass (delivered in the next update).
    BSObject* seen = watcher();
    const CAITarget target = CAITarget::NonAI(seen);
    auto eye = placed(0, 0, 0);
    // Perception holds only the address, so target has to outlive the ticks below.
    eye->ai.m_perception.fieldOfViewList = &target;
    // Mode 2 searches the field of view and mode 3, used further down, the line of sight.
    g_TargetSearchSchedule.Register(eye->object, 300, true, 2, 0, 0, 0, 0);
    // The first tick runs the pass and sends, the second delivers.
    host->tick();
    host->tick();
    ASSERT_EQ(host->deliveries.size(), 1u);
    EXPECT_EQ(host->deliveries[0].data, word(seen)) << "the target's script object";
    // Still one search after two ticks, because the one-shot registration went with its event.
    EXPECT_EQ(eye->ai.m_perception.calls.fieldOfViewList, 1);

    // Delay 10: 10 times a random 1 to 9 ticks. Every pass draws again and registers its timer
    // keeping the earliest: a later pass may bring the event forward, never postpone it.
    shooter_test::FlexTrigger eyeFields(eye->trigger);
    eyeFields.SetInt("ReactionDelay", 10);
    // The loop below replays the draws to predict the firing update, so it must draw in the same
    // order and range as the schedule does.
    MathFunSRandom(2024);
    int fires = 1 << 30;
    // Pass n, drawing r, would fire at (n - 1) + 10 * r. If pass 1 draws 5 the time is 50; if pass
    // 4 then draws 2 it moves forward to 23. Once the pass number exceeds the earliest time found,
    // no later pass can beat it and the loop ends.
    for (int pass = 1; pass <= fires; pass++) {
        const int due = (pass - 1) + static_cast<int>(MathFunRandomI64(1, 9)) * 10;
        if (due < fires) fires = due;
    }
    // The first pass alone gives 10 to 90, and later passes can only lower it, never below 10.
    ASSERT_GE(fires, 10);
    ASSERT_LE(fires, 90);
    // Same seed again, so the schedule draws the numbers just predicted. Nothing else may use the
    // generator between here and the firing.
    MathFunSRandom(2024);
    host->deliveries.clear();
    g_TargetSearchSchedule.Register(eye->object, 301, false, 3, 0, 0, 0, 0); // line of sight: mode 3
    eye->ai.m_perception.lineOfSightList = &target;
    // The event is sent in update fires and delivered one later, so the list must stay empty until
    // tick fires + 1.
    for (int tick = 1; tick <= fires + 1; tick++) {
        host->tick();
        EXPECT_EQ(host->deliveries.size(), tick == fires + 1 ? 1u : 0u) << "tick " << tick;
    }
    EXPECT_EQ(eye->ai.m_perception.calls.lineOfSightList, fires + 1) << "a pass every update";
    // Other modes find nothing.
    int data = 0, later = 0;
    EXPECT_FALSE(DoTargetSearch(eye->object, 4, 0, 0, 0, 0, &data, &later));
}

TEST_F(Schedules, AngularTests) {
    auto a = placed(0, 0, 0);
    auto above = placed(0, 0, 5);
    // In three dimensions this is about 17 degrees off the forward axis: 10 divided by the length
    // 10.44 is a cosine of 0.958. Hence it is inside a cone of 30 degrees and outside one of 10.
    auto ahead = placed(0.2f, 10, 3);
    auto behind = placed(0, -10, 0);
    const struct {
        const char* what;
        Placed* b;
        int degrees;
        int full3d;
        bool inside, outside;
    } cases[] = {
        {"flat, B right above: no flat direction", above.get(), 10, 0, false, true},
        {"flat, B right above, 89 degrees", above.get(), 89, 0, false, true},
        {"flat, B ahead and higher", ahead.get(), 10, 0, false, false}, // normalised before z is zeroed
        {"3-D, B ahead and higher", ahead.get(), 30, 1, true, false},
        {"3-D, B ahead and higher, a narrow cone", ahead.get(), 10, 1, false, true},
        {"B behind", behind.get(), 90, 0, false, true},
        {"B behind, 180 degrees", behind.get(), 180, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int data = 0, delay = 0;
        // Script parameters are plain ints, so objects travel as words which the test has to
        // resolve again.
        const int wa = static_cast<int>(word(a->object)), wb = static_cast<int>(word(c.b->object));
        EXPECT_EQ(DoCheckObjectsInsideAngularRange(nullptr, wa, wb, c.degrees, c.full3d, 0, &data, &delay),
                  c.inside);
        EXPECT_EQ(DoCheckObjectsOutsideAngularRange(nullptr, wa, wb, c.degrees, c.full3d, 0, &data, &delay),
                  c.outside);
    }
    // Both fail without B's scene node, or with a stale word.
    int data = 0, delay = 0;
    const int wa = static_cast<int>(word(a->object)), wb = static_cast<int>(word(behind->object));
    // Outside is not simply the opposite of inside: when no direction can be worked out, both
    // answer false and no event would be sent.
    behind->game.SetSceneNode(nullptr);
    EXPECT_FALSE(DoCheckObjectsInsideAngularRange(nullptr, wa, wb, 180, 1, 0, &data, &delay));
    EXPECT_FALSE(DoCheckObjectsOutsideAngularRange(nullptr, wa, wb, 180, 1, 0, &data, &delay));
    host->destroy(behind->object);
    EXPECT_FALSE(DoCheckObjectsOutsideAngularRange(nullptr, wa, wb, 180, 1, 0, &data, &delay));
}

TEST_F(Schedules, RangeTests) {
    auto a = placed(0, 0, 0);
    // The square is 9 + 16 + 144 = 169, the number the bounds below are compared with.
    auto b = placed(3, 4, 12); // 13 away
    TriggerObject onlyTrigger;
    shooter_test::FlexTrigger onlyFields(onlyTrigger);
    onlyFields.SetPosition(CVector3(0, 0, 20));
    // Started without a game object, so its only position is that of the trigger.
    BSObject* byTrigger = host->start("Watcher", &onlyTrigger);
    BSObject* nowhere = watcher();
    const int wa = static_cast<int>(word(a->object)), wb = static_cast<int>(word(b->object));
    // The bounds are squared distances while the data word is the plain distance: 169 lies between
    // 100 and 200 and reports 13. A distance exactly on a bound is neither inside nor outside. For
    // the trigger at z = 20 the square is 400 and the data 20.
    const struct {
        int a, b, nearSq, farSq;
        bool inside, outside;
        int data;
    } cases[] = {
        {wa, wb, 100, 200, true, false, 13},
        {wa, wb, 169, 200, false, false, 0}, // the bounds are strict both ways
        {wa, wb, 100, 169, false, false, 0},
        {wa, wb, 10, 100, false, true, 13},
        {wa, static_cast<int>(word(byTrigger)), 300, 500, true, false, 20}, // the trigger's position
        {static_cast<int>(word(nowhere)), wb, 0, 1000000, false, false, 0}, // neither node nor trigger
        {wa, 0, 0, 1000000, false, false, 0},
    };
    for (const auto& c : cases) {
        int data = 0, delay = 0;
        EXPECT_EQ(DoCheckObjectsInsideRange(nullptr, c.a, c.b, c.nearSq, c.farSq, 0, &data, &delay),
                  c.inside);
        // The data word is compared only when the test passes, since it has no use otherwise.
        if (c.inside) {
            EXPECT_EQ(data, c.data);
        }
        data = 0;
        EXPECT_EQ(DoCheckObjectsOutsideRange(nullptr, c.a, c.b, c.nearSq, c.farSq, 0, &data, &delay),
                  c.outside);
        if (c.outside) {
            EXPECT_EQ(data, c.data);
        }
    }
    // Registered, the object without a position never sends.
    g_CheckObjectsInsideRangeSchedule.Register(nowhere, 300, false, static_cast<int>(word(nowhere)), wb, 0,
                                               1000000, 0);
    for (int k = 0; k < 5; k++)
        host->tick();
    EXPECT_TRUE(host->deliveries.empty());
    // A parameter naming a destroyed object fails.
    host->destroy(b->object);
    int data = 0, delay = 0;
    // With both bounds at 0 the old distance of 13 would count as outside, so the failure comes
    // from the destroyed object alone.
    EXPECT_FALSE(DoCheckObjectsOutsideRange(nullptr, wa, wb, 0, 0, 0, &data, &delay));
}

TEST_F(Schedules, TheDistanceTestEndsWithEvent67WhenTheTargetIsLost) {
    auto hunter = placed(0, 0, 0);
    BSObject* prey = watcher();
    hunter->ai.m_targeting.m_target = CAITarget::NonAI(prey);
    // 5.5 from the hunter's AI: the distance to a non-AI target is to its aim point.
    hunter->ai.m_targeting.m_vModifiedTargetPosition = hunter->ai.m_physics.m_position + CVector3(5.5f, 0, 0);
    int data = 0, delay = 0;
    // The two parameters are squared bounds, and the test passes below the first or above the
    // second. 5.5 squared is 30.25: below 40 passes, between 20 and 100 fails, above 30 passes.
    EXPECT_TRUE(DoDistanceToTarget(hunter->object, 40, 100, 0, 0, 0, &data, &delay));
    EXPECT_EQ(data, 5) << "the distance, truncated";
    EXPECT_FALSE(DoDistanceToTarget(hunter->object, 20, 100, 0, 0, 0, &data, &delay));
    EXPECT_TRUE(DoDistanceToTarget(hunter->object, 20, 30, 0, 0, 0, &data, &delay));

    // With bounds 10 and 20 the old distance would pass and send event 300, so the delivery of the
    // lost-target event shows that the missing target is handled first.
    g_DistanceToTargetSchedule.Register(hunter->object, 300, false, 10, 20, 0, 0, 0);
    hunter->ai.m_targeting.m_target = CAITarget();
    // One tick is enough here, unlike an ordinary schedule event, which is delivered in the next
    // update.
    host->tick();
    ASSERT_EQ(host->deliveries.size(), 1u) << "at once, in the pass";
    EXPECT_EQ(host->deliveries[0].event, BS_EVENT_TARGET_LOST);
    EXPECT_EQ(host->deliveries[0].sender, word(hunter->object));
    // The registration was a repeating one, yet losing the target ends it; the further tick
    // confirms that nothing more is sent.
    EXPECT_EQ(g_DistanceToTargetSchedule.GetRegistration(hunter->object), nullptr);
    host->tick();
    EXPECT_EQ(host->deliveries.size(), 1u);
}

TEST_F(Schedules, TargetChecksCorpsesAndPositions) {
    auto self = placed(0, 0, 0);
    // The large z makes a flat distance easy to tell from a full one: 5 against about 50.
    auto near = placed(3, 4, 50); // 5 away in the x-y plane
    BSObject* bare = watcher();
    CAITarget found = CAITarget::NonAI(near->object);
    const int wn = static_cast<int>(word(near->object));
    int data = 0, delay = 0;
    // The meaning of range and other depends on type: type 1 uses both, while 2, 3 and 5 are about
    // what the AI perceives.
    auto check = [&](int type, int range, int other) {
        return DoTargetCheck(self->object, type, range, other, 0, 0, &data, &delay);
    };
    EXPECT_FALSE(check(1, 5, wn)) << "z is ignored: 5 is not farther than 5";
    EXPECT_TRUE(check(1, 4, wn));
    EXPECT_TRUE(check(1, 100, static_cast<int>(word(bare)))) << "the other has no game object";
    {
        auto gone = placed(1, 1, 0);
        const int wg = static_cast<int>(word(gone->object));
        // About 1.4 away, so not farther than 100. After the destruction the same call passes,
        // since a lost object counts as out of range.
        EXPECT_FALSE(check(1, 100, wg));
        host->destroy(gone->object);
        EXPECT_TRUE(check(1, 100, wg)) << "the other's script object is gone";
    }
    EXPECT_TRUE(check(2, 0, 0)) << "nothing in the field of view";
    // Type 2 passes while the field of view is empty, so setting an object turns it off. Types 3
    // and 5 are opposites for the line of sight: 3 passes when nothing is there, 5 when something
    // is.
    self->ai.m_perception.fieldOfViewObject = &found;
    EXPECT_FALSE(check(2, 0, 0));
    EXPECT_TRUE(check(3, 0, 0)) << "an AI target out of sight";
    EXPECT_FALSE(check(5, 0, 0));
    self->ai.m_perception.lineOfSightObject = &found;
    EXPECT_FALSE(check(3, 0, 0));
    EXPECT_TRUE(check(5, 0, 0));
    // For a non-AI target type 3 asks perception directly and hands it the range. The
    // lineOfSightObject set above no longer matters, which is why the check passes again until
    // inLineOfSight is set.
    self->ai.m_targeting.m_target = CAITarget::NonAI(near->object);
    EXPECT_TRUE(check(3, 25, 0)) << "a non-AI target out of the line of sight";
    EXPECT_FLOAT_EQ(self->ai.m_perception.calls.lastRange, 25.0f);
    self->ai.m_perception.inLineOfSight = true;
    EXPECT_FALSE(check(3, 25, 0));
    EXPECT_TRUE(check(9, 0, 0)) << "other types pass";

    EXPECT_FALSE(DoCorpseSearch(self->object, 0, 0, 0, 0, 0, &data, &delay));
    self->ai.m_perception.corpse = &found;
    EXPECT_TRUE(DoCorpseSearch(self->object, 0, 0, 0, 0, 0, &data, &delay));
    // The corpse's script object is reported as the data word.
    EXPECT_EQ(data, wn);

    // Tests come in pairs for x, y and z: even numbers pass above the value, odd ones below it,
    // both strictly. For the position (3, 4, 50), test 0 passes with 2 but not with 3, and test 5
    // passes with 51 but not with 50. A number past 5 fails.
    const struct {
        int test, value;
        bool passes;
    } positions[] = {{0, 2, true},  {0, 3, false}, {1, 4, true},   {2, 3, true}, {3, 4, false},
                     {4, 49, true}, {5, 51, true}, {5, 50, false}, {6, 0, false}};
    for (const auto& p : positions)
        EXPECT_EQ(DoPositionCheck(near->object, p.test, p.value, 0, 0, 0, &data, &delay), p.passes) << p.test;
    // Any ordinary position would be above -1000, so only the missing node can make this fail.
    EXPECT_FALSE(DoPositionCheck(bare, 0, -1000, 0, 0, 0, &data, &delay)) << "no scene node";
}

TEST_F(Schedules, TheElevenSchedulesOfTheBuiltIns) {
    BSScheduleSetup table[BS_NUM_SCHEDULES];
    BSScheduleTable(table);
    EXPECT_EQ(table[0].schedule, &g_DistanceToTargetSchedule);
    EXPECT_EQ(table[3].period, 29);
    EXPECT_EQ(table[2].period, 7);
    EXPECT_EQ(table[10].schedule, &g_CheckObjectsOutsideRangeSchedule_Secondary);
    // The schedules are already running once the fixture is up, and each must carry the test and
    // check count its table row gives.
    for (const BSScheduleSetup& s : table) {
        EXPECT_TRUE(s.schedule->IsActive());
        EXPECT_EQ(s.schedule->Test(), s.test);
        EXPECT_EQ(s.schedule->ChecksPerPass(), s.checksPerPass);
    }
    EXPECT_EQ(g_TargetSearchSchedule.ChecksPerPass(), 5);
    const int coop = g_bCoopMultiplayer;
    // The table is worked out from this global when it is filled, so it has to be filled again
    // after the change. The flag is put back below for the tests that follow.
    g_bCoopMultiplayer = 1;
    BSScheduleTable(table);
    EXPECT_EQ(table[1].checksPerPass, 3) << "co-op";
    g_bCoopMultiplayer = coop;
    // The pool: a record per registration, none left gives none.
    const int free = BSScheduleFreeRecords();
    // The whole pool is free at this point, so the running built-in schedules hold no records of
    // their own.
    EXPECT_EQ(free, BS_DEFAULT_SCHEDULE_RECORDS);
    probeSchedule.Init(ScheduleProbe, 5, 1);
    for (int i = 0; i < free; i++)
        ASSERT_NE(probeSchedule.Register(watcher(), 300, false, i, 0, 0, 0, 0), nullptr);
    // The object exists but no record is left, so callers must expect null from Register.
    EXPECT_EQ(probeSchedule.Register(watcher(), 300, false, 0, 0, 0, 0, 0), nullptr);
    // Shutdown has to return every record of the ring, not just the one the next pass would begin
    // with.
    probeSchedule.Shutdown();
    EXPECT_EQ(BSScheduleFreeRecords(), free) << "the whole ring came back";
}

} // namespace
