// "Kvt3_Msh_Falloff_Texture1": meshes with one texture, fading out at grazing angles.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Msh_Falloff_Texture1, kMshOneLayer, kDrawMshFalloff, 4, 0x04, 0x00, 0x00, 0x00);
