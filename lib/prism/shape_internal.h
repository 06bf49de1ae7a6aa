#pragma once
// Shape-file arithmetic shared by the operations, the creation and the checks (private to the
// library). Sizes are computed in 64 bits so that no stored side or level count can overflow them.

#include "lib/prism/shape.h"

namespace PrismInternal::shape {

inline s32 ChainOffset(const SHAPE* entry) {
    const s32 v = static_cast<s32>(load_be_u24(entry->next));
    return v & 0x800000 ? v - 0x1000000 : v;
}
inline void SetChainOffset(SHAPE* entry, s32 offset) {
    store_be_u24(entry->next, static_cast<u32>(offset) & 0xFFFFFFu);
}
inline bool FitsChainOffset(s64 offset) {
    return offset >= -0x800000 && offset <= 0x7FFFFF;
}

// Up to the next multiple of 32 (levels and palettes start on 32-byte boundaries).
inline u64 Round32(u64 v) {
    return (v + 31) & ~u64(31);
}

inline int Bits(int kind) {
    return shapetypetobpp[kind & 0x7F];
}
inline unsigned ExtraLevels(const SHAPE* entry) {
    return (entry->flags.get() >> SHAPE_LEVELSHIFT) & 15u;
}

// Bytes of one tiled level of w x h texels at `bits` per texel (0 for other bit counts).
u64 TiledLevelBytes(int bits, s64 w, s64 h);
// Texel bytes of the levels 0..extraLevels (linear: each level on a 32-byte boundary, sides clamped
// to 1 and rounded up to 8 for kind 30; tiled: (w >> i) x (h >> i) back to back). With `stopAtOne` a
// linear sum ends after the first 1 x 1 level.
u64 DataBytes(int kind, s64 width, s64 height, u64 extraLevels, bool swizzled, bool stopAtOne = false);

// Bytes of the attachment kinds ('p', '|', 'o', 'i') read from a trusted entry; -1 for other kinds.
s64 AttachmentBytes(const SHAPE* entry);

} // namespace PrismInternal::shape
