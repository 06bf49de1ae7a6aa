// The sample disc's front-end packages.

#include "tools/fng/fng_shell.h"

#include "tools/fng/fng_options.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/felist.h"
#include "source/FEEngine/feresponse.h"
#include "source/FEEngine/fepackage.h"
#include "source/FEEngine/fepad.h"
#include "tools/feloc/feloc_writer.h"

#include <cstdio>
#include <span>
#include <tuple>
#include <string_view>

namespace tools::fng {

namespace fng_shell {

// A track holding one value from the start (a base key alone).
Track constant(u16 field, std::vector<u32> value) {
    Track t;
    t.field = field;
    t.keys = {{0, std::move(value)}};
    return t;
}

// An object of a kind at a place (z orders the drawing: farther first), size and colour.
Object placed(u32 type, const char* name, u32 guid, FEVector3 position, FEVector3 size, FEColor colour,
              std::vector<Track> more = {}, u32 length = 0, u32 flags = 0) {
    Object o = Object::Make(type, name, guid);
    Script init = Script::Init(length, flags);
    init.tracks = {constant(FE_TRACK_COLOR, words(colour)), constant(FE_TRACK_POSITION, words(position)),
                   constant(FE_TRACK_SIZE, words(size))};
    for (Track& t : more)
        init.tracks.push_back(std::move(t));
    o.scripts = {init};
    return o;
}

constexpr u32 kCentred = 0x1 | 0x4; // horizontally and vertically
constexpr FEColor kDarkBlue(kShellBackground.b, kShellBackground.g, kShellBackground.r, 255);
constexpr FEColor kLightBlue(kShellBand.b, kShellBand.g, kShellBand.r, 255);

constexpr FEColor kGrey(128, 128, 128, 255);

// A script of that name holding one colour.
Script coloured(const char* name, FEColor colour) {
    Script s;
    s.name = name;
    s.tracks = {constant(FE_TRACK_COLOR, words(colour))};
    return s;
}

// A menu string in the font (request 0), centred at height y: white from its "Init", with the
// states the screens give ("Show", "Hide", "Appear", "Unhighlighted", "Highlight", "Disabled").
// A button turns yellow while it is current (unless the screen gives it its states itself); one with a message sends it to the game when Accept
// is pressed on it, one with a package is switched to.
Object menu_text(const char* name, u32 guid, const char* label, float y, float scale, bool button,
                 const char* message = nullptr, const char* package = nullptr, bool highlight = true) {
    Object o = placed(FE_String, name, guid, {0, y, 1}, {scale, scale, 1}, kWhite);
    o.resourceIndex = 0;
    for (const MenuLabel& m : kShellMenuLabels)
        if (label && std::string_view(m.label) == label)
            o.kindTags = {tags::string_label(label), tags::string_text(m.text), tags::string_justification(kCentred)};
    if (!label) o.kindTags = {tags::string_text(u""), tags::string_justification(kCentred)};
    o.scripts.push_back(coloured("Show", kWhite));
    o.scripts.push_back(coloured("Appear", kWhite));
    o.scripts.push_back(coloured("Unhighlighted", kWhite));
    o.scripts.push_back(coloured("Hide", kClear));
    o.scripts.push_back(coloured("Highlight", kYellow));
    o.scripts.push_back(coloured("Disabled", kGrey));
    if (!button) return o;
    o.flags = FE_OBJ_BUTTON;
    if (highlight)
        o.responses = {{FE_MSG_BUTTON_HIGHLIGHT, {Response(FE_RESPONSE_SET_SCRIPT, FEHashUpper("Highlight"))}},
                       {FE_MSG_BUTTON_UNHIGHLIGHT, {Response(FE_RESPONSE_SET_SCRIPT, FEHashUpper("Unhighlighted"))}}};
    std::vector<Response> pressed;
    if (message) pressed.emplace_back(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper(message));
    if (package) pressed.emplace_back(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, package);
    if (!pressed.empty()) o.responses.push_back({FE_MSG_BUTTON_PRESSED, pressed});
    return o;
}

// A screen of the menus: the dark background, which sends `setup` to the game as the package comes
// up, and the player's name at the top.
Package menu_screen(const char* name, const char* setup) {
    Package p;
    p.name = p.fileName = name;
    p.requests = {{0, "fonts\\FEFont12.gfn", 2, 0}};
    Object back = placed(FE_SimpleImage, "Background", 1, {0, 0, 3}, {640, 480, 1}, kDarkBlue);
    back.scripts[0].events = {{FEHashUpper(setup), -1, 0}};
    Object band = placed(FE_SimpleImage, "Band", 2, {0, -170, 2}, {640, 60, 1}, kLightBlue);
    p.objects = {back, band, menu_text("Profile Name text", 3, nullptr, -170, 2, false)};
    return p;
}

// Back (and, where given, START) switch to a package.
void back_to(Package& p, const char* package) {
    p.responses.push_back({FEHashUpper("Pad_Back"), {Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, package)}});
}

} // namespace fng_shell

std::vector<u8> main_menu_package() {
    using namespace fng_shell;
    Package p = menu_screen("MainMenu.fng", "Setup Main Menu");
    // Campaign is current as the menu comes up, so the pad's directions and Accept reach the buttons.
    p.objects[0].scripts[0].events.push_back({FE_MSG_SET_CURRENT_BUTTON, 10, 0});
    // Co-op and Multiplayer sit above Campaign: up from Campaign reaches them.
    p.objects.push_back(menu_text("Coop", 20, "MENU_COOP", -130, 2, true, nullptr, "Coop4WaySplit.fng"));
    p.objects.push_back(menu_text("Multiplayer", 19, "MENU_MULTIPLAYER", -100, 2, true, nullptr, "4WaySplit.fng"));
    p.objects.push_back(menu_text("Campaign", 10, "MENU_CAMPAIGN", -70, 2, true, nullptr, "Level01.fng"));
    p.objects.push_back(menu_text("Films", 11, "MENU_FILMS", -40, 2, true, nullptr, "HistoricalMovies.fng"));
    p.objects.push_back(menu_text("Bonus", 12, "MENU_BONUS", -10, 2, true, nullptr, "Bonus_overlay.fng"));
    p.objects.push_back(menu_text("Credits button", 13, "MENU_CREDITS", 20, 2, true, "Play Credits Movie"));
    // The campaign map and the citation case, labelled from the overlays' table.
    for (const auto& [name, guid, label, y, package] :
         {std::tuple{"Map button", 17u, "MENU_MAP", 50.0f, "Map_overlay.fng"},
          std::tuple{"Citations button", 18u, "MENU_CITATIONS", 80.0f, "Citations_overlay.fng"}}) {
        Object o = menu_text(name, guid, nullptr, y, 2, true, nullptr, package);
        for (const MenuLabel& m : kShellOverlayLabels)
            if (std::string_view(m.label) == label)
                o.kindTags = {tags::string_label(label), tags::string_text(m.text), tags::string_justification(kCentred)};
        p.objects.push_back(o);
    }
    // Language (a multi-language disc only) and Special Features (never offered) share a line.
    p.objects.push_back(menu_text("Language Button", 14, "MENU_LANGUAGE", 110, 2, true));
    p.objects.push_back(menu_text("Special Features tab", 15, "MENU_SPECIAL_FEATURES", 110, 2, true));
    p.objects.push_back(menu_text("Profile", 16, "MENU_PROFILE", 140, 2, true, nullptr, "ProfileSelect.fng"));
    p.objects.push_back(menu_text("Options", 21, "MENU_OPTIONS", 170, 2, true, nullptr, "Option_overlay.fng"));
    p.responses = {{FEHashUpper("Pad_Start"), {Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, "Level01.fng")}}};
    return write(p);
}

std::vector<u8> level_menu_package(int level) {
    using namespace fng_shell;
    const bool first = level == 1;
    Package p = menu_screen(first ? "Level01.fng" : "Level11.fng", "Setup Level Menu");
    p.objects.push_back(menu_text("Level Title", 10, first ? "LEVEL_1" : "LEVEL_11", -100, 3, false));
    p.objects.push_back(menu_text("Launch Level", 11, "LAUNCH_LEVEL", -20, 2, true, "Launch Level"));
    p.objects.push_back(menu_text("Historical Movie", 12, "MENU_HISTORICAL", 40, 1.5f, true, "Play Historical"));
    p.objects.push_back(menu_text("Veteran Interview Button", 13, "MENU_VETERAN", 80, 1.5f, true, "Play Veteran"));
    p.objects.push_back(menu_text("Animatic Button", 14, "MENU_ANIMATIC", 120, 1.5f, true, "Play Animatic"));
    p.objects.push_back(menu_text("Letter Button", 15, "MENU_LETTER", 160, 1.5f, true, "Play Letter"));
    // The next level of the campaign order (the game shows it once the profile has unlocked it).
    // It starts clear, so that it never flashes up before the game has decided.
    if (first) {
        Object next = menu_text("Next Level button", 16, "NEXT_LEVEL", 200, 1.5f, true, nullptr, "Level11.fng");
        next.scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kClear));
        p.objects.push_back(next);
    }
    p.responses = {{FEHashUpper("Pad_Start"), {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Launch Level"))}}};
    back_to(p, first ? "MainMenu.fng" : "Level01.fng");
    return write(p);
}

std::vector<u8> movie_gallery_package() {
    using namespace fng_shell;
    Package p = menu_screen("HistoricalMovies.fng", "Setup Menu");
    char name[16], label[16];
    for (u32 n = 1; n <= 11; ++n) {
        std::snprintf(name, sizeof name, "button %.2u", n);
        std::snprintf(label, sizeof label, "FILM_%.2u", n);
        const float x = n <= 6 ? -120.0f : 120.0f;
        Object b = menu_text(name, 10 + n, label, -110 + 40.0f * static_cast<float>((n - 1) % 6), 1.5f, true, "Play Movie", nullptr, false);
        b.scripts[0].tracks[1] = constant(FE_TRACK_POSITION, words(FEVector3{x, -110 + 40.0f * static_cast<float>((n - 1) % 6), 1}));
        p.objects.push_back(b);
    }
    p.objects.push_back(menu_text("No Movies text", 30, "NO_MOVIES", 0, 2, true, nullptr, nullptr, false));
    p.objects.push_back(menu_text("Play All button", 31, "PLAY_ALL", 150, 2, true, "Play All", nullptr, false));
    back_to(p, "MainMenu.fng");
    return write(p);
}

std::vector<u8> bonus_package() {
    using namespace fng_shell;
    Package p = menu_screen("Bonus_overlay.fng", "Setup Menu");
    char name[24], label[16];
    for (u32 n = 1; n <= 12; ++n) {
        const float y = -130 + 22.0f * static_cast<float>(n - 1);
        std::snprintf(name, sizeof name, "bonus%.2u group", n);
        Object group = Object::Make(FE_Group, name, 100 + n);
        group.scripts = {Script::Init(0), coloured("Appear", kWhite), coloured("Hide", kClear)};
        std::snprintf(name, sizeof name, "bonus%.2u mark", n);
        Object mark = menu_text(name, 120 + n, "BONUS_ON", y, 1, false);
        mark.scripts[0].tracks[1] = constant(FE_TRACK_POSITION, words(FEVector3{150, y, 1}));
        mark.parent = 100 + n;
        std::snprintf(name, sizeof name, "bonus%.2u text", n);
        std::snprintf(label, sizeof label, "BONUS_%.2u", n);
        Object text = menu_text(name, 140 + n, label, y, 1, true, "Button_Pressed", nullptr, false);
        text.parent = 100 + n;
        p.objects.insert(p.objects.end(), {group, mark, text});
    }
    p.objects.push_back(menu_text("No Bonuses text", 30, "NO_BONUSES", 0, 2, true, nullptr, nullptr, false));
    back_to(p, "MainMenu.fng");
    return write(p);
}

std::vector<u8> shell_package() {
    using namespace fng_shell;
    Package p;
    p.name = "shell.fng";
    p.fileName = "shell.fng";
    // The emblem's texture and the strings' font, named as an art tool would: the game looks for
    // "emblem.gsh" and "FEFont12.gfn" in the shell archive.
    p.requests = {{0, "art\\emblem.tga", 1, 0}, {0, "fonts\\FEFont12.gfn", 2, 0}};
    Object back = placed(FE_SimpleImage, "Background", 1, {0, 0, 3}, {640, 480, 1}, kDarkBlue);
    // The first menu's set-up, as the package comes up (its handler hides the online entry).
    back.scripts[0].events = {{FEHashUpper("Setup First Menu"), -1, 0}};
    Object band = placed(FE_SimpleImage, "Band", 2, {0, -60, 2}, {640, 112, 1}, kLightBlue);
    Object emblem = placed(FE_Image, "Emblem", 5, {0, -170, 1}, {96, 96, 1}, FEColor(255, 255, 255, 255));
    emblem.resourceIndex = 0;
    emblem.scripts[0].tracks.push_back(constant(FE_TRACK_UPPER_LEFT, words(FEVector2{0, 0})));
    emblem.scripts[0].tracks.push_back(constant(FE_TRACK_LOWER_RIGHT, words(FEVector2{1, 1})));
    Object title = placed(FE_String, "Title", 3, {0, -60, 1}, {4, 4, 1}, FEColor(255, 255, 255, 255));
    title.resourceIndex = 1;
    title.kindTags = {tags::string_label(kShellTitleLabel), tags::string_text(u"SAMPLE DISC"),
                      tags::string_justification(kCentred)};
    // "PRESS START": its colour track loops over a second (1200 ticks), transparent to opaque and back.
    Object press = placed(FE_String, "PressStart", 4, {0, 120, 1}, {2, 2, 1}, FEColor(255, 255, 255, 255));
    press.resourceIndex = 1;
    press.kindTags = {tags::string_label(kShellPressStartLabel), tags::string_text(u"PRESS START"),
                      tags::string_justification(kCentred)};
    Script& pulse = press.scripts[0];
    pulse.length = 1200;
    pulse.flags = 1; // loop
    Track fade;
    fade.field = FE_TRACK_COLOR;
    fade.setInterpAction = 1; // loop over the track's length
    fade.keys = {{0, words(FEColor(255, 255, 255, 0))},
                 {0, words(FEColor(0, 0, 0, 0))},
                 {600, words(FEColor(0, 0, 0, 255))},
                 {1200, words(FEColor(0, 0, 0, 0))}};
    pulse.tracks[0] = fade;
    // The online entry: shown by its "Init" script, transparent by its "Hide" script.
    Object online = placed(FE_String, "Online Multiplayer Text", 6, {0, 170, 1}, {1, 1, 1},
                           FEColor(255, 255, 255, 255));
    online.resourceIndex = 1;
    online.kindTags = {tags::string_label(kShellOnlineLabel), tags::string_text(u"ONLINE"),
                       tags::string_justification(kCentred)};
    Script hide;
    hide.name = "Hide";
    hide.tracks = {constant(FE_TRACK_COLOR, words(FEColor(255, 255, 255, 0)))};
    online.scripts.push_back(hide);
    p.objects = {back, band, emblem, title, press, online};
    // START or Accept asks the game where the player goes: the main menu, or back to the match
    // options when the players left a match for its set-up. After a co-op game the main menu is
    // the co-op program's own.
    const std::vector<Response> ask = {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Query Game Mode"))};
    const std::vector<Response> next = {Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, "MainMenu.fng")};
    const std::vector<Response> setup = {Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, "MPGameOptions.fng")};
    p.responses = {{FEHashUpper("Pad_Start"), ask},
                   {FEHashUpper("Pad_Accept"), ask},
                   {FEHashUpper("Launch SingleMulti"), next},
                   {FEHashUpper("Launch Single Player Main"), next},
                   {FEHashUpper("Launch Coop Main"), next},
                   {FEHashUpper("Launch Multiplayer Game Setup"), setup}};
    return write(p);
}

std::vector<u8> pause_package(bool multiplayer) {
    using namespace fng_shell;
    Package p;
    p.name = p.fileName = multiplayer ? "MPPause.fng" : "Pause.fng";
    p.requests = {{0, "fonts\\FEFont12.gfn", 2, 0}};
    // Black at three quarters over the level; the strings in front of it.
    Object panel = placed(FE_SimpleImage, "Panel", 1, {0, 0, 3}, {400, 200, 1}, FEColor(0, 0, 0, 176));
    // The menu's pages open over it as it comes up.
    panel.scripts[0].events = {{FEHashUpper("Open Preferences"), FE_TARGET_OWN_PACKAGE, 0}};
    p.responses = {{FEHashUpper("Open Preferences"),
                    {Response(FE_RESPONSE_PUSH_PACKAGE, std::nullopt, multiplayer ? "MPPreferences.fng" : "Preferences.fng")}}};
    auto text = [](const char* name, u32 guid, const char* label, const char16_t* words, float y, float scale,
                   FEColor colour) {
        Object o = placed(FE_String, name, guid, {0, y, 1}, {scale, scale, 1}, colour);
        o.resourceIndex = 0;
        o.kindTags = {tags::string_label(label), tags::string_text(words), tags::string_justification(kCentred)};
        return o;
    };
    p.objects = {panel,
                 text("Paused Text", 2, kPausedLabel, u"PAUSED", -30, 4, kWhite),
                 text("Press START Text", 3, kPressStartResumeLabel, u"PRESS START TO RESUME", 40, 1.5f, kWhite),
                 text("Press START Text Minus Button Word", 4, kPressStartResumeLabel, u"PRESS START TO RESUME",
                      40, 1.5f, kClear)};
    return write(p);
}


// --- profiles, keyboards and save slots ------------------------------------------------------------

namespace fng_shell {

// A plain string at a place, with the states the screens give.
Object text_at(const char* name, u32 guid, const char16_t* shown, float x, float y, float scale, bool button,
               const char* message) {
    Object o = menu_text(name, guid, nullptr, y, scale, button, message, nullptr, true);
    o.scripts[0].tracks[1] = constant(FE_TRACK_POSITION, words(FEVector3{x, y, 1}));
    o.kindTags = {tags::string_text(shown), tags::string_justification(kCentred)};
    o.scripts.push_back(coloured("Idle", kWhite));
    o.scripts.push_back(coloured("Init", kWhite));
    o.scripts.push_back(coloured("Hidden", kClear));
    o.scripts.push_back(coloured("Highlighted", kYellow));
    return o;
}

// A package response: the message goes on to the game.
ResponseList to_game(const char* padMessage, const char* gameMessage) {
    return {FEHashUpper(padMessage), {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper(gameMessage))}};
}

ResponseList switch_on(const char* message, const char* package) {
    return {FEHashUpper(message), {Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, package)}};
}

ResponseList pop_on(const char* message) {
    return {FEHashUpper(message), {Response(FE_RESPONSE_POP_PACKAGE)}};
}

// A titled screen whose background sends the set-up messages as it comes up.
Package titled_screen(const char* name, const char16_t* title, std::vector<const char*> setup) {
    Package p = menu_screen(name, setup.empty() ? "Setup Menu" : setup[0]);
    p.objects[0].scripts[0].events.clear();
    for (const char* message : setup)
        p.objects[0].scripts[0].events.push_back({FEHashUpper(message), -1, 0});
    p.objects.push_back(text_at("Title", 4, title, 0, -120, 2));
    return p;
}

// The keyboard: "Letter0".. for the typed text, the keys A-Z, 0-9, BACKSPACE and DONE (Accept on a
// key sends "Key Pressed", on DONE "Text Entry Done"); the first key is current.
void add_keyboard(Package& p, int letters) {
    char name[24];
    for (int i = 0; i < letters; ++i) {
        std::snprintf(name, sizeof name, "Letter%d", i);
        p.objects.push_back(text_at(name, 40 + static_cast<u32>(i), u" ", -16.0f * (letters - 1) + 32.0f * i, -70, 2));
    }
    const char* keys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    u32 guid = 100;
    for (int k = 0; keys[k]; ++k) {
        const char key[2] = {keys[k], 0};
        const char16_t shown[2] = {static_cast<char16_t>(keys[k]), 0};
        const float x = -225.0f + 50.0f * static_cast<float>(k % 10);
        const float y = -10.0f + 40.0f * static_cast<float>(k / 10);
        p.objects.push_back(text_at(key, guid++, shown, x, y, 1.5f, true, "Key Pressed"));
    }
    p.objects.push_back(text_at("BACKSPACE", guid++, u"DEL", 175, 110, 1.5f, true, "Key Pressed"));
    p.objects.push_back(text_at("DONE", guid++, u"DONE", 0, 160, 1.5f, true, "Text Entry Done"));
    p.objects[0].scripts[0].events.push_back({FE_MSG_SET_CURRENT_BUTTON, 100, 0});
    p.responses.push_back(to_game("Pad_Start", "Text Entry Done"));
}

// The four slot rows ("Slot0".."Slot3" holding "ID", "Level", "Savepoint" and "Date"), their co-op
// markers, the arrows; Up, Down and Back go to the game.
void add_slot_rows(Package& p) {
    char name[16];
    for (u32 row = 0; row < 4; ++row) {
        const float y = -70.0f + 45.0f * static_cast<float>(row);
        std::snprintf(name, sizeof name, "Slot%u", row);
        // A group places, sizes and tints its children: the row's place at full size, so that the
        // row's texts show where they stand and the pad's directions find the rows. The row is a
        // button: the current one is yellow and tells the game it is the chosen row.
        Object group = placed(FE_Group, name, 200 + row, {0, y, 0}, {1, 1, 1}, kWhite);
        group.flags = FE_OBJ_BUTTON;
        group.scripts.push_back(coloured("Idle", kWhite));
        group.scripts.push_back(coloured("Highlight", kYellow));
        group.responses = {
            {FE_MSG_BUTTON_HIGHLIGHT,
             {Response(FE_RESPONSE_SET_SCRIPT, FEHashUpper("Highlight")),
              Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper(name))}},
            {FE_MSG_BUTTON_UNHIGHLIGHT, {Response(FE_RESPONSE_SET_SCRIPT, FEHashUpper("Idle"))}}};
        p.objects.push_back(group);
        const struct {
            const char* child;
            float x;
            float scale;
        } children[] = {{"ID", -250, 1.5f}, {"Level", -120, 1.5f}, {"Savepoint", 40, 1}, {"Date", 200, 1}};
        u32 guid = 210 + row * 10;
        for (const auto& c : children) {
            Object o = text_at(c.child, guid++, u"", c.x, 0, c.scale);
            o.parent = 200 + row;
            p.objects.push_back(o);
        }
        std::snprintf(name, sizeof name, "DMSlot%u", row);
        Object marker = text_at(name, 260 + row, u"CO-OP", 280, y, 1);
        marker.scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kClear));
        p.objects.push_back(marker);
    }
    p.objects.push_back(text_at("arrow_up", 270, u"UP", 0, -95, 1));
    p.objects.push_back(text_at("arrow_down", 271, u"DOWN", 0, 115, 1));
    p.objects[0].scripts[0].events.push_back({FE_MSG_SET_CURRENT_BUTTON, 200, 0});
    p.responses.push_back(to_game("Pad_Up", "Pad_Up"));
    p.responses.push_back(to_game("Pad_Down", "Pad_Down"));
    p.responses.push_back(to_game("Pad_Back", "Cancel"));
    // "Pop" tells the game that the list goes ("Popping": a list over the level lets the level run
    // on), then pops it.
    p.responses.push_back({FEHashUpper("Pop"), {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Popping")),
                                                Response(FE_RESPONSE_POP_PACKAGE)}});
}

// The profile save screens: the prompt, the device and its free space, the device arrows.
Package save_profile_screen(const char* name, const char* onBack) {
    Package p = titled_screen(name, u"SAVE PROFILE", {"Setup Menu"});
    p.objects.push_back(text_at("Message", 30, u"", 0, -60, 1.5f));
    p.objects.push_back(text_at("DeviceName", 31, u"", 0, 0, 2));
    p.objects.push_back(text_at("FreeSpace", 32, u"", 0, 40, 1.5f));
    p.objects.push_back(text_at("UpArrow", 33, u"<", -150, 0, 2));
    p.objects.push_back(text_at("DownArrow", 34, u">", 150, 0, 2));
    p.responses.push_back(to_game("Pad_Left", "Previous Save Device"));
    p.responses.push_back(to_game("Pad_Right", "Next Save Device"));
    p.responses.push_back(to_game("Pad_Accept", "Game Save Current Profile"));
    if (onBack)
        p.responses.push_back(switch_on("Pad_Back", onBack));
    else
        p.responses.push_back(to_game("Pad_Back", "Decline Save Profile"));
    p.responses.push_back(switch_on("Game Save Successful", "MainMenu.fng"));
    return p;
}

} // namespace fng_shell

std::vector<u8> profile_select_package() {
    using namespace fng_shell;
    Package p = titled_screen("ProfileSelect.fng", u"PROFILES", {"Setup Menu"});
    char name[24];
    for (u32 row = 0; row < 6; ++row) {
        const float y = -80.0f + 40.0f * static_cast<float>(row);
        std::snprintf(name, sizeof name, "Profile Group %u", row);
        // The row's place is the group's, so that the pad's directions find the rows; the texts
        // sit on it, side by side: the group keeps its children's offsets at full size.
        Object group = Object::Make(FE_Group, name, 300 + row);
        group.flags = FE_OBJ_BUTTON;
        Script place = Script::Init(0);
        place.tracks = {constant(FE_TRACK_POSITION, words(FEVector3{0, y, 1})),
                        constant(FE_TRACK_SIZE, words(FEVector3{1, 1, 1}))};
        group.scripts = {place, coloured("Idle", kWhite), coloured("Highlight", kYellow), coloured("Hide", kClear)};
        group.responses = {{FE_MSG_BUTTON_HIGHLIGHT, {Response(FE_RESPONSE_SET_SCRIPT, FEHashUpper("Highlight"))}},
                           {FE_MSG_BUTTON_UNHIGHLIGHT, {Response(FE_RESPONSE_SET_SCRIPT, FEHashUpper("Idle"))}},
                           {FE_MSG_BUTTON_PRESSED,
                            {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Game Load Selected Profile"))}}};
        Object profile = text_at("Profile Name", 310 + row * 2, u"", -80, 0, 1.5f);
        profile.parent = 300 + row;
        Object card = text_at("Memcard Name", 311 + row * 2, u"", 120, 0, 1);
        card.parent = 300 + row;
        p.objects.insert(p.objects.end(), {group, profile, card});
    }
    p.objects.push_back(text_at("Up arrow", 330, u"UP", 0, -105, 1));
    p.objects.push_back(text_at("Down arrow", 331, u"DOWN", 0, 165, 1));
    p.objects[0].scripts[0].events.push_back({FE_MSG_SET_CURRENT_BUTTON, 300, 0});
    p.responses.push_back(to_game("Device Changed", "Device Changed"));
    p.responses.push_back(to_game("Pad_Up", "Game Scroll Up"));
    p.responses.push_back(to_game("Pad_Down", "Game Scroll Down"));
    p.responses.push_back(switch_on("Game No Profiles", "ProfileNameEntry.fng"));
    p.responses.push_back(switch_on("Game Load Successful", "MainMenu.fng"));
    p.responses.push_back(switch_on("Pad_Back", "MainMenu.fng"));
    return write(p);
}

std::vector<u8> name_entry_package() {
    using namespace fng_shell;
    Package p = titled_screen("ProfileNameEntry.fng", u"ENTER YOUR NAME", {"Text Entry Setup"});
    char name[16];
    for (u32 n = 1; n <= 4; ++n) {
        std::snprintf(name, sizeof name, "Player%u", n);
        char16_t shown[] = u"PLAYER 0";
        shown[7] = static_cast<char16_t>(u'0' + n);
        Object o = text_at(name, 20 + n, shown, 0, -150, 1);
        o.scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kClear));
        p.objects.push_back(o);
    }
    add_keyboard(p, 9);
    p.responses.push_back(switch_on("Save New Profile", "SaveNewProfile.fng"));
    p.responses.push_back(switch_on("Pad_Back", "MainMenu.fng"));
    return write(p);
}

std::vector<u8> password_package() {
    using namespace fng_shell;
    Package p = titled_screen("VirtualKeyboard.fng", u"PASSWORD", {"Text Entry Setup"});
    add_keyboard(p, 17);
    p.responses.push_back(switch_on("Pad_Back", "MainMenu.fng"));
    return write(p);
}

std::vector<u8> save_profile_package(const char* name) {
    using namespace fng_shell;
    const bool shell = std::string_view(name) != "SaveProfile.fng";
    return write(save_profile_screen(name, shell ? "MainMenu.fng" : nullptr));
}

namespace fng_shell {

// A list over the paused level: the level shows dimly round a solid panel behind the rows.
void over_the_level(Package& p) {
    constexpr FEColor kShade(0, 0, 0, 120);
    constexpr FEColor kPanel(28, 18, 18, 255);
    p.objects[0].scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kShade));
    p.objects[1].scripts[0].tracks = {constant(FE_TRACK_COLOR, words(kPanel)),
                                      constant(FE_TRACK_POSITION, words(FEVector3{0, 0, 2})),
                                      constant(FE_TRACK_SIZE, words(FEVector3{600, 290, 1}))};
}

} // namespace fng_shell

std::vector<u8> save_slot_package() {
    using namespace fng_shell;
    Package p = titled_screen("SaveSlotSelect.fng", u"SAVE GAME", {"Save Game Setup", "OnPush"});
    over_the_level(p);
    add_slot_rows(p);
    p.responses.push_back(to_game("Pad_Accept", "Pad_Accept"));
    return write(p);
}

std::vector<u8> load_slot_package(const char* name) {
    using namespace fng_shell;
    const bool shell = std::string_view(name) == "LoadGameOverlay.fng";
    Package p = titled_screen(name, u"LOAD GAME",
                              shell ? std::vector<const char*>{"Init Profile Name", "Save Game Setup"}
                                    : std::vector<const char*>{"Save Game Setup"});
    if (!shell) over_the_level(p);
    add_slot_rows(p);
    p.responses.push_back(to_game("Pad_Accept", shell ? "Accept" : "ConfirmLoad"));
    if (shell) {
        p.responses.back() = to_game("Pad_Accept", "Accept");
        p.responses.push_back({FEHashUpper("Invalid Load Game"),
                               {Response(FE_RESPONSE_PUSH_PACKAGE, std::nullopt, "InvalidLoad.fng")}});
        // The shell's overlay goes back to the main menu.
        for (ResponseList& r : p.responses)
            if (r.message == FEHashUpper("Pad_Back")) r = switch_on("Pad_Back", "MainMenu.fng");
    }
    return write(p);
}

std::vector<u8> confirm_package(const char* name) {
    using namespace fng_shell;
    const std::string_view which(name);
    Package p;
    if (which == "ConfirmOverwriteSlot.fng") {
        p = titled_screen(name, u"OVERWRITE?", {"Setup Overwrite"});
        p.objects.push_back(text_at("Overwrite Text", 30, u"", 0, 0, 1.5f));
        p.responses.push_back(to_game("Pad_Accept", "Accept"));
        p.responses.push_back(switch_on("Pad_Back", "SaveSlotSelect.fng"));
    } else if (which == "ConfirmLoad.fng") {
        p = titled_screen(name, u"LOAD THIS GAME?", {"Setup Menu"});
        p.responses.push_back(to_game("Pad_Accept", "Accept"));
        p.responses.push_back(pop_on("Pad_Back"));
    } else {
        p = titled_screen(name, u"CANNOT LOAD", {"Set InvalidLoad Text"});
        p.objects.push_back(text_at("Invalid Load Text", 30, u"", 0, 0, 1.5f));
        p.responses.push_back(pop_on("Pad_Back"));
        p.responses.push_back(pop_on("Pad_Accept"));
    }
    return write(p);
}

// --- the save-game pop-ups ------------------------------------------------------------------------

namespace fng_shell {

// A pop-up package in the menus' font: a dark panel of that size over whatever is on screen.
Package popup_panel(const char* name, float width, float height) {
    Package p;
    p.name = p.fileName = name;
    p.requests = {{0, "fonts\\FEFont12.gfn", 2, 0}};
    p.objects.push_back(placed(FE_SimpleImage, "Panel", 1, {0, 0, 3}, {width, height, 1}, FEColor(48, 16, 0, 224)));
    return p;
}

} // namespace fng_shell

std::vector<u8> card_popup_package() {
    using namespace fng_shell;
    Package p = popup_panel("MemoryCardPopup.fng", 480, 260);
    // The message above the answers.
    p.objects.push_back(text_at("Message", 2, u"", 0, -50, 1));
    char name[16], button[16];
    for (u32 i = 0; i < 4; ++i) {
        std::snprintf(name, sizeof name, "Label%u", i);
        std::snprintf(button, sizeof button, "Pad_Button%u", i);
        p.objects.push_back(text_at(name, 10 + i, u"", 0, 40.0f + 24.0f * static_cast<float>(i), 1.5f, true, button));
    }
    // The first answer offered becomes the current one.
    p.responses.push_back({FEHashUpper("Enable Option 0"), {Response(FE_RESPONSE_SET_BUTTON, 10)}});
    p.responses.push_back({FEHashUpper("Label0"), {Response(FE_RESPONSE_SET_BUTTON, 10)}});
    return write(p);
}

std::vector<u8> keyboard_popup_package() {
    using namespace fng_shell;
    Package p = popup_panel("ProfileNameEntry.fng", 560, 330);
    p.objects.push_back(text_at("New Profile Name", 2, u"NEW PROFILE", 0, -140, 1.5f));
    p.objects.push_back(text_at("Profile Name text", 3, u"", 0, -100, 2));
    // Every key sends its own name to the game.
    struct Key {
        const char* name;
        const char16_t* shown;
    };
    std::vector<Key> keys;
    static const char16_t kShown[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const char* const kNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",
                                         "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",
                                         "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static char16_t shown[36][2];
    for (int k = 0; k < 36; ++k) {
        shown[k][0] = kShown[k];
        keys.push_back({kNames[k], shown[k]});
    }
    keys.push_back({".", u"."});
    keys.push_back({"@", u"@"});
    keys.push_back({"Underscore", u"_"});
    keys.push_back({"Backspace", u"DEL"});
    u32 guid = 100;
    for (size_t k = 0; k < keys.size(); ++k) {
        const float x = -225.0f + 50.0f * static_cast<float>(k % 10);
        const float y = -50.0f + 36.0f * static_cast<float>(k / 10);
        p.objects.push_back(text_at(keys[k].name, guid++, keys[k].shown, x, y, 1.5f, true, keys[k].name));
    }
    // A fifth row: DONE under the fourth column, CLEAR under the eighth.
    p.objects.push_back(text_at("DONE", guid++, u"DONE", -75, 94, 1.5f, true, "Text Entry Done"));
    p.objects.push_back(text_at("Clear Profile Name", guid++, u"CLEAR", 125, 94, 1.5f, true, "Clear Profile Name"));
    p.objects.push_back(text_at("DPad text", 4, u"", -150, 145, 1));
    p.objects.push_back(text_at("X button text", 5, u"", 0, 145, 1));
    p.objects.push_back(text_at("Tri button text", 6, u"", 150, 145, 1));
    // "Reset" starts a name: the game sets up its text and the first key is current.
    p.responses.push_back({FEHashUpper("Reset"), {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper("Text Entry Setup")),
                                                  Response(FE_RESPONSE_SET_BUTTON, 100)}});
    p.responses.push_back(to_game("Pad_Start", "Text Entry Done"));
    p.responses.push_back(to_game("Pad_Back", "Game Name Aborted"));
    return write(p);
}

std::vector<u8> shell_strings(bool shell) {
    using Entries = std::vector<std::pair<std::string, std::u16string>>;
    const Entries entries = shell ? Entries{{kShellTitleLabel, u"SAMPLE DISC"},
                                            {kShellPressStartLabel, u"PRESS START"},
                                            {kShellOnlineLabel, u"ONLINE"},
                                            {kShellDefaultProfileLabel, kShellDefaultProfileName}}
                                  : Entries{{kPausedLabel, u"PAUSED"},
                                            {kPressStartResumeLabel, u"PRESS START TO RESUME"},
                                            // The keyboard pop-up's default name over a level.
                                            {"PLAYER1_CAPS", u"PLAYER 1"}};
    feloc::LocText text;
    text.languages = {"English"};
    std::vector<std::pair<std::string, std::u16string>> all = entries;
    if (shell)
        for (const MenuLabel& m : kShellMenuLabels)
            all.emplace_back(m.label, m.text);
    for (const MenuLabel& m : kSaveScreenLabels)
        all.emplace_back(m.label, m.text);
    for (const MenuLabel& m : kOptionsLabels)
        all.emplace_back(m.label, m.text);
    for (const MenuLabel& m : shell ? std::span<const MenuLabel>(kShellOverlayLabels) : std::span<const MenuLabel>(kPauseOverlayLabels))
        all.emplace_back(m.label, m.text);
    for (const auto& [label, words] : all) {
        feloc::Label l;
        l.name = label;
        l.texts = {words};
        text.labels.push_back(l);
    }
    return feloc::write(text);
}

} // namespace tools::fng
