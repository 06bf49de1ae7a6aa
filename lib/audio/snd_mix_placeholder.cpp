// The software-mixer hooks (placeholder until the software mixer is built): all null, so the
// platform has no software voices to drive.
#include "lib/audio/sndplatform.h"

int (*MIXinitfn)(MIXCREATEPARAMS* params) = nullptr;
void (*MIXrestorefn)() = nullptr;
void (*MIXaudioslicefn)(int* outputs[], int frames) = nullptr;
void (*MIXplayinitfn)(int v, int codec, int kind, void* data, void* loopdata, void* stretchtable, int channels,
                      int frames, int loopstart, int loopend, int, int, int revision, int channel) = nullptr;
void (*MIXplayfn)(int v) = nullptr;
void (*MIXstopfn)(int v) = nullptr;
void (*MIXsetpitchfn)(int v, int step) = nullptr;
