#pragma once
// The controller input manager (placeholder of the input subsystem): per device an event table of
// 181 values, the key maps and controller ports of the players, vibration blocks and the calls the
// game loop makes. The placeholder reads the pads through the system library (`Update` takes the
// frame's pad states once the pad layer runs; `GetButtons` answers a port's button word) but does
// not build the event tables from the key maps yet: tests put values in with `SetValue`. Main
// thread.

#include "platform/types.h"

struct KEYMAP;

class CDeviceManager {
public:
    static constexpr int NUM_PORTS = 4;
    int GetNumDevices() const { return NUM_PORTS; }
    int GetNumPorts() const { return NUM_PORTS; }
};

class CInputManager : public CDeviceManager {
public:
    static constexpr int NUM_EVENTS = 181;
    static constexpr int MAX_PLAYERS = 4;

    void Init();
    void Shutdown() {}
    // In multiplayer or co-op the player's own key map; otherwise the one single-player map.
    void SetKeymap(unsigned char player, KEYMAP* map);
    void SetController(unsigned char player, signed char port);
    void Update(float ticks);
    // Clears every event of every device.
    void Reset();
    int GetValue(unsigned char device, unsigned short event) const;
    bool GetInputAnyDevice() const;
    bool IsReady(signed char device) const;
    void SetFeedback(unsigned char device, unsigned char motor, unsigned char mode, float level, float scale);
    void SetBlockVibrations(bool block, unsigned char device);
    void SetMasterBlockVibrations(bool block, int port);
    void SetInvertedLook(bool inverted) { m_bInvertedLook = inverted; }

    // Placeholder: sets an event's value (tests stand in for a controller).
    void SetValue(unsigned char device, unsigned short event, int value);
    // The button word (PAD_BUTTON_*) of a port in this frame; 0 for a port without a ready
    // controller or outside 0-3.
    u16 GetButtons(int port) const;

    KEYMAP* m_pSinglePlayerKeymap = nullptr;
    KEYMAP* m_pPlayerKeymaps[MAX_PLAYERS] = {};
    signed char m_playerPort[MAX_PLAYERS] = {0, 1, 2, 3};
    bool m_bBlockVibration[NUM_PORTS] = {};
    bool m_bMasterBlockVibration[NUM_PORTS] = {};
    bool m_bInvertedLook = false;
    int m_updateCount = 0;
    u16 m_buttons[NUM_PORTS] = {};

private:
    int m_events[NUM_PORTS][NUM_EVENTS] = {};
};

extern CInputManager g_InputManager;
extern KEYMAP g_keymap;           // the default single-player key map
extern KEYMAP g_config_keymap[4]; // one key map per multiplayer player
