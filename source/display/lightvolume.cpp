// The default lights, the light volumes an object is in and the blend between two of them.
#include "source/display/lightvolume.h"

#include "lib/system/vmath.h"
#include "source/display/light.h"
#include "source/system/debugmsg.h"

namespace lightvolume_detail {

// Scales a colour byte to 0..1, so 255 gives 1 and 128 gives about 0.502.
constexpr float kByte = 1.0f / 255.0f;

// The lights of a volume that may be read (none without a table or for a count below 1).
int NumLightsOf(const BPDLightVolume& volume) {
    // Loops over a volume take their count from here, so a null table or a negative count is
    // walked as an empty volume.
    return volume.lights && volume.numLights > 0 ? volume.numLights : 0;
}

// Overwrites the colour and leaves intensity and direction alone; callers fold the source light's
// intensity into `factor` and set the blend light's own intensity to 1.
void SetColour(BPDLight& light, const BPDLight& from, float factor) {
    for (int i = 0; i < 3; ++i)
        light.colour[i] = from.colour[i] * factor;
}

void AddColour(BPDLight& light, const BPDLight& from, float factor) {
    for (int i = 0; i < 3; ++i)
        light.colour[i] += from.colour[i] * factor;
}

// Leaves `kind` as the initialiser set it, because `SetLightBlock` tells ambient from directional
// lights by it.
void ClearLight(BPDLight& light) {
    for (int i = 0; i < 3; ++i) {
        light.direction[i] = 0.0f;
        light.colour[i] = 0.0f;
    }
    light.intensity = 0.0f;
}

} // namespace lightvolume_detail

// The initial colours are bytes on the 0 to 255 scale, stored as SetDefaultLight stores them.
BPDLight g_DefaultLights[4] = {
    {BPDLight::KIND_AMBIENT, {}, {0.0f, 0.0f, 0.0f}, {16 / 255.0f, 16 / 255.0f, 16 / 255.0f}, 1.0f, 0},
    {BPDLight::KIND_DIRECTIONAL, {}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1.0f, 0},
    {BPDLight::KIND_DIRECTIONAL, {}, {0.0f, 0.0f, 1.0f}, {64 / 255.0f, 64 / 255.0f, 64 / 255.0f}, 1.0f, 0},
    {BPDLight::KIND_DIRECTIONAL, {}, {0.0f, 1.0f, 0.0f}, {128 / 255.0f, 128 / 255.0f, 128 / 255.0f}, 1.0f, 0},
};
// Points at the array itself, so a later `SetDefaultLight` shows at once, even in a blend from or
// toward the default lights.
BPDLightVolume g_DefaultLightVolume = {{}, 0, nullptr, 4, g_DefaultLights, 0, 0};

BPDLight g_BlendLights[4] = {
    {BPDLight::KIND_AMBIENT, {}, {}, {}, 0.0f, 0},
    {BPDLight::KIND_DIRECTIONAL, {}, {}, {}, 0.0f, 0},
    {BPDLight::KIND_DIRECTIONAL, {}, {}, {}, 0.0f, 0},
    {BPDLight::KIND_DIRECTIONAL, {}, {}, {}, 0.0f, 0},
};
// Its count stays 4. A light that neither side of a blend uses keeps intensity 0, so its luminance
// is 0 and `SetLightBlock` gives it no slot.
BPDLightVolume g_BlendLightVolume = {{}, 0, nullptr, 4, g_BlendLights, 0, 0};

// --- default lights ------------------------------------------------------------------------------

void CLight::SetDefaultLight(EDefaultLights index, const CVector3& direction, CColor colour, float intensity) {
    if (index < DEFAULT_LIGHT_0 || index >= NUM_DEFAULT_LIGHTS) return;
    BPDLight& light = g_DefaultLights[index];
    // Normalised in a copy, since the caller's vector is const.
    CVector3 unit = direction;
    unit.Normalize();
    light.direction[0] = unit.x;
    light.direction[1] = unit.y;
    light.direction[2] = unit.z;
    light.colour[0] = colour.r * lightvolume_detail::kByte;
    light.colour[1] = colour.g * lightvolume_detail::kByte;
    light.colour[2] = colour.b * lightvolume_detail::kByte;
    // Kept apart from the colour; `SetLightBlock` and `GetVolume` multiply the two when they read
    // the light.
    light.intensity = intensity;
}

BPDLightVolume* CLight::GetDefaultLightVolume() {
    return &g_DefaultLightVolume;
}

// --- the volumes of one object -------------------------------------------------------------------

void CLightVolumeManager::Reset() {
    // The constructor relies on this to give every member its first value. A duration set by the
    // owner is lost here too.
    for (BPDLightVolume*& volume : m_volumes)
        volume = nullptr;
    m_pSource = nullptr;
    m_remaining = 0.0f;
    m_duration = DEFAULT_DURATION;
}

void CLightVolumeManager::Update(float ticks) {
    if (!m_pSource) return;
    m_remaining -= ticks;
    // Without a source, `GetVolume` returns the target itself. A leftover below 0 does no harm, as
    // the next transition starts again from the full duration.
    if (!(m_remaining > 0.0f)) m_pSource = nullptr;
}

void CLightVolumeManager::AddVolume(BPDLightVolume* volume) {
    // The held volumes are packed from slot 0 with no gaps, so a filled last slot means the list
    // is full.
    if (!volume || m_volumes[MAX_VOLUMES - 1]) return;
    BPDLightVolume* const previous = m_volumes[0];
    int at = 0;
    // Equal priorities keep their order of entry: with 5, 3, 3 held, a new 3 goes to slot 3 and a
    // new 4 to slot 1.
    while (at < MAX_VOLUMES && m_volumes[at] && m_volumes[at]->priority >= volume->priority)
        ++at;
    for (int i = MAX_VOLUMES - 1; i > at; --i)
        m_volumes[i] = m_volumes[i - 1];
    m_volumes[at] = volume;
    // Only slot 0 lights the object, so changes further down start no blend. A volume entered
    // again lands behind itself and leaves slot 0 as it was.
    if (m_volumes[0] != previous) UpdateTransition(previous);
}

void CLightVolumeManager::RemoveVolume(BPDLightVolume* volume) {
    if (!volume) return;
    BPDLightVolume* const previous = m_volumes[0];
    int at = 0;
    while (at < MAX_VOLUMES && m_volumes[at] != volume)
        ++at;
    if (at == MAX_VOLUMES) return;
    // Closes the gap, which `AddVolume` and `Target` depend on. If the volume is held twice, the
    // second entry stays.
    for (int i = at; i < MAX_VOLUMES - 1; ++i)
        m_volumes[i] = m_volumes[i + 1];
    m_volumes[MAX_VOLUMES - 1] = nullptr;
    if (m_volumes[0] != previous) UpdateTransition(previous);
}

// Never null, so `GetVolume` always has a volume to return.
BPDLightVolume* CLightVolumeManager::Target() const {
    return m_volumes[0] ? m_volumes[0] : &g_DefaultLightVolume;
}

// Runs after the slots have changed, so `Target` already gives the new volume while `previous` is
// the old one.
void CLightVolumeManager::UpdateTransition(BPDLightVolume* previous) {
    if (m_pSource) {
        // With duration 10, turning back after 3 ticks changes the remaining 7 to 3. The volume
        // being left then weighs 0.3 and the other 0.7, just as before the turn, so the light does
        // not jump. A change to a third volume keeps the remaining time.
        DebugMsg("CLightVolumeManager::UpdateTransition():  Still transitioning!!!\n");
        // Going back to where the running transition came from: the way back takes as long as
        // the way there has taken so far.
        if (m_pSource == Target()) m_remaining = m_duration - m_remaining;
    } else {
        m_remaining = m_duration;
    }
    // No previous volume means the object was lit by the default lights, so the blend starts from
    // them.
    m_pSource = previous ? previous : &g_DefaultLightVolume;
    if (!(m_duration > 0.0f)) {
        // No time to blend over: the new volume applies at once.
        m_pSource = nullptr;
        m_remaining = 0.0f;
    }
}

BPDLightVolume* CLightVolumeManager::GetVolume() const {
    using namespace lightvolume_detail;
    // (A duration set to 0 or less while a transition runs ends it here too.)
    if (!m_pSource || !(m_duration > 0.0f)) return Target();

    const float t = m_remaining / m_duration; // 1 at the start, 0 at the end
    // Intensity doubles as the "in use" mark below: 0 means the source put nothing in that slot,
    // so last call's values must go first.
    for (BPDLight& light : g_BlendLights)
        ClearLight(light);

    const BPDLightVolume& source = *m_pSource;
    // Slot 0 is kept for the ambient light wherever it stands in the table; directional lights
    // fill 1 to 3 in order and further ones are skipped.
    for (int i = 0, next = 1, count = NumLightsOf(source); i < count; ++i) {
        const BPDLight& light = source.lights[i];
        if (light.kind == BPDLight::KIND_AMBIENT) {
            g_BlendLights[0].intensity = 1.0f;
            SetColour(g_BlendLights[0], light, light.intensity * t);
        } else if (next < 4) {
            BPDLight& blend = g_BlendLights[next++];
            blend.intensity = 1.0f;
            SetColour(blend, light, light.intensity * t);
            // If the target has no light for this slot, the light fades out from its own
            // direction.
            for (int k = 0; k < 3; ++k)
                blend.direction[k] = light.direction[k];
        }
    }

    const BPDLightVolume& target = *Target();
    for (int i = 0, next = 1, count = NumLightsOf(target); i < count; ++i) {
        const BPDLight& light = target.lights[i];
        // The target's share, complementing the source's t. At t = 0.75, ambients of 0.4 and 0.8
        // with intensity 1 give 0.3 + 0.2 = 0.5.
        const float f = light.intensity * (1.0f - t);
        if (light.kind == BPDLight::KIND_AMBIENT) {
            BPDLight& blend = g_BlendLights[0];
            if (blend.intensity != 0.0f) {
                AddColour(blend, light, f);
            } else {
                blend.intensity = 1.0f;
                SetColour(blend, light, f);
            }
        } else if (next < 4) {
            // Directional lights pair up by their order in the two tables, not by direction or
            // brightness.
            BPDLight& blend = g_BlendLights[next++];
            if (blend.intensity != 0.0f) {
                AddColour(blend, light, f);
                CVector3 d(blend.direction[0], blend.direction[1], blend.direction[2]);
                const CVector3 to(light.direction[0], light.direction[1], light.direction[2]);
                d = d + (to - d) * f;
                d.Normalize();
                blend.direction[0] = d.x;
                blend.direction[1] = d.y;
                blend.direction[2] = d.z;
            } else {
                // The source had no light here, so there is no direction to turn from: the
                // target's is taken whole and its colour fades in from black.
                blend.intensity = 1.0f;
                SetColour(blend, light, f);
                for (int k = 0; k < 3; ++k)
                    blend.direction[k] = light.direction[k];
            }
        }
    }
    return &g_BlendLightVolume;
}
