// The card library's interface in step mode on card images: the message exchange and its timer,
// answers turned into options, references, the plain operations' results, the file search and its
// pattern rule, suspended tasks and refused starts, the card name; and the card thread itself on
// the virtual clock.
#include "tests/realmc/realmc_fixture.h"

#include "lib/realmc/gcinterface.h"
#include "lib/system/locale.h"
#include "tests/support/console_test.h"
#include "tools/card/card_prompts.h"

namespace {

using namespace realmc_test;
using platform::CardCall;

// Fixture for the step-mode tests. No card thread runs here: an operation is only started by its
// call, `RunCardStep` does the work, and `GetMessage` hands over the result and feeds the message
// timer. Each test therefore decides the exact order of card work and fetching. Much of the state
// lives in statics of `GCDriver` and `GCInterface`, so `SetUp` has to reset it and `TearDown` has
// to let go of each reference.
class InterfaceTest : public card_test::CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        // Static flags keep their values from one test to the next. They are cleared before the
        // interface exists, so a card mounted by an earlier test does not count as mounted here.
        GCDriver::mMounted = false;
        GCDriver::mIsCardPresent = false;
        // Chosen before `CreateInstance`, at the same point where the card thread tests switch it
        // off.
        GCInterface::SetStepMode(true);
        m_config = tools::card::host_card_config();
        m_if = static_cast<GCInterface*>(Interface::CreateInstance(m_config));
        m_prompts = tools::card::prompt_database();
        // The bytes are held in a member, so they last as long as the prompt database made from
        // them. The slot names of `GetCardName` come from this database.
        m_db = LOCALE_create(m_prompts.data(), u32(m_prompts.size()), 1);
        m_if->SetTrcMessageFile(m_db);
    }
    void TearDown() override {
        // Loops because a test that stopped at a failed ASSERT may still hold a second reference.
        // A test that already released the last one leaves `gInterface` null, and the loop does
        // nothing.
        while (gInterface)
            gInterface->Release();
        GCInterface::SetStepMode(false);
        platform::card_clear_faults();
        CardTest::TearDown();
    }

    // Runs card steps until a message waits, and fetches it (null when none came).
    Message* next(int elapsedMs = 16) {
        // One step may end without a message, so several are tried; the bound keeps a test from
        // hanging when nothing is running. Each pass also passes `elapsedMs` to the timer, so a
        // call that finds nothing accounts for 20 * 16 = 320 ms by default.
        for (int i = 0; i < 20; ++i) {
            GCInterface::RunCardStep();
            if (Message* m = m_if->GetMessage(elapsedMs)) return m;
        }
        return nullptr;
    }
    // The kind and result of the next message.
    std::pair<s32, s32> outcome() {
        // Without a message the pair is (-1, -1), so a comparison in a test fails cleanly instead
        // of reading through null.
        Message* m = next();
        return m ? std::make_pair(m->kind, m->result) : std::make_pair(-1, -1);
    }
    // Mounts slot A through the library.
    void mount_a() {
        // The message is fetched here too, so the next operation's message is the first one the
        // test sees. A failed ASSERT ends only this helper, not the calling test.
        m_if->Mount(kSlotA);
        ASSERT_EQ(outcome(), std::make_pair(s32(MSG_MOUNT), s32(RESULT_OK)));
    }
    // Opens the profile file of slot A; the open file.
    OpenFileDescriptor* open_profile(FileOpenMode mode = OPEN_READ) {
        // A failed open is recorded by the EXPECT below but does not stop the test, and the result
        // may then be null. Callers that go on to use the file should ASSERT on it.
        m_if->OpenFile(kSlotA, m_profile.info(), mode);
        Message* m = next();
        EXPECT_TRUE(m && m->kind == MSG_OPEN && m->result == RESULT_OK);
        return m ? m->openFile : nullptr;
    }

    ConfigSettings m_config{};
    GCInterface* m_if = nullptr;
    std::vector<u8> m_prompts;
    void* m_db = nullptr;
    tools::card::ProfileDescription m_profile{tools::card::kProfileFileName};
};

// A card in slot A with three files: "ABC", "ABBC" and "AC".
std::vector<u8> three_files() {
    // The files get only a name. The searches below rely on the order of adding, since found files
    // are reported in that order.
    tools::card::CardImageWriter w;
    for (const char* name : {"ABC", "ABBC", "AC"}) {
        tools::card::CardFile f;
        f.name = name;
        w.add(f);
    }
    return w.bytes();
}

// Follows one search message by message. There is room for a single waiting message, so a step
// does nothing until the game has fetched it, and this is what keeps a slow reader from losing
// found files.
TEST_F(InterfaceTest, AMessageWaitsUntilFetchedAndTheSearchGoesOnAfter) {
    put(CARD_SLOT_A, three_files());
    mount_a();
    m_if->FindFile(kSlotA, ROOT_DIRECTORY_NAME, FILENAME_ALL_FILES);
    // Busy from the moment of the request, before any step has run.
    EXPECT_TRUE(m_if->IsBusy());
    for (const char* name : {"ABC", "ABBC", "AC"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(GCInterface::RunCardStep());
        // Nothing more happens while the message waits.
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(GCInterface::RunCardStep());
        // `mFound` already counts the file whose message is still waiting: 1 at "ABC", 2 at
        // "ABBC", 3 at "AC".
        EXPECT_EQ(GCInterface::mTaskFind.mFound, std::string(name) == "ABC" ? 1 : std::string(name) == "ABBC" ? 2 : 3);
        Message* m = m_if->GetMessage(16);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kind, MSG_FOUND);
        EXPECT_EQ(m->result, RESULT_OK);
        EXPECT_STREQ(m->foundFile.name, name);
        // No bytes were given to the file, yet its length is one whole sector, as card files are
        // sized in sectors.
        EXPECT_EQ(m->foundFile.length, 8192u);
        EXPECT_EQ(std::string(m->foundFile.gameCode, 4), CARD_GAME_CODE);
        // No step ran since the fetch, so the next file has not been looked for yet.
        EXPECT_EQ(m_if->GetMessage(16), nullptr) << "fetched once";
    }
    // The end of a search is a message of its own after the last found file, and the library stays
    // busy until that step has run.
    EXPECT_EQ(outcome(), std::make_pair(s32(MSG_FIND_DONE), s32(RESULT_OK)));
    EXPECT_FALSE(m_if->IsBusy());
    EXPECT_FALSE(GCInterface::RunCardStep());

    // A pattern: only the names it matches.
    m_if->FindFile(kSlotA, nullptr, "A*C");
    std::vector<std::string> names;
    for (Message* m = next(); m && m->kind == MSG_FOUND; m = next())
        names.push_back(m->foundFile.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ABC", "ABBC", "AC"}));
    // '?' takes exactly one character: "ABC" fits, "AC" has none to give and "ABBC" has one too
    // many. The '*' above takes none, one or two.
    m_if->FindFile(kSlotA, nullptr, "A?C");
    names.clear();
    // Declared outside the loop, as the message that ends the loop is checked afterwards.
    Message* m = next();
    for (; m && m->kind == MSG_FOUND; m = next())
        names.push_back(m->foundFile.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ABC"}));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, MSG_FIND_DONE);
}

// A pattern has to cover the whole name, and letter case counts. The cases with several '*' need a
// matcher that can go back: in "*B*B" against "ABXBB" the second '*' must take "XB", because
// stopping at the first 'B' it meets would leave one character over. The 32-character cases check
// that a long name is compared to its last character.
TEST(WildCard, MatchesAsTheCardNamesExpect) {
    const std::string thirtyTwo(32, 'N');
    struct Case {
        const char* pattern;
        std::string name;
        bool matches;
    } cases[] = {
        {"A*C", "ABBC", true},   {"A*C", "AC", true},     {"A*C", "ABCD", false}, {"A?C", "ABC", true},
        {"A?C", "AC", false},    {"ABC", "ABCD", false},  {"ABC", "ABC", true},   {"abc", "ABC", false},
        {"*", "ANYTHING", true}, {"*", "", true},         {"", "", true},         {"**", "", true},
        {"?", "", false},        {"", "A", false},        {"*B*B", "ABXBB", true}, {"*B?", "ABBBC", true},
        {"A*B*C", "AXBXXC", true}, {"A*B*C", "AXBXX", false},
        {"N*N", thirtyTwo, true}, {"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN?", thirtyTwo, true},
        {"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", thirtyTwo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        // Zero means a match, as with strcmp, so the result must not be used directly as a truth
        // value.
        EXPECT_EQ(WildCardCompare(c.pattern, c.name.c_str()) == 0, c.matches);
    }
    // A null pattern behaves like an empty one: it matches the empty name and nothing else.
    EXPECT_EQ(WildCardCompare(nullptr, ""), 0);
    EXPECT_NE(WildCardCompare(nullptr, "A"), 0);

    // Names and patterns are kept in 36-byte buffers, cut at 35 bytes and terminated.
    char buffer[NAME_BUFFER];
    // Filled with 'x' first, so the terminator found below must have been written by `CopyName`.
    // Of the 50 characters, 35 fit and the last byte holds the zero.
    std::memset(buffer, 'x', sizeof buffer);
    CopyName(buffer, std::string(50, 'L').c_str());
    EXPECT_EQ(std::string(buffer), std::string(35, 'L'));
    CopyName(buffer, nullptr);
    EXPECT_EQ(buffer[0], '\0');
}

TEST_F(InterfaceTest, TheTimerGateOpensAfterMoreThanThreeSeconds) {
    // With no timer started the gate is open, so a caller may ask without knowing whether a wait
    // is under way.
    EXPECT_TRUE(GCInterface::PassMsgTimerGate()) << "no timer running";
    GCInterface::StartMsgTimer();
    EXPECT_FALSE(GCInterface::PassMsgTimerGate());
    // Time passes only through the argument of `GetMessage`: 3 * 1000 = 3000 ms keeps the gate
    // shut, and the next 1 ms makes 3001 and opens it.
    for (int i = 0; i < 3; ++i)
        m_if->GetMessage(1000);
    EXPECT_FALSE(GCInterface::PassMsgTimerGate()) << "exactly 3000 ms is not more";
    m_if->GetMessage(1);
    EXPECT_TRUE(GCInterface::PassMsgTimerGate());
    EXPECT_FALSE(GCInterface::mMsgTimer.active) << "passing ends the timer";
    // The 5000 ms are not added because passing the gate stopped the timer, so the count stays at
    // 3001.
    m_if->GetMessage(5000);
    EXPECT_EQ(GCInterface::mMsgTimer.elapsedMs, 3001u) << "a stopped timer is not fed";

    // User message 9 ends the wait at once; every answer is kept.
    GCInterface::StartMsgTimer();
    // Only 100 ms have gone by, so the gate below can open only because of the user message.
    m_if->GetMessage(100);
    m_if->SendMessage(UMSG_END_TIMER, 0);
    EXPECT_TRUE(GCInterface::PassMsgTimerGate());
    EXPECT_EQ(GCInterface::mUserMsg, UMSG_END_TIMER);
    m_if->SendMessage(UMSG_OPTION_2, 0);
    // The last message sent replaces the one before it.
    EXPECT_EQ(GCInterface::mUserMsg, UMSG_OPTION_2);
}

// Option N stands for the Nth flag set in `flags`, counted from the lowest bit, not for bit N.
// With 0x45 the set flags are 0x1, 0x4 and 0x40, so option 2 gives 0x4; with 0x180 option 1 gives
// 0x80. The task matters too: 0x10 is the third option of 0x15 for TASK_TRC_START_GAME but does
// not count for TASK_TRC_SAVE. An answer with no flag to match, or one that is no option, gives 0.
TEST(Answers, BecomeTheChosenOptionsFlag) {
    struct Case {
        UserMessage message;
        int flags;
        TaskID task;
        int option;
    } cases[] = {
        {UMSG_OPTION_2, 0x45, TASK_TRC_SAVE, 0x4},      {UMSG_OPTION_4, 0x15, TASK_TRC_START_GAME, 0},
        {UMSG_OPTION_3, 0x15, TASK_TRC_START_GAME, 0x10}, {UMSG_OPTION_3, 0x15, TASK_TRC_SAVE, 0},
        {UMSG_OPTION_1, 0x15, TASK_TRC_SAVE, 0x1},      {UMSG_OPTION_1, 0x180, TASK_TRC_CHECK_SPACE, 0x80},
        {UMSG_OPTION_2, 0x180, TASK_TRC_CHECK_SPACE, 0x100}, {UMSG_END_TIMER, 0x1, TASK_TRC_SAVE, 0},
        {UserMessage(14), 0xF, TASK_TRC_SAVE, 0},       {UMSG_OPTION_1, 0, TASK_TRC_SAVE, 0},
        {UMSG_OPTION_4, 0x20F, TASK_TRC_DELETE, 0x8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.message));
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(GCInterface::ConvertUmsgToOption(c.message, c.flags, c.task), c.option);
    }
}

// `CreateInstance` hands out the one interface and adds a reference, and `Release` returns the
// count that is left. The count goes 1, 2, 1, 0 here; at 0 both the interface and its driver are
// gone, and `m_if` must not be used any more.
TEST_F(InterfaceTest, OneInterfaceCountsItsReferences) {
    EXPECT_EQ(gInterface, m_if);
    EXPECT_EQ(m_if->RefCount(), 1);
    // Every call installs the memory vectors; the sized pair only when both are given.
    ConfigSettings other = m_config;
    // This allocator returns null for every request, so it would be of no use if installed. The
    // check of `gpMemAllocSize` shows that the default stayed in place.
    other.allocSize = [](const char*, int, int, int, int) -> void* { return nullptr; };
    EXPECT_EQ(Interface::CreateInstance(other), m_if);
    EXPECT_EQ(m_if->RefCount(), 2);
    EXPECT_EQ(gpMemAllocSize, &DefaultSizeAlloc) << "one of the sized pair is not enough";
    EXPECT_EQ(m_if->Release(), 1);
    EXPECT_EQ(gInterface, m_if) << "one reference keeps it";
    EXPECT_EQ(m_if->GetBlockCalculator(), &GCInterface::mBlockCalculator);
    EXPECT_EQ(GCInterface::mBlockCalculator.SectorSize(), 8192u);
    EXPECT_EQ(m_if->GetBlockSize(kSlotA), 8192u);
    EXPECT_EQ(m_if->Release(), 0);
    EXPECT_EQ(gInterface, nullptr);
    EXPECT_EQ(GCInterface::mpDriver, nullptr);
}

// Clearing drops the task but does not take back a message that is already waiting. The game still
// fetches it, with its kind set to MSG_NONE, so a reader has to check the kind before it uses the
// other fields.
TEST_F(InterfaceTest, ClearTaskLeavesAWaitingMessageWithNoKind) {
    put(CARD_SLOT_A, three_files());
    mount_a();
    m_if->FindFile(kSlotA, nullptr, "*");
    // This one step finds the first file and leaves its message unfetched.
    ASSERT_TRUE(GCInterface::RunCardStep());
    m_if->ClearTask();
    EXPECT_FALSE(m_if->IsBusy());
    Message* m = m_if->GetMessage(16);
    ASSERT_NE(m, nullptr) << "the waiting message is still fetched";
    EXPECT_EQ(m->kind, MSG_NONE);
    EXPECT_FALSE(GCInterface::RunCardStep()) << "nothing runs any more";
    EXPECT_EQ(m_if->GetMessage(16), nullptr);
    // The search can be started again.
    m_if->FindFile(kSlotA, nullptr, "AC");
    // The clear also freed the search task. A search that was still running would have the new one
    // refused with MSG_FIND_DONE and RESULT_FAILED.
    m = next();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, MSG_FOUND);
    EXPECT_STREQ(m->foundFile.name, "AC");
}

// Each operation has its own mapping from card results, and the same result can differ between
// them. CARD_RESULT_NOFILE is RESULT_NOT_FOUND for an open but RESULT_FILE_GONE for a read;
// CARD_RESULT_BROKEN asks for a format at the mount but is RESULT_BROKEN for a read;
// CARD_RESULT_IOERROR from the mount's check is RESULT_FAILED, while the unknown -99 becomes
// RESULT_IO_ERROR. One file stays open through all the cases for the reads.
TEST_F(InterfaceTest, PlainOperationsMapEachCardResult) {
    put_variant(CARD_SLOT_A, "profile");
    mount_a();
    OpenFileDescriptor* file = open_profile();
    ASSERT_NE(file, nullptr);
    static u8 buffer[60000];
    struct Case {
        const char* what;
        CardCall call; // the card call that answers `injected`
        s32 injected;
        MessageKind kind;
        s32 code;
    } cases[] = {
        {"card exists", CardCall::Probe, CARD_RESULT_READY, MSG_CARD_EXISTS, RESULT_OK},
        {"card exists", CardCall::Probe, CARD_RESULT_WRONGDEVICE, MSG_CARD_EXISTS, RESULT_NO_CARD},
        {"card exists", CardCall::Probe, CARD_RESULT_IOERROR, MSG_CARD_EXISTS, RESULT_NO_CARD},
        {"card info", CardCall::FreeBlocks, CARD_RESULT_READY, MSG_GET_CARD_INFO, RESULT_OK},
        {"card info", CardCall::FreeBlocks, CARD_RESULT_NOCARD, MSG_GET_CARD_INFO, RESULT_FAILED},
        {"mount", CardCall::Probe, CARD_RESULT_NOCARD, MSG_MOUNT, RESULT_NO_CARD},
        {"mount", CardCall::Probe, CARD_RESULT_WRONGDEVICE, MSG_MOUNT, RESULT_WRONG_DEVICE},
        {"mount", CardCall::Check, CARD_RESULT_BROKEN, MSG_MOUNT, RESULT_MUST_FORMAT},
        {"mount", CardCall::Check, CARD_RESULT_ENCODING, MSG_MOUNT, RESULT_MUST_FORMAT},
        {"mount", CardCall::Check, -99, MSG_MOUNT, RESULT_IO_ERROR},
        {"mount", CardCall::Check, CARD_RESULT_IOERROR, MSG_MOUNT, RESULT_FAILED},
        {"unmount", CardCall::Unmount, CARD_RESULT_NOCARD, MSG_UNMOUNT, RESULT_NO_CARD},
        {"unmount", CardCall::Unmount, CARD_RESULT_FATAL_ERROR, MSG_UNMOUNT, RESULT_FAILED},
        {"open", CardCall::Open, CARD_RESULT_NOFILE, MSG_OPEN, RESULT_NOT_FOUND},
        {"open", CardCall::Open, CARD_RESULT_IOERROR, MSG_OPEN, RESULT_IO_ERROR},
        {"open", CardCall::Open, CARD_RESULT_BROKEN, MSG_OPEN, RESULT_BROKEN},
        {"open", CardCall::Open, CARD_RESULT_NOPERM, MSG_OPEN, RESULT_FAILED},
        {"delete", CardCall::Delete, CARD_RESULT_NOCARD, MSG_DELETE, RESULT_NO_CARD},
        {"delete", CardCall::Delete, CARD_RESULT_NOFILE, MSG_DELETE, RESULT_NOT_FOUND},
        {"delete", CardCall::Delete, CARD_RESULT_IOERROR, MSG_DELETE, RESULT_IO_ERROR},
        {"delete", CardCall::Delete, CARD_RESULT_NOPERM, MSG_DELETE, RESULT_NO_PERMISSION},
        {"delete", CardCall::Delete, CARD_RESULT_FATAL_ERROR, MSG_DELETE, RESULT_FAILED},
        {"attribute", CardCall::SetAttributes, CARD_RESULT_READY, MSG_SET_ATTRIBUTE, RESULT_OK},
        {"attribute", CardCall::SetAttributes, CARD_RESULT_NOCARD, MSG_SET_ATTRIBUTE, RESULT_NO_CARD},
        {"attribute", CardCall::SetAttributes, CARD_RESULT_NOFILE, MSG_SET_ATTRIBUTE, RESULT_NOT_FOUND},
        {"attribute", CardCall::SetAttributes, CARD_RESULT_NOPERM, MSG_SET_ATTRIBUTE, RESULT_NO_PERMISSION},
        {"attribute", CardCall::SetAttributes, CARD_RESULT_IOERROR, MSG_SET_ATTRIBUTE, RESULT_FAILED},
        {"read", CardCall::Read, CARD_RESULT_READY, MSG_READ, RESULT_OK},
        {"read", CardCall::Read, CARD_RESULT_WRONGDEVICE, MSG_READ, RESULT_WRONG_DEVICE},
        {"read", CardCall::Read, CARD_RESULT_NOCARD, MSG_READ, RESULT_NO_CARD},
        {"read", CardCall::Read, CARD_RESULT_NOFILE, MSG_READ, RESULT_FILE_GONE},
        {"read", CardCall::Read, CARD_RESULT_IOERROR, MSG_READ, RESULT_IO_ERROR},
        {"read", CardCall::Read, CARD_RESULT_BROKEN, MSG_READ, RESULT_BROKEN},
        {"read", CardCall::Read, CARD_RESULT_NOENT, MSG_READ, RESULT_NO_ENTRY},
        {"read", CardCall::Read, CARD_RESULT_INSSPACE, MSG_READ, RESULT_NO_SPACE},
        {"read", CardCall::Read, CARD_RESULT_NOPERM, MSG_READ, RESULT_NO_PERMISSION},
        {"read", CardCall::Read, CARD_RESULT_LIMIT, MSG_READ, RESULT_LIMIT},
        {"read", CardCall::Read, CARD_RESULT_ENCODING, MSG_READ, RESULT_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.injected));
        std::string what = c.what;
        if (what == "read") {
            m_if->Seek(file, 0, SEEK_FROM_START); // the next read loads from the card
            ASSERT_EQ(outcome(), std::make_pair(s32(MSG_SEEK), s32(RESULT_OK)));
        }
        // Makes sure there is a mounted card to unmount, whatever the case before did.
        if (what == "unmount") mount_a();
        // Armed after the seek and the mount above, so that neither of them can use up the fault
        // meant for the operation under test.
        if (c.injected != CARD_RESULT_READY) platform::card_fail_next(CARD_SLOT_A, c.call, 1, c.injected);
        if (what == "card exists") m_if->CardExists(kSlotA);
        if (what == "card info") m_if->GetCardInfo(kSlotA);
        if (what == "mount") m_if->Mount(kSlotA);
        if (what == "unmount") m_if->Unmount(kSlotA);
        if (what == "open") m_if->OpenFile(kSlotA, m_profile.info(), OPEN_READ);
        // Names a file other than the profile, so the file held open for the read cases is not
        // touched.
        if (what == "delete") m_if->DeleteFile(kSlotA, nullptr, "NOTHING");
        if (what == "attribute") m_if->SetFileAttribute(kSlotA, nullptr, tools::card::kProfileFileName, 0);
        if (what == "read") m_if->Read(file, buffer, int(PROFILE_PAYLOAD_BYTES));
        // The call above only started the read; the card is read in the step inside `next`.
        // Clearing the flag in between means that a 1 found below was set by this case.
        GCInterface::mReadFailed = 0;
        Message* m = next();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kind, c.kind);
        EXPECT_EQ(m->result, c.code);
        if (what == "card exists") {
            EXPECT_EQ(m->card, kSlotA);
        }
        if (what == "card info" && c.code == RESULT_OK) {
            // A card directory holds 127 files, and the profile takes one of them: 127 - 1 = 126.
            EXPECT_EQ(m->freeBlocks, 120u);
            EXPECT_EQ(m->freeFiles, 126u);
        }
        if (what == "read") {
            EXPECT_EQ(GCInterface::mReadFailed, c.code == RESULT_OK ? 0u : 1u);
            if (c.code == RESULT_OK) {
                EXPECT_EQ(m->bytesRead, int(PROFILE_PAYLOAD_BYTES));
            }
        }
        // A failed open gives no descriptor, but the message still carries the file name for
        // whoever reports it.
        if (what == "open") {
            EXPECT_EQ(m->openFile, nullptr);
            EXPECT_STREQ(m->fileName, tools::card::kProfileFileName);
        }
        // Faults are cleared before the mount below, which must succeed.
        platform::card_clear_faults();
        // After a failed mount or an unmount the slot is mounted again, as the cases that follow
        // expect a mounted card.
        if (what == "mount" || what == "unmount") mount_a();
    }
    // A refused seek leaves the descriptor usable: the flush after it still succeeds.
    m_if->Seek(file, 60000, SEEK_FROM_START);
    EXPECT_EQ(outcome(), std::make_pair(s32(MSG_SEEK), s32(RESULT_LIMIT)));
    m_if->Flush(file);
    EXPECT_EQ(outcome(), std::make_pair(s32(MSG_FLUSH), s32(RESULT_OK)));
    platform::card_fail_next(CARD_SLOT_A, CardCall::Close, 1, CARD_RESULT_IOERROR);
    m_if->CloseFile(file);
    EXPECT_EQ(outcome(), std::make_pair(s32(MSG_CLOSE), s32(RESULT_FAILED)));
}

// Written data passes through a sector buffer, so a failure can show up in the write itself, in a
// later flush or only at the close. This test goes through all three on one open file.
TEST_F(InterfaceTest, WritesReportTheirBytesAndFailures) {
    put_variant(CARD_SLOT_A, "formatted");
    mount_a();
    OpenFileDescriptor* file = open_profile(OPEN_CREATE);
    ASSERT_NE(file, nullptr);
    std::vector<u8> payload = card_test::pattern(PROFILE_PAYLOAD_BYTES, 4);
    struct Case {
        s32 injected;
        s32 code;
    } cases[] = {{CARD_RESULT_NOCARD, RESULT_NO_CARD}, {CARD_RESULT_INSSPACE, RESULT_NO_SPACE},
                 {CARD_RESULT_LIMIT, RESULT_LIMIT},    {CARD_RESULT_FATAL_ERROR, RESULT_FAILED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.injected);
        GCInterface::mWriteFailed = 0;
        platform::card_fail_next(CARD_SLOT_A, CardCall::Write, 1, c.injected);
        // 20000 bytes are more than two sectors of 8192, so at least one sector has to go to the
        // card during the write and meets the fault. A write that fits in the buffer could succeed
        // without touching the card.
        m_if->Write(file, payload.data(), 20000);
        Message* m = next();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kind, MSG_WRITE);
        EXPECT_EQ(m->result, c.code);
        EXPECT_EQ(m->bytesWritten, 0) << "the sector that failed held the first bytes";
        EXPECT_EQ(GCInterface::mWriteFailed, 1u);
        // Goes back to the start, so that each case fails on the same first sector. It also shows
        // that a failed write leaves the descriptor usable.
        m_if->Seek(file, 0, SEEK_FROM_START);
        ASSERT_EQ(outcome(), std::make_pair(s32(MSG_SEEK), s32(RESULT_OK)));
    }
    GCInterface::mWriteFailed = 0;
    m_if->Write(file, payload.data(), int(payload.size()));
    Message* m = next();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->result, RESULT_OK);
    EXPECT_EQ(m->bytesWritten, int(payload.size()));
    EXPECT_EQ(GCInterface::mWriteFailed, 0u);
    // Armed after the write has reported all its bytes, and still the flush fails: the last part
    // was waiting in the buffer. RESULT_OK from a write alone does not mean that the data is on
    // the card.
    platform::card_fail_next(CARD_SLOT_A, CardCall::Write, 1, CARD_RESULT_IOERROR);
    m_if->Flush(file);
    EXPECT_EQ(outcome(), std::make_pair(s32(MSG_FLUSH), s32(RESULT_FAILED)));
    m_if->CloseFile(file);
    EXPECT_EQ(outcome(), std::make_pair(s32(MSG_CLOSE), s32(RESULT_FAILED))) << "the lost sector fails the close";
}

// The same failures as above, but caused by real changes to the cards instead of injected results.
TEST_F(InterfaceTest, MissingCardsFilesAndDevices) {
    put_variant(CARD_SLOT_A, "profile");
    mount_a();
    // A read with no card.
    OpenFileDescriptor* file = open_profile();
    static u8 buffer[60000];
    // Pulled while the file is open, so the descriptor itself is still valid when the read finds
    // no card.
    platform::card_remove(CARD_SLOT_A);
    GCInterface::mReadFailed = 0;
    m_if->Read(file, buffer, int(PROFILE_PAYLOAD_BYTES));
    EXPECT_EQ(outcome(), std::make_pair(s32(MSG_READ), s32(RESULT_NO_CARD)));
    EXPECT_EQ(GCInterface::mReadFailed, 1u);
    EXPECT_EQ(GCInterface::CheckCard(kSlotA), 3) << "the removal was seen";
    m_if->CloseFile(file);
    // The result of the close is not checked; the message is fetched only to make room for the
    // next one. Left waiting, it would be taken for the answer to the mount.
    next();

    // A read of a file that vanished after it was opened.
    platform::card_insert(CARD_SLOT_A);
    mount_a();
    EXPECT_EQ(GCInterface::CheckCard(kSlotA), 0);
    file = open_profile();
    // Deletes through the card API directly, past the library, so the library still holds an open
    // descriptor for a file that no longer exists.
    ASSERT_EQ(CARDDelete(CARD_SLOT_A, tools::card::kProfileFileName), CARD_RESULT_READY);
    m_if->Read(file, buffer, int(PROFILE_PAYLOAD_BYTES));
    EXPECT_EQ(outcome(), std::make_pair(s32(MSG_READ), s32(RESULT_FILE_GONE)));
    m_if->CloseFile(file);
    next();
    // Opening a missing file.
    m_if->OpenFile(kSlotA, m_profile.info(), OPEN_READ);
    EXPECT_EQ(outcome(), std::make_pair(s32(MSG_OPEN), s32(RESULT_NOT_FOUND)));

    struct Case {
        const char* variant;
        s32 code;
    } cases[] = {{"unformatted", RESULT_MUST_FORMAT}, {"encoding", RESULT_MUST_FORMAT},
                 {"foreign-device", RESULT_WRONG_DEVICE}, {"formatted", RESULT_OK}};
    // Uses slot B, so the mount of slot A is left alone. A card that cannot be used is told apart
    // by its remedy: formatting for damaged or wrongly encoded contents, none for a foreign
    // device.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        put_variant(CARD_SLOT_B, c.variant);
        m_if->Mount(kSlotB);
        EXPECT_EQ(outcome(), std::make_pair(s32(MSG_MOUNT), c.code));
    }
    // The last variant mounted without error, so this also shows that an earlier good mount does
    // not hide a missing card.
    platform::card_remove(CARD_SLOT_B);
    m_if->Mount(kSlotB);
    EXPECT_EQ(outcome(), std::make_pair(s32(MSG_MOUNT), s32(RESULT_NO_CARD)));
}

// Tasks nest like calls: a new operation suspends the current one, runs to its end and then lets
// the old one go on from where it was. The search resumes at "ABBC" and does not start over.
TEST_F(InterfaceTest, AnOperationStartedMidSearchRunsFirst) {
    put(CARD_SLOT_A, three_files());
    mount_a();
    m_if->FindFile(kSlotA, nullptr, "*");
    Message* m = next();
    ASSERT_TRUE(m && m->kind == MSG_FOUND);
    EXPECT_STREQ(m->foundFile.name, "ABC");
    m_if->Mount(kSlotA);
    EXPECT_EQ(GCInterface::mTaskManager.mDepth, 1) << "the search is suspended";
    EXPECT_EQ(outcome(), std::make_pair(s32(MSG_MOUNT), s32(RESULT_OK)));
    m = next();
    ASSERT_TRUE(m && m->kind == MSG_FOUND);
    EXPECT_STREQ(m->foundFile.name, "ABBC");

    // A search started while the search runs would corrupt it: refused, and its failure reported
    // before the running search goes on.
    m_if->FindFile(kSlotA, nullptr, "NONE");
    EXPECT_EQ(outcome(), std::make_pair(s32(MSG_FIND_DONE), s32(RESULT_FAILED)));
    m = next();
    ASSERT_TRUE(m && m->kind == MSG_FOUND);
    EXPECT_STREQ(m->foundFile.name, "AC");
    // There is a single search task object, which holds the pattern and the count. Both are
    // unchanged by the refused start: the pattern is not "NONE", and the count goes on to 3.
    EXPECT_STREQ(GCInterface::mTaskFind.mPattern, "*");
    EXPECT_EQ(outcome(), std::make_pair(s32(MSG_FIND_DONE), s32(RESULT_OK)));
    EXPECT_EQ(GCInterface::mTaskFind.mFound, 3);
}

// Every operation has one task object of its own, so filling the stack takes seventeen different
// operations. No step runs until all are started; otherwise tasks would finish and free places.
// Only the kinds of the messages are compared, since many of the operations have no card or no
// file to work on and are bound to fail.
TEST_F(InterfaceTest, AFullSuspensionStackRefusesTheNextStart) {
    put_variant(CARD_SLOT_A, "profile");
    // Seventeen tasks: the first is current, sixteen are suspended in turn.
    std::vector<MessageKind> expected;
    auto start = [&](auto op, MessageKind kind) {
        op();
        // Suspended tasks resume last in, first out, so each new kind goes to the front of the
        // expected list.
        expected.insert(expected.begin(), kind); // the last started ends first
    };
    start([&] { m_if->CardExists(kSlotA); }, MSG_CARD_EXISTS);
    start([&] { m_if->GetCardInfo(kSlotA); }, MSG_GET_CARD_INFO);
    start([&] { m_if->Mount(kSlotA); }, MSG_MOUNT);
    start([&] { m_if->Unmount(kSlotB); }, MSG_UNMOUNT);
    start([&] { m_if->OpenFile(kSlotB, m_profile.info(), OPEN_READ); }, MSG_OPEN);
    start([&] { m_if->CloseFile(nullptr); }, MSG_CLOSE);
    start([&] { m_if->DeleteFile(kSlotB, nullptr, "X"); }, MSG_DELETE);
    start([&] { m_if->Seek(nullptr, 0, SEEK_FROM_START); }, MSG_SEEK);
    start([&] { m_if->Read(nullptr, nullptr, 0); }, MSG_READ);
    start([&] { m_if->Write(nullptr, nullptr, 0); }, MSG_WRITE);
    start([&] { m_if->Flush(nullptr); }, MSG_FLUSH);
    start([&] { m_if->SetFileAttribute(kSlotB, nullptr, "X", 0); }, MSG_SET_ATTRIBUTE);
    start([&] { m_if->TrcCardExists(kSlotB); }, MSG_TRC_CARD_EXISTS);
    start([&] { m_if->TrcGetCardInfo(kSlotB); }, MSG_TRC_GET_CARD_INFO);
    start([&] { m_if->TrcLoadFile(kSlotB, m_profile.info()); }, MSG_TRC_LOAD);
    start([&] { m_if->TrcSaveFile(kSlotB, m_profile.info()); }, MSG_TRC_SAVE);
    start([&] { m_if->TrcDeleteFile(kSlotB, m_profile.info()); }, MSG_TRC_DELETE);
    // Seventeen starts less the one that is current leave sixteen suspended, which fills the
    // stack.
    EXPECT_EQ(GCInterface::mTaskManager.mDepth, TaskManager::MAX_SUSPENDED);
    // Kept to show that a refused start does not replace the running task.
    Task* current = GCInterface::mTaskManager.mCurrent;
    // No room for the current task: refused, nothing changed, its failure comes first.
    m_if->TrcListFiles(kSlotB, m_profile.info());
    EXPECT_EQ(GCInterface::mTaskManager.mCurrent, current);
    EXPECT_EQ(GCInterface::mTaskManager.mDepth, TaskManager::MAX_SUSPENDED);
    // So is a task that is suspended already.
    m_if->CardExists(kSlotB);
    EXPECT_EQ(GCInterface::mTaskCardExists.mCard, kSlotA) << "the suspended task kept its card";
    // Refusals are reported ahead of all running work and in the order they happened, unlike the
    // tasks themselves. That makes 2 + 17 = 19 messages.
    expected.insert(expected.begin(), {MSG_TRC_LIST, MSG_CARD_EXISTS});

    std::vector<MessageKind> got;
    // Ends when `next` has made all its passes without a message, so a message too many would show
    // up in the comparison.
    for (Message* m = next(); m; m = next())
        got.push_back(MessageKind(m->kind));
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(m_if->IsBusy());
}

TEST_F(InterfaceTest, CardNamesComeFromThePromptText) {
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(m_if->GetCardName(kSlotA))), u"Slot A");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(m_if->GetCardName(kSlotB))), u"Slot B");
    u16 small[4];
    std::fill(std::begin(small), std::end(small), u16(0xFFFF));
    // The size is in bytes, not characters: 6 bytes hold three 16-bit units, two letters and the
    // terminator. The fourth unit lies outside the given size and must keep its 0xFFFF.
    m_if->GetCardName(kSlotB, small, 6);
    EXPECT_EQ(small[0], u16('S'));
    EXPECT_EQ(small[1], u16('l'));
    EXPECT_EQ(small[2], 0) << "cut to the buffer and terminated";
    EXPECT_EQ(small[3], 0xFFFF) << "nothing written behind it";
    m_if->SetTrcMessageFile(nullptr);
    EXPECT_EQ(m_if->GetCardName(kSlotA)[0], 0) << "no prompt texts: an empty name";
}

// The card thread itself: a game loop that fetches one message per frame gets every found file of
// a full card, in order.
class CardThreadTest : public card_test::CardTest {};

// The game loop here runs beside the real card thread, so a found file that was overwritten before
// its fetch would be missing from the list or break its order.
TEST_F(CardThreadTest, DeliversEveryMessageInOrder) {
    put_variant(CARD_SLOT_A, "directory-full");
    GCDriver::mMounted = false;
    // Set before `CreateInstance`. This fixture does not inherit the `TearDown` of
    // `InterfaceTest`, so the test releases the interface itself at its end.
    GCInterface::SetStepMode(false);
    ConfigSettings config = tools::card::host_card_config();
    Interface* lib = Interface::CreateInstance(config);
    lib->Mount(kSlotA);
    std::vector<std::string> got;
    bool done = false;
    bool searching = false;
    // The bound ends the test if a message is lost: 2000 frames of 16 ms are 32 seconds on the
    // virtual clock.
    for (int frame = 0; frame < 2000 && !done; ++frame) {
        if (Message* m = lib->GetMessage(16)) {
            if (m->kind == MSG_MOUNT) {
                EXPECT_EQ(m->result, RESULT_OK);
                // The search is started only once the mount has been reported, as a game would do
                // it.
                lib->FindFile(kSlotA, nullptr, "*");
                searching = true;
            } else if (m->kind == MSG_FOUND) {
                got.push_back(m->foundFile.name);
            } else {
                EXPECT_EQ(m->kind, MSG_FIND_DONE);
                got.push_back("done");
                done = true;
            }
        }
        // The sleep moves the virtual clock on and gives the card thread its turn.
        console_test::sleep_ticks(OSMillisecondsToTicks(16));
    }
    EXPECT_TRUE(searching);
    // 127 files, FILE000 to FILE126, and the closing "done".
    ASSERT_EQ(got.size(), 128u);
    for (int i = 0; i < 127; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "FILE%03d", i);
        EXPECT_EQ(got[i], name);
    }
    EXPECT_FALSE(lib->IsBusy());
    EXPECT_EQ(lib->Release(), 0);
    EXPECT_EQ(gInterface, nullptr);
}

} // namespace

namespace {

using namespace realmc_test;

// A step holds the library lock for the whole of its card calls: clearing the task meanwhile waits
// for the step to end, and then leaves its message with no kind.
TEST_F(CardThreadTest, ClearTaskWaitsForAStepInsideACardCall) {
    put_variant(CARD_SLOT_A, "profile");
    GCDriver::mMounted = false;
    GCInterface::SetStepMode(false);
    ConfigSettings config = tools::card::host_card_config();
    Interface* lib = Interface::CreateInstance(config);
    // Gives back the first message that arrives, or null when it is of another kind, so an
    // unexpected message fails the test at once. It waits 100 frames at most, 1.6 seconds of
    // virtual time.
    auto wait_for = [&](MessageKind kind) -> Message* {
        for (int frame = 0; frame < 100; ++frame) {
            if (Message* m = lib->GetMessage(16)) return m->kind == kind ? m : nullptr;
            console_test::sleep_ticks(OSMillisecondsToTicks(16));
        }
        return nullptr;
    };
    lib->Mount(kSlotA);
    ASSERT_NE(wait_for(MSG_MOUNT), nullptr);
    tools::card::ProfileDescription profile(tools::card::kProfileFileName);
    lib->OpenFile(kSlotA, profile.info(), OPEN_READ);
    Message* opened = wait_for(MSG_OPEN);
    ASSERT_TRUE(opened && opened->openFile);
    OpenFileDescriptor* file = opened->openFile;

    const OSTime perSector = OSMillisecondsToTicks(50);
    // Set only now, so the mount and the open above are not slowed down.
    platform::card_set_sector_delay(perSector);
    static u8 buffer[60000];
    lib->Read(file, buffer, int(PROFILE_PAYLOAD_BYTES)); // six more sectors to load
    console_test::sleep_ticks(OSMillisecondsToTicks(10)); // the card thread is inside the read now
    // Six sectors at 50 ms take 300 ms, of which 10 have passed. About 290 ms are left, and the
    // check for 5 * 50 = 250 ms leaves some room while still ruling out a clear that returned
    // early.
    OSTime before = OSGetTime();
    lib->ClearTask();
    EXPECT_GE(OSGetTime() - before, 5 * perSector) << "waited for the step";
    // Reset before the close, so that neither it nor a later test is slowed down.
    platform::card_set_sector_delay(0);
    EXPECT_FALSE(lib->IsBusy());
    Message* m = lib->GetMessage(16);
    ASSERT_NE(m, nullptr);
    // The step had finished its read and left its message by the time the clear got the lock, so
    // the message is still delivered, but with no kind.
    EXPECT_EQ(m->kind, MSG_NONE);

    // Clearing the task did not close the file; the descriptor still has to be closed by its user.
    lib->CloseFile(file);
    ASSERT_NE(wait_for(MSG_CLOSE), nullptr);
    EXPECT_EQ(lib->Release(), 0);
}

} // namespace
