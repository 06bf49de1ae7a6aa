// What reaches an animated object's script and the rest of the game: bullet hits as hit records
// (direction, damage by location, statistics, the impact sound, the event memory), the animation
// opcodes (events, sounds, rumble, flags) and the draw skipped before the first animation update.

#include "tests/object/anim_fixture.h"

#include "source/ai_script/bsevent.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/screen.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/object/playerobject.h"
#include "source/sound/soundnames.h"
#include "tests/support/sound_event_bed.h"
#include "source/volume/collision.h"
#include "source/weapons/hitinfo.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/thrownbullet.h"
#include "tests/support/null_draw_context.h"
#include "tools/script/script_host.h"

#include <cmath>
#include <cstring>

namespace {

using anim_test::AnimTest;
using anim_test::ReplayChoreographer;
using Opcode = Norv::Character::Opcode;

// A projectile flying along `forward` with its damage, script type and firer.
class TestProjectile : public CBullet {
public:
    // Only the front axis matters here: the hit record's direction is worked out from it against
    // the object's own axes.
    TestProjectile(const CVector3& forward, float damage, ISceneNode* firer) : m_damage(damage), m_pFirer(firer) {
        m_tmLocalToWorld.SetFront(forward);
    }
    float GetDamage() const override { return m_damage; }
    int GetScriptBulletType() const override { return 7; }
    ISceneNode* GetFiredBy() const override { return m_pFirer; }
    // A non-null result marks this bullet as a projectile; a plain CBullet raises nothing. The
    // returned part is a separate default object, so damage, script type and firer have to be read
    // from the bullet itself.
    CProjectileBullet* AsProjectile() override { return &m_kind; }

    float m_damage;
    ISceneNode* m_pFirer;
    CProjectileBullet m_kind; // stands for the projectile part
};

// Gives the object a script that records what it is sent, along with fresh settings and a sound
// trace, so each test counts from zero. Most events are queued: a test has to call host.tick()
// before host.deliveries shows them.
class AnimEvents : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        // The recorder handles just the event numbers in this list, so an event a test expects has
        // to be in it. Event 0 is not, which is why raising it later leaves the deliveries empty.
        ASSERT_TRUE(host.load_simple_recorder(
            "Recorder", {27, 40, 126, 127, 128, 129, 130, 131, 138, 169, 180, 219, 220, 238, 240, 250, 356, 361, 472}));
        script = host.start("Recorder");
        ASSERT_NE(script, nullptr);
        host.deliveries.clear();
        object->SetScript(script);
        // The global pointer is borrowed: the old one is put back in TearDown while m_settings
        // still exists, or the global would point at freed settings after the test.
        m_previousSettings = g_GameSettings.Data();
        m_settings = std::make_unique<SCoreGameSettings>();
        g_GameSettings.SetData(m_settings.get());
        m_sounds = std::make_unique<shooter_test::SoundEventBed>();
    }
    void TearDown() override {
        object->SetScript(nullptr);
        g_GameSettings.SetData(m_previousSettings);
        m_sounds.reset();
        AnimTest::TearDown();
    }
    SPlayerStats& Stats() { return m_settings->currentSave.stats; }
    static std::vector<shooter_test::STracedSound>& Sounds() { return shooter_test::SoundEventBed::Sent(); }
    // A hit at `location` (negative: a record without contacts).
    void Hit(CBullet& bullet, int location) {
        CCollision collision;
        if (location >= 0) {
            SClsnContact contact;
            contact.m_userData = static_cast<u32>(location);
            contact.m_point.Set(1, 2, 3);
            collision.AddContact(contact);
        }
        object->HandleBulletCollision(&bullet, collision);
    }
    // The hit record of the last event 40 delivered by the tick.
    BS_STRUCT_HitByBulletInfo_struct LastRecord() {
        // The event's data is a 32-bit word naming the record's memory block, hence the conversion
        // back to a pointer. With no event 40 in the tick the result is all zeros; with several,
        // the last one wins. Clearing the deliveries keeps this hit out of the next call's search.
        host.tick();
        BS_STRUCT_HitByBulletInfo_struct record{};
        for (const auto& d : host.deliveries)
            if (d.event == BS_EVENT_HIT) std::memcpy(&record, ptr32<void>::from_word(d.data).get(), sizeof record);
        host.deliveries.clear();
        return record;
    }

    tools::script::ScriptHost host;
    BSObject* script = nullptr;

private:
    std::unique_ptr<SCoreGameSettings> m_settings;
    std::unique_ptr<shooter_test::SoundEventBed> m_sounds;
    SCoreGameSettings* m_previousSettings = nullptr;
};

// Location 1 multiplies the damage by four, 10 to 40, and counts in shot location 0. The record
// holds one event block from the hit until the tick has delivered it, which the block counts show.
TEST_F(AnimEvents, AProjectileHitBecomesTheHitRecordOfEvent40AndCountsForThePlayer) {
    ASSERT_TRUE(host.load_simple_recorder("Player", {1}));
    BSObject* playerScript = host.start("Player");
    CPlayerObject* player = new CPlayerObject;
    // The record names its firer by the script object's 32-bit word and not by the player's
    // address, so the player needs a script.
    player->m_bsgoPlayer.m_pScriptObject = playerScript;
    TestProjectile bullet(CVector3(0, 1, 0), 10.0f, player); // along the object's forward: from behind
    const int blocks = BSEventBlocksInUse();
    Hit(bullet, 1);
    EXPECT_EQ(BSEventBlocksInUse(), blocks + 1) << "queued with the event";
    const BS_STRUCT_HitByBulletInfo_struct record = LastRecord();
    EXPECT_EQ(record.firer, ptr32<BSObject>(playerScript).word());
    EXPECT_EQ(record.damage, 40.0f);
    EXPECT_EQ(record.direction, HIT_DIRECTION_BEHIND);
    EXPECT_EQ(record.bulletType, 7);
    EXPECT_EQ(record.hitLocation, 1);
    EXPECT_EQ(BSEventBlocksInUse(), blocks) << "given back once delivered";
    EXPECT_EQ(Stats().hits, 1);
    EXPECT_EQ(Stats().shotLocations[0], 1);
    ASSERT_EQ(Sounds().size(), 1u);
    const shooter_test::STracedSound& sound = Sounds()[0];
    EXPECT_TRUE(sound.StartsWith((std::string("ProjType_") + sound_names::kProjectileTypes[0]).c_str())) << sound.alias;
    EXPECT_EQ(sound.surface, 41) << "flesh";

    // A player whose state flag 0x8000 is set counts nothing.
    player->m_stateFlags = 0x8000;
    Hit(bullet, 1);
    LastRecord();
    EXPECT_EQ(Stats().hits, 1);
    delete player;
}

// With the object unturned, forward is +y and right is +x, so a bullet flying toward -x comes from
// the right. A side hit takes a sideways part above about 0.7071: x = -0.71 is right and 0.7072 is
// left, while at -0.7071 the sign of y decides, positive for behind and negative for front. With y
// at 0, as in a shot straight down, the answer is behind.
TEST_F(AnimEvents, TheHitDirectionCountsSideOnAsFrontOrBack) {
    struct Case {
        float x, y, z;
        s32 direction;
    };
    const float s = 0.7071f;
    const Case cases[] = {
        {-0.71f, std::sqrt(1 - 0.71f * 0.71f), 0, HIT_DIRECTION_RIGHT},
        {-s, s, 0, HIT_DIRECTION_BEHIND},
        {-s, -s, 0, HIT_DIRECTION_FRONT},
        {0.7072f, -0.7f, 0, HIT_DIRECTION_LEFT},
        {0, 0, -1, HIT_DIRECTION_BEHIND}, // f.b = 0
        {0, -1, 0, HIT_DIRECTION_FRONT},
    };
    for (const Case& c : cases) {
        TestProjectile bullet(CVector3(c.x, c.y, c.z), 1.0f, nullptr);
        Hit(bullet, 9);
        EXPECT_EQ(LastRecord().direction, c.direction) << c.x << ", " << c.y << ", " << c.z;
    }
}

TEST_F(AnimEvents, DamageAndStatisticsFollowTheHitLocation) {
    CPlayerObject* player = new CPlayerObject;
    TestProjectile bullet(CVector3(0, -1, 0), 8.0f, player);
    // Both tables are indexed by hit location. From a base damage of 8, 32 is a factor of 4, 8
    // leaves it alone and 4 halves it. The second table gives the shotLocations entry to count, or
    // -1 for none.
    const float damage[22] = {32, 32, 8, 4, 4, 4, 4, 4, 4, 8, 8, 8, 8, 4, 4, 4, 4, 4, 4, 4, 4, 8};
    const int shot[22] = {0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, -1};
    // Locations 0 and 1 bring entry 0 to two; locations 2 and 9 to 12 bring entry 3 to five. The
    // seven entries add up to 21 against 22 hits, since location 21 has no entry.
    int expected[7] = {};
    for (int location = 0; location < 22; ++location) {
        Hit(bullet, location);
        const BS_STRUCT_HitByBulletInfo_struct record = LastRecord();
        EXPECT_EQ(record.damage, damage[location]) << "location " << location;
        EXPECT_EQ(record.hitLocation, location);
        if (shot[location] >= 0) ++expected[shot[location]];
    }
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Stats().shotLocations[i], expected[i]) << "shot location " << i;
    EXPECT_EQ(Stats().hits, 22) << "every hit counts, even one without a body location";
    delete player;
}

// Statistics and the impact sound must not depend on the event. The first hit finds no script, so
// no block may be taken; the second finds a script but no event memory, so it reports the shortage
// and queues nothing.
TEST_F(AnimEvents, WithoutAScriptOrEventMemoryTheHitStillCountsAndSounds) {
    CPlayerObject* player = new CPlayerObject;
    TestProjectile bullet(CVector3(0, -1, 0), 8.0f, player);
    object->SetScript(nullptr);
    const int blocks = BSEventBlocksInUse();
    Hit(bullet, -1);
    EXPECT_EQ(BSEventBlocksInUse(), blocks) << "no record taken for nobody";
    EXPECT_EQ(Stats().hits, 1);
    EXPECT_EQ(Sounds().size(), 1u);

    object->SetScript(script);
    std::vector<void*> taken;
    while (void* block = BSEventGetEventMemoryBlock(32))
        taken.push_back(block);
    Hit(bullet, 3);
    EXPECT_EQ(Said("no event memory left"), 1u);
    EXPECT_EQ(Stats().hits, 2);
    EXPECT_EQ(Sounds().size(), 2u);
    // The taken blocks were never attached to an event, so this check is what hands them back.
    // Event memory is global and would otherwise stay used up for later tests.
    for (void* block : taken)
        BSEventCheckMemBlockReferenceCount(block);
    host.tick();
    EXPECT_TRUE(host.deliveries.empty());
    delete player;
}

// The hit marks the thrown bullet to explode and raises neither event nor sound on the object. A
// bullet of neither kind is ignored.
TEST_F(AnimEvents, AThrownBulletExplodesAndOtherBulletsDoNothing) {
    CThrownBullet thrown;
    Hit(thrown, 2);
    EXPECT_TRUE(thrown.GetFlags() & CThrownBullet::FLAG_EXPLODE);
    CBullet plain;
    Hit(plain, 2);
    host.tick();
    EXPECT_TRUE(host.deliveries.empty());
    EXPECT_TRUE(Sounds().empty());
}

// --- opcodes ------------------------------------------------------------------------------------------

TEST_F(AnimEvents, EveryOpcodeOfTheTableDoesItsOneThing) {
    struct Row {
        u16 code;
        u32 argument;
        int event; // -1: none
        u32 data;
        int sound; // with `hasSound`
        bool hasSound;
    };
    struct K {
        enum : int { IMPACT, RELOAD, ANIM_TRIGGERED, ENEMY_MOVEMENT };
    };
    // The data column shows what becomes of the argument: 0xC803 passes 9 on while 0xC804 drops
    // it, 0xC811 keeps only the low part of 0x00010002, and 0xCA81 sends 1 for a zero argument but
    // 0 for 3. 0xCA80 adds its argument to 356, so 5 raises event 361. 0xCA1E raises event 250 for
    // argument 3 but not for 2. 0xC80F and 0xC900 are accepted without an event or a sound.
    std::vector<Row> rows = {
        {0xC803, 9, 127, 9, K::IMPACT, false},   {0xC804, 9, 126, 0, K::IMPACT, false},
        {0xC805, 0, 128, 0, K::IMPACT, false},   {0xC806, 4, 129, 4, K::RELOAD, true},
        {0xC807, 0, 130, 0, K::IMPACT, false},   {0xC808, 0, 219, 0, K::IMPACT, false},
        {0xC809, 0, 220, 0, K::IMPACT, false},   {0xC80A, 0, 169, 0, K::IMPACT, false},
        {0xC80C, 0, 180, 0, K::IMPACT, false},   {0xC80F, 0, -1, 0, K::IMPACT, false},
        {0xC810, 0, 238, 0, K::IMPACT, false},   {0xC811, 0x00010002, 240, 2, K::IMPACT, false},
        {0xC900, 0, -1, 0, K::IMPACT, false},    {0xCA80, 5, 361, 5, K::IMPACT, false},
        {0xCA81, 0, 138, 1, K::IMPACT, false},   {0xCA81, 3, 138, 0, K::IMPACT, false},
        {0xCA82, 0, 131, 0, K::IMPACT, false},   {0xCAF0, 6, -1, 0, K::ANIM_TRIGGERED, true},
        {0xCB04, 0, 472, 0, K::IMPACT, false},   {0xCA1E, 2, -1, 0, K::ENEMY_MOVEMENT, true},
        {0xCA1E, 3, 250, 0, K::ENEMY_MOVEMENT, true},
    };
    // Argument 11 reaches the edges of the sound kinds: 0xCA00 gives 11, 0xCA5A gives 90 + 11 =
    // 101, which is sent as 27, and 0xCA5D gives 104, which is accepted but silent.
    for (u16 code : {0xCA00, 0xCA0A, 0xCA13, 0xCA16, 0xCA18, 0xCA19, 0xCA22, 0xCA24, 0xCA29, 0xCA2F, 0xCA34, 0xCA38,
                     0xCA39, 0xCA3B, 0xCA3D, 0xCA43, 0xCA53, 0xCA5A, 0xCA5D})
        rows.push_back({code, 11, -1, 0, K::ENEMY_MOVEMENT, true});
    for (const Row& r : rows) {
        Opcode op = ReplayChoreographer::Op(r.code, r.argument);
        Sounds().clear();
        host.deliveries.clear();
        EXPECT_TRUE(object->m_opcodeHandler.Execute(op)) << std::hex << r.code;
        host.tick();
        if (r.event < 0) {
            EXPECT_TRUE(host.deliveries.empty()) << std::hex << r.code;
        } else {
            ASSERT_EQ(host.deliveries.size(), 1u) << std::hex << r.code;
            EXPECT_EQ(host.deliveries[0].event, r.event) << std::hex << r.code;
            EXPECT_EQ(host.deliveries[0].data, r.data) << std::hex << r.code;
        }
        // A movement sound's kind: the op-code plus its argument past 0xCA00 (100 and 101 stand for
        // 23 and 27; beyond that nothing is sent).
        int kind = int(r.code) + int(r.argument) - 0xCA00;
        kind = kind == 100 ? 23 : kind == 101 ? 27 : kind;
        // The range applies to movement sounds alone: 0xCAF0 with argument 6 works out at 246 here
        // and still has to sound.
        const bool sounds = r.hasSound && (r.sound != K::ENEMY_MOVEMENT || (kind >= 0 && kind <= 99));
        ASSERT_EQ(Sounds().size(), sounds ? 1u : 0u) << std::hex << r.code;
        if (sounds) {
            const shooter_test::STracedSound& sent = Sounds()[0];
            switch (r.sound) {
            case K::RELOAD:
                EXPECT_TRUE(sent.StartsWith("WpnRld_")) << sent.alias;
                EXPECT_EQ(sent.tableIndex, int(r.argument));
                EXPECT_TRUE(sent.hasPosition) << "at the object, which has a script";
                break;
            case K::ANIM_TRIGGERED:
                EXPECT_FALSE(sent.kvt3);
                EXPECT_EQ(sent.crc, r.argument);
                EXPECT_EQ(sent.node, object) << "the sound follows the object";
                break;
            default:
                EXPECT_EQ(sent.tableIndex, kind) << std::hex << r.code;
                EXPECT_TRUE(sent.hasPosition) << "at the object";
            }
        }
    }
}

TEST_F(AnimEvents, OpcodesSetFlagsDrawSwordsTrackHeadsAndRumble) {
    Opcode op = ReplayChoreographer::Op(0xCB01);
    EXPECT_TRUE(object->m_opcodeHandler.Execute(op));
    EXPECT_EQ(object->m_stateFree, 0);
    op = ReplayChoreographer::Op(0xCB00);
    EXPECT_TRUE(object->m_opcodeHandler.Execute(op));
    EXPECT_EQ(object->m_stateFree, 1);

    // Counts the virtual calls. It has no pool slot, choreographer or script, since these opcodes
    // need none of them.
    struct Swordsman : CAnimObject {
        void OnSwordDraw() override { ++draws; }
        void OnSwordSheath() override { ++sheaths; }
        int draws = 0, sheaths = 0;
    } swordsman;
    op = ReplayChoreographer::Op(0xCB02);
    EXPECT_TRUE(swordsman.m_opcodeHandler.Execute(op));
    op = ReplayChoreographer::Op(0xCB03);
    EXPECT_TRUE(swordsman.m_opcodeHandler.Execute(op));
    EXPECT_TRUE(swordsman.m_opcodeHandler.Execute(op));
    EXPECT_EQ(swordsman.draws, 1);
    EXPECT_EQ(swordsman.sheaths, 2);

    // Head tracking: a soldier turns its head; any other object accepts the opcode and does nothing.
    std::unique_ptr<ReplayChoreographer> soldierChoreographer;
    CSoldierObject* soldier = Make<CSoldierObject>(soldierChoreographer);
    ASSERT_NE(soldier, nullptr);
    op = ReplayChoreographer::Op(0xC80D);
    EXPECT_TRUE(soldier->m_opcodeHandler.Execute(op));
    EXPECT_TRUE(soldier->m_bHeadTracksPlayer);
    EXPECT_TRUE(object->m_opcodeHandler.Execute(op));
    op = ReplayChoreographer::Op(0xC80E);
    EXPECT_TRUE(soldier->m_opcodeHandler.Execute(op));
    EXPECT_FALSE(soldier->m_bHeadTracksPlayer);
    EXPECT_EQ(soldier->m_headTrackCalls, 2);

    // Rumble on port 0, or on the owning player's port for the first-person weapon: the low byte of
    // the argument is the effect, the second argument tenths of a second (0 counts as 1).
    std::unique_ptr<ReplayChoreographer> weaponChoreographer;
    CPlayerWeaponObject* weapon = Make<CPlayerWeaponObject>(weaponChoreographer);
    ASSERT_NE(weapon, nullptr);
    CPlayerObject* player = new CPlayerObject;
    player->m_playerIndex = 2;
    weapon->m_pPlayer = player;
    struct Case {
        CAnimObject* who;
        u16 arg2;
        int port;
        float duration;
    };
    for (const Case& c : {Case{object, 0, 0, 0.1f}, Case{object, 25, 0, 2.5f}, Case{weapon, 3, 2, 0.3f}}) {
        SActuator& effect = g_inputMgr.GetDevice(static_cast<unsigned char>(c.port))->m_actuators[0];
        // The device is global and two cases share port 0, so the actuator is cleared first, lest
        // an earlier case satisfy the checks, and again afterwards so no rumble stays on.
        effect = SActuator{};
        // The extra 0x0100 has to be cut off: the whole argument is 268, the effect read back is
        // 12.
        op = ReplayChoreographer::Op(0xC80B, 0x0100 | 12, c.arg2);
        EXPECT_TRUE(c.who->m_opcodeHandler.Execute(op));
        EXPECT_EQ(effect.type, 12);
        EXPECT_FLOAT_EQ(effect.duration, c.duration) << c.arg2;
        EXPECT_EQ(effect.active, 1);
        effect = SActuator{};
    }
    delete player;
}

TEST_F(AnimEvents, UnknownOpcodesAndEventsOutsideTheRangeChangeNothing) {
    // These codes lie between and just outside the known ones, so a plain range check would accept
    // some of them: 0xCA01 and 0xCA17 sit among the movement codes, 0xC812 follows 0xC811.
    for (u16 code : {0xCA17, 0xCA01, 0xC802, 0xC812, 0xCB05, 0x0000, 0xFFFF}) {
        Opcode op = ReplayChoreographer::Op(code, 3);
        EXPECT_FALSE(object->m_opcodeHandler.Execute(op)) << std::hex << code;
    }
    // The event number is 356 plus the argument taken as signed; it must not be negative or reach
    // 512. 156 gives 512, 200 gives 556 and -357 gives -1. The opcode itself is known, so Execute
    // still returns true and only the message tells.
    for (u32 argument : {156u, 200u, 0xFFFFFE9Bu /* -357 */}) {
        Opcode op = ReplayChoreographer::Op(0xCA80, argument);
        EXPECT_TRUE(object->m_opcodeHandler.Execute(op)) << argument;
    }
    EXPECT_EQ(Said("outside the events; nothing raised"), 3u);
    Opcode op = ReplayChoreographer::Op(0xCA80, 0xFFFFFE9Cu); // -356: event 0
    EXPECT_TRUE(object->m_opcodeHandler.Execute(op));
    EXPECT_EQ(Said("outside the events; nothing raised"), 3u);
    host.tick();
    EXPECT_TRUE(host.deliveries.empty());
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(object->m_stateFree, 1);
}

TEST_F(AnimEvents, OpcodesReachTheObjectDuringItsEvaluationAndEndedStatesFreeIt) {
    ReplayChoreographer::Frame frame;
    frame.opcodes = {ReplayChoreographer::Op(0xCB01), ReplayChoreographer::Op(0xC804), ReplayChoreographer::Op(0xCA17)};
    replay->frames = {frame};
    Frame();
    EXPECT_EQ(replay->handled, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(object->m_stateFree, 0);
    host.tick();
    EXPECT_EQ(host.events(), (std::vector<uint16_t>{126}));

    // The end of a state asked with an event: the flag, then the event at once.
    ASSERT_EQ(object->SetAnimationState("idle", 131), 0);
    host.deliveries.clear();
    // Calling OnMessage by hand plays the end of the state. The flag returns to 1 after 0xCB01
    // cleared it, and event 131 arrives without a tick.
    object->m_stateDone.OnMessage();
    EXPECT_EQ(object->m_stateFree, 1);
    EXPECT_EQ(host.events(), (std::vector<uint16_t>{131})) << "immediate";
    // With -1 as the event, the end of the state raises nothing.
    object->SetAnimationState("idle", -1);
    host.deliveries.clear();
    object->m_stateDone.OnMessage();
    EXPECT_TRUE(host.events().empty());
}

// --- drawing -----------------------------------------------------------------------------------------

TEST_F(AnimEvents, NothingIsDrawnBeforeTheFirstAnimationUpdate) {
    CCamera camera;
    CViewport viewport;
    shooter_test::NullDrawContext context(camera, viewport, g_screen);
    context.InitCommands();
    // Two draws give two messages: the skip is reported each time, not just once.
    object->Draw(context);
    object->Draw(context);
    EXPECT_EQ(Said(" has not been updated.\n                     Skipping draw that would result in a frame of "
                   "still pose.\n\n"),
              2u);
    EXPECT_EQ(context.GetCommandCount(RENDER_BIN_ANIMATED), 0u);
    Frame();
    object->Draw(context);
    EXPECT_EQ(Said("has not been updated"), 2u);
    EXPECT_EQ(object->IsVisible(context), object->m_alwaysVisible != 0) << "no mesh, no box";
    object->m_alwaysVisible = 1;
    EXPECT_TRUE(object->IsVisible(context));
}

// The key is 256 times the squared depth, so 10 gives 25600 and the sign drops out. Depth is
// limited to 1000, giving 256000000; without a limit, depths from 4096 on would not fit 32 bits.
// NaN has to end at the limit too, since converting it to an integer is undefined.
TEST(AnimDrawKey, TheTranslucentKeyIsTheLimitedSquaredDepth) {
    EXPECT_EQ(CAnimObject::SecondPassKey(10.0f), 25600u);
    EXPECT_EQ(CAnimObject::SecondPassKey(-10.0f), 25600u);
    EXPECT_EQ(CAnimObject::SecondPassKey(1000.0f), 256000000u);
    EXPECT_EQ(CAnimObject::SecondPassKey(2000.0f), 256000000u) << "beyond 1000 units every depth sorts alike";
    EXPECT_EQ(CAnimObject::SecondPassKey(NAN), 256000000u);
    EXPECT_EQ(CAnimObject::SecondPassKey(0.0f), 0u);
}

} // namespace
