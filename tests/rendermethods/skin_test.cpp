// The skin render methods: blended bone matrices in the position and normal matrix memory, the
// weight-count and bone-number refusals, fog, and one golden journal per method.
#include "lib/prism/dynamicloader.h"
#include "source/rendermethods/skin.h"
#include "tests/rendermethods/method_test.h"
#include "tools/rendermethods/skin_fixture.h"

#include <bit>
#include <map>

namespace rendermethods_test {
namespace {

constexpr const char* kSkin = "Kvt3_Skin_LitTextureObjectFog";
constexpr const char* kPlayerSkin = "Kvt3_PlayerSkin_LitTextureObjectFog";

using Loads = std::map<u32, std::vector<float>>; // transform-unit address -> words

class Skins : public MethodTest {
protected:
    void SetUp() override {
        MethodTest::SetUp();
        RenderMethods::gSkinCountsCut = RenderMethods::gSkinCountsRefused = RenderMethods::gSkinBonesRefused = 0;
    }
    std::unique_ptr<rm::SkinPrimitive> MakeSkin(const rm::SkinFixture& f) {
        auto prim = std::make_unique<rm::SkinPrimitive>(f);
        EXPECT_NE(prim->Prim(), nullptr) << f.method << " is not registered";
        for (const rm::MemoryPrimitive::Region& r : prim->Regions())
            journal.name_region(r.at, r.size, r.name);
        return prim;
    }
    // Draws after a change of method (unless `sameModel`); the matrix loads of the skinning (position
    // matrices 0-9 and normal matrices 0-9) by address.
    Loads Draw(const rm::SkinPrimitive& prim, bool sameModel = false) {
        Journal();
        if (!sameModel) NewModel();
        prim.Draw();
        GXFlush();
        Loads loads;
        for (const GxJournalEntry* e : journal.select(GXJ_XF)) {
            const bool position = e->a < 120 && e->words.size() == 12;
            const bool normal = e->a >= 0x400 && e->a < 0x400 + 90 && e->words.size() == 9;
            if (!position && !normal) continue;
            std::vector<float> words;
            for (u32 w : e->words)
                words.push_back(std::bit_cast<float>(w));
            loads[e->a] = words;
        }
        return loads;
    }
    size_t Draws() const { return journal.count(GXJ_CALL_DL); }
};

rm::SkinFixture TwoBones(rm::WeightRecord record) {
    rm::SkinFixture f;
    f.palette = {rm::PaletteIdentity(), rm::PaletteTranslation(1, 2, 3), rm::PaletteTranslation(5, 6, 7)};
    f.weights = {record};
    return f;
}

TEST_F(Skins, BlendsTheBonesOfEachGroup) {
    struct Case {
        const char* what;
        rm::WeightRecord record;
        float tx, ty, tz;
    } cases[] = {
        // w1 exactly 0 (so b1 is 0): palette[b0] as it is, not scaled by w0, whatever w2 is.
        {"one bone, unweighted", {{0.25f, 0.0f, 0.75f}, {1, 0, 2}}, 1, 2, 3},
        // A bone number in w1's low bits makes w1 a tiny non-zero value: three bones are blended.
        {"w1 holding only a bone number", {{0.25f, 0.0f, 0.75f}, {1, 2, 2}}, 4, 5, 6},
        // The third bone (bone 0, weight 0) adds nothing.
        {"the average of two", {{0.5f, 0.5f, 0.0f}, {1, 2, 0}}, 3, 4, 5},
        {"three bones", {{0.5f, 0.25f, 0.25f}, {0, 1, 2}}, 1.5f, 2.0f, 2.5f},
    };
    for (const Case& c : cases) {
        auto prim = MakeSkin(TwoBones(c.record));
        const Loads loads = Draw(*prim);
        // The weights lose their low mantissa bits to the bone numbers.
        const std::vector<float> expected = {1, 0, 0, c.tx, 0, 1, 0, c.ty, 0, 0, 1, c.tz};
        ASSERT_EQ(loads.count(0), 1u) << c.what;
        for (size_t i = 0; i < 12; ++i)
            EXPECT_NEAR(loads.at(0)[i], expected[i], 1e-4) << c.what << " element " << i;
        const std::vector<float> normal = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(loads.at(0x400)[i], normal[i], 1e-4) << c.what << " normal element " << i;
        EXPECT_EQ(Draws(), 1u) << c.what;
    }
}

TEST_F(Skins, TheModelViewIsAppliedAndMatchesThePlainReference) {
    rm::SkinFixture f = TwoBones({{0.3f, 0.7f, 0.0f}, {1, 2, 0}});
    // A row-vector model-view: a quarter turn about z and a move.
    const float mv[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
    std::copy(mv, mv + 16, f.mvMatrix);
    f.palette[1][0] = 0.5f; // a bone that also scales
    auto prim = MakeSkin(f);
    const Loads loads = Draw(*prim);
    ASSERT_EQ(loads.count(0), 1u);

    float m[4][4];
    for (int i = 0; i < 16; ++i)
        m[i / 4][i % 4] = mv[i];
    double reference[3][4];
    RenderMethods::SkinGenerateMatricesReference(prim->Field("Weights"), prim->Field("PalletMatrix"), m, reference);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(loads.at(0)[size_t(i)], reference[i / 4][i % 4], 1e-4) << i;
    // Position x of a point at the origin: the blended translation turned and moved.
    const double tx = 0.3 * 1 + 0.7 * 5;
    const double ty = 0.3 * 2 + 0.7 * 6;
    EXPECT_NEAR(loads.at(0)[3], -ty + 10, 1e-3);
    EXPECT_NEAR(loads.at(0)[7], tx + 20, 1e-3);
    // The normal matrix is the position matrix's 3 x 3.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(loads.at(0x400)[size_t(3 * r + c)], loads.at(0)[size_t(4 * r + c)]);
}

TEST_F(Skins, EachRecordHasItsSlotAndEachVertexNamesIt) {
    rm::SkinFixture f;
    f.palette = {rm::PaletteTranslation(1, 0, 0), rm::PaletteTranslation(0, 1, 0), rm::PaletteTranslation(0, 0, 1)};
    f.weights = {{{1, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}};
    f.vertices = {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 2}};
    auto prim = MakeSkin(f);
    const Loads loads = Draw(*prim);
    for (u32 slot = 0; slot < 3; ++slot) {
        ASSERT_EQ(loads.count(12 * slot), 1u) << slot;
        EXPECT_EQ(loads.count(0x400 + 9 * slot), 1u) << slot;
        EXPECT_EQ(loads.at(12 * slot)[3 + 4 * slot], 1.0f) << "slot " << slot << " holds bone " << slot;
    }
    EXPECT_EQ(loads.size(), 6u);
    const std::vector<DecodedVertex> vertices = [&] {
        std::vector<DecodedVertex> out;
        for (const GxJournalEntry* e : journal.select(GXJ_DRAW))
            if (!e->vertices.empty()) out = e->vertices;
        return out;
    }();
    ASSERT_EQ(vertices.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(vertices[size_t(i)].pnmtxIdx, u32(3 * i)) << i;
}

TEST_F(Skins, WeightCountsOutsideOneToTenAreMended) {
    rm::SkinFixture f;
    f.weights.assign(11, rm::WeightRecord{});
    auto prim = MakeSkin(f);
    for (int pass = 0; pass < 2; ++pass) {
        const Loads loads = Draw(*prim);
        EXPECT_EQ(loads.size(), 20u) << "ten slots, the texture matrices behind them untouched";
        EXPECT_EQ(loads.count(120), 0u);
        EXPECT_EQ(Draws(), 1u);
    }
    EXPECT_EQ(RenderMethods::gSkinCountsCut, 2);
    EXPECT_EQ(prism_test::CountOf(reports, "11 weight records"), 1) << reports;

    prim->Entry("Weights")->mCount = 0;
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(Draw(*prim).empty());
        EXPECT_EQ(Draws(), 0u) << "nothing drawn";
    }
    EXPECT_EQ(prism_test::CountOf(reports, "0 weight records"), 1) << reports;
}

TEST_F(Skins, ABonePastThePaletteSkipsThePrimitive) {
    rm::SkinFixture f;
    f.palette.assign(3, rm::PaletteIdentity());
    struct Case {
        rm::WeightRecord record;
        bool drawn;
    } cases[] = {
        {{{1, 0, 0}, {3, 0, 0}}, false},
        {{{1, 0, 0}, {0, 0, 250}}, true}, // one bone: b2 is not read
        {{{0.5f, 0.5f, 0}, {0, 1, 3}}, false},
        {{{0.5f, 0.5f, 0}, {0, 1, 2}}, true},
    };
    for (const Case& c : cases) {
        f.weights = {c.record};
        auto prim = MakeSkin(f);
        EXPECT_EQ(Draw(*prim).empty(), !c.drawn);
        EXPECT_EQ(Draws(), c.drawn ? 1u : 0u);
    }
    EXPECT_EQ(RenderMethods::gSkinBonesRefused, 2);
    EXPECT_EQ(prism_test::CountOf(reports, "past the 3 palette matrices"), 1) << reports;

    // The palette's element count is the limit, whatever lies behind it.
    f.weights = {{{1, 0, 0}, {2, 0, 0}}};
    f.paletteCount = 2;
    auto prim = MakeSkin(f);
    EXPECT_TRUE(Draw(*prim).empty());
}

// While a model object is drawn, the palette and the weight records are read only as far as the
// object (or the registered variable holding them) reaches, whatever the fields count.
TEST_F(Skins, APaletteAndWeightsOfADrawnObjectAreReadOnlyAsFarAsTheyReach) {
    rm::SkinFixture f;
    f.palette.assign(3, rm::PaletteIdentity());
    auto prim = MakeSkin(f);
    const u8* palette = prim->Field("PalletMatrix");
    const u8* weights = prim->Field("Weights");
    struct Case {
        const char* what;
        bool paletteInObject;     // else a registered variable of two matrices
        unsigned weightBytes;     // of the weight record that lie in the object
        u8 bone;
        unsigned draws;
    };
    const Case cases[] = {
        {"bone inside the object", true, 16, 1, 1},
        {"bone past the object's end", true, 16, 2, 0},
        {"bone inside the variable", false, 16, 1, 1},
        {"bone past the variable's size", false, 16, 2, 0},
        {"weight record cut by the object's end", true, 8, 1, 0},
    };
    for (const Case& c : cases) {
        PrismInternal::ObjectExtent object;
        object.begin[0] = weights;
        object.end[0] = weights + c.weightBytes;
        if (c.paletteInObject) {
            object.begin[1] = palette;
            object.end[1] = palette + 2 * 64; // the field counts three
        } else {
            ASSERT_TRUE(Prism::DynamicLoader::RegisterVar("Skins::palette", const_cast<u8*>(palette), 2 * 64));
        }
        const rm::WeightRecord record{{1, 0, 0}, {c.bone, 0, 0}};
        std::array<u8, 16> bytes = rm::EncodeWeight(record);
        std::copy(bytes.begin(), bytes.end(), prim->Field("Weights"));
        PrismInternal::gpDrawnObject = &object;
        Draw(*prim);
        PrismInternal::gpDrawnObject = nullptr;
        if (!c.paletteInObject) Prism::DynamicLoader::UnRegisterVar("Skins::palette");
        EXPECT_EQ(Draws(), c.draws) << c.what;
    }
    EXPECT_EQ(Prism::DynamicLoader::RegisteredVarSize(palette), 0u) << "the size goes with the last name";
}

TEST_F(Skins, ASkippedPrimitiveLeavesTheNextToSetItselfUp) {
    rm::SkinFixture bad;
    bad.weights = {{{1, 0, 0}, {5, 0, 0}}};
    rm::SkinFixture good;
    auto first = MakeSkin(bad);
    auto second = MakeSkin(good);
    Draw(*first);
    const Loads loads = Draw(*second, true);
    EXPECT_EQ(loads.size(), 2u);
    EXPECT_EQ(Draws(), 1u);
    EXPECT_NE(LinesWith(journal.text(GXJ_ALL & ~GXJ_WGPIPE), "xf light").size(), 0u)
        << "the lights are loaded for the second primitive";
}

TEST_F(Skins, PlayerSkinSwitchesFogOffAndSkinBackOn) {
    Prism::RenderContextExtensionBase* fog = PrismInternal::gpCurrentContext->mpExtension;
    fog->SetFogEnable(true);
    rm::SkinFixture f;
    f.method = kPlayerSkin;
    auto player = MakeSkin(f);
    f.method = kSkin;
    auto skin = MakeSkin(f);
    const struct {
        const rm::SkinPrimitive* prim;
        bool on;
    } steps[] = {{player.get(), false}, {player.get(), false}, {skin.get(), true}, {skin.get(), true},
                 {player.get(), false}};
    for (const auto& s : steps) {
        Draw(*s.prim);
        bool on = !s.on;
        fog->GetFogEnable(on);
        EXPECT_EQ(on, s.on);
    }
}

TEST_F(Skins, TheAnimationBufferIsRegisteredWithSixtyNineIdentities) {
    // What the character code registers at start-up.
    rm::SkinFixture f;
    f.palette.assign(69, rm::PaletteIdentity());
    f.weights = {{{0.5f, 0.5f, 0}, {68, 67, 0}}};
    auto prim = MakeSkin(f);
    const Loads loads = Draw(*prim);
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    ASSERT_EQ(loads.count(0), 1u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_NEAR(loads.at(0)[i], identity[i], 1e-4) << "the bone numbers in the weights shift them a little";
}

// Null field data (a damaged model's) is never read through: a skin without weights, palette or
// model-view is skipped; one without lights or texture draws with neutral values.
TEST_F(Skins, NullFieldsAreNeverReadThrough) {
    for (const char* method : {kSkin, kPlayerSkin})
        for (const char* field : {"Weights", "PalletMatrix", "MVMatrix", "ViewMatrix", "LightSources", "Texture", "State"}) {
            rm::SkinFixture f;
            f.method = method;
            auto prim = MakeSkin(f);
            prim->Entry(field)->SetData(nullptr);
            Draw(*prim);
            const bool drawn = std::string(field) == "ViewMatrix" || std::string(field) == "LightSources" ||
                               std::string(field) == "Texture";
            EXPECT_EQ(Draws(), drawn ? 1u : 0u) << method << " " << field;
        }
}

class SkinGolden : public Skins, public ::testing::WithParamInterface<const char*> {};

TEST_P(SkinGolden, OnePrimitive) {
    rm::SkinFixture f;
    f.method = GetParam();
    f.palette = {rm::PaletteIdentity(), rm::PaletteTranslation(0, 2, 0)};
    f.weights = {{{1, 0, 0}, {0, 0, 0}}, {{0.5f, 0.5f, 0}, {0, 1, 0}}};
    f.vertices = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {1, 1, 0, 1, 1, 1}, {0, 1, 0, 1, 0, 1}};
    f.type = Prism::PT_QUADLIST;
    const float mv[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, -20, 1};
    std::copy(mv, mv + 16, f.mvMatrix);
    auto prim = MakeSkin(f);
    Journal();
    NewModel();
    prim->Draw();
    EXPECT_TRUE(MatchesGolden(GetParam(), Journal()));
}

INSTANTIATE_TEST_SUITE_P(Methods, SkinGolden, ::testing::Values(kSkin, kPlayerSkin),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace rendermethods_test
