// The cover-point behaviour of a soldier's AI object over cover points and an area network loaded
// from a written property file: selection by type and mode, the start and its events, the checks
// that end the stay, the out-of-area round robin, the script values and the final approach walked
// with the kinematic walker.
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/coverpointbehavior.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "tests/ai/network_fixture.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/kinematic_walker.h"
#include "tools/property/ai_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace coverpoint_behavior_test {

using tools::property::CoverPoint;
using Delivery = tools::script::ScriptHost::Delivery;
namespace tai = tools::ai;

// Runs a real soldier AI object against a fake enemy. The list of cover points, the scene, the
// clock and the collision hook are shared by the whole program, so they are put back between
// tests. LoadPoints supplies the points, TargetAt the threat and CoverWords the script values that
// steer the choice.
class CoverBehaviorTest : public ai_test::NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        g_scene.Reset();
        CAIObject::ResetGlobalList();
        CCoverpointBehavior::ResetCoverpoints();
        g_aigAIFilterGlobalObject.m_seconds = 0.0f;
        ASSERT_TRUE(m_host->load_simple_recorder("Recorder", {54, 55, 57, 60, 269, 270, 271, 272, 336}));
        // The script is started with m_gameObject so that the words written by CoverWords are
        // those the behaviour reads.
        m_soldierScript = m_host->start("Recorder", nullptr, &m_gameObject);
        ASSERT_NE(m_soldierScript, nullptr);
        m_soldier = std::make_unique<CAISoldierObject>(m_soldierScript);
        // TargetAt puts its object on team 1, which makes it an enemy of this soldier. The team
        // also decides which cover points the soldier may use.
        m_soldier->SetTeam(2);
        m_soldier->Init();
        m_soldier->SetHighLevelState(AI_STATE_ALERT);
    }
    void TearDown() override {
        // The soldier's targeting can still refer to m_target, so the soldier is destroyed first.
        m_soldier.reset();
        m_target.reset();
        CAIObject::ResetGlobalList();
        CCoverpointBehavior::ResetCoverpoints();
        // Clears the hook even when a test that installed one stops early.
        g_aigAIFilterGlobalObject.m_collisionTest = nullptr;
        g_aigAIFilterGlobalObject.m_seconds = 0.0f;
        g_scene.Reset();
        NetworkTest::TearDown();
    }

    // A point at (x, y) on the ground, facing `threat` so that it covers from there.
    static CoverPoint At(int id, float x, float y, const CVector3& threat = CVector3(0, 20, 0), int style = 0) {
        CoverPoint p;
        p.id = id;
        p.style = style;
        p.position[0] = x, p.position[1] = y, p.position[2] = 0.0f;
        // The facing is the unit vector from the point to the threat: from (0, -6) to (0, 20) the
        // length is 26 and the facing (0, 1).
        const float dx = threat.x - x, dy = threat.y - y, length = std::sqrt(dx * dx + dy * dy);
        // A point lying exactly on the threat has no direction; it keeps its default facing
        // instead of dividing by zero.
        if (length > 0.0f) p.facing[0] = dx / length, p.facing[1] = dy / length;
        return p;
    }
    // Loads the points on a 20 x 20 grid network around the origin (cells of 2 centred on even
    // coordinates) and registers them in order, each
    // with a script of its own.
    void LoadPoints(const std::vector<CoverPoint>& points) {
        tools::property::PropertyFile file;
        file.version = 13;
        file.areaNetwork = tai::build_area_network(tai::grid_areas(10, 10, 2.0f, -9.0f, -9.0f, 0.0f));
        tools::property::add_cover_points(file, points);
        // Every call replaces the earlier points, and trigger pointers taken before it must not be
        // used afterwards. Tests that load again therefore reset the cover-point list first.
        FreePropertyMemory();
        ASSERT_TRUE(LoadBytes(tools::property::write_property_file(file).bytes));
        for (const CoverPoint& p : points) {
            TriggerObject* trigger = Trigger(p.id);
            ASSERT_NE(trigger, nullptr);
            // The script is attached before the point is registered. Having one per point lets a
            // test tell events sent to the point from those sent to the soldier.
            trigger->m_pScriptObject = m_host->start("Recorder", trigger);
            EXPECT_TRUE(CCoverpointBehavior::RegisterCoverpoint(trigger));
        }
    }
    // Searches the loaded triggers for a flexible one with this id and returns null when there is
    // none.
    static TriggerObject* Trigger(int id) {
        for (int i = 0; i < g_pNumTriggers; ++i)
            if (g_pTriggerObjects[i].IsFlexible() && g_pTriggerObjects[i].GetID() == id) return &g_pTriggerObjects[i];
        return nullptr;
    }
    // Turns null into -1, so an expectation on an id fails with a readable value when no point was
    // chosen.
    static int IdOf(const CCoverPoint* point) { return point ? point->GetID() : -1; }
    CCoverpointBehavior& Cover() { return m_soldier->m_coverPoint; }
    // Moves the physics position and nothing else; area path finding does not hear of it until its
    // own update.
    void Place(const CVector3& at) { m_soldier->m_physics.UpdatePositionFrom(at); }
    // An enemy AI object at `at`, the soldier's current target.
    void TargetAt(const CVector3& at) {
        m_targetNode.position = at;
        // The enemy is created once. Later calls move its node and let PreUpdate carry the new
        // position over.
        if (!m_target) {
            m_target = std::make_unique<shooter_test::FakeAIObject>(nullptr, &m_targetNode);
            m_target->SetTeam(1);
            m_target->Init();
        }
        m_target->PreUpdate();
        m_soldier->GetTargeting()->SetTarget(m_target.get());
    }
    // Script words are raw 32-bit values, so the distance goes in as the bit pattern of the float.
    // A plain conversion would lose the fraction and turn 16.5 into 16.
    void CoverWords(s32 mode, float distance) {
        m_gameObject.SetScriptWord(BSGO_SOLDIER_WORD_COVER_MODE, static_cast<u32>(mode));
        m_gameObject.SetScriptWord(BSGO_SOLDIER_WORD_COVER_DISTANCE, std::bit_cast<u32>(distance));
    }
    // Keeps the order of delivery, so comparing the whole list also shows that no other recorded
    // event reached the object.
    std::vector<u16> EventsTo(BSObject* object) const {
        std::vector<u16> out;
        for (const Delivery& d : m_host->deliveries)
            if (d.object == object) out.push_back(d.event);
        return out;
    }

    BSGO_Soldier m_gameObject;
    BSObject* m_soldierScript = nullptr;
    std::unique_ptr<CAISoldierObject> m_soldier;
    // Declared before m_target, which keeps its address, so that it is destroyed after it.
    shooter_test::FakeMovingNode m_targetNode;
    std::unique_ptr<shooter_test::FakeAIObject> m_target;
};

// --- selection -------------------------------------------------------------------------------------

TEST_F(CoverBehaviorTest, EachTypeTakesPointsOnItsSideOfTheThreat) {
    // The soldier at the origin (from is 0.5 up); threats straight ahead on +y.
    const CVector3 from(0, 0, 0.5f), nearThreat(0, 20, 0), farThreat(0, 10, 0);
    // Direction and distance both count. At 6 to the side with the threat 20 away, a point belongs
    // to type 3; at 12 to the side with the threat 10 away, it belongs to type 2. Type 6 takes
    // every row but the last.
    struct Case {
        const char* what;
        CVector3 point, threat;
        std::vector<int> types; // the types that accept it
    } cases[] = {
        {"ahead", {0, 6, 0}, nearThreat, {1, 6}},
        {"beside", {6, 0, 0}, nearThreat, {3, 6}},
        {"behind", {0, -6, 0}, nearThreat, {5, 6}},
        {"beside, farther than the threat", {12, 0, 0}, farThreat, {2, 6}},
        {"behind, farther than the threat", {0, -12, 0}, farThreat, {4, 6}},
        {"ahead, past the threat's distance", {0, 4, 0}, CVector3(0, 6, 0), {}},
    };
    for (const Case& c : cases) {
        // The list still refers to triggers that LoadPoints is about to free, so it is emptied
        // first.
        CCoverpointBehavior::ResetCoverpoints();
        LoadPoints({At(1, c.point.x, c.point.y, c.threat)});
        // Types 0 and 7 are in no row's list, so they are expected to find nothing throughout.
        for (int type = 0; type <= 7; ++type) {
            const bool accepted = std::find(c.types.begin(), c.types.end(), type) != c.types.end();
            const CCoverPoint* got = CCoverpointBehavior::ChooseCoverPointByType(
                from, &c.threat, static_cast<ECoverPointSelectionType>(type), 625.0f, 900.0f, m_soldier.get());
            EXPECT_EQ(got != nullptr, accepted) << c.what << ", type " << type;
        }
    }
}

TEST_F(CoverBehaviorTest, TheListFilterAndTheNearestPoint) {
    const CVector3 from(0, 0, 0.5f), threat(0, 20, 0);
    CPlayerObject player;
    struct Case {
        const char* what;
        int team;
        void (*change)(TriggerObject* trigger, CPlayerObject& player);
        // Both limits are squares: 625 is 25 and 900 is 30. The last row gives 676, exactly the
        // square of the 26 between (0, -6) and (0, 20), and expects a refusal, so a point at the
        // limit is already too far.
        float maxSq, maxThreatSq;
        bool chosen;
    } cases[] = {
        {"a plain point", 0, nullptr, 625, 900, true},
        {"the soldier's team", 2, nullptr, 625, 900, true},
        {"another team", 1, nullptr, 625, 900, false},
        {"occupied", 0, [](TriggerObject* t, CPlayerObject&) { CCoverPoint(t).FlagAsOccupied(); }, 625, 900, false},
        {"out of area", 0, [](TriggerObject* t, CPlayerObject&) { CCoverPoint(t).SetOutOfArea(true); }, 625, 900, false},
        {"invalid", 0, [](TriggerObject* t, CPlayerObject&) { CCoverPoint(t).Invalidate(); }, 625, 900, false},
        {"the player within 3", 0, [](TriggerObject*, CPlayerObject& p) { p.SetPosition(CVector3(0, -4, 0)); }, 625,
         900, false},
        {"beyond the distance", 0, nullptr, 36.0f, 900, false},
        {"beyond the threat distance", 0, nullptr, 625, 676.0f, false},
    };
    for (const Case& c : cases) {
        g_scene.Reset();
        // Undoes the row that moves the player to (0, -4), 2 away from the point.
        player.SetPosition(CVector3(100, 100, 0));
        g_scene.AddPlayer(&player);
        CCoverpointBehavior::ResetCoverpoints();
        CoverPoint p = At(1, 0, -6, threat);
        p.team = c.team;
        LoadPoints({p});
        // Applied after loading because registering a point clears its run-time flags and would
        // wipe out the change.
        if (c.change) c.change(Trigger(1), player);
        const CCoverPoint* got = CCoverpointBehavior::ChooseCoverPointByType(from, &threat, COVER_SELECT_AWAY, c.maxSq,
                                                                            c.maxThreatSq, m_soldier.get());
        EXPECT_EQ(got != nullptr, c.chosen) << c.what;
    }
    g_scene.Reset();

    // The nearest wins; of two at the same distance, the first registered.
    CCoverpointBehavior::ResetCoverpoints();
    // Point 1 is 8 away on the ground, points 2 and 3 both about 6.7, so the order of registration
    // decides between the last two.
    LoadPoints({At(1, 0, -8, threat), At(2, 3, -6, threat), At(3, -3, -6, threat)});
    EXPECT_EQ(IdOf(CCoverpointBehavior::ChooseCoverPointByType(from, &threat, COVER_SELECT_AWAY, 625, 900,
                                                               m_soldier.get())),
              2);

    // The soldier's activity zone leaves out what lies outside it.
    m_soldier->GetActivityZone()->UseFixedCentre(CVector3(0, -8, 0), 1.0f);
    // The zone has a radius of 1 around point 1. Points 2 and 3 lie about 3.6 from its centre, so
    // the farthest of the three is all that remains.
    EXPECT_EQ(IdOf(CCoverpointBehavior::ChooseCoverPointByType(from, &threat, COVER_SELECT_AWAY, 625, 900,
                                                               m_soldier.get())),
              1);
}

TEST_F(CoverBehaviorTest, AThreatWithinFiveLeavesNoTypedPoint) {
    LoadPoints({At(1, 0, -6, CVector3(0, 4.9f, 0))});
    Place(CVector3(0, 0, 0));
    TargetAt(CVector3(0, 4.9f, 0.5f)); // 4.9 from the raised `from`
    for (int type = 0; type <= 6; ++type)
        EXPECT_EQ(Cover().ChooseCoverPoint(static_cast<ECoverPointSelectionType>(type), nullptr, 25.0f, 30.0f), nullptr)
            << "type " << type;

    // Without any threat the nearest usable point on the soldier's network is taken, whatever the type.
    m_soldier->GetTargeting()->SetTarget(nullptr);
    // This is the point that every type refused above: with no threat there is no side to compare,
    // so the type no longer matters.
    EXPECT_EQ(IdOf(Cover().ChooseCoverPoint(COVER_SELECT_TOWARD_FAR, nullptr, 25.0f, 30.0f)), 1);
    EXPECT_EQ(Cover().ChooseCoverPoint(COVER_SELECT_ANY, nullptr, 5.0f, 30.0f), nullptr) << "6 away, limit 5";
}

TEST_F(CoverBehaviorTest, TheModeSetsTheOrderOfTypes) {
    // Ahead (toward, near), behind near (5), behind far (4), beside (only 6 takes it: 3 is not tried).
    LoadPoints({At(1, 0, 5, CVector3(0, 12, 0)), At(2, -1, -4, CVector3(0, 12, 0)), At(3, 1, -14, CVector3(0, 12, 0)),
                At(4, 2, 0, CVector3(0, 12, 0))});
    Place(CVector3(0, 0, 0));
    TargetAt(CVector3(0, 12, 0));
    // With the threat 12 away, point 2 at about 4.1 counts as near and point 3 at about 14 as far.
    // Point 4, 2 away, is the nearest of all, yet modes 2 and 0 settle on a typed point before
    // type 6 gets a turn.
    struct Case {
        s32 mode;
        int id;
    } cases[] = {
        {2, 1}, // type 0 takes nothing, type 1 the point ahead
        {0, 2}, // type 5 before type 4
        {7, 4}, // type 6 alone: the nearest of all
    };
    for (const Case& c : cases) {
        // A limit of 30 keeps every point in play; the farthest from the threat, point 3, is about
        // 26 from it.
        CoverWords(c.mode, 30.0f);
        EXPECT_EQ(IdOf(Cover().ChooseCoverpoint()), c.id) << "mode " << c.mode;
    }
    // The threat distance of word 24 limits the points.
    CoverWords(0, 16.5f);
    // Point 2 is about 16.03 from the threat, just inside 16.5.
    EXPECT_EQ(IdOf(Cover().ChooseCoverpoint()), 2);
    // At 16.0 points 2 and 3 both drop out. Point 4, about 12.2 from the threat, is then found by
    // the last type tried.
    CoverWords(0, 16.0f);
    EXPECT_EQ(IdOf(Cover().ChooseCoverpoint()), 4) << "both behind are too far from the threat: type 6";
}

// --- the start, the checks, the stop ----------------------------------------------------------------

TEST_F(CoverBehaviorTest, StartRaisesItsEventsAndLooksFromThePeek) {
    const CVector3 threat(0, 20, 0);
    LoadPoints({At(1, 0, -6, threat, 1)});
    Place(CVector3(0, 0, 0));
    TargetAt(threat);
    CoverWords(0, 30.0f);
    BSObject* pointScript = Trigger(1)->m_pScriptObject;

    // Before a point is chosen the walk and the values do nothing.
    EXPECT_FALSE(Cover().StartCoverPointWalk());
    EXPECT_EQ(Cover().GetAIValueByName("CoverpointPeek"), 0.0f);
    EXPECT_EQ(m_soldier->GetLocomotion()->GetWalkType(), AI_WALK_NONE);

    // Leaves only the events of the start in the lists compared below.
    m_host->deliveries.clear();
    // StartBehavior picks the point itself, marks it occupied and tells both scripts: 269 goes to
    // the point and 336 to the soldier.
    ASSERT_TRUE(Cover().StartBehavior());
    EXPECT_EQ(EventsTo(pointScript), std::vector<u16>{269});
    EXPECT_TRUE(CCoverPoint(Trigger(1)).IsOccupied());
    EXPECT_EQ(EventsTo(m_soldierScript), std::vector<u16>{336});
    EXPECT_EQ(Cover().GetScriptObject(), pointScript);
    // The update frequency value is 1 while a point is held and 60 without one, as checked again
    // after the stop.
    EXPECT_EQ(Cover().GetHeuristicUpdateFrequency(), 1);
    EXPECT_TRUE(m_soldier->m_losOverride);
    // Line-of-sight checks are to start from where the soldier will look out, so the override
    // holds the peek location although the soldier is still 6 away.
    const CVector3 peek = CCoverPoint(Trigger(1)).GetPeekLocation();
    EXPECT_EQ(m_soldier->m_losOverridePosition.x, peek.x);
    EXPECT_EQ(m_soldier->m_losOverridePosition.z, peek.z);
    EXPECT_FALSE(Cover().m_arrived);
    EXPECT_EQ(Cover().GetCapabilities(static_cast<ECapability>(7)), 0);

    // Stopped with the flag: 271 and the point is left.
    m_host->deliveries.clear();
    // Besides sending the event, this stop has to free the point: occupied points are passed over
    // in the choice, and the start at the end of the test needs this one again.
    m_soldier->m_coverPoint.StopBehavior(true);
    EXPECT_EQ(EventsTo(pointScript), std::vector<u16>{271});
    EXPECT_FALSE(Cover().HasCoverPoint());
    EXPECT_FALSE(m_soldier->m_losOverride);
    EXPECT_FALSE(CCoverPoint(Trigger(1)).IsOccupied());
    EXPECT_EQ(Cover().GetHeuristicUpdateFrequency(), 60);

    // Without a point a plain stop tells the soldier's own script (272).
    m_host->deliveries.clear();
    Cover().StopBehavior(false);
    EXPECT_EQ(EventsTo(m_soldierScript), std::vector<u16>{272});

    // After an interrupted stop and the release a new stay is not taken as stopped.
    Cover().ReleaseResources();
    ASSERT_TRUE(Cover().StartBehavior());
    EXPECT_FALSE(Cover().m_stopped);
}

TEST_F(CoverBehaviorTest, ArrivedAtTheStartOnlyStrictlyWithinThreeTenths) {
    const CVector3 threat(0, 20, 0);
    LoadPoints({At(1, 0, -6, threat)});
    TargetAt(threat);
    CoverWords(0, 30.0f);
    for (const float offset : {0.3f, 0.29f}) {
        // Puts the soldier in front of the point at (0, -6), at y = -5.7 and then at y = -5.71.
        Place(CVector3(0, -6.0f + offset, 0));
        ASSERT_TRUE(Cover().StartBehavior());
        EXPECT_EQ(Cover().m_arrived, offset < 0.3f) << offset;
        // Ends this stay so that the next offset begins with a new one.
        Cover().ReleaseResources();
    }
}

TEST_F(CoverBehaviorTest, CoverEndsWhenBlockedInvalidatedOrNoLongerCovering) {
    const CVector3 threat(0, 20, 0);
    // Point 1 is 6 from the soldier and point 2 about 7.2, so every round is expected to choose
    // point 1, the one the changes act on.
    LoadPoints({At(1, 0, -6, threat), At(2, 4, -6, threat)});
    Place(CVector3(0, 0, 0));
    TargetAt(threat);
    CoverWords(0, 30.0f);
    CPlayerObject player;
    player.SetPosition(CVector3(100, 100, 0));
    g_scene.AddPlayer(&player);
    struct Case {
        const char* what;
        void (*change)(CAIObject& target, shooter_test::FakeMovingNode& node, CPlayerObject& player);
    } cases[] = {
        {"the player next to it before arrival",
         [](CAIObject&, shooter_test::FakeMovingNode&, CPlayerObject& p) { p.SetPosition(CVector3(1, -7, 0)); }},
        {"invalidated by its id",
         [](CAIObject&, shooter_test::FakeMovingNode&, CPlayerObject&) { CCoverpointBehavior::InvalidateCoverPointByID(1); }},
        {"the threat went round it",
         [](CAIObject& target, shooter_test::FakeMovingNode& node, CPlayerObject&) {
             // The point at (0, -6) faces +y, so a threat at y = -20 is behind it and the point no
             // longer covers.
             node.position = CVector3(0, -20, 0);
             target.PreUpdate();
         }},
    };
    for (const Case& c : cases) {
        player.SetPosition(CVector3(100, 100, 0));
        TargetAt(threat);
        // Removes the invalid mark that the second case leaves on the point; otherwise the third
        // could not choose it.
        CCoverPoint(Trigger(1)).InitFlags();
        ASSERT_TRUE(Cover().StartBehavior());
        ASSERT_EQ(Cover().GetCoverPoint().GetID(), 1);
        // A full second is well past the 0.2 s interval, so the cover test is due. This first
        // check shows that the point is still good, which ties the end of the stay to the change
        // that follows.
        g_aigAIFilterGlobalObject.m_seconds += 1.0f;
        Cover().CheckCoverpointUsefulness();
        EXPECT_FALSE(Cover().m_end) << c.what;
        c.change(*m_target, m_targetNode, player);
        g_aigAIFilterGlobalObject.m_seconds += 1.0f;
        Cover().CheckCoverpointUsefulness();
        EXPECT_TRUE(Cover().m_end) << c.what;
        Cover().ReleaseResources();
    }
    // Takes the player out of the scene so that the timing part below depends on the threat alone.
    g_scene.Reset();

    // The cover test runs at most every 0.2 s.
    TargetAt(threat);
    CCoverPoint(Trigger(1)).InitFlags();
    ASSERT_TRUE(Cover().StartBehavior());
    // Performs one cover test with the threat still in front; the interval is measured from here.
    Cover().CheckCoverpointUsefulness();
    m_targetNode.position = CVector3(0, -20, 0);
    m_target->PreUpdate();
    // The threat has already moved, so the interval is the one thing that keeps the stay going
    // after 0.1 s. The next step brings the total to 0.25 s and the test is due.
    g_aigAIFilterGlobalObject.m_seconds += 0.1f;
    Cover().CheckCoverpointUsefulness();
    EXPECT_FALSE(Cover().m_end);
    g_aigAIFilterGlobalObject.m_seconds += 0.15f;
    Cover().CheckCoverpointUsefulness();
    EXPECT_TRUE(Cover().m_end);
}

TEST_F(CoverBehaviorTest, PeekValuesCapabilitiesAndDirection) {
    struct Case {
        int style;
        float peek;
        bool crouchCapabilities; // 2 and 3 once arrived
    } cases[] = {{0, 3, true}, {1, 0, true}, {2, 1, true}, {3, 2, true}, {4, 3, false}, {5, 4, false}, {9, 3, true}};
    // The points share one position and facing, so nothing but the style can explain a difference
    // in the values. The ids are 10 plus the style.
    std::vector<CoverPoint> points;
    for (const Case& c : cases)
        points.push_back(At(10 + c.style, 0, -6, CVector3(0, 20, 0), c.style));
    LoadPoints(points);
    for (const Case& c : cases) {
        // Assigned directly, because ChooseCoverpoint could not be steered to one of several
        // points at the same place.
        Cover().m_coverPoint = CCoverPoint(Trigger(10 + c.style));
        Cover().m_arrived = false;
        EXPECT_EQ(Cover().GetAIValueByName("CoverpointPeek"), c.peek) << "style " << c.style;
        EXPECT_EQ(Cover().GetAIValueByName("Unknown"), 0.0f);
        // The crouch capabilities depend on arrival as well as on style, so they are read once
        // before and once after m_arrived is set.
        EXPECT_EQ(Cover().GetCapabilities(static_cast<ECapability>(2)), 0);
        Cover().m_arrived = true;
        EXPECT_EQ(Cover().GetCapabilities(static_cast<ECapability>(2)), c.crouchCapabilities ? 1 : 0) << c.style;
        EXPECT_EQ(Cover().GetCapabilities(static_cast<ECapability>(3)), c.crouchCapabilities ? 1 : 0) << c.style;
    }
    // Read with the last point of the table still set and m_arrived true.
    for (int capability : {1, 6, 10})
        EXPECT_EQ(Cover().GetCapabilities(static_cast<ECapability>(capability)), 1);
    for (int capability : {0, 4, 5, 8, 9, 11})
        EXPECT_EQ(Cover().GetCapabilities(static_cast<ECapability>(capability)), 0);

    // The direction: 2 with the point to the soldier's right, 3 elsewhere.
    Place(CVector3(0, 0, 0));
    // The direction to the point is (0, -6). Against a rightward axis of (0, -1) the dot product
    // is 6, so the point is to the right; against (1, 0) below it is 0, which does not count as
    // right.
    m_soldier->m_physics.m_axes.rightward = CVector3(0, -1, 0); // facing +x: -y is right
    EXPECT_EQ(m_soldier->GetAIValueByName("CoverpointDirection"), 2.0f);
    m_soldier->m_physics.m_axes.rightward = CVector3(1, 0, 0);
    EXPECT_EQ(m_soldier->GetAIValueByName("CoverpointDirection"), 3.0f);
}

// --- the round robin --------------------------------------------------------------------------------

TEST_F(CoverBehaviorTest, TheOutOfAreaRoundRobin) {
    // Three points; the player at the origin. Point 2 lies exactly 100 away, point 3 beyond.
    LoadPoints({At(1, 0, 5), At(2, 0, 100), At(3, 0, 100.5f)});
    shooter_test::FakeMovingNode player;
    player.position = CVector3(0, 0, 0);
    // Reads the flag from the trigger itself, so it shows what the last check of that point
    // stored.
    auto out = [](int id) { return (Trigger(id)->m_uFlags & COVERPOINT_OUT_OF_AREA) != 0; };

    // One call makes four steps, and going back to the start of the list takes a step of its own.
    // Three points and the wrap therefore leave the cursor at 0.
    CCoverpointBehavior::UpdateCoverpointsOutOfArea(&player); // 1, 2, 3, wrap
    EXPECT_FALSE(out(1));
    EXPECT_FALSE(out(2)) << "exactly 100 is in area";
    EXPECT_TRUE(out(3));
    EXPECT_EQ(CCoverpointBehavior::GetOutOfAreaCursor(), 0);

    // Point 1 is now 195.4 away, point 2 100.4 and point 3 99.9. Two steps reach the first two,
    // and point 3 keeps its old flag until its turn comes.
    player.position = CVector3(0, 200.4f, 0);
    g_bInMultiplayerMode = 1; // co-op play: two steps
    CCoverpointBehavior::UpdateCoverpointsOutOfArea(&player);
    EXPECT_TRUE(out(1));
    EXPECT_TRUE(out(2));
    EXPECT_TRUE(out(3)) << "within 100 now, but not checked yet";
    EXPECT_EQ(CCoverpointBehavior::GetOutOfAreaCursor(), 2);
    g_bInMultiplayerMode = 0;

    // A change of the list starts the round again.
    CCoverpointBehavior::ResetCoverpoints();
    EXPECT_TRUE(CCoverpointBehavior::RegisterCoverpoint(Trigger(3)));
    EXPECT_FALSE(CCoverpointBehavior::RegisterCoverpoint(Trigger(3))) << "once per point";
    EXPECT_TRUE(CCoverpointBehavior::RegisterCoverpoint(Trigger(1)));
    EXPECT_FALSE(out(3)) << "registering clears the run-time flags";
    player.position = CVector3(0, 0, 0);
    CCoverpointBehavior::UpdateCoverpointsOutOfArea(&player); // 3, 1, wrap, 3
    // The list holds 3 and then 1. The four steps check both, wrap and check 3 again, so the
    // cursor stops at 1.
    EXPECT_EQ(CCoverpointBehavior::GetOutOfAreaCursor(), 1);
    EXPECT_TRUE(out(3));
    EXPECT_FALSE(out(1));
}

// --- the walk ---------------------------------------------------------------------------------------

class CoverWalkTest : public CoverBehaviorTest {
protected:
    // A point at the origin facing +y; the threat far ahead.
    void SetUp() override {
        CoverBehaviorTest::SetUp();
        LoadPoints({At(1, 0, 0, CVector3(0, 30, 0))});
        TargetAt(CVector3(0, 30, 0));
        // The limit has to exceed the 30 between the point and the threat, or the point would not
        // be chosen.
        CoverWords(0, 40.0f);
        // The soldier looks the same way as the point, which the two approach stages require.
        m_soldier->m_physics.m_axes.forward = CVector3(0, 1, 0);
    }
    // Starts the behaviour and the walk from `at`.
    void StartFrom(const CVector3& at) {
        Place(at);
        // Place moved the physics alone; this lets the path finding take in the new position
        // before a point is chosen and a walk is started.
        m_soldier->GetAreaPathFinding()->Update();
        // The order is fixed: StartCoverPointWalk returns false until StartBehavior has chosen a
        // point.
        ASSERT_TRUE(Cover().StartBehavior());
        ASSERT_TRUE(Cover().StartCoverPointWalk());
        // Drops the events of the start, so the tests see those of the approach alone.
        m_host->deliveries.clear();
    }
    // Keeps the three approach events in order: 55 for stage 1, 57 for stage 2 and 54 for arrival
    // by distance.
    std::vector<u16> Approach() const {
        std::vector<u16> out;
        for (u16 e : EventsTo(m_soldierScript))
            if (e == 54 || e == 55 || e == 57) out.push_back(e);
        return out;
    }
};

TEST_F(CoverWalkTest, HeadOnTheTwoStagesFire) {
    StartFrom(CVector3(0.3f, -7.0f, 0));
    EXPECT_EQ(m_soldier->GetLocomotion()->GetWalkType(), AI_WALK_COVERPOINT);
    EXPECT_NE(Reports().find("walking to coverpoint at 0.000000, 0.000000, 0.000000"), std::string::npos) << Reports();
    shooter_test::KinematicWalker walker(*m_soldier, CVector3(0.3f, -7.0f, 0), 0.05f);
    // The behaviour is advanced inside the condition, so it checks the stages between the walker's
    // steps. The run ends when the soldier stands within 0.01 of the point.
    const bool arrived = walker.RunUntil(
        [&] {
            Cover().WalkToCoverPoint();
            return m_soldier->GetPhysics()->GetPosition().Distance(CVector3(0, 0, 0)) < 0.01f;
        },
        600);
    EXPECT_TRUE(arrived);
    // Stage 1 sets arrived, so the arrival by distance does not follow.
    EXPECT_EQ(Approach(), (std::vector<u16>{55, 57}));
    EXPECT_TRUE(Cover().m_arrived);
}

TEST_F(CoverWalkTest, StageBoundsBehindAndAWall) {
    StartFrom(CVector3(0, -3, 0));
    // Exactly 1.8 away: stage 1 is only marked; 1.5 then finds it done. Stage 2 at 0.8 fires.
    for (const float d : {1.8f, 1.5f, 0.8f}) {
        // The soldier is put at chosen distances instead of walked, so that the stage limits are
        // hit exactly.
        Place(CVector3(0, -d, 0));
        Cover().WalkToCoverPoint();
    }
    EXPECT_EQ(Approach(), std::vector<u16>{57});

    // From behind (walking against the point's facing): none of them, not even arrival.
    Cover().ReleaseResources();
    StartFrom(CVector3(0, 3, 0));
    // Turned after the start so that the soldier faces -y, against the point's +y. At 0.2 it is
    // within the arrival distance, and still no event may come.
    m_soldier->m_physics.m_axes.forward = CVector3(0, -1, 0);
    for (const float d : {1.5f, 0.8f, 0.2f}) {
        Place(CVector3(0, d, 0));
        Cover().WalkToCoverPoint();
    }
    EXPECT_TRUE(Approach().empty());

    // A wall between the soldier and the point blocks stage 1 only.
    Cover().ReleaseResources();
    // Restores the forward direction that the previous part turned round; otherwise stage 2 would
    // stay silent for the wrong reason.
    m_soldier->m_physics.m_axes.forward = CVector3(0, 1, 0);
    StartFrom(CVector3(0, -3, 0));
    // Reports a hit for any line, which stands for a wall wherever the soldier is.
    g_aigAIFilterGlobalObject.m_collisionTest = [](const CVector3&, const CVector3&) { return true; };
    for (const float d : {1.5f, 0.8f}) {
        Place(CVector3(0, -d, 0));
        Cover().WalkToCoverPoint();
    }
    EXPECT_EQ(Approach(), std::vector<u16>{57});

    // Without the stages, arrival by distance: strictly closer than 0.3.
    Cover().ReleaseResources();
    g_aigAIFilterGlobalObject.m_collisionTest = nullptr;
    StartFrom(CVector3(0, -3, 0));
    // Marks both stages as done without firing them, which leaves the distance test as the one
    // source of an event.
    Cover().m_stage1Done = Cover().m_stage2Done = true;
    Place(CVector3(0, -0.3f, 0));
    Cover().WalkToCoverPoint();
    EXPECT_TRUE(Approach().empty());
    Place(CVector3(0, -0.25f, 0));
    Cover().WalkToCoverPoint();
    EXPECT_EQ(Approach(), std::vector<u16>{54});
}

TEST_F(CoverWalkTest, AUselessPointEndsTheWalkWithSixty) {
    StartFrom(CVector3(0, -3, 0));
    // Event 60 goes to the point's script and not to the soldier's, so that script is the one
    // examined.
    BSObject* pointScript = Trigger(1)->m_pScriptObject;
    CCoverpointBehavior::InvalidateCoverPointByID(1);
    g_aigAIFilterGlobalObject.m_seconds += 0.1f;
    // The walk step itself runs the usefulness check; the test makes no separate call to
    // CheckCoverpointUsefulness.
    Cover().WalkToCoverPoint();
    EXPECT_EQ(EventsTo(pointScript), std::vector<u16>{60});
    EXPECT_TRUE(Cover().m_end);
}

} // namespace coverpoint_behavior_test
