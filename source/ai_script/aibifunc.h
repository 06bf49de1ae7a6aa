#pragma once
// What the AI built-ins share: the links from script words and nodes to AI objects and script data.
// "Self AI" is the AI object of the caller's node; an object argument is followed to its game
// object, the game object's scene node and the node's AI object. Every link may be missing: the
// helpers then answer null and the row does nothing (leaving 0 where it has a result). Main thread.

#include "platform/types.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/scene/scenenode.h"

namespace ai_bifunc {

// Script data words the AI built-ins name: the move point (three floats) and the last grenade test.
constexpr int kWordMovePoint = 41;
constexpr int kWordGrenadeShot = 44;

inline ISceneNode* NodeOf(BSObject* object) {
    BSGO_Basic* game = object ? object->m_pGameObject.Get() : nullptr;
    return game ? game->GetSceneNode() : nullptr;
}
inline CAIObject* AIOf(ISceneNode* node) {
    return node ? node->GetAIObject() : nullptr;
}
inline CAIObject* SelfAI(void* gameObject) {
    return AIOf(static_cast<ISceneNode*>(gameObject));
}
inline ISceneNode* ArgNode(s32** stackTop, int k) {
    return NodeOf(BSBifArgObject(stackTop, k));
}
inline CAIObject* ArgAI(s32** stackTop, int k) {
    return AIOf(ArgNode(stackTop, k));
}

// Script data word `index` of the game object behind the node's script object, when the block has
// that many words; null otherwise.
inline u32* ScriptDataWord(ISceneNode* node, int index) {
    BSObject* script = node ? node->GetScriptObject() : nullptr;
    BSGO_Basic* game = script ? script->m_pGameObject.Get() : nullptr;
    u32* data = game ? game->GetScriptData() : nullptr;
    if (!data || index < 0 || index >= game->GetScriptWordCount()) return nullptr;
    return data + index;
}

inline s32 ObjectWord(const BSObject* object) {
    return static_cast<s32>(ptr32<const BSObject>(object).word());
}

} // namespace ai_bifunc
