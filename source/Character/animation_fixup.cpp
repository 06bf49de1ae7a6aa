// Placeholder body of the Animation fix-up phase.
#include "source/Character/animation_fixup.h"

#include "source/system/tlt.h"

SAnimationBankBinding g_AnimationBankBinding;

void Gameloop_LoadLevel_Fixup_Animation() {
    g_AnimationBankBinding.bank = TLT_GetAnimationBank();
    g_AnimationBankBinding.size = TLT_GetAnimationBankSize();
    ++g_AnimationBankBinding.binds;
}
