// Soldiers and live grenades: who catches, picks up or runs, the allies count, the end of a response
// when the grenade goes (caught or not), the 21st grenade and the 16th responder. Soldiers stand on
// one 20 x 20 area; grenades are placed by hand.
#include "tests/ai/network_fixture.h"

#include "source/ai_core/grenaderesponse.h"
#include "source/ai_script/bsgameobject.h"
#include "source/game_logic/gameloop.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/weapons/thrownbullet.h"
#include "source/weapons/weapon.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/text_count.h"
#include "tools/anim/soldier_character.h"

#include <deque>
#include <memory>

namespace grenade_response_test {

using Delivery = tools::script::ScriptHost::Delivery;

// All that one soldier in a test needs. The node, the script and the object list keep the
// addresses of these members, so a TestSoldier must not move once it has been set up.
struct TestSoldier {
    CSoldierObject* node = nullptr;
    BSGO_Soldier handle;
    BSObject* script = nullptr;
    std::unique_ptr<shooter_test::FakeAIObject> ai;
    std::unique_ptr<CGrenadeResponseBehavior> behavior;
    WeaponProperties_struct record{};
    CWeapon weapon;
};

// Fixture for soldiers and grenades that share the static tables of CGrenadeResponseBehavior.
// Soldier builds an armed soldier with its script, AI object and behavior, and Grenade registers a
// grenade in the active table. A test then calls UpdateGrenade to choose a handler,
// UpdateHeuristicScore to let a behavior notice it, and StartBehavior to begin the response, in
// that order. The recorder scripts keep the events they receive, which EventsOf reads back.
class GrenadeResponseTest : public ai_test::NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        CAIObject::ResetGlobalList();
        CGrenadeResponseBehavior::Initialize();
        ASSERT_TRUE(Load(tools::ai::build_area_network(tools::ai::grid_areas(1, 1, 20.0f, -10.0f, -10.0f, 0.0f))));
        m_skeleton = tools::anim::SoldierSkeletonObject();
        ASSERT_TRUE(m_pool.Init(sizeof(CSoldierObject), 8, 0.0f));
        // The recorders are loaded with this list of events, so a test that expects another event
        // number has to add it here.
        const std::vector<uint16_t> events = {41, 165, 174, 175, 268, 269, 270, 271, 336, 433};
        ASSERT_TRUE(m_host->load_simple_recorder("Soldier", events));
        ASSERT_TRUE(m_host->load_simple_recorder("GrenadeResponse", events));
        ASSERT_TRUE(m_host->load_simple_recorder("GrenadeResponseRunaway", events));
    }
    void TearDown() override {
        // The behavior goes first, while its owner still exists. The node belongs to the pool and
        // outlives the TestSoldier, so its pointers to the script, the AI object and the weapon
        // are cleared before those are destroyed.
        for (TestSoldier& s : m_soldiers) {
            s.behavior.reset();
            RemoveObjectFromList(&s.handle, &g_pGermanList);
            s.node->SetScript(nullptr);
            s.node->m_pAIObject = nullptr;
            for (CWeapon*& w : s.node->m_weapons) w = nullptr;
        }
        m_soldiers.clear();
        m_grenades.clear(); // each leaves the scene
        // The shared tables are shut down only after the behaviors and grenades that could be
        // listed in them are gone.
        CGrenadeResponseBehavior::Shutdown();
        m_pool.Shutdown();
        CSoldierObject::ResetClassPartitions();
        CAIObject::ResetGlobalList();
        NetworkTest::TearDown();
    }

    // A living soldier of `team` at p facing +y, armed with a rifle (weapon kind 1).
    TestSoldier& Soldier(const CVector3& p, u8 team = 2, s16 handFlag = 0) {
        // Adding at the end of a deque leaves the earlier elements in place, so references from
        // previous calls stay good.
        TestSoldier& s = m_soldiers.emplace_back();
        s.node = m_pool.AllocateGameObject<CSoldierObject>();
        s.node->GetSkeletonObject().Bind(Norv::Character::SkeletonData::FromLoader(
            "soldier", Norv::PrismLoader::LoadFromMemory(m_skeleton.data(), unsigned(m_skeleton.size()), nullptr)));
        s.node->Init();
        s.node->m_tmLocalToWorld.SetPos(p);
        s.script = m_host->start("Soldier", nullptr, &s.handle);
        s.node->SetScript(s.script);
        s.handle.SetSoldier(s.node);
        s.handle.m_pScriptObject = s.script;
        // Goes on this list whatever the team is; the choice of a handler walks it. The newest
        // soldier comes first, so the order in which a test creates soldiers is the reverse of the
        // order in which they are examined.
        AddObjectToList(&s.handle, &g_pGermanList);
        s.ai = std::make_unique<shooter_test::FakeAIObject>(s.script, s.node);
        s.ai->SetTeam(team);
        // A health above zero marks the soldier as living; a test sets it to 0 for a dead one.
        s.ai->m_status.m_vars[AISTATUS_HEALTH] = 15;
        s.node->m_pAIObject = s.ai.get();
        s.record.weaponKind = 1;
        s.record.handFlag = handFlag;
        s.weapon.m_pProperties = &s.record;
        s.weapon.m_weaponKind = 1;
        s.node->m_weapons[0] = &s.weapon;
        s.node->m_currentWeapon = 0;
        s.behavior = std::make_unique<CGrenadeResponseBehavior>();
        s.behavior->SetOwner(s.ai.get());
        return s;
    }
    // A grenade at p, in the scene, with the given speed along x and thrower.
    CThrownBullet* Grenade(const CVector3& p, float speed = 0.0f, ISceneNode* thrower = nullptr) {
        CThrownBullet& g = m_grenades.emplace_back();
        g.m_type = THROWN_GRENADE;
        g.m_tmLocalToWorld.SetPos(p);
        g.m_velocity = CVector3(speed, 0.0f, 0.0f);
        g.m_owner = thrower;
        g_scene.Add(g);
        // Enters the grenade in the active table. When the table is full the grenade is in the
        // scene but has no entry.
        CGrenadeResponseBehavior::GrenadeAlive(&g);
        return &g;
    }
    // The table entry of a grenade, or null when it was not accepted or has already been removed.
    static const SActiveGrenade* Entry(const CThrownBullet* g) {
        for (int i = 0; i < CGrenadeResponseBehavior::GetActiveCount(); ++i)
            if (CGrenadeResponseBehavior::GetActive(i)->grenade == g) return CGrenadeResponseBehavior::GetActive(i);
        return nullptr;
    }
    // The events one script object received, in order of delivery, since the deliveries were last
    // cleared.
    std::vector<int> EventsOf(BSObject* object) {
        std::vector<int> out;
        for (const Delivery& d : m_host->deliveries)
            if (d.object == object) out.push_back(d.event);
        return out;
    }
    BSObject* Responder(const TestSoldier& s) { return s.behavior->m_pResponseScript; }

    CGameObjectFactory m_pool;
    std::vector<u8> m_skeleton;
    // Deques, because nodes, lists and tables hold the addresses of their elements.
    std::deque<TestSoldier> m_soldiers;
    std::deque<CThrownBullet> m_grenades;
};

TEST_F(GrenadeResponseTest, TheCatchTestHasTwoSideBands) {
    const CVector3 forward(0, 1, 0), right(1, 0, 0);
    const struct {
        CVector3 v;
        bool handFlag;
        bool catchable;
    } cases[] = {
        {{0.0f, 0.5f, 1.5f}, false, true},   {{0.0f, 0.5f, 1.3f}, false, false}, {{0.0f, 0.5f, 1.9f}, false, false},
        {{0.0f, 0.0f, 1.5f}, false, false},  {{0.0f, 1.0f, 1.5f}, false, false}, {{0.4f, 0.5f, 1.5f}, false, true},
        {{0.4f, 0.5f, 1.5f}, true, false},   {{-0.2f, 0.5f, 1.5f}, false, false}, {{-0.2f, 0.5f, 1.5f}, true, true},
        {{0.5f, 0.5f, 1.5f}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << "," << c.v.y << "," << c.v.z << " hand " << c.handFlag);
        EXPECT_EQ(IsGrenadeCatchable(c.v, forward, right, c.handFlag), c.catchable);
    }
}

// The distance of the nearer soldier picks the event: 174 at 2, 175 at 4, and nobody at 6. The
// farther one stands on the other side of the grenade and is counted as an ally in danger.
TEST_F(GrenadeResponseTest, TheNearestLivingSoldierHandlesAStillGrenadeAndOthersCountAsAllies) {
    const struct {
        float a, b;
        int event; // of the nearer, -1 for nobody
    } cases[] = {{2.0f, 2.5f, 174}, {4.0f, 5.0f, 175}, {6.0f, 6.5f, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        // Each case starts with empty tables and no soldiers. The framework's own SetUp and
        // TearDown still frame the whole loop, so the pair is called in this order.
        TearDown();
        SetUp();
        TestSoldier& far = Soldier(CVector3(c.b, 0, 0));
        TestSoldier& near = Soldier(CVector3(-c.a, 0, 0));
        CThrownBullet* g = Grenade(CVector3(0, 0, 0));
        CGrenadeResponseBehavior::UpdateGrenade(g);
        const SActiveGrenade* e = Entry(g);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->responseEvent, c.event);
        EXPECT_EQ(e->handler, c.event < 0 ? nullptr : near.node);
        EXPECT_EQ(CGrenadeResponseBehavior::IsBeingHandled(g), c.event >= 0);
        // The flag on the grenade and the table entry must agree on whether it is being handled.
        EXPECT_EQ((g->m_flags & GRENADE_FLAG_BEING_HANDLED) != 0, c.event >= 0);
        if (c.event >= 0) {
            EXPECT_EQ(e->record.alliesInDanger, 1) << "the farther one is a friend in danger";
        }
        (void)far;
    }
}

TEST_F(GrenadeResponseTest, ACatchWinsAndTheThrowerAndTheDeadAreSkipped) {
    // Thrower and dead soldier are both about 0.5 from the grenade, close enough to be chosen over
    // the catcher if they were not skipped.
    TestSoldier& thrower = Soldier(CVector3(0, -0.5f, 0), 1);
    TestSoldier& dead = Soldier(CVector3(0.1f, -0.5f, 0));
    dead.ai->m_status.m_vars[AISTATUS_HEALTH] = 0;
    // From here the grenade is at (0, 0.5, 1.5), the middle of the catch range. The catcher is
    // about 1.58 away, against 0.5 for the other candidate, so it cannot win by distance.
    TestSoldier& catcher = Soldier(CVector3(0, -0.5f, -1.5f));
    // Examined first (the list runs from the newest): the grenade lies still 0.5 from it.
    TestSoldier& still = Soldier(CVector3(0.5f, 0, 0));
    // 1.5 above the catcher and 0.5 ahead: the catch replaces the pick-up candidate.
    CThrownBullet* g = Grenade(CVector3(0, 0, 0), 0.0f, thrower.node);
    CGrenadeResponseBehavior::UpdateGrenade(g);
    const SActiveGrenade* e = Entry(g);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->handler, catcher.node);
    EXPECT_EQ(e->responseEvent, 165);
    // The record names the thrower by its script object, not by its scene node.
    EXPECT_EQ(e->record.thrower.get(), thrower.script);
    EXPECT_EQ(e->record.grenade.get(), g);
    EXPECT_EQ(e->record.alliesInDanger, 1) << "the dead soldier and the thrower do not count";
    (void)still;

    // The catcher responds with its record; its script hears 41, 269, then 165 with the record.
    ASSERT_TRUE(catcher.behavior->UpdateHeuristicScore());
    EXPECT_EQ(catcher.behavior->GetCurrentHeuristicScore(), 95.0f);
    m_host->deliveries.clear();
    ASSERT_TRUE(catcher.behavior->StartBehavior());
    BSObject* response = Responder(catcher);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(EventsOf(catcher.script), std::vector<int>{336});
    EXPECT_EQ(EventsOf(response), (std::vector<int>{41, 269, 165}));
    // The event carries the address of the record inside the table entry, not a copy of it.
    EXPECT_EQ(m_host->deliveries.back().data, ptr32<const void>(&e->record).word());

    // Caught, then destroyed: no 433, the score drops, the held-grenade word is cleared.
    catcher.handle.SetScriptWord(BSGO_SOLDIER_WORD_HELD_GRENADE, ptr32<CThrownBullet>(g).word());
    catcher.behavior->m_caught = 1;
    m_host->deliveries.clear();
    CGrenadeResponseBehavior::GrenadeDestroyed(g);
    EXPECT_TRUE(m_host->deliveries.empty());
    EXPECT_EQ(catcher.behavior->GetCurrentHeuristicScore(), 0.0f);
    EXPECT_EQ(catcher.handle.GetScriptWord(BSGO_SOLDIER_WORD_HELD_GRENADE), 0u);
    EXPECT_EQ(CGrenadeResponseBehavior::GetActiveCount(), 0);
}

// The handler is 2 away and gets the grenade; the runner at 5 gets event 176 instead. Its response
// script hears only the two opening events at the start, with no third one as in a catch.
TEST_F(GrenadeResponseTest, OthersRunAwayUntilTheGrenadeIsGoneAndAnUncaughtOneEndsTheResponse) {
    TestSoldier& handler = Soldier(CVector3(-2, 0, 0));
    TestSoldier& runner = Soldier(CVector3(5, 0, 0));
    CThrownBullet* g = Grenade(CVector3(0, 0, 0));
    CGrenadeResponseBehavior::UpdateGrenade(g);
    ASSERT_EQ(Entry(g)->handler, handler.node);

    ASSERT_TRUE(runner.behavior->UpdateHeuristicScore());
    EXPECT_EQ(runner.behavior->m_responseEvent, 176);
    ASSERT_TRUE(runner.behavior->StartBehavior());
    EXPECT_EQ(EventsOf(Responder(runner)), (std::vector<int>{41, 269}));
    // Moving again: no reason to run any more.
    g->m_velocity = CVector3(0.5f, 0, 0);
    // The update still returns true, so the score of 0 is what shows that the runner has lost its
    // reason to run.
    EXPECT_TRUE(runner.behavior->UpdateHeuristicScore());
    EXPECT_EQ(runner.behavior->GetCurrentHeuristicScore(), 0.0f);

    ASSERT_TRUE(handler.behavior->UpdateHeuristicScore());
    ASSERT_TRUE(handler.behavior->StartBehavior());
    BSObject* response = Responder(handler);
    // Cleared so that only the events caused by the destruction are left: 433 to the response
    // script, then 268 to the soldier's own script.
    m_host->deliveries.clear();
    CGrenadeResponseBehavior::GrenadeDestroyed(g);
    EXPECT_EQ(EventsOf(response), std::vector<int>{433});
    EXPECT_EQ(EventsOf(handler.script), std::vector<int>{268});
    // The behavior must drop its pointer, because the grenade is gone for it from here on. The
    // test's deque still holds the object, so its address can be asked about below.
    EXPECT_EQ(handler.behavior->m_pGrenade, nullptr);
    EXPECT_FALSE(CGrenadeResponseBehavior::IsBeingHandled(g));
}

TEST_F(GrenadeResponseTest, FinishingLetsGoAndUntrackedGrenadesChangeNothing) {
    TestSoldier& s = Soldier(CVector3(-2, 0, 0));
    CThrownBullet* g = Grenade(CVector3(0, 0, 0));
    CGrenadeResponseBehavior::UpdateGrenade(g);
    ASSERT_TRUE(s.behavior->UpdateHeuristicScore());
    ASSERT_TRUE(s.behavior->StartBehavior());
    m_host->deliveries.clear();
    // Gives the grenade up while it is still live: the flag and the handled state are cleared, the
    // soldier's script hears 268 and the score falls to 0.
    s.behavior->FinishedResponse(g);
    EXPECT_FALSE(CGrenadeResponseBehavior::IsBeingHandled(g));
    EXPECT_EQ(g->m_flags & GRENADE_FLAG_BEING_HANDLED, 0u);
    EXPECT_EQ(EventsOf(s.script), std::vector<int>{268});
    EXPECT_EQ(s.behavior->GetCurrentHeuristicScore(), 0.0f);

    // This one was not passed to GrenadeAlive, so it has no entry. Its flags are set to a known
    // value for the comparison after both calls.
    CThrownBullet untracked;
    untracked.m_flags = 0;
    CGrenadeResponseBehavior::UpdateGrenade(&untracked);
    // Without this the 268 of the first finish would still be listed, and the check below could
    // not tell whether a second one was sent.
    m_host->deliveries.clear();
    s.behavior->FinishedResponse(&untracked);
    EXPECT_EQ(untracked.m_flags, 0u) << "a grenade in no table is left as it is";
    EXPECT_EQ(EventsOf(s.script), std::vector<int>{268}) << "the response ends all the same";
}

// The response script calls the finish a while after the start; a grenade that went off before then
// is in no table any more. The finish still ends the response: otherwise it keeps its score and
// nothing else wins the next choice.
TEST_F(GrenadeResponseTest, TheFinishEndsAResponseWhoseGrenadeWentOffFirst) {
    // The finish may name the grenade that has gone or pass null; both must end the response in
    // the same way.
    for (bool viaNull : {false, true}) {
        SCOPED_TRACE(viaNull ? "the built-in's grenade word named no live grenade" : "the grenade itself");
        TestSoldier& s = Soldier(CVector3(-2, 0, 0));
        CThrownBullet* g = Grenade(CVector3(0, 0, 0));
        CGrenadeResponseBehavior::UpdateGrenade(g);
        ASSERT_TRUE(s.behavior->UpdateHeuristicScore());
        ASSERT_TRUE(s.behavior->StartBehavior());
        ASSERT_GT(s.behavior->GetCurrentHeuristicScore(), 0.0f);
        // For a caught grenade the destruction sends no events, so the 268 expected below can only
        // come from FinishedResponse.
        s.behavior->m_caught = 1;
        CGrenadeResponseBehavior::GrenadeDestroyed(g);
        ASSERT_EQ(CGrenadeResponseBehavior::GetActiveCount(), 0);
        m_host->deliveries.clear();
        s.behavior->FinishedResponse(viaNull ? nullptr : g);
        EXPECT_TRUE(s.behavior->m_finished);
        EXPECT_EQ(s.behavior->GetCurrentHeuristicScore(), 0.0f);
        EXPECT_EQ(s.behavior->m_caught, 0);
        EXPECT_EQ(s.behavior->m_pGrenade, nullptr);
        EXPECT_EQ(EventsOf(s.script), std::vector<int>{268});
        // Either answer will do, a false update or a score of 0. The score is read after the
        // update, since that call may change it.
        EXPECT_FALSE(s.behavior->UpdateHeuristicScore() && s.behavior->GetCurrentHeuristicScore() > 0.0f)
            << "nothing left to respond to";
    }
}

TEST_F(GrenadeResponseTest, ASoldierWithoutAGrenadeWeaponNeverResponds) {
    TestSoldier& s = Soldier(CVector3(-2, 0, 0));
    // Only the weapon's own kind changes, and the property record still says 1, so the decision
    // rests on m_weaponKind. The same soldier with kind 1 does respond in the tests above.
    s.weapon.m_weaponKind = 7;
    CThrownBullet* g = Grenade(CVector3(0, 0, 0));
    CGrenadeResponseBehavior::UpdateGrenade(g);
    EXPECT_FALSE(s.behavior->UpdateHeuristicScore());
    EXPECT_EQ(s.behavior->GetCurrentHeuristicScore(), 0.0f);
}

TEST_F(GrenadeResponseTest, TheTablesHaveTheirLimits) {
    // One grenade more than the table holds. The last one created is the one left out, and the
    // earlier entries stay.
    for (int i = 0; i < GRENADE_MAX_ACTIVE + 1; ++i) Grenade(CVector3(0, 0, 0));
    EXPECT_EQ(CGrenadeResponseBehavior::GetActiveCount(), GRENADE_MAX_ACTIVE);
    EXPECT_EQ(Entry(&m_grenades.back()), nullptr) << "a 21st grenade is not tracked";

    std::vector<std::unique_ptr<CGrenadeResponseBehavior>> more;
    // Indices 0 to 15 fill the responder list, and the 17th behavior, at index 16, finds no room.
    // That is reported once.
    for (int i = 0; i < GRENADE_MAX_RESPONDERS + 1; ++i) more.push_back(std::make_unique<CGrenadeResponseBehavior>());
    EXPECT_TRUE(CGrenadeResponseBehavior::IsListed(more[GRENADE_MAX_RESPONDERS - 1].get()));
    EXPECT_FALSE(CGrenadeResponseBehavior::IsListed(more.back().get()));
    EXPECT_EQ(console_test::CountOf(Reports(), "respond to grenades"), 1u);
    // A score is planted so that the update has something to reset; an unlisted behavior must not
    // keep an old score and win with it.
    more.back()->m_score = 95.0f;
    EXPECT_FALSE(more.back()->UpdateHeuristicScore());
    EXPECT_EQ(more.back()->GetCurrentHeuristicScore(), 0.0f);
    // Destroying the first behavior frees its place, but a behavior tries to enter the list only
    // when it is created, so the last one stays out. Erasing shifts the pointers, not the
    // behaviors themselves.
    more.erase(more.begin());
    EXPECT_FALSE(CGrenadeResponseBehavior::IsListed(more.back().get())) << "a freed node lists no one afterwards";
}

} // namespace grenade_response_test
