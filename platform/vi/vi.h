#pragma once
// The console's video interface as the game calls it: TV format, render modes, the external frame
// buffer, black screen, the retrace count, waiting for the retrace and the retrace callbacks.
//
// Callers are console threads. Retraces come at 59.94 Hz (NTSC, MPAL) or 50 Hz (PAL) from the OS
// clock (real or virtual), driven by an OS alarm that `VIInit` starts; the host's front end calls
// `VIInit` before the game's main, and the game may call it again (it is idempotent). At each
// retrace, at interrupt level on the CPU and in this order: the count is incremented, the
// pre-retrace callback runs, what `VIFlush` latched takes effect (render mode, next frame buffer,
// black), the host's per-retrace work runs (pad sampling, the presenter's copy of the picture), the
// post-retrace callback runs, and the threads waiting in `VIWaitForRetrace` are woken.
//
// `VIConfigure`, `VISetNextFrameBuffer` and `VISetBlack` are latched by `VIFlush` and take effect
// at the next retrace, as on the console. The external frame buffer is the console's YUV 4:2:2:
// pairs of pixels as the bytes Y0 U Y1 V (BT.601 studio range), rows of the mode's frame-buffer width
// rounded up to 16 pixels, `xfbHeight` rows. A render mode with sizes the video cannot show is
// reported with `platform::host_error` and refused.

#include "platform/types.h"

extern "C++" {

constexpr u32 VI_NTSC = 0;
constexpr u32 VI_PAL = 1;
constexpr u32 VI_MPAL = 2;

constexpr u32 VI_INTERLACE = 0;
constexpr u32 VI_NON_INTERLACE = 1;
constexpr u32 VI_PROGRESSIVE = 2;

// TV mode = format * 4 + scan mode.
enum VITVMode : u32 {
    VI_TVMODE_NTSC_INT = 0,
    VI_TVMODE_NTSC_DS = 1,
    VI_TVMODE_NTSC_PROG = 2,
    VI_TVMODE_PAL_INT = 4,
    VI_TVMODE_PAL_DS = 5,
    VI_TVMODE_MPAL_INT = 8,
    VI_TVMODE_MPAL_DS = 9,
};

enum VIXFBMode : u32 {
    VI_XFBMODE_SF = 0, // single field
    VI_XFBMODE_DF = 1, // double field
};

constexpr u32 VI_FIELD_ABOVE = 1;
constexpr u32 VI_FIELD_BELOW = 0;

constexpr u32 VI_MAX_WIDTH = 720;  // widest frame buffer the video can scan out
constexpr u32 VI_MAX_HEIGHT = 576; // tallest (PAL)

struct GXRenderModeObj {
    VITVMode viTVmode;
    u16 fbWidth;   // embedded frame buffer width (the external frame buffer's, rounded up to 16)
    u16 efbHeight; // embedded frame buffer height
    u16 xfbHeight; // external frame buffer height
    u16 viXOrigin;
    u16 viYOrigin;
    u16 viWidth; // picture width on the television
    u16 viHeight;
    VIXFBMode xFBmode;
    u8 field_rendering;
    u8 aa;
    u8 sample_pattern[12][2];
    u8 vfilter[7];
};

// The modes the game names: 640 wide, interlaced, double-field, with deflicker filtering.
extern GXRenderModeObj GXNtsc480IntDf;
extern GXRenderModeObj GXPal528IntDf;
extern GXRenderModeObj GXMpal480IntDf;

typedef void (*VIRetraceCallback)(u32 retraceCount);

void VIInit();
void VIConfigure(const GXRenderModeObj* rm);
void VIFlush();
void VISetBlack(BOOL black);
void VISetNextFrameBuffer(void* fb);
void* VIGetNextFrameBuffer();
void* VIGetCurrentFrameBuffer();
void VIWaitForRetrace();
u32 VIGetRetraceCount();
VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback);  // returns the previous one
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback); // returns the previous one
u32 VIGetNextField();                                                   // VI_FIELD_ABOVE or VI_FIELD_BELOW
u32 VIGetTvFormat();                                                    // VI_NTSC, VI_PAL or VI_MPAL
u32 VIGetDTVStatus();                                                   // 0: no progressive-scan cable

} // extern "C++"
