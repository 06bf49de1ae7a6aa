// The main of every GoogleTest executable: boots the host OS layer on the virtual clock and runs
// all tests on the console's main thread (priority 16), so that tests call console functions as
// the game does and timers, retraces and other timed events are instant and deterministic. A child
// run of a test program (device_test::run_self) may ask for the real clock with
// SHOOTER_TEST_CLOCK=real, to test what only the real clock does.

#include "platform/os/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(SHOOTER_SANITIZE)
// The SDL library, loaded at run time for the audio and window tests, keeps a few small allocations
// of its own (thread and hint bookkeeping) past the close of its subsystems. They are not ours and
// are not reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\n";
}
#endif

int main(int argc, char** argv) {
    platform::OsConfig config;
    const char* clock = std::getenv("SHOOTER_TEST_CLOCK");
    config.clock =
        clock && std::strcmp(clock, "real") == 0 ? platform::ClockMode::Real : platform::ClockMode::Virtual;
    platform::os_boot(config);
    testing::InitGoogleTest(&argc, argv);
    // A death test's child runs the test binary again (through this main) instead of a bare fork of
    // a process whose other console threads would be missing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return platform::run_console_main([](int, char**) { return RUN_ALL_TESTS(); }, argc, argv);
}
