// "Kvt3_Msh_Texture1Lightmap": meshes with a texture and a light map.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Msh_Texture1Lightmap, kMshTwoLayer, kDrawMshTwoLayer, 5, 0x04, 0x00, 0x04, 0x01, 0x00,
                   0x00);
