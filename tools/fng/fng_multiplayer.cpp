// The sample disc's split-screen set-up and match options packages.

#include "tools/fng/fng_multiplayer.h"

#include "tools/fng/fng_shell.h"

#include "source/FEEngine/feresponse.h"
#include "source/FEEngine/fepackage.h"
#include "source/FEEngine/fepad.h"

#include <cstdio>
#include <string_view>

namespace tools::fng {

namespace fng_multiplayer {

using namespace fng_shell;

constexpr FEColor kFrame(96, 40, 24, 200);

// The quadrant packages number their shared objects around this guid: 49 for the set-up object, 51
// for the frame, 52 for the heading, and 53 upwards for the lines a package adds. The profile rows
// and arrows of the select screen start at 60 and 70 to stay clear of them.
constexpr u32 kQuadrantGuid = 50;

// The quarters' centres: the upper row starts below the title band.
constexpr float kUpperQuarterY = -98;
// With the 200-unit frame centred on these values, the upper row covers -198 to 2 and the lower
// row 22 to 222, which leaves 20 units between them and room for the title at -221.
constexpr float kLowerQuarterY = 122;
// Where the set-up screens' titles stand: above the quarters, or between the co-op halves.
constexpr float kFourWayTitleY = -221;
// The halves sit at -120 and 120, so their frames end at -20 and start at 20; the title stands in
// that band of 40.
constexpr float kCoopTitleY = 0;

// A script of the quadrant group that moves it (and so its children) to a part of the screen.
Script quadrant_script(const char* name, float x, float y) {
    Script s;
    s.name = name;
    // The order is colour, position, size. Code further down replaces tracks by index, 0 for
    // colour and 1 for position, so builders have to keep it. Constant tracks put the group in
    // place at once instead of sliding it there.
    s.tracks = {constant(FE_TRACK_COLOR, words(kWhite)), constant(FE_TRACK_POSITION, words(FEVector3{x, y, 0})),
                constant(FE_TRACK_SIZE, words(FEVector3{1, 1, 1}))};
    return s;
}

// A per-pad package: "Quadrant Group" holds everything, placed in the pad's quarter ("UpperLeft"
// .. "LowerRight") or the co-op half ("Top", "Bottom") by the game; a dark frame behind it. The
// quarters leave a band at the top for the 4-way screen's title, the halves a band between them
// for the co-op screen's.
Package quadrant_package(const char* name, const char16_t* title, std::vector<const char*> setup) {
    // Builds the part that the per-pad screens share; callers add their own lines and responses to
    // the result before writing it. Children are placed relative to the group, so the heading at y
    // -80 shows at y 42 once the group runs "LowerLeft" (centre 122).
    Package p;
    p.name = p.fileName = name;
    p.requests = {{0, "fonts\\FEFont12.gfn", 2, 0}};
    // The set-up messages come from an object of their own: the group's "Init" gives way to its
    // quadrant script as the package comes up.
    Object events = placed(FE_SimpleImage, "Setup", kQuadrantGuid - 1, {0, 0, 3}, {1, 1, 1}, kClear, {}, 0, 0);
    // The messages go into the object's first script in the order given, so a caller's list order
    // is the order of the events. An empty list leaves the object without events.
    for (const char* message : setup)
        events.scripts[0].events.push_back({FEHashUpper(message), -1, 0});
    Object group = placed(FE_Group, "Quadrant Group", kQuadrantGuid, {0, 0, 0}, {1, 1, 1}, kWhite, {}, 0, 0);
    group.scripts.push_back(quadrant_script("UpperLeft", -160, kUpperQuarterY));
    group.scripts.push_back(quadrant_script("UpperRight", 160, kUpperQuarterY));
    group.scripts.push_back(quadrant_script("LowerLeft", -160, kLowerQuarterY));
    group.scripts.push_back(quadrant_script("LowerRight", 160, kLowerQuarterY));
    group.scripts.push_back(quadrant_script("Top", 0, -120));
    group.scripts.push_back(quadrant_script("Bottom", 0, 120));
    Object frame = placed(FE_SimpleImage, "Frame", kQuadrantGuid + 1, {0, 0, 2}, {300, 200, 1}, kFrame, {}, 0, 0);
    frame.parent = kQuadrantGuid;
    Object heading = text_at("Heading", kQuadrantGuid + 2, title, 0, -80, 1.5f, false, nullptr);
    heading.parent = kQuadrantGuid;
    // The set-up object has to stay first: mp_select_profile_package adds its event for the
    // current button to `objects[0]`.
    p.objects = {events, group, frame, heading};
    return p;
}

// A line of text inside the quadrant.
Object quadrant_text(const char* name, u32 guid, const char16_t* shown, float x, float y, float scale) {
    // The coordinates count from the quadrant's centre, because the parent is the group that gets
    // moved. Without the parent the text would stay in the middle of the whole screen for every
    // pad.
    Object o = text_at(name, guid, shown, x, y, scale, false, nullptr);
    o.parent = kQuadrantGuid;
    return o;
}

// The waiting screens: `setup` tells the game what the pad waits for; back cancels.
std::vector<u8> waiting_package(const char* name, const char16_t* what, std::vector<const char*> setup) {
    // Shared by the four waiting screens, which differ in name, status line and set-up messages.
    // The two added lines take guids 53 and 54, the next free ones after the heading.
    Package p = quadrant_package(name, u"PLEASE WAIT", setup);
    p.objects.push_back(quadrant_text("Status", kQuadrantGuid + 3, what, 0, -20, 1));
    p.objects.push_back(quadrant_text("Hint", kQuadrantGuid + 4, u"WAITING FOR THE OTHERS", 0, 30, 1));
    // The set-up goes on without these screens: the split screen pushes what each pad needs next.
    p.responses.push_back(pop_on("Split Screen Continue"));
    p.responses.push_back(pop_on("Split Screen Close Me"));
    p.responses.push_back(pop_on("Split Screen Close"));
    // Back first tells the game that the pad is no longer ready, then puts the profile choice in
    // this screen's place, so the player can choose again.
    p.responses.push_back({FEHashUpper("Pad_Back"),
                           {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Player Cancel Ready")),
                            Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, "MPSelectProfile.fng")}});
    return write(p);
}

// A row of the options screen: its button (the option's name) and the value objects beside it.
Object option_button(const char* name, u32 guid, const char16_t* shown, float y) {
    // The rows' names stand in a column at x -120. The value objects are placed separately, so a
    // row's y has to be matched by hand with the y of its values.
    Object o = text_at(name, guid, shown, -120, y, 1.5f, true, nullptr);
    return o;
}

Object option_value(const char* name, u32 guid, const char16_t* shown, float x, float y) {
    Object o = text_at(name, guid, shown, x, y, 1.5f, false, nullptr);
    // Track 0 of the first script is the colour. Starting clear matters because alternatives share
    // one spot: "WeaponSet1" to "WeaponSet3" all stand at (130, -30) and would be drawn over one
    // another.
    o.scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kClear)); // shown by the game
    return o;
}

} // namespace fng_multiplayer

std::vector<u8> number_of_players_package() {
    using namespace fng_multiplayer;
    Package p = titled_screen("NumberOfPlayers.fng", u"HOW MANY PLAYERS?", {});
    char name[16], message[16];
    // Box n has guid 20 + n, stands at y -40 + 40 * (n - 1), so from -40 to 80, and sends
    // "NumPlayers n" when chosen.
    for (u32 n = 1; n <= 4; ++n) {
        std::snprintf(name, sizeof name, "box %u", n);
        std::snprintf(message, sizeof message, "NumPlayers %u", n);
        // A fresh array on each pass, whose leading digit is overwritten: n = 3 gives "3 PLAYERS".
        char16_t shown[] = u"0 PLAYERS";
        shown[0] = static_cast<char16_t>(u'0' + n);
        p.objects.push_back(text_at(name, 20 + n, shown, 0, -40 + 40.0f * static_cast<float>(n - 1), 2, true, message));
    }
    p.responses.push_back(switch_on("Pad_Back", "MainMenu.fng"));
    return write(p);
}

std::vector<u8> split_screen_package() {
    return split_parent_package("4WaySplit.fng", u"MULTIPLAYER");
}

// Builds the screen behind the per-pad packages. It takes messages that those packages send and
// either hands them to the game under the same name or, for "Split Screen Back", leaves for the
// main menu.
std::vector<u8> split_parent_package(const char* name, const char16_t* title) {
    using namespace fng_multiplayer;
    Package p = titled_screen(name, title, {});
    // The comparison is by characters, through string_view, since comparing the pointers would not
    // compare the names. Any name other than "4WaySplit.fng" gets the co-op title position.
    const float titleY = std::string_view(name) == "4WaySplit.fng" ? kFourWayTitleY : kCoopTitleY;
    // Takes the title to be the last object that titled_screen made, so this must run before
    // anything else is added to the package. Track 1 is the position.
    p.objects.back().scripts[0].tracks[1] = constant(FE_TRACK_POSITION, words(FEVector3{0, titleY, 1}));
    for (const char* message : {"All Players Joined", "Split Screen Init", "Split Screen Continue"})
        p.responses.push_back(to_game(message, message));
    // Back on a join screen leaves the set-up for the main menu.
    p.responses.push_back(switch_on("Split Screen Back", "MainMenu.fng"));
    return write(p);
}

std::vector<u8> join_package() {
    using namespace fng_multiplayer;
    // Joining takes two steps: accept only asks the game, and the pad joins when "FE Player
    // Joined" comes back. Until then this package stays up.
    Package p = quadrant_package("MPJoin.fng", u"PRESS A TO JOIN", {});
    // The game takes the pad first (in co-op the pressing pad gets the package), then answers "FE
    // Player Joined", on which the pad joins and waits.
    p.responses.push_back(to_game("Pad_Accept", "Game Player Joined"));
    // Back, before joining, takes the whole set-up back; its parent closes the join screens.
    p.responses.push_back(
        {FEHashUpper("Pad_Back"), {Response(FE_RESPONSE_MESSAGE, FEHashUpper("Split Screen Back"), std::nullopt, 0)}});
    p.responses.push_back(pop_on("Split Screen Close"));
    // The join is reported to the game, then the waiting screen takes this package's place. Back
    // on that screen reports the cancel and switches here again, so a pad can go to and fro
    // between the two.
    p.responses.push_back({FEHashUpper("FE Player Joined"),
                           {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Player Join")),
                            Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, "MPWaitingJoin.fng")}});
    return write(p);
}

std::vector<u8> waiting_join_package() {
    using namespace fng_multiplayer;
    Package p = quadrant_package("MPWaitingJoin.fng", u"JOINED", {});
    p.objects.push_back(quadrant_text("Hint", kQuadrantGuid + 3, u"START WHEN ALL HAVE JOINED", 0, 0, 1));
    // Start on any joined pad's screen sends the message straight to the game; the parent screen
    // forwards the same name for packages that send it as an ordinary message.
    p.responses.push_back(to_game("Pad_Start", "All Players Joined"));
    p.responses.push_back(pop_on("Split Screen Close"));
    p.responses.push_back({FEHashUpper("Pad_Back"),
                           {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Player Cancel Join")),
                            Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, "MPJoin.fng")}});
    return write(p);
}

// The name picks the status line and set-up messages and is also written into the package. "Player
// Ready" is sent by all four kinds; the three named here send a message of their own before it.
// Any other name, "MPWaiting.fng" among them, falls through to the plain ready screen.
std::vector<u8> waiting_package(const char* name) {
    const std::string_view which(name);
    if (which == "MPWaitingCreate.fng")
        return fng_multiplayer::waiting_package(name, u"NEW PROFILE", {"Create Profile", "Player Ready"});
    if (which == "MPWaitingLoad.fng")
        return fng_multiplayer::waiting_package(name, u"PROFILE CHOSEN", {"Load Profile", "Player Ready"});
    if (which == "MPWaitingEdit.fng")
        return fng_multiplayer::waiting_package(name, u"EDIT PROFILE", {"Edit Profile", "Player Ready"});
    return fng_multiplayer::waiting_package(name, u"READY", {"Player Ready"});
}

std::vector<u8> mp_select_profile_package() {
    using namespace fng_multiplayer;
    Package p = quadrant_package("MPSelectProfile.fng", u"CHOOSE A PROFILE", {"Setup Menu"});
    char name[24];
    for (u32 row = 0; row < 2; ++row) {
        const float y = -30.0f + 40.0f * static_cast<float>(row);
        std::snprintf(name, sizeof name, "Profile Group %u", row);
        // A row uses three guids in a run, for the group, the name and the card: 60 to 62 for row
        // 0 and 63 to 65 for row 1. A third row would still fit below the arrows at 70.
        const u32 guid = 60 + row * 3;
        // The group is the button, not the texts in it, so one highlight and one press cover the
        // profile's name and its memory card together. Its parent is the quadrant group, which
        // makes the row follow the pad's quarter.
        Object group = Object::Make(FE_Group, name, guid);
        group.flags = FE_OBJ_BUTTON;
        group.parent = kQuadrantGuid;
        group.scripts = {Script::Init(0), coloured("Idle", kWhite), coloured("Highlight", kYellow),
                         coloured("Hide", kClear)};
        // Highlighting switches between the group's own "Highlight" and "Idle" scripts, so those
        // names must match the scripts above. "Hide" is not run by any response here.
        group.responses = {{FE_MSG_BUTTON_HIGHLIGHT, {Response(FE_RESPONSE_SET_SCRIPT, FEHashUpper("Highlight"))}},
                           {FE_MSG_BUTTON_UNHIGHLIGHT, {Response(FE_RESPONSE_SET_SCRIPT, FEHashUpper("Idle"))}},
                           {FE_MSG_BUTTON_PRESSED,
                            {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Game Load Selected Profile"))}}};
        Object profile = text_at("Profile Name", guid + 1, u"", -40, y, 1.5f, false, nullptr);
        profile.parent = guid;
        Object card = text_at("Memcard Name", guid + 2, u"", 90, y, 1, false, nullptr);
        card.parent = guid;
        p.objects.insert(p.objects.end(), {group, profile, card});
    }
    p.objects.push_back(quadrant_text("Up arrow", 70, u"UP", 0, -55, 1));
    p.objects.push_back(quadrant_text("Down arrow", 71, u"DOWN", 0, 55, 1));
    // `objects[0]` is the set-up object from quadrant_package, and 60 is the guid of row 0's
    // group, which becomes the current button.
    p.objects[0].scripts[0].events.push_back({FE_MSG_SET_CURRENT_BUTTON, 60, 0});
    for (const char* message : {"Device Changed", "Force Child Profile Update"})
        p.responses.push_back(to_game(message, message));
    // Up and down are sent under scroll names instead of moving between the two rows.
    p.responses.push_back(to_game("Pad_Up", "Game Scroll Up"));
    p.responses.push_back(to_game("Pad_Down", "Game Scroll Down"));
    // The select screen leaves by message: without profiles it gives way to the create screen, and
    // "Load Wait" brings the screen for a chosen profile.
    p.responses.push_back(switch_on("Game No Profiles", "MPWaitingCreate.fng"));
    p.responses.push_back(switch_on("Load Wait", "MPWaitingLoad.fng"));
    p.responses.push_back(pop_on("Split Screen Close Me"));
    return write(p);
}

std::vector<u8> mp_name_entry_package() {
    using namespace fng_multiplayer;
    Package p = titled_screen("MPProfileNameEntry.fng", u"ENTER YOUR NAME", {"Text Entry Setup"});
    add_keyboard(p, 9);
    // The new profile lives in the settings; the set-up goes on with the next pad or the options.
    p.responses.push_back({FEHashUpper("Save New Profile"),
                           {Response(FE_RESPONSE_POP_PACKAGE),
                            Response(FE_RESPONSE_MESSAGE, FEHashUpper("Split Screen Continue"), std::nullopt, 0)}});
    // Back does not close the keyboard by itself. The game is told, and the package goes when
    // "MPKeyboard Close" arrives.
    p.responses.push_back(to_game("Pad_Back", "MPKeyboard Back"));
    p.responses.push_back(pop_on("MPKeyboard Close"));
    return write(p);
}

namespace fng_multiplayer {

// The rows of the match options and their value objects, the map row current as it comes up; left
// and right go to the game.
void add_match_options(Package& p) {
    struct Row {
        const char* button;
        const char16_t* shown;
    };
    const Row rows[] = {{"MapSelectionButton", u"MAP"},         {"WeaponSelectionButton", u"WEAPONS"},
                        {"TimeSelectionButton", u"TIME LIMIT"}, {"KillSelectionButton", u"KILL LIMIT"},
                        {"FFSelectionButton", u"FRIENDLY FIRE"}, {"GameTypeButton", u"GAME"}};
    u32 guid = 20;
    // Rows are 40 units apart from y -70, which gives -70, -30, 10, 50, 90 and 130. The value
    // objects below repeat these numbers, so moving or inserting a row means changing them too.
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        p.objects.push_back(option_button(rows[i].button, guid++, rows[i].shown, -70 + 40.0f * static_cast<float>(i)));
    const float x = 130;
    p.objects.push_back(option_value("MAP1", 40, u"MAP 1", x, -70));
    p.objects.push_back(option_value("WeaponSet1", 41, u"RIFLES", x, -30));
    p.objects.push_back(option_value("WeaponSet2", 42, u"SUBMACHINE GUNS", x, -30));
    p.objects.push_back(option_value("WeaponSet3", 43, u"EVERYTHING", x, -30));
    // The number and its unit stand side by side at x 100 and 170, while the "NONE" text has the
    // middle at 130 to itself; the game shows either the pair or the single text.
    p.objects.push_back(option_value("TimeLimitText", 44, u"15", x - 30, 10));
    p.objects.push_back(option_value("MinutesText", 45, u"MINUTES", x + 40, 10));
    p.objects.push_back(option_value("TimeLimitUnlimitedText", 46, u"NONE", x, 10));
    p.objects.push_back(option_value("KillLimitText", 47, u"10", x, 50));
    p.objects.push_back(option_value("KillLimitUnlimitedText", 48, u"NONE", x, 50));
    p.objects.push_back(option_value("FFOn", 49, u"ON", x, 90));
    p.objects.push_back(option_value("FFOff", 50, u"OFF", x, 90));
    p.objects.push_back(option_value("TeamDeathmatch", 51, u"TEAMS", x, 130));
    p.objects.push_back(option_value("FreeForAll", 52, u"FREE FOR ALL", x, 130));
    // Guid 20 is the first row's button, the map; it changes if the numbering above starts
    // elsewhere.
    p.objects[0].scripts[0].events.push_back({FE_MSG_SET_CURRENT_BUTTON, 20, 0});
    for (const char* pad : {"Pad_Left", "Pad_Right"})
        p.responses.push_back({FEHashUpper(pad), {Response(FE_RESPONSE_KEEP_SELECTION),
                                                  Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper(pad))}});
}

} // namespace fng_multiplayer

// The per-match form of the options. Its hints use guids 53 and 55, just past the shared values.
std::vector<u8> mp_game_options_package() {
    using namespace fng_multiplayer;
    Package p = titled_screen("MPGameOptions.fng", u"MATCH OPTIONS", {});
    add_match_options(p);
    p.objects.push_back(text_at("StartHint", 53, u"PRESS START TO PLAY", 0, 180, 1, false, nullptr));
    p.objects.push_back(text_at("LineUpHint", 55, u"X: PLAYERS AND BOTS", 0, 205, 1, false, nullptr));
    p.responses.push_back(to_game("Pad_Start", "Start Multiplayer"));
    // X opens the line-up over the options, for the same pads.
    p.responses.push_back({FEHashUpper("Pad_Button1"), {Response(FE_RESPONSE_PUSH_PACKAGE, std::nullopt, "MPBots.fng")}});
    // Back is handed to the game instead of switching here, because there are two ways out: the
    // split-screen parent or the main menu, depending on which "Launch" message comes back.
    p.responses.push_back(to_game("Pad_Back", "Pad_Back"));
    p.responses.push_back(switch_on("Launch 4Way Split", "4WaySplit.fng"));
    p.responses.push_back(switch_on("Launch Main Menu", "MainMenu.fng"));
    return write(p);
}

// The same rows as the match options, with a character row added, and Start saving the choices
// instead of starting a match.
std::vector<u8> mp_game_global_options_package() {
    using namespace fng_multiplayer;
    Package p = titled_screen("MPGameGlobalOptions.fng", u"MULTIPLAYER DEFAULTS", {"Setup Menu"});
    add_match_options(p);
    // Continues the shared rows by hand: guid 26 follows the last button's 25, and y 170 is the
    // next step of 40 after 130.
    p.objects.push_back(option_button("CharacterSelectionButton", 26, u"CHARACTER", 170));
    p.objects.push_back(text_at("ProfileName", 54, u"", 200, -150, 1, false, nullptr));
    char name[16];
    char16_t shown[8] = u"#00";
    // Names count from 1 but the shown numbers from 0: "Character13" shows "#12" and "Character30"
    // shows "#29". Guids run from 201 to 230 for the numbers and 241 to 270 for the pictures, so
    // the two ranges do not meet.
    for (int n = 1; n <= 30; ++n) {
        shown[1] = static_cast<char16_t>(u'0' + (n - 1) / 10);
        shown[2] = static_cast<char16_t>(u'0' + (n - 1) % 10);
        std::snprintf(name, sizeof name, "Character%d", n);
        p.objects.push_back(option_value(name, 200 + static_cast<u32>(n), shown, 100, 170));
        std::snprintf(name, sizeof name, "CharPic%d", n);
        // The first fifteen characters are one side and the last fifteen the other, the same split
        // that the line-up uses for its numbers.
        p.objects.push_back(option_value(name, 240 + static_cast<u32>(n), n <= 15 ? u"ALLIES" : u"AXIS", 200, 170));
    }
    p.objects.push_back(text_at("SaveHint", 53, u"START SAVES THE DEFAULTS", 0, 205, 1, false, nullptr));
    p.responses.push_back(to_game("Pad_Start", "Save Profile"));
    p.responses.push_back(to_game("Pad_Back", "Pad_Back"));
    p.responses.push_back(switch_on("Launch Global Options", "Option_overlay.fng"));
    return write(p);
}

// Collects the set-up's packages under the names that their switch and push responses use, so
// renaming one means changing its entry, its builder and each response that names it. The usual
// path runs from the join screens through the profile choice and a waiting screen to the match
// options. "MainMenu.fng" and "Option_overlay.fng" are also switched to but are not in this list.
std::vector<big::Entry> multiplayer_packages() {
    return {{"NumberOfPlayers.fng", number_of_players_package()},
            {"4WaySplit.fng", split_screen_package()},
            {"MPJoin.fng", join_package()},
            {"MPWaitingJoin.fng", waiting_join_package()},
            {"MPWaiting.fng", waiting_package("MPWaiting.fng")},
            {"MPWaitingCreate.fng", waiting_package("MPWaitingCreate.fng")},
            {"MPWaitingLoad.fng", waiting_package("MPWaitingLoad.fng")},
            {"MPWaitingEdit.fng", waiting_package("MPWaitingEdit.fng")},
            {"MPSelectProfile.fng", mp_select_profile_package()},
            {"MPProfileNameEntry.fng", mp_name_entry_package()},
            {"MPGameOptions.fng", mp_game_options_package()},
            {"MPGameGlobalOptions.fng", mp_game_global_options_package()},
            {"MPBots.fng", mp_bots_package()},
            {"MPBotArrows.fng", mp_bot_arrows_package()}};
}

} // namespace tools::fng

namespace tools::fng {

// Lays out eight slots in two rows of four and stacks in each slot every text it may need to show,
// all starting clear. It only displays: the cursor and its buttons are in mp_bot_arrows_package,
// whose edit messages it forwards to the game.
std::vector<u8> mp_bots_package() {
    using namespace fng_multiplayer;
    Package p = titled_screen("MPBots.fng", u"LINE-UP", {});
    u32 guid = 100;
    char name[32];
    for (int slot = 0; slot < 8; ++slot) {
        // Objects of a slot are told apart by number in some names and by letter in others: slot 5
        // has "PlayerText5" and "FlagF1", and stands at x -75, y 60.
        const char letter = static_cast<char>('A' + slot);
        const float x = -225.0f + 150.0f * static_cast<float>(slot % 4);
        const float y = -60.0f + 120.0f * static_cast<float>(slot / 4);
        // The slot's name line, the flag list and the four character lists (human and bot, both
        // sides), each shown by the game.
        std::snprintf(name, sizeof name, "PlayerText%d", slot);
        p.objects.push_back(option_value(name, guid++, u"PLAYER", x, y - 30));
        // The first four slots have a second name line at the same spot, numbered 8 higher: slot 2
        // has "PlayerText2" for a player and "PlayerText10" for a bot.
        if (slot < 4) {
            std::snprintf(name, sizeof name, "PlayerText%d", slot + 8);
            p.objects.push_back(option_value(name, guid++, u"BOT", x, y - 30));
        }
        for (int flag = 1; flag <= 2; ++flag) {
            std::snprintf(name, sizeof name, "Flag%c%d", letter, flag);
            p.objects.push_back(option_value(name, guid++, flag == 1 ? u"ALLIES" : u"AXIS", x, y));
        }
        for (const char* side : {"American", "Japanese"})
            for (const char* kind : {"", "N"})
                for (int i = 1; i <= 16; ++i) {
                    std::snprintf(name, sizeof name, "%s%c%s%d", side, letter, kind, i);
                    char16_t shown[8] = u"NONE";
                    // Entries 1 to 15 show a character number and entry 16 keeps "NONE". The
                    // second side starts at 15, so "AmericanA1" shows "#00" and "JapaneseA1" shows
                    // "#15".
                    if (i < 16) {
                        const int skin = i - 1 + (side[0] == 'J' ? 15 : 0);
                        shown[0] = u'#';
                        shown[1] = static_cast<char16_t>(u'0' + skin / 10);
                        shown[2] = static_cast<char16_t>(u'0' + skin % 10);
                        // Ends the text after the two digits; otherwise the last letter of "NONE"
                        // would remain and show as "#00E".
                        shown[3] = 0;
                    }
                    p.objects.push_back(option_value(name, guid++, shown, x, y + 30));
                }
    }
    // The cursors' edits of a slot reach every package; the line-up hands them to the game.
    for (int slot = 0; slot < 8; ++slot)
        for (const char* edit : {"PChar", "NChar", "PTeam", "NTeam"}) {
            // Gives 32 messages, "PChar0" to "NTeam7", with the slot counted from 0. They must
            // match the names that the arrows package builds for its left and right responses.
            std::snprintf(name, sizeof name, "%s%d", edit, slot);
            p.responses.push_back(to_game(name, name));
        }
    p.responses.push_back(pop_on("MPBot Parent Close"));
    return write(p);
}

std::vector<u8> mp_bot_arrows_package() {
    using namespace fng_multiplayer;
    Package p;
    p.name = p.fileName = "MPBotArrows.fng";
    p.requests = {{0, "fonts\\FEFont12.gfn", 2, 0}};
    // The slot buttons below are children of this group through guid 10. Its "Color1" to "Color4"
    // scripts all set white here, but exist under separate names.
    Object group = placed(FE_Group, "ButtonGroup", 10, {0, 0, 0}, {1, 1, 1}, kWhite, {}, 0, 0);
    for (int n = 1; n <= 4; ++n) {
        char script[16];
        std::snprintf(script, sizeof script, "Color%d", n);
        group.scripts.push_back(coloured(script, kWhite));
    }
    p.objects.push_back(group);
    u32 guid = 20;
    char name[24];
    for (int b = 1; b <= 8; ++b) {
        // The same grid as the line-up's slots, with b counted from 1, so b - 1 is the slot.
        // Changing one package's spacing without the other would leave the cursor beside the wrong
        // slot.
        const float x = -225.0f + 150.0f * static_cast<float>((b - 1) % 4);
        const float y = -60.0f + 120.0f * static_cast<float>((b - 1) / 4);
        for (const char* kind : {"PlayerButton", "TeamButton"}) {
            std::snprintf(name, sizeof name, "%s%d", kind, b);
            // The character button stands at y + 30, level with the slot's character texts, and
            // the side button at y, level with its flags; both are 60 units to the left of the
            // slot's centre.
            Object o = text_at(name, guid++, kind[0] == 'P' ? u">" : u"^", x - 60, kind[0] == 'P' ? y + 30 : y, 1.5f,
                               true, "ToggleEditMode");
            o.parent = 10;
            o.scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kClear));
            // Both scripts set the same yellow, but the difference still counts: the left and
            // right responses below test for "Flash" by name to tell editing from moving.
            for (const char* s : {"NoFlash", "Flash"})
                o.scripts.push_back(coloured(s, kYellow));
            o.scripts.push_back(coloured("NoFlashHide", kClear));
            // Drops the responses that text_at made, so that those added below are the button's
            // only ones.
            o.responses.clear(); // the game moves the cursor
            o.responses.push_back({FE_MSG_BUTTON_PRESSED, {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("ToggleEditMode"))}});
            // Left and right on a flashing button (edit mode) step the slot's character or side on
            // the line-up; otherwise they move the cursor.
            for (const char* pad : {"Pad_Left", "Pad_Right"}) {
                const bool left = pad[4] == 'L';
                char edit[16];
                // The first letter is the direction and the number is the slot: left on
                // "PlayerButton3" gives "PChar2", and right on "TeamButton8" gives "NTeam7".
                std::snprintf(edit, sizeof edit, "%c%s%d", left ? 'P' : 'N', kind[0] == 'P' ? "Char" : "Team", b - 1);
                // While "Flash" runs, the edit goes to the packages; otherwise the pad press goes
                // to the game. The selection is kept in both cases, as that response stands after
                // the end of the condition.
                o.responses.push_back({FEHashUpper(pad),
                                       {Response(FE_RESPONSE_IF, FEHashUpper("Flash")),
                                        Response(FE_RESPONSE_MESSAGE, FEHashUpper(edit), std::nullopt, 0),
                                        Response(FE_RESPONSE_ELSE), Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper(pad)),
                                        Response(FE_RESPONSE_END_IF), Response(FE_RESPONSE_KEEP_SELECTION)}});
            }
            p.objects.push_back(o);
        }
    }
    // Takes the guid after the sixteen slot buttons, 36, and has no parent, so it is not part of
    // "ButtonGroup". Its press sends the same message as the slot buttons do.
    Object ready = text_at("ReadyButton", guid++, u"READY", 0, 190, 2, true, "ToggleEditMode");
    ready.responses.clear();
    ready.responses.push_back({FE_MSG_BUTTON_PRESSED, {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("ToggleEditMode"))}});
    p.objects.push_back(ready);
    // Directions at package level keep the current button and go to the game, which places the
    // cursor. The ready button has no direction responses of its own and depends on these.
    for (const char* pad : {"Pad_Up", "Pad_Down", "Pad_Left", "Pad_Right"})
        p.responses.push_back({FEHashUpper(pad), {Response(FE_RESPONSE_KEEP_SELECTION),
                                                  Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper(pad))}});
    // The same message closes the line-up, so the two packages go together.
    p.responses.push_back(pop_on("MPBot Parent Close"));
    return write(p);
}

} // namespace tools::fng
