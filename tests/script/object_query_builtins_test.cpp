// The object query, collision, view, voice, debug and facial built-ins through the harness, over a
// player with its script, soldiers of teams 0, 1 and 2 with their AI objects, a prop, an object
// that has only a trigger, and the AI placeholder answering as each test sets it.
#include "lib/system/mathfun.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/sound/sound.h"
#include "source/sound/soundman.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/UserInterface/headsupdisplay.h"
#include "tests/script/object_fixture.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/flex_trigger.h"

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace object_query_test {

using shooter_test::BuiltinHarness;
using shooter_test::FlexTrigger;

// Script stack words are s32, so a float argument travels as its bit pattern; a plain conversion
// would hand the row 60 instead of the bits of 60.0f. as_float below undoes it for results.
s32 fbits(float f) {
    return std::bit_cast<s32>(f);
}
float as_float(s32 w) {
    return std::bit_cast<float>(w);
}
// Keeps the low 32 bits of the address, like scripttest::word, so pointer results are compared as
// truncated words on both sides. The signed result matters: the argument lists are braced s32
// vectors, and a u32 in them would be a narrowing error.
s32 word(const void* p) {
    return static_cast<s32>(scripttest::word(p));
}
constexpr float kPi = 3.14159265f;
constexpr float kDegree = kPi / 180.0f;

// The position is set after the rotation is built, so it stands whatever BuildRotZ wrote to the
// translation part. With yaw 0 the object faces +y, the direction from which the tests below count
// their angles.
CMatrix placed(const CVector3& at, float yaw = 0.0f) {
    CMatrix m;
    m.BuildRotZ(yaw);
    m.SetPos(at);
    return m;
}

class ObjectQueries : public scripttest::ObjectTest {
public:
    // The event that only soldier 0's class, QueryLanding, records.
    // InducedGroundCheckLandsOnlyASoldierOnTheFloorThisFrame reads it back through host->events().
    static constexpr int kLandedEvent = 141;

    // The base SetUp must run first because it creates `host`, which every load and start below
    // uses. The objects are laid out so that expected values are round numbers: soldier 0 stands
    // at the origin facing +y, and the others lie at simple offsets from it.
    void SetUp() override {
        ObjectTest::SetUp();
        g_scene.Reset();
        m_multiplayer = g_bInMultiplayerMode;
        m_coop = g_bCoopMultiplayer;
        // One machine with one state and no handlers: a script that exists to be queried and
        // records nothing.
        ASSERT_TRUE(host->load_recorder("QuerySelf", {tools::script::RecorderMachine{0, 0, {{}}}}));
        ASSERT_TRUE(host->load_simple_recorder("QueryLanding", {kLandedEvent}));

        // The player at (0, -10, 0) with 100 hit points and 40 left.
        m_flex.push_back(std::make_unique<FlexTrigger>(m_triggers[kPlayer]));
        // The player's trigger data goes in first, so it is m_flex[0];
        // HitPointsAreReadAsTheirLayoutStoresThem replaces it by that index. "HitPoints" is both
        // the answer of code 45 and the cap on healing.
        m_flex.back()->SetInt("HitPoints", 100).SetInt("ID", 1);
        m_player.SetTMLocalToWorld(placed(CVector3(0.0f, -10.0f, 0.0f)));
        m_playerScript = host->start("QuerySelf", &m_triggers[kPlayer], &m_player.m_bsgoPlayer);
        m_player.SetScript(m_playerScript);
        // Script float 0 is the health that code 44 reads and SetObjInfo 2 changes. Starting at 40
        // of 100 leaves room to see both an ordinary heal and the cap.
        m_player.m_bsgoPlayer.SetScriptFloat(0, 40.0f);
        g_scene.AddPlayer(&m_player);

        // Soldiers of teams 0, 1 and 2 along x, facing +y; each bound as an enemy (binding 3).
        for (int team = 0; team < 3; ++team) {
            // Relies on kSoldier0 to kSoldier2 being consecutive and in team order.
            TriggerObject& trigger = m_triggers[kSoldier0 + team];
            m_flex.push_back(std::make_unique<FlexTrigger>(trigger));
            m_flex.back()->SetTyped("eRuntimeBinding", FLEX_ENUM, 3).SetInt("Team", team);
            m_soldiers[team].SetPosition(CVector3(10.0f * team, 0.0f, 0.0f));
            m_ai[team].SetTeam(static_cast<u8>(team));
            // The AI object keeps its own position beside the node's, and target ranges are
            // measured to it. Both get the same value so that queries going through the node and
            // through the AI agree.
            m_ai[team].m_physics.m_position = CVector3(10.0f * team, 0.0f, 0.0f);
            m_soldiers[team].m_pAIObject = &m_ai[team];
            m_soldierGO[team].SetSceneNode(&m_soldiers[team]);
            // Soldier 0 alone gets the class with the landing handler, so a recorded landing event
            // can only have been delivered to it.
            m_soldierScripts[team] =
                host->start(team == 0 ? "QueryLanding" : "QuerySelf", &trigger, &m_soldierGO[team]);
            m_soldiers[team].SetScript(m_soldierScripts[team]);
        }

        // A prop at (0, 5, 2) and an object with only a trigger at (3, 4, 0).
        m_prop.m_matrix.SetPos(CVector3(0.0f, 5.0f, 2.0f));
        m_propGO.SetSceneNode(&m_prop);
        m_propScript = host->start("QuerySelf", nullptr, &m_propGO);
        m_flex.push_back(std::make_unique<FlexTrigger>(m_triggers[kTriggerOnly]));
        // At (3, 4, 0) the distance from soldier 0 is exactly 5 and its square 25. With no game
        // object, this script can be located only through its trigger, which is the fallback
        // several codes are tested for.
        m_flex.back()->SetPosition(CVector3(3.0f, 4.0f, 0.0f));
        m_flex.back()->SetInt("ID", 77).SetInt("RetriggerTime", 90).SetInt("NonVisDestructTime", 30);
        m_flex.back()->SetInt("HitPoints", 250).SetInt("Team", 2);
        m_flex.back()->SetTyped("Retrigger", FLEX_BOOL, 1).SetTyped("NonVisDestruct", FLEX_BOOL, 0);
        m_triggerOnly = host->start("QuerySelf", &m_triggers[kTriggerOnly]);
        m_bare = host->start("QuerySelf");
        ASSERT_TRUE(m_playerScript && m_triggerOnly && m_bare && m_propScript);
        // Drops whatever the loads and starts printed, so that a test counting debug lines counts
        // its own.
        reports().clear();
    }
    // The scene holds a pointer to m_player, so it is emptied while the fixture's members still
    // exist. The base TearDown comes last and destroys the host, and with it the script objects,
    // before the triggers and game objects they were started on are destroyed. The vision flag is
    // a global and would otherwise stay set for the next test.
    void TearDown() override {
        g_scene.Reset();
        g_bInMultiplayerMode = m_multiplayer;
        g_bCoopMultiplayer = m_coop;
        g_aigAIFilterGlobalObject.m_visionBlocked = false;
        ObjectTest::TearDown();
    }

    // A row with a result pops one word less than its arguments (P -1 without arguments); `self`
    // is the current script object (soldier 0's by default) and `node` its game object's node.
    s32 ask(BSBuiltInFunction f, const std::vector<s32>& args, void* node, BSObject* self = nullptr) {
        // For GetObjInfo's three arguments n is 3 and the pop is 2, so one word remains and the
        // result has taken its place; the depth check holds the row to that. The checks are EXPECT
        // because a fatal ASSERT cannot be used in a function that returns a value.
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, static_cast<s16>(n - 1), n, self ? self : m_soldierScripts[0], node));
        EXPECT_EQ(h.depth(), 1);
        return h.result();
    }
    // A row without arguments and with a result: P -1.
    s32 ask0(BSBuiltInFunction f, void* node) {
        BuiltinHarness h;
        EXPECT_TRUE(h.call(f, {}, -1, 0, m_soldierScripts[0], node));
        EXPECT_EQ(h.depth(), 1);
        return h.result();
    }
    // For rows without a result: the pop equals the argument count, so the stack must end empty. A
    // row that left a word or popped too much would fail the depth check even if its effect were
    // right.
    void run(BSBuiltInFunction f, const std::vector<s32>& args, void* node, BSObject* self = nullptr) {
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, n, n, self ? self : m_soldierScripts[0], node));
        EXPECT_EQ(h.depth(), 0);
    }
    // GetObjInfo from soldier 0 through the engine routine, so that int and float answers differ.
    SObjInfo info(int code, BSObject* obj, float param = 0.0f, ISceneNode* q = nullptr, ISceneNode* objNode = nullptr) {
        // A code that sets nothing leaves this as constructed, which the tests read as isFloat
        // false and i 0. That separates "not answered" from an answer of 0.0, a difference the
        // row's single result word cannot show.
        SObjInfo out;
        BSObject* saved = g_pBSObject;
        // The engine routine takes the asking object from this global, so it is set for the call
        // and put back afterwards.
        g_pBSObject = m_soldierScripts[0];
        GetObjInfo(code, obj, objNode, param, q, &out);
        g_pBSObject = saved;
        return out;
    }
    // Asks from soldier 0's node and also checks that the answer was flagged as a float, so a code
    // that silently set nothing fails here even where 0.0 was expected.
    float query_float(int code, BSObject* obj, float param = 0.0f) {
        const SObjInfo out = info(code, obj, param, &m_soldiers[0]);
        EXPECT_TRUE(out.isFloat) << "code " << code;
        return out.f;
    }
    s32 query_int(int code, BSObject* obj, float param = 0.0f, ISceneNode* objNode = nullptr) {
        const SObjInfo out = info(code, obj, param, &m_soldiers[0], objNode);
        EXPECT_FALSE(out.isFloat) << "code " << code;
        return out.i;
    }

    // Indices into m_triggers; the last enumerator is the array's size, so a new trigger must be
    // named before it.
    enum { kPlayer, kSoldier0, kSoldier1, kSoldier2, kTriggerOnly, kTriggers };
    TriggerObject m_triggers[kTriggers];
    // Declared after m_triggers, so these wrappers are destroyed before the triggers they were
    // built on. They are held by pointer because each test may replace one, and the vector grows
    // during SetUp.
    std::vector<std::unique_ptr<FlexTrigger>> m_flex;
    CPlayerObject m_player;
    CSoldierObject m_soldiers[3];
    shooter_test::FakeAIObject m_ai[3];
    BSGO_Dummy m_soldierGO[3];
    CStaticObject m_prop;
    BSGO_Dummy m_propGO;
    BSObject* m_playerScript = nullptr;
    BSObject* m_soldierScripts[3] = {};
    BSObject* m_propScript = nullptr;
    BSObject* m_triggerOnly = nullptr;
    BSObject* m_bare = nullptr; // neither node nor trigger
    int m_multiplayer = 0, m_coop = 0;
};

// --- GetObjInfo ------------------------------------------------------------------------------------

TEST_F(ObjectQueries, DistancesAndAnglesAreMeasuredToTheScriptPosition) {
    // Through the row: the float's bits on the stack, and code 10 to a trigger-only object.
    EXPECT_FLOAT_EQ(as_float(ask(BIFunc_GetObjInfo, {10, word(m_triggerOnly), 0}, &m_soldiers[0])), 5.0f);
    // Code 12 gives the square of the distance: 3 * 3 + 4 * 4 = 25.
    EXPECT_FLOAT_EQ(as_float(ask(BIFunc_GetObjInfo, {12, word(m_triggerOnly), 0}, &m_soldiers[0])), 25.0f);
    // The prop at (0, 5, 2) tells the distance codes apart: 11 is the full distance, the root of
    // 25 + 4, and 13 its square, while 12 leaves out the height and gives 25. Code 16 is the
    // height difference alone. Code 73 is squared too: 10 units to the player give 100.
    const struct {
        int code;
        BSObject* obj;
        float value;
    } floats[] = {
        {11, m_propScript, std::sqrt(29.0f)}, {13, m_propScript, 29.0f}, {12, m_propScript, 25.0f},
        {16, m_propScript, 2.0f},             {73, nullptr, 100.0f}, // player 0 at 10 units
        {44, nullptr, 40.0f},                 {45, nullptr, 100.0f},
    };
    for (const auto& c : floats) EXPECT_NEAR(query_float(c.code, c.obj), c.value, 1e-4f) << c.code;
    // A pan of a quarter turn to the right of soldier 1 (seen from soldier 0); the player straight
    // behind; the prop ahead.
    EXPECT_NEAR(std::abs(query_float(14, m_soldierScripts[1])), kPi / 2, 1e-4f);
    // The prop is 2 units up, yet its pan is 0: the pan ignores height.
    EXPECT_NEAR(query_float(14, m_propScript), 0.0f, 1e-4f);
    // Code 37 tells whether the object is behind: the player at y -10 is, the prop at y 5 is not.
    EXPECT_EQ(query_int(37, m_playerScript), 1);
    EXPECT_EQ(query_int(37, m_propScript), 0);
    // The player faces +y toward soldier 0: full facing; soldier 1 sees soldier 0 on its left.
    EXPECT_NEAR(query_float(35, m_playerScript), 1.0f, 1e-5f);
    EXPECT_NEAR(query_float(38, m_soldierScripts[1]), -1.0f, 1e-5f);
}

TEST_F(ObjectQueries, ObjectsTeamsAndTriggerPropertiesAnswerAsIntegers) {
    // Codes 61, 62 and 63 ask for teams 1, 2 and 0 in that order, not by number. The object with
    // only a trigger answers 62 from its "Team" of 2. Codes 64 to 71 other than 65 return the
    // trigger values written in SetUp, with 70 and 71 both giving "HitPoints". Code 99 stands for
    // one that the routine does not know.
    const struct {
        int code;
        BSObject* obj;
        s32 value;
    } cases[] = {
        {1, nullptr, word(m_playerScript)}, {2, nullptr, word(m_soldierScripts[0])},
        {72, m_propScript, word(&m_prop)},  {72, m_triggerOnly, 0},
        {64, m_triggerOnly, 77},            {66, m_triggerOnly, 1},
        {67, m_triggerOnly, 90},            {68, m_triggerOnly, 0},
        {69, m_triggerOnly, 30},            {70, m_triggerOnly, 250},
        {71, m_triggerOnly, 250},           {61, m_soldierScripts[1], 1},
        {62, m_soldierScripts[2], 1},       {63, m_soldierScripts[0], 1},
        {63, m_soldierScripts[2], 0},       {62, m_triggerOnly, 1}, // no game object: "Team"
        {65, m_soldierScripts[0], 1},       {65, m_triggerOnly, 0},
        {60, m_playerScript, 1},            {60, m_soldierScripts[1], 0},
        {4, m_propScript, 0},               {36, m_propScript, 0}, // named, and do nothing
        {99, m_propScript, 0},
    };
    // Each case runs twice, through the engine routine and through the row, so that an error in
    // the row's argument order or in how it pushes the result shows separately from one in the
    // query.
    for (const auto& c : cases) {
        EXPECT_EQ(query_int(c.code, c.obj), c.value) << c.code;
        EXPECT_EQ(ask(BIFunc_GetObjInfo, {c.code, word(c.obj), 0}, &m_soldiers[0]), c.value) << c.code;
    }
    // Multiplayer asks the node whether it is a player.
    g_bInMultiplayerMode = 1;
    EXPECT_EQ(query_int(60, m_playerScript), 1);
    EXPECT_EQ(query_int(60, m_soldierScripts[1]), 0);
    EXPECT_EQ(query_int(60, m_triggerOnly), 0) << "no node: no player";
    // The soldier form asks from soldier 1's node: the prop's pan is then to its left.
    const s32 pan = ask(BIFunc_Soldier_GetObjInfo, {word(m_soldierScripts[1]), 14, word(m_propScript), 0}, nullptr);
    // No node is passed, so the row must find soldier 1's from the object word. From (10, 0, 0)
    // the prop lies 10 to the left and 5 ahead, a pan of about 1.1 radians; asked from soldier 0
    // by mistake it would be 0.
    EXPECT_GT(std::abs(as_float(pan)), 0.5f);
}

// The fakes record what they were called with, so the checks cover two things: the answer handed
// back, and the heights, ranges and angles passed down. State set on `ai` carries over from one
// block to the next, so the order of the blocks matters.
TEST_F(ObjectQueries, VisionQueriesHandTheAIObjectTheirParameters) {
    shooter_test::FakeAIObject& ai = m_ai[0];
    // Code 23: from 1.5 above soldier 0 to 0.8 above the prop; clear, then blocked.
    EXPECT_EQ(query_int(23, m_propScript, 1.5f), 1);
    EXPECT_FLOAT_EQ(g_aigAIFilterGlobalObject.m_visionFrom.z, 1.5f);
    // The prop's height of 2 plus 0.8; the code's parameter raises only the starting point.
    EXPECT_FLOAT_EQ(g_aigAIFilterGlobalObject.m_visionTo.z, 2.8f);
    EXPECT_FLOAT_EQ(g_aigAIFilterGlobalObject.m_visionTo.y, 5.0f);
    g_aigAIFilterGlobalObject.m_visionBlocked = true;
    EXPECT_EQ(query_int(23, m_propScript, 1.5f), 0);
    EXPECT_EQ(query_int(23, m_triggerOnly, 1.5f), 0) << "no node";

    // Codes 27 and 28 pass 50 as radians: about 15 degrees either side; code 29 50 degrees.
    ai.SetNode(&m_soldiers[0]);
    auto targetNode = std::make_unique<CStaticObject>();
    CStaticObject& target = *targetNode;
    BSGO_Dummy targetGO;
    targetGO.SetSceneNode(&target);
    BSObject* targetScript = host->start("QuerySelf", nullptr, &targetGO);
    // An angle of 50 radians is 0.265 short of eight full turns, and a cosine sees only that
    // remainder, about 15.2 degrees. That is why 15 degrees is seen and 20 is not for codes 27 and
    // 28, while code 29 separates 45 from 55.
    const struct {
        int code;
        float degrees;
        s32 seen;
    } fov[] = {{27, 15.0f, 1}, {28, 15.0f, 1}, {27, 20.0f, 0}, {28, 20.0f, 0}, {29, 45.0f, 1}, {29, 55.0f, 0}};
    for (const auto& c : fov) {
        // Places the target on a circle of radius 10 around soldier 0, with angle 0 on +y. The
        // range asked for is 20, so the angle alone decides the answer.
        target.m_matrix.SetPos(CVector3(10.0f * std::sin(c.degrees * kDegree), 10.0f * std::cos(c.degrees * kDegree), 0));
        // Code 29 takes its target as a node, the other two through the script object, so the node
        // is passed for 29 only.
        EXPECT_EQ(query_int(c.code, targetScript, 20.0f, c.code == 29 ? &target : nullptr), c.seen)
            << c.code << " at " << c.degrees;
    }
    // The last call was code 29's, so this is 50 degrees in radians, as a half angle.
    EXPECT_FLOAT_EQ(ai.m_perception.calls.lastHalfAngle, 0.8726647f);
    EXPECT_FLOAT_EQ(ai.m_perception.calls.lastRange, 20.0f);
    EXPECT_EQ(query_int(29, nullptr, 20.0f, nullptr), 0) << "node 0";
    EXPECT_EQ(ask(BIFunc_GetObjInfo, {29, 0, fbits(20.0f)}, &m_soldiers[0]), 0);
    EXPECT_EQ(query_int(30, nullptr, 0.0f, nullptr), 0) << "node 0";
    ai.m_perception.reachable = true;
    EXPECT_EQ(query_int(30, nullptr, 0.0f, &m_prop), 1);
    EXPECT_FLOAT_EQ(ai.m_perception.calls.lastPosition.y, 5.0f);

    // Codes 24-26: the last-seen position and the line of sight.
    ai.m_targeting.m_target = CAITarget(&m_ai[1]);
    // Code 3 answers with the target's script object, which it can reach only through this link.
    m_ai[1].m_pScriptObject = m_soldierScripts[1];
    EXPECT_FLOAT_EQ(query_float(24, nullptr), 0.0f) << "nothing seen yet";
    ai.m_targeting.SetLastSeenTargetPosition(CVector3(10.0f, 3.0f, 4.0f));
    // The 5 is measured from the target, not from the asking soldier: soldier 1 stands at (10, 0,
    // 0), so (10, 3, 4) is 3 and 4 away from it. From soldier 0 it would be about 11.2.
    EXPECT_FLOAT_EQ(query_float(24, nullptr), 5.0f);
    ai.m_perception.inLineOfSight = true;
    EXPECT_EQ(query_int(25, nullptr, 12.0f), 1);
    EXPECT_FLOAT_EQ(ai.m_perception.calls.lastRange, 12.0f);
    EXPECT_EQ(query_int(26, m_propScript, 7.0f), 1);
    EXPECT_FLOAT_EQ(ai.m_perception.calls.lastRange, 7.0f);
    EXPECT_EQ(query_int(3, m_propScript), word(m_soldierScripts[1]));
    EXPECT_EQ(query_int(3, nullptr), 0) << "obj 0";

    // Bearings: the guess straight right, the objective straight ahead, the move point behind.
    ai.m_targeting.SetLastSeenTargetPosition(CVector3(5.0f, 0.0f, 0.0f));
    EXPECT_NEAR(std::abs(query_float(17, nullptr)), kPi / 2, 1e-4f);
    ai.m_targeting.SetLastSeenTargetPosition(CVector3(0.0f, 5.0f, 5.0f));
    // Code 18 is the vertical counterpart of 17: 5 ahead and 5 up is an eighth of a turn. Only the
    // size is checked, not the sign.
    EXPECT_NEAR(std::abs(query_float(18, nullptr)), kPi / 4, 1e-4f) << "45 degrees up";
    ai.m_locomotion.SetCurrentObjectivePosition(CVector3(0.0f, 8.0f, 0.0f));
    EXPECT_NEAR(query_float(21, nullptr), 0.0f, 1e-4f);
    EXPECT_FALSE(info(20, nullptr, 0, &m_soldiers[0]).isFloat) << "a game object without move point words";
    // The host outlives this test body, while targetGO and the node are locals, so the script
    // bound to them has to go first.
    host->destroy(targetScript);
}

// Pins down the fallback of each code when its object, node, trigger or AI object is absent.
// Scripts can ask about anything, so these cases must return quietly, and a change that turns an
// unset result into a float 0.0 is caught too.
TEST_F(ObjectQueries, CodesWithoutWhatTheyMeasureSetNothing) {
    // Each row: nothing set, so int 0 (a float 0.0 would be flagged).
    const struct {
        const char* what;
        int code;
        BSObject* obj;
        ISceneNode* q;
    } cases[] = {
        {"no script position", 10, nullptr, &m_soldiers[0]},
        {"an object with neither node nor trigger", 11, m_bare, &m_soldiers[0]},
        {"an object with neither node nor trigger", 13, m_bare, &m_soldiers[0]},
        {"no guess position", 17, nullptr, &m_soldiers[0]},
        {"no guess position", 18, nullptr, &m_soldiers[0]},
        {"no querying node", 14, m_propScript, nullptr},
        {"no querying node", 16, m_propScript, nullptr},
        {"no querying node", 21, nullptr, nullptr},
        {"no querying node", 37, m_propScript, nullptr},
        {"no AI object", 24, nullptr, &m_prop},
        {"no AI object", 27, m_propScript, &m_prop},
        {"no AI object", 3, m_propScript, &m_prop},
        {"a team without an AI object", 61, m_propScript, &m_soldiers[0]},
        {"no trigger", 64, m_propScript, &m_soldiers[0]},
        {"obj 0", 60, nullptr, &m_soldiers[0]},
        {"obj 0", 63, nullptr, &m_soldiers[0]},
        {"no static object", 80, m_soldierScripts[1], &m_soldiers[0]},
    };
    for (const auto& c : cases) {
        const SObjInfo out = info(c.code, c.obj, 1.0f, c.q);
        EXPECT_FALSE(out.isFloat) << c.what << ", code " << c.code;
        EXPECT_EQ(out.i, 0) << c.what << ", code " << c.code;
    }
    // Codes 35 and 38 give 0.0 without the object's node.
    for (int code : {35, 38}) {
        // Unlike the codes above, these do answer, so isFloat must be true although the value is
        // the same zero.
        const SObjInfo out = info(code, m_triggerOnly, 0.0f, &m_soldiers[0]);
        EXPECT_TRUE(out.isFloat);
        EXPECT_EQ(out.f, 0.0f);
    }
    // Health and hit points without player 0: 0.0.
    g_scene.Reset();
    // m_player still exists here; it is only no longer in the scene. The answer is a float 0.0,
    // not an unset result.
    EXPECT_EQ(query_float(44, nullptr), 0.0f);
    EXPECT_EQ(query_float(45, nullptr), 0.0f);
}

// --- SetObjInfo and the target queries -------------------------------------------------------------

TEST_F(ObjectQueries, SetObjInfoHealsWeaponsAndTellsTheLastSeenPosition) {
    // Starting from 40 each time: -1000 stops at 0, 25 gives 65, and a million stops at the
    // trigger's "HitPoints" of 100.
    const struct {
        s32 value;
        float health;
    } heal[] = {{-1000, 0.0f}, {25, 65.0f}, {1000000, 100.0f}};
    for (const auto& c : heal) {
        m_player.m_bsgoPlayer.SetScriptFloat(0, 40.0f);
        // Neither an object nor a node is given: value 2 acts on player 0 whoever asks. The result
        // 1 says that it was done.
        EXPECT_EQ(ask(BIFunc_SetObjInfo, {2, 0, c.value}, nullptr), 1);
        EXPECT_FLOAT_EQ(m_player.m_bsgoPlayer.GetScriptFloat(0), c.health) << c.value;
    }
    // 130: slot 2 (bit 7 cleared), hand 1; not a soldier: nothing.
    EXPECT_EQ(ask(BIFunc_SetObjInfo, {4, 0, 130}, &m_soldiers[1]), 1);
    EXPECT_EQ(m_soldiers[1].m_currentWeapon, 2);
    EXPECT_EQ(ask(BIFunc_SetObjInfo, {4, 0, 1}, &m_prop), 0);
    // The soldier form names its soldier by word, so the null node does not stop it, and soldier
    // 2's weapon changes although soldier 0 is the running object.
    EXPECT_EQ(ask(BIFunc_Soldier_SetObjInfo, {word(m_soldierScripts[2]), 4, 0, 1}, nullptr), 1);
    EXPECT_EQ(m_soldiers[2].m_currentWeapon, 1);
    // 6: the prop's node raised by 0.5, else the trigger's position; result 0.
    EXPECT_EQ(ask(BIFunc_SetObjInfo, {6, word(m_propScript), 0}, &m_soldiers[0]), 0);
    CVector3 seen;
    ASSERT_TRUE(m_ai[0].m_targeting.IsLastSeenTargetPositionSet());
    m_ai[0].m_targeting.GetLastSeenTargetPosition(seen);
    EXPECT_FLOAT_EQ(seen.z, 2.5f);
    ask(BIFunc_SetObjInfo, {6, word(m_triggerOnly), 0}, &m_soldiers[0]);
    m_ai[0].m_targeting.GetLastSeenTargetPosition(seen);
    // The trigger's position is taken as it is; only a node's is raised, so z stays 0 here against
    // the 2.5 above.
    EXPECT_FLOAT_EQ(seen.x, 3.0f);
    EXPECT_FLOAT_EQ(seen.z, 0.0f);
    EXPECT_EQ(ask(BIFunc_SetObjInfo, {5, 0, 1}, &m_soldiers[0]), 0);
    // Without player 0 nothing is healed.
    g_scene.Reset();
    EXPECT_EQ(ask(BIFunc_SetObjInfo, {2, 0, 10}, nullptr), 0);
}

// "HitPoints" as each layout stores it: the sample disc's player start holds a float, an integer
// field and a fixed record's signed byte the number itself. Each answers codes 45, 70 and 71 and
// caps the healing of SetObjInfo 2 at that number.
TEST_F(ObjectQueries, HitPointsAreReadAsTheirLayoutStoresThem) {
    // A fixed record built by hand: size, layout version and kind are filled in as in stored data.
    // The value 120 fits a signed byte, whose largest value is 127, so all three layouts can hold
    // the same number and share one set of expectations.
    KVT_mechanic_Struct fixed{};
    fixed.core.header.size = sizeof fixed;
    fixed.core.header.layoutVersion = BPD_LAYOUT_VERSION;
    fixed.core.header.kind = KIND_MECHANIC;
    fixed.hitPoints = 120;
    TriggerObject& trigger = m_triggers[kPlayer];
    const struct {
        const char* layout;
        std::function<void()> store;
    } layouts[] = {
        {"flexible float",
         [&] { (m_flex[0] = std::make_unique<FlexTrigger>(trigger))->SetFloat("HitPoints", 120.0f); }},
        {"flexible int",
         [&] { (m_flex[0] = std::make_unique<FlexTrigger>(trigger))->SetInt("HitPoints", 120); }},
        {"fixed byte",
         [&] {
             // Clearing the flag and pointing the trigger at the record must go together, because
             // the flag tells which layout m_pData has. This layout is last in the table, so no
             // later one has to undo it.
             trigger.m_uFlags &= ~TRIGGER_FLEXIBLE;
             trigger.m_pData = &fixed;
         }},
    };
    // The number is read as a float by code 45 and as an integer by 70 and 71. A float's bits
    // taken for an integer, or the reverse, would miss 120 in one of them.
    for (const auto& l : layouts) {
        l.store();
        EXPECT_FLOAT_EQ(query_float(45, nullptr), 120.0f) << l.layout;
        EXPECT_EQ(query_int(70, m_playerScript), 120) << l.layout;
        EXPECT_EQ(query_int(71, m_playerScript), 120) << l.layout;
        m_player.m_bsgoPlayer.SetScriptFloat(0, 40.0f);
        EXPECT_EQ(ask(BIFunc_SetObjInfo, {2, 0, 1000000}, nullptr), 1);
        EXPECT_FLOAT_EQ(m_player.m_bsgoPlayer.GetScriptFloat(0), 120.0f) << l.layout;
    }
}

// The target starts unset, then becomes an AI object, then a script without one, and each kind is
// measured differently. These rows find the asking soldier by its word, so no node is passed.
TEST_F(ObjectQueries, TargetAndBearingQueries) {
    CAITargeting& targeting = m_ai[0].m_targeting;
    const s32 soldier = word(m_soldierScripts[0]);
    EXPECT_EQ(ask(BIFunc_GetTargetFor, {soldier}, nullptr), 0);
    EXPECT_EQ(as_float(ask(BIFunc_GetTargetRangeFor, {soldier}, nullptr)), 0.0f) << "no target";
    m_ai[2].m_pScriptObject = m_soldierScripts[2];
    targeting.m_target = CAITarget(&m_ai[2]);
    EXPECT_EQ(ask(BIFunc_GetTargetFor, {soldier}, nullptr), word(m_soldierScripts[2]));
    EXPECT_FLOAT_EQ(as_float(ask(BIFunc_GetTargetRangeFor, {soldier}, nullptr)), 20.0f);
    // A non-AI target is measured at its last-seen position.
    targeting.m_target = CAITarget::NonAI(m_propScript);
    // A range of 3 can only come from this point: the prop itself is the root of 29, about 5.4,
    // away.
    targeting.SetLastSeenTargetPosition(CVector3(0.0f, 0.0f, 3.0f));
    EXPECT_FLOAT_EQ(as_float(ask(BIFunc_GetTargetRangeFor, {soldier}, nullptr)), 3.0f);
    // The bearing is taken to the modified target position, which differs from the last-seen
    // position used for the range. At x -4 it is a quarter turn to the side.
    targeting.m_vModifiedTargetPosition.Set(-4.0f, 0.0f, 0.0f);
    EXPECT_NEAR(std::abs(as_float(ask(BIFunc_GetTargetRelativeBearingFor, {soldier}, nullptr))), kPi / 2, 1e-4f);
    EXPECT_NEAR(as_float(ask(BIFunc_GetRelativeBearingBetween, {soldier, word(m_propScript)}, nullptr)), 0.0f, 1e-4f);
    EXPECT_EQ(as_float(ask(BIFunc_GetRelativeBearingBetween, {soldier, word(m_bare)}, nullptr)), 0.0f);
    // From soldier 0's trigger (at the origin) to soldier 2.
    EXPECT_FLOAT_EQ(as_float(ask(BIFunc_GetDistanceToObjectFromTrigger, {word(m_soldierScripts[2])}, nullptr)), 20.0f);
    // The second object needs a node: its trigger, 5 units away, is not used as a fallback, and
    // the answer is 0.0.
    EXPECT_EQ(as_float(ask(BIFunc_GetDistanceToObjectFromTrigger, {word(m_triggerOnly)}, nullptr)), 0.0f);

    // The speed relative to the player; an animated character gets the warning and 0.0.
    m_prop.m_velocity.Set(0.0f, 3.0f, 0.0f);
    m_player.m_worldVelocity.Set(0.0f, -1.0f, 0.0f);
    // The velocities are subtracted as vectors before the length is taken: 3 against -1 along y
    // gives 4.
    EXPECT_FLOAT_EQ(as_float(ask0(BIFunc_GetSpeedRelativeToPlayer, &m_prop)), 4.0f);
    EXPECT_EQ(as_float(ask0(BIFunc_GetSpeedRelativeToPlayer, &m_soldiers[1])), 0.0f);
    // Exactly one line, so the static prop asked just before did not cause the warning.
    EXPECT_EQ(console_test::CountOf(reports(), "Non static object calling GetSpeedRelativeToPlayer()! \n"), 1u);
}

// --- collision, gravity and ground ---------------------------------------------------------------------

TEST_F(ObjectQueries, CollisionSwitchesChangeOnlyTheIdsTheyOwn) {
    CSoldierObject& s = m_soldiers[1];
    // Switching on turns 2 into 13 and switching off turns 13 back into 2. The other rows hold an
    // id that the switch does not own, or one already in the wanted state, and must come out
    // unchanged.
    const struct {
        int before;
        s32 on;
        int after;
    } hd[] = {{2, 1, 13}, {13, 0, 2}, {2, 0, 2}, {25, 1, 25}, {-1, 1, -1}};
    for (const auto& c : hd) {
        s.SetCollisionId(static_cast<EClsnId>(c.before));
        run(BIFunc_SetHDCollision, {c.on}, &s);
        EXPECT_EQ(static_cast<int>(s.GetCollisionId()), c.after) << c.before << " " << c.on;
    }
    // The table's last row left the id at -1. This switch goes to 25 for off and 2 for on.
    run(BIFunc_SetCollisionToPlayer, {0}, &s);
    EXPECT_EQ(static_cast<int>(s.GetCollisionId()), 25);
    run(BIFunc_SetCollisionToPlayer, {1}, &s);
    EXPECT_EQ(static_cast<int>(s.GetCollisionId()), 2);
    run(BIFunc_DisableCollision, {}, &s);
    EXPECT_EQ(static_cast<int>(s.GetCollisionId()), -1);

    // SetCollision(0, 1) on each soldier by its AI team; a type outside the table gives -1.
    const int byTeam[] = {7, 5, 2};
    for (int team = 0; team < 3; ++team) {
        // Object word 0 means the running object, so each soldier's own script is passed as
        // `self`; with the default, all three calls would act for soldier 0.
        run(BIFunc_SetCollision, {0, 1}, &m_soldiers[team], m_soldierScripts[team]);
        EXPECT_EQ(static_cast<int>(m_soldiers[team].GetCollisionId()), byTeam[team]) << team;
    }
    run(BIFunc_SetCollision, {word(m_soldierScripts[2]), 40}, nullptr);
    EXPECT_EQ(static_cast<int>(m_soldiers[2].GetCollisionId()), -1);
    run(BIFunc_SetCollision, {word(m_propScript), 3}, nullptr);
    EXPECT_EQ(static_cast<int>(m_prop.GetCollisionId()), 15) << "no binding: the node itself";

    // The player's collision types.
    const struct {
        s32 type;
        int id;
    } player[] = {{0, 1}, {2, 21}, {1, -1}};
    // The row takes neither object nor node and acts on player 0. Type 1 gives -1 here.
    for (const auto& c : player) {
        run(BIFunc_SetPlayerCollision, {c.type}, nullptr);
        EXPECT_EQ(static_cast<int>(m_player.GetCollisionId()), c.id) << c.type;
    }
}

TEST_F(ObjectQueries, GravityGroundPushingDamageAndShadowSwitches) {
    CSoldierObject& s = m_soldiers[0];
    run(BIFunc_SetGravity, {0}, &s);
    // Any nonzero word switches the check on and is stored as 1, not as 7.
    run(BIFunc_SetGroundCheck, {7}, &s);
    EXPECT_EQ(s.m_gravityEnabled, 0);
    EXPECT_EQ(s.m_groundDetection, 1);
    run(BIFunc_SetGravity, {1}, &m_prop); // no animated object: nothing

    // With object word 0 and no node, the row must reach soldier 0 through the running object.
    run(BIFunc_SetCanBePushed, {0, 0}, nullptr); // 0: the current object, soldier 0
    EXPECT_EQ(s.m_canBePushed, 0);
    run(BIFunc_SetCanBePushed, {word(m_soldierScripts[1]), 0}, nullptr);
    EXPECT_EQ(m_soldiers[1].m_canBePushed, 0);

    // Bit 0 of the switch word.
    run(BIFunc_PathMechAllowCollisionDamage, {3}, &m_prop);
    EXPECT_TRUE(m_prop.m_flags & CStaticObject::FLAG_COLLISION_DAMAGE);
    // The word 2 is nonzero but has bit 0 clear, so it switches the damage off; a plain test for
    // nonzero would leave it on.
    run(BIFunc_PathMechAllowCollisionDamage, {2}, &m_prop);
    EXPECT_FALSE(m_prop.m_flags & CStaticObject::FLAG_COLLISION_DAMAGE);

    // In shadow through the player's AI doodad; off resets the factor to 1.0; no AI: nothing.
    m_player.m_aiDoodad.Init(&m_player);
    // Fatal on purpose, since the next line dereferences the pointer.
    ASSERT_NE(m_player.m_aiDoodad.GetAIObject(), nullptr);
    CAIObject& playerAI = *m_player.m_aiDoodad.GetAIObject();
    run(BIFunc_SetInShadow, {1, fbits(0.25f)}, &m_player);
    EXPECT_EQ(playerAI.m_inShadow, 1);
    EXPECT_FLOAT_EQ(playerAI.m_shadowFactor, 0.25f);
    // The factor in the second argument is ignored when switching off, hence 1.0 and not 0.25
    // below.
    run(BIFunc_SetInShadow, {0, fbits(0.25f)}, &m_player);
    EXPECT_EQ(playerAI.m_inShadow, 0);
    EXPECT_FLOAT_EQ(playerAI.m_shadowFactor, 1.0f);
    // After this the reference playerAI must not be used. The call that follows checks only that
    // the row returns normally with no AI object.
    m_player.m_aiDoodad.CleanUp();
    EXPECT_EQ(m_player.m_aiDoodad.GetAIObject(), nullptr);
    run(BIFunc_SetInShadow, {1, fbits(0.5f)}, &m_player);
}

TEST_F(ObjectQueries, InducedGroundCheckLandsOnlyASoldierOnTheFloorThisFrame) {
    CSoldierObject& s = m_soldiers[0];
    // In mid-air after its first update the on-floor (no gravity this frame) flag is clear.
    s.m_onFloor = 0;
    s.m_hurtling = 1;
    run(BIFunc_InduceGroundCheck, {}, &s);
    // No event and m_hurtling untouched: in mid-air the row has no effect at all.
    EXPECT_TRUE(host->events().empty());
    EXPECT_EQ(s.m_hurtling, 1);
    s.m_onFloor = 1;
    run(BIFunc_InduceGroundCheck, {}, &s);
    EXPECT_EQ(host->events(), std::vector<uint16_t>{kLandedEvent}) << "raised at once";
    EXPECT_EQ(s.m_hurtling, 0);
    // The running script is still soldier 0, which would record the event, so the unchanged count
    // shows that the node's type stopped it.
    run(BIFunc_InduceGroundCheck, {}, &m_prop);
    EXPECT_EQ(host->events().size(), 1u);
}

// --- view, sound and debug -----------------------------------------------------------------------------

TEST_F(ObjectQueries, TheGameFieldOfViewHoldsWhileOverriddenAndReturnsAfter) {
    run(BIFunc_SetGameFOV, {fbits(60.0f), 1}, nullptr);
    EXPECT_FLOAT_EQ(m_player.m_fieldOfView, 60.0f);
    // Runs the per-frame view update by hand, choosing the target and then moving toward it.
    // Thirty frames of 2.0 are enough for the view to settle, so an override that did not hold
    // would show as a drift from 60.
    for (int frame = 0; frame < 30; ++frame) {
        m_player.UpdateFieldOfViewTarget(2.0f);
        m_player.AdvanceFieldOfView(2.0f);
    }
    EXPECT_FLOAT_EQ(m_player.m_fieldOfView, 60.0f) << "the override holds it";
    run(BIFunc_SetGameFOV, {fbits(60.0f), 0}, nullptr);
    for (int frame = 0; frame < 30; ++frame) {
        m_player.UpdateFieldOfViewTarget(2.0f);
        m_player.AdvanceFieldOfView(2.0f);
    }
    EXPECT_FLOAT_EQ(m_player.m_fieldOfView, 35.0f);
    // A value that is no number leaves the view.
    run(BIFunc_SetGameFOV, {fbits(std::nanf("")), 1}, nullptr);
    EXPECT_FLOAT_EQ(m_player.m_fieldOfView, 35.0f);
    // The refused call had asked for the override as well, so the flag must stay clear too.
    EXPECT_EQ(m_player.m_fovOverride, 0);

    // The clip distance: perspective, marked for a new projection; a distance not beyond the near
    // plane is refused.
    CCamera& camera = m_player.m_camera;
    // Sets the opposite of what the row should leave behind, so that the checks below cannot pass
    // by accident.
    camera.m_projection = CCamera::PROJECTION_ORTHOGRAPHIC;
    camera.m_bProjectionChanged = 0;
    run(BIFunc_ChangeClipPlane, {fbits(500.0f)}, nullptr);
    EXPECT_FLOAT_EQ(camera.m_far, 500.0f);
    EXPECT_TRUE(camera.IsPerspective());
    EXPECT_TRUE(camera.ProjectionChanged());
    EXPECT_EQ(camera.m_bCameraToClipValid, 0);
    // The refusal also covers infinity, which is beyond the near plane but would make no usable
    // projection; the earlier 500 must survive each attempt.
    for (float bad : {0.0f, -3.0f, std::numeric_limits<float>::infinity()}) {
        run(BIFunc_ChangeClipPlane, {fbits(bad)}, nullptr);
        EXPECT_FLOAT_EQ(camera.m_far, 500.0f) << bad;
    }
}

TEST_F(ObjectQueries, LetterboxRowsReachPlayerZerosDisplay) {
    run(BIFunc_DisplayLetterbox, {5}, nullptr);
    // The word 5 is stored as 1: any nonzero value shows the bars.
    EXPECT_EQ(m_player.m_hud.m_bLetterbox, 1);
    run(BIFunc_LetterboxTransition, {30, 3}, nullptr);
    EXPECT_EQ(m_player.m_hud.m_eLetterboxStyle, LETTERBOX_GROW);
    EXPECT_FLOAT_EQ(m_player.m_hud.m_fLetterboxRate, 1.0f / 30.0f) << "the bars grow in over 30 ticks";
    // The bar edges belong to the class and not to the player's display, so only the change from
    // these starting values is checked.
    float top = 0.0f, bottom = 0.0f;
    CHeadsUpDisplay::GetLetterboxBarEdges(top, bottom);
    run(BIFunc_ChangeLetterboxWidth, {fbits(-0.5f)}, nullptr);
    float wideTop = 0.0f, wideBottom = 0.0f;
    CHeadsUpDisplay::GetLetterboxBarEdges(wideTop, wideBottom);
    EXPECT_FLOAT_EQ(wideTop, top + 0.5f) << "a negative width thickens the bars";
    EXPECT_FLOAT_EQ(wideBottom, bottom - 0.5f);
    // Adds back the 0.5 that the row took off. The bars are shared by the whole test run, and
    // TearDown does not restore them.
    ChangeLetterboxWidth(-0.5f * -1.0f); // the template is the run's: put it back
    run(BIFunc_DisplayLetterbox, {0}, nullptr);
    EXPECT_EQ(m_player.m_hud.m_bLetterbox, 0);

    // Without player 0 the view and letterbox rows do nothing.
    g_scene.Reset();
    // Cleared first, because the earlier transition left LETTERBOX_GROW here and the check below
    // could not tell whether the row had done anything.
    m_player.m_hud.m_eLetterboxStyle = LETTERBOX_NONE;
    run(BIFunc_DisplayLetterbox, {1}, nullptr);
    run(BIFunc_LetterboxTransition, {10, 1}, nullptr);
    run(BIFunc_SetGameFOV, {fbits(80.0f), 1}, nullptr);
    run(BIFunc_ChangeClipPlane, {fbits(90.0f)}, nullptr);
    EXPECT_EQ(m_player.m_hud.m_bLetterbox, 0);
    EXPECT_EQ(m_player.m_hud.m_eLetterboxStyle, LETTERBOX_NONE);
    EXPECT_NE(m_player.m_fieldOfView, 80.0f);
    EXPECT_NE(m_player.m_camera.m_far, 90.0f);
    EXPECT_EQ(ask(BIFunc_SetWeaponEnable, {0x1234, 1}, &m_prop), 0) << "no player";
    EXPECT_EQ(ask(BIFunc_SetWeaponEnable, {0x1234, 1}, &m_player), 0) << "no such weapon";
}

TEST_F(ObjectQueries, VoicesSoundContextAndDebugRows) {
    CSoldierObject& s = m_soldiers[0];
    // Stopping replaces the handle with -12, and stopping again still answers 1. An object that is
    // no soldier also answers 1 to a stop, but gives -1 as its handle.
    s.m_voiceHandle = 120;
    EXPECT_EQ(ask0(BIFunc_GetVoiceHandle, &s), 120);
    EXPECT_EQ(ask0(BIFunc_StopCurrentVoice, &s), 1);
    EXPECT_EQ(ask0(BIFunc_StopCurrentVoice, &s), 1);
    EXPECT_EQ(ask0(BIFunc_GetVoiceHandle, &s), -12);
    EXPECT_EQ(ask0(BIFunc_StopCurrentVoice, &m_prop), 1);
    EXPECT_EQ(ask0(BIFunc_GetVoiceHandle, &m_prop), -1);

    const int zone = g_SoundMan.m_soundZone;
    run(BIFunc_SetSoundZone, {4}, nullptr);
    EXPECT_EQ(g_SoundMan.m_soundZone, 4);
    g_SoundMan.m_soundZone = zone;

    const int disabled = g_bDisableSound;
    // Sound is switched on for the call so that the row does its work. The mission and level set
    // next are what it must copy to g_CurrentMission and g_CurrentLevel beside the bank number.
    g_bDisableSound = 0;
    g_GameSettings.SetCurrentMissionAndLevel(2, 3);
    run(BIFunc_LoadOneShotSoundBank, {6}, nullptr);
    EXPECT_EQ(g_CurrentSoundBank, 6);
    EXPECT_EQ(g_CurrentMission, 2);
    EXPECT_EQ(g_CurrentLevel, 3);
    EXPECT_EQ(g_SoundMan.m_oneShotBankId, 6);
    // These are globals that the fixture's TearDown does not touch, so the test itself leaves them
    // as other tests expect.
    g_SoundMan.m_oneShotBankId = -1;
    g_OneShotLoadState = 2;
    g_bDisableSound = disabled;

    // The break point's line; the debug rows only pop what the script declared.
    run(BIFunc_BreakPoint, {}, nullptr);
    EXPECT_EQ(console_test::CountOf(reports(), "break point!\n"), 1u);
    // Three arguments are declared and popped for each row; the empty stack checked in run() is
    // the whole test.
    for (BSBuiltInFunction f : {BIFunc_DebugTTYPrint, BIFunc_AILog, BIFunc_ScriptError, BIFunc_DebugInitFromTrigger})
        run(f, {1, 2, 3}, nullptr);
}

// --- faces ---------------------------------------------------------------------------------------------

// A seed whose next draws, mod 100, are `draws` (the generator steps its low two bits by one, so
// consecutive draws differ by one modulo 4).
unsigned seed_for(std::initializer_list<int> draws) {
    // Tries seeds in order and reseeds for each, so a failed attempt leaves nothing behind for the
    // next. An empty list matches seed 1 at once, and 0 means that no seed was found. The
    // generator has already given out the draws when this returns, so the caller must seed again.
    for (unsigned seed = 1; seed < 5000000; ++seed) {
        MathFunSRandom(seed);
        bool all = true;
        // Since 4 divides 100, the remainder modulo 100 keeps the low two bits. A second draw must
        // therefore be one more than the first modulo 4: 50 and 31 leave 2 and 3, 51 and 28 leave
        // 3 and 0. A pair that breaks this is never found.
        for (int d : draws) all = all && MathFunRandomUI32Raw() % 100 == d;
        if (all) return seed;
    }
    return 0;
}

TEST_F(ObjectQueries, MoodsPickExpressionJawAndBlinkByChance) {
    // The draws sit on both sides of the limits. For mood 5, 19 and 20 differ in jaw and blink,
    // and 60 changes the expression. For mood 1, first draws of 50 and 51 give expression 1, while
    // 49 and 10 give 3; the second draw's limit for the jaw differs between them, so 31 gives jaw
    // 5 after the one and 51 gives jaw 6 after the other. Mood 42 shows the fallback for an
    // unknown number.
    const struct {
        s32 mood;
        std::initializer_list<int> draws;
        int expression;
        float weight;
        int jaw;
        int blink;
    } cases[] = {
        {5, {19}, 8, 0.7f, 4, 8},  {5, {20}, 8, 0.7f, 0, 7},      {5, {60}, 11, 0.8f, 1, 0},
        {4, {}, 8, 0.7f, 0, 7},    {0, {50}, 4, 1.0f, 6, 1},      {0, {49}, 4, 1.0f, 5, 1},
        {1, {50, 31}, 1, 1.0f, 5, 3}, {1, {49, 46}, 3, 1.0f, 5, 3}, {1, {10, 51}, 3, 1.0f, 6, 3},
        {1, {51, 28}, 1, 1.0f, 6, 3},
        {2, {19}, 13, 1.0f, 3, 4}, {2, {59}, 13, 1.0f, 2, 4},     {3, {50}, 8, 0.7f, 1, 0},
        {3, {0}, 11, 1.0f, 1, 0},  {6, {}, 8, 1.0f, 7, 3},        {42, {}, 0, 1.0f, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mood " << c.mood);
        // A new soldier for each case, so that no face is left over from the mood before.
        CSoldierObject fresh;
        const unsigned seed = seed_for(c.draws);
        ASSERT_NE(seed, 0u);
        // Rewinds to the start of the sequence that seed_for used up; without it the row would get
        // the draws after the wanted ones.
        MathFunSRandom(seed);
        run(BIFunc_SetMood, {c.mood}, &fresh);
        EXPECT_EQ(fresh.m_expression, c.expression);
        EXPECT_FLOAT_EQ(fresh.m_expressionTarget, c.weight);
        EXPECT_EQ(static_cast<int>(fresh.m_jaw.m_type), c.jaw);
        // The blink pattern as SetBlink leaves it.
        CSoldierObject reference;
        // Compared with a soldier set directly, so the test fixes which pattern a mood picks and
        // not the pattern's own numbers.
        reference.SetBlink(c.blink);
        EXPECT_EQ(fresh.m_blinkPhase[0], reference.m_blinkPhase[0]);
        EXPECT_EQ(fresh.m_blinkMaxPause, reference.m_blinkMaxPause);
    }
    // Not a soldier: nothing, and no draw.
    MathFunSRandom(7);
    // The next draw must equal the first one after the same seed, so a row that drew before
    // checking the node would fail here.
    run(BIFunc_SetMood, {1}, &m_prop);
    const int next = MathFunRandomUI32Raw();
    MathFunSRandom(7);
    EXPECT_EQ(MathFunRandomUI32Raw(), next);
}

TEST_F(ObjectQueries, ExpressionBlinkAndJawRows) {
    CSoldierObject& s = m_soldiers[1];
    // The result is -1 even on success, so scripts cannot learn from it whether the expression was
    // taken; the fields are checked instead.
    EXPECT_EQ(ask(BIFunc_SetExpression, {6, fbits(0.5f)}, &s), -1);
    EXPECT_EQ(s.m_expression, 6);
    EXPECT_FLOAT_EQ(s.m_expressionTarget, 0.5f);
    EXPECT_EQ(ask(BIFunc_SetExpression, {6, fbits(0.5f)}, &m_prop), -1) << "-1 whatever happens";
    run(BIFunc_SetJawMotion, {4}, &s);
    EXPECT_EQ(static_cast<int>(s.m_jaw.m_type), 4);
    run(BIFunc_SetBlinkState, {7}, &s);
    CSoldierObject reference;
    reference.SetBlink(7);
    // Checks the second blink phase, where the mood test checks the first.
    EXPECT_EQ(s.m_blinkPhase[1], reference.m_blinkPhase[1]);
}

} // namespace object_query_test
