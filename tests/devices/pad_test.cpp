// The pads: the input script, exact replay through the retrace, unplug/plug, clamping, probing
// and motors.
#include "platform/os/host.h"
#include "platform/pad/input_script.h"
#include "platform/pad/pad.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"
#include "tests/devices/device_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Resets the shared pad state around every test. The reset button sink is cleared as well, because
// one test installs its own and a later script with `reset` lines would still call it.
class PadTest : public ::testing::Test {
protected:
    void SetUp() override { platform::pad_reset_host(); }
    void TearDown() override {
        platform::pad_reset_host();
        platform::pad_set_reset_button_sink(nullptr);
    }
};

TEST_F(PadTest, ParsesScripts) {
    platform::InputScript script;
    std::string error;
    ASSERT_TRUE(platform::parse_input_script("# start\n"
                                             "10 0 A+start 100 -50 # jump\n"
                                             "  5 1 0x1600\n"
                                             "10 unplug 1\n"
                                             "7 plug 2\n"
                                             "7 reset press\n"
                                             "12 2 - 1 2 3 4 5 6 7 8\n",
                                             &script, &error))
        << error;
    // Six events from six lines, as the comment line yields none. They are sorted by frame, not by
    // place in the text: 5, 7, 7, 10, 10, 12. The assert guards the fixed indices below.
    ASSERT_EQ(script.events.size(), 6u);
    const auto& e = script.events;
    EXPECT_EQ(e[0].frame, 5u);
    EXPECT_EQ(e[0].state.button, 0x1600);
    EXPECT_EQ(e[1].kind, platform::InputEvent::Plug);
    EXPECT_EQ(e[2].kind, platform::InputEvent::ResetPress) << "lines of one frame keep their file order";
    EXPECT_EQ(e[3].state.button, PAD_BUTTON_A | PAD_BUTTON_START);
    EXPECT_EQ(e[3].state.stickX, 100);
    EXPECT_EQ(e[3].state.stickY, -50);
    // Line numbers count from 1 and include comment lines, so the `10 0 A+start` line is 2 even
    // though it sorts fourth.
    EXPECT_EQ(e[3].line, 2u);
    EXPECT_EQ(e[4].kind, platform::InputEvent::Unplug);
    // The numbers after the buttons fill the record in a fixed order: stick X and Y, substick X
    // and Y, left and right trigger, analog A and B. With 1 to 8 given, the fourth lands in
    // substickY and the eighth in analogB.
    EXPECT_EQ(e[5].state.substickY, 4);
    EXPECT_EQ(e[5].state.analogB, 8);

    // Each text breaks one rule, and `mentions` is the part of the message that must name it.
    // Sticks are signed bytes, so 128 is out of range; the fifth number is a trigger, where 256 is
    // one too many. A button mask has 16 bits, so 0x10000 is refused, and the much longer mask
    // must be refused too instead of wrapping into range.
    struct Bad {
        const char* text;
        const char* mentions;
    } bad[] = {
        {"x 0 A", "line 1"},
        {"1 4 A", "port"},
        {"1 0 A+Q", "buttons"},
        {"1 0 A 128", "range"},
        {"1 0 A 0 0 0 0 256", "range"},
        {"1 0", "buttons"},
        {"\n\n1 plug", "line 3"},
        {"1 reset now", "reset"},
        {"1 end 2", "after 'end'"},
        {"1 0 0x10000", "buttons"},
        {"-1 0 A", "frame"},
        {"1 0 A 1 2 3 4 5 6 7 8 9", "too many"},
        {"1", "nothing"},
        {"1 0 0xFFFFFFFFFFFFFFFFFF", "buttons"},
    };
    for (const Bad& b : bad) {
        // Cleared so that an old message cannot satisfy the check if a refusal leaves the string
        // untouched.
        error.clear();
        EXPECT_FALSE(platform::parse_input_script(b.text, &script, &error)) << b.text;
        EXPECT_NE(error.find(b.mentions), std::string::npos) << b.text << " -> " << error;
    }
}

// What each retrace's sampling callback read.
std::vector<std::vector<PADStatus>> g_samples;
// A sampling callback takes no arguments, so its results go into the global list, one entry of
// four records per call.
void sample() {
    PADStatus s[4];
    PADRead(s);
    g_samples.emplace_back(s, s + 4);
}
// Ties the script to the video clock: the retrace count is the frame number the script plays.
void on_retrace(u32 count, void*) {
    platform::pad_retrace(count);
}

TEST_F(PadTest, ScriptReplaysFrameByFrameThroughTheRetrace) {
    platform::InputScript script;
    std::string error;
    ASSERT_TRUE(platform::parse_input_script("0 0 -\n"
                                             "2 0 A 10 20\n"
                                             "3 0 B\n"
                                             "3 plug 1\n"
                                             "3 1 X -5 5 1 2 3 4\n"
                                             "5 unplug 0\n"
                                             "7 plug 0\n",
                                             &script, &error))
        << error;
    // Restarting the video state first lets the ten waits below count as frames 1 to 10. The hook,
    // the script and the callback are in place before VIInit, so no retrace goes by without them.
    platform::vi_reset();
    platform::vi_add_retrace_hook(on_retrace, nullptr);
    platform::pad_use_script(script, 0);
    PADSetSamplingCallback(sample);
    g_samples.clear();
    VIInit();
    for (int i = 0; i < 10; ++i)
        VIWaitForRetrace();
    // Callback and hook are removed before the first assert below, so a failing one cannot leave
    // them running into later tests.
    PADSetSamplingCallback(nullptr);
    platform::vi_clear_retrace_hooks();
    platform::vi_reset();

    ASSERT_EQ(g_samples.size(), 10u) << "one sampling per retrace";
    // Port 0 per frame 1..10: buttons and error. Unplugged at 5; plugged again at 7 but it reads no
    // controller until the game resets it.
    struct Want {
        u16 button;
        s8 err;
    } port0[] = {{0, 0},  {PAD_BUTTON_A, 0}, {PAD_BUTTON_B, 0}, {PAD_BUTTON_B, 0}, {0, -1},
                 {0, -1}, {0, -1},           {0, -1},           {0, -1},           {0, -1}};
    // Sample f was taken at frame f + 1, so index 1 below is frame 2.
    for (size_t f = 0; f < 10; ++f) {
        EXPECT_EQ(g_samples[f][0].button, port0[f].button) << "frame " << f + 1;
        EXPECT_EQ(g_samples[f][0].err, port0[f].err) << "frame " << f + 1;
    }
    EXPECT_EQ(g_samples[1][0].stickX, 10);
    EXPECT_EQ(g_samples[1][0].stickY, 20);
    EXPECT_EQ(g_samples[2][0].stickX, 0) << "a state line states the whole record";
    // Port 1 has nothing plugged in at frame 2; its `plug` line comes at frame 3.
    EXPECT_EQ(g_samples[1][1].err, PAD_ERR_NO_CONTROLLER);
    // Port 1 was empty when the replay began and is plugged in at frame 3: it needs a reset first.
    EXPECT_EQ(g_samples[2][1].err, PAD_ERR_NO_CONTROLLER);

    // Probing and reading differ: port 0 was plugged in again at frame 7, so the probe finds it,
    // while PADRead goes on reporting no controller until a reset. Port 2 was never plugged in.
    EXPECT_EQ(SIProbe(0), SI_GC_CONTROLLER);
    EXPECT_EQ(SIProbe(2), SI_ERROR_NO_RESPONSE);
    // Channel bits run downwards from port 0, so shifting right by one selects port 1.
    PADReset(PAD_CHAN0_BIT | (PAD_CHAN0_BIT >> 1));
    PADStatus s[4];
    PADRead(s);
    // The first read after a reset answers "not ready" and the second one delivers data, so two
    // reads are needed before the buttons can be checked.
    EXPECT_EQ(s[0].err, PAD_ERR_NOT_READY);
    EXPECT_EQ(s[1].err, PAD_ERR_NOT_READY);
    PADRead(s);
    EXPECT_EQ(s[0].err, PAD_ERR_NONE);
    EXPECT_EQ(s[1].err, PAD_ERR_NONE);
    // The state line of frame 3 was kept while port 1 still waited for its reset. Its six numbers
    // were -5 5 1 2 3 4, so substick X is 1 and the right trigger 4.
    EXPECT_EQ(s[1].button, PAD_BUTTON_X);
    EXPECT_EQ(s[1].substickX, 1);
    EXPECT_EQ(s[1].triggerRight, 4);
}

TEST_F(PadTest, ReplayResumesAtAFrameAndDrivesTheResetButton) {
    platform::InputScript script;
    // The error text may be null when the caller does not want it.
    ASSERT_TRUE(platform::parse_input_script(
        "0 0 A\n100 reset press\n150 0 Y\n200 reset release\n220 0 B\n240 end\n", &script, nullptr));
    static std::vector<bool> presses;
    presses.clear();
    platform::pad_set_reset_button_sink([](bool pressed) { presses.push_back(pressed); });
    // A restarted run goes on at frame 160: the state of frame 160 is in force at once.
    platform::pad_use_script(script, 160);
    PADStatus s[4];
    PADRead(s);
    EXPECT_EQ(s[0].button, PAD_BUTTON_Y);
    // Starting at 160 applies the earlier lines as well: the press from frame 100 reaches the sink
    // during the call, while the release at 200 is still to come.
    EXPECT_EQ(presses, std::vector<bool>{true});
    // Retraces may skip numbers: going from 160 straight to 200 still plays the line that falls
    // due.
    platform::pad_retrace(200);
    EXPECT_EQ(presses, (std::vector<bool>{true, false}));
    platform::pad_retrace(220);
    PADRead(s);
    EXPECT_EQ(s[0].button, PAD_BUTTON_B);
    // The `end` line stops the run at its own retrace, not before.
    platform::pad_retrace(239);
    EXPECT_FALSE(platform::pad_script_ended());
    platform::pad_retrace(240);
    EXPECT_TRUE(platform::pad_script_ended());
    // Going back to live input also clears the ended state; otherwise a finished script would
    // still count as ended.
    platform::pad_use_live();
    EXPECT_FALSE(platform::pad_script_ended());
}

TEST_F(PadTest, LiveInputIsIgnoredDuringAReplay) {
    PADStatus live{};
    live.button = PAD_BUTTON_START;
    platform::pad_set_live(2, true, live);
    platform::pad_retrace(1);
    // A pad that has just been connected must be reset before it reads. The first PADRead below
    // takes the "not ready" answer, the second the buttons.
    PADReset(PAD_CHAN0_BIT >> 2);
    PADStatus s[4];
    PADRead(s);
    PADRead(s);
    EXPECT_EQ(s[2].err, PAD_ERR_NONE);
    EXPECT_EQ(s[2].button, PAD_BUTTON_START);

    platform::InputScript script;
    // A script without lines is still a replay. Port 0 then reads as a connected pad with nothing
    // pressed, and port 2 as empty, although live input had plugged it in and held Start on port
    // 0.
    platform::pad_use_script(script, 0);
    platform::pad_set_live(0, true, live);
    platform::pad_retrace(1);
    PADRead(s);
    EXPECT_EQ(s[0].button, 0);
    EXPECT_EQ(s[2].err, PAD_ERR_NO_CONTROLLER);
}

TEST_F(PadTest, ClampsSticksAndTriggers) {
    // 15 is taken off each axis and anything within it becomes 0: 16 gives 1, -20 gives -5, and
    // (50, 30) gives (35, 15). One axis alone stops at 72, but a full diagonal stops at 40 on
    // both, so the allowed area is an octagon.
    struct Case {
        s8 x, y;
        s8 wantX, wantY;
    } sticks[] = {
        {0, 0, 0, 0},      {15, -15, 0, 0}, {16, 0, 1, 0},      {-20, 0, -5, 0},      {127, 0, 72, 0},
        {-128, 0, -72, 0}, {0, 127, 0, 72}, {127, 127, 40, 40}, {-127, 127, -40, 40}, {50, 30, 35, 15},
    };
    for (const Case& c : sticks) {
        PADStatus s[4] = {};
        s[0].stickX = c.x;
        s[0].stickY = c.y;
        PADClamp(s);
        // Cast to int because a signed byte would be printed as a character.
        EXPECT_EQ(s[0].stickX, c.wantX) << int(c.x) << "," << int(c.y);
        EXPECT_EQ(s[0].stickY, c.wantY) << int(c.x) << "," << int(c.y);
    }
    PADStatus s[4] = {};
    s[0].substickX = 127;
    s[0].triggerLeft = 30;
    s[0].triggerRight = 255;
    s[1].triggerLeft = 100;
    s[2].stickX = 127;
    s[2].err = PAD_ERR_NO_CONTROLLER;
    PADClamp(s);
    // The substick has a lower limit than the main stick, 59 instead of 72.
    EXPECT_EQ(s[0].substickX, 59);
    EXPECT_EQ(s[0].triggerLeft, 0);
    // Triggers lose 30 and are capped at 180 beforehand: 30 gives 0, 100 gives 70, and 255 gives
    // 180 - 30 = 150.
    EXPECT_EQ(s[0].triggerRight, 150);
    EXPECT_EQ(s[1].triggerLeft, 70);
    EXPECT_EQ(s[2].stickX, 127) << "records with an error are left alone";
}

TEST_F(PadTest, ProbesDevicesAndKeepsMotorStates) {
    EXPECT_EQ(SIProbe(0), SI_GC_CONTROLLER);
    EXPECT_EQ(SIProbe(1), SI_ERROR_NO_RESPONSE);
    // A port number out of range gets the same answer as an empty port.
    EXPECT_EQ(SIProbe(9), SI_ERROR_NO_RESPONSE);
    platform::pad_set_handheld(3, true);
    platform::pad_retrace(1);
    EXPECT_EQ(SIProbe(3), SI_GBA);
    PADStatus s[4];
    PADRead(s);
    // The handheld answers the probe as a device of its own kind, but to PADRead the port holds no
    // controller.
    EXPECT_EQ(s[3].err, PAD_ERR_NO_CONTROLLER);

    EXPECT_EQ(platform::pad_motor_state(0), PAD_MOTOR_STOP);
    PADControlMotor(0, PAD_MOTOR_RUMBLE);
    // The command is stored even though nothing is plugged into port 1.
    PADControlMotor(1, PAD_MOTOR_STOP_HARD);
    EXPECT_EQ(platform::pad_motor_state(0), PAD_MOTOR_RUMBLE);
    EXPECT_EQ(platform::pad_motor_state(1), PAD_MOTOR_STOP_HARD);
    // The count is compared with its value here because earlier tests may have raised it.
    u32 errors = platform::host_error_count();
    // Port 4 and command 7 are both out of range: each adds one error and changes no motor, so
    // port 0 goes on rumbling.
    PADControlMotor(4, PAD_MOTOR_RUMBLE);
    PADControlMotor(0, 7);
    EXPECT_EQ(platform::host_error_count(), errors + 2);
    EXPECT_EQ(platform::pad_motor_state(0), PAD_MOTOR_RUMBLE);
    PADInit();
    EXPECT_EQ(platform::pad_motor_state(0), PAD_MOTOR_STOP);
}

// The share is the time the motor was on within the span, divided by the span's length. For the
// soft stop row the motor runs until t + 30 and the span starts at t + 20, so 10 of 100 ticks
// count.
TEST_F(PadTest, MotorOnShareOfASpan) {
    using platform::MotorCommand;
    const OSTime t = 1000;
    const MotorCommand on[] = {{t, PAD_MOTOR_RUMBLE}};
    const MotorCommand pulse[] = {{t, PAD_MOTOR_RUMBLE}, {t + 30, PAD_MOTOR_STOP}};
    // A hard stop wipes the running time before it. Of the 100 ticks from t, the first 60 are
    // dropped and just the 20 after t + 80 count: 0.2, not 0.8.
    const MotorCommand hard[] = {{t, PAD_MOTOR_RUMBLE}, {t + 60, PAD_MOTOR_STOP_HARD}, {t + 80, PAD_MOTOR_RUMBLE}};
    struct Row {
        const char* what;
        const MotorCommand* commands;
        size_t count;
        // When both ends are equal the answer is 0, so the division by the length must not be
        // reached.
        OSTime from, to;
        float want;
    } rows[] = {
        {"nothing sent", nullptr, 0, t, t + 100, 0.0f},
        {"on before the span", on, 1, t + 50, t + 150, 1.0f},
        {"on half of it", on, 1, t - 100, t + 100, 0.5f},
        {"a pulse of 30", pulse, 2, t, t + 100, 0.3f},
        {"a soft stop fades out of the span", pulse, 2, t + 20, t + 120, 0.1f},
        {"a pulse after the span", pulse, 2, t - 100, t, 0.0f},
        {"a hard stop forgets what ran before it", hard, 3, t, t + 100, 0.2f},
        {"an empty span", on, 1, t + 10, t + 10, 0.0f},
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(platform::motor_on_share(r.commands, r.count, r.from, r.to), r.want) << r.what;
}

TEST_F(PadTest, MotorDutyAndTrace) {
    platform::pad_record_motors(true);
    EXPECT_EQ(platform::pad_motor_duty(0), 0.0f);
    PADControlMotor(0, PAD_MOTOR_RUMBLE);
    console_test::sleep_ticks(platform::kMotorWindowTicks / 4);
    PADControlMotor(0, PAD_MOTOR_STOP);
    console_test::sleep_ticks(platform::kMotorWindowTicks / 4);
    // The duty looks back over one window. The motor ran for a quarter of it and has been off for
    // another quarter, so a quarter still counts after the soft stop.
    EXPECT_NEAR(platform::pad_motor_duty(0), 0.25f, 0.01f) << "the motor still runs down";
    PADControlMotor(0, PAD_MOTOR_RUMBLE);
    PADControlMotor(0, PAD_MOTOR_STOP_HARD);
    EXPECT_EQ(platform::pad_motor_duty(0), 0.0f) << "a hard stop ends it at once";
    PADControlMotor(0, PAD_MOTOR_RUMBLE);
    console_test::sleep_ticks(platform::kMotorWindowTicks * 3);
    // Three windows of rumble still give 1, as no more than the latest window is measured.
    EXPECT_FLOAT_EQ(platform::pad_motor_duty(0), 1.0f);
    EXPECT_EQ(platform::pad_motor_duty(7), 0.0f);

    const std::vector<platform::MotorCommand> trace = platform::pad_motor_trace(0);
    // Rumble, stop, rumble, hard stop, rumble. The hard stop clears the duty but not the trace.
    ASSERT_EQ(trace.size(), 5u);
    EXPECT_EQ(trace[1].command, PAD_MOTOR_STOP);
    // An exact match, so nothing but the sleep may move the clock between the two commands.
    EXPECT_EQ(trace[1].time - trace[0].time, platform::kMotorWindowTicks / 4);
    EXPECT_TRUE(platform::pad_motor_trace(1).empty());
    PADReset(PAD_CHAN0_BIT);
    EXPECT_EQ(platform::pad_motor_duty(0), 0.0f) << "a reset port's motor stops";
    platform::pad_record_motors(false);
    PADControlMotor(0, PAD_MOTOR_RUMBLE);
    // The trace held five commands before recording was switched off, so switching off must drop
    // them as well as ignore new ones.
    EXPECT_TRUE(platform::pad_motor_trace(0).empty());
}

} // namespace
