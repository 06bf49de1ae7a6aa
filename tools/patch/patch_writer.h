#pragma once
// Writes tagged patches (the tag stream described in lib/audio/sndpatch.h) for tests, fuzz seeds,
// bank and stream writers and the sample disc.
//
// A patch is a list of timbres, each a list of items (tags with values or data, references to
// blocks, pads, markers) written in order: the four signature bytes, the timbres separated by 0xFE,
// the end tag 0xFF, then the referenced blocks (envelopes, curves, modulation tables), each on a
// 4-byte boundary. A reference tag gets the offset from its own data to its block. The writer lays
// out what it is told, wrong or not; `hostile_patches` derives the malformed variants the checker
// must refuse, each with the reason.

#include "platform/types.h"

#include <string>
#include <utility>
#include <vector>

namespace tools::patch {

struct Item {
    enum Kind { TAG, REFERENCE, PAD, MARKER, RAW } kind = TAG;
    u8 tag = 0;
    std::vector<u8> data;
    bool longLength = false; // length byte 0xFF and a 4-byte length
    int block = -1;          // REFERENCE: the block, or -1 with `offset` taken as it is
    s32 offset = 0;
};

class Timbre {
public:
    // A tag whose data is `value` in `bytes` (0-4) big-endian bytes.
    Timbre& value(u8 tag, s64 value, int bytes = 1);
    Timbre& data(u8 tag, const std::vector<u8>& bytes, bool longLength = false);
    // A reference tag to block `block` of the patch.
    Timbre& ref(u8 tag, int block);
    // A reference tag with a raw offset from its data (hostile patches).
    Timbre& ref_offset(u8 tag, s32 offset);
    Timbre& pad(int count = 1);
    Timbre& marker(u8 byte = 0xFD);
    Timbre& raw(const std::vector<u8>& bytes); // written as they are (hostile patches)

    std::vector<Item> items;
};

struct Patch {
    char id[4] = {'P', 'T', 0, 0};
    std::vector<Timbre> timbres;
    std::vector<std::vector<u8>> blocks;
    bool endTag = true;

    Timbre& timbre(); // appends a timbre
    int add_block(const std::vector<u8>& bytes); // its index
    std::vector<u8> bytes() const;
    // Where block i lies in bytes() (valid after a call to bytes()).
    mutable std::vector<size_t> blockOffsets;
};

// Blocks that references point at.
std::vector<u8> envelope(const std::vector<std::pair<s32, s32>>& points); // {duration, level}
std::vector<u8> curve(const std::vector<s8>& values);                     // padded to 128 bytes
std::vector<u8> coef_block(const s16 coefs[16], u16 predScale);           // 34 bytes
std::vector<u8> loop_context(u16 predScale, s16 y1, s16 y2);              // 6 bytes

// The timbre of one DSP sample (PCM16 or DSP ADPCM) at `offset` in the bank's sample data, with the
// tags a bank writer gives it: codec, rate, count, channels, channel offsets (channel i at
// offset + i * channelBytes), loop points when loopStart >= 0, and a 4-byte relocation tag.
struct SampleSpec {
    u8 codec = 7;
    u16 rate = 32000;
    s32 count = 0;
    int channels = 1;
    s32 offset = 0;
    s32 channelBytes = 0;
    s32 loopStart = -1; // < 0: a one-shot
    s32 loopEnd = -1;
    u16 renderFlags = 0x200;
};
Timbre& add_sample(Timbre& t, const SampleSpec& s);

struct Hostile {
    std::string name;
    std::vector<u8> bytes;
    std::string why;
};
// A good patch first ("good"), then every malformed variant.
std::vector<Hostile> hostile_patches();

} // namespace tools::patch
