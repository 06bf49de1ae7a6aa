// The sample disc: the banner, the configuration file, the localisation, pause and shell archives,
// the front end (mission 1, level 16) and the first mission level (mission 1, level 1), each with a
// shared compartment and its compartments; level 1 also carries the sample character's files
// (skeleton, state, mesh, shape file, collision data) and its objects (tools/objects). The co-op
// level 5_1 is made from level 1_1; the split-screen match's level 2_1 is the bot arena.

#include "tools/level/sample_disc.h"

#include "tools/font/sample_font.h"

#include "source/game_logic/language.h"
#include "source/system/levelfile.h"
#include "tools/anim/sample_character.h"
#include "tools/bots/arena.h"
#include "tools/card/card_prompts.h"
#include "tools/compartment/sample_compartments.h"
#include "tools/hud/hud_pictures.h"
#include "tools/config/gamecfg_writer.h"
#include "tools/level/connection_writer.h"
#include "tools/level/level_writer.h"
#include "tools/level/loading_pictures.h"
#include "tools/mad/mad_writer.h"
#include "tools/mad/subtitle_writer.h"
#include "tools/objects/sample_objects.h"
#include "tools/particles/particle_writer.h"
#include "tools/property/object_triggers.h"
#include "tools/property/prop_tree_writer.h"
#include "tools/property/property_writer.h"
#include "tools/script/level_script.h"
#include "tools/shape/shape_writer.h"
#include "tools/usermsg/sample_messages.h"
#include "tools/character/view_model.h"
#include "tools/weapons/sample_weapons.h"
#include "tools/weapons/weapon_params_writer.h"
#include "tools/world/projector_writer.h"
#include "tools/world/sky_writer.h"

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <algorithm>
#include <string_view>
#include <vector>

namespace tools::level {

// Save point 2's trigger in the property data runs the script class of the same name, and its player
// start carries the save point the script asks for.
static_assert(std::string_view(tools::property::kSampleSaveTriggerScript) == tools::script::kSampleSaveTriggerClass);
static_assert(std::string_view(tools::property::kSampleBlastTriggerScript) == tools::script::kSampleBlastTriggerClass);
static_assert(tools::property::kSampleHardSavePointId == tools::script::kSampleHardSavePoint);
static_assert(std::string_view(tools::property::kSampleAmbushTriggerScript) == tools::script::kSampleAmbushTriggerClass);
static_assert(std::string_view(tools::objects::kSampleGunName) == tools::script::kSampleGunAsset);

namespace {

// Level 5_1's compartment connection file (named by the settings' field 92).
constexpr const char* kCoopConnectionFile = "compartments.cnx";
// Where level 5_1's first room begins: its back wall.
constexpr float kCoopRoomBack = -20.0f;
// Level 5_1's shaft: its span across the first room (player 0 starts at x -1, the left wall is at
// x -4) and its depth below the room's floor.
constexpr float kCoopShaftX[2] = {-3.6f, -1.8f};
constexpr float kCoopShaftDepth = 9.0f;
constexpr float kCoopShaftReach = 2.4f; // how far the shaft reaches left beyond its opening

// Level 1_11, the second level of the campaign order (1, 11, 2 ...): no films; the front end follows it.
void write_second_level_section(tools::config::GameCfgWriter& w) {
    tools::config::LevelMovies second;
    second.nextMission = 1;
    second.nextLevel = 16;
    tools::config::write_level_section(w, 1, 11, second);
}

void write_config(const std::filesystem::path& root) {
    tools::config::GameCfgWriter w;
    w.section("game")
        .key("sku", "us")
        .key("legal_movie", "data\\movies\\legal.mad")
        .key("legal_text", "data\\movies\\legal.loc")
        .key("legal_time", "data\\movies\\legal.sub")
        .key("legal_intro_movie", "data\\movies\\legalintro.mad")
        .key("legal_intro_text", "data\\movies\\legalintro.loc")
        .key("legal_intro_time", "data\\movies\\legalintro.sub")
        .key("movie_font", "data\\movies\\subtitle.gfn")
        .key("movie_back", "data\\movies\\subtitle.gsh")
        .key("credits_movie", "data\\movies\\credits.mad")
        .key("credits_text", "data\\movies\\credits.loc")
        .key("credits_time", "data\\movies\\credits.sub")
        .key("movie_load", "false")
        .key("movie_memory", 0);
    w.section("1");
    tools::config::LevelMovies front;
    front.nextMission = 1;
    front.nextLevel = 1;
    tools::config::write_level_section(w, 1, 16, front);
    w.key("demo_movie", "data\\movies\\demo.mad").key("demo_text", "data\\movies\\demo.loc");
    w.key("demo_time", "data\\movies\\demo.sub");
    tools::config::LevelMovies first;
    first.introMovie = "data\\movies\\1_1_intro.mad";
    first.introText = "data\\movies\\1_1_intro.loc";
    first.introTime = "data\\movies\\1_1_intro.sub";
    first.outroMovie = "data\\movies\\1_1_outro.mad";
    first.outroText = "data\\movies\\1_1_outro.loc";
    first.outroTime = "data\\movies\\1_1_outro.sub";
    first.nextMission = 1;
    first.nextLevel = 11;
    tools::config::write_level_section(w, 1, 1, first);
    w.key("historical_movie", "data\\movies\\1_1_hist.mad");
    // The credits film (the front end's, in "game") closes the campaign: level 1_1 goes on to
    // level 1_11 and plays none.
    w.key("credits_movie", "");
    write_second_level_section(w);
    // The split-screen match's level 2_1: no films; the front end follows it.
    w.section("2");
    tools::config::LevelMovies match;
    match.nextMission = 1;
    match.nextLevel = 16;
    tools::config::write_level_section(w, 2, 1, match);
    // The co-op sample level 5_1: no films; the front end follows it.
    w.section("5");
    tools::config::LevelMovies coop;
    coop.nextMission = 1;
    coop.nextLevel = 16;
    tools::config::write_level_section(w, 5, 1, coop);
    put_file(root, "data/game.cfg", w.bytes());
}

// The disc's banner, which the game reads the start of at the end of every level: our own small
// record (a magic word, then the title and a line under it, each a zero-padded 64-byte field), 256
// bytes in all.
void write_banner(const std::filesystem::path& root) {
    std::vector<uint8_t> banner(256, 0);
    const char* fields[] = {"BANR", "shooter", "sample disc"};
    std::memcpy(banner.data(), fields[0], 4);
    std::memcpy(banner.data() + 64, fields[1], std::strlen(fields[1]));
    std::memcpy(banner.data() + 128, fields[2], std::strlen(fields[2]));
    put_file(root, "opening.bnr", banner);
}

// The level's shared compartment (resources 5 and 4) in its archive.
void add_shared_compartment(LevelPlan& plan) {
    const std::string prefix = std::to_string(plan.mission) + "_" + std::to_string(plan.level);
    const std::string visual = prefix + "_Art_shared.cpt", collision = prefix + "_C_shared.cdb";
    plan.levelFiles.push_back({visual, tools::compartment::SharedCompartmentImage()});
    plan.levelFiles.push_back({collision, tools::compartment::SharedCollisionDatabase()});
    plan.records.push_back({TLT_RES_SHARED_COMPARTMENT, {lfc::Field::FileName(visual)}});
    plan.records.push_back({TLT_RES_SHARED_CDB, {lfc::Field::FileName(collision)}});
}

// The front end's level names record names a weapon parameter file for each difficulty and for
// multiplayer (the weapon loader reads the record once it is there): one without weapons.
void add_no_weapons(LevelPlan& plan) {
    constexpr const char* kNoWeapons = "weapons_none.wpn";
    for (int field = 3; field <= 6; ++field)
        lfc::set_field(plan.records, TLT_RES_LEVEL_NAMES, field, lfc::Field::FileName(kNoWeapons));
    plan.levelFiles.push_back({kNoWeapons, tools::weapons::Write(tools::weapons::File{})});
}

// Level 1_1's intro film, under the names its section of the configuration gives: two seconds of the
// moving test picture (320 x 160, 25 pictures a second) with a tone, its subtitles (the first line
// from picture 0, the second from picture 25) and their strings, and the films' subtitle font (the
// sample font).
// Two seconds of the moving test picture with a tone, as the film file `name`.
void write_test_film(const std::filesystem::path& root, const std::string& name, double hz) {
    tools::mad::Settings settings;
    settings.frameTime = tools::mad::frame_time_for(kIntroMovieFps);
    const tools::mad::Movie movie =
        tools::mad::encode_movie(kIntroMovieWidth, kIntroMovieHeight, kIntroMoviePictures, "keem", settings);
    const std::vector<tools::chunk::Chunk> chunks = tools::mad::interleave_sound(
        movie.chunks, kIntroMovieFps, tools::mad::tone_request(kIntroMoviePictures / kIntroMovieFps, hz), 32000);
    put_file(root, name, tools::mad::write_movie(chunks));
}

void write_intro_movie(const std::filesystem::path& root) {
    write_test_film(root, "data/movies/1_1_intro.mad", 440.0);
    tools::mad::SubtitleTable table;
    table.columns = {"FRAME", "STRINGID"};
    table.rows = {{"0", "0"}, {"25", "1"}};
    put_file(root, "data/movies/1_1_intro.sub", tools::mad::subtitle_file(table));
    put_file(root, "data/movies/1_1_intro.loc", tools::mad::subtitle_strings({kIntroMovieLines[0], kIntroMovieLines[1]}));
    put_file(root, "data/movies/subtitle.gfn", tools::font::sample_font());
}

// The loading text's font, in the level's archive (the sample font).
void add_loading_text_font(LevelPlan& plan) {
    plan.levelFiles.push_back({"objFont.gfn", tools::font::sample_font()});
}

// Level 5_1's players: the level start of level 1_1 becomes player 0's ("ID" 1), one unit left of
// the middle, and player 1's ("ID" 2) stands two units to its right; both 10 units in from the back
// wall, facing the far wall. The first start keeps its place in the trigger table, which the level's
// scripts count in.
void coop_player_starts(tools::property::PropertyFile& file) {
    using tools::property::PropertyDef;
    for (PropertyDef& p : file.properties) {
        if (p.name != "PlayerStart") continue;
        bool levelStart = false;
        for (tools::property::Value& v : p.values)
            if (v.offset == tools::property::kObjectTriggerSavePointOffset && v.word == 0) levelStart = true;
        if (!levelStart) continue;
        for (tools::property::Value& v : p.values)
            if (v.offset == tools::property::kObjectTriggerIdOffset) v.word = 1;
        p.position[0] = -1.0f;
        p.position[1] = kCoopRoomBack + 10.0f;
        break;
    }
    tools::property::add_object_triggers(
        file, {tools::property::player_start(2, 0, 1.0f, kCoopRoomBack + 10.0f, tools::property::kSampleStartZ,
                                             tools::property::kSamplePlayerScript)});
}

// Level 5_1's warp fields: a trailing player more than 12 units from the leader is warped to it, and
// its display warns from 6 units on; the display's own distances stay 0 (the defaults).
void set_coop_warp_limits(LevelPlan& plan) {
    plan.settings.writeWarp = true;
    plan.settings.warp[6] = 12.0f;
    plan.settings.warp[7] = 6.0f;
}

CompartmentFiles compartment_files(const tools::compartment::Files& files) {
    return {files.cpt, files.cdb, files.rtc};
}

// Level 5_1's shaft (compartment 3): an opening in the first room's floor between player 0's start
// and the left wall, over a shaft 9 units deep whose bottom is within the catch-up distance of
// player 1's start, so a fall into it warps nobody. It is resident from the start.
void add_coop_shaft(LevelPlan& plan, tools::compartment::Room& room) {
    const float opening[4] = {kCoopShaftX[0], kCoopShaftX[1], kCoopRoomBack + 9.0f, kCoopRoomBack + 11.0f};
    std::copy(opening, opening + 4, room.floorOpening);
    tools::compartment::Room shaft;
    // The shaft reaches under the floor beyond the left wall: a fall that drifts left keeps clear of
    // its walls.
    shaft.min[0] = opening[0] - kCoopShaftReach, shaft.min[1] = opening[2], shaft.min[2] = room.min[2] - kCoopShaftDepth;
    shaft.max[0] = opening[1], shaft.max[1] = opening[3], shaft.max[2] = room.min[2];
    std::copy(opening, opening + 4, shaft.ceilingOpening);
    shaft.farTexture.clear();
    plan.compartments = 4;
    plan.compartmentFiles[3] = compartment_files(tools::compartment::RoomCompartment(shaft));
    plan.settings.startCompartments = {0, 1, 3};
}

// The sample character's animation bank, files and state graphs (the player's body is made from them).
void add_sample_character(LevelPlan& plan) {
    plan.animationBank = tools::anim::SampleBankObject();
    plan.levelFiles.push_back({tools::anim::kSampleSkeletonFile, tools::anim::SampleSkeletonObject()});
    plan.levelFiles.push_back({tools::anim::kSampleStateFile, tools::anim::SampleStateFile()});
    plan.levelFiles.push_back({tools::anim::kSampleMeshFile, tools::anim::SampleMeshObject()});
    plan.levelFiles.push_back({tools::anim::kSampleShapeFile, tools::anim::SampleShapeFile()});
    plan.levelFiles.push_back({tools::anim::kSampleCollisionFile, tools::anim::SampleCollisionData()});
    plan.levelFiles.push_back({tools::anim::kSoldierWalkStateFile, tools::anim::SoldierWalkStateFile()});
    for (const char* stateFile : {tools::anim::kSampleStateFile, tools::anim::kSoldierWalkStateFile}) {
        tools::lfc::Record state;
        state.type = TLT_RES_STATE_GRAPH;
        state.fields = {tools::lfc::Field::FileName(stateFile)};
        plan.records.push_back(state);
    }
}

// The sky over the level, which shows through the first room's far wall.
void add_sky(LevelPlan& plan) {
    plan.settings.skyModel = "sky.msh";
    plan.settings.skyOffset[2] = 5.0f;
    plan.levelFiles.push_back({"sky.msh", tools::world::SkyMeshFile(tools::world::Sky())});
}

// Level 1_1's first room: a closed room around the origin with a wide opening in the far wall, from
// below eye height to the ceiling, that the sky shows through.
tools::compartment::Room first_room() {
    tools::compartment::Room room;
    room.farOpening[0] = -2.5f, room.farOpening[1] = 2.5f, room.farOpening[2] = -0.5f;
    room.litSurfaces = true;
    room.cells = 8;
    return room;
}

// Level 1_1 (a closed room around the origin, a room behind it and one beyond its far wall), or the
// co-op sample level 5_1 made from it (`coop`): its first room 30 units long, reaching back to
// kCoopRoomBack, the room behind moved back with it, the two players' starts and the warp fields,
// without level 1_1's ambush (its second gun, second soldier and trigger).
LevelPlan first_level_plan(bool coop) {
    LevelPlan first;
    first.mission = coop ? 5 : 1;
    first.level = 1;
    first.compartments = 3;
    first.settings.startCompartments = {0, 1};
    first.oneShotBanks = {1, 2};
    add_sample_character(first);
    add_shared_compartment(first);
    tools::compartment::Room room = first_room();
    if (coop) {
        // Two players side by side need room behind them: the back wall moves back, the room is 30
        // units long and ends where level 1_1's does.
        room.min[1] = kCoopRoomBack;
        room.max[1] = kCoopRoomBack + 30.0f;
        add_coop_shaft(first, room);
    }
    first.compartmentFiles[0] = compartment_files(tools::compartment::RoomCompartment(room));
    add_sky(first);
    tools::compartment::Room behind;
    behind.min[0] = -6, behind.min[1] = -30, behind.min[2] = -2;
    behind.max[0] = 6, behind.max[1] = -4, behind.max[2] = 4;
    if (coop) behind.min[1] += kCoopRoomBack + 2.0f, behind.max[1] += kCoopRoomBack + 2.0f;
    behind.farTexture.clear();
    first.compartmentFiles[1] = compartment_files(tools::compartment::RoomCompartment(behind));
    // Compartment 2, which the level script streams in once the level runs, lies beyond the first
    // room's far wall and to the right of the view ahead: from the player's start its amber near
    // wall fills the right part of the far wall's opening, and the sky the rest.
    tools::compartment::Room beyond;
    beyond.min[0] = 1, beyond.min[1] = 16, beyond.min[2] = -3;
    beyond.max[0] = 13, beyond.max[1] = 34, beyond.max[2] = 9;
    beyond.colours[5] = 0x806020FFu; // amber: its near wall is what shows through the opening
    beyond.farTexture.clear();
    first.compartmentFiles[2] = compartment_files(tools::compartment::RoomCompartment(beyond));
    // The level's script: its class files and bif rows in the level archive, preloaded.
    tools::script::LevelScript script =
            tools::script::sample_level_script(coop ? tools::script::kCoopStreamedCompartments
                                                    : tools::script::kSampleStreamedCompartments);
    if (coop) tools::script::add_coop_compartment_rows(script);
    if (coop) tools::script::add_coop_fall_rows(script);
    if (coop) tools::script::add_coop_fog_rows(script);
    if (coop) tools::script::add_coop_share_rows(script);
    if (coop) tools::script::add_coop_tutorial_rows(script);
    if (coop) tools::script::add_coop_exit_rows(script);
    if (!coop) tools::script::add_exit_trigger_rows(script);
    tools::script::ClassFiles files = tools::script::write_class(script.model);
    first.levelFiles.push_back({script.model.name + ".sin", files.sin});
    first.levelFiles.push_back({script.model.name + ".cbs", files.cbs});
    first.levelFiles.push_back({"level.bif", tools::script::write_bif(script.bifs.rows())});
    first.records.push_back(bif_table_record("level.bif"));
    first.records.push_back(class_preload_record(script.model.name + ".sin"));
    tools::script::ClassFiles playerFiles = tools::script::write_class(script.player);
    first.levelFiles.push_back({script.player.name + ".sin", playerFiles.sin});
    first.levelFiles.push_back({script.player.name + ".cbs", playerFiles.cbs});
    first.records.push_back(class_preload_record(script.player.name + ".sin"));
    for (const tools::script::ClassModel& model : script.objects) {
        tools::script::ClassFiles objectFiles = tools::script::write_class(model);
        first.levelFiles.push_back({model.name + ".sin", objectFiles.sin});
        first.levelFiles.push_back({model.name + ".cbs", objectFiles.cbs});
        first.records.push_back(class_preload_record(model.name + ".sin"));
    }
    // The level's placed objects: the script's trigger and a few fixed records and lights.
    tools::property::PropertyFile properties = tools::property::sample_level_properties(!coop);
    unsigned tutorialTrigger = 0, exitTrigger = 0;
    if (!coop)
        exitTrigger = tools::property::add_exit_trigger(properties, tools::property::kSampleExitAt,
                                                        tools::property::kSampleExitRadius);
    if (coop) {
        coop_player_starts(properties);
        tools::property::add_lead_trigger(properties);
        tools::property::add_coop_ammo_trigger(properties);
        tutorialTrigger = tools::property::add_tutorial_trigger(properties);
        exitTrigger = tools::property::add_coop_exit_trigger(properties);
        // Which compartments border which: the first room (0) borders the room behind it (1), the
        // objective's compartment beyond its far wall (2) and the shaft under its floor (3).
        first.settings.connectionFile = kCoopConnectionFile;
        first.levelFiles.push_back({kCoopConnectionFile, tools::level::ConnectionFile(tools::level::ConnectionMasksBothWays(
                                                                 {{0, 1}, {0, 2}, {0, 3}}))});
    }
    first.levelFiles.push_back({"level.bpd", tools::property::write_property_file(properties).bytes});
    first.records.push_back(property_data_record("level.bpd"));
    // The prop tree over the triggers: the script's trigger stands around where the player starts.
    tools::property::PropTreeLayout tree = tools::property::sample_level_prop_tree(!coop);
    if (coop) tools::property::add_tutorial_trigger_ref(tree, tutorialTrigger);
    if (coop) tools::property::add_coop_exit_trigger_ref(tree, exitTrigger);
    if (!coop) tools::property::add_cylinder_ref(tree, exitTrigger, tools::property::kSampleExitAt, tools::property::kSampleExitRadius);
    first.levelFiles.push_back({"level.pbt", tools::property::write_prop_tree(tree).bytes});
    first.records.push_back(prop_tree_record("level.pbt"));
    tools::weapons::AddSampleWeapons(first);
    tools::character::AddSamplePlayerWeapon(first); // the rifle's first-person view model
    // The effects the level's code asks for: the guns' muzzle smoke and puffs, a soldier's hit.
    first.levelFiles.push_back({"softdisc.gsh", tools::shape::soft_disc_file()});
    for (const tools::particles::ProcDef& def : tools::particles::sample_level_defs())
        first.records.push_back(tools::particles::record(def));
    // Bullets that strike the floors and walls (material 0): chips and a mark.
    first.levelFiles.push_back({"chip.msh", tools::particles::chip_mesh_file()});
    first.records.push_back(tools::particles::record(tools::particles::sample_impact_chips()));
    first.levelFiles.push_back({"bullethole.gsh", tools::world::BlobShapeFile(16)});
    first.records.push_back(tools::particles::record(tools::particles::sample_bullet_hole()));
    first.settings.meshParticleSlots = 16;
    if (coop) set_coop_warp_limits(first);
    tools::objects::add_sample_objects(first);
    if (coop) tools::objects::add_coop_bodies(first);
    if (coop) tools::objects::add_coop_ammo_pickup(first);
    tools::world::AddSampleProjectors(first); // the character shadows' kind
    // The glare kind the level script places in the far wall's opening. It is the level's first
    // glare kind (type 15): the projector kinds (type 16) stand before it, or they would be read as
    // glare kinds too.
    first.records.push_back(tools::particles::record(tools::particles::sample_window_glare()));
    tools::usermsg::add_popup_files(first);    // after the level names record the weapons made
    tools::hud::add_display_pictures(first);
    if (coop) tools::hud::add_coop_pictures(first);
    add_loading_text_font(first);
    return first;
}

// The split-screen match's level 2_1: the bot arena (tools/bots/arena.h), lit as level 1_1's first
// room, with its free-for-all starts in the room's corners first (the two at the back facing the far
// wall, the two at the far wall facing back). It carries the player's body, the arena's scripts,
// the weapons, the multiplayer characters and the display's pictures.
LevelPlan multiplayer_level_plan() {
    LevelPlan plan;
    plan.mission = 2;
    plan.level = 1;
    plan.compartments = 1;
    plan.settings.startCompartments = {0};
    add_sample_character(plan);
    add_shared_compartment(plan);
    plan.compartmentFiles[0] = compartment_files(tools::compartment::RoomCompartment(tools::bots::arena_room()));
    // The built-ins the arena's classes bind (its players', its bots' and its triggers' classes come
    // with its records).
    tools::script::LevelScript script = tools::script::sample_level_script();
    plan.levelFiles.push_back({"level.bpd", tools::property::write_property_file(tools::bots::arena_properties()).bytes});
    plan.records.push_back(property_data_record("level.bpd"));
    tools::weapons::AddSampleWeapons(plan);
    tools::character::AddSamplePlayerWeapon(plan);
    tools::objects::add_sample_objects(plan);
    tools::bots::add_arena_records(plan, script.bifs); // after the objects: its characters replace theirs
    plan.levelFiles.push_back({"level.bif", tools::script::write_bif(script.bifs.rows())});
    plan.records.push_back(bif_table_record("level.bif"));
    tools::world::AddSampleProjectors(plan);
    tools::usermsg::add_popup_files(plan);
    tools::hud::add_display_pictures(plan);
    add_loading_text_font(plan);
    return plan;
}

// Level 1_11: one compartment, a corridor from the player's start into a room (two blocks on the
// floor of a larger room make the corridor's walls), lit as level 1_1's first room. One soldier
// waits in the room, woken as the player leaves the corridor; a health pick-up lies in the
// corridor's mouth and the exit at the room's far right corner ends the campaign. The level's
// script is level 1_1's classes (the player's, the soldier's and his rifle's among them) with the
// pick-up's and the exit's; nothing runs the level class itself.
LevelPlan second_level_plan() {
    namespace property = tools::property;
    LevelPlan plan;
    plan.mission = 1;
    plan.level = 11;
    plan.oneShotBanks = {1, 2};
    plan.soundsOfLevel = 1; // level 1_1's sounds: the rifles, the steps, the music
    plan.compartments = 1;
    plan.settings.startCompartments = {0};
    add_sample_character(plan);
    add_shared_compartment(plan);
    tools::compartment::Room room;
    std::copy(property::kSecondRoomMin, property::kSecondRoomMin + 3, room.min);
    std::copy(property::kSecondRoomMax, property::kSecondRoomMax + 3, room.max);
    room.litSurfaces = true;
    room.cells = 8;
    for (float side : {-1.0f, 1.0f}) {
        tools::compartment::Room::Solid wall;
        const float inner = side * property::kSecondCorridorHalfWidth;
        const float outer = side < 0 ? room.min[0] : room.max[0];
        wall.min[0] = std::min(inner, outer), wall.max[0] = std::max(inner, outer);
        wall.min[1] = property::kSecondCorridorY[0], wall.max[1] = property::kSecondCorridorY[1];
        wall.min[2] = room.min[2], wall.max[2] = room.max[2];
        wall.colour = 0x505A64FFu;
        room.solids.push_back(wall);
    }
    plan.compartmentFiles[0] = compartment_files(tools::compartment::RoomCompartment(room));
    tools::script::LevelScript script = tools::script::sample_level_script();
    tools::script::add_exit_trigger_rows(script);
    tools::script::add_health_pickup_rows(script);
    for (const tools::script::ClassModel* model : {&script.model, &script.player}) {
        tools::script::ClassFiles files = tools::script::write_class(*model);
        plan.levelFiles.push_back({model->name + ".sin", files.sin});
        plan.levelFiles.push_back({model->name + ".cbs", files.cbs});
        plan.records.push_back(class_preload_record(model->name + ".sin"));
    }
    for (const tools::script::ClassModel& model : script.objects) {
        tools::script::ClassFiles files = tools::script::write_class(model);
        plan.levelFiles.push_back({model.name + ".sin", files.sin});
        plan.levelFiles.push_back({model.name + ".cbs", files.cbs});
        plan.records.push_back(class_preload_record(model.name + ".sin"));
    }
    plan.levelFiles.push_back({"level.bif", tools::script::write_bif(script.bifs.rows())});
    plan.records.push_back(bif_table_record("level.bif"));
    property::SecondLevelTriggers triggers;
    plan.levelFiles.push_back({"level.bpd", property::write_property_file(property::second_level_properties(&triggers)).bytes});
    plan.records.push_back(property_data_record("level.bpd"));
    plan.levelFiles.push_back({"level.pbt", property::write_prop_tree(property::second_level_prop_tree(triggers)).bytes});
    plan.records.push_back(prop_tree_record("level.pbt"));
    tools::weapons::AddSampleWeapons(plan);
    tools::character::AddSamplePlayerWeapon(plan);
    plan.levelFiles.push_back({"softdisc.gsh", tools::shape::soft_disc_file()});
    for (const tools::particles::ProcDef& def : tools::particles::sample_level_defs())
        plan.records.push_back(tools::particles::record(def));
    plan.levelFiles.push_back({"chip.msh", tools::particles::chip_mesh_file()});
    plan.records.push_back(tools::particles::record(tools::particles::sample_impact_chips()));
    plan.levelFiles.push_back({"bullethole.gsh", tools::world::BlobShapeFile(16)});
    plan.records.push_back(tools::particles::record(tools::particles::sample_bullet_hole()));
    plan.settings.meshParticleSlots = 16;
    tools::objects::add_sample_objects(plan);
    tools::objects::add_health_pickup(plan);
    tools::world::AddSampleProjectors(plan);
    tools::usermsg::add_popup_files(plan);
    tools::hud::add_display_pictures(plan);
    add_loading_text_font(plan);
    return plan;
}

// Level 1_11's loading picture (level 1_1's) and the level itself: the level's paths.
std::vector<std::string> write_second_level(const std::filesystem::path& root, const LevelFileHook& hook) {
    put_file(root, "data/loading/1/load1_11.gsh", level_loading_picture_file());
    LevelPlan plan = second_level_plan();
    plan.hook = hook;
    return write_level(root, plan);
}

// The front end (mission 1, level 16): an empty room, the shared objects, the muzzle flashes, no
// weapons, the pop-ups' and display's pictures.
LevelPlan front_end_plan() {
    LevelPlan front;
    front.mission = 1;
    front.level = 16;
    front.compartments = 1;
    front.settings.startCompartments = {0};
    front.animationBank = tools::anim::SampleBankObject();
    add_shared_compartment(front);
    front.compartmentFiles[0] = compartment_files(tools::compartment::EmptyCompartment());
    tools::objects::add_shared_objects(front);
    tools::weapons::AddMuzzleFlashes(front);
    add_no_weapons(front);
    tools::usermsg::add_popup_files(front);
    tools::hud::add_display_pictures(front);
    add_loading_text_font(front);
    return front;
}

} // namespace

void start_picture_colour(int x, int y, uint8_t rgb[3]) {
    static const uint8_t quadrants[4][3] = {{224, 32, 32}, {32, 224, 32}, {32, 32, 224}, {224, 224, 32}};
    if (y >= 208 && y < 240) {
        rgb[0] = rgb[1] = rgb[2] = 248;
        return;
    }
    const int q = (y >= START_PICTURE_HEIGHT / 2 ? 2 : 0) + (x >= START_PICTURE_WIDTH / 2 ? 1 : 0);
    std::memcpy(rgb, quadrants[q], 3);
}

std::vector<uint8_t> start_picture_file() {
    std::vector<uint8_t> rgba(size_t(START_PICTURE_WIDTH) * START_PICTURE_HEIGHT * 4);
    for (int y = 0; y < START_PICTURE_HEIGHT; ++y)
        for (int x = 0; x < START_PICTURE_WIDTH; ++x) {
            uint8_t* p = &rgba[(size_t(y) * START_PICTURE_WIDTH + x) * 4];
            start_picture_colour(x, y, p);
            p[3] = 255;
        }
    tools::shape::Entry entry;
    entry.name = "strt";
    entry.image.kind = tools::shape::RGB565;
    entry.image.width = START_PICTURE_WIDTH;
    entry.image.height = START_PICTURE_HEIGHT;
    entry.image.data =
        tools::shape::texels(tools::shape::RGB565, START_PICTURE_WIDTH, START_PICTURE_HEIGHT, rgba, 0, true);
    return tools::shape::write({entry});
}

std::vector<std::string> write_sample_first_level(const std::filesystem::path& root, const LevelFileHook& hook) {
    return write_sample_level(root, "1_1", hook);
}

void write_sample_disc(const std::filesystem::path& root, const SampleLevelHooks& hooks) {
    std::filesystem::create_directories(root);
    write_banner(root);
    write_config(root);
    write_intro_movie(root);
    // The shell's credits film (no subtitles), which the main menu's Credits plays.
    write_test_film(root, "data/movies/credits.mad", 330.0);
    put_file(root, "data/loading/start.gsh", start_picture_file());
    // The loading screens: level 1_1's picture (level 2_1 shows it too), the shell's, the loading bar
    // and the badge.
    put_file(root, "data/loading/1/load1_1.gsh", level_loading_picture_file());
    put_file(root, "data/loading/2/load2_1.gsh", level_loading_picture_file());
    put_file(root, "data/loading/return.gsh", return_picture_file());
    put_file(root, "data/loading/loadbar.gsh", load_bar_file());
    put_file(root, "data/loading/citation.gsh", citation_file());
    put_file(root, "data/tracer.gsh", tools::weapons::TracerShapeFile());
    // The memory-card library's prompt texts.
    put_file(root, "data/SaveGame/SaveGame.loc", tools::card::prompt_database());
    // The card file's texts.
    put_file(root, "data/SaveGame/sg_misc.loc", tools::card::card_file_database());

    CommonPlan common;
    common.languages.clear();
    std::set<std::string> seen;
    for (int i = 0; i < LANGUAGE_COUNT; i++)
        if (seen.insert(GetLanguageDir(i)).second) common.languages.push_back(GetLanguageDir(i));
    common.levels = {{1, 16}, {1, 1}, {1, 11}, {2, 1}, {5, 1}};
    write_common(root, common);

    for (const char* level : kSampleLevels) {
        const auto hook = hooks.find(level);
        write_sample_level(root, level, hook == hooks.end() ? LevelFileHook{} : hook->second);
    }
}

void write_sample_disc(const std::filesystem::path& root, const LevelFileHook& firstLevelHook,
                       const LevelFileHook& secondLevelHook) {
    write_sample_disc(root, SampleLevelHooks{{"1_1", firstLevelHook}, {"1_11", secondLevelHook}});
}

std::vector<std::string> write_sample_level(const std::filesystem::path& root, const std::string& level,
                                            const LevelFileHook& hook) {
    LevelPlan plan;
    if (level == "1_16") {
        plan = front_end_plan();
    } else if (level == "1_1") {
        plan = first_level_plan(false);
    } else if (level == "5_1") {
        plan = first_level_plan(true);
    } else if (level == "2_1") {
        plan = multiplayer_level_plan();
    } else if (level == "1_11") {
        return write_second_level(root, hook);
    } else {
        throw std::invalid_argument("the sample disc has no level " + level);
    }
    plan.hook = hook;
    return write_level(root, plan);
}

} // namespace tools::level
