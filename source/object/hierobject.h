#pragma once
// Hierarchy objects: static objects built of parts (a root and sub-objects attached to it), one
// pooled object per part. A root carries its members' volumes at numbered slots; scripts, motion
// playback or a movement path move it. What the volumes and the scene read of it so far:
// `GetSubVolume(i)` (the final lookup; the volumes it answers are set by whoever builds the
// object), the static object's motion flags and path mode (`IsInMotion`) and its collision id. An animated hierarchy
// part carries an animated object, which is what its `AsAnimObject` answers; a tank is the root part
// of a hierarchy whose definition says so. Main thread.

#include "source/object/staticobject.h"
#include "source/volume/volume.h"

class CAIObject;
class CAIDoodad;

class CHierObject : public CAttachableObject {
public:
    // The most member slots an object has (slot 0 is the root's own volume).
    static constexpr int MAX_SUB_VOLUMES = 20;

    CHierObject() = default;
    ~CHierObject() override = default;

    CHierObject* AsHierObject() override { return this; }
    const CHierObject* AsHierObject() const override { return this; }
    int GetObjectType() const override { return STATIC_OBJECT_KIND_HIERARCHY; }

    // Class tree operations, in order.
    virtual void CleanUp() {}
    virtual void SetAnimationState(const char* state, int flags) { (void)state, (void)flags; }

    // For a hierarchy root and i > 0, the volume of the member attached at slot i (null when the slot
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
    // The volume of the member at `slot` (1 to 19; not owned), null to empty the slot.
    void SetPartVolume(int slot, IVolume* volume) {
        if (slot > 0 && slot < MAX_SUB_VOLUMES) m_pPartVolumes[slot] = volume;
    }

    // Mounted-gun use (placeholder until the hierarchy's own update): the player suspends the root
    // and marks the gun part as the carrier it drives; a part's rotation is its orientation, and
    // `DoBeginUpdate` rebuilds its world matrix from it at its position.
    static constexpr u32 HIER_SUSPENDED = 0x80000000u;
    static constexpr u32 HIER_MG_CARRIER = 0x40000000u;
    CHierObject* GetRoot() { return m_pRoot ? m_pRoot : this; }
    CHierObject* GetSubObject(int i) const { return i >= 0 && i < MAX_SUB_VOLUMES ? m_pSubObjects[i] : nullptr; }
    void SetSubObject(int i, CHierObject* part) {
        if (i >= 0 && i < MAX_SUB_VOLUMES) m_pSubObjects[i] = part;
        if (part) part->m_pRoot = this;
    }
    void SetRotation(const CQuaternion& q) { m_orientation = q; }
    const CQuaternion& GetRotation() const { return m_orientation; }
    void DoBeginUpdate(float dt, bool skipCarrier) {
        (void)dt;
        if (skipCarrier && (m_hierFlags & HIER_MG_CARRIER)) return;
        BuildMatrix(m_orientation, m_matrix.GetPos());
    }
    void SetHierFlag(u32 flag, bool on) { m_hierFlags = on ? (m_hierFlags | flag) : (m_hierFlags & ~flag); }
    u32 m_hierFlags = 0;

private:
    CHierObject* m_pRoot = nullptr;
    CHierObject* m_pSubObjects[MAX_SUB_VOLUMES] = {};
    IVolume* m_pVolume = nullptr;
    bool m_isHierRoot = false;
    IVolume* m_pPartVolumes[MAX_SUB_VOLUMES] = {};
};

// A hierarchy part that carries an animated object.
class CHierAnimObject : public CHierObject {
public:
    CAnimObject* AsAnimObject() override { return m_pAnimObject; }
    const CAnimObject* AsAnimObject() const override { return m_pAnimObject; }

    CAnimObject* m_pAnimObject = nullptr; // the carried object (not owned)
};

// The root part of a tank: a hierarchy with an AI.
class CTankObject : public CHierObject {
public:
    CTankObject* AsHierTankObject() override { return this; }
    virtual void InitAI() {}
    CAIDoodad* GetAIDoodad() override { return m_pAIDoodad; }
    const CAIDoodad* GetAIDoodad() const override { return m_pAIDoodad; }
    CAIObject* GetAIObject() override { return m_pAIObject; }

    CAIDoodad* m_pAIDoodad = nullptr;
    CAIObject* m_pAIObject = nullptr;
};
