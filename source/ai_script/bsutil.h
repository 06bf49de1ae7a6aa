#pragma once
// The scripting system as the game loop and the save data reach it (placeholder of the behaviour
// scripts): set-up and shutdown, script messages and events, player starts, the script-side player
// handle and the triggers' part of the save-point stream. Nothing runs scripts yet; the calls keep
// their signatures and a record of what was asked (`g_ScriptLog`), which tests read. Main thread,
// except `BSUtilInitScriptingSystem(false)`, which the AI fix-up phase runs on the background job
// thread.

#include "platform/types.h"

#include <vector>

class ISceneNode;
class CPlayerObject;
class TriggerObject;

// A script object.
class BSObject {};

// The script-side handle of a player: its script object and its scene node.
class BSGO_Player {
public:
    ISceneNode* GetSceneNode() const { return m_pSceneNode; }
    void SetSceneNode(ISceneNode* node) { m_pSceneNode = node; }
    // Cleans the player object up, destroys the script object and clears both links.
    void Destroy();

    BSObject* m_pScriptObject = nullptr;
    ISceneNode* m_pSceneNode = nullptr;
};
extern BSGO_Player g_BSGOPlayer;

class TriggerObject {
public:
    // The triggers' state at the end of the save-point stream.
    static void Save();
    static void Load();
};

void BSUtilInitScriptingSystem(bool restart);
void BSUtilShutdownScriptingSystem();
void BSUtilUpdate(float ticks);
// Delivers `message` to the scripts registered for it; answers whether any took it.
bool BSSendMessage(unsigned short message, BSObject* sender, TriggerObject* trigger, unsigned short extra,
                   void* data);
bool BSObjectTriggerEvent(BSObject* object, unsigned short event, void* data, BSObject* sender,
                          bool immediate);
// Places player `player` at the player start linked to `savePoint` (nothing when none is).
void FindPlayerStartTriggerAndCreatePlayer(int player, unsigned int savePoint);
// Chooses a multiplayer start for the player and places it there.
void RestartPlayer(CPlayerObject* player, bool, unsigned char team);
// True when a player start linked to save point `id` exists in the level.
bool APlayerStartExistsForSavePoint(int id);

// What the placeholder was asked, in order; and the player starts tests declare.
struct SScriptLog {
    struct Message {
        unsigned short message;
        uintptr_t data;
    };
    std::vector<Message> messages;
    struct Event {
        BSObject* object;
        unsigned short event;
    };
    std::vector<Event> events; // BSObjectTriggerEvent on an object
    std::vector<int> playerStartSavePoints; // save points that have a player start
    int initCount = 0;                      // BSUtilInitScriptingSystem(false)
    int restartCount = 0;                   // BSUtilInitScriptingSystem(true)
    int shutdownCount = 0;
    int triggerSaves = 0;
    int triggerLoads = 0;
    int lastStartPlayer = -1;
    unsigned lastStartSavePoint = 0;
    int restartPlayerCalls = 0;

    void Clear() { *this = SScriptLog(); }
};
extern SScriptLog g_ScriptLog;
