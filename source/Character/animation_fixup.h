#pragma once
// The Animation step of the level load's fix-up table: links the level's animation bank (the
// "anim.bnk" the level loader brought in) and indexes its animations by id (animation.h). A debug
// line gives the number of animations indexed; while the animation library runs, a bank that does
// not link or holds no bank is damaged and ends the level load (`TLT_FailLoad`, naming the file).
// Runs on the background job thread, after fix-up phase 10 and before phase 11, while nothing
// evaluates animations.

void Gameloop_LoadLevel_Fixup_Animation();
