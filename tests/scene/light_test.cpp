// Light scene nodes and animated lights: the colour animation, the two pools, destruction by
// property id, attachment and the end of a light whose slot is reused.

#include "source/display/light.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "tests/scene/draw_fixture.h"
#include "tests/support/text_count.h"
#include "tools/property/light_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using light_records::AnimatedLightDesc;
using light_records::Colour;
using light_records::LightRecords;
using scene_test::Captured;

constexpr u8 PLAY_ONCE = KVT_animatedLight_Struct::PLAY_ONCE;
constexpr u8 PLAY_LOOP = KVT_animatedLight_Struct::PLAY_LOOP;
constexpr u8 PLAY_BACK_AND_FORTH = KVT_animatedLight_Struct::PLAY_BACK_AND_FORTH;

// Frame i of a test table has the colour (i, 10 + i, 20 + i, 30 + i).
std::vector<Colour> FrameColours(int count) {
    std::vector<Colour> colours;
    // The channels lie 10 apart and the tests use at most six frames, so a value read from the
    // wrong channel or frame cannot equal the expected one.
    for (int i = 0; i < count; ++i)
        colours.push_back({u8(i), u8(10 + i), u8(20 + i), u8(30 + i)});
    return colours;
}

// A node that other nodes can be attached to: a transform and nothing else.
class Carrier : public IMovingSceneNode {
public:
    Carrier() { m_transform.GetSlot(0); }
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_transform; }
    void SetPosition(const CVector3& p) override { m_transform.SetPos(p); }
    CMatrix m_transform;
};

// The pools over a scene of the test's own.
class LightTest : public scene_test::SceneTest {
protected:
    // The base fixture is set up first. InitClass then gets this test's scene, which is where the
    // tests look for the lights that Create makes.
    void SetUp() override {
        SceneTest::SetUp();
        CLight::InitClass(&scene);
    }
    // Runs in the reverse order of SetUp: the light class lets go of its lights while the scene
    // they are in still exists, and the base fixture goes last.
    void TearDown() override {
        CLight::ShutdownClass();
        scene.Reset();
        SceneTest::TearDown();
    }
    static CAnimLightManager& Manager() { return *CAnimLightManager::GetInstance(); }
    // Runs the destructor queue `frames` times.
    static void RunQueue(int frames) {
        for (int i = 0; i < frames; ++i)
            CDestructorQueue::Execute();
    }

    // InitClass is given the address of this member, so it has to live until ShutdownClass has
    // run. As a member of the fixture it outlives TearDown.
    CScene scene;
    LightRecords records;
};

// --- colour animation ----------------------------------------------------------------------------

struct AnimationCase {
    const char* name;
    u8 mode;
    int colours;                 // frames in the table
    // Left empty, the record takes the size of the table. A value makes the two disagree, as in
    // the cases with a count of 0, -2 or 4 beside tables of 3, 3 and 0 colours.
    std::optional<s16> count;    // the record's frame count, when not the table's
    std::vector<float> updates;  // ticks of each update
    // Needs one entry for each entry of `updates`, because the test reads both with the same
    // index.
    std::vector<int> frames;     // the frame after each update
    bool marked;                 // marked for destruction at the end
};

class ColourAnimation : public LightTest, public ::testing::WithParamInterface<AnimationCase> {};

// Creates a pooled light from a record, feeds it the updates one by one and checks the frame and
// the colour after each. The mark for destruction is checked only once, after the last update.
TEST_P(ColourAnimation, PlaysTheTableInItsMode) {
    const AnimationCase& c = GetParam();
    AnimatedLightDesc desc;
    desc.playMode = c.mode;
    desc.colours = FrameColours(c.colours);
    desc.frameCount = c.count;
    // Create returns the base type. The cast relies on a light made from a record being a
    // CPropertyAnimLight, which is what has GetFrame.
    auto* light = static_cast<CPropertyAnimLight*>(CLight::Create(records.AnimatedLight(desc)));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetFrame(), 0);
    // The record's count decides whether there is something to play, even when the table holds
    // more colours: LoopWithoutFrames has three colours and a count of 0.
    const int count = c.count ? *c.count : c.colours;
    for (size_t i = 0; i < c.updates.size(); ++i) {
        light->BeginUpdate(c.updates[i]);
        const int frame = light->GetFrame();
        ASSERT_EQ(frame, c.frames[i]) << "after update " << i;
        const CNormColor& colour = light->GetColour();
        // Both a positive count and a table are needed for a colour to be taken. A mode that keeps
        // its frame still shows the colour of frame 0, which is (0, 10, 20, 30).
        if (count >= 1 && c.colours > 0) {
            EXPECT_EQ(colour.r, float(frame));
            EXPECT_EQ(colour.g, float(10 + frame));
            EXPECT_EQ(colour.b, float(20 + frame));
            EXPECT_EQ(colour.a, float(30 + frame));
        } else {
            EXPECT_EQ(colour.r, 0.0f) << "nothing to play: the colour stays";
            // Alpha tells the two outcomes apart: an untouched light has 1, while frame 0 of a
            // table would have given 30.
            EXPECT_EQ(colour.a, 1.0f);
        }
    }
    // The light is still queued here because the queue has not been run. It has already left the
    // scene, which happens at the mark and not when the queue ends it.
    EXPECT_EQ(CDestructorQueue::IsQueued(*light), c.marked);
    EXPECT_EQ(scene.IsNodeInScene(light), !c.marked) << "a marked light leaves the scene";
    // OnceReachingTheEndShowsTheLastFrame goes on updating after the last frame is reached, so a
    // second mark would put this message in the captured output.
    EXPECT_EQ(console_test::CountOf(Captured(), "already added"), 0u) << "marked once";
}

// Back and forth over four frames repeats 1, 2, 3, 2, 1: frame 1 is held for two ticks at the turn
// and frame 0 does not return, while two frames alternate 1, 0. A loop wraps by the frame count: 3
// + 7 = 10 ticks over five frames is frame 0. Fractions are dropped in each update and not saved
// up: 0.9, 2.5 and 0.99 advance 0, 2 and 0 frames, though their sum is above 4.
const AnimationCase kAnimationCases[] = {
    {"BackAndForthFourFrames", PLAY_BACK_AND_FORTH, 4, {}, std::vector<float>(11, 1.0f),
     {1, 2, 3, 2, 1, 1, 2, 3, 2, 1, 1}, false},
    {"LoopFromThreeBySeven", PLAY_LOOP, 5, {}, {3.0f, 7.0f}, {3, 0}, false},
    {"OnceReachingTheEndShowsTheLastFrame", PLAY_ONCE, 5, {}, {4.0f, 1.0f, 1.0f}, {4, 4, 4}, true},
    {"OnceShortOfTheEnd", PLAY_ONCE, 5, {}, {3.0f, 0.9f}, {3, 3}, false},
    {"PartTicksAdvanceWholeFrames", PLAY_LOOP, 5, {}, {0.9f, 2.5f, 0.99f}, {0, 2, 2}, false},
    {"NegativeOrUndefinedTicksAdvanceNothing", PLAY_LOOP, 5, {}, {-3.0f, NAN, 1.0f}, {0, 0, 1}, false},
    {"OtherModesKeepTheFrame", 7, 3, {}, {1.0f, 5.0f}, {0, 0}, false},
    {"BackAndForthOneFrameStaysOnFrameZero", PLAY_BACK_AND_FORTH, 1, {}, {1.0f, 1.0f, 3.0f}, {0, 0, 0}, false},
    {"BackAndForthTwoFrames", PLAY_BACK_AND_FORTH, 2, {}, {1.0f, 1.0f, 1.0f, 1.0f}, {1, 0, 1, 0}, false},
    {"LoopWithoutFrames", PLAY_LOOP, 3, 0, {1.0f, 2.0f}, {0, 0}, false},
    {"OnceWithoutFramesEndsAtOnce", PLAY_ONCE, 3, -2, {1.0f}, {0}, true},
    {"NoTable", PLAY_LOOP, 0, 4, {1.0f, 1.0f}, {0, 0}, false},
};

// The case name becomes part of the test name, so names have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Lights, ColourAnimation, ::testing::ValuesIn(kAnimationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A back-and-forth update of many ticks ends where as many one-tick updates end.
TEST_F(LightTest, ALongBackAndForthUpdateMatchesSingleSteps) {
    // Small counts matter most here, since two frames turn round on every tick. For each count the
    // loops below try many lengths of update from many starting points.
    for (int count = 2; count <= 6; ++count) {
        AnimatedLightDesc desc;
        desc.playMode = PLAY_BACK_AND_FORTH;
        desc.colours = FrameColours(count);
        KVT_animatedLight_Struct* record = records.AnimatedLight(desc);
        // The longest update goes through the cycle more than once: for four frames it is 14
        // ticks, and their cycle is 5 ticks long.
        for (int ticks = 1; ticks <= 3 * count + 2; ++ticks) {
            // Stepping both lights forward by `start` ticks first makes the long update begin on
            // different frames and in both directions of play, not only from frame 0.
            for (int start = 0; start < 2 * count; ++start) {
                // Built directly from the record and not through Create, so these many lights take
                // no pool slots.
                CPropertyAnimLight stepped(record), jumped(record);
                for (int i = 0; i < start; ++i) {
                    stepped.BeginUpdate(1.0f);
                    jumped.BeginUpdate(1.0f);
                }
                for (int i = 0; i < ticks; ++i)
                    stepped.BeginUpdate(1.0f);
                jumped.BeginUpdate(float(ticks));
                ASSERT_EQ(jumped.GetFrame(), stepped.GetFrame()) << count << " frames, " << ticks << " ticks";
                // The frame alone is not enough: frame 2 of four is shown on the way up and on the
                // way down, and the next tick would part two lights that differ in direction.
                ASSERT_EQ(jumped.IsPlayingBackwards(), stepped.IsPlayingBackwards());
            }
        }
    }
}

TEST_F(LightTest, APropertyLightTakesItsPlaceRadiusAndSignExtendedId) {
    AnimatedLightDesc desc;
    desc.position[0] = 1.0f;
    desc.position[1] = -2.0f;
    desc.position[2] = 3.5f;
    // The record holds the radius in sixteenths of a unit: 40 / 16 = 2.5.
    desc.radius = 40; // 2.5 units
    desc.id = -3;
    CLight* light = CLight::Create(records.AnimatedLight(desc));
    ASSERT_NE(light, nullptr);
    CVector3 position;
    light->GetPosition(position);
    EXPECT_EQ(position, CVector3(1.0f, -2.0f, 3.5f));
    EXPECT_FLOAT_EQ(light->GetRadius(), 2.5f);
    // The id -3 is widened with its sign, giving 2^32 - 3. Widened without it, a 16-bit id would
    // have come out as 0xFFFD.
    EXPECT_EQ(light->GetPropertyID(), 0xFFFFFFFDu);
    EXPECT_EQ(light->GetColour().a, 1.0f);
    EXPECT_TRUE(scene.IsNodeInScene(light));
    // A light made without a record has id 0 and a radius of 10 units.
    EXPECT_EQ(CLight().GetPropertyID(), 0u);
    EXPECT_FLOAT_EQ(CLight().GetRadius(), 10.0f);
}

// --- pools ---------------------------------------------------------------------------------------

TEST_F(LightTest, PoolsHoldTenOfEachKindAndReuseAFreedSlot) {
    AnimatedLightDesc a, b, a2;
    a.typeId = 0xA;
    a.id = 1;
    b.typeId = 0xB;
    a2.typeId = 0xA;
    a2.id = 2;
    // The order matters: b comes first so that a search for type 0xA has to pass a record, and a2
    // repeats the type so that taking the last match would show.
    KVT_animatedLight_Struct* table = records.AnimatedLights({b, a, a2});
    CLight::Register(table, 3);
    // A number looks for a registered record of that type and draws on the instanced pool. A
    // record pointer uses that record as it is and draws on the property pool.
    EXPECT_EQ(CLight::Create(0xCu), nullptr) << "no record of that type";

    std::vector<CLight*> instanced, placed;
    for (int i = 0; i < 10; ++i) {
        CLight* light = CLight::Create(0xAu);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(static_cast<CPropertyAnimLight*>(light)->GetRecord(), &table[1]) << "the first match";
        instanced.push_back(light);
    }
    EXPECT_EQ(CLight::Create(0xAu), nullptr);
    EXPECT_EQ(CLight::Create(0xBu), nullptr) << "the pool is shared by every type";
    // The instanced pool is full by now, yet ten lights can still be placed from a record, so the
    // two pools do not share slots.
    for (int i = 0; i < 10; ++i)
        placed.push_back(CLight::Create(&table[2]));
    EXPECT_NE(placed.back(), nullptr);
    EXPECT_EQ(CLight::Create(&table[2]), nullptr);
    EXPECT_EQ(CLight::Create(static_cast<void*>(nullptr)), nullptr);
    // Ten lights from each pool. The failed calls to Create added nothing to the scene.
    EXPECT_EQ(scene.NumLights(), 20);

    // Marking takes the light out of the scene at once, but its slot is only given back when the
    // queue has counted down its one frame.
    instanced[4]->MarkForDestruction(1);
    EXPECT_FALSE(scene.IsNodeInScene(instanced[4]));
    RunQueue(1);
    EXPECT_EQ(Manager().NumInstancedLights(), 9);
    // It is the only free slot, so the address must be the same. It held a light of type 0xA and
    // now takes one of type 0xB: slots are not tied to a type.
    EXPECT_EQ(CLight::Create(0xBu), instanced[4]) << "the freed slot comes back";
    EXPECT_EQ(Manager().NumPropertyLights(), 10);

    // Frees both pools and empties the scene without a run of the destructor queue, so the twenty
    // lights created below find their slots straight away.
    CLight::ResetClass();
    EXPECT_EQ(scene.NumLights(), 0);
    EXPECT_EQ(Manager().NumInstancedLights(), 0);
    EXPECT_EQ(Manager().NumPropertyLights(), 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_NE(CLight::Create(0xBu), nullptr);
        EXPECT_NE(CLight::Create(&table[0]), nullptr);
    }
    EXPECT_EQ(Manager().NumRegistered(), 3) << "the records stay registered";
}

// A light whose property id lookups are counted (a walk that visits it asks once).
class CountedLight : public CLight {
public:
    // Counts the question before answering with a fixed id that no record in these tests uses.
    unsigned GetPropertyID() const override {
        ++asked;
        return 99;
    }
    // Mutable because the lookup it counts is a const method.
    mutable int asked = 0;
};

// DestroyByPropertyID changes the list of lights while walking it. The test runs it on an unlocked
// scene, where a marked light leaves at once, and on a locked one, where it stays in the list
// until the unlock and must not be marked again.
TEST_F(LightTest, DestroyByPropertyIdMarksEveryMatchOnce) {
    AnimatedLightDesc seven, eight;
    seven.id = 7;
    eight.id = 8;
    KVT_animatedLight_Struct* table = records.AnimatedLights({seven, eight});
    // A plain light outside the pools. It stays in the scene through both passes and counts in
    // NumLights, but not in NumPropertyLights.
    CountedLight other;
    scene.Add(other);
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        std::vector<CLight*> matches;
        for (int i = 0; i < 3; ++i)
            matches.push_back(CLight::Create(&table[0]));
        CLight* kept = CLight::Create(&table[1]);
        if (locked) scene.Lock();
        CLight::DestroyByPropertyID(7);
        for (CLight* light : matches)
            EXPECT_TRUE(CDestructorQueue::IsQueued(*light));
        EXPECT_FALSE(CDestructorQueue::IsQueued(*kept));
        EXPECT_EQ(console_test::CountOf(Captured(), "already added"), 0u);
        if (locked) {
            // Three matches, the kept light and the counted one. The matches are queued already,
            // but the lock keeps them in the list.
            EXPECT_EQ(scene.NumLights(), 5) << "removals wait for the unlock";
            scene.Unlock();
        }
        EXPECT_EQ(scene.NumLights(), 2);
        RunQueue(1);
        // One run of the queue was enough to free the three matching slots, so only the kept light
        // still holds one.
        EXPECT_EQ(Manager().NumPropertyLights(), 1);
        // Ends the kept light as well, so that the next pass starts from an empty pool and the
        // same count of lights.
        kept->MarkForDestruction(1);
        RunQueue(1);
    }

    // Only matches: the walk that finds the list empty ends it.
    scene.Remove(other);
    for (int i = 0; i < 3; ++i)
        CLight::Create(&table[0]);
    CLight::DestroyByPropertyID(7);
    EXPECT_EQ(scene.NumLights(), 0);
    RunQueue(1);
    EXPECT_EQ(Manager().NumPropertyLights(), 0);
    scene.Add(other);

    // No match: the lights are walked once.
    other.asked = 0;
    // The counter was set to 0 just before, since the earlier calls also asked this light for its
    // id.
    CLight::DestroyByPropertyID(5);
    EXPECT_EQ(other.asked, 1);
    CLight::DestroyByPropertyID(99); // a plain light of that id is marked too
    EXPECT_TRUE(CDestructorQueue::IsQueued(other));
    EXPECT_EQ(scene.NumLights(), 0);
}

// --- attachment ----------------------------------------------------------------------------------

TEST_F(LightTest, AnAttachedLightFollowsItsParentAndOutlivesItByThreeFrames) {
    Carrier parent;
    CLight light;
    // The light goes in before the parent on purpose, so that Attach has an order to correct.
    scene.Add(light);
    scene.Add(parent);
    CMatrix offset;
    offset.BuildTrans(CVector3(0.0f, 0.0f, 2.0f));
    EXPECT_TRUE(light.Attach(parent, &offset, 5));
    EXPECT_EQ(light.GetParent(), &parent);
    EXPECT_EQ(light.GetAttachId(), 5u);
    EXPECT_EQ(scene.GetNodesBegin(), &parent) << "re-added after its parent";

    parent.SetPosition(CVector3(4.0f, 5.0f, 6.0f));
    // One update must be enough: the parent comes first in the list, so its new place is known
    // when the light takes its own, (4, 5, 6) + (0, 0, 2) = (4, 5, 8).
    scene.Update(1.0f);
    CVector3 position;
    light.GetPosition(position);
    EXPECT_EQ(position, CVector3(4.0f, 5.0f, 8.0f));

    // Without an offset: the parent's transform at once, then an identity offset.
    CLight other;
    // This light was not in the scene and no update follows, so the position read next can only
    // have been set by Attach itself.
    other.Attach(parent, nullptr, 0);
    other.GetPosition(position);
    EXPECT_EQ(position, CVector3(4.0f, 5.0f, 6.0f));
    EXPECT_TRUE(other.Detach());
    EXPECT_EQ(other.GetParent(), nullptr);
    scene.Remove(other);

    parent.MarkForDestruction(1);
    EXPECT_EQ(light.GetParent(), nullptr) << "detached when the parent is marked";
    EXPECT_FALSE(scene.IsNodeInScene(&light));
    // The parent was marked with one frame, but the light gets a count of its own. It is therefore
    // still queued after two runs, when the parent's time is over, and gone after the third.
    EXPECT_EQ(CDestructorQueue::FramesLeft(light), CLight::ORPHAN_DESTROY_FRAMES);
    RunQueue(2);
    EXPECT_TRUE(CDestructorQueue::IsQueued(light));
    RunQueue(1);
    EXPECT_FALSE(CDestructorQueue::IsQueued(light));
}

TEST_F(LightTest, APooledLightEndsWhenItsSlotIsFreeAndTheReusedSlotKeepsNoLink) {
    AnimatedLightDesc desc;
    desc.typeId = 1;
    CLight::Register(records.AnimatedLights({desc}), 1);
    // On the heap so that it can be deleted in the middle of the test, while the second parent and
    // the reused light are still there.
    auto* first = new Carrier;
    Carrier second;
    CLight* light = CLight::Create(1u);
    ASSERT_NE(light, nullptr);
    light->Attach(*first, nullptr, 0);
    // The slot's memory stays in the pool after the light has ended, so the raw pointer cannot
    // show the end. The weak pointer can, because it is cleared when the light's observers are
    // told.
    WeakPtr<CLight> watcher(light);
    light->MarkForDestruction(1);
    RunQueue(1);
    EXPECT_EQ(watcher.Get(), nullptr) << "the light's observers were told it ended";
    EXPECT_FALSE(first->HasObservers()) << "the light left its parent";

    CLight* reused = CLight::Create(1u);
    // The same address now stands for a new light. What the old one left behind, such as a link in
    // its parent or a place in the queue, would act on the new one.
    ASSERT_EQ(reused, light);
    reused->Attach(second, nullptr, 0);
    // If the first parent still held a link into the slot, its end would detach the reused light
    // from the second parent or queue it, which the next two checks would show.
    delete first; // would tell a link left in its list
    EXPECT_EQ(reused->GetParent(), &second);
    EXPECT_FALSE(CDestructorQueue::IsQueued(*reused));

    // Reset ends the lights too: the parent keeps no link into the freed slots.
    CLight::ResetClass();
    EXPECT_FALSE(second.HasObservers());
}

// --- transforms and visibility -------------------------------------------------------------------

TEST_F(LightTest, TransformOperationsWorkOnTheLightsOwnAxes) {
    CLight light;
    light.SetPosition(CVector3(1.0f, 2.0f, 3.0f));
    // The axes are still those of the world here, so moving one unit to the right takes x from 1
    // to 2.
    light.Move(CVector3(1.0f, 0.0f, 0.0f));
    // A quarter turn takes right from (1, 0, 0) to (0, 1, 0) and forward from (0, 1, 0) to (-1, 0,
    // 0). A turn the other way would flip both signs.
    light.Yaw(std::numbers::pi_v<float> / 2); // about its own up axis: right turns to front
    CVector3 right, forward, position;
    light.GetRightward(right);
    light.GetForward(forward);
    light.GetPosition(position);
    EXPECT_EQ(position, CVector3(2.0f, 2.0f, 3.0f)) << "turning keeps the position";
    EXPECT_NEAR(right.y, 1.0f, 1e-5f);
    EXPECT_NEAR(forward.x, -1.0f, 1e-5f);
    light.Pitch(std::numbers::pi_v<float> / 2); // about its own right axis (now world y)
    CVector3 up;
    light.GetUpward(up);
    // Turning about world y lays the up axis along x. The check leaves open which way it points.
    EXPECT_NEAR(std::fabs(up.x), 1.0f, 1e-5f);
    light.GetRightward(right);
    EXPECT_NEAR(right.y, 1.0f, 1e-5f) << "the axis turned about stays";

    CMatrix shift;
    shift.BuildTrans(CVector3(0.0f, 0.0f, 10.0f));
    light.Reset();
    // One shift goes in from each side of the matrix. With nothing but translations the order
    // makes no difference, and 10 + 10 gives 20.
    light.Transform(shift);
    light.PreTransform(shift);
    light.GetPosition(position);
    EXPECT_EQ(position, CVector3(0.0f, 0.0f, 20.0f));
    // Right, forward and up get the lengths 2, 3 and 4. They are at right angles already, so
    // Orthonormalize only has to bring them to length 1.
    light.SetBasis(CVector3(2.0f, 0.0f, 0.0f), CVector3(0.0f, 3.0f, 0.0f), CVector3(0.0f, 0.0f, 4.0f));
    light.Orthonormalize();
    light.GetForward(forward);
    EXPECT_EQ(forward, CVector3(0.0f, 1.0f, 0.0f));
}

class LightDrawing : public scene_test::DrawTest {};

TEST_F(LightDrawing, ALightIsVisibleWhileItsSphereReachesTheView) {
    // A box-shaped view: 1 <= y <= 100, |x| <= 10, |z| <= 10, normals out of it.
    const CPlane planes[6] = {
        {CVector3(0.0f, -1.0f, 0.0f), -1.0f}, {CVector3(0.0f, 1.0f, 0.0f), 100.0f},
        {CVector3(-1.0f, 0.0f, 0.0f), 10.0f}, {CVector3(1.0f, 0.0f, 0.0f), 10.0f},
        {CVector3(0.0f, 0.0f, 1.0f), 10.0f},  {CVector3(0.0f, 0.0f, -1.0f), 10.0f},
    };
    // A point p is inside a plane when normal · p is not above the plane's distance. For the near
    // plane that is -y <= -1, or y >= 1.
    for (int i = 0; i < 6; ++i)
        frustum.m_planes[i] = planes[i];
    camera.UpdateWorldToCamera();
    camera.UpdateCameraToClip();
    CDrawContext& context = Context();
    context.SetCameraPointer(&camera);
    context.SetFrustum(&frustum);
    CLight light;
    light.SetRadius(2.5f);
    light.SetPosition(CVector3(0.0f, 20.0f, 0.0f)); // in the view
    EXPECT_TRUE(light.IsVisible(context));
    light.SetPosition(CVector3(0.0f, -20.0f, 0.0f)); // behind the near plane
    EXPECT_FALSE(light.IsVisible(context));
    // The centre lies 2 units outside the near plane, as 1 - (-1) = 2, and the radius of 2.5
    // covers that. At y = -20 the gap was 21.
    light.SetPosition(CVector3(0.0f, -1.0f, 0.0f)); // behind it, but reaching across
    EXPECT_TRUE(light.IsVisible(context));
    light.SetPosition(CVector3(12.0f, 20.0f, 0.0f)); // reaching across the right side
    EXPECT_TRUE(light.IsVisible(context));
    context.SetFrustum(nullptr);
    EXPECT_FALSE(light.IsVisible(context)) << "no view being drawn";
    // The frustum is put back before the camera is taken away, so that the missing camera alone
    // decides the last check.
    context.SetFrustum(&frustum);
    context.SetCameraPointer(nullptr);
    EXPECT_FALSE(light.IsVisible(context)) << "no view without a camera";
}

} // namespace
