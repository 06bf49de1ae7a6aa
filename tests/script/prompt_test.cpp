// The prompt queue, the hint splitter and the prompt and objective built-ins: the routines directly,
// the built-ins through the harness, and one script that shows a number from its entry code.
#include "source/ai_script/proptree.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/prompts.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/playerobject.h"
#include "source/UserInterface/objectives.h"
#include "source/UserInterface/popupmessages.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/message_tables.h"

#include <cstring>
#include <memory>
#include <string>

namespace prompt_test {

using shooter_test::BuiltinHarness;

// The prompt table of these tests: 5 and 6 two words, 469 to 472 the second wordings.
const shooter_test::MessageTableFiles& PromptTable() {
    static const shooter_test::MessageTableFiles files({{5, "", "HELLO"},
                                                        {6, "", "WORLD"},
                                                        {470, "", "ALTERNATE"},
                                                        {471, "", "FIRST WORDING"},
                                                        {472, "", "SECOND WORDING"},
                                                        {479, "", ""}});
    return files;
}

class Prompts : public scripttest::ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        PromptResetForTests();
        reports().clear();
        m_coop = g_bCoopMultiplayer;
        m_handler = g_pPopUpMessageHandler; // the host's start-up made one
        ASSERT_NE(m_handler, nullptr);
        PromptTable().LoadInto(m_handler->m_userMessageTable);
        g_pTriggeringPlayer = nullptr;
        g_Objectives.Reset();
    }
    void TearDown() override {
        PromptResetForTests(); // no half-typed line for the next test's prompts to append to
        g_bCoopMultiplayer = m_coop;
        g_pTriggeringPlayer = nullptr;
        ObjectTest::TearDown();
    }
    static std::string buffer(int i) { return g_promptBuffer[i]; }
    // The texts handed to the pop-up handler since the reports were last cleared.
    static std::vector<std::string> shown() { return shooter_test::PromptTexts(reports()); }
    // The handler's newest prompt line.
    const PopUpMessage& newest() const { return m_handler->Slot(POPUP_TOP, m_handler->GetNewest(POPUP_TOP)); }
    // A row of `pop` and as many arguments as given; a built-in with a result pops one word less
    // (its result replaces the first argument).
    s32 call(BSBuiltInFunction f, const std::vector<s32>& args, s16 pop, void* node = nullptr) {
        BuiltinHarness h;
        EXPECT_TRUE(h.call(f, args, pop, static_cast<s16>(args.size()), nullptr, node));
        return h.depth() > 0 ? h.result() : 0;
    }

    PopUpMessageHandler* m_handler = nullptr;
    int m_coop = 0;
};

TEST_F(Prompts, AppendsContinueTheLineAndLongTextsGoOnInTheNextBuffer) {
    appendMessageToPrompt("AB", 0);
    appendMessageToPrompt("CD", 0);
    EXPECT_EQ(g_promptColumn, 4);
    EXPECT_EQ(buffer(0), "ABCD");
    EXPECT_EQ(g_promptCursor, g_promptBuffer[0] + 4);

    PromptResetForTests();
    appendMessageToPrompt(std::string(60, 'x').c_str(), 0);
    EXPECT_EQ(buffer(0), std::string(47, 'x')) << "48 is not below the limit";
    EXPECT_EQ(g_prompt, 1);
    EXPECT_EQ(buffer(1), std::string(13, 'x'));
    EXPECT_EQ(g_promptColumn, 13);

    // A line break marker ends the line and is not copied; the spaces after it are skipped.
    PromptResetForTests();
    appendMessageToPrompt("ONE\\n  TWO", 0);
    EXPECT_EQ(buffer(0), "ONE");
    EXPECT_EQ(buffer(1), "TWO");

    // A line that cannot take one more character ends the splitting: the text is dropped.
    PromptResetForTests();
    appendMessageToPrompt(std::string(47, 'y').c_str(), 0);
    appendMessageToPrompt("Z", 0);
    EXPECT_EQ(buffer(0), std::string(47, 'y'));
    EXPECT_EQ(g_prompt, 0);
    EXPECT_EQ(g_promptColumn, 47);
}

TEST_F(Prompts, WideCharactersCountTwoAndACutCharacterEndsTheText) {
    const struct {
        const char* what;
        std::string unit;
        int perLine; // characters of width 2 below the limit of 48: 23
    } cases[] = {{"two-byte characters", "\xC3\xA9", 23}, {"three-byte characters", "\xE3\x81\x82", 23}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PromptResetForTests();
        std::string text;
        for (int i = 0; i < 30; i++) text += c.unit;
        appendMessageToPrompt(text.c_str(), 0);
        EXPECT_EQ(buffer(0).size(), c.unit.size() * c.perLine);
        EXPECT_EQ(buffer(1).size(), c.unit.size() * (30 - c.perLine));
        EXPECT_EQ(g_promptColumn, 2 * (30 - c.perLine));
    }
    // The lead byte's character runs past the NUL: the text ends before it. Exactly sized heap
    // copies, so a read past the NUL is caught under the address sanitizer.
    for (const char* cut : {"AB\xC3", "AB\xE3\x81", "AB\xE3"}) {
        PromptResetForTests();
        const size_t n = std::strlen(cut) + 1;
        std::unique_ptr<char[]> text(new char[n]);
        std::memcpy(text.get(), cut, n);
        appendMessageToPrompt(text.get(), 0);
        EXPECT_EQ(buffer(0), "AB");
        EXPECT_EQ(g_promptColumn, 2);
        reports().clear();
        DisplayHintText(text.get());
        EXPECT_EQ(shown(), std::vector<std::string>{"AB"});
    }
}

TEST_F(Prompts, DisplayHandsOverNewestFirstAndNeverClearsABuffer) {
    std::strcpy(g_promptBuffer[1], "OLD"); // left from an earlier turn of the ring
    appendMessageToPrompt("ABCD", 0);
    displayPromptBuffer(0, -1.0f);
    EXPECT_EQ(shown(), std::vector<std::string>{"ABCD"}) << "the first display hands over buffer 0 alone";
    EXPECT_EQ(g_popUpMessage.Get_onScreenTime(), 5.0f);
    EXPECT_EQ(g_popUpMessage.Get_textSize(), 22);
    EXPECT_EQ(g_popUpMessage.Get_a(), 128);
    EXPECT_STREQ(newest().GetString(), "ABCD");
    EXPECT_EQ(newest().Get_onScreenTime(), 5.0f);
    EXPECT_EQ(newest().Get_a(), 70) << "a prompt's alpha";
    EXPECT_EQ(g_prompt, 1);
    displayPromptBuffer(0, 2.0f);
    EXPECT_EQ(shown(), (std::vector<std::string>{"ABCD", "OLD"})) << "the unwritten buffer is handed over as it stands";
    EXPECT_EQ(newest().Get_onScreenTime(), 2.0f);

    // Three lines written since the last display: newest first.
    reports().clear();
    appendMessageToPrompt((std::string(47, 'a') + std::string(47, 'b') + "c").c_str(), 0);
    displayPromptBuffer(0, -1.0f);
    EXPECT_EQ(shown(), (std::vector<std::string>{"c", std::string(47, 'b'), std::string(47, 'a')}));
    EXPECT_EQ(newest().GetString(), std::string(47, 'a')) << "the last handed over stands on top";
}

TEST_F(Prompts, ViewportsAndTheMessageIdCounter) {
    CPlayerObject second;
    second.m_viewportIndex = 2;
    const struct {
        const char* what;
        int multiplayer, coop;
        CPlayerObject* player;
        short viewport;
    } cases[] = {{"single player", 0, 0, &second, 0},
                 {"multiplayer", 1, 0, &second, 2},
                 {"co-op with a triggering player", 0, 1, &second, 2},
                 {"co-op without a triggering player: every viewport", 0, 1, nullptr, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_bInMultiplayerMode = c.multiplayer;
        g_bCoopMultiplayer = c.coop;
        g_pTriggeringPlayer = c.player;
        reports().clear();
        call(BIFunc_DisplayPrompt, {5}, 1);
        EXPECT_EQ(shown(), std::vector<std::string>{"HELLO"});
        EXPECT_EQ(g_popUpMessage.Get_viewportID(), c.viewport);
        for (int v = 0; v < PopUpMessageHandler::NUM_VIEWPORTS; ++v) {
            if (c.viewport >= 0 && v != c.viewport) continue;
            EXPECT_EQ(m_handler->m_newestPrompt[v], static_cast<short>(GetPopUpMessageID())) << v;
        }
    }
    // A viewport past the last has no entry of its own: the first takes it.
    g_bCoopMultiplayer = 1;
    SetUpMessage(PopUpMessageHandler::NUM_VIEWPORTS);
    EXPECT_EQ(g_popUpMessage.Get_viewportID(), 0);
    g_bInMultiplayerMode = 0;
    g_bCoopMultiplayer = 0;

    PromptResetForTests();
    for (int i = 0; i < 255; i++) SetUpMessage(0);
    EXPECT_EQ(GetPopUpMessageID(), 255);
    SetUpMessage(0);
    EXPECT_EQ(GetPopUpMessageID(), 0) << "255 wraps to 0";
}

TEST_F(Prompts, NineHintLinesGoRoundTheRingOfEight) {
    std::string text;
    for (int i = 1; i <= 9; i++) text += "H" + std::to_string(i) + (i < 9 ? "\\n" : "");
    DisplayHintText(text.c_str());
    EXPECT_EQ(g_iHintBufferIndex, 1);
    EXPECT_STREQ(g_szHintBuffer[0], "H9");
    EXPECT_STREQ(g_szHintBuffer[7], "H8");
    const std::vector<std::string> lines = shown();
    ASSERT_EQ(lines.size(), 9u) << "one message per line, from the last written back";
    EXPECT_EQ(lines[0], "H9");
    EXPECT_EQ(lines[1], "H8");
    EXPECT_EQ(g_popUpMessage.Get_r(), 115);
    EXPECT_EQ(g_popUpMessage.Get_a(), 255);
    EXPECT_EQ(lines[8], "H9") << "the ninth goes back to the first buffer, which H9 overwrote";
    EXPECT_STREQ(newest().GetString(), "H9") << "the last handed over on top";
    EXPECT_EQ(newest().Get_r(), 115);

    reports().clear();
    g_bInMultiplayerMode = 1;
    DisplayHintText("NOT IN MULTIPLAYER");
    EXPECT_TRUE(shown().empty());
}

TEST_F(Prompts, DisplayPromptShowsAtOnceWithoutMovingTheRing) {
    appendMessageToPrompt("PENDING", 0);
    const int prompt = g_prompt, start = g_promptstart, column = g_promptColumn;
    char* cursor = g_promptCursor;
    const struct {
        int id;
        const char* shown; // null: nothing
    } cases[] = {{471, "SECOND WORDING"}, {469, "ALTERNATE"}, {6, "WORLD"}, {0, nullptr}, {-3, nullptr},
                 {400, nullptr}, {100000, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        reports().clear();
        call(BIFunc_DisplayPrompt, {c.id}, 1);
        if (c.shown)
            EXPECT_EQ(shown(), std::vector<std::string>{c.shown});
        else
            EXPECT_TRUE(shown().empty());
        EXPECT_EQ(g_prompt, prompt);
        EXPECT_EQ(g_promptstart, start);
        EXPECT_EQ(g_promptColumn, column);
        EXPECT_EQ(g_promptCursor, cursor);
    }
}

TEST_F(Prompts, PromptTextShowsOnlyWhenAskedAndTheCursorMoved) {
    call(BIFunc_DisplayPromptText, {5, 0}, 2);
    EXPECT_TRUE(shown().empty()) << "show 0 only appends";
    call(BIFunc_DisplayPromptText, {6, 1}, 2);
    EXPECT_EQ(shown(), std::vector<std::string>{"HELLOWORLD"});
    // A missing text appends nothing, so nothing is shown either.
    call(BIFunc_DisplayPromptText, {450, 1}, 2);
    EXPECT_EQ(shown().size(), 1u);
    call(BIFunc_DisplayPromptInteger, {-1944, 1}, 2);
    EXPECT_EQ(shown(), (std::vector<std::string>{"HELLOWORLD", "-1944"}));
}

TEST_F(Prompts, ObjectivesKeepTheirHighestNumber) {
    call(BIFunc_AddObjective, {3, 40, 0, 1, 0}, 5);
    call(BIFunc_AddObjective, {4, 41, 1, 1, 0}, 5);
    EXPECT_EQ(g_iHighestObjectiveNumber, 4);
    call(BIFunc_ChangeObjectivePrompt, {7, 99}, 2);
    call(BIFunc_ChangeObjectivePrompt, {3, 50}, 2);
    EXPECT_EQ(g_Objectives.GetObjective(3)->text, g_pPopUpMessageHandler ? g_pPopUpMessageHandler->m_userMessageTable.GetString(50) : nullptr);
    EXPECT_EQ(g_Objectives.GetObjective(7)->shown, false) << "above the highest: ignored";
    EXPECT_EQ(call(BIFunc_CheckMainObjectiveStatus, {}, -1), 0);
    call(BIFunc_SetObjective, {3, 1}, 2);
    EXPECT_EQ(call(BIFunc_GetObjective, {3}, 0), 1);
    EXPECT_EQ(call(BIFunc_CheckMainObjectiveStatus, {}, -1), 1) << "the bonus objective does not count";
    g_Objectives.SetObjectiveStatus(10, true);
    for (int number : {0, 11, -1}) EXPECT_EQ(call(BIFunc_GetObjective, {number}, 0), 0) << number;
    // The do-nothing rows pop what their row says and leave nothing.
    BuiltinHarness h;
    ASSERT_TRUE(h.call(BIFunc_DisplayTutorialText, {1, 2, 3}, 3, 3));
    EXPECT_EQ(h.depth(), 0);
}

TEST_F(Prompts, AScriptShowsANumberFromItsEntryCode) {
    scripttest::RecorderState root;
    root.entry = [](tools::script::CodeBuilder& b) { b.push_int(1944).push_int(1).builtin("DisplayPromptInteger", 2, 2); };
    ASSERT_TRUE(host->load_recorder("PromptShow", {tools::script::RecorderMachine{0, 0, {root}}}));
    reports().clear();
    ASSERT_NE(host->start("PromptShow"), nullptr);
    EXPECT_EQ(shown(), std::vector<std::string>{"1944"});
    EXPECT_NE(reports().find("Prompt: viewport 0: \"1944\""), std::string::npos) << reports();
    EXPECT_STREQ(newest().GetString(), "1944");
    EXPECT_EQ(newest().Get_viewportID(), 0);
}

} // namespace prompt_test
