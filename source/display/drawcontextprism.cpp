// Class start of the display layer (placeholder).
#include "source/display/drawcontextprism.h"

bool CDrawContextPrism::s_bClassReady = false;
