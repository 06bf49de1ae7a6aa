// Two bots of different teams in a room with a real network and real walks: they respawn, find each
// other and fire in bursts; the hits go through the bots' script class, which ends the loser with
// BotDeath; the winner walks to the weapon the loser dropped and takes it, and the loser comes back
// at a player start. The bodies are moved by their own steering and pushed apart when they meet, and a held trigger
// counts as a hit on the enemy each frame.

#include "lib/system/mathfun.h"
#include "source/BOT/botman.h"
#include "source/BOT/botobject.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "tests/bots/bot_nav_fixture.h"
#include "tests/support/bot_bed.h"
#include "tests/support/bot_fighter.h"
#include "tests/support/bot_scene.h"
#include "tests/support/flex_trigger.h"
#include "tools/bots/bot_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace bot_duel_test {

using shooter_test::SlotWeapon;
using Fighter = shooter_test::BotFighter;

class BotDuelTest : public bots_test::BotNavTest {
protected:
    void SetUp() override {
        BotNavTest::SetUp();
        ASSERT_TRUE(Build(tools::bots::grid_network(12, 4)));
        m_host->builtin("GetMyInstanceData", -1, 0, BIFunc_GetMyInstanceData);
        m_host->builtin("BotDeath", 0, 0, BIFunc_BotDeath);
        ASSERT_NE(m_host->load(tools::bots::bot_script_class(m_host->bifs)), nullptr);
        g_bInMultiplayerMode = 1;
        g_logicalFrameNum = 0;
        MathFunSRandom(1); // the same fight whatever ran before
        g_BotMan.m_fClock = 0.0f;
        m_savedTable = g_pTriggerObjects;
        m_savedCount = g_pNumTriggers;
        g_pTriggerObjects = m_table;
        g_pNumTriggers = 0;
        ClearPlayerStarts();
        PlayerStart(CVector3(1.5f, 2.0f, 0));
        PlayerStart(CVector3(10.5f, 2.0f, 0));
        for (CAIObject*& c : g_BotMan.m_pCombatants) c = nullptr;
        for (CBotObject*& b : g_BotMan.m_pBots) b = nullptr;
    }
    void TearDown() override {
        for (auto& f : m_fighters) f->Release(*m_host);
        m_fighters.clear();
        for (CAIObject*& c : g_BotMan.m_pCombatants) c = nullptr;
        for (CBotObject*& b : g_BotMan.m_pBots) b = nullptr;
        ClearPlayerStarts();
        g_pTriggerObjects = m_savedTable;
        g_pNumTriggers = m_savedCount;
        g_BotMan.m_fClock = 0.0f;
        g_logicalFrameNum = 0;
        m_flex.clear();
        BotNavTest::TearDown();
    }
    void PlayerStart(const CVector3& at) {
        TriggerObject& t = m_table[g_pNumTriggers++];
        t = TriggerObject{};
        m_flex.push_back(std::make_unique<shooter_test::FlexTrigger>(t));
        m_flex.back()->SetInt("eRuntimeBinding", 1).SetInt("ChildType", static_cast<int>(PLAYER_START_CHILD_TYPE));
        m_flex.back()->SetInt("ID", 0);
        m_flex.back()->SetPosition(at);
    }
    Fighter& Add(int number, int team, float aimSkill, float hitPoints) {
        m_fighters.push_back(std::make_unique<Fighter>());
        Fighter& f = *m_fighters.back();
        f.bot.m_Character.m_fAimSkill = aimSkill;
        f.bot.m_Character.m_fBurstFactor = 0.5f;
        f.bot.m_Character.m_fCourage = 1.0f;
        f.bot.m_Character.m_fAggression = 1.0f;
        EXPECT_TRUE(f.Start(*m_host, number, team, hitPoints, CVector3(6.0f, 2.0f + static_cast<float>(number), 0)));
        Bots().push_back(&f.bot); // respawn starts are measured against the others
        g_NumBotsCreated = static_cast<int>(Bots().size());
        return f;
    }
    // One frame of both bots (or of bot `only`); a held trigger pointed at the other bot hits it for
    // `damage`.
    void Frame(float damage, int only = -1) {
        for (auto& f : m_fighters) {
            if (only >= 0 && f.get() != m_fighters[static_cast<size_t>(only)].get()) continue;
            f->ai.PreUpdate();
            f->bot.UpdateAI(1.0f);
            f->Step();
        }
        // The bodies do not collide; two bodies closer than a body's width are pushed apart, as the
        // soldiers' collision would.
        if (m_fighters.size() == 2 && m_fighters[0]->bot.m_eState != BOT_STATE_DEAD &&
            m_fighters[1]->bot.m_eState != BOT_STATE_DEAD) {
            CVector3 a, b;
            m_fighters[0]->bot.GetPosition(a);
            m_fighters[1]->bot.GetPosition(b);
            CVector3 d(b.x - a.x, b.y - a.y, 0.0f);
            const float length = d.Length();
            if (length < 0.8f) {
                d = length > 0.0f ? d * ((0.8f - length) * 0.5f / length) : CVector3(0.0f, (0.8f - length) * 0.5f, 0.0f);
                CMatrix m = m_fighters[0]->bot.m_tmLocalToWorld;
                m.SetPos(a - d);
                m_fighters[0]->bot.SetTMLocalToWorld(m);
                m = m_fighters[1]->bot.m_tmLocalToWorld;
                m.SetPos(b + d);
                m_fighters[1]->bot.SetTMLocalToWorld(m);
            }
        }
        for (size_t i = 0; i < m_fighters.size(); ++i) {
            Fighter& shooter = *m_fighters[i];
            Fighter& target = *m_fighters[1 - i];
            const bool aimedAt = shooter.bot.m_pCurrentEnemy == &shooter.bot.m_EnemyInfo[1 - i];
            if (shooter.gun->weapon.m_shootType == WEAPON_SHOOT_HOLD && aimedAt && shooter.bot.m_eState != BOT_STATE_DEAD &&
                target.bot.m_eState != BOT_STATE_DEAD) {
                ++m_heldFrames[i];
                target.bot.RaiseHitEvent(damage);
            }
            const int held = shooter.gun->weapon.m_shootType == WEAPON_SHOOT_HOLD ? 1 : 0;
            if (held != m_lastHeld[i]) ++m_triggerChanges[i];
            m_lastHeld[i] = held;
        }
        g_BotMan.m_fClock += 1.0f / 60.0f;
        ++g_logicalFrameNum;
    }

    TriggerObject m_table[4];
    std::vector<std::unique_ptr<shooter_test::FlexTrigger>> m_flex;
    std::vector<std::unique_ptr<Fighter>> m_fighters;
    TriggerObject* m_savedTable = nullptr;
    int m_savedCount = 0;
    int m_heldFrames[2] = {};
    int m_triggerChanges[2] = {};
    int m_lastHeld[2] = {};
};

TEST_F(BotDuelTest, TwoBotsFindEachOtherFireInBurstsAndTheLoserDiesByItsScriptAndRespawns) {
    Fighter& sharp = Add(0, 1, 1.0f, 100.0f);
    Fighter& weak = Add(1, 2, 0.0f, 30.0f);
    bool alive = false; // both start dead and come in after the respawn delay
    for (int frames = 0; frames < 60 * 30 && !(alive && weak.bot.m_eState == BOT_STATE_DEAD); ++frames) {
        Frame(1.0f);
        alive = alive || weak.bot.m_eState != BOT_STATE_DEAD;
    }
    const std::string log = Reports();
    EXPECT_NE(log.find("Bot 0: Dead -> Goto (ReSpawn)"), std::string::npos);
    EXPECT_NE(log.find("Bot 1: Dead -> Goto (ReSpawn)"), std::string::npos);
    EXPECT_NE(log.find("Goto -> Goto (Reached Goal)"), std::string::npos) << "a walk's end picks a new goal";
    EXPECT_NE(log.find("Enemy Spotted"), std::string::npos) << "they found each other";
    ASSERT_EQ(weak.bot.m_eState, BOT_STATE_DEAD) << "within 30 s";
    EXPECT_LE(weak.bot.GetHealth(), 0.0f);
    EXPECT_NE(log.find("-> Dead (Dead!)"), std::string::npos) << "ended by its script's BotDeath";
    EXPECT_GT(m_heldFrames[0], 0);
    EXPECT_GE(m_triggerChanges[0], 4) << "bursts: the trigger is pressed and let go again and again";
    EXPECT_EQ(sharp.bot.m_eState == BOT_STATE_DEAD, false);

    // The winner lacks the loser's weapon: it goes for the one dropped where the loser fell (laid
    // there by hand: this room has no static objects to make pickups from) and takes it.
    CVector3 fell;
    weak.bot.GetPosition(fell);
    shooter_test::BotScene pickups;
    pickups.List(0, &sharp.ai);
    pickups.List(1, &weak.ai);
    CStaticObject* dropped = pickups.Pickup(POWERUP_WEAPON, fell, 30, weak.gun->weapon.m_crc + 1);
    SlotWeapon lacking(sharp.bot, 1, 5, 6);
    sharp.bot.m_BotWeapons[1].m_bEnabled = 0;
    sharp.bot.m_Character.m_fAggression = 0.0f;
    bool taken = false;
    for (int i = 0; i < 60 * 20 && !taken; ++i) {
        Frame(0.0f, 0);
        CVector3 at;
        sharp.bot.GetPosition(at);
        if (at.DistanceSquaredXY(fell) < 0.25f) {
            sharp.bot.HitPickup(dropped);
            taken = sharp.bot.m_BotWeapons[1].m_bEnabled != 0;
        }
    }
    EXPECT_TRUE(taken) << "the winner walked to the dropped weapon";
    EXPECT_NE(Reports().find("Bot 0 took pickup kind 3"), std::string::npos);

    // The loser comes back after the respawn delay, at the start it did not use last (the winner
    // stands aside: a start with somebody on it is never taken).
    CMatrix aside;
    aside.GetSlot(0);
    aside.SetPos(CVector3(6.0f, 0.5f, 0));
    sharp.bot.SetTMLocalToWorld(aside);
    const int lastStart = weak.bot.m_lastStart;
    Reports().clear();
    for (int i = 0; i < 60 * 7 && weak.bot.m_eState == BOT_STATE_DEAD; ++i) Frame(0.0f, 1);
    EXPECT_NE(Reports().find("Bot 1 respawned at ("), std::string::npos);
    EXPECT_EQ(weak.bot.GetHealth(), 100.0f);
    EXPECT_NE(weak.bot.m_lastStart, lastStart);
}

} // namespace bot_duel_test
