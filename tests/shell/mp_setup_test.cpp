// The split-screen set-up over the sample disc's packages, with the pads scripted in the device
// manager and the placeholder card: two pads join, name their profiles and reach the match options;
// the screens' rules one by one (number of players, ready once, the profile list, failed loads).
#include "tests/shell/profile_fixture.h"

#include "source/input/inputmanager.h"
#include "source/shell/mpoptionsscreens.h"
#include "source/shell/mpsetupscreens.h"
#include "source/shell/profilescreens.h"
#include "tools/fng/fng_multiplayer.h"

namespace shell_test {
namespace {

// Drives the split-screen screens with pads set up by Connect. Several copies of one package can
// be active together, one for each pad, so the tests find a screen by file name and control mask:
// bit n of a mask stands for pad n, which makes pad 0 mask 1 and pad 1 mask 2. Press queues a
// message and then steps the shell, because nothing happens until the engine works through its
// queue.
class MPSetup : public ProfileFixture {
protected:
    void SetUp() override {
        // Added before the base SetUp runs, so that the list is complete when the base uses it.
        // The contents are a placeholder; the test relies on the path alone.
        m_extraDiscFiles.push_back({"data/2/2_1/comp.viv", {0}}); // the match's level is on this disc
        ProfileFixture::SetUp();
        std::vector<tools::big::Entry> entries = tools::fng::multiplayer_packages();
        entries.push_back({"MainMenu.fng", tools::fng::main_menu_package()});
        entries.push_back({tools::fng::kShellFont, {}});
        Archive(entries);
        HandlerMPProfile::InSelection();
        // m_lastProfile is static and counts the listed profiles, so a count left by an earlier
        // test would carry over into this one.
        HandlerMPProfile::m_lastProfile = 0;
    }

    // Pads on these ports, read by devices 0, 1, ... in the order given.
    void Connect(std::initializer_list<int> ports) {
        // A fresh manager drops the assignments of an earlier Connect. Devices are then numbered
        // by position in the list and not by port: {0, 2} puts port 0 on device 0 and port 2 on
        // device 1.
        g_inputMgr = CInputManager();
        int device = 0;
        for (int port : ports) {
            g_port_state_cur[port] = PORT_STATE_CONNECTED;
            g_inputMgr.SetController(static_cast<unsigned char>(device++), static_cast<signed char>(port));
        }
    }
    // Gives the matching packages in the engine's order. The null check on the file name has to
    // come first, as a std::string must not be built from a null pointer.
    std::vector<FEPackage*> All(const char* name) const {
        std::vector<FEPackage*> out;
        for (FEPackage* p = g_Shell.GetEngine()->activePackages.GetFirst(); p; p = FENextPackage(p))
            if (p->GetFilename() && std::string(p->GetFilename()) == name) out.push_back(p);
        return out;
    }
    // The mask is compared as a whole and not bit by bit: a package controlled by both pads (mask
    // 3) is not found for mask 1. The null result is also used by the tests to show that a pad has
    // no such screen.
    FEPackage* ForPad(const char* name, u32 mask) const {
        for (FEPackage* p : All(name))
            if (p->controlMask == mask) return p;
        return nullptr;
    }
    // A pad's message to a package's own responses, as the engine makes of a press; then steps.
    void Press(FEPackage* package, const char* message, u32 mask, int steps = 2) {
        // A failed ASSERT leaves only Press; the calling test carries on with its next line.
        ASSERT_NE(package, nullptr) << message;
        g_Shell.GetEngine()->QueueMessage(FEHashUpper(message), nullptr, package,
                                          FEMessageTarget(FE_TARGET_OWN_PACKAGE), mask);
        Step(steps);
    }
    // A missing package and a handler of another type both give null, so callers need to check
    // just the one result.
    template <typename H> H* HandlerOf(FEPackage* package) {
        return package ? dynamic_cast<H*>(g_Shell.m_handlers.at(package)) : nullptr;
    }
    // Types a name on the active name entry and confirms it.
    void TypeName(const char* name, u32 mask) {
        FEPackage* keyboard = ForPad("MPProfileNameEntry.fng", mask);
        ASSERT_NE(keyboard, nullptr) << Reports();
        auto* h = HandlerOf<HandlerNameEntry>(keyboard);
        ASSERT_NE(h, nullptr);
        // Each character is the name of a key object, so 'A' is sent with the object "A" as its
        // sender. The events go straight to the handler, and no steps are needed between the
        // letters.
        for (const char* c = name; *c; ++c) {
            const char key[2] = {*c, 0};
            h->HandleEvent(FEHashUpper("Key Pressed"), keyboard->FindObjectByName(key), mask);
        }
        Press(keyboard, "Pad_Start", mask, 3);
    }
};

TEST_F(MPSetup, TwoPadsJoinNameTheirProfilesAndReachTheOptions) {
    Connect({0, 1});
    g_GameSettings.Data()->lastGameSinglePlayer = 1;
    Start("4WaySplit.fng");
    Step(2);
    ASSERT_EQ(All("MPJoin.fng").size(), 2u) << Reports();
    EXPECT_EQ(Script("MPJoin.fng", "Quadrant Group"), "UpperLeft");

    Press(ForPad("MPJoin.fng", 1), "Pad_Accept", 1);
    Press(ForPad("MPJoin.fng", 2), "Pad_Accept", 2);
    ASSERT_EQ(All("MPWaitingJoin.fng").size(), 2u) << Reports();
    // The low four bits are the pads: pad 0 gives 1 and pad 1 gives 2, together 0x3.
    EXPECT_EQ(g_Shell.m_joinedMask & 0xF, 0x3);
    EXPECT_TRUE(All("MPJoin.fng").empty());

    // START on one pad: every joined pad gets its profile list, the join screens go.
    Press(ForPad("MPWaitingJoin.fng", 2), "Pad_Start", 2, 3);
    EXPECT_TRUE(All("MPWaitingJoin.fng").empty());
    EXPECT_EQ(g_Shell.m_playersLocked, 1);
    EXPECT_EQ(g_GameSettings.Data()->numPlayers, 2);
    // No profile on the cards: both pads go on to make one and wait, ready.
    Step(2);
    // Names are typed one pad at a time. Pad 1 must have no keyboard while pad 0 types;
    // TypeName("B", 2) below then fails unless the keyboard has moved on to pad 1.
    ASSERT_NE(ForPad("MPProfileNameEntry.fng", 1), nullptr) << "the lowest pad names its profile first";
    EXPECT_EQ(ForPad("MPProfileNameEntry.fng", 2), nullptr);
    TypeName("A", 1);
    Step(2);
    TypeName("B", 2);
    Step(2);

    ASSERT_NE(Active("MPGameOptions.fng"), nullptr) << Reports();
    EXPECT_EQ(Active("4WaySplit.fng"), nullptr);
    // Points at the live settings, so the checks after the START press read what the start wrote
    // without fetching it again.
    const SCoreGameSettings* data = g_GameSettings.Data();
    EXPECT_STREQ(g_GameSettings.GetNameFromSettings(0), "A");
    EXPECT_STREQ(g_GameSettings.GetNameFromSettings(1), "B");
    EXPECT_EQ(data->numPlayers, 2);
    // Ports are numbered from 0, unlike the masks: the pad with mask 2 is port 1.
    EXPECT_EQ(data->humanPlayers[0].port, 0);
    EXPECT_EQ(data->humanPlayers[1].port, 1);
    EXPECT_STREQ(data->humanPlayers[1].name, "B");
    EXPECT_EQ(data->matchSlots[1].human, 1);
    // Two players fill slots 0 and 1, so slot 2 is the first one left without a character, marked
    // -1.
    EXPECT_EQ(data->matchSlots[2].character, -1);
    EXPECT_EQ(Script("MPGameOptions.fng", "MAP1"), "Show");
    EXPECT_EQ(Script("MPGameOptions.fng", "FreeForAll"), "Show");
    EXPECT_EQ(Text("MPGameOptions.fng", "TimeLimitText"), "15");

    // START starts the match on map 1.
    Press(Active("MPGameOptions.fng"), "Pad_Start", 1);
    EXPECT_EQ(g_GameFlow.m_bExitLevel, 1);
    EXPECT_TRUE(data->modeFlags & MODE_MULTIPLAYER);
    EXPECT_EQ(data->gameKind, 2);
    EXPECT_EQ(data->mpMap, 1);
    EXPECT_EQ(data->joinedPlayers & 0xF, 0x3);
}

TEST_F(MPSetup, BackOnAJoinScreenLeavesTheSetUpForTheMainMenu) {
    // Pad 1 has joined and waits; Back on pad 0's join screen takes everybody back.
    Connect({0, 1});
    Start("4WaySplit.fng");
    Step(2);
    Press(ForPad("MPJoin.fng", 2), "Pad_Accept", 2);
    ASSERT_NE(ForPad("MPWaitingJoin.fng", 2), nullptr) << Reports();
    Press(ForPad("MPJoin.fng", 1), "Pad_Back", 1, 3);
    EXPECT_NE(Active("MainMenu.fng"), nullptr) << Reports();
    EXPECT_EQ(Active("4WaySplit.fng"), nullptr);
    // The leftovers are looked for after three more steps, which gives the per-pad screens time to
    // close after the main menu has come up.
    Step(3);
    EXPECT_TRUE(All("MPJoin.fng").empty()) << Reports();
    EXPECT_TRUE(All("MPWaitingJoin.fng").empty());
}

// The boxes follow how many pads there are and not their ports: pads on ports 0 and 2 show boxes 1
// and 2, and the highest box shown starts as the current button.
TEST_F(MPSetup, NumberOfPlayersFixesTheCountAndShowsABoxPerController) {
    Connect({0, 2});
    Start("NumberOfPlayers.fng");
    Step(2);
    FEPackage* p = Active("NumberOfPlayers.fng");
    ASSERT_NE(p, nullptr) << Reports();
    EXPECT_EQ(Script("NumberOfPlayers.fng", "box 1"), "Show");
    EXPECT_EQ(Script("NumberOfPlayers.fng", "box 2"), "Show");
    EXPECT_EQ(Script("NumberOfPlayers.fng", "box 3"), "Hide");
    EXPECT_FALSE(Enabled("NumberOfPlayers.fng", "box 4"));
    EXPECT_EQ(p->currentButton, p->FindObjectByName("box 2"));

    // The count comes from the message, even though two pads are connected: three players set the
    // lowest three bits, 1 + 2 + 4 = 0x7.
    Send(*HandlerOf<HandlerNumPlayers>(p), "NumPlayers 3");
    EXPECT_EQ(g_Shell.m_joinedMask & 0xF, 0x7);
    EXPECT_EQ(g_GameSettings.Data()->numPlayers, 3);
    EXPECT_EQ(g_Shell.m_playersLocked, 1);
    EXPECT_FALSE(g_inputMgr.GetAutoAssign());
}

TEST_F(MPSetup, ReadyCountsOnceAndContinueIsSentOncePerWaitingPhase) {
    Connect({0, 1});
    Start("MPWaiting.fng");
    Step(2);
    FEPackage* p = Active("MPWaiting.fng");
    auto* h = HandlerOf<HandlerMPWaiting>(p);
    ASSERT_NE(h, nullptr) << Reports();
    // The handler takes its pad from the package's mask, so "Player Ready" now sets bit 0x2 and
    // pad 0 stays unready.
    p->controlMask = 2;
    g_Shell.m_joinedMask = 0x3;
    g_Shell.m_readyMask = 0x0;
    Send(*h, "Player Ready");
    EXPECT_EQ(g_Shell.m_readyMask, 0x2);
    EXPECT_FALSE(Queued("Split Screen Continue"));
    // Pad 0 is marked ready and pad 1 is taken back, so the next message is the one that completes
    // the set: 0x1 | 0x2 equals the joined mask 0x3.
    g_Shell.m_readyMask |= 0x1;
    g_Shell.m_readyMask &= ~0x2;
    Send(*h, "Player Ready");
    EXPECT_TRUE(Queued("Split Screen Continue"));
    Send(*h, "Player Ready");
    EXPECT_EQ(g_Shell.m_readyMask, 0x3) << "a second ready changes nothing";

    // Co-op with a single pad joined: "All Players Joined" does nothing.
    g_Shell.m_coopMode = 1;
    g_Shell.m_joinedMask = 0x1;
    // Reading the sounds also empties the log, so the check below hears only what the next message
    // plays.
    Sounds();
    Send(*h, "All Players Joined");
    EXPECT_FALSE(Queued("All Players Joined"));
    EXPECT_EQ(Sounds(), "");
}

TEST_F(MPSetup, TheProfileListStartsByItsLengthAndCutsLongNames) {
    struct Case {
        std::vector<const char*> names;
        int scroll;
    } cases[] = {{{"ONE", "TWO", "THREE"}, 0}, {{"ONE", "TWO", "THREE", "FOUR", "FIVE"}, 4}};
    Start();
    Step(1);
    for (const Case& c : cases) {
        std::vector<CardSave> saves;
        for (const char* n : c.names)
            saves.push_back(CardFile(n, 0));
        PutCards(1, saves);
        g_Shell.m_splitScreenMode = 1;
        auto& h = Again<HandlerMPProfile>("MPSelectProfile.fng");
        // Equality shows that the list is rebuilt on each opening: the second case must count 5
        // and not 3 + 5.
        EXPECT_EQ(HandlerMPProfile::m_lastProfile, static_cast<int>(c.names.size()));
        EXPECT_EQ(h.m_scroll, c.scroll) << c.names.size();
    }
    // A handler without a package is enough here, as Execute adds one entry to the static list for
    // each call.
    HandlerMPProfile h;
    HandlerMPProfile::m_lastProfile = 0;
    h.Execute("NINECHARS", 0);
    // Nine characters are cut to eight.
    EXPECT_STREQ(HandlerMPProfile::m_profiles[0].name, "NINECHAR");
    // Repeated names are not merged, so the calls fill the list, and those beyond MAX_PROFILES
    // must leave the count where it is.
    for (int i = 0; i < 300; ++i)
        h.Execute("X", 0);
    EXPECT_EQ(HandlerMPProfile::m_lastProfile, HandlerMPProfile::MAX_PROFILES);
}

TEST_F(MPSetup, AFailedLoadSendsThatPadBackToItsList) {
    Connect({0, 1});
    PutCards(1, {CardFile("GOOD", 0), DamagedSave("BROKEN", 0)});
    Start("4WaySplit.fng");
    Step(2);
    auto* split = HandlerOf<HandlerSplitScreen>(Active("4WaySplit.fng"));
    ASSERT_NE(split, nullptr) << Reports();
    // The state after joining and choosing is built by hand: the player count is locked and the
    // pads' join views are removed before the masks are set.
    g_Shell.m_playersLocked = 1;
    g_Shell.RemoveMPViewPorts();
    Step(1);
    // Both pads are joined, ready and still have a profile to load, so the continue message starts
    // two loads from the same card.
    g_Shell.m_joinedMask = g_Shell.m_readyMask = g_Shell.m_loadProfileMask = 0x3;
    g_GameSettings.CopyNameIntoSettings("GOOD", 0);
    g_GameSettings.GetProfile(0)->cardDevice = 0;
    g_GameSettings.CopyNameIntoSettings("BROKEN", 1);
    g_GameSettings.GetProfile(1)->cardDevice = 0;
    Send(*split, "Split Screen Continue");
    Step(2);
    EXPECT_NE(ForPad("MPSelectProfile.fng", 2), nullptr) << Reports();
    EXPECT_NE(ForPad("MPWaiting.fng", 1), nullptr);
    // Pad 1's load fails and its bit is cleared, 0x3 without 0x2 leaving 0x1. Pad 0 keeps its
    // place and waits, and the options must not open until both are ready.
    EXPECT_EQ(g_Shell.m_readyMask & 0x3, 0x1);
    EXPECT_EQ(Active("MPGameOptions.fng"), nullptr);
}

} // namespace
} // namespace shell_test
