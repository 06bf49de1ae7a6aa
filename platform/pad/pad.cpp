// The controller ports: host sources, the per-retrace latch, the console's read/reset rules,
// clamping and motors.
#include "platform/pad/pad.h"

#include "platform/os/host.h"
#include "platform/pad/pad_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform {
namespace {

struct Port {
    // the source: what the script or the window says the port holds now
    bool plugged = false;
    bool handheld = false;
    PADStatus source{};
    // the latch: the source as sampled at the last retrace
    bool latchedPlugged = false;
    PADStatus latched{};
    // the console's view of the port
    bool enabled = true;   // cleared when the controller is found gone; set again by PADReset
    bool notReady = false; // the first read after a reset
    u32 motor = PAD_MOTOR_STOP;
    // Motor changes of about the last 0.1 s (and the one in force at its start), for the duty.
    std::deque<MotorCommand> recent;
    std::vector<MotorCommand> trace; // every command while recording
    u32 probes = 0;                  // SIProbe calls
};

struct Pads {
    Pads() { ports[0].plugged = ports[0].latchedPlugged = true; } // a controller in port 0 at power-on
    std::mutex mutex;
    Port ports[PAD_MAX_CONTROLLERS];
    bool scripted = false;
    InputScript script;
    size_t next = 0;    // the first script event not yet applied
    ScriptPosition at;  // the segment being played
    bool armed = false; // every line of the segment has been applied: its wait can be met
    u64 lastFrame = 0;  // the last retrace seen
    bool ended = false; // the script's `end` line was reached
    PADSamplingCallback sampling = nullptr;
    ResetButtonSink resetSink = nullptr;
    u32 samplingRate = 0;
    bool recordMotors = false;
};

Pads& pads() {
    static Pads* p = new Pads; // the window thread may still read it at exit
    return *p;
}

bool valid_chan(s32 chan) {
    return chan >= 0 && chan < PAD_MAX_CONTROLLERS;
}

void set_defaults_locked(Pads& p) {
    for (s32 i = 0; i < PAD_MAX_CONTROLLERS; ++i) {
        Port& port = p.ports[i];
        port.plugged = i == 0;
        port.source = PADStatus{};
    }
}

void latch_locked(Pads& p) {
    for (Port& port : p.ports) {
        port.latchedPlugged = port.plugged && !port.handheld;
        port.latched = port.source;
        if (!port.latchedPlugged) port.enabled = false; // the console notices the controller is gone
    }
}

// Applies script events up to `frame`; returns the last reset-button change (-1 none, 0, 1). A wait
// met since the last retrace makes this retrace frame 0 of the next segment; a segment whose lines
// have all been applied arms its wait.
int apply_script_locked(Pads& p, u64 frame) {
    int reset = -1;
    p.lastFrame = frame;
    if (p.at.met) {
        p.at.met = false;
        ++p.at.segment;
        p.at.base = frame;
        p.armed = false;
    }
    const std::vector<InputEvent>& events = p.script.events;
    const u64 into = frame >= p.at.base ? frame - p.at.base : 0;
    // Lines of earlier segments (a replay that starts further on) all apply.
    while (p.next < events.size() &&
           (events[p.next].segment < p.at.segment ||
            (events[p.next].segment == p.at.segment && events[p.next].frame <= into))) {
        const InputEvent& e = events[p.next++];
        switch (e.kind) {
        case InputEvent::State:
            p.ports[e.port].source = e.state;
            break;
        case InputEvent::Plug:
            p.ports[e.port].plugged = true;
            break;
        case InputEvent::Unplug:
            p.ports[e.port].plugged = false;
            break;
        case InputEvent::ResetPress:
            reset = 1;
            break;
        case InputEvent::ResetRelease:
            reset = 0;
            break;
        case InputEvent::End:
            p.ended = true;
            break;
        }
    }
    if (!p.armed && p.at.segment < p.script.waits.size() &&
        (p.next == events.size() || events[p.next].segment > p.at.segment)) {
        p.armed = true;
    }
    return reset;
}

void forget_script_locked(Pads& p) {
    p.scripted = false;
    p.ended = false;
    p.script = InputScript{};
    p.next = 0;
    p.at = ScriptPosition{};
    p.armed = false;
}

// The octagonal gate of an analog stick: a dead zone, then the point is pulled in onto the octagon
// whose axis corners lie at `limit` and whose diagonal corners lie at (diagonal, diagonal).
void clamp_stick(s8* px, s8* py, int limit, int diagonal, int deadZone) {
    int x = *px, y = *py;
    int signX = x < 0 ? -1 : 1, signY = y < 0 ? -1 : 1;
    x = std::abs(x);
    y = std::abs(y);
    x = x > deadZone ? x - deadZone : 0;
    y = y > deadZone ? y - deadZone : 0;
    if (x != 0 || y != 0) {
        // The octagon's edge in this octant: diagonal*major + (limit - diagonal)*minor = diagonal*limit.
        int major = x >= y ? x : y;
        int minor = x >= y ? y : x;
        int reach = diagonal * major + (limit - diagonal) * minor;
        int edge = diagonal * limit;
        if (reach > edge) {
            x = x * edge / reach;
            y = y * edge / reach;
        }
    }
    *px = s8(signX * x);
    *py = s8(signY * y);
}

void clamp_square(s8* px, s8* py, int limit) {
    if (px) *px = s8(std::clamp(int(*px), -limit, limit));
    if (py) *py = s8(std::clamp(int(*py), -limit, limit));
}

// Keeps the motor's recent changes: a repeated command changes nothing, and changes older than the
// duty window go, except the last of them (the state at the window's start).
void note_motor_locked(Port& port, u32 command, OSTime now) {
    port.motor = command;
    std::deque<MotorCommand>& recent = port.recent;
    if (recent.empty() || recent.back().command != command) recent.push_back({now, command});
    while (recent.size() > 1 && recent[1].time <= now - kMotorWindowTicks)
        recent.pop_front();
}

void clamp_trigger(u8* t, int deadZone, int limit) {
    int v = *t;
    if (v <= deadZone)
        v = 0;
    else
        v = (v > limit ? limit : v) - deadZone;
    *t = u8(v);
}

} // namespace

void pad_use_script(const InputScript& script, u64 firstFrame, const ScriptPosition& at) {
    Pads& p = pads();
    int reset;
    ResetButtonSink sink;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        forget_script_locked(p);
        p.scripted = true;
        p.script = script;
        p.at = at;
        if (p.at.segment > p.script.waits.size()) p.at = ScriptPosition{}; // not this script's
        if (p.at.segment == p.script.waits.size()) p.at.met = false;       // no wait left to meet
        if (p.at.base > firstFrame) p.at.base = firstFrame;
        set_defaults_locked(p);
        // A wait met just before a restart begins its segment at the next retrace, not at this one.
        const bool met = p.at.met;
        p.at.met = false;
        reset = apply_script_locked(p, firstFrame);
        p.at.met = met;
        latch_locked(p);
        for (Port& port : p.ports)
            if (port.latchedPlugged) port.enabled = true; // as found at power-on
        sink = p.resetSink;
    }
    if (reset >= 0 && sink) sink(reset == 1);
}

ScriptPosition pad_script_position() {
    Pads& p = pads();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.at;
}

std::string pad_script_wait_text(u32 index) {
    Pads& p = pads();
    std::lock_guard<std::mutex> lock(p.mutex);
    return input_wait_text(p.script, index);
}

bool pad_script_ended() {
    Pads& p = pads();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.scripted && p.ended;
}

bool pad_script_unmet_wait(std::string* text) {
    Pads& p = pads();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.scripted) return false;
    const u32 index = p.at.segment + (p.at.met ? 1 : 0);
    if (index >= p.script.waits.size()) return false;
    if (text) {
        *text =
            input_wait_text(p.script, index) + " never came" +
            (p.armed && !p.at.met ? " (the script was waiting for it)"
                                  : " (the script had not reached it: lines before it were still to play)");
    }
    return true;
}

void pad_report_milestone(Milestone kind, const char* name) {
    Pads& p = pads();
    u64 frame;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        frame = p.lastFrame;
        if (p.scripted && p.armed && !p.at.met && p.at.segment < p.script.waits.size() &&
            input_wait_met_by(p.script.waits[p.at.segment], kind, name))
            p.at.met = true;
    }
    if (logging())
        OSReport("input: the game reports %s%s%s after retrace %llu\n", milestone_word(kind),
                 name && *name ? " " : "", name ? name : "", static_cast<unsigned long long>(frame));
}

void pad_use_live() {
    Pads& p = pads();
    std::lock_guard<std::mutex> lock(p.mutex);
    forget_script_locked(p);
}

void pad_set_live(s32 chan, bool connected, const PADStatus& status) {
    Pads& p = pads();
    if (!valid_chan(chan)) return;
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.scripted) return; // a replay is exact: nothing else feeds the ports
    p.ports[chan].plugged = connected;
    p.ports[chan].source = status;
}

void pad_set_handheld(s32 chan, bool attached) {
    Pads& p = pads();
    if (!valid_chan(chan)) return;
    std::lock_guard<std::mutex> lock(p.mutex);
    p.ports[chan].handheld = attached;
}

void pad_retrace(u64 frame) {
    Pads& p = pads();
    int reset = -1;
    PADSamplingCallback sampling;
    ResetButtonSink sink;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.scripted) reset = apply_script_locked(p, frame);
        latch_locked(p);
        sampling = p.sampling;
        sink = p.resetSink;
    }
    if (reset >= 0 && sink) sink(reset == 1);
    if (sampling) sampling();
}

void pad_set_reset_button_sink(ResetButtonSink sink) {
    Pads& p = pads();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.resetSink = sink;
}

u32 pad_motor_state(s32 chan) {
    Pads& p = pads();
    if (!valid_chan(chan)) return PAD_MOTOR_STOP;
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.ports[chan].motor;
}

float motor_on_share(const MotorCommand* commands, size_t count, OSTime from, OSTime to) {
    if (!commands || to <= from) return 0.0f;
    OSTime on = 0;
    bool running = false;
    OSTime since = from; // where the current state began inside the span
    for (size_t i = 0; i < count; ++i) {
        const MotorCommand& c = commands[i];
        if (c.time > to) break;
        const OSTime at = std::max(c.time, from);
        if (running) on += at - since;
        since = at;
        running = c.command == PAD_MOTOR_RUMBLE;
        if (c.command == PAD_MOTOR_STOP_HARD) on = 0; // the motor stops at once: nothing before counts
    }
    if (running) on += to - since;
    return float(double(on) / double(to - from));
}

float pad_motor_duty(s32 chan) {
    Pads& p = pads();
    if (!valid_chan(chan)) return 0.0f;
    const OSTime now = host_time();
    std::lock_guard<std::mutex> lock(p.mutex);
    const std::deque<MotorCommand>& recent = p.ports[chan].recent;
    const std::vector<MotorCommand> commands(recent.begin(), recent.end());
    return motor_on_share(commands.data(), commands.size(), now - kMotorWindowTicks, now);
}

void pad_record_motors(bool on) {
    Pads& p = pads();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.recordMotors = on;
    for (Port& port : p.ports)
        port.trace.clear();
}

u32 pad_probe_count(s32 chan) {
    Pads& p = pads();
    if (!valid_chan(chan)) return 0;
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.ports[chan].probes;
}

std::vector<MotorCommand> pad_motor_trace(s32 chan) {
    Pads& p = pads();
    if (!valid_chan(chan)) return {};
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.ports[chan].trace;
}

void pad_reset_host() {
    Pads& p = pads();
    std::lock_guard<std::mutex> lock(p.mutex);
    for (Port& port : p.ports)
        port = Port{};
    forget_script_locked(p);
    p.lastFrame = 0;
    p.sampling = nullptr;
    p.samplingRate = 0;
    p.recordMotors = false;
    set_defaults_locked(p);
    latch_locked(p);
    for (Port& port : p.ports)
        port.enabled = true;
}

} // namespace platform

using namespace platform;

BOOL PADInit() {
    Pads& p = pads();
    std::lock_guard<std::mutex> lock(p.mutex);
    const OSTime now = host_time();
    for (Port& port : p.ports) {
        port.enabled = true;
        port.notReady = false;
        note_motor_locked(port, PAD_MOTOR_STOP_HARD, now);
        port.motor = PAD_MOTOR_STOP;
    }
    return TRUE;
}

u32 PADRead(PADStatus* status) {
    Pads& p = pads();
    if (!status) return 0;
    u32 motors = 0;
    std::lock_guard<std::mutex> lock(p.mutex);
    for (s32 i = 0; i < PAD_MAX_CONTROLLERS; ++i) {
        Port& port = p.ports[i];
        PADStatus& s = status[i];
        memset(&s, 0, sizeof s);
        if (!port.latchedPlugged || !port.enabled) {
            s.err = PAD_ERR_NO_CONTROLLER;
        } else if (port.notReady) {
            s.err = PAD_ERR_NOT_READY;
            port.notReady = false;
        } else {
            s = port.latched;
            s.err = PAD_ERR_NONE;
            motors |= PAD_CHAN0_BIT >> i;
        }
    }
    return motors;
}

void PADClamp(PADStatus* status) {
    if (!status) return;
    for (s32 i = 0; i < PAD_MAX_CONTROLLERS; ++i) {
        PADStatus& s = status[i];
        if (s.err != PAD_ERR_NONE) continue;
        clamp_stick(&s.stickX, &s.stickY, 72, 40, 15);
        clamp_stick(&s.substickX, &s.substickY, 59, 31, 15);
        clamp_trigger(&s.triggerLeft, 30, 180);
        clamp_trigger(&s.triggerRight, 30, 180);
    }
}

BOOL PADReset(u32 mask) {
    Pads& p = pads();
    std::lock_guard<std::mutex> lock(p.mutex);
    for (s32 i = 0; i < PAD_MAX_CONTROLLERS; ++i) {
        if (!(mask & (PAD_CHAN0_BIT >> i))) continue;
        p.ports[i].enabled = true;
        p.ports[i].notReady = true;
        // A reset port's motor stops at once.
        note_motor_locked(p.ports[i], PAD_MOTOR_STOP_HARD, host_time());
        p.ports[i].motor = PAD_MOTOR_STOP;
    }
    return TRUE;
}

BOOL PADRecalibrate(u32 mask) {
    return PADReset(mask);
}

void PADControlMotor(s32 chan, u32 command) {
    Pads& p = pads();
    if (!valid_chan(chan) || command > PAD_MOTOR_STOP_HARD) {
        host_error("PADControlMotor: bad port %d or command %u", int(chan), command);
        return;
    }
    const OSTime now = host_time();
    std::lock_guard<std::mutex> lock(p.mutex);
    Port& port = p.ports[chan];
    note_motor_locked(port, command, now);
    if (p.recordMotors) port.trace.push_back({now, command});
}

void ClampStickSquare(s8* x, s8* y) {
    clamp_square(x, y, PAD_STICK_SQUARE);
}

void ClampSubstickSquare(s8* x, s8* y) {
    clamp_square(x, y, PAD_SUBSTICK_SQUARE);
}

PADSamplingCallback PADSetSamplingCallback(PADSamplingCallback callback) {
    Pads& p = pads();
    std::lock_guard<std::mutex> lock(p.mutex);
    PADSamplingCallback old = p.sampling;
    p.sampling = callback;
    return old;
}

u32 SIProbe(s32 chan) {
    Pads& p = pads();
    if (!valid_chan(chan)) return SI_ERROR_NO_RESPONSE;
    std::lock_guard<std::mutex> lock(p.mutex);
    Port& port = p.ports[chan];
    ++port.probes;
    if (port.handheld) return SI_GBA;
    return port.latchedPlugged ? SI_GC_CONTROLLER : SI_ERROR_NO_RESPONSE;
}

void SISetSamplingRate(u32 msec) {
    Pads& p = pads();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.samplingRate = msec; // the host samples once per retrace whatever the rate
}
