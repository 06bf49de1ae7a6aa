// The game's start-up check of the cards (`CMemoryCard::OnStartup`): the library's start-game
// check on its own card thread, every prompt answered "continue without saving" where offered, and
// the result logged.
#include "tests/cards/card_fixture.h"

#include "lib/realmc/gcdriver.h"
#include "lib/realmc/realmc.h"
#include "platform/os/host.h"
#include "source/SaveGame/memorycard_console.h"

#include <string>

namespace {

// The report sink set in SetUp captures nothing, so the text it gathers has to live in a static
// reached through this function. It outlasts each test, which is why SetUp and every case clear
// it.
std::string& startup_log() {
    static std::string text;
    return text;
}

class StartupCheck : public card_test::CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        Realmc::GCDriver::mMounted = false;
        startup_log().clear();
        // The setting is saved before logging is forced on, so that TearDown can put back whatever
        // was in force.
        m_wasLogging = platform::logging();
        platform::set_logging(true);
        platform::set_report_sink([](const char* text) { startup_log() += text; });
    }
    void TearDown() override {
        platform::set_report_sink(nullptr);
        platform::set_logging(m_wasLogging);
        platform::card_clear_faults();
        CardTest::TearDown();
    }
    bool m_wasLogging = false;
};

TEST_F(StartupCheck, AnswersEveryPromptAndLogsTheResult) {
    struct Case {
        const char* what;
        const char* variant; // slot A; null: empty
        int result;
        std::vector<const char*> lines;
    } cases[] = {
        {"a usable card", "profile", Realmc::TRC_OK, {"card: start-up check: slot A, result 0"}},
        {"no card",
         nullptr,
         Realmc::TRC_WITHOUT_CARD,
         {"card: prompt 11", "answered with option", "card: start-up check: slot A, result 20"}},
        {"a full card",
         "full",
         Realmc::TRC_NO_ROOM,
         {"card: prompt 16", "answered with option", "card: start-up check: slot A, result 9"}},
        {"an unformatted card is not formatted",
         "unformatted",
         Realmc::TRC_WITHOUT_CARD,
         {"card: prompt 13", "answered with option", "card: start-up check: slot A, result 20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.variant)
            put_variant(CARD_SLOT_A, c.variant);
        else
            platform::card_remove(CARD_SLOT_A);
        // Cleared after the slot is arranged, so the searches below see only what this case's
        // check reports.
        startup_log().clear();
        {
            // The inner block bounds the handle's life: the result and the interface are read
            // while it is held, and the checks after the block rely on its release having
            // destroyed both the object and the library.
            CMemoryCardHandle card = CMemoryCard::Alloc();
            EXPECT_EQ(card->OnStartup(), c.result == Realmc::TRC_OK);
            EXPECT_EQ(CMemoryCardGC::Instance()->StartupResult(), c.result);
            EXPECT_NE(Realmc::gInterface, nullptr);
        }
        EXPECT_EQ(Realmc::gInterface, nullptr) << "the library goes with the object";
        EXPECT_EQ(CMemoryCard::LiveCount(), 0);
        size_t at = 0;
        for (const char* line : c.lines) {
            // Each search starts where the last match began, so the lines must appear in the order
            // listed: for an empty slot, prompt 11, then its answer, then result 20. After a miss
            // `at` is npos, and the lines that follow fail too.
            at = startup_log().find(line, at);
            EXPECT_NE(at, std::string::npos) << line << " in:\n" << startup_log();
        }
        // Prompt 14 is the one for input/output errors, and no case here causes one.
        EXPECT_EQ(startup_log().find("prompt 14"), std::string::npos) << startup_log();
        EXPECT_FALSE(Realmc::GCDriver::mMounted);
    }
}

} // namespace
