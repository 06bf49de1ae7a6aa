// Sprites on the graphics processor's journal: the strips polygons and quads are sent as, pixel
// snapping, the natural-size rectangle, the room check, empty sprites, and who owns the file.
#include "tests/gfx/gfx_fixture.h"

#include "lib/prism/rendercontext.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "platform/gx/gx_enums.h"
#include "source/gfx/sprite.h"
#include "source/screen.h"
#include "tools/shape/shape_writer.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace gfx_test {
namespace {

// A 16 x 8 RGBA8 picture as the file's first entry.
std::vector<u8> SpriteTestPicture() {
    // The sides differ, so a sprite that swapped width and height would fail the size checks.
    tools::shape::Entry e;
    e.name = "pict";
    e.image = tools::shape::image(tools::shape::RGBA8, 16, 8);
    return tools::shape::write({e});
}

// The screen's 2-D metrics set for a test and put back after it.
class SpriteTestScales {
public:
    // Only records the six statics, so it must be constructed before the test assigns any of them.
    SpriteTestScales()
        : m_widthScale(CScreen::m_sWidthScale), m_heightScale(CScreen::m_sHeightScale), m_xScale(CScreen::m_2dXScale),
          m_yScale(CScreen::m_2dYScale), m_xDisp(CScreen::m_2dXDisp), m_yDisp(CScreen::m_2dYDisp) {}
    // Runs on an early return from a failed ASSERT too, so changed metrics can't leak into the
    // next test.
    ~SpriteTestScales() {
        CScreen::m_sWidthScale = m_widthScale;
        CScreen::m_sHeightScale = m_heightScale;
        CScreen::m_2dXScale = m_xScale;
        CScreen::m_2dYScale = m_yScale;
        CScreen::m_2dXDisp = m_xDisp;
        CScreen::m_2dYDisp = m_yDisp;
    }

private:
    float m_widthScale, m_heightScale, m_xScale, m_yScale, m_xDisp, m_yDisp;
};

// Polygon vertices tagged by their index: x = 10 i, y = i.
std::vector<_spritepolyvert> SpriteTestPolygon(int count) {
    // The texture s is 0.1 i, the depth 1 and the red byte i. Vertex 3, for example, has s = 0.3,
    // x = 30, y = 3 and red 3, so position, colour and texture coordinate can each be traced back
    // to the index.
    std::vector<_spritepolyvert> v;
    for (int i = 0; i < count; ++i)
        v.push_back({0.1f * float(i), 0.0f, 10.0f * float(i), float(i), 1.0f, u8(i), 0, 0, 255});
    return v;
}

// Undoes x = 10 i from SpriteTestPolygon. Adding 0.5 makes the cast round instead of truncate, so
// an x of 30 gives 3.5 and then 3. It works only on vertices whose x was sent unchanged.
std::vector<int> SpriteTestIndices(const SentDraw& draw) {
    std::vector<int> out;
    for (const DecodedVertex& v : draw.vertices) out.push_back(static_cast<int>(v.pos[0] / 10.0f + 0.5f));
    return out;
}

using SpriteTest = GfxTest;

// A fan is sent as a strip that alternates between the two ends: vertex 0, the last, the first
// after 0, the last but one, and so on. Five vertices go as 0, 4, 1, 3, 2, whose triangles (0, 4,
// 1), (4, 1, 3) and (1, 3, 2) cover the same convex polygon as the fan.
TEST_F(SpriteTest, FansGoAsStripsWalkingInwardsOtherTypesInOrder) {
    PlacedFile file(SpriteTestPicture());
    CSprite sprite(reinterpret_cast<ShapeFile*>(file.data()));
    ASSERT_TRUE(sprite.HasTexture());
    CSprite empty(static_cast<ShapeFile*>(nullptr));
    struct Row {
        CSprite::EPolyPrimType type;
        int count;
        u32 primitive;
        std::vector<int> order;
    } rows[] = {
        {CSprite::POLY_TRIFAN, 3, GX_TRIANGLESTRIP, {0, 2, 1}},
        {CSprite::POLY_TRIFAN, 4, GX_TRIANGLESTRIP, {0, 3, 1, 2}},
        {CSprite::POLY_TRIFAN, 5, GX_TRIANGLESTRIP, {0, 4, 1, 3, 2}},
        {CSprite::POLY_TRIANGLES, 3, GX_TRIANGLES, {0, 1, 2}},
        {CSprite::POLY_TRISTRIP, 4, GX_TRIANGLESTRIP, {0, 1, 2, 3}},
        {CSprite::POLY_LINES, 2, GX_LINES, {0, 1}},
        {CSprite::POLY_POINTS, 1, GX_POINTS, {0}},
        {CSprite::POLY_LINESTRIP, 3, GX_LINESTRIP, {0, 1, 2}},
    };
    for (const Row& row : rows) {
        std::vector<_spritepolyvert> v = SpriteTestPolygon(row.count);
        // Textured, and untextured on a sprite that has no texture at all.
        for (CSprite* s : {&sprite, &empty}) {
            if (s == &sprite)
                s->DrawPoly(v.data(), row.count, row.type);
            else
                s->DrawPolyNoTex(v.data(), row.count, row.type);
            // Draws hands over what was sent since its last call, so each pass of the loop sees
            // its own single draw.
            const std::vector<SentDraw> draws = Draws();
            ASSERT_EQ(draws.size(), 1u) << "type " << row.type << " count " << row.count;
            EXPECT_EQ(draws[0].primitive, row.primitive);
            EXPECT_EQ(SpriteTestIndices(draws[0]), row.order) << "type " << row.type << " count " << row.count;
        }
    }
    // Each vertex keeps its colour, depth and scaled texture coordinate.
    sprite.m_uScale = 2.0f;
    std::vector<_spritepolyvert> v = SpriteTestPolygon(4);
    sprite.DrawPoly(v.data(), 4, CSprite::POLY_TRIFAN);
    const std::vector<SentDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    // A fan of four goes out as 0, 3, 1, 2, which puts polygon vertex 3 second.
    const DecodedVertex& third = draws[0].vertices[1]; // vertex 3
    EXPECT_EQ(third.clr[0].r, 3);
    EXPECT_FLOAT_EQ(third.pos[2], 1.0f);
    // Vertex 3 has s = 0.3, and m_uScale of 2 makes it 0.6.
    EXPECT_FLOAT_EQ(third.tex[0][0], 0.6f);

    // Nothing for no vertices or a type outside the table.
    sprite.DrawPoly(v.data(), 0, CSprite::POLY_TRIFAN);
    // The call above has a valid type but no vertices, this one has four vertices but an unlisted
    // type, so each condition has to stop its draw by itself.
    sprite.DrawPolyNoTex(v.data(), 4, static_cast<CSprite::EPolyPrimType>(6));
    EXPECT_TRUE(Draws().empty());
}

// Corners are given round the outline, while a strip needs them in zigzag, hence 0, 1, 3, 2. A
// snapped axis becomes floor(value * scale + displacement + 0.5); an axis without snapping is sent
// as given, with neither scale nor displacement applied.
TEST_F(SpriteTest, QuadsGoAsTheStripZeroOneThreeTwoSnappedPerAxisExceptFullScreen) {
    SpriteTestScales scales;
    // The two axes get different scales and displacements, so using one axis's values for the
    // other shows up. With these, x = 10.2 snaps to floor(8.6) = 8 and y = 20.7 to floor(40.9) =
    // 40.
    CScreen::m_2dXScale = 0.5f, CScreen::m_2dXDisp = 3.0f;
    CScreen::m_2dYScale = 2.0f, CScreen::m_2dYDisp = -1.0f;
    PlacedFile file(SpriteTestPicture());
    CSprite sprite(reinterpret_cast<ShapeFile*>(file.data()));
    // Only v is scaled, so a v of 1 is expected as 0.5 while u stays as given.
    sprite.m_vScale = 0.5f;
    // The top byte is red and differs for each corner, so the red of a sent vertex tells which
    // corner it came from.
    Prism::Colour colours[4] = {0x10000000u, 0x20000000u, 0x30000000u, 0x40000000u};
    COORD2 uvs[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    const float w = float(CScreen::m_sWidth), h = float(CScreen::m_sHeight);
    struct Row {
        int snapX, snapY;
        bool fullScreen;
    } rows[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {1, 1, false}, {1, 1, true}};
    for (const Row& row : rows) {
        COORD4 corners[4] = {{10.2f, 20.7f, 0.5f, 1}, {50.4f, 20.7f, 0.5f, 1}, {50.4f, 60.2f, 0.5f, 1},
                             {10.2f, 60.2f, 0.5f, 1}};
        if (row.fullScreen) {
            // Two coordinates are off the screen's edge by 0.00005: the quad must still count as
            // full screen. Snapping it here would move its edges, since the x scale of 0.5 would
            // bring the right side to about half the width.
            corners[0] = {0.00005f, 0.0f, 0.5f, 1}, corners[1] = {w, 0.0f, 0.5f, 1};
            corners[2] = {w, h - 0.00005f, 0.5f, 1}, corners[3] = {0.0f, h, 0.5f, 1};
        }
        sprite.m_snapX = row.snapX;
        sprite.m_snapY = row.snapY;
        for (bool textured : {true, false}) {
            if (textured)
                sprite.DrawQuad(corners, colours, uvs);
            else
                sprite.DrawQuadNoTex(corners, colours);
            const std::vector<SentDraw> draws = Draws();
            ASSERT_EQ(draws.size(), 1u);
            ASSERT_EQ(draws[0].vertices.size(), 4u);
            EXPECT_EQ(draws[0].primitive, u32(GX_TRIANGLESTRIP));
            const int order[4] = {0, 1, 3, 2};
            for (int k = 0; k < 4; ++k) {
                const DecodedVertex& v = draws[0].vertices[k];
                const COORD4& c = corners[order[k]];
                const bool snapped = !row.fullScreen;
                // The expected value is worked out from the corner in sent order, and falls back
                // to the raw coordinate when the axis has no snapping or the quad fills the
                // screen.
                const float x = row.snapX && snapped ? std::floor(c.x * 0.5f + 3.0f + 0.5f) : c.x;
                const float y = row.snapY && snapped ? std::floor(c.y * 2.0f - 1.0f + 0.5f) : c.y;
                SCOPED_TRACE(testing::Message() << "snap " << row.snapX << row.snapY << " full " << row.fullScreen
                                                << " textured " << textured << " vertex " << k);
                EXPECT_FLOAT_EQ(v.pos[0], x);
                EXPECT_FLOAT_EQ(v.pos[1], y);
                EXPECT_FLOAT_EQ(v.pos[2], 0.5f);
                EXPECT_EQ(v.clr[0].r, colours[order[k]] >> 24);
                if (textured) {
                    EXPECT_FLOAT_EQ(v.tex[0][0], uvs[order[k]].x);
                    EXPECT_FLOAT_EQ(v.tex[0][1], uvs[order[k]].y * 0.5f);
                }
            }
        }
    }
}

// The 16 x 8 picture becomes 16 * 1.5 = 24 wide and 8 * 2 = 16 high. The left edge snaps to
// floor(100.2 + 0.25 + 0.5) = 100 and the right one to floor(124.2 + 0.75) = 124, while y runs
// unsnapped from 50.5 to 66.5.
TEST_F(SpriteTest, DrawShowsTheWholeTextureAtItsSizeTimesTheScreensScales) {
    SpriteTestScales scales;
    CScreen::m_sWidthScale = 1.5f;
    CScreen::m_sHeightScale = 2.0f;
    CScreen::m_2dXScale = 1.0f, CScreen::m_2dXDisp = 0.25f;
    PlacedFile file(SpriteTestPicture());
    CSprite sprite(reinterpret_cast<ShapeFile*>(file.data()));
    ASSERT_EQ(sprite.m_width, 16);
    ASSERT_EQ(sprite.m_height, 8);
    // The texture is clamped at its edges, even though both sides are powers of two.
    EXPECT_EQ(sprite.GetTexture()->mWrapU, Prism::GCCM_CLAMP);
    EXPECT_EQ(sprite.GetTexture()->mWrapV, Prism::GCCM_CLAMP);

    sprite.m_snapX = 1; // x through the snap (after the width is added), y as given
    sprite.Draw(100.2f, 50.5f, CColor(1, 2, 3, 4));
    // Waits until the graphics processor has finished the draw, so the journal can be searched for
    // its texture load.
    GXDrawDone();
    bool bound = false;
    // Any one load whose address is that of the first entry's texels is enough; other loads in the
    // journal do no harm.
    for (const GxJournalEntry* e : journal.select(GXJ_TEX_LOAD))
        bound |= e->b == ptr32<const u8>(SHAPE_data(SHAPE_entry(file.data(), 0))).word();
    EXPECT_TRUE(bound) << "the picture's texels are bound";
    const std::vector<SentDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitive, u32(GX_TRIANGLESTRIP));
    // Each row is x, y, s, t, in strip order: top left, top right, bottom left, bottom right.
    const float expected[4][4] = {{100.0f, 50.5f, 0, 0}, {124.0f, 50.5f, 1, 0}, {100.0f, 66.5f, 0, 1}, {124.0f, 66.5f, 1, 1}};
    ASSERT_EQ(draws[0].vertices.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        const DecodedVertex& v = draws[0].vertices[k];
        EXPECT_FLOAT_EQ(v.pos[0], expected[k][0]) << k;
        EXPECT_FLOAT_EQ(v.pos[1], expected[k][1]) << k;
        EXPECT_FLOAT_EQ(v.pos[2], 1.0f);
        EXPECT_FLOAT_EQ(v.tex[0][0], expected[k][2]);
        EXPECT_FLOAT_EQ(v.tex[0][1], expected[k][3]);
        EXPECT_EQ((int(v.clr[0].r) << 24) | (v.clr[0].g << 16) | (v.clr[0].b << 8) | v.clr[0].a, 0x01020304);
    }
}

// The check is strict: a draw is skipped when exactly its reserve is left and goes through with
// one byte more. For polygons the reserve grows by 1024 bytes a vertex, so three vertices are
// skipped at 3072 bytes and drawn at 3073.
TEST_F(SpriteTest, ADrawNeedsMoreThanItsReserveLeftInTheFramesVertexBuffer) {
    PlacedFile file(SpriteTestPicture());
    CSprite sprite(reinterpret_cast<ShapeFile*>(file.data()));
    COORD4 corners[4] = {{0, 0, 1, 1}, {10, 0, 1, 1}, {10, 10, 1, 1}, {0, 10, 1, 1}};
    Prism::Colour colours[4] = {~0u, ~0u, ~0u, ~0u};
    COORD2 uvs[4] = {};
    std::vector<_spritepolyvert> poly = SpriteTestPolygon(3);
    struct Row {
        const char* name;
        long reserve;
        std::function<void()> draw;
    } rows[] = {
        {"Draw", 1024, [&] { sprite.Draw(0, 0, CColor()); }},
        {"DrawQuad", 4096, [&] { sprite.DrawQuad(corners, colours, uvs); }},
        {"DrawQuadNoTex", 4096, [&] { sprite.DrawQuadNoTex(corners, colours); }},
        {"DrawPoly", 3 * 1024, [&] { sprite.DrawPoly(poly.data(), 3, CSprite::POLY_TRIFAN); }},
        {"DrawPolyNoTex", 3 * 1024, [&] { sprite.DrawPolyNoTex(poly.data(), 3, CSprite::POLY_TRIANGLES); }},
    };
    Prism::GCBuffer* buffer = Prism::RenderContextExtension::GetCurrentVolatileBuffer();
    ASSERT_NE(buffer, nullptr);
    // The rows below move the buffer's write position directly, so the real one is kept to be put
    // back at the end.
    unsigned char* const kept = buffer->mcurrent;
    for (const Row& row : rows) {
        for (long left : {row.reserve, row.reserve + 1}) {
            // Placed back from the buffer's end so that exactly left bytes remain. It is set again
            // for each draw, so no result depends on what the draw before it used.
            buffer->mcurrent = buffer->mbegin + buffer->msize - left;
            row.draw();
            EXPECT_EQ(Draws().size(), left > row.reserve ? 1u : 0u) << row.name << " with " << left << " bytes left";
        }
    }
    buffer->mcurrent = kept;
}

// Whatever is wrong with the file, the sprite must end up in the same state: no texture, zero
// size, textured draws that do nothing and untextured draws that still work. Only the debug line
// differs from row to row.
TEST_F(SpriteTest, AnUnusableFileGivesAnEmptySpriteAndOneDebugLine) {
    tools::shape::Entry packed;
    packed.name = "pack";
    packed.image = tools::shape::image(tools::shape::RGBA8, 8, 8);
    packed.image.kind = tools::shape::RGBA8 | tools::shape::COMPRESSED;
    // The data is really packed to match the flag, so the row tests the refusal of a packed
    // picture and not of damaged data.
    packed.image.data = tools::shape::qpack_literal(packed.image.data);
    tools::shape::Entry palette;
    palette.name = "clut";
    palette.image.kind = tools::shape::PAL_RGB5A3;
    palette.image.width = 16, palette.image.height = 1;
    palette.image.swizzled = false;
    // Sixteen RGB5A3 colours of two bytes each make the 32 bytes.
    palette.image.data.assign(32, 0xFF);
    // data/gone.gsh is left out on purpose for the missing file row. data/good.gsh is there, yet
    // the row that asks for good.gsh from the level must still fail, as that load doesn't fall
    // back to the disc's file.
    MountDisc({{"data/packed.gsh", tools::shape::write({packed})},
               {"data/clut.gsh", tools::shape::write({palette})},
               {"data/none.gsh", tools::shape::write({})},
               {"data/broken.gsh", tools::shape::hostile_files()[0].bytes},
               {"data/good.gsh", SpriteTestPicture()}});
    using Make = std::function<std::unique_ptr<CSprite>()>;
    // Returns a factory instead of a sprite, so the constructor runs inside the loop, after the
    // old reports are dropped, and not while the table is being built.
    auto named = [](const char* name, CSprite::ESpriteLoadType type) -> Make {
        return [=] { return std::make_unique<CSprite>(name, type); };
    };
    struct Row {
        const char* name;
        Make make;
        const char* line; // the one debug line; null: none
    } rows[] = {
        {"a null file", [] { return std::make_unique<CSprite>(static_cast<ShapeFile*>(nullptr)); }, "no shape file"},
        {"a null name", named(nullptr, CSprite::LOAD_NORMAL), nullptr},
        {"a missing disc file", named("data/gone.gsh", CSprite::LOAD_NORMAL),
         "CSprite::CSprite(data/gone.gsh):  TLT_LoadFile... FAILED!!!"},
        {"no level archive", named("good.gsh", CSprite::LOAD_FROM_LEVEL),
         "CSprite::CSprite(good.gsh):  TLT_LoadFile... FAILED!!!"},
        {"a file that fails the check", named("data/broken.gsh", CSprite::LOAD_NORMAL), "not a sound shape file"},
        {"a file without entries", named("data/none.gsh", CSprite::LOAD_NORMAL), "has no entry"},
        {"a packed first entry", named("data/packed.gsh", CSprite::LOAD_NORMAL), "not a picture"},
        {"a palette first", named("data/clut.gsh", CSprite::LOAD_NORMAL), "not a picture"},
    };
    COORD4 corners[4] = {{0, 0, 1, 1}, {10, 0, 1, 1}, {10, 10, 1, 1}, {0, 10, 1, 1}};
    Prism::Colour colours[4] = {~0u, ~0u, ~0u, ~0u};
    COORD2 uvs[4] = {};
    std::vector<_spritepolyvert> poly = SpriteTestPolygon(3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Called only to use up earlier reports, so the count below belongs to this row's
        // constructor.
        ReportLines("");
        std::unique_ptr<CSprite> sprite = row.make();
        // Copied before ReportLines is called again, because that call uses the reports up and the
        // text is still needed for the search and the failure messages.
        const std::string reports = Reports();
        // Exactly one line is wanted, so a failure reported twice fails as well. A null name is
        // the one case that stays silent.
        EXPECT_EQ(ReportLines("CSprite"), row.line ? 1 : 0) << reports;
        if (row.line) {
            EXPECT_NE(reports.find(row.line), std::string::npos) << reports;
        }
        EXPECT_FALSE(sprite->HasTexture());
        EXPECT_EQ(sprite->m_width, 0);
        EXPECT_EQ(sprite->m_height, 0);
        sprite->Draw(0, 0, CColor());
        sprite->DrawQuad(corners, colours, uvs);
        sprite->DrawPoly(poly.data(), 3, CSprite::POLY_TRIFAN);
        // Taken before the untextured draws, so the count of two below can come from those alone.
        EXPECT_TRUE(Draws().empty()) << "nothing that needs the texture";
        sprite->DrawQuadNoTex(corners, colours);
        sprite->DrawPolyNoTex(poly.data(), 3, CSprite::POLY_TRIFAN);
        EXPECT_EQ(Draws().size(), 2u) << "the untextured draws work";
    }

    // The same disc's sound file loads and owns its file.
    CSprite good("data/good.gsh", CSprite::LOAD_NORMAL);
    EXPECT_TRUE(good.HasTexture());
    // A sprite loaded by name keeps the file pointer, which marks the file as its own; a sprite
    // wrapped round a caller's file has null here.
    EXPECT_NE(good.m_pShapeFile, nullptr);
    EXPECT_EQ(good.m_width, 16);
    // The last row's line was already used up by its own count, so zero means that the good load
    // reported nothing.
    EXPECT_EQ(ReportLines("CSprite"), 0);
}

// Wraps the same file twice in turn. Destroying the first sprite must neither free nor alter the
// bytes, or the second could not be built and drawn from them.
TEST_F(SpriteTest, AWrappedFileStaysWithItsOwnerAfterTheSpriteIsGone) {
    const std::vector<u8> bytes = SpriteTestPicture();
    PlacedFile file(bytes);
    {
        CSprite first(reinterpret_cast<ShapeFile*>(file.data()));
        EXPECT_EQ(first.m_pShapeFile, nullptr) << "the caller owns the file";
        first.Draw(0, 0, CColor());
    }
    // Compared with the copy made before wrapping, so a write into the file by the constructor,
    // the draw or the destructor would show.
    EXPECT_EQ(std::memcmp(file.data(), bytes.data(), bytes.size()), 0);
    // Discards the first sprite's draw, so the count at the end is the second's alone.
    Draws();
    CSprite second(reinterpret_cast<ShapeFile*>(file.data()));
    second.Draw(0, 0, CColor());
    EXPECT_EQ(Draws().size(), 1u);
}

} // namespace
} // namespace gfx_test
