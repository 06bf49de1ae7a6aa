// The arena (below 4 GiB, both ends), the 32-bit address word, and calendar conversion.

#include "platform/os/host.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Checks the arena's two-ended allocation, the 32-bit pointer word, the conversion between ticks
// and calendar dates, and a few console settings. The arena's bounds belong to the whole process,
// so this fixture notes both before each arena test and puts them back after it, whatever the test
// allocated or moved. The remaining tests need no fixture: the calendar ones convert there and
// back, and the settings test undoes its own changes.
class Arena : public testing::Test {
protected:
    void SetUp() override {
        m_lo = OSGetArenaLo();
        m_hi = OSGetArenaHi();
    }
    void TearDown() override {
        OSSetArenaLo(m_lo);
        OSSetArenaHi(m_hi);
    }
    void* m_lo = nullptr;
    void* m_hi = nullptr;
};

uintptr_t addr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

TEST_F(Arena, LiesBelow4GiBAndIsUsable) {
    ASSERT_NE(m_lo, nullptr);
    EXPECT_LT(addr(m_lo), addr(m_hi));
    EXPECT_LE(addr(m_hi), 0xFFFFFFFFull);
    // At least 64 MiB between the two ends.
    EXPECT_GE(addr(m_hi) - addr(m_lo), 64ull << 20);
    auto* bytes = static_cast<u8*>(m_lo);
    bytes[0] = 1;
    // The high end is one past the last usable byte, so the byte below it is the one to write and
    // to test against 32 bits.
    static_cast<u8*>(m_hi)[-1] = 2;
    EXPECT_EQ(bytes[0], 1);
    EXPECT_TRUE(ptr32<u8>::fits(static_cast<u8*>(m_hi) - 1));
}

TEST_F(Arena, AllocatesFromBothEndsWithAlignment) {
    // Moves the low end off by 4, so that the allocator has to align the start itself.
    OSSetArenaLo(static_cast<u8*>(m_lo) + 4);
    void* a = OSAllocFromArenaLo(10, 32);
    EXPECT_EQ(addr(a) % 32, 0u);
    EXPECT_GE(addr(a), addr(m_lo) + 4);
    EXPECT_EQ(addr(OSGetArenaLo()), addr(a) + 32); // the end is rounded up to the alignment too
    // From the top, the block's start is rounded down to the alignment, and that start becomes the
    // new high end. With a high end at a multiple of 64, 10 bytes would take a full 64.
    void* b = OSAllocFromArenaHi(10, 64);
    EXPECT_EQ(addr(b) % 64, 0u);
    EXPECT_LE(addr(b) + 10, addr(m_hi));
    EXPECT_EQ(OSGetArenaHi(), b);
}

TEST_F(Arena, RefusesWhatDoesNotFitInsteadOfOverlapping) {
    u8* lo = static_cast<u8*>(m_lo);
    // Shrinks the arena to 256 bytes, so that 512 fits from neither end.
    OSSetArenaHi(lo + 256);
    u32 before = platform::host_error_count();
    EXPECT_EQ(OSAllocFromArenaLo(512, 4), nullptr);
    EXPECT_EQ(OSAllocFromArenaHi(512, 4), nullptr);
    // Rounding this size up to 32 in 32-bit arithmetic would wrap to 0 and look like a fit. It has
    // to be refused like the other two, with both ends left where they were.
    EXPECT_EQ(OSAllocFromArenaLo(0xFFFFFFFFu, 32), nullptr);
    EXPECT_EQ(platform::host_error_count(), before + 3);
    EXPECT_EQ(OSGetArenaLo(), m_lo);
    EXPECT_EQ(OSGetArenaHi(), lo + 256);
    // 128 from each end uses up the 256 bytes exactly; the two blocks meet, and even a single byte
    // is then refused.
    EXPECT_NE(OSAllocFromArenaLo(128, 4), nullptr);
    EXPECT_NE(OSAllocFromArenaHi(128, 4), nullptr);
    EXPECT_EQ(OSAllocFromArenaLo(1, 1), nullptr);
}

TEST(Ptr32, FitsOnlyAddressesBelow4GiB) {
    static int staticData = 0;
    EXPECT_TRUE(ptr32<int>::fits(&staticData)); // programs are linked non-PIE
    EXPECT_TRUE(ptr32<int>::fits(reinterpret_cast<int*>(0xFFFFFFF0u)));
    // 0x100000000 is 2^32, the first address that needs a 33rd bit.
    EXPECT_FALSE(ptr32<int>::fits(reinterpret_cast<int*>(0x100000000ull)));
    ptr32<int> p(&staticData);
    EXPECT_EQ(p.get(), &staticData);
    EXPECT_EQ(ptr32<int>::from_word(p.word()).get(), &staticData);
}

TEST(Ptr32DeathTest, RefusesAHighAddress) {
    EXPECT_DEATH(
        {
            ptr32<int> p(reinterpret_cast<int*>(0x7f0000001000ull));
            (void)p;
        },
        "does not fit in a 32-bit word");
}

struct Date {
    int year, mon, mday, hour, min, sec, msec, usec;
    int wday, yday;
    OSTime ticks; // -1: not checked
};

// Ticks in one second, so the table can give its expected values in seconds.
constexpr OSTime T = OS_TIMER_CLOCK;
constexpr s64 DAY = 86400;

TEST(Calendar, KnownDatesConvertBothWays) {
    // Months and days of the year count from 0, weekdays from Sunday = 0. 29 February 2000 is day
    // 31 + 28 = 59. The four years 2000 to 2003 have 366 + 3 x 365 = 1461 days, so the last second
    // of 2003 is 1460 full days plus 86399 s.
    const Date dates[] = {
        {2000, 0, 1, 0, 0, 0, 0, 0, 6, 0, 0},
        {2000, 0, 1, 0, 0, 1, 0, 0, 6, 0, T},
        {2000, 1, 29, 12, 0, 0, 0, 0, 2, 59, (59 * DAY + 12 * 3600) * T},         // leap day
        {2003, 11, 31, 23, 59, 59, 0, 0, 3, 364, ((1461 - 1) * DAY + 86399) * T}, // last second of 2003
        {2004, 1, 29, 8, 30, 15, 250, 500, 0, 59, -1},
        {2100, 2, 1, 0, 0, 0, 0, 0, 1, 59, -1},           // 2100 is not a leap year
        {1999, 11, 31, 23, 59, 59, 999, 999, 5, 364, -1}, // before the epoch
        {2038, 0, 19, 3, 14, 8, 0, 0, 2, 18, -1},
    };
    for (const Date& d : dates) {
        SCOPED_TRACE(testing::Message() << d.year << "-" << d.mon + 1 << "-" << d.mday);
        // Weekday and day of the year go in as 0, and the way back has to work them out from the
        // date alone.
        OSCalendarTime in{d.sec, d.min, d.hour, d.mday, d.mon, d.year, 0, 0, d.msec, d.usec};
        OSTime ticks = OSCalendarTimeToTicks(&in);
        // Rows with -1 are checked by the round trip alone. The one for 1999 lies before tick 0,
        // so the way back has to split a negative count and still arrive at 23:59:59 and not at a
        // negative time of day.
        if (d.ticks >= 0) {
            EXPECT_EQ(ticks, d.ticks);
        }
        OSCalendarTime out{};
        OSTicksToCalendarTime(ticks, &out);
        EXPECT_EQ(out.year, d.year);
        EXPECT_EQ(out.mon, d.mon);
        EXPECT_EQ(out.mday, d.mday);
        EXPECT_EQ(out.hour, d.hour);
        EXPECT_EQ(out.min, d.min);
        EXPECT_EQ(out.sec, d.sec);
        EXPECT_EQ(out.msec, d.msec);
        EXPECT_EQ(out.usec, d.usec);
        EXPECT_EQ(out.wday, d.wday);
        EXPECT_EQ(out.yday, d.yday);
    }
}

TEST(Calendar, OutOfRangeFieldsCarryOver) {
    OSCalendarTime t{0, 0, 0, 1, 12, 2003, 0, 0, 0, 0}; // month 12 of 2003: January 2004
    OSCalendarTime out{};
    OSTicksToCalendarTime(OSCalendarTimeToTicks(&t), &out);
    EXPECT_EQ(out.year, 2004);
    EXPECT_EQ(out.mon, 0);
    EXPECT_EQ(out.mday, 1);
    // This year is far beyond what 64 bits of ticks can hold; the result stops at the largest
    // value instead of wrapping round to a wrong date.
    OSCalendarTime huge{0, 0, 0, 1, 0, 2000000000, 0, 0, 0, 0};
    EXPECT_EQ(OSCalendarTimeToTicks(&huge), INT64_MAX);
}

TEST(Calendar, VirtualClockStartsAtAFixedDate) {
    // Time moves only while every thread is blocked; the suite has blocked before, so only the
    // date is checked.
    OSCalendarTime now{};
    OSTicksToCalendarTime(OSGetTime(), &now);
    EXPECT_EQ(now.year, 2004);
}

TEST(Misc, ReportsSoundModeLanguageAndResetButton) {
    // Static because the sink is a plain function pointer and its lambda cannot capture.
    static std::string captured;
    captured.clear();
    platform::set_report_sink([](const char* text) { captured += text; });
    OSReport("value %d\n", 5);
    platform::set_report_sink(nullptr);
    EXPECT_EQ(captured, "value 5\n");
    EXPECT_EQ(OSGetLanguage(), OS_LANG_ENGLISH);
    platform::set_console_language(OS_LANG_DUTCH);
    EXPECT_EQ(OSGetLanguage(), OS_LANG_DUTCH);
    // Language, sound mode, reset button and report sink are settings of the whole process, so
    // each is put back for the tests that run after this one.
    platform::set_console_language(OS_LANG_ENGLISH);
    EXPECT_EQ(OSGetSoundMode(), OS_SOUND_MODE_STEREO);
    OSSetSoundMode(OS_SOUND_MODE_MONO);
    EXPECT_EQ(OSGetSoundMode(), OS_SOUND_MODE_MONO);
    OSSetSoundMode(OS_SOUND_MODE_STEREO);
    EXPECT_EQ(OSGetResetButtonState(), 0u);
    platform::set_reset_button(true);
    EXPECT_EQ(OSGetResetButtonState(), 1u);
    platform::set_reset_button(false);
}

TEST(MiscDeathTest, ResetWithoutARestartLayerExitsWithStatus0) {
    // Runs in a child process, since the call ends the process. Both the exit status 0 and the
    // text on stderr have to match.
    EXPECT_EXIT(OSResetSystem(OS_RESET_RESTART, 0x80000000u, FALSE), testing::ExitedWithCode(0),
                "no restart");
}

} // namespace
