// Script objects: creation and entry code, which state's handler a delivery may run, destruction,
// the object words scripts hold, the bot layer's share of events, and what creation and the event
// entry point refuse.
#include "source/BOT/botobject.h"
#include "source/weapons/hitinfo.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scenenode.h"
#include "tests/script/object_fixture.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/object_pools.h"
#include "tools/property/prop_tree_writer.h"

#include <bit>
#include <new>

namespace {

using namespace scripttest;

class ScriptObject : public ObjectTest {};

TEST_F(ScriptObject, EntryCodeRunsAtCreationAndOnlyQueuedEventsReachTheObjectBeforeItStarts) {
    // The entry code of state 0 raises 110 at once and 111 queued on its own object, and records
    // the order of its threads: machine 1's entry code runs after machine 0's.
    RecorderState raising{BS_NO_STATE, 0, {on(110), on(111)}, [](CodeBuilder& b) {
                              raise(b, 110, true);
                              raise(b, 111, false);
                              probe(b, 0);
                          }};
    RecorderState second{BS_NO_STATE, 0, {}, [](CodeBuilder& b) { probe(b, 1); }};
    ASSERT_TRUE(
        host->load_recorder("Early", {RecorderMachine{2, 0, {raising}}, RecorderMachine{3, 0, {second}}}));
    BSObject* o = host->create("Early");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(probes(), (std::vector<s32>{0, 1}));
    EXPECT_EQ(o->m_iStarted, 0);
    EXPECT_GE(o->m_iUniqueID, 0);
    EXPECT_EQ(g_pBSObjectListEnd, o);
    // Threads lie at instance memory + 32 i, the globals after all of them, machine by machine.
    EXPECT_EQ(reinterpret_cast<u8*>(tools::script::ScriptHost::thread(o, 1)), o->m_pInstanceMemory + 32);
    EXPECT_EQ(reinterpret_cast<u8*>(tools::script::ScriptHost::globals(o, 0)), o->m_pInstanceMemory + 64);
    EXPECT_EQ(reinterpret_cast<u8*>(tools::script::ScriptHost::globals(o, 1)), o->m_pInstanceMemory + 64 + 8);
    EXPECT_TRUE(take().empty());
    host->tick();
    EXPECT_EQ(take(), std::vector<uint16_t>{111});
}

// An event queued in state A and delivered after the thread moved to state B (A and B children of
// the root state 0, the move made by an immediate event 2 to state 2).
struct MoveCase {
    const char* what;
    std::vector<RecorderHandler> root, a, b;
    uint16_t event;
    std::vector<uint16_t> expected; // besides the move's own event 2
};

TEST_F(ScriptObject, AMovedThreadRunsAQueuedEventOnlyFromTheSameStateOrWithFlagBit1) {
    auto move = [](CodeBuilder& b) { go(b, 2); };
    const MoveCase cases[] = {
        {"declared by the shared parent: the same state index", {on(60)}, {}, {}, 60, {60}},
        {"declared by A, found in the parent from B: another state", {on(60)}, {on(60)}, {}, 60, {}},
        {"declared by A, found in the parent with flag bit 1", {on(60, 1, 3)}, {on(60)}, {}, 60, {60}},
        {"declared by A, B declares its own with flag bit 1", {}, {on(60)}, {on(60, 1, 3)}, 60, {60}},
        {"no handler when queued (queue 1), B's with flag bit 1", {}, {}, {on(120, 1, 3)}, 120, {120}},
        {"no handler when queued, B's without flag bit 1", {}, {}, {on(120)}, 120, {}},
    };
    int n = 0;
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RecorderHandler> a = c.a;
        a.push_back(RecorderHandler{2, 1, 1, move, false});
        BSObject* o = started("Move" + std::to_string(n++),
                              {{BS_NO_STATE, 0, c.root, {}}, {0, 1, a, {}}, {0, 1, c.b, {}}}, 1);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(BSObjectTriggerEvent(o, c.event, nullptr, nullptr, false));
        BSObjectTriggerEvent(o, 2, nullptr, nullptr, true);
        EXPECT_EQ(tools::script::ScriptHost::thread(o, 0)->m_uStateIndex, 2);
        host->tick();
        EXPECT_EQ(take(), c.expected);
    }
}

TEST_F(ScriptObject, DestructionRunsTheDestroyHandlerFirstThenRemovesEverything) {
    // The destroy handler still sees its object live, its timer pending and its globals.
    auto sees = [](CodeBuilder& b) { b.lg(0).builtin("Probe", 1, 1); };
    BSObject* o =
        started("Doomed", {{BS_NO_STATE, 0, {on(BS_EVENT_DESTROY, 1, 1, sees), on(130)}, [](CodeBuilder& b) {
                                b.push_int(42).sg(0);
                            }}});
    ASSERT_NE(o, nullptr);
    s32 id = o->m_iUniqueID;
    BSRegisterTimerEvent(5, 130, o, nullptr, TIMER_ADD_ANOTHER);
    BSObjectTriggerEvent(o, 130, nullptr, nullptr, false);
    const int pending = BSTimerPending();
    EXPECT_EQ(DestroyBSObject(o), 0);
    EXPECT_EQ(take(), std::vector<uint16_t>{BS_EVENT_DESTROY});
    EXPECT_EQ(probes(), std::vector<s32>{42});
    EXPECT_EQ(BSTimerPending(), pending - 1) << "its timer is gone";
    EXPECT_FALSE(BSObjectIsLive(o));
    EXPECT_EQ(BSObjectFromWord(word(o)), nullptr);
    for (int i = 0; i < 10; i++)
        host->tick();
    EXPECT_TRUE(take().empty()) << "the queued event and the timer are dropped";

    // The record is reused by the next object, which gets a new id and none of the old events.
    BSObjectTriggerEvent(started("Heir", {{BS_NO_STATE, 0, {on(130)}, {}}}), 130, nullptr, nullptr, false);
    BSObject* heir = g_pBSObjectListEnd;
    EXPECT_EQ(heir, o) << "the pool hands the freed record out first";
    EXPECT_NE(heir->m_iUniqueID, id);
    host->tick();
    EXPECT_EQ(take(), std::vector<uint16_t>{130});
}

TEST_F(ScriptObject, ObjectWordsAndIndices) {
    BSObject* a = started("Words", {{BS_NO_STATE, 0, {}, {}}});
    BSObject* b = host->start("Words");
    EXPECT_EQ(BSObjectFromWord(word(a)), a);
    EXPECT_EQ(BSObjectFromWord(word(b)), b);
    EXPECT_EQ(BSObjectFromWord(word(a) + 4), nullptr) << "inside a record";
    EXPECT_EQ(BSObjectFromWord(0), nullptr);
    EXPECT_EQ(BSObjectFromWord(word(&probes())), nullptr);
    const int ia = BSGetIndexByObject(a), ib = BSGetIndexByObject(b);
    EXPECT_EQ(BSGetObjectByIndex(ia), a);
    EXPECT_EQ(BSGetObjectByIndex(ib), b);
    EXPECT_EQ(BSGetIndexByObject(reinterpret_cast<BSObject*>(&probes())), -1);
    EXPECT_EQ(BSGetObjectByIndex(-1), nullptr);
    EXPECT_EQ(BSGetObjectByIndex(BS_OBJECT_POOL_SIZE), nullptr);
    host->destroy(a);
    EXPECT_EQ(BSObjectFromWord(word(a)), nullptr) << "a stale word names nothing";

    // Start-up records come first in the numbering and from their own area.
    BSFreeAllBSObject();
    BSInitBSObjectStartupAllocator(3 * BS_OBJECT_STARTUP_RECORD_BYTES + 47);
    BSUtilInitStartupAllocator(1024);
    BSUtilSetScriptingSystemState(BS_SYSTEM_STARTING);
    BSObject* s0 = host->create("Words");
    BSObject* s1 = host->create("Words");
    BSUtilSetScriptingSystemState(BS_SYSTEM_RUNNING);
    BSObject* p0 = host->create("Words");
    EXPECT_EQ(BSGetIndexByObject(s0), 0);
    EXPECT_EQ(BSGetIndexByObject(s1), 1);
    EXPECT_GE(BSGetIndexByObject(p0), 3) << "pool records follow the three start-up records";
    EXPECT_EQ(BSGetObjectByIndex(BSGetIndexByObject(p0)), p0);
    EXPECT_EQ(BSObjectFromWord(word(s1)), s1);
    BSFreeAllBSObject();
    EXPECT_EQ(g_pBSObjectListStart, nullptr);
    EXPECT_EQ(g_pBSObjectListEnd, nullptr);
}

TEST_F(ScriptObject, InMultiplayerEventsToBotObjectsAlsoReachTheBotLayer) {
    ASSERT_TRUE(host->load_recorder("Bot", {RecorderMachine{0, 0, {{BS_NO_STATE, 0, {on(140)}, {}}}}},
                                    BS_BOT_CLASS_ID));
    ASSERT_TRUE(host->load_simple_recorder("NotABot", {140}));
    BSObject* bot = host->start("Bot");
    BSObject* other = host->start("NotABot");
    // The bot script's game object is a bot body; the other script's is a bot body too, so only the
    // script class decides what is handed over.
    CBotObject body, otherBody;
    BSGO_Soldier handle, otherHandle;
    handle.SetSoldier(&body);
    otherHandle.SetSoldier(&otherBody);
    bot->m_pGameObject = &handle;
    other->m_pGameObject = &otherHandle;
    BS_STRUCT_HitByBulletInfo_struct hit{};
    hit.damage = 7.0f;
    BSObjectTriggerEvent(bot, 40, &hit, nullptr, true);
    EXPECT_EQ(body.m_fPendingHitDamage, 0.0f) << "not in multiplayer";
    g_bInMultiplayerMode = 1;
    EXPECT_FALSE(BSObjectTriggerEvent(bot, 40, &hit, nullptr, false)) << "no handler: still the bot's";
    EXPECT_EQ(body.m_fPendingHitDamage, 7.0f);
    EXPECT_TRUE(BSObjectTriggerEvent(bot, 140, nullptr, nullptr, true));
    BSObjectTriggerEvent(other, 40, &hit, nullptr, true);
    EXPECT_EQ(otherBody.m_fPendingHitDamage, 0.0f) << "a script of another class";
    EXPECT_EQ(take(), (std::vector<uint16_t>{140})) << "delivery goes on";
    bot->m_pGameObject = nullptr;
    other->m_pGameObject = nullptr;
    BotEvent(nullptr, 40, &hit); // no object: nothing
}

// What creation and the event entry point refuse, and what they give back.
TEST_F(ScriptObject, RefusalsLeaveNothingTakenAndFreeFreshBlocks) {
    ASSERT_TRUE(host->load_simple_recorder("Plain", {160}));
    BSObject* keep = host->start("Plain");

    // An unknown class: 13, both out pointers null, the record back in the pool.
    BSObject* out = keep;
    BSObject* copy = keep;
    EXPECT_EQ(CreateBSObject("NoSuchClass", &out, nullptr, nullptr, &copy), BS_OBJECT_NO_CLASS);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(copy, nullptr);
    BSObject* next = host->create("Plain");
    EXPECT_EQ(BSGetIndexByObject(next), BSGetIndexByObject(keep) + 1) << "the refused record was given back";

    // A class whose reader answers 5 (a derived level without its base) is still a class.
    tools::script::ClassModel orphan;
    orphan.name = "Orphan";
    orphan.machines = {tools::script::one_state_machine(1)};
    host->archive.put_class(orphan);
    EXPECT_NE(host->create("Orphan"), nullptr);

    // A full pool, and a full start-up area.
    int live = 0;
    for (BSObject* o = g_pBSObjectListStart; o; o = o->m_pNext)
        live++;
    for (int i = live; i < BS_OBJECT_POOL_SIZE; i++)
        ASSERT_NE(host->create("Plain"), nullptr) << i;
    out = copy = keep;
    EXPECT_EQ(CreateBSObject("Plain", &out, nullptr, nullptr, &copy), BS_OBJECT_NO_RECORD);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(copy, nullptr);
    EXPECT_NE(reports().find("no free script object record"), std::string::npos) << reports();
    BSInitBSObjectStartupAllocator(BS_OBJECT_STARTUP_RECORD_BYTES);
    BSUtilInitStartupAllocator(1024);
    BSUtilSetScriptingSystemState(BS_SYSTEM_STARTING);
    EXPECT_EQ(CreateBSObject("NoSuchClass", &out, nullptr, nullptr, nullptr), BS_OBJECT_NO_CLASS);
    EXPECT_NE(host->create("Plain"), nullptr) << "the area's one record came back";
    EXPECT_EQ(CreateBSObject("Plain", &out, nullptr, nullptr, nullptr), BS_OBJECT_NO_RECORD);
    BSUtilSetScriptingSystemState(BS_SYSTEM_RUNNING);
    BSFreeAllBSObject();

    // Event ids past 511 and a null target: false, and a fresh block handed with them is freed.
    keep = host->start("Plain");
    for (BSObject* target : {keep, static_cast<BSObject*>(nullptr)}) {
        void* block = BSEventGetEventMemoryBlock(32);
        EXPECT_FALSE(BSObjectTriggerEvent(target, target ? 512 : 160, block, nullptr, false));
        EXPECT_EQ(BSEventBlocksInUse(), 0);
    }
    EXPECT_FALSE(BSObjectTriggerEvent(keep, 0xFFFF, nullptr, nullptr, true));
    EXPECT_NE(reports().find("event ids end at 511"), std::string::npos) << reports();
}

TEST_F(ScriptObject, TheUniqueIdWrapsToZero) {
    ASSERT_TRUE(host->load_simple_recorder("Ids", {}));
    g_iBSObjectNextUniqueID = 0x7FFFFFFF;
    EXPECT_EQ(host->create("Ids")->m_iUniqueID, 0x7FFFFFFF);
    EXPECT_EQ(host->create("Ids")->m_iUniqueID, 0);
    EXPECT_EQ(host->create("Ids")->m_iUniqueID, 1);
}

// A built-in that destroys its caller: the rest of the run goes on, and the object's memory and
// record go when the run returns.
TEST_F(ScriptObject, AnObjectDestroyedByItsOwnRunIsTornDownWhenTheRunReturns) {
    auto suicide = [](CodeBuilder& b) {
        destroy_self(b);
        b.push_int(7).sg(1).lg(1).builtin("Probe", 1, 1); // its globals are still there
        raise(b, 171, true);                              // it takes nothing any more
    };
    BSObject* o =
        started("Suicide", {{BS_NO_STATE, 0, {on(170, 1, 1, suicide), on(171), on(BS_EVENT_DESTROY)}, {}}});
    ASSERT_NE(o, nullptr);
    BSRegisterTimerEvent(3, 171, o, nullptr, TIMER_ADD_ANOTHER);
    BSObjectTriggerEvent(o, 170, nullptr, nullptr, false);
    host->tick();
    EXPECT_EQ(probes(), std::vector<s32>{7});
    EXPECT_EQ(take(), std::vector<uint16_t>{170}) << "its destroy event came while it ran, and was dropped";
    EXPECT_FALSE(BSObjectIsLive(o));
    EXPECT_EQ(g_pBSObjectListStart, nullptr);
    EXPECT_EQ(BSTimerPending(), 0);

    // The same from entry code: creation fails and hands out nothing.
    RecorderState dying{BS_NO_STATE, 0, {}, [](CodeBuilder& b) { destroy_self(b); }};
    ASSERT_TRUE(
        host->load_recorder("Stillborn", {RecorderMachine{0, 0, {dying}}, RecorderMachine{1, 0, {{}}}}));
    BSObject* out = nullptr;
    EXPECT_EQ(CreateBSObject("Stillborn", &out, nullptr, nullptr, nullptr), BS_OBJECT_DESTROYED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_pBSObjectListStart, nullptr);
}

TEST_F(ScriptObject, TheGameObjectIsHeldWeakly) {
    ASSERT_TRUE(host->load_simple_recorder("Owned", {}));
    ISceneNode node;
    auto* gameObject = new BSGO_Dummy;
    gameObject->SetSceneNode(&node);
    BSObject* o = host->create("Owned", nullptr, gameObject);
    EXPECT_EQ(o->m_pGameObject.Get(), gameObject);
    EXPECT_EQ(o->SceneNode(), &node);
    delete gameObject;
    EXPECT_EQ(o->m_pGameObject.Get(), nullptr);
    EXPECT_EQ(o->SceneNode(), nullptr);
    // Destroying the object detaches it from a game object that lives on.
    BSGO_Dummy survivor;
    BSObject* p = host->create("Owned", nullptr, &survivor);
    EXPECT_TRUE(survivor.HasObservers());
    host->destroy(p);
    EXPECT_FALSE(survivor.HasObservers());
}

} // namespace

namespace {

// A destructable's end: the script's request marks the node and tells the trigger's script (380) at
// once; the handle stays listed until the node's deferred destruction reaches its Destroy().
TEST_F(ScriptObject, DelayedDestructionOfADestructable) {
    shooter_test::ObjectPools pools;
    ASSERT_TRUE(host->load_simple_recorder("Watcher", {380}));
    BSObject* watcher = host->start("Watcher");
    ASSERT_NE(watcher, nullptr);
    TriggerObject trigger;
    shooter_test::FlexTrigger fields(trigger);
    fields.SetInt("eRuntimeBinding", 2);
    trigger.m_pScriptObject = watcher;

    ISceneNode* node = static_cast<ISceneNode*>(new (AllocateEnvModMechanic()) ISceneNode);
    auto* handle = new BSGO_Destructable;
    ASSERT_NE(handle, nullptr);
    handle->SetSceneNode(node);
    AddObjectToList(handle, &g_pBoxList);
    BSObject* own = host->create("Watcher", &trigger, handle);
    handle->m_pScriptObject = own;
    host->deliveries.clear();

    DelayDestroyObject(handle);
    EXPECT_EQ(own->m_iUniqueID, -1);
    ASSERT_EQ(host->deliveries.size(), 1u);
    EXPECT_EQ(host->deliveries[0].object, watcher);
    EXPECT_EQ(host->deliveries[0].event, BSGO_EVENT_OBJECT_DESTROYED);
    EXPECT_EQ(host->deliveries[0].sender, 0u);
    EXPECT_EQ(g_pBoxList, handle) << "still listed until the node's own Destroy";
    EXPECT_EQ(handle->GetSceneNode(), node) << "a node only marked stays reachable";

    // The node's deferred Destroy reaches the handle.
    handle->Destroy();
    EXPECT_EQ(g_pBoxList, nullptr);
    EXPECT_EQ(BSGOPoolAInUse(), 0);
    // Binding type 2: the node was ended in place and its memory went back to the environment-modifier
    // pool.
    CDestructorQueue::Reset();
    void* again = AllocateEnvModMechanic();
    EXPECT_EQ(again, static_cast<void*>(node));
    FreeEnvModMechanic(again);
}

} // namespace

namespace {

class TriggerEntrantNode : public IMovingSceneNode {
public:
    void GetPosition(CVector3& out) const override { out = position; }
    CVector3 position;
};

// A flexible trigger (a sphere of radius 2 at the origin, listed by both leaves of a tree split at
// y = 0) sees an entrant enter once, be activated, cross the split silently and leave once.
TEST_F(ScriptObject, AFlexibleTriggerSeesItsEntrantEnterActivateAndLeave) {
    ASSERT_TRUE(host->load_simple_recorder("Zone", {262, 263, 264}));
    BSObject* zone = host->start("Zone");
    ASSERT_NE(zone, nullptr);
    TriggerObject table[1];
    shooter_test::FlexTrigger fields(table[0]);
    fields.SetInt("VolumeType", 0).SetInt("Radius", std::bit_cast<int>(2.0f)).SetPosition(CVector3(0, 0, 0));
    table[0].m_pScriptObject = zone;
    ASSERT_TRUE(table[0].IsFlexible());

    BPDHeader header{};
    BPDHeader* savedHeader = g_pBPDHeader;
    TriggerObject* savedTable = g_pTriggerObjects;
    const int savedCount = g_pNumTriggers;
    g_pBPDHeader = &header;
    g_pTriggerObjects = table;
    g_pNumTriggers = 1;
    const auto tree = tools::property::write_two_leaf_tree(0.0f, {tools::property::prop_ref(1, 0)},
                                                           {tools::property::prop_ref(1, 0)});
    ASSERT_TRUE(PropTreeUseImage(tree.bytes.data(), static_cast<u32>(tree.bytes.size()), "test"));

    TriggerEntrantNode node;
    BSGO_Dummy handle;
    handle.SetSceneNode(&node);
    BSObject* own = host->create("Zone", nullptr, &handle);
    handle.m_pScriptObject = own;
    const u32 ownWord = static_cast<u32>(reinterpret_cast<uintptr_t>(own));
    auto step = [&](float x, float y) {
        host->deliveries.clear();
        node.position = CVector3(x, y, 0.0f);
        UpdateProximityTriggerState(&handle, false, false, false);
        std::vector<u16> events;
        for (const auto& d : host->deliveries) {
            EXPECT_EQ(d.object, zone);
            EXPECT_EQ(d.sender, ownWord) << "the entrant's script object sends";
            events.push_back(d.event);
        }
        return events;
    };
    EXPECT_EQ(step(5.0f, -5.0f), std::vector<u16>{});
    EXPECT_EQ(step(1.0f, -1.0f), std::vector<u16>{262});
    EXPECT_EQ(step(1.0f, -0.5f), std::vector<u16>{});
    host->deliveries.clear();
    TriggerActivateMessages(&handle, false);
    ASSERT_EQ(host->deliveries.size(), 1u);
    EXPECT_EQ(host->deliveries[0].event, PROX_EVENT_PLAYER_ACTIVATE);
    EXPECT_EQ(step(1.0f, 1.0f), std::vector<u16>{}) << "the next leaf lists the same trigger";
    EXPECT_EQ(step(2.0f, 0.0f), std::vector<u16>{}) << "on the sphere's surface: still inside";
    EXPECT_EQ(step(5.0f, 5.0f), std::vector<u16>{263});
    // A released script object is not tracked.
    own->m_iUniqueID = -1;
    EXPECT_EQ(step(0.0f, 0.0f), std::vector<u16>{});

    ReleasePropBSPTree();
    g_pBPDHeader = savedHeader;
    g_pTriggerObjects = savedTable;
    g_pNumTriggers = savedCount;
}

} // namespace
