// The movie player over movies on a disc: to the end and stopped by the caller, the film's pictures
// against the retraces whenever the caller comes, a movie that cannot start, the caller's render
// frame kept open, a lent heap that takes every allocation and is gone after, the picture's fit
// (wide, tall, 50 Hz), the subtitle files (names, missing, refused, shown in turn) and the 50 Hz
// subtitle lookup.

#include "tests/mad/movie_fixture.h"

#include "lib/prism/font.h"
#include "lib/prism/rendercontext.h"
#include "lib/system/mem.h"
#include "source/shell/movieplayer.h"
#include "source/shell/rcmp/avplayer.h"
#include "source/shell/rcmp/gchw_vd.h"
#include "source/shell/rcmp/subtitles.h"
#include "source/shell/rcmp/vd_subtitle.h"
#include "tests/support/console_test.h"
#include "tools/mad/subtitle_writer.h"

#include <functional>
#include <vector>

namespace {

using namespace mad_test;

// What the abort callback sees, pass by pass; it stops the movie at `stopAt` (0: never).
struct Watch {
    int passes = 0;
    int stopAt = 0;
    std::function<void(CMoviePlayer*)> each;
};
// The callback is handed just the player, so what it counts and calls has to live in a global.
Watch g_watch;

// The pass is counted first, so the first call sees 1 and a `stopAt` of 0 never matches. `each`
// also runs on the pass that stops the movie, before false is returned.
bool watchPass(CMoviePlayer* player) {
    g_watch.passes++;
    // Calling an empty std::function throws, so tests that only count passes leave `each` unset.
    if (g_watch.each) g_watch.each(player);
    return g_watch.passes != g_watch.stopAt;
}

class MoviePlayerTest : public MovieTest {
protected:
    // The watch is global and outlives a test, so each test starts with no passes, no stop and no
    // callback.
    void SetUp() override {
        MovieTest::SetUp();
        g_watch = Watch{};
        m_videoMode = CScreen::m_sVideoMode;
    }
    // Resetting the watch drops a lambda that may still hold references to locals of the test that
    // just ended.
    void TearDown() override {
        CScreen::m_sVideoMode = m_videoMode;
        g_watch = Watch{};
        MovieTest::TearDown();
    }
    void PutMovie(const std::string& name, int width, int height, int pictures) {
        Put(name, tools::mad::write_movie(testMovie(width, height, pictures).chunks));
    }
    // The text from the last "movie " to the end of the reports, or an empty string if there is
    // none. Searching from the back skips what earlier movies of the same test reported.
    static std::string LastReport() {
        const size_t at = Reports().rfind("movie ");
        return at == std::string::npos ? "" : Reports().substr(at);
    }

private:
    // The video mode is a static of CScreen, so a test that changes it would change the tests
    // after it too.
    int m_videoMode = 0;
};

TEST_F(MoviePlayerTest, PlaysToTheEndOrUntilTheCallerStops) {
    PutMovie("movies/m.MAD", 32, 32, 10);
    Mount();
    {
        // The inner scope ends this player's life before the global pointer is checked for null.
        CMoviePlayer player;
        EXPECT_EQ(g_pMoviePlayer, &player);
        EXPECT_TRUE(player.PlayMovie(nullptr, 0, "movies\\m.MAD", nullptr)) << "no callback: to the end";
        EXPECT_NE(LastReport().find("played to the end"), std::string::npos) << LastReport();
        EXPECT_NE(LastReport().find("pictures shown: 10)"), std::string::npos) << LastReport();
    }
    EXPECT_EQ(g_pMoviePlayer, nullptr);

    // Stopped early in a lent heap: nothing of the movie is left in it when it goes.
    const int size = 2 << 20;
    void* block = MEM_allocalign("lent", size, 64, 0, 0);
    // This player outlives the lent block. Its pointers must therefore be null once PlayMovie
    // returns, or they would point into freed memory.
    CMoviePlayer player;
    // The fifth call returns false, and PlayMovie passes that on as its own false. Playing to the
    // end gives true, as above.
    g_watch.stopAt = 5;
    EXPECT_FALSE(player.PlayMovie(block, size, "movies\\m.MAD", watchPass));
    EXPECT_EQ(g_watch.passes, 5);
    EXPECT_NE(LastReport().find("stopped by the caller (passes: 5,"), std::string::npos) << LastReport();
    EXPECT_EQ(Reports().find("still allocated"), std::string::npos) << Reports();
    MEM_free(block);
    EXPECT_EQ(player.m_pPlayer, nullptr);
    EXPECT_EQ(player.m_pVideo, nullptr);
    EXPECT_EQ(player.m_pFrame, nullptr);
    EXPECT_EQ(s_iMemClass, 0);
}

// The film's clock starts at a retrace: what the caller did before (a level load of any length)
// does not move its pictures against the retraces, headless or on the screen.
TEST_F(MoviePlayerTest, ThePicturesMeetTheSameRetracesWhenTheCallerComesLater) {
    PutMovie("movies/m.MAD", 32, 32, 20);
    Mount();
    // Headless has to come first: after Screen() the rest of the test runs with a screen. Each of
    // the two gets its own `first`, so they are not compared with one another.
    for (const bool screen : {false, true}) {
        if (screen) Screen();
        std::vector<float> first; // the picture of each pass, for the caller that comes at a retrace
        // 0 comes first because that run becomes the reference. The other delays stay within one
        // 60 Hz retrace period of about 16.7 ms, so they differ only in where between two retraces
        // the caller arrives.
        for (const int lateMs : {0, 4, 10, 13}) {
            SCOPED_TRACE(testing::Message()
                         << (screen ? "screen" : "headless") << ", " << lateMs << " ms late");
            // Waiting for a retrace puts every run at the same starting point, so that the sleep
            // alone decides how late the caller is.
            VIWaitForRetrace();
            console_test::sleep_ticks(OSMillisecondsToTicks(lateMs));
            std::vector<float> pictures;
            // The old lambda refers to the previous run's `pictures`, which no longer exists, and
            // the pass count must start again at 0.
            g_watch = Watch{};
            g_watch.each = [&](CMoviePlayer* player) { pictures.push_back(player->m_fFramePos); };
            CMoviePlayer player;
            EXPECT_TRUE(player.PlayMovie(nullptr, 0, "movies\\m.MAD", watchPass));
            EXPECT_GE(pictures.size(), 20u) << "a pass for every picture at least";
            // Whole vectors are compared, so one pass more or less fails as surely as a picture
            // shown at a different pass.
            if (first.empty())
                first = pictures;
            else
                EXPECT_EQ(pictures, first);
        }
    }
}

TEST_F(MoviePlayerTest, AMovieThatCannotStartTouchesNoFrame) {
    Put("movies/bad.MAD", tools::level::placeholder("MADk", "bad"));
    Mount();
    Screen();
    const unsigned frames = PrismInternal::gCurrentFrameNumber;
    // Two ways to fail: a file that is not on the disc, and one that is there but holds a
    // placeholder instead of a movie.
    for (const char* path : {"movies\\missing.MAD", "movies\\bad.MAD"}) {
        CMoviePlayer player;
        g_watch.passes = 0;
        // A movie that cannot start returns true, just like one that played to the end. Only the
        // pass count of 0 and the unchanged frame number tell the two apart.
        EXPECT_TRUE(player.PlayMovie(nullptr, 0, path, watchPass)) << path;
        EXPECT_EQ(g_watch.passes, 0) << path;
    }
    EXPECT_EQ(PrismInternal::gCurrentFrameNumber, frames);
}

TEST_F(MoviePlayerTest, TheCallersFrameIsOpenAgainAfterwards) {
    PutMovie("movies/m.MAD", 32, 32, 6);
    Mount();
    Screen();
    // Both nesting counters are recorded, since the program's own and the library's must each
    // return to where the caller had them.
    const int nest = g_beginEndNestLevel, libraryNest = PrismInternal::gBeginEndNestLevel;
    const unsigned frames = PrismInternal::gCurrentFrameNumber;
    // The caller's frame is closed while the movie plays, so between passes the level is one lower
    // than the caller left it.
    g_watch.each = [&](CMoviePlayer*) {
        EXPECT_EQ(g_beginEndNestLevel, nest - 1) << "between passes no frame is open";
    };
    CMoviePlayer player;
    EXPECT_TRUE(player.PlayMovie(nullptr, 0, "movies\\m.MAD", watchPass));
    EXPECT_EQ(g_beginEndNestLevel, nest);
    EXPECT_EQ(PrismInternal::gBeginEndNestLevel, libraryNest);
    // With 8 passes, for example, the number rises by 9: one for ending the caller's frame and 8
    // for the movie's own.
    EXPECT_EQ(PrismInternal::gCurrentFrameNumber, frames + 1 + static_cast<unsigned>(g_watch.passes))
        << "the caller's frame ended, one frame a pass";
    // Balanced frames alone would also pass if nothing were drawn, so at least one draw must have
    // been recorded.
    EXPECT_FALSE(journal.select(GXJ_DRAW).empty());
}

TEST_F(MoviePlayerTest, ALentHeapTakesEveryAllocationAndIsGoneAfter) {
    PutMovie("movies/m.MAD", 64, 32, 4);
    Mount();
    Screen();
    const int size = 4 << 20;
    u8* block = static_cast<u8*>(MEM_allocalign("lent", size, 64, 0, 0));
    ASSERT_NE(block, nullptr);
    // Asking for the free class does not reserve it. The number read here is the one the lent heap
    // is expected to get during the movie, and to be free again afterwards.
    const int heapClass = MEMCLASS_getfree();
    // The end is exclusive: `block + size` is already outside.
    auto inside = [&](const void* p) { return p >= block && p < block + size; };
    // The checks have to run during the movie, because the player's pointers are cleared by the
    // time PlayMovie returns.
    g_watch.each = [&](CMoviePlayer* player) {
        EXPECT_EQ(s_iMemClass, heapClass);
        EXPECT_EQ(RCMP::rcmp_sys.m_iMemoryClass, heapClass);
        EXPECT_TRUE(inside(player->m_pPlayer));
        EXPECT_TRUE(inside(player->m_pVideo));
        EXPECT_TRUE(inside(player->m_pPlayer->m_pDecoder));
        EXPECT_TRUE(inside(player->m_pPlayer->m_pDecoder->m_pCodec));
        EXPECT_TRUE(inside(player->m_pPlayer->m_pVideoStreamBuffer));
        EXPECT_TRUE(inside(player->m_pPlayer->m_pTimer));
        EXPECT_TRUE(inside(player->m_pFrame->GetShape()));
    };
    CMoviePlayer player;
    EXPECT_TRUE(player.PlayMovie(block, size, "movies\\m.MAD", watchPass));
    // Without a pass, none of the checks in the callback would have run and the test would prove
    // nothing.
    EXPECT_GT(g_watch.passes, 0);
    EXPECT_EQ(s_iMemClass, 0);
    EXPECT_EQ(RCMP::rcmp_sys.m_iMemoryClass, 0);
    EXPECT_EQ(MEMCLASS_getfree(), heapClass) << "the class is gone";
    EXPECT_EQ(Reports().find("still allocated"), std::string::npos) << Reports();
    MEM_free(block);
}

TEST_F(MoviePlayerTest, ThePictureFillsTheScreensWidthOrHeight) {
    struct Case {
        int width, height;
        int videoMode;
        // The expected edges of the picture on a 640 x 448 screen. 64 x 32 grows tenfold to 640 x
        // 320, leaving (448 - 320) / 2 = 64 above it. 32 x 64 grows sevenfold to 224 x 448,
        // leaving (640 - 224) / 2 = 208 at the left. In mode 1 the side that does not fill the
        // screen is also multiplied by 1.5131578 (height) or its reciprocal 0.6608696 (width),
        // about the screen's centre.
        float x0, y0, x1, y1;
        // The expected decode delay follows the video mode alone, not the picture's shape.
        int delay;
    };
    const Case cases[] = {
        {64, 32, 0, 0, 64, 640, 384, 33},   // wide: the full width, centred vertically
        {32, 64, 0, 208, 0, 432, 448, 33},  // tall: the full height, centred horizontally
        {64, 32, 1, 0, 224.0f - 10.0f * 1.5131578f * 16.0f, 640, 224.0f + 10.0f * 1.5131578f * 16.0f, 40},
        {32, 64, 1, 320.0f - 7.0f * 0.6608696f * 16.0f, 0, 320.0f + 7.0f * 0.6608696f * 16.0f, 448, 40},
    };
    for (const Case& c : cases)
        PutMovie("movies/" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".MAD", c.width, c.height, 2);
    Mount();
    Screen();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " mode " << c.videoMode);
        // The mode is set before PlayMovie, so the whole movie runs in it; TearDown puts the old
        // one back.
        CScreen::m_sVideoMode = c.videoMode;
        g_watch = Watch{};
        g_watch.each = [&](CMoviePlayer* player) {
            // The cast is unchecked and relies on the player having made a GCHW_VD for its video.
            auto* vd = static_cast<RCMP::GCHW_VD*>(player->m_pVideo);
            EXPECT_NEAR(vd->m_fX0, c.x0, 1e-3);
            EXPECT_NEAR(vd->m_fY0, c.y0, 1e-3);
            EXPECT_NEAR(vd->m_fX1, c.x1, 1e-3);
            EXPECT_NEAR(vd->m_fY1, c.y1, 1e-3);
            EXPECT_EQ(player->m_pPlayer->m_iDecodeDelay, c.delay);
        };
        CMoviePlayer player;
        const std::string path = "movies\\" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".MAD";
        EXPECT_TRUE(player.PlayMovie(nullptr, 0, path.c_str(), watchPass));
        EXPECT_GT(g_watch.passes, 0);
    }
}

TEST_F(MoviePlayerTest, FontNamesTakeTheGfnExtension) {
    struct Case {
        const char* name;
        const char* font;
    };
    const Case cases[] = {{"sub.x", "sub.gfn"},
                          {"sub", "sub"},
                          {"sub.", "sub."},
                          {"data\\movies\\subtitle.fnt", "data\\movies\\subtitle.gfn"},
                          {"a.b\\sub", "a.gfn"}};
    for (const Case& c : cases) {
        CMoviePlayer player;
        player.SetupSubtitle(true, "t.loc", c.name, "back.gsh", "t.sub", 3);
        EXPECT_STREQ(player.m_szFontFile, c.font) << c.name;
        EXPECT_STREQ(player.m_szSpareFile, "back.gsh");
        EXPECT_EQ(player.m_iSubtitleOption, 3);
        EXPECT_EQ(player.m_bSubtitles, 1);
    }
    // Names longer than the fields are cut, never written past them.
    const std::string longName(700, 'n');
    // The 700 characters must exceed kNameSize for this to test the cut. What remains is kNameSize
    // - 1 characters and the terminator. A null spare name becomes an empty string.
    CMoviePlayer player;
    player.SetupSubtitle(false, longName.c_str(), longName.c_str(), nullptr, longName.c_str(), 0);
    EXPECT_EQ(std::strlen(player.m_szTextFile), static_cast<size_t>(CMoviePlayer::kNameSize - 1));
    EXPECT_STREQ(player.m_szSpareFile, "");
}

TEST_F(MoviePlayerTest, SubtitlesShowTheirStringsInTurn) {
    PutMovie("movies/m.MAD", 32, 32, 50);
    Put("movies/m.loc", tools::mad::subtitle_strings({u"FIRST LINE", u"SECOND LINE"}));
    Put("movies/m.sub", tools::mad::subtitle_file({{"FRAME", "STRINGID"}, {{"0", "0"}, {"25", "1"}}}));
    // The library's built-in font serves as a valid file; the 256 equal bytes below stand for a
    // font that is refused.
    Put("movies/sub.gfn", std::vector<u8>(FONTstandfile, FONTstandfile + FONT_STANDSIZE));
    Put("movies/bad.gfn", std::vector<u8>(256, 0x41));
    Mount();
    Screen();
    std::vector<u32> shown;
    // The ASSERT leaves only this lambda, not the test, but that is enough to keep a null record
    // from being read below.
    g_watch.each = [&](CMoviePlayer* player) {
        const RCMP::AV_SUBTITLE* record = player->GetSubtitle();
        ASSERT_NE(record, nullptr);
        // Only changes are kept. A result of {0, 1} therefore means that each string had one
        // unbroken run and that the first did not come back.
        if (shown.empty() || shown.back() != record->m_uStrID) shown.push_back(record->m_uStrID);
        EXPECT_NE(player->m_pSubtitleView, nullptr);
    };
    CMoviePlayer player;
    // The name says sub.fnt while the disc holds sub.gfn, so the subtitles appear only if the
    // extension is replaced.
    player.SetupSubtitle(true, "movies\\m.loc", "movies\\sub.fnt", "", "movies\\m.sub", 0);
    EXPECT_TRUE(player.PlayMovie(nullptr, 0, "movies\\m.MAD", watchPass));
    EXPECT_EQ(shown, (std::vector<u32>{0, 1}));
    EXPECT_EQ(player.m_pSubtitles, nullptr) << "freed with the movie";

    // Named but missing, or a font that is refused: the movie plays without subtitles.
    for (const char* font : {"movies\\none.gfn", "movies\\bad.gfn"}) {
        SCOPED_TRACE(font);
        g_watch = Watch{};
        g_watch.each = [](CMoviePlayer* p) {
            EXPECT_EQ(p->m_pSubtitleView, nullptr);
            // The table may or may not be there when the font fails, so the lookup is checked only
            // where there is none.
            if (p->m_pSubtitles == nullptr) {
                EXPECT_EQ(p->GetSubtitle(), nullptr);
            }
        };
        CMoviePlayer other;
        other.SetupSubtitle(true, "movies\\m.loc", font, "", "movies\\m.sub", 0);
        EXPECT_TRUE(other.PlayMovie(nullptr, 0, "movies\\m.MAD", watchPass));
        // PlayMovie would return true even if the movie had not started, so the number of passes
        // shows that it really played.
        EXPECT_GT(g_watch.passes, 30);
    }
}

// Frame 100 lies before the row at 110, so mode 0 finds string 0. In mode 1 the frame is first
// scaled by 60/50 to 120, which is past 110, and string 1 is found.
TEST_F(MoviePlayerTest, At50HzTheSubtitleLookupRunsAhead) {
    const std::string text = tools::mad::subtitle_text({{"FRAME", "STRINGID"}, {{"0", "0"}, {"110", "1"}}});
    CMoviePlayer player;
    EXPECT_EQ(player.GetSubtitle(), nullptr) << "no table";
    // The table is put in by hand because no movie is played here to load it.
    player.m_pSubtitles = new RCMP::AV_SUBTITLE_ARRAY();
    player.m_pSubtitles->Init(text.data(), static_cast<unsigned>(text.size()));
    player.m_fFramePos = 100.0f;
    CScreen::m_sVideoMode = 0;
    EXPECT_EQ(player.GetSubtitle()->m_uStrID, 0u);
    CScreen::m_sVideoMode = 1;
    EXPECT_EQ(player.GetSubtitle()->m_uStrID, 1u) << "frame 120";
    player.CleanMemory();
}

} // namespace
