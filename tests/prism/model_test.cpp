// Models of linked model objects drawn through the test render method, dynamic models, model
// shapes, shape registration, the compartments' variable lookup and refused models.

#include "lib/prism/dynamicloader.h"
#include "lib/prism/model.h"
#include "lib/prism/shape.h"
#include "lib/prism/viewport.h"
#include "source/compartment/compartment.h"
#include "tests/prism/render_fixture.h"
#include "tools/modelobject/model_writer.h"
#include "tools/shape/shape_writer.h"

#include <cstring>
#include <memory>
#include <optional>

namespace prism_test {
namespace {

using Prism::DynamicLoader;
using Prism::Model;
namespace mo = tools::modelobject;

MATRIX4 Translation(float x, float y, float z) {
    return MATRIX4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

bool Same(const MATRIX4& a, const MATRIX4& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class ModelTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        gModelMatrices.clear();
    }
    void TearDown() override {
        loader.reset();
        RenderTest::TearDown();
    }
    // Links an object (its constructors run); answers the report the library printed.
    std::string Link(const std::vector<u8>& bytes) {
        loader.reset();
        image.assign(bytes.begin(), bytes.end());
        StdoutCapture out;
        loader = std::make_unique<DynamicLoader>(image.data(), unsigned(image.size()), nullptr, false, nullptr);
        return out.Take();
    }
    Model* Find(const char* name) {
        void* address = nullptr;
        return loader->GetAddr("Model", name, address) ? static_cast<Model*>(address) : nullptr;
    }
    // Vertex counts of the draws since the last Take.
    std::vector<u32> Draws() {
        GXFlush();
        std::vector<u32> counts;
        for (const GxJournalEntry* e : journal.select(GXJ_DRAW))
            if (e->b) counts.push_back(e->b);
        return counts;
    }

    std::vector<u8> image;
    std::unique_ptr<DynamicLoader> loader;
};

TEST_F(ModelTest, TheSampleDrawsGroupsPatchesAndThreeChildListsWithTheirMatrices) {
    EXPECT_EQ(Link(mo::SampleModelObject()), "");
    Model* root = Find("root");
    ASSERT_NE(root, nullptr);
    const MATRIX4 m = Translation(1, 2, 3);
    root->Draw(m);
    // The patch switched the second group on before the draw: primitives 0, 1 and 2 of the root,
    // then the children: two siblings in the first list, one in each of the others.
    EXPECT_EQ(Draws(), (std::vector<u32>{3, 4, 5, 6, 6, 6, 6}));
    ASSERT_EQ(gModelMatrices.size(), 7u);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Same(gModelMatrices[size_t(i)], m)) << i;
    EXPECT_TRUE(Same(gModelMatrices[5], Translation(5, 0, 0)));
    EXPECT_TRUE(Same(gModelMatrices[6], Translation(1, 9, 3)));
    EXPECT_EQ(root->mLastDrawFrame.get(), PrismInternal::gCurrentFrameNumber);
    EXPECT_TRUE(Same(PrismInternal::gGlobalModelMatrix.Get(), Translation(1, 9, 3))) << "the last child's";
}

TEST_F(ModelTest, AnUndrawableModelDrawsNeitherItselfNorItsChildren) {
    Link(mo::SampleModelObject());
    Model* root = Find("root");
    root->mDrawable = 0;
    root->Draw(Translation(0, 0, 0));
    EXPECT_TRUE(Draws().empty());
}

TEST_F(ModelTest, TheSecondGroupIsSkippedWhileItsSwitchIsOff) {
    Link(mo::SampleModelObject());
    Model* root = Find("root");
    root->mPatchList = 0;
    for (Model* c : {root->Child(0), root->Child(0)->Next(), root->Child(1), root->Child(2)})
        c->mDrawable = 0;
    root->Draw(Translation(0, 0, 0));
    EXPECT_EQ(Draws(), (std::vector<u32>{3, 4}));
}

TEST_F(ModelTest, VariationsApplyWhileTheyStayInsideTheObject) {
    Link(mo::SampleModelObject());
    Model* root = Find("root");
    root->mDrawable = 1;
    for (Model* c : {root->Child(0), root->Child(0)->Next(), root->Child(1), root->Child(2)})
        c->mDrawable = 0;
    struct Case {
        s32 variation;
        float firstX; // primitive 1's first vertex
    } cases[] = {{0, 0.0f}, {2, 2.0f}, {1000000, 0.0f}, {-1000000, 0.0f}};
    for (const Case& c : cases) {
        root->mVariation = c.variation;
        Take();
        root->Draw(Translation(0, 0, 0));
        GXFlush();
        const auto draws = journal.select(GXJ_DRAW);
        std::vector<const GxJournalEntry*> real;
        for (const GxJournalEntry* e : draws)
            if (e->b) real.push_back(e);
        ASSERT_GE(real.size(), 2u);
        EXPECT_EQ(real[1]->vertices[0].pos[0], c.firstX) << c.variation;
    }
    // The field points where it pointed before.
    root->mVariation = 0;
    Take();
    root->Draw(Translation(0, 0, 0));
    GXFlush();
    EXPECT_EQ(journal.select(GXJ_DRAW).size() >= 2, true);
}

TEST_F(ModelTest, WithCullingOnAModelOutsideTheViewIsSkippedWithItsChildren) {
    Link(mo::SampleModelObject());
    Model* root = Find("root");
    Prism::ViewPort* view = context->NewViewPort();
    view->SetShape(0, 0, 640, 448, 0, 1);
    view->SetPerspective(90.0f, 0.75f, 1.0f, 101.0f);
    view->BeginView();
    Take();
    for (int cull : {1, 0}) {
        view->SetEnableModelSphereCull(cull);
        root->Draw(Translation(0, 0, 50)); // behind the camera
        EXPECT_EQ(Draws().size(), cull ? 0u : 7u) << cull;
        Take();
    }
    view->SetEnableModelSphereCull(1);
    root->Draw(Translation(0, 0, -10));
    // All but the child of the second list, which is drawn with its own matrix, at the camera.
    EXPECT_EQ(Draws().size(), 6u);
    view->EndView();
    context->DeleteViewPort(view);
}

TEST_F(ModelTest, TheCleanUpHookRunsAtTheEndOfAModelsDraw) {
    Link(mo::SampleModelObject());
    static int calls = 0;
    calls = 0;
    Prism::RenderMethod::gCleanUpFunction = [] { ++calls; };
    Model* root = Find("root");
    root->Child(0)->mDrawable = 0;
    root->Child(1)->mDrawable = 0;
    root->Child(2)->mDrawable = 0;
    root->Draw(Translation(0, 0, 0));
    EXPECT_EQ(calls, 1) << "at the first change of method";
    EXPECT_EQ(Prism::RenderMethod::gCleanUpFunction, nullptr);
}

TEST_F(ModelTest, VariableTablesFindRunsByPrefixAndTheCompartmentLookupFallsBack) {
    Link(mo::SampleModelObject());
    Model* root = Find("root");
    const Model::VariableTable& table = root->Variables();
    EXPECT_EQ(table.find_first("KVTM"), table.begin() + 1);
    EXPECT_EQ(table.find_end("KVTM"), table.begin() + 3);
    EXPECT_EQ(table.find_first("Comp"), table.begin());
    EXPECT_EQ(table.find_end("Comp"), table.begin() + 1);
    EXPECT_EQ(table.find_first("none"), table.end());
    EXPECT_EQ(table.find_end("none"), table.end());

    auto map = std::make_unique<Norv::InitMap>();
    map->Clear();
    for (int i = 1; i < 3; ++i) {
        const std::string key = std::string("0") + table.begin()[i].GetName();
        ASSERT_TRUE(map->Insert(Norv::InitMap::Hash(key.c_str()), const_cast<Model::Variable*>(table.begin() + i)));
    }
    Model* models[] = {root};
    CCompartment compartment;
    compartment.m_ppModels = models;
    compartment.m_NumModels = 1;
    compartment.m_pSymbolLookup = map.get();
    void* out = reinterpret_cast<void*>(1);
    EXPECT_TRUE(GetVariableFromSymbolLookup<void*>(compartment, out, "KVTM_%s", "open", 0));
    EXPECT_EQ(out, table.begin()[2].GetStorage());
    EXPECT_FALSE(GetVariableFromSymbolLookup<void*>(compartment, out, "KVTM_fixed", nullptr, 0));
    EXPECT_EQ(out, nullptr) << "not modifiable";
    EXPECT_TRUE(GetVariableFromSymbolLookup<void*>(compartment, out, "ComputationIndex", nullptr, 0));
    EXPECT_EQ(out, table.begin()[0].GetStorage()) << "found in the model's own table by prefix";
    EXPECT_FALSE(GetVariableFromSymbolLookup<void*>(compartment, out, "ComputationIndex", nullptr, 1));
    EXPECT_EQ(out, nullptr) << "no model 1";
    compartment.m_pSymbolLookup = nullptr; // the test's own map, not the compartment's to free
}

TEST_F(ModelTest, ModelShapesResolveVariationCopiesAndBindByName) {
    Link(mo::SampleModelObject());
    Model* root = Find("root");
    root->mVariation = 2;
    const Model::TARList ab = root->GetTARList("ab");
    ASSERT_EQ(ab.mCount, 1);
    EXPECT_EQ(ab.mVariationOffset, 192);
    Model::ModelShape::TAR_iterator it(ab.mpTARs, 0, ab.mCount, ab.mVariationOffset, ab.mpBits);
    EXPECT_EQ(reinterpret_cast<u8*>(*it), ptr32<u8>::from_word(ab.mpTARs[0]).get() + 192);
    const Model::TARList wall = root->GetTARList("wall");
    ASSERT_EQ(wall.mCount, 2);
    Model::ModelShape::TAR_iterator w(wall.mpTARs, 1, wall.mCount, wall.mVariationOffset, wall.mpBits);
    EXPECT_EQ(reinterpret_cast<u8*>(*w), ptr32<u8>::from_word(wall.mpTARs[1]).get()) << "bit clear";
    EXPECT_EQ(root->GetTARList(nullptr).mCount, 0);
    EXPECT_EQ(root->GetTARList("none").mpTARs, nullptr);
    root->mVariation = 0x02010000; // from the object: the offset wraps instead of overflowing
    EXPECT_EQ(root->GetTARList("ab").mVariationOffset, static_cast<int>(0x02010000u * 96u));
}

TEST_F(ModelTest, ShapeRegistrationKeepsTheFirstAndRemovesBothNameForms) {
    using tools::shape::Entry;
    std::vector<Entry> entries(1);
    entries[0].name = "ab";
    entries[0].image = tools::shape::image(0x6, 8, 8);
    std::vector<u8> first = tools::shape::write(entries), second = tools::shape::write(entries);
    std::vector<u8, std::allocator<u8>> a(first), b(second);
    char* fa = reinterpret_cast<char*>(a.data());
    char* fb = reinterpret_cast<char*>(b.data());
    DynamicLoader::RegisterShapes(fa);
    DynamicLoader::RegisterShapes(fb);
    bool found = false;
    EXPECT_EQ(DynamicLoader::GetRegisteredVar("shape_ab", found), SHAPE_entry(fa, 0));
    // The compartment's form: the raw directory name, spaces kept.
    DynamicLoader::RegisterVar("shape_ab  ", SHAPE_entry(fa, 0));
    DynamicLoader::UnRegisterShapes(fb); // maps to the first file's entry: stays
    EXPECT_EQ(DynamicLoader::GetRegisteredVar("shape_ab", found), SHAPE_entry(fa, 0));
    DynamicLoader::UnRegisterShapes(fa);
    DynamicLoader::GetRegisteredVar("shape_ab", found);
    EXPECT_FALSE(found);
    DynamicLoader::GetRegisteredVar("shape_ab  ", found);
    EXPECT_FALSE(found);
}

TEST_F(ModelTest, ADynamicModelGrowsItsArrayAndDrawsInOrder) {
    Prism::DynamicModel model;
    PrimData data(3);
    std::vector<std::unique_ptr<TestPrim>> prims;
    for (int i = 0; i < 17; ++i) {
        prims.push_back(std::make_unique<TestPrim>(rm_Test_PosColour, data));
        EXPECT_EQ(model.AddGeoPrim(&prims.back()->prim), i);
        EXPECT_EQ(model.mCapacity, i < 16 ? 16 : 32);
    }
    EXPECT_EQ(ledger->Count("Dynamic Model Geoprim list"), 1);
    model.SetModelMatrix(Translation(4, 0, 0));
    model.Draw();
    EXPECT_EQ(Draws().size(), 17u);
    EXPECT_TRUE(Same(PrismInternal::gGlobalModelMatrix.Get(), Translation(4, 0, 0)));
}

TEST_F(ModelTest, DeletingAModelDrawnInThePreviousFrameWaitsForTheProcessor) {
    Link(mo::SampleModelObject());
    Model* root = Find("root");
    const unsigned frame = PrismInternal::gCurrentFrameNumber;
    root->mLastDrawFrame = frame - 3;
    root->CheckIfSafeToDelete();
    EXPECT_EQ(PrismInternal::gCurrentFrameNumber, frame);
    root->mLastDrawFrame = frame - 1;
    root->CheckIfSafeToDelete();
    EXPECT_EQ(PrismInternal::gCurrentFrameNumber, frame + 5);
}

TEST_F(ModelTest, AModelNeverCheckedDrawsNothing) {
    Link(mo::SampleModelObject());
    alignas(4) static u8 copy[224];
    std::memcpy(copy, Find("root"), sizeof copy);
    reinterpret_cast<Model*>(copy)->Draw(Translation(0, 0, 0));
    EXPECT_TRUE(Draws().empty());
}

TEST_F(ModelTest, ChildrenNestedDeeperThan32LevelsAreCut) {
    mo::ModelObjectBuilder b;
    const u32 prim = mo::AddTestPrimitive(b, {});
    mo::ModelObjectBuilder::Model level;
    level.program = b.Program({prim});
    std::optional<u32> below;
    for (int i = 0; i < 34; ++i) {
        level.children[0] = below;
        below = b.AddModel(level, i == 33 ? "root" : "");
    }
    const std::string report = Link(b.Write());
    EXPECT_EQ(CountOf(report, "nested more than 32 deep"), 1) << report;
    Find("root")->Draw(Translation(0, 0, 0));
    EXPECT_EQ(Draws().size(), 32u);
}

// A refused part is cut by zeroing the word that leads to it. Here that word is also the count of
// the root's first model-shape record, which the root's check read before: a model laid over the
// list refuses its variable table and zeroes its variable count. The object is checked again, so
// the root never walks its list with the changed count unchecked.
TEST_F(ModelTest, ACutInARecordAnEarlierCheckReadIsCheckedAgain) {
    mo::ModelObjectBuilder b;
    const u32 prim = mo::AddTestPrimitive(b, {});
    const u32 tars = b.StoredTARs(3);
    const u32 shapes = b.ModelShapes({{"ab", {tars}, {false}}, {"wall", {tars + 96, tars + 192}, {false, false}}});
    b.Reserve(224); // the model laid over the list overlaps nothing else
    mo::ModelObjectBuilder::Model root;
    root.program = b.Program({prim});
    root.shapes = shapes;
    b.AddModel(root, "root");
    b.Define("Model", "over", shapes, 224);
    const std::string report = Link(b.Write());
    EXPECT_NE(report.find("variable table outside the object"), std::string::npos) << report;
    EXPECT_NE(report.find("model-shape list outside the object"), std::string::npos) << report;
    Model* r = Find("root");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetTARList("wall").mCount, 0);
    Take();
    r->Draw(Translation(0, 0, 0));
    EXPECT_EQ(Draws().size(), 1u) << report;
}

// A model reached from one tree writes its last-draw frame when drawn. Laid over another tree's
// root so that the word is that root's first child link, it would send the other tree's draw to
// the frame number as an address: the other tree, checked later, is refused.
TEST_F(ModelTest, AModelWhoseDrawWritesIntoAnotherTreeRefusesThatTree) {
    mo::ModelObjectBuilder b;
    const u32 prim = mo::AddTestPrimitive(b, {});
    mo::ModelObjectBuilder::Model plain;
    plain.program = b.Program({prim});
    plain.radius = 0;
    b.Reserve(56);
    const u32 other = b.AddModel(plain);
    const u32 over = other - 56; // its last-draw word (220) is the other's first child link (164)
    b.Put32(over + 200, 1);       // drawable
    mo::ModelObjectBuilder::Model first = plain;
    first.children[0] = over;
    b.AddModel(first, "first");
    b.Define("Model", "other", other, 224);
    const std::string report = Link(b.Write());
    EXPECT_NE(report.find("model overlapping data written at run time"), std::string::npos) << report;
    Model* a = Find("first");
    Model* o = Find("other");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(o, nullptr);
    Take();
    a->Draw(Translation(0, 0, 0));
    o->Draw(Translation(0, 0, 0));
    EXPECT_EQ(Draws().size(), 1u) << report;
}

TEST_F(ModelTest, RefusedPartsAreReportedAndTheRestDraws) {
    for (const mo::HostileModel& h : mo::HostileModelObjects()) {
        SCOPED_TRACE(h.what);
        const std::string report = Link(h.bytes);
        EXPECT_NE(report.find(h.fault), std::string::npos) << report;
        EXPECT_NE(report.find("Prism::Model: object at 0x"), std::string::npos) << report;
        EXPECT_EQ(CountOf(report, "left out"), 1) << report;
        Model* root = Find("root");
        ASSERT_NE(root, nullptr);
        Take();
        gModelMatrices.clear();
        root->Draw(Translation(0, 0, 0));
        EXPECT_EQ(Draws().size(), size_t(h.drawn));
    }
}

} // namespace
} // namespace prism_test
