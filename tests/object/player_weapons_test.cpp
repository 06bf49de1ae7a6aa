// The player's weapon ring and buttons: the ring's order by weapon kind, switching (toggling one
// weapon off and on, putting a disabled weapon away, a weapon nobody carries), and the fire and
// weapon buttons as script events over the pad (every frame while held, the release once, the
// respawn delay, the scope's block), hiding, and recoil taken in by a shot.
#include "source/ai_script/lightrecords.h"
#include "source/object/animobject.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponparams.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "tests/object/player_fixture.h"
#include "tools/lfc/lfc_writer.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace player_weapons_test {
namespace {

// These numbers are the script events the tests count. They are listed in the recorder script that
// SetUp loads, and Count() and Events() read them back from its deliveries.
constexpr u16 kFire = 16, kFireReleased = 149, kButton22 = 20, kButton22Released = 150, kButton18 = 18;
constexpr u16 kHidden = 258, kShown = 259;
constexpr u16 kWeaponsChanged = 164, kGrenades = 25;

// The fixture owns the weapons and their player-side objects. The player's ring, id map and
// current weapon hold only raw pointers to them, which is why TearDown has an order to keep.
class PlayerWeaponsTest : public player_test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The base fixture's script is replaced by a recorder. The player is bound to the new one
        // before any frame runs, so it does not go on holding the destroyed script.
        host.destroy(script);
        ASSERT_TRUE(host.load_simple_recorder(
            "WeaponScript",
                {kFire, kFireReleased, kButton22, kButton22Released, kButton18, kHidden, kShown, kWeaponsChanged, kGrenades}));
        script = host.start("WeaponScript");
        ASSERT_NE(script, nullptr);
        player->SetScript(script);
        // Whatever starting and binding the script delivered is dropped, so a test's counts begin
        // at zero.
        host.deliveries.clear();
    }
    void TearDown() override {
        // The player's pointers are cleared before the objects they point at are destroyed, and
        // before the base teardown can reach them. The player-side objects go before the weapons,
        // because each holds a raw m_pWeapon.
        player->m_pCurrentWeapon = nullptr;
        player->m_pWeaponRing = nullptr;
        player->m_weaponIds.clear();
        m_objects.clear();
        m_weapons.clear();
        PlayerTest::TearDown();
    }
    // A weapon object of `kind` entered in the player's ring under `crc`.
    CPlayerWeaponObject* Give(u32 crc, s32 kind, bool selectable = true) {
        // The vectors hold unique_ptrs, so when they grow only the pointers move. The addresses
        // already handed to the player's ring and id map stay valid however many weapons a test
        // gives.
        m_weapons.push_back(std::make_unique<CWeapon>());
        // The kind has to be set before InsertIntoWeaponRing below, since the ring takes its order
        // from it.
        m_weapons.back()->m_weaponKind = kind;
        m_weapons.back()->m_pProperties = &m_properties;
        m_objects.push_back(std::make_unique<CPlayerWeaponObject>());
        CPlayerWeaponObject* w = m_objects.back().get();
        w->m_pWeapon = m_weapons.back().get();
        w->m_weaponCrc = crc;
        w->m_bSelectable = selectable;
        // A weapon is entered twice: in the id map, which finds it by crc, and in the ring, which
        // CycleWeapon walks.
        player->m_weaponIds.emplace(crc, w);
        player->InsertIntoWeaponRing(w);
        return w;
    }
    std::vector<u32> Ring() const {
        std::vector<u32> crcs;
        CPlayerWeaponObject* w = player->GetWeaponRingHead();
        if (!w) return crcs;
        // The ring is circular, so the head is visited once before it can serve as the end mark.
        // The limit of 20 ends the walk if broken links never lead back to the head. An empty ring
        // returned earlier, before any link was read.
        do {
            crcs.push_back(w->m_weaponCrc);
            EXPECT_EQ(w->m_pNextWeapon->m_pPrevWeapon, w) << "the links agree";
            w = w->m_pNextWeapon;
        } while (w != player->GetWeaponRingHead() && crcs.size() < 20);
        return crcs;
    }
    size_t Count(u16 event) const { return Events(event).size(); }
    // Builds the whole state of pad 0 afresh. Fire(false) therefore releases the trigger and also
    // any button an earlier call held down; a button that should stay down must be passed again.
    void Fire(bool held, u16 buttons = 0) {
        PADStatus s{};
        s.button = buttons;
        s.triggerRight = held ? 200 : 0;
        pads->Set(0, s);
    }

    std::vector<std::unique_ptr<CWeapon>> m_weapons;
    std::vector<std::unique_ptr<CPlayerWeaponObject>> m_objects;
    // The weapons given to the player share this one record. Its 200 rounds lie above every count
    // the tests set, the largest being the mounted gun's 150.
    WeaponProperties_struct m_properties = [] {
        WeaponProperties_struct p{};
        p.maxRounds = 200;
        return p;
    }();
};

// The first three weapons arrive as kinds 3, 1, 2 and come out as 1, 2, 3, so the order comes from
// the insertion rule and not from the order of giving.
TEST_F(PlayerWeaponsTest, TheRingIsOrderedByKindAndAnEqualKindGoesLast) {
    Give(0xA3, 3);
    Give(0xA1, 1);
    Give(0xA2, 2);
    EXPECT_EQ(Ring(), (std::vector<u32>{0xA1, 0xA2, 0xA3}));
    // The ring is not fully sorted once kinds repeat. This kind 1 equals the head's, so it goes
    // behind the kind 3 weapon and the kinds then read 1, 2, 3, 1.
    Give(0xB1, 1);
    EXPECT_EQ(Ring(), (std::vector<u32>{0xA1, 0xA2, 0xA3, 0xB1})) << "an equal kind to the head's goes to the end";
    // The last weapon's kind now is 1: any higher kind goes after it.
    Give(0xB2, 2);
    EXPECT_EQ(Ring(), (std::vector<u32>{0xA1, 0xA2, 0xA3, 0xB1, 0xB2}));
    // Kind 0 is below the head's kind 1 and becomes the new head. Kind 9 is above the last
    // weapon's kind 2 and goes to the end.
    Give(0xA0, 0);
    Give(0xA9, 9);
    EXPECT_EQ(Ring().front(), 0xA0u);
    EXPECT_EQ(Ring().back(), 0xA9u);
}

TEST_F(PlayerWeaponsTest, CyclingTogglesTheOnlyWeaponAndSkipsUnselectableOnes) {
    CPlayerWeaponObject* rifle = Give(0xA1, 1);
    // With no weapon in hand the second operand is null, so the whole condition is false whatever
    // CanPlayerSwitchWeapon answers.
    EXPECT_FALSE(player->CanPlayerSwitchWeapon() && player->m_pCurrentWeapon);
    // The first argument is the direction, 1 forwards and 0 backwards. The second is the crc of a
    // wanted weapon, or 0 for the next selectable one. The result tells whether a weapon was
    // selected, not whether one is in hand.
    EXPECT_TRUE(player->CycleWeapon(1, 0));
    EXPECT_EQ(player->m_pCurrentWeapon, rifle);
    EXPECT_TRUE(rifle->m_bVisible);
    EXPECT_FALSE(player->CanPlayerSwitchWeapon());
    // In a ring of one, the step forward from the rifle arrives at the rifle again. That puts it
    // away and counts as no selection, hence false.
    EXPECT_FALSE(player->CycleWeapon(1, 0)) << "the only weapon toggles off";
    EXPECT_EQ(player->m_pCurrentWeapon, nullptr);
    EXPECT_TRUE(player->CycleWeapon(1, 0)) << "and on again";
    EXPECT_EQ(player->m_pCurrentWeapon, rifle);

    CPlayerWeaponObject* pistol = Give(0xA2, 2, false);
    CPlayerWeaponObject* smg = Give(0xA3, 3);
    // From 0xA1 the walk passes 0xA2, whose flag is off, and stops at 0xA3. The weapon left behind
    // is hidden and gets a draw delay of 1.
    EXPECT_TRUE(player->CycleWeapon(1, 0));
    EXPECT_EQ(player->m_pCurrentWeapon, smg) << "the unselectable pistol is skipped";
    EXPECT_FALSE(rifle->m_bVisible);
    EXPECT_EQ(rifle->m_drawDelay, 1);
    // Backwards from 0xA3 the walk meets the same unselectable 0xA2 and must pass over it in this
    // direction too.
    EXPECT_TRUE(player->CycleWeapon(0, 0));
    EXPECT_EQ(player->m_pCurrentWeapon, rifle) << "backwards";
    EXPECT_TRUE(player->CycleWeapon(1, 0xA3));
    EXPECT_EQ(player->m_pCurrentWeapon, smg) << "to a given weapon";
    // 0xA2 is in the ring, so the walk can find it, but its flag refuses it. Asking for it by crc
    // does not override the flag, and 0xA3 is not put away for a failed request.
    EXPECT_FALSE(player->CycleWeapon(1, 0xA2));
    EXPECT_EQ(player->m_pCurrentWeapon, smg) << "an unselectable weapon is not chosen; the current stays";
    (void)pistol;
}

TEST_F(PlayerWeaponsTest, ADisabledCurrentWeaponIsPutAway) {
    CPlayerWeaponObject* rifle = Give(0xA1, 1);
    // The second weapon is unselectable from the start, so once the rifle is disabled there is
    // nothing to switch to.
    Give(0xA2, 2, false);
    ASSERT_TRUE(player->CycleWeapon(1, 0));
    // A reload is begun while the rifle is still in hand, so the check further down can see that
    // putting it away cancels the reload.
    rifle->m_pWeapon->StartReloading();
    // The result says whether the crc is known, not what the flag became: switching the known 0xA1
    // off gives true, switching the unknown 0x77 on gives false.
    EXPECT_TRUE(player->SetWeaponEnable(0xA1, false));
    EXPECT_FALSE(player->SetWeaponEnable(0x77, true)) << "an unknown weapon";
    EXPECT_FALSE(player->CycleWeapon(1, 0));
    EXPECT_EQ(player->m_pCurrentWeapon, nullptr);
    EXPECT_FALSE(rifle->m_bVisible);
    EXPECT_FALSE(rifle->m_pWeapon->IsReloading()) << "a weapon put away stops reloading";
    // Nothing selectable left: a walk without a current weapon selects nothing.
    EXPECT_FALSE(player->CycleWeapon(1, 0));
    EXPECT_EQ(player->m_pCurrentWeapon, nullptr);
}

TEST_F(PlayerWeaponsTest, AWeaponNobodyCarriesStopsAfterOneCircle) {
    CPlayerWeaponObject* rifle = Give(0xA1, 1);
    Give(0xA2, 2);
    Give(0xA3, 3);
    ASSERT_TRUE(player->CycleWeapon(1, 0xA1));
    // A crc that is not in the ring shows only after a full circle, so a walk that stopped on a
    // match alone would not end. Both directions are tried, and a failed search must leave the
    // rifle in hand and visible.
    for (int direction : {1, 0}) {
        EXPECT_FALSE(player->CycleWeapon(direction, 0xDEAD));
        EXPECT_EQ(player->m_pCurrentWeapon, rifle) << "the current weapon stays current";
        EXPECT_TRUE(rifle->m_bVisible);
    }
    // Without a current weapon the search has no weapon to start from or to come back to, and it
    // must still end and select nothing.
    player->m_pCurrentWeapon = nullptr;
    EXPECT_FALSE(player->CycleWeapon(1, 0xDEAD));
    EXPECT_EQ(player->m_pCurrentWeapon, nullptr);
    // An empty ring.
    player->m_pWeaponRing = nullptr;
    // The id map still holds the three weapons here. Cycling depends on the ring, so a null head
    // gives false.
    EXPECT_FALSE(player->CycleWeapon(1, 0));
}

TEST_F(PlayerWeaponsTest, KindSevenIsSelectableWhileItHasRounds) {
    CPlayerWeaponObject* launcher = Give(0xA7, CPlayerWeaponObject::KIND_SELECTABLE_BY_ROUNDS);
    EXPECT_FALSE(launcher->IsSelectable()) << "no rounds, flag set";
    // Raising the carried count from nothing to 2 is enough to turn the answer, while the flag
    // stays as it was given.
    launcher->m_pWeapon->m_carried = 2;
    EXPECT_TRUE(launcher->IsSelectable());
    launcher->m_bSelectable = false;
    EXPECT_TRUE(launcher->IsSelectable()) << "rounds decide, not the flag";
}

TEST_F(PlayerWeaponsTest, FireRaisesSixteenEveryFrameAndTheReleaseOnce) {
    Give(0xA1, 1);
    ASSERT_TRUE(player->CycleWeapon(1, 0));
    Fire(true);
    Frames(10);
    // Ten frames run and only eight events are demanded, which leaves room for a frame or two
    // between the pad changing and the script hearing of it.
    EXPECT_GE(Count(kFire), 8u) << "every frame while held";
    EXPECT_EQ(Count(kFireReleased), 0u);
    Fire(false);
    Frames(10);
    // The total is taken after the release has had ten frames to take effect, so a shot still
    // under way counts in the baseline and does not upset the later comparisons.
    const size_t fired = Count(kFire);
    EXPECT_EQ(Count(kFireReleased), 1u);
    Frames(5);
    EXPECT_EQ(Count(kFire), fired) << "none after the release";
    EXPECT_EQ(Count(kFireReleased), 1u);

    // A respawn fire delay: no shots, but the press still counts (its release raises 149).
    player->m_fireDelay = 5;
    Fire(true);
    Frames(5);
    EXPECT_EQ(Count(kFire), fired);
    Fire(false);
    Frames(5);
    // The trigger was held through the five frames of delay without a shot, yet letting go raised
    // the release event a second time. The delay holds back event 16 only.
    EXPECT_EQ(Count(kFireReleased), 2u);
    player->m_fireDelay = 0;

    // Frozen or without a weapon: nothing.
    player->m_pCurrentWeapon = nullptr;
    // The trigger is pulled with no weapon in hand, so the count of event 16 has to stay at the
    // same baseline.
    Fire(true);
    Frames(5);
    EXPECT_EQ(Count(kFire), fired);
    Fire(false);
    Frames(3);
}

TEST_F(PlayerWeaponsTest, WeaponButtonsRaiseTheirEventsUnlessScoped) {
    Give(0xA1, 1);
    ASSERT_TRUE(player->CycleWeapon(1, 0));
    Fire(false, PAD_TRIGGER_Z);
    Frames(5);
    EXPECT_GE(Count(kButton22), 3u);
    Fire(false);
    Frames(4);
    // Taken after the button is up, so the scoped part below can ask for exactly this number
    // again.
    const size_t held = Count(kButton22);
    EXPECT_EQ(Count(kButton22Released), 1u);

    // Scoped (recomputed on drawing, so set for each update here): the buttons are blocked.
    for (int i = 0; i < 6; ++i) {
        // Z and X are both pressed and the flag is set before the frame that reads them. Setting
        // it once before the loop would cover only the first of the six updates.
        Fire(false, PAD_TRIGGER_Z | PAD_BUTTON_X);
        player->m_stateFlags |= CPlayerObject::PF_SCOPED;
        Frames(1);
    }
    EXPECT_EQ(Count(kButton22), held);
    // X was not pressed earlier in this test, so event 18 is compared with 0, while event 22 is
    // compared with the count from before the scope.
    EXPECT_EQ(Count(kButton18), 0u);
}

TEST_F(PlayerWeaponsTest, HidingTwiceRaisesOneEventAndFiringTakesInRecoil) {
    // The events mark changes of state, not calls: true, true, false, false gives one hide and one
    // show. No weapon is in hand yet, so the events do not depend on one.
    player->SetHideWeapon(true);
    player->SetHideWeapon(true);
    player->SetHideWeapon(false);
    player->SetHideWeapon(false);
    Frames(2);
    EXPECT_EQ(Count(kHidden), 1u);
    EXPECT_EQ(Count(kShown), 1u);

    CPlayerWeaponObject* rifle = Give(0xA1, 1);
    rifle->m_verticalRecoil = 0.02f;
    rifle->m_horizontalRecoil = 0.01f;
    ASSERT_TRUE(player->CycleWeapon(1, 0));
    // One shot moves the weapon's vertical recoil to the pending kick and the horizontal to the
    // pending spread. The two values differ, 0.02 and 0.01, so a mix-up of the axes would show.
    player->FireMyWeapon(1.0f);
    EXPECT_FLOAT_EQ(player->m_pendingKick, 0.02f);
    EXPECT_FLOAT_EQ(player->m_pendingSpread, 0.01f);
}

// A save point keeps every weapon's rounds and its own selectable flag, and the weapon in hand. The
// restart rebuilds the weapons empty and unselectable, as the level's start makes them, and the
// saved data gives them back.
TEST_F(PlayerWeaponsTest, ASavePointKeepsEveryWeaponsRoundsAndTheWeaponInHand) {
    // Each row is a case of its own: a weapon with both counts filled, one with an empty clip but
    // rounds in reserve, and one with no rounds that is not selectable.
    struct Saved {
        u32 crc;
        s32 kind;
        bool selectable;
        unsigned loaded, carried;
    } const saved[] = {{0xA1, 1, true, 7, 40}, {0xA2, 2, true, 0, 12}, {0xA3, 3, false, 0, 0}};
    for (const Saved& w : saved)
        Give(w.crc, w.kind, w.selectable)->SetAmmo(w.loaded, w.carried);
    // The weapon in hand is the one with an empty clip, so the restore has to put it back although
    // nothing is loaded.
    ASSERT_TRUE(player->CycleWeapon(1, 0xA2));
    player->StoreSaveData();

    // The restart in place: no weapon in hand, all of them empty and not selectable.
    player->ReInit();
    // The script is bound again after the re-initialisation, so the events of the restore have a
    // recorder to go to.
    player->SetScript(script);
    // The weapons come back with the flag off and no rounds set, so what the checks below find can
    // come only from the saved data. The earlier objects stay alive in the fixture's vectors, as
    // Give only appends.
    for (const Saved& w : saved)
        Give(w.crc, w.kind, false);
    // Events from the first selection and the restart are dropped, so the lists compared below
    // belong to the restore alone.
    host.deliveries.clear();
    player->RestoreSaveData();
    Frames(1);
    for (const Saved& w : saved) {
        SCOPED_TRACE(w.crc);
        CPlayerWeaponObject* weapon = player->GetWeaponByCRC(w.crc);
        EXPECT_EQ(weapon->m_pWeapon->GetLoaded(), static_cast<int>(w.loaded));
        EXPECT_EQ(weapon->m_pWeapon->GetCarried(), static_cast<int>(w.carried));
        EXPECT_EQ(weapon->m_bSelectable, w.selectable);
    }
    ASSERT_EQ(player->m_pCurrentWeapon, player->GetWeaponByCRC(0xA2));
    EXPECT_TRUE(player->m_pCurrentWeapon->m_bVisible);
    // A restored weapon gets a draw delay of 3, unlike the delay of 1 that cycling gives to the
    // weapon it puts away.
    EXPECT_EQ(player->m_pCurrentWeapon->m_drawDelay, 3);
    // The event comes once and carries the crc of the weapon in hand. The grenade event below also
    // comes once, with 0 as its value, so a count of zero is still reported.
    EXPECT_EQ(Events(kWeaponsChanged), std::vector<u32>{0xA2});
    EXPECT_EQ(Events(kGrenades), std::vector<u32>{0});
}

// A save written before the rounds were kept holds 0 rounds for every weapon and marks only the one
// in hand selectable: it still loads, with that weapon in hand; a weapon not selectable stays away.
TEST_F(PlayerWeaponsTest, AnOlderSaveStillGivesTheWeaponInHandAndAnUnselectableOneStaysAway) {
    const int index = player->GetPlayerIndex();
    // The settings are filled by hand in the shape of such a save: both weapons with 0 rounds, and
    // only 0xA2 marked selectable.
    for (u32 crc : {0xA1u, 0xA2u}) {
        g_GameSettings.SetCurrentAmmo(crc, 0, 0, index);
        g_GameSettings.SetIfCurrentWeaponSelectable(crc, crc == 0xA2u, index);
    }
    g_GameSettings.SetCurrentWeapon(0xA2, index);
    // Both weapons start unselectable, so the flag that lets 0xA2 into the hand must come from the
    // settings.
    Give(0xA1, 1, false);
    Give(0xA2, 2, false);
    player->RestoreSaveData();
    EXPECT_EQ(player->m_pCurrentWeapon, player->GetWeaponByCRC(0xA2));
    EXPECT_FALSE(player->GetWeaponByCRC(0xA1)->m_bSelectable);

    g_GameSettings.SetCurrentWeapon(0xA1, index); // saved in hand but not selectable
    // The restore asks for 0xA1, whose saved flag is off. The request is refused without dropping
    // 0xA2, which the first restore put in hand.
    player->RestoreSaveData();
    EXPECT_EQ(player->m_pCurrentWeapon, player->GetWeaponByCRC(0xA2)) << "the weapon in hand is kept";
    g_GameSettings.SetCurrentWeapon(0xA2, index);
    // A frame runs before the list is cleared, so events pending from the two earlier restores are
    // out of the way and only the last restore is counted.
    Frames(1);
    host.deliveries.clear();
    player->RestoreSaveData();
    Frames(1);
    EXPECT_EQ(player->m_pCurrentWeapon, player->GetWeaponByCRC(0xA2)) << "restoring it again keeps it in hand";
    // The weapon was already in hand, and the restore still reports it once. It does not toggle it
    // off, as cycling onto the only weapon does.
    EXPECT_EQ(Events(kWeaponsChanged), std::vector<u32>{0xA2});
}

// A cut-scene shows its letterbox on the first player's display only: every player's fire waits for
// it, also a player whose own display has none.
TEST_F(PlayerWeaponsTest, TheFirstPlayersLetterboxHoldsEveryPlayersFireBack) {
    Give(0xA1, 1);
    ASSERT_TRUE(player->CycleWeapon(1, 0));
    // A second player object takes the first slot of the table, and only its display gets the
    // letterbox. The fixture's player has none of its own, so what holds its fire back must come
    // from the slot.
    CPlayerObject first;
    first.m_hud.m_bLetterbox = 1;
    CPlayerObject* const kept = g_pPlayers[0];
    g_pPlayers[0] = &first;
    Fire(true);
    Frames(5);
    EXPECT_EQ(Count(kFire), 0u) << "the cut-scene holds the fire back";
    // The trigger is let go while the letterbox is still up, so the next pull is a fresh press
    // made after the cut-scene.
    Fire(false);
    Frames(2);
    first.m_hud.m_bLetterbox = 0;
    Fire(true);
    Frames(5);
    EXPECT_GT(Count(kFire), 0u) << "after the cut-scene";
    Fire(false);
    Frames(2);
    g_pPlayers[0] = kept;
}

// On a mounted gun the read-out counts the gun's rounds: the hand weapon is put away.
TEST_F(PlayerWeaponsTest, OnAMountedGunTheReadOutCountsTheGunsRounds) {
    // The hand weapon holds 7 and 40, the gun below 150 and 90. With four different numbers each
    // reading shows which weapon it came from.
    Give(0xA1, 1)->SetAmmo(7, 40);
    ASSERT_TRUE(player->CycleWeapon(1, 0));
    EXPECT_EQ(player->GetCurrentWeaponClipAmoCount(), 7);
    EXPECT_EQ(player->GetCurrentWeaponReserveAmoCount(), 40);
    CWeapon gun;
    gun.m_pProperties = &m_properties;
    gun.SetAmmo(150, 90);
    player->m_pMountedWeapon = &gun;
    // The read-out needs the gun's pointer as well as this flag, so the pointer is set first and,
    // further down, the flag is cleared first. At no point does the flag stand with a null gun.
    player->m_stateFlags |= CPlayerObject::PF_ON_MOUNTED_GUN;
    EXPECT_EQ(player->GetCurrentWeaponClipAmoCount(), 150);
    EXPECT_EQ(player->GetCurrentWeaponReserveAmoCount(), 90);
    EXPECT_EQ(player->GetCurrentBulletSprite(), gun.GetBulletSprite());
    player->m_hud.Update(1.0f);
    EXPECT_EQ(player->m_hud.m_nLastClipAmmo, 150) << "the display reads the gun's rounds";
    EXPECT_EQ(player->m_hud.m_nLastReserveAmmo, 90);
    player->m_stateFlags &= ~CPlayerObject::PF_ON_MOUNTED_GUN;
    player->m_pMountedWeapon = nullptr;

    // The ring still holds the weapon, but the read-out follows the weapon in hand: with none
    // there the count is 0 and the bullet sprite null.
    player->m_pCurrentWeapon = nullptr;
    EXPECT_EQ(player->GetCurrentWeaponClipAmoCount(), 0) << "no weapon: 0";
    EXPECT_EQ(player->GetCurrentBulletSprite(), nullptr);
}

// The weapons are made before the script: binding it hands it to each of them, and the weapons and
// the player's record learn which weapon became current; light volumes reach every weapon.
TEST_F(PlayerWeaponsTest, TheScriptTheCurrentWeaponAndTheLightReachTheWeapons) {
    CPlayerWeaponObject* rifle = Give(0xA1, 1);
    CPlayerWeaponObject* pistol = Give(0xA2, 2);
    // SetUp bound this script before any weapon existed. Binding the same one a second time must
    // still hand it on to the weapons given since.
    player->SetScript(script);
    EXPECT_EQ(rifle->GetScriptObject(), script);
    EXPECT_EQ(pistol->GetScriptObject(), script);

    ASSERT_TRUE(player->CycleWeapon(1, 0xA2));
    EXPECT_EQ(player->m_bsgoPlayer.m_pCurrentWeapon, pistol);
    EXPECT_EQ(player->m_bsgoPlayer.m_currentWeaponCrc, 0xA2u);

    BPDLightVolume volume{};
    // The volume and its transition time are set on the player alone, and the loop below finds
    // both on each weapon, the one in hand and the one put away.
    player->EnterLightVolume(&volume);
    player->SetLightVolumeTransitionDuration(0.0f);
    for (CPlayerWeaponObject* w : {rifle, pistol}) {
        EXPECT_EQ(w->m_lightVolumes.GetSlot(0), &volume);
        EXPECT_EQ(w->m_lightVolumes.GetTransitionDuration(), 0.0f);
    }
    // Leaving is passed on as well, so no weapon keeps a pointer to the volume, which is a local
    // of this test.
    player->ExitLightVolume(&volume);
    EXPECT_EQ(rifle->m_lightVolumes.GetSlot(0), nullptr);
}

// A weapon record (type 33) with the given real fields (others 0), loaded from a written table.
class WeaponRecord {
public:
    // Starts from 29 integer zeros, puts the given floats over them by field index, writes the
    // record as a table and loads it again, so InitProperties reads it through the real loader. An
    // index past 28 would lie outside the record.
    explicit WeaponRecord(const std::vector<std::pair<int, float>>& reals, int aimType = 0) {
        tools::lfc::Record record;
        record.type = 33;
        for (int i = 0; i < 29; ++i)
            record.fields.push_back(tools::lfc::Field::Int(0));
        for (const auto& [field, value] : reals)
            record.fields[field] = tools::lfc::Field::Float(value);
        // Written after the floats, so the integer aim type wins even if the list also named field
        // 22.
        record.fields[22] = tools::lfc::Field::Int(aimType);
        const std::vector<uint8_t> bytes = tools::lfc::write({record});
        // The written bytes belong to a local vector that ends with the constructor, so the table
        // is loaded from a copy that lives until the destructor. The record pointer is meant to be
        // used only while this object exists.
        m_image = static_cast<u8*>(Pvx_alloc("test weapon record", static_cast<int>(bytes.size()), 0));
        std::memcpy(m_image, bytes.data(), bytes.size());
        LevelFileTable table;
        // A fatal assertion cannot be used in a constructor, because it returns from the function,
        // so a failed load is reported without stopping.
        EXPECT_TRUE(LevelFile_Load(m_image, static_cast<u32>(bytes.size()), "test", &table));
        record_ = table.begin;
    }
    ~WeaponRecord() { Pvx_free(m_image); }
    // Copying is ruled out because two copies would free the same image.
    WeaponRecord(const WeaponRecord&) = delete;
    WeaponRecord& operator=(const WeaponRecord&) = delete;
    const LevelFileContentsStruct_* record_ = nullptr;

private:
    u8* m_image = nullptr;
};

TEST(PlayerWeaponRecord, FieldsAndTheirDefaults) {
    const float inf = INFINITY;
    // Field 21 at -2 tests the rule for a scale that is not above 0, and field 26 at 0 tests the
    // default recovery.
    WeaponRecord zeros({{26, 0.0f}, {21, -2.0f}});
    WeaponRecord full({{11, 0.1f}, {12, 0.2f}, {13, -0.3f}, {17, 2.0f}, {18, 0.0f}, {19, inf}, {21, 0.5f},
                       {24, 0.04f}, {25, 0.08f}, {26, 4.0f}, {27, 20.0f}, {28, 0.4f}},
                      3);
    for (bool multiplayer : {false, true}) {
        // The mode is read while the properties are set up, so it has to be in place before
        // InitProperties runs.
        g_bInMultiplayerMode = multiplayer ? 1 : 0;
        CPlayerWeaponObject a;
        a.InitProperties(zeros.record_);
        EXPECT_EQ(a.m_viewScale.x, 1.0f) << "scale 0 gives 1";
        EXPECT_EQ(a.m_viewScale.z, 1.0f);
        EXPECT_EQ(a.m_viewFovScale, 1.0f) << "a field-of-view scale not above 0 gives 1";
        // The default is put in before the multiplayer share is applied: recovery 0 becomes 1, and
        // then 0.75 in multiplayer.
        EXPECT_FLOAT_EQ(a.m_recoilRecovery, multiplayer ? 0.75f : 1.0f) << "recovery 0 gives 1";
        EXPECT_EQ(a.m_aimType, 0);

        CPlayerWeaponObject b;
        b.InitProperties(full.record_);
        // In multiplayer both recoils and the recovery are cut to three quarters: 0.04 gives 0.03,
        // 0.08 gives 0.06 and 4 gives 3. The aim values further down are not cut.
        const float share = multiplayer ? 0.75f : 1.0f;
        EXPECT_FLOAT_EQ(b.m_viewOffset.z, -0.3f);
        // Fields 17, 18 and 19 hold 2, 0 and infinity. Only the first is a usable scale, and the
        // other two axes fall back to 1 separately.
        EXPECT_EQ(b.m_viewScale.x, 2.0f);
        EXPECT_EQ(b.m_viewScale.y, 1.0f);
        EXPECT_EQ(b.m_viewScale.z, 1.0f) << "an infinite scale counts as 0";
        EXPECT_EQ(b.m_viewFovScale, 0.5f);
        EXPECT_EQ(b.m_aimType, 3);
        EXPECT_FLOAT_EQ(b.m_horizontalRecoil, 0.04f * share);
        EXPECT_FLOAT_EQ(b.m_verticalRecoil, 0.08f * share);
        EXPECT_FLOAT_EQ(b.m_recoilRecovery, 4.0f * share);
        EXPECT_EQ(b.m_aimFov, 20.0f);
        EXPECT_FLOAT_EQ(b.m_aimTurnScale, 0.4f);
    }
    // The mode is a global, so it is put back for the tests that run after this one.
    g_bInMultiplayerMode = 0;
}

} // namespace
} // namespace player_weapons_test
