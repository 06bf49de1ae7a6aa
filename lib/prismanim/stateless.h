#pragma once
// The bank's own animations: one shared native object per map, made when the bank is prepared and
// handed out by every request (`AnimBank::NewFnAnim`); deleting one through the manager leaves it
// in place. Their only mutable state is the index of the last key used, a search hint shared by
// every user.
//
//   FnStatelessQ (22)  rotations at key frames. Map: attributes (4), key-frame table or null (8),
//                      u8 bone indices (12: A animated, then C constant), the translation channel's
//                      map or null (16), u16 K (20), u8 A (22), u8 C (23); keys from 24: K x A
//                      quaternions of four packed words (a word w is the float of bit pattern
//                      ((w & 0x8000) << 16) | ((w & 0x7FFF) << 15)), then C constant ones.
//                      Interpolation is linear and not renormalised. The translation channel (an
//                      FnStatelessF3 of the same bank) is evaluated with the same key and fraction.
//   FnStatelessF3 (23) float triples at key frames. Map: attributes (4), key-frame table (8), u16
//                      pose-array indices (12: V animated, then C constant), u16 K (16), u8 V (18),
//                      u8 C (19); from 24 V records of 32 bytes (three float scales at 16-27); then
//                      K x V triples of s16 (value = scale x s16); then, 4-aligned, C float triples.
//   FnPoseAnim (25)    whole poses from a caller's palette. Map: u16 K (4), u8 palette (6), K u8
//                      pose numbers (pointer at 8), K u16 key frames (pointer at 12). Between keys
//                      the poses cross-fade with the ease f^2 (3 - 2f): vectors linearly,
//                      quaternions along the shorter arc, normalised.
//
// A key-frame table holds the frames of keys 1 to K - 1 (key 0 is at frame 0); without one key k
// lies at frame k. Times are frames, or seconds after `UseFPS(true)` (scaled by the frame rate of
// attribute 1; `GetLength` stays in frames). A mask leaves the bones outside it untouched.
//
// The bank refuses maps with no keys, key frames that are not strictly increasing, bone or pose
// indices past a pose, a translation channel that is not a stateless vector map with at least as
// many keys, and tables that run past the image. `EvalPose` answers false, writing nothing, for a
// palette or pose number the caller's bank does not have. Main thread.

#include "lib/prismanim/mapread.h"

namespace PrismAnim {

// One palette of poses, built by the caller: each pose is numQuats quaternions (x, y, z, w) and
// then numVectors vectors (x, y, z and a padding float), 4 floats each; `indices` holds the pose
// float index each entry is written to, quaternions first.
struct PosePalette {
    const float* poses;
    const u16* indices;
    u8 numQuats;
    u8 numVectors;
    u32 numPoses;
};

// The caller's palettes, indexed by a pose animation's palette number.
struct PosePaletteBank {
    const PosePalette* palettes;
    u32 numPalettes;
};

class FnStatelessF3;

// What the stateless channels share: the key search and the frame-rate switch.
class FnStatelessBase : public FnCheckedMap {
public:
    void Eval(float, float t1, float* out) override { EvalSQT(t1, out, nullptr); }
    // The key at t (frames or seconds), then EvalSQTMask.
    bool EvalSQT(float t, float* sqt, const BoneMask* mask) override;
    // Evaluation at a key found by FindKey.
    virtual void EvalSQTMask(float* sqt, const BoneMask* mask, bool interpolate, u32 key, float frac) = 0;
    void UseFPS(bool on) override;
    bool GetLength(float& frames) const override;
    const AttributeBlock* GetAttributes() const override;
    bool GetAnimatedBones(BoneMask* mask, int& count, int& lowest, int& highest) override {
        return CollectAnimatedBones(mask, count, lowest, highest);
    }

    // The key at or before t (frames) and the fraction toward the next; the hint moves there.
    // Interpolate when t is not on the key's frame and a next key exists.
    struct Key {
        u32 key;
        float frac;
        bool interpolate;
    };
    Key FindKey(float t);
    u16 GetKeyHint() const { return mKeyHint; }

protected:
    FnStatelessBase(AnimTypeId::Type type, size_t keysAt, size_t tableAt) : FnCheckedMap(type), mKeysAt(keysAt), mTableAt(tableAt) {}
    float Frames(float t) const { return mUseFPS ? t * float(mFrameRate) : t; }

    u16 mKeyHint = 0;
    u8 mUseFPS = 0;
    u8 mFrameRate = 0;
    const BoneMask* mpLastMask = nullptr;

private:
    size_t mKeysAt;  // the u16 key count
    size_t mTableAt; // the key-frame table pointer
};

class FnStatelessQ : public FnStatelessBase {
public:
    FnStatelessQ();

    bool GetAnimatedBonesAux(BoneMask* mask, int& count, int& lowest, int& highest) override;
    // Binds the map and its translation channel.
    void SetAnimMemoryMap(const AnimMemoryMap* map) override;

    // Rotations at the key, then the translation channel at the same key and fraction.
    void EvalSQTMask(float* sqt, const BoneMask* mask, bool interpolate, u32 key, float frac) override;
    FnStatelessF3* GetTranslation() const { return mpTranslation; }

private:
    FnStatelessF3* mpTranslation = nullptr;
};

class FnStatelessF3 : public FnStatelessBase {
public:
    FnStatelessF3();

    bool GetAnimatedBonesAux(BoneMask* mask, int& count, int& lowest, int& highest) override;

    void EvalSQTMask(float* sqt, const BoneMask* mask, bool interpolate, u32 key, float frac) override;
    // Evaluation at the key and fraction a rotation channel found; the key becomes the hint.
    void EvalSQTfast(float* sqt, const BoneMask* mask, bool interpolate, u32 key, float frac);
    u32 GetNumKeys() const;
};

class FnPoseAnim : public FnCheckedMap {
public:
    FnPoseAnim();

    bool EvalPose(float t, const PosePaletteBank* bank, float* out) override;
    bool GetLength(float& frames) const override;
    u16 GetKeyHint() const { return mKeyHint; }

private:
    u16 mKeyHint = 0;
};

// The float of a packed 16-bit quaternion component.
float UnpackQuatWord(u16 w);

} // namespace PrismAnim
