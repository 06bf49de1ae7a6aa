// The host front end's devices over a whole run: the frame limit ends the run cleanly after the
// last frame was written, and a restart through the boot stub continues the replay, the frame
// numbers, the frame digests and the sound file. The run happens in a child process (it ends by
// exiting); the parent checks the result.
#include "platform/dvd/dvd.h"
#include "platform/host/devices.h"
#include "platform/host/restart.h"
#include "platform/image/digest.h"
#include "platform/image/png_io.h"
#include "platform/pad/pad.h"
#include "platform/vi/vi.h"
#include "tests/devices/device_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kDir = "SHOOTER_TEST_HOST_DIR";
constexpr const char* kPhase = "SHOOTER_TEST_HOST_PHASE";

TEST(HostFrontEnd, RunRestartsAndStopsAfterItsFrames) {
    device_test::TempDir dir;
    dir.write_text("disc/opening.bnr", "banner");
    dir.write_text("input.txt", "0 0 A\n3 0 B\n4 0 X\n");
    int status = device_test::run_self("HostChild.Run",
                                       {std::string(kDir) + "=" + dir.path(), std::string(kPhase) + "=1"});
    EXPECT_EQ(status, 0);
    // Three frames before the restart, two after it, numbered on.
    for (int i = 0; i < 5; ++i) {
        char name[40];
        snprintf(name, sizeof name, "frames/frame_%06d.png", i);
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "frames/frame_000005.png"));
    // One digest line per dumped frame, the restarted run's appended to the first run's.
    std::ifstream digests(dir / "digests.txt");
    std::string line;
    for (int i = 0; i < 5; ++i) {
        char name[40];
        snprintf(name, sizeof name, "frames/frame_%06d.png", i);
        std::vector<u8> rgb;
        u32 w = 0, h = 0;
        std::string error;
        ASSERT_TRUE(platform::read_png_rgb(dir / name, &rgb, &w, &h, &error)) << error;
        char want[40];
        snprintf(want, sizeof want, "%06d %016llx", i,
                 static_cast<unsigned long long>(platform::rgb_digest(rgb.data(), w, h)));
        ASSERT_TRUE(std::getline(digests, line)) << "no digest for frame " << i;
        EXPECT_EQ(line, want);
    }
    EXPECT_FALSE(std::getline(digests, line)) << "more digests than frames: " << line;
    EXPECT_TRUE(std::filesystem::exists(dir / "phase2")) << "the restarted run went on";
    // Sound as long as both runs: 10 audio frames of 5 ms up to the restart after the third
    // retrace (3 x 675675 ticks), 6 more up to the second retrace of the restarted run.
    FILE* f = fopen((dir / "run.wav").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char header[44] = {};
    EXPECT_EQ(fread(header, 1, sizeof header, f), sizeof header);
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fclose(f);
    const u32 data = 16 * 160 * 4;
    EXPECT_EQ(size, long(44 + data));
    EXPECT_EQ(header[40] | (header[41] << 8) | (header[42] << 16) | (u32(header[43]) << 24), data);
}

u16 buttons() {
    PADStatus s[4];
    PADRead(s);
    return s[0].button;
}

TEST(HostChild, Run) {
    const char* dir = getenv(kDir);
    const char* phase = getenv(kPhase);
    if (!dir || !phase) GTEST_SKIP() << "run by HostFrontEnd.RunRestartsAndStopsAfterItsFrames";
    std::string root = dir;
    bool first = strcmp(phase, "1") == 0;

    platform::HostOptions o;
    o.disc = root + "/disc";
    o.headless = true;
    o.dumpFrames = root + "/frames";
    o.frameDigests = root + "/digests.txt";
    o.input = root + "/input.txt";
    o.audio = "wav:" + root + "/run.wav";
    o.clock = platform::ClockMode::Virtual;
    o.frames = first ? 0 : 2; // each run counts its own frames
    if (first) o.discFaults = {"cover-open@0+2"}; // a window from frame 0 holds from the start
    std::string error;
    ASSERT_TRUE(platform::devices_start(o, &error)) << error;
    platform::devices_console_start();
    VIConfigure(&GXNtsc480IntDf);
    VIFlush();

    if (first) {
        EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_COVER_OPEN);
        EXPECT_EQ(buttons(), PAD_BUTTON_A);
        VIWaitForRetrace();
        VIWaitForRetrace();
        EXPECT_NE(DVDGetDriveStatus(), DVD_STATE_COVER_OPEN) << "the window ends after its two frames";
        VIWaitForRetrace();
        EXPECT_EQ(buttons(), PAD_BUTTON_B);
        setenv(kPhase, "2", 1);
        platform::restart_through_boot_stub();
    }
    FILE* f = fopen((root + "/phase2").c_str(), "w");
    if (f) fclose(f);
    // The replay goes on at frame 3; frame 4 comes with this run's first retrace.
    ASSERT_EQ(buttons(), PAD_BUTTON_B);
    VIWaitForRetrace();
    ASSERT_EQ(buttons(), PAD_BUTTON_X);
    for (;;)
        VIWaitForRetrace(); // the frame limit ends the run at the second retrace
}

} // namespace
