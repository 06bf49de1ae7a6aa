// The mount every rule-following task runs first, seen through the card-exists and the
// card-information checks: the no-card, wrong-device, damaged-card and formatting prompts, their
// answers and the pulled cards and devices that move them on.
#include "tests/realmc/trc_fixture.h"

#include <functional>

namespace {

using namespace realmc_test;
using platform::CardCall;
using platform::CardTear;

// Each row puts a card in slot A or empties it, scripts the answers, runs the card-exists check
// and compares the whole trace. In a trace, "13[1,5,2]" is prompt 13 with the ids of its options
// in the order offered (1 retry, 5 format, 2 continue without saving), and "k2=20" is the final
// message with its result, here TRC_WITHOUT_CARD. A prompt that is missing, extra or out of order
// therefore fails the row.
TEST_F(TrcTest, MountPromptsFollowTheCardInTheSlot) {
    struct Case {
        const char* what;
        const char* variant; // slot A's card, or null for an empty slot
        std::function<void()> arrange;
        const char* trace;
    } cases[] = {
        {"no card: continue", nullptr, [this] { script().answer(11, kNoSave); }, "11[1,2] k2=20"},
        {"no card: retry looks again and finds the card put in", nullptr,
         [this] {
             // The card goes in while prompt 11 is up, so the retry finds it and the check ends
             // with 0.
             script().answer(11, kRetry).on_prompt(11, [this] { put_variant(CARD_SLOT_A, "formatted"); });
         },
         "11[1,2] k2=0"},
        {"a foreign device, pulled while prompt 12 waits: looked for again unasked", "foreign-device",
         [this] { script().on_prompt(12, [] { platform::card_remove(CARD_SLOT_A); }).answer(11, kNoSave); },
         "12[1,2] 11[1,2] k2=20"},
        {"16384-byte sectors are no card for this game", "sectors-16k",
         [this] { script().answer(12, kNoSave); }, "12[1,2] k2=20"},
        {"a broken card: continue without formatting", "broken", [this] { script().answer(13, kNoSave); },
         "13[1,5,2] k2=20"},
        {"an unformatted card: format, format", "unformatted",
         [this] { script().answer(13, kFormat).answer(26, kFormat); }, "13[1,5,2] 26[2,5] 27 k2=0"},
        {"format refused at prompt 26", "unformatted",
         [this] { script().answer(13, kFormat).answer(26, kNoSave); }, "13[1,5,2] 26[2,5] k2=20"},
        {"pulled during the format: 35, then the mount starts over", "unformatted",
         [this] {
             // The pull is armed only at prompt 26, and strikes the first format call. Prompt 27
             // is therefore already up when the card goes, 35 reports it, and the new mount finds
             // an empty slot and asks 11.
             script()
                 .answer(13, kFormat)
                 .answer(26, kFormat)
                 .on_prompt(
                     26, [] { platform::card_pull_during(CARD_SLOT_A, CardCall::Format, 1, CardTear::None); })
                 .answer(35, kContinue)
                 .answer(11, kNoSave);
         },
         "13[1,5,2] 26[2,5] 27 35[10] 11[1,2] k2=20"},
        {"a failed format: 14, retry mounts the card that is still unformatted", "unformatted",
         [this] {
             // Answers to the same prompt are used in the order given: the first 13 is answered
             // with format, and the second, after the retry, with continue without saving.
             script()
                 .answer(13, kFormat)
                 .answer(26, kFormat)
                 .on_prompt(
                     26,
                     [] { platform::card_fail_next(CARD_SLOT_A, CardCall::Format, 1, CARD_RESULT_IOERROR); })
                 .answer(14, kRetry)
                 .answer(13, kNoSave);
         },
         "13[1,5,2] 26[2,5] 27 14[1,2] 13[1,5,2] k2=20"},
        {"an input/output error at the mount: 14, retry", "formatted",
         [this] {
             // The fault covers one mount call only, so the mount after the retry succeeds.
             platform::card_fail_next(CARD_SLOT_A, CardCall::Mount, 1, CARD_RESULT_IOERROR);
             script().answer(14, kRetry);
         },
         "14[1,2] k2=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.variant)
            put_variant(CARD_SLOT_A, c.variant);
        else
            platform::card_remove(CARD_SLOT_A);
        fresh_script();
        // Runs after fresh_script, which replaces the script object: answers given earlier would
        // be lost with the old one.
        c.arrange();
        m_if->TrcCardExists(kSlotA);
        // The result needs no check of its own, since the trace ends with it.
        script().run(MSG_TRC_CARD_EXISTS, 2000);
        EXPECT_EQ(script().trace(), c.trace);
        EXPECT_FALSE(m_if->IsBusy());
        EXPECT_FALSE(GCDriver::mMounted) << "the check leaves the card unmounted";
        // A fault that a row armed but did not use up must not strike the next row's card.
        platform::card_clear_faults();
    }
}

TEST_F(TrcTest, AFormatKeepsItsPromptUpThreeSecondsAndLeavesAUsableCard) {
    put_variant(CARD_SLOT_A, "unformatted");
    script().answer(13, kFormat).answer(26, kFormat);
    m_if->TrcGetCardInfo(kSlotA);
    ASSERT_EQ(script().run(MSG_TRC_GET_CARD_INFO), TRC_OK) << script().trace();
    EXPECT_GT(script().shown_ms(27), 3000u);
    // Event 2 is the third prompt, 27, after 13 and 26; its text must name the slot being
    // formatted.
    EXPECT_NE(script().events()[2].text.find("Slot A"), std::string::npos) << script().events()[2].text;
    const card_script::Event& done = script().events().back();
    EXPECT_EQ(done.kind, MSG_TRC_GET_CARD_INFO);
    // The script has already taken the result message, so an empty queue shows that nothing was
    // posted after it.
    Message* none = m_if->GetMessage(16);
    EXPECT_EQ(none, nullptr);
    // The card now reads as a formatted card with all its blocks free.
    EXPECT_EQ(mount(), CARD_RESULT_READY);
    s32 freeBytes = 0, freeFiles = 0;
    EXPECT_EQ(CARDFreeBlocks(CARD_SLOT_A, &freeBytes, &freeFiles), CARD_RESULT_READY);
    EXPECT_EQ(freeFiles, CARD_MAX_FILE);
}

TEST_F(TrcTest, TheCardInformationCheckReportsTheFreeSpaceAndUnmounts) {
    put_variant(CARD_SLOT_A, "profile");
    m_if->TrcGetCardInfo(kSlotA);
    // Stepped by hand, without the script, because the test needs the message's own fields and the
    // script's run gives back only the result. The first message to arrive must already be the
    // result, so a prompt on the way would fail the kind check. The loop's bound keeps a stuck
    // task from hanging the test.
    GCInterface::RunCardStep();
    Message* m = nullptr;
    for (int i = 0; i < 50 && !m; ++i) {
        GCInterface::RunCardStep();
        m = m_if->GetMessage(16);
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, MSG_TRC_GET_CARD_INFO);
    EXPECT_EQ(m->result, TRC_OK);
    EXPECT_EQ(m->card, kSlotA);
    EXPECT_EQ(m->freeBlocks, 120u);
    // A card's directory holds 127 files, and the one profile leaves 126.
    EXPECT_EQ(m->freeFiles, 126u);
    EXPECT_FALSE(GCDriver::mMounted);

    // A failing free-space query keeps the mount's result and reports no space.
    platform::card_fail_next(CARD_SLOT_A, CardCall::FreeBlocks, 1, CARD_RESULT_IOERROR);
    fresh_script();
    m_if->TrcGetCardInfo(kSlotA);
    EXPECT_EQ(script().run(MSG_TRC_GET_CARD_INFO), TRC_OK);
}

// An answer that names none of the options a prompt offers (a fourth option, the timer's end, a
// request's acknowledgement) is no choice: the prompt keeps waiting, whatever the card.
TEST_F(TrcTest, AnswersNamingNoOfferedOptionAreIgnored) {
    // Each row leads to one prompt, leaves it without a valid choice, and then ends the check with
    // `giveUp`.
    struct Case {
        const char* what;
        const char* variant;
        std::function<void()> arrange; // leads to the prompt under test, left unanswered
        s32 prompt;
        s32 giveUp; // the option that then ends the check
        const char* trace;
    } cases[] = {
        {"no card (105)", nullptr, [] {}, 11, kNoSave, "11[1,2] k2=20"},
        {"damaged card (106)", "unformatted", [] {}, 13, kNoSave, "13[1,5,2] k2=20"},
        {"format warning (63)", "unformatted", [this] { script().answer(13, kFormat); }, 26, kNoSave,
         "13[1,5,2] 26[2,5] k2=20"},
        {"failed format (104)", "unformatted",
         [this] {
             script().answer(13, kFormat).answer(26, kFormat).on_prompt(26, [] {
                 platform::card_fail_next(CARD_SLOT_A, CardCall::Format, 1, CARD_RESULT_IOERROR);
             });
         },
         14, kNoSave, "13[1,5,2] 26[2,5] 27 14[1,2] k2=20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.variant)
            put_variant(CARD_SLOT_A, c.variant);
        else
            platform::card_remove(CARD_SLOT_A);
        fresh_script();
        c.arrange();
        // Sent as the raw message, not looked up by option id. The prompts under test offer two or
        // three options, so a fourth names nothing.
        script().answer_raw(c.prompt, UMSG_OPTION_4);
        m_if->TrcCardExists(kSlotA);
        // Here -1 is the wanted outcome: the run used up its limit and no result message came.
        EXPECT_EQ(script().run(MSG_TRC_CARD_EXISTS, 400), -1) << script().trace();
        // The strays go one at a time, each with a short run after it, so that a failure shows
        // which message was taken for a choice.
        for (UserMessage stray : {UMSG_END_TIMER, UMSG_WRITE_DONE, UserMessage(77)}) {
            m_if->SendMessage(stray, 0);
            EXPECT_EQ(script().run(MSG_TRC_CARD_EXISTS, 50), -1) << script().trace();
        }
        EXPECT_TRUE(m_if->IsBusy());
        // A real choice still ends it (the prompt is not posted again: the game answers it).
        const std::vector<s32>& offered = script().events().back().options;
        // The game answers by position, not by id, so the id has to be found among the options of
        // the last prompt. Continue without saving is third in 13[1,5,2] and is sent as
        // UMSG_OPTION_1 + 2, but it is first in 26[2,5] and is sent as UMSG_OPTION_1.
        for (size_t i = 0; i < offered.size(); ++i)
            if (offered[i] == c.giveUp) m_if->SendMessage(UserMessage(UMSG_OPTION_1 + int(i)), 0);
        EXPECT_EQ(script().run(MSG_TRC_CARD_EXISTS, 400), TRC_WITHOUT_CARD);
        // The trace covers the whole check, so it also shows that the ignored answers brought up
        // no further prompt.
        EXPECT_EQ(script().trace(), c.trace);
        platform::card_clear_faults();
    }
}

} // namespace
