// Scene nodes: what is not inline.
#include "source/scene/scenenode.h"

#include "source/scene/scene.h"
#include "source/system/debugmsg.h"

ISceneNode::~ISceneNode() {
    // A scene would keep a pointer to freed memory: report it and take the node out.
    if (m_pScene) DebugMsg("Scene node destroyed while still in the scene; removing it.\n");
    CScene::ForgetNode(*this);
}

void ISceneNode::SetExtents(float minX, float maxX, float minY, float maxY) {
    const float values[NUM_EXTENTS] = {minX, maxX, minY, maxY};
    for (int i = 0; i < NUM_EXTENTS; ++i)
        if (m_pExtents[i]) m_pExtents[i]->value = values[i];
}
