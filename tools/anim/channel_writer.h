#pragma once
// Writers of the uncompressed channel maps, the containers and the bank's own animations (kinds
// 0, 1, 2, 14, 15, 16, 22, 23, 24, 25; layouts in lib/prismanim/channels.h, containers.h and
// stateless.h), and a builder of the pose palettes a caller hands to pose animations.
//
// Each writer appends what its map points to, then the map itself (4-aligned), to the bank
// writer's image and answers the map's offset; add it with `BankWriter::add_animation`, or name it
// as a child of a compound. Data arrives as stored (codes, packed words, quantised values); the
// writers only lay it out, so tests can also write what the bank must refuse.

#include "lib/prismanim/stateless.h"
#include "tools/anim/bank_writer.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tools::anim {

// Kind 0. Per bone, its decoder codes (0 quaternion, 1 Euler, 2 translation); the interpolating
// table is the same unless given.
struct RawPoseData {
    u16 checksum = 0;
    std::vector<std::vector<u32>> bones;
    std::optional<std::vector<std::vector<u32>>> interpBones;
    u32 floatsPerFrame = 0;
    std::vector<std::vector<float>> frames;
};
size_t WriteRawPose(BankWriter& w, const RawPoseData& data);

// Kind 2.
struct RawLinearData {
    std::vector<u16> outputs;
    std::vector<std::vector<float>> frames; // each outputs.size() floats
};
size_t WriteRawLinear(BankWriter& w, const RawLinearData& data);

// Kind 1.
struct RawEvent {
    u32 handler = 0;
    float time = 0.0f;
    std::array<u8, 8> data{};
};
size_t WriteRawEvents(BankWriter& w, const std::vector<RawEvent>& events);

// Kind 24. Each instance's parameter values are packed, least significant bit first, with the
// widths of its type; bases are stored as given (the channel adds them back).
struct CsisTypeData {
    u32 handler = 0;
    u16 eventId = 0;
    std::vector<u8> widths;
    std::vector<s32> bases;
};
struct CsisEventsData {
    std::vector<CsisTypeData> types;
    struct Instance {
        u16 type = 0;
        std::vector<u32> values; // the packed fields (value - base, within their widths)
    };
    std::vector<Instance> instances;
    struct Event {
        u16 type = 0;
        u16 instance = 0;
        float time = 0.0f;
    };
    std::vector<Event> events;
};
struct CsisOffsets {
    size_t map = 0;
    size_t types = 0;   // the event-type table
    size_t widths = 0;  // the widths array
    size_t offsets = 0; // the instances' bit offsets
    size_t bits = 0;    // the bit stream
};
CsisOffsets WriteCsisEvents(BankWriter& w, const CsisEventsData& data);

// Kind 16: field descriptors as stored; each record's start time and packed bytes (stride - 4).
struct StateRecord {
    float start = 0.0f;
    std::vector<u8> bytes;
};
struct StateData {
    u16 length = 0;
    u8 stride = 4;
    std::vector<u16> descriptors;
    std::vector<StateRecord> records;
};
// A descriptor: stored form (0-5), destination size (1, 2 or 4; 3 writes nothing) and offset.
u16 StateField(u32 form, u32 size, u32 offset);
size_t WriteState(BankWriter& w, const StateData& data);

// Kind 14.
struct PhaseData {
    u16 frames = 0;
    u16 begin = 0;
    u8 flags = 0;
    std::vector<u8> head{0, 0};
    std::vector<u8> samples;
};
size_t WritePhase(BankWriter& w, const PhaseData& data);

// Kind 15.
struct CompoundData {
    u16 checksum = 0;
    std::optional<size_t> attributes;
    u16 length = 0;
    std::vector<size_t> children;
};
size_t WriteCompound(BankWriter& w, const CompoundData& data);

// The bits 31 and 29-15 of a float, as a stateless rotation stores it.
u16 PackQuatWord(float value);

// Kind 22: `keyFrames` the frames of keys 1 to K - 1 (empty: one key per frame); words per key
// and animated bone four packed components, then four per constant bone.
struct StatelessQData {
    std::optional<size_t> attributes;
    std::vector<u16> keyFrames;
    u16 keys = 0;
    std::vector<u8> bones; // animated, then constant
    u8 animated = 0;
    std::optional<size_t> translation;
    std::vector<u16> words;
};
size_t WriteStatelessQ(BankWriter& w, const StatelessQData& data);

// Kind 23: per animated vector its three scales; K x V x 3 quantised values; three floats per
// constant vector.
struct StatelessF3Data {
    std::optional<size_t> attributes;
    std::vector<u16> keyFrames;
    u16 keys = 0;
    std::vector<u16> indices; // animated, then constant
    u8 animated = 0;
    std::vector<std::array<float, 3>> scales;
    std::vector<s16> values;
    std::vector<float> constants;
};
size_t WriteStatelessF3(BankWriter& w, const StatelessF3Data& data);

// Kind 25.
struct PoseAnimData {
    u8 palette = 0;
    std::vector<u8> poses;
    std::vector<u16> frames;
};
size_t WritePoseAnim(BankWriter& w, const PoseAnimData& data);

// What a compressed child of the sample bank writes into a pose: at each of `times` (in the
// child's own frames or ticks), the pose floats it sets and their values as quantised.
struct SampleChildValues {
    u16 kind = 0;
    u32 child = 0; // its index among animation 0's children
    std::vector<float> times;
    std::vector<std::vector<std::pair<u16, float>>> writes; // per time: {pose index, value}
};

// A bank of every kind above, for tests, fuzz seeds and the sample disc. Animation 0 is a compound
// (30 frames per second, 30 frames long) whose children are, first to last: a raw pose channel
// (bones 0 and 1), a raw linear channel (pose float 0), raw events (handlers 0 and 1, at frames 5
// and 15), Csis events (handler 2), a state channel, a phase channel, a stateless rotation
// channel, a pose animation, then the compressed channels, each on bones of its own from 6 to 23:
// the block forms 17, 18, 19 (rotations), 20 and 21 (floats), and the value-stream channels 10 to
// 13 (`compressed` gets what each writes). Animation 1 is the stateless rotation channel (bone 3,
// and bone 4 constant) with its translation channel (bone 3, and bone 5 constant), animation 2
// the pose animation (palette 0 of `AddSamplePalettes`, bone 2), animation 3 the translation
// channel.
BankImage WriteChannelSampleBank(std::vector<SampleChildValues>* compressed = nullptr);

// Pose palettes for `FnPoseAnim::EvalPose`, with the counts it checks.
class PaletteBankBuilder {
public:
    // A palette of `numQuats` quaternions and `numVectors` vectors written at `indices`
    // (quaternions first); answers its index.
    u32 add_palette(u8 numQuats, u8 numVectors, std::vector<u16> indices);
    // A pose of a palette: (numQuats + numVectors) x 4 floats.
    void add_pose(u32 palette, const std::vector<float>& values);
    // The bank over what was added (valid until the next add).
    const PrismAnim::PosePaletteBank& bank();

private:
    struct Palette {
        u8 numQuats = 0;
        u8 numVectors = 0;
        std::vector<u16> indices;
        std::vector<float> poses;
    };
    std::vector<Palette> m_palettes;
    std::vector<PrismAnim::PosePalette> m_built;
    PrismAnim::PosePaletteBank m_bank{nullptr, 0};
};

// Palette 0 for the sample bank: one rotation (bone 2) and one vector (bone 2's translation),
// three poses.
void AddSamplePalettes(PaletteBankBuilder& palettes);

} // namespace tools::anim
