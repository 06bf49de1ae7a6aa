// The profiler: sections, the per-frame fold into the regions' rings, and the overlay.

#include "lib/prism/profiler.h"

#include "lib/prism/device.h"
#include "lib/prism/drawimmediate.h"
#include "lib/prism/font.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/viewport.h"
#include "lib/system/timer.h"
#include "platform/os/host.h"

#include <cmath>
#include <cstdlib>

namespace Prism {

namespace {

// Turns the time spent in nested sections into per-region bar charts. Closing a section adds its
// cycles to its region's mFrameCycles; once a frame ProcessProfile folds these counters into the
// rings, moves the shared ring head gBufferHead, draws the overlay if asked, and zeroes the
// counters. StartUp has to come first, as it lists the two built-in regions and opens the root
// section. The view port and drawer are made on the first draw and dropped through ForgetViewPort.
constexpr float kChartWidth = 32.0f, kChartHeight = 40.0f, kChartStep = 34.0f, kWholeBars = 1280.0f;
constexpr Colour kBackground = 0x000000FFu, kHighlightBackground = 0x505050FFu, kBlink = 0xAA0000FFu;
constexpr Colour kNameBox = 0x000000FFu, kStandardFontColour = 0xAAAAAAFFu;

void Vertex(float x, float y, Colour colour) {
    ProfilerRegion::gDrawGouraud->AddVertex(COORD3{x, y, 0.0f}, colour);
}

// A filled rectangle as a triangle strip.
void Box(float x0, float y0, float x1, float y1, Colour colour) {
    DrawGouraud* d = ProfilerRegion::gDrawGouraud;
    d->Begin(PT_TRIANGLESTRIP);
    Vertex(x0, y0, colour);
    Vertex(x1, y0, colour);
    Vertex(x0, y1, colour);
    Vertex(x1, y1, colour);
    d->End();
}

} // namespace

constinit ProfilerRegion* ProfilerRegion::gFirstRegion = nullptr;
constinit unsigned int ProfilerRegion::gBufferHead = 0;
constinit DrawGouraud* ProfilerRegion::gDrawGouraud = nullptr;
constinit ViewPort* ProfilerRegion::gViewport = nullptr;
constinit float ProfilerRegion::gScreenWidth = 0.0f;
constinit float ProfilerRegion::gXPosition = 40.0f;
constinit float ProfilerRegion::gYPosition = 380.0f;
constinit int ProfilerRegion::gAutoCycleHighlight = 1;
constinit int ProfilerRegion::gTimerTicks = 0;
constinit unsigned int ProfilerRegion::gHighlightPos = 0;

constinit ProfilerRegion Profiler::gProfiler("PROFILER", 0x00AAAAFFu);
constinit ProfilerRegion Profiler::gUnprofiled("UNPROFILED", 0xFFFF50FFu);
constinit Profiler Profiler::gRoot;
constinit Profiler* Profiler::gCurrentProfile = nullptr;
constinit u64 Profiler::gStartFrameCycleCount = 0;
constinit int Profiler::gDrawProfile = 0;
constinit int Profiler::gAverageMode = 0;
constinit bool Profiler::gFirstFramePassed = false;
constinit bool Profiler::gStarted = false;

// --- regions -----------------------------------------------------------------------------------------

void ProfilerRegion::Reset() {
    for (int i = 0; i < kFrames; ++i) mCycleHistory[i] = mBarHistory[i] = 0.0f;
    mCycleSum = mBarSum = mPeakBar = 0.0f;
    mFrameCycles = mMaxCycles = 0;
    mIdleFrames = kFrames;
    mHiddenSince = 0;
}

// Pushes at the head, so charts run from the newest region to the oldest. The region must not be
// listed yet: adding the head again would link it to itself and the list walks would not end.
void ProfilerRegion::AddRegionToList() {
    mpNext = gFirstRegion;
    gFirstRegion = this;
}

void ProfilerRegion::RemoveRegionFromList() {
    for (ProfilerRegion** link = &gFirstRegion; *link; link = &(*link)->mpNext) {
        if (*link == this) {
            *link = mpNext;
            break;
        }
    }
    mpNext = nullptr;
}

// Replaces this region's oldest ring entry with the current frame. The old value leaves the
// running sum before the new one enters, so no loop over 32 frames is needed; a frame without
// cycles still writes 0 to push old data out. With 250 of 1000 cycles the bar is 250 / 1000 x 40 =
// 10.
void ProfilerRegion::ProcessRegion(unsigned int frameCycles) {
    const unsigned int c = mFrameCycles;
    float bar = 0.0f;
    if (c > 0) {
        if (c > mMaxCycles) mMaxCycles = c;
        mIdleFrames = 0;
        bar = frameCycles ? static_cast<float>(c) / static_cast<float>(frameCycles) * 40.0f : 0.0f;
        if (bar > mPeakBar) mPeakBar = bar;
    } else if (mIdleFrames <= kFrames - 1) {
        ++mIdleFrames;
    }
    const unsigned int slot = gBufferHead % kFrames;
    mCycleSum -= mCycleHistory[slot];
    mCycleHistory[slot] = static_cast<float>(c);
    mCycleSum += mCycleHistory[slot];
    mBarSum -= mBarHistory[slot];
    mBarHistory[slot] = bar;
    mBarSum += bar;
}

// Must run before the view port is deleted, which stays the caller's job.
void ProfilerRegion::ForgetViewPort(ViewPort* viewPort) {
    if (!viewPort || viewPort != gViewport) return;
    gViewport = nullptr;
    delete gDrawGouraud; // made with the view port, made again with the next one
    gDrawGouraud = nullptr;
}

void ProfilerRegion::DrawRegions() {
    if (!gViewport) {
        RenderContextBase* context = PrismInternal::gpCurrentContext;
        if (!context) return;
        float width = 0.0f, height = 0.0f;
        context->GetSize(width, height);
        gViewport = context->NewViewPort();
        if (!gViewport) return;
        gViewport->SetShape(0.0f, 0.0f, width, height, 0.0f, 1.0f);
        gViewport->SetOrthographicScreenSpace(0.0f, 1.0f);
        gScreenWidth = width;
        gDrawGouraud = new DrawGouraud;
        if (!gDrawGouraud) return;
        gDrawGouraud->GetState().SetDepthTestMethod(DTM_ALWAYS);
        gDrawGouraud->Init();
    }
    if (!gDrawGouraud) return;

    gViewport->BeginView();
    if (FONTstand) FONTstand->colour = kStandardFontColour;
    float accumulated = 0.0f;
    unsigned int charts = 0;
    // Pass 0 draws backgrounds and adds up the bar sums, pass 1 draws the bars, pass 2 the text.
    // The flush after each pass keeps this order on screen, and PROFILER's bars need the sum over
    // all charts that pass 0 has completed.
    for (int pass = 0; pass < 3; ++pass) {
        float x = gXPosition;
        const float y = gYPosition;
        unsigned int row = 0;
        for (ProfilerRegion* region = gFirstRegion; region; region = region->mpNext) {
            if (region->mIdleFrames <= kFrames - 1 && (region->mHiddenSince == 0 || region->mBarSum > 0.5f)) {
                region->DrawRegion(x, y, row, pass, accumulated);
                x += kChartStep;
                ++row;
            } else {
                // Stamped again at every draw while the region is hidden, so the blink second
                // counts from the last draw that left it out.
                region->mHiddenSince = static_cast<unsigned int>(TIMER_gettick());
            }
        }
        charts = row;
        gDrawGouraud->InternalFlush();
    }
    gViewport->EndView();

    const int now = TIMER_gettick();
    if (gAutoCycleHighlight) {
        if (now - gTimerTicks >= TIMERhz) {
            gTimerTicks = now;
            ++gHighlightPos;
        }
    } else {
        gTimerTicks = now;
    }
    if (gHighlightPos >= charts) gHighlightPos = 0;
}

void ProfilerRegion::DrawRegion(float x, float y, unsigned int row, int pass, float& accumulated) {
    float vx, vy, vw, vh, vn, vf;
    gViewport->GetShape(vx, vy, vw, vh, vn, vf);
    const float wrapStep = gScreenWidth - kChartWidth - gXPosition;
    // Charts past the right edge move to another row, upwards if the overlay sits in the lower
    // half. With a width of 640 the step is 640 - 32 - 40 = 568, so row 17 at x = 618 goes to 50
    // and, on a height of 480, from y = 380 to 328. A step of 0 or less would never end the loop,
    // hence the second condition.
    while (x > gScreenWidth - kChartWidth && wrapStep > 0.0f) {
        x -= wrapStep;
        y += gYPosition > vh * 0.5f ? -52.0f : 52.0f;
    }

    const bool highlighted = row == gHighlightPos && FONTstand;
    Colour background = highlighted ? kHighlightBackground : kBackground;
    float nameLeft = 0.0f, nameTop = 0.0f, nameWidth = 0.0f, nameHeight = 0.0f;
    if (highlighted) FONT_getrecta(FONTstand, mName, &nameLeft, &nameTop, &nameWidth, &nameHeight);
    if (mHiddenSince) {
        // Bit 3 of the tick count switches the blink colour every 8 ticks; after a second the
        // stamp is cleared, which ends the blinking.
        const int now = TIMER_gettick();
        if (now - static_cast<int>(mHiddenSince) >= TIMERhz) mHiddenSince = 0;
        else if (now & 8) background = kBlink;
    }
    const float nameX = x > gScreenWidth * 0.5f ? x + kChartWidth - nameWidth : x;

    if (pass == 0) {
        Box(x, y, x + kChartWidth, y + kChartHeight, background);
        if (highlighted) {
            const float left = nameX + nameLeft, top = y + 43.0f + nameTop;
            Box(left, top, left + nameWidth, top + nameHeight, kNameBox);
        }
        accumulated += mBarSum;
        return;
    }

    // PROFILER takes what the visible charts leave of the whole, such as the share of hidden
    // regions. If they sum to 1270 with PROFILER's own 20 among them, the remainder is 10 and its
    // chart shows (20 + 10) x 100 / 1280 = 2.3 percent.
    const float remainder = this == &Profiler::gProfiler ? kWholeBars - accumulated : 0.0f;
    if (pass == 1) {
        const float bottom = y + kChartHeight;
        if (Profiler::gAverageMode) {
            Box(x, bottom - (mBarSum + remainder) / kFrames, x + kChartWidth, bottom, mColour);
        } else {
            gDrawGouraud->Begin(PT_LINELIST);
            for (int i = 0; i < kFrames; ++i) {
                // gBufferHead has already moved past the newest entry to the oldest, so time runs
                // from left to right.
                const float bar = mBarHistory[(gBufferHead + i) % kFrames] + remainder / kFrames;
                Vertex(x + i, bottom, mColour);
                Vertex(x + i, bottom - bar, mColour);
            }
            gDrawGouraud->End();
        }
        return;
    }

    if (!FONTstand) return;
    const float percent = (mBarSum + remainder) * 100.0f / kWholeBars;
    // The limits lie where rounding would add a digit: 0.994 gives .99, while 0.996 goes on to the
    // next form and gives 1.0 instead of .100.
    if (percent < 0.995f)
        FONT_drawtextfa(FONTstand, x + 2.0f, y + 5.0f, ".%02d", static_cast<int>(std::lround(percent * 100.0f)));
    else if (percent < 9.95f) FONT_drawtextfa(FONTstand, x + 2.0f, y + 5.0f, "%.1f", percent);
    else FONT_drawtextfa(FONTstand, x + 6.0f, y + 5.0f, "%.0f", percent);
    if (highlighted) FONT_drawtextfa(FONTstand, nameX, y + 43.0f, "%s", mName);
}

// --- sections ----------------------------------------------------------------------------------------

// The time base read as the processor reads its register: not a switch point, so that measuring
// neither runs interrupts nor hands the processor to another thread inside a section change.
u64 Profiler::Now() {
    return static_cast<u64>(platform::host_time()) * 12u;
}

Profiler::Profiler(ProfilerRegion& region) : mpRegion(&region) {
    if (!gCurrentProfile) {
        OpenProfileSection(this);
        return;
    }
    // The section stays closed and unlinked, so its time counts for PROFILER and its destructor
    // does nothing.
    if (gCurrentProfile->mpRegion == &gProfiler) return; // the profiler does not measure itself in detail
    mpOuter = gCurrentProfile;
    gCurrentProfile->mpInner = this;
    // One reading serves both: the outer section stops the moment this one starts.
    const u64 now = Now();
    Close(mpOuter, now);
    Open(this, now);
}

// Closing and resuming share one reading, so no cycles fall between the two. A paused section that
// goes before its inner one passes its own outer on, and the inner one resumes that instead.
Profiler::~Profiler() {
    if (mOpen) {
        const u64 now = Now();
        Close(this, now);
        if (gCurrentProfile == this) gCurrentProfile = mpOuter;
        if (mpOuter && !mpOuter->mOpen) {
            Open(mpOuter, now);
            mpOuter->mpInner = nullptr;
        }
    } else if (mpInner) {
        mpInner->mpOuter = mpOuter;
    }
}

void Profiler::Open(Profiler* section, u64 now) {
    if (section->mOpen) return;
    gCurrentProfile = section;
    section->mOpen = true;
    section->mStart = now;
}

// Leaves gCurrentProfile as it is. The stretch and the region's counter are 32 bits wide and wrap
// above 4294967295 cycles.
void Profiler::Close(Profiler* section, u64 now) {
    if (!section->mOpen) return;
    section->mpRegion->mFrameCycles += static_cast<unsigned int>(now - section->mStart);
    section->mOpen = false;
}

void Profiler::OpenProfileSection(Profiler* section) {
    if (!section->mOpen) Open(section, Now());
}

void Profiler::CloseProfileSection(Profiler* section) {
    if (section->mOpen) Close(section, Now());
}

void Profiler::StartUp() {
    if (gStarted) return;
    gStarted = true;
    gProfiler.Reset();
    gUnprofiled.Reset();
    gProfiler.AddRegionToList();
    gUnprofiled.AddRegionToList();
    gRoot.mpRegion = &gUnprofiled;
    gRoot.mpOuter = gRoot.mpInner = nullptr;
    gCurrentProfile = nullptr;
    OpenProfileSection(&gRoot);
    gStartFrameCycleCount = Now();
    // Makes the first ProcessProfile discard what was counted during start-up instead of folding
    // it as a frame.
    gFirstFramePassed = false;
    std::atexit(ShutDown);
}

void Profiler::ShutDown() {
    if (!gStarted) return;
    gStarted = false;
    // At exit the clock may be gone: the root's last stretch is not counted.
    gRoot.mOpen = false;
    if (gCurrentProfile == &gRoot) gCurrentProfile = nullptr;
    gProfiler.RemoveRegionFromList();
    gUnprofiled.RemoveRegionFromList();
}

void Profiler::ProcessProfile() {
    const u64 now = Now();
    const unsigned int frameCycles = static_cast<unsigned int>(now - gStartFrameCycleCount);
    gStartFrameCycleCount = now;
    // Opening this section pauses the current one, which brings its region's counter up to date
    // before the fold.
    Profiler section(gProfiler);
    if (!gFirstFramePassed) {
        gFirstFramePassed = true;
    } else {
        for (ProfilerRegion* region = ProfilerRegion::gFirstRegion; region; region = region->mpNext)
            region->ProcessRegion(frameCycles);
        // Moves only after the whole list is folded, since all regions write to the same slot, and
        // before the drawing, which starts at the oldest entry.
        ProfilerRegion::gBufferHead = (ProfilerRegion::gBufferHead + 1) % ProfilerRegion::kFrames;
        if (gDrawProfile) ProfilerRegion::DrawRegions();
    }
    // Comes before the section ends: its destructor then adds this call's own cycles to PROFILER's
    // cleared counter, so they count for the next frame, whose length also starts at this call's
    // first reading.
    for (ProfilerRegion* region = ProfilerRegion::gFirstRegion; region; region = region->mpNext)
        region->mFrameCycles = 0;
}

} // namespace Prism
