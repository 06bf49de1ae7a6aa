// Class starts of the display layer (placeholder).
#include "source/display/drawcontextprism.h"

bool CDrawContextPrism::s_bClassReady = false;
float GlobalColorModifier::scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
float GlobalColorModifier::offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};

void GlobalColorModifier::Init() {
    for (int i = 0; i < 4; ++i) {
        scale[i] = 1.0f;
        offset[i] = 0.0f;
    }
}
