// Level 1_1's player picking a weapon up and being shot, through whole game frames: a rifle dropped
// two units ahead is walked into with the stick held forward (the rifle becomes the weapon in hand,
// the player's script hears event 164 and the view model is drawn), and a rifle round fired at the
// player from its right reaches the script as event 40 from the right, shows the right-hand marker
// and rumbles the pad at half strength.

#include "tests/gameloop/level_fixture.h"

#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/dumpobject.h"
#include "source/compartment/compartment.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/object/worldobject.h"
#include "source/system/crc.h"
#include "source/UserInterface/staticscreen.h"
#include "source/weapons/bullet.h"
#include "source/weapons/hitinfo.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "tests/support/pad_source.h"
#include "tests/support/hud_markers.h"
#include "tools/level/sample_disc.h"
#include "tools/script/level_script.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace sample_pickup_test {

using gameloop_test::LevelTest;

// What the level's player script reported through the row `SamplePlayerEvent`.
struct Reported {
    u16 event;
    u32 data;
};
std::vector<Reported>& PlayerEvents() {
    static std::vector<Reported> reports;
    return reports;
}
void RecordPlayerEvent(s32** top, void*) {
    const BuiltInFunctionStruct& row = g_pBuiltInFunctions[g_iCurrentBIFIndex];
    const s32* arg = *top - row.m_iArgs;
    PlayerEvents().push_back({static_cast<u16>(arg[1]), static_cast<u32>(arg[2])});
    *top -= row.m_iPop;
}
u32 UpperCrc(const char* name) {
    std::string upper(name);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return GetStringCRC(upper.c_str());
}
BSBuiltInFunction BindPlayerEventRow(u32 crc) {
    return crc == UpperCrc(tools::script::kSamplePlayerEventRow) ? RecordPlayerEvent : nullptr;
}

class SamplePickup : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        PlayerEvents().clear();
        BSBifSetHostLookup(BindPlayerEventRow);
    }
    void TearDown() override {
        BSBifSetHostLookup(nullptr);
        g_inputMgr = CInputManager();
        LevelTest::TearDown();
    }
    void Frame() {
        g_frameDel = 1.0f;
        Gameloop_Update(&g_StaticScreen);
    }
    size_t Count(u16 event) const {
        size_t n = 0;
        for (const Reported& r : PlayerEvents())
            n += r.event == event;
        return n;
    }
};

// Level 1_1's soft save point keeps the rifle's rounds and the rifle in hand: the restart from it
// rebuilds the weapons empty and the saved data gives them back, the rifle drawn after 3 frames.
TEST_F(SamplePickup, Level1_1sSavePointKeepsTheRiflesRoundsThroughARestart) {
    gameloop_test::ScreenScope screen;
    CCompartment::InitClass(nullptr);
    tools::level::write_sample_disc(dir);
    StartDisc(1, 1);
    Gameloop_LoadLevel(&g_StaticScreen);
    ASSERT_EQ(g_GameLoop.m_loadState, LLS_DONE);
    CPlayerObject* player = g_pPlayers[0];
    ASSERT_NE(player, nullptr);
    for (int i = 0; i < 4; ++i)
        Frame();
    const u32 rifleCrc = GetStringCRC("Rifle");
    CPlayerWeaponObject* rifle = player->GetWeaponByCRC(rifleCrc);
    ASSERT_NE(rifle, nullptr);
    ASSERT_EQ(player->m_pCurrentWeapon, rifle) << "the script hands the rifle over at the start";
    rifle->m_pWeapon->SetAmmo(7, 40);
    g_GameSettings.TriggerSavePointResponse(tools::script::kSampleSavePoint, true);
    g_GameSettings.PerformSavePointResponse();
    ASSERT_NE(g_GameSettings.GetCurrentSavePointID(), 0);
    rifle->m_pWeapon->SetAmmo(1, 2);

    Gameloop_Restart();
    rifle = player->GetWeaponByCRC(rifleCrc);
    ASSERT_NE(rifle, nullptr) << "the restart made the rifle again";
    EXPECT_EQ(rifle->m_pWeapon->GetLoaded(), 7);
    EXPECT_EQ(rifle->m_pWeapon->GetCarried(), 40);
    EXPECT_TRUE(rifle->m_bSelectable);
    EXPECT_EQ(player->m_pCurrentWeapon, rifle) << "back in hand";
    EXPECT_EQ(rifle->m_drawDelay, 3);
    g_pWorld->ReleaseAll();
}

TEST_F(SamplePickup, Level1_1sPlayerWalksIntoARiflePickupAndIsShotFromTheRight) {
    gameloop_test::ScreenScope screen;
    CCompartment::InitClass(nullptr);
    tools::level::write_sample_disc(dir);
    StartDisc(1, 1);
    console_test::PadSource pads;
    g_inputMgr.SetKeymap(0, &g_keymap);
    pads.Plug(0);
    g_inputMgr.SetController(0, 0);
    Gameloop_LoadLevel(&g_StaticScreen);
    ASSERT_EQ(g_GameLoop.m_loadState, LLS_DONE);
    CPlayerObject* player = g_pPlayers[0];
    ASSERT_NE(player, nullptr);
    for (int i = 0; i < console_test::PadSource::kPlugFrames + 2; ++i)
        Frame();

    const u32 rifleCrc = GetStringCRC("Rifle");
    CPlayerWeaponObject* rifle = player->GetWeaponByCRC(rifleCrc);
    ASSERT_NE(rifle, nullptr) << "the level's player weapon";
    // The level's player script hands the rifle over at the start; the player is disarmed here, as a
    // script that takes weapons away leaves it, so that the pickup brings the rifle back.
    rifle->m_bSelectable = false;
    rifle->m_pWeapon->SetAmmo(0, 0);
    player->m_pCurrentWeapon = nullptr;
    player->m_currentWeaponCrc = 0;
    PlayerEvents().clear();

    // A rifle with 30 rounds dropped two units ahead, walked into.
    CMatrix at = player->m_tmLocalToWorld;
    at.SetPos(at.GetPos() + at.GetFront() * 2.0f);
    CStaticObject* pickup = CreateDumpObject(at, static_cast<int>(rifleCrc), false, nullptr, 30, POWERUP_WEAPON);
    ASSERT_NE(pickup, nullptr);
    PADStatus forward{};
    forward.stickY = 100;
    pads.Set(0, forward);
    for (int i = 0; i < 90 && player->GetCurrentPlayerWeapon() != rifle; ++i)
        Frame();
    pads.Set(0, PADStatus{});
    ASSERT_EQ(player->GetCurrentPlayerWeapon(), rifle) << "taken by walking into it";
    EXPECT_EQ(g_DumpObjectContainer.GetDumpObject(pickup), nullptr) << "the pickup is gone";
    EXPECT_GT(rifle->m_pWeapon->GetLoaded(), 0) << "reloaded at once";
    Frame();
    EXPECT_EQ(Count(164), 1u) << "the player's script hears its weapons changed";

    // The view model is drawn in the player's view: its draw delay passes in the frames' drawing (which
    // only the player's own view does) and nothing says it was skipped for want of an animation.
    gameloop_test::Reports().clear();
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_TRUE(rifle->IsDrawEnabled());
    EXPECT_EQ(rifle->m_drawDelay, 0) << "drawn from the player's camera";
    EXPECT_NE(rifle->m_animUpdated, 0);
    EXPECT_EQ(gameloop_test::Reports().find("has not been updated"), std::string::npos);

    // A rifle round of damage 10 from the player's right, flying leftwards at it through the scene's
    // bullet pass.
    ASSERT_NE(gameloop_test::SoldierRoundFromTheRight(player, 10.0f), nullptr);
    shooter_test::ClearHitMarkers(player->m_hud);
    for (int i = 0; i < 12 && Count(BS_EVENT_HIT) == 0; ++i)
        Frame();
    ASSERT_EQ(Count(BS_EVENT_HIT), 1u);
    for (const Reported& r : PlayerEvents())
        if (r.event == BS_EVENT_HIT) {
            BS_STRUCT_HitByBulletInfo_struct hit{};
            std::memcpy(&hit, ptr32<void>::from_word(r.data).get(), sizeof hit);
            EXPECT_EQ(hit.direction, HIT_DIRECTION_RIGHT) << "code 3";
            EXPECT_FLOAT_EQ(hit.damage, 10.0f);
        }
    EXPECT_EQ(shooter_test::LitHitMarker(player->m_hud), 2) << "the right-hand marker";
    EXPECT_EQ(g_inputMgr.GetLastFeedback().type, CPlayerObject::RUMBLE_HIT);
    EXPECT_FLOAT_EQ(g_inputMgr.GetLastFeedback().level, 0.5f);
    g_pWorld->ReleaseAll();
}

} // namespace sample_pickup_test
