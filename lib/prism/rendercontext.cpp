// The render context: construction, configuration, fog, view-port list and destruction.

#include "lib/prism/rendercontext.h"

#include "lib/prism/profiler.h"

#include "lib/prism/device.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/message.h"
#include "lib/prism/tar.h"
#include "lib/prism/viewport.h"

#include "lib/system/mem.h"
#include "platform/gx/gx_host.h"

namespace PrismInternal {

// Holds the render context's settings, hands out per-frame buffer space, keeps the list of view
// ports and tears everything down. Setters store values in the context or in globals shared by all
// contexts, and some sizes are accepted only until their buffers exist. Fog changes are passed on
// to the current view port at once. On destruction the RenderContext body stops video and graphics
// and frees the buffers before the base-class destructors release the rest.
constinit GXRenderModeObj* gRenderMode = nullptr;
constinit unsigned short gOverScanYAdjust = 0;
constinit int gFrameBuffersInitialized = 0;
constinit int gVSyncCallbackRefCount = 0;
constinit unsigned char gDoScreenClear = 1;
constinit int gEnableDestinationAlpha = 0;
constinit OSMessageQueue gMessageQueue{};
constinit OSMessage gMessages[1] = {};
constinit float gMipmapLODBiasOverride = 0.0f;
constinit int gFilterModeOverride = -1;
constinit int gAlphaWritesOverride = -1;
constinit int gMipMapModeOverride = -1;
constinit int gMaxAnisotropyOverride = 2;

RenderContextPrivateBase::~RenderContextPrivateBase() {
    while (Prism::ViewPort* viewPort = mpViewPortList) {
        // The list moves on before the deletion, because mpNext goes with the view port; the
        // profiler must also let go of it while the pointer is still valid.
        mpViewPortList = viewPort->mpNext;
        Prism::ProfilerRegion::ForgetViewPort(viewPort);
        delete viewPort;
    }
    mpCurrentViewPort = nullptr;
}

RenderContextPrivate::~RenderContextPrivate() {
    if (gVSyncCallbackRefCount > 0) {
        --gVSyncCallbackRefCount;
        VISetPostRetraceCallback(nullptr);
    }
    // The render context has taken the processor off everything by now.
    if (mpMotionBlurTAR) {
        // The shape is released separately from the TAR, so its pointer has to be taken while the
        // TAR still exists.
        const SHAPE* shape = mpMotionBlurTAR->GetShape();
        delete mpMotionBlurTAR;
        MEM_free(const_cast<SHAPE*>(shape));
    }
    mpMotionBlurTAR = nullptr;
}

} // namespace PrismInternal

namespace Prism {

using namespace PrismInternal;

// --- per-frame buffer --------------------------------------------------------------------------------

void* GCBuffer::Reserve(unsigned bytes, unsigned align) {
    // Hands out space by moving mcurrent forward; single blocks are not given back. The alignment
    // must be a power of two for the mask to work, and 0 or 1 means none. From an aligned base
    // with 10 bytes used, 100 bytes at alignment 32 start at offset 32 and leave mcurrent at 132.
    if (!mbegin) return nullptr;
    const uintptr_t end = reinterpret_cast<uintptr_t>(mbegin) + msize;
    const uintptr_t mask = align > 1 ? align - 1 : 0;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(mcurrent) + mask) & ~mask;
    // Comparing against the space left, after ruling out a start beyond the end, avoids the
    // overflow that start + bytes could have.
    if (start > end || bytes > end - start) {
        // Reported once until the next Rewind. mcurrent stays where it was, so a smaller request
        // may still succeed.
        if (!mOverflowReported) {
            mOverflowReported = true;
            PrintMessage(0, "%s: %u bytes do not fit (%u of %u used this frame); the draw is skipped\n",
                         mMessage ? mMessage : "Prism::GCBuffer", bytes, unsigned(mcurrent - mbegin), msize);
        }
        return nullptr;
    }
    mcurrent = reinterpret_cast<unsigned char*>(start + bytes);
    return reinterpret_cast<void*>(start);
}

// Space handed out before this call is given out again, so nothing may still be using it. The peak
// includes alignment padding.
void GCBuffer::Rewind() {
    const int used = static_cast<int>(mcurrent - mbegin);
    if (used > mpeak) mpeak = used;
    mcurrent = mbegin;
    mOverflowReported = false;
}

// --- fog and overrides -------------------------------------------------------------------------------

void RenderContextExtensionBase::SetFogEnable(bool on) {
    mFogEnable = on ? 1 : 0;
    EnactFogSettings();
}

void RenderContextExtensionBase::SetFogTableMode(FogTableMode mode) {
    mFogTableMode = mode;
    EnactFogSettings();
}

void RenderContextExtensionBase::SetFogStart(float start) {
    mFogStart = start;
    EnactFogSettings();
}

void RenderContextExtensionBase::SetFogEnd(float end) {
    mFogEnd = end;
    EnactFogSettings();
}

void RenderContextExtensionBase::SetFogColour(Colour colour) {
    mFogColour = colour;
    EnactFogSettings();
}

void RenderContextExtensionBase::SetFogRangeAdjustEnable(bool on) {
    mFogRangeAdjust = on ? 1 : 0;
    EnactFogSettings();
}

// Each fog setter ends here. Without an owner or a current view port the new value is merely
// stored.
void RenderContextExtensionBase::EnactFogSettings() const {
    if (!mpFogOwner) return;
    if (ViewPort* viewPort = mpFogOwner->GetCurrentViewPort()) viewPort->EnactFogSettings();
}

// The result is true whatever the override holds, as in the three getters below that return bool.
bool RenderContextExtensionBase::GetMipmapLODBiasOverride(float& bias) {
    bias = gMipmapLODBiasOverride;
    return true;
}

bool RenderContextExtensionBase::GetFilterModeOverride(FilterModeOverride& mode) {
    mode = gFilterModeOverride;
    return true;
}

bool RenderContextExtensionBase::GetAlphaWritesOverride(AlphaWritesOverride& writes) {
    writes = gAlphaWritesOverride;
    return true;
}

bool RenderContextExtensionBase::GetMipMapModeOverride(MipMapModeOverride& mode) {
    mode = gMipMapModeOverride;
    return true;
}

void RenderContextExtensionBase::GetMaxAnisotropyOverride(AnisotropyOverride& anisotropy) {
    anisotropy = gMaxAnisotropyOverride;
}

// --- view-port list ----------------------------------------------------------------------------------

ViewPort* RenderContextBase::NewViewPort() {
    ViewPort* viewPort = new ViewPort(this);
    if (!viewPort) {
        PrintMessage(0, "Prism::RenderContext: could not allocate a view port\n");
        return nullptr;
    }
    // From here on the context owns the view port: it is deleted through DeleteViewPort or with
    // the context.
    viewPort->mpNext = mpPrivate->mpViewPortList;
    mpPrivate->mpViewPortList = viewPort;
    return viewPort;
}

void RenderContextBase::DeleteViewPort(ViewPort* viewPort) {
    if (!viewPort) return;
    // Walking the links rather than the nodes lets the head be removed like any other entry.
    for (ViewPort** link = &mpPrivate->mpViewPortList; *link; link = &(*link)->mpNext) {
        if (*link == viewPort) {
            *link = viewPort->mpNext;
            break;
        }
    }
    // Every pointer to the view port kept here, in gpFirstViewPort and in the profiler is cleared
    // before the deletion.
    if (mpPrivate->mpCurrentViewPort == viewPort) mpPrivate->mpCurrentViewPort = nullptr;
    if (gpFirstViewPort == viewPort) gpFirstViewPort = nullptr;
    ProfilerRegion::ForgetViewPort(viewPort);
    delete viewPort;
}

// --- configuration -----------------------------------------------------------------------------------

void RenderContextExtension::SetRenderMode(GXRenderModeObj& mode, unsigned short overscanY) {
    // Keeps the address and makes no copy, so the mode object must outlive its use.
    gRenderMode = &mode;
    gOverScanYAdjust = overscanY;
}

void RenderContextExtension::SetVISize(int width, int height) {
    mpContext->mVIWidth = width;
    mpContext->mVIHeight = height;
}

void RenderContextExtension::SetVideoOrigin(int dx, int dy) {
    // The offsets are limited so that the origin stays within 0 to 80 and 0 to 32, which makes the
    // casts to u16 lossless: dx = -50 becomes -40 and x = 0, dx = 5 gives x = 45.
    dx = dx < -40 ? -40 : dx > 40 ? 40 : dx;
    dy = dy < -16 ? -16 : dy > 16 ? 16 : dy;
    const int x = 40 + dx;
    const int y = 16 + dy;
    RenderContext* c = mpContext;
    // With a render mode in place the new origin goes to the video interface at once; otherwise it
    // is kept in the context.
    if (c->mpRenderMode) {
        c->mpRenderMode->viXOrigin = static_cast<u16>(x);
        c->mpRenderMode->viYOrigin = static_cast<u16>(y);
        VIConfigure(c->mpRenderMode);
        VIFlush();
    } else {
        c->mVIXOrigin = x;
        c->mVIYOrigin = y;
    }
}

void RenderContextExtension::SetFifoSize(unsigned bytes) {
    // Ignored once the frame buffers are set up, because the destructor frees the FIFO memory with
    // mFifoSize, which must still be the allocated size.
    if (!gFrameBuffersInitialized) mpContext->mFifoSize = bytes;
}

void RenderContextExtension::SetVolatileBufferSize(unsigned bytes) {
    // Ignored as soon as either buffer exists; the destructor clears both pointers, after which a
    // new size is accepted again.
    if (!gVolatileBuffers[0] && !gVolatileBuffers[1]) gVolatileBufferSize = bytes;
}

void RenderContextExtension::SetScreenClearOptimization(bool on) {
    gDoScreenClear = on ? 1 : 0;
}

bool RenderContextExtension::GetScreenClearOptimization() const {
    return gDoScreenClear == 1;
}

void RenderContextExtension::GetXFBInformation(void*& xfb, GXRenderModeObj*& mode) const {
    xfb = mpContext->mpXFB;
    mode = mpContext->mpRenderMode;
}

// The bases receive the address of a context still under construction, so their constructors may
// keep it but must not rely on RenderContext's own members yet.
RenderContext::RenderContext(Device* device)
    : RenderContextBase(this, 0, this), RenderContextExtension(this, this), RenderContextPrivate(this, this),
      mpDevice(device) {}

void RenderContext::GetSize(float& width, float& height) const {
    width = mWidth;
    height = mHeight;
}

void RenderContext::SetSize(float width, float height) {
    mWidth = width;
    mHeight = height;
}

void RenderContext::SetZBufferDepth(int) {}

// The requested type is ignored and the result is 0 for all of them.
int RenderContext::SetDepthBufferType(DepthBufferType) {
    return 0;
}

void RenderContext::SetSyncToVBL(bool on) {
    mSyncToVBL = on;
    gUseVSyncCallback = on ? 1 : 0;
}

bool RenderContext::SetZWritesEnable(bool on) {
    mZWritesEnable = on;
    // The shared flag is set before SetRenderContextStates runs, so that the call finds the new
    // value.
    GeoPrimStateExtension::gZWritesEnable = on ? 1 : 0;
    GeoPrimStateExtension::SetRenderContextStates();
    return true;
}

RenderContext::~RenderContext() {
    // Nothing may read the memory freed below: the picture goes black and the video lets go of the
    // external frame buffer (from the next retrace on, before anything else can run), and the
    // commands not yet executed, the held display copy among them, are dropped.
    if (mpXFB || mpFifoMemory) {
        VISetBlack(TRUE);
        VISetNextFrameBuffer(nullptr);
        VIFlush();
    }
    if (mpFifoMemory) {
        GXAbortFrame();
        ResetGPBreakPoints();
    }
    // Iterates by reference so that the global pointers themselves become null. Data stuffing is
    // stopped before the memory goes, and msize is cleared only after PrismFree has used it.
    for (GCBuffer*& buffer : gVolatileBuffers) {
        if (!buffer) continue;
        if (gDataStuffing) RenderContextExtension::StopDataStuffing();
        if (buffer->mbegin) PrismFree(buffer->mbegin, buffer->msize);
        buffer->mbegin = buffer->mcurrent = nullptr;
        buffer->msize = 0;
        delete buffer;
        buffer = nullptr;
    }
    if (mpXFB) PrismFree(mpXFB, mXFBSize);
    mpXFB = nullptr;
    mXFBSize = 0;
    if (mpFifoMemory) {
        // Graphics calls made after this (a sprite released late) must not write into it.
        platform::gx_release_fifo();
        PrismFree(mpFifoMemory, mFifoSize);
    }
    mpFifoMemory = nullptr;
    mpFifo = nullptr;
    mpRenderMode = nullptr;
    // Lets SetFifoSize take effect again for a later context.
    gFrameBuffersInitialized = 0;
    gBeginEndNestLevel = 0; // a frame left open goes with the context
    // The base destructor that deletes the view ports does not touch this global, so it is dropped
    // here, while the view port can still be read for the comparison.
    if (gpFirstViewPort && gpFirstViewPort->mpRenderContext == this) gpFirstViewPort = nullptr;
}

} // namespace Prism
