// The Animation step of the level fix-up table.
#include "source/Character/animation_fixup.h"

#include "source/Character/animation.h"
#include "source/system/tlt.h"

void Gameloop_LoadLevel_Fixup_Animation() {
    void* bank = TLT_GetAnimationBank();
    const int size = TLT_GetAnimationBankSize();
    using Norv::Character::Animation;
    if (Animation::LoadLevelBank(bank, size) || !bank || size <= 0 || !Animation::LibraryStarted()) return;
    // The loader brought a bank in, the animation library runs, and the bank does not link or holds
    // no bank: it is damaged, and the level's characters would stand frozen. (A missing bank has
    // ended the load already.)
    const int mission = TLT_GetMission(), level = TLT_GetLevel();
    TLT_FailLoad("ERROR: level file data\\%d\\%d_%d\\%s refused\n", mission, mission, level,
                 szTLT_AnimationBank);
}
