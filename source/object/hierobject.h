#pragma once
// Hierarchy objects: static objects built of parts (a root and sub-objects attached to it), one
// pooled object per part. A root carries its members' volumes at numbered slots; scripts, motion
// playback or a movement path move it. What the volumes and the scene read of it so far:
// `GetSubVolume(i)` (the final lookup; the volumes it answers are set by whoever builds the
// object), its state flags, its movement-path state and its collision id. An animated hierarchy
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
    // State flags of motion: two scripted-motion flags and the motion-playback flag.
    static constexpr u32 STATE_SCRIPTED_MOTION = 1u << 30;
    static constexpr u32 STATE_SCRIPTED_MOTION_2 = 1u << 29;
    static constexpr u32 STATE_MOTION_PLAYBACK = 1u << 26;
    static constexpr u32 STATE_IN_MOTION =
        STATE_SCRIPTED_MOTION | STATE_SCRIPTED_MOTION_2 | STATE_MOTION_PLAYBACK;
    // Movement-path states above this one mean a path is being followed.
    static constexpr int PATH_STATE_FOLLOWING_ABOVE = 1;

    CHierObject() = default;
    ~CHierObject() override = default;

    CHierObject* AsHierObject() override { return this; }
    const CHierObject* AsHierObject() const override { return this; }
    int GetObjectType() const override { return STATIC_OBJECT_KIND_HIERARCHY; }

    // Class tree operations, in order.
    virtual void CleanUp() {}
    virtual void SetAnimationState(const char* state, int flags) { (void)state, (void)flags; }
    virtual void BeginScriptMotionUpdate(float ticks) { (void)ticks; }
    virtual void BeginAnimMotionUpdate(float ticks) { (void)ticks; }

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

    // Moved by a script, by motion playback or along a path.
    bool IsInMotion() const {
        return (m_stateFlags & STATE_IN_MOTION) != 0 || m_pathState > PATH_STATE_FOLLOWING_ABOVE;
    }

    u32 m_stateFlags = 0;
    int m_pathState = 0; // above 1 while a movement path is followed

private:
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
