// Character collision data files and their hostile variants.

#include "tools/anim/collision_writer.h"

#include "platform/bytes.h"

#include <cstring>
#include <stdexcept>

namespace tools::anim {

namespace {

// Builds a collision file in memory, and a set of deliberately broken copies of one. The writer
// lays out the header and records first with zero name offsets, then appends the names and patches
// the offsets in, since a name's place is known only once the records are done. The broken images
// start from one valid two-box file of 176 bytes and change or cut one thing.
constexpr size_t kCollisionBoxBytes = 76;

} // namespace

std::vector<u8> WriteCollisionData(const std::vector<CollisionBoxPlan>& boxes, u16 field) {
    if (boxes.size() > 255) throw std::invalid_argument("collision data: more than 255 boxes");
    ByteWriter w;
    w.put_be_u16(field);
    w.put_u8(u8(boxes.size()));
    w.put_u8(0);
    std::vector<size_t> nameWords;
    for (const CollisionBoxPlan& box : boxes) {
        for (float v : box.size)
            w.put_be_f32(v);
        for (const auto& axis : box.axis)
            for (float v : axis)
                w.put_be_f32(v);
        for (float v : box.centre)
            w.put_be_f32(v);
        w.put_be_s32(box.priority);
        w.put_be_u32(box.hitLocation);
        // Remembers a byte position rather than a pointer, because appending names may move the
        // buffer.
        nameWords.push_back(w.size());
        w.put_be_u32(0);
        w.put_be_u32(u32(box.joint.size()));
    }
    std::vector<u8> bytes = w.take();
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].joint.empty()) continue;
        const size_t at = bytes.size();
        // Rounding length + 4 down leaves at least one zero after the name and keeps the next name
        // aligned: 7 characters take 8 bytes, 8 take 12.
        bytes.resize(at + ((boxes[i].joint.size() + 4) & ~size_t(3)), 0);
        std::memcpy(bytes.data() + at, boxes[i].joint.data(), boxes[i].joint.size());
        store_be_u32(bytes.data() + nameWords[i], u32(at));
    }
    return bytes;
}

std::vector<HostileCollisionData> HostileCollisionDataImages() {
    CollisionBoxPlan head;
    head.joint = "JO_head";
    CollisionBoxPlan spine;
    spine.joint = "JO_spine";
    const std::vector<u8> sound = WriteCollisionData({head, spine});
    const size_t secondName = 4 + kCollisionBoxBytes + 68; // box 1's name offset word
    auto patched = [&](size_t at, u32 value) {
        std::vector<u8> bytes = sound;
        store_be_u32(bytes.data() + at, value);
        return bytes;
    };
    std::vector<HostileCollisionData> out;
    out.push_back({"a header cut short", std::vector<u8>(sound.begin(), sound.begin() + 3)});
    std::vector<u8> count = sound;
    // Three records would need 232 bytes, more than the 176 present.
    count[2] = 3;
    out.push_back({"a count past the file", count});
    out.push_back({"boxes cut short", std::vector<u8>(sound.begin(), sound.begin() + 4 + kCollisionBoxBytes + 40)});
    out.push_back({"a name offset past the end", patched(secondName, u32(sound.size()) + 16)});
    out.push_back({"a misaligned name", patched(secondName, load_be_u32(sound.data() + secondName) + 1)});
    out.push_back({"a name length past the end", patched(secondName + 4, 0x7FFFFFFF)});
    std::vector<u8> unterminated = sound;
    // Box 1's name starts at 164 and has 8 characters, so byte 172 is its first terminating zero.
    unterminated[load_be_u32(sound.data() + secondName) + 8] = 'X';
    out.push_back({"an unterminated name", unterminated});
    return out;
}

} // namespace tools::anim
