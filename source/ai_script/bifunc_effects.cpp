// The effect built-ins: particle systems, projectors, glares, lights and decals started and stopped
// at the current object. They choose where an effect goes and hand back its address as the handle.
//
// Handles are untrusted words: a particle handle (the manager's word for a system's slot and its use)
// counts only while that system still holds the slot, a light handle only while it names a light the scene holds, so a handle kept
// after its effect ended does nothing. Only eternal particle systems (running until stopped) are
// handed out; a system that ends by itself is started and forgotten (the script gets 0).
#include "source/ai_script/bifuncs.h"

#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/light.h"
#include "source/display/projector.h"
#include "source/gfx/decals.h"
#include "source/gfx/glare.h"
#include "source/gfx/particlesystem.h"
#include "source/gfx/psmanager.h"
#include "source/system/debugmsg.h"
#include "source/object/animobject.h"
#include "source/object/staticobject.h"
#include "source/volume/volume.h"
#include "source/weapons/weapon.h"

namespace bifunc_effects {
namespace {

// Gives the built-ins' untyped object pointer its type. Nothing is checked, and null stays null,
// which callers use to fall back or give up.
ISceneNode* node_of(void* gameObject) {
    return static_cast<ISceneNode*>(gameObject);
}

TriggerObject* current_trigger() {
    return g_pBSObject ? g_pBSObject->m_pTriggerObject : nullptr;
}

// Reads three consecutive arguments starting at `k`. With k = 2 these are 2, 3 and 4, so the next
// free argument is 5, as BIFunc_CreateLightByType relies on.
CVector3 arg_vector(s32** stackTop, int k) {
    return CVector3(BSBifArgFloat(stackTop, k), BSBifArgFloat(stackTop, k + 1), BSBifArgFloat(stackTop, k + 2));
}

// The handle is the address cut to 32 bits, and a null effect becomes 0, the script's sign that
// nothing was made. Particle systems do not use this; they go through `particle_handle`.
s32 handle_of(const void* effect) {
    return static_cast<s32>(reinterpret_cast<uintptr_t>(effect));
}

// Projectors and glares stand at the volume of a plain static object rather than at its origin.
void refine_to_volume(ISceneNode& node, CMatrix& m) {
    CStaticObject* object = node.AsStaticObject();
    // Thrown objects and tanks are static objects to the first test as well, so they are excluded
    // by name and keep their origin.
    if (!object || object->AsThrownObject() || object->AsHierTankObject()) return;
    const IVolume* volume = node.GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_3);
    if (!volume) return;
    CVector3 lo, hi;
    volume->GetExtents(lo, hi);
    // Takes the middle of the box: extents (0, 0, 0) and (4, 2, 6) give (2, 1, 3). The volume is
    // already in world space, so the point can go straight into the world matrix.
    m.SetPos(CVector3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f));
}

// The placement at `offset` (in the placement's own axes): the current object's matrix, else the
// current trigger's. False when there is neither.
bool placement(void* gameObject, const CVector3& offset, bool refine, CMatrix& m) {
    // The current object wins over the trigger whenever there is one. Refinement needs a node, so
    // `refine` has no effect on a placement taken from a trigger.
    if (ISceneNode* node = node_of(gameObject)) {
        node->GetTMLocalToWorld(m);
        if (refine) refine_to_volume(*node, m);
    } else if (TriggerObject* trigger = current_trigger()) {
        trigger->GetMatrix(m);
    } else {
        // `m` has not been filled in this case, so callers must test the result before they use
        // the matrix.
        return false;
    }
    // The offset comes last so that it counts from the refined position; applied earlier, it would
    // be overwritten when `refine_to_volume` sets the position.
    m.PreTranslate(offset);
    return true;
}

s32 particle_handle(const IParticleSystem* system) {
    return static_cast<s32>(CPSManager::HandleOf(system));
}

// A system that ends by itself yields 0 although it is running, so 0 does not tell a script that
// creation failed.
s32 eternal_or_zero(const IParticleSystem* system) {
    return system && system->IsEternal() ? particle_handle(system) : 0;
}

s32 particles_at_offset(u32 type, const CVector3& offset, void* gameObject) {
    CMatrix m;
    // Placement is settled before anything is created; otherwise a system with nowhere to stand
    // would already be started when the function gives up.
    if (!placement(gameObject, offset, false, m)) return 0;
    IParticleSystem* system = CPSManager::Create(type, true);
    if (!system) return 0;
    // The matrix is set once, at creation. The system is not attached, so this code does not make
    // it follow the object afterwards.
    system->SetTMLocalToWorld(m);
    return eternal_or_zero(system);
}

// A system attached to `parent` at an attach point; without a parent it is handed back unplaced.
s32 particles_at_attach_point(u32 type, u32 attachPoint, ISceneNode* parent) {
    IParticleSystem* system = CPSManager::Create(type, true);
    if (!system) return 0;
    if (!parent) return particle_handle(system);
    // Attached without an offset, so the attach point alone decides where the system sits on its
    // parent.
    system->Attach(*parent, nullptr, attachPoint);
    return eternal_or_zero(system);
}

// Word 0 is ignored without a message, since scripts get 0 for systems that were never handed out;
// only a nonzero word that is not live is logged.
IParticleSystem* live_system(s32** stackTop, int k) {
    const u32 word = BSBifArgData(stackTop, k);
    if (word == 0) return nullptr;
    IParticleSystem* system = CPSManager::FindLive(word);
    if (!system) DebugMsg("WARNING: 0x%08X is no live particle system: ignored\n", word);
    return system;
}

s32 projector_at_offset(u32 type, const CVector3& offset, void* gameObject) {
    CMatrix m;
    // Unlike particles, projectors ask for refinement, so the offset is measured from the volume's
    // centre where the object has one.
    if (!placement(gameObject, offset, true, m)) return 0;
    CProjector* projector = CProjector::Create(type, true);
    if (!projector) return 0;
    projector->SetTMLocalToWorld(m);
    return handle_of(projector);
}

s32 glare_at_offset(u32 type, const CVector3& offset, void* gameObject) {
    CMatrix m;
    if (!placement(gameObject, offset, true, m)) return 0;
    CGlare* glare = CGlare::Create(static_cast<int>(type), true);
    if (!glare) return 0;
    // A glare takes only a position. The rotation in the matrix still matters, because the offset
    // was applied along the placement's axes before the position is read.
    glare->SetPosition(m.GetPos());
    return handle_of(glare);
}

// Null passes through, so a failed object lookup can be handed in directly.
ISceneNode* node_of_object(BSObject* object) {
    return object ? object->SceneNode() : nullptr;
}

} // namespace
} // namespace bifunc_effects

// Argument 1 is already the type number; the ByName row hashes a string into the same kind of
// number and then takes the same path.
void BIFunc_CreateParticleSystemByType(s32** stackTop, void* gameObject) {
    BSBifResult(stackTop, bifunc_effects::particles_at_offset(BSBifArgData(stackTop, 1),
                                                              bifunc_effects::arg_vector(stackTop, 2), gameObject));
}

void BIFunc_CreateParticleSystemByName(s32** stackTop, void* gameObject) {
    BSBifResult(stackTop, bifunc_effects::particles_at_offset(AssetCRC(BSBifArgString(stackTop, 1)),
                                                              bifunc_effects::arg_vector(stackTop, 2), gameObject));
}

// The current object plays no part here: the host is the object named by argument 3. If it has no
// node, the parent is null and `particles_at_attach_point` takes its unplaced path.
void BIFunc_CreateParticleSystemByNameAtAttachPoint(s32** stackTop, void*) {
    ISceneNode* host = bifunc_effects::node_of_object(BSBifArgObject(stackTop, 3));
    BSBifResult(stackTop, bifunc_effects::particles_at_attach_point(AssetCRC(BSBifArgString(stackTop, 1)),
                                                                    BSBifArgData(stackTop, 2), host));
}

void BIFunc_CreateParticleSystemByNameAtWeaponsAttachPoint(s32** stackTop, void*) {
    ISceneNode* node = bifunc_effects::node_of_object(BSBifArgObject(stackTop, 3));
    CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    // Object, node, soldier and weapon are each needed for the next step, and the first one
    // missing leaves the weapon null. The system is then created without a parent.
    CWeapon* weapon = soldier ? soldier->GetCurrentWeapon() : nullptr;
    BSBifResult(stackTop, bifunc_effects::particles_at_attach_point(AssetCRC(BSBifArgString(stackTop, 1)),
                                                                    BSBifArgData(stackTop, 2), weapon));
}

void BIFunc_SetParticleSystemVelocity(s32** stackTop, void*) {
    if (IParticleSystem* system = bifunc_effects::live_system(stackTop, 1))
        if (CParticleSystem* procedural = system->AsProceduralParticleSystem())
            procedural->SetSystemInitialVelocity(bifunc_effects::arg_vector(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_ResetParticleSystemRotation(s32** stackTop, void*) {
    if (IParticleSystem* system = bifunc_effects::live_system(stackTop, 1)) {
        CMatrix m;
        system->GetTMLocalToWorld(m);
        const CVector3 position = m.GetPos();
        m.GetSlot(0);
        m.SetPos(position);
        system->SetTMLocalToWorld(m);
    }
    BSBifPop(stackTop);
}

void BIFunc_DestroyParticleSystem(s32** stackTop, void*) {
    // The system is deactivated through its own method rather than deleted here, because the
    // manager owns the slot its handle refers to.
    if (IParticleSystem* system = bifunc_effects::live_system(stackTop, 1)) system->DeActivate();
    BSBifPop(stackTop);
}

// Takes no arguments and is not limited to the caller: it clears through the decal manager, not
// through the current object.
void BIFunc_ClearDecals(s32** stackTop, void*) {
    CDecalManager::ClearDecals();
    BSBifPop(stackTop);
}

void BIFunc_ProjectorCreateByType(s32** stackTop, void* gameObject) {
    BSBifResult(stackTop, bifunc_effects::projector_at_offset(BSBifArgData(stackTop, 1),
                                                              bifunc_effects::arg_vector(stackTop, 2), gameObject));
}

// The name is hashed and used as the type, so it meets BIFunc_ProjectorCreateByType in
// `projector_at_offset`.
void BIFunc_ProjectorCreateByName(s32** stackTop, void* gameObject) {
    BSBifResult(stackTop, bifunc_effects::projector_at_offset(AssetCRC(BSBifArgString(stackTop, 1)),
                                                              bifunc_effects::arg_vector(stackTop, 2), gameObject));
}

// Projectors and glares live until their own subsystem removes them.
void BIFunc_ProjectorDestroy(s32** stackTop, void*) {
    BSBifPop(stackTop);
}

// Arguments 2 to 4 are the offset. Unlike a particle row, the result is nonzero whenever a glare
// was made, as there is no test for eternal ones.
void BIFunc_GlareCreateByType(s32** stackTop, void* gameObject) {
    BSBifResult(stackTop, bifunc_effects::glare_at_offset(BSBifArgData(stackTop, 1),
                                                          bifunc_effects::arg_vector(stackTop, 2), gameObject));
}

void BIFunc_GlareCreateByName(s32** stackTop, void* gameObject) {
    BSBifResult(stackTop, bifunc_effects::glare_at_offset(AssetCRC(BSBifArgString(stackTop, 1)),
                                                          bifunc_effects::arg_vector(stackTop, 2), gameObject));
}

void BIFunc_GlareDestroy(s32** stackTop, void*) {
    BSBifPop(stackTop);
}

// Argument 1 is the light type, 2 to 4 the offset and 5 whether to attach the light to the current
// object.
void BIFunc_CreateLightByType(s32** stackTop, void* gameObject) {
    const CVector3 offset = bifunc_effects::arg_vector(stackTop, 2);
    const bool attach = BSBifArgBool(stackTop, 5);
    CLight* light = CLight::Create(static_cast<unsigned>(BSBifArgData(stackTop, 1)));
    if (light) {
        ISceneNode* node = bifunc_effects::node_of(gameObject);
        // Both conditions are needed. With a current object but `attach` false, the light goes to
        // the trigger's matrix, not to the object's.
        if (node && attach) {
            node->SetAttachedLight(light, offset);
        } else if (TriggerObject* trigger = bifunc_effects::current_trigger()) {
            CMatrix m;
            trigger->GetMatrix(m);
            m.Translate(offset);
            light->SetTMLocalToWorld(m);
        }
    }
    BSBifResult(stackTop, bifunc_effects::handle_of(light));
}

void BIFunc_DestroyLight(s32** stackTop, void*) {
    // Only a light the scene still holds: one already destroyed has left it.
    ISceneNode* node = BSBifArgNode(stackTop, 1);
    // The word must pass two tests, being a node in the scene and being a light, so a word for
    // another kind of node does nothing.
    if (CLight* light = node ? node->AsLight() : nullptr) light->MarkForDestruction(0);
    BSBifPop(stackTop);
}

void BIFunc_SetLightVolumeTransitionDuration(s32** stackTop, void* gameObject) {
    const u32 word = BSBifArgData(stackTop, 1);
    // Word 0 means the current object. A nonzero word is looked up as a script object and its node
    // is used, with no fallback to the current object if that fails.
    ISceneNode* node = word == 0 ? bifunc_effects::node_of(gameObject)
                                 : bifunc_effects::node_of_object(BSBifObjectFromWord(word));
    if (IMovingSceneNode* moving = node ? node->AsMovingNode() : nullptr)
        moving->SetLightVolumeTransitionDuration(BSBifArgFloat(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_SetMaxLightPriority(s32** stackTop, void* gameObject) {
    ISceneNode* node = bifunc_effects::node_of(gameObject);
    // Applies to the current object only, and the duration row's word argument has no counterpart
    // here: argument 1 is the priority itself.
    if (CStaticObject* object = node ? node->AsStaticObject() : nullptr)
        object->m_lightVolumePriority = BSBifArgInt(stackTop, 1);
    BSBifPop(stackTop);
}

void BIFunc_ActivateAnimatedLightByID(s32** stackTop, void*) {
    const int id = BSBifArgInt(stackTop, 1);
    // The loop does not stop at the first match, so two animated-light triggers with the same ID
    // both get a light. Despite its prefix, g_pNumTriggers is used as the count.
    for (int i = 0; i < g_pNumTriggers; i++) {
        TriggerObject& trigger = g_pTriggerObjects[i];
        // The new light is not kept or returned. It is taken away again by ID, through
        // BIFunc_DeactivateAnimatedLightByID.
        if (trigger.IsAnimatedLight() && trigger.GetID() == id) CLight::Create(trigger.m_pData);
    }
    BSBifPop(stackTop);
}

void BIFunc_DeactivateAnimatedLightByID(s32** stackTop, void*) {
    // Needs no search through the triggers, because CLight finds the lights by the ID itself.
    CLight::DestroyByPropertyID(static_cast<unsigned>(BSBifArgInt(stackTop, 1)));
    BSBifPop(stackTop);
}
