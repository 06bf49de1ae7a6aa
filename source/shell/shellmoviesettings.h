#pragma once
// The shell's film table: for each of the four kinds of film of the eleven campaign levels, the
// credits and the attract-mode demo, the movie file and its two subtitle files, plus the subtitle
// font and backdrop of every shell film, read from the game's configuration file. The shell manager
// owns one (`m_movieSettings`), loads it once (`ShellManager::InitMovies`) and reads it whenever a
// shell film plays. An empty name means the film is absent: nothing plays. Main thread.

#include "platform/types.h"

#include <cstring>

class CConfigFile;

// One film: its movie file (the extension becomes ".MAD" when played) and its subtitle text and
// timing files.
struct _ShellMoviePaths {
    static constexpr int NAME_SIZE = 512;
    char movie[NAME_SIZE];
    char text[NAME_SIZE];
    char time[NAME_SIZE];
};

enum EMovieType : s32 {
    MOVIE_HISTORICAL = 0,
    MOVIE_VETERAN = 1,
    MOVIE_ANIM = 2,
    MOVIE_LETTER = 3,
};

class CShellMovieSettings {
public:
    static constexpr int NUM_KINDS = 4;
    static constexpr int NUM_LEVELS = 11;

    CShellMovieSettings() { Reset(); }

    // Every name empty, not loaded.
    void Reset() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
    // Reads section "game" (font, backdrop, credits) and the sections of levels 1-11 with the demo;
    // a missing section or key leaves its fields as they were (values are cut to 511 characters).
    // Loaded afterwards, whatever was found.
    void Load(CConfigFile& config);
    // Section "1_<i+1>": the four kinds of level i+1; then section "1_16": the demo.
    void LoadSection(CConfigFile& config, int i);
    // The film of a kind and a campaign level (1-11); null outside them.
    _ShellMoviePaths* GetMoviePathsStruct(EMovieType kind, int level) {
        if (kind < 0 || kind >= NUM_KINDS || level < 1 || level > NUM_LEVELS) return nullptr;
        return &kinds[kind][level - 1];
    }

    s32 m_loaded;
    char movie_font[_ShellMoviePaths::NAME_SIZE];
    char movie_back[_ShellMoviePaths::NAME_SIZE];
    _ShellMoviePaths kinds[NUM_KINDS][NUM_LEVELS];
    _ShellMoviePaths demo;
    _ShellMoviePaths credits;
};
