// Writer of the configuration file "data/game.cfg".
#include "tools/config/gamecfg_writer.h"

namespace tools::config {

// Only the header line is appended. No current section is remembered, so a key belongs to
// whichever header was written last, and calls must follow the order of the file.
GameCfgWriter& GameCfgWriter::section(const std::string& name) {
    m_text += "[" + name + "]" + m_eol;
    return *this;
}

GameCfgWriter& GameCfgWriter::key(const std::string& key, const std::string& value) {
    m_text += key + " = " + value + m_eol;
    return *this;
}

// The value goes out in decimal through the string overload. `this->` is needed because the
// parameter `key` hides the method of that name.
GameCfgWriter& GameCfgWriter::key(const std::string& key, int value) {
    return this->key(key, std::to_string(value));
}

GameCfgWriter& GameCfgWriter::raw(const std::string& text) {
    m_text += text;
    return *this;
}

void write_level_section(GameCfgWriter& w, int mission, int level, const LevelMovies& movies) {
    w.section(std::to_string(mission) + "_" + std::to_string(level));
    // An empty string drops its line entirely instead of writing an empty value. The two next_
    // numbers below bypass this and are written even at their defaults.
    auto put = [&w](const char* key, const std::string& value) {
        if (!value.empty()) w.key(key, value);
    };
    put("intro_movie", movies.introMovie);
    put("intro_text", movies.introText);
    put("intro_time", movies.introTime);
    put("outro_movie", movies.outroMovie);
    put("outro_text", movies.outroText);
    put("outro_time", movies.outroTime);
    w.key("next_mission", movies.nextMission);
    w.key("next_level", movies.nextLevel);
}

} // namespace tools::config
