// The sample disc's option screens and co-op set-up packages.

#include "tools/fng/fng_options.h"

#include "tools/fng/fng_multiplayer.h"

#include "tools/fng/fng_shell.h"

#include "source/FEEngine/feresponse.h"
#include "source/FEEngine/fepackage.h"
#include "source/FEEngine/fepad.h"

#include <cstdio>
#include <string>

namespace tools::fng {

namespace fng_options {

using namespace fng_shell;

constexpr FEColor kGroove(120, 90, 60, 255);

// Option names stand in the column at kRowX and their values in the one at kValueX. The
// alternatives of a row share one spot, so the game has to show just one of them at a time.
constexpr float kRowX = -140;
constexpr float kValueX = 130;

// A row's button: the option's name, highlighted while current.
Object row(const char* name, u32 guid, const char16_t* shown, float y, float scale = 1.5f) {
    // The null message gives the row nothing of its own to send; its option changes through the
    // left and right responses that pad_left_right puts on the whole package.
    return text_at(name, guid, shown, kRowX, y, scale, true, nullptr);
}

// A text the game shows ("Show") or hides: transparent until then.
Object value(const char* name, u32 guid, const char16_t* shown, float x, float y, float scale = 1.5f) {
    Object o = text_at(name, guid, shown, x, y, scale, false, nullptr);
    // This overwrites the first track of the first script, so text_at must have made a script with
    // at least one track. The text keeps its place, size and font; only its colour becomes the
    // constant clear one.
    o.scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kClear));
    return o;
}

// An object holding only scripts the game starts (a choreography marker).
Object marker(const char* name, u32 guid, std::vector<const char*> scripts) {
    Object o = placed(FE_SimpleImage, name, guid, {0, 0, 3}, {1, 1, 1}, kClear, {}, 0, 0);
    // Each script only holds the same clear colour, so starting one changes nothing on screen.
    // What counts is its name, which the game can look for.
    for (const char* s : scripts)
        o.scripts.push_back(coloured(s, kClear));
    return o;
}

// A volume or slider knob on its groove: its "MinMax" script holds the left end (base key) and the
// groove's length (the key at 20), along which the game places it.
void add_knob(Package& p, const char* name, u32 guid, float y) {
    // With left 60 and length 180 the groove is centred on 60 + 90 = 150 and runs from 60 to 240.
    // The groove takes guid and the knob guid + 1, so a screen with two knobs must step its ids by
    // two, as with 30 and 32.
    constexpr float left = 60, length = 180;
    p.objects.push_back(placed(FE_SimpleImage, "Groove", guid, {left + length / 2, y, 2}, {length, 4, 1}, kGroove, {}, 0, 0));
    Object knob = placed(FE_SimpleImage, name, guid + 1, {left, y, 1}, {10, 18, 1}, kYellow, {}, 0, 0);
    // The second key is a distance from the base key, not a position: 60 + 180 = 240 is the right
    // end. Its y and z are 0, so the knob stays on its row. Writing the right end itself here
    // would send the knob past the groove.
    Script minMax;
    minMax.name = "MinMax";
    minMax.length = 20;
    Track t;
    t.field = FE_TRACK_POSITION;
    t.length = 20;
    t.keys = {{0, words(FEVector3{left, y, 1})}, {20, words(FEVector3{length, 0, 0})}};
    minMax.tracks = {t};
    knob.scripts.push_back(minMax);
    p.objects.push_back(knob);
}

// Makes the button with this guid current by adding an event to the first script of the package's
// first object. The package must therefore already hold an object with a script, and the guid must
// be that of a button on the same screen.
void first_current(Package& p, u32 guid) {
    p.objects[0].scripts[0].events.push_back({FE_MSG_SET_CURRENT_BUTTON, static_cast<s32>(guid), 0});
}

// Left and right go to the game on the current button (which stays).
void pad_left_right(Package& p) {
    // The same hash is both the trigger and the message sent on, so the game hears plain Pad_Left
    // or Pad_Right and has to work out for itself which row is current.
    for (const char* pad : {"Pad_Left", "Pad_Right"})
        p.responses.push_back({FEHashUpper(pad), {Response(FE_RESPONSE_KEEP_SELECTION),
                                                  Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper(pad))}});
}

// A pad message that sends `message` to the game (none for null) and switches to `package`.
ResponseList send_and_switch(const char* pad, const char* message, const char* package) {
    std::vector<Response> list;
    // A null message leaves the switch as the only response. Back on the controller options is
    // such a case, while Back on the HUD screen sends its revert message ahead of the switch.
    if (message) list.emplace_back(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper(message));
    list.emplace_back(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, package);
    return {FEHashUpper(pad), list};
}

// The end of a screen of option rows: the hint, the first row current, left and right to the game,
// START confirming and Back reverting (no message for null), both going back.
std::vector<u8> finish_rows(Package& p, u32 hintGuid, const char* confirm, const char* revert, const char* back) {
    // The hint's id comes from the caller, since each screen uses a different number of value ids:
    // the sound screen ends at 45 and passes 46, the HUD screen ends at 43 and passes 44.
    p.objects.push_back(text_at("Hint", hintGuid, u"START KEEPS  BACK CANCELS", 0, 180, 1, false, nullptr));
    // Callers must give their top row guid 20. This function also writes the package out, so it
    // has to come after the last object has been added.
    first_current(p, 20);
    pad_left_right(p);
    p.responses.push_back(send_and_switch("Pad_Start", confirm, back));
    p.responses.push_back(send_and_switch("Pad_Back", revert, back));
    return write(p);
}

// Adds a press response behind those the button already has, so a button that text_at gave a
// message keeps it. LOAD GAME relies on this to send "Load Saved Game" as well as change screen.
void on_pressed_switch(Object& o, const char* package) {
    o.responses.push_back({FE_MSG_BUTTON_PRESSED, {Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, package)}});
}

} // namespace fng_options

// The hub of the option screens. A table drives the buttons, and pressing one switches straight to
// its package. Leaving takes two steps: Back only tells the game "Options Exit", and the screen
// changes when the game answers with "Options Unchanged" for the main menu or "Goto CoopOptions"
// for the co-op options.
std::vector<u8> options_hub_package() {
    using namespace fng_options;
    Package p = titled_screen("Option_overlay.fng", u"OPTIONS", {"Setup Menu"});
    p.objects.push_back(marker("Option Choreography", 9, {"CoopMode"}));
    struct Entry {
        const char* name;
        const char16_t* shown;
        const char* package;
    };
    // The table's order is both the order on screen and the order of the ids. A null package
    // leaves the button without a switch, as for ONLINE.
    const Entry entries[] = {{"Audio button", u"SOUND", "Audio.fng"},
                             {"Controller button", u"CONTROLLER", "ControllerOptions.fng"},
                             {"Layout button", u"BUTTON LAYOUT", "ControllerBackground.fng"},
                             {"HUD Options button", u"DISPLAY", "HUD.fng"},
                             {"Difficulty button", u"DIFFICULTY", "Difficulty.fng"},
                             {"Language text", u"LANGUAGE", "LanguageSelection.fng"},
                             {"Bonus text", u"BONUS", "Bonus_overlay.fng"},
                             {"Multiplayer text", u"MULTIPLAYER", "MPGameGlobalOptions.fng"},
                             {"Online Options button", u"ONLINE", nullptr}};
    // Nine entries take guids 20 to 28 and run from y -90 to -90 + 8 * 32 = 166. The first has to
    // stay 20, because first_current below names it by number.
    u32 guid = 20;
    float y = -90;
    for (const Entry& e : entries) {
        Object o = text_at(e.name, guid++, e.shown, 0, y, 1.5f, true, nullptr);
        // This name is not the "Unhighlighted" that the layout screen's buttons use; scripts are
        // found by hashed name, so the one cannot stand in for the other.
        o.scripts.push_back(coloured("Unhighlight", kWhite));
        if (e.package) on_pressed_switch(o, e.package);
        p.objects.push_back(o);
        y += 32;
    }
    first_current(p, 20);
    p.responses.push_back(to_game("Pad_Back", "Options Exit"));
    p.responses.push_back(switch_on("Options Unchanged", "MainMenu.fng"));
    p.responses.push_back(switch_on("Goto CoopOptions", "CoopGameOptions.fng"));
    return write(p);
}

// Builds the sound screen under a given file name and with a given way back, so the main options
// and the pause menu share one layout. START and Back each send a message before leaving, which
// lets the game keep or undo changes it has already applied.
std::vector<u8> audio_package(const char* name, const char* back) {
    using namespace fng_options;
    Package p = titled_screen(name, u"SOUND", {"Audio Config Setup"});
    p.objects.push_back(row("Music Volume button", 20, u"MUSIC", -70));
    add_knob(p, "music volume knob", 30, -70);
    p.objects.push_back(row("SFX Volume button", 21, u"EFFECTS", -30));
    add_knob(p, "sfx volume knob", 32, -30);
    p.objects.push_back(row("Sound Format button", 22, u"FORMAT", 10));
    // Four texts lie on the same spot: this empty one and the three named formats. They start
    // transparent, and showing two at once would draw one over the other.
    p.objects.push_back(value("Sound Format text", 40, u"", kValueX, 10));
    p.objects.push_back(value("Mono", 41, u"MONO", kValueX, 10));
    p.objects.push_back(value("Stereo", 42, u"STEREO", kValueX, 10));
    p.objects.push_back(value("Dolby", 43, u"SURROUND", kValueX, 10));
    p.objects.push_back(row("Subtitles button", 23, u"SUBTITLES", 50));
    p.objects.push_back(value("Subtitles On", 44, u"ON", kValueX, 50));
    p.objects.push_back(value("Subtitles Off", 45, u"OFF", kValueX, 50));
    return finish_rows(p, 46, "Audio Config Confirm", "Audio Config Revert", back);
}

// The controller screen, shared by both menus through the way back it is given. Rows take ids from
// 20, knobs from 30 and values from 40, so a new row must stay within its range to keep the ids
// unique.
std::vector<u8> controller_options_package(const char* back) {
    using namespace fng_options;
    Package p = titled_screen("ControllerOptions.fng", u"CONTROLLER", {"Controller Setup"});
    p.objects.push_back(marker("Controller Options Choreo", 9, {"MPMode", "SPMode"}));
    p.objects.push_back(row("Crosshairs button", 20, u"CROSSHAIRS", -80));
    p.objects.push_back(value("Crosshairs On", 40, u"ON", kValueX, -80));
    p.objects.push_back(value("Crosshairs Off", 41, u"OFF", kValueX, -80));
    // The vibration row's name is the localised label the game writes.
    p.objects.push_back(row("Vibrate button", 21, u"", -50));
    // Made with text_at and not value, so the label is visible from the start. The button beneath
    // it is left blank because both stand at the same place.
    p.objects.push_back(text_at("Vibrate text", 42, u"", kRowX, -50, 1.5f, false, nullptr));
    p.objects.push_back(value("Vibrate On", 43, u"ON", kValueX, -50));
    p.objects.push_back(value("Vibrate Off", 44, u"OFF", kValueX, -50));
    p.objects.push_back(row("Grenade Cook button", 22, u"COOK GRENADES", -20));
    p.objects.push_back(row("Invert Y Axis button", 23, u"INVERT LOOK", 10));
    p.objects.push_back(value("Invert Y Axis On", 45, u"ON", kValueX, 10));
    p.objects.push_back(value("Invert Y Axis Off", 46, u"OFF", kValueX, 10));
    p.objects.push_back(row("Analog Sensitivity button", 24, u"SENSITIVITY", 40));
    add_knob(p, "Analog sensitivity knob", 30, 40);
    p.objects.push_back(row("Turn Speed button", 25, u"TURN SPEED", 70));
    add_knob(p, "Turn Speed knob", 32, 70);
    // With null for the revert message, Back changes the screen without telling the game to undo
    // anything.
    return finish_rows(p, 47, "Controller Options Confirm", nullptr, back);
}

// The list of button layouts. Moving onto one sends "Temp Confirm Preset", pressing it sends
// "Confirm Preset", and Back sends "Revert Config", so that a layout which was only previewed does
// not stay in force.
std::vector<u8> controller_layout_package(const char* back) {
    using namespace fng_options;
    Package p = titled_screen("ControllerBackground.fng", u"BUTTON LAYOUT", {"Controller Setup"});
    // The order matters: entries from index 4 on open the custom button screen when pressed.
    // "Preset 4" is index 3 and goes back; "Custom 1" is index 4 and goes on. A fifth preset would
    // need that limit raised.
    const char* names[] = {"Preset 1", "Preset 2", "Preset 3", "Preset 4", "Custom 1", "Custom 2"};
    const char16_t* shown[] = {u"PRESET 1", u"PRESET 2", u"PRESET 3", u"PRESET 4", u"CUSTOM 1", u"CUSTOM 2"};
    for (u32 i = 0; i < 6; ++i) {
        // The responses assigned below replace whatever text_at set up, which is why the highlight
        // and unhighlight scripts are named there again. Without them the current layout would no
        // longer stand out.
        Object o = text_at(names[i], 20 + i, shown[i], 0, -80 + 35.0f * static_cast<float>(i), 1.5f, true, nullptr);
        o.scripts.push_back(coloured("MPHide", kClear));
        // Highlighting previews the layout; Accept keeps it (a custom one goes on to its buttons).
        o.responses = {{FE_MSG_BUTTON_HIGHLIGHT,
                        {Response(FE_RESPONSE_SET_SCRIPT, FEHashUpper("Highlight")),
                         Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Temp Confirm Preset"))}},
                       {FE_MSG_BUTTON_UNHIGHLIGHT, {Response(FE_RESPONSE_SET_SCRIPT, FEHashUpper("Unhighlighted"))}},
                       {FE_MSG_BUTTON_PRESSED,
                        {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Confirm Preset")),
                         Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, i >= 4 ? "CustomController.fng" : back)}}};
        p.objects.push_back(o);
    }
    p.responses.push_back(send_and_switch("Pad_Back", "Revert Config", back));
    return write(p);
}

// Lets the player assign a key to each action. Each action has a group holding every possible key
// on one spot, and the game shows the assigned one; the stick axes work the same way with the
// movements. START does not leave at once: the game first has to approve the layout.
std::vector<u8> custom_controller_package(const char* back) {
    using namespace fng_options;
    Package p = titled_screen("CustomController.fng", u"CUSTOM BUTTONS", {"Setup Custom"});
    struct Row {
        const char* button;
        const char* group;
        const char* text;
        const char16_t* shown;
    };
    // Each row uses 12 ids: the button, the "=" text, the group and nine keys. Fire starts at 100
    // and Aim at 112, and after nine rows the next free id is 100 + 9 * 12 = 208.
    const Row rows[] = {{"Fire button", "Fire button group", "Fire_TEXT", u"FIRE"},
                        {"Aim button", "Aim button group", "AimMode_TEXT", u"AIM"},
                        {"Reload button", "Reload button group", "Reload_TEXT", u"RELOAD"},
                        {"Action button", "Action button group", "Action_TEXT", u"ACTION"},
                        {"Change Weapon button", "Change Weapon button group", "ChangeWeapon_TEXT", u"WEAPON"},
                        {"Melee button", "Melee button group", "Melee_TEXT", u"MELEE"},
                        {"Jump button", "Jump button group", "Jump_TEXT", u"JUMP"},
                        {"Crouch button", "Crouch button group", "Crouch_TEXT", u"CROUCH"},
                        {"Throw Grenade button", "Throw Grenade button group", "GrenadeThrow_TEXT", u"GRENADE"}};
    // The two key arrays run in parallel and the loop below counts to 9, so a new key has to be
    // added to both and to the count.
    const char* keys[] = {"Squ_button", "Tri_button", "Cir_button", "X_button", "L1_button",
                          "R1_button", "R2_button", "DPad_left", "DPad_right"};
    const char16_t* keyShown[] = {u"SQUARE", u"TRIANGLE", u"CIRCLE", u"CROSS", u"L1", u"R1", u"R2", u"D-LEFT", u"D-RIGHT"};
    u32 guid = 100;
    float y = -95;
    for (const Row& r : rows) {
        p.objects.push_back(row(r.button, guid++, r.shown, y, 1));
        p.objects.push_back(value(r.text, guid++, u"=", -30, y, 1));
        // The group sits at the origin with unit scale, so its keys can use the same coordinates
        // as the row they belong to.
        Object group = placed(FE_Group, r.group, guid, {0, 0, 0}, {1, 1, 1}, kWhite, {}, 0, 0);
        // The group's id is kept before the counter moves on, because the keys after it need it as
        // their parent.
        const u32 groupGuid = guid++;
        p.objects.push_back(group);
        for (int k = 0; k < 9; ++k) {
            Object key = value(keys[k], guid++, keyShown[k], 80, y, 1);
            // The same nine key names recur in every group, so a name alone does not identify a
            // key. The parent ties it to its action.
            key.parent = groupGuid;
            p.objects.push_back(key);
        }
        y += 24;
    }
    // By now y is -95 + 9 * 24 = 121, so the stick row follows directly below the last action.
    p.objects.push_back(row("Analog stick button", guid++, u"STICKS", y, 1));
    p.objects.push_back(value("Move_TEXT", guid++, u"=", -30, y, 1));
    p.objects.push_back(text_at("Analog stick string", guid++, u"", 80, y, 1, false, nullptr));
    const char* axes[] = {"Left Stick X Axis group", "Left Stick Y Axis group", "Right Stick X Axis group",
                          "Right Stick Y Axis group"};
    const char16_t* axisShown[] = {u"LEFT X", u"LEFT Y", u"RIGHT X", u"RIGHT Y"};
    const char* moves[] = {"Move_leftright", "Move_updown", "Rotate_leftright", "Rotate_updown"};
    const char16_t* moveShown[] = {u"STRAFE", u"WALK", u"TURN", u"LOOK"};
    for (int a = 0; a < 4; ++a) {
        // Lays the four axes out two by two: even ones at x -150, odd ones at 150, and the second
        // pair 22 lower. Axis 3, for instance, has its centre at (150, 187), its label at x 80 and
        // its movements at x 170.
        const float ax = a % 2 ? 150.0f : -150.0f;
        const float ay = 165.0f + 22.0f * static_cast<float>(a / 2);
        // "Axis label 4" needs 13 bytes with its terminator, so 16 are enough for single-digit
        // numbers.
        char label[16];
        std::snprintf(label, sizeof label, "Axis label %d", a + 1);
        p.objects.push_back(text_at(label, guid++, axisShown[a], ax - 70, ay, 1, false, nullptr));
        const u32 groupGuid = guid++;
        p.objects.push_back(placed(FE_Group, axes[a], groupGuid, {0, 0, 0}, {1, 1, 1}, kWhite, {}, 0, 0));
        for (int m = 0; m < 4; ++m) {
            // Each axis holds all four movements on one spot, transparent until shown. As with the
            // keys, their names repeat from group to group and only the parent tells them apart.
            Object move = value(moves[m], guid++, moveShown[m], ax + 20, ay, 1);
            move.parent = groupGuid;
            p.objects.push_back(move);
        }
    }
    // The layout's name under the band, right of the title; the shared-keys warning under it.
    p.objects.push_back(text_at("Config name text", guid++, u"", 220, -120, 1, false, nullptr));
    p.objects.push_back(value("Config Invalid text", guid++, u"KEYS SHARED", 220, -104, 1));
    // Stands at the same place as "Config name text", but starts transparent while that one is
    // visible.
    p.objects.push_back(value("Configuration name", guid++, u"", 220, -120, 1));
    // 100 is the Fire button, the first id handed out above; the two numbers have to change
    // together.
    first_current(p, 100);
    pad_left_right(p);
    // START only asks the game to confirm. The screen leaves when "Game Custom Configuration
    // Validated" comes back, so a layout the game does not accept keeps the player here.
    p.responses.push_back(to_game("Pad_Start", "Confirm Custom"));
    p.responses.push_back(switch_on("Game Custom Configuration Validated", back));
    // Back returns to the list of layouts, whereas an approved layout skips that list and goes to
    // the screen in `back`.
    p.responses.push_back(switch_on("Pad_Back", "ControllerBackground.fng"));
    return write(p);
}

// The display screen, again shared by both menus. Its marker has the same name and scripts as the
// one on the controller screen, so the game can start the multiplayer or single-player variant on
// either in the same way.
std::vector<u8> hud_package(const char* back) {
    using namespace fng_options;
    Package p = titled_screen("HUD.fng", u"DISPLAY", {"HUD Setup"});
    p.objects.push_back(marker("Controller Options Choreo", 9, {"MPMode", "SPMode"}));
    p.objects.push_back(row("HUD button", 20, u"DISPLAY", -40));
    p.objects.push_back(value("HUD Automatic", 40, u"AUTOMATIC", kValueX, -40));
    p.objects.push_back(value("HUD On", 41, u"ALWAYS ON", kValueX, -40));
    p.objects.push_back(row("Crosshairs button", 21, u"CROSSHAIRS", 0));
    p.objects.push_back(value("Crosshairs On", 42, u"ON", kValueX, 0));
    p.objects.push_back(value("Crosshairs Off", 43, u"OFF", kValueX, 0));
    return finish_rows(p, 44, "HUD Config Confirm", "HUD Config Revert", back);
}

// Offers three difficulties, each with a mark beside it that stays transparent until the game
// shows it. Unlike the option rows there is no confirm or revert message: Back only returns to the
// hub.
std::vector<u8> difficulty_package() {
    using namespace fng_options;
    Package p = titled_screen("Difficulty.fng", u"DIFFICULTY", {"Setup Difficulty"});
    const char* names[] = {"Easy text", "Normal text", "Hard text"};
    const char* marks[] = {"Easy Mark", "Normal Mark", "Hard Mark"};
    const char* messages[] = {"Set Difficulty Easy", "Set Difficulty Normal", "Set Difficulty Hard"};
    const char16_t* shown[] = {u"EASY", u"NORMAL", u"HARD"};
    // The four arrays are matched by index. Buttons take ids 20 to 22 and marks 30 to 32, at y
    // -70, -30 and 10.
    for (u32 i = 0; i < 3; ++i) {
        const float y = -70 + 40.0f * static_cast<float>(i);
        Object o = text_at(names[i], 20 + i, shown[i], 0, y, 2, true, messages[i]);
        // Joins the list text_at made for the button's message, so both messages go out on the
        // same trigger, the difficulty first. It needs that list to exist, so messages[i] must not
        // be null.
        o.responses[0].entries.push_back(Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Difficulty Highlighted")));
        p.objects.push_back(o);
        p.objects.push_back(value(marks[i], 30 + i, u"*", -80, y, 2));
    }
    p.objects.push_back(text_at("Difficulty text 1", 40, u"", 0, 80, 1.5f, false, nullptr));
    p.objects.push_back(text_at("Difficulty text 2", 41, u"", 0, 110, 1.5f, false, nullptr));
    p.responses.push_back(switch_on("Pad_Back", "Option_overlay.fng"));
    return write(p);
}

// Shows one language at a time. The names lie on top of each other, transparent, and the game
// decides which is visible as left and right reach it.
std::vector<u8> language_package() {
    using namespace fng_options;
    Package p = titled_screen("LanguageSelection.fng", u"LANGUAGE", {"Setup Menu"});
    const char16_t* shown[] = {u"ENGLISH (UK)", u"SPANISH", u"ITALIAN", u"DUTCH", u"SWEDISH"};
    char name[20];
    for (u32 i = 0; i < 5; ++i) {
        // The names count from 1, so index 0 becomes "LanguageList1". The longest needs 14 of the
        // 20 bytes.
        std::snprintf(name, sizeof name, "LanguageList%u", i + 1);
        p.objects.push_back(value(name, 20 + i, shown[i], 0, 0, 2));
    }
    p.objects.push_back(text_at("Hint", 30, u"LEFT AND RIGHT CHANGE THE LANGUAGE", 0, 180, 1, false, nullptr));
    // The names are not buttons, so there is no selection to hold and the plain message is enough,
    // without the keep response that pad_left_right adds.
    for (const char* pad : {"Pad_Left", "Pad_Right"})
        p.responses.push_back(to_game(pad, pad));
    p.responses.push_back(switch_on("Pad_Back", "Option_overlay.fng"));
    return write(p);
}

// Uses the same builder as the multiplayer set-up's parent screen, so a change there reaches co-op
// too.
std::vector<u8> coop_split_package() {
    return split_parent_package("Coop4WaySplit.fng", u"CO-OP");
}

// The co-op campaign menu. NEW GAME and LOAD GAME switch to their packages by themselves, while
// OPTIONS only sends "Goto Options" and leaves any change of screen to the game.
std::vector<u8> coop_two_player_package() {
    using namespace fng_options;
    Package p = titled_screen("CoopTwoPlayerCampaign.fng", u"CO-OP CAMPAIGN", {"Setup Two Player Menu"});
    p.objects.push_back(text_at("Profile2 Name text", 5, u"", 0, -145, 1.5f, false, nullptr));
    Object newGame = text_at("New Game button", 20, u"NEW GAME", 0, -40, 2, true, nullptr);
    on_pressed_switch(newGame, "CoopGameOptions.fng");
    p.objects.push_back(newGame);
    Object load = text_at("Load button", 21, u"LOAD GAME", 0, 0, 2, true, "Load Saved Game");
    on_pressed_switch(load, "LoadGameOverlay.fng");
    p.objects.push_back(load);
    p.objects.push_back(text_at("Options button", 22, u"OPTIONS", 0, 40, 2, true, "Goto Options"));
    // These names have nothing to display here: their text is empty and transparent. They give the
    // game objects to find, with a "Disappear" script it can start without visible effect.
    for (const char* hidden : {"Special Features tab", "MIssions Tab Continue", "Language Button"}) {
        // The object count grows by one with each push, so the three ids are consecutive and
        // differ. Starting from 30 keeps them clear of the buttons' 20 to 22.
        Object o = value(hidden, 30 + static_cast<u32>(p.objects.size()), u"", 0, 120, 1);
        o.scripts.push_back(coloured("Disappear", kClear));
        p.objects.push_back(o);
    }
    first_current(p, 20);
    p.responses.push_back(switch_on("Pad_Back", "MainMenu.fng"));
    return write(p);
}

// The co-op match options. It does not end with finish_rows, because neither START nor Back may
// change the screen directly: both go to the game, and only its "Go Back" leads to the campaign
// menu. That holds even when the player came from the options hub.
std::vector<u8> coop_options_package() {
    using namespace fng_options;
    Package p = titled_screen("CoopGameOptions.fng", u"CO-OP OPTIONS", {});
    p.objects.push_back(row("MapSelectionButton", 20, u"LEVEL", -70));
    p.objects.push_back(value("MapNumberText", 40, u"1", kValueX, -70));
    p.objects.push_back(row("FFSelectionButton", 21, u"FRIENDLY FIRE", -30));
    p.objects.push_back(value("FFOn", 41, u"ON", kValueX, -30));
    p.objects.push_back(value("FFOff", 42, u"OFF", kValueX, -30));
    p.objects.push_back(row("SplitButton", 22, u"SPLIT", 10));
    // The three split settings share one spot, like the ON and OFF pairs of the other rows.
    p.objects.push_back(value("SplitHorizontal", 43, u"HORIZONTAL", kValueX, 10));
    p.objects.push_back(value("SplitVertical", 44, u"VERTICAL", kValueX, 10));
    p.objects.push_back(value("SplitAuto", 45, u"AUTOMATIC", kValueX, 10));
    p.objects.push_back(row("ShareHealthButton", 23, u"SHARE HEALTH", 50));
    p.objects.push_back(value("ShareHealthOn", 46, u"ON", kValueX, 50));
    p.objects.push_back(value("ShareHealthOff", 47, u"OFF", kValueX, 50));
    p.objects.push_back(row("ShareAmmoButton", 24, u"SHARE AMMO", 90));
    p.objects.push_back(value("ShareAmmoOn", 48, u"ON", kValueX, 90));
    p.objects.push_back(value("ShareAmmoOff", 49, u"OFF", kValueX, 90));
    p.objects.push_back(text_at("StartHint", 50, u"PRESS START TO PLAY", 0, 180, 1, false, nullptr));
    first_current(p, 20);
    pad_left_right(p);
    p.responses.push_back(to_game("Pad_Start", "Start Coop Multiplayer"));
    p.responses.push_back(to_game("Pad_Back", "Pad_Back"));
    p.responses.push_back(switch_on("Go Back", "CoopTwoPlayerCampaign.fng"));
    return write(p);
}

// Pairs each package with its file name. The name must match the one given inside the builder and
// the ones other screens switch to, or a switch would find nothing. The hub is passed as the way
// back to the screens that the pause menu also uses.
std::vector<big::Entry> options_packages() {
    constexpr const char* hub = "Option_overlay.fng";
    return {{"Option_overlay.fng", options_hub_package()},
            {"Audio.fng", audio_package("Audio.fng", hub)},
            {"ControllerOptions.fng", controller_options_package(hub)},
            {"ControllerBackground.fng", controller_layout_package(hub)},
            {"CustomController.fng", custom_controller_package(hub)},
            {"HUD.fng", hud_package(hub)},
            {"Difficulty.fng", difficulty_package()},
            {"LanguageSelection.fng", language_package()},
            {"Coop4WaySplit.fng", coop_split_package()},
            {"CoopTwoPlayerCampaign.fng", coop_two_player_package()},
            {"CoopGameOptions.fng", coop_options_package()}};
}

// The same builders with "Preferences.fng" as the way back. Four of the file names also occur in
// options_packages with different contents, so putting both lists into one archive would give it
// two entries of the same name.
std::vector<big::Entry> pause_options_packages() {
    constexpr const char* preferences = "Preferences.fng";
    return {{"Audio_overlay.fng", audio_package("Audio_overlay.fng", preferences)},
            {"ControllerOptions.fng", controller_options_package(preferences)},
            {"ControllerBackground.fng", controller_layout_package(preferences)},
            {"CustomController.fng", custom_controller_package(preferences)},
            {"HUD.fng", hud_package(preferences)}};
}

} // namespace tools::fng
