// The sound layer's front door over the running audio library: start-up and its configuration,
// close, the volumes, the lip-sync user data and the quick restart in multiplayer.

#include "lib/audio/snd.h"
#include "lib/audio/sndsys.h"
#include "platform/os/os.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/soldierobject.h"
#include "source/sound/ambientsound.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/system/crc.h"
#include "tests/support/sound_event_bed.h"
#include "tests/support/music_bed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test gets a library reset on the host side, sound enabled, a stereo console and music not
// paused. TearDown puts back the globals that a test may have changed, so no test depends on the
// one that ran before it.
class SoundFrontDoor : public ::testing::Test {
protected:
    void SetUp() override {
        SNDSYSI_hostreset();
        SoundDisable(false);
        OSSetSoundMode(OS_SOUND_MODE_STEREO);
        MusicPaused = 0;
    }
    void TearDown() override {
        // Sound has to be enabled before SoundClose: while disabled it only returns
        // SOUND_ERROR_DISABLED, and the library would keep running into the next test.
        SoundDisable(false);
        if (SoundIsStarted()) SoundClose();
        // The user data test sets a soldier that lives on its own stack and is gone by now, so the
        // pointer must not stay behind.
        SoundSetSpeakingObject(nullptr);
        OSSetSoundMode(OS_SOUND_MODE_STEREO);
        g_bInMultiplayerMode = 0;
        g_hAmbientTrack = AMBIENT_NO_HANDLE;
        gAmbientTrackEvent = AmbientStreamSoundEvent();
        SNDSYSI_hostreset();
    }
};

TEST_F(SoundFrontDoor, StartUpConfiguresTheLibraryByTheConsolesSoundMode) {
    // The speaker count depends on both values. The console is the stronger one: with mono, asking
    // for surround still gives 1, while a stereo console gives 2 or 4 as asked.
    struct Case {
        u32 console;
        ESoundMode mode;
        int speakers;
    } cases[] = {
        {OS_SOUND_MODE_MONO, SOUND_MODE_SURROUND, 1}, // a mono console gets one speaker
        {OS_SOUND_MODE_MONO, SOUND_MODE_STEREO, 1},
        {OS_SOUND_MODE_STEREO, SOUND_MODE_STEREO, 2},
        {OS_SOUND_MODE_STEREO, SOUND_MODE_SURROUND, 4},
        {OS_SOUND_MODE_STEREO, SOUND_MODE_MONO, 1}, // the library's default mode stays
    };
    for (const Case& c : cases) {
        // Without the reset a case could pass on what the last one left: the final row expects the
        // default of 1 speaker right after a row that set 4.
        SNDSYSI_hostreset();
        OSSetSoundMode(c.console);
        ASSERT_EQ(SoundInit(c.mode), 0);
        EXPECT_TRUE(SNDSYS_inited());
        EXPECT_EQ(sndgs.opts.settings.numspeakers, c.speakers) << c.console << " " << c.mode;
        EXPECT_EQ(sndgs.opts.settings.maxbanks, 8);
        EXPECT_EQ(sndgs.opts.settings.numswvoices, 12);
        EXPECT_EQ(sndgs.numuserdataclients, 1);
        // Closing in every round makes the next SoundInit a real first start. On a running library
        // it would only configure again, as the next test shows.
        EXPECT_EQ(SoundClose(), 0);
        EXPECT_EQ(sndgs.inited, 0) << "the library is restored";
    }
}

TEST_F(SoundFrontDoor, ASecondStartOnlyConfiguresAgainAndErrorsAreReported) {
    ASSERT_EQ(SoundInit(SOUND_MODE_STEREO), 0);
    const int streams = g_SoundMan.m_streamCount;
    // The console changes between the two starts, so the second SoundInit has to read its mode
    // again to reach mono output. The client and stream counts must stay as the first start left
    // them.
    OSSetSoundMode(OS_SOUND_MODE_MONO);
    EXPECT_EQ(SoundInit(SOUND_MODE_STEREO), 0);
    EXPECT_EQ(Snd::outputmode, Snd::OUTPUT_MONO) << "the configuration is applied again";
    EXPECT_EQ(sndgs.numuserdataclients, 1) << "the client is registered once";
    EXPECT_EQ(g_SoundMan.m_streamCount, streams);
    EXPECT_EQ(SoundClose(), 0);
    EXPECT_EQ(sndgs.numuserdataclients, 0);
    // A second close is an error of its own, not a silent success.
    EXPECT_EQ(SoundClose(), SOUND_ERROR_NOT_STARTED);
    SoundDisable(true);
    EXPECT_EQ(SoundInit(SOUND_MODE_STEREO), SOUND_ERROR_DISABLED);
    // Sound is both stopped and disabled here, and the answer is SOUND_ERROR_DISABLED: the
    // disabled check comes before the started check.
    EXPECT_EQ(SoundClose(), SOUND_ERROR_DISABLED);
    EXPECT_FALSE(SNDSYS_inited());
}

TEST_F(SoundFrontDoor, VolumesAndTheMasterLevel) {
    ASSERT_EQ(SoundInit(SOUND_MODE_STEREO), 0);
    shooter_test::MusicBed bed;
    ASSERT_NE(bed.track(), nullptr);
    SoundSetVolumes(0.5f, 0.5f);
    // The music volume is squared before scaling: 0.5 x 0.5 x 100 = 25, where a linear scale would
    // give 50. SoundGetVolumes below still returns the plain 0.5.
    EXPECT_EQ(bed.track()->volscale, 25) << "music x music x 100";
    EXPECT_FLOAT_EQ(g_SoundMan.m_sfxVolume, 0.5f);
    float sfx = 0.0f, music = 0.0f;
    SoundGetVolumes(&sfx, &music);
    EXPECT_FLOAT_EQ(sfx, 0.5f);
    EXPECT_FLOAT_EQ(music, 0.5f);
    SoundSetVolumes(1.0f, 1.5f);
    EXPECT_FLOAT_EQ(g_SoundMan.m_musicVolume, 1.0f) << "the manager keeps it within 0-1";

    // The level is held within 0-127, so 300 is sent as 127 and -5 as 0. The row with 64 must stay
    // last, because the disabled check below expects to find that value still in the library.
    const std::pair<int, int> levels[] = {{300, 127}, {-5, 0}, {64, 64}};
    for (const auto& [asked, sent] : levels) {
        SoundSetMasterVolume(asked);
        EXPECT_EQ(sndgs.mastervol, sent) << asked;
    }
    SoundDisable(true);
    // Unlike SoundInit and SoundClose, setting the level while disabled returns 0, so the caller
    // can't tell from the result that nothing was sent.
    EXPECT_EQ(SoundSetMasterVolume(100), 0);
    EXPECT_EQ(sndgs.mastervol, 64) << "nothing is sent while disabled";
    SoundDisable(false);
    SoundSetVolumes(1.0f, 1.0f);
    EXPECT_EQ(SoundClose(), 0);
    EXPECT_EQ(bed.track(), nullptr) << "closing the sound destroys the music track";
    EXPECT_EQ(gMusicHandle, -12);
}

TEST_F(SoundFrontDoor, PauseAllPausesEffectsAndStreamsEvenWhenDisabledAndTheMusicWhenEnabled) {
    shooter_test::MusicBed music;
    ASSERT_NE(music.track(), nullptr);
    SoundDisable(true);
    // The first round runs disabled. The effects and the stream events keep their pause flags even
    // then, so only the music flag stays at 0.
    SOUND_PauseAll(true);
    EXPECT_TRUE(SOUND_IsPaused());
    EXPECT_EQ(Kvt3SoundEvent::s_paused, 1);
    EXPECT_EQ(MusicPaused, 0) << "the music does nothing while sound is disabled";
    // The first pause is lifted while still disabled, so the second round starts with everything
    // running.
    SOUND_PauseAll(false);
    EXPECT_FALSE(SOUND_IsPaused());
    SoundDisable(false);
    SOUND_PauseAll(true);
    EXPECT_EQ(MusicPaused, 1);
    EXPECT_EQ(music.track()->paused, 1);
    SOUND_PauseAll(false);
    EXPECT_EQ(MusicPaused, 0);
    EXPECT_EQ(music.track()->paused, 0);
    // The counts cover both rounds. A disabled round that had reached the library would make each
    // of them 2.
    EXPECT_EQ(music.count("pause 0 1"), 1);
    EXPECT_EQ(music.count("pause 0 0"), 1);
}

// --- lip-sync user data ---------------------------------------------------------------------------------

std::vector<u8> Chunk(const char* tag, u32 length, u16 state = 0) {
    // Builds a chunk from a 4-byte tag, a big-endian length that includes the 8-byte header, and
    // zeros up to that length. A length below 8 still gives all 8 header bytes, so Chunk("TBUS",
    // 4) is 8 bytes long but claims 4.
    std::vector<u8> c(tag, tag + 4);
    for (int s = 24; s >= 0; s -= 8)
        c.push_back(u8(length >> s));
    while (c.size() < length)
        c.push_back(0);
    // The state is a big-endian 16-bit value in bytes 10 and 11, so a chunk needs at least 12
    // bytes to hold one. With a length of 10 the argument is left out.
    if (length >= 12) {
        c[10] = u8(state >> 8);
        c[11] = u8(state);
    }
    return c;
}

std::vector<u8> Join(std::initializer_list<std::vector<u8>> parts) {
    std::vector<u8> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(SoundFrontDoor, UserDataGivesTheSpeakingSoldierItsFaceStates) {
    CSoldierObject soldier;
    SoundSetSpeakingObject(&soldier);
    const int none = -1;
    // The rows fix how the walk goes: TBUS is passed over, a later NYSL replaces an earlier one
    // (3, then 5, gives 5), and the unknown XXXX ends the walk, so the 4 behind it is not reached.
    // A bad length also ends it but keeps a state already found.
    struct Case {
        const char* what;
        std::vector<u8> data;
        int state; // none: nothing is set
        int kind = 1;
    } cases[] = {
        {"SPIL", {'S', 'P', 'I', 'L', 0, 7}, 7},
        {"SPIL too short", {'S', 'P', 'I', 'L', 0}, none},
        {"chunks", Join({Chunk("TBUS", 8), Chunk("NYSL", 12, 3), Chunk("XXXX", 12, 9), Chunk("NYSL", 12, 4)}), 3},
        {"two states", Join({Chunk("NYSL", 12, 3), Chunk("NYSL", 16, 5)}), 5},
        {"zero-length chunk", Join({Chunk("TBUS", 0), Chunk("NYSL", 12, 3)}), none},
        {"chunk shorter than its header", Join({Chunk("TBUS", 4), Chunk("NYSL", 12, 3)}), none},
        {"chunk past the end", Join({Chunk("NYSL", 12, 3), Chunk("NYSL", 12, 6)}), 3},
        {"truncated", Chunk("NYSL", 12, 3), none},
        {"NYSL without its state", Chunk("NYSL", 10), none},
        {"other kind", {'S', 'P', 'I', 'L', 0, 7}, none, 3},
        {"empty", {}, none},
    };
    // The "past the end" case's second chunk claims more than is there; the truncated chunk too.
    cases[6].data.resize(cases[6].data.size() - 2);
    // The chunk still claims 12 bytes but has 11, so its state is not taken. In case 6, 22 of 24
    // bytes remain: the first chunk is whole and gives 3, the second has only 10 of its 12. Both
    // lines go by index, so a new row must not be put before these two.
    cases[7].data.resize(11);
    for (Case& c : cases) {
        // One soldier serves all the cases, so both fields are reset each time, or a case that
        // sets nothing would show the result of the one before.
        soldier.m_faceAnimState = 0xEEEE;
        soldier.m_faceAnimRequest = 0;
        SNDUSERDATACBINFO info{c.kind, c.data.empty() ? nullptr : c.data.data(), s32(c.data.size()), 0};
        SoundUserDataClient(&info);
        if (c.state == none) {
            EXPECT_EQ(soldier.m_faceAnimRequest, 0) << c.what;
        } else {
            EXPECT_EQ(soldier.m_faceAnimRequest, 1) << c.what;
            EXPECT_EQ(soldier.m_faceAnimState, c.state) << c.what;
        }
    }
    // Without a speaker, or disabled: nothing.
    std::vector<u8> spil = {'S', 'P', 'I', 'L', 0, 7};
    SNDUSERDATACBINFO info{1, spil.data(), s32(spil.size()), 0};
    soldier.m_faceAnimRequest = 0;
    // The speaker is still set for the first call, so only the disabled state stops it; the second
    // call is enabled but has no speaker. One check at the end is enough, as either call would
    // have left the request at 1.
    SoundDisable(true);
    SoundUserDataClient(&info);
    SoundDisable(false);
    SoundSetSpeakingObject(nullptr);
    SoundUserDataClient(&info);
    EXPECT_EQ(soldier.m_faceAnimRequest, 0);
}

TEST_F(SoundFrontDoor, TheDeathmatchAmbienceStillPlaysAfterAMultiplayerQuickRestart) {
    ASSERT_EQ(SoundInit(SOUND_MODE_STEREO), 0);
    const u32 ambience = GetStringCRC("DM_Amb");
    shooter_test::SoundEventBed bed({}, {ambience});
    g_bInMultiplayerMode = 1;
    // The level played it before: the same alias is selected again at the restart.
    AmbientTrack_Select(int(ambience));
    ASSERT_NE(g_hAmbientTrack, AMBIENT_NO_HANDLE);
    shooter_test::MusicBed music;
    // The music is paused beforehand so that the checks at the end can show the restart lifting
    // it, both on the track and in the flag.
    MUSIC_Pause(true);
    SoundQuickRestart();
    ASSERT_NE(g_hAmbientTrack, AMBIENT_NO_HANDLE);
    pvx::list<SoundEntry*> entries(SoundSchedule::SCHEDULED);
    // A handle that is set could still be an old one whose entry went when the schedule was
    // emptied. Only looking the entry up in the schedule proves that the ambience is there.
    g_SoundMan.m_schedule.GetSoundEntries(g_hAmbientTrack, entries);
    EXPECT_EQ(entries.size(), 1) << "the bed survives the restart";
    EXPECT_EQ(trwdprojects[0].queue[0].event, ~0) << "the music started at node 0 after the schedule was emptied";
    EXPECT_EQ(music.track()->paused, 0);
    EXPECT_EQ(MusicPaused, 0);
    EXPECT_EQ(gAmbientTrackEvent.m_currentTrack, ambience);
}

} // namespace
