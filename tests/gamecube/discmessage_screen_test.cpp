// The disc-message screen over a current screen, on the graphics processor's journal: the frame it
// opens only when none is open, the glyph quads in the ROM font's vertex format, and the two
// frames after the error.
#include "source/GameCube/discchecks.h"
#include "source/GameCube/discmessages.h"
#include "source/game_logic/loadscreen.h"
#include "source/screen.h"

#include "lib/prism/rendercontext.h"
#include "platform/gx/gx_host.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"

#include <gtest/gtest.h>

namespace {

class DiscMessageScreen : public ::testing::Test {
protected:
    void SetUp() override {
        platform::vi_reset();
        platform::vi_set_tv_format(VI_NTSC);
        VIInit();
        g_beginEndNestLevel = 0;
        testing::internal::CaptureStdout();
        m_screen.SetCurrent();
        testing::internal::GetCapturedStdout();
        BuildRomFontGlyphs(*g_DiscMessageTables[0]);
        platform::gx_set_journal(&m_journal);
        m_swap = g_bSwap;
        g_bSwap = 1; // a flip has been asked for: WaitScreen ends the frame
    }
    void TearDown() override {
        platform::gx_set_journal(nullptr);
        g_bSwap = m_swap;
        m_screen.Shutdown();
        VISetPostRetraceCallback(nullptr);
        platform::gx_shutdown();
        platform::vi_reset();
    }
    // Frames ended: each end of a frame sends the draw-sync token 0x8000 ahead of its display copy.
    size_t FramesEnded() const {
        size_t n = 0;
        for (const GxJournalEntry* e : m_journal.select(GXJ_TOKEN))
            if (e->a == 0x8000) ++n;
        return n;
    }
    size_t GlyphQuads() const {
        size_t n = 0;
        for (const GxJournalEntry* e : m_journal.select(GXJ_DRAW))
            if (e->a == (u32(GX_QUADS) | u32(ROMFONT_VTXFMT)) && e->b == 4) ++n;
        return n;
    }
    void Settle() { GXDrawDone(); }

    CScreenPrism& m_screen = g_screen; // the screen WaitScreen flips
    GxJournal m_journal;
    int m_swap = 0;
};

const char* Line(int line) {
    return DiscMessageLine(0, DISC_COVER_OPEN, line);
}

// Characters of the first table's cover message (every one has a cell).
size_t CoverMessageCharacters() {
    size_t n = 0;
    for (int line = 0; line < 4; ++line) {
        ShiftJisClass cls = SJIS_SINGLE;
        for (const char* p = Line(line); *p; ++p) {
            cls = ClassifyShiftJis(static_cast<u8>(*p), cls);
            if (cls != SJIS_FIRST) ++n;
        }
    }
    return n;
}

TEST_F(DiscMessageScreen, InsideAnOpenFrameNoFrameIsBegunOrEnded) {
    ASSERT_EQ(g_beginEndNestLevel, 1);
    TEMP_DisplayMessage(Line(0), Line(1), Line(2), Line(3));
    Settle();
    EXPECT_EQ(FramesEnded(), 1u) << "only the flip's";
    EXPECT_EQ(g_beginEndNestLevel, 1);
    EXPECT_EQ(PrismInternal::gBeginEndNestLevel, 1);
    EXPECT_EQ(GlyphQuads(), CoverMessageCharacters());
    EXPECT_TRUE(m_screen.GetClear()) << "the screen's clearing is restored";
}

TEST_F(DiscMessageScreen, WithoutAnOpenFrameItBeginsAndEndsOne) {
    m_screen.GetRenderContext()->EndFrame();
    g_beginEndNestLevel = 0;
    Settle();
    const size_t before = FramesEnded();
    TEMP_DisplayMessage(Line(0), Line(1), Line(2), Line(3));
    Settle();
    EXPECT_EQ(FramesEnded() - before, 2u) << "the flip's and the end of the frame it began";
    EXPECT_EQ(g_beginEndNestLevel, 0);
    EXPECT_EQ(PrismInternal::gBeginEndNestLevel, 0);
    EXPECT_EQ(GlyphQuads(), CoverMessageCharacters());
    m_screen.GetRenderContext()->BeginFrame();
    g_beginEndNestLevel = 1;
}

TEST_F(DiscMessageScreen, ClearingTheErrorShowsTwoFramesAndRestoresTheClearing) {
    m_screen.SetClear(false);
    const size_t before = FramesEnded();
    DiscErrorCleared();
    Settle();
    EXPECT_EQ(FramesEnded() - before, 2u);
    EXPECT_FALSE(m_screen.GetClear()) << "the screen's clearing is restored";
    m_screen.SetClear(true);
}

} // namespace
