// The raw pose channel (kind 0): per-frame bone values read by the key decoders its map names.
// The bank resolves the map's decoder codes once into two native tables kept with it; the map
// itself is never written.

#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/animprint.h"
#include "lib/prismanim/channels.h"
#include "lib/prismanim/keydecoders.h"

#include <new>

namespace PrismAnim {

namespace {

constexpr size_t kTables = 16;

struct RawPoseHead {
    u32 words;  // T
    u32 floats; // per frame
    u32 frames; // N
};

RawPoseHead ReadHead(const u8* map) {
    return {MapU32(map, 4), MapU32(map, 8), MapU32(map, 12)};
}

// One word of a resolved table: a bone's decoder count (`value`, no decoder), or a decoder with
// the floats it reads.
struct PoseSlot {
    KeyDecoder exact;
    KeyInterpDecoder interp;
    u32 value;
};

// Checks one stored table: false (with a message) when it does not split into bones, names more
// bones than a pose holds or holds an unknown code.
bool CheckTable(MapCheck& check, const ByteView& map, size_t at, const RawPoseHead& h, const char* which) {
    u32 bone = 0;
    for (u32 i = 0; i < h.words; ++bone) {
        if (bone >= u32(MAX_POSE_BONES))
            return check.Refuse("the %s decoder table names more than %d bones", which, MAX_POSE_BONES);
        const u32 n = map.be_u32(at + 4 * size_t(i++));
        if (n > h.words - i) return check.Refuse("bone %u of the %s decoder table runs past its %u words", bone, which, h.words);
        for (u32 end = i + n; i < end; ++i) {
            const u32 code = map.be_u32(at + 4 * size_t(i));
            if (!GetKeyDecoder(code)) {
                // A kept code would be called: the map cannot be used.
                Print("Bad signature channel type\n");
                return check.Refuse("decoder code %u of bone %u in the %s table is unknown", code, bone, which);
            }
        }
    }
    return true;
}

// Floats a stored table reads per frame (the table already checked).
u64 TableFloats(const ByteView& map, size_t at, u32 words) {
    u64 floats = 0;
    for (u32 i = 0; i < words;) {
        const u32 n = map.be_u32(at + 4 * size_t(i++));
        for (u32 end = i + n; i < end; ++i)
            floats += GetKeyDecoderFloats(map.be_u32(at + 4 * size_t(i)));
    }
    return floats;
}

bool CheckRawPose(MapCheck& check) {
    const ByteView map = check.Map();
    if (!map.has(0, kTables)) return check.Refuse("the head runs past the image");
    const RawPoseHead h = ReadHead(map.data());
    if (h.frames == 0) return check.Refuse("no frames");
    if (!map.has(kTables, 8 * u64(h.words))) return check.Refuse("two decoder tables of %u words run past the image", h.words);
    const size_t interp = kTables + 4 * size_t(h.words);
    if (!CheckTable(check, map, kTables, h, "exact") || !CheckTable(check, map, interp, h, "interpolating")) return false;
    for (size_t at : {size_t(kTables), interp}) {
        const u64 floats = TableFloats(map, at, h.words);
        if (floats > h.floats)
            return check.Refuse("the decoders read %llu floats of a frame of %u", static_cast<unsigned long long>(floats),
                                h.floats);
    }
    const size_t frames = interp + 4 * size_t(h.words);
    const u64 frameBytes = 4 * u64(h.floats);
    if (frameBytes && h.frames > (map.size() - frames) / frameBytes)
        return check.Refuse("%u frames of %u floats run past the image", h.frames, h.floats);
    return true;
}

// Resolves both tables into slots kept with the bank.
bool PrepareRawPose(AnimBank& bank, const AnimMemoryMap* map) {
    const u8* m = map->Bytes();
    const RawPoseHead h = ReadHead(m);
    if (h.words == 0) return true;
    auto* slots = static_cast<PoseSlot*>(bank.NewMapData(map, u32(2 * sizeof(PoseSlot) * h.words)));
    if (!slots) {
        Print("AnimationBank %s: no memory for the decoder tables of a raw pose map\n", bank.GetBankName());
        return false;
    }
    for (u32 table = 0; table < 2; ++table) {
        const u8* words = m + kTables + 4 * size_t(h.words) * table;
        PoseSlot* out = slots + size_t(h.words) * table;
        for (u32 i = 0; i < h.words;) {
            const u32 n = load_be_u32(words + 4 * size_t(i));
            out[i++] = {nullptr, nullptr, n};
            for (u32 end = i + n; i < end; ++i) {
                const u32 code = load_be_u32(words + 4 * size_t(i));
                out[i] = {GetKeyDecoder(code), GetKeyInterpDecoder(code), GetKeyDecoderFloats(code)};
            }
        }
    }
    return true;
}

FnAnim* ConstructRawPose(void* block) {
    return new (block) FnRawPoseChannel;
}

} // namespace

const KindOps gRawPoseOps = {u32(sizeof(FnRawPoseChannel)), ConstructRawPose, CheckRawPose, PrepareRawPose};

FnRawPoseChannel::FnRawPoseChannel() : FnCheckedMap(AnimTypeId::RawPoseChannel) {}

void FnRawPoseChannel::SetAnimMemoryMap(const AnimMemoryMap* map) {
    FnCheckedMap::SetAnimMemoryMap(map);
    mpSlots = nullptr;
    if (!mpMap) return;
    const AnimBank* bank = AnimBank::FindByMap(mpMap);
    mpSlots = bank ? bank->GetMapData(mpMap) : nullptr;
    // A map with tables but none resolved was not prepared: nothing to decode with.
    if (!mpSlots && ReadHead(Bytes()).words) FnCheckedMap::SetAnimMemoryMap(nullptr);
}

bool FnRawPoseChannel::GetLength(float& frames) const {
    if (!mpMap) return false;
    frames = float(ReadHead(Bytes()).frames);
    return true;
}

bool FnRawPoseChannel::EvalSQT(float t, float* sqt, const BoneMask* mask) {
    if (!mpMap || !sqt) return false;
    const u8* m = Bytes();
    const RawPoseHead h = ReadHead(m);
    const auto* slots = static_cast<const PoseSlot*>(mpSlots);
    const u8* frames = m + kTables + 8 * size_t(h.words);
    const size_t frameBytes = 4 * size_t(h.floats);
    const float last = float(h.frames - 1);
    const float whole = Trunc(t);
    u32 frame = 0;
    float f = 0.0f;
    if (!(t >= 0.0f)) { // before the first frame, or NaN
        frame = 0;
    } else if (whole >= last) {
        frame = h.frames - 1;
    } else {
        frame = u32(whole);
        f = t - whole;
    }
    if (f == 0.0f || !mInterpolate) {
        KeyCursor at = reinterpret_cast<KeyCursor>(frames + frameBytes * frame);
        for (u32 i = 0, bone = 0; i < h.words; ++bone) {
            float* out = sqt + SQT_FLOATS * size_t(bone) + 4;
            const bool in = InMask(mask, int(bone));
            for (u32 end = i + 1 + slots[i].value, k = ++i; k < end; i = ++k) {
                if (in)
                    slots[k].exact(at, out);
                else
                    at += slots[k].value;
            }
        }
        return true;
    }
    const PoseSlot* interp = slots + h.words;
    KeyCursor a = reinterpret_cast<KeyCursor>(frames + frameBytes * frame);
    KeyCursor b = reinterpret_cast<KeyCursor>(frames + frameBytes * (frame + 1));
    for (u32 i = 0, bone = 0; i < h.words; ++bone) {
        float* out = sqt + SQT_FLOATS * size_t(bone) + 4;
        const bool in = InMask(mask, int(bone));
        const u32 n = interp[i++].value;
        for (const u32 end = i + n; i < end; ++i) {
            if (in) {
                interp[i].interp(f, a, b, out);
            } else {
                a += interp[i].value;
                b += interp[i].value;
            }
        }
    }
    return true;
}

} // namespace PrismAnim
