// "Kvt3_Cpt_Texture2Lightmap": compartment geometry with three texture layers.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Cpt_Texture2Lightmap, kCptThreeLayer, kDrawCptThreeLayer, 6, 0x00, 0x00);
