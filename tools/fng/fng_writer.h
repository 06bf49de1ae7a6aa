#pragma once
// Writer of front-end packages (`.fng`; the format is described at the top of
// source/FEEngine/fepackagereader.h): used by the tests, the fuzz seeds, the benchmark and the
// sample disc. A package is described as plain data (objects with their kind tags, scripts with
// tracks, keys and events, responses, target lists, libraries and resource requests) and written
// in the exact layout; raw chunks and tags can be added anywhere, and `hostile_variants` gives one
// broken package per refusal of the reader. Host tool code; any thread.
//
//   tools::fng::Package p;
//   p.name = "Menu"; p.fileName = "Menu.fng";
//   tools::fng::Object& title = p.objects.emplace_back(tools::fng::Object::Make(FE_String, "Title", 1));
//   title.kindTags.push_back(tools::fng::tags::string_text(u"Hello"));
//   title.scripts.push_back(tools::fng::Script::Init(100));
//   std::vector<u8> bytes = tools::fng::write(p);

#include "platform/types.h"
#include "source/FEEngine/femath.h"
#include "source/FEEngine/fetypelib.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools::fng {

// A 2-byte tag with its payload, or a 4-byte chunk with its payload.
struct Tag {
    std::string code; // two characters
    std::vector<u8> payload;
};
struct Chunk {
    std::string tag; // four bytes ("Res\xCC")
    std::vector<u8> payload;
};

// Builds a payload: little-endian words, floats, bytes and texts.
class Payload {
public:
    Payload& u8v(u8 v);
    Payload& u16v(u16 v);
    Payload& u32v(u32 v);
    Payload& f32v(f32 v);
    Payload& cstr(std::string_view s); // with its terminator
    Payload& utf16(std::u16string_view s, bool terminate = true);
    Payload& raw(const std::vector<u8>& bytes);
    std::vector<u8> take() { return std::move(m_bytes); }
    Tag tag(const char* code) { return {code, take()}; }

private:
    std::vector<u8> m_bytes;
};

// The 32-bit words of a value as the engine stores it (floats and integers, in host order).
std::vector<u32> words(f32 v);
std::vector<u32> words(s32 v);
std::vector<u32> words(const FEVector2& v);
std::vector<u32> words(const FEVector3& v);
std::vector<u32> words(const FEQuaternion& v);
std::vector<u32> words(const FEColor& v);

struct Key {
    u32 time = 0;
    std::vector<u32> value; // param size / 4 words
};

struct Track {
    // "Ti": the track of a field index (made from the type library when the script has none);
    // otherwise "FI" with the fields below.
    std::optional<u16> field;
    u8 paramType = FE_PARAM_VECTOR3;
    u8 paramSize = 12;
    u8 interpType = 1;
    u8 interpAction = 0;
    u32 length = 0;
    std::optional<u8> setInterpType;   // "Tt"
    std::optional<u8> setInterpAction; // "Ta"
    std::optional<u8> setDataOffset;   // "To", in words
    std::optional<Key> base;           // "Tb"
    std::vector<Key> keys;             // "Kd": the first is the base key, the rest delta keys
};

struct Event {
    u32 message;
    s32 target;
    u32 time;
};

struct Script {
    std::string name;             // "Sn"; empty: none
    std::optional<u32> select;    // "SI": an existing script of the object (library instances)
    bool writeHeader = true;      // "Sh": hash of name, length, flags, the count of "FI" tracks
    std::optional<u32> trackCount; // instead of the count of "FI" tracks
    std::optional<u32> nameHash;   // instead of the hash of name
    u32 length = 0;
    u32 flags = 0;                // play mode in bits 0-1
    std::optional<u32> next;      // "Sc": the follow-on's name hash
    std::vector<Track> tracks;
    std::vector<Event> events;    // "EV"
    std::vector<Tag> extraTags;   // written last

    // "Init" of that length, no tracks.
    static Script Init(u32 length, u32 flags = 0);
};

struct Response {
    Response(s32 responseType = 0, std::optional<u32> numberParam = std::nullopt,
             std::optional<std::string> textParam = std::nullopt, std::optional<s32> targetParam = std::nullopt)
        : type(responseType), number(numberParam), text(std::move(textParam)), target(targetParam) {}
    s32 type;
    std::optional<u32> number;       // "Ru"
    std::optional<std::string> text; // "Rs"
    std::optional<s32> target;       // "Rt"
};

struct ResponseList {
    ResponseList(u32 messageHash = 0, std::vector<Response> list = {}, std::optional<u32> countOverride = std::nullopt)
        : message(messageHash), entries(std::move(list)), count(countOverride) {}
    u32 message;
    std::vector<Response> entries;
    std::optional<u32> count; // "MC" instead of the number of entries
};

struct Object {
    u32 type = 3;
    std::string name;   // "On" when not empty
    u32 guid = 0;
    std::optional<u32> nameHash; // instead of the hash of name
    u32 flags = 0;
    u16 resourceIndex = 0xFFFF;
    std::optional<u32> parent;   // "PA"
    std::vector<u32> initial;    // "SA"
    std::vector<Tag> kindTags;   // after the common tags, in order
    std::vector<Script> scripts; // one "Scrp" each
    std::vector<ResponseList> responses; // "MsgR"
    std::vector<Chunk> extraChunks;      // in the object chunk, after the rest

    static Object Make(u32 type, std::string name, u32 guid, u32 flags = 0);
};

struct Request {
    u32 word0 = 0;
    std::string name;
    u32 type = 1;
    u32 word1 = 0;
};

struct LibraryReference {
    u32 key;
    u32 libraryHash;
    u32 guid;
};

struct TargetList {
    u32 message;
    std::vector<u32> guids;
};

struct Package {
    u32 version = 0x20000;
    std::string name = "Package";
    std::string fileName = "Package.fng";
    std::vector<std::pair<u32, u32>> typeSizes; // "TypS" when not empty
    std::vector<std::string> libraries;         // "LibL" when not empty: names from their third character
    std::vector<LibraryReference> libraryRefs;  // "LibR" when not empty (or forced)
    bool writeLibraryRefs = false;              // "LibR" even when empty
    std::vector<Request> requests;
    std::optional<u32> buttonCount; // "Butn" instead of the count of objects flagged as buttons
    std::vector<Object> objects;
    std::vector<ResponseList> responses; // "PkgR" when not empty
    std::vector<TargetList> targets;     // "Targ" when not empty
    std::optional<u32> targetCount;      // "Tc" instead of the number of lists
    std::vector<Chunk> extraChunks;      // at the end of the root

    // Layout switches for hostile files.
    u8 rootLastByte = 0xE7;
    bool writeResources = true;
    bool writeObjects = true;
};

// The package file.
std::vector<u8> write(const Package& package);
// A sequence of tags as a chunk payload.
std::vector<u8> payload_of(const std::vector<Tag>& tags);

// The key the engine knows a library by: FEHashUpper of its file name from the third character.
u32 library_key(std::string_view fileName);

// Kind-specific object tags.
namespace tags {
Tag image_flags(u32 flags);                   // "If"
Tag string_label(std::string_view label);     // "SL"
Tag string_label_hash(u32 hash);              // "SH"
Tag string_buffer(u32 length);                // "Sb"
Tag string_text(std::u16string_view text);    // "St"
Tag string_justification(u32 bits);           // "Sj"
Tag string_word_l(u32 v);                     // "Sl"
Tag string_word_w(u32 v);                     // "Sw"
Tag list_size(u32 columns, u32 rows);         // "Ld"
Tag list_column(f32 size, u32 extra);         // "Lc"
Tag list_row(f32 size, u32 extra);            // "Lr"
Tag cell_colour(u32 argb);                    // "Cc": starts the next cell
Tag cell_type(u32 type);                      // "CT"
Tag cell_text(std::u16string_view text);      // "Ct"
Tag cell_resource(u32 index);                 // "Cr"
Tag cell_scale(f32 x, f32 y);                 // "Cs"
Tag cell_corners(f32 l, f32 t, f32 r, f32 b); // "Ci"
Tag list_speed(f32 x, f32 y);                 // "Ls"
Tag list_view(f32 width, f32 height);         // "Lv"
Tag list_wrap(bool wrap);                     // "Lw"
Tag code_size(u32 columns, u32 rows);         // "LD"
Tag code_strings(u32 count, u32 length);      // "SI"
Tag code_justification(u32 bits);             // "Lj"
Tag code_colour(u32 argb);                    // "Cc"
Tag code_scale(f32 x, f32 y);                 // "Cs"
Tag code_flags(u32 flags);                    // "Lt"
Tag code_layout(u32 a, u32 b);                // "Lv"
} // namespace tags

// One refused package: its bytes, the libraries a host serves with it, and what the reader's
// debug line says (chunk or tag, its file offset and the reason).
struct HostileVariant {
    std::string name;
    std::vector<u8> bytes;
    std::map<std::string, std::vector<u8>> libraries;
    std::string message;
};
// A small valid package (a group holding an image and a string, a button, a library instance,
// package responses and targets) and one broken variant per refusal of the reader.
Package sample_package();
Package sample_library();
std::vector<HostileVariant> hostile_variants();

} // namespace tools::fng

namespace tools::fng {

// The sample disc's front end. "shell.fng": a dark blue screen, a lighter band with "SAMPLE DISC",
// the emblem above it and "PRESS START" fading in and out every second, the strings in the font
// "FEFont12.gfn" and labelled for the string table. As it comes up it sends "Setup First Menu" to
// the game, whose handler hides its "ONLINE" string ("Online Multiplayer Text", with an "Init" and a
// "Hide" script). START or Accept sends "Query Game Mode" to the game; its answers "Launch
// SingleMulti", "Launch Single Player Main" and "Launch Coop Main" switch to the main menu, "Launch
// Multiplayer Game Setup" (players back from a match for its set-up) to the match options. The
// title's texture and font are looked for in the shell archive under the names below.
std::vector<u8> shell_package();
// The menus, each on the title's background with the player's name ("Profile Name text") at the
// top, every string labelled for the string table and holding the scripts the screens give
// ("Show", "Hide", "Appear", "Unhighlighted", "Highlight" while current, "Disabled"):
// - "MainMenu.fng" ("Setup Main Menu"): "Campaign" and START switch to "Level01.fng", "Films" to
//   "HistoricalMovies.fng", "Bonus" to "Bonus_overlay.fng", "Profile" to "ProfileSelect.fng",
//   "Co-op" to "Coop4WaySplit.fng", "Options" (the last) to "Option_overlay.fng",
//   "Credits button" sends "Play Credits Movie"; "Language Button" and "Special Features tab" are there for the screen to hide.
// - "Level01.fng" ("Setup Level Menu"): "LEVEL 1", "Launch Level" (START sends it too), the four
//   film buttons; Back switches to the main menu.
// - "HistoricalMovies.fng" ("Setup Menu"): "button 01".."button 11" sending "Play Movie", "No Movies
//   text", "Play All button"; Back to the main menu.
// - "Bonus_overlay.fng" ("Setup Menu"): twelve groups "bonusNN group" holding "bonusNN mark" ("ON")
//   and "bonusNN text", which sends "Button_Pressed"; "No Bonuses text"; Back to the main menu.
std::vector<u8> main_menu_package();
// The level screen of level 1 ("Level01.fng", with the next level's button) or 11 ("Level11.fng").
std::vector<u8> level_menu_package(int level = 1);
std::vector<u8> movie_gallery_package();
std::vector<u8> bonus_package();
// The profile and save screens, on the menus' background with a title:
// - "ProfileSelect.fng" ("Setup Menu"): six button groups "Profile Group 0".."5" holding "Profile
//   Name" and "Memcard Name" (Accept sends "Game Load Selected Profile"), "Up arrow", "Down arrow";
//   Up and Down scroll; "Game No Profiles" switches to the keyboard, a load to the main menu.
// - "ProfileNameEntry.fng" ("Text Entry Setup") and "VirtualKeyboard.fng": "Letter0".."Letter8"
//   (16 for passwords), the keys A-Z and 0-9 and "BACKSPACE" sending "Key Pressed", "DONE" and
//   START sending "Text Entry Done"; "Player1".."Player4" on the name entry, which goes on to
//   "SaveNewProfile.fng" on "Save New Profile"; Back to the main menu (the profile stays unnamed).
// - The profile save screens ("SaveNewProfile.fng", "SaveConfirmProfile.fng", "SaveProfile.fng"):
//   "Message", "DeviceName", "FreeSpace", "UpArrow", "DownArrow"; Left and Right choose the device,
//   Accept saves; Back goes to the main menu, or on "SaveProfile.fng" sends "Decline Save Profile".
// - The slot lists ("SaveSlotSelect.fng", "LoadSlotSelect.fng", "LoadGameOverlay.fng"): "Slot0"..
//   "Slot3" holding "ID", "Level", "Savepoint", "Date", the markers "DMSlot0".."3", "arrow_up",
//   "arrow_down"; Up, Down go to the game, Back sends "Cancel", "Pop" sends "Popping" to the game
//   and pops the package.
// - The confirmations: "ConfirmOverwriteSlot.fng" ("Overwrite Text"), "ConfirmLoad.fng" and
//   "InvalidLoad.fng" ("Invalid Load Text").
std::vector<u8> profile_select_package();
std::vector<u8> name_entry_package();
std::vector<u8> password_package();
std::vector<u8> save_profile_package(const char* name);
std::vector<u8> save_slot_package();
std::vector<u8> load_slot_package(const char* name);
std::vector<u8> confirm_package(const char* name);
// The save-game pop-ups of "data/SaveGame/SaveGame.viv", small panels over the screen in the font
// "FEFont12.gfn" of that archive:
// - "MemoryCardPopup.fng": "Message" and the answers "Label0".."Label3", buttons whose Accept sends
//   "Pad_Button0".."3" to the game; "Enable Option 0" and "Label0" make "Label0" current.
// - "ProfileNameEntry.fng": "Profile Name text", "New Profile Name", "DPad text", "X button text",
//   "Tri button text"; the keys A-Z, 0-9, ".", "@", "Underscore", "Backspace", "Clear Profile Name"
//   send their own names, "DONE" and START "Text Entry Done", Back "Game Name Aborted"; "Reset"
//   sends "Text Entry Setup" and makes "A" current.
std::vector<u8> card_popup_package();
std::vector<u8> keyboard_popup_package();
// The pause menus, "Pause.fng" (single player) and "MPPause.fng" (multiplayer): a translucent
// panel over the frozen level with "PAUSED" ("Paused Text") and "PRESS START TO RESUME" ("Press
// START Text", which the game fills from the transparent "Press START Text Minus Button Word"),
// labelled for "pause.loc", in the font "FEFont12.gfn" of the pause archive.
std::vector<u8> pause_package(bool multiplayer);
constexpr const char* kPausedLabel = "PAUSED";
constexpr const char* kPressStartResumeLabel = "PRESS_START_RESUME";
// The menus' labels and their English texts.
struct MenuLabel {
    const char* label;
    const char16_t* text;
};
inline constexpr MenuLabel kShellMenuLabels[] = {
    {"MENU_CAMPAIGN", u"CAMPAIGN"},   {"MENU_FILMS", u"FILMS"},
    {"MENU_BONUS", u"BONUS"},         {"MENU_CREDITS", u"CREDITS"},
    {"MENU_LANGUAGE", u"LANGUAGE"},   {"MENU_SPECIAL_FEATURES", u"SPECIAL FEATURES"},
    {"LEVEL_1", u"LEVEL 1"},          {"LAUNCH_LEVEL", u"LAUNCH"},
    {"LEVEL_11", u"LEVEL 11"},        {"NEXT_LEVEL", u"NEXT LEVEL"},
    {"MENU_HISTORICAL", u"HISTORY"},  {"MENU_VETERAN", u"INTERVIEW"},
    {"MENU_ANIMATIC", u"ANIMATIC"},   {"MENU_LETTER", u"LETTER"},
    {"NO_MOVIES", u"NO FILMS YET"},   {"PLAY_ALL", u"PLAY ALL"},
    {"NO_BONUSES", u"NO BONUSES YET"}, {"BONUS_ON", u"ON"},
    {"FILM_01", u"FILM 1"},           {"FILM_02", u"FILM 2"},
    {"FILM_03", u"FILM 3"},           {"FILM_04", u"FILM 4"},
    {"FILM_05", u"FILM 5"},           {"FILM_06", u"FILM 6"},
    {"FILM_07", u"FILM 7"},           {"FILM_08", u"FILM 8"},
    {"FILM_09", u"FILM 9"},           {"FILM_10", u"FILM 10"},
    {"FILM_11", u"FILM 11"},          {"BONUS_01", u"BONUS 1"},
    {"BONUS_02", u"BONUS 2"},         {"BONUS_03", u"BONUS 3"},
    {"BONUS_04", u"BONUS 4"},         {"BONUS_05", u"BONUS 5"},
    {"BONUS_06", u"BONUS 6"},         {"BONUS_07", u"BONUS 7"},
    {"BONUS_08", u"BONUS 8"},         {"BONUS_09", u"BONUS 9"},
    {"BONUS_10", u"BONUS 10"},        {"BONUS_11", u"BONUS 11"},
    {"BONUS_12", u"BONUS 12"},        {"MENU_PROFILE", u"PROFILE"},
    {"NEW_PROFILE", u"NEW PROFILE"},  {"PLAYER1_CAPS", u"PLAYER 1"},
    {"PLAYER2_CAPS", u"PLAYER 2"},    {"PLAYER3_CAPS", u"PLAYER 3"},
    {"PLAYER4_CAPS", u"PLAYER 4"},
    {"MENU_MULTIPLAYER", u"MULTIPLAYER"},
    {"MENU_COOP", u"CO-OP"},
    {"MENU_OPTIONS", u"OPTIONS"},
};
// The pause menus' labels of the save screens and their English texts (also in the shell's table:
// the shell's load screens show them too).
inline constexpr MenuLabel kSaveScreenLabels[] = {
    {"SAVEGAME_OVERWRITE_SLOT", u"OVERWRITE SLOT %d?"},
    {"INVALID_LOAD_MSG_SINGLE", u"THIS IS NOT A CAMPAIGN SAVE"},
    {"INVALID_LOAD_MSG_COOP", u"THIS IS NOT A CO-OP SAVE"},
    // The profile-name keyboard's labels.
    {"CHANGE", u"CHANGE"},
    {"CONFIRM", u"CONFIRM"},
    {"BACK", u"BACK"},
    {"NEW_PROFILE_NAME", u"NEW PROFILE"},
};
// The pause pages, end-of-level menus and leaderboards (pause.viv, mppause.viv) and the shell's
// overlays (shell.viv), each on a dark panel with a title, the first button current:
// - "Preferences.fng" / "MPPreferences.fng" ("Setup Menu", "Show Coop Options"): "Resume" (sends
//   "Resume Game"), then buttons that switch to the objectives, briefing, confirm-restart,
//   confirm-quit and load-restart pages; "Save Points button", "Coop Options button".
// - "ObjectivesOverlay.fng" ("Update Objectives"): "Objective string N", "Objective checkedbox N",
//   "Objective clearbox N" (N 1-6); "BriefingOverlay.fng" / "MPBriefingOverlay.fng" /
//   "HistoryOverlay.fng" ("Setup Menu"): "text 1".."text 12"; Back to the preferences.
// - The confirmations ("ConfirmQuit.fng", "ConfirmRestart.fng", "LoadRestart.fng", their "MP"
//   forms, "MPConfirmToSetup.fng"): "Yes button" sends the request (or switches to the load slots),
//   "No button" and Back return to the preferences.
// - "Outro.fng" / "MPOutro.fng" hand on at once to "EndOfLevelSummary.fng" / "MPOutroLeaderBoard.fng".
// - "OutroSaveMenu.fng", "MPOutroExit.fng" ("Setup Menu"), "OutroSaveMenuCoop.fng" ("Setup Coop
//   Menu"): the buttons of the end-of-level menus, each sending its message.
// - "EndOfLevelSummary.fng" ("Update Player Stats Level Complete") and "StatsScreen.fng" ("Get
//   Cumulative Stats"): the statistics' labels and values, the stars and the citation (Accept sends
//   "Switch to Outro"; the shell's goes Back to the map).
// - "Map_overlay.fng" ("Query For Unlocked Levels", "Highlighted Level is 1"): "Proxy Button 01".."11"
//   (grey; "Active" white on "Make_Active_Button", "Allied" green on "Show_Allied"; highlighting one
//   sends "Highlighted Level is N", Accept opens its statistics), "arrow_left", "arrow_right".
// - "Citations_overlay.fng" ("Get Citation Status"): "Citation01".."Citation11", "No Citations Text".
// - The leaderboards ("Draw Leaderboard"): rows 1-9 of "Bar N", "Player N Group", "PlayerN",
//   "Kills N", "Max N", "Deaths N", "Team Kills N", "IconJapN", "IconAlliedN"; "TeamFrag", "Team 2
//   Gray" and the groups "Team 0 Group", "Team 1 Group" placed by their "R Leader" scripts.
std::vector<u8> preferences_package(bool multiplayer);
// "Notes.fng": the co-op options of the pause menu (friendly fire, the split), opened by the
// preferences' "Coop Options button"; Back returns to the preferences.
std::vector<u8> coop_options_page_package();
std::vector<u8> objectives_page_package();
std::vector<u8> briefing_page_package(const char* name);
std::vector<u8> pause_confirm_package(const char* name);
std::vector<u8> outro_package(bool multiplayer);
std::vector<u8> outro_menu_package(const char* name);
std::vector<u8> stats_package(const char* name);
std::vector<u8> map_package();
std::vector<u8> citations_package();
std::vector<u8> leaderboard_package(const char* name);
// The pause menus' texts of level 1's briefing and the statistics, and the shell's of its overlays.
inline constexpr MenuLabel kPauseOverlayLabels[] = {
    {"BRIEFING_TEXT1_1", u"NORMANDY. YOUR UNIT HOLDS THE VILLAGE."},
    {"BRIEFING_TEXT2_1", u"FIND THE RADIO AND CALL IN THE REST."},
    {"BRIEFING_TEXT3_1", u"KEEP YOUR HEAD DOWN."},
    {"STAR", u"STAR"},
    {"CITATION_AWARDED", u"CITATION AWARDED"},
    // The co-op end-of-level menu's continue button: who has saved.
    {"CONTINUE_WITHOUT_SAVING", u"CONTINUE WITHOUT SAVING"},
    {"COOP_ENDOFLEVEL_CONTINUE", u"CONTINUE"},
    {"COOP_ENDOFLEVEL_CONTINUE_P1", u"CONTINUE (PLAYER 1 NOT SAVED)"},
    {"COOP_ENDOFLEVEL_CONTINUE_P2", u"CONTINUE (PLAYER 2 NOT SAVED)"},
};
inline constexpr MenuLabel kShellOverlayLabels[] = {
    {"ENEMY_PLANES_SHOT_DOWN", u"PLANES SHOT DOWN"},
    {"NO_CITATIONS", u"NO CITATIONS YET"},
    {"MENU_MAP", u"MAP"},
    {"MENU_CITATIONS", u"CITATIONS"},
};
// The string table of the shell ("shell.loc": the title's labels and the default profile name) or
// of the pause menus ("pause.loc"): one language, English, which every language directory of the
// sample disc uses.
std::vector<u8> shell_strings(bool shell);
constexpr const char* kShellEmblemTexture = "emblem.gsh";
constexpr const char* kShellFont = "FEFont12.gfn";
constexpr const char* kShellTitleLabel = "SAMPLE_DISC";
constexpr const char* kShellPressStartLabel = "PRESS_START";
constexpr const char* kShellOnlineLabel = "ONLINE";
// The name the first menu gives profile 0 on a first start.
constexpr const char* kShellDefaultProfileLabel = "DEFAULT_PROFILE_NAME";
constexpr const char16_t* kShellDefaultProfileName = u"PLAYER";
// The colours of the title's background and band as red, green and blue.
struct ShellColour {
    u8 r, g, b;
};
constexpr ShellColour kShellBackground{16, 24, 96};
constexpr ShellColour kShellBand{48, 88, 176};

} // namespace tools::fng
