// padcheck: a manual check of controllers through the game's input manager. It opens a window
// (which must have the keyboard focus), gives the connected pads to devices as the front end does,
// and prints every input event whose value changes. A, B and X start rumble: steady (type 12),
// rising (type 1) and fading (type 2), each for two seconds. Close the window to end it.
//
// Not a test: it needs a display and, for rumble, a controller with motors.

#include "lib/system/padlib.h"
#include "platform/host/window.h"
#include "platform/os/host.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The events the key map binds, with their names in the default map.
struct Watched {
    u16 event;
    const char* name;
};
constexpr Watched kWatched[] = {
    {0, "A+X+Y"},          {6, "forward"},         {7, "strafe"},       {8, "turn"},
    {9, "pitch"},          {10, "jump (Y)"},       {11, "crouch (B)"},  {12, "use (A)"},
    {13, "fire (R)"},      {15, "aim (L)"},        {18, "X"},           {19, "pad left"},
    {22, "Z held"},        {112, "START"},         {113, "pad right"},  {114, "pad up"},
    {115, "pad down"},     {122, "L"},             {123, "R"},          {128, "Z"},
    {129, "stick x"},      {130, "stick y"},       {131, "C-stick x"},  {132, "C-stick y"},
    {133, "pad vertical"},
};

struct Rumble {
    u16 event;
    unsigned char type;
    const char* what;
};
constexpr Rumble kRumbles[] = {
    {119, 12, "steady"},
    {118, 1, "rising"},
    {120, 2, "fading"},
};
constexpr float kRumbleSeconds = 2.0f;

void OnRetrace(u32 count, void*) {
    platform::pad_retrace(count);
}

int ConsoleMain(int, char**) {
    auto settings = std::make_unique<SCoreGameSettings>();
    settings->TotalReset();
    for (SPlayerProfile& profile : settings->profiles)
        profile.TotalReset();
    g_GameSettings.SetData(settings.get());

    VIInit();
    PAD_init();
    g_inputMgr.Init();
    g_inputMgr.SetKeymap(0, &g_keymap);

    int shown[CDeviceManager::NUM_DEVICES][NUM_INPUT_EVENTS] = {};
    int devices = -1;
    for (;;) {
        VIWaitForRetrace();
        g_inputMgr.Update(1.0f);
        g_inputMgr.CheckControllers(true);
        if (g_inputMgr.GetNumDevices() != devices) {
            devices = g_inputMgr.GetNumDevices();
            std::printf("%d pad(s):", devices);
            for (int d = 0; d < devices; ++d)
                std::printf(" device %d on port %d", d, g_inputMgr.GetPortNum(static_cast<unsigned char>(d)));
            std::printf("\n");
        }
        for (int d = 0; d < devices; ++d) {
            const unsigned char device = static_cast<unsigned char>(d);
            for (const Watched& w : kWatched) {
                const int value = g_inputMgr.GetValue(device, w.event);
                if (value == shown[d][w.event]) continue;
                shown[d][w.event] = value;
                std::printf("device %d event %3u %-13s %d\n", d, w.event, w.name, value);
            }
            for (const Rumble& r : kRumbles) {
                if (!g_inputMgr.GetValue(device, r.event)) continue;
                std::printf("device %d rumble type %u (%s) for %.0f s\n", d, r.type, r.what, kRumbleSeconds);
                g_inputMgr.SetFeedback(device, r.type, 0, 1.0f, kRumbleSeconds);
            }
        }
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    platform::OsConfig config;
    platform::os_boot(config);
    std::string error;
    if (!platform::window_open(&error)) {
        std::fprintf(stderr, "padcheck: no window: %s\n", error.c_str());
        return 2;
    }
    platform::pad_use_live();
    platform::vi_add_retrace_hook(OnRetrace, nullptr);
    std::printf("padcheck: keyboard (window focused) and controllers; A, B and X rumble; close the window to end\n");
    return platform::run_console_main(ConsoleMain, argc, argv);
}
