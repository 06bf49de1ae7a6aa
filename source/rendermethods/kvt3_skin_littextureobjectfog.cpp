// "Kvt3_Skin_LitTextureObjectFog": skinned characters, fog switched on.
#include "source/rendermethods/skinmethod.h"

SKIN_RENDER_METHOD(Kvt3_Skin_LitTextureObjectFog, true);
