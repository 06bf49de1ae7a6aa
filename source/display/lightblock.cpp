// The object light block: filled from a light volume and the point lights near the object just
// before its mesh draws, or written directly by tools and tests.
//
// `SetLightBlock(volume, dc, alpha)` in four steps; every colour written is limited to 0..1 and
// gets the limited alpha as its fourth component:
// 1. The volume's lights in order. An ambient light c (colour x intensity) sets the block's ambient
//    colour to c x 0.5 and makes the fill colour c x 1.75; without one the ambient colour keeps its
//    value and the fill is black. A directional light c of luminance L (0.3 r + 0.59 g + 0.11 b)
//    goes into the next of the three slots when L > 0; the dimmest light seen and the slot it was
//    seen at are remembered. Directional lights past the third slot are ignored.
// 2. The fill light, from the fixed direction (0.8, 0.566, 0.2): into the next slot when at most
//    one is used, otherwise over the dimmest slot when it is brighter (the direction is not
//    normalised).
// 3. With a draw context, the lights of its light list that reach the position of its current
//    model matrix, in list order, each from the direction of the light and with its colour
//    weakened by (1 - d^2 / R^2): first into the free slots, then over the volume's lights from
//    the last toward the first. When the slots were full already, they replace from slot 2 down.
// 4. Unless point lights replaced slots, the slots left over are cleared: direction (0, 0, 0, 0),
//    colour (0, 0, 0, 1).
#include "lib/system/vmath.h"
#include "source/display/drawcontext.h"
#include "source/display/light.h"
#include "source/display/lightvolume.h"
#include "source/tl/pvx_fast_vec.h"

#include <cfloat>
#include <cstring>

SKVTLightBlock g_KVTLightBlock;

namespace lightblock_detail {

constexpr int kSlots = 3;
constexpr float kFillDirection[3] = {0.8f, 0.566f, 0.2f};

float Luminance(const float colour[3]) {
    return 0.3f * colour[0] + 0.59f * colour[1] + 0.11f * colour[2];
}

// Slot `slot` gets the direction (x, y, z, w) and the colour, each component limited to 0..1.
void PlaceLight(int slot, const float direction[3], float w, const float colour[3], float alpha) {
    for (int i = 0; i < 3; ++i) {
        g_KVTLightBlock.direction[slot][i] = direction[i];
        g_KVTLightBlock.colour[slot][i] = Clamp0to1(colour[i]);
    }
    g_KVTLightBlock.direction[slot][3] = w;
    g_KVTLightBlock.colour[slot][3] = alpha;
}

void ClearSlot(int slot) {
    for (int i = 0; i < 4; ++i)
        g_KVTLightBlock.direction[slot][i] = 0.0f;
    for (int i = 0; i < 3; ++i)
        g_KVTLightBlock.colour[slot][i] = 0.0f;
    g_KVTLightBlock.colour[slot][3] = 1.0f;
}

} // namespace lightblock_detail

float Clamp0to1(float value) {
    if (!(value > 0.0f)) return 0.0f; // below 0, or not a number
    return value < 1.0f ? value : 1.0f;
}

void CLight::SetLightBlock(BPDLightVolume* volume, CDrawContext* dc, float alpha) {
    using namespace lightblock_detail;
    const float a = Clamp0to1(alpha);
    int n = 0;
    float dimmest = FLT_MAX;
    int dimmestSlot = 0;
    float fill[3] = {0.0f, 0.0f, 0.0f};

    // 1. The volume's lights.
    const int numLights = volume && volume->lights && volume->numLights > 0 ? volume->numLights : 0;
    for (int i = 0; i < numLights; ++i) {
        const BPDLight& light = volume->lights[i];
        float c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = light.colour[k] * light.intensity;
        if (light.kind == BPDLight::KIND_AMBIENT) {
            for (int k = 0; k < 3; ++k) {
                g_KVTLightBlock.ambient[k] = Clamp0to1(c[k] * 0.5f);
                fill[k] = c[k] * 1.75f;
            }
            g_KVTLightBlock.ambient[3] = a;
        } else if (light.kind == BPDLight::KIND_DIRECTIONAL && n < kSlots) {
            const float luminance = Luminance(c);
            if (!(luminance > dimmest)) {
                dimmest = luminance;
                dimmestSlot = n;
            }
            if (luminance > 0.0f) PlaceLight(n++, light.direction, 1.0f, c, a);
        }
    }

    // 2. The fill light.
    if (n <= 1)
        PlaceLight(n++, kFillDirection, 1.0f, fill, a);
    else if (Luminance(fill) > dimmest)
        PlaceLight(dimmestSlot, kFillDirection, 1.0f, fill, a);

    // 3. Point lights near the object.
    bool replacing = false;
    if (dc) {
        const CVector3 at = dc->GetModelMatrix().GetPos();
        const int placed = n;
        if (n == kSlots) {
            n = kSlots - 1;
            replacing = true;
        }
        const pvx::fast_vec<CLight*>* lights = dc->GetVisibleLights();
        const int count = lights ? lights->size() : 0;
        for (int i = 0; i < count; ++i) {
            const CLight* light = (*lights)[i];
            if (!light) continue;
            CVector3 position;
            light->GetPosition(position);
            CVector3 toLight = position - at;
            const float d2 = toLight.LengthSquared();
            const float r2 = light->GetRadius() * light->GetRadius();
            if (d2 >= r2) continue;
            toLight.Normalize();
            const float weight = (1.0f - d2 / r2) / 255.0f;
            const CNormColor& colour = light->GetColour();
            const float direction[3] = {toLight.x, toLight.y, toLight.z};
            const float c[3] = {colour.r * weight, colour.g * weight, colour.b * weight};
            PlaceLight(n, direction, 1.0f, c, a);
            if (replacing) {
                if (--n < 0) break;
            } else if (++n == kSlots) {
                if (placed == 0) break;
                n = placed - 1;
                replacing = true;
            }
        }
    }

    // 4. Clear what is left.
    if (!replacing)
        for (int slot = n; slot < kSlots; ++slot)
            ClearSlot(slot);
}

// --- direct writes -------------------------------------------------------------------------------

void CLight::SetBlockLight(int index, float dx, float dy, float dz, float red, float green, float blue) {
    if (index < 0 || index >= lightblock_detail::kSlots) return;
    const float direction[4] = {dx, dy, dz, 0.0f};
    const float colour[4] = {red, green, blue, 0.0f};
    for (int k = 0; k < 4; ++k) {
        g_KVTLightBlock.direction[index][k] = direction[k];
        g_KVTLightBlock.colour[index][k] = colour[k];
    }
}

void CLight::SetBlockAmbient(float red, float green, float blue) {
    g_KVTLightBlock.ambient[0] = red;
    g_KVTLightBlock.ambient[1] = green;
    g_KVTLightBlock.ambient[2] = blue;
    g_KVTLightBlock.ambient[3] = 0.0f;
}

void CLight::ClearLightBlock() {
    std::memset(static_cast<void*>(&g_KVTLightBlock), 0, sizeof g_KVTLightBlock);
}
