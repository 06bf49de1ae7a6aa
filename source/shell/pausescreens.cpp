// The pause pages, the end-of-level menus, the multiplayer leaderboard and the briefing texts.
#include "source/shell/pausescreens.h"

#include "source/BOT/botobject.h"
#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegroup.h"
#include "source/FEEngine/felocalizer.h"
#include "source/SaveGame/savegamekeyboardpopup.h"
#include "source/SaveGame/savegamepopup.h"
#include "source/UserInterface/objectives.h"
#include "source/UserInterface/pausemenu.h"
#include "source/ai_script/objectcreation.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/system/program.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace pause_screens {

// Missions and levels are compared as pairs: the outro menus hide their continue button on 1/9 for
// the campaign and on 5/8 for co-op.
constexpr int kCampaignMission = 1;
constexpr int kCoopMission = 5;
constexpr int kLastCampaignLevel = 9;
constexpr int kLastCoopLevel = 8;
// Co-op levels don't run in numeric order: level 1 leads to 11, which is why level 8 and not the
// highest number is treated as the last.
constexpr int kCoopLevelAfterFirst = 11;

// Leaving for the front end: where the player was, the statistics, the shell level next.
void leave_for_shell() {
    // The current mission and level are recorded as the previous ones before the shell level is
    // set as the next.
    g_GameSettings.SetPrevMissionAndLevel(static_cast<unsigned>(g_GameSettings.GetCurrentMission()),
                                          static_cast<unsigned>(g_GameSettings.GetCurrentLevel()));
    g_GameSettings.CalculateCumulativeStats();
    g_GameSettings.SetNextMissionAndLevel(SHELL_MISSION, SHELL_LEVEL, 0);
}

// A count ("%3d"), or a limit ("/%d", empty without one).
void leaderboard_number(char* text, size_t size, int value, bool isLimit) {
    // The text starts empty so that a limit of zero or less yields an empty string, not an unset
    // buffer. A count of 7 becomes "  7", a limit of 25 becomes "/25" and a limit of 0 becomes "".
    text[0] = 0;
    if (!isLimit)
        std::snprintf(text, size, "%3d", value);
    else if (value > 0)
        std::snprintf(text, size, "/%d", value);
}

// A missing profile counts as unnamed, which sends the outro menu to the keyboard instead of into
// a save.
bool profile_named(int player) {
    const SPlayerProfile* profile = g_GameSettings.GetProfile(static_cast<unsigned>(player));
    return profile && profile->HasOption(OPTION_PROFILE_NAMED);
}

} // namespace pause_screens

// --- pause pages ---------------------------------------------------------------------------------

int HandlerPausePreferences::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    static const u32 quit = FEHashUpper("Quit Game");
    static const u32 restart = FEHashUpper("Restart Level");
    static const u32 mpReplay = FEHashUpper("MP Pause Replay");
    static const u32 mpToSetup = FEHashUpper("MP Pause Exit To MP Setup");
    static const u32 mpToMain = FEHashUpper("MP Pause Exit to Main");
    static const u32 setup = FEHashUpper("Setup Menu");
    static const u32 objectives = FEHashUpper("Update Objectives");
    static const u32 coopOptions = FEHashUpper("Show Coop Options");
    static const u32 resume = FEHashUpper("Resume Game");
    static const u32 friendlyOn = FEHashUpper("Friendly fire on");
    static const u32 friendlyOff = FEHashUpper("Friendly fire off");
    static const u32 vertical = FEHashUpper("Use vertical split");
    static const u32 horizontal = FEHashUpper("Use horizontal split");
    static const u32 autoSplit = FEHashUpper("Use auto split");
    SCoreGameSettings* data = g_GameSettings.Data();
    // Stands in for the mode flags when there are no game settings, so the branches below can
    // write through the reference without a test; such writes are lost on return.
    u32 none = 0;
    u32& modes = data ? data->modeFlags : none;
    const bool coopProgram = IsCoopProgram();
    // Friendly fire and the split direction can be changed from this page only in the co-op
    // program. Elsewhere their messages drop to the log line at the end.
    if (coopProgram && message == friendlyOn) {
        modes |= MODE_FRIENDLY_FIRE;
    } else if (coopProgram && message == friendlyOff) {
        modes &= ~MODE_FRIENDLY_FIRE;
    } else if (coopProgram && message == vertical && !(modes & MODE_COOP_VERTICAL_SPLIT)) {
        modes |= MODE_COOP_VERTICAL_SPLIT;
    } else if (coopProgram && message == horizontal && (modes & MODE_COOP_VERTICAL_SPLIT)) {
        modes &= ~MODE_COOP_VERTICAL_SPLIT;
    } else if (coopProgram && message == autoSplit) {
        modes &= ~MODE_COOP_AUTO_SPLIT;
    } else if (message == resume) {
        // The page's own way back into the level, as START is.
        g_PauseScreen.UnpauseGame();
    } else if (message == quit || message == mpToSetup) {
        // Quitting and going back to the multiplayer set-up share one path; only the exit to the
        // main menu passes true.
        g_PauseScreen.QuitToShell(false);
    } else if (message == mpToMain) {
        g_PauseScreen.QuitToShell(true);
    } else if (message == restart) {
        g_PauseScreen.RestartLevel();
    } else if (message == mpReplay) {
        g_PauseScreen.MPRestartLevel();
    } else if (message == setup) {
        // In co-op the save points looked up are those of the current player, otherwise those of
        // player 0.
        const int player = g_bCoopMultiplayer && m_pShell ? m_pShell->m_currentPlayer : 0;
        bool any = false;
        for (int slot = 0; slot < PROFILE_SAVE_SLOTS && !any; ++slot) {
            const SSaveData* save = g_GameSettings.GetSaveData(slot, player);
            // A slot counts as used when both its mission and its level are non-zero, so a slot
            // holding 1/0 is still empty. The loop stops at the first used slot, since one is
            // enough to enable the button.
            any = save && save->Mission() != 0 && save->Level() != 0;
        }
        SetButtonState(m_pPackage, "Save Points button", any ? "Show" : "Disabled", any);
    } else if (message == objectives) {
        g_Objectives.UpdateUI(m_pPackage);
    } else if (message == coopOptions) {
        // The button is left as it is in a co-op game and is both disabled and hidden in any
        // other.
        if (g_bCoopMultiplayer) return 0;
        FEObject* button = m_pPackage ? m_pPackage->FindObjectByName("Coop Options button") : nullptr;
        if (!button) {
            DebugMsg("** Can't find Coop Options button!!\n");
            return 0;
        }
        DisableButton(button);
        SetScript(m_pPackage, "Coop Options button", "Hide");
    } else {
        DebugMsg("** Don't know how to handle event %08x from package '%s'\n", message, m_name);
    }
    return 0;
}

// --- end-of-level menus --------------------------------------------------------------------------

void HandlerPauseOutro::PostToAll(unsigned int message) {
    if (m_pEngine) m_pEngine->QueueMessage(message, nullptr, m_pPackage, FEMessageTarget(FE_TARGET_ALL_PACKAGES), 0);
}

// Unlike PostToAll this names the package as the target, so without a package there is no one to
// send to and the message is dropped.
void HandlerPauseOutro::PostToPackage(unsigned int message) {
    if (m_pEngine && m_pPackage)
        m_pEngine->QueueMessage(message, nullptr, m_pPackage, FEMessageTarget(FE_TARGET_PACKAGE), 0);
}

// Saves nothing itself: it marks the pause screen as saving and swaps in the save page. The write
// happens when "Game Save Current Profile" reaches HandleSaveGameEvent, which then reads m_bSaving
// to tell that the save came from here. Callers must have chosen the player beforehand.
void HandlerPauseOutro::BeginProfileSave() {
    g_GameSettings.CalculateCumulativeStats();
    g_PauseScreen.BeginSaving();
    PostToAll(FEHashUpper("Enable_All_Inputs"));
    if (m_pShell) m_pShell->Swap("SaveProfile.fng", m_pPackage);
}

int HandlerPauseOutro::HandleEvent(unsigned int message, FEObject* object, unsigned long) {
    using namespace pause_screens;
    static const u32 setup = FEHashUpper("Setup Menu");
    static const u32 loadShell = FEHashUpper("Game Load Shell Level");
    static const u32 loadNext = FEHashUpper("Game Load Next Level");
    static const u32 historical = FEHashUpper("Game Play Historical Movie");
    static const u32 letters = FEHashUpper("Game Play Letters Movie");
    static const u32 mpReplay = FEHashUpper("MP Replay");
    static const u32 mpToMP = FEHashUpper("MP Exit To MP");
    static const u32 mpToMain = FEHashUpper("MP Exit to Main");
    static const u32 saveContinue = FEHashUpper("Save and Continue Pressed");
    static const u32 keyboard = FEHashUpper("Game Push Keyboard");
    static const u32 exitOutro = FEHashUpper("Exit Outro");
    // The save messages are dealt with first. Their names differ from those tested below, so a
    // handled save message matches no branch here and falls out at the end.
    HandleSaveGameEvent(message, object);
    const int mission = g_GameSettings.GetCurrentMission();
    const int level = g_GameSettings.GetCurrentLevel();
    // These five share the ending below: whatever level they choose, the in-game loop is told to
    // stop and the co-op save marks are cleared.
    const bool leaving = message == loadShell || message == loadNext || message == mpReplay || message == mpToMP ||
                         message == mpToMain;
    if (message == setup) {
        // Arriving at the menu ends any save still marked as running.
        g_PauseScreen.m_bSaving = 0;
        // There is no level to continue to after the last campaign level, so the button goes.
        if (mission == kCampaignMission && level == kLastCampaignLevel) SetButtonState(m_pPackage, "Continue button", "Hide", false);
        if (mission == kCoopMission && level == kLastCoopLevel)
            SetButtonState(m_pPackage, "Coop Continue Game", "Hide", false);
        else
            SetButtonState(m_pPackage, "Coop Continue Game", "Init", true);
        SetButtonState(m_pPackage, "Letters button", "Hide", false);
    } else if (leaving) {
        if (message == loadShell || message == mpToMP || message == mpToMain) {
            // Runs before the exit flag is written into the current save, and the flag then tells
            // the two multiplayer exits apart. "Game Load Shell Level" leaves that flag untouched.
            leave_for_shell();
            if (message != loadShell) g_GameSettings.Data()->currentSave.SetExitToMain(message == mpToMain);
        } else if (message == loadNext) {
            g_GameSettings.CalculateCumulativeStats();
            // The co-op campaign goes on from its first level to level 11.
            if (IsCoopProgram() && mission == kCoopMission && level == 1)
                g_GameSettings.SetNextMissionAndLevel(kCoopMission, kCoopLevelAfterFirst, 0);
            else
                g_GameSettings.SetNextMissionAndLevel(g_GameSettings.GetNextMission(), g_GameSettings.GetNextLevel(), 0);
        } else {
            g_PauseScreen.MPRestartLevel();
        }
        // The next level must already be set at this point, since clearing the flag lets the loop
        // end.
        g_PauseScreen.m_bInGameloop = 0;
        // The marks belong to the level just finished; left set, the next co-op outro would show
        // players as saved who had not done so.
        if (m_pShell) m_pShell->m_coopOutroSaved[0] = m_pShell->m_coopOutroSaved[1] = 0;
    } else if (message == historical || message == letters) {
        // The films belong to the campaign and co-op missions, and the first level of either has
        // none to show here.
        if ((mission != kCampaignMission && mission != kCoopMission) || level == 1) return 0;
        if (message == letters) {
            g_PauseScreen.PlayLettersMovie();
            return 0;
        }
        // Once either player has saved in co-op the historical film is skipped. The menu is opened
        // again after each co-op save, so this keeps the film from being started anew.
        const bool anySaved = m_pShell && (m_pShell->m_coopOutroSaved[0] || m_pShell->m_coopOutroSaved[1]);
        if (mission == kCoopMission && anySaved) return 0;
        g_PauseScreen.PlayHistoricalMovie();
    } else if (message == saveContinue) {
        // A save needs a named profile. Without a name the package is asked to open the keyboard,
        // and the "Game Push Keyboard" branch takes over from there.
        if (profile_named(0))
            BeginProfileSave();
        else
            PostToPackage(FEHashUpper("Push Virtual Keyboard"));
    } else if (message == keyboard) {
        // The previous state is kept so that the popup background is switched off afterwards only
        // if it was off before.
        const bool background = CSaveGamePopup::IsBackgroundEnabled();
        CSaveGamePopup::EnableBackground();
        CSaveGameKeyboardPopup::Instance()->CreateName();
        if (!background) CSaveGamePopup::DisableBackground();
        // The name is tested again because the player may have left the keyboard without giving
        // one. With a name the save begins; without one the inputs and button hints are brought
        // back so that the menu can be used again.
        if (profile_named(0)) {
            PostToPackage(FEHashUpper("Begin Save"));
        } else {
            for (const char* name : {"Enable_All_Inputs", "Show DPad LR", "Show X button", "Show Tri button"})
                PostToAll(FEHashUpper(name));
        }
    } else if (message == exitOutro) {
        g_PauseScreen.m_bInGameloop = 0;
    }
    return 0;
}

int HandlerPauseOutroCoop::HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) {
    using namespace pause_screens;
    static const u32 save1 = FEHashUpper("Save Profile 1");
    static const u32 save2 = FEHashUpper("Save Profile 2");
    static const u32 setup = FEHashUpper("Setup Coop Menu");
    if (message == save1 || message == save2) {
        // Must be set before the save begins: SavingPlayer falls back on m_currentPlayer in a
        // co-op game when m_coopMode is off. "Save Profile 1" selects player 0 and "Save Profile
        // 2" player 1.
        if (m_pShell) m_pShell->m_currentPlayer = message == save1 ? 0 : 1;
        BeginProfileSave();
    } else if (message == setup) {
        g_PauseScreen.m_bSaving = 0;
        const bool last = g_GameSettings.GetCurrentMission() == kCoopMission &&
                          g_GameSettings.GetCurrentLevel() == kLastCoopLevel;
        // Co-op ends at 5/8, so there the button is hidden and disabled; on other levels it is put
        // back to "Init" and enabled.
        SetButtonState(m_pPackage, "Coop Continue Game", last ? "Hide" : "Init", !last);
        const bool saved1 = m_pShell && m_pShell->m_coopOutroSaved[0];
        const bool saved2 = m_pShell && m_pShell->m_coopOutroSaved[1];
        // The text names whoever has yet to save: with only the first player marked, the label
        // ending in P2 is used. With both marked it is the plain continue text, and with neither
        // it is the one for going on without saving.
        const char* label = saved1 && saved2 ? "COOP_ENDOFLEVEL_CONTINUE"
                            : saved1         ? "COOP_ENDOFLEVEL_CONTINUE_P2"
                            : saved2         ? "COOP_ENDOFLEVEL_CONTINUE_P1"
                                             : "CONTINUE_WITHOUT_SAVING";
        // No shell, no localizer or no such string all give a null text, which leaves the button's
        // old wording in place and logs the label.
        const FEWideString* text =
            m_pShell && m_pShell->m_pLocalizer ? m_pShell->m_pLocalizer->GetString(label, GetCurrentLanguage()) : nullptr;
        if (text)
            SetObjectString(m_pPackage, "Coop Continue Game", text);
        else
            DebugMsg("outro: no text for %s\n", label);
        SetButtonState(m_pPackage, "Letters button", "Hide", false);
    } else {
        // The rest is shared with the single-player menu, including the save messages, which the
        // base handler passes to HandleSaveGameEvent.
        return HandlerPauseOutro::HandleEvent(message, object, controlMask);
    }
    return 0;
}

// --- leaderboard ---------------------------------------------------------------------------------

int HandlerLeaderboard::TeamMode() {
    // Gives 0 without teams, 1 for team play and 2 for team play with friendly fire. Friendly fire
    // alone still gives 0, as the team bit is tested first.
    const SCoreGameSettings* data = g_GameSettings.Data();
    const u32 modes = data ? data->modeFlags : 0;
    if (!(modes & MODE_TEAM_DEATHMATCH)) return 0;
    return (modes & MODE_FRIENDLY_FIRE) ? 2 : 1;
}

// Builds one row per player and then one per bot, in that order.
std::vector<HandlerLeaderboard::Player> HandlerLeaderboard::CollectPlayers() {
    std::vector<Player> rows;
    const SCoreGameSettings* data = g_GameSettings.Data();
    auto add = [&](IMovingSceneNode* node) {
        if (!node) return;
        // Starts at zero, so a node whose index lies outside the match slots is still listed, with
        // no kills or deaths.
        Player p{};
        std::snprintf(p.name, sizeof p.name, "%s", node->GetName() ? node->GetName() : "");
        // Squeezed to 0 or 1 because the team is used as an index into the two team totals.
        p.team = node->GetTeam() ? 1 : 0;
        const int index = node->GetPlayerIndex();
        if (data && index >= 0 && index < MATCH_SLOTS) {
            const SDMStats& counters = data->dmStats[index];
            p.deaths = counters.deaths;
            p.kills = counters.score;
            p.teamKills = counters.teamKills;
        }
        // Numbers the rows as they are added, with missing nodes skipped, so the values are unique
        // and can settle ties in the sort.
        p.entry = static_cast<s32>(rows.size());
        rows.push_back(p);
    };
    for (int i = 0; i < g_NumPlayers && i < g_scene.NumPlayers(); ++i)
        add(g_scene.GetPlayer(i));
    for (int i = 0; i < g_NumBotsCreated; ++i)
        add(ObjectCreationBotAt(i));
    return rows;
}

int HandlerLeaderboard::LeadingTeam(const Team teams[2]) {
    // A tie goes to team 0. If the chosen team has no players the other one leads: at 0 kills each
    // with team 0 empty, the first pick is 0 and the next line turns it to 1.
    int lead = teams[0].kills < teams[1].kills ? 1 : 0;
    if (teams[lead].players == 0) lead = 1 - lead;
    return lead;
}

void HandlerLeaderboard::fillNumString(const char* object, int value, bool isLimit) {
    char text[16];
    pause_screens::leaderboard_number(text, sizeof text, value, isLimit);
    SetObjectString(m_pPackage, object, text);
}

// Counterpart of fillNumString for a text inside a group: the group is looked up first, and an
// object that is missing or is no group is skipped.
void HandlerLeaderboard::fillNumGroupString(const char* group, const char* child, int value, bool isLimit) {
    char text[16];
    pause_screens::leaderboard_number(text, sizeof text, value, isLimit);
    FEObject* object = m_pPackage ? m_pPackage->FindObjectByName(group) : nullptr;
    if (FEGroup* g = object ? object->AsGroup() : nullptr) SetGroupString(g, child, text);
}

void HandlerLeaderboard::drawPlayerData(int row, const Player& player) {
    // Rows count from 0 but the page's objects count from 1, so row 0 fills "Player1", "Kills 1"
    // and so on.
    const int n = row + 1;
    const SCoreGameSettings* data = g_GameSettings.Data();
    const int limit = data ? data->killLimit : 0;
    char name[32];
    std::snprintf(name, sizeof name, "Bar %d", n);
    SetScript(m_pPackage, name, "Show");
    std::snprintf(name, sizeof name, "Player %d Group", n);
    SetScript(m_pPackage, name, "Show");
    std::snprintf(name, sizeof name, "Player%d", n);
    SetObjectString(m_pPackage, name, player.name);
    std::snprintf(name, sizeof name, "Kills %d", n);
    fillNumString(name, player.kills, false);
    std::snprintf(name, sizeof name, "Deaths %d", n);
    fillNumString(name, player.deaths, false);
    std::snprintf(name, sizeof name, "Max %d", n);
    fillNumString(name, limit, true);
    // The team page has a team-kill column where the other page shows an icon for the side.
    // m_teamMode must be set by Draw before this runs.
    if (m_teamMode) {
        std::snprintf(name, sizeof name, "Team Kills %d", n);
        fillNumString(name, player.teamKills, false);
        SetScript(m_pPackage, name, "Show");
    } else {
        std::snprintf(name, sizeof name, "%s%d", player.team == 1 ? "IconJap" : "IconAllied", n);
        SetScript(m_pPackage, name, "Show");
    }
}

void HandlerLeaderboard::drawTeamTotals(int team, int row, const Team& record) {
    const SCoreGameSettings* data = g_GameSettings.Data();
    const int limit = data ? data->killLimit : 0;
    char group[24], script[24];
    std::snprintf(group, sizeof group, "Team %d Group", team);
    // The script name carries the row at which the totals are placed: row 3 plays "3 Leader".
    std::snprintf(script, sizeof script, "%d Leader", row);
    SetScript(m_pPackage, group, script);
    fillNumGroupString(group, "Team Frags", record.kills, false);
    fillNumGroupString(group, "Team Deaths", record.deaths, false);
    fillNumGroupString(group, "Team Kills", record.teamKills, false);
    fillNumGroupString(group, "Team Frags Max", limit, true);
}

// Takes the list by value because it sorts it. The totals come first since they decide which team
// leads, and the sort needs that to put the leading team on top.
void HandlerLeaderboard::Draw(std::vector<Player> players) {
    m_teamMode = TeamMode();
    Team teams[2] = {};
    for (const Player& p : players) {
        Team& t = teams[p.team ? 1 : 0];
        t.deaths += p.deaths;
        t.kills += p.kills;
        t.teamKills += p.teamKills;
        ++t.players;
    }
    // -1 switches off the team rule in the sort, which leaves a single ranking for all players.
    const int lead = m_teamMode ? LeadingTeam(teams) : -1;
    std::sort(players.begin(), players.end(), [lead](const Player& a, const Player& b) {
        // The team outranks the score: with team 1 leading, its player with 2 kills stands above a
        // team 0 player with 10. This keeps each team together, which the row numbering below
        // relies on.
        if (lead >= 0 && (a.team == lead) != (b.team == lead)) return a.team == lead;
        if (a.kills != b.kills) return a.kills > b.kills;
        if (a.deaths != b.deaths) return a.deaths < b.deaths;
        if (a.teamKills != b.teamKills) return a.teamKills < b.teamKills;
        // The last tie-break gives a fixed order to equal scores, which std::sort alone does not
        // promise.
        return a.entry < b.entry;
    });
    char name[24];
    int row = 0;
    if (m_teamMode) {
        SetScript(m_pPackage, "TeamFrag", "Show");
        const int other = 1 - lead;
        // With k players in the leading team, rows 0 to k - 1 are theirs and row k is kept for the
        // other team's totals. For k = 3 those totals use "3 Leader" and "Bar 4".
        const int k = teams[lead].players;
        drawTeamTotals(lead, 0, teams[lead]);
        if (teams[other].players > 0) {
            drawTeamTotals(other, k, teams[other]);
            std::snprintf(name, sizeof name, "%d Leader", k);
            SetScript(m_pPackage, "Team 2 Gray", name);
            std::snprintf(name, sizeof name, "Bar %d", k + 1);
            SetScript(m_pPackage, name, "Show");
        }
        for (size_t i = 0; i < players.size(); ++i) {
            // The sort leaves at most one change of team, so one row is skipped. With three
            // leaders the next player goes to row 4, not 3.
            if (i > 0 && players[i].team != players[i - 1].team) ++row; // the other team's totals
            drawPlayerData(row++, players[i]);
        }
    } else {
        for (const Player& p : players)
            drawPlayerData(row++, p);
    }
    // By now row equals the number of rows used, which is also the 1-based number of the last bar.
    std::snprintf(name, sizeof name, "Bar %d", row);
    SetScript(m_pPackage, name, "Last");
}

int HandlerLeaderboard::HandleEvent(unsigned int message, FEObject*, unsigned long controlMask) {
    // `shooter_coop` has no leaderboard.
    if (IsCoopProgram()) return 0;
    static const u32 draw = FEHashUpper("Draw Leaderboard");
    static const u32 open = FEHashUpper("Open Leaderboard");
    if (message == draw) {
        Draw(CollectPlayers());
    } else if (message == open) {
        if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_DRUM_SELECT);
        // The overlay is chosen from the mode flags at the moment of opening; Draw reads them
        // again when it fills the page.
        if (m_pEngine)
            m_pEngine->QueuePackagePush(TeamMode() ? "MPLeaderboardOverlayTeam.fng" : "MPLeaderboardOverlay.fng",
                                        m_pPackage, controlMask);
    }
    return 0;
}

// --- briefing and history ------------------------------------------------------------------------

int HandlerPauseBriefingOverlay::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    static const u32 setup = FEHashUpper("Setup Menu");
    if (message != setup) return 0;
    // The kind comes from the page's file name, compared without regard to case. If neither name
    // matches, m_kind keeps the value it had.
    if (strcasecmp(m_name, "BriefingOverlay.fng") == 0) m_kind = BRIEFING;
    if (strcasecmp(m_name, "HistoryOverlay.fng") == 0) m_kind = HISTORY;
    // History is tested first, so a history page uses the same labels in co-op as in single
    // player.
    const char* format = m_kind == HISTORY ? "HISTORY_TEXT%d_%d"
                         : g_bCoopMultiplayer ? "BRIEFING_TEXT_COOP%d_%d"
                                              : "BRIEFING_TEXT%d_%d";
    const int level = g_GameSettings.GetCurrentLevel();
    const FELocalizer* localizer = m_pShell ? m_pShell->m_pLocalizer : nullptr;
    char label[40], object[16];
    for (int i = 1; i <= NUM_LINES; ++i) {
        std::snprintf(object, sizeof object, "text %d", i);
        // Pages may have fewer text objects than NUM_LINES; a missing one is passed over and the
        // numbering goes on.
        if (!m_pPackage || !m_pPackage->FindObjectByName(object)) continue;
        std::snprintf(label, sizeof label, format, i, level);
        const FEWideString* text = localizer ? localizer->GetString(label, GetCurrentLanguage()) : nullptr;
        // A line without a string is blanked, so the page doesn't keep whatever the object held
        // before.
        if (text)
            SetObjectString(m_pPackage, object, text);
        else
            SetObjectString(m_pPackage, object, "");
    }
    return 0;
}
