// Voice allocation and stealing, handles, the per-handle controls, pitch, effects send and the
// speaker gains.

#include "audio_fixture.h"

#include <cmath>
#include <cstring>

namespace {

class AudioVoices : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        start();
    }
    // Fills slots 0..11 with sounds of `priority`, stamped 10, 11, ... 21 (slot 0 the oldest).
    void fillTwelve(int priority) {
        // The clock is set before each play, so slot 5 is stamped 15. A failed ASSERT_EQ leaves
        // only this helper, not the calling test.
        for (int i = 0; i < 12; i++) {
            sndgs.tick100hz = 10 + i;
            ASSERT_EQ(play(priority, &m_handles[i]), i);
        }
        // Moves the clock past the last stamp, 21, so that a later allocation can be told from
        // these twelve.
        sndgs.tick100hz = 100;
    }
    int m_handles[12];
};

TEST_F(AudioVoices, FreeSlotsGoLongestFreeFirst) {
    int h[3];
    for (int i = 0; i < 3; i++)
        play(50, &h[i]);
    sndgs.tick100hz = 7;
    // The clock runs backwards from here so that slot 2, stopped last, counts as free the longest.
    SNDstop(h[1]); // slot 1 free since tick 7
    sndgs.tick100hz = 5;
    SNDstop(h[2]); // slot 2 free since tick 5
    sndgs.tick100hz = 9;
    int ignore;
    // The last argument is an exclusive end: slots 1 and 2 compete, while never-used slot 3 would
    // win if it were included.
    EXPECT_EQ(SNDVOICEI_alloc(1, 50, &ignore, 1, 3), 2);
    EXPECT_EQ(SNDVOICEI_alloc(1, 50, &ignore, 1, 3), 1);
    // Never-used slots carry stamp 0 and go before both.
    EXPECT_EQ(SNDVOICEI_alloc(1, 50, &ignore, 0, 48), 3);
}

TEST_F(AudioVoices, EqualPriorityStealingFollowsTheFlag) {
    for (bool flag : {true, false}) {
        SNDSYSI_hostreset();
        start();
        sndgs.opts.settings.eqpriosteal = flag ? 1 : 0;
        fillTwelve(50);
        int h = -1;
        // Slots 0 to 11 are all busy, so this call must steal or fail, although slots from 12 up
        // are free.
        const int got = SNDVOICEI_alloc(1, 50, &h, 0, 12);
        if (flag) {
            EXPECT_EQ(got, 0) << "the oldest is stolen";
            EXPECT_EQ(SNDVOICEI_get(m_handles[0]), SND_ERR_BADHANDLE);
            EXPECT_EQ(SNDVOICEI_get(h), 0);
            EXPECT_EQ(snddrv.chan[0].voice, nullptr) << "the stolen sound was stopped";
            EXPECT_EQ(slot(0).timestamp, 100u);
        } else {
            EXPECT_EQ(got, SND_ERR_NOVOICE);
            for (int i = 0; i < 12; i++)
                EXPECT_EQ(SNDVOICEI_get(m_handles[i]), i);
            // A higher priority still steals.
            EXPECT_EQ(SNDVOICEI_alloc(1, 51, &h, 0, 12), 0);
        }
    }
}

TEST_F(AudioVoices, LowestPriorityGoesFirstAndAbove100IsNeverStolen) {
    fillTwelve(50);
    // Slot 5 is younger than slot 0 (stamp 15 against 10) but has the lower priority, so priority
    // is weighed before age.
    slot(5).priority = 20;
    slot(7).priority = 101;
    int h = -1;
    EXPECT_EQ(SNDVOICEI_alloc(1, 60, &h, 0, 12), 5);
    for (int i = 0; i < 12; i++)
        slot(i).priority = 101;
    EXPECT_EQ(SNDVOICEI_alloc(1, 255, &h, 0, 12), SND_ERR_NOVOICE);
    EXPECT_EQ(slot(7).state, 1);
}

TEST_F(AudioVoices, MultiChannelSoundsTakeSortedSlotsUnderOneMaster) {
    fillTwelve(50);
    // Free two slots out of order of their stamps.
    sndgs.tick100hz = 3;
    SNDstop(m_handles[9]);
    sndgs.tick100hz = 2;
    SNDstop(m_handles[4]);
    int h = -1;
    // Free slots 4 (stamp 2) and 9 (stamp 3) are chosen before busy slot 0 (stamp 10). The set is
    // then sorted and its lowest slot becomes the master.
    const int master = SNDVOICEI_alloc(3, 60, &h, 0, 12);
    EXPECT_EQ(master, 0); // slots 4, 9 free, slot 0 the oldest busy one
    EXPECT_EQ(h & 0xff, 0);
    EXPECT_EQ(slot(0).handle, h);
    EXPECT_EQ(slot(0).master, -1);
    const s16 chans[] = {0, 4, 9, -1, -1, -1};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(slot(0).chan[i], chans[i]);
    // Only the master carries the handle, so a channel slot cannot be addressed by one.
    EXPECT_EQ(slot(4).handle, -1);
    EXPECT_EQ(slot(4).master, 0);
    EXPECT_EQ(slot(9).master, 0);
    EXPECT_EQ(slot(9).priority, 60);
    EXPECT_TRUE(SNDVOICEI_isreserved(9, 3));
    EXPECT_FALSE(SNDVOICEI_isreserved(9, 2));

    // Stealing a channel slot stops its whole sound through the master.
    for (int i = 1; i < 12; i++)
        slot(i).priority = 101;
    // The channel slot's own priority, 10, makes it the victim even though its master stands at
    // 101.
    slot(4).priority = 10;
    slot(0).priority = 101;
    EXPECT_EQ(SNDVOICEI_alloc(1, 50, &h, 0, 12), 4);
    EXPECT_EQ(snddrv.chan[0].voice, nullptr);
    EXPECT_EQ(slot(9).state, 0);
}

TEST_F(AudioVoices, TooManyChannelsAreRefused) {
    platform::set_report_sink([](const char*) {});
    // A marker value, to show that a refused allocation leaves the caller's handle untouched.
    int h = 12345;
    EXPECT_EQ(SNDVOICEI_alloc(7, 50, &h, 0, 48), SND_ERR_NOVOICE);
    EXPECT_EQ(SNDVOICEI_alloc(0, 50, &h, 0, 48), SND_ERR_NOVOICE);
    platform::set_report_sink(nullptr);
    EXPECT_EQ(h, 12345);
    EXPECT_EQ(SNDVOICEI_alloc(6, 50, &h, 0, 48), 0);
}

TEST_F(AudioVoices, HandlesCountUpAndWrapBeforeTurningNegative) {
    int h = -1;
    play(50, &h);
    // A handle is a counter raised by 256 per allocation, with the slot number in the low byte.
    EXPECT_EQ(h, 256);
    play(50, &h);
    EXPECT_EQ(h, 512 | 1);
    // The next step gives 0x7fffff00; one more would reach 0x80000000, negative as an int, so the
    // counter restarts at 0.
    sndvoicecounter = 0x7fffff00 - 256;
    play(50, &h);
    EXPECT_EQ(h, 0x7fffff00 | 2);
    play(50, &h);
    EXPECT_EQ(h, 3); // the counter went back to 0
    EXPECT_EQ(SNDVOICEI_get(3), 3);
}

TEST_F(AudioVoices, DeadHandles) {
    int h = -1;
    const int s = play(50, &h, 2);
    int h2 = -1;
    play(50, &h2);
    const int channel = slot(s).chan[1];
    // With h at 256 and its channel in slot 1, the last three rows are 511, 257 and 512.
    const int rows[] = {
        -1,
        -256,
        (h & ~0xff) | 0xff,          // slot beyond the slot count
        (h & ~0xff) | channel,       // a channel slot carries no handle
        h + 256,                     // a later allocation's handle on the same slot
    };
    for (int bad : rows)
        EXPECT_EQ(SNDVOICEI_get(bad), SND_ERR_BADHANDLE) << bad;
    EXPECT_EQ(SNDVOICEI_get(h), s);
    SNDstop(h);
    EXPECT_EQ(SNDVOICEI_get(h), SND_ERR_BADHANDLE); // freed
    EXPECT_EQ(SNDover(h), 1);
    EXPECT_EQ(SNDover(h2), 0);
    for (int bad : rows) {
        EXPECT_EQ(SNDstop(bad), SND_ERR_BADHANDLE);
        EXPECT_EQ(SND3dpos(bad, 0, 0), SND_ERR_BADHANDLE);
        EXPECT_EQ(SNDCTRL_getprogvol(bad), SND_ERR_BADHANDLE);
        EXPECT_EQ(SNDCTRL_filteradd(bad, nullptr), SND_ERR_BADHANDLE);
    }
}

TEST_F(AudioVoices, GroupControlsActOnEveryPlayingSlotOfThePatch) {
    int h1 = -1, h2 = -1, h3 = -1;
    const int a = play(50, &h1);
    const int b = play(50, &h2);
    const int c = play(50, &h3);
    // Puts a and b in one group by hand; c keeps its own key and must stay unaffected.
    slot(a).groupkey = slot(b).groupkey = 7;
    slot(a).panazimuth = 0x1000;
    slot(b).panazimuth = 0xf000;
    // The discarded calls use up mix updates left from the starts, so the later checks see only
    // what SND3dpos caused.
    for (int i : {a, b, c})
        mixSent(i);
    // Either handle of the group moves both slots, each from its own panazimuth, but the return
    // value is the slot of the handle passed in. Elevation is clamped to -0x4000..0x3fff.
    EXPECT_EQ(SND3dpos(h2, 0x2000, 0x5000), b);
    EXPECT_EQ(slot(a).azimuth, 0x3000);
    EXPECT_EQ(slot(b).azimuth, 0x1000); // wraps
    EXPECT_EQ(slot(a).elevation, 0x3fff);
    EXPECT_TRUE(mixSent(a));
    EXPECT_TRUE(mixSent(b));
    EXPECT_FALSE(mixSent(c));
    SND3dpos(h3, 0, -0x9000);
    EXPECT_EQ(slot(c).elevation, -0x4000);

    EXPECT_EQ(SNDCTRL_filteradd(h1, nullptr), a); // nothing on DSP voices

    EXPECT_EQ(SNDstop(h1), a);
    EXPECT_TRUE(SNDover(h1));
    EXPECT_TRUE(SNDover(h2));
    EXPECT_FALSE(SNDover(h3));
    EXPECT_EQ(SNDstopall(), 0);
    EXPECT_TRUE(SNDover(h3));
}

TEST_F(AudioVoices, PitchFromCentsBendAndMultiplier) {
    int h = -1;
    const int s = play(50, &h);
    CHANPUB& c = slot(s);
    c.pitchcents = 1200;
    c.pitchmult = 2048;
    EXPECT_EQ(iSNDcalcpitch(s), 4096);
    // The cache holds until cleared.
    c.pitchcents = 0;
    // A fresh calculation would give 2048 here; setting linearpitch to 0 is what forces one.
    EXPECT_EQ(iSNDcalcpitch(s), 4096);
    c.linearpitch = 0;
    c.pitchmult = 4096;
    c.bendrange = 1200;
    c.bend = 0; // full bend down: -1200 cents
    EXPECT_EQ(iSNDcalcpitch(s), 2048);
    // A bend curve replaces the bend byte by its entry: 127 bends up (127 - 64) x 1200 / 64 cents.
    static const u8 curve[128] = {127};
    c.refb = curve;
    c.linearpitch = 0;
    EXPECT_EQ(iSNDcalcpitch(s), 8096);
}

TEST_F(AudioVoices, EffectsSendUsesTheBusOfTheRenderMode) {
    int h = -1;
    const int s = play(50, &h);
    CHANPUB& c = slot(s);
    c.patchsend = 100;
    c.fxrequest = 64;
    sndgs.fxbus[0].masterlevel = 32; // bus A: software voices
    sndgs.fxbus[1].masterlevel = 127; // bus B: DSP voices
    c.rendermode = SND_RENDER_DSP;
    // The request of 64 cancels the shift by 6, leaving 100 x 127 = 12700 here and 100 x 32 = 3200
    // for software.
    EXPECT_EQ(SNDI_calcfxlevel(0, s), (100 * 64 * 127) >> 6);
    c.rendermode = SND_RENDER_SOFTWARE;
    EXPECT_EQ(SNDI_calcfxlevel(0, s), (100 * 64 * 32) >> 6);
    c.rendermode = 0x80;
    EXPECT_EQ(SNDI_calcfxlevel(0, s), 0);
    // Flag 0x020 is in all three values, so 0x004 picks bus A and 0x200 bus B; with both set no
    // bus is returned.
    EXPECT_EQ(SNDCTRLI_getfxbus(0, 0x024), &sndgs.fxbus[0]);
    EXPECT_EQ(SNDCTRLI_getfxbus(0, 0x220), &sndgs.fxbus[1]);
    EXPECT_EQ(SNDCTRLI_getfxbus(0, 0x224), nullptr);

    SNDSAMPLEATTR attr;
    // Filled with junk so that the zero and null defaults below must really have been written.
    std::memset(&attr, 0x5a, sizeof attr);
    EXPECT_EQ(SND_attrsetdef(&attr), 0);
    EXPECT_EQ(attr.level, 127);
    EXPECT_EQ(attr.pan, 64);
    EXPECT_EQ(attr.streamflag, 2);
    EXPECT_EQ(attr.renderflags, 0x200);
    EXPECT_EQ(attr.priority, 0);
    EXPECT_EQ(attr.chanblock[5], nullptr);
}

TEST_F(AudioVoices, TwoSpeakerGains) {
    float g[4];
    EXPECT_EQ(SNDI_aztospkrvol(0x4000, g), 0x40);
    EXPECT_FLOAT_EQ(g[0], 1.0f); // right
    EXPECT_FLOAT_EQ(g[1], 0.0f);
    SNDI_aztospkrvol(0xc000, g);
    EXPECT_FLOAT_EQ(g[0], 0.0f);
    EXPECT_FLOAT_EQ(g[1], 1.0f); // left
    // Straight ahead and straight behind sound alike on two speakers: each gets half the power, a
    // gain of sqrt(0.5).
    for (int az : {0, 0x8000}) {
        SNDI_aztospkrvol(az, g);
        EXPECT_NEAR(g[0], 0.707, 0.005) << az;
        EXPECT_NEAR(g[1], 0.707, 0.005) << az;
    }
    // Power stays about constant round the circle.
    for (int az = 0; az < 0x10000; az += 0x400) {
        SNDI_aztospkrvol(az, g);
        EXPECT_NEAR(g[0] * g[0] + g[1] * g[1], 1.0, 0.02) << az;
    }
    SNDGAINPAIR pair;
    // 0x8000 lies midway between the two ends, so both gains are equal and their squares add up to
    // 1.
    SNDI_equalpower(&pair, 0x4000, 0xc000, 0x8000);
    EXPECT_NEAR(pair.a, std::sqrt(0.5), 1e-4);
    EXPECT_NEAR(pair.b, std::sqrt(0.5), 1e-4);
}

TEST_F(AudioVoices, OneAndFourSpeakerGains) {
    // SetUp has already started the system, so it is reset before starting in another output mode.
    SNDSYSI_hostreset();
    start(Snd::OUTPUT_MONO);
    float g[4] = {-1, -1, -1, -1};
    for (int az : {0, 0x4000, 0xff00}) {
        SNDI_aztospkrvol(az, g);
        EXPECT_FLOAT_EQ(g[0], 127.0f / 255.0f);
    }
    EXPECT_EQ(g[1], -1.0f); // one speaker: one gain

    SNDSYSI_hostreset();
    start(Snd::OUTPUT_SURROUND);
    SNDI_aztospkrvol(0x2000, g); // on the front-right speaker
    EXPECT_FLOAT_EQ(g[0], 1.0f);
    EXPECT_FLOAT_EQ(g[1], 0.0f);
    EXPECT_FLOAT_EQ(g[2], 0.0f);
    EXPECT_FLOAT_EQ(g[3], 0.0f);
    // Gain 0 belongs to front right and gain 3 to front left, so the neighbours across azimuth 0
    // are the first and last entries.
    SNDI_aztospkrvol(0, g); // ahead: between front left and front right
    EXPECT_NEAR(g[0], 0.707, 0.005);
    EXPECT_NEAR(g[3], 0.707, 0.005);
    EXPECT_FLOAT_EQ(g[1], 0.0f);
}

} // namespace
