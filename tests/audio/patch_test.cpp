// Tagged patches: the tag reader, the timbre header, the check at entry, the sample description and
// its relocation rules.

#include "audio_fixture.h"

#include "lib/audio/sndpatch.h"
#include "tools/patch/patch_writer.h"

#include <cstring>

namespace {

using tools::patch::Patch;

// Builds tagged patches in memory with the patch writer and follows them through the reading side:
// single tags, whole timbre headers, the entry check, and the sample description made from a
// header. The check comes before decoding wherever a whole patch is parsed, and the parser then
// walks one timbre per call through a cursor the caller keeps. Decoded headers point back into the
// patch bytes, so the vector has to outlive them. Reports are sent to an empty sink during each
// test because refused patches are part of the plan.
class AudioPatch : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        platform::set_report_sink([](const char*) {});
    }
    void TearDown() override {
        // Cleared before the base class tears down, the reverse of SetUp, so this sink does not
        // outlive the test.
        platform::set_report_sink(nullptr);
        AudioTest::TearDown();
    }
    // Decodes the first timbre of `bytes` (checked first).
    SNDIPATCHHEADER header(std::vector<u8>& bytes) {
        // EXPECT rather than ASSERT, since a gtest ASSERT can't be used in a function that returns
        // a value.
        EXPECT_EQ(SNDI_checkpatch(bytes.data(), bytes.data() + bytes.size()), 0);
        SNDIPATCHHEADER h;
        // The first timbre starts four bytes in, behind the patch's opening bytes.
        void* cursor = bytes.data() + 4;
        SNDI_parsetimbre(&cursor, &h);
        return h;
    }
};

TEST_F(AudioPatch, TagReaderReadsLengthsValuesPadsAndMarkers) {
    struct Row {
        const char* what;
        std::vector<u8> bytes;
        int result;
        int tag;
        s32 value;
        u32 length;
        int consumed; // bytes the cursor moved
    };
    // A tag is its number, a length byte and a big-endian value that is sign-extended from its own
    // width: 80 00 01 becomes 0x800001, or -8388607. Length 0xFF says that a four-byte length
    // follows. Data longer than four bytes yields value 0, and the cursor still steps over it.
    // 0xFD and 0xFE stand alone without a length.
    const Row rows[] = {
        {"pads before the first tag", {0xFC, 0xFC, 12, 1, 0x40, 0xFF}, 1, 12, 64, 1, 5},
        {"one byte 0x80", {14, 1, 0x80}, 1, 14, -128, 1, 3},
        {"one byte 0xFF", {9, 1, 0xFF}, 1, 9, -1, 1, 3},
        {"two bytes", {16, 2, 0x80, 0x00}, 1, 16, -32768, 2, 4},
        {"three bytes", {16, 3, 0x80, 0x00, 0x01}, 1, 16, -8388607, 3, 5},
        {"four bytes", {133, 4, 0x80, 0x00, 0x00, 0x00}, 1, 133, s32(0x80000000u), 4, 6},
        {"no data", {1, 0}, 1, 1, 0, 0, 2},
        {"five bytes: no value", {20, 5, 1, 2, 3, 4, 5}, 1, 20, 0, 5, 7},
        {"4-byte length", {20, 0xFF, 0, 0, 0, 2, 0x12, 0x34}, 1, 20, 0x1234, 2, 8},
        {"timbre end", {0xFE, 1, 1, 5}, 1, 0xFE, 0, 0, 1},
        {"ignored marker", {0xFD}, 1, 0xFD, 0, 0, 1},
        {"end stays put", {0xFC, 0xFF, 1, 1, 5}, 0, -1, 0, 0, 1},
    };
    for (const Row& r : rows) {
        SNDTAGINFO t{};
        // The end row expects -1 back, which shows that the end marker leaves the tag field
        // untouched.
        t.tag = -1;
        t.cursor = r.bytes.data();
        t.end = r.bytes.data() + r.bytes.size();
        EXPECT_EQ(SNDI_gettag(&t), r.result) << r.what;
        EXPECT_EQ(t.tag, r.tag) << r.what;
        EXPECT_FALSE(t.error) << r.what;
        EXPECT_EQ(t.cursor - r.bytes.data(), r.consumed) << r.what;
        // At the end marker there is no tag, so value and length have no meaning to compare.
        if (r.result) {
            EXPECT_EQ(t.value, r.value) << r.what;
            EXPECT_EQ(t.length, r.length) << r.what;
        }
    }
    // Bounded reads stop at the buffer's end.
    const std::vector<u8> cuts[] = {{14, 2, 1}, {20, 0xFF, 0, 0}, {0xFF}, {0xFC}};
    // The cuts are a value one byte short, a four-byte length with two bytes there, an empty
    // range, and a pad with no end marker behind it.
    for (size_t i = 0; i < std::size(cuts); i++) {
        const std::vector<u8>& cut = cuts[i];
        SNDTAGINFO t{};
        t.cursor = cut.data();
        t.end = cut.data() + (i == 2 ? 0 : cut.size()); // the third: nothing left to read
        // The result is 0 just as at a proper end marker; only the error field tells the two
        // apart.
        EXPECT_EQ(SNDI_gettag(&t), 0);
        EXPECT_TRUE(t.error);
    }
}

TEST_F(AudioPatch, HeaderDefaultsLastTagWinsAndReferences) {
    start();
    Patch p;
    p.timbre();
    // A timbre with no tags at all, so what the header holds below is purely the parser's
    // defaults.
    std::vector<u8> empty = p.bytes();
    const SNDIPATCHHEADER d = header(empty);
    EXPECT_EQ(d.streamflag, 2);
    EXPECT_EQ(d.channels, 1);
    EXPECT_EQ(d.velhi, 127);
    EXPECT_EQ(d.keyhi, 127);
    EXPECT_EQ(d.rootnote, 60);
    EXPECT_EQ(d.envbyte, 0xFF);
    EXPECT_EQ(d.envcount, 1);
    EXPECT_EQ(d.pan, 64);
    EXPECT_EQ(d.codec, 7);
    EXPECT_EQ(d.level, 127);
    EXPECT_EQ(d.renderflags, 0x200);
    EXPECT_EQ(d.initenvlevel, 127);
    EXPECT_EQ(d.revision, 1);
    EXPECT_EQ(d.samplerate, 24000);
    EXPECT_EQ(d.loopstart, -1);
    EXPECT_EQ(d.loopend, -1);
    // Without tag 25 the header points at one shared envelope outside the patch, a single point
    // that holds level 127.
    EXPECT_EQ(d.envelope, snddefaultenvelope);
    EXPECT_EQ(d.envelope[0].duration.get(), SND_ENVHOLD);
    EXPECT_EQ(d.envelope[0].level.get(), 127);
    EXPECT_EQ(d.refa, nullptr);
    EXPECT_EQ(d.relocation, nullptr);

    Patch q;
    const int env = q.add_block(tools::patch::envelope({{5, 100}}));
    const int curve = q.add_block(tools::patch::curve({1, 2, 3}));
    auto& t = q.timbre();
    // Tag 12 comes twice and the later 100 wins over 10. Tags 18 and 23 refer to the same block,
    // so refa and refb must come out equal.
    t.value(12, 10).value(12, 100).value(10, -3).value(16, -250, 2).ref(25, env).ref(18, curve).ref(23, curve);
    // Block i has i + 1 bytes of value i, so the third is 2, 2, 2. Length and content together
    // show which blocks were kept, and in what order.
    for (int i = 0; i < 6; i++)
        t.data(20, std::vector<u8>(size_t(i + 1), u8(i)));
    std::vector<u8> bytes = q.bytes();
    const SNDIPATCHHEADER h = header(bytes);
    EXPECT_EQ(h.pan, 100);
    EXPECT_EQ(h.coarse, -3);
    EXPECT_EQ(h.finepitch, -250);
    // A reference is resolved to an address inside the patch. The block offsets are read after
    // bytes() has laid the patch out.
    EXPECT_EQ(reinterpret_cast<const u8*>(h.envelope), bytes.data() + q.blockOffsets[0]);
    EXPECT_EQ(h.envelope[0].duration.get(), 5);
    EXPECT_EQ(reinterpret_cast<const u8*>(h.refa), bytes.data() + q.blockOffsets[1]);
    EXPECT_EQ(h.refb, bytes.data() + q.blockOffsets[1]);
    EXPECT_EQ(h.timbrestart, bytes.data() + 4);
    // Six user-data blocks: four kept, the rest ignored.
    EXPECT_EQ(h.userdatacount, 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(h.userdatalen[i], i + 1);
        EXPECT_EQ(h.userdata[i][0], i);
    }
}

TEST_F(AudioPatch, MultiTimbrePatchesEndEachTimbreAtTheMarker) {
    start();
    Patch p;
    p.timbre().value(3, 10).value(4, 40);
    p.timbre().value(3, 41).value(4, 90).pad(3);
    p.timbre().value(3, 91);
    std::vector<u8> bytes = p.bytes();
    ASSERT_EQ(SNDI_checkpatch(bytes.data(), bytes.data() + bytes.size()), 0);
    void* cursor = bytes.data() + 4;
    SNDIPATCHHEADER h;
    const int lows[] = {10, 41, 91};
    // The result is 1 while another timbre follows and 0 for the last, so a caller can loop on it.
    // The pads behind the second timbre must not count as a timbre.
    const int results[] = {1, 1, 0};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(SNDI_parsetimbre(&cursor, &h), results[i]);
        EXPECT_EQ(h.keylo, lows[i]);
    }
    // The cursor rests on the end marker rather than past it.
    EXPECT_EQ(*static_cast<u8*>(cursor), 0xFF);
}

TEST_F(AudioPatch, TwoChannelAzimuthsFollowTheSpeakers) {
    struct Row {
        Snd::OutputMode mode;
        s16 left, right;
    };
    const Row rows[] = {
        {Snd::OUTPUT_STEREO, -16384, 16384},       // the tags are ignored
        {Snd::OUTPUT_SURROUND, -8192 + 1000, 8192 - 2000},
    };
    for (const Row& r : rows) {
        // Each row needs its own output mode, so the host state is reset before the library starts
        // again.
        SNDSYSI_hostreset();
        start(r.mode);
        Patch p;
        // Tag 130 makes the timbre two-channel. In surround, tags 156 and 157 shift the speakers'
        // base angles: -8192 + 1000 = -7192 on the left, 8192 - 2000 = 6192 on the right.
        p.timbre().value(130, 2).value(156, 1000, 2).value(157, -2000, 2);
        std::vector<u8> bytes = p.bytes();
        const SNDIPATCHHEADER h = header(bytes);
        EXPECT_EQ(h.chanazimuth[0], r.left);
        EXPECT_EQ(h.chanazimuth[1], r.right);
    }
}

TEST_F(AudioPatch, SampleDescriptionAndBothRelocationRules) {
    start();
    struct Row {
        const char* what;
        u16 flags;
        bool relocationTag;
        uintptr_t chan0, chan1;
    };
    // Channel offsets 0x100 and 0x900; base 0x40000; tag 138's word 0x123400.
    const Row rows[] = {
        {"software voice: base added", 0x004, true, 0x40100, 0x40900},
        {"no flags: base added", 0x000, false, 0x40100, 0x40900},
        {"DSP voice with tag 138", 0x200, true, 0x123400, 0x123c00},
        {"DSP voice without tag 138", 0x200, false, 0x100, 0x900},
    };
    for (const Row& r : rows) {
        Patch p;
        auto& t = p.timbre();
        t.value(132, 44100, 2).value(130, 2).value(160, 0x12).value(133, 5000, 4).value(140, r.flags, 2);
        t.value(136, 0x100, 4).value(137, 0x900, 4).value(6, 33).value(19, 90).value(10, -2).value(128, 3);
        t.data(152, {1, 2, 3, 4, 5}).data(20, {9, 9});
        if (r.relocationTag) t.value(138, 0x123400, 4);
        std::vector<u8> bytes = p.bytes();
        ASSERT_EQ(SNDI_checkpatch(bytes.data(), bytes.data() + bytes.size()), 0) << r.what;
        SNDSAMPLEFORMAT f;
        SNDSAMPLEATTR a;
        SNDSAMPLEDESC d;
        // Starts at a value other than the expected 0, so the check below proves that the call
        // wrote it.
        unsigned char generic = 9;
        EXPECT_EQ(SNDI_patchtohdr(0x40000, reinterpret_cast<TAGGEDPATCH*>(bytes.data()), &f, &a, &d, &generic), 0);
        EXPECT_EQ(generic, 0);
        EXPECT_EQ(f.samplerate, 44100);
        EXPECT_EQ(f.channels, 2);
        EXPECT_EQ(f.codec, 0x12);
        EXPECT_EQ(a.priority, 33);
        EXPECT_EQ(a.send, 90);
        EXPECT_EQ(a.coarse, -2);
        EXPECT_EQ(a.streamflag, 3);
        EXPECT_EQ(a.level, 127);
        EXPECT_EQ(a.pan, 64);
        EXPECT_EQ(a.renderflags, r.flags);
        ASSERT_NE(a.chanblock[0], nullptr);
        EXPECT_NE(a.chanblock[0], bytes.data()); // a private copy
        EXPECT_EQ(std::memcmp(a.chanblock[0], "\1\2\3\4\5", 5), 0);
        EXPECT_EQ(a.chanblocklen[0], 5);
        EXPECT_EQ(a.chanblock[1], nullptr);
        EXPECT_EQ(a.userdatalen[0], 2);
        EXPECT_EQ(d.samplecount, 5000);
        EXPECT_EQ(d.chanoffset[0], r.chan0) << r.what;
        EXPECT_EQ(d.chanoffset[1], r.chan1) << r.what;
        // The attributes own their copied channel block, so each row has to free it. The pointer
        // is cleared as well, which keeps it from being used afterwards.
        SNDI_freeattrblocks(&a);
        EXPECT_EQ(a.chanblock[0], nullptr);
    }
}

TEST_F(AudioPatch, CheckerRefusesEveryHostileVariant) {
    start();
    for (const auto& h : tools::patch::hostile_patches()) {
        std::vector<u8> bytes = h.bytes; // exactly the patch's size: a read past it is caught
        const int expected = h.name == "good" ? 0 : SND_ERR_REFUSED;
        EXPECT_EQ(SNDI_checkpatch(bytes.data(), bytes.data() + bytes.size(), h.name.c_str()), expected)
            << h.name << ": " << h.why;
    }
    EXPECT_EQ(SNDI_checkpatch(nullptr, nullptr), SND_ERR_REFUSED);
}

} // namespace
