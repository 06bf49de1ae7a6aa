// Culling a written compartment's partition tree for a view: plane masks handed down, geometry
// switched on entering the view and off leaving it, the lights each leaf receives and the
// computation index of each geometry, visibility of the root box.

#include "tests/compartment/draw_fixture.h"

#include "source/rendermethods/linked_models.h"
#include "source/compartment/lightcache.h"
#include "tools/compartment/compartment_model.h"
#include "tools/compartment/sample_compartments.h"

namespace compartment_test {
namespace {

namespace tc = tools::compartment;

class Culling : public DrawTest {};

using Entries = std::vector<tc::Node::Entry>;

// One model of `geometries` colour quads and the tree given.
tc::Compartment TreeCompartment(int geometries, std::vector<tc::Node> tree, tc::CompartmentModel model = {}) {
    for (int g = 0; g < geometries; ++g)
        model.geometries.push_back(tc::ColourGeometry("g" + std::to_string(g), 0x80808080u, float(g)));
    tc::Compartment c;
    c.models = std::vector<tc::Object>{tc::CompartmentModelSplit(model)};
    c.tree = std::move(tree);
    return c;
}

tc::Node Leaf(float x, float y, float z, float half, Entries entries) {
    const float centre[3] = {x, y, z}, extents[3] = {half, half, half};
    return tc::Node::Leaf(centre, extents, {entries});
}

tc::Node Branch(float x, float y, float z, float half, int first, int second) {
    const float centre[3] = {x, y, z}, extents[3] = {half, half, half};
    return tc::Node::Branch(centre, extents, first, second);
}

// A root wholly inside the view hands its children a plane mask of 0, so a child box the view's
// planes would cull is not tested and is shown; below a root that straddles a plane it is culled.
TEST_F(Culling, PlanesARootLiesInsideAreNotTestedBelowIt) {
    struct Row {
        const char* name;
        float rootX;
        u16 outsideChildDrawn;
    } rows[] = {
        {"root inside all ten planes", 0.0f, 1},
        {"root across the right side", 8.0f, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Built c(TreeCompartment(2, {Branch(row.rootX, 50, 0, 5, 1, 2), Leaf(0, 50, 0, 1, {{0, 0}}),
                                    Leaf(60, 50, 0, 1, {{1, 0}})}));
        ASSERT_TRUE(c.initialised) << Captured();
        EXPECT_EQ(Drawn(c.Model(0), 0), 0) << "Init switches every geometry off";
        DrawView(*c);
        EXPECT_EQ(Drawn(c.Model(0), 0), 1);
        EXPECT_EQ(Drawn(c.Model(0), 1), row.outsideChildDrawn);
    }
}

// A leaf switches its geometry on as it comes into view, never again while it stays, and off once
// when it leaves; without a frustum every shown leaf hides and the compartment is not visible.
TEST_F(Culling, GeometryIsSwitchedOnEnteringTheViewAndOffLeavingIt) {
    Built c(TreeCompartment(2, {Branch(0, 50, 0, 35, 1, 2), Leaf(0, 50, 0, 1, {{0, 0}}), Leaf(0, 30, 0, 1, {{1, 0}})}));
    ASSERT_TRUE(c.initialised) << Captured();
    Prism::Model& model = c.Model(0);
    EXPECT_FALSE(c->IsVisible(*context)) << "no frustum was taken yet";

    DrawView(*c);
    EXPECT_TRUE(c->IsVisible(*context));
    EXPECT_EQ(Drawn(model, 0), 1);
    EXPECT_EQ(Drawn(model, 1), 1);

    // Staying in view: not switched on again.
    LinkedModels::SetGeometryDrawn(model, 0, false);
    DrawView(*c);
    EXPECT_EQ(Drawn(model, 0), 0);

    // The view moves right: the root still reaches into it, neither leaf does.
    frustum = BoxView(40.0f);
    LinkedModels::SetGeometryDrawn(model, 0, true);
    DrawView(*c);
    EXPECT_EQ(Drawn(model, 0), 0);
    EXPECT_EQ(Drawn(model, 1), 0);
    EXPECT_TRUE(c->IsVisible(*context)) << "the root box still reaches into the view";
    // Out of view: switched off once, not again.
    LinkedModels::SetGeometryDrawn(model, 1, true);
    DrawView(*c);
    EXPECT_EQ(Drawn(model, 1), 1);

    // Back in view, then no frustum: the shown leaves hide.
    frustum = BoxView();
    DrawView(*c);
    EXPECT_EQ(Drawn(model, 0), 1);
    context->SetFrustum(nullptr);
    DrawView(*c);
    EXPECT_EQ(Drawn(model, 0), 0);
    EXPECT_EQ(Drawn(model, 1), 0);
    EXPECT_FALSE(c->IsVisible(*context));

    // A root wholly outside one plane is not visible.
    frustum = BoxView(100.0f);
    context->SetFrustum(&frustum);
    DrawView(*c);
    EXPECT_FALSE(c->IsVisible(*context));
}

// Lights that reach the root get indices in list order; a leaf takes the first four of those that
// reach its own box. The block holds every light that reached the root; the model's command copies
// them into "Compartment::Lights" when it runs.
TEST_F(Culling, ALeafTakesTheFirstFourLightsThatReachIt) {
    Built c(TreeCompartment(1, {Branch(0, 50, 0, 10, 1, 2), Leaf(0, 50, 0, 1, {{0, 2}}), tc::Node{}}));
    ASSERT_TRUE(c.initialised) << Captured();
    AddLight(CVector3(0, 52, 0), 2, 300, -5, 12.5f); // reaches the leaf
    AddLight(CVector3(0, 58, 0), 3);                 // the root only
    AddLight(CVector3(0, 30, 0), 1);                 // neither
    AddLight(CVector3(2, 50, 0), 2);                 // the leaf
    AddLight(CVector3(0, 50, 2), 2);
    AddLight(CVector3(-2, 50, 0), 2);
    AddLight(CVector3(0, 50, -2), 2); // a fifth that reaches the leaf: no index
    DrawView(*c);

    const CLightCache::CLightBlock& block = CLightCache::ms_slots[0].block;
    ASSERT_EQ(block.GetNumLights(), 6);
    EXPECT_EQ(block.GetLight(0).red.get(), 255.0f);
    EXPECT_EQ(block.GetLight(0).green.get(), 0.0f);
    EXPECT_EQ(block.GetLight(0).blue.get(), 12.5f);
    EXPECT_EQ(block.GetLight(1).y.get(), 58.0f) << "index 1: the light that reached only the root";
    EXPECT_EQ(block.GetLight(2).x.get(), 2.0f);
    EXPECT_EQ(block.GetLight(2).one.get(), 1.0f);
    EXPECT_EQ(ActiveLights(c.Model(0), 0), (std::array<s32, 4>{0, 2, 3, 4}));
    EXPECT_EQ(ComputationIndex(c.Model(0), 0), 4);

    CLightCache::ms_CompartmentLights = CLightCache::CLightBlock();
    context->ExecCommands();
    EXPECT_EQ(CLightCache::ms_CompartmentLights.GetLight(5).z.get(), -2.0f) << "six lights copied";
    EXPECT_EQ(CLightCache::ms_CompartmentLights.GetNumLights(), 0) << "its count is never written";

    // No light: computation index 3, the indices of the last lit view kept.
    visible.clear();
    NextFrame();
    DrawView(*c);
    EXPECT_EQ(ActiveLights(c.Model(0), 0), (std::array<s32, 4>{0, 2, 3, 4}));
    EXPECT_EQ(ComputationIndex(c.Model(0), 0), 3);
}

// Computation index 4 needs lights reaching the leaf, flag bit 1 and an active-light variable that
// may be written; a constant variable is never written.
TEST_F(Culling, ComputationIndexFourNeedsLightsTheFlagAndAVariable) {
    tc::CompartmentModel model;
    model.constantVariables = {tc::ActiveLightsName(2)};
    model.missingVariables = {tc::ActiveLightsName(3)};
    Built c(TreeCompartment(4, {Leaf(0, 50, 0, 1, {{0, 2}, {1, 0}, {2, 2}, {3, 2}})}, model));
    ASSERT_TRUE(c.initialised) << Captured();
    const std::array<s32, 4> constantBefore = ActiveLights(c.Model(0), 2);

    struct Row {
        const char* name;
        bool light;
        int expected[4];
    } rows[] = {
        {"no light", false, {3, 3, 3, 3}},
        {"a light", true, {4, 3, 3, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        visible.clear();
        numLights = 0;
        if (row.light) AddLight(CVector3(0, 50, 0), 5);
        NextFrame();
        DrawView(*c);
        for (int g = 0; g < 4; ++g)
            EXPECT_EQ(ComputationIndex(c.Model(0), g), row.expected[g]) << "geometry " << g;
    }
    EXPECT_EQ(ActiveLights(c.Model(0), 1), (std::array<s32, 4>{0, -1, -1, -1})) << "written without the flag";
    EXPECT_EQ(ActiveLights(c.Model(0), 2), constantBefore);
}

// A light or computation-index variable that lies over a record the model's draws follow is never
// bound: culling writes nothing there, and the geometry computes unlit.
TEST_F(Culling, VariablesOverTheModelsRecordsAreLeftAlone) {
    tc::CompartmentModel model;
    model.variablesOverPrimitive = {tc::ActiveLightsName(0), tc::ComputationIndexName(0)};
    Built c(TreeCompartment(2, {Leaf(0, 50, 0, 1, {{0, 2}, {1, 2}})}, model));
    ASSERT_TRUE(c.initialised) << Captured();
    EXPECT_NE(Captured().find("lies where the model's draws read their records"), std::string::npos) << Captured();
    const u8* record = VariableStorage(c.Model(0), tc::ActiveLightsName(0));
    ASSERT_NE(record, nullptr);
    const std::vector<u8> before(record, record + 16);
    AddLight(CVector3(0, 50, 0), 5);
    DrawView(*c);
    EXPECT_EQ(std::vector<u8>(record, record + 16), before);
    EXPECT_EQ(ComputationIndex(c.Model(0), 1), 4) << "the other geometry's variables are bound";
    EXPECT_EQ(Drawn(c.Model(0), 0), 1);
}

// Geometry numbers past the model's count and entries of models the compartment lacks are left
// alone; a tree whose leaves name them culls like any other.
TEST_F(Culling, EntriesOutsideTheModelsAreIgnored) {
    tc::Compartment description =
        TreeCompartment(1, {Leaf(0, 50, 0, 1, {{0, 0}, {5, 2}, {0xFFFFFFFFu, 2}})});
    description.tree[0].models.push_back(Entries{{0, 2}}); // a second model the table does not have
    Built c(description);
    ASSERT_TRUE(c.initialised) << Captured();
    AddLight(CVector3(0, 50, 0), 5);
    DrawView(*c);
    EXPECT_EQ(Drawn(c.Model(0), 0), 1);
    EXPECT_EQ(ComputationIndex(c.Model(0), 0), 3);
}

// Type 5 asks for the database embedded in the image (none without one); any other type for the
// main collision object.
TEST_F(Culling, VolumeTypeFiveIsTheEmbeddedDatabase) {
    const tc::Fixture fixture = tc::FixtureCompartment();
    Built embedded(fixture.files);
    Built plain(TreeCompartment(1, {Leaf(0, 50, 0, 1, {{0, 0}})}));
    ASSERT_TRUE(embedded.initialised && plain.initialised);
    EXPECT_EQ(embedded->GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_CDB), &embedded->GetEmbeddedCDBObject());
    EXPECT_EQ(embedded->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_CDB), &embedded->GetEmbeddedCDBObject());
    EXPECT_EQ(embedded->GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_0), &embedded->GetCDBObject());
    EXPECT_EQ(plain->GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_CDB), nullptr);
    EXPECT_EQ(plain->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_NONE), &plain->GetCDBObject());
}

} // namespace
} // namespace compartment_test
