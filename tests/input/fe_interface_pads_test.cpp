// The front-end pad bits of the in-game front-end interface: the shell's button table first (the
// first held wins), else one stick direction on the frame an axis crosses zero (X before Y, no dead
// zone); the stick is remembered on every call; nothing for a pad that is not ready.

#include "source/FEEngine/feengine.h"
#include "source/UserInterface/feinterface.h"
#include "tests/input/input_fixture.h"

#include <gtest/gtest.h>

namespace fe_interface_pads_test {

class FEInterfacePads : public input_test::InputTest {
protected:
    // The stick where the events hold it, then the interface's bits.
    u32 Stick(int x, int y) {
        SInputEvent* events = g_inputMgr.GetEventTable(0);
        events[129].value = x;
        events[130].value = y;
        return fe.GetJoyPadMask(0);
    }
    FEEngine engine;
    CFEInterface fe{&engine};
};

TEST_F(FEInterfacePads, TheStickGivesADirectionOnlyOnTheFrameItCrossesZero) {
    Connect({0});
    Hold(0, input_test::Pad(0));
    ASSERT_NE(g_inputMgr.GetEventTable(0), nullptr);
    struct Step {
        int x, y;
        u32 bits;
    };
    const Step steps[] = {
        {-100, 0, 0x4}, {-100, 0, 0}, {-5, 0, 0},  // held left: the first frame only
        {0, 0, 0},      {-1, 0, 0x4},              // back to centre and left again, however little
        {1, 0, 0x8},    {1, 0, 0},                 // straight across to the right
        {1, -3, 0x1},   {1, 3, 0x2},  {0, 3, 0},   // X not crossing: Y
        {-2, -2, 0x4},                             // both cross: X first
        {0, 0, 0},
    };
    for (const Step& s : steps)
        EXPECT_EQ(Stick(s.x, s.y), s.bits) << s.x << ", " << s.y;
}

TEST_F(FEInterfacePads, ButtonsComeFromTheShellsTableAndHideTheStick) {
    Connect({0});
    struct Case {
        const char* what;
        PADStatus pad;
        u32 bits;
    };
    const Case cases[] = {
        {"A accepts", input_test::Pad(PAD_BUTTON_A), 0x10},
        {"B goes back", input_test::Pad(PAD_BUTTON_B), 0x20},
        {"up before A", input_test::Pad(PAD_BUTTON_UP | PAD_BUTTON_A), 0x1},
        {"START is not in the table", input_test::Pad(PAD_BUTTON_START), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hold(0, input_test::Pad(0));
        Hold(0, c.pad);
        EXPECT_EQ(fe.GetJoyPadMask(0), c.bits);
    }
    // A button held while the stick goes left: the button wins, and the stick was still taken in,
    // so letting the button go gives no late direction.
    Hold(0, input_test::Pad(PAD_BUTTON_B));
    EXPECT_EQ(Stick(-100, 0), 0x20u);
    Hold(0, input_test::Pad(0));
    EXPECT_EQ(Stick(-100, 0), 0u);

    EXPECT_EQ(fe.GetJoyPadMask(1), 0u) << "a device without a pad";
    EXPECT_EQ(fe.GetJoyPadMask(200), 0u) << "no such pad";
}

} // namespace fe_interface_pads_test
