// The profile and save screens' fixture.
#include "tests/shell/profile_fixture.h"

#include "source/FEEngine/fegroup.h"
#include "source/SaveGame/savegamekeyboardpopup.h"
#include "source/UserInterface/pausemenu.h"
#include "source/game_logic/cheats.h"
#include "source/shell/coopscreens.h"
#include "source/shell/saveslotscreens.h"
#include "source/shell/shellfactory.h"
#include "source/sound/soundevent.h"
#include "source/system/crc.h"
#include "tests/support/fe_queues.h"
#include "tools/feloc/feloc_writer.h"
#include "tools/fng/fng_options.h"
#include "tools/fng/fng_writer.h"
#include "tools/usermsg/sample_messages.h"

#include <map>

namespace shell_test {

namespace profile_fixture {

// The shell sounds heard since the last reading, as names separated by spaces. The observer set in
// SetUp adds to it and Sounds() empties it.
std::string& heard() {
    static std::string sounds;
    return sounds;
}

// The shell sounds' aliases by CRC.
const std::map<u32, std::string>& aliases() {
    // Built once, on the first call. The observer receives only a CRC, which cannot be turned back
    // into a name, so the known names are hashed here and looked up the other way.
    static const std::map<u32, std::string> names = [] {
        std::map<u32, std::string> out;
        for (const char* a : {"TypeKey", "TypeKeyBack", "TypeKeyEnd", "CodeAccept", "CodeReject", "DrumBack",
                              "DrumMvmt", "DrumSelect", "ToggleOn", "ToggleOff", "SliderUp", "SliderDown"})
            out[GetStringCRC(a)] = a;
        return out;
    }();
    return names;
}

std::string text_of(FEObject* object) {
    FEString* s = object ? object->AsString() : nullptr;
    if (!s) return "<none>";
    char out[256] = {};
    s->text.Convert(out, sizeof out);
    return out;
}

} // namespace profile_fixture

// Extra files and labels are collected first, the base then sets the shell up, and after that come
// the packages, the memory card and the global state. The lists have to be filled before the
// base's set-up to be part of it.
void ProfileFixture::SetUp() {
    // The levels the slots resume are on this disc.
    for (const char* level : {"data/1/1_1/comp.viv", "data/1/1_2/comp.viv", "data/1/1_3/comp.viv",
                              "data/1/1_11/comp.viv", "data/5/5_3/comp.viv"})
        m_extraDiscFiles.push_back({level, {0}});
    m_extraShellLabels = {{"PLAYER1_CAPS", {}, {}, {}, {u"PLAYER 1"}},
                          {"PLAYER2_CAPS", {}, {}, {}, {u"PLAYER 2 (LONG)"}},
                          {"NEW_PROFILE", {}, {}, {}, {u"NEW PROFILE"}}};
    for (const tools::fng::MenuLabel& m : tools::fng::kOptionsLabels)
        m_extraShellLabels.push_back({m.label, {}, {}, {}, {m.text}});
    // The pause menus' string table, for the save screens in a level.
    tools::feloc::LocText pause;
    pause.languages = {"English"};
    pause.labels = {{"SAVEGAME_OVERWRITE_SLOT", {}, {}, {}, {u"Overwrite slot %d?"}},
                    {"INVALID_LOAD_MSG_SINGLE", {}, {}, {}, {u"Not a campaign save"}}};
    m_extraDiscFiles.push_back({"Global@ENGLISH@pause.loc", tools::feloc::write(pause)});
    for (auto& file : CardDiscFiles())
        m_extraDiscFiles.push_back(file);
    ShellTest::SetUp();
    m_record->currentSave.SetMissionAndLevel(SHELL_MISSION, SHELL_LEVEL);
    namespace fng = tools::fng;
    Archive({{"ProfileSelect.fng", fng::profile_select_package()},
             {"ProfileNameEntry.fng", fng::name_entry_package()},
             {"VirtualKeyboard.fng", fng::password_package()},
             {"SaveNewProfile.fng", fng::save_profile_package("SaveNewProfile.fng")},
             {"SaveProfile.fng", fng::save_profile_package("SaveProfile.fng")},
             {"SaveSlotSelect.fng", fng::save_slot_package()},
             {"LoadSlotSelect.fng", fng::load_slot_package("LoadSlotSelect.fng")},
             {"LoadGameOverlay.fng", fng::load_slot_package("LoadGameOverlay.fng")},
             {"ConfirmOverwriteSlot.fng", fng::confirm_package("ConfirmOverwriteSlot.fng")},
             {"ConfirmLoad.fng", fng::confirm_package("ConfirmLoad.fng")},
             {"InvalidLoad.fng", fng::confirm_package("InvalidLoad.fng")},
             {"MainMenu.fng", fng::main_menu_package()},
             {fng::kShellFont, {}}});
    ShellFactory::SetNameTable({});
    // The card slots exist before the memory card object is made and updated below.
    m_cards = std::make_unique<CardSlots>();
    m_popups = std::make_unique<shooter_test::PopUpHandlerScope>();
    m_prompts = std::make_unique<shooter_test::MessageTableFiles>(tools::usermsg::save_texts());
    // The prompts are loaded into the pop-ups' own message table, so the pop-ups must have been
    // created by now.
    m_prompts->LoadInto((*m_popups)->m_userMessageTable, false);
    g_hMemoryCard = CMemoryCard::Alloc();
    // Has the device look at the slots and take note of what it finds; PutCards repeats the same
    // pair after changing the cards.
    CMemoryCard::Device::Update(true);
    CMemoryCard::Device::ChangeOfState();
    // From here on, globals that outlive a test are set to known values, so a test does not depend
    // on the one that ran before it.
    g_cheats.Reset();
    g_PauseScreen.m_bSaving = 0;
    g_PauseScreen.m_bInGameloop = 0;
    g_bAutoJumpToKeyboard = 1;
    HandlerCoopGameOptions::mSaveSlot = -1;
    HandlerSaveSlotBase::SetSelection(0, 0);
    profile_fixture::heard().clear();
    // Set last, after the list was emptied, so sounds made during set-up are not counted. A CRC
    // without a known name is written as a decimal number, which makes an unexpected sound show up
    // in a comparison instead of vanishing.
    SetSoundEventObserver([](const SoundEventTrace& trace) {
        const auto& names = profile_fixture::aliases();
        const auto it = names.find(trace.crc);
        profile_fixture::heard() += (profile_fixture::heard().empty() ? "" : " ") +
                                    (it != names.end() ? it->second : std::to_string(trace.crc));
    });
}

// The observer goes first so that closing down adds no sounds. The shell is taken down while the
// cards, pop-ups and prompts its screens may use still exist, and the base comes last.
void ProfileFixture::TearDown() {
    SetSoundEventObserver(nullptr);
    // Destroys the global shell and builds a new one in the same storage. References to g_Shell
    // stay good and its members are back at their starting values. Nothing may use it between
    // these two lines.
    g_Shell.~ShellManager();
    new (&g_Shell) ShellManager();
    CSaveGameKeyboardPopup::Shutdown(); // a screen may have asked for the name keyboard
    // The global handle is dropped before the slots are freed, so it does not outlast them.
    g_hMemoryCard = nullptr;
    m_cards.reset();
    m_popups.reset();
    m_prompts.reset();
    g_cheats.Reset();
    g_PauseScreen.m_bSaving = 0;
    g_PauseScreen.m_bInGameloop = 0;
    g_bCoopMultiplayer = 0;
    HandlerSaveSlotBase::SetSelection(0, 0);
    ShellTest::TearDown();
}

// Hands a message straight to the handler, without the queue. A named sender that is not in the
// package fails the test, but the message is still sent, with a null object.
void ProfileFixture::Send(PackageHandler& h, const char* message, const char* sender, unsigned long mask) {
    FEObject* object = sender && h.m_pPackage ? h.m_pPackage->FindObjectByName(sender) : nullptr;
    if (sender) {
        EXPECT_NE(object, nullptr) << sender;
    }
    h.HandleEvent(FEHashUpper(message), object, mask);
}

std::string ProfileFixture::Text(const char* package, const char* name) {
    FEPackage* p = Active(package);
    return profile_fixture::text_of(p ? p->FindObjectByName(name) : nullptr);
}

std::string ProfileFixture::Text(const char* package, const char* group, const char* child) {
    FEPackage* p = Active(package);
    FEObject* g = p ? p->FindObjectByName(group) : nullptr;
    FEGroup* asGroup = g ? g->AsGroup() : nullptr;
    return profile_fixture::text_of(asGroup ? asGroup->FindChild(child) : nullptr);
}

// Gives an empty string if the package is not active, the object is missing or it has no named
// script running, so a null pointer is never followed.
std::string ProfileFixture::Script(const char* package, const char* name) {
    FEPackage* p = Active(package);
    FEObject* o = p ? p->FindObjectByName(name) : nullptr;
    return o && o->currentScript && o->currentScript->GetName() ? o->currentScript->GetName() : "";
}

// A missing package or object counts as not enabled.
bool ProfileFixture::Enabled(const char* package, const char* name) {
    FEPackage* p = Active(package);
    FEObject* o = p ? p->FindObjectByName(name) : nullptr;
    return o && !(o->flags & FE_OBJ_NOT_SELECTABLE);
}

// Reading empties the list, so each call returns just the sounds since the one before.
std::string ProfileFixture::Sounds() {
    std::string out = profile_fixture::heard();
    profile_fixture::heard().clear();
    return out;
}

// Sees messages that still wait in the engine's queues; after a Step has delivered them they are
// no longer found. The queue holds hashes, so the name is hashed for comparison. Without an engine
// the answer is false.
bool ProfileFixture::Queued(const char* message) const {
    if (!g_Shell.m_pEngine) return false;
    for (u32 m : fe_test::QueuedMessageHashes(*g_Shell.m_pEngine))
        if (m == FEHashUpper(message)) return true;
    return false;
}

// Changing the slots alone is not enough: the device has to be updated and told of the change
// before the screens can see the new cards.
void ProfileFixture::PutCards(unsigned slots, const std::vector<CardSave>& saves) {
    m_cards->Put(slots, saves);
    CMemoryCard::Device::Update(true);
    CMemoryCard::Device::ChangeOfState();
}

} // namespace shell_test
