// Bad input at level 1_1's door: every file of level 1_1 and every entry of its archives, damaged
// one at a time on the way to a disc of its own (cut to half its length as the sample disc's writer
// hands it over). Each disc is played from power-on along the shared way in, so the level load is
// reached within a few seconds. Whatever is damaged, the program never crashes or hangs. A file the
// level load reads stops it with exit status 1 and an error naming the file. The exceptions are
// listed below: files the load does not read (they are read when needed, later), and files the
// level does without (it runs, and a line names the file as refused).
#include "tests/mainroad/hooked_disc.h"
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/scratch_dir.h"

#include "tests/support/level_script.h"
#include "tests/support/test_paths.h"
#include "tools/level/sample_disc.h"
#include "tools/usermsg/sample_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kDoorFrames = 120 + shooter_test::kLevelOneStartRetraces;
// The files are dealt out to this many tests, so that the test runner spreads their programs over
// the machine's processors with everything else it runs.
constexpr int kDoorShards = 8;
constexpr int kDoorLimitSeconds = 600;

// Not read by the level load: the weapon files of the other difficulties and of multiplayer, the
// second one-shot sound bank, compartment 2's files (the level script streams the room in once the
// level runs; refused then, they stop the program: compartment_door_test.cpp), the sound streams
// (read when a stream plays), the music (read when a segment plays) and the music map (a refused
// map leaves the level without music).
const char* const kReadAfterTheDoor[] = {"weapons_easy.wpn", "weapons_hard.wpn", "weapons_mp.wpn", "11l2.abk",
                                         "1_1_Art_c2.cpt",   "1_1_C_c2.cdb",     "1_1_Art_c2.rtc",
                                         "11Str.ast",        "0.str",            "1.str",          "2.str",
                                         "3.str",            "4.str",            "1_1M.mtd",
                                         "main.mus",
                                         "objFont.gfn"}; // the loading text's font: a restart in place

// Refused without ending the load: the heads-up display's font (the pop-ups then draw no text).
const char* const kDoneWithout[] = {tools::usermsg::kHudFontFile};

template <size_t N> bool DoorListed(const char* const (&list)[N], const std::string& name) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

class LevelDoor : public mainroad_test::ScratchDirTest<::testing::TestWithParam<int>> {};

// Level 1_1's files and archive entries by name, in the order the writer hands them over.
std::vector<std::string> LevelDoorFiles(const std::string& scratch) {
    std::vector<std::string> names;
    tools::level::write_sample_first_level(scratch, [&](const std::string& name, std::vector<uint8_t>&) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    });
    return names;
}

// Whether a line of `output` names `file` and says that something is wrong.
bool NamedInAnError(const std::string& output, const std::string& file) {
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.find(file) != std::string::npos &&
            (line.find("ERROR") != std::string::npos || line.find("refused") != std::string::npos ||
             line.find("failed") != std::string::npos))
            return true;
        start = end + 1;
    }
    return false;
}

TEST_P(LevelDoor, EachDamagedFileStopsTheProgramWithItsName) {
    const std::string bin = shooter_test::BinaryDir();
    const std::string program = bin + "/shooter";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    // The shared way into level 1_1: the level load comes a second and a half after power-on.
    const std::string input = m_dir + "/level-one.input";
    ASSERT_TRUE(mainroad_test::WriteLevelOneInput(input));

    const std::vector<std::string> files = LevelDoorFiles(m_dir + "/list");
    ASSERT_GT(files.size(), 10u);
    struct Case {
        std::string name, disc;
        std::future<mainroad_test::ProgramRun> run;
    };
    std::vector<Case> cases;
    for (size_t i = size_t(GetParam()); i < files.size(); i += kDoorShards) {
        const std::string damaged = files[i];
        const std::string dir = m_dir + "/" + std::to_string(i);
        std::string error;
        const auto damage = [&](const std::string& name, std::vector<uint8_t>& bytes) {
            if (name == damaged) bytes.resize(bytes.size() / 2);
        };
        ASSERT_TRUE(mainroad_test::WriteHookedDisc(dir + "/disc", damage, &error)) << error;
        cases.push_back({damaged, dir, {}});
    }
    // Two runs at once: each is one program, and the other shards run beside this one.
    const size_t runsAtOnce = 2;
    for (size_t first = 0; first < cases.size(); first += runsAtOnce) {
        const size_t end = std::min(cases.size(), first + runsAtOnce);
        for (size_t i = first; i < end; ++i) {
            const std::vector<std::string> args = {"--disc",   cases[i].disc + "/disc", "--headless", "--clock",
                                                   "virtual",  "--input",  input,        "--frames",
                                                   std::to_string(kDoorFrames), "--cards", cases[i].disc + "/cards",
                                                   "--log"}; // the milestones tell whether the level ran
            cases[i].run = std::async(std::launch::async, [program, args] {
                return mainroad_test::RunProgram(program, args, kDoorLimitSeconds);
            });
        }
        for (size_t i = first; i < end; ++i) {
            const mainroad_test::ProgramRun run = cases[i].run.get();
            const bool named = NamedInAnError(run.output, cases[i].name);
            const bool ran = run.output.find("main: level 1_1 running") != std::string::npos;
            const bool mayRun = DoorListed(kReadAfterTheDoor, cases[i].name);
            const bool stopped = run.status == 1 && named && !ran;
            const bool doneWithout = DoorListed(kDoneWithout, cases[i].name) && run.status == 0 && named && ran;
            if (!run.timedOut && (stopped || doneWithout || (mayRun && (run.status == 0 || run.status == 1))))
                continue;
            // One failure per file, with the last lines the program wrote.
            std::string tail = run.output;
            for (int lines = 0, at = int(tail.size()) - 1; at > 0; --at)
                if (tail[size_t(at)] == '\n' && ++lines == 4) {
                    tail = tail.substr(size_t(at) + 1);
                    break;
                }
            ADD_FAILURE() << cases[i].name << " cut to half its length: "
                          << (run.timedOut ? "hung" : run.status < 0 ? "crashed" : "exit " + std::to_string(run.status))
                          << (named ? ", named in an error" : ", not named in an error")
                          << (ran ? ", the level ran" : "") << "; last lines:\n"
                          << tail;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, LevelDoor, ::testing::Range(0, kDoorShards));

} // namespace
