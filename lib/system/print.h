#pragma once
// Text output of the system library: library messages go to named channels and, from an enabled
// channel, to every enabled output device. The tables are set up on first use: then only channel 2
// ("alert") and device 1 ("print console", the operating system's report output) are on.
//
// Main-thread use; the abort path may print from any thread. A message longer than 8191 characters
// is cut. Channel and device numbers outside the tables are ignored.

#include "platform/types.h"

#include <cstdarg>

constexpr int PRINT_CHANNELS = 64;
constexpr int PRINT_DEVICES = 8;
constexpr int PRINT_BUFFER_SIZE = 8192;
constexpr u32 PRINT_ENABLED = 0x80000000u; // channel and device flag
constexpr u32 PRINT_REAL = 0x40000000u;    // channel is a member of the "real" group

constexpr int PRINT_CHANNEL_ALL = 0;
constexpr int PRINT_CHANNEL_REAL = 1;
constexpr int PRINT_CHANNEL_ALERT = 2;

typedef void (*PRINTFUNC)(int channel, const char* text);

struct PRINTCHANNEL {
    const char* name;
    u32 flags;
};

struct PRINTDEVICE {
    const char* name;
    PRINTFUNC func;
    u32 flags;
};

extern PRINTCHANNEL PRINTchannellist[PRINT_CHANNELS];
extern PRINTDEVICE PRINTdevicelist[PRINT_DEVICES];
extern int PRINTinitialized;

void PRINT_init();
void PRINT_setchannelstate(int channel, int on); // 0: every channel; 1: the "real" group
void PRINT_setdevicestate(int device, int on);   // only a device with an output function
void PRINT_string(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PRINT_vstring(int channel, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

// The debugger console's output function: the operating system's report output.
void PRINT_debuggerfunc(int channel, const char* text);
