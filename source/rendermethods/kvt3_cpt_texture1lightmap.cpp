// "Kvt3_Cpt_Texture1Lightmap": compartment geometry with a texture and a light map.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Cpt_Texture1Lightmap, kCptTwoLayer, kDrawCptTwoLayer, 5, 0x00, 0x00);
