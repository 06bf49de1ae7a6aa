#pragma once
// The compartment light cache: the dynamic point lights that reach each compartment drawn in a
// frame, and the one light table the compartment render methods read.
//
// Compartment geometry is lit by at most four point lights per geometry, chosen per partition-tree
// leaf while a compartment culls (compartment.h). Each geometry's active-light variable
// (`CActiveLightIndices`) names them by their index in the compartment's light block; the render
// methods read the lights themselves from one render variable, "Compartment::Lights"
// (`ms_CompartmentLights`, registered by `CCompartment::InitClass` with its whole size).
//
// A frame keeps four slots, each a light block and the compartment that owns it. The first
// compartment culled in a new frame (`GetFrameCount`) clears every owner and takes slot 0; a
// compartment culled again in the same frame (a second view) finds its slot again; any other takes
// the next slot. There are four slots: a fifth compartment of one frame gets none (`AcquireSlot`
// answers -1, reported once) and culls without lights. Just before a compartment model draws, the
// lights of the slot its compartment owns are copied into "Compartment::Lights"; each view's
// commands run before the next view culls, so the copy always matches the view being drawn.
//
// Layout (what the render methods read, big-endian as model data): light k at byte 32k, eight
// floats: red, green, blue (0 to 255), radius, world x, y, z, 1.0; the count (a 32-bit word) after
// the sixteenth light. Only the lights of "Compartment::Lights" are ever written: its count stays
// 0, and lights past those copied keep older values (the geometries' indices only name copied ones).
//
// No allocation. Main thread only.

#include "lib/system/vmath.h"
#include "platform/bytes.h"
#include "source/display/fog.h"

class CCompartment;

// The four light indices of one geometry (index into its compartment's light block, -1 = none),
// big-endian as the render methods read them.
class CActiveLightIndices {
public:
    static constexpr int kNumIndices = 4;

    CActiveLightIndices() {
        for (BigEndian<s32>& index : m_indices)
            index = -1;
    }
    // Index `slot` (0-3; others are ignored) becomes `index`.
    void SetLightIndex(int slot, int index) {
        if (slot >= 0 && slot < kNumIndices) m_indices[slot] = index;
    }
    int GetLightIndex(int slot) const { return slot >= 0 && slot < kNumIndices ? m_indices[slot].get() : -1; }

    BigEndian<s32> m_indices[kNumIndices];
};
static_assert(sizeof(CActiveLightIndices) == 16);

// A colour component clamped to 0..255: above 255 gives 255, below 0 or not a number gives 0.
inline float Clamp0to255(float value) {
    if (!(value > 0.0f)) return 0.0f;
    return value > 255.0f ? 255.0f : value;
}

class CLightCache {
public:
    static constexpr int kNumLights = 16;
    static constexpr int kNumSlots = 4;

    struct SLight {
        BigEndian<f32> red, green, blue;
        BigEndian<f32> radius;
        BigEndian<f32> x, y, z;
        BigEndian<f32> one; // 1.0
    };
    static_assert(sizeof(SLight) == 32);

    class CLightBlock {
    public:
        CLightBlock() = default;
        // The count becomes 0; the lights keep their values.
        void Reset() { m_numLights = 0; }
        // The next light, its colour's red, green and blue through `Clamp0to255` (the fourth
        // component is not stored); ignored when the block holds 16 already.
        void AddLight(const CNormColor& colour, const CVector3& position, float radius);
        int GetNumLights() const { return m_numLights.get(); }
        const SLight& GetLight(int i) const { return m_lights[i]; }

        SLight m_lights[kNumLights] = {};
        BigEndian<s32> m_numLights = {};
    };
    static_assert(sizeof(CLightBlock) == 32 * kNumLights + 4);

    struct SSlot {
        CLightBlock block;
        const CCompartment* owner = nullptr;
    };

    // Registers "Compartment::Lights" (once per run; again after an unregistration).
    static void RegisterTable();
    // The slot `compartment` culls into for the current frame, its block emptied; -1 (reported once
    // per run) when the frame's four slots are taken.
    static int AcquireSlot(const CCompartment* compartment);
    // The slot `compartment` owns this frame (the first of 0-3), or -1.
    static int FindSlot(const CCompartment* compartment);
    // Copies the lights of the slot `compartment` owns into "Compartment::Lights", when it owns one
    // and its block holds lights.
    static void CopyLightsFor(const CCompartment* compartment);
    // Copies the first `count` lights of `block` (clamped to its count and to 16) into
    // "Compartment::Lights".
    static void CopyToRenderTable(const CLightBlock& block, int count);
    // Start-up state: every slot free and empty, no frame (tests).
    static void ResetClass();

    static SSlot ms_slots[kNumSlots];
    static int ms_iCurrSlot;
    static int ms_iLastSlot;
    static int ms_iCurrFrame;
    static CLightBlock ms_CompartmentLights;
};
