// The software mixer (placeholder until it is built): its hooks stay null, so the driver never
// starts it and software voices do not play; its direct calls do nothing.
#include "lib/audio/sndplatform.h"

int (*MIXinitfn)(MIXCREATEPARAMS* params) = nullptr;
void (*MIXrestorefn)() = nullptr;
void (*MIXaudioslicefn)(int* outputs[], int frames) = nullptr;
int (*MIXplayinitfn)(int v, int codec, int kind, void* data, void* loopdata, void* stretchtable, int channels,
                     int frames, int loopstart, int loopend, int, int, int revision, int channel) = nullptr;
void (*MIXplayfn)(int v) = nullptr;
void (*MIXstopfn)(int v) = nullptr;
void (*MIXsetpitchfn)(int v, int step) = nullptr;

void SNDSYS_linkmaincpumixer() {}

float* MIX_getwetbuffer() {
    static float wet[160];
    return wet;
}
void SNDMIX_setdrygain(int, int, float) {}
void SNDMIX_setwetgain(int, int, float) {}
void MIX_settimemult(int, int) {}
void MIX_setlowpass(int, float) {}
void MIX_sethighpass(int, int) {}
int MIX_getframe(int) {
    return -1;
}
int MIX_filteradd(int, int, SNDFILTERDEF*) {
    return 0;
}
void MIX_initreverb(int, void*) {}
void MIX_restorereverb() {}
