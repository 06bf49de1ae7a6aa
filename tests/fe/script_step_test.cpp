// The per-object script step: clocks, script ends, events and track evaluation.

#include "source/FEEngine/feengine.h"
#include "tests/support/fe_builders.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace fe_test;

// Steps one object's scripts by hand and checks clocks, events and animated values. UpdateObject
// advances the current script's time, sends the events in the stretch it passed, moves to a
// follow-on script if one is due, and evaluates the tracks into the object; IssueScriptMessages is
// also called directly to test its time window and targets. Results are read from the engine's two
// message queues and from the object's flags and values. One static mask on FEPackage outlives
// each test and is put back in TearDown.
class FEScriptStepTest : public testing::Test {
protected:
    // Execution is on because script ends and events are handled only then. User mask 3 is the
    // value every queued message is expected to carry.
    void SetUp() override {
        package.engine = &engine;
        package.executing = 1;
        package.controlMask = 3;
        object = MakeObject<FEObject>();
        package.objects.AddTail(object);
    }
    // The mask is static, so a test that sets it to 0 would change how animating flags clear in
    // every later test of the same process.
    void TearDown() override { FEPackage::uHoldDirtyFlags = 0xFFFFFFFF; }

    // Messages queued or sent to the game, in order.
    std::vector<u32> Sent() const {
        std::vector<u32> all;
        for (const auto& m : engine.queuedMessages)
            all.push_back(m.message);
        // Game messages are appended after all the queued ones, so the result cannot show how the
        // two kinds were interleaved.
        for (const auto& m : engine.gameMessages)
            all.push_back(m.message);
        return all;
    }
    // A script whose events are at the given times, each carrying 1000 + its time as message.
    FEScript* ScriptWithEvents(const char* name, s32 length, u32 mode, std::initializer_list<u32> times) {
        FEScript* s = AddScript(object, name, length, mode);
        // The array needs its size before the loop below writes into it. An event at 95, for
        // example, carries message 1095 and target 0.
        s->events.SetCount(static_cast<long>(times.size()));
        s32 i = 0;
        for (u32 t : times)
            s->events.events[i++] = {1000 + t, 0, t};
        return s;
    }

    FEEngine engine;
    FEPackage package;
    FEObject* object = nullptr;
};

TEST_F(FEScriptStepTest, ClockEndsAndEvents) {
    struct Case {
        const char* what;
        u32 mode;
        s32 length;
        s32 oldTime;
        long ticks;
        bool executing;
        s32 newTime;
        std::vector<u32> fired; // event times
    };
    // A step covers the times from the old one up to but not including the new one, so 0 to 20
    // fires 0, 5 and 10. A play-once script passing its end stops at length plus 1, and the event
    // at 100 still fires. The loop goes from 90 to 110, wraps to 10, and fires 0 and 5 of the next
    // cycle but not yet 10. Ping-pong has a cycle of 200, so 210 becomes 10.
    const Case cases[] = {
        {"play once: through the end", FE_SCRIPT_PLAY_ONCE, 100, 90, 20, true, 101, {90, 95, 100}},
        {"play once: finished stays", FE_SCRIPT_PLAY_ONCE, 100, 101, 20, true, 101, {}},
        {"play once: inside", FE_SCRIPT_PLAY_ONCE, 100, 0, 20, true, 20, {0, 5, 10}},
        {"loop: wraps into the next cycle", FE_SCRIPT_LOOP, 100, 90, 20, true, 10, {90, 95, 100, 0, 5}},
        {"ping-pong: back half wraps", FE_SCRIPT_PINGPONG, 100, 190, 20, true, 10, {}},
        {"ping-pong: into the back half", FE_SCRIPT_PINGPONG, 100, 90, 20, true, 110, {}},
        {"inert: no end, no events", FE_SCRIPT_INERT, 100, 0, 120, true, 120, {}},
        {"execution off: no end, no events", FE_SCRIPT_PLAY_ONCE, 100, 90, 20, false, 110, {}},
        {"negative ticks stop at 0", FE_SCRIPT_PLAY_ONCE, 100, 10, -30, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.queuedMessages.clear();
        package.executing = c.executing;
        FEScript* s = ScriptWithEvents("Case", c.length, c.mode, {0, 5, 10, 85, 90, 95, 100, 105});
        object->SetScript(s, true);
        // Set after SetScript, so that the step begins at the case's time whatever time starting
        // the script gave it.
        s->currentTime = c.oldTime;
        package.UpdateObject(object, c.ticks);
        EXPECT_EQ(s->currentTime, c.newTime);
        std::vector<u32> expected;
        for (u32 t : c.fired)
            expected.push_back(1000 + t);
        EXPECT_EQ(Sent(), expected);
        object->scripts.RemNode(s);
        delete s;
    }
}

TEST_F(FEScriptStepTest, AFollowOnTakesOverWithTheTimeLeft) {
    FEScript* first = ScriptWithEvents("First", 100, FE_SCRIPT_PLAY_ONCE, {90, 100});
    FEScript* next = ScriptWithEvents("Next", 50, FE_SCRIPT_PLAY_ONCE, {0, 9, 10});
    // The step of 20 from 90 passes First's end at 100 with 10 left, and Next begins with those 10
    // already used. Its events at 0 and 9 fire; the one at 10 waits for the next step.
    first->nextScript = next;
    // Without numbers of their own, Next's events would follow the same 1000 plus time pattern as
    // First's.
    next->events.events[0].message = 2000;
    next->events.events[1].message = 2009;
    next->events.events[2].message = 2010;
    // The follow-on's move-to track is prepared from where the first script left the object.
    FEKeyTrack* moveTo = AddTrack(next, FE_TRACK_POSITION, FE_INTERP_MOVE_TO);
    // This zero start is overwritten with the object's position when Next takes over, as the check
    // on the first delta key shows.
    AddKey(moveTo, 0, FEVector3{});
    AddKey(moveTo, 50, FEVector3{0, 0, 0});
    FEKeyTrack* slide = AddTrack(first, FE_TRACK_POSITION);
    // The slide puts the object at x 100 by First's end, which gives the move-to track a start
    // that differs from its zero key.
    AddKey(slide, 0, FEVector3{});
    AddKey(slide, 100, FEVector3{100, 0, 0});

    object->SetScript(first, true);
    first->currentTime = 90;
    package.UpdateObject(object, 20);
    EXPECT_EQ(object->currentScript, next);
    // The script that was left is rewound, so it can be played again from its beginning.
    EXPECT_EQ(first->currentTime, 0);
    EXPECT_EQ(next->currentTime, 10);
    EXPECT_EQ(Sent(), (std::vector<u32>{1090, 1100, 2000, 2009}));
    // First evaluated at 110 (holding 100), then Next from there.
    EXPECT_EQ(moveTo->GetFirstDeltaKey()->Get<FEVector3>(), (FEVector3{100, 0, 0}));
    EXPECT_FLOAT_EQ(object->GetPosition().x, 80.0f); // 100 toward 0 by 10/50
}

TEST_F(FEScriptStepTest, EventWindowIncludesTheEndOnlyAtTheLength) {
    // The last time is -16 when read as signed and far past the end when unsigned; either way it
    // belongs to no window here.
    FEScript* s = ScriptWithEvents("S", 100, FE_SCRIPT_PLAY_ONCE, {50, 100, 0xFFFFFFF0});
    package.IssueScriptMessages(&engine, object, s, 0, 50);
    // The event at 50 is left for the window that starts there. Steps that follow on from each
    // other thus fire it once, neither twice nor not at all.
    EXPECT_TRUE(Sent().empty());
    package.IssueScriptMessages(&engine, object, s, 50, 100);
    // 100 is also a window's end, but nothing follows the script's length, so it has to be
    // included here or it would be lost.
    EXPECT_EQ(Sent(), (std::vector<u32>{1050, 1100}));
    engine.queuedMessages.clear();
    package.IssueScriptMessages(&engine, object, s, 60, 40); // empty window
    EXPECT_TRUE(Sent().empty());
}

TEST_F(FEScriptStepTest, EventTargets) {
    FEObject* other = MakeObject<FEObject>();
    other->guid = 77;
    package.objects.AddTail(other);
    FEScript* s = AddScript(object, "S", 100);
    // Each entry is message, target, time. The times rise by one, so the queue order below matches
    // the order here.
    SetEvents(s, {{1, 0, 0},
                  {2, -1, 1},
                  {3, -4, 2},
                  {4, -5, 3},
                  {5, -6, 4},
                  {6, 77, 5},
                  {7, 12345, 6},
                  {FE_MSG_SET_CURRENT_BUTTON, 77, 7}});
    package.IssueScriptMessages(&engine, object, s, 0, 10);

    // Only target -1 goes straight to the game; the other special targets are queued with a marker
    // pointer.
    ASSERT_EQ(engine.gameMessages.size(), 1u);
    EXPECT_EQ(engine.gameMessages[0].message, 2u);
    EXPECT_EQ(engine.gameMessages[0].package, &package);
    struct Expect {
        u32 message;
        FEObject* target;
    };
    const Expect queued[] = {{1, nullptr},
                             {3, FEMessageTarget(FE_TARGET_PACKAGE)},
                             {4, FEMessageTarget(FE_TARGET_SOUND)},
                             {5, FEMessageTarget(FE_TARGET_ENGINE)},
                             {6, other},
                             {7, nullptr}}; // an unknown GUID goes to every package
    ASSERT_EQ(engine.queuedMessages.size(), std::size(queued));
    for (size_t i = 0; i < std::size(queued); ++i) {
        EXPECT_EQ(engine.queuedMessages[i].message, queued[i].message);
        EXPECT_EQ(engine.queuedMessages[i].target, queued[i].target);
        EXPECT_EQ(engine.queuedMessages[i].from, object);
        EXPECT_EQ(engine.queuedMessages[i].controlMask, 3u);
    }
    // "Set Current Button" is not queued: it moves the package's current button at once.
    EXPECT_EQ(package.currentButton, other);
    ASSERT_EQ(package.buttonChanges.size(), 1u);
    EXPECT_TRUE(package.buttonChanges[0].notify);
}

TEST_F(FEScriptStepTest, AFinishedPlayOnceScriptIsNotEvaluatedUntilChanged) {
    FEScript* s = AddScript(object, "S", 100);
    FEKeyTrack* t = AddTrack(s, FE_TRACK_POSITION);
    AddKey(t, 0, FEVector3{5, 0, 0});
    object->SetScript(s, true);
    // One past the length is the finished state. The track would give x 5, so a position still at
    // 0 proves it was not evaluated.
    s->currentTime = 101;
    package.UpdateObject(object, 20);
    EXPECT_EQ(object->GetPosition().x, 0.0f);
    // The changed flag forces an evaluation although the clock no longer moves.
    object->flags |= FE_OBJ_CHANGED;
    package.UpdateObject(object, 20);
    EXPECT_EQ(object->GetPosition().x, 5.0f);

    // An object without a current script is skipped.
    object->currentScript = nullptr;
    package.UpdateObject(object, 20);
}

TEST_F(FEScriptStepTest, AnInvisibleObjectAnimatesOnlyItsColour) {
    FEScript* s = AddScript(object, "S", 100);
    AddTrack(s, FE_TRACK_POSITION);
    FEKeyTrack* colour = AddTrack(s, FE_TRACK_COLOR);
    // Base alpha 0 makes the object start out invisible; the keys then add up to 200 over 10
    // ticks.
    SetBase(colour, FEColor(255, 255, 255, 0));
    AddKey(colour, 0, FEColor(0, 0, 0, 0));
    AddKey(colour, 10, FEColor(0, 0, 0, 200));
    AddKey(s->FindTrack(FE_TRACK_POSITION), 0, FEVector3{3, 0, 0});
    object->SetScript(s, true);

    package.UpdateObject(object, 0);
    EXPECT_EQ(object->GetColor().a, 0);
    // With alpha still 0 the position track is passed over, so x is not yet 3.
    EXPECT_EQ(object->GetPosition().x, 0.0f);
    EXPECT_TRUE(object->flags & FE_OBJ_COLOR_ANIMATING);
    package.UpdateObject(object, 5);
    // Half way to the key at 10, alpha is 100. The position follows in the same step, so the
    // colour must be worked out before visibility is tested, even though its track was added
    // second.
    EXPECT_EQ(object->GetColor().a, 100);
    EXPECT_EQ(object->GetPosition().x, 3.0f);
    EXPECT_TRUE(object->flags & FE_OBJ_TRANSFORM_ANIMATING);
    EXPECT_TRUE(object->flags & FE_OBJ_REDRAW);
}

TEST_F(FEScriptStepTest, AnimatingFlagsClearOnlyThroughTheHoldMask) {
    FEScript* s = AddScript(object, "S", 100, FE_SCRIPT_LOOP);
    AddTrack(s, FE_TRACK_POSITION);
    AddTrack(s, FE_TRACK_COLOR); // no delta keys: done after one evaluation
    SetBase(s->FindTrack(FE_TRACK_COLOR), FEColor(255, 255, 255, 255));
    SetBase(s->FindTrack(FE_TRACK_POSITION), FEVector3{1, 2, 3});
    object->SetScript(s, true);

    package.UpdateObject(object, 20);
    const u32 animating = FE_OBJ_COLOR_ANIMATING | FE_OBJ_TRANSFORM_ANIMATING;
    EXPECT_EQ(object->flags & animating, animating);
    // Both tracks are done now, but no frame was drawn: the flags are held.
    package.UpdateObject(object, 20);
    EXPECT_EQ(object->flags & animating, animating);
    // With all bits set the mask keeps the animating flags on; 0 lets the next step clear them for
    // tracks that are done.
    FEPackage::uHoldDirtyFlags = 0;
    package.UpdateObject(object, 20);
    EXPECT_EQ(object->flags & animating, 0u);
    EXPECT_EQ(object->GetPosition(), (FEVector3{1, 2, 3}));

    // With execution off the plain evaluator runs and the flags are left alone.
    object->flags |= animating;
    package.executing = 0;
    package.UpdateObject(object, 20);
    EXPECT_EQ(object->flags & animating, animating);
}

} // namespace
