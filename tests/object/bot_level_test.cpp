// Bots in a small written room, as a multiplayer level makes and runs them: the room's property file
// (an area network, two player starts and the "BOT3" enemy trigger, written with tools/property and
// tools/bots) goes through the property-data loader; object creation makes the bots from that trigger
// over the real animated-object factory, with the real AI and the "BOT3" script class whose hit
// handler ends a bot with BotDeath; the bots' set-up runs, then frames as the game loop runs them
// (the bot manager, then the scene's AI and movement phases).

#include "tests/object/factory_fixture.h"
#include "tests/support/scene_level.h"

#include "lib/system/mathfun.h"
#include "source/BOT/botarea.h"
#include "source/BOT/botman.h"
#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/astarsearch.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/init.h"
#include "source/object/animatedplayer.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "tools/bots/bot_records.h"
#include "tools/character/view_model.h"
#include "tools/bots/nav_networks.h"
#include "tools/cdb/cdb_writer.h"
#include "tools/property/object_triggers.h"
#include "tools/property/property_writer.h"
#include "tools/script/script_host.h"
#include "tools/weapons/sample_weapons.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "source/system/crc.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace bot_level_test {

using namespace factory_test;
namespace bots = tools::bots;
namespace property = tools::property;

// The room: 12 x 4 unit cells from the origin, a player start near each end.
const CVector3 kStarts[2] = {CVector3(1.5f, 2.0f, 0.0f), CVector3(10.5f, 2.0f, 0.0f)};

class BotLevel : public Factories {
protected:
    void SetUp() override {
        Factories::SetUp();
        m_jumpSource = AStarGetJumpSource();
        host = std::make_unique<tools::script::ScriptHost>();
        host->builtin("GetMyInstanceData", -1, 0, BIFunc_GetMyInstanceData);
        host->builtin("BotDeath", 0, 0, BIFunc_BotDeath);
        ASSERT_NE(host->load(bots::bot_script_class(host->bifs)), nullptr);
        g_bInMultiplayerMode = 1;
        g_bTeamDM = 0;
        g_NumPlayers = 0;
        g_NumBotsCreated = 0;
        g_logicalFrameNum = 0;
        MathFunSRandom(1); // the same fight whatever ran before
        g_scene.Reset();
        BotRestart();
        SCoreGameSettings* s = g_GameSettings.Data();
        for (SMatchSlot& slot : s->matchSlots) {
            slot.character = -1;
            slot.human = 0;
        }
    }
    void TearDown() override {
        m_floor.reset();
        while (g_pGermanList)
            g_pGermanList->Destroy();
        if (m_weapons) {
            g_WeaponFactory.Shutdown();
            g_BulletFactory.Shutdown();
        }
        BotRestart();
        while (g_pGermanList)
            g_pGermanList->Destroy();
        g_scene.Reset();
        CDestructorQueue::Reset();
        FreePropertyMemory();
        CAIAreaPathFinding::ResetAStarVolumes();
        ResetSearchNodePool();
        AStarSetJumpSource(m_jumpSource);
        host.reset();
        g_bTeamDM = 0;
        g_NumPlayers = 1;
        g_logicalFrameNum = 0;
        Factories::TearDown();
    }

    // The level with one character per team (the sample soldier as their model; armed: with hit
    // locations, the sample weapons and a weapon set), a bot for each of the first `botCount`
    // characters in the match slots, the room's property file loaded, and its floor.
    void LoadRoom(int botCount, bool armed = false, bool viewModel = false) {
        SharedObjects();
        if (viewModel) tools::character::AddSamplePlayerWeapon(plan); // the rifle a player holds
        if (armed) {
            // The sample weapons, and the weapon set every bot starts with: the rifle. The level's
            // names record is the fixture's: the weapon files and the guns' names go into it.
            tools::weapons::AddSampleWeapons(plan);
            auto names = std::find_if(plan.records.rbegin(), plan.records.rend(),
                                      [](const tools::lfc::Record& r) { return r.type == TLT_RES_LEVEL_NAMES; });
            ASSERT_NE(names, plan.records.rend());
            const tools::lfc::Record weaponNames = *names;
            plan.records.erase(std::next(names).base());
            for (size_t i = 3; i < weaponNames.fields.size(); ++i)
                tools::lfc::set_field(plan.records, TLT_RES_LEVEL_NAMES, static_cast<int>(i), weaponNames.fields[i]);
            objects::WeaponSetDef set;
            set.id = g_levelWeaponSetID;
            set.weapons = {GetStringCRC("Rifle")};
            set.startFlags = {1};
            set.startRounds = {120};
            plan.records.push_back(objects::weapon_set_record(set));

            // The soldier with its hit locations, which bullets strike.
            plan.animationBank = tools::anim::SampleBankObject();
            plan.levelFiles.push_back({tools::anim::kSampleSkeletonFile, tools::anim::SampleSkeletonObject()});
            plan.levelFiles.push_back({tools::anim::kSampleMeshFile, tools::anim::SampleMeshObject()});
            plan.levelFiles.push_back({tools::anim::kSampleCollisionFile, tools::anim::SampleCollisionData()});
            objects::AnimObjectDef soldier;
            soldier.skeleton = tools::anim::kSampleSkeletonFile;
            soldier.body = tools::anim::kSampleMeshFile;
            soldier.collisionHard = soldier.collisionEasy = soldier.collisionMedium = tools::anim::kSampleCollisionFile;
            soldier.nameCrc = kSoldier;
            plan.records.push_back(objects::anim_object_record(soldier));
        } else {
            SampleSoldier(kSoldier);
        }
        bots::BotCharacter allied, axis;
        allied.name = "Able";
        allied.number = 1;
        allied.team = 1;
        axis.name = "Baker";
        axis.number = 2;
        axis.team = 2;
        bots::add_bot_characters(plan, {allied, axis}, {kSoldier, kSoldier});
        Load();
        if (armed) {
            g_BulletFactory.Init();
            g_WeaponFactory.Init();
            m_weapons = true;
        }
        SCoreGameSettings* s = g_GameSettings.Data();
        s->botCount = static_cast<u8>(botCount);
        for (int i = 0; i < botCount; ++i) s->matchSlots[i].character = static_cast<s8>(i);

        property::PropertyFile file;
        file.version = 13;
        file.areaNetwork = bots::grid_network(12, 4).network;
        std::vector<property::ObjectTrigger> triggers;
        for (const CVector3& at : kStarts) triggers.push_back(property::player_start(0, 0, at.x, at.y, at.z));
        triggers.push_back(bots::bot_trigger(30.0f));
        property::add_object_triggers(file, triggers);
        host->archive.put("level.bpd", property::write_property_file(file).bytes);
        ASSERT_TRUE(LoadPropertyBPD("level.bpd", false));

        // The floor the bots stand on: the room's ground at z = 0, a little larger than its network.
        const std::vector<CVector3> floor = {{-1, -1, 0}, {13, -1, 0}, {13, 5, 0}, {-1, -1, 0}, {13, 5, 0}, {-1, 5, 0}};
        m_floor = std::make_unique<scene_level::SceneWorld>(tools::cdb::write(tools::cdb::single_leaf(floor)));
        ASSERT_TRUE(m_floor->m_ok);
    }
    // Object creation for the room's "BOT3" trigger, then the bots' set-up.
    void CreateBotsFromTrigger() {
        TriggerObject* trigger = nullptr;
        for (int i = 0; i < g_pNumTriggers; ++i)
            if (g_pTriggerObjects[i].GetNativeBindingType() == bots::kEnemyBinding) trigger = &g_pTriggerObjects[i];
        ASSERT_NE(trigger, nullptr);
        ASSERT_NE(CreateEnemy(trigger, 0, 0), nullptr);
        BotSetup();
    }
    // One frame as the game loop runs it: the scripts, the objects ended last frame, the bot
    // manager, then the scene.
    void Frame() {
        ++g_logicalFrameNum;
        BSUtilUpdate(1.0f);
        CDestructorQueue::Execute();
        g_BotMan.Update(1.0f);
        g_scene.Update(1.0f);
    }
    static CVector3 At(const CBotObject* bot) {
        CVector3 p;
        bot->GetPosition(p);
        return p;
    }

    std::unique_ptr<tools::script::ScriptHost> host;
    std::unique_ptr<scene_level::SceneWorld> m_floor;
    AStarJumpSource m_jumpSource = nullptr;
    bool m_weapons = false;
};

TEST_F(BotLevel, ABotRespawnsAtAStartAndWalksItsPathToTheOther) {
    ASSERT_NO_FATAL_FAILURE(LoadRoom(1));
    ASSERT_NO_FATAL_FAILURE(CreateBotsFromTrigger());
    ASSERT_EQ(g_NumBotsCreated, 1);
    CBotObject* bot = g_pBots[0];
    ASSERT_NE(bot->GetAIObject(), nullptr);
    TakeMessages();
    // Frames until a walk ends after the bot has gone from where it came in (the first goal may be
    // the start it stands on).
    CVector3 respawnedAt;
    bool in = false, left = false, reached = false;
    std::string log, coming, walked; // the lines: up to the respawn, to 3 units from it, and since
    for (int frame = 0; frame < 60 * 40 && !reached; ++frame) {
        Frame();
        log += TakeMessages();
        if (!in && bot->m_eState != BOT_STATE_DEAD) {
            in = true;
            respawnedAt = At(bot);
            coming = log;
            log.clear(); // the walks that count start here
        }
        if (in && !left && At(bot).DistanceXY(respawnedAt) > 3.0f) {
            left = true;
            walked = log; // the walk under way, and any goal reached at the start itself
            log.clear();
        }
        reached = left && log.find("Goto -> Goto (Reached Goal)") != std::string::npos;
    }
    ASSERT_TRUE(in) << "never respawned";
    EXPECT_NE(coming.find("Bot 0 respawned at ("), std::string::npos) << coming;
    EXPECT_NE(coming.find("Bot 0: Dead -> Goto (ReSpawn)"), std::string::npos);
    ASSERT_TRUE(reached) << "no walk's end away from the start in 40 s; the bot stands at " << At(bot).x << ", " << At(bot).y;
    EXPECT_NE(walked.find("SetupABotStarPathWalk: Walking to Path Node ID"), std::string::npos) << "an A* walk";
    // It came in at one start and walked to the other, held by the floor (its body volume rests on it).
    const int from = respawnedAt.DistanceXY(kStarts[0]) < 0.5f ? 0 : 1;
    EXPECT_LT(respawnedAt.DistanceXY(kStarts[from]), 0.5f);
    EXPECT_LT(At(bot).DistanceXY(kStarts[1 - from]), 1.5f) << log;
    EXPECT_GE(At(bot).z, 0.0f);
    EXPECT_LT(At(bot).z, 1.0f);
}

// A match player's body is made before the weapon set is handed out, so the others see it armed
// from the first set-up on (and again after each restart, which makes it anew).
TEST_F(BotLevel, AMatchPlayersBodyCarriesTheWeaponSetFromTheStart) {
    ASSERT_NO_FATAL_FAILURE(LoadRoom(0, true, true));
    auto player = std::make_unique<CPlayerObject>();
    player->Init();
    SMPPlayerData record{};
    record.team = 1;
    record.skin = 0;
    player->InitMultiplayer(&record, false);
    CAnimatedPlayer* body = player->m_pAnimatedPlayer;
    ASSERT_NE(body, nullptr);
    ASSERT_NE(player->GetCurrentWeapon(), nullptr) << "the rifle of the weapon set";
    ASSERT_NE(body->GetWeapon(0), nullptr) << "the body carries it";
    EXPECT_EQ(body->GetCurrentWeapon(), body->GetWeapon(0)) << "and holds it";
    g_scene.Remove(*body);
    g_scene.Remove(*player);
    g_AnimObjFactory.ReleaseObject(body);
    player->m_pAnimatedPlayer = nullptr;
}

TEST_F(BotLevel, TwoBotsFightInBurstsTheLoserDiesByItsScriptAndTheWinnerTakesItsWeapon) {
    ASSERT_NO_FATAL_FAILURE(LoadRoom(2, true));
    ASSERT_NO_FATAL_FAILURE(CreateBotsFromTrigger());
    ASSERT_EQ(g_NumBotsCreated, 2);
    ASSERT_NE(g_pBots[0]->GetCurrentWeapon(), nullptr) << "armed from the level's weapon set";
    TakeMessages();

    // The fight: frames until one bot is dead, counting how often each one's trigger is pressed or
    // let go.
    int changes[2] = {}, held[2] = {};
    int loser = -1;
    std::string log;
    for (int frame = 0; frame < 60 * 40 && loser < 0; ++frame) {
        Frame();
        log += TakeMessages();
        for (int i = 0; i < 2; ++i) {
            const CWeapon* weapon = g_pBots[i]->GetCurrentWeapon();
            const int now = weapon && weapon->m_shootType == WEAPON_SHOOT_HOLD ? 1 : 0;
            changes[i] += now != held[i];
            held[i] = now;
            if (log.find("-> Dead (Dead!)") != std::string::npos && g_pBots[i]->m_eState == BOT_STATE_DEAD) loser = i;
        }
    }
    ASSERT_GE(loser, 0) << "nobody died in 40 s\n" << log;
    const int winner = 1 - loser;
    CBotObject* dead = g_pBots[loser];
    CBotObject* alive = g_pBots[winner];
    EXPECT_NE(log.find("Bot 0: Dead -> Goto (ReSpawn)"), std::string::npos);
    EXPECT_NE(log.find("Bot 1: Dead -> Goto (ReSpawn)"), std::string::npos);
    EXPECT_NE(log.find("Bot " + std::to_string(winner) + ": Goto -> Combat (Enemy Spotted)"), std::string::npos)
        << "they found each other";
    EXPECT_LT(log.find("BSEVENT_HIT_BY_BULLET - damage = 30"), log.find("-> Dead (Dead!)")) << "bullets struck it";
    EXPECT_LE(dead->GetHealth(), 0.0f) << "its script counted its hit points out";
    EXPECT_GE(changes[winner], 4) << "bursts: the trigger pressed and let go again and again";
    EXPECT_NE(alive->m_eState, BOT_STATE_DEAD);
    const CVector3 fell = At(dead);

    // After the fight: the loser comes back at a start, and the winner takes the weapon it dropped.
    log.clear();
    const std::string took = "Bot " + std::to_string(winner) + " took pickup kind 3";
    CVector3 takenAt;
    for (int frame = 0; frame < 60 * 30 && takenAt.x == 0.0f; ++frame) {
        Frame();
        log += TakeMessages();
        if (log.find(took) != std::string::npos) takenAt = At(alive);
    }
    EXPECT_NE(log.find("Bot " + std::to_string(loser) + " respawned at ("), std::string::npos) << log;
    EXPECT_EQ(log.find("Dead -> Dead"), std::string::npos) << "the respawn's hit does not end it again";
    ASSERT_NE(log.find(took), std::string::npos) << log;
    EXPECT_LT(takenAt.DistanceXY(fell), 1.5f) << "where the loser fell";
}

} // namespace bot_level_test
