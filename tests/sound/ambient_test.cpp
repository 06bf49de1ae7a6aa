// The ambient track over the sound table and the real schedule: a bed per alias, the cross-fade
// to a new bed, the cut of the oldest of three, refused aliases, the volume and the pause.

#include "source/sound/ambientsound.h"
#include "source/sound/soundsystem.h"
#include "sound_fixture.h"

namespace {

// Drives the ambient track calls and SOUND_PauseAll, then reads the result back from the schedule
// and from the track's event. SetUp loads a table in which three aliases are single looping
// streams, one alias has two rows and kMissing has none. A select leaves the playing bed's handle
// in g_hAmbientTrack, and Entries turns that handle into the scheduled stream entries whose fade,
// volume and pitch the tests compare. No test here runs a schedule update, so fades are seen in
// their starting state. The handle and the event are globals, which is why both ends of the
// fixture reset them.
constexpr u32 kA = 0xA1, kB = 0xB2, kC = 0xC3, kTwice = 0xD4, kMissing = 0xE5;

class AmbientTrack : public SoundTableTest {
protected:
    void SetUp() override {
        SoundTableTest::SetUp();
        // The 80 and 80 of kA come out as volume 0.8, and kB and kC likewise give 0.6 and 1.0. The
        // two kTwice rows differ only in their patch, so that alias yields two entries.
        load(table({tools::ubr::sound_row(kA, kStreamBit, 0, 80, 80, true),
                    tools::ubr::sound_row(kB, kStreamBit, 1, 60, 60, true),
                    tools::ubr::sound_row(kC, kStreamBit, 2, 100, 100, true),
                    tools::ubr::sound_row(kTwice, kStreamBit, 3), tools::ubr::sound_row(kTwice, kStreamBit, 4)}));
        Kvt3SoundEvent::InitStaticData();
        g_hAmbientTrack = AMBIENT_NO_HANDLE;
        gAmbientTrackEvent = AmbientStreamSoundEvent();
    }
    void TearDown() override {
        // The globals are put back before the base fixture tears down, so a bed's handle from this
        // test can't be taken for a playing one in the next.
        g_hAmbientTrack = AMBIENT_NO_HANDLE;
        gAmbientTrackEvent = AmbientStreamSoundEvent();
        Kvt3SoundEvent::InitStaticData();
        SoundTableTest::TearDown();
    }
    // Gives the schedule's own entries, not copies, so a test can change them and see later calls
    // act on them. The cast is unchecked: the handle has to belong to streams. An empty result
    // means that nothing is scheduled under the handle any more.
    static std::vector<SoundEntryStream*> Entries(int handle) {
        pvx::list<SoundEntry*> list(SoundSchedule::SCHEDULED);
        g_SoundMan.m_schedule.GetSoundEntries(handle, list);
        std::vector<SoundEntryStream*> out;
        for (SoundEntry* e : list)
            out.push_back(static_cast<SoundEntryStream*>(e));
        return out;
    }
    static std::vector<unsigned> Active() { return AmbientStreamSoundEvent::s_ActiveAmbiences; }
};

TEST_F(AmbientTrack, SwitchesCrossFadeAndAThirdCutsTheOldestBed) {
    // With no bed before it, the first one starts at its full row volume and without a fade.
    AmbientTrack_Select(int(kA));
    const int a = g_hAmbientTrack;
    ASSERT_GT(a, 0);
    ASSERT_EQ(Entries(a).size(), 1u);
    EXPECT_EQ(Entries(a)[0]->GetTypeID(), 1);
    EXPECT_FLOAT_EQ(Entries(a)[0]->m_volume, 0.8f);
    EXPECT_FALSE(Entries(a)[0]->m_fading);
    EXPECT_EQ(Entries(a)[0]->m_emitter, nullptr) << "the bed is not positional";

    AmbientTrack_Select(int(kA));
    EXPECT_EQ(g_hAmbientTrack, a) << "the bed already playing";
    EXPECT_FALSE(Entries(a)[0]->m_fading);

    AmbientTrack_Select(int(kB));
    const int b = g_hAmbientTrack;
    ASSERT_GT(b, a);
    // Both ends of the cross-fade are read right after the switch: the old bed goes from 0.8 to 0
    // and then stops, the new one from 0 to its row's 0.6, each over 70 ticks.
    SoundEntryStream* oldBed = Entries(a)[0];
    EXPECT_TRUE(oldBed->m_fading);
    EXPECT_FLOAT_EQ(oldBed->m_fadeStart, 0.8f);
    EXPECT_FLOAT_EQ(oldBed->m_fadeTarget, 0.0f);
    EXPECT_TRUE(oldBed->m_stopAfterFade);
    EXPECT_EQ(oldBed->m_fadeOutTicks, 70);
    SoundEntryStream* newBed = Entries(b)[0];
    EXPECT_TRUE(newBed->m_fading);
    EXPECT_FLOAT_EQ(newBed->m_volume, 0.0f);
    EXPECT_FLOAT_EQ(newBed->m_fadeTarget, 0.6f);
    EXPECT_FALSE(newBed->m_stopAfterFade);
    EXPECT_EQ(newBed->m_fadeTicks, 70);
    // The list of active beds runs from the newest to the oldest.
    EXPECT_EQ(Active(), (std::vector<unsigned>{unsigned(b), unsigned(a)}));

    // Bed a is still fading when the third arrives, so it is removed outright and oldBed must not
    // be used from here on.
    AmbientTrack_Select(int(kC));
    const int c = g_hAmbientTrack;
    EXPECT_TRUE(Entries(a).empty()) << "the oldest of three beds is cut at once";
    ASSERT_EQ(Entries(b).size(), 1u);
    EXPECT_TRUE(Entries(b)[0]->m_stopAfterFade) << "the newer one fades out";
    EXPECT_EQ(Active(), (std::vector<unsigned>{unsigned(c), unsigned(b)}));
    EXPECT_EQ(gAmbientTrackEvent.m_currentTrack, kC);
}

TEST_F(AmbientTrack, AnAliasWithTwoEntriesOrNoneIsRefused) {
    AmbientTrack_Select(int(kTwice));
    EXPECT_EQ(g_hAmbientTrack, AMBIENT_NO_HANDLE);
    EXPECT_NE(reports().find("ERROR!!! CAN ONLY HAVE 1 ENTRY PER STREAM ALIAS!!!"), std::string::npos);
    EXPECT_NE(reports().find("AmbientTrack_Start():  SendEvent() FAILED!!!"), std::string::npos);
    // A refused alias leaves no entry behind, not even the first of its two.
    EXPECT_TRUE(g_SoundMan.m_schedule.m_scheduled.empty());

    AmbientTrack_Select(int(kA));
    const int a = g_hAmbientTrack;
    ASSERT_GT(a, 0);
    for (u32 refused : {kTwice, kMissing}) {
        reports().clear();
        // The request is written into the event and the switch is sent by hand, so the event's own
        // answer can be checked: it returns 1 although no new bed came. m_currentTrack stays at
        // the bed that did start.
        gAmbientTrackEvent.m_requestedTrack = refused;
        EXPECT_EQ(gAmbientTrackEvent.UpdateEvent(unsigned(a), AmbientStreamSoundEvent::UPDATE_SWITCH), 1);
        EXPECT_TRUE(Entries(a)[0]->m_stopAfterFade) << "the old bed keeps fading out";
        EXPECT_EQ(gAmbientTrackEvent.m_currentTrack, kA);
    }
    // The reports are cleared in each round, so these two messages come from the last one,
    // kMissing, whose alias 0xE5 is printed as E5.
    EXPECT_NE(reports().find("not found"), std::string::npos);
    EXPECT_NE(reports().find("ZERO SOUND ENTRIES EXIST FOR AMBIENT STREAM ALIAS E5"), std::string::npos);
}

TEST_F(AmbientTrack, VolumeAndPause) {
    // Without a bed the call leaves the scale at 1.0, so kC then starts at its full 1.0.
    AmbientTrack_Volume(0.5f);
    EXPECT_FLOAT_EQ(gAmbientTrackEvent.m_volumeScale, 1.0f) << "no bed plays yet";
    AmbientTrack_Select(int(kC));
    const int c = g_hAmbientTrack;
    SoundEntryStream* bed = Entries(c)[0];
    ASSERT_FLOAT_EQ(bed->m_volume, 1.0f);
    // Cleared so that the volume bit checked below can only come from the next call.
    bed->m_changes = 0;
    // A script's new level goes to the playing bed at once, and out with the schedule's next update.
    AmbientTrack_Volume(0.5f);
    EXPECT_FLOAT_EQ(bed->m_volume, 0.5f);
    EXPECT_TRUE(bed->m_changes & SOUND_CHANGE_VOLUME);

    // A streamed effect playing beside the bed, at a pitch of its own.
    SoundAliasEvent effect;
    // The effect shares kB's row but is sent as a plain alias event, so it is not the ambient bed.
    // Its pitch of 3000 shows whether a resume gives back each stream's own value.
    effect.m_alias = kB;
    const unsigned handle = effect.SendEvent();
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(Entries(int(handle)).size(), 1u);
    SoundEntryStream* stream = Entries(int(handle))[0];
    stream->m_pitch = 3000;

    // Two pauses in force (the pause menu, then a card screen), then both resumes.
    for (int round = 0; round < 2; round++) {
        SOUND_PauseAll(true);
        // The second pause finds the pitches already at 0. If it saved those, the resume would
        // bring back 0 instead of 3000; the second round shows that nothing stale is left from the
        // first.
        SOUND_PauseAll(true);
        EXPECT_FLOAT_EQ(bed->m_volume, 0.0f);
        EXPECT_EQ(bed->m_pitch, 0);
        EXPECT_EQ(stream->m_pitch, 0);
        SOUND_PauseAll(false);
        SOUND_PauseAll(false);
        EXPECT_FLOAT_EQ(bed->m_volume, 0.5f) << "its volume with the event's scale";
        EXPECT_TRUE(bed->m_changes & SOUND_CHANGE_PITCH);
        EXPECT_EQ(bed->m_pitch, SOUND_PITCH_UNCHANGED) << "the bed plays on at its pitch, round " << round;
        EXPECT_EQ(stream->m_pitch, 3000) << "the effect plays on at its pitch, round " << round;
    }

    // A bed still fading in after a switch fades to the new level instead.
    AmbientTrack_Select(int(kA));
    SoundEntryStream* next = Entries(g_hAmbientTrack)[0];
    ASSERT_TRUE(next->m_fading);
    AmbientTrack_Volume(0.25f);
    EXPECT_TRUE(next->m_fading);
    // The target is the row's 0.8 times the new scale, 0.2. The earlier scale of 0.5 is replaced,
    // not multiplied in, which would give 0.1.
    EXPECT_FLOAT_EQ(next->m_fadeTarget, 0.8f * 0.25f);
}

} // namespace
