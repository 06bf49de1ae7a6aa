// Bots in a small written room, as a multiplayer level makes and runs them: the room's property file
// (an area network, two player starts and the "BOT3" enemy trigger, written with tools/property and
// tools/bots) goes through the property-data loader; object creation makes the bots from that trigger
// over the real animated-object factory, with the real AI and the "BOT3" script class whose hit
// handler ends a bot with BotDeath; the bots' set-up runs, then frames as the game loop runs them
// (the bot manager, then the scene's AI and movement phases).

#include "tests/object/factory_fixture.h"
#include "tests/support/scene_level.h"

#include "source/BOT/botarea.h"
#include "source/BOT/botman.h"
#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/astarsearch.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"
#include "tools/bots/bot_records.h"
#include "tools/bots/nav_networks.h"
#include "tools/cdb/cdb_writer.h"
#include "tools/property/object_triggers.h"
#include "tools/property/property_writer.h"
#include "tools/script/script_host.h"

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

    // The level with one character per team (the sample soldier as their model), a bot for each
    // named in the match slots, and the room's property file loaded.
    void LoadRoom(int botCount) {
        SharedObjects();
        SampleSoldier(kSoldier);
        bots::BotCharacter allied, axis;
        allied.name = "Able";
        allied.number = 1;
        allied.team = 1;
        axis.name = "Baker";
        axis.number = 2;
        axis.team = 2;
        bots::add_bot_characters(plan, {allied, axis}, {kSoldier, kSoldier});
        Load();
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
    // One frame as the game loop runs it.
    void Frame() {
        ++g_logicalFrameNum;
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
};

TEST_F(BotLevel, ABotRespawnsAtAStartAndWalksItsPathToTheOther) {
    LoadRoom(1);
    CreateBotsFromTrigger();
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

} // namespace bot_level_test
