// The world object's update, the drawing of its compartments and the shadow pass over them.
#include "source/compartment/compartment.h"
#include "source/display/charactershadow.h"
#include "source/display/drawcontext.h"
#include "source/object/worldobject.h"
#include "source/tl/pvx_fast_vec.h"
#include "source/volume/cdb_image.h"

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
    // The character shadows listed by this view's draw darken the ground once every node has queued.
    const pvx::fast_vec<CCharacterShadow*>* shadows = context.GetVisibleShadows();
    if (!shadows || shadows->size() == 0) return;
    DrawCommand command;
    command.data[0] = ptr32<CWorldObject>(this).word();
    command.execute = &CWorldObject::ExecuteShadowPass;
    context.AddCommand(RENDER_BIN_6, command);
}

void CWorldObject::ExecuteShadowPass(CDrawContext& context, u32* data) {
    const CWorldObject* world = ptr32<CWorldObject>::from_word(data[0]).get();
    const pvx::fast_vec<CCharacterShadow*>* shadows = context.GetVisibleShadows();
    if (!world || !shadows || shadows->size() == 0) return;
    CCharacterShadow::BeginPass(context);
    // The ground is each loaded compartment's collision database, and its embedded one when it
    // carries a second.
    for (const CCharacterShadow* shadow : *shadows)
        for (const SNode* node = world->m_pLoadedHead; node; node = node->next) {
            const CDB* own = node->compartment->GetCDB();
            const CDB* embedded = node->compartment->GetEmbeddedCDB();
            if (own) shadow->DrawOnto(*own);
            if (embedded && embedded != own) shadow->DrawOnto(*embedded);
        }
    CCharacterShadow::EndPass();
}
