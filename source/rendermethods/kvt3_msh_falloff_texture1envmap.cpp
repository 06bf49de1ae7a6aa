// "Kvt3_Msh_Falloff_Texture1Envmap": meshes drawn as with one texture layer.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Msh_Falloff_Texture1Envmap, kMshOneLayer, kDrawMshSingle, 4, 0x04, 0x00, 0x00, 0x00);
