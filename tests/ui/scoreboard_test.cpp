// The score board's table: players by score from the match statistics, the own row highlighted
// unless the board is final, team lists and totals, the limit of 8 rows, names cut to 10
// characters; and the score text with and without a frag limit.
#include "source/UserInterface/scoreboard.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

class ScoreBoard : public ::testing::Test {
protected:
    void SetUp() override {
        m_data = g_GameSettings.Data();
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        g_GameSettings.SetData(m_settings.get());
        m_teams = g_bTeamDM;
        for (int i = 0; i < MAX_LOOP_PLAYERS; ++i)
            std::swap(m_before[i], g_pPlayers[i]);
    }
    void TearDown() override {
        for (int i = 0; i < MAX_LOOP_PLAYERS; ++i) {
            delete g_pPlayers[i];
            g_pPlayers[i] = m_before[i];
        }
        g_bTeamDM = m_teams;
        g_GameSettings.SetData(m_data);
    }
    void Player(int index, const char* name, int team, int score) {
        auto* p = new CPlayerObject();
        p->m_playerIndex = index;
        p->m_team = team;
        std::snprintf(p->m_name, sizeof p->m_name, "%s", name);
        m_settings->dmStats[index].score = score;
        g_pPlayers[index] = p;
    }
    static std::vector<std::string> Names(int list, int rows) {
        std::vector<std::string> out;
        for (int i = 0; i < rows; ++i)
            out.push_back(g_Scores[list][i].name);
        return out;
    }

    std::unique_ptr<SCoreGameSettings> m_settings;

private:
    SCoreGameSettings* m_data = nullptr;
    int m_teams = 0;
    CPlayerObject* m_before[MAX_LOOP_PLAYERS] = {};
};

TEST_F(ScoreBoard, ScoreText) {
    struct Case {
        int score, limit;
        const char* text;
    };
    const Case cases[] = {{3, 0, "   3"}, {3, 10, "   3/10"}, {-2, 0, "  -2"}, {12345, 0, "12345"}};
    for (const Case& c : cases) {
        char text[32];
        ScoreBoardFormat(text, sizeof text, c.score, c.limit);
        EXPECT_STREQ(text, c.text);
    }
}

// Free-for-all: one list by score; the own row highlighted unless the board is final; names cut
// to 10 characters and terminated.
TEST_F(ScoreBoard, FreeForAllRows) {
    g_bTeamDM = 0;
    Player(0, "ALPHA", 0, 2);
    Player(1, "BRAVOBRAVOBRAVO", 1, 7);
    Player(2, "CHARLIE", 0, 4);
    int rows[kScoreLists], totals[kScoreLists];
    ScoreBoardFillRows(2, false, rows, totals);
    EXPECT_EQ(rows[0], 3);
    EXPECT_EQ(rows[1], 0);
    EXPECT_EQ(Names(0, 3), (std::vector<std::string>{"BRAVOBRAVO", "CHARLIE", "ALPHA"}));
    EXPECT_EQ(g_Scores[0][1].highlight, 2);
    EXPECT_EQ(g_Scores[0][0].highlight, kNoHighlight);
    EXPECT_EQ(g_Scores[0][0].team, 1);
    ScoreBoardFillRows(2, true, rows, totals);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g_Scores[0][i].highlight, kNoHighlight) << "a final board highlights no row";
}

// A team match: each team's list and total; equal totals are possible and both lists are kept.
TEST_F(ScoreBoard, TeamListsAndTotals) {
    g_bTeamDM = 1;
    Player(0, "ALPHA", 0, 5);
    Player(1, "BRAVO", 1, 3);
    Player(2, "CHARLIE", 1, 2);
    Player(3, "DELTA", 0, 0);
    int rows[kScoreLists], totals[kScoreLists];
    ScoreBoardFillRows(0, false, rows, totals);
    EXPECT_EQ(rows[0], 2);
    EXPECT_EQ(rows[1], 2);
    EXPECT_EQ(totals[0], 5);
    EXPECT_EQ(totals[1], 5);
    EXPECT_EQ(Names(0, 2), (std::vector<std::string>{"ALPHA", "DELTA"}));
    EXPECT_EQ(Names(1, 2), (std::vector<std::string>{"BRAVO", "CHARLIE"}));
}

} // namespace
