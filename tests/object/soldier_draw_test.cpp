// Soldiers: drawing (team flags, the invisible-soldiers cheat, the shadow), the save-point record,
// and the player's body (leg turning, its values, never drawn in its own player's view).

#include "tests/object/soldier_fixture.h"

#include "source/object/staticobject.h"

#include "source/UserInterface/headsupdisplay.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/viewport.h"
#include "source/game_logic/savedata.h"
#include "source/gfx/sprite.h"
#include "source/object/playerobject.h"
#include "source/screen.h"
#include "source/staticmesh/staticmesh.h"
#include "source/weapons/weapon.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/null_draw_context.h"
#include "tools/objects/soldier_record.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace soldier_draw_test {

using object_test::SoldierFixture;

constexpr float kDegree = 3.14159265f / 180.0f;

class SoldierDrawTest : public SoldierFixture {
protected:
    void SetUp() override {
        SoldierFixture::SetUp();
        // The team icons and the match's end are the HUD's: none until a test sets them.
        g_pAlliedIcon = g_pJapaneseIcon = nullptr;
        g_bMPEndLevel = 0;
        // Both values are half angles, and the vertical one is three quarters of the horizontal:
        // 35 times 0.75 is 26.25. The zoomed cases below keep the same ratio.
        camera.SetPerspective(35.0f * kDegree, 26.25f * kDegree);
        // The context is built on the fixture's camera and viewport, which are declared before it
        // and so outlive it.
        context = std::make_unique<shooter_test::NullDrawContext>(camera, viewport, g_screen);
        context->InitCommands();
    }
    void TearDown() override {
        // A test may point an icon at a sprite of its own that ends with the test, so the globals
        // are cleared before anything else can use them.
        g_pAlliedIcon = g_pJapaneseIcon = nullptr;
        g_bMPEndLevel = 0;
        SoldierFixture::TearDown();
    }
    // The camera `distance` units behind the soldier's flag, looking along +y.
    void CameraBack(float distance) {
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(CVector3(0, -distance, 1.8f));
        camera.SetTMLocalToWorld(m);
    }

    CCamera camera;
    CViewport viewport;
    std::unique_ptr<shooter_test::NullDrawContext> context;
};

TEST_F(SoldierDrawTest, TheTeamFlagFadesInWithTheScaledDistance) {
    const struct {
        float d;
        int alpha;
    } cases[] = {{1.0f, -1}, {1.49f, -1}, {1.5f, 0}, {5.0f, 137}, {8.0f, 254}, {8.01f, 255}, {20.0f, 255}, {std::nanf(""), -1}};
    // Below 1.5 there is no flag, shown as -1, and above 8 it is opaque. In between the alpha
    // rises with distance: 5 lies 3.5 into a span of 6.5, about 0.54, and that share of 255 is
    // 137. A distance that is not a number gives no flag.
    for (const auto& c : cases) EXPECT_EQ(CSoldierObject::TeamFlagAlpha(c.d), c.alpha) << c.d;

    // A sprite without a shape is enough here: the test counts flag draws and reads the alpha, not
    // pixels.
    CSprite allied(static_cast<ShapeFile*>(nullptr));
    g_pAlliedIcon = &allied;
    g_bInMultiplayerMode = 1;
    soldier->m_mpTeam = 0;
    const struct {
        float distance;
        float halfAngle; // degrees
        int alpha;       // -1: no flag
    } draws[] = {{5.0f, 35.0f, 137}, {1.0f, 35.0f, -1}, {12.0f, 35.0f, 255}, {10.0f, 19.29f, 137}};
    for (const auto& d : draws) {
        CameraBack(d.distance);
        // Zooming in makes the flag count as nearer. The tangent of 19.29 degrees is 0.35 and that
        // of 35 degrees 0.70, so 10 units count as 5 and the alpha is 137, as in the first row.
        camera.SetPerspective(d.halfAngle * kDegree, d.halfAngle * 0.75f * kDegree);
        // Reset before each draw, so an alpha left from the row before cannot pass for this one.
        soldier->m_lastFlagAlpha = -1;
        const int before = soldier->m_flagDraws;
        soldier->DrawTeamFlag(*context);
        EXPECT_EQ(soldier->m_flagDraws - before, d.alpha < 0 ? 0 : 1) << d.distance;
        if (d.alpha >= 0) {
            EXPECT_NEAR(soldier->m_lastFlagAlpha, d.alpha, 1) << d.distance << " zoomed " << d.halfAngle;
        }
    }
    // The other team has no icon loaded, and a soldier without a team has none at all.
    const int before = soldier->m_flagDraws;
    CameraBack(5.0f);
    camera.SetPerspective(35.0f * kDegree, 26.25f * kDegree);
    soldier->m_mpTeam = 1;
    soldier->DrawTeamFlag(*context);
    soldier->m_mpTeam = -1;
    soldier->DrawTeamFlag(*context);
    // The last of the three draws has a team with an icon and a distance that gives a flag, so
    // only the end of the match can hold it back.
    g_bMPEndLevel = 1;
    soldier->m_mpTeam = 0;
    soldier->DrawTeamFlag(*context);
    EXPECT_EQ(soldier->m_flagDraws, before);
}

// A hand weapon put aside (a bot on a mounted gun, a player's body on one) is neither placed nor
// drawn until it is put back; nothing held at a point changes nothing.
TEST_F(SoldierDrawTest, AnAttachmentPutAsideIsNotPlacedUntilPutBack) {
    // Draw needs this mark before it places anything held; without it Draw only reports the
    // missing animation, as the cheat test below shows.
    soldier->m_animUpdated = 1;
    CStaticObject rifle;
    char hand[] = "rt_hand";
    EXPECT_FALSE(soldier->SetAttachPointActive(hand, false)) << "nothing held there";
    ASSERT_TRUE(soldier->AttachObject(&rifle, hand, 0));
    EXPECT_TRUE(soldier->IsAttachPointActive(CSoldierObject::kRightHandPoint));
    CMatrix away;
    away.GetSlot(0);
    away.SetPos(CVector3(0.0f, 0.0f, -100.0f));
    // Moves the rifle 100 units down before each draw. It can be above -50 afterwards only if the
    // draw placed it at the hand, so an earlier placement cannot be mistaken for a new one.
    auto placed = [&] {
        rifle.SetTMLocalToWorld(away);
        context->InitCommands();
        soldier->Draw(*context);
        CMatrix m;
        rifle.GetTMLocalToWorld(m);
        return m.GetPos().z > -50.0f;
    };
    EXPECT_TRUE(placed()) << "held: it follows the hand";
    // The name is given in capitals, though the rifle was attached under small letters: points are
    // found without regard to case. The call further down names the same point by its number.
    ASSERT_TRUE(soldier->SetAttachPointActive("RT_HAND", false));
    EXPECT_FALSE(soldier->IsAttachPointActive(CSoldierObject::kRightHandPoint));
    EXPECT_FALSE(placed()) << "put aside";
    EXPECT_EQ(soldier->GetAttachedObjectAt(hand), &rifle) << "still held";
    ASSERT_TRUE(soldier->SetAttachPointActive(CSoldierObject::kRightHandPoint, true));
    EXPECT_TRUE(placed()) << "back in the hand";
    // The rifle is a local of this test, so it is taken off the soldier before it goes out of
    // scope.
    EXPECT_EQ(soldier->DetachObjectAt(hand), &rifle);
}

TEST_F(SoldierDrawTest, ACheatHidesBodyAndFlagButNotAttachmentsAndShadow) {
    // Before the first animation update only the flag could be queued.
    soldier->Draw(*context);
    EXPECT_EQ(Said("CSoldierObject::Draw(): animation for 0x"), 1u);
    EXPECT_FLOAT_EQ(soldier->m_shadow.m_alphaScale, 1.0f) << "no shadow drawn";

    soldier->m_animUpdated = 1;
    soldier->m_fadeManager.StartFadeOut(1.0f, 0.5f);
    soldier->m_fadeManager.Update(1.0f); // half a second after the delay
    soldier->Draw(*context);
    EXPECT_FLOAT_EQ(soldier->m_shadow.m_alphaScale, soldier->m_fadeManager.GetShadowAlphaScale())
        << "the shadow fades with the soldier";
    // Without this check the comparison above would also pass if the fade had not begun and both
    // scales were still 1.
    EXPECT_LT(soldier->m_shadow.m_alphaScale, 1.0f);

    // The cheat: the flag (even for a teammate) is not queued; attachments, flashes and the shadow are.
    CStaticMesh mesh;
    ASSERT_TRUE(soldier->AttachMesh(&mesh, "rt_hand"));
    g_cheats.m_flags[CHEAT_INVISIBLE_SOLDIERS] = 1;
    ASSERT_TRUE(g_cheats.IsOn(CHEAT_INVISIBLE_SOLDIERS));
    // Starts the command counts again, so the bins checked below hold only what is drawn with the
    // cheat on.
    context->InitCommands();
    // The shadow's scale is put back to 1, so a lower value after the draw shows that the shadow
    // was drawn in this call.
    soldier->m_shadow.m_alphaScale = 1.0f;
    soldier->Draw(*context);
    EXPECT_EQ(context->GetCommandCount(RENDER_BIN_TRANSLUCENT), 0u);
    EXPECT_EQ(context->GetCommandCount(RENDER_BIN_ANIMATED), 0u);
    EXPECT_LT(soldier->m_shadow.m_alphaScale, 1.0f) << "the shadow is still drawn";
}

// --- the save-point record ------------------------------------------------------------------------

class SoldierSaveTest : public SoldierFixture {
protected:
    void SetUp() override {
        SoldierFixture::SetUp();
        area.assign(BitBuffer::BYTES, 0);
    }
    void TearDown() override {
        // A test that stops early could leave the global mode on reading or writing, so it is set
        // to idle here as well.
        g_GameSettings.m_serializeMode = SERIALIZE_IDLE;
        // The trigger object is a local of the test that sets it, so the script must not keep its
        // address.
        script->m_pTriggerObject = nullptr;
        SoldierFixture::TearDown();
    }
    // Saving and loading go through the same SerializeSaveData; the global mode picks the
    // direction. It has to be set before that call, with the buffer opened before and closed after
    // it.
    void Save() {
        BitBuffer buffer(area.data());
        g_GameSettings.m_serializeMode = SERIALIZE_WRITING;
        buffer.SaveBegin();
        soldier->SerializeSaveData();
        buffer.SaveEnd();
        g_GameSettings.m_serializeMode = SERIALIZE_IDLE;
    }
    void Load() {
        BitBuffer buffer(area.data());
        g_GameSettings.m_serializeMode = SERIALIZE_READING;
        buffer.LoadBegin();
        soldier->SerializeSaveData();
        buffer.LoadEnd();
        g_GameSettings.m_serializeMode = SERIALIZE_IDLE;
    }
    // A record from the writer: no gag, standing at `at`, no weapon or prop, every behaviour on.
    void Compose(unsigned collisionId, unsigned team, const CVector3& at = CVector3(1, 1, 0)) {
        tools::objects::SoldierRecord r;
        r.collisionId = collisionId;
        r.team = team;
        r.x = at.x;
        r.y = at.y;
        r.z = at.z;
        area = tools::objects::WriteSoldierRecord(r);
    }
    void Place(const CVector3& at, float yaw) {
        soldier->SetPosition(COORD3{at.x, at.y, at.z});
        soldier->SetRotation(yaw);
    }

    std::vector<u8> area;
};

TEST_F(SoldierSaveTest, ARoundTripComesBackAtTheGagPoseOrWhereItStood) {
    // Two behaviours are registered so that one can be switched off and the other left on. The
    // record then has to bring back each state separately.
    shooter_test::FakeBehavior gun(BEHAVIOR_MOUNTED_MACHINE_GUN), cover(BEHAVIOR_COVER_POINT);
    ai.AddBehaviorToList(AI_STATE_ALERT, &gun);
    ai.AddBehaviorToList(AI_STATE_ALERT, &cover);
    for (bool gag : {true, false}) {
        RealWord(0, 2.5f);
        Word(10, 0xDEADBEEFu);
        Word(11, gag ? 1u : 0u);
        Word(12, 77);
        Word(13, 200);
        Word(15, 5);
        Word(14, 0);
        Place(CVector3(1, 2, 3), 0.5f);
        soldier->SetCurrentGag(9, 0); // stores the gag pose where it stands
        // Written again after SetCurrentGag, so the pass without a gag really saves without one
        // although a gag was set a moment before.
        Word(11, gag ? 1u : 0u);
        // The gag pose and the place where the soldier stands now differ in position and yaw, so
        // the result shows which of the two was saved.
        Place(CVector3(5, 6, 7), 1.0f); // then walks on
        soldier->m_canBePushed = 0;
        soldier->SetCollisionId(static_cast<EClsnId>(13));
        ai.DisableBehavior(BEHAVIOR_MOUNTED_MACHINE_GUN);
        ai.SetTeam(1);
        Save();

        // Every value checked later is overwritten with something else first, so it can be right
        // only if the load brought it back.
        for (int w : {0, 10, 12, 13, 15}) Word(w, 0);
        Place(CVector3(-9, -9, -9), -2.0f);
        soldier->m_canBePushed = 1;
        soldier->SetCollisionId(static_cast<EClsnId>(2));
        ai.EnableBehavior(BEHAVIOR_MOUNTED_MACHINE_GUN);
        ai.SetTeam(0);
        Load();

        const CVector3 expected = gag ? CVector3(1, 2, 3) : CVector3(5, 6, 7);
        const CVector3 at = soldier->m_tmLocalToWorld.GetPos();
        EXPECT_NEAR(at.x, expected.x, 1e-5f) << gag;
        EXPECT_NEAR(at.z, expected.z, 1e-5f) << gag;
        EXPECT_NEAR(soldier->GetYaw(), gag ? 0.5f : 1.0f, 1e-5f) << gag;
        EXPECT_EQ(std::bit_cast<float>(Word(0)), 2.5f);
        EXPECT_EQ(Word(10), 0xDEADBEEFu);
        // With a gag, word 12 returns as 9, the id given to SetCurrentGag, and not the 77 written
        // before it. Without one it keeps the 0 it was cleared to.
        EXPECT_EQ(Word(12), gag ? 9u : 0u) << "the gag words travel only with a gag";
        EXPECT_EQ(Word(13), 0u);
        EXPECT_EQ(Word(15), gag ? 5u : 0u);
        EXPECT_EQ(Word(14), 1u) << "marked as restored";
        EXPECT_EQ(soldier->m_canBePushed, 0);
        EXPECT_EQ(static_cast<int>(soldier->GetCollisionId()), 13);
        EXPECT_FALSE(ai.IsBehaviorEnabled(BEHAVIOR_MOUNTED_MACHINE_GUN));
        EXPECT_TRUE(ai.IsBehaviorEnabled(BEHAVIOR_COVER_POINT));
        EXPECT_EQ(ai.GetTeam(), 1);
    }
}

TEST_F(SoldierSaveTest, AChangedTeamIsAnnouncedAndCardValuesAreChecked) {
    TriggerObject trigger;
    shooter_test::FlexTrigger placed(trigger);
    // The trigger gives the soldier team 1. A load compares with this value and raises the event
    // only for a different team: team 1 stays silent, team 2 gives event 377 with 2 as its data.
    placed.SetInt("Team", 1);
    script->m_pTriggerObject = &trigger;

    ai.SetTeam(1);
    Save();
    Load();
    EXPECT_TRUE(Events().empty()) << "the team the trigger gave";
    ai.SetTeam(2);
    Save();
    Load();
    EXPECT_EQ(Events(), (std::vector<std::pair<uint16_t, uint32_t>>{{377, 2}}));

    // From the card: 255 is "no id"; another id above 44 or a team above 2 keeps the current one.
    soldier->SetCollisionId(static_cast<EClsnId>(2));
    Compose(255, 1);
    Load();
    EXPECT_EQ(static_cast<int>(soldier->GetCollisionId()), -1);
    // The first record left the id at -1, so it is set to 2 again to show that the next one leaves
    // it unchanged.
    soldier->SetCollisionId(static_cast<EClsnId>(2));
    // Both values are out of range, 50 above 44 and 6 above 2. Each is refused with a message of
    // its own, and the rest of the record still loads.
    Compose(50, 6);
    Load();
    EXPECT_EQ(static_cast<int>(soldier->GetCollisionId()), 2);
    EXPECT_EQ(ai.GetTeam(), 1) << "the team of the record before";
    EXPECT_EQ(Said("collision id 50 is not a game id"), 1u);
    EXPECT_EQ(Said("AI team 6 is not a team"), 1u);
    // Reading the events also empties the list, so this call throws away what the two records
    // raised.
    Events();

    // A position that is not a number leaves the soldier where it is.
    Place(CVector3(4, 4, 4), 0.0f);
    Compose(2, 1, CVector3(std::nanf(""), 0, 0));
    Load();
    EXPECT_EQ(soldier->m_tmLocalToWorld.GetPos().x, 4.0f);
}

// --- the player's body ------------------------------------------------------------------------------

class AnimatedPlayerTest : public SoldierFixture {
protected:
    void SetUp() override {
        SoldierFixture::SetUp();
        body = Make<CAnimatedPlayer>();
        ASSERT_NE(body, nullptr);
        player = std::make_unique<CPlayerObject>();
        body->SetPlayer(player.get());
        body->SetScript(script);
        // Discards the events of making and binding the body, so each test starts from an empty
        // list.
        Events();
    }
    void TearDown() override {
        // The body lets go of the player first, because the base teardown runs while both exist
        // and the player is freed last.
        body->SetPlayer(nullptr);
        SoldierFixture::TearDown();
        player.reset();
    }
    void Heading(float degrees) { player->m_heading = degrees * kDegree; }
    // Runs one update at a time and gathers the event numbers in order, leaving out their data. An
    // empty result means that no turn began or ended in these ticks.
    std::vector<uint16_t> Tick(int ticks = 1) {
        std::vector<uint16_t> out;
        for (int i = 0; i < ticks; ++i) {
            body->PostUpdate(1.0f);
            for (const auto& [event, data] : Events()) out.push_back(event);
        }
        return out;
    }

    CAnimatedPlayer* body = nullptr;
    std::unique_ptr<CPlayerObject> player;
};

TEST_F(AnimatedPlayerTest, TheLegsFollowTheHeadingWithAtMostFortyFiveDegreesOfLag) {
    EXPECT_EQ(static_cast<int>(body->GetCollisionId()), 29);
    EXPECT_EQ(body->m_mmgWeapon, nullptr);
    EXPECT_TRUE(body->m_aimModifier.IsEnabled()) << "the body aims from the start";
    EXPECT_FALSE(body->m_lookAtModifier.IsReady()) << "and has no look-at";

    Heading(30.0f);
    EXPECT_TRUE(Tick(5).empty()) << "a small turn moves only the upper body";
    EXPECT_EQ(body->m_bodyHeading, 0.0f);

    // The lag would be 60 degrees, so the legs jump to 15, which leaves 45, and turn on from
    // there. Event 299 marks the start of the turn.
    Heading(60.0f);
    EXPECT_EQ(Tick(), (std::vector<uint16_t>{299}));
    EXPECT_NEAR(body->m_bodyHeading, (15.0f + 2.25f) * kDegree, 1e-4f) << "caught up to 45 degrees, then a tick";
    // 2.25 degrees a tick for the 42.75 left: 19 ticks to arrive, then 300 once past it.
    EXPECT_TRUE(Tick(18).empty());
    int ticks = 18;
    std::vector<uint16_t> events;
    // The limit of 30 keeps a turn that does not end from hanging the test; the range check below
    // then fails instead.
    while (events.empty() && ticks < 30) {
        events = Tick();
        ++ticks;
    }
    EXPECT_EQ(events, (std::vector<uint16_t>{300}));
    // Either 19 or 20 ticks will do, because adding 2.25 degrees in floating point may stop just
    // short of the target.
    EXPECT_GE(ticks, 19);
    EXPECT_LE(ticks, 20);
    // Compared exactly: at the end of a turn the heading is copied from the player, not left at
    // the sum of the steps.
    EXPECT_EQ(body->m_bodyHeading, player->m_heading);
    CVector3 front = body->m_tmLocalToWorld.GetFront();
    CMatrix expected;
    expected.BuildRotZ(player->m_heading);
    EXPECT_NEAR(front.x, expected.GetFront().x, 1e-5f);

    // Walking during a turn ends it at once.
    Heading(-10.0f);
    // From 60 to -10 is a turn of 70 degrees, past the 45 allowed, so a new turn starts in the
    // other direction.
    EXPECT_EQ(Tick(), (std::vector<uint16_t>{299}));
    body->SetFlocoParams(1.0f, 2);
    EXPECT_EQ(Tick(), (std::vector<uint16_t>{300}));
    EXPECT_EQ(body->m_bodyHeading, player->m_heading);
}

TEST_F(AnimatedPlayerTest, ValuesFollowTheirCaseRulesAndTheBodyHidesFromItsPlayer) {
    body->SetFlocoParams(0.0f, 3);
    // The pitch value is the angle over 45 degrees with its sign turned: 0.5 / 0.7854 gives
    // -0.63662. The heading of -2 radians is past the limit, so the yaw value stops at 1.
    player->m_pitch = 0.5f;
    player->m_heading = -2.0f;
    const struct {
        const char* name;
        float value;
    } cases[] = {
        {"MoveType", 3.0f},   {"movetype", 0.0f},     {"PostureType", 1.0f}, {"POSTURETYPE", 1.0f},
        {"WeaponType", 1.0f}, {"weapontype", 0.0f},   {"pitch", -0.63662f},  {"YAW", 1.0f},
        {"TurnDir", 1.0f},    {"Speed", 0.0f},
    };
    // Some names must match in case and give 0 otherwise, as MoveType and WeaponType do, while
    // PostureType is found in capitals too.
    for (const auto& c : cases) EXPECT_NEAR(body->GetValue(c.name), c.value, 1e-4f) << c.name;

    CCamera camera;
    // The body tells its own player's view by the viewport index alone, so the two viewports
    // differ in nothing else.
    CViewport own(0, 0, 1, 1, player->m_viewportIndex);
    CViewport other(0, 0, 1, 1, player->m_viewportIndex + 1);
    body->m_animUpdated = 1;
    body->m_shadowAlpha = 0.5f;
    // The scale starts at 1 and the shadow alpha at 0.5. A draw that goes through leaves 0.5 in
    // the scale, and one that is skipped leaves 1.
    body->m_shadow.m_alphaScale = 1.0f;
    shooter_test::NullDrawContext mine(camera, own, g_screen);
    mine.InitCommands();
    body->Draw(mine);
    EXPECT_FLOAT_EQ(body->m_shadow.m_alphaScale, 1.0f) << "never in its own player's view";
    shooter_test::NullDrawContext theirs(camera, other, g_screen);
    theirs.InitCommands();
    body->Draw(theirs);
    EXPECT_FLOAT_EQ(body->m_shadow.m_alphaScale, 0.5f);
}

TEST_F(AnimatedPlayerTest, TheBodyFollowsThePlayerWithItsDirectionCode) {
    g_bInMultiplayerMode = 1;
    player->m_pAnimatedPlayer = body;
    player->m_tmLocalToWorld.GetSlot(0);
    player->m_bodyCommitPosition = CVector3();
    const struct {
        CVector3 move;
        int code;
    } cases[] = {
        {CVector3(0, 0.5f, 0), 1},    {CVector3(0, -0.5f, 0), 4}, {CVector3(0.5f, 0, 0), 2},
        {CVector3(-0.5f, 0, 0), 3},   {CVector3(0.3f, 0.5f, 0), 1}, {CVector3(0.001f, 0, 0), 0},
    };
    CVector3 at;
    for (const auto& c : cases) {
        // The moves add up, because speed and direction are measured from the position of the last
        // commit and not from the origin.
        at = at + c.move;
        player->m_tmLocalToWorld.SetPos(at + CVector3(0, 0, 2.0f));
        player->CommitUpdate();
        // Both start at -1, a value no row expects, so a call that filled in nothing would fail
        // the checks.
        float speed = -1.0f;
        int code = -1;
        body->GetFlocoParams(speed, code);
        // The larger part of the move decides: 0.5 forwards beats 0.3 sideways and gives 1. A move
        // of 0.001 is too small for a direction and gives 0, though its speed is still reported.
        EXPECT_EQ(code, c.code) << c.move.x << "," << c.move.y;
        EXPECT_NEAR(speed, c.move.Length(), 1e-5f);
        EXPECT_NEAR(body->m_tmLocalToWorld.GetPos().z, 1.6f, 1e-5f) << "0.4 below the player";
    }
    player->m_stateFlags |= CPlayerObject::PF_ATTACHED;
    // The player is moved a full unit, so a speed of 0 can come only from the attached flag and
    // not from standing still.
    player->m_tmLocalToWorld.SetPos(at + CVector3(1, 0, 2.0f));
    player->UpdateBody();
    float speed = -1.0f;
    int code = -1;
    body->GetFlocoParams(speed, code);
    EXPECT_EQ(speed, 0.0f) << "attached players report standing";
    EXPECT_EQ(code, 0);
    player->m_pAnimatedPlayer = nullptr;
}

TEST_F(AnimatedPlayerTest, WeaponSlotsAreFoundByName) {
    CWeapon a, b, c;
    a.m_crc = 11;
    b.m_crc = 22;
    c.m_crc = 22;
    body->m_weapons[2] = &b;
    body->m_weapons[0] = &a;
    // c is not in any slot but has the same crc as b, so the match is made on the crc and not on
    // the address. With 33 it matches nothing and gives -1, as a null weapon does.
    EXPECT_EQ(body->GetWeaponSlot(&c), 2);
    EXPECT_EQ(body->GetWeaponSlot(&a), 0);
    c.m_crc = 33;
    EXPECT_EQ(body->GetWeaponSlot(&c), -1);
    EXPECT_EQ(body->GetWeaponSlot(nullptr), -1);
    // The weapons are locals of this test, so the body's slots are emptied before they go.
    body->m_weapons[0] = body->m_weapons[2] = nullptr;
}

} // namespace soldier_draw_test
