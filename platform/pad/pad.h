#pragma once
// The console's controller ports as the game calls them: four pads read through the serial
// interface, analog clamping, resets, rumble motors and the sampling callback.
//
// Callers are console threads; the sampling callback runs at interrupt level on the CPU once per
// video retrace (whatever `SISetSamplingRate` asks), right after the pads were sampled, so that a
// `PADRead` inside it sees that retrace's state. What the pads hold comes from the host: a scripted
// input file (exact replay), or the keyboard and game controllers of the host's window.
//
// A port whose controller is unplugged reads error PAD_ERR_NO_CONTROLLER and stays so after it is
// plugged in again until the game resets it (`PADReset`), as on the console; the first read after
// a reset reports PAD_ERR_NOT_READY. `PADInit` resets all four ports.

#include "platform/types.h"

extern "C++" {

constexpr u16 PAD_BUTTON_LEFT = 0x0001;
constexpr u16 PAD_BUTTON_RIGHT = 0x0002;
constexpr u16 PAD_BUTTON_DOWN = 0x0004;
constexpr u16 PAD_BUTTON_UP = 0x0008;
constexpr u16 PAD_TRIGGER_Z = 0x0010;
constexpr u16 PAD_TRIGGER_R = 0x0020;
constexpr u16 PAD_TRIGGER_L = 0x0040;
constexpr u16 PAD_BUTTON_A = 0x0100;
constexpr u16 PAD_BUTTON_B = 0x0200;
constexpr u16 PAD_BUTTON_X = 0x0400;
constexpr u16 PAD_BUTTON_Y = 0x0800;
constexpr u16 PAD_BUTTON_START = 0x1000;

constexpr s8 PAD_ERR_NONE = 0;
constexpr s8 PAD_ERR_NO_CONTROLLER = -1;
constexpr s8 PAD_ERR_NOT_READY = -2;
constexpr s8 PAD_ERR_TRANSFER = -3;

constexpr s32 PAD_MAX_CONTROLLERS = 4;
constexpr u32 PAD_CHAN0_BIT = 0x80000000u; // port n is PAD_CHAN0_BIT >> n in masks

constexpr u32 PAD_MOTOR_STOP = 0;
constexpr u32 PAD_MOTOR_RUMBLE = 1;
constexpr u32 PAD_MOTOR_STOP_HARD = 2;

struct PADStatus {
    u16 button;
    s8 stickX;
    s8 stickY;
    s8 substickX;
    s8 substickY;
    u8 triggerLeft;
    u8 triggerRight;
    u8 analogA;
    u8 analogB;
    s8 err;
};
static_assert(sizeof(PADStatus) == 12);

typedef void (*PADSamplingCallback)();

BOOL PADInit();
// Fills all four records (a port without a ready controller: its err, everything else 0). Returns
// the mask of ports whose controller has a rumble motor (PAD_CHAN0_BIT >> n): every controller read
// without error.
u32 PADRead(PADStatus* status);
// The console's analog clamping: a dead zone and an octagonal limit for both sticks, a dead zone and
// limit for the analog triggers; records whose err is not PAD_ERR_NONE are left as they are.
void PADClamp(PADStatus* status);
// Square gates on clamped values: each axis limited on its own, the main stick to +-44 and the
// C-stick to +-34, so that full scale is reached at those deflections in every direction.
constexpr int PAD_STICK_SQUARE = 44;
constexpr int PAD_SUBSTICK_SQUARE = 34;
void ClampStickSquare(s8* x, s8* y);
void ClampSubstickSquare(s8* x, s8* y);
BOOL PADReset(u32 mask);
BOOL PADRecalibrate(u32 mask);
void PADControlMotor(s32 chan, u32 command); // PAD_MOTOR_STOP, _RUMBLE or _STOP_HARD
PADSamplingCallback PADSetSamplingCallback(PADSamplingCallback callback); // returns the previous one

// Serial interface.
constexpr u32 SI_ERROR_NO_RESPONSE = 0x00000008; // SIProbe: nothing answers on the port
constexpr u32 SI_ERROR_BUSY = 0x00000080;
constexpr u32 SI_GC_CONTROLLER = 0x09000000;
constexpr u32 SI_GC_WAVEBIRD = 0x8B100000;
constexpr u32 SI_GBA = 0x00040000;
u32 SIProbe(s32 chan);
void SISetSamplingRate(u32 msec);

} // extern "C++"
