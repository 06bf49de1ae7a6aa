// The immediate-mode drawers: batches of the array drawer, the vertex drawers' buffers, strips
// continued across full buffers, pairs, locking, and drawing through the single-draw methods.
#include "lib/prism/drawimmediate.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/rendertemplate.h"
#include "lib/prism/viewport.h"
#include "tests/rendermethods/method_test.h"

#include <cstring>

namespace rendermethods_test {
namespace {

using prism_test::CountOf;
using prism_test::StdoutCapture;

// What a spy method saw of each draw: the vertex count of "Parameters" and the x of each vertex of
// "Coordinates" (big-endian floats, 12 bytes a vertex).
struct SeenDraw {
    // Read from the first big-endian word of "Parameters"; 0 when that field has no data.
    u32 count;
    std::vector<float> xs;
    // The address the draw was given, which tells a draw straight from the caller's array from one
    // out of a copy.
    const void* coordinates;
};
// A global because a render method is a plain function that gets only the primitive. It grows by
// one entry a draw until a test clears it.
std::vector<SeenDraw> gSeen;

// Stands in for a real render method and sends nothing to the hardware. It reads fields by
// position, 0 for "Parameters" and 2 for "Coordinates", so the order of kSpyNames must not change
// without it. The values are copied out during the draw, since a drawer may refill its buffer
// afterwards.
void Spy(Prism::GeoPrim* prim) {
    const Prism::GeoPrimField* f = prim->Fields();
    const u8* parameters = static_cast<const u8*>(f[0].Data());
    SeenDraw seen{parameters ? load_be_u32(parameters) : 0u, {}, f[2].Data()};
    const u8* coords = static_cast<const u8*>(f[2].Data());
    // Keeps at most 256 values: enough for a whole 192-vertex buffer, while a batch of 65535 is
    // judged by its count instead. Null coordinates leave the list empty.
    for (s32 i = 0; coords && i < f[2].mCount && i < 256; ++i)
        seen.xs.push_back(load_be_f32(coords + 12 * i));
    gSeen.push_back(seen);
}

// The null pointer ends the list. Its seven names run parallel to kSpySizes and match the seven
// fields of the primitive in Arrays.
const char* const kSpyNames[] = {"Parameters", "MVMatrix", "Coordinates", "Colours", "UV", "Texture", "State", nullptr};
const int kSpySizes[] = {16, 64, 12, 4, 8, 88, 60};
Prism::RenderMethod gSpyMethod(Spy, kSpyNames, kSpySizes, "Test_SingleDrawSpy");

// Swaps in the spy at construction, so it is in place before the test calls Init. The base depends
// on the template parameter, hence the "this->".
template <typename Drawer> struct Spied : Drawer {
    Spied() { this->mGeoPrim.SetRenderMethod(&gSpyMethod); }
};

// The end is left out: Range(192, 200) gives the eight values 192 to 199. Whole numbers this small
// are exact in a float, so the tests can compare lists with ==.
std::vector<float> Range(float from, float to) {
    std::vector<float> out;
    for (float x = from; x < to; x += 1.0f)
        out.push_back(x);
    return out;
}

class Drawers : public MethodTest {
protected:
    void SetUp() override {
        MethodTest::SetUp();
        // This list and the counter below are globals that outlive a test, so each test starts by
        // resetting them.
        gSeen.clear();
        Prism::DrawArray::gRefusedDraws = 0;
    }
    // The x value serves as the vertex's identity in gSeen. A textured drawer needs a texture
    // coordinate too, and both of its forms are named because is_same does not match a derived
    // class.
    template <typename Drawer> static void Add(Drawer& d, float x) {
        if constexpr (std::is_same_v<Drawer, Spied<Prism::DrawTextured>> || std::is_same_v<Drawer, Prism::DrawTextured>)
            d.AddVertex(COORD3{x, 0, 0}, 0xFF0000FFu, COORD2{0, 0});
        else
            d.AddVertex(COORD3{x, 0, 0}, 0xFF0000FFu);
    }
};

// Sends 200 vertices through a buffer of 192, so each type gives one full draw and one with the
// rest. A triangle strip repeats its last two vertices and goes on from 190, a line strip repeats
// one and goes on from 191. The fan and the list repeat none and go on from 192.
TEST_F(Drawers, StripsContinueAcrossFullBuffersOtherTypesStartAfresh) {
    struct Case {
        Prism::PrimitiveType type;
        std::vector<float> second;
    } cases[] = {
        {Prism::PT_TRIANGLESTRIP, [] { auto v = Range(190, 200); return v; }()},
        {Prism::PT_LINESTRIP, Range(191, 200)},
        {Prism::PT_TRIANGLEFAN, Range(192, 200)},
        {Prism::PT_TRIANGLELIST, Range(192, 200)},
    };
    for (const Case& c : cases) {
        auto* d = new Spied<Prism::DrawGouraud>;
        ASSERT_TRUE(d->Init());
        gSeen.clear();
        d->Begin(c.type);
        for (int i = 0; i < 200; ++i)
            Add(*d, float(i));
        d->End();
        // The first draw comes from the buffer filling up, the second from End.
        ASSERT_EQ(gSeen.size(), 2u) << c.type;
        EXPECT_EQ(gSeen[0].count, 192u);
        EXPECT_EQ(gSeen[0].xs, Range(0, 192));
        EXPECT_EQ(gSeen[1].count, u32(c.second.size())) << c.type;
        EXPECT_EQ(gSeen[1].xs, c.second) << c.type;
        delete d;
    }
}

TEST_F(Drawers, ATypeChangeDrawsPendingVerticesOutsideAPairAndDropsThemInside) {
    auto* d = new Spied<Prism::DrawGouraud>;
    ASSERT_TRUE(d->Init());
    // Outside a pair (vertices added without Begin): drawn by the change of type.
    Add(*d, 1);
    Add(*d, 2);
    // This Begin finds vertices 1 and 2 pending with no pair open, so it draws them before taking
    // the new type.
    d->Begin(Prism::PT_LINELIST);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].xs, (std::vector<float>{1, 2}));
    // Inside a pair: dropped.
    Add(*d, 3);
    Add(*d, 4);
    // The pair opened above was never ended, so 3 and 4 are thrown away here. The only new draw is
    // the one from End, with 5, 6 and 7.
    d->Begin(Prism::PT_TRIANGLELIST);
    Add(*d, 5);
    Add(*d, 6);
    Add(*d, 7);
    d->End();
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[1].xs, (std::vector<float>{5, 6, 7}));
    // Types -4 to -1 are points in the state.
    for (Prism::PrimitiveType t : {Prism::PT_SPRITE, Prism::PT_POLYGON, Prism::PT_QUADSTRIP, Prism::PT_LINELOOP}) {
        d->Begin(t);
        d->End();
        // Starts at a value other than the expected one, so a getter that wrote nothing would fail
        // the check.
        Prism::PrimitiveType stateType = Prism::PT_TRIANGLELIST;
        d->GetState().GetPrimitiveType(stateType);
        EXPECT_EQ(stateType, Prism::PT_POINTLIST) << t;
    }
    delete d;
}

TEST_F(Drawers, SetTextureInsideAPairDropsThePendingVertices) {
    auto* d = new Spied<Prism::DrawTextured>;
    ASSERT_TRUE(d->Init());
    d->Begin(Prism::PT_TRIANGLESTRIP);
    Add(*d, 1);
    Add(*d, 2);
    // The strip's vertices 1 and 2 are lost, but the pair stays open: vertex 3 is still taken and
    // drawn by End.
    d->SetTexture(nullptr);
    Add(*d, 3);
    d->End();
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].xs, (std::vector<float>{3}));
    // Outside a pair the pending vertices are drawn first.
    Add(*d, 4);
    d->SetTexture(nullptr);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[1].xs, (std::vector<float>{4}));
    delete d;
}

TEST_F(Drawers, InitMakesTheBuffersOnceUnderTheirNames) {
    auto* gouraud = new Prism::DrawGouraud;
    auto* textured = new Prism::DrawTextured;
    ASSERT_TRUE(gouraud->Init());
    ASSERT_TRUE(textured->Init());
    // A second Init must succeed without making anything, which the counts below would show as one
    // buffer too many.
    ASSERT_TRUE(gouraud->Init());
    // The two coordinate buffers have names that differ only by a second space, so they are
    // counted apart; the colour buffers share one name and count 2.
    EXPECT_EQ(ledger->Count("Prism::SingleDraw Coord Buf"), 1);
    EXPECT_EQ(ledger->Count("Prism::SingleDraw Coord  Buf"), 1);
    EXPECT_EQ(ledger->Count("Prism::SingleDraw Colour Buf"), 2);
    EXPECT_EQ(ledger->Count("Prism::SingleDraw UV     Buf"), 1);
    EXPECT_EQ(ledger->Count("mUserVarData"), 2);
    EXPECT_EQ(ledger->Bytes("Prism::SingleDraw Coord Buf"), 4u + 192 * 12);
    // The model-view matrix is the one the view port's pointer named at Init.
    const int mv = gouraud->GetArray().VarIndex("MVMatrix");
    EXPECT_EQ(gouraud->GetArray().mpGeoPrim->Fields()[mv].Data(), Prism::ViewPort::gpModelViewProjectionMatrix);
    // Taken after Init. The 500 vertices overflow the 192-vertex buffer more than once, so
    // carrying a strip over is covered by the check as well.
    const int allocations = ledger->allocations;
    gouraud->Begin(Prism::PT_TRIANGLESTRIP);
    for (int i = 0; i < 500; ++i)
        Add(*gouraud, float(i));
    gouraud->End();
    EXPECT_EQ(ledger->allocations, allocations) << "no allocation while drawing";
    delete gouraud;
    delete textured;
}

// Drives the array drawer directly with a primitive that has the spy as its method.
class Arrays : public Drawers {
protected:
    void SetUp() override {
        Drawers::SetUp();
        array = new Prism::DrawArray;
        // The order matters: the primitive gets its method, and so its field names, before the
        // array gets the primitive and looks up a name in it.
        prim.SetRenderMethod(&gSpyMethod);
        ASSERT_TRUE(array->SetGeoPrim(&prim));
        ASSERT_TRUE(array->SetParamName("Parameters"));
    }
    void TearDown() override {
        // The array holds a pointer to prim, a member that lives until after TearDown, so the
        // array goes first.
        delete array;
        Drawers::TearDown();
    }
    Prism::DrawArray* array = nullptr;
    Prism::GeoPrimWithFields<7> prim;
};

TEST_F(Arrays, LongStripsAreCutIntoOverlappingBatches) {
    std::vector<u8> coords(65536 * 12);
    // Each x is its own index, exact in a float up to 65536, so a batch shows where it began.
    for (int i = 0; i < 65536; ++i)
        store_be_f32(&coords[12 * size_t(i)], float(i));
    ASSERT_TRUE(array->SetVar("Coordinates", coords.data(), 12, -1));
    ASSERT_TRUE(array->SetPrimitiveType(Prism::PT_TRIANGLESTRIP));
    // A batch holds at most 65535 vertices and the next must repeat two to carry the strip on:
    // 65535 - 2 = 65533.
    EXPECT_EQ(array->mBatchStep, 65533);
    ASSERT_TRUE(array->Draw(65536));
    EXPECT_EQ(array->mNumBatches, 2);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].count, 65535u);
    // The batch points into the caller's array; the vertices are not copied.
    EXPECT_EQ(gSeen[0].coordinates, coords.data());
    // The second batch starts at 65533 and holds 65533, 65534 and 65535: two repeated vertices and
    // the one that was left.
    EXPECT_EQ(gSeen[1].count, 3u);
    EXPECT_EQ(gSeen[1].xs, (std::vector<float>{65533, 65534, 65535}));
    // The draw must leave no display list behind in these globals.
    EXPECT_EQ(PrismInternal::gpDisplayList, nullptr);
    EXPECT_EQ(PrismInternal::gDisplayListSize, 0u);
}

TEST_F(Arrays, RefusedAndEmptyDraws) {
    std::vector<u8> coords(12 * 4);
    array->SetVar("Coordinates", coords.data(), 12, -1);
    // No primitive type yet: batch step 0.
    EXPECT_EQ(array->mBatchStep, 0);
    StdoutCapture out;
    EXPECT_FALSE(array->Draw(4));
    // Drawn twice on purpose: both are refused, but the message is printed once.
    EXPECT_FALSE(array->Draw(4));
    EXPECT_EQ(CountOf(out.Take(), "before a primitive type was set"), 1u);
    EXPECT_TRUE(gSeen.empty());
    // Line strips and fans cannot be cut: refused, the previous type, limit and step kept.
    ASSERT_TRUE(array->SetPrimitiveType(Prism::PT_QUADLIST));
    for (Prism::PrimitiveType t : {Prism::PT_LINESTRIP, Prism::PT_TRIANGLEFAN}) {
        EXPECT_FALSE(array->SetPrimitiveType(t));
        EXPECT_EQ(array->mOverlap, -1);
        EXPECT_EQ(array->mPrimitiveType, Prism::PT_QUADLIST);
        EXPECT_EQ(array->mBatchLimit, 65535);
        EXPECT_EQ(array->mBatchStep, 65535);
    }
    // 65535 vertices with overlap -1: the formula's second batch would be empty.
    std::vector<u8> many(65535 * 12);
    array->SetVar("Coordinates", many.data(), 12, -1);
    // Exactly one full batch. A second one would start at 65535, where no vertex is left, and must
    // not reach the render method.
    EXPECT_TRUE(array->Draw(65535));
    EXPECT_EQ(gSeen.size(), 1u);
    // No vertices: no batch.
    gSeen.clear();
    // An empty draw counts as a success, unlike the refused ones, though the render method is not
    // called.
    EXPECT_TRUE(array->Draw(0));
    EXPECT_EQ(array->mNumBatches, 0);
    EXPECT_TRUE(gSeen.empty());
    // Locked: refused.
    array->mLocked = 1;
    EXPECT_FALSE(array->Draw(4));
    EXPECT_TRUE(gSeen.empty());
}

TEST_F(Arrays, AMisalignedVariableIsReportedAndBound) {
    // Aligned to 4 so that bytes + 2 is surely misaligned, and static so that the field's pointer
    // stays valid after the test body.
    alignas(4) static u8 bytes[32];
    StdoutCapture out;
    EXPECT_TRUE(array->SetVar("Colours", bytes + 2, 0, 0));
    EXPECT_EQ(CountOf(out.Take(), "DrawArray: User Var: Colours is not aligned to 4-byte boundary!\n"), 1u);
    EXPECT_EQ(prim.Fields()[3].Data(), bytes + 2);
    EXPECT_EQ(prim.Fields()[3].mCount, 1);
    EXPECT_FALSE(array->SetVar("Missing", bytes, 0, 0));
    EXPECT_FALSE(array->SetParamName("Missing"));
    // A failed lookup also gives up the index that SetUp's successful call had stored.
    EXPECT_EQ(array->mParamIndex, -1);
}

TEST_F(Drawers, AQuadThroughTheSingleDrawMethods) {
    auto* gouraud = new Prism::DrawGouraud;
    auto* textured = new Prism::DrawTextured;
    ASSERT_TRUE(gouraud->Init());
    ASSERT_TRUE(textured->Init());
    // Restarts the journal, so it holds only what is sent from here on.
    Journal();
    gouraud->Begin(Prism::PT_QUADLIST);
    gouraud->AddVertex(COORD3{0, 0, 0}, 0xFF0000FFu);
    gouraud->AddVertex(COORD3{1, 0, 0}, 0x00FF00FFu);
    gouraud->AddVertex(COORD3{1, 1, 0}, 0x0000FFFFu);
    gouraud->AddVertex(COORD3{0, 1, 0}, 0xFFFFFFFFu);
    gouraud->End();
    textured->Begin(Prism::PT_TRIANGLESTRIP);
    // The halves and remainders give (0,0), (0,1), (1,0), (1,1): the corners of a unit square in
    // strip order, used as position and texture coordinate alike.
    for (int i = 0; i < 4; ++i)
        textured->AddVertex(COORD3{float(i / 2), float(i % 2), 0}, 0x808080FFu, COORD2{float(i / 2), float(i % 2)});
    textured->End();
    GXFlush();
    std::vector<std::vector<DecodedVertex>> draws;
    // Draw entries without decoded vertices are passed over, which leaves one for the quad and one
    // for the strip.
    for (const GxJournalEntry* e : journal.select(GXJ_DRAW))
        if (!e->vertices.empty()) draws.push_back(e->vertices);
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_EQ(draws[0].size(), 4u);
    // The third quad vertex, at (1,1,0) with colour 0x0000FFFF, so its blue byte is FF.
    EXPECT_EQ(draws[0][2].pos[0], 1.0f);
    EXPECT_EQ(draws[0][2].clr[0].b, 0xFF);
    ASSERT_EQ(draws[1].size(), 4u);
    // Vertex 3 has 3 % 2 = 1 as its second texture coordinate.
    EXPECT_EQ(draws[1][3].tex[0][1], 1.0f);
    delete gouraud;
    delete textured;
}

} // namespace
} // namespace rendermethods_test
