// The level-flow, save-point, statistics and team built-ins: trigger scripts written with the
// class writer register a save point, ask for its response and pass values through the save stream
// in their event-422 handlers, run by the machine over the game settings' real store and restore;
// the other rows through the built-in harness.
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aiplayer.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/weapons/weapon.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/flex_trigger.h"
#include "tools/script/class_writer.h"
#include "tools/script/level_script.h"

#include <bit>
#include <functional>
#include <cstring>
#include <memory>
#include <vector>

namespace levelflow_builtins_test {

using shooter_test::BuiltinHarness;
using shooter_test::FlexTrigger;
using tools::script::ClassModel;
using tools::script::CodeBuilder;
using tools::script::Machine;
using tools::script::State;

// Built-in arguments and results are s32 words, so a script object or scene node passed to one
// goes through this cast first.
s32 sword(const void* p) {
    return static_cast<s32>(scripttest::word(p));
}

// Puts a blank SCoreGameSettings behind the global game settings for the length of a test, and
// keeps the level-flow globals the tests overwrite so that TearDown can put them back.
class LevelFlowBuiltins : public scripttest::ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        // The old data pointer has to be read before SetData replaces it, as TearDown hands it
        // back.
        m_previousData = g_GameSettings.Data();
        m_data = std::make_unique<SCoreGameSettings>();
        g_GameSettings.SetData(m_data.get());
        m_flow = g_GameFlow;
        m_players = g_NumPlayers;
        m_triggers = g_pTriggerObjects;
        m_triggerCount = g_pNumTriggers;
        m_enemies = g_iNumberOfEnemiesSpawned;
        // Registration fills this table from its first entry, and id 0 marks an unused one, so
        // tests can expect their first id in entry 0.
        std::memset(g_SavePoints, 0, sizeof g_SavePoints);
        g_NumPlayers = 0;
        g_GameSettings.m_savePointRequest = 0;
        g_GameSettings.m_serializeMode = SERIALIZE_IDLE;
    }
    void TearDown() override {
        std::memset(g_SavePoints, 0, sizeof g_SavePoints);
        g_GameSettings.m_savePointRequest = 0;
        g_GameSettings.m_savePointSoft = 0;
        // Must come before m_data is destroyed with the fixture, or the global settings would be
        // left pointing at freed memory.
        g_GameSettings.SetData(m_previousData);
        g_GameFlow = m_flow;
        g_NumPlayers = m_players;
        g_pTriggerObjects = m_triggers;
        g_pNumTriggers = m_triggerCount;
        g_iNumberOfEnemiesSpawned = m_enemies;
        ObjectTest::TearDown();
    }

    // Runs one built-in through a fresh harness and fails the test if the call is refused. The two
    // counts follow the script calls: with a result the first is one less than the argument count,
    // since the result's word stays on the stack. Two arguments give 1 and 2 with a result, 2 and
    // 2 without, and no arguments with a result give -1 and 0.
    s32 call(BSBuiltInFunction f, const std::vector<s32>& args, bool result, void* node = nullptr,
             BSObject* self = nullptr) {
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, static_cast<s16>(result ? n - 1 : n), n, self, node));
        return result ? h.result() : 0;
    }
    // A class of one root state: `start` runs at event 41, `save` at event 422 (two globals).
    BSObject* Scripted(const std::string& name, const std::function<void(CodeBuilder&)>& start,
                       const std::function<void(CodeBuilder&)>& save, TriggerObject* trigger) {
        CodeBuilder b(0, &host->bifs);
        b.label("entry").brk();
        b.label("start");
        start(b);
        b.brk();
        b.label("save");
        save(b);
        b.brk();
        State root = State::own("entry");
        // The ids must stay in ascending order, 41 before 422, because the handler search stops at
        // the first larger id.
        root.events = {{41, 1, 1, "start"}, {422, 1, 1, "save"}};
        Machine m;
        m.globals = 2;
        m.code = b.finish();
        m.states = {root};
        ClassModel model;
        model.name = name;
        model.machines = {m};
        if (!host->load(model)) return nullptr;
        BSObject* object = host->start(name, trigger);
        if (trigger) trigger->m_pScriptObject = object;
        return object;
    }
    // The save the tests inspect directly: its stream, its statistics and its level word all live
    // in the fixture's own data, so they begin blank in each test.
    SSaveData& Save() { return m_data->currentSave; }

private:
    std::unique_ptr<SCoreGameSettings> m_data;
    SCoreGameSettings* m_previousData = nullptr;
    // A full copy, not a pointer, as the tests write into g_GameFlow itself.
    SGameFlow m_flow{};
    int m_players = 0;
    TriggerObject* m_triggers = nullptr;
    int m_triggerCount = 0;
    int m_enemies = 0;
};

// Pushes global k through SerializeValue with `bits` and stores the answer back.
void serialize_global(CodeBuilder& b, int k, int bits) {
    // The value goes on the stack first and the bit count second; the call takes both and leaves
    // one word, which goes back into the same global. That lets one handler serve both directions:
    // a save gets its own value back, a restore gets what the stream held.
    b.lg(static_cast<int16_t>(k)).push_int(bits).builtin("SerializeValue", 1, 2).sg(static_cast<int16_t>(k));
}

// Drives one save and one restore through the same two handlers. The first script's bad bit counts
// must leave no trace in the stream, which shows in whether the second script's values come back
// intact.
TEST_F(LevelFlowBuiltins, SaveHandlersWriteAndReadTheirValuesThroughTheStream) {
    // The player start of save point 1, then two trigger scripts: the first passes its globals with
    // bit counts the stream cannot carry, the second with 8 and 32 bits.
    TriggerObject table[3];
    FlexTrigger start(table[0]);
    // Save point 1 needs a player start carrying its id: a response asked for without one leaves
    // no request behind.
    start.SetInt("eRuntimeBinding", 1).SetInt("ChildType", static_cast<int>(PLAYER_START_CHILD_TYPE));
    start.SetInt("SavePointID", 1);
    g_pTriggerObjects = table;
    g_pNumTriggers = 3;
    BSObject* odd = Scripted(
        "SaveOdd",
        [](CodeBuilder& b) {
            // Id 1 is registered here with soft flag 1; the second script registers it again with
            // 0, and the checks below expect that later value.
            b.push_int(1).push_int(1).builtin("RegisterSavePoint", 2, 2);
            b.push_int(2).push_int(0).builtin("RegisterSavePoint", 2, 2);
        },
        [](CodeBuilder& b) {
            // Widths 0 and 40 lie outside 1 to 32, so each is reported and moves no bits in either
            // direction.
            serialize_global(b, 0, 0);
            serialize_global(b, 1, 40);
        },
        &table[1]);
    BSObject* point = Scripted(
        "SavePointOne",
        [](CodeBuilder& b) {
            b.push_int(1).push_int(0).builtin("RegisterSavePoint", 2, 2);
            // This leaves a request in the game settings and stores nothing yet; the store happens
            // when the test calls PerformSavePointResponse on the settings.
            b.push_int(1).push_int(1).builtin("PerformSavePointResponse", 2, 2);
        },
        [](CodeBuilder& b) {
            // The two probes record the direction of each run: 1 then 0 while saving, 0 then 1
            // while restoring.
            b.builtin("SerializingOut", -1, 0).builtin("Probe", 1, 1);
            b.builtin("SerializingIn", -1, 0).builtin("Probe", 1, 1);
            serialize_global(b, 0, 8);
            serialize_global(b, 1, 32);
        },
        &table[2]);
    ASSERT_NE(odd, nullptr);
    ASSERT_NE(point, nullptr);
    // A listener for the message a restore broadcasts.
    tools::script::RecorderState listening;
    listening.messages = {{393, 0, 0, 1}};
    ASSERT_TRUE(host->load_recorder("Listener", {tools::script::RecorderMachine{0, 0, {listening}}}));
    ASSERT_NE(host->start("Listener"), nullptr);

    // The same id registered twice keeps its entry and takes the later soft flag.
    EXPECT_EQ(g_SavePoints[0].id, 1);
    EXPECT_EQ(g_SavePoints[0].soft, 0);
    EXPECT_EQ(g_SavePoints[1].id, 2);
    EXPECT_EQ(g_SavePoints[2].id, 0);
    EXPECT_EQ(g_GameSettings.m_savePointRequest, 1);
    EXPECT_EQ(g_GameSettings.GetCurrentSavePointID(), 1);

    // These point at the live globals of the running machines, so writing through them changes
    // what the next event-422 handler passes on.
    s32* oddGlobals = tools::script::ScriptHost::globals(odd, 0);
    s32* pointGlobals = tools::script::ScriptHost::globals(point, 0);
    oddGlobals[0] = 77;
    oddGlobals[1] = 55;
    // 300 does not fit in 8 bits, which makes the loss visible after the restore, while the global
    // itself must survive the save untouched.
    pointGlobals[0] = 300;
    // The raw bits of a float show that a 32-bit value travels without any conversion.
    pointGlobals[1] = std::bit_cast<s32>(2.5f);
    scripttest::probes().clear();
    reports().clear();
    g_GameSettings.PerformSavePointResponse(); // soft: stored at once
    EXPECT_EQ(scripttest::probes(), (std::vector<s32>{1, 0}));
    ASSERT_NE(reports().find("The bitstream required"), std::string::npos) << reports();
    // First and last match being the same means the stream size was reported exactly once for the
    // save.
    EXPECT_EQ(reports().find("The bitstream required"), reports().rfind("The bitstream required")) << reports();
    EXPECT_NE(reports().find("0 bits is not 1-32"), std::string::npos) << reports();
    EXPECT_NE(reports().find("40 bits is not 1-32"), std::string::npos) << reports();
    EXPECT_EQ(pointGlobals[0], 300) << "saving passes the value unchanged";

    // Every global is changed between save and restore, so a value that comes back must have been
    // read from the stream and 99 and 98 can stay only if nothing was read for them.
    oddGlobals[0] = 99;
    oddGlobals[1] = 98;
    pointGlobals[0] = 0;
    pointGlobals[1] = 0;
    scripttest::probes().clear();
    host->deliveries.clear();
    g_GameSettings.RestoreSerializedData();
    EXPECT_EQ(scripttest::probes(), (std::vector<s32>{0, 1}));
    EXPECT_EQ(oddGlobals[0], 99) << "no stream read: the value is passed unchanged";
    EXPECT_EQ(oddGlobals[1], 98);
    // 300 is 256 + 44; the top bit of the 8 is clear, so sign extension leaves 44 as it is.
    EXPECT_EQ(pointGlobals[0], 44) << "the low 8 bits of 300";
    // Had the first script's 0-bit or 40-bit value written or read anything, this 32-bit read
    // would begin at the wrong bit and give another number.
    EXPECT_EQ(std::bit_cast<float>(pointGlobals[1]), 2.5f) << "the stream stayed aligned";
    // The broadcast reaches the listener during a tick. The deliveries were cleared just before
    // the restore, so the single entry belongs to it.
    host->tick();
    ASSERT_EQ(host->deliveries.size(), 1u);
    EXPECT_TRUE(host->deliveries[0].message);
    EXPECT_EQ(host->deliveries[0].event, 393);
    EXPECT_EQ(host->deliveries[0].data, 1u) << "the save point's id";
}

// Level 1_1's save point script: registered at the start, its response asked for once the level
// runs (kSampleSaveTicks later), its global stored and read back as 8 bits.
TEST_F(LevelFlowBuiltins, TheSampleLevelsSavePointStoresItsValueOnceTheLevelRuns) {
    tools::script::LevelScript level = tools::script::sample_level_script();
    const ClassModel* model = nullptr;
    // The chosen model points into level.objects, so level has to outlive the loading below.
    for (const ClassModel& m : level.objects)
        if (m.name == tools::script::kSampleSavePointClass) model = &m;
    ASSERT_NE(model, nullptr);
    // The level's classes are built against its own table of built-ins, so the host takes that
    // table before it loads one of them.
    host->bind(level.bifs, {});
    ASSERT_TRUE(host->load(*model));
    TriggerObject table[2];
    FlexTrigger start(table[0]);
    start.SetInt("eRuntimeBinding", 1).SetInt("ChildType", static_cast<int>(PLAYER_START_CHILD_TYPE));
    start.SetInt("SavePointID", tools::script::kSampleSavePoint);
    g_pTriggerObjects = table;
    g_pNumTriggers = 2;
    BSObject* script = host->start(tools::script::kSampleSavePointClass, &table[1]);
    ASSERT_NE(script, nullptr);
    // The trigger is linked by hand after the start, as Scripted does for the other tests.
    table[1].m_pScriptObject = script;
    EXPECT_EQ(g_SavePoints[0].id, tools::script::kSampleSavePoint);
    EXPECT_EQ(g_GameSettings.m_savePointRequest, 0) << "not while the level loads";
    // Not before its timer: the response waits until the level's opening stamps are done.
    int ticks = 0;
    // The two spare ticks bound the loop, so a request that never comes ends in a failed check
    // instead of an endless wait.
    while (ticks < tools::script::kSampleSaveTicks + 2 && !g_GameSettings.m_savePointRequest) {
        host->tick();
        ++ticks;
    }
    EXPECT_GE(ticks, tools::script::kSampleSaveTicks) << "not before the timer";
    EXPECT_EQ(g_GameSettings.m_savePointRequest, 1);
    reports().clear();
    g_GameSettings.PerformSavePointResponse();
    EXPECT_NE(reports().find("The bitstream required"), std::string::npos);
    s32* globals = tools::script::ScriptHost::globals(script, 0);
    EXPECT_EQ(globals[0], tools::script::kSampleSaveValue);
    globals[0] = 0;
    g_GameSettings.RestoreSerializedData();
    // The script reads 8 bits, and those are sign-extended, so this comparison holds for a sample
    // value whose bit 7 is clear; 200 would come back as -56.
    EXPECT_EQ(globals[0], tools::script::kSampleSaveValue & 0xFF);
}

// A state's handlers are looked up in ascending id order, the search stopping at the first larger
// id: every state of level 1_1's scripts lists its handlers that way, or a handler after a larger id
// (the soldier's walk events after its close event, say) would never run.
TEST(SampleLevelScript, EveryStateListsItsHandlersInAscendingIdOrder) {
    const tools::script::LevelScript level = tools::script::sample_level_script();
    std::vector<const ClassModel*> classes = {&level.model, &level.player};
    for (const ClassModel& m : level.objects)
        classes.push_back(&m);
    for (const ClassModel* model : classes)
        for (const Machine& machine : model->machines)
            for (size_t i = 0; i < machine.states.size(); ++i) {
                const auto& events = machine.states[i].events;
                // The comparison is strict, so two handlers with the same id fail too. Starting at
                // 1 lets states with no handler or a single one pass.
                for (size_t k = 1; k < events.size(); ++k)
                    EXPECT_LT(events[k - 1].id, events[k].id)
                        << model->name << ", state " << i << ": handler " << k << " after a larger id";
            }
}

TEST_F(LevelFlowBuiltins, ValuesRestoreAsTheBitStreamReadsThem) {
    // Outside a save or restore the value comes back unchanged; 2-31-bit values are sign-extended.
    EXPECT_EQ(SerializeScriptValue(300, 8), 300);
    // Wraps the same stream that SerializeScriptValue uses, so the test can open and close it
    // without a save point.
    BitBuffer stream(Save().stream);
    // 300 is 0x12C and keeps 0x2C, which is 44. 200 is 0xC8 with bit 7 set, so it returns as 200 -
    // 256 = -56. A single bit is not sign-extended, so -1 returns as 1. Widths 33 and -1 touch no
    // bits, and the 7 passed in comes straight back.
    const struct {
        s32 value, bits, restored;
    } cases[] = {{300, 8, 44}, {200, 8, -56}, {-1, 1, 1}, {-5, 32, -5}, {7, 33, 7}, {7, -1, 7}};
    g_GameSettings.m_serializeMode = SERIALIZE_WRITING;
    stream.SaveBegin();
    for (const auto& c : cases) EXPECT_EQ(SerializeScriptValue(c.value, c.bits), c.value);
    stream.SaveEnd();
    g_GameSettings.m_serializeMode = SERIALIZE_READING;
    stream.LoadBegin();
    // The values are read in the order they were written, as the stream stores no widths or names
    // to find them by. The original value is passed in again, so 44 in place of 300 proves a real
    // read.
    for (const auto& c : cases) EXPECT_EQ(SerializeScriptValue(c.value, c.bits), c.restored) << c.value;
    stream.LoadEnd();
    g_GameSettings.m_serializeMode = SERIALIZE_IDLE;
}

TEST_F(LevelFlowBuiltins, SavePointsWithoutAPlayerStartAndTheThirtyThirdId) {
    // The array only provides a valid pointer; with a count of 0 there is no player start for save
    // point 5 to match.
    TriggerObject none[1];
    g_pTriggerObjects = none;
    g_pNumTriggers = 0;
    call(BIFunc_PerformSavePointResponse, {5, 1}, false);
    EXPECT_EQ(g_GameSettings.m_savePointRequest, 0);
    EXPECT_EQ(g_GameSettings.GetCurrentSavePointID(), 0);
    // Fills every entry of the table, so the next new id finds no room.
    for (int id = 1; id <= MAX_SAVE_POINTS; ++id) call(BIFunc_RegisterSavePoint, {id, 0}, false);
    reports().clear();
    call(BIFunc_RegisterSavePoint, {40, 1}, false);
    EXPECT_NE(reports().find("save point 40 refused"), std::string::npos) << reports();
    // A refused id must not replace an entry that is already registered.
    for (const SSavePointEntry& entry : g_SavePoints) EXPECT_NE(entry.id, 40);
}

// The end request is sticky while the completed bit follows the latest call: after 1 and then 0
// the level still ends, but no longer as completed.
TEST_F(LevelFlowBuiltins, EndLevelKeepsTheRequestAndTheLastFlag) {
    g_GameFlow.m_bEndLevel = 0;
    call(BIFunc_EndLevel, {1}, false);
    EXPECT_TRUE(Save().LevelCompleted());
    call(BIFunc_EndLevel, {0}, false);
    EXPECT_FALSE(Save().levelWord & SAVEWORD_LEVEL_COMPLETED);
    EXPECT_EQ(g_GameFlow.m_bEndLevel, 1);
    // No save or restore is running here, so both direction queries answer 0.
    EXPECT_EQ(call(BIFunc_SerializingOut, {}, true), 0);
    EXPECT_EQ(call(BIFunc_SerializingIn, {}, true), 0);
}

TEST_F(LevelFlowBuiltins, StatisticsByKind) {
    SPlayerStats& stats = Save().stats;
    // Kind k adds k + 1, which gives every counter its own number: kinds 0 to 3 give 1 to 4, and
    // kinds 4 to 10 give shot locations 0 to 6 the values 5 to 11. Kind 11 and the -1 below leave
    // these counters alone.
    for (int kind = 0; kind <= 11; ++kind) call(BIFunc_UpdatePlayerStats, {kind, kind + 1}, false);
    call(BIFunc_UpdatePlayerStats, {-1, 50}, false);
    EXPECT_EQ(stats.shotsFired, 1);
    EXPECT_EQ(stats.hits, 2);
    EXPECT_EQ(stats.hitsTaken, 3);
    EXPECT_EQ(stats.enemiesKilled, 4);
    for (int location = 0; location < 7; ++location) EXPECT_EQ(stats.shotLocations[location], location + 5);

    // The bazooka in the player's hands fires no counted shot, another weapon does; multiplayer
    // counts no shots at all.
    CPlayerObject player;
    CWeapon weapon;
    CPlayerWeaponObject inHand;
    inHand.m_pWeapon = &weapon;
    weapon.m_crc = static_cast<s32>(kStatsUncountedWeaponCrc);
    // The shot count depends on the weapon held by the node passed to the call; the calls above
    // pass no node, and their shots are counted.
    player.m_pCurrentWeapon = &inHand;
    call(BIFunc_UpdatePlayerStats, {0, 10}, false, &player);
    EXPECT_EQ(stats.shotsFired, 1);
    weapon.m_crc = 0x1234;
    call(BIFunc_UpdatePlayerStats, {0, 10}, false, &player);
    EXPECT_EQ(stats.shotsFired, 11);
    const int multiplayer = g_bInMultiplayerMode;
    g_bInMultiplayerMode = 1;
    call(BIFunc_UpdatePlayerStats, {0, 10}, false);
    call(BIFunc_UpdatePlayerStats, {1, 10}, false);
    // Restored before the checks, so the mode does not leak into what follows. Shots stay at 11
    // while hits still grow from 2 to 12.
    g_bInMultiplayerMode = multiplayer;
    EXPECT_EQ(stats.shotsFired, 11);
    EXPECT_EQ(stats.hits, 12);
    // Any count wraps as a 16-bit counter (found by the built-in rows fuzz target).
    call(BIFunc_UpdatePlayerStats, {1, 0x7FFFFFFF}, false);
    // 12 + 0x7FFFFFFF is 0x8000000B, and its low 16 bits are 0x000B, which is 11.
    EXPECT_EQ(stats.hits, 11);
    // The weapon object is declared after the player and so is destroyed first; the player must
    // not still point at it then.
    player.m_pCurrentWeapon = nullptr;
}

TEST_F(LevelFlowBuiltins, TeamsStatusAndCollision) {
    CSoldierObject soldier;
    CAISoldierObject ai{nullptr};
    soldier.m_pAIObject = &ai;
    // The status variable keeps the whole word, the AI object its low 8 bits, and the collision id
    // is chosen from the whole word. So 0x102 reads as team 2 from the AI object but gets
    // collision 7, the one for team 3, not the 2 that team 2 gets.
    const struct {
        s32 team;
        int collision;
    } cases[] = {{1, 5}, {2, 2}, {3, 7}, {0x102, 7}};
    for (const auto& c : cases) {
        call(BIFunc_ChangeNPCTeam, {c.team}, false, &soldier);
        EXPECT_EQ(ai.GetStatus()->GetVarValue(AISTATUS_TEAM), c.team);
        EXPECT_EQ(ai.GetTeam(), c.team & 0xFF);
        EXPECT_EQ(static_cast<int>(soldier.GetCollisionId()), c.collision);
    }
    // Without an AI object nothing changes.
    CSoldierObject bare;
    // 9 is an id that no team in the table above leads to, so any change would show.
    bare.SetCollisionId(static_cast<EClsnId>(9));
    call(BIFunc_ChangeNPCTeam, {1}, false, &bare);
    EXPECT_EQ(static_cast<int>(bare.GetCollisionId()), 9);
    call(BIFunc_ChangeNPCTeam, {1}, false);

    // AISetTeam leaves the status variable alone.
    BSGO_Dummy handle;
    // The handle ties the script object to the soldier, which is how AISetTeam gets from its
    // script argument to the AI object.
    handle.SetSceneNode(&soldier);
    ASSERT_TRUE(host->load_recorder("Teamed", {tools::script::RecorderMachine{0, 0, {{}}}}));
    BSObject* script = host->start("Teamed", nullptr, &handle);
    call(BIFunc_AISetTeam, {sword(script), 0x201}, false);
    // The low 8 bits of 0x201 are 1, while the status still holds 0x102 from the last row of the
    // table above; changing that row changes the check below.
    EXPECT_EQ(ai.GetTeam(), 1);
    EXPECT_EQ(ai.GetStatus()->GetVarValue(AISTATUS_TEAM), 0x102);

    // Player 0's team, pitch and trigger checks.
    CPlayerObject player;
    CAIPlayerObject playerAI{nullptr};
    player.m_pAIObject = &playerAI;
    // The team and camera calls below get no node and find player 0 through the scene, so the
    // player has to be added first.
    g_scene.AddPlayer(&player);
    call(BIFunc_ChangePlayersTeam, {2}, false);
    EXPECT_EQ(playerAI.GetTeam(), 2);
    EXPECT_EQ(playerAI.GetStatus()->GetVarValue(AISTATUS_TEAM), 2);
    call(BIFunc_UnhingeCameraPitch, {5}, false);
    // Any nonzero argument is stored as 1, here from 5.
    EXPECT_EQ(player.m_unhingedPitch, 1);
    call(BIFunc_UnhingeCameraPitch, {0}, false);
    EXPECT_EQ(player.m_unhingedPitch, 0);
    call(BIFunc_TogglePlayerVsTriggerChecks, {0}, false, &player);
    EXPECT_FALSE(player.ChecksTriggers());
    call(BIFunc_TogglePlayerVsTriggerChecks, {1}, false, &player);
    EXPECT_TRUE(player.ChecksTriggers());
    // The AI objects and the player are locals: the links to them are cut, and the scene emptied,
    // before they go out of scope.
    soldier.m_pAIObject = nullptr;
    player.m_pAIObject = nullptr;
    g_scene.Reset();
}

TEST_F(LevelFlowBuiltins, EnemyCountCorrectionsComeFromEnemySoldierTriggersOnly) {
    TriggerObject triggers[2];
    FlexTrigger enemy(triggers[0]), friendly(triggers[1]);
    // Both triggers have the same runtime binding and differ only in team, so the team alone
    // decides whether the count changes.
    enemy.SetInt("eRuntimeBinding", 3).SetInt("Team", 2);
    friendly.SetInt("eRuntimeBinding", 3).SetInt("Team", 1);
    ASSERT_TRUE(host->load_recorder("Spawned", {tools::script::RecorderMachine{0, 0, {{}}}}));
    BSObject* enemyScript = host->start("Spawned", &triggers[0]);
    BSObject* friendlyScript = host->start("Spawned", &triggers[1]);
    g_iNumberOfEnemiesSpawned = 5;
    reports().clear();
    // The script is passed as the calling object, and its trigger comes from there. For the enemy
    // 5 becomes 4; the friendly script and the call with no script must leave it at 4.
    call(BIFunc_ModifyTotalKillableEnemyCount, {-1}, false, nullptr, enemyScript);
    EXPECT_EQ(g_iNumberOfEnemiesSpawned, 4);
    EXPECT_NE(reports().find("Duplicate Creation:  Ignoring for total enemy count"), std::string::npos);
    call(BIFunc_ModifyTotalKillableEnemyCount, {-1}, false, nullptr, friendlyScript);
    call(BIFunc_ModifyTotalKillableEnemyCount, {-1}, false);
    EXPECT_EQ(g_iNumberOfEnemiesSpawned, 4);
}

TEST_F(LevelFlowBuiltins, ObjectsNodesAndTheirScripts) {
    CStaticObject prop;
    BSGO_Dummy handle;
    handle.SetSceneNode(&prop);
    ASSERT_TRUE(host->load_recorder("Owned", {tools::script::RecorderMachine{0, 0, {{}}}}));
    BSObject* script = host->start("Owned", nullptr, &handle);
    BSObject* bare = host->start("Owned");
    // The handle leads from script to node; this sets the way back from node to script, which
    // GetBSObject follows.
    prop.SetScript(script);
    // A script with a scene node behind it counts as serializable; one started without a handle,
    // or a null argument, does not.
    EXPECT_EQ(call(BIFunc_Serializable, {sword(script)}, true), 1);
    EXPECT_EQ(call(BIFunc_Serializable, {sword(bare)}, true), 0);
    EXPECT_EQ(call(BIFunc_Serializable, {0}, true), 0);
    g_scene.Add(prop);
    EXPECT_EQ(call(BIFunc_GetBSObject, {sword(&prop), 0}, true), sword(script));
    EXPECT_EQ(call(BIFunc_GetBSObject, {sword(&prop), 1}, true), 0);
    g_scene.Remove(prop);
    EXPECT_EQ(call(BIFunc_GetBSObject, {sword(&prop), 0}, true), 0) << "a node the scene does not hold";
    // Neither call has a result to compare; the test is that they return for a script without a
    // node and for one whose node is no soldier.
    call(BIFunc_SerializeData, {sword(bare)}, false);
    call(BIFunc_SaveGagState, {sword(script)}, false); // no soldier: nothing
    // Unlinks the script before the local prop is destroyed.
    prop.SetScript(nullptr);
}

// Level 5_1's exit: the level ends won only while both players stand in its trigger, whichever
// comes first and however often one leaves, and only once. The players' script objects are stand-ins;
// the script asks which one is player 0 through GetObjInfo, answered here.
BSObject* s_exitPlayer0 = nullptr;
// Answers every GetObjInfo call with the same object, whatever the arguments. It is a plain
// function and cannot capture the test's locals, hence the file-level pointer.
void exit_player0(s32** stackTop, void*) {
    BSBifResult(stackTop, sword(s_exitPlayer0));
}

TEST_F(LevelFlowBuiltins, TheCoopExitEndsTheLevelOnceBothPlayersStandInIt) {
    tools::script::LevelScript level = tools::script::sample_level_script(tools::script::kCoopStreamedCompartments);
    tools::script::add_coop_exit_rows(level);
    const ClassModel* model = nullptr;
    for (const ClassModel& m : level.objects)
        if (m.name == tools::script::kSampleExitTriggerClass) model = &m;
    ASSERT_NE(model, nullptr);
    // Puts the local answer in place of GetObjInfo and keeps the rest of the level's table; it is
    // bound before the class that uses it is loaded.
    host->bind(level.bifs, {{"GetObjInfo", exit_player0}});
    ASSERT_TRUE(host->load(*model));
    ASSERT_TRUE(host->load_simple_recorder("ExitPlayer", {}));
    BSObject* players[2] = {host->create("ExitPlayer"), host->create("ExitPlayer")};
    ASSERT_TRUE(players[0] && players[1]);
    s_exitPlayer0 = players[0];
    TriggerObject trigger;
    BSObject* exit = host->start(tools::script::kSampleExitTriggerClass, &trigger);
    ASSERT_NE(exit, nullptr);
    enum { ENTER = 262, LEAVE = 263 };
    // The steps run on one script object, so the order matters. Player 1 enters third, after
    // player 0 has left: two entries have happened, but one player is inside, so the level must
    // not end.
    const struct {
        int player;
        unsigned short event;
        bool ends;
    } kSteps[] = {
        {0, ENTER, false}, {0, LEAVE, false}, {1, ENTER, false}, // one at a time: the level goes on
        {0, ENTER, true},                                        // both in
        {1, LEAVE, false}, {1, ENTER, false},                    // ended already: not again
    };
    g_GameFlow.m_bEndLevel = 0;
    for (const auto& step : kSteps) {
        SCOPED_TRACE(testing::Message() << "player " << step.player << " event " << step.event);
        BSObjectTriggerEvent(exit, step.event, nullptr, players[step.player], true);
        EXPECT_EQ(g_GameFlow.m_bEndLevel, step.ends ? 1 : 0);
        if (step.ends) {
            EXPECT_TRUE(Save().LevelCompleted());
        }
        // Cleared after each step, so every check sees that step alone. The last rows, where both
        // stand inside again, pass only if the script itself remembers that it has ended the
        // level.
        g_GameFlow.m_bEndLevel = 0;
    }
    s_exitPlayer0 = nullptr;
}

} // namespace levelflow_builtins_test
