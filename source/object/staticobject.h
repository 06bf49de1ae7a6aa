#pragma once
// A static object of the level (placeholder of the game-object subsystem): a moving node with a
// position, a facing and a map type; a map type above 0 puts the object on the handheld's map with
// that type. Tests set the fields. Main thread.

#include "source/scene/scenenode.h"

class CStaticObject : public IMovingSceneNode {
public:
    CStaticObject() { m_forward.Set(0.0f, 1.0f, 0.0f); }

    void GetPosition(CVector3& out) const override { out = m_position; }
    void GetForward(CVector3& out) const override { out = m_forward; }
    CStaticObject* AsStaticObject() override { return this; }
    const CStaticObject* AsStaticObject() const override { return this; }
    int GetMapType() const { return m_mapType; }

    CVector3 m_position;
    CVector3 m_forward;
    int m_mapType = 0;
    STypedLinks m_staticLinks; // the scene's static-object list
};
