#pragma once
// The profiler: how the processor's time divides among named regions, frame by frame, with the last
// 32 frames of each region, and an overlay of small bar charts drawn over the picture.
//
// Code marks a stretch of work with a scoped section (`Prism::Profiler section(region)`) on a region
// (`Prism::ProfilerRegion`). Time is exclusive: opening a section pauses the one it is nested in,
// which resumes when the inner one ends; inside the profiler's own section new sections stay closed.
// Cycles are the time base x 12. Two regions always exist: "UNPROFILED", which receives every cycle
// outside other sections through the root section, and "PROFILER", the profiler's own frame
// processing. `Profiler::StartUp` (called by the device's Init, idempotent) opens the root section,
// which lives to program exit.
//
// The render context calls `ProcessProfile` at the end of every frame: the frame's cycles are folded
// into every region's 32-frame rings (running sums; bar = cycles / frame cycles x 40, so a bar sum of
// 1280 is the whole of 32 frames); the first call folds nothing. While `gDrawProfile` is non-zero
// (0 at start; only the program's --profiler option sets it) the charts are drawn from (40, 380),
// 34 apart: a background, the bars, the percentage in the standard font, and under the highlighted
// chart (which moves on every second) the region's name. A region idle for 32 frames hides; when it
// gets time again it shows once its bar sum passes 0.5 and blinks red for a second.
//
// Main thread; nothing is locked.

#include "lib/prism/prism_types.h"
#include "platform/types.h"

namespace Prism {

class DrawGouraud;
class ViewPort;

class ProfilerRegion {
public:
    static constexpr int kFrames = 32;

    constexpr ProfilerRegion(const char* name, Colour colour) : mName(name), mColour(colour) {}
    ProfilerRegion(const ProfilerRegion&) = delete;
    ProfilerRegion& operator=(const ProfilerRegion&) = delete;

    // Histories, sums, maximum and peak 0, idle frames 32, not hidden.
    void Reset();
    void ProcessRegion(unsigned int frameCycles);
    void AddRegionToList();
    void RemoveRegionFromList();

    static void DrawRegions();
    void DrawRegion(float x, float y, unsigned int row, int pass, float& accumulated);
    // The overlay's view port is being deleted (with its render context): it and the drawer are made
    // again at the next draw.
    static void ForgetViewPort(ViewPort* viewPort);

    const char* mName;
    float mCycleHistory[kFrames] = {};
    float mCycleSum = 0.0f;
    float mBarHistory[kFrames] = {};
    float mBarSum = 0.0f;
    Colour mColour;
    unsigned int mFrameCycles = 0;
    unsigned int mMaxCycles = 0;
    float mPeakBar = 0.0f;
    unsigned int mIdleFrames = kFrames;
    unsigned int mHiddenSince = 0;
    ProfilerRegion* mpNext = nullptr;

    static ProfilerRegion* gFirstRegion;
    static unsigned int gBufferHead;
    static DrawGouraud* gDrawGouraud;
    static ViewPort* gViewport;
    static float gScreenWidth;
    static float gXPosition;
    static float gYPosition;
    static int gAutoCycleHighlight;
    static int gTimerTicks;
    static unsigned int gHighlightPos;
};

class Profiler {
public:
    explicit Profiler(ProfilerRegion& region);
    ~Profiler();
    Profiler(const Profiler&) = delete;
    Profiler& operator=(const Profiler&) = delete;

    static void OpenProfileSection(Profiler* section);
    static void CloseProfileSection(Profiler* section);
    static void ProcessProfile();

    // Sets up both regions and opens the root section once; `ShutDown` (at program exit) closes it
    // and takes the regions out of the list.
    static void StartUp();
    static void ShutDown();
    // Cycles now: the time base x 12.
    static u64 Now();

    ProfilerRegion* mpRegion = nullptr;
    Profiler* mpOuter = nullptr;
    Profiler* mpInner = nullptr;
    u64 mStart = 0;
    bool mOpen = false;

    static ProfilerRegion gProfiler;
    static ProfilerRegion gUnprofiled;
    static Profiler gRoot;
    static Profiler* gCurrentProfile;
    static u64 gStartFrameCycleCount;
    static int gDrawProfile;
    static int gAverageMode;

private:
    constexpr Profiler() = default; // the root section, opened by StartUp
    // Open and close with a time already read.
    static void Open(Profiler* section, u64 now);
    static void Close(Profiler* section, u64 now);
    static bool gFirstFramePassed;
    static bool gStarted;
};

} // namespace Prism
