// The scene's frame protocol and broad phase: call traces, candidate pairs and their filters, the
// slow and fast detection passes.
#include "scene_fixture.h"
#include "scene_nodes.h"

#include "source/object/animobject.h"
#include "source/object/skybox.h"
#include "source/screen.h"
#include "source/volume/cdb_object.h"
#include "tests/support/broadphase_reference.h"
#include "tests/support/text_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace scene_test;

class TracedSky : public CSkyBox {
public:
    explicit TracedSky(Trace* trace) : CSkyBox(g_screen), m_trace(trace) {}
    void BeginUpdate(float t) override { m_trace->push_back(Call("sky", "BeginUpdate", t)); }
    Trace* m_trace;
};

// The trace of one frame for a moving node n and a bullet b: the sub-steps of the movement phase,
// then the post phase and the bullet pass with `frame` (the capped dt).
Trace ExpectedFrame(float frame, const std::vector<float>& steps) {
    Trace t = {Call("n", "BeginUpdate", frame), Call("b", "BeginUpdate", frame), Call("sky", "BeginUpdate", frame),
               Call("n", "UpdateAI", frame),    Call("b", "UpdateAI", frame),    Call("n", "CommitAI"),
               Call("b", "CommitAI")};
    for (float h : steps) {
        t.push_back(Call("n", "AttemptUpdate", h));
        t.push_back(Call("n", "Constrain", 1.0f));
        t.push_back(Call("n", "CommitUpdate"));
    }
    t.push_back(Call("n", "PostUpdate", frame));
    t.push_back(Call("b", "AttemptUpdate", frame));
    t.push_back(Call("b", "Constrain", 1.0f));
    t.push_back(Call("b", "CommitUpdate"));
    return t;
}

class SceneUpdate : public BroadPhaseTest {};

TEST_F(SceneUpdate, FrameProtocolCallTraces) {
    Trace halted = ExpectedFrame(0.01f, {});
    halted.resize(7);
    for (const char* name : {"n", "b"})
        halted.push_back(Call(name, "Halt"));
    for (const char* name : {"n", "b"})
        for (const std::string& call : {Call(name, "AttemptUpdate", 0.0f), Call(name, "Constrain", 1.0f), Call(name, "CommitUpdate")})
            halted.push_back(call);

    struct Case {
        float dt;
        Trace expected;
    };
    const Case cases[] = {
        {0.0f, {}},
        {0.01f, halted},
        {1.01f, ExpectedFrame(1.01f, {1.0f})},
        {2.5f, ExpectedFrame(2.5f, {1.0f, 1.0f, 0.5f})},
        {10.0f, ExpectedFrame(6.0f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f})},
        {0.5f, ExpectedFrame(0.5f, {0.5f})},
    };
    for (const Case& c : cases) {
        Trace trace;
        CScene scene;
        TracedNode n("n", &trace);
        TracedBullet b("b", &trace);
        TracedSky sky(&trace);
        scene.Add(n);
        scene.Add(b);
        scene.SetSkyBox(&sky);
        scene.Update(c.dt);
        EXPECT_EQ(trace, c.expected) << "dt " << c.dt;
        EXPECT_FALSE(scene.IsLocked());
        scene.Reset();
    }
}

// --- candidate pairs ------------------------------------------------------------------------

class BroadPhase : public BroadPhaseTest {
protected:
    TracedNode& Make(const char* name, EClsnId id, float x0, float x1, float y0, float y1) {
        m_nodes.emplace_back(std::make_unique<TracedNode>(name, nullptr));
        TracedNode& node = *m_nodes.back();
        node.m_id = id;
        m_scene.Add(node);
        node.SetExtents(x0, x1, y0, y1);
        return node;
    }
    std::vector<broadphase_reference::Pair> Sweep() {
        m_scene.SweepAllExtents();
        return broadphase_reference::Candidates(m_scene);
    }
    void TearDown() override {
        m_scene.Reset();
        m_nodes.clear();
        BroadPhaseTest::TearDown();
    }

    CScene m_scene;
    std::vector<std::unique_ptr<TracedNode>> m_nodes;
};

using broadphase_reference::Pair;

TEST_F(BroadPhase, TouchingIntervalsOverlapAndBothAxesAreNeeded) {
    TracedNode& a = Make("a", ID_SOLID, 0, 1, 0, 1);
    TracedNode& b = Make("b", ID_SOLID, 1, 2, 0.5f, 3); // touches a on x, overlaps on y
    Make("c", ID_SOLID, 0.5f, 1.5f, 5, 6);              // overlaps a and b on x only
    EXPECT_EQ(Sweep(), (std::vector<Pair>{{&a, &b}}));
    EXPECT_EQ(m_scene.NumAxisPairs(0), 3);
    EXPECT_EQ(m_scene.NumAxisPairs(1), 1);
}

TEST_F(BroadPhase, TableByteZeroExclusionsAndIdMinusOneAreNeverCandidates) {
    TracedNode& a = Make("a", ID_OTHER, 0, 4, 0, 4);
    TracedNode& b = Make("b", ID_OTHER, 1, 3, 1, 3); // other-other: table byte 0
    TracedNode& c = Make("c", ID_SOLID, 1, 3, 1, 3);
    TracedNode& d = Make("d", ID_SOLID, 1, 3, 1, 3);
    Make("e", CLSN_NONE, 0, 4, 0, 4);
    m_scene.ExcludeCollision(d, c, -1);
    const std::vector<Pair> pairs = Sweep();
    EXPECT_EQ(pairs, (std::vector<Pair>{{&a, &c}, {&a, &d}, {&b, &c}, {&b, &d}}));

    // The same through the slow pass: only those pairs are tested (spheres that all overlap).
    for (auto& node : m_nodes)
        node->Place(2, 2, 0, 2);
    EXPECT_TRUE(m_scene.DetectSlowCollisions(1.0f));
    ASSERT_EQ(m_scene.NumCollisions(), 4);
    EXPECT_EQ(m_scene.GetCollision(0).GetVolumeType(), ISceneNode::VOLUME_TYPE_1) << "table byte 2";
    m_scene.IncludeCollision(c, d);
    EXPECT_TRUE(m_scene.DetectSlowCollisions(1.0f));
    EXPECT_EQ(m_scene.NumCollisions(), 5);
}

TEST_F(BroadPhase, SweepCandidatesEqualTheAllPairsTestOnSeededScenes) {
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        const EClsnId ids[] = {ID_SOLID, ID_OTHER, ID_BULLET, CLSN_NONE};
        std::vector<ISceneNode*> nodes;
        for (int i = 0; i < 200; ++i) {
            // Whole coordinates, so that many intervals touch exactly.
            const float x = static_cast<float>(random() % 60), y = static_cast<float>(random() % 60);
            const float w = static_cast<float>(random() % 6), h = static_cast<float>(random() % 6);
            nodes.push_back(&Make("n", ids[random() % 4], x, x + w, y, y + h));
        }
        for (int i = 0; i < 30; ++i)
            m_scene.ExcludeCollision(*nodes[random() % nodes.size()], *nodes[random() % nodes.size()], -1);
        for (int frame = 0; frame < 5; ++frame) {
            EXPECT_EQ(Sweep(), broadphase_reference::AllPairs(m_scene, nodes)) << "seed " << seed << " frame " << frame;
            for (ISceneNode* node : nodes) {
                const float dx = static_cast<float>(static_cast<int>(random() % 5) - 2);
                const float dy = static_cast<float>(static_cast<int>(random() % 5) - 2);
                node->SetExtents(node->GetExtent(ISceneNode::EXTENT_X_START)->value + dx,
                                 node->GetExtent(ISceneNode::EXTENT_X_END)->value + dx,
                                 node->GetExtent(ISceneNode::EXTENT_Y_START)->value + dy,
                                 node->GetExtent(ISceneNode::EXTENT_Y_END)->value + dy);
            }
        }
        m_scene.Reset();
        m_nodes.clear();
    }
}

TEST_F(BroadPhase, ZeroSignIdsOutsideTheTableAndTiesAreHandledAsTheAllPairsTest) {
    // -0 equals +0: an interval ending at -0 touches one starting at +0.
    TracedNode& a = Make("a", ID_SOLID, -1, -0.0f, 0, 1);
    TracedNode& b = Make("b", ID_SOLID, 0.0f, 1, 0, 1);
    // An id outside the table pairs with nothing, even when its low byte is a valid id.
    Make("c", static_cast<EClsnId>(256 + ID_SOLID), -1, 1, 0, 1);
    Make("d", static_cast<EClsnId>(COLLISION_ID_COUNT), -1, 1, 0, 1);
    // Equal extents, and a node added while others share its values.
    TracedNode& e = Make("e", ID_SOLID, 0.0f, 0.0f, 1, 1);
    EXPECT_EQ(Sweep(), (std::vector<Pair>{{&a, &b}, {&a, &e}, {&b, &e}}));
}

TEST_F(BroadPhase, SweepMatchesTheAllPairsTestOverManyFramesWithAdditionsAndRemovals) {
    std::mt19937 random(7);
    const EClsnId ids[] = {ID_SOLID, ID_SOLID, ID_OTHER, ID_BULLET, CLSN_NONE};
    std::vector<TracedNode*> all;
    for (int i = 0; i < 160; ++i)
        all.push_back(&Make("n", ids[random() % 5], 0, 0, 0, 0));
    std::vector<bool> in(all.size(), true);
    auto coordinate = [&random] { return static_cast<float>(random() % 160) * 0.25f; };
    for (TracedNode* node : all) {
        const float x = coordinate(), y = coordinate();
        node->SetExtents(x, x + 1.5f, y, y + 1.5f);
    }
    for (int frame = 0; frame < 120; ++frame) {
        for (size_t i = 0; i < all.size(); ++i) {
            TracedNode& node = *all[i];
            // Removed nodes come back with their old serial: they rejoin between the others.
            if (random() % 40 == 0) {
                if (in[i])
                    m_scene.Remove(node);
                else
                    m_scene.Add(node);
                in[i] = !in[i];
            }
            if (random() % 30 == 0) node.m_id = ids[random() % 5];
            if (!node.GetExtent(ISceneNode::EXTENT_X_START)) continue;
            // Small steps of a quarter unit: intervals cross, touch and share values.
            const float dx = static_cast<float>(static_cast<int>(random() % 3) - 1) * 0.25f;
            const float dy = static_cast<float>(static_cast<int>(random() % 3) - 1) * 0.25f;
            const float x = node.GetExtent(ISceneNode::EXTENT_X_START)->value + dx;
            const float y = node.GetExtent(ISceneNode::EXTENT_Y_START)->value + dy;
            node.SetExtents(x, x + static_cast<float>(random() % 4) * 0.5f, y, y + 1.5f);
        }
        if (frame % 20 == 0)
            for (int k = 0; k < 10; ++k)
                m_scene.ExcludeCollision(*all[random() % all.size()], *all[random() % all.size()], static_cast<int>(random() % 40));
        if (frame % 10 == 0) m_scene.Update(1.0f); // the exclusions count down (nothing moves)
        std::vector<ISceneNode*> present;
        for (size_t i = 0; i < all.size(); ++i)
            if (in[i]) present.push_back(all[i]);
        ASSERT_EQ(Sweep(), broadphase_reference::AllPairs(m_scene, present)) << "frame " << frame;
    }
}

TEST_F(BroadPhase, CapacitiesAreReportedAndTheExcessRefused) {
    // All overlapping: 100 x 99 / 2 pairs on each axis, more than a pair vector holds.
    std::vector<ISceneNode*> nodes;
    for (int i = 0; i < 100; ++i)
        nodes.push_back(&Make("n", ID_SOLID, 0, 1, 0, 1));
    // The sweep keeps its first pairs: equal extents stay in the order the nodes were added, each
    // start pairs with the earlier ones, so the first 2048 are those of nodes 0 to 63 among
    // themselves (2016) and node 64 with nodes 0 to 31.
    std::vector<Pair> kept;
    for (int j = 1; j <= 64; ++j)
        for (int i = 0; i < (j < 64 ? j : 32); ++i)
            kept.emplace_back(nodes[i], nodes[j]);
    std::sort(kept.begin(), kept.end(), [](const Pair& p, const Pair& q) {
        return std::make_pair(p.first->GetSerial(), p.second->GetSerial()) <
               std::make_pair(q.first->GetSerial(), q.second->GetSerial());
    });
    ASSERT_EQ(kept.size(), static_cast<size_t>(CScene::MAX_PAIRS));
    EXPECT_EQ(Sweep(), kept);
    EXPECT_EQ(console_test::CountOf(Captured(), "candidate pairs on an axis"), 2u);
    // The same on the next pass, after the sort has run over the kept order.
    EXPECT_EQ(Sweep(), kept);

    for (int i = 100; i < CScene::MAX_AXIS_EXTENTS / 2; ++i)
        Make("n", ID_SOLID, 10, 11, 10, 11);
    TracedNode& late = Make("late", ID_SOLID, 10, 11, 10, 11);
    EXPECT_TRUE(m_scene.IsNodeInScene(&late));
    EXPECT_EQ(late.GetExtent(ISceneNode::EXTENT_X_START), nullptr) << "no room: no part in collision";
    EXPECT_EQ(console_test::CountOf(Captured(), "extents per axis"), 1u);
}

// --- detection and the update ---------------------------------------------------------------

TEST_F(SceneUpdate, OverlappingNodesAreBothToldInEachSubStep) {
    CScene scene;
    Trace trace;
    TracedNode a("a", &trace), b("b", &trace);
    a.m_id = b.m_id = ID_SOLID;
    scene.Add(b);
    scene.Add(a);
    a.Place(0, 0, 0, 1);
    b.Place(1.5f, 0, 0, 1);
    scene.Update(2.0f);
    EXPECT_EQ(a.m_collisions, 2);
    EXPECT_EQ(b.m_collisions, 2);
    // Node A of the record is told first, then node B, with the same record.
    const auto told = std::find_if(trace.begin(), trace.end(),
                                   [](const std::string& call) { return call.find("OnCollision") != std::string::npos; });
    ASSERT_NE(told, trace.end());
    EXPECT_TRUE((*told == "a.OnCollision") == a.m_lastAsA);
    EXPECT_NE(a.m_lastAsA, b.m_lastAsA);
    EXPECT_EQ(a.m_lastCollisionTime, 1.0f);
    scene.Reset();
}

// Adds `m_pChild` to the scene in its first AttemptUpdate.
class SpawningNode : public TracedNode {
public:
    using TracedNode::TracedNode;
    void AttemptUpdate(float t) override {
        TracedNode::AttemptUpdate(t);
        if (m_pChild) GetScene()->Add(*m_pChild);
        m_pChild = nullptr;
    }
    TracedNode* m_pChild = nullptr;
};

TEST_F(SceneUpdate, NodesAddedWhileLockedJoinAtTheNextSubStep) {
    CScene scene;
    Trace trace;
    SpawningNode spawner("s", &trace);
    TracedNode target("t", &trace), child("c", &trace);
    target.m_id = child.m_id = ID_SOLID;
    spawner.m_pChild = &child;
    scene.Add(spawner);
    scene.Add(target);
    target.Place(0, 0, 0, 1);
    scene.Update(2.0f);
    // The child's extents are written after it joins; it overlaps the target from then on.
    EXPECT_TRUE(scene.IsNodeInScene(&child));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), Call("c", "AttemptUpdate", 1.0f)), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), Call("c", "BeginUpdate", 2.0f)), 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), Call("c", "PostUpdate", 2.0f)), 1);
    scene.Reset();
}

// Notes the pass-through switch at each test in which it is node A's volume.
class SwitchProbe : public IVolume {
public:
    EClsnState TestCollision(const IVolume&, CCollision&, bool) const override {
        seen.push_back(g_bDisablePassThru);
        return CLSN_STATE_APART;
    }
    mutable std::vector<s32> seen;
};

TEST_F(SceneUpdate, ThePassThroughSwitchIsOnAroundPairsWithAPlayerOrAnimatedObject) {
    CScene scene;
    SwitchProbe probe;
    TracedNode first("first", nullptr), plain("plain", nullptr);
    Traced<CAnimObject> anim("anim", nullptr);
    first.m_pVolume = &probe;
    first.m_id = plain.m_id = anim.m_id = ID_SOLID;
    scene.Add(first);
    scene.Add(plain);
    first.Place(0, 0, 0, 1);
    plain.Place(0, 0, 0, 1);
    const s32 saved = g_bDisablePassThru;
    g_bDisablePassThru = 7;
    scene.DetectSlowCollisions(1.0f);
    EXPECT_EQ(probe.seen, std::vector<s32>{7}) << "left as it is for other pairs";
    scene.Remove(plain);
    scene.Add(anim);
    anim.Place(0, 0, 0, 1);
    scene.DetectSlowCollisions(1.0f);
    EXPECT_EQ(probe.seen, (std::vector<s32>{7, 1}));
    EXPECT_EQ(g_bDisablePassThru, 0);
    g_bDisablePassThru = saved;
    scene.Reset();
}

TEST_F(SceneUpdate, ABulletCrossingTwoNodesKeepsTheNearerHitOnly) {
    CScene scene;
    Trace trace;
    TracedNode far("far", &trace), near("near", &trace);
    TracedBullet bullet("b", &trace);
    far.m_id = near.m_id = ID_SOLID;
    bullet.m_id = ID_BULLET;
    scene.Add(far);
    scene.Add(near);
    scene.Add(bullet);
    far.Place(7, 0, 0, 1);
    near.Place(3, 0, 0, 1);
    bullet.Path(CVector3(0, 0, 0), CVector3(10, 0, 0));
    scene.Update(1.0f);

    EXPECT_EQ(bullet.m_collisions, 1);
    EXPECT_EQ(bullet.m_lastOther, &near);
    EXPECT_EQ(near.m_collisions + far.m_collisions, 0) << "the struck node is not told in the bullet pass";
    ASSERT_EQ(scene.NumCollisions(), 1);
    const float fraction = scene.GetCollision(0).GetFraction();
    EXPECT_GT(fraction, 0.1f);
    EXPECT_LT(fraction, 0.25f);
    const float hitTime = scene.GetCollision(0).GetTime();
    EXPECT_NEAR(hitTime, fraction, 1e-5f);
    const auto pass = std::find(trace.begin(), trace.end(), Call("b", "AttemptUpdate", 1.0f));
    ASSERT_NE(pass, trace.end());
    EXPECT_EQ(Trace(pass + 1, trace.end()),
              (Trace{Call("b", "AttemptUpdate", hitTime), "b.OnCollision", Call("b", "Constrain", 1.0f), "b.CommitUpdate"}));
    scene.Reset();
}

} // namespace
