// The loader: start states from the persistent block, the reset sources and their timing, and the
// checks applied to program images.
#include "lib/system/padlib.h"
#include "platform/os/host.h"
#include "platform/vi/vi.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/kvtloader.h"
#include "tests/settings/settings_test.h"
#include "tests/support/console_test.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using settings_test::BlockHeader;
using settings_test::ReadHeader;
using settings_test::WriteHeader;

// Start, X and B must all be down at once for the poll to count a hold. Extra buttons make no
// difference, but dropping any one of the three ends it.
constexpr u16 kCombination = PAD_BUTTON_START | PAD_BUTTON_X | PAD_BUTTON_B;

SCoreGameSettings* Data() {
    return KvtLoader::GameData();
}

// Fills the live record in the persistent block, not a copy, so a loader created afterwards finds
// it there. Every byte gets the same value, so 0xA5 reads back as 0xA5 from a one-byte field and
// as 0xA5A5A5A5 from a 32-bit one.
void FillGameData(u8 value) {
    std::memset(static_cast<void*>(Data()), value, sizeof(SCoreGameSettings));
}

bool GameDataIsReset() {
    SCoreGameSettings* d = Data();
    if (d->currentSave.Mission() != 1 || d->currentSave.Level() != 16 || d->numPlayers != 1) return false;
    // Everything else is zero.
    auto expected = settings_test::NewCore();
    expected->currentSave.SetMissionAndLevel(1, 16);
    expected->numPlayers = 1;
    // The comparison is over raw bytes, padding included, so a reset passes only if it clears the
    // whole record rather than assigning field by field.
    return std::memcmp(d, expected.get(), sizeof(SCoreGameSettings)) == 0;
}

// Each row plants the three header words, builds a loader from them and checks what it made of the
// block. The data survives only when both the valid and the returning word hold their magic. A
// returning word that does not match also clears the valid word and the latch, yet is itself left
// as found, as the last row shows with 0xC0DE0BAD.
TEST(KvtStartStates, DecidedByTheMagicWords) {
    struct Case {
        const char* how;
        BlockHeader before;
        bool valid;    // m_bGameDataValid
        bool dataKept; // the game data survives
        BlockHeader after;
    } cases[] = {
        {"restart after SaveData",
         {KVT_VALID_MAGIC, KVT_RETURNING_MAGIC, 1},
         true,
         true,
         {KVT_VALID_MAGIC, KVT_RETURNING_MAGIC, 1}},
        {"restart with the data invalidated",
         {0, KVT_RETURNING_MAGIC, 1},
         false,
         false,
         {0, KVT_RETURNING_MAGIC, 1}},
        {"power-on or console reset", {KVT_VALID_MAGIC, 0, 1}, false, false, {0, 0, 0}},
        {"garbage returning word", {KVT_VALID_MAGIC, 0xC0DE0BAD, 1}, false, false, {0, 0xC0DE0BAD, 0}},
    };
    for (const Case& c : cases) {
        WriteHeader(c.before);
        // Header and data both have to be in place before the loader is created, because creation
        // is where the state is decided. The fill covers the settings record alone and leaves the
        // header just written intact.
        FillGameData(0xA5);
        std::unique_ptr<KvtLoaderGc> loader(KvtLoaderGc::CreateFromBlock());
        EXPECT_EQ(loader->m_bGameDataValid, c.valid ? 1 : 0) << c.how;
        EXPECT_EQ(loader->m_bResetAllowed, 1) << c.how;
        BlockHeader h = ReadHeader();
        EXPECT_EQ(h.valid, c.after.valid) << c.how;
        EXPECT_EQ(h.returning, c.after.returning) << c.how;
        EXPECT_EQ(h.latch, c.after.latch) << c.how;
        if (c.dataKept) {
            EXPECT_EQ(Data()->numPlayers, 0xA5) << c.how;
            EXPECT_EQ(Data()->language, static_cast<s32>(0xA5A5A5A5)) << c.how;
        } else {
            EXPECT_TRUE(GameDataIsReset()) << c.how << ": front end, one player, everything else zero";
        }
    }
    // The last row leaves its garbage in the returning word, and the block outlives the loaders,
    // so the word is cleared for the tests that follow.
    KvtLoaderGc::ClearReturningFlag();
    EXPECT_EQ(ReadHeader().returning, 0u);
}

// The valid and returning words are set and cleared independently of each other. The final clear
// is cleanup, since the block keeps its contents after this loader is destroyed.
TEST(KvtStartStates, ValidateThenInvalidateLeavesTheDataInvalid) {
    WriteHeader({0, 0, 0});
    std::unique_ptr<KvtLoaderGc> loader(KvtLoaderGc::CreateFromBlock());
    loader->ValidateGameData();
    EXPECT_EQ(ReadHeader().valid, KVT_VALID_MAGIC);
    loader->InvalidateGameData();
    EXPECT_EQ(ReadHeader().valid, 0u);
    KvtLoaderGc::SetReturningFlag();
    EXPECT_EQ(ReadHeader().returning, KVT_RETURNING_MAGIC);
    KvtLoaderGc::ClearReturningFlag();
}

TEST(KvtStartStates, GameDataDoesNotCreateTheSingleton) {
    // The singleton belongs to the whole process, so this check means something only while no
    // earlier test has called Instance(). In any other order the test is skipped instead of
    // failing.
    if (KvtLoaderGc::m_pLoaderGc) GTEST_SKIP() << "another test created the singleton first";
    EXPECT_NE(KvtLoader::GameData(), nullptr);
    EXPECT_EQ(KvtLoaderGc::m_pLoaderGc, nullptr);
    // Instance() has to come after the null check above, as it is the call that may create the
    // object. The second call must return the same pointer.
    KvtLoader* first = KvtLoader::Instance();
    EXPECT_EQ(KvtLoader::Instance(), first);
}

TEST(KvtLoaderInit, ReadsTheTvFormatAndWaitsTwoRetraces) {
    WriteHeader({0, 0, 0});
    std::unique_ptr<KvtLoaderGc> loader(KvtLoaderGc::CreateFromBlock());
    u32 before = VIGetRetraceCount();
    loader->Initialize();
    EXPECT_EQ(loader->m_tvFormat, VIGetTvFormat());
    // The difference is unsigned, so it stays right if the counter wraps. At least two is required
    // rather than exactly two, since further retraces may pass before the count is read again.
    EXPECT_GE(VIGetRetraceCount() - before, 2u);
}

class ResetPoll : public ::testing::Test {
protected:
    void SetUp() override {
        // Starting from valid data makes a reset visible: when the poll acts on a request, the
        // valid word goes from its magic to 0. The latch starts at 0 so that no earlier button
        // press is pending.
        WriteHeader({KVT_VALID_MAGIC, KVT_RETURNING_MAGIC, 0});
        m_loader.reset(KvtLoaderGc::CreateFromBlock());
        platform::set_reset_button(false);
    }
    // The button, the pad records, the latch and the returning word all live outside the loader,
    // so destroying it would not restore them and the next test would inherit them.
    void TearDown() override {
        platform::set_reset_button(false);
        for (int port = 0; port < 4; ++port)
            vgPadStatus[port] = PADStatus{};
        KvtLoaderGc::ResetButtonPressed(false);
        KvtLoaderGc::ClearReturningFlag();
    }

    // What the pads sampled before the poll (the poll's PAD_update copies it).
    void Pads(u16 buttons, s8 err = PAD_ERR_NONE, int port = 0) {
        // All four ports are first marked as having no controller, so only the chosen port can
        // contribute buttons to the poll.
        for (int p = 0; p < 4; ++p) {
            vgPadStatus[p] = PADStatus{};
            vgPadStatus[p].err = PAD_ERR_NO_CONTROLLER;
        }
        vgPadStatus[port].button = buttons;
        vgPadStatus[port].err = err;
    }
    // The pad records are written afresh before each poll, and one call is one poll. The result is
    // true once a reset is due, and the hold is timed from one call to the next.
    bool Poll(u16 buttons, s8 err = PAD_ERR_NONE) {
        Pads(buttons, err);
        return m_loader->IsResetConsoleRequested();
    }
    static void Wait(s64 ms) { console_test::sleep_ticks(OSMillisecondsToTicks(ms)); }

    std::unique_ptr<KvtLoaderGc> m_loader;
};

// The limit is strict: the first poll starts the clock, 500 ms later is still too early, and 501
// ms resets.
TEST_F(ResetPoll, CombinationHeldFor500MsDoesNotResetAnd501Does) {
    EXPECT_FALSE(Poll(kCombination));
    Wait(500);
    EXPECT_FALSE(Poll(kCombination)) << "exactly 500 ms";
    EXPECT_EQ(ReadHeader().valid, KVT_VALID_MAGIC);
    Wait(1);
    EXPECT_TRUE(Poll(kCombination)) << "501 ms";
    EXPECT_EQ(ReadHeader().valid, 0u) << "the game data is invalidated first";
}

TEST_F(ResetPoll, ReleasingTheCombinationStartsTheTimeAgain) {
    EXPECT_FALSE(Poll(kCombination));
    Wait(400);
    EXPECT_FALSE(Poll(PAD_BUTTON_START | PAD_BUTTON_X)) << "B let go";
    Wait(10);
    EXPECT_FALSE(Poll(kCombination | PAD_BUTTON_A)) << "held again, other buttons do not matter";
    Wait(400);
    // This is 810 ms after the first press but only 400 ms into the second hold, so a timer that
    // had survived the release would fire here. The next poll is at 501 ms of the second hold.
    EXPECT_FALSE(Poll(kCombination));
    Wait(101);
    EXPECT_TRUE(Poll(kCombination));
}

TEST_F(ResetPoll, PortWithAnErrorIsSkippedAndKeepsItsState) {
    EXPECT_FALSE(Poll(kCombination, PAD_ERR_TRANSFER)) << "nothing starts on a port with an error";
    Wait(1000);
    EXPECT_FALSE(Poll(kCombination, PAD_ERR_TRANSFER));
    EXPECT_EQ(m_loader->m_gotReset[0], 0);

    // The hold starts here. The error poll at 300 ms reports no buttons, but the port is skipped,
    // so the last poll sees 300 + 201 = 501 ms. Had the error counted as a release, that poll
    // would only start a new hold.
    EXPECT_FALSE(Poll(kCombination));
    Wait(300);
    EXPECT_FALSE(Poll(0, PAD_ERR_NOT_READY)) << "an error in between does not release the hold";
    Wait(201);
    EXPECT_TRUE(Poll(kCombination));
}

TEST_F(ResetPoll, AnyPortCounts) {
    Pads(kCombination, PAD_ERR_NONE, 0);
    // Moving the record to port 2 and blanking port 0 leaves port 2 as the only one holding the
    // combination.
    vgPadStatus[2] = vgPadStatus[0];
    vgPadStatus[0] = PADStatus{};
    // Port 2 has no controller on the host: its sampled record shows up for one poll only, which is
    // all the first sighting needs.
    EXPECT_FALSE(m_loader->IsResetConsoleRequested());
    EXPECT_EQ(m_loader->m_gotReset[2], 1);
}

// Being requested and being allowed are separate states. The 600 ms hold records the request,
// which then outlasts the release of the buttons. The last poll has no buttons down, so its true
// result can come only from the stored request.
TEST_F(ResetPoll, RequestWaitsWhileResetIsNotAllowed) {
    m_loader->m_bResetAllowed = 0;
    EXPECT_FALSE(Poll(kCombination));
    Wait(600);
    EXPECT_FALSE(Poll(kCombination)) << "requested, but a card operation runs";
    EXPECT_EQ(m_loader->m_bResetRequested, 1);
    EXPECT_FALSE(Poll(0)) << "the request stays";
    m_loader->m_bResetAllowed = 1;
    EXPECT_TRUE(Poll(0)) << "acted on at the first poll once allowed";
}

TEST_F(ResetPoll, ConsoleButtonResetsWhenReleased) {
    platform::set_reset_button(true);
    EXPECT_FALSE(Poll(0));
    EXPECT_EQ(KvtLoaderGc::WasResetButtonPressed(), 1);
    // Two seconds is well beyond the 500 ms limit of the pad combination, which shows that no such
    // time limit applies to the console button. The press is only latched, and the release
    // triggers the reset and clears the latch.
    Wait(2000);
    EXPECT_FALSE(Poll(0)) << "holding the button does not reset";
    EXPECT_EQ(ReadHeader().valid, KVT_VALID_MAGIC);
    platform::set_reset_button(false);
    EXPECT_TRUE(Poll(0));
    EXPECT_EQ(KvtLoaderGc::WasResetButtonPressed(), 0);
    EXPECT_EQ(ReadHeader().valid, 0u);
}

TEST_F(ResetPoll, PressBeforeARestartCompletesAfterIt) {
    // The latch crossed the restart; the button is already up in the new run.
    WriteHeader({KVT_VALID_MAGIC, KVT_RETURNING_MAGIC, 1});
    // The fixture's loader was built from a header with the latch at 0, so a new one is created to
    // start from the latched press. With the button already up, its first poll counts as the
    // release.
    m_loader.reset(KvtLoaderGc::CreateFromBlock());
    EXPECT_EQ(m_loader->m_bGameDataValid, 1);
    EXPECT_TRUE(Poll(0));
    EXPECT_EQ(ReadHeader().valid, 0u);
}

TEST_F(ResetPoll, HoldAcrossTheWrapOfTheLowTimeWordIsNotALongHold) {
    // Bring the low 32 bits of the time base within 100 ms of their wrap.
    const s64 wrap = s64(1) << 32;
    s64 low = OSGetTime() & (wrap - 1);
    s64 toWrap = wrap - low;
    // Sleeping until 100 ms before the wrap puts the start of the hold on one side and the next
    // poll, 200 ms later, about 100 ms past it. The low word is then smaller than at the start,
    // although only 200 ms have gone by. The final poll comes at 200 + 301 = 501 ms.
    if (toWrap > OSMillisecondsToTicks(100)) console_test::sleep_ticks(toWrap - OSMillisecondsToTicks(100));
    EXPECT_FALSE(Poll(kCombination));
    Wait(200);
    ASSERT_LT(OSGetTime() & (wrap - 1), OSMillisecondsToTicks(150)) << "the low word wrapped";
    EXPECT_FALSE(Poll(kCombination)) << "200 ms across the wrap";
    Wait(301);
    EXPECT_TRUE(Poll(kCombination));
}

// --- program images ------------------------------------------------------------------------------

TEST(KvtProgramImage, ChecksBeforeLoading) {
    using settings_test::MakeElf;
    std::vector<u8> good = settings_test::SmallProgram();
    struct Case {
        const char* what;
        std::vector<u8> image;
        bool valid;
    };
    std::vector<Case> cases;
    cases.push_back({"a program", good, true});
    cases.push_back({"no segments", MakeElf({}), true});
    cases.push_back({"header cut short", std::vector<u8>(good.begin(), good.begin() + 40), false});
    // Each helper changes a fresh copy of the good image, so every row carries exactly one fault
    // and a refusal can be put down to it.
    auto with = [&good](size_t at, u8 value) {
        std::vector<u8> v = good;
        v[at] = value;
        return v;
    };
    cases.push_back({"not ELF", with(1, 'X'), false});
    cases.push_back({"64-bit", with(4, 2), false});
    cases.push_back({"little-endian", with(5, 1), false});
    auto word = [&good](size_t at, u32 value) {
        std::vector<u8> v = good;
        store_be_u32(v.data() + at, value);
        return v;
    };
    auto half = [&good](size_t at, u16 value) {
        std::vector<u8> v = good;
        store_be_u16(v.data() + at, value);
        return v;
    };
    // The offsets here follow the 32-bit ELF layout: a 52-byte header, then 32-byte program
    // headers. An offset of 0xFFFFFFF0 plus one 32-byte entry wraps to 0x10 in 32 bits, so an end
    // computed that way would seem to lie inside the image.
    cases.push_back({"header table past the end", word(28, 0xFFFFFFF0), false});
    cases.push_back({"too many program headers", half(44, 0xFFFF), false});
    cases.push_back({"segment past the end", word(52 + 4, static_cast<u32>(good.size()) - 100), false});
    // Adding any nonzero size to this offset wraps in 32 bits, so the bounds check must not depend
    // on a plain 32-bit sum.
    cases.push_back({"segment offset overflows", word(52 + 4, 0xFFFFFFFF), false});
    cases.push_back({"more file than memory", word(52 + 20, 16), false});
    // This changes the address in the second program header, leaving only 256 bytes below 4 GiB
    // for the segment.
    cases.push_back({"memory past 4 GiB", word(52 + 32 + 8, 0xFFFFFF00), false});
    cases.push_back({"segments cut off", std::vector<u8>(good.begin(), good.end() - 1), false});
    for (const Case& c : cases)
        EXPECT_EQ(KvtValidateElfImage(c.image.data(), static_cast<u32>(c.image.size()), c.what), c.valid)
            << c.what;
}

TEST(KvtProgramImage, NothingToLoadReturns) {
    WriteHeader({0, 0, 0});
    std::unique_ptr<KvtLoaderGc> loader(KvtLoaderGc::CreateFromBlock());
    std::vector<u8> good = settings_test::SmallProgram();
    loader->LoadModule(nullptr, 100);
    loader->LoadModule(good.data(), 0);
    std::vector<u8> bad = good;
    bad[0] = 0;
    loader->LoadModule(bad.data(), bad.size());
    loader->LoadModule("NOSUCH.ELF");
    // The cast selects the overload that takes a file name; a bare nullptr would not say which
    // pointer type is meant.
    loader->LoadModule(static_cast<const char*>(nullptr));
    // The returning word was 0 at the start, so finding it still 0 shows that none of the five
    // calls went as far as marking a restart.
    EXPECT_EQ(ReadHeader().returning, 0u) << "no restart began";
}

} // namespace
