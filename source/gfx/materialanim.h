#pragma once
// Material animations (placeholder of the effects subsystem): the key frames of a texture transform
// held by a record of a compartment image or of a static mesh, and the texture-matrix variables of
// the models that show it (the record's target list). The owner binds the targets at load time and
// calls `Update` once per frame.
//
// Record layout (32-bit big-endian words from the record's start): 0 speed (float), 1 mode, 2
// ping-pong direction, 3 key position (float), 4 frame of the last update, 5 the target list (kept
// here, not in the record), 6 model index, 7 first geometry, 8 animation number, 9 key count K, then
// K keys of seven floats from byte 40. The owner has checked that the record and its K keys lie
// inside its image before it makes the object.
//
// What this placeholder does: it keeps the record and its targets; `Update` changes nothing yet.
// Main thread.

#include "platform/types.h"

#include <vector>

class MaterialAnim {
public:
    static constexpr u32 HEADER_SIZE = 40;
    static constexpr u32 KEY_SIZE = 28;

    MaterialAnim(u8* record, u32 keyCount) : m_pRecord(record), m_keyCount(keyCount) {}

    // Advances the key position by `ticks` (1/60 s) and writes the texture matrix to every target;
    // does nothing yet.
    void Update(float ticks);

    u8* GetRecord() const { return m_pRecord; }
    u32 GetKeyCount() const { return m_keyCount; }
    // The texture-matrix variables (4 x 4 floats each), null where a model has none.
    std::vector<void*>& Targets() { return m_targets; }
    const std::vector<void*>& Targets() const { return m_targets; }

private:
    u8* m_pRecord;
    u32 m_keyCount;
    std::vector<void*> m_targets;
};
