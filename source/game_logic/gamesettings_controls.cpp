// Controls and options of a profile made live: button layouts and key maps, inverted look and
// vibration, the heads-up-display mode, the sound volumes and the sound mode.
#include "platform/os/os.h"
#include "source/game_logic/gamesettings.h"

#include <cstring>

namespace {

// Button codes of the preset layouts (-1: unbound).
constexpr short kPresets[3][LAYOUT_CODES] = {
    {18, 16, 15, 17, 0x800, 0x200, 0, 1, 0x100, 0x400, 1, 0x100, -1, 16}, // preset 0 (and any unknown)
    {18, 16, 17, 21, 0x800, 4, 6, 7, 2, 0x400, 1, 2, -1, 0x200},          // preset 1
    {18, 16, 15, 17, 0x800, 0x400, 0, 1, 1, 0x100, 0x200, 1, -1, 16},     // presets 2 and 3
};

// The input event each layout code binds: {event, index of the code}.
constexpr u16 kLayoutEvents[LAYOUT_CODES][2] = {
    {6, 0},  {7, 3},  {8, 2},  {9, 1},  {10, 4},  {11, 5},  {12, 11},
    {13, 7}, {14, 8}, {15, 6}, {18, 9}, {22, 13}, {20, 12}, {19, 10},
};

bool ValidLayoutArgs(int profile, int layout, const short* codes, int count) {
    return codes && profile >= 0 && profile < MAX_PROFILES && layout >= 0 && layout < CUSTOM_LAYOUTS &&
           count >= LAYOUT_CODES;
}

} // namespace

int CGameSettings::Get_PlayerControllerSetting(int slot) const {
    return GetProfile(static_cast<unsigned>(slot))->controllerSetting;
}

void CGameSettings::SetControllerButtons(int profile, int layout, const short* codes, int count) {
    if (!ValidLayoutArgs(profile, layout, codes, count)) return;
    std::memcpy(Profile(profile).customLayout[layout], codes, sizeof(short) * LAYOUT_CODES);
}

void CGameSettings::GetControllerButtons(int profile, int layout, short* codes, int count) const {
    if (!ValidLayoutArgs(profile, layout, codes, count)) return;
    std::memcpy(codes, Profile(profile).customLayout[layout], sizeof(short) * LAYOUT_CODES);
}

void CGameSettings::SetUpButtonConfig(int preset, short* codes) {
    int row = (preset == 1) ? 1 : (preset == 2 || preset == 3) ? 2 : 0;
    std::memcpy(codes, kPresets[row], sizeof kPresets[row]);
}

void CGameSettings::ButtonArrayToKeymap(const short* codes, KEYMAP* keymap) {
    for (const auto& binding : kLayoutEvents)
        BindKeyToEvent(keymap, binding[0], static_cast<u16>(codes[binding[1]]));
}

void CGameSettings::BindKeyToEvent(KEYMAP* keymap, u16 event, u16 key) {
    if (!keymap) return;
    // A map without its end marker still ends at its last pair.
    for (KEYMAP_PAIR& pair : keymap->pairs) {
        if (pair.event == KEYMAP_END) return;
        if (pair.event == event) {
            pair.key = key;
            return;
        }
    }
}

void CGameSettings::InitControllerFromOptions(int slot) {
    if (slot < 0 || slot >= MAX_PLAYERS) return;
    const SPlayerProfile* profile = GetProfile(static_cast<unsigned>(slot));
    if (m_links.setInvertedLook) m_links.setInvertedLook(profile->controllerOptions.invertY != 0);

    short codes[LAYOUT_CODES];
    int setting = profile->controllerSetting;
    if (setting == 3 || setting == 4)
        std::memcpy(codes, profile->customLayout[setting - 3], sizeof codes);
    else
        SetUpButtonConfig(setting, codes); // an unknown configuration takes preset 0
    if (m_links.keymap) ButtonArrayToKeymap(codes, m_links.keymap);
    if (m_links.configKeymaps) ButtonArrayToKeymap(codes, &m_links.configKeymaps[slot]);

    if (m_links.setMasterBlockVibrations)
        m_links.setMasterBlockVibrations(profile->controllerOptions.vibration == 0, slot);
}

void CGameSettings::InitHUDFromOptions(int slot) {
    // The profile with the slot's own number, not the one the slot is mapped to.
    if (slot < 0 || slot >= MAX_PROFILES) return;
    if (m_links.setHUDMode) m_links.setHUDMode(slot, Profile(slot).HasOption(OPTION_HUD_ALWAYS_ON));
}

void CGameSettings::InitAudioFromOptions() {
    const SPlayerProfile* player0 = GetProfile(0);
    if (m_links.soundSetVolumes) m_links.soundSetVolumes(player0->sfxVolume, player0->musicVolume);
}

int CGameSettings::GetSoundModeValue(int slot) const {
    if (OSGetSoundMode() == OS_SOUND_MODE_MONO) return 0;
    return GetProfile(static_cast<unsigned>(slot))->soundFormat == 1 ? 2 : 1;
}

void CGameSettings::SetSoundModeValue(int slot, int mode) {
    GetProfile(static_cast<unsigned>(slot))->soundFormat = mode == 0 ? 2 : (mode == 2 ? 1 : 0);
    OSSetSoundMode(mode == 0 ? OS_SOUND_MODE_MONO : OS_SOUND_MODE_STEREO);
}
