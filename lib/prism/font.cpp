// Font library start and stop (placeholder).
#include "lib/prism/font.h"

#include "lib/system/real.h"

FONT* FONTstand = nullptr;

namespace {
// Stands for the built-in standard font until fonts are read.
char s_standardFont[4];
} // namespace

void FONT_init() {
    if (FONTstand) return;
    FONTstand = reinterpret_cast<FONT*>(s_standardFont);
    REAL_addexit(FONT_restore);
}

void FONT_restore() {
    if (!FONTstand) return;
    FONTstand = nullptr;
    REAL_removeexit(FONT_restore);
}
