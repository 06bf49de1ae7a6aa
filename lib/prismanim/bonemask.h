#pragma once
// PrismAnim::BoneMask: one bit per bone for 256 bones; bone i is bit (i & 31) of word (i >> 5).
// Every pose operation that takes a `const BoneMask*` treats a null mask as all bones (`InMask`).
// Bones outside 0-255 are never in a mask: `SetBone` ignores them and `Test` answers false, so an
// index from data can never reach past the eight words. Plain value type, any thread.

#include "platform/types.h"

#include <type_traits>

namespace PrismAnim {

class BoneMask {
public:
    static constexpr int kBones = 256;
    static constexpr int kWords = kBones / 32;

    // Every bit set (all) or none.
    explicit BoneMask(bool all = false) { SetAll(all); }
    BoneMask(const BoneMask&) = default;
    BoneMask& operator=(const BoneMask&) = default;

    void SetAll(bool all) {
        for (u32& w : mBits)
            w = all ? 0xFFFFFFFFu : 0u;
    }
    void SetBone(int bone, bool on) {
        if (bone < 0 || bone >= kBones) return;
        const u32 bit = 1u << (bone & 31);
        if (on)
            mBits[bone >> 5] |= bit;
        else
            mBits[bone >> 5] &= ~bit;
    }
    bool Test(int bone) const {
        return bone >= 0 && bone < kBones && (mBits[bone >> 5] >> (bone & 31) & 1u) != 0;
    }

    // The complement of all 256 bits.
    BoneMask operator~() const {
        BoneMask r;
        for (int i = 0; i < kWords; ++i)
            r.mBits[i] = ~mBits[i];
        return r;
    }
    bool operator==(const BoneMask& o) const {
        for (int i = 0; i < kWords; ++i)
            if (mBits[i] != o.mBits[i]) return false;
        return true;
    }
    bool operator!=(const BoneMask& o) const { return !(*this == o); }

    u32 Word(int i) const { return mBits[i]; }

private:
    u32 mBits[kWords];
};
static_assert(sizeof(BoneMask) == 32);

// A null mask holds every bone.
inline bool InMask(const BoneMask* mask, int bone) {
    return mask == nullptr || mask->Test(bone);
}

// Loops over bones compiled once with a mask and once without, so that the common unmasked pass
// tests nothing per bone: `WithMask(mask, [&](auto m) { ... Selected(m, mask, bone) ... })`.
using Masked = std::true_type;
using Unmasked = std::false_type;

template <typename Loop> inline auto WithMask(const BoneMask* mask, Loop loop) {
    return mask ? loop(Masked{}) : loop(Unmasked{});
}

// Always true without a mask; the bone's bit with one (the mask is then not null).
template <typename M> inline bool Selected(M, const BoneMask* mask, int bone) {
    if constexpr (M::value)
        return mask->Test(bone);
    else
        return true;
}

} // namespace PrismAnim
