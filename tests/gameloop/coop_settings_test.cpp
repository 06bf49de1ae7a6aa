// The co-op program's level settings: the warp settings with their defaults and squares, the
// landmark texts' numbering, and the way on from the co-op campaign's first level.

#include "tests/gameloop/gameloop_fixture.h"

#include "source/game_logic/init.h"
#include "source/game_logic/levelsettings.h"
#include "source/game_logic/warpsettings.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "tools/lfc/lfc_writer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace {

using gameloop_test::GameloopTest;

// A loaded level settings record whose fields 102 on hold `warp` (fields absent past its end).
class WarpRecord {
public:
    // The 102 integer zeros are padding that puts warp[0] at field index 102, so eight values fill
    // fields 102 to 109. An empty vector ends the record after field 101, which leaves every warp
    // field absent rather than zero.
    explicit WarpRecord(const std::vector<float>& warp) {
        std::vector<tools::lfc::Field> fields(102, tools::lfc::Field::Int(0));
        for (float value : warp) fields.push_back(tools::lfc::Field::Float(value));
        const std::vector<uint8_t> bytes = tools::lfc::write({{TLT_RES_LEVEL_SETTINGS, fields}});
        // The local byte vector ends with the constructor, so the image gets a block of its own
        // that lives as long as this object.
        m_image = Pvx_alloc("warp record", static_cast<int>(bytes.size()), 0x400);
        std::memcpy(m_image, bytes.data(), bytes.size());
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(LevelFile_Load(m_image, static_cast<u32>(bytes.size()), "warp", &m_table));
    }
    ~WarpRecord() { Pvx_free(m_image); }
    // One record was written, so the table's first entry is the one to read.
    const LevelFileContentsStruct_* record() const { return m_table.begin; }

private:
    void* m_image = nullptr;
    LevelFileTable m_table;
};

// Current() and the test rows fill this by position, so the order of the fields must match theirs.
// It differs from the stored order after the sixth value: reciprocal is derived, and the seventh
// and eighth stored values become limit and allowed.
struct WarpValues {
    float amber, redAmber, red, flashing, fov, effect, reciprocal, limit, allowed;
    // Exact comparison: a NaN equals nothing, so one that reached a setting would fail its row.
    bool operator==(const WarpValues&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WarpValues& v) {
    return out << v.amber << " " << v.redAmber << " " << v.red << " " << v.flashing << " " << v.fov << " "
               << v.effect << " " << v.reciprocal << " " << v.limit << " " << v.allowed;
}

WarpValues Current() {
    return {WARP_AMBER_DIST, WARP_RED_AMBER_DIST, WARP_RED_DIST, WARP_FLASHING_DIST, WARP_FOV_DIST,
            WARP_EFFECT_DIST_INC, WARP_REDAMBER_RED_RECIPROCAL, LEVEL_SPEC_WARP_DIST, DIST_TO_ALLOW_BEFORE_WARP};
}

class CoopSettings : public GameloopTest {};

// The expected reciprocal is 128 / (red-amber - red): 128 / (500 - 100) = 0.32 for the defaults,
// 128 / (300 - 44) = 0.5 for the stored values, and 0 with a report when the difference is zero or
// negative. The last two stored values are squared, 40 to 1600 and 10 to 100, and a square beyond
// float range is held at the largest float without a report.
TEST_F(CoopSettings, WarpSettingsTakeDefaultsForZeroAndSquareTheLimits) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        std::vector<float> stored;
        WarpValues expected;
        bool logged;
    } rows[] = {
        {"all zeros", {0, 0, 0, 0, 0, 0, 0, 0}, {1500, 500, 100, 80, 30, 300, 0.32f, 0, 225}, false},
        {"no warp fields", {}, {1500, 500, 100, 80, 30, 300, 0.32f, 0, 225}, false},
        {"stored values", {900, 300, 44, 20, 10, 50, 40, 10}, {900, 300, 44, 20, 10, 50, 0.5f, 1600, 100}, false},
        {"red-amber equal to red", {0, 100, 0, 0, 0, 0, 0, 0}, {1500, 100, 100, 80, 30, 300, 0, 0, 225}, true},
        {"red-amber below red", {0, 50, 0, 0, 0, 0, 0, 0}, {1500, 50, 100, 80, 30, 300, 0, 0, 225}, true},
        {"values that are not finite", {nan, inf, -inf, 0, 0, 0, nan, inf},
         {1500, 500, 100, 80, 30, 300, 0.32f, 0, 225}, true},
        {"a limit whose square is too large", {0, 0, 0, 0, 0, 0, 3e38f, 3e38f},
         {1500, 500, 100, 80, 30, 300, 0.32f, std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WarpRecord record(row.stored);
        // Cleared after the record is loaded, so that only text from ReadWarpSettings counts for
        // this row.
        gameloop_test::Reports().clear();
        ReadWarpSettings(record.record());
        EXPECT_EQ(Current(), row.expected);
        // Checked both ways: a row that expects no report fails if one appears.
        EXPECT_EQ(gameloop_test::Reports().find("LoadLevelSettings: warp") != std::string::npos, row.logged)
            << gameloop_test::Reports();
    }
    // The last row left both squared limits at the largest float, so this passes only if a null
    // record writes the defaults afresh.
    ReadWarpSettings(nullptr);
    EXPECT_EQ(Current(), (WarpValues{1500, 500, 100, 80, 30, 300, 0.32f, 0, 225})) << "no record: the defaults";
}

TEST(CoopLandmarks, TextIndexPerProgram) {
    struct Row {
        int mission, level, shooter, coop;
    } rows[] = {
        {1, 1, 0, 0},   {1, 10, 9, 9},  {2, 1, 10, 10}, {2, 3, 12, 12},
        {3, 1, 11, 11}, {4, 2, 11, 11}, {5, 3, 11, 2},  {5, 11, 11, 10},
    };
    // The two programs differ only in the mission 5 rows, where co-op counts from the level (level
    // 3 gives 2) and the shooter stays at 11.
    for (const Row& row : rows) {
        EXPECT_EQ(LandmarkTextIndex(row.mission, row.level, false), row.shooter) << row.mission << "_" << row.level;
        EXPECT_EQ(LandmarkTextIndex(row.mission, row.level, true), row.coop) << row.mission << "_" << row.level;
    }
    // Mission 5 level 3: landmark text 228 and time stamp 240; mission 3: 237 and 249.
    EXPECT_EQ(226 + LandmarkTextIndex(5, 3, true), 228);
    EXPECT_EQ(238 + LandmarkTextIndex(3, 1, true), 249);
}

// Only the first row is accepted. Five of the others change a single argument of it, and 5_2 to
// 5_3 moves both levels.
TEST(CoopNextLevel, TheFirstCoopLevelLeadsToLevel11) {
    struct Row {
        bool won, quit;
        int mission, level, nextMission, nextLevel;
        bool expected;
    } rows[] = {
        {true, false, 5, 1, 5, 2, true},   {true, false, 5, 1, 1, 2, false}, {true, false, 5, 1, 5, 16, false},
        {false, false, 5, 1, 5, 2, false}, {true, true, 5, 1, 5, 2, false},  {true, false, 5, 2, 5, 3, false},
        {true, false, 1, 1, 5, 2, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Main_CoopFirstLevelGoesToLevel11(r.won, r.quit, r.mission, r.level, r.nextMission, r.nextLevel),
                  r.expected)
            << r.won << r.quit << " " << r.mission << "_" << r.level << " -> " << r.nextMission << "_" << r.nextLevel;
}

} // namespace
