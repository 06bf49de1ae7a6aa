// "Kvt3_Msh_Texture1": meshes with one texture layer.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Msh_Texture1, kMshOneLayer, kDrawMshSingle, 4, 0x04, 0x00, 0x00, 0x00);
