// The main menu, special features, level screens, film galleries and the bonus screen.
#include "source/shell/hubscreens.h"

#include "source/FEEngine/feengine.h"
#include "source/GameCube/discchecks.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/shell/overlayscreens.h"
#include "source/shell/shellmanager.h"
#include "source/sound/soundsystem.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace hub_screens {

constexpr int kCampaignMission = 1;
constexpr int kCoopMission = 5;
constexpr u8 kCampaignGameKind = 1;
constexpr u8 kCoopGameKind = 5;
// Stands in pauseController for "no port", as that field is written as an unsigned byte and cannot
// hold -1.
constexpr u8 kNoPort = 255;
constexpr int kCoopPlayers = 2;
constexpr int kFilmOnlyFromItsButton = 6; // "Play All" leaves this film out
constexpr int kPlayableButtons = 10;      // "Play Movie" answers buttons 1-10

// Mode flags a return to the main menu clears: multiplayer, co-op, team deathmatch.
constexpr u32 kSinglePlayerClears = MODE_MULTIPLAYER | MODE_COOP | MODE_TEAM_DEATHMATCH;

// In the shell after a split-screen or co-op game, or choosing co-op now: the screens show the
// players of that game.
bool several_players(const ShellManager& shell) {
    return shell.m_coopMode || (g_GameSettings.CurrentLevelIsShell() && !g_GameSettings.WasLastGameSinglePlayer());
}

// A missing package or button leaves the current selection as it is.
void make_current(FEEngine* engine, FEPackage* package, const char* name) {
    if (!package) return;
    if (FEObject* button = package->FindObjectByName(name)) package->SetCurrentButton(engine, button, true);
}

// The index of the sender's name hash among the first `count` hashes; -1 when absent.
int sender_index(const FEObject* sender, const u32* hashes, int count) {
    // Returning -1 for a missing sender lets callers treat it like a sender that is not in the
    // list.
    if (!sender) return -1;
    for (int i = 0; i < count; ++i)
        if (hashes[i] == sender->nameHash) return i;
    return -1;
}

} // namespace hub_screens

// --- main menu and special features --------------------------------------------------------------

int HandlerMainMenu::HandleEvent(unsigned int message, FEObject* object, unsigned long) {
    using namespace hub_screens;
    static const u32 setup = FEHashUpper("Setup Main Menu");
    // The save and query families see each message before the set-up below and the film family
    // sees it after. Their results are not used.
    HandleSaveGameEvent(message, object);
    HandleFEQueries(message, object);
    if (message == setup) {
        SetProfileNameOnScreen(0);
        SetButtonState(m_pPackage, "Special Features tab", "Hide", false);
        SetButtonState(m_pPackage, "Credits button", "Show", true);
        const bool languages = g_GameSettings.GetSkuType() == SKU_MULTI;
        SetButtonState(m_pPackage, "Language Button", languages ? "Show" : "Hide", languages);
        // The mode and the player count are held both in these globals and in the persistent game
        // data, so both are put back. In the data only the three mode bits are cleared and the
        // other flags survive.
        g_bTeamDM = 0;
        g_bInMultiplayerMode = 0;
        g_bCoopMultiplayer = 0;
        g_NumPlayers = 1;
        if (SCoreGameSettings* data = g_GameSettings.Data()) {
            data->numPlayers = 1;
            data->modeFlags &= ~kSinglePlayerClears;
        }
        g_inputMgr.CheckControllers(false);
    }
    HandleMovieEvent(message, object);
    return 0;
}

int HandlerSpecialFeatures::HandleEvent(unsigned int message, FEObject* object, unsigned long) {
    static const u32 setup = FEHashUpper("Setup Menu");
    if (message == setup) SetProfileNameOnScreen(0);
    HandleMovieEvent(message, object);
    return 0;
}

// --- level screens -------------------------------------------------------------------------------

int HandlerLevelMenu::LevelOfPackage(const char* name) {
    if (!name) return -1;
    // Dropping the prefix lets one parser serve both families. "CoopLevel07.fng" becomes
    // "Level07.fng", then "07.fng", and gives 0 * 10 + 7 = 7.
    if (strncasecmp(name, "Coop", 4) == 0) name += 4;
    if (strncasecmp(name, "Level", 5) != 0) return -1;
    name += 5;
    // The tests run left to right and stop at the first failure, so a name that ends early is not
    // read past its terminator. The casts are needed because isdigit is undefined for negative
    // char values. "Level011.fng" fails here, as "1.fng" is left where ".fng" is required.
    if (!std::isdigit(static_cast<unsigned char>(name[0])) || !std::isdigit(static_cast<unsigned char>(name[1])) ||
        strcasecmp(name + 2, ".fng") != 0)
        return -1;
    const int level = (name[0] - '0') * 10 + (name[1] - '0');
    return (level >= 1 && level <= CShellMovieSettings::NUM_LEVELS) ? level : -1;
}

int HandlerLevelMenu::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace hub_screens;
    static const u32 setup = FEHashUpper("Setup Level Menu");
    static const u32 launch = FEHashUpper("Launch Level");
    // The place in this array is cast to EMovieType further down, so the order must follow the
    // values of that enumeration and there must be an entry for each of the NUM_KINDS kinds.
    static const u32 films[] = {FEHashUpper("Play Historical"), FEHashUpper("Play Veteran"),
                                FEHashUpper("Play Animatic"), FEHashUpper("Play Letter")};
    if (!m_pShell) return 0;
    ShellManager& shell = *m_pShell;
    if (message == setup) {
        // A package name without a level leaves m_level alone, so a level set earlier stays in
        // force.
        if (const int level = LevelOfPackage(m_name); level > 0) m_level = level;
        if (several_players(shell)) {
            // Recorded at set-up already, not only at launch. The co-op options screen reads the
            // next mission when it starts the game and falls back to level 1 if it is not the
            // co-op one.
            if (m_level > 0) g_GameSettings.SetNextMissionAndLevel(kCoopMission, static_cast<unsigned>(m_level), 0);
            Set2ProfileNamesOnScreen();
        } else {
            SetProfileNameOnScreen(0);
        }
        for (const char* button : {"Letter Button", "Veteran Interview Button", "Animatic Button", "Historical Movie"})
            SetButtonState(m_pPackage, button, "Hide", false);
        // The next level of the campaign order is offered once the profile has unlocked it (by
        // finishing this one).
        const int next = HandlerMapOverlay::NextLevel(m_level);
        // The test of next comes first, so the profile is asked only about a positive level
        // number. With several players the button stays hidden whatever is unlocked.
        const bool offered = next > 0 && !several_players(shell) && g_GameSettings.HasBeenUnlocked(next);
        SetButtonState(m_pPackage, "Next Level button", offered ? "Show" : "Hide", offered);
        // Accept goes on to it; START still launches this level.
        if (offered) make_current(m_pEngine, m_pPackage, "Next Level button");
    } else if (message == launch) {
        // Without a set-up the screen does not know its level: nothing to launch.
        if (m_level < 1) {
            DebugMsg("%s: Launch Level without a level\n", m_name);
            return 0;
        }
        // A co-op launch is one the co-op set-up screens prepared; otherwise the campaign's level.
        const bool coop = shell.m_coopMode != 0;
        const int mission = coop ? kCoopMission : kCampaignMission;
        if (!LevelExistsOnCurrentDisc(mission, m_level)) SwapDiscs(1);
        DebugMsg("%s: Launch Level %d_%d\n", m_name, mission, m_level);
        g_GameSettings.SetNextMissionAndLevel(static_cast<unsigned>(mission), static_cast<unsigned>(m_level), 0);
        SCoreGameSettings* data = g_GameSettings.Data();
        // Both branches settle the co-op bit explicitly, so the flags of an earlier game cannot
        // carry over into this launch.
        data->modeFlags &= ~MODE_MULTIPLAYER;
        if (coop) {
            data->modeFlags |= MODE_COOP;
            data->gameKind = kCoopGameKind;
            data->numPlayers = kCoopPlayers;
            // Taken from the ready mask because the joined mask says less here: the co-op join
            // screen sets its two low bits as it opens, while it clears the low four of the ready
            // mask.
            data->joinedPlayers = shell.m_readyMask;
        } else {
            data->modeFlags &= ~MODE_COOP;
            data->gameKind = kCampaignGameKind;
            // A launch no pad accepted (START) locks no port.
            const int pad = shell.GetIndexPadLastPressedAccept();
            // The port is kept signed so that "none" can be told from a real one. Port 2 is stored
            // as 2, and -1, whether from a missing pad or from GetPortNum, is stored as 255.
            const s8 port = pad >= 0 ? g_inputMgr.GetPortNum(static_cast<unsigned char>(pad)) : -1;
            data->pauseController = port >= 0 ? static_cast<u8>(port) : kNoPort;
        }
        // Raised last, when the mission, level, flags and players of the next game are all
        // written.
        g_GameFlow.m_bExitLevel = 1;
    } else {
        // Any message that is neither set-up nor launch is compared with the film messages, and
        // one that matches none does nothing.
        for (int kind = 0; kind < CShellMovieSettings::NUM_KINDS; ++kind)
            if (message == films[kind]) {
                // The eleventh level has no films of its own: it shows the first level's.
                const int level = m_level == CShellMovieSettings::NUM_LEVELS ? 1 : m_level;
                shell.PlayMovie(static_cast<EMovieType>(kind), level, true);
            }
    }
    return 0;
}

// --- film galleries ------------------------------------------------------------------------------

HandlerMovieMenu::HandlerMovieMenu() {
    char name[24];
    for (int i = 0; i < NUM_BUTTONS; ++i) {
        // The precision .2 pads with a zero, so the names run from "button 01" to "button 11".
        // They must match the names in the package, since senders are recognised by these hashes.
        std::snprintf(name, sizeof name, "button %.2d", i + 1);
        m_buttons[i] = FEHashUpper(name);
    }
}

int HandlerMovieMenu::HandleEvent(unsigned int message, FEObject* object, unsigned long) {
    using namespace hub_screens;
    static const u32 setup = FEHashUpper("Setup Menu");
    static const u32 playMovie = FEHashUpper("Play Movie");
    static const u32 playAll = FEHashUpper("Play All");
    if (!m_pShell) return 0;
    if (message == setup) {
        Setup();
    } else if (message == playMovie) {
        const int index = sender_index(object, m_buttons, kPlayableButtons);
        // The index counts from zero and films from one, so "button 03" is index 2 and plays film
        // 3. Another sender gives -1 and plays nothing.
        if (index >= 0) Play(index + 1, true);
    } else if (message == playAll) {
        // The sound is paused once around the whole run, which is why Play is passed false for
        // each film. Leaving the loop by break still reaches the call that resumes it.
        SOUND_PauseAll(true);
        for (int n = 1; n <= NUM_AVAILABLE; ++n) {
            // Availability is what the last Setup found. Before any set-up every entry is false
            // and nothing plays.
            if (n == kFilmOnlyFromItsButton || !m_available[n - 1]) continue;
            if (!Play(n, false)) break;
        }
        SOUND_PauseAll(false);
    }
    return 0;
}

void HandlerMovieMenu::Setup() {
    using namespace hub_screens;
    SetProfileNameOnScreen(0);
    const SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    u32 canisters = 0;
    bool byCanister = false;
    // The package name picks the film type and how films are unlocked. Interviews and animatics go
    // by canister bits, letters and historical films by finished campaign levels. A name not
    // recognised counts as the historical gallery.
    if (strcasecmp(m_name, "Animatics.fng") == 0) {
        m_type = MOVIE_ANIM;
        canisters = profile->animaticCanisters;
        byCanister = true;
    } else if (strcasecmp(m_name, "VeteranInterviews.fng") == 0) {
        m_type = MOVIE_VETERAN;
        canisters = profile->interviewCanisters;
        byCanister = true;
    } else if (strcasecmp(m_name, "LettersFromHome.fng") == 0) {
        m_type = MOVIE_LETTER;
    } else {
        m_type = MOVIE_HISTORICAL;
    }
    bool any = false;
    for (int n = 1; n <= NUM_AVAILABLE; ++n) {
        // Bit n belongs to film n and bit 0 is not used. A canister value of 0x0A has bits 1 and 3
        // set and so unlocks films 1 and 3.
        m_available[n - 1] = byCanister ? ((canisters >> n) & 1u) != 0
                                        : g_GameSettings.GetPlayersFinishedLevelSuccessfully(kCampaignMission, n);
        any = any || m_available[n - 1];
    }

    char name[24];
    // Each call overwrites the one shared buffer, so the returned name is good only until the next
    // call.
    const auto buttonName = [&name](int n) {
        std::snprintf(name, sizeof name, "button %.2d", n);
        return name;
    };
    if (any) {
        SetButtonState(m_pPackage, "No Movies text", "Hide", false);
        int first = 0;
        for (int n = 1; n <= NUM_AVAILABLE; ++n) {
            // When at least one film is unlocked, the locked ones remain as disabled buttons. They
            // are hidden only when there is nothing to play at all.
            SetButtonState(m_pPackage, buttonName(n), m_available[n - 1] ? "Unhighlighted" : "Disabled", m_available[n - 1]);
            if (m_available[n - 1] && !first) first = n;
        }
        // At least one film is available in this branch, so first has been set to the lowest such
        // number and cannot be 0.
        make_current(m_pEngine, m_pPackage, buttonName(first));
        SetButtonState(m_pPackage, "Play All button", "Show", true);
    } else {
        for (int n = 1; n <= NUM_AVAILABLE; ++n)
            SetButtonState(m_pPackage, buttonName(n), "Hide", false);
        SetButtonState(m_pPackage, "No Movies text", "Show", true);
        // With the film buttons hidden, the text takes the selection so that it does not rest on
        // one of them.
        make_current(m_pEngine, m_pPackage, "No Movies text");
        SetButtonState(m_pPackage, "Play All button", "Hide", false);
    }
    // No level beyond the ninth has a film here: the last two buttons stay hidden.
    for (int n = NUM_AVAILABLE + 1; n <= NUM_BUTTONS; ++n)
        SetButtonState(m_pPackage, buttonName(n), "Hide", false);
}

// Saves the subtitle option, may force it on, plays the film and puts the option back. An early
// return added between these steps would leave the forced value in the profile.
int HandlerMovieMenu::Play(int number, bool pauseSound) {
    SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    const bool subtitles = profile->HasOption(OPTION_SUBTITLES);
    // Spoken films get subtitles in every language but the first; letters are read out in it.
    if (m_type != MOVIE_LETTER && g_GameSettings.Get_Language() != 0) profile->SetOption(OPTION_SUBTITLES, true);
    const int result = m_pShell->PlayMovie(m_type, number, pauseSound);
    // Done whatever the film's result was. When nothing was forced it writes back the value
    // already there.
    profile->SetOption(OPTION_SUBTITLES, subtitles);
    // Zero makes "Play All" stop, and any other value lets it go on to the next film.
    return result;
}

// --- bonus screen --------------------------------------------------------------------------------

HandlerBonusOptions::HandlerBonusOptions() {
    char name[24];
    for (int i = 0; i < NUM_ENTRIES; ++i) {
        std::snprintf(name, sizeof name, "bonus%.2d text", i + 1);
        m_texts[i] = FEHashUpper(name);
    }
}

bool HandlerBonusOptions::GetCheatByIndex(int index) {
    // A bonus index and a cheat flag are different numberings, and this call translates one into
    // the other. A negative flag means that the index has no bonus.
    const int flag = CShippingCheats::FlagOfBonus(index);
    if (flag < 0) {
        DebugMsg("Illegal index in GetCheatByIndex: %d\n", index);
        return false;
    }
    return g_cheats.IsOn(flag);
}

void HandlerBonusOptions::SetCheatByIndex(int index, bool on) {
    const int flag = CShippingCheats::FlagOfBonus(index);
    if (flag < 0) {
        DebugMsg("Illegal index in SetCheatByIndex: %d\n", index);
        return;
    }
    // The running cheat is addressed by its flag and the profile's record by the bonus index. Both
    // are written together so that they agree, and an illegal index reaches neither.
    g_cheats.Set(flag, on);
    g_GameSettings.ActivateCheat(index, on);
}

bool HandlerBonusOptions::ToggleCheatByIndex(int index) {
    // An illegal index reads as off, so on becomes true here although SetCheatByIndex then changes
    // nothing. The test in the return turns that into false, and the caller does not show a mark
    // for it.
    const bool on = !GetCheatByIndex(index);
    SetCheatByIndex(index, on);
    // An illegal index stays off.
    return on && CShippingCheats::FlagOfBonus(index) >= 0;
}

int HandlerBonusOptions::HandleEvent(unsigned int message, FEObject* object, unsigned long) {
    using namespace hub_screens;
    static const u32 setup = FEHashUpper("Setup Menu");
    if (message == setup) {
        Setup();
    } else if (message == FE_MSG_BUTTON_PRESSED) {
        const int index = sender_index(object, m_texts, NUM_ENTRIES);
        if (index < 0) return 0;
        const bool on = ToggleCheatByIndex(index);
        char mark[24];
        // Entry names count from one, so index 4 addresses "bonus05 mark". The mark follows the
        // state the toggle returned.
        std::snprintf(mark, sizeof mark, "bonus%.2d mark", index + 1);
        SetScript(m_pPackage, mark, on ? "Show" : "Hide");
    }
    return 0;
}

void HandlerBonusOptions::Setup() {
    using namespace hub_screens;
    DebugMsg("setting up menu\n");
    SetProfileNameOnScreen(m_pShell && several_players(*m_pShell) ? m_pShell->m_currentPlayer : 0);
    int current = 0;
    bool anyEarned = false;
    char group[24], mark[24], text[24];
    // Counting down leaves the lowest usable entry in current. With bonuses 7 and 3 earned,
    // current is first 7 and then 3.
    for (int n = NUM_ENTRIES; n >= 1; --n) {
        std::snprintf(group, sizeof group, "bonus%.2d group", n);
        std::snprintf(mark, sizeof mark, "bonus%.2d mark", n);
        std::snprintf(text, sizeof text, "bonus%.2d text", n);
        // Cheats count from zero while the names on the screen count from one, hence n - 1.
        if (g_GameSettings.HasCheat(n - 1)) {
            anyEarned = true;
            // A result of -1 is taken to mean that the package has no such group. The entry's mark
            // is then left alone and it cannot become the current one, but it still counts as
            // earned.
            const bool groupExists = SetScript(m_pPackage, group, "Appear") != -1;
            if (groupExists) {
                SetScript(m_pPackage, mark, GetCheatByIndex(n - 1) ? "Show" : "Hide");
                current = n;
            }
            EnableButton(m_pPackage, text);
        } else {
            SetScript(m_pPackage, group, "Hide");
            SetScript(m_pPackage, mark, "Hide");
            DisableButton(m_pPackage, text);
        }
    }
    // Zero means that no earned entry had a group, and the selection is then left as it is.
    if (current) {
        std::snprintf(text, sizeof text, "bonus%.2d text", current);
        make_current(m_pEngine, m_pPackage, text);
    }
    // Tests anyEarned and not current, so the "No Bonuses" text stays hidden even when the earned
    // entries have no group to show.
    if (anyEarned) {
        SetButtonState(m_pPackage, "No Bonuses text", "Hide", false);
    } else {
        SetButtonState(m_pPackage, "No Bonuses text", "Show", true);
        make_current(m_pEngine, m_pPackage, "No Bonuses text");
    }
}
