#pragma once
// Controller devices: one `CGcDevice` per device slot turns the state of its pad port into a fixed
// input record, owns that device's input event table (filled by the input manager) and drives the
// pad's rumble motor with pulse-width effects under a continuous-use budget. `CDeviceManager` holds
// the four devices, tracks which of the four ports are connected and polls the pads at most once
// per video frame.
//
// Pads are read through the system library's pad layer (`PAD_getdataptr`, `PAD_active`,
// `PAD_update`), whose copy is one poll old when a device reads it: `CDeviceManager::Update` reads
// first and polls last. Rumble goes to `PADControlMotor`; while a pad reports an error nothing of
// its rumble moves (effects, budget, motor), and while the pause screen is up motors are stopped.
//
// Ports are 0-3; a device without a pad has port -1. Anything else given as a port counts as no
// pad. Main thread only.

#include "platform/pad/pad.h"
#include "platform/types.h"

#include <array>

// --- input events --------------------------------------------------------------------------------

constexpr int NUM_INPUT_EVENTS = 181;

// Flags of an input event.
constexpr u8 INPUT_EVENT_ANALOG = 0x01;  // the source is a byte of the input record
constexpr u8 INPUT_EVENT_EDGE = 0x02;    // 1 only in the frame the value turns non-zero
constexpr u8 INPUT_EVENT_CENTRED = 0x04; // the byte minus 128, -127..127
constexpr u8 INPUT_EVENT_CURVE = 0x08;   // response curve
constexpr u8 INPUT_EVENT_CHORD = 0x10;   // every bit of the source mask must be down
constexpr u8 INPUT_EVENT_RELEASE = 0x20; // with EDGE: -1 in the frame the raw value turns 0

// One input event of a device (12 bytes).
struct SInputEvent {
    u8 flags;
    u8 deadZone; // analog events
    u8 unused[2];
    s32 previous; // the previous raw value (edge events)
    s32 value;    // what the game reads
};
static_assert(sizeof(SInputEvent) == 12);

// Flags and dead zone of every event; each device's table starts as a copy. The co-op program's
// table differs in one entry: the use event (12) also reports its release.
extern const std::array<SInputEvent, NUM_INPUT_EVENTS> masterEventTable;
extern const std::array<SInputEvent, NUM_INPUT_EVENTS> masterEventTableCoop;
constexpr int INPUT_EVENT_USE = 12;
// The table of the running program.
const std::array<SInputEvent, NUM_INPUT_EVENTS>& MasterEventTable();

// --- the input record ----------------------------------------------------------------------------

// A device's view of its pad (26 bytes): the buttons as read, then 24 bytes that analog events
// name by index (source s is `bytes[s]`, record offset 2 + s).
struct SInputState {
    u16 buttons;
    u8 bytes[24];
};
static_assert(sizeof(SInputState) == 26);

// Indices into SInputState::bytes (the analog sources).
enum EInputSource : u8 {
    INPUT_TRIGGER_L = 0,        // 0-255
    INPUT_TRIGGER_R = 1,        // 0-255
    INPUT_SUBSTICK_X_DIR = 2,   // -1, 0, 1 (as s8)
    INPUT_SUBSTICK_Y_DIR = 3,   //
    INPUT_STICK_X_DIR = 4,      //
    INPUT_STICK_Y_DIR = 5,      //
    INPUT_Z = 6,                // 0 or 255
    INPUT_A = 7,                //
    INPUT_B = 8,                //
    INPUT_X = 9,                //
    INPUT_Y = 10,               //
    INPUT_UP = 11,              //
    INPUT_DOWN = 12,            //
    INPUT_LEFT = 13,            //
    INPUT_RIGHT = 14,           //
    INPUT_SUBSTICK_X = 15,      // 0 left .. 254 right
    INPUT_SUBSTICK_Y = 16,      // 0 up .. 254 down
    INPUT_STICK_X = 17,         // 0 left .. 254 right
    INPUT_STICK_Y = 18,         // 0 up .. 254 down
    INPUT_PAD_X = 19,           // 1 left, 128 centre, 255 right
    INPUT_PAD_Y = 20,           // 1 up, 128 centre, 255 down
    INPUT_TRIGGER_AXIS = 21,    // 128 + (R - L) / 2, or the C-stick x at half range when that is 128
    INPUT_TRIGGER_L_HALF = 22,  // 128 + L / 2
    INPUT_TRIGGER_R_HALF = 23,  // 128 + R / 2
    INPUT_SOURCE_COUNT = 24,
};

// Builds the input record from a pad status: the sticks go through the square gates first; axis
// conversions truncate toward zero.
void BuildInputState(const PADStatus& pad, SInputState* state);

// --- rumble --------------------------------------------------------------------------------------

// One rumble effect (32 bytes).
struct SActuator {
    s32 type;
    f32 duration;  // seconds
    f32 level;     // 0-255 (types 1 and 2: the 0-1 argument), kept in the first record only
    f32 remaining; // seconds
    f32 onTime;    // of the current pulse, seconds left
    f32 offTime;   //
    s32 active;
    s32 motorOn;
};
static_assert(sizeof(SActuator) == 32);

// Continuous-use budget of a device's motor.
struct SRumbleBudget {
    f32 continuousOn; // seconds the motor has been on, gaps under 0.5 s included
    f32 rest;         // seconds of the forced rest so far
    s32 recentlyOn;
    f32 offTime; // seconds since the motor stopped
};

constexpr float RUMBLE_BUDGET_SECONDS = 20.0f;
constexpr float RUMBLE_REST_SECONDS = 5.0f;
constexpr float RUMBLE_GAP_SECONDS = 0.5f;
constexpr float RUMBLE_PULSE_SECONDS = 0.1f;

// --- devices -------------------------------------------------------------------------------------

class CGcDevice {
public:
    static constexpr int NUM_ACTUATORS = 2;

    // Buttons and the input record cleared, the event table copied from masterEventTable, the rumble
    // budget cleared (running effects are not touched).
    void Reset();
    // With a pad: reads its status and rebuilds the input record.
    void Update();
    // The input record while the device has a pad whose port answers, else null.
    const SInputState* GetInputState() const;
    // The event table; null for a device without a pad.
    SInputEvent* GetEventTable() { return HasPad() ? m_events : nullptr; }
    const SInputEvent* GetEventTable() const { return HasPad() ? m_events : nullptr; }

    // Starts a rumble effect: type 0 stops (slot 0 only); 1 rises and 2 fades with `level` (0-1);
    // 3-8 and 10 run at 177, 9 at 100, 11 and 12 at 255; 13 at level x 255 (slot 0 only). Types
    // 1-12 always use slot 0; other types do nothing. `duration` is in seconds.
    void SetActuatorFX(unsigned char type, unsigned char slot, float level, float duration);
    // Runs the effects and the budget for `ticks` sixtieths of a second.
    void UpdateActuators(float ticks);

    bool HasPad() const { return m_port >= 0 && m_port < 4; }
    s8 GetPort() const { return m_port; }
    void SetPortNumber(s8 port) { m_port = port; }

    s8 m_port = -1;
    SInputState m_state{};
    SInputEvent m_events[NUM_INPUT_EVENTS]{};
    SActuator m_actuators[NUM_ACTUATORS]{};
    SRumbleBudget m_budget{};

private:
    bool MotorOn() const;
    void RunEffect(SActuator& effect, float seconds);
};

// Per port: 0 absent, 2 connected.
constexpr u8 PORT_STATE_ABSENT = 0;
constexpr u8 PORT_STATE_CONNECTED = 2;
constexpr u8 PORT_NONE = 255;

extern u8 g_port_state_cur[4];
extern u8 g_port_state_prev[4];
extern u8 g_port_last_known_good; // the highest port connected at the start of the last update
extern unsigned g_port_last_poll; // the video-frame count of the last PAD_update

class CDeviceManager {
public:
    static constexpr int NUM_DEVICES = 4;
    static constexpr int NUM_PORTS = 4;

    // Every port absent, no device in use (the module's port states start over too).
    CDeviceManager();

    // Port states, device resets on a connection, input records, the connection-changed flag, then
    // the poll of the pads (at most once per video frame).
    void Update();
    // Gives the device a port (-1: none), resets and updates it; the devices in use are then the
    // leading devices that have a port.
    void SetPort(unsigned char device, signed char port);
    int GetNumDevices() const { return m_numDevices; }
    int GetNumPorts() const { return NUM_PORTS; }
    // The device's input record while its port is connected, else null.
    const SInputState* GetDeviceState(unsigned char device) const;
    SInputEvent* GetEventTable(unsigned char device);
    const SInputEvent* GetEventTable(unsigned char device) const;
    // Rumble of every device in use.
    void UpdateActuators(float ticks);
    // The device's SetActuatorFX; answers 1.
    int SetActuatorState(unsigned char device, unsigned char type, unsigned char slot, float level, float duration);
    bool IsActive(int port) const;
    s8 GetPortNum(unsigned char device) const;
    // 0 or 2; -1 for a port outside 0-3.
    int GetCurrentState(int port) const;
    bool ConnectionChanged() const { return m_bConnectionChanged != 0; }
    CGcDevice* GetDevice(unsigned char device) { return device < NUM_DEVICES ? &m_devices[device] : nullptr; }

protected:
    CGcDevice m_devices[NUM_DEVICES];
    u8 m_numDevices = 0;
    u8 m_bConnectionChanged = 0;
};
