// The single-draw and particle render methods: set-up only at a change of block, uploads of changed
// sources only, fog, and one golden journal per method.
#include "lib/prism/rendertemplate.h"
#include "tests/rendermethods/method_test.h"

#include <bit>

namespace rendermethods_test {
namespace {

void PutF32(std::vector<u8>& out, float v) {
    out.resize(out.size() + 4);
    store_be_f32(&out[out.size() - 4], v);
}

// A fixture of a single-draw or particle method: float positions (and float texture coordinates,
// signed 16-bit normals with 14 fraction bits), drawn from the default stream.
rm::Fixture SingleDraw(const char* method, int vertices = 4, float shift = 0.0f) {
    rm::Fixture f;
    f.method = method;
    f.vertices = vertices;
    f.type = Prism::PT_QUADLIST;
    for (int i = 0; i < vertices; ++i) {
        const float x = float(i == 1 || i == 2) + shift, y = float(i >= 2);
        PutF32(f.positions, x);
        PutF32(f.positions, y);
        PutF32(f.positions, 0.5f);
        PutF32(f.uvs[0], x);
        PutF32(f.uvs[0], y);
        f.normals.insert(f.normals.end(), {0, 0, 0, 0, 0x40, 0x00});
    }
    const float mv[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    std::copy(mv, mv + 16, f.mvMatrix);
    return f;
}

class SingleDraws : public MethodTest {
protected:
    // Position matrix 0 loads since the last Journal().
    size_t PositionLoads() {
        GXFlush();
        size_t n = 0;
        for (const GxJournalEntry* e : journal.select(GXJ_XF))
            n += e->a == 0 && e->words.size() == 12;
        return n;
    }
    size_t DrawnVertices() {
        GXFlush();
        size_t n = 0;
        for (const GxJournalEntry* e : journal.select(GXJ_DRAW))
            n += e->vertices.size();
        return n;
    }
};

TEST_F(SingleDraws, ARunsSecondPrimitiveReloadsNoMatrix) {
    for (const char* method : {"SingleDrawGouraud", "SingleDrawTexture", "Particle"}) {
        auto first = Make(SingleDraw(method));
        auto second = Make(SingleDraw(method, 4, 3.0f));
        Journal();
        NewModel();
        first->Draw();
        EXPECT_EQ(PositionLoads(), 1u) << method;
        EXPECT_EQ(DrawnVertices(), 4u) << method;
        Journal();
        second->Draw(); // same model, same method: no change of block
        EXPECT_EQ(PositionLoads(), 0u) << method;
        EXPECT_EQ(DrawnVertices(), 4u) << method;
        const std::string text = Journal();
        EXPECT_EQ(LinesWith(text, "xf chan").size(), 0u) << method << "\n" << text;
    }
}

TEST_F(SingleDraws, OnlyChangedSourcesUpload) {
    const Prism::RenderMethod* method = rm::FindMethod("SingleDrawTexture");
    ASSERT_NE(method, nullptr);
    const PrismInternal::MethodStatics& statics = method->mpDescription->statics;
    auto first = Make(SingleDraw("SingleDrawTexture"));
    auto second = Make(SingleDraw("SingleDrawTexture", 4, 3.0f));
    // The second primitive shares the first's colours and texture coordinates.
    for (const char* field : {"Colours", "UV"}) {
        Prism::GeoPrimField* to = nullptr;
        const Prism::GeoPrimField* from = nullptr;
        for (int i = 0; method->mFieldNames[i]; ++i)
            if (std::string(method->mFieldNames[i]) == field) {
                to = &second->Prim()->Fields()[i];
                from = &first->Prim()->Fields()[i];
            }
        ASSERT_NE(to, nullptr);
        to->SetData(from->Data());
    }
    NewModel();
    first->Draw();
    void* copies[3] = {statics.volatileData[0], statics.volatileData[1], statics.volatileData[2]};
    second->Draw();
    EXPECT_NE(statics.volatileData[0], copies[0]) << "positions changed";
    EXPECT_EQ(statics.volatileData[1], copies[1]) << "colours kept";
    EXPECT_EQ(statics.volatileData[2], copies[2]) << "texture coordinates kept";
    EXPECT_EQ(statics.lastVolatileSource[0], second->Field("Coordinates"));
}

TEST_F(SingleDraws, SingleDrawsSwitchFogOffAndParticlesLeaveIt) {
    Prism::RenderContextExtensionBase* fog = PrismInternal::gpCurrentContext->mpExtension;
    for (const char* method : {"SingleDrawGouraud", "SingleDrawTexture", "Particle"}) {
        fog->SetFogEnable(true);
        auto prim = Make(SingleDraw(method));
        NewModel();
        prim->Draw();
        bool on = false;
        fog->GetFogEnable(on);
        EXPECT_EQ(on, std::string(method) == "Particle") << method;
    }
}

class SingleDrawGolden : public SingleDraws, public ::testing::WithParamInterface<const char*> {};

TEST_P(SingleDrawGolden, OnePrimitive) {
    // Uploads go to the frame's buffer, named so that the golden does not depend on where it lies.
    Prism::GCBuffer* buffer = Prism::RenderContextExtension::GetCurrentVolatileBuffer();
    ASSERT_NE(buffer, nullptr);
    buffer->Rewind();
    journal.name_region(buffer->mbegin, buffer->msize, "frame buffer");
    EXPECT_TRUE(MatchesGolden(GetParam(), DrawOne(SingleDraw(GetParam()))));
}

INSTANTIATE_TEST_SUITE_P(Methods, SingleDrawGolden, ::testing::Values("SingleDrawGouraud", "SingleDrawTexture", "Particle"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace rendermethods_test
