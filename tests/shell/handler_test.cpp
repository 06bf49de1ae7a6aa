// Screen handlers on tools/fng packages: the base's object lists, groups, scripts, texts and buttons,
// its sound messages; the first menu's handler on the sample disc's title; the shared films,
// co-op level start, queries and the saving of the current profile.
#include "tests/shell/shell_fixture.h"

#include "source/FEEngine/felocalizer.h"
#include "source/FEEngine/fegroup.h"
#include "source/SaveGame/memorycard.h"
#include "source/UserInterface/pausemenu.h"
#include "source/input/inputmanager.h"
#include "source/shell/mpsetupscreens.h"
#include "source/shell/shellfactory.h"
#include "source/sound/soundevent.h"
#include "source/system/crc.h"
#include "source/system/kvtloader.h"
#include "tests/shell/card_saves.h"
#include "tests/support/fe_queues.h"
#include "tools/feloc/feloc_writer.h"
#include "tools/shape/shape_writer.h"

#include <cstring>

namespace shell_test {
namespace {

// Makes a script that has a name and otherwise default contents. That is enough here, as the tests
// recognise a script change by the name of the current script.
tools::fng::Script NamedScript(const char* name) {
    tools::fng::Script s;
    s.name = name;
    return s;
}

// A string without a label (nothing to localise) holding `text`.
tools::fng::Object PlainString(const char* name, u32 guid, std::u16string text) {
    // The object also gets its Init script from Placed; the text is attached as a tag of the
    // string kind, as UTF-16.
    tools::fng::Object o = Placed(FE_String, name, guid, {0, 0, 1}, {1, 1, 1}, FEColor(255, 255, 255, 255));
    o.kindTags = {tools::fng::tags::string_text(text)};
    return o;
}

// "Menu.fng": the list Item1-Item3 (scripts Init, Show and Hide), the group "Box" holding the string
// "Label" and the image "Pic" (both with Show and Hide), the lone string "Lone" and the button "Go".
std::vector<u8> HandlerTestPackage() {
    using namespace tools::fng;
    // The objects form a flat list, and nesting comes from the parent field alone. Numbers 1 to 3
    // are the items, 10 is the group, 11 and 12 are its children, 13 the lone string and 20 the
    // button.
    Package p;
    p.name = p.fileName = "Menu.fng";
    for (u32 k = 1; k <= 3; ++k) {
        Object item = Placed(FE_SimpleImage, ("Item" + std::to_string(k)).c_str(), k, {0, 0, 1}, {1, 1, 1},
                             FEColor(255, 255, 255, 255));
        // Added after the Init script that Placed has already supplied, so each item has three
        // scripts and starts on Init. That third state lets the tests tell "never touched" from
        // "hidden".
        item.scripts.push_back(NamedScript("Show"));
        item.scripts.push_back(NamedScript("Hide"));
        p.objects.push_back(item);
    }
    Object box = Object::Make(FE_Group, "Box", 10);
    // Object::Make is used for the group instead of Placed, so its Init script is given
    // explicitly. It has no Show or Hide, as the tests switch its children and not the group.
    box.scripts = {Script::Init(0)};
    Object label = PlainString("Label", 11, u"old");
    // 10 is the guid of "Box". The link is by number, so changing the group's guid means changing
    // both children too.
    label.parent = 10;
    Object pic = Placed(FE_SimpleImage, "Pic", 12, {0, 0, 1}, {1, 1, 1}, FEColor(255, 255, 255, 255));
    pic.parent = 10;
    for (Object* child : {&label, &pic}) {
        child->scripts.push_back(NamedScript("Show"));
        child->scripts.push_back(NamedScript("Hide"));
    }
    Object go = Placed(FE_SimpleImage, "Go", 20, {0, 0, 1}, {1, 1, 1}, FEColor(255, 255, 255, 255));
    // The flag makes this image a button, the object on which the enabling and disabling calls are
    // tried.
    go.flags = FE_OBJ_BUTTON;
    p.objects.insert(p.objects.end(), {box, label, pic, PlainString("Lone", 13, u"lone"), go});
    return write(p);
}

// The current script's name of an object ("" for none).
std::string ShownScript(FEObject* object) {
    // A missing object, an object without a current script and a script without a name all give
    // the empty string. The last check matters because building a std::string from a null pointer
    // is undefined.
    return object && object->currentScript && object->currentScript->GetName() ? object->currentScript->GetName() : "";
}

std::string Text(FEObject* object) {
    // The buffer starts zeroed, so a null object, or one that is no string, reads as empty text.
    // Convert is told its size of 64 bytes, which is ample for the short texts of these tests.
    char out[64] = {};
    if (FEString* s = object ? object->AsString() : nullptr) s->text.Convert(out, sizeof out);
    return out;
}

// The messages queued to a package's own responses (target -3).
std::vector<u32> Answers(const FEEngine* engine, const FEPackage* package) {
    // Looks at messages still waiting in the queue. When a test calls a handler directly and does
    // not step the engine, answers pile up there in order, so the newest is at the back. A null
    // engine gives an empty list.
    std::vector<u32> out;
    if (!engine) return out;
    for (const fe_test::QueuedMessage& m : fe_test::QueuedMessages(*engine))
        if (m.package == package && m.target == FEMessageTarget(FE_TARGET_OWN_PACKAGE)) out.push_back(m.message);
    return out;
}

std::vector<u32> Hashes(std::initializer_list<const char*> names) {
    // Keeps the order of the names, so the result can be compared directly with a list of queued
    // messages.
    std::vector<u32> out;
    for (const char* n : names)
        out.push_back(FEHashUpper(n));
    return out;
}

// Fixture that brings up one screen and returns its handler: Menu for the small package under a
// recording handler, Title for the disc's title under the game's own table. The handlers work on
// globals such as the shell, the settings, the pause screen and the card handle, so SetUp and
// TearDown put several of these into a known state on either side of a test.
class Handlers : public ShellTest {
protected:
    void SetUp() override {
        // The card's files have to be listed before the base SetUp runs, since that is what sets
        // up the disc from the list.
        for (auto& file : CardDiscFiles())
            m_extraDiscFiles.push_back(file);
        ShellTest::SetUp();
        m_record->currentSave.SetMissionAndLevel(SHELL_MISSION, SHELL_LEVEL);
        m_cards = std::make_unique<CardSlots>();
        g_PauseScreen = CPauseMenu();
        // The loader is a single shared object that outlives the test, and one test below
        // overwrites this flag; TearDown puts the old value back.
        m_wasValid = KvtLoader::Instance()->m_bGameDataValid;
    }
    void TearDown() override {
        // The handle is cleared before the card slots are destroyed, so the shell does not see a
        // card object after its slots have gone. The base TearDown comes last, in the reverse
        // order of SetUp.
        g_hMemoryCard = nullptr;
        m_cards.reset();
        g_PauseScreen = CPauseMenu();
        KvtLoader::Instance()->m_bGameDataValid = m_wasValid;
        g_GameSettings.m_bSlotBackupValid = 0;
        ShellTest::TearDown();
    }

    // The recording handler of "Menu.fng", started and stepped once.
    PackageHandler& Menu() {
        // The archive must be in place before Start asks for the package, and it is the step that
        // makes the package active. The reference returned stays valid while the package is up.
        Archive({{"Menu.fng", HandlerTestPackage()}});
        Start("Menu.fng");
        Step();
        FEPackage* menu = Active("Menu.fng");
        EXPECT_NE(menu, nullptr) << Reports();
        EXPECT_EQ(RecordingHandler::Live().size(), 1u);
        // at() throws when no handler exists, so a failed start ends the test instead of handing
        // out a reference to nothing.
        return *RecordingHandler::Live().at(0);
    }
    // Usable while "Menu.fng" is active, as the result of Active is dereferenced without a check.
    FEObject* Object(const char* name) { return Active("Menu.fng")->FindObjectByName(name); }
    std::vector<std::string> ListScripts() {
        return {ShownScript(Object("Item1")), ShownScript(Object("Item2")), ShownScript(Object("Item3"))};
    }

    // The sample disc's title under the game's own table: its handler is the first menu's.
    PackageHandler& Title() {
        // The table has to be chosen before Start, because the handler's class is picked when the
        // package comes up. With the game's table, shell.fng leads to PackageHandlerMain and not
        // to the recording handler.
        ShellFactory::SetNameTable({});
        // The main menu is packed along with the title so that leaving the title has a screen to
        // lead to.
        Archive({{"shell.fng", tools::fng::shell_package()}, {"MainMenu.fng", tools::fng::main_menu_package()}});
        Start("shell.fng");
        Step();
        FEPackage* title = Active("shell.fng");
        EXPECT_NE(title, nullptr) << Reports();
        EXPECT_EQ(g_Shell.m_handlers.size(), 1u);
        // The shell keeps its handlers by package, so the title's is found with the package as
        // key; at() throws if it was never made.
        return *g_Shell.m_handlers.at(title);
    }

    int m_wasValid = 0;
    std::unique_ptr<CardSlots> m_cards;
};

using V = std::vector<std::string>;

// A list is a common stem with numbers from 1: "Item" means Item1, Item2 and so on. No index is
// stored for it here; the member whose current script is Show is the chosen one, and 0 means that
// none is.
TEST_F(Handlers, ObjectListsShowOneMemberAndWrapBothWays) {
    PackageHandler& h = Menu();
    EXPECT_EQ(h.GetObjectListIndex("Item"), 0u) << "none shows yet";
    // The valid range is 1 to 3. Both 4 and 0 are refused with -1, and the refusal comes before
    // any script is touched, as the unchanged Init on all three shows.
    EXPECT_EQ(h.SetObjectListIndex("Item", 4), -1);
    EXPECT_EQ(h.SetObjectListIndex("Item", 0), -1);
    EXPECT_EQ(ListScripts(), (V{"Init", "Init", "Init"})) << "nothing changed";

    // Choosing a member puts Show on it and Hide on the two others, even though they were not
    // shown before.
    EXPECT_EQ(h.SetObjectListIndex("Item", 2), 0);
    EXPECT_EQ(ListScripts(), (V{"Hide", "Show", "Hide"}));
    EXPECT_EQ(h.GetObjectListIndex("Item"), 2u);
    EXPECT_TRUE(Object("Item2")->flags & FE_OBJ_CHANGED);

    struct Move {
        bool next;
        unsigned shown;
    };
    // Starting from 2, next gives 3 and then wraps to 1; previous wraps from 1 back to 3, then
    // gives 2 and 1. Each move depends on the one before it.
    for (const Move& move : {Move{true, 3}, Move{true, 1}, Move{false, 3}, Move{false, 2}, Move{false, 1}}) {
        EXPECT_EQ(move.next ? h.SetNextObjectListIndex("Item") : h.SetPrevObjectListIndex("Item"), 0);
        EXPECT_EQ(h.GetObjectListIndex("Item"), move.shown) << (move.next ? "next" : "previous");
    }
    EXPECT_EQ(ListScripts(), (V{"Show", "Hide", "Hide"}));

    // With none shown, next shows the first and previous the last; an empty list stays empty.
    for (const char* name : {"Item1", "Item2", "Item3"})
        PackageHandler::SetScript(Active("Menu.fng"), name, "Init");
    // From "none", next goes to 1 and previous, below, to 3. The other members keep Init: unlike a
    // direct choice by index, a step from "none" does not put Hide on them.
    EXPECT_EQ(h.SetNextObjectListIndex("Item"), 0);
    EXPECT_EQ(ListScripts(), (V{"Show", "Init", "Init"}));
    PackageHandler::SetScript(Active("Menu.fng"), "Item1", "Init");
    EXPECT_EQ(h.SetPrevObjectListIndex("Item"), 0);
    EXPECT_EQ(ListScripts(), (V{"Init", "Init", "Show"}));
    // A stem that matches no object is an empty list. Stepping it returns 0 like a success, so the
    // return value does not tell whether anything is shown; the index of 0 does.
    EXPECT_EQ(h.SetNextObjectListIndex("Nothing"), 0);
    EXPECT_EQ(h.SetPrevObjectListIndex("Nothing"), 0);
    EXPECT_EQ(h.GetObjectListIndex("Nothing"), 0u);
}

// Covers the two ways to address a group: by hashes through the handler, and by an FEGroup pointer
// with child names. They share their effects but not their error codes.
TEST_F(Handlers, GroupsTakeTextsAndShowOneChild) {
    PackageHandler& h = Menu();
    FEPackage* menu = Active("Menu.fng");
    const u32 box = FEHashUpper("Box"), label = FEHashUpper("Label"), pic = FEHashUpper("Pic");
    // The changed flag is cleared first so that the failing calls can be shown not to set it, and
    // the successful one to set it.
    Object("Label")->flags &= ~FE_OBJ_CHANGED;
    struct Case {
        const char* what;
        u32 group, child;
        const char* text;
        int result;
    } cases[] = {
        {"not a group", FEHashUpper("Lone"), label, "x", -1},
        {"no such group", FEHashUpper("Gone"), label, "x", -1},
        {"a child that is no string", box, pic, "x", -1},
        {"no such child", box, FEHashUpper("Gone"), "x", -1},
        {"no text", box, label, nullptr, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(h.SetGroupString(c.group, c.child, c.text), c.result) << c.what;
        EXPECT_EQ(Text(Object("Label")), "old") << c.what;
        EXPECT_EQ(Text(Object("Lone")), "lone") << c.what;
        EXPECT_FALSE(Object("Label")->flags & FE_OBJ_CHANGED) << c.what;
    }
    // On success the text is replaced and the object marked as changed.
    EXPECT_EQ(h.SetGroupString(box, label, "new"), 0);
    EXPECT_EQ(Text(Object("Label")), "new");
    EXPECT_TRUE(Object("Label")->flags & FE_OBJ_CHANGED);

    FEGroup* group = menu->FindObjectByName("Box")->AsGroup();
    ASSERT_NE(group, nullptr);
    // Here a missing child gives -3 and a child that is no string gives -1, whereas the form with
    // hashes answers -1 to both. A caller has to know which form it uses before reading the code.
    EXPECT_EQ(PackageHandler::SetGroupString(group, "Gone", "x"), -3);
    EXPECT_EQ(PackageHandler::SetGroupString(group, "Pic", "x"), -1);
    EXPECT_EQ(PackageHandler::SetGroupString(group, "Label", "again"), 0);
    EXPECT_EQ(Text(Object("Label")), "again");

    // The chosen child gets Show and its sibling Hide, so the two calls in a row swap the pair.
    // The casts give the arguments the exact type of the form that takes hashes, next to the one
    // that takes a group and a name.
    EXPECT_EQ(h.SetGroupShowOnly(static_cast<unsigned long>(box), static_cast<unsigned long>(pic)), 0);
    EXPECT_EQ(ShownScript(Object("Pic")), "Show");
    EXPECT_EQ(ShownScript(Object("Label")), "Hide");
    EXPECT_EQ(PackageHandler::SetGroupShowOnly(group, "Label"), 0);
    EXPECT_EQ(ShownScript(Object("Label")), "Show");
    EXPECT_EQ(ShownScript(Object("Pic")), "Hide");
    // A missing group gives -3 here, while SetGroupString answers the same mistake with -1.
    EXPECT_EQ(h.SetGroupShowOnly(static_cast<unsigned long>(FEHashUpper("Gone")), static_cast<unsigned long>(pic)), -3);
}

// Exercises the helpers that act on one named object of a package. SetScript returns a code; the
// calls for texts and buttons report an unmatched name instead.
TEST_F(Handlers, ScriptsTextsAndButtonsOfNamedObjects) {
    Menu();
    FEPackage* menu = Active("Menu.fng");
    // -1 means the object was not found and -2 that the object exists but has no such script. In
    // either case the current script stays Init.
    EXPECT_EQ(PackageHandler::SetScript(menu, "Gone", "Show"), -1);
    EXPECT_EQ(PackageHandler::SetScript(menu, "Item1", "Vanish"), -2);
    EXPECT_EQ(PackageHandler::SetScript(menu, static_cast<unsigned long>(FEHashUpper("Gone")), "Show"), -1);
    EXPECT_EQ(ShownScript(Object("Item1")), "Init");
    Object("Item1")->flags &= ~FE_OBJ_CHANGED;
    // Both names are in lower case here while the package has "Item1" and "Show", so neither the
    // object's hash nor the script's name depends on case.
    EXPECT_EQ(PackageHandler::SetScript(menu, static_cast<unsigned long>(FEHashUpper("item1")), "show"), 0);
    EXPECT_EQ(ShownScript(Object("Item1")), "Show");
    EXPECT_TRUE(Object("Item1")->flags & FE_OBJ_CHANGED);

    Reports().clear();
    PackageHandler::SetObjectString(menu, "Lone", "eight bit");
    EXPECT_EQ(Text(Object("Lone")), "eight bit");
    // The wide form takes 16-bit characters ending in a zero. An array with just the zero is a
    // valid text and clears the string, which is different from passing no text.
    const s16 wide[] = {'w', 'i', 'd', 'e', 0};
    PackageHandler::SetObjectString(menu, "Lone", wide);
    EXPECT_EQ(Text(Object("Lone")), "wide");
    const s16 empty[] = {0};
    PackageHandler::SetObjectString(menu, "Lone", empty);
    EXPECT_EQ(Text(Object("Lone")), "") << "an empty text clears the string";
    PackageHandler::SetObjectString(menu, "Nope", "x");
    EXPECT_EQ(ReportLines("Unmatched FE object:Nope"), 1);

    // Disabling sets the not-selectable flag and enabling clears it; either can be addressed by
    // name or by hash.
    PackageHandler::DisableButton(menu, "Go");
    EXPECT_TRUE(Object("Go")->flags & FE_OBJ_NOT_SELECTABLE);
    PackageHandler::EnableButton(menu, static_cast<unsigned long>(FEHashUpper("Go")));
    EXPECT_FALSE(Object("Go")->flags & FE_OBJ_NOT_SELECTABLE);
    // With a hash there is no name to print, so the report shows the number in decimal.
    PackageHandler::DisableButton(menu, static_cast<unsigned long>(1234));
    EXPECT_EQ(ReportLines("Unmatched FE object:1234"), 1);
    PackageHandler::EnableButton(menu, "Nope");
    // The same text was already counted above and is again expected once, so the test relies on
    // each count starting after the previous one.
    EXPECT_EQ(ReportLines("Unmatched FE object:Nope"), 1);
}

// Plays each message through the base handler and compares the sound events it causes with the
// checksum of the expected alias. Several messages share a sound: Pad_Back plays DrumBack, and
// both Button_Pressed and Button_Accept play DrumSelect.
TEST_F(Handlers, SoundMessagesPlayTheirShellSounds) {
    PackageHandler& h = Menu();
    // Static so that the observer, a lambda without captures, can reach it. A static survives a
    // repeated run of the test, hence the clear that follows.
    static std::vector<u32> heard;
    heard.clear();
    SetSoundEventObserver([](const SoundEventTrace& trace) { heard.push_back(trace.crc); });
    // In the shell level every sound but 12 and 13 has an alias of its own.
    const struct {
        const char* message;
        const char* alias; // null: nothing plays
    } cases[] = {
        {"TypeKey", "TypeKey"},         {"TypeKeyBack", "TypeKeyBack"},   {"TypeKeyEnd", "TypeKeyEnd"},
        {"ToggleOff", "ToggleOff"},     {"ToggleOn", "ToggleOn"},         {"ProjectorOn", "ProjectorOn"},
        {"ProjectorScreenUp", "ProjectorScreenUp"}, {"CodeAccept", "CodeAccept"}, {"CodeReject", "CodeReject"},
        {"SliderUp", "SliderUp"},       {"SliderDown", "SliderDown"},     {"PaperPU", "PaperPU"},
        {"DrumBack", "DrumBack"},       {"Pad_Back", "DrumBack"},         {"DrumMvmt", "DrumMvmt"},
        {"Button_Highlight", "DrumMvmt"}, {"DrumSelect", "DrumSelect"},   {"Button_Pressed", "DrumSelect"},
        {"Button_Accept", "DrumSelect"}, {"Checkbox", nullptr},           {"PaperPULarge", nullptr},
        {"Unknown Sound", nullptr},
    };
    for (const auto& c : cases) {
        heard.clear();
        // The qualified name bypasses virtual dispatch, so the base's code runs even if the
        // handler's own class overrides the method.
        h.PackageHandler::HandleSoundEvent(FEHashUpper(c.message), nullptr); // the base's mapping
        // Whole lists are compared, so a sound played twice fails as well as a wrong one, and a
        // message without an alias must leave the list empty.
        EXPECT_EQ(heard, c.alias ? std::vector<u32>{GetStringCRC(c.alias)} : std::vector<u32>{}) << c.message;
    }
    // The observer is global and would go on collecting events from later tests.
    SetSoundEventObserver(nullptr);
}

// Coming up is itself the action under test: the globals are set wrong first, the title is
// started, and the handler is expected to have put them right.
TEST_F(Handlers, TheTitleSetsTheFirstMenuUpAsItComesUp) {
    // Each value here is the opposite of what the title should leave behind, so a reset that did
    // not happen cannot pass unnoticed.
    g_Shell.m_coopMode = g_Shell.m_splitScreenMode = g_Shell.m_onlineMode = 1;
    m_record->lastGameSinglePlayer = 0;
    g_inputMgr.SetAutoAssign(false);
    PackageHandler& h = Title();
    EXPECT_NE(dynamic_cast<PackageHandlerMain*>(&h), nullptr);
    EXPECT_NE(Reports().find("**SHELLFACTORY: Creating handler for package shell.fng\n"), std::string::npos);
    EXPECT_EQ(g_Shell.m_coopMode, 0);
    EXPECT_EQ(g_Shell.m_splitScreenMode, 0);
    EXPECT_EQ(g_Shell.m_onlineMode, 0);
    EXPECT_EQ(g_Shell.m_playersLocked, 0);
    EXPECT_TRUE(g_GameSettings.WasLastGameSinglePlayer());
    EXPECT_TRUE(g_inputMgr.GetAutoAssign());
    // 255 has all eight low bits set, so the title listens to any pad and not to a particular
    // player.
    EXPECT_EQ(h.m_pPackage->controlMask, 255u);
    FEObject* online = h.m_pPackage->FindObjectByName("Online Multiplayer Text");
    ASSERT_NE(online, nullptr);
    // Three things are needed for the entry to be gone: its Hide script, the flag that keeps the
    // cursor off it, and an alpha of 0 already after the single step that Title makes.
    EXPECT_EQ(ShownScript(online), "Hide");
    EXPECT_TRUE(online->flags & FE_OBJ_NOT_SELECTABLE);
    EXPECT_EQ(online->GetColor().a, 0) << "hidden from the first frame";

    // The profile screens' flags are set again every frame.
    g_bAutoJumpToKeyboard = 0;
    HandlerMPProfile::InKeyboard();
    // One pass of the post-draw updates sets the flag to 1 again, so clearing it from outside
    // lasts no longer than until that pass.
    g_Shell.PerformPostDrawUpdates();
    EXPECT_EQ(g_bAutoJumpToKeyboard, 1);
    EXPECT_TRUE(HandlerMPProfile::JumpsToKeyboard());
}

// The answer is decided in stages. The multiplayer flag comes first and is split by the quit bit.
// Without it, a named profile goes to the menu of the last game played, and an unnamed one is
// asked whether a level was just left. The unnamed cases also give profile 0 the default name from
// the text table.
TEST_F(Handlers, QueryGameModeSendsThePlayerOnByWhereHeComesFrom) {
    PackageHandler& h = Title();
    FEEngine* engine = g_Shell.GetEngine();
    // The table's default name.
    auto* table = new FELocalizer;
    // Builds a table with one language and the single label the query looks up, so "Recruit" in
    // profile 0 can have come from nowhere else.
    tools::feloc::LocText text;
    text.languages = {"English"};
    text.labels = {{"DEFAULT_PROFILE_NAME", {}, {}, {}, {u"Recruit"}}};
    const std::vector<u8> bytes = tools::feloc::write(text);
    ASSERT_TRUE(table->ReadLocaleData(bytes.data(), bytes.size()));
    // The shell holds its localizer through a raw pointer. The old one is deleted before the
    // pointer is overwritten, since nothing else would free it.
    delete g_Shell.m_pLocalizer;
    g_Shell.m_pLocalizer = table;

    struct Case {
        const char* what;
        u32 modes;
        bool quitToMain;
        bool profileNamed;
        bool lastSingle;
        int returned;
        const char* answer;
        int splitScreen;
        const char* name; // profile 0's name afterwards
    } cases[] = {
        {"back from a match, quit to the title", MODE_MULTIPLAYER, true, false, true, 0, "Launch SingleMulti", 0,
         "DEFAULT"},
        {"back from a match", MODE_MULTIPLAYER, false, true, true, 1, "Launch Multiplayer Game Setup", 1, "DEFAULT"},
        {"a named profile after a campaign", 0, false, true, true, 0, "Launch Single Player Main", 0, "DEFAULT"},
        {"a named profile after co-op", 0, false, true, false, 0, "Launch Coop Main", 0, "DEFAULT"},
        {"no profile, back from a level", 0, false, false, true, 1, "Launch Single Player Main", 0, "Recruit"},
        {"no profile, power-on", 0, false, false, false, 0, "Launch SingleMulti", 0, "Recruit"},
    };
    // The cases share one record and one engine. Each therefore sets all its inputs anew,
    // including the name "DEFAULT", so that no case depends on what the previous one left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_record->modeFlags = c.modes;
        // The bit is cleared and then set if wanted, which leaves the other bits of the level word
        // alone. The profile's option flags are treated the same way.
        m_record->currentSave.levelWord &= ~SAVEWORD_MP_EXIT_TO_MAIN;
        if (c.quitToMain) m_record->currentSave.levelWord |= SAVEWORD_MP_EXIT_TO_MAIN;
        SPlayerProfile& profile = m_record->profiles[0];
        profile.SetOptionFlags(c.profileNamed ? profile.GetOptionFlags() | OPTION_PROFILE_NAMED
                                              : profile.GetOptionFlags() & ~OPTION_PROFILE_NAMED);
        profile.SetName("DEFAULT");
        m_record->lastGameSinglePlayer = c.lastSingle ? 1 : 0;
        KvtLoader::Instance()->m_bGameDataValid = c.returned;
        g_Shell.m_splitScreenMode = 0;
        // The engine is not stepped between cases, so earlier answers remain queued. Comparing
        // with the previous size shows that this query added exactly one.
        const size_t before = Answers(engine, h.m_pPackage).size();
        EXPECT_EQ(h.HandleEvent(FEHashUpper("Query Game Mode"), nullptr, 1), 0);
        const std::vector<u32> answers = Answers(engine, h.m_pPackage);
        // An ASSERT, because the next check reads the last element and the list must not be empty.
        ASSERT_EQ(answers.size(), before + 1);
        EXPECT_EQ(answers.back(), FEHashUpper(c.answer));
        EXPECT_EQ(g_Shell.m_splitScreenMode, c.splitScreen);
        EXPECT_STREQ(profile.name, c.name);
        EXPECT_NE(Reports().find(std::string("shell.fng: Query Game Mode: ") + c.answer), std::string::npos);
    }

    // A default name longer than 63 characters is not taken.
    text.labels = {{"DEFAULT_PROFILE_NAME", {}, {}, {}, {std::u16string(64, u'x')}}};
    const std::vector<u8> longName = tools::feloc::write(text);
    table = new FELocalizer;
    ASSERT_TRUE(table->ReadLocaleData(longName.data(), longName.size()));
    delete g_Shell.m_pLocalizer;
    g_Shell.m_pLocalizer = table;
    h.HandleEvent(FEHashUpper("Query Game Mode"), nullptr, 1);
    EXPECT_STREQ(m_record->profiles[0].name, "Recruit");

    // "Start Online Multiplayer" and "Reset Timer".
    h.HandleEvent(FEHashUpper("Start Online Multiplayer"), nullptr, 1);
    EXPECT_EQ(g_Shell.m_onlineMode, 1);
    // This message is answered with itself, sent to the package's own responses.
    h.HandleEvent(FEHashUpper("Reset Timer"), nullptr, 1);
    EXPECT_EQ(Answers(engine, h.m_pPackage).back(), FEHashUpper("Reset Timer"));
}

// Goes through the package where the previous test called the handler: the start button is queued
// as a message, the title's responses ask the query, and the answer opens the next screen.
TEST_F(Handlers, StartOnTheTitleAsksTheGameAndLeadsOnToTheMainMenu) {
    PackageHandler& h = Title();
    FEPackage* title = h.m_pPackage;
    // A copy, as the profile's own buffer is what might be changed by the query.
    const std::string name = m_record->profiles[0].name;
    g_Shell.GetEngine()->QueueMessage(FEHashUpper("Pad_Start"), nullptr, title,
                                      FEMessageTarget(FE_TARGET_OWN_PACKAGE), 1);
    // A single step carries the whole chain, from the button through the query and its answer to
    // the main menu being active.
    Step();
    EXPECT_NE(Active("MainMenu.fng"), nullptr) << Reports();
    EXPECT_NE(Reports().find("shell.fng: Query Game Mode: Launch SingleMulti"), std::string::npos);
    EXPECT_EQ(m_record->profiles[0].name, name) << "the fixture's table names no default";
}

// A query is a message to the handler, and its answer is another message queued to the asking
// package, to be picked up by the package's own responses. The first three answers are fixed; the
// one about profiles depends on the cards.
TEST_F(Handlers, QueriesAreAnsweredToTheOwnPackage) {
    PackageHandler& h = Title();
    FEEngine* engine = g_Shell.GetEngine();
    const struct {
        const char* query;
        const char* answer;
    } fixed[] = {{"Query Game Online Capable", "Game Not Online Capable"},
                 {"Query Special Features Exist", "Game No Special Features"},
                 {"Game Query Console Type", "Game GC"}};
    for (const auto& c : fixed) {
        h.HandleEvent(FEHashUpper(c.query), nullptr, 1);
        EXPECT_EQ(Answers(engine, h.m_pPackage).back(), FEHashUpper(c.answer)) << c.query;
    }

    // Profiles: none without a card object, none on empty cards, found when a scan reports one.
    g_Shell.m_profilesFound = 1;
    h.HandleEvent(FEHashUpper("Query Game Profiles Exist"), nullptr, 1);
    EXPECT_EQ(Answers(engine, h.m_pPackage).back(), FEHashUpper("Game No Profiles"));
    EXPECT_EQ(g_Shell.m_profilesFound, 0);
    g_hMemoryCard = CMemoryCard::Alloc();
    h.HandleEvent(FEHashUpper("Query Game Profiles Exist"), nullptr, 1);
    EXPECT_EQ(Answers(engine, h.m_pPackage).back(), FEHashUpper("Game No Profiles"));
    // The same query now gives a different answer, so the cards are looked at again on each
    // request and an earlier "none" is not remembered.
    m_cards->Put(2, {{"MEDIC", 1}});
    h.HandleEvent(FEHashUpper("Query Game Profiles Exist"), nullptr, 1);
    EXPECT_EQ(Answers(engine, h.m_pPackage).back(), FEHashUpper("Game Profiles Exist")) << "found on slot B";
    EXPECT_EQ(g_Shell.m_profilesFound, 1);
}

// A film message names a kind and a level counted from 1, and the film comes from the table in the
// movie settings. The return value is 0 whether or not a film plays, so m_movieJustPlayed is the
// sign to look at.
TEST_F(Handlers, FilmMessagesPlayTheFilmsOfTheTableButNotTheDemo) {
    PackageHandler& h = Title();
    // The table counts from 0, so the film at index 9 belongs to "Play L10 Letter" and the one at
    // index 0 to "Play L1 Anim". The demo gets a film too, to show that its message is ignored for
    // another reason than a missing entry.
    std::strcpy(g_Shell.m_movieSettings.kinds[MOVIE_LETTER][9].movie, "data\\movies\\clip.bik");
    std::strcpy(g_Shell.m_movieSettings.kinds[MOVIE_ANIM][0].movie, "data\\movies\\clip.bik");
    std::strcpy(g_Shell.m_movieSettings.credits.movie, "data\\movies\\clip.bik");
    std::strcpy(g_Shell.m_movieSettings.demo.movie, "data\\movies\\clip.bik");
    const struct {
        const char* message;
        int played;
    } cases[] = {{"Play Demo Movie", 0},  {"Play L10 Letter", 1},  {"Play L1 Anim", 1},
                 {"Play L1 Letter", 0},   {"Play L11 Letter", 0},  {"Play Credits Movie", 1},
                 {"Play L3 Historical", 0}};
    for (const auto& c : cases) {
        // Cleared before each message; a film played earlier would otherwise count for the next
        // case.
        g_Shell.m_movieJustPlayed = 0;
        EXPECT_EQ(h.HandleMovieEvent(FEHashUpper(c.message), nullptr), 0);
        EXPECT_EQ(g_Shell.m_movieJustPlayed, c.played) << c.message;
    }
}

// The level is recognised by comparing the message with the names of the selectable levels.
// Accepting one fills in the next mission and level, rewrites the game mode and asks the level to
// end.
TEST_F(Handlers, ACoopLevelSelectionLeavesTheShellForMissionFive) {
    PackageHandler& h = Menu();
    m_record->modeFlags = MODE_MULTIPLAYER | MODE_FRIENDLY_FIRE;
    // Level numbers have two digits and run no higher than 11: 12 and 00 are outside, and 5 is
    // written without its zero. An ignored message still returns 0, so the exit flag is what shows
    // the difference.
    for (const char* ignored : {"Select Coop Level 12", "Select Coop Level 00", "Select Coop Level 5"}) {
        EXPECT_EQ(h.HandleCoopLevelStartEvent(FEHashUpper(ignored), nullptr), 0);
        EXPECT_EQ(g_GameFlow.m_bExitLevel, 0) << ignored;
    }
    // Lower case works because the message is compared by a hash that ignores case. Level 07
    // becomes next level 7 in mission 5.
    EXPECT_EQ(h.HandleCoopLevelStartEvent(FEHashUpper("select coop level 07"), nullptr), 0);
    EXPECT_EQ(g_GameFlow.m_bExitLevel, 1);
    EXPECT_EQ(g_GameSettings.GetNextMission(), 5u);
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 7u);
    // The multiplayer bit is replaced by the co-op bit, while friendly fire, an independent
    // setting, is carried over.
    EXPECT_EQ(m_record->modeFlags, MODE_COOP | MODE_FRIENDLY_FIRE);
    EXPECT_EQ(m_record->gameKind, 5);
    EXPECT_EQ(m_record->numPlayers, 2);
}

// "Game Save Current Profile": where the profile goes and what the screen is told.
class SaveProfile : public Handlers {
protected:
    // Adds to the menu a card object and a save slot with distinguishable contents. The handler is
    // called directly and the engine not stepped again, so what a save queues stays there to be
    // read.
    void SetUp() override {
        Handlers::SetUp();
        g_hMemoryCard = CMemoryCard::Alloc();
        PackageHandler& h = Menu();
        m_handler = &h;
        m_engine = g_Shell.GetEngine();
        // A save slot and its backup, to see which of the two the save keeps.
        g_GameSettings.m_saveSlot = 0;
        g_GameSettings.m_savePlayer = 0;
        // The backup holds 0xB0B0 and the slot itself 0x1111. Reading the slot afterwards
        // therefore tells whether it was kept or restored from the backup.
        g_GameSettings.m_slotBackup.levelWord = 0xB0B0;
        g_GameSettings.m_bSlotBackupValid = 1;
        g_GameSettings.GetSaveData(0, 0)->levelWord = 0x1111;
        // Level 3 of mission 1 is what the test of the level's end expects to find still set after
        // its save.
        g_GameSettings.m_nextMission = 1;
        g_GameSettings.m_nextLevel = 3;
    }

    void Save(unsigned long mask = 1) {
        // The mask tells the handler whose pad asked: 1 for pad 0, 4 for pad 2, 8 for pad 3. It is
        // read from the package, so it has to be set before the event.
        m_handler->m_pPackage->controlMask = static_cast<u32>(mask);
        m_handler->HandleSaveGameEvent(FEHashUpper("Game Save Current Profile"), nullptr);
    }
    // What the save queued, to the own package (-3) and to every package (-2), in order.
    std::vector<u32> Own() { return Answers(m_engine, m_handler->m_pPackage); }
    // Takes messages to the wider target from whichever package sent them, in queue order, where
    // Own is limited to the handler's package.
    std::vector<u32> ToAll() {
        std::vector<u32> out;
        for (const fe_test::QueuedMessage& m : fe_test::QueuedMessages(*m_engine))
            if (m.target == FEMessageTarget(FE_TARGET_ALL_OWN)) out.push_back(m.message);
        return out;
    }

    PackageHandler* m_handler = nullptr;
    FEEngine* m_engine = nullptr;
};

// The profile's file on the card in slot B, named after the profile (empty when there is none).
std::vector<u8> file_on_b(const CardSlots& cards, const char* name) {
    std::vector<u8> file;
    std::string why;
    // The result is not checked: if there is no such file, the vector stays empty, and that is
    // what the caller tests. Image counts slots from 0, so 1 is slot B, which Put addresses as 2.
    tools::card::extract_file(cards.Image(1), name, &file, &why);
    return file;
}

// Runs one save per combination of card, profile location and origin, and checks the answer, the
// card, the save slot with its backup, and the remembered devices. Not having a card counts as
// success with nothing written; having one assigned that is absent counts as failure.
TEST_F(SaveProfile, ResultsOfTheCard) {
    struct Case {
        const char* what;
        bool onCard;  // the profiles live on slot B (else on no card)
        bool card;    // a formatted card sits in slot B
        bool fromPause;
        const char* answer;
        // Counts attempts and not successes: with slot B empty the save is still tried and
        // reported once, and then fails.
        int saves;
        u32 slot;         // the save slot afterwards: 0xB0B0 restored from the backup
        int backupValid;  // afterwards
        bool devicesBack; // the remembered devices were put back
    } cases[] = {
        {"saved", true, true, false, "Game Save Successful", 1, 0x1111, 1, false},
        {"not saved: the slot is empty", true, false, false, "GimmeMyTriButtonBack", 1, 0x1111, 1, false},
        {"no card: counts as saved", false, false, false, "Game Save Successful", 0, 0x1111, 1, false},
        {"from the pause menu", true, true, true, "Game Save Successful", 1, 0x1111, 0, false},
        {"from the pause menu, no card", false, false, true, "Game Save Successful", 0, 0xB0B0, 1, false},
        {"from the pause menu, not saved", true, false, true, "GimmeMyTriButtonBack", 1, 0x1111, 1, true},
    };
    m_record->profiles[0].SetName("FIRST");
    m_record->profiles[1].SetName("SECOND");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two calls number the slots differently: Put takes 2 for slot B and Remove takes 1.
        if (c.card)
            m_cards->Put(2, {});
        else
            m_cards->Remove(1);
        // A save from the pause menu may use up the backup or restore the slot from it, so both
        // are set again for each case.
        g_GameSettings.m_bSlotBackupValid = 1;
        g_GameSettings.GetSaveData(0, 0)->levelWord = 0x1111;
        for (SPlayerProfile& p : m_record->profiles)
            p.cardDevice = c.onCard ? 1 : PROFILE_NO_CARD_DEVICE;
        for (s32& d : g_GameSettings.m_rememberedDevices)
            d = 77;
        g_PauseScreen.m_bSaving = c.fromPause ? 1 : 0;
        g_Shell.m_profilesCRC = 0;
        Reports().clear();

        // Saves with the default mask, pad 0, so the first player's profile is the one to reach
        // the card.
        Save();
        EXPECT_EQ(Own().back(), FEHashUpper(c.answer));
        EXPECT_TRUE(ToAll().empty());
        EXPECT_EQ(ReportLines("card: save of \"FIRST\""), c.saves);
        if (c.card) {
            EXPECT_FALSE(file_on_b(*m_cards, "FIRST").empty()) << "the first player's profile";
        }
        // Of the six cases, just the pause menu without a card restores 0xB0B0. After a successful
        // save to a card from there, the slot keeps 0x1111 and the backup is no longer valid.
        EXPECT_EQ(g_GameSettings.GetSaveData(0, 0)->levelWord, c.slot);
        EXPECT_EQ(g_GameSettings.m_bSlotBackupValid, c.backupValid);
        // True in one case, the failed save from the pause menu. Profile 1 is looked at, which
        // shows that the devices are put back for players other than the one saving.
        EXPECT_EQ(m_record->profiles[1].cardDevice == 77, c.devicesBack);
        const bool saved = FEHashUpper(c.answer) != FEHashUpper("GimmeMyTriButtonBack");
        // The checksum starts at 0 and becomes non-zero on success, also when no card was
        // involved; a failed save leaves it at 0.
        EXPECT_EQ(g_Shell.m_profilesCRC != 0, saved);
        // A save from the pause menu ends its saving, and its devices are remembered.
        EXPECT_EQ(g_PauseScreen.m_bSaving, c.fromPause && !saved ? 1 : 0);
        if (c.fromPause && saved) {
            EXPECT_EQ(g_GameSettings.m_rememberedDevices[0], m_record->profiles[0].cardDevice);
        }
    }
}

// One sequence through the other modes, each step building on the state the last one left. What
// varies is how the pad leads to a profile and what follows a successful save.
TEST_F(SaveProfile, SeveralPlayersOnlineAndTheLevelsEnd) {
    // Split screen: the player is the pad's place among the joined pads.
    g_Shell.m_splitScreenMode = 1;
    // 0xB is 1 + 2 + 8. Pad 3, with mask 8, is third among the joined pads and so is player 2; the
    // next line gives that player profile 3.
    g_Shell.m_joinedMask = 0xB; // pads 0, 1 and 3
    m_record->profileOfPlayer[2] = 3;
    // No card is assigned yet, so nothing is written, but the answer is a success and the packages
    // are told that split screen may go on.
    Save(8);
    EXPECT_EQ(Own().back(), FEHashUpper("Game Save Successful MP"));
    EXPECT_EQ(ToAll(), Hashes({"Split Screen Continue"}));
    EXPECT_EQ(ReportLines("card: save of"), 0) << "no card: nothing written";
    m_cards->Put(2, {});
    for (int i = 0; i < 4; ++i)
        m_record->profiles[i].SetName(("PLAYER" + std::to_string(i)).c_str());
    // Now profile 3 has its device on slot B, and the same request leads to a write of PLAYER3. A
    // pad number taken directly for a player, or a player number for a profile, would save the
    // wrong name or none.
    m_record->profiles[3].cardDevice = 1;
    Save(8);
    EXPECT_EQ(ReportLines("card: save of \"PLAYER3\""), 1) << "player 2's profile";

    // A pad that has not joined saves nothing: the code is refused.
    static std::vector<u32> heard;
    heard.clear();
    SetSoundEventObserver([](const SoundEventTrace& trace) { heard.push_back(trace.crc); });
    // Mask 4 is pad 2, whose bit is missing from 0xB. There is no player and hence no profile to
    // save, so the answer is the failure message together with the reject sound.
    Save(4);
    SetSoundEventObserver(nullptr);
    EXPECT_EQ(Own().back(), FEHashUpper("GimmeMyTriButtonBack"));
    EXPECT_EQ(ReportLines("card: save of"), 0);
    EXPECT_EQ(heard, std::vector<u32>{GetStringCRC("CodeReject")});

    // Co-op: the lower player saves profile 1.
    g_Shell.m_splitScreenMode = 0;
    g_Shell.m_coopMode = 1;
    // The first co-op place is given to port 3, so the request from pad 0 does not match it and
    // counts as the other player's, who has profile 1.
    g_Shell.m_coopJoin[0].port = 3; // nobody's pad
    m_record->profiles[1].cardDevice = 1;
    Save(1);
    EXPECT_EQ(ReportLines("card: save of \"PLAYER1\""), 1);
    EXPECT_EQ(Own().back(), FEHashUpper("Game Save Successful MP"));

    // Online: on to the online launcher.
    g_Shell.m_coopMode = 0;
    g_Shell.m_onlineMode = 1;
    Save(1);
    const std::vector<fe_test::QueuedCommand> commands = fe_test::QueuedCommands(*m_engine);
    // Guards the two reads of the last command. In online mode the save continues by queueing a
    // package command, not just a message.
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().name, "OnlineLauncher.fng");
    EXPECT_EQ(commands.back().package, m_handler->m_pPackage);

    // A save the level's end offered: the next level is kept, from its start, and the end-of-level
    // loop may end.
    g_Shell.m_onlineMode = 0;
    g_GameFlow.m_bLevelEndSave = 1;
    g_PauseScreen.m_bInGameloop = 1;
    // A save point of 9 would resume the level midway. The save has to bring it to 0 so that the
    // next level begins at its start.
    m_record->currentSave.SetSavePoint(9);
    Save(1);
    // Clearing this flag is what lets the loop that waits at the end of a level finish; if it
    // stayed set after the save, that loop would go on.
    EXPECT_EQ(g_PauseScreen.m_bInGameloop, 0);
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 3u);
    EXPECT_EQ(m_record->currentSave.SavePoint(), 0);

    // "Determine Back Package".
    m_handler->HandleSaveGameEvent(FEHashUpper("Determine Back Package"), nullptr);
    EXPECT_EQ(Own().back(), FEHashUpper("Back Single"));
    g_Shell.m_coopMode = 1;
    m_handler->HandleSaveGameEvent(FEHashUpper("Determine Back Package"), nullptr);
    EXPECT_EQ(Own().back(), FEHashUpper("Back Coop"));
}

} // namespace
} // namespace shell_test
