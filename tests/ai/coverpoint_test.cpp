// Cover points loaded from a written property file: the style table, the cover test against the
// threat and the AI objects around, the height correction against a written world, the flags, and
// field places read per class layout.
#include "source/ai_core/ai.h"
#include "source/ai_core/coverpoint.h"
#include "tests/ai/network_fixture.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/scene_level.h"
#include "tools/cdb/cdb_scenes.h"
#include "tools/property/ai_points.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace coverpoint_test {

using tools::property::CoverPoint;

// Fixture for cover points read out of a property file built in memory. A test passes CoverPoint
// descriptions to LoadPoints, fetches the loaded ones by id with Point, and places AI objects
// around them with AI. The scene, the AI object list, the log text and the log sink are global, so
// SetUp empties or replaces them after the base class is ready, and TearDown puts them back in
// roughly the reverse order, with the base class last.
class CoverPointTest : public ai_test::NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        g_scene.Reset();
        CAIObject::ResetGlobalList();
        Log().clear();
        // The lambda captures nothing, so it converts to a plain function pointer; that is why the
        // text lives behind the static Log(). The sink that was installed before is kept so that
        // TearDown can restore it.
        m_sink = AI::SetLogSink([](CAIObject*, const char* line) { Log() += line; });
    }
    void TearDown() override {
        AI::SetLogSink(m_sink);
        // The AI objects are destroyed before the list is reset, and the world before the scene,
        // so that each thing goes while what it was registered in is still standing.
        m_objects.clear();
        CAIObject::ResetGlobalList();
        m_world.reset();
        g_scene.Reset();
        NetworkTest::TearDown();
    }
    // One string shared by all tests of the process, so SetUp clears it. A test that checks the
    // text clears it again just before the step it measures.
    static std::string& Log() {
        static std::string text;
        return text;
    }
    // The classes in `extra` go into the file ahead of the cover points, so a point can name one
    // of them in `cls`. Each call replaces the triggers of the load before it: a CCoverPoint
    // obtained earlier must not be used afterwards, but fetched again with Point.
    bool LoadPoints(const std::vector<CoverPoint>& points, const std::vector<tools::property::ClassDef>& extra = {}) {
        tools::property::PropertyFile file;
        file.classes = extra;
        tools::property::add_cover_points(file, points);
        FreePropertyMemory(); // a level loads one property file
        return LoadBytes(tools::property::write_property_file(file).bytes);
    }
    // The loaded cover point of `id`.
    static CCoverPoint Point(int id) {
        // A linear search over all loaded triggers. Only flexible ones are asked for their id, and
        // the first match wins, so ids must be unique within one load.
        for (int i = 0; i < g_pNumTriggers; ++i)
            if (g_pTriggerObjects[i].IsFlexible() && g_pTriggerObjects[i].GetID() == id)
                return CCoverPoint(&g_pTriggerObjects[i]);
        // A function that returns a value cannot use ASSERT, so a missing id is recorded as a
        // failure and the caller gets a wrapper around null.
        ADD_FAILURE() << "no cover point " << id;
        return CCoverPoint(nullptr);
    }
    // Adds an AI object that lives until TearDown. The vector holds pointers, so a reference
    // returned earlier stays valid when a later call makes the vector grow.
    shooter_test::FakeAIObject& AI(const CVector3& at, u8 team) {
        m_objects.push_back(std::make_unique<shooter_test::FakeAIObject>());
        shooter_test::FakeAIObject& ai = *m_objects.back();
        ai.SetTeam(team);
        ai.Init();
        ai.m_physics.UpdatePositionFrom(at);
        return ai;
    }
    // The facing is left at the default of CoverPoint, which the tests below take to be +y.
    static CoverPoint At(int id, float x, float y, float z, int style = 0) {
        CoverPoint p;
        p.id = id;
        p.style = style;
        p.position[0] = x, p.position[1] = y, p.position[2] = z;
        return p;
    }

    AI::LogSink m_sink = nullptr;
    std::vector<std::unique_ptr<shooter_test::FakeAIObject>> m_objects;
    // Null unless a test builds a world; only the height test does.
    std::unique_ptr<scene_level::SceneWorld> m_world;
};

// Compares each axis by itself, so a failure shows which coordinate is off; `what` names the case.
void ExpectNear(const CVector3& got, const CVector3& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// Both offsets are relative to the facing. Style 0 stands on the marker and peeks 0.8 ahead and 1
// up: (1, 2.8, 4). Style 1 stands 0.25 to the right and 0.275 back, (1.25, 1.725, 3), and peeks
// 0.8 to the left and 1 up; style 2 is its mirror image. Style 3 stands 1 back, and 3, 4 and 5
// peek straight up by 1.8. Styles 6 and 9 give the same places as 0.
TEST_F(CoverPointTest, StylesSetTheStandPositionAndThePeek) {
    // Marker (1, 2, 3) facing +y: f = (0, 1, 0).
    struct Case {
        int style;
        CVector3 stand, peek;
    } cases[] = {
        {0, {1, 2, 3}, {1, 2.8f, 4}},
        {1, {1.25f, 1.725f, 3}, {1 + 0.25f - 0.8f, 1.725f, 4}},
        {2, {0.75f, 1.725f, 3}, {0.75f + 0.8f, 1.725f, 4}},
        {3, {1, 1, 3}, {1, 1, 4.8f}},
        {4, {1, 2, 3}, {1, 2, 4.8f}},
        {5, {1, 2, 3}, {1, 2, 4.8f}},
        {6, {1, 2, 3}, {1, 2.8f, 4}},
        {9, {1, 2, 3}, {1, 2.8f, 4}},
    };
    std::vector<CoverPoint> points;
    // The id carries the style, 100 + style, so the second loop can find the point that belongs to
    // each case.
    for (const Case& c : cases)
        points.push_back(At(100 + c.style, 1, 2, 3, c.style));
    ASSERT_TRUE(LoadPoints(points));
    for (const Case& c : cases) {
        const CCoverPoint point = Point(100 + c.style);
        CVector3 stand;
        // The return value is the style as stored, even for 9, which gets the places of style 0.
        EXPECT_EQ(point.GetModifiedPosition(stand), c.style);
        ExpectNear(stand, c.stand, "stand, style " + std::to_string(c.style));
        ExpectNear(point.GetPeekLocation(), c.peek, "peek, style " + std::to_string(c.style));
    }
}

// A spot is good when the threat lies within 30 degrees of the facing and at least 5 away on the
// ground, and no AI object that counts stands in a bad place. Each position below is chosen so
// that one rule decides the result.
TEST_F(CoverPointTest, ProvidesCoverFromTheThreatAndTheAIAround) {
    ASSERT_TRUE(LoadPoints({At(1, 0, 0, 0)}));
    const CCoverPoint point = Point(1);
    const CVector3 spot(0, 0, 0);
    const float c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f);
    // Exactly 30 degrees off the facing still counts; a little more does not.
    const CVector3 at30(20 * s30, 20 * c30, 0);
    EXPECT_TRUE(point.ProvidesCover(spot, &at30, nullptr));
    // 0.54 radians is about 30.9 degrees, at the same distance of 20, so only the angle can refuse
    // it.
    const CVector3 at31(20 * std::sin(0.54f), 20 * std::cos(0.54f), 0);
    EXPECT_FALSE(point.ProvidesCover(spot, &at31, nullptr));
    // The ground distance is 4.9, but with the height of 3 the full distance is about 5.75; a test
    // in three dimensions would let this threat pass.
    const CVector3 near(0, 4.9f, 3);
    EXPECT_FALSE(point.ProvidesCover(spot, &near, nullptr)) << "within 5 ground units, whatever the height";
    const CVector3 threat(0, 20, 0);

    // Without self the AI objects around do not count. Self stands sqrt(45) from the spot.
    shooter_test::FakeAIObject& self = AI(CVector3(6, -3, 0), 1);
    // The enemy is 9.9 from the spot, farther than self at 6.71, and about 9.1 from self. The
    // rules about being nearer than self or close to self therefore do not apply, which leaves the
    // one about standing behind the cover.
    shooter_test::FakeAIObject& enemy = AI(CVector3(0, -9.9f, 0), 2);
    EXPECT_TRUE(point.ProvidesCover(spot, &threat, nullptr));
    EXPECT_FALSE(point.ProvidesCover(spot, &threat, &self)) << "an enemy behind the cover within 10";
    enemy.m_physics.UpdatePositionFrom(CVector3(0, -10.1f, 0));
    EXPECT_TRUE(point.ProvidesCover(spot, &threat, &self)) << "behind, but beyond 10";

    // The first enemy stays at 10.1 behind and counts for nothing here. Distances to the spot are
    // 7.07 and 5.59 for the first two, on either side of self's 6.71. The third is 10 from the
    // spot but 3.6 from self. The last is 7.2 away in space, yet only 4.03 on the ground.
    struct Case {
        CVector3 at;
        bool covered;
        const char* what;
    } cases[] = {
        {{-7, 1, 0}, true, "farther from the spot than self"},
        {{-5.5f, 1, 0}, false, "nearer the spot than self"},
        {{8, -6, 0}, false, "within 5 of self"},
        {{0.5f, 4, 6}, false, "within 5 ground units of the spot"},
    };
    shooter_test::FakeAIObject& other = AI(CVector3(0, 0, 0), 2);
    for (const Case& c : cases) {
        other.m_physics.UpdatePositionFrom(c.at);
        EXPECT_EQ(point.ProvidesCover(spot, &threat, &self), c.covered) << c.what;
    }
    // The object still stands where the last case put it, a place that spoiled the cover, so the
    // changed result comes from the team alone.
    other.SetTeam(1);
    EXPECT_TRUE(point.ProvidesCover(spot, &threat, &self)) << "self's own team is left out";

    // Team 0 is no team: another team-0 object counts against a team-0 self.
    self.SetTeam(0);
    other.SetTeam(0);
    EXPECT_FALSE(point.ProvidesCover(spot, &threat, &self));
}

// A point with autoAdjust moves only when it is more than 0.1 and less than 1 above the floor, or
// when it is under the floor; it then ends at 0.01. From 0.5 it drops to 0.01, while 0.1 and 1.0,
// the two limits, stay as they are and log nothing.
TEST_F(CoverPointTest, FixHeightSettlesOntoTheGroundOrUnderTheCeiling) {
    m_world = std::make_unique<scene_level::SceneWorld>(tools::cdb::write(tools::cdb::walk_world_scene()));
    ASSERT_TRUE(m_world->m_ok);
    struct Case {
        float z, want;
        bool logged;
    } cases[] = {
        {0.05f, 0.05f, false}, {0.1f, 0.1f, false}, {0.5f, 0.01f, true},
        {0.99f, 0.01f, true},  {1.0f, 1.0f, false},
        {-0.5f, 0.01f, true}, // under the floor: only something above
    };
    std::vector<CoverPoint> points;
    for (int i = 0; i < 6; ++i) {
        CoverPoint p = At(10 + i, 1.0f, 1.0f, cases[i].z);
        p.autoAdjust = 1;
        points.push_back(p);
    }
    // The same start height as a case that does move, with autoAdjust left unset, so the flag is
    // the only difference.
    CoverPoint fixed = At(20, 1.0f, 1.0f, 0.5f);
    points.push_back(fixed);
    ASSERT_TRUE(LoadPoints(points));
    for (int i = 0; i < 6; ++i) {
        Log().clear();
        CCoverPoint point = Point(10 + i);
        point.FixHeight();
        CVector3 p;
        point.GetPosition(p);
        EXPECT_NEAR(p.z, cases[i].want, 1e-4f) << "from " << cases[i].z;
        EXPECT_EQ(!Log().empty(), cases[i].logged) << Log();
    }
    Point(20).FixHeight();
    CVector3 p;
    Point(20).GetPosition(p);
    EXPECT_FLOAT_EQ(p.z, 0.5f) << "without AutoAdjustToGround nothing moves";

    // The log lines name the point and its old place.
    Log().clear();
    CoverPoint down = At(31, 1.0f, 1.0f, 0.5f);
    down.autoAdjust = 1;
    CoverPoint up = At(32, 1.0f, 1.0f, -0.5f);
    up.autoAdjust = 1;
    // This load replaces the first one; ids 10 to 15 and 20 no longer exist after it.
    ASSERT_TRUE(LoadPoints({down, up}));
    Point(31).FixHeight();
    Point(32).FixHeight();
    EXPECT_EQ(Log(), "Adjusting coverpoint 31 down at 1.000000 1.000000 0.500000 to new z of 0.010000\n"
                     "Adjusting coverpoint 32 up at 1.000000 1.000000 -0.500000 to new z of 0.010000\n");
}

// The low bits hold the state of the cover point, and the high ones belong to the trigger and must
// survive each change. The exact comparisons of the whole word check both halves at once.
TEST_F(CoverPointTest, FlagsUseOnlyTheLowSixteenBits) {
    ASSERT_TRUE(LoadPoints({At(1, 0, 0, 0)}));
    CCoverPoint point = Point(1);
    TriggerObject* trigger = point.GetTrigger();
    const u32 high = trigger->m_uFlags & ~COVERPOINT_FLAG_MASK;
    EXPECT_NE(high, 0u) << "a flexible trigger carries its kind in the high bits";
    // A stray low bit for InitFlags to clear. If it stayed, the exact comparison after the point
    // is occupied would fail.
    trigger->m_uFlags |= 0x80;
    point.InitFlags();
    EXPECT_TRUE(point.IsAvailable());
    // The return value tells the caller whether it got the point: true for the first taker, false
    // while somebody holds it.
    EXPECT_TRUE(point.FlagAsOccupied());
    EXPECT_FALSE(point.FlagAsOccupied()) << "already occupied";
    EXPECT_TRUE(point.IsOccupied());
    EXPECT_EQ(trigger->m_uFlags, high | COVERPOINT_OCCUPIED);
    // Occupied, out of area and invalid are separate bits. Taking back the first two must not make
    // the point available while the third is set.
    point.SetOutOfArea(true);
    point.Invalidate();
    EXPECT_FALSE(point.IsValid());
    point.FlagAsUnoccupied();
    point.SetOutOfArea(false);
    EXPECT_FALSE(point.IsAvailable()) << "still invalid";
    EXPECT_EQ(trigger->m_uFlags, high | COVERPOINT_INVALID);
}

// Two classes hold the same fields in a different order, so reading one point with the field
// places of the other would give a wrong style or team.
TEST_F(CoverPointTest, EachClassLayoutIsReadByItsOwnFieldPlaces) {
    CoverPoint a = At(1, 0, 0, 0, 2);
    a.team = 1;
    CoverPoint b = At(2, 5, 0, 0, 3);
    b.team = 2;
    b.cls = "CoverPointOld";
    ASSERT_TRUE(LoadPoints({a, b}, {tools::property::cover_point_class_reversed("CoverPointOld")}));
    // The second round returns to the first class after the second has been read, so places
    // remembered from the last class used would show up as wrong values.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Point(1).GetStyle(), 2);
        EXPECT_EQ(Point(1).Team(), 1);
        EXPECT_EQ(Point(2).GetStyle(), 3);
        EXPECT_EQ(Point(2).Team(), 2);
        EXPECT_EQ(Point(2).GetID(), 2);
    }
}

} // namespace coverpoint_test
