#pragma once
// Thrown objects: debris, helmets and shells that fly and fall, from the two thrown-object pools of
// the static-object factory. A thrown object from the recycled pool gives its slot back early when
// that pool is nearly full (`IGO_Recycle`). Main thread.

#include "source/object/staticobject.h"

struct LevelFileContentsStruct_;

class CThrownObject : public CStaticObject {
public:
    int GetObjectType() const override { return STATIC_OBJECT_KIND_THROWN; }
    CThrownObject* AsThrownObject() override { return this; }
    virtual void CleanUp() {}
    // Asked by a nearly full recycled pool: counted here until the thrown object's behaviour exists.
    void IGO_Recycle() override { ++m_recycleRequests; }

    // The template's level resource (read for its flight values).
    const LevelFileContentsStruct_* m_pResource = nullptr;
    int m_recycleRequests = 0;
};
