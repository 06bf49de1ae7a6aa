// "Kvt3_Cpt_Texture2": compartment geometry with two texture layers.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Cpt_Texture2, kCptTwoLayer, kDrawCptTwoLayer, 5, 0x00, 0x00);
