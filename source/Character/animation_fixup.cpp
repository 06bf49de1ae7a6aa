// The Animation step of the level fix-up table.
#include "source/Character/animation_fixup.h"

#include "source/Character/animation.h"
#include "source/system/tlt.h"

void Gameloop_LoadLevel_Fixup_Animation() {
    Norv::Character::Animation::LoadLevelBank(TLT_GetAnimationBank(), TLT_GetAnimationBankSize());
}
