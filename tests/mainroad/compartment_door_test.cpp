// Level 1_1's rooms, damaged: a compartment archive whose header is damaged (which used to leave the
// level load waiting for ever for rooms that never arrive) and a room streamed in while the level
// runs. Both stop the program, in bounded time, with exit status 1 and an error naming the file.
#include "tests/mainroad/hooked_disc.h"
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/scratch_dir.h"

#include "tests/support/level_script.h"
#include "tests/support/test_paths.h"
#include "tools/big/big_writer.h"
#include "tools/level/sample_disc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kRoomFrames = 900 + shooter_test::kLevelOneStartRetraces;
// Far beyond what any of these runs needs (a few seconds): a run that reaches it has hung.
constexpr int kRoomLimitSeconds = 300;

// Whether one line of `output` holds both "ERROR" and `file`.
bool ErrorNames(const std::string& output, const std::string& file) {
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.find("ERROR") != std::string::npos && line.find(file) != std::string::npos) return true;
        start = end + 1;
    }
    return false;
}

class CompartmentDoor : public mainroad_test::ScratchDirTest<> {};

TEST_F(CompartmentDoor, DamagedRoomsStopTheProgramWithTheirName) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    // The shared way into level 1_1: the level load comes a second and a half after power-on.
    const std::string input = m_dir + "/level-one.input";
    ASSERT_TRUE(mainroad_test::WriteLevelOneInput(input));

    using tools::big::Damage;
    struct Case {
        const char* name;
        std::string file;                                        // damaged and named
        std::function<void(std::vector<uint8_t>&)> damage;
        bool afterTheLoad; // found once the level runs
        std::future<mainroad_test::ProgramRun> run;
    };
    auto archive = [](Damage how) { return [how](std::vector<uint8_t>& bytes) { tools::big::damage(bytes, how); }; };
    std::vector<Case> cases;
    cases.push_back({"an entry count the directory cannot hold", "comp.viv", archive(Damage::CountTooLarge), false, {}});
    cases.push_back({"a header larger than the file", "comp.viv", archive(Damage::HeaderPastTheEnd), false, {}});
    cases.push_back({"an entry starting past the end", "comp.viv", archive(Damage::FirstOffsetPastEnd), false, {}});
    cases.push_back({"an entry running past the end", "comp.viv", archive(Damage::FirstSizePastEnd), false, {}});
    // Compartment 2 streams in once the level runs (the level script asks for it).
    cases.push_back({"a room's image cut in half, streamed while the level runs", "1_1_Art_c2.cpt",
                     [](std::vector<uint8_t>& bytes) { bytes.resize(bytes.size() / 2); }, true, {}});
    cases.push_back({"a room's light cache cut in half, streamed while the level runs", "1_1_Art_c2.rtc",
                     [](std::vector<uint8_t>& bytes) { bytes.resize(bytes.size() / 2); }, true, {}});
    cases.push_back({"a room's collision database cut in half, streamed while the level runs", "1_1_C_c2.cdb",
                     [](std::vector<uint8_t>& bytes) { bytes.resize(bytes.size() / 2); }, true, {}});

    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string disc = m_dir + "/" + std::to_string(i);
        const Case& c = cases[i];
        // The hook sees level 1_1's files and archive entries.
        std::string error;
        const auto damage = [&c](const std::string& name, std::vector<uint8_t>& bytes) {
            if (name == c.file) c.damage(bytes);
        };
        ASSERT_TRUE(mainroad_test::WriteHookedDisc(disc + "/disc", damage, &error)) << error;
        const std::vector<std::string> args = {"--disc",  disc + "/disc", "--headless", "--clock",
                                               "virtual", "--input",      input,        "--frames",
                                               std::to_string(kRoomFrames), "--cards",  disc + "/cards", "--log"};
        cases[i].run = std::async(std::launch::async, [program, args] {
            return mainroad_test::RunProgram(program, args, kRoomLimitSeconds);
        });
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const mainroad_test::ProgramRun run = c.run.get();
        EXPECT_FALSE(run.timedOut) << "hung";
        EXPECT_EQ(run.status, 1) << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
        EXPECT_TRUE(ErrorNames(run.output, c.file)) << run.output;
        EXPECT_EQ(run.output.find("main: level 1_1 running") != std::string::npos, c.afterTheLoad);
    }
}

} // namespace
