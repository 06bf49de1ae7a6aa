// The level stamps: typing, clicks and the fade.
#include "source/UserInterface/levelstamps.h"

#include "source/UserInterface/hudfont.h"
#include "source/UserInterface/uicolour.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"
#include "source/screen.h"
#include "source/sound/soundhelpers.h"
#include "source/system/crc.h"

#include <cstring>

XFilesRecord XFiles = {};
CFont* timestampFont = nullptr;

namespace level_stamps {
namespace {

constexpr float kTicksPerSecond = 59.94f;
// A line steps on the first call that finds its accumulator above this.
constexpr float kStepSeconds = 0.028f;
// Alpha taken off per tick: 21 a second.
constexpr float kFadePerTick = 0.3503503f;
constexpr float kStartAlpha = 128.0f;

float s_landmarkSeconds = 0.0f;
float s_timeSeconds = 0.0f;

// Copies at most 511 bytes of `text` and terminates.
void CopyStamp(char (&to)[XFilesRecord::kTextBytes], const char* text) {
    const size_t n = strnlen(text, XFilesRecord::kTextBytes - 1);
    std::memcpy(to, text, n);
    to[n] = '\0';
}

// The click: the "Typewriter" alias event, named in the log.
void Click() {
    PlayScriptedSoundFromCode("Typewriter");
}

// Bytes of the UTF-8 character that starts with `lead`: 1 below 0x80, 2 for 110xxxxx, else 3.
int CharacterBytes(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    return 3;
}

// The stamps' pen: x 40 and the line's y scaled; with the co-op players side by side x 30 and 20
// higher.
void StampPosition(float lineY, float& x, float& y) {
    x = 40.0f;
    y = lineY * CScreen::m_sHeightScale;
    const SCoreGameSettings* data = g_GameSettings.Data();
    if (g_bCoopMultiplayer && data && (data->modeFlags & MODE_COOP_VERTICAL_SPLIT)) {
        x = 30.0f;
        y -= 20.0f;
    }
}

// The font's colour and scale live in a handle shared with every font over the same file (the
// pop-ups' and the display's): they are set again for each line, at the fade's alpha.
void DrawLine(float lineY, const char* text) {
    if (!timestampFont || !text[0]) return;
    const int alpha = static_cast<int>(XFiles.fadeAlpha);
    timestampFont->SetColor(UIColour(128, 128, 128, static_cast<u8>(alpha < 0 ? 0 : alpha)));
    timestampFont->SetScale(CScreen::m_sWidthScale, CScreen::m_sHeightScale);
    float x = 0.0f, y = 0.0f;
    StampPosition(lineY, x, y);
    timestampFont->DrawText(x, y, text);
}

// Shows the first `count` bytes of `text` as typed; a count past the text's end is clamped to it,
// which finishes the line (true).
bool ShowTyped(int& count, char (&typed)[XFilesRecord::kTextBytes], const char (&text)[XFilesRecord::kTextBytes]) {
    const int length = static_cast<int>(strnlen(text, XFilesRecord::kTextBytes - 1));
    bool finished = false;
    if (count > length) {
        count = length;
        finished = true;
    }
    std::memcpy(typed, text, size_t(count));
    typed[count] = '\0';
    return finished;
}

} // namespace
} // namespace level_stamps


void InitTimeStampStuff() {
    using namespace level_stamps;
    if (!timestampFont) timestampFont = HUD_CreateFont();
    ResetTimeStampStuff();
}

void ResetTimeStampStuff() {
    using namespace level_stamps;
    if (timestampFont) {
        timestampFont->SetColor(UIColour(128, 128, 128, 128));
        timestampFont->SetScale(CScreen::m_sWidthScale, CScreen::m_sHeightScale);
        if (CScreen::m_spScreen) timestampFont->SetDepth(CScreen::m_spScreen->GetDepthBufferMax());
    }
    XFiles = {};
    XFiles.fadeAlpha = kStartAlpha;
    s_landmarkSeconds = s_timeSeconds = 0.0f;
}

void ShutdownTimeStampStuff() {
    using namespace level_stamps;
    delete timestampFont;
    timestampFont = nullptr;
}

void SetLandmarkStampString(const char* text) {
    using namespace level_stamps;
    if (!text) {
        XFiles.landmark[0] = '\0';
        XFiles.landmarkFinished = 1;
        return;
    }
    CopyStamp(XFiles.landmark, text);
    XFiles.landmarkStarted = 1;
    if (std::strcmp(text, " ") == 0) {
        XFiles.landmark[0] = '\0';
        XFiles.landmarkFinished = 1;
    }
}

void SetTimeStampString(const char* text) {
    using namespace level_stamps;
    if (!text || std::strcmp(text, " ") == 0) {
        XFiles.time[0] = '\0';
        XFiles.timeFinished = XFiles.fadeFinished = XFiles.allDone = 1;
        return;
    }
    CopyStamp(XFiles.time, text);
}

void UpdateXFilesText(float ticks) {
    using namespace level_stamps;
    if (XFiles.allDone) return;
    UIBeginFlatDrawing();
    if (XFiles.landmarkStarted) DisplayLandmarkStamp(ticks);
    if (XFiles.timeStarted) DisplayTimeStamp(ticks);
    if (XFiles.timeFinished && !XFiles.fadeFinished) FadeTheXFilesText(ticks);
}

void DisplayLandmarkStamp(float ticks) {
    using namespace level_stamps;
    if (!XFiles.landmark[0]) {
        XFiles.landmarkFinished = 1;
        XFiles.timeStarted = 1;
        return;
    }
    DrawLine(296.0f, XFiles.landmarkTyped);
    if (XFiles.landmarkFinished) return;
    if (s_landmarkSeconds <= kStepSeconds) {
        s_landmarkSeconds += ticks / kTicksPerSecond;
        return;
    }
    if (ShowTyped(XFiles.landmarkCount, XFiles.landmarkTyped, XFiles.landmark)) {
        XFiles.landmarkFinished = 1;
        XFiles.timeStarted = 1;
    }
    s_landmarkSeconds = 0.0f;
    XFiles.landmarkCount += CharacterBytes(static_cast<unsigned char>(XFiles.landmark[XFiles.landmarkCount]));
    if (XFiles.timeCount % 2 == 0) Click();
}

void DisplayTimeStamp(float ticks) {
    using namespace level_stamps;
    DrawLine(316.0f, XFiles.timeTyped);
    if (XFiles.timeFinished) return;
    if (s_timeSeconds <= kStepSeconds) {
        s_timeSeconds += ticks / kTicksPerSecond;
        return;
    }
    if (ShowTyped(XFiles.timeCount, XFiles.timeTyped, XFiles.time)) XFiles.timeFinished = 1;
    s_timeSeconds = 0.0f;
    ++XFiles.timeCount;
    if (XFiles.timeCount % 2 == 0) Click();
}

void FadeTheXFilesText(float ticks) {
    using namespace level_stamps;
    XFiles.fadeAlpha -= ticks * kFadePerTick;
    if (XFiles.fadeAlpha < 0.0f) XFiles.fadeFinished = XFiles.allDone = 1;
    const int alpha = static_cast<int>(XFiles.fadeAlpha);
    if (timestampFont) timestampFont->SetColor(UIColour(128, 128, 128, static_cast<u8>(alpha < 0 ? 0 : alpha)));
}
