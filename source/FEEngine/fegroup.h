#pragma once
// Groups: objects that hold other objects. A group's children are drawn and updated with it (its
// transform applies to them, and a changed group marks its children changed); the group owns them
// and deletes them with itself. Main thread only.

#include "source/FEEngine/feobject.h"

class FEGroup : public FEObject {
public:
    FEGroup() { type = FE_Group; }
    // The object part (shareKeys as for FEObject); with children, a clone of every child of the
    // source in order.
    FEGroup(const FEGroup& source, bool children, bool shareKeys);
    ~FEGroup() override;

    // A copy with its children.
    FEObject* Clone(bool shareKeys) override;
    FEGroup* AsGroup() override { return this; }

    // The first direct child with that name hash (or name), or null.
    FEObject* FindChild(unsigned long hash) const;
    FEObject* FindChild(const char* childName) const { return FindChild(FEHashUpper(childName)); }

    FEMinList children; // FEObject
};
