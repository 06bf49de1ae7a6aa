// Placeholder bodies of the input manager.
#include "source/input/inputmanager.h"

#include "lib/system/padlib.h"
#include "source/game_logic/gamesettings.h"

#include <cstring>

CInputManager g_InputManager;
KEYMAP g_keymap = {{{KEYMAP_END, 0}}};
KEYMAP g_config_keymap[4] = {
    {{{KEYMAP_END, 0}}}, {{{KEYMAP_END, 0}}}, {{{KEYMAP_END, 0}}}, {{{KEYMAP_END, 0}}}};

void CInputManager::Init() {
    m_pSinglePlayerKeymap = nullptr;
}

void CInputManager::SetKeymap(unsigned char player, KEYMAP* map) {
    if ((g_bInMultiplayerMode || g_bCoopMultiplayer) && player < MAX_PLAYERS)
        m_pPlayerKeymaps[player] = map;
    else
        m_pSinglePlayerKeymap = map;
}

void CInputManager::SetController(unsigned char player, signed char port) {
    if (player < MAX_PLAYERS) m_playerPort[player] = port;
}

void CInputManager::Update(float) {
    ++m_updateCount;
    if (!giPADStarted) return;
    PAD_update();
    for (int port = 0; port < NUM_PORTS; ++port)
        m_buttons[port] = static_cast<u16>(PAD_state(port));
}

u16 CInputManager::GetButtons(int port) const {
    if (port < 0 || port >= NUM_PORTS) return 0;
    return m_buttons[port];
}

void CInputManager::Reset() {
    std::memset(m_events, 0, sizeof m_events);
    std::memset(m_buttons, 0, sizeof m_buttons);
}

int CInputManager::GetValue(unsigned char device, unsigned short event) const {
    if (device >= NUM_PORTS || event >= NUM_EVENTS) return 0;
    return m_events[device][event];
}

bool CInputManager::GetInputAnyDevice() const {
    for (u16 buttons : m_buttons)
        if (buttons) return true;
    for (const auto& table : m_events)
        for (int value : table)
            if (value) return true;
    return false;
}

bool CInputManager::IsReady(signed char device) const {
    if (device < 0 || device >= NUM_PORTS) return false;
    return giPADStarted ? PAD_active(device) : true;
}

void CInputManager::SetFeedback(unsigned char, unsigned char, unsigned char, float, float) {}

void CInputManager::SetBlockVibrations(bool block, unsigned char device) {
    if (device < NUM_PORTS) m_bBlockVibration[device] = block;
}

void CInputManager::SetMasterBlockVibrations(bool block, int port) {
    if (port >= 0 && port < NUM_PORTS) m_bMasterBlockVibration[port] = block;
}

void CInputManager::SetValue(unsigned char device, unsigned short event, int value) {
    if (device < NUM_PORTS && event < NUM_EVENTS) m_events[device][event] = value;
}
