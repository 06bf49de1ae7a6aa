// Character meshes on the graphics processor's journal: the normal and starred sets, hidden
// geometries, texture rebinding per mesh, the factory's release of the loaders, refused names.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/model.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "source/Character/mesh.h"
#include "source/Character/skeleton.h"
#include "source/display/lightvolume.h"
#include "source/display/rendervariable.h"
#include "source/object/objectfactory.h"
#include "source/system/prismloader.h"
#include "tools/anim/sample_character.h"
#include "tools/rendermethods/skin_model.h"

#include <memory>

namespace {

using Norv::Character::Mesh;
using MeshPtr = Norv::Resource::Pointer<Mesh>;

// Links mesh objects held in memory and judges them by the draw commands they leave in the
// graphics journal. Linking needs the skinning palette and the light block registered beforehand,
// so the setup provides both and the tests load their meshes afterwards. Loading writes into the
// object's bytes, and the factory keeps a reference to the loader beyond the life of the mesh. The
// byte buffers are therefore members, which outlast the releases made in the teardown.
class Meshes : public prism_test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The variables the mesh object links against: the skinning palette (registered by the
        // first skeleton data) and the light block.
        m_skeletonObject = tools::anim::SampleSkeletonObject();
        // The skeleton is bound before any mesh is loaded, since its data registers the palette.
        // It is read from m_skeletonObject, a member, so the bytes stay in place as long as the
        // skeleton does.
        skeleton.Bind(Norv::Character::SkeletonData::FromLoader(
            "sample", Norv::PrismLoader::LoadFromMemory(m_skeletonObject.data(), unsigned(m_skeletonObject.size()),
                                                        nullptr)));
        RegisterRenderVariable("g_pKVTLightBlock", &g_KVTLightBlock, sizeof g_KVTLightBlock);
        // Built anew for each test, because loading changes these bytes.
        object = tools::anim::SampleMeshObject();
    }
    // Lets go in order: the meshes, the factory's references to their loaders, the skeleton, and
    // only then the loader and skeleton data systems. The light block was registered by hand and
    // so is unregistered by hand.
    void TearDown() override {
        meshes.clear();
        g_AnimObjFactory.ReleaseDynamicLoaders();
        skeleton.Bind({});
        Norv::PrismLoader::Shutdown();
        Norv::Character::SkeletonData::Shutdown();
        Prism::DynamicLoader::UnRegisterVar("g_pKVTLightBlock");
        DeviceTest::TearDown();
    }
    // The returned pointer is borrowed; the meshes list owns the mesh. A growing list moves its
    // smart pointers, not the meshes, so pointers from earlier calls stay good until the list is
    // cleared or the entry popped.
    Mesh* Load(std::vector<u8>& bytes) {
        meshes.push_back(Mesh::FromLoader(
            "mesh", Norv::PrismLoader::LoadFromMemory(bytes.data(), unsigned(bytes.size()), nullptr)));
        return meshes.back().Get();
    }
    // The primitives one set's draw sends (one draw command each).
    int Draws(Mesh& mesh, bool normalSet) {
        Take();
        // The set is chosen here, ahead of Draw, which takes only a matrix and knows nothing of
        // the two sets.
        mesh.DrawSetup(normalSet);
        const MATRIX4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        mesh.GetModel()->Draw(identity);
        // Without the flush, commands still buffered would be missing from the count.
        GXFlush();
        const int draws = int(journal.select(GXJ_DRAW).size());
        // Leaves nothing behind for the next count.
        journal.clear();
        return draws;
    }

    Norv::Character::Skeleton skeleton;
    std::vector<u8> object;
    // For tests that build an object of their own. A local would be destroyed while the factory
    // still holds a loader to its bytes.
    std::vector<u8> extra;
    std::vector<MeshPtr> meshes;

private:
    std::vector<u8> m_skeletonObject;
};

TEST_F(Meshes, NormalAndStarredSetsAndHiddenGeometries) {
    Mesh* mesh = Load(object);
    ASSERT_NE(mesh->GetModel(), nullptr);
    EXPECT_FALSE(mesh->IsAllNormal()) << "the gun's name starts with '*'";
    EXPECT_EQ(mesh->GetGeometries().size(), 3u);
    EXPECT_EQ(mesh->GetGeometries().count("gun"), 1u) << "known without its '*'";
    COORD3 centre;
    float radius = 0.0f;
    ASSERT_TRUE(mesh->GetBoundingSphere(centre, radius));
    EXPECT_EQ(radius, 1.5f);
    EXPECT_EQ(centre.z, 1.0f);

    // The two sets divide the three geometries, 2 + 1, with none drawn in both.
    EXPECT_EQ(Draws(*mesh, true), 2) << "torso and arm";
    EXPECT_EQ(Draws(*mesh, false), 1) << "the gun";
    // Case does not matter: ARM here and aRm in the later Show reach the same geometry.
    mesh->Hide("ARM");
    EXPECT_EQ(Draws(*mesh, true), 1);
    mesh->Hide("Gun");
    // Hiding works on the starred set too, and a set with everything hidden sends no draw at all.
    EXPECT_EQ(Draws(*mesh, false), 0);
    mesh->Show("aRm");
    mesh->Show("gun");
    mesh->Hide("leg"); // unknown: nothing
    EXPECT_EQ(Draws(*mesh, true), 2);
    EXPECT_EQ(Draws(*mesh, false), 1);
}

// Both meshes share one model and so one texture reference, which can hold only one shape at a
// time. Binding a file to a mesh therefore cannot settle the matter; each mesh has to put its own
// shape back when it draws.
TEST_F(Meshes, TwoMeshesOfOneObjectWearTheirOwnShapeFiles) {
    Mesh* plain = Load(object);
    Mesh* other = Load(object);
    ASSERT_EQ(plain->GetLoader().Get(), other->GetLoader().Get()) << "one linked object";
    std::vector<u8> first = tools::rendermethods::CharacterShapeFile("skin", 16, {});
    std::vector<u8> second = tools::anim::SampleShapeFile();
    // Bind receives the bytes through a cast, so each file has to pass the check first.
    for (std::vector<u8>* file : {&first, &second})
        ASSERT_EQ(SHAPE_checkfile(file->data(), unsigned(file->size()), "test"), 1);
    plain->Bind(reinterpret_cast<ShapeFile*>(first.data()));
    other->Bind(reinterpret_cast<ShapeFile*>(second.data()));

    const Prism::Model::TARList list = plain->GetModel()->GetTARList("skin");
    ASSERT_EQ(list.mCount, 1);
    // The list stores 32-bit words, which have to be converted before they can be used as
    // pointers.
    const Prism::TAR* tar = ptr32<Prism::TAR>::from_word(list.mpTARs[0]).get();
    EXPECT_EQ(Draws(*plain, true), 2);
    // Entry 0 lies in a different buffer for each file, so the address alone shows whose shape is
    // in place.
    EXPECT_EQ(tar->GetShape(), SHAPE_entry(first.data(), 0));
    EXPECT_EQ(Draws(*other, true), 2);
    EXPECT_EQ(tar->GetShape(), SHAPE_entry(second.data(), 0));
    EXPECT_EQ(Draws(*plain, true), 2);
    EXPECT_EQ(tar->GetShape(), SHAPE_entry(first.data(), 0)) << "rebound before every draw";
}

TEST_F(Meshes, TheFactoryReleasesTheLoadersAndTheMeshStillDraws) {
    extra = object; // a copy made before the object is linked in place
    // The factory's list is global and may already hold loaders, so the test checks the increase
    // and not a fixed number.
    const size_t before = g_AnimObjFactory.GetDynamicLoadersToRelease();
    Mesh* mesh = Load(object);
    EXPECT_EQ(g_AnimObjFactory.GetDynamicLoadersToRelease(), before + 1);
    g_AnimObjFactory.ReleaseDynamicLoaders();
    EXPECT_EQ(g_AnimObjFactory.GetDynamicLoadersToRelease(), 0u);
    // The loader object itself is still there, held by the mesh. Only its handle is null, and
    // drawing has to manage without it.
    EXPECT_EQ(mesh->GetLoader()->mpLoader->GetHandle(), nullptr) << "the link-time tables are gone";
    EXPECT_EQ(Draws(*mesh, true), 2);

    // A mesh released before the list is: the list's reference keeps the loader.
    meshes.push_back(Mesh::FromLoader("early", Norv::PrismLoader::LoadFromMemory(extra.data(), unsigned(extra.size()),
                                                                                 nullptr)));
    meshes.pop_back();
    g_AnimObjFactory.ReleaseDynamicLoaders();

    // A file that cannot be had: a mesh without a model, which draws nothing.
    MeshPtr none = Mesh::Alloc("absent.msh", false);
    // Failure does not show in the pointer: it is valid, and callers have to test GetModel().
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetModel(), nullptr);
    // With no model there is no geometry to match, and the call has to return quietly.
    none->Hide("arm");
    COORD3 centre;
    float radius;
    // False tells the caller not to read centre and radius, which hold no values here.
    EXPECT_FALSE(none->GetBoundingSphere(centre, radius));
}

TEST_F(Meshes, AShapeListNamingAnythingButATextureReferenceIsNotRebound) {
    tools::rendermethods::CharacterMeshPlan plan;
    tools::rendermethods::CharacterGeometry g;
    g.name = "piece";
    g.weights = {{}};
    g.vertices.resize(3);
    plan.geometries.push_back(g);
    // Makes the "skin" list point at a state block where a texture reference would normally be.
    plan.shapeOverState = true;
    extra = tools::rendermethods::CharacterMeshObject(plan);
    Mesh* mesh = Load(extra);
    ASSERT_NE(mesh->GetModel(), nullptr);
    std::vector<u8> shapes = tools::anim::SampleShapeFile();
    ASSERT_EQ(SHAPE_checkfile(shapes.data(), unsigned(shapes.size()), "test"), 1);
    // A valid shape file is bound, so the block cannot stay unchanged merely for want of a shape
    // to write.
    mesh->Bind(reinterpret_cast<ShapeFile*>(shapes.data()));
    const Prism::Model::TARList list = mesh->GetModel()->GetTARList("skin");
    ASSERT_EQ(list.mCount, 1);
    const u8* named = ptr32<u8>::from_word(list.mpTARs[0]).get();
    // Copied after Bind and before DrawSetup, the step that would do the rebinding. A shape
    // written into the wrong kind of block would change some of these bytes.
    const std::vector<u8> before(named, named + 60);
    mesh->DrawSetup(true);
    EXPECT_EQ(std::vector<u8>(named, named + 60), before) << "the state block is no texture reference";
}

TEST_F(Meshes, AGeometryNameNotTerminatedInsideTheObjectIsLeftOut) {
    tools::rendermethods::CharacterMeshPlan plan;
    tools::rendermethods::CharacterGeometry g;
    g.weights = {{}};
    tools::rendermethods::CharacterVertex v;
    g.vertices = {v, v, v};
    g.name = "first";
    plan.geometries.push_back(g);
    g.name = "second";
    plan.geometries.push_back(g);
    // Counts from 0, so this spoils the name of "second".
    plan.unterminatedName = 1;
    extra = tools::rendermethods::CharacterMeshObject(plan); // lives while the factory holds its loader
    Mesh* mesh = Load(extra);
    ASSERT_NE(mesh->GetModel(), nullptr);
    // A bad name costs only its own geometry; the mesh still loads and keeps the other.
    EXPECT_EQ(mesh->GetGeometries().size(), 1u);
    EXPECT_EQ(mesh->GetGeometries().count("first"), 1u);
    // The dropped geometry does not count as starred, so the one left decides the answer.
    EXPECT_TRUE(mesh->IsAllNormal());
}

} // namespace
