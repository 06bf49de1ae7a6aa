// "Kvt3_Cpt_Texture1Envmap": compartment geometry with a texture and a sphere map.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Cpt_Texture1Envmap, kCptSphere, kDrawCptSphereMap, 4, 0x00, 0x00);
