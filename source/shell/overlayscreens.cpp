// The statistics screen, the campaign map and the citation case.
#include "source/shell/overlayscreens.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/felocalizer.h"
#include "source/game_logic/gamesettings.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"

#include <array>
#include <cstdio>

namespace overlay_screens {

// Mission numbers as `GetCurrentMission` reports them; the campaign map also passes them to
// `GetPlayersFinishedLevelSuccessfully` for the last level of the chain.
constexpr int kCampaignMission = 1;
constexpr int kCoopMission = 5;
constexpr int kSkuGerman = 3; // hit locations are not shown there
// A bonus count of exactly this value is a marker, not a total: the statistics screen then blanks
// the number and plays "Invalid".
constexpr int kNoBonusObjectives = 11;
constexpr int kAircraftLevels[] = {1, 11};

// Either flag is enough, so the second profile name also appears when only the global is set or
// when there is no shell.
bool coop_shell(const ShellManager* shell) {
    return g_bCoopMultiplayer || (shell && shell->m_coopMode);
}

void set_number(FEPackage* package, const char* name, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    PackageHandler::SetObjectString(package, name, text);
}

// Ratings 1 to 3 pick a medal; 0 and anything out of range fall back to "No Star".
const char* star_script(int stars) {
    switch (stars) {
    case 1: return "Bronze Star";
    case 2: return "Silver Star";
    case 3: return "Gold Star";
    default: return "No Star";
    }
}

bool aircraft_level(int level) {
    for (int l : kAircraftLevels)
        if (level == l) return true;
    return false;
}

} // namespace overlay_screens

// --- statistics ----------------------------------------------------------------------------------

int HandlerStatsScreen::AccuracyPercent(int shots, int hits) {
    // With no shots fired there is nothing to divide by, so the screen shows 0%.
    if (shots <= 0) return 0;
    // Widened before the multiplication so that a large hit count times 100 cannot overflow an
    // int. The division drops the fraction: 7 hits from 9 shots give 700 / 9 = 77.
    const long long percent = static_cast<long long>(hits) * 100 / shots;
    // More hits than shots would pass 100, so the result is held to 0-100.
    return percent > 100 ? 100 : percent < 0 ? 0 : static_cast<int>(percent);
}

// Must run before `UpdatePlayerStats`, which reads `m_aircraftLevel` to choose its labels, blanks
// and stars. Cumulative figures belong to the level highlighted on the map, so the shell supplies
// it (no shell means false). Otherwise the current mission and level decide, and level 1 or 11 of
// another mission does not count.
void HandlerStatsScreen::CheckToSeeIfSpecialAircraftStatsAreNeeded(bool cumulative) {
    using namespace overlay_screens;
    m_aircraftLevel = false;
    if (cumulative) {
        m_aircraftLevel = m_pShell && aircraft_level(m_pShell->m_highlightedLevel);
        return;
    }
    const int mission = g_GameSettings.GetCurrentMission();
    m_aircraftLevel = (mission == kCampaignMission || mission == kCoopMission) &&
                      aircraft_level(g_GameSettings.GetCurrentLevel());
}

void HandlerStatsScreen::UpdatePlayerStats(FEPackage* package, bool cumulative, bool withStars, bool, bool) {
    using namespace overlay_screens;
    // Zeroed first, so an entry the settings do not fill in shows as 0.
    SLevelStats stats{};
    if (cumulative)
        g_GameSettings.GetTotalStatsForLevel(stats);
    else
        g_GameSettings.GetLevelStats(stats);
    const s32* v = stats.values;

    set_number(package, "Objectives Completed value", v[LEVELSTAT_OBJECTIVES]);
    if (v[LEVELSTAT_BONUS_OBJECTIVES] == kNoBonusObjectives) {
        SetScript(package, "Bonus Objectives Completed", "Invalid");
        SetObjectString(package, "Bonus Objectives value", "");
    } else {
        SetScript(package, "Bonus Objectives Completed", "Show");
        set_number(package, "Bonus Objectives value", v[LEVELSTAT_BONUS_OBJECTIVES]);
    }
    const int shots = v[LEVELSTAT_SHOTS_FIRED];
    const int hits = v[LEVELSTAT_HITS];
    set_number(package, "Shots Fired value", shots);
    set_number(package, "Hits value", hits);
    // The hit and shot numbers were written just above; on an aircraft level they are blanked
    // again together with their labels, so this has to follow those writes.
    if (m_aircraftLevel) {
        for (const char* name : {"Accuracy value", "Accuracy label", "Hits value", "Hits label", "Shots Fired label",
                                 "Shots Fired value"})
            SetObjectString(package, name, "");
        // The kills label changes only if the text is found; without a localizer or an entry it
        // keeps what the package shows and a debug line is logged.
        const FEWideString* planes = m_pShell && m_pShell->m_pLocalizer
                                         ? m_pShell->m_pLocalizer->GetString("ENEMY_PLANES_SHOT_DOWN", GetCurrentLanguage())
                                         : nullptr;
        if (planes)
            SetObjectString(package, "Enemies killed label", planes);
        else
            DebugMsg("stats: no text for ENEMY_PLANES_SHOT_DOWN\n");
    } else {
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", AccuracyPercent(shots, hits));
        SetObjectString(package, "Accuracy value", text);
    }
    set_number(package, "Hits Taken value", v[LEVELSTAT_HITS_TAKEN]);
    set_number(package, "Enemies Killed value", v[LEVELSTAT_ENEMIES_KILLED]);

    // The order must match the seven consecutive statistics from `LEVELSTAT_LOCATIONS`, since
    // entry i of both tables is paired with that offset.
    static const char* const values[] = {"Head value",     "Torso value",     "Groin value",    "Left Leg value",
                                         "Left Arm value", "Right Leg value", "Right Arm value"};
    static const char* const labels[] = {"Head Shots label",     "Torso Shots label",     "Groin Shots label",
                                         "Left Leg Shots label", "Left Arm Shots label", "Right Leg Shots label",
                                         "Right Arm Shots label"};
    const bool noLocations = g_GameSettings.GetSkuType() == kSkuGerman || m_aircraftLevel;
    for (int i = 0; i < 7; ++i) {
        if (noLocations) {
            SetObjectString(package, values[i], "");
            SetObjectString(package, labels[i], "");
        } else {
            set_number(package, values[i], v[LEVELSTAT_LOCATIONS + i]);
        }
    }
    DebugMsg("Shotsfired:  %d", shots);
    DebugMsg(" Hits: %d\n", hits);

    const SCoreGameSettings* data = g_GameSettings.Data();
    // Without settings data the game counts as not co-op. In co-op, or when no stars were asked
    // for, the star and citation scripts are left untouched.
    const bool coop = data && (data->modeFlags & MODE_COOP) != 0;
    if (!withStars || coop) return;
    int accuracy = 0, hitsTaken = 0, bonus = 0;
    const bool all = g_GameSettings.CalculatePerformanceRating(accuracy, hitsTaken, bonus);
    // Accuracy and hits taken are not rated on aircraft levels, so both show "No Star". The
    // citation text still follows `all`, which was worked out before this.
    if (m_aircraftLevel) accuracy = hitsTaken = 0;
    SetScript(package, "Accuracy star", star_script(accuracy));
    SetScript(package, "Hits star", star_script(hitsTaken));
    SetScript(package, "Bonus star", star_script(bonus));
    SetScript(package, "Citation Awarded text", all ? "Show" : "Hide");
}

int HandlerStatsScreen::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace overlay_screens;
    static const u32 cumulative = FEHashUpper("Get Cumulative Stats");
    static const u32 update = FEHashUpper("Update Player Stats");
    static const u32 complete = FEHashUpper("Update Player Stats Level Complete");
    static const u32 outro = FEHashUpper("Switch to Outro");
    if (message == cumulative) {
        CheckToSeeIfSpecialAircraftStatsAreNeeded(true);
        UpdatePlayerStats(m_pPackage, true, false, false, false);
        SetObjectString(m_pPackage, "Profile Name text", g_GameSettings.GetNameFromSettings(0));
        if (coop_shell(m_pShell)) SetObjectString(m_pPackage, "Profile2 Name text", g_GameSettings.GetNameFromSettings(1));
    } else if (message == update || message == complete) {
        CheckToSeeIfSpecialAircraftStatsAreNeeded(false);
        UpdatePlayerStats(m_pPackage, false, message == complete, false, false);
    } else if (message == outro) {
        // Split-screen play shares the co-op outro; either global selects it, and the shell's own
        // co-op flag is not consulted.
        const bool coopOutro = g_bCoopMultiplayer || g_bInMultiplayerMode;
        QueueMessage(FEHashUpper(coopOutro ? "Load Coop Outro" : "Load Single Player Outro"));
    }
    return 0;
}

// --- the campaign map ----------------------------------------------------------------------------

signed char HandlerMapOverlay::s_nextLevel[NUM_LEVELS] = {0, 11, 3, 4, 5, 7, 0, 8, 9, 0, 0, 2};

// Walks 1, 11, 2, 3, 4, 5, 7, 8, 9. A result of 0 means the end of the chain, a level outside it
// (6 or 10), or an index out of range.
int HandlerMapOverlay::NextLevel(int level) {
    return level >= 0 && level < NUM_LEVELS ? s_nextLevel[level] : 0;
}

// The successor of level 8 is set again at every message because the table is static and the
// shell's mode can change between messages; both handlers below rely on it.
int HandlerMapOverlay::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace overlay_screens;
    static const u32 query = FEHashUpper("Query For Unlocked Levels");
    static const auto highlighted = [] {
        std::array<u32, NUM_LEVELS> hashes{};
        char name[32];
        // Entry 0 stays zero and is never compared, as the matching loop also starts at 1.
        for (int n = 1; n < NUM_LEVELS; ++n) {
            std::snprintf(name, sizeof name, "Highlighted Level is %d", n);
            hashes[n] = FEHashUpper(name);
        }
        return hashes;
    }();
    // The co-op chain ends at level 8.
    s_nextLevel[8] = m_pShell && m_pShell->m_coopMode ? 0 : 9;
    if (message == query) {
        QueryUnlockedLevels();
        return 0;
    }
    for (int n = 1; n < NUM_LEVELS; ++n)
        if (message == highlighted[n]) Highlight(n);
    return 0;
}

// The level stored in the shell is what the statistics screen later uses for cumulative figures.
// The right arrow needs a successor that is already unlocked, so in co-op it is hidden on level 8.
void HandlerMapOverlay::Highlight(int level) {
    if (m_pShell) m_pShell->m_highlightedLevel = level;
    const int next = NextLevel(level);
    SetScript(m_pPackage, "arrow_right", next && g_GameSettings.HasBeenUnlocked(next) ? "Show" : "Hide");
    SetScript(m_pPackage, "arrow_left", level < 2 ? "Hide" : "Show");
}

// Sets each button on the chain from the unlock state. With levels 1 and 11 unlocked and 2 still
// locked, button 01 gets "Show_Allied", button 11 "Make_Active_Button", and the rest are disabled.
// Buttons of levels outside the chain are not touched.
void HandlerMapOverlay::QueryUnlockedLevels() {
    using namespace overlay_screens;
    static const u32 allied = FEHashUpper("Show_Allied");
    static const u32 active = FEHashUpper("Make_Active_Button");
    const bool coop = m_pShell && m_pShell->m_coopMode;
    // Comes before the walk, which asks whether level 1 is unlocked like any other level.
    g_GameSettings.UnlockLevel(1, false);
    if (coop) {
        SetObjectString(m_pPackage, "Coop Profile Name 1", g_GameSettings.GetNameFromSettings(0));
        SetObjectString(m_pPackage, "Coop Profile Name 2", g_GameSettings.GetNameFromSettings(1));
    } else {
        SetObjectString(m_pPackage, "Profile Name", g_GameSettings.GetNameFromSettings(0));
    }
    // Addresses the message to one button; a missing engine, package or button is skipped.
    auto send = [this](FEObject* button, u32 message) {
        if (m_pEngine && m_pPackage && button) m_pEngine->QueueMessage(message, nullptr, m_pPackage, button, 0);
    };
    char name[24];
    // The chain has no loops; the bound keeps a damaged table from walking for ever.
    int level = 1;
    for (int steps = 0; level != 0 && steps < NUM_LEVELS; ++steps, level = NextLevel(level)) {
        std::snprintf(name, sizeof name, "Proxy Button %02d", level);
        FEObject* button = m_pPackage ? m_pPackage->FindObjectByName(name) : nullptr;
        if (!g_GameSettings.HasBeenUnlocked(level)) {
            if (button) DisableButton(button);
            // Goes on to the next level rather than stopping, so every later button on the chain
            // is disabled too.
            continue;
        }
        const int next = NextLevel(level);
        // The last level has no successor whose unlocking would show it was beaten, so the
        // finished record is asked instead. "Make_Active_Button" is queued first and "Show_Allied"
        // follows only if it was finished.
        if (next == 0) {
            send(button, active);
            if (g_GameSettings.GetPlayersFinishedLevelSuccessfully(coop ? kCoopMission : kCampaignMission, level))
                send(button, allied);
        } else {
            send(button, g_GameSettings.HasBeenUnlocked(next) ? allied : active);
        }
        if (button) EnableButton(button);
    }
}

// --- citations -----------------------------------------------------------------------------------

int HandlerCitationsOverlay::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    static const u32 status = FEHashUpper("Get Citation Status");
    if (message != status) return 0;
    SetProfileNameOnScreen(0);
    bool any = false;
    char name[24];
    for (int n = 1; n <= NUM_CITATIONS; ++n) {
        const bool held = g_GameSettings.HasCitation(n);
        any = any || held;
        // The precision pads to two digits, so 1 becomes "Citation01".
        std::snprintf(name, sizeof name, "Citation%.2d", n);
        SetScript(m_pPackage, name, held ? "Show" : "Hide");
    }
    // Set either way, so the text disappears again once a citation is held.
    SetScript(m_pPackage, "No Citations Text", any ? "Hide" : "Show");
    return 0;
}
