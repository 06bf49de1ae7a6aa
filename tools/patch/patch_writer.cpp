// The tagged-patch writer and its hostile variants.
#include "tools/patch/patch_writer.h"

#include "platform/bytes.h"

namespace tools::patch {

namespace {

// Writes the lowest `bytes` bytes of v, highest first, and drops the rest: 0x1234 in 2 bytes gives
// 12 34, and -1 converted to u64 gives FF in each byte. A count of 0 writes nothing; more than 8
// would shift past the width of u64.
void put_be(std::vector<u8>& out, u64 v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(u8(v >> (8 * i)));
}

} // namespace

// Returns the timbre, as the other item methods do, so that calls can be chained; the chain order
// is the order in the file. A value too wide for `bytes` loses its high bytes silently.
Timbre& Timbre::value(u8 tag, s64 v, int bytes) {
    Item item;
    item.tag = tag;
    put_be(item.data, u64(v), bytes);
    items.push_back(item);
    return *this;
}

Timbre& Timbre::data(u8 tag, const std::vector<u8>& bytes, bool longLength) {
    Item item;
    item.tag = tag;
    item.data = bytes;
    // A length byte of 0xFF announces the 4-byte form, so 254 is the longest data that fits the
    // short one. 300 bytes are written as FF 00 00 01 2C and then the data; `longLength` forces
    // that form for shorter data.
    item.longLength = longLength || bytes.size() >= 0xFF;
    items.push_back(item);
    return *this;
}

// Stores only the index. Patch::bytes() works out the offset once it knows where the block lands.
Timbre& Timbre::ref(u8 tag, int block) {
    Item item;
    item.kind = Item::REFERENCE;
    item.tag = tag;
    item.block = block;
    items.push_back(item);
    return *this;
}

// `block` stays at -1, which makes Patch::bytes() write the offset unchanged.
Timbre& Timbre::ref_offset(u8 tag, s32 offset) {
    Item item;
    item.kind = Item::REFERENCE;
    item.tag = tag;
    item.offset = offset;
    items.push_back(item);
    return *this;
}

Timbre& Timbre::pad(int count) {
    for (int i = 0; i < count; ++i) {
        Item item;
        item.kind = Item::PAD;
        items.push_back(item);
    }
    return *this;
}

Timbre& Timbre::marker(u8 byte) {
    Item item;
    item.kind = Item::MARKER;
    // The marker byte travels in `tag` and is written alone, with no length or data.
    item.tag = byte;
    items.push_back(item);
    return *this;
}

Timbre& Timbre::raw(const std::vector<u8>& bytes) {
    Item item;
    item.kind = Item::RAW;
    item.data = bytes;
    items.push_back(item);
    return *this;
}

// The reference points into the `timbres` vector, so the next call may invalidate it; finish one
// timbre before starting another.
Timbre& Patch::timbre() {
    timbres.emplace_back();
    return timbres.back();
}

// Blocks are only appended, so the index stays good for ref() calls in any timbre of this patch.
int Patch::add_block(const std::vector<u8>& bytes) {
    blocks.push_back(bytes);
    return int(blocks.size() - 1);
}

// Works in two passes: it writes the tags with placeholder offsets, then the blocks, and then
// fills in the offsets. Take one timbre with ref(25, env) and value(9, 5, 1): the reference's data
// is at 6, the end tag at 13 and the block at 16 after two zero bytes, so the offset becomes 16 -
// 6 = 10.
std::vector<u8> Patch::bytes() const {
    std::vector<u8> out(id, id + 4);
    struct Fix {
        size_t at; // the reference's data
        int block;
    };
    std::vector<Fix> fixes;
    for (size_t t = 0; t < timbres.size(); ++t) {
        // The separator goes between timbres only; the last one is closed by the end tag.
        if (t > 0) out.push_back(0xFE);
        for (const Item& item : timbres[t].items) {
            switch (item.kind) {
            case Item::PAD: out.push_back(0xFC); break;
            case Item::MARKER: out.push_back(item.tag); break;
            case Item::RAW: out.insert(out.end(), item.data.begin(), item.data.end()); break;
            case Item::REFERENCE:
                out.push_back(item.tag);
                out.push_back(4);
                // Recorded after the tag and length bytes are out, so `at` is the position of the
                // 4 data bytes, from which the offset is counted.
                if (item.block >= 0) fixes.push_back({out.size(), item.block});
                put_be(out, u32(item.offset), 4);
                break;
            case Item::TAG:
                out.push_back(item.tag);
                if (item.longLength) {
                    out.push_back(0xFF);
                    put_be(out, item.data.size(), 4);
                } else {
                    out.push_back(u8(item.data.size()));
                }
                out.insert(out.end(), item.data.begin(), item.data.end());
                break;
            }
        }
    }
    if (endTag) out.push_back(0xFF);
    // Cleared first, so that calling bytes() again gives the same output and fresh offsets.
    blockOffsets.clear();
    for (const auto& block : blocks) {
        while (out.size() % 4) out.push_back(0);
        blockOffsets.push_back(out.size());
        out.insert(out.end(), block.begin(), block.end());
    }
    for (const Fix& f : fixes) {
        // An index with no block leaves the placeholder in the output, which is the item's
        // `offset`, 0 unless set.
        if (f.block >= int(blockOffsets.size())) continue;
        store_be_u32(&out[f.at], u32(s64(blockOffsets[size_t(f.block)]) - s64(f.at)));
    }
    return out;
}

// Each point takes 8 bytes, and the block holds no count: the timbre states it in tag 9. A
// duration of -1 comes out as FF FF FF FF.
std::vector<u8> envelope(const std::vector<std::pair<s32, s32>>& points) {
    std::vector<u8> out;
    for (auto [duration, level] : points) {
        put_be(out, u32(duration), 4);
        put_be(out, u32(level), 4);
    }
    return out;
}

// Values past the 128th are dropped and missing ones are 0, so the block is the full size whatever
// the input.
std::vector<u8> curve(const std::vector<s8>& values) {
    std::vector<u8> out(128, 0);
    for (size_t i = 0; i < values.size() && i < 128; ++i)
        out[i] = u8(values[i]);
    return out;
}

std::vector<u8> coef_block(const s16 coefs[16], u16 predScale) {
    std::vector<u8> out;
    for (int i = 0; i < 16; ++i)
        put_be(out, u16(coefs[i]), 2);
    put_be(out, predScale, 2);
    return out;
}

std::vector<u8> loop_context(u16 predScale, s16 y1, s16 y2) {
    std::vector<u8> out;
    put_be(out, predScale, 2);
    put_be(out, u16(y1), 2);
    put_be(out, u16(y2), 2);
    return out;
}

// With offset 4000, 2 channels and 1000 bytes a channel, tag 136 gets 4000 and tag 137 gets 5000.
// The channel tag carries s.channels as given, but offsets stop at six, the size of the tag table.
Timbre& add_sample(Timbre& t, const SampleSpec& s) {
    static const u8 offsetTags[6] = {136, 137, 148, 149, 162, 163};
    t.value(160, s.codec, 1).value(132, s.rate, 2).value(133, s.count, 4).value(130, s.channels, 1);
    t.value(140, s.renderFlags, 2);
    for (int i = 0; i < s.channels && i < 6; ++i)
        t.value(offsetTags[i], s.offset + i * s.channelBytes, 4);
    if (s.loopStart >= 0) t.value(134, s.loopStart, 4).value(135, s.loopEnd, 4);
    t.value(138, 0, 4);
    return t;
}

namespace {

// A two-timbre patch that uses every kind of block.
Patch good_patch() {
    Patch p;
    const int env = p.add_block(envelope({{10, 127}, {-1, 100}}));
    const int vcurve = p.add_block(curve({0, 1, 2, 3}));
    const int mod = p.add_block({64, 70, 80, 70, 64, 58, 48, 58});
    Timbre& a = p.timbre();
    a.pad(2);
    add_sample(a, {7, 32000, 1000, 1, 0, 2000, 100, 899});
    // The counts in tags 9, 30 and 33 must agree with the blocks: 2 envelope points and 8
    // modulation entries. Volume and pitch modulation share one block, which is allowed as each
    // reference gets its own offset.
    a.value(9, 2, 1).ref(25, env).ref(18, vcurve).ref(29, mod).value(30, 8, 1).ref(32, mod).value(33, 8, 1);
    a.data(20, {'S', 'P', 'I', 'L', 0, 7});
    // 300 bytes, to bring the long length form into the good patch.
    a.data(152, std::vector<u8>(300, 0x11));
    a.marker(0xFD);
    // `a` is not used after this call, which may move the timbres.
    Timbre& b = p.timbre();
    add_sample(b, {7, 22050, 500, 2, 4000, 1000});
    b.value(3, 61, 1);
    return p;
}

Hostile make(const std::string& name, std::vector<u8> bytes, const std::string& why) {
    return {name, std::move(bytes), why};
}

} // namespace

// The variants are built through Patch where it can express them, and through raw(), ref_offset()
// or plain bytes where it would write a correct form. Each has its own scope, so none inherits
// items from the one before.
std::vector<Hostile> hostile_patches() {
    std::vector<Hostile> out;
    const std::vector<u8> good = good_patch().bytes();
    out.push_back(make("good", good, ""));

    {
        // Ends inside a value: 4 signature bytes, 2 pads, the codec tag in 3 bytes, then the rate
        // tag, its length of 2 and only the first of its two bytes.
        std::vector<u8> cut(good.begin(), good.begin() + 12);
        out.push_back(make("truncated", cut, "a tag runs past the end"));
    }
    {
        Patch p;
        p.endTag = false;
        add_sample(p.timbre(), {7, 32000, 10});
        out.push_back(make("no-end-tag", p.bytes(), "the end tag is missing"));
    }
    {
        Patch p;
        // The length reads 0x7FFFFFF0, close to the largest signed 32-bit number, so adding it to
        // a position in 32 bits could wrap; only 3 data bytes follow.
        p.timbre().raw({20, 0xFF, 0x7F, 0xFF, 0xFF, 0xF0, 1, 2, 3});
        out.push_back(make("long-length-past-end", p.bytes(), "a 4-byte length past the end"));
    }
    {
        Patch p;
        p.timbre().ref_offset(25, 0x1000);
        out.push_back(make("envelope-past-end", p.bytes(), "a reference past the end"));
    }
    {
        Patch p;
        // The reference's data is at position 6, so this points to -94.
        p.timbre().ref_offset(25, -100);
        out.push_back(make("envelope-before-start", p.bytes(), "a reference before the start"));
    }
    {
        Patch p;
        // Five points need 40 bytes and the block, last in the patch, has 16.
        const int env = p.add_block(envelope({{1, 1}, {2, 2}}));
        p.timbre().ref(25, env).value(9, 5, 1);
        out.push_back(make("envelope-count-beyond-block", p.bytes(), "5 points in a 2-point block"));
    }
    {
        Patch p;
        p.timbre().value(9, 3, 1);
        out.push_back(make("envelope-count-without-envelope", p.bytes(), "3 points but no envelope"));
    }
    {
        Patch p;
        const int c = p.add_block(std::vector<u8>(100, 1));
        p.timbre().ref(18, c);
        out.push_back(make("curve-short", p.bytes(), "a 100-byte volume curve"));
    }
    {
        Patch p;
        const int c = p.add_block(std::vector<u8>(100, 1));
        p.timbre().ref(23, c);
        out.push_back(make("bend-curve-short", p.bytes(), "a 100-byte bend curve"));
    }
    {
        Patch p;
        const int m = p.add_block(std::vector<u8>(8, 64));
        p.timbre().ref(29, m).value(30, 40, 1);
        out.push_back(make("volume-modulation-short", p.bytes(), "40 entries in 8 bytes"));
    }
    {
        Patch p;
        const int m = p.add_block(std::vector<u8>(8, 64));
        p.timbre().ref(32, m).value(33, 200, 1);
        out.push_back(make("pitch-modulation-short", p.bytes(), "200 entries in 8 bytes"));
    }
    {
        Patch p;
        // Written raw because ref() and ref_offset() always give a reference 4 bytes.
        p.timbre().raw({25, 2, 0, 4});
        out.push_back(make("reference-two-bytes", p.bytes(), "a reference of 2 bytes"));
    }
    // -1 is stored in one byte as 0xFF, so it also covers a count that is large when read
    // unsigned.
    for (int channels : {0, 7, -1}) {
        Patch p;
        p.timbre().value(130, channels, 1);
        out.push_back(make("channels-" + std::to_string(channels), p.bytes(), "channel count outside 1-6"));
    }
    {
        Patch p;
        // The loop end is the index of a sample, so with 100 samples the last valid one is 99.
        add_sample(p.timbre(), {7, 32000, 100, 1, 0, 0, 10, 100});
        out.push_back(make("loop-end-at-count", p.bytes(), "loop end not below the sample count"));
    }
    {
        Patch p;
        add_sample(p.timbre(), {7, 32000, 100, 1, 0, 0, 50, 40});
        out.push_back(make("loop-start-after-end", p.bytes(), "loop start after loop end"));
    }
    {
        Patch p;
        add_sample(p.timbre(), {7, 0, 100});
        out.push_back(make("rate-zero", p.bytes(), "sample rate 0"));
    }
    {
        Patch p;
        add_sample(p.timbre(), {0x12, 32000, 100}).data(143, std::vector<u8>(10, 0));
        out.push_back(make("coef-block-short", p.bytes(), "a DSP ADPCM timbre's 10-byte coefficient block"));
    }
    {
        Patch p;
        // One byte less than the 34 that coef_block() builds.
        add_sample(p.timbre(), {0x12, 32000, 100, 2, 0, 64}).data(144, std::vector<u8>(33, 0));
        out.push_back(make("second-coef-block-short", p.bytes(),
                           "the 33-byte coefficient block of a DSP ADPCM timbre's second channel"));
    }
    {
        Patch p;
        // loop_context() builds 6 bytes; the loop points are valid, so the loop itself is not at
        // fault.
        add_sample(p.timbre(), {0x12, 32000, 100, 1, 0, 0, 10, 50}).data(141, {0, 0});
        out.push_back(make("loop-context-short", p.bytes(), "a looping DSP ADPCM timbre's 2-byte loop context"));
    }
    {
        Patch p;
        p.timbre().data(138, {0, 0});
        out.push_back(make("relocation-short", p.bytes(), "a 2-byte relocation tag"));
    }
    {
        // Two good timbres come first, so a checker that stops after them would miss this one.
        Patch p = good_patch();
        p.timbre().value(130, 9, 1);
        out.push_back(make("third-timbre-bad", p.bytes(), "the third timbre has 9 channels"));
    }
    out.push_back(make("signature-only", {'P', 'T', 0, 0}, "no tags and no end"));
    {
        // Given as bytes because Patch follows its four-byte id directly with the tags, while here
        // four zero bytes come in between.
        std::vector<u8> g = {'G', 'S', 'T', 'R', 0, 0, 0, 0, 130, 1};
        out.push_back(make("generic-unended", g, "a generic patch without its end"));
    }
    return out;
}

} // namespace tools::patch
