#pragma once
// Light volumes and object lighting.
//
// Characters, props and effect meshes are not lit by the compartment light cache: each is lit by
// the light volume it stands in (a region of the level property data with an ambient light and up
// to three directional lights, lightrecords.h), plus the dynamic point lights near it. A moving
// object keeps the volumes it is inside in a `CLightVolumeManager`, strongest first; when the
// strongest changes, its lighting blends from the old volume to the new one over a transition.
// Outside every volume the level's default lights apply (`g_DefaultLightVolume`, written by
// `CLight::SetDefaultLight` at each level's settings load).
//
// Just before a mesh draws, `CLight::SetLightBlock` fills the one shared object light block, which
// the mesh and skin render methods read through the variable "g_pKVTLightBlock" (registered by
// `CLight::InitClass`). The block and the blend lights are shared by every object: each is valid
// from the `SetLightBlock` or `GetVolume` that wrote it until the draw that follows.
//
// Main thread only. Nothing here allocates.

#include "platform/bytes.h"
#include "platform/types.h"
#include "source/ai_script/lightrecords.h"

// The object light block: 112 bytes of big-endian floats, as model data. Directional lights 0-2:
// direction x, y, z, w at byte offsets 0, 16, 32 and colour red, green, blue, alpha (0 to 1) at 48,
// 64, 80; the ambient colour at 96. All 0 at start-up.
struct SKVTLightBlock {
    BigEndian<f32> direction[3][4];
    BigEndian<f32> colour[3][4];
    BigEndian<f32> ambient[4];
};
static_assert(sizeof(SKVTLightBlock) == 112);
extern SKVTLightBlock g_KVTLightBlock;

// The default lights: 0 ambient, 1-3 directional; and the volume of them (no planes, priority 0).
extern BPDLight g_DefaultLights[4];
extern BPDLightVolume g_DefaultLightVolume;
// The lights of a blended volume (kinds 1, 2, 2, 2) and their volume, rewritten by every
// `GetVolume` during a transition.
extern BPDLight g_BlendLights[4];
extern BPDLightVolume g_BlendLightVolume;

// Limits to 0..1; a value that is not a number gives 0.
float Clamp0to1(float value);

// The light volumes one object is in. Embedded in every animated object, static object and thrown
// bullet, which reset it when they are created, shut down or destroyed.
class CLightVolumeManager {
public:
    static constexpr int MAX_VOLUMES = 4;
    static constexpr float DEFAULT_DURATION = 10.0f;

    CLightVolumeManager() { Reset(); }
    ~CLightVolumeManager() { Reset(); }

    // No volumes, no transition, duration 10 ticks.
    void Reset();
    // Runs the transition down by `ticks`; it ends when no time is left.
    void Update(float ticks);
    // The object entered `volume`: it goes after every held volume of equal or higher priority
    // (a fifth is ignored; a volume entered twice is held twice). A new first volume starts a
    // transition from the old one.
    void AddVolume(BPDLightVolume* volume);
    // The object left `volume`: its first slot is emptied and the later ones move up (a volume not
    // held changes nothing). A new first volume starts a transition from the old one.
    void RemoveVolume(BPDLightVolume* volume);
    // The volume to light with: the first held volume, or the default lights outside every
    // volume; during a transition the blend of the source and that volume (`g_BlendLightVolume`).
    BPDLightVolume* GetVolume() const;

    // Ticks a transition lasts (objects' `SetLightVolumeTransitionDuration`). A duration of 0 or
    // less makes changes of volume take effect at once.
    void SetTransitionDuration(float ticks) { m_duration = ticks; }
    float GetTransitionDuration() const { return m_duration; }

    BPDLightVolume* GetSlot(int index) const { return m_volumes[index]; }
    BPDLightVolume* GetTransitionSource() const { return m_pSource; }
    float GetRemaining() const { return m_remaining; }
    bool IsTransitioning() const { return m_pSource != nullptr; }

private:
    // The first volume has changed from `previous` (null: none).
    void UpdateTransition(BPDLightVolume* previous);
    // The volume a transition blends toward: the first held, or the default lights.
    BPDLightVolume* Target() const;

    BPDLightVolume* m_volumes[MAX_VOLUMES];
    BPDLightVolume* m_pSource;
    float m_remaining;
    float m_duration;
};
