// Controllers: sampling at interrupt level, the frame's copy and hot-plug resets.

#include "lib/system/padlib.h"

#include "platform/os/os.h"

#include <cstring>

// Passes pad samples from interrupt level to the main thread through two arrays. The sampling
// callback writes the first, and the per-frame update copies it into the second, which the query
// functions read, so their answers hold still between updates. The update also probes each port
// and writes error codes back into the first array, where they can show up at the next copy.
PADStatus vgPadStatus[PAD_PORTS];
PADStatus gPadStatus[PAD_PORTS];
int giPADStarted = 0;

namespace {

PADSamplingCallback OldCallBack = nullptr;

bool validPort(int port) {
    return port >= 0 && port < PAD_PORTS;
}

void clearStatus() {
    std::memset(vgPadStatus, 0, sizeof vgPadStatus);
    std::memset(gPadStatus, 0, sizeof gPadStatus);
    for (int port = 0; port < PAD_PORTS; port++) {
        vgPadStatus[port].err = PAD_ERR_NO_CONTROLLER;
        gPadStatus[port].err = PAD_ERR_NO_CONTROLLER;
    }
}

// Interrupt level, at every sampling. A port with a transfer error keeps its previous record.
void iPADVBLUpdate() {
    PADStatus status[PAD_PORTS];
    PADRead(status);
    PADClamp(status);
    for (int port = 0; port < PAD_PORTS; port++)
        if (status[port].err != PAD_ERR_TRANSFER) vgPadStatus[port] = status[port];
}

} // namespace

int PAD_init() {
    if (!giPADStarted) {
        giPADStarted = 1;
        clearStatus();
        OldCallBack = PADSetSamplingCallback(iPADVBLUpdate);
        SISetSamplingRate(0); // sampling follows the video frame
    }
    return 1;
}

int PAD_restore() {
    if (giPADStarted) {
        // The started flag stays set, so a later PAD_init does not install the callback again.
        PADSetSamplingCallback(OldCallBack);
        SISetSamplingRate(0);
        clearStatus();
    }
    return 1;
}

void PAD_update() {
    // With interrupts off the sampling callback cannot run in mid-copy, so a frame never mixes two
    // samplings.
    BOOL level = OSDisableInterrupts();
    std::memcpy(gPadStatus, vgPadStatus, sizeof gPadStatus);
    OSRestoreInterrupts(level);

    u32 resetMask = 0;
    for (int port = 0; port < PAD_PORTS; port++) {
        u32 type = SIProbe(port);
        if (type == SI_GC_CONTROLLER || type == SI_GC_WAVEBIRD) {
            if (gPadStatus[port].err == PAD_ERR_NO_CONTROLLER) {
                resetMask |= PAD_CHAN0_BIT >> port;
                // Written to the sampled array, not the frame's copy: at the next copy the port no
                // longer reads as empty and is not reset again, unless sampling has put that error
                // back.
                vgPadStatus[port].err = PAD_ERR_NOT_READY;
            }
        } else {
            vgPadStatus[port].err = PAD_ERR_NO_CONTROLLER;
        }
    }
    if (resetMask != 0) PADReset(resetMask);
}

PADStatus* PAD_getdataptr(int port) {
    return validPort(port) ? &gPadStatus[port] : nullptr;
}

bool PAD_active(int port) {
    return validPort(port) && gPadStatus[port].err == PAD_ERR_NONE;
}

int PAD_state(int port) {
    return PAD_active(port) ? gPadStatus[port].button : 0;
}

int PAD_scan(int mask) {
    for (int port = 0; port < PAD_PORTS; port++)
        if (PAD_active(port) && (gPadStatus[port].button & mask)) return 1;
    return 0;
}
