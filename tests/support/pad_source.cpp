// Pads for tests: exact records at every retrace, plug and unplug, errors, and the motor trace.
#include "tests/support/pad_source.h"

#include "lib/system/padlib.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"

namespace console_test {
namespace {

PadSource* g_active = nullptr;
bool g_hookAdded = false;

// The host latches the ports (plugged or not) and calls the sampling callback.
void OnRetrace(u32 count, void*) {
    if (g_active) platform::pad_retrace(count);
}

bool ValidPort(int port) {
    return port >= 0 && port < PAD_MAX_CONTROLLERS;
}

} // namespace

PadSource::PadSource() {
    PAD_init();
    m_previous = PADSetSamplingCallback(Sample);
    platform::pad_use_live();
    for (int port = 0; port < PAD_MAX_CONTROLLERS; ++port) {
        platform::pad_set_live(port, false, PADStatus{});
        vgPadStatus[port] = PADStatus{};
        vgPadStatus[port].err = PAD_ERR_NO_CONTROLLER;
        gPadStatus[port] = vgPadStatus[port];
    }
    platform::pad_record_motors(true);
    g_active = this;
    // The console notices the empty ports now, so that a pad plugged in takes the same frames to be
    // ready whatever the ports held before.
    platform::pad_retrace(0);
    if (!g_hookAdded) {
        platform::vi_add_retrace_hook(OnRetrace, nullptr);
        g_hookAdded = true;
    }
    VIInit(); // retraces run from now on (once started they go on)
}

PadSource::~PadSource() {
    g_active = nullptr;
    PADSetSamplingCallback(m_previous);
    platform::pad_record_motors(false);
    // The host's defaults: a controller with nothing pressed in port 0. The pad library's copies of
    // this source's records go too (the next update finds the ports again), or a button held at the
    // end of a test would still read as held in the next one.
    for (int port = 0; port < PAD_MAX_CONTROLLERS; ++port) {
        platform::pad_set_live(port, port == 0, PADStatus{});
        vgPadStatus[port] = PADStatus{};
        vgPadStatus[port].err = PAD_ERR_NO_CONTROLLER;
        gPadStatus[port] = vgPadStatus[port];
    }
}

void PadSource::Plug(int port, const PADStatus& record) {
    if (!ValidPort(port)) return;
    m_ports[port].plugged = true;
    m_ports[port].record = record;
    platform::pad_set_live(port, true, record);
}

void PadSource::Unplug(int port) {
    if (!ValidPort(port)) return;
    m_ports[port].plugged = false;
    platform::pad_set_live(port, false, PADStatus{});
}

void PadSource::Set(int port, const PADStatus& record) {
    if (ValidPort(port)) m_ports[port].record = record;
}

void PadSource::Press(int port, u16 buttons) {
    PADStatus record{};
    record.button = buttons;
    Set(port, record);
}

void PadSource::Error(int port, s8 err) {
    if (ValidPort(port)) m_ports[port].err = err;
}

// As the system library's sampling, without the clamping: the host's read decides whether a port
// has a ready controller, and a ready one shows the test's record. A transfer error keeps the
// previous sample, as the library does.
void PadSource::Sample() {
    PadSource* self = g_active;
    PADStatus status[PAD_MAX_CONTROLLERS];
    PADRead(status);
    for (int port = 0; port < PAD_MAX_CONTROLLERS; ++port) {
        PADStatus s = status[port];
        if (self && s.err == PAD_ERR_NONE) {
            s = self->m_ports[port].record;
            s.err = self->m_ports[port].err;
        }
        if (s.err != PAD_ERR_TRANSFER) vgPadStatus[port] = s;
    }
}

void NextRetrace() {
    VIWaitForRetrace();
}

float MotorTrace::OnShare(int port, OSTime from, OSTime to) {
    const std::vector<platform::MotorCommand> trace = Of(port);
    return platform::motor_on_share(trace.data(), trace.size(), from, to);
}

} // namespace console_test
