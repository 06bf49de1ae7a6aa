// The player hit, touching pickups and dying: the hit record of event 40 (direction, damage rules of
// multiplayer), the marker, rumble and sound a hit gives, pickups of weapons, ammunition, grenades,
// health and generic items by their dump-object record, and the death sequence's timeline.
#include "source/UserInterface/popupmessages.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/dumpobject.h"
#include "source/ai_script/prompts.h"
#include "source/game_logic/cheats.h"
#include "source/object/playerweapon.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/volume/collision.h"
#include "source/weapons/hitinfo.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/thrownbullet.h"
#include "source/weapons/weapon.h"
#include "tests/object/player_fixture.h"
#include "tests/support/coop_program.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/hud_markers.h"
#include "tests/support/message_tables.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// DamageScript handles these three numbers, so they are the events a test can count on the
// player's side.
constexpr u16 kHit = BS_EVENT_HIT, kDeathEnded = 121, kWeaponsChanged = 164;
// Both go to a pickup's script, the first as an event and the second as a message. Count tells the
// two apart by its last argument.
constexpr u16 kTaken = DUMP_EVENT_TAKEN, kPickupMessage = 379;
// No weapon is handed out under kStranger, so a pickup with it is an item the player does not
// carry.
constexpr u32 kRifle = 0xA1, kGrenade = 0xB7, kStranger = 0xC3;

// A projectile travelling along `forward` with its damage and firer.
class HitBullet : public CBullet {
public:
    HitBullet(const CVector3& forward, float damage, ISceneNode* firer = nullptr) : m_damage(damage), m_firer(firer) {
        // A hit's side is judged from the travel, so it is the opposite of this axis: front (0,
        // -1, 0) flies toward -y and strikes a player facing +y from ahead.
        m_tmLocalToWorld.SetFront(forward);
    }
    float GetDamage() const override { return m_damage; }
    // The hit record must carry this number back as bulletType. It differs from 28, the type that
    // passes through players in co-op.
    int GetScriptBulletType() const override { return 7; }
    ISceneNode* GetFiredBy() const override { return m_firer; }
    // The projectile handed out is a separate default object. Whatever is read through it comes
    // from m_kind, not from the damage and firer given to the constructor.
    CProjectileBullet* AsProjectile() override { return &m_kind; }

    float m_damage;
    // Not owned: the firer has to outlive the handling of the bullet. Null stands for a shot
    // without a known firer.
    ISceneNode* m_firer;
    CProjectileBullet m_kind;
};

// Replaces the base fixture's player script with a recorder, so that what the player raises can be
// read back from the host's delivery log. Tests set up weapons and pickups with Give and Drop, act
// with Hit or Touch, and then inspect the log, the player and a private message handler. Events
// reach the log when the host ticks, which Records and Touch do themselves. Records and Drop also
// empty the log, so anything to be counted must be counted before the next call of either.
class PlayerDamageTest : public player_test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The base set-up has already started a script for the player; it goes first, because
        // `script` is pointed at the recorder further down.
        host.destroy(script);
        ASSERT_TRUE(host.load_simple_recorder("DamageScript", {kHit, kDeathEnded, kWeaponsChanged}));
        tools::script::RecorderState pickupState;
        // One state that handles the taken event and the pickup message, so a test can check that
        // a pickup raised the one, the other or both.
        pickupState.handlers = {{kTaken}};
        pickupState.messages = {{kPickupMessage}};
        ASSERT_TRUE(host.load_recorder("PickupScript", {{0, 0, {pickupState}}}));
        m_flex = std::make_unique<shooter_test::FlexTrigger>(m_trigger);
        // This field is the ceiling for health pickups: with 80 health, a pickup of 50 ends at 100
        // and not at 130.
        m_flex->SetFloat("HitPoints", 100.0f);
        script = host.start("DamageScript", &m_trigger);
        ASSERT_NE(script, nullptr);
        player->SetScript(script);
        SetHealth(100.0f);
        // Starting the scripts may have left entries in the log; the counts of a test must begin
        // at zero.
        host.deliveries.clear();
        g_DumpObjectContainer.Reset();
        // The team flag and the message handler are globals shared with other tests, so the old
        // values are kept for TearDown to put back.
        m_teamDM = g_bTeamDM;
        m_previousHandler = g_pPopUpMessageHandler;
        g_pPopUpMessageHandler = &m_messages;
        // Built once and reused by later tests. A text's position is its message number, so 2 is
        // "New weapon" and 3 is "More rounds", the numbers Pickup writes into its records.
        static const shooter_test::MessageTableFiles prompts(
            shooter_test::NumberedRows({"zero", "one", "New weapon", "More rounds"}));
        prompts.LoadInto(m_messages.m_userMessageTable);
        m_messages.Clear();
        PromptResetForTests();
    }
    void TearDown() override {
        // m_messages dies with the fixture, so the global must stop pointing at it here.
        g_pPopUpMessageHandler = m_previousHandler;
        g_DumpObjectContainer.Release();
        // The player belongs to the base fixture and outlives the weapons owned here, and a
        // grenade weapon may be a local of a test body that has already ended. The links are cut
        // before the base tears the player down.
        player->m_pCurrentWeapon = nullptr;
        player->m_pWeaponRing = nullptr;
        player->m_weaponIds.clear();
        player->m_pGrenade = nullptr;
        g_bInMultiplayerMode = 0;
        g_bTeamDM = m_teamDM;
        PlayerTest::TearDown();
    }

    // Writes the health word directly, with no cap, which lets a test start above the maximum, for
    // example at 120 of 100.
    void SetHealth(float h) { player->m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, h); }
    void Hit(CBullet& bullet, s32 part = 5) {
        CCollision collision;
        SClsnContact contact;
        // The body part travels as the contact's user data. Parts 0 and 1 count as the head in
        // multiplayer, so the default of 5 keeps the head rule out of ordinary hits.
        contact.m_userData = static_cast<u32>(part);
        collision.AddContact(contact);
        player->HandleBulletCollision(&bullet, collision);
    }
    // The hit records of the events 40 the next script update delivers.
    std::vector<BS_STRUCT_HitByBulletInfo_struct> Records() {
        // A hit only queues its event; without this tick the log would still be empty.
        host.tick();
        std::vector<BS_STRUCT_HitByBulletInfo_struct> out;
        for (const auto& d : host.deliveries)
            if (d.event == kHit && d.object == script) {
                BS_STRUCT_HitByBulletInfo_struct r{};
                // The event carries its record as a script word holding an address. The bytes are
                // copied out so that the result does not depend on the event's memory afterwards.
                std::memcpy(&r, ptr32<void>::from_word(d.data).get(), sizeof r);
                out.push_back(r);
            }
        // Drops the other events too, not just the hits, so a Count after this call sees nothing
        // from before it.
        host.deliveries.clear();
        return out;
    }
    float OneHit(float damage, s32 part = 5, ISceneNode* firer = nullptr) {
        HitBullet bullet(CVector3(0, -1, 0), damage, firer);
        Hit(bullet, part);
        const auto r = Records();
        // Keeps two outcomes apart: 0 means the script was told of a hit without damage, while -1
        // means there was not exactly one record, normally because the hit was ignored.
        return r.size() == 1 ? r[0].damage : -1.0f;
    }

    // A first-person weapon of `crc` in the player's ring, carrying up to `most` rounds.
    CPlayerWeaponObject* Give(u32 crc, bool selectable, int most = 100) {
        // Record, weapon and weapon object are held by pointer in the fixture's vectors, so the
        // raw pointers linking them stay valid when a later call makes the vectors grow.
        m_records.push_back(std::make_unique<WeaponProperties_struct>());
        m_records.back()->maxRounds = static_cast<s16>(most);
        // A reload therefore moves ten rounds: a new weapon picked up with 30 ends with 10 loaded
        // and 20 carried.
        m_records.back()->clipSize = 10;
        m_weapons.push_back(std::make_unique<CWeapon>());
        m_weapons.back()->m_pProperties = m_records.back().get();
        m_objects.push_back(std::make_unique<CPlayerWeaponObject>());
        CPlayerWeaponObject* w = m_objects.back().get();
        w->m_pWeapon = m_weapons.back().get();
        w->m_weaponCrc = crc;
        // False stands for a weapon the player has an object for but has not picked up yet; the
        // first pickup turns it on.
        w->m_bSelectable = selectable;
        player->m_weaponIds.emplace(crc, w);
        player->InsertIntoWeaponRing(w);
        return w;
    }
    // A pickup lying in the world with its record and a script of its own.
    CStaticObject* Drop(const PickupInfo& info) {
        // The fixture keeps ownership, so the object can still be examined after the player has
        // taken it.
        m_pickups.push_back(std::make_unique<CStaticObject>());
        CStaticObject* object = m_pickups.back().get();
        PickupInfo record = info;
        // Overwritten by each Drop: counts on pickupScript concern the latest pickup, not earlier
        // ones.
        pickupScript = host.start("PickupScript");
        record.scriptObject = pickupScript;
        EXPECT_NE(g_DumpObjectContainer.AddDumpObject(object, record, false), nullptr);
        // Empties the log so that the coming touch is counted alone. Events of an earlier touch
        // are lost here.
        host.deliveries.clear();
        return object;
    }
    static PickupInfo Pickup(s32 amount, u32 crc, s32 kind = 0, s32 messagePickup = 0) {
        PickupInfo info{};
        info.amount = amount;
        // The cast keeps the bits. An item number of 0 makes the record a health pickup, with the
        // amount as health points.
        info.itemCrc = static_cast<s32>(crc);
        info.messageNew = 2;
        info.messageMore = 3;
        info.messagePickup = messagePickup;
        info.kind = kind;
        return info;
    }
    // Touches the pickup and delivers what it raised; whether it is still lying there.
    bool Touch(CStaticObject* pickup) {
        player->HitPickup(pickup);
        host.tick();
        // A pickup counts as gone as soon as either sign shows: its record has left the container,
        // or the object waits in the destructor queue.
        return g_DumpObjectContainer.GetDumpObject(pickup) != nullptr && !CDestructorQueue::IsQueued(*pickup);
    }
    size_t Count(BSObject* object, u16 event, bool message = false) const {
        size_t n = 0;
        // Events and messages have separate number ranges in the log, so the same number can occur
        // in both; the flag has to match as well.
        for (const auto& d : host.deliveries)
            if (d.object == object && d.event == event && d.message == message) ++n;
        return n;
    }
    // The newest line the pickups put at the top of the screen ("" for none).
    std::string LastPrompt() const {
        const int newest = m_messages.GetNewest(POPUP_TOP);
        // A negative index means that no line has been shown, and must not be used to look up a
        // slot.
        return newest < 0 ? "" : m_messages.Slot(POPUP_TOP, newest).GetString();
    }

    // Declared before m_flex, which works on it, so that it is destroyed after it.
    TriggerObject m_trigger{};
    std::unique_ptr<shooter_test::FlexTrigger> m_flex;
    PopUpMessageHandler m_messages{nullptr, nullptr, nullptr};
    PopUpMessageHandler* m_previousHandler = nullptr;
    BSObject* pickupScript = nullptr;
    int m_teamDM = 0;
    // Members are destroyed in reverse order, so the weapon objects go before the weapons they
    // point to, and the weapons before these records.
    std::vector<std::unique_ptr<WeaponProperties_struct>> m_records;
    std::vector<std::unique_ptr<CWeapon>> m_weapons;
    std::vector<std::unique_ptr<CPlayerWeaponObject>> m_objects;
    std::vector<std::unique_ptr<CStaticObject>> m_pickups;
};

// --- hits ----------------------------------------------------------------------------------------

TEST_F(PlayerDamageTest, TheHitSideAndMarkerFollowTheBulletsTravel) {
    // The player faces +y; its right is +x.
    struct Case {
        const char* from;
        CVector3 travel;
        s32 code;
        unsigned marker;
    };
    // The larger component of the travel decides the side. In the last case 0.8 along the facing
    // axis beats 0.6 sideways, so the hit still counts as from the front.
    const Case cases[] = {
        {"ahead", CVector3(0, -1, 0), HIT_DIRECTION_FRONT, 1},
        {"behind", CVector3(0, 1, 0), HIT_DIRECTION_BEHIND, 3},
        {"the right", CVector3(-1, 0, 0), HIT_DIRECTION_RIGHT, 2},
        {"the left", CVector3(1, 0, 0), HIT_DIRECTION_LEFT, 4},
        {"ahead and a little right", CVector3(-0.6f, -0.8f, 0), HIT_DIRECTION_FRONT, 1},
    };
    // It has no script, which is why the firer word of the record is expected to be 0.
    CPlayerObject firer;
    for (const Case& c : cases) {
        // Puts out the marker of the previous case, so the lit one can only come from this bullet.
        shooter_test::ClearHitMarkers(player->m_hud);
        HitBullet bullet(c.travel, 10.0f, &firer);
        Hit(bullet);
        const auto records = Records();
        ASSERT_EQ(records.size(), 1u) << c.from;
        EXPECT_EQ(records[0].direction, c.code) << c.from;
        EXPECT_FLOAT_EQ(records[0].damage, 10.0f) << c.from;
        EXPECT_EQ(records[0].bulletType, 7) << c.from;
        EXPECT_EQ(records[0].firer, 0u) << "a firer without a script: " << c.from;
        EXPECT_EQ(records[0].hitLocation, 0) << "the body part is multiplayer's only";
        EXPECT_EQ(shooter_test::LitHitMarker(player->m_hud), int(c.marker)) << c.from;
    }
}

TEST_F(PlayerDamageTest, MultiplayerDamageRules) {
    g_bInMultiplayerMode = 1;
    // With team play off, the shared team number set below has no bearing on the first three hits,
    // which have no firer anyway.
    g_bTeamDM = 0;
    CPlayerObject mate, enemy;
    mate.m_team = player->m_team = 1;
    enemy.m_team = 2;
    EXPECT_FLOAT_EQ(OneHit(10.0f, 0), 30.0f) << "a head hit (part 0) triples";
    EXPECT_FLOAT_EQ(OneHit(10.0f, 1), 30.0f) << "part 1 is the head too";
    EXPECT_FLOAT_EQ(OneHit(10.0f, 4), 10.0f);

    g_bTeamDM = 1;
    g_GameSettings.Data()->modeFlags = 0;
    EXPECT_FLOAT_EQ(OneHit(10.0f, 4, &mate), 0.0f) << "team mates do no harm while friendly fire is off";
    EXPECT_FLOAT_EQ(OneHit(10.0f, 4, &enemy), 10.0f);
    g_GameSettings.Data()->modeFlags = MODE_FRIENDLY_FIRE;
    EXPECT_FLOAT_EQ(OneHit(10.0f, 4, &mate), 10.0f) << "friendly fire on";

    player->m_spawnProtection = 30.0f;
    // A head hit by an enemy would do 30 here; the protection overrides both the damage and its
    // multiplier.
    EXPECT_FLOAT_EQ(OneHit(10.0f, 0, &enemy), 0.0f) << "spawn protection";
    player->m_spawnProtection = 0.0f;

    // Invincible: still told, with no damage, a marker and a rumble of nothing.
    player->SetInvincible(true);
    shooter_test::ClearHitMarkers(player->m_hud);
    // The bullet flies toward -x and so comes from the player's right, the side of marker 2.
    HitBullet bullet(CVector3(-1, 0, 0), 10.0f, &enemy);
    Hit(bullet, 0);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FLOAT_EQ(records[0].damage, 0.0f);
    EXPECT_EQ(records[0].hitLocation, 0);
    EXPECT_EQ(shooter_test::LitHitMarker(player->m_hud), 2) << "the right-hand marker";
    EXPECT_FLOAT_EQ(g_inputMgr.GetLastFeedback().level, 0.0f);
}

TEST_F(PlayerDamageTest, RumbleGrowsWithDamageUpToFullAndTheMotorRuns) {
    // The level is the damage divided by 20 and capped at 1: 2 gives 0.1, 10 gives 0.5, and 45
    // would give 2.25 but stays at 1.
    for (const auto& [damage, level] : {std::pair{10.0f, 0.5f}, {20.0f, 1.0f}, {45.0f, 1.0f}, {2.0f, 0.1f}}) {
        // The trace collects across cases; without this a motor command of the previous damage
        // value would satisfy the check below.
        console_test::MotorTrace::Clear();
        OneHit(damage);
        const CInputManager::SFeedbackRequest& asked = g_inputMgr.GetLastFeedback();
        EXPECT_EQ(asked.device, 0);
        EXPECT_EQ(asked.type, CPlayerObject::RUMBLE_HIT);
        EXPECT_NEAR(asked.level, level, 1e-6f) << damage;
        EXPECT_FLOAT_EQ(asked.duration, 0.1f);
        // The request is checked first, then frames must pass before it shows up as a motor
        // command on the pad.
        Frames(2);
        bool ran = false;
        for (const platform::MotorCommand& c : console_test::MotorTrace::Of(0))
            ran = ran || c.command == PAD_MOTOR_RUMBLE;
        EXPECT_TRUE(ran) << "the pad's motor runs for damage " << damage;
        // Lets time pass so that the next case does not begin on top of this rumble.
        Frames(12);
    }
}

TEST_F(PlayerDamageTest, KnivesCountAndStopInThePlayerOtherThrownBulletsDoNot) {
    CThrownBullet knife, grenade;
    knife.m_type = THROWN_KNIFE;
    // The knife needs a travel direction because it is the one that becomes a hit; the grenade is
    // ignored before that matters.
    knife.m_tmLocalToWorld.SetFront(CVector3(0, -1, 0));
    grenade.m_type = THROWN_GRENADE;
    Hit(grenade);
    EXPECT_TRUE(Records().empty()) << "a grenade that touches the player is no hit";
    Hit(knife);
    EXPECT_EQ(Records().size(), 1u);
    EXPECT_TRUE(knife.IsMarked()) << "the knife stays in the player";
}

TEST_F(PlayerDamageTest, DyingPlayersIgnoreBullets) {
    player->StartDeathSequence();
    shooter_test::ClearHitMarkers(player->m_hud);
    // -1 means no record at all, unlike the 0 of a protected player, who is still told of the hit.
    EXPECT_FLOAT_EQ(OneHit(10.0f), -1.0f);
    EXPECT_EQ(shooter_test::LitHitMarker(player->m_hud), 0);
}

TEST_F(PlayerDamageTest, WithoutEventMemoryTheHitIsStillFeltButNotTold) {
    std::vector<void*> taken;
    // Drains the pool: the added reference keeps each block in use, so the loop ends when the
    // allocator has nothing left and returns null.
    while (void* block = BSEventGetEventMemoryBlock(32)) {
        BSEventIncrimentReferenceCount(block);
        taken.push_back(block);
    }
    shooter_test::ClearHitMarkers(player->m_hud);
    console_test::MotorTrace::Clear();
    HitBullet bullet(CVector3(-1, 0, 0), 10.0f);
    Hit(bullet);
    EXPECT_EQ(shooter_test::LitHitMarker(player->m_hud), 2) << "the marker";
    EXPECT_FLOAT_EQ(g_inputMgr.GetLastFeedback().level, 0.5f) << "the rumble";
    EXPECT_NE(object_test::Captured().find("no event memory left"), std::string::npos);
    // The blocks go back before Records ticks the scripts, so the update runs with event memory
    // again and later tests do not inherit an empty pool. The event missing below was lost at the
    // moment of the hit.
    for (void* block : taken)
        BSEventDecrimentReferenceCount(block);
    EXPECT_TRUE(Records().empty()) << "no event 40";
}

// --- pickups -------------------------------------------------------------------------------------

TEST_F(PlayerDamageTest, ANewWeaponIsSelectedReloadedAndAnnounced) {
    CPlayerWeaponObject* rifle = Give(kRifle, false);
    CStaticObject* pickup = Drop(Pickup(30, kRifle, 3));
    EXPECT_FALSE(Touch(pickup)) << "taken";
    EXPECT_TRUE(rifle->m_bSelectable);
    EXPECT_EQ(player->GetCurrentPlayerWeapon(), rifle) << "no weapon was in hand: it is now";
    EXPECT_EQ(rifle->m_pWeapon->GetLoaded(), 10) << "reloaded at once";
    // Loaded and carried together must equal the pickup's amount: the reload moves rounds, it does
    // not add any.
    EXPECT_EQ(rifle->m_pWeapon->GetLoaded() + rifle->m_pWeapon->GetCarried(), 30);
    EXPECT_EQ(LastPrompt(), "New weapon") << "message word 2";
    EXPECT_EQ(Count(script, kWeaponsChanged), 1u);
    EXPECT_EQ(Count(pickupScript, kTaken), 1u);

    // The same weapon again: rounds only, message word 3.
    CStaticObject* more = Drop(Pickup(20, kRifle, 3));
    EXPECT_FALSE(Touch(more));
    EXPECT_EQ(rifle->m_pWeapon->GetLoaded() + rifle->m_pWeapon->GetCarried(), 50);
    EXPECT_EQ(LastPrompt(), "More rounds");
    // Still 1 because Drop emptied the log in between: this is the second pickup's own event, not
    // the first one's.
    EXPECT_EQ(Count(script, kWeaponsChanged), 1u);
}

TEST_F(PlayerDamageTest, TheCoopProgramShowsEveryPickupMessageAsABigPromptForTheGamesTime) {
    shooter_test::ScopedCoopProgram program{true};
    CPlayerWeaponObject* rifle = Give(kRifle, false);
    // One player in the co-op program, then a versus match: the big prompt's plain colour, for
    // 5.0 s and 1.0 s.
    const struct {
        int multiplayer;
        float seconds;
    } cases[] = {{0, 5.0f}, {1, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.multiplayer);
        g_bInMultiplayerMode = c.multiplayer;
        m_messages.Clear();
        // In the first round the rifle is new; in the second it is already selectable and rises
        // from 30 to 60 of 100 rounds. The two rounds show different texts, so below the text is
        // only required not to be empty.
        EXPECT_FALSE(Touch(Drop(Pickup(30, kRifle, 3))));
        const int newest = m_messages.GetNewest(POPUP_TOP);
        ASSERT_GE(newest, 0);
        const PopUpMessage& shown = m_messages.Slot(POPUP_TOP, newest);
        EXPECT_NE(std::string(shown.GetString()), "");
        EXPECT_EQ(shown.Get_r(), 86) << "the big prompt's plain colour";
        EXPECT_FLOAT_EQ(shown.Get_onScreenTime(), c.seconds);
    }
    g_bInMultiplayerMode = 0;
    EXPECT_TRUE(rifle->m_bSelectable);
}

TEST_F(PlayerDamageTest, PickupsThatGiveNothingStay) {
    CPlayerWeaponObject* rifle = Give(kRifle, true, 40);
    // The second argument is the carried rounds, so the weapon is full at its maximum of 40 with
    // an empty clip.
    rifle->m_pWeapon->SetAmmo(0, 40);
    struct Case {
        const char* what;
        PickupInfo info;
    };
    const Case cases[] = {
        {"a full weapon", Pickup(10, kRifle)},
        {"a negative amount of rounds", Pickup(-5, kRifle)},
        {"a weapon the player does not carry", Pickup(50, kStranger)},
    };
    for (const Case& c : cases) {
        rifle->m_pWeapon->SetAmmo(0, 40);
        // Emptied for the negative amount, so that the refusal comes from the -5 and not from a
        // full weapon.
        if (c.info.amount < 0) rifle->m_pWeapon->SetAmmo(0, 0);
        const float health = player->GetHitpoints();
        CStaticObject* pickup = Drop(c.info);
        EXPECT_TRUE(Touch(pickup)) << c.what;
        EXPECT_EQ(Count(script, kWeaponsChanged), 0u) << c.what;
        EXPECT_EQ(Count(pickupScript, kTaken), 0u) << c.what;
        EXPECT_FLOAT_EQ(player->GetHitpoints(), health) << c.what << ": no health from it";
    }
    // The messages are not cleared between the cases, so this covers all three of them.
    EXPECT_EQ(LastPrompt(), "");
}

TEST_F(PlayerDamageTest, GrenadesCountTheAmountsLowSixteenBitsSigned) {
    WeaponProperties_struct record{};
    record.maxRounds = 5;
    CWeapon grenades;
    grenades.m_pProperties = &record;
    // Points at a local of this test; TearDown resets it before the player is used again.
    player->m_pGrenade = &grenades;
    player->m_grenadeCrc = kGrenade;
    // Read as a whole the amount would be 65538 and fill the player up to 5. The next one ends in
    // 0xFFFF, which is -1 as a signed value but 65535 as an unsigned one.
    EXPECT_FALSE(Touch(Drop(Pickup(0x00010002, kGrenade)))) << "2 from the low half";
    EXPECT_EQ(player->GetGrenadeCount(), 2);
    EXPECT_EQ(LastPrompt(), "More rounds");
    EXPECT_TRUE(Touch(Drop(Pickup(0x0003FFFF, kGrenade)))) << "-1: nothing";
    EXPECT_EQ(player->GetGrenadeCount(), 2);
    grenades.SetAmmo(0, 5);
    EXPECT_TRUE(Touch(Drop(Pickup(1, kGrenade)))) << "full";
}

TEST_F(PlayerDamageTest, AGenericPickupTellsItsScriptAndGoes) {
    // The player does not carry this item and its amount is 0, yet it is taken: its kind of 3 and
    // pickup message of 1 set it apart from the unknown weapon that stays on the ground.
    CStaticObject* pickup = Drop(Pickup(0, kStranger, 3, 1));
    EXPECT_FALSE(Touch(pickup));
    EXPECT_EQ(Count(pickupScript, kPickupMessage, true), 1u);
    EXPECT_EQ(Count(pickupScript, kTaken), 1u);
    EXPECT_EQ(LastPrompt(), "New weapon") << "message word 2";
}

TEST_F(PlayerDamageTest, HealthIsCappedAtTheTriggersHitPoints) {
    SetHealth(80.0f);
    // 80 and 50 make 130, of which 30 are lost at the cap; the pickup is still used up.
    EXPECT_FALSE(Touch(Drop(Pickup(50, 0))));
    EXPECT_FLOAT_EQ(player->GetHitpoints(), 100.0f);
    EXPECT_EQ(Count(pickupScript, kTaken), 1u);
    EXPECT_TRUE(Touch(Drop(Pickup(50, 0)))) << "100 of 100: it stays";
    SetHealth(120.0f);
    EXPECT_TRUE(Touch(Drop(Pickup(50, 0)))) << "above the maximum: it stays, and takes nothing away";
    EXPECT_FLOAT_EQ(player->GetHitpoints(), 120.0f);
    // Not entered in the dump container, so there is no record to act on.
    CStaticObject untracked;
    player->HitPickup(&untracked);
    player->HitPickup(nullptr);
    EXPECT_FLOAT_EQ(player->GetHitpoints(), 120.0f) << "not a dump object: nothing";
}

// --- death ---------------------------------------------------------------------------------------

TEST_F(PlayerDamageTest, TheDeathSequenceSwaysFadesTheVolumeAndEndsOnce) {
    player->m_heading = 0.0f;
    player->m_pitch = 0.0f;
    player->StartDeathSequence();
    // The timer counts down from here by the step passed to UpdateDeathSequence.
    EXPECT_FLOAT_EQ(player->m_deathTimer, 180.0f);
    EXPECT_TRUE(player->m_stateFlags2 & CPlayerObject::PF2_FROZEN);
    EXPECT_FALSE(player->m_stateFlags2 & CPlayerObject::PF2_INPUT_ENABLED);
    EXPECT_EQ(player->GetCollisionId(), static_cast<EClsnId>(25));

    // The first step: k = 0.
    player->UpdateDeathSequence(1.0f);
    EXPECT_NEAR(player->m_heading, 0.05f, 1e-6f);
    EXPECT_NEAR(player->m_pitch, -0.035f, 1e-6f);
    // The volume is taken from the timer before the step is subtracted: the first call still sees
    // 180 of 180. The second sees 179 and leaves 90, and the third sees 90.
    EXPECT_EQ(SoundGetMasterVolume(), 127);
    player->UpdateDeathSequence(89.0f);
    EXPECT_EQ(SoundGetMasterVolume(), 126) << "(int)(179 / 180 x 127)";
    player->StartDeathSequence();
    EXPECT_FLOAT_EQ(player->m_deathTimer, 90.0f) << "a second start changes nothing";
    player->UpdateDeathSequence(1.0f);
    EXPECT_EQ(SoundGetMasterVolume(), 63) << "(int)(90 / 180 x 127)";

    // The rest through the frames: event 121 once, the player stays down.
    Frames(100);
    // 89 units are left on the timer, so a hundred frames run past the end; one event shows that
    // the extra frames do not raise it again.
    EXPECT_EQ(Count(script, kDeathEnded), 1u);
    EXPECT_FLOAT_EQ(player->m_deathTimer, 0.0f);
    player->StartDeathSequence();
    Frames(2);
    // The log has not been cleared since the first ending, so 1 is the total over both starts.
    EXPECT_EQ(Count(script, kDeathEnded), 1u) << "dead: no second sequence";
    // The master volume is global and has been faded out; later tests expect it to be full.
    SoundSetMasterVolume(127);
}

TEST_F(PlayerDamageTest, TheMultiplayerDeathViewTurnsTowardTheKiller) {
    g_bInMultiplayerMode = 1;
    CPlayerObject killer;
    killer.m_team = 2;
    player->m_team = 1;
    CMatrix m;
    m.GetSlot(0);
    // Straight along +x from the player, who faces +y at heading 0. Turning right lowers the
    // heading, so facing the killer means minus a quarter turn, about -1.5708.
    m.SetPos(CVector3(10.0f, 0.0f, player_test::kRestZ + 1.2f));
    killer.SetTMLocalToWorld(m);
    player->m_heading = 0.0f;
    // This bullet comes from ahead while its firer stands to the right, so the heading checked
    // below must follow the firer's position and not the bullet's travel. The hit has to come
    // before the death starts, as it names the killer.
    EXPECT_FLOAT_EQ(OneHit(10.0f, 4, &killer), 10.0f);
    player->StartDeathSequence();
    EXPECT_NEAR(player->GetDeathTargetHeading(), -1.5707963f, 0.05f) << "the killer stands to the right";
    // 180 steps of 1 use up the whole timer, by which time the turn has to be complete.
    for (int i = 0; i < 180; ++i)
        player->UpdateDeathSequence(1.0f);
    EXPECT_NEAR(player->m_heading, player->GetDeathTargetHeading(), 0.02f);
    EXPECT_EQ(SoundGetMasterVolume(), 127) << "the volume is the campaign's";
}

// --- co-op ---------------------------------------------------------------------------------------

// Two co-op players: this one (index 0) and a partner (index 1) with a script of its own, health 50
// of the same 100 "HitPoints"; both displays show no warp warning unless a test says so.
class CoopDamageTest : public PlayerDamageTest {
protected:
    void SetUp() override {
        PlayerDamageTest::SetUp();
        g_bCoopMultiplayer = 1;
        // The co-op messages have numbers above 1000, so rows with explicit numbers are loaded
        // over the base fixture's table; 2 and 3 keep their texts.
        static const shooter_test::MessageTableFiles prompts({{0, "", "zero"},
                                                              {1, "", "one"},
                                                              {2, "", "New weapon"},
                                                              {3, "", "More rounds"},
                                                              {1024, "", "Rounds passed on"},
                                                              {1026, "", "Too far to pass rounds"},
                                                              {1027, "", "Health passed on"},
                                                              {1029, "", "Too far to pass health"}});
        prompts.LoadInto(m_messages.m_userMessageTable);
        // Started on the same trigger as the player's script, so both have the same maximum of
        // 100.
        partnerScript = host.start("DamageScript", &m_trigger);
        ASSERT_NE(partnerScript, nullptr);
        partner.Init();
        // The viewport number is what lets ShownIn separate the partner's prompts from the
        // player's.
        partner.m_playerIndex = partner.m_viewportIndex = 1;
        partner.SetScript(partnerScript);
        partner.m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 50.0f);
        g_scene.AddPlayer(&partner);
        // The starting point for the co-op tests: both kinds of sharing on, friendly fire off.
        g_GameSettings.Data()->modeFlags = MODE_COOP | MODE_COOP_SHARE_HEALTH | MODE_COOP_SHARE_AMMO;
        host.deliveries.clear();
    }
    void TearDown() override {
        // The scene must let go of the partner before this fixture destroys it.
        g_scene.Remove(partner);
        partner.m_weaponIds.clear();
        partner.m_pWeaponRing = nullptr;
        partner.m_pCurrentWeapon = nullptr;
        partner.m_pGrenade = nullptr;
        g_bCoopMultiplayer = 0;
        PlayerDamageTest::TearDown();
    }
    // A weapon of `crc` for the partner, as `Give` does for the player.
    CPlayerWeaponObject* GivePartner(u32 crc, int most) {
        CPlayerObject* own = player;
        // Give works on `player`, so the pointer is turned to the partner for the one call and put
        // back at once; the weapon is owned by the fixture like the others.
        player = &partner;
        CPlayerWeaponObject* w = Give(crc, true, most);
        player = own;
        return w;
    }
    // The prompt lines shown in `viewport` since the last clear, joined by "|".
    std::string ShownIn(int viewport) const {
        std::string out;
        for (int i = 0; i < POPUP_SLOTS; ++i) {
            const PopUpMessage& m = m_messages.Slot(POPUP_TOP, i);
            // Skips the other player's lines and the slots that hold no text.
            if (m.Get_viewportID() != viewport || !m.GetString() || !*m.GetString()) continue;
            out += out.empty() ? "" : "|";
            out += m.GetString();
        }
        return out;
    }

    // Declared before the partner, so the co-op program is on while the partner is built and until
    // it has been destroyed.
    shooter_test::ScopedCoopProgram m_program{true};
    CPlayerObject partner;
    BSObject* partnerScript = nullptr;
};

TEST_F(CoopDamageTest, BulletsOfTypeTwentyEightLoneVehicleGunnersAndProtectionTakeNoDamage) {
    // A projectile of script type 28 passes through: no record at all.
    class Type28 : public HitBullet {
    public:
        using HitBullet::HitBullet;
        int GetScriptBulletType() const override { return 28; }
    } through(CVector3(0, -1, 0), 10.0f);
    Hit(through);
    EXPECT_TRUE(Records().empty());

    // A lone vehicle gunner hears the hit and nothing else; once the partner mans a vehicle gun
    // too, or the gunner rides a prop, bullets hurt again.
    CSoldierObject soldier;
    player->m_stateFlags |= CPlayerObject::PF_MECH_MOUNTED;
    // Sounds of earlier hits must not count as the impact checked below.
    shooter_test::SoundEventBed::Sent().clear();
    EXPECT_FLOAT_EQ(OneHit(10.0f, 5, &soldier), -1.0f);
    bool heard = false;
    for (const shooter_test::STracedSound& sound : shooter_test::SoundEventBed::Sent())
        heard = heard || (sound.kvt3 && sound.surface == 1);
    EXPECT_TRUE(heard) << "the impact on the gun";
    partner.m_stateFlags |= CPlayerObject::PF_MECH_MOUNTED;
    EXPECT_FLOAT_EQ(OneHit(10.0f, 5, &soldier), 10.0f);
    // Takes the partner off the gun again, so that riding a prop is the one reason left for the
    // next hit to hurt.
    partner.m_stateFlags = 0;
    player->m_stateFlags |= CPlayerObject::PF_ATTACHED;
    EXPECT_FLOAT_EQ(OneHit(10.0f, 5, &soldier), 10.0f);
    player->m_stateFlags &= ~(CPlayerObject::PF_ATTACHED | CPlayerObject::PF_MECH_MOUNTED);

    // Spawn protection.
    player->m_spawnProtection = 30.0f;
    // 0 and not -1: a protected player is still told, while the lone gunner above got no record.
    EXPECT_FLOAT_EQ(OneHit(10.0f, 5, &soldier), 0.0f);
    player->m_spawnProtection = 0.0f;
    EXPECT_FLOAT_EQ(OneHit(10.0f, 5, &soldier), 10.0f) << "a soldier's bullet hurts";
}

TEST_F(CoopDamageTest, APartnersBulletHurtsOnlyWithFriendlyFire) {
    EXPECT_FLOAT_EQ(OneHit(10.0f, 5, &partner), 0.0f);
    g_GameSettings.Data()->modeFlags |= MODE_FRIENDLY_FIRE;
    EXPECT_FLOAT_EQ(OneHit(10.0f, 5, &partner), 10.0f);
    // The same part 0 turns 10 into 30 in a versus match.
    EXPECT_FLOAT_EQ(OneHit(10.0f, 0, &partner), 10.0f) << "no head multiplier in co-op";
}

TEST_F(CoopDamageTest, HealthThePlayerCannotUseGoesToACloseLivingPartner) {
    struct Case {
        const char* what;
        float own;
        bool close, partnerDead, share;
        float ownAfter, partnerAfter;
        bool stays;
        const char* ownPrompt;
        const char* partnerPrompt;
    } cases[] = {
        {"full, close", 100, true, false, true, 100, 80, false, "", "Health passed on"},
        {"full, far", 100, false, false, true, 100, 50, true, "", "Too far to pass health"},
        {"90, close: the rest", 90, true, false, true, 100, 70, false, "New weapon", "Health passed on"},
        {"90, far: own share only", 90, false, false, true, 100, 50, false, "New weapon", "Too far to pass health"},
        {"full, partner dead", 100, true, true, true, 100, 50, true, "", ""},
        {"full, sharing off", 100, true, false, false, 100, 50, true, "", ""},
    };
    for (const Case& c : cases) {
        SetHealth(c.own);
        partner.m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 50.0f);
        // The frozen flag is what the death sequence sets, so it stands for a dead partner without
        // running the sequence.
        partner.m_stateFlags2 = c.partnerDead ? CPlayerObject::PF2_FROZEN : 0u;
        // The distance on the display decides whether the partner is in reach: 2000 counts as
        // close, 100 as too far.
        player->m_hud.warpDisplayedDist = c.close ? 2000.0f : 100.0f;
        g_GameSettings.Data()->modeFlags = MODE_COOP | (c.share ? MODE_COOP_SHARE_HEALTH : 0u);
        m_messages.Clear();
        EXPECT_EQ(Touch(Drop(Pickup(30, 0))), c.stays) << c.what;
        EXPECT_FLOAT_EQ(player->GetHitpoints(), c.ownAfter) << c.what;
        EXPECT_FLOAT_EQ(partner.GetHitpoints(), c.partnerAfter) << c.what;
        EXPECT_EQ(ShownIn(0), c.ownPrompt) << c.what;
        EXPECT_EQ(ShownIn(1), c.partnerPrompt) << c.what;
    }
    // The partner's share stops at the maximum.
    SetHealth(100.0f);
    partner.m_stateFlags2 = 0;
    partner.m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 90.0f);
    player->m_hud.warpDisplayedDist = 2000.0f;
    g_GameSettings.Data()->modeFlags = MODE_COOP | MODE_COOP_SHARE_HEALTH;
    // 90 and 30 would make 120; the partner's share is cut at 100 and the pickup still counts as
    // taken.
    EXPECT_FALSE(Touch(Drop(Pickup(30, 0))));
    EXPECT_FLOAT_EQ(partner.GetHitpoints(), 100.0f);
}

TEST_F(CoopDamageTest, RoundsAndGrenadesThePlayerCannotCarryGoToTheCloseOnes) {
    CPlayerWeaponObject* rifle = Give(kRifle, true, 40);
    CPlayerWeaponObject* partnerRifle = GivePartner(kRifle, 40);
    rifle->m_pWeapon->SetAmmo(0, 30);
    partnerRifle->m_pWeapon->SetAmmo(0, 10);
    // The rifle has room for 10 of the 25 rounds; the other 15 raise the partner's from 10 to 25.
    EXPECT_FALSE(Touch(Drop(Pickup(25, kRifle))));
    EXPECT_EQ(rifle->m_pWeapon->GetCarried(), 40);
    EXPECT_EQ(partnerRifle->m_pWeapon->GetCarried(), 25) << "the 15 the player could not take";
    EXPECT_EQ(Count(script, kWeaponsChanged), 1u);

    // Full: all of it goes to the partner; far apart, only the message, and the pickup stays.
    partner.m_hud.warpDisplayedDist = 100.0f;
    // Here the partner's display gives the distance, where the health test uses the player's; one
    // of the two is enough to stop the sharing.
    m_messages.Clear();
    EXPECT_TRUE(Touch(Drop(Pickup(5, kRifle))));
    EXPECT_EQ(ShownIn(1), "Too far to pass rounds");
    partner.m_hud.warpDisplayedDist = 2000.0f;
    m_messages.Clear();
    EXPECT_FALSE(Touch(Drop(Pickup(5, kRifle))));
    EXPECT_EQ(partnerRifle->m_pWeapon->GetCarried(), 30);
    EXPECT_EQ(ShownIn(1), "Rounds passed on");
    EXPECT_EQ(ShownIn(0), "") << "the player took nothing";
    // An unselectable partner weapon receives nothing.
    partnerRifle->m_bSelectable = false;
    EXPECT_TRUE(Touch(Drop(Pickup(5, kRifle))));
    // Made selectable again, so that the next refusal can only come from the sharing flag.
    partnerRifle->m_bSelectable = true;
    // Share ammunition off: as outside co-op.
    g_GameSettings.Data()->modeFlags = MODE_COOP;
    EXPECT_TRUE(Touch(Drop(Pickup(5, kRifle))));
    EXPECT_EQ(partnerRifle->m_pWeapon->GetCarried(), 30);

    // Grenades by the same rule.
    g_GameSettings.Data()->modeFlags = MODE_COOP | MODE_COOP_SHARE_AMMO;
    WeaponProperties_struct record{};
    record.maxRounds = 5;
    CWeapon grenades, partnerGrenades;
    grenades.m_pProperties = partnerGrenades.m_pProperties = &record;
    grenades.SetAmmo(0, 4);
    player->m_pGrenade = &grenades;
    player->m_grenadeCrc = partner.m_grenadeCrc = kGrenade;
    partner.m_pGrenade = &partnerGrenades;
    // With 4 of 5 the player has room for one grenade, and the other two go to the partner.
    EXPECT_FALSE(Touch(Drop(Pickup(3, kGrenade))));
    EXPECT_EQ(player->GetGrenadeCount(), 5);
    EXPECT_EQ(partner.GetGrenadeCount(), 2);
}

TEST_F(CoopDamageTest, APlayerTriggerWithoutHitPointsSharesUpToThePlayersOwnMaximum) {
    // A trigger without the "HitPoints" field, so the maximum has to come from the player itself.
    TriggerObject bare{};
    shooter_test::FlexTrigger flex(bare);
    BSObject* own = host.start("DamageScript", &bare);
    ASSERT_NE(own, nullptr);
    player->SetScript(own);
    ASSERT_FALSE(bare.HasField("HitPoints"));
    // Puts the player at that maximum, leaving no room: the whole 30 goes to the partner, from 50
    // to 80.
    SetHealth(static_cast<float>(player->GetMaxHealth()));
    partner.m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, 50.0f);
    EXPECT_FALSE(Touch(Drop(Pickup(30, 0))));
    EXPECT_FLOAT_EQ(partner.GetHitpoints(), 80.0f);
    // `bare` ends with this test body, so the player must not keep a script started on it during
    // the tear-down.
    player->SetScript(script);
}

} // namespace
