// The device and the render context's configuration and frame buffers: registrations with the
// dynamic loader, the context list, the video origin, the FIFO size, the video modes of the three
// TV formats, the stops of a wrong set-up, the external frame buffer kept or replaced, and what
// destruction leaves behind.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/message.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/viewport.h"
#include "platform/vi/vi_host.h"

#include <cstring>

namespace prism_test {
namespace {

using namespace PrismInternal;

// Drives the device and its render context through set-up, reconfiguration and destruction, and
// compares the state they leave with the video interface, the graphics processor and a ledger of
// allocations. Most tests start from a device and context already set up by the fixture; the mode
// tests tear that down and build their own for each TV format, and the death test builds one
// inside the dying process. Settings such as size and origin are given to the context first and
// take effect in SetupFrameBuffers, which may be called again.
void RenderNothing(Prism::GeoPrim*) {}
const char* const kTestFieldNames[] = {"Vertices", nullptr};
const int kTestFieldSizes[] = {12};
// Constructed before the tests run, so the method exists when a device is initialised. The first
// test looks it up by this name and expects this object's address.
Prism::RenderMethod rm_DeviceTestMethod(RenderNothing, kTestFieldNames, kTestFieldSizes, "DeviceTestMethod");

// Same order as the expected array in the test below, which pairs the two by index.
const char* const kMatrixNames[] = {
    "Prism::ViewPort::gpProjectionMatrix",     "Prism::ViewPort::gpViewMatrix",
    "Prism::ViewPort::gpModelMatrix",          "Prism::ViewPort::gpModelViewMatrix",
    "Prism::ViewPort::gpViewProjectionMatrix", "Prism::ViewPort::gpModelViewProjectionMatrix",
};

using Device = DeviceTest;

TEST_F(Device, InitRegistersMatricesAndRenderMethodsAndDestructionRemovesThem) {
    bool found = false;
    EXPECT_EQ(Prism::DynamicLoader::GetRegisteredVar("DeviceTestMethod", found), &rm_DeviceTestMethod);
    EXPECT_TRUE(found);
    Prism::GlobalMatrix* const expected[] = {&gGlobalProjectionMatrix,     &gGlobalViewMatrix,
                                             &gGlobalModelMatrix,          &gGlobalModelViewMatrix,
                                             &gGlobalViewProjectionMatrix, &gGlobalModelViewProjectionMatrix};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Prism::DynamicLoader::GetRegisteredVar(kMatrixNames[i], found), expected[i]) << kMatrixNames[i];
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(Prism::ViewPort::gpProjectionMatrix, &gGlobalProjectionMatrix);
    EXPECT_EQ(Prism::ViewPort::gpViewProjectionMatrix, &gGlobalViewProjectionMatrix);
    EXPECT_EQ(Prism::ViewPort::gpModelViewProjectionMatrix, &gGlobalModelViewProjectionMatrix);
    EXPECT_EQ(Prism::Device::Get(), device);

    // Deletes the device early, so the lookups that follow see what destruction itself removed.
    DeleteDevice();
    EXPECT_EQ(Prism::DynamicLoader::GetRegisteredVar("DeviceTestMethod", found), nullptr);
    EXPECT_FALSE(found);
    for (const char* name : kMatrixNames) {
        Prism::DynamicLoader::GetRegisteredVar(name, found);
        EXPECT_FALSE(found) << name;
    }
    EXPECT_EQ(Prism::Device::Get(), nullptr) << "the callbacks must not reach a deleted device";
}

// Get returns host floats, while the stored bytes keep the console's order. 1.0f is 3F800000, so
// the first element must begin with 3F 80 in memory; a little-endian store would begin with 00 00.
TEST_F(Device, TheGlobalProjectionMatrixStartsAsTheIdentity) {
    const MATRIX4 m = gGlobalProjectionMatrix.Get();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
    const u8* raw = reinterpret_cast<const u8*>(&gGlobalProjectionMatrix);
    EXPECT_EQ(raw[0], 0x3F) << "big-endian";
    EXPECT_EQ(raw[1], 0x80);
}

TEST_F(Device, DeletingTheOnlyContextLeavesNoneCurrent) {
    EXPECT_EQ(device->GetCurrentRenderContext(), context);
    EXPECT_EQ(device->GetCurrentContext(), context);
    device->DeleteRenderContext(context);
    // The fixture's pointer would otherwise still refer to the deleted context.
    context = nullptr;
    EXPECT_EQ(device->GetCurrentRenderContext(), nullptr);
    EXPECT_EQ(device->GetCurrentContext(), nullptr);
    EXPECT_EQ(device->mPrivate.mpContextList, nullptr);
}

// The list runs from second to context. Removing its head must leave context as the head with no
// successor, and current again through both getters.
TEST_F(Device, DeletingTheCurrentContextMakesTheNextScreenContextCurrent) {
    Prism::RenderContext* second = device->NewRenderContext();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(device->GetCurrentRenderContext(), second) << "a new context is made current";
    EXPECT_EQ(device->mPrivate.mpContextList, second) << "newest first";
    device->DeleteRenderContext(second);
    EXPECT_EQ(device->GetCurrentRenderContext(), context);
    EXPECT_EQ(device->GetCurrentContext(), context);
    EXPECT_EQ(device->mPrivate.mpContextList, context);
    EXPECT_EQ(context->mpNextContext, nullptr);
}

// The arguments are offsets from a base origin of 40, 16, and the sum is clamped. On a context not
// yet set up, 100 gives 140 and is cut to 80, -50 gives -34 and is raised to 0, and 16 gives 32.
TEST_F(Device, VideoOriginIsClampedAndGoesIntoTheActiveModeAfterSetUp) {
    Prism::RenderContext* fresh = device->NewRenderContext();
    fresh->SetVideoOrigin(100, -50);
    EXPECT_EQ(fresh->mVIXOrigin, 80);
    EXPECT_EQ(fresh->mVIYOrigin, 0);
    fresh->SetVideoOrigin(-40, 16);
    EXPECT_EQ(fresh->mVIXOrigin, 0);
    EXPECT_EQ(fresh->mVIYOrigin, 32);
    device->DeleteRenderContext(fresh);

    // After set-up the same sums go into the active mode: 40 - 100 is raised to 0 and 16 + 3 gives
    // 19. The forced value stays at -1, its mark for not set.
    context->SetVideoOrigin(-100, 3);
    EXPECT_EQ(context->mRenderMode.viXOrigin, 0);
    EXPECT_EQ(context->mRenderMode.viYOrigin, 19);
    EXPECT_EQ(context->mVIXOrigin, -1) << "after set-up the active mode changes, not the forced value";
}

// The FIFO and the two volatile buffers are allocated at the first set-up, so later size requests
// must leave the recorded sizes alone; otherwise these would no longer match the blocks. The
// second set-up must not allocate them again either.
TEST_F(Device, FifoSizeAfterTheFirstSetUpChangesNothing) {
    EXPECT_EQ(ledger->Bytes("FIFO"), 0x40000u);
    context->SetFifoSize(0x10000);
    EXPECT_EQ(context->mFifoSize, 0x40000u);
    context->SetVolatileBufferSize(0x100);
    EXPECT_EQ(gVolatileBufferSize, 0x8000u) << "the buffers exist already";
    {
        StdoutCapture quiet;
        context->SetupFrameBuffers();
    }
    EXPECT_EQ(ledger->Count("FIFO"), 1);
    EXPECT_EQ(ledger->Bytes("FIFO"), 0x40000u);
    EXPECT_EQ(ledger->Count("Prism::GCBuffer::mbegin"), 2);
}

// The fields up to the size are the input, message is the first line set-up prints, and the rest
// is the expected mode. With setMode false the test forces nothing and set-up picks the mode from
// the TV format.
struct ModeCase {
    const char* name;
    u32 tvFormat;
    bool setMode; // the mode given as the screen gives it, or chosen from the TV format
    float width, height;
    const char* message;
    u16 fbWidth, efbHeight, xfbHeight, viWidth, viHeight, viXOrigin, viYOrigin;
};

class Modes : public DeviceTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(Modes, SetUpForTheTvFormat) {
    const ModeCase& c = GetParam();
    // The TV format has to be in place before a context is made, so the fixture's device is
    // dropped and the video restarted for each case.
    DeleteDevice();
    StartVideo(c.tvFormat);
    MakeContext(c.width, c.height);
    if (c.setMode) {
        switch (c.tvFormat) {
        case VI_PAL:
            context->SetRenderMode(GXPal528IntDf, 0);
            // Only this case forces a video width different from the frame buffer's: 512 pixels
            // are shown 660 wide. The offset of -10 moves the origin from 40 to 30.
            context->SetVISize(660, int(c.height));
            context->SetVideoOrigin(-10, 0);
            break;
        case VI_NTSC:
            context->SetRenderMode(GXNtsc480IntDf, 16);
            context->SetVISize(int(c.width), int(c.height));
            context->SetVideoOrigin(0, 0);
            break;
        default:
            context->SetRenderMode(GXMpal480IntDf, 16);
            context->SetVISize(int(c.width), int(c.height));
            context->SetVideoOrigin(0, 0);
            break;
        }
    }
    StdoutCapture out;
    context->SetupFrameBuffers();
    EXPECT_EQ(out.Take(), std::string(c.message) + "Using a double buffered volatile buffer of size 32768 each\n");

    const GXRenderModeObj& m = context->mRenderMode;
    // The context works from its own copy of the mode, which is what later origin changes write
    // to.
    EXPECT_EQ(context->mpRenderMode, &context->mRenderMode);
    // The low two bits hold the scan mode; shifting them off leaves the TV format.
    EXPECT_EQ(m.viTVmode >> 2, c.tvFormat);
    EXPECT_EQ(m.fbWidth, c.fbWidth);
    EXPECT_EQ(m.efbHeight, c.efbHeight);
    EXPECT_EQ(m.xfbHeight, c.xfbHeight);
    EXPECT_EQ(m.viWidth, c.viWidth);
    EXPECT_EQ(m.viHeight, c.viHeight);
    EXPECT_EQ(m.viXOrigin, c.viXOrigin);
    EXPECT_EQ(m.viYOrigin, c.viYOrigin);
    EXPECT_EQ(context->mColourBits, 24);

    // One black external frame buffer of the padded width.
    const unsigned size = ((c.fbWidth + 15u) & ~15u) * c.xfbHeight * 2;
    // The width is rounded up to a multiple of 16 and each pixel takes two bytes: 640 by 448 needs
    // 573,440 bytes, 512 by 528 needs 540,672.
    EXPECT_EQ(context->mXFBSize, size);
    EXPECT_EQ(ledger->Bytes("FrameBuffer"), size);
    const u8* xfb = static_cast<const u8*>(context->mpXFB);
    // Luma 10 with chroma 80 is black in the buffer's YUV format; zero bytes would not be.
    // Checking the first and last pairs shows the fill reaches both ends.
    EXPECT_EQ(xfb[0], 0x10);
    EXPECT_EQ(xfb[1], 0x80);
    EXPECT_EQ(xfb[size - 2], 0x10);
    EXPECT_EQ(xfb[size - 1], 0x80);
    EXPECT_EQ(VIGetCurrentFrameBuffer(), context->mpXFB);
    EXPECT_TRUE(platform::vi_showing_black()) << "black until the first frame is released";

    // The processor's viewport, scissor and display copy for this size.
    f32 viewport[6];
    // The viewport takes the external buffer's height but the scissor the embedded one's. They
    // differ in the Pal case, with 528 against 448, where the copy stretches the picture.
    GXGetViewportv(viewport);
    EXPECT_EQ(viewport[2], float(c.fbWidth));
    EXPECT_EQ(viewport[3], float(c.xfbHeight));
    u32 left, top, width, height;
    GXGetScissor(&left, &top, &width, &height);
    EXPECT_EQ(width, c.fbWidth);
    EXPECT_EQ(height, c.efbHeight);
    EXPECT_EQ(gFrameBuffersInitialized, 1);
}

INSTANTIATE_TEST_SUITE_P(
    TvFormats, Modes,
    ::testing::Values(ModeCase{"Ntsc", VI_NTSC, false, 640, 448, "VI_NTSC\n", 640, 448, 448, 640, 448, 40, 16},
                      ModeCase{"Pal", VI_PAL, false, 640, 448, "VI_PAL\n", 640, 448, 528, 640, 528, 40, 23},
                      ModeCase{"Mpal", VI_MPAL, false, 640, 448, "VI_MPAL\n", 640, 448, 448, 640, 448, 40, 16},
                      // As the screen sets them up.
                      ModeCase{"ScreenNtsc", VI_NTSC, true, 640, 448, "VI_NTSC\n", 640, 448, 448, 640, 448, 40, 16},
                      ModeCase{"ScreenPal", VI_PAL, true, 512, 528, "VI_PAL\n", 512, 528, 528, 660, 528, 30, 16},
                      ModeCase{"ScreenMpal", VI_MPAL, true, 640, 448, "VI_MPAL\n", 640, 448, 448, 640, 448, 40, 16}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// A wrong size stops the program through the console's panic with its message.
TEST(DeviceDeathTest, AWrongFrameBufferSizeStops) {
    // Each row is meant to break one rule. The 449-line row forces 480 video lines so that its
    // height fits and only the odd count is wrong; 450 is even but exceeds the default 448, and
    // 656 exceeds the video width of 640.
    struct Case {
        float width, height;
        int viHeight; // forced video and external-frame-buffer height, or -1 (448 lines on NTSC)
        const char* message;
    } cases[] = {
        {640, 127, -1, "must be a minimum of 128 pixels"},
        {640, 449, 480, "must a multiple of 2"},
        {640, 450, -1, "must be less than the external frame buffer height"},
        {656, 448, -1, "must not exceed the width of the VI"},
    };
    for (const Case& c : cases) {
        // The statement runs in a child process, so the panic ends only that child and the loop
        // goes on. Everything is built inside it because this test has no fixture.
        EXPECT_DEATH(
            {
                platform::vi_reset();
                platform::vi_set_tv_format(VI_NTSC);
                auto* d = new Prism::Device;
                d->Init();
                Prism::RenderContext* rc = d->NewRenderContext();
                rc->SetSize(c.width, c.height);
                if (c.viHeight > 0) rc->SetVISize(640, c.viHeight);
                rc->SetupFrameBuffers();
            },
            c.message)
            << c.width << " x " << c.height;
    }
}

// Replacement depends on the byte size. 512 by 448 needs 458,752 bytes and fits the existing
// 573,440, so the block and its recorded size both stay; 640 by 480 needs 614,400 and forces a new
// one.
TEST_F(Device, TheExternalFrameBufferIsReplacedOnlyByALargerOne) {
    void* first = context->mpXFB;
    const unsigned firstSize = context->mXFBSize;
    const int allocations = ledger->allocations;
    StdoutCapture quiet;
    context->SetSize(512, 448); // smaller: kept
    context->SetupFrameBuffers();
    EXPECT_EQ(context->mpXFB, first);
    EXPECT_EQ(context->mXFBSize, firstSize);
    context->SetSize(640, 448); // the same: kept
    context->SetupFrameBuffers();
    EXPECT_EQ(context->mpXFB, first);
    EXPECT_EQ(ledger->allocations, allocations) << "nothing else is made again";

    context->SetVISize(640, 480); // a taller external frame buffer: replaced
    context->SetupFrameBuffers();
    EXPECT_EQ(context->mXFBSize, 640u * 480 * 2);
    EXPECT_EQ(ledger->Count("FrameBuffer"), 1) << "the old one was freed";
    // One allocation more with one live block means the old buffer was freed and nothing but the
    // new one was made.
    EXPECT_EQ(ledger->allocations, allocations + 1);
    // The next buffer is checked, not the current one, since the video changes over only at a
    // retrace.
    EXPECT_EQ(VIGetNextFrameBuffer(), context->mpXFB);
}

TEST_F(Device, DestructionTakesTheVideoAndTheProcessorOffWhatItFrees) {
    // A frame in flight: its display copy is held at the break point.
    context->BeginFrame();
    // Ending the frame queues the display copy without running it, so the processor still holds a
    // command that writes to the buffer about to be freed.
    context->EndFrame();
    EXPECT_TRUE(platform::gx_held_at_break());
    DeleteDevice();
    EXPECT_FALSE(platform::gx_held_at_break()) << "unexecuted commands dropped";
    EXPECT_TRUE(platform::gx_idle());
    EXPECT_EQ(VIGetNextFrameBuffer(), nullptr);
    // Clearing the next buffer is not enough: the current one changes only here, at the retrace.
    NextRetrace();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), nullptr) << "the video shows no freed buffer";
    EXPECT_TRUE(platform::vi_showing_black());
    EXPECT_EQ(journal.count(GXJ_COPY_DISP), 0u) << "the held copy never ran into freed memory";
    EXPECT_EQ(gFrameBuffersInitialized, 0);
    EXPECT_EQ(gVolatileBuffers[0], nullptr);
    EXPECT_EQ(gVolatileBuffers[1], nullptr);
    // TearDown checks that every block was freed with its size.
}

// Both requests are accepted but have no effect: after another set-up the colour and depth are
// still 24 bits each, not the 16 asked for.
TEST_F(Device, ZBufferDepthAndDepthBufferTypeNeverChangeThePixelFormat) {
    context->SetZBufferDepth(16);
    EXPECT_EQ(context->SetDepthBufferType(Prism::DBT_W), 0);
    StdoutCapture quiet;
    context->SetupFrameBuffers();
    EXPECT_EQ(context->mColourBits, 24);
    EXPECT_EQ(context->mDepthBits, 24);
}

// While the scope lives, its ledger stands in for the default allocator, so a device made without
// Init shows up as exactly one live block and deleting it empties the ledger.
TEST(DeviceHooks, OverridesReplaceTheAllocatorAndNullRestoresTheDefault) {
    LedgerScope scope;
    EXPECT_NE(PrismInternal::PrismMalloc, &PrismInternal::DefaultMalloc);
    auto* d = new Prism::Device;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(scope.ledger.live.size(), 1u);
    delete d;
    EXPECT_TRUE(scope.ledger.live.empty());
    scope.ledger.refuse = "*";
    EXPECT_EQ(new Prism::Device, nullptr) << "a refused allocation gives null, no constructor runs";
}

} // namespace
} // namespace prism_test
