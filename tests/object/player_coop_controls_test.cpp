// The co-op player's controls: crouching and the shoulder-climb platform, the holstered weapon,
// the firing counter, the use control's press and release in a trigger, and holstering without a
// weapon.
#include "tests/object/player_fixture.h"

#include "source/ai_script/propertydata.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/playerweapon.h"
#include "source/weapons/weapon.h"
#include "tests/support/coop_program.h"
#include "tests/support/flex_trigger.h"
#include "tools/property/prop_tree_writer.h"

#include <memory>
#include <vector>

namespace {

using P = CPlayerObject;

// Script events of the player that the tests count. SetUp hands the same four to the recorder
// script, so an event added here has to be added to that list too.
constexpr u16 kFire = 16, kFireReleased = 149, kGrenadeHeld = 20, kGrenadeReleased = 150;

// The player's script is a recorder: what the controls send to it lands in host.deliveries, where
// a test counts it. The rifle, its record and the weapon object are members, so they outlive the
// test body that hands them to the player.
class PlayerCoopControlsTest : public player_test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        g_bCoopMultiplayer = 1;
        g_inputMgr.SetKeymap(0, &g_keymap);
        ASSERT_TRUE(host.load_simple_recorder("Controls", {kFire, kFireReleased, kGrenadeHeld, kGrenadeReleased}));
        controls = host.start("Controls");
        ASSERT_NE(controls, nullptr);
        player->SetScript(controls);
        // Counting starts here, so nothing delivered while the script was started is taken for the
        // work of a control.
        host.deliveries.clear();
    }
    void TearDown() override {
        // The grenade is a local of its test and already gone by now, so both pointers are dropped
        // before the base teardown runs.
        player->m_pCurrentWeapon = nullptr;
        player->m_pGrenade = nullptr;
        g_bCoopMultiplayer = 0;
        PlayerTest::TearDown();
    }
    // A rifle in hand with rounds to fire.
    void Arm() {
        record.maxRounds = 100;
        record.clipSize = 10;
        rifle.m_pProperties = &record;
        rifle.SetAmmo(10, 50);
        weapon.m_pWeapon = &rifle;
        weapon.m_bSelectable = weapon.m_bVisible = true;
        player->m_pCurrentWeapon = &weapon;
    }
    // The pad with the right trigger (fire) and the Z button (grenade) as given.
    void Pull(bool fire, bool grenade = false) {
        // A call writes the whole pad, so whatever is not asked for is let go: Pull(false)
        // releases the trigger and Z alike.
        PADStatus s{};
        s.triggerRight = fire ? 255 : 0;
        s.button = grenade ? PAD_TRIGGER_Z : 0;
        pads->Set(0, s);
    }
    // Deliveries add up from SetUp on and reading does not reset them, so a check made later in a
    // test still includes the earlier shots.
    size_t Count(u16 event) const { return Events(event).size(); }

    shooter_test::ScopedCoopProgram m_program{true};
    BSObject* controls = nullptr;
    WeaponProperties_struct record{};
    CWeapon rifle;
    CPlayerWeaponObject weapon;
};

TEST_F(PlayerCoopControlsTest, CrouchTogglesAndTheCrouchActionRaisesThePlatformInstead) {
    Tap(PAD_BUTTON_B);
    EXPECT_TRUE(player->m_stateFlags & P::PF_CROUCHED) << "the first press crouches";
    Tap(PAD_BUTTON_B);
    EXPECT_FALSE(player->m_stateFlags & P::PF_CROUCHED) << "the second stands";

    player->m_forcedCrouch = 1;
    // The player is standing at this point, so this press would crouch it if the forced crouch did
    // not block the button.
    Tap(PAD_BUTTON_B);
    EXPECT_FALSE(player->m_stateFlags & P::PF_CROUCHED) << "no crouch while one is forced";
    player->m_forcedCrouch = 0;

    // Inside a crouch action the button ducks for the partner: the platform goes up and down.
    player->m_insideCrouchAction = 1;
    Tap(PAD_BUTTON_B);
    EXPECT_EQ(player->m_shoulderClimbPlatformActive, 1);
    EXPECT_EQ(player->GetCollisionId(), static_cast<EClsnId>(-1)) << "the partner walks through onto it";
    EXPECT_TRUE(player->m_stateFlags & P::PF_CROUCHED);
    // The second press undoes all three effects of the first: the platform flag, the collision id
    // and the crouch.
    Tap(PAD_BUTTON_B);
    EXPECT_EQ(player->m_shoulderClimbPlatformActive, 0);
    EXPECT_EQ(player->GetCollisionId(), static_cast<EClsnId>(1));
    EXPECT_FALSE(player->m_stateFlags & P::PF_CROUCHED);

    // Where crouching is no longer allowed a co-op player stays down.
    player->m_insideCrouchAction = 0;
    // With the crouch action over, this press is an ordinary crouch again. The permission is taken
    // away afterwards, and the frames give the player's update the chance to stand it up.
    Tap(PAD_BUTTON_B);
    player->m_stateFlags2 &= ~P::PF2_CAN_CROUCH;
    Frames(3);
    EXPECT_TRUE(player->m_stateFlags & P::PF_CROUCHED);
}

TEST_F(PlayerCoopControlsTest, AHolsteredWeaponDoesNotFireAndShotsKeepTheCounterUp) {
    Arm();
    player->HolsterWeapon(true);
    EXPECT_FALSE(weapon.m_bVisible);
    EXPECT_TRUE(player->m_stateFlags2 & P::PF2_HOLSTERED);
    Pull(true);
    // The trigger is still held when the weapon comes back out, so the shot counted after the next
    // frame needs no new pull.
    Frames(4);
    EXPECT_EQ(Count(kFire), 0u);
    EXPECT_EQ(player->m_firingCounter, 0);

    player->HolsterWeapon(false);
    EXPECT_TRUE(weapon.m_bVisible);
    Frames(1);
    EXPECT_EQ(Count(kFire), 1u);
    EXPECT_EQ(player->m_firingCounter, 11) << "12 at the shot, one less at the end of the frame";
    Pull(false);
    // Five frames are fewer than the 11 left on the counter, so it must have dropped without
    // reaching 0.
    Frames(5);
    EXPECT_EQ(Count(kFireReleased), 1u);
    EXPECT_GT(player->m_firingCounter, 0);
    EXPECT_LT(player->m_firingCounter, 11) << "it falls by one a frame once the trigger is let go";

    // The grenade button holds it at 25 while a grenade is there to throw.
    WeaponProperties_struct grenadeRecord{};
    grenadeRecord.maxRounds = 5;
    CWeapon grenades;
    grenades.m_pProperties = &grenadeRecord;
    grenades.SetAmmo(0, 3);
    player->m_pGrenade = &grenades;
    Pull(false, true);
    Frames(4);
    // Same pattern as for a shot: set to 25 during the frame, then one less at its end, which
    // leaves 24 however long the button is held.
    EXPECT_EQ(player->m_firingCounter, 24);
    Pull(false, false);
    // 30 frames are more than the 24 left, so this also shows that the counter stops at 0 and does
    // not go negative.
    Frames(30);
    EXPECT_EQ(player->m_firingCounter, 0);
    EXPECT_EQ(Count(kGrenadeReleased), 1u);
}

TEST_F(PlayerCoopControlsTest, UseHeldInATriggerActivatesItOnceAndDeactivatesItOnce) {
    // One script trigger (a sphere of radius 2 at the player), listed in both leaves of the tree.
    ASSERT_TRUE(host.load_simple_recorder("Zone", {PROX_EVENT_PLAYER_ACTIVATE, PROX_EVENT_PLAYER_DEACTIVATE}));
    BSObject* zone = host.start("Zone");
    ASSERT_NE(zone, nullptr);
    TriggerObject table[1];
    shooter_test::FlexTrigger fields(table[0]);
    fields.SetInt("VolumeType", 0).SetFloat("Radius", 2.0f).SetPosition(Position());
    table[0].m_pScriptObject = zone;
    BPDHeader header{};
    // The level's trigger table is this one for the test's length.
    struct Restore {
        // The initializers save the globals when the object is built, so it has to be declared
        // before the assignments below.
        BPDHeader* header = g_pBPDHeader;
        TriggerObject* table = g_pTriggerObjects;
        int count = g_pNumTriggers;
        // Runs on an early return from a failed ASSERT too. It is declared after the table and the
        // header, so the globals stop pointing at them before they are destroyed.
        ~Restore() {
            ReleasePropBSPTree();
            g_pBPDHeader = header;
            g_pTriggerObjects = table;
            g_pNumTriggers = count;
        }
    } restore;
    g_pBPDHeader = &header;
    g_pTriggerObjects = table;
    g_pNumTriggers = 1;
    // The same reference goes into both leaves, so the trigger is found whichever leaf the
    // player's position falls in.
    const std::vector<u16> refs{tools::property::prop_ref(1, 0)};
    const std::vector<u8> tree = tools::property::write_two_leaf_tree(0.0f, refs, refs).bytes;
    ASSERT_TRUE(PropTreeUseImage(tree.data(), static_cast<u32>(tree.size()), "test"));
    player->m_stateFlags2 |= P::PF2_TRIGGERS_PROXIMITY;
    // One pass with the three switches off comes before the deliveries are cleared, so whatever it
    // sends is not counted as a press.
    UpdateProximityTriggerState(&player->m_bsgoPlayer, false, false, false);

    // The player's own recorder writes to the same list, so the receiver is compared as well as
    // the event. Each match adds 1.
    auto count = [&](u16 event) {
        size_t n = 0;
        for (const auto& d : host.deliveries)
            n += d.object == zone && d.event == event;
        return n;
    };
    host.deliveries.clear();
    Hold(PAD_BUTTON_A); // use, held for ten frames
    Frames(10);
    EXPECT_EQ(count(PROX_EVENT_PLAYER_ACTIVATE), 1u) << "the press activates";
    EXPECT_EQ(count(PROX_EVENT_PLAYER_DEACTIVATE), 0u);
    Hold(0);
    Frames(3);
    EXPECT_EQ(count(PROX_EVENT_PLAYER_ACTIVATE), 1u);
    EXPECT_EQ(count(PROX_EVENT_PLAYER_DEACTIVATE), 1u) << "the release deactivates";
}

TEST_F(PlayerCoopControlsTest, HolsteringWithoutAWeaponOnlySetsTheBit) {
    // With no current weapon there is no visibility to change, so the holstered bit is all that
    // carries the state.
    player->m_pCurrentWeapon = nullptr;
    player->HolsterWeapon(true);
    EXPECT_TRUE(player->m_stateFlags2 & P::PF2_HOLSTERED);
    player->HolsterWeapon(false);
    EXPECT_FALSE(player->m_stateFlags2 & P::PF2_HOLSTERED);
}

} // namespace
