// The handheld link: the map list, the packet, the port threads and their handshake on the
// virtual clock, with no handheld, the fake handheld and handhelds that misbehave.
#include "platform/link/link.h"
#include "platform/link/link_host.h"
#include "platform/link/link_peer.h"
#include "platform/os/host.h"
#include "platform/pad/pad_host.h"
#include "source/GameCube/gbacomms.h"
#include "source/GameCube/gbalink.h"
#include "source/ai_core/aiobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/console_test.h"
#include "tests/support/text_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::FakeHandheld;

// The text lives in a function-local static because the report sink is a lambda without captures
// and needs something global to append to. It outlasts a test, so SetUp clears it.
std::string& LinkReport() {
    static std::string text;
    return text;
}

// Reads the index-th 32-bit word with the highest byte first: the bytes 41 00 50 02 give
// 0x41005002. The first byte is widened to u32 before the shift, since shifting a promoted int by
// 24 could reach its sign bit.
u32 Word(const u8* bytes, int index) {
    const u8* b = bytes + 4 * index;
    return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
}

// The packet counter is global and keeps its value from test to test. There is no setter in use
// here, so it is stepped until it wraps round to 0. Only a test that compares whole words needs
// this.
void ZeroPacketCounter() {
    while (GBAComms_GetPacketCounter() != 0)
        GBAComms_IncPacketCounter();
}

// Gives each test its own settings, an empty scene and a fresh host side for pads and link, then
// collects the report text. The tests drive GBALink frame by frame and read the outcome from the
// port records, the object list, the fake handheld and the report.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        m_previous = g_GameSettings.Data();
        // The global settings point at the fixture's own object from here on. The earlier pointer
        // is kept, because m_settings is freed with the fixture and must not stay installed.
        g_GameSettings.SetData(m_settings.get());
        // A campaign level has to be set before any Init, which declines to start on the front
        // end.
        g_GameSettings.SetCurrentMissionAndLevel(1, 3);
        g_scene.Reset();
        platform::pad_reset_host();
        platform::link_reset_host();
        LinkReport().clear();
        platform::set_report_sink([](const char* text) { LinkReport() += text; });
        m_logging = platform::logging();
        // Several tests count report lines, so logging is switched on whatever it was before.
        // TearDown puts the old setting back.
        platform::set_logging(true);
    }
    // The order matters. The link stops first, while the scene, settings and host it works with
    // still exist. The scene is emptied before the players are deleted because it refers to them.
    // Soldiers and statics go later still, with the fixture's vectors.
    void TearDown() override {
        GBALink::Shutdown();
        g_scene.Reset();
        for (CPlayerObject* player : m_players)
            delete player;
        platform::link_reset_host();
        platform::pad_reset_host();
        platform::set_logging(m_logging);
        platform::set_report_sink(nullptr);
        g_GameSettings.SetData(m_previous);
    }

    // The fixture owns the player and deletes it in TearDown. The default forward vector is +y,
    // which is direction 0 on the map.
    CPlayerObject* AddPlayer(int index, float x, float y, const CVector3& forward = CVector3(0.0f, 1.0f, 0.0f)) {
        CPlayerObject* player = new CPlayerObject();
        m_players.push_back(player);
        player->m_playerIndex = index;
        player->SetPosition(CVector3(x, y, 0.0f));
        player->m_tmLocalToWorld.SetFront(forward);
        g_scene.AddPlayer(player);
        return player;
    }
    // The AI object is not owned, so the caller keeps it alive for as long as the link may look at
    // the soldier. The returned reference stays valid when more soldiers are added, since the
    // vector moves only the owning pointers.
    CSoldierObject& AddSoldier(float x, float y, CAIObject* ai = nullptr) {
        m_soldiers.push_back(std::make_unique<CSoldierObject>());
        CSoldierObject& soldier = *m_soldiers.back();
        soldier.SetPosition(CVector3(x, y, 0.0f));
        soldier.m_pAIObject = ai;
        g_scene.Add(soldier);
        return soldier;
    }
    // The map type travels in m_objectValue. A value such as 7 becomes the type of the list entry,
    // while 0 keeps the object off the list.
    CStaticObject& AddStatic(float x, float y, int mapType) {
        m_statics.push_back(std::make_unique<CStaticObject>());
        CStaticObject& object = *m_statics.back();
        object.SetPosition(CVector3(x, y, 0.0f));
        object.m_objectValue = mapType;
        g_scene.Add(object);
        return object;
    }
    // Frames of the main loop: the link's update, then as long as the frame takes.
    void Frames(int n) {
        // Each round moves the virtual clock by 16 ms, so five frames are 80 ms. The one-second
        // limit on an answer is longer than 60 frames, which is why the tests that wait for it
        // poll the busy flag instead.
        for (int i = 0; i < n; ++i) {
            GBALink::Update();
            console_test::sleep_ticks(OSMillisecondsToTicks(16));
        }
    }
    static const GBAPortRecord& Port(int port) { return GBAComms_GetPort(port); }

    std::unique_ptr<SCoreGameSettings> m_settings;
    SCoreGameSettings* m_previous = nullptr;
    bool m_logging = false;
    std::vector<CPlayerObject*> m_players;
    std::vector<std::unique_ptr<CSoldierObject>> m_soldiers;
    std::vector<std::unique_ptr<CStaticObject>> m_statics;
};

// Directions count clockwise from +y in steps of 45 degrees.
TEST_F(LinkTest, DirectionsAreEighthsOfATurn) {
    const float d = 0.70710678f;
    // Each direction covers 22.5 degrees to either side. (0.3, 0.95) lies about 17.5 degrees
    // clockwise of +y and is still 0. (-0.1, 0.99) lies about 6 degrees to the other side and has
    // to wrap to 0, not to 7 or 8. The length does not matter, and a vector that is not a number
    // gives 0.
    const struct {
        CVector3 v;
        int direction;
    } cases[] = {
        {CVector3(0, 1, 0), 0},   {CVector3(d, d, 0), 1},      {CVector3(1, 0, 0), 2},
        {CVector3(d, -d, 0), 3},  {CVector3(0, -1, 0), 4},     {CVector3(-d, -d, 0), 5},
        {CVector3(-1, 0, 0), 6},  {CVector3(-d, d, 0), 7},     {CVector3(0.3f, 0.95f, 0), 0},
        {CVector3(0, 2, 0), 0},   {CVector3(-0.1f, 0.99f, 0), 0},
        {CVector3(std::nanf(""), 0, 0), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapDirection(c.v), c.direction) << c.v.x << ", " << c.v.y;
}

// An object takes two words. The first holds 64 plus the type, 16 bits of x, the counter and the
// map number; the second repeats the type byte, then holds 16 bits of y, the direction and the
// check value. So 0x41005002 is type 1, x 80, counter 0, map 2, and 0x41FFF820 is y -8, direction
// 2, check 0.
TEST_F(LinkTest, PacketsCarryTheObjectsWithCountersAndCheckValues) {
    InitObjectList();
    ObjectList_SetCurrentGBAMap(18); // kept mod 16
    EXPECT_EQ(ObjectList_GetCurrentGBAMap(), 2);
    ASSERT_TRUE(AddObjectToList(0, 1, 80, -8, 2));
    // x is wider than its field: 0x12345 is cut to 0x2345 in the packet, while the list accepts
    // it.
    ASSERT_TRUE(AddObjectToList(1, 12, 0x12345, -1, 7));
    ASSERT_TRUE(AddObjectToList(2, 15, -32768, 32767, 4));
    ASSERT_TRUE(AddObjectToList(3, 13, 0, 0, 0));
    // Types run from 1 to 15, as 0 marks an empty entry, and indexes from 0 to 63. The refused
    // calls for entry 4 must leave it empty, which the loop over the remaining entries confirms.
    EXPECT_FALSE(AddObjectToList(4, 0, 1, 1, 1));
    EXPECT_FALSE(AddObjectToList(4, 16, 1, 1, 1));
    EXPECT_FALSE(AddObjectToList(64, 1, 1, 1, 1));
    EXPECT_FALSE(AddObjectToList(-1, 1, 1, 1, 1));
    // With the counter at 0, object i carries i mod 16 in its first word, so the expected words
    // can be written out in full.
    ZeroPacketCounter();
    u8 packet[GBA_PACKET_BYTES];
    CreateCommsDataFromObjectList(packet);
    const u32 expected[] = {0x41005002, 0x41FFF820, 0x4C234512, 0x4CFFFF74,
                            0x4F800022, 0x4F7FFF46, 0x4D000032, 0x4D000009};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Word(packet, i), expected[i]) << "word " << i;
    // Empty entries are sent too, as a bare 64 in the top byte, and they still use up a counter
    // value and carry the map number and a check.
    for (int i = 4; i < GBA_MAX_OBJECTS; ++i) {
        EXPECT_EQ(Word(packet, 2 * i) >> 24, 64u) << "entry " << i << " is none";
        EXPECT_EQ((Word(packet, 2 * i) >> 4) & 15, u32(i & 15)) << "entry " << i;
        // CalcCrc gets the second word with its low nibble already filled in and has to return
        // that same nibble.
        EXPECT_EQ(Word(packet, 2 * i + 1) & 15, CalcCrc(Word(packet, 2 * i), Word(packet, 2 * i + 1)));
    }
    EXPECT_EQ(GBAComms_GetPacketCounter(), 0); // 64 objects later
    EXPECT_EQ(CalcCrc(0x40000042, 0x40000000), 0u);
    EXPECT_EQ(CalcCrc(0x41005002, 0x41FFF820), 0u);
    EXPECT_EQ(CalcCrc(0x4F800022, 0x4F7FFF40), 6u);
    // Negative coordinates go out as 16-bit two's complement, so -8 becomes 0xFFF8.
    EXPECT_EQ(ApplyXScaling(-8), 0xFFF8u);
    EXPECT_EQ(ApplyYScaling(0x12345), 0x2345u);
}

// Entries are filled with the players first and then with scene nodes in the order they were
// added, as long as there is room. A node has to lie in the box around a player, 160 units to each
// side in x and 240 in y.
TEST_F(LinkTest, PlayersComeFirstThenTheNodesNearThemUpTo64) {
    GBALink::Init();
    ASSERT_TRUE(GBALink::IsInitialised());
    AddPlayer(0, 10.0f, -1.0f, CVector3(1.0f, 0.0f, 0.0f));
    // The side decides a soldier's type: side 1 is listed as 12 and side 2 as 13. A soldier
    // without an AI object also comes out as 13, as the row of 70 below shows.
    shooter_test::FakeAIObject sideOne;
    sideOne.SetTeam(1);
    shooter_test::FakeAIObject sideTwo;
    sideTwo.SetTeam(2);
    AddSoldier(500.0f, 0.0f);                 // outside the box
    AddStatic(5.0f, 5.0f, 0);                 // not on the map
    AddSoldier(10.0f + 160.0f, -1.0f - 240.0f, &sideOne); // on the box's corner
    AddSoldier(10.0f - 160.5f, 0.0f);         // just outside
    AddSoldier(1.0f, 2.0f, &sideTwo);
    AddStatic(3.0f, 4.0f, 7);
    // All 70 stand inside the first player's box. Two players, two soldiers and one static object
    // take entries 0 to 4, so 59 of these fit and the last 11 are left out.
    for (int i = 0; i < 70; ++i)
        AddSoldier(static_cast<float>(i), 0.0f);
    // This player joins after the nodes and is still listed at entry 1. The static object beside
    // it is within its box, but the list is already full when its turn comes.
    AddPlayer(1, 2000.0f, 2000.0f); // a second player far away, with its own box
    AddStatic(2001.0f, 2002.0f, 9);

    // Called directly, not through Frames, so the list and the buffer are read before any time
    // passes.
    GBALink::Update();
    EXPECT_EQ(ObjectList_GetCurrentGBAMap(), 2); // level 3
    const GBAMapObject& first = ObjectList_Get(0);
    EXPECT_EQ(first.type, 1);
    EXPECT_EQ(first.x, 80);  // 10.0 x 8
    EXPECT_EQ(first.y, -8); // -1.0 x 8, sent as 0xFFF8
    EXPECT_EQ(first.direction, 2);
    EXPECT_EQ(ObjectList_Get(1).type, 1);
    EXPECT_EQ(ObjectList_Get(1).x, 16000);
    EXPECT_EQ(ObjectList_Get(2).type, 12);
    EXPECT_EQ(ObjectList_Get(2).x, 8 * 170);
    EXPECT_EQ(ObjectList_Get(3).type, 13);
    EXPECT_EQ(ObjectList_Get(4).type, 7);
    // The x coordinate tells the soldiers apart: entry 5 has 0, entry 6 has 8, and so on up to 8 x
    // 58 in entry 63. This shows that the order is kept and none is skipped.
    for (int i = 5; i < GBA_MAX_OBJECTS; ++i) {
        EXPECT_EQ(ObjectList_Get(i).type, 13) << i;
        EXPECT_EQ(ObjectList_Get(i).x, 8 * (i - 5)) << i;
    }
    // The packet went into the buffer with the map number and the player's coordinates.
    const u8* buffer = GBAComms_GetCommsBuffer();
    // Shifting by 8 drops the two low nibbles, and the mask drops the type byte, leaving the
    // 16-bit coordinate.
    EXPECT_EQ((Word(buffer, 0) >> 8) & 0xFFFF, 80u);
    EXPECT_EQ((Word(buffer, 1) >> 8) & 0xFFFF, 0xFFF8u);
    EXPECT_EQ(Word(buffer, 0) & 15, 2u);
}

TEST_F(LinkTest, NothingIsListedOrSentOnTheFrontEndOrOutsideTheCampaign) {
    g_GameSettings.SetCurrentMissionAndLevel(SHELL_MISSION, SHELL_LEVEL);
    GBALink::Init();
    EXPECT_FALSE(GBALink::IsInitialised());
    EXPECT_FALSE(GBAComms_Started());
    // With a player in the scene there is something to list, so an empty list can only come from
    // the level check.
    AddPlayer(0, 1.0f, 1.0f);
    // Init declined to start, so the test clears the list itself; entries from an earlier test
    // would otherwise look like output of Update.
    InitObjectList();
    GBALink::Update();
    EXPECT_EQ(ObjectList_Get(0).type, 0);

    const struct {
        unsigned mission, level;
    } elsewhere[] = {{2, 1}, {5, 3}, {1, 12}, {1, 0}};
    for (const auto& e : elsewhere) {
        // Init has to succeed on a valid level first. The settings then move elsewhere, so it is
        // the check made on each Update that is tested and not the one in Init.
        g_GameSettings.SetCurrentMissionAndLevel(1, 1);
        GBALink::Init();
        ASSERT_TRUE(GBALink::IsInitialised());
        g_GameSettings.SetCurrentMissionAndLevel(e.mission, e.level);
        // Probe counts add up over the rounds, so each round compares against its own starting
        // count.
        const u32 probes = platform::pad_probe_count(1);
        Frames(2);
        EXPECT_EQ(ObjectList_Get(0).type, 0) << e.mission << "_" << e.level;
        EXPECT_EQ(platform::pad_probe_count(1), probes) << e.mission << "_" << e.level;
        // Each round ends with the link stopped, so the next Init starts from nothing.
        GBALink::Shutdown();
    }
}

// An empty port has no state to keep, so each frame tries it again, while a port with a controller
// is left alone until the controller goes away.
TEST_F(LinkTest, WithoutAHandheldEmptyPortsAreProbedEveryFrameAndNothingIsSent) {
    PADStatus pressed{};
    pressed.button = PAD_BUTTON_A;
    platform::pad_set_live(0, true, pressed);
    platform::pad_retrace(1);
    GBALink::Init();
    AddPlayer(0, 0.0f, 0.0f);
    Frames(5);
    // The controller on port 0 is probed once and then read; the other ports every frame.
    EXPECT_EQ(platform::pad_probe_count(0), 1u);
    for (int port = 1; port < GBA_PORTS; ++port)
        EXPECT_EQ(platform::pad_probe_count(port), 5u) << port;
    EXPECT_TRUE(GBAComms_InputValid(0));
    EXPECT_EQ(GBAComms_InputButtons(0), PAD_BUTTON_A);
    for (int port = 0; port < GBA_PORTS; ++port) {
        EXPECT_FALSE(Port(port).opened) << port;
        EXPECT_FALSE(Port(port).busy) << port;
        EXPECT_NE(Port(port).deviceType, GBA_DEVICE_HANDHELD) << port;
    }
    // Five probes of an empty port give a single line: the report speaks on a change and not on
    // each attempt.
    EXPECT_EQ(console_test::CountOf(LinkReport(), "GBA: port 1: nothing answers"), 1u) << LinkReport();
    EXPECT_EQ(console_test::CountOf(LinkReport(), "GBA: port 0: a controller"), 1u) << LinkReport();

    // The controller is pulled: the port is forgotten, its pad reset, and it is probed again.
    platform::pad_set_live(0, false, PADStatus{});
    platform::pad_retrace(2);
    // The first frame only notices the loss and the second probes. Were both done in one frame,
    // the second would probe again and the count would be 3.
    Frames(2);
    EXPECT_FALSE(GBAComms_InputValid(0));
    EXPECT_EQ(platform::pad_probe_count(0), 2u);
}

// A port moves on one stage per frame: probe, then boot and context exchange, then one packet per
// frame.
TEST_F(LinkTest, AHandheldIsProbedBootedLinkedAndFedPackets) {
    FakeHandheld peer;
    platform::link_attach(2, &peer);
    GBALink::Init();
    AddPlayer(0, 1.0f, 2.0f);
    AddSoldier(3.0f, 4.0f);

    Frames(1); // probe
    EXPECT_EQ(Port(2).deviceType, GBA_DEVICE_HANDHELD);
    EXPECT_EQ(Port(2).result, 0);
    EXPECT_FALSE(Port(2).opened);
    EXPECT_EQ(peer.resets, 0);

    Frames(1); // boot without an image: reset, context read (none), context exchange
    EXPECT_EQ(peer.resets, 1);
    EXPECT_EQ(peer.boots, 0);
    ASSERT_TRUE(Port(2).opened);
    ASSERT_TRUE(peer.hasContext);
    EXPECT_EQ(peer.context[0], 0x00020001u); // not for a boot, port 2, marker 1
    EXPECT_EQ(peer.context[1], GBAComms_GetHostId());
    EXPECT_EQ(peer.context[2], GBAComms_GetSessionId());
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(peer.context[i], 0u);
    // The frame that opens the port sends nothing; the first packet belongs to the next frame.
    EXPECT_TRUE(peer.packets.empty());

    // Update is called on its own here so that the packet can be compared with the comms buffer
    // before the next Update fills it again. The sleep follows the checks.
    for (int frame = 0; frame < 3; ++frame) {
        GBALink::Update();
        ASSERT_EQ(peer.packets.size(), size_t(frame + 1));
        EXPECT_TRUE(Port(2).packetSent);
        EXPECT_EQ(Port(2).reply, 0x20);
        const FakeHandheld::Packet& packet = peer.packets.back();
        for (int i = 0; i < GBA_PACKET_WORDS; ++i)
            ASSERT_EQ(packet[i], Word(GBAComms_GetCommsBuffer(), i)) << "word " << i;
        console_test::sleep_ticks(OSMillisecondsToTicks(16));
    }
    EXPECT_EQ(peer.packets[0][0] >> 24, 65u); // the player
    EXPECT_EQ(peer.packets[0][2] >> 24, 64u + 13u); // the soldier
    // Counters run on from object to object and from packet to packet.
    u32 counter = (peer.packets[0][0] >> 4) & 15;
    for (const FakeHandheld::Packet& packet : peer.packets)
        for (int i = 0; i < GBA_MAX_OBJECTS; ++i, counter = (counter + 1) & 15)
            ASSERT_EQ((packet[2 * i] >> 4) & 15, counter);
    EXPECT_EQ(console_test::CountOf(LinkReport(), "GBA: port 2: handheld linked (new session)"), 1u) << LinkReport();
}

TEST_F(LinkTest, AHandheldRunningAnotherProgramIsRefusedAndProbedAgain) {
    FakeHandheld peer;
    peer.initialCode = 0x12345678;
    platform::link_attach(1, &peer);
    GBALink::Init();
    // The first frame probes and the second reads the initial code and refuses it. The port goes
    // back to unknown on the frame after that.
    Frames(2);
    EXPECT_EQ(Port(1).result, 1);
    EXPECT_FALSE(Port(1).opened);
    Frames(1); // forgotten
    EXPECT_EQ(Port(1).deviceType, 0);
    const u32 probes = platform::pad_probe_count(1);
    Frames(1);
    EXPECT_EQ(platform::pad_probe_count(1), probes + 1);
    EXPECT_EQ(Port(1).deviceType, GBA_DEVICE_HANDHELD);
    EXPECT_TRUE(peer.packets.empty());
    EXPECT_TRUE(LinkReport().find("initial code 0x12345678") != std::string::npos) << LinkReport();

    // The other initial code the link knows is accepted.
    peer.initialCode = 0x424F524B;
    // The port has just been probed, so this frame boots it and reads the new code.
    Frames(1);
    EXPECT_TRUE(Port(1).opened);
}

// Update does not wait for the handheld; the port stays busy while its thread does.
TEST_F(LinkTest, ASilentHandheldCostsOneLimitPerAttempt) {
    FakeHandheld peer;
    peer.fault = FakeHandheld::Fault::Silent;
    platform::link_attach(3, &peer);
    GBALink::Init();
    Frames(1);
    ASSERT_EQ(Port(3).deviceType, GBA_DEVICE_HANDHELD);
    const OSTime start = OSGetTime();
    GBALink::Update(); // the boot waits for an answer
    EXPECT_TRUE(Port(3).busy);
    // The poll steps by 100 ms, so the end can be seen up to one step late. That is the upper
    // bound of 1100 ms; a second wait of one second inside the same attempt would break it.
    while (Port(3).busy)
        console_test::sleep_ticks(OSMillisecondsToTicks(100));
    const OSTime spent = OSGetTime() - start;
    EXPECT_GE(spent, OSMillisecondsToTicks(1000));
    EXPECT_LE(spent, OSMillisecondsToTicks(1100));
    EXPECT_EQ(Port(3).result, GBA_RESULT_TIMEOUT);
    Frames(1);
    EXPECT_EQ(Port(3).deviceType, 0);
    EXPECT_TRUE(LinkReport().find("GBA: port 3: handheld lost (result 3)") != std::string::npos) << LinkReport();
}

TEST_F(LinkTest, AHandheldThatNeverTakesTheContextIsNotOpened) {
    FakeHandheld peer;
    peer.fault = FakeHandheld::Fault::ContextNeverMatches;
    platform::link_attach(0, &peer);
    GBALink::Init();
    // Three identical rounds show that a refusal leaves nothing behind: each starts again from an
    // unknown port with a probe.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Frames(2); // probe, then the boot and the context exchange
        EXPECT_EQ(Port(0).result, GBA_RESULT_REFUSED) << attempt;
        EXPECT_FALSE(Port(0).opened) << attempt;
        Frames(1); // forgotten
        EXPECT_EQ(Port(0).deviceType, 0) << attempt;
    }
    EXPECT_TRUE(peer.packets.empty());
}

TEST_F(LinkTest, AHandheldThatFallsSilentIsDroppedAndResumesItsSession) {
    FakeHandheld peer;
    // The handheld takes two packets and then stops answering, which breaks a link that was
    // already open.
    peer.fault = FakeHandheld::Fault::SilentAfterPackets;
    peer.silentAfterPackets = 2;
    platform::link_attach(2, &peer);
    GBALink::Init();
    Frames(4); // probe, link, two packets
    ASSERT_EQ(peer.packets.size(), 2u);
    GBALink::Update(); // the third packet waits for a silent handheld
    while (Port(2).busy)
        console_test::sleep_ticks(OSMillisecondsToTicks(100));
    EXPECT_EQ(Port(2).result, GBA_RESULT_TIMEOUT);
    EXPECT_FALSE(Port(2).packetSent);

    // It answers again: forgotten, probed, and its context of this session lets it resume.
    peer.fault = FakeHandheld::Fault::None;
    // The context is copied before the port recovers. If it is unchanged afterwards, the handheld
    // was not given a new one.
    const FakeHandheld::Context context = peer.context;
    Frames(3);
    EXPECT_TRUE(Port(2).opened);
    EXPECT_EQ(peer.context, context) << "a resumed session keeps the handheld's context";
    EXPECT_EQ(console_test::CountOf(LinkReport(), "handheld linked (session resumed)"), 1u) << LinkReport();
    Frames(1);
    // The count goes from 2 to 3, since the packet that timed out never reached the handheld's
    // list.
    EXPECT_EQ(peer.packets.size(), 3u);
}

// Unlike a handheld that merely fell silent, this one holds a context whose session id no longer
// matches the library's, so it may not resume.
TEST_F(LinkTest, ARestartedLibraryStartsANewSessionWithTheHandheld) {
    FakeHandheld peer;
    platform::link_attach(2, &peer);
    GBALink::Init();
    Frames(3);
    ASSERT_EQ(peer.packets.size(), 1u);
    const u32 firstSession = GBAComms_GetSessionId();

    // The library stops (and the handheld with it for a while): the loop starts it again with
    // new ids, and the port, cut off, is forgotten.
    platform::link_reset_host();
    // The reset also drops what was attached, so the same handheld is attached again with its old
    // context still in it.
    platform::link_attach(2, &peer);
    peer.fault = FakeHandheld::Fault::Silent;
    console_test::sleep_ticks(OSMillisecondsToTicks(50));
    GBALink::Update();
    EXPECT_NE(GBAComms_GetSessionId(), firstSession);
    while (Port(2).busy)
        console_test::sleep_ticks(OSMillisecondsToTicks(100));
    peer.fault = FakeHandheld::Fault::None;
    // Forgotten, probed, booted: the handheld holds the port's previous session, so it is reset
    // and starts over; then it gets a context of the new session.
    Frames(3);
    EXPECT_FALSE(Port(2).opened);
    // The boot that resets the handheld ends without opening the port, so linking takes one frame
    // more than in a resumed session.
    Frames(1);
    ASSERT_TRUE(Port(2).opened);
    EXPECT_EQ(peer.context[2], GBAComms_GetSessionId());
    EXPECT_EQ(console_test::CountOf(LinkReport(), "handheld linked (new session)"), 2u) << LinkReport();
}

TEST_F(LinkTest, ShuttingDownAbortsACommandInProgress) {
    FakeHandheld peer;
    peer.fault = FakeHandheld::Fault::Silent;
    platform::link_attach(1, &peer);
    GBALink::Init();
    Frames(1);
    GBALink::Update();
    // The command must still be waiting here, or the shutdown would have nothing to abort.
    ASSERT_TRUE(Port(1).busy);
    const OSTime start = OSGetTime();
    GBALink::Shutdown();
    // The clock may move by less than 5 ms, far below the one-second limit, so Shutdown has to
    // break off the wait. The aborted command ends with the same result as one that timed out.
    EXPECT_LT(OSGetTime() - start, OSMillisecondsToTicks(5));
    EXPECT_EQ(Port(1).result, GBA_RESULT_TIMEOUT);
    EXPECT_FALSE(Port(1).opened);
    EXPECT_FALSE(GBAComms_Started());
}

} // namespace
