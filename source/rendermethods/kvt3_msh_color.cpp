// "Kvt3_Msh_Color": meshes in their vertex colours.
#include "source/rendermethods/kvt3method.h"

KVT3_RENDER_METHOD(Kvt3_Msh_Color, kMshColour, kDrawMshVertexColour, 2, 0x00, 0x00);
