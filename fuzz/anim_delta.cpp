// Fuzz target: one delta-compressed map in a bank, a block-keyed form (kinds 17 to 21) or a delta
// or key channel over a value stream (kinds 10 to 13). The input is
//
//   u8 form; u8 flags; u16 key-time table bytes K; u16 second table bytes I;
//   K bytes of key times; I bytes of the second table; the map
//
// all big-endian. Below 0x80, form selects kind 17 + form % 5 and the second table holds the
// map's indices; the map (head, records, blocks, constants) is placed last in the image. From
// 0x80, form selects kind 10 + form % 4 and the second table is the value stream; the stream is
// placed last (flag bit 2: the map is). The map's table words point at the two tables (flag bit
// 0 keeps the key-time word as the input wrote it, bit 1 the index or stream word: raw
// addresses). The bank checks the map; a map it accepts is made into its channel and evaluated
// along a time sequence without a mask, with one, and switching between the two. Nothing may read
// outside the image or the pose.

#include "fuzz/fuzz_support.h"
#include "lib/prismanim/animbank.h"
#include "lib/prismanim/animprint.h"
#include "lib/prismanim/deltadata.h"
#include "lib/prismanim/memorypool.h"
#include "tools/anim/delta_encoder.h"
#include "tools/anim/delta_stream_writer.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace fuzz_anim_delta {

using namespace PrismAnim;

void Quiet(const char*) {}

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    SetPrintSink(Quiet);
    Initializer::InitInternal(256 * 1024, true);
}

constexpr float kTimes[] = {0.0f,  0.5f,  1.0f,   2.0f,  1.5f,      1.0f,  0.0f, -1.0f, NAN,    3.25f, 4.0f,  5.0f,
                            4.0f,  4.5f,  100.0f, 1e9f,  INFINITY,  7.75f, 6.0f, 17.0f, 16.0f, 15.5f, 33.0f, 32.0f,
                            65.0f, 64.0f, 63.0f,  2.0f,  65535.5f, 70000.0f};

void Play(FnAnim* anim, const BoneMask* mask, bool alternate) {
    static float pose[POSE_FLOATS];
    float length = 0.0f;
    anim->GetLength(length);
    int i = 0;
    for (float t : kTimes) {
        anim->EvalSQT(t, pose, alternate && (i++ & 1) ? nullptr : mask);
    }
    const float end = std::isfinite(length) ? std::min(length + 2.0f, 200.0f) : 0.0f;
    for (float t = 0.0f; t <= end; t += 0.75f)
        anim->EvalSQT(t, pose, mask);
    anim->Eval(0.0f, 1.5f, pose);
    anim->EvalWeights(2.5f, pose);
    anim->EvalVel2D(0.25f, pose);
}

void Exercise(const AnimMemoryMap* map) {
    MemoryPoolManager* manager = MemoryPoolManager::gMemoryManager;
    BoneMask mask(false);
    for (int bone = 0; bone < MAX_POSE_BONES; bone += 3)
        mask.SetBone(bone, true);
    const BoneMask* masks[] = {nullptr, &mask};
    for (const BoneMask* m : masks) {
        FnAnim* anim = manager->NewFnAnimAux(map);
        if (!anim) return; // a kind only checked, or no memory
        BoneMask bones(false);
        int count = 0, lowest = 0, highest = 0;
        anim->GetAnimatedBones(&bones, count, lowest, highest);
        Play(anim, m, false);
        Play(anim, m, true);
        manager->DeleteFnAnimAux(anim);
    }
}

// The harness's input from a written map: its form, its tables and its bytes.
std::vector<uint8_t> Encode(const tools::anim::DeltaMapData& data) {
    const tools::anim::DeltaBank b = tools::anim::WriteDeltaBank(data);
    const std::vector<u8>& bytes = b.bank.image.bytes;
    const DeltaFormat& f = data.Format();
    ByteWriter w;
    w.put_u8(u8(data.kind - AnimTypeId::DeltaQ));
    w.put_u8(0);
    const size_t keyBytes = data.hasKeyTimes ? 2 * data.keyTimes.size() : 0;
    const size_t indexBytes = data.indices.size() * f.indexBytes;
    w.put_be_u16(u16(keyBytes));
    w.put_be_u16(u16(indexBytes));
    if (keyBytes) w.put_bytes(bytes.data() + b.map.keyTimes, keyBytes);
    if (indexBytes) w.put_bytes(bytes.data() + b.map.indices, indexBytes);
    w.put_bytes(bytes.data() + b.map.map, bytes.size() - b.map.map);
    return w.take();
}

// The harness's input from a written channel map: its kind, its key times, its stream and its bytes.
std::vector<uint8_t> EncodeChannel(const tools::anim::DeltaChanData& data) {
    const tools::anim::DeltaChanBank b = tools::anim::WriteDeltaChanBank(data);
    const std::vector<u8>& bytes = b.bank.image.bytes;
    const bool key = data.kind >= AnimTypeId::KeyLerpChan;
    ByteWriter w;
    w.put_u8(u8(0x80 | (data.kind - AnimTypeId::DeltaLerpChan)));
    w.put_u8(0);
    w.put_be_u16(u16(key ? 2 * data.keyTimes.size() : 0));
    w.put_be_u16(u16(bytes.size() - b.stream));
    if (key)
        for (u16 tick : data.keyTimes)
            w.put_be_u16(tick);
    w.put_bytes(bytes.data() + b.stream, bytes.size() - b.stream);
    w.put_bytes(bytes.data() + b.map, b.stream - b.map);
    return w.take();
}

// The map's field offsets that point at the two tables.
struct Words {
    u32 keyTimes; // 0: none
    u32 second;
};

} // namespace fuzz_anim_delta

SHOOTER_FUZZ_TARGET(anim_delta, data, size) {
    if (size > (1u << 20)) return;
    Start();
    ByteCursor in(data, size);
    const u8 form = in.byte();
    const u8 flags = in.byte();
    const u16 keyBytes = in.be_u16();
    const u16 secondBytes = in.be_u16();
    const u8* keys = in.bytes(keyBytes);
    const u8* second = in.bytes(secondBytes);
    if (!in.ok()) return;
    const bool channel = form & 0x80;
    u16 kind = 0;
    Words words{};
    if (channel) {
        kind = u16(AnimTypeId::DeltaLerpChan + form % 4);
        words = {kind >= AnimTypeId::KeyLerpChan ? 8u : 0u, 4u};
    } else {
        kind = u16(AnimTypeId::DeltaQ + form % 5);
        const DeltaFormat& f = *GetDeltaFormat(kind);
        words = {f.keyTimesAt, f.indicesAt};
    }
    const bool mapLast = !channel || (flags & 4);

    tools::anim::BankWriter bank;
    bank.add_animation(1, std::nullopt);
    tools::anim::BankImage written = bank.finish();
    tools::anim::ImageWriter w(written.image);
    auto put = [&w](const u8* bytes, size_t n, size_t alignment) {
        w.align(alignment);
        const size_t at = w.size();
        w.out().put_bytes(bytes, n);
        return at;
    };
    const size_t keysAt = put(keys, keyBytes, 2);
    const size_t secondAlignment = channel ? 4 : 2;
    size_t secondAt = mapLast ? put(second, secondBytes, secondAlignment) : 0;
    const size_t mapAt = put(data + in.pos(), in.remaining(), 4);
    if (w.size() < mapAt + 2) w.out().put_fill(mapAt + 2 - w.size());
    const size_t mapEnd = w.size();
    if (!mapLast) secondAt = put(second, secondBytes, secondAlignment);
    w.out().patch_be_u16(mapAt, kind);
    w.patch_pointer(written.maps, mapAt);
    if (words.keyTimes && !(flags & 1) && mapEnd >= mapAt + words.keyTimes + 4) {
        if (keyBytes)
            w.patch_pointer(mapAt + words.keyTimes, keysAt);
        else
            w.out().patch_be_u32(mapAt + words.keyTimes, 0);
    }
    if (!(flags & 2) && mapEnd >= mapAt + words.second + 4) {
        if (secondBytes)
            w.patch_pointer(mapAt + words.second, secondAt);
        else
            w.out().patch_be_u32(mapAt + words.second, 0);
    }
    // An exact-size copy in the arena (below 4 GiB), so that a read past the end is caught.
    const tools::anim::PlacedImage image(w.take());

    MemoryPoolManager::gMemoryManager->ResetPoolAux();
    AnimBank* b = AnimBank::Construct(image.data(), image.view(), "fuzz");
    if (!b) return;
    if (const AnimMemoryMap* map = b->GetMap(0)) Exercise(map);
    AnimBank::Destroy(b);
}

SHOOTER_FUZZ_SEEDS(anim_delta, seeds) {
    using namespace tools::anim;
    RotationTrackPlan plan;
    plan.bones = 5;
    plan.frames = 23;
    const RotationTracks tracks = MakeRotationTracks(plan);
    for (u16 kind : {AnimTypeId::DeltaQ, AnimTypeId::DeltaQFast, AnimTypeId::DeltaSingleQ}) {
        for (u8 shift : {0, 2, 3}) {
            for (bool keyTimes : {false, true}) {
                const EncodedDeltaMap m = EncodeRotationMap(kind, tracks, {shift, keyTimes, 3});
                seeds.add("kind" + std::to_string(kind) + "_shift" + std::to_string(shift) + (keyTimes ? "_times" : ""),
                          Encode(m.data));
            }
        }
        plan.bones = 0;
        const RotationTracks none = MakeRotationTracks(plan);
        seeds.add("kind" + std::to_string(kind) + "_constants_only",
                  Encode(EncodeRotationMap(kind, none, {2, false, 1}).data));
        plan.bones = 5;
    }
    // The float forms: encoded tracks, and zero codes in the right places.
    for (u16 kind : {AnimTypeId::DeltaF3, AnimTypeId::DeltaF1}) {
        FloatTrackPlan floats;
        floats.width = kind == AnimTypeId::DeltaF3 ? 3 : 1;
        floats.channels = 4;
        floats.frames = 19;
        const FloatTracks tracks = MakeFloatTracks(floats);
        for (u8 shift : {0, 2, 3}) {
            for (bool keyTimes : {false, true}) {
                seeds.add("kind" + std::to_string(kind) + "_shift" + std::to_string(shift) + (keyTimes ? "_times" : ""),
                          Encode(EncodeFloatMap(kind, tracks, {shift, keyTimes, 3}).data));
            }
        }
        floats.channels = 0;
        seeds.add("kind" + std::to_string(kind) + "_constants_only",
                  Encode(EncodeFloatMap(kind, MakeFloatTracks(floats), {2, false, 1}).data));

        DeltaMapData d;
        d.kind = kind;
        const DeltaFormat& f = d.Format();
        d.numFrames = 9;
        d.keyShift = 2;
        d.hasKeyTimes = true;
        for (u16 t = 1; t < 9; ++t)
            d.keyTimes.push_back(u16(3 * t));
        d.indices = {8, 20, 44};
        d.physical.assign(3 * f.physicalBytes, 0);
        for (int frame = 0; frame < 9; ++frame)
            d.frames.emplace_back(3 * ((frame & 3) ? f.rowBytes : f.keyBytes), u8(0x5A));
        d.constIndices = {0, 100};
        d.constValues.assign(2 * f.constValueBytes, 0);
        seeds.add("kind" + std::to_string(kind) + "_zero", Encode(d));
    }
    // The delta and key channels over value streams of each width.
    for (u16 kind : {AnimTypeId::DeltaLerpChan, AnimTypeId::DeltaQuatChan, AnimTypeId::KeyLerpChan,
                     AnimTypeId::KeyQuatChan}) {
        const bool quats = kind == AnimTypeId::DeltaQuatChan || kind == AnimTypeId::KeyQuatChan;
        const int values = 8, groups = quats ? 2 : 8;
        std::vector<u16> outputs;
        for (int g = 0; g < groups; ++g)
            outputs.push_back(u16(12 * (2 * g + 1) + (quats ? 4 : 8)));
        for (u8 bits : {4, 8, 16}) {
            const DeltaChanData d = MakeDeltaChan(kind, MakeValueTracks(bits, values, 12, quats), bits, outputs, 2);
            seeds.add("kind" + std::to_string(kind) + "_bits" + std::to_string(bits), EncodeChannel(d));
        }
        const DeltaChanData one = MakeDeltaChan(kind, MakeValueTracks(1, values, 1, quats), 8, outputs, 2);
        seeds.add("kind" + std::to_string(kind) + "_one_frame", EncodeChannel(one));
    }
}
