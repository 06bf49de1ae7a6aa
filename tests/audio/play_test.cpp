// Starting patches and timbres: render modes, voice slots, random offsets, group keys, the
// per-handle controls and the user data a play reports.

#include "audio_fixture.h"

#include "lib/audio/sndpatch.h"
#include "tools/patch/patch_writer.h"

#include <algorithm>
#include <cstring>

namespace {

using tools::patch::Patch;
using tools::patch::add_sample;

// What a DSP timbre needs to play: a sample in audio memory (zeros at address 0 will do).
tools::patch::Timbre& dspSample(tools::patch::Timbre& t) {
    // Codec 7 at 32000 Hz with 1000 samples. The fields left out, such as channels, offsets, loop
    // and flags, take their defaults.
    return add_sample(t, {7, 32000, 1000});
}

// Plays patches built by the patch writer and reads the outcome from the voice slots. The play
// helper checks a patch before starting it, as the library expects, and uses default options when
// none are given. User data reports go to a static list, since the client is a plain function, and
// SetUp empties it for each test.
class AudioPlay : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        start();
        s_userdata.clear();
    }
    int play(std::vector<u8>& bytes, SNDPLAYOPTS* opts = nullptr) {
        // Decoded timbres point into the patch, so the fixture keeps its own copy, which outlives
        // the call. The next play overwrites it.
        m_bytes = bytes;
        EXPECT_EQ(SNDI_checkpatch(m_bytes.data(), m_bytes.data() + m_bytes.size()), 0);
        SNDPLAYOPTS defaults;
        SNDplaysetdef(&defaults);
        // 2 and 7 are the bank and patch numbers, which turn up again in the slot's fields.
        return SNDBANKI_playpatch(nullptr, reinterpret_cast<TAGGEDPATCH*>(m_bytes.data()), 2, 7,
                                  opts ? opts : &defaults);
    }
    static int busySlots() {
        int n = 0;
        for (int s = 0; s < sndgs.numvoices; s++)
            n += sndgs.chanpub[s].state != 0;
        return n;
    }
    static void userdata(SNDUSERDATACBINFO* info) {
        // Only the first byte and the length are kept, so a record doesn't depend on how long the
        // block lives.
        s_userdata.push_back({info->kind, static_cast<const u8*>(info->block)[0], info->length});
    }
    struct Seen {
        int kind;
        int first;
        int length;
    };
    static inline std::vector<Seen> s_userdata;
    std::vector<u8> m_bytes;
};

TEST_F(AudioPlay, DefaultsOfThePlayOptions) {
    SNDPLAYOPTS o;
    // Fills the options with a pattern first, so a field the call leaves unset would fail its
    // check.
    std::memset(&o, 0x55, sizeof o);
    EXPECT_EQ(SNDplaysetdef(&o), 0);
    EXPECT_EQ(o.volume, 127);
    EXPECT_EQ(o.pan, 64);
    EXPECT_EQ(o.note, 60);
    EXPECT_EQ(o.velocity, 127);
    EXPECT_EQ(o.send1, 127);
    EXPECT_EQ(o.send2, 127);
    EXPECT_EQ(o.azoffset, 0);
    EXPECT_EQ(o.elevation, 0);
    // 4096 is a factor of one, so 8192 plays at double pitch.
    EXPECT_EQ(o.pitchmult, 4096);
    EXPECT_EQ(o.timemult, 4096);
    EXPECT_EQ(o.unread, 4096);
    EXPECT_EQ(o.spare, 0);
    EXPECT_EQ(o.lowpass, -1);
    EXPECT_EQ(o.highpass, 0);
}

TEST_F(AudioPlay, RenderModesFollowTheTimbresFlags) {
    struct Row {
        int flags, channels;
        std::vector<int> modes;
    };
    // A mode fits when it contains all the bits a timbre asks for. 0x200 lies in 0x220 only, 0x004
    // in 0x024 only, and 0 in both.
    const Row rows[] = {
        {0x200, 1, {0x220}},        // DSP only
        {0x004, 1, {0x024}},        // software only
        {0x000, 1, {0x220, 0x024}}, // anything
        {0x040, 1, {}},             // an output bit neither mode has
        {0x220, 2, {0x220}},
    };
    for (const Row& r : rows) {
        std::vector<int> got;
        int cursor = 0;
        // Each call returns the next fitting mode and moves the cursor on; 0 ends the list.
        for (int m; (m = SNDI_validrendermodeflags(&cursor, r.flags, r.channels)) != 0;)
            got.push_back(m);
        EXPECT_EQ(got, r.modes) << std::hex << r.flags;
    }
    // 0x80 is for one channel only.
    sndgs.opts.settings.rendermodes[0] = 0x280;
    int cursor = 0;
    // 0x280 contains 0x200, so one channel gets it. With two channels it is passed over, and the
    // software mode lacks 0x200, so nothing is left.
    EXPECT_EQ(SNDI_validrendermodeflags(&cursor, 0x200, 1), 0x280);
    cursor = 0;
    EXPECT_EQ(SNDI_validrendermodeflags(&cursor, 0x200, 2), 0);
}

TEST_F(AudioPlay, TimbresMissingTheNoteOrVelocityStartNothing) {
    Patch p;
    dspSample(p.timbre()).value(3, 70).value(4, 80); // keys 70-80
    dspSample(p.timbre()).value(1, 0).value(2, 50);  // velocities 0-50
    std::vector<u8> bytes = p.bytes();
    // The default note 60 is below keys 70-80 and the default velocity 127 is above 50, so neither
    // timbre applies. With nothing started the result is an error, not a handle.
    EXPECT_EQ(play(bytes), SND_ERR_NOVOICE);
    EXPECT_EQ(busySlots(), 0);
    EXPECT_EQ(axVoicesHeld(), 0);
}

TEST_F(AudioPlay, ATimbreThePlatformRefusesStopsTheOthers) {
    Patch p;
    dspSample(p.timbre());
    // Two channels with their data at 0 and 2000, so the clean-up also has to cover a voice that
    // fills more than one slot.
    add_sample(p.timbre(), {7, 32000, 1000, 2, 0, 2000});
    add_sample(p.timbre(), {7, 32000, 1000, 1, 0, 0, -1, -1, 0x004}); // a software timbre outside any bank: refused
    std::vector<u8> bytes = p.bytes();
    EXPECT_EQ(play(bytes), SND_ERR_NOVOICE);
    // A play starts as a whole or not at all: without this, the timbres started earlier would
    // sound on with no handle to stop them.
    EXPECT_EQ(busySlots(), 0);
    EXPECT_EQ(axVoicesHeld(), 0) << "the two timbres started are stopped";
}

TEST_F(AudioPlay, GroupKeysWrapPastSkipZeroAndKeysInUse) {
    sndgroupkey = 254;
    int h;
    slot(SNDVOICEI_alloc(1, 50, &h, 0, 48)).groupkey = 255;
    slot(SNDVOICEI_alloc(1, 50, &h, 0, 48)).groupkey = 1;
    // After 254 the search meets 255 (in use), wraps to 0 (which means no group), meets 1 (in use)
    // and settles on 2. The next call carries on from there.
    EXPECT_EQ(SNDBANKI_findfreekey(), 2);
    EXPECT_EQ(SNDBANKI_findfreekey(), 3);
    // A free slot's stale key does not count.
    slot(5).groupkey = 4;
    EXPECT_EQ(SNDBANKI_findfreekey(), 4);
}

TEST_F(AudioPlay, ATimbreFillsItsSlotWithTheOffsetsDrawnFromTheGenerator) {
    Patch p;
    const int env = p.add_block(tools::patch::envelope({{40, 27}, {-1, 0}}));
    const int table = p.add_block({10, 20, 30, 40, 50, 60, 70, 80});
    auto& t = dspSample(p.timbre());
    // Tags 36, 13, 17 and 15 give the random ranges for the whole patch, pan, pitch and level; 14
    // and 16 are the fixed level and pitch they are added to.
    t.value(36, 100, 2).value(13, 20).value(17, 50, 2).value(15, 30).value(14, 100).value(16, 30, 2);
    t.value(7, 62).value(10, 2).value(12, 40).value(28, 7).ref(25, env).value(9, 2).value(8, 3).value(19, 44);
    // Both modulation tables use the same eight bytes. Tag 31 asks for a start range of 13, more
    // than the table holds, which is why the expected index is reduced once more.
    t.ref(29, table).value(30, 8).value(31, 13).ref(32, table).value(33, 8).value(35, 1).value(34, 12, 2);
    t.value(133, 9000, 4).value(132, 22050, 2).value(160, 0x12).value(135, -1, 4).value(6, 20);
    std::vector<u8> bytes = p.bytes();
    SNDPLAYOPTS o;
    SNDplaysetdef(&o);
    o.note = 64;
    o.velocity = 100;
    o.volume = 90;
    o.azoffset = 1000;
    o.elevation = -5;
    o.send1 = 11;
    o.send2 = 22;
    o.timemult = 3000;

    // The draws the play makes, in its order, from the same seed.
    SNDI_randomseed(1234);
    // The order of these draws must match the player's: one draw more, fewer or moved would shift
    // the numbers that follow. The patch offset comes first and is added to the pitch.
    const int patchOffset = randrange(100);
    const int pan = std::clamp(40 + randrange(20), 0, 127);
    // Note 64 is two semitones above root 62, so the base is 30 + 200 = 230 cents before the
    // random parts.
    const int cents = 30 - (62 - 64) * 100 + patchOffset + randrange(50);
    // The level is clamped before velocity scales it: without an offset 100 * 100 / 127 gives 78,
    // and from an offset of 27 upwards it stays at 100.
    const int level = std::clamp(100 + randrange(30), 0, 127) * 100 / 127;
    const int volIndex = int(iSNDrandom() % 13) % 8; // the start index stays inside the table
    const int pitchIndex = int(iSNDrandom() % 8);

    // The same seed again, so the play draws the numbers computed above.
    SNDI_randomseed(1234);
    const int h = play(bytes, &o);
    ASSERT_GE(h, 0);
    const CHANPUB& c = slot(h & 0xff);
    EXPECT_EQ(c.bank, 2);
    EXPECT_EQ(c.patch, 7);
    EXPECT_EQ(c.rendermode, 0x220);
    EXPECT_EQ(c.priority, 20);
    EXPECT_EQ(c.panazimuth, sndpantoazimuthtab[pan]);
    // The angle is kept in 16 unsigned bits, so adding the caller's offset wraps around the
    // circle.
    EXPECT_EQ(c.azimuth, u16(sndpantoazimuthtab[pan] + 1000));
    EXPECT_EQ(c.elevation, -5);
    EXPECT_EQ(c.pitchcents, cents);
    EXPECT_EQ(c.velocity, level);
    EXPECT_EQ(c.volmodindex, volIndex);
    EXPECT_EQ(c.pitchmodindex, pitchIndex);
    EXPECT_EQ(c.bendrange, 200);
    EXPECT_EQ(c.ramplevel, 90 << 16);
    EXPECT_EQ(c.rampstep, 0);
    EXPECT_EQ(c.envlevel, 7 << 16);
    EXPECT_EQ(c.envcountdown, 40);
    // Levels carry 16 fraction bits. Going from 7 to 27 in 40 steps adds 20 * 65536 / 40 = 32768
    // each time, half a level.
    EXPECT_EQ(c.envstep, (27 * 65536 - 7 * 65536) / 40);
    EXPECT_EQ(c.envcount, 2);
    EXPECT_EQ(c.envbyte, 3);
    EXPECT_EQ(c.moddepth, 12);
    EXPECT_EQ(c.optsend, 11);
    EXPECT_EQ(c.fxrequest, 22);
    EXPECT_EQ(c.patchsend, 44);
    EXPECT_EQ(c.bend, 64);
    EXPECT_EQ(c.passthrough, 3000);
    EXPECT_EQ(c.samplecount, 9000);
    EXPECT_EQ(c.samplerate, 22050);
    EXPECT_EQ(c.codec, 0x12);
    EXPECT_EQ(c.groupkey, 0) << "a play of one timbre has no group";
    EXPECT_GT(c.volscale, 0.0f);
    EXPECT_NE(c.pitchsent, 0);
    EXPECT_NE(snddrv.chan[h & 0xff].voice, nullptr);
}

TEST_F(AudioPlay, TimbresOfOnePlayFormAGroupAndTheirUserDataIsReported) {
    SNDSYS_adduserdataclient(&AudioPlay::userdata);
    Patch p;
    dspSample(p.timbre()).data(20, {1}).data(20, {2, 2});
    // The default note 60 is below this low key of 100, so the timbre is skipped and neither takes
    // a slot nor interrupts the group.
    dspSample(p.timbre()).value(3, 100); // not this note
    dspSample(p.timbre()).data(20, {3, 3, 3});
    std::vector<u8> bytes = p.bytes();
    const int h = play(bytes);
    ASSERT_GE(h, 0);
    ASSERT_EQ(s_userdata.size(), 3u);
    // The first timbre's blocks come in reverse, 2 before 1, but the timbres themselves are
    // reported in patch order.
    EXPECT_EQ(s_userdata[0].first, 2) << "last block first";
    EXPECT_EQ(s_userdata[1].first, 1);
    EXPECT_EQ(s_userdata[2].first, 3);
    for (const Seen& s : s_userdata)
        EXPECT_EQ(s.kind, 1);
    EXPECT_EQ(h & 0xff, 1) << "the handle of the last timbre started";
    EXPECT_EQ(slot(0).groupkey, slot(1).groupkey);
    EXPECT_NE(slot(0).groupkey, 0);
    // Only the last slot started carries the mark that closes the group.
    EXPECT_EQ(slot(0).lastofgroup, 0);
    EXPECT_EQ(slot(1).lastofgroup, 1);

    // Controls act on the whole group; setting the level the first slot has does nothing.
    volumeSent(0);
    // The answers of these two calls are dropped: they clear what starting the voices had sent, so
    // the later ones speak of SNDvol alone.
    volumeSent(1);
    // 127 is the default volume the play started with. The result is 0 for no change and 1 for a
    // change, as with SNDpitchmult below.
    EXPECT_EQ(SNDvol(h, 127), 0);
    EXPECT_FALSE(volumeSent(0));
    EXPECT_FALSE(volumeSent(1));
    EXPECT_EQ(SNDvol(h, 50), 1);
    EXPECT_TRUE(volumeSent(0));
    EXPECT_TRUE(volumeSent(1));
    EXPECT_EQ(slot(0).ramplevel, 50 << 16);
    EXPECT_EQ(SNDpitchmult(h, 4096), 0);
    EXPECT_EQ(SNDpitchmult(h, 8192), 1);
    EXPECT_EQ(slot(0).pitchsent, 8192);
    EXPECT_EQ(slot(1).pitchsent, 8192);
    EXPECT_GE(SNDstop(h), 0);
    EXPECT_EQ(busySlots(), 0);
    EXPECT_EQ(SNDvol(h, 10), SND_ERR_BADHANDLE);
}

TEST_F(AudioPlay, TimeRemaining) {
    Patch p;
    add_sample(p.timbre(), {7, 32000, 32000});
    Patch looping;
    // The last two values make samples 0 to 100 a loop.
    add_sample(looping.timbre(), {7, 32000, 32000, 1, 0, 0, 0, 100});
    std::vector<u8> bytes = p.bytes();
    const int h = play(bytes);
    ASSERT_GE(h, 0);
    // 16000 of 32000 samples are left, half a second at 32000 Hz, and the answer is in hundredths.
    snddrv.chan[h & 0xff].voice->currentAddress = 16000; // the PCM voice's base is 0
    EXPECT_EQ(SNDtimeremaining(h), 50); // half a second at the sample's pitch
    slot(h & 0xff).pitchsent = 8192;
    EXPECT_EQ(SNDtimeremaining(h), 25);
    slot(h & 0xff).pitchsent = 16;
    // At 16, 1/256 of normal pitch, the result is the largest int rather than a computed time.
    EXPECT_EQ(SNDtimeremaining(h), 0x7fffffff);
    SNDstop(h);
    EXPECT_EQ(SNDtimeremaining(h), SND_ERR_NOTIME);

    std::vector<u8> loopBytes = looping.bytes();
    const int l = play(loopBytes);
    ASSERT_GE(l, 0);
    // A loop has no end to count down to, so it gives the same error as a handle that has been
    // stopped.
    EXPECT_EQ(SNDtimeremaining(l), SND_ERR_NOTIME);
}

TEST_F(AudioPlay, ResolvingAPatchVisitsTheTimbresOfTheMask) {
    SNDSYS_adduserdataclient(&AudioPlay::userdata);
    Patch p;
    // The fifth value is where the timbre's sample data starts: 0x300, 0x500 and 0x700. The second
    // timbre is a software one, which the mask 0x200 leaves out.
    add_sample(p.timbre(), {7, 32000, 100, 1, 0x300}).data(20, {5});
    add_sample(p.timbre(), {7, 32000, 100, 1, 0x500, 0, -1, -1, 0x004}).data(20, {6});
    add_sample(p.timbre(), {7, 32000, 100, 1, 0x700}).data(20, {7, 7});
    std::vector<u8> bytes = p.bytes();
    int first = 0;
    EXPECT_EQ(SNDBANKI_asyncresolvepatch(0x200, reinterpret_cast<TAGGEDPATCH*>(bytes.data()),
                                         reinterpret_cast<char*>(0x10000), &first),
              0);
    EXPECT_EQ(first, 0x300) << "the first DSP timbre's offset";
    // Tag 138 of each DSP timbre now holds where its data lies: the base plus its offset from the
    // first; the software timbre is left alone.
    const u32 expected[] = {0x10000, 0, 0x10400};
    void* cursor = bytes.data() + 4;
    for (u32 want : expected) {
        SNDIPATCHHEADER h;
        SNDI_parsetimbre(&cursor, &h);
        ASSERT_NE(h.relocation, nullptr);
        // The word is stored big-endian inside the patch itself, so resolving changes the caller's
        // bytes.
        EXPECT_EQ(load_be_u32(h.relocation), want);
    }
    ASSERT_EQ(s_userdata.size(), 2u);
    // Kind 0 marks a report made while resolving, where a play reports 1. Only the timbres the
    // mask selects are reported.
    EXPECT_EQ(s_userdata[0].kind, 0);
    EXPECT_EQ(s_userdata[0].first, 5);
    EXPECT_EQ(s_userdata[1].first, 7);
}

} // namespace
