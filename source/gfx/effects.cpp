// Placeholder bodies of the glare manager's level calls.
#include "source/gfx/effects.h"

#include "source/tl/pvx_memory.h"

namespace effects_placeholder {
CGlare s_glares[4];
} // namespace effects_placeholder

bool CGlare::s_bInitialised = false;
int CGlare::s_resetCount = 0;

int CGlare::s_createCount = 0;
CGlare* CGlare::s_pLastCreated = nullptr;

CGlare* CGlare::Create(int typeCrc, bool) {
    if (typeCrc == 0) return nullptr;
    // The slot is the running count modulo 4, so the fifth creation (count 4) takes slot 0 again:
    // a caller still holding the first pointer then sees its type change and its position go back
    // to the origin.
    CGlare& glare = effects_placeholder::s_glares[s_createCount % 4];
    ++s_createCount;
    glare.m_typeCrc = typeCrc;
    glare.m_position.Set(0.0f, 0.0f, 0.0f);
    s_pLastCreated = &glare;
    return &glare;
}

void CGlare::InitClass() {
    s_bInitialised = true;
}
void CGlare::ResetClass() {
    ++s_resetCount;
}
void CGlare::ShutdownClass() {
    s_bInitialised = false;
}
