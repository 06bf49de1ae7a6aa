// What the player reads of a level's records when it starts: its grenades and whether it starts
// crouched (level settings), the turret's bullet speed scale, and the mounted guns' muzzle-flash
// scales and cross-hair (level names), with the defaults of absent or unusable values.
#include "tests/gameloop/level_fixture.h"

#include "source/gfx/sprite.h"
#include "source/object/playerobject.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"
#include "tools/weapons/sample_weapons.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

using tools::level::LevelPlan;

struct Case {
    const char* what;
    u32 grenade;
    int count;
    int crouchStart;
    float turretScale;
    std::optional<std::vector<float>> flashScales; // type 25 field 7; none: no type-25 record
    const char* line;
    float expectedTurret;
    CVector3 expectedFlash;
    bool crouched;
};

// One level per case: the loader starts once per disc.
class PlayerLevel : public gameloop_test::LevelTest, public ::testing::WithParamInterface<Case> {};

const Case kCases[] = {
        {"three grenades", 0xA55DDA2Du, 3, 0, 1.5f, std::vector<float>{1.0f, 1.5f, 2.0f},
         "Initializing player grenade CRC 0xa55dda2d, start ammo 3", 1.5f, CVector3(1.0f, 1.5f, 2.0f), false},
        {"a negative count is none", 0x12345678u, -2, 0, 0.0f, std::vector<float>{2.0f},
         "Initializing player grenade CRC 0x12345678, start ammo 0", 1.0f, CVector3(2.0f, 1.0f, 1.0f), false},
        {"no grenade, no names record", 0, 5, 1, -3.0f, std::nullopt, "Note: no player grenade for this level.", 1.0f,
         CVector3(1.0f, 1.0f, 1.0f), true},
};

TEST_P(PlayerLevel, TheLevelRecordsGiveGrenadesScalesAndTheCrossHair) {
    const Case& c = GetParam();
    gameloop_test::ScreenScope screen; // a sprite's file waits for the graphics processor when it goes
    {
        LevelPlan desc;
        desc.mission = 1;
        desc.level = 1;
        desc.compartments = 1;
        desc.settings.playerGrenade = c.grenade;
        desc.settings.playerGrenadeCount = c.count;
        desc.settings.crouchStart = c.crouchStart;
        desc.settings.turretBulletSpeedScale = c.turretScale;
        if (c.flashScales) {
            tools::lfc::Record names;
            names.type = TLT_RES_LEVEL_NAMES;
            for (int i = 0; i < LN_MOUNTED_FLASH_SCALE; ++i)
                names.fields.push_back(tools::lfc::Field::Int(0));
            names.fields.push_back(tools::lfc::Field::Floats(*c.flashScales));
            names.fields.push_back(tools::lfc::Field::FileName(tools::weapons::kMountedCrosshairFile));
            desc.records.push_back(names);
            desc.levelFiles.push_back({tools::weapons::kMountedCrosshairFile, std::vector<uint8_t>()});
        }
        WriteAndStart(desc);
        LoadResourcesOnly();
        gameloop_test::Reports().clear();
        CPlayerObject* player = new CPlayerObject();
        player->Init();
        EXPECT_NE(gameloop_test::Reports().find(c.line), std::string::npos) << c.what << "\n" << gameloop_test::Reports();
        EXPECT_EQ(player->m_grenadeCrc, c.grenade) << c.what;
        EXPECT_EQ(player->m_turretBulletSpeedScale, c.expectedTurret) << c.what;
        EXPECT_EQ(player->m_mountedFlashScale, c.expectedFlash) << c.what;
        EXPECT_EQ(CPlayerObject::s_pCrosshair != nullptr, c.flashScales.has_value()) << c.what;
        EXPECT_EQ((player->m_stateFlags & CPlayerObject::PF_CROUCHED) != 0, c.crouched) << c.what;
        EXPECT_EQ(player->m_eyeHeight, c.crouched ? 0.0f : CPlayerObject::STANDING_EYE_HEIGHT) << c.what;
        delete player;
        EXPECT_EQ(CPlayerObject::s_pCrosshair, nullptr) << "the shared cross-hair goes with the player";
    }
}

INSTANTIATE_TEST_SUITE_P(Records, PlayerLevel, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

} // namespace
