// The attachment built-ins through the built-in harness: props taken into a soldier's hands and let
// go, carriers passing events to what they carry, props found by id, waypoint pins, and rows whose
// objects are of the wrong class.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/object/animobject.h"
#include "source/object/attachableobject.h"
#include "source/object/gameobject.h"
#include "source/object/hierobject.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/weapons/weapon.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/flex_trigger.h"
#include "tools/anim/soldier_character.h"

#include <cmath>
#include <memory>

namespace attach_builtins_test {

using shooter_test::BuiltinHarness;
using shooter_test::FlexTrigger;
using tools::script::RecorderMachine;
using tools::script::RecorderState;

// The "Held" script handles this event, so a passed event shows up in host->deliveries.
constexpr unsigned short kPassedEvent = 77;

s32 sword(const void* p) {
    return static_cast<s32>(scripttest::word(p));
}

// Make() creates nodes the fixture owns, and Place() gives a node a script object that the rows
// can name by its word. The cases then call the built-ins directly and look at the scene, the
// carrier's child handles or the deliveries. The soldier comes from a pool and is shut down before
// the other nodes, because it may still hold some of them.
class AttachBuiltins : public scripttest::ObjectTest {
public:
    // A scene node with a script object of its own (a trigger with "ID" `id`) through a handle.
    struct Placed {
        // The script object is started with pointers to this handle and trigger, so a Placed is
        // kept on the heap and must not move.
        BSGO_Dummy handle;
        TriggerObject trigger;
        // Wraps the trigger above and is declared after it, so it is destroyed first.
        std::unique_ptr<FlexTrigger> flex;
        BSObject* script = nullptr;
    };

    void SetUp() override {
        ObjectTest::SetUp();
        CDestructorQueue::Init();
        CDestructorQueue::Reset();
        RecorderState root;
        root.handlers = {scripttest::on(kPassedEvent)};
        ASSERT_TRUE(host->load_recorder("Held", {RecorderMachine{0, 0, {root}}}));
        m_skeleton = tools::anim::SoldierSkeletonObject();
        ASSERT_TRUE(m_pool.Init(sizeof(CSoldierObject), 2, 0.0f));
        soldier = m_pool.AllocateGameObject<CSoldierObject>();
        ASSERT_NE(soldier, nullptr);
        soldier->GetSkeletonObject().Bind(Norv::Character::SkeletonData::FromLoader(
            "soldier", Norv::PrismLoader::LoadFromMemory(m_skeleton.data(), unsigned(m_skeleton.size()), nullptr)));
        soldier->Init();
        // The prop lists are global. They are saved and emptied so a search finds only the props
        // of the case, and TearDown puts them back.
        m_savedBoxes = g_pBoxList;
        m_savedTanks = g_pTankList;
        g_pBoxList = g_pTankList = nullptr;
    }
    void TearDown() override {
        // The soldier first: letting go of what it holds puts props back into the scene.
        m_pool.Shutdown();
        // Nodes still in the scene are taken out before the fixture frees them. Those a case never
        // added, or that were attached, have no scene and are skipped.
        for (auto& node : m_nodes)
            if (node->GetScene()) g_scene.Remove(*node);
        // Undoes the link made in Place(), which exists only for static objects, while handles and
        // nodes are both still alive.
        for (auto& p : m_placed)
            if (ISceneNode* node = p->handle.GetSceneNode())
                if (CStaticObject* object = node->AsStaticObject()) object->SetScript(nullptr);
        CDestructorQueue::Reset();
        g_pBoxList = m_savedBoxes;
        g_pTankList = m_savedTanks;
        CSoldierObject::ResetClassPartitions();
        ObjectTest::TearDown();
    }

    // A node the fixture owns: it outlives the test body, the scene and the soldier.
    template <typename T> T& Make() {
        // The nodes are held by pointer, so the reference returned stays valid when more are made.
        // The cast holds because the last entry is the T just created.
        m_nodes.push_back(std::make_unique<T>());
        return static_cast<T&>(*m_nodes.back());
    }

    // The node must outlive the Placed, whose handle points to it. Pass false for inScene when a
    // row should work on a node without it being in the scene.
    BSObject* Place(ISceneNode* node, int id = 0, bool inScene = true) {
        auto p = std::make_unique<Placed>();
        p->flex = std::make_unique<FlexTrigger>(p->trigger);
        p->flex->SetInt("ID", id);
        p->handle.SetSceneNode(node);
        p->script = host->start("Held", &p->trigger, &p->handle);
        // The link has to run both ways: the handle leads from script to node, and this leads back
        // from node to script.
        if (CStaticObject* object = node->AsStaticObject()) object->SetScript(p->script);
        if (inScene) {
            g_scene.Add(*node);
            m_inScene.push_back(node);
        }
        m_placed.push_back(std::move(p));
        return m_placed.back()->script;
    }
    BSGO_Basic* Handle(BSObject* script) { return script->m_pGameObject.Get(); }

    // The row with its arguments, `node` as the current object's node; the result word or 0.
    s32 call(BSBuiltInFunction f, const std::vector<s32>& args, bool result, void* node = nullptr,
             BSObject* self = nullptr) {
        // The last argument is only a slot when a result is wanted: {word, 0} is 1 parameter in 2
        // slots. `node` and `self` are two ways to say who runs the row; a case passes whichever
        // the built-in reads.
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, static_cast<s16>(result ? n - 1 : n), n, self, node));
        EXPECT_EQ(h.depth(), result ? 1 : 0);
        return result ? h.result() : 0;
    }

    CSoldierObject* soldier = nullptr;
    std::vector<std::unique_ptr<ISceneNode>> m_nodes; // destroyed after the handles below
    std::vector<ISceneNode*> m_inScene;
    std::vector<std::unique_ptr<Placed>> m_placed;

private:
    CGameObjectFactory m_pool;
    std::vector<u8> m_skeleton;
    BSGO_Basic* m_savedBoxes = nullptr;
    BSGO_Basic* m_savedTanks = nullptr;
};

TEST_F(AttachBuiltins, SoldiersTakePropsIntoTheirHands) {
    CStaticObject* props[5];
    BSObject* words[5];
    for (int i = 0; i < 5; ++i) {
        props[i] = &Make<CStaticObject>();
        // Ids run from 10 to 14, so props[1] is the prop 11 named in the report below.
        words[i] = Place(props[i], 10 + i);
    }

    // Hand 2 takes nothing, but the prop leaves the scene all the same.
    call(BIFunc_AttachToSoldier, {sword(words[0]), 2, 0}, false, soldier);
    EXPECT_EQ(props[0]->GetScene(), nullptr);
    EXPECT_EQ(soldier->GetAttachedObjectAt("lt_hand"), nullptr);
    EXPECT_EQ(soldier->GetAttachedObjectAt("rt_hand"), nullptr);

    // A free right hand first, then the left, then none.
    EXPECT_EQ(call(BIFunc_AttachToSoldierEmptyHand, {sword(words[1]), 0}, true, soldier), 1);
    EXPECT_EQ(soldier->GetAttachedObjectAt("rt_hand"), props[1]);
    EXPECT_EQ(props[1]->GetScene(), nullptr);
    // The answer tells which hand took the prop: 1 for the right, 0 for the left and -1 for
    // neither.
    EXPECT_EQ(call(BIFunc_AttachToSoldierEmptyHand, {sword(words[2]), 0}, true, soldier), 0);
    EXPECT_EQ(soldier->GetAttachedObjectAt("lt_hand"), props[2]);
    EXPECT_EQ(call(BIFunc_AttachToSoldierEmptyHand, {sword(words[3]), 0}, true, soldier), -1);
    EXPECT_NE(props[3]->GetScene(), nullptr) << "a prop no hand took stays";

    // A prop already held (out of the scene) is reported with its id.
    reports().clear();
    // Both hands are full as well, so -1 alone would not show why the prop was refused; the report
    // does.
    EXPECT_EQ(call(BIFunc_AttachToSoldierEmptyHand, {sword(words[1]), 0}, true, soldier), -1);
    EXPECT_NE(reports().find("Prop 11 has already been attached or destroyed"), std::string::npos) << reports();

    // A current object that is no soldier takes nothing and leaves the prop where it is.
    CStaticObject& notASoldier = Make<CStaticObject>();
    // One prop goes through three rows. It must still be in the scene at the end, unlike the prop
    // given to hand 2 above.
    EXPECT_EQ(call(BIFunc_AttachToSoldierEmptyHand, {sword(words[4]), 0}, true, &notASoldier), -1);
    call(BIFunc_AttachToSoldier, {sword(words[4]), 1, 0}, false, &notASoldier);
    call(BIFunc_AttachToAnimObject, {sword(words[4]), 0, 0}, false, &notASoldier);
    EXPECT_NE(props[4]->GetScene(), nullptr);
}

TEST_F(AttachBuiltins, DetachedWeaponsFallAndDroppedPropsAreDestroyed) {
    CWeapon& gun = Make<CWeapon>();
    g_scene.Add(gun);
    m_inScene.push_back(&gun);
    char gunPlace[] = "JO_gun";
    ASSERT_TRUE(soldier->AttachObject(&gun, gunPlace, 0));
    CStaticObject& prop = Make<CStaticObject>();
    BSObject* propScript = Place(&prop, 3);
    char propPlace[] = "JO_prop";
    ASSERT_TRUE(soldier->AttachObject(&prop, propPlace, 0));
    BSGO_Dummy soldierHandle;
    soldierHandle.SetSceneNode(soldier);
    // The Soldier_ row is called without a current object and finds the soldier through this
    // script object.
    BSObject* soldierScript = host->start("Held", nullptr, &soldierHandle);

    call(BIFunc_DetachFromSoldier, {7, 1}, false, soldier); // no such place
    // Place 2 is "JO_gun" and place 3 is "JO_prop". The last argument says whether the object is
    // kept: 1 puts the gun back into the scene, falling, and 0 gives the prop up.
    call(BIFunc_DetachFromSoldier, {2, 1}, false, soldier);
    EXPECT_EQ(soldier->GetAttachedObjectAt("JO_gun"), nullptr);
    EXPECT_EQ(gun.GetScene(), &g_scene) << "kept: back in the scene";
    EXPECT_TRUE(gun.IsFalling());

    const s32 id = propScript->m_iUniqueID;
    // The id must be valid beforehand, or finding -1 after the detach would prove nothing.
    ASSERT_GE(id, 0);
    call(BIFunc_Soldier_DetachFromSoldier, {sword(soldierScript), 3, 0}, false);
    EXPECT_EQ(soldier->GetAttachedObjectAt("JO_prop"), nullptr);
    EXPECT_EQ(propScript->m_iUniqueID, -1) << "not kept: its game object is destroyed later";
    CDestructorQueue::Reset();
}

TEST_F(AttachBuiltins, CarriersPassEventsToWhatTheyCarryInHandleOrder) {
    CAttachableObject& carrier = Make<CAttachableObject>();
    BSObject* carrierScript = Place(&carrier);
    CStaticObject &first = Make<CStaticObject>(), &second = Make<CStaticObject>();
    BSObject* firstScript = Place(&first);
    BSObject* secondScript = Place(&second);
    // The second prop is attached first and gets handle 0, so handle order differs from the order
    // the props were made in and the check below can tell them apart.
    call(BIFunc_AttachToProp, {sword(secondScript), 5, 0, sword(carrierScript)}, false);
    call(BIFunc_AttachToProp, {0, 6, 0, sword(carrierScript)}, false, &first); // 0: the current object
    ASSERT_EQ(carrier.GetChild(0), &second);
    ASSERT_EQ(carrier.GetChild(1), &first);
    host->deliveries.clear();
    // No tick follows: the events must have been delivered by the time the row returns.
    call(BIFunc_SendEventToAllAttached, {sword(carrierScript), kPassedEvent}, false);
    ASSERT_EQ(host->deliveries.size(), 2u) << "immediately";
    EXPECT_EQ(host->deliveries[0].object, secondScript);
    EXPECT_EQ(host->deliveries[1].object, firstScript);

    // A hierarchy carries too but passes nothing on.
    CHierObject& hier = Make<CHierObject>();
    // The hierarchy is its own root at index 0, which is the part the rider is attached to.
    hier.Init(&hier, 0, 0, 0, CVector3());
    BSObject* hierScript = Place(&hier, 0, false);
    CStaticObject& rider = Make<CStaticObject>();
    BSObject* riderScript = Place(&rider);
    call(BIFunc_AttachToHierObject, {sword(riderScript), sword(hierScript), 0, 9}, false);
    ASSERT_EQ(hier.GetChild(0), &rider);
    host->deliveries.clear();
    call(BIFunc_SendEventToAllAttached, {sword(hierScript), kPassedEvent}, false);
    EXPECT_TRUE(host->deliveries.empty());

    // Detaching one, then all.
    call(BIFunc_DetachFromProp, {sword(secondScript), sword(carrierScript)}, false);
    // Handle 0 becomes empty; the prop at handle 1 does not move down into it.
    EXPECT_EQ(carrier.GetChild(0), nullptr);
    // The carrier is passed as the current script object here, since there is no node.
    call(BIFunc_DetachAllFromProp, {0}, false, nullptr, carrierScript); // 0: the current script object
    EXPECT_EQ(carrier.GetFirstChildHandle(), -1);
}

TEST_F(AttachBuiltins, ThePlayerRidesAPropAndItsDisplayFadesInOnceWhenItGetsOff) {
    CPlayerObject& player = Make<CPlayerObject>();
    g_scene.AddPlayer(&player);
    CAttachableObject& carrier = Make<CAttachableObject>();
    BSObject* carrierScript = Place(&carrier);
    // The carrier is the last argument in this row, but the only one when the player gets off.
    call(BIFunc_AttachPlayerToProp, {4, 1, 0}, false, nullptr, carrierScript); // 0: the current script object
    ASSERT_EQ(carrier.GetChild(0), &player);
    call(BIFunc_DetachPlayerFromProp, {sword(carrierScript)}, false);
    EXPECT_EQ(carrier.GetFirstChildHandle(), -1);
    // Getting off starts the fade-in timer at 1.0.
    EXPECT_EQ(player.m_hud.m_fFadeInTimer, 1.0f);
    // A fade-in already running is not restarted.
    player.m_hud.m_fFadeInTimer = 0.4f;
    call(BIFunc_AttachPlayerToProp, {4, 0, sword(carrierScript)}, false);
    call(BIFunc_DetachPlayerFromProp, {sword(carrierScript)}, false);
    EXPECT_EQ(player.m_hud.m_fFadeInTimer, 0.4f);
    // The scene lets go of the player before the fixture destroys it.
    g_scene.Reset();
}

TEST_F(AttachBuiltins, WrongClassesDoNothing) {
    // A carrier that is a plain static object, and a hierarchy word that names no hierarchy.
    CStaticObject &plain = Make<CStaticObject>(), &prop = Make<CStaticObject>();
    BSObject* plainScript = Place(&plain);
    BSObject* propScript = Place(&prop);
    // The two rows take different arguments: attaching needs the prop, a place, a flag and the
    // carrier, detaching just the prop and the carrier. Both must ignore a carrier that cannot
    // carry.
    for (BSBuiltInFunction f : {BIFunc_AttachToProp, BIFunc_DetachFromProp})
        call(f, f == BIFunc_AttachToProp ? std::vector<s32>{sword(propScript), 1, 0, sword(plainScript)}
                                         : std::vector<s32>{sword(propScript), sword(plainScript)},
             false);
    call(BIFunc_DetachAllFromProp, {sword(plainScript)}, false);
    call(BIFunc_AttachToHierObject, {sword(propScript), sword(plainScript), 0, 1}, false);
    CHierObject& hier = Make<CHierObject>();
    hier.Init(&hier, 0, 0, 0, CVector3());
    BSObject* hierScript = Place(&hier, 0, false);
    for (s32 part : {1, 20, -1}) // empty entry, past the table, negative
        call(BIFunc_AttachToHierObject, {sword(propScript), sword(hierScript), part, 1}, false);
    // The prop and the hierarchy are both valid in this loop, so the part number alone is the
    // reason nothing was attached.
    EXPECT_EQ(hier.GetFirstChildHandle(), -1);
    // Anim rows on a static object.
    call(BIFunc_AttachToWaypoint, {sword(propScript), sword(plainScript), 2}, false);
    call(BIFunc_DetachFromWaypoint, {0}, false, &prop);
    call(BIFunc_AttachAndAlignToProp, {0, 1, sword(plainScript)}, false, &prop);
    // A refused attachment must also leave the prop in the scene.
    EXPECT_NE(prop.GetScene(), nullptr);
}

TEST_F(AttachBuiltins, PropsAreFoundByIdNearestFirstBoxesBeforeTanks) {
    struct Prop {
        BSObject* script = nullptr;
    };
    // Props stand on the y axis and self is at the origin, so y is the distance from self. They
    // are not added to the scene, since the search goes through the two lists.
    auto place = [&](Prop& p, int id, float y, BSGO_Basic** list) {
        CStaticObject& node = Make<CStaticObject>();
        node.SetPosition(CVector3(0.0f, y, 0.0f));
        p.script = Place(&node, id, false);
        AddObjectToList(Handle(p.script), list);
    };
    Prop self, box10, tank5, farBox, farTank, twin;
    // Self shares id 7 with twin, which lets the cases check that the searching prop is left out.
    place(self, 7, 0.0f, &g_pBoxList);
    place(box10, 5, 10.0f, &g_pBoxList);
    place(tank5, 5, 5.0f, &g_pTankList);
    place(farBox, 6, 1000.0f, &g_pBoxList);
    place(farTank, 6, 999.0f, &g_pTankList);
    place(twin, 7, 20.0f, &g_pBoxList);
    const struct {
        int id;
        // For id 5 the box at 10 wins over the nearer tank at 5. For id 6 the box at exactly 1000
        // is out of reach, so the tank at 999 is taken. For id 7 self is passed over and twin
        // found, and id 8 matches nothing and gives 0.
        const Prop* found;
    } cases[] = {{5, &box10}, {6, &farTank}, {7, &twin}, {8, nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(call(BIFunc_GetPropById, {c.id, 0}, true, nullptr, self.script), c.found ? sword(c.found->script) : 0)
            << c.id;
    // The reference is never its own answer.
    EXPECT_EQ(call(BIFunc_GetPropById, {7, sword(twin.script)}, true), sword(self.script));
}

TEST(WaypointPins, TurnsAboutTheWaypointsOwnUpAxis) {
    CMatrix waypoint;
    // The half radian keeps front and right off the world's axes, so a turn that used fixed
    // directions would fail.
    waypoint.BuildRotZ(0.5f);
    waypoint.SetPos(CVector3(3, 4, 5));
    const CVector3 front = waypoint.GetFront(), right = waypoint.GetRight();
    // Turn 2 faces backwards, 3 to the waypoint's right and 4 to its left. Other numbers, such as
    // 0 and 9, keep its own facing.
    const struct {
        int turn;
        CVector3 front;
    } cases[] = {{2, front * -1.0f}, {3, right}, {4, right * -1.0f}, {0, front}, {9, front}};
    for (const auto& c : cases) {
        const CMatrix m = WaypointPinMatrix(waypoint, c.turn);
        const CVector3 f = m.GetFront(), p = m.GetPos();
        EXPECT_NEAR(f.x, c.front.x, 1e-5f) << c.turn;
        EXPECT_NEAR(f.y, c.front.y, 1e-5f) << c.turn;
        EXPECT_NEAR(f.z, c.front.z, 1e-5f) << c.turn;
        // Turning must not move the pin, so the position is compared exactly, while the directions
        // get a tolerance for rounding.
        EXPECT_EQ(p.x, 3.0f);
        EXPECT_EQ(p.z, 5.0f);
    }
}

} // namespace attach_builtins_test
