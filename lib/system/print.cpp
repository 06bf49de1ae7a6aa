// Print channels and devices.

#include "lib/system/print.h"

#include "platform/os/os.h"

#include <cstdio>

namespace {
// Formats a message once and hands the text to the enabled output devices, provided its channel is
// enabled. Two static tables hold the channels and devices, and a flag bit in each entry switches
// it. Setup runs once, on the first print or state change, and puts the switches at their
// defaults, so the state setters and the print path call it before they touch a flag.
constexpr u32 kMember = PRINT_REAL;
} // namespace

PRINTCHANNEL PRINTchannellist[PRINT_CHANNELS] = {
    {"all", kMember},    {"real", kMember},       {"alert", kMember},    {"general", kMember},
    {"memory", kMember}, {"connection", kMember}, {"graphics", kMember}, {"file", kMember},
    {"input", kMember},  {"system", kMember},     {"3d", kMember},       {"font", kMember},
    {"codec", kMember},  {"math", kMember},       {"prism", kMember},    {"capture", kMember},
};

PRINTDEVICE PRINTdevicelist[PRINT_DEVICES] = {
    {"", nullptr, 0},
    {"print console", PRINT_debuggerfunc, 0},
    {"debugger", PRINT_debuggerfunc, 0},
};

int PRINTinitialized = 0;

void PRINT_debuggerfunc(int, const char* text) {
    // Passing the text through %s keeps a percent sign in the message from being read as a format.
    OSReport("%s", text);
}

void PRINT_init() {
    if (PRINTinitialized) return;
    PRINTinitialized = 1;
    for (PRINTDEVICE& device : PRINTdevicelist)
        device.flags &= ~PRINT_ENABLED;
    for (PRINTCHANNEL& channel : PRINTchannellist)
        channel.flags &= ~PRINT_ENABLED;
    for (int d = 4; d < PRINT_DEVICES; d++) {
        PRINTdevicelist[d].name = nullptr;
        PRINTdevicelist[d].func = nullptr;
    }
    // Channels 14 and 15, listed above as prism and capture, lose their name and group here, which
    // leaves 0 to 13 as the real group.
    for (int c = 14; c < PRINT_CHANNELS; c++) {
        PRINTchannellist[c].name = nullptr;
        PRINTchannellist[c].flags &= ~PRINT_REAL;
    }
    PRINTchannellist[PRINT_CHANNEL_ALERT].flags |= PRINT_ENABLED;
    PRINTdevicelist[1].flags |= PRINT_ENABLED;
}

void PRINT_setchannelstate(int channel, int on) {
    if (channel < 0 || channel >= PRINT_CHANNELS) return;
    PRINT_init();
    auto set = [on](PRINTCHANNEL& c) {
        c.flags = on ? (c.flags | PRINT_ENABLED) : (c.flags & ~PRINT_ENABLED);
    };
    if (channel == PRINT_CHANNEL_ALL) {
        for (PRINTCHANNEL& c : PRINTchannellist)
            set(c);
    } else if (channel == PRINT_CHANNEL_REAL) {
        for (PRINTCHANNEL& c : PRINTchannellist)
            if (c.flags & PRINT_REAL) set(c);
    } else {
        set(PRINTchannellist[channel]);
    }
}

void PRINT_setdevicestate(int device, int on) {
    if (device < 0 || device >= PRINT_DEVICES) return;
    // Set up first: setting up clears the functions of devices 4-7, which must then stay off.
    PRINT_init();
    PRINTDEVICE& d = PRINTdevicelist[device];
    if (d.func == nullptr) return;
    // Only bit 0 of the argument counts here: 1 and 3 switch the device on, 2 switches it off. A
    // channel takes any nonzero value as on.
    d.flags = (on & 1) ? (d.flags | PRINT_ENABLED) : (d.flags & ~PRINT_ENABLED);
}

void PRINT_vstring(int channel, const char* format, va_list args) {
    PRINT_init();
    if (channel < 0 || channel >= PRINT_CHANNELS) return;
    if (!(PRINTchannellist[channel].flags & PRINT_ENABLED)) return;
    // On the stack: a device's output is a switch point, and another thread may print meanwhile.
    char text[PRINT_BUFFER_SIZE];
    if (format == nullptr) format = "";
    // The argument list can be walked only once, so the text is made here and shared by the
    // devices.
    std::vsnprintf(text, sizeof text, format, args);
    for (const PRINTDEVICE& device : PRINTdevicelist)
        if ((device.flags & PRINT_ENABLED) && device.func != nullptr) device.func(channel, text);
}

void PRINT_string(int channel, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PRINT_vstring(channel, format, args);
    va_end(args);
}
