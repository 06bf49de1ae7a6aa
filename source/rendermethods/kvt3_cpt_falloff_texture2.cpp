// "Kvt3_Cpt_Falloff_Texture2": compartment geometry with two texture layers, fading out at grazing
// angles.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Cpt_Falloff_Texture2, kCptTwoLayer, kDrawCptTwoLayerFalloff, 5, 0x00, 0x00);
