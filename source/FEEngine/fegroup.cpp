// Groups and their children.
#include "source/FEEngine/fegroup.h"

FEGroup::FEGroup(const FEGroup& source, bool withChildren, bool shareKeys) : FEObject(source, shareKeys) {
    if (!withChildren) return;
    // Clone is virtual, so a nested group brings its own children along. AddTail keeps the source
    // order, on which FindChild depends when two children have the same hash.
    for (auto* child = static_cast<FEObject*>(source.children.head); child; child = static_cast<FEObject*>(child->next))
        children.AddTail(child->Clone(shareKeys));
}

FEGroup::~FEGroup() {
    children.Purge(); // the children before the object
}

FEObject* FEGroup::Clone(bool shareKeys) {
    return FE_NEW(FEGroup)(*this, true, shareKeys);
}

FEObject* FEGroup::FindChild(unsigned long hash) const {
    for (auto* child = static_cast<FEObject*>(children.head); child; child = static_cast<FEObject*>(child->next))
        if (child->nameHash == hash) return child;
    return nullptr;
}
