// The world object's interim update and drawing of its compartments.
#include "source/compartment/compartment.h"
#include "source/object/worldobject.h"

void CWorldObject::UpdateCompartments(float ticks) {
    CCompartment::GetShared()->BeginUpdate(ticks);
    for (int i = m_numLoaded - 1; i >= 0; --i)
        if (CCompartment* compartment = m_compartments[i].compartment) compartment->BeginUpdate(ticks);
}

void CWorldObject::Draw(CDrawContext& context) {
    // The shared compartment first: its draw takes the view's planes that `IsVisible` tests.
    CCompartment::GetShared()->Draw(context);
    for (int i = 0; i < m_numLoaded; ++i) {
        CCompartment* compartment = m_compartments[i].compartment;
        if (compartment && compartment->IsDrawEnabled() && compartment->IsVisible(context)) compartment->Draw(context);
    }
}
