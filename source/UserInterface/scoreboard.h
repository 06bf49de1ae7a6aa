#pragma once
// The multiplayer score board's table (`CHeadsUpDisplay::DrawFragCount` draws it): every player of
// the scene, then every bot of the match, with their names, teams and scores from the match
// statistics, in list 0, or in a team match in the list of their team. Each list keeps at most 8
// rows (more are dropped) and is sorted by score, highest first (equal scores in no fixed order).
// Names are cut to 10 characters. Rebuilt on every draw; main thread only.

#include "platform/types.h"

struct ScoreInfo {
    static constexpr int kNameChars = 10;
    char name[kNameChars + 1]; // zero-terminated
    s8 team;
    s32 score;
    u8 highlight; // the display's own player index on its own row, 255 = none
    u8 pad[3];
};
static_assert(sizeof(ScoreInfo) == 20);

constexpr int kScoreLists = 2;
constexpr int kScoreRows = 8;
constexpr u8 kNoHighlight = 255;

extern ScoreInfo g_Scores[kScoreLists][kScoreRows];

// Empties both lists, fills them from the scene's players and the match's bots (the row of player
// `ownIndex` highlighted unless `final`) and sorts them; answers the rows of each list and, in a
// team match, each team's total.
void ScoreBoardFillRows(int ownIndex, bool final, int rows[kScoreLists], int totals[kScoreLists]);
// "%4d", or "%4d/%d" with the frag limit when it is above 0.
void ScoreBoardFormat(char* out, unsigned size, int score, int limit);
