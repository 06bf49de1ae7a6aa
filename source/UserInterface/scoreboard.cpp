// The multiplayer score board: the table of players and bots, and its drawing over one viewport.
#include "source/UserInterface/scoreboard.h"

#include "source/BOT/botobject.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/UserInterface/popupmessages.h"
#include "source/UserInterface/uicolour.h"
#include "source/ai_script/objectcreation.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Builds a table of the match's players and bots and draws it over the current viewport in the
// pop-up handler's prompt font. Each full draw refills these shared rows from the game settings'
// scores, because the highlighted row depends on whose viewport is drawn. The row counts and team
// totals live in the caller's arrays, so the rows mean nothing without the counts of the same
// fill. `g_viewport` must be set before the draw.
ScoreInfo g_Scores[kScoreLists][kScoreRows];

namespace {

constexpr float kOnePlayerScale = 1.5f;
constexpr float kFourPlayerScale = 0.75f;
constexpr float kRowSpacing = 16.0f;
constexpr float kFontScale = 0.75f;
constexpr float kFlagWidth = 30.0f;
constexpr float kFlagSpacing = 20.0f;
constexpr CColor kIconColour(128, 128, 128, 128);
constexpr CColor kNameColour(128, 128, 128, 255);
constexpr CColor kOwnNameColour(192, 192, 192, 255);
constexpr CColor kTotalColour(192, 192, 0, 255);

// Without settings or with an index out of range the score is 0, so such a participant still gets
// a row.
int MatchScore(int playerIndex) {
    const SCoreGameSettings* data = g_GameSettings.Data();
    if (!data || playerIndex < 0 || playerIndex >= MATCH_SLOTS) return 0;
    return data->dmStats[playerIndex].score;
}

} // namespace

// A limit of 0 or less is left out: score 7 gives "   7/20" with limit 20 and "   7" with limit 0.
void ScoreBoardFormat(char* out, unsigned size, int score, int limit) {
    if (limit > 0)
        std::snprintf(out, size, "%4d/%d", score, limit);
    else
        std::snprintf(out, size, "%4d", score);
}

// Both output arrays need `kScoreLists` elements. Outside team play everyone goes into list 0 and
// the totals stay 0.
void ScoreBoardFillRows(int ownIndex, bool final, int rows[kScoreLists], int totals[kScoreLists]) {
    for (auto& list : g_Scores)
        for (ScoreInfo& row : list) {
            row = ScoreInfo{};
            row.highlight = kNoHighlight;
        }
    for (int i = 0; i < kScoreLists; ++i)
        rows[i] = totals[i] = 0;
    auto add = [&](const char* name, int team, int playerIndex) {
        const int list = g_bTeamDM && team != 0 ? 1 : 0;
        const int score = MatchScore(playerIndex);
        // Added before the row limit is tested, so a team's total also counts members who get no
        // row.
        if (g_bTeamDM) totals[list] += score;
        if (rows[list] >= kScoreRows) return; // the table's limit
        ScoreInfo& row = g_Scores[list][rows[list]++];
        std::snprintf(row.name, sizeof row.name, "%.*s", ScoreInfo::kNameChars, name ? name : "");
        row.team = static_cast<s8>(team);
        row.score = score;
        if (!final && playerIndex == ownIndex) row.highlight = static_cast<u8>(ownIndex);
    };
    // Players go in before bots, so in a full list it is the bots that lose their rows.
    for (int i = 0; i < MAX_LOOP_PLAYERS; ++i)
        if (CPlayerObject* player = g_pPlayers[i]) add(player->GetName(), player->GetTeam(), player->GetPlayerIndex());
    for (int i = 0; i < g_NumBotsCreated; ++i)
        if (CSoldierObject* bot = ObjectCreationBotAt(i)) add(bot->GetName(), bot->GetTeam(), bot->GetPlayerIndex());
    // Sorts just the filled rows, highest score first; equal scores come in no guaranteed order.
    for (int list = 0; list < kScoreLists; ++list)
        std::sort(g_Scores[list], g_Scores[list] + rows[list],
                  [](const ScoreInfo& a, const ScoreInfo& b) { return a.score > b.score; });
}

void CHeadsUpDisplay::DrawFragCount(bool bFinal, bool bBackgroundOnly) {
    // 1. The darkened viewport.
    const u8 alpha = bBackgroundOnly || (bFinal && !g_bMPEndLevel) ? 255 : 176;
    if (blackSprite)
        DrawSprite(g_viewport.m_left, g_viewport.m_top, g_viewport.m_width, g_viewport.m_height, *blackSprite,
                   CColor(128, 128, 128, alpha), false, 0.0f);
    // Leaves before the fill, so the rows of the last full draw stay as they were.
    if (bBackgroundOnly) return;

    // 2. The rows.
    const int own = m_pPlayer ? m_pPlayer->GetPlayerIndex() : -1;
    int rows[kScoreLists], totals[kScoreLists];
    ScoreBoardFillRows(own, bFinal, rows, totals);

    // 3. The font and the columns.
    CFont* font = g_pPopUpMessageHandler ? g_pPopUpMessageHandler->m_pPromptFont : nullptr;
    if (!font) return;
    const CColor savedColour = font->GetColor();
    float savedX = 1.0f, savedY = 1.0f;
    font->GetScale(savedX, savedY);
    const float k = g_NumPlayers <= 1 ? kOnePlayerScale : kFourPlayerScale;
    font->SetScale(k * kFontScale * 1.5f, k * kFontScale * 1.5f);
    float rx = 0.0f, ry = 0.0f, W = 0.0f, Hw = 0.0f;
    CFont::Getrect(font->m_pFont, "W", &rx, &ry, &W, &Hw);
    const float cx = g_viewport.m_left + g_viewport.m_width * 0.5f;
    const float cy = g_viewport.m_top + g_viewport.m_height * 0.5f;
    // Both columns hang on the viewport's centre. One player (k = 1.5) gets scores 48 right of it
    // and rows 24 apart; more players (k = 0.75) get 24 and 12.
    const float nameX = cx - 11.0f * W, scoreX = cx + 32.0f * k, step = kRowSpacing * k;
    const SCoreGameSettings* data = g_GameSettings.Data();
    const int limit = data ? data->killLimit : 0;
    char text[32];
    // Team rows pass false for both flags, since their heading already shows the flag and the
    // limit.
    auto drawRow = [&](const ScoreInfo& row, float y, bool icon, bool withLimit) {
        if (icon) {
            CSprite* flag = row.team == 0 ? g_pAlliedIcon : g_pJapaneseIcon;
            if (flag) DrawSprite(nameX - 2.0f * Hw - 8.0f * k, y, 2.0f * Hw, Hw, *flag, kIconColour, false, 0.0f);
        }
        // Without a player `own` is -1, and the second test keeps every row in the plain colour.
        font->SetColor(UIColour(row.highlight == own && own >= 0 ? kOwnNameColour : kNameColour));
        font->DrawTextF(nameX, y, "%s", row.name);
        ScoreBoardFormat(text, sizeof text, row.score, withLimit ? limit : 0);
        font->DrawText(scoreX, y, text);
    };

    if (!g_bTeamDM) {
        // 4. Free-for-all: one list, centred.
        float y = cy - float(rows[0]) * step * 0.5f;
        for (int i = 0; i < rows[0]; ++i, y += step)
            drawRow(g_Scores[0][i], y, true, true);
    } else {
        // 5. Teams: the larger total first (team 0 on a tie), only teams with rows.
        const int order[2] = {totals[1] > totals[0] ? 1 : 0, totals[1] > totals[0] ? 0 : 1};
        const int shown = (rows[0] > 0) + (rows[1] > 0);
        // Half the reckoned height above the centre: two teams with six rows at k = 1.5 give 2 *
        // 52.5 + 6 * 24 = 249, so y starts 124.5 above it.
        float y = cy - (float(shown) * (kFlagSpacing * k + kFlagWidth * k * 0.5f) + float(rows[0] + rows[1]) * step) * 0.5f;
        if (!bFinal) {
            y += 12.0f * k;
            if (g_viewport.m_top == 0.0f) y += std::floor(CScreen::m_2dYDisp + 0.5f);
        }
        for (int team : order) {
            if (rows[team] == 0) continue;
            const float iconW = kFlagWidth * k, iconH = kFlagWidth * k * 0.5f;
            CSprite* flag = team == 0 ? g_pAlliedIcon : g_pJapaneseIcon;
            if (flag) DrawSprite(nameX - iconW - 8.0f * k, y, iconW, iconH, *flag, kIconColour, false, 0.0f);
            font->SetColor(UIColour(kTotalColour));
            ScoreBoardFormat(text, sizeof text, totals[team], limit);
            font->DrawText(nameX, y + (iconH - Hw) * 0.5f, text);
            // The flag is 15 * k high, which leaves 5 * k before the first row.
            y += kFlagSpacing * k;
            for (int i = 0; i < rows[team]; ++i, y += step)
                drawRow(g_Scores[team][i], y, false, false);
            y += (kFlagSpacing - kRowSpacing) * k;
        }
    }

    // 6.
    font->SetColor(savedColour);
    // The pop-up loop reads this font's y-scale before setting its own and places a shared
    // screen's prompts by it, so a scale left behind here would shift them.
    font->SetScale(savedX, savedY);
}
