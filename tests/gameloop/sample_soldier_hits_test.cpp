// Level 1_1's soldiers and player keeping the level's statistics through their scripts: rounds that
// strike a soldier take their damage off his hit points until he dies (once, his body gone, the AI
// told), a kill by the player counting and one by anybody else not; the player's script counts the
// rounds its weapon fires and the hits it takes.

#include "tests/gameloop/level_fixture.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_core/aistatus.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/UserInterface/staticscreen.h"
#include "source/weapons/bullet.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "tools/script/level_script.h"

namespace sample_soldier_hits_test {

class SampleSoldierHits : public gameloop_test::SampleCharacterLevelTest {
protected:
    static int Stat(int which) {
        SLevelStats stats{};
        g_GameSettings.GetLevelStats(stats);
        return stats.values[which];
    }
    static bool Dead(CSoldierObject* soldier) {
        CAIObject* ai = soldier->GetAIObject();
        return ai && ai->GetAIStatusVar(AISTATUS_DEAD) == AISTATUS_DEAD_VALUE;
    }
    // A rifle round of `damage` as the player's rifle fires them, fired by `owner` (nobody: null) at
    // the soldier's chest from three units in front of him and flown until it strikes; the hits the
    // statistics counted for it. (The soldier may be gone afterwards.)
    int Shoot(CSoldierObject* soldier, ISceneNode* owner, float damage) {
        const CVector3 chest = soldier->m_tmLocalToWorld.GetPos() + CVector3(0.0f, 0.0f, 1.0f);
        const CVector3 front = soldier->m_tmLocalToWorld.GetFront();
        const int playerId = static_cast<int>(g_scene.GetPlayer(0)->GetCollisionId());
        CBullet* round = g_BulletFactory.CreateBullet(5, true, chest + front * 3.0f, -front, 0.5f,
                                                      WeaponBulletClsnId(playerId, true), 1.0f, owner);
        EXPECT_NE(round, nullptr);
        if (!round) return 0;
        round->SetDamage(damage);
        const int hits = Stat(LEVELSTAT_HITS);
        Frames(12);
        return Stat(LEVELSTAT_HITS) - hits;
    }
};

TEST_F(SampleSoldierHits, APlayersRoundsKillTheSoldierOnceAndTheKillCounts) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    CPlayerObject* player = g_scene.GetPlayer(0);
    ASSERT_NE(player, nullptr);
    Frames(30);
    CSoldierObject* soldier = gameloop_test::SampleSoldier();
    ASSERT_NE(soldier, nullptr);
    const int kills = Stat(LEVELSTAT_ENEMIES_KILLED);
    EXPECT_EQ(Shoot(soldier, player, 20.0f), 1) << "the player's round counts as a hit";
    EXPECT_FALSE(Dead(soldier)) << "20 of his 40 hit points left";
    EXPECT_EQ(Stat(LEVELSTAT_ENEMIES_KILLED), kills);
    // The second takes the last 20: none left is dead.
    EXPECT_EQ(Shoot(soldier, player, 20.0f), 1);
    EXPECT_EQ(Stat(LEVELSTAT_ENEMIES_KILLED), kills + 1);
    EXPECT_EQ(gameloop_test::SampleSoldier(), nullptr) << "the dead soldier's body is gone";
    Frames(60);
    EXPECT_EQ(Stat(LEVELSTAT_ENEMIES_KILLED), kills + 1) << "one death, one kill";
    g_pWorld->ReleaseAll();
}

TEST_F(SampleSoldierHits, ASoldierKilledByOthersCountsNoKill) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    Frames(30);
    CSoldierObject* soldier = gameloop_test::SampleSoldier();
    ASSERT_NE(soldier, nullptr);
    const int kills = Stat(LEVELSTAT_ENEMIES_KILLED);
    EXPECT_EQ(Shoot(soldier, nullptr, 20.0f), 0) << "no player's hit";
    EXPECT_FALSE(Dead(soldier));
    EXPECT_EQ(Shoot(soldier, nullptr, 20.0f), 0);
    EXPECT_EQ(gameloop_test::SampleSoldier(), nullptr) << "he died of them";
    EXPECT_EQ(Stat(LEVELSTAT_ENEMIES_KILLED), kills);
    g_pWorld->ReleaseAll();
}

TEST_F(SampleSoldierHits, ThePlayersScriptCountsItsShotsAndTheHitsItTakes) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    Frames(30);
    CPlayerObject* player = g_scene.GetPlayer(0);
    ASSERT_NE(player, nullptr);
    const int shots = Stat(LEVELSTAT_SHOTS_FIRED), taken = Stat(LEVELSTAT_HITS_TAKEN);
    // Two rounds fired (the weapon tells its player once a round).
    for (int i = 0; i < 2; ++i)
        BSObjectTriggerEvent(player->GetScriptObject(), tools::script::kSamplePlayerShotEvent, nullptr, nullptr, true);
    EXPECT_EQ(Stat(LEVELSTAT_SHOTS_FIRED), shots + 2);
    ASSERT_NE(gameloop_test::SoldierRoundFromTheRight(player, 10.0f), nullptr);
    Frames(12);
    EXPECT_EQ(Stat(LEVELSTAT_HITS_TAKEN), taken + 1);
    EXPECT_EQ(Stat(LEVELSTAT_SHOTS_FIRED), shots + 2) << "a hit taken is no shot";
    g_pWorld->ReleaseAll();
}

// A dead soldier is released: the soldier count falls by one, his weapons go back to the weapon
// pool, his handle leaves the soldier list and his script object is destroyed. With the cap
// reached, a level that makes a soldier each time the last one died keeps making them.
TEST_F(SampleSoldierHits, ADeadSoldierIsReleasedAndTheCapLetsTheNextOneBeMade) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    CPlayerObject* player = g_scene.GetPlayer(0);
    ASSERT_NE(player, nullptr);
    Frames(30);
    TriggerObject& spawner = g_pTriggerObjects[10];
    for (int life = 0; life < 4; ++life) {
        SCOPED_TRACE(life);
        CSoldierObject* soldier = gameloop_test::SampleSoldier();
        ASSERT_NE(soldier, nullptr);
        BSObject* script = soldier->GetScriptObject();
        ASSERT_NE(script, nullptr);
        BSGO_Basic* handle = script->m_pGameObject.Get();
        ASSERT_NE(handle, nullptr);
        int weapons = soldier->m_mmgWeapon ? 1 : 0;
        for (CWeapon* w : soldier->m_weapons)
            weapons += w ? 1 : 0;
        ASSERT_GT(weapons, 1);
        const int soldiers = g_numActiveSoldiers;
        const int pool = g_WeaponFactory.GetPool().GetUsedCount();
        g_maxActiveSoldiers = soldiers; // the cap is reached

        Shoot(soldier, player, 40.0f);
        Frames(12);
        EXPECT_EQ(g_numActiveSoldiers, soldiers - 1);
        EXPECT_EQ(g_WeaponFactory.GetPool().GetUsedCount(), pool - weapons);
        bool listed = false;
        for (BSGO_Basic* h = g_pGermanList; h; h = h->m_pNext)
            listed |= h == handle;
        EXPECT_FALSE(listed) << "the handle left the soldier list";
        EXPECT_FALSE(BSObjectIsLive(script)) << "the script object is destroyed";

        ASSERT_NE(CreateGerman(&spawner, 0, spawner.GetChildType(), true, nullptr), nullptr)
            << "room for the next soldier";
        EXPECT_EQ(g_numActiveSoldiers, soldiers);
        Frames(2);
    }
    g_pWorld->ReleaseAll();
}

} // namespace sample_soldier_hits_test
