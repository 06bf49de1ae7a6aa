// The shell manager: the front-end engine's host (start-up, frames, packages, messages, pads).
#include "source/shell/shellmanager.h"

#include "platform/pad/milestones.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/screen.h"
#include "source/shell/movieplayer.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <cstdio>
#include <cstring>
#include <utility>

ShellManager g_Shell;

namespace shell_manager {

constexpr unsigned short kStartEvent = 112; // START
constexpr u32 kStartBit = 0x40;
constexpr u32 kStartLevel = 0xC57E7D64; // "Start_Level"

// The front-end button table: input events in the order they are tried, and their bits.
struct PadFlag {
    unsigned short event;
    u32 bit;
};
constexpr PadFlag kPadFlags[] = {{114, 0x1}, {115, 0x2}, {116, 0x4}, {117, 0x8},
                                 {118, 0x20}, {120, 0x400}, {119, 0x10}, {126, 0x10}};
constexpr unsigned short kStickX = 129, kStickY = 130;
constexpr int kStickDeadZone = 63;

// Leaving the shell for the first level.
void start_level_one(const char* why) {
    if (g_GameFlow.m_bExitLevel) return;
    DebugMsg("shell: %s, next level 1_1\n", why);
    g_GameSettings.SetNextMissionAndLevel(1, 1, 0);
    g_GameFlow.m_bExitLevel = 1;
}

} // namespace shell_manager

ShellManager::ShellManager() {
    m_screenTransform.Identify();
    for (ShellRenderContext& context : m_renderContexts) {
        context.transform.Identify();
        for (float& c : context.colour)
            c = 1.0f;
    }
}

ShellManager::~ShellManager() {
    Shutdown();
}

ShellManager& ShellManager::operator=(ShellManager&& other) noexcept {
    if (this == &other) return *this;
    Shutdown();
    m_pEngine = std::exchange(other.m_pEngine, nullptr);
    if (m_pEngine) m_pEngine->gameInterface = this;
    m_bStarted = other.m_bStarted;
    std::memcpy(m_package, other.m_package, sizeof m_package);
    m_startupCount = other.m_startupCount;
    m_draws = other.m_draws;
    m_bCoopSetup = other.m_bCoopSetup;
    m_bMultiplayerSetup = other.m_bMultiplayerSetup;
    m_statsLevel = other.m_statsLevel;
    m_demoMoviePaths = other.m_demoMoviePaths;
    m_numberJoyPads = other.m_numberJoyPads;
    m_setNumberJoyPadsCalls = other.m_setNumberJoyPadsCalls;
    m_bWarnedNoPackage = other.m_bWarnedNoPackage;
    m_screenTransform = other.m_screenTransform;
    std::memcpy(m_renderContexts, other.m_renderContexts, sizeof m_renderContexts);
    return *this;
}

// --- the game's side ---------------------------------------------------------------------------

void ShellManager::Startup(const char* package) {
    Shutdown();
    m_bStarted = true;
    ++m_startupCount;
    m_bWarnedNoPackage = false;
    std::snprintf(m_package, sizeof m_package, "%s", package ? package : "");

    // Authored 640 x 480 around the centre, to screen pixels.
    const int width = CScreen::m_sWidth > 0 ? CScreen::m_sWidth : 640;
    const int height = CScreen::m_sHeight > 0 ? CScreen::m_sHeight : 480;
    m_screenTransform.Identify();
    m_screenTransform[0] = static_cast<float>(width) / 640.0f;
    m_screenTransform[5] = static_cast<float>(height) / 480.0f;
    m_screenTransform[12] = static_cast<float>(width / 2);
    m_screenTransform[13] = static_cast<float>(height / 2);

    m_pEngine = new FEEngine;
    m_pEngine->gameInterface = this;
    m_pEngine->SetExecution(true);
    if (m_numberJoyPads > 0) m_pEngine->SetNumJoyPads(static_cast<unsigned char>(m_numberJoyPads));
    if (package) m_pEngine->QueuePackagePush(package, nullptr, 255);
}

void ShellManager::Shutdown() {
    m_bStarted = false;
    m_package[0] = '\0';
    delete m_pEngine;
    m_pEngine = nullptr;
}

void ShellManager::Process(unsigned int time) {
    if (!m_pEngine) return;
    m_pEngine->Update(static_cast<long>(time));
    if (m_pEngine->GetFirstActivePackage() || !m_package[0]) return;

    // No package on screen: START leaves the shell, as before there were packages.
    if (!m_bWarnedNoPackage) {
        DebugMsg("shell: no package on screen (\"%s\" could not be pushed); START goes to level 1_1\n", m_package);
        m_bWarnedNoPackage = true;
    }
    if (!g_GameFlow.m_bInShell || !g_GameFlow.m_bInGameLoop) return;
    for (int device = 0; device < g_inputMgr.GetNumDevices(); ++device)
        if (g_inputMgr.GetValue(static_cast<unsigned char>(device), shell_manager::kStartEvent)) {
            shell_manager::start_level_one("START pressed");
            return;
        }
}

void ShellManager::SetNumberJoyPads(int count) {
    m_numberJoyPads = count;
    ++m_setNumberJoyPadsCalls;
    if (!m_pEngine) return;
    if (count > 0)
        m_pEngine->SetNumJoyPads(static_cast<unsigned char>(count));
    else
        m_pEngine->ResetJoyPad();
}

bool ShellManager::PlayMovie(_ShellMoviePaths* paths, bool) {
    if (!paths || !paths->m_movie[0] || !g_GameSettings.CurrentLevelIsShell()) return false;
    char file[sizeof paths->m_movie + 8];
    std::snprintf(file, sizeof file, "%s", paths->m_movie);
    char* dot = std::strrchr(file, '.');
    if (dot) *dot = '\0';
    std::strncat(file, ".MAD", sizeof file - std::strlen(file) - 1);
    if (!TLT_FileExists(file)) return false;
    CMoviePlayer player;
    if (g_GameSettings.GetProfile(0)->HasOption(OPTION_SUBTITLES))
        player.SetupSubtitle(true, paths->m_text, g_GameSettings.m_movieSettings.m_movieFont,
                             g_GameSettings.m_movieSettings.m_movieBack, paths->m_time, g_GameSettings.Get_Language());
    return player.PlayMovie(nullptr, 0, file, MovieCallBack);
}

// --- the engine's side -------------------------------------------------------------------------

unsigned char* ShellManager::GetPackageData(const char* name, unsigned char** data, bool& owns, unsigned long& size) {
    owns = false;
    size = 0;
    int bytes = 0;
    void* archive = TLT_GetPauseBigFile();
    auto* file = static_cast<unsigned char*>(archive && name ? TLT_LoadFileFromBigFile(archive, name, &bytes) : nullptr);
    if (file && bytes > 0) size = static_cast<unsigned long>(bytes);
    *data = size ? file : nullptr;
    return *data;
}

s32 ShellManager::LocalizePackage(FEPackage*) {
    return 1;
}

s32 ShellManager::LoadResources(FEPackage*, long count, FEResourceRequest* requests) {
    for (long i = 0; i < count; ++i)
        requests[i].resourceHandle = requests[i].resourceUserData = 0;
    return 1;
}

void ShellManager::UnloadResources(FEPackage*, long, FEResourceRequest*) {}

void ShellManager::PackageWasLoaded(FEPackage* package) {
    if (package->isLibrary) return;
    DebugMsg("shell: pushed %s\n", package->GetName() ? package->GetName() : "(unnamed)");
    // The package is on screen from this frame: a pad script may wait for it (`after screen shell.fng`).
    if (package->GetName()) platform::pad_report_milestone(platform::Milestone::Screen, package->GetName());
    package->Update(m_pEngine, 0); // the first frame shows the initial state
}

bool ShellManager::PackageWillUnload(FEPackage*) {
    return true;
}

void ShellManager::NotificationMessage(unsigned long message, FEObject*, unsigned long, FEPackage*) {
    if (message == shell_manager::kStartLevel) shell_manager::start_level_one("Start_Level");
}

void ShellManager::NotifySoundMessage(unsigned long, FEObject*, unsigned long, FEPackage*) {}

void ShellManager::GetViewTransformation(FEMatrix4* out) {
    out->Identify();
}

u32 ShellManager::GetJoyPadMask(unsigned char pad) {
    using namespace shell_manager;
    if (g_inputMgr.HasBadPort() || !g_inputMgr.IsReady(static_cast<signed char>(pad))) return 0;
    if (g_inputMgr.GetValue(pad, kStartEvent)) return kStartBit;
    for (const PadFlag& flag : kPadFlags)
        if (g_inputMgr.GetValue(pad, flag.event)) return flag.bit;
    const int x = g_inputMgr.GetValue(pad, kStickX);
    const int y = g_inputMgr.GetValue(pad, kStickY);
    if (x < -kStickDeadZone) return 0x4;
    if (x > kStickDeadZone) return 0x8;
    if (y < -kStickDeadZone) return 0x1;
    if (y > kStickDeadZone) return 0x2;
    return 0;
}

void ShellManager::GetMouseInfo(FEMouseInfo&) {}

void ShellManager::DebugMessageQueued(unsigned long message, FEObject* from, FEPackage*, FEObject* target,
                                      unsigned long controlMask) {
    DebugMsg("FE Queued msg %lX, from %p to %p, mask is %lX\n", message, static_cast<void*>(from),
             static_cast<void*>(target), controlMask);
}

void ShellManager::DebugMessageProcessed(unsigned long message, FEObject* target, FEObject* from, FEPackage*,
                                         unsigned long controlMask) {
    DebugMsg("FE Processed msg %lX, from %p to %p, mask is %lX\n", message, static_cast<void*>(from),
             static_cast<void*>(target), controlMask);
}
