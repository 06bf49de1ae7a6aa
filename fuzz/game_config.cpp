// Fuzz target: the configuration file "data/game.cfg" over untrusted bytes, given to each reader as
// its loader gives it, followed by every lookup the game makes.
//
// - CConfigFile gets the file's bytes exactly (the resource loader hands over the whole file and
//   the object keeps its own terminated copy); the movie settings, the SKU and the legal-movie keys
//   are then read from it as the game does, plus a few odd keys and short buffers.
// - GetSkuType gets the buffer LoadGameConfigFile reads straight off the disc: the file rounded up
//   to 32 bytes, the rest of the last block zero.
//
// Nothing may read or write outside the buffers, every string copied out must be terminated inside
// its buffer, and the SKU must be a known one.

#include "fuzz/fuzz_support.h"
#include "platform/os/host.h"
#include "source/game_logic/configfile.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/loadscreen.h"
#include "tools/config/gamecfg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_game_config {

// Every key the game reads, then keys that probe the search itself.
const char* const kKeys[] = {
    "sku",
    "legal_movie",
    "legal_text",
    "legal_time",
    "legal_intro_movie",
    "legal_intro_text",
    "legal_intro_time",
    "movie_load",
    "movie_memory",
    "intro_movie",
    "intro_text",
    "intro_time",
    "outro_movie",
    "outro_text",
    "outro_time",
    "credits_movie",
    "credits_text",
    "credits_time",
    "historical_movie",
    "historical_text",
    "historical_time",
    "letter_movie",
    "letter_text",
    "letter_time",
    "movie_font",
    "movie_back",
    "next_mission",
    "next_level",
    "",
    "=",
    "[",
    "]",
    "\n",
    "\r\n",
    "movie",
};

// Debug messages are formatted (so that a bad argument shows) and dropped.
void DropReport(const char* text) {
    volatile size_t length = std::strlen(text);
    (void)length;
}

void CheckTerminated(const char* text, size_t size) {
    if (!std::memchr(text, '\0', size)) std::abort();
}

void CheckMovies(const CMovieSettings& m) {
    for (const char* s :
         {m.m_introMovie, m.m_introText, m.m_introTime, m.m_outroMovie, m.m_outroText, m.m_outroTime,
          m.m_creditsMovie, m.m_creditsText, m.m_creditsTime, m.m_historicalMovie, m.m_historicalText,
          m.m_historicalTime, m.m_letterMovie, m.m_letterText, m.m_letterTime, m.m_movieFont, m.m_movieBack})
        CheckTerminated(s, CMovieSettings::STRING_SIZE);
}

// Heap buffers of exactly these sizes, made once: a copy that runs past one is caught.
constexpr int kBufferSizes[] = {1, 2, 8, 40};
char* Buffer(int index) {
    static char* buffers[4] = {new char[1], new char[2], new char[8], new char[40]};
    return buffers[index];
}

// Sections whose every key is queried: the search is the same in each, and a file of many sections
// would otherwise cost a run sixty-four times over.
constexpr int kSectionsQueried = 4;

// The lookups of every key in the current section, into buffers of exactly the size given.
void QueryKeys(const CConfigFile& config) {
    volatile size_t sink = 0;
    for (const char* key : kKeys) {
        if (const char* value = config.GetVar(key)) sink = sink + std::strlen(value);
        int n = 0;
        bool b = false;
        config.AsInt(key, n);
        config.AsBool(key, b);
        for (int i = 0; i < 4; ++i) {
            if (config.AsString(key, Buffer(i), kBufferSizes[i]))
                CheckTerminated(Buffer(i), static_cast<size_t>(kBufferSizes[i]));
        }
    }
}

void ReadConfigFile(const uint8_t* data, size_t size) {
    // An exact-size copy of the file, as the loader would hand it over.
    std::vector<uint8_t> file(data, data + size);
    CConfigFile config(file.data(), static_cast<u32>(size), "data\\game.cfg");

    const int sections = config.GetSectionCount();
    if (sections < 0 || sections > CConfigFile::MAX_SECTIONS) std::abort();
    if (config.GetSectionName(-1) || config.GetSectionName(sections)) std::abort();
    for (int i = 0; i < sections; ++i) {
        const char* name = config.GetSectionName(i);
        if (!name || !config.SetSection(name)) std::abort();
        if (i < kSectionsQueried || i == sections - 1) QueryKeys(config);
    }
    if (config.SetSection(nullptr) || config.GetVar("sku")) std::abort();

    // The movie settings of a few levels, and of every section the file names.
    g_GameSettings.SetNextMissionAndLevel(SHELL_MISSION, SHELL_LEVEL, 0);
    static CMovieSettings* const movies = new CMovieSettings;
    const int levels[][2] = {{1, 1}, {1, 3}, {2, 5}, {11, 16}, {-1, -1}, {0x7FFFFFFF, -0x7FFFFFFF - 1}};
    for (const auto& l : levels) {
        movies->Load(config, l[0], l[1]);
        CheckMovies(*movies);
    }
    for (int i = 0; i < sections && i < kSectionsQueried; ++i) {
        movies->LoadSection(config, config.GetSectionName(i));
        CheckMovies(*movies);
    }
    movies->Reset();

    // The regional build, and the legal movies of the "game" section.
    g_GameSettings.SetSkuType(config);
    if (g_GameSettings.GetSkuType() < 0 || g_GameSettings.GetSkuType() >= SKU_COUNT) std::abort();
    if (config.SetSection("game")) {
        for (const char* key : {"legal_movie", "legal_text", "legal_time", "legal_intro_movie",
                                "legal_intro_text", "legal_intro_time"}) {
            static char* const buffer = new char[INTRO_MOVIE_NAME_SIZE];
            buffer[0] = '\0';
            config.AsString(key, buffer, INTRO_MOVIE_NAME_SIZE);
            CheckTerminated(buffer, INTRO_MOVIE_NAME_SIZE);
        }
    }
}

void ReadDiscBuffer(const uint8_t* data, size_t size) {
    if (size == 0) return; // LoadGameConfigFile reads no empty file
    const size_t rounded = (size + 31) & ~size_t(31);
    std::vector<unsigned char> buffer(rounded, 0);
    std::memcpy(buffer.data(), data, size);
    const int sku = GetSkuType(buffer.data(), static_cast<int>(rounded));
    if (sku < 0 || sku >= SKU_COUNT) std::abort();
}

} // namespace fuzz_game_config

SHOOTER_FUZZ_TARGET(game_config, data, size) {
    if (size > 1u << 20) return;
    static const bool quiet = [] {
        platform::set_report_sink(DropReport);
        platform::set_logging(true);
        return true;
    }();
    (void)quiet;
    ReadConfigFile(data, size);
    ReadDiscBuffer(data, size);
}

SHOOTER_FUZZ_SEEDS(game_config, seeds) {
    using tools::config::GameCfgWriter;
    using tools::config::LevelMovies;

    auto full = [](const std::string& eol) {
        GameCfgWriter w(eol);
        w.section("game")
            .key("sku", "us")
            .key("legal_movie", "legal.mad")
            .key("legal_text", "legal.txt")
            .key("legal_time", "legal.tim")
            .key("legal_intro_movie", "intro.mad")
            .key("legal_intro_text", "intro.txt")
            .key("legal_intro_time", "intro.tim")
            .key("movie_load", "TRUE")
            .key("movie_memory", 2048)
            .key("credits_movie", "credits.mad")
            .key("credits_text", "credits.txt")
            .key("credits_time", "credits.tim")
            .key("historical_movie", "hist.mad")
            .key("letter_movie", "letter.mad")
            .key("movie_font", "movie.gfn")
            .key("movie_back", "back.gsh");
        w.section("1").key("outro_movie", "m1_out.mad").key("movie_memory", -5);
        LevelMovies level;
        level.introMovie = "1_1_in.mad";
        level.introText = "1_1_in.txt";
        level.introTime = "1_1_in.tim";
        level.outroMovie = "1_1_out.mad";
        level.nextMission = 1;
        level.nextLevel = 2;
        tools::config::write_level_section(w, 1, 1, level);
        level.nextLevel = 16;
        tools::config::write_level_section(w, 2, 5, level);
        return w.bytes();
    };
    seeds.add("full_crlf", full("\r\n"));
    seeds.add("full_lf", full("\n"));

    GameCfgWriter odd("\n");
    odd.raw("text before any section = 1\n")
        .section("GAME")
        .key("sku", "MULTI")
        .raw("movie_memory 12\nnext_level\n= 3\nintro_movie =\n\n")
        .key("next_mission", "99999999999999999999")
        .section("")
        .key("intro_movie", std::string(600, 'x'))
        .raw("[unterminated section name\nsku = jp\n");
    seeds.add("odd", odd.bytes());

    GameCfgWriter many("\n");
    for (int i = 0; i < CConfigFile::MAX_SECTIONS + 2; ++i)
        many.section(std::to_string(i)).key("next_level", i);
    seeds.add("many_sections", many.bytes());

    GameCfgWriter sku("\r\n");
    sku.section("other").raw("sku").section("game").key("sku", "ger");
    std::vector<u8> skuBytes = sku.bytes();
    skuBytes.resize(64, 0); // a whole number of disc blocks, the last byte the file's own
    skuBytes[63] = 'x';
    seeds.add("sku_blocks", skuBytes);
}
