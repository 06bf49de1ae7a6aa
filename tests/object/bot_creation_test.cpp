// Bots created as a multiplayer level creates them: a "BOT3" enemy trigger through object creation,
// over the real animated-object factory and scene, with character records and a model list written
// by tools/bots and the match settings' slots. Then the bots' clean-up and the manager's set-up over
// the bots made.

#include "tests/object/factory_fixture.h"

#include "source/BOT/botman.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsstruct.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/staticobject.h"
#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/volume/collisiontable.h"
#include "tests/support/flex_trigger.h"
#include "tools/bots/bot_records.h"
#include "tools/script/script_host.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace bot_creation_test {

using namespace factory_test;
namespace bots = tools::bots;

// The recorder script is loaded with this one event number, and the first test expects it once per
// bot made.
constexpr unsigned short kBotStartEvent = 41;

// Tests call BotLevel, then Slots, then Create: the records must be loaded and the match settings
// filled before object creation reads them. The bots, their memory block, the scene, the script
// handles and the match settings are all globals shared between tests, so SetUp and TearDown both
// put them back to a known state.
class BotCreation : public Factories {
protected:
    void SetUp() override {
        Factories::SetUp();
        host = std::make_unique<tools::script::ScriptHost>();
        ASSERT_TRUE(host->load_simple_recorder(bots::kBotScriptClass, {kBotStartEvent}));
        g_bInMultiplayerMode = 1;
        g_bTeamDM = 0;
        g_NumPlayers = 1;
        g_NumBotsCreated = 0;
        g_scene.Reset();
        BotRestart();
        SCoreGameSettings* s = g_GameSettings.Data();
        // Every slot is emptied because Slots writes only the entries it is given; a character
        // left from an earlier test would otherwise make an extra bot.
        for (SMatchSlot& slot : s->matchSlots) {
            slot.character = -1;
            slot.human = 0;
        }
    }
    void TearDown() override {
        BotRestart();
        // Destroy has to take the head off the list, or this loop would not end. The handles go
        // before the scene, the trigger and the script host are torn down.
        while (g_pGermanList)
            g_pGermanList->Destroy();
        g_scene.Reset();
        CDestructorQueue::Reset();
        m_flex.reset();
        host.reset();
        g_bTeamDM = 0;
        g_NumPlayers = 1;
        Factories::TearDown();
    }

    // A level with the sample soldier as every bot's model (unless `models` says otherwise).
    void BotLevel(const std::vector<bots::BotCharacter>& characters, std::vector<u32> models = {}) {
        SharedObjects();
        SampleSoldier(kSoldier);
        // An empty list gives each character the soldier. A list that is merely shorter than the
        // characters is passed on as it is, which is how a test leaves a character without a
        // model.
        if (models.empty()) models.assign(characters.size(), kSoldier);
        bots::add_bot_characters(plan, characters, models);
        Load();
    }
    // The number of bots is set apart from the entries, so a test can ask for more or fewer bots
    // than it fills slots. Entries are written from slot 0 up, and later slots keep what they
    // held.
    void Slots(int bots, const std::vector<std::pair<int, int>>& slots) { // {character, human}
        SCoreGameSettings* s = g_GameSettings.Data();
        s->botCount = static_cast<u8>(bots);
        for (size_t i = 0; i < slots.size(); ++i) {
            s->matchSlots[i].character = static_cast<s8>(slots[i].first);
            s->matchSlots[i].human = slots[i].second;
        }
    }
    // The "BOT3" trigger, made through object creation.
    BSGO_Basic* Create() {
        // The trigger and its properties are members, so they stay alive after the call, and both
        // are made afresh so that a test can call Create twice. The result is the handle of the
        // last bot made, or null when there is none.
        m_trigger = TriggerObject{};
        m_flex = std::make_unique<shooter_test::FlexTrigger>(m_trigger);
        m_flex->SetInt("eRuntimeBinding", 3).SetChildScript(bots::kBotScriptClass);
        m_flex->SetFloat("HitPoints", 80.0f);
        return CreateEnemy(&m_trigger, 0, 0);
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int i = 0; i < g_NumBotsCreated; ++i) names.push_back(g_pBots[i]->m_szName);
        return names;
    }

    std::unique_ptr<tools::script::ScriptHost> host;
    TriggerObject m_trigger;
    std::unique_ptr<shooter_test::FlexTrigger> m_flex;
};

// Attribute i holds 0.1 x (i + 1), so each has its own value and a swapped field shows up: the
// first reads 0.1, the fifth 0.5 and the tenth 1.0.
bots::BotCharacter BotCharacterOf(const char* name, int number, int team) {
    bots::BotCharacter c;
    c.name = name;
    c.number = number;
    c.team = team;
    for (int i = 0; i < bots::kBotAttributes; ++i) c.attributes[i] = 0.1f * static_cast<float>(i + 1);
    return c;
}

TEST_F(BotCreation, SlotsMakeBotsWithTheirCharacters) {
    BotLevel({BotCharacterOf("Hans", 7, 1), BotCharacterOf("Fritz", 8, 2)});
    g_NumPlayers = 2;
    g_bTeamDM = 1;
    // A human, an empty slot, a bot of character 1, a negative index, a bot of character 0.
    Slots(2, {{0, 1}, {-1, 0}, {1, 0}, {-5, 0}, {0, 0}});
    TakeMessages();
    BSGO_Basic* last = Create();
    ASSERT_EQ(g_NumBotsCreated, 2);
    ASSERT_NE(last, nullptr);
    // Creation returns a single handle although it made two bots; it belongs to the later one.
    EXPECT_EQ(last->GetSceneNode(), g_pBots[1]);
    host->tick();
    EXPECT_EQ(host->events(), (std::vector<uint16_t>{kBotStartEvent, kBotStartEvent}));
    EXPECT_EQ(Said("Bot 8 : Fritz, Team : TEAM_AXIS \n"), 1u);
    EXPECT_EQ(Said("Bot 7 : Hans, Team : TEAM_ALLIED \n"), 1u);

    // Bots follow slot order, not character order, so Fritz (character 1, slot 2) comes before
    // Hans (character 0, slot 4). Player indices carry on from the two players, giving 2 and 3,
    // and collision ids go up by two from 31.
    struct Expect {
        const char* name;
        EClsnId id;
        int player;
        int team;
    } expect[] = {{"Fritz", static_cast<EClsnId>(31), 2, 2}, {"Hans", static_cast<EClsnId>(33), 3, 1}};
    for (int i = 0; i < 2; ++i) {
        CBotObject* bot = g_pBots[i];
        SCOPED_TRACE(expect[i].name);
        // The bots share one block at a fixed stride, so bot 1 starts exactly s_BotMemSize bytes
        // after bot 0.
        EXPECT_EQ(static_cast<void*>(bot), static_cast<u8*>(g_pBotMem) + i * s_BotMemSize);
        EXPECT_STREQ(bot->m_szName, expect[i].name);
        EXPECT_EQ(bot->GetCollisionId(), expect[i].id);
        EXPECT_EQ(bot->GetPlayerIndex(), expect[i].player);
        EXPECT_EQ(bot->GetTeam(), expect[i].team);
        EXPECT_EQ(bot->m_mpTeam, expect[i].team) << "team deathmatch: the bot's own team too";
        CVector3 p;
        bot->GetPosition(p);
        EXPECT_EQ(p.z, 1000.0f);
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_NE(bot->GetAIObject(), nullptr);
        EXPECT_NE(bot->GetScriptObject(), nullptr);
        EXPECT_FLOAT_EQ(bot->m_Character.m_fAimSkill, 0.1f);
        EXPECT_FLOAT_EQ(bot->m_Character.m_fStrafeFactor, 1.0f);
        EXPECT_FLOAT_EQ(bot->m_Character.m_fTeamwork, 0.5f);
        // The limits are in radians: about -70, 90 and 20 degrees.
        EXPECT_NEAR(bot->m_upperXAngleLow, -1.22173f, 1e-5f);
        EXPECT_NEAR(bot->m_upperXAngleHigh, 1.5708f, 1e-5f);
        EXPECT_NEAR(bot->m_upperZAngleHigh, 0.349066f, 1e-5f);
        EXPECT_EQ(bot->m_currentWeapon, 0);
    }
}

// The last bot of a name keeps it plain and earlier ones count upwards: the three N bots become
// N3, N2 and N in creation order. TenLetters has no room for a digit, so the digit replaces its
// last letter.
TEST_F(BotCreation, EqualNamesAreNumberedWithinTheField) {
    BotLevel({BotCharacterOf("N", 1, 0), BotCharacterOf("TenLetters", 2, 0)});
    Slots(5, {{0, 0}, {0, 0}, {1, 0}, {0, 0}, {1, 0}});
    Create();
    EXPECT_EQ(Names(), (std::vector<std::string>{"N3", "N2", "TenLetter2", "N", "TenLetters"}));
}

TEST_F(BotCreation, HostileRecordsAndMissingEntriesMakeSafeBotsOrNone) {
    // Characters 0-3 hostile, 4 plain. The model list is short: character 3's model is one the
    // factory does not know, character 4 has no entry, character 5 no record.
    std::vector<bots::BotCharacter> characters = bots::hostile_bot_characters();
    characters.push_back(BotCharacterOf("Plain", 5, 0));
    BotLevel(characters, {kSoldier, kSoldier, kSoldier, 0x9999});
    // Seven bots are asked for but six slots are filled. Characters 0 to 2 become bots, while 3, 4
    // and 5 each fail for a different reason, and a failure does not stop the slots after it.
    Slots(7, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
    TakeMessages();
    Create();
    ASSERT_EQ(g_NumBotsCreated, 3);
    EXPECT_STREQ(g_pBots[0]->m_szName, "Twelve_Char") << "cut to the field";
    const CBotCharacter& odd = g_pBots[1]->m_Character;
    EXPECT_EQ(odd.m_fAimSkill, 0.0f);
    EXPECT_EQ(odd.m_fAggression, 0.0f);
    EXPECT_EQ(odd.m_fTeamwork, 1e30f) << "finite values are kept";
    EXPECT_EQ(g_pBots[2]->m_Character.m_fAggression, 0.5f);
    EXPECT_EQ(g_pBots[2]->m_Character.m_fCourage, 0.0f) << "a missing field reads 0";
    // A lower bound, because the records may hold more such values than the two fields checked
    // above.
    EXPECT_GE(Said("is not a number; 0 is used"), 2u);
    EXPECT_EQ(Said("lacks 8 attributes"), 1u);
    EXPECT_EQ(Said("the factory made no bot of model 0x00009999"), 1u);
    EXPECT_EQ(Said("no model for character 4"), 1u);
    EXPECT_EQ(Said("no character record 5"), 1u);
    EXPECT_EQ(Said("only 6 match slots hold one"), 1u) << "more bots named than bot slots";
    EXPECT_EQ(g_pGermanList != nullptr, true);
    int handles = 0;
    for (BSGO_Basic* h = g_pGermanList; h; h = h->m_pNext) ++handles;
    EXPECT_EQ(handles, 3) << "no handle kept for a bot not made";
}

TEST_F(BotCreation, SevenBotsDestroyedOnceEachAndMadeAgain) {
    BotLevel({BotCharacterOf("A", 1, 0)});
    // Eight slots are filled for seven bots, so creation has to stop at the bot count.
    Slots(7, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
    // Live bots are compared with this starting count, so the test does not depend on it being
    // zero.
    const int before = CBotObject::s_iLiveBots;
    // The second round would fail if the clean-up left a stale count, block or handle behind.
    for (int round = 0; round < 2; ++round) {
        Create();
        ASSERT_EQ(g_NumBotsCreated, 7);
        // The seventh bot's id is 31 + 2 x 6 = 43.
        EXPECT_EQ(g_pBots[6]->GetCollisionId(), static_cast<EClsnId>(43));
        EXPECT_EQ(CBotObject::s_iLiveBots, before + 7);
        while (g_pGermanList)
            g_pGermanList->Destroy();
        g_scene.Reset();
        BotRestart();
        EXPECT_EQ(CBotObject::s_iLiveBots, before) << "each destructor once";
        EXPECT_EQ(g_pBotMem, nullptr);
        EXPECT_EQ(g_BotMan.GetClock(), 0.0f);
    }
}

TEST_F(BotCreation, InitListsCombatantsInSceneOrderAndSetsTheBotsCollisions) {
    BotLevel({BotCharacterOf("A", 1, 0)});
    Slots(7, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
    Create();
    ASSERT_EQ(g_NumBotsCreated, 7);
    // Two static objects: only the one whose script class is "Type11" is a machine gun.
    BSClass_struct classes[2] = {};
    // This name begins with the wanted one, so a match on the prefix alone would count two guns.
    std::strcpy(classes[0].m_szName, "Type11Gun");
    std::strcpy(classes[1].m_szName, "Type11");
    BSObject scripts[2];
    TriggerObject gunTriggers[2] = {};
    CStaticObject statics[2];
    for (int i = 0; i < 2; ++i) {
        scripts[i].m_pClass = &classes[i];
        scripts[i].m_pTriggerObject = &gunTriggers[i];
        statics[i].SetScript(&scripts[i]);
        g_scene.Add(statics[i]);
    }
    // The first update with bots present also runs the set-up. Thirty frames at 60 a second move
    // the clock by 0.5.
    g_BotMan.Update(30.0f);
    EXPECT_EQ(g_BotMan.m_nMMG, 1);
    EXPECT_EQ(g_BotMan.m_MMG[0].m_pGun, &statics[1]);
    // The statics and scripts are locals, so they must leave the scene and be detached before the
    // test returns. Only EXPECT checks stand between adding and removing them, since a failed
    // ASSERT would return early and leave dangling entries in the scene.
    for (CStaticObject& s : statics) {
        g_scene.Remove(s);
        s.SetScript(nullptr);
    }
    EXPECT_EQ(g_BotMan.m_bInitialised, 1);
    EXPECT_EQ(g_BotMan.GetClock(), 0.5f) << "Init set the clock to 0, then the frame's half second";
    EXPECT_EQ(g_BotMan.m_nCombatants, 7);
    for (int n = 0; n < 7; ++n) {
        CBotObject* bot = g_BotMan.GetBot(n);
        ASSERT_NE(bot, nullptr);
        EXPECT_EQ(bot->m_iBotNumber, n);
        EXPECT_EQ(g_BotMan.m_pCombatants[n], bot->GetAIObject());
    }
    // Each bot owns two neighbouring ids, 31 + 2n and 32 + 2n. For j = 0 and k = 1 the entry (31,
    // 34) must be 2 and (31, 33) must be 1. A bot's pairing with itself is not checked.
    for (int j = 0; j < 7; ++j)
        for (int k = 0; k < 7; ++k) {
            if (j == k) continue;
            const auto first = static_cast<EClsnId>(31 + 2 * j);
            EXPECT_EQ(*CollisionTableEntry(first, static_cast<EClsnId>(32 + 2 * k)), 2) << j << "," << k;
            EXPECT_EQ(*CollisionTableEntry(first, static_cast<EClsnId>(31 + 2 * k)), 1) << j << "," << k;
        }
}

TEST_F(BotCreation, WithoutBotsSetupDoesNothingAndTheClockRuns) {
    BotLevel({BotCharacterOf("A", 1, 0)});
    // The only filled slot is a human's, and no bots are asked for.
    Slots(0, {{0, 1}});
    EXPECT_EQ(Create(), nullptr);
    EXPECT_EQ(g_NumBotsCreated, 0);
    EXPECT_EQ(g_pBotMem, nullptr);
    // Set-up leaves 1 here when it runs, so 7 shows that the field was not written at all.
    g_BotMan.m_bInitialised = 7;
    BotSetup();
    EXPECT_EQ(g_BotMan.m_bInitialised, 7) << "nothing happens without bots";
    // With the flag at 0 an update would normally run the set-up; without bots it must only
    // advance the clock, by 60 / 60 = 1 second.
    g_BotMan.m_bInitialised = 0;
    g_BotMan.Update(60.0f);
    EXPECT_EQ(g_BotMan.m_bInitialised, 0);
    EXPECT_EQ(g_BotMan.GetClock(), 1.0f);
    EXPECT_EQ(g_BotMan.InitBotAttributes(), 0);
}

} // namespace bot_creation_test
