#pragma once
// Writer of the configuration file "data/game.cfg": named sections of `key = value` lines, in the
// order given. Used by the tests and the sample disc. Host tool code; any thread.
//
// The reader finds a key as a substring of its section's text, so a writer that puts a short key
// after a longer one that contains it (say "movie" after "intro_movie") makes the reader see the
// longer one first; that is the format's rule, and tests rely on being able to write it.

#include "platform/types.h"

#include <string>
#include <vector>

namespace tools::config {

class GameCfgWriter {
public:
    // Lines end with `eol` ("\r\n" as on the disc, or "\n").
    explicit GameCfgWriter(std::string eol = "\r\n") : m_eol(std::move(eol)) {}

    GameCfgWriter& section(const std::string& name);
    GameCfgWriter& key(const std::string& key, const std::string& value);
    GameCfgWriter& key(const std::string& key, int value);
    // Text exactly as given (comments, malformed lines, anything a test needs).
    GameCfgWriter& raw(const std::string& text);

    const std::string& text() const { return m_text; }
    std::vector<u8> bytes() const { return std::vector<u8>(m_text.begin(), m_text.end()); }

private:
    std::string m_eol;
    std::string m_text;
};

// The movie keys of one level section, as the game reads them.
struct LevelMovies {
    std::string introMovie, introText, introTime;
    std::string outroMovie, outroText, outroTime;
    int nextMission = 1;
    int nextLevel = 16;
};
void write_level_section(GameCfgWriter& w, int mission, int level, const LevelMovies& movies);

} // namespace tools::config
