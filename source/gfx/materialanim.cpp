// Material animations (placeholder).
#include "source/gfx/materialanim.h"

void MaterialAnim::Update(float ticks) {
    (void)ticks;
}
