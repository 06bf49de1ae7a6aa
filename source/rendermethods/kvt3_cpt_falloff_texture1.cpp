// "Kvt3_Cpt_Falloff_Texture1": compartment geometry with one texture, fading out at grazing angles.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Cpt_Falloff_Texture1, kCptOneLayer, kDrawCptFalloff, 4, 0x00, 0x00);
