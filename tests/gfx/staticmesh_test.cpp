// Static meshes over written records in a loaded level: the record prepared once and shared, its
// animated textures and material animations stepped once a frame, the models queued into their
// bins and drawn (the graphics journal), computation indices written only when they change,
// flip-books, meshes that outlive each other, split models, and hostile records refused untouched.
#include "lib/prism/dynamicloader.h"
#include "lib/prism/model.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/animshape.h"
#include "source/gfx/materialanim.h"
#include "source/screen.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/prismloader.h"
#include "tests/loader/loader_fixture.h"
#include "tests/support/model_screen.h"
#include "tests/support/null_draw_context.h"
#include "tools/compartment/compartment_model.h"
#include "tools/compartment/compartment_writer.h"
#include "tools/objects/static_mesh_writer.h"

#include <cstring>
#include <limits>
#include <memory>

namespace {

namespace objects = tools::objects;
using shooter_test::PlacedBytes;

// The name without its extension, anm0, is also the shape that Box gives a textured model, and
// that match is how the animation finds the texture reference it has to drive.
constexpr const char kSignFile[] = "anm0.gsh"; // the sign's frames
// Level files the relocation section under this id; the split test also asks for the next id, 6,
// which has no section.
constexpr u32 kSplitId = 5;

// A context that runs its commands and answers every sphere as in view, noting the last one.
class MeshContext : public shooter_test::NullDrawContext {
public:
    using NullDrawContext::NullDrawContext;
    // Answering true for each sphere keeps culling out of these tests, so a mesh reported
    // invisible or queuing nothing did so for a reason of its own.
    bool IsSphereInView(const CVector3& centre, float radius) override {
        lastCentre = centre;
        lastRadius = radius;
        return true;
    }
    // Holds its starting value until the first visibility question, so read it only after
    // IsVisible or a draw.
    CVector3 lastCentre;
    float lastRadius = 0.0f;
};

// The computation index the model's first computation variable holds (-1 without one).
int ComputationOf(const Prism::Model* model) {
    // The stored index is an unsigned 16-bit big-endian value, so -1 can't be mistaken for one
    // that was read.
    if (!model) return -1;
    const Prism::Model::VariableTable& variables = model->Variables();
    const Prism::Model::Variable* v = variables.find_first(objects::kStaticMeshComputationVariable);
    return v == variables.end() ? -1 : load_be_u16(static_cast<const u8*>(v->GetStorage()));
}

// Unlike ComputationOf this checks neither the model nor the lookup, so pass only a linked model
// that carries a computation variable, as those from Box do.
u8* ComputationStorage(const Prism::Model* model) {
    const Prism::Model::Variable* v = model->Variables().find_first(objects::kStaticMeshComputationVariable);
    return static_cast<u8*>(v->GetStorage());
}

// Tests call Level first, then build records and meshes over them, and take a fresh Context for
// drawing. The PlacedBytes have to outlive the meshes, which work on the record bytes in place.
class StaticMeshTest : public loadertest::LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        platform::set_logging(true);
        m_screen = std::make_unique<shooter_test::ModelScreen>();
        CStaticMesh::InitClass(&g_screen);
        // Animations step once per value of this global counter. One test increments it, so it
        // goes back to 0 here to give each test the same start.
        g_logicalFrameNum = 0;
        camera.SetTMLocalToWorld(CMatrix::_Mat_Data);
        camera.AttemptUpdate(1.0f);
        viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
    }
    // The textures are unregistered before the loader shuts down. The journal is detached because
    // it is a member of this fixture, and the graphics layer would otherwise keep a pointer to it
    // after the test object is gone.
    void TearDown() override {
        CStaticMesh::UnRegisterAllTextures();
        Norv::PrismLoader::Shutdown();
        platform::gx_set_journal(nullptr);
        m_screen.reset();
        platform::set_logging(false);
        LoaderTest::TearDown();
    }

    // The level: the sign's four frames and another picture's, a single frame of each for linking,
    // and the relocation section of a split model.
    void Level(const std::vector<u8>& continuation = {}) {
        // An empty continuation adds no relocation section at all. The ASSERT at the end leaves
        // only this helper, so a test carries on after a failed load with the failure already
        // recorded.
        tools::level::LevelPlan plan = desc(1, 1);
        plan.levelFiles = objects::animated_texture_files({"anm0", "oth0"});
        if (!continuation.empty()) plan.relocation.push_back({kSplitId, continuation});
        level(plan);
        run_load();
        ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
    }

    // The box spans -size to size in x and y but 0 to 2 * size in z, so it stands on the ground
    // plane and its centre is at z = size: for 0.5 the z range is 0 to 1 and the centre 0.5.
    static std::vector<u8> Box(const char* name, bool textured, float size = 1.0f) {
        const float lo[3] = {-size, -size, 0}, hi[3] = {size, size, 2 * size};
        objects::BoxModelOptions options;
        options.box = true;
        options.computationVariables = true;
        if (textured) {
            options.method = "Kvt3_Msh_Texture1";
            options.shape = "anm0";
        }
        return objects::box_model(name, lo, hi, 0x808080FFu, options);
    }

    // A record with a textured model 0 showing the sign, and a material animation on it.
    static objects::StaticMeshRecordDef SignRecord() {
        // Everything the preparation has to touch is in this one record: a node matrix, a model,
        // an animated texture and a material animation. The hostile records are made from it too.
        objects::StaticMeshRecordDef def;
        objects::MeshNodeDef node;
        node.id = 0x51;
        node.matrix[0] = 2.0f; // orthonormalised when prepared
        def.nodes = {node};
        def.models[0] = Box("sign", true);
        def.animTextures = {kSignFile};
        // The two keys differ only in u offset, so any change to the target matrix's u offset
        // comes from this animation.
        objects::MaterialAnimDef scroll;
        scroll.speed = 0.5f;
        scroll.keys = {MaterialAnimKey{}, MaterialAnimKey{}};
        scroll.keys[1].uOffset = 1.0f;
        def.materialAnims = {scroll};
        return def;
    }

    // Each call replaces the previous context and destroys it, so a reference from an earlier call
    // must not be used after the next one.
    CDrawContext& Context() {
        m_context = std::make_unique<MeshContext>(camera, viewport, g_screen);
        m_context->InitCommands();
        return *m_context;
    }
    // The draws the processor received since the last call.
    size_t Draws() {
        // Waits for the processor to finish before counting, otherwise draws still under way could
        // be missed. The count stays 0 unless the test has attached the journal with
        // gx_set_journal.
        GXDrawDone();
        const size_t n = journal.count(GXJ_DRAW);
        journal.clear();
        return n;
    }

    // Members are destroyed in reverse order, so the context goes before the camera and viewport
    // it was built from.
    CCamera camera;
    CViewport viewport;
    GxJournal journal;
    std::unique_ptr<MeshContext> m_context;

private:
    std::unique_ptr<shooter_test::ModelScreen> m_screen;
};

TEST_F(StaticMeshTest, ARecordIsPreparedOnceAndItsAnimationsStepOnceAFrame) {
    Level();
    const objects::StaticMeshRecordDef def = SignRecord();
    // Gives the offset of each block within the written bytes, from which the expected addresses
    // below are computed independently of the mesh code.
    const objects::StaticMeshRecordLayout at = objects::static_mesh_layout(def);
    PlacedBytes record(objects::write_static_mesh(def));
    ASSERT_TRUE(StaticMeshRecordCheck(record.data(), record.size(), "sign.msh"));
    // Both meshes pass true over the same bytes, so only state kept in the record itself can stop
    // the second from preparing it again. A second relocation would show in the address checks
    // below.
    CStaticMesh first(reinterpret_cast<StaticMesh*>(record.data()), true);
    CStaticMesh second(reinterpret_cast<StaticMesh*>(record.data()), true); // believes it is first too
    ASSERT_TRUE(StaticMeshRecordCheck(record.data(), record.size(), "sign.msh")) << "prepared records pass";

    // Relocated once: each pointer word names its block.
    StaticMesh& header = *first.GetRecord();
    // Record pointers are 32-bit words, so the host address is put into the same form through
    // ptr32 before the two are compared.
    EXPECT_EQ(header.modelData[0].data.get(), ptr32<u8>(record.data() + at.models[0]).word());
    EXPECT_EQ(header.animTextures.get(), ptr32<u8>(record.data() + at.animList).word());
    EXPECT_EQ(header.materialAnims.get(), ptr32<u8>(record.data() + at.materialList).word());
    // Entries of the material list are pointers as well, and the one at offset 4 is read raw to
    // show that relocation reaches inside the list and not just the header.
    EXPECT_EQ(load_be_u32(record.data() + at.materialList + 4),
              ptr32<u8>(record.data() + at.materialRecords[0]).word());
    EXPECT_EQ(header.model[0].get(), ptr32<Prism::Model>(first.GetModel()).word());
    EXPECT_EQ(header.model[1].get(), 0u);
    CMatrix node;
    // The node was written with 2 in the first matrix element; orthonormalising scales that axis
    // to length 1.
    ASSERT_TRUE(first.GetNode(0, &node, nullptr));
    EXPECT_FLOAT_EQ(node.m[0], 1.0f) << "the matrix records are orthonormalised";

    // One animated texture shared by both, bound to the sign's texture reference; its name is the
    // animation's now, not a fixed shape's; the level's other picture is named for the models.
    ASSERT_EQ(first.GetNumAnimShapes(), 1);
    AnimShape* sign = first.GetAnimShape(0);
    EXPECT_EQ(second.GetAnimShape(0), sign);
    ASSERT_EQ(sign->GetNumTARs(), 1);
    // Starts as true so that the false expected next must have been written by the lookup. The
    // following lookup has to turn it back to true in the same way.
    bool found = true;
    Prism::DynamicLoader::GetRegisteredVar("shape_anm0", found);
    EXPECT_FALSE(found);
    EXPECT_NE(Prism::DynamicLoader::GetRegisteredVar("shape_oth0", found), nullptr);
    EXPECT_TRUE(found);
    ASSERT_EQ(first.GetNumMaterialAnims(), 1);
    ASSERT_EQ(first.GetMaterialAnim(0)->Targets().size(), 1u) << "KVTMatrix::sign::MatAnim0";

    // Both update in one frame: one step; the next frame another.
    first.Update(2.0f);
    second.Update(2.0f);
    EXPECT_NEAR(sign->GetPosition(), 2.0f * 30.0f * AnimShape::kTickSeconds - 1.0f, 1e-4f)
        << "from before frame 0";
    const float afterOne = sign->GetPosition();
    // The target is the model variable's own storage, a matrix of big-endian floats. Byte 48 is
    // float 12, where the u offset is found.
    const u8* matrix = static_cast<const u8*>(first.GetMaterialAnim(0)->Targets()[0]);
    EXPECT_FLOAT_EQ(load_be_f32(matrix + 48), 0.5f) << "half-way to u offset 1 after one tick's worth";
    ++g_logicalFrameNum;
    // The order is swapped in the second frame to show that whichever mesh updates first does the
    // stepping, not one particular owner.
    second.Update(2.0f);
    first.Update(2.0f);
    EXPECT_NEAR(sign->GetPosition(), afterOne + 2.0f * 30.0f * AnimShape::kTickSeconds, 1e-4f);

    // Drawing rebinds the reference to the frame chosen.
    CDrawContext& context = Context();
    first.Draw(context, 0, 3, RENDER_BIN_STATIC, RENDER_BIN_TRANSLUCENT);
    const ShapeFile* frames = sign->GetFile();
    // The position is fractional and is cut to a whole number to select the frame, so 1.9 would
    // still show frame 1.
    EXPECT_EQ(sign->GetTAR(0)->GetShape(), SHAPE_entry(frames, int(sign->GetPosition())));

    // The mesh is still alive here and must cope with its animations disappearing. TearDown makes
    // the same call again, so it also has to work when nothing is left registered.
    CStaticMesh::UnRegisterAllTextures();
    EXPECT_EQ(first.GetNumAnimShapes(), 0) << "the level's end destroys the animated textures";
    Prism::DynamicLoader::GetRegisteredVar("shape_oth0", found);
    EXPECT_FALSE(found);
}

TEST_F(StaticMeshTest, ModelsGoToTheirBinsByAddressAndByDepth) {
    Level();
    journal.clear();
    platform::gx_set_journal(&journal);
    objects::StaticMeshRecordDef def;
    def.models[1] = Box("glass", false, 0.5f);
    PlacedBytes onlyTranslucent(objects::write_static_mesh(def));
    CStaticMesh mesh(reinterpret_cast<StaticMesh*>(onlyTranslucent.data()), true);
    ASSERT_EQ(mesh.GetModel(0), nullptr);
    ASSERT_NE(mesh.GetModel(1), nullptr);
    // Seeded with 9 so that a GetCenter which wrote nothing would fail the check.
    CVector3 centre(9, 9, 9);
    mesh.GetCenter(centre);
    EXPECT_EQ(centre.z, 0.5f) << "model 1's centre when there is no model 0";

    // Placed at depths 1000 and 2000 the squared depth is capped, so the keys are equal; a depth that
    // is not a number takes the cap too.
    CDrawContext& context = Context();
    // The squares are 1000000 and 4000000, yet both depths must give the key 256000000. Without
    // the cap, far models would run on to ever larger keys, and the third value has no usable
    // square at all.
    for (float depth : {1000.0f, 2000.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(depth);
        CMatrix placed;
        // The box centre is at z = 0.5, so moving it by -0.5 puts the centre at (0, depth, 0).
        placed.BuildTrans(CVector3(0.0f, depth, -0.5f));
        // The context is given the address of a matrix local to this pass, so the previous pointer
        // is kept and put back before that matrix goes out of scope.
        const CMatrix* before = context.SetQueuedModelMatrix(&placed);
        EXPECT_TRUE(mesh.IsVisible(context));
        // False only for the value that is not a number, which equals nothing, itself included,
        // and so could not pass the comparison inside.
        if (depth == depth) {
            EXPECT_FLOAT_EQ(m_context->lastCentre.y, depth) << "the sphere as placed";
        }
        // Empties the bins on each pass, so the count of 1 below belongs to this depth alone.
        context.InitCommands();
        mesh.Draw(context, 0, 3, RENDER_BIN_STATIC, RENDER_BIN_TRANSLUCENT);
        context.SetQueuedModelMatrix(before);
        EXPECT_EQ(context.GetCommandCount(RENDER_BIN_STATIC), 0u);
        ASSERT_EQ(context.GetCommandCount(RENDER_BIN_TRANSLUCENT), 1u);
        EXPECT_EQ(context.GetCommand(RENDER_BIN_TRANSLUCENT, 0).command.key1, 256000000u);
    }
    // Only the command of the last pass, the depth that is not a number, is still queued, so this
    // shows that it draws like any other.
    context.ExecCommands();
    EXPECT_GT(Draws(), 0u);

    // Model 0 goes into the first bin keyed by its address.
    def.models[0] = Box("solid", false);
    PlacedBytes both(objects::write_static_mesh(def));
    CStaticMesh solid(reinterpret_cast<StaticMesh*>(both.data()), true);
    CDrawContext& again = Context();
    // Uses a different pair of bins from the loop above, to show that the bins come from the
    // arguments and are not fixed by the model slot.
    solid.Draw(again, 0, 3, RENDER_BIN_SKYBOX, RENDER_BIN_GLARE);
    ASSERT_EQ(again.GetCommandCount(RENDER_BIN_SKYBOX), 1u);
    EXPECT_EQ(again.GetCommand(RENDER_BIN_SKYBOX, 0).command.key1,
              ptr32<Prism::Model>(solid.GetModel(0)).word());
    EXPECT_EQ(again.GetCommandCount(RENDER_BIN_GLARE), 1u);
    CVector3 right, front, up;
    // The basis gives half extents. The solid box spans x -1 to 1 and z 0 to 2, the glass one x
    // -0.5 to 0.5 and z 0 to 1; the union is the solid box, half of which is 1 each way.
    solid.GetBasis(right, front, up);
    EXPECT_FLOAT_EQ(right.x, 1.0f) << "the union of both boxes";
    EXPECT_FLOAT_EQ(up.z, 1.0f);
}

TEST_F(StaticMeshTest, ComputationIndicesAreWrittenOnlyWhenTheyChange) {
    Level();
    objects::StaticMeshRecordDef def;
    def.models[0] = Box("solid", false);
    PlacedBytes record(objects::write_static_mesh(def));
    // Both meshes lie over one record and so share one model and its single stored index; they
    // differ only in lighting. That is why reading through the one model pointer shows what either
    // mesh last wrote.
    CStaticMesh lit(reinterpret_cast<StaticMesh*>(record.data()), true);
    CStaticMesh unlit(reinterpret_cast<StaticMesh*>(record.data()), false);
    unlit.EnableLighting(false);
    Prism::Model* model = lit.GetModel();
    ASSERT_NE(model, nullptr);
    // The queued commands are run before the index is read back, so the result is what the model
    // was drawn with. The new context each time starts from empty bins.
    auto draw = [&](CStaticMesh& mesh) {
        CDrawContext& context = Context();
        mesh.Draw(context, 0, 3, RENDER_BIN_STATIC, RENDER_BIN_TRANSLUCENT);
        context.ExecCommands();
        return ComputationOf(model);
    };
    EXPECT_EQ(draw(unlit), CStaticMesh::COMPUTATION_UNLIT);
    // Planted behind the mesh's back: if the next unlit draw wrote the index again, the 9 would be
    // gone.
    store_be_u16(ComputationStorage(model), 9); // a value only a new write replaces
    EXPECT_EQ(draw(unlit), 9) << "not written again while it stays off";
    EXPECT_EQ(draw(lit), CStaticMesh::COMPUTATION_LIT);
    // The two meshes share the model: each draw gets its own value.
    EXPECT_EQ(draw(unlit), CStaticMesh::COMPUTATION_UNLIT);
    // Alternating shows that the decision to write depends on what the shared model last received.
    // If each mesh remembered only its own last value, this draw would skip the write and show the
    // unlit index.
    EXPECT_EQ(draw(lit), CStaticMesh::COMPUTATION_LIT);
}

TEST_F(StaticMeshTest, AFlipBookDrawsTheFrameAskedAndShowsFrame0Afterwards) {
    Level();
    std::vector<std::unique_ptr<PlacedBytes>> records;
    CStaticAnimMesh flipbook;
    // The frame count comes first and must be set before the per-frame Init calls in the loop fill
    // the slots.
    flipbook.Init(3, 4);
    for (int f = 0; f < 3; ++f) {
        objects::StaticMeshRecordDef def;
        // Each frame has its own model name and size, 0.5, 1.5 and 2.5, so no two frames hold the
        // same model.
        def.models[0] = Box(("frame" + std::to_string(f)).c_str(), false, 0.5f + float(f));
        records.push_back(std::make_unique<PlacedBytes>(objects::write_static_mesh(def)));
        // Frame records belong to the mesh: they go back to the loader with it.
        u8* copy =
            static_cast<u8*>(Pvx_allocalign("frame", int(records[f]->size()), 128, PVX_FLAG_CLASSALIGN));
        // The mesh gets this loader allocation and not the bytes in the vector, because it gives
        // its frame records back to the loader when it is destroyed.
        std::memcpy(copy, records[f]->data(), records[f]->size());
        flipbook.Init(f, copy, true);
    }
    ASSERT_EQ(flipbook.GetRecord(), flipbook.GetFrame(0));
    // GetModel answers for the current frame, so the frame is switched to collect both pointers
    // and then put back to 0, where the draw below must find and leave it.
    flipbook.SetFrame(2);
    Prism::Model* frame2 = flipbook.GetModel(0);
    flipbook.SetFrame(0);
    Prism::Model* frame0 = flipbook.GetModel(0);
    ASSERT_TRUE(frame0 && frame2 && frame0 != frame2);

    CDrawContext& context = Context();
    // Asks for frame 2 while frame 0 is current; the frame argument alone selects the model that
    // is queued.
    flipbook.Draw(context, 2, 3, RENDER_BIN_STATIC, RENDER_BIN_TRANSLUCENT);
    EXPECT_EQ(flipbook.GetRecord(), flipbook.GetFrame(0)) << "frame 0 again after queuing";
    ASSERT_EQ(context.GetCommandCount(RENDER_BIN_STATIC), 1u);
    EXPECT_EQ(context.GetCommand(RENDER_BIN_STATIC, 0).command.key1, ptr32<Prism::Model>(frame2).word());
    // By now the flip-book is back on frame 0, so the queued command must carry frame 2's model
    // itself and not ask the mesh for its current one.
    context.ExecCommands();
    EXPECT_EQ(ComputationOf(frame2), CStaticMesh::COMPUTATION_LIT) << "the queued frame's model drew";
    EXPECT_EQ(ComputationOf(frame0), CStaticMesh::COMPUTATION_UNLIT)
        << "frame 0's model keeps what it stores";
}

TEST_F(StaticMeshTest, TheLastMeshOverARecordReleasesIt) {
    Level();
    journal.clear();
    platform::gx_set_journal(&journal);
    PlacedBytes record(objects::write_static_mesh(SignRecord()));
    // The mesh that prepared the record is the one destroyed first, which shows that the models
    // and animations belong to the record's users together and not to whichever mesh came first.
    auto first = std::make_unique<CStaticMesh>(reinterpret_cast<StaticMesh*>(record.data()), true);
    auto second = std::make_unique<CStaticMesh>(reinterpret_cast<StaticMesh*>(record.data()), false);
    const AnimShape* sign = second->GetAnimShape(0);
    ASSERT_NE(sign, nullptr);
    first.reset();
    ASSERT_NE(second->GetModel(), nullptr) << "the second mesh keeps the record's models";
    EXPECT_EQ(second->GetAnimShape(0), sign);
    CDrawContext& context = Context();
    second->Draw(context, 0, 3, RENDER_BIN_STATIC, RENDER_BIN_TRANSLUCENT);
    context.ExecCommands();
    EXPECT_GT(Draws(), 0u) << "and still draws";

    // The last user is gone, but the record's bytes belong to the test and can still be inspected.
    // The model word must be 0, or a later mesh could follow it to a model that no longer exists.
    second.reset();
    EXPECT_EQ(reinterpret_cast<StaticMesh*>(record.data())->model[0].get(), 0u) << "released";
    // Clears earlier messages so that the count of 1 below covers only the late mesh.
    loadertest::reports().clear();
    // Passing true does not force a fresh start: the record remembers that it was prepared and
    // released, and the mesh goes without a model.
    CStaticMesh late(reinterpret_cast<StaticMesh*>(record.data()), true);
    EXPECT_EQ(late.GetModel(), nullptr) << "a released record is not linked again";
    EXPECT_EQ(loadertest::count_of(loadertest::reports(), "not linked again"), 1);
}

TEST_F(StaticMeshTest, ASplitModelTakesItsRelocationSection) {
    objects::BoxModelOptions options;
    tools::modelobject::Layout layout;
    // The model writer notes here where it placed things, and the split uses those notes to
    // separate the image from its relocations.
    options.layout = &layout;
    const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    const tools::compartment::Object split =
        tools::compartment::SplitForRtc(objects::box_model("split", lo, hi, 0x808080FFu, options), layout);
    // Level skips an empty section, so without this check the case meant to succeed could fail for
    // want of anything to load.
    ASSERT_FALSE(split.relocations.empty());
    Level(split.relocations);
    // The first pass uses id 5, which the level holds, and the second id 6, which it does not; the
    // record is otherwise the same.
    for (u32 id : {kSplitId, kSplitId + 1}) {
        SCOPED_TRACE(id);
        objects::StaticMeshRecordDef def;
        def.models[0] = split.image;
        def.relocationIds[0] = id;
        PlacedBytes record(objects::write_static_mesh(def));
        // Passes for both ids: a missing section does not make the record malformed and only shows
        // when the model is linked.
        ASSERT_TRUE(StaticMeshRecordCheck(record.data(), record.size(), "split.msh"));
        CStaticMesh mesh(reinterpret_cast<StaticMesh*>(record.data()), true);
        EXPECT_EQ(mesh.GetModel() != nullptr, id == kSplitId) << "without its section the object is refused";
        // Losing the model does not cost the mesh its record, in contrast to a record that fails
        // the check.
        EXPECT_NE(mesh.GetRecord(), nullptr);
    }
}

TEST_F(StaticMeshTest, HostileRecordsAreRefusedAndLeftAsTheyWere) {
    Level();
    objects::StaticMeshRecordDef good = SignRecord();
    for (const objects::HostileStaticMesh& hostile : objects::hostile_static_meshes(good)) {
        SCOPED_TRACE(hostile.what);
        // The mesh works on this copy, leaving hostile.bytes as the reference for the comparison
        // below.
        PlacedBytes record(hostile.bytes);
        loadertest::reports().clear();
        EXPECT_FALSE(StaticMeshRecordCheck(record.data(), record.size(), "hostile.msh"));
        // Counted before the mesh is built, so the one message can only be from the direct check.
        EXPECT_EQ(loadertest::count_of(loadertest::reports(), "hostile.msh is refused"), 1);
        // Built in spite of the failed check, because the constructor has to refuse the record by
        // itself.
        CStaticMesh mesh(reinterpret_cast<StaticMesh*>(record.data()), true);
        EXPECT_EQ(mesh.GetRecord(), nullptr);
        EXPECT_EQ(mesh.GetNodeCount(), 0);
        // Compares the whole record, so a preparation that relocated some pointers and then gave
        // up would be caught too.
        EXPECT_EQ(std::memcmp(record.data(), hostile.bytes.data(), hostile.bytes.size()), 0)
            << "nothing written";
        CDrawContext& context = Context();
        mesh.Draw(context, 0, 3, RENDER_BIN_STATIC, RENDER_BIN_TRANSLUCENT);
        EXPECT_EQ(
            context.GetCommandCount(RENDER_BIN_STATIC) + context.GetCommandCount(RENDER_BIN_TRANSLUCENT), 0u);
        // The context answers that any sphere is in view, so false here comes from the mesh having
        // no record.
        EXPECT_FALSE(mesh.IsVisible(context));
    }
    // The unaltered base must pass, otherwise the refusals above could be due to something all the
    // variants share.
    PlacedBytes sound(objects::write_static_mesh(good));
    EXPECT_TRUE(StaticMeshRecordCheck(sound.data(), sound.size(), "good.msh"));
}

// Found by fuzzing: a material animation whose matrix variable lies over a record the model's draws
// follow is bound to nothing, and a computation variable there is not written.
TEST_F(StaticMeshTest, VariablesOverTheModelsRecordsAreNotWritten) {
    Level();
    const float lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 2};
    tools::compartment::CompartmentModel model;
    model.geometries = {
        objects::box_faces("sign", lo, hi, 0x808080FFu, objects::BOX_ALL_FACES, "Kvt3_Msh_Texture1", "anm0")};
    // The name has to be sign, because the material animation looks for its matrix under
    // KVTMatrix::sign::MatAnim0.
    model.models = {"sign"};
    model.meshComputation = objects::kStaticMeshComputationVariable;
    // Places both variables over a primitive record: the matrix that Update would write and the
    // computation index that a draw would write. The appended 0 completes a name that the lookup
    // by kStaticMeshComputationVariable still finds.
    model.variablesOverPrimitive = {"KVTMatrix::sign::MatAnim0",
                                    std::string(objects::kStaticMeshComputationVariable) + "0"};
    objects::StaticMeshRecordDef def = SignRecord();
    def.models[0] = tools::compartment::CompartmentModelObject(model);
    PlacedBytes record(objects::write_static_mesh(def));
    CStaticMesh mesh(reinterpret_cast<StaticMesh*>(record.data()), true);
    // The model itself is still accepted; only the writes through these variables are withheld, as
    // the empty target list shows for the animation.
    ASSERT_NE(mesh.GetModel(), nullptr);
    ASSERT_EQ(mesh.GetNumMaterialAnims(), 1);
    EXPECT_TRUE(mesh.GetMaterialAnim(0)->Targets().empty());
    const u8* primitive = ComputationStorage(mesh.GetModel());
    // The variable's storage lies in the primitive record here, so these 64 bytes are a snapshot
    // of what the draw reads.
    const std::vector<u8> before(primitive, primitive + 64);
    // Update and the executed draw are the two paths that write through model variables, so both
    // run before the bytes are compared.
    mesh.Update(1.0f);
    CDrawContext& context = Context();
    mesh.Draw(context, 0, 3, RENDER_BIN_STATIC, RENDER_BIN_TRANSLUCENT);
    context.ExecCommands();
    EXPECT_EQ(std::vector<u8>(primitive, primitive + 64), before) << "the primitive record is left alone";
}

TEST_F(StaticMeshTest, SkyMeshesClampTheirTextures) {
    Level();
    PlacedBytes record(objects::write_static_mesh(SignRecord()));
    CStaticMesh mesh(reinterpret_cast<StaticMesh*>(record.data()), true);
    Prism::TAR* tar = mesh.GetAnimShape(0)->GetTAR(0);
    // Set to wrap first, and checked, so that the clamp seen afterwards is known to come from
    // SetAllShapesClamped and not from the starting state.
    tar->SetClampMode(Prism::CM_WRAP);
    EXPECT_EQ(tar->mWrapU, Prism::GCCM_WRAP);
    mesh.SetAllShapesClamped();
    EXPECT_EQ(tar->mWrapU, Prism::GCCM_CLAMP);
    EXPECT_EQ(tar->mWrapV, Prism::GCCM_CLAMP);
}

} // namespace
