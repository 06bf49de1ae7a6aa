#pragma once
// Character collision data: the boxes that ride on a character kind's joints for hit tests (a head
// box on the head joint, a chest box on the spine ...), each with a priority and a hit-location
// value. The animated volume poses them on the skeleton every frame.
//
// The file, big-endian, restored in place by the serializer (offsets from the record's start):
//   0 a 16-bit field the game does not interpret, 2 box count n (8 bits), 3 padding,
//   4 n boxes of 76 bytes: 0 full sizes along the three axes (3 floats), 12, 24, 36 the axes
//   (3 floats each), 48 the centre (3 floats), 60 priority (s32), 64 hit-location value (u32),
//   68 offset of the joint name (0 = none), 72 its length without the NUL; a name takes
//   (length + 4) rounded down to 4 bytes, the NUL included.
// The geometry is in the named joint's frame. `size_of(n)` = 76 n + 4.
//
// `Restore` checks the file (the boxes inside it, every name inside it and terminated) and builds
// the native data beside it; a file whose count, offsets or names do not fit is refused with a
// message naming it and the offset, and no data is made. The image must stay in place while the
// data lives (the level repository keeps it). Loaded once per character kind at level load and
// shared read-only. Main thread or the background job thread.

#include "platform/types.h"
#include "source/Character/resource.h"
#include "source/system/serialize.h"
#include "source/volume/box.h"

#include <vector>

namespace Norv {
namespace Character {

class CollisionBox {
public:
    static constexpr u32 kBytes = 76;

    // Half sizes the stored sizes x 0.5, the stored axes and centre (fourth components 1).
    CVolBox GetVolumeBox() const;

    float size[3] = {};
    float axis[3][3] = {};
    float centre[3] = {};
    s32 priority = 0;
    u32 hitLocation = 0;
    const char* name = nullptr; // the joint, terminated inside the image; null when none
    u32 nameLength = 0;
};

class CollisionData : public Resource {
public:
    static constexpr u32 kHeaderBytes = 4;

    static u32 size_of(unsigned char n) { return CollisionBox::kBytes * n + kHeaderBytes; }
    // The data of the image, or empty (with a message naming `name`) when it is refused.
    static Resource::Pointer<CollisionData> Restore(void* image, u32 size, const char* name);

    // Visits the record at `record` (which the caller has started with size_of(count)): the 16-bit
    // field, the count, and each box's words, its name length and its name.
    void DoSerialize(Serialize::Any& s, u8* record);

    u16 GetField() const { return m_field; }
    unsigned int GetCount() const { return unsigned(m_boxes.size()); }
    const CollisionBox& GetBox(unsigned int i) const { return m_boxes[i]; }

private:
    u16 m_field = 0;
    std::vector<CollisionBox> m_boxes;
};

} // namespace Character
} // namespace Norv
