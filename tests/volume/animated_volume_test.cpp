// The animated volume: its boxes posed on a character's joints, the segment test's choice of the box
// hit (priority, then fraction, then index), near misses told to the owner, and its pool.

#include "source/Character/collisiondata.h"
#include "source/Character/skeleton.h"
#include "source/ai_script/bsgameobject.h"
#include "source/object/animobject.h"
#include "source/system/prismloader.h"
#include "source/volume/animated_volume.h"
#include "source/volume/box.h"
#include "source/volume/fiber.h"
#include "source/weapons/bullet.h"
#include "tests/support/object_pools.h"
#include "tests/support/text_count.h"
#include "tests/volume/volume_fixture.h"
#include "tools/anim/anim_objects.h"
#include "tools/anim/collision_writer.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Norv::Character::CollisionData;
using tools::anim::CollisionBoxPlan;
using volume_test::ExpectVector;

// The character: joints "JO_legs", "JO_body" and "JO_head" 0.4, 1.0 and 1.7 above its feet.
constexpr const char* kJoints[] = {"JO_legs", "JO_body", "JO_head"};
constexpr float kJointHeight[] = {0.4f, 1.0f, 1.7f};

// An animated object that counts the near misses it is told of.
class Owner : public CAnimObject {
public:
    bool LineAlmostCollided(CBullet* bullet) const override {
        nearMisses.push_back(bullet);
        return false;
    }
    mutable std::vector<CBullet*> nearMisses;
};

CollisionBoxPlan Cube(const char* joint, float half, s32 priority, u32 location) {
    CollisionBoxPlan plan;
    plan.size[0] = plan.size[1] = plan.size[2] = 2.0f * half;
    plan.priority = priority;
    plan.hitLocation = location;
    plan.joint = joint;
    return plan;
}

class AnimatedVolume : public volume_test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        tools::anim::SkeletonObjectPlan plan;
        for (int i = 0; i < 3; ++i) {
            tools::anim::BonePlan bone;
            bone.parent = i - 1;
            bone.mirror = i;
            plan.skeleton.bones.push_back(bone);
            plan.joints.push_back(kJoints[i]);
        }
        m_skeletonObject = tools::anim::WriteSkeletonObject(plan);
        owner = std::make_unique<Owner>();
        owner->GetSkeletonObject().Bind(Norv::Character::SkeletonData::FromLoader(
            "body", Norv::PrismLoader::LoadFromMemory(m_skeletonObject.data(), unsigned(m_skeletonObject.size()),
                                                      nullptr)));
        ASSERT_EQ(owner->GetSkeletonObject().GetJointCount(), 3u);
        // Every joint upright at its height; the character stands at x = 10.
        Prism::Transform* joints = owner->GetSkeletonObject().GetJointTransforms();
        for (int i = 0; i < 3; ++i) {
            joints[i].BuildIdentity();
            joints[i].m[3][2] = kJointHeight[i];
        }
        owner->m_tmLocalToWorld.GetSlot(0);
        owner->m_tmLocalToWorld.SetPos(CVector3(10.0f, 0.0f, 0.0f));
        volume.SetOwner(owner.get());
        volume.SetCenter(CVector3(10.0f, 0.0f, 1.0f));
        volume.SetRadius(1.2f);
    }
    void TearDown() override {
        volume.Set(nullptr);
        m_data = Norv::Resource::Pointer<CollisionData>();
        owner.reset();
        Norv::Character::SkeletonData::Shutdown();
        Norv::PrismLoader::Shutdown();
        RecordTest::TearDown();
    }
    // Binds collision data of these boxes.
    void Bind(const std::vector<CollisionBoxPlan>& boxes) {
        m_image = tools::anim::WriteCollisionData(boxes);
        m_data = CollisionData::Restore(m_image.data(), u32(m_image.size()), "body.col");
        ASSERT_TRUE(m_data);
        volume.Set(m_data.Get());
    }
    // A head (priority 2, location 0) and a body (priority 1, location 2).
    void HeadAndBody() { Bind({Cube("JO_head", 0.15f, 2, 0), Cube("JO_body", 0.3f, 1, 2)}); }
    // A vertical segment at (x, y) from below the feet to above the head.
    static CLine3 Upward(float x = 10.0f, float y = 0.0f) {
        return CLine3(CVector3(x, y, -1.0f), CVector3(x, y, 3.0f));
    }

    std::unique_ptr<Owner> owner;
    CAnimatedVolume volume;

private:
    std::vector<u8> m_skeletonObject;
    std::vector<u8> m_image;
    Norv::Resource::Pointer<CollisionData> m_data;
};

TEST_F(AnimatedVolume, BoxesRideOnTheirJointsInTheEnginesAxesThenTheWorld) {
    CollisionBoxPlan box = Cube("JO_head", 0.5f, 1, 0);
    box.size[1] = 2.0f, box.size[2] = 3.0f;
    box.centre[0] = 1.0f, box.centre[1] = 2.0f, box.centre[2] = 3.0f;
    Bind({box});
    CMatrix joints[3];
    for (int i = 0; i < 3; ++i)
        joints[i].GetSlot(0);
    joints[2].SetPos(CVector3(0.0f, 0.0f, 5.0f));
    CMatrix world;
    world.GetSlot(0);
    world.SetPos(CVector3(10.0f, 0.0f, 0.0f));
    volume.TransformSubVols(joints, 3, world);

    ASSERT_TRUE(volume.AreSubVolumesValid());
    ASSERT_EQ(volume.GetNumSubVolumes(), 1u);
    EXPECT_TRUE(volume.IsSubVolumePosed(0));
    // The joint's right row is negated and its front and up rows exchanged: the box's x axis points
    // left, its y axis up and its z axis forward; its centre (1, 2, 3) becomes (-1, 3, 2).
    const CVolBox& posed = volume.GetSubVolumes()[0];
    ExpectVector(posed.GetCenter(), 9.0f, 3.0f, 7.0f);
    ExpectVector(posed.GetAxis(0), -1.0f, 0.0f, 0.0f);
    ExpectVector(posed.GetAxis(1), 0.0f, 0.0f, 1.0f);
    ExpectVector(posed.GetAxis(2), 0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(posed.GetHalfSize(2), 1.5f);
}

TEST_F(AnimatedVolume, AMissPosesNothingAndTellsNobody) {
    HeadAndBody();
    record.SetFraction(0.75f);
    EXPECT_EQ(volume.TestCollision(Upward(20.0f), record, true), CLSN_STATE_APART);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_APART);
    EXPECT_FLOAT_EQ(record.GetFraction(), 0.75f) << "the sphere's test ran on a copy";
    EXPECT_FALSE(volume.AreSubVolumesValid());
    EXPECT_TRUE(owner->nearMisses.empty());
}

TEST_F(AnimatedVolume, TheHeadBeatsTheBodyHitFirst) {
    HeadAndBody();
    record.SetSwept(true); // as a bullet's fiber sets it
    EXPECT_EQ(volume.TestCollision(Upward(), record, true), CLSN_STATE_CONTACT);
    EXPECT_TRUE(volume.AreSubVolumesValid()) << "posed from the owner's matrix and joints";
    EXPECT_FLOAT_EQ(record.GetFraction(), (1.55f + 1.0f) / 4.0f) << "the head's entry, not the body's at 0.425";
    EXPECT_FALSE(record.IsSwept()) << "a box hit's time is not scaled";
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_CONTACT);
    ASSERT_EQ(record.GetNumContacts(), 1);
    const SClsnContact& contact = *record.GetContacts();
    EXPECT_EQ(contact.m_userData, 0u) << "the head's hit location";
    ExpectVector(contact.m_normal, 0.0f, 0.0f, -1.0f);
    ExpectVector(contact.m_point, 10.0f, 0.0f, 1.55f);
    EXPECT_NEAR(contact.m_depth, 3.0f - 1.55f, 1e-5f) << "the rest of the segment, positive";
    EXPECT_TRUE(owner->nearMisses.empty());

    // Without contacts the state, fraction and swept bit are the same and nothing is added.
    CCollision quiet;
    quiet.SetSwept(true);
    EXPECT_EQ(volume.TestCollision(Upward(), quiet, false), CLSN_STATE_CONTACT);
    EXPECT_FLOAT_EQ(quiet.GetFraction(), (1.55f + 1.0f) / 4.0f);
    EXPECT_FALSE(quiet.IsSwept());
    EXPECT_EQ(quiet.GetNumContacts(), 0);
    EXPECT_EQ(quiet.GetRecordedState(), CLSN_STATE_NOT_HANDLED);

    // A fiber sets the swept bit on its way in; the box hit clears it again.
    CCollision fiberRecord;
    EXPECT_EQ(volume.TestCollision(CVolFiber(CVector3(10.0f, 0.0f, -1.0f), CVector3(10.0f, 0.0f, 3.0f)),
                                   fiberRecord, true),
              CLSN_STATE_CONTACT);
    EXPECT_FALSE(fiberRecord.IsSwept());
    ASSERT_EQ(fiberRecord.GetNumContacts(), 1);
    EXPECT_EQ(fiberRecord.GetContacts()->m_userData, 0u);
    fiberRecord.ClearContacts();
}

TEST_F(AnimatedVolume, TheChoiceAmongBoxesOfEqualOrNoPriority) {
    struct Case {
        const char* what;
        std::vector<CollisionBoxPlan> boxes;
        EClsnState state;
        u32 location; // of the winner
    };
    // Along the upward segment the legs come first, then the body, then the head.
    const std::vector<Case> cases = {
        {"equal priorities: the smaller fraction", {Cube("JO_head", 0.15f, 1, 7), Cube("JO_legs", 0.2f, 1, 9)},
         CLSN_STATE_CONTACT, 9},
        {"equal fractions: the lower index", {Cube("JO_body", 0.3f, 1, 4), Cube("JO_body", 0.3f, 1, 5)},
         CLSN_STATE_CONTACT, 4},
        {"priority 0 wins when nothing positive is hit", {Cube("JO_body", 0.3f, 0, 3), Cube("JO_head", 0.15f, -1, 6)},
         CLSN_STATE_CONTACT, 3},
        {"priority 0 loses to a positive one hit later", {Cube("JO_legs", 0.2f, 0, 3), Cube("JO_head", 0.15f, 1, 6)},
         CLSN_STATE_CONTACT, 6},
        {"a negative priority alone is a near miss", {Cube("JO_body", 0.3f, -1, 3)}, CLSN_STATE_APART, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bind(c.boxes);
        owner->nearMisses.clear();
        record.ClearContacts();
        record.SetRecordedState(CLSN_STATE_NOT_HANDLED);
        EXPECT_EQ(volume.TestCollision(Upward(), record, true), c.state);
        EXPECT_EQ(record.GetRecordedState(), c.state);
        if (c.state == CLSN_STATE_CONTACT) {
            ASSERT_EQ(record.GetNumContacts(), 1);
            EXPECT_EQ(record.GetContacts()->m_userData, c.location);
            EXPECT_TRUE(owner->nearMisses.empty());
        } else {
            EXPECT_EQ(record.GetNumContacts(), 0);
            EXPECT_EQ(owner->nearMisses.size(), 1u);
        }
    }
}

TEST_F(AnimatedVolume, ANearMissTellsTheOwnerOnceWithTheRecordsBullet) {
    HeadAndBody();
    // Through the sphere beside the body: no box is touched.
    const CLine3 beside(CVector3(10.9f, -5.0f, 1.0f), CVector3(10.9f, 5.0f, 1.0f));
    EXPECT_EQ(volume.TestCollision(beside, record, true), CLSN_STATE_APART);
    ASSERT_EQ(owner->nearMisses.size(), 1u);
    EXPECT_EQ(owner->nearMisses[0], nullptr) << "the record names no bullet";
    EXPECT_EQ(record.GetNumContacts(), 0);

    // The bullet is the first node's when it is one, else the second's.
    CBullet first, second;
    volume_test::TestNode plain("plain");
    for (auto [a, b, expected] : {std::tuple{static_cast<ISceneNode*>(&first), static_cast<ISceneNode*>(&second), &first},
                                  std::tuple{static_cast<ISceneNode*>(&plain), static_cast<ISceneNode*>(&second), &second},
                                  std::tuple{static_cast<ISceneNode*>(&plain), static_cast<ISceneNode*>(nullptr),
                                             static_cast<CBullet*>(nullptr)}}) {
        owner->nearMisses.clear();
        CCollision pair;
        pair.SetNodes(a, b);
        EXPECT_EQ(volume.TestCollision(beside, pair, false), CLSN_STATE_APART);
        ASSERT_EQ(owner->nearMisses.size(), 1u);
        EXPECT_EQ(owner->nearMisses[0], expected);
    }

    // Without collision data every entry of the sphere is a near miss.
    volume.Set(nullptr);
    owner->nearMisses.clear();
    EXPECT_EQ(volume.TestCollision(Upward(), record, true), CLSN_STATE_APART);
    EXPECT_EQ(owner->nearMisses.size(), 1u);
}

TEST_F(AnimatedVolume, BoxesPastTheSixtyFourthAndOnUnknownJointsAreNeverHitAndSaidOnce) {
    // 64 boxes far away, then a 65th in the segment's way.
    std::vector<CollisionBoxPlan> boxes(64, Cube("JO_legs", 0.01f, 1, 1));
    for (CollisionBoxPlan& box : boxes)
        box.centre[0] = 50.0f;
    boxes.push_back(Cube("JO_body", 0.3f, 1, 65));
    Bind(boxes);
    for (int pass = 0; pass < 2; ++pass) {
        volume.Set(volume.GetCollisionData()); // posed again
        EXPECT_EQ(volume.TestCollision(Upward(), record, true), CLSN_STATE_APART);
    }
    EXPECT_EQ(volume.GetNumSubVolumes(), 65u);
    EXPECT_EQ(console_test::CountOf(scene_test::Captured(), "only the first 64 are tested"), 1u);
    EXPECT_EQ(owner->nearMisses.size(), 2u);

    // A box on a joint the skeleton does not have: never posed, never hit; the known one still is.
    Bind({Cube("JO_tail", 0.3f, 5, 8), Cube("JO_legs", 0.2f, 1, 9)});
    for (int pass = 0; pass < 2; ++pass) {
        volume.Set(volume.GetCollisionData());
        record.ClearContacts();
        EXPECT_EQ(volume.TestCollision(Upward(), record, true), CLSN_STATE_CONTACT);
        ASSERT_EQ(record.GetNumContacts(), 1);
        EXPECT_EQ(record.GetContacts()->m_userData, 9u);
    }
    EXPECT_FALSE(volume.IsSubVolumePosed(0));
    EXPECT_TRUE(volume.IsSubVolumePosed(1));
    EXPECT_EQ(console_test::CountOf(scene_test::Captured(), "\"JO_tail\", which the skeleton does not pose"), 1u);

    // Joint matrices that stop short of the box's joint: not posed either (and not read past).
    Bind({Cube("JO_head", 0.15f, 1, 0), Cube("JO_legs", 0.2f, 1, 9)});
    CMatrix one;
    one.GetSlot(0);
    volume.TransformSubVols(&one, 1, one);
    EXPECT_FALSE(volume.IsSubVolumePosed(0)) << "JO_head is joint 2, past the one matrix given";
    EXPECT_TRUE(volume.IsSubVolumePosed(1));
}

TEST_F(AnimatedVolume, TransformedCopyMovesTheSphereTakesTheDataAndMakesTheBoxesStale) {
    HeadAndBody();
    CAnimatedVolume world;
    EXPECT_EQ(world.TestCollision(Upward(), record, true), CLSN_STATE_APART) << "no sphere yet";
    ASSERT_EQ(volume.TestCollision(Upward(), record, true), CLSN_STATE_CONTACT);
    record.ClearContacts();
    EXPECT_TRUE(volume.AreSubVolumesValid());

    CMatrix m;
    m.GetSlot(0);
    world.TransformedCopy(volume, m);
    EXPECT_FALSE(world.AreSubVolumesValid());
    EXPECT_EQ(world.GetOwner(), owner.get());
    EXPECT_EQ(world.GetCollisionData(), volume.GetCollisionData());
    EXPECT_FLOAT_EQ(world.GetRadius(), 1.2f);
    ExpectVector(world.GetCenter(), 10.0f, 0.0f, 1.0f);
    EXPECT_EQ(world.TestCollision(Upward(), record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetContacts()->m_userData, 0u);
    EXPECT_EQ(world.GetNumSubVolumes(), 2u) << "its own boxes";
    EXPECT_NE(world.GetSubVolumes(), volume.GetSubVolumes());

    // Moving the volume itself again makes its boxes stale too.
    volume.TransformedCopy(volume, m);
    EXPECT_FALSE(volume.AreSubVolumesValid());
}

TEST_F(AnimatedVolume, CreateTakesPoolBlocksUntilThePoolIsExhausted) {
    shooter_test::ObjectPools pools;
    const int before = AnimatedVolumesInUse();
    std::vector<IVolume*> made;
    while (IVolume* v = volume.Create()) {
        made.push_back(v);
        ASSERT_LE(made.size(), size_t(BSGO_ANIMATED_VOLUME_ELEMENTS));
    }
    EXPECT_EQ(int(made.size()), BSGO_ANIMATED_VOLUME_ELEMENTS - before);
    EXPECT_EQ(AnimatedVolumesInUse(), BSGO_ANIMATED_VOLUME_ELEMENTS);
    EXPECT_EQ(made[0]->GetKind(), VOLUME_KIND_ANIMATED);
    EXPECT_EQ(static_cast<CAnimatedVolume*>(made[0])->GetCenter().w, 1.0f);

    // Deleting one gives its block back, with the boxes it had posed.
    auto* first = static_cast<CAnimatedVolume*>(made[0]);
    HeadAndBody();
    first->Set(volume.GetCollisionData());
    first->SetOwner(owner.get());
    first->SetCenter(CVector3(10.0f, 0.0f, 1.0f));
    first->SetRadius(1.2f);
    EXPECT_EQ(first->TestCollision(Upward(), record, true), CLSN_STATE_CONTACT);
    record.ClearContacts();
    delete made[0];
    EXPECT_EQ(AnimatedVolumesInUse(), BSGO_ANIMATED_VOLUME_ELEMENTS - 1);
    made[0] = volume.Create();
    ASSERT_NE(made[0], nullptr);
    for (IVolume* v : made)
        delete v;
    EXPECT_EQ(AnimatedVolumesInUse(), before);

    // An address that is not a block is refused.
    FreeAnimatedVolume(&volume);
    EXPECT_EQ(console_test::CountOf(scene_test::Captured(), "FreeAnimatedVolume: not a block of the pool"), 1u);
}

} // namespace
