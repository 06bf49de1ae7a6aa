// The frame pipeline on the virtual clock: one frame in flight, released at the retrace (or at
// the break point with sync to retrace off), the picture black until the first release, the
// break-point ring, the per-frame buffers and their checked reservation, data stuffing, tokens.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/geoprimstate.h"
#include "lib/prism/viewport.h"
#include "platform/vi/vi_host.h"
#include "tests/support/console_test.h"

#include <cstring>
#include <vector>

namespace prism_test {
namespace {

using namespace PrismInternal;

// The tests step the pipeline by hand: Frame() runs one frame, sleep_ticks or NextRetrace lets the
// clock reach the next interrupt, and then the PrismInternal globals, the context's fields and the
// journal text are compared. What each check sees depends on how far the clock has moved by then.
class Frames : public DeviceTest {
protected:
    // One frame: begin, end; answers the console time EndFrame waited.
    OSTime Frame() {
        context->BeginFrame();
        // Read after BeginFrame, so time spent there does not count towards the wait.
        const OSTime before = OSGetTime();
        context->EndFrame();
        return OSGetTime() - before;
    }
};

TEST_F(Frames, TheFirstEndFrameDoesNotWaitThenOneFrameIsInFlight) {
    const OSTime period = platform::vi_retrace_period(VI_NTSC);
    EXPECT_EQ(Frame(), 0) << "the message posted at set-up";
    EXPECT_TRUE(platform::gx_held_at_break()) << "the display copy waits for the retrace";
    console_test::sleep_ticks(1); // the break-point interrupt
    // Reaching the break point and releasing the frame are separate stages: after this tick
    // gDrawsDone is 1 while gEndFrameProcessed is still 0, because no retrace has come yet.
    EXPECT_EQ(gDrawsDone, 1);
    EXPECT_EQ(gEndFrameProcessed, 0);

    // The second frame ends only once the first has been released at a retrace.
    const u32 retraces = VIGetRetraceCount();
    const OSTime waited = Frame();
    // The next retrace is at most one period away, which bounds the wait; the retrace count below
    // confirms that exactly one went by.
    EXPECT_GT(waited, 0);
    EXPECT_LE(waited, period);
    EXPECT_EQ(VIGetRetraceCount(), retraces + 1);
    EXPECT_EQ(gEndFrameProcessed, 0) << "the second frame is the one in flight now";

    // The first frame's journal: the token, the break point, and the copy only after the release.
    const std::string text = Take(GXJ_TOKEN | GXJ_BREAK | GXJ_COPY_DISP);
    // find answers the first match, so these positions belong to the first frame although the text
    // holds two tokens. Only copy is checked against npos: npos is the largest size_t, so a
    // missing token, armed or hit makes one of the comparisons below fail by itself.
    const size_t token = text.find("token 0x8000");
    const size_t armed = text.find("break armed");
    const size_t hit = text.find("break hit");
    const size_t copy = text.find("copy disp xfb+0x0");
    ASSERT_NE(copy, std::string::npos) << text;
    EXPECT_LT(token, armed) << text;
    EXPECT_LT(armed, hit) << text;
    EXPECT_LT(hit, copy) << text;
    EXPECT_EQ(CountOf(text, "token 0x8000"), 2u);
}

TEST_F(Frames, ThePictureIsBlackUntilTheFirstRelease) {
    EXPECT_EQ(context->mBlackFrames, 1);
    Frame();
    NextRetrace();
    EXPECT_TRUE(platform::vi_showing_black()) << "released at this retrace; shown from the next";
    // The count drops at the release, one retrace before the picture comes on, so mBlackFrames at
    // 0 does not yet mean that the frame is visible.
    EXPECT_EQ(context->mBlackFrames, 0);
    NextRetrace();
    EXPECT_FALSE(platform::vi_showing_black());
    EXPECT_EQ(VIGetCurrentFrameBuffer(), context->mpXFB);
}

TEST_F(Frames, WithoutSyncToRetraceAFrameIsReleasedAtTheBreakPoint) {
    context->SetSyncToVBL(false);
    const u32 retraces = VIGetRetraceCount();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Frame(), 0) << "frame " << i;
    EXPECT_EQ(VIGetRetraceCount(), retraces);
    EXPECT_EQ(gDrawsDone, 0);
    // gDrawsDone at 0 shows that no break point has been handled so far; this one tick is enough
    // for all five pending frames to be copied.
    console_test::sleep_ticks(1);
    EXPECT_EQ(journal.count(GXJ_COPY_DISP), 5u) << "every frame released and copied";
    EXPECT_FALSE(platform::gx_held_at_break());
}

TEST_F(Frames, FrameStateMovesAtEachEnd) {
    const unsigned frameNumber = gCurrentFrameNumber;
    const int buffer = gCurrentVolatileBuffer;
    context->BeginFrame();
    EXPECT_EQ(gBeginEndNestLevel, 1);
    EXPECT_EQ(device->GetCurrentRenderContext(), context);
    context->EndFrame();
    EXPECT_EQ(gBeginEndNestLevel, 0);
    EXPECT_EQ(gCurrentFrameNumber, frameNumber + 1);
    EXPECT_EQ(gCurrentVolatileBuffer, buffer ^ 1);
    Prism::RenderContextExtension::WaitForDrawsToComplete();
    // One step came from EndFrame above and five more from WaitForDrawsToComplete, so a frame
    // number held across that call is out of date afterwards.
    EXPECT_EQ(gCurrentFrameNumber, frameNumber + 6);
    EXPECT_FALSE(platform::gx_held_at_break()) << "released by a retrace meanwhile";
}

TEST_F(Frames, BeginFrameForgetsTheFirstViewPortAndReappliesTheFrameStates) {
    Prism::ViewPort* viewPort = context->NewViewPort();
    viewPort->SetShape(0, 0, 640, 448, 0, 1);
    context->BeginFrame();
    viewPort->BeginView();
    viewPort->EndView();
    EXPECT_EQ(gpFirstViewPort, viewPort);
    // Not set again in this test: the update=0 expected from the next BeginFrame shows that the
    // setting outlives the frame it was made in.
    context->SetZWritesEnable(false);
    EXPECT_EQ(Prism::GeoPrimStateExtension::gZWritesEnable, 0);
    context->EndFrame();
    NextRetrace(); // released: the processor runs what follows
    Prism::GeoPrimState culled;
    culled.SetCullEnable(true);
    // Makes Use send the whole state again; Take then empties the journal, so the text compared
    // below comes from BeginFrame.
    Prism::GeoPrimStateExtension::gStateInitialized = 0;
    culled.Use();
    Take();
    // This changes the context alone; gCullClockwise takes the value over in BeginFrame, so the
    // new direction counts from the next frame.
    context->mCullClockwise = true;
    context->BeginFrame();
    EXPECT_EQ(gpFirstViewPort, nullptr);
    EXPECT_EQ(Prism::GeoPrimStateExtension::gCullClockwise, 1);
    EXPECT_EQ(Take(GXJ_STATE), "bp texinvalidate\n"
                               "bp cull front\n" // the last state's culling, clockwise for this frame
                               "bp zmode compare=1 lequal update=0\n"
                               "bp colorupdate 1\n");
    context->EndFrame();
}

TEST_F(Frames, PerFrameBuffersAlternateAndRecordTheirPeakWhenRewound) {
    Prism::GCBuffer* first = Prism::RenderContextExtension::GetCurrentVolatileBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->msize, 0x8000u);
    EXPECT_NE(first->Reserve(100), nullptr);
    EXPECT_EQ(first->mcurrent - first->mbegin, 100);
    EXPECT_NE(first->Reserve(10), nullptr);
    // The start is rounded up, not the end: 100 becomes 128, and 128 + 10 gives 138. Padding is
    // therefore added by the next reservation.
    EXPECT_EQ(first->mcurrent - first->mbegin, 138) << "aligned to 32 first";
    EXPECT_EQ(first->mpeak, 0) << "not while written";
    Frame();
    Prism::GCBuffer* second = Prism::RenderContextExtension::GetCurrentVolatileBuffer();
    EXPECT_NE(second, first);
    EXPECT_EQ(first->mcurrent - first->mbegin, 138) << "kept until its frame is released";
    // The second EndFrame brings the first buffer round again, already rewound, with its 138 bytes
    // noted as the peak. A pointer from Reserve must not be used beyond this point.
    Frame();
    EXPECT_EQ(Prism::RenderContextExtension::GetCurrentVolatileBuffer(), first);
    EXPECT_EQ(first->mcurrent, first->mbegin);
    EXPECT_EQ(first->mpeak, 138);
}

TEST_F(Frames, AReservationThatDoesNotFitIsRefusedAndReportedOncePerFrame) {
    Prism::GCBuffer* buffer = Prism::RenderContextExtension::GetCurrentVolatileBuffer();
    // A known fill makes a stray write by a refused reservation visible in the loop below.
    std::memset(buffer->mbegin, 0xAB, buffer->msize);
    // Leaves the position at 0x7F01, which the next reservation rounds up to 0x7F20. That leaves
    // 0xE0 bytes of 0x8000: 0xE0 fits to the last byte, and 0xE1 would end at 0x8001.
    ASSERT_NE(buffer->Reserve(0x7F01), nullptr);
    unsigned char* before = buffer->mcurrent;
    StdoutCapture out;
    void* tooLarge = buffer->Reserve(0x100);
    void* pastTheEndOnceAligned = buffer->Reserve(0xE1);
    // In 32 bits 0x7F20 + 0xFFFFFFFF comes to 0x7F1F, which looks smaller than the buffer, so a
    // check of the plain sum would let it through.
    void* wrapping = buffer->Reserve(0xFFFFFFFFu);
    std::string reports = out.Take();
    // Results are checked after the capture has been taken, so that GoogleTest's own failure text
    // on stdout cannot end up in the reports being counted.
    EXPECT_EQ(tooLarge, nullptr);
    EXPECT_EQ(pastTheEndOnceAligned, nullptr) << "0x7F01 + 0xE1 is the end exactly, but not after aligning";
    EXPECT_EQ(wrapping, nullptr) << "no wrap-around";
    EXPECT_EQ(buffer->mcurrent, before) << "nothing moves";
    EXPECT_EQ(CountOf(reports, "do not fit"), 1u) << reports;
    for (unsigned i = 0; i < buffer->msize; ++i)
        ASSERT_EQ(buffer->mbegin[i], 0xAB) << "nothing is written, at " << i;
    EXPECT_NE(buffer->Reserve(0xE0), nullptr) << "up to the end exactly";
    EXPECT_EQ(buffer->mcurrent, buffer->mbegin + buffer->msize);
    // Rewinding also allows the next report. 0x8001 is one byte more than the whole buffer, so it
    // is refused even when the buffer is empty.
    buffer->Rewind();
    StdoutCapture next;
    void* nextFrame = buffer->Reserve(0x8001);
    reports = next.Take();
    EXPECT_EQ(nextFrame, nullptr);
    EXPECT_EQ(CountOf(reports, "do not fit"), 1u) << "reported again in the next frame";
}

TEST_F(Frames, StuffDataWritesBurstsThenEightByteWritesThenBytes) {
    Prism::GCBuffer* buffer = Prism::RenderContextExtension::GetCurrentVolatileBuffer();
    // 64 bytes are reserved and cleared for 45 of data, so that dest[45] shows a write past the
    // end; the source bytes run from 1 to 45 and are never 0.
    unsigned char* dest = static_cast<unsigned char*>(buffer->Reserve(64));
    std::memset(dest, 0, 64);
    unsigned char source[45];
    for (int i = 0; i < 45; ++i)
        source[i] = static_cast<unsigned char>(i + 1);
    journal.name_region(buffer->mbegin, buffer->msize, "volatile");
    // 45 splits into 32 + 8 + 5: the burst is four 8-byte writes, the next 8 bytes are one more,
    // and the last 5 go out singly.
    Prism::RenderContextExtension::StartDataStuffing(dest, 45);
    EXPECT_EQ(gDataStuffing, 1);
    Prism::RenderContextExtension::StuffData(source, 45);
    Prism::RenderContextExtension::StopDataStuffing();
    EXPECT_EQ(gDataStuffing, 0);
    EXPECT_EQ(std::memcmp(dest, source, 45), 0);
    EXPECT_EQ(dest[45], 0);
    const auto pipes = journal.select(GXJ_WGPIPE);
    ASSERT_EQ(pipes.size(), 1u);
    EXPECT_EQ(pipes[0]->b, 45u);
    EXPECT_EQ(pipes[0]->words, (std::vector<u32>{5, 0, 0, 5})) << "byte writes, then 8-byte writes: 4 + 1";
}

TEST_F(Frames, DebugTokensWrapFromDFFFTo8001) {
    gCurrentToken = 0xDFFE;
    // The token is advanced before it is sent, so 0xDFFE itself does not appear. The wrap lands on
    // 0x8001 and skips 0x8000, which the frames themselves send.
    Prism::RenderContextExtension::SendDebugToken();
    Prism::RenderContextExtension::SendDebugToken();
    Prism::RenderContextExtension::SendDebugToken();
    EXPECT_EQ(Take(GXJ_TOKEN), "token 0xdfff\ntoken 0x8001\ntoken 0x8002\n");
    // The tokens went out although the switch is off: SendDebugToken does not depend on it.
    EXPECT_FALSE(Prism::RenderContextExtension::GetDebugTokenEnable());
    // The token is a global, so it is put back for whatever runs next.
    gCurrentToken = kEndOfFrameToken;
}

TEST_F(Frames, AnArmedBreakPointEntryIsNeverOverwritten) {
    // Filling every entry brings the head round to 0, where the oldest entry is still armed. Its
    // user data is 0, so the 999 tried next would show if it were overwritten.
    for (int i = 0; i < RenderContextPrivate::kBreakPoints; ++i)
        ASSERT_TRUE(RenderContextPrivate::SetGPBreakPoint(unsigned(i), nullptr)) << i;
    EXPECT_EQ(gGPBreakPointHead, 0);
    void* armed = gGPBreaklist[0].mAddress;
    StdoutCapture out;
    const bool set = RenderContextPrivate::SetGPBreakPoint(999, nullptr);
    const std::string reports = out.Take();
    EXPECT_FALSE(set);
    EXPECT_NE(reports.find("still armed"), std::string::npos) << reports;
    EXPECT_EQ(gGPBreaklist[0].mAddress, armed);
    EXPECT_EQ(gGPBreaklist[0].mUserData, 0u);
    EXPECT_EQ(gGPBreakPointHead, 0);
    // Releasing walks the ring: each release moves the hardware break point to the next entry.
    RenderContextPrivate::ReleaseGPBreakPoint();
    EXPECT_EQ(gGPBreakPointTail, 1);
    // The remaining entries are still armed, so the break point stays set.
    EXPECT_EQ(gBreakSet, 1);
    RenderContextPrivate::ResetGPBreakPoints();
    GXDisableBreakPt();
    EXPECT_EQ(gGPBreakPointTail, 0);
}

TEST_F(Frames, ReleasingAFreeEntryFails) {
    RenderContextPrivate::GPBreak entry, next;
    EXPECT_FALSE(entry.ReleaseGPBreak(next));
    const int tail = gGPBreakPointTail;
    // With nothing armed the tail must stay put; moving it would put it out of step with the head.
    RenderContextPrivate::ReleaseGPBreakPoint();
    EXPECT_EQ(gGPBreakPointTail, tail);
}

} // namespace
} // namespace prism_test
