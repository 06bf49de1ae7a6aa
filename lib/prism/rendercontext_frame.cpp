// The frame pipeline: BeginFrame and EndFrame, the end-of-frame break point and its release, the
// break-point ring, the per-frame buffers, data stuffing through the write-gather pipe, debug tokens.

#include "lib/prism/device.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/message.h"
#include "lib/prism/profiler.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/tar.h"
#include "lib/prism/viewport.h"

#include <algorithm>

namespace PrismInternal {

constinit int gBeginEndNestLevel = 0;
constinit unsigned gCurrentFrameNumber = 0;
constinit int gUseVSyncCallback = 0;
constinit int gDrawsDone = 0;
// Starts at 1 because no frame is in flight: with sync to retrace, ReleaseFrame then has nothing
// to release.
constinit int gEndFrameProcessed = 1;
constinit RenderContextPrivate::GPBreak gGPBreaklist[RenderContextPrivate::kBreakPoints] = {};
constinit int gGPBreakPointHead = 0;
constinit int gGPBreakPointTail = 0;
constinit int gBreakSet = 0;
constinit Prism::GCBuffer* gVolatileBuffers[2] = {nullptr, nullptr};
constinit int gCurrentVolatileBuffer = 0;
constinit unsigned gVolatileBufferSize = 0x10000;
constinit int gDataStuffing = 0;
constinit unsigned short gCurrentToken = kEndOfFrameToken;
constinit int gIsDebugTokenEnabled = 0;

// --- the break-point ring ----------------------------------------------------------------------------

bool RenderContextPrivate::GPBreak::SetGPBreak(unsigned userData, void (*callback)(unsigned)) {
    // The flush pushes out commands still in the write-gather pipe, so that the write pointer read
    // next lies behind everything queued so far.
    GXFlush();
    void* writePtr = nullptr;
    GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &writePtr);
    if (IsArmed()) {
        Prism::PrintMessage(0, "Prism: break point %d is still armed; the new one is refused\n",
                            static_cast<int>(this - gGPBreaklist));
        return false;
    }
    if (!writePtr) return false;
    mUserData = userData;
    mCallback = callback;
    // The release runs at interrupt level and uses the same address and flag. An interrupt between
    // the two steps could leave an armed entry that the hardware never stops at. User data and
    // callback are filled in first, so an armed entry is complete.
    const BOOL level = OSDisableInterrupts();
    mAddress = writePtr;
    // The hardware holds one break point. If one is already set, this entry waits in the ring
    // until ReleaseGPBreak moves the hardware on to it.
    if (!gBreakSet) {
        GXEnableBreakPt(writePtr);
        gBreakSet = 1;
    }
    OSRestoreInterrupts(level);
    return true;
}

bool RenderContextPrivate::GPBreak::ReleaseGPBreak(GPBreak& next) {
    if (!IsArmed()) return false;
    if (next.IsArmed()) {
        GXEnableBreakPt(next.mAddress);
        gBreakSet = 1;
    } else {
        GXDisableBreakPt();
        gBreakSet = 0;
    }
    mAddress = nullptr;
    return true;
}

void RenderContextPrivate::GPBreak::ProcessGPBreak() {
    if (mCallback) mCallback(mUserData);
}

bool RenderContextPrivate::SetGPBreakPoint(unsigned userData, void (*callback)(unsigned)) {
    // The head moves only on success. In a full ring it stays on the oldest armed entry, so
    // nothing is overwritten.
    if (!gGPBreaklist[gGPBreakPointHead].SetGPBreak(userData, callback)) return false;
    gGPBreakPointHead = (gGPBreakPointHead + 1) % kBreakPoints;
    return true;
}

void RenderContextPrivate::ReleaseGPBreakPoint() {
    const int next = (gGPBreakPointTail + 1) % kBreakPoints;
    if (gGPBreaklist[gGPBreakPointTail].ReleaseGPBreak(gGPBreaklist[next])) gGPBreakPointTail = next;
}

// Resets the bookkeeping alone: the hardware break point and the message queue are not touched
// here.
void RenderContextPrivate::ResetGPBreakPoints() {
    for (GPBreak& entry : gGPBreaklist)
        entry = GPBreak{};
    gGPBreakPointHead = gGPBreakPointTail = 0;
    gBreakSet = 0;
    gDrawsDone = 0;
    gEndFrameProcessed = 1;
}

// --- interrupt level -----------------------------------------------------------------------------------

void RenderContextPrivate::ProcessGPBreakPoint() {
    // Entries are armed in FIFO order, so the tail is the one the processor has stopped at. It
    // stays armed until ReleaseFrame frees it, which may be a retrace later.
    GPBreak& entry = gGPBreaklist[gGPBreakPointTail];
    if (entry.IsArmed()) entry.ProcessGPBreak();
}

void RenderContextPrivate::BreakPtCallback(unsigned) {
    if (gUseVSyncCallback) {
        gDrawsDone = 1; // held before the display copy until a retrace releases it
        return;
    }
    Prism::Device* device = Prism::Device::Get();
    ReleaseFrame(device ? device->GetCurrentRenderContext() : nullptr);
}

void RenderContextPrivate::ReleaseFrame(Prism::RenderContext* context) {
    // With sync to retrace, a repeated call must not free another break point or post a second
    // message for the same frame.
    if (gEndFrameProcessed && gUseVSyncCallback) return;
    gDrawsDone = 0;
    ReleaseGPBreakPoint(); // the processor goes on with the display copy
    // Set-up stores 1, so the first release brings it to 0 and shows the picture; later releases
    // find 0 and skip this.
    if (context && context->mBlackFrames > 0 && --context->mBlackFrames == 0) {
        VISetBlack(FALSE);
        VIFlush();
    }
    gEndFrameProcessed = 1;
    // An interrupt handler may not wait, hence the non-blocking send.
    OSSendMessage(&gMessageQueue, nullptr, OS_MESSAGE_NOBLOCK);
}

void RenderContextPrivate::ProcessEndFrame() {
    Prism::Device* device = Prism::Device::Get();
    ReleaseFrame(device ? device->GetCurrentRenderContext() : nullptr);
}

void RenderContextPrivate::VSyncCallback(u32) {
    // A retrace that comes before the processor reaches the break point does nothing, and the
    // frame waits for the next one.
    if (gDrawsDone) ProcessEndFrame();
}

void RenderContextPrivate::ReceiveToken(u16) {}

} // namespace PrismInternal

namespace Prism {

using namespace PrismInternal;

// --- frames ------------------------------------------------------------------------------------------

void RenderContext::BeginFrame() {
    ++gBeginEndNestLevel;
    // The CPU may have rewritten vertex and texture memory at the same addresses, so the processor
    // must not use what it cached from earlier frames.
    GXInvalidateVtxCache();
    GXInvalidateTexAll();
    DevicePrivate::SetCurrentRenderContext(this);
    GeoPrimStateExtension::gZWritesEnable = mZWritesEnable ? 1 : 0;
    GeoPrimStateExtension::gCullClockwise = mCullClockwise ? 1 : 0;
    GeoPrimStateExtension::SetRenderContextStates();
    if (gEnableDestinationAlpha) GXSetDither(mDither ? GX_TRUE : GX_FALSE);
    gpFirstViewPort = nullptr;
}

void RenderContext::EndFrame() {
    Profiler::ProcessProfile();

    // Motion blur: the previous frame over this one, then this one into the texture for the next.
    if (!mpMotionBlurTAR || !(mMotionBlurAmount > 0.0f)) {
        mMotionBlurValid = false;
    } else {
        // Blending before copying makes the trail build up: at alpha 112 a frame keeps about 0.44
        // of its weight one frame later and 0.19 after two.
        if (mMotionBlurValid) DrawMotionBlurPoly();
        const SHAPE* image = mpMotionBlurTAR->GetShape();
        const int scale = mMotionBlurHalfRes ? 2 : 1; // the copy halves the frame at half resolution
        // With a 640x448 frame and a 320x224 image at half resolution, the scale 2 gives min(640,
        // 640) by min(448, 448), the whole frame.
        const int width = std::min(static_cast<int>(mWidth), image->width * scale);
        const int height = std::min(static_cast<int>(mHeight), image->height * scale);
        SetEFBCopy(0, 0, width, height, image->width, image->height, GX_TF_RGB565, mMotionBlurHalfRes ? 1 : 0);
        GetEFBAsTAR(mpMotionBlurTAR, false, false, false);
        // While the first frame has not been released, the copy is made but not marked for
        // blending.
        if (mBlackFrames == 0) mMotionBlurValid = true;
    }

    // The clear in the display copy obeys the depth and colour write masks, so both must be on
    // here, whatever the last draw left behind.
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXSetColorUpdate(GX_TRUE);
    gUseVSyncCallback = mSyncToVBL ? 1 : 0;

    // One frame in flight: wait until the previous one has been released.
    OSMessage message;
    OSReceiveMessage(&gMessageQueue, &message, OS_MESSAGE_BLOCK);
    // Must come before the break point is armed. Set later, it could overwrite the 1 of a release
    // that had already happened; and a retrace finding the old 1 would skip the release, leaving
    // the next EndFrame waiting forever.
    gEndFrameProcessed = 0;

    GXSetDrawSync(kEndOfFrameToken);
    // The break point lies behind all drawing and ahead of the copy. There is one external frame
    // buffer, so the copy overwrites the picture on show and is held back until the release.
    RenderContextPrivate::SetGPBreakPoint(0, RenderContextPrivate::BreakPtCallback);
    GXCopyDisp(mpXFB, gDoScreenClear ? GX_TRUE : GX_FALSE);
    GXFlush();

    // The buffer rewound here was last written for the frame released above.
    gCurrentVolatileBuffer ^= 1;
    if (GCBuffer* buffer = gVolatileBuffers[gCurrentVolatileBuffer]) buffer->Rewind();

    --gBeginEndNestLevel;
    ++gCurrentFrameNumber;
}

// --- per-frame buffers, data stuffing, tokens --------------------------------------------------------

void RenderContextExtension::WaitForDrawsToComplete() {
    GXDrawDone();
    gCurrentFrameNumber += 5;
}

GCBuffer* RenderContextExtension::GetCurrentVolatileBuffer() {
    return gVolatileBuffers[gCurrentVolatileBuffer];
}

void RenderContextExtension::StartDataStuffing(void* dest, unsigned bytes) {
    // Pipe writes bypass the data cache, so old lines must go or they could hide or overwrite the
    // new data. Whole 32-byte lines are dropped, so `dest` and `bytes` should be multiples of 32.
    DCInvalidateRange(dest, bytes);
    if (gDataStuffing) StopDataStuffing();
    gDataStuffing = 1;
    GXRedirectWriteGatherPipe(dest);
}

void RenderContextExtension::StuffData(const void* src, unsigned bytes) {
    const unsigned char* p = static_cast<const unsigned char*>(src);
    // For example, 45 bytes go out as one block of 32, one of 8 and five single bytes.
    while (bytes >= 32) {
        GXWGFifo.write8(p);
        GXWGFifo.write8(p + 8);
        GXWGFifo.write8(p + 16);
        GXWGFifo.write8(p + 24);
        p += 32;
        bytes -= 32;
    }
    while (bytes >= 8) {
        GXWGFifo.write8(p);
        p += 8;
        bytes -= 8;
    }
    while (bytes > 0) {
        GXWGFifo.u8 = *p++;
        --bytes;
    }
}

void RenderContextExtension::StopDataStuffing() {
    // Until this call, GX commands would also land in the memory buffer instead of the FIFO.
    GXRestoreWriteGatherPipe();
    gDataStuffing = 0;
}

void RenderContextExtension::SetEFBCopy(int left, int top, int width, int height, int destWidth, int destHeight,
                                        GXTexFmt format, unsigned char mipmap) {
    // These calls only set the copy up; GetEFBAsTAR starts it. The source is in frame pixels, the
    // destination is the size after any halving.
    GXSetTexCopySrc(static_cast<u16>(left), static_cast<u16>(top), static_cast<u16>(width), static_cast<u16>(height));
    GXSetTexCopyDst(static_cast<u16>(destWidth), static_cast<u16>(destHeight), format, mipmap ? GX_TRUE : GX_FALSE);
}

bool RenderContextExtension::GetDebugTokenEnable() {
    return gIsDebugTokenEnabled != 0;
}

void RenderContextExtension::SendDebugToken() {
    // After 0xDFFF comes 0x8001 again. The start value 0x8000 fails the range test too, so the
    // end-of-frame token is never sent as a debug token.
    gCurrentToken = (gCurrentToken >= 0x8001 && gCurrentToken < 0xDFFF) ? static_cast<unsigned short>(gCurrentToken + 1)
                                                                         : static_cast<unsigned short>(0x8001);
    GXSetDrawSync(gCurrentToken);
}

} // namespace Prism
