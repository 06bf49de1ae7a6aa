// The shell's films: the movie file from the film table's name, subtitles by the profile's choice,
// the movie player's own loop, and the abort test that lets START stop a film.
#include "source/shell/shellmanager.h"

#include "source/game_logic/configfile.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/shell/movieplayer.h"
#include "source/sound/soundsystem.h"
#include "source/system/tlt.h"

#include <cstdio>
#include <cstring>

namespace shell_movie {

constexpr unsigned short kStartEvent = 112;
constexpr unsigned short kStartModifierEvent = 119;

} // namespace shell_movie

bool Shell_LoadLevelMovieCallback(CMoviePlayer*) {
    g_inputMgr.Update(1.0f);
    for (int device = 0; device < g_inputMgr.GetNumDevices(); ++device) {
        const unsigned char d = static_cast<unsigned char>(device);
        if (g_inputMgr.GetValue(d, shell_movie::kStartEvent) ||
            g_inputMgr.GetValue(d, shell_movie::kStartModifierEvent))
            return false;
    }
    return true;
}

void ShellManager::InitMovies() {
    if (m_movieSettings.m_loaded == 1) return;
    CConfigFile config("data\\game.cfg");
    m_movieSettings.Load(config);
}

int ShellManager::PlayMovie(EMovieType type, int index, bool pauseSound) {
    return PlayMovie(m_movieSettings.GetMoviePathsStruct(type, index), pauseSound);
}

int ShellManager::PlayMovie(_ShellMoviePaths* paths, bool pauseSound) {
    if (!paths || !g_GameSettings.CurrentLevelIsShell()) return 0;
    // The film table names the movie with any extension; the file on the disc is the ".MAD". The
    // name is rebuilt in a copy: the table's own text stays as it is.
    char name[_ShellMoviePaths::NAME_SIZE + 8];
    std::snprintf(name, sizeof name, "%.*s", _ShellMoviePaths::NAME_SIZE - 1, paths->movie);
    if (char* dot = std::strrchr(name, '.'))
        std::snprintf(dot, sizeof name - static_cast<size_t>(dot - name), ".MAD");
    if (!name[0] || !TLT_FileExists(name)) return 0;

    if (pauseSound) SOUND_PauseAll(true);
    int result = 0;
    {
        CMoviePlayer player;
        const int language = g_GameSettings.Get_Language();
        const bool subtitles = g_GameSettings.GetProfile(0)->HasOption(OPTION_SUBTITLES);
        const bool demo = paths == &m_movieSettings.demo;
        if (subtitles &&
            (!demo || (g_GameSettings.GetSkuType() == SKU_MULTI && language != 0 && language != 1)))
            player.SetupSubtitle(false, paths->text, m_movieSettings.movie_font, m_movieSettings.movie_back,
                                 paths->time, language);
        // 1 when the film ran to its end (or could not start), 0 when START stopped it.
        result = player.PlayMovie(nullptr, 0, name, Shell_LoadLevelMovieCallback) ? 1 : 0;
    }
    m_movieJustPlayed = 1;
    if (pauseSound) SOUND_PauseAll(false);
    return result;
}
