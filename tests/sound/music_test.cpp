// The game's music calls over the music library on a simulated glue: the track music_Init makes,
// the clamps, events and their voice, and what happens while sound is disabled or the map is bad.

#include "source/sound/music.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "tests/support/music_bed.h"

#include <gtest/gtest.h>

namespace {

namespace tm = tools::music;

// Runs the game's music calls over a simulated glue and checks the globals they set, the track's
// fields and the recorded glue calls. Constructing a MusicBed leaves the music initialised with
// one track. A test that needs another map cleans up, points g_SoundMan at the new bytes and their
// size, and calls music_Init again. The fixture enables sound on both sides because the disabled
// state is global and makes these calls return 0.
class GameMusic : public ::testing::Test {
protected:
    void SetUp() override { SoundDisable(false); }
    void TearDown() override { SoundDisable(false); }
};

TEST_F(GameMusic, InitCreatesOneStoppedStreamTrack) {
    const float volume = g_musicVolume;
    // Set before the bed is built, since building it already runs the initialisation; the old
    // value is put back at the end.
    g_musicVolume = 0.5f;
    shooter_test::MusicBed music;
    ASSERT_EQ(gMusicProjectID, 0);
    EXPECT_EQ(gMusicHandle, 0x11000001);
    ASSERT_NE(music.track(), nullptr);
    EXPECT_EQ(music.track()->latency, 750);
    EXPECT_EQ(music.track()->ringlen, 2);
    EXPECT_EQ(music.sim.tracks[0].name, "1main   ");
    EXPECT_EQ(music.count("stop 0"), 1) << "stopped after it is made";
    g_musicVolume = volume;
}

TEST_F(GameMusic, LatencyAndLevelAreClamped) {
    shooter_test::MusicBed music;
    // Pairs of the value asked for and the one that arrives: 10 is raised to 50, 9000 is lowered
    // to 5000, and 700 lies within the limits and passes.
    const std::pair<int, int> latencies[] = {{10, 50}, {9000, 5000}, {700, 700}};
    for (const auto& [asked, sent] : latencies) {
        EXPECT_EQ(MUSIC_SetLatency(asked), 1);
        EXPECT_EQ(music.track()->latency, sent) << asked;
    }
    const std::pair<int, int> levels[] = {{-4, 0}, {300, 127}, {64, 64}};
    for (const auto& [asked, sent] : levels) {
        EXPECT_EQ(MUSIC_SetLevel(asked), 1);
        EXPECT_EQ(music.track()->control, sent) << asked;
    }
}

TEST_F(GameMusic, EventsGoToTheProjectsVoiceAndNegativeOnesAreIgnored) {
    tm::Map map = tm::two_segment_map(0, 2000, 1000, 2000);
    map.voice = 2;
    // Four events, so that event 3, the one sent below, exists.
    map.events = 4;
    map.eventStates.clear();
    map.set(3, 0, 0, 1);
    shooter_test::MusicBed music;
    music_Cleanup();
    music.map = tm::write(map);
    // Assigned after the new bytes are written, because the assignment may move the vector's
    // buffer.
    g_SoundMan.m_musicMap = music.map.data();
    g_SoundMan.m_musicMapSize = int(music.map.size());
    music_Init("main.mus", 0);
    ASSERT_EQ(gMusicProjectID, 2);
    EXPECT_EQ(MUSIC_SendEvent(3), 1);
    TRWDPROJECT& p = trwdprojects[0];
    // The sent number carries the voice in its high byte, 0x200 + 3; the queue holds only the 3.
    EXPECT_EQ(p.queue[0].event, 3) << "event 0x203 reached the project of voice 2";
    EXPECT_EQ(p.queue[0].pending, ~1u);
    EXPECT_EQ(gMusicCurEvent, 3);
    EXPECT_EQ(MUSIC_SendEvent(-1), 0);
    EXPECT_EQ(gMusicCurEvent, 3);
    EXPECT_EQ(p.queue[0].event, 3);
}

TEST_F(GameMusic, NothingHappensWhileSoundIsDisabled) {
    shooter_test::MusicBed music;
    SoundDisable(true);
    EXPECT_EQ(MUSIC_SetLevel(20), 0);
    EXPECT_EQ(MUSIC_SendEvent(0), 0);
    EXPECT_EQ(MUSIC_Pause(true), 0);
    MUSIC_Stop();
    EXPECT_EQ(music.track()->control, 0);
    EXPECT_EQ(trwdprojects[0].queue[0].pending, 0u);
    // A stop that got through would raise the count to 2.
    EXPECT_EQ(music.count("stop"), 1) << "only the one after the track was made";
    EXPECT_EQ(MusicPaused, 0);
    SoundDisable(false);
}

TEST_F(GameMusic, ARefusedMapMakesNoTrack) {
    shooter_test::MusicBed music;
    music_Cleanup();
    std::vector<u8> bad = music.map;
    bad[0] = 'X';
    g_SoundMan.m_musicMap = bad.data();
    g_SoundMan.m_musicMapSize = int(bad.size());
    // Counted after the cleanup, so its own glue calls don't blur the comparison.
    const size_t calls = music.sim.calls.size();
    music_Init("main.mus", 0);
    EXPECT_EQ(gMusicHandle, -12);
    EXPECT_EQ(music.sim.calls.size(), calls) << "no glue track was made";
    MUSIC_Start(0, 500, 0);
    EXPECT_EQ(MUSIC_SendEvent(0), 0);
    // bad is destroyed before music, so the manager must let go of its bytes before the bed's
    // destructor runs.
    g_SoundMan.m_musicMap = nullptr;
}

} // namespace
