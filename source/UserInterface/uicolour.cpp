// The interface's colour rule: the texture stages' over-bright doubling switched off.
#include "source/UserInterface/uicolour.h"

#include "lib/prism/tevstage.h"

void UIBeginFlatDrawing() {
    Prism::TevStage::SetPS2StyleOverBright(false, false);
}
