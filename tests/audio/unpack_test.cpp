// The unpackers: PCM one-shots, loops and packets, Qz-XA loops of both schemes and packets with
// their history header, QUILL one-shots, loops and packets, and the refusals of sources that do not
// fit their data.

#include "mixer_fixture.h"

#include "tools/pcm/pcm_generator.h"
#include "tools/quill/quill_writer.h"
#include "tools/xa/xa_encoder.h"

#include <cstring>

namespace {

using AudioUnpack = AudioMixerTest;

// Pulls floats out of each unpacker and compares them with samples known in advance: the PCM
// source itself, the encoder's own decoded output, or a decoder driven directly beside it. Memory
// sources come from unpacker() and are handed back with release(); packet voices are started on a
// player, their filter is borrowed from the mixer's voice, and stopping the player ends them. The
// pull's result matters as much as the samples: positive while there is sound, 0 when a queue is
// empty for now, -1 once a source has ended.
std::vector<s16> rampSamples(int n) {
    // Steps of 100 give each frame its own value, so a wrong position shows up at once. Up to 358
    // frames fit into 16 bits; beyond that values would wrap.
    std::vector<s16> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        v[size_t(i)] = s16(100 * i - 3000);
    return v;
}

TEST_F(AudioUnpack, APcmOneShotGivesItsFramesThenZerosThenEnds) {
    const std::vector<s16> pcm = rampSamples(100);
    const std::vector<u8> data = tools::pcm::big_endian(pcm);
    SFILTERHEADER* f = unpacker(7, 0, params(data, 100));
    ASSERT_NE(f, nullptr);
    int r = 0;
    const std::vector<float> out = pull(f, 160, &r);
    // The 1 only says that the voice goes on; it is no frame count, and it is given although 60 of
    // the 160 frames are silence. The end is reported by the next call.
    EXPECT_EQ(r, 1);
    for (int i = 0; i < 160; i++)
        EXPECT_EQ(out[size_t(i)], i < 100 ? float(pcm[size_t(i)]) : 0.0f) << i;
    pull(f, 160, &r);
    EXPECT_EQ(r, -1);
    release(f);
}

TEST_F(AudioUnpack, APcmLoopWrapsAtItsEndAndStaysInside) {
    const std::vector<s16> pcm = rampSamples(30);
    const std::vector<u8> data = tools::pcm::big_endian(pcm);
    SFILTERHEADER* f = unpacker(7, 1, params(data, 30, 10, 19));
    ASSERT_NE(f, nullptr);
    // Starts in the middle of the loop. The loop end is inclusive, so 10 to 19 is ten frames, and
    // 25 frames are the five left plus two whole passes; frames 20 to 29 must never be heard.
    static_cast<UNPACKLFSTATE*>(f)->position = 15;
    const std::vector<float> out = pull(f, 25);
    std::vector<float> expected;
    for (int i : {15, 16, 17, 18, 19})
        expected.push_back(pcm[size_t(i)]);
    for (int pass = 0; pass < 2; pass++)
        for (int i = 10; i <= 19; i++)
            expected.push_back(pcm[size_t(i)]);
    EXPECT_EQ(out, expected);
    // The second pass ended exactly on frame 19, so the position has to be back at 10 already, not
    // at 20.
    EXPECT_EQ(SFILTER_unpacklfgetframe(f), 10);
    release(f);
}

TEST_F(AudioUnpack, SourcesThatDoNotFitTheirDataAreRefused) {
    const std::vector<u8> data(200); // 100 16-bit frames
    struct Row {
        const char* what;
        int codec, mode, frames, loopstart, loopend;
        u32 bytes;
    } rows[] = {
        {"PCM frames beyond the data", 7, 0, 101, -1, -1, 200},
        {"PCM loop end at the frame count", 7, 1, 100, 10, 100, 200},
        {"PCM loop start after its end", 7, 1, 100, 50, 40, 200},
        {"PCM negative loop start", 7, 1, 100, -5, 40, 200},
        {"Qz-XA loop end beyond the frames", 10, 1, 100, 0, 120, 200},
        {"QUILL loop end beyond the frames", 4, 1, 100, 20, 100, 200},
    };
    // Frame indices run from 0 to 99, so a loop end of 100 is one past the last frame, and 101
    // frames of 16 bits would need 202 bytes. Only the field named in each row is out of range.
    for (const Row& row : rows) {
        UNPACKINITPARAMS p = params(data, row.frames, row.loopstart, row.loopend);
        p.databytes = row.bytes;
        EXPECT_EQ(unpacker(row.codec, row.mode, p), nullptr) << row.what;
    }
    // The mixer's table has no unpacker for codes 16 and 23, nor for unknown ones.
    for (int codec : {16, 23, 99})
        EXPECT_EQ(MIX_playinit(0, codec, 1, const_cast<u8*>(data.data()), nullptr, nullptr, 1, 100, -1, -1,
                               200, 0, 3, 0, 0),
                  SND_ERR_NOVOICE)
            << codec;
    // The refused starts must leave voice 0 free, not half set up.
    EXPECT_EQ(sndmix.voices[0].state, 0);
}

TEST_F(AudioUnpack, AQzXaOneShotReadsNoFurtherThanItsData) {
    // Six whole blocks of 28 frames. The coding is lossy, so the output is compared with what the
    // encoder says it decodes to and not with the tone.
    const std::vector<s16> tone = tools::pcm::sine(28 * 6, 700, 32000, 0.6);
    const tools::xa::Encoded e = tools::xa::encode(tone);
    // The sample says it has twice the frames its data holds: the rest is silence, and nothing past
    // the exact-size buffer is read (the sanitizer build checks).
    std::vector<u8> data = e.data;
    SFILTERHEADER* f = unpacker(10, 0, params(data, 2 * int(tone.size())));
    ASSERT_NE(f, nullptr);
    int r = 0;
    const std::vector<float> out = pull(f, 2 * int(tone.size()), &r);
    // Unlike the PCM one-shot, this one reports a frame count, and the silent half is included:
    // 336 for 168 real frames.
    EXPECT_EQ(r, 2 * int(tone.size()));
    for (size_t i = 0; i < out.size(); i++)
        EXPECT_EQ(out[i], i < tone.size() ? e.decoded[i] : 0.0f) << i;
    pull(f, 16, &r);
    EXPECT_EQ(r, -1);
    release(f);
}

TEST_F(AudioUnpack, AQzXaLoopOfRevisionTwoResumesAtItsStartWithTheFirstPassHistory) {
    const std::vector<s16> tone = tools::pcm::sweep(28 * 4, 300, 2500, 32000, 0.7);
    const tools::xa::Encoded e = tools::xa::encode(tone);
    // Frame 40 lies 12 frames into the second block of 28, so a later pass has to come back into
    // the middle of a block with the decoder history that the first pass had there.
    const int start = 40, end = 111;
    SFILTERHEADER* f = unpacker(10, 1, params(e.data, 112, start, end, 2));
    ASSERT_NE(f, nullptr);
    // The first pass plays frames 0-111 as the whole stream decodes; each later pass frames 40-111
    // exactly as the first pass had them.
    std::vector<float> expected(e.decoded.begin(), e.decoded.begin() + 112);
    for (int pass = 0; pass < 3; pass++)
        expected.insert(expected.end(), e.decoded.begin() + start, e.decoded.begin() + end + 1);
    std::vector<float> got;
    // 112 + 3 x 72 = 328 frames are expected; seven pulls of 50 give 350 and the rest is cut. The
    // first wrap, after frame 111, falls inside the third pull.
    while (got.size() < expected.size()) {
        const std::vector<float> part = pull(f, 50);
        got.insert(got.end(), part.begin(), part.end());
    }
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
    release(f);
}

TEST_F(AudioUnpack, AQzXaLoopAboveRevisionTwoPlaysItsLoopSection) {
    const std::vector<s16> intro = tools::pcm::sine(56, 500, 32000, 0.5);
    // 30 frames end two into a second block, so the wrap cannot simply wait for a block to finish.
    const std::vector<s16> loop = tools::pcm::noise(30, 3, 0.5);
    const tools::xa::Encoded head = tools::xa::encode(intro);
    tools::xa::Options raw;
    raw.allRaw = true; // raw blocks carry their history: the loop decodes to its samples exactly
    const tools::xa::Encoded section = tools::xa::encode(loop, raw);
    // Loop frames are numbered on from the introduction, 56 to 85, though their bytes lie in a
    // buffer of their own. Both loop fields must be set before the unpacker is made, as the
    // introduction's data alone holds only 56 frames.
    UNPACKINITPARAMS p = params(head.data, 56 + 30, 56, 56 + 29, 3);
    p.loopdata = const_cast<u8*>(section.data.data());
    p.loopbytes = u32(section.data.size());
    SFILTERHEADER* f = unpacker(10, 1, p);
    ASSERT_NE(f, nullptr);
    // One pull covers the step into the loop section and both wraps between its three passes.
    const std::vector<float> out = pull(f, 56 + 30 * 3);
    for (int i = 0; i < 56; i++)
        EXPECT_EQ(out[size_t(i)], head.decoded[size_t(i)]) << i;
    for (int i = 56; i < 56 + 90; i++)
        EXPECT_EQ(out[size_t(i)], float(loop[size_t((i - 56) % 30)])) << i;
    release(f);
}

TEST_F(AudioUnpack, AQuillOneShotDecodesItsStreamThenEnds) {
    const tools::quill::Stream stream = tools::quill::random_stream(5, 2, 1, false);
    const std::vector<u8> data = tools::quill::write(stream);
    Snd::CODASetNew(SNDI_New);
    Snd::CQLBLKDecf* reference = new Snd::CQLBLKDecf;
    ASSERT_NE(reference, nullptr);
    const Snd::QLFSTATE reset = {0, 0, 1};
    reference->SetState(&reset, 0);
    std::vector<u8> copy = data;
    reference->Feed(copy.data(), int(copy.size()), 864);
    std::vector<float> expected(864);
    float* at = expected.data();
    // Decode moves the pointer it is given, so it works on at and leaves expected whole for the
    // comparison.
    reference->Decode(&at, 864);
    delete reference;

    SFILTERHEADER* f = unpacker(22, 0, params(data, 864, -1, -1, 3));
    ASSERT_NE(f, nullptr);
    int r = 0;
    EXPECT_EQ(pull(f, 864, &r), expected);
    EXPECT_EQ(r, 1);
    pull(f, 16, &r);
    EXPECT_EQ(r, -1);
    release(f);
}

// What one QUILL decoder of `version` makes of runs fed one after another, each decoded whole;
// a run that resets starts a new stream (a stream header, cleared histories, no samples left over).
struct QuillRun {
    std::vector<u8> bytes;
    // Has to match what the bytes hold: 432 samples for each QUILL frame, so 864 for a run of two.
    int samples;
    bool reset;
};
std::vector<float> quillReference(const std::vector<QuillRun>& runs, int version) {
    Snd::CODASetNew(SNDI_New);
    Snd::CQLBLKDecf* d = new Snd::CQLBLKDecf;
    EXPECT_NE(d, nullptr);
    d->SetCodecVersion(version);
    std::vector<float> out;
    // Taken by value, so that each run feeds its own copy and the caller's bytes stay as they
    // were.
    for (QuillRun run : runs) {
        Snd::QLFSTATE state;
        d->GetState(&state);
        // A run that carries on gets back the state in which the run before ended; a reset
        // replaces it with the one for a new stream. Either way the state is set before the new
        // bytes are fed.
        if (run.reset) state = {0, 0, 1};
        d->SetState(&state, 0);
        d->Feed(run.bytes.data(), int(run.bytes.size()), run.samples);
        std::vector<float> part(size_t(run.samples));
        float* at = part.data();
        // Decode may give fewer samples than asked for, so it is called until the part is full. If
        // it stops early, the remainder stays zero.
        while (at < part.data() + part.size() && d->Decode(&at, int(part.data() + part.size() - at)) > 0) {
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    delete d;
    return out;
}

TEST_F(AudioUnpack, AQuillLoopPlaysItsIntroductionThenItsLoopSectionFromAFreshStream) {
    const std::vector<u8> intro = tools::quill::write(tools::quill::random_stream(11, 2, 1, false));
    const std::vector<u8> section = tools::quill::write(tools::quill::random_stream(12, 1, 1, false));
    const int start = 864, end = 864 + 431;
    // The section is a complete stream with its own start, so each pass is a reset and all three
    // sound the same; carrying state from one pass to the next would make them differ.
    std::vector<float> expected = quillReference(
        {{intro, start, true}, {section, 432, true}, {section, 432, true}, {section, 432, true}}, 1);
    UNPACKINITPARAMS p = params(intro, end + 1, start, end, 3);
    p.loopdata = const_cast<u8*>(section.data());
    p.loopbytes = u32(section.size());
    SFILTERHEADER* f = unpacker(22, 1, p);
    ASSERT_NE(f, nullptr);
    // Pulls of 160 frames cross the introduction's end and every pass's.
    std::vector<float> got;
    while (got.size() < expected.size()) {
        int r = 0;
        const std::vector<float> part = pull(f, 160, &r);
        EXPECT_EQ(r, 1);
        got.insert(got.end(), part.begin(), part.end());
    }
    // Fourteen pulls give 2240 frames, so the position is 864 + (2240 - 864) % 432 = 944, 80
    // frames into the fourth pass.
    EXPECT_EQ(SFILTER_unpackgetframeqllf(f), start + (int(got.size()) - start) % 432) << "inside the loop";
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
    // Makes sure that the loop is not silent, since two silent outputs would also compare equal.
    EXPECT_NE(expected[size_t(start) + 100], 0.0f);
    release(f);
}

// Packets skip their first byte; one without the continuation flag starts a new stream, one with
// it carries on where the packet before ended. The revision chooses the codec version.
TEST_F(AudioUnpack, QuillPacketsSkipTheirFirstByteAndRestartOnANewSound) {
    struct Row {
        u8 revision;
        int version;
    } rows[] = {{3, 1}, {2, 0}};
    for (const Row& row : rows) {
        tools::quill::Stream whole = tools::quill::random_stream(21, 3, row.version, false);
        tools::quill::Stream first = whole, rest = whole;
        // Cuts one stream into its first frame and the remaining two. The second part goes on in
        // the middle of the stream, so it is written without a stream header.
        first.frames.resize(1);
        rest.frames.erase(rest.frames.begin());
        rest.withHeader = false;
        const std::vector<u8> a = tools::quill::write(first), b = tools::quill::write(rest);
        const std::vector<u8> c = tools::quill::write(tools::quill::random_stream(22, 1, row.version, false));
        // The reset flags mirror the packets below: where a packet has the continuation flag, the
        // reference keeps its state.
        const std::vector<float> expected =
            quillReference({{a, 432, true}, {b, 864, false}, {c, 432, true}}, row.version);
        auto packed = [](u8 lead, const std::vector<u8>& bytes) {
            std::vector<u8> v = {lead};
            v.insert(v.end(), bytes.begin(), bytes.end());
            return v;
        };
        // The lead bytes all differ and none is zero, so a decoder that took one for sound data
        // would give a wrong result.
        const std::vector<u8> pa = packed(0xA5, a), pb = packed(0x5A, b), pc = packed(0xFF, c);

        const int p = player(8);
        const int h = startSoftware(p, 22, 1, row.revision);
        ASSERT_GE(h, 0);
        const SNDPACKET ka = packet(pa, 432, false), kb = packet(pb, 864, true), kc = packet(pc, 432, false);
        for (const SNDPACKET* k : {&ka, &kb, &kc})
            ASSERT_GE(SNDPKTPLAY_submit(p, k), 0);
        SFILTERHEADER* f = sndmix.voices[softwareVoice(h)].unpacker;
        ASSERT_NE(f, nullptr);
        std::vector<float> got;
        while (got.size() < expected.size()) {
            int r = 0;
            const std::vector<float> part = pull(f, 160, &r);
            ASSERT_GT(r, 0) << int(row.revision);
            // For packets the result is a frame count, and only that many frames are kept. 432 +
            // 864 + 432 = 1728 is no multiple of 160: after ten full pulls, 128 frames are left
            // for the eleventh.
            got.insert(got.end(), part.begin(), part.begin() + r);
        }
        EXPECT_EQ(got, expected) << "revision " << int(row.revision);
        int r = -2;
        pull(f, 160, &r);
        EXPECT_EQ(r, 0) << "the queue is empty: nothing now, not the end";
        SNDPKTPLAY_stop(p);
    }
}

TEST_F(AudioUnpack, APacketVoiceWithAnEmptyQueueWaitsAndReleasesFramesOneCallLate) {
    const int p = player(8);
    const int h = startSoftware(p, 7);
    ASSERT_GE(h, 0);
    SFILTERHEADER* f = sndmix.voices[softwareVoice(h)].unpacker;
    ASSERT_NE(f, nullptr);
    int r = -2;
    pull(f, 160, &r);
    EXPECT_EQ(r, 0) << "nothing queued: nothing now, not the end";

    const std::vector<s16> pcm = rampSamples(100);
    const std::vector<u8> data = tools::pcm::big_endian(pcm);
    const SNDPACKET k = packet(data, 100);
    SNDPKTPLAY_submit(p, &k);
    std::vector<float> out = pull(f, 60, &r);
    EXPECT_EQ(r, 60);
    EXPECT_EQ(out[59], float(pcm[59]));
    // Flushed before the check, so that the 0 cannot just mean a callback still waiting to be
    // delivered.
    SNDPKTPLAYI_flushcallbackdata();
    EXPECT_EQ(m_played, 0) << "frames are released at the next call";
    out = pull(f, 60, &r);
    EXPECT_EQ(r, 40);
    EXPECT_EQ(out[39], float(pcm[99]));
    EXPECT_EQ(out[40], 0.0f) << "the queue ran dry after frames were taken: silence";
    SNDPKTPLAYI_flushcallbackdata();
    // The second call released the 60 frames of the first. The 40 it took itself would be released
    // by a third call.
    EXPECT_EQ(m_played, 60);
    SNDPKTPLAY_stop(p);
}

TEST_F(AudioUnpack, ARevisionTwoQzXaPacketStartsWithItsHistory) {
    // One compressed block of filter 1, shift 12 and all-zero values decodes to the prediction from
    // the history alone.
    int zeros[28] = {};
    const std::vector<u8> block = tools::xa::compressed_block(1, 12, zeros);
    std::vector<u8> withHistory = {0x03, 0xE8, 0x01, 0xF4}; // history 1 = 1000, history 2 = 500
    withHistory.insert(withHistory.end(), block.begin(), block.end());

    Snd::CQzXABLKDecf* reference = new Snd::CQzXABLKDecf;
    ASSERT_NE(reference, nullptr);
    // The reference is given the history directly and is fed the bare block, whereas the voice has
    // to read the same two numbers from the four big-endian bytes in front of it.
    const Snd::XAFSTATE history = {1000.0f, 500.0f};
    reference->SetState(&history);
    std::vector<u8> copy = block;
    reference->Feed(copy.data(), int(copy.size()), 28);
    std::vector<float> expected(30);
    // Output starts at index 2, leaving room for exactly 28 samples; the comparison skips the same
    // two floats.
    float* at = expected.data() + 2;
    reference->Decode(&at, 28);
    delete reference;

    const int p = player(8);
    const int h = startSoftware(p, 10, 1, 2);
    ASSERT_GE(h, 0);
    // The packet's 28 frames count the block alone; the history bytes add to its size but not to
    // its length.
    const SNDPACKET k = packet(withHistory, 28);
    SNDPKTPLAY_submit(p, &k);
    SFILTERHEADER* f = sndmix.voices[softwareVoice(h)].unpacker;
    const std::vector<float> out = pull(f, 28);
    EXPECT_EQ(out, std::vector<float>(expected.begin() + 2, expected.end()));
    EXPECT_NE(out[0], 0.0f);
    SNDPKTPLAY_stop(p);
}

} // namespace
