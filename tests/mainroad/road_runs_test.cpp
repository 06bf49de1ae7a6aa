// Makes the main road's shared runs (see road_run.h). Under CTest these are the set-up tests of the
// tests that read the runs (tests/mainroad/test_properties.cmake); each checks only that its run
// finished and was stored, the readers check what it did.
#include "tests/mainroad/road_run.h"

#include <gtest/gtest.h>

namespace road_runs_test {

class RoadRuns : public ::testing::TestWithParam<const char*> {
protected:
    void Make(mainroad_test::RoadKind kind) {
        mainroad_test::RoadRun road;
        std::string error;
        ASSERT_TRUE(mainroad_test::MakeRoadRun(GetParam(), kind, &road, &error)) << error;
        ASSERT_FALSE(road.run.timedOut) << road.run.output;
    }
};

TEST_P(RoadRuns, Logged) {
    Make(mainroad_test::RoadKind::Logged);
}

TEST_P(RoadRuns, GxSync) {
    Make(mainroad_test::RoadKind::GxSync);
}

// The level run of `shooter`, read by the tests of level 1_1's first seconds (dumped_run.h).
TEST(LevelRun, Shooter) {
    mainroad_test::RoadRun level;
    std::string error;
    ASSERT_TRUE(mainroad_test::MakeRoadRun("shooter", mainroad_test::RoadKind::Level, &level, &error)) << error;
    ASSERT_FALSE(level.run.timedOut) << level.run.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, RoadRuns, ::testing::Values("shooter", "shooter_coop"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace road_runs_test
