// Static objects: lifetime, mesh frames, collision and bullet events, collision damage, drawing,
// saving, and the three kinds of motion.

#include "lib/prism/model.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/globalcolormodifier.h"
#include "source/display/light.h"
#include "source/screen.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/savedata.h"
#include "source/object/hierobject.h"
#include "source/object/tankobject.h"
#include "source/object/motiondata.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/staticmesh/staticmesh.h"
#include "source/volume/collision.h"
#include "source/weapons/hitinfo.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/thrownbullet.h"
#include "tests/object/object_fixture.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/model_screen.h"
#include "tests/support/spline_polyline.h"
#include "tools/objects/static_mesh_writer.h"
#include "tools/script/script_host.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using object_test::ObjectTest;

// Two different end-of-motion numbers, so a test that runs two motions at once can tell from the
// recorded ids which one finished, and in what order.
constexpr unsigned short kDone = 77;
constexpr unsigned short kDone2 = 78;

// Lets a test pass a plain number where the object wants an event enum. Motions that should report
// nothing when they end are given -1.
EBSEventEnum Event(int id) {
    return static_cast<EBSEventEnum>(id);
}

// One frame of the scene's protocol in a single sub-step.
void Step(CStaticObject& object, float ticks = 1.0f) {
    // The order matters: tests that need a contact in the middle of a sub-step spell out these
    // three calls themselves and put OnCollision between AttemptUpdate and CommitUpdate, because
    // the commit is where the halt shows in the position.
    object.BeginUpdate(ticks);
    object.AttemptUpdate(ticks);
    object.CommitUpdate();
}

// Builds a motion frame that moves without turning. The braces zero the rest, and the 1 in the
// last rotation slot makes the quaternion the identity; left all zero it would not be a valid
// rotation.
MotionFrame Frame(float x, float y, float z) {
    MotionFrame f{};
    f.position[0] = x;
    f.position[1] = y;
    f.position[2] = z;
    f.rotation[3] = 1.0f;
    return f;
}

// Joins one recording script to one static object. Tests drive the object directly and then ask
// the script host which events arrived, so what a script would see is checked along with the
// object's own fields.
class StaticObjectTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        // The recorder is loaded with the full list of events the tests look for. A test that
        // expects a new event has to have its id added here.
        ASSERT_TRUE(host.load_simple_recorder("Recorder", {kDone, kDone2, STATIC_EVENT_BULLET_HIT, STATIC_EVENT_PATH_END,
                                                           STATIC_EVENT_STEEP_CONTACT, STATIC_EVENT_COLLISION,
                                                           STATIC_EVENT_COLLISION_DAMAGE}));
        script = host.start("Recorder");
        ASSERT_NE(script, nullptr);
        // Drops whatever starting the script delivered, so the first check in a test sees events
        // raised by the test itself.
        host.deliveries.clear();
        object.m_matrix.GetSlot(0);
        object.Init();
        // The script is attached after Init. The object reports through it, and one test detaches
        // it again to show that a hit then goes unreported.
        object.SetScript(script);
    }
    // Queued events reach the script.
    std::vector<uint16_t> Events() {
        // A tick of zero length flushes the queue without letting script time pass.
        host.tick(0.0f);
        std::vector<uint16_t> events;
        for (const auto& d : host.deliveries)
            events.push_back(d.event);
        // Clearing here means each call returns what arrived since the previous one, so a second
        // call that comes back empty proves an event was not repeated. The event data is lost too,
        // which is why tests that need it read the deliveries directly.
        host.deliveries.clear();
        return events;
    }

    // Declared before the object, so it is destroyed after it: members go in reverse order, and
    // the object still has a live host while it is torn down.
    tools::script::ScriptHost host;
    BSObject* script = nullptr;
    CStaticObject object;
};

// Runs one-tick updates and notes the one on which the node leaves its scene. A lifetime of 3
// needs three updates to reach zero and a fourth to be marked; -2 climbs to zero in two and is
// marked on the third; 0.5 stops at zero on the first rather than passing it, and is marked on the
// second.
TEST_F(StaticObjectTest, LifetimeCountsToExactlyZeroThenMarksTheObject) {
    struct Case {
        float lifetime;
        int markedAtUpdate; // 0: never within ten
    };
    const Case cases[] = {{3.0f, 4}, {-2.0f, 3}, {0.5f, 2}, {CStaticObject::LIFETIME_FOREVER, 0}};
    for (const Case& c : cases) {
        CScene scene;
        CStaticObject node;
        node.Init();
        node.m_lifetime = c.lifetime;
        scene.Add(node);
        int marked = 0;
        // Ten updates bound the search, so the endless lifetime ends the loop with marked still 0,
        // which is its expected value.
        for (int update = 1; update <= 10 && !marked; ++update) {
            node.BeginUpdate(1.0f);
            // Marking is seen from outside: the scene held exactly this node, so a count of zero
            // means it has been taken out.
            if (scene.NumNodes() == 0) marked = update;
        }
        EXPECT_EQ(marked, c.markedAtUpdate) << c.lifetime;
        // The node is a local that dies at the end of this pass, so the queue is emptied while the
        // node still exists and the next case starts with a clean one.
        CDestructorQueue::Reset();
    }
}

TEST_F(StaticObjectTest, MeshFramesPlayForwardBackwardAndStop) {
    CStaticMesh mesh;
    object.InitMotionProperties(&mesh, 8, 0, 0, 0, 0, nullptr);
    // Backward from 5 to 1: frames 4, 3, 2, then 1 with the event, and no more.
    object.PlayAnimation(-2, 5, 1, Event(kDone));
    EXPECT_EQ(object.m_meshFrame, 5);
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        // The size of the rate is the number of ticks a frame lasts and its sign is the direction.
        // At -2, an update of 2 ticks is exactly one frame back.
        object.AnimUpdate(2.0f);
        frames.push_back(object.m_meshFrame);
    }
    EXPECT_EQ(frames, (std::vector<int>{4, 3, 2, 1, 1}));
    EXPECT_EQ(Events(), std::vector<uint16_t>{kDone});

    // A negative rate toward a later frame stops at once.
    object.PlayAnimation(-2, 1, 5, Event(kDone));
    // Ten ticks would be five frames at this rate, enough to show any movement, yet the frame
    // stays at 1 and the end event is not raised.
    object.AnimUpdate(10.0f);
    EXPECT_EQ(object.m_meshFrame, 1);
    EXPECT_TRUE(Events().empty());

    // Forward to an end frame stops on the frame before it; the clock is kept between plays.
    object.m_meshClock = 1.0f;
    object.PlayAnimation(2, 0, 3, Event(kDone2));
    object.AnimUpdate(1.0f);
    EXPECT_EQ(object.m_meshFrame, 1) << "the clock was kept";
    // Four more ticks would lead to frame 3, but that is the end frame, so play stops on 2 and
    // raises its event.
    object.AnimUpdate(4.0f);
    EXPECT_EQ(object.m_meshFrame, 2);
    EXPECT_EQ(Events(), std::vector<uint16_t>{kDone2});

    // Looping wraps; a mesh without frames plays nothing.
    object.PlayAnimation(1, 6, 0, Event(-1));
    object.AnimUpdate(3.0f);
    EXPECT_EQ(object.m_meshFrame, 1);
    object.InitMotionProperties(&mesh, 0, 0, 0, 0, 0, nullptr);
    object.PlayAnimation(1, 0, 0, Event(kDone));
    object.AnimUpdate(5.0f);
    EXPECT_EQ(object.m_meshFrame, 0);
    EXPECT_TRUE(Events().empty());
}

// The normal decides whether a contact is steep: one pointing straight up the z axis raises the
// collision event alone, while a horizontal one adds the steep event after it.
TEST_F(StaticObjectTest, ContactsRaiseTheCollisionEventAndOneSteepEventPerSteepContact) {
    struct Case {
        CVector3 normal;
        std::vector<uint16_t> events;
    };
    const Case cases[] = {
        {CVector3(0, 0, 1), {STATIC_EVENT_COLLISION}},
        {CVector3(1, 0, 0), {STATIC_EVENT_COLLISION, STATIC_EVENT_STEEP_CONTACT}},
    };
    CStaticObject other;
    for (const Case& c : cases) {
        CCollision collision;
        // Here the object is the second node of the pair and further down it is the first, so
        // OnCollision has to find the other node from either side.
        collision.SetNodes(&other, &object);
        SClsnContact contact;
        contact.m_normal = c.normal;
        collision.AddContact(contact);
        object.OnCollision(collision);
        EXPECT_EQ(Events(), c.events);
    }
    // A node of another kind raises nothing.
    CPlayerObject* player = new CPlayerObject;
    CCollision collision;
    collision.SetNodes(&object, player);
    object.OnCollision(collision);
    EXPECT_TRUE(Events().empty());
    delete player;
}

// A projectile whose answers the test sets (a real one takes them from its record and its flight).
struct ScriptedProjectile : CProjectileBullet {
    float GetDamage() const override { return m_damage; }
    int GetScriptBulletType() const override { return m_scriptBulletType; }
    ISceneNode* GetFiredBy() const override { return m_pFiredBy; }
    // Counts the calls instead of acting on them, so a test can see whether the struck object let
    // the projectile through.
    void Penetrate(const CCollision&) override { ++m_penetrations; }

    float m_damage = 0.0f;
    int m_scriptBulletType = -1;
    ISceneNode* m_pFiredBy = nullptr;
    int m_penetrations = 0;
};

// Follows a hit from the struck object to the data block its script receives, for the object's own
// projectile, for an ordinary hit, and for a hit on an object that bullets pass through.
TEST_F(StaticObjectTest, ProjectilesReportHitsUnlessFiredByTheObject) {
    // The object is moved off the origin so that the reported contact offset cannot be mistaken
    // for a world position: the contact at (11, 18) minus (10, 20) gives the (1, -2) checked
    // below.
    object.m_matrix.SetPos(CVector3(10.0f, 20.0f, 0.0f));
    ScriptedProjectile bullet;
    bullet.m_damage = 7.5f;
    bullet.m_scriptBulletType = 12;
    bullet.m_tmLocalToWorld.SetFront(CVector3(1.0f, 0.0f, 0.0f));
    CCollision collision;
    collision.SetNodes(&bullet, &object);
    SClsnContact contact;
    contact.m_point.Set(11.0f, 18.0f, 0.5f);
    // The contact's user data comes back in the event as the hit location.
    contact.m_userData = 3;
    collision.AddContact(contact);

    // A projectile fired by the object itself is told to penetrate and raises no event, so the
    // object cannot report hitting itself.
    bullet.m_pFiredBy = &object;
    object.HandleBulletCollision(&bullet, collision);
    EXPECT_EQ(bullet.m_penetrations, 1) << "its own projectile passes";
    EXPECT_TRUE(Events().empty());

    bullet.m_pFiredBy = nullptr;
    for (bool passThrough : {false, true}) {
        bullet.m_penetrations = 0;
        object.m_flags2 = passThrough ? CStaticObject::FLAG2_BULLETS_PASS : 0;
        object.HandleBulletCollision(&bullet, collision);
        EXPECT_EQ(bullet.m_penetrations, passThrough ? 1 : 0);
        // Ticks the host directly instead of calling Events(), which would throw away the data
        // word that leads to the hit block.
        host.tick(0.0f);
        ASSERT_EQ(host.deliveries.size(), 1u) << "a pass-through hit still raises the event";
        EXPECT_EQ(host.deliveries[0].event, STATIC_EVENT_BULLET_HIT);
        // The event carries its block as a 32-bit word, which has to be turned back into a pointer
        // before the fields can be read.
        const auto* block = ptr32<BS_STRUCT_HitByBulletInfo_struct>::from_word(host.deliveries[0].data).get();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->firer, 0u);
        EXPECT_EQ(block->damage, 7.5f);
        EXPECT_EQ(block->direction, HIT_DIRECTION_LEFT) << "travelling along the object's right";
        EXPECT_EQ(block->bulletType, 12);
        EXPECT_EQ(block->hitLocation, 3);
        float dx, dy;
        // The two offsets are floats kept as raw bits in these slots, so the bytes are copied out;
        // a plain assignment could convert the value instead.
        std::memcpy(&dx, &block->unwritten[0], 4);
        std::memcpy(&dy, &block->unwritten[1], 4);
        EXPECT_EQ(dx, 1.0f);
        EXPECT_EQ(dy, -2.0f);
        // Removes this pass's delivery, so the check for exactly one delivery holds on the next
        // pass as well.
        host.deliveries.clear();
    }

    // Without a script object a hit leaves no trace.
    object.SetScript(nullptr);
    // The pass-through flag is still set from the last loop pass. A count that stays 0 therefore
    // shows that the missing script is tested before the flag, and the bullet is not even told to
    // penetrate.
    bullet.m_penetrations = 0;
    object.HandleBulletCollision(&bullet, collision);
    EXPECT_EQ(bullet.m_penetrations, 0);
    EXPECT_TRUE(Events().empty());
}

// Uses up the event memory so that a hit finds no block, then checks that the hit is dropped with
// one message and no event.
TEST_F(StaticObjectTest, AHitWithoutEventMemoryIsSkippedWithAMessage) {
    std::vector<void*> held;
    // Takes blocks until the pool returns null, keeping every pointer so they can all be given
    // back at the end.
    while (void* block = BSEventGetEventMemoryBlock(32))
        held.push_back(block);
    ScriptedProjectile bullet;
    CCollision collision;
    collision.SetNodes(&bullet, &object);
    object.HandleBulletCollision(&bullet, collision);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Said("no event memory; the hit is not reported"), 1u);
    // No event refers to these blocks, so the reference check releases them. The count of 0
    // afterwards shows that the pool is free again for later tests and that the skipped hit kept
    // nothing.
    for (void* block : held)
        BSEventCheckMemBlockReferenceCount(block);
    EXPECT_EQ(BSEventBlocksInUse(), 0);
}


TEST_F(StaticObjectTest, ThrownBulletsPassTheirThrowerAndExplodeOnWhatTheirKindHits) {
    CTankObject tank;
    tank.Init();
    struct Case {
        const char* what;
        CStaticObject* target;
        int type;
        bool thrownByTarget;
        bool explodes;
        bool passes;
    };
    // There are three outcomes, not two: the bullet may be told to explode, told to penetrate, or
    // told nothing. The last two rows expect nothing, so neither counter may move.
    const Case cases[] = {
        {"its thrower", &object, 0, true, false, true},
        {"a grenade on a prop", &object, 0, false, true, false},
        {"kind 1 on a prop", &object, 1, false, false, false},
        {"kind 2 on a tank without health", &tank, 2, false, false, false},
    };
    // Counts what the struck object asks of the bullet.
    struct CountingThrown : CThrownBullet {
        void Explode() override { ++m_explodeRequests; }
        void Penetrate(const CCollision&) override { ++m_penetrations; }
        int m_explodeRequests = 0;
        int m_penetrations = 0;
    };
    for (const Case& c : cases) {
        CountingThrown bullet;
        bullet.m_type = static_cast<EThrownBulletTypes>(c.type);
        // The owner is the struck object in the first row and null in the others. That alone
        // separates the first two rows, which otherwise use the same prop and the same kind.
        bullet.m_owner = c.thrownByTarget ? c.target : nullptr;
        CCollision collision;
        collision.SetNodes(&bullet, c.target);
        c.target->HandleBulletCollision(&bullet, collision);
        EXPECT_EQ(bullet.m_explodeRequests, c.explodes ? 1 : 0) << c.what;
        EXPECT_EQ(bullet.m_penetrations, c.passes ? 1 : 0) << c.what;
    }
}

// Checks both how much damage a moving object deals and who is told about it. The amounts are
// chosen to show their source: 12 is the health of the mover's own game object, 80 is the player's
// health, 1 is the plain amount and 0 means no harm.
TEST_F(StaticObjectTest, CollisionDamageGoesToWhatAMovingObjectRunsInto) {
    // A second instance of the same recorder script. Deliveries name the object that received
    // them, so damage sent to the mover's own script by mistake would be noticed.
    BSObject* victim = host.start("Recorder");
    ASSERT_NE(victim, nullptr);
    BSGO_Destructable ownGameObject;
    ownGameObject.SetScriptFloat(BSGO_WORD_HEALTH, 12.0f);
    script->m_pGameObject = &ownGameObject;
    BSGO_Destructable victimGameObject;
    TriggerObject victimTrigger;
    shooter_test::FlexTrigger victimFields(victimTrigger);
    // The victim is on team 2 throughout; the rows vary the tank's team, so team 1 makes an enemy
    // of it and team 2 a friend.
    victimFields.SetInt("Team", 2);
    shooter_test::FakeAIObject tankAI;

    struct Case {
        const char* what;
        bool tank;
        bool player;
        bool invincible;
        bool victimWrapped;
        u8 tankTeam; // team 1 fights team 2, team 2 fights team 1
        float damage;
    };
    const Case cases[] = {
        {"a prop into a node", false, false, false, false, 1, 1.0f},
        {"a prop into an invincible player", false, true, true, true, 1, 0.0f},
        {"a prop into a player with script data", false, true, false, true, 1, 12.0f},
        {"a prop into a player without", false, true, false, false, 1, 1.0f},
        {"a tank into an enemy player", true, true, false, false, 1, 80.0f},
        {"a tank into an enemy node", true, false, false, false, 1, 1.0f},
        {"a tank into a friend", true, true, false, false, 2, 0.0f},
    };
    for (const Case& c : cases) {
        CTankObject tank;
        CStaticObject prop;
        // Both objects are built on each pass and the reference picks the one that moves. The cast
        // gives the two branches a common type.
        CStaticObject& mover = c.tank ? static_cast<CStaticObject&>(tank) : prop;
        mover.Init();
        mover.SetScript(script);
        tank.m_pAIObject = &tankAI;
        tankAI.SetTeam(c.tankTeam);
        // Damage needs both this flag and some movement, hence the speed on the next line. The
        // test after this one removes each in turn.
        mover.m_flags |= CStaticObject::FLAG_COLLISION_DAMAGE;
        mover.m_motionSpeed = 1.0f;
        victim->m_pTriggerObject = &victimTrigger;
        // With a game object on the victim's script, a prop deals its own health of 12 to a
        // player; without one, it deals 1.
        victim->m_pGameObject = c.victimWrapped ? &victimGameObject : nullptr;
        CPlayerObject* player = c.player ? new CPlayerObject : nullptr;
        CStaticObject node;
        ISceneNode* other = player ? static_cast<ISceneNode*>(player) : &node;
        if (player) {
            // A player's script is reached through its embedded game object, whereas a plain node
            // has its script attached directly, so the two kinds of victim are wired differently.
            player->m_bsgoPlayer.m_pScriptObject = victim;
            player->SetInvincible(c.invincible);
            player->m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 80.0f);
        } else {
            node.SetScript(victim);
        }
        CCollision collision;
        collision.SetNodes(&mover, other);
        host.deliveries.clear();
        // There is no tick between this call and the checks: the damage event reaches the victim's
        // script at once instead of waiting in the queue. It is also sent when the amount is 0, as
        // the invincible and friendly rows show.
        mover.AttemptCollisionDamage(collision);
        EXPECT_EQ(mover.CollisionDamageTo(*other), c.damage) << c.what;
        ASSERT_EQ(host.deliveries.size(), 1u) << c.what;
        EXPECT_EQ(host.deliveries[0].object, victim) << c.what;
        EXPECT_EQ(host.deliveries[0].event, STATIC_EVENT_COLLISION_DAMAGE) << c.what;
        delete player;
    }
    // The scripts belong to the fixture's host and outlive this function, while the game objects
    // and the trigger are locals, so the pointers to them are cleared before they dangle.
    victim->m_pGameObject = nullptr;
    victim->m_pTriggerObject = nullptr;
    script->m_pGameObject = nullptr;
}

TEST_F(StaticObjectTest, AStillObjectOrOneWithoutDamageHurtsNobody) {
    BSObject* victim = host.start("Recorder");
    CStaticObject node;
    node.SetScript(victim);
    CCollision collision;
    collision.SetNodes(&object, &node);
    // First half: damage is switched on but the object has no speed, so nothing is sent.
    object.m_flags |= CStaticObject::FLAG_COLLISION_DAMAGE;
    host.deliveries.clear();
    object.AttemptCollisionDamage(collision);
    EXPECT_TRUE(host.deliveries.empty()) << "not moving";
    object.m_flags &= ~CStaticObject::FLAG_COLLISION_DAMAGE;
    // Second half: the object now has a speed but the flag is off, and again nothing is sent.
    object.m_pathSpeed = 1.0f;
    object.AttemptCollisionDamage(collision);
    EXPECT_TRUE(host.deliveries.empty()) << "damage off";
}

// Each axis takes amount divided by rate, and the smallest usable result wins. Rates (1, 2, 0)
// with amounts (10, 10, 5) give 10 and 5 with z left out, so 5. An amount of -3 at rate 1 is
// passed over rather than giving a negative time. With no usable axis the result is 0.
TEST_F(StaticObjectTest, MovementTimeTakesTheShortestAxisThatMoves) {
    struct Case {
        CVector3 rate, amount;
        float time;
    };
    const Case cases[] = {
        {CVector3(1, 2, 0), CVector3(10, 10, 5), 5.0f},
        {CVector3(0, 0, 0), CVector3(10, 10, 5), 0.0f},
        {CVector3(1, 0, 0), CVector3(0, 0, 0), 0.0f},
        {CVector3(1, 1, 1), CVector3(-3, 4, 8), 4.0f},
        {CVector3(0, 0, 2), CVector3(0, 0, 8), 4.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CStaticObject::CalculateMovementTime(c.rate, c.amount), c.time) << c.amount.x;
}

// Runs a move and a scaling side by side, ten ticks each: 10 units at 1 per tick, and 1.0 of scale
// at 0.1 per tick, which takes the scale from 1 to 2.
TEST_F(StaticObjectTest, ScriptTranslationAndScalingEndWithTheirEventsOnce) {
    object.TranslateFromScript(CVector3(1, 0, 0), CVector3(10, 0, 0), Event(kDone));
    object.ScaleFromScript(0.1f, 1.0f, Event(kDone2));
    for (int i = 0; i < 10; ++i)
        Step(object);
    EXPECT_NEAR(object.m_matrix.GetPos().x, 10.0f, 1e-4f);
    EXPECT_NEAR(object.m_scale, 2.0f, 1e-5f);
    EXPECT_TRUE(Events().empty());
    // The targets are reached on the tenth step, but the events come on the eleventh, when the
    // object finds that no time is left.
    Step(object);
    EXPECT_EQ(Events(), (std::vector<uint16_t>{kDone, kDone2}));
    for (int i = 0; i < 3; ++i)
        Step(object);
    EXPECT_TRUE(Events().empty()) << "each event once";
    // The extra steps must not push the object past its target once the motion has ended.
    EXPECT_NEAR(object.m_matrix.GetPos().x, 10.0f, 1e-4f);
    EXPECT_NEAR(object.m_matrix.GetRight().x, 2.0f, 1e-4f) << "the matrix carries the scale";

    // Zero distance moves forever; a zero scaling rate ends at once without a change.
    CStaticObject mover;
    mover.Init();
    mover.SetScript(script);
    mover.TranslateFromScript(CVector3(0, 1, 0), CVector3(0, 0, 0), Event(kDone));
    mover.ScaleFromScript(0.0f, 1.0f, Event(kDone2));
    // A hundred steps at 1 per tick carry the mover to y = 100 with no end in sight, so its own
    // event is absent below and just the scaling's event arrives.
    for (int i = 0; i < 100; ++i)
        Step(mover);
    EXPECT_NEAR(mover.m_matrix.GetPos().y, 100.0f, 1e-3f);
    EXPECT_EQ(mover.m_scale, 1.0f);
    EXPECT_EQ(Events(), std::vector<uint16_t>{kDone2});
}

TEST_F(StaticObjectTest, ScriptRotationTurnsByTheRateUntilTheAngleIsReached) {
    const float quarter = 1.5707963f;
    // A quarter of the angle per tick means four steps of turning; as with translation, the event
    // needs one step more, hence the five below.
    object.RotateFromScript(CVector3(0, 0, quarter / 4.0f), CVector3(0, 0, quarter), Event(kDone));
    for (int i = 0; i < 5; ++i)
        Step(object);
    EXPECT_EQ(Events(), std::vector<uint16_t>{kDone});
    const CVector3 front = object.m_matrix.GetFront();
    // The front starts along y and ends along x. Taking the absolute value leaves the direction of
    // the turn out of this check.
    EXPECT_NEAR(std::fabs(front.x), 1.0f, 1e-3f) << "a quarter turn about z";
    EXPECT_NEAR(front.y, 0.0f, 1e-3f);
}

TEST_F(StaticObjectTest, AScriptMoverHaltsOnContactButNotWhenItMovesAwayFromAPlayer) {
    // A distance of zero keeps the object moving for the whole test, so a position that does not
    // change can be put down to the halt and not to the end of the motion.
    object.TranslateFromScript(CVector3(1, 0, 0), CVector3(0, 0, 0), Event(-1));
    CStaticObject wall;
    object.BeginUpdate(1.0f);
    object.AttemptUpdate(1.0f);
    CCollision hit;
    hit.SetNodes(&object, &wall);
    // The contact is reported after the attempt and before the commit, and the commit then leaves
    // the object where the sub-step began.
    object.OnCollision(hit);
    object.CommitUpdate();
    EXPECT_EQ(object.m_matrix.GetPos().x, 0.0f) << "halted for the sub-step";
    Step(object);
    EXPECT_EQ(object.m_matrix.GetPos().x, 1.0f) << "the halt lasts one frame";

    CPlayerObject* player = new CPlayerObject;
    CCollision push;
    push.SetNodes(&object, player);
    SClsnContact contact;
    contact.m_point.Set(2.0f, 0.0f, 0.0f); // the player stands behind the contact
    push.AddContact(contact);
    object.BeginUpdate(1.0f);
    object.AttemptUpdate(1.0f);
    object.OnCollision(push);
    object.CommitUpdate();
    // The object went from 1 to 2 despite the contact. Halting on every player contact would leave
    // it stuck against a player it is already leaving.
    EXPECT_EQ(object.m_matrix.GetPos().x, 2.0f) << "moving away from the player is not halted";
    delete player;
}

// Adds recorded motion to the fixture. The object is handed a bare pointer to the frames, so they
// are kept in a member that stays valid for the whole test body, not in a local of the helper.
class Playback : public StaticObjectTest {
protected:
    void Give(std::vector<MotionFrame> frames, int ticksPerFrame, bool relative) {
        m_frames = std::move(frames);
        // The count and the pointer are taken from the member because the parameter has just been
        // moved from and can no longer be relied on.
        object.InitMotionProperties(nullptr, 0, 0, static_cast<int>(m_frames.size()), ticksPerFrame, relative,
                                    m_frames.data());
    }
    std::vector<MotionFrame> m_frames;
};

TEST_F(Playback, ALoopRepeatsAndAnEndFrameRaisesTheEventOnTheFrameBefore) {
    Give({Frame(0, 0, 0), Frame(1, 0, 0), Frame(2, 0, 0), Frame(3, 0, 0)}, 1, false);
    object.StartMotionPlayback(0, 0, Event(kDone));
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        // The frame is noted before each step, so the list begins with the start frame and its
        // fifth entry shows the wrap from 3 back to 0.
        frames.push_back(object.m_motionFrame);
        Step(object);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_TRUE(Events().empty());

    // The end frame is 4, one past the last, so play ends on frame 3. Three steps bring the object
    // there; the fourth raises the event, clears the playback flag and zeroes the speed without
    // moving on.
    object.StartMotionPlayback(0, 4, Event(kDone));
    EXPECT_EQ(object.m_matrix.GetPos().x, 0.0f) << "absolute motion starts at its start frame";
    for (int i = 0; i < 3; ++i)
        Step(object);
    EXPECT_NEAR(object.m_matrix.GetPos().x, 3.0f, 1e-5f);
    EXPECT_TRUE(Events().empty());
    Step(object);
    EXPECT_EQ(Events(), std::vector<uint16_t>{kDone});
    EXPECT_EQ(object.m_motionFrame, 3);
    EXPECT_EQ(object.m_flags & CStaticObject::FLAG_MOTION_PLAYBACK, 0u);
    EXPECT_EQ(object.m_motionSpeed, 0.0f);
    Step(object);
    EXPECT_TRUE(Events().empty());
}

// Covers the two motions that do not use frame positions as world positions: one measured from
// where the object stood when play began, the other added to the player's position.
TEST_F(Playback, RelativeMotionFollowsTheStartPlacementAndPlayerRelativeThePlayer) {
    // The first frame is not at the origin, which shows that relative motion uses differences from
    // it. After 2 ticks at 2 ticks per frame the difference is (0, 2, 0), or 2 units along the
    // object's front, taking it from x = 10 to about x = 8.
    Give({Frame(5, 5, 5), Frame(5, 7, 5), Frame(5, 9, 5)}, 2, true);
    CMatrix start;
    start.BuildRotZ(1.5707963f); // front (0, 1, 0) turns to (-1, 0, 0)
    start.SetPos(CVector3(10, 0, 0));
    object.SetTMLocalToWorld(start);
    object.StartMotionPlayback(0, 3, Event(kDone));
    for (int i = 0; i < 2; ++i)
        Step(object);
    const CVector3 p = object.m_matrix.GetPos();
    const CVector3 expected = CVector3(10, 0, 0) + start.GetFront() * 2.0f;
    EXPECT_NEAR(p.x, expected.x, 1e-4f);
    EXPECT_NEAR(p.y, expected.y, 1e-4f);
    // Two units in 2 ticks is 1 per tick, and at 60 ticks per second that is 60, so this speed is
    // kept per second.
    EXPECT_NEAR(object.m_motionSpeed, 60.0f, 1e-4f) << "2 units per 2 ticks";

    // Player-relative: the trigger says so and the player's position is added.
    CScene scene;
    CPlayerObject* player = new CPlayerObject;
    player->SetTMLocalToWorld([] {
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(CVector3(100, 0, 0));
        return m;
    }());
    scene.AddPlayer(player);
    TriggerObject trigger;
    shooter_test::FlexTrigger playerRelative(trigger);
    // The setting is read from the trigger of the script that the follower shares with the
    // fixture's object, so the trigger has to be attached before playback starts.
    playerRelative.SetInt("MotionIsPlayerRelative", 1);
    script->m_pTriggerObject = &trigger;
    CStaticObject follower;
    follower.Init();
    follower.SetScript(script);
    scene.Add(follower);
    std::vector<MotionFrame> frames = {Frame(0, 0, 0), Frame(0, 1, 0)};
    follower.InitMotionProperties(nullptr, 0, 0, 2, 1, 0, frames.data());
    follower.StartMotionPlayback(0, 0, Event(-1));
    // Half a tick at one tick per frame lands midway between the two frames, so y is blended to
    // 0.5 while x comes from the player.
    Step(follower, 0.5f);
    CVector3 at;
    follower.GetPosition(at);
    CVector3 playerAt;
    player->GetPosition(playerAt);
    EXPECT_NEAR(at.x, playerAt.x, 1e-4f);
    EXPECT_NEAR(at.y, 0.5f, 1e-4f);
    // The trigger is a local and the script is not, so the link is cut before the function
    // returns.
    script->m_pTriggerObject = nullptr;
    // Taken out explicitly because the follower was declared after the scene and is destroyed
    // first.
    scene.Remove(follower);
}

// Checks that new motion data is retimed so the object keeps the speed it already had, and that
// missing distance or missing data does not break the arithmetic.
TEST_F(Playback, ReplacingTheMotionKeepsTheSpeedAndRefusesToDivideByZero) {
    MotionData data;
    data.ticksPerFrame = 4;
    data.frameCount = 3;
    data.relative = 1;
    data.frames = {Frame(0, 0, 0), Frame(0, 3, 0), Frame(0, 6, 0)};
    object.m_motionSpeed = 30.0f;
    object.m_flags |= CStaticObject::FLAG_MOTION_PLAYBACK;
    object.ModifyMotionData(&data);
    // k = 2, d = 6: ticks per frame = 4 x (6 x 60 / (4 x 3)) / 30 = 4.
    EXPECT_FLOAT_EQ(object.m_motionTicksPerFrame, 4.0f);
    EXPECT_EQ(object.m_flags & CStaticObject::FLAG_MOTION_PLAYBACK, 0u);
    // Same distance at twice the speed: 4 x 30 / 60 = 2 ticks per frame, so each frame lasts half
    // as long.
    object.m_motionSpeed = 60.0f;
    object.ModifyMotionData(&data);
    EXPECT_FLOAT_EQ(object.m_motionTicksPerFrame, 2.0f);

    // All frames share one position, so the distance is 0. Rescaling would make the frame time 0;
    // the 4 from the data is used unchanged.
    data.frames = {Frame(1, 1, 1), Frame(1, 1, 1), Frame(1, 1, 1)};
    object.ModifyMotionData(&data);
    EXPECT_FLOAT_EQ(object.m_motionTicksPerFrame, 4.0f) << "no distance: no rescale";
    EXPECT_TRUE(std::isfinite(object.m_motionTicksPerFrame));

    // Given a non-zero value first, so the check below shows that passing null data clears the
    // mesh frames along with the motion frames.
    object.m_meshFrames = 3;
    object.ModifyMotionData(nullptr);
    EXPECT_EQ(object.m_motionFrames, 0);
    EXPECT_EQ(object.m_meshFrames, 0);
    object.StartMotionPlayback(0, 0, Event(kDone));
    EXPECT_EQ(object.m_flags & CStaticObject::FLAG_MOTION_PLAYBACK, 0u) << "nothing to play";
}

// Puts the object in a scene and gives it a three-point path with the id 5, which the tests pass
// to SetMovementPath.
class PathMotion : public StaticObjectTest {
protected:
    void SetUp() override {
        StaticObjectTest::SetUp();
        path = std::make_unique<test_support::SplinePolyline>(
            5, std::vector<CVector3>{CVector3(0, 10, 0), CVector3(10, 30, 4), CVector3(10, 60, 4)});
        scene.Add(object);
    }
    void TearDown() override {
        // The scene belongs to this class and the object to the base, so the scene would be
        // destroyed first. The object is removed while both are alive, before the path and the
        // base fixture go.
        scene.Remove(object);
        path.reset();
        StaticObjectTest::TearDown();
    }
    CScene scene;
    std::unique_ptr<test_support::SplinePolyline> path;
};

TEST_F(PathMotion, SteeringFollowsThePathWithinItsLimitsAndArrives) {
    const float maxTurn = 0.05f;
    // The four numbers are top speed, acceleration, turn rate and turn acceleration. The loop
    // below checks the speed and turn limits on every step, with a small margin for rounding.
    object.SetMovementPath(5, false, false, 0.5f, 0.02f, maxTurn, 0.01f, nullptr, 0.0f, false);
    EXPECT_EQ(object.m_pathMode, CStaticObject::PATH_FOLLOW);
    bool arrived = false;
    float fastest = 0.0f;
    // The step limit turns a mover that never arrives into a failed check instead of an endless
    // loop.
    for (int i = 0; i < 2000 && !arrived; ++i) {
        Step(object);
        EXPECT_LE(std::fabs(object.m_yawRate), maxTurn + 1e-6f);
        EXPECT_LE(object.m_pathSpeed, 0.5f + 1e-6f);
        fastest = std::max(fastest, object.m_pathSpeed);
        for (uint16_t e : Events())
            arrived = arrived || e == STATIC_EVENT_PATH_END;
    }
    ASSERT_TRUE(arrived);
    // Keeps the limits from being met trivially: a mover that crawled all the way would satisfy
    // them too.
    EXPECT_GT(fastest, 0.3f);
    EXPECT_EQ(object.m_pathMode, CStaticObject::PATH_NONE);
    // Arrival is judged by a squared distance, so 4 means within 2 units of the last point.
    EXPECT_LT(object.m_matrix.GetPos().DistanceSquared(CVector3(10, 60, 4)), 4.0f);
    EXPECT_EQ(object.m_flags & CStaticObject::FLAG_SCRIPT_TRANSLATE, 0u);
}

TEST_F(PathMotion, PauseDeceleratesAndStopIsAtOnce) {
    object.SetMovementPath(5, false, false, 0.5f, 0.05f, 0.05f, 0.01f, nullptr, 0.0f, false);
    for (int i = 0; i < 20; ++i)
        Step(object);
    ASSERT_GT(object.m_pathSpeed, 0.0f);
    // In place of a path id, -1 asks for a pause. The mover brakes over several steps and passes
    // through a pausing state, and its path is not reported as finished.
    object.SetMovementPath(-1, false, false, 0, 0, 0, 0, nullptr, 0, false);
    EXPECT_EQ(object.m_pathMode, CStaticObject::PATH_PAUSING);
    // From 0.5 at 0.05 per tick, braking takes about ten steps, so forty leave ample room.
    for (int i = 0; i < 40 && object.m_pathMode != CStaticObject::PATH_PAUSED; ++i)
        Step(object);
    EXPECT_EQ(object.m_pathMode, CStaticObject::PATH_PAUSED);
    EXPECT_EQ(object.m_pathSpeed, 0.0f);
    EXPECT_TRUE(Events().empty());

    object.SetMovementPath(5, false, false, 0.5f, 0.05f, 0.05f, 0.01f, nullptr, 0.0f, true);
    Step(object);
    // The value -2 drops the path at once: the speed is zero and the traversal inactive without
    // another step.
    object.SetMovementPath(-2, false, false, 0, 0, 0, 0, nullptr, 0, false);
    EXPECT_EQ(object.m_pathMode, CStaticObject::PATH_NONE);
    EXPECT_EQ(object.m_pathSpeed, 0.0f);
    EXPECT_FALSE(object.m_pathTraversal.IsActive());

    object.SetMovementPath(99, false, false, 0.5f, 0.05f, 0.05f, 0.01f, nullptr, 0.0f, false);
    EXPECT_EQ(object.m_pathMode, CStaticObject::PATH_NONE) << "an unknown path changes nothing";
    EXPECT_EQ(Said("no spline path 99"), 1u);
}

// Told to pause or stop within 20 units of the end with a long way to brake, a mover creeps on to
// the final point and reports its arrival instead of halting short of it.
TEST_F(PathMotion, APauseOrStopNearTheEndCreepsToTheEnd) {
    const CVector3 end(10, 60, 4);
    for (const int command : {-1, 0}) { // pause, stop
        SCOPED_TRACE(command);
        object.m_matrix.SetPos(CVector3(0, 10, 0));
        // With this small acceleration, braking from 0.5 needs about 0.5 x 0.5 / (2 x 0.0005) =
        // 250 units, far more than the path has left, so the mover cannot stop short by braking
        // alone.
        object.SetMovementPath(5, false, false, 0.5f, 0.0005f, 0.05f, 0.01f, nullptr, 0.0f, false);
        // Set by hand because reaching it at 0.0005 per tick would take a thousand steps.
        object.m_pathSpeed = 0.5f; // at full speed, with a long way to brake
        // Runs up to just under 22 units from the end, so the command arrives shortly before the
        // 20-unit stretch and the mover enters it while braking.
        for (int i = 0; i < 2000 && object.m_matrix.GetPos().DistanceSquared(end) >= 22.0f * 22.0f; ++i)
            Step(object);
        // Discards earlier events, so an arrival seen below must come after the command.
        Events();
        ASSERT_EQ(object.m_pathMode, CStaticObject::PATH_FOLLOW);
        object.SetMovementPath(command, false, false, 0, 0, 0, 0, nullptr, 0, false);
        bool arrived = false;
        for (int i = 0; i < 2000 && !arrived; ++i) {
            Step(object);
            for (uint16_t e : Events())
                arrived = arrived || e == STATIC_EVENT_PATH_END;
        }
        EXPECT_TRUE(arrived);
        // This holds for the pause as well: close to the end it finishes as an arrival and does
        // not stay paused.
        EXPECT_EQ(object.m_pathMode, CStaticObject::PATH_NONE);
        EXPECT_LT(object.m_matrix.GetPos().DistanceSquared(end), 4.0f);
    }
}

TEST_F(PathMotion, ASoldierStopsAMoverButABulletDoesNot) {
    // Zero limits are safe: no acceleration never takes the braking test and never starts; no turn
    // rate or turn acceleration gives no turn, no slow-down and no braking ratio.
    object.SetMovementPath(5, false, false, 0.5f, 0.0f, 0.05f, 0.01f, nullptr, 0.0f, false);
    for (int i = 0; i < 3; ++i)
        Step(object);
    EXPECT_EQ(object.m_pathSpeed, 0.0f);
    EXPECT_EQ(object.m_pathMode, CStaticObject::PATH_FOLLOW);
    // Drops the path that never started, so the next one begins afresh with other limits.
    object.SetMovementPath(-2, false, false, 0, 0, 0, 0, nullptr, 0, false);
    object.SetMovementPath(5, false, false, 0.5f, 0.5f, 0.0f, 0.0f, nullptr, 0.0f, false);
    for (int i = 0; i < 3; ++i)
        Step(object);
    ASSERT_GT(object.m_pathSpeed, 0.0f);
    CStaticObject soldierLike;
    CProjectileBullet bullet;
    // The bullet has to come first. It leaves the mover's speed alone, while the second contact
    // brings it to zero and would leave nothing to observe. The casts give the list a single
    // element type.
    for (ISceneNode* other : {static_cast<ISceneNode*>(&bullet), static_cast<ISceneNode*>(&soldierLike)}) {
        const CVector3 before = object.m_matrix.GetPos();
        object.BeginUpdate(1.0f);
        object.AttemptUpdate(1.0f);
        CCollision touch;
        touch.SetNodes(&object, other);
        object.OnCollision(touch);
        object.CommitUpdate();
        if (other == &bullet) {
            EXPECT_GT(object.m_matrix.GetPos().DistanceSquared(before), 0.0f);
        } else {
            EXPECT_EQ(object.m_matrix.GetPos(), before);
            EXPECT_EQ(object.m_pathSpeed, 0.0f);
        }
        Events();
    }
}

// Replaces the steps around drawing with empty ones and reports every sphere as visible, so a test
// can queue and run commands without its models being culled.
class DrawContextForStatics : public CDrawContext {
public:
    using CDrawContext::CDrawContext;
    void BeginDraw(bool) override {}
    void EndDraw() override {}
    void ClearZBuffer() override {}
    bool IsSphereInView(const CVector3&, float) override { return true; }
};

// The computation index a model's first computation variable holds (-1 without one).
int StaticComputationOf(const Prism::Model* model) {
    if (!model) return -1;
    const Prism::Model::VariableTable& variables = model->Variables();
    const Prism::Model::Variable* v = variables.find_first(tools::objects::kStaticMeshComputationVariable);
    // The variable is stored big-endian, so it is loaded with a fixed byte order and not through a
    // plain pointer cast.
    return v == variables.end() ? -1 : load_be_u16(static_cast<const u8*>(v->GetStorage()));
}

// Follows one object from Draw, which queues a command per model, to ExecCommands, which carries
// them out later. What is fixed at queue time is checked first, and what the fade changes is
// checked after execution.
TEST_F(StaticObjectTest, DrawingQueuesEachModelInItsBinWithItsFrameAndDrawsItFaded) {
    shooter_test::ModelScreen screen;
    const float lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 2};
    tools::objects::BoxModelOptions options;
    // Gives the box models the variable that StaticComputationOf reads; without it that helper
    // would return -1 for both.
    options.computationVariables = true;
    tools::objects::StaticMeshRecordDef def;
    def.models[0] = tools::objects::box_model("solid", lo, hi, 0x808080FFu, options);
    def.models[1] = tools::objects::box_model("glass", lo, hi, 0x8080FFFFu, options);
    shooter_test::PlacedBytes record(tools::objects::write_static_mesh(def));
    // The bytes are checked before they are treated as a mesh record, so a faulty record fails
    // here and not inside the mesh.
    ASSERT_TRUE(StaticMeshRecordCheck(record.data(), record.size(), "statics"));
    CStaticMesh mesh(reinterpret_cast<StaticMesh*>(record.data()), true);
    ASSERT_NE(mesh.GetModel(0), nullptr);
    ASSERT_NE(mesh.GetModel(1), nullptr);
    // Lighting is turned off on purpose: a lit computation found after drawing must then come from
    // the fade.
    mesh.EnableLighting(false);
    object.InitMotionProperties(&mesh, 4, 2, 0, 0, 0, nullptr);
    object.m_meshFrame = 2;
    // Gives a distance that is easy to check: 3 x 3 + 4 x 4 = 25, the squared value used as the
    // translucent command's sort key.
    object.m_matrix.SetPos(CVector3(3, 4, 0));
    CCamera camera;
    CViewport viewport;
    viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
    DrawContextForStatics context(camera, viewport, g_screen);
    context.InitCommands();
    object.Draw(context);
    ASSERT_EQ(context.GetCommandCount(RENDER_BIN_STATIC), 1u);
    ASSERT_EQ(context.GetCommandCount(RENDER_BIN_TRANSLUCENT), 1u);
    const DrawCommand& opaque = context.GetCommand(RENDER_BIN_STATIC, 0).command;
    const DrawCommand& translucent = context.GetCommand(RENDER_BIN_TRANSLUCENT, 0).command;
    EXPECT_EQ(translucent.key1, 25u) << "squared camera distance";
    EXPECT_EQ(context.GetCommand(RENDER_BIN_STATIC, 0).modelMatrix.m[12], 3.0f);
    EXPECT_EQ(opaque.data[1], 0u) << "model 0 is the opaque part";
    EXPECT_EQ(translucent.data[1], 1u) << "model 1 the translucent one";
    EXPECT_EQ(opaque.data[3], 2u) << "the frame that was current when queued";

    object.FadeOut(1.0f);
    // The fade advances after the commands were queued and before they run, so the later draw has
    // to pick up the object's current fade.
    object.BeginUpdate(15.0f); // a quarter second
    context.ExecCommands();
    for (int m = 0; m < 2; ++m)
        EXPECT_EQ(StaticComputationOf(mesh.GetModel(m)), CStaticMesh::COMPUTATION_LIT)
            << "fading draws lit, model " << m;
    EXPECT_EQ(GlobalColorModifier::GetScale().a, 1.0f) << "the colour scale is reset after drawing";

    // A mesh without models queues nothing.
    CStaticMesh empty;
    object.InitMotionProperties(&empty, 0, 0, 0, 0, 0, nullptr);
    context.InitCommands();
    object.Draw(context);
    EXPECT_EQ(context.GetCommandCount(RENDER_BIN_STATIC) + context.GetCommandCount(RENDER_BIN_TRANSLUCENT), 0u);
    // The meshes are locals and the object belongs to the fixture, so it is detached from them
    // before they are destroyed.
    object.InitMotionProperties(nullptr, 0, 0, 0, 0, 0, nullptr);
}


TEST_F(StaticObjectTest, LightVolumesByPriorityAndTheAttachedLightFollowsAtItsOffset) {
    BPDLightVolume low{}, high{};
    low.priority = 1;
    high.priority = 3;
    // With a priority of 2, the volume of priority 3 is turned away and the one of priority 1 is
    // taken.
    object.m_lightVolumePriority = 2;
    object.EnterLightVolume(&high);
    EXPECT_EQ(object.m_lightVolumes.GetSlot(0), nullptr) << "a volume above the object's priority";
    object.EnterLightVolume(&low);
    EXPECT_EQ(object.m_lightVolumes.GetSlot(0), &low);
    object.m_lightVolumePriority = -1;
    object.EnterLightVolume(&high);
    EXPECT_EQ(object.m_lightVolumes.GetSlot(0), &high) << "a negative priority takes every volume";

    CLight light;
    CMatrix placed;
    placed.BuildRotZ(1.5707963f);
    placed.SetPos(CVector3(5, 0, 0));
    object.SetTMLocalToWorld(placed);
    // The offset is in the object's own axes. Two units along its front, which the quarter turn
    // has pointed along negative x, put the light at about (3, 0, 0).
    object.SetAttachedLight(&light, CVector3(0, 2, 0));
    EXPECT_EQ(object.GetAttachedLight(), &light);
    // The light is moved by the commit, so this step has to come before its position is read.
    object.CommitUpdate();
    CVector3 at;
    light.GetPosition(at);
    EXPECT_NEAR(at.x, 5.0f + 2.0f * placed.GetFront().x, 1e-5f);
    EXPECT_NEAR(at.y, 2.0f * placed.GetFront().y, 1e-5f);
}


// Writes the object's matrix, moves the object away, reads the matrix back and compares. With a
// trigger the old placement returns; without one, loading leaves the object where it was.
TEST_F(StaticObjectTest, SavingStoresTheMatrixAgainstTheTriggerPlacement) {
    std::vector<u8> area(BitBuffer::BYTES, 0);
    BitBuffer buffer(area.data());
    for (bool withTrigger : {true, false}) {
        TriggerObject trigger;
        shooter_test::FlexTrigger placed(trigger);
        placed.SetPosition(CVector3(3, 4, 5));
        script->m_pTriggerObject = withTrigger ? &trigger : nullptr;
        CMatrix moved;
        moved.BuildRotZ(0.5f);
        moved.SetPos(CVector3(7, 8, 9));
        object.SetTMLocalToWorld(moved);
        // Saving and loading go through the same call, and this global mode decides the direction,
        // so it has to be set before each one.
        g_GameSettings.m_serializeMode = SERIALIZE_WRITING;
        buffer.SaveBegin();
        object.SerializeSaveData();
        buffer.SaveEnd();

        // Moves the object somewhere else before loading, so a load that did nothing could not
        // pass for a successful one.
        CMatrix elsewhere;
        elsewhere.GetSlot(0);
        elsewhere.SetPos(CVector3(-1, -1, -1));
        object.SetTMLocalToWorld(elsewhere);
        g_GameSettings.m_serializeMode = SERIALIZE_READING;
        buffer.LoadBegin();
        object.SerializeSaveData();
        buffer.LoadEnd();
        // The mode is global, so it is returned to idle for whatever runs next.
        g_GameSettings.m_serializeMode = SERIALIZE_IDLE;
        const CMatrix& expected = withTrigger ? moved : elsewhere;
        // The comparison is exact, not approximate: storing the matrix against the trigger's
        // placement must not lose a single bit on the way back.
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(object.m_matrix.m[k], expected.m[k]) << withTrigger << " " << k;
        CMatrix fromOrientation;
        object.m_orientation.GetMatrix(fromOrientation);
        EXPECT_NEAR(fromOrientation.m[0], expected.m[0], 1e-5f) << "the orientation follows";
    }
    script->m_pTriggerObject = nullptr;
}

} // namespace
