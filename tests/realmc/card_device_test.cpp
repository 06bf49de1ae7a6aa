// The card devices over the card library on its own card thread, on card images: the statuses the
// card-information check gives (shown or answered quietly), the slot names, the free space, the
// polling of both slots, and the status texts as safe formats from the disc.
#include "tests/cards/card_fixture.h"

#include "lib/realmc/gcdriver.h"
#include "lib/system/locale.h"
#include "platform/os/host.h"
#include "source/SaveGame/mcdevice.h"
#include "source/SaveGame/memorycard_console.h"
#include "tests/support/message_tables.h"
#include "tools/card/card_prompts.h"

#include <string>

namespace {

std::string& device_log() {
    static std::string text;
    return text;
}

std::string narrow(const s16* text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text & 0xFF);
    return out;
}

std::vector<tools::usermsg::Row> status_rows(const char* ready) {
    return {{1138, "", ready},
            {1143, "", "Not a memory card (%u/%u)"},
            {1144, "", "Damaged card"},
            {1145, "", "Needs formatting: %d files, %d blocks"},
            {1146, "", "No card"}};
}

class CardDevices : public card_test::CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        Realmc::GCDriver::mMounted = false;
        device_log().clear();
        m_wasLogging = platform::logging();
        platform::set_logging(true);
        platform::set_report_sink([](const char* text) { device_log() += text; });
        m_texts.LoadInto(m_popups->m_userMessageTable, false);
        g_hMemoryCard = CMemoryCard::Alloc();
        m_prompts = tools::card::prompt_database();
        m_db = LOCALE_create(m_prompts.data(), u32(m_prompts.size()), 1);
        CMemoryCardGC::Instance()->Library()->SetTrcMessageFile(m_db);
        // Both probes as the slots stand now, so that the first poll sees no change.
        CMCDevice::Poll(true);
        CMCDevice::TakeChangeOfState();
    }
    void TearDown() override {
        g_hMemoryCard->SetQuiet(false);
        g_hMemoryCard = nullptr;
        platform::set_report_sink(nullptr);
        platform::set_logging(m_wasLogging);
        platform::card_clear_faults();
        CardTest::TearDown();
    }
    static CMCDevice& device(unsigned i) { return *CMCDevice::GetDevice(i); }
    static void refresh(unsigned i) { g_hMemoryCard->Cache(&device(i)); }

    shooter_test::PopUpHandlerScope m_popups;
    shooter_test::MessageTableFiles m_texts{status_rows("%d free blocks")};
    std::vector<u8> m_prompts;
    void* m_db = nullptr;
    bool m_wasLogging = false;
};

// What sits in slot A gives the status and its text; a prompt is shown and answered with its
// default reply, or answered quietly without being shown. The no-card prompt is never shown.
TEST_F(CardDevices, StatusesShownOrAnsweredQuietly) {
    struct Case {
        const char* variant; // null: empty slot
        int status;
        const char* text;   // null: the free-blocks text
        const char* prompt; // the prompt logged when shown; null: none
    } cases[] = {
        {"formatted", CMCDevice::STATUS_READY, nullptr, nullptr},
        {"profile", CMCDevice::STATUS_READY, nullptr, nullptr},
        {nullptr, CMCDevice::STATUS_NO_CARD, "No card", nullptr},
        {"unformatted", CMCDevice::STATUS_UNFORMATTED, "Needs formatting: 0 files, 0 blocks", "card: prompt 13"},
        {"encoding", CMCDevice::STATUS_UNFORMATTED, "Needs formatting: 0 files, 0 blocks", "card: prompt 13"},
        {"foreign-device", CMCDevice::STATUS_FOREIGN, "Not a memory card (0/0)", "card: prompt 12"},
    };
    for (bool quiet : {false, true}) {
        g_hMemoryCard->SetQuiet(quiet);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.variant ? c.variant : "empty") + (quiet ? ", quiet" : ", shown"));
            if (!c.variant)
                platform::card_remove(CARD_SLOT_A);
            else if (std::string(c.variant) == "foreign-device")
                platform::card_insert_foreign(CARD_SLOT_A);
            else
                put_variant(CARD_SLOT_A, c.variant);
            device_log().clear();
            refresh(0);
            EXPECT_FALSE(CMemoryCard::IsBusy());
            EXPECT_EQ(device(0).GetStatus(), c.status);
            unsigned blocks = 0, files = 0;
            device(0).GetStats(blocks, files);
            const std::string text = c.text ? c.text : std::to_string(blocks) + " free blocks";
            EXPECT_EQ(narrow(device(0).GetStatusText()), text);
            if (c.status == CMCDevice::STATUS_READY) {
                EXPECT_GT(blocks, 0u);
            }
            EXPECT_EQ(narrow(device(0).GetName()), "Slot A");
            EXPECT_EQ(device_log().find("card: prompt 11"), std::string::npos) << device_log();
            if (c.prompt && !quiet)
                EXPECT_NE(device_log().find(c.prompt), std::string::npos) << device_log();
            else
                EXPECT_EQ(device_log().find("card: prompt"), std::string::npos) << device_log();
            EXPECT_FALSE(Realmc::GCDriver::mMounted);
            if (c.status == CMCDevice::STATUS_UNFORMATTED) {
                // The answer goes on without the card: it is never formatted.
                EXPECT_NE(mount(), CARD_RESULT_READY);
                CARDUnmount(CARD_SLOT_A);
            }
        }
    }
}

// Free files are capped by the free blocks.
TEST_F(CardDevices, FreeFilesCappedByFreeBlocks) {
    put_variant(CARD_SLOT_B, "formatted");
    for (auto [entries, blocksLimit, files] : {std::tuple{3, 10, 3u}, {12, 10, 10u}}) {
        platform::card_limit_free(CARD_SLOT_B, blocksLimit, entries);
        refresh(1);
        unsigned blocks = 0, got = 0;
        device(1).GetStats(blocks, got);
        EXPECT_EQ(blocks, 10u);
        EXPECT_EQ(got, files) << entries << " entries";
        EXPECT_EQ(narrow(device(1).GetName()), "Slot B");
    }
}

// Polling: a card put in or pulled out is seen once, a forced poll refreshes without a change,
// and a busy probe is never a change.
TEST_F(CardDevices, PollingSeesEachChangeOnce) {
    put_variant(CARD_SLOT_A, "formatted");
    CMCDevice::Poll(true);
    EXPECT_FALSE(CMCDevice::TakeChangeOfState()) << "forced";
    EXPECT_EQ(device(0).GetStatus(), CMCDevice::STATUS_READY);
    EXPECT_EQ(device(1).GetStatus(), CMCDevice::STATUS_NO_CARD);
    EXPECT_FALSE(device(0).WasJustInserted());

    put_variant(CARD_SLOT_B, "formatted");
    CMCDevice::Poll(false);
    EXPECT_TRUE(CMCDevice::TakeChangeOfState());
    EXPECT_FALSE(CMCDevice::TakeChangeOfState()) << "read and cleared";
    EXPECT_TRUE(device(1).WasJustInserted());
    EXPECT_FALSE(device(1).WasJustInserted());
    EXPECT_FALSE(device(0).WasJustInserted()) << "slot A did not change";
    EXPECT_EQ(device(1).GetStatus(), CMCDevice::STATUS_READY);

    platform::card_remove(CARD_SLOT_B);
    CMCDevice::Poll(false);
    EXPECT_TRUE(CMCDevice::TakeChangeOfState());
    EXPECT_EQ(device(1).GetStatus(), CMCDevice::STATUS_NO_CARD);
    EXPECT_TRUE(device(1).WasJustRemoved());
    EXPECT_FALSE(device(1).WasJustRemoved());
    CMCDevice::Poll(false);
    EXPECT_FALSE(CMCDevice::TakeChangeOfState()) << "nothing changed since";
    CMCDevice::Poll(true);
    EXPECT_FALSE(device(1).WasJustRemoved()) << "an empty slot refreshed again was not just pulled";

    platform::card_fail_next(CARD_SLOT_A, platform::CardCall::Probe, 1, CARD_RESULT_BUSY);
    CMCDevice::Poll(false);
    EXPECT_FALSE(CMCDevice::TakeChangeOfState()) << "busy probe";
    CMCDevice::Poll(false);
    EXPECT_FALSE(CMCDevice::TakeChangeOfState()) << "after the busy probe";
    EXPECT_EQ(device(0).GetStatus(), CMCDevice::STATUS_READY);
}

// A status text is a format from the disc: only integer conversions up to the status's argument
// count are filled; anything else shows the text as it stands.
TEST(CardStatusText, OnlyIntegerConversionsWithinTheArguments) {
    const u32 args[2] = {3, 250};
    struct Case {
        const char* format;
        int argCount;
        const char* expected;
    } cases[] = {
        {"%d free blocks", 1, "3 free blocks"},
        {"%u files, %04u blocks, 100%%", 2, "3 files, 0250 blocks, 100%"},
        {"%x/%X/%i", 2, "%x/%X/%i"}, // three conversions, two arguments
        {"%d %d", 1, "%d %d"},
        {"%s", 1, "%s"},
        {"%n%d", 1, "%n%d"},
        {"%ld", 1, "%ld"},
        {"%999d", 1, "%999d"},
        {"%*d", 1, "%*d"},
        {"tail %", 1, "tail %"},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        char out[CMCDevice::STATUS_TEXT_BYTES];
        EXPECT_STREQ(FormatCardStatus(c.format, args, c.argCount, out, sizeof out), c.expected) << c.format;
    }
    // A long text is cut to the buffer, never inside a character.
    std::string longText;
    for (int i = 0; i < 300; ++i)
        longText += "\xC3\xA9";
    char out[CMCDevice::STATUS_TEXT_BYTES];
    FormatCardStatus(("%d" + longText).c_str(), args, 1, out, sizeof out);
    EXPECT_EQ(std::strlen(out), 511u);
    EXPECT_EQ(std::string(out).substr(0, 3), "3\xC3\xA9");
    EXPECT_NE(static_cast<unsigned char>(out[510]), 0xC3u);
}

class CardDevicesHostileText : public CardDevices {
protected:
    CardDevicesHostileText() { m_texts = shooter_test::MessageTableFiles(status_rows("%s blocks %d")); }
};

TEST_F(CardDevicesHostileText, FreeBlocksTextShownUnformatted) {
    put_variant(CARD_SLOT_A, "formatted");
    refresh(0);
    EXPECT_EQ(device(0).GetStatus(), CMCDevice::STATUS_READY);
    EXPECT_EQ(narrow(device(0).GetStatusText()), "%s blocks %d");
}

} // namespace
