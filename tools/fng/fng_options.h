#pragma once
// The sample disc's option screens and co-op set-up packages.
//
// Shell (shell.viv): "Option_overlay.fng", the options hub ("Setup Menu"; Back sends "Options
// Exit", after which "Options Unchanged" goes back to the main menu and "Goto CoopOptions" on to the
// co-op options), whose buttons open the screens below, the bonus screen and the multiplayer
// defaults. Each screen sends its set-up message as it comes up; left and right go to the game on
// the current button; START confirms and Back reverts, both going back to the hub:
// - "Audio.fng" ("Audio Config Setup"): "Music Volume button", "SFX Volume button" with their knobs
//   ("music volume knob", "sfx volume knob", moved along a groove by their "MinMax" script), "Sound
//   Format button" ("Mono", "Stereo", "Dolby"), "Subtitles button" ("Subtitles On"/"Off").
// - "ControllerOptions.fng" ("Controller Setup"): the four toggles, "Analog Sensitivity button" and
//   "Turn Speed button" with their knobs.
// - "ControllerBackground.fng" ("Controller Setup"): "Preset 1".."Preset 4", "Custom 1", "Custom 2";
//   highlighting one sends "Temp Confirm Preset", Accept "Confirm Preset" (a custom layout goes on
//   to "CustomController.fng"), Back "Revert Config".
// - "CustomController.fng" ("Setup Custom"): per function its button, key group (the nine key
//   children), text; the stick schemes' "Analog stick string" and the four axis groups; "Config
//   name text", "Config Invalid text". START sends "Confirm Custom" and "Game Custom Configuration
//   Validated" goes back to the hub; Back returns to the layouts.
// - "HUD.fng" ("HUD Setup"), "Difficulty.fng" ("Setup Difficulty"; the three texts send their
//   "Set Difficulty" message when pressed, "Difficulty Highlighted" when highlighted),
//   "LanguageSelection.fng" ("Setup Menu"; "LanguageList1".."5").
// - Co-op: "Coop4WaySplit.fng" (the join screen's parent), "CoopTwoPlayerCampaign.fng" ("Setup Two
//   Player Menu"; new game to the co-op options, load, options) and "CoopGameOptions.fng" (the
//   five option rows; START sends "Start Coop Multiplayer", Back "Pad_Back"; "Go Back" returns to
//   the two-player menu).
// Pause (pause.viv): "Audio_overlay.fng" and the controller and HUD screens, reached from the pause
// menu's preferences and going back to them.

#include "tools/big/big_writer.h"
#include "tools/fng/fng_writer.h"

#include <vector>

namespace tools::fng {

// The packages of the shell's options and co-op set-up, by file name.
std::vector<big::Entry> options_packages();
// The option screens of the pause menu, by file name.
std::vector<big::Entry> pause_options_packages();

std::vector<u8> options_hub_package();
// `back`: the package START and Back return to ("Option_overlay.fng" in the shell,
// "Preferences.fng" in the pause menu).
std::vector<u8> audio_package(const char* name, const char* back);
std::vector<u8> controller_options_package(const char* back);
std::vector<u8> controller_layout_package(const char* back);
std::vector<u8> custom_controller_package(const char* back);
std::vector<u8> hud_package(const char* back);
std::vector<u8> difficulty_package();
std::vector<u8> language_package();
std::vector<u8> coop_split_package();
std::vector<u8> coop_two_player_package();
std::vector<u8> coop_options_package();

// The option screens' labels and their English texts (in the shell's and the pause menus' tables).
inline constexpr MenuLabel kOptionsLabels[] = {
    {"VIBRATE_GC", u"VIBRATION"},
    {"LEFT_STICK_MOVE", u"LEFT STICK MOVES"},
    {"RIGHT_STICK_MOVE", u"RIGHT STICK MOVES"},
    {"ONE_HANDED_LEFT", u"ONE HANDED LEFT"},
    {"ONE_HANDED_RIGHT", u"ONE HANDED RIGHT"},
    {"CUSTOM_1", u"CUSTOM 1"},
    {"CUSTOM_2", u"CUSTOM 2"},
    {"DIFFICULTY_DESCRIPTION_EASY", u"THE ENEMY AIMS POORLY"},
    {"DIFFICULTY_DESCRIPTION_EASY2", u"AND HITS HURT LESS."},
    {"DIFFICULTY_DESCRIPTION_NORMAL", u"A FAIR FIGHT"},
    {"DIFFICULTY_DESCRIPTION_NORMAL2", u"FOR MOST SOLDIERS."},
    {"DIFFICULTY_DESCRIPTION_HARD", u"THE ENEMY RARELY MISSES"},
    {"DIFFICULTY_DESCRIPTION_HARD2", u"AND EVERY HIT COUNTS."},
};

} // namespace tools::fng
