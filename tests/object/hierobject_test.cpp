// Attachable objects, hierarchical objects and tanks: slots and stamps, riding players, the tree
// and its walks, motion in the parents' frames, the push test, damage states and classes, saving,
// and the tank's weapons, flashes and sparks.

#include "lib/system/mathfun.h"
#include "source/ai_script/bsobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/savedata.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/object/attachableobject.h"
#include "source/object/hierobject.h"
#include "source/object/playerobject.h"
#include "source/object/tankobject.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/crc.h"
#include "source/volume/box.h"
#include "source/volume/collision.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/weapon.h"
#include "tests/object/object_fixture.h"
#include "tests/support/model_screen.h"
#include "tests/support/null_draw_context.h"
#include "tests/support/particle_defs.h"
#include "tools/objects/object_records.h"
#include "tools/script/script_host.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace hierobject_test {

using object_test::ObjectTest;

// Event number the recorder scripts are loaded with in SetUp, so a finished motion or animation
// that raises it appears in host.deliveries.
constexpr unsigned short kRotateDone = 81;
constexpr int kSeatNode = 0x5EA7;
constexpr float kHierPi = 3.14159265f;

// Script events are plain numbers here. Passing -1 asks a motion for no event at its end.
EBSEventEnum HierEvent(int id) {
    return static_cast<EBSEventEnum>(id);
}

// A mesh whose record holds the given attach nodes (translations only).
struct NodeMesh {
    explicit NodeMesh(const std::vector<std::pair<u32, CVector3>>& nodes) {
        std::vector<tools::objects::MeshNodeDef> defs;
        for (const auto& [id, at] : nodes) {
            tools::objects::MeshNodeDef def;
            def.id = id;
            // Elements 12 to 14 hold the translation; the rest of the matrix keeps the defaults of
            // MeshNodeDef.
            def.matrix[12] = at.x, def.matrix[13] = at.y, def.matrix[14] = at.z;
            defs.push_back(def);
        }
        bytes = tools::objects::write_static_mesh(defs);
        // The mesh is initialised from the buffer of bytes, so that vector must not be resized
        // afterwards. Because bytes is declared before mesh, it is also destroyed after it.
        mesh.Init(bytes.data(), true);
    }
    std::vector<u8> bytes;
    CStaticMesh mesh;
};

// The yaw of a matrix's forward axis in the matrix builders' sense (BuildRotZ(a) answers a).
float HierYawOf(const CMatrix& m) {
    // A quarter turn gives m[0] = 0 and m[1] = 1, hence pi/2. The result lies between -pi and pi,
    // so a difference of two yaws must go through HierWrapAngle before it is compared.
    return std::atan2(m.m[1], m.m[0]);
}

// Brings an angle into the range above -pi up to and including pi. For example, yaws of 3.0 and
// -3.0 differ by 6.0, which wraps to about -0.283. remainder can also answer -pi itself, and the
// second line turns that into +pi so that a half turn has one value.
float HierWrapAngle(float a) {
    a = std::remainder(a, 2.0f * kHierPi);
    return a <= -kHierPi ? a + 2.0f * kHierPi : a;
}

void ExpectHierPosition(const CMatrix& m, const CVector3& p, const char* what) {
    const CVector3 at = m.GetPos();
    EXPECT_NEAR(at.x, p.x, 1e-4f) << what;
    EXPECT_NEAR(at.y, p.y, 1e-4f) << what;
    EXPECT_NEAR(at.z, p.z, 1e-4f) << what;
}

// One frame of the scene's protocol in a single sub-step.
void HierStep(ISceneNode& node, float ticks = 1.0f) {
    // The order matters: BeginUpdate also closes motions that ran out in the step before,
    // AttemptUpdate moves the node, and CommitUpdate settles the result. The tests step only the
    // root of a tree, and the parts below it move along.
    node.BeginUpdate(ticks);
    node.AttemptUpdate(ticks);
    node.CommitUpdate();
}

class HierTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        ASSERT_TRUE(host.load_simple_recorder("Recorder", {kRotateDone}));
        for (BSObject*& s : scripts) {
            // Three separate instances let a test tell which object an event reached, or give a
            // prop a new identity by changing its script.
            s = host.start("Recorder");
            ASSERT_NE(s, nullptr);
        }
        // Drops whatever was recorded while the scripts started, so each test counts its
        // deliveries from zero.
        host.deliveries.clear();
    }
    tools::script::ScriptHost host;
    BSObject* scripts[3] = {};
};

// --- attachable objects ---------------------------------------------------------------------------

TEST_F(HierTest, SlotsHandlesAndTheTwentyFirstAttach) {
    CScene scene;
    CAttachableObject carrier;
    carrier.Init();
    scene.Add(carrier);
    CStaticObject props[CAttachableObject::MAX_ATTACHED];
    for (CStaticObject& p : props) {
        p.Init();
        scene.Add(p);
    }
    // The same node twice fills two slots; one detach frees both and includes the pair again.
    ASSERT_TRUE(carrier.AttachObject(&props[0], 0));
    ASSERT_TRUE(carrier.AttachObject(&props[0], 0));
    // Handles are slot indices, filled from 0 upwards. A walk starts at GetFirstChildHandle and
    // goes on with GetNextChildHandle until it gets -1.
    EXPECT_EQ(carrier.GetFirstChildHandle(), 0);
    EXPECT_EQ(carrier.GetNextChildHandle(0), 1);
    EXPECT_EQ(carrier.GetNextChildHandle(1), -1);
    EXPECT_NE(scene.FindExclusion(carrier, props[0]), nullptr);
    EXPECT_TRUE(carrier.DetachObject(&props[0]));
    EXPECT_EQ(carrier.GetFirstChildHandle(), -1);
    EXPECT_EQ(scene.FindExclusion(carrier, props[0]), nullptr);
    EXPECT_FALSE(carrier.DetachObject(&props[0]));
    // AttachObject also takes a player, so the cast picks the overload meant for scene objects.
    EXPECT_FALSE(carrier.AttachObject(static_cast<CStaticObject*>(nullptr), 0));

    // Twenty props take slots 0 to 19, which leaves no free slot for the one that follows.
    for (CStaticObject& p : props)
        ASSERT_TRUE(carrier.AttachObject(&p, 0));
    EXPECT_EQ(carrier.GetFreeAttachSlot(), -1);
    // 19 is the last valid handle and has no successor. Handles outside the table give the same
    // -1, so a caller's walk ends instead of reading past the slots.
    for (int handle : {19, 20, -1, -5})
        EXPECT_EQ(carrier.GetNextChildHandle(handle), -1) << handle;
    for (int handle : {20, -1})
        EXPECT_EQ(carrier.GetChild(handle), nullptr) << handle;
    EXPECT_EQ(carrier.GetChild(19), &props[19]);
    CStaticObject extra;
    extra.Init();
    EXPECT_FALSE(carrier.AttachObject(&extra, 0));
    EXPECT_EQ(scene.FindExclusion(carrier, extra), nullptr) << "a refused attach changes nothing";
    EXPECT_EQ(Said("all 20 slots are in use"), 1u);
    // Detaching everything must also lift the collision exclusions made by the attaches, hence the
    // count of zero for the whole scene.
    carrier.DetachAllObjects();
    EXPECT_EQ(carrier.GetFirstChildHandle(), -1);
    EXPECT_EQ(scene.NumExclusions(), 0);
}

TEST_F(HierTest, CarriedPropsFollowTheNodeAndAReusedOneIsDropped) {
    CScene scene;
    NodeMesh mesh({{0x10, CVector3(1, 0, 2)}});
    CAttachableObject carrier;
    carrier.m_pMesh = &mesh.mesh;
    carrier.Init();
    scene.Add(carrier);
    CStaticObject prop;
    prop.Init();
    // The script is set before the attach because it serves as the prop's identity: the carrier
    // lets go of a prop whose script has changed since then.
    prop.SetScript(scripts[0]);
    scene.Add(prop);
    ASSERT_TRUE(carrier.AttachObject(&prop, 0x10));
    CMatrix moved;
    moved.BuildRotZ(kHierPi / 2);
    moved.SetPos(CVector3(10, 0, 0));
    carrier.SetTMLocalToWorld(moved);
    // The carrier's own AttemptUpdate writes the matrix of the prop; the prop itself is not
    // stepped.
    carrier.AttemptUpdate(1.0f);
    // Offset first: the node's (1, 0, 2) turned a quarter about z, then moved.
    CVector3 expected = moved.TransformPoint(CVector3(1, 0, 2));
    ExpectHierPosition(prop.m_matrix, expected, "follows");

    // The pooled prop now serves another placement: released, untouched, the exclusion kept.
    prop.SetScript(scripts[1]);
    moved.SetPos(CVector3(20, 0, 0));
    carrier.SetTMLocalToWorld(moved);
    carrier.AttemptUpdate(1.0f);
    // Had the prop still been carried, it would now be at (20, 1, 2) instead of staying at (10, 1,
    // 2).
    EXPECT_EQ(carrier.GetFirstChildHandle(), -1);
    ExpectHierPosition(prop.m_matrix, expected, "left where it was");
    EXPECT_NE(scene.FindExclusion(carrier, prop), nullptr);
}

TEST_F(HierTest, ARigidPlayerIsPinnedAndASeatedOneTurnsWithTheCarrier) {
    NodeMesh mesh({{kSeatNode, CVector3(0, 1, 0.5f)}});
    // The last argument of AttachObject selects the mode. With true the player is pinned: input
    // off, weapon hidden, matrix taken from the seat. With false it keeps input and weapon and
    // only receives the carrier's turn.
    for (bool hideWeapon : {true, false}) {
        CAttachableObject carrier;
        carrier.m_pMesh = &mesh.mesh;
        carrier.m_matrix.SetPos(CVector3(5, 5, 0));
        carrier.Init();
        std::unique_ptr<CPlayerObject> player(new CPlayerObject);
        player->m_stateFlags2 |= CPlayerObject::PF2_INPUT_ENABLED;
        player->m_heading = 0.25f;
        ASSERT_TRUE(carrier.AttachObject(player.get(), kSeatNode, hideWeapon));
        EXPECT_TRUE(player->m_stateFlags & CPlayerObject::PF_ATTACHED);
        EXPECT_EQ((player->m_stateFlags2 & CPlayerObject::PF2_INPUT_ENABLED) != 0, !hideWeapon);
        EXPECT_EQ((player->m_stateFlags2 & CPlayerObject::PF2_WEAPON_HIDDEN) != 0, hideWeapon);

        // The carrier turns 0.3 about z.
        carrier.RotateFromScript(CVector3(0, 0, -0.3f), CVector3(0, 0, -3.0f), HierEvent(-1));
        // The rotation asked for is 0.3 radians per tick for 3.0 in all, so a single tick covers a
        // tenth of it. The turn is measured from the matrices, which keeps the checks independent
        // of the sign convention of script angles.
        const float before = HierYawOf(carrier.m_matrix);
        carrier.BeginUpdate(1.0f);
        carrier.AttemptUpdate(1.0f);
        const float turn = HierWrapAngle(HierYawOf(carrier.m_matrix) - before);
        ASSERT_NEAR(std::fabs(turn), 0.3f, 1e-3f);
        const CVector3 seat = carrier.m_matrix.TransformPoint(CVector3(0, 1, 0.5f));
        if (hideWeapon) {
            ExpectHierPosition(player->m_tmLocalToWorld, seat, "pinned");
            EXPECT_NEAR(HierWrapAngle(HierYawOf(player->m_tmLocalToWorld) - HierYawOf(carrier.m_matrix)), 0.0f, 1e-3f);
        } else {
            // For a seated player the carrier does not write the heading. It leaves its turn in
            // m_seatYawChange, and the player's AttemptUpdate adds that to the heading, here 0.25.
            EXPECT_NEAR(player->m_seatYawChange, turn, 1e-4f);
            // The player's own step applies it: its heading turns with the carrier at the seat.
            player->AttemptUpdate(1.0f);
            EXPECT_NEAR(HierWrapAngle(player->m_heading - 0.25f), turn, 1e-3f);
            ExpectHierPosition(player->m_tmLocalToWorld, seat, "seated");
            EXPECT_TRUE(player->m_stateFlags2 & CPlayerObject::PF2_INPUT_ENABLED) << "its own view control stays";
        }
        // Detaching must undo either mode: input is on again and the weapon visible, whichever way
        // the player was attached. It also has to come before the end of the loop body, where the
        // player is destroyed ahead of the carrier.
        carrier.DetachAllObjects();
        EXPECT_FALSE(player->m_stateFlags & CPlayerObject::PF_ATTACHED);
        EXPECT_TRUE(player->m_stateFlags2 & CPlayerObject::PF2_INPUT_ENABLED);
        EXPECT_FALSE(player->m_stateFlags2 & CPlayerObject::PF2_WEAPON_HIDDEN);
        EXPECT_EQ(player->m_pAttachedObject, nullptr);
    }
}

TEST_F(HierTest, AttachNodesAreReadOnlyInsideTheRecord) {
    NodeMesh mesh({{0x10, CVector3(1, 2, 3)}, {0x20, CVector3(4, 5, 6)}});
    CMatrix out;
    out.GetSlot(0);
    ASSERT_TRUE(StaticMeshFindAttachNode(&mesh.mesh, 0x20, &out));
    ExpectHierPosition(out, CVector3(4, 5, 6), "second node");
    // Callers may rely on the output matrix after a miss: it still holds the second node's
    // position from the lookup before.
    EXPECT_FALSE(StaticMeshFindAttachNode(&mesh.mesh, 0x30, &out));
    ExpectHierPosition(out, CVector3(4, 5, 6), "a miss leaves the matrix");
    // A count past the record's size: the record is refused and has no nodes.
    std::vector<u8> hostile = tools::objects::hostile_static_mesh();
    CStaticMesh bad;
    bad.Init(hostile.data(), true);
    // A refused record answers false for any node id, here 0, and the refusal is logged once.
    EXPECT_FALSE(StaticMeshFindAttachNode(&bad, 0, &out));
    EXPECT_EQ(Said("is refused"), 1u);
}

// --- hierarchical objects -------------------------------------------------------------------------

// A part that notes the order of the clean-ups.
struct NotedPart : CHierObject {
    void CleanUp() override {
        // The index is noted on entry, before the base class goes on to the children and empties
        // the root's table. The list therefore shows the order in which clean-ups start, not the
        // order in which they finish.
        order->push_back(GetIndexInRoot());
        CHierObject::CleanUp();
    }
    std::vector<int>* order = nullptr;
};

TEST_F(HierTest, TheTreeIsBuiltCheckedPlacedAndCleanedUpFromTheLeaves) {
    NodeMesh rootMesh({{0x10, CVector3(2, 0, 0)}});
    NodeMesh armMesh({{0x20, CVector3(0, 0, 1)}});
    std::vector<int> order;
    NotedPart parts[4];
    for (NotedPart& p : parts)
        p.order = &order;
    CHierObject& root = parts[0];
    root.m_pMesh = &rootMesh.mesh;
    root.m_matrix.SetPos(CVector3(10, 0, 0));
    // A root passes itself as the root, with index 0 and parent 0. The other arguments are the
    // attach node in the parent's mesh and the pivot, which for a root is its place in the world.
    root.Init(&root, 0, 0, 0, CVector3(10, 0, 0));
    parts[1].m_pMesh = &armMesh.mesh;
    parts[1].Init(&root, 1, 0, 0x10, CVector3(0, 1, 0));
    // The second number is the parent's index, so this part hangs below part 1 and its node 0x20
    // is looked up in the arm's mesh.
    parts[2].Init(&root, 2, 1, 0x20, CVector3());
    parts[3].Init(&root, 3, 0, 0x99, CVector3());
    EXPECT_TRUE(root.IsHierRoot());
    EXPECT_EQ(root.GetFirstChild(), &parts[3]) << "a new child goes to the head";
    EXPECT_EQ(parts[3].GetNextSibling(), &parts[1]);
    EXPECT_EQ(parts[1].GetFirstChild(), &parts[2]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(root.GetSubObject(i), &parts[i]);
    // 4 is inside the table but empty, while -1, 20 and 1000 lie outside it. All of them must give
    // null.
    for (int i : {-1, 4, 20, 1000})
        EXPECT_EQ(root.GetSubObject(i), nullptr) << i;

    // Refused links: outside the table, an empty parent, a taken index, a part twice, a cycle.
    CHierObject loose;
    struct Refusal {
        const char* what;
        CHierObject* part;
        int index, parent;
    };
    // The valid indices for a new part are 1 to 19, since 0 belongs to the root. Every row breaks
    // one rule, and the tree must be left as it was.
    const Refusal refusals[] = {{"index 0", &loose, 0, 0},         {"index 20", &loose, 20, 0},
                                {"parent -1", &loose, 5, -1},      {"empty parent", &loose, 5, 9},
                                {"taken index", &loose, 2, 0},     {"linked twice", &parts[2], 6, 0},
                                {"the root below itself", &root, 7, 2}};
    for (const Refusal& r : refusals)
        EXPECT_FALSE(root.AddObjectToTree(r.part, r.index, r.parent)) << r.what;
    // parts[1] is the parent of parts[2]. Linking it below its own child would close a loop, and a
    // walk down the tree would never end.
    EXPECT_FALSE(parts[2].AddHierChild(&parts[1])) << "an ancestor";
    EXPECT_FALSE(parts[2].AddHierChild(&parts[2]));
    EXPECT_EQ(root.GetSubObject(5), nullptr);

    // World matrices: local x attach point x inherited, down the tree.
    HierStep(root);
    ExpectHierPosition(root.m_matrix, CVector3(10, 0, 0), "root");
    // Worked through: the pivot (0, 1, 0) plus the node (2, 0, 0) plus the root (10, 0, 0) gives
    // (12, 1, 0). The hand then adds only the arm's node (0, 0, 1), its own pivot being zero.
    ExpectHierPosition(parts[1].m_matrix, CVector3(12, 1, 0), "arm: pivot + node + root");
    ExpectHierPosition(parts[2].m_matrix, CVector3(12, 1, 1), "hand: arm's node");
    ExpectHierPosition(parts[3].m_matrix, CVector3(10, 0, 0), "a missing node is the identity");

    root.CleanUp();
    // Part 3 comes before part 1 because it was linked last and stands at the head of the child
    // list. Part 2 follows its parent 1.
    EXPECT_EQ(order, (std::vector<int>{0, 3, 1, 2})) << "each part notes itself before its children";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(root.GetSubObject(i), nullptr) << i;
    EXPECT_EQ(root.GetFirstChild(), nullptr);
    EXPECT_EQ(parts[1].GetFirstChild(), nullptr);
}

TEST_F(HierTest, AShortRotationStepsItsShareAndEndsWithTheIndexAtTheNextBegin) {
    CHierObject root, door;
    root.Init(&root, 0, 0, 0, CVector3());
    door.Init(&root, 3, 0, 0, CVector3(1, 0, 0));
    door.SetScript(scripts[0]);
    // 0.5 radians per tick for 0.2 radians: 0.4 ticks.
    door.RotateFromScript(CVector3(0, 0, 0.5f), CVector3(0, 0, 0.2f), HierEvent(kRotateDone));
    // The time left is the amount divided by the rate: 0.2 / 0.5 = 0.4 ticks, shorter than the
    // full tick stepped next. Without the limit the door would turn 0.5 instead of 0.2.
    ASSERT_NEAR(door.m_rotateTime, 0.4f, 1e-6f);
    HierStep(root);
    CMatrix local;
    door.GetRotation().GetMatrix(local);
    EXPECT_NEAR(std::fabs(HierYawOf(local)), 0.2f, 1e-3f);
    // host.tick hands out queued events. Nothing is queued yet, although the door has already
    // reached its final angle.
    host.tick(0.0f);
    EXPECT_TRUE(host.deliveries.empty());
    // The end of the motion is noticed at the start of the following step. Only then is the event
    // queued, with the part's index in the tree, 3, as its data, and the rotate flag cleared.
    root.BeginUpdate(1.0f);
    host.tick(0.0f);
    ASSERT_EQ(host.deliveries.size(), 1u);
    EXPECT_EQ(host.deliveries[0].event, kRotateDone);
    EXPECT_EQ(host.deliveries[0].data, 3u);
    EXPECT_FALSE(door.m_flags & CStaticObject::FLAG_SCRIPT_ROTATE);
}

TEST_F(HierTest, ADoorStopsRotatingIntoThePlayerButNotAway) {
    int towards = 0;
    // The two rates turn the door in opposite ways, so one of them moves its edge towards the
    // player. Which one it is gets worked out below and not assumed.
    for (float rate : {0.1f, -0.1f}) {
        CHierObject door;
        door.Init(&door, 0, 0, 0, CVector3());
        std::unique_ptr<CPlayerObject> player(new CPlayerObject);
        CMatrix at;
        at.GetSlot(0);
        at.SetPos(CVector3(1.0f, 0.5f, 0.0f));
        player->SetTMLocalToWorld(at);
        door.RotateFromScript(CVector3(0, 0, rate), CVector3(0, 0, rate * 10.0f), HierEvent(-1));
        door.BeginUpdate(1.0f);
        // After this call the door's matrix holds the tentative turn of 0.1, which CommitUpdate
        // has not settled yet. The edge is then at about (1.99, 0.2) or (1.99, -0.2), and the
        // player stands at y = 0.5.
        door.AttemptUpdate(1.0f);
        // The door's edge at (2, 0) turned by this step.
        const CVector3 edge = door.m_matrix.TransformPoint(CVector3(2, 0, 0));
        const bool towardPlayer = edge.y > 0.0f;
        towards += towardPlayer ? 1 : 0;
        CCollision touch;
        touch.SetNodes(&door, player.get());
        SClsnContact contact{};
        contact.m_point = edge;
        contact.m_userData2 = 0;
        touch.AddContact(contact);
        // The collision is reported between AttemptUpdate and CommitUpdate, the point at which the
        // door can still give up its step. After the commit, the local yaw is back at 0 if the
        // step was refused, or near 0.1 if it was kept.
        door.OnCollision(touch);
        door.CommitUpdate();
        CMatrix local;
        door.GetRotation().GetMatrix(local);
        if (towardPlayer)
            EXPECT_NEAR(HierYawOf(local), 0.0f, 1e-5f) << "stopped";
        else
            EXPECT_GT(std::fabs(HierYawOf(local)), 0.09f) << "keeps moving away";
        // Being touched by a player does not count as a hit on the door, in either direction.
        EXPECT_FALSE(door.IsHit());
    }
    // Exactly one of the two passes must have gone towards the player; otherwise one of the
    // branches above was never exercised.
    EXPECT_EQ(towards, 1) << "one turn each way";
}

TEST_F(HierTest, DamageClassesAndTheirIndices) {
    CHierObject root, gun;
    root.Init(&root, 0, 0, 0, CVector3());
    gun.Init(&root, 2, 0, 0, CVector3());
    // The arguments are the part index, the first and last bullet class, both included, and the
    // multiplier. A part has room for two such ranges.
    root.RegisterBulletDamage(0, 1, 3, 2.0f);
    root.RegisterBulletDamage(0, 4, 6, 0.5f);
    root.RegisterBulletDamage(0, 0, 100, 9.0f); // both entries used: ignored
    root.RegisterBulletDamage(2, 5, 5, 3.0f);   // to the gun
    root.RegisterBulletDamage(7, 5, 5, 4.0f);   // no part 7: nothing
    root.RegisterBulletDamage(-3, 5, 5, 4.0f);
    struct Case {
        int index, bulletClass;
        float multiplier;
    };
    // A class outside every range gives 0, and so does an index without a part. Class 7 on the
    // root would answer 9 if the third range had been accepted, so its 0 shows that it was
    // dropped.
    const Case cases[] = {{0, 5, 0.5f}, {0, 2, 2.0f}, {0, 7, 0.0f}, {0, -1, 0.0f}, {2, 5, 3.0f},
                          {2, 4, 0.0f}, {7, 5, 0.0f}, {25, 5, 0.0f}, {-1, 5, 0.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(root.GetBulletDamageMultiplierByClass(c.index, c.bulletClass), c.multiplier)
            << c.index << " " << c.bulletClass;
    EXPECT_FALSE(root.SetHierCollisionState(7));
    EXPECT_FALSE(root.SetHierCollisionState(-1));
    // The call goes to the root, but the hit is marked on the part with that index.
    EXPECT_TRUE(root.SetHierCollisionState(2));
    EXPECT_TRUE(gun.IsHit());
}

TEST_F(HierTest, SwappingAPartShrinksATanksBoxButNotAPropsBox) {
    // A mesh whose model's box has half sizes 2, 3 and 4 about (1, 1, 1).
    shooter_test::ModelScreen screen;
    const float lo[3] = {-1, -2, -3}, hi[3] = {3, 4, 5};
    tools::objects::BoxModelOptions options;
    options.box = true;
    shooter_test::PlacedBytes record(
        tools::objects::write_static_mesh({}, tools::objects::box_model("part", lo, hi, 0x808080FFu, options)));
    CStaticMesh mesh(reinterpret_cast<StaticMesh*>(record.data()), true);
    ASSERT_NE(mesh.GetModel(), nullptr);
    for (bool tank : {true, false}) {
        CTankObject tankRoot;
        CHierObject propRoot;
        // The same steps run once below a tank and once below a plain root; only the type of the
        // root differs.
        CHierObject& root = tank ? static_cast<CHierObject&>(tankRoot) : propRoot;
        root.Init(&root, 0, 0, 0, CVector3());
        CHierObject part;
        part.Init(&root, 1, 0, 0, CVector3());
        CVolBox local, world;
        part.SetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_0, &local);
        part.SetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0, &world);
        part.SwapOut(&mesh, nullptr);
        EXPECT_EQ(part.m_pMesh, &mesh);
        // Below a tank the half sizes 2, 3 and 4 become 1.6, 2.1 and 3.4. Below the plain root
        // they stay as the model has them.
        const float scale[3] = {tank ? 0.8f : 1.0f, tank ? 0.7f : 1.0f, tank ? 0.85f : 1.0f};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(local.GetHalfSize(i), (i + 2) * scale[i], 1e-5f) << tank << i;
        // The shrinking is held in the half sizes alone. The axes must stay of unit length, or the
        // size would be scaled twice.
        EXPECT_NEAR(local.GetAxis(1).y, 1.0f, 1e-6f);
        const CVector3 c = local.GetCenter();
        EXPECT_NEAR(c.x, 1.0f, 1e-6f);
        // The centre moves as well below a tank, from (1, 1, 1) to (1, 1.4, 0.7).
        EXPECT_NEAR(c.y, tank ? 1.4f : 1.0f, 1e-5f);
        EXPECT_NEAR(c.z, tank ? 0.7f : 1.0f, 1e-5f);
        EXPECT_EQ(root.GetSubVolume(1), &world) << "the root's CSG member 1 is the sub-object's world box";
    }
}

TEST_F(HierTest, SavingRestoresARootAndASubObjectWhereTheyWere) {
    std::vector<u8> area(BitBuffer::BYTES, 0);
    BitBuffer buffer(area.data());
    CHierObject root, lid;
    root.m_matrix.SetPos(CVector3(3, 4, 0));
    root.Init(&root, 0, 0, 0, CVector3(3, 4, 0));
    lid.Init(&root, 1, 0, 0, CVector3(0, 0, 1));
    // A turn of 0.2 at 0.2 per tick lasts exactly one tick. The first step below makes it and the
    // second closes it, so the lid is saved turned but at rest.
    lid.RotateFromScript(CVector3(0.2f, 0, 0), CVector3(0.2f, 0, 0), HierEvent(-1));
    HierStep(root);
    HierStep(root);
    const CMatrix rootWas = root.m_matrix, lidWas = lid.m_matrix;
    // SerializeSaveData takes no argument: this global mode decides whether the same function
    // writes or reads.
    g_GameSettings.m_serializeMode = SERIALIZE_WRITING;
    buffer.SaveBegin();
    // The data carries no lookup by part here, so the loading side must call the objects in the
    // same order, root first and lid second.
    root.SerializeSaveData();
    lid.SerializeSaveData();
    buffer.SaveEnd();

    CHierObject root2, lid2;
    // The second pair starts somewhere else and without the lid's turn, so a match at the end can
    // only come from the saved data.
    root2.Init(&root2, 0, 0, 0, CVector3(-9, -9, 0));
    lid2.Init(&root2, 1, 0, 0, CVector3());
    HierStep(root2);
    g_GameSettings.m_serializeMode = SERIALIZE_READING;
    buffer.LoadBegin();
    root2.SerializeSaveData();
    HierStep(root2); // the lid's parent frame is the restored root's
    lid2.SerializeSaveData();
    buffer.LoadEnd();
    // The mode is global and outlives this test, so it has to be put back for whatever runs next.
    g_GameSettings.m_serializeMode = SERIALIZE_IDLE;
    // One more step rebuilds the world matrices from the restored state before all 16 elements are
    // compared.
    HierStep(root2);
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(root2.m_matrix.m[k], rootWas.m[k], 1e-4f) << k;
        EXPECT_NEAR(lid2.m_matrix.m[k], lidWas.m[k], 1e-4f) << k;
    }
}

TEST_F(HierTest, AnAnimatedPartRaisesItsStateDoneOnTheRootAtOnce) {
    CHierObject root;
    root.Init(&root, 0, 0, 0, CVector3());
    root.SetScript(scripts[2]);
    // The result tells two cases apart: 0 from a part that has no animation states, 1 from an
    // animated part whose animated object is absent.
    EXPECT_EQ(root.SetAnimationState("Idle", kRotateDone), 0) << "a plain part has no states";
    CHierAnimObject part;
    part.Init(&root, 1, 0, 0, CVector3(), nullptr);
    EXPECT_FALSE(part.AttachAnimatedObject());
    EXPECT_EQ(part.SetAnimationState("Idle", kRotateDone), 1) << "no animated object";
    EXPECT_EQ(root.GetSubObject(1), &part);
    // The message is filled in and fired by hand, standing in for an animation that reaches its
    // end. The target is the root, whose script receives the event.
    part.m_stateDone.m_event = kRotateDone;
    part.m_stateDone.m_pTarget = &root;
    part.m_stateDone.OnMessage();
    // No host.tick has run, so the event was not queued. This differs from the end of a script
    // rotation, which waits for the next tick of the host.
    ASSERT_EQ(host.deliveries.size(), 1u) << "immediate";
    EXPECT_EQ(host.deliveries[0].object, scripts[2]);
    EXPECT_EQ(host.deliveries[0].event, kRotateDone);
    part.m_stateDone.m_event = -1;
    part.m_stateDone.OnMessage();
    // The tick would bring out a queued event too, so the unchanged count rules out both ways of
    // delivery.
    host.tick(0.0f);
    EXPECT_EQ(host.deliveries.size(), 1u) << "no event armed";
}

// --- tanks ----------------------------------------------------------------------------------------

// A muzzle flash that counts its draws.
struct CountedFlash : CStaticObject {
    void Draw(CDrawContext&) override { ++draws; }
    int draws = 0;
};

class TankTest : public HierTest {
protected:
    void SetUp() override {
        HierTest::SetUp();
        tank.m_matrix.SetPos(CVector3(1, 2, 3));
        tank.Init(&tank, 0, 0, 0, CVector3(1, 2, 3));
        gun.m_pMesh = &gunMesh.mesh;
        gun.Init(&tank, 1, 0, 0, CVector3(0, 1, 0));
        weapon.m_pMuzzleFlash = &flash;
        // The weapon is placed straight into slot 0 without AddWeapon, so its id and flash are
        // filled in here.
        weapon.m_crc = static_cast<s32>(CTankObject::WEAPON_TANK_TURRET);
        tank.m_pWeapons[0] = &weapon;
        // Gives the gun its world matrix, hull (1, 2, 3) plus pivot (0, 1, 0), which the look and
        // muzzle checks depend on.
        HierStep(tank);
    }
    void TearDown() override {
        // The weapon belongs to the fixture and, being declared after the tank, is destroyed
        // before it. Clearing the slot keeps the tank from holding a dead pointer.
        tank.m_pWeapons[0] = nullptr;
        HierTest::TearDown();
    }
    NodeMesh gunMesh{{{CTankObject::MUZZLE_NODE_ID, CVector3(0, 2, 0)}}};
    CTankObject tank;
    CHierObject gun;
    CWeapon weapon;
    CountedFlash flash;
    CCamera camera;
    CViewport viewport;
    shooter_test::NullDrawContext context{camera, viewport, g_screen};
};

TEST_F(TankTest, TheLookMatrixIsTheHullRaisedOrTheLookPart) {
    CMatrix look;
    tank.GetLookMatrix(look);
    ExpectHierPosition(look, CVector3(1, 2, 4), "hull + 1 up");
    // A valid look part is used as it is, without the raise of 1 that the hull gets. An index with
    // no part falls back to the raised hull.
    tank.SetLookPart(1);
    tank.GetLookMatrix(look);
    ExpectHierPosition(look, CVector3(1, 3, 3), "the gun part");
    tank.SetLookPart(9);
    tank.GetLookMatrix(look);
    ExpectHierPosition(look, CVector3(1, 2, 4), "no part 9: the hull");
}

TEST_F(TankTest, OnlyAMappedPartWithAWeaponFiresAndFlashesOneTickInFour) {
    // Unmapped, mapped outside the slots, mapped to an empty slot, outside the map: nothing.
    tank.MapWeaponSlot(2, 1);
    tank.MapWeaponSlot(3, 7);
    tank.MapWeaponSlot(12, 0);
    for (int part : {1, 2, 3, 12, -1})
        tank.FireSubObject(part);
    EXPECT_FALSE(weapon.GetMuzzleFlashStatus());
    EXPECT_EQ(weapon.m_shootType, WEAPON_SHOOT_IDLE);

    // Part 1 is the gun, with the muzzle node in its mesh, and slot 0 holds the weapon, so both
    // conditions for firing are now met.
    tank.MapWeaponSlot(1, 0);
    tank.FireSubObject(1);
    EXPECT_TRUE(weapon.GetMuzzleFlashStatus());
    EXPECT_EQ(weapon.m_shootType, WEAPON_SHOOT_SELF_REFILL);
    EXPECT_NEAR(weapon.m_fireOrigin.y, 5.0f, 1e-5f) << "hull 2 + pivot 1 + muzzle 2";
    EXPECT_NEAR(weapon.m_fireDir.y, 1.0f, 1e-5f);

    int drawn = 0;
    for (int tick = 0; tick < 8; ++tick) {
        // The half keeps the timer away from whole numbers, so rounding cannot move a value into
        // the neighbouring tick. Over 0.5 to 7.5 the flash is drawn twice.
        weapon.m_flashTimer = static_cast<float>(tick) + 0.5f;
        const int before = flash.draws;
        tank.Draw(context);
        if (flash.draws > before) ++drawn;
    }
    EXPECT_EQ(drawn, 2);
    // The turret's flash is three times as large.
    EXPECT_NEAR(flash.m_matrix.GetUp().Length(), 3.0f, 1e-4f);
    weapon.SetWeaponFlag(CWeapon::FLAG_MUZZLE_FLASH, false);
    weapon.m_flashTimer = 0.0f;
    tank.Draw(context);
    EXPECT_EQ(flash.draws, 2) << "no flash while the weapon shows none";
}

TEST_F(TankTest, AProjectileHitThrowsSparksBySeededChance) {
    CProjectileBullet bullet;
    CCollision hit;
    hit.SetNodes(&tank, &bullet);
    SClsnContact contact{};
    contact.m_point.Set(1, 2, 4);
    contact.m_normal.Set(0, 1, 0);
    hit.AddContact(contact);
    // The three definitions are registered by name checksum, so the systems the tank asks for can
    // really be created and counted.
    particle_test::DefsScope defs({particle_test::DefsScope::Def(GetStringCRC("bullethit")),
                                   particle_test::DefsScope::Def(GetStringCRC("Bullet_Sparks_One")),
                                   particle_test::DefsScope::Def(GetStringCRC("Bullet_Sparks_Two"))});
    for (unsigned seed : {1u, 7u, 12345u}) {
        // The expected list is built by drawing from the generator exactly as the handler does:
        // one roll for the first effect, then one for each of two sparks, plus one raw number per
        // system created. A changed order or number of draws in the handler breaks this match.
        MathFunSRandom(seed);
        std::vector<u32> expected;
        // Each system made takes its own seed from the game's generator.
        if (MathFunGetRandomPercent() < 30) {
            expected.push_back(GetStringCRC("bullethit"));
            (void)MathFunRandomUI32Raw();
        }
        for (int i = 0; i < 2; ++i) {
            expected.push_back(GetStringCRC(MathFunGetRandomPercent() < 65 ? "Bullet_Sparks_One" : "Bullet_Sparks_Two"));
            (void)MathFunRandomUI32Raw();
        }
        // Rewinds the generator, so the handler sees the very numbers used for the prediction.
        MathFunSRandom(seed);
        const int before = particle_test::LiveCount();
        tank.HandleBulletCollision(&bullet, hit);
        // The count is 2, or 3 when the first roll was below 30. Only the last system is then
        // checked for its kind and place.
        ASSERT_EQ(particle_test::LiveCount() - before, static_cast<int>(expected.size())) << seed;
        EXPECT_EQ(particle_test::CrcOf(particle_test::LastCreated()), expected.back()) << seed;
        ExpectHierPosition(particle_test::MatrixOf(particle_test::LastCreated()), CVector3(1, 2, 4), "at the contact");
    }
    // Anything but a projectile throws nothing.
    const int before = particle_test::LiveCount();
    tank.HandleBulletCollision(nullptr, hit);
    EXPECT_EQ(particle_test::LiveCount(), before);
}

TEST_F(TankTest, ConstructionAndTheAI) {
    CTankObject fresh;
    for (int part = 0; part < CTankObject::MAX_MAPPED_PARTS; ++part)
        EXPECT_EQ(fresh.GetMappedSlot(part), -1);
    EXPECT_TRUE(fresh.m_flags & CStaticObject::FLAG_COLLISION_DAMAGE);
    // A new tank has no AI until InitAI is called.
    EXPECT_EQ(fresh.GetAIObject(), nullptr);
    fresh.InitAI();
    CAIObject* ai = fresh.GetAIObject();
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->GetSceneNode(), &fresh);
    EXPECT_EQ(fresh.GetAIDoodad()->GetSceneNode(), &fresh);
    EXPECT_EQ(CAITankObject::FindTank(), ai->AsAITankObject()) << "on the AI list";
    // Each frame the AI's physics takes the tank's place.
    fresh.m_matrix.SetPos(CVector3(3.0f, 4.0f, 5.0f));
    fresh.BeginUpdate(1.0f);
    // Copies the tank's position into the AI, which is why the two can be compared for exact
    // equality below.
    fresh.UpdateAI(1.0f);
    CVector3 tankAt, aiAt;
    fresh.GetPosition(tankAt);
    ai->GetLocation(&aiAt);
    EXPECT_EQ(aiAt, tankAt);
    // Neither the id for no weapon nor an unknown id is accepted, and slot 1 stays empty after its
    // refusal.
    EXPECT_FALSE(fresh.AddWeapon(1, CTankObject::WEAPON_NONE));
    EXPECT_FALSE(fresh.AddWeapon(3, 0x1234));
    EXPECT_EQ(fresh.GetWeapon(1), nullptr);
}

} // namespace
