#pragma once
// Encoder of the delta-compressed maps (kinds 17 `DeltaQ`, 18 `DeltaQFast`, 19 `DeltaSingleQ`
// for rotations, 20 `DeltaF3` and 21 `DeltaF1` for floats), for the animation library's tests,
// fuzz seeds and benchmarks. It quantises seeded smooth tracks into keys and rows: each element's
// physical record is sized from
// its frame-to-frame changes, and each row encodes the change from the rotation the decoder will
// hold (not from the source), so quantisation error does not pile up along a block. The result is
// the map's data for `WriteDeltaMap`/`WriteDeltaBank` (delta_writer.h) and the rotation decoding
// gives at every frame.

#include "tools/anim/delta_writer.h"

#include <array>
#include <vector>

namespace tools::anim {

using Quat = std::array<float, 4>; // x, y, z, w

struct RotationTracks {
    int frames = 0;
    std::vector<u8> bones;                    // animated bone numbers
    std::vector<std::vector<Quat>> rotations; // [element][frame], unit length, each frame on the
                                              // hemisphere of the one before
    std::vector<u8> constBones;
    std::vector<Quat> constRotations;
    // One-axis turns (DeltaSingleQ): per element its axis field (0 x, 1 y, 2 and above z), the
    // stored fixed angles A and B, and the turn's angle per frame in radians (within ±π/2).
    std::vector<u16> axis;
    std::vector<u16> angleA;
    std::vector<u16> angleB;
    std::vector<std::vector<float>> turns;
};

struct RotationTrackPlan {
    u32 seed = 1;
    int bones = 4;
    int frames = 20;
    int constBones = 2;
    float speed = 0.08f; // radians per frame, roughly
};

// Distinct bone numbers below 85 (animated first, then constant), a smooth rotation about a
// drifting axis for each animated bone, a one-axis turn for each as well, and a fixed rotation
// for each constant bone.
RotationTracks MakeRotationTracks(const RotationTrackPlan& plan);

struct DeltaEncodeOptions {
    u8 keyShift = 3;       // stored as is
    bool keyTimes = false; // a key-time table with gaps of 1 to 3 ticks
    u32 seed = 1;          // of the gaps
};

struct EncodedDeltaMap {
    DeltaMapData data;
    // What a pose gets at each frame: [element][frame] (DeltaSingleQ: composed with its fixed
    // rotations).
    std::vector<std::vector<Quat>> decoded;
    std::vector<Quat> constDecoded;
};

// Kind 17, 18 or 19; the tracks' bones become the map's elements. DeltaSingleQ takes the turns
// and has no constant bones.
EncodedDeltaMap EncodeRotationMap(u16 kind, const RotationTracks& tracks, const DeltaEncodeOptions& options);

// Float tracks for the float forms: per channel one or three floats a frame.
struct FloatTracks {
    int width = 3; // 3 (DeltaF3) or 1 (DeltaF1)
    int frames = 0;
    std::vector<u16> outputs;                  // per channel: its pose index
    std::vector<std::vector<Quat>> values;     // [channel][frame], the first `width` floats used
    std::vector<u16> constOutputs;             // per constant channel: its pose index
    std::vector<Quat> constValues;
};

struct FloatTrackPlan {
    u32 seed = 1;
    int width = 3;
    int channels = 4;
    int frames = 20;
    int constChannels = 2;
};

// Channels on distinct bones below 85 (animated first, then constant): a three-float channel
// drives its bone's translation (12b + 8) or scale (12b), a one-float channel any float of its
// bone. Smooth values within a few units; one component of the first channel stays constant.
FloatTracks MakeFloatTracks(const FloatTrackPlan& plan);

// Kind 20 or 21 (the tracks' width must match); `decoded` holds what each frame decodes to, in
// the first `width` floats, and `constDecoded` the constant channels' floats.
EncodedDeltaMap EncodeFloatMap(u16 kind, const FloatTracks& tracks, const DeltaEncodeOptions& options);

} // namespace tools::anim
