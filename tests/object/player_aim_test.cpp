// Aim assist and target finding over the walk world: the rider's aim point (a soldier near the line
// of sight, team 2 first; else what the line hits or 50 units ahead), how a target is followed and
// dropped, the view's correction; the cross-hair's candidates (eight at most, the best even behind a
// wall, none when all are walled) and what the display shows.
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/object/objectfactory.h"
#include "source/BOT/botobject.h"
#include "tests/object/player_fixture.h"
#include "tests/support/ai_doubles.h"

#include <cmath>
#include <list>
#include <memory>
#include <vector>

namespace {

using player_test::kRestZ;
using Aim = CPlayerObject::AimAdjust;
using Finder = CPlayerObject::TargetFind;

constexpr float kAimPi = 3.14159265f;
constexpr float kAimEyeZ = 2.0f;

// A soldier as aim assist sees it: a node with an AI object (status value 0: alive above 0, team).
struct AimSoldier : ISceneNode {
    CAIObject* GetAIObject() override { return &ai; }
    void GetPosition(CVector3& out) const override { out = at; }
    shooter_test::FakeAIObject ai;
    CVector3 at{0, 0, 0};
};
struct SoldierHandle : BSGO_Basic {
    ISceneNode* GetSceneNode() override { return node; }
    ISceneNode* node = nullptr;
};

// The bots the cross-hair test sees through the object-creation hook.
std::vector<CBotObject*>& TestBots() {
    static std::vector<CBotObject*> bots;
    return bots;
}
CBotObject* TestBotAt(int i) {
    return i >= 0 && i < static_cast<int>(TestBots().size()) ? TestBots()[static_cast<size_t>(i)] : nullptr;
}

class PlayerAimTest : public player_test::PlayerTest {
protected:
    void TearDown() override {
        g_pGermanList = m_savedSoldiers;
        ObjectCreationSetBotHooks(m_savedHooks); // the game's own, which the bot tests need
        TestBots().clear();
        g_NumBotsCreated = 0;
        g_bInMultiplayerMode = 0;
        PlayerTest::TearDown();
    }
    // A camera at (0, 0, 2) looking along heading `heading` (0: +y).
    static CCamera Camera(float heading) {
        CMatrix m;
        m.BuildRotZ(heading);
        m.SetPos(CVector3(0, 0, kAimEyeZ));
        CCamera camera;
        camera.SetTMLocalToWorld(m);
        return camera;
    }
    AimSoldier* Soldier(const CVector3& at, int team, int alive = 1) {
        m_soldiers.push_back(std::make_unique<AimSoldier>());
        AimSoldier* s = m_soldiers.back().get();
        s->at = at;
        s->ai.SetTeam(static_cast<u8>(team));
        s->ai.m_status.m_vars[0] = alive;
        m_handles.push_back(std::make_unique<SoldierHandle>());
        m_handles.back()->node = s;
        m_handles.back()->m_pNext = g_pGermanList;
        g_pGermanList = m_handles.back().get();
        return s;
    }
    CBotObject* Bot(const CVector3& raisedTo, int team) {
        m_bots.push_back(std::make_unique<CBotObject>());
        CBotObject* bot = m_bots.back().get();
        bot->m_tmLocalToWorld.SetPos(raisedTo - CVector3(0, 0, Finder::RAISE));
        bot->m_mpTeam = team;
        // Hit points live in the bot's script game object.
        m_botScripts.emplace_back();
        m_botHandles.emplace_back();
        m_botHandles.back().SetSoldier(bot);
        m_botScripts.back().m_pGameObject = &m_botHandles.back();
        bot->SetScript(&m_botScripts.back());
        bot->SetHealth(100.0f);
        TestBots().push_back(bot);
        g_NumBotsCreated = static_cast<int>(TestBots().size());
        SObjectCreationBotHooks hooks;
        hooks.botAt = TestBotAt;
        ObjectCreationSetBotHooks(hooks);
        return bot;
    }
    // The player faces `heading`; the finder's eye is 1.2 above its reference point.
    float FaceAndEye(float heading) {
        CMatrix m;
        m.BuildRotZ(heading);
        m.SetPos(CVector3(0, 0, kRestZ));
        player->SetTMLocalToWorld(m);
        return kRestZ + Finder::EYE_HEIGHT;
    }

    BSGO_Basic* m_savedSoldiers = g_pGermanList;
    SObjectCreationBotHooks m_savedHooks = ObjectCreationGetBotHooks();
    std::vector<std::unique_ptr<AimSoldier>> m_soldiers;
    std::vector<std::unique_ptr<SoldierHandle>> m_handles;
    std::list<BSObject> m_botScripts;
    std::list<BSGO_Soldier> m_botHandles;
    std::vector<std::unique_ptr<CBotObject>> m_bots;
    std::unique_ptr<CPlayerObject> other; // goes after the scene is reset
};

TEST_F(PlayerAimTest, WithNothingNearTheLineTheAimIsWhatItHitsOr50UnitsAhead) {
    g_pGermanList = nullptr;
    Aim aim;
    aim.Enable(Camera(0.0f));
    ASSERT_TRUE(aim.HasPoint());
    EXPECT_EQ(aim.GetTarget(), nullptr);
    EXPECT_LT((aim.GetAimPoint() - CVector3(0, 50, kAimEyeZ)).Length(), 1e-3f) << "over the open floor";
    aim.Enable(Camera(-kAimPi / 2.0f));
    EXPECT_NEAR(aim.GetAimPoint().x, tools::cdb::walk_world::kWallX, 0.05f) << "on the wall along +x";

    Aim off;
    off.UpdateTarget(Camera(0.0f));
    EXPECT_FALSE(off.HasPoint()) << "nothing while disabled";
}

TEST_F(PlayerAimTest, TeamTwoIsPreferredAndATargetIsFollowedUntilItLeavesOrDies) {
    AimSoldier* near = Soldier(CVector3(1, 30, kAimEyeZ), 1);  // 1 off the line, not team 2
    AimSoldier* enemy = Soldier(CVector3(6, 40, kAimEyeZ), 2); // 6 off the line, team 2
    Soldier(CVector3(0, 20, kAimEyeZ), 2, 0);                   // dead
    Soldier(CVector3(0, -20, kAimEyeZ), 2);                     // behind the camera
    Aim aim;
    aim.Enable(Camera(0.0f));
    EXPECT_EQ(aim.GetTarget(), enemy) << "team 2 before a nearer soldier of another team";
    EXPECT_LT((aim.GetAimPoint() - enemy->at).Length(), 1e-4f) << "the point follows the target";

    // The view is corrected onto the point in one step.
    float yaw = 0.0f, pitch = 0.0f;
    aim.UpdatePlayer(yaw, pitch, Camera(0.0f));
    EXPECT_NEAR(yaw, std::atan2(6.0f, 40.0f), 1e-4f) << "to the right: positive, subtracted from the heading";
    EXPECT_NEAR(pitch, 0.0f, 1e-5f);

    // 20 units off the line is kept; 21 is dropped.
    enemy->at = CVector3(20, 40, kAimEyeZ);
    aim.UpdateTarget(Camera(0.0f));
    EXPECT_EQ(aim.GetTarget(), enemy);
    enemy->at = CVector3(21, 40, kAimEyeZ);
    aim.UpdateTarget(Camera(0.0f));
    EXPECT_EQ(aim.GetTarget(), nullptr);
    EXPECT_FALSE(aim.HasPoint());
    aim.UpdateTarget(Camera(0.0f));
    EXPECT_EQ(aim.GetTarget(), nullptr) << "team 2 is taken at any distance, then dropped again";
    enemy->at = CVector3(0, -40, kAimEyeZ);
    aim.UpdateTarget(Camera(0.0f));
    EXPECT_EQ(aim.GetTarget(), near) << "with team 2 out of sight, the other soldier within 10 units";

    // A dead target is let go.
    near->ai.m_status.m_vars[0] = 0;
    aim.UpdateTarget(Camera(0.0f));
    EXPECT_EQ(aim.GetTarget(), nullptr);
    EXPECT_FALSE(aim.HasPoint());

    // Closer than 5 units the view is left alone.
    near->ai.m_status.m_vars[0] = 1;
    near->at = CVector3(1, 3, kAimEyeZ);
    aim.UpdateTarget(Camera(0.0f));
    ASSERT_EQ(aim.GetTarget(), near);
    yaw = pitch = 0.25f;
    aim.UpdatePlayer(yaw, pitch, Camera(0.0f));
    EXPECT_FLOAT_EQ(yaw, 0.25f);
    EXPECT_FLOAT_EQ(pitch, 0.25f);
    aim.Disable();
    EXPECT_EQ(aim.GetTarget(), nullptr);
}

TEST_F(PlayerAimTest, TheNinthCandidateIsRefusedAndClearingEmptiesTheList) {
    Finder finder;
    CPlayerObject other;
    for (int i = 0; i < Finder::MAX_CANDIDATES; ++i)
        EXPECT_TRUE(finder.AddTarget(&other, CVector3(0, 0, 0), 1.0f + i, Finder::KIND_OTHER_TEAM));
    EXPECT_FALSE(finder.AddTarget(&other, CVector3(0, 0, 0), 0.5f, Finder::KIND_OTHER_TEAM));
    EXPECT_EQ(finder.GetCount(), 8);
    finder.ClearTargets();
    EXPECT_EQ(finder.GetCount(), 0);
    EXPECT_EQ(finder.GetCandidate(0).node.Get(), nullptr);
    EXPECT_FLOAT_EQ(finder.GetCandidate(0).score, Finder::EMPTY_SCORE);

    // Nine bots on the line: eight are found.
    g_bInMultiplayerMode = 1;
    const float eye = FaceAndEye(0.0f);
    for (int i = 0; i < 9; ++i)
        Bot(CVector3(0.1f * static_cast<float>(i % 3), 10.0f + static_cast<float>(i), eye), 2);
    player->m_targetFind.Enable(player);
    player->m_targetFind.DetectTargets(player->m_tmLocalToWorld);
    EXPECT_EQ(player->m_targetFind.GetCount(), 8);
    for (int i = 1; i < 8; ++i)
        EXPECT_LE(player->m_targetFind.GetCandidate(i - 1).score, player->m_targetFind.GetCandidate(i).score);
}

TEST_F(PlayerAimTest, TheBestCandidateIsNamedEvenBehindAWallWhileAnotherIsInView) {
    g_bInMultiplayerMode = 1;
    const float eye = FaceAndEye(-kAimPi / 2.0f); // along +x, toward the wall at x = 6
    CBotObject* walled = Bot(CVector3(8.0f, 0.0f, eye), 2);      // on the line, behind the wall
    CBotObject* seen = Bot(CVector3(3.0f, 0.5f, eye), 1);        // half a unit off, in view
    Bot(CVector3(3.0f, 2.0f, eye), 2);                            // too far off the line
    Bot(CVector3(3.0f, 0.0f, eye), 2)->SetHealth(0.0f);          // dead
    Finder& finder = player->m_targetFind;
    finder.Enable(player);
    finder.DetectTargets(player->m_tmLocalToWorld);
    ASSERT_EQ(finder.GetCount(), 2);
    EXPECT_EQ(finder.GetCandidate(0).node.Get(), walled);
    EXPECT_EQ(finder.GetCandidate(0).kind, Finder::KIND_OTHER_TEAM);
    EXPECT_EQ(finder.GetCandidate(1).node.Get(), seen);
    EXPECT_EQ(finder.GetCandidate(1).kind, player->GetTeam() == 1 ? Finder::KIND_SAME_TEAM : Finder::KIND_OTHER_TEAM);
    finder.ChooseTarget();
    EXPECT_EQ(finder.GetCurrentTarget(), walled) << "the visible one only keeps the list";
    EXPECT_EQ(finder.GetDisplayState(), Finder::DISPLAY_SHOWN);
    finder.ClearTargets();

    // Another player in view, nearer the line than the bot in view: its name is shown.
    other.reset(new CPlayerObject());
    CMatrix at;
    at.GetSlot(0);
    at.SetPos(CVector3(4.0f, 0.2f, eye - Finder::RAISE));
    other->SetTMLocalToWorld(at);
    g_scene.AddPlayer(other.get());
    finder.DetectTargets(player->m_tmLocalToWorld);
    ASSERT_EQ(finder.GetCount(), 3);
    finder.ChooseTarget();
    EXPECT_EQ(finder.GetCurrentTarget(), walled);
    seen->SetHealth(0.0f);
    walled->SetHealth(0.0f);
    finder.ClearTargets();
    finder.DetectTargets(player->m_tmLocalToWorld);
    finder.ChooseTarget();
    EXPECT_EQ(finder.GetCurrentTarget(), other.get());
    EXPECT_STREQ(player->m_hud.m_szTargetName, "Player");
    EXPECT_FLOAT_EQ(player->m_hud.m_fTargetNameTimer, 1.0f) << "shown for a second";
    finder.ClearTargets();
    other->m_stateFlags2 |= CPlayerObject::PF2_FROZEN; // out of the game: not a candidate
    walled->SetHealth(100.0f);

    // Only walled candidates: the list goes, and the target with it.
    seen->SetHealth(0.0f);
    finder.DetectTargets(player->m_tmLocalToWorld);
    EXPECT_EQ(finder.GetCount(), 0);
    finder.ChooseTarget();
    EXPECT_EQ(finder.GetCurrentTarget(), nullptr);
    EXPECT_EQ(finder.GetDisplayState(), 0);
}

TEST_F(PlayerAimTest, ARiderInAimModeGetsAimAssistThroughItsFrames) {
    AimSoldier* enemy = Soldier(CVector3(4, 30, kRestZ + 1.2f), 2);
    CPlayerWeaponObject weapon;
    weapon.m_aimType = 2;
    player->m_pCurrentWeapon = &weapon;
    player->m_stateFlags |= CPlayerObject::PF_ATTACHED;
    player->m_seatPosition = CVector3(0, 0, kRestZ);
    PADStatus s{};
    s.triggerLeft = 200;
    pads->Set(0, s);
    Frames(3);
    ASSERT_TRUE(player->IsInAimMode());
    EXPECT_TRUE(player->GetAimAdjust().IsEnabled());
    Frames(3);
    EXPECT_EQ(player->GetAimAdjust().GetTarget(), enemy);
    CVector3 eye = player->m_tmLocalToWorld.GetPos() + player->m_cameraOffset;
    CVector3 toEnemy = enemy->at - eye;
    toEnemy.Normalize();
    CMatrix view;
    view.Multiply(player->m_tmCameraOffset, player->m_tmLocalToWorld);
    EXPECT_GT(view.GetFront().Dot(toEnemy), 0.999f) << "the view is drawn onto the soldier";
    s.triggerLeft = 0;
    pads->Set(0, s);
    Frames(3);
    EXPECT_FALSE(player->IsInAimMode());
    EXPECT_FALSE(player->GetAimAdjust().IsEnabled()) << "off with aim mode";
    player->m_pCurrentWeapon = nullptr;
}

} // namespace
