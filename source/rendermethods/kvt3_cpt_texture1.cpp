// "Kvt3_Cpt_Texture1": compartment geometry with one texture layer.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Cpt_Texture1, kCptOneLayer, kDrawCptSingle, 4, 0x00, 0x00);
