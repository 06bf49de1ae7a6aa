// The outputs: the WAV file (header, length, appending after a restart, a four-speaker fold), the
// ring that feeds SDL, and SDL audio itself on SDL's dummy driver.
#include "platform/audio/audio_ring.h"
#include "platform/os/host.h"
#include "tests/audio_device/audio_device_test.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using audio_test::AudioTest;
// Renders frames into a WAV file or to SDL's dummy device and checks what arrives, with the ring
// buffer between renderer and device also tested alone. The file tests share one path: output is
// opened, frames are rendered, output is closed, and the file is read back and its header compared
// with the number of frames rendered. Sizes follow from N sample frames per rendered frame and 4
// bytes per stereo sample frame. Closing comes before the final comparison because it brings the
// header up to date.
constexpr u32 N = AX_FRAME_SAMPLES;

// A file that can't be opened gives an empty vector, which the size check in expect_header then
// catches.
std::vector<u8> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

u32 le32(const std::vector<u8>& b, size_t at) {
    return u32(b[at]) | (u32(b[at + 1]) << 8) | (u32(b[at + 2]) << 16) | (u32(b[at + 3]) << 24);
}
// The cast to s16 brings negative samples back with their sign.
s16 le16(const std::vector<u8>& b, size_t at) {
    return s16(b[at] | (b[at + 1] << 8));
}

class Output : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        // Process id and test name keep tests that run at the same time from sharing a file.
        m_path = (std::filesystem::temp_directory_path() /
                  ("shooter-audio-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav"))
                     .string();
        std::filesystem::remove(m_path);
    }
    void TearDown() override {
        // Closed first, so that the output no longer writes to the file when it is removed.
        platform::audio_output_close();
        std::filesystem::remove(m_path);
        AudioTest::TearDown();
    }

    // A voice with a constant level on each front channel and on the rear pair.
    void constant_voice(s16 level, u16 left, u16 right, u16 rearLeft, u16 rearRight) {
        // Byte address 0x10000 is sample address 0x8000, as PCM16 voices are addressed in 16-bit
        // units. The 64 equal samples loop, so the level holds for as long as the test renders.
        audio_test::write_pcm16(0x10000, std::vector<s16>(64, level));
        audio_test::Mix m;
        m.volume[AX_BUS_MAIN_L] = left;
        m.volume[AX_BUS_MAIN_R] = right;
        m.volume[AX_BUS_AUXB_L] = rearLeft;
        m.volume[AX_BUS_AUXB_R] = rearRight;
        m.ctrl = AX_MIX_MAIN_L | AX_MIX_MAIN_R | AX_MIX_AUXB_L | AX_MIX_AUXB_R;
        ASSERT_NE(audio_test::start_voice(AX_FORMAT_PCM16, 0x8000, 0x8000 + 63, true, 0x8000, 1.0f, m), nullptr);
    }

    std::string m_path;
};

// `whole`: the file ends where the header says (not while frames are still being written).
void expect_header(const std::vector<u8>& b, u32 dataBytes, bool whole = true) {
    // Guards the fixed offsets read below. A failure here leaves only this helper, not the calling
    // test.
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(memcmp(b.data(), "RIFF", 4), 0);
    // The RIFF length leaves out its own 8-byte tag and length: 44 - 8 = 36 bytes of header, plus
    // the data.
    EXPECT_EQ(le32(b, 4), 36 + dataBytes);
    EXPECT_EQ(memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1);     // PCM
    EXPECT_EQ(le16(b, 22), 2);     // stereo
    EXPECT_EQ(le32(b, 24), 32000u);
    // Bytes per second: 32000 sample frames of 4 bytes.
    EXPECT_EQ(le32(b, 28), 128000u);
    EXPECT_EQ(le16(b, 32), 4);
    EXPECT_EQ(le16(b, 34), 16);
    EXPECT_EQ(memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(le32(b, 40), dataBytes);
    if (whole) {
        EXPECT_EQ(b.size(), 44u + dataBytes);
    } else {
        // Between header updates the file may already hold more sound than its header states.
        EXPECT_GE(b.size(), 44u + dataBytes);
    }
}

TEST_F(Output, WavHoldsEveryFrameAndItsHeaderIsFixedWhenClosed) {
    std::string error;
    ASSERT_TRUE(platform::audio_output_open("wav:" + m_path, false, &error)) << error;
    platform::audio_render_frames(3); // before AXInit: silence, still written
    AXInit();
    constant_voice(1000, 0x8000, 0x4000, 0, 0);
    platform::audio_render_frames(250); // crosses the once-a-second header update
    {
        SCOPED_TRACE("brought up to date after a second of sound");
        // 200 frames of 160 samples are 32000, one second. 253 frames have been rendered by now,
        // but the header still gives the length at its last update.
        expect_header(read_file(m_path), 200 * N * 4, false);
    }
    platform::audio_output_close();
    std::vector<u8> b = read_file(m_path);
    expect_header(b, 253 * N * 4);
    EXPECT_EQ(le16(b, 44), 0);
    // The voice starts right after the three silent frames. Volume 0x8000 is unity, so the left
    // sample is 1000, and 0x4000 halves the right one to 500.
    EXPECT_EQ(le16(b, 44 + 3 * N * 4), 1000);
    EXPECT_EQ(le16(b, 44 + 3 * N * 4 + 2), 500);
}

TEST_F(Output, ARestartedRunAppendsToItsFile) {
    std::string error;
    ASSERT_TRUE(platform::audio_output_open("wav:" + m_path, false, &error)) << error;
    platform::audio_render_frames(5);
    platform::audio_output_close();
    ASSERT_TRUE(platform::audio_output_open("wav:" + m_path, true, &error)) << error;
    platform::audio_render_frames(7);
    platform::audio_output_close();
    expect_header(read_file(m_path), 12 * N * 4);

    // A run that ended before its last header update: the file's length counts. A ragged tail
    // (half a sample frame) is overwritten.
    {
        std::vector<u8> b = read_file(m_path);
        b.push_back(0x55);
        b.push_back(0x55);
        // Offset 40 holds the data length; zero stands for a header that was never updated, so the
        // length must come from the file's size.
        memset(b.data() + 40, 0, 4);
        std::ofstream(m_path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    }
    ASSERT_TRUE(platform::audio_output_open("wav:" + m_path, true, &error)) << error;
    platform::audio_output_close();
    // Nothing was rendered in between, so opening and closing alone must restore the length and
    // drop the two extra bytes: 7682 bytes of data go back to 7680.
    expect_header(read_file(m_path), 12 * N * 4);
    ASSERT_TRUE(platform::audio_output_open("wav:" + m_path, true, &error)) << error;
    platform::audio_render_frames(1);
    platform::audio_output_close();
    expect_header(read_file(m_path), 13 * N * 4);
}

TEST_F(Output, AFileThisProgramDidNotWriteIsWrittenAnewNotAppendedTo) {
    // Longer than the 44 bytes of a header and with the right first tag, so neither test alone can
    // tell it from a file to append to.
    std::ofstream(m_path) << "RIFF but not ours, and long enough to look like a header at a glance....";
    u32 before = platform::host_error_count();
    std::string error;
    ASSERT_TRUE(platform::audio_output_open("wav:" + m_path, true, &error)) << error;
    // Opening still succeeds; the discarded append is reported as one host error.
    EXPECT_EQ(platform::host_error_count(), before + 1);
    platform::audio_render_frames(2);
    platform::audio_output_close();
    expect_header(read_file(m_path), 2 * N * 4);

    EXPECT_FALSE(platform::audio_output_open("wav:/nonexistent-directory/x.wav", false, &error));
    EXPECT_NE(error.find("/nonexistent-directory/x.wav"), std::string::npos) << error;
    // This device can be opened, but writes to it fail for lack of space, so the failure comes
    // from writing the header and not from opening.
    EXPECT_FALSE(platform::audio_output_open("wav:/dev/full", false, &error)) << "its header cannot be written";
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
    EXPECT_FALSE(platform::audio_output_open("mp3:x", false, &error));
}

TEST_F(Output, FourSpeakerSoundIsFoldedWithTheRearAtHalfLevel) {
    std::string error;
    ASSERT_TRUE(platform::audio_output_open("wav:" + m_path, false, &error)) << error;
    AXInit();
    AXSetMode(AX_MODE_FOUR_SPEAKER);
    constant_voice(10000, 0x8000, 0x2000, 0x8000, 0x4000);
    std::vector<s16> captured = render(1);
    ASSERT_EQ(channels(), 4u) << "the capture keeps four channels";
    EXPECT_EQ(captured[0], 10000);
    EXPECT_EQ(captured[1], 2500);
    EXPECT_EQ(captured[2], 10000);
    EXPECT_EQ(captured[3], 5000);
    platform::audio_output_close();
    std::vector<u8> b = read_file(m_path);
    expect_header(b, N * 4);
    // Left is 10000 + 10000 / 2 = 15000, right is 2500 + 5000 / 2 = 5000.
    EXPECT_EQ(le16(b, 44), 15000);
    EXPECT_EQ(le16(b, 46), 5000);
}

// --- the ring and SDL -------------------------------------------------------------------------

TEST(AudioRing, WaitsForItsPrefillDropsTheOldestWhenFullAndPlaysSilenceWhenShort) {
    // Room for 8 frames, and playing starts once 4 are waiting.
    platform::AudioRing ring(8, 4);
    s16 out[2 * 8];
    ring.pull(out, 4);
    EXPECT_EQ(ring.underruns(), 0u) << "nothing counts before the first frame";
    s16 in[2 * 12];
    // Frame f holds the samples 2f + 1 and 2f + 2, so a value read back tells which frame it came
    // from.
    for (int i = 0; i < 24; ++i)
        in[i] = s16(i + 1);
    ring.push(in, 3);
    ring.pull(out, 2);
    EXPECT_EQ(out[0], 0) << "below the prefill: silence";
    EXPECT_EQ(ring.underruns(), 0u);
    // The silent pull took nothing out, so 3 frames are still waiting; these 6 continue the
    // numbering from frame 3.
    ring.push(in + 6, 6); // 9 frames into 8: the oldest goes
    EXPECT_EQ(ring.overruns(), 1u);
    EXPECT_EQ(ring.level(), 8u);
    ring.pull(out, 8);
    EXPECT_EQ(out[0], 3) << "frame 1 (samples 3, 4) is the oldest kept";
    EXPECT_EQ(out[15], 18);
    ring.push(in, 4);
    ring.pull(out, 6);
    // Two frames are missing, but one short pull counts as one underrun.
    EXPECT_EQ(ring.underruns(), 1u);
    EXPECT_EQ(out[7], 8);
    EXPECT_EQ(out[8], 0) << "the rest is silence";
    ring.push(in, 2);
    ring.pull(out, 2);
    EXPECT_EQ(out[0], 0) << "after an underrun it waits for the prefill again";
    EXPECT_EQ(ring.underruns(), 1u);
}

TEST_F(Output, SdlPlaysOnTheDummyDriverAndCountsUnderrunsAndOverruns) {
    // Set before opening, since SDL picks its driver when its audio is initialised.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(platform::audio_output_open("sdl", false, &error)) << error;
    EXPECT_EQ(platform::audio_output_driver(), "dummy");
    // Frames come far faster than the device plays them, so the ring fills and drops the oldest.
    // On a loaded machine rendering can be slow: go on until it has overrun, within a bound.
    u32 rendered = 0;
    // The bound is 600 frames, or 3 seconds of sound.
    while (platform::audio_output_stats().overruns == 0 && rendered < 600) {
        platform::audio_render_frames(8);
        rendered += 8;
    }
    EXPECT_GT(platform::audio_output_stats().overruns, 0u);
    // The device drains the ring in real time and then finds it short.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (platform::audio_output_stats().underruns == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(platform::audio_output_stats().underruns, 0u);
    // Frames dropped by the ring are counted too.
    EXPECT_EQ(platform::audio_output_stats().frames, u64(rendered));
    platform::audio_output_close();
    EXPECT_EQ(platform::audio_output_driver(), "");
}

} // namespace
