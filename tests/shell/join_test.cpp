// The join bookkeeping of the split-screen and co-op set-up, with the pads scripted in the device
// manager: join packages follow the controllers, masks follow the devices, the joined mask is rebuilt
// every step, and the two co-op records come and go.
#include "tests/shell/shell_fixture.h"

#include "source/input/inputmanager.h"
#include "source/shell/shellfactory.h"
#include "tests/support/fe_queues.h"

#include <algorithm>
#include <string_view>

namespace shell_test {
namespace {

std::vector<u8> JoinTestPackage(const char* name) {
    tools::fng::Package p;
    p.name = p.fileName = name;
    p.objects = {Placed(FE_SimpleImage, "Back", 1, {0, 0, 1}, {10, 10, 1}, FEColor(255, 255, 255, 255))};
    return tools::fng::write(p);
}

class Joins : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ShellFactory::SetNameTable({});
        Archive({{"4WaySplit.fng", JoinTestPackage("4WaySplit.fng")},
                 {"Coop4WaySplit.fng", JoinTestPackage("Coop4WaySplit.fng")},
                 {"MPJoin.fng", JoinTestPackage("MPJoin.fng")},
                 {"MPWaitingJoin.fng", JoinTestPackage("MPWaitingJoin.fng")}});
    }

    // Pads on these ports, read by devices 0, 1, ... in the order given; the other ports empty.
    void Connect(std::initializer_list<int> ports) {
        g_inputMgr = CInputManager();
        int device = 0;
        for (int port : ports) {
            g_port_state_cur[port] = PORT_STATE_CONNECTED;
            g_inputMgr.SetController(static_cast<unsigned char>(device++), static_cast<signed char>(port));
        }
    }
    static void Unplug(int port) { g_port_state_cur[port] = PORT_STATE_ABSENT; }
    static void Plug(int port) { g_port_state_cur[port] = PORT_STATE_CONNECTED; }

    // The active packages of that name, in list order.
    std::vector<FEPackage*> All(const char* name) const {
        std::vector<FEPackage*> out;
        for (FEPackage* p = g_Shell.GetEngine()->activePackages.GetFirst(); p; p = FENextPackage(p))
            if (p->GetFilename() && std::string(p->GetFilename()) == name) out.push_back(p);
        return out;
    }
    // The active package of that name driven from that port.
    FEPackage* OnPort(const char* name, int port) const {
        for (FEPackage* p : All(name))
            if (p->port == port) return p;
        return nullptr;
    }
    // A package pushed over `parent` for one pad, as a screen's response would push it.
    FEPackage* PushFor(const char* name, FEPackage* parent, u32 mask) {
        const size_t before = All(name).size();
        g_Shell.GetEngine()->QueuePackagePush(name, parent, mask);
        g_Shell.GetEngine()->ProcessPackageCommands();
        const std::vector<FEPackage*> now = All(name);
        EXPECT_EQ(now.size(), before + 1) << name;
        for (FEPackage* p : now)
            if (p->controlMask == mask && p->parent == parent) return p;
        return nullptr;
    }
};

TEST_F(Joins, EveryControllerGetsAJoinPackageThatFollowsIt) {
    Connect({0, 1, 2, 3});
    g_Shell.m_splitScreenMode = 1;
    Start("4WaySplit.fng");
    Step(2); // the split screen comes up, then the join packages
    FEPackage* split = Active("4WaySplit.fng");
    ASSERT_NE(split, nullptr) << Reports();
    ASSERT_EQ(All("MPJoin.fng").size(), 4u);
    for (int port = 0; port < 4; ++port) {
        FEPackage* join = OnPort("MPJoin.fng", port);
        ASSERT_NE(join, nullptr) << port;
        EXPECT_EQ(join->controlMask, 1u << port) << "device " << port << " reads port " << port;
        EXPECT_EQ(join->parent, split);
    }
    Step();
    EXPECT_EQ(All("MPJoin.fng").size(), 4u) << "nothing more";
    EXPECT_EQ(split->controlMask, 255u) << "the split screen takes every pad";
    EXPECT_EQ(split->port, 0xFF);

    // A pulled controller loses its package in the next step; plugged in again, it gets a new one.
    Unplug(2);
    Step();
    EXPECT_EQ(All("MPJoin.fng").size(), 3u);
    EXPECT_EQ(OnPort("MPJoin.fng", 2), nullptr);
    Plug(2);
    Step();
    EXPECT_EQ(All("MPJoin.fng").size(), 4u);

    // Masks follow the devices: ports 0 and 1 trade devices.
    g_inputMgr.SetController(0, 1);
    g_inputMgr.SetController(1, 0);
    Step();
    EXPECT_EQ(OnPort("MPJoin.fng", 0)->controlMask, 2u);
    EXPECT_EQ(OnPort("MPJoin.fng", 1)->controlMask, 1u);
    // A port that no device reads leaves its package's mask as it was.
    g_inputMgr.SetController(3, -1);
    OnPort("MPJoin.fng", 3)->controlMask = 0x40;
    Step();
    ASSERT_NE(OnPort("MPJoin.fng", 3), nullptr);
    EXPECT_EQ(OnPort("MPJoin.fng", 3)->controlMask, 0x40u);

    // Locked players: the join packages stay as they are; then the screens take them all away.
    g_Shell.m_playersLocked = 1;
    Unplug(0);
    Step();
    EXPECT_NE(OnPort("MPJoin.fng", 0), nullptr);
    g_Shell.RemoveMPViewPorts();
    Step();
    EXPECT_TRUE(All("MPJoin.fng").empty());
    EXPECT_NE(Active("4WaySplit.fng"), nullptr);
}

TEST_F(Joins, AWaitingPadCountsAsJoinedFromTheNextStep) {
    Connect({0, 1});
    g_Shell.m_splitScreenMode = 1;
    Start("4WaySplit.fng");
    Step(2);
    FEPackage* join = OnPort("MPJoin.fng", 1);
    ASSERT_NE(join, nullptr) << Reports();
    g_Shell.m_joinedMask = 0xF5; // rebuilt every step: only the pad bits change
    Step();
    EXPECT_EQ(g_Shell.m_joinedMask, 0xF0) << "nobody waits yet";

    g_Shell.Swap("MPWaitingJoin.fng", join);
    Step();
    FEPackage* waiting = OnPort("MPWaitingJoin.fng", 1);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(g_Shell.m_joinedMask, 0xF0) << "counted from the next step";
    EXPECT_EQ(All("MPJoin.fng").size(), 1u) << "the waiting package holds the port";
    Step();
    EXPECT_EQ(g_Shell.m_joinedMask, 0xF2);
    EXPECT_EQ(g_Shell.GetNumCoopPlayers(), 1u);
    EXPECT_EQ(waiting->controlMask, 2u);
}

// Co-op: two players waiting on the two halves, pads 0 (upper) and 1 (lower). The parent screen
// runs without its handler, which would push join packages of its own: the records are what is
// tested here.
class CoopJoins : public Joins {
protected:
    void SetUp() override {
        Joins::SetUp();
        for (const ShellFactoryEntry& entry : g_ShellFactoryTable)
            if (std::string_view(entry.name) != "Coop4WaySplit.fng") m_table.push_back(entry);
        ShellFactory::SetNameTable(m_table);
        Connect({0, 1, 2});
        g_Shell.m_coopMode = 1;
        Start("Coop4WaySplit.fng");
        Step();
        split = Active("Coop4WaySplit.fng");
        ASSERT_NE(split, nullptr) << Reports();
        upper = PushFor("MPWaitingJoin.fng", split, 1);
        lower = PushFor("MPWaitingJoin.fng", split, 2);
        ASSERT_TRUE(upper && lower);
        g_Shell.SetCoopJoinInfo(upper, 1);
        g_Shell.SetCoopJoinInfo(lower, 2);
        g_Shell.m_coopTopTaken = g_Shell.m_coopBottomTaken = 1;
        Step();
        ASSERT_EQ(g_Shell.m_joinedMask & 0xF, 0x3);
    }
    void TearDown() override {
        Joins::TearDown();
        ShellFactory::SetNameTable({});
    }
    std::vector<ShellFactoryEntry> m_table;
    FEPackage* split = nullptr;
    FEPackage* upper = nullptr;
    FEPackage* lower = nullptr;
};

TEST_F(CoopJoins, TheRecordsHoldThePlayersPadsAndAThirdJoinIsIgnored) {
    EXPECT_EQ(g_Shell.m_coopJoin[0].package, upper);
    EXPECT_EQ(g_Shell.m_coopJoin[0].port, 0);
    EXPECT_EQ(g_Shell.m_coopJoin[1].package, lower);
    EXPECT_EQ(g_Shell.m_coopJoin[1].port, 1);
    EXPECT_EQ(m_record->profileOfPlayer[0], 0);
    EXPECT_EQ(m_record->profileOfPlayer[1], 1);
    EXPECT_TRUE(g_Shell.IsCoopOnTop(1));
    EXPECT_FALSE(g_Shell.IsCoopOnTop(2));
    EXPECT_TRUE(g_Shell.IsCoopOnTopFromPortNum(0));

    Reports().clear();
    FEPackage* third = PushFor("MPWaitingJoin.fng", split, 4);
    g_Shell.SetCoopJoinInfo(third, 4);
    EXPECT_EQ(ReportLines("a third co-op join is ignored"), 1);
    EXPECT_EQ(g_Shell.m_coopJoin[0].package, upper);
    EXPECT_EQ(g_Shell.m_coopJoin[1].package, lower);
    EXPECT_EQ(m_record->profileOfPlayer[0], 0);

    // The players' devices change: the records and the profile table follow.
    g_inputMgr.SetController(0, 1);
    g_inputMgr.SetController(1, 0);
    g_Shell.DoCoopJoinInfoUpdating();
    EXPECT_EQ(g_Shell.m_coopJoin[0].mask, 2);
    EXPECT_EQ(g_Shell.m_coopJoin[1].mask, 1);
    EXPECT_EQ(m_record->profileOfPlayer[0], 1);
    EXPECT_EQ(m_record->profileOfPlayer[1], 0);
}

TEST_F(CoopJoins, TheUpperPlayerLeavesThenTheLast) {
    g_Shell.DoCoopUnjoin(upper, -1);
    EXPECT_EQ(g_Shell.m_coopTopTaken, 0);
    EXPECT_EQ(g_Shell.m_coopBottomTaken, 1);
    EXPECT_EQ(g_Shell.m_coopJoin[0].package, nullptr);
    EXPECT_EQ(g_Shell.m_coopJoin[0].port, -1);
    EXPECT_EQ(g_Shell.m_joinedMask & 0xF, 0x2);
    EXPECT_EQ(upper->controlMask, 0xDu) << "every pad but the lower player's";
    EXPECT_EQ(upper->port, 0xFF);
    Step();
    EXPECT_EQ(upper->controlMask, 0xDu) << "a package without a port keeps its mask";

    g_Shell.DoCoopUnjoin(lower, -1);
    EXPECT_EQ(g_Shell.m_coopBottomTaken, 0);
    EXPECT_EQ(g_Shell.GetNumCoopPlayers(), 0u);
    EXPECT_EQ(upper->controlMask, 0xAFu) << "the upper half opens to every pad";
    EXPECT_EQ(lower->controlMask, 0xB0u);
    EXPECT_EQ(upper->port, 0xFF);
    EXPECT_EQ(lower->port, 0xFF);
}

TEST_F(CoopJoins, TheLowerPlayerLeavesThenTheLast) {
    g_Shell.DoCoopUnjoin(lower, -1);
    EXPECT_EQ(g_Shell.m_coopTopTaken, 1);
    EXPECT_EQ(g_Shell.m_coopBottomTaken, 0);
    EXPECT_EQ(lower->controlMask, 0xEu);
    g_Shell.DoCoopUnjoin(upper, -1);
    EXPECT_EQ(upper->controlMask, 0xAFu) << "the upper player's package, as before";
    EXPECT_EQ(lower->controlMask, 0xB0u);
}

TEST_F(CoopJoins, APulledControllerUnjoinsItsPlayer) {
    Unplug(1);
    g_Shell.DoCoopJoinScreenUpdate();
    EXPECT_EQ(g_Shell.m_coopJoin[1].package, nullptr);
    EXPECT_EQ(g_Shell.m_joinedMask & 0xF, 0x1);
    EXPECT_EQ(lower->controlMask, 0xEu);
    const std::vector<fe_test::QueuedMessage> queued = fe_test::QueuedMessages(*g_Shell.GetEngine());
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].message, FEHashUpper("FE Player Unjoin"));
    EXPECT_EQ(queued[0].package, lower);
    EXPECT_EQ(queued[0].target, FEMessageTarget(FE_TARGET_OWN_PACKAGE));

    // With one player waiting, a join package takes every other pad.
    FEPackage* join = PushFor("MPJoin.fng", split, 4);
    g_Shell.DoCoopPackageControlMaskUpdating();
    EXPECT_EQ(join->controlMask, 0xEu);
}

TEST_F(Joins, DevicesAndPortsOfMasks) {
    Start();
    Connect({2, 3, 0, 1});
    const struct {
        unsigned long mask;
        int device, port;
    } cases[] = {{1, 0, 2}, {2, 1, 3}, {4, 2, 0}, {8, 3, 1}, {0, -1, -1}, {3, -1, -1}, {0xAF, -1, -1}, {16, -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(g_Shell.GetDeviceIndexFromControlMask(c.mask), c.device) << c.mask;
        EXPECT_EQ(g_Shell.GetPortNumFromControlMask(c.mask), c.port) << c.mask;
    }
}

TEST_F(Joins, AGameStartedFromTheCoopSetUp) {
    Start();
    m_record->modeFlags = MODE_MULTIPLAYER | MODE_TEAM_DEATHMATCH;
    m_record->joinedPlayers = 0x9;
    g_Shell.m_readyMask = 0;
    g_Shell.SetStartMPDataFromShell();
    EXPECT_EQ(m_record->modeFlags, MODE_COOP | MODE_TEAM_DEATHMATCH);
    EXPECT_EQ(m_record->gameKind, 5);
    EXPECT_EQ(m_record->numPlayers, 2);
    EXPECT_EQ(m_record->joinedPlayers, 0x9) << "no ready pads: the stored ones stay";
    EXPECT_EQ(g_GameFlow.m_bExitLevel, 1);
    g_Shell.m_readyMask = 0x3;
    g_Shell.SetStartMPDataFromShell();
    EXPECT_EQ(m_record->joinedPlayers, 0x3);
}

} // namespace
} // namespace shell_test
