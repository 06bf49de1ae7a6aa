// Print channels and devices, exit functions and the abort path.

#include "lib/system/print.h"
#include "lib/system/real.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

namespace {

// The shipped tables, copied before any test sets them up.
struct ShippedTables {
    PRINTCHANNEL channels[PRINT_CHANNELS];
    PRINTDEVICE devices[PRINT_DEVICES];
    // Copies both arrays whole, so later changes to the live tables do not reach the saved ones.
    ShippedTables() {
        std::copy(std::begin(PRINTchannellist), std::end(PRINTchannellist), channels);
        std::copy(std::begin(PRINTdevicelist), std::end(PRINTdevicelist), devices);
    }
    // Puts both tables back and clears PRINTinitialized with them. With the flag left set, the
    // library would count the shipped tables as already set up.
    void restore() const {
        std::copy(std::begin(channels), std::end(channels), PRINTchannellist);
        std::copy(std::begin(devices), std::end(devices), PRINTdevicelist);
        PRINTinitialized = 0;
    }
};
// An object at namespace scope is built during static initialisation, before gtest runs its first
// test. That timing is what makes the copies the untouched tables.
const ShippedTables g_shipped;

// One pair for each captured print, in call order. The text becomes a std::string, so it outlives
// the buffer it was printed from.
std::vector<std::pair<int, std::string>> g_printed;
void capture(int channel, const char* text) {
    g_printed.emplace_back(channel, text);
}

class SyslibPrint : public ::testing::Test {
protected:
    void SetUp() override {
        g_shipped.restore();
        g_printed.clear();
    }
    void TearDown() override { g_shipped.restore(); }
    // A capturing device in the free slot 3 (setting up leaves its function in place).
    void addCapture() {
        // The function has to be in place before the switch: a device without one refuses to be
        // enabled. The entry itself starts with its flags at 0, that is off.
        PRINTdevicelist[3] = {"capture", capture, 0};
        PRINT_setdevicestate(3, 1);
    }
};

TEST_F(SyslibPrint, SetUpLeavesAlertAndPrintConsole) {
    // Dirty three entries first, so that the checks below show PRINT_init resetting the tables and
    // not just finding them as shipped.
    PRINTchannellist[5].flags |= PRINT_ENABLED;
    PRINTdevicelist[2].flags |= PRINT_ENABLED;
    PRINTdevicelist[5] = {"stale", capture, 0};
    PRINT_init();
    for (int c = 0; c < PRINT_CHANNELS; c++) {
        EXPECT_EQ((PRINTchannellist[c].flags & PRINT_ENABLED) != 0, c == PRINT_CHANNEL_ALERT) << c;
        // Channels 0 to 13 carry PRINT_REAL and have names, "math" being the last; from 14 on the
        // flag is clear and the name is null.
        EXPECT_EQ((PRINTchannellist[c].flags & PRINT_REAL) != 0, c < 14) << c;
        if (c >= 14) {
            EXPECT_EQ(PRINTchannellist[c].name, nullptr) << c;
        }
    }
    EXPECT_STREQ(PRINTchannellist[13].name, "math");
    for (int d = 0; d < PRINT_DEVICES; d++)
        EXPECT_EQ((PRINTdevicelist[d].flags & PRINT_ENABLED) != 0, d == 1) << d;
    EXPECT_STREQ(PRINTdevicelist[1].name, "print console");
    EXPECT_EQ(PRINTdevicelist[5].func, nullptr);

    // A device without a function cannot be switched on.
    PRINT_setdevicestate(5, 1);
    PRINT_setdevicestate(0, 1);
    EXPECT_EQ(PRINTdevicelist[5].flags & PRINT_ENABLED, 0u);
    EXPECT_EQ(PRINTdevicelist[0].flags & PRINT_ENABLED, 0u);
    // 3 is binary 11, so bit 0 switches the device on; 2 is binary 10, so the call below switches
    // it off although the value is not zero.
    PRINT_setdevicestate(2, 3); // bit 0 of `on`
    EXPECT_NE(PRINTdevicelist[2].flags & PRINT_ENABLED, 0u);
    PRINT_setdevicestate(2, 2);
    EXPECT_EQ(PRINTdevicelist[2].flags & PRINT_ENABLED, 0u);
}

TEST_F(SyslibPrint, ChannelGroups) {
    PRINT_setchannelstate(PRINT_CHANNEL_ALL, 1);
    for (const PRINTCHANNEL& c : PRINTchannellist)
        EXPECT_NE(c.flags & PRINT_ENABLED, 0u);
    // With every channel on beforehand, switching this group off must leave exactly the channels
    // from 14 up enabled.
    PRINT_setchannelstate(PRINT_CHANNEL_REAL, 0);
    for (int c = 0; c < PRINT_CHANNELS; c++)
        EXPECT_EQ((PRINTchannellist[c].flags & PRINT_ENABLED) != 0, c >= 14) << c;
    PRINT_setchannelstate(7, 1);
    EXPECT_NE(PRINTchannellist[7].flags & PRINT_ENABLED, 0u);
    PRINT_setchannelstate(PRINT_CHANNEL_ALL, 0);
    for (const PRINTCHANNEL& c : PRINTchannellist)
        EXPECT_EQ(c.flags & PRINT_ENABLED, 0u);
    // All channels are off at this point, so an out-of-range number that landed on a valid entry
    // would show as an enabled flag.
    PRINT_setchannelstate(-1, 1);
    PRINT_setchannelstate(PRINT_CHANNELS, 1);
    for (const PRINTCHANNEL& c : PRINTchannellist)
        EXPECT_EQ(c.flags & PRINT_ENABLED, 0u);
}

TEST_F(SyslibPrint, PrintsOnEnabledChannelsAndCutsLongTexts) {
    addCapture();
    PRINT_string(PRINT_CHANNEL_ALERT, "%s %d", "value", 42);
    PRINT_string(4, "memory is off");
    PRINT_string(-1, "out of range");
    PRINT_string(PRINT_CHANNELS, "out of range");
    // Of the four calls only the first gets through: channel 4 is disabled, and the numbers on
    // either side of the table are dropped.
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0], std::make_pair(PRINT_CHANNEL_ALERT, std::string("value 42")));

    std::string longText(PRINT_BUFFER_SIZE + 500, 'z');
    PRINT_string(PRINT_CHANNEL_ALERT, "%s", longText.c_str());
    ASSERT_EQ(g_printed.size(), 2u);
    // The buffer size includes the terminator, so one character less than PRINT_BUFFER_SIZE
    // survives.
    EXPECT_EQ(g_printed[1].second, longText.substr(0, PRINT_BUFFER_SIZE - 1));
}

// --- exit functions and abort -----------------------------------------------------------------

std::vector<int> g_ran;
// Each N gives a function with its own address, which is how the exit table tells entries apart,
// and its own mark in g_ran.
template <int N> void exitFunction() {
    g_ran.push_back(N);
}

int g_stopStatus = -1;
std::string g_stopMessage;
int g_stops = 0;
void captureStop(int status, const char* message) {
    g_stops++;
    g_stopStatus = status;
    g_stopMessage = message != nullptr ? message : "<none>";
}

class SyslibReal : public SyslibPrint {
protected:
    void SetUp() override {
        SyslibPrint::SetUp();
        REAL_restore(); // start from an empty table
        // Cleared after REAL_restore, because restoring runs whatever functions were still
        // registered and those may write to g_ran.
        g_ran.clear();
        g_stops = 0;
        g_stopStatus = -1;
        g_stopMessage.clear();
        m_previousStop = REAL_setstop(captureStop);
        REAL_aborthandler = SYSTEM_abortmessage;
    }
    void TearDown() override {
        // The default stop must come back: the death test at the end expects a real process exit.
        REAL_setstop(m_previousStop);
        REAL_aborthandler = SYSTEM_abortmessage;
        SyslibPrint::TearDown();
    }
    REAL_STOPFUNC m_previousStop = nullptr;
};

TEST_F(SyslibReal, ExitFunctionsRunLastFirstOnce) {
    REAL_addexit(exitFunction<1>);
    REAL_addexit(exitFunction<2>);
    EXPECT_EQ(REAL_addexit(exitFunction<1>), exitFunction<1>); // already there: once
    REAL_addexit(exitFunction<3>);
    REAL_addexit(exitFunction<4>);
    REAL_removeexit(exitFunction<2>);
    REAL_removeexit(exitFunction<9>); // not there: nothing
    REAL_addexit(exitFunction<5>);    // takes the freed slot 1
    // The slots now hold 1, 5, 3, 4, since 5 took the place of 2. They run from the last slot to
    // the first, giving 4, 3, 5, 1; the order follows slots, not the time of adding.
    REAL_restore();
    EXPECT_EQ(g_ran, (std::vector<int>{4, 3, 5, 1}));
    g_ran.clear();
    REAL_restore();
    EXPECT_TRUE(g_ran.empty()) << "the table empties";
}

TEST_F(SyslibReal, FullTableDropsTheRequest) {
    [&]<int... N>(std::integer_sequence<int, N...>) {
        (REAL_addexit(exitFunction<N>), ...);
    }
    (std::make_integer_sequence<int, REAL_EXIT_SLOTS + 1>{});
    REAL_restore();
    // The comma fold adds 0, 1, 2 and so on in order, one more than fits. The extra one is lost,
    // so the run starts at REAL_EXIT_SLOTS - 1 and ends at 0.
    ASSERT_EQ(g_ran.size(), static_cast<size_t>(REAL_EXIT_SLOTS));
    EXPECT_EQ(g_ran.front(), REAL_EXIT_SLOTS - 1);
    EXPECT_EQ(g_ran.back(), 0);
}

TEST_F(SyslibReal, ExitRunsTheFunctionsThenStopsWithZero) {
    REAL_addexit(exitFunction<1>);
    REAL_addexit(exitFunction<2>);
    REAL_exit();
    EXPECT_EQ(g_ran, (std::vector<int>{2, 1}));
    EXPECT_EQ(g_stops, 1);
    EXPECT_EQ(g_stopStatus, 0);
    EXPECT_EQ(g_stopMessage, "<none>");
}

TEST_F(SyslibReal, AbortPrintsOnAlertRunsExitFunctionsAndStopsWithOne) {
    addCapture();
    REAL_addexit(exitFunction<1>);
    REAL_abortmessage("disc %s failed at %d", "read", 7);
    ASSERT_EQ(g_printed.size(), 1u);
    // The channel gets the text with "ERROR: " in front; the stop function below gets it bare.
    EXPECT_EQ(g_printed[0], std::make_pair(PRINT_CHANNEL_ALERT, std::string("ERROR: disc read failed at 7")));
    EXPECT_EQ(g_ran, (std::vector<int>{1}));
    EXPECT_EQ(g_stopStatus, 1);
    EXPECT_EQ(g_stopMessage, "disc read failed at 7");

    // Messages are cut at the abort buffer; a null format is an empty text.
    std::string longText(2000, 'q');
    REAL_abortmessage("%s", longText.c_str());
    EXPECT_EQ(g_stopMessage, longText.substr(0, REAL_ABORT_BUFFER_SIZE - 1));
    SYSTEM_abortmessage(nullptr);
    EXPECT_EQ(g_stopMessage, "");
    EXPECT_EQ(g_stops, 3);
}

std::string g_handled;
// The handler is called with "%s" and the finished text, so a percent sign inside the message is
// not formatted a second time.
void recordingHandler(const char* format, ...) {
    va_list args;
    va_start(args, format);
    EXPECT_STREQ(format, "%s");
    g_handled = va_arg(args, const char*);
    va_end(args);
}

int g_abortingCalls = 0;
void abortingExit() {
    g_abortingCalls++;
    REAL_abortmessage("exit function failed");
}

TEST_F(SyslibReal, HandlerReceivesTheTextAndAbortInsideAnExitFunctionDoesNotRecurse) {
    REAL_aborthandler = recordingHandler;
    REAL_abortmessage("code %x", 0xBEEF);
    EXPECT_EQ(g_handled, "code beef");
    // A replaced handler takes over the whole abort: nothing stops unless it does so itself.
    EXPECT_EQ(g_stops, 0);

    REAL_aborthandler = SYSTEM_abortmessage;
    g_abortingCalls = 0;
    REAL_addexit(exitFunction<1>);
    REAL_addexit(abortingExit);
    REAL_addexit(exitFunction<3>);
    // The run goes 3, then abortingExit, whose abort stops with status 1. exitFunction<1> still
    // runs, and neither it nor abortingExit runs twice.
    REAL_restore();
    EXPECT_EQ(g_abortingCalls, 1);
    EXPECT_EQ(g_ran, (std::vector<int>{3, 1}));
    EXPECT_EQ(g_stopStatus, 1);
    EXPECT_EQ(g_stopMessage, "exit function failed");
}

} // namespace

namespace {

// Uses no fixture, so captureStop is not installed and the default stop really ends the process.
// EXPECT_EXIT runs the statement in a child process and matches the text against its stderr.
TEST(SyslibRealDeathTest, DefaultAbortStopsWithStatusOne) {
    EXPECT_EXIT(REAL_abortmessage("disc %d unreadable", 3), ::testing::ExitedWithCode(1),
                "ERROR: disc 3 unreadable");
    EXPECT_EXIT(REAL_exit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
