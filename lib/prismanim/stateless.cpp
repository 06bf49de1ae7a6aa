// The stateless key channels (kinds 22, 23) and the pose animation (kind 25): shared bank objects,
// the key search, packed quaternions, quantised vectors and palette cross-fades.

#include "lib/prismanim/stateless.h"

#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/image.h"
#include "lib/prismanim/memorypool.h"
#include "lib/prismanim/quaternion.h"

#include <bit>
#include <new>

namespace PrismAnim {

namespace {

// Stateless rotation map.
constexpr size_t kQTable = 8, kQBones = 12, kQTranslation = 16, kQKeys = 20, kQData = 24;
// Stateless vector map.
constexpr size_t kF3Table = 8, kF3Indices = 12, kF3Keys = 16, kF3Records = 24, kF3RecordBytes = 32;
// Pose animation map.
constexpr size_t kPoseKeys = 4, kPosePalette = 6, kPoseNumbers = 8, kPoseFrames = 12;

struct QLayout {
    u32 keys, animated, constant;
};
// Bytes 22 and 23 hold the animated and constant bone counts, just before the packed keys at 24.
QLayout ReadQ(const u8* m) {
    return {MapU16(m, kQKeys), m[22], m[23]};
}

struct F3Layout {
    u32 keys, animated, constant;
    size_t keyData, constData;
};
// The 32-byte records are followed by 6 bytes per animated vector per key, then the constants on
// the next multiple of 4. With 3 keys and 1 animated vector, the keys start at 56 and end at 74,
// and the constants start at 76.
F3Layout ReadF3(const u8* m) {
    F3Layout l{MapU16(m, kF3Keys), m[18], m[19], 0, 0};
    l.keyData = kF3Records + kF3RecordBytes * size_t(l.animated);
    l.constData = (l.keyData + 6 * size_t(l.keys) * l.animated + 3) & ~size_t(3);
    return l;
}

// The rotation is floats 4 to 7 of a bone's 12, so bone 2 is written at floats 28 to 31.
void PutQuat(float* sqt, u32 bone, const COORD4& q) {
    float* r = sqt + SQT_FLOATS * size_t(bone) + 4;
    r[0] = q.x;
    r[1] = q.y;
    r[2] = q.z;
    r[3] = q.w;
}

COORD4 PackedQuat(const u8* p) {
    return {UnpackQuatWord(load_be_u16(p)), UnpackQuatWord(load_be_u16(p + 2)), UnpackQuatWord(load_be_u16(p + 4)),
            UnpackQuatWord(load_be_u16(p + 6))};
}

// --- checks ---------------------------------------------------------------------------------------

// A table of `count` u16 frames (from key `firstKey`, key 0 lying at frame 0) strictly increasing.
bool CheckFrames(MapCheck& check, u32 word, u32 count, u32 firstKey, bool nullable, const char* what) {
    size_t at = 0;
    if (!check.Pointer(word, 2 * u64(count), what, at, nullable)) return false;
    // A missing table is accepted where allowed; FindKey then takes key k to lie at frame k.
    if (at == MapCheck::kNull) return true;
    const ByteView& image = check.Image();
    u32 before = 0;
    for (u32 i = 0; i < count; ++i) {
        const u32 frame = image.be_u16(at + 2 * size_t(i));
        // When the table starts at key 1, its first entry must exceed 0, the frame of the unstored
        // key 0. When it starts at key 0, the first entry may be anything. Strict growth keeps the
        // frame differences used as divisors in FindKey and EvalPose above zero.
        if ((i > 0 || firstKey > 0) && frame <= before)
            return check.Refuse("%s: key %u at frame %u does not follow frame %u", what, firstKey + i, frame, before);
        before = frame;
    }
    return true;
}

bool CheckStatelessF3(MapCheck& check) {
    const ByteView map = check.Map();
    if (!map.has(0, kF3Records)) return check.Refuse("the head runs past the image");
    const F3Layout l = ReadF3(map.data());
    if (l.keys == 0) return check.Refuse("no keys");
    // Key 0 has no entry, so the table is one shorter than the key count.
    if (!CheckFrames(check, map.be_u32(kF3Table), l.keys - 1, 1, true, "key frames")) return false;
    size_t at = 0;
    const u32 vectors = l.animated + l.constant;
    // The indices list the animated vectors first and the constants after them; the address may be
    // null only when there are neither.
    if (!check.Pointer(map.be_u32(kF3Indices), 2 * u64(vectors), "output indices", at, vectors == 0)) return false;
    for (u32 i = 0; i < vectors; ++i)
        if (!check.Output(check.Image().be_u16(at + 2 * size_t(i)), 3, "output index")) return false;
    if (!map.has(0, l.constData + 12 * u64(l.constant)))
        return check.Refuse("%u keys of %u vectors and %u constants run past the image", l.keys, l.animated,
                            l.constant);
    return true;
}

bool CheckStatelessQ(MapCheck& check) {
    const ByteView map = check.Map();
    const ByteView& image = check.Image();
    if (!map.has(0, kQData)) return check.Refuse("the head runs past the image");
    const QLayout l = ReadQ(map.data());
    if (l.keys == 0) return check.Refuse("no keys");
    if (!CheckFrames(check, map.be_u32(kQTable), l.keys - 1, 1, true, "key frames")) return false;
    size_t at = 0;
    const u32 bones = l.animated + l.constant;
    if (!check.Pointer(map.be_u32(kQBones), bones, "bone indices", at, bones == 0)) return false;
    for (u32 i = 0; i < bones; ++i)
        if (!check.Bone(image.byte(at + i), "bone")) return false;
    // Eight bytes per packed rotation: one for each animated bone at each key, then one for each
    // constant bone.
    if (!map.has(kQData, 8 * (u64(l.keys) * l.animated + l.constant)))
        return check.Refuse("%u keys of %u bones and %u constants run past the image", l.keys, l.animated,
                            l.constant);
    const u32 translation = map.be_u32(kQTranslation);
    // The translation channel is optional.
    if (translation == 0) return true;
    if (!check.Child(translation, "translation channel")) return false;
    AddressToOffset(image, translation, 4, at);
    // The kind matters because SetAnimMemoryMap later casts the child's object to FnStatelessF3.
    if (image.be_u16(at) != AnimTypeId::StatelessF3) return check.Refuse("the translation channel is of kind %u", image.be_u16(at));
    const u32 keys = image.be_u16(at + kF3Keys);
    // The rotation channel passes its own key number to the child, so the child needs at least as
    // many keys. Extra ones are allowed.
    if (keys < l.keys) return check.Refuse("the translation channel has %u keys, fewer than %u", keys, l.keys);
    return true;
}

bool CheckPoseAnim(MapCheck& check) {
    const ByteView map = check.Map();
    const u32 keys = map.be_u16(kPoseKeys);
    const u32 numbers = map.be_u32(kPoseNumbers), frames = map.be_u32(kPoseFrames);
    // One ok() after the reads covers all of them; the palette byte at 6 lies between the fields
    // read.
    if (!map.ok()) return check.Refuse("the head runs past the image");
    if (keys == 0) return check.Refuse("no keys");
    size_t at = 0;
    // Unlike the stateless maps, this table has an entry for key 0 and may not be null, since
    // EvalPose reads it without asking.
    return check.Pointer(numbers, keys, "pose numbers", at) && CheckFrames(check, frames, keys, 0, false, "key frames");
}

FnAnim* ConstructQ(void* block) {
    return new (block) FnStatelessQ;
}
FnAnim* ConstructF3(void* block) {
    return new (block) FnStatelessF3;
}
FnAnim* ConstructPose(void* block) {
    return new (block) FnPoseAnim;
}

// The rotation channel's translation map is prepared with it (its shared object is what the
// rotation channel binds).
bool PrepareQ(AnimBank&, const AnimMemoryMap* map) {
    const u8* child = MapPointer(map->Bytes(), kQTranslation);
    // Having no translation map counts as success.
    return !child ||
           MemoryPoolManager::gMemoryManager->InitAnimMemoryMapAux(reinterpret_cast<const AnimMemoryMap*>(child));
}

} // namespace

// Of the three kinds only the rotation channel has a prepare step, because only it refers to
// another map.
const KindOps gStatelessQOps = {u32(sizeof(FnStatelessQ)), ConstructQ, CheckStatelessQ, PrepareQ};
const KindOps gStatelessF3Ops = {u32(sizeof(FnStatelessF3)), ConstructF3, CheckStatelessF3, nullptr};
const KindOps gPoseAnimOps = {u32(sizeof(FnPoseAnim)), ConstructPose, CheckPoseAnim, nullptr};

// Moves the sign to bit 31 and the other 15 bits to bits 15 to 29 of an IEEE float. Bit 30 stays
// 0, which keeps magnitudes below 2. 0x7F00 becomes 0x3F800000, that is 1.0, and 0xFF00 becomes
// -1.0.
float UnpackQuatWord(u16 w) {
    return std::bit_cast<float>(u32(w & 0x8000u) << 16 | u32(w & 0x7FFFu) << 15);
}

// --- shared ---------------------------------------------------------------------------------------

void FnStatelessBase::UseFPS(bool on) {
    mUseFPS = on ? 1 : 0;
    // The rate is looked up only while it is still 0, so one already set survives switching the
    // option off and on.
    if (on && mFrameRate == 0) mFrameRate = AttributeBlock::GetFrameRate(GetAttributes());
}

const AttributeBlock* FnStatelessBase::GetAttributes() const {
    return mpMap ? reinterpret_cast<const AttributeBlock*>(MapPointer(Bytes(), 4)) : nullptr;
}

bool FnStatelessBase::GetLength(float& frames) const {
    const u8* m = Bytes();
    if (!m) return false;
    const u32 keys = MapU16(m, mKeysAt);
    const u8* table = MapPointer(m, mTableAt);
    // The last key's frame sits at keys - 2 because key 0 is not stored, and the length is one
    // more than that frame: key frames 5, 9 and 20 give 21. Without a table there is one key per
    // frame, so the key count is the length.
    frames = table && keys > 1 ? float(u32(load_be_u16(table + 2 * size_t(keys - 2))) + 1) : float(keys);
    return true;
}

// Turns a time into a key, the fraction towards the next key and whether blending is needed. The
// caller must have checked that a map is bound, and CheckFrames and the key check must have
// passed.
FnStatelessBase::Key FnStatelessBase::FindKey(float t) {
    const u8* m = Bytes();
    const u32 keys = MapU16(m, mKeysAt);
    const u8* table = MapPointer(m, mTableAt);
    if (t != t) t = 0.0f;
    // Keys lie on whole frames, so the search compares the truncated time while the fraction uses
    // t itself.
    const float a = Trunc(t);
    Key key{0, 0.0f, false};
    float keyFrame = 0.0f;
    if (table && keys > 1) {
        // The k - 1 accounts for key 0, so this must not be called with k = 0.
        auto frame = [table](u32 k) { return float(load_be_u16(table + 2 * size_t(k - 1))); };
        // Before the first stored frame the segment runs from key 0 at frame 0: with key 1 at
        // frame 5, t = 2.5 gives a fraction of 0.5.
        if (a < frame(1)) {
            key.frac = t == 0.0f ? 0.0f : t / frame(1);
        } else {
            // The hint may come from another map or from EvalSQTfast, so it is brought into 1 to
            // keys - 1 before it is used.
            u32 k = mKeyHint < 1 ? 1 : mKeyHint > keys - 1 ? keys - 1 : mKeyHint;
            // Walks back and then forward to the last key at or before t. With frames 5, 9 and 20,
            // t = 12 gives key 2 and a fraction of 3 / 11.
            while (k > 1 && frame(k) > a)
                --k;
            while (k + 1 < keys && frame(k + 1) <= a)
                ++k;
            key.key = k;
            keyFrame = frame(k);
            if (k + 1 < keys && t != keyFrame) key.frac = (t - keyFrame) / (frame(k + 1) - keyFrame);
        }
    } else if (!table) {
        // Without a table the frame number is the key number, held to the keys there are. The
        // comparisons come before the conversion so that only an in-range value is converted.
        key.key = a <= 0.0f ? 0 : a >= float(keys - 1) ? keys - 1 : u32(a);
        keyFrame = float(key.key);
        key.frac = t - a;
    }
    // Off exactly on a key and at the last key, so the evaluators can read key + 1 without
    // checking it again.
    key.interpolate = t != keyFrame && key.key + 1 < keys;
    mKeyHint = u16(key.key);
    return key;
}

// --- rotations ------------------------------------------------------------------------------------

FnStatelessQ::FnStatelessQ() : FnStatelessBase(AnimTypeId::StatelessQ, kQKeys, kQTable) {}

void FnStatelessQ::SetAnimMemoryMap(const AnimMemoryMap* map) {
    FnStatelessBase::SetAnimMemoryMap(map);
    // Cleared before the early return, or a map without a translation would go on driving the
    // previous map's child.
    mpTranslation = nullptr;
    const u8* m = Bytes();
    const u8* child = m ? MapPointer(m, kQTranslation) : nullptr;
    if (!child) return;
    const auto* childMap = reinterpret_cast<const AnimMemoryMap*>(child);
    // The child is the bank's shared object, not one made or owned here. If it is not found, the
    // channel evaluates rotations alone.
    const AnimBank* bank = AnimBank::FindByMap(childMap);
    FnAnimMemoryMap* object = bank ? bank->GetBankObject(childMap) : nullptr;
    if (object && object->GetType() == AnimTypeId::StatelessF3) {
        // The shared object is bound to the map here because EvalSQTfast does nothing without one.
        object->SetAnimMemoryMap(childMap);
        mpTranslation = static_cast<FnStatelessF3*>(object);
    }
}

bool FnStatelessBase::EvalSQT(float t, float* sqt, const BoneMask* mask) {
    // EvalSQTMask does not test for a map or an output, so both are tested before it is called.
    if (!mpMap || !sqt) return false;
    const Key key = FindKey(Frames(t));
    EvalSQTMask(sqt, mask, key.interpolate, key.key, key.frac);
    return true;
}

void FnStatelessQ::EvalSQTMask(float* sqt, const BoneMask* mask, bool interpolate, u32 key, float frac) {
    const u8* m = Bytes();
    const QLayout l = ReadQ(m);
    const u8* bones = MapPointer(m, kQBones);
    const u8* data = m + kQData;
    // Evaluating without a mask keeps the earlier pointer.
    if (mask) mpLastMask = mask;
    // All animated bones of one key lie together, so the same bone at the next key is this many
    // bytes on. With 3 animated bones, bone entry 1 of key 2 is at 2 x 24 + 8 = 56.
    const size_t keyBytes = 8 * size_t(l.animated);
    for (u32 i = 0; i < l.animated; ++i) {
        if (!InMask(mask, bones[i])) continue;
        const u8* a = data + keyBytes * key + 8 * size_t(i);
        const COORD4 q = PackedQuat(a);
        PutQuat(sqt, bones[i], interpolate ? QuatLerp(q, PackedQuat(a + keyBytes), frac) : q);
    }
    const u8* constants = data + keyBytes * l.keys;
    // Constant rotations follow the last key, and their bone numbers follow the animated ones in
    // the same table.
    for (u32 j = 0; j < l.constant; ++j)
        if (InMask(mask, bones[l.animated + j])) PutQuat(sqt, bones[l.animated + j], PackedQuat(constants + 8 * size_t(j)));
    // The child gets the key and fraction already found, which saves a second search and keeps
    // translations in step with rotations.
    if (mpTranslation) mpTranslation->EvalSQTfast(sqt, mask, interpolate, key, frac);
}

bool FnStatelessQ::GetAnimatedBonesAux(BoneMask* mask, int& count, int& lowest, int& highest) {
    const u8* m = Bytes();
    if (!m || !mask) return false;
    const u8* bones = MapPointer(m, kQBones);
    // Only animated bones are reported, not constant ones. The test before the decrement ends the
    // unsigned countdown at 0, even for an empty list.
    for (u32 i = ReadQ(m).animated; i-- > 0;)
        AddAnimatedBone(mask, bones[i], count, lowest, highest);
    if (mpTranslation) mpTranslation->GetAnimatedBonesAux(mask, count, lowest, highest);
    return true;
}

// --- vectors --------------------------------------------------------------------------------------

FnStatelessF3::FnStatelessF3() : FnStatelessBase(AnimTypeId::StatelessF3, kF3Keys, kF3Table) {}

u32 FnStatelessF3::GetNumKeys() const {
    return mpMap ? MapU16(Bytes(), kF3Keys) : 0;
}

void FnStatelessF3::EvalSQTfast(float* sqt, const BoneMask* mask, bool interpolate, u32 key, float frac) {
    if (!mpMap) return;
    // Recorded as if this channel had searched, so a later FindKey of its own starts close by.
    mKeyHint = u16(key);
    EvalSQTMask(sqt, mask, interpolate, key, frac);
}

void FnStatelessF3::EvalSQTMask(float* sqt, const BoneMask* mask, bool interpolate, u32 key, float frac) {
    const u8* m = Bytes();
    const F3Layout l = ReadF3(m);
    const u8* indices = MapPointer(m, kF3Indices);
    if (mask) mpLastMask = mask;
    // Keys past this channel's own (a rotation channel with fewer keys never asks) hold the last.
    if (key >= l.keys) {
        // Interpolation is turned off too, as the last key has none after it to read.
        key = l.keys - 1;
        interpolate = false;
    }
    const size_t keyBytes = 6 * size_t(l.animated);
    for (u32 v = 0; v < l.animated; ++v) {
        const u32 index = load_be_u16(indices + 2 * size_t(v));
        // The index counts floats over the whole pose, so dividing by 12 gives the bone the mask
        // is asked about: index 32 is float 8 of bone 2.
        if (!InMask(mask, int(index / SQT_FLOATS))) continue;
        // Each component has its own scale, the three of them starting at byte 16 of the vector's
        // record.
        const u8* scales = m + kF3Records + kF3RecordBytes * size_t(v) + 16;
        const u8* a = m + l.keyData + keyBytes * key + 6 * size_t(v);
        for (u32 c = 0; c < 3; ++c) {
            const float scale = load_be_f32(scales + 4 * c);
            // The stored word is signed: 0xFF9C is -100, which a scale of 0.01 turns into -1.0.
            float value = scale * float(s16(load_be_u16(a + 2 * c)));
            if (interpolate) value += frac * (scale * float(s16(load_be_u16(a + keyBytes + 2 * c))) - value);
            sqt[index + c] = value;
        }
    }
    for (u32 j = 0; j < l.constant; ++j) {
        const u32 index = load_be_u16(indices + 2 * size_t(l.animated + j));
        if (!InMask(mask, int(index / SQT_FLOATS))) continue;
        // Constants are stored as full floats and take no scale.
        for (u32 c = 0; c < 3; ++c)
            sqt[index + c] = load_be_f32(m + l.constData + 12 * size_t(j) + 4 * c);
    }
}

bool FnStatelessF3::GetAnimatedBonesAux(BoneMask* mask, int& count, int& lowest, int& highest) {
    const u8* m = Bytes();
    if (!m || !mask) return false;
    const u8* indices = MapPointer(m, kF3Indices);
    for (u32 v = ReadF3(m).animated; v-- > 0;)
        AddAnimatedBone(mask, int(load_be_u16(indices + 2 * size_t(v)) / SQT_FLOATS), count, lowest, highest);
    return true;
}

// --- pose animation -------------------------------------------------------------------------------

FnPoseAnim::FnPoseAnim() : FnCheckedMap(AnimTypeId::PoseAnim) {}

bool FnPoseAnim::GetLength(float& frames) const {
    // A pose animation reports a length of 0 and succeeds even with no map bound.
    frames = 0.0f;
    return true;
}

bool FnPoseAnim::EvalPose(float t, const PosePaletteBank* bank, float* out) {
    const u8* m = Bytes();
    if (!m || !bank || !out) return false;
    const u32 keys = MapU16(m, kPoseKeys);
    const u8* numbers = MapPointer(m, kPoseNumbers);
    const u8* table = MapPointer(m, kPoseFrames);
    // Key 0 has its own entry here, so there is no k - 1 as in FindKey.
    auto frame = [table](u32 k) { return float(load_be_u16(table + 2 * size_t(k))); };

    u32 k = 0;
    bool interpolate = false;
    float f = 0.0f;
    // Times outside the keys hold the first or last pose, and NaN takes the first. A single key is
    // always settled by these two tests, so keys - 2 below cannot wrap.
    if (t != t || t <= frame(0)) {
        k = 0;
    } else if (t >= frame(keys - 1)) {
        k = keys - 1;
    } else {
        const float a = Trunc(t);
        k = mKeyHint > keys - 2 ? keys - 2 : mKeyHint;
        while (k > 0 && frame(k) > a)
            --k;
        // Stops at keys - 2 so that k + 1 is a real key for the blend.
        while (k + 2 < keys && frame(k + 1) <= a)
            ++k;
        interpolate = t != frame(k);
        if (interpolate) f = (t - frame(k)) / (frame(k + 1) - frame(k));
    }
    mKeyHint = u16(k);

    const u32 paletteIndex = m[kPosePalette];
    // The palette arrives with the call rather than with the map, so its ranges are checked at
    // evaluation, not in CheckPoseAnim.
    if (!bank->palettes || paletteIndex >= bank->numPalettes) return false;
    const PosePalette& palette = bank->palettes[paletteIndex];
    // Without interpolation both numbers are the same pose, so the range test below never reads
    // past the last key.
    const u32 poseA = numbers[k], poseB = numbers[interpolate ? k + 1 : k];
    if (poseA >= palette.numPoses || poseB >= palette.numPoses || !palette.poses || !palette.indices) return false;
    const u32 entries = u32(palette.numQuats) + palette.numVectors;
    // Every index is tested before anything is written, so a refusal leaves the output untouched.
    // Vectors are held to 4 floats as well, though they write 3.
    for (u32 e = 0; e < entries; ++e)
        if (u32(palette.indices[e]) + 4 > u32(POSE_FLOATS)) return false;

    // A pose is 4 floats per entry, quaternions first and then vectors: with 5 entries, pose 2
    // starts at float 40.
    const float* a = palette.poses + 4 * size_t(entries) * poseA;
    const float* b = palette.poses + 4 * size_t(entries) * poseB;
    // Eases the blend so that its rate is 0 at both keys. With keys at 20 and 40, t = 25 gives f =
    // 0.25 and s = 0.15625.
    const float s = f * f * (3.0f - 2.0f * f);
    for (u32 v = palette.numQuats; v < entries; ++v) {
        float* o = out + palette.indices[v];
        for (u32 c = 0; c < 3; ++c)
            o[c] = interpolate ? a[4 * v + c] + s * (b[4 * v + c] - a[4 * v + c]) : a[4 * v + c];
    }
    for (u32 q = 0; q < palette.numQuats; ++q) {
        COORD4 qa{a[4 * q], a[4 * q + 1], a[4 * q + 2], a[4 * q + 3]};
        if (interpolate) {
            COORD4 qb{b[4 * q], b[4 * q + 1], b[4 * q + 2], b[4 * q + 3]};
            // A quaternion and its negative are the same rotation; flipping one when the dot
            // product is not positive makes the blend take the shorter way round.
            if (qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w <= 0.0f) qb = {-qb.x, -qb.y, -qb.z, -qb.w};
            qa = QuatLerp(qa, qb, s);
            // A linear blend of unit quaternions comes out shorter than 1, so the length is
            // restored. A pose that needs no blend is copied as stored.
            QuatNormalise(qa);
        }
        float* o = out + palette.indices[q];
        o[0] = qa.x;
        o[1] = qa.y;
        o[2] = qa.z;
        o[3] = qa.w;
    }
    return true;
}

} // namespace PrismAnim
