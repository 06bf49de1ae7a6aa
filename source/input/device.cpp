// Controller devices: the input record, the port states and the poll.
#include "source/input/device.h"

#include "lib/system/mathfun.h"
#include "lib/system/padlib.h"
#include "source/screen.h"

#include <cstring>

// Turns raw pad status into each device's input record and tracks which ports are connected.
// CDeviceManager::Update saves the old port states, works out the new ones, lets the devices in
// use rebuild their records, sets the connection flag and polls the pads last. SetPort ties a
// device to a port and recounts the devices in use; the manager's updates run records and rumble
// for those alone. The port states are globals, not members of the manager.
u8 g_port_state_cur[4];
u8 g_port_state_prev[4];
u8 g_port_last_known_good = PORT_NONE;
unsigned g_port_last_poll = ~0u;

namespace {

bool ValidPort(int port) {
    return port >= 0 && port < CDeviceManager::NUM_PORTS;
}

// a / 2 rounded down (so -1 gives -1).
int HalfDown(int a) {
    // Plain division would turn -3 / 2 into -1; this gives -((1 + 3) / 2) = -2. The lowest trigger
    // difference, -255, gives -128, so 128 plus the result stays within a byte.
    return a >= 0 ? a / 2 : -((1 - a) / 2);
}

// (v / full + 1) x 127, truncated: 0 at -full, 127 at rest, 254 at +full.
u8 FullScale(int v, float full) {
    // v must lie within -full..full for the result to fit its range. Half deflection gives 1.5 x
    // 127 = 190.5, stored as 190.
    return static_cast<u8>(MathFunTruncToInt((static_cast<float>(v) / full + 1.0f) * 127.0f));
}

// (1 - v / full) x 127, truncated: 0 at +full (up), 254 at -full.
u8 FullScaleInverted(int v, float full) {
    return static_cast<u8>(MathFunTruncToInt((1.0f - static_cast<float>(v) / full) * 127.0f));
}

} // namespace

void BuildInputState(const PADStatus& pad, SInputState* state) {
    s8 x = pad.stickX, y = pad.stickY, cx = pad.substickX, cy = pad.substickY;
    ClampStickSquare(&x, &y);
    ClampSubstickSquare(&cx, &cy);
    const float stickFull = static_cast<float>(PAD_STICK_SQUARE);
    const float substickFull = static_cast<float>(PAD_SUBSTICK_SQUARE);
    const u16 buttons = pad.button;
    auto down = [buttons](u16 mask) { return (buttons & mask) != 0 ? 1 : 0; };
    auto full = [buttons](u16 mask) { return static_cast<u8>((buttons & mask) != 0 ? 255 : 0); };

    u8* b = state->bytes;
    state->buttons = buttons;
    b[INPUT_TRIGGER_L] = pad.triggerLeft;
    b[INPUT_TRIGGER_R] = pad.triggerRight;
    // Integer division leaves 1 or -1 only at full deflection; one step short of it gives 0. The
    // cast stores -1 as 255.
    b[INPUT_SUBSTICK_X_DIR] = static_cast<u8>(cx / PAD_SUBSTICK_SQUARE);
    b[INPUT_SUBSTICK_Y_DIR] = static_cast<u8>(cy / PAD_SUBSTICK_SQUARE);
    b[INPUT_STICK_X_DIR] = static_cast<u8>(x / PAD_STICK_SQUARE);
    b[INPUT_STICK_Y_DIR] = static_cast<u8>(y / PAD_STICK_SQUARE);
    b[INPUT_Z] = full(PAD_TRIGGER_Z);
    b[INPUT_A] = full(PAD_BUTTON_A);
    b[INPUT_B] = full(PAD_BUTTON_B);
    b[INPUT_X] = full(PAD_BUTTON_X);
    b[INPUT_Y] = full(PAD_BUTTON_Y);
    b[INPUT_UP] = full(PAD_BUTTON_UP);
    b[INPUT_DOWN] = full(PAD_BUTTON_DOWN);
    b[INPUT_LEFT] = full(PAD_BUTTON_LEFT);
    b[INPUT_RIGHT] = full(PAD_BUTTON_RIGHT);
    b[INPUT_SUBSTICK_X] = FullScale(cx, substickFull);
    b[INPUT_SUBSTICK_Y] = FullScaleInverted(cy, substickFull);
    b[INPUT_STICK_X] = FullScale(x, stickFull);
    b[INPUT_STICK_Y] = FullScaleInverted(y, stickFull);
    // Both directions of a pair pressed read as the centre.
    b[INPUT_PAD_X] = static_cast<u8>((down(PAD_BUTTON_RIGHT) - down(PAD_BUTTON_LEFT)) * 127 + 128);
    b[INPUT_PAD_Y] = static_cast<u8>((down(PAD_BUTTON_DOWN) - down(PAD_BUTTON_UP)) * 127 + 128);
    int axis = 128 + HalfDown(static_cast<int>(pad.triggerRight) - static_cast<int>(pad.triggerLeft));
    // The sum is 128 when the triggers are equal, and also when the right leads by one, as 1 / 2
    // is 0. The C-stick then gives 64 to 191; at rest its byte is 127, so the axis reads 64 + 63 =
    // 127.
    if (axis == 128) axis = 64 + b[INPUT_SUBSTICK_X] / 2;
    b[INPUT_TRIGGER_AXIS] = static_cast<u8>(axis);
    b[INPUT_TRIGGER_L_HALF] = static_cast<u8>(128 + pad.triggerLeft / 2);
    b[INPUT_TRIGGER_R_HALF] = static_cast<u8>(128 + pad.triggerRight / 2);
}

// --- CGcDevice -------------------------------------------------------------------------------------

void CGcDevice::Reset() {
    m_state = SInputState{};
    // The copy also replaces each event's previous and current value, so edge events start without
    // history. m_port is kept.
    std::memcpy(m_events, MasterEventTable().data(), sizeof m_events);
    m_budget = SRumbleBudget{};
}

void CGcDevice::Update() {
    if (!HasPad()) return;
    if (const PADStatus* pad = PAD_getdataptr(m_port)) BuildInputState(*pad, &m_state);
}

const SInputState* CGcDevice::GetInputState() const {
    return HasPad() && PAD_active(m_port) ? &m_state : nullptr;
}

// --- CDeviceManager ----------------------------------------------------------------------------------

CDeviceManager::CDeviceManager() {
    std::memset(g_port_state_cur, PORT_STATE_ABSENT, sizeof g_port_state_cur);
    std::memset(g_port_state_prev, PORT_STATE_ABSENT, sizeof g_port_state_prev);
    g_port_last_known_good = PORT_NONE;
    g_port_last_poll = ~0u;
}

void CDeviceManager::Update() {
    for (int port = 0; port < NUM_PORTS; ++port) {
        g_port_state_prev[port] = g_port_state_cur[port];
        // Ports are walked upwards, so the highest connected one wins: with 0 and 2 connected it
        // is 2. With none connected the old value stays.
        if (g_port_state_cur[port] == PORT_STATE_CONNECTED) g_port_last_known_good = static_cast<u8>(port);
    }

    for (int port = 0; port < NUM_PORTS; ++port) {
        if (!PAD_active(port)) {
            g_port_state_cur[port] = PORT_STATE_ABSENT;
            continue;
        }
        if (g_port_state_cur[port] == PORT_STATE_ABSENT) {
            // A pad arrived: its device starts over, with its motor stopped.
            CGcDevice& device = m_devices[port];
            device.SetActuatorFX(0, 0, 0.0f, 0.0f);
            device.SetActuatorFX(0, 1, 0.0f, 0.0f);
            device.Reset();
        }
        g_port_state_cur[port] = PORT_STATE_CONNECTED;
    }

    for (int d = 0; d < m_numDevices; ++d) {
        CGcDevice& device = m_devices[d];
        device.Update();
        // A pad may drop out after the first pass marked its port connected; marking it absent
        // makes its return count as a new arrival.
        if (device.HasPad() && !PAD_active(device.GetPort())) g_port_state_cur[device.GetPort()] = PORT_STATE_ABSENT;
    }

    bool changed = false;
    int connected = 0;
    for (int port = 0; port < NUM_PORTS; ++port) {
        if (g_port_state_cur[port] != g_port_state_prev[port]) changed = true;
        if (g_port_state_cur[port] == PORT_STATE_CONNECTED) ++connected;
    }
    // The flag also stays set while the number of pads differs from the devices in use, or no pad
    // is there: two pads with one device in use raise it on each update.
    if (connected != m_numDevices || connected == 0) changed = true;
    m_bConnectionChanged = changed ? 1 : 0;

    const unsigned vsyncs = CScreen::GetVSyncs();
    if (vsyncs != g_port_last_poll) {
        PAD_update();
        g_port_last_poll = vsyncs;
    }
}

void CDeviceManager::SetPort(unsigned char device, signed char port) {
    if (device >= NUM_DEVICES) return;
    CGcDevice& d = m_devices[device];
    d.SetPortNumber(ValidPort(port) ? port : -1);
    d.Reset();
    d.Update();
    int inUse = 0;
    // Counting stops at the first device without a port: if devices 0 and 2 have one and device 1
    // has none, only device 0 is in use.
    while (inUse < NUM_DEVICES && m_devices[inUse].HasPad())
        ++inUse;
    m_numDevices = static_cast<u8>(inUse);
}

const SInputState* CDeviceManager::GetDeviceState(unsigned char device) const {
    if (device >= NUM_DEVICES) return nullptr;
    const CGcDevice& d = m_devices[device];
    // HasPad must come first, since port -1 would index outside the array.
    if (!d.HasPad() || g_port_state_cur[d.GetPort()] != PORT_STATE_CONNECTED) return nullptr;
    return &d.m_state;
}

SInputEvent* CDeviceManager::GetEventTable(unsigned char device) {
    return device < NUM_DEVICES ? m_devices[device].GetEventTable() : nullptr;
}

const SInputEvent* CDeviceManager::GetEventTable(unsigned char device) const {
    return device < NUM_DEVICES ? m_devices[device].GetEventTable() : nullptr;
}

void CDeviceManager::UpdateActuators(float ticks) {
    for (int d = 0; d < m_numDevices; ++d)
        m_devices[d].UpdateActuators(ticks);
}

int CDeviceManager::SetActuatorState(unsigned char device, unsigned char type, unsigned char slot, float level,
                                     float duration) {
    // An effect started on a device that is not in use does not advance, as UpdateActuators skips
    // that device.
    if (device < NUM_DEVICES) m_devices[device].SetActuatorFX(type, slot, level, duration);
    return 1;
}

bool CDeviceManager::IsActive(int port) const {
    return ValidPort(port) && g_port_state_cur[port] == PORT_STATE_CONNECTED;
}

s8 CDeviceManager::GetPortNum(unsigned char device) const {
    // -1 covers both a device number out of range and a device without a port.
    return device < NUM_DEVICES ? m_devices[device].GetPort() : static_cast<s8>(-1);
}

int CDeviceManager::GetCurrentState(int port) const {
    return ValidPort(port) ? g_port_state_cur[port] : -1;
}
