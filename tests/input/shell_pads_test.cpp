// The front-end pad bits the shell reads from the input manager's events: START first, then the
// button table in order (the first held wins), then the left stick outside its dead zone (X
// before Y); nothing while a bad port is flagged.

#include "source/shell/shellmanager.h"
#include "tests/input/input_fixture.h"

#include <gtest/gtest.h>

namespace shell_pads_test {

class ShellPads : public input_test::InputTest {};

TEST_F(ShellPads, OneBitPerPad) {
    Connect({0});
    struct Case {
        const char* what;
        PADStatus pad;
        u32 bits;
    };
    const Case cases[] = {
        {"nothing", input_test::Pad(0), 0},
        {"START", input_test::Pad(PAD_BUTTON_START), 0x40},
        {"START before A", input_test::Pad(PAD_BUTTON_START | PAD_BUTTON_A), 0x40},
        {"A accepts", input_test::Pad(PAD_BUTTON_A), 0x10},
        {"B goes back", input_test::Pad(PAD_BUTTON_B), 0x20},
        {"X is the extra button", input_test::Pad(PAD_BUTTON_X), 0x400},
        {"up before A", input_test::Pad(PAD_BUTTON_UP | PAD_BUTTON_A), 0x1},
        {"right", input_test::Pad(PAD_BUTTON_RIGHT), 0x8},
        {"stick left", input_test::Pad(0, -100, 0), 0x4},
        {"stick right before up", input_test::Pad(0, 100, 100), 0x8},
        {"stick a little right: dead zone", input_test::Pad(0, 20, 0), 0},
        {"a button ignores the stick", input_test::Pad(PAD_BUTTON_B, -100, 0), 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hold(0, input_test::Pad(0));
        Hold(0, c.pad);
        EXPECT_EQ(g_Shell.GetJoyPadMask(0), c.bits);
    }
    EXPECT_EQ(g_Shell.GetJoyPadMask(1), 0u) << "a device without a pad";
}

// The stick's values as the events hold them: the dead zone reaches 63 either way, X goes first.
TEST_F(ShellPads, TheStickOutsideItsDeadZone) {
    Connect({0});
    struct Case {
        int x, y;
        u32 bits;
    };
    const Case cases[] = {{63, 0, 0},    {-63, 0, 0},  {0, 63, 0},    {0, -63, 0},    {64, 0, 0x8},
                          {-64, 0, 0x4}, {0, 64, 0x2}, {0, -64, 0x1}, {64, -64, 0x8}, {-64, 64, 0x4}};
    for (const Case& c : cases) {
        Hold(0, input_test::Pad(0));
        SInputEvent* events = g_inputMgr.GetEventTable(0);
        ASSERT_NE(events, nullptr);
        events[129].value = c.x;
        events[130].value = c.y;
        EXPECT_EQ(g_Shell.GetJoyPadMask(0), c.bits) << c.x << ", " << c.y;
    }
    g_inputMgr.GetEventTable(0)[114].value = 1;
    EXPECT_EQ(g_Shell.GetJoyPadMask(0), 0x1u) << "a button before the stick";
    g_inputMgr.SetBadControllerPort(2);
    EXPECT_EQ(g_Shell.GetJoyPadMask(0), 0u) << "nothing while a pad is missing";
}

} // namespace shell_pads_test
