// "Kvt3_Cpt_Color": compartment geometry in its vertex colours.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Cpt_Color, kCptColour, kDrawCptVertexColour, 2, 0x00, 0x00);
