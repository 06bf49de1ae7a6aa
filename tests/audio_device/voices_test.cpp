// Voices: acquisition and stealing order, drop callbacks, misuse; and the frames' clock.
#include "platform/audio/ai.h"
#include "platform/os/host.h"
#include "tests/audio_device/audio_device_test.h"
#include "tests/support/console_test.h"

#include <vector>

namespace {

using audio_test::AudioTest;

// What the drop callback saw during the call. The fields are copied because the voice passes
// straight to its new owner, so once AXAcquireVoice returns, the user word is already the thief's.
struct Dropped {
    _AXVPB* voice;
    u32 userData;
    u32 state;
    BOOL interruptsWereOn;
};
std::vector<Dropped> g_dropped;
bool g_freeInsideDrop = false;

void on_drop(_AXVPB* v) {
    // OSDisableInterrupts returns the state it found, so this pair reads whether interrupts were
    // on and then puts that state back.
    BOOL on = OSDisableInterrupts();
    OSRestoreInterrupts(on);
    g_dropped.push_back({v, v->userData, v->state, on});
    if (g_freeInsideDrop) AXFreeVoice(v);
}

class Voices : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        AXInit();
        // These globals outlive a test, so drops or a set flag from an earlier one would otherwise
        // count in the next.
        g_dropped.clear();
        g_freeInsideDrop = false;
    }
};

TEST_F(Voices, FreeVoicesFirstThenTheLowestPriorityBelowTheRequestEarliestFirst) {
    // Priorities 10, 20, 31, then 5 5 5 ... in acquisition order: index i has user word i.
    std::vector<_AXVPB*> v;
    for (u32 i = 0; i < AX_MAX_VOICES; ++i) {
        // From index 8 on the priorities cycle: index 8 gets 5 + 2 = 7, index 9 gets 5, index 10
        // gets 6, index 11 gets 7, index 12 gets 5.
        u32 priority = i == 0 ? 10 : i == 1 ? 20 : i < 8 ? AX_PRIORITY_NODROP : 5 + (i % 3);
        v.push_back(AXAcquireVoice(priority, on_drop, i));
        ASSERT_NE(v.back(), nullptr) << i;
        EXPECT_EQ(v.back()->index, i) << "free voices go lowest index first";
        EXPECT_EQ(v.back()->userData, i);
    }
    // Lowest below 6: the earliest of priority 5 (index 9, since 9 % 3 == 0).
    _AXVPB* a = AXAcquireVoice(6, on_drop, 100);
    ASSERT_EQ(a, v[9]);
    ASSERT_EQ(g_dropped.size(), 1u);
    EXPECT_EQ(g_dropped[0].voice, v[9]);
    EXPECT_EQ(g_dropped[0].userData, 9u) << "the drop callback sees whose voice it was";
    EXPECT_EQ(g_dropped[0].state, AX_VOICE_STOP) << "already released";
    EXPECT_FALSE(g_dropped[0].interruptsWereOn);
    EXPECT_EQ(a->userData, 100u);
    // The next priority-5 voice in acquisition order is index 12.
    EXPECT_EQ(AXAcquireVoice(6, on_drop, 101), v[12]);
    EXPECT_EQ(AXAcquireVoice(5, on_drop, 0), nullptr) << "an equal priority is not stolen";
    // Priorities 5, 6 and 7 lie below 8, and index 8 with its 7 was acquired before index 15.
    // Priority is compared first and age only breaks ties, so index 15 with its 5 goes.
    EXPECT_EQ(AXAcquireVoice(8, on_drop, 102), v[15]);
    EXPECT_EQ(g_dropped.size(), 3u);
}

TEST_F(Voices, NothingBelowTheRequestMeansNoVoice) {
    for (u32 i = 0; i < AX_MAX_VOICES; ++i)
        ASSERT_NE(AXAcquireVoice(i < 32 ? AX_PRIORITY_NODROP : 12, nullptr, i), nullptr);
    EXPECT_EQ(AXAcquireVoice(12, on_drop, 0), nullptr);
    EXPECT_EQ(AXAcquireVoice(1, on_drop, 0), nullptr);
    _AXVPB* stolen = AXAcquireVoice(AX_PRIORITY_NODROP, on_drop, 7);
    ASSERT_NE(stolen, nullptr) << "31 takes from 30 and below";
    EXPECT_EQ(stolen->index, 32u);
    // With the theft above this makes 32, after which no voice below 31 is left.
    for (u32 i = 0; i < 31; ++i)
        AXAcquireVoice(AX_PRIORITY_NODROP, nullptr, 0);
    EXPECT_EQ(AXAcquireVoice(AX_PRIORITY_NODROP, on_drop, 0), nullptr) << "31 is never stolen";
}

TEST_F(Voices, FreeingInsideADropCallbackIsReportedAndIgnored) {
    for (u32 i = 0; i < AX_MAX_VOICES; ++i)
        ASSERT_NE(AXAcquireVoice(3, on_drop, i), nullptr);
    g_freeInsideDrop = true;
    u32 before = platform::host_error_count();
    _AXVPB* v = AXAcquireVoice(4, on_drop, 77);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(platform::host_error_count(), before + 1);
    EXPECT_EQ(v->userData, 77u) << "the new owner holds the voice";
    // A call on a voice that is not held counts an error, so the unchanged count shows that the
    // refused free left the voice with its new owner.
    AXSetVoiceState(v, AX_VOICE_RUN);
    EXPECT_EQ(platform::host_error_count(), before + 1) << "and can use it";
}

TEST_F(Voices, MisuseIsReportedAndIgnored) {
    _AXVPB* v = AXAcquireVoice(10, nullptr, 1);
    ASSERT_NE(v, nullptr);
    AXFreeVoice(v);
    u32 before = platform::host_error_count();
    AXSetVoiceState(v, AX_VOICE_RUN); // freed
    AXFreeVoice(v);
    // Not null, yet never handed out by AXAcquireVoice.
    _AXVPB fake{};
    AXSetVoiceSrcRatio(&fake, 1.0f);
    AXSetVoiceAddr(nullptr, nullptr);
    EXPECT_EQ(AXAcquireVoice(0, nullptr, 0), nullptr);
    EXPECT_EQ(AXAcquireVoice(32, nullptr, 0), nullptr);
    AXSetMode(1);
    AXSetCompressor(1);
    // Two calls on the freed voice, one on the fake, one on null, two priorities just outside 1 to
    // 31, and the mode and compressor requests: 2 + 1 + 1 + 2 + 2 = 8.
    EXPECT_EQ(platform::host_error_count(), before + 8);
    AXSetCompressor(0);
    AIInit(nullptr);
    EXPECT_EQ(platform::host_error_count(), before + 8);
}

// --- the clock --------------------------------------------------------------------------------

u32 g_auxCalls = 0;
void count_aux(void*, void*) {
    ++g_auxCalls;
}

TEST_F(Voices, VirtualTimeGivesOneFramePerFiveMillisecondsAndOneAuxCallEach) {
    platform::audio_start();
    // The extra tick carries time past the third frame boundary, and the whole-frame sleeps below
    // keep that offset.
    console_test::sleep_ticks(platform::kAudioFrameTicks * 3 + 1);
    EXPECT_EQ(platform::audio_frame_count(), 3u) << "frames run before AXInit too";
    g_auxCalls = 0;
    AXRegisterAuxACallback(count_aux, nullptr);
    u64 start = platform::audio_frame_count();
    console_test::sleep_ticks(OSSecondsToTicks(1));
    EXPECT_EQ(platform::audio_frame_count() - start, 200u);
    EXPECT_EQ(g_auxCalls, 200u);
    console_test::sleep_ticks(platform::kAudioFrameTicks * 37);
    EXPECT_EQ(platform::audio_frame_count() - start, 237u);
    EXPECT_EQ(g_auxCalls, 237u);
    // The total covers the three frames before the callback was registered too: 3 + 237 = 240
    // frames, with two values per sample.
    EXPECT_EQ(m_out.size(), size_t(platform::audio_frame_count()) * AX_FRAME_SAMPLES * 2) << "the capture saw each";
}

} // namespace
