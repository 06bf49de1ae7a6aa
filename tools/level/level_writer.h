#pragma once
// Generates a level's directory tree on a host disc directory, with every file the level resource
// loader's steps ask for, and the archives shared by all levels (pause, shell, localisation).
// Used by the tests and by tools/mkdisc. Host tool code; throws std::runtime_error when a file
// cannot be written.
//
// Level files (under data/<m>/<m>_<l>/): symbols.rtc, anim.bnk, optionally mvd.viv, level.viv
// (levelfile.lfc first, then the extra entries), comp.viv (three files per compartment), and in
// sound/ the script bank "<m><l>Scr.abk", one-shot banks "<m><l>l<n>.abk", the music map
// "<m>_<l>M.mtd" and the sound table "<m>_<l>.ubr". Missions 2 and 4 keep their script bank in
// data/2/2_1/sound as "21Scr.abk", as the loader looks for it there.
//
// The sound banks are real banks (tools/soundbank's sample bank, its sounds varied by the file's
// name), the sound table is tools/ubr's sample table and the stream archive "<m><l>Str.ast" holds
// three stream files (a one-shot, a loop's introduction and its loop; a level whose table names an
// ambient bed, `ubr::sample_ambience`, adds it, two seconds of quiet noise, as files 3 and 4: once,
// then the loop). The music map and "main.mus" are tools/music's sample music. The animation bank
// is placeholder bytes (a tag and the file's name) unless the plan gives one; so are the
// compartment files a plan does not give (tools/compartment writes real ones).

#include "tools/big/big_writer.h"
#include "tools/level/rtc_writer.h"
#include "tools/lfc/lfc_writer.h"
#include "tools/usermsg/usermsg_writer.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tools::level {

// The level settings record (type 27). Fields 0 to 101 are written (110 too when set); unset ones
// hold 0.
struct LevelSettings {
    std::string skyModel;                                               // field 1 (empty: none)
    float skyOffset[3] = {0, 0, 0};                                     // fields 2-4
    float nearClip = 0.4f, farClip = 200.0f;                            // fields 5, 6
    uint8_t fog[3] = {96, 104, 120};                                    // fields 8-10
    float fogStart = 40.0f, fogEnd = 180.0f;                            // fields 11, 12
    uint8_t clear[3] = {0, 0, 0};                                       // fields 13-15
    uint8_t ambient[3] = {64, 64, 64};                                  // fields 19-21: default light 0
    float ambientIntensity = 1.0f;                                      // field 22
    float lightDir[3][3] = {{0.5f, -0.5f, 1.0f}, {0, 0, 0}, {0, 0, 0}}; // lights 1-3
    uint8_t lightColour[3][3] = {{255, 244, 228}, {0, 0, 0}, {0, 0, 0}};
    float lightIntensity[3] = {1.0f, 0.0f, 0.0f};
    int scheduleRecords = 0;                  // field 59: schedule registrations (0: the default)
    int messageListSize = 4000;               // field 69
    int crouchStart = 0;                      // LS_PLAYER_CROUCH_START (field 47)
    float turretBulletSpeedScale = 0.0f;      // LS_TURRET_BULLET_SPEED_SCALE (48); 0: the default
    uint32_t playerGrenade = 0;               // LS_PLAYER_GRENADE (49): weapon CRC, 0 none
    int playerGrenadeCount = 0;               // LS_PLAYER_GRENADE_COUNT (50)
    uint8_t persistentBits = 0;               // field 70
    std::string hudCompassDial;               // LS_HUD_COMPASS_DIAL (84): the level's dial (empty: the standard)
    int hudCompassReversed = 0;               // LS_HUD_COMPASS_REVERSED (85)
    int hudStartsHidden = 0;                  // LS_HUD_STARTS_HIDDEN (86)
    std::string connectionFile;               // field 92: compartment connections (empty: not written)
    std::vector<int> startCompartments = {0}; // field 101: count, then the ids
    // Fields 102-109: the co-op warp distances (amber, red-amber, red, flashing, field of view,
    // effect increment, the level's warp limit, the distance allowed before a warp); written only
    // when `writeWarp` is set, 0 selecting each default.
    bool writeWarp = false;
    float warp[8] = {};
    int meshParticleSlots = 0;                // field 110: the mesh particle pool (0: not written)
    std::map<int, lfc::Field> overrides;      // any field, replacing the above
};
lfc::Record settings_record(const LevelSettings& settings);
// The bif data file's record (type 1) and a script class preload record (type 9), each naming its
// file in field 0 ("<class>.sin" for a preload).
lfc::Record bif_table_record(const std::string& file);
lfc::Record class_preload_record(const std::string& file);
// Resource 6: the level's prop tree file.
lfc::Record prop_tree_record(const std::string& file);
// Resource 7: the level's property data file.
lfc::Record property_data_record(const std::string& file);

// Type 0 records naming compartment n's files: numbers 3n (.cdb), 3n + 1 (.cpt), 3n + 2 (.rtc).
std::vector<lfc::Record> compartment_records(int mission, int level, int compartments);

// The three files of one compartment.
struct CompartmentFiles {
    std::vector<uint8_t> cpt, cdb, rtc;
};

// Called with the name of each file of a level and each entry of its archives ("level.viv",
// "levelfile.lfc", "1_1_Art_c0.cpt", "0.str" ...) and its bytes, just before they are written: a
// test that damages one of them on the way to the disc, or lists them.
using LevelFileHook = std::function<void(const std::string& name, std::vector<uint8_t>& bytes)>;

struct LevelPlan {
    int mission = 1;
    int level = 1;
    int compartments = 2;
    std::map<int, CompartmentFiles> compartmentFiles; // by index; placeholders for the others
    LevelSettings settings;
    std::vector<lfc::Record> records;   // beside the compartment and settings records
    std::vector<big::Entry> levelFiles; // beside levelfile.lfc in level.viv
    std::vector<rtc::Section> relocation = {{1, {1, 2, 3, 4}}, {2, {5, 6, 7, 8}}};
    std::vector<uint8_t> animationBank;  // placeholder bytes when empty
    std::vector<big::Entry> motionFiles; // mvd.viv is written when not empty
    std::vector<int> oneShotBanks = {1}; // "<m><l>l<n>.abk"
    bool scriptBank = true;
    bool soundModules = true;           // the .mtd and the .ubr
    // The level whose sample sounds (script bank, alias table, music, ambience) the level's sound
    // files carry, under its own names; 0: its own.
    int soundsOfLevel = 0;
    std::set<std::string> omit;         // file names (e.g. "anim.bnk") not to write
    std::vector<uint8_t> contentsTable; // levelfile.lfc as given, instead of generated
    uint32_t levelArchiveAlign = 32;
    LevelFileHook hook;                 // none: every file written as made
};

// The directory of a level ("data/<m>/<m>_<l>") relative to the disc root.
std::string level_dir(int mission, int level);
// Writes the level; returns the disc-relative paths written.
std::vector<std::string> write_level(const std::filesystem::path& root, const LevelPlan& desc);
// The contents table `write_level` generates for `desc`.
std::vector<uint8_t> contents_table(const LevelPlan& desc);

struct CommonPlan {
    std::vector<std::string> languages = {"ENGLISH"};            // language directory names
    std::vector<std::pair<int, int>> levels = {{1, 16}, {1, 1}}; // levels whose strings are written
    // The prompt table of every language (empty: the sample disc's, tools/usermsg/sample_messages.h)
    // and the subtitle table of each level (none: the sample disc's).
    std::vector<usermsg::Row> prompts;
    std::function<std::vector<usermsg::Row>(int mission, int level)> subtitles;
};
// data/pausscrn/pause.viv and mppause.viv (the pause menus and their font), data/shell/shell.viv (the front end's packages, the
// title's emblem texture and font), data/Localize/Global.viv (per language the front end's string
// tables "Global@<language>@shell.loc" and "pause.loc" and the prompts "Global@<language>@prompts.str"
// and ".off", and "Global@prompts.als") and one data/Localize/<m>.viv per mission of `levels` (per
// level and language "<m>@<language>@<m>_<l>.str" and ".off", and per level "<m>@<m>_<l>.als").
std::vector<std::string> write_common(const std::filesystem::path& root, const CommonPlan& desc);

// Placeholder file content: a 4-byte tag, the name, padding to 32 bytes.
std::vector<uint8_t> placeholder(const std::string& tag, const std::string& name, size_t minimum = 32);
// Writes bytes to root / relative, creating directories.
void put_file(const std::filesystem::path& root, const std::string& relative,
              const std::vector<uint8_t>& bytes);

} // namespace tools::level
