// Placeholder bodies of the lights and projected textures.
#include "source/display/light.h"

#include "lib/prism/dynamicloader.h"
#include "source/display/rendervariable.h"

#include <cmath>
#include <cstring>

CLight::SDefaultLight CLight::s_defaultLights[CLight::NUM_DEFAULT_LIGHTS] = {};
CLight::SKVTLightBlock CLight::s_lightBlock;
int CLight::s_resetCount = 0;
bool CProjector::s_initialised = false;

void CLight::InitClass(CScene*) {
    RegisterRenderVariable("g_pKVTLightBlock", &s_lightBlock, sizeof s_lightBlock);
}
void CLight::ShutdownClass() {
    Prism::DynamicLoader::UnRegisterVar("g_pKVTLightBlock");
}
void CLight::ResetClass() {
    ++s_resetCount;
}

void CLight::SetDefaultLight(EDefaultLights index, const CVector3& direction, CColor colour,
                             float intensity) {
    if (index < DEFAULT_LIGHT_0 || index >= NUM_DEFAULT_LIGHTS) return;
    SDefaultLight& light = s_defaultLights[index];
    light.intensity = intensity;
    float length =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    light.direction[0] = length != 0.0f ? direction.x / length : direction.x;
    light.direction[1] = length != 0.0f ? direction.y / length : direction.y;
    light.direction[2] = length != 0.0f ? direction.z / length : direction.z;
    light.colour[0] = colour.r / 255.0f;
    light.colour[1] = colour.g / 255.0f;
    light.colour[2] = colour.b / 255.0f;
}

void CProjector::InitClass(CScene*) {
    s_initialised = true;
}
void CProjector::ShutdownClass() {
    s_initialised = false;
}

void CLight::SetBlockLight(int index, float dx, float dy, float dz, float red, float green, float blue) {
    if (index < 0 || index >= 3) return;
    const float direction[4] = {dx, dy, dz, 0.0f};
    const float colour[4] = {red, green, blue, 0.0f};
    for (int k = 0; k < 4; ++k) {
        s_lightBlock.direction[index][k] = direction[k];
        s_lightBlock.colour[index][k] = colour[k];
    }
}

void CLight::SetBlockAmbient(float red, float green, float blue) {
    s_lightBlock.ambient[0] = red;
    s_lightBlock.ambient[1] = green;
    s_lightBlock.ambient[2] = blue;
    s_lightBlock.ambient[3] = 0.0f;
}

void CLight::ClearLightBlock() {
    std::memset(static_cast<void*>(&s_lightBlock), 0, sizeof s_lightBlock);
}
