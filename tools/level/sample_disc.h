#pragma once
// The sample disc that `shooter` runs on by default, built by tools/mkdisc into <build>/disc and by
// the loader's tests into a temporary directory: data/game.cfg, the localisation archives for every
// language, the pause and shell archives, the front end (mission 1, level 16) and the first mission
// level (mission 1, level 1) with its level script (tools/script/level_script.h, preloaded, and its
// bif file "level.bif"), the start picture "data/loading/start.gsh", the banner "opening.bnr", the
// memory-card prompt texts "data/SaveGame/SaveGame.loc", and level 1_1's intro film
// ("data/movies/1_1_intro.mad" with its subtitles, their strings and the font "subtitle.gfn"). Both levels' "anim.bnk" is the sample
// character's bank object, and level 1_1's level archive holds its skeleton object
// (tools/anim/sample_character.h) and the character shadows' projector kind with its blob shape file
// (tools/world/projector_writer.h); both levels' archives hold the pop-ups' backdrops and HUD font,
// and the localisation archives the sample prompt and subtitle tables (tools/usermsg/sample_messages.h).
// Formats without a writer of their own are placeholders (see level_writer.h). Throws std::runtime_error when a file cannot be written.

#include "tools/level/level_writer.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tools::level {

// The disc's levels by their directory names: the front end, the campaign's levels 1_1 and 1_11,
// the split-screen match's level 2_1 and the co-op level 5_1.
inline constexpr const char* kSampleLevels[] = {"1_16", "1_1", "5_1", "2_1", "1_11"};
// Hooks by level name (of kSampleLevels): each sees every file and archive entry of its level on
// its way to the disc (a test that damages one of them).
using SampleLevelHooks = std::map<std::string, LevelFileHook>;
void write_sample_disc(const std::filesystem::path& root, const SampleLevelHooks& hooks);
// `firstLevelHook`, when given, sees every file of level 1_1 on its way to the disc;
// `secondLevelHook` every file of level 1_11, the campaign's next level.
void write_sample_disc(const std::filesystem::path& root, const LevelFileHook& firstLevelHook = {},
                       const LevelFileHook& secondLevelHook = {});
// One level of the disc alone (a name of kSampleLevels), as write_sample_disc writes it (through
// `hook` when given); returns the disc-relative paths of its files. A test that damages one file
// copies the rest of a built disc. Throws std::invalid_argument for a level the disc does not have.
std::vector<std::string> write_sample_level(const std::filesystem::path& root, const std::string& level,
                                            const LevelFileHook& hook = {});
// Level 1_1's files alone, as write_sample_disc writes them (through `hook` when given); returns the
// disc-relative paths written. A test that damages one file copies the rest of a built disc.
std::vector<std::string> write_sample_first_level(const std::filesystem::path& root, const LevelFileHook& hook = {});

// The start picture: 640 x 448, four quadrants (top left red, top right green, bottom left blue,
// bottom right yellow) crossed by a white band over rows 208-239, stored as one tiled RGB565 image.
constexpr int START_PICTURE_WIDTH = 640;
constexpr int START_PICTURE_HEIGHT = 448;
// The picture's colour at (x, y), as red, green and blue.
void start_picture_colour(int x, int y, uint8_t rgb[3]);
std::vector<uint8_t> start_picture_file();

// Level 1_1's intro film: the moving test picture of tools/mad (pattern "keem", quantiser 4) with a
// 440 Hz tone, and two subtitle lines, the second from picture 25.
constexpr int kIntroMovieWidth = 320;
constexpr int kIntroMovieHeight = 160;
constexpr int kIntroMoviePictures = 50;
constexpr double kIntroMovieFps = 25.0;
inline const char16_t* const kIntroMovieLines[2] = {u"THE LANDING BEGINS AT DAWN.", u"FIND THE WAY INLAND."};

} // namespace tools::level
