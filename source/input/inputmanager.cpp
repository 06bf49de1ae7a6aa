// The input manager: key maps into input events, port assignment and rumble requests.
#include "source/input/inputmanager.h"

#include "lib/system/mathfun.h"
#include "lib/system/padlib.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerlook.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"

#include <cmath>
#include <cstring>

// Turns each device's pad record into event values once per frame, and keeps the port assignment
// and the rumble blocks. Update fixes the order: poll the devices, reassign ports if a connection
// changed, walk each device's key map, then run the rumble. The key map says which button mask or
// input byte feeds an event, while the flags and dead zone in the device's event table say how
// that input is shaped. Without a key map a device's events stay at zero.
CInputManager g_inputMgr;

namespace {

constexpr u8 REPORTED_EVENT = 0x01;
constexpr u8 REPORTED_SOURCE = 0x02;
constexpr u8 REPORTED_UNTERMINATED = 0x04;

constexpr int kCentredMax = 127;
constexpr int kAnalogMax = 255;
constexpr int kCentre = 128;
constexpr u16 kDoubledSources = INPUT_STICK_Y; // sources above this (the pad and trigger axes) count double
constexpr float kMinResponse = 0.01f;

bool ValidInputPort(unsigned port) {
    return port < static_cast<unsigned>(CDeviceManager::NUM_PORTS);
}

// value limited to [low, high]; NaN gives low.
float ClampProfileValue(float value, float low, float high) {
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

// The look-response value k and the turn-rate multiplier M of the profile mapped to the device.
struct SCurve {
    float k;
    float m;
};

SCurve CurveOfDevice(int device) {
    const SControllerOptions& options = g_GameSettings.GetProfile(static_cast<unsigned>(device))->controllerOptions;
    SCurve curve;
    // The lower limit keeps k above zero; over this range the exponent 3 - 2k in CentredCurve runs
    // from 2.98 down to 1.
    curve.k = ClampProfileValue(options.analogSensitivity, kMinResponse, 1.0f);
    curve.m = TurnRateToTurnRateMultiplier(ClampProfileValue(options.turnSpeed, 0.0f, 1.0f));
    return curve;
}

// Rescales v so that it starts from zero at the edge of the dead zone d (integer arithmetic), then
// limits it to the event's range.
int DeadZoneRamp(int v, int d, bool centred) {
    const int m = centred ? kCentredMax : kAnalogMax;
    if (v > 0) {
        // Dividing by m - d lets full deflection still reach m: centred with d = 2, 3 gives 1 *
        // 127 / 125 = 1 and 127 gives 125 * 127 / 125 = 127. Inside the dead zone v - d is
        // negative and is cut to 0.
        v = (v - d) * m / (m - d);
        if (v < 0) v = 0;
    } else {
        v = (v + d) * m / (m - d);
        if (v > 0) v = 0;
    }
    // A centred axis reaches one step further down than up: -128 with d = 2 gives -126 * 127 / 125
    // = -128, limited here to -127. Doubled sources can overshoot as well.
    const int low = centred ? -kCentredMax : 0;
    const int high = centred ? kCentredMax : kAnalogMax;
    return v < low ? low : (v > high ? high : v);
}

// Works on the magnitude and puts the sign back, since pow of a negative base with a fractional
// exponent is NaN. With k = 0.5 and M = 1 the exponent is 2 and the factor 0.9975, so 64 gives 32
// and 127 gives 126. With k = 1 full deflection gives 174, so results may pass 127.
int CentredCurve(int v, const SCurve& curve) {
    if (v == 0) return 0;
    const float magnitude = static_cast<float>(v < 0 ? -v : v) / static_cast<float>(kCentredMax);
    const float shaped = std::pow(magnitude, 3.0f - 2.0f * curve.k) * (0.5f * curve.k * curve.k + 0.8725f) *
                         static_cast<float>(kCentredMax) * curve.m;
    const int result = MathFunTruncToInt(shaped);
    return v < 0 ? -result : result;
}

} // namespace

void CInputManager::Init() {
    m_pSinglePlayerKeymap = nullptr;
}

KEYMAP* CInputManager::GetKeymap(unsigned char device) const {
    if (g_bInMultiplayerMode || g_bCoopMultiplayer) return device < MAX_PLAYERS ? m_pKeymaps[device] : nullptr;
    return m_pSinglePlayerKeymap;
}

// The mode at the time of the call picks the slot, just as GetKeymap picks by the mode when
// reading. Only the pointer is kept, so the map must outlive its use.
void CInputManager::SetKeymap(unsigned char device, KEYMAP* map) {
    if (g_bInMultiplayerMode || g_bCoopMultiplayer) {
        if (device < MAX_PLAYERS) m_pKeymaps[device] = map;
    } else {
        m_pSinglePlayerKeymap = map;
    }
}

void CInputManager::SetController(unsigned char device, signed char port) {
    SetPort(device, port); // a port outside 0-3 becomes none there
}

void CInputManager::Update(float ticks) {
    CDeviceManager::Update();
    // Runs before the event loop so that this frame's events already use the new ports.
    if (g_GameFlow.m_bInGameLoop && g_GameFlow.m_bInShell) CheckControllers(true);

    if (m_bBadPort) {
        // With no port named, any device in use clears the flag; otherwise that very port must be
        // active again.
        const bool noneNamed = m_badPort == PORT_NONE;
        if ((noneNamed && GetNumDevices() > 0) || (!noneNamed && CDeviceManager::IsActive(m_badPort)))
            m_bBadPort = 0;
    }

    m_lastPortUsed = PORT_NONE;
    for (int device = 0; device < GetNumDevices(); ++device)
        UpdateEvents(device);

    UpdateActuators(ticks);
}

void CInputManager::UpdateEvents(int device) {
    const unsigned char d = static_cast<unsigned char>(device);
    SInputEvent* table = GetEventTable(d);
    if (!table) return;
    const SInputState* state = GetDeviceState(d);
    if (!state) { // the pad is gone
        for (int e = 0; e < NUM_INPUT_EVENTS; ++e)
            table[e].previous = table[e].value = 0;
        return;
    }
    for (int e = 0; e < NUM_INPUT_EVENTS; ++e)
        table[e].value = 0;
    if (!IsReady(static_cast<signed char>(device))) {
        for (int e = 0; e < NUM_INPUT_EVENTS; ++e)
            table[e].previous = 0;
        return;
    }
    const KEYMAP* map = GetKeymap(d);
    if (!map) return;

    const s8 port = GetPortNum(d);
    bool haveCurve = false;
    SCurve curve{};
    int pair = 0;
    for (; pair < KEYMAP_PAIRS; ++pair) {
        const u16 event = map->pairs[pair].event;
        const u16 source = map->pairs[pair].key;
        // Tested before the range check, since the end marker is itself above the last event and
        // would be reported as a bad one.
        if (event == KEYMAP_END) break;
        if (event >= NUM_INPUT_EVENTS) {
            if (!(m_reported & REPORTED_EVENT)) DebugMsg("input: key map names event %u, skipped\n", event);
            m_reported |= REPORTED_EVENT;
            continue;
        }
        SInputEvent& entry = table[event];
        // Must come before the button test: as a mask, 0xFFFF would match any pressed button.
        if (source == UNBOUND) {
            entry.value = 0;
            continue;
        }
        const u8 flags = entry.flags;
        const bool analog = (flags & INPUT_EVENT_ANALOG) != 0;
        const bool centred = (flags & INPUT_EVENT_CENTRED) != 0;
        // Digital sources are masks and may exceed the byte count, so this limit applies to analog
        // events alone.
        if (analog && source >= INPUT_SOURCE_COUNT) {
            if (!(m_reported & REPORTED_SOURCE))
                DebugMsg("input: key map binds event %u to input byte %u, skipped\n", event, source);
            m_reported |= REPORTED_SOURCE;
            continue;
        }

        int raw;
        if (analog)
            raw = state->bytes[source];
        else if (flags & INPUT_EVENT_CHORD)
            raw = (state->buttons & source) == source ? 1 : 0;
        else
            raw = (state->buttons & source) != 0 ? 1 : 0;

        int v = raw;
        if (centred) v -= kCentre;
        if (analog) {
            // A trigger byte of 100 becomes 200, and anything from 128 up ends at 255 through the
            // limit in DeadZoneRamp.
            if (source > kDoubledSources) v *= 2;
            v = DeadZoneRamp(v, entry.deadZone, centred);
        }
        if (flags & INPUT_EVENT_CURVE) {
            if (centred) {
                if (!haveCurve) curve = CurveOfDevice(device);
                haveCurve = true;
                v = CentredCurve(v, curve);
            } else {
                v = v * v / kAnalogMax;
            }
        }
        if (flags & INPUT_EVENT_EDGE) {
            // Raw input of 0, 1, 1, 0 over four frames gives 0, 1, 0, 0, or 0, 1, 0, -1 with the
            // release flag. The raw input is what is remembered, not the shaped value.
            const s32 previous = entry.previous;
            entry.previous = raw;
            v = (v != 0 && previous == 0) ? 1 : 0;
            if ((flags & INPUT_EVENT_RELEASE) && previous != 0 && raw == 0) v = -1;
        }
        entry.value = v;
        // Devices run in rising order, so the lowest one with input wins; a release of -1 counts
        // too.
        if (v != 0 && m_lastPortUsed == PORT_NONE) m_lastPortUsed = static_cast<u8>(port);
    }
    if (pair == KEYMAP_PAIRS && !(m_reported & REPORTED_UNTERMINATED)) {
        DebugMsg("input: key map without an end after %d pairs\n", KEYMAP_PAIRS);
        m_reported |= REPORTED_UNTERMINATED;
    }
}

int CInputManager::GetValue(unsigned char device, unsigned short event) const {
    if (event >= NUM_INPUT_EVENTS) return 0;
    const SInputEvent* table = GetEventTable(device);
    return table ? table[event].value : 0;
}

int CInputManager::CheckControllers(bool onlyOnChange) {
    // For example, pads on ports 1 and 3 go to devices 0 and 1, and devices 2 and 3 are given -1.
    if (m_bAutoAssign && (!onlyOnChange || ConnectionChanged())) {
        int device = 0;
        for (int port = 0; port < NUM_PORTS && device < NUM_DEVICES; ++port)
            if (CDeviceManager::IsActive(port)) SetPort(static_cast<unsigned char>(device++), static_cast<signed char>(port));
        const int inUse = device;
        for (; device < NUM_DEVICES; ++device)
            SetPort(static_cast<unsigned char>(device), -1);
        g_Shell.SetNumberJoyPads(inUse);
    }
    return GetNumDevices();
}

void CInputManager::SetSPLockedPort(unsigned char port) {
    SetPort(0, ValidInputPort(port) ? static_cast<signed char>(port) : -1);
    for (unsigned char device = 1; device < NUM_DEVICES; ++device)
        SetPort(device, -1);
    g_Shell.SetNumberJoyPads(1);
}

void CInputManager::SetBadControllerPort(unsigned char port) {
    if (ValidInputPort(port) && CDeviceManager::IsActive(port)) return;
    m_badPort = ValidInputPort(port) ? port : PORT_NONE;
    m_bBadPort = 1;
}

int CInputManager::FindDeviceIDFromPortNum(unsigned char port) const {
    // Without this check port 255 would become -1 in the cast, the value given to devices that
    // have no port.
    if (!ValidInputPort(port)) return -1;
    for (int device = 0; device < NUM_DEVICES; ++device)
        if (GetPortNum(static_cast<unsigned char>(device)) == static_cast<s8>(port)) return device;
    return -1;
}

bool CInputManager::IsReady(signed char device) const {
    return device >= 0 && device < NUM_DEVICES && m_devices[device].GetInputState() != nullptr;
}

bool CInputManager::GetInputAnyDevice() const {
    if (PAD_scan(0xFFFF)) return true;
    for (int device = 0; device < NUM_DEVICES; ++device)
        for (u16 event = EVENT_ANY_INPUT_FIRST; event <= EVENT_ANY_INPUT_LAST; ++event)
            if (GetValue(static_cast<unsigned char>(device), event)) return true;
    return false;
}

void CInputManager::SetFeedback(unsigned char device, unsigned char type, unsigned char slot, float level,
                                float duration) {
    if (device >= MAX_PLAYERS || m_bBlockVibrations[device] || m_bMasterBlockVibrations[device]) return;
    m_lastFeedback = {device, type, slot, level, duration};
    SetActuatorState(device, type, slot, level, duration);
}

void CInputManager::SetBlockVibrations(bool block, unsigned char device) {
    if (device < MAX_PLAYERS) m_bBlockVibrations[device] = block ? 1 : 0;
}

void CInputManager::SetMasterBlockVibrations(bool block, unsigned char device) {
    if (device >= MAX_PLAYERS) return;
    m_bMasterBlockVibrations[device] = block ? 1 : 0;
    if (!block) return;
    // Goes past SetFeedback, which would refuse the stop now that the flag is set; m_lastFeedback
    // therefore keeps the earlier request.
    SetActuatorState(device, 0, 0, 0.0f, 0.0f);
    SetActuatorState(device, 0, 1, 0.0f, 0.0f);
}

void CInputManager::Reset() {
    for (int device = 0; device < NUM_DEVICES; ++device) {
        SInputEvent* table = GetEventTable(static_cast<unsigned char>(device));
        if (!table) continue;
        // With previous at zero, a button still down at the next update registers as a fresh
        // press.
        for (int e = 0; e < NUM_INPUT_EVENTS; ++e)
            table[e].previous = table[e].value = 0;
    }
}
