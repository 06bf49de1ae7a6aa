// SetupFrameBuffers: the video mode, the external frame buffer, and (once) the FIFO, the per-frame
// buffers, the interrupt callbacks and the message queue.

#include "lib/prism/geoprimstate.h"
#include "lib/prism/message.h"
#include "lib/prism/rendercontext.h"

#include "lib/system/mem.h"

#include <cstdio>

namespace Prism {

using namespace PrismInternal;

namespace {

// A set-up the video or the library cannot work with: a wrong configuration, not bad data.
[[noreturn]] void Stop(const char* message) {
    PrintMessage(0, "%s", message);
    OSPanic(__FILE__, __LINE__, "%s", message);
}

const char* ModeMessage(u32 tvFormat) {
    switch (tvFormat) {
    case VI_NTSC:
        return "VI_NTSC\n";
    case VI_PAL:
        return "VI_PAL\n";
    case VI_MPAL:
        return "VI_MPAL\n";
    default:
        return nullptr;
    }
}

// The buffer object and its memory; stops the program when either cannot be allocated.
GCBuffer* MakeVolatileBuffer(bool second) {
    GCBuffer* buffer = new GCBuffer("Prism::GCBuffer");
    void* memory = buffer ? PrismMalloc(gVolatileBufferSize, "Prism::GCBuffer::mbegin") : nullptr;
    if (!memory) {
        char text[160];
        std::snprintf(text, sizeof text,
                      second ? "RenderContext::SetupFrameBuffers() - Could not allocate a second GCBuffer of size "
                               "%d for volatile data\n"
                             : "RenderContext::SetupFrameBuffers() - Could not allocate a GCBuffer of size %d "
                               "for volatile data\n",
                      static_cast<int>(gVolatileBufferSize));
        Stop(text);
    }
    buffer->mbegin = buffer->mcurrent = static_cast<unsigned char*>(memory);
    buffer->msize = gVolatileBufferSize;
    return buffer;
}

} // namespace

void RenderContext::SetupFrameBuffers() {
    // 1. The video mode: the one the game set, or the console's TV format's.
    const GXRenderModeObj* source = gRenderMode;
    u16 adjustment = gOverScanYAdjust;
    if (!source) {
        switch (VIGetTvFormat()) {
        case VI_NTSC:
            source = &GXNtsc480IntDf;
            adjustment = 16;
            break;
        case VI_PAL:
            source = &GXPal528IntDf;
            adjustment = 0;
            break;
        case VI_MPAL:
            source = &GXMpal480IntDf;
            adjustment = 16;
            break;
        default:
            Stop("Invalid TV format\n");
        }
    }
    if (const char* message = ModeMessage(u32(source->viTVmode) >> 2)) PrintMessage(0, "%s", message);

    // 2-4. A private copy adjusted for overscan, the picture black until the first frame is done,
    // and the forced video size and origin.
    GXAdjustForOverscan(source, &mRenderMode, 0, adjustment);
    mpRenderMode = &mRenderMode;
    VISetBlack(TRUE);
    mBlackFrames = 1;
    if (mVIWidth != -1) mRenderMode.viWidth = static_cast<u16>(mVIWidth);
    if (mVIHeight != -1) {
        mRenderMode.viHeight = static_cast<u16>(mVIHeight);
        mRenderMode.xfbHeight = static_cast<u16>(mVIHeight);
    }
    if (mVIXOrigin != -1) mRenderMode.viXOrigin = static_cast<u16>(mVIXOrigin);
    if (mVIYOrigin != -1) mRenderMode.viYOrigin = static_cast<u16>(mVIYOrigin);

    // 5. The frame buffer must fit the video.
    const u16 width = static_cast<u16>(static_cast<int>(mWidth));
    const u16 height = static_cast<u16>(static_cast<int>(mHeight));
    if (width > mRenderMode.viWidth)
        Stop("Error : Width of frame buffer set by RenderContext::SetSize() must not exceed the width of the VI.\n");
    mRenderMode.fbWidth = width;
    if (height > mRenderMode.xfbHeight)
        Stop("Error : Height of frame buffer set by RenderContest::SetSize() must be less than the external frame "
             "buffer height.\n");
    if (height < 128) Stop("Error : The height of the frame buffer must be a minimum of 128 pixels\n");
    if (height & 1) Stop("Error : The height of the frame buffer must a multiple of 2 (i.e. an even number)\n");
    mRenderMode.efbHeight = height;

    // 6. One external frame buffer, kept while it is large enough.
    const u16 paddedWidth = static_cast<u16>((mRenderMode.fbWidth + 15) & ~15);
    const unsigned xfbSize = unsigned(paddedWidth) * mRenderMode.xfbHeight * 2;
    if (mpXFB && mXFBSize < xfbSize) {
        // The frame in flight copies into the old buffer and the video shows it: let both finish
        // with it before it goes.
        GXDrawDone();
        VISetNextFrameBuffer(nullptr);
        VIFlush();
        PrismFree(mpXFB, mXFBSize);
        mpXFB = nullptr;
        mXFBSize = 0;
    }
    if (!mpXFB) {
        mpXFB = PrismMalloc(xfbSize, "FrameBuffer");
        if (!mpXFB) Stop("RenderContext::SetupFrameBuffers() - Could not allocate the external frame buffer\n");
        MEM_fill(mpXFB, static_cast<int>(0x10801080u), static_cast<int>(xfbSize)); // black, Y0 U Y1 V
        DCStoreRange(mpXFB, xfbSize);
        mXFBSize = xfbSize;
    }

    // 7.
    VIConfigure(mpRenderMode);

    // 8. The FIFO, per-frame buffers, callbacks and queue are made once.
    if (!gFrameBuffersInitialized) {
        mpFifoMemory = PrismMalloc(mFifoSize, "FIFO");
        if (!mpFifoMemory) Stop("RenderContext::SetupFrameBuffers() - Could not allocate the FIFO\n");
        DCInvalidateRange(mpFifoMemory, mFifoSize);
        mpFifo = GXInit(mpFifoMemory, mFifoSize);
        // The processor starts from its defaults: what the primitive state remembers of it is gone.
        Prism::GeoPrimStateExtension::gStateInitialized = 0;
        Prism::GeoPrimStateExtension::gVertexFormat = 0;
        Prism::GeoPrimStateExtension::gVertexDataType = 0;
        GXSetMisc(GX_MT_XF_FLUSH, 8);
        GXSetDispCopyGamma(static_cast<GXGamma>(mGamma));

        PrintMessage(1, "Using a double buffered volatile buffer of size %i each\n",
                     static_cast<int>(gVolatileBufferSize));
        if (!gVolatileBuffers[0]) gVolatileBuffers[0] = MakeVolatileBuffer(false);
        if (!gVolatileBuffers[1]) gVolatileBuffers[1] = MakeVolatileBuffer(true);
        GetCurrentVolatileBuffer()->Rewind();

        GXSetCopyClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);

        VISetPostRetraceCallback(VSyncCallback);
        GXSetDrawSyncCallback(ReceiveToken);
        GXSetBreakPtCallback(ProcessGPBreakPoint);

        if (gVSyncCallbackRefCount == 0) {
            // The first EndFrame finds this message and does not wait.
            OSInitMessageQueue(&gMessageQueue, gMessages, 1);
            OSSendMessage(&gMessageQueue, nullptr, OS_MESSAGE_NOBLOCK);
        }
        ++gVSyncCallbackRefCount;
    }

    // 9. Viewport, scissor and display copy for this size.
    GXRenderModeObj& m = mRenderMode;
    GXSetViewport(0.0f, 0.0f, m.fbWidth, m.xfbHeight, 0.0f, 1.0f);
    GXSetScissor(0, 0, m.fbWidth, m.efbHeight);
    GXSetDispCopySrc(0, 0, paddedWidth, m.efbHeight);
    GXSetDispCopyDst(paddedWidth, m.xfbHeight);
    GXSetDispCopyYScale(GXGetYScaleFactor(m.efbHeight, m.xfbHeight));
    GXSetCopyFilter(m.aa, m.sample_pattern, GX_TRUE, m.vfilter);

    // 10. Pixel format.
    if (m.aa) {
        GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
        mColourBits = mDepthBits = 16;
    } else {
        if (gEnableDestinationAlpha) {
            GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
            GXSetDither(mDither ? GX_TRUE : GX_FALSE);
        } else {
            GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        }
        mColourBits = mDepthBits = 24;
    }

    // 11. The first copy clears the embedded frame buffer; the video shows the (black) buffer.
    GXCopyDisp(mpXFB, GX_TRUE);
    VISetNextFrameBuffer(mpXFB);
    VIFlush();
    VIWaitForRetrace();
    VIWaitForRetrace();
    gFrameBuffersInitialized = 1;
}

} // namespace Prism
