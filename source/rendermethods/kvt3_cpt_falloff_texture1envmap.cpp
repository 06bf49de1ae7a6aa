// "Kvt3_Cpt_Falloff_Texture1Envmap": compartment geometry drawn as with one texture layer.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Cpt_Falloff_Texture1Envmap, kCptOneLayer, kDrawCptSingle, 4, 0x00, 0x00);
