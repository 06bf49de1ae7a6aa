// Character collision data: restoring the boxes and their names, and the box volumes.
#include "source/Character/collisiondata.h"
#include "source/system/tlt.h"

#include "platform/bytes.h"
#include "source/system/debugmsg.h"

#include <new>

namespace Norv {
namespace Character {

// Decodes a big-endian collision image into native boxes and hands each out as a volume. Restore
// starts the record on a stream and DoSerialize reads it; the stream remembers a failure, and
// Restore then answers empty instead of half-filled data. Names are not copied: a box points at
// its text inside the image.
CVolBox CollisionBox::GetVolumeBox() const {
    CVolBox box;
    for (int i = 0; i < 3; ++i) {
        box.SetHalfSize(i, size[i] * 0.5f);
        box.SetAxis(i, CVector3(axis[i][0], axis[i][1], axis[i][2]));
    }
    box.SetCenter(CVector3(centre[0], centre[1], centre[2]));
    return box;
}

Resource::Pointer<CollisionData> CollisionData::Restore(void* image, u32 size, const char* name) {
    Serialize::Graph graph; // no serializable records: only the extents are kept
    Serialize::In in(image, size, graph, name);
    if (!image || size < kHeaderBytes) {
        in.fail("the collision data at offset 0x0 needs %u bytes, the file has %u", kHeaderBytes, size);
        return {};
    }
    u8* record = static_cast<u8*>(image);
    // The count byte sets the record's length: 2 boxes need 76 x 2 + 4 = 156 bytes. The size test
    // above has to come first, because this byte lies in the header.
    in.start(record, size_of(record[2]), 4);
    Resource::Pointer<CollisionData> data(new (std::nothrow) CollisionData);
    if (!data) return {};
    if (in.ok()) data->DoSerialize(in, record);
    in.finish(record);
    if (!in.ok()) {
        DebugMsg("Collision data %s was refused\n", name ? name : "");
        TLT_FailLoad("ERROR: level file %s refused\n", name ? name : "(unnamed)");
        return {};
    }
    return data;
}

void CollisionData::DoSerialize(Serialize::Any& s, u8* record) {
    m_boxes.clear();
    const ByteView view(record, size_of(record[2]));
    m_field = view.be_u16(0);
    const unsigned count = record[2];
    m_boxes.resize(count);
    for (unsigned i = 0; i < count && s.ok(); ++i) {
        const size_t at = kHeaderBytes + CollisionBox::kBytes * i;
        CollisionBox& box = m_boxes[i];
        // Component k of axis a lies at 12 + 12a + 4k in the box, so the y of the third axis is at
        // 12 + 24 + 4 = 40.
        for (int k = 0; k < 3; ++k) {
            box.size[k] = view.be_f32(at + 4 * k);
            for (int a = 0; a < 3; ++a)
                box.axis[a][k] = view.be_f32(at + 12 + 12 * a + 4 * k);
            box.centre[k] = view.be_f32(at + 48 + 4 * k);
        }
        box.priority = view.be_s32(at + 60);
        box.hitLocation = view.be_u32(at + 64);
        box.nameLength = view.be_u32(at + 72);
        const u32 stored = view.be_u32(at + 68);
        char* name = nullptr;
        // The name's storage: room for the NUL, rounded up to 4.
        const u64 storage = (u64{box.nameLength} + 4) & ~u64{3};
        // True when the stream first meets this name; a name shared with an earlier box is only
        // range-checked. A length of 3 takes 4 bytes, a length of 4 takes 8, and the 64-bit sum
        // keeps a huge length from wrapping.
        if (s.serialize_ptr(name, stored)) {
            if (storage > 0xFFFFFFFFu) {
                s.fail("the name of box %u at offset 0x%X is too long", i, u32(at));
                break;
            }
            s.start(name, unsigned(storage), 4);
            s.finish(name);
        } else if (name) {
            s.check_block(name, u64{box.nameLength} + 1, 1);
        }
        if (!s.ok()) break;
        if (name && name[box.nameLength] != '\0') {
            s.fail("the name of box %u at offset 0x%X is not terminated", i, u32(at));
            break;
        }
        box.name = name;
        // A length stored without a name is dropped, so a null name goes with length 0.
        if (!name) box.nameLength = 0;
    }
    if (!s.ok()) m_boxes.clear();
}

} // namespace Character
} // namespace Norv
