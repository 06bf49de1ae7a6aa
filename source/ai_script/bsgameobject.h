#pragma once
// Script-side game objects (placeholder of the behaviour scripts): the handle through which a
// script object reaches its game object. A script object holds its game object through a weak
// reference (`BSObject::m_pGameObject`, bsobject.h), which empties itself when the handle is
// destroyed. The placeholder keeps the scene node (which tests set) and only the script data words
// the Lua bindings read, as named fields that tests set; the object creators' share of the script
// memory is none yet. Main thread.

#include "platform/types.h"
#include "source/scene/observer.h"

class ISceneNode;
class BSObject;

// The script data words that the Lua bindings and the player read.
struct BSScriptData {
    s32 posture = 0;
    s32 lastBulletType = 0;
    s32 lastHitLocation = 0;
    s32 lastHitIntensity = 0;
    s32 hitpoints = 0; // a player's hit points (word 0 of its data)
};

class BSGO_Basic : public ISubject {
public:
    BSScriptData* GetScriptData() { return &m_scriptData; }
    // The game object's scene node, or null for kinds without one: the node the built-ins of the
    // object's script act on.
    virtual ISceneNode* GetSceneNode() { return m_pSceneNode; }

    BSScriptData m_scriptData;
    ISceneNode* m_pSceneNode = nullptr;
};

// The script-side handle of a player: its script object, its scene node and its script data.
class BSGO_Player {
public:
    BSScriptData* GetScriptData() { return &m_scriptData; }
    const BSScriptData* GetScriptData() const { return &m_scriptData; }
    ISceneNode* GetSceneNode() const { return m_pSceneNode; }
    void SetSceneNode(ISceneNode* node) { m_pSceneNode = node; }
    // Cleans the player object up, destroys the script object and clears both links.
    void Destroy();

    BSObject* m_pScriptObject = nullptr;
    ISceneNode* m_pSceneNode = nullptr;
    BSScriptData m_scriptData;
};
extern BSGO_Player g_BSGOPlayer;

// The object creators' pools: their share of the script memory (none in the placeholder), their
// start-up with the scripting system and their shutdown.
int CreateObjectGetMemoryRequirements();
void InitObjectCreators();
void ShutdownObjectCreators();

struct SObjectCreatorLog {
    int inits = 0;
    int shutdowns = 0;
};
extern SObjectCreatorLog g_ObjectCreatorLog;
