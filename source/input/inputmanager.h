#pragma once
// The input manager: the game's only way to read its controllers. Once per frame `Update` runs the
// devices (device.h) and, through a key map, turns each device's input record into the values of
// its 181 input events: held buttons, pressed-this-frame edges, button chords and analog axes with
// dead zones and response curves; in the co-op program the use event is an edge that also reports
// its release (-1 in the frame the button comes up). Game code asks `GetValue(device, event)`. The manager also gives
// pad ports to devices (automatically on the front end, or as the game asks), remembers which port
// was used last, locks single-player input to one port, blocks rumble per device or by the
// profile's option, and forwards rumble requests to the devices.
//
// Key maps (`KEYMAP`, gamesettings.h) are {event, source} pairs ended by event 0xFFFF, at most 64
// pairs. A digital event's source is a button mask; an analog event's source is an input-record
// byte (0-23); 0xFFFF is unbound. The single-player map serves every device outside multiplayer
// and co-op, where each device has its own. A pair naming an event above 180, or an analog source
// above 23, is skipped (reported once); a map without its end marker ends after 64 pairs.
//
// Response curves read the look-response value and the turn-rate setting of the profile mapped to
// the device (`g_GameSettings`), clamped to their ranges.
//
// Constructed before main; `Init` at start-up, `Update` every frame (the game loop, movie callbacks,
// the pause menu and the save pop-up). Main thread only.

#include "platform/types.h"
#include "source/input/device.h"

struct KEYMAP;

class CInputManager : public CDeviceManager {
public:
    static constexpr int MAX_PLAYERS = 4;
    static constexpr u16 UNBOUND = 0xFFFF;

    // Events the input manager itself reads.
    static constexpr u16 EVENT_ANY_INPUT_FIRST = 129; // 129-132: the four stick axes
    static constexpr u16 EVENT_ANY_INPUT_LAST = 132;

    // Forgets the single-player key map.
    void Init();
    void Shutdown() {}
    // One frame: devices, automatic assignment on the front end, the bad-port flag, every event of
    // every device in use, rumble for `ticks` sixtieths of a second.
    void Update(float ticks);
    // The event's current value; 0 for a device without a pad, a device above 3 or an event above 180.
    int GetValue(unsigned char device, unsigned short event) const;
    // In multiplayer or co-op the device's own map, otherwise the single-player map.
    void SetKeymap(unsigned char device, KEYMAP* map);
    // Gives the device a port; a port outside 0-3 means none.
    void SetController(unsigned char device, signed char port);
    // With automatic assignment on, and unless `onlyOnChange` and nothing changed: the connected
    // ports in port order go to devices 0, 1, ..., the rest get none, and the shell is told how many
    // pads there are. Answers the number of devices in use.
    int CheckControllers(bool onlyOnChange);
    // Single player on one port: device 0 gets it (none for a port outside 0-3), devices 1-3 none.
    void SetSPLockedPort(unsigned char port);
    // Remembers a port whose pad was pulled (none for a port outside 0-3) while it is not connected.
    void SetBadControllerPort(unsigned char port);
    // The first device using the port, else -1 (also for a port outside 0-3).
    int FindDeviceIDFromPortNum(unsigned char port) const;
    bool IsReady(signed char device) const;
    bool IsActive(signed char port) const { return CDeviceManager::IsActive(port); }
    // Any button on any port, assigned or not, or any stick of any device off centre.
    bool GetInputAnyDevice() const;
    // Rumble for a device, unless its vibrations are blocked or master-blocked.
    void SetFeedback(unsigned char device, unsigned char type, unsigned char slot, float level, float duration);
    // The last rumble request that reached a device, as asked (the device's effect table then
    // decides how the motor runs: some types always run at full strength). Tests read it.
    struct SFeedbackRequest {
        int device = -1;
        int type = 0;
        int slot = 0;
        float level = 0.0f;
        float duration = 0.0f;
    };
    const SFeedbackRequest& GetLastFeedback() const { return m_lastFeedback; }
    // New rumble requests for the device are ignored; running effects go on.
    void SetBlockVibrations(bool block, unsigned char device);
    // The profile's vibration option: blocking also stops the device's rumble.
    void SetMasterBlockVibrations(bool block, unsigned char device);
    // Clears the previous and current values of every event of every device that has a pad.
    void Reset();

    void SetInvertedLook(bool inverted) { m_bInvertedLook = inverted ? 1 : 0; }
    bool GetInvertedLook() const { return m_bInvertedLook != 0; }
    void SetAutoAssign(bool on) { m_bAutoAssign = on ? 1 : 0; }
    bool GetAutoAssign() const { return m_bAutoAssign != 0; }
    // The port whose device made an event non-zero first in this frame's update; 255 for none.
    u8 GetLastPortUsed() const { return m_lastPortUsed; }
    bool HasBadPort() const { return m_bBadPort != 0; }
    u8 GetBadPort() const { return m_badPort; }
    KEYMAP* GetKeymap(unsigned char device) const;

    KEYMAP* m_pSinglePlayerKeymap = nullptr;
    KEYMAP* m_pKeymaps[MAX_PLAYERS] = {};
    u8 m_bBlockVibrations[MAX_PLAYERS] = {};
    u8 m_bMasterBlockVibrations[MAX_PLAYERS] = {};
    u8 m_bInvertedLook = 0;
    u8 m_bAutoAssign = 1;
    u8 m_lastPortUsed = PORT_NONE;
    u8 m_bBadPort = 0;
    u8 m_badPort = PORT_NONE;
    u8 m_reported = 0; // problems with key maps already reported
    SFeedbackRequest m_lastFeedback;

private:
    void UpdateEvents(int device);
};

extern CInputManager g_inputMgr;

// Key maps: the single-player map and one per player slot in multiplayer and co-op. All five start
// as the default map; the profiles' button layouts rebind some of their sources.
extern KEYMAP g_keymap;
extern KEYMAP g_config_keymap[4];
extern const KEYMAP g_defaultKeymap;
// Puts the default map into g_keymap and the four g_config_keymap entries again.
void InputLoadDefaultKeymaps();
