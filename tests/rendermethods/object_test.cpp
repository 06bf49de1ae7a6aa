// Model objects of the compartment and mesh methods: a primitive linked by the dynamic loader, its
// textures built over stored references and the object's own shapes, its matrices and lights bound
// to the registered variables, draws exactly what the same primitive built in memory draws.
#include "tests/rendermethods/method_test.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/model.h"
#include "lib/prism/viewport.h"
#include "lib/system/mem.h"
#include "source/rendermethods/blocks.h"
#include "source/rendermethods/fielddata.h"
#include "source/rendermethods/lightblock.h"
#include "tools/rendermethods/method_model.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace rendermethods_test {
namespace {

struct ObjectCase {
    const char* method;
    s16 block;
    bool ownStream;
    int vertices;
};

void PrintTo(const ObjectCase& c, std::ostream* os) {
    *os << c.method << " block " << c.block << (c.ownStream ? " own stream" : " default stream");
}

class ObjectDraw : public MethodTest, public ::testing::WithParamInterface<ObjectCase> {
protected:
    void SetUp() override {
        MethodTest::SetUp();
        CLightCache::RegisterTable();
        CLight::InitClass(nullptr);
    }
    void TearDown() override {
        loader.reset();
        if (image) MEM_free(image);
        CLight::ShutdownClass();
        Prism::DynamicLoader::UnRegisterVar("Compartment::Lights");
        MethodTest::TearDown();
    }

    // Fills the registered variables with what the fixture's own fields hold.
    static void Publish(const rm::Fixture& f) {
        CLightCache::CLightBlock block;
        for (const rm::Light& l : f.lights)
            block.AddLight(CNormColor(l.red, l.green, l.blue, 1.0f), CVector3(l.x, l.y, l.z), l.range);
        CLightCache::ms_CompartmentLights = CLightCache::CLightBlock();
        CLightCache::CopyToRenderTable(block, block.GetNumLights());
        for (int i = 0; i < 3; ++i)
            CLight::SetBlockLight(i, f.lightBlock[4 * i], f.lightBlock[4 * i + 1], f.lightBlock[4 * i + 2],
                                  f.lightBlock[12 + 4 * i], f.lightBlock[13 + 4 * i],
                                  f.lightBlock[14 + 4 * i]);
        CLight::SetBlockAmbient(f.lightBlock[24], f.lightBlock[25], f.lightBlock[26]);
        MATRIX4 view;
        std::memcpy(&view, f.viewMatrix, sizeof view);
        PrismInternal::gGlobalViewMatrix.Set(view);
    }

    // Both draws start from the same fog switch and send the whole primitive state.
    static void FreshState() {
        PrismInternal::gpCurrentContext->mpExtension->SetFogEnable(false);
        Prism::GeoPrimStateExtension::gStateInitialized = 0;
    }

    Prism::Model* Link(const std::vector<u8>& bytes, const rm::MethodModelLayout& layout) {
        image = static_cast<u8*>(MEM_allocalign("object test", int(bytes.size()), 32, 0, 0));
        std::memcpy(image, bytes.data(), bytes.size());
        loader =
            std::make_unique<Prism::DynamicLoader>(image, unsigned(bytes.size()), nullptr, false, nullptr);
        void* address = nullptr;
        if (!loader->GetAddr("Model", "root", address) || !address) return nullptr;
        const u8* data = static_cast<const u8*>(address) - layout.root;
        for (const rm::MethodModelLayout::Region& r : layout.regions)
            journal.name_region(data + r.offset, r.size, r.name);
        return static_cast<Prism::Model*>(address);
    }

    u8* image = nullptr;
    std::unique_ptr<Prism::DynamicLoader> loader;
};

TEST_P(ObjectDraw, DrawsWhatTheMemoryPrimitiveDraws) {
    const ObjectCase& c = GetParam();
    rm::Fixture f;
    f.method = c.method;
    f.block = c.block;
    f.ownStream = c.ownStream;
    f.vertices = c.vertices;
    f.seed = 5;
    // A view that moves and turns; the model-view is the same, since the model is drawn at the origin.
    const float view[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, -2, 7, 1};
    std::memcpy(f.viewMatrix, view, sizeof view);
    std::memcpy(f.mvMatrix, view, sizeof view);
    f.lights = {rm::Light{200, 100, 50, 40, 1, 2, 3}, rm::Light{30, 300, -5, 10, -4, 0, 6}};
    f.activeLights[0] = 1;
    f.activeLights[1] = 0;
    f.renderFlags[0] = 1.0f;
    f.renderFlags[2] = 6.5f;

    // The primitive in memory stays while the object draws, so that their named regions never overlap.
    auto memory = Make(f);
    ASSERT_NE(memory->Prim(), nullptr);
    // Drawn twice, so that it starts from the state a draw of this primitive leaves, as the object does.
    for (int i = 0; i < 2; ++i) {
        FreshState();
        Journal();
        NewModel();
        memory->Draw();
    }
    const std::string expected = Journal();
    ASSERT_NE(expected.find("draw "), std::string::npos) << expected;

    Publish(f);
    rm::MethodModelLayout layout;
    rm::MethodModel model;
    model.fixture = f;
    Prism::Model* root = Link(rm::MethodModelObject(model, &layout), layout);
    ASSERT_NE(root, nullptr) << reports;
    FreshState();
    Journal();
    const MATRIX4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    root->Draw(identity);
    EXPECT_EQ(Journal(), expected);
    EXPECT_EQ(reports, "");
}

INSTANTIATE_TEST_SUITE_P(Methods, ObjectDraw,
                         ::testing::Values(ObjectCase{"Kvt3_Cpt_Color", 4, true, 6},
                                           ObjectCase{"Kvt3_Cpt_Texture1Envmap", 3, false, 3},
                                           ObjectCase{"Kvt3_Cpt_Texture2Lightmap", 4, true, 9},
                                           ObjectCase{"Kvt3_Cpt_Falloff_Texture2", 4, false, 4},
                                           ObjectCase{"Kvt3_Msh_Texture2Lightmap", 4, false, 5},
                                           ObjectCase{"Kvt3_Msh_Texture1", 3, true, 3},
                                           ObjectCase{"Kvt3_Msh_Color", 4, true, 12}));

// An object linked after another at the same addresses, by a loader at the same address, where the
// texture field now holds a record nobody constructed: it is not taken for the earlier object's
// texture reference.
TEST_F(MethodTest, TexturesOfAnEarlierObjectAtTheSameAddressesAreForgotten) {
    CLightCache::RegisterTable();
    CLight::InitClass(nullptr);
    rm::MethodModel model;
    model.fixture.method = "Kvt3_Msh_Texture1";
    const std::vector<u8> sound = rm::MethodModelObject(model);
    // The same object whose record has a type no constructor is registered for.
    std::vector<u8> unmade = sound;
    const std::string type = "__Prism::TAR:::";
    const auto at = std::search(unmade.begin(), unmade.end(), type.begin(), type.end());
    ASSERT_NE(at, unmade.end());
    at[11] = 'X';

    u8* image = static_cast<u8*>(MEM_allocalign("object test", int(sound.size()), 32, 0, 0));
    alignas(Prism::DynamicLoader) unsigned char storage[sizeof(Prism::DynamicLoader)];
    const MATRIX4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    std::string texloads[2];
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<u8>& bytes = pass == 0 ? sound : unmade;
        std::memcpy(image, bytes.data(), bytes.size());
        auto* loader =
            ::new (storage) Prism::DynamicLoader(image, unsigned(bytes.size()), nullptr, false, nullptr);
        void* root = nullptr;
        ASSERT_TRUE(loader->GetAddr("Model", "root", root) && root);
        Journal();
        static_cast<Prism::Model*>(root)->Draw(identity);
        texloads[pass] = LinesWith(Journal(), "texload");
        loader->~DynamicLoader();
    }
    MEM_free(image);
    CLight::ShutdownClass();
    Prism::DynamicLoader::UnRegisterVar("Compartment::Lights");
    EXPECT_NE(texloads[0], "");
    EXPECT_EQ(texloads[1], "");
}

// A texture field bound by name to a variable of another kind (the light table) is left out and
// reported; a texture reference the object names by its type, made at link time, is bound.
TEST_F(MethodTest, TexturesBoundToVariablesOfAnotherKindAreLeftOut) {
    CLightCache::RegisterTable();
    CLight::InitClass(nullptr);
    struct Case {
        const char* method;
        const char* field;
        const char* symbol;
        const char* missing; // journal lines the draw must not send ("" for none)
        const char* present;
        const char* report;
    } cases[] = {
        {"Kvt3_Msh_Texture1", "Texture", "Compartment::Lights", "texload", "draw ", "no texture reference"},
        {"Kvt3_Msh_Texture1", "Texture", "__Prism::TAR:::RUNTIME_ALLOC::SHAPENAME=tx0,1;UID=t", "",
         "texload map=0", ""},
    };
    u8* image = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " bound to " + c.symbol);
        reports.clear();
        RenderMethods::gForeignLightBlocks = RenderMethods::gForeignTextures =
            RenderMethods::gUnreadableFields = 0;
        rm::MethodModel model;
        model.fixture.method = c.method;
        model.fixture.block = 4;
        model.bound[c.field] = c.symbol;
        const std::vector<u8> bytes = rm::MethodModelObject(model);
        image = static_cast<u8*>(MEM_allocalign("object test", int(bytes.size()), 32, 0, 0));
        std::memcpy(image, bytes.data(), bytes.size());
        std::string text;
        {
            Prism::DynamicLoader loader(image, unsigned(bytes.size()), nullptr, false, nullptr);
            void* root = nullptr;
            ASSERT_TRUE(loader.GetAddr("Model", "root", root) && root);
            Journal();
            const MATRIX4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
            for (int i = 0; i < 2; ++i)
                static_cast<Prism::Model*>(root)->Draw(identity);
            text = Journal();
        }
        MEM_free(image);
        if (*c.missing) {
            EXPECT_EQ(LinesWith(text, c.missing), "");
        }
        EXPECT_NE(LinesWith(text, c.present), "");
        if (*c.report) {
            EXPECT_EQ(console_test::CountOf(reports, c.report), 1u) << reports;
        } else {
            EXPECT_EQ(reports, "");
        }
    }
    CLight::ShutdownClass();
    Prism::DynamicLoader::UnRegisterVar("Compartment::Lights");
}

// Field data outside the drawn object is read only exactly where one of the object's names resolved,
// and only as far as the registered variable there reaches: an address past a variable's start (a
// data word changed after the object was checked) may run past its end, and reads as empty.
TEST_F(MethodTest, FieldDataOutsideTheObjectIsReadOnlyWithinTheVariableANameResolvedTo) {
    rm::MethodModel model;
    model.fixture.method = "Kvt3_Msh_Color";
    const std::vector<u8> bytes = rm::MethodModelObject(model);
    u8* image = static_cast<u8*>(MEM_allocalign("object test", int(bytes.size()), 32, 0, 0));
    std::memcpy(image, bytes.data(), bytes.size());
    {
        Prism::DynamicLoader loader(image, unsigned(bytes.size()), nullptr, false, nullptr);
        void* root = nullptr;
        ASSERT_TRUE(loader.GetAddr("Model", "root", root) && root);
        const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(root);
        ASSERT_NE(object, nullptr);
        const u8* matrix = reinterpret_cast<const u8*>(&PrismInternal::gGlobalModelViewMatrix);
        struct Case {
            const void* data;
            unsigned bytes;
            bool drawn; // while the object is drawn
            bool read;
        } cases[] = {
            {matrix, 64, true, true},       // what "MVMatrix" resolved to
            {matrix, 112, true, false},     // more than the variable holds
            {matrix + 32, 16, true, false}, // past its start
            {matrix + 32, 64, false, true}, // a primitive built by code
            {image + 64, 64, true, true},   // inside the object
        };
        for (const Case& c : cases) {
            Prism::GeoPrimField field;
            field.SetData(c.data);
            PrismInternal::PCodeData pd;
            pd.mFields = &field;
            PrismInternal::gpDrawnObject = c.drawn ? object : nullptr;
            EXPECT_EQ(RenderMethods::ReadableField(pd, 0, c.bytes) != nullptr, c.read)
                << static_cast<const u8*>(c.data) - matrix << " " << c.bytes << (c.drawn ? " drawn" : "");
            PrismInternal::gpDrawnObject = nullptr;
        }
    }
    MEM_free(image);
    EXPECT_EQ(console_test::CountOf(reports, "does not hold"), 1u) << reports;
}

} // namespace
} // namespace rendermethods_test
