// Restarts: the persistent block crosses a restart through the boot stub and does not cross a
// console reset. Each case runs this test program again in a child process (one test selected, its
// phase in the environment); the child restarts itself by re-exec and reports through its status.
#include "platform/host/restart.h"
#include "platform/os/os.h"
#include "tests/devices/device_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kRestartPhase = "SHOOTER_TEST_RESTART_PHASE";
constexpr u32 kBlockSize = 12 + 205292; // magic words, reset latch and the game data

void fill(u8* block) {
    for (u32 i = 0; i < kBlockSize; ++i)
        block[i] = u8(i * 7 + 3);
}
bool filled(const u8* block) {
    for (u32 i = 0; i < kBlockSize; ++i)
        if (block[i] != u8(i * 7 + 3)) return false;
    return true;
}
bool zero(const u8* block) {
    for (u32 i = 0; i < kBlockSize; ++i)
        if (block[i]) return false;
    return true;
}

int run_child(const char* test) {
    return device_test::run_self(test, {std::string(kRestartPhase) + "=1"});
}

const char* phase() {
    const char* p = getenv(kRestartPhase);
    return p ? p : "";
}

TEST(Restart, PersistentBlockCrossesTheBootStub) {
    EXPECT_EQ(run_child("RestartChild.BootStub"), 0);
}

TEST(Restart, ConsoleResetStartsWithAnInvalidBlock) {
    EXPECT_EQ(run_child("RestartChild.ConsoleReset"), 0);
}

TEST(RestartChild, BootStub) {
    if (!*phase()) GTEST_SKIP() << "run by Restart.PersistentBlockCrossesTheBootStub";
    auto* block = static_cast<u8*>(platform::persistent_block(kBlockSize));
    ASSERT_NE(block, nullptr);
    ASSERT_LE(reinterpret_cast<uintptr_t>(block) + kBlockSize, 0xFFFFFFFFull) << "the block lies below 4 GiB";
    if (strcmp(phase(), "1") == 0) {
        ASSERT_FALSE(platform::persistent_block_inherited());
        ASSERT_TRUE(zero(block)) << "a power-on start has a zero-filled block";
        fill(block);
        setenv(kRestartPhase, "2", 1);
        platform::restart_through_boot_stub();
    }
    ASSERT_STREQ(phase(), "2");
    EXPECT_TRUE(platform::persistent_block_inherited());
    EXPECT_TRUE(filled(block));
    EXPECT_EQ(platform::persistent_block(kBlockSize), block) << "one block per run";
    EXPECT_EQ(platform::persistent_block(kBlockSize * 64), nullptr)
        << "a larger block than mapped is refused";
}

TEST(RestartChild, ConsoleReset) {
    if (!*phase()) GTEST_SKIP() << "run by Restart.ConsoleResetStartsWithAnInvalidBlock";
    auto* block = static_cast<u8*>(platform::persistent_block(kBlockSize));
    ASSERT_NE(block, nullptr);
    if (strcmp(phase(), "1") == 0) {
        fill(block);
        setenv(kRestartPhase, "2", 1);
        platform::restart_install_reset_hook();
        OSResetSystem(OS_RESET_RESTART, 0x80000000u, FALSE);
    }
    ASSERT_STREQ(phase(), "2");
    EXPECT_FALSE(platform::persistent_block_inherited());
    EXPECT_TRUE(zero(block)) << "after a console reset the block starts cold";
    platform::restart_install_reset_hook();
    EXPECT_EQ(OSGetResetCode(), 0x80000000u);
}

} // namespace
