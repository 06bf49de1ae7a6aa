// Soldiers: expressions, blinking, the jaw, and lip sync fed from the audio thread.

#include "tests/object/soldier_fixture.h"

#include "lib/audio/snd.h"
#include "lib/audio/sndsys.h"
#include "platform/audio/audio_host.h"
#include "source/object/staticobject.h"
#include "source/sound/sound.h"
#include "source/sound/soundevents.h"
#include "source/system/crc.h"
#include "tests/support/console_test.h"
#include "tests/support/coop_program.h"
#include "tools/soundbank/soundbank_writer.h"
#include "tools/ubr/ubr_writer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace soldier_face_test {

using object_test::SoldierFixture;

// --- the jaw ------------------------------------------------------------------------------------------

TEST(JawControllerTest, MotionTypesSetTheirPatterns) {
    // Types 2, 3 and 6 give a range of cycles per burst, and the other rows give one fixed count.
    // Types 0 and 12 expect the same result, so a type without a pattern falls back to a closed
    // jaw with resting at 0.
    const struct {
        int type;
        float open, close, pause, minimum, maximum;
        int cyclesLow, cyclesHigh;
        float timer, rest;
        int setting, resting;
    } cases[] = {
        {1, 0.15f, 5.0f, 0.0f, 0.0f, 0.7f, 1, 1, 0.0f, 0.0f, 9, 1},
        {2, 0.6f, 0.4f, 0.2f, 0.1f, 0.5f, 5, 14, 2.0f, 2.0f, 1, 1},
        {3, 0.4f, 0.4f, 0.1f, 0.15f, 0.5f, 5, 14, 1.0f, 1.0f, 9, 1},
        {4, 0.2f, 0.5f, 0.0f, 0.2f, 0.8f, 6, 6, 1.5f, 1.5f, 9, 1},
        {5, 0.4f, 1.0f, 5.0f, 0.0f, 1.0f, 10, 10, 2.0f, 2.0f, 6, 1},
        {6, 6.0f, 8.0f, 4.0f, 0.0f, 0.4f, 5, 9, 2.0f, 2.0f, 1, 1},
        {7, 0.4f, 0.4f, 0.1f, 0.15f, 0.5f, 10, 10, 0.1f, 0.1f, 9, 1},
        {0, 0.0f, 86400.0f, 0.0f, 0.0f, 0.0f, 1, 1, 0.0f, 0.0f, 9, 0},
        {12, 0.0f, 86400.0f, 0.0f, 0.0f, 0.0f, 1, 1, 0.0f, 0.0f, 9, 0},
    };
    // A fixed seed makes the random cycle counts repeat from run to run. The checks below test
    // ranges, so another seed must pass as well.
    MathFunSRandom(7);
    for (const auto& c : cases) {
        CJawController jaw;
        // No row has the setting 3, so finding it later in m_previousSetting proves that
        // SetMotionType saved the old setting before it stored the new one.
        jaw.m_setting = 3;
        jaw.SetMotionType(EJawType(c.type));
        EXPECT_EQ(jaw.m_openTime, c.open) << c.type;
        EXPECT_EQ(jaw.m_closeTime, c.close) << c.type;
        EXPECT_EQ(jaw.m_pause, c.pause) << c.type;
        EXPECT_EQ(jaw.m_minimum, c.minimum) << c.type;
        EXPECT_EQ(jaw.m_maximum, c.maximum) << c.type;
        EXPECT_GE(jaw.m_cyclesPerBurst, c.cyclesLow) << c.type;
        EXPECT_LE(jaw.m_cyclesPerBurst, c.cyclesHigh) << c.type;
        // The count is drawn once and both fields must hold that same draw. A second draw for
        // m_cyclesLeft would differ for types 2, 3 and 6.
        EXPECT_EQ(jaw.m_cyclesLeft, jaw.m_cyclesPerBurst) << c.type;
        EXPECT_EQ(jaw.m_timer, c.timer) << c.type;
        EXPECT_EQ(jaw.m_restTime, c.rest) << c.type;
        EXPECT_EQ(jaw.m_setting, c.setting) << c.type;
        EXPECT_EQ(jaw.m_previousSetting, 3) << c.type;
        EXPECT_EQ(jaw.m_resting, c.resting) << c.type;
    }
}

TEST(JawControllerTest, CyclesOpenAndCloseAndTypeFourHoldsTheMouthHalfOpen) {
    CJawController idle;
    EXPECT_EQ(idle.Update(1.0f), 0.0f) << "a new controller does nothing";

    CJawController jaw;
    jaw.SetMotionType(EJawType(4));
    float highest = 0.0f;
    // Rest 1.5 s, then six cycles of 0.7 s: all done within ten seconds of ticks.
    for (int tick = 0; tick < 600; ++tick) {
        // The argument counts ticks, and 600 of them make the ten seconds. The rest and the cycles
        // take 1.5 + 6 * 0.7 = 5.7 s, about 342 ticks, so the loop also runs well into the hold.
        const float opening = jaw.Update(1.0f);
        // The limits are checked on every tick, so they bind during the first rest and the later
        // hold too, not just in the cycles. The small margin is for float rounding.
        EXPECT_GE(opening, 0.2f - 1e-5f);
        EXPECT_LE(opening, 0.8f + 1e-5f);
        highest = std::max(highest, opening);
    }
    // A tick need not land exactly on the peak of 0.8, so the test asks for a little less.
    EXPECT_GT(highest, 0.75f) << "the cycles open wide";
    // Held: a long while later it still stands at 0.5.
    for (int tick = 0; tick < 6000; ++tick) jaw.Update(1.0f);
    EXPECT_NEAR(jaw.GetOpening(), 0.5f, 1e-3f);
    // The controller lowers its own maximum from the 0.8 that type 4 set to the held 0.5. After
    // the burst the fields no longer describe the pattern as it was set.
    EXPECT_EQ(jaw.m_maximum, 0.5f);
}

// --- the face step ----------------------------------------------------------------------------------

class SoldierFaceTest : public SoldierFixture {};

TEST_F(SoldierFaceTest, InitSetsTheFaceUp) {
    EXPECT_EQ(soldier->m_expression, 4);
    EXPECT_EQ(soldier->m_expressionTarget, 1.0f);
    // Init may choose either jaw type, and below any of four idle expressions, so the test accepts
    // each permitted value instead of relying on one draw.
    EXPECT_TRUE(soldier->m_jaw.m_type == EJawType(5) || soldier->m_jaw.m_type == EJawType(6));
    EXPECT_EQ(soldier->m_blinkMaxPause, 4.0f) << "blink kind 1";
    EXPECT_TRUE(soldier->m_idleExpression == 13 || soldier->m_idleExpression == 6 ||
                soldier->m_idleExpression == 7 || soldier->m_idleExpression == 5);
    EXPECT_EQ(soldier->GetLipSyncFilterDef()->key, 31);
    // The user pointer is what a voice hands to the filter's create call, so this is the link from
    // a playing sound back to its soldier.
    EXPECT_EQ(soldier->GetLipSyncFilterDef()->user, soldier);
}

TEST_F(SoldierFaceTest, ExpressionsCrossFadeInFourUpdates) {
    // From the Init expression (4 at weight 1, fading in): four updates to the full weight.
    for (int i = 1; i <= 4; ++i) {
        // Each update moves the weight by a quarter of its target: 0.25, 0.5, 0.75, 1.0.
        soldier->UpdateAnimation(1.0f);
        EXPECT_NEAR(soldier->m_expressionWeight, 0.25f * static_cast<float>(i), 1e-6f);
    }
    // The 0.5 is dropped along with the request: asking for the current type again neither starts
    // a fade nor changes the target weight.
    soldier->SetExpression(EExpressionType(4), 0.5f);
    EXPECT_EQ(soldier->m_nextExpression, -1) << "the same type changes nothing";
    EXPECT_EQ(soldier->m_expressionTarget, 1.0f);

    soldier->SetExpression(EExpressionType(6), 0.8f);
    EXPECT_EQ(soldier->m_nextExpression, 6);
    // Both weights move together: 4 falls from 1 to 0 while 6 climbs to 0.8 in steps of 0.2.
    // Expression 4 still holds the current place when the fourth update ends.
    for (int i = 0; i < 4; ++i) soldier->UpdateAnimation(1.0f);
    EXPECT_EQ(soldier->m_expression, 4);
    EXPECT_NEAR(soldier->m_expressionWeight, 0.0f, 1e-6f);
    EXPECT_NEAR(soldier->m_nextExpressionWeight, 0.8f, 1e-6f);
    // The swap takes an update of its own, the fifth. It must carry the weight of 0.8 across, or
    // the face would jump.
    soldier->UpdateAnimation(1.0f);
    EXPECT_EQ(soldier->m_expression, 6) << "the next takes the current place";
    EXPECT_NEAR(soldier->m_expressionWeight, 0.8f, 1e-6f);
    EXPECT_EQ(soldier->m_nextExpression, -1);

    // A new type while a fade is pending: at once, at full weight.
    soldier->SetExpression(EExpressionType(7), 1.0f);
    soldier->UpdateAnimation(1.0f);
    // One update has left the fade from 6 to 7 part way. The new request drops both and puts 13 in
    // the current place without waiting for an update; its full weight is the 0.6 asked for, not
    // 1.
    soldier->SetExpression(EExpressionType(13), 0.6f);
    EXPECT_EQ(soldier->m_expression, 13);
    EXPECT_EQ(soldier->m_expressionWeight, 0.6f);
    EXPECT_EQ(soldier->m_nextExpression, -1);
    // The call only raises a request, and the next update takes it and clears the flag.
    soldier->SetFaceAnimationState(12, 0);
    EXPECT_EQ(soldier->m_faceAnimRequest, 1);
    soldier->UpdateAnimation(1.0f);
    EXPECT_EQ(soldier->m_faceAnimRequest, 0);
}

TEST_F(SoldierFaceTest, BlinkKindsSetThePausesAndPhases) {
    // The boundaries add up from the last phase back to the first. Kind 6 gives 0.5, 0.5 + 1.5 =
    // 2.0 and 2.0 + 0.5 = 2.5, and with a pause of 2 to 4 its timer starts between 4.5 and 6.5.
    // Kind 42 stands for any kind without a row of its own and gets the fallback values.
    const struct {
        int kind;
        float minPause, maxPause, d1, d2, d3;
    } cases[] = {
        {1, 2.0f, 4.0f, 0.1f, 0.1f, 0.1f},       {3, 1.0f, 2.0f, 0.017f, 0.017f, 0.017f},
        {4, 0.5f, 2.0f, 0.017f, 0.017f, 0.017f}, {6, 2.0f, 4.0f, 0.5f, 1.5f, 0.5f},
        {7, 0.0f, 0.0f, 0.5f, 86400.0f, 0.0f},   {0, 0.0f, 0.0f, 86400.0f, 0.0f, 0.0f},
        {8, 0.0f, 0.0f, 86400.0f, 0.0f, 0.0f},   {42, 2.0f, 5.0f, 0.017f, 0.017f, 0.017f},
    };
    for (const auto& c : cases) {
        soldier->SetBlink(c.kind);
        EXPECT_EQ(soldier->m_blinkTimer, 0.0f) << "a new cycle at the next update";
        // This must be 0 here, because a soldier free of states gets a longer pause and would
        // break the upper limit checked below.
        soldier->m_stateFree = 0;
        soldier->UpdateAnimation(1.0f);
        // Boundaries d3, d3 + d2, d3 + d2 + d1: the first phase runs above the last boundary.
        EXPECT_NEAR(soldier->m_blinkBoundary[0], c.d3, 1e-3f) << c.kind;
        EXPECT_NEAR(soldier->m_blinkBoundary[1] - soldier->m_blinkBoundary[0], c.d2, 1e-3f) << c.kind;
        EXPECT_NEAR(soldier->m_blinkBoundary[2] - soldier->m_blinkBoundary[1], c.d1, 1e-3f) << c.kind;
        const float pause = soldier->m_blinkTimer - soldier->m_blinkBoundary[2];
        // Near 86400 a float moves in steps of 1/128, about 0.008, so the pause is allowed a wider
        // margin than the short phases.
        EXPECT_GE(pause, c.minPause - 1e-2f) << c.kind;
        EXPECT_LE(pause, c.maxPause + 1e-2f) << c.kind;
    }
    // While free of states the pause grows by the largest pause.
    soldier->SetBlink(1);
    soldier->m_stateFree = 1;
    soldier->UpdateAnimation(1.0f);
    // The shortest pause of kind 1 is 2.0 and the added largest pause is 4.0, so 6.0 is the least
    // that can come out.
    EXPECT_GE(soldier->m_blinkTimer - soldier->m_blinkBoundary[2], 6.0f - 1e-2f);
}

// --- lip sync -----------------------------------------------------------------------------------------

// A voice's filter record as the sound layer keeps it: room of the definition's size, zeroed.
struct Voice {
    // The size is in bytes and the storage in 8-byte words, so the division is rounded up by one
    // word: 20 bytes give 3 words. Using u64 also aligns the record for the header cast.
    explicit Voice(SNDFILTERDEF* def, int channel = 0) : m_def(def), m_state(static_cast<size_t>(def->size) / 8 + 1) {
        m_def->create(header(), m_def->user, channel);
    }
    ~Voice() { close(); }
    SFILTERHEADER* header() { return reinterpret_cast<SFILTERHEADER*>(m_state.data()); }
    // One block of `count` samples of `level` through the filter; answers what the filter returned.
    int feed(float level, int count = 160) {
        std::fill(m_a, m_a + count, level);
        return m_def->process(header(), count, m_a, m_b, 0);
    }
    // m_open lets restore run at most once, so a test may close a voice early and the destructor
    // then does nothing. A filter without a restore function is accepted.
    void close() {
        if (m_open && m_def->restore) m_def->restore(header());
        m_open = false;
    }
    SNDFILTERDEF* m_def;
    std::vector<u64> m_state;
    float m_a[SFILTER_WORKFLOATS] = {};
    float m_b[SFILTER_WORKFLOATS] = {};
    bool m_open = true;
};

class LipSyncTest : public SoldierFixture {
protected:
    void SetUp() override {
        SoldierFixture::SetUp();
        // The slots are static and shared by all soldiers. Without the reset, a slot taken in an
        // earlier test would shift the slot numbers that these tests check.
        CSoldierObject::ResetLipSyncSlots();
    }
};

TEST_F(LipSyncTest, LoudSpeechOpensTheMouthAndSilenceClosesItAndThePartition) {
    // Creating the voice is what claims a slot; feeding it samples comes later.
    Voice voice(soldier->GetLipSyncFilterDef());
    EXPECT_EQ(CSoldierObject::LipSyncSlotSoldier(0), soldier);
    EXPECT_EQ(CSoldierObject::NextLipSyncSlot(), 1);

    // The weight changes once per 2940 samples: 18 blocks of 160 are not enough, 19 are.
    for (int i = 0; i < 18; ++i) EXPECT_EQ(voice.feed(30000.0f), 160);
    // 18 * 160 = 2880 samples fall short of 2940, while the next block brings the total to 3040.
    EXPECT_EQ(soldier->GetLipsynchBlendWeight(), 0.0f);
    voice.feed(-30000.0f); // loudness counts both ways
    // By the formula used below, 30000 / 32768 * 1.5 = 1.37, which is cut to 1.
    EXPECT_EQ(soldier->GetLipsynchBlendWeight(), 1.0f) << "above 1 is stored as 1";
    EXPECT_EQ(voice.m_b[5], -30000.0f) << "the samples pass on unchanged";

    soldier->m_stateFree = 1;
    // The filter only stores the weight. BeginUpdate reads it and switches the partition, so the
    // partition always follows an update and not a block of sound.
    soldier->BeginUpdate(1.0f);
    EXPECT_EQ(soldier->m_lipSyncActive, 1);

    // Quiet speech: a weight in between.
    for (int i = 0; i < 19; ++i) voice.feed(4000.0f);
    // This is about 0.183. The narrow margin also shows that none of the earlier loud blocks is
    // carried into the new measurement.
    EXPECT_NEAR(soldier->GetLipsynchBlendWeight(), 4000.0f / 32768.0f * 1.5f, 1e-4f);
    for (int i = 0; i < 19; ++i) voice.feed(0.0f);
    EXPECT_EQ(soldier->GetLipsynchBlendWeight(), 0.0f);
    soldier->BeginUpdate(1.0f);
    EXPECT_EQ(soldier->m_lipSyncActive, 0) << "silence turns the lip partition off on the next update";

    // Samples that are not numbers give no weight.
    for (int i = 0; i < 19; ++i) voice.feed(std::nanf(""));
    // Every ordered comparison with a NaN is false, so a plain clamp could let one through to the
    // blend weight.
    EXPECT_EQ(soldier->GetLipsynchBlendWeight(), 0.0f);
}

TEST_F(LipSyncTest, SoldiersOfACoopGameMoveTheirMouthsWithoutBodyHalves) {
    shooter_test::ScopedCoopProgram program{true};
    // The flag has to be up before the partitions are reset and the soldier is made, because both
    // happen under the co-op rules this test is about.
    g_bCoopMultiplayer = 1;
    CSoldierObject::ResetClassPartitions();
    CSoldierObject* speaker = Make<CSoldierObject>();
    // The flag is lowered before the first ASSERT, which returns from the test on failure and
    // would otherwise leave co-op switched on for later tests.
    g_bCoopMultiplayer = 0;
    ASSERT_NE(speaker, nullptr);
    EXPECT_FALSE(speaker->PartitionsFit()) << "a co-op game sets up no body halves";
    // The lip-sync partition is judged separately from the body halves, so a soldier without
    // halves can still speak.
    ASSERT_TRUE(speaker->LipSyncPartitionFits());

    Voice voice(speaker->GetLipSyncFilterDef());
    for (int i = 0; i < 19; ++i)
        voice.feed(30000.0f);
    speaker->m_stateFree = 1;
    speaker->BeginUpdate(1.0f);
    EXPECT_EQ(speaker->m_lipSyncActive, 1);
    EXPECT_NE(speaker->GetChoreographer().GetContext(&CSoldierObject::s_partitionLipsynch), nullptr)
        << "the mouth plays on the lip-sync partition";
}

TEST_F(LipSyncTest, OtherChannelsAndLaterSpeakersOnTheSameSlotMoveNoMouth) {
    {
        // The inner block closes this voice before the slots are counted below.
        Voice right(soldier->GetLipSyncFilterDef(), 1);
        EXPECT_EQ(Said("<!!!> LIPSYNC: Ignoring channel 1."), 1u);
        EXPECT_EQ(CSoldierObject::NextLipSyncSlot(), 0) << "no slot taken";
        // Forty blocks are 6400 samples, enough for two weight changes, so a weight of 0 means
        // that the channel is really ignored and not just late.
        for (int i = 0; i < 40; ++i) EXPECT_EQ(right.feed(30000.0f), 160);
        EXPECT_EQ(soldier->GetLipsynchBlendWeight(), 0.0f);
    }

    // Thirty-two speakers take the slots in turn; the thirty-third takes slot 0.
    std::vector<std::unique_ptr<Voice>> voices;
    std::vector<CSoldierObject*> speakers;
    speakers.push_back(soldier);
    for (int i = 1; i < 5; ++i) speakers.push_back(Make<CSoldierObject>());
    for (int i = 0; i < 33; ++i)
        voices.push_back(std::make_unique<Voice>(speakers[static_cast<size_t>(i) % speakers.size()]->GetLipSyncFilterDef()));
    // Five soldiers share the 33 voices, and 32 % 5 = 2 picks the third one. It differs from the
    // owner of voice 0, so the checks can tell whose mouth moved.
    CSoldierObject* thirtyThird = speakers[32 % speakers.size()];
    EXPECT_EQ(CSoldierObject::LipSyncSlotSoldier(0), thirtyThird);
    EXPECT_EQ(CSoldierObject::NextLipSyncSlot(), 1);

    // The first voice lost its slot: it moves no mouth, and closing it leaves the slot alone.
    for (int i = 0; i < 19; ++i) voices[0]->feed(30000.0f);
    EXPECT_EQ(speakers[0]->GetLipsynchBlendWeight(), 0.0f);
    EXPECT_EQ(thirtyThird->GetLipsynchBlendWeight(), 0.0f);
    // Closing must compare the slot's owner with the voice. Clearing the slot by number alone
    // would silence the newer speaker.
    voices[0]->close();
    EXPECT_EQ(CSoldierObject::LipSyncSlotSoldier(0), thirtyThird);
    for (int i = 0; i < 19; ++i) voices[32]->feed(30000.0f);
    EXPECT_EQ(thirtyThird->GetLipsynchBlendWeight(), 1.0f);
    voices[32]->close();
    EXPECT_EQ(CSoldierObject::LipSyncSlotSoldier(0), nullptr);
}

TEST_F(LipSyncTest, ADestroyedSpeakerIsNeverReached) {
    CSoldierObject* speaker = Make<CSoldierObject>();
    Voice voice(speaker->GetLipSyncFilterDef());
    EXPECT_EQ(CSoldierObject::LipSyncSlotSoldier(0), speaker);
    Destroy(speaker);
    // Destroying the soldier empties the slot even though its voice is still open. The voice finds
    // no soldier there on its next block.
    EXPECT_EQ(CSoldierObject::LipSyncSlotSoldier(0), nullptr);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(voice.feed(30000.0f), 160) << "the voice plays on";
}

TEST_F(LipSyncTest, TheAudioThreadFeedsWhileTheGameThreadDestroysSpeakers) {
    constexpr int kSpeakers = 6;
    CSoldierObject* speakers[kSpeakers];
    std::unique_ptr<Voice> voices[kSpeakers];
    for (int i = 0; i < kSpeakers; ++i) {
        speakers[i] = Make<CSoldierObject>();
        ASSERT_NE(speakers[i], nullptr);
        voices[i] = std::make_unique<Voice>(speakers[i]->GetLipSyncFilterDef());
    }
    std::atomic<int> blocks{0};
    std::atomic<bool> stop{false};
    // The audio thread's priority: above the game thread's.
    console_test::TestThread audio(1, [&] {
        while (!stop.load()) {
            for (auto& v : voices) v->feed(12000.0f);
            blocks.fetch_add(1);
            // The sleep gives the lower-priority game thread its turn; without it this loop would
            // keep the processor and no speaker would be destroyed.
            console_test::sleep_ticks(OSMicrosecondsToTicks(500));
        }
    });
    ASSERT_TRUE(audio.created());
    for (int i = 0; i < kSpeakers; ++i) {
        // 1700 is not a multiple of 500, so the destructions drift against the feeding and fall at
        // different points of its cycle.
        console_test::sleep_ticks(OSMicrosecondsToTicks(1700));
        // The game thread reads the weight and destroys the speaker while the voice keeps playing.
        (void)speakers[i]->GetValue("LipsynchBlendWeight");
        Destroy(speakers[i]);
    }
    console_test::sleep_ticks(OSMicrosecondsToTicks(2000));
    // The flag must be set before the join, or the loop would never end. The join in turn must
    // come before the locals that the thread uses by reference go away.
    stop.store(true);
    audio.join();
    // The counter rises once per pass over all the voices. The sleeps add up to about 12 ms, room
    // for some 24 passes, so more than 6 is a loose demand.
    EXPECT_GT(blocks.load(), kSpeakers);
    // The voices are still open here, so it is the destructions that emptied the slots.
    for (int i = 0; i < CSoldierObject::kLipSyncSlots; ++i) EXPECT_EQ(CSoldierObject::LipSyncSlotSoldier(i), nullptr);
}

// --- lip sync fed by a voice -----------------------------------------------------------------------

// The audio library started as the game starts it, the sample bank loaded as the script bank and a
// sound table whose one row plays the bank's software-voice chirp (patch 2) as an AI line
// ("Enemy_ID2CUR"): a voice line sent on a soldier's emitter runs through the soldier's filter on
// the driver thread while the console's audio renders.
class VoiceLipSyncTest : public LipSyncTest {
protected:
    void SetUp() override {
        LipSyncTest::SetUp();
        SNDSYSI_hostreset();
        // Banks, voices, output mode and heap are all set before Init starts the library. If an
        // ASSERT fails in SetUp, the test body is skipped but TearDown still runs.
        Snd::System::SetMaxBanks(8);
        Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
        ASSERT_EQ(Snd::System::SetOutputMode(Snd::OUTPUT_STEREO), 0);
        Snd::Memory::SetHeap(Snd::DEVICE_MAIN, s_heap, sizeof s_heap);
        Snd::System::Init(0x80307);
        ASSERT_TRUE(SNDSYS_inited());
        UnloadLevelSoundModules();
        SoundDisable(false);
        m_bank = tools::soundbank::sample_bank("speech");
        ASSERT_GE(SoundLoadBank(m_bank.data(), u32(m_bank.size())), 0);
        tools::ubr::Table table;
        table.columns = tools::ubr::sound_columns();
        // The row is keyed by the checksum of the name, so the event sent by Shout has to produce
        // exactly this name to find the sound.
        table.rows = {tools::ubr::sound_row(GetStringCRC("Enemy_ID2CUR"), 1u << 30, 2)};
        m_table = table.bytes();
        // The manager is given a pointer into m_table. The bytes are a member so that they outlast
        // SetUp, and TearDown makes the manager forget them before they are freed.
        g_SoundMan.InitLevel(m_table.data(), u32(m_table.size()), nullptr, 0, 1, 1);
        g_SoundMan.m_schedule.Init();
        Kvt3SoundEvent::InitStaticData();
    }
    // The sound side is taken down before the base fixture, so no voice is left playing when the
    // fixture is torn down.
    void TearDown() override {
        g_SoundMan.m_schedule.Shutdown();
        g_SoundMan.ForgetTables();
        Kvt3SoundEvent::InitStaticData();
        UnloadLevelSoundModules();
        SNDSYSI_hostreset();
        LipSyncTest::TearDown();
    }
    // The callers treat a result of 0 as a line that was not sent.
    static unsigned int Shout(CSoldierObject* speaker) {
        SceneNodeSoundEmitter emitter(speaker);
        AiVocalsSoundEvent e;
        e.m_aiState = 2; // "ID2CUR"
        e.m_voiceType = 0;
        e.SetEmitter(&emitter);
        return e.SendEvent();
    }
    // One 5 ms audio frame, with the game's sound step before it (the voice starts at the first).
    static void Frame() {
        // The schedule is updated inside the driver's critical section, which is left again before
        // the audio is rendered.
        SNDSYS_entercritical();
        g_SoundMan.m_schedule.Update(1.0f);
        SNDSYS_leavecritical();
        platform::audio_render_frames(1);
    }

    std::vector<u8> m_bank;
    std::vector<u8> m_table;
    alignas(32) static inline u8 s_heap[0x28c00];
};

TEST_F(VoiceLipSyncTest, OnlyASoldiersEmitterCarriesItsFilter) {
    EXPECT_EQ(SceneNodeSoundEmitter(soldier).GetFilterDef(), soldier->GetLipSyncFilterDef());
    // The crate is a scene node as well, so this shows that the emitter looks at the kind of
    // object and not just at whether it has one.
    CStaticObject crate;
    EXPECT_EQ(SceneNodeSoundEmitter(&crate).GetFilterDef(), nullptr);
    EXPECT_EQ(SceneNodeSoundEmitter().GetFilterDef(), nullptr);
    EXPECT_EQ(PositionSoundEmitter(CVector3(1.0f, 2.0f, 3.0f)).GetFilterDef(), nullptr);
}

TEST_F(VoiceLipSyncTest, ASoldiersShoutMovesItsMouthWhileItIsHeard) {
    soldier->m_stateFree = 1;
    EXPECT_EQ(soldier->GetValue("LipsynchBlendWeight"), 0.0f);
    ASSERT_NE(Shout(soldier), 0u);
    float loudest = 0.0f;
    bool partitionOn = false;
    for (int i = 0; i < 40; ++i) {
        Frame();
        // The slot is checked early because it is given back when the chirp ends, after about 35
        // of these 40 frames.
        if (i == 2) {
            EXPECT_EQ(CSoldierObject::LipSyncSlotSoldier(0), soldier) << "the voice took the first slot";
        }
        loudest = std::max(loudest, soldier->GetValue("LipsynchBlendWeight"));
        soldier->BeginUpdate(1.0f);
        // The flag can drop again before the loop ends, so the test remembers whether it was ever
        // on; the loudest weight is kept for the same reason.
        partitionOn = partitionOn || soldier->m_lipSyncActive == 1;
    }
    EXPECT_GT(loudest, 0.2f) << "the chirp is loud";
    EXPECT_TRUE(partitionOn) << "the lip partition runs while the weight is up";
    // The chirp lasts 175 ms: once it has ended the mouth closes and the partition goes off.
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(soldier->GetValue("LipsynchBlendWeight"), 0.0f);
    soldier->BeginUpdate(1.0f);
    EXPECT_EQ(soldier->m_lipSyncActive, 0);
    EXPECT_EQ(CSoldierObject::LipSyncSlotSoldier(0), nullptr) << "the ended voice gave its slot back";
}

TEST_F(VoiceLipSyncTest, ASoldierDestroyedWhileItsVoicePlaysIsNeverReached) {
    CSoldierObject* speaker = Make<CSoldierObject>();
    ASSERT_NE(speaker, nullptr);
    ASSERT_NE(Shout(speaker), 0u);
    // Eight frames are 40 ms of a 175 ms chirp, so the voice is still playing when its soldier is
    // destroyed. The 60 frames that follow cover the rest.
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_EQ(CSoldierObject::LipSyncSlotSoldier(0), speaker);
    Destroy(speaker);
    EXPECT_EQ(CSoldierObject::LipSyncSlotSoldier(0), nullptr);
    // The voice plays out through the filter; nothing reaches the destroyed soldier.
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(soldier->GetValue("LipsynchBlendWeight"), 0.0f) << "another soldier's mouth stays shut";
}

} // namespace soldier_face_test
