// The alarm built-ins: the nearest free alarm within 50, claims and releases by soldiers only,
// unregistering (the claimant hears 233), the level-wide value, and a list that forgets destroyed
// alarms and is emptied when the AI restarts.
#include "source/ai_core/ai.h"
#include "source/ai_script/alarms.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/gameobject.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/scene/destructorqueue.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"
#include "tools/anim/soldier_character.h"

#include <memory>
#include <vector>

namespace alarm_builtins_test {

using shooter_test::BuiltinHarness;
using tools::script::RecorderMachine;
using tools::script::RecorderState;

// Each case places alarms with Alarm(), runs the built-ins through call() and compares the script
// words that come back with Word(). The alarm list, g_alarm_activated and the destructor queue are
// shared by the whole process, so both SetUp and TearDown reset them; otherwise one case's alarms
// or value would leak into the next.
class AlarmBuiltins : public scripttest::ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        ResetAlarms();
        g_alarm_activated = 0;
        CDestructorQueue::Init();
        CDestructorQueue::Reset();
        // The script handles only the unregistered event, so a guard that is told about its alarm
        // leaves an entry in host->deliveries.
        RecorderState root;
        root.handlers = {scripttest::on(ALARM_EVENT_UNREGISTERED)};
        ASSERT_TRUE(host->load_recorder("Guard", {RecorderMachine{0, 0, {root}}}));
        m_skeleton = tools::anim::SoldierSkeletonObject();
        ASSERT_TRUE(m_pool.Init(sizeof(CSoldierObject), 2, 0.0f));
        for (CSoldierObject*& s : soldiers) {
            s = m_pool.AllocateGameObject<CSoldierObject>();
            ASSERT_NE(s, nullptr);
            // The skeleton is bound before Init. Its bytes sit in a fixture member, so they last
            // as long as the soldiers do.
            s->GetSkeletonObject().Bind(Norv::Character::SkeletonData::FromLoader(
                "soldier",
                Norv::PrismLoader::LoadFromMemory(m_skeleton.data(), unsigned(m_skeleton.size()), nullptr)));
            s->Init();
            s->SetScript(host->start("Guard"));
        }
    }
    void TearDown() override {
        ResetAlarms();
        g_alarm_activated = 0;
        m_pool.Shutdown();
        m_alarms.clear();
        CDestructorQueue::Reset();
        CSoldierObject::ResetClassPartitions();
        ObjectTest::TearDown();
    }

    // A static object at `at` with a script object, registered as an alarm by its own script.
    CStaticObject& Alarm(const CVector3& at, bool registered = true) {
        // Alarms are held by pointer, so a reference returned earlier stays valid when the vector
        // grows.
        m_alarms.push_back(std::make_unique<CStaticObject>());
        CStaticObject& alarm = *m_alarms.back();
        alarm.SetPosition(at);
        alarm.SetScript(host->start("Guard"));
        // The alarm is the current object of the call and there are no arguments, so its script
        // object must be set first.
        if (registered) call(BIFunc_RegisterAlarm, {}, false, &alarm);
        return alarm;
    }
    static s32 Word(const ISceneNode& node) {
        return static_cast<s32>(ptr32<BSObject>(node.GetScriptObject()).word());
    }
    // When a result is wanted, the last entry of args is only the slot for it. Closest passes {0}:
    // n is 1, so the built-in gets 0 parameters and 1 slot.
    s32 call(BSBuiltInFunction f, const std::vector<s32>& args, bool result, void* node) {
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, static_cast<s16>(result ? n - 1 : n), n, nullptr, node));
        // One word must be left on the stack for a result and none otherwise, which catches a
        // built-in that pushes too much or too little.
        EXPECT_EQ(h.depth(), result ? 1 : 0);
        return result ? h.result() : 0;
    }
    s32 Closest(ISceneNode* from) { return call(BIFunc_GetClosestAlarm, {0}, true, from); }
    s32 Available(ISceneNode* from) { return call(BIFunc_AlarmIsAvailable, {0}, true, from); }
    void Occupy(ISceneNode* by, const ISceneNode& alarm, int flag) {
        call(BIFunc_SetAlarmOccupy, {Word(alarm), flag}, false, by);
    }

    CSoldierObject* soldiers[2] = {};
    std::vector<std::unique_ptr<CStaticObject>> m_alarms;

private:
    CGameObjectFactory m_pool;
    std::vector<u8> m_skeleton;
};

TEST_F(AlarmBuiltins, TheNearestFreeAlarmStrictlyWithinFiftyIsFoundTheEarlierOfEquals) {
    CSoldierObject* s = soldiers[0];
    s->SetPosition(CVector3(0, 0, 0));
    EXPECT_EQ(Closest(s), 0);
    EXPECT_EQ(Available(s), 0) << "no alarm at all";
    CStaticObject& edge = Alarm(CVector3(50, 0, 0));
    EXPECT_EQ(Closest(s), 0) << "exactly 50 is never found";
    EXPECT_EQ(Available(s), 0);
    CStaticObject& far = Alarm(CVector3(0, 49.9f, 0));
    CStaticObject& near = Alarm(CVector3(0, 0, 30));
    // Also 30 away, but registered after near, so the tie must be settled by registration order.
    CStaticObject& twin = Alarm(CVector3(-30, 0, 0));
    (void)edge;
    (void)twin;
    EXPECT_EQ(Closest(s), Word(near)) << "30 before 49.9, and the earlier of two at 30";
    EXPECT_EQ(Available(s), 1);

    // Claimed alarms are skipped by both searches; a flag of 0 frees one.
    Occupy(soldiers[1], near, 1);
    Occupy(soldiers[1], twin, 1);
    EXPECT_EQ(Closest(s), Word(far));
    // 7 claims just as 1 does: the flag is tested for being nonzero.
    Occupy(soldiers[1], far, 7);
    EXPECT_EQ(Closest(s), 0);
    EXPECT_EQ(Available(s), 0);
    // Edge is still unclaimed here but lies at 50, so twin is the one possible answer.
    Occupy(soldiers[1], twin, 0);
    EXPECT_EQ(Closest(s), Word(twin));
    // Only a soldier claims: another caller's claim is ignored.
    Occupy(&edge, twin, 1);
    EXPECT_EQ(Closest(s), Word(twin));
}

TEST_F(AlarmBuiltins, UnregisteringTellsTheClaimantAndAnUnknownObjectChangesNothing) {
    CSoldierObject* s = soldiers[0];
    s->SetPosition(CVector3(0, 0, 0));
    CStaticObject& claimed = Alarm(CVector3(10, 0, 0));
    CStaticObject& free = Alarm(CVector3(20, 0, 0));
    // Never registered, so asking to unregister it must leave the count at 2.
    CStaticObject& stranger = Alarm(CVector3(5, 0, 0), false);
    Occupy(soldiers[1], claimed, 1);
    host->deliveries.clear();

    call(BIFunc_UnregisterAlarm, {}, false, &stranger);
    EXPECT_EQ(AlarmCount(), 2);
    call(BIFunc_UnregisterAlarm, {}, false, &free);
    EXPECT_EQ(AlarmCount(), 1);
    // The tick gives a wrongly sent event the chance to arrive before the check.
    host->tick();
    EXPECT_TRUE(host->deliveries.empty()) << "nobody had claimed it";
    call(BIFunc_UnregisterAlarm, {}, false, &claimed);
    EXPECT_EQ(AlarmCount(), 0);
    host->tick();
    ASSERT_EQ(host->deliveries.size(), 1u);
    EXPECT_EQ(host->deliveries[0].event, ALARM_EVENT_UNREGISTERED);
    EXPECT_EQ(host->deliveries[0].object, soldiers[1]->GetScriptObject());
}

TEST_F(AlarmBuiltins, ADestroyedAlarmIsSkippedAndARestartEmptiesTheListButKeepsTheValue) {
    CSoldierObject* s = soldiers[0];
    s->SetPosition(CVector3(0, 0, 0));
    Alarm(CVector3(10, 0, 0));
    CStaticObject& kept = Alarm(CVector3(20, 0, 0));
    // The nearer alarm dies without being unregistered, so the search has to pass over it and
    // reach the one at 20.
    m_alarms.front().reset();
    EXPECT_EQ(Closest(s), Word(kept));
    EXPECT_EQ(AlarmCount(), 1);

    // 3 must come back as 3, not reduced to 1.
    call(BIFunc_SetAlarmActivated, {3}, false, s);
    EXPECT_EQ(call(BIFunc_IsAlarmActivated, {0}, true, s), 3);
    // The alarm at 20 still exists after the restart, so finding nothing shows that the list was
    // emptied.
    AI::Restart();
    EXPECT_EQ(AlarmCount(), 0);
    EXPECT_EQ(Closest(s), 0);
    EXPECT_EQ(call(BIFunc_IsAlarmActivated, {0}, true, s), 3);
}

} // namespace alarm_builtins_test
