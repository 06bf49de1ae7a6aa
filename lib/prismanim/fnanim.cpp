// FnAnim's shared helpers, attribute blocks.

#include "lib/prismanim/fnanim.h"

#include "platform/bytes.h"

namespace PrismAnim {

// Collects the bones an animation moves into a mask with a count and range, and looks up
// attributes in big-endian blocks. `CollectAnimatedBones` resets the mask and count before the
// kind's own `GetAnimatedBonesAux` adds to them.
s32 FnAnim::gReverseDeltaSumEnabled = 1;

bool FnAnim::CollectAnimatedBones(BoneMask* mask, int& count, int& lowest, int& highest) {
    if (!mask) return false;
    mask->SetAll(false);
    // The range is not reset, so it means something only when the count ends above 0.
    count = 0;
    return GetAnimatedBonesAux(mask, count, lowest, highest);
}

void FnAnim::AddAnimatedBone(BoneMask* mask, int bone, int& count, int& lowest, int& highest) {
    // A bone already in the mask is skipped, so it counts once.
    if (bone < 0 || bone >= BoneMask::kBones || mask->Test(bone)) return;
    mask->SetBone(bone, true);
    if (count == 0) {
        lowest = bone;
        highest = bone;
    } else if (bone < lowest) {
        lowest = bone;
    } else if (bone > highest) {
        highest = bone;
    }
    ++count;
}

u32 AttributeBlock::GetCount() const {
    return load_be_u32(mCount);
}

bool AttributeBlock::GetAttribute(AttributeId id, u32& value) const {
    const u8* entries = mCount + 4;
    u32 lo = 0, hi = GetCount();
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        const u16 at = load_be_u16(entries + 8 * mid);
        if (at == id) {
            value = load_be_u32(entries + 8 * mid + 4);
            return true;
        }
        if (at < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

u8 AttributeBlock::GetFrameRate(const AttributeBlock* block) {
    u32 value = 0;
    if (!block || !block->GetAttribute(ATTRIBUTE_FRAME_RATE, value)) return 0;
    // A value of 0x1E000000 gives 30.
    return u8(value >> 24);
}

} // namespace PrismAnim
