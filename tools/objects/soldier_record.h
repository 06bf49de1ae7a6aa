#pragma once
// Writer of a soldier's save-point record as it stands in the save-point bit stream, for tests and
// fuzz seeds, with hostile variants (an unknown collision id, a team beyond the three, a position
// that is not a number). Field order and widths in bits:
//
//   script word 0 (32), script word 10 (32), can be pushed (1), collision id (8, 255 = none),
//   gag (1); with a gag: word 12 (32), word 13 (8), word 15 (3); then x, y, z, yaw (32 each, the
//   gag pose or where the soldier stands), current weapon present (1), prop present (1), the draw
//   flag of each present one (1 each), AI behaviours 1-10 enabled (1 each), AI team (3).
//
// Bits are packed as the save-point stream packs them (least significant first within each byte).

#include "source/game_logic/savedata.h"

#include <bit>
#include <vector>

namespace tools::objects {

struct SoldierRecord {
    u32 word0 = 0;
    u32 word10 = 0;
    bool canBePushed = true;
    u32 collisionId = 2;
    bool gag = false;
    u32 word12 = 0, word13 = 0, word15 = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f, yaw = 0.0f;
    bool hasWeapon = false, weaponDrawn = true;
    bool hasProp = false, propDrawn = true;
    u32 behaviours = 0x3FF; // bit i: behaviour i + 1
    u32 team = 1;
};

// The record in a save-point area of BitBuffer::BYTES bytes.
inline std::vector<u8> WriteSoldierRecord(const SoldierRecord& r) {
    std::vector<u8> area(BitBuffer::BYTES, 0);
    BitBuffer buffer(area.data());
    buffer.SaveBegin();
    BitBuffer::Save(r.word0, 32);
    BitBuffer::Save(r.word10, 32);
    BitBuffer::Save(r.canBePushed, 1);
    BitBuffer::Save(r.collisionId, 8);
    BitBuffer::Save(r.gag, 1);
    if (r.gag) {
        BitBuffer::Save(r.word12, 32);
        BitBuffer::Save(r.word13, 8);
        BitBuffer::Save(r.word15, 3);
    }
    for (float f : {r.x, r.y, r.z, r.yaw}) BitBuffer::Save(std::bit_cast<u32>(f), 32);
    BitBuffer::Save(r.hasWeapon, 1);
    BitBuffer::Save(r.hasProp, 1);
    if (r.hasWeapon) BitBuffer::Save(r.weaponDrawn, 1);
    if (r.hasProp) BitBuffer::Save(r.propDrawn, 1);
    for (int i = 0; i < 10; ++i) BitBuffer::Save((r.behaviours >> i) & 1u, 1);
    BitBuffer::Save(r.team, 3);
    buffer.SaveEnd();
    return area;
}

// A plain record, one on its gag pose, and the hostile variants.
inline std::vector<std::vector<u8>> SoldierRecordSeeds() {
    std::vector<std::vector<u8>> out;
    SoldierRecord plain;
    plain.x = 3.0f;
    plain.y = 4.0f;
    out.push_back(WriteSoldierRecord(plain));
    SoldierRecord gag = plain;
    gag.gag = true;
    gag.word12 = 9;
    gag.word13 = 200;
    gag.word15 = 5;
    gag.hasWeapon = gag.hasProp = true;
    gag.weaponDrawn = false;
    out.push_back(WriteSoldierRecord(gag));
    SoldierRecord hostile = plain;
    hostile.collisionId = 255;
    hostile.team = 7;
    hostile.x = std::bit_cast<float>(0x7FC00000u);
    out.push_back(WriteSoldierRecord(hostile));
    hostile.collisionId = 50;
    hostile.yaw = std::bit_cast<float>(0x7F800000u);
    out.push_back(WriteSoldierRecord(hostile));
    return out;
}

} // namespace tools::objects
