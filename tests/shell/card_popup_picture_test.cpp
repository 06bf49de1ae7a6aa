// The sample disc's card pop-up drawn through the rasteriser in the disc's font: prompt 11 (no card
// in slot A, the built-in Japanese text) with two answers, over a cleared screen.
#include "tests/shell/shell_fixture.h"

#include "platform/gx/gx.h"
#include "platform/gx/raster/executor.h"
#include "source/SaveGame/memorycardpopup.h"
#include "tests/raster/raster_fixture.h"
#include "tests/support/golden_image.h"
#include "tools/font/sample_font.h"
#include "tools/shape/shape_writer.h"

#include <string>
#include <vector>

namespace shell_test {
namespace {

// Renders one pop-up in software and compares the frame with a stored picture. SetUp puts the
// pop-up's package and font on the disc, starts the shell and routes graphics commands to the
// raster executor; the test pushes a prompt, lets it update, draws it and reads the pixels back
// from the executor's frame memory. This buffer only receives the display copy that clears the
// frame, and no check reads it. It holds two bytes a pixel, with the 32-byte alignment GX asks of
// a copy target.
alignas(32) u8 g_xfb[640 * 448 * 2];

class CardPopupPicture : public ShellTest {
protected:
    void SetUp() override {
        tools::big::Options options;
        options.align = 32;
        // Filled before ShellTest::SetUp runs, so that the base set-up can see the files.
        m_extraDiscFiles = {
            {"data/SaveGame/SaveGame.viv",
             tools::big::write({{"MemoryCardPopup.fng", tools::fng::card_popup_package()},
                                {tools::fng::kShellFont, tools::font::sample_font()}},
                               options)},
            {"data/loading/citation.gsh", tools::shape::emblem_file(16)}};
        ShellTest::SetUp();
        Start();
        CSaveGamePopup::DisableBackground();
        platform::gx_set_executor(&m_executor);
    }
    void TearDown() override {
        while (!CSaveGamePopup::Pushed().empty())
            CSaveGamePopup::Pop();
        CMemoryCardPopup::ShutdownClass();
        // The executor is a member of the fixture, so it is detached before the fixture dies and
        // leaves the graphics layer no dangling pointer.
        platform::gx_set_executor(nullptr);
        ShellTest::TearDown();
    }
    gx::raster::RasterExecutor m_executor;
};

TEST_F(CardPopupPicture, NoCardPromptWithTwoAnswers) {
    CMemoryCardPopup::InitClass();
    CMemoryCardPopup* popup = CMemoryCardPopup::Instance();
    ASSERT_TRUE(popup && popup->HasPackage());
    popup->Push();
    const std::u16string prompt = u"$#!11,1,A", retry = u"RETRY", go = u"CONTINUE WITHOUT SAVING";
    popup->Display(reinterpret_cast<const USTR_CHAR*>(prompt.c_str()),
                   reinterpret_cast<const USTR_CHAR*>(retry.c_str()), reinterpret_cast<const USTR_CHAR*>(go.c_str()));
    popup->RequestReply();
    for (int i = 0; i < 3; ++i)
        popup->Update(1.0f);

    GXSetCopyClear(GXColor{24, 24, 24, 255}, 0xFFFFFF);
    // Has to come before Draw, since the clear would wipe out the pop-up.
    GXCopyDisp(g_xfb, GX_TRUE); // clears the frame to the copy-clear colour
    popup->Draw();
    // Waits until the queued drawing has finished, so the capture below sees the whole picture.
    GXDrawDone();
    const std::vector<u8> rgba = raster_test::capture(m_executor.efb(), 640, 448);
    std::vector<u8> rgb;
    rgb.reserve(640 * 448 * 3);
    u32 lit = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        // The cleared background is 24 in each channel and cannot pass this test, so only
        // near-white pixels are counted.
        if (rgba[i] > 200 && rgba[i + 1] > 200 && rgba[i + 2] > 200) ++lit;
    }
    EXPECT_GT(lit, 80u) << "the answers' white letters are drawn";
    EXPECT_TRUE(shooter_test::MatchesGoldenRgb("popup", "card_prompt", 640, 448, rgb, {4, 64}));
}

} // namespace
} // namespace shell_test
