// The scene's structure: lists, the command queue and its lock, exclusions, players, visitors,
// drawing and the life cycle.
#include "draw_fixture.h"
#include "scene_fixture.h"
#include "scene_nodes.h"

#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsutil.h"
#include "source/display/drawcontext.h"
#include "source/display/light.h"
#include "source/display/projector.h"
#include "source/object/animobject.h"
#include "source/object/hierobject.h"
#include "source/object/playerobject.h"
#include "source/object/skybox.h"
#include "source/screen.h"
#include "source/object/staticobject.h"
#include "source/object/worldobject.h"
#include "source/tl/pvx_sort.h"
#include "source/weapons/hitinfo.h"
#include "tests/support/text_count.h"
#include "tools/script/script_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace scene_test;

// Walks the intrusive links from the first node to the end marker, so the result shows the order
// of the list as well as its contents. It reads the live list: a change still waiting in the
// command queue does not appear.
std::vector<ISceneNode*> NodeList(const CScene& scene) {
    std::vector<ISceneNode*> nodes;
    for (ISceneNode* n = scene.GetNodesBegin(); n != scene.GetNodesEnd(); n = n->GetNextNode())
        nodes.push_back(n);
    return nodes;
}

// Records the visited nodes in call order. Returning true from Visit ends the walk, which happens
// when the count reaches stopAfter; the default of -1 can never equal a size, so the walk runs to
// the end.
class Collect : public pvx::IVisitor<ISceneNode> {
public:
    explicit Collect(int stopAfter = -1) : m_stopAfter(stopAfter) {}
    bool Visit(ISceneNode& node) override {
        seen.push_back(&node);
        return static_cast<int>(seen.size()) == m_stopAfter;
    }
    std::vector<ISceneNode*> seen;

private:
    int m_stopAfter;
};

class SceneStructure : public SceneTest {};

TEST_F(SceneStructure, AddPutsANodeInTheFirstTypedListThatAnswers) {
    CScene scene;
    CAnimObject anim;
    CStaticObject object;
    CLight light;
    const CProjectorSystemDef kind; // no resource: the frustum's smallest shape
    CProjector projector(kind);
    TracedNode plain("plain", nullptr);
    for (ISceneNode* node : std::vector<ISceneNode*>{&anim, &object, &light, &projector, &plain})
        scene.Add(*node);
    EXPECT_EQ(scene.NumNodes(), 5);
    EXPECT_EQ(scene.NumAnimObjects(), 1);
    EXPECT_EQ(scene.NumStaticObjects(), 1) << "the animated object is in the animated list only";
    EXPECT_EQ(scene.NumLights(), 1);
    EXPECT_EQ(scene.NumProjectors(), 1);
    Collect statics;
    scene.VisitAllStaticObjects(statics);
    EXPECT_EQ(statics.seen, std::vector<ISceneNode*>{&object});
    EXPECT_EQ(light.GetExtent(ISceneNode::EXTENT_X_START), nullptr) << "lights take no part in collision";
    EXPECT_NE(projector.GetExtent(ISceneNode::EXTENT_X_START), nullptr);
    // Four of the five nodes hold extents, a start and an end each, so the axis has 4 x 2 = 8; the
    // light adds none. Removing the animated object and the light below therefore takes away 2,
    // not 4.
    EXPECT_EQ(scene.NumAxisExtents(0), 8);

    scene.Remove(anim);
    scene.Remove(light);
    EXPECT_EQ(scene.NumAnimObjects(), 0);
    EXPECT_EQ(scene.NumLights(), 0);
    EXPECT_EQ(anim.GetExtent(ISceneNode::EXTENT_X_START), nullptr);
    EXPECT_EQ(scene.NumAxisExtents(0), 6);
    scene.Remove(anim); // not in the scene: ignored
    EXPECT_EQ(scene.NumNodes(), 3);

    // Added twice: reported, and the list stays whole.
    scene.Add(object);
    EXPECT_EQ(scene.NumNodes(), 3);
    EXPECT_EQ(scene.NumStaticObjects(), 1);
    EXPECT_EQ(console_test::CountOf(Captured(), "already in the scene"), 1u);
    CWorldObject world;
    scene.Add(world);
    // The world was already added by hand, so SetWorld must not link it a second time: the count
    // goes from 3 to 4 by the Add alone.
    scene.SetWorld(&world);
    EXPECT_EQ(scene.NumNodes(), 4);
    EXPECT_EQ(scene.GetNodesBegin()->GetPrevNode(), nullptr);
    // The nodes are locals declared after the scene, so they are destroyed before it. Reset
    // unlinks them first, because a node destroyed while still in a scene is reported.
    scene.Reset();
}

// Locks nest. While at least one is held, Add and Remove only append commands, and the queries
// keep answering from the unchanged lists. The last matching Unlock runs the commands and leaves
// the queue empty.
TEST_F(SceneStructure, ChangesWhileLockedRunAtTheOutermostUnlock) {
    CScene scene;
    CLight light;
    TracedNode a("a", nullptr);
    scene.Add(a);
    scene.Lock();
    scene.Lock();
    scene.Add(light);
    scene.Remove(a);
    EXPECT_FALSE(scene.IsNodeInScene(&light));
    EXPECT_EQ(scene.NumLights(), 0);
    // One command each for the Add and the Remove; the second Lock adds no entry of its own.
    EXPECT_EQ(scene.NumQueuedCommands(), 2);
    scene.Unlock();
    EXPECT_TRUE(scene.IsNodeInScene(&a)) << "an inner unlock runs nothing";
    scene.Unlock();
    EXPECT_EQ(NodeList(scene), std::vector<ISceneNode*>{&light});
    EXPECT_EQ(scene.NumLights(), 1);
    EXPECT_EQ(light.GetExtent(ISceneNode::EXTENT_X_START), nullptr);
    EXPECT_EQ(scene.NumQueuedCommands(), 0);
    // The two locks are already released, so this extra call has nothing to undo and must be
    // reported.
    scene.Unlock();
    EXPECT_EQ(console_test::CountOf(Captured(), "Unlock without a matching Lock"), 1u);
}

TEST_F(SceneStructure, TheQueueGrowsPastItsFirstCapacityRatherThanDropAChange) {
    CScene scene;
    // Sized in full before the first Add, since the scene links the elements by address and a
    // reallocation would leave it with dangling nodes.
    std::vector<TracedNode> nodes(CScene::INITIAL_QUEUE + 10, TracedNode("n", nullptr));
    scene.Lock();
    for (TracedNode& node : nodes)
        scene.Add(node);
    scene.Unlock();
    EXPECT_EQ(scene.NumNodes(), CScene::INITIAL_QUEUE + 10);
    // A single report for ten commands over the limit shows that one growth made room for them
    // all.
    EXPECT_EQ(console_test::CountOf(Captured(), "the queue grows"), 1u);
    scene.Reset();
}

// The second argument is the node that moves: child, parent, other becomes parent, other, child.
// With a null second argument the list stays as it is.
TEST_F(SceneStructure, ReOrderMovesANodeLast) {
    CScene scene;
    TracedNode parent("p", nullptr), child("c", nullptr), other("o", nullptr);
    scene.Add(child);
    scene.Add(parent);
    scene.Add(other);
    scene.ReOrder(&parent, &child);
    EXPECT_EQ(NodeList(scene), (std::vector<ISceneNode*>{&parent, &other, &child}));
    scene.ReOrder(&parent, nullptr);
    EXPECT_EQ(NodeList(scene), (std::vector<ISceneNode*>{&parent, &other, &child}));
    scene.Reset();
}

// A player's slot is its place in the sequence of AddPlayer calls, and adding it again changes
// nothing. Players 2, 0, 1 and 3 fill the four slots, so player 4 gets neither a slot nor a place
// in the node list.
TEST_F(SceneStructure, PlayersTakeSlotsInCallOrderAndAFifthIsRefused) {
    CScene scene;
    std::vector<CPlayerObject*> players;
    for (int i = 0; i < 5; ++i)
        players.push_back(new CPlayerObject);
    scene.AddPlayer(players[2]);
    scene.AddPlayer(players[0]);
    scene.AddPlayer(players[2]); // already present
    EXPECT_EQ(scene.NumPlayers(), 2);
    EXPECT_EQ(scene.GetPlayer(0), players[2]);
    EXPECT_EQ(scene.GetPlayer(1), players[0]);
    scene.AddPlayer(players[1]);
    scene.AddPlayer(players[3]);
    scene.AddPlayer(players[4]);
    EXPECT_EQ(scene.NumPlayers(), 4);
    EXPECT_FALSE(scene.IsNodeInScene(players[4]));
    EXPECT_EQ(console_test::CountOf(Captured(), "the player is not added"), 1u);
    // An index just past the last slot and a negative one both give null, each with its own
    // report, hence the count of 2 below.
    EXPECT_EQ(scene.GetPlayer(4), nullptr);
    EXPECT_EQ(scene.GetPlayer(-1), nullptr);
    EXPECT_EQ(console_test::CountOf(Captured(), "no player slot"), 2u);

    // Removing a player leaves its slot as it was.
    scene.Remove(*players[0]);
    EXPECT_EQ(scene.GetPlayer(1), players[0]);
    // This must come before the deletes: slot 1 still points to the removed player, and the other
    // three are still linked in the scene.
    scene.Reset();
    for (CPlayerObject* player : players)
        delete player;
}

TEST_F(SceneStructure, FindClosestPlayerTakesTheStrictlyNearerAndTheLowestSlotOnTies) {
    CScene scene;
    // With no players there is no candidate, so callers must be ready for null.
    EXPECT_EQ(scene.FindClosestPlayer(CVector3(0, 0, 0)), nullptr);
    CPlayerObject* a = new CPlayerObject;
    CPlayerObject* b = new CPlayerObject;
    CPlayerObject* c = new CPlayerObject;
    a->SetPosition(CVector3(3, 0, 0));
    b->SetPosition(CVector3(-3, 0, 0));
    c->SetPosition(CVector3(0, 2, 2));
    scene.AddPlayer(a);
    scene.AddPlayer(b);
    EXPECT_EQ(scene.FindClosestPlayer(CVector3(0, 0, 0)), a) << "equal distances: the lower slot";
    scene.AddPlayer(c);
    // The squared distance of c is 0 + 4 + 4 = 8 against 9 for a and b, so it wins from the
    // highest slot; slot order decides only exact ties.
    EXPECT_EQ(scene.FindClosestPlayer(CVector3(0, 0, 0)), c);
    // From here b is 1 away, c about 3.46 and a 5.
    EXPECT_EQ(scene.FindClosestPlayer(CVector3(-2, 0, 0)), b);
    scene.Reset();
    delete a;
    delete b;
    delete c;
}

TEST_F(SceneStructure, WorldCameraAndSkyBox) {
    CScene scene;
    CWorldObject first, second;
    CSkyBox sky(g_screen); // no level: no sky model
    CCamera camera;
    scene.SetWorld(&first);
    // Setting the current world again must not link it twice, as the one-element list below shows.
    scene.SetWorld(&first);
    EXPECT_EQ(NodeList(scene), std::vector<ISceneNode*>{&first});
    EXPECT_NE(first.GetExtent(ISceneNode::EXTENT_Y_END), nullptr);
    // The scene holds one world at a time: the new one replaces the old, which leaves the node
    // list and gives up its extents.
    scene.SetWorld(&second);
    EXPECT_EQ(NodeList(scene), std::vector<ISceneNode*>{&second});
    EXPECT_EQ(first.GetExtent(ISceneNode::EXTENT_Y_END), nullptr);
    scene.SetSkyBox(&sky);
    scene.SetCamera(&camera);
    EXPECT_FALSE(scene.IsNodeInScene(&sky)) << "the sky box is not in the node list";
    EXPECT_FALSE(scene.IsNodeInScene(&camera));
    // Null takes the current world out. The count of 0 also confirms that the sky box and the
    // camera were never counted as nodes.
    scene.SetWorld(nullptr);
    EXPECT_EQ(scene.NumNodes(), 0);

    scene.SetWorld(&first);
    scene.Reset();
    EXPECT_EQ(scene.GetSkyBox(), &sky) << "Reset keeps the sky box";
    EXPECT_EQ(scene.GetWorld(), nullptr);
    EXPECT_EQ(scene.GetCamera(), nullptr);
    EXPECT_EQ(scene.NumNodes(), 0);
    EXPECT_EQ(scene.NumAxisExtents(0), 0);
}

// Reset is the exception to queueing: it empties the node list, the exclusions and the queue at
// once, even under a lock.
TEST_F(SceneStructure, ResetActsAtOnceEvenWhileLockedAndDropsTheQueue) {
    CScene scene;
    TracedNode a("a", nullptr), b("b", nullptr), late("late", nullptr);
    scene.Add(a);
    scene.Add(b);
    // A negative time never runs out, so only Reset can account for this entry's disappearance.
    scene.ExcludeCollision(a, b, -1);
    scene.Lock();
    scene.Add(late);
    scene.Reset();
    EXPECT_EQ(scene.NumNodes(), 0);
    EXPECT_EQ(scene.NumExclusions(), 0);
    EXPECT_EQ(scene.NumQueuedCommands(), 0);
    EXPECT_TRUE(scene.IsLocked()) << "Reset keeps the lock";
    // The lock outlived Reset, so its Unlock is still due. It finds an empty queue, and the
    // pending Add of late never runs.
    scene.Unlock();
    EXPECT_FALSE(scene.IsNodeInScene(&late));
}

TEST_F(SceneStructure, ANodeDestroyedWhileQueuedOrAPlayerIsForgotten) {
    CScene scene;
    TracedNode* queued = new TracedNode("q", nullptr);
    TracedNode kept("k", nullptr);
    scene.Lock();
    scene.Add(*queued);
    scene.Add(kept);
    // The destructor has to withdraw the queued Add, or the Unlock below would link freed memory
    // into the list.
    delete queued;
    scene.Unlock();
    EXPECT_EQ(NodeList(scene), std::vector<ISceneNode*>{&kept});

    CPlayerObject* first = new CPlayerObject;
    CPlayerObject* second = new CPlayerObject;
    scene.AddPlayer(first);
    scene.AddPlayer(second);
    scene.ExcludeCollision(*first, kept, -1);
    delete first;
    // Only the player counts here. The node deleted from the queue had never joined the scene, so
    // it caused no report.
    EXPECT_EQ(console_test::CountOf(Captured(), "destroyed while still in the scene"), 1u);
    EXPECT_EQ(scene.NumPlayers(), 1);
    // The second player moved from slot 1 to slot 0: destruction closes the gap in the slots,
    // whereas Remove leaves the slots alone. A slot number is therefore not a lasting name for a
    // player.
    EXPECT_EQ(scene.GetPlayer(0), second);
    EXPECT_EQ(scene.NumExclusions(), 0);
    scene.Reset();
    delete second;
}

// --- exclusions -----------------------------------------------------------------------------

TEST_F(SceneStructure, ExclusionsKeepTheFirstEntryAndCountDownWholeTicks) {
    CScene scene;
    TracedNode a("a", nullptr), b("b", nullptr), c("c", nullptr);
    scene.Add(a);
    scene.ExcludeCollision(a, b, 1);
    // The same pair in the other order counts as a duplicate, so the longer time of 5 is ignored
    // and does not extend the entry.
    scene.ExcludeCollision(b, a, 5);
    ASSERT_EQ(scene.NumExclusions(), 1);
    EXPECT_EQ(scene.FindExclusion(b, a)->time, 1.0f) << "a duplicate keeps the first entry";
    // The pair is stored with the earlier created node as lower, whichever way round it is given,
    // which is why lookups work in both orders.
    EXPECT_EQ(scene.FindExclusion(a, b)->lower, &a) << "ordered by creation";

    scene.ExcludeCollision(a, c, 2);
    // Neither b nor c was added to the scene: an exclusion does not need its nodes to be members.
    // There are now four entries: a-b at 1, a-c at 2, b-c at 0 and c-c at -3.
    scene.ExcludeCollision(b, c, 0);
    scene.ExcludeCollision(c, c, -3);
    struct Step {
        float dt;
        int entries;
        float acTime;
    };
    // dt 1.5 takes one whole tick; an entry at 0 goes at the update after it reached 0; negative
    // entries stay.
    for (const Step& step : {Step{1.5f, 3, 1.0f}, Step{0.9f, 2, 1.0f}, Step{1.0f, 2, 0.0f}, Step{10.0f, 1, -1.0f}}) {
        // The first update drops b-c, the second a-b, the fourth a-c. Fractions are not carried
        // over: after 1.5 and 0.9, 2.4 in total, a-c has lost 1 and not 2.
        scene.Update(step.dt);
        EXPECT_EQ(scene.NumExclusions(), step.entries) << "dt " << step.dt;
        const CScene::SExclusionEntry* ac = scene.FindExclusion(a, c);
        // Here -1 stands for a missing entry; it cannot be confused with a real time, since a-c is
        // dropped before it would go below 0.
        EXPECT_EQ(ac ? ac->time : -1.0f, step.acTime) << "dt " << step.dt;
    }
    EXPECT_EQ(scene.FindExclusion(c, c)->time, -3.0f);
    scene.Update(0.0f); // nothing at all
    EXPECT_EQ(scene.NumExclusions(), 1);

    scene.ExcludeCollision(a, b, -1);
    scene.IncludeCollision(b, a);
    EXPECT_EQ(scene.FindExclusion(a, b), nullptr);
    scene.ExcludeCollision(a, b, -1);
    scene.ExcludeCollision(a, c, -1);
    scene.Remove(a);
    // Both entries with a are gone, and the negative c-c entry is the one that remains.
    EXPECT_EQ(scene.NumExclusions(), 1) << "removing a node deletes every exclusion naming it";
    scene.Reset();
}

TEST_F(SceneStructure, ExclusionsBeyondCapacityAreRefused) {
    CScene scene;
    // Two more than the capacity, because node 0 is one side of each pair: that makes
    // MAX_EXCLUSIONS + 1 pairs, exactly one too many.
    std::vector<TracedNode> nodes(CScene::MAX_EXCLUSIONS + 2, TracedNode("n", nullptr));
    for (size_t i = 1; i < nodes.size(); ++i)
        scene.ExcludeCollision(nodes[0], nodes[i], -1);
    EXPECT_EQ(scene.NumExclusions(), CScene::MAX_EXCLUSIONS);
    EXPECT_EQ(console_test::CountOf(Captured(), "the pair is not excluded"), 1u);
}

// Excluding a player from an object can itself send a hit event to the player's script. Each case
// sets up the object and the player, lets the script host deliver, and checks both the event and
// the contents of its memory block.
TEST_F(SceneStructure, APlayerExcludedFromAMovingCrushingObjectTakesDamage) {
    struct Case {
        const char* what;
        u32 flags;
        int pathState;
        EClsnId id;
        bool invincible;
        bool event;
        float amount;
    };
    // The event needs an object that moves and has the id CLSN_HIERARCHY_ROOT. One of the three
    // motion flags is enough, and so is path mode 2, but path mode 1 is not. Invincibility does
    // not suppress the event; it only brings the damage down to 0.
    const Case cases[] = {
        {"scripted motion", CStaticObject::FLAG_SCRIPT_TRANSLATE, 0, CLSN_HIERARCHY_ROOT, false, true, 2147483648.0f},
        {"second scripted motion", CStaticObject::FLAG_SCRIPT_ROTATE, 0, CLSN_HIERARCHY_ROOT, false, true,
         2147483648.0f},
        {"motion playback", CStaticObject::FLAG_MOTION_PLAYBACK, 0, CLSN_HIERARCHY_ROOT, false, true, 2147483648.0f},
        {"following a path", 0, 2, CLSN_HIERARCHY_ROOT, false, true, 2147483648.0f},
        {"invincible", CStaticObject::FLAG_SCRIPT_TRANSLATE, 0, CLSN_HIERARCHY_ROOT, true, true, 0.0f},
        {"still", 1u << 28, 1, CLSN_HIERARCHY_ROOT, false, false, 0.0f},
        {"another id", CStaticObject::FLAG_SCRIPT_TRANSLATE, 0, CLSN_PICKUP, false, false, 0.0f},
    };
    // The player's script records its damage events and copies their blocks.
    static std::vector<std::vector<u8>> blocks;
    // The vector is static so that the lambda without captures can reach it, and it is cleared
    // because it outlives a single run of the test.
    blocks.clear();
    tools::script::ScriptHost host;
    // The script passes the block's address as a 32-bit word on top of its stack. The bytes have
    // to be copied during the call, since the block is freed after delivery.
    host.builtin("Capture", 1, 1, [](s32** top, void*) {
        const u32 word = static_cast<u32>(**top);
        const u8* at = reinterpret_cast<const u8*>(static_cast<uintptr_t>(word));
        blocks.emplace_back();
        // An address that is no event block leaves an empty entry behind, which then fails the
        // size check further down instead of being read.
        if (BSEventIsEventMemoryBlock(at)) blocks.back().assign(at, at + sizeof(BS_STRUCT_HitByBulletInfo_struct));
        *top -= 1;
    });
    tools::script::RecorderHandler damage{BS_EVENT_HIT, 1, 1, [](tools::script::CodeBuilder& b) {
                                              b.lw(0).builtin("Capture", 1, 1);
                                          }};
    ASSERT_TRUE(host.load_recorder("PlayerScript", {{0, 0, {{BS_NO_STATE, 0, {damage}, {}}}}}));
    BSObject* script = host.start("PlayerScript");
    ASSERT_NE(script, nullptr);
    for (const Case& c : cases) {
        // Both argument orders are tried, because ExcludeCollision has to recognise the player on
        // either side of the pair.
        for (bool playerFirst : {true, false}) {
            CScene scene;
            // The host, the script and the recorded blocks are shared by all cases, so leftovers
            // from the previous round would spoil the counts.
            host.deliveries.clear();
            blocks.clear();
            CPlayerObject* player = new CPlayerObject;
            player->m_bsgoPlayer.m_pScriptObject = script;
            player->SetInvincible(c.invincible);
            CHierObject object;
            object.m_flags = c.flags;
            object.m_pathMode = c.pathState;
            object.m_collisionId = c.id;
            if (playerFirst)
                scene.ExcludeCollision(*player, object, 3);
            else
                scene.ExcludeCollision(object, *player, 3);
            EXPECT_EQ(scene.NumExclusions(), 1) << c.what;
            // The handler runs within the host's tick, so deliveries and blocks are meaningful
            // only after this call.
            host.tick();
            ASSERT_EQ(host.deliveries.size(), c.event ? 1u : 0u) << c.what;
            if (c.event) {
                EXPECT_EQ(host.deliveries[0].object, script);
                EXPECT_EQ(host.deliveries[0].event, BS_EVENT_HIT);
                ASSERT_EQ(blocks.size(), 1u);
                ASSERT_EQ(blocks[0].size(), 32u);
                BS_STRUCT_HitByBulletInfo_struct data;
                // The bytes are copied into a real struct, since a byte vector holds no object of
                // that type to read through a cast.
                std::memcpy(&data, blocks[0].data(), sizeof data);
                EXPECT_EQ(data.firer, 0u);
                EXPECT_EQ(data.damage, c.amount) << c.what;
                EXPECT_EQ(data.direction, HIT_DIRECTION_FRONT);
                EXPECT_EQ(data.bulletType, 0);
            }
            EXPECT_EQ(BSEventBlocksInUse(), 0) << "the block is freed after delivery";
            // Detached before the delete, because the following rounds use the same script object
            // again.
            player->m_bsgoPlayer.m_pScriptObject = nullptr;
            delete player;
        }
    }
}

// --- visitors and drawing -------------------------------------------------------------------

TEST_F(SceneStructure, VisitorsWalkTheirListInOrderAndStopWhenAsked) {
    CScene scene;
    CLight l1, l2, l3;
    CStaticObject s1, s2;
    scene.Add(l1);
    scene.Add(s1);
    scene.Add(l2);
    scene.Add(s2);
    scene.Add(l3);
    Collect lights;
    // False means the walk reached the end of the list; true, as for the static objects below,
    // means the visitor stopped it. The static objects added in between do not show up among the
    // lights.
    EXPECT_FALSE(scene.VisitAllLights(lights));
    EXPECT_EQ(lights.seen, (std::vector<ISceneNode*>{&l1, &l2, &l3}));
    Collect first(1);
    EXPECT_TRUE(scene.VisitAllStaticObjects(first));
    EXPECT_EQ(first.seen, std::vector<ISceneNode*>{&s1});

    // Nodes in a sphere: a node with a volume by its volume, one without by its centroid, and the
    // world skipped on request.
    TracedNode inside("in", nullptr), outside("out", nullptr);
    // The centre lies 1 from the probe's centre and the radii add up to 1.5, so the spheres
    // overlap; the other node, 10 away, is far out of reach.
    inside.Place(1, 0, 0, 0.5f);
    outside.Place(10, 0, 0, 0.5f);
    CWorldObject world;
    // Takes the lights and static objects out, so that s1 can be added again without counting as a
    // duplicate.
    scene.Reset();
    scene.Add(inside);
    scene.Add(outside);
    scene.Add(s1); // no volume: tested by its centroid, the origin
    scene.SetWorld(&world);
    const CVolSphere probe(CVector3(0, 0, 0), 1.0f);
    Collect found;
    EXPECT_FALSE(scene.VisitAllNodesInVolume(found, probe, ISceneNode::VOLUME_TYPE_0, true));
    EXPECT_EQ(found.seen, (std::vector<ISceneNode*>{&inside, &s1}));
    scene.Reset();
}

// Gives fixed answers to the two questions asked before drawing, so a test can fail either one on
// its own. Draw writes to the trace without checking it, so the trace must not be null if the node
// can be drawn.
class DrawnNode : public TracedNode {
public:
    DrawnNode(const char* name, Trace* trace, bool enabled, bool visible)
        : TracedNode(name, trace), m_enabled(enabled), m_visible(visible) {}
    bool IsDrawEnabled() const override { return m_enabled; }
    bool IsVisible(CDrawContext&) const override { return m_visible; }
    void Draw(CDrawContext&) override { m_trace->push_back(Call(m_name, "Draw")); }
    bool m_enabled, m_visible;
};

// Replaces the real visibility test of a light or projector with a switch that starts on. The
// inherited constructors let it be built exactly like its base, without arguments or from a
// definition.
template <typename Base> class Seen : public Base {
public:
    using Base::Base;
    bool IsVisible(CDrawContext&) const override { return m_visible; }
    bool m_visible = true;
};

class SceneDrawing : public DrawTest {};

TEST_F(SceneDrawing, DrawListsVisibleLightsAndEnabledProjectorsAndDrawsInOrder) {
    CScene scene;
    Trace trace;
    DrawnNode a("a", &trace, true, true), hidden("hidden", &trace, true, false), off("off", &trace, false, true),
        b("b", &trace, true, true);
    // With one light hidden, MAX_VISIBLE + 1 remain visible: the list fills up and exactly one is
    // refused, which gives the single report checked below.
    std::vector<Seen<CLight>> lights(CScene::MAX_VISIBLE + 2);
    lights[1].m_visible = false;
    const CProjectorSystemDef kind;
    Seen<CProjector> on(kind), disabled(kind);
    // Still visible, so its absence from the list can only come from the enabled switch.
    disabled.m_enabled = 0;
    for (ISceneNode* node : std::vector<ISceneNode*>{&a, &hidden, &off, &b, &on, &disabled})
        scene.Add(*node);
    for (auto& light : lights)
        scene.Add(light);
    CDrawContext& context = Context();
    CFog fog;
    scene.Draw(context, fog); // no world object: no shadows, no crash
    // The hidden node fails on visibility and off on being enabled; the other two are drawn in the
    // order they were added.
    EXPECT_EQ(trace, (Trace{"a.Draw", "b.Draw"}));
    ASSERT_NE(context.GetVisibleLights(), nullptr);
    EXPECT_EQ(context.GetVisibleLights()->size(), CScene::MAX_VISIBLE);
    // Hidden lights leave no gap: lights[1] is skipped, so index 1 of the list holds lights[2].
    EXPECT_EQ((*context.GetVisibleLights())[1], &lights[2]);
    ASSERT_EQ(context.GetVisibleProjectors()->size(), 1);
    EXPECT_EQ((*context.GetVisibleProjectors())[0], &on);
    EXPECT_EQ(context.GetVisibleShadows()->size(), 0);
    EXPECT_EQ(context.GetFog(), &fog);
    EXPECT_EQ(console_test::CountOf(Captured(), "visible lights"), 1u);
    // Drawing must not leave a lock behind, or later changes to the scene would stay in the queue.
    EXPECT_FALSE(scene.IsLocked());
    scene.Reset();
}

// Compares against std::sort on repeatable data, as the seed is fixed. Equal ints cannot be told
// apart, so this says nothing about whether equal elements keep their order.
TEST(PvxSort, QuickSortAgreesWithTheStandardSort) {
    std::mt19937 random(7);
    for (int count : {0, 1, 2, 15, 16, 17, 100, 1000}) {
        // Values below 3 force long runs of duplicates, while the large range gives mostly
        // distinct ones.
        for (int range : {3, 1000000}) {
            std::vector<int> values(static_cast<size_t>(count));
            for (int& v : values)
                v = static_cast<int>(random() % static_cast<unsigned>(range));
            std::vector<int> expected = values;
            std::sort(expected.begin(), expected.end());
            // For a count of 0 the data pointer may be null, so the sort must not touch it. The
            // comparison is a strict less-than and gives false for equal values.
            pvx::QuickSort(values.data(), count, [](int a, int b) { return a < b; });
            EXPECT_EQ(values, expected) << count << " values below " << range;
        }
    }
}

} // namespace
