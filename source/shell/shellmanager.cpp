// Placeholder bodies of the shell manager.
#include "source/shell/shellmanager.h"

#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/shell/movieplayer.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <cstdio>
#include <cstring>

ShellManager g_Shell;

namespace {
constexpr unsigned short kStartEvent = 112; // START, pressed this frame
} // namespace

void ShellManager::Startup(const char* package) {
    m_bStarted = true;
    ++m_startupCount;
    std::snprintf(m_package, sizeof m_package, "%s", package ? package : "");
}

void ShellManager::Process(unsigned int) {
    if (!g_GameFlow.m_bInShell || !g_GameFlow.m_bInGameLoop) return;
    bool pressed = false;
    for (int device = 0; device < g_inputMgr.GetNumDevices(); ++device)
        if (g_inputMgr.GetValue(static_cast<unsigned char>(device), kStartEvent)) pressed = true;
    if (pressed && !g_GameFlow.m_bExitLevel) {
        DebugMsg("shell: START pressed, next level 1_1\n");
        g_GameSettings.SetNextMissionAndLevel(1, 1, 0);
        g_GameFlow.m_bExitLevel = 1;
    }
}

bool ShellManager::PlayMovie(_ShellMoviePaths* paths, bool) {
    if (!paths || !paths->m_movie[0] || !g_GameSettings.CurrentLevelIsShell()) return false;
    char file[sizeof paths->m_movie + 8];
    std::snprintf(file, sizeof file, "%s", paths->m_movie);
    char* dot = std::strrchr(file, '.');
    if (dot) *dot = '\0';
    std::strncat(file, ".MAD", sizeof file - std::strlen(file) - 1);
    if (!TLT_FileExists(file)) return false;
    CMoviePlayer player;
    if (g_GameSettings.GetProfile(0)->HasOption(OPTION_SUBTITLES))
        player.SetupSubtitle(true, paths->m_text, g_GameSettings.m_movieSettings.m_movieFont,
                             g_GameSettings.m_movieSettings.m_movieBack, paths->m_time, g_GameSettings.Get_Language());
    player.PlayMovie(nullptr, 0, file, MovieCallBack);
    return true;
}

void ShellManager::Shutdown() {
    m_bStarted = false;
    m_package[0] = '\0';
}
