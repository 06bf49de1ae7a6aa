// The movie settings of a level, read from the configuration file.
#include "source/game_logic/configfile.h"
#include "source/game_logic/gamesettings.h"

#include <cstdio>
#include <initializer_list>

// Fills one level's movie settings by layering sections of the configuration file, from the
// general to the specific. Load picks the section names and LoadSection does the reading, through
// the config's current section, which it changes. A query that finds no key leaves its field
// alone, and that is what lets layers combine. Load does not clear first, so values from an
// earlier load persist unless Reset runs before it.
CMovieSettings::CMovieSettings()
    : m_bMovieLoad(false), m_iMovieMemory(0), m_introMovie{}, m_introText{}, m_introTime{}, m_outroMovie{},
      m_outroText{}, m_outroTime{}, m_creditsMovie{}, m_creditsText{}, m_creditsTime{}, m_historicalMovie{},
      m_historicalText{}, m_historicalTime{}, m_letterMovie{}, m_letterText{}, m_letterTime{}, m_movieFont{},
      m_movieBack{} {}

void CMovieSettings::Reset() {
    m_bMovieLoad = false;
    m_iMovieMemory = 0;
    // Only the first byte is cleared: each string then reads as empty, though old characters
    // remain behind the NUL.
    for (char* s : {m_introMovie, m_introText, m_introTime, m_outroMovie, m_outroText, m_outroTime,
                    m_creditsMovie, m_creditsText, m_creditsTime, m_movieFont, m_movieBack})
        s[0] = '\0';
}

void CMovieSettings::Load(CConfigFile& config, int mission, int level) {
    char name[32];
    LoadSection(config, "game");
    std::snprintf(name, sizeof name, "%d", mission);
    LoadSection(config, name);
    // Mission 3, level 2 reads "game", then "3", then "3_2". Two ints of 11 characters, the
    // underscore and the NUL need 24 bytes, so the name fits.
    std::snprintf(name, sizeof name, "%d_%d", mission, level);
    LoadSection(config, name);
}

void CMovieSettings::LoadSection(CConfigFile& config, const char* name) {
    // A missing section is normal and leaves the settings from earlier sections in force.
    if (!config.SetSection(name)) return;
    config.AsBool("movie_load", m_bMovieLoad);
    config.AsInt("movie_memory", m_iMovieMemory);
    const struct {
        const char* key;
        char* value;
    } strings[] = {
        {"intro_movie", m_introMovie},         {"intro_text", m_introText},
        {"intro_time", m_introTime},           {"outro_movie", m_outroMovie},
        {"outro_text", m_outroText},           {"outro_time", m_outroTime},
        {"credits_movie", m_creditsMovie},     {"credits_text", m_creditsText},
        {"credits_time", m_creditsTime},       {"historical_movie", m_historicalMovie},
        {"historical_text", m_historicalText}, {"historical_time", m_historicalTime},
        {"letter_movie", m_letterMovie},       {"letter_text", m_letterText},
        {"letter_time", m_letterTime},         {"movie_font", m_movieFont},
        {"movie_back", m_movieBack},
    };
    // Results are ignored on purpose: false means the key is absent and the earlier string stands.
    for (const auto& s : strings)
        config.AsString(s.key, s.value, STRING_SIZE);

    // A section without one of the next keys keeps the next mission or level already chosen.
    int mission = static_cast<int>(g_GameSettings.GetNextMission());
    int level = static_cast<int>(g_GameSettings.GetNextLevel());
    config.AsInt("next_mission", mission);
    config.AsInt("next_level", level);
    // Runs for each section found, even one with neither key, which hands back the pair just read.
    g_GameSettings.SetNextMissionAndLevel(static_cast<unsigned>(mission), static_cast<unsigned>(level),
                                          g_GameSettings.Data()->currentSave.SavePoint());
}
