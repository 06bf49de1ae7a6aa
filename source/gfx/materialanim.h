#pragma once
// Material animations: key frames of a texture transform (offset, scale, three angles) held by a
// record of a compartment image or of a static mesh, played in a mode, and the texture-matrix
// variables of the models that show it (the animation's targets). The owner binds the targets when
// it links its models and calls `Update` once per frame (a static mesh shared by several owners
// updates each record once a frame through the record's last-update word).
//
// Record layout (`MaterialAnimRecord`, big-endian, from the record's start): 0 speed (float, key
// frames per two ticks), 4 mode (1 loop, 2 ping-pong, any other value shows key 0), 8 ping-pong
// direction (0 forwards, 1 backwards), 12 key position (float), 16 the frame counter value of the
// last update, 20 the target list (on this host the targets are kept in the `MaterialAnim` object,
// and the word is not touched), 24 which of the owner's models holds the material, 28 the material
// (static meshes: its index in the model's name table; compartments: the first geometry), 32 the
// animation number (the %d of "KVTMatrix::%s::MatAnim%d"), 36 the key count K, then from 40 K keys
// of seven floats: u offset, v offset, u scale, v scale, angles a (about x), b (about y), c (about
// z) in radians. `Update` writes the position, the direction and (through the owner) the last
// update back into the record, big-endian.
//
// Trust: the owner has checked that the record and `keyCount` keys lie inside its image before it
// makes the object, and that every target is 64 writable bytes of model data (a 4 x 4 matrix of
// big-endian floats, row-vector convention, that the render method loads as the texture matrix).
// Positions and speeds are floats from disc: whatever they hold, the keys read are keys 0..K-1, and
// a position that is not a finite number restarts at key 0. K = 0 updates nothing.
//
// Main thread.

#include "lib/system/vmath.h"
#include "platform/bytes.h"
#include "platform/types.h"

#include <vector>

struct MaterialAnimRecord {
    BigEndian<f32> speed;      // 0
    BigEndian<u32> mode;       // 4
    BigEndian<u32> direction;  // 8
    BigEndian<f32> position;   // 12
    BigEndian<u32> lastUpdate; // 16
    BigEndian<u32> targets;    // 20
    BigEndian<u32> model;      // 24
    BigEndian<u32> material;   // 28
    BigEndian<u32> animation;  // 32
    BigEndian<u32> keyCount;   // 36
    // K keys of kKeyFloats floats follow.
};
static_assert(sizeof(MaterialAnimRecord) == 40);

// The seven values of one key.
struct MaterialAnimKey {
    float uOffset = 0, vOffset = 0, uScale = 1, vScale = 1, a = 0, b = 0, c = 0;
};

class MaterialAnim {
public:
    static constexpr u32 HEADER_SIZE = 40;
    static constexpr u32 KEY_SIZE = 28;
    static constexpr u32 kKeyFloats = 7;
    static constexpr u32 MODE_LOOP = 1;
    static constexpr u32 MODE_PINGPONG = 2;

    MaterialAnim(u8* record, u32 keyCount) : m_pRecord(record), m_keyCount(keyCount) {}

    // Advances the key position by `ticks` (1/60 s) and writes the texture matrix to every target.
    void Update(float ticks);

    // The texture transform of key values `k`: offset, then scale and turn about the texture's
    // centre (0.5, 0.5).
    static CMatrix BuildMatrix(const MaterialAnimKey& k);

    u8* GetRecord() const { return m_pRecord; }
    MaterialAnimRecord* Record() const { return reinterpret_cast<MaterialAnimRecord*>(m_pRecord); }
    u32 GetKeyCount() const { return m_keyCount; }
    MaterialAnimKey GetKey(u32 i) const;
    // The texture-matrix variables (4 x 4 floats each); null entries are skipped.
    std::vector<void*>& Targets() { return m_targets; }
    const std::vector<void*>& Targets() const { return m_targets; }

private:
    u8* m_pRecord;
    u32 m_keyCount;
    std::vector<void*> m_targets;
};
