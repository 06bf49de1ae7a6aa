// The object built-ins over a written level with a soldier, a prop, an animated mechanic, a two-part
// tank, particle systems and a projector kind: children by kind, their destruction, the
// hierarchy rows, attachments, script data, cookies, the soldiers' exemption and face state, and
// the number rows.
// Handles of destroyed objects and targets of the wrong class do nothing and leave 0.

#include "tests/object/factory_fixture.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/projector.h"
#include "source/game_logic/gameloop.h"
#include "source/object/soldierobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/particle_defs.h"
#include "tools/script/script_host.h"
#include "tools/world/projector_writer.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace creation_builtins_test {

using namespace factory_test;

// Names scripts pass; the level's records are keyed by their CRCs.
char g_soldierName[] = "TestSoldier";
// Given as a path, while the level's record is keyed by the CRC of TestProp. The lookup has to
// drop the folder and the extension to find it.
char g_propName[] = "data\\TestProp.msh";
char g_tankName[] = "TestTank";
char g_animName[] = "TestAnim";
// Used for two kinds of children: the particle effect and the projector are both found under this
// name.
char g_shadowName[] = "npcshadow";
char g_unknownName[] = "NoSuchThing";

// The 32-bit word by which a script would name this address, for building arguments and comparing
// results.
s32 word_of(const void* p) {
    return static_cast<s32>(ptr32<const void>(p).word());
}

class CreationBuiltins : public Factories {
protected:
    void SetUp() override {
        Factories::SetUp();
        host = std::make_unique<tools::script::ScriptHost>();
        ASSERT_TRUE(host->load_simple_recorder("Child", {41, 42}));
        ASSERT_TRUE(host->load_simple_recorder("Owner", {380, 232}));
        g_bInMultiplayerMode = 0;
        g_scene.Reset();
        // The built-ins work on the global trigger table, so the test's own table is put in its
        // place. The old pointer and count are kept for TearDown.
        m_previousTable = g_pTriggerObjects;
        m_previousCount = g_pNumTriggers;
        g_pTriggerObjects = m_table;
        g_pNumTriggers = 0;
        ClearGermanCreationQueue();
        g_numActiveSoldiers = 0;
        // A cap above the count of active soldiers lets soldiers be created. One test lowers it to
        // the current count to see creation refused.
        g_maxActiveSoldiers = 5;
        // Names reach the built-ins as script words, so the memory they lie in is registered as a
        // script region. The length includes the terminating zero.
        for (char* name : {g_soldierName, g_propName, g_tankName, g_animName, g_shadowName, g_unknownName})
            BSRegisterScriptRegion(name, static_cast<u32>(std::strlen(name) + 1), false, "test name");
    }
    void TearDown() override {
        for (char* name : {g_soldierName, g_propName, g_tankName, g_animName, g_shadowName, g_unknownName})
            BSUnregisterScriptRegion(name);
        // Destroy takes the object off the head of its list, and the loop relies on that to end.
        // The lists are emptied while the scene and the factories are still there.
        for (BSGO_Basic** list : {&g_pGermanList, &g_pTankList, &g_pAnimatedMechList, &g_pBoxList})
            while (*list)
                (*list)->Destroy();
        CProjector::ShutdownClass();
        particle_test::ClearDefs();
        g_scene.Reset();
        CDestructorQueue::Reset();
        ClearGermanCreationQueue();
        g_numActiveSoldiers = g_maxActiveSoldiers = 0;
        // The global pointer goes back to the old table before the fixture and its own table are
        // destroyed.
        g_pTriggerObjects = m_previousTable;
        g_pNumTriggers = m_previousCount;
        m_flex.clear();
        // The script host is created after the base SetUp, so it is released before the base
        // TearDown.
        host.reset();
        Factories::TearDown();
    }

    // Writes one record for each kind of thing the tests create and then loads them as a level. A
    // test calls this before it creates children, and a new record has to join the plan before
    // Load.
    void Level() {
        plan.settings.overrides[51] = tools::lfc::Field::Int(40);
        SharedObjects();
        SampleSoldier(GetStringCRC(g_soldierName));
        objects::LightAnimDef light;
        light.nameCrc = GetStringCRC(g_animName);
        plan.records.push_back(objects::light_anim_record(light));
        objects::StaticMeshDef prop;
        prop.files = {"crate.msh"};
        prop.nameCrc = GetStringCRC("TestProp");
        Prop(prop);
        Mesh("part.msh");
        objects::HierarchyDef tank;
        tank.nameCrc = GetStringCRC(g_tankName);
        tank.tank = 1;
        // Three entries: index 0 is the root, and the hierarchy test adds 1 and 2 to it
        // afterwards.
        tank.parts = {{{"part.msh"}, 0, ""}, {{"part.msh"}, 0, ""}, {{"part.msh"}, 0, ""}};
        plan.records.push_back(objects::hierarchy_record(tank));
        tools::world::AddSampleProjectors(plan);
        // The particle children: a procedural effect that runs until stopped.
        plan.records.push_back(tools::particles::record(particle_test::DefsScope::Def(AssetCRC(g_shadowName), 0.0f)));
        Load();
        CProjector::InitClass(&g_scene);
        particle_test::RebuildDefs();
    }

    // The next trigger of the table, with its own script object ("Owner") current for the calls.
    TriggerObject& Trigger(int binding, u32 childType = 0, const CVector3& at = CVector3(0, 0, 0)) {
        // Takes the next free entry. The table has 32, so a test can ask for no more than that.
        TriggerObject& t = m_table[g_pNumTriggers++];
        // The entry is reset before its writer is attached, as a reset afterwards would wipe out
        // what the writer has set.
        t = TriggerObject{};
        m_flex.push_back(std::make_unique<shooter_test::FlexTrigger>(t));
        // The binding is what DestroyObject goes by later when it decides how to read its
        // argument.
        m_flex.back()->SetInt("eRuntimeBinding", binding).SetInt("ChildType", static_cast<int>(childType));
        m_flex.back()->SetPosition(at).SetChildScript("Child");
        // The script is started with this trigger, so calls made with it as the current object
        // find the trigger and its child settings.
        t.m_pScriptObject = host->start("Owner", &t);
        return t;
    }

    // A row called as BIFNCALL would: built-ins with a result pop one word less than their arguments.
    s32 Call(BSBuiltInFunction f, const std::vector<s32>& args, bool result, BSObject* self,
             void* node = nullptr) {
        shooter_test::BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        // Three arguments with a result pop 2 and leave one word, while two arguments without a
        // result pop 2 and leave none. With a result but no arguments the pop is -1, so the stack
        // grows by one.
        const s16 pop = static_cast<s16>(result ? n - 1 : n);
        EXPECT_TRUE(h.call(f, args, pop, n, self, node));
        EXPECT_EQ(h.depth(), n - pop);
        // A row without a result leaves nothing on the stack, so nothing is read and 0 is
        // returned.
        return result ? h.result() : 0;
    }
    // CreateChild(index, kind, name) from the trigger's script.
    s32 CreateChild(TriggerObject& t, int kind, const char* name) {
        return Call(BIFunc_CreateChild, {0, kind, word_of(name)}, true, t.m_pScriptObject);
    }
    // Gives null for a word that names no living script object, which the tests use to see that an
    // object is gone.
    static BSObject* Object(s32 w) { return BSObjectFromWord(static_cast<u32>(w)); }
    // Passes a dead word on as a null node, so callers can check one pointer instead of two.
    static ISceneNode* NodeOf(s32 w) {
        BSObject* o = Object(w);
        return o ? o->SceneNode() : nullptr;
    }

    // Held by pointer so that it can be created and released at a chosen point within SetUp and
    // TearDown.
    std::unique_ptr<tools::script::ScriptHost> host;
    TriggerObject m_table[32];
    // One writer for each trigger taken, in the same order. They refer to entries of the table
    // above.
    std::vector<std::unique_ptr<shooter_test::FlexTrigger>> m_flex;
    TriggerObject* m_previousTable = nullptr;
    int m_previousCount = 0;
};

TEST_F(CreationBuiltins, CreateChildLeavesWhatItsKindMakes) {
    Level();
    // The form in which the child comes back: no word at all, a script object's word, a particle
    // system's handle or a node's address. Each form is checked in its own way below.
    enum Made { NOTHING, SCRIPT, PARTICLES, PROJECTOR };
    struct Case {
        int kind;
        const char* name;
        Made made;
    } cases[] = {
        {1, g_propName, SCRIPT},       {3, g_soldierName, SCRIPT},   {4, g_propName, SCRIPT},
        {11, g_animName, SCRIPT},      {6, g_propName, NOTHING},     {12, g_propName, NOTHING},
        {0, g_propName, NOTHING},      {7, g_shadowName, PARTICLES}, {8, g_shadowName, NOTHING},
        {9, g_shadowName, NOTHING},
        {10, g_shadowName, PROJECTOR}, {10, g_unknownName, NOTHING}, {3, g_unknownName, NOTHING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Every case gets a trigger of its own with the matching binding. The position is off the
        // origin, so a child left at the default place would be noticed.
        TriggerObject& t = Trigger(c.kind, 0, CVector3(2, 3, 0));
        const s32 got = CreateChild(t, c.kind, c.name);
        switch (c.made) {
        case NOTHING:
            EXPECT_EQ(got, 0);
            break;
        case SCRIPT: {
            BSObject* child = Object(got);
            ASSERT_NE(child, nullptr);
            // The child points back to the trigger that made it, which ties it to its place in the
            // level.
            EXPECT_EQ(child->m_pTriggerObject, &t);
            ASSERT_NE(child->SceneNode(), nullptr);
            EXPECT_TRUE(g_scene.IsNodeInScene(child->SceneNode()));
            break;
        }
        case PARTICLES: {
            // Kind 7 makes a procedural system, placed at the trigger.
            IParticleSystem* system = CPSManager::FindLive(u32(got));
            ASSERT_NE(system, nullptr);
            CVector3 at;
            system->GetPosition(at);
            EXPECT_EQ(at.x, 2.0f);
            EXPECT_EQ(at.y, 3.0f);
            EXPECT_TRUE(g_scene.IsNodeInScene(system));
            break;
        }
        case PROJECTOR: {
            ASSERT_NE(got, 0);
            EXPECT_EQ(Object(got), nullptr) << "a node, not a script object";
            // The word goes through u32 first. A signed word with its top bit set would otherwise
            // be widened with ones: 0x80000000 would become 0xFFFFFFFF80000000 on a 64-bit build.
            auto* node = reinterpret_cast<ISceneNode*>(static_cast<uintptr_t>(u32(got)));
            EXPECT_NE(node->AsProjector(), nullptr);
            break;
        }
        }
    }
    // Without a trigger (a script of no placed object) nothing is made.
    BSObject* loose = host->start("Owner");
    EXPECT_EQ(Call(BIFunc_CreateChild, {0, 1, word_of(g_propName)}, true, loose), 0);
    EXPECT_EQ(Call(BIFunc_CanICreateChild, {}, true, loose), 1);
    // With the cap equal to the number of active soldiers there is no room for another, so the
    // same question that gave 1 now gives 0.
    g_maxActiveSoldiers = g_numActiveSoldiers;
    EXPECT_EQ(Call(BIFunc_CanICreateChild, {}, true, loose), 0) << "the soldier cap is reached";
}

TEST_F(CreationBuiltins, DestroyChildEndsNodesAndParticlesAndIgnoresOtherKindsAndDeadHandles) {
    Level();
    TriggerObject& t = Trigger(1);
    const s32 prop = CreateChild(t, 1, g_propName);
    ISceneNode* node = NodeOf(prop);
    ASSERT_NE(node, nullptr);
    // One object has two different words: that of its script object, which CreateChild returned,
    // and that of its scene node. DestroyChild takes the node's.
    const s32 nodeWord = Call(BIFunc_BSObject_AsSceneNode, {prop}, true, t.m_pScriptObject);
    EXPECT_EQ(nodeWord, word_of(node));
    // The kind tells DestroyChild how to read the word. With 0, 12 or 7 it does not treat it as a
    // node, so the prop stays in the scene.
    for (int kind : {0, 12, 7}) {
        Call(BIFunc_DestroyChild, {nodeWord, kind}, false, t.m_pScriptObject);
        EXPECT_TRUE(g_scene.IsNodeInScene(node)) << "kind " << kind << " leaves a node alone";
    }
    Call(BIFunc_DestroyChild, {nodeWord, 1}, false, t.m_pScriptObject);
    EXPECT_FALSE(g_scene.IsNodeInScene(node));
    // Leaving the scene is immediate, but the object is freed by the queue. Three runs let its
    // delay pass, after which the script word leads nowhere.
    CDestructorQueue::Execute();
    CDestructorQueue::Execute();
    CDestructorQueue::Execute();
    EXPECT_EQ(Call(BIFunc_BSObject_AsSceneNode, {prop}, true, t.m_pScriptObject), 0) << "its object is gone";
    Call(BIFunc_DestroyChild, {nodeWord, 1}, false, t.m_pScriptObject); // a dead node: nothing

    TriggerObject& fx = Trigger(7);
    const s32 particles = CreateChild(fx, 7, g_shadowName);
    ASSERT_NE(particles, 0);
    // The opposite mix-up: a particle handle with a node kind. The handle matches no node of the
    // scene, so the effect goes on running.
    Call(BIFunc_DestroyChild, {particles, 1}, false, fx.m_pScriptObject);
    ASSERT_NE(CPSManager::FindLive(u32(particles)), nullptr);
    EXPECT_TRUE(CPSManager::FindLive(u32(particles))->IsActive()) << "a particle system is no node of the scene";
    // Stopping is gradual. The handle still finds the system, now inactive, until its last
    // particles are gone.
    Call(BIFunc_DestroyChild, {particles, 8}, false, fx.m_pScriptObject);
    EXPECT_FALSE(CPSManager::FindLive(u32(particles))->IsActive()) << "it stops emitting";
    EXPECT_TRUE(particle_test::RunOut(u32(particles))) << "and ends once its particles are gone";
    Call(BIFunc_DestroyChild, {particles, 8}, false, fx.m_pScriptObject); // ended already: nothing
}

TEST_F(CreationBuiltins, DestroyObjectChoosesByTheTriggersBinding) {
    Level();
    // The general case: target 0 is the caller, whose object goes at the next safe point.
    TriggerObject& enemy = Trigger(3, GetStringCRC(g_soldierName));
    const s32 soldier = CreateChild(enemy, 3, g_soldierName);
    BSObject* soldierScript = Object(soldier);
    ASSERT_NE(soldierScript, nullptr);
    // Registered so that the test can see the soldier's own destruction clear this entry as well.
    CAITargeting::RegisterLocationTarget(-1, true, 1, soldierScript);
    ASSERT_EQ(CAITargeting::GetLocationTarget(soldier).script, soldierScript);
    ISceneNode* soldierNode = soldierScript->SceneNode();
    // Target 0 means the caller, so the soldier's script and node are passed as the current ones.
    // Scene, script object and location target are all let go within this one call.
    Call(BIFunc_DestroyObject, {0}, false, soldierScript, soldierNode);
    EXPECT_FALSE(g_scene.IsNodeInScene(soldierNode));
    EXPECT_EQ(Object(soldier), nullptr) << "its script object is done with";
    EXPECT_EQ(CAITargeting::GetLocationTarget(soldier).script, nullptr) << "the caller leaves the location targets";
    // Its word again, from another script: a dead handle does nothing.
    TriggerObject& other = Trigger(1);
    Call(BIFunc_DestroyObject, {soldier}, false, other.m_pScriptObject);

    // Another object's word: that object goes, the caller stays.
    const s32 prop = CreateChild(other, 1, g_propName);
    ISceneNode* propNode = NodeOf(prop);
    // A word other than 0 names another object. The caller's script must still be alive
    // afterwards.
    Call(BIFunc_DestroyObject, {prop}, false, other.m_pScriptObject);
    EXPECT_FALSE(g_scene.IsNodeInScene(propNode));
    EXPECT_TRUE(BSObjectIsLive(other.m_pScriptObject));

    // Particle bindings take a particle system; binding 6 a node.
    TriggerObject& fx = Trigger(7);
    const s32 particles = CreateChild(fx, 7, g_shadowName);
    ASSERT_NE(CPSManager::FindLive(u32(particles)), nullptr);
    // The caller's trigger has binding 7, so the same built-in now reads the word as a particle
    // handle and only stops the effect.
    Call(BIFunc_DestroyObject, {particles}, false, fx.m_pScriptObject);
    EXPECT_FALSE(CPSManager::FindLive(u32(particles))->IsActive());
    TriggerObject& light = Trigger(6);
    // Made through a trigger of another binding: the kind passed in the call decides what is
    // created.
    const s32 box = CreateChild(other, 4, g_propName);
    ISceneNode* boxNode = NodeOf(box);
    Call(BIFunc_DestroyObject, {box}, false, light.m_pScriptObject);
    EXPECT_TRUE(g_scene.IsNodeInScene(boxNode)) << "a script word is no node";
    // Binding 6 expects the node's own word. The script word of the same box did nothing just
    // before, so the two are not interchangeable here.
    Call(BIFunc_DestroyObject, {word_of(boxNode)}, false, light.m_pScriptObject);
    EXPECT_FALSE(g_scene.IsNodeInScene(boxNode));
}

TEST_F(CreationBuiltins, HierarchiesAreBuiltPartByPartAndDestroyedWhole) {
    Level();
    TriggerObject& t = Trigger(0);
    // An unknown name gives 0, so a script can test the result before it adds parts.
    EXPECT_EQ(Call(BIFunc_CreateChildRootHierObject, {0, 0, word_of(g_unknownName)}, true, t.m_pScriptObject),
              0)
        << "no such hierarchy: 0";
    const s32 tank =
        Call(BIFunc_CreateChildRootHierObject, {0, 0, word_of(g_tankName)}, true, t.m_pScriptObject);
    // The root comes with a script object of its own. The calls below are made as that script,
    // with the root's node as the current node.
    BSObject* tankScript = Object(tank);
    ASSERT_NE(tankScript, nullptr);
    ISceneNode* hullNode = tankScript->SceneNode();
    CHierObject* hull = hullNode ? hullNode->AsHierObject() : nullptr;
    ASSERT_NE(hull, nullptr);

    // Parts 1 and 2 on the hull, from the tank's own script; a caller that is no hierarchy adds none.
    for (int part : {1, 2})
        Call(BIFunc_CreateChildSubHierObject, {part, 0, 0, 0, word_of(g_tankName)}, false, tankScript,
             hullNode);
    ASSERT_NE(hull->GetSubObject(1), nullptr);
    ASSERT_NE(hull->GetSubObject(2), nullptr);
    // A part has no script of its own but shares that of the root, so it answers to the same
    // script object.
    EXPECT_EQ(hull->GetSubObject(1)->GetScriptObject(), tankScript);
    TriggerObject& prop = Trigger(1);
    const s32 crate = CreateChild(prop, 1, g_propName);
    // The crate is a scene node but no hierarchy, so adding part 1 to it has no effect. The
    // destroy call after it shows that the index is ignored as well.
    Call(BIFunc_CreateChildSubHierObject, {1, 0, 0, 0, word_of(g_tankName)}, false, Object(crate),
         NodeOf(crate));
    Call(BIFunc_DestroySubHierObject, {1}, false, Object(crate), NodeOf(crate));
    EXPECT_TRUE(g_scene.IsNodeInScene(NodeOf(crate))) << "index 1 of no hierarchy: nothing";

    // Index 2 ends that part; index 0 the whole object, not part 0 alone.
    CHierObject* second = hull->GetSubObject(2);
    // Only the named slot is emptied; part 1 stays in place.
    Call(BIFunc_DestroySubHierObject, {2}, false, tankScript, hullNode);
    EXPECT_EQ(hull->GetSubObject(2), nullptr);
    (void)second;
    EXPECT_NE(hull->GetSubObject(1), nullptr);
    // Index 0 ends the hierarchy itself: the root leaves the scene and its script object dies,
    // though part 1 was still attached.
    Call(BIFunc_DestroySubHierObject, {0}, false, tankScript, hullNode);
    EXPECT_FALSE(g_scene.IsNodeInScene(hullNode));
    EXPECT_EQ(Object(tank), nullptr);
    Call(BIFunc_DestroySubHierObject, {0}, false, tankScript, nullptr); // its dead script: nothing
}

TEST_F(CreationBuiltins, AttachRowsNeedTwoNodesOfTheScene) {
    Level();
    TriggerObject& t = Trigger(1);
    ISceneNode* prop = NodeOf(CreateChild(t, 1, g_propName));
    TriggerObject& p = Trigger(10);
    const s32 projectorWord = CreateChild(p, 10, g_shadowName);
    auto* projector = reinterpret_cast<ISceneNode*>(static_cast<uintptr_t>(u32(projectorWord)));
    ASSERT_NE(prop, nullptr);
    ASSERT_NE(projectorWord, 0);
    // A real object at a valid address. It is refused because it was not added to the scene.
    CStaticObject loose; // not in the scene
    // The refused calls come first and the successful ones last, so the refusals are tested while
    // nothing is attached yet. The last three rows make the same link in three ways: both nodes
    // named, the parent as the current node, and the child as the current node.
    struct Case {
        BSBuiltInFunction row;
        std::vector<s32> args;
        void* self; // the current node
        s32 result;
    } cases[] = {
        {BIFunc_Attach, {word_of(prop), word_of(&loose), 0}, nullptr, 0},
        {BIFunc_Attach, {0, projectorWord, 0}, nullptr, 0},
        {BIFunc_Attach, {projectorWord, projectorWord, 0}, nullptr, 0}, // never its own parent
        {BIFunc_AttachChild, {projectorWord, 0}, nullptr, 0},           // no current node
        {BIFunc_AttachParent, {word_of(prop), 0}, nullptr, 0},
        {BIFunc_AttachChild, {projectorWord, 0}, projector, 0},
        {BIFunc_Attach, {word_of(prop), projectorWord, 0}, nullptr, 1},
        {BIFunc_AttachChild, {projectorWord, 0}, prop, 1},
        {BIFunc_AttachParent, {word_of(prop), 0}, projector, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.row, c.args, true, t.m_pScriptObject, c.self), c.result);
    // Confirms the direction of the link: the prop is the parent and the projector the child,
    // after all three forms.
    EXPECT_EQ(static_cast<CProjector*>(projector->AsProjector())->GetParent(), prop);
}

TEST_F(CreationBuiltins, ScriptDataCookiesAndTheSoldiersExemption) {
    Level();
    TriggerObject& enemy = Trigger(3);
    const s32 soldier = CreateChild(enemy, 3, g_soldierName);
    BSObject* soldierScript = Object(soldier);
    ASSERT_NE(soldierScript, nullptr);
    BSGO_Basic* handle = soldierScript->m_pGameObject.Get();
    // The script data is handed out as a word, so the caller's own row and the row that names a
    // soldier must both give this same number.
    const s32 data = word_of(handle->GetScriptData());
    EXPECT_EQ(Call(BIFunc_GetMyInstanceData, {}, true, soldierScript), data);
    EXPECT_EQ(Call(BIFunc_GetInstanceDataFor, {soldier}, true, enemy.m_pScriptObject), data);
    EXPECT_NE(BSScriptRegionWord(static_cast<u32>(data), true), nullptr) << "scripts may write it";
    EXPECT_EQ(Call(BIFunc_GetMyInstanceData, {}, true, enemy.m_pScriptObject), 0)
        << "a trigger has no game object";

    // The cookie is kept in the soldier's AI object. It is read there directly and through the
    // built-in, so a fault in either row would show.
    Call(BIFunc_SetCookie, {soldier, 77}, false, enemy.m_pScriptObject);
    CSoldierObject* body = soldierScript->SceneNode()->AsSoldierObject();
    ASSERT_NE(body->GetAIObject(), nullptr);
    EXPECT_EQ(body->GetAIObject()->m_cookie, 77);
    EXPECT_EQ(Call(BIFunc_GetCookie, {soldier}, true, enemy.m_pScriptObject), 77);

    EXPECT_EQ(body->m_nonVisDestructExempt, 0);
    // The argument and the stored flag are opposites: 0 turns the destruction off and sets the
    // exemption to 1, and 1 clears it again.
    Call(BIFunc_EnableNonVisDestruct, {soldier, 0}, false, enemy.m_pScriptObject);
    EXPECT_EQ(body->m_nonVisDestructExempt, 1);
    Call(BIFunc_EnableNonVisDestruct, {soldier, 1}, false, enemy.m_pScriptObject);
    EXPECT_EQ(body->m_nonVisDestructExempt, 0);

    // The caller's face state: the low 16 bits; a caller that is no soldier changes nothing.
    Call(BIFunc_PlayFacialAnimation, {0x12345}, false, soldierScript, body);
    EXPECT_EQ(body->m_faceAnimState, 0x2345);
    Call(BIFunc_PlayFacialAnimation, {7}, false, enemy.m_pScriptObject, nullptr);
    EXPECT_EQ(body->m_faceAnimState, 0x2345);

    // A prop has no AI object and is no soldier; a destroyed soldier's word names nothing.
    TriggerObject& t = Trigger(1);
    const s32 prop = CreateChild(t, 1, g_propName);
    // A prop has nowhere to keep a cookie. The write is dropped and the read gives 0 instead of 5.
    Call(BIFunc_SetCookie, {prop, 5}, false, t.m_pScriptObject);
    EXPECT_EQ(Call(BIFunc_GetCookie, {prop}, true, t.m_pScriptObject), 0);
    Call(BIFunc_EnableNonVisDestruct, {prop, 0}, false, t.m_pScriptObject);
    // The soldier leaves the scene here, but the destructor queue does not run in this test, so
    // its body can still be read below.
    Call(BIFunc_DestroyObject, {0}, false, soldierScript, body);
    for (BSBuiltInFunction row : {BIFunc_GetCookie, BIFunc_GetInstanceDataFor, BIFunc_BSObject_AsSceneNode})
        EXPECT_EQ(Call(row, {soldier}, true, t.m_pScriptObject), 0);
    Call(BIFunc_SetCookie, {soldier, 9}, false, t.m_pScriptObject);
    Call(BIFunc_EnableNonVisDestruct, {soldier, 0}, false, t.m_pScriptObject);
    // The values from before the destruction are unchanged, 0 and 77 instead of 1 and 9. The calls
    // did nothing, although the body was still in memory.
    EXPECT_EQ(body->m_nonVisDestructExempt, 0);
    EXPECT_EQ(body->GetAIObject()->m_cookie, 77);
}

TEST_F(CreationBuiltins, RandomRowsDrawOnlyBetweenDifferentBoundsAndTheFrameNumberIsTheLoops) {
    // Seeds the generator, makes the call if asked to, and returns the next raw number together
    // with the call's result. If that number equals the one from a run without the call, the call
    // used up no random number.
    auto next_draw = [](unsigned seed, bool callFirst, BSBuiltInFunction row, std::vector<s32> args) {
        MathFunSRandom(seed);
        s32 result = 0;
        if (callFirst) {
            shooter_test::BuiltinHarness h;
            h.call(row, args, 1, 2);
            result = h.result();
        }
        return std::make_pair(MathFunRandomUI32Raw(), result);
    };
    // The reference: the first number after seed 99 when no built-in has been called.
    const auto untouched = next_draw(99, false, nullptr, {});
    // Equal bounds give the bound itself and leave the generator where it was, so the pair must be
    // the reference number and 5.
    EXPECT_EQ(next_draw(99, true, BIFunc_GetRandomInteger, {5, 5}), std::make_pair(untouched.first, 5));
    // Floats travel in script words as their bit patterns, so they are packed before the call and
    // unpacked after it.
    const s32 two = std::bit_cast<s32>(2.0f);
    EXPECT_EQ(next_draw(99, true, BIFunc_GetRandomFloat, {two, two}), std::make_pair(untouched.first, two));
    EXPECT_NE(next_draw(99, true, BIFunc_GetRandomInteger, {1, 3}).first, untouched.first) << "one draw";
    // For integers both bounds may come up, so -2 and 2 are both allowed. For floats the upper
    // bound is excluded, so the result stays below 1.5.
    for (int i = 0; i < 50; ++i) {
        shooter_test::BuiltinHarness h;
        h.call(BIFunc_GetRandomInteger, {-2, 2}, 1, 2);
        EXPECT_GE(h.result(), -2);
        EXPECT_LE(h.result(), 2);
        h.call(BIFunc_GetRandomFloat, {std::bit_cast<s32>(1.0f), std::bit_cast<s32>(1.5f)}, 1, 2);
        EXPECT_GE(std::bit_cast<float>(h.result()), 1.0f);
        EXPECT_LT(std::bit_cast<float>(h.result()), 1.5f);
    }
    // The frame number is a global of the game loop, so it is saved here and put back at the end.
    const int frame = g_logicalFrameNum;
    g_logicalFrameNum = 4321;
    shooter_test::BuiltinHarness h;
    // With no arguments and a pop of -1 the call adds one word to an empty stack, hence the depth
    // of 1 below.
    h.call(BIFunc_GetCurrentFrameNumber, {}, -1, 0);
    EXPECT_EQ(h.result(), 4321);
    EXPECT_EQ(h.depth(), 1);
    g_logicalFrameNum = frame;
}

} // namespace creation_builtins_test
