// The shell's film table from the configuration file.
#include "source/shell/shellmoviesettings.h"

#include "source/game_logic/configfile.h"

#include <cstdio>

namespace shell_movie_settings {

// The three keys of one film: "<prefix>_movie", "<prefix>_text", "<prefix>_time".
void read_film(const CConfigFile& config, const char* prefix, _ShellMoviePaths& film) {
    char key[48];
    // The 48 bytes of key hold the longest key built here, "historical_movie", which takes 17 with
    // its terminator; a much longer prefix would be cut by snprintf and name another key.
    std::snprintf(key, sizeof key, "%s_movie", prefix);
    config.AsString(key, film.movie, _ShellMoviePaths::NAME_SIZE);
    std::snprintf(key, sizeof key, "%s_text", prefix);
    config.AsString(key, film.text, _ShellMoviePaths::NAME_SIZE);
    std::snprintf(key, sizeof key, "%s_time", prefix);
    config.AsString(key, film.time, _ShellMoviePaths::NAME_SIZE);
}

// The order must follow EMovieType: the position here is the first index of kinds, and
// GetMoviePathsStruct uses the enum value for it.
constexpr const char* kKindPrefixes[CShellMovieSettings::NUM_KINDS] = {"historical", "veteran", "anim", "letter"};

} // namespace shell_movie_settings

void CShellMovieSettings::Load(CConfigFile& config) {
    using namespace shell_movie_settings;
    if (config.SetSection("game")) {
        config.AsString("movie_font", movie_font, _ShellMoviePaths::NAME_SIZE);
        config.AsString("movie_back", movie_back, _ShellMoviePaths::NAME_SIZE);
        read_film(config, "credits", credits);
    }
    for (int i = 0; i < NUM_LEVELS; ++i)
        LoadSection(config, i);
    // InitMovies tests for this 1, so later calls return before opening the configuration file
    // again.
    m_loaded = 1;
}

void CShellMovieSettings::LoadSection(CConfigFile& config, int i) {
    using namespace shell_movie_settings;
    char section[16];
    // The index counts from 0 and the section from 1: i = 0 reads "1_1" into kinds[kind][0], which
    // GetMoviePathsStruct returns for level 1.
    std::snprintf(section, sizeof section, "1_%d", i + 1);
    if (i >= 0 && i < NUM_LEVELS && config.SetSection(section))
        for (int kind = 0; kind < NUM_KINDS; ++kind)
            read_film(config, kKindPrefixes[kind], kinds[kind][i]);
    if (config.SetSection("1_16")) read_film(config, "demo", demo);
}
