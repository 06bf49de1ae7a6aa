// The shell manager: start-up and shutdown, the shell step, handlers and message routing, pads,
// the package stack, localisation, shell sounds, passwords and the shell camera.
#include "source/shell/shellmanager.h"

#include "platform/pad/milestones.h"
#include "source/FEEngine/felocalizer.h"
#include "source/FEEngine/fegroup.h"
#include "source/UserInterface/staticscreen.h"
#include "source/UserInterface/unplugged.h"
#include "source/ai_script/bsobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/language.h"
#include "source/input/inputmanager.h"
#include "source/object/playerobject.h"
#include "source/screen.h"
#include "source/shell/packagehandler.h"
#include "source/shell/shellfactory.h"
#include "source/shell/shellloader.h"
#include "source/sound/soundevent.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Hosts the front-end engine for the game and answers its callbacks. Game code queues package
// pushes, switches and pops here, and Process steps the engine, which calls back for package
// bytes, art, localised text and message routing. Handlers are held twice, in m_handlers to find
// one by its package and in m_handlerOrder to tick them in creation order, so both containers must
// change together. The engine, factory, loader and localizer exist only between Startup and
// Shutdown, and most methods test for null to cope with calls outside that span. m_playersLocked,
// m_splitScreenMode and m_coopMode decide which pad and join updates a step runs.
ShellManager g_Shell;

// g_Shell's constructor reads these four while building its screen transform, although they are
// defined after it. That works because they have constant initialisers, which are in place before
// any constructor runs.
float g_fAuthoredWidth = 640.0f;
float g_fAuthoredHeight = 480.0f;
int g_ScreenWidth = 640;
int g_ScreenHeight = 448;

namespace shell_manager {

constexpr unsigned short kStartEvent = 112; // START
constexpr unsigned short kCameraEvent = 128;
constexpr u32 kStartBit = 0x40;
constexpr unsigned short kShellCameraScriptEvent = 341;

// The front-end button table: input events in the order they are tried, and their bits.
struct PadFlag {
    unsigned short event;
    u32 bit;
};
// Order is priority, because GetJoyPadMask stops at the first held event: with 114 and 118 both
// down the result is 0x1. Events 119 and 126 share the bit 0x10.
constexpr PadFlag kPadFlags[] = {{114, 0x1},  {115, 0x2},   {116, 0x4},  {117, 0x8},
                                 {118, 0x20}, {120, 0x400}, {119, 0x10}, {126, 0x10}};
constexpr unsigned short kStickX = 129, kStickY = 130;
// The limit itself still counts as rest: a reading of 63 gives nothing, 64 gives a direction.
constexpr int kStickDeadZone = 63;

// The sound aliases of the shell's sound types, in the shell level and in any other level.
struct ShellSoundAlias {
    const char* shell;
    const char* level;
};
// Indexed directly by EShellSoundType, so the rows must keep the enum's order. The two null rows
// are SHELL_SOUND_CHECKBOX (12) and SHELL_SOUND_PAPER_PU_LARGE (13), which play nothing.
constexpr ShellSoundAlias kSoundAliases[SHELL_NUM_SOUNDS] = {
    {"ToggleOff", "MenuSelect"},
    {"ToggleOn", "MenuSelect"},
    {"ProjectorOn", "MenuSelect"},
    {"ProjectorScreenUp", "MenuSelect"},
    {"CodeAccept", "MenuSelect"},
    {"CodeReject", "MenuSelect"},
    {"SliderUp", "MenuSelect"},
    {"SliderDown", "MenuSelect"},
    {"PaperPU", "MenuSelect"},
    {"DrumBack", "Pause"},
    {"DrumMvmt", "MenuSelect"},
    {"DrumSelect", "Pause"},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"TypeKey", "Pause"},
    {"TypeKeyBack", "MenuSelect"},
    {"TypeKeyEnd", "Pause"},
};

// The passwords and what each gives.
enum PasswordEffect : s32 { PW_CHEAT, PW_HUGE_ARMS, PW_UNLOCK, PW_BEAT_LEVEL, PW_EVERYTHING };
// `cheat` is read only for PW_CHEAT; the other effects leave it 0.
struct Password {
    const char* word;
    PasswordEffect effect;
    int cheat;
};
// The row count must match NUM_PASSWORDS: too many rows fail to compile, while too few leave
// zeroed rows with a null word that would still be hashed. The numbers skip 11 and 30, so a row's
// index is not its cheat number.
constexpr Password kPasswords[ShellManager::NUM_PASSWORDS] = {
    {"CHEAT00", PW_CHEAT, 0},         {"CHEAT01", PW_CHEAT, 1},  {"CHEAT02", PW_CHEAT, 2},
    {"CHEAT03", PW_CHEAT, 3},         {"CHEAT04", PW_CHEAT, 4},  {"CHEAT05", PW_CHEAT, 5},
    {"CHEAT06", PW_CHEAT, 6},         {"CHEAT07", PW_CHEAT, 7},  {"CHEAT08", PW_CHEAT, 8},
    {"CHEAT09", PW_CHEAT, 9},         {"CHEAT10", PW_CHEAT, 10}, {"CHEAT12", PW_CHEAT, 12},
    {"CHEAT13", PW_CHEAT, 13},        {"CHEAT14", PW_CHEAT, 14}, {"CHEAT15", PW_CHEAT, 15},
    {"CHEAT16", PW_CHEAT, 16},        {"CHEAT17", PW_CHEAT, 17}, {"CHEAT18", PW_CHEAT, 18},
    {"CHEAT19", PW_CHEAT, 19},        {"CHEAT20", PW_CHEAT, 20}, {"CHEAT21", PW_CHEAT, 21},
    {"CHEAT22", PW_CHEAT, 22},        {"CHEAT23", PW_CHEAT, 23}, {"CHEAT24", PW_CHEAT, 24},
    {"CHEAT25", PW_CHEAT, 25},        {"CHEAT26", PW_CHEAT, 26}, {"CHEAT27", PW_CHEAT, 27},
    {"CHEAT28", PW_CHEAT, 28},        {"CHEAT29", PW_CHEAT, 29}, {"CHEAT31", PW_CHEAT, 31},
    {"HUGEARMS", PW_HUGE_ARMS, 0},    {"UNLOCK", PW_UNLOCK, 0},  {"BEATLEVEL", PW_BEAT_LEVEL, 0},
    {"EVERYTHING", PW_EVERYTHING, 0},
};

// The localised text of a string object, or the warning when the table has none.
void localize_string(FELocalizer* localizer, FEString* string) {
    if (!string->label) return;
    // `text` is null both when there is no localizer and when the label has no entry; either way
    // the string keeps its authored text and goes on to the warning below.
    if (FEWideString* text = localizer ? localizer->GetString(string->label, 0) : nullptr) {
        string->text = *text;
        string->flags |= FE_OBJ_CHANGED;
        return;
    }
    // Empty and one-character labels are passed over without a warning.
    if (std::strlen(string->label) <= 1) return;
    char original[1024];
    string->text.Convert(original, sizeof original);
    DebugMsg("\n####### WARNING: No entry in localize.txt for >%s<.\n####### Original Text was >%s<\n",
             string->label, original);
}

// Recurses once per level of group nesting and walks siblings in a loop. Objects that are neither
// groups nor strings are skipped.
void localize_list(FELocalizer* localizer, FEObject* first) {
    for (FEObject* o = first; o; o = static_cast<FEObject*>(o->next)) {
        if (FEGroup* group = o->AsGroup())
            localize_list(localizer, static_cast<FEObject*>(group->children.head));
        else if (FEString* string = o->AsString())
            localize_string(localizer, string);
    }
}

} // namespace shell_manager

// --- life ------------------------------------------------------------------------------------------

ShellManager::ShellManager()
    : m_keyboardString{}, m_keyboardAllowsEmpty(0), m_profilesFound(0), m_highlightedLevel(0),
      m_pFactory(nullptr), m_pLoader(nullptr), m_pEngine(nullptr), m_pUnplugged(nullptr),
      m_pLocalizer(nullptr), m_readyMask(0), m_joinedMask(0), m_createProfileMask(0), m_editProfileMask(0),
      m_loadProfileMask(0), m_currentPlayer(0), m_movieJustPlayed(0), m_coopMode(0), m_splitScreenMode(0),
      m_onlineMode(0), m_playersLocked(0), m_coopJoin{}, m_coopTopTaken(0),
      m_coopBottomTaken(0), m_coopOutroSaved{}, m_profilesCRC(0) {
    // Identity transforms and full colour make a context neutral until the render walk fills it
    // in.
    for (ShellRenderContext& context : m_renderContexts) {
        context.transform.BuildIdentity();
        for (float& c : context.colour)
            c = 1.0f;
    }
    // The zeroed records above hold port 0, while "no port" is -1, so both have to be freed
    // explicitly.
    ResetCoopJoinInfo(-1);
    BuildScreenTransform();
}

// Shutdown clears every pointer it deletes, so running it again here after an explicit Shutdown
// does nothing more.
ShellManager::~ShellManager() {
    Shutdown();
}

void ShellManager::BuildScreenTransform() {
    const float width = static_cast<float>(g_ScreenWidth), height = static_cast<float>(g_ScreenHeight);
    // Scale first, then move the centred origin to the middle of the screen. At 640 x 448 the
    // scales are 1 and 448 / 480 = 0.933, and the offset is (320, 224), so the authored point (0,
    // -240) lands on y = -224 + 224 = 0, the top edge.
    m_screenTransform.BuildScale(width / g_fAuthoredWidth, height / g_fAuthoredHeight, 1.0f, 1.0f);
    m_screenTransform.AppendTranslate(static_cast<float>(g_ScreenWidth / 2),
                                      static_cast<float>(g_ScreenHeight / 2), 0.0f);
}

int ShellManager::Startup(const char* firstPackage) {
    // Tears down an earlier run first, so a second Startup neither leaks the old objects nor
    // leaves handlers bound to them.
    Shutdown();
    // Until the screen has a real size, the previous or default one stays in use.
    if (CScreen::m_sWidth > 0 && CScreen::m_sHeight > 0) {
        g_ScreenWidth = CScreen::m_sWidth;
        g_ScreenHeight = CScreen::m_sHeight;
    }
    BuildScreenTransform();

    m_pEngine = new FEEngine;
    m_pFactory = new ShellFactory;
    m_pLoader = new ShellLoader;
    m_pFactory->Startup();
    m_pLoader->Startup();
    m_pLocalizer = new FELocalizer;
    // Needs the localizer made just above: InitLocalizer refuses one that already has labels, so a
    // new table is read only because each Startup makes a new object. The result is ignored, and a
    // missing table leaves the authored texts showing.
    InitLocalizer(g_GameSettings.CurrentLevelIsShell() ? "shell.loc" : "pause.loc",
                  GetLanguageDir(g_GameSettings.Get_Language()));

    m_pUnplugged = new CUnplugged;
    m_pUnplugged->Init();
    // The engine reaches this manager's callbacks through this pointer, so it is set before the
    // first package is queued.
    m_pEngine->gameInterface = this;
    m_pEngine->SetExecution(true);

    // Both resets must come before SetupPads, which may lock the players again and write the ports
    // of the co-op records. The engine must exist by then too, since SetNumberJoyPads does nothing
    // without one.
    m_playersLocked = 0;
    ResetCoopJoinInfo(-1);
    SetupPads();
    if (firstPackage) m_pEngine->QueuePackagePush(firstPackage, nullptr, 255);
    return 0;
}

// The tests run in order of precedence: split screen, co-op, a single-player level, the shell
// after a single-player game, and last the shell after a game with several players. Only the last
// case locks the players and rewrites joinedPlayers.
void ShellManager::SetupPads() {
    SCoreGameSettings* data = g_GameSettings.Data();
    // The persistent block may be damaged: never more players than pads.
    const int count = data->numPlayers < MAX_PLAYERS ? data->numPlayers : MAX_PLAYERS;
    if (g_bInMultiplayerMode) {
        SetNumberJoyPads(static_cast<unsigned char>(count));
    } else if (g_bCoopMultiplayer) {
        SetNumberJoyPads(2);
    } else if (!g_GameSettings.CurrentLevelIsShell()) {
        // The pad chosen for pausing is locked to the player, except when none is recorded or the
        // legal intro is about to play.
        if (data->pauseController != PORT_NONE && g_StaticScreen.m_playIntroMovie != PLAY_INTRO_LEGAL_INTRO)
            g_inputMgr.SetSPLockedPort(data->pauseController);
    } else if (g_GameSettings.WasLastGameSinglePlayer()) {
        g_inputMgr.CheckControllers(false);
    } else {
        // Back from a split-screen or co-op game: the same pads keep their players.
        g_inputMgr.SetAutoAssign(false);
        m_playersLocked = 1;
        SetNumberJoyPads(static_cast<unsigned char>(count));
        u8 ready = 0;
        if (data->modeFlags & MODE_MULTIPLAYER) {
            for (int i = 0; i < count; ++i) {
                g_inputMgr.SetController(static_cast<unsigned char>(i), data->humanPlayers[i].port);
                // One bit per player index, not per port: three players give 1 | 2 | 4 = 7.
                ready |= static_cast<u8>(1u << i);
            }
        } else if (data->modeFlags & MODE_COOP) {
            for (int i = 0; i < 2; ++i) {
                int record = data->profileOfPlayer[i];
                // An index outside humanPlayers falls back to the player's own number, so a stored
                // -1 for player 1 reads record 1.
                if (record < 0 || record >= MAX_PLAYERS) record = i;
                const s8 port = data->humanPlayers[record].port;
                g_inputMgr.SetController(static_cast<unsigned char>(i), port);
                m_coopJoin[i].port = port;
                ready |= static_cast<u8>(1u << i);
            }
        }
        // Replaces the earlier mask entirely; it becomes 0 when neither mode flag is set.
        data->joinedPlayers = ready;
    }
}

int ShellManager::Shutdown() {
    // Handlers go back to the factory that made them, so this has to happen while the factory
    // still exists.
    for (PackageHandler* handler : m_handlerOrder)
        if (m_pFactory) m_pFactory->DestroyPackageHandler(handler);
    m_handlerOrder.clear();
    // Emptied before the engine is deleted: the engine unloads its packages as it goes, and
    // PackageWillUnload must not find handlers that were already destroyed.
    m_handlers.clear();
    delete m_pUnplugged;
    m_pUnplugged = nullptr;
    // The engine goes before the loader because its packages use bytes and art that the loader
    // owns, and unloading them calls back into this manager.
    delete m_pEngine;
    m_pEngine = nullptr;
    delete m_pFactory;
    m_pFactory = nullptr;
    delete m_pLocalizer;
    m_pLocalizer = nullptr;
    delete m_pLoader;
    m_pLoader = nullptr;
    m_reportedGroupOverflow.clear();
    m_pRenderingPackage = nullptr;
    return 0;
}

// --- the shell step --------------------------------------------------------------------------------

void ShellManager::Process(unsigned int time) {
    if (!m_pEngine) return;
    if (m_movieJustPlayed) {
        // The film took its own time: one tick lets the screens see that it ended.
        m_pEngine->Update(1);
        m_movieJustPlayed = 0;
    } else {
        // The join screens are updated before the engine so that the pushes and pops they queue
        // take effect in this step's Update. Split screen wins if both modes are set.
        if (m_splitScreenMode)
            DoMPJoinScreenUpdate();
        else if (m_coopMode)
            DoCoopJoinScreenUpdate();
        UpdateUnplugged();
        if (!m_playersLocked) {
            if (m_coopMode) {
                DoCoopPackageControlMaskUpdating();
                DoCoopJoinInfoUpdating();
            }
            // m_playersLocked is read again because the co-op calls just above run in between; if
            // the players get locked there, the masks are left alone.
            if (!m_playersLocked && (m_splitScreenMode || m_coopMode)) DoPackageControlMaskUpdating();
        }
        // Control masks are settled by now, so input handled in this update goes to the right
        // pads.
        m_pEngine->Update(static_cast<long>(time));
    }
    if (m_pFactory) m_pFactory->Process();
    if (m_pLoader) m_pLoader->Process();
    if (g_GameSettings.CurrentLevelIsShell() && g_inputMgr.GetValue(0, shell_manager::kCameraEvent))
        MoveShellCamera();
}

void ShellManager::Draw() {
    if (m_pEngine) m_pEngine->Render();
    DrawUnplugged();
}

void ShellManager::PerformPostDrawUpdates() {
    // Walks by index and rereads the size each time, because a tick may push or reset packages and
    // so change the vector; iterators would be left dangling.
    for (size_t i = 0; i < m_handlerOrder.size(); ++i)
        m_handlerOrder[i]->HandleTick();
}

void ShellManager::UpdateUnplugged() {
    // The two locked modes have their own checks. Otherwise, once no device is left, the bad port
    // is set to PORT_NONE.
    if (m_playersLocked && m_splitScreenMode)
        DoMPControllerChecks();
    else if (m_playersLocked && m_coopMode)
        DoCoopControllerChecks();
    else if (g_inputMgr.GetNumDevices() == 0)
        g_inputMgr.SetBadControllerPort(PORT_NONE);
}

// --- the package stack -----------------------------------------------------------------------------

void ShellManager::Push(const char* name) {
    if (name && m_pEngine) m_pEngine->QueuePackagePush(name, nullptr, 255);
}

void ShellManager::Swap(const char* name, FEPackage* from) {
    if (m_pEngine) m_pEngine->QueuePackageSwitch(name, from);
}

// The pops are only queued, so one step of 20 ticks carries them out before the new package is
// queued. With nothing active that step is skipped. Being a full Process, it also runs the join
// updates and the loader and factory steps.
void ShellManager::Reset(const char* name) {
    if (!m_pEngine) return;
    bool popped = false;
    for (FEPackage* p = m_pEngine->activePackages.GetFirst(); p; p = FENextPackage(p)) {
        m_pEngine->QueuePackagePop(p);
        popped = true;
    }
    if (popped) Process(20);
    if (name) m_pEngine->QueuePackagePush(name, nullptr, 255);
    m_pEngine->inputsEnabled = 1;
}

bool ShellManager::HasScreen(const char* fileName) const {
    if (!m_pEngine || !fileName) return false;
    for (FEPackage* p = m_pEngine->activePackages.GetFirst(); p; p = FENextPackage(p))
        if (p->GetFilename() && strcasecmp(p->GetFilename(), fileName) == 0) return true;
    return false;
}

FEPackage* ShellManager::GetPauseScreen() const {
    if (!m_pEngine) return nullptr;
    // This match is case-sensitive, unlike HasScreen, so a package named "pause.fng" is not found.
    for (FEPackage* p = m_pEngine->activePackages.GetFirst(); p; p = FENextPackage(p))
        if (p->GetFilename() && std::strcmp(p->GetFilename(), "Pause.fng") == 0) return p;
    return nullptr;
}

// --- pads ------------------------------------------------------------------------------------------

void ShellManager::SetNumberJoyPads(unsigned char n) {
    if (!m_pEngine) return;
    if (n > 0)
        m_pEngine->SetNumJoyPads(n);
    else
        m_pEngine->ResetJoyPad();
}

unsigned ShellManager::GetCombinedJoyPadActiveMask() const {
    return m_pEngine ? m_pEngine->GetCombinedJoyPadActiveMask() : 0xFFFF;
}

int ShellManager::GetIndexPadLastPressedAccept() const {
    return m_pEngine ? m_pEngine->indexPadLastPressedAccept : -1;
}

u32 ShellManager::GetJoyPadMask(unsigned char pad) {
    using namespace shell_manager;
    // A flagged bad port silences every pad, not just the one that lost its controller.
    if (g_inputMgr.HasBadPort() || !g_inputMgr.IsReady(static_cast<signed char>(pad))) return 0;
    if (g_inputMgr.GetValue(pad, kStartEvent)) return kStartBit;
    for (const PadFlag& flag : kPadFlags)
        if (g_inputMgr.GetValue(pad, flag.event)) return flag.bit;
    const int x = g_inputMgr.GetValue(pad, kStickX);
    const int y = g_inputMgr.GetValue(pad, kStickY);
    // The stick reports the same bits as buttons 114 to 117, one direction at a time: x = 70 with
    // y = -100 gives 0x8, because X is tested first.
    if (x < -kStickDeadZone) return 0x4;
    if (x > kStickDeadZone) return 0x8;
    if (y < -kStickDeadZone) return 0x1;
    if (y > kStickDeadZone) return 0x2;
    return 0;
}

void ShellManager::SetKeyboardString(const char* text) {
    // strncpy fills the rest of the buffer with zeros, so nothing of a longer earlier text
    // remains; null empties the string.
    std::strncpy(m_keyboardString, text ? text : "", sizeof m_keyboardString);
}

// --- the engine's side -----------------------------------------------------------------------------

unsigned char* ShellManager::GetPackageData(const char* name, unsigned char** data, bool& owns,
                                            unsigned long& size) {
    // All outputs are set even on failure, so the caller never reads stale values.
    if (!m_pLoader) {
        *data = nullptr;
        owns = false;
        size = 0;
        return nullptr;
    }
    return m_pLoader->LoadPackage(name, data, owns, size);
}

s32 ShellManager::LocalizePackage(FEPackage* package) {
    LocalizeObjects(static_cast<FEObject*>(package->objects.head));
    return 0;
}

s32 ShellManager::LoadResources(FEPackage* package, long count, FEResourceRequest* requests) {
    return m_pLoader && m_pLoader->LoadResources(package, count, requests) ? 1 : 0;
}

void ShellManager::UnloadResources(FEPackage* package, long count, FEResourceRequest* requests) {
    if (m_pLoader) m_pLoader->UnloadResources(package, count, requests);
}

void ShellManager::PackageWasLoaded(FEPackage* package) {
    // Library packages get no log line, milestone or handler, but still receive the zero-tick
    // update at the end.
    if (!package->isLibrary) {
        const char* name = package->GetName() ? package->GetName() : "(unnamed)";
        DebugMsg("shell: pushed %s\n", name);
        // The package is on screen from this frame: a pad script may wait for it (`after screen NAME`).
        if (package->GetName())
            platform::pad_report_milestone(platform::Milestone::Screen, package->GetName());
        if (PackageHandler* handler =
                m_pFactory ? m_pFactory->CreatePackageHandler(package->GetName()) : nullptr) {
            // The links are set before Init so that Init can already use the shell, the engine and
            // the package.
            handler->m_pShell = this;
            handler->m_pEngine = m_pEngine;
            handler->m_pPackage = package;
            handler->Init(package->GetName());
            // A package that already has a handler keeps it: emplace then reports false and the
            // new one is destroyed, so the map and the order list never disagree.
            if (m_handlers.emplace(package, handler).second)
                m_handlerOrder.push_back(handler);
            else
                m_pFactory->DestroyPackageHandler(handler);
        }
    }
    package->Update(m_pEngine, 0); // the first frame shows the initial state
}

bool ShellManager::PackageWillUnload(FEPackage* package) {
    if (const auto it = m_handlers.find(package); it != m_handlers.end()) {
        PackageHandler* handler = it->second;
        // The handler leaves both containers before it is destroyed, so a message or tick arriving
        // meanwhile cannot reach it.
        m_handlers.erase(it);
        std::erase(m_handlerOrder, handler);
        if (m_pFactory) m_pFactory->DestroyPackageHandler(handler);
    }
    // A later package may be allocated at the same address; a leftover entry would suppress its
    // own overflow message.
    m_reportedGroupOverflow.erase(package);
    return true;
}

PackageHandler* ShellManager::FindHandler(const FEPackage* package) const {
    // The map's key is a non-const pointer; the cast serves the lookup only and the package is not
    // touched.
    const auto it = m_handlers.find(const_cast<FEPackage*>(package));
    return it == m_handlers.end() ? nullptr : it->second;
}

void ShellManager::NotificationMessage(unsigned long message, FEObject* from, unsigned long controlMask,
                                       FEPackage* package) {
    if (PackageHandler* handler = FindHandler(package))
        handler->HandleEvent(static_cast<unsigned int>(message), from, controlMask);
}

void ShellManager::NotifySoundMessage(unsigned long message, FEObject* from, unsigned long,
                                      FEPackage* package) {
    if (PackageHandler* handler = FindHandler(package))
        handler->HandleSoundEvent(static_cast<unsigned int>(message), from);
}

void ShellManager::GetViewTransformation(FEMatrix4* out) {
    out->Identify();
}

void ShellManager::DebugMessageQueued(unsigned long message, FEObject* from, FEPackage*, FEObject* target,
                                      unsigned long controlMask) {
    DebugMsg("FE Queued msg %lX, from %p to %p, mask is %lX\n", message, static_cast<void*>(from),
             static_cast<void*>(target), controlMask);
}

void ShellManager::DebugMessageProcessed(unsigned long message, FEObject* target, FEObject* from, FEPackage*,
                                         unsigned long controlMask) {
    // Here the target arrives before the sender, the reverse of DebugMessageQueued; the arguments
    // are swapped back so that both log lines read from, then to.
    DebugMsg("FE Processed msg %lX, from %p to %p, mask is %lX\n", message, static_cast<void*>(from),
             static_cast<void*>(target), controlMask);
}

// --- localisation ----------------------------------------------------------------------------------

int ShellManager::InitLocalizer(const char* file, const char* languageDir) {
    if (!file || !languageDir || !m_pLocalizer || m_pLocalizer->GetNumLabels() > 0) return -1;
    char path[256];
    std::snprintf(path, sizeof path, "Global%s%s%s%s", "@", languageDir, "@", file);
    // The setting is global to the file layer, so it is switched on for this one load and off
    // again before the result is tested, which covers the failure path too.
    TLT_ForceLoadFileNormalLocked(true);
    int size = 0;
    void* data = TLT_LoadFileNormal(path, &size, 0);
    TLT_ForceLoadFileNormalLocked(false);
    if (!data) {
        DebugMsg("shell: no string table %s\n", path);
        return -1;
    }
    // An empty file counts as refused without being parsed. The file is closed whether or not the
    // read succeeded.
    const bool read = size > 0 && m_pLocalizer->ReadLocaleData(data, static_cast<unsigned long>(size));
    TLT_CloseFile(data);
    if (!read) DebugMsg("shell: string table %s refused\n", path);
    return read ? 0 : -1;
}

void ShellManager::LocalizeObjects(FEObject* first) {
    if (!m_pEngine) {
        DebugMsg(
            "ShellManager::LocalizePackage: No FE Engine passed, so returning without doing anything.\n");
        return;
    }
    shell_manager::localize_list(m_pLocalizer, first);
}

// --- sounds, passwords, the camera -----------------------------------------------------------------

void ShellManager::PlayShellSound(EShellSoundType type) {
    // The range check guards the table index, and SHELL_NUM_SOUNDS itself is out of range. For
    // example SHELL_SOUND_DRUM_BACK (9) plays "DrumBack" in the shell and "Pause" in a level.
    if (type < 0 || type >= SHELL_NUM_SOUNDS) return;
    const shell_manager::ShellSoundAlias& alias = shell_manager::kSoundAliases[type];
    const char* name = g_GameSettings.CurrentLevelIsShell() ? alias.shell : alias.level;
    if (!name) return;
    SoundAliasEvent event;
    event.m_alias = GetStringCRC(name);
    event.SendEvent();
}

int ShellManager::CheckIfValidPassword(const char* word) {
    using namespace shell_manager;
    // The table is kept as hashes of the words, made once.
    static const auto hashes = [] {
        // Filled on the first call and kept in table order, so index i of the hashes and of
        // kPasswords is the same password.
        std::array<u32, NUM_PASSWORDS> out{};
        for (int i = 0; i < NUM_PASSWORDS; ++i)
            out[i] = FEHashUpper(kPasswords[i].word);
        return out;
    }();
    if (!word) return 0;
    const u32 hash = FEHashUpper(word);
    for (int i = 0; i < NUM_PASSWORDS; ++i) {
        // Only hashes are compared, which is what makes letter case irrelevant: "cheat12" matches
        // index 11 and adds cheat 12. The first match applies its effect and ends the search.
        if (hashes[i] != hash) continue;
        const Password& password = kPasswords[i];
        switch (password.effect) {
        case PW_CHEAT:
            g_GameSettings.AddCheat(password.cheat);
            break;
        case PW_HUGE_ARMS:
            g_GameSettings.ActivateCheatNamed_HugeArms();
            break;
        case PW_UNLOCK:
            g_GameSettings.ActivateCheatNamed_Unlock();
            break;
        case PW_BEAT_LEVEL:
            g_GameSettings.ActivateCheatNamed_BeatTheLevel();
            break;
        case PW_EVERYTHING:
            g_GameSettings.ActivateCheatNamed_All();
            break;
        }
        return 1;
    }
    return 0;
}

void ShellManager::MoveShellCamera() {
    CPlayerObject* player = g_pPlayers[0];
    // Does nothing when there is no first player or he has no script object. The script is passed
    // both as the receiver and as the fourth argument.
    BSObject* script = player ? player->GetScriptObject() : nullptr;
    if (script) BSObjectTriggerEvent(script, shell_manager::kShellCameraScriptEvent, nullptr, script, true);
}
