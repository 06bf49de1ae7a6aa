#pragma once
// The font library's start and stop (`FONT_`), as the system start-up and shut-down call them.
//
// Placeholder until the font library exists: `FONT_init` marks the standard font created and
// registers `FONT_restore` as an exit function of the system library; `FONT_restore` undoes that
// (and does nothing when nothing was started). Main thread.

struct FONT;

extern FONT* FONTstand; // the standard font, null until FONT_init

void FONT_init();
void FONT_restore();
