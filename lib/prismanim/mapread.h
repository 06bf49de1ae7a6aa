#pragma once
// Reading an accepted map in place: big-endian fields at offsets from the map's start, pointer
// words followed to the bytes they name, and the binding every kind read this way uses (a map is
// bound only when it is of the object's kind and a live bank accepted it, so everything read
// afterwards lies inside the image the bank checked). Main thread.

#include "lib/prismanim/animbank.h"
#include "lib/prismanim/fnanim.h"
#include "platform/bytes.h"

#include <cmath>

namespace PrismAnim {

inline u16 MapU16(const u8* map, size_t at) {
    return load_be_u16(map + at);
}
inline u32 MapU32(const u8* map, size_t at) {
    return load_be_u32(map + at);
}
inline float MapF32(const u8* map, size_t at) {
    return load_be_f32(map + at);
}
// The bytes a pointer word of an accepted map names (null for a null word).
inline const u8* MapPointer(const u8* map, size_t at) {
    const u32 word = load_be_u32(map + at);
    return word ? ptr32<const u8>::from_word(word).get() : nullptr;
}

// An animation bound only to accepted maps of its own kind.
class FnCheckedMap : public FnAnimMemoryMap {
public:
    void SetAnimMemoryMap(const AnimMemoryMap* map) override {
        FnAnimMemoryMap::SetAnimMemoryMap(map && map->GetType() == GetType() && AnimBank::IsAccepted(map) ? map
                                                                                                          : nullptr);
    }

protected:
    explicit FnCheckedMap(AnimTypeId::Type type) : FnAnimMemoryMap(type) {}
    const u8* Bytes() const { return mpMap ? mpMap->Bytes() : nullptr; }
};

// t truncated toward zero as a float (NaN stays NaN).
inline float Trunc(float t) {
    return std::trunc(t);
}

} // namespace PrismAnim
