// Fuzz target: a profile from a memory card on the option screens. The input, cut or zero-filled to
// a profile's card size, is read as a profile; when it is accepted it becomes all four profiles of
// the game settings, and the sound, controller options, layout, custom keys, display, difficulty and
// language screens are each set up on it, every button of the screen stepped left and right, then
// confirmed and reverted. The screens index their tables with profile bytes (the layout, the custom
// codes, the sound format, the difficulty, the language word): nothing may read outside them. The
// screens run on a package that holds no objects but the current button, so every object they name
// is missing.

#include "fuzz/fuzz_support.h"
#include "source/FEEngine/feobject.h"
#include "source/FEEngine/fepackage.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/profile.h"
#include "source/shell/optionsscreens.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace fuzz_options_profile {

SCoreGameSettings& record() {
    static SCoreGameSettings* r = [] {
        auto* out = new SCoreGameSettings;
        std::memset(static_cast<void*>(out), 0, sizeof *out);
        return out;
    }();
    return *r;
}

// The screen's messages around stepping each of its buttons.
void run(PackageHandler& handler, std::initializer_list<const char*> setup, std::initializer_list<const char*> buttons,
         std::initializer_list<const char*> after) {
    static FEPackage* const package = new FEPackage;
    static FEObject* const button = new FEObject;
    handler.m_pPackage = package;
    handler.Init("Options.fng");
    for (const char* m : setup)
        handler.HandleEvent(FEHashUpper(m), nullptr, 1);
    for (const char* name : buttons) {
        button->SetName(name);
        package->currentButton = button;
        for (const char* pad : {"Pad_Left", "Pad_Right", "Pad_Right", "Pad_Left", "Pad_Left"})
            handler.HandleEvent(FEHashUpper(pad), button, 1);
        // A layout message from this button (a layout button or not).
        handler.HandleEvent(FEHashUpper("Temp Confirm Preset"), button, 1);
    }
    package->currentButton = nullptr;
    for (const char* m : after)
        handler.HandleEvent(FEHashUpper(m), nullptr, 1);
    handler.m_pPackage = nullptr;
}

} // namespace fuzz_options_profile

SHOOTER_FUZZ_TARGET(options_profile, data, size) {
    using namespace fuzz_options_profile;
    if (size > 1u << 20) return;
    std::vector<u8> bytes(PROFILE_CARD_BYTES, 0);
    std::memcpy(bytes.data(), data, size < bytes.size() ? size : bytes.size());
    static SPlayerProfile* const profile = new SPlayerProfile;
    if (!ProfileFromCardBytes(bytes.data(), PROFILE_CARD_BYTES, *profile)) return;

    SCoreGameSettings& r = record();
    g_GameSettings.SetData(&r);
    for (int i = 0; i < MAX_PROFILES; ++i) {
        r.profiles[i] = *profile;
        r.profileOfPlayer[i] = static_cast<s8>(i);
    }
    // The language word takes a byte of the input, in range or not.
    r.language = size > 1 ? static_cast<s8>(data[size - 1]) : -1;
    r.currentSave.SetMissionAndLevel(SHELL_MISSION, SHELL_LEVEL);

    {
        HandlerAudioConfig h;
        run(h, {"Audio Config Setup"},
            {"SFX Volume button", "Music Volume button", "Sound Format button", "Subtitles button"},
            {"Audio Config Setup", "Audio Config Confirm", "Audio Config Revert"});
    }
    {
        HandlerControllerOptions h;
        run(h, {"Controller Setup"},
            {"Crosshairs button", "Vibrate button", "Grenade Cook button", "Invert Y Axis button",
             "Analog Sensitivity button", "Turn Speed button", "Title"},
            {"Controller Options Confirm"});
    }
    {
        HandlerControllerLayout h;
        run(h, {"Controller Setup"}, {"Preset 1", "Preset 3", "Custom 2", "Preset 4", "Title"},
            {"Confirm Preset", "Revert Config"});
    }
    {
        HandlerCustomController h;
        run(h, {"Setup Custom"},
            {"Fire button", "Aim button", "Reload button", "Action button", "Change Weapon button", "Melee button",
             "Jump button", "Crouch button", "Throw Grenade button", "Analog stick button", "Title"},
            {"Confirm Custom", "Revert Config"});
    }
    {
        HandlerHUDPreferences h;
        run(h, {"HUD Setup"}, {"HUD button", "Crosshairs button", "Title"}, {"HUD Config Confirm", "HUD Config Revert"});
    }
    {
        HandlerDifficulty h;
        run(h, {"Setup Difficulty"}, {"Easy text", "Hard text"}, {"Set Difficulty Hard", "Setup Difficulty"});
    }
    {
        HandlerLanguageMenu h;
        run(h, {"Setup Menu"}, {"LanguageList1"}, {"Setup Menu"});
    }
}

SHOOTER_FUZZ_SEEDS(options_profile, seeds) {
    std::vector<u8> bytes(PROFILE_CARD_BYTES);
    auto profile = std::make_unique<SPlayerProfile>();
    profile->TotalReset();
    profile->SetName("SAM");
    ProfileToCardBytes(*profile, bytes.data());
    seeds.add("fresh", bytes);
    // A custom layout with the right stick moving, two functions on one key, and no key for one.
    profile->controllerSetting = 4;
    const s16 codes[LAYOUT_CODES] = {16, 18, 17, 15, 256, 512, 8, 10, 1024, 1024, 2048, -1, 0, 32};
    std::memcpy(profile->customLayout[1], codes, sizeof codes);
    profile->soundFormat = 1;
    profile->difficulty = 3;
    profile->SetOption(OPTION_SUBTITLES, true);
    profile->SetOption(OPTION_HUD_ALWAYS_ON, true);
    profile->controllerOptions.analogSensitivity = 0.95f;
    ProfileToCardBytes(*profile, bytes.data());
    seeds.add("custom", bytes);
}
