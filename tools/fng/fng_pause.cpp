// The sample disc's pause pages, end-of-level menus, leaderboard and the shell's map, statistics and
// citation overlays.

#include "tools/fng/fng_shell.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/feobject.h"
#include "source/FEEngine/feresponse.h"
#include "source/FEEngine/fepackage.h"
#include "source/FEEngine/fepad.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>

namespace tools::fng {

namespace fng_pause {

using namespace fng_shell;

constexpr FEColor kGrey(128, 128, 128, 255);
constexpr FEColor kGreen(80, 200, 80, 255);     // b, g, r, a
// With blue first, bronze reads as red 205, green 127, blue 50. Swapping the outer two values
// would turn it blue.
constexpr FEColor kBronze(50, 127, 205, 255);
constexpr FEColor kSilver(192, 192, 192, 255);
// Red 255, green 215, blue 0 in the same blue-first order.
constexpr FEColor kGold(0, 215, 255, 255);
constexpr FEColor kPanel(28, 18, 18, 255);
// Black at alpha 120 of 255, a little under half opaque, so what lies behind the page still shows
// through.
constexpr FEColor kShade(0, 0, 0, 120);

// Widens each char to one UTF-16 unit without decoding anything, so it is right for plain ASCII
// only. A multi-byte UTF-8 character would come out as several wrong units.
std::u16string wide(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

// Narrow-string front end to text_at for this file's pages. The optional arguments default to a
// plain string: not a button, and no message.
Object text(const char* name, u32 guid, std::string_view shown, float x, float y, float scale, bool button = false,
            const char* message = nullptr) {
    // The widened copy needs a name here, as text_at is handed a bare pointer into it and the
    // string has to live until that call returns.
    const std::u16string w = wide(shown);
    return text_at(name, guid, w.c_str(), x, y, scale, button, message);
}

// A button that switches to a package when pressed.
Object switch_button(const char* name, u32 guid, std::string_view shown, float y, const char* package) {
    // Made as a button with no message of its own; the press is answered by the response added
    // below, which names the package to go to.
    Object o = text(name, guid, shown, 0, y, 1.5f, true);
    o.responses.push_back({FE_MSG_BUTTON_PRESSED, {Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, package)}});
    return o;
}

// A labelled string (its text from the string table).
Object labelled(const char* name, u32 guid, const char* label, std::string_view shown, float x, float y, float scale) {
    // text() supplies the placing and the default tags, and the tags are then replaced as a whole.
    // Anything text() put in kindTags is lost, so the label, the text and the justification must
    // all be given again here.
    Object o = text(name, guid, shown, x, y, scale);
    const std::u16string w = wide(shown);
    o.kindTags = {tags::string_label(label), tags::string_text(w), tags::string_justification(0x1 | 0x4)};
    return o;
}

// A page of the pause menus: a dark panel over the frozen level (its background sends the set-up
// messages as it comes up), a title, and the first button current.
Package page(const char* name, const char16_t* title, std::vector<const char*> setup, u32 firstButton) {
    // titled_screen lays down the first objects, and the lines below patch them by position: 0 is
    // the background, 1 the panel, 2 the profile name. If that order changes, these edits land on
    // the wrong objects. Callers add their own objects after these, and some patch objects 0 and 2
    // again.
    Package p = titled_screen(name, title, setup);
    // The level shows dimly round a solid panel, which covers the pause menu's own strings.
    p.objects[0].scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kShade));
    // The whole track list is replaced, not just the colour. Centred on (0, 10) and 460 by 330,
    // the panel runs from -230 to 230 across and from -155 to 175 down, and the pages place their
    // rows to fit that.
    p.objects[1].scripts[0].tracks = {constant(FE_TRACK_COLOR, words(kPanel)),
                                      constant(FE_TRACK_POSITION, words(FEVector3{0, 10, 2})),
                                      constant(FE_TRACK_SIZE, words(FEVector3{460, 330, 1}))};
    // The string is made clear, not removed, so the later indices hold and stats_package and
    // citations_package can turn it white again.
    p.objects[2].scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kClear)); // no profile name here
    // firstButton is the guid of the button to make current, and 0 means that the page has none. A
    // button with guid 0 could therefore not be chosen here.
    if (firstButton) p.objects[0].scripts[0].events.push_back({FE_MSG_SET_CURRENT_BUTTON, static_cast<s32>(firstButton), 0});
    return p;
}

} // namespace fng_pause

// Builds both pause menus from one list. The "MP" prefix goes on the menu's own name and on the
// briefing, restart, quit and save-point pages. For example, the restart button leads to
// "ConfirmRestart.fng" or "MPConfirmRestart.fng", and both names are understood by
// pause_confirm_package.
std::vector<u8> preferences_package(bool multiplayer) {
    using namespace fng_pause;
    const std::string mp = multiplayer ? "MP" : "";
    const std::string name = mp + "Preferences.fng";
    // 10 is the guid of "Resume" below, so the menu opens with RESUME current.
    Package p = page(name.c_str(), u"PAUSED", {"Setup Menu", "Show Coop Options"}, 10);
    p.objects.push_back(text("Resume", 10, "RESUME", 0, -70, 1.5f, true, "Resume Game"));
    p.objects.push_back(switch_button("Objectives button", 11, "OBJECTIVES", -35, "ObjectivesOverlay.fng"));
    p.objects.push_back(switch_button("Briefing button", 12, "BRIEFING", 0, (mp + "BriefingOverlay.fng").c_str()));
    p.objects.push_back(switch_button("Restart button", 13, "RESTART", 35, (mp + "ConfirmRestart.fng").c_str()));
    p.objects.push_back(switch_button("Quit button", 14, "QUIT", 70, (mp + "ConfirmQuit.fng").c_str()));
    p.objects.push_back(switch_button("Save Points button", 15, "SAVE POINTS", 105, (mp + "LoadRestart.fng").c_str()));
    // Co-op: the options page (the preferences' handler answers its buttons too).
    p.objects.push_back(switch_button("Coop Options button", 16, "CO-OP OPTIONS", 140, "Notes.fng"));
    // These three buttons are left out of the multiplayer menu. They share y 165 at the smaller
    // scale 1, which is the last room above the panel's lower edge at 175.
    if (!multiplayer) {
        // The option screens of the pause archive, on one line.
        for (const auto& [button, guid, shown, x, package] :
             {std::tuple{"Sound button", 17u, "SOUND", -140.0f, "Audio_overlay.fng"},
              std::tuple{"Controller button", 18u, "CONTROLLER", 0.0f, "ControllerOptions.fng"},
              std::tuple{"Display button", 19u, "DISPLAY", 140.0f, "HUD.fng"}}) {
            Object o = text(button, guid, shown, x, 165, 1, true);
            o.responses.push_back({FE_MSG_BUTTON_PRESSED, {Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, package)}});
            p.objects.push_back(o);
        }
    }
    return write(p);
}

// Five buttons that carry a message and a sixth that leaves. The message buttons get no package
// switch here, unlike BACK, which goes where Pad_Back goes too.
std::vector<u8> coop_options_page_package() {
    using namespace fng_pause;
    Package p = page("Notes.fng", u"CO-OP OPTIONS", {}, 10);
    const std::tuple<const char*, u32, const char*, float, const char*> buttons[] = {
        {"Friendly fire on button", 10, "FRIENDLY FIRE ON", -70, "Friendly fire on"},
        {"Friendly fire off button", 11, "FRIENDLY FIRE OFF", -35, "Friendly fire off"},
        {"Vertical split button", 12, "SIDE BY SIDE", 0, "Use vertical split"},
        {"Horizontal split button", 13, "ONE ABOVE THE OTHER", 35, "Use horizontal split"},
        {"Auto split button", 14, "FIXED SPLIT", 70, "Use auto split"}};
    // Rows are 35 apart from -70, so the fifth falls at 70 and BACK follows at 105. The first
    // guid, 10, has to stay equal to the first button passed to page().
    for (const auto& [name, guid, shown, y, message] : buttons)
        p.objects.push_back(text(name, guid, shown, 0, y, 1.5f, true, message));
    p.objects.push_back(switch_button("Back button", 15, "BACK", 105, "Preferences.fng"));
    p.responses.push_back(switch_on("Pad_Back", "Preferences.fng"));
    return write(p);
}

// Lays out six rows of three strings each, with no button on the page, so Pad_Back is the way out.
// The "Update Objectives" set-up message goes out as the page comes up, and the strings start
// empty.
std::vector<u8> objectives_page_package() {
    using namespace fng_pause;
    Package p = page("ObjectivesOverlay.fng", u"OBJECTIVES", {"Update Objectives"}, 0);
    char name[32];
    for (u32 n = 1; n <= 6; ++n) {
        // Six rows 32 apart: the first at -70, the sixth at -70 + 32 * 5 = 90, inside the panel.
        const float y = -70.0f + 32.0f * static_cast<float>(n - 1);
        std::snprintf(name, sizeof name, "Objective string %u", n);
        // Guids are kept in blocks of twenty: row 3 has 23 for its string, 43 for the ticked box
        // and 63 for the empty one. More than 20 rows would make the blocks collide.
        p.objects.push_back(text(name, 20 + n, "", 20, y, 1));
        std::snprintf(name, sizeof name, "Objective checkedbox %u", n);
        // Hidden until the page is filled: a string, then its box ticked or empty.
        Object checked = text(name, 40 + n, "[X]", -200, y, 1);
        p.objects.push_back(checked);
        std::snprintf(name, sizeof name, "Objective clearbox %u", n);
        // Placed exactly over the ticked box, so just one of the two should run its "Display"
        // script at a time.
        Object clear = text(name, 60 + n, "[ ]", -200, y, 1);
        p.objects.push_back(clear);
        // Covers the three objects just pushed for this row. The first script is made clear and
        // "Display" is added to turn them white. Pushing a fourth object per row means changing
        // the 3, or the row's string would stay visible.
        for (u32 i = p.objects.size() - 3; i < p.objects.size(); ++i) {
            p.objects[i].scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kClear));
            p.objects[i].scripts.push_back(coloured("Display", kWhite));
        }
    }
    p.responses.push_back(switch_on("Pad_Back", "Preferences.fng"));
    return write(p);
}

// One layout of twelve empty lines serves the briefing and the history. The file name alone
// decides the title and where Back leads.
std::vector<u8> briefing_page_package(const char* name) {
    using namespace fng_pause;
    // An exact match: any other name, with or without the "MP" prefix, is titled BRIEFING.
    const bool history = std::string_view(name) == "HistoryOverlay.fng";
    Package p = page(name, history ? u"HISTORY" : u"BRIEFING", {"Setup Menu"}, 0);
    char object[16];
    for (u32 n = 1; n <= 12; ++n) {
        std::snprintf(object, sizeof object, "text %u", n);
        // Lines are 22 apart, from -90 to -90 + 22 * 11 = 152, which just fits above the panel's
        // lower edge.
        p.objects.push_back(text(object, 20 + n, "", 0, -90.0f + 22.0f * static_cast<float>(n - 1), 1));
    }
    const bool mp = std::string_view(name).substr(0, 2) == "MP";
    p.responses.push_back(switch_on("Pad_Back", mp ? "MPPreferences.fng" : "Preferences.fng"));
    return write(p);
}

// Builds a yes/no page from the file name. YES either sends a message to the game or opens another
// package, while NO and Pad_Back both return to the pause menu of the same kind.
std::vector<u8> pause_confirm_package(const char* name) {
    using namespace fng_pause;
    std::string_view which(name);
    const bool mp = which.substr(0, 2) == "MP";
    // The prefix is noted first and then cut off, so one set of comparisons serves both kinds.
    // "MPConfirmQuit.fng" is compared as "ConfirmQuit.fng", yet still goes back to
    // "MPPreferences.fng".
    if (mp) which.remove_prefix(2);
    const char* back = mp ? "MPPreferences.fng" : "Preferences.fng";
    const char16_t* title = u"";
    const char* message = nullptr;
    const char* next = nullptr;
    if (which == "ConfirmQuit.fng") {
        title = u"QUIT TO THE MENUS?";
        message = "Quit Game";
    } else if (which == "ConfirmRestart.fng") {
        title = u"RESTART THE LEVEL?";
        // Restart is the one choice whose message differs between the campaign and a match.
        message = mp ? "MP Pause Replay" : "Restart Level";
    } else if (which == "ConfirmToSetup.fng") {
        title = u"BACK TO THE MATCH SET-UP?";
        message = "MP Pause Exit To MP Setup";
    } else {
        // The fallback for every other name, such as "LoadRestart.fng" and "MPLoadRestart.fng". It
        // sets next and leaves message null, where the branches above do the reverse.
        title = u"LOAD A SAVE POINT?";
        next = "LoadSlotSelect.fng";
    }
    Package p = page(name, title, {}, 10);
    Object yes = text("Yes button", 10, "YES", 0, 0, 2, true, message);
    // With a null message the press would do nothing, so the switch to the slot page is added as
    // the button's response instead.
    if (next) yes.responses.push_back({FE_MSG_BUTTON_PRESSED, {Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, next)}});
    p.objects.push_back(yes);
    p.objects.push_back(switch_button("No button", 11, "NO", 45, back));
    p.responses.push_back(switch_on("Pad_Back", back));
    return write(p);
}

std::vector<u8> outro_package(bool multiplayer) {
    using namespace fng_pause;
    // A blank page that hands on at once: the statistics in a campaign, the leaderboard in a match.
    Package p = page(multiplayer ? "MPOutro.fng" : "Outro.fng", u"", {}, 0);
    // Added to the background's first script and aimed at the package itself. The name must match
    // the one in the response below, for the page has no button and no Back: this event is its
    // only way on.
    p.objects[0].scripts[0].events.push_back({FEHashUpper("Next Page"), FE_TARGET_OWN_PACKAGE, 0});
    p.responses.push_back(switch_on("Next Page", multiplayer ? "MPOutroLeaderBoard.fng" : "EndOfLevelSummary.fng"));
    return write(p);
}

// Chooses among three menus by name. The match and co-op menus return early, and any other name
// gets the single-player one.
std::vector<u8> outro_menu_package(const char* name) {
    using namespace fng_pause;
    const std::string_view which(name);
    if (which == "MPOutroExit.fng") {
        Package p = page(name, u"MATCH OVER", {"Setup Menu"}, 10);
        p.objects.push_back(text("Replay button", 10, "PLAY AGAIN", 0, -20, 1.5f, true, "MP Replay"));
        p.objects.push_back(text("Setup button", 11, "MATCH SET-UP", 0, 20, 1.5f, true, "MP Exit To MP"));
        p.objects.push_back(text("Main button", 12, "MAIN MENU", 0, 60, 1.5f, true, "MP Exit to Main"));
        return write(p);
    }
    if (which == "OutroSaveMenuCoop.fng") {
        // Each player saves his own profile; the continue button says who has not yet.
        Package p = page(name, u"LEVEL COMPLETE", {"Setup Coop Menu"}, 10);
        p.objects.push_back(text("Save Profile 1 button", 10, "SAVE PLAYER 1", 0, -50, 1.5f, true, "Save Profile 1"));
        p.objects.push_back(text("Save Profile 2 button", 11, "SAVE PLAYER 2", 0, -15, 1.5f, true, "Save Profile 2"));
        p.objects.push_back(text("Coop Continue Game", 12, "CONTINUE", 0, 20, 1.5f, true, "Game Load Next Level"));
        p.objects.push_back(text("Letters button", 13, "LETTER", 0, 55, 1.5f, true, "Game Play Letters Movie"));
        p.objects.push_back(text("Quit button", 14, "MAIN MENU", 0, 90, 1.5f, true, "Game Load Shell Level"));
        return write(p);
    }
    Package p = page(name, u"LEVEL COMPLETE", {"Setup Menu"}, 10);
    p.objects.push_back(text("Save button", 10, "SAVE AND CONTINUE", 0, -50, 1.5f, true, "Save and Continue Pressed"));
    p.objects.push_back(text("Continue button", 11, "CONTINUE", 0, -15, 1.5f, true, "Game Load Next Level"));
    // An empty string and not a button, though it has the name, guid and place of the co-op menu's
    // continue button. CONTINUE is guid 11 here.
    p.objects.push_back(text("Coop Continue Game", 12, "", 0, 20, 1.5f));
    p.objects.push_back(text("Letters button", 13, "LETTER", 0, 55, 1.5f, true, "Game Play Letters Movie"));
    p.objects.push_back(text("Quit button", 14, "MAIN MENU", 0, 90, 1.5f, true, "Game Load Shell Level"));
    // The package passes this message on to the game under another name; the one below is relayed
    // in the same way.
    p.responses.push_back(to_game("Push Virtual Keyboard", "Game Push Keyboard"));
    // A profile named on the keyboard is saved as if the button were pressed again.
    p.responses.push_back(to_game("Begin Save", "Save and Continue Pressed"));
    return write(p);
}

// Serves the shell's cumulative statistics and the end-of-level summary. The rows are common to
// both; the set-up message, the backdrop, the stars and the ways out depend on which it is.
std::vector<u8> stats_package(const char* name) {
    using namespace fng_pause;
    const bool shell = std::string_view(name) == "StatsScreen.fng";
    Package p = page(name, u"STATISTICS", {shell ? "Get Cumulative Stats" : "Update Player Stats Level Complete"}, 0);
    if (shell) {
        // Replaces the see-through shade from page() with an opaque blue, and the next line brings
        // back the profile name that page() cleared. Both have to come after page().
        p.objects[0].scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(FEColor(96, 24, 16, 255)));
        p.objects[2].scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kWhite));
    }
    // The object names are written out whole because they follow no single pattern: "Hits label"
    // pairs with "Hits value", but "Head Shots label" with "Head value".
    struct Row {
        const char* label;
        const char* labelText;
        const char* value;
    };
    const Row rows[] = {
        {"Objectives Completed label", "OBJECTIVES", "Objectives Completed value"},
        {"Bonus Objectives Completed", "BONUS OBJECTIVES", "Bonus Objectives value"},
        {"Shots Fired label", "SHOTS FIRED", "Shots Fired value"},
        {"Hits label", "HITS", "Hits value"},
        {"Accuracy label", "ACCURACY", "Accuracy value"},
        {"Enemies killed label", "ENEMIES KILLED", "Enemies Killed value"},
        {"Hits Taken label", "HITS TAKEN", "Hits Taken value"},
        {"Head Shots label", "HEAD", "Head value"},
        {"Torso Shots label", "TORSO", "Torso value"},
        {"Groin Shots label", "GROIN", "Groin value"},
        {"Left Leg Shots label", "LEFT LEG", "Left Leg value"},
        {"Left Arm Shots label", "LEFT ARM", "Left Arm value"},
        {"Right Leg Shots label", "RIGHT LEG", "Right Leg value"},
        {"Right Arm Shots label", "RIGHT ARM", "Right Arm value"},
    };
    // Guids are handed out in sequence. Fourteen rows of two use 20 to 47, so whatever follows the
    // loop starts at 48. Adding a row shifts all the later guids.
    u32 guid = 20;
    float y = -95;
    for (const Row& r : rows) {
        Object label = text(r.label, guid++, r.labelText, -90, y, 1);
        // An extra script that greys the label; its value string has no such script.
        label.scripts.push_back(coloured("Invalid", kGrey));
        p.objects.push_back(label);
        p.objects.push_back(text(r.value, guid++, "", 110, y, 1));
        // Rows are 17 apart from -95, so the fourteenth is at -95 + 17 * 13 = 126, leaving room
        // for the citation line at 150.
        y += 17;
    }
    if (!shell) {
        // Each star beside its row's value, well inside the panel (460 wide, centred).
        const char* stars[] = {"Accuracy star", "Hits star", "Bonus star"};
        for (int i = 0; i < 3; ++i) {
            // Heights count in rows from the accuracy row, the fifth, at -95 + 17 * 4 = -27. The
            // hits star is two rows lower, at 7, level with HITS TAKEN. Reordering the table or
            // changing its spacing means changing these numbers as well.
            Object star = labelled(stars[i], guid++, "STAR", "STAR", 170, -27.0f + 17.0f * (i == 2 ? -4 : i == 1 ? 2 : 0), 1);
            // A star starts unseen. The medal is told by colour alone, as the word is the same in
            // each script, and "No Star" makes it clear again.
            star.scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kClear));
            star.scripts.push_back(coloured("Bronze Star", kBronze));
            star.scripts.push_back(coloured("Silver Star", kSilver));
            star.scripts.push_back(coloured("Gold Star", kGold));
            star.scripts.push_back(coloured("No Star", kClear));
            p.objects.push_back(star);
        }
        Object citation = labelled("Citation Awarded text", guid++, "CITATION_AWARDED", "CITATION AWARDED", 0, 150, 1.5f);
        citation.scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kClear));
        p.objects.push_back(citation);
        // On: the outro of the game's kind.
        p.responses.push_back(to_game("Pad_Accept", "Switch to Outro"));
        p.responses.push_back(switch_on("Load Single Player Outro", "OutroSaveMenu.fng"));
        p.responses.push_back(switch_on("Load Coop Outro", "OutroSaveMenuCoop.fng"));
    } else {
        p.objects.push_back(text("Profile2 Name text", guid++, "", 0, -150, 1));
        // Returns to the map, whose level buttons open this screen.
        p.responses.push_back(switch_on("Pad_Back", "Map_overlay.fng"));
    }
    return write(p);
}

// Guid 101 is level 1's button, from 100 + n below, and the second set-up message reports that
// same level. The two must change together if the map is to open on another level.
std::vector<u8> map_package() {
    using namespace fng_pause;
    Package p = page("Map_overlay.fng", u"CAMPAIGN MAP", {"Query For Unlocked Levels", "Highlighted Level is 1"}, 101);
    p.objects[0].scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(FEColor(40, 72, 48, 255)));
    p.objects.push_back(text("Profile Name", 20, "", 0, -170, 2));
    p.objects.push_back(text("arrow_left", 21, "<", -270, 150, 2));
    p.objects.push_back(text("arrow_right", 22, ">", 270, 150, 2));
    // The levels on a 4 x 3 grid, in campaign order; 6 and 10 are off the chain.
    char name[24], message[32], shown[16];
    for (u32 n = 1; n <= 11; ++n) {
        std::snprintf(name, sizeof name, "Proxy Button %02u", n);
        std::snprintf(message, sizeof message, "Highlighted Level is %u", n);
        std::snprintf(shown, sizeof shown, "LEVEL %u", n);
        // The column is the remainder and the row the whole quotient, so the division has to be
        // done in integers before the cast. Level 6 gives column 1, row 1: x -70, y -10. Level 11
        // gives column 2, row 2: x 70, y 50.
        const float x = -210.0f + 140.0f * static_cast<float>((n - 1) % 4);
        const float y = -70.0f + 60.0f * static_cast<float>((n - 1) / 4);
        Object b = text(name, 100 + n, shown, x, y, 1.5f);
        // The string was made as plain text, so it becomes a button here and gets its full
        // response list below, in place of anything text() set.
        b.flags = FE_OBJ_BUTTON;
        b.scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kGrey));
        b.scripts.push_back(coloured("Active", kWhite));
        b.scripts.push_back(coloured("Allied", kGreen));
        // The first two messages only recolour the button, from grey to green or white.
        // Highlighting sends the level's own message, hashed on the spot, so reusing the buffer
        // for the next level does no harm.
        b.responses = {{FEHashUpper("Show_Allied"), {Response(FE_RESPONSE_SET_SCRIPT, FEHashUpper("Allied"))}},
                       {FEHashUpper("Make_Active_Button"), {Response(FE_RESPONSE_SET_SCRIPT, FEHashUpper("Active"))}},
                       {FE_MSG_BUTTON_HIGHLIGHT, {Response(FE_RESPONSE_MESSAGE_TO_GAME, FEHashUpper(message))}},
                       {FE_MSG_BUTTON_PRESSED, {Response(FE_RESPONSE_SWITCH_PACKAGE, std::nullopt, "StatsScreen.fng")}}};
        p.objects.push_back(b);
    }
    p.responses.push_back(switch_on("Pad_Back", "MainMenu.fng"));
    return write(p);
}

std::vector<u8> citations_package() {
    using namespace fng_pause;
    Package p = page("Citations_overlay.fng", u"CITATIONS", {"Get Citation Status"}, 0);
    p.objects[0].scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(FEColor(96, 24, 16, 255)));
    p.objects[2].scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kWhite));
    char name[24], shown[24];
    for (u32 n = 1; n <= 11; ++n) {
        std::snprintf(name, sizeof name, "Citation%02u", n);
        std::snprintf(shown, sizeof shown, "CITATION %u", n);
        // Two columns, filled across: odd numbers at x -120, even ones at 120. Number 11 stands
        // alone on the sixth row, at y -80 + 30 * 5 = 70.
        Object c = text(name, 20 + n, shown, -120.0f + 240.0f * static_cast<float>((n - 1) % 2),
                        -80.0f + 30.0f * static_cast<float>((n - 1) / 2), 1.5f);
        // Each citation starts clear, whereas the "No Citations Text" below is left visible and so
        // shows as the page comes up.
        c.scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kClear));
        p.objects.push_back(c);
    }
    p.objects.push_back(labelled("No Citations Text", 40, "NO_CITATIONS", "NO CITATIONS YET", 0, 0, 2));
    p.responses.push_back(switch_on("Pad_Back", "MainMenu.fng"));
    return write(p);
}

// Builds nine player rows, two team lines that can be moved between rows, and a grey bar that
// moves likewise. The three kinds of leaderboard differ only in how they are left.
std::vector<u8> leaderboard_package(const char* name) {
    using namespace fng_pause;
    const std::string_view which(name);
    Package p = page(name, u"LEADERBOARD", {"Draw Leaderboard"}, 0);
    constexpr u32 kRows = 9;
    char object[32], script[16];
    // Gives an object ten scripts, "0 Leader" to "9 Leader", each putting it at one row height.
    // Script r matches player row r + 1: "3 Leader" is at -100 + 24 * 3 = -28, the height of row
    // 4. The last, at 116, is one step below the ninth row.
    auto rowScripts = [&](Object& o, float x) {
        for (u32 r = 0; r <= kRows; ++r) {
            std::snprintf(script, sizeof script, "%u Leader", r);
            Script s;
            s.name = script;
            s.tracks = {constant(FE_TRACK_POSITION, words(FEVector3{x, -100.0f + 24.0f * static_cast<float>(r), 1}))};
            o.scripts.push_back(s);
        }
    };
    Object frag = text("TeamFrag", 10, "TEAMS", 0, -135, 1);
    frag.scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kClear));
    p.objects.push_back(frag);
    // Starts at y 400, well below the panel, until a "Leader" script brings it up to a row. At 22
    // high it fits the 24 row spacing.
    Object gray = placed(FE_SimpleImage, "Team 2 Gray", 11, {0, 400, 2}, {450, 22, 1}, FEColor(60, 60, 60, 160), {}, 0, 0);
    rowScripts(gray, 0);
    p.objects.push_back(gray);
    for (u32 team = 0; team < 2; ++team) {
        std::snprintf(object, sizeof object, "Team %u Group", team);
        // Team 0 has guid 20 and team 1 has 30, which leaves nine guids after each for its
        // children. The group waits at y 400 like the bar.
        Object group = placed(FE_Group, object, 20 + team * 10, {0, 400, 0}, {1, 1, 1}, kWhite, {}, 0, 0);
        rowScripts(group, 0);
        p.objects.push_back(group);
        const struct {
            const char* child;
            float x;
        } children[] = {{"Team Frags", 50}, {"Team Frags Max", 95}, {"Team Deaths", 140}, {"Team Kills", 195}};
        u32 guid = 21 + team * 10;
        for (const auto& c : children) {
            // Both teams use the same child names, so only the guid and the parent tell them
            // apart. The y of 0 is relative to the group, so moving the group moves its four
            // figures together, in line with the columns of the player rows.
            Object o = text(c.child, guid++, "", c.x, 0, 1);
            o.parent = 20 + team * 10;
            p.objects.push_back(o);
        }
    }
    // Every column sits inside the page's panel (460 wide, centred): the marker, the team's icon,
    // the name, kills, the kill limit, deaths and the team's kills.
    for (u32 n = 1; n <= kRows; ++n) {
        const float y = -100.0f + 24.0f * static_cast<float>(n - 1);
        // Ten guids per row, of which nine are used: row 1 has 110 to 118 and row 2 starts at 120.
        // A row has room for one more object before it runs into the next.
        u32 guid = 100 + n * 10;
        // Adds a string that starts clear and turns white with its "Last" script. The format must
        // hold exactly one %u, for the row number. It takes the next guid from the shared counter,
        // so the order of these calls fixes the guids.
        auto hidden = [&](const char* format, float x, std::string_view shown) {
            std::snprintf(object, sizeof object, format, n);
            Object o = text(object, guid++, shown, x, y, 1);
            o.scripts[0].tracks[0] = constant(FE_TRACK_COLOR, words(kClear));
            o.scripts.push_back(coloured("Last", kWhite));
            p.objects.push_back(o);
        };
        hidden("Bar %u", -215, "-");
        hidden("Player %u Group", -205, "");
        std::snprintf(object, sizeof object, "Player%u", n);
        p.objects.push_back(text(object, guid++, "", -120, y, 1));
        std::snprintf(object, sizeof object, "Kills %u", n);
        p.objects.push_back(text(object, guid++, "", 50, y, 1));
        std::snprintf(object, sizeof object, "Max %u", n);
        p.objects.push_back(text(object, guid++, "", 95, y, 1));
        std::snprintf(object, sizeof object, "Deaths %u", n);
        p.objects.push_back(text(object, guid++, "", 140, y, 1));
        hidden("Team Kills %u", 195, "");
        // The two team icons share one place, so only one of them should be shown in a row.
        hidden("IconJap%u", -190, "J");
        hidden("IconAllied%u", -190, "A");
    }
    if (which == "MPLeaderboard.fng") {
        p.responses.push_back(to_game("Pad_Accept", "Open Leaderboard"));
        p.responses.push_back(switch_on("Pad_Back", "MPPreferences.fng"));
    } else if (which == "MPOutroLeaderBoard.fng") {
        p.responses.push_back(switch_on("Pad_Accept", "MPOutroExit.fng"));
    } else {
        // With any other name the page takes itself off the stack, back to whatever it was opened
        // over, so it needs no package name to return to.
        p.responses.push_back({FEHashUpper("Pad_Back"), {Response(FE_RESPONSE_POP_PACKAGE)}});
    }
    return write(p);
}

} // namespace tools::fng
