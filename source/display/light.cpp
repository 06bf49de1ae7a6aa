// Placeholder bodies of the lights and projected textures.
#include "source/display/light.h"

#include <cmath>

CLight::SDefaultLight CLight::s_defaultLights[CLight::NUM_DEFAULT_LIGHTS] = {};
int CLight::s_resetCount = 0;
bool CProjector::s_initialised = false;

void CLight::InitClass(CScene*) {}
void CLight::ShutdownClass() {}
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
