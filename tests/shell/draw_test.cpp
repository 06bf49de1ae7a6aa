// The shell's drawing of front-end objects on the graphics processor's journal: render contexts of
// nested groups, object colours, images with their texture corners, simple images, strings with
// their fonts (colour, 50 Hz scales, justification), the draw order, and packages with more groups
// than the context table holds.
#include "tests/shell/shell_fixture.h"

#include "lib/prism/font.h"
#include "platform/gx/gx_enums.h"
#include "source/FEEngine/fegroup.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/screen.h"
#include "source/shell/shellloader.h"
#include "tests/support/fe_builders.h"
#include "tools/shape/shape_writer.h"

#include <limits>

namespace shell_test {
namespace {

using ShellDraw = ShellTest;

// A package of one image using the emblem texture, its texture corners given.
std::vector<u8> ShellDrawImagePackage(FEColor colour, FEVector2 upperLeft, FEVector2 lowerRight) {
    using namespace tools::fng;
    Package p;
    p.name = p.fileName = "Pic.fng";
    // The request names a .tga under a path, while the archive in the test holds emblem.gsh, so
    // the texture is not looked up by this literal string.
    p.requests = {{0, "art\\emblem.tga", 1, 0}};
    Object image = Placed(FE_Image, "Image", 1, {0, 0, 1}, {64, 32, 1}, colour);
    // Points at the single entry of the request list above.
    image.resourceIndex = 0;
    Track ul, lr;
    ul.field = FE_TRACK_UPPER_LEFT;
    // The one key sits at time 0, so the corner has its given value from the start of the script.
    ul.keys = {{0, words(upperLeft)}};
    lr.field = FE_TRACK_LOWER_RIGHT;
    lr.keys = {{0, words(lowerRight)}};
    image.scripts[0].tracks.push_back(ul);
    image.scripts[0].tracks.push_back(lr);
    // The object is copied into the package here, so its tracks have to be added before this line.
    p.objects = {image};
    return write(p);
}

TEST_F(ShellDraw, AnImageIsATexturedQuadWithItsCornersAndColour) {
    Archive({{"Pic.fng", ShellDrawImagePackage(FEColor(255, 0, 0, 128), {0.25f, 0.5f}, {0.75f, 1.0f})},
             {"emblem.gsh", tools::shape::emblem_file()}});
    Start("Pic.fng");
    Step();
    ASSERT_NE(Active("Pic.fng"), nullptr);
    // Draws hands over what was sent since its last call. Calling it here drops anything sent
    // while the package was starting, and the list below holds this one frame.
    Draws();
    g_Shell.Draw();
    const std::vector<gfx_test::SentDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 1u) << Reports();
    ASSERT_EQ(draws[0].vertices.size(), 4u);
    // The quad's corners go as the strip 0, 1, 3, 2: top left, top right, bottom left, bottom right
    // of a 64 x 32 quad at the screen's centre (640 x 448: 320 - 32 ... 224 - 15 ...).
    const float expected[4][4] = {{288, 224 - 14.933333f, 0.25f, 0.5f},
                                  {352, 224 - 14.933333f, 0.75f, 0.5f},
                                  {288, 224 + 14.933333f, 0.25f, 1.0f},
                                  {352, 224 + 14.933333f, 0.75f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        const DecodedVertex& v = draws[0].vertices[i];
        EXPECT_NEAR(v.pos[0], expected[i][0], 0.01f) << i;
        // The image is 32 units high, so each edge lies 16 units from the centre, and 16 x 448/480
        // gives 14.933 lines. Widths are not scaled: 320 - 32 = 288.
        EXPECT_NEAR(v.pos[1], expected[i][1], 0.01f) << i;
        EXPECT_FLOAT_EQ(v.tex[0][0], expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v.tex[0][1], expected[i][3]) << i;
        // (b, g, r, a) = (255, 0, 0, 128) in the root context: 0x0000FF80.
        EXPECT_EQ((v.clr[0].r << 24 | v.clr[0].g << 16 | v.clr[0].b << 8 | v.clr[0].a), 0x0000FF80) << i;
    }
}

// An object made by the package reader's builders, in a context, with its colour.
template <class T> T* ShellDrawObject(FEColor colour, unsigned short context = 0) {
    T* o = fe_test::MakeObject<T>();
    // SetData takes a byte offset into the object's data. The tests use 0 for colour, 28 for
    // position, 40 for rotation and 56 for size; three floats of position lead from 28 to 40, and
    // four of rotation from 40 to 56. The caller owns the object and deletes it.
    o->SetData(0, colour);
    o->renderContext = context;
    return o;
}

// Builds two contexts by hand, the inner group placed in context 1. Context 1 has to be generated
// first, because context 2 combines the inner group's own values with those of its parent.
TEST_F(ShellDraw, NestedGroupsAccumulateTransformsAndColours) {
    FEGroup* outer = ShellDrawObject<FEGroup>(FEColor(255, 255, 255, 51));
    outer->SetData(28, FEVector3{10, 0, 0});
    FEGroup* inner = ShellDrawObject<FEGroup>(FEColor(255, 255, 255, 153), 1);
    inner->SetData(28, FEVector3{0, 5, 0});
    inner->SetData(56, FEVector3{2, 2, 1});
    g_Shell.GenerateRenderContext(1, outer);
    g_Shell.GenerateRenderContext(2, inner);
    FEMatrix4 m;
    ASSERT_TRUE(g_Shell.GetContextTransform(2, m));
    FEVector3 p{1, 1, 0};
    // The point (1, 1) is doubled to (2, 2), moved by the inner group to (2, 7) and by the outer
    // one to (12, 7). Moving before scaling would give another result. Source and destination are
    // the same vector here.
    FEMultMatrix(&p, &m, &p);
    EXPECT_EQ(p, (FEVector3{12, 7, 0})) << "scaled by the inner group, moved by both";
    // Entry 0 is the alpha factor: 51/255 is 0.2 and 153/255 is 0.6, which multiply to 0.12. The
    // white channels stay at 1.
    EXPECT_FLOAT_EQ(g_Shell.m_renderContexts[2].colour[0], 0.2f * 0.6f);
    EXPECT_FLOAT_EQ(g_Shell.m_renderContexts[2].colour[1], 1.0f);

    // An object's own scale, rotation (a quarter turn about z) and position, then its context.
    FESimpleImage* image = ShellDrawObject<FESimpleImage>(FEColor(255, 0, 0, 255), 1);
    image->SetData(56, FEVector3{4, 2, 1});
    image->SetData(40, FEQuaternion{0, 0, 0.70710678f, 0.70710678f});
    image->SetData(28, FEVector3{0, 100, 0});
    Prism::Transform t;
    g_Shell.GenerateXformMatrix(&t, image, 1);
    COORD4 corner{0.5f, 0.5f, 0, 1};
    // The context's move of 10 comes last: x is -2 + 0 + 10 = 8 and y is 1 + 100 + 0 = 101.
    t.TransformPoint(corner, corner);
    EXPECT_NEAR(corner.x, 10 - 2, 1e-4f) << "turned to (-0.5, 0.5), scaled to (-2, 1), moved";
    EXPECT_NEAR(corner.y, 100 + 1, 1e-4f);

    // Image colours: the low bytes as R, G, B, A in the root context, scaled by a context's colour.
    image->renderContext = 0;
    // FEColor takes blue, green, red, alpha, so a first argument of 255 lands in the third byte of
    // the packed R, G, B, A word.
    EXPECT_EQ(g_Shell.ObjectColour(image), 0x0000FFFFu);
    image->renderContext = 1;
    EXPECT_EQ(g_Shell.ObjectColour(image), 0x0000FF33u) << "alpha 255 x 0.2";
    image->SetData(0, FEColor(0, 0, 300, 255));
    image->renderContext = 0;
    // 300 is 0x12C, and an image keeps only the low byte, 0x2C. Strings treat the same value
    // differently: they clamp it to 255, as the next test checks.
    EXPECT_EQ(g_Shell.ObjectColour(image), 0x2C0000FFu) << "300's low byte";
    for (FEObject* o : std::initializer_list<FEObject*>{image, inner, outer})
        delete o;
}

TEST_F(ShellDraw, StringColoursAreScaledByTheirContextThenClamped) {
    Start();
    FEGroup* half = ShellDrawObject<FEGroup>(FEColor(128, 128, 128, 128));
    g_Shell.GenerateRenderContext(1, half);
    // The group's own 128/255 is slightly more than a half and would make 300 come out as 150.6,
    // so the factor is set by hand to give exactly 150.
    g_Shell.m_renderContexts[1].colour[1] = 0.5f; // red exactly half
    struct Row {
        unsigned short context;
        FEColor colour;
        u32 drawn; // R, G, B, A
    } rows[] = {{1, FEColor(0, 0, 300, 255), 0x96000080u},
                {0, FEColor(0, 0, 300, 255), 0xFF0000FFu},
                {0, FEColor(-5, 10, 20, 255), 0x140A00FFu}};
    // The first row shows the order of the steps: 300 x 0.5 = 150 (0x96), whereas clamping to 255
    // first would give about 127. Its alpha is 255 x 128/255 = 128 (0x80). In the root context 300
    // is cut to 255, and -5 is raised to 0.
    for (const Row& row : rows) {
        FEString* string = ShellDrawObject<FEString>(row.colour, row.context);
        string->text = "A";
        Draws();
        g_Shell.RenderString(string);
        const std::vector<gfx_test::SentDraw> draws = Draws();
        ASSERT_FALSE(draws.empty()) << "drawn in the standard font";
        const GxColor8 c = draws[0].vertices[0].clr[0];
        EXPECT_EQ(u32(c.r) << 24 | u32(c.g) << 16 | u32(c.b) << 8 | c.a, row.drawn) << row.context;
        delete string;
    }
    delete half;
}

// Draws a string in each of two fonts and reads the scale and justification that RenderString left
// on the font object. Both files hold the same standard font bytes, so a difference in scale can
// come only from the file name.
TEST_F(ShellDraw, StringsKeepTheirSizeAndSwapTheirJustificationBits) {
    Archive({{"FEFont12.gfn", std::vector<u8>(FONTstandfile, FONTstandfile + FONT_STANDSIZE)},
             {"Other.gfn", std::vector<u8>(FONTstandfile, FONTstandfile + FONT_STANDSIZE)}});
    Start();
    for (const int videoMode : {0, 1}) {
        CScreen::m_sVideoMode = videoMode;
        const char* names[] = {"FEFont12.gfn", "Other.gfn"};
        FEResourceRequest requests[2] = {{0, names[0], 2, 0, 0, 0}, {0, names[1], 2, 0, 0, 0}};
        // Loading writes each font's handle and user data back into its request, and the strings
        // below take them from there.
        ASSERT_TRUE(g_Shell.LoadResources(nullptr, 2, requests));
        for (const FEResourceRequest& request : requests) {
            FEString* string = ShellDrawObject<FEString>(FEColor(255, 255, 255, 255));
            string->text = "A";
            string->resourceHandle = request.resourceHandle;
            string->resourceUserData = request.resourceUserData;
            g_Shell.RenderString(string);
            CFont* font = g_Shell.m_pLoader->FindFont(request.resourceHandle);
            ASSERT_NE(font, nullptr);
            float x = 0, y = 0;
            font->GetScale(x, y);
            const bool flagged = request.name == names[0];
            // In mode 1 a font is narrowed to 0.76 unless it is FEFont12.gfn, which keeps its full
            // width; the height grows to 1.15 for both. In mode 0 nothing is scaled.
            EXPECT_FLOAT_EQ(x, videoMode ? (flagged ? 1.0f : 0.76f) : 1.0f)
                << request.name << " mode " << videoMode;
            EXPECT_FLOAT_EQ(y, videoMode ? 1.15f : 1.0f) << request.name << " mode " << videoMode;
            delete string;
        }
    }
    // The mode is a static that outlives this test, so it goes back to 0 for whatever runs next.
    CScreen::m_sVideoMode = 0;

    const char* name = "FEFont12.gfn";
    FEResourceRequest request{0, name, 2, 0, 0, 0};
    ASSERT_TRUE(g_Shell.LoadResources(nullptr, 1, &request));
    CFont* font = g_Shell.m_pLoader->FindFont(request.resourceHandle);
    const u32 rows[][2] = {{0x0, 0x0}, {0x1, 0x2}, {0x2, 0x1}, {0x4, 0x8},
                           {0x8, 0x4}, {0x5, 0xA}, {0xF, 0xF}, {0x30, 0x0}};
    // Bits 0 and 1 change places, and so do bits 2 and 3: 0x5 (0101) becomes 0xA (1010), while 0xF
    // looks the same after the swap. Higher bits are dropped, so 0x30 gives 0.
    for (const auto& row : rows) {
        FEString* string = ShellDrawObject<FEString>(FEColor(255, 255, 255, 255));
        string->text = "A";
        string->resourceHandle = request.resourceHandle;
        string->justification = row[0];
        g_Shell.RenderString(string);
        EXPECT_EQ(font->GetJustification(), row[1]) << row[0];
        delete string;
    }
}

// Sizes and places come from disc data: any of them draws without a fault (a line advance beyond
// the int range once overflowed its conversion).
TEST_F(ShellDraw, StringsOfAnySizeAndPlaceDrawWithoutFault) {
    Start();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const FEVector3 values[] = {{1e30f, 1e30f, 1}, {-1e30f, 4e9f, 1}, {nan, nan, nan}, {inf, -inf, 0}};
    for (const FEVector3& v : values)
        for (const int videoMode : {0, 1}) {
            CScreen::m_sVideoMode = videoMode;
            FEString* string = ShellDrawObject<FEString>(FEColor(255, 255, 255, 255));
            // Two lines of text, so that the line advance is worked out as well as the glyph
            // positions.
            string->text = "A\nB";
            string->justification = 0xF;
            // The extreme value is tried first as the size and then, with the size back at 1, as
            // the position, so each reaches the arithmetic by itself. Nothing is compared; the
            // test passes by getting through.
            string->SetData(56, v);
            g_Shell.RenderString(string);
            string->SetData(56, FEVector3{1, 1, 1});
            string->SetData(28, v);
            g_Shell.RenderString(string);
            delete string;
        }
    CScreen::m_sVideoMode = 0;
}

// A package of `groups` groups one inside the next, each holding a small simple image.
std::vector<u8> ShellDrawGroupsPackage(int groups) {
    using namespace tools::fng;
    Package p;
    p.name = p.fileName = "Groups.fng";
    for (int i = 0; i < groups; ++i) {
        // Groups take the odd ids and their images the even ones: the third group is 5, its parent
        // is 3 and its image is 6. The outermost group gets no parent.
        const u32 guid = static_cast<u32>(2 * i + 1);
        Object group = Placed(FE_Group, "G", guid, {0, 0, 0}, {1, 1, 1}, FEColor(255, 255, 255, 255));
        if (i > 0) group.parent = guid - 2;
        Object image =
            Placed(FE_SimpleImage, "I", guid + 1, {0, 0, 1}, {4, 4, 1}, FEColor(255, 255, 255, 255));
        image.parent = guid;
        p.objects.push_back(group);
        p.objects.push_back(image);
    }
    return write(p);
}

// The package has 66 nested groups with one image each. The images of the first 63 are drawn, and
// those of groups 64 to 66 are left out with one report.
TEST_F(ShellDraw, GroupsPastTheSixtyThirdAreNotDrawn) {
    Archive({{"Groups.fng", ShellDrawGroupsPackage(66)}});
    Start("Groups.fng");
    Step();
    ASSERT_NE(Active("Groups.fng"), nullptr) << Reports();
    Draws();
    // Old reports are dropped so that the count below covers this one frame.
    Reports().clear();
    g_Shell.Draw();
    EXPECT_EQ(Draws().size(), 63u);
    EXPECT_EQ(ReportLines("has more than 63 groups"), 1);
    g_Shell.Draw();
    EXPECT_EQ(Draws().size(), 63u);
    // ReportLines must take the lines it counts out of the record: nothing clears the record
    // between the two frames, yet the earlier line is no longer found.
    EXPECT_EQ(ReportLines("has more than 63 groups"), 0) << "said once for the package";
}

TEST_F(ShellDraw, KindsTheShellDoesNotDrawAreReported) {
    Start();
    const struct {
        u32 type;
        const char* line;
    } rows[] = {{FE_Model, "RenderObject: model NOT IMPLEMENTED"},
                {FE_List, "RenderObject: list NOT IMPLEMENTED"},
                {FE_CodeList, "RenderObject: codelist NOT IMPLEMENTED"},
                {FE_Movie, "RenderObject: movie NOT IMPLEMENTED"},
                {FE_Effect, "RenderObject: effect NOT IMPLEMENTED"},
                {FE_CBVImage, "RenderObject: colored image NOT IMPLEMENTED"},
                {FE_Group, "RenderObject: unexpected type identifier (5)!"},
                {FE_AnimImage, "RenderObject: unexpected type identifier (10)!"},
                {40, "RenderObject: unexpected type identifier (40)!"}};
    for (const auto& row : rows) {
        FEObject* o = ShellDrawObject<FEObject>(FEColor(255, 255, 255, 255));
        // RenderObject chooses by this field, so a plain FEObject with the number changed is
        // enough to reach the branches that only report. Groups also end up there, as they take
        // effect through render contexts and are not drawn themselves.
        o->type = row.type;
        Draws();
        g_Shell.RenderObject(o);
        EXPECT_TRUE(Draws().empty()) << row.line;
        EXPECT_EQ(ReportLines(row.line), 1) << row.line;
        delete o;
    }
    // An image without a texture, or whose resource is a font, draws nothing.
    Archive({{"FEFont12.gfn", std::vector<u8>(FONTstandfile, FONTstandfile + FONT_STANDSIZE)}});
    const char* name = "FEFont12.gfn";
    FEResourceRequest request{0, name, 2, 0, 0, 0};
    ASSERT_TRUE(g_Shell.LoadResources(nullptr, 1, &request));
    // Handle 0 names no resource, and the other handle is valid but belongs to a font. Both end in
    // the same report and send no geometry.
    for (const u32 handle : {0u, request.resourceHandle}) {
        FEImage* image = ShellDrawObject<FEImage>(FEColor(255, 255, 255, 255));
        image->resourceHandle = handle;
        g_Shell.RenderObject(image);
        EXPECT_TRUE(Draws().empty());
        EXPECT_EQ(ReportLines("RenderImage: NULL sprite!"), 1);
        delete image;
    }
}

TEST_F(ShellDraw, PackagesDrawFarthestFirst) {
    using namespace tools::fng;
    Package p;
    p.name = p.fileName = "Layers.fng";
    // The red value repeats the depth, so the colours drawn tell the order. The objects are listed
    // at depths 1, 3, 2, which means that neither the list order nor its reverse would give the
    // expected 3, 2, 1.
    p.objects = {Placed(FE_SimpleImage, "Near", 1, {0, 0, 1}, {10, 10, 1}, FEColor(0, 0, 1, 255)),
                 Placed(FE_SimpleImage, "Far", 2, {0, 0, 3}, {10, 10, 1}, FEColor(0, 0, 3, 255)),
                 Placed(FE_SimpleImage, "Middle", 3, {0, 0, 2}, {10, 10, 1}, FEColor(0, 0, 2, 255))};
    Archive({{"Layers.fng", write(p)}});
    Start("Layers.fng");
    Step();
    Draws();
    g_Shell.Draw();
    std::vector<int> reds;
    for (const gfx_test::SentDraw& draw : Draws())
        reds.push_back(draw.vertices[0].clr[0].r);
    EXPECT_EQ(reds, (std::vector<int>{3, 2, 1}));
}

} // namespace
} // namespace shell_test
