// "Kvt3_PlayerSkin_LitTextureObjectFog": the player's skinned character, fog switched off.
#include "source/rendermethods/block0method.h"

SKIN_RENDER_METHOD(Kvt3_PlayerSkin_LitTextureObjectFog, false);
