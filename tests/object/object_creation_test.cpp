// Object creation from triggers over a written level: the dispatch by binding, the soldier cap with
// its queue and far-soldier removal, the volumes of created objects, rolled-back creations, thrown
// objects, the dump-object container, player starts and the mounted-gun points.

#include "tests/object/factory_fixture.h"

#include "source/ai_script/dumpobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/triggerobject.h"
#include "source/BOT/botobject.h"
#include "source/display/camera.h"
#include "source/display/frustum.h"
#include "source/display/viewport.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/gameloop.h"
#include "source/object/collisionvolume.h"
#include "source/object/playerobject.h"
#include "source/object/tankobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/volume/box.h"
#include "source/volume/collision.h"
#include "source/volume/fiber.h"
#include "source/volume/sphere.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/particle_defs.h"
#include "tests/support/model_screen.h"
#include "tests/support/null_draw_context.h"
#include "tests/support/text_count.h"
#include "tools/anim/sample_character.h"
#include "tools/script/script_host.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace factory_test;
namespace objects = tools::objects;

// Script event numbers the tests look for in host->deliveries. SetUp gives 41 and 42 to the
// "Child" recorder, which runs on created objects, and 43 and 232 to "Owner", which plays the
// script of a trigger or of a dump object's owner.
constexpr unsigned short kEventStart = 41;
constexpr unsigned short kEventNonVis = 42;
constexpr unsigned short kEventRoom = 43;
constexpr unsigned short kEventQueuedMade = 232;

// Puts a private trigger table, empty creation queue, zero soldier count and fresh script host in
// place of the global state for one test. A test adds triggers, calls CreationLevel to load what
// they refer to, sets g_maxActiveSoldiers if it wants soldiers, and then calls the creation
// functions directly.
class Creation : public Factories {
protected:
    void SetUp() override {
        Factories::SetUp();
        host = std::make_unique<tools::script::ScriptHost>();
        ASSERT_TRUE(host->load_simple_recorder("Child", {kEventStart, kEventNonVis}));
        ASSERT_TRUE(host->load_simple_recorder("Owner", {kEventRoom, kEventQueuedMade}));
        g_bInMultiplayerMode = 0;
        g_bTeamDM = 0;
        g_NumPlayers = 1;
        g_NumBotsCreated = 0;
        g_scene.Reset();
        // The code under test finds triggers through these two globals, so the old values are kept
        // here and TearDown puts them back.
        m_previousTable = g_pTriggerObjects;
        m_previousCount = g_pNumTriggers;
        g_pTriggerObjects = m_table;
        g_pNumTriggers = 0;
        ClearPlayerStarts();
        ClearGermanCreationQueue();
        g_numActiveSoldiers = 0;
    }
    void TearDown() override {
        // The handles end their objects while the script memory they live in is still there.
        for (BSGO_Basic** list : {&g_pGermanList, &g_pTankList, &g_pAnimatedMechList, &g_pBoxList})
            while (*list)
                (*list)->Destroy();
        particle_test::ClearDefs();
        g_scene.Reset();
        CDestructorQueue::Reset();
        ClearGermanCreationQueue();
        g_numActiveSoldiers = g_maxActiveSoldiers = 0;
        ClearMGTriggerObjects();
        ClearPlayerStarts();
        g_pTriggerObjects = m_previousTable;
        g_pNumTriggers = m_previousCount;
        // The FlexTriggers wrap entries of m_table, so they go only after the globals point back
        // at the previous table.
        m_flex.clear();
        host.reset();
        g_NumPlayers = 1;
        Factories::TearDown();
    }

    // The next trigger of the table.
    shooter_test::FlexTrigger& Trigger(int binding, u32 childType, const CVector3& at = CVector3(0, 0, 0)) {
        // Raising the count makes the trigger visible at once to code that scans the table. The
        // table holds 64 entries; the largest test adds 51. The entry is reset first because a
        // test may set the count back to 0 and use it again.
        TriggerObject& t = m_table[g_pNumTriggers++];
        t = TriggerObject{};
        // m_flex grows in step with the table, so m_flex[i] edits m_table[i] as long as a test
        // neither resets the count nor fills an entry by hand. Holding pointers keeps the returned
        // reference valid when the vector grows.
        m_flex.push_back(std::make_unique<shooter_test::FlexTrigger>(t));
        m_flex.back()->SetInt("eRuntimeBinding", binding).SetInt("ChildType", static_cast<int>(childType));
        m_flex.back()->SetPosition(at);
        return *m_flex.back();
    }
    // Trigger returns the editor for chained setters, so tests write (Trigger(...).SetInt(...),
    // Last()) to get the trigger itself. At least one trigger must exist. The reference stays good
    // as more are added, since the table is a plain array.
    TriggerObject& Last() { return m_table[g_pNumTriggers - 1]; }

    // A level with the sample soldier, a prop, an animated light mechanic and a tank.
    // The crate (the prop's mesh) and the tank parts' mesh may be given.
    void CreationLevel(const std::vector<u8>& crate = objects::write_static_mesh(),
                       const std::vector<u8>& part = objects::write_static_mesh()) {
        // Settings and records are collected in plan and take effect with Load at the end. A test
        // that needs another setting, such as field 58, must put it in plan before calling this
        // function.
        plan.settings.overrides[51] = tools::lfc::Field::Int(40); // static objects
        SharedObjects(crate);
        SampleSoldier(kSoldier);
        objects::LightAnimDef light;
        light.nameCrc = kLightAnim;
        plan.records.push_back(objects::light_anim_record(light));
        objects::StaticMeshDef prop;
        prop.files = {"crate.msh"};
        prop.nameCrc = kProp;
        Prop(prop);
        Mesh("part.msh", part);
        objects::StaticMeshDef thrown;
        thrown.files = {"part.msh"};
        thrown.nameCrc = kThrownPlain;
        // These two fields are what sets this prop apart from kProp: the thrown-object test
        // expects CreateSpecialThrownObject to make this one and to return null for kProp.
        thrown.kindFlags = 4;
        thrown.plainThrownPool = 1;
        Prop(thrown);
        objects::HierarchyDef tank;
        tank.nameCrc = kTank;
        tank.tank = 1;
        // Two parts, so that the tank test can make part 0 as the hull and part 1 as the turret.
        tank.parts = {{{"part.msh"}, 0, ""}, {{"part.msh"}, 0, ""}};
        plan.records.push_back(objects::hierarchy_record(tank));
        // Definition 0x77 is the one the particle bindings ask for. 0x78 is left out on purpose,
        // to give the dispatch test a lookup that fails.
        plan.records.push_back(tools::particles::record(particle_test::DefsScope::Def(0x77, 0.0f)));
        Load();
        particle_test::RebuildDefs();
    }

    // Held by pointer so that TearDown can end it at a chosen moment, after the objects whose
    // scripts live in it.
    std::unique_ptr<tools::script::ScriptHost> host;
    TriggerObject m_table[64];
    std::vector<std::unique_ptr<shooter_test::FlexTrigger>> m_flex;
    TriggerObject* m_previousTable = nullptr;
    int m_previousCount = 0;
};

// Script words and event data hold object references as 32-bit words, so an expected object is put
// into that form before it is compared.
u32 Word(BSObject* object) {
    return ptr32<BSObject>(object).word();
}

// Runs one trigger per row through CreateObject and checks what comes back: a handle at the head
// of the right list, a particle system at the trigger's place, a bare success, or nothing.
TEST_F(Creation, EachBindingMakesItsKindOfObject) {
    CreationLevel();
    // With no free place under the cap the soldier row would be queued and would return no handle.
    g_maxActiveSoldiers = 5;
    CPlayerObject player;
    // The two player start rows act on this player; the checks after the loop show that its handle
    // and script were set up.
    g_pPlayers[0] = &player;
    struct Case {
        int binding;
        u32 childType;
        BSGO_Basic** list; // the kind list the handle joins; null: none
        bool made;
    } cases[] = {
        {1, kProp, &g_pBoxList, true},
        {1, PLAYER_START_CHILD_TYPE, nullptr, true},
        {1, PLAYER_RESTART_CHILD_TYPE, nullptr, true},
        {2, 0, &g_pBoxList, true},
        {3, kSoldier, &g_pGermanList, true},
        {4, kProp, &g_pBoxList, true},
        {7, 0x77, nullptr, true},
        {8, 0x77, nullptr, false}, // a mesh system of a procedural definition
        {9, 0x77, nullptr, false}, // the graphics library's own particle models: none
        {7, 0x78, nullptr, false}, // no such definition
        {11, kLightAnim, &g_pAnimatedMechList, true},
        {5, kProp, nullptr, false},
        {6, kProp, nullptr, false},
        {12, kProp, nullptr, false},
    };
    for (const Case& c : cases) {
        TriggerObject& t = (Trigger(c.binding, c.childType, CVector3(3, 4, 0)).SetChildScript("Child"), Last());
        const SCreatedObject made = CreateObject(&t, 7, c.binding, c.childType, 0);
        EXPECT_EQ(made.Made(), c.made) << c.binding;
        // Rows for props and collision volumes share g_pBoxList. Looking at the head tells the new
        // handle from those that earlier rows left in the list.
        if (c.list) {
            ASSERT_NE(made.handle, nullptr) << c.binding;
            EXPECT_EQ(*c.list, made.handle) << "pushed at the head of its list: binding " << c.binding;
            EXPECT_NE(made.handle->m_pScriptObject, nullptr);
            EXPECT_EQ(made.handle->GetSceneNode()->GetScriptObject(), made.handle->m_pScriptObject);
        }
        // Only the row {7, 0x77} gets in here, since the other rows with bindings 7 to 9 expect
        // nothing to be made.
        if (c.binding >= 7 && c.binding <= 9 && c.made) {
            ASSERT_NE(made.particles, nullptr);
            CVector3 at;
            made.particles->GetPosition(at);
            EXPECT_EQ(at.x, 3.0f) << "at the trigger";
            EXPECT_EQ(at.y, 4.0f);
        }
    }
    EXPECT_EQ(player.m_bsgoPlayer.GetPlayer(), &player);
    EXPECT_NE(player.GetScriptObject(), nullptr) << "the player start made the player's script";
    // The player is a local of this test, so the global must let go of it before it is destroyed.
    g_pPlayers[0] = nullptr;
}

// A script start can be delivered inside the creating call or wait for host->tick(). The test
// tells them apart by looking at the deliveries before any tick.
TEST_F(Creation, ADestructablesStartRunsBeforeItReturnsASoldiersWaitsForTheQueue) {
    CreationLevel();
    g_maxActiveSoldiers = 5;
    TriggerObject& prop = (Trigger(1, kProp).SetChildScript("Child").SetFloat("HitPoints", 25.0f), Last());
    BSGO_Destructable* box = CreateDestructable(&prop, 9, kProp);
    ASSERT_NE(box, nullptr);
    // No tick has run yet, so the start event was delivered inside CreateDestructable, carrying
    // the 9 passed as its second argument.
    ASSERT_EQ(host->deliveries.size(), 1u) << "immediate";
    EXPECT_EQ(host->deliveries[0].event, kEventStart);
    EXPECT_EQ(host->deliveries[0].data, 9u) << "the start argument";
    EXPECT_EQ(box->GetScriptFloat(BSGO_WORD_HEALTH), 25.0f);
    EXPECT_EQ(box->GetScriptWord(BSGO_DESTRUCTABLE_WORD_SCRIPT), Word(box->m_pScriptObject));

    host->deliveries.clear();
    TriggerObject& enemy = (Trigger(3, kSoldier, CVector3(5, 0, 0)).SetChildScript("Child").SetInt("Team", 1), Last());
    BSGO_Soldier* soldier = CreateGerman(&enemy, 4, kSoldier, true, nullptr);
    ASSERT_NE(soldier, nullptr);
    EXPECT_TRUE(host->deliveries.empty()) << "queued";
    // The soldier's start event shows up only now. A caller of CreateGerman therefore gets a
    // soldier whose script has not started.
    host->tick();
    EXPECT_EQ(host->events(), std::vector<uint16_t>{kEventStart});
    EXPECT_EQ(g_numActiveSoldiers, 1);
    EXPECT_EQ(soldier->GetSoldier()->GetCollisionId(), static_cast<EClsnId>(5)) << "team 1";
    const u32 words[] = {soldier->GetScriptWord(10), soldier->GetScriptWord(11), soldier->GetScriptWord(14),
                         soldier->GetScriptWord(15)};
    EXPECT_EQ(std::vector<u32>(std::begin(words), std::end(words)), (std::vector<u32>{1, 0, 0, 2}));
    EXPECT_EQ(soldier->GetScriptWord(BSGO_SOLDIER_WORD_SCRIPT), Word(soldier->m_pScriptObject));

    // Two things are wrong with this trigger, an unknown team and no child script. The soldier is
    // made all the same, and both are only reported.
    TriggerObject& stranger = (Trigger(3, kSoldier, CVector3(6, 0, 0)).SetInt("Team", 9), Last());
    // Drops what was written so far, so that the counts below belong to this one creation.
    TakeMessages();
    ASSERT_NE(CreateGerman(&stranger, 0, kSoldier, true, nullptr), nullptr);
    EXPECT_EQ(Said("Unknown team affiliation\n"), 1u);
    EXPECT_EQ(Said("SOON TO BE ERROR! Soldier at x: 6  y: 0  z: 0  has no child script.  Thats bad\n"), 1u);
    // One first line and nine repeats make ten lines for a single soldier without a script.
    EXPECT_EQ(Said("(repeated for importance)! Soldier at x: 6  y: 0  z: 0  has no child script.  Thats bad\n"), 9u);
}

// A fixed-layout record stores its hit points as a signed byte: a player start, a prop and a soldier
// made from such records take them as they are stored (100 stays 100), and a float read's
// "Invalid Field type." is never written. A flexible integer field is converted the same way.
TEST_F(Creation, FixedLayoutTriggersGiveTheHitPointsTheyStore) {
    CreationLevel();
    g_maxActiveSoldiers = 5;
    CPlayerObject player;
    g_pPlayers[0] = &player;
    static const char kChildScript[] = "Child";
    KVT_mechanic_Struct start{}, prop{};
    KVT_enemy_Struct enemy{};
    // Fills the part that the fixed layouts share and takes the next table entry by hand, without
    // a FlexTrigger. The trigger points at the test's own record, and size is that of the whole
    // record, not of the core inside it.
    auto fixed = [&](KVT_core_Struct& core, s32 kind, u32 size, u32 childType) -> TriggerObject& {
        core.header.kind = kind;
        core.header.size = size;
        core.header.layoutVersion = BPD_LAYOUT_VERSION;
        // The other elements stay zero from the initialiser, so this one gives the orientation a
        // length of 1.
        core.header.orientation[3] = 1.0f;
        core.childType = childType;
        core.childScript = kChildScript;
        TriggerObject& t = m_table[g_pNumTriggers++];
        t = TriggerObject{};
        t.m_pData = &core;
        return t;
    };
    // 100 lies within a signed byte's range of -128 to 127, so the same value must come out of all
    // four triggers as 100.0f.
    start.hitPoints = prop.hitPoints = enemy.hitPoints = 100;
    TriggerObject& startTrigger = fixed(start.core, KIND_MECHANIC, sizeof start, PLAYER_START_CHILD_TYPE);
    TriggerObject& propTrigger = fixed(prop.core, KIND_MECHANIC, sizeof prop, kProp);
    TriggerObject& enemyTrigger = fixed(enemy.core, KIND_ENEMY, sizeof enemy, kSoldier);
    // A flexible class may hold them as an integer field too.
    TriggerObject& flexibleTrigger =
        (Trigger(1, kProp).SetChildScript("Child").SetInt("HitPoints", 100), Last());
    TakeMessages();

    const struct {
        const char* what;
        TriggerObject* trigger;
        int binding;
    } cases[] = {{"player start", &startTrigger, 1},
                 {"prop", &propTrigger, 1},
                 {"soldier", &enemyTrigger, 3},
                 {"flexible prop, integer field", &flexibleTrigger, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The child type is read back through the trigger rather than passed as a constant, so
        // reading that field from a fixed layout is covered too.
        const SCreatedObject made = CreateObject(c.trigger, 0, c.binding, c.trigger->GetChildType(), 0);
        ASSERT_NE(made.handle, nullptr);
        EXPECT_EQ(made.handle->GetScriptFloat(BSGO_WORD_HEALTH), 100.0f);
    }
    // The player start row set the health on the player's own handle, which is looked at here
    // directly.
    EXPECT_EQ(player.m_bsgoPlayer.GetScriptFloat(BSGO_WORD_HEALTH), 100.0f);
    EXPECT_EQ(Said("Invalid Field type."), 0u);
    g_pPlayers[0] = nullptr;
}

// Fills the cap, asks for one soldier more, and follows the request: it is queued, a far soldier
// is asked to go, a slot is freed, and the waiting soldier is made with word sent to the trigger's
// script.
TEST_F(Creation, TheSoldierCapQueuesRemovesFarSoldiersAndReportsTheQueuedSoldier) {
    CreationLevel();
    g_maxActiveSoldiers = 3;
    BSGO_Soldier* soldiers[3] = {};
    for (int i = 0; i < 3; ++i) {
        // They stand at x = 10, 20 and 30, which makes soldiers[2] the farthest both from the
        // origin and from the fourth trigger at (1, 1, 0).
        TriggerObject& t = (Trigger(3, kSoldier, CVector3(10.0f * (i + 1), 0, 0)).SetChildScript("Child"), Last());
        soldiers[i] = static_cast<BSGO_Soldier*>(CreateEnemy(&t, 0, kSoldier));
        ASSERT_NE(soldiers[i], nullptr);
    }
    host->tick();
    TriggerObject& fourth = (Trigger(3, kSoldier, CVector3(1, 1, 0)).SetChildScript("Child"), Last());
    // This script object is the one that must hear of the delayed creation, so it is attached to
    // the trigger before the request is queued.
    BSObject* asker = host->start("Owner", &fourth);
    fourth.m_pScriptObject = asker;
    EXPECT_EQ(CreateEnemy(&fourth, 12, kSoldier), nullptr) << "queued";
    EXPECT_EQ(GermanCreationQueueLength(), 1);
    EXPECT_FALSE(CanCreateChildNow());

    // Frame 1 asks for one removal (queued this frame), frames 2-6 none, from frame 7 every frame.
    std::vector<int> asked;
    // The recorder notes the removal event but does not end its soldier, so the cap stays full
    // through all nine frames. That is what lets the pause between requests show in the counts.
    for (int frame = 1; frame <= 9; ++frame) {
        TakeMessages();
        host->deliveries.clear();
        UpdateObjectCreation();
        asked.push_back(static_cast<int>(Said("-----Attempting to remove 1 soldiers\n")));
        if (frame == 1) {
            // No tick runs in this loop, so the event was delivered inside UpdateObjectCreation
            // itself.
            ASSERT_EQ(host->deliveries.size(), 1u);
            EXPECT_EQ(host->deliveries[0].event, kEventNonVis);
            EXPECT_EQ(host->deliveries[0].object, soldiers[2]->m_pScriptObject) << "the farthest soldier";
            EXPECT_EQ(Said("-----I found a suitable candidate.\n"), 1u);
        }
    }
    EXPECT_EQ(asked, (std::vector<int>{1, 0, 0, 0, 0, 0, 1, 1, 1}));

    // An exempt soldier is never asked; with none left the warning says how many went.
    for (BSGO_Soldier* s : soldiers)
        s->GetSoldier()->m_nonVisDestructExempt = 1;
    TakeMessages();
    UpdateObjectCreation();
    EXPECT_EQ(Said("WARNING:WARNING: NonVisDestruct 0 soldiers.  I'll try again later\n"), 1u);

    // A freed slot lets the queued soldier in; its trigger's script hears 232 with its script object.
    soldiers[0]->Destroy();
    // Destroying a handle lowers the active count at once, without waiting for a tick.
    EXPECT_EQ(g_numActiveSoldiers, 2);
    host->deliveries.clear();
    UpdateObjectCreation();
    EXPECT_EQ(g_numActiveSoldiers, 3);
    EXPECT_EQ(GermanCreationQueueLength(), 0);
    // Event 232 goes through the script queue, so it is looked for only after a tick.
    host->tick();
    // New handles are put at the head of the list, so the head is the soldier that has just come
    // out of the queue.
    BSGO_Soldier* made = static_cast<BSGO_Soldier*>(g_pGermanList);
    bool heard = false;
    for (const auto& d : host->deliveries)
        if (d.object == asker && d.event == kEventQueuedMade) {
            heard = true;
            EXPECT_EQ(d.data, Word(made->m_pScriptObject));
        }
    EXPECT_TRUE(heard);
}

// Co-op: two players at the origin whose views (their frustums, as last drawn) look along +y or -y.
class HeldBackCreation : public Creation {
protected:
    void SetUp() override {
        // The base must run first: it sets the player count to 1 and resets the scene, which would
        // undo the two players added below.
        Creation::SetUp();
        m_coop = g_bCoopMultiplayer;
        g_bCoopMultiplayer = 1;
        g_NumPlayers = 2;
        m_camera.SetPerspective(0.6f, 0.45f);
        m_viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
        m_context = std::make_unique<shooter_test::NullDrawContext>(m_camera, m_viewport, g_screen);
        m_savedContext = g_pDrawContext;
        g_pDrawContext = m_context.get();
        for (int i = 0; i < 2; ++i) {
            m_players[i].m_playerIndex = i;
            g_scene.AddPlayer(&m_players[i]);
        }
    }
    void TearDown() override {
        // The global draw context is put back while m_context still exists. The base then resets
        // the scene, which happens before the players in this fixture are destroyed.
        g_pDrawContext = m_savedContext;
        g_bCoopMultiplayer = m_coop;
        Creation::TearDown();
    }
    void Look(int player, bool ahead) {
        // The frustum is rebuilt from the camera on each call, so the turn starts from the same
        // view whatever the player looked at before. An angle of 0 leaves it along +y; half a turn
        // about z points it along -y.
        CFrustum& f = m_players[player].m_frustum;
        f.Set(m_camera, g_screen, m_viewport);
        CMatrix m;
        m.BuildRotZ(ahead ? 0.0f : 3.14159265f);
        f.Transform(m);
    }
    // A soldier trigger of `team` at `at` whose trigger script is an "Owner".
    TriggerObject& Spawn(const CVector3& at, int team, BSObject** owner) {
        // Team 2 is held back while a player could see it and team 1 is not, so the tests choose
        // the behaviour through this argument. The owner is returned to let a test ask Heard about
        // it later.
        TriggerObject& t = (Trigger(3, kSoldier, at).SetChildScript("Child").SetInt("Team", team), Last());
        *owner = host->start("Owner", &t);
        t.m_pScriptObject = *owner;
        return t;
    }
    // Counts how often the owner was told that its queued soldier was made. The tick comes first
    // because the event waits in the script queue. The list is then cleared for all owners, so
    // each call counts only what arrived since the one before, whichever owner that was about.
    int Heard(BSObject* owner) {
        host->tick();
        int n = 0;
        for (const auto& d : host->deliveries)
            n += d.object == owner && d.event == kEventQueuedMade;
        host->deliveries.clear();
        return n;
    }

    CPlayerObject m_players[2];
    CCamera m_camera;
    CViewport m_viewport;
    std::unique_ptr<shooter_test::NullDrawContext> m_context;
    CDrawContext* m_savedContext = nullptr;
    int m_coop = 0;
};

// Follows one request from refusal to creation while the two views change. The spawn point stays
// at (0, 10, 0), so only where the players look decides.
TEST_F(HeldBackCreation, ASoldierInAPlayersViewWaitsUntilNobodyLooks) {
    CreationLevel();
    g_maxActiveSoldiers = 5;
    // Player 0 looks away, which shows that a single player facing the spawn is enough to hold the
    // soldier back.
    Look(0, false);
    Look(1, true); // only player 1 faces the spawn
    BSObject* owner = nullptr;
    TriggerObject& ahead = Spawn(CVector3(0.0f, 10.0f, 0.0f), 2, &owner);
    EXPECT_EQ(CreateEnemy(&ahead, 0, kSoldier), nullptr);
    bool deferred = false;
    // With false as fourth argument the request is not queued. The caller learns through the flag
    // that the soldier was only put off, which a null result alone would not tell it.
    EXPECT_EQ(CreateGerman(&ahead, 0, kSoldier, false, &deferred), nullptr);
    EXPECT_TRUE(deferred);
    EXPECT_EQ(GermanCreationQueueLength(), 1) << "asked without queueing: queued once";
    // There is room under the cap of 5, so the view is what holds this request. The pass puts it
    // back instead of dropping it.
    ProcessCreationQueue();
    EXPECT_EQ(g_numActiveSoldiers, 0);
    EXPECT_EQ(GermanCreationQueueLength(), 1) << "back in the queue while player 1 looks";

    Look(1, false);
    ProcessCreationQueue();
    EXPECT_EQ(g_numActiveSoldiers, 1);
    EXPECT_EQ(GermanCreationQueueLength(), 0);
    EXPECT_EQ(Heard(owner), 1);

    // The players' own side comes at once, in plain view.
    Look(0, true);
    BSObject* friendOwner = nullptr;
    EXPECT_NE(CreateEnemy(&Spawn(CVector3(1.0f, 10.0f, 0.0f), 1, &friendOwner), 0, kSoldier), nullptr);
    EXPECT_EQ(g_numActiveSoldiers, 2);

    // Before the players are placed nobody can tell what they will see: the soldier waits.
    g_scene.Reset();
    BSObject* earlyOwner = nullptr;
    EXPECT_EQ(CreateEnemy(&Spawn(CVector3(0.0f, -10.0f, 0.0f), 2, &earlyOwner), 0, kSoldier), nullptr);
    EXPECT_EQ(GermanCreationQueueLength(), 1);
}

// The request that cannot be met stands first. The pass must go on to the one behind it and still
// leave the first with its trigger and start argument unchanged.
TEST_F(HeldBackCreation, OnePassMakesWhatIsOutOfSightAndKeepsTheRestInOrder) {
    CreationLevel();
    g_maxActiveSoldiers = 5;
    Look(0, true);
    Look(1, true);
    BSObject* seenOwner = nullptr;
    BSObject* behindOwner = nullptr;
    TriggerObject& seen = Spawn(CVector3(0.0f, 10.0f, 0.0f), 2, &seenOwner);
    TriggerObject& behind = Spawn(CVector3(0.0f, -10.0f, 0.0f), 2, &behindOwner);
    // The start arguments 4 and 5 differ, so the entry that stays can be recognised by more than
    // its trigger.
    QueueCreateGerman(&seen, 4, kSoldier);
    QueueCreateGerman(&behind, 5, kSoldier);
    ProcessCreationQueue();
    EXPECT_EQ(g_numActiveSoldiers, 1);
    EXPECT_EQ(Heard(behindOwner), 1);
    EXPECT_EQ(Heard(seenOwner), 0);
    ASSERT_EQ(GermanCreationQueueLength(), 1);
    const SGermanCreationRequest& waiting = g_pGermanCreationQueue[g_iGermanCreationQueueHeadIndex];
    EXPECT_EQ(waiting.trigger, &seen);
    EXPECT_EQ(waiting.startArgument, 4);

    // A full cap stops the pass with the request at the head.
    g_maxActiveSoldiers = 1;
    Look(0, false);
    Look(1, false);
    ProcessCreationQueue();
    EXPECT_EQ(GermanCreationQueueLength(), 1);
    EXPECT_EQ(g_numActiveSoldiers, 1);
}

// The ring has 15 slots and one stays empty, so that full and empty can be told apart; 14 requests
// fit. Nothing here processes the queue, so the null triggers are never used, and TearDown clears
// it.
TEST_F(Creation, FifteenRequestsKeepFourteen) {
    g_maxActiveSoldiers = 0;
    for (int i = 0; i < 15; ++i)
        QueueCreateGerman(nullptr, i, 0x1);
    EXPECT_EQ(GermanCreationQueueLength(), 14);
    // The tail marks the free slot. It still holds -1 there, not the 14 of the last request, so a
    // full queue drops a request without writing it.
    EXPECT_EQ(g_pGermanCreationQueue[g_iGermanCreationQueueTailIndex].startArgument, -1) << "the fifteenth dropped";
    // Adding 14 modulo 15 steps one slot back from the tail to the newest entry. With the tail at
    // 14, (14 + 14) % 15 = 13.
    EXPECT_EQ(g_pGermanCreationQueue[(g_iGermanCreationQueueTailIndex + 14) % 15].startArgument, 13);
}

// Each proximity type uses the three proximity numbers in its own way. All volumes are made from
// one trigger matrix, a quarter turn about z placed at (2, 3, 4), so position and turn can both be
// checked.
TEST_F(Creation, CollisionVolumesByProximityType) {
    CreationLevel();
    CMatrix turned;
    turned.BuildRotZ(1.5707964f);
    turned.SetPos(CVector3(2, 3, 4));
    // Makes a trigger of binding 2 and returns the volume node behind its handle, or null if no
    // handle was made. m_flex.back() is the editor of the trigger just added.
    auto make = [&](int type, float p1, float p2, float p3) {
        TriggerObject& t = (Trigger(2, 0).SetMatrix(turned).SetInt("ProximityType", type), Last());
        m_flex.back()->SetFloat("Proximity1", p1).SetFloat("Proximity2", p2).SetFloat("Proximity3", p3);
        BSGO_Destructable* handle = CreateCollisionVolume(&t, 0);
        return handle ? handle->GetSceneNode()->AsCollisionVolume() : nullptr;
    };
    TakeMessages();
    CCollisionVolume* sphere = make(0, 1.5f, 0, 0);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->GetCollisionId(), static_cast<EClsnId>(12));
    ASSERT_NE(sphere->m_pVolume, nullptr);
    EXPECT_EQ(sphere->m_pVolume->GetRadius(), 1.5f);
    const CVector3 centre = static_cast<CVolSphere*>(sphere->m_pVolume)->GetCenter();
    EXPECT_NEAR(centre.x, 2.0f, 1e-5f);
    EXPECT_NEAR(centre.z, 4.0f, 1e-5f);
    // The lambda sets no child script, so the warning is expected, and the volume is made in spite
    // of it.
    EXPECT_EQ(Said("SOON TO BE ERROR! Mechanic at x: 2  y: 3  z: 4  has no child script.  Thats bad\n"), 1u);

    CCollisionVolume* box = make(2, 4.0f, 6.0f, 2.0f);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->m_pVolume, nullptr);
    const CVolBox* b = static_cast<CVolBox*>(box->m_pVolume);
    // The numbers are full sizes and are halved: Proximity1 = 4 gives 2 on axis 0, Proximity3 = 2
    // gives 1 on axis 1, and Proximity2 = 6 gives 3 on axis 2. The second and third numbers thus
    // change places.
    EXPECT_EQ(b->GetHalfSize(0), 2.0f);
    EXPECT_EQ(b->GetHalfSize(1), 1.0f) << "half of Proximity3, as a magnitude";
    EXPECT_EQ(b->GetHalfSize(2), 3.0f);
    // A quarter turn carries the x axis onto the y axis; the absolute value accepts either
    // direction.
    EXPECT_NEAR(std::fabs(b->GetAxis(0).y), 1.0f, 1e-3f) << "turned by the trigger";

    CCollisionVolume* none = make(1, 4.0f, 6.0f, 2.0f);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->m_pVolume, nullptr) << "type 1 has no volume";
}

TEST_F(Creation, MeshBoxesAndTheTanksNarrowerBox) {
    // Both meshes' models have half sizes 2, 0 and 10 about (1, 1, 1).
    shooter_test::ModelScreen screen;
    // Worked out per axis: x from -1 to 3 has centre 1 and half size 2, y from 1 to 1 has centre 1
    // and half size 0, z from -9 to 11 has centre 1 and half size 10.
    const float lo[3] = {-1, 1, -9}, hi[3] = {3, 1, 11};
    objects::BoxModelOptions withBox;
    withBox.box = true;
    const std::vector<u8> mesh =
        objects::write_static_mesh({}, objects::box_model("box", lo, hi, 0x808080FFu, withBox));
    CreationLevel(mesh, mesh);
    // Index -1 asks for the prop's only mesh and 0 for the tank's first part. The sizes below come
    // from these models, so the test stops here if one is not there.
    for (int part : {-1, 0})
        ASSERT_NE(CStaticObjectFactory::GetStaticMesh(part < 0 ? kProp : kTank, part)->GetModel(), nullptr);
    TriggerObject& prop = (Trigger(1, kProp), Last());
    BSGO_Destructable* box = CreateDestructable(&prop, 0, kProp);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetScriptFloat(BSGO_WORD_HEALTH), 1.0f) << "no HitPoints field";
    const auto* local = static_cast<const CVolBox*>(box->GetSceneNode()->GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_3));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetHalfSize(0), 2.0f);
    EXPECT_EQ(local->GetHalfSize(1), 0.0f);
    EXPECT_EQ(local->GetAxis(0).x, 1.0f) << "normalised";
    // A flat model's zero axis keeps its unit direction: a box without it would reach without end
    // along it and stop every line that passes the other two axes.
    EXPECT_EQ(local->GetAxis(1).y, 1.0f);
    // The points given to the fiber have x and z of 0 or 2, within the box's -1 to 3 and -9 to 11.
    // Only the y axis, 30 against 1, can rule out a contact.
    CCollision record;
    EXPECT_NE(CVolFiber(CVector3(0, 30, 0), CVector3(2, 30, 2)).TestCollision(*local, record, false),
              CLSN_STATE_CONTACT)
        << "a line 29 beyond the flat box";

    TriggerObject& tankTrigger = (Trigger(0, kTank).SetChildScript("Child"), Last());
    BSGO_Tank* tank = CreateRootHierObject(&tankTrigger, 0, 0, kTank);
    ASSERT_NE(tank, nullptr);
    CTankObject* hull = tank->GetSceneNode()->AsStaticObject()->AsHierTankObject();
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->GetCollisionId(), static_cast<EClsnId>(23));
    const auto* hullBox = static_cast<const CVolBox*>(hull->GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_3));
    ASSERT_NE(hullBox, nullptr);
    // The hull's box is the model's box made smaller: 2 becomes 1.8, nine tenths, and 10 becomes
    // 9.5. Its centre moves in y from 1 to 1 + 10 / 10 = 2.
    EXPECT_FLOAT_EQ(hullBox->GetHalfSize(0), 1.8f);
    EXPECT_FLOAT_EQ(hullBox->GetHalfSize(2), 9.5f);
    EXPECT_FLOAT_EQ(hullBox->GetCenter().y, 2.0f) << "raised by a tenth of |c|";
    // The hull counts as its own part 0, so the parts made afterwards start at index 1.
    EXPECT_EQ(hull->GetSubObject(0), hull);
    CHierObject* turret = CreateSubHierObject(hull, 1, 0, 0, 0, kTank);
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(hull->GetSubObject(1), turret);
    // The turret has no script of its own; it shares the tank's, so both lead to the same script
    // object.
    EXPECT_EQ(turret->GetScriptObject(), tank->m_pScriptObject);
}

// Makes creation fail at different stages, through an unknown type, a full handle pool and no free
// box volume, and compares the use counts afterwards. A failed creation must leave pools, lists
// and the soldier count as they were.
TEST_F(Creation, WhatRunsOutIsGivenBack) {
    CreationLevel();
    g_maxActiveSoldiers = 5;
    TriggerObject& enemy = (Trigger(3, kSoldier).SetChildScript("Child"), Last());
    const int handles = BSGOPoolBInUse();
    EXPECT_EQ(CreateGerman(&enemy, 0, 0x5555, false, nullptr), nullptr) << "no such soldier";
    EXPECT_EQ(BSGOPoolBInUse(), handles);
    EXPECT_EQ(g_numActiveSoldiers, 0) << "the count is restored";
    EXPECT_EQ(g_pGermanList, nullptr);

    std::vector<BSGO_Tank*> taken;
    // This new returns null when the pool is full, which ends the loop. Soldier handles come from
    // the same pool as tank handles, so taking all 25 for tanks leaves none for the soldier.
    while (BSGO_Tank* t = new BSGO_Tank())
        taken.push_back(t);
    EXPECT_EQ(taken.size(), 25u);
    EXPECT_EQ(CreateGerman(&enemy, 0, kSoldier, false, nullptr), nullptr) << "pool B is full";
    EXPECT_EQ(g_AnimObjFactory.SoldierPool().GetUsedCount(), 0);
    for (BSGO_Tank* t : taken)
        delete t;

    std::vector<CVolBox*> boxes;
    while (CVolBox* b = AllocateBoxVolume())
        boxes.push_back(b);
    TriggerObject& prop = (Trigger(1, kProp).SetChildScript("Child"), Last());
    // Both counts are taken while the box volumes are already used up, so a difference after the
    // call can only come from the failed creation.
    const int statics = CStaticObjectFactory::m_StaticObjectFactory.GetUsedCount();
    const int destructables = BSGOPoolAInUse();
    EXPECT_EQ(CreateDestructable(&prop, 0, kProp), nullptr) << "no volume left";
    EXPECT_EQ(CStaticObjectFactory::m_StaticObjectFactory.GetUsedCount(), statics);
    EXPECT_EQ(BSGOPoolAInUse(), destructables);
    // The volumes go back before the last check, so the null there is due to the name and not to a
    // lack of volumes.
    for (CVolBox* b : boxes)
        FreeBoxVolume(b);
    EXPECT_EQ(CreateDestructable(&prop, 0, GetStringCRC("1_global_Canister_Small")), nullptr) << "never made";
}

// A thrown object with a scripted trigger takes a handle from pool A, but the handle joins no kind
// list. The pool count is therefore what shows that it was taken and later given back.
TEST_F(Creation, AThrownObjectWithAScriptedTriggerCarriesAHandleInNoList) {
    CreationLevel();
    TriggerObject& t = (Trigger(1, kThrownPlain).SetChildScript("Child").SetFloat("HitPoints", 3.0f), Last());
    const int handles = BSGOPoolAInUse();
    CThrownObject* thrown = CreateSpecialThrownObject(&t, kThrownPlain, 6);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->GetCollisionId(), static_cast<EClsnId>(18));
    ASSERT_NE(thrown->m_pScriptObject, nullptr);
    EXPECT_EQ(BSGOPoolAInUse(), handles + 1);
    EXPECT_EQ(g_pBoxList, nullptr) << "in no list";
    host->tick();
    EXPECT_EQ(host->events(), std::vector<uint16_t>{kEventStart});
    // TearDown walks the kind lists and would not find this object, so the test ends it itself:
    // out of the scene first, then back to its pool along with its handle.
    g_scene.Remove(*thrown);
    DeleteSpecialThrownObject(thrown);
    EXPECT_EQ(BSGOPoolAInUse(), handles);
    EXPECT_EQ(CreateSpecialThrownObject(nullptr, kProp, 0), nullptr) << "not a thrown kind";
}

// --- dump objects ------------------------------------------------------------------------------------

TEST_F(Creation, TheTwentySixthDumpObjectTakesTheOldestUnprotectedRecord) {
    // A 0 in this field leaves the container at its default of 25 records, as the capacity check
    // shows.
    plan.settings.overrides[58] = tools::lfc::Field::Int(0);
    CreationLevel();
    // Released and set up again after the level has loaded, so that the capacity follows this
    // level's settings.
    g_DumpObjectContainer.Release();
    g_DumpObjectContainer.Reset();
    ASSERT_EQ(g_DumpObjectContainer.Capacity(), 25);
    BSObject* owners[2] = {host->start("Owner"), host->start("Owner")};
    CMatrix at;
    at.GetSlot(0);
    std::vector<CStaticObject*> drops;
    drops.push_back(CreateDumpObject(at, kProp, true, owners[0], 0, POWERUP_NONE)); // protected, oldest
    for (int i = 1; i < 25; ++i)
        drops.push_back(CreateDumpObject(at, kProp, false, i == 1 ? owners[1] : nullptr, 5, POWERUP_HEALTH));
    ASSERT_EQ(g_DumpObjectContainer.Count(), 25);
    host->deliveries.clear();
    // The container is full. drops[0] is the oldest but protected, so the choice falls on
    // drops[1], the only other one with an owner to tell.
    CStaticObject* newest = CreateDumpObject(at, kProp, false, nullptr, 0, POWERUP_NONE);
    ASSERT_NE(newest, nullptr);
    ASSERT_EQ(host->deliveries.size(), 1u) << "at once";
    EXPECT_EQ(host->deliveries[0].object, owners[1]) << "the oldest unprotected one's owner";
    EXPECT_EQ(host->deliveries[0].event, kEventRoom);
    // The record goes at once while the object itself waits in the destructor queue. That is why a
    // hit on it finds nothing in the next check although it still exists.
    EXPECT_TRUE(CDestructorQueue::IsQueued(*drops[1]));
    EXPECT_EQ(HitDumpObject(drops[1], nullptr), nullptr);
    PickupInfo pickup{};
    // The next oldest one is untouched, and its record still gives the amount 5 and the kind it
    // was made with.
    ASSERT_NE(HitDumpObject(drops[2], &pickup), nullptr);
    EXPECT_EQ(pickup.amount, 5);
    EXPECT_EQ(pickup.kind, POWERUP_HEALTH);
    EXPECT_EQ(g_DumpObjectContainer.GetFirstDumpObject()->m_pStaticObject, drops[0]) << "oldest first";
    EXPECT_EQ(newest->GetCollisionId(), static_cast<EClsnId>(14));
    EXPECT_TRUE(newest->IsDumpObject());
    // Counted after the newest object was made, so running the queue must lower it by exactly one,
    // the object that was pushed out.
    const int used = CStaticObjectFactory::m_StaticObjectFactory.GetUsedCount();
    CDestructorQueue::Execute();
    EXPECT_EQ(CStaticObjectFactory::m_StaticObjectFactory.GetUsedCount(), used - 1)
        << "given back through DestroyDumpObject";
}

// With two records, both protected, there is nothing to push out. The new object has already taken
// a static object and volumes by then, so the counts before and after the call must agree.
TEST_F(Creation, WhenEveryRecordIsProtectedTheNewDumpObjectIsRefused) {
    plan.settings.overrides[58] = tools::lfc::Field::Int(2);
    CreationLevel();
    CMatrix at;
    at.GetSlot(0);
    g_DumpObjectContainer.Release();
    g_DumpObjectContainer.Reset();
    ASSERT_EQ(g_DumpObjectContainer.Capacity(), 2) << "field 58 of the level settings";
    for (int i = 0; i < g_DumpObjectContainer.Capacity(); ++i)
        ASSERT_NE(CreateDumpObject(at, kProp, true, nullptr, 0, POWERUP_NONE), nullptr);
    const int statics = CStaticObjectFactory::m_StaticObjectFactory.GetUsedCount();
    const int volumes = VolumesInUse();
    TakeMessages();
    EXPECT_EQ(CreateDumpObject(at, kProp, false, nullptr, 0, POWERUP_NONE), nullptr);
    EXPECT_EQ(Said("every dump object is protected"), 1u);
    EXPECT_EQ(CStaticObjectFactory::m_StaticObjectFactory.GetUsedCount(), statics) << "the object went back";
    EXPECT_EQ(VolumesInUse(), volumes);
    TakeMessages();
    EXPECT_EQ(CreateDumpObject(at, 0x5555, false, nullptr, 0, POWERUP_NONE), nullptr);
    // An unknown type leads to one of two messages. If the crate was announced as a replacement,
    // the error must not appear; otherwise it must appear exactly once.
    EXPECT_EQ(Said("ERROR: Unable to create DumpObject type 0x5555."), Said("Defaulting to CRATE") ? 0u : 1u);
}

// The same drop is made once per mode. Multiplayer lifts it by 0.2, from 3.0 to 3.2, and gives it
// a sphere of radius 1 about the model's centre at z = 1. Single player keeps the height, takes
// the radius from the global and puts the centre at 1.25.
TEST_F(Creation, DumpObjectPlacementAndSpheresBySingleOrMultiplayer) {
    // The prop's model is centred on (0, 0, 1).
    shooter_test::ModelScreen screen;
    const float lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 2};
    CreationLevel(objects::write_static_mesh({}, objects::box_model("box", lo, hi, 0x808080FFu)));
    g_fDumpObjectCollisionRadius = 0.5f;
    CMatrix at;
    at.GetSlot(0);
    at.SetPos(CVector3(1, 2, 3));
    for (int multi : {0, 1}) {
        g_bInMultiplayerMode = multi;
        CStaticObject* drop = CreateDumpObject(at, kProp, false, nullptr, 0, POWERUP_NONE);
        ASSERT_NE(drop, nullptr);
        CVector3 p;
        drop->GetPosition(p);
        EXPECT_FLOAT_EQ(p.z, multi ? 3.2f : 3.0f);
        const auto* sphere = static_cast<const CVolSphere*>(drop->GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_0));
        ASSERT_NE(sphere, nullptr);
        EXPECT_EQ(sphere->GetRadius(), multi ? 1.0f : 0.5f);
        EXPECT_FLOAT_EQ(sphere->GetCenter().z, multi ? 1.0f : 1.25f);
        // The local and the world volume are separate objects, so moving one does not change the
        // other.
        EXPECT_NE(drop->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0), sphere) << "a second sphere";
    }
    g_bInMultiplayerMode = 0;
}

// --- player starts and gun points -------------------------------------------------------------------

TEST_F(Creation, RespawnStartsAvoidOthersAndTheLastStart) {
    // Start 0 is at x = 10, start 1 at 20 and start 2 at 30, all with ID 0. The fourth has ID 2
    // and lies farther out, so choosing it would show that the ID was ignored.
    for (float x : {10.0f, 20.0f, 30.0f})
        Trigger(1, PLAYER_START_CHILD_TYPE, CVector3(x, 0, 0)).SetInt("ID", 0);
    Trigger(1, PLAYER_START_CHILD_TYPE, CVector3(40, 0, 0)).SetInt("ID", 2);
    CPlayerObject alone;
    TakeMessages();
    RestartPlayer(&alone, false, 0);
    EXPECT_EQ(Said("No valid starts found!  Using start (2) team (0) ... \n"), 1u) << "single player, no bots";
    CVector3 p;
    alone.GetPosition(p);
    EXPECT_EQ(p.x, 30.0f) << "the last start of the wanted ID";

    // Team deathmatch: the wanted ID is team + 1; the other player stands at 0.
    g_bTeamDM = 1;
    CScene& scene = g_scene;
    CPlayerObject me, other;
    scene.AddPlayer(&other);
    scene.AddPlayer(&me);
    g_NumPlayers = 2;
    // Turns the first three starts into starts of team 0 by giving them ID 0 + 1. m_flex[i]
    // belongs to trigger i here because this test adds its triggers in order and never resets the
    // count.
    for (int i = 0; i < 3; ++i)
        m_flex[i]->SetInt("ID", 1);
    // Beginning at -1 makes the first round check that a start was picked; each later round checks
    // that it differs from the one before.
    int last = -1;
    for (int round = 0; round < 4; ++round) {
        RestartPlayer(&me, false, 0);
        EXPECT_NE(me.m_lastStart, last) << "round " << round;
        last = me.m_lastStart;
    }
    // With no last start to avoid, all three are open. Start 2 at x = 30 is farthest from the
    // other player at 0; the one at 40 has another ID and does not count.
    me.m_lastStart = -1;
    RestartPlayer(&me, false, 0);
    EXPECT_EQ(me.m_lastStart, 2) << "the farthest from the other player";
    // No start of the wanted ID: the first start of the list.
    TakeMessages();
    // Team 7 wants ID 8, which no trigger has.
    RestartPlayer(&me, false, 7);
    EXPECT_EQ(me.m_lastStart, 0);
    g_bTeamDM = 0;
    // The scene still holds the two players of this test, so they are taken out before they are
    // destroyed.
    scene.Reset();
}

// Start i stands at x = i, so a position also tells which start was chosen. The bot asks
// repeatedly, and m_lastStart carries its previous choice from one call to the next.
TEST_F(Creation, LoneBotTakesTheFirstFreeStartAndStartsStopAtTwenty) {
    for (int i = 0; i < 22; ++i)
        Trigger(1, PLAYER_START_CHILD_TYPE, CVector3(static_cast<float>(i), 0, 0));
    CBotObject bot;
    CMatrix out;
    ASSERT_TRUE(FindBotRespawn(&bot, bot.m_lastStart, out)) << "nobody else: every start is free";
    EXPECT_EQ(bot.m_lastStart, 0);
    ASSERT_TRUE(FindBotRespawn(&bot, bot.m_lastStart, out));
    EXPECT_EQ(bot.m_lastStart, 1) << "never the start it used last";
    EXPECT_EQ(out.GetPos().x, 1.0f);
    EXPECT_EQ(g_numPlayerStarts, 20);
    // Said once, although two of the 22 triggers lie past the limit and the bot asked twice.
    EXPECT_EQ(Said("Player Starts Limit reached!\n"), 1u);
    // A single start that was its last: no fallback.
    ClearPlayerStarts();
    // With the count at 0 the next Trigger call writes entry 0 again, so the level now has a
    // single start.
    g_pNumTriggers = 0;
    Trigger(1, PLAYER_START_CHILD_TYPE, CVector3(0, 0, 0));
    bot.m_lastStart = 0;
    // A bot gets false when its last start is the only one, whereas RestartPlayer falls back to
    // some start of the list.
    EXPECT_FALSE(FindBotRespawn(&bot, bot.m_lastStart, out));
    ClearPlayerStarts();
    g_pNumTriggers = 0;
    // With an empty list the player is not moved, and the message is the only result.
    CPlayerObject none;
    TakeMessages();
    RestartPlayer(&none, false, 0);
    EXPECT_EQ(Said("No player starts in the level: player 0 stays where it is"), 1u);
}

// Pairs flagged way points with gun triggers, then uses the pairs for marking and searching. The
// limit of 10 means a squared distance when pairing but a plain distance in the search.
TEST_F(Creation, GunWayPointsPairWithGunsWithinTen) {
    const u32 gun = GetStringCRC("MG42Gun");
    Trigger(5, 0, CVector3(0, 0, 0));
    // The flag is added after the call because Trigger resets the entry it fills.
    Last().m_uFlags |= TRIGGER_MG_WAYPOINT;
    TriggerObject* near = &Last();
    // 1 * 1 + 3 * 3 = 10, so a gun exactly at the limit still pairs.
    Trigger(1, gun, CVector3(1, 3, 0)); // squared distance exactly 10
    TriggerObject* nearGun = &Last();
    Trigger(5, 0, CVector3(100, 0, 0));
    Last().m_uFlags |= TRIGGER_MG_WAYPOINT;
    Trigger(1, GetStringCRC("MG30Cal"), CVector3(103, 2, 0)); // 13 away
    ClearMGTriggerObjects();
    TakeMessages();
    FindAllMGPointsInBPDFile();
    EXPECT_EQ(g_pMGTriggerObject[0].wayPoint, near);
    EXPECT_EQ(g_pMGTriggerObject[0].gun, nearGun);
    // The way point at x = 100 is 3 * 3 + 2 * 2 = 13 from its gun in squared terms, which is also
    // the number the warning prints. It takes no entry.
    EXPECT_EQ(g_pMGTriggerObject[1].wayPoint, nullptr);
    EXPECT_EQ(Said("WARNING:  Possible bad waypoint placement at x: 100  y: 0  z: 0\n"), 1u);
    EXPECT_EQ(Said("          Closest machine gun mechanic is 13 away\n"), 1u);

    // A pair is looked up by its way point, not by its gun.
    MarkMGAsUsed(near, true);
    EXPECT_TRUE(IsMGUsed(near));
    MarkMGAsUsed(near, false);
    EXPECT_FALSE(IsMGUsed(near));

    // The node is level with the gun at (1, 3, 0), so the distance is just the difference in x:
    // 9.99 finds entry 0, while exactly 10 finds nothing and gives -1. Measured from the way point
    // at the origin, the first row would already be out of reach.
    struct Case {
        float x;
        int entry;
    } cases[] = {{1.0f + 9.99f, 0}, {1.0f + 10.0f, -1}};
    for (const Case& c : cases) {
        CStaticObject node;
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(CVector3(c.x, 3, 0));
        node.SetTMLocalToWorld(m);
        EXPECT_EQ(SearchForClosestMachineGun(&node, 10.0f), c.entry) << c.x;
    }
}

// Each round puts one gun between two way points, 0.5 from both, so the gun serves two pairs.
// Rounds are 10 apart, a squared distance of 100, and do not mix. That makes 34 pairs for 32
// entries.
TEST_F(Creation, MoreThanThirtyTwoGunPointsAreRefused) {
    const u32 gun = GetStringCRC("NpcWpn_type11MG_Gun");
    for (int i = 0; i < 17; ++i) {
        Trigger(5, 0, CVector3(10.0f * i, 0, 0));
        Last().m_uFlags |= TRIGGER_MG_WAYPOINT;
        Trigger(5, 0, CVector3(10.0f * i, 1, 0));
        Last().m_uFlags |= TRIGGER_MG_WAYPOINT;
        Trigger(1, gun, CVector3(10.0f * i, 0.5f, 0));
    }
    ClearMGTriggerObjects();
    TakeMessages();
    FindAllMGPointsInBPDFile();
    EXPECT_NE(g_pMGTriggerObject[31].gun, nullptr);
    // One message for each of the two pairs that found no entry, and the last entry, 31, is still
    // filled properly.
    EXPECT_EQ(Said("more than 32 mounted-gun points"), 2u);
}

} // namespace
