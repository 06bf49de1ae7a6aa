// The in-game front-end interface over an archive from tools/big of tools/fng packages: textures and
// fonts by their renamed file names, what is missing or cannot be loaded, a name that would grow
// past its room, the quadrant of a pop-up by its control mask, render contexts, the string and
// image drawing, and the listeners.
#include "tests/shell/shell_fixture.h"

#include "lib/prism/font.h"
#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegroup.h"
#include "source/UserInterface/feinterface.h"
#include "source/UserInterface/pausemenu.h"
#include "source/gfx/font.h"
#include "source/screen.h"
#include "tests/support/fe_builders.h"
#include "tools/shape/shape_writer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace shell_test {
namespace {

// Copies FONT_STANDSIZE bytes of the built-in font into a vector, the form in which Archive takes
// a file's contents. The tests can so serve a real, loadable font under the name FEFont12.gfn.
std::vector<u8> StandardFont() {
    return std::vector<u8>(FONTstandfile, FONTstandfile + FONT_STANDSIZE);
}

// Fixture holding an engine, the interface under test and the requests handed to it. A test
// normally calls Requests, then Load, which fills in the resource handles, and passes those
// handles to FindSprite, FindFont or the drawing calls. SetUp has by then built an archive with
// one texture and one font and given it to the interface.
class FEInterfaceTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The files are stored under the game's extensions, .gsh and .gfn, while the requests
        // below mostly ask for .tga and .ttf. Finding them thus depends on the interface renaming
        // what it is asked for.
        Archive({{"emblem.gsh", tools::shape::emblem_file(16)}, {"FEFont12.gfn", StandardFont()}});
        Serve();
    }
    // Hands over the address and size of the present archive's bytes. When a test builds another
    // archive, it has to call this again, or the interface is left with the address of the earlier
    // one.
    void Serve() { fe.SetBigFilePtr(reinterpret_cast<char*>(m_archive->data()), m_archive->size()); }

    // Requests of these names and kinds; the names live with the test.
    std::vector<FEResourceRequest>& Requests(std::vector<std::pair<std::string, u32>> list) {
        // The names are all stored before the first c_str() is taken. With a single loop, growing
        // the vector could move the strings and leave earlier requests pointing at freed text. For
        // the same reason `names` must not change while the requests are in use.
        names.clear();
        requests.clear();
        for (auto& [name, kind] : list)
            names.push_back(name);
        for (size_t i = 0; i < list.size(); ++i)
            requests.push_back(FEResourceRequest{0, names[i].c_str(), list[i].second, 0, 0xDEAD, 0xBEEF});
        return requests;
    }
    // Loads without a package. The result speaks for the whole batch, while the outcome of a
    // single request shows in its resourceHandle, written in place.
    bool Load() { return fe.LoadResources(nullptr, static_cast<long>(requests.size()), requests.data()) != 0; }

    // Declared before `fe`, which is built with its address. Members are destroyed in reverse
    // order, so the interface goes before the engine it points to.
    FEEngine engine;
    CFEInterface fe{&engine};
    std::vector<std::string> names;
    std::vector<FEResourceRequest> requests;
};

// Follows three requests through the renaming: the directory is dropped and the extension
// replaced, or added when there is none. The requests' own strings stay untouched, since they
// belong to the package that asks.
TEST_F(FEInterfaceTest, RequestsLoadTheirBaseNameWithTheGamesExtension) {
    Requests({{"art\\menu\\emblem.tga", 1}, {"fonts\\FEFont12.ttf", 2}, {"emblem", 1}});
    ASSERT_TRUE(Load()) << Reports();
    EXPECT_NE(fe.FindSprite(requests[0].resourceHandle), nullptr) << "art\\menu\\emblem.tga -> emblem.gsh";
    EXPECT_NE(fe.FindFont(requests[1].resourceHandle), nullptr) << "fonts\\FEFont12.ttf -> FEFont12.gfn";
    EXPECT_NE(fe.FindSprite(requests[2].resourceHandle), nullptr) << "no extension: one is added";
    // Requests 0 and 2 both lead to emblem.gsh, yet get different handles. A handle therefore
    // stands for a request and not for a file.
    EXPECT_NE(requests[0].resourceHandle, requests[2].resourceHandle) << "every request its own sprite";
    EXPECT_EQ(fe.FindFont(requests[0].resourceHandle), nullptr) << "a sprite's handle is no font";
    EXPECT_EQ(names[0], "art\\menu\\emblem.tga") << "the package's name is left as it was";

    // Unloading writes 0 into each handle. The last lookup of this test therefore asks for handle
    // 0, and shows that 0 finds no sprite.
    fe.UnloadResources(nullptr, static_cast<long>(requests.size()), requests.data());
    for (const FEResourceRequest& r : requests)
        EXPECT_EQ(r.resourceHandle, 0u);
    EXPECT_EQ(fe.FindSprite(requests[0].resourceHandle), nullptr);
}

// Each case pairs one troublesome request with a good one. The batch result and the handle say
// different things: a missing texture or font leaves the handle at 0 but still counts as loaded,
// whereas a kind that has no loader, or a name too long, makes the whole call fail.
TEST_F(FEInterfaceTest, WhatCannotBeLoadedFailsOrIsLeftOutAsTheKindSays) {
    struct Case {
        const char* what;
        std::string name;
        u32 kind;
        // The expected result of Load. True together with a zero handle is possible, so a caller
        // that needs the resource has to look at the handle.
        bool met;
        const char* line; // nullptr: none
    };
    // 253 characters and the four of the extension make 257. The length check must therefore
    // consider the name as it will be after renaming; the case of 300 characters is too long
    // before anything is added.
    const std::string longStem(253, 'a'); // with ".gsh" one byte past the room
    const Case cases[] = {
        {"a texture missing from the archive", "art\\gone.tga", 1, true, "Texture 'gone.gsh' is not in the archive"},
        {"a font missing from the archive", "fonts\\gone.ttf", 2, true, "Font 'gone.gfn' is not in the archive"},
        {"a model", "m\\tank.mdl", 3, false, "** Don't know how to load model file 'tank.mdl'"},
        {"a movie", "intro.mad", 4, false, "** Don't know how to load movie file 'intro.mad'"},
        {"an effect", "fx.eff", 5, false, "** Don't know how to load effect file 'fx.eff'"},
        {"an unknown kind", "x.bin", 9, false, nullptr},
        {"a name that grows past its room", longStem, 1, false, "is too long to load"},
        {"a name longer than the room", std::string(300, 'b') + ".tga", 1, false, "is too long to load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reports().clear();
        // The good request comes second on purpose of order: it is reached after the troublesome
        // one has failed, so a loader that stopped at the first failure would leave its handle
        // without a sprite.
        Requests({{c.name, c.kind}, {"emblem.tga", 1}});
        EXPECT_EQ(Load(), c.met);
        EXPECT_EQ(requests[0].resourceHandle, 0u);
        EXPECT_NE(fe.FindSprite(requests[1].resourceHandle), nullptr) << "the other requests still load";
        EXPECT_EQ(names[0], c.name);
        if (c.line) {
            EXPECT_EQ(ReportLines(c.line), 1) << Reports();
        } else {
            // The unknown kind fails without a message, so the batch result is the sign of it; the
            // other kinds name the file in their report.
            EXPECT_EQ(Reports().find("**"), std::string::npos) << Reports();
        }
    }
}

// The control mask decides the place. A mask with one of the four lowest bits set moves the group
// named "Quadrant Group" to that pad's quarter; a mask of several pads leaves the group where the
// package put it.
TEST_F(FEInterfaceTest, APopUpForOnePadGoesToItsQuarterOfTheScreen) {
    tools::fng::Package p;
    p.name = p.fileName = "Popup.fng";
    // The position 5, 6, 7 matches none of the quarters in any coordinate, so a placement that
    // changed just x and y, or none, would be noticed.
    p.objects = {Placed(FE_Group, "Quadrant Group", 1, {5, 6, 7}, {1, 1, 1}, FEColor(255, 255, 255, 255))};
    Archive({{"Popup.fng", tools::fng::write(p)}});
    Serve();
    struct Case {
        u32 mask;
        FEVector3 position;
    };
    // Bits 1 and 4 go to negative x, 2 and 8 to positive x; 1 and 2 to negative y, 4 and 8 to
    // positive y. The depth becomes 100 in each quarter. Mask 3 names two pads and 255 stands for
    // everybody, so both keep 5, 6, 7.
    const Case cases[] = {{1, {-160, -120, 100}}, {2, {160, -120, 100}}, {4, {-160, 120, 100}},
                          {8, {160, 120, 100}},   {3, {5, 6, 7}},        {255, {5, 6, 7}}};
    for (const Case& c : cases) {
        // The engine goes first: it unloads its packages through the interface.
        auto popup = std::make_unique<FEEngine>();
        CFEInterface host(popup.get());
        // The engine must know its interface before the push, because the package is fetched from
        // the archive the interface was given.
        popup->gameInterface = &host;
        host.SetBigFilePtr(reinterpret_cast<char*>(m_archive->data()), m_archive->size());
        FEPackage* package = popup->PushPackage("Popup.fng", 0, c.mask);
        ASSERT_NE(package, nullptr) << Reports();
        FEObject* group = package->FindObjectByName("Quadrant Group");
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetPosition(), c.position) << "mask " << c.mask;
        // A step runs the package once. The check after it shows that the authored position does
        // not come back with the first update.
        popup->Update(20);
        EXPECT_EQ(group->GetPosition(), c.position) << "mask " << c.mask << ", after a step";
        // `popup` is declared before `host` and would by itself be destroyed after it, hence the
        // explicit reset while the interface still exists.
        popup.reset();
    }
}

// A context combines the parent's colour multiplier and transform with those of one group. The
// test nests two groups, checks the product, then tries indices outside the table.
TEST_F(FEInterfaceTest, ContextsAccumulateColoursAndAnIndexPastTheTableIsIgnored) {
    EXPECT_FLOAT_EQ(fe.Context(0).colour[0], 1.0f);
    EXPECT_FLOAT_EQ(fe.Context(1).colour[0], 0.0f) << "the others start with a zero multiplier";
    FEGroup* outer = fe_test::MakeObject<FEGroup>(96);
    // SetData writes at an offset into the object's data: colour at 0, position at 28, scale at
    // 56. The alpha of 51 is 51/255 = 0.2, and the inner group's 153 is 0.6.
    outer->SetData(0, FEColor(255, 255, 255, 51)); // b, g, r, a
    outer->SetData(28, FEVector3{10, 0, 0});
    outer->SetData(56, FEVector3{1, 1, 1});
    FEGroup* inner = fe_test::MakeObject<FEGroup>(96);
    inner->SetData(0, FEColor(0, 255, 255, 153));
    inner->SetData(28, FEVector3{0, 5, 0});
    inner->SetData(56, FEVector3{2, 2, 1});
    // Names the context the inner group builds on. Context 1 has to be generated from the outer
    // group first, or context 2 would be derived from the zero multiplier it starts with.
    inner->renderContext = 1;
    fe.GenerateRenderContext(1, outer);
    fe.GenerateRenderContext(2, inner);
    // Index 0 of a context's colour is alpha and index 3 is blue, whereas FEColor is constructed
    // with blue first and alpha last. The expected alpha is 0.2 times 0.6, that is 0.12.
    EXPECT_NEAR(fe.Context(2).colour[0], 0.2f * 0.6f, 1e-6f) << "alpha through both groups";
    EXPECT_NEAR(fe.Context(2).colour[1], 1.0f, 1e-6f);
    EXPECT_NEAR(fe.Context(2).colour[3], 0.0f, 1e-6f) << "the inner group has no blue";
    FEMatrix4 m;
    ASSERT_TRUE(fe.GetContextTransform(2, m));
    // The point is scaled first and moved afterwards: x is 1 * 2 + 0 + 10 = 12 and y is 1 * 2 + 5
    // + 0 = 7. Source and destination are the same vector here, which FEMultMatrix has to cope
    // with.
    FEVector3 p{1, 1, 0};
    FEMultMatrix(&p, &m, &p);
    EXPECT_EQ(p, (FEVector3{12, 7, 0})) << "scaled by the inner group, moved by both";

    Reports().clear();
    // 64 is the first index past the table and 65535 lies far beyond it. Both are reported and
    // ignored, and reading context 64 returns false.
    fe.GenerateRenderContext(64, outer);
    fe.GenerateRenderContext(65535, outer);
    EXPECT_EQ(ReportLines("past the table"), 2);
    EXPECT_FALSE(fe.GetContextTransform(64, m));
    // No package holds these two groups, so the test deletes them itself.
    delete outer;
    delete inner;
}

TEST_F(FEInterfaceTest, StringsSwapTheirJustificationBitsAndFallBackToTheStandardFont) {
    Requests({{"FEFont12.gfn", 2}});
    ASSERT_TRUE(Load());
    CFont* font = fe.FindFont(requests[0].resourceHandle);
    ASSERT_NE(font, nullptr);
    // Two pairs of bits trade places, 1 with 2 and 4 with 8. So 0x5, which is 1 and 4, becomes 2
    // and 8, or 0xA, while 0x0 and 0xF map to themselves.
    const u32 rows[][2] = {{0x0, 0x0}, {0x1, 0x2}, {0x2, 0x1}, {0x4, 0x8}, {0x8, 0x4}, {0x5, 0xA}, {0xF, 0xF}};
    for (const auto& row : rows) {
        FEString* string = fe_test::MakeObject<FEString>(96);
        string->SetData(0, FEColor(255, 255, 255, 255));
        string->SetData(56, FEVector3{1, 1, 1});
        string->text = "A";
        string->resourceHandle = requests[0].resourceHandle;
        string->justification = row[0];
        // Drawing leaves its settings on the font, which is why the justification, and further
        // down the scale, can be read back from it afterwards.
        fe.RenderString(string);
        EXPECT_EQ(font->GetJustification(), row[1]) << row[0];
        delete string;
    }
    // In video mode 0 the string's scale of 2 reaches the font unchanged. In mode 1 it is
    // multiplied by 0.76 across and 1.15 down, giving 1.52 and 2.3.
    for (const int videoMode : {0, 1}) {
        CScreen::m_sVideoMode = videoMode;
        FEString* string = fe_test::MakeObject<FEString>(96);
        string->SetData(0, FEColor(255, 255, 255, 255));
        string->SetData(56, FEVector3{2, 2, 1});
        string->text = "A";
        string->resourceHandle = requests[0].resourceHandle;
        fe.RenderString(string);
        float x = 0, y = 0;
        font->GetScale(x, y);
        EXPECT_FLOAT_EQ(x, videoMode ? 2 * 0.76f : 2.0f);
        EXPECT_FLOAT_EQ(y, videoMode ? 2 * 1.15f : 2.0f);
        delete string;
    }
    // The video mode is a static of CScreen and would otherwise carry over into whichever test
    // runs next.
    CScreen::m_sVideoMode = 0;

    // Reading the draws also empties their record. The result is dropped here so that the check
    // below sees the orphan string's drawing alone.
    Draws();
    FEString* orphan = fe_test::MakeObject<FEString>(96);
    orphan->SetData(0, FEColor(255, 255, 255, 255));
    orphan->SetData(56, FEVector3{1, 1, 1});
    orphan->text = "A";
    orphan->resourceHandle = 0x1234; // not a font of this interface
    fe.RenderString(orphan);
    EXPECT_FALSE(Draws().empty()) << "drawn with the standard font";
    delete orphan;
}

// Draws an image with a loaded sprite for comparison, then twice one that has no resource handle
// set. The second must add no draw, and must not repeat its report, since images are rendered
// again each frame.
TEST_F(FEInterfaceTest, AnImageWithoutASpriteDrawsNothingAndSaysSoOnce) {
    Requests({{"emblem.tga", 1}});
    ASSERT_TRUE(Load());
    FEImage* drawn = fe_test::MakeObject<FEImage>(96);
    drawn->SetData(0, FEColor(255, 255, 255, 255));
    drawn->SetData(56, FEVector3{32, 32, 1});
    drawn->resourceHandle = requests[0].resourceHandle;
    FEImage* bare = fe_test::MakeObject<FEImage>(96);
    Draws();
    fe.RenderImage(drawn);
    EXPECT_EQ(Draws().size(), 1u);
    Reports().clear();
    fe.RenderImage(bare);
    fe.RenderImage(bare);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(ReportLines("RenderImage: NULL sprite!"), 1) << "once per object";
    delete drawn;
    delete bare;
}

// Records what the interface hands it, in one shared order.
class Listener : public CUIObject {
public:
    // The vector is held by reference and shared by the listeners of a test, so that it shows the
    // order among them; it has to outlive them.
    explicit Listener(std::vector<const Listener*>& order) : m_order(order) {}
    void Update(float) override {}
    void Draw() override {}
    // Storing the sum proves that both numbers arrive: message 0x100 with mask 2 leaves 0x102. The
    // sound variant stores the message alone.
    void ProcessUIEvent(unsigned msg, unsigned mask, FEObject*, FEPackage*) override {
        m_order.push_back(this);
        last = msg + mask;
    }
    void ProcessSoundEvent(unsigned msg, unsigned, FEObject*, FEPackage*) override {
        m_order.push_back(this);
        last = msg;
    }
    unsigned last = 0;

private:
    std::vector<const Listener*>& m_order;
};

TEST_F(FEInterfaceTest, ListenersRegisteredTwiceAreToldOnceInPointerOrder) {
    std::vector<const Listener*> order;
    // Registration order is 2, 0, 2, 1, which differs from the order in memory. Addresses rise
    // with the index inside an array, so notification by pointer means 0, 1, 2.
    Listener listeners[3] = {Listener(order), Listener(order), Listener(order)};
    fe.RegisterUIObject(&listeners[2]);
    fe.RegisterUIObject(&listeners[0]);
    fe.RegisterUIObject(&listeners[2]);
    fe.RegisterUIObject(&listeners[1]);
    // Four registrations are reported although three listeners are kept: the repeated one is still
    // announced, but it is not told twice.
    EXPECT_EQ(ReportLines(" Registering UI Object"), 4);
    fe.NotificationMessage(0x100, nullptr, 2, nullptr);
    std::vector<const Listener*> expected = {&listeners[0], &listeners[1], &listeners[2]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(order, expected);
    EXPECT_EQ(listeners[1].last, 0x102u);
    order.clear();
    // Sound messages take a separate route to the same listeners, in the same order. The mask of 1
    // is not added to `last`, which therefore holds 0x55.
    fe.NotifySoundMessage(0x55, nullptr, 1, nullptr);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(listeners[2].last, 0x55u);
}

} // namespace
} // namespace shell_test
