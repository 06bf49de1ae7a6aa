// Linking a written compartment through the real model loader: models, instances, animated and swap
// shapes, texture swaps, material animations, the tree, the databases, and what DeInit undoes.

#include "tests/compartment/compartment_fixture.h"

#include "lib/prism/model.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "source/rendermethods/linked_models.h"
#include "tests/support/text_count.h"
#include "tools/compartment/compartment_model.h"

#include <algorithm>
#include <cstring>

namespace compartment_test {
namespace {

namespace tc = tools::compartment;
using console_test::CountOf;
using Prism::DynamicLoader;

class Link : public CompartmentTest {};

bool Registered(const char* name) {
    bool found = false;
    DynamicLoader::GetRegisteredVar(name, found);
    return found;
}

// The storage of the model's variable `name` (exact name), or null.
void* Variable(const Prism::Model& model, const std::string& name) {
    const Prism::Model::VariableTable& table = model.Variables();
    for (const Prism::Model::Variable* v = table.begin(); v != table.end(); ++v)
        if (name == v->GetName()) return v->GetStorage();
    return nullptr;
}

// Builds the expected address from the image and a file offset in the fixture's layout,
// independently of the loader, so a comparison with GetShape shows which file and which frame a
// reference is bound to.
const SHAPE* Frame(const u8* image, u32 shapeFile, int frame) {
    return SHAPE_entry(image + shapeFile, frame);
}

TEST_F(Link, TheFixtureLinksThroughTheModelLoaderAndDeInitUndoesIt) {
    const tc::Fixture fixture = tc::FixtureCompartment();
    Loaded files(fixture.files);
    // Init registers names in a pool that outlives the compartment, so the count taken before it
    // is the baseline that both DeInit and the destructor have to return to.
    const unsigned symbolsBefore = DynamicLoader::gSymbolPool.GetCount();
    auto compartment = std::make_unique<CCompartment>();
    ASSERT_TRUE(files.InitInto(*compartment, 3)) << Captured();
    CCompartment& c = *compartment;
    EXPECT_TRUE(c.IsReady());
    EXPECT_TRUE(c.IsDrawEnabled());
    EXPECT_EQ(c.GetIndex(), 3);
    EXPECT_EQ(Captured().find("ERROR"), std::string::npos) << Captured();

    // Models: the empty entry adds nothing, so B is loaded model 1.
    ASSERT_EQ(c.GetModels().size(), 2u);
    Prism::Model* a = c.GetModels()[0];
    Prism::Model* b = c.GetModels()[1];
    ASSERT_NE(a, nullptr) << "split model A links with its relocation section";
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(LinkedModels::GeometryCount(*a), 3);
    EXPECT_STREQ(LinkedModels::GeometryName(*a, 2), "sign");
    EXPECT_EQ(c.m_NumModels, 2);
    EXPECT_EQ(c.m_ppModels[1], b);
    for (Prism::Model* m : {a, b})
        for (int g = 0; g < LinkedModels::GeometryCount(*m); ++g)
            EXPECT_EQ(LinkedModels::GeometryDrawn(*m, g), 0) << "every geometry starts off";

    // Instances: type 1 picks by placement, falling back to variation 0; type 0 always variation 0.
    ASSERT_EQ(c.GetInstanceModels().size(), 2u);
    const CCompartment::CInstanceModel& varied = c.GetInstanceModels()[0];
    ASSERT_EQ(varied.GetNumVariations(), 2);
    EXPECT_NE(varied.m_variations[0], nullptr);
    EXPECT_NE(varied.m_variations[1], varied.m_variations[0]);
    EXPECT_EQ(c.GetInstanceType(0), 1);
    EXPECT_EQ(c.GetInstanceType(1), 0);
    EXPECT_EQ(c.GetInstanceModel(0, 1), varied.m_variations[1]);
    EXPECT_EQ(c.GetInstanceModel(0, 2), varied.m_variations[0]) << "more placements than variations";
    EXPECT_EQ(c.GetInstanceModel(1, 1), c.GetInstanceModels()[1].m_variations[0]);
    EXPECT_EQ(c.GetInstanceModel(2, 0), nullptr);

    // Shapes: their names existed only while the models linked; the wall's reference took swp0.
    EXPECT_FALSE(Registered("shape_anm0"));
    EXPECT_FALSE(Registered("shape_swp0"));
    const u8* image = files.cpt.data();
    auto* wallTar = static_cast<Prism::TAR*>(Variable(*a, "TAR::VId_0::wall::Texture"));
    ASSERT_NE(wallTar, nullptr);
    EXPECT_EQ(wallTar->GetShape(), Frame(image, fixture.layout.swapShapes[0], 0));

    // Animated shape: the sign's reference (model A's "anm0" shape list).
    ASSERT_EQ(c.GetAnimShapes().size(), 1u);
    const AnimShape& anim = c.GetAnimShapes()[0];
    EXPECT_STREQ(anim.GetName(), "anm0");
    ASSERT_EQ(anim.GetNumTARs(), 1);
    EXPECT_EQ(anim.GetTAR(0), Variable(*a, "TAR::VId_0::sign::Texture"));

    // Texture swaps: record 0 on A's geometry 1 ("wall"), record 1 keeps its stored 7, record 2 on
    // B's geometry 0 (model index 1 stored little-endian).
    EXPECT_EQ(c.GetSwapShapeIndices(), (std::vector<s32>{0, 7, 1}));
    const u8* door = image + fixture.layout.swaps[2] + 44;
    EXPECT_EQ(std::vector<u8>(door, door + 4), (std::vector<u8>{1, 0, 0, 0}));
    ASSERT_EQ(c.GetSwapShapes().size(), 2u);
    const AnimShape& swap0 = c.GetSwapShapes()[0];
    EXPECT_EQ(swap0.GetState(), AnimShape::STATE_ONCE);
    EXPECT_EQ(swap0.GetPosition(), 0.0f);
    ASSERT_EQ(swap0.GetNumTARs(), 1);
    EXPECT_EQ(swap0.GetTAR(0), wallTar);
    ASSERT_EQ(c.GetSwapShapes()[1].GetNumTARs(), 1);
    EXPECT_EQ(c.GetSwapShapes()[1].GetTAR(0), Variable(*b, "TAR::VId_0::door::Texture"));

    // Material animation: primers {0, 2} give geometries 0 and 1; only the wall has a matrix.
    ASSERT_EQ(c.GetMaterialAnims().size(), 1u);
    const MaterialAnim& mat = c.GetMaterialAnims()[0];
    EXPECT_EQ(mat.GetRecord(), image + fixture.layout.materialAnims[0]);
    EXPECT_EQ(mat.GetKeyCount(), 2u);
    // The range runs from primer 0's first geometry, 0, up to primer 1's, 2, giving two targets.
    // The null for geometry 0 holds its place, so position 1 still means geometry 1.
    EXPECT_EQ(mat.Targets(), (std::vector<void*>{nullptr, Variable(*a, "KVTMatrix::wall::MatAnim0")}));
    // Variable returns null for an unknown name, so the comparison above would also pass with two
    // nulls; this rules that out.
    EXPECT_NE(mat.Targets()[1], nullptr);
    EXPECT_EQ(c.m_pSymbolLookup, nullptr) << "the lookup exists only during Init";

    // The tree's three classes, natively.
    BranchNode* root = c.GetPartitionTree() ? c.GetPartitionTree()->AsBranch() : nullptr;
    ASSERT_NE(root, nullptr);
    LeafNode* leaf = root->Child(0)->AsLeaf();
    ASSERT_NE(leaf, nullptr);
    EXPECT_STREQ(root->Child(1)->ClassName(), "PartitionNode");
    EXPECT_FALSE(leaf->IsShown());
    ASSERT_NE(leaf->GetEntryList(0), nullptr);
    ASSERT_EQ(leaf->GetEntryList(0)->count, 2u);
    EXPECT_EQ(leaf->GetEntryList(0)->entries[1].geometry, 1u);
    EXPECT_EQ(leaf->GetEntryList(0)->entries[1].flags, 2u);
    EXPECT_EQ(leaf->GetEntryList(1)->count, 1u);
    // Entry lists are numbered by model, and an index past the two this leaf carries gives null,
    // so a caller has to test the pointer before reading count.
    EXPECT_EQ(leaf->GetEntryList(2), nullptr);

    // Databases.
    EXPECT_EQ(c.GetEmbeddedCDBObject().GetCDB(), c.GetEmbeddedCDB());
    EXPECT_EQ(reinterpret_cast<u8*>(c.GetEmbeddedCDB()), image + fixture.layout.embeddedCDB);
    EXPECT_EQ(c.GetCDBObject().GetCDB(), files.Database());

    // DeInit: names as before, not ready, no image; models, variations and swap shapes stay.
    c.DeInit();
    EXPECT_EQ(DynamicLoader::gSymbolPool.GetCount(), symbolsBefore);
    EXPECT_FALSE(c.IsReady());
    EXPECT_EQ(c.GetImage(), nullptr);
    EXPECT_TRUE(c.GetAnimShapes().empty());
    EXPECT_TRUE(c.GetMaterialAnims().empty());
    EXPECT_EQ(c.GetModels().size(), 2u);
    EXPECT_EQ(c.GetSwapShapes().size(), 2u);
    EXPECT_EQ(c.GetInstanceModels()[0].GetNumVariations(), 2);
    EXPECT_TRUE(c.GetInstanceModels()[0].m_loaders.empty());
    EXPECT_EQ(c.DoTextureSwap(0), 0) << "no records without the image";
    // Destroying after an explicit DeInit must not take names out a second time, so the count is
    // checked against the same baseline again.
    compartment.reset();
    EXPECT_EQ(DynamicLoader::gSymbolPool.GetCount(), symbolsBefore);
}

TEST_F(Link, TextureSwapsStepTheirShapeOnceAllowedAndRebindTheReference) {
    const tc::Fixture fixture = tc::FixtureCompartment();
    Loaded files(fixture.files);
    CCompartment c;
    ASSERT_TRUE(files.InitInto(c)) << Captured();
    AnimShape& swap0 = c.GetSwapShapes()[0];
    Prism::TAR* wall = swap0.GetTAR(0);
    const u8* image = files.cpt.data();

    // The three refused records come before the good one, so the position of 1 checked after the
    // loop can come only from record 0. The fixture has records 0 to 2, which puts -1 and 3 just
    // outside on either side.
    struct Case {
        int record;
        int result;
    } cases[] = {{-1, 0}, {3, 0}, {1, 0} /* stored index 7: no such shape */, {0, 1}};
    for (const Case& k : cases)
        EXPECT_EQ(c.DoTextureSwap(k.record), k.result) << "record " << k.record;
    EXPECT_EQ(swap0.GetPosition(), 1.0f);
    // RebindTARs carries the position over to the model: position 1 selects the second frame of
    // the first swap shape, where Init had bound frame 0.
    swap0.RebindTARs();
    EXPECT_EQ(wall->GetShape(), Frame(image, fixture.layout.swapShapes[0], 1));

    swap0.SetState(AnimShape::STATE_STOPPED);
    EXPECT_EQ(c.DoTextureSwap(0), 0);
    EXPECT_EQ(swap0.GetPosition(), 1.0f);
}

TEST_F(Link, NamesRegisteredBeforeStayAndAreUsed) {
    const tc::Fixture fixture = tc::FixtureCompartment();
    const std::vector<u8> other = tc::FrameShapes("swp0", 1);
    Block otherBlock(other);
    const SHAPE* mine = SHAPE_entry(otherBlock.data(), 0);
    ASSERT_TRUE(DynamicLoader::RegisterVar("shape_swp0", const_cast<SHAPE*>(mine)));
    {
        // The scope destroys the compartment, and then its files, while the test's own name is
        // still registered. Locals go in reverse order, so c is gone before the image it points
        // into.
        Loaded files(fixture.files);
        CCompartment c;
        ASSERT_TRUE(files.InitInto(c));
        bool found = false;
        EXPECT_EQ(DynamicLoader::GetRegisteredVar("shape_swp0", found), mine)
            << "not registered again, not removed";
        auto* wall = static_cast<Prism::TAR*>(Variable(*c.GetModels()[0], "TAR::VId_0::wall::Texture"));
        EXPECT_EQ(wall->GetShape(), mine) << "the model linked against the name registered first";
    }
    // The compartment did not register this name and so leaves it. Without this call the table
    // would keep an address inside otherBlock after that block is freed.
    DynamicLoader::UnRegisterVar("shape_swp0");
}

TEST_F(Link, WithoutAModelTableTheShapeNamesStayUntilDeInit) {
    // Only textures and one animated shape are written, with no model table, so no models link
    // after which the names could be dropped, and they stay registered until DeInit.
    tc::Compartment shared;
    shared.textures = tc::SharedTextures();
    shared.animShapes = std::vector<std::vector<u8>>{tc::FrameShapes("anm0", 2)};
    const unsigned symbolsBefore = DynamicLoader::gSymbolPool.GetCount();
    Loaded files({tc::write(shared), {}, {}});
    CCompartment c;
    ASSERT_TRUE(c.Init(-1, nullptr, files.Image(), files.cpt.size(), nullptr, 0, nullptr));
    EXPECT_TRUE(Registered("shape_wall")) << "the texture block as a whole";
    EXPECT_TRUE(Registered("shape_anm0"));
    EXPECT_TRUE(c.GetModels().empty());
    EXPECT_EQ(c.GetEmbeddedCDBObject().GetCDB(), nullptr) << "word 80 is 0: no embedded database";
    EXPECT_EQ(c.GetLayout().readerSize, c.GetLayout().totalSize);
    c.DeInit();
    EXPECT_FALSE(Registered("shape_wall"));
    EXPECT_FALSE(Registered("shape_anm0"));
    EXPECT_EQ(DynamicLoader::gSymbolPool.GetCount(), symbolsBefore);
}

TEST_F(Link, GeometryRangeOfAPrimerTable) {
    // The result is the exclusive end of the geometries that start at the given one. With first
    // geometries {0, 2} and a count of 3, start 0 ends at 2 and covers 0 and 1, while start 2 ends
    // at 3 and covers only 2. An end may lie below its start, as 1 to 0 does, so a loop over the
    // range has to test for less than: one that waits for equality would run on.
    CptPrimerTable two;
    two.present = true;
    two.geometryCount = 3;
    two.firstGeometries = {0, 2};
    CptPrimerTable late;
    late.present = true;
    late.geometryCount = 6;
    late.firstGeometries = {2, 4};
    CptPrimerTable none;
    none.present = true;
    none.geometryCount = 5;
    struct Case {
        const CptPrimerTable* table;
        u32 first, end;
    } cases[] = {
        {&two, 0, 2},    // the next primer's first geometry
        {&two, 2, 3},    // the last primer: the geometry count
        {&two, 1, 0},    // no primer starts there: primer 0's first, below it (an empty range)
        {&late, 0, 2},   // no primer starts there: primer 0's first, above it
        {&none, 0, 5},   // no primers: the geometry count
        {&none, 7, 5},   // the count, below the first: empty
        {nullptr, 4, 4}, // no table
    };
    for (const Case& k : cases)
        EXPECT_EQ(CCompartment::_GetGeomRangeEnd(k.table, k.first), k.end) << k.first;
}

} // namespace
} // namespace compartment_test

namespace compartment_test {
namespace {

// Init still returns true and the compartment is ready when some objects fail to link. Such a
// failure shows up as a null model or a lower variation count, so code that uses them has to
// check.
TEST_F(Link, RelocationSectionsGoToTheModelsAndDefinitionsByKey) {
    const tc::Fixture fixture = tc::FixtureCompartment();
    Loaded files(fixture.files);
    CCompartment c;
    // Without the relocation file the split objects (model A, the first prop) cannot link.
    ASSERT_TRUE(
        c.Init(0, nullptr, files.Image(), files.cpt.size(), files.Database(), files.cdb.size(), nullptr));
    ASSERT_EQ(c.GetModels().size(), 2u);
    // The failed model keeps its place as null, which leaves B at index 1, where the swap record
    // for the door expects it.
    EXPECT_EQ(c.GetModels()[0], nullptr);
    EXPECT_NE(c.GetModels()[1], nullptr) << "B is whole";
    // A failed variation is left out instead of being stored as null, unlike a model, so the count
    // drops to 0 and GetInstanceModel has no variation 0 to fall back on.
    EXPECT_EQ(c.GetInstanceModels()[0].GetNumVariations(), 0);
    EXPECT_EQ(c.GetInstanceModel(0, 0), nullptr);
    EXPECT_EQ(c.GetInstanceModels()[1].GetNumVariations(), 1);
    EXPECT_EQ(c.GetSwapShapes()[0].GetNumTARs(), 0) << "no model 0 to take the wall from";
    EXPECT_TRUE(c.IsReady());
}

TEST_F(Link, MoreThan4096LookupVariablesFallBackToTheModelsTable) {
    tc::CompartmentModel model;
    tc::Geometry wall;
    wall.name = "wall";
    wall.fixture.method = "Kvt3_Cpt_Texture1";
    model.geometries = {wall};
    // The 4100 extras put the wall's own matrix at entry 4101, past the 4096 that the lookup
    // holds, so only a search of the model's table can still find it.
    for (int i = 0; i < 4100; ++i)
        model.extraVariables.push_back("KVTM_extra" + std::to_string(i));
    tc::Compartment description;
    description.models = std::vector<tc::Object>{tc::CompartmentModelSplit(model)};
    description.materialAnims = std::vector<tc::MaterialAnim>{tc::MaterialAnim{}};
    description.primers[0] = tc::PrimerTable{1, {0}};
    Loaded files({tc::write(description), {}, tc::write_rtc(description)});
    CCompartment c;
    ASSERT_TRUE(files.InitInto(c)) << Captured();
    ASSERT_EQ(c.GetMaterialAnims().size(), 1u);
    ASSERT_EQ(c.GetMaterialAnims()[0].Targets().size(), 1u);
    EXPECT_EQ(c.GetMaterialAnims()[0].Targets()[0], Variable(*c.GetModels()[0], "KVTMatrix::wall::MatAnim0"))
        << "the 4101st entry is found in the model's own table";
    EXPECT_NE(c.GetMaterialAnims()[0].Targets()[0], nullptr);
    // At least five entries lie past the limit, yet the message may appear only once.
    EXPECT_EQ(CountOf(Captured(), "more than 4096"), 1) << Captured();
}

} // namespace
} // namespace compartment_test

namespace compartment_test {
namespace {

TEST_F(Link, AnObjectWithoutAModelGivesANullModelAndKeepsTheIndices) {
    // An object with a data section and one symbol but no model in it, which is not the same case
    // as the empty entry that follows it in the table.
    tools::modelobject::ObjectWriter plain;
    plain.AddSection(".data", std::vector<u8>(64, 0));
    plain.Define("", "nothing", 1, 0, 4);
    tc::CompartmentModel door;
    tc::Geometry g;
    g.name = "door";
    door.geometries = {g};
    tc::Compartment description;
    description.models = std::vector<tc::Object>{tc::Object{plain.Write(), {}}, tc::Object{},
                                                 tc::Object{tc::CompartmentModelObject(door), {}}};
    Loaded files({tc::write(description), {}, {}});
    CCompartment c;
    ASSERT_TRUE(files.InitInto(c)) << Captured();
    // Three table entries give two models: the object without a model takes index 0 as null, the
    // empty entry takes none, and the door gets index 1.
    ASSERT_EQ(c.GetModels().size(), 2u);
    EXPECT_EQ(c.GetModels()[0], nullptr);
    EXPECT_NE(c.GetModels()[1], nullptr);
}

} // namespace
} // namespace compartment_test

namespace compartment_test {
namespace {

// Found by fuzzing: a shape list naming bytes that are no texture reference; rebinding them would
// write a texture object over whatever lies there.
TEST_F(Link, OnlyReferencesTheLoaderConstructedAreBoundToShapes) {
    tc::CompartmentModel model;
    tc::Geometry sign;
    sign.name = "sign";
    sign.fixture.method = "Kvt3_Cpt_Texture1";
    sign.shapes = {"anm0"};
    model.geometries = {sign};
    // The model also lists, under the same shape name, bytes that were not constructed as a
    // reference, so the list for anm0 holds one real entry and one to be refused.
    model.looseShape = "anm0";
    tc::Compartment description;
    description.animShapes = std::vector<std::vector<u8>>{tc::FrameShapes("anm0", 2)};
    description.models = std::vector<tc::Object>{tc::Object{tc::CompartmentModelObject(model), {}}};
    Loaded files({tc::write(description), {}, {}});
    CCompartment c;
    ASSERT_TRUE(files.InitInto(c)) << Captured();
    ASSERT_EQ(c.GetAnimShapes().size(), 1u);
    AnimShape& anim = c.GetAnimShapes()[0];
    ASSERT_EQ(anim.GetNumTARs(), 1) << "the sign's reference, not the loose bytes";
    EXPECT_EQ(anim.GetTAR(0), Variable(*c.GetModels()[0], "TAR::VId_0::sign::Texture"));
    // Both calls are needed for the check to mean anything: the step selects another frame, and
    // the rebind is what writes to the references in the list.
    anim.StepToNextFrame();
    anim.RebindTARs();
    const u8* image = files.cpt.data();
    // The offset of these bytes is not known here, so the whole file is searched for the run of 96
    // bytes of 0x5A. Finding it complete shows that none of them was overwritten.
    const std::vector<u8> loose(96, 0x5A);
    EXPECT_NE(std::search(image, image + files.cpt.size(), loose.begin(), loose.end()),
              image + files.cpt.size())
        << "the loose bytes are unchanged";
}

} // namespace
} // namespace compartment_test

namespace compartment_test {
namespace {

// Found by fuzzing: a model without a program keeps whatever group count it stores, and a primer
// table may claim two billion geometries; the material animation's list must not walk them.
TEST_F(Link, MaterialAnimationListsStopAtTheModelsNamedGeometries) {
    tc::CompartmentModel model;
    model.storedGroupCount = 0x40000000;
    tc::Compartment description;
    description.models = std::vector<tc::Object>{tc::Object{tc::CompartmentModelObject(model), {}}};
    description.materialAnims = std::vector<tc::MaterialAnim>{tc::MaterialAnim{}};
    // With no primers the range ends at the table's geometry count, so it would run from 0 to
    // 2147483647. The list stays empty because it also stops at the model's named geometries, and
    // this model is given none.
    description.primers[0] = tc::PrimerTable{0x7FFFFFFF, {}};
    Loaded files({tc::write(description), {}, {}});
    CCompartment c;
    ASSERT_TRUE(files.InitInto(c)) << Captured();
    // A null model could leave the target list empty too, so this has to hold before that result
    // says anything.
    ASSERT_NE(c.GetModels()[0], nullptr);
    ASSERT_EQ(c.GetMaterialAnims().size(), 1u);
    EXPECT_TRUE(c.GetMaterialAnims()[0].Targets().empty());
}

} // namespace
} // namespace compartment_test
