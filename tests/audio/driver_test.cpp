// The platform driver under the library: start-up options, AX voices and their release, transfers,
// the DSP voice mixer's ramps, speaker placement, the four-speaker balance table and the effects
// buses.

#include "audio_fixture.h"

#include "lib/audio/sndpktplay.h"
#include "lib/system/thread.h"
#include "tools/patch/patch_writer.h"

#include <cmath>
#include <cstring>

namespace {

class AudioDriver : public AudioTest {
protected:
    void TearDown() override {
        MIXinitfn = nullptr;
        MIXaudioslicefn = nullptr;
        platform::audio_set_capture(nullptr, nullptr);
        AudioTest::TearDown();
    }
    // A slot of `channels` channels on `speakers`, placed at `azimuth` with the given channel
    // azimuths, its AX voices acquired.
    int placed(int channels, u16 azimuth, const std::vector<s16>& chanAzimuths = {}) {
        int h = -1;
        const int s = play(50, &h, channels);
        slot(s).azimuth = azimuth;
        for (size_t i = 0; i < chanAzimuths.size(); i++)
            slot(s).chanazimuth[i] = u16(chanAzimuths[i]);
        SNDPLATFORM_set3dpos(s);
        return s;
    }
    static SNDDRVMIXCHANNEL& channel(int s, int i) { return *mixer(slot(s).chan[i]); }
};

TEST_F(AudioDriver, TimerPeriodIsClampedAndSetsTheTickIncrement) {
    const struct {
        float option, period;
    } rows[] = {{-1.0f, 20.0f}, {5.0f, 10.0f}, {250.0f, 100.0f}, {40.0f, 40.0f}};
    for (const auto& r : rows) {
        SNDSYSI_hostreset();
        SNDSYSOPTS o;
        SNDSYS_getopts(&o);
        o.settings.timerperiod = r.option;
        SNDSYS_setopts(&o);
        start();
        EXPECT_EQ(sndgs.opts.settings.timerperiod, r.period) << r.option;
        EXPECT_FLOAT_EQ(snddrv.timerinc, 10.0f / r.period) << r.option;
    }
}

TEST_F(AudioDriver, StartUpSetsUpTheConsolesAudio) {
    start(Snd::OUTPUT_SURROUND);
    EXPECT_EQ(platform::audio_channels(), 4u) << "four-speaker mode";
    EXPECT_EQ(sndgs.opts.caps.memstart, ARGetBaseAddress() + 256);
    EXPECT_NE(snddrv.zeroblock, 0u);
    EXPECT_GE(snddrv.zeroblock, ARGetBaseAddress() + 256);
    // Maximum banks + the smaller of packet channels and DSP voices + 2 audio-memory blocks.
    EXPECT_EQ(sndaram.maxblocks, 16 + 8 + 2);
    EXPECT_TRUE(snddrv.threadcreated);
    EXPECT_TRUE(snddrv.mixeractive) << "a render mode asks for software voices";
}

TEST_F(AudioDriver, SlotPrioritiesMapToAxPriorities) {
    const int rows[][2] = {{101, 31}, {100, 30}, {2, 1}, {0, 1}, {60, 20}, {255, 30}};
    for (const auto& r : rows)
        EXPECT_EQ(SNDDRV_axpriority(r[0]), r[1]) << r[0];
}

TEST_F(AudioDriver, AStolenChannelStopsItsWholeSoundAndTheOtherIsFreedAtTheNextPass) {
    start();
    int h = -1;
    const int s = play(30, &h, 2); // AX priority 10
    const int other = slot(s).chan[1];
    ASSERT_NE(snddrv.chan[s].voice, nullptr);
    _AXVPB* kept = snddrv.chan[other].voice;
    // Fill every other AX voice at the same priority, then ask for one above it: the earliest
    // acquired voice of the lowest priority goes, which is the sound's first channel.
    for (int i = 0; i < 62; i++)
        ASSERT_NE(AXAcquireVoice(10, nullptr, 0), nullptr);
    ASSERT_NE(AXAcquireVoice(20, nullptr, 0), nullptr);
    EXPECT_TRUE(SNDover(h));
    EXPECT_EQ(slot(s).state, 0);
    EXPECT_EQ(slot(other).state, 0);
    EXPECT_EQ(snddrv.chan[s].voice, nullptr);
    EXPECT_EQ(snddrv.chan[other].voice, kept) << "freed only at the next pass";
    EXPECT_EQ(snddrv.chan[other].droppending, 1);
    EXPECT_EQ(snddrv.droppendingcount, 1);
    SNDSYSI_100hzserver();
    EXPECT_EQ(snddrv.chan[other].voice, nullptr);
    EXPECT_EQ(snddrv.droppendingcount, 0);
    EXPECT_NE(AXAcquireVoice(20, nullptr, 0), nullptr) << "its AX voice is free again";
}

TEST_F(AudioDriver, TheDspPositionMapsBackToSampleFrames) {
    start();
    int h = -1;
    const int s = play(50, &h);
    slot(s).codec = SND_CODEC_DSPADPCM;
    snddrv.chan[s].base = 0x2000;
    const u32 rows[][2] = {{2, 0}, {15, 13}, {18, 14}, {16, 14}, {0x2000 - 0x2000 + 16 * 10 + 5, 143}};
    for (const auto& r : rows) {
        snddrv.chan[s].voice->currentAddress = 0x2000 + r[0];
        EXPECT_EQ(SNDPLATFORM_getcurframe(s), int(r[1])) << r[0];
    }
    slot(s).codec = SND_CODEC_PCM16;
    snddrv.chan[s].voice->currentAddress = 0x2000 + 777;
    EXPECT_EQ(SNDPLATFORM_getcurframe(s), 777);
    snddrv.chan[s].voice = nullptr;
    EXPECT_EQ(SNDPLATFORM_getcurframe(s), SND_ERR_BADHANDLE);
}

TEST_F(AudioDriver, ADspTimbreMustFitItsBanksBlock) {
    start();
    struct Row {
        u8 codec;
        s32 count, offset;
        int channels;
        unsigned block;
        int result;
    };
    const Row rows[] = {
        {7, 1000, 0x100, 1, 2000, 0},                      // 2000 bytes from offset 0
        {7, 1000, 0x100, 1, 1999, SND_ERR_REFUSED},
        {7, 1000, 0x100, 2, 4000, 0},
        {7, 1000, 0x300, 1, 2000 + 0x200, 0},              // 0x200 past the bank's first offset
        {7, 1000, 0x300, 1, 2000 + 0x1ff, SND_ERR_REFUSED},
        {0x12, 1000, 0x100, 1, 72 * 8, 0},                 // 72 frames of 14 samples
        {0x12, 1000, 0x100, 1, 72 * 8 - 1, SND_ERR_REFUSED},
        {0x12, 1000, 0x80, 1, 100000, SND_ERR_REFUSED},    // before the first offset
        {10, 1000, 0x100, 1, 100000, SND_ERR_REFUSED},     // not a DSP codec
    };
    platform::set_report_sink([](const char*) {});
    for (const Row& r : rows) {
        tools::patch::Patch p;
        tools::patch::add_sample(p.timbre(), {r.codec, 32000, r.count, r.channels, r.offset, 0});
        std::vector<u8> bytes = p.bytes();
        SNDIPATCHHEADER h;
        void* cursor = bytes.data() + 4;
        SNDI_parsetimbre(&cursor, &h);
        EXPECT_EQ(SNDPLATFORM_checktimbre(&h, 0x100, r.block), r.result) << r.codec << " " << r.block;
    }
    platform::set_report_sink(nullptr);
}

TEST_F(AudioDriver, DownloadsCompleteOrArePostedAgainAfterTwoSeconds) {
    start();
    OSYieldThread(); // the start-up transfers complete
    alignas(32) static u8 data[64];
    platform::arq_hold_completions(1, -1); // until it is removed
    const int key = SNDPLATFORM_download(2, data, 0x10000, 64);
    EXPECT_EQ(SNDPLATFORM_downloadcomplete(key), 0);
    const u64 removed = platform::arq_counts().removed;
    sndgs.tick100hz += 150;
    EXPECT_EQ(SNDPLATFORM_downloadcomplete(key), 0);
    EXPECT_EQ(platform::arq_counts().removed, removed) << "150 ticks: still waiting";
    sndgs.tick100hz += 100;
    EXPECT_EQ(SNDPLATFORM_downloadcomplete(key), 0);
    EXPECT_EQ(platform::arq_counts().removed, removed + 1) << "250 ticks: posted again";
    OSYieldThread();
    EXPECT_EQ(SNDPLATFORM_downloadcomplete(key), 1);
    EXPECT_EQ(snddrv.lastcompleted, key);
}

TEST_F(AudioDriver, ASixtyFifthTransferWaitsForAFreeSlot) {
    start();
    OSYieldThread();
    alignas(32) static u8 data[32];
    const OSTime hold = OSMillisecondsToTicks(OSTime(3));
    platform::arq_hold_completions(64, hold);
    const OSTime before = OSGetTime();
    int keys[64];
    for (int& k : keys)
        k = SNDPLATFORM_download(2, data, 0x10000, 32);
    const int last = SNDPLATFORM_download(2, data, 0x10000, 32);
    EXPECT_GE(OSGetTime() - before, hold) << "it waited for the first completion";
    EXPECT_EQ(last, keys[63] + 1);
    for (int k : keys)
        EXPECT_EQ(SNDPLATFORM_downloadcomplete(k), 1);
}

TEST_F(AudioDriver, MixerRampsOverOneServiceThenSettles) {
    start();
    const int s = placed(1, 0x4000); // full right
    SNDDRV_DSPMixerUpdate();
    SNDDRV_DSPMixerUpdate();
    _AXVPB* v = snddrv.chan[s].voice;
    SNDDRVMIXCHANNEL& m = *mixer(s);
    EXPECT_EQ(m.current[AX_BUS_MAIN_R], 32767);
    EXPECT_EQ(m.current[AX_BUS_MAIN_L], 0);

    slot(s).azimuth = 0xC000; // full left
    SNDPLATFORM_set3dpos(s);
    v->sync = 0;
    SNDDRV_DSPMixerUpdate(); // the ramp: one 10 ms service
    EXPECT_EQ(v->sync, AX_SYNC_MIX | AX_SYNC_MIXER_CTRL);
    EXPECT_EQ(v->mix[AX_BUS_MAIN_R].volume, 32767);
    EXPECT_EQ(v->mix[AX_BUS_MAIN_R].delta, -32767 / 320);
    EXPECT_EQ(v->mix[AX_BUS_MAIN_L].volume, 0);
    EXPECT_EQ(v->mix[AX_BUS_MAIN_L].delta, 32767 / 320);
    EXPECT_EQ(v->mixerCtrl, AX_MIX_MAIN_R | AX_MIX_MAIN_RAMP) << "a bus at 0 adds nothing yet";
    v->sync = 0;
    SNDDRV_DSPMixerUpdate(); // lands on the targets
    EXPECT_EQ(v->mix[AX_BUS_MAIN_L].volume, 32767);
    EXPECT_EQ(v->mix[AX_BUS_MAIN_L].delta, 0);
    EXPECT_EQ(v->mix[AX_BUS_MAIN_R].volume, 0);
    EXPECT_EQ(v->mixerCtrl, AX_MIX_MAIN_L);
    v->sync = 0;
    SNDDRV_DSPMixerUpdate();
    EXPECT_EQ(v->sync, 0u) << "nothing more to write";

    // A change while a ramp settles jumps to the targets of that ramp first, and ramps from there.
    slot(s).azimuth = 0x4000;
    SNDPLATFORM_set3dpos(s);
    SNDDRV_DSPMixerUpdate(); // right ramps up
    slot(s).azimuth = 0xC000;
    SNDPLATFORM_set3dpos(s);
    SNDDRV_DSPMixerUpdate();
    EXPECT_EQ(v->mix[AX_BUS_MAIN_R].volume, 32767) << "where the ramp went";
    EXPECT_EQ(v->mix[AX_BUS_MAIN_R].delta, -32767 / 320);
    EXPECT_EQ(v->mix[AX_BUS_MAIN_L].volume, 0);
    EXPECT_EQ(v->mix[AX_BUS_MAIN_L].delta, 32767 / 320);

    // The input never ramps; a muted channel's input is 0 whatever its volume.
    SNDDRV_DSPMixerSetVol(v, 20000);
    SNDDRV_DSPMixerUpdate();
    EXPECT_EQ(v->input.volume, 20000);
    EXPECT_EQ(v->input.delta, 0);
    m.mode |= SNDDRVMIX_MUTE;
    SNDDRV_DSPMixerSetVol(v, 30000);
    SNDDRV_DSPMixerUpdate();
    EXPECT_EQ(v->input.volume, 0);
}

TEST_F(AudioDriver, PlacementOnOneTwoAndFourSpeakers) {
    // Mono output: a stereo source on both speakers at 0.7071068; a 5.1 source silences channel 5.
    start(Snd::OUTPUT_MONO);
    const int stereo = placed(2, 0x3000);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(channel(stereo, i).target[AX_BUS_MAIN_L], 23169);
        EXPECT_EQ(channel(stereo, i).target[AX_BUS_MAIN_R], 23169);
    }
    const int six = placed(6, 0);
    EXPECT_EQ(channel(six, 4).target[AX_BUS_MAIN_L], 23169);
    EXPECT_EQ(channel(six, 5).target[AX_BUS_MAIN_L], 0);
    EXPECT_EQ(channel(six, 5).target[AX_BUS_MAIN_R], 0);

    // Stereo output, 5.1 source: channel 0 at -8192 lands at -16384 (full left); channel 5 is silent.
    SNDSYSI_hostreset();
    start(Snd::OUTPUT_STEREO);
    const int surround = placed(6, 0, {-8192, 0, 8192, -24576, 24576, 0});
    EXPECT_EQ(channel(surround, 0).target[AX_BUS_MAIN_L], 32767);
    EXPECT_EQ(channel(surround, 0).target[AX_BUS_MAIN_R], 0);
    EXPECT_EQ(channel(surround, 2).target[AX_BUS_MAIN_R], 32767);
    EXPECT_EQ(channel(surround, 3).target[AX_BUS_MAIN_L], 32767) << "rear left (-24576 + 0x2000) to the left";
    EXPECT_EQ(channel(surround, 4).target[AX_BUS_MAIN_R], 32767) << "rear right (24576 - 0x2000) to the right";
    EXPECT_EQ(channel(surround, 5).target[AX_BUS_MAIN_L], 0);
    EXPECT_EQ(channel(surround, 5).target[AX_BUS_MAIN_R], 0);

    // Four speakers: a mono DSP voice at 0x2000 plays from the front right only, with 0x4000 set.
    SNDSYSI_hostreset();
    start(Snd::OUTPUT_SURROUND);
    const int mono = placed(1, 0x2000);
    SNDDRVMIXCHANNEL& m = *mixer(mono);
    EXPECT_EQ(m.target[AX_BUS_MAIN_R], 32767);
    for (AXBus b : {AX_BUS_MAIN_L, AX_BUS_MAIN_S, AX_BUS_AUXB_L, AX_BUS_AUXB_R})
        EXPECT_EQ(m.target[b], 0) << b;
    SNDDRV_DSPMixerUpdate();
    EXPECT_NE(snddrv.chan[mono].voice->mixerCtrl & AX_MIX_FOUR_SPEAKER, 0u);
    // A 5.1 source keeps its channel azimuths on four speakers and silences the low channel.
    const int six4 = placed(6, 0, {-8192, 0, 8192, -24576, 24576, 0});
    EXPECT_EQ(channel(six4, 0).target[AX_BUS_MAIN_L], 32768) << "front left at -45 degrees";
    EXPECT_EQ(channel(six4, 5).target[AX_BUS_MAIN_L], 0);
    EXPECT_EQ(channel(six4, 5).target[AX_BUS_AUXB_R], 0);
}

TEST_F(AudioDriver, TheBalanceTablesTellingRows) {
    const struct {
        int entry;
        u16 gains[4];
    } rows[] = {
        {0, {23170, 23170, 0, 0}},       {32, {0, 32767, 0, 0}},          {64, {0, 23170, 11357, 20196}},
        {96, {0, 0, 16061, 28561}},      {128, {0, 0, 23170, 23170}},     {192, {23170, 0, 20196, 11357}},
        {224, {32768, 0, 0, 0}},         {255, {23612, 22719, 0, 0}},
    };
    for (const auto& r : rows)
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(SNDDRV_dolbypl2balances[r.entry][i], r.gains[i]) << r.entry << " " << i;
    // Every entry keeps its power to within rounding of the two fades.
    for (int e = 0; e < 256; e++) {
        double power = 0;
        for (int i = 0; i < 4; i++)
            power += double(SNDDRV_dolbypl2balances[e][i]) * SNDDRV_dolbypl2balances[e][i];
        EXPECT_NEAR(std::sqrt(power), 32768.0, 40.0) << e;
    }
}

TEST_F(AudioDriver, EffectsBuses) {
    start();
    int h = -1;
    const int s = play(50, &h);
    slot(s).patchsend = 64;
    slot(s).fxrequest = 127;
    slot(s).volscale = 1.0f;
    // Bus B (DSP voices): its master level reaches the voice's auxiliary-A send.
    EXPECT_EQ(SNDfxinitbus(0x08, 100, 1, 0, nullptr), 0);
    EXPECT_EQ(sndgs.fxbus[1].masterlevel, 100);
    EXPECT_EQ(sndgs.fxbus[1].type, 1);
    EXPECT_EQ(slot(s).fxlevel, (64 * 127 * 100) >> 6);
    EXPECT_EQ(mixer(s)->target[AX_BUS_AUXA_L], (64 * 127 * 100) >> 6);
    // Type 0 forces the level to 0 whatever was asked, and stops the effects graph.
    EXPECT_EQ(SNDfxinitbus(0x08, 100, 0, 0, nullptr), 0);
    EXPECT_EQ(sndgs.fxbus[1].masterlevel, 0);
    EXPECT_EQ(mixer(s)->target[AX_BUS_AUXA_L], 0);
    EXPECT_EQ(snddrv.fxrestore, &SNDDRV_setfx);
    // No bus bits: both buses.
    SNDfxinitbus(0, 50, 1, 0, nullptr);
    EXPECT_EQ(sndgs.fxbus[0].masterlevel, 50);
    EXPECT_EQ(sndgs.fxbus[1].masterlevel, 50);
    EXPECT_EQ(SNDCTRLI_fxbustoplayloc(0x18), SND_FXLOC_A | SND_FXLOC_B);
    // A dead handle: its negative result and nothing changes.
    SNDstop(h);
    EXPECT_LT(SNDfxlevel(h, 0, 3), 0);
    EXPECT_EQ(slot(s).fxrequest, 127);
}

TEST_F(AudioDriver, PacketPlayWithoutAxVoicesMakesNoAxCalls) {
    start();
    // Every AX voice taken at the priority packet voices ask for: none can be had.
    for (u32 i = 0; i < AX_MAX_VOICES; i++)
        ASSERT_NE(AXAcquireVoice(AX_PRIORITY_NODROP, nullptr, 0), nullptr);
    std::vector<u8> memory(size_t(SNDPKTPLAY_overhead(8)) + 16);
    void* at = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t{15});
    const int player = SNDPKTPLAY_create(nullptr, nullptr, nullptr, at, SNDPKTPLAY_overhead(8));
    ASSERT_GE(player, 0);
    SNDSAMPLEFORMAT f{32000, 2, 7};
    SNDSAMPLEATTR a;
    SND_attrsetdef(&a);
    SNDPLAYOPTS o;
    SNDplaysetdef(&o);
    const u32 errors = platform::host_error_count();
    SNDPKTPLAY_start(player, &f, &a, &o);
    for (int i = 0; i < 8; i++)
        SNDSYSI_100hzserver();
    SNDPKTPLAY_stop(player);
    EXPECT_EQ(platform::host_error_count(), errors) << "no AX call on a voice it does not hold";
    for (int s = 0; s < sndgs.numvoices; s++)
        EXPECT_EQ(slot(s).state, 0) << s;
    SNDPKTPLAY_destroy(player);
}

// A software mixer that fills its four outputs with 1000, 2000, 3000, 4000.
int g_fakeSlices = 0;
void fakeMixSlice(int* outputs[], int frames) {
    g_fakeSlices++;
    for (int j = 0; j < 4; j++)
        for (int k = 0; k < frames; k++)
            outputs[j][k] = (j + 1) * 1000;
}

TEST_F(AudioDriver, FourSpeakerMixReachesTheAuxiliaryReturnInItsOrder) {
    g_fakeSlices = 0;
    static std::vector<s16> out;
    out.clear();
    platform::audio_set_capture(
        [](const s16* samples, u32 channels, void*) { out.insert(out.end(), samples, samples + 160 * channels); },
        nullptr);
    start(Snd::OUTPUT_SURROUND);
    ASSERT_TRUE(snddrv.mixeractive);
    MIXaudioslicefn = fakeMixSlice; // the real mixer is set up; its slices are replaced
    const int before = g_fakeSlices;
    platform::audio_render_frames(1);
    EXPECT_EQ(g_fakeSlices, before + 1) << "one slice per frame";
    platform::audio_render_frames(1);
    ASSERT_EQ(out.size(), 2u * 160 * 4);
    // The mix of the slice before: front left = output 3, front right = 0, rear left = 2, rear
    // right = 1.
    const s16 expected[4] = {4000, 1000, 3000, 2000};
    for (int c = 0; c < 4; c++)
        EXPECT_EQ(out[160 * 4 + 4 * 10 + size_t(c)], expected[c]) << c;
}

TEST_F(AudioDriver, TheDriverThreadRunsTheHundredHertzServiceEveryOtherFrame) {
    start();
    const u32 ticks = sndgs.tick100hz;
    for (int i = 0; i < 10; i++)
        platform::audio_render_frames(1);
    EXPECT_EQ(everyother, 10u);
    EXPECT_EQ(sndgs.tick100hz, ticks + 5);
    EXPECT_EQ(sndgs.timertick, std::lround(0.1f + 5 * snddrv.timerinc));
}

} // namespace
