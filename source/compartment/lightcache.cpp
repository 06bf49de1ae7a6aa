// The compartment light table.
#include "source/compartment/lightcache.h"

#include "source/display/rendervariable.h"

#include <cstring>

CLightCache::SLight CLightCache::ms_CompartmentLights[CLightCache::kNumLights];

void CLightCache::RegisterTable() {
    RegisterRenderVariable("Compartment::Lights", ms_CompartmentLights, sizeof ms_CompartmentLights);
}

void CLightCache::SetLight(int index, float red, float green, float blue, float range, float x, float y,
                           float z) {
    if (index < 0 || index >= kNumLights) return;
    SLight& light = ms_CompartmentLights[index];
    light.red = red;
    light.green = green;
    light.blue = blue;
    light.range = range;
    light.x = x;
    light.y = y;
    light.z = z;
    light.unused = 0u;
}

void CLightCache::ClearLights() {
    std::memset(static_cast<void*>(ms_CompartmentLights), 0, sizeof ms_CompartmentLights);
}
