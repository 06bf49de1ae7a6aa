// The card front end over the card library on card images: saving and loading a profile (the save
// data's trailer, what a load refuses, pulled cards), the visible scan of the slots, and the
// start-up check's resets. Prompts are answered by a reply script in place of the pop-up.
#include "tests/cards/card_fixture.h"

#include "lib/realmc/gcdriver.h"
#include "lib/system/locale.h"
#include "platform/bytes.h"
#include "platform/os/host.h"
#include "source/SaveGame/mcdevice.h"
#include "source/SaveGame/memorycard_console.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/profile.h"
#include "source/system/crc.h"
#include "source/system/kvtloader.h"
#include "tests/support/message_tables.h"
#include "tools/card/card_prompts.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace {

namespace tc = tools::card;

std::string& frontend_log() {
    static std::string text;
    return text;
}

// The reply script: an option per prompt text id (others take the default reply), and what each
// answered prompt saw of the reset lock.
struct Replies {
    std::map<int, int> options;
    std::vector<int> asked;
    std::vector<int> resetAllowed;
    void (*before)(int textId) = nullptr; // runs before the answer (puts a card back, ...)
};
Replies g_replies;

int scripted_reply(int textId) {
    g_replies.asked.push_back(textId);
    g_replies.resetAllowed.push_back(KvtLoader::Instance()->m_bResetAllowed);
    if (g_replies.before) g_replies.before(textId);
    auto it = g_replies.options.find(textId);
    return it == g_replies.options.end() ? -1 : it->second;
}

struct Found {
    std::string name;
    unsigned device;
    bool operator==(const Found&) const = default;
};

class Collect : public CMemoryCard::ScanTask {
public:
    void Execute(const char* file, unsigned device) override { found.push_back({file, device}); }
    std::vector<Found> found;
};

std::unique_ptr<SPlayerProfile> profile_named(const char* name, u8 difficulty = 0) {
    auto p = std::make_unique<SPlayerProfile>();
    tc::make_profile(name, p.get());
    p->difficulty = difficulty;
    return p;
}

class CardFrontEnd : public card_test::CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        Realmc::GCDriver::mMounted = false;
        frontend_log().clear();
        m_wasLogging = platform::logging();
        platform::set_logging(true);
        platform::set_report_sink([](const char* text) { frontend_log() += text; });
        m_texts.LoadInto(m_popups->m_userMessageTable, false);
        g_replies = Replies();
        CMemoryCard::SetReplyScript(scripted_reply);
        KvtLoader::Instance()->m_bGameDataValid = 0;
        g_hMemoryCard = CMemoryCard::Alloc();
        m_prompts = tc::prompt_database();
        m_db = LOCALE_create(m_prompts.data(), u32(m_prompts.size()), 1);
        CMemoryCardGC::Instance()->Library()->SetTrcMessageFile(m_db);
        CMCDevice::Poll(true);
        CMCDevice::TakeChangeOfState();
    }
    void TearDown() override {
        g_hMemoryCard = nullptr;
        CMemoryCard::SetReplyScript(nullptr);
        platform::set_report_sink(nullptr);
        platform::set_logging(m_wasLogging);
        platform::set_reset_hook(nullptr);
        platform::card_clear_faults();
        CardTest::TearDown();
    }

    // A card in the slot with the profiles given.
    void put_profiles(s32 chan, std::initializer_list<const SPlayerProfile*> profiles) {
        tc::CardImageWriter w;
        for (const SPlayerProfile* p : profiles)
            w.add_profile(*p);
        put(chan, w.bytes());
    }
    // The save data of the file `name` in the slot's image (empty when there is none).
    std::vector<u8> save_data(s32 chan, const char* name) {
        std::vector<u8> file;
        std::string why;
        if (!tc::extract_file(image(chan), name, &file, &why)) return {};
        const u32 at = tc::card_file_checksum_offset({"", "", tc::game_banner(), {tc::game_icon()}}) + 4;
        if (file.size() < at + PROFILE_PAYLOAD_BYTES) return {};
        return std::vector<u8>(file.begin() + at, file.begin() + at + PROFILE_PAYLOAD_BYTES);
    }

    shooter_test::PopUpHandlerScope m_popups;
    shooter_test::MessageTableFiles m_texts{{{1139, "", "Checking %S..."}}};
    std::vector<u8> m_prompts;
    void* m_db = nullptr;
    bool m_wasLogging = false;
};

std::vector<u8> card_bytes(const SPlayerProfile& p) {
    std::vector<u8> out(PROFILE_CARD_BYTES);
    ProfileToCardBytes(p, out.data());
    return out;
}

TEST_F(CardFrontEnd, SaveAndLoadRoundTrip) {
    put_variant(CARD_SLOT_A, "formatted");
    ASSERT_TRUE(g_hMemoryCard->OnStartup());
    auto saved = profile_named("AB", 2);
    saved->cardDevice = PROFILE_NO_CARD_DEVICE;
    EXPECT_EQ(g_hMemoryCard->Save(*saved), 1) << frontend_log();
    EXPECT_EQ(saved->cardDevice, 0) << "the first available device, stored";
    EXPECT_FALSE(CMemoryCard::IsBusy());
    EXPECT_EQ(KvtLoader::Instance()->m_bResetAllowed, 1);

    // The save data: the card bytes, their CRC-32 and the version, big-endian.
    const std::vector<u8> data = save_data(CARD_SLOT_A, "AB");
    ASSERT_EQ(data.size(), PROFILE_PAYLOAD_BYTES);
    EXPECT_EQ(std::vector<u8>(data.begin(), data.begin() + PROFILE_CARD_BYTES), card_bytes(*saved));
    EXPECT_EQ(load_be_u32(data.data() + 50584), GetStringCRC(data.data(), PROFILE_CARD_BYTES));
    EXPECT_EQ(load_be_u32(data.data() + 50588), 412u);
    EXPECT_EQ(frontend_log().find("SHOOTER~SAVE"), std::string::npos) << "the temporary copy is gone";
    // The header's first comment line: the title's fixed 30 bytes, the rest of the line zero.
    std::vector<u8> file;
    std::string why;
    ASSERT_TRUE(tc::extract_file(image(CARD_SLOT_A), "AB", &file, &why)) << why;
    ASSERT_GE(file.size(), 36u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 4), 30),
              std::string(CMemoryCardGC::TITLE, 30));
    EXPECT_EQ(std::string(CMemoryCardGC::TITLE).size(), 30u);
    EXPECT_EQ(file[34], 0);
    EXPECT_EQ(file[35], 0);

    const int language = g_GameSettings.Get_Language();
    g_GameSettings.Set_Language(language == 1 ? 2 : 1);
    const int chosen = g_GameSettings.Get_Language();
    auto loaded = profile_named("OTHER");
    frontend_log().clear();
    EXPECT_TRUE(g_hMemoryCard->Load("AB", 0, *loaded)) << frontend_log();
    EXPECT_EQ(card_bytes(*loaded), card_bytes(*saved));
    EXPECT_EQ(loaded->cardDevice, 0);
    EXPECT_EQ(g_GameSettings.Get_Language(), chosen) << "the language in force stays";
    EXPECT_EQ(frontend_log().find("card: prompt 23"), std::string::npos) << "ready-to-load is never shown";
    g_GameSettings.Set_Language(language);
}

// A load refuses data whose bytes or version do not match, and leaves the profile as it was.
TEST_F(CardFrontEnd, DamagedSaveDataRefused) {
    struct Case {
        const char* what;
        u32 offset; // into the save data
        u32 value;  // stored big-endian there
    } cases[] = {{"a changed profile byte", 100, 0x5A5A5A5A}, {"version 411", 50588, 411}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = profile_named("AB");
        tc::CardImageWriter w;
        const int entry = w.add_profile(*p);
        const u32 at = tc::card_file_checksum_offset({"", "", tc::game_banner(), {tc::game_icon()}}) + 4 + c.offset;
        const std::vector<u16> sectors = platform::card_image::file_sectors(w.directory(), w.directory().entries[entry]);
        store_be_u32(w.sector(sectors[at / 8192]) + at % 8192, c.value);
        put(CARD_SLOT_A, w.bytes());
        g_replies.options = {{22, 1}}; // the damaged file: keep it, go on without it
        auto target = profile_named("KEEP");
        const std::vector<u8> before = card_bytes(*target);
        EXPECT_FALSE(g_hMemoryCard->Load("AB", 0, *target));
        EXPECT_EQ(card_bytes(*target), before);
        EXPECT_EQ(target->cardDevice, PROFILE_NO_CARD_DEVICE);
    }
}

// A card pulled at any sector of an overwrite keeps the old save; saying "retry" once the card is
// back completes the new one.
TEST_F(CardFrontEnd, PulledDuringOverwrite) {
    auto old = profile_named("AB", 1);
    auto fresh = profile_named("AB", 2);
    put_profiles(CARD_SLOT_A, {old.get()});
    ASSERT_TRUE(g_hMemoryCard->OnStartup()) << "saves go through the temporary copy from here";
    // Every write of the save in turn, until a save makes fewer writes than that.
    u32 pulls = 0;
    for (u32 write = 1; write < 64; ++write) {
        SCOPED_TRACE("pulled at write " + std::to_string(write));
        bool pulled = false;
        for (bool retry : {false, true}) {
            put_profiles(CARD_SLOT_A, {old.get()});
            frontend_log().clear();
            platform::card_pull_during(CARD_SLOT_A, platform::CardCall::Write, write, platform::CardTear::Torn);
            g_replies = Replies();
            g_replies.options = {{11, retry ? 0 : 1}, {21, retry ? 0 : 1}, {32, retry ? 0 : 1}};
            g_replies.before = [](int textId) {
                if (textId == 11 || textId == 21 || textId == 32) platform::card_insert(CARD_SLOT_A);
            };
            fresh->cardDevice = 0;
            const int result = g_hMemoryCard->Save(*fresh);
            pulled = std::find(g_replies.asked.begin(), g_replies.asked.end(), 11) != g_replies.asked.end();
            if (!pulled) break;
            EXPECT_EQ(result, retry ? 1 : -1) << frontend_log();
            platform::card_insert(CARD_SLOT_A);
            auto loaded = profile_named("X");
            ASSERT_TRUE(g_hMemoryCard->Load("AB", 0, *loaded)) << frontend_log();
            EXPECT_EQ(loaded->difficulty, retry ? 2 : 1) << "the new save, or the old one";
            frontend_log().clear();
        }
        platform::card_clear_faults();
        if (!pulled) break;
        ++pulls;
    }
    EXPECT_GE(pulls, 2u) << "the save's writes were all pulled at";
}

TEST_F(CardFrontEnd, VisibleScan) {
    tc::CardImageWriter a;
    auto alpha = profile_named("ALPHA");
    a.add_profile(*alpha);
    tc::CardFile foreign;
    foreign.name = "OTHER";
    std::memcpy(foreign.gameCode, tc::kOtherGameCode, 4);
    foreign.bytes = tc::profile_card_file(*alpha);
    a.add(foreign);
    tc::CardFile maker = foreign;
    maker.name = "MAKER";
    std::memcpy(maker.gameCode, CARD_GAME_CODE, 4);
    std::memcpy(maker.makerCode, tc::kOtherMakerCode, 2);
    a.add(maker);
    a.add_profile(*alpha, 0, "NINECHARS");
    put(CARD_SLOT_A, a.bytes());
    auto bravo = profile_named("BRAVO");
    put_profiles(CARD_SLOT_B, {bravo.get()});

    struct Case {
        int device;
        std::vector<Found> found;
    } cases[] = {{1, {{"BRAVO", 1}}}, {0, {{"ALPHA", 0}}}, {-1, {{"ALPHA", 0}, {"BRAVO", 1}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Collect task;
        const OSTime start = OSGetTime();
        g_hMemoryCard->ScanVisibly(task, c.device);
        const s64 ms = s64(OSTicksToMilliseconds(OSGetTime() - start));
        EXPECT_EQ(task.found, c.found);
        EXPECT_GE(ms, c.device < 0 ? 2000 : 1000) << "each slot's message stays a second";
        EXPECT_FALSE(CMemoryCard::IsBusy());
        EXPECT_FALSE(Realmc::GCDriver::mMounted);
    }
}

// The scan's text: every '%' with the next character becomes the slot's name, within bounds.
TEST_F(CardFrontEnd, ScanTextNamesTheSlot) {
    static USTR_CHAR out[CMemoryCard::TEXT_UNITS + 1];
    const s16 name[] = {'S', 'l', 'o', 't', ' ', 'B', 0};
    ASSERT_TRUE(CMemoryCard::ScanText(name, out));
    std::string text;
    for (const USTR_CHAR* p = out; *p; ++p)
        text += char(*p);
    EXPECT_EQ(text, "Checking Slot B...");
    std::vector<s16> longName(4000, 'x');
    longName.back() = 0;
    ASSERT_TRUE(CMemoryCard::ScanText(longName.data(), out));
    int units = 0;
    while (out[units])
        ++units;
    EXPECT_EQ(units, CMemoryCard::TEXT_UNITS);
}

// After a restart between levels nothing is asked; the console's card screen resets the console;
// resets are allowed while a prompt waits and after the check.
TEST_F(CardFrontEnd, StartupResets) {
    put_variant(CARD_SLOT_A, "full");
    KvtLoader::Instance()->m_bGameDataValid = 1;
    EXPECT_FALSE(g_hMemoryCard->OnStartup());
    EXPECT_TRUE(g_replies.asked.empty()) << "nothing asked after a restart";
    KvtLoader::Instance()->m_bGameDataValid = 0;

    EXPECT_FALSE(g_hMemoryCard->OnStartup());
    ASSERT_EQ(g_replies.asked, std::vector<int>{16}) << frontend_log();
    EXPECT_EQ(g_replies.resetAllowed, std::vector<int>{1}) << "allowed while the prompt waits";
    EXPECT_EQ(KvtLoader::Instance()->m_bResetAllowed, 1);

    struct Reset {};
    static int s_resets = 0;
    s_resets = 0;
    platform::set_reset_hook([](int, u32) {
        ++s_resets;
        throw Reset();
    });
    g_replies = Replies();
    g_replies.options = {{16, 2}}; // the console's memory-card screen
    EXPECT_THROW(g_hMemoryCard->OnStartup(), Reset);
    EXPECT_EQ(s_resets, 1);
    EXPECT_EQ(CMemoryCardGC::Instance()->StartupResult(), Realmc::TRC_CARD_SCREEN);
}

} // namespace

namespace {

// A card with room for exactly one save passes the start-up check and takes the save; the save over
// it then fills the card, written in place as the copy has no room beside it.
TEST_F(CardFrontEnd, ACardWithRoomForOneSavePassesTheStartAndTakesIt) {
    auto first = profile_named("AB", 1);
    tc::CardImageWriter measure;
    const int entry = measure.add_profile(*first);
    const u32 blocks = u32(
        platform::card_image::file_sectors(measure.directory(), measure.directory().entries[entry]).size());
    tc::CardImageWriter w;
    tc::CardFile other;
    other.name = "OTHERSAVE";
    std::memcpy(other.gameCode, "ZZZZ", 4);
    other.bytes.assign(64, 0x5A);
    other.sectors = platform::card_image::free_sectors(w.directory()) - blocks;
    w.add(other);
    put(CARD_SLOT_A, w.bytes());
    ASSERT_TRUE(g_hMemoryCard->OnStartup()) << frontend_log();
    first->cardDevice = 0;
    EXPECT_EQ(g_hMemoryCard->Save(*first), 1) << frontend_log();
    auto second = profile_named("AB", 2);
    second->cardDevice = 0;
    g_replies.options = {{18, 1}}; // overwrite
    EXPECT_EQ(g_hMemoryCard->Save(*second), 1) << frontend_log();
    auto loaded = profile_named("X");
    ASSERT_TRUE(g_hMemoryCard->Load("AB", 0, *loaded)) << frontend_log();
    EXPECT_EQ(loaded->difficulty, 2);
}

// What a save cut off during its writing left, the temporary copy that was never closed, goes at
// the start-up check; a closed copy, a whole save whose rename was cut off, stays.
TEST_F(CardFrontEnd, TheStartupCheckDeletesALeftOverCopy) {
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "never closed");
        auto keep = profile_named("AB");
        tc::CardImageWriter w;
        w.add_profile(*keep);
        w.add_profile(*keep, 0, CMemoryCardGC::TEMPORARY_NAME, closed);
        put(CARD_SLOT_A, w.bytes());
        frontend_log().clear();
        EXPECT_TRUE(g_hMemoryCard->OnStartup()) << frontend_log();
        std::vector<u8> file;
        std::string why;
        EXPECT_EQ(tc::extract_file(image(CARD_SLOT_A), CMemoryCardGC::TEMPORARY_NAME, &file, &why), closed)
            << frontend_log();
        EXPECT_FALSE(save_data(CARD_SLOT_A, "AB").empty()) << "the profile stays";
    }
}

// The start-up check's answer to an unformatted card (its second option, go on without it) is no
// default of the next operation: a load of a damaged save answers the damaged-file prompt with its
// own default, keep the file, not its second option's neighbour, delete it.
TEST_F(CardFrontEnd, EachOperationStartsFromItsOwnDefaultReply) {
    put_variant(CARD_SLOT_A, "unformatted");
    EXPECT_FALSE(g_hMemoryCard->OnStartup());
    ASSERT_EQ(g_replies.asked, std::vector<int>{13}) << frontend_log();

    auto p = profile_named("AB");
    tc::CardImageWriter w;
    const int entry = w.add_profile(*p);
    const u32 at = tc::card_file_checksum_offset({"", "", tc::game_banner(), {tc::game_icon()}}) + 4 + 100;
    const std::vector<u16> sectors =
        platform::card_image::file_sectors(w.directory(), w.directory().entries[entry]);
    store_be_u32(w.sector(sectors[at / 8192]) + at % 8192, 0x5A5A5A5A);
    put(CARD_SLOT_A, w.bytes());
    g_replies = Replies();
    auto target = profile_named("KEEP");
    EXPECT_FALSE(g_hMemoryCard->Load("AB", 0, *target));
    EXPECT_EQ(g_replies.asked, std::vector<int>{22}) << frontend_log();
    std::vector<u8> file;
    std::string why;
    EXPECT_TRUE(tc::extract_file(image(CARD_SLOT_A), "AB", &file, &why)) << "the damaged save is kept";
}

} // namespace
