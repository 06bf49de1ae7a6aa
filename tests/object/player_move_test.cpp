// The player's movement over the walk world through the real scene: falls and their damage, the air
// cap, ladders, jumps, crouching under a ceiling, the movement-state events, ledges over nothing,
// soldiers that do not push a player standing still, and walls and floors that hold at every frame
// length.
#include "tests/object/player_fixture.h"

#include "source/BOT/botobject.h"
#include "source/display/lightvolume.h"
#include "source/display/viewport.h"
#include "source/game_logic/cheats.h"
#include "source/object/animatedplayer.h"
#include "source/object/animobject.h"
#include "source/object/playerweapon.h"
#include "source/screen.h"
#include "source/volume/capsule.h"
#include "source/volume/collision.h"
#include "source/weapons/weapon.h"
#include "tests/support/null_draw_context.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

using namespace player_test;

constexpr s8 kFull = 127;

// Sets the player up as landing this frame at the end of a fall of exactly `height`.
void LandAfterFall(CPlayerObject& player, float height) {
    CVector3 p;
    player.GetPosition(p);
    player.m_fallStart = p.z + height;
    // The fall is measured in single precision: make the difference the height exactly.
    while (player.m_fallStart - p.z > height)
        player.m_fallStart = std::nextafter(player.m_fallStart, -1e9f);
    while (player.m_fallStart - p.z < height)
        player.m_fallStart = std::nextafter(player.m_fallStart, 1e9f);
    player.m_stateFlags |= CPlayerObject::PF_FALLING;
}

TEST_F(PlayerTest, FallsHurtBeyondFourUnitsCutTowardZero) {
    struct Case {
        const char* what;
        float height;
        bool invincible, damageOn;
        std::vector<u32> events; // event 225's data
        int markers;             // hit-direction markers lit
    } cases[] = {
        {"exactly 4.0", 4.0f, false, true, {}, 0},
        {"4.5: 2.5 cut to 2", 4.5f, false, true, {2}, 4},
        {"6.0", 6.0f, false, true, {10}, 4},
        {"4.1: 0.5 cut to 0, no event", 4.1f, false, true, {}, 0},
        {"invincible: the event carries 0", 6.0f, true, true, {0}, 0},
        {"invincible at exactly 4.0", 4.0f, true, true, {}, 0},
        {"falling damage off", 6.0f, false, false, {}, 0},
        {"an enormous fall saturates", 1.0e12f, false, true, {0x7FFFFFFFu}, 4},
    };
    for (const Case& c : cases) {
        Frames(3); // standing on the floor
        host.deliveries.clear();
        for (float& t : player->m_hud.m_fHitTimer)
            t = 0.0f;
        player->SetInvincible(c.invincible);
        player->SetFallingDamageState(c.damageOn);
        LandAfterFall(*player, c.height);
        Frames(1);
        EXPECT_EQ(Events(kEventFallDamage), c.events) << c.what;
        int lit = 0;
        for (float t : player->m_hud.m_fHitTimer)
            lit += t > 0.0f ? 1 : 0;
        EXPECT_EQ(lit, c.markers) << c.what;
        EXPECT_FALSE(player->m_stateFlags & CPlayerObject::PF_FALLING) << c.what;
    }
}

TEST_F(PlayerTest, ARealFallOntoTheFloorIsMeasuredFromWhereItBegan) {
    Place(CVector3(0.0f, 0.0f, kRestZ + 4.5f));
    Frames(90);
    EXPECT_NEAR(Position().z, kRestZ, 0.02f);
    EXPECT_EQ(Events(kEventFallDamage), std::vector<u32>{2});
    // The hard landing's foley: 18 twice, then 9 and 20.
    std::vector<int> codes;
    for (const shooter_test::STracedSound& e : shooter_test::SoundEventBed::SentWith("Mvmt_"))
        codes.push_back(e.tableIndex);
    const std::vector<int> landing = {18, 18, 9, 20};
    EXPECT_NE(std::search(codes.begin(), codes.end(), landing.begin(), landing.end()), codes.end());
}

TEST_F(PlayerTest, AirControlNeverPassesTheRunSpeed) {
    for (bool multiplayer : {false, true}) {
        g_bInMultiplayerMode = multiplayer ? 1 : 0;
        g_inputMgr.SetKeymap(0, &g_keymap); // a multiplayer device reads its own map
        const float cap = PHYS_RUNSPEED * (multiplayer ? MP_SPEED_SCALE : 1.0f);
        Place(CVector3(0.0f, -4.0f, 60.0f));
        player->m_localVelocity.Set(0, 0, 0);
        player->m_worldVelocity.Set(0, 0, 0);
        Hold(0, kFull, kFull); // forward and right: the diagonal would pass the cap
        float fastest = 0.0f;
        for (int i = 0; i < 40; ++i) {
            Frames(1);
            const CVector3 v = player->GetWorldLinearVelocity();
            fastest = std::max(fastest, std::sqrt(v.x * v.x + v.y * v.y));
        }
        EXPECT_LE(fastest, cap * 1.0001f) << "multiplayer " << multiplayer;
        EXPECT_GT(fastest, cap * 0.999f) << "air control reaches the cap, multiplayer " << multiplayer;
        Hold(0);
    }
}

TEST_F(PlayerTest, LaddersClimbByPitchAndAJumpLeavesThem) {
    struct Case {
        float pitch;
        s8 stick;
        float rate; // local z per tick
    } cases[] = {
        {-0.3f, kFull, 0.041708f},  // looking up, pushing forward: up
        {0.3f, kFull, -0.025025f},  // looking down, pushing forward: down
        {0.0f, kFull, -0.025025f},  // level counts as looking down
        {-0.3f, -kFull, -0.025025f}, // looking up, pulling back: down
    };
    for (const auto& c : cases) {
        Place(CVector3(0.0f, 0.0f, kRestZ + 1.0f));
        player->SetClimbingState(true);
        Hold(0, 0, c.stick);
        Frames(3);
        // The rate the pad gives this frame (the scene's sub-steps then add gravity in the air).
        player->m_pitch = c.pitch;
        player->BeginUpdate(1.0f);
        const float stick = std::fabs(static_cast<float>(g_inputMgr.GetValue(0, 6))) / 127.0f;
        EXPECT_NEAR(player->m_localVelocity.z, c.rate * stick, 1e-6f) << "pitch " << c.pitch << " stick " << int(c.stick);
    }
    Hold(PAD_BUTTON_Y);
    Frames(2);
    EXPECT_FALSE(player->m_stateFlags & CPlayerObject::PF_CLIMBING);
    Hold(0);
}

TEST_F(PlayerTest, AJumpLeavesTheFloorButNotWhileCrouched) {
    Frames(3);
    Hold(PAD_BUTTON_Y);
    Frames(1);
    Hold(0);
    Frames(8);
    EXPECT_EQ(Events(kEventJump).size(), 1u);
    EXPECT_GT(Position().z, kRestZ + 0.2f) << "in the air";
    Frames(60);
    EXPECT_NEAR(Position().z, kRestZ, 0.02f) << "back on the floor";

    Tap(PAD_BUTTON_B); // crouch
    Frames(30);
    host.deliveries.clear();
    const float crouchedZ = Position().z;
    Tap(PAD_BUTTON_Y);
    Frames(8);
    EXPECT_TRUE(Events(kEventJump).empty());
    EXPECT_NEAR(Position().z, crouchedZ, 0.01f);
}

TEST_F(PlayerTest, CrouchingKeepsTheEyeBetweenItsLimitsAndSlowsTheWalk) {
    Frames(3);
    Tap(PAD_BUTTON_B);
    Frames(40);
    EXPECT_TRUE(player->m_stateFlags & CPlayerObject::PF_CROUCHED);
    EXPECT_FLOAT_EQ(player->GetEyeHeight(), CPlayerObject::LOWEST_EYE_HEIGHT);
    EXPECT_TRUE(player->IsPlayerCrouching());
    Hold(0, 0, kFull);
    Frames(5);
    const CVector3 v = player->GetWorldLinearVelocity();
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), PHYS_RUNSPEED * 0.25f, 1e-4f);
    Hold(0);
    Frames(2);
    Tap(PAD_BUTTON_B);
    Frames(40);
    EXPECT_FALSE(player->m_stateFlags & CPlayerObject::PF_CROUCHED);
    EXPECT_FLOAT_EQ(player->GetEyeHeight(), CPlayerObject::STANDING_EYE_HEIGHT);
    EXPECT_FALSE(player->IsPlayerCrouching());
}

TEST_F(PlayerTest, StandingUpUnderALowCeilingBouncesBackToACrouch) {
    Frames(3);
    Tap(PAD_BUTTON_B);
    Frames(30);
    // Under the ceiling, crouched.
    Place(CVector3(-6.0f, 0.0f, kRestZ));
    Frames(5);
    ASSERT_TRUE(player->m_stateFlags & CPlayerObject::PF_CROUCHED);
    Tap(PAD_BUTTON_B);
    float highest = 0.0f;
    for (int i = 0; i < 40; ++i) {
        Frames(1);
        highest = std::max(highest, player->GetEyeHeight());
    }
    EXPECT_LT(highest + CPlayerObject::CAPSULE_RADIUS + kRestZ, ww::kCeilingZ + 0.05f) << "the head stays under it";
    EXPECT_TRUE(player->m_stateFlags & CPlayerObject::PF_CROUCHED) << "crouched again";
    EXPECT_FLOAT_EQ(player->GetEyeHeight(), CPlayerObject::LOWEST_EYE_HEIGHT);

    // With crouching forbidden the bounce only stops the rise.
    player->m_stateFlags2 &= ~CPlayerObject::PF2_CAN_CROUCH;
    Frames(40);
    EXPECT_FALSE(player->m_stateFlags & CPlayerObject::PF_CROUCHED);
    EXPECT_LT(player->GetEyeHeight() + CPlayerObject::CAPSULE_RADIUS + kRestZ, ww::kCeilingZ + 0.05f);
}

TEST_F(PlayerTest, TheMovementStateChangesOnlyWithTheSpeed) {
    Frames(3);
    host.deliveries.clear();
    Hold(0, 0, kFull);
    Frames(20); // running at a constant speed: one event
    Hold(0, 0, 64);
    Frames(20); // about half the run speed: walking
    Hold(0, 0, 8);
    Frames(20); // below a tenth: standing
    Hold(0);
    Frames(20);
    EXPECT_EQ(Events(kEventMovementState), (std::vector<u32>{2, 1, 0}));
    EXPECT_EQ(player->GetMovementState(), 0);
}

TEST_F(PlayerTest, ALedgeOverNothingRefusesTheStep) {
    Place(CVector3(0.0f, ww::kFloorHalf - 1.0f, kRestZ));
    Hold(0, 0, kFull);
    Frames(120);
    const CVector3 p = Position();
    EXPECT_LE(p.y, ww::kFloorHalf + 0.001f) << "the reference point never leaves the floor";
    EXPECT_GT(p.y, ww::kFloorHalf - 0.1f) << "it walks up to the edge";
    EXPECT_NEAR(p.z, kRestZ, 0.02f);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    Hold(0);
}

// A soldier (or bot) stand-in: a capsule standing still beside the player.
template <class Character> class StandIn : public Character {
public:
    explicit StandIn(const CVector3& feet)
        : m_capsule(CVector3(feet.x, feet.y, feet.z + 0.4f), CVector3(feet.x, feet.y, feet.z + 1.5f), 0.4f) {
        this->SetExtents(feet.x - 0.4f, feet.x + 0.4f, feet.y - 0.4f, feet.y + 0.4f);
    }
    EClsnId GetCollisionId() const override { return CLSN_SOLDIER; }
    IVolume* GetWorldBoundingVolume(ISceneNode::EVolumeType) const override {
        return const_cast<CVolCapsule*>(&m_capsule);
    }
    void AttemptUpdate(float) override {}
    void CommitUpdate() override {}
    bool Constrain(float) override { return true; }
    void BeginUpdate(float) override {}
    void PostUpdate(float) override {}

private:
    CVolCapsule m_capsule;
};

using SoldierStandIn = StandIn<CSoldierObject>;

TEST_F(PlayerTest, ASoldierDoesNotPushAPlayerStandingStill) {
    Frames(3);
    SoldierStandIn soldier(CVector3(0.5f, 0.0f, ww::kFloorZ)); // overlapping the player's capsule
    g_scene.Add(soldier);
    Frames(10);
    EXPECT_NEAR(Position().x, 0.0f, 1e-4f) << "standing still: not pushed";
    Hold(0, -kFull, 0); // moving: the soldier is an obstacle again
    Frames(1);
    Hold(0);
    Frames(10);
    EXPECT_LT(Position().x, -0.1f);
    g_scene.Remove(soldier);
    Frames(1);
}

TEST_F(PlayerTest, WallAndFloorHoldAtEveryFrameLength) {
    for (float dt : {1.0f, 2.5f, 6.0f}) {
        Place(CVector3(ww::kWallX - 2.0f, 0.0f, kRestZ));
        Hold(0, kFull, 0); // strafe right into the wall x = 6
        for (float t = 0; t < 240.0f; t += dt)
            Frames(1, dt);
        const CVector3 p = Position();
        EXPECT_NEAR(p.x, ww::kWallX - CPlayerObject::CAPSULE_RADIUS, 0.02f) << "dt " << dt;
        EXPECT_NEAR(p.z, kRestZ, 0.02f) << "dt " << dt;
        EXPECT_NEAR(p.y, 0.0f, 0.01f) << "dt " << dt;
        Hold(0);
        Frames(2, dt);
    }
}

TEST_F(PlayerTest, FootstepsAndLandingsSendTheirFoleyCodes) {
    player->m_surfaceSound = 0; // counts as 40
    struct Step {
        bool onGround, jumped;
        float fall;
        float speed; // world speed along y
        std::vector<int> codes;
    } steps[] = {
        {true, true, 0.0f, 0.0f, {0}},                            // jump
        {true, false, 2.0f, 0.0f, {9, 20}},                       // a soft landing: its countdown of 1 ends
        {true, false, 0.0f, 0.0f, {}},                            //
        {true, false, 5.0f, 0.0f, {18, 18, 9, 20}},               // a hard landing
        {true, false, 0.0f, PHYS_RUNSPEED, {8}},                  // the first step of a run
        {true, false, 0.0f, PHYS_RUNSPEED * 0.5f, {}},            // its timer runs
        {true, false, 0.0f, 0.0f, {4}},                           // stopping closes the step
        {true, false, 0.0f, 0.0f, {}},                            // standing: nothing
    };
    int i = 0;
    for (const Step& s : steps) {
        shooter_test::SoundEventBed::Sent().clear();
        player->m_worldVelocity.Set(0.0f, s.speed, 0.0f);
        player->PlaySounds(s.onGround, s.jumped, s.fall, 1.0f);
        std::vector<int> codes;
        for (const shooter_test::STracedSound& e : shooter_test::SoundEventBed::SentWith("Mvmt_")) {
            codes.push_back(e.tableIndex);
            EXPECT_EQ(e.surface, CPlayerObject::DEFAULT_SURFACE_SOUND);
            EXPECT_NE(e.handle, 0u) << "the player's own step plays";
            EXPECT_FALSE(e.hasEmitter) << "the player's own sounds have no emitter";
        }
        EXPECT_EQ(codes, s.codes) << "step " << i;
        ++i;
    }
}

// In multiplayer the body others see takes the floor's sound as well.
TEST_F(PlayerTest, TheFloorGivesItsSurfaceSound) {
    CAnimatedPlayer body;
    player->m_pAnimatedPlayer = &body;
    for (bool multiplayer : {false, true}) {
        g_bInMultiplayerMode = multiplayer ? 1 : 0;
        body.m_footstepSurface = CSoldierObject::kDefaultFootstepSurface;
        player->m_surfaceSound = 0;
        Frames(5);
        EXPECT_EQ(player->m_surfaceSound, ww::kFloorSound);
        EXPECT_EQ(body.m_footstepSurface,
                  multiplayer ? ww::kFloorSound : CSoldierObject::kDefaultFootstepSurface);
    }
    g_bInMultiplayerMode = 0;
    player->m_pAnimatedPlayer = nullptr;
}

// In multiplayer a bot whose state value is 0 (inactive) is no contact at all: nothing touches.
TEST_F(PlayerTest, AnInactiveBotIsNoContactInMultiplayer) {
    StandIn<CBotObject> bot(CVector3(0.5f, 0.0f, ww::kFloorZ));
    CCollision contact;
    contact.SetNodes(player, &bot);
    const struct {
        bool multiplayer;
        int state;
        bool touched;
    } cases[] = {{true, 0, false}, {true, 1, true}, {false, 0, true}};
    for (const auto& c : cases) {
        g_bInMultiplayerMode = c.multiplayer ? 1 : 0;
        bot.m_eState = static_cast<eBotState>(c.state);
        player->m_stateFlags &= ~CPlayerObject::PF_TOUCHED;
        player->OnCollision(contact);
        EXPECT_EQ((player->m_stateFlags & CPlayerObject::PF_TOUCHED) != 0, c.touched)
            << "multiplayer " << c.multiplayer << ", state " << c.state;
    }
    g_bInMultiplayerMode = 0;
}

// A step that leaves the world puts the player back where it stood. The grounded flag is set before
// the move is rebuilt there, and the rebuilt move clears it with the step's other contact flags.
TEST_F(PlayerTest, ARefusedStepIsRebuiltAfterTheGroundedFlag) {
    Frames(3);
    const CVector3 stood = Position();
    CMatrix over;
    over.GetSlot(0);
    over.SetPos(CVector3(1000.0f, 1000.0f, kRestZ)); // nothing below
    player->m_tmLocalToWorld = over;
    player->m_stateFlags &= ~CPlayerObject::PF_GROUNDED;
    player->CommitUpdate();
    EXPECT_NEAR(Position().x, stood.x, 1e-6f);
    EXPECT_NEAR(Position().y, stood.y, 1e-6f);
    EXPECT_FALSE(player->m_stateFlags & CPlayerObject::PF_GROUNDED);
}

// The first-person weapons are not in the frame protocol: the player runs their light-volume
// transitions with its own frame time.
TEST_F(PlayerTest, TheWeaponsLightVolumeTransitionsRunWithThePlayersFrame) {
    CPlayerWeaponObject weapon;
    BPDLightVolume volume{};
    weapon.EnterLightVolume(&volume);
    ASSERT_FLOAT_EQ(weapon.m_lightVolumes.GetRemaining(), CLightVolumeManager::DEFAULT_DURATION);
    player->m_weaponIds.emplace(1u, &weapon);
    Frames(1, 2.5f);
    EXPECT_FLOAT_EQ(weapon.m_lightVolumes.GetRemaining(), CLightVolumeManager::DEFAULT_DURATION - 2.5f);
    player->m_weaponIds.clear();
}

// A multiplayer frame drawn in the player's own viewport leaves its view-projection matrix with the
// player; other viewports and single-player frames do not.
TEST_F(PlayerTest, AMultiplayerDrawOfItsOwnViewportKeepsTheViewProjection) {
    CCamera camera;
    CMatrix eye;
    eye.GetSlot(0);
    eye.SetPos(CVector3(1.0f, 2.0f, 3.0f));
    camera.SetTMLocalToWorld(eye);
    camera.SetPerspective(0.6f, 0.45f);
    camera.AttemptUpdate(1.0f);
    CViewport own(0.0f, 0.0f, 320.0f, 224.0f, 1), other(320.0f, 0.0f, 640.0f, 224.0f, 2);
    player->m_viewportIndex = 1;
    const struct {
        bool multiplayer;
        CViewport* viewport;
        bool stored;
    } cases[] = {{true, &own, true}, {true, &other, false}, {false, &own, false}};
    for (const auto& c : cases) {
        g_bInMultiplayerMode = c.multiplayer ? 1 : 0;
        player->m_tmViewProjection.GetSlot(0);
        shooter_test::NullDrawContext context(camera, *c.viewport, g_screen);
        context.InitCommands();
        player->Draw(context);
        const bool stored =
            std::equal(std::begin(player->m_tmViewProjection.m), std::end(player->m_tmViewProjection.m),
                       std::begin(context.GetTMWorldToClip().m));
        EXPECT_EQ(stored, c.stored) << "multiplayer " << c.multiplayer << ", viewport "
                                    << c.viewport->m_index;
    }
    g_bInMultiplayerMode = 0;
}

// A player riding a carrier: the carrier moved after the game loop's camera pass, so the commit
// places the view again, with the fire line of the weapon in hand and of the grenade (these not
// while the weapon is hidden).
TEST_F(PlayerTest, ARidingPlayersCommitPlacesItsViewWeaponAndGrenade) {
    CWeapon gun, grenade;
    CPlayerWeaponObject weapon;
    weapon.m_pPlayer = player;
    weapon.m_pWeapon = &gun;
    player->m_pCurrentWeapon = &weapon;
    player->m_pGrenade = &grenade;
    player->m_stateFlags |= CPlayerObject::PF_ATTACHED;
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "weapon hidden" : "weapon shown");
        if (hidden) player->m_stateFlags2 |= CPlayerObject::PF2_WEAPON_HIDDEN;
        CMatrix seat;
        seat.GetSlot(0);
        seat.SetPos(CVector3(3.0f, hidden ? 5.0f : 4.0f, kRestZ + 1.0f));
        player->m_tmLocalToWorld = seat;
        const CVector3 none(0.0f, 0.0f, 0.0f);
        gun.SetFireOrigin(none);
        grenade.SetFireOrigin(none);
        player->CommitUpdate();
        CMatrix view;
        view.Multiply(player->m_tmCameraOffset, seat);
        CVector3 at, gunAt, grenadeAt;
        player->m_camera.GetPosition(at);
        EXPECT_NEAR((at - view.GetPos()).Length(), 0.0f, 1e-5f);
        EXPECT_NEAR(player->m_camera.GetHFOV(), 2.0f * player->m_fieldOfView * GAMELOOP_DEGREES_TO_RADIANS,
                    1e-5f);
        gun.GetPosition(gunAt);
        grenade.GetPosition(grenadeAt);
        EXPECT_NEAR((gunAt - (hidden ? none : at)).Length(), 0.0f, 1e-5f);
        EXPECT_NEAR((grenadeAt - (hidden ? none : at)).Length(), 0.0f, 1e-5f);
    }
    player->m_stateFlags &= ~CPlayerObject::PF_ATTACHED;
    player->m_stateFlags2 &= ~CPlayerObject::PF2_WEAPON_HIDDEN;
    player->m_pCurrentWeapon = nullptr;
    player->m_pGrenade = nullptr;
}

} // namespace
