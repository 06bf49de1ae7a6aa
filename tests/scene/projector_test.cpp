// Projectors: kinds built from the level's resources, the pool of 16, attaching to joints, attach
// points and plain nodes, orphans, the texture projection matrix and the scene's projector list.

#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "source/Character/skeleton.h"
#include "source/display/projector.h"
#include "source/object/animobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/crc.h"
#include "source/system/levelfile.h"
#include "source/system/prismloader.h"
#include "tests/loader/loader_fixture.h"
#include "tests/scene/draw_fixture.h"
#include "tools/anim/anim_objects.h"
#include "tools/objects/object_records.h"
#include "tools/world/projector_writer.h"

#include <memory>
#include <vector>

namespace {

using tools::world::ProjectorKind;

// These tests follow projectors from their kinds to what a draw sees. InitClass ties the class to
// a scene and builds kinds from the loaded level; Create then takes a pool slot for a known kind,
// Attach ties it to a parent, and BeginUpdate works out its transform from that parent. One
// fixture enters an empty kind by hand, the other loads a level with real resources. Kinds, pool
// and texture matrix are globals, so each fixture calls ShutdownClass after its test, while the
// scene still exists.
void ExpectMatrix(const CMatrix& actual, const CMatrix& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

CMatrix Translation(float x, float y, float z) {
    CMatrix m;
    m.BuildTrans(CVector3(x, y, z));
    return m;
}

// The left matrix acts first, so Product(Product(offset, joint), parent) leads from the
// projector's own frame through the joint to the world.
CMatrix Product(const CMatrix& a, const CMatrix& b) {
    CMatrix m;
    m.Multiply(a, b);
    return m;
}

// A node that stands where a test puts it.
class Placed : public IMovingSceneNode {
public:
    // GetSlot(0) serves to set an identity matrix, so an unplaced node stands at the origin.
    Placed() { matrix.GetSlot(0); }
    void GetTMLocalToWorld(CMatrix& out) const override { out = matrix; }
    CMatrix matrix;
};

// The class started over a scene, with kinds that tests enter directly; ended after each test.
class Projectors : public scene_test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        CProjector::InitClass(&scene); // no level: no kinds
        ASSERT_TRUE(g_ProjectorSystemsDefs.empty());
        // The lookup itself enters a default definition. It comes after the check above, which
        // needs the map as InitClass left it.
        g_ProjectorSystemsDefs[kKind]; // a kind without a resource: the frustum's smallest shape
    }
    // Taken down in order of use: projectors leave the scene while it exists, and the skeletons go
    // before the loader they were read through. The pool test has already ended the class by then,
    // so ShutdownClass must bear a second call.
    void TearDown() override {
        CProjector::ShutdownClass();
        scene.Reset();
        Norv::Character::SkeletonData::Shutdown();
        Norv::PrismLoader::Shutdown();
        SceneTest::TearDown();
    }
    // An animated object whose joints "JO_a" .. are given, each at the origin of the model.
    std::unique_ptr<CAnimObject> Character(int joints) {
        tools::anim::SkeletonObjectPlan plan;
        const char* names[] = {"JO_a", "JO_b", "JO_c"};
        for (int i = 0; i < joints; ++i) {
            tools::anim::BonePlan bone;
            // Makes a chain: bone 0 gets -1 and so has no parent, bone 1 hangs on 0, bone 2 on 1.
            bone.parent = i - 1;
            bone.mirror = i;
            plan.skeleton.bones.push_back(bone);
            plan.joints.push_back(names[i]);
        }
        // The loader is given a pointer into these bytes, so the fixture keeps them for the whole
        // test. If the outer vector grows, the inner ones are moved and their buffers stay at the
        // same address.
        m_objects.push_back(tools::anim::WriteSkeletonObject(plan));
        auto character = std::make_unique<CAnimObject>();
        std::vector<u8>& object = m_objects.back();
        character->GetSkeletonObject().Bind(Norv::Character::SkeletonData::FromLoader(
            "body", Norv::PrismLoader::LoadFromMemory(object.data(), unsigned(object.size()), nullptr)));
        return character;
    }
    // Changes the skeleton under an object that stays the same, so a projector attached earlier
    // still holds a joint index from the old skeleton. The caller keeps the bytes alive.
    static void Rebind(CAnimObject& character, std::vector<u8>& object) {
        character.GetSkeletonObject().Bind(Norv::Character::SkeletonData::FromLoader(
            "other", Norv::PrismLoader::LoadFromMemory(object.data(), unsigned(object.size()), nullptr)));
    }

    static constexpr unsigned kKind = 5;
    CScene scene;

private:
    std::vector<std::vector<u8>> m_objects;
};

TEST_F(Projectors, CreateAndDestroyUseThePoolOf16) {
    EXPECT_EQ(CProjector::Create(kKind + 1, true), nullptr) << "an unknown kind";
    std::vector<CProjector*> made;
    for (int i = 0; i < CProjector::POOL_SIZE; ++i) {
        // Even rounds ask to be added to the scene: 0, 2 up to 14, which makes 8 of the 16.
        CProjector* p = CProjector::Create(kKind, i % 2 == 0);
        ASSERT_NE(p, nullptr) << i;
        made.push_back(p);
    }
    EXPECT_EQ(CProjector::Create(kKind, true), nullptr) << "a seventeenth";
    EXPECT_EQ(scene.NumProjectors(), CProjector::POOL_SIZE / 2) << "only those asked to be added";
    CProjector& first = *made[0];
    EXPECT_EQ(first.GetDefinition(), CProjector::FindDefinition(kKind));
    EXPECT_EQ(first.m_enabled, 1);
    EXPECT_EQ(first.GetRadius(), CProjector::DEFAULT_RADIUS);
    EXPECT_FALSE(first.IsDrawEnabled());
    EXPECT_FLOAT_EQ(first.GetFrustum().GetWidth(), 0.1f) << "no resource: fields read 0 and are clamped";
    EXPECT_FLOAT_EQ(first.GetFrustum().GetNear(), 0.0f);
    CMatrix perspective;
    // The last two arguments lie 1 apart although the kind gives no distances, so the projection
    // stays finite.
    perspective.Perspective(0.1f, 0.1f, 0.1f, 1.1f);
    ExpectMatrix(first.GetProjection(), perspective); // no division by a depth of 0

    // made[0] came from an even round, so it leaves the scene as well as the pool: 8 becomes 7
    // there and 16 becomes 15 here.
    CProjector::Destroy(made[0]);
    EXPECT_EQ(scene.NumProjectors(), CProjector::POOL_SIZE / 2 - 1);
    EXPECT_EQ(g_ProjectorList.NumUsed(), CProjector::POOL_SIZE - 1);
    EXPECT_EQ(CProjector::Create(kKind, false), made[0]) << "the slot given back is the next taken";

    // The end of the class ends every projector still alive: the scene keeps none.
    CProjector::ShutdownClass();
    // The seven still listed were never destroyed one by one; ShutdownClass took them out.
    EXPECT_EQ(scene.NumProjectors(), 0);
    EXPECT_TRUE(g_ProjectorSystemsDefs.empty());
    EXPECT_FALSE(g_ProjectorList.IsReady());
    EXPECT_EQ(CProjector::Create(kKind, true), nullptr);
}

TEST_F(Projectors, AttachedToAJointTheTransformIsOffsetTimesJointTimesParent) {
    std::unique_ptr<CAnimObject> character = Character(3);
    Prism::Transform* joints = character->GetSkeletonObject().GetJointTransforms();
    for (int i = 0; i < 3; ++i) {
        joints[i].BuildIdentity();
        // The translation sits in the last row, so this is z: joint 0 at 0, joint 1 at 1, joint 2
        // at 2.
        joints[i].m[3][2] = float(i); // joint i, i above the feet
    }
    // A turn and a move in the parent, with another turn and move in the offset, make the product
    // depend on its order; plain translations would hide a swap.
    character->m_tmLocalToWorld.BuildRotZ(0.5f);
    character->m_tmLocalToWorld.SetPos(CVector3(10.0f, 20.0f, 0.0f));
    scene.Add(*character);
    CProjector* projector = CProjector::Create(kKind, true);
    ASSERT_NE(projector, nullptr);
    CMatrix offset = Translation(0.0f, 0.5f, 0.0f);
    offset.Rotate(CVector3(1.0f, 0.0f, 0.0f), -1.5707964f);
    // The joint is named by the CRC of its name. JO_c is joint 2, which gives the z of 2 expected
    // below.
    EXPECT_TRUE(projector->Attach(*character, &offset, GetStringCRC("JO_c")));
    EXPECT_EQ(projector->GetParent(), character.get());
    EXPECT_EQ(projector->GetScene(), &scene) << "added again after its parent";

    // Attach alone is not what the test relies on: the transform is read after this update, which
    // combines offset, joint and parent.
    projector->BeginUpdate(1.0f);
    CMatrix transform;
    projector->GetTMLocalToWorld(transform);
    ExpectMatrix(transform, Product(Product(offset, Translation(0, 0, 2)), character->m_tmLocalToWorld));
    CVector3 position;
    projector->GetPosition(position);
    EXPECT_FLOAT_EQ(position.x, transform.m[12]);
    ExpectMatrix(transform, Product(Product(offset, Translation(0, 0, 2)), character->m_tmLocalToWorld));
    // The centre is compared in world space: the local centre taken through the same transform
    // must land on it, or culling and projecting would use different places.
    CVector3 centre = projector->GetFrustum().GetCenter();
    EXPECT_NEAR(centre.x, transform.TransformPoint(projector->GetFrustum().GetLocalCenter()).x, 1e-4f)
        << "the frustum follows";

    // The joint moves: the next update reads it again.
    joints[2].m[3][2] = 4.0f;
    projector->BeginUpdate(1.0f);
    projector->GetTMLocalToWorld(transform);
    ExpectMatrix(transform, Product(Product(offset, Translation(0, 0, 4)), character->m_tmLocalToWorld));

    // A rebind to a skeleton without that joint index: the projector rides on the character itself.
    tools::anim::SkeletonObjectPlan small;
    small.skeleton.bones.resize(1);
    small.joints = {"JO_a"};
    std::vector<u8> smaller = tools::anim::WriteSkeletonObject(small);
    Rebind(*character, smaller);
    // Joint 2 is now past the only joint, 0. The next update has to notice this rather than read
    // beyond the joint array, and the joint drops out of the product.
    ASSERT_EQ(character->GetSkeletonObject().GetJointCount(), 1u);
    projector->BeginUpdate(1.0f);
    projector->GetTMLocalToWorld(transform);
    ExpectMatrix(transform, Product(offset, character->m_tmLocalToWorld));
    // The scene still lists the character, a local of this test, so it is emptied before the
    // character dies. The Reset in TearDown would come too late for that.
    scene.Reset();
}

TEST_F(Projectors, AStaticObjectsAttachPointByIdElseTheObjectItself) {
    tools::objects::MeshNodeDef muzzle;
    muzzle.id = 0xE6E804D5u;
    // Element 13 is the y of the translation, so ahead means +y here.
    muzzle.matrix[13] = 2.0f; // 2 ahead
    tools::objects::MeshNodeDef other;
    other.id = 7;
    // The muzzle comes second, so it can only be found by its id and not by taking the first node.
    std::vector<u8> record = tools::objects::write_static_mesh({other, muzzle});
    std::vector<u8> hostile = tools::objects::hostile_static_mesh(); // 2 nodes in room for 1
    CStaticMesh mesh;
    CStaticObject object;
    object.m_pMesh = &mesh;
    object.m_matrix = Translation(1.0f, 0.0f, 0.0f);

    struct Case {
        const char* what;
        std::vector<u8>* record;
        u32 id;
        CMatrix expected;
    };
    // The object stands at x = 1. The muzzle adds 2 in y, giving (1, 2, 0); the other two cases
    // find no usable point and give the object's own (1, 0, 0).
    const Case cases[] = {
        {"the attach point", &record, muzzle.id, Translation(1.0f, 2.0f, 0.0f)},
        {"an id the object does not have", &record, 99, Translation(1.0f, 0.0f, 0.0f)},
        {"a node count past the record", &hostile, 0, Translation(1.0f, 0.0f, 0.0f)},
    };
    CProjector* projector = CProjector::Create(kKind, true);
    ASSERT_NE(projector, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same mesh is pointed at each case's record in turn, and the projector is attached
        // again without a Detach, so a point found in an earlier case must not linger.
        mesh.Init(c.record->data(), true);
        ASSERT_TRUE(projector->Attach(object, nullptr, c.id));
        // A null offset is stored as this matrix, which leaves the attach point's transform as it
        // is.
        ExpectMatrix(projector->GetAttachOffset(), CMatrix::_Mat_Data);
        projector->BeginUpdate(1.0f);
        CMatrix transform;
        projector->GetTMLocalToWorld(transform);
        ExpectMatrix(transform, c.expected);
    }

    // Detached, it keeps the transform it was given.
    EXPECT_TRUE(projector->Detach());
    projector->SetTMLocalToWorld(Translation(0.0f, 0.0f, 9.0f));
    // With no parent, the update must not bring back the object's (1, 0, 0).
    projector->BeginUpdate(1.0f);
    CVector3 position;
    projector->GetPosition(position);
    EXPECT_FLOAT_EQ(position.z, 9.0f);
    scene.Reset();
}

TEST_F(Projectors, AParentMarkedForDestructionTakesItsProjectorsThreeFramesLater) {
    Placed parent;
    scene.Add(parent);
    CProjector* projector = CProjector::Create(kKind, true);
    ASSERT_NE(projector, nullptr);
    projector->Attach(parent, nullptr, 0);
    // The parent's mark reaches the projector as an event during this call, so the checks below
    // hold before any Execute has run.
    parent.MarkForDestruction(1);
    EXPECT_EQ(projector->GetParent(), nullptr) << "detached at once";
    EXPECT_TRUE(CDestructorQueue::IsQueued(*projector));
    EXPECT_EQ(CDestructorQueue::FramesLeft(*projector), CProjector::ORPHAN_DESTROY_FRAMES);
    // The slot is checked before each Execute, so it must stay in use until the last one counts
    // the projector down, and be free right after it.
    for (int frame = 0; frame < CProjector::ORPHAN_DESTROY_FRAMES; ++frame) {
        EXPECT_EQ(g_ProjectorList.NumUsed(), 1) << frame;
        CDestructorQueue::Execute();
    }
    EXPECT_EQ(g_ProjectorList.NumUsed(), 0);
    EXPECT_EQ(scene.NumProjectors(), 0);
    scene.Reset();
}

TEST_F(Projectors, StateSetupProjectsAWorldPointIntoTheTexture) {
    CProjector* projector = CProjector::Create(kKind, false);
    ASSERT_NE(projector, nullptr);
    CMatrix pose;
    pose.GetSlot(0);
    // Right, front and up are the world axes turned a quarter about z. With the position they form
    // a rigid pose whose inverse is easy to work out by hand.
    pose.SetRight(CVector3(0.0f, 1.0f, 0.0f));
    pose.SetFront(CVector3(-1.0f, 0.0f, 0.0f));
    pose.SetUp(CVector3(0.0f, 0.0f, 1.0f));
    pose.SetPos(CVector3(1.0f, 2.0f, 3.0f));
    projector->SetTMLocalToWorld(pose);
    CMatrix identity;
    identity.GetSlot(0);
    // With an identity projection, the result shows just the step into the projector's frame and
    // the shift by half the texture.
    projector->SetMatrix(identity);
    // Writes g_KVT3TextureProjector, which is read below, so pose and projection must both be set
    // before it.
    projector->StateSetup();
    // 0.5 right, 1 up and 2 ahead of the projector: (0.5, 1, 2) in its frame, then moved by half
    // the texture in x and y.
    const CVector3 seen = g_KVT3TextureProjector.TransformPoint(CVector3(-1.0f, 2.5f, 4.0f));
    EXPECT_NEAR(seen.x, 1.0f, 1e-5f);
    EXPECT_NEAR(seen.y, 1.5f, 1e-5f);
    EXPECT_NEAR(seen.z, 2.0f, 1e-5f);

    // The projection set holds through a move and goes with the next UpdateProjection.
    projector->SetTMLocalToWorld(pose);
    ExpectMatrix(projector->GetProjection(), identity);
    // Rebuilds the projection from the frustum, which gives the same clamped perspective as a new
    // projector of this kind.
    projector->UpdateProjection();
    CMatrix perspective;
    perspective.Perspective(0.1f, 0.1f, 0.1f, 1.1f);
    ExpectMatrix(projector->GetProjection(), perspective);
}

TEST_F(Projectors, TheSceneListsAProjectorOnlyWhileEnabledAndInView) {
    class NearOrigin : public scene_test::RecordingDrawContext {
    public:
        using RecordingDrawContext::RecordingDrawContext;
        // Replaces the view test with a plain limit on x and ignores the radius, so the result
        // does not depend on how the camera is set up.
        bool IsSphereInView(const CVector3& centre, float) override { return centre.x < 100.0f; }
    };
    CCamera camera;
    CViewport viewport;
    NearOrigin context(camera, viewport, g_screen);
    CProjector* projector = CProjector::Create(kKind, true);
    ASSERT_NE(projector, nullptr);
    CFog fog;
    struct Step {
        float x;
        s32 enabled;
        size_t listed;
    };
    // The first step is in view and enabled. The second moves it to 200, past the limit of 100;
    // the third brings it back but switches it off, so each zero has one cause.
    for (const Step& step : {Step{0.0f, 1, 1}, Step{200.0f, 1, 0}, Step{0.0f, 0, 0}}) {
        projector->SetTMLocalToWorld(Translation(step.x, 0.0f, 0.0f));
        projector->m_enabled = step.enabled;
        scene.Draw(context, fog);
        // The list must exist even when it is empty, as in the last two steps, and the next line
        // dereferences it.
        ASSERT_NE(context.GetVisibleProjectors(), nullptr);
        EXPECT_EQ(context.GetVisibleProjectors()->size(), step.listed) << step.x << " " << step.enabled;
    }
    scene.Reset();
}

// --- kinds from the level --------------------------------------------------------------------------------

class ProjectorKinds : public loadertest::LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        platform::set_logging(true);
        CDestructorQueue::Init();
        // The queue is shared by the whole program, so entries an earlier test left are dropped
        // without being destroyed.
        CDestructorQueue::Reset();
    }
    void TearDown() override {
        // Comes before the loader's own TearDown because the kinds hold pointers to level
        // resources and shape files, and while the scene member is alive to let the projectors go.
        CProjector::ShutdownClass();
        CDestructorQueue::Reset();
        platform::set_logging(false);
        LoaderTest::TearDown();
    }
    CScene scene;
};

TEST_F(ProjectorKinds, EachResourceOfType16DefinesAKindTheLaterOfOneIdWinning) {
    tools::level::LevelPlan plan = desc(1, 1);
    // The two images differ in size, 16 and 8, so the width alone tells later which file the
    // kind's texture came from.
    const std::vector<u8> first = tools::world::BlobShapeFile(16);
    const std::vector<u8> second = tools::world::BlobShapeFile(8);
    plan.levelFiles.push_back({"first.gsh", first});
    plan.levelFiles.push_back({"second.gsh", second});
    // Present in the level, unlike missing.gsh, but its bytes are no shape file. The two failures
    // are reported differently.
    plan.levelFiles.push_back({"broken.gsh", std::vector<u8>(64, 0xAB)});
    ProjectorKind shadow = tools::world::ShadowProjectorKind();
    shadow.shapeFile = "first.gsh";
    plan.records.push_back(tools::world::ProjectorRecord(shadow));
    // A copy with the same id, so both records compete for one kind. Type, far distance and file
    // are changed to show which one won.
    ProjectorKind later = shadow;
    later.shapeFile = "second.gsh";
    later.type = 7;
    later.farDist = 6.0f;
    plan.records.push_back(tools::world::ProjectorRecord(later));
    // None of these builds a kind, and the good kind of the same id stays.
    for (const char* file : {"missing.gsh", "broken.gsh"}) {
        // These come after the good records and carry the same id, so a kind that fails to build
        // must not replace the one already there under the rule that the later wins.
        ProjectorKind bad = shadow;
        bad.shapeFile = file;
        plan.records.push_back(tools::world::ProjectorRecord(bad));
    }
    ProjectorKind nameless;
    // 77 is 0x4d, the id the report below prints in hex.
    nameless.id = 77;
    nameless.shapeFile.reset();
    plan.records.push_back(tools::world::ProjectorRecord(nameless));
    level(plan);
    run_load();
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();

    // Drops what the load reported, so the counts below cover InitClass alone.
    loadertest::reports().clear();
    CProjector::InitClass(&scene);
    // Five records leave one kind: two good ones share an id, two have no usable file and one
    // names none.
    ASSERT_EQ(g_ProjectorSystemsDefs.size(), 1u);
    const CProjectorSystemDef* def = CProjector::FindDefinition(shadow.id);
    ASSERT_NE(def, nullptr);
    ASSERT_NE(def->m_pTexture, nullptr);
    EXPECT_EQ(TLT_GetFieldInt(def->m_pResource, 2), 7) << "the later resource's fields";
    EXPECT_EQ(def->m_pTexture->GetShape(), SHAPE_entry(def->m_pShapeFile, 0));
    EXPECT_EQ(SHAPE_entry(def->m_pShapeFile, 0)->width.get(), 8) << "the later resource's texture";
    // Clamped, so the image does not repeat across surfaces where the coordinates run past its
    // edge.
    EXPECT_EQ(def->m_pTexture->mWrapU, Prism::GCCM_CLAMP);
    EXPECT_EQ(loadertest::count_of(loadertest::reports(), "shape file missing.gsh not found"), 1) << loadertest::reports();
    EXPECT_EQ(loadertest::count_of(loadertest::reports(), "broken.gsh is refused or holds no image"), 1) << loadertest::reports();
    EXPECT_EQ(loadertest::count_of(loadertest::reports(), "0x0000004d names no shape file"), 1) << loadertest::reports();
    EXPECT_EQ(CProjector::FindDefinition(77), nullptr);

    // A projector of the kind takes the later resource's type and frustum.
    CProjector* projector = CProjector::Create(shadow.id, true);
    ASSERT_NE(projector, nullptr);
    EXPECT_EQ(projector->GetType(), 7);
    EXPECT_FLOAT_EQ(projector->GetFrustum().GetFar(), 6.0f);
    // The later record is a copy that changed the far distance but not the width, so the first
    // one's width is still the expected value.
    EXPECT_FLOAT_EQ(projector->GetFrustum().GetWidth(), shadow.width);
    EXPECT_EQ(scene.NumProjectors(), 1);
    // Called here as well as in TearDown, so that the scene can be checked afterwards: the
    // projector was never destroyed by the test.
    CProjector::ShutdownClass();
    EXPECT_EQ(scene.NumProjectors(), 0);
}

} // namespace
