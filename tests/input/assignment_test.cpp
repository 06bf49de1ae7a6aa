// Ports and devices: automatic assignment, the single-player lock, the bad-port flag, lookups, and
// the any-input test.
#include "tests/input/input_fixture.h"

#include "source/shell/shellmanager.h"

namespace {

using input_test::InputTest;
using input_test::Pad;

// Every test starts with all ports empty and no device assigned, so each port list it checks comes
// from its own calls. The shell has to run because the pad count is read back from its engine.
class Assignment : public InputTest {
protected:
    // The shell, which the manager tells how many pads it reads.
    void SetUp() override {
        InputTest::SetUp();
        g_Shell.Startup(nullptr);
    }
    void TearDown() override {
        // Tear-down mirrors the set-up: the shell goes first, while the input manager and the
        // settings it was started over are still those of the test.
        g_Shell.Shutdown();
        InputTest::TearDown();
    }
    static int ShellPads() { return static_cast<int>(g_Shell.GetEngine()->numJoyPads); }
    // Pads in these ports, seen connected by the device manager, none given to a device.
    void PlugOnly(std::initializer_list<int> ports) {
        for (int port : ports)
            pads->Plug(port);
        // Plugging alone changes nothing the manager can see; it takes these frames for the polls
        // to report the pads as connected.
        Frames(console_test::PadSource::kPlugFrames);
    }
    static std::vector<int> Ports() {
        std::vector<int> ports;
        // The index in the result is the device and the value its port, -1 for a device without
        // one. {1, 3, -1, -1} means device 0 reads port 1 and device 1 reads port 3.
        for (unsigned char d = 0; d < CDeviceManager::NUM_DEVICES; ++d)
            ports.push_back(g_inputMgr.GetPortNum(d));
        return ports;
    }
};

TEST_F(Assignment, CheckControllersGivesConnectedPortsInOrder) {
    // Plugged as 3 then 1, so the expected {1, 3} shows that port number decides the order, not
    // the order of plugging.
    PlugOnly({3, 1});
    EXPECT_EQ(g_inputMgr.GetNumDevices(), 0);
    EXPECT_TRUE(g_inputMgr.ConnectionChanged()) << "two pads connected, no device in use";
    EXPECT_EQ(g_inputMgr.CheckControllers(false), 2);
    EXPECT_EQ(Ports(), (std::vector<int>{1, 3, -1, -1}));
    EXPECT_EQ(ShellPads(), 2);
    EXPECT_EQ(g_inputMgr.FindDeviceIDFromPortNum(3), 1);
    EXPECT_EQ(g_inputMgr.FindDeviceIDFromPortNum(0), -1);
    EXPECT_EQ(g_inputMgr.FindDeviceIDFromPortNum(200), -1);

    Frames();
    EXPECT_FALSE(g_inputMgr.ConnectionChanged());
    // The zero is a marker: had the second check passed its count on, the engine would hold 2
    // again.
    g_Shell.SetNumberJoyPads(0);
    EXPECT_EQ(g_inputMgr.CheckControllers(true), 2);
    EXPECT_EQ(ShellPads(), 0) << "nothing changed: the shell is not told";

    g_inputMgr.SetAutoAssign(false);
    // Port 0 would come first if it were assigned, giving {0, 1, 3, -1}; the list staying as it
    // was shows that the new pad was left out.
    pads->Plug(0);
    Frames(console_test::PadSource::kPlugFrames);
    EXPECT_EQ(g_inputMgr.CheckControllers(false), 2) << "automatic assignment is off";
    EXPECT_EQ(Ports(), (std::vector<int>{1, 3, -1, -1}));
}

TEST_F(Assignment, TheFrontEndAssignsAsPadsComeAndGo) {
    g_GameFlow.m_bInGameLoop = 1;
    g_GameFlow.m_bInShell = 1;
    // With the two flow flags set, the frames themselves assign the pads; this test makes no call
    // to CheckControllers.
    PlugOnly({2});
    EXPECT_EQ(Ports(), (std::vector<int>{2, -1, -1, -1}));
    PlugOnly({0});
    // The lower port takes device 0 and pushes port 2 on to device 1, so a device number is not
    // tied to one pad while pads come and go.
    EXPECT_EQ(Ports(), (std::vector<int>{0, 2, -1, -1}));
    EXPECT_EQ(ShellPads(), 2);
    pads->Unplug(0);
    Frames(4);
    EXPECT_EQ(Ports(), (std::vector<int>{2, -1, -1, -1}));
    EXPECT_EQ(ShellPads(), 1);
    // Port 2 has moved back to device 0, so its button must now arrive there.
    Hold(2, Pad(PAD_BUTTON_START));
    EXPECT_EQ(g_inputMgr.GetValue(0, 112), 1) << "START of the remaining pad";
}

TEST_F(Assignment, SinglePlayerLocksOnePort) {
    PlugOnly({0, 1, 2});
    g_inputMgr.CheckControllers(false);
    // Before the lock the devices hold ports 0, 1 and 2 in order. The lock moves port 2 to device
    // 0 and empties the others.
    g_inputMgr.SetSPLockedPort(2);
    EXPECT_EQ(Ports(), (std::vector<int>{2, -1, -1, -1}));
    EXPECT_EQ(g_inputMgr.GetNumDevices(), 1);
    EXPECT_EQ(ShellPads(), 1);
    // Port 0 was device 0 until the lock, so a value here would mean the old assignment is still
    // being read.
    Hold(0, Pad(PAD_BUTTON_A));
    EXPECT_EQ(g_inputMgr.GetValue(0, 12), 0) << "port 0 no longer plays";
    Hold(2, Pad(PAD_BUTTON_A));
    EXPECT_EQ(g_inputMgr.GetValue(0, 12), 1);

    g_inputMgr.SetSPLockedPort(9);
    EXPECT_EQ(Ports(), (std::vector<int>{-1, -1, -1, -1})) << "a port outside 0-3 is no pad";
    EXPECT_EQ(g_inputMgr.GetNumDevices(), 0);
    g_inputMgr.SetController(1, 4);
    g_inputMgr.SetController(2, -7);
    EXPECT_EQ(Ports(), (std::vector<int>{-1, -1, -1, -1}));
}

TEST_F(Assignment, TheBadPortFlagClearsWhenThePadReturns) {
    Connect({0});
    g_inputMgr.SetBadControllerPort(0);
    EXPECT_FALSE(g_inputMgr.HasBadPort()) << "port 0 is connected";

    g_inputMgr.SetBadControllerPort(1);
    EXPECT_TRUE(g_inputMgr.HasBadPort());
    EXPECT_EQ(g_inputMgr.GetBadPort(), 1);
    // Port 1 is still empty, so updates alone must not clear the flag.
    Frames(2);
    EXPECT_TRUE(g_inputMgr.HasBadPort());
    PlugOnly({1});
    EXPECT_FALSE(g_inputMgr.HasBadPort());

    // No port named (or one outside 0-3): clears as soon as a device is in use.
    g_inputMgr.SetBadControllerPort(77);
    EXPECT_EQ(g_inputMgr.GetBadPort(), PORT_NONE);
    // Device 0 still reads port 0 from Connect, so one update is enough to clear a flag that names
    // no port.
    Frames();
    EXPECT_FALSE(g_inputMgr.HasBadPort());
    // Locking to a port that does not exist takes the port from device 0. The pads stay plugged
    // in, which shows that the flag waits for a device in use, not for a connected pad.
    g_inputMgr.SetSPLockedPort(9);
    g_inputMgr.SetBadControllerPort(PORT_NONE);
    Frames(3);
    EXPECT_TRUE(g_inputMgr.HasBadPort()) << "no device in use";
}

TEST_F(Assignment, AnyInputSeesEveryPortAndTheSticksOfDevices) {
    PlugOnly({2});
    EXPECT_FALSE(g_inputMgr.GetInputAnyDevice());
    Hold(2, Pad(PAD_BUTTON_B));
    EXPECT_EQ(g_inputMgr.GetNumDevices(), 0);
    EXPECT_TRUE(g_inputMgr.GetInputAnyDevice()) << "a button on a port no device uses";
    Hold(2, Pad(0));
    EXPECT_FALSE(g_inputMgr.GetInputAnyDevice());

    g_inputMgr.SetController(0, 2);
    // Now that device 0 reads port 2, its sticks count as well as its buttons; -30 is the
    // C-stick's y.
    Hold(2, Pad(0, 0, 0, 0, -30));
    EXPECT_TRUE(g_inputMgr.GetInputAnyDevice()) << "the C-stick of a device";
    Hold(2, Pad(0, 0, 0, 0, 0, 200, 0));
    EXPECT_FALSE(g_inputMgr.GetInputAnyDevice()) << "a trigger is neither a button nor a stick";
}

TEST_F(Assignment, PortStates) {
    PlugOnly({1});
    EXPECT_EQ(g_inputMgr.GetCurrentState(1), PORT_STATE_CONNECTED);
    EXPECT_EQ(g_inputMgr.GetCurrentState(0), PORT_STATE_ABSENT);
    EXPECT_EQ(g_inputMgr.GetCurrentState(4), -1);
    EXPECT_EQ(g_inputMgr.GetCurrentState(-1), -1);
    EXPECT_FALSE(g_inputMgr.IsActive(static_cast<signed char>(4)));
    EXPECT_EQ(g_inputMgr.GetDeviceState(0), nullptr) << "no device has the port";
    // The pad was already seen connected, so the device is ready at once, with no frame in
    // between.
    g_inputMgr.SetController(0, 1);
    EXPECT_NE(g_inputMgr.GetDeviceState(0), nullptr);
    EXPECT_TRUE(g_inputMgr.IsReady(0));
    EXPECT_FALSE(g_inputMgr.IsReady(1));
    EXPECT_FALSE(g_inputMgr.IsReady(-1));
    Frames();
    EXPECT_EQ(g_port_last_known_good, 1) << "seen connected at the start of an update";
}

} // namespace
