// The co-op program's rules for bodies, soldiers and the scene: when a player's body is drawn in
// its partner's view, how many soldiers would shoot a player, and the co-op weapon names.
#include "tests/object/soldier_fixture.h"

#include "source/ai_core/aifilter.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/sound/soundevent.h"
#include "source/system/crc.h"
#include "tests/support/coop_program.h"
#include "tests/support/null_draw_context.h"

#include <memory>

namespace coop_rules_test {

using object_test::SoldierFixture;
using P = CPlayerObject;

class CoopRulesTest : public SoldierFixture {
protected:
    void SetUp() override {
        SoldierFixture::SetUp();
        // The rules under test depend on this global flag, so it is set for every test here. The
        // sound test turns it off partway to see the other branch.
        g_bCoopMultiplayer = 1;
        g_scene.Reset();
    }
    void TearDown() override {
        // Scene, flags and the collision hook are globals, so all that a test may have changed is
        // put back before the base fixture goes on.
        g_scene.Reset();
        g_bCoopMultiplayer = 0;
        g_bCoopFullscreen = 0;
        g_aigAIFilterGlobalObject.m_collisionTest = nullptr;
        SoldierFixture::TearDown();
    }
    // Moves a node by handing it a whole new local-to-world matrix. The position is written after
    // the slot has been taken.
    static void Put(IMovingSceneNode& node, const CVector3& at) {
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(at);
        node.SetTMLocalToWorld(m);
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so it covers the
    // whole life of the fixture.
    shooter_test::ScopedCoopProgram m_program{true};
};

// Player 0's body seen from player 1's viewport (and its own), by the three rules.
TEST_F(CoopRulesTest, ABodyIsDrawnOnlyForItsPartnerAndNeverOnTopOfIt) {
    auto owner = std::make_unique<CPlayerObject>();
    auto viewer = std::make_unique<CPlayerObject>();
    // Player index and viewport index are set to the same number, so viewport 0 is the owner's own
    // view and viewport 1 the partner's.
    owner->m_playerIndex = owner->m_viewportIndex = 0;
    viewer->m_playerIndex = viewer->m_viewportIndex = 1;
    CAnimatedPlayer* body = Make<CAnimatedPlayer>();
    ASSERT_NE(body, nullptr);
    body->SetPlayer(owner.get());
    body->m_animUpdated = 1;
    // This value is the trace of a drawn body: Draw passes it on to the shadow's alpha scale,
    // where the test looks for it.
    body->m_shadowAlpha = 0.5f;

    // The first row is the plain case that is drawn, and the later ones vary its conditions. The
    // distances 0.04 and 0.06 lie on either side of the limit for being too close: the first hides
    // the body, the second does not.
    const struct {
        const char* what;
        // When false, the viewer is left out of the scene. There is then nobody to be too close
        // to, and the body is drawn even at 0.04.
        bool partnerInScene;
        int viewport;
        int fullscreen;
        u32 ownerFlags;
        float distance;
        // Goes into the viewer's respawn timer. With 100 in it the body is drawn at 0.04, a
        // distance that hides it when the timer is 0.
        float reviveTimer;
        bool drawn;
    } cases[] = {
            {"in the partner's view", true, 1, 0, 0, 3.0f, 0.0f, true},
            {"in its own view", true, 0, 0, 0, 3.0f, 0.0f, false},
            {"in the full-screen view", true, 1, 1, 0, 3.0f, 0.0f, false},
            {"on a vehicle's gun", true, 1, 0, P::PF_MECH_MOUNTED, 3.0f, 0.0f, false},
            {"inside the viewer", true, 1, 0, 0, 0.04f, 0.0f, false},
            {"just far enough", true, 1, 0, 0, 0.06f, 0.0f, true},
            {"inside a viewer who waits to be revived", true, 1, 0, 0, 0.04f, 100.0f, true},
            {"inside where no partner is", false, 1, 0, 0, 0.04f, 0.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The players are added again in each pass, so the scene must be emptied first. Otherwise
        // the row without a partner would still find the viewer of an earlier row.
        g_scene.Reset();
        g_scene.AddPlayer(owner.get());
        if (c.partnerInScene) g_scene.AddPlayer(viewer.get());
        Put(*owner, CVector3(0.0f, 0.0f, 0.0f));
        Put(*viewer, CVector3(c.distance, 0.0f, 0.0f));
        viewer->m_respawnTimer = c.reviveTimer;
        owner->m_stateFlags = c.ownerFlags;
        g_bCoopFullscreen = c.fullscreen;
        CCamera camera;
        CViewport viewport(0, 0, 1, 1, c.viewport);
        shooter_test::NullDrawContext context(camera, viewport, g_screen);
        context.InitCommands();
        // Set to a value other than 0.5 before drawing, so that 0.5 afterwards can come only from
        // this call and not from the previous row.
        body->m_shadow.m_alphaScale = 1.0f;
        body->Draw(context);
        EXPECT_EQ(body->m_shadow.m_alphaScale == 0.5f, c.drawn);
    }
    // The body belongs to the fixture and outlives the local owner, so the link is cut before the
    // player is freed.
    body->SetPlayer(nullptr);
}

// Soldiers at 20 and 40 units with a clear line, and one at 10 behind a wall, all targeting player
// 1, and one targeting nobody: within 30 units one counts.
TEST_F(CoopRulesTest, OnlySoldiersThatTargetThePlayerSeeItAndAreInRangeCount) {
    struct PlayerAI : shooter_test::FakeAIObject {
        using FakeAIObject::FakeAIObject;
        bool IsPlayer() const override { return true; }
    };
    auto player = std::make_unique<CPlayerObject>();
    player->m_playerIndex = 1;
    Put(*player, CVector3(0.0f, 0.0f, 0.0f));
    PlayerAI playerAI(nullptr, player.get());

    const struct {
        CVector3 at;
        bool targets;
    } soldiers[] = {
            {CVector3(20.0f, 0.0f, 0.0f), true},
            {CVector3(0.0f, 40.0f, 0.0f), true},
            {CVector3(-10.0f, 0.0f, 0.0f), true}, // behind the wall
            {CVector3(0.0f, 5.0f, 0.0f), false},
    };
    // Soldiers hold raw pointers to these objects. Keeping them in unique_ptr leaves their
    // addresses unchanged when the vector grows.
    std::vector<std::unique_ptr<shooter_test::FakeAIObject>> ais;
    for (const auto& s : soldiers) {
        CSoldierObject* soldier = Make<CSoldierObject>();
        ASSERT_NE(soldier, nullptr);
        Put(*soldier, s.at);
        ais.push_back(std::make_unique<shooter_test::FakeAIObject>(nullptr, soldier));
        // The link has to run both ways: the AI object was given its soldier above, and the
        // soldier gets its AI object here.
        soldier->m_pAIObject = ais.back().get();
        if (s.targets) ais.back()->GetTargeting()->SetTarget(&playerAI);
        g_scene.Add(*soldier);
    }
    // The wall stands between the player and anything on its left.
    g_aigAIFilterGlobalObject.m_collisionTest = [](const CVector3& from, const CVector3&) { return from.x < 0.0f; };

    // At range 30 the soldier at 20 counts, the one at 40 is too far, the one at 10 is blocked and
    // the one at 5 has no target. At range 40 the second joins, which makes two.
    EXPECT_EQ(g_scene.GetNoAITargetingPlayer(player.get(), 30.0f), 1);
    EXPECT_EQ(g_scene.GetNoAITargetingPlayer(player.get(), 40.0f), 2) << "the range is inclusive";
    EXPECT_EQ(g_scene.GetNoAITargetingPlayer(nullptr, 30.0f), 0);
    // The scene is global, so the soldiers are taken out while their AI objects and the player
    // still exist.
    for (CSoldierObject* soldier : made) g_scene.Remove(*soldier);
}

// Impacts and other placed sounds are heard by the player nearest to them in a co-op game, as in a
// match; outside one, by player 0.
TEST_F(CoopRulesTest, PlacedSoundsAreHeardByTheNearestPlayer) {
    auto first = std::make_unique<CPlayerObject>();
    auto second = std::make_unique<CPlayerObject>();
    g_scene.AddPlayer(first.get());
    g_scene.AddPlayer(second.get());
    Put(*first, CVector3(0.0f, 0.0f, 0.0f));
    Put(*second, CVector3(100.0f, 0.0f, 0.0f));
    // The point is 95 units from the first player and 5 from the second, so the choice of listener
    // is clear.
    const CVector3 nearSecond(95.0f, 0.0f, 0.0f);
    EXPECT_EQ(SoundListenerFor(nearSecond), second.get());
    PositionSoundEmitter at(nearSecond);
    // The emitter measures to the listener it has chosen: 100 - 95 = 5. A result of 95 would mean
    // that it had taken the first player.
    EXPECT_FLOAT_EQ(at.GetDistance(), 5.0f);
    g_bCoopMultiplayer = 0;
    EXPECT_EQ(SoundListenerFor(nearSecond), first.get()) << "no co-op game";
    // Empties the scene before the two local players are freed.
    g_scene.Reset();
}

TEST_F(CoopRulesTest, CoopWeaponNamesAreThePlayerWeapons) {
    // The lookup takes and returns CRCs, not text. A name that is a player weapon already and a
    // COOP_ name without a counterpart both come back unchanged, so the prefix alone does not
    // cause a replacement.
    const struct {
        const char* placed;
        const char* made;
    } cases[] = {
            {"COOP_Thompson", "PlayerThompson"},
            {"COOP_BAR", "PlayerBAR"},
            {"COOP_Welrod", "PlayerWelrod"},
            {"PlayerThompson", "PlayerThompson"},
            {"COOP_Unknown", "COOP_Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStaticObjectFactory::CoopWeaponName(GetStringCRC(c.placed)), GetStringCRC(c.made)) << c.placed;
}

} // namespace coop_rules_test
