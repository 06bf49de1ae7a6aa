// The controller layer over scripted pads: the frame's copy, PAD_scan, and a controller unplugged
// and plugged in again.

#include "lib/system/padlib.h"
#include "platform/pad/pad_host.h"

#include <gtest/gtest.h>

namespace {

platform::InputEvent event(u64 frame, platform::InputEvent::Kind kind, s32 port, u16 buttons = 0,
                           s8 stickX = 0) {
    platform::InputEvent e;
    e.frame = frame;
    e.kind = kind;
    e.port = port;
    e.state.button = buttons;
    e.state.stickX = stickX;
    return e;
}

class SyslibPad : public ::testing::Test {
protected:
    void SetUp() override {
        platform::pad_reset_host();
        giPADStarted = 0;
        PAD_init();
    }
    void TearDown() override {
        PAD_restore();
        giPADStarted = 0;
        platform::pad_reset_host();
    }
    // One video frame: the pads are sampled at the retrace, then the game copies them.
    void frame() {
        platform::pad_retrace(m_frame++);
        PAD_update();
    }
    u64 m_frame = 0;
};

TEST_F(SyslibPad, StartsWithNoControllers) {
    for (int port = 0; port < PAD_PORTS; port++) {
        EXPECT_EQ(PAD_getdataptr(port)->err, PAD_ERR_NO_CONTROLLER);
        EXPECT_EQ(vgPadStatus[port].err, PAD_ERR_NO_CONTROLLER);
        EXPECT_FALSE(PAD_active(port));
    }
    EXPECT_EQ(PAD_getdataptr(-1), nullptr);
    EXPECT_EQ(PAD_getdataptr(PAD_PORTS), nullptr);
    EXPECT_FALSE(PAD_active(PAD_PORTS));
    EXPECT_EQ(PAD_state(7), 0);
}

TEST_F(SyslibPad, ScriptedPadsAndANewControllerReset) {
    using K = platform::InputEvent::Kind;
    platform::InputScript script;
    script.events = {event(0, K::Plug, 0), event(0, K::State, 0, PAD_BUTTON_A | PAD_BUTTON_START, 100),
                     event(2, K::Plug, 2), event(2, K::State, 2, PAD_BUTTON_X)};
    platform::pad_use_script(script, 0);

    // A controller found at power-on is read from the first frame.
    frame();
    frame();
    ASSERT_TRUE(PAD_active(0));
    EXPECT_EQ(PAD_state(0), PAD_BUTTON_A | PAD_BUTTON_START);
    EXPECT_GT(PAD_getdataptr(0)->stickX, 0) << "clamped, not cleared";
    EXPECT_FALSE(PAD_active(2));

    // Plugged into the empty port 2: the first update whose probe finds it while the frame's copy
    // still says no controller resets it; it reads "not ready", then its state.
    frame();
    EXPECT_EQ(gPadStatus[2].err, PAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(vgPadStatus[2].err, PAD_ERR_NOT_READY);
    EXPECT_EQ(vgPadStatus[1].err, PAD_ERR_NO_CONTROLLER);
    frame();
    EXPECT_EQ(gPadStatus[2].err, PAD_ERR_NOT_READY);
    frame();
    ASSERT_TRUE(PAD_active(2));
    EXPECT_FALSE(PAD_active(1));
    EXPECT_FALSE(PAD_active(3));
    EXPECT_EQ(PAD_state(2), PAD_BUTTON_X);
    EXPECT_EQ(PAD_scan(PAD_BUTTON_X), 1);
    EXPECT_EQ(PAD_scan(PAD_BUTTON_Y | PAD_BUTTON_B), 0);

    // A port that is not active is ignored by the scan even with buttons in its record.
    gPadStatus[1].button = PAD_BUTTON_Y;
    gPadStatus[1].err = PAD_ERR_NOT_READY;
    EXPECT_EQ(PAD_scan(PAD_BUTTON_Y), 0);
    EXPECT_EQ(PAD_state(1), 0);
}

TEST_F(SyslibPad, UnpluggedControllerIsResetWhenPluggedAgain) {
    using K = platform::InputEvent::Kind;
    platform::InputScript script;
    script.events = {event(0, K::Plug, 1), event(0, K::State, 1, PAD_BUTTON_B), event(6, K::Unplug, 1),
                     event(10, K::Plug, 1), event(10, K::State, 1, PAD_BUTTON_Y)};
    platform::pad_use_script(script, 0);
    for (int i = 0; i < 5; i++)
        frame();
    ASSERT_TRUE(PAD_active(1));
    EXPECT_EQ(PAD_state(1), PAD_BUTTON_B);

    while (m_frame <= 7)
        frame();
    EXPECT_FALSE(PAD_active(1));
    EXPECT_EQ(PAD_state(1), 0);
    EXPECT_EQ(gPadStatus[1].err, PAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(PAD_scan(0xFFFF), 0);

    // Plugged again at frame 10: found by the probe, reset, then read.
    while (m_frame <= 10)
        frame();
    EXPECT_FALSE(PAD_active(1));
    EXPECT_EQ(vgPadStatus[1].err, PAD_ERR_NOT_READY);
    for (int i = 0; i < 3; i++)
        frame();
    ASSERT_TRUE(PAD_active(1));
    EXPECT_EQ(PAD_state(1), PAD_BUTTON_Y);
}

TEST_F(SyslibPad, RestoreClearsAndStopsSampling) {
    using K = platform::InputEvent::Kind;
    platform::InputScript script;
    script.events = {event(0, K::Plug, 0), event(0, K::State, 0, PAD_BUTTON_A)};
    platform::pad_use_script(script, 0);
    for (int i = 0; i < 4; i++)
        frame();
    ASSERT_TRUE(PAD_active(0));

    PAD_restore();
    EXPECT_EQ(giPADStarted, 1);
    EXPECT_EQ(gPadStatus[0].err, PAD_ERR_NO_CONTROLLER);
    platform::pad_retrace(m_frame++);
    EXPECT_EQ(vgPadStatus[0].err, PAD_ERR_NO_CONTROLLER) << "the callback is no longer installed";
    PAD_init(); // already started: nothing
    platform::pad_retrace(m_frame++);
    EXPECT_EQ(vgPadStatus[0].err, PAD_ERR_NO_CONTROLLER);
}

} // namespace
