// The world object's update and drawing of its compartments.
#include "source/compartment/compartment.h"
#include "source/object/worldobject.h"

void CWorldObject::BeginUpdate(float ticks) {
    if (m_numRequests > 0) ServiceDataStreamer(ticks);
    CCompartment::GetShared()->BeginUpdate(ticks);
    for (SNode* node = m_pLoadedTail; node; node = node->prev)
        node->compartment->BeginUpdate(ticks);
    CVector3 min, max;
    m_worldVolume.GetExtents(min, max);
    SetExtents(min.x, max.x, min.y, max.y);
}

void CWorldObject::Draw(CDrawContext& context) {
    // The shared compartment first: its draw takes the view's planes that `IsVisible` tests.
    CCompartment::GetShared()->Draw(context);
    for (SNode* node = m_pLoadedHead; node; node = node->next) {
        CCompartment* compartment = node->compartment;
        if (compartment->IsDrawEnabled() && compartment->IsVisible(context)) compartment->Draw(context);
    }
}

void CWorldObject::DrawShadows(CDrawContext& context) {
    for (SNode* node = m_pLoadedHead; node; node = node->next) {
        CCompartment* compartment = node->compartment;
        if (compartment->IsDrawEnabled() && compartment->IsVisible(context)) compartment->DrawShadows(context);
    }
}
