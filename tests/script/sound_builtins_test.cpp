// The sound and music built-ins through the harness: which event is sent where, what comes back,
// and the checks that keep script AEMS records inside script memory.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/UserInterface/popupmessages.h"
#include "source/sound/soundevents.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/sound/soundsystem.h"
#include "source/system/crc.h"
#include "source/weapons/weapon.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/music_bed.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/message_tables.h"
#include "tests/support/sound_event_bed.h"

#include <bit>
#include <cmath>

namespace sound_builtins_test {

using shooter_test::BuiltinHarness;
using shooter_test::FlexTrigger;

// Built-ins take their arguments as s32 words, so a float is passed as its bit pattern and not
// converted: 0.5f goes in as 0x3F000000, where a cast would pass 0.
s32 fbits(float f) {
    return std::bit_cast<s32>(f);
}

// Two voice lines: sounds of the bed with subtitles 4 and 5 of the level's table.
const s32 kLineA = static_cast<s32>(GetStringCRC("line_a"));
const s32 kLineB = static_cast<s32>(GetStringCRC("line_b"));

// Each test runs with one idle script object, m_self, started on a trigger at (1, 2, 3). Built-ins
// are called directly with that object as the current script, and the sound event bed records what
// they start, so a test compares the returned word with the recorded sound.
class SoundBuiltins : public scripttest::ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        m_sounds = std::make_unique<shooter_test::SoundEventBed>(std::vector<u32>{0x55, u32(kLineA), u32(kLineB)});
        // Static, so the tables are built once for the whole run, while LoadInto below fills the
        // handler's subtitle table again for every test.
        static const shooter_test::MessageTableFiles subtitles({{4, "line_a", "First line."}, {5, "line_b", "Second."}});
        ASSERT_NE(g_pPopUpMessageHandler, nullptr);
        subtitles.LoadInto(g_pPopUpMessageHandler->m_subtitleTable);
        g_scene.Reset();
        // m_flex writes into m_trigger's fields, so the position must be set through it before the
        // script object is started on that trigger. Expected positions in the tests derive from
        // (1, 2, 3).
        m_flex = std::make_unique<FlexTrigger>(m_trigger);
        m_flex->SetPosition(CVector3(1.0f, 2.0f, 3.0f));
        // One machine with a single empty state: the object handles no events and only serves as
        // the caller.
        ASSERT_TRUE(host->load_recorder("SoundSelf", {tools::script::RecorderMachine{0, 0, {{}}}}));
        m_self = host->start("SoundSelf", &m_trigger);
        ASSERT_NE(m_self, nullptr);
    }
    // The sound bed goes before the base class tears down what it set up in ObjectTest::SetUp(),
    // the reverse of the order in SetUp().
    void TearDown() override {
        g_scene.Reset();
        m_sounds.reset();
        ObjectTest::TearDown();
    }
    // Calls with the test's script object current and `node` as its game object's node; built-ins
    // with a result pop one word less than their arguments.
    s32 call(BSBuiltInFunction f, const std::vector<s32>& args, void* node = nullptr, BSObject* self = nullptr) {
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        // For {kLineA, -1} n is 2 and the expected pop is 1. With an empty list, as for
        // BIFunc_RemoveVocal, the expected pop is -1: one word more on the stack than before.
        // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(h.call(f, args, static_cast<s16>(n - 1), n, self ? self : m_self, node));
        return h.result();
    }
    // The bed's own list, by reference: tests clear it through this call and read the newest sound
    // with back().
    static std::vector<shooter_test::STracedSound>& sent() { return shooter_test::SoundEventBed::Sent(); }

    std::unique_ptr<shooter_test::SoundEventBed> m_sounds; // rows for 0x55 and the two lines too
    TriggerObject m_trigger;
    // Declared after m_trigger so that it is destroyed first; it works on that trigger.
    std::unique_ptr<FlexTrigger> m_flex;
    BSObject* m_self = nullptr;
};

// Covers where a sound is attached: to the current object's node if there is one, otherwise at the
// trigger's position. Also separates the two failure words, -1 for the alias "none" and -12 for an
// alias without a sound.
TEST_F(SoundBuiltins, AliasesPlayOnTheObjectOrAtTheTrigger) {
    const s32 none = static_cast<s32>(GetStringCRC("none"));
    EXPECT_EQ(call(BIFunc_PlayAliasSound, {none, 5}), -1);
    EXPECT_TRUE(sent().empty()) << "\"none\" starts nothing";

    // Without a current object: a position emitter at the trigger; an alias with no sound is -12.
    EXPECT_EQ(call(BIFunc_PlayAliasSound, {0x1234, 5}), -12);
    ASSERT_EQ(sent().size(), 1u);
    // A reference into the recorded list. It is read only before the next call, since another
    // recorded sound could move the elements.
    const shooter_test::STracedSound& played = sent()[0];
    EXPECT_FALSE(played.kvt3);
    EXPECT_TRUE(played.hasPosition);
    EXPECT_EQ(played.position.x, 1.0f);
    EXPECT_EQ(played.crc, 0x1234u);
    // The sound carries its script object's word and its event number; they identify whom to tell,
    // and with what, once it ends.
    EXPECT_EQ(played.user[0], scripttest::word(m_self));
    EXPECT_EQ(played.user[1], 5u);

    // The offset counts only without a current object.
    CStaticObject prop;
    // The three floats are an offset from the trigger: z is 3 + 10 = 13.
    const s32 handle = call(BIFunc_PlaySoundAtOffset2, {0x55, 6, fbits(0.0f), fbits(0.0f), fbits(10.0f)});
    EXPECT_GT(handle, 0);
    EXPECT_EQ(static_cast<unsigned>(handle), sent().back().handle);
    EXPECT_EQ(sent().back().position.z, 13.0f);
    // Same offset, but with a node the sound follows the node and records no position. Handles
    // grow, so the second is greater than the first.
    EXPECT_GT(call(BIFunc_PlaySoundAtOffset2, {0x55, 6, fbits(0.0f), fbits(0.0f), fbits(10.0f)}, &prop), handle);
    EXPECT_EQ(sent().back().node, &prop);
    EXPECT_FALSE(sent().back().hasPosition);

    // The old rows play nothing.
    EXPECT_EQ(call(BIFunc_PlaySound, {-1, 0}), -12);
    EXPECT_EQ(call(BIFunc_PlaySound, {3, 0}), -1);
    EXPECT_EQ(call(BIFunc_PlaySoundFromInputTrigger, {1, 2, 3}), -1);
}

// The notify callback recorded with each sound shows which kind of event was created. Only
// BIFunc_PlayVocal on a soldier gives the dialogue kind and an entry in g_npcVocalMan; the same
// alias through BIFunc_PlayAliasSound on that soldier stays a plain event.
TEST_F(SoundBuiltins, VoiceLinesAreForSoldiersOnly) {
    CSoldierObject soldier;
    CStaticObject prop;
    EXPECT_GT(call(BIFunc_PlayVocal, {kLineA, -1}, &prop), 0);
    EXPECT_EQ(sent().back().notify, &ScriptSoundAliasEvent::NotifyCallback) << "a non-soldier plays the plain event";
    EXPECT_EQ(g_npcVocalMan.ActiveCount(), 0);
    const s32 line = call(BIFunc_PlayVocal, {kLineA, -1}, &soldier);
    EXPECT_GT(line, 0);
    EXPECT_EQ(sent().back().notify, &ScriptDialogSoundAliasEvent::NotifyCallback);
    ASSERT_EQ(g_npcVocalMan.ActiveCount(), 1) << "the soldier's line";
    EXPECT_GT(call(BIFunc_PlayAliasSound, {kLineA, -1}, &soldier), 0);
    EXPECT_EQ(sent().back().notify, &ScriptSoundAliasEvent::NotifyCallback);

    // Removing the soldier's voice drops the line and its sounds; a prop has none.
    call(BIFunc_RemoveVocal, {}, &prop);
    EXPECT_EQ(g_npcVocalMan.ActiveCount(), 1);
    call(BIFunc_RemoveVocal, {}, &soldier);
    EXPECT_EQ(g_npcVocalMan.ActiveCount(), 0);
    pvx::list<SoundEntry*> left(4);
    // The word returned by BIFunc_PlayVocal is the handle under which the schedule files the
    // line's sounds, so an empty list shows that they went together with the line.
    g_SoundMan.m_schedule.GetSoundEntries(line, left);
    EXPECT_TRUE(left.empty());
}

TEST_F(SoundBuiltins, AScriptSoundTellsItsObjectWhenItEnds) {
    ASSERT_TRUE(host->load_simple_recorder("SoundDone", {5, 6}));
    BSObject* done = host->start("SoundDone", &m_trigger);
    ASSERT_NE(done, nullptr);
    // Runs one tick and returns the events that reached `done` in it. Clearing first drops earlier
    // deliveries, and the filter drops those to other objects such as m_self.
    auto delivered = [&] {
        host->deliveries.clear();
        host->tick(0.0f);
        std::vector<u16> events;
        for (const auto& d : host->deliveries)
            if (d.object == done) events.push_back(d.event);
        return events;
    };
    // Flushes whatever starting the object left queued, so the checks below see only sound events.
    delivered();
    // The event's low 16 bits go out once the sound has ended (a schedule update ends it here).
    ASSERT_GT(call(BIFunc_PlayAliasSound, {0x55, 0x10005}, nullptr, done), 0);
    EXPECT_TRUE(delivered().empty()) << "still playing";
    // The update only ends the sound and queues its event; the tick inside delivered() hands it
    // over.
    g_SoundMan.m_schedule.Update(1.0f);
    EXPECT_EQ(delivered(), std::vector<u16>{5});
    // Event -1 tells nobody.
    ASSERT_GT(call(BIFunc_PlayAliasSound, {0x55, -1}, nullptr, done), 0);
    g_SoundMan.m_schedule.Update(1.0f);
    EXPECT_TRUE(delivered().empty());

    // A soldier's dialogue line cut by his next line still tells its object.
    CSoldierObject soldier;
    ASSERT_GT(call(BIFunc_PlayVocal, {kLineA, 6}, &soldier, done), 0);
    // The second line carries -1, so the single 6 delivered can only come from the first line
    // being cut. No schedule update is needed for that.
    ASSERT_GT(call(BIFunc_PlayVocal, {kLineB, -1}, &soldier, done), 0);
    EXPECT_EQ(delivered(), std::vector<u16>{6});

    // An object destroyed before its sound ends is not told (nor is anything else).
    ASSERT_GT(call(BIFunc_PlayAliasSound, {0x55, 5}, nullptr, done), 0);
    host->destroy(done);
    g_SoundMan.m_schedule.Update(1.0f);
    host->deliveries.clear();
    host->tick(0.0f);
    // Checks the event number on every delivery and not the object, because `done` has been
    // destroyed and its pointer no longer names a live object.
    for (const auto& d : host->deliveries)
        EXPECT_NE(d.event, 5);
}

TEST_F(SoundBuiltins, TheInputTriggerWordCountsOnlyWhenItNamesATrigger) {
    // The level's table gets a copy of the test's trigger, and the count of 1 makes slot 0 the
    // only address that names a level trigger.
    g_pTriggerObjects[0] = m_trigger;
    const int numTriggers = g_pNumTriggers;
    g_pNumTriggers = 1;
    // A real TriggerObject outside the table: the word is judged by whether it names a table
    // entry, not by what lies at the address.
    TriggerObject stray;
    const struct {
        const char* what;
        s32 word;
        bool plays;
    } cases[] = {{"a level trigger", static_cast<s32>(scripttest::word(&g_pTriggerObjects[0])), true},
                 {"0", 0, false},
                 {"an address that is no level trigger", static_cast<s32>(scripttest::word(&stray)), false},
                 {"garbage", 0x7FFFFFF1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sent().clear();
        const s32 result = call(BIFunc_PlaySoundFromInputTrigger2, {c.word, kLineB, 4});
        if (c.plays)
            EXPECT_GT(result, 0);
        else
            EXPECT_EQ(result, -12);
        EXPECT_EQ(sent().size(), c.plays ? 1u : 0u);
    }
    // Slot and count are globals, so both are put back for the tests that follow.
    g_pTriggerObjects[0] = TriggerObject{};
    g_pNumTriggers = numTriggers;
}

TEST_F(SoundBuiltins, AEMSEventScalesSendsUpdatesAndEndsRecordsInScriptMemoryOnly) {
    u32* record = g_pGenericSoundMemory;
    const s32 address = static_cast<s32>(scripttest::word(record));
    // Writes a fresh type 1 record: eight words (32 bytes), type in word 0, gun type in word 1,
    // and 7 in word 5, the word that gets scaled. It is rebuilt before each call because the
    // built-in scales the record in place.
    auto gunshot = [&](u32 gunType = 0) {
        for (int i = 0; i < 8; i++) record[i] = 0;
        record[0] = 1;
        record[1] = gunType;
        record[5] = 7;
    };
    // Send with scale 0.5: 7 becomes 3; the shot plays at the trigger.
    gunshot();
    // Arguments are action, record address, handle, two words left 0 here, and the scale. 7 * 0.5
    // = 3.5 is stored as 3, and the shot's distance of 3.0 below shows that the scaled word is the
    // one sent.
    const s32 shot = call(BIFunc_AEMSEvent, {0, address, 0, 0, 0, fbits(0.5f)});
    EXPECT_GT(shot, 0);
    EXPECT_EQ(record[5], 3u);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].alias, "WpnFire_NPC_Model_14");
    EXPECT_EQ(sent()[0].distance, 3.0f);
    EXPECT_EQ(sent()[0].playerFlag, 1) << "a script's shot keeps the player flag";
    EXPECT_TRUE(sent()[0].hasPosition) << "no current object: a position emitter";
    // A gun type past the table plays nothing: no handle is -1.
    gunshot(49);
    EXPECT_EQ(call(BIFunc_AEMSEvent, {0, address, 0, 0, 0, fbits(0.5f)}), -1);

    // All rows use scale 2, so word 5 reads 14 if the record was scaled and 7 if not. Scaling
    // comes before the action and handle are judged: a call that returns -12 for a missing handle
    // has still changed the record. Action 4 is the exception.
    const struct {
        const char* what;
        s32 action, handle;
        s32 result; // 1: a handle
        u32 word5;
    } cases[] = {{"action 4 leaves the record alone", 4, 9, -12, 7},
                 {"update of a gunshot does nothing", 2, 9, 0, 14},
                 {"update without a handle", 2, 0, -12, 14},
                 {"end", 3, 9, 0, 14},
                 {"end without a handle", 3, -1, -12, 14},
                 {"an unknown action still scales", 9, 9, -12, 14},
                 {"send with a handle back", 1, 0, 1, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gunshot();
        const s32 result = call(BIFunc_AEMSEvent, {c.action, address, c.handle, 0, 0, fbits(2.0f)});
        if (c.result == 1)
            EXPECT_GT(result, 0);
        else
            EXPECT_EQ(result, c.result);
        EXPECT_EQ(record[5], c.word5);
    }
    // Ending the first shot removes its sounds.
    gunshot();
    // `shot` is the handle from the first send; scale 1 leaves word 5 at 7.
    EXPECT_EQ(call(BIFunc_AEMSEvent, {3, address, shot, 0, 0, fbits(1.0f)}), 0);
    pvx::list<SoundEntry*> left(4);
    g_SoundMan.m_schedule.GetSoundEntries(shot, left);
    EXPECT_TRUE(left.empty());

    // A vehicle record updates; an unknown type scales nothing and sends nothing.
    for (int i = 0; i < 6; i++) record[i] = 0;
    // Type 16 scales word 2, so 8 * 0.5 = 4.
    record[0] = 16;
    record[2] = 8;
    EXPECT_EQ(call(BIFunc_AEMSEvent, {2, address, 7, 0, 0, fbits(0.5f)}), 0);
    EXPECT_EQ(record[2], 4u);
    EXPECT_EQ(s_vehSoundMan.m_count, 0) << "vehicle 7 is not known: nothing starts";
    // Type 2 has no entry in the record table, so there is no word to scale and 8 stays. The
    // result is -1, unlike the -12 for a refused address.
    record[0] = 2;
    record[2] = 8;
    sent().clear();
    EXPECT_EQ(call(BIFunc_AEMSEvent, {0, address, 0, 0, 0, fbits(0.5f)}), -1);
    EXPECT_EQ(record[2], 8u);
    EXPECT_TRUE(sent().empty());

    // Records outside the writable script regions are refused untouched: on the stack, past the
    // region's end (a gunshot needs 32 bytes, 16 are left), and no address at all.
    s32 local[8] = {1, 0, 0, 0, 0, 7, 0, 0};
    record[16] = 1;
    // This is record[17], word 1 of the record that starts at record + 16. That record's word 5
    // would be record[21], beyond the 20 words of the region, so the mark sits in the part that
    // exists and must still be 7 after the refusal.
    record[16 + 5 - 4] = 7;
    for (s32 bad : {static_cast<s32>(scripttest::word(local)), static_cast<s32>(scripttest::word(record + 16)), 0}) {
        sent().clear();
        EXPECT_EQ(call(BIFunc_AEMSEvent, {0, bad, 0, 0, 0, fbits(0.5f)}), -12);
        EXPECT_TRUE(sent().empty());
    }
    EXPECT_EQ(local[5], 7);
    EXPECT_EQ(record[17], 7u);
    // The address scripts get from this built-in is the same region that BIFunc_AEMSEvent accepts.
    EXPECT_EQ(call(BIFunc_GetGenericSoundStructureMemory, {0}), address);
}

// The outputs start as 91 to 94, so the last three rows show that an unknown type leaves all four
// untouched. A known type writes all four, with -1 as the third when it has none. The scaled value
// is a word index, the size is in bytes: type 1 has word 5 and 32 bytes.
TEST_F(SoundBuiltins, TheRecordTableNamesTheScaledWordOfEachType) {
    const struct {
        int type, first, scaled, third, size;
    } rows[] = {{1, 3, 5, -1, 32}, {3, 3, 2, -1, 20}, {4, 4, 5, -1, 28}, {6, 2, 3, -1, 16}, {7, 4, 5, -1, 40},
                {8, 3, 4, -1, 24}, {14, 4, 5, -1, 40}, {15, 3, 4, -1, 24}, {16, 3, 2, 1, 24}, {2, 91, 92, 93, 94},
                {0, 91, 92, 93, 94}, {17, 91, 92, 93, 94}};
    for (const auto& r : rows) {
        int a = 91, b = 92, c = 93, d = 94;
        GetAEMSStructureValues(r.type, &a, &b, &c, &d);
        EXPECT_EQ(a, r.first) << r.type;
        EXPECT_EQ(b, r.scaled) << r.type;
        EXPECT_EQ(c, r.third) << r.type;
        EXPECT_EQ(d, r.size) << r.type;
    }
}

TEST_F(SoundBuiltins, MusicAndSoundInfo) {
    {
        // The bed lives only in this block, and the music volume is restored before the block
        // ends.
        shooter_test::MusicBed music;
        ASSERT_NE(music.track(), nullptr);
        const float volume = g_musicVolume;
        g_musicVolume = 1.0f;
        call(BIFunc_TracewindFadeVolume, {50, 30, 0});
        EXPECT_EQ(music.count("fade 0 50 30"), 1) << "half the music volume over 30 ms";
        // The track holds 127 after a level of 300, and below it 50 after a latency of 10: neither
        // word is stored as given.
        call(BIFunc_TracewindSetLevel, {300, 0});
        EXPECT_EQ(music.track()->control, 127);
        call(BIFunc_TracewindSetLatency, {10, 0});
        EXPECT_EQ(music.track()->latency, 50);
        call(BIFunc_TracewindEvent, {1, 0});
        EXPECT_EQ(gMusicCurEvent, 1);
        g_musicVolume = volume;
    }

    CPlayerObject player;
    // Only y differs from the trigger's (1, 2, 3), so the distance is exactly the 10.9 added here.
    // The first argument of BIFunc_GetSoundInfo is the code, the second the source.
    player.SetPosition(CVector3(1.0f, 2.0f + 10.9f, 3.0f));
    g_scene.AddPlayer(&player);
    EXPECT_EQ(call(BIFunc_GetSoundInfo, {1, 1}), 10) << "10.9 units truncated";
    EXPECT_EQ(call(BIFunc_GetSoundInfo, {1, 7}), 0) << "an unknown source";
    EXPECT_EQ(call(BIFunc_GetSoundInfo, {9, 1}), 0) << "an unknown code";
    EXPECT_EQ(call(BIFunc_GetSoundInfo, {2, 1}), 0) << "a trigger has no weapon";

    // Code 2 on a soldier's weapon; code 3 on a static object's path or velocity.
    CSoldierObject soldier;
    CStaticObject prop;
    BSGO_Dummy soldierGO, propGO;
    soldierGO.SetSceneNode(&soldier);
    propGO.SetSceneNode(&prop);
    // No node is passed to call() for these two; the built-in reaches the soldier and the prop
    // through the game object of the script object given as self.
    BSObject* soldierScript = host->start("SoundSelf", nullptr, &soldierGO);
    BSObject* propScript = host->start("SoundSelf", nullptr, &propGO);
    WeaponProperties_struct record{};
    record.gunshotSound = 6;
    CWeapon weapon;
    weapon.m_pProperties = &record;
    EXPECT_EQ(call(BIFunc_GetSoundInfo, {2, 2}, nullptr, soldierScript), 0) << "no weapon in hand";
    soldier.m_weapons[soldier.m_currentWeapon] = &weapon;
    EXPECT_EQ(call(BIFunc_GetSoundInfo, {2, 2}, nullptr, soldierScript), 6);
    EXPECT_EQ(call(BIFunc_GetSoundInfo, {3, 0}, nullptr, soldierScript), 0) << "no static object";
    prop.m_velocity.Set(0.0f, 0.01f, 0.0f);
    // 0.01 * 220 * 1.998 is about 4.4, truncated to 4.
    EXPECT_EQ(call(BIFunc_GetSoundInfo, {3, 0}, nullptr, propScript), static_cast<s32>(0.01f * 220.0f * 1.998f));
    prop.m_pathMode = CStaticObject::PATH_FOLLOW;
    prop.m_pathSpeed = 0.05f;
    prop.m_pathBaseSpeed = 0.1f;
    // On a path the speed ratio counts and the velocity set above is ignored: 0.05 / 0.1 * 220 =
    // 110.
    EXPECT_EQ(call(BIFunc_GetSoundInfo, {3, 0}, nullptr, propScript), 110);
    // A zero base speed gives 0 instead of a division by zero, and does not fall back to the
    // velocity, which would give 4.
    prop.m_pathBaseSpeed = 0.0f;
    EXPECT_EQ(call(BIFunc_GetSoundInfo, {3, 0}, nullptr, propScript), 0) << "no base speed: silent";
    // `weapon` is declared after `soldier` and so is destroyed first; emptying the slot keeps the
    // soldier from holding a pointer to it by then.
    soldier.m_weapons[soldier.m_currentWeapon] = nullptr;
}

} // namespace sound_builtins_test
