// "Kvt3_Msh_Texture2Lightmap": meshes with three texture layers.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Msh_Texture2Lightmap, kMshThreeLayer, kDrawMshThreeLayer, 6, 0x04, 0x00, 0x04, 0x01,
                   0x04, 0x02, 0x00, 0x00);
