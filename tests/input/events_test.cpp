// Input events from pads through the key maps: dead zones, the doubled pad axes, response curves,
// edges, chords, unplugging, and hostile key maps and profile values.
#include "tests/input/input_fixture.h"
#include "tests/support/coop_program.h"
#include "tests/support/text_count.h"

#include <limits>
#include <vector>

namespace {

using input_test::InputTest;
using input_test::Pad;

// Device 0 reads port 0 through the default key map in each test here; tests that need a second
// device plug and assign it themselves.
class Events : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        Connect({0});
    }
    static int Value(u16 event, unsigned char device = 0) { return g_inputMgr.GetValue(device, event); }
};

TEST_F(Events, AxesWithDeadZonesAndTheirIntegerRounding) {
    struct Row {
        const char* what;
        PADStatus pad;
        u16 event;
        int want;
    } rows[] = {
        {"C-stick x +1: centred 2, inside dead zone 2", Pad(0, 0, 0, 1), 131, 0},
        {"C-stick x +2: centred 6", Pad(0, 0, 0, 2), 131, 4},
        {"stick fully up", Pad(0, 0, 100), 6, -127},
        {"stick fully down", Pad(0, 0, -100), 6, 125},
        {"stick at rest", Pad(0), 6, 0},
        {"stick fully right", Pad(0, 100), 7, 125},
        {"pad up, doubled", Pad(PAD_BUTTON_UP), 133, -127},
        {"pad down, doubled", Pad(PAD_BUTTON_DOWN), 133, 127},
        {"right trigger", Pad(0, 0, 0, 0, 0, 0, 200), 13, 200},
        {"left trigger", Pad(0, 0, 0, 0, 0, 99, 0), 15, 99},
        {"Z held", Pad(PAD_TRIGGER_Z), 22, 1},
    };
    // The wanted values follow from the record's bytes. C-stick +2 of 34 gives 127 + 7.47, cut to
    // 134; less 128 that is 6, and less the dead zone of 2 it is 4. Full up is byte 0, so -128
    // becomes -127, while full down is 254, so 126 becomes 125. The pad's -127 doubles to -254 and
    // is clamped back to -127.
    for (const Row& r : rows) {
        Hold(0, r.pad);
        EXPECT_EQ(Value(r.event), r.want) << r.what;
    }
}

TEST_F(Events, ResponseCurveFollowsTheProfileOfTheDevice) {
    // C-stick fully right: byte 254, centred 126, 125 after the dead zone.
    struct Row {
        const char* what;
        float response, turnRate;
        s8 substickX;
        int want;
    } rows[] = {
        {"defaults (multiplier 1)", 0.3f, 0.5f, 34, 112},
        {"defaults, left", 0.3f, 0.5f, -34, -116},
        {"linear, fastest turn (2.5)", 1.0f, 1.0f, 34, 428},
        {"above the range clamps to 1 and 1", 5.0f, 7.0f, 34, 428},
        {"NaN and below the range clamp to 0.01 and 0", std::numeric_limits<float>::quiet_NaN(), -3.0f, 34, 52},
        {"response 0 counts as 0.01", 0.0f, std::numeric_limits<float>::quiet_NaN(), 34, 52},
        {"centre stays 0 whatever the profile", -4.0f, 0.5f, 0, 0},
    };
    // Left and right differ because the byte range is lopsided: full left is byte 0, centred -128
    // and -127 after the dead zone, against 125 on the right. The two rows that want 52 reach the
    // same limits by different ways: a NaN or 0 response counts as 0.01, and a turn rate of -3 or
    // NaN as 0.
    for (const Row& r : rows) {
        Profile(0).controllerOptions.analogSensitivity = r.response;
        Profile(0).controllerOptions.turnSpeed = r.turnRate;
        Hold(0, Pad(0, 0, 0, r.substickX));
        EXPECT_EQ(Value(8), r.want) << r.what;
    }
    // Another device's profile does not matter.
    Profile(1).controllerOptions.turnSpeed = 0.0f;
    // The last row left a response of -4 in the profile. Both defaults go back so that 112 is
    // expected again, now with the other slot's turn speed at 0.
    Profile(0).controllerOptions.analogSensitivity = 0.3f;
    Profile(0).controllerOptions.turnSpeed = 0.5f;
    Hold(0, Pad(0, 0, 0, 34));
    EXPECT_EQ(Value(8), 112);
}

TEST_F(Events, AnEdgeIsOneForOneFrameOnly) {
    // Hold runs just the frames a new record needs to reach the devices, so it returns on the very
    // frame of the press. One frame more and the edge would already be gone.
    Hold(0, Pad(PAD_BUTTON_A));
    EXPECT_EQ(Value(12), 1);
    EXPECT_EQ(Value(119), 1);
    for (int frame = 0; frame < 5; ++frame) {
        Frames();
        EXPECT_EQ(Value(12), 0) << "held, frame " << frame;
    }
    // The release itself reads 0 on a plain edge, but it is what lets the next press count as new.
    Hold(0, Pad(0));
    EXPECT_EQ(Value(12), 0);
    Hold(0, Pad(PAD_BUTTON_A));
    EXPECT_EQ(Value(12), 1) << "pressed again";
}

// The co-op program's use event reports its release too; the other edges keep their one frame.
class CoopEvents : public Events {
protected:
    // A member is built before SetUp runs, so the co-op program is already chosen when the fixture
    // makes a new manager, and it lasts until after TearDown.
    shooter_test::ScopedCoopProgram m_program{true};
};

TEST_F(CoopEvents, TheUseEventReportsItsPressAndItsRelease) {
    EXPECT_EQ(g_inputMgr.GetEventTable(0)[INPUT_EVENT_USE].flags, INPUT_EVENT_EDGE | INPUT_EVENT_RELEASE);
    EXPECT_EQ(g_inputMgr.GetEventTable(0)[119].flags, INPUT_EVENT_EDGE) << "the same button, another event";
    Hold(0, Pad(PAD_BUTTON_A));
    // The first entry is the frame of the press. Nine more held frames follow, then the frame
    // where the release is read (-1) and one after it, twelve entries in all.
    std::vector<int> seen{Value(INPUT_EVENT_USE)};
    for (int frame = 1; frame < 10; ++frame) {
        Frames();
        seen.push_back(Value(INPUT_EVENT_USE));
    }
    Hold(0, Pad(0));
    seen.push_back(Value(INPUT_EVENT_USE));
    Frames();
    seen.push_back(Value(INPUT_EVENT_USE));
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0}));
    EXPECT_EQ(Value(119), 0) << "no release on a plain edge";

    // The release flag alone (no edge) leaves the raw value as it is.
    g_inputMgr.GetEventTable(0)[INPUT_EVENT_USE].flags = INPUT_EVENT_RELEASE;
    Hold(0, Pad(PAD_BUTTON_A));
    // One frame past the press, where an edge would have dropped to 0; without the edge flag the
    // value stays 1 as long as the button is held, and the release gives 0 instead of -1.
    Frames();
    EXPECT_EQ(Value(INPUT_EVENT_USE), 1);
    Hold(0, Pad(0));
    EXPECT_EQ(Value(INPUT_EVENT_USE), 0);
}

TEST(MasterEventTables, TheProgramsDifferOnlyInTheUseEvent) {
    for (int e = 0; e < NUM_INPUT_EVENTS; ++e) {
        // The OR allows one added flag on the use event and requires equal flags on every other
        // event, so a change to one table has to be made in both.
        const u8 extra = e == INPUT_EVENT_USE ? INPUT_EVENT_RELEASE : 0;
        EXPECT_EQ(masterEventTableCoop[e].flags, masterEventTable[e].flags | extra) << e;
    }
    EXPECT_EQ(masterEventTable[INPUT_EVENT_USE].flags, INPUT_EVENT_EDGE);
    shooter_test::ScopedCoopProgram coop(true);
    EXPECT_EQ(&MasterEventTable(), &masterEventTableCoop);
}

TEST_F(Events, AChordNeedsEveryButton) {
    // Two buttons are tried in two pairings, and neither raises the event; the third press holds
    // all four.
    Hold(0, Pad(PAD_BUTTON_A | PAD_BUTTON_X));
    EXPECT_EQ(Value(0), 0);
    Hold(0, Pad(PAD_BUTTON_X | PAD_BUTTON_Y));
    EXPECT_EQ(Value(0), 0);
    Hold(0, Pad(PAD_BUTTON_A | PAD_BUTTON_X | PAD_BUTTON_Y | PAD_BUTTON_B));
    EXPECT_EQ(Value(0), 1);
    Frames();
    EXPECT_EQ(Value(0), 0) << "a chord event is an edge";
}

TEST_F(Events, TheLastPortUsedIsThatOfTheFirstDeviceWithAValue) {
    pads->Plug(2);
    // The device may be given its port before the pad has been seen; the frames that follow
    // connect it.
    g_inputMgr.SetController(1, 2);
    Frames(console_test::PadSource::kPlugFrames);
    EXPECT_EQ(g_inputMgr.GetLastPortUsed(), PORT_NONE);
    Hold(2, Pad(PAD_BUTTON_B));
    EXPECT_EQ(g_inputMgr.GetLastPortUsed(), 2);
    // B is still down on port 2, as a record stays until it is replaced. Both devices therefore
    // have a value, and the lower device number decides.
    Hold(0, Pad(PAD_BUTTON_B));
    EXPECT_EQ(g_inputMgr.GetLastPortUsed(), 0) << "device 0 comes first";
}

TEST_F(Events, UnpluggingClearsTheDevicesEventsInTheFrameItIsSeen) {
    pads->Plug(1);
    g_inputMgr.SetController(1, 1);
    Frames(console_test::PadSource::kPlugFrames);
    Hold(1, Pad(PAD_TRIGGER_Z, 100));
    ASSERT_EQ(Value(129, 1), 125);
    ASSERT_EQ(Value(22, 1), 1);
    pads->Unplug(1);
    int frames = 0;
    // The number of frames until the poll notices is left open, but the limit of 4 ends the loop
    // if it never does; the assertion after it then fails.
    while (g_inputMgr.IsReady(1) && frames < 4) {
        EXPECT_EQ(Value(129, 1), 125) << "read until the poll finds the pad gone";
        Frames();
        ++frames;
    }
    ASSERT_FALSE(g_inputMgr.IsReady(1));
    for (u16 e = 0; e < NUM_INPUT_EVENTS; ++e) {
        ASSERT_EQ(Value(e, 1), 0) << "event " << e;
        // The previous value has to go too, since an edge is judged against it: a leftover 1 would
        // hide the first press once the pad returns.
        ASSERT_EQ(g_inputMgr.GetEventTable(1)[e].previous, 0) << "event " << e;
    }
    Frames();
    EXPECT_FALSE(g_inputMgr.IsActive(1));
    EXPECT_EQ(Value(129, 1), 0);
    EXPECT_TRUE(g_inputMgr.IsActive(0)) << "the other device goes on";
}

TEST_F(Events, ResetClearsEveryValue) {
    Hold(0, Pad(PAD_BUTTON_A, 100));
    ASSERT_NE(Value(7), 0);
    // The pad keeps A and the stick held throughout. With the previous values cleared as well, the
    // next update sees A as newly pressed, though it was never let go.
    g_inputMgr.Reset();
    EXPECT_EQ(Value(7), 0);
    EXPECT_EQ(g_inputMgr.GetEventTable(0)[12].previous, 0);
    Frames();
    EXPECT_EQ(Value(12), 1) << "a held button fires again after a reset";
}

TEST_F(Events, OutOfRangeQueriesReadZero) {
    // With A down, event 12 of device 0 reads 1 on this frame, so a query that strayed back to a
    // valid entry would not read 0.
    Hold(0, Pad(PAD_BUTTON_A));
    EXPECT_EQ(g_inputMgr.GetValue(4, 12), 0);
    EXPECT_EQ(g_inputMgr.GetValue(255, 12), 0);
    EXPECT_EQ(g_inputMgr.GetValue(0, NUM_INPUT_EVENTS), 0);
    EXPECT_EQ(g_inputMgr.GetValue(0, 0xFFFF), 0);
    EXPECT_EQ(g_inputMgr.GetValue(3, 12), 0) << "a device without a pad";
}

TEST_F(Events, HostileKeyMapsAreSkippedAndReportedOnce) {
    KEYMAP map;
    // Every pair starts as an end marker, so the map stops after the six pairs filled in below.
    for (KEYMAP_PAIR& pair : map.pairs)
        pair = {KEYMAP_END, 0};
    map.pairs[0] = {500, PAD_BUTTON_A};          // no such event
    map.pairs[1] = {13, 40};                     // analog event, no such input byte
    map.pairs[2] = {181, PAD_BUTTON_A};          // one past the table
    map.pairs[3] = {12, PAD_BUTTON_A};           // fine
    map.pairs[4] = {133, INPUT_TRIGGER_R_HALF};  // the last input byte, fine
    map.pairs[5] = {10, CInputManager::UNBOUND}; // unbound
    // The manager keeps the pointer and reads the map anew: the pairs rewritten further down take
    // effect without a second call. The local map must therefore outlive every frame that is run,
    // and TearDown replaces the manager before running any.
    g_inputMgr.SetKeymap(0, &map);
    Hold(0, Pad(PAD_BUTTON_A | PAD_BUTTON_Y, 0, 0, 0, 0, 0, 255));
    Frames(3);
    EXPECT_EQ(Value(13), 0);
    EXPECT_EQ(Value(10), 0);
    EXPECT_EQ(Value(133), 127) << "255 centred and doubled, then clamped";
    // The first press of A was used up by the three extra frames, so a release and a new press are
    // needed to see the edge of event 12.
    Hold(0, Pad(0));
    Hold(0, Pad(PAD_BUTTON_A));
    EXPECT_EQ(Value(12), 1) << "the good pairs still work";

    // Without its end marker the map ends after 64 pairs: events 55-118, the last an edge.
    for (int i = 0; i < KEYMAP_PAIRS; ++i)
        map.pairs[i] = {static_cast<u16>(55 + i), PAD_BUTTON_A};
    Hold(0, Pad(0));
    // Pair i names event 55 + i, so the last, i = 63, names event 118. Its value of 1 proves that
    // the map was read to its very end.
    Hold(0, Pad(PAD_BUTTON_A));
    EXPECT_EQ(Value(118), 1);
    EXPECT_EQ(Value(100), 1) << "a held event";
    Frames(2);

    const std::string& log = Reports();
    auto count = [&](const char* text) { return console_test::CountOf(log, text); };
    // Events 500 and 181 are both out of range, yet one line is expected: a fault is reported once
    // per kind, not once per pair or per frame.
    EXPECT_EQ(count("names event"), 1u) << log;
    EXPECT_EQ(count("to input byte"), 1u) << log;
    EXPECT_EQ(count("without an end"), 1u) << log;
}

TEST_F(Events, MultiplayerDevicesReadTheirOwnMaps) {
    g_bInMultiplayerMode = 1;
    pads->Plug(1);
    g_inputMgr.SetController(1, 1);
    Frames(console_test::PadSource::kPlugFrames);
    // Binding adds to the map and leaves B's earlier binding to event 11 in place, which is why
    // both events fire below.
    CGameSettings::BindKeyToEvent(&g_config_keymap[1], 12, PAD_BUTTON_B);
    g_inputMgr.SetKeymap(1, &g_config_keymap[1]);
    // Set runs no frames, so both records are taken in during the Hold that follows and the two
    // devices are compared on the same frame.
    pads->Set(0, Pad(PAD_BUTTON_A));
    Hold(1, Pad(PAD_BUTTON_B));
    // SetUp gave device 0 the g_keymap map, but its A button yields nothing through it in
    // multiplayer mode.
    EXPECT_EQ(Value(12, 0), 0) << "device 0 has no map of its own";
    EXPECT_EQ(Value(12, 1), 1);
    EXPECT_EQ(Value(11, 1), 1) << "B still crouches too";
}

} // namespace
