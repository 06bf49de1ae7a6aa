// Co-op compartments: the connection file's reader, the hop-count search, the compartment-trigger
// list and the load and warp built-ins that `shooter_coop` binds.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/compartmentlinks.h"
#include "source/ai_script/compartmenttriggers.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/warpsettings.h"
#include "source/object/playerobject.h"
#include "source/object/worldobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/coop_program.h"
#include "tests/support/flex_trigger.h"
#include "tools/level/connection_writer.h"

#include <bit>
#include <memory>
#include <vector>

namespace compartment_builtins_test {

using shooter_test::BuiltinHarness;
using tools::level::ConnectionMasks;
using tools::level::ConnectionMasksBothWays;

// Built-in arguments travel as s32 cells, so a float is passed by its bit pattern: 15.0f becomes
// 0x41700000. A plain cast would pass the integer 15, which reads back as a tiny float.
s32 fbits(float f) {
    return std::bit_cast<s32>(f);
}

// The tables over masks of the test's own, released at the end.
class Tables {
public:
    // The tables are globals, so two objects of this class must not be alive together: the first
    // one destroyed would release the tables the other still reads.
    explicit Tables(const ConnectionMasks& masks) { BSUtilUseCompartmentConnections(masks.data()); }
    ~Tables() { BSUtilReleaseCompartmentTables(); }
    // Copies the first n entries, so the tables must exist and n may not exceed their
    // COOP_MAX_COMPARTMENTS entries.
    std::vector<int> Distances(int n) const {
        return std::vector<int>(g_pCptDistancesFromObjective, g_pCptDistancesFromObjective + n);
    }
};

// --- the file ---------------------------------------------------------------------------------------

TEST(ConnectionFile, ReadsLittleEndianMasksRefusesShortFilesAndIgnoresWhatFollows) {
    ConnectionMasks masks{};
    // Four different bytes make a wrong byte order visible, and a value in the last mask shows
    // that the reader gets to the end of the 32 masks, 128 bytes in all.
    masks[0] = 0x04030201u;
    masks[31] = 0x80000006u;
    const std::vector<uint8_t> exact = tools::level::ConnectionFile(masks);
    ASSERT_EQ(exact.size(), 128u);
    EXPECT_EQ(exact[0], 0x01);
    EXPECT_EQ(exact[3], 0x04);

    // 128 bytes is the least the reader accepts: 127 is refused, while extra bytes at the end do
    // no harm.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool read;
    } cases[] = {
        {"exact", exact, true},
        {"long", tools::level::ConnectionFileLong(masks, 9), true},
        {"one byte short", tools::level::ConnectionFileShort(masks, 127), false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        u32 out[COOP_MAX_COMPARTMENTS];
        // The filler differs from what the file holds, so an untouched mask can be told from one
        // that was read.
        std::fill(std::begin(out), std::end(out), 0xCCCCCCCCu);
        const char* why = nullptr;
        EXPECT_EQ(ReadCompartmentConnections(c.bytes.data(), c.bytes.size(), out, &why), c.read) << c.name;
        if (c.read) {
            EXPECT_EQ(out[0], 0x04030201u) << c.name;
            EXPECT_EQ(out[31], 0x80000006u) << c.name;
        } else {
            EXPECT_NE(why, nullptr) << c.name;
            EXPECT_EQ(out[0], 0xCCCCCCCCu) << c.name << ": a refused file leaves the masks alone";
        }
    }
}

// The inner block makes the destructor of the tables run before the null checks below it.
TEST(ConnectionFile, TablesStartDefinedAndShutdownFreesThem) {
    {
        Tables t(ConnectionMasksBothWays({{0, 1}}));
        ASSERT_NE(g_pCptConnectionData, nullptr);
        // Bit n of mask i means that compartment i lists n as a neighbour. The border between 0
        // and 1 therefore sets bit 1 in mask 0, which is 0x2.
        EXPECT_EQ(g_pCptConnectionData[0], 0x2u);
        EXPECT_EQ(t.Distances(32), std::vector<int>(32, COOP_UNREACHED_HOPS));
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(g_pLoadedCptIDs[i], -1);
    }
    EXPECT_EQ(g_pCptConnectionData, nullptr);
    EXPECT_EQ(g_pCptDistancesFromObjective, nullptr);
    EXPECT_EQ(g_pLoadedCptIDs, nullptr);
}

// --- the search ---------------------------------------------------------------------------------------

TEST(CompartmentSearch, HopCountsFromTheObjective) {
    const ConnectionMasks chain = ConnectionMasksBothWays({{0, 1}, {1, 2}, {2, 3}});
    const ConnectionMasks ring = ConnectionMasksBothWays({{0, 1}, {1, 2}, {2, 3}, {3, 0}});
    // The search starts at the objective and follows each compartment's own list outwards. With
    // objective 1 nothing is listed, so 0 stays unreached although 0 itself lists 1.
    ConnectionMasks oneWay{};
    oneWay[0] = 0x2; // 0 lists 1, 1 lists nothing
    constexpr int U = COOP_UNREACHED_HOPS;
    const struct {
        const char* name;
        ConnectionMasks masks;
        int count, objective;
        std::vector<int> distances; // of ids 0-3
    } cases[] = {
        {"one compartment", ConnectionMasks{}, 1, 0, {0, U, U, U}},
        {"chain, objective 2", chain, 4, 2, {2, 1, 0, 1}},
        {"ring of four", ring, 4, 0, {0, 1, 2, 1}},
        {"an id at the count is ignored", chain, 3, 0, {0, 1, 2, U}},
        {"unreachable compartments keep their values", ConnectionMasksBothWays({{0, 1}}), 4, 0, {0, 1, U, U}},
        {"a one-way border is followed one way", oneWay, 2, 1, {U, 0, U, U}},
        {"a count above 32 is 32", chain, 40, 3, {3, 2, 1, 0}},
        {"count 0 does nothing", chain, 0, 0, {U, U, U, U}},
        {"an objective outside the count does nothing", chain, 2, 2, {U, U, U, U}},
        {"a negative objective does nothing", chain, 4, -1, {U, U, U, U}},
    };
    for (const auto& c : cases) {
        // New tables for each case put every distance back to the unreached value. Without that,
        // the cases that expect nothing to happen would see the numbers of the case before.
        Tables t(c.masks);
        const int counted = c.count > 32 ? 32 : c.count;
        // One bit for each counted id: a count of 3 gives 0x7. A count of 32 is handled apart
        // because shifting a 32-bit value by 32 is undefined in C++.
        const u32 expected = counted <= 0 ? 0u : counted >= 32 ? 0xFFFFFFFFu : (1u << counted) - 1u;
        CWorldObject::AssignCptDistancesFromObjective(c.count, c.objective, static_cast<int>(expected));
        EXPECT_EQ(t.Distances(4), c.distances) << c.name;
    }
}

TEST(CompartmentSearch, NothingWithoutConnectionData) {
    BSUtilReleaseCompartmentTables();
    CWorldObject::AssignCptDistancesFromObjective(4, 0, 0xF); // must not touch a null table
    u32 visited = 0;
    int out[32];
    // Without masks there is nothing to list, so the result is 0 and the output array, never
    // filled here, must not be read.
    EXPECT_EQ(CWorldObject::GetAllNeighbours(0, 4, &visited, out), 0);
}

// --- the list and the built-ins ----------------------------------------------------------------------

class CompartmentBuiltins : public scripttest::ObjectTest {
public:
    // Besides the running script object, the set-up prepares global state: an empty trigger list,
    // co-op switched on, a known warp distance and two players in the scene. The old values of the
    // three globals it overwrites or the tests change are kept for TearDown.
    void SetUp() override {
        ObjectTest::SetUp();
        ASSERT_TRUE(host->load_recorder("CptSelf", {tools::script::RecorderMachine{0, 0, {{}}}}));
        m_flex = std::make_unique<shooter_test::FlexTrigger>(m_trigger);
        // Built-ins take the position of the calling trigger, so x = 5 turns up in the registered
        // records and is the centre for the catch-up radius.
        m_flex->SetPosition(CVector3(5.0f, 0.0f, 0.0f));
        m_self = host->start("CptSelf", &m_trigger, nullptr);
        ASSERT_NE(m_self, nullptr);
        ClearCompartmentTriggers();
        m_coop = g_bCoopMultiplayer;
        m_allow = DIST_TO_ALLOW_BEFORE_WARP;
        m_triggering = g_pTriggeringPlayer;
        g_bCoopMultiplayer = 1;
        // This is a squared distance, 15 * 15. In the load cases below a player 3 away (9) counts
        // as near and one 30 away (900) as far.
        DIST_TO_ALLOW_BEFORE_WARP = 225.0f;
        for (int i = 0; i < 2; i++) {
            m_players[i].m_playerIndex = i;
            g_scene.AddPlayer(&m_players[i]);
        }
    }
    // The scene holds pointers to players that are members of this fixture, so it is emptied
    // before they are destroyed. Releasing the tables has to work even when a test's own Tables
    // object has already released them. The flex data refers to m_trigger and goes before the base
    // class tears down.
    void TearDown() override {
        g_scene.Reset();
        CDestructorQueue::Execute();
        BSUtilReleaseCompartmentTables();
        ClearCompartmentTriggers();
        g_bCoopMultiplayer = m_coop;
        DIST_TO_ALLOW_BEFORE_WARP = m_allow;
        g_pTriggeringPlayer = m_triggering;
        m_flex.reset();
        ObjectTest::TearDown();
    }
    // Runs one built-in on a new stack, with m_self as the calling object and the argument count
    // given as both counts of the row. A failed ASSERT here leaves only this helper, so the
    // calling test goes on.
    void call(BSBuiltInFunction f, const std::vector<s32>& args) {
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        ASSERT_TRUE(h.call(f, args, n, n, m_self, nullptr));
        EXPECT_EQ(h.depth(), 0) << "the row pops its arguments";
    }
    // Player i in compartment `cpt` at x, leading or not.
    void Place(int i, int cpt, float x, bool leading, u32 flags = 0) {
        // Every field the warp and load decisions may look at is set again, and the flags fall
        // back to 0, so nothing from an earlier case carries over. Warp logs are not touched: a
        // test that calls this twice sees its counts add up.
        m_players[i].SetPosition(CVector3(x, 0.0f, 0.0f));
        m_players[i].m_stateFlags = flags;
        m_players[i].m_currentCompartment = cpt;
        m_players[i].m_leading = leading ? 1 : 0;
        m_players[i].m_recordedPosition = CVector3(x, 0.0f, 0.0f);
    }
    // Records stand in the order they were registered; an index is meaningful only below
    // g_dwNumTriggersAllocated.
    const SCompartmentTrigger& Record(int i) const { return g_BaseCompartmentTrigger[i]; }

    TriggerObject m_trigger;
    std::unique_ptr<shooter_test::FlexTrigger> m_flex;
    BSObject* m_self = nullptr;
    CPlayerObject m_players[2];

private:
    int m_coop = 0;
    float m_allow = 0.0f;
    CPlayerObject* m_triggering = nullptr;
};

TEST_F(CompartmentBuiltins, RegisteredRecordsTakeTheirMasks) {
    // The first four arguments are the set and the fifth is the near id. A -1 within the set makes
    // the record match any compartment, with every far bit set; near id 3 gives the mask 1 << 3 =
    // 0x8.
    call(BIFuncCoop_RegisterCompartmentTrigger, {3, 4, -1, 5, 3});
    call(BIFuncCoop_RegisterCompartmentWarpTrigger, {3, 4, 5, 6, 4, 6, -1});
    call(BIFuncCoop_RegisterCheckPointTrigger, {fbits(15.0f), 2});
    // A skip id that is not in the set leaves the set whole; a negative near id other than -1 is none.
    call(BIFuncCoop_RegisterCompartmentWarpTrigger, {3, 4, 5, 6, -2, 9, 40});
    ASSERT_EQ(g_dwNumTriggersAllocated, 4u);

    EXPECT_EQ(Record(0).anyCompartment, 1);
    EXPECT_EQ(Record(0).farMask, 0xFFFFFFFFu);
    EXPECT_EQ(Record(0).nearMask, 0x8u);
    EXPECT_EQ(Record(0).active, 1);
    EXPECT_FLOAT_EQ(Record(0).position.x, 5.0f);

    // The far mask is the complement of the set without the skipped id. Of 3, 4, 5 and 6 the 6 is
    // skipped, leaving bits 3 to 5, which is 0x38; the id itself is still stored in ids[3].
    EXPECT_EQ(Record(1).anyCompartment, 0);
    EXPECT_EQ(Record(1).farMask, ~0x38u);
    EXPECT_EQ(Record(1).nearMask, 0x10u);
    EXPECT_EQ(Record(1).ids[3], 6);

    EXPECT_EQ(Record(2).checkpoint, 1);
    // The distance is kept squared: the 15 passed in becomes 225.
    EXPECT_FLOAT_EQ(Record(2).checkpointDistance, 225.0f);
    EXPECT_EQ(Record(2).nearMask, 0x4u);
    EXPECT_EQ(Record(2).farMask, 0xFFFFFFFFu);

    // Nothing in the set matches a skip id here, so bits 3 to 6 all count and make 0x78.
    EXPECT_EQ(Record(3).farMask, ~0x78u);
    EXPECT_EQ(Record(3).nearMask, 0u);
}

TEST_F(CompartmentBuiltins, TheListHoldsSixtyFourAndTheActiveSwitchFindsTheFirstAtThePosition) {
    // Both records come from the same calling trigger and so share one position, which is how the
    // switch looks them up.
    call(BIFuncCoop_RegisterCompartmentTrigger, {1, 2, 3, 4, 1});
    call(BIFuncCoop_RegisterCompartmentTrigger, {1, 2, 3, 4, 2});
    call(BIFuncCoop_SetForceWarpTriggerActiveStatus, {0});
    EXPECT_EQ(Record(0).active, 0);
    EXPECT_EQ(Record(1).active, 1) << "only the first record at the position";

    // Two records exist already, so this adds 62 and fills the list exactly. The next registration
    // must be reported and leave the count at 64.
    for (int i = 2; i < MAX_COMPARTMENT_TRIGGERS; i++)
        call(BIFuncCoop_RegisterCheckPointTrigger, {fbits(1.0f), 0});
    EXPECT_EQ(g_dwNumTriggersAllocated, 64u);
    reports().clear();
    call(BIFuncCoop_RegisterCheckPointTrigger, {fbits(1.0f), 0});
    EXPECT_EQ(g_dwNumTriggersAllocated, 64u);
    EXPECT_NE(reports().find("compartment trigger refused"), std::string::npos) << reports();
}

TEST_F(CompartmentBuiltins, AssignCptDistancesSearchesTheCountedIdsAndLogsThem) {
    Tables t(ConnectionMasksBothWays({{0, 1}, {0, 2}}));
    reports().clear();
    call(BIFuncCoop_AssignCptDistances, {3, 2});
    // The arguments are the count and then the objective. From 2 the only border leads to 0, one
    // hop away, and from there to 1, two hops away.
    EXPECT_EQ(t.Distances(3), (std::vector<int>{1, 2, 0}));
    EXPECT_NE(reports().find("co-op: distances from compartment 2: 1 2 0\n"), std::string::npos) << reports();
}

// The load decision of `LoadCompartment` by the triggering player: who is warped to whom and whether
// the set loads (recorded in the loaded ids).
TEST_F(CompartmentBuiltins, LoadCompartmentDecidesBetweenLoadingAndWarping) {
    // Compartments 0-1-2-3 in a chain, the objective in 3.
    Tables t(ConnectionMasksBothWays({{0, 1}, {1, 2}, {2, 3}}));
    // The distances become 3, 2, 1, 0 for compartments 0 to 3. The set {2, 3} is therefore closer
    // to the objective than {0, 1}, and this is what makes a load in the cases go forward or back.
    CWorldObject::AssignCptDistancesFromObjective(4, 3, 0xF);
    constexpr u32 A = CPlayerObject::PF_ATTACHED, V = CPlayerObject::PF_MECH_MOUNTED;
    // When the leader triggers, the follower's compartment decides: outside the new set he is
    // warped even from 3 away, inside it he stays even at 30. When the follower triggers a set
    // further from the objective, nothing loads, and the distance to the leader decides whether he
    // is warped himself. Props and vehicle guns override both.
    const struct {
        const char* name;
        int triggering;
        bool leads;
        int cptT, cptO;
        float xO; // the trigger's player stands at 0
        u32 flagsT, flagsO;
        std::vector<int> loaded; // the set before the call
        std::vector<int> set;
        bool loads;
        int warped; // -1: nobody
    } cases[] = {
        {"the leader loads, the follower outside the set is warped", 0, true, 2, 0, 3.0f, 0, 0, {0, 1, -1, -1},
         {2, 3, -1, -1}, true, 1},
        {"the leader loads, the follower inside stays", 0, true, 2, 2, 30.0f, 0, 0, {1, 2, -1, -1}, {2, 3, -1, -1},
         true, -1},
        {"a follower near the leader going back loads nothing", 1, false, 2, 2, 3.0f, 0, 0, {2, 3, -1, -1},
         {0, 1, -1, -1}, false, -1},
        {"a follower far from the leader going back is warped", 1, false, 2, 2, 30.0f, 0, 0, {2, 3, -1, -1},
         {0, 1, -1, -1}, false, 1},
        {"a follower going forward loads", 1, false, 2, 2, 3.0f, 0, 0, {1, 2, -1, -1}, {2, 3, -1, -1}, true, -1},
        {"both on props: the set loads and nobody is warped", 0, true, 2, 0, 30.0f, A, A, {0, 1, -1, -1},
         {2, 3, -1, -1}, true, -1},
        {"the other on a vehicle gun: nothing", 0, true, 2, 0, 30.0f, 0, V, {0, 1, -1, -1}, {2, 3, -1, -1}, false,
         -1},
    };
    for (const auto& c : cases) {
        const int other = c.triggering ^ 1;
        Place(c.triggering, c.cptT, 0.0f, c.leads, c.flagsT);
        Place(other, c.cptO, c.xO, !c.leads, c.flagsO);
        // The loaded ids last from one call to the next, so each case writes its own starting set
        // directly into the table.
        std::copy(c.loaded.begin(), c.loaded.end(), g_pLoadedCptIDs);
        m_players[0].m_warpLog = {};
        m_players[1].m_warpLog = {};
        g_pTriggeringPlayer = &m_players[c.triggering];
        call(BIFuncCoop_LoadCompartment, {c.set[0], c.set[1], c.set[2], c.set[3]});
        // The set is recorded only when it loads; otherwise the ids from before the call must
        // still be there.
        EXPECT_EQ(std::vector<int>(g_pLoadedCptIDs, g_pLoadedCptIDs + 4), c.loads ? c.set : c.loaded) << c.name;
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(m_players[i].m_warpLog.catchups, i == c.warped ? 1 : 0) << c.name << ": player " << i;
            if (i == c.warped) {
                EXPECT_EQ(m_players[i].m_warpLog.lastPartner, &m_players[i ^ 1]) << c.name;
                EXPECT_TRUE(m_players[i].m_warpLog.lastWithEffect) << c.name;
            }
        }
    }
}

TEST_F(CompartmentBuiltins, LoadsWithoutATriggeringPlayerOrOutsideCoopLoadAsOnePlayer) {
    Tables t(ConnectionMasksBothWays({{0, 1}}));
    g_pTriggeringPlayer = nullptr;
    call(BIFuncCoop_LoadCompartment, {0, 1, -1, -1});
    EXPECT_EQ(std::vector<int>(g_pLoadedCptIDs, g_pLoadedCptIDs + 4), (std::vector<int>{0, 1, -1, -1}));
    // Four ids are the set and the last two are the warp compartments. With no triggering player
    // nobody is compared, and the set is still recorded.
    call(BIFuncCoop_LoadCompartmentAndWarpIfNecessary, {1, -1, -1, -1, 5, 6});
    EXPECT_EQ(g_pLoadedCptIDs[0], 1) << "a timer's load is recorded too";

    g_bCoopMultiplayer = 0;
    g_pTriggeringPlayer = &m_players[0];
    call(BIFuncCoop_LoadCompartment, {2, 3, -1, -1});
    // The 1 is left over from the call before; recording this load would have put 2 there.
    EXPECT_EQ(g_pLoadedCptIDs[0], 1) << "outside co-op the load is not recorded";
}

TEST_F(CompartmentBuiltins, LoadAndWarpWithoutConnectionDataRunsOnlyTheLeadersBranch) {
    // This takes away the loaded ids along with the connections, so the calls below run without
    // any table, and only the warps can be checked.
    BSUtilReleaseCompartmentTables();
    Place(0, 2, 0.0f, true);
    // The follower is only 3 away, well inside the allowed distance, so it is compartment 5, the
    // first warp compartment of the call, that gets him warped.
    Place(1, 5, 3.0f, false);
    g_pTriggeringPlayer = &m_players[0];
    call(BIFuncCoop_LoadCompartmentAndWarpIfNecessary, {2, 3, -1, -1, 5, -1});
    EXPECT_EQ(m_players[1].m_warpLog.catchups, 1) << "the follower in warp compartment A";

    g_pTriggeringPlayer = &m_players[1];
    call(BIFuncCoop_LoadCompartmentAndWarpIfNecessary, {2, 3, -1, -1, 5, -1});
    // The logs were not cleared, so the sum of 1 is the warp from the first call and the second
    // added none.
    EXPECT_EQ(m_players[0].m_warpLog.catchups + m_players[1].m_warpLog.catchups, 1) << "the follower does nothing";
}

TEST_F(CompartmentBuiltins, WarpRows) {
    // The other player exactly at the radius from the trigger (at x = 5) is warped.
    Place(0, 0, 0.0f, true);
    // The trigger is at x = 5 and the radius is 10, so 15 lies exactly on the edge, which still
    // warps; 14 is 9 away and does not.
    Place(1, 0, 15.0f, false);
    g_pTriggeringPlayer = &m_players[0];
    call(BIFuncCoop_DoCatchup, {fbits(10.0f)});
    EXPECT_EQ(m_players[1].m_warpLog.catchups, 1);
    CVector3 p;
    m_players[1].GetPosition(p);
    EXPECT_FLOAT_EQ(p.x, 0.0f) << "placed at its partner";
    // The warp has moved this player to x = 0, so he must be placed again before the second radius
    // check.
    Place(1, 0, 14.0f, false);
    call(BIFuncCoop_DoCatchup, {fbits(10.0f)});
    EXPECT_EQ(m_players[1].m_warpLog.catchups, 1) << "inside the radius: no warp";

    // This one takes no radius and moves the triggering player to the other, the opposite
    // direction to the catch-up above.
    call(BIFuncCoop_ForcePlayerWarp, {});
    EXPECT_EQ(m_players[0].m_warpLog.lastPartner, &m_players[1]);
    g_pTriggeringPlayer = nullptr;
    call(BIFuncCoop_ForcePlayerWarp, {});
    EXPECT_EQ(m_players[0].m_warpLog.catchups, 1) << "nobody to warp without a triggering player";
}

TEST_F(CompartmentBuiltins, WarpsToAStartPointByItsId) {
    TriggerObject starts[2];
    shooter_test::FlexTrigger a(starts[0]), b(starts[1]);
    a.SetInt("ID", 3).SetPosition(CVector3(1.0f, 2.0f, 3.0f));
    b.SetInt("ID", 7).SetPosition(CVector3(-4.0f, 8.0f, 0.5f));
    TriggerObject* savedTable = g_pTriggerObjects;
    const int savedCount = g_pNumTriggers;
    // The global table now points at locals of this test, so it has to be put back before they go
    // out of scope.
    g_pTriggerObjects = starts;
    g_pNumTriggers = 2;

    g_pTriggeringPlayer = &m_players[1];
    // Acts on the triggering player, here player 1. ID 7 belongs to the second start point, so a
    // search by ID rather than by index is needed to reach y = 8.
    call(BIFuncCoop_ForcePlayerWarpToStartPointID, {7});
    CVector3 p;
    m_players[1].GetPosition(p);
    EXPECT_FLOAT_EQ(p.y, 8.0f);
    EXPECT_EQ(m_players[1].m_warpLog.forceWarpSetUps, 1);

    // Here the second argument names the player by index, so player 0 moves although player 1 is
    // the triggering one.
    call(BIFuncCoop_ForcePlayerWarpToStartPoint, {3, 0});
    m_players[0].GetPosition(p);
    EXPECT_FLOAT_EQ(p.x, 1.0f);

    reports().clear();
    call(BIFuncCoop_ForcePlayerWarpToStartPointID, {9});
    EXPECT_EQ(m_players[1].m_warpLog.forceWarpSetUps, 1) << "an unknown ID warps nobody";
    EXPECT_EQ(console_test::CountOf(reports(), "no start point with ID 9"), 4u) << reports();
    // Only indices 0 and 1 have players. Player 0 keeps the single warp from the earlier call.
    call(BIFuncCoop_ForcePlayerWarpToStartPoint, {3, 5});
    EXPECT_EQ(m_players[0].m_warpLog.forceWarpSetUps, 1) << "an index that names no player";

    g_pTriggerObjects = savedTable;
    g_pNumTriggers = savedCount;
}

// --- binding per program --------------------------------------------------------------------------------

TEST(CoopBinding, TheCoopProgramBindsItsOwnBodiesUnderTheSameNames) {
    // Each co-op row is matched by CRC to its row in the shared table, and the same CRC is then
    // looked up under both programs. The lookup must give the shared function in one and the co-op
    // function in the other.
    for (int i = 0; i < g_BIFCoopCRCCount; i++) {
        const BSBifCRCEntry& coop = g_BIFCoopCRCArray[i];
        BSBuiltInFunction shared = BSBifuncInvalid;
        for (const BSBifCRCEntry& e : g_BIFCRCArray)
            if (e.m_uCRC == coop.m_uCRC) shared = e.m_pFunction;
        ASSERT_NE(shared, BSBifuncInvalid) << coop.m_pName << " is a row of both programs";
        {
            // The braces end this program before the next one begins, so the two settings never
            // overlap.
            shooter_test::ScopedCoopProgram program(false);
            EXPECT_EQ(BSBifuncFind(coop.m_uCRC), shared) << coop.m_pName;
        }
        {
            shooter_test::ScopedCoopProgram program(true);
            EXPECT_EQ(BSBifuncFind(coop.m_uCRC), coop.m_pFunction) << coop.m_pName;
        }
    }
}

} // namespace compartment_builtins_test
