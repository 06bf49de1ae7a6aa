// Scene node defaults, type queries and leaving the scene.
#include "source/object/playerobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/scene/scenenode.h"
#include "tests/scene/draw_fixture.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/text_count.h"

namespace {

using scene_test::Captured;
using scene_test::SceneTest;

// Neither class adds a member, so each answer comes from the base class. A pure virtual added to
// either base would stop these tests from compiling.
class Plain : public ISceneNode {};
class PlainMoving : public IMovingSceneNode {};

// Overrides only its position.
class PlacedNode : public ISceneNode {
public:
    // Three different values, one of them negative, make a swapped component or a lost sign
    // visible.
    void GetPosition(CVector3& out) const override { out.Set(3.0f, -4.0f, 5.0f); }
};

// Compares exactly, without a tolerance, so it suits values that are stored or passed through
// rather than computed. The checks are non-fatal, so one failure still reports the other
// components.
void ExpectVector(const CVector3& v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

void ExpectIdentity(const CMatrix& m) {
    // In a flat 4x4 array the diagonal sits at 0, 5, 10 and 15, the multiples of 5, whether rows
    // or columns come first.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], i % 5 == 0 ? 1.0f : 0.0f) << "element " << i;
}

// What every node that overrides nothing answers, through a const and a non-const reference.
void ExpectSceneNodeDefaults(ISceneNode& node, CDrawContext& context) {
    // Calls through this reference pick the const overloads; calls through node pick the non-const
    // ones. A class can override one and forget the other, so queries that have both forms are
    // asked twice.
    const ISceneNode& c = node;
    EXPECT_EQ(c.GetCollisionId(), CLSN_NONE);
    EXPECT_FALSE(c.IsDrawEnabled());
    EXPECT_FALSE(c.IsVisible(context));
    // The one yes/no default that answers true; drawing, visibility, attaching and detaching all
    // answer false.
    EXPECT_TRUE(node.Constrain(1.0f));
    EXPECT_FALSE(node.Attach(node, nullptr, 0));
    EXPECT_FALSE(node.Detach());
    // The loop counts in int because an unscoped enum has no ++, and it includes both end values.
    for (int type = ISceneNode::VOLUME_TYPE_0; type <= ISceneNode::VOLUME_TYPE_CDB; ++type) {
        EXPECT_EQ(c.GetLocalBoundingVolume(ISceneNode::EVolumeType(type)), nullptr);
        EXPECT_EQ(c.GetWorldBoundingVolume(ISceneNode::EVolumeType(type)), nullptr);
    }
    CMatrix m;
    // Starts from a scale of 7, so a getter that left its output untouched would fail the identity
    // check.
    m.BuildScale(7.0f);
    c.GetTMLocalToWorld(m);
    ExpectIdentity(m);
    ExpectVector(c.GetWorldLinearVelocity(), 0.0f, 0.0f, 0.0f);
    CVector3 v(9.0f, 9.0f, 9.0f);
    c.GetPosition(v);
    ExpectVector(v, 0.0f, 0.0f, 0.0f);
    // Filled with 9 again because GetPosition has just left zeros, which would hide a GetCentroid
    // that writes nothing.
    v.Set(9.0f, 9.0f, 9.0f);
    c.GetCentroid(v);
    ExpectVector(v, 0.0f, 0.0f, 0.0f);
    // No refill is needed from here on: each expected axis differs from the one the previous call
    // left in v.
    c.GetRightward(v);
    ExpectVector(v, 1.0f, 0.0f, 0.0f);
    c.GetForward(v);
    ExpectVector(v, 0.0f, 1.0f, 0.0f);
    c.GetUpward(v);
    ExpectVector(v, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(c.GetScriptObject(), nullptr);
    EXPECT_EQ(c.GetAttachedLight(), nullptr);
    EXPECT_EQ(node.GetAIObject(), nullptr);
    EXPECT_EQ(node.GetAIDoodad(), nullptr);
    EXPECT_EQ(c.GetAIDoodad(), nullptr);
    EXPECT_EQ(node.AsStaticObject(), nullptr);
    EXPECT_EQ(c.AsStaticObject(), nullptr);
    EXPECT_EQ(node.AsHierObject(), nullptr);
    EXPECT_EQ(c.AsHierObject(), nullptr);
    EXPECT_EQ(node.AsWorldObject(), nullptr);
    EXPECT_EQ(c.AsWorldObject(), nullptr);
    EXPECT_EQ(node.AsAnimObject(), nullptr);
    EXPECT_EQ(c.AsAnimObject(), nullptr);
    EXPECT_EQ(node.AsSoldierObject(), nullptr);
    EXPECT_EQ(c.AsSoldierObject(), nullptr);
    EXPECT_EQ(node.AsPlayerObject(), nullptr);
    EXPECT_EQ(c.AsPlayerObject(), nullptr);
    EXPECT_EQ(node.AsAnimatedPlayerObject(), nullptr);
    EXPECT_EQ(c.AsAnimatedPlayerObject(), nullptr);
    EXPECT_EQ(node.AsPlayerWeaponObject(), nullptr);
    EXPECT_EQ(c.AsPlayerWeaponObject(), nullptr);
    EXPECT_EQ(node.AsLight(), nullptr);
    EXPECT_EQ(c.AsLight(), nullptr);
    EXPECT_EQ(node.AsProjector(), nullptr);
    EXPECT_EQ(c.AsProjector(), nullptr);
    EXPECT_EQ(node.AsBullet(), nullptr);
    EXPECT_EQ(c.AsBullet(), nullptr);
    EXPECT_EQ(node.AsCollisionVolume(), nullptr);
    EXPECT_EQ(c.AsCollisionVolume(), nullptr);
    EXPECT_EQ(node.AsBotObject(), nullptr);
    EXPECT_EQ(c.AsBotObject(), nullptr);
}

using SceneNodes = scene_test::DrawTest;

TEST_F(SceneNodes, ANodeThatOverridesNothingTakesPartInNothing) {
    Plain node;
    ExpectSceneNodeDefaults(node, Context());
    // Asked here and not in the shared helper, because this is the answer on which plain and
    // moving nodes differ.
    EXPECT_EQ(node.AsMovingNode(), nullptr);
    EXPECT_EQ(static_cast<const ISceneNode&>(node).AsMovingNode(), nullptr);
}

TEST_F(SceneNodes, AMovingNodeThatOverridesNothingAnswersItselfAndDoesNotMove) {
    PlainMoving node;
    ExpectSceneNodeDefaults(node, Context());
    EXPECT_EQ(node.AsMovingNode(), &node);
    EXPECT_EQ(static_cast<const ISceneNode&>(node).AsMovingNode(), &node);

    // A turn of one radian is far from identity, so if a setter below stored it, the second pass
    // over the defaults would fail.
    CMatrix turn;
    turn.BuildRotZ(1.0f);
    node.Reset();
    node.Halt();
    node.ApplyForceTo(CVector3(1.0f, 2.0f, 3.0f), 4.0f);
    node.SetTMLocalToWorld(turn);
    node.PreTransform(turn);
    node.Transform(turn);
    node.Move(CVector3(5.0f, 5.0f, 5.0f));
    node.Rotate(CVector3(0.0f, 0.0f, 1.0f), 1.0f);
    node.Pitch(1.0f);
    node.Roll(1.0f);
    node.Yaw(1.0f);
    node.SetPosition(CVector3(5.0f, 5.0f, 5.0f));
    // These axes all differ from the default right, forward and up, so a stored basis would show
    // as well.
    node.SetBasis(CVector3(0.0f, 1.0f, 0.0f), CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, -1.0f));
    node.Orthonormalize();
    node.EnterLightVolume(nullptr);
    node.SetLightVolumeTransitionDuration(3.0f);
    // Same checks as before the setters: position, axes, matrix and velocity must still be the
    // defaults.
    ExpectSceneNodeDefaults(node, Context());
    EXPECT_EQ(node.GetLightVolume(), nullptr);
    EXPECT_EQ(node.GetName(), nullptr);
    EXPECT_EQ(node.GetTeam(), 0);
    EXPECT_EQ(node.GetPlayerIndex(), 0);
}

// The base GetCentroid has to reach the overridden GetPosition through virtual dispatch. A default
// that simply wrote the origin would pass the tests above, where the position is zero too.
TEST_F(SceneNodes, TheCentroidFallsBackToThePosition) {
    PlacedNode node;
    CVector3 centroid;
    node.GetCentroid(centroid);
    ExpectVector(centroid, 3.0f, -4.0f, 5.0f);
}

TEST_F(SceneNodes, PlayerAndWorldObjectAnswerTheirTypeQueries) {
    CPlayerObject player;
    CWorldObject world;
    // Queries go through the base type, as scene code would make them, so the overrides are
    // exercised and not just the concrete classes.
    const ISceneNode& constPlayer = player;
    const ISceneNode& constWorld = world;
    EXPECT_EQ(static_cast<ISceneNode&>(player).AsPlayerObject(), &player);
    EXPECT_EQ(constPlayer.AsPlayerObject(), &player);
    EXPECT_NE(static_cast<ISceneNode&>(player).AsMovingNode(), nullptr);
    EXPECT_EQ(constPlayer.AsWorldObject(), nullptr);
    EXPECT_EQ(static_cast<ISceneNode&>(world).AsWorldObject(), &world);
    EXPECT_EQ(constWorld.AsWorldObject(), &world);
    EXPECT_EQ(constWorld.AsPlayerObject(), nullptr);
}

TEST_F(SceneNodes, ANodeDestroyedWhileInTheSceneIsReportedAndTakenOut) {
    CScene scene;
    Plain first, last;
    // On the heap, so it can be destroyed while both neighbours are still linked; from the middle,
    // its removal has to repair a link on each side.
    Plain* middle = new Plain;
    scene.Add(first);
    scene.Add(*middle);
    scene.Add(last);
    delete middle;
    EXPECT_EQ(console_test::CountOf(Captured(), "destroyed while still in the scene"), 1u);
    EXPECT_EQ(scene.NumNodes(), 2);
    EXPECT_EQ(scene.GetNodesBegin(), &first);
    EXPECT_EQ(first.GetNextNode(), &last);
    EXPECT_EQ(last.GetPrevNode(), &first);

    // The player slot of a player destroyed in the scene is emptied too.
    CPlayerObject* player = new CPlayerObject;
    // The scene has no other player, so this one takes slot 0.
    scene.AddPlayer(player);
    ASSERT_EQ(scene.GetPlayer(0), player);
    delete player;
    EXPECT_EQ(scene.GetPlayer(0), nullptr);
    EXPECT_EQ(scene.NumPlayers(), 0);
    // The scene outlives first and last, which are declared after it. Emptying it here means their
    // destructors run when they are no longer in it.
    scene.Reset();
    EXPECT_FALSE(scene.IsNodeInScene(&first));
}

TEST_F(SceneNodes, ACopyIsANodeOfItsOwn) {
    CScene scene;
    Plain node;
    scene.Add(node);
    // Gives node an observer, without which the copy having none would prove nothing.
    WeakPtr<ISceneNode> pointer = &node;
    Plain copy(node);
    EXPECT_FALSE(scene.IsNodeInScene(&copy));
    EXPECT_FALSE(copy.HasObservers());
    EXPECT_NE(copy.GetSerial(), node.GetSerial());
    Plain other;
    // The source is outside the scene and unobserved, so copying those parts of its state would
    // take node out of the scene or drop its observer.
    node = other;
    EXPECT_TRUE(scene.IsNodeInScene(&node)) << "assigning keeps the node's place";
    EXPECT_TRUE(node.HasObservers());
    scene.Remove(node);
}

} // namespace
