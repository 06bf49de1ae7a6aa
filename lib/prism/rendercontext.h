#pragma once
// The render context: the library's image of the television output and its frame pipeline.
//
// Configuration (before `SetupFrameBuffers` unless noted): size, video mode and its overrides (video
// size, origin), FIFO and per-frame buffer sizes, motion blur, sync to retrace. `SetupFrameBuffers`
// chooses the mode ("VI_NTSC", "VI_PAL" or "VI_MPAL" is printed), checks the frame-buffer size
// against it (a wrong configuration stops the program through the console's panic with its
// message), keeps or makes the one external frame buffer (black), configures the video, and the
// first time also makes the command FIFO, the two per-frame buffers, the interrupt callbacks and
// the one-slot message queue, which outlive the context.
//
// One frame in flight. `BeginFrame` opens a frame; `EndFrame` waits until the previous frame has
// been released (the one point where the main thread waits for the graphics processor), then ends
// this one with the draw-sync token 0x8000, a break point and the display copy behind it. The
// processor stops at the break point and raises its interrupt; with sync to retrace the frame is
// released from the next post-retrace callback (`VSyncCallback`, or the screen's own callback
// through `ProcessEndFrame`), otherwise at once. The release moves the processor on to the copy,
// switches the picture on after the first frame (it is black from set-up until then) and posts the
// message the next `EndFrame` takes. The flags the callbacks share with the main thread are plain
// words: the console has one CPU and callbacks are interrupts on it.
//
// Per-frame buffers: data the processor reads after the main thread has moved on goes into the
// current one of two buffers, which alternate at every `EndFrame`; `GCBuffer::Reserve` hands out
// space and refuses (with one report per frame) what does not fit.
//
// Motion blur: `EnableMotionBlur` makes a 16-bit tiled texture of the frame size (half of it with
// the half-resolution flag) once, and replaces its shape when that flag changes (after the processor
// has finished with the old one). While the amount is above 0, `EndFrame` first draws the previous
// frame over this one (alpha = amount x 224 of 255; nothing below 1/224), then copies the finished
// frame into the texture (halved with a box filter at half resolution). A copy never writes more
// than the texture holds.
//
// Destruction blanks the picture, takes the video off the external frame buffer and drops the
// commands not yet executed before it frees the buffer and the FIFO, so that nothing reads freed
// memory; the callbacks and the queue stay installed.
//
// Main thread, except the callbacks in `PrismInternal::RenderContextPrivate` (interrupt level).

#include "lib/prism/prism_memory.h"
#include "lib/prism/prism_types.h"
#include "platform/gx/gx.h"
#include "platform/os/os.h"
#include "platform/vi/vi.h"

namespace Prism {

class Device;
class RenderContext;
class RenderContextBase;
class ViewPort;
class TAR;

enum FogTableMode : int { FOG_NONE = 0, FOG_LINEAR = 2 }; // handed to the hardware as its fog type
enum DepthBufferType : int { DBT_NONE = 0, DBT_Z = 1, DBT_W = 2 };

// Override values of the texture and state layers; -1 means none.
typedef int FilterModeOverride;
typedef int AlphaWritesOverride;
typedef int MipMapModeOverride;
typedef int AnisotropyOverride;

// A per-frame buffer. Clients take space with `Reserve`; the frame pipeline rewinds it.
class GCBuffer : public PrismInternal::PrismAllocated {
public:
    explicit GCBuffer(const char* message) : mMessage(message) {}

    // `bytes` at `mcurrent` rounded up to `align` (a power of two), or null when they would pass the
    // end of the buffer: then nothing moves, and the first refusal of the frame is reported.
    void* Reserve(unsigned bytes, unsigned align = 32);
    // Updates the high-water mark, then starts the buffer over.
    void Rewind();

    unsigned char* mbegin = nullptr;
    unsigned char* mcurrent = nullptr;
    unsigned msize = 0;
    int mpeak = 0;

    const char* mMessage;
    bool mOverflowReported = false;
};

class RenderContextExtensionBase {
public:
    explicit RenderContextExtensionBase(RenderContextBase* owner) : mpFogOwner(owner) {}
    virtual ~RenderContextExtensionBase() = default;

    // Each stores one field, then sends the fog through the current view port, if any (otherwise it
    // takes effect at the next BeginView).
    void SetFogEnable(bool on);
    void SetFogTableMode(FogTableMode mode);
    void SetFogStart(float start);
    void SetFogEnd(float end);
    void SetFogColour(Colour colour);
    void SetFogRangeAdjustEnable(bool on);
    void GetFogEnable(bool& on) const { on = mFogEnable != 0; }
    void EnactFogSettings() const;

    static bool GetMipmapLODBiasOverride(float& bias);
    static bool GetFilterModeOverride(FilterModeOverride& mode);
    static bool GetAlphaWritesOverride(AlphaWritesOverride& writes);
    static bool GetMipMapModeOverride(MipMapModeOverride& mode);
    static void GetMaxAnisotropyOverride(AnisotropyOverride& anisotropy);

    int mFogEnable = 0;
    float mFogStart = 0.0f;
    float mFogEnd = 0.0f;
    int mFogTableMode = FOG_NONE;
    Colour mFogColour = 0;
    int mFogRangeAdjust = 1;
    RenderContextBase* mpFogOwner;
};

} // namespace Prism

namespace PrismInternal {

class RenderContextPrivateBase {
public:
    explicit RenderContextPrivateBase(Prism::RenderContextBase* owner) : mpContextOwner(owner) {}
    // Deletes the view ports still in the list.
    virtual ~RenderContextPrivateBase();

    Prism::RenderContextBase* mpNextContext = nullptr; // the device's list
    Prism::RenderContextBase* mpContextOwner;
    Prism::ViewPort* mpCurrentViewPort = nullptr;
    Prism::ViewPort* mpViewPortList = nullptr; // newest first
};

} // namespace PrismInternal

namespace Prism {

class RenderContextBase : public PrismInternal::PrismAllocated {
public:
    RenderContextBase(RenderContextExtensionBase* extension, int kind, PrismInternal::RenderContextPrivateBase* priv)
        : mpExtension(extension), mKind(kind), mpPrivate(priv) {}
    RenderContextBase(const RenderContextBase&) = delete;
    RenderContextBase& operator=(const RenderContextBase&) = delete;

    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void GetSize(float& width, float& height) const = 0;
    virtual ~RenderContextBase() = default;

    // A new view port at the head of the list; null when it cannot be allocated.
    ViewPort* NewViewPort();
    // Unlinks (when in the list), destroys and frees it; the context has no current view port when
    // it was that one.
    void DeleteViewPort(ViewPort* viewPort);
    ViewPort* GetCurrentViewPort() const { return mpPrivate->mpCurrentViewPort; }
    void SetCurrentViewPort(ViewPort* viewPort) { mpPrivate->mpCurrentViewPort = viewPort; }

    RenderContextExtensionBase* mpExtension;
    int mKind; // 0: a screen context, the only kind
    PrismInternal::RenderContextPrivateBase* mpPrivate;
};

class RenderContextExtension : public RenderContextExtensionBase {
public:
    RenderContextExtension(RenderContextBase* base, RenderContext* context)
        : RenderContextExtensionBase(base), mpContext(context) {}

    void SetRenderMode(GXRenderModeObj& mode, unsigned short overscanY);
    void SetVISize(int width, int height);
    // dx clamped to -40..40, dy to -16..16; origin (40 + dx, 16 + dy), into the active mode at once
    // after set-up, else kept for it.
    void SetVideoOrigin(int dx, int dy);
    void SetFifoSize(unsigned bytes); // ignored once the frame buffers are set up
    static void SetVolatileBufferSize(unsigned bytes); // ignored once the buffers exist
    void SetScreenClearOptimization(bool on);
    bool GetScreenClearOptimization() const;
    void GetXFBInformation(void*& xfb, GXRenderModeObj*& mode) const;

    // Waits until the processor has executed everything queued; then the frame number moves on by 5.
    static void WaitForDrawsToComplete();
    static GCBuffer* GetCurrentVolatileBuffer();
    // Write-gather pipe redirection into memory (the per-frame buffers).
    static void StartDataStuffing(void* dest, unsigned bytes);
    static void StuffData(const void* src, unsigned bytes);
    static void StopDataStuffing();
    // The amount (0: off) and the half-resolution flag; the texture is made the first time.
    void EnableMotionBlur(float amount, bool halfRes);
    void SetEFBCopy(int left, int top, int width, int height, int destWidth, int destHeight, GXTexFmt format,
                    unsigned char mipmap);
    // Copies the embedded frame buffer (as SetEFBCopy set it up) into the texture's image; with
    // `blurFilter` through the vertical filter 9, 9, 9, 10, 9, 9, 9, then the display copy's filter again.
    void GetEFBAsTAR(TAR* texture, bool clear, bool sync, bool blurFilter);
    static bool GetDebugTokenEnable();
    // The next debug token, 0x8001 to 0xDFFF and round again, as a draw-sync token.
    static void SendDebugToken();

    RenderContext* mpContext;
    int mGamma = 0; // display-copy gamma
};

} // namespace Prism

namespace PrismInternal {

class RenderContextPrivate : public RenderContextPrivateBase {
public:
    RenderContextPrivate(Prism::RenderContextBase* base, Prism::RenderContext* context)
        : RenderContextPrivateBase(base), mpPrivateOwner(context) {}
    // Drops the retrace callback's reference; frees the motion-blur texture.
    ~RenderContextPrivate() override;

    // The previous frame, from the motion-blur texture, over the whole frame.
    void DrawMotionBlurPoly();
    // The motion-blur texture's size for the frame size and the half-resolution flag.
    void MotionBlurSize(bool halfRes, int& width, int& height) const;

    // One entry of the break-point ring.
    struct GPBreak {
        void* mAddress = nullptr; // in the FIFO; null = free
        unsigned mUserData = 0;
        void (*mCallback)(unsigned) = nullptr;

        bool IsArmed() const { return mAddress != nullptr; }
        // Arms this entry at the FIFO's write pointer; false (reported) when it is still armed.
        bool SetGPBreak(unsigned userData, void (*callback)(unsigned));
        // Moves the hardware break point on to `next` (or disables it) and frees this entry; false
        // when this entry is free.
        bool ReleaseGPBreak(GPBreak& next);
        void ProcessGPBreak();
    };
    static constexpr int kBreakPoints = 128;

    // Interrupt level.
    static void VSyncCallback(u32 retraceCount);
    static void ReceiveToken(u16 token);
    static void ProcessGPBreakPoint();
    static void BreakPtCallback(unsigned userData);
    // The release step for the current render context (the screen's retrace callback calls it).
    static void ProcessEndFrame();
    static void ReleaseFrame(Prism::RenderContext* context);

    // The ring: arms the entry at the head (false when it is still armed) / releases the tail.
    static bool SetGPBreakPoint(unsigned userData, void (*callback)(unsigned));
    static void ReleaseGPBreakPoint();
    static void ResetGPBreakPoints();

    GXRenderModeObj* mpRenderMode = nullptr;
    Prism::RenderContext* mpPrivateOwner;
    float mWidth = 640.0f;
    float mHeight = 448.0f;
    int mColourBits = 24;
    int mDepthBits = 24;
    int mVIWidth = -1;
    int mVIHeight = -1;
    int mVIXOrigin = -1;
    int mVIYOrigin = -1;
    unsigned mXFBSize = 0;
    GXRenderModeObj mRenderMode{};
    void* mpFifoMemory = nullptr;
    void* mpXFB = nullptr;
    int mBlackFrames = 0;
    GXFifoObj* mpFifo = nullptr;
    unsigned mFifoSize = 0x40000;
    Prism::TAR* mpMotionBlurTAR = nullptr;
    float mMotionBlurAmount = 0.0f;
    bool mMotionBlurValid = false;
    bool mMotionBlurHalfRes = true;
    bool mSyncToVBL = true;
    bool mCullClockwise = false;
    bool mZWritesEnable = true;
    bool mDither = true;
};

// Library-wide render-context state.
extern GXRenderModeObj* gRenderMode;
extern unsigned short gOverScanYAdjust;
extern int gFrameBuffersInitialized;
extern int gVSyncCallbackRefCount;
extern unsigned char gDoScreenClear;
extern int gEnableDestinationAlpha;
extern OSMessageQueue gMessageQueue;
extern OSMessage gMessages[1];
// The overrides the texture and state layers read (getters of RenderContextExtensionBase): bias 0.0,
// filter, alpha writes and mip-map mode -1 (none), anisotropy 2. Nothing in the game changes them.
extern float gMipmapLODBiasOverride;
extern int gFilterModeOverride;
extern int gAlphaWritesOverride;
extern int gMipMapModeOverride;
extern int gMaxAnisotropyOverride;

// Frame state.
extern int gBeginEndNestLevel;
extern unsigned gCurrentFrameNumber;
extern int gUseVSyncCallback;
extern int gDrawsDone;
extern int gEndFrameProcessed;
extern RenderContextPrivate::GPBreak gGPBreaklist[RenderContextPrivate::kBreakPoints];
extern int gGPBreakPointHead;
extern int gGPBreakPointTail;
extern int gBreakSet;
extern Prism::GCBuffer* gVolatileBuffers[2];
extern int gCurrentVolatileBuffer;
extern unsigned gVolatileBufferSize;
extern int gDataStuffing;
extern unsigned short gCurrentToken;
extern int gIsDebugTokenEnabled;

constexpr unsigned short kEndOfFrameToken = 0x8000;

} // namespace PrismInternal

namespace Prism {

class RenderContext : public RenderContextBase,
                      public RenderContextExtension,
                      public PrismInternal::RenderContextPrivate {
public:
    explicit RenderContext(Device* device);
    // Frees the per-frame buffers, the external frame buffer and the FIFO (after taking the video
    // and the processor off them).
    ~RenderContext() override;

    void BeginFrame() override;
    void EndFrame() override;
    void GetSize(float& width, float& height) const override;

    void SetSize(float width, float height);
    void SetZBufferDepth(int bits);                // no effect: the pixel format decides
    int SetDepthBufferType(DepthBufferType type); // no effect; 0
    void SetSyncToVBL(bool on);
    bool SetZWritesEnable(bool on);
    void SetupFrameBuffers();

    Device* mpDevice;
};

} // namespace Prism
