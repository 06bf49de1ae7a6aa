// Level-tree generator: a level's files and the archives shared by every level.

#include "tools/level/level_writer.h"

#include "tools/font/sample_font.h"

#include "source/system/levelfile.h"

#include "tools/music/sample_music.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/soundbank/soundbank_writer.h"
#include "tools/soundstream/soundstream_writer.h"
#include "tools/ubr/ubr_writer.h"
#include "tools/usermsg/sample_messages.h"

#include "platform/bytes.h"
#include "tools/fng/fng_multiplayer.h"
#include "tools/fng/fng_options.h"
#include "tools/fng/fng_writer.h"
#include "tools/shape/shape_writer.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace tools::level {

namespace {

// Uniform noise of this amplitude is about -52 dBFS RMS once the game plays it centred.
constexpr double kRoomAmbienceAmplitude = 0.00765;

// Formats up to four integers into a string of at most 255 characters. All four are always passed;
// printf ignores those the format doesn't use, so a shorter format needs only its own arguments.
std::string fmt(const char* format, int a, int b = 0, int c = 0, int d = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

} // namespace

std::vector<uint8_t> placeholder(const std::string& tag, const std::string& name, size_t minimum) {
    std::vector<uint8_t> v(tag.begin(), tag.end());
    // Pads a short tag with spaces and cuts a long one, so the name starts at offset 4 whatever
    // tag is given.
    v.resize(4, ' ');
    v.insert(v.end(), name.begin(), name.end());
    v.push_back(0);
    if (v.size() < minimum) v.resize(minimum, 0);
    // Rounds up to the next multiple of 32: 33 becomes 64, while 64 stays as it is.
    v.resize((v.size() + 31) & ~size_t(31), 0);
    return v;
}

void put_file(const std::filesystem::path& root, const std::string& relative,
              const std::vector<uint8_t>& bytes) {
    std::filesystem::path p = root / relative;
    // The stream can't make folders, so the whole chain above the file is created first; folders
    // that exist already are left alone.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its failed state and the write then does nothing, so this
    // test reports a file that couldn't be opened as well.
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

// Like the three helpers after it, this makes a record whose single field is a file name; only the
// record type tells them apart.
lfc::Record bif_table_record(const std::string& file) {
    return lfc::Record{TLT_RES_BIFUNC_TABLE, {lfc::Field::FileName(file)}};
}

lfc::Record prop_tree_record(const std::string& file) {
    return lfc::Record{TLT_RES_PROP_TREE, {lfc::Field::FileName(file)}};
}

lfc::Record property_data_record(const std::string& file) {
    return lfc::Record{TLT_RES_PROPERTY_DATA, {lfc::Field::FileName(file)}};
}

lfc::Record class_preload_record(const std::string& file) {
    return lfc::Record{TLT_RES_SCRIPT_CLASS, {lfc::Field::FileName(file)}};
}

// Builds the level settings record, in which a value's meaning lies in its field number. It starts
// as 102 integer zeros, so a setting that isn't written still holds its place and those after it
// don't shift. Later steps may lengthen the record, and the overrides come last so that they win
// over everything set before them.
lfc::Record settings_record(const LevelSettings& s) {
    std::vector<lfc::Field> f(102, lfc::Field::Int(0));
    // Without a sky model, fields 1 to 4 all stay integer zeros; the offset is not written on its
    // own.
    if (!s.skyModel.empty()) {
        f[1] = lfc::Field::FileName(s.skyModel);
        for (int i = 0; i < 3; ++i)
            f[2 + i] = lfc::Field::Float(s.skyOffset[i]);
    }
    f[5] = lfc::Field::Float(s.nearClip);
    f[6] = lfc::Field::Float(s.farClip);
    // Three colours of three bytes each: fog in 8 to 10, clear in 13 to 15 and ambient in 19 to
    // 21. The fog distances fill the gap at 11 and 12, and the ambient intensity follows its
    // colour at 22.
    for (int i = 0; i < 3; i++) {
        f[8 + i] = lfc::Field::Byte(s.fog[i]);
        f[13 + i] = lfc::Field::Byte(s.clear[i]);
        f[19 + i] = lfc::Field::Byte(s.ambient[i]);
    }
    f[11] = lfc::Field::Float(s.fogStart);
    f[12] = lfc::Field::Float(s.fogEnd);
    f[22] = lfc::Field::Float(s.ambientIntensity);
    for (int l = 0; l < 3; l++) {
        // Each light takes seven fields: direction, colour, then intensity. The bases are 23, 30
        // and 37, so the last light ends at field 43.
        int base = 23 + 7 * l;
        for (int i = 0; i < 3; i++) {
            f[base + i] = lfc::Field::Float(s.lightDir[l][i]);
            f[base + 3 + i] = lfc::Field::Byte(s.lightColour[l][i]);
        }
        f[base + 6] = lfc::Field::Float(s.lightIntensity[l]);
    }
    // The record has 102 fields at this point and the indexing is unchecked, so each named index
    // used from here to the start compartments must be below 102. A higher one has to wait until
    // the record has been lengthened, as the warp values do.
    f[LS_PLAYER_CROUCH_START] = lfc::Field::Int(s.crouchStart);
    f[LS_TURRET_BULLET_SPEED_SCALE] = lfc::Field::Float(s.turretBulletSpeedScale);
    f[LS_PLAYER_GRENADE] = lfc::Field::Int(static_cast<int32_t>(s.playerGrenade));
    f[LS_PLAYER_GRENADE_COUNT] = lfc::Field::Int(s.playerGrenadeCount);
    f[59] = lfc::Field::Int(s.scheduleRecords);
    f[69] = lfc::Field::Int(s.messageListSize);
    f[70] = lfc::Field::Byte(s.persistentBits);
    // An empty name keeps the integer zero here rather than writing an empty file name; the
    // connection file in field 92 is treated the same way.
    if (!s.hudCompassDial.empty()) f[LS_HUD_COMPASS_DIAL] = lfc::Field::FileName(s.hudCompassDial);
    f[LS_HUD_COMPASS_REVERSED] = lfc::Field::Int(s.hudCompassReversed);
    f[LS_HUD_STARTS_HIDDEN] = lfc::Field::Int(s.hudStartsHidden);
    // The list carries its own length in front: compartments 3 and 5 are stored as 2, 3, 5, and an
    // empty list as a single 0.
    std::vector<int32_t> start = {static_cast<int32_t>(s.startCompartments.size())};
    start.insert(start.end(), s.startCompartments.begin(), s.startCompartments.end());
    f[101] = lfc::Field::Ints(start);
    if (!s.connectionFile.empty()) f[92] = lfc::Field::FileName(s.connectionFile);
    if (s.writeWarp) {
        // Adds fields 102 to 109 for the eight warp values. Without a warp the record keeps its
        // 102 fields, unless a later step needs more.
        if (f.size() < 110) f.resize(110, lfc::Field::Int(0));
        for (int i = 0; i < 8; ++i)
            f[static_cast<size_t>(102 + i)] = lfc::Field::Float(s.warp[i]);
    }
    if (s.meshParticleSlots != 0) {
        // The record has 102 or 110 fields here, so this never cuts anything off. When no warp was
        // written, fields 102 to 109 become integer zeros, which keeps the slot count at index
        // 110.
        f.resize(111, lfc::Field::Int(0));
        f[110] = lfc::Field::Int(s.meshParticleSlots);
    }
    for (const auto& [n, field] : s.overrides) {
        // A negative number would turn into a huge index in the casts below, so such an override
        // is skipped.
        if (n < 0) continue;
        // An override past the end lengthens the record and fills the gap with integer zeros. On a
        // record of 102 fields, an override of field 120 adds 102 to 119 as zeros and makes the
        // size 121.
        if (static_cast<size_t>(n) >= f.size()) f.resize(static_cast<size_t>(n) + 1, lfc::Field::Int(0));
        f[static_cast<size_t>(n)] = field;
    }
    return {TLT_RES_LEVEL_SETTINGS, f};
}

// Lists three files for each compartment, numbered without gaps across the level: compartment 2
// has 6 for its cdb, 7 for its cpt and 8 for its rtc. The name formats are repeated in
// write_level, which packs the files under them, so a change to one must be made in both.
std::vector<lfc::Record> compartment_records(int mission, int level, int compartments) {
    std::vector<lfc::Record> out;
    for (int n = 0; n < compartments; n++) {
        out.push_back(
            {TLT_RES_COMPARTMENT_NAME,
             {lfc::Field::FileName(fmt("%d_%d_C_c%d.cdb", mission, level, n)), lfc::Field::Int(3 * n)}});
        out.push_back({TLT_RES_COMPARTMENT_NAME,
                       {lfc::Field::FileName(fmt("%d_%d_Art_c%d.cpt", mission, level, n)),
                        lfc::Field::Int(3 * n + 1)}});
        out.push_back({TLT_RES_COMPARTMENT_NAME,
                       {lfc::Field::FileName(fmt("%d_%d_Art_c%d.rtc", mission, level, n)),
                        lfc::Field::Int(3 * n + 2)}});
    }
    return out;
}

// The mission appears twice in the path: mission 1, level 2 gives data/1/1_2.
std::string level_dir(int mission, int level) {
    return fmt("data/%d/%d_%d", mission, mission, level);
}

std::vector<uint8_t> contents_table(const LevelPlan& desc) {
    // A ready-made table is used as it stands, so the plan's settings, extra records and
    // compartment count have no effect on it.
    if (!desc.contentsTable.empty()) return desc.contentsTable;
    // The compartment records come first, then the settings, then the plan's own records in their
    // given order.
    std::vector<lfc::Record> records = compartment_records(desc.mission, desc.level, desc.compartments);
    records.push_back(settings_record(desc.settings));
    records.insert(records.end(), desc.records.begin(), desc.records.end());
    return lfc::write(records);
}

// Writes all of one level's files below the root and returns their relative paths in the order
// written. Files go out one at a time, so an exception from put_file leaves the earlier ones on
// disk.
std::vector<std::string> write_level(const std::filesystem::path& root, const LevelPlan& desc) {
    std::vector<std::string> written;
    const int m = desc.mission, l = desc.level;
    const std::string dir = level_dir(m, l);
    auto put = [&](const std::string& relative, const std::vector<uint8_t>& bytes) {
        // The omit list and the hook go by the bare file name, without its folder. An omitted file
        // never reaches the hook, is not written and does not appear in the returned list.
        std::string name = std::filesystem::path(relative).filename().string();
        if (desc.omit.count(name)) return;
        if (desc.hook) {
            // The hook may change the bytes, so it works on a copy and the plan's own data stays
            // as it was.
            std::vector<uint8_t> given = bytes;
            desc.hook(name, given);
            put_file(root, relative, given);
        } else {
            put_file(root, relative, bytes);
        }
        written.push_back(relative);
    };
    // The entries of an archive pass the hook before the archive is put together.
    auto hooked = [&](std::vector<big::Entry> entries) {
        // The entries were taken by value, so the hook's changes don't reach the plan. The
        // finished archive then goes through put, where the hook is called again under the
        // archive's name: for the level archive it sees levelfile.lfc first and level.viv later.
        if (desc.hook)
            for (big::Entry& entry : entries)
                desc.hook(entry.name, entry.data);
        return entries;
    };

    put(dir + "/symbols.rtc", rtc::write(desc.relocation));
    // The animation bank is written in any case, as a 96-byte or larger placeholder when the plan
    // gives none, whereas mvd.viv is left out when there are no motion files.
    put(dir + "/anim.bnk",
        desc.animationBank.empty() ? placeholder("ABNK", dir + "/anim.bnk", 96) : desc.animationBank);
    if (!desc.motionFiles.empty()) put(dir + "/mvd.viv", big::write(hooked(desc.motionFiles)));

    // Sound banks and modules.
    const std::string sound = dir + "/sound";
    // `sl`: the level whose sample sounds these are (mission 1's level 1 stands for level 11 too).
    const int sl = desc.soundsOfLevel ? desc.soundsOfLevel : l;
    if (desc.scriptBank) {
        // Missions 2 and 4 write one shared bank under data/2/2_1, whatever the level. Elsewhere
        // the file name joins mission and level, but its contents may follow the sample level:
        // mission 1, level 11 with sounds of level 1 writes 111Scr.abk holding the 11Scr.abk
        // sample.
        if (m == 2 || m == 4)
            put("data/2/2_1/sound/21Scr.abk", soundbank::sample_bank_with_events("21Scr.abk"));
        else
            put(sound + fmt("/%d%dScr.abk", m, l),
                m == 1 && sl == 1 ? soundbank::sample_bank_with_events("11Scr.abk")
                                 : soundbank::sample_bank(fmt("%d%dScr.abk", m, l)));
    }
    for (int bank : desc.oneShotBanks)
        put(sound + fmt("/%d%dl%d.abk", m, l, bank), soundbank::sample_bank(fmt("%d%dl%d.abk", m, l, bank)));
    if (desc.soundModules) {
        // The sample music is chosen by the sample level, while the map's file name uses the real
        // one. The map is written even when there is no music to go with it.
        const music::LevelMusic levelMusic = music::sample_level_music(m, sl);
        put(sound + fmt("/%d_%dM.mtd", m, l), levelMusic.map);
        if (!levelMusic.music.empty()) put(sound + "/main.mus", levelMusic.music);
        // Mission 2 has one sound table, under level 1, for all its levels. In other missions the
        // path uses the real level and the contents the sample level: mission 1, level 11 with
        // sounds of level 1 puts table (1, 1) into data/1/1_11/sound/1_11.ubr.
        int tableLevel = m == 2 ? 1 : l;
        const int tableSounds = m == 2 ? 1 : sl; // the level whose sample table this is
        put(fmt("data/%d/%d_%d/sound", m, m, tableLevel) + fmt("/%d_%d.ubr", m, tableLevel),
            ubr::sample_table(m, tableSounds));
        // The stream archive: a one-shot tone, then a loop's introduction and its loop.
        std::vector<big::Entry> streams;
        // Lengths below are counted in samples at this rate: rate / 2 is half a second and rate /
        // 4 a quarter.
        const u16 rate = 32000;
        // The pitch follows the real level, not the sample level. Level 1 gets a one-shot tone of
        // 320 Hz and a loop at one and a half times that, 480 Hz.
        const double pitch = 300.0 + 20.0 * l;
        std::vector<std::vector<s16>> files = {pcm::sine(rate / 2, pitch, rate, 0.5),
                                               pcm::sine(rate / 4, pitch * 1.5, rate, 0.4),
                                               pcm::sine(rate / 4, pitch * 1.5, rate, 0.4)};
        // The ambient bed the sound table names: two seconds of quiet noise, played once and then
        // looped (each level's own noise).
        if (ubr::sample_ambience(m, tableSounds)) {
            // The middle argument varies the noise by mission and sample level: 1101 for mission 1
            // with the sounds of level 1, 1102 with those of level 2.
            const std::vector<s16> bed = pcm::noise(2 * rate, u32(1000 * m + 100 + sl), kRoomAmbienceAmplitude);
            // Stored twice because the introduction and the loop are separate streams; they become
            // 3.str and 4.str.
            files.push_back(bed);
            files.push_back(bed);
        }
        // A stream's name is its position in the list: 0.str to 2.str, or to 4.str with the
        // ambient bed. Inserting a stream earlier would rename all those after it.
        for (size_t i = 0; i < files.size(); i++)
            streams.push_back({fmt("%d.str", int(i)), soundstream::stream_file(soundstream::pcm_request({files[i]}, rate, 2000))});
        put(sound + fmt("/%d%dStr.ast", m, l), big::write(hooked(streams)));
    }

    // The level archive: the contents table first, aligned, then the extra files.
    std::vector<big::Entry> entries;
    // Archive entries don't go through put, so the omit list is checked here by hand, and for the
    // contents table alone. An extra level file is packed even if its name is on the list.
    if (!desc.omit.count("levelfile.lfc")) entries.push_back({"levelfile.lfc", contents_table(desc)});
    entries.insert(entries.end(), desc.levelFiles.begin(), desc.levelFiles.end());
    big::Options options;
    options.align = desc.levelArchiveAlign;
    put(dir + "/level.viv", big::write(hooked(entries), options));

    // The compartment archive: three files per compartment, of distinct sizes.
    std::vector<big::Entry> parts;
    for (int n = 0; n < desc.compartments; n++) {
        if (const auto given = desc.compartmentFiles.find(n); given != desc.compartmentFiles.end()) {
            parts.push_back({fmt("%d_%d_Art_c%d.cpt", m, l, n), given->second.cpt});
            parts.push_back({fmt("%d_%d_C_c%d.cdb", m, l, n), given->second.cdb});
            parts.push_back({fmt("%d_%d_Art_c%d.rtc", m, l, n), given->second.rtc});
            continue;
        }
        // The minimum sizes are already multiples of 32, so they decide the final length:
        // compartment 0 has a cpt of 64 bytes and a cdb of 32, compartment 1 has 96 and 64.
        parts.push_back({fmt("%d_%d_Art_c%d.cpt", m, l, n), placeholder("CPT ", fmt("c%d", n), 64 + 32 * n)});
        parts.push_back({fmt("%d_%d_C_c%d.cdb", m, l, n), placeholder("CDB ", fmt("c%d", n), 32 + 32 * n)});
        parts.push_back({fmt("%d_%d_Art_c%d.rtc", m, l, n), rtc::write({})});
    }
    put(dir + "/comp.viv", big::write(hooked(parts)));
    return written;
}

// Writes the archives that don't belong to a single level: pause menus, save-game pop-ups, shell
// and localized text. Unlike in write_level, nothing here is passed to a hook or checked against
// an omit list; the plan only chooses the languages, the levels and their texts.
std::vector<std::string> write_common(const std::filesystem::path& root, const CommonPlan& desc) {
    std::vector<std::string> written;
    auto put = [&](const std::string& relative, const std::vector<uint8_t>& bytes) {
        put_file(root, relative, bytes);
        written.push_back(relative);
    };
    // The shell's packages, the title's emblem and its font (the sample font).
    // Textures are drawn in place, so every entry starts on a 32-byte boundary.
    big::Options aligned;
    aligned.align = 32;
    // The pause menus with their font.
    const std::vector<uint8_t>& font = tools::font::sample_font();
    // The font is packed into each of the menu archives beside the packages. Where one builder
    // serves several screens it is given the entry's own name, so the two strings on such a line
    // must stay the same.
    std::vector<big::Entry> pause = {{"Pause.fng", fng::pause_package(false)},
                    {"SaveSlotSelect.fng", fng::save_slot_package()},
                    {"ConfirmOverwriteSlot.fng", fng::confirm_package("ConfirmOverwriteSlot.fng")},
                    {"LoadSlotSelect.fng", fng::load_slot_package("LoadSlotSelect.fng")},
                    {"ConfirmLoad.fng", fng::confirm_package("ConfirmLoad.fng")},
                    {"InvalidLoad.fng", fng::confirm_package("InvalidLoad.fng")},
                    {"SaveProfile.fng", fng::save_profile_package("SaveProfile.fng")},
                    // The pause pages and the end-of-level menus.
                    {"Preferences.fng", fng::preferences_package(false)},
                    {"ObjectivesOverlay.fng", fng::objectives_page_package()},
                    {"BriefingOverlay.fng", fng::briefing_page_package("BriefingOverlay.fng")},
                    {"ConfirmRestart.fng", fng::pause_confirm_package("ConfirmRestart.fng")},
                    {"ConfirmQuit.fng", fng::pause_confirm_package("ConfirmQuit.fng")},
                    {"LoadRestart.fng", fng::pause_confirm_package("LoadRestart.fng")},
                    {"Outro.fng", fng::outro_package(false)},
                    {"OutroSaveMenu.fng", fng::outro_menu_package("OutroSaveMenu.fng")},
                    {"OutroSaveMenuCoop.fng", fng::outro_menu_package("OutroSaveMenuCoop.fng")},
                    {"Notes.fng", fng::coop_options_page_package()},
                    {"EndOfLevelSummary.fng", fng::stats_package("EndOfLevelSummary.fng")},
                    {fng::kShellFont, font}};
    // The option screens the preferences open.
    for (big::Entry& e : fng::pause_options_packages())
        pause.push_back(std::move(e));
    // Written only now, after the option screens have been moved into the list.
    put("data/pausscrn/pause.viv", big::write(pause, aligned));
    // The save-game pop-ups with their font.
    put("data/SaveGame/SaveGame.viv",
        big::write({{"MemoryCardPopup.fng", fng::card_popup_package()},
                    {"ProfileNameEntry.fng", fng::keyboard_popup_package()},
                    {fng::kShellFont, font}},
                   aligned));
    // The builders shared with the single-player pause archive take true here and false there, for
    // the pause menu, the preferences and the outro.
    put("data/pausscrn/mppause.viv",
        big::write({{"MPPause.fng", fng::pause_package(true)},
                    // The match's pause pages, leaderboards and end menus.
                    {"MPPreferences.fng", fng::preferences_package(true)},
                    {"MPBriefingOverlay.fng", fng::briefing_page_package("MPBriefingOverlay.fng")},
                    {"MPConfirmRestart.fng", fng::pause_confirm_package("MPConfirmRestart.fng")},
                    {"MPConfirmQuit.fng", fng::pause_confirm_package("MPConfirmQuit.fng")},
                    {"MPLoadRestart.fng", fng::pause_confirm_package("MPLoadRestart.fng")},
                    {"MPConfirmToSetup.fng", fng::pause_confirm_package("MPConfirmToSetup.fng")},
                    {"MPLeaderboard.fng", fng::leaderboard_package("MPLeaderboard.fng")},
                    {"MPLeaderboardOverlay.fng", fng::leaderboard_package("MPLeaderboardOverlay.fng")},
                    {"MPLeaderboardOverlayTeam.fng", fng::leaderboard_package("MPLeaderboardOverlayTeam.fng")},
                    {"MPOutroLeaderBoard.fng", fng::leaderboard_package("MPOutroLeaderBoard.fng")},
                    {"MPOutro.fng", fng::outro_package(true)},
                    {"MPOutroExit.fng", fng::outro_menu_package("MPOutroExit.fng")},
                    {fng::kShellFont, font}},
                   aligned));
    // One builder makes both level menus: Level01.fng uses its default argument and Level11.fng
    // passes 11. Some entry names, such as InvalidLoad.fng, also occur in the pause archive, and
    // each archive holds its own copy.
    std::vector<big::Entry> shell = {{"shell.fng", fng::shell_package()},
                    {"MainMenu.fng", fng::main_menu_package()},
                    {"Level01.fng", fng::level_menu_package()},
                    {"Level11.fng", fng::level_menu_package(11)},
                    {"HistoricalMovies.fng", fng::movie_gallery_package()},
                    {"Bonus_overlay.fng", fng::bonus_package()},
                    {"ProfileSelect.fng", fng::profile_select_package()},
                    {"ProfileNameEntry.fng", fng::name_entry_package()},
                    {"VirtualKeyboard.fng", fng::password_package()},
                    {"SaveNewProfile.fng", fng::save_profile_package("SaveNewProfile.fng")},
                    {"SaveConfirmProfile.fng", fng::save_profile_package("SaveConfirmProfile.fng")},
                    {"LoadGameOverlay.fng", fng::load_slot_package("LoadGameOverlay.fng")},
                    {"InvalidLoad.fng", fng::confirm_package("InvalidLoad.fng")},
                    // The campaign map, its statistics and the citation case.
                    {"Map_overlay.fng", fng::map_package()},
                    {"StatsScreen.fng", fng::stats_package("StatsScreen.fng")},
                    {"Citations_overlay.fng", fng::citations_package()},
                    {fng::kShellEmblemTexture, shape::emblem_file()},
                    {fng::kShellFont, tools::font::sample_font()}};
    // The split-screen set-up and the match options.
    for (big::Entry& e : fng::multiplayer_packages())
        shell.push_back(std::move(e));
    // The options and the co-op set-up.
    for (big::Entry& e : fng::options_packages())
        shell.push_back(std::move(e));
    // The list must be complete before this call, which packs the set-up and option packages added
    // by the two loops above along with the rest.
    put("data/shell/shell.viv", big::write(shell, aligned));

    // An empty prompt list stands for the sample prompts. The result is built once and shared, so
    // every language gets the same prompt text under its own entry names.
    const usermsg::Files prompts = usermsg::write(desc.prompts.empty() ? usermsg::sample_prompts() : desc.prompts);
    std::vector<big::Entry> global;
    for (const std::string& language : desc.languages) {
        global.push_back({"Global@" + language + "@shell.loc", fng::shell_strings(true)});
        global.push_back({"Global@" + language + "@pause.loc", fng::shell_strings(false)});
        global.push_back({"Global@" + language + "@prompts.off", prompts.offsets});
        global.push_back({"Global@" + language + "@prompts.str", prompts.strings});
    }
    // The aliases carry no language in their name, so they are added once, after the loop.
    global.push_back({"Global@prompts.als", prompts.aliases});
    // These text archives are written with the default options, without the 32-byte alignment
    // asked for with the menu archives.
    put("data/Localize/Global.viv", big::write(global));

    // Gathers the levels by mission, because all levels of a mission share one archive. The levels
    // (1, 1), (2, 1) and (1, 2) give two archives, and the map's ordering writes mission 1 before
    // mission 2 however the plan lists them.
    std::map<int, std::vector<big::Entry>> missions;
    // Each pair adds its entries without a check for repeats, so a level listed twice would be
    // packed twice under the same names.
    for (const auto& [m, l] : desc.levels) {
        std::vector<big::Entry>& e = missions[m];
        const usermsg::Files subtitles =
            usermsg::write(desc.subtitles ? desc.subtitles(m, l) : usermsg::sample_subtitles(m, l));
        for (const std::string& language : desc.languages) {
            // The mission leads the name, then the language, then the level: for mission 1, level
            // 2 and a language "en" the stem is 1@en@1_2.
            std::string stem = fmt("%d@", m) + language + fmt("@%d_%d", m, l);
            e.push_back({stem + ".off", subtitles.offsets});
            e.push_back({stem + ".str", subtitles.strings});
        }
        e.push_back({fmt("%d@%d_%d.als", m, m, l), subtitles.aliases});
    }
    for (const auto& [m, entries] : missions)
        put(fmt("data/Localize/%d.viv", m), big::write(entries));
    return written;
}

} // namespace tools::level
