// Pad scripts that follow the game: `after` waits met by the milestones the game reports (here a
// fake source that reports between retraces), `include` with frames relative to the segment it
// lands in, the position carried across a restart, and how a run ends with a wait still pending.
#include "platform/host/devices.h"
#include "platform/os/host.h"
#include "platform/pad/input_script.h"
#include "platform/pad/milestones.h"
#include "platform/pad/pad.h"
#include "platform/pad/pad_host.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using platform::Milestone;

// Serves script files from a map, so includes can be tested without touching the disk. The pad
// host's state is shared by the whole program, so it is reset on both sides of a test; a script
// left playing would feed its buttons to the next one.
class PadScriptTest : public ::testing::Test {
protected:
    void SetUp() override { platform::pad_reset_host(); }
    void TearDown() override { platform::pad_reset_host(); }

    // A reader over `m_files` (paths as the parser composes them).
    platform::InputScriptReader Reader() {
        // The lambda holds `this`, not a copy of the map: it looks a path up when the parser calls
        // it and must not outlive the fixture. The path has to equal a key, so `../ready.input`
        // read from `way/in.input` is found because the parser asks for the composed
        // `ready.input`.
        return [this](const std::string& path, std::string* text, std::string* error) {
            auto it = m_files.find(path);
            if (it == m_files.end()) {
                *error = "cannot open input script " + path + ": No such file or directory";
                return false;
            }
            *text = it->second;
            return true;
        };
    }
    bool Parse(const std::string& name, platform::InputScript* script, std::string* error) {
        // The top file's text is handed over directly; the reader serves the includes. `at` throws
        // if `name` is not in the map, so fill `m_files` before calling.
        return platform::parse_input_script(m_files.at(name), name, Reader(), script, error);
    }
    static u16 Port0() {
        // PADRead writes a record for every port, so the array must be full size even though one
        // record is used.
        PADStatus s[PAD_MAX_CONTROLLERS];
        PADRead(s);
        return s[0].button;
    }

    std::map<std::string, std::string> m_files;
};

// A milestone the fake game reports after retrace `after` (0: before the first).
struct Report {
    // Cases must list their reports in ascending order of this number, because the delivery loop
    // looks no further than the next undelivered one. Equal numbers are fine: both reports then
    // follow the same retrace, in list order.
    u64 after;
    Milestone kind;
    // Null where the milestone has no name, as with Restart.
    const char* name;
};

// A segment is the lines between two waits, and its frame 0 is the first retrace after the report
// that met its wait. A report after retrace 40 gives base 41, so `0 0 a` plays at 41 and `5 0 -`
// at 46. A wait is armed once the lines before it have played: behind `10 0 b`, a report after
// retrace 5 is passed over and one after 20 counts. Kind and whole name must both match, though a
// screen name may differ in case: neither level `1_16` nor a screen `1_1` meets `after level 1_1`.
TEST_F(PadScriptTest, WaitsHoldTheScriptUntilTheGameReportsTheirEvent) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files; // "main.input" is played
        // Of two waits in a row, the second cannot be met by a report in the same gap between
        // retraces as the first. With Level and Restart both sent after retrace 3, that Restart is
        // lost; the one after 10 starts the last segment at 11.
        std::vector<Report> reports;
        // Entries must ascend, since each goes on from where the one before stopped. In the
        // include case the wait inside ready.input pushes main.input's `5 0 a` into the next
        // segment: the level report after 20 gives base 21, so the press comes at 26.
        std::vector<std::pair<u64, u16>> want; // port 0's buttons after these retraces
        // The wording in brackets tells a wait that was armed from one whose earlier lines were
        // still to play.
        const char* unmet;                     // in the text of the wait left pending; null: none
    } cases[] = {
        {"met at once: the retrace after the report is frame 0",
         {{"main.input", "after screen title.fng\n0 0 a\n5 0 -\n"}},
         {{0, Milestone::Screen, "TITLE.FNG"}},
         {{1, PAD_BUTTON_A}, {5, PAD_BUTTON_A}, {6, 0}},
         nullptr},
        {"met late: the lines after it wait as long",
         {{"main.input", "after screen title.fng\n0 0 a\n5 0 -\n"}},
         {{40, Milestone::Screen, "title.fng"}},
         {{40, 0}, {41, PAD_BUTTON_A}, {45, PAD_BUTTON_A}, {46, 0}},
         nullptr},
        {"never met: the pads stay as the last line left them",
         {{"main.input", "0 0 b\nafter level 1_1\n0 0 a\n"}},
         {{3, Milestone::Level, "1_16"}, {4, Milestone::Screen, "1_1"}},
         {{1, PAD_BUTTON_B}, {100, PAD_BUTTON_B}},
         "main.input:2: after level 1_1 never came (the script was waiting for it)"},
        {"a report before the wait is armed is passed over",
         {{"main.input", "10 0 b\nafter level 1_1\n0 0 a\n"}},
         {{5, Milestone::Level, "1_1"}},
         {{9, 0}, {10, PAD_BUTTON_B}, {60, PAD_BUTTON_B}},
         "after level 1_1"},
        {"a report after it is armed meets it",
         {{"main.input", "10 0 b\nafter level 1_1\n0 0 a\n"}},
         {{5, Milestone::Level, "1_1"}, {20, Milestone::Level, "1_1"}},
         {{20, PAD_BUTTON_B}, {21, PAD_BUTTON_A}},
         nullptr},
        {"two waits in a row: one report meets one wait",
         {{"main.input", "after level 1_1\nafter restart\n0 0 a\n"}},
         {{3, Milestone::Level, "1_1"}, {3, Milestone::Restart, nullptr}, {10, Milestone::Restart, nullptr}},
         {{10, 0}, {11, PAD_BUTTON_A}},
         nullptr},
        {"lines inside a segment in any order; frames of each segment from its start",
         {{"main.input", "7 0 x\n2 0 y\nafter movie-end\n3 0 a\n1 0 b\n"}},
         {{8, Milestone::MovieEnd, "intro.mad"}},
         {{2, PAD_BUTTON_Y}, {7, PAD_BUTTON_X}, {9, PAD_BUTTON_X}, {10, PAD_BUTTON_B}, {12, PAD_BUTTON_A}},
         nullptr},
        {"an include lands in the segment it is read in, and its waits cut the includer's lines",
         {{"main.input", "0 0 y\ninclude way/in.input\n5 0 a\n"},
          {"way/in.input", "3 0 b\ninclude ../ready.input\n"},
          {"ready.input", "after level 1_1\n"}},
         {{20, Milestone::Level, "1_1"}},
         {{2, PAD_BUTTON_Y}, {3, PAD_BUTTON_B}, {25, PAD_BUTTON_B}, {26, PAD_BUTTON_A}},
         nullptr},
        {"a wait not reached: lines before it still to play",
         {{"main.input", "500 0 b\nafter restart\n"}},
         {},
         {{10, 0}},
         "main.input:2: after restart never came (the script had not reached it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so each case has to clear the script and position
        // of the one before.
        platform::pad_reset_host();
        m_files = c.files;
        platform::InputScript script;
        std::string error;
        ASSERT_TRUE(Parse("main.input", &script, &error)) << error;
        platform::pad_use_script(script, 0);
        size_t report = 0;
        u64 frame = 0;
        for (const auto& [at, buttons] : c.want) {
            for (; frame <= at; ++frame) {
                // Frame 0 is the time before the first retrace: it has no retrace of its own, but
                // its reports are still delivered.
                if (frame > 0) platform::pad_retrace(frame);
                // Reports follow the retrace of their number and precede the check on it. So a
                // want of `b` after retrace 20, with the report also at 20, shows that meeting a
                // wait leaves the pads alone until retrace 21.
                for (; report < c.reports.size() && c.reports[report].after == frame; ++report)
                    platform::pad_report_milestone(c.reports[report].kind, c.reports[report].name);
            }
            EXPECT_EQ(Port0(), buttons) << "after retrace " << at;
        }
        std::string unmet;
        EXPECT_EQ(platform::pad_script_unmet_wait(&unmet), c.unmet != nullptr) << unmet;
        if (c.unmet) {
            EXPECT_NE(unmet.find(c.unmet), std::string::npos) << unmet;
        }
    }
}

TEST_F(PadScriptTest, BadWaitsAndIncludesAreRefusedWithTheFileAndLine) {
    // Includes eight deep are read; nine are not.
    for (int i = 1; i <= 9; ++i)
        m_files["deep" + std::to_string(i) + ".input"] =
            i < 9 ? "include deep" + std::to_string(i + 1) + ".input\n" : "0 0 a\n";
    // The deepN files built above form a chain in which deep1 leads down to deep9, and they stay
    // in the map for every case. From main.input, deep1 makes nine levels, so the refusal comes at
    // deep8's include of deep9.
    struct Case {
        const char* what;
        std::map<std::string, std::string> files; // "main.input" is read
        const char* mentions;
    } cases[] = {
        {"a wait for nothing",
         {{"main.input", "0 0 a\nafter\n"}},
         "main.input line 2: expected 'after EVENT'"},
        {"an unknown event", {{"main.input", "after teleport\n"}}, "line 1: unknown event 'teleport'"},
        {"a level without a name", {{"main.input", "after level\n"}}, "expected 'after level NAME'"},
        {"a level that is none", {{"main.input", "after level 1-1\n"}}, "'1-1' is not a level"},
        {"a screen without a name", {{"main.input", "after screen\n"}}, "expected 'after screen NAME'"},
        {"a name on a restart", {{"main.input", "after restart now\n"}}, "'after restart' takes no name"},
        {"an include of nothing",
         {{"main.input", "\ninclude   # the way in\n"}},
         "line 2: expected 'include FILE'"},
        {"a missing file",
         {{"main.input", "0 0 a\ninclude nope.input\n"}},
         "main.input line 2: include nope.input: cannot open input script nope.input"},
        {"a bad line in an included file",
         {{"main.input", "include sub/b.input\n"}, {"sub/b.input", "\n\n1 9 a\n"}},
         "input script sub/b.input line 3: unknown word or port '9'"},
        {"a cycle",
         {{"main.input", "include a.input\n"},
          {"a.input", "0 0 a\ninclude b.input\n"},
          {"b.input", "include a.input\n"}},
         "b.input line 1: include a.input: a.input is already being read (an include cycle)"},
        {"a file that includes itself", {{"main.input", "include ./main.input\n"}}, "an include cycle"},
        {"nine deep",
         {{"main.input", "include deep1.input\n"}},
         "deep8.input line 1: include deep9.input: includes nested"},
        {"an empty file included over and over",
         {{"main.input",
           [] {
               std::string text;
               for (int i = 0; i < 2000; ++i)
                   text += "include empty.input\n";
               return text;
           }()},
          {"empty.input", ""}},
         "main.input line 1024: include empty.input: more than 1024 files read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept so that the case's own files can be dropped again afterwards. `insert` does not
        // replace an existing key, so a main.input left behind would be parsed in place of the
        // next case's.
        std::map<std::string, std::string> deep = m_files;
        m_files.insert(c.files.begin(), c.files.end());
        platform::InputScript script;
        std::string error;
        EXPECT_FALSE(Parse("main.input", &script, &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        m_files = deep;
    }
    m_files["main.input"] = "include deep2.input\n"; // eight deep
    platform::InputScript script;
    std::string error;
    EXPECT_TRUE(Parse("main.input", &script, &error)) << error;
    // main.input and the eight files deep2 to deep9; the single event is deep9's `0 0 a`, the only
    // line in the chain that is not an include.
    EXPECT_EQ(script.files.size(), 9u);
    EXPECT_EQ(script.events.size(), 1u);
}

// A restart carries the script's position: the new run stands in the same segment with the same
// base, the lines up to its first frame in force, and a wait met just before the restart begins its
// segment at the new run's first retrace.
TEST_F(PadScriptTest, APositionCarriedAcrossARestartGoesOnWhereItWas) {
    // Three segments: an empty one before the level, `a` then `b` after it, and `x` after the
    // restart.
    m_files["main.input"] = "after level 1_1\n0 0 a\n10 0 b\nafter restart\n0 0 x\n";
    platform::InputScript script;
    std::string error;
    ASSERT_TRUE(Parse("main.input", &script, &error)) << error;
    platform::pad_use_script(script, 0);
    for (u64 frame = 1; frame <= 30; ++frame) {
        platform::pad_retrace(frame);
        // Sent after retrace 5, so segment 1 has base 6: `a` plays at 6 and `b` at 16. By retrace
        // 30 `b` is in force and the restart wait is armed but not met.
        if (frame == 5) platform::pad_report_milestone(Milestone::Level, "1_1");
    }
    const platform::ScriptPosition at = platform::pad_script_position();
    EXPECT_EQ(at.segment, 1u);
    EXPECT_EQ(at.base, 6u);
    EXPECT_FALSE(at.met);

    // The program restarts after retrace 30 and comes back.
    platform::pad_reset_host();
    // Frame 30 is 24 frames past the carried base of 6, beyond the `b` line at 10, so `b` must be
    // in force without a retrace.
    platform::pad_use_script(script, 30, at);
    EXPECT_EQ(Port0(), PAD_BUTTON_B) << "the state of frame 30 at once";
    platform::pad_report_milestone(Milestone::Restart);
    // A met wait shows as a flag first; the segment itself changes on the next retrace. That is
    // why the flag belongs to the carried position: without it a restart in this gap would lose
    // the report.
    EXPECT_TRUE(platform::pad_script_position().met);
    const platform::ScriptPosition met = platform::pad_script_position();

    // Or it restarts between the report and the next retrace.
    platform::pad_reset_host();
    platform::pad_use_script(script, 30, met);
    EXPECT_EQ(Port0(), PAD_BUTTON_B);
    // The carried flag makes this retrace begin segment 2 with base 31, so its `0 0 x` applies
    // immediately.
    platform::pad_retrace(31);
    EXPECT_EQ(Port0(), PAD_BUTTON_X);
    EXPECT_EQ(platform::pad_script_position().base, 31u);
    // The text argument may be null when just the answer is wanted.
    EXPECT_FALSE(platform::pad_script_unmet_wait(nullptr));

    // A position that is not this script's starts it from the beginning.
    platform::pad_reset_host();
    // Segment 7 does not exist in a script whose segments run from 0 to 2. Segment 0 has no lines,
    // so no button is down.
    platform::pad_use_script(script, 30, platform::ScriptPosition{7, 3, false});
    EXPECT_EQ(platform::pad_script_position().segment, 0u);
    EXPECT_EQ(Port0(), 0);
}

// The run's end: a wait still pending turns a successful end into status 3 and names the wait; a
// failed end keeps its status.
TEST_F(PadScriptTest, ARunThatEndsWithAWaitPendingFailsWithStatusThree) {
    // Static because the sink is a lambda without captures, which can reach no local variable. It
    // is cleared since it outlives a single run of the test.
    static std::vector<std::string> errors;
    errors.clear();
    platform::set_error_sink([](const char* text) { errors.emplace_back(text); });
    m_files["main.input"] = "0 0 a\nafter screen MainMenu.fng\n";
    platform::InputScript script;
    std::string error;
    ASSERT_TRUE(Parse("main.input", &script, &error)) << error;
    // Frame 0 is in force at once, so the `0 0 a` line has played and the wait is already armed
    // without a retrace.
    platform::pad_use_script(script, 0);
    EXPECT_EQ(platform::devices_end_status(0), 3);
    EXPECT_EQ(platform::devices_end_status(1), 1);
    // Two end calls, two messages: the failed end names the wait too, although its status stays 1.
    // The assert also guards the index below.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("input script: main.input:2: after screen MainMenu.fng never came"),
              std::string::npos)
        << errors[0];

    platform::pad_report_milestone(Milestone::Screen, "MainMenu.fng");
    EXPECT_EQ(platform::devices_end_status(0), 0) << "met, though its segment has not begun yet";
    // TearDown resets the pads but not this sink, so it is taken out here.
    platform::set_error_sink(nullptr);
}

} // namespace
