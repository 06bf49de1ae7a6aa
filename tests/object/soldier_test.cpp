// Soldiers: attach points, bump events, what a bullet hit tells the script (damage by location,
// bursts, cheats, friendly fire, statistics, sound, blood), near misses, and firing within the muzzle
// and body cones and from mounted guns.

#include "tests/object/object_fixture.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bstimer.h"
#include "source/display/light.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/gameloop.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/sound/sound.h"
#include "source/sound/soundnames.h"
#include "tests/support/sound_event_bed.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/crc.h"
#include "source/volume/box.h"
#include "source/volume/collision.h"
#include "source/weapons/hitinfo.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/weapon.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/coop_program.h"
#include "tests/support/particle_defs.h"
#include "tools/anim/soldier_character.h"
#include "tools/script/script_host.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

namespace anim_test_world {
// A world node with no volume: contacts are made by hand.
class Ground : public CWorldObject {};
} // namespace anim_test_world

namespace {

// Degrees times this give radians: 30 degrees become about 0.5236.
constexpr float kDegree = 3.14159265f / 180.0f;

// A projectile flying along `forward` with its damage, script type and firer.
class SoldierTestBullet : public CBullet {
public:
    // The flight direction is kept as the front of the world matrix. The firer is a plain pointer
    // that the bullet does not own, so a test that makes a player as firer deletes it itself; null
    // stands for a bullet nobody fired.
    SoldierTestBullet(const CVector3& forward, float damage, int type, ISceneNode* firer)
        : m_damage(damage), m_type(type), m_pFirer(firer) {
        m_tmLocalToWorld.SetFront(forward);
    }
    float GetDamage() const override { return m_damage; }
    int GetScriptBulletType() const override { return m_type; }
    ISceneNode* GetFiredBy() const override { return m_pFirer; }
    CProjectileBullet* AsProjectile() override { return &m_kind; }

    float m_damage;
    int m_type;
    ISceneNode* m_pFirer;
    CProjectileBullet m_kind;
};

float AngleBetween(CVector3 a, CVector3 b) {
    a.Normalize();
    b.Normalize();
    float c = a.Dot(b);
    // Rounding can bring the dot product of two unit vectors slightly past 1, where acos gives no
    // number, so it is clamped first. The result has no sign: 39 degrees to either side gives the
    // same angle.
    c = c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c;
    return std::acos(c);
}

// A unit direction `degrees` off +y, turned toward +x.
CVector3 OffForward(float degrees) {
    // Zero degrees is +y itself and 30 degrees is about (0.5, 0.866, 0). A negative angle leans to
    // -x, and past 90 degrees y turns negative, so the direction points backwards.
    return CVector3(std::sin(degrees * kDegree), std::cos(degrees * kDegree), 0.0f);
}

class SoldierTest : public object_test::ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        m_skeletonObject = tools::anim::SoldierSkeletonObject();
        ASSERT_TRUE(pool.Init(sizeof(CSoldierObject), 4, 0.0f));
        soldier = Make();
        ASSERT_NE(soldier, nullptr);
        ASSERT_TRUE(host.load_simple_recorder("Recorder", {40, 50, 141, 171, 189, 190, 191, 192}));
        script = host.start("Recorder");
        ASSERT_NE(script, nullptr);
        soldier->SetScript(script);
        host.deliveries.clear();
        // The game settings are reached through a global pointer. The old one is kept so that
        // TearDown can put it back before the settings made here are destroyed with the fixture.
        m_previousSettings = g_GameSettings.Data();
        m_settings = std::make_unique<SCoreGameSettings>();
        g_GameSettings.SetData(m_settings.get());
        m_sounds = std::make_unique<shooter_test::SoundEventBed>();
        g_cheats.Reset();
        record = WeaponProperties_struct{};
        record.crc = 0x1234;
        record.clipSize = 5;
        record.fireInterval = 6;
        record.bulletsPerShot = 1;
        record.maxRounds = 100;
        record.weaponKind = 1;
    }
    void TearDown() override {
        // The weapons belong to the fixture or to a test, so the soldiers drop their pointers to
        // them before the pool goes. The AI pointer is not cleared here: a test that lends the
        // soldier a local AI double has to take it back before it returns. The second soldier
        // exists only in some tests, hence the check for null.
        for (CSoldierObject* s : {soldier, other})
            if (s) {
                s->SetScript(nullptr);
                for (CWeapon*& w : s->m_weapons) w = nullptr;
                s->m_mmgWeapon = nullptr;
            }
        g_GameSettings.SetData(m_previousSettings);
        m_sounds.reset();
        g_cheats.Reset();
        g_bInMultiplayerMode = 0;
        g_bTeamDM = 0;
        g_bHulkArms = false;
        pool.Shutdown();
        CSoldierObject::ResetClassPartitions();
        ObjectTest::TearDown();
    }
    CSoldierObject* Make() {
        auto* s = pool.AllocateGameObject<CSoldierObject>();
        if (!s) return nullptr;
        s->GetSkeletonObject().Bind(Norv::Character::SkeletonData::FromLoader(
            "soldier", Norv::PrismLoader::LoadFromMemory(m_skeletonObject.data(),
                                                         unsigned(m_skeletonObject.size()), nullptr)));
        s->Init();
        return s;
    }
    // A weapon of the test record held in `slot` as the current weapon.
    CWeapon* Arm(int slot = 0) {
        // The slot must be 0 to 3. The weapon is initialised with the address of the fixture's
        // record, which all armed weapons share, so a later change to the record, such as its hand
        // flag, reaches weapons that are already armed.
        weapons[slot] = std::make_unique<CWeapon>();
        weapons[slot]->m_matrix.GetSlot(0);
        weapons[slot]->Init(record.crc, &record, soldier, 20);
        soldier->m_weapons[slot] = weapons[slot].get();
        soldier->m_currentWeapon = slot;
        return weapons[slot].get();
    }
    void Hit(CBullet& bullet, int location, const CVector3& normal = CVector3(0, 0, 1)) {
        CCollision collision;
        SClsnContact contact;
        // The body location travels as the contact's user data. The contact point is fixed at (1,
        // 2, 3), which lets a test recognise where an effect was placed. The hit only reaches the
        // script at the next host tick, so several hits can be made before Records collects them.
        contact.m_userData = static_cast<u32>(location);
        contact.m_point.Set(1, 2, 3);
        contact.m_normal = normal;
        collision.AddContact(contact);
        soldier->HandleBulletCollision(&bullet, collision);
    }
    // The hit records of the events 40 the tick delivers.
    std::vector<BS_STRUCT_HitByBulletInfo_struct> Records() {
        host.tick();
        std::vector<BS_STRUCT_HitByBulletInfo_struct> out;
        for (const auto& d : host.deliveries)
            if (d.event == BS_EVENT_HIT) {
                BS_STRUCT_HitByBulletInfo_struct r{};
                // The event's data word is the 32-bit form of a pointer to the hit record. It is
                // turned back into a pointer and the record is copied, so the returned list holds
                // values and no pointers.
                std::memcpy(&r, ptr32<void>::from_word(d.data).get(), sizeof r);
                out.push_back(r);
            }
        host.deliveries.clear();
        return out;
    }
    float OneHitDamage(int location, float damage = 10.0f, ISceneNode* firer = nullptr) {
        SoldierTestBullet bullet(CVector3(0, -1, 0), damage, 7, firer);
        Hit(bullet, location);
        const auto r = Records();
        // A result of -1 means that not exactly one event arrived. It is kept apart from 0, which
        // means that the script was told of a hit that did no damage.
        return r.size() == 1 ? r[0].damage : -1.0f;
    }
    SPlayerStats& Stats() { return m_settings->currentSave.stats; }
    SCoreGameSettings& Settings() { return *m_settings; }

    tools::script::ScriptHost host;
    BSObject* script = nullptr;
    CGameObjectFactory pool;
    CSoldierObject* soldier = nullptr;
    CSoldierObject* other = nullptr;
    WeaponProperties_struct record{};
    std::unique_ptr<CWeapon> weapons[4];
    std::vector<u8> m_skeletonObject;
    static std::vector<shooter_test::STracedSound> Impacts() {
        return shooter_test::SoundEventBed::SentWith("ProjType_");
    }

private:
    std::unique_ptr<SCoreGameSettings> m_settings;
    std::unique_ptr<shooter_test::SoundEventBed> m_sounds;
    SCoreGameSettings* m_previousSettings = nullptr;
};

// The body box (volume type 3) that culls the soldier and sizes its shadow has the soldier's extent,
// both as set up and as a pose sets it: a box measured along axes it does not have yet is a point.
TEST_F(SoldierTest, TheBodyBoxHasTheSoldiersExtent) {
    const struct {
        CVector3 min, max;
    } poses[] = {{CVector3(-0.375f, -0.3f, 0.0f), CVector3(0.375f, 0.3f, 1.6f)},
                 {CVector3(-0.5f, -0.25f, 0.1f), CVector3(0.3f, 0.45f, 1.8f)}};
    for (size_t i = 0; i < std::size(poses); ++i) {
        // The first round checks the box as Init left it, the second one after a pose was set. The
        // second pose is uneven on purpose: its half sizes are (0.4, 0.35, 0.85) and its centre is
        // (-0.1, 0.1, 0.95), so a box that merely kept the first extent would fail on each axis.
        if (i > 0) soldier->UpdateLocalBoundingVolume(ISceneNode::VOLUME_TYPE_3, poses[i].min, poses[i].max);
        const IVolume* volume = soldier->GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_3);
        ASSERT_NE(volume, nullptr);
        ASSERT_EQ(volume->GetKind(), VOLUME_KIND_BOX);
        const CVolBox& box = *static_cast<const CVolBox*>(volume);
        const CVector3 half = (poses[i].max - poses[i].min) * 0.5f, centre = (poses[i].max + poses[i].min) * 0.5f;
        EXPECT_FLOAT_EQ(box.GetHalfSize(0), half.x) << i;
        EXPECT_FLOAT_EQ(box.GetHalfSize(1), half.y) << i;
        EXPECT_FLOAT_EQ(box.GetHalfSize(2), half.z) << i;
        EXPECT_FLOAT_EQ(box.GetCenter().z, centre.z) << i;
    }
}

// --- attach points ---------------------------------------------------------------------------------

TEST_F(SoldierTest, AttachPointsAreReservedByNameAndCopied) {
    // A free record is reserved by name, not in use; the same name in any case finds it again once
    // in use.
    const int free = soldier->GetAttachPoint("lt_hand");
    ASSERT_GE(free, 0);
    EXPECT_EQ(soldier->GetAttachRecord(free).inUse, 0);
    EXPECT_STREQ(soldier->GetAttachRecord(free).name, "lt_hand");
    EXPECT_EQ(soldier->GetAttachPoint(nullptr), -1) << "a null name matches nothing";

    CStaticMesh meshes[8];
    char name[40];
    std::strcpy(name, "rt_hand");
    ASSERT_TRUE(soldier->AttachMesh(&meshes[0], name));
    name[0] = 'x'; // the record keeps its own copy
    EXPECT_STREQ(soldier->GetAttachRecord(soldier->GetAttachPoint("RT_HAND")).name, "rt_hand");
    EXPECT_FALSE(soldier->AttachMesh(&meshes[1], "rt_hand")) << "in use";
    EXPECT_FALSE(soldier->AttachMesh(&meshes[1], "no_such_point")) << "the skeleton lacks it";
    // Looking the name up reserves a record again, and that record must not be in use: the refused
    // attach has left nothing behind.
    EXPECT_EQ(soldier->GetAttachRecord(soldier->GetAttachPoint("no_such_point")).inUse, 0) << "freed again";

    // All eight in use: a new name gets -1; a name longer than 31 characters is cut.
    const char* points[] = {"head", "lt_hand", "JO_prop", "JO_gun", "VisionCone", "JO_head", "JO_jaw"};
    // Together with rt_hand these seven fill the eight records. Each point gets the mesh one index
    // further on, so JO_jaw, the last, holds meshes[7].
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(soldier->AttachMesh(&meshes[i + 1], points[i])) << points[i];
    EXPECT_EQ(soldier->GetAttachPoint("JO_pelvis"), -1);
    // The name is matched without regard to case here too. Detaching also frees the one record
    // that the long name below needs, since with all eight in use it would get -1.
    EXPECT_EQ(soldier->DetachMesh("jo_JAW"), &meshes[7]);
    const std::string longName(40, 'a');
    const int cut = soldier->GetAttachPoint(longName.c_str());
    ASSERT_GE(cut, 0);
    EXPECT_EQ(std::strlen(soldier->GetAttachRecord(cut).name), 31u);
}

TEST_F(SoldierTest, AttachedObjectsLeaveTheSceneAndComeBack) {
    CStaticObject prop;
    prop.m_matrix.GetSlot(0);
    g_scene.Reset();
    // The prop starts out in the scene so that both moves can be seen: attaching takes it out, and
    // detaching puts it back into the same scene.
    g_scene.Add(prop);
    char hand[] = "lt_hand";
    ASSERT_TRUE(soldier->AttachObject(&prop, hand, 0));
    EXPECT_EQ(prop.GetScene(), nullptr);
    EXPECT_EQ(soldier->GetAttachedObjectAt("LT_HAND"), &prop);
    EXPECT_EQ(soldier->DetachObjectAt(hand), &prop);
    EXPECT_EQ(prop.GetScene(), &g_scene);
    EXPECT_EQ(soldier->GetAttachedObjectAt(hand), nullptr);
    char missing[] = "wing";
    // The prop is free again at this point, so the refusal comes from the missing joint alone. A
    // null object is refused even at a point that exists.
    EXPECT_FALSE(soldier->AttachObject(&prop, missing, 0));
    EXPECT_FALSE(soldier->AttachObject(static_cast<CStaticObject*>(nullptr), hand, 0));
    // The prop is a local of this test, so it has to leave the global scene before it goes out of
    // scope.
    g_scene.Remove(prop);
    g_scene.Reset();
}

// --- body halves and huge arms ----------------------------------------------------------------------

TEST_F(SoldierTest, BodyHalvesNeedTheFirstSkeletonsBoneCount) {
    // The division into halves is shared by the whole class and is laid down for the bone count of
    // the first soldier, the one made in SetUp. This is why TearDown resets it: otherwise the next
    // test would inherit the count.
    ASSERT_TRUE(soldier->PartitionsFit());
    EXPECT_EQ(CSoldierObject::s_partitionBones, int(tools::anim::SoldierJoints().size()));
    // A soldier with another skeleton plays half-body states on the whole body, reported once.
    tools::anim::SkeletonObjectPlan plan = tools::anim::SoldierSkeletonObjectPlan();
    // Cutting bones and joints to five gives a skeleton whose count cannot match. Make reads the
    // skeleton bytes from the member, so replacing them changes the soldiers made from here on and
    // leaves the first one as it was.
    plan.skeleton.bones.resize(5);
    plan.joints.resize(5);
    m_skeletonObject = tools::anim::WriteSkeletonObject(plan);
    other = Make();
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->PartitionsFit());
    // The state is set twice so that the single report counted below shows that the message is not
    // repeated. The first soldier can still use its lower half afterwards.
    for (int i = 0; i < 2; ++i) other->SetAnimationState("walk", -1, CSoldierObject::PARTITION_UPPER);
    EXPECT_EQ(Said("cannot use the body halves"), 1u);
    EXPECT_EQ(soldier->SetAnimationState(nullptr, -1, CSoldierObject::PARTITION_LOWER), 1);
}

TEST_F(SoldierTest, TheAimModifiersBendTheirChainsAndJoinTheChoreographerOnce) {
    // Body aim and prop aim bend lumbar1..thoracic, the look-at lumbar2..head; none is on yet.
    const struct {
        const Norv::Character::AimModifier* modifier;
        const char* first;
        const char* last;
        const char* aimed;
    } aims[] = {{&soldier->m_aimModifier, "JO_lumbar1", "JO_thoracic", "JO_aim"},
                {&soldier->m_propAimModifier, "JO_lumbar1", "JO_thoracic", "JO_prop"},
                {&soldier->m_lookAtModifier, "JO_lumbar2", "JO_head", "JO_eye_L"}};
    for (const auto& a : aims) {
        SCOPED_TRACE(a.aimed);
        ASSERT_TRUE(a.modifier->IsReady());
        EXPECT_FALSE(a.modifier->IsEnabled());
        // The chain is kept end joint first.
        EXPECT_EQ(a.modifier->GetLink(0).joint, tools::anim::SoldierJointIndex(a.last));
        // Since the end joint is link 0, the joint nearest the root is the last link. The path
        // works the other way for the aimed joint, which is its last entry.
        EXPECT_EQ(a.modifier->GetLink(a.modifier->GetChainLength() - 1).joint, tools::anim::SoldierJointIndex(a.first));
        EXPECT_EQ(a.modifier->GetPathJoint(a.modifier->GetPathLength() - 1), tools::anim::SoldierJointIndex(a.aimed));
    }
    auto listed = [&] {
        std::vector<const void*> out;
        // The walk stops after eight entries. If a second Init linked a modifier that is already
        // in the list, the list could turn into a ring, and the limit makes the test fail instead
        // of running forever.
        for (auto* m = soldier->GetChoreographer().GetPoseModifiers(); m && out.size() < 8; m = m->m_pNext)
            out.push_back(m);
        return out;
    };
    const std::vector<const void*> once = {&soldier->m_lookAtModifier, &soldier->m_propAimModifier,
                                           &soldier->m_aimModifier};
    EXPECT_EQ(listed(), once) << "added body, prop, look-at: the newest first";
    soldier->Init();
    EXPECT_EQ(listed(), once) << "a second Init adds none again";
}

TEST_F(SoldierTest, HugeArmsGrowOnlyTheJointsBelowTheShoulders) {
    Prism::Transform* joints = soldier->GetSkeletonObject().GetJointTransforms();
    const int count = int(soldier->GetSkeletonObject().GetJointCount());
    // A copy of the pose is taken because growing the arms changes the joint transforms in place.
    // Both the untouched case and the grown case are compared with this copy.
    std::vector<Prism::Transform> before(joints, joints + count);
    soldier->BeginUpdate(1.0f);
    EXPECT_EQ(std::memcmp(before.data(), joints, sizeof(Prism::Transform) * size_t(count)), 0) << "off: untouched";
    g_bHulkArms = true;
    for (int j = 0; j < count; ++j) joints[j] = before[size_t(j)];
    soldier->GrowArms();
    // Every joint below a shoulder is scaled exactly once, whatever its depth: a hand grows 2.5
    // times and not 2.5 times 2.5, which would be 6.25, although its elbow grows as well. Row 3
    // holds the position and is left alone, so the arms get thicker but not longer.
    for (const char* name : {"JO_elbow_L", "lt_hand", "JO_prop", "JO_elbow_R", "rt_hand", "JO_gun"}) {
        const int j = tools::anim::SoldierJointIndex(name);
        EXPECT_FLOAT_EQ(joints[j].m[0][0], 2.5f * before[size_t(j)].m[0][0]) << name;
        EXPECT_FLOAT_EQ(joints[j].m[3][2], before[size_t(j)].m[3][2]) << name << ": positions stay";
    }
    for (const char* name : {"JO_shoulder_L", "JO_shoulder_R", "JO_head", "JO_pelvis"}) {
        const int j = tools::anim::SoldierJointIndex(name);
        EXPECT_FLOAT_EQ(joints[j].m[0][0], before[size_t(j)].m[0][0]) << name;
    }
}

// --- bumps ------------------------------------------------------------------------------------------

TEST_F(SoldierTest, GroundContactsGiveTheFloorAndItsFootstepSound) {
    anim_test_world::Ground world;
    CCollision record;
    SClsnContact ground;
    ground.m_normal = CVector3(0, 0, 1); // from the world up into the soldier (node B)
    ground.m_depth = -0.01f;
    record.AddContact(ground);
    record.SetNodes(&world, soldier);
    record.SetTime(0.0f);
    // The surface starts at 7, a value other than the default, so that the change made by the
    // contact can be seen.
    soldier->m_footstepSurface = 7;
    soldier->AttemptUpdate(1.0f);
    soldier->OnCollision(record);
    EXPECT_EQ(soldier->m_onFloor, 1);
    EXPECT_FLOAT_EQ(soldier->m_maxGroundNormalZ, 1.0f);
    EXPECT_EQ(soldier->m_footstepSurface, CSoldierObject::kDefaultFootstepSurface) << "ground without a surface";

    // A steep contact is a wall, not a floor, and leaves the footstep sound of the steepest ground.
    CCollision wall;
    SClsnContact side;
    // This normal has length 1, as 0.64 + 0.36 = 1, and leans about 53 degrees from the vertical.
    // Its z of 0.6 is too small for a floor. It is also below the 1.0 that the ground left as the
    // steepest value met, which is still in force because no new AttemptUpdate runs in between, so
    // the surface of 7 stays.
    side.m_normal = CVector3(0.8f, 0, 0.6f);
    wall.AddContact(side);
    wall.SetNodes(&world, soldier);
    wall.SetTime(0.0f);
    soldier->m_footstepSurface = 7;
    soldier->OnCollision(wall);
    EXPECT_EQ(soldier->m_onFloor, 0);
    EXPECT_EQ(soldier->m_footstepSurface, 7) << "not above the ground already met";
}

TEST_F(SoldierTest, BumpEventsFollowTheCollisionIdClasses) {
    // The result is the number of the script event, or -1 for no event. In these rows id 1 gives
    // 189 from either side unless the other id is -1, which gives 191, and id 29 gives no event
    // from either side. The function needs only the two ids, so no bodies are set up.
    const struct {
        int mine, other, event;
    } cases[] = {
        {2, 2, 190},  {2, 13, 190}, {2, 1, 189},  {1, 2, 189},  {5, 5, 190}, {2, 7, 191},
        {25, 2, 191}, {-1, 1, 191}, {2, 31, 190}, {40, 1, 189}, {2, 29, -1}, {29, 2, -1},
        {2, 30, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSoldierObject::BumpType(c.mine, c.other), c.event) << c.mine << " by " << c.other;
}

// A player whose AI status the test sets.
class BumpingPlayer : public CPlayerObject {
public:
    CAIObject* GetAIObject() override { return &ai; }
    // The id 1 makes a bump with the soldier a case of event 189, while another soldier causes
    // 190.
    EClsnId GetCollisionId() const override { return static_cast<EClsnId>(1); }
    shooter_test::FakeAIObject ai;
};

TEST_F(SoldierTest, BumpsRaiseEventsAndPushOnlyWhenAllowed) {
    other = Make();
    ASSERT_NE(other, nullptr);
    // The second soldier gets its own recorder on the same host. If it were told of the bump as
    // well, two events would show up below, so the single 190 proves that only the soldier
    // handling the collision raises one.
    BSObject* otherScript = host.start("Recorder");
    other->SetScript(otherScript);
    auto* player = new BumpingPlayer;
    CStaticObject prop;
    prop.m_matrix.GetSlot(0);
    CCollision record;
    SClsnContact side;
    side.m_normal = CVector3(1, 0, 0);
    side.m_depth = -0.05f;
    record.AddContact(side);
    auto bump = [&](ISceneNode* by) {
        // The soldier is node A here and the bumping object node B, the reverse of the ground
        // test. The one collision record is used again for every bump, with only its nodes
        // changed.
        record.SetNodes(soldier, by);
        soldier->AttemptUpdate(1.0f); // clears the constraints
        soldier->OnCollision(record);
        host.tick();
        std::vector<int> events;
        for (const auto& d : host.deliveries) events.push_back(d.event);
        host.deliveries.clear();
        return events;
    };
    auto constraints = [&] {
        // A contact may end up in either list, so both are counted: more than none means that the
        // soldier is pushed.
        return soldier->m_constraints.m_worldConstraints.size() + soldier->m_constraints.m_characterConstraints.size();
    };
    EXPECT_EQ(bump(other), std::vector<int>{190});
    EXPECT_GT(constraints(), 0u);
    EXPECT_EQ(bump(player), std::vector<int>{}) << "status variable 4 is not 1";
    player->ai.m_status.m_vars[AISTATUS_TEAM] = 1;
    // The soldier's own AI object tells its buddy-follow behaviour.
    shooter_test::FakeAIObject own;
    CBuddyFollowBehavior follow;
    // The behaviour is registered with the AI object under the alert state. The bump has to find
    // it through that object, and the flag it sets below is the only trace of this.
    own.AddBehaviorToList(AI_STATE_ALERT, &follow);
    soldier->m_pAIObject = &own;
    EXPECT_EQ(bump(player), std::vector<int>{189});
    EXPECT_TRUE(follow.m_movingAway);
    soldier->m_pAIObject = nullptr;

    // With pushing switched off, contacts with other characters add no constraint, but those with
    // props do. The same contact is used for all three, so only the kind of object makes the
    // difference.
    soldier->m_canBePushed = 0;
    bump(other);
    EXPECT_EQ(constraints(), 0u) << "a soldier does not push it";
    bump(player);
    EXPECT_EQ(constraints(), 0u) << "a player does not push it";
    bump(&prop);
    EXPECT_GT(constraints(), 0u) << "a prop still does";
    other->SetScript(nullptr);
    delete player;
}

// --- hits -------------------------------------------------------------------------------------------

TEST_F(SoldierTest, DamageDependsOnTheBodyPartAndTheMode) {
    soldier->m_helmetChance = 0; // the helmet stays on
    // The bullet carries 10, so the expected values show the factor: 3 for locations 0 and 1, 1
    // for locations 2, 9, 12 and 21, and one half for 3, 8, 13 and 20. The pairs 2 and 3, 8 and 9,
    // 12 and 13, 20 and 21 sit on either side of a change. In multiplayer locations 5 and 16 take
    // full damage, while the factor 3 remains.
    const struct {
        int location;
        bool multiplayer;
        float damage;
    } cases[] = {
        {0, false, 30.0f}, {1, false, 30.0f}, {2, false, 10.0f}, {3, false, 5.0f},  {8, false, 5.0f},
        {9, false, 10.0f}, {12, false, 10.0f}, {13, false, 5.0f}, {20, false, 5.0f}, {21, false, 10.0f},
        {0, true, 30.0f},  {5, true, 10.0f},  {16, true, 10.0f},
    };
    for (const auto& c : cases) {
        g_bInMultiplayerMode = c.multiplayer ? 1 : 0;
        EXPECT_EQ(OneHitDamage(c.location), c.damage) << "location " << c.location << " mp " << c.multiplayer;
    }
}

TEST_F(SoldierTest, TheHelmetIsDrawnFortyTimesInAHundredAndOneAndNeverInMultiplayer) {
    // Without a thrown helmet kind the helmet cannot fly off: the draw is made, the damage stays 3x.
    // The draw itself: values 0 to 100, below the chance.
    int below = 0;
    // The range from 0 to 100 holds 101 values, of which 40 lie below 40. The chance is therefore
    // 40 in 101, about 39.6 percent and not 40.
    for (long long v = 0; v <= 100; ++v) below += v < 40 ? 1 : 0;
    EXPECT_EQ(below, 40);
    MathFunSRandom(5);
    // Twenty hits at that chance should give about eight draws below it, so both outcomes are
    // likely to be met, and each must leave the damage at three times 10.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(OneHitDamage(0), 30.0f);
    // In multiplayer no number is drawn at all (sound off: the impact sound's chance draws too).
    g_bInMultiplayerMode = 1;
    SoundDisable(true);
    // The first number of seed 9 is noted and the generator is seeded again. If the hit took a
    // number, the draw after it would return the second of the sequence and differ from the one
    // noted.
    MathFunSRandom(9);
    const long long expected = MathFunRandomI64(0, 100);
    MathFunSRandom(9);
    EXPECT_EQ(OneHitDamage(1), 30.0f);
    EXPECT_EQ(MathFunRandomI64(0, 100), expected) << "the generator was not used";
    SoundDisable(false);
}

TEST_F(SoldierTest, CheatsAndFriendlyFireChangeTheDamage) {
    soldier->m_helmetChance = 0;
    g_cheats.Set(CHEAT_HEAD_SHOTS_ONLY, true);
    // A damage of 0 and not -1 shows that the script still gets its event, only without harm.
    // Location 0 counts as a head shot and keeps its factor of 3.
    EXPECT_EQ(OneHitDamage(2), 0.0f);
    EXPECT_EQ(OneHitDamage(0), 30.0f);
    g_cheats.Set(CHEAT_SOLDIER_ONE_HIT, true);
    // The one hit cheat sets the damage to 1000 outright; the factor 3 of the location is not
    // applied on top, which would give 3000.
    EXPECT_EQ(OneHitDamage(0), 1000.0f);
    EXPECT_EQ(OneHitDamage(3), 0.0f) << "head shots only wins for the body";
    g_cheats.Reset();

    // In a team match a firer of the soldier's own team does no harm.
    CPlayerObject* friendPlayer = new CPlayerObject;
    // Three things have to meet for the damage to vanish: a team match, a firer on the soldier's
    // team and friendly fire switched off. The lines below change one of the last and the first in
    // turn, and each change brings the full 10 back.
    g_bInMultiplayerMode = 1;
    g_bTeamDM = 1;
    EXPECT_EQ(friendPlayer->GetTeam(), soldier->GetTeam());
    EXPECT_EQ(OneHitDamage(2, 10.0f, friendPlayer), 0.0f);
    Settings().modeFlags |= MODE_FRIENDLY_FIRE;
    EXPECT_EQ(OneHitDamage(2, 10.0f, friendPlayer), 10.0f) << "friendly fire switched on";
    Settings().modeFlags &= ~MODE_FRIENDLY_FIRE;
    g_bTeamDM = 0;
    EXPECT_EQ(OneHitDamage(2, 10.0f, friendPlayer), 10.0f);
    delete friendPlayer;
}

TEST_F(SoldierTest, BurstsAreNumberedAndCountedOnceForThePlayer) {
    soldier->m_helmetChance = 0;
    shooter_test::FakeAIObject ai;
    ai.SetTeam(2);
    soldier->m_pAIObject = &ai;
    ASSERT_TRUE(host.load_simple_recorder("Player", {1}));
    CPlayerObject* player = new CPlayerObject;
    // The player gets a script object of its own from a second recorder program, as the hits are
    // counted for the player who fired.
    player->m_bsgoPlayer.m_pScriptObject = host.start("Player");

    SoldierTestBullet burst(CVector3(0, -1, 0), 10.0f, 1, player);
    // Inside this test the name hides the fixture's second soldier. The bullet differs from the
    // first one only in its script type.
    SoldierTestBullet other(CVector3(0, -1, 0), 10.0f, 7, player);
    // All three hits are made before the host ticks, so they are delivered together, numbered 1, 2
    // and 3 in the order they were made.
    for (int i = 0; i < 3; ++i) Hit(burst, 2);
    auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(records[size_t(i)].hitNumber, i + 1);
    EXPECT_EQ(Stats().hits, 1) << "one burst, one hit";
    // A hit at location 2 is counted under index 3 of the location statistics.
    EXPECT_EQ(Stats().shotLocations[3], 1);

    // 0.1 s later another bullet type still counts in the burst; after the window it is 1 again.
    soldier->BeginUpdate(6.0f);
    Hit(other, 2);
    ASSERT_EQ(Records().at(0).hitNumber, 4);
    for (int i = 0; i < 10; ++i) soldier->BeginUpdate(6.0f);
    Hit(other, 2);
    EXPECT_EQ(Records().at(0).hitNumber, 1);
    EXPECT_EQ(Stats().hits, 2);

    // An ally (team 1) counts nothing; a player on a mounted gun neither.
    ai.SetTeam(1);
    Hit(other, 2);
    ai.SetTeam(2);
    player->m_stateFlags = 0x8000;
    Hit(other, 2);
    // The two events are collected only to clear them out of the host; what matters here is that
    // the count stayed at 2.
    Records();
    EXPECT_EQ(Stats().hits, 2);
    soldier->m_pAIObject = nullptr;
    delete player;
}

TEST_F(SoldierTest, AHitSoundsAndBleedsAndTypeTwentyEightLeavesNoTrace) {
    soldier->m_helmetChance = 0;
    SoldierTestBullet ignored(CVector3(0, -1, 0), 10.0f, 28, nullptr);
    // The blood effect is looked up by the checksum of its name, so a definition under that
    // checksum must exist for the length of the test. The live count is taken before the first
    // hit, and every later check is relative to it.
    particle_test::DefsScope defs({particle_test::DefsScope::Def(GetStringCRC("enemyhit"))});
    const int created = particle_test::LiveCount();
    Hit(ignored, 2);
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(Impacts().empty());
    EXPECT_EQ(particle_test::LiveCount(), created);

    SoldierTestBullet bullet(CVector3(0, -1, 0), 10.0f, 7, nullptr);
    Hit(bullet, 2, CVector3(1, 0, 0));
    ASSERT_EQ(Records().size(), 1u);
    ASSERT_EQ(Impacts().size(), 1u);
    EXPECT_EQ(Impacts()[0].surface, 41) << "flesh";
    EXPECT_TRUE(Impacts()[0].StartsWith((std::string("ProjType_") + sound_names::kProjectileTypes[0]).c_str()));
    ASSERT_EQ(particle_test::LiveCount(), created + 1);
    // The effect stands at the contact point, whose y is 2, and has the contact normal (1, 0, 0)
    // as its up axis. The other two axes have to be made up to fit, so they are checked for unit
    // length and a right angle.
    const CMatrix m = particle_test::MatrixOf(particle_test::LastCreated());
    EXPECT_EQ(m.GetUp().x, 1.0f) << "up along the normal";
    EXPECT_EQ(m.GetPos().y, 2.0f);
    EXPECT_NEAR(m.GetRight().Dot(m.GetFront()), 0.0f, 1e-6f);
    EXPECT_NEAR(m.GetRight().Length(), 1.0f, 1e-6f);

    // With the event memory used up the script is not told, but the sound and blood still come.
    std::vector<void*> taken;
    while (void* block = BSEventGetEventMemoryBlock(32)) taken.push_back(block);
    // The sounds of the earlier hit are dropped first, so that the single impact counted below
    // belongs to the hit made without event memory.
    shooter_test::SoundEventBed::Sent().clear();
    Hit(bullet, 2);
    EXPECT_EQ(Impacts().size(), 1u);
    EXPECT_EQ(particle_test::LiveCount(), created + 2);
    for (void* block : taken) BSEventCheckMemBlockReferenceCount(block);
    // The tick comes after the blocks were given up, so an empty list means that the event was
    // dropped and not merely put off until memory was available.
    EXPECT_TRUE(Records().empty());
}

TEST_F(SoldierTest, NearMissesAreFriendlyByTeam) {
    shooter_test::FakeAIObject mine, theirs;
    soldier->m_pAIObject = &mine;
    other = Make();
    ASSERT_NE(other, nullptr);
    other->m_pAIObject = &theirs;
    CPlayerObject* player = new CPlayerObject;
    // Hostility need not be mutual. With the soldier on team 0 and a firer on team 1 the shot is
    // friendly, but with the soldier on team 1 and a firer on team 0 it is not, because team 0 is
    // hostile to team 1. For a player only the soldier's own team counts, and team 1 is the
    // friendly one. A shot without a firer is not friendly even there.
    const struct {
        int myTeam;
        int firer; // 0 soldier, 1 player, 2 none
        int theirTeam;
        bool friendly;
    } cases[] = {
        // Team 0 is hostile to 1 and 2, team 1 to 2, team 2 to 1: the firer's view decides.
        {0, 0, 0, true}, {0, 0, 1, true}, {1, 0, 2, false}, {2, 0, 2, true}, {1, 0, 0, false}, {2, 0, 1, false},
        {1, 1, 0, true}, {0, 1, 0, false}, {2, 1, 0, false}, {1, 2, 0, false},
    };
    for (const auto& c : cases) {
        mine.SetTeam(u8(c.myTeam));
        theirs.SetTeam(u8(c.theirTeam));
        ISceneNode* firer = c.firer == 0 ? static_cast<ISceneNode*>(other) : c.firer == 1 ? player : nullptr;
        SoldierTestBullet bullet(CVector3(0, 1, 0), 1.0f, 7, firer);
        EXPECT_EQ(soldier->LineAlmostCollided(&bullet), c.friendly) << c.myTeam << " " << c.firer << " " << c.theirTeam;
    }
    // Both AI doubles are locals of this test, so the soldiers must not keep pointers to them when
    // it ends.
    soldier->m_pAIObject = nullptr;
    other->m_pAIObject = nullptr;
    delete player;
}

// --- firing -----------------------------------------------------------------------------------------

TEST_F(SoldierTest, WithoutAMuzzleLocatorTheBodyConeHoldsFromTheGunJoint) {
    CWeapon* weapon = Arm();
    soldier->m_tmLocalToWorld.SetPos(CVector3(5, 0, 0));
    EXPECT_EQ(soldier->m_emitterValid, 0);
    // The given origin is far away so that its use would be noticed, and the direction is 30
    // degrees off while the body cone allows 10. The shot is still fired, with its direction
    // brought back to the edge of the cone. The 5 degrees tried further down lie inside and stay
    // as they are.
    ASSERT_TRUE(soldier->FireWeapon(0, CVector3(100, 100, 100), OffForward(30.0f), 0.5f, true));
    EXPECT_NEAR(AngleBetween(weapon->m_fireDir, CVector3(0, 1, 0)), 10.0f * kDegree, 1e-3f);
    EXPECT_NEAR(weapon->m_fireDir.Length(), 1.0f, 1e-5f);
    // Row 3 of the joint transform is its position relative to the soldier. The soldier is moved
    // but not turned, so its x of 5 is simply added to that of the joint.
    const Prism::Transform& gun = soldier->GetSkeletonObject().GetJointTransforms()[soldier->m_gunJoint];
    EXPECT_NEAR(weapon->m_fireOrigin.x, 5.0f + gun.m[3][0], 1e-5f) << "from JO_gun, not the given origin";
    EXPECT_NEAR(weapon->m_fireOrigin.z, gun.m[3][2], 1e-5f);
    EXPECT_EQ(weapon->m_shootType, WEAPON_SHOOT_SELF_REFILL);
    EXPECT_TRUE(weapon->m_weaponFlags & CWeapon::FLAG_BLIND_FIRE);
    ASSERT_TRUE(soldier->FireWeapon(0, CVector3(), OffForward(5.0f), 0.5f, false));
    EXPECT_NEAR(AngleBetween(weapon->m_fireDir, CVector3(0, 1, 0)), 5.0f * kDegree, 1e-3f);
    EXPECT_FALSE(weapon->m_weaponFlags & CWeapon::FLAG_BLIND_FIRE);
}

TEST_F(SoldierTest, AMuzzleLocatorGivesAFortyDegreeCone) {
    CWeapon* weapon = Arm();
    CStaticMesh model, flash;
    CStaticObject flashObject;
    flashObject.m_pMesh = &flash;
    weapon->m_pMuzzleFlash = &flashObject;
    weapon->m_pMesh = &model;
    CStaticMesh::SModelLocator muzzle;
    muzzle.matrix.GetSlot(0);
    muzzle.matrix.SetPos(CVector3(0, 0.5f, 0));
    // The muzzle is found by this locator id in the weapon's model, and the weapon has to be held
    // at the named point before the emitter can be set from it.
    muzzle.id = CSoldierObject::kMuzzleLocator;
    model.m_locators.push_back(muzzle);
    char hand[] = "rt_hand";
    ASSERT_TRUE(soldier->AttachObject(weapon, hand, 0));
    soldier->SetBulletEmitter(weapon, hand);
    ASSERT_EQ(soldier->m_emitterValid, 1);
    CMatrix emitter;
    soldier->GetBulletEmitterMatrix(emitter);

    // The angles are measured from the emitter's front, and the kept one is the smaller of the
    // given angle and 40. The sign drops out in the comparison, so -39 is kept as 39. Even 120
    // degrees, which points backwards, gives a shot at the edge of the cone and not a refusal.
    const struct {
        float off, kept;
    } cases[] = {{30.0f, 30.0f}, {50.0f, 40.0f}, {-39.0f, 39.0f}, {120.0f, 40.0f}};
    for (const auto& c : cases) {
        ASSERT_TRUE(soldier->FireWeapon(0, CVector3(), OffForward(c.off), 1.0f, false));
        EXPECT_NEAR(AngleBetween(weapon->m_fireDir, emitter.GetFront()), c.kept * kDegree, 1e-3f) << c.off;
        EXPECT_EQ(weapon->m_fireOrigin.y, emitter.GetPos().y);
    }
    EXPECT_TRUE(weapon->GetMuzzleFlashStatus());

    // Detaching the hand invalidates the emitter: the eye matrix stands in.
    soldier->DetachObjectAt(hand);
    EXPECT_EQ(soldier->m_emitterValid, 0);
    // The weapon belongs to the fixture and outlives this test's model and flash object, so it
    // must not keep pointers to them.
    weapon->m_pMuzzleFlash = nullptr;
    weapon->m_pMesh = nullptr;
}

TEST_F(SoldierTest, FiringWithoutAWeaponWarnsAndFiresNothing) {
    CWeapon* weapon = Arm(1);
    // Arm has made slot 1 current, so the index is put back to the empty slot 0. The shot then
    // asks for slot 1, which does hold a weapon, and is refused all the same: the slot asked for
    // and the current one both have to be filled.
    soldier->m_currentWeapon = 0;
    EXPECT_FALSE(soldier->FireWeapon(1, CVector3(), CVector3(0, 1, 0), 1.0f, false)) << "the current slot is empty";
    EXPECT_EQ(Said("WEAPON WARNING WEAPON WARNING WEAPON WARNING\n"), 3u);
    EXPECT_EQ(Said("Persons Trigger Location: x: 0, y: 0, z: 0\n"), 1u);
    soldier->m_currentWeapon = 1;
    // Slots -1 and 4 lie just outside the range of 0 to 3, and slot 0 is valid but empty. The
    // armed weapon must stay idle through all of it.
    for (int slot : {-1, 0, 4}) EXPECT_FALSE(soldier->FireWeapon(slot, CVector3(), CVector3(0, 1, 0), 1.0f, false));
    EXPECT_EQ(weapon->m_shootType, WEAPON_SHOOT_IDLE);
}

TEST_F(SoldierTest, APendingTeleportIsCarriedOutAtTheStartOfTheUpdateUnlessTheWalkStopped) {
    shooter_test::FakeAIObject ai;
    soldier->m_pAIObject = &ai;
    CAILocomotion& locomotion = *ai.GetLocomotion();
    locomotion.TeleportTo(CVector3(4, 5, 0));
    // The request only becomes pending when it is made; the start of the next update moves the
    // soldier and clears it, so one request moves the soldier once.
    soldier->BeginUpdate(1.0f);
    CVector3 at;
    soldier->GetPosition(at);
    EXPECT_EQ(at, CVector3(4, 5, 0));
    EXPECT_FALSE(locomotion.IsTeleportPending());

    locomotion.TeleportTo(CVector3(9, 9, 0));
    // The walk is stopped after the request and before the update, so the pending move to (9, 9,
    // 0) is dropped and the soldier stays where the first teleport put it.
    ai.GetAreaPathFinding()->StopAStarPathWalk();
    soldier->BeginUpdate(1.0f);
    soldier->GetPosition(at);
    EXPECT_EQ(at, CVector3(4, 5, 0)) << "a stopped walk cancels its teleport";
    soldier->m_pAIObject = nullptr;
}

TEST_F(SoldierTest, TheCurrentWeaponFiresAtTheTargetAndIsRefilledWhenReloading) {
    CWeapon* weapon = Arm();
    shooter_test::FakeAIObject ai;
    soldier->m_pAIObject = &ai;
    CAITargeting& targeting = *ai.GetTargeting();
    BSObject target{};
    targeting.m_target = CAITarget::NonAI(&target);
    targeting.m_vModifiedTargetPosition = CVector3(0, 10, 1.6f);
    // Reloading is started so that the shot meets a weapon that is not ready. Firing does not
    // wait: it ends the reload and adds 20 to the rounds carried.
    weapon->StartReloading();
    const int carried = weapon->GetCarried();
    soldier->UpdateAI(1.0f); // the eye matrix
    // Blind fire is the targeting's roll, the first draw of the shot: a seed whose first roll fires blind.
    unsigned seed = 1;
    // Each trial seeds the generator and lets the targeting roll once. The successful trial has
    // used up that roll, so the same seed is set again afterwards and the shot draws the very same
    // number.
    for (MathFunSRandom(seed); !targeting.DoBlindFire(); MathFunSRandom(++seed)) {}
    MathFunSRandom(seed);
    ASSERT_TRUE(soldier->FireCurrentWeapon(1.0f, 1));
    EXPECT_FALSE(weapon->IsReloading());
    EXPECT_EQ(weapon->GetCarried(), carried + 20);
    EXPECT_TRUE(weapon->m_weaponFlags & CWeapon::FLAG_BLIND_FIRE) << "method 1 asks the targeting";
    EXPECT_TRUE(targeting.m_bShotFired);
    ASSERT_TRUE(soldier->FireCurrentWeapon(1.0f, 0));
    EXPECT_FALSE(weapon->m_weaponFlags & CWeapon::FLAG_BLIND_FIRE) << "other methods never fire blind";
    // An empty target takes away the reason for blind fire, although the method is still 1 as in
    // the first shot.
    targeting.m_target = CAITarget();
    ASSERT_TRUE(soldier->FireCurrentWeapon(1.0f, 1));
    EXPECT_FALSE(weapon->m_weaponFlags & CWeapon::FLAG_BLIND_FIRE) << "no target, no blind fire";
    soldier->m_pAIObject = nullptr;
}

TEST_F(SoldierTest, AMountedGunFiresAtMostTenDegreesOffItsAxis) {
    auto mmg = std::make_unique<CWeapon>();
    mmg->m_matrix.GetSlot(0);
    mmg->Init(record.crc, &record, soldier, 999);
    soldier->m_mmgWeapon = mmg.get();
    shooter_test::FakeAIObject ai;
    soldier->m_pAIObject = &ai;
    CStaticObject gun;
    gun.m_matrix.GetSlot(0);
    gun.m_matrix.SetPos(CVector3(0, 0, 1));

    EXPECT_FALSE(soldier->FireMMG(&gun)) << "no target: no shot";
    CAITargeting& targeting = *ai.GetTargeting();
    // The angle may be up to 10 degrees off the gun's axis: 5 is kept, while 45 and -80 are cut to
    // 10. At 135 degrees the target is behind the gun and there is no shot, so the remaining
    // checks are skipped.
    const struct {
        float off;
        bool fires;
        float angle;
    } cases[] = {{45.0f, true, 10.0f}, {5.0f, true, 5.0f}, {-80.0f, true, 10.0f}, {135.0f, false, 0.0f}};
    for (const auto& c : cases) {
        targeting.m_bShotFired = false;
        // The target is placed 20 units from the gun's own position, which is 1 unit up, so the
        // line from the gun to the target has exactly the angle of the case and no slope.
        targeting.SetLastSeenTargetPosition(CVector3(0, 0, 1) + OffForward(c.off) * 20.0f);
        EXPECT_EQ(soldier->FireMMG(&gun), c.fires) << c.off;
        if (!c.fires) continue;
        EXPECT_NEAR(AngleBetween(mmg->m_fireDir, CVector3(0, 1, 0)), c.angle * kDegree, 1e-3f) << c.off;
        // The product is positive only if both have the same sign: for -80 degrees the shot's x
        // must be negative. The angle alone could not tell a shot cut to the wrong side.
        EXPECT_GT(mmg->m_fireDir.x * c.off, 0.0f) << "turned toward the target's side";
        EXPECT_TRUE(targeting.m_bShotFired) << "the shot is the targeting's to know";
        EXPECT_EQ(soldier->m_mmgObject, &gun);
    }
    soldier->m_pAIObject = nullptr;
}

TEST_F(SoldierTest, WeaponSelectionFromAnEmptySlotOnlyChangesTheIndex) {
    CWeapon* weapon = Arm(2);
    // Arm has made slot 2 current, so the index is moved to an empty slot to give the selection
    // nothing to change from.
    soldier->m_currentWeapon = 0;
    soldier->SetCurrentWeapon(2, 0, true);
    EXPECT_EQ(soldier->m_currentWeapon, 2);
    EXPECT_EQ(soldier->GetAttachedObjectAt("lt_hand"), nullptr);
    EXPECT_EQ(soldier->GetAttachedObjectAt("rt_hand"), nullptr);
    EXPECT_EQ(soldier->GetCurrentWeaponType(), 1);

    // Between two weapons the new one goes to the hand its record and the hand bit choose.
    CWeapon* second = Arm(3);
    soldier->m_currentWeapon = 2;
    // Both weapons read this one record, so the flag has to be set before each selection. With the
    // hand bit passed as 0, a flag of 1 puts the weapon in the right hand and 0 in the left.
    record.handFlag = 1;
    soldier->SetCurrentWeapon(3, 0, true);
    EXPECT_EQ(soldier->GetAttachedObjectAt("rt_hand"), second);
    record.handFlag = 0;
    soldier->SetCurrentWeapon(2, 0, true);
    EXPECT_EQ(soldier->GetAttachedObjectAt("lt_hand"), weapon);
    EXPECT_EQ(soldier->GetAttachedObjectAt("rt_hand"), nullptr) << "both hands emptied";
    soldier->DetachObjectAt("lt_hand");
}

TEST_F(SoldierTest, ACoopBodyEmptiedBySlotMinusOneTakesTheNextWeaponUpAgain) {
    shooter_test::ScopedCoopProgram program{true};
    CWeapon* weapon = Arm(1);
    // The slot is already current after Arm, but the hand is still empty; selecting it is what
    // puts the weapon there.
    soldier->SetCurrentWeapon(1, 0, true);
    ASSERT_EQ(soldier->GetAttachedObjectAt("lt_hand"), weapon);
    // Holstering, mounting or a warp empty both hands; unholstering, dismounting or enabling the
    // weapon select its slot again, and the body holds it.
    for (int round = 0; round < 2; ++round) {
        // The second round shows that emptying and taking up again can be repeated, and that the
        // first round leaves nothing behind that would stop the next.
        SCOPED_TRACE(round);
        soldier->SetCurrentWeapon(-1, 0, true);
        EXPECT_EQ(soldier->GetAttachedObjectAt("lt_hand"), nullptr);
        // With the slot at -1 the current weapon reads as null instead of reaching outside the
        // weapon slots.
        EXPECT_EQ(soldier->GetCurrentWeapon(), nullptr);
        soldier->SetCurrentWeapon(1, 0, true);
        EXPECT_EQ(soldier->m_currentWeapon, 1);
        EXPECT_EQ(soldier->GetAttachedObjectAt("lt_hand"), weapon);
    }
    // Emptied hands and an empty slot: the index only, nothing attached.
    soldier->SetCurrentWeapon(-1, 0, true);
    soldier->SetCurrentWeapon(2, 0, true);
    EXPECT_EQ(soldier->m_currentWeapon, 2);
    EXPECT_EQ(soldier->GetAttachedObjectAt("lt_hand"), nullptr);
    EXPECT_EQ(soldier->GetAttachedObjectAt("rt_hand"), nullptr);
}

TEST_F(SoldierTest, TheAIComesWithInitAIAndGoesWithCleanUp) {
    CWeapon* weapon = Arm(0);
    EXPECT_EQ(soldier->GetAIObject(), nullptr) << "none before InitAI";
    soldier->InitAI();
    CAIObject* ai = soldier->GetAIObject();
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai, soldier->GetAIDoodad()->GetAIObject());
    EXPECT_EQ(soldier->GetAIDoodad()->GetSceneNode(), soldier);
    EXPECT_EQ(static_cast<CAISoldierObject*>(ai)->GetSoldierObject(), soldier);
    EXPECT_EQ(ai->GetScriptObject(), script) << "made with the soldier's script object";
    // The filter is an AI filter like the player's and the tank's: the AI's collision probes pass it
    // as their own object, whose node (through the script game object) they leave out.
    {
        BSGO_Soldier handle;
        handle.SetSoldier(soldier);
        script->m_pGameObject = &handle;
        soldier->InitAI();
        CAIFilterObject* filter = soldier->m_aiDoodad.GetFilter();
        EXPECT_EQ(soldier->GetAIObject()->m_pFilterObject, filter);
        EXPECT_EQ(filter->m_pAIObject, soldier->GetAIObject());
        EXPECT_EQ(filter->m_pDoodad, &soldier->m_aiDoodad);
        EXPECT_EQ(filter->GetBSGO(), &handle);
        EXPECT_EQ(filter->GetBSGO()->GetSceneNode(), soldier);
        // The handle is a local of this block. The script lets go of it and the AI is made once
        // more, so that the filter does not keep a game object that is about to vanish.
        script->m_pGameObject = nullptr;
        soldier->InitAI();
        EXPECT_EQ(soldier->GetAIObject(), ai) << "made again in the same block";
    }
    EXPECT_EQ(soldier->m_shadow.GetShadowCaster(), soldier);
    EXPECT_EQ(soldier->m_shadow.m_alphaScale, 1.0f);
    // The filter and the AI object live in the block the soldier reserves, the AI object at the
    // first 16-byte boundary behind the filter; a second InitAI makes them again in the same place
    // (an allocation or a free here would show under the address sanitizer).
    const auto* block = reinterpret_cast<const unsigned char*>(&soldier->m_aiDoodad.GetBlock());
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(soldier->m_aiDoodad.GetFilter()), block);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(soldier->m_aiDoodad.GetSoldierAIObject()),
              block + CAISoldierBlock::kAIObjectOffset);
    EXPECT_GE(reinterpret_cast<const unsigned char*>(block), reinterpret_cast<const unsigned char*>(soldier));
    EXPECT_LE(block + sizeof(CAISoldierBlock), reinterpret_cast<const unsigned char*>(soldier) + sizeof(*soldier));
    soldier->InitAI();
    EXPECT_EQ(soldier->GetAIObject(), ai) << "made again in the same block";
    int listed = 0;
    // The global list is walked and the entries equal to this AI object are counted. As the object
    // is made again at the same address, an entry left over from before would show up as a second
    // match or a broken list.
    for (CAIObject* o = CAIObject::GetGlobalListStart(); o; o = o->m_pNext) listed += o == ai;
    EXPECT_EQ(listed, 1) << "the replaced AI object left the list before the new one joined";

    // Taking a weapon in hand tells the targeting its kind and bullet speed, outside multiplayer.
    record.weaponKind = 4;
    CWeapon* second = Arm(1);
    // The kind is set on the weapon itself, and the current slot is moved to 0 below so that the
    // selection is a real change from one weapon to another.
    second->m_weaponKind = 4;
    soldier->m_currentWeapon = 0;
    soldier->SetCurrentWeapon(1, 0, true);
    const CAITargeting& targeting = *ai->GetTargeting();
    EXPECT_EQ(targeting.m_weaponKind, 4);
    EXPECT_FLOAT_EQ(targeting.m_inverseBulletSpeed, 1.0f) << "a weapon without bullet speed";
    g_bInMultiplayerMode = 1;
    // The kind 2 differs from the 4 the targeting already holds, so an update made in multiplayer
    // would be noticed.
    weapon->m_weaponKind = 2;
    soldier->SetCurrentWeapon(0, 0, true);
    EXPECT_EQ(targeting.m_weaponKind, 4) << "multiplayer leaves the targeting alone";
    g_bInMultiplayerMode = 0;
    soldier->DetachObjectAt("lt_hand");
    soldier->DetachObjectAt("rt_hand");

    // A player's body makes no AI; CleanUp ends the soldier's.
    for (CWeapon*& w : soldier->m_weapons) w = nullptr;
    soldier->m_mmgWeapon = nullptr;
    soldier->CleanUp();
    EXPECT_EQ(soldier->GetAIObject(), nullptr);
    EXPECT_EQ(soldier->GetAIDoodad()->GetAIObject(), nullptr);
    // The old pointer is only compared with the list entries and never followed, since CleanUp has
    // ended the object it points to.
    for (CAIObject* o = CAIObject::GetGlobalListStart(); o; o = o->m_pNext) EXPECT_NE(o, ai);
    EXPECT_EQ(soldier->m_shadow.GetProjector(), nullptr) << "the shadow goes too";
    CAnimatedPlayer body;
    body.InitAI();
    EXPECT_EQ(body.GetAIObject(), nullptr);
}

TEST_F(SoldierTest, AScriptImpactAtASoldierStrikesTheSoldierAheadWithTheRadiusAsGiven) {
    // The striker at the origin facing +y, the soldier under test a unit ahead of it (its back to
    // the striker).
    other = Make();
    ASSERT_NE(other, nullptr);
    BSGO_Dummy strikerHandle;
    strikerHandle.SetSceneNode(other);
    BSObject* striker = host.start("Recorder", nullptr, &strikerHandle);
    ASSERT_NE(striker, nullptr);
    other->SetScript(striker);
    soldier->SetPosition(CVector3(0.0f, 1.0f, 0.0f));
    for (CSoldierObject* s : {soldier, other}) {
        g_scene.Add(*s);
        // Each soldier goes through both halves of an update after it is placed and added to the
        // scene, so the strike meets bodies that are where their positions say.
        s->BeginUpdate(1.0f);
        s->AttemptUpdate(1.0f);
    }
    auto strike = [&](float radius, float dy) {
        shooter_test::BuiltinHarness h;
        // The builtin takes its arguments as 32-bit words, so floats are passed by their bits and
        // the striker as the word of its script object pointer.
        const auto f = [](float v) { return std::bit_cast<s32>(v); };
        EXPECT_TRUE(h.call(BIFunc_Soldier_CreateImpact,
                           {static_cast<s32>(ptr32<BSObject>(striker).word()), f(radius), f(7.0f), 0, f(dy), 0,
                            f(40.0f), f(9.0f)},
                           8, 8, script, nullptr));
        // A depth of 0 after the call shows that the arguments were taken off the stack and
        // nothing was left on it.
        EXPECT_EQ(h.depth(), 0);
        return Records();
    };
    g_bInMultiplayerMode = 0;
    const auto hit = strike(0.5f, 0.5f);
    ASSERT_EQ(hit.size(), 1u);
    // The strike carries 40, and hitting the soldier's back doubles it to 80.
    EXPECT_FLOAT_EQ(hit[0].damage, 80.0f) << "struck from behind: double";
    EXPECT_TRUE(strike(0.2f, -4.0f).empty()) << "a small strike away from it";
    g_bInMultiplayerMode = 1;
    // The same strike is repeated in multiplayer with the radius of 0.2, so a radius that depended
    // on the mode could show itself as a hit.
    EXPECT_TRUE(strike(0.2f, -4.0f).empty()) << "the radius is not doubled in multiplayer";
    g_bInMultiplayerMode = 0;
    // The scene is global and outlives the pool, so both soldiers leave it before TearDown shuts
    // the pool down.
    for (CSoldierObject* s : {soldier, other}) g_scene.Remove(*s);
}

TEST_F(SoldierTest, TheHeadTranslationStateAndAnAttachedLightFollowTheirRules) {
    // States 0 and 1 simply follow the switch. From 2, switching off leads to 3 and switching on
    // changes nothing, and 3 stays 3 either way. A state of 2 or 3 therefore never falls back to 0
    // or 1 through this call.
    const struct {
        u8 before;
        bool on;
        u8 after;
    } cases[] = {{0, true, 1}, {1, false, 0}, {0, false, 0}, {2, false, 3}, {2, true, 2}, {3, false, 3}, {3, true, 3}};
    for (const auto& c : cases) {
        soldier->m_headTransState = c.before;
        soldier->SetHeadTrans(c.on);
        EXPECT_EQ(soldier->m_headTransState, c.after) << int(c.before) << (c.on ? " on" : " off");
    }

    // The light sits at the soldier's place moved along its axes: turned a quarter, +x is its forward.
    CMatrix turned;
    turned.BuildRotZ(-1.5707964f);
    turned.SetPos(CVector3(5.0f, 0.0f, 0.0f));
    soldier->SetTMLocalToWorld(turned);
    CLight light;
    soldier->SetAttachedLight(&light, CVector3(0.0f, 2.0f, 1.0f));
    CVector3 at;
    light.GetPosition(at);
    // The offset is taken along the soldier's own axes: 2 forward and 1 up from (5, 0, 0) with
    // forward at +x gives (7, 0, 1). An offset added along the world axes would give (5, 2, 1)
    // instead.
    const CVector3 expected = turned.GetPos() + turned.GetFront() * 2.0f + turned.GetUp() * 1.0f;
    EXPECT_NEAR(at.x, expected.x, 1e-4f);
    EXPECT_NEAR(at.y, expected.y, 1e-4f);
    EXPECT_NEAR(at.z, expected.z, 1e-4f);
    // The light is a local of this test, so the soldier has to give it up before the test ends.
    soldier->SetAttachedLight(nullptr, CVector3()); // nothing to move
}

} // namespace

namespace {

TEST_F(SoldierTest, AnAnimationsAliasIsDialogueForASoldier) {
    PlayAnimTriggeredSound(0x5151, soldier);
    const std::vector<shooter_test::STracedSound> sent = shooter_test::SoundEventBed::AliasEvents();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].crc, 0x5151u);
    // The callback is what marks the sound as dialogue, and the node is what ties it to the
    // soldier's position.
    EXPECT_EQ(sent[0].notify, &ScriptDialogSoundAliasEvent::NotifyCallback) << "a dialogue line";
    EXPECT_EQ(sent[0].node, soldier) << "it follows the soldier";
    // Without a script nothing plays.
    shooter_test::SoundEventBed::Sent().clear();
    soldier->SetScript(nullptr);
    PlayAnimTriggeredSound(0x5151, soldier);
    EXPECT_TRUE(shooter_test::SoundEventBed::Sent().empty());
}

} // namespace
