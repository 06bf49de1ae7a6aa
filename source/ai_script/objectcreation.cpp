// Placeholder bodies of object creation, and the choice of a player's start.
#include "source/ai_script/objectcreation.h"

#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/system/debugmsg.h"

#include <algorithm>

SObjectCreationLog g_ObjectCreationLog;

bool IsPlayerStart(const TriggerObject& trigger) {
    return trigger.GetNativeBindingType() == 1 && trigger.GetChildType() == PLAYER_START_CHILD_TYPE;
}

int FindPlayerStart(int player, unsigned int savePoint) {
    int first = -1;
    for (int i = 0; i < g_pNumTriggers; ++i) {
        const TriggerObject& trigger = g_pTriggerObjects[i];
        if (!IsPlayerStart(trigger) || static_cast<unsigned>(trigger.GetInt("SavePointID")) != savePoint) continue;
        if (trigger.GetInt("ID") == player) return i;
        if (first < 0) first = i;
    }
    return first;
}

void FindPlayerStartTriggerAndCreatePlayer(int player, unsigned int savePoint) {
    // The started player's script-side handle reaches it again.
    if (player >= 0 && player < MAX_LOOP_PLAYERS && g_pPlayers[player])
        g_pPlayers[player]->m_bsgoPlayer.SetPlayer(g_pPlayers[player]);
    g_ObjectCreationLog.lastStartPlayer = player;
    g_ObjectCreationLog.lastStartSavePoint = savePoint;
    const int start = FindPlayerStart(player, savePoint);
    if (start < 0) {
        if (savePoint != 0) {
            DebugMsg("\n");
            DebugMsg("ERROR! No player starts were found that are linked\n");
            DebugMsg("to save point ID %d.  Please add the associated player\n", static_cast<int>(savePoint));
            DebugMsg("player start(s) or have your level designers do it.\n");
            DebugMsg("\n");
        }
        return;
    }
    // Until the player's script object is made here, the start only places the player.
    CPlayerObject* object = player >= 0 && player < MAX_LOOP_PLAYERS ? g_pPlayers[player] : nullptr;
    if (!object) return;
    CMatrix m;
    g_pTriggerObjects[start].GetMatrix(m);
    object->SetTMLocalToWorld(m);
    const CVector3 p = m.GetPos();
    DebugMsg("player %d placed at start %d (%.2f, %.2f, %.2f)\n", player, start, p.x, p.y, p.z);
}

void RestartPlayer(CPlayerObject*, bool, unsigned char) {
    ++g_ObjectCreationLog.restartPlayerCalls;
}

bool APlayerStartExistsForSavePoint(int id) {
    const std::vector<int>& starts = g_ObjectCreationLog.playerStartSavePoints;
    return std::find(starts.begin(), starts.end(), id) != starts.end();
}

void UpdateObjectCreation() {
    ++g_ObjectCreationLog.updates;
}
