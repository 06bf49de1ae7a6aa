#pragma once
// A hierarchical object (placeholder of the game-object subsystem): a root object with parts
// attached at numbered slots, as the CSG volume reaches it. `GetSubVolume(i)` is the final lookup;
// the volumes it answers are set by whoever builds the object (tests, for now). Main thread.

#include "source/volume/volume.h"

class CHierObject {
public:
    // The most part slots an object has (slot 0 is the root's own volume).
    static constexpr int MAX_SUB_VOLUMES = 20;

    CHierObject() = default;
    virtual ~CHierObject() = default;

    // For a hierarchy root and i > 0, the volume of the part attached at slot i (null when the slot
    // is empty or out of range); otherwise the object's own volume.
    IVolume* GetSubVolume(int i) const {
        if (!m_isHierRoot || i <= 0) return m_pVolume;
        return i < MAX_SUB_VOLUMES ? m_pPartVolumes[i] : nullptr;
    }

    // The object's own volume (not owned).
    void SetVolume(IVolume* volume) { m_pVolume = volume; }
    // Makes the object a hierarchy root.
    void SetHierRoot(bool root) { m_isHierRoot = root; }
    bool IsHierRoot() const { return m_isHierRoot; }
    // The volume of the part at `slot` (1 to 19; not owned), null to empty the slot.
    void SetPartVolume(int slot, IVolume* volume) {
        if (slot > 0 && slot < MAX_SUB_VOLUMES) m_pPartVolumes[slot] = volume;
    }

private:
    IVolume* m_pVolume = nullptr;
    bool m_isHierRoot = false;
    IVolume* m_pPartVolumes[MAX_SUB_VOLUMES] = {};
};
