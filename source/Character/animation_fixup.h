#pragma once
// The Animation fix-up phase of the level load (placeholder of the character layer): binds the
// level's animation bank. Runs on the background job thread, after the loader has brought the bank
// in. The placeholder only takes the bank's address and size from the level resource loader; no
// animation is linked or indexed yet.

void Gameloop_LoadLevel_Fixup_Animation();

struct SAnimationBankBinding {
    const void* bank = nullptr;
    int size = 0;
    int binds = 0; // phases run (tests)
};
extern SAnimationBankBinding g_AnimationBankBinding;
