// Channel, container and bank-animation maps; pose palettes.

#include "tools/anim/channel_writer.h"

#include "tools/anim/delta_encoder.h"
#include "tools/anim/delta_stream_writer.h"

#include <bit>

namespace tools::anim {

namespace {

// A table of u16 written 2-aligned; its offset.
size_t PutU16Table(ImageWriter& image, const std::vector<u16>& values) {
    // An odd number of entries leaves the image's end 2 bytes off a 4-byte boundary, so whatever
    // follows has to align itself.
    image.align(4);
    const size_t at = image.size();
    for (u16 v : values)
        image.out().put_be_u16(v);
    return at;
}

// An absent target still takes its place as a null address, which keeps the fields after it at
// their fixed offsets.
void PutOptionalPointer(ImageWriter& image, std::optional<size_t> target) {
    if (target)
        image.put_pointer(*target);
    else
        image.put_null();
}

// Call this only once everything the map points to has been appended: the caller writes the map's
// body straight after these 4 bytes, and nothing else may come between.
size_t StartMap(ImageWriter& image, u16 kind, u16 checksum = 0) {
    image.align(4);
    const size_t at = image.size();
    image.out().put_be_u16(kind);
    image.out().put_be_u16(checksum);
    return at;
}

// Each bone becomes a count followed by its codes: {{0, 2}, {1}} gives the words 2, 0, 2, 1, 1.
std::vector<u32> FlattenTable(const std::vector<std::vector<u32>>& bones) {
    std::vector<u32> words;
    for (const auto& codes : bones) {
        words.push_back(u32(codes.size()));
        words.insert(words.end(), codes.begin(), codes.end());
    }
    return words;
}

// The compressed children of the sample bank, 31 frames each (the compound's 30 and its end), on
// bones 6 to 23: one list of bones per child so that no child's values hide another's.
void AddCompressedSampleChildren(BankWriter& w, std::vector<size_t>& children,
                                 std::vector<SampleChildValues>& values) {
    using PrismAnim::SQT_FLOATS;
    using K = PrismAnim::AnimTypeId;
    constexpr int kFrames = 31;
    auto frameTimes = [](SampleChildValues& v, int frames) {
        for (int f = 0; f < frames; ++f)
            v.times.push_back(float(f));
        // One empty list per frame, so that the loops below can index `writes` by frame.
        v.writes.resize(size_t(frames));
    };

    // Rotations: two animated bones and, but for the one-axis form, one constant bone.
    const u8 rotationBones[3][3] = {{6, 7, 8}, {9, 10, 11}, {12, 13, 0}};
    const u16 rotationKinds[3] = {K::DeltaQ, K::DeltaQFast, K::DeltaSingleQ};
    for (int r = 0; r < 3; ++r) {
        const u16 kind = rotationKinds[r];
        // The one-axis kind asks for no constant bone, which is why its row in `rotationBones`
        // ends in a filler 0.
        RotationTracks tracks = MakeRotationTracks({u32(11 + r), 2, kFrames, kind == K::DeltaSingleQ ? 0 : 1, 0.08f});
        // The bones are replaced before encoding, so the encoded map and the writes recorded below
        // name the same ones.
        for (size_t e = 0; e < tracks.bones.size(); ++e)
            tracks.bones[e] = rotationBones[r][e];
        for (size_t j = 0; j < tracks.constBones.size(); ++j)
            tracks.constBones[j] = rotationBones[r][2 + j];
        const EncodedDeltaMap encoded = EncodeRotationMap(kind, tracks, {3, false, u32(5 + r)});
        // Read before the map is pushed, `children.size()` is the index the map is about to get: 8
        // for the first rotation, after the eight uncompressed children.
        SampleChildValues v{kind, u32(children.size()), {}, {}};
        frameTimes(v, kFrames);
        for (int f = 0; f < kFrames; ++f) {
            auto& writes = v.writes[size_t(f)];
            // The expected values come from the encoder's `decoded`, not from the source tracks,
            // so they already carry the quantisation error. A rotation sits at floats 4 to 7 of
            // its bone's slot.
            for (size_t e = 0; e < tracks.bones.size(); ++e)
                for (int c = 0; c < 4; ++c)
                    writes.push_back({u16(SQT_FLOATS * tracks.bones[e] + 4 + c), encoded.decoded[e][size_t(f)][size_t(c)]});
            // A constant bone has one decoded value, repeated in every frame's list so that each
            // list is complete by itself.
            for (size_t j = 0; j < tracks.constBones.size(); ++j)
                for (int c = 0; c < 4; ++c)
                    writes.push_back({u16(SQT_FLOATS * tracks.constBones[j] + 4 + c), encoded.constDecoded[j][size_t(c)]});
        }
        children.push_back(WriteDeltaMap(w.image(), encoded.data).map);
        values.push_back(std::move(v));
    }

    // Floats: two channels and a constant one, each on the slot of its bone the tracks chose.
    const u8 floatBones[2][3] = {{14, 15, 16}, {17, 18, 19}};
    for (int r = 0; r < 2; ++r) {
        const int width = r == 0 ? 3 : 1;
        const u16 kind = r == 0 ? K::DeltaF3 : K::DeltaF1;
        FloatTracks tracks = MakeFloatTracks({u32(21 + r), width, 2, kFrames, 1});
        // Keeps the position within the slot and swaps only the bone: an output at position 8 of
        // its slot, moved to bone 14, becomes 14 * SQT_FLOATS + 8.
        auto rebone = [](u16 output, u8 bone) { return u16(SQT_FLOATS * bone + output % SQT_FLOATS); };
        for (size_t e = 0; e < tracks.outputs.size(); ++e)
            tracks.outputs[e] = rebone(tracks.outputs[e], floatBones[r][e]);
        for (size_t j = 0; j < tracks.constOutputs.size(); ++j)
            tracks.constOutputs[j] = rebone(tracks.constOutputs[j], floatBones[r][2 + j]);
        const EncodedDeltaMap encoded = EncodeFloatMap(kind, tracks, {2, false, u32(7 + r)});
        SampleChildValues v{kind, u32(children.size()), {}, {}};
        frameTimes(v, kFrames);
        for (int f = 0; f < kFrames; ++f) {
            auto& writes = v.writes[size_t(f)];
            // An output names the first of `width` consecutive pose floats, three for DeltaF3 and
            // one for DeltaF1.
            for (size_t e = 0; e < tracks.outputs.size(); ++e)
                for (int c = 0; c < width; ++c)
                    writes.push_back({u16(tracks.outputs[e] + c), encoded.decoded[e][size_t(f)][size_t(c)]});
            for (size_t j = 0; j < tracks.constOutputs.size(); ++j)
                for (int c = 0; c < width; ++c)
                    writes.push_back({u16(tracks.constOutputs[j] + c), encoded.constDecoded[j][size_t(c)]});
        }
        children.push_back(WriteDeltaMap(w.image(), encoded.data).map);
        values.push_back(std::move(v));
    }

    // Value streams: the delta channels every frame, the key channels at eight keys; the float
    // channels drive bone 20's or 22's scale, the quaternion channels bone 21's or 23's rotation.
    struct Stream {
        u16 kind;
        u8 bone;
        int frames;
        u8 bits;
    };
    // For the two key kinds `frames` counts keys, so they record 8 times where the others record
    // 31.
    const Stream streams[] = {{K::DeltaLerpChan, 20, kFrames, 8}, {K::DeltaQuatChan, 21, kFrames, 16},
                              {K::KeyLerpChan, 22, 8, 4}, {K::KeyQuatChan, 23, 8, 16}};
    for (const Stream& s : streams) {
        const bool quat = s.kind == K::DeltaQuatChan || s.kind == K::KeyQuatChan;
        const int numValues = quat ? 4 : 3;
        std::vector<u16> outputs;
        // A quaternion is named by one output, the first of its four floats, while the float kinds
        // name each component. The three components are consecutive, so `outputs[0] + i` below
        // holds for both.
        if (quat)
            outputs.push_back(u16(SQT_FLOATS * s.bone + 4));
        else
            for (int c = 0; c < 3; ++c)
                outputs.push_back(u16(SQT_FLOATS * s.bone + c));
        EncodedDeltaStream encoded;
        const DeltaChanData d = MakeDeltaChan(s.kind, MakeValueTracks(31u + s.bone, numValues, s.frames, quat), s.bits,
                                              outputs, 41u + s.bone, &encoded);
        SampleChildValues v{s.kind, u32(children.size()), {}, {}};
        for (int k = 0; k < s.frames; ++k) {
            const bool key = s.kind == K::KeyLerpChan || s.kind == K::KeyQuatChan;
            // `keyTimes` leaves out key 0, which lies at time 0, so key k has its time at index k
            // - 1. For the other kinds the time is the frame number.
            v.times.push_back(key && k > 0 ? float(d.keyTimes[size_t(k) - 1]) : float(k));
            std::vector<std::pair<u16, float>> writes;
            for (int i = 0; i < numValues; ++i)
                writes.push_back({u16(outputs[0] + i), encoded.decoded[size_t(k)][size_t(i)]});
            v.writes.push_back(std::move(writes));
        }
        children.push_back(WriteDeltaChan(w.image(), d));
        values.push_back(std::move(v));
    }
}

} // namespace

size_t WriteRawPose(BankWriter& w, const RawPoseData& data) {
    ImageWriter& image = w.image();
    const std::vector<u32> exact = FlattenTable(data.bones);
    // Without a table of its own, the interpolating evaluation gets a second copy of the exact
    // one; both are always written.
    const std::vector<u32> interp = FlattenTable(data.interpBones ? *data.interpBones : data.bones);
    const size_t at = StartMap(image, PrismAnim::AnimTypeId::RawPoseChannel, data.checksum);
    ByteWriter& out = image.out();
    out.put_be_u32(u32(exact.size()));
    out.put_be_u32(data.floatsPerFrame);
    out.put_be_u32(u32(data.frames.size()));
    for (u32 word : exact)
        out.put_be_u32(word);
    // Only one word count is stored, that of the exact table, so the interpolating table is cut or
    // padded with zeros to the same length.
    for (size_t i = 0; i < exact.size(); ++i)
        out.put_be_u32(i < interp.size() ? interp[i] : 0);
    // Each frame takes exactly `floatsPerFrame` floats: a short one is filled with 0.0 and a
    // longer one cut, so the frames stay evenly spaced.
    for (const auto& frame : data.frames)
        for (u32 i = 0; i < data.floatsPerFrame; ++i)
            out.put_be_f32(i < frame.size() ? frame[i] : 0.0f);
    return at;
}

size_t WriteRawLinear(BankWriter& w, const RawLinearData& data) {
    ImageWriter& image = w.image();
    const size_t at = StartMap(image, PrismAnim::AnimTypeId::RawLinearChannel);
    ByteWriter& out = image.out();
    out.put_be_u16(u16(data.outputs.size()));
    out.put_be_u16(u16(data.frames.size()));
    for (u16 index : data.outputs)
        out.put_be_u16(index);
    // The output indices are 2 bytes each, so the floats may need padding: with one output the
    // indices end at byte 10 of the map and the floats start at 12.
    image.align(4);
    for (const auto& frame : data.frames)
        for (size_t c = 0; c < data.outputs.size(); ++c)
            out.put_be_f32(c < frame.size() ? frame[c] : 0.0f);
    return at;
}

size_t WriteRawEvents(BankWriter& w, const std::vector<RawEvent>& events) {
    ImageWriter& image = w.image();
    const size_t at = StartMap(image, PrismAnim::AnimTypeId::RawEventChannel);
    ByteWriter& out = image.out();
    out.put_be_u32(u32(events.size()));
    // Every event takes 16 bytes: handler, time and the 8 data bytes, which are copied in the
    // order given with no byte swapping.
    for (const RawEvent& e : events) {
        out.put_be_u32(e.handler);
        out.put_be_f32(e.time);
        out.put_bytes(e.data.data(), e.data.size());
    }
    return at;
}

// The pieces are laid out before whatever points to them: bases, widths, bit stream, instance
// offsets, type table and last the map. Moving one behind its user would leave no offset to pass
// to `put_pointer`.
CsisOffsets WriteCsisEvents(BankWriter& w, const CsisEventsData& data) {
    ImageWriter& image = w.image();
    ByteWriter& out = image.out();
    CsisOffsets o;
    // Parameter arrays: every type's widths and bases, one after another.
    std::vector<u32> first;
    std::vector<u8> widths;
    std::vector<s32> bases;
    for (const CsisTypeData& t : data.types) {
        // The index of the type's first parameter in the shared arrays: types with 2 and 3
        // parameters get 0 and 2.
        first.push_back(u32(widths.size()));
        for (size_t p = 0; p < t.widths.size(); ++p) {
            widths.push_back(t.widths[p]);
            // A missing base becomes 0, so that `bases` and `widths` stay the same length and one
            // index serves both.
            bases.push_back(p < t.bases.size() ? t.bases[p] : 0);
        }
    }
    image.align(4);
    const size_t basesAt = image.size();
    for (s32 b : bases)
        out.put_be_s32(b);
    o.widths = image.size();
    out.put_bytes(widths.data(), widths.size());
    // The bit stream: each instance from a byte of its own.
    std::vector<u16> offsets;
    std::vector<u8> bits;
    for (const auto& inst : data.instances) {
        // The offset counts bytes, not bits, and is stored in 16 bits, so each instance has to
        // start below byte 65536 of the stream.
        offsets.push_back(u16(bits.size()));
        // An instance of an unknown type still gets its offset but adds no bits, so the next
        // instance starts at the same byte.
        const CsisTypeData* type = inst.type < data.types.size() ? &data.types[inst.type] : nullptr;
        size_t position = bits.size() * 8;
        for (size_t p = 0; type && p < type->widths.size(); ++p) {
            // Bits past 32 (a width the bank refuses) are written as zeros.
            const u64 value = p < inst.values.size() ? inst.values[p] : 0;
            // The lowest bit goes first, and fields follow one another without padding. Widths 4
            // and 12 with values 3 and 0xFED give the bytes D3 FE: the 3 fills the low half of the
            // first byte, the D its high half.
            for (u32 bit = 0; bit < type->widths[p]; ++bit, ++position) {
                if (position / 8 >= bits.size()) bits.push_back(0);
                // The test on `bit` keeps the shift defined: a width can be as large as 255, and
                // shifting a 64-bit value by 64 or more is undefined.
                if (bit < 64 && (value >> bit & 1u)) bits[position / 8] |= u8(1u << (position % 8));
            }
        }
    }
    o.bits = image.size();
    out.put_bytes(bits.data(), bits.size());
    out.put_u8(0); // keeps the stream's address inside the image when it is empty
    o.offsets = PutU16Table(image, offsets);
    out.put_be_u16(0);
    image.align(4);
    o.types = image.size();
    out.put_be_u32(u32(data.types.size()));
    // The two array addresses stand once, ahead of the types; each type finds its own part through
    // `first[i]`.
    image.put_pointer(basesAt);
    image.put_pointer(o.widths);
    for (size_t i = 0; i < data.types.size(); ++i) {
        const CsisTypeData& t = data.types[i];
        out.put_be_u32(t.handler);
        out.put_be_u16(u16(t.widths.size()));
        out.put_be_u16(t.eventId);
        out.put_be_u32(first[i]);
    }
    o.map = StartMap(image, PrismAnim::AnimTypeId::CsisEventChannel);
    out.put_be_u32(u32(data.events.size()));
    image.put_pointer(o.types);
    image.put_pointer(o.offsets);
    image.put_pointer(o.bits);
    for (const auto& e : data.events) {
        out.put_be_u16(e.type);
        out.put_be_u16(e.instance);
        out.put_be_f32(e.time);
    }
    return o;
}

// Form goes to bits 15-13, size less one to bits 12-11, offset to bits 7-0: StateField(1, 4, 8) is
// 0x2000 | 0x1800 | 8 = 0x3808. Size 0 wraps and packs like 4, and an offset above 255 loses its
// high bits.
u16 StateField(u32 form, u32 size, u32 offset) {
    return u16((form & 7u) << 13 | ((size - 1) & 3u) << 11 | (offset & 0xFFu));
}

size_t WriteState(BankWriter& w, const StateData& data) {
    ImageWriter& image = w.image();
    const size_t at = StartMap(image, PrismAnim::AnimTypeId::RawStateChan);
    ByteWriter& out = image.out();
    out.put_be_u16(data.length);
    out.put_be_u16(u16(data.records.size()));
    out.put_u8(u8(data.descriptors.size()));
    out.put_u8(data.stride);
    for (u16 d : data.descriptors)
        out.put_be_u16(d);
    // The descriptors start at byte 10 of the map, so one of them ends on a 4-byte boundary, while
    // two end at 14 and need 2 bytes of padding.
    image.align(4);
    for (const StateRecord& r : data.records) {
        out.put_be_f32(r.start);
        // Written as `i + 4 < stride` because `stride - 4` would go below zero for a stride under
        // 4; here that simply writes no bytes. Records aren't padded, so with stride 5 they start
        // 0, 5 and 10 bytes in.
        for (size_t i = 0; i + 4 < data.stride; ++i)
            out.put_u8(i < r.bytes.size() ? r.bytes[i] : 0);
    }
    return at;
}

size_t WritePhase(BankWriter& w, const PhaseData& data) {
    ImageWriter& image = w.image();
    const size_t at = StartMap(image, PrismAnim::AnimTypeId::PhaseChan);
    ByteWriter& out = image.out();
    out.put_be_u16(data.frames);
    out.put_be_u16(data.begin);
    out.put_u8(data.flags);
    out.put_u8(u8(data.head.size()));
    // The samples follow the head with no padding, at byte 10 plus the head's length, so the
    // stored length is what locates them.
    out.put_bytes(data.head.data(), data.head.size());
    out.put_bytes(data.samples.data(), data.samples.size());
    return at;
}

size_t WriteCompound(BankWriter& w, const CompoundData& data) {
    ImageWriter& image = w.image();
    const size_t at = StartMap(image, PrismAnim::AnimTypeId::CompoundChannel, data.checksum);
    PutOptionalPointer(image, data.attributes);
    image.out().put_be_u16(u16(data.children.size()));
    image.out().put_be_u16(data.length);
    // The children must already be in the image, since only their offsets are stored, in the order
    // given. A map may be both a child here and an animation of its own.
    for (size_t child : data.children)
        image.put_pointer(child);
    return at;
}

// Bit 30 is dropped, which loses nothing for magnitudes below 2, where it is clear. 1.0 is
// 0x3F800000 and packs to 0x7F00, 0.5 to 0x7E00 and -1.0 to 0xFF00; 2.0 would pack to 0, the same
// as zero.
u16 PackQuatWord(float value) {
    const u32 bits = std::bit_cast<u32>(value);
    return u16((bits >> 16 & 0x8000u) | (bits >> 15 & 0x7FFFu));
}

size_t WriteStatelessQ(BankWriter& w, const StatelessQData& data) {
    ImageWriter& image = w.image();
    // With no key frames no table is written at all, and the map gets a null address in its place.
    const std::optional<size_t> table =
        data.keyFrames.empty() ? std::nullopt : std::optional<size_t>(PutU16Table(image, data.keyFrames));
    image.align(4);
    const size_t bones = image.size();
    image.out().put_bytes(data.bones.data(), data.bones.size());
    const size_t at = StartMap(image, PrismAnim::AnimTypeId::StatelessQ);
    PutOptionalPointer(image, data.attributes);
    PutOptionalPointer(image, table);
    image.put_pointer(bones);
    PutOptionalPointer(image, data.translation);
    image.out().put_be_u16(data.keys);
    image.out().put_u8(data.animated);
    // The constant count is what remains of `bones` after the animated ones, so `animated` must
    // not exceed the number of bones.
    image.out().put_u8(u8(data.bones.size() - data.animated));
    for (u16 word : data.words)
        image.out().put_be_u16(word);
    return at;
}

size_t WriteStatelessF3(BankWriter& w, const StatelessF3Data& data) {
    ImageWriter& image = w.image();
    const std::optional<size_t> table =
        data.keyFrames.empty() ? std::nullopt : std::optional<size_t>(PutU16Table(image, data.keyFrames));
    const size_t indices = PutU16Table(image, data.indices);
    const size_t at = StartMap(image, PrismAnim::AnimTypeId::StatelessF3);
    ByteWriter& out = image.out();
    PutOptionalPointer(image, data.attributes);
    PutOptionalPointer(image, table);
    image.put_pointer(indices);
    out.put_be_u16(data.keys);
    out.put_u8(data.animated);
    out.put_u8(u8(data.indices.size() - data.animated));
    out.put_be_u32(0);
    // Each animated vector has a 32-byte entry: 16 zero bytes, three scales and 4 zero bytes. A
    // vector without scales given gets 1.0 for all three.
    for (u32 v = 0; v < data.animated; ++v) {
        out.put_fill(16);
        for (float s : v < data.scales.size() ? data.scales[v] : std::array<float, 3>{1.0f, 1.0f, 1.0f})
            out.put_be_f32(s);
        out.put_fill(4);
    }
    for (s16 value : data.values)
        out.put_be_s16(value);
    // The values are 2 bytes each, so an odd number of them needs padding before the floats: the
    // sample's 9 values end at byte 74 of the map, and the constants start at 76.
    image.align(4);
    for (float c : data.constants)
        out.put_be_f32(c);
    return at;
}

size_t WritePoseAnim(BankWriter& w, const PoseAnimData& data) {
    ImageWriter& image = w.image();
    image.align(4);
    const size_t poses = image.size();
    image.out().put_bytes(data.poses.data(), data.poses.size());
    const size_t frames = PutU16Table(image, data.frames);
    const size_t at = StartMap(image, PrismAnim::AnimTypeId::PoseAnim);
    // This is the only count stored, and it is that of `frames`; `poses` is written without one,
    // so the caller has to keep the two lists the same length.
    image.out().put_be_u16(u16(data.frames.size()));
    image.out().put_u8(data.palette);
    image.out().put_u8(0);
    image.put_pointer(poses);
    image.put_pointer(frames);
    return at;
}

BankImage WriteChannelSampleBank(std::vector<SampleChildValues>* compressed) {
    using PrismAnim::SQT_FLOATS;
    BankWriter w;
    const size_t rate = w.add_attributes({{1, 0x1E000000u}});
    std::vector<size_t> children;
    RawPoseData pose;
    pose.bones = {{0, 2}, {1}};
    // Bone 0's quaternion and translation take 4 + 3 floats and bone 1's Euler angles 3, which
    // makes 10.
    pose.floatsPerFrame = 10;
    // The extra frame, k = 30, is the one where `a` reaches 1; its row is 0, 0, 1, 1, 1, 2, 3, 0,
    // 45, 0.
    for (int k = 0; k < 31; ++k) {
        const float a = float(k) / 30.0f;
        pose.frames.push_back({0, 0, a, 1, 1, 2, 3 * a, 0, a * 45.0f, 0});
    }
    children.push_back(WriteRawPose(w, pose));
    RawLinearData linear{{0}, {}};
    for (int k = 0; k < 31; ++k)
        linear.frames.push_back({1.0f + float(k) / 30.0f});
    children.push_back(WriteRawLinear(w, linear));
    children.push_back(WriteRawEvents(w, {{0, 5.0f, {'a'}}, {1, 15.0f, {'b'}}}));
    CsisEventsData csis;
    csis.types = {{2, 0x51, {4, 12}, {-8, 1000}}};
    // The values are the packed fields, without their bases: 3 stands for 3 - 8 = -5, and 0xFED
    // for 4077 + 1000 = 5077.
    csis.instances = {{0, {3, 0xFED}}};
    csis.events = {{0, 0, 10.0f}};
    children.push_back(WriteCsisEvents(w, csis).map);
    children.push_back(WriteState(w, {30, 5, {StateField(3, 1, 0)}, {{0, {1}}, {12, {2}}, {24, {3}}}}));
    PhaseData phase{31, 0, 0x0A, {15, 15}, {}};
    // Seventeen samples from 0 to 240 in steps of 15, so the largest still fits a byte.
    for (int k = 0; k <= 16; ++k)
        phase.samples.push_back(u8(k * 15));
    children.push_back(WritePhase(w, phase));
    // Three keys need only two key frames, as key 0 isn't listed. The one animated vector takes 3
    // x 1 x 3 = 9 values, and the second index is the constant vector at 4, 5, 6.
    StatelessF3Data translation{std::nullopt, {15, 29}, 3, {u16(3 * SQT_FLOATS + 8), u16(5 * SQT_FLOATS + 8)}, 1,
                                {{{0.01f, 0.01f, 0.01f}}}, {0, 0, 0, 100, 200, 300, 0, 0, 0}, {4, 5, 6}};
    // Written before the rotation, whose map stores this offset as its translation.
    const size_t f3 = WriteStatelessF3(w, translation);
    StatelessQData rotation{std::nullopt, {15, 29}, 3, {3, 4}, 1, f3, {}};
    // One quaternion (x, 0, 0, 1) per key for bone 3; the loop after it adds the single quaternion
    // of constant bone 4, for 3 x 4 + 4 = 16 words.
    for (float x : {0.0f, 0.5f, 0.0f}) {
        const u16 words[] = {PackQuatWord(x), 0, 0, PackQuatWord(1.0f)};
        rotation.words.insert(rotation.words.end(), std::begin(words), std::end(words));
    }
    for (u16 word : {u16(0), PackQuatWord(1.0f), u16(0), u16(0)})
        rotation.words.push_back(word);
    const size_t q = WriteStatelessQ(w, rotation);
    children.push_back(q);
    const size_t poseAnim = WritePoseAnim(w, {0, {0, 1, 2}, {0, 10, 20}});
    children.push_back(poseAnim);
    std::vector<SampleChildValues> values;
    // Has to run after the eight children above, because it records each child's index from the
    // list's length, and before the compound, which stores the offsets it appends.
    AddCompressedSampleChildren(w, children, values);
    if (compressed) *compressed = std::move(values);
    // The compound is written last but added first, so it is animation 0; animations 1 to 3 reuse
    // maps already in the image.
    w.add_animation(0x10, WriteCompound(w, {0x5A5A, rate, 30, children}));
    w.add_animation(0x11, q);
    w.add_animation(0x12, poseAnim);
    w.add_animation(0x13, f3);
    return w.finish();
}

void AddSamplePalettes(PaletteBankBuilder& palettes) {
    using PrismAnim::SQT_FLOATS;
    // One index per entry, the quaternion's first: bone 2's rotation at position 4 of its slot,
    // then its translation at 8.
    const u32 p = palettes.add_palette(1, 1, {u16(2 * SQT_FLOATS + 4), u16(2 * SQT_FLOATS + 8)});
    // A pose is 8 floats, the quaternion and then the vector, whose fourth float is filler.
    palettes.add_pose(p, {0, 0, 0, 1, 0, 0, 0, 0});
    palettes.add_pose(p, {0, 1, 0, 0, 1, 2, 3, 0});
    palettes.add_pose(p, {0, 0, 0, 1, 2, 4, 6, 0});
}

u32 PaletteBankBuilder::add_palette(u8 numQuats, u8 numVectors, std::vector<u16> indices) {
    Palette p;
    p.numQuats = numQuats;
    p.numVectors = numVectors;
    p.indices = std::move(indices);
    // Forces one index per entry: missing ones become 0 and surplus ones are dropped, so the list
    // always matches the two counts.
    p.indices.resize(size_t(numQuats) + numVectors);
    m_palettes.push_back(std::move(p));
    return u32(m_palettes.size() - 1);
}

void PaletteBankBuilder::add_pose(u32 palette, const std::vector<float>& values) {
    // `at` throws `std::out_of_range` for an index that `add_palette` didn't return.
    Palette& p = m_palettes.at(palette);
    std::vector<float> pose = values;
    // Every entry takes 4 floats, vectors included. Padding or cutting each pose to that size
    // keeps `poses` a whole number of poses, which the division in `bank` relies on.
    pose.resize(4 * (size_t(p.numQuats) + p.numVectors));
    p.poses.insert(p.poses.end(), pose.begin(), pose.end());
}

// Rebuilds all the descriptors on each call. They point into this builder's own vectors, so the
// builder must outlive the bank, and another call rewrites the same `m_bank`.
const PrismAnim::PosePaletteBank& PaletteBankBuilder::bank() {
    m_built.clear();
    for (const Palette& p : m_palettes) {
        const size_t entries = size_t(p.numQuats) + p.numVectors;
        // Empty arrays are given as null. The pose count is the floats divided by 4 per entry, 24
        // / (4 * 2) = 3 for the sample; a palette without entries gets 0 instead of a division by
        // zero.
        m_built.push_back({p.poses.empty() ? nullptr : p.poses.data(), p.indices.empty() ? nullptr : p.indices.data(),
                           p.numQuats, p.numVectors, u32(entries ? p.poses.size() / (4 * entries) : 0)});
    }
    m_bank = {m_built.empty() ? nullptr : m_built.data(), u32(m_built.size())};
    return m_bank;
}

} // namespace tools::anim
