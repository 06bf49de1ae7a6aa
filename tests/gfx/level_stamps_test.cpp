// The level stamps on the graphics processor's journal: typing one whole UTF-8 character a step,
// a step every third frame at 60 frames a second, the typewriter clicks, the switches (" " and null
// texts), the fade, the cut at 511 bytes, and where the lines are drawn (co-op side by side
// included), with a font from tools/font.
#include "platform/gx/gx_enums.h"
#include "source/UserInterface/levelstamps.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"
#include "source/screen.h"
#include "source/sound/soundevent.h"
#include "source/system/crc.h"
#include "tests/gfx/gfx_fixture.h"
#include "tools/font/font_writer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace gfx_test {
namespace {

int s_clicks = 0;
void CountClicks(const SoundEventTrace& trace) {
    if (trace.crc == GetStringCRC("Typewriter")) ++s_clicks;
}

// The top-left corner of the glyphs drawn in one frame.
struct Corner {
    float x = 1e9f, y = 1e9f;
    int quads = 0;
};

class LevelStamps : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        m_coop = g_bCoopMultiplayer;
        m_data = g_GameSettings.Data();
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        g_GameSettings.SetData(m_settings.get());
        timestampFont = new CFont(reinterpret_cast<char*>(m_font.data()), m_font.size());
        ResetTimeStampStuff();
        s_clicks = 0;
        SetSoundEventObserver(CountClicks);
    }
    void TearDown() override {
        SetSoundEventObserver(nullptr);
        ShutdownTimeStampStuff();
        ResetTimeStampStuff();
        g_bCoopMultiplayer = m_coop;
        g_GameSettings.SetData(m_data);
        GfxTest::TearDown();
    }
    // One 60 Hz frame (one tick): what it drew.
    Corner Frame(float ticks = 1.0f) {
        Draws();
        UpdateXFilesText(ticks);
        Corner c;
        for (const SentDraw& d : Draws())
            for (const DecodedVertex& v : d.vertices) {
                c.x = std::min(c.x, v.pos[0]);
                c.y = std::min(c.y, v.pos[1]);
                ++c.quads;
            }
        c.quads /= 4;
        return c;
    }
    // Frames until the landmark is finished (at most `limit`): the typed landmark after each step
    // (the last step finds the count past the end and finishes).
    std::vector<std::string> TypeLandmark(int limit = 200) {
        std::vector<std::string> shown;
        for (int i = 0; i < limit && !XFiles.landmarkFinished; ++i) {
            const int before = XFiles.landmarkCount;
            Frame();
            if (XFiles.landmarkCount != before || XFiles.landmarkFinished) shown.push_back(XFiles.landmarkTyped);
        }
        return shown;
    }

    PlacedFile m_font{tools::font::write(tools::font::sample("12:ABC"))};
    std::unique_ptr<SCoreGameSettings> m_settings;

private:
    int m_coop = 0;
    SCoreGameSettings* m_data = nullptr;
};

// Each step shows one more whole character: a two-byte character is never cut in half.
TEST_F(LevelStamps, TheLandmarkTypesWholeCharacters) {
    SetLandmarkStampString("A\xC3\xA9" "B\xC3\xA0");
    SetTimeStampString("1");
    const std::vector<std::string> shown = TypeLandmark();
    const std::vector<std::string> expected = {"", "A", "A\xC3\xA9", "A\xC3\xA9" "B", "A\xC3\xA9" "B\xC3\xA0",
                                               "A\xC3\xA9" "B\xC3\xA0"};
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(XFiles.landmarkFinished);
    EXPECT_TRUE(XFiles.timeStarted) << "the finished landmark starts the time line";
}

// At one tick a frame, two frames bring the accumulator to about 0.0334 s; the third finds it above
// 0.028 s and steps (its own time not added), so each line steps every third frame.
TEST_F(LevelStamps, EachLineStepsEveryThirdFrame) {
    SetLandmarkStampString("ABC");
    SetTimeStampString("12");
    std::vector<int> landmarkSteps, timeSteps;
    int finishedAt = 0;
    for (int frame = 1; frame <= 40 && !XFiles.timeFinished; ++frame) {
        const int l = XFiles.landmarkCount, t = XFiles.timeCount;
        Frame();
        if (XFiles.landmarkCount != l || (XFiles.landmarkFinished && !finishedAt)) landmarkSteps.push_back(frame);
        if (XFiles.landmarkFinished && !finishedAt) finishedAt = frame;
        if (XFiles.timeCount != t || XFiles.timeFinished) timeSteps.push_back(frame);
    }
    // The fifth step finds the count past the text's end and finishes.
    EXPECT_EQ(landmarkSteps, (std::vector<int>{3, 6, 9, 12, 15}));
    // The time line starts in the landmark's last step and waits its first two frames there.
    EXPECT_EQ(timeSteps, (std::vector<int>{17, 20, 23, 26}));
    EXPECT_STREQ(XFiles.timeTyped, "12");
}

// Every landmark step clicks (the time count is 0 while it types); a time step clicks when the
// count after it is even: every second byte.
TEST_F(LevelStamps, TypewriterClicks) {
    SetLandmarkStampString("AB");
    SetTimeStampString("12:3");
    TypeLandmark();
    EXPECT_EQ(s_clicks, 4) << "the empty first step, A, B and the finishing step";
    s_clicks = 0;
    for (int i = 0; i < 100 && !XFiles.timeFinished; ++i)
        Frame();
    EXPECT_EQ(s_clicks, 2) << "after the second and the fourth byte";
}

// The switches: a " " or null time stamp ends everything, landmark included; a null landmark leaves
// the sequence idle; a " " landmark goes straight to the time line.
TEST_F(LevelStamps, BlankAndNullTexts) {
    struct Case {
        const char* name;
        const char* landmark;
        const char* time;
        bool allDone, timeStarted;
    };
    const Case cases[] = {
        {"blank time", "PLACE", " ", true, false},
        {"null time", "PLACE", nullptr, true, false},
        {"null landmark", nullptr, "12:12", false, false},
        {"blank landmark", " ", "12:12", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetTimeStampStuff();
        SetLandmarkStampString(c.landmark);
        SetTimeStampString(c.time);
        int quads = 0;
        for (int i = 0; i < 8; ++i)
            quads += Frame().quads;
        EXPECT_EQ(XFiles.allDone != 0, c.allDone);
        EXPECT_EQ(XFiles.timeStarted != 0, c.timeStarted);
        EXPECT_STREQ(XFiles.landmarkTyped, "");
        EXPECT_STREQ(XFiles.timeTyped, c.timeStarted ? "1" : "");
        EXPECT_EQ(quads > 0, c.timeStarted) << "only the blank landmark's time line gets typed";
    }
}

// Once both lines are complete the alpha falls by 21 a second from 128: about six seconds.
TEST_F(LevelStamps, BothLinesFadeOutInAboutSixSeconds) {
    SetLandmarkStampString("A");
    SetTimeStampString("1");
    int frames = 0;
    while (!XFiles.timeFinished && frames < 100) {
        Frame();
        ++frames;
    }
    ASSERT_TRUE(XFiles.timeFinished);
    EXPECT_EQ(Frame().quads, 2) << "both lines while fading";
    EXPECT_EQ(timestampFont->GetColor().a, 127);
    int fade = 1;
    while (!XFiles.allDone && fade < 1000) {
        Frame();
        ++fade;
    }
    EXPECT_NEAR(fade / 59.94f, 6.1f, 0.05f);
    EXPECT_TRUE(XFiles.fadeFinished);
    EXPECT_EQ(Frame().quads, 0) << "nothing once all is done";
}

// Another font over the same file (the pop-ups' over the level's HUD font) shares the colour and
// scale: the stamps still draw at their own fade alpha and the screen's scales.
TEST_F(LevelStamps, ASharedFontsColourDoesNotLeakIntoTheFade) {
    SetLandmarkStampString("A");
    SetTimeStampString("1");
    CFont other(reinterpret_cast<char*>(m_font.data()), m_font.size());
    for (int frames = 0; frames < 100 && !XFiles.timeFinished; ++frames)
        Frame();
    for (int frames = 0; frames < 60; ++frames)
        Frame();
    const float alpha = XFiles.fadeAlpha;
    other.SetColor(CColor(255, 255, 255, 255));
    other.SetScale(3.0f, 3.0f);
    Draws();
    UpdateXFilesText(0.0f);
    const std::vector<SentDraw> draws = Draws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0].vertices[0].clr[0].a, static_cast<u8>(static_cast<int>(alpha)));
    float x, y;
    timestampFont->GetScale(x, y);
    EXPECT_EQ(x, CScreen::m_sWidthScale);
}

TEST_F(LevelStamps, TextsAreCutAt511Bytes) {
    const std::string longText(600, 'A');
    SetLandmarkStampString(longText.c_str());
    SetTimeStampString(longText.c_str());
    EXPECT_EQ(std::string(XFiles.landmark), longText.substr(0, 511));
    EXPECT_EQ(std::string(XFiles.time), longText.substr(0, 511));
}

// The landmark at x 40, y 296 x the height scale, the time line 20 scaled units lower; with the
// co-op players side by side both move to x 30 and 20 pixels up.
TEST_F(LevelStamps, WhereTheLinesAreDrawn) {
    auto corners = [&](bool sideBySide) {
        ResetTimeStampStuff();
        g_bCoopMultiplayer = sideBySide ? 1 : 0;
        m_settings->modeFlags = sideBySide ? MODE_COOP_VERTICAL_SPLIT : 0;
        SetLandmarkStampString("A");
        SetTimeStampString("1");
        std::vector<Corner> out;
        Corner last;
        for (int i = 0; i < 40 && !XFiles.timeFinished; ++i)
            last = Frame();
        out.push_back(last);
        return last;
    };
    const Corner plain = corners(false), coop = corners(true);
    EXPECT_EQ(plain.quads, 2);
    EXPECT_NEAR(coop.x - plain.x, -10.0f, 0.01f);
    EXPECT_NEAR(coop.y - plain.y, -20.0f, 0.01f);
    EXPECT_NEAR(plain.y, 296.0f * CScreen::m_sHeightScale, 8.0f);
    EXPECT_NEAR(plain.x, 40.0f, 4.0f);
}

} // namespace
} // namespace gfx_test
