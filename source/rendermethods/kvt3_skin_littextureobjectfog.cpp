// "Kvt3_Skin_LitTextureObjectFog": skinned characters, fog switched on.
#include "source/rendermethods/block0method.h"

SKIN_RENDER_METHOD(Kvt3_Skin_LitTextureObjectFog, true);
