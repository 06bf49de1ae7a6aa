// The compartment and mesh methods' edge cases: light lists, colour conversions, vertex formats,
// fog and mode flags, computation values, texture binding by input, hostile field data.
#include "tests/rendermethods/method_test.h"

#include "lib/prism/device.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/rendertemplate.h"
#include "source/rendermethods/blocks.h"
#include "source/rendermethods/fielddata.h"
#include "source/rendermethods/rendermethods.h"
#include "tests/support/text_count.h"

#include <cmath>
#include <limits>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
// Without the address sanitizer these do nothing but evaluate their arguments. The tests still
// run, but a read past a poisoned border then goes unnoticed.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace rendermethods_test {
namespace {

using console_test::CountOf;

// Gives the five light records the reds 10, 20, 30, 40 and 50, so the journal's colour tells which
// record was loaded: 0a, 14, 1e, 28 or 32 in hex.
rm::Fixture Compartment(const char* method = "Kvt3_Cpt_Color", s16 block = 4) {
    rm::Fixture f;
    f.method = method;
    f.block = block;
    for (int i = 0; i < 5; ++i)
        f.lights.resize(5, rm::Light{});
    for (int i = 0; i < 5; ++i)
        f.lights[size_t(i)].red = float(10 * (i + 1));
    return f;
}

// Sets no light records; the mesh tests that need lights fill lightBlock themselves.
rm::Fixture Mesh(const char* method = "Kvt3_Msh_Color", s16 block = 4) {
    rm::Fixture f;
    f.method = method;
    f.block = block;
    return f;
}

// The decoded vertices of the last draw with vertices.
std::vector<DecodedVertex> Vertices(const GxJournal& journal) {
    // Each draw with vertices replaces the one before, so the last one wins; the result is empty
    // if there was none.
    std::vector<DecodedVertex> out;
    for (const GxJournalEntry* e : journal.select(GXJ_DRAW))
        if (!e->vertices.empty()) out = e->vertices;
    return out;
}

// Position matrix 0 as last loaded (3 x 4, row-major).
std::vector<float> PositionMatrix(const GxJournal& journal) {
    // Takes only loads of 12 words at address 0 and turns their bits back into floats. A later
    // load replaces an earlier one, and the list stays empty when no such load was made, so
    // callers check the size first.
    std::vector<float> m;
    for (const GxJournalEntry* e : journal.select(GXJ_XF))
        if (e->a == 0 && e->words.size() == 12) {
            m.clear();
            for (u32 w : e->words)
                m.push_back(std::bit_cast<float>(w));
        }
    return m;
}

// Adds one call that draws a fixture from scratch, so a test can change a field and compare the
// text of two draws.
class Edges : public MethodTest {
protected:
    // Draws a fixture after a change of method and keeps the journal (entries and text).
    std::string Draw(const rm::Fixture& f) {
        // The primitive is built anew from the fixture on each call and is gone on return. The
        // journal keeps its entries, which Vertices and PositionMatrix read afterwards.
        auto prim = Make(f);
        Journal();
        // Makes the next draw count as a change of method, so the state is sent in full and does
        // not depend on an earlier draw.
        NewModel();
        prim->Draw();
        GXFlush();
        return journal.text(GXJ_ALL & ~GXJ_WGPIPE);
    }
};

TEST_F(Edges, ActiveLightsEndAtMinusOneAndAfterFour) {
    rm::Fixture f = Compartment();
    f.activeLights[0] = 2;
    f.activeLights[1] = -1;
    // Stands behind the -1, so it must not be loaded.
    f.activeLights[2] = 3;
    std::string text = Draw(f);
    EXPECT_EQ(CountOf(text, "xf light["), 1u) << text;
    EXPECT_EQ(CountOf(text, "xf light[0] color=1e"), 1u) << "record 2 (red 30) as hardware light 0";
    // The mask has one bit for each hardware light in use: bit 0 alone here, 0x0f for the four
    // lights below.
    EXPECT_EQ(CountOf(text, "lights=0x01 diff=clamp attn=spot"), 1u);

    // Four lights; the list's fifth word (past the 16 bytes) is never read.
    const s32 all[4] = {0, 1, 2, 3};
    std::copy(all, all + 4, f.activeLights);
    auto prim = Make(f);
    u8* list = prim->Field("GeomName_ActiveLights");
    // Marks the 16 bytes behind the four-word list as forbidden, so the address sanitizer stops a
    // method that looks there for a fifth word or an end mark.
    ASAN_POISON_MEMORY_REGION(list + 16, 16);
    Journal();
    NewModel();
    prim->Draw();
    // Lifted again before the primitive is destroyed, so that its memory can be used normally.
    ASAN_UNPOISON_MEMORY_REGION(list + 16, 16);
    text = Journal();
    // With all four numbers in order, record n becomes hardware light n, with reds 10, 20, 30 and
    // 40.
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(CountOf(text, "xf light[" + std::to_string(n) + "] color=" +
                                    (n == 0   ? "0a"
                                     : n == 1 ? "14"
                                     : n == 2 ? "1e"
                                              : "28")),
                  1u)
            << n;
    EXPECT_EQ(CountOf(text, "lights=0x0f"), 1u);
}

TEST_F(Edges, LightNumbersOutsideTheTableAreSkippedAndReportedOnce) {
    rm::Fixture f = Compartment();
    // Leaves records 0 and 1 as the only valid ones.
    f.lights.resize(2);
    // Only -1 ends a list, so -2 is skipped like the two numbers that are too large, and the
    // search goes on to the 1 at the end. That record, with red 20 (hex 14), takes hardware light
    // 0 because skipped numbers use up no light.
    const s32 hostile[4] = {-2, 2, 0x7FFFFFFF, 1};
    std::copy(hostile, hostile + 4, f.activeLights);
    auto prim = Make(f);
    Journal();
    for (int draw = 0; draw < 2; ++draw) {
        NewModel();
        prim->Draw();
    }
    const std::string text = Journal();
    EXPECT_EQ(CountOf(text, "xf light[0] color=14"), 2u) << "record 1 is the first light loaded\n" << text;
    EXPECT_EQ(CountOf(text, "xf light[1]"), 0u);
    // Three numbers are skipped in each of the two draws. The counter takes them all, while the
    // report names only the first, -2.
    EXPECT_EQ(RenderMethods::gSkippedLightNumbers, 6);
    EXPECT_EQ(CountOf(reports, "light number -2 is outside the 2 lights"), 1u) << reports;
    EXPECT_EQ(CountOf(reports, "light number"), 1u) << "reported once";
}

TEST_F(Edges, CompartmentLightColoursClampThenTruncate) {
    struct Case {
        float in;
        u8 out;
    } cases[] = {{300.0f, 255},   {-5.0f, 0},    {254.9f, 254},
                 {0.99f, 0},      {255.0f, 255}, {std::numeric_limits<float>::quiet_NaN(), 0},
                 {INFINITY, 255}, {-INFINITY, 0}};
    // The limits come first, so 300 gives 255 and -5 gives 0; then the fraction is cut off, so
    // 254.9 gives 254 and 0.99 gives 0. Not a number gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(RenderMethods::ClampedByte(c.in), c.out) << c.in;
    rm::Fixture f = Compartment();
    // The same rule through a whole draw: 300, -5 and 127.9 become ff, 00 and 7f, with ff as
    // alpha.
    f.lights[0] = rm::Light{300.0f, -5.0f, 127.9f};
    EXPECT_EQ(CountOf(Draw(f), "xf light[0] color=ff007fff"), 1u);
}

// Unlike the compartment methods, these do not clamp to a byte: 1.2 * 255 = 306, and 306 - 256
// leaves 50. Values beyond a signed 32-bit integer stop at its limits first, so 3e9 becomes
// 0x7FFFFFFF with low byte 255, and -3e9 becomes 0x80000000 with low byte 0.
TEST_F(Edges, MeshLightColoursKeepTheLowByteOfTheTruncatedProduct) {
    struct Case {
        float in;
        u8 out;
    } cases[] = {{1.2f * 255.0f, 50},
                 {0.5f * 255.0f, 127},
                 {255.0f, 255},
                 {-1.0f, 255},
                 {3e9f, 255},
                 {-3e9f, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RenderMethods::LowByteOfTruncated(c.in), c.out) << c.in;

    rm::Fixture f = Mesh();
    // Four floats an entry: three directions, then three colours, then the ambient colour. The
    // second colour is black, and the ambient 0.5, 0.25, 1 becomes 7f, 3f, ff.
    const float block[28] = {0,    0,     1,    0, 0, 1, 0, 9, 1, 0,    0,     0, //
                             1.2f, 1,     1,    0, 0, 0, 0, 0, 0, 0.5f, 0.25f, 0, //
                             0.5f, 0.25f, 1.0f, 0};
    std::copy(block, block + 28, f.lightBlock);
    const std::string text = Draw(f);
    EXPECT_EQ(CountOf(text, "xf amb0 7f3fffff"), 1u) << text;
    EXPECT_EQ(CountOf(text, "xf light[0] color=32ffffff"), 1u) << "1.2 gives 50";
    EXPECT_EQ(CountOf(text, "xf light[1]"), 0u) << "a black light is skipped";
    EXPECT_EQ(CountOf(text, "xf light[2] color=007f3fff"), 1u);
    // Mask 0x05 is lights 0 and 2. A skipped mesh light leaves a gap in the numbering, where the
    // compartment methods close up theirs.
    EXPECT_EQ(CountOf(text, "chan.color0 lit=1 amb=reg mat=vtx lights=0x05 diff=clamp attn=none"), 1u);
}

TEST_F(Edges, MeshLightDirectionsBecomeFarPositionsAndIgnoreTheFourthValue) {
    rm::Fixture f = Mesh();
    // The first direction is (0, 1, 0), with a 9 in the fourth place that must have no effect.
    const float block[28] = {0, 1, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, //
                             1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                             0, 0, 0, 0};
    std::copy(block, block + 28, f.lightBlock);
    f.viewMatrix[12] = 50.0f; // a translation in the last row: removed before the light is turned
    std::string text = Draw(f);
    const std::string line = LinesWith(text, "xf light[0]");
    // The direction times 1048576: a light so far off that its rays are nearly parallel. x stays 0
    // in spite of the 50 in the view matrix.
    EXPECT_NE(line.find("pos=(0 1.04858e+06 0)"), std::string::npos) << line;
    // Changing the 9 to 0 must give the very same line.
    f.lightBlock[3] = 0.0f;
    EXPECT_EQ(LinesWith(Draw(f), "xf light[0]"), line);
}

TEST_F(Edges, CompartmentPositionsAreUnsignedAndOffset) {
    rm::Fixture f = Compartment("Kvt3_Cpt_Color", 3);
    f.vertices = 1;
    f.type = Prism::PT_POINTLIST;
    // Three big-endian 16-bit values with 8 fraction bits: 0x0100 is 1, 0x0080 is 0.5, and 0xFFFF
    // is 65535 / 256, about 255.996, where a signed reading would give a negative number.
    f.positions = {0x01, 0x00, 0x00, 0x80, 0xFF, 0xFF};
    f.offset[0] = 10.0f;
    f.offset[1] = 20.0f;
    f.offset[2] = 30.0f;
    Draw(f);
    const std::vector<DecodedVertex> v = Vertices(journal);
    const std::vector<float> m = PositionMatrix(journal);
    ASSERT_EQ(v.size(), 1u);
    ASSERT_EQ(m.size(), 12u);
    // Applies the loaded matrix to the decoded vertex, so the test checks the final place and not
    // which of the two carries the offset. For x that is 1 + 10 = 11.
    float world[3];
    for (int r = 0; r < 3; ++r)
        world[r] =
            m[4 * r] * v[0].pos[0] + m[4 * r + 1] * v[0].pos[1] + m[4 * r + 2] * v[0].pos[2] + m[4 * r + 3];
    EXPECT_FLOAT_EQ(world[0], 11.0f);
    EXPECT_FLOAT_EQ(world[1], 20.5f);
    EXPECT_FLOAT_EQ(world[2], 30.0f + 65535.0f / 256.0f);
}

TEST_F(Edges, MeshPositionsAreSignedInModelSpace) {
    rm::Fixture f = Mesh("Kvt3_Msh_Color", 3);
    f.vertices = 1;
    f.type = Prism::PT_POINTLIST;
    // The same 8 fraction bits, but signed: 0x8000 is -32768 / 256 = -128, and 0x7FFF is the
    // largest value, about 127.996.
    f.positions = {0x80, 0x00, 0x01, 0x00, 0x7F, 0xFF};
    Draw(f);
    const std::vector<DecodedVertex> v = Vertices(journal);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_FLOAT_EQ(v[0].pos[0], -128.0f);
    EXPECT_FLOAT_EQ(v[0].pos[1], 1.0f);
    EXPECT_FLOAT_EQ(v[0].pos[2], 32767.0f / 256.0f);
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(PositionMatrix(journal), identity) << "the model-view matrix, no offset";
}

TEST_F(Edges, FogFollowsOnlyExactFlags) {
    Prism::RenderContextExtensionBase* fog = PrismInternal::gpCurrentContext->mpExtension;
    // Fog starts switched on, so the first step shows that 0.5 leaves it on.
    fog->SetFogEnable(true);
    rm::Fixture f = Compartment("Kvt3_Cpt_Texture1", 3);
    struct Step {
        float flag;
        // The order of the steps matters, because a flag other than 0 or 1 keeps what the step
        // before left: 0.5 is tried once with fog on and once with it off. Minus zero compares
        // equal to 0.
        bool after;
    } steps[] = {{0.5f, true},  {0.0f, false}, {0.5f, false}, {-0.0f, false},
                 {2.0f, false}, {1.0f, true},  {1.0f, true}};
    for (const Step& s : steps) {
        f.renderFlags[0] = s.flag;
        Draw(f);
        bool on = false;
        fog->GetFogEnable(on);
        EXPECT_EQ(on, s.after) << s.flag;
    }
    // The vertex-colour method does not touch fog.
    f.method = "Kvt3_Cpt_Color";
    // The flag is still 1 from the last step, so a method that followed it would switch fog on
    // here.
    fog->SetFogEnable(false);
    Draw(f);
    // Starts at true, so the check cannot pass on a value the getter never wrote.
    bool on = true;
    fog->GetFogEnable(on);
    EXPECT_FALSE(on);
}

// The mode is cut to a whole number and compared with 6, so 6.9 counts and 5.99 does not.
// Negative, huge and not-a-number values fall back to the ordinary mode.
TEST_F(Edges, ThreeLayerModeIsTheTruncatedFlag) {
    struct Case {
        float mode;
        bool six;
    } cases[] = {{6.0f, true},  {6.9f, true},   {5.99f, false},
                 {7.0f, false}, {-6.5f, false}, {std::numeric_limits<float>::quiet_NaN(), false},
                 {1e30f, false}};
    for (const char* method : {"Kvt3_Cpt_Texture2Lightmap", "Kvt3_Msh_Texture2Lightmap"})
        for (const Case& c : cases) {
            rm::Fixture f = Compartment(method, 3);
            f.renderFlags[2] = c.mode;
            const std::string text = Draw(f);
            // The second stage shows the mode: it reads coordinate and map 2 in mode 6, and
            // coordinate and map 1 otherwise. Checking both lines rules out that neither was sent.
            EXPECT_EQ(CountOf(text, "bp tev[1].order coord=2 map=2 chan=-"), c.six ? 1u : 0u)
                << method << " " << c.mode;
            EXPECT_EQ(CountOf(text, "bp tev[1].order coord=1 map=1 chan=-"), c.six ? 0u : 1u)
                << method << " " << c.mode;
        }
}

TEST_F(Edges, AComputationValueOtherThan3Or4DrawsNothing) {
    // Goes through the whole method table, so a method added to it is covered without a change
    // here.
    for (int i = 0; i < RenderMethods::kNumRenderMethods; ++i)
        for (s16 value : {s16(2), s16(5), s16(0), s16(-1)}) {
            if (RenderMethods::kRenderMethods[i]->mpDescription->computationField < 0) continue; // block 0 only
            rm::Fixture f;
            f.method = RenderMethods::kRenderMethods[i]->mName;
            f.block = value;
            Draw(f);
            EXPECT_EQ(journal.count(GXJ_DRAW), 0u) << f.method << " " << value;
            // No texture may be loaded either: the value has to be judged before anything is
            // bound.
            EXPECT_EQ(journal.count(GXJ_TEX_LOAD), 0u) << f.method << " " << value;
        }
}

TEST_F(Edges, FalloffBlock4IsBlock3) {
    for (const char* method : {"Kvt3_Cpt_Falloff_Texture1", "Kvt3_Cpt_Falloff_Texture2",
                               "Kvt3_Msh_Falloff_Texture1", "Kvt3_Msh_Falloff_Texture2"}) {
        // What lighting and combining the block sends (the primitive state's cache aside).
        const auto lighting = [](const std::string& text) {
            // Gathers the lines kind by kind, so the comparison covers the order within a kind but
            // not between kinds.
            return LinesWith(text, "xf chan.") + LinesWith(text, "xf light[") + LinesWith(text, "xf nrm[") +
                   LinesWith(text, "xf mtx[") + LinesWith(text, "bp tev[");
        };
        rm::Fixture f = Compartment(method, 3);
        const std::string three = lighting(Draw(f));
        f.block = 4;
        EXPECT_EQ(lighting(Draw(f)), three) << method;
        // Also shows that the compared text is not empty, which would make the comparison above
        // pass for nothing.
        EXPECT_EQ(CountOf(three, "xf light[7] color=ffffffff"), 1u) << method;
    }
}

// A second primitive of the same method and block binds a texture only when its stream marks the
// input changed; the mesh methods' default streams mark theirs.
TEST_F(Edges, TexturesAreBoundOnlyWhenAnInputChanged) {
    struct Case {
        const char* method;
        bool ownStream;
        std::vector<u8> head;
        // After the first primitive has bound its textures, this counts only what the second one
        // loads again.
        size_t second; // texture loads of the second primitive
    } cases[] = {
        {"Kvt3_Cpt_Texture2", false, {}, 0},    {"Kvt3_Cpt_Texture2", true, {}, 0},
        {"Kvt3_Cpt_Texture2", true, {4, 1}, 1}, {"Kvt3_Cpt_Texture2Lightmap", true, {4, 0, 4, 2}, 2},
        {"Kvt3_Msh_Texture2", false, {}, 2},    {"Kvt3_Msh_Texture2Lightmap", false, {}, 3},
        {"Kvt3_Msh_Texture1", true, {}, 0},
    };
    for (const Case& c : cases) {
        rm::Fixture f = Compartment(c.method, 3);
        f.ownStream = c.ownStream;
        f.streamHead = c.head;
        auto first = Make(f);
        // Built from the same fixture, so method and block are equal and only its stream can ask
        // for a texture.
        auto second = Make(f);
        Journal();
        NewModel();
        first->Draw();
        GXFlush();
        EXPECT_GT(journal.count(GXJ_TEX_LOAD), 0u) << c.method << ": a change of method binds every layer";
        Journal();
        // No NewModel before this draw: it would count as a change of method and bind every layer
        // again.
        second->Draw();
        GXFlush();
        EXPECT_EQ(journal.count(GXJ_TEX_LOAD), c.second) << c.method << " own stream " << c.ownStream;
    }
}

// While a model object is drawn, a texture field that points into the object binds only a texture
// reference the loader constructed there; other bytes of the object are never taken for one.
TEST_F(Edges, TexturesInsideADrawnObjectMustBeReferencesTheLoaderMade) {
    rm::Fixture f = Compartment("Kvt3_Cpt_Texture1", 3);
    auto prim = Make(f);
    // Finds the lowest start and the highest end of the primitive's memory regions, so that one
    // extent covers every field, the texture's included.
    u8* begin = nullptr;
    u8* end = nullptr;
    for (const rm::MemoryPrimitive::Region& r : prim->Regions()) {
        u8* at = static_cast<u8*>(const_cast<void*>(r.at));
        if (!begin || at < begin) begin = at;
        if (at + r.size > end) end = at + r.size;
    }
    PrismInternal::ObjectExtent object;
    object.begin[0] = begin;
    object.end[0] = end;
    Journal();
    // The global points at a local variable, so it is set back to null right after the draw. The
    // later draw also depends on that.
    PrismInternal::gpDrawnObject = &object; // no loader made anything in it
    NewModel();
    prim->Draw();
    PrismInternal::gpDrawnObject = nullptr;
    GXFlush();
    EXPECT_EQ(journal.count(GXJ_TEX_LOAD), 0u);
    EXPECT_EQ(journal.count(GXJ_DRAW), 2u) << "the primitive still draws";
    Journal();
    NewModel();
    prim->Draw();
    GXFlush();
    // The same primitive with no drawn object set: the check on references does not apply, and its
    // texture is bound.
    EXPECT_EQ(journal.count(GXJ_TEX_LOAD), 1u) << "a primitive built by code is trusted";
}

// Null field data (a damaged model's) draws with neutral values and never reads through null.
TEST_F(Edges, NullFieldsDrawWithNeutralValues) {
    for (int i = 0; i < RenderMethods::kNumRenderMethods; ++i)
        for (s16 block : {s16(3), s16(4)}) {
            if (RenderMethods::kRenderMethods[i]->mpDescription->computationField < 0) continue; // block 0 only
            rm::Fixture f;
            f.method = RenderMethods::kRenderMethods[i]->mName;
            f.block = block;
            auto prim = Make(f);
            // Only the pointers are cleared, after Make has built a complete primitive, so the
            // fields stay in place and in number.
            Prism::GeoPrimField* fields = prim->Prim()->Fields();
            const Prism::RenderMethod* method = prim->Prim()->GetRenderMethod();
            // Field k belongs to name k, and a null pointer ends the names.
            for (int k = 0; method->mFieldNames[k]; ++k) {
                const std::string name = method->mFieldNames[k];
                // These fields keep their data. The computation index must stay, since it chooses
                // between block 3 and block 4; its name is matched by a part of it.
                if (name != "State" && name != "Parameters" &&
                    name.find("ComputationIndex") == std::string::npos)
                    fields[k].SetData(nullptr);
            }
            Journal();
            NewModel();
            prim->Draw();
            GXFlush();
            // The same number of draw entries as an undamaged primitive gives in the test above.
            EXPECT_EQ(journal.count(GXJ_DRAW), 2u) << f.method << " " << block;
        }
}

} // namespace
} // namespace rendermethods_test
