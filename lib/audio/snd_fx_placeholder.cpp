// Effects buses (placeholder until the DSP voice mixer is built): the request is recorded.
#include "lib/audio/sndplatform.h"
#include "lib/audio/sndplatform_host.h"

int SNDfxinitbus(int flags, int, int type, int, void*) {
    sndplatform_host::record("fxinitbus", -1, type);
    (void)flags;
    return 0;
}

int SNDPLATFORM_setfxlevel(int slot, int bus) {
    sndplatform_host::record("setfxlevel", slot, bus);
    return 0;
}
