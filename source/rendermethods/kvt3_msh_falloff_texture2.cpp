// "Kvt3_Msh_Falloff_Texture2": meshes with two texture layers, fading out at grazing angles.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Msh_Falloff_Texture2, kMshTwoLayer, kDrawMshTwoLayerFalloff, 5, 0x04, 0x00, 0x04,
                   0x01, 0x00, 0x00);
