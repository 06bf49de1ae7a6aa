// The game-object class tree: type queries, kinds, how events reach scripts, and two-step
// destruction through the pools.

#include "source/ai_script/bsobject.h"
#include "source/BOT/botobject.h"
#include "source/object/animobject.h"
#include "source/object/hierobject.h"
#include "source/object/tankobject.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/thrownobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/weapons/bullet.h"
#include "source/weapons/weapon.h"
#include "tests/object/object_fixture.h"
#include "tools/script/script_host.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using object_test::ObjectTest;

// The scene-node queries, each with its const twin, as bits of a mask.
enum Query : unsigned {
    // Each query owns one bit, so a single comparison of masks in the table test finds both a
    // missing answer and one too many. A new query needs a free bit here and a matching check in
    // Answers.
    Q_MOVING = 1u << 0,
    Q_STATIC = 1u << 1,
    Q_HIER = 1u << 2,
    Q_WORLD = 1u << 3,
    Q_ANIM = 1u << 4,
    Q_SOLDIER = 1u << 5,
    Q_PLAYER = 1u << 6,
    Q_ANIMATED_PLAYER = 1u << 7,
    Q_PLAYER_WEAPON = 1u << 8,
    Q_BULLET = 1u << 9,
    Q_BOT = 1u << 10,
    // The static objects' own queries.
    Q_THROWN = 1u << 11,
    Q_WEAPON = 1u << 12,
    Q_TANK = 1u << 13,
};

// The mask of queries that answer; every answer must be the node itself (except `selfExcept`), and
// the const twin must answer the same.
unsigned Answers(ISceneNode& node, unsigned selfExcept, std::string& faults) {
    // Calls made through this reference pick the const overloads, which is how both twins of a
    // query are asked about the same object.
    const ISceneNode& c = node;
    unsigned mask = 0;
    // Answers are compared as plain addresses. A query therefore passes the identity check when
    // the derived class and its ISceneNode base start at the same address. A null answer leaves
    // its bit clear and is no fault, as long as the const twin is null too.
    auto check = [&](unsigned bit, const void* answer, const void* constAnswer, const void* self) {
        if (answer != constAnswer) faults += " const twin of bit " + std::to_string(bit) + " differs;";
        if (!answer) return;
        mask |= bit;
        if (!(selfExcept & bit) && answer != self)
            faults += " bit " + std::to_string(bit) + " is not itself;";
    };
    check(Q_MOVING, node.AsMovingNode(), c.AsMovingNode(),
          static_cast<IMovingSceneNode*>(node.AsMovingNode()));
    check(Q_STATIC, node.AsStaticObject(), c.AsStaticObject(), &node);
    check(Q_HIER, node.AsHierObject(), c.AsHierObject(), &node);
    check(Q_WORLD, node.AsWorldObject(), c.AsWorldObject(), &node);
    check(Q_ANIM, node.AsAnimObject(), c.AsAnimObject(), &node);
    check(Q_SOLDIER, node.AsSoldierObject(), c.AsSoldierObject(), &node);
    check(Q_PLAYER, node.AsPlayerObject(), c.AsPlayerObject(), &node);
    check(Q_ANIMATED_PLAYER, node.AsAnimatedPlayerObject(), c.AsAnimatedPlayerObject(), &node);
    check(Q_PLAYER_WEAPON, node.AsPlayerWeaponObject(), c.AsPlayerWeaponObject(), &node);
    check(Q_BULLET, node.AsBullet(), c.AsBullet(), &node);
    check(Q_BOT, node.AsBotObject(), c.AsBotObject(), &node);
    // These three have no bit because no class in the table may answer them, so an answer here is
    // a fault whatever the row expects.
    if (node.AsLight() || node.AsProjector() || node.AsCollisionVolume())
        faults += " a light/projector/volume answer;";
    // The remaining queries are asked through CStaticObject, so they can be put only to a node
    // that has answered the static query. They are not compared with a const twin.
    if (CStaticObject* object = node.AsStaticObject()) {
        auto own = [&](unsigned bit, const void* answer) {
            if (!answer) return;
            mask |= bit;
            if (answer != static_cast<ISceneNode*>(object))
                faults += " bit " + std::to_string(bit) + " is not itself;";
        };
        own(Q_THROWN, object->AsThrownObject());
        own(Q_WEAPON, object->AsWeaponObject());
        own(Q_TANK, object->AsHierTankObject());
    }
    return mask;
}

class ClassTree : public ObjectTest {};

// The masks must match exactly, so each row lists the queries of the base classes too.
// CAnimatedPlayer, for example, has to give moving 1, anim 16, soldier 32 and animated player 128,
// together 177.
TEST_F(ClassTree, EachClassAnswersItsOwnQueriesAndThoseOfItsBases) {
    // Declared before the table because one row's lambda captures it by reference and hands its
    // address to the part it makes.
    CAnimObject carried;
    struct Row {
        const char* name;
        // A function instead of a ready object, so that an object exists just while its own row is
        // being checked.
        std::function<ISceneNode*()> make;
        unsigned answers;
        int kind; // GetObjectType, -1 for classes without one
    };
    // Static objects answer the moving query as well, so the two bits go together in every static
    // row.
    constexpr unsigned STATIC = Q_MOVING | Q_STATIC;
    const Row rows[] = {
        {"CAnimObject", [] { return new CAnimObject; }, Q_MOVING | Q_ANIM, -1},
        {"CSoldierObject", [] { return new CSoldierObject; }, Q_MOVING | Q_ANIM | Q_SOLDIER, -1},
        {"CAnimatedPlayer", [] { return new CAnimatedPlayer; },
         Q_MOVING | Q_ANIM | Q_SOLDIER | Q_ANIMATED_PLAYER, -1},
        {"CBotObject", [] { return new CBotObject; }, Q_MOVING | Q_ANIM | Q_SOLDIER | Q_BOT, -1},
        {"CPlayerWeaponObject", [] { return new CPlayerWeaponObject; }, Q_MOVING | Q_ANIM | Q_PLAYER_WEAPON,
         -1},
        {"CStaticObject", [] { return new CStaticObject; }, STATIC, 0},
        {"CAttachableObject", [] { return new CAttachableObject; }, STATIC, 1},
        {"CHierObject", [] { return new CHierObject; }, STATIC | Q_HIER, 8},
        {"CHierAnimObject",
         [&carried] {
             auto* part = new CHierAnimObject;
             // The part answers the anim query with this pointer. Without this line the Q_ANIM bit
             // of the row would be missing, as the empty part at the end of the test shows.
             part->m_pAnimObject = &carried;
             return part;
         },
         STATIC | Q_HIER | Q_ANIM, 8},
        {"CTankObject", [] { return new CTankObject; }, STATIC | Q_HIER | Q_TANK, 8},
        {"CThrownObject", [] { return new CThrownObject; }, STATIC | Q_THROWN, 4},
        {"CWeapon", [] { return new CWeapon; }, STATIC | Q_WEAPON, 0},
        {"CPlayerObject", [] { return new CPlayerObject; }, Q_MOVING | Q_PLAYER, -1},
        {"CBullet", [] { return new CBullet; }, Q_MOVING | Q_BULLET, -1},
        {"CWorldObject", [] { return new CWorldObject; }, Q_WORLD, -1},
    };
    for (const Row& row : rows) {
        std::unique_ptr<ISceneNode> node(row.make());
        std::string faults;
        const bool hierAnim = std::string(row.name) == "CHierAnimObject";
        // The carried object has another address than the part, so the identity check is waived
        // for that one bit. The exact address is tested separately further down.
        EXPECT_EQ(Answers(*node, hierAnim ? Q_ANIM : 0u, faults), row.answers) << row.name;
        EXPECT_EQ(faults, "") << row.name;
        // The rows with -1 are those without the static bit. AsStaticObject gives null for them,
        // so the kind must not be asked.
        if (row.kind >= 0) {
            EXPECT_EQ(node->AsStaticObject()->GetObjectType(), row.kind) << row.name;
        }
        if (hierAnim) {
            EXPECT_EQ(node->AsAnimObject(), &carried) << "the carried object, not the hierarchy member";
        }
    }
    CHierAnimObject empty;
    EXPECT_EQ(empty.AsAnimObject(), nullptr) << "a part that carries nothing";
}

// Soldiers and tanks return their own link, while a plain animated object and a plain hierarchy
// give null. A tank is a hierarchy object too, so its link comes from the tank class and not from
// the hierarchy base.
TEST_F(ClassTree, TheAILinkOfSoldiersAndTanks) {
    CSoldierObject soldier;
    CTankObject tank;
    CAnimObject plain;
    auto* ai = reinterpret_cast<CAIObject*>(&plain); // only compared
    soldier.m_pAIObject = ai;
    tank.m_pAIObject = ai;
    EXPECT_EQ(soldier.GetAIObject(), ai);
    EXPECT_EQ(tank.GetAIObject(), ai);
    EXPECT_EQ(plain.GetAIObject(), nullptr);
    EXPECT_EQ(CHierObject().GetAIObject(), nullptr);
}

// A script class that records event 77 in its one state.
class Routing : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        ASSERT_TRUE(host.load_simple_recorder("Recorder", {77}));
        script = host.start("Recorder");
        ASSERT_NE(script, nullptr);
        // Clearing comes last, so the counts in the tests start from zero whatever starting the
        // script has recorded.
        host.deliveries.clear();
    }
    tools::script::ScriptHost host;
    // Obtained from the host, which has to stay alive for as long as this pointer is used.
    BSObject* script = nullptr;
};

TEST_F(Routing, AnAnimatedObjectDeliversSceneNodeEventsCutTo16Bits) {
    CAnimObject object;
    // The event is sent through the base reference, so the scene-node operation with its wider
    // event number is the one under test.
    ISceneNode& node = object;
    node.TriggerScriptEvent(77, nullptr, true);
    EXPECT_TRUE(host.deliveries.empty()) << "no script object: nothing happens";
    object.SetScript(script);
    // 0x10000 + 77 is 65613. Its low 16 bits are 77, the number the recorder listens for, so the
    // delivery shows that the upper bits were dropped before the script was asked.
    node.TriggerScriptEvent(0x10000 + 77, nullptr, true);
    ASSERT_EQ(host.deliveries.size(), 1u);
    EXPECT_EQ(host.deliveries[0].event, 77);
    EXPECT_EQ(host.deliveries[0].object, script);
}

TEST_F(Routing, AStaticObjectHearsOnlyItsOwnEvents) {
    for (auto make : std::vector<std::function<CStaticObject*()>>{[] { return new CStaticObject; },
                                                                  [] { return new CTankObject; },
                                                                  [] { return new CThrownObject; }}) {
        std::unique_ptr<CStaticObject> object(make());
        object->SetScript(script);
        // One host serves all three objects, so deliveries left from the previous pass would spoil
        // the count of one below.
        host.deliveries.clear();
        // Two operations share this name. The cast picks the one of the scene node, and the later
        // call on the object itself, with an unsigned short, picks the one of the static object.
        static_cast<ISceneNode&>(*object).TriggerScriptEvent(77, nullptr, true);
        EXPECT_TRUE(host.deliveries.empty()) << "the scene-node operation keeps its silent default";
        object->TriggerScriptEvent(static_cast<unsigned short>(77), nullptr, true);
        ASSERT_EQ(host.deliveries.size(), 1u);
        EXPECT_EQ(host.deliveries[0].event, 77);
    }
}

class Destruction : public ObjectTest {
protected:
    void TearDown() override {
        // The pools belong to global factories and would carry over into the next test, so they
        // are shut down here before the base fixture cleans up.
        g_AnimObjFactory.Shutdown();
        CStaticObjectFactory::Shutdown();
        ObjectTest::TearDown();
    }
};

TEST_F(Destruction, AMarkedStaticObjectLeavesTheSceneAndItsScriptAndIsFreedByTheQueue) {
    tools::script::ScriptHost host;
    ASSERT_TRUE(host.load_simple_recorder("Recorder", {77}));
    BSObject* script = host.start("Recorder");
    CGameObjectFactory& pool = CStaticObjectFactory::m_StaticObjectFactory;
    ASSERT_TRUE(pool.Init(sizeof(CStaticObject), 2, 0.0f));
    CStaticObject* object = pool.AllocateGameObject<CStaticObject>();
    object->SetScript(script);
    CScene scene;
    scene.Add(*object);
    // A weak pointer shows the moment of destruction: it still gives the object after marking and
    // turns null once the destructor has run.
    WeakPtr<ISceneNode> weak(object);
    // Marking works in two stages. The object leaves the scene and its script's id becomes -1 at
    // once, while its memory stays in the pool, with the used count still 1, until the queue has
    // run once.
    object->MarkForDestruction(1);
    EXPECT_EQ(scene.NumNodes(), 0);
    EXPECT_EQ(script->m_iUniqueID, -1) << "scripts holding the id no longer find it";
    EXPECT_EQ(weak.Get(), object) << "cleared only when the object is destroyed";
    EXPECT_EQ(pool.GetUsedCount(), 1);
    CDestructorQueue::Execute();
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(pool.GetUsedCount(), 0) << "given back to the static-object factory";
}

// The counters are static because they are read after the object is gone. Shutdown only counts
// here and does not call the base version.
struct Watched : CAnimObject {
    static int shutdowns, destroyed;
    void Shutdown() override { ++shutdowns; }
    ~Watched() override { ++destroyed; }
};
int Watched::shutdowns = 0;
int Watched::destroyed = 0;

TEST_F(Destruction, AMarkedAnimatedObjectIsShutDownAndFreedByItsFactory) {
    // Static counters keep their values when the test is repeated in the same process, so they
    // start from zero here.
    Watched::shutdowns = Watched::destroyed = 0;
    CGameObjectFactory& pool = g_AnimObjFactory.AnimObjectPool();
    // The block size is that of the derived class, because that is what is constructed in the
    // pool.
    ASSERT_TRUE(pool.Init(sizeof(Watched), 2, 0.0f));
    Watched* object = pool.AllocateGameObject<Watched>();
    CScene scene;
    scene.Add(*object);
    WeakPtr<ISceneNode> weak(object);
    // With a delay of 2 the first run of the queue leaves the object alive and the second destroys
    // it. It has left the scene's list of animated objects before either run.
    object->MarkForDestruction(2);
    EXPECT_EQ(scene.NumAnimObjects(), 0);
    CDestructorQueue::Execute();
    EXPECT_EQ(weak.Get(), object) << "two frames";
    CDestructorQueue::Execute();
    EXPECT_EQ(weak.Get(), nullptr);
    // One shutdown and one destruction: a count of 2 would mean that the object was released
    // twice, a count of 0 that a step was skipped.
    EXPECT_EQ(Watched::shutdowns, 1);
    EXPECT_EQ(Watched::destroyed, 1);
    EXPECT_EQ(pool.GetUsedCount(), 0);
    // The text searched for stops before the address itself, which differs from run to run.
    EXPECT_EQ(Said("*** Animation Object Factory Release, addr: 0x"), 1u);
}

} // namespace
