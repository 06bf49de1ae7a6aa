// The button map's storage.
#include "source/FEEngine/febuttonmap.h"

#include "source/FEEngine/fealloc.h"

FEButtonMap::~FEButtonMap() {
    Pvx_free(buttons);
}

void FEButtonMap::SetCount(unsigned long n) {
    Pvx_free(buttons);
    buttons = nullptr;
    count = 0;
    if (n == 0) return;
    buttons = static_cast<FEObject**>(FE_ALLOC(n * sizeof(FEObject*))); // zero-filled
    count = static_cast<u32>(n);
}
