// Static objects: events, destruction and what the factory hands over.
#include "source/object/staticobject.h"

#include "source/ai_script/bsobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/object/objectfactory.h"
#include "source/scene/scene.h"

void CStaticObject::TriggerScriptEvent(unsigned short event, void* data, bool immediate) {
    if (m_pScriptObject) BSObjectTriggerEvent(m_pScriptObject, event, data, nullptr, immediate);
}

void CStaticObject::MarkForDestruction(int frames) {
    ISubject::MarkForDestruction(frames);
    if (CScene* scene = GetScene()) scene->Remove(*this);
    if (m_pScriptObject) m_pScriptObject->m_iUniqueID = -1;
}

void CStaticObject::Destroy() {
    if (m_pScriptObject) {
        if (BSGO_Basic* gameObject = m_pScriptObject->m_pGameObject.Get()) {
            gameObject->Destroy();
            return;
        }
    }
    if (m_bDumpObject) {
        DestroyDumpObject(this);
        return;
    }
    CStaticObjectFactory::DeallocateStaticObject(this);
}

void CStaticObject::InitMotionProperties(CStaticMesh* mesh, int meshFrames, int meshTicksPerFrame,
                                         int motionFrames, int motionTicksPerFrame, int motionRelative,
                                         const MotionFrame* frames) {
    m_pMesh = mesh;
    m_meshFrames = meshFrames;
    m_meshTicksPerFrame = meshTicksPerFrame;
    m_motionFrames = motionFrames;
    m_motionTicksPerFrame = motionTicksPerFrame;
    m_motionRelative = motionRelative;
    m_pMotionFrames = frames;
}
