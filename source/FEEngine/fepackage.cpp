// Packages: lifetime, object lookup and the current button.
#include "source/FEEngine/fepackage.h"

FEPackage::~FEPackage() {
    Pvx_free(fileName);
    // The lists delete the objects and the responses.
}

FEObject* FEPackage::FindObjectByGUID(unsigned long guid) const {
    for (auto* o = static_cast<FEObject*>(objects.head); o; o = static_cast<FEObject*>(o->next))
        if (o->guid == guid) return o;
    return nullptr;
}

void FEPackage::SetCurrentButton(FEEngine*, FEObject* button, bool notify) {
    buttonChanges.push_back({button, notify});
    currentButton = button;
}
