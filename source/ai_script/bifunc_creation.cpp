// The object built-ins: children a script's trigger describes, parts of hierarchical objects, the
// script's own game object and script, attachments between nodes, script data and AI cookies, and
// the random and frame-number rows.
//
// Every target is untrusted: object words go through `BSBifArgObject` (a destroyed object is none),
// node words must name a node the scene holds, particle words a live particle system. A target that
// is missing or of the wrong class does nothing, and a row with a result then leaves 0. Children and
// hierarchies come from the object-creation code (objectcreation.h), which places them at the
// current object's trigger.
#include "source/ai_script/bifuncs.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/dumpobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/projector.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/psmanager.h"
#include "source/object/hierobject.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/system/debugmsg.h"

namespace bifunc_creation {
namespace {

// Child kinds whose objects are particle systems of type 1 to 3.
bool is_particle_kind(int kind) {
    // The range test relies on the three particle constants being consecutive; a kind numbered
    // between the first and the last would count as particles too.
    return kind >= BINDING_PARTICLES_1 && kind <= BINDING_PARTICLES_3;
}

// Child kinds whose objects are scene nodes a script ends by marking them.
bool is_node_kind(int kind) {
    // The plain kinds 1 to 6 are tested as a range and the two named ones singly. The caller tests
    // for particle kinds first, so a kind in both groups would be handled as particles.
    return (kind >= 1 && kind <= 6) || kind == BINDING_PROJECTOR || kind == BINDING_ANIMATED_MECHANIC;
}

// Gives the 32-bit form of an address, the shape in which a script stack slot holds an object,
// node or data pointer.
s32 word_of(const void* p) {
    return static_cast<s32>(ptr32<const void>(p).word());
}

// The null test comes before the liveness test, and both before the member is read. Null therefore
// covers three cases: no running script object, one no longer live, and one without a trigger.
TriggerObject* current_trigger() {
    return g_pBSObject && BSObjectIsLive(g_pBSObject) ? g_pBSObject->m_pTriggerObject : nullptr;
}

// `gameObject` is the untyped pointer the built-ins receive. It must really point to an
// ISceneNode, since the cast checks nothing; the kind is only settled by AsHierObject, which gives
// null for other nodes.
CHierObject* current_hierarchy(void* gameObject) {
    ISceneNode* node = static_cast<ISceneNode*>(gameObject);
    return node ? node->AsHierObject() : nullptr;
}

// Word 0 is the script's "no system" and is passed over silently; only a nonzero word that the
// manager no longer recognises is logged. Both come back as null, so callers need a single test.
IParticleSystem* live_particles(u32 word) {
    if (word == 0) return nullptr;
    IParticleSystem* system = CPSManager::FindLive(word);
    if (!system) DebugMsg("WARNING: 0x%08X is no live particle system: ignored\n", word);
    return system;
}

// Accepts null so that the result of a failed lookup can be passed straight in.
BSGO_Basic* game_object_of(BSObject* object) {
    return object ? object->m_pGameObject.Get() : nullptr;
}

// Goes from script object to scene node to AI object, and gives null as soon as one of these steps
// has nothing.
CAIObject* ai_object_of(BSObject* object) {
    ISceneNode* node = object ? object->SceneNode() : nullptr;
    return node ? node->GetAIObject() : nullptr;
}

// The word a script keeps for what `CreateObject` made.
s32 created_word(const SCreatedObject& made) {
    // The order decides the answer when more than one member is set: handle, then particles, then
    // projector. For a handle the script gets the word of its script object, not of the handle, so
    // it can later be passed where an object word is expected.
    if (made.handle) return word_of(made.handle->m_pScriptObject);
    // Particle systems are named by the manager's handle rather than by address, because
    // `live_particles` looks the word up through CPSManager::FindLive.
    if (made.particles) return static_cast<s32>(CPSManager::HandleOf(made.particles));
    if (made.projector) return word_of(made.projector);
    return 0;
}

// `child` attached to `parent` at `point` without an offset: 1 when attached. A node is never its own
// parent: that would make its frame depend on itself.
s32 attach(ISceneNode* parent, ISceneNode* child, u32 point) {
    // Either pointer may be null here, as the callers pass on whatever their node lookup gave;
    // that counts as not attached and yields 0.
    if (!parent || !child || parent == child) return 0;
    return child->Attach(*parent, nullptr, point) ? 1 : 0;
}

// Yields 0 when the object is null or has no game object, so a script cannot tell that from an
// object whose data word is 0.
s32 script_data_word(BSObject* object) {
    BSGO_Basic* handle = game_object_of(object);
    return handle ? word_of(handle->GetScriptData()) : 0;
}

} // namespace
} // namespace bifunc_creation

// --- children -----------------------------------------------------------------------------------------

void BIFunc_CreateChild(s32** stackTop, void*) {
    const int index = BSBifArgInt(stackTop, 1);
    const int kind = BSBifArgInt(stackTop, 2);
    const u32 childType = AssetCRC(BSBifArgString(stackTop, 3));
    TriggerObject* trigger = bifunc_creation::current_trigger();
    s32 result = 0;
    if (trigger) result = bifunc_creation::created_word(CreateObject(trigger, index, kind, childType, 0));
    BSBifResult(stackTop, result);
}

// The script must pass the same kind it created the child with, because the kind decides how word
// 1 is read: as a particle handle or as a node word. For a kind in neither group the word is not
// looked at and the row only pops its arguments.
void BIFunc_DestroyChild(s32** stackTop, void*) {
    const int kind = BSBifArgInt(stackTop, 2);
    if (bifunc_creation::is_particle_kind(kind)) {
        if (IParticleSystem* system = bifunc_creation::live_particles(BSBifArgData(stackTop, 1)))
            system->DeActivate();
    } else if (bifunc_creation::is_node_kind(kind)) {
        // Marking leaves the node in place for now; it is not deleted inside this call.
        if (ISceneNode* node = BSBifArgNode(stackTop, 1)) node->MarkForDestruction(0);
    }
    BSBifPop(stackTop);
}

// Lets a script ask before it calls BIFunc_CreateChild; it takes no arguments and leaves a
// boolean.
void BIFunc_CanICreateChild(s32** stackTop, void*) {
    BSBifResultBool(stackTop, CanCreateChildNow());
}

// Unlike BIFunc_DestroyChild, this row is not told a kind. It takes the binding type of the
// caller's own trigger and reads word 1 accordingly, as a node, a particle handle or an object
// word.
void BIFunc_DestroyObject(s32** stackTop, void*) {
    TriggerObject* trigger = bifunc_creation::current_trigger();
    // Without a trigger the binding becomes 0, which is neither 6 nor tested as particles by name,
    // so such a caller is normally handled by the object branch below.
    const int binding = trigger ? trigger->GetNativeBindingType() : 0;
    if (binding == 6) {
        if (ISceneNode* node = BSBifArgNode(stackTop, 1)) node->MarkForDestruction(0);
    } else if (bifunc_creation::is_particle_kind(binding)) {
        if (IParticleSystem* system = bifunc_creation::live_particles(BSBifArgData(stackTop, 1)))
            system->DeActivate();
    } else {
        BSObject* self = BSObjectIsLive(g_pBSObject) ? g_pBSObject : nullptr;
        const u32 word = BSBifArgData(stackTop, 1);
        // Word 0 means the caller itself; another word is looked up first. With 0 and no live
        // caller the target is null, and nothing is destroyed.
        BSObject* target = word == 0 ? self : BSBifObjectFromWord(word);
        if (self) CAITargeting::DeRegisterLocationTarget(bifunc_creation::word_of(self));
        // Destruction is delayed because the target may be the very object whose script is running
        // this row.
        if (BSGO_Basic* handle = bifunc_creation::game_object_of(target)) DelayDestroyObject(handle);
    }
    BSBifPop(stackTop);
}

// Ends only the script object it is given by the machine's global pointer. BIFunc_DestroyObject
// differs in going through the game object handle.
void BIFunc_DestroyScript(s32** stackTop, void*) {
    // The machine finishes the caller's run on the thread record; the object's memory goes after it.
    if (g_pBSObject && BSObjectIsLive(g_pBSObject)) DestroyBSObject(g_pBSObject);
    BSBifPop(stackTop);
}

// Both steps can fail, the node lookup and the conversion to a static object; in either case the
// argument is popped and nothing is marked.
void BIFunc_DestroyDumpObject(s32** stackTop, void*) {
    ISceneNode* node = BSBifArgNode(stackTop, 1);
    if (CStaticObject* object = node ? node->AsStaticObject() : nullptr) MarkDumpObjectForDestruction(object);
    BSBifPop(stackTop);
}

// --- hierarchical objects ----------------------------------------------------------------------------------

void BIFunc_CreateChildRootHierObject(s32** stackTop, void*) {
    const int a = BSBifArgInt(stackTop, 1);
    const int b = BSBifArgInt(stackTop, 2);
    const u32 mesh = AssetCRC(BSBifArgString(stackTop, 3));
    TriggerObject* trigger = bifunc_creation::current_trigger();
    // The result is the word of the root's script object, not of the tank object itself, which
    // matches what BIFunc_CreateChild returns for objects with a handle.
    BSGO_Tank* root = trigger ? CreateRootHierObject(trigger, a, b, mesh) : nullptr;
    BSBifResult(stackTop, root ? bifunc_creation::word_of(root->m_pScriptObject) : 0);
}

// Works on the object the script runs for, not on one named by an argument. If that is missing or
// not hierarchical, the five arguments are not even read, but they still have to be popped.
void BIFunc_CreateChildSubHierObject(s32** stackTop, void* gameObject) {
    if (CHierObject* hier = bifunc_creation::current_hierarchy(gameObject))
        CreateSubHierObject(hier, BSBifArgInt(stackTop, 1), BSBifArgInt(stackTop, 2),
                            BSBifArgInt(stackTop, 3), BSBifArgInt(stackTop, 4),
                            AssetCRC(BSBifArgString(stackTop, 5)));
    BSBifPop(stackTop);
}

// Same as BIFunc_CreateChildSubHierObject for the first five arguments; the sixth is a second
// asset name, hashed in the same way.
void BIFunc_CreateChildSubHierAnimObject(s32** stackTop, void* gameObject) {
    if (CHierObject* hier = bifunc_creation::current_hierarchy(gameObject))
        CreateSubHierAnimObject(hier, BSBifArgInt(stackTop, 1), BSBifArgInt(stackTop, 2),
                                BSBifArgInt(stackTop, 3), BSBifArgInt(stackTop, 4),
                                AssetCRC(BSBifArgString(stackTop, 5)), AssetCRC(BSBifArgString(stackTop, 6)));
    BSBifPop(stackTop);
}

// Both numbers go to SwapHierObject unchecked by this row; only the hierarchy itself is tested
// here.
void BIFunc_SwapHierObject(s32** stackTop, void* gameObject) {
    if (CHierObject* hier = bifunc_creation::current_hierarchy(gameObject))
        SwapHierObject(hier, BSBifArgInt(stackTop, 1), BSBifArgInt(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_DestroySubHierObject(s32** stackTop, void* gameObject) {
    const int index = BSBifArgInt(stackTop, 1);
    // Index 0 stands for the whole object and is resolved through the script object, so this case
    // works without the current node being hierarchical. Index 3, for example, instead removes
    // sub-object 3 and does nothing unless there is a hierarchy.
    if (index == 0) {
        // The whole object: its handle ends it at the next safe point.
        BSObject* self = BSObjectIsLive(g_pBSObject) ? g_pBSObject : nullptr;
        if (BSGO_Basic* handle = bifunc_creation::game_object_of(self)) DelayDestroyObject(handle);
    } else if (CHierObject* hier = bifunc_creation::current_hierarchy(gameObject)) {
        DestroySubHierObject(hier, index);
    }
    BSBifPop(stackTop);
}

// --- attachments ---------------------------------------------------------------------------------------

void BIFunc_Attach(s32** stackTop, void*) {
    ISceneNode* parent = BSBifArgNode(stackTop, 1);
    ISceneNode* child = BSBifArgNode(stackTop, 2);
    BSBifResult(stackTop, bifunc_creation::attach(parent, child, BSBifArgData(stackTop, 3)));
}

// The current object is the parent here and argument 1 the child; BIFunc_AttachParent is the
// mirror image. A null current object gives 0.
void BIFunc_AttachChild(s32** stackTop, void* gameObject) {
    ISceneNode* child = BSBifArgNode(stackTop, 1);
    BSBifResult(stackTop, bifunc_creation::attach(static_cast<ISceneNode*>(gameObject), child,
                                                  BSBifArgData(stackTop, 2)));
}

// Here the current object is the one that gets attached, to the node named by argument 1.
void BIFunc_AttachParent(s32** stackTop, void* gameObject) {
    ISceneNode* parent = BSBifArgNode(stackTop, 1);
    BSBifResult(stackTop, bifunc_creation::attach(parent, static_cast<ISceneNode*>(gameObject),
                                                  BSBifArgData(stackTop, 2)));
}

// Converts an object word into a node word, which rows such as BIFunc_Attach need since they read
// their arguments as nodes.
void BIFunc_BSObject_AsSceneNode(s32** stackTop, void*) {
    BSObject* object = BSBifArgObject(stackTop, 1);
    BSBifResult(stackTop, bifunc_creation::word_of(object ? object->SceneNode() : nullptr));
}

// --- script data and cookies ---------------------------------------------------------------------------

void BIFunc_GetMyInstanceData(s32** stackTop, void*) {
    BSBifResult(stackTop,
                bifunc_creation::script_data_word(BSObjectIsLive(g_pBSObject) ? g_pBSObject : nullptr));
}

// Same result as BIFunc_GetMyInstanceData, but for the object named by argument 1 instead of the
// caller.
void BIFunc_GetInstanceDataFor(s32** stackTop, void*) {
    BSBifResult(stackTop, bifunc_creation::script_data_word(BSBifArgObject(stackTop, 1)));
}

void BIFunc_GetCookie(s32** stackTop, void*) {
    CAIObject* ai = bifunc_creation::ai_object_of(BSBifArgObject(stackTop, 1));
    // A cookie of 0 and a target without an AI object look the same to the script.
    BSBifResult(stackTop, ai ? ai->m_cookie : 0);
}

void BIFunc_SetCookie(s32** stackTop, void*) {
    // The cookie is stored on the AI object, so a target whose node has none keeps nothing and a
    // later BIFunc_GetCookie still gives 0.
    if (CAIObject* ai = bifunc_creation::ai_object_of(BSBifArgObject(stackTop, 1)))
        ai->m_cookie = BSBifArgInt(stackTop, 2);
    BSBifPop(stackTop);
}

// --- soldiers --------------------------------------------------------------------------------------------

void BIFunc_EnableNonVisDestruct(s32** stackTop, void*) {
    BSObject* object = BSBifArgObject(stackTop, 1);
    ISceneNode* node = object ? object->SceneNode() : nullptr;
    // The field holds an exemption, so the script's value is inverted: true (enable) stores 0,
    // false stores 1.
    if (CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr)
        soldier->m_nonVisDestructExempt = BSBifArgBool(stackTop, 2) ? 0 : 1;
    BSBifPop(stackTop);
}

void BIFunc_PlayFacialAnimation(s32** stackTop, void* gameObject) {
    ISceneNode* node = static_cast<ISceneNode*>(gameObject);
    // The mask keeps the low 16 bits to fit the unsigned short: 65537 becomes 1 and -1 becomes
    // 65535.
    if (CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr)
        soldier->SetFaceAnimationState(static_cast<unsigned short>(BSBifArgInt(stackTop, 1) & 0xFFFF), -1);
    BSBifPop(stackTop);
}

// --- numbers -------------------------------------------------------------------------------------------

void BIFunc_GetRandomInteger(s32** stackTop, void*) {
    const s32 low = BSBifArgInt(stackTop, 1);
    const s32 high = BSBifArgInt(stackTop, 2);
    // Equal bounds are returned directly without drawing a number, so 5 and 5 always give 5 and
    // leave the random generator untouched.
    BSBifResult(stackTop, low == high ? low : static_cast<s32>(MathFunRandomI64(low, high)));
}

void BIFunc_GetRandomFloat(s32** stackTop, void*) {
    const float low = BSBifArgFloat(stackTop, 1);
    const float high = BSBifArgFloat(stackTop, 2);
    // The same shortcut as for integers, with an exact float comparison; bounds that differ by the
    // smallest step still draw a number.
    BSBifResultFloat(stackTop, low == high ? low : MathFunRandomReal(low, high));
}

void BIFunc_GetCurrentFrameNumber(s32** stackTop, void*) {
    // This counts logical frames, so scripts should compare it with other values from this row
    // rather than treat it as a time.
    BSBifResult(stackTop, g_logicalFrameNum);
}
