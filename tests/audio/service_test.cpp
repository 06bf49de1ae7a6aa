// The 100 Hz voice service: ramps, envelopes, modulation, and what it sends to the platform.

#include "audio_fixture.h"

namespace {

class AudioService : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        start();
    }
    // Runs the service until the slot stops; the number of ticks, or -1 after `limit`.
    int ticksUntilStopped(int handle, int limit) {
        for (int t = 1; t <= limit; t++) {
            SNDSYSI_100hzserver();
            if (SNDover(handle)) return t;
        }
        return -1;
    }
};

TEST_F(AudioService, RampToNegativeTargetStopsWhenTheLevelFallsBelowZero) {
    int h = -1;
    const int s = play(50, &h);
    slot(s).ramplevel = 10 << 16;
    slot(s).ramptarget = -100 << 16;
    slot(s).rampstep = -4 << 16;
    EXPECT_EQ(ticksUntilStopped(h, 100), 3); // 6, 2, -2: not at the target 27 ticks later
    EXPECT_TRUE(released(s));
}

TEST_F(AudioService, RampSettlesOnItsTargetFromEitherSide) {
    int h = -1;
    const int s = play(50, &h);
    slot(s).ramplevel = 0;
    EXPECT_EQ(SNDautovol(h, 4, 100), s);
    EXPECT_EQ(slot(s).rampstep, 25 << 16);
    volumeSent(s);
    for (int t = 0; t < 4; t++) {
        SNDSYSI_100hzserver();
        EXPECT_TRUE(volumeSent(s)) << t;
        EXPECT_EQ(mixer(s)->input, u32(slot(s).volscale * 127.0f * 258.0f)) << t;
    }
    EXPECT_EQ(SNDCTRL_getprogvol(h), 100);
    EXPECT_EQ(slot(s).rampstep, 0);

    // The step is truncated toward zero: three steps leave 1/65536 above the target, and the
    // fourth lands exactly on it.
    SNDautovol(h, 3, 0);
    for (int t = 0; t < 3; t++)
        SNDSYSI_100hzserver();
    EXPECT_EQ(slot(s).ramplevel, 1);
    SNDSYSI_100hzserver();
    EXPECT_EQ(slot(s).ramplevel, 0);
    EXPECT_EQ(slot(s).rampstep, 0);
    EXPECT_FALSE(SNDover(h)); // 0 is not below 0
}

TEST_F(AudioService, AutovolWithoutTicksReachesItsTargetOnTheNextService) {
    int h = -1;
    const int s = play(50, &h);
    for (int ticks : {0, -5}) {
        slot(s).ramplevel = 20 << 16;
        SNDautovol(h, ticks, 90);
        SNDSYSI_100hzserver();
        EXPECT_EQ(SNDCTRL_getprogvol(h), 90) << ticks;
    }
    EXPECT_EQ(SNDautovol(h + 256, 1, 0), SND_ERR_BADHANDLE);
}

TEST_F(AudioService, EnvelopePoints) {
    // Rise to 127 over 2 ticks, then a point of duration 0 (one tick down to 27), then hold.
    static const SNDENVPOINT points[] = {SNDENVPOINT_make(2, 127), SNDENVPOINT_make(0, 27),
                                        SNDENVPOINT_make(-1, 100), SNDENVPOINT_make(5, 0)};
    int h = -1;
    const int s = play(50, &h);
    CHANPUB& c = slot(s);
    c.envpoints = points;
    c.envcount = 4;
    c.envindex = 0;
    c.envlevel = 27 << 16;
    c.envcountdown = 2;
    c.envstep = (100 << 16) / 2;

    SNDSYSI_100hzserver();
    EXPECT_EQ(c.envlevel >> 16, 77);
    SNDSYSI_100hzserver(); // reaches 127 and moves to the zero-length point
    EXPECT_EQ(c.envlevel >> 16, 127);
    EXPECT_EQ(c.envindex, 1);
    EXPECT_EQ(c.envcountdown, 1);
    EXPECT_EQ(c.envstep, -(100 << 16));
    SNDSYSI_100hzserver(); // down to 27 in one tick, then holds
    EXPECT_EQ(c.envlevel >> 16, 27);
    EXPECT_EQ(c.envindex, 2);
    EXPECT_EQ(c.envcountdown, SND_ENVHOLD);
    const int held = c.envlevel;
    for (int t = 0; t < 50; t++)
        SNDSYSI_100hzserver();
    EXPECT_FALSE(SNDover(h));
    EXPECT_EQ(c.envlevel, held);
    EXPECT_EQ(c.envcountdown, SND_ENVHOLD - 50);
}

TEST_F(AudioService, EnvelopeEndStopsTheSound) {
    static const SNDENVPOINT points[] = {SNDENVPOINT_make(1, 127)};
    int h = -1;
    const int s = play(50, &h);
    slot(s).envpoints = points;
    slot(s).envcount = 1;
    slot(s).envcountdown = 3;
    EXPECT_EQ(ticksUntilStopped(h, 10), 3);
}

TEST_F(AudioService, ModulationTablesWrapAndResendPitchAndVolume) {
    static const u8 pitchTable[] = {64, 128, 0};
    static const u8 volTable[] = {127, 0};
    int h = -1;
    const int s = play(50, &h);
    CHANPUB& c = slot(s);
    c.pitchmod = pitchTable;
    c.pitchmodlen = 3;
    c.moddepth = 1200; // +-one octave at the table's ends
    c.volmod = volTable;
    c.volmodlen = 2;

    const int expectedPitch[] = {8192, 2048, 4096, 8192};
    const float expectedVol[] = {0.0f, 1.0f, 0.0f, 1.0f};
    volumeSent(s);
    for (int t = 0; t < 4; t++) {
        SNDSYSI_100hzserver();
        EXPECT_TRUE(volumeSent(s)) << t;
        EXPECT_EQ(c.pitchmodindex, (t + 1) % 3) << t;
        EXPECT_EQ(c.volmodindex, (t + 1) % 2) << t;
        EXPECT_EQ(c.pitchsent, expectedPitch[t]) << t;
        EXPECT_FLOAT_EQ(c.volscale, expectedVol[t]) << t;
    }
}

TEST_F(AudioService, OnlyPlayingMastersAreServiced) {
    int h = -1;
    const int s = play(50, &h, 2);
    const int channel = slot(s).chan[1];
    for (int i : {s, channel}) {
        slot(i).rampstep = 1 << 16;
        slot(i).ramplevel = 0;
        slot(i).ramptarget = 127 << 16;
    }
    SNDSYSI_100hzserver();
    EXPECT_EQ(slot(s).ramplevel, 1 << 16);
    EXPECT_EQ(slot(channel).ramplevel, 0);
}

TEST_F(AudioService, MasterVolumeRecomputesLiveVoices) {
    int h1 = -1, h2 = -1;
    const int a = play(50, &h1);
    const int b = play(50, &h2);
    SNDstop(h2);
    volumeSent(a);
    EXPECT_EQ(SNDmastervol(64), 0);
    EXPECT_EQ(sndgs.mastervol, 64);
    EXPECT_FLOAT_EQ(slot(a).volscale, 64.0f / 127.0f);
    EXPECT_TRUE(volumeSent(a));
    EXPECT_EQ(mixer(a)->input, u32(64.0f / 127.0f * 127.0f * 258.0f));
    EXPECT_TRUE(released(b));
}

TEST_F(AudioService, VolumeFormula) {
    int h = -1;
    const int s = play(50, &h);
    CHANPUB& c = slot(s);
    c.velocity = 127;
    c.ramplevel = 127 << 16;
    c.envlevel = 127 << 16;
    EXPECT_FLOAT_EQ(iSNDcalcvol(s), 1.0f);
    c.velocity = 64;
    c.envlevel = 64 << 16;
    EXPECT_FLOAT_EQ(iSNDcalcvol(s), 64.0f * 64.0f / (127.0f * 127.0f));
    // A volume curve replaces the level by its entry at round(level x 127).
    s8 table[128];
    for (int i = 0; i < 128; i++)
        table[i] = static_cast<s8>(127 - i);
    c.refa = table;
    c.velocity = 127;
    c.envlevel = 127 << 16;
    c.ramplevel = 127 << 16;
    EXPECT_FLOAT_EQ(iSNDcalcvol(s), 0.0f);
    c.ramplevel = 0;
    EXPECT_FLOAT_EQ(iSNDcalcvol(s), 1.0f);
    c.ramplevel = 1000 << 16; // far outside 0..127: the curve's end, not past it
    EXPECT_FLOAT_EQ(iSNDcalcvol(s), 0.0f);
}

} // namespace
