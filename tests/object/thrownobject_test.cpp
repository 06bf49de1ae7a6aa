// Thrown objects driven step by step with hand-made contacts: gravity switched by grounding, floor
// and wall bounces by material, landing and helmet sounds, bullet pushes, the speed cap and its
// absence without a sphere, scripted motion ignored, recycling, lifetime and the end of an object.
#include "source/ai_script/objectcreation.h"
#include "source/object/gameobject.h"
#include "source/object/thrownobject.h"
#include "source/object/worldobject.h"
#include "source/sound/soundnames.h"
#include "tests/support/sound_event_bed.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "source/volume/collision.h"
#include "source/volume/sphere.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/thrownbullet.h"
#include "tests/object/object_fixture.h"
#include "tests/support/object_pools.h"
#include "tools/lfc/lfc_writer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace object_test {
namespace {

// Steps a CThrownObject through ticks by hand: a tick begins and attempts, contacts built on the
// spot are fed in, then the object is constrained and committed. Its parameters come from a
// definition record that is written out as a one-record contents table and loaded back, so the
// tests set named numbers instead of reading game data. Most tests share the fixture's one object
// and its sphere pool, and set the object up again where a loop runs several cases. The recycling
// test instead takes objects from its own factory and watches which of them get marked.
struct Definition {
    float friction = 0.0f;
    float restitution = 0.5f;
    float tumbleSpeed = 0.5f;
    int lifetime = 100;
    float push = 0.5f;
};

// A type-24 definition record loaded from a written contents table.
class DefinitionScope {
public:
    // Fills 22 fields with integer zeros so that indices 0 to 21 exist, then overwrites the five
    // that the tests vary. The lifetime is written as an integer and the other four as floats.
    explicit DefinitionScope(const Definition& d) {
        tools::lfc::Record record;
        record.type = 24;
        for (int i = 0; i < 22; ++i)
            record.fields.push_back(tools::lfc::Field::Int(0));
        record.fields[15] = tools::lfc::Field::Float(d.friction);
        record.fields[16] = tools::lfc::Field::Float(d.restitution);
        record.fields[17] = tools::lfc::Field::Float(d.tumbleSpeed);
        record.fields[20] = tools::lfc::Field::Int(d.lifetime);
        record.fields[21] = tools::lfc::Field::Float(d.push);
        const std::vector<uint8_t> bytes = tools::lfc::write({record});
        // The buffer handed to LevelFile_Load is held until the destructor, while the table itself
        // is a local that ends here. Keep the scope alive for as long as an object uses the
        // record.
        m_image = static_cast<u8*>(Pvx_alloc("test definition", static_cast<int>(bytes.size()), 0));
        std::memcpy(m_image, bytes.data(), bytes.size());
        LevelFileTable table;
        EXPECT_TRUE(LevelFile_Load(m_image, static_cast<u32>(bytes.size()), "test", &table));
        record_ = table.begin;
    }
    ~DefinitionScope() { Pvx_free(m_image); }
    // A copy would hold the same m_image, and the two destructors would free it twice.
    DefinitionScope(const DefinitionScope&) = delete;
    DefinitionScope& operator=(const DefinitionScope&) = delete;

    const LevelFileContentsStruct_* record_ = nullptr;

private:
    u8* m_image = nullptr;
};

// Something the object touches: a plain node, or the level.
class Prop : public ISceneNode {};

// One contact with `normal` as the collision reports it (from its first node toward its second).
void Touch(CThrownObject& object, ISceneNode& other, const CVector3& normal, bool objectFirst = false) {
    // The normal has to match the node order chosen here. One and the same floor is (0, 0, 1) when
    // the other node comes first and (0, 0, -1) when the object does; the bounce cases try both
    // and expect the same result.
    CCollision c;
    if (objectFirst)
        c.SetNodes(&object, &other);
    else
        c.SetNodes(&other, &object);
    c.Report(CLSN_STATE_CONTACT, true, normal, CVector3(0, 0, 0), 0.0f);
    object.OnCollision(c);
}

class ThrownObjectTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        m_sounds = std::make_unique<shooter_test::SoundEventBed>();
    }
    void TearDown() override {
        // The reverse of the set-up: the sound bed goes first, then the object gives up its
        // volumes while the sphere pool still exists. This CleanUp also runs after tests that have
        // already cleaned the object up or never initialised it, so it has to accept both.
        m_sounds.reset();
        object.CleanUp();
        ObjectTest::TearDown();
    }
    // A debris object of radius 0.5 at height 1 with the definition.
    void Start(const Definition& d, s32 material = CThrownObject::MATERIAL_DEBRIS) {
        // The object's old record goes away with this assignment, so m_pDefinition is pointed at
        // the new one straight after. Tests that call Start in a loop clean the object up before
        // the next round.
        m_definition = std::make_unique<DefinitionScope>(d);
        object.m_pDefinition = m_definition->record_;
        object.m_pMesh = nullptr;
        object.m_matrix.GetSlot(0);
        object.m_matrix.SetPos(CVector3(0, 0, 1));
        object.Init();
        object.SetCollisionId(CLSN_SPECIAL_THROWN);
        // With no mesh set, the radius is written by hand. 0.5 makes the speed cap 1.0 per tick,
        // which the cap test relies on. A failing ASSERT_NE leaves Start but not the test that
        // called it.
        auto* local = static_cast<CVolSphere*>(object.m_pLocalVolumes[0]);
        ASSERT_NE(local, nullptr);
        local->SetRadius(0.5f);
        object.m_material = material;
    }
    // Begin and attempt one tick.
    void Begin() {
        // Gravity is already in the velocity when this returns. Contacts belong between Begin and
        // End, so that Constrain finds them.
        object.BeginUpdate(1.0f);
        object.AttemptUpdate(1.0f);
    }
    void End() {
        // Constrain turns the collected contacts into a bounce, and the commit then settles
        // whether gravity acts in the next tick. The order matters: a tick that ends without a
        // contact switches gravity back on.
        object.Constrain(1.0f);
        object.CommitUpdate();
    }

    shooter_test::ObjectPools pools; // the spheres' pool, before the object and gone after it
    CThrownObject object;
    Prop prop;

private:
    std::unique_ptr<DefinitionScope> m_definition;
    std::unique_ptr<shooter_test::SoundEventBed> m_sounds;
};

TEST_F(ThrownObjectTest, GravityStopsOnceGroundedAndReturnsAfterAStepWithoutGround) {
    Start({});
    object.SetVelocity(CVector3(0, 0, 0));
    Begin();
    EXPECT_FLOAT_EQ(object.m_velocity.z, CThrownObject::GRAVITY) << "falls from the start";
    // The rebound from a single tick of gravity is too slow to be kept, so the object comes to
    // rest and the next Begin can expect exactly 0.
    Touch(object, prop, CVector3(0, 0, 1));
    End();
    EXPECT_FALSE(object.m_thrownFlags & CThrownObject::FLAG_GRAVITY);
    Begin();
    EXPECT_FLOAT_EQ(object.m_velocity.z, 0.0f) << "no gravity after a grounded commit";
    // No Touch in this tick. The commit notices the missing ground and sets the flag, but the
    // velocity changes only in the Begin that follows.
    End();
    EXPECT_TRUE(object.m_thrownFlags & CThrownObject::FLAG_GRAVITY) << "back on after a step without ground";
    Begin();
    EXPECT_FLOAT_EQ(object.m_velocity.z, CThrownObject::GRAVITY);
}

TEST_F(ThrownObjectTest, BouncesByGroundingAndMaterial) {
    struct Case {
        const char* what;
        s32 material;
        CVector3 normal;
        bool objectFirst;
        CVector3 before, after;
    };
    // In the air, debris keeps (1 - friction) to the 8th power of its tangential speed: 0.75^8 is
    // about 0.1, so 0.4 along the wall drops to about 0.04. On the ground the factor is applied
    // once: 0.4 x 0.75 = 0.3. A helmet in the air ignores friction and restitution alike. On the
    // floor, restitution 0.5 turns -0.2 into 0.1, while -0.015 would give 0.0075 and is set to 0
    // instead.
    const float air = std::pow(1.0f - 0.25f, 8.0f);
    const Case cases[] = {
        {"a floor halves the fall", CThrownObject::MATERIAL_DEBRIS, {0, 0, 1}, false, {0, 0, -0.2f}, {0, 0, 0.1f}},
        {"a floor seen from the object's side", CThrownObject::MATERIAL_DEBRIS, {0, 0, -1}, true, {0, 0, -0.2f}, {0, 0, 0.1f}},
        {"a slow landing stops", CThrownObject::MATERIAL_DEBRIS, {0, 0, 1}, false, {0, 0, -0.015f}, {0, 0, 0}},
        {"grounded: tangential speed loses the friction", CThrownObject::MATERIAL_HELMET, {0, 0, 1}, false, {0.4f, 0, -0.2f}, {0.3f, 0, 0.1f}},
        {"debris against a wall in the air", CThrownObject::MATERIAL_DEBRIS, {-1, 0, 0}, false, {0.2f, 0, 0.4f}, {-0.1f, 0, 0.4f * air}},
        {"a helmet mirrors fully in the air", CThrownObject::MATERIAL_HELMET, {-1, 0, 0}, false, {0.2f, 0, 0.4f}, {-0.2f, 0, 0.4f}},
    };
    for (const Case& c : cases) {
        Start({0.25f, 0.5f}, c.material);
        object.SetVelocity(CVector3(0, 0, 0));
        Begin();
        // Written after Begin so that this tick's gravity does not enter the numbers; the bounce
        // starts from exactly the velocity in the table.
        object.m_velocity = c.before;
        Touch(object, prop, c.normal, c.objectFirst);
        // Constrain alone produces the bounce, so the result is read before any commit. y is 0 in
        // each case and is not compared.
        object.Constrain(1.0f);
        EXPECT_NEAR(object.m_velocity.x, c.after.x, 1e-6f) << c.what;
        EXPECT_NEAR(object.m_velocity.z, c.after.z, 1e-6f) << c.what;
        object.CleanUp();
    }
}

TEST_F(ThrownObjectTest, OnlyAHelmetThatStopsBulletsIsHeard) {
    auto* savedSize = CWorldObject::GetVisualSize;
    auto* savedTable = CWorldObject::PrepareCompartmentTable;
    // Stubs stand in for the two hooks just while the world object is constructed. They are put
    // back at once, so that later tests find the hooks they expect.
    CWorldObject::GetVisualSize = [](int) { return -1; };
    CWorldObject::PrepareCompartmentTable = [] { return true; };
    auto world = std::make_unique<CWorldObject>();
    CWorldObject::GetVisualSize = savedSize;
    CWorldObject::PrepareCompartmentTable = savedTable;
    for (s32 material : {CThrownObject::MATERIAL_HELMET_STOPS_BULLETS, CThrownObject::MATERIAL_DEBRIS}) {
        // The list of sent sounds outlives a pass of the loop; without clearing it, the second
        // material would also count the first one's sounds.
        shooter_test::SoundEventBed::Sent().clear();
        Start({}, material);
        object.SetVelocity(CVector3(0, 0, -0.1f));
        Begin();
        Touch(object, *world, CVector3(0, 0, 1)); // no surface: index 40
        // A plain node touched in the same tick must not replace the sound index that the contact
        // with the level has left behind.
        Touch(object, prop, CVector3(0, 0, 1));
        EXPECT_EQ(object.m_impactSound, CThrownObject::NO_SURFACE_SOUND);
        End();
        Begin();
        EXPECT_EQ(object.m_impactSound, CThrownObject::SOUND_PLAYED);
        // A second contact with the level after the sound was played must not arm it again, or an
        // object at rest on the floor would sound in tick after tick.
        Touch(object, *world, CVector3(0, 0, 1));
        End();
        Begin();
        EXPECT_EQ(object.m_impactSound, CThrownObject::SOUND_PLAYED) << "one landing sound";

        CProjectileBullet bullet;
        bullet.m_tmLocalToWorld.GetSlot(0);
        bullet.m_speed = 2.0f; // along +y
        CCollision hit;
        hit.SetNodes(&bullet, &object);
        object.HandleBulletCollision(&bullet, hit);
        // Both materials go through the same m_impactSound states, so the state alone does not
        // tell whether anything was heard. The sent sounds do: two for the helmet, the landing and
        // then the bullet, and none for debris.
        const bool heard = material == CThrownObject::MATERIAL_HELMET_STOPS_BULLETS;
        const std::vector<shooter_test::STracedSound> sounds = shooter_test::SoundEventBed::SentWith("ProjType_");
        // Fatal on a mismatch, because the lines below index the first two entries.
        ASSERT_EQ(sounds.size(), heard ? 2u : 0u);
        if (heard) {
            EXPECT_EQ(sounds[0].surface, CThrownObject::NO_SURFACE_SOUND);
            EXPECT_TRUE(sounds[0].StartsWith((std::string("ProjType_") + sound_names::kProjectileTypes[3]).c_str()))
                << sounds[0].alias;
            EXPECT_EQ(sounds[1].surface, 1) << "a bullet rings on the helmet";
        }
        object.CleanUp();
    }
}

TEST_F(ThrownObjectTest, ProjectilesPushThrownBulletsDoNotAndTheSpeedIsCapped) {
    // Push 0.25 and a bullet speed of 2 along +y give 2 x 0.25 = 0.5, well under the cap of 1.0,
    // so the cap does not blur the push check.
    Start({0.0f, 0.5f, 0.5f, 100, 0.25f});
    object.SetVelocity(CVector3(0, 0, 0));
    CProjectileBullet bullet;
    bullet.m_tmLocalToWorld.GetSlot(0);
    bullet.m_speed = 2.0f;
    CCollision hit;
    hit.SetNodes(&bullet, &object);
    object.HandleBulletCollision(&bullet, hit);
    EXPECT_FLOAT_EQ(object.m_velocity.y, 0.5f) << "the bullet's velocity x field 21";
    CThrownBullet grenade;
    object.HandleBulletCollision(&grenade, hit);
    EXPECT_FLOAT_EQ(object.m_velocity.y, 0.5f) << "a thrown bullet does not push";

    // The cap acts when the velocity is set: 3 is cut to 1.0, twice the radius of 0.5, with the
    // direction kept along y. That is why the velocity is set afresh after the collision id is
    // taken away.
    object.SetVelocity(CVector3(0, 3, 0));
    EXPECT_FLOAT_EQ(object.m_velocity.Length(), 1.0f) << "twice the radius per tick";
    object.SetCollisionId(CLSN_NONE);
    object.SetVelocity(CVector3(0, 3, 0));
    EXPECT_FLOAT_EQ(object.m_velocity.Length(), 3.0f) << "no cap without a collision id";
}

TEST_F(ThrownObjectTest, WithoutSpheresThereIsNoCapAndNoVolume) {
    // Counted before the pool is drained, so the final comparison covers the held spheres as well
    // as the object.
    const int before = VolumesInUse();
    std::vector<void*> held;
    // Takes spheres until the pool answers null, which leaves none for the object. Start cannot be
    // used here, since it insists on a local volume.
    while (void* sphere = AllocateSphereVolume())
        held.push_back(sphere);
    DefinitionScope definition({});
    object.m_pDefinition = definition.record_;
    object.m_matrix.GetSlot(0);
    object.Init();
    object.SetCollisionId(CLSN_SPECIAL_THROWN);
    EXPECT_EQ(object.m_pLocalVolumes[0], nullptr);
    EXPECT_EQ(object.m_pWorldVolumes[0], nullptr);
    object.SetVelocity(CVector3(0, 3, 0));
    EXPECT_FLOAT_EQ(object.m_velocity.Length(), 3.0f);
    // A whole tick has to run through with both volume pointers null.
    Begin();
    End();
    for (void* sphere : held)
        FreeSphereVolume(sphere);
    EXPECT_EQ(VolumesInUse(), before);
}

TEST_F(ThrownObjectTest, ScriptedMotionDoesNotApply) {
    Start({});
    object.SetVelocity(CVector3(0, 0, 0));
    object.TranslateFromScript(CVector3(1, 0, 0), CVector3(5, 0, 0), static_cast<EBSEventEnum>(-1));
    object.RotateFromScript(CVector3(0, 0, 1), CVector3(0, 0, 3), static_cast<EBSEventEnum>(-1));
    object.ScaleFromScript(1.0f, 2.0f, static_cast<EBSEventEnum>(-1));
    Begin();
    Touch(object, prop, CVector3(0, 0, 1));
    End();
    const CVector3 at = object.m_matrix.GetPos();
    // The object started at x = 0 with its right axis along +x. An applied translation would show
    // in x, a turn about z or a scale in right.x.
    EXPECT_FLOAT_EQ(at.x, 0.0f);
    EXPECT_FLOAT_EQ(object.m_matrix.GetRight().x, 1.0f);
    EXPECT_FALSE(object.m_flags & CStaticObject::FLAGS_SCRIPT_MOTION);
}

TEST_F(ThrownObjectTest, LifetimeZeroGoesAtTheFirstCommitAndMarkingHappensOnce) {
    const int before = VolumesInUse();
    CGameObjectFactory pool;
    // Five places with a threshold of 0.8: four objects fill 4 / 5 = 80 % without any being
    // marked, and it is the fifth allocation that retires the oldest.
    ASSERT_TRUE(pool.Init(sizeof(CThrownObject), 5, 0.8f));
    DefinitionScope definition({0.0f, 0.5f, 0.5f, 0, 0.5f});
    std::vector<CThrownObject*> objects;
    for (int i = 0; i < 4; ++i) {
        CThrownObject* thrown = pool.AllocateGameObject<CThrownObject>();
        ASSERT_NE(thrown, nullptr);
        thrown->m_pDefinition = definition.record_;
        thrown->Init();
        objects.push_back(thrown);
    }
    EXPECT_FALSE(objects[0]->IsMarked());
    CThrownObject* fifth = pool.AllocateGameObject<CThrownObject>();
    ASSERT_NE(fifth, nullptr);
    EXPECT_TRUE(objects[0]->IsMarked()) << "at 80 % the recycled pool retires its oldest";
    EXPECT_FALSE(objects[1]->IsMarked());
    fifth->m_pDefinition = definition.record_;
    fifth->Init();

    // Ticked by hand, with no Constrain because there are no contacts. The definition's lifetime
    // of 0 makes this first commit mark the object.
    objects[1]->BeginUpdate(1.0f);
    objects[1]->AttemptUpdate(1.0f);
    objects[1]->CommitUpdate();
    EXPECT_TRUE(objects[1]->IsMarked()) << "lifetime 0 goes at the first commit";
    objects[1]->MarkForDestruction(0); // ignored
    CDestructorQueue::Execute();
    CDestructorQueue::Execute();
    CDestructorQueue::Execute();
    // Five allocated, less objects[0], retired by the recycling, and objects[1], whose lifetime
    // ran out. The repeated mark on objects[1] must not release it a second time.
    EXPECT_EQ(pool.GetUsedCount(), 3) << "both went back through the factory's clean-up";
    // These three were never marked, so the destructor queue does not touch them. They are cleaned
    // up by hand before the pool shuts down, or their spheres would be missing from the count
    // below.
    for (CThrownObject* thrown : {objects[2], objects[3], fifth})
        thrown->CleanUp();
    pool.Shutdown();
    EXPECT_EQ(VolumesInUse(), before) << "every sphere went back";
}

} // namespace
} // namespace object_test
