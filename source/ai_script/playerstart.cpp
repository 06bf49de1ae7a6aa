// Player starts, respawn choice and the mounted-gun points.
#include "source/ai_script/playerstart.h"

#include "lib/system/mathfun.h"

#include "source/ai_script/objectcreation.h"
#include "source/ai_script/triggerobject.h"
#include "source/BOT/botobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"

#include <cfloat>
#include <cmath>

// Picks where players and bots enter the level and pairs machine-gun way points with guns, both as
// indexes over g_pTriggerObjects. A respawn lets FindPlayerStarts fill g_playerStartIndices, then
// ChooseStart measures the starts of the wanted ID into g_playerDistances, and RestartPlayer or
// FindBotRespawn applies its own fallback to the result. Placing a player for a level or save
// point bypasses that list and scans the trigger table directly. Start numbers and trigger numbers
// are different: g_playerStartIndices converts the first into the second. The gun table holds
// pointers into the trigger table, so it has to be rebuilt when the triggers change.
int g_playerStartIndices[MAX_PLAYER_STARTS] = {};
int g_numPlayerStarts = 0;
float g_playerDistances[MAX_PLAYER_STARTS] = {};
SMGTriggerPair g_pMGTriggerObject[MAX_MG_POINTS];

namespace player_start_detail {

CVector3 PositionOf(const TriggerObject& trigger) {
    CVector3 p;
    trigger.GetPosition(p);
    return p;
}

float DistanceBetween(const CVector3& a, const CVector3& b) {
    const CVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

float SquaredDistanceBetween(const CVector3& a, const CVector3& b) {
    const CVector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Clamps the player count so that loops over it stay within MAX_LOOP_PLAYERS; a negative count
// measures nobody.
int NumPlayersToMeasure() {
    return g_NumPlayers < 0 ? 0 : g_NumPlayers > MAX_LOOP_PLAYERS ? MAX_LOOP_PLAYERS : g_NumPlayers;
}

// The distance from `start` to the nearest player (other than `skipPlayer`) or bot (other than
// `skipBot`); the largest float when there is nobody.
float NearestOther(const CVector3& start, const CPlayerObject* skipPlayer, const CSoldierObject* skipBot) {
    // FLT_MAX doubles as the mark for "nobody measured"; ChooseStart and FindBotRespawn both test
    // for it.
    float nearest = FLT_MAX;
    for (int k = 0; k < NumPlayersToMeasure(); ++k) {
        CPlayerObject* other = g_scene.GetPlayer(k);
        // Without the skip, the respawning player's own old position would count as somebody
        // standing near the start. An empty slot is passed over and does not end the loop.
        if (!other || other == skipPlayer) continue;
        CVector3 p;
        other->GetPosition(p);
        const float d = DistanceBetween(start, p);
        if (d < nearest) nearest = d;
    }
    // The co-op program measures the players only.
    for (int k = 0; k < (IsCoopProgram() ? 0 : g_NumBotsCreated); ++k) {
        CSoldierObject* bot = ObjectCreationBotAt(k);
        if (!bot || bot == skipBot) continue;
        CVector3 p;
        bot->GetPosition(p);
        const float d = DistanceBetween(start, p);
        if (d < nearest) nearest = d;
    }
    return nearest;
}

// Measures every start of `wantedId`; the last such index in `lastMatch` (-1 when none) and the
// chosen index: the largest finite, positive distance other than `lastStart`, the first among
// equals; -1 when none qualifies.
int ChooseStart(int wantedId, int lastStart, const CPlayerObject* skipPlayer, const CSoldierObject* skipBot,
                int& lastMatch) {
    lastMatch = -1;
    // The whole array is reset, so no distance of an earlier choice survives. Starts of another ID
    // keep FLT_MAX and drop out of the selection below.
    for (int i = 0; i < MAX_PLAYER_STARTS; ++i)
        g_playerDistances[i] = FLT_MAX;
    for (int i = 0; i < g_numPlayerStarts; ++i) {
        const TriggerObject& start = g_pTriggerObjects[g_playerStartIndices[i]];
        if (start.GetInt("ID") != wantedId) continue;
        // Recorded before any test of whether the start is usable, so callers can tell "no start
        // has this ID" from "none of them qualifies".
        lastMatch = i;
        g_playerDistances[i] = NearestOther(PositionOf(start), skipPlayer, skipBot);
    }
    // With lastStart 1 and distances 12, 40, 25, 25, index 0 is taken first, index 1 is passed
    // over, index 2 replaces 0, and index 3 loses because an equal distance does not win. The
    // result is 2.
    int chosen = -1;
    float best = 0.0f;
    for (int i = 0; i < g_numPlayerStarts; ++i) {
        const float d = g_playerDistances[i];
        // The comparisons are negated so that a NaN distance is rejected too. A distance of 0
        // means somebody stands exactly on the start.
        if (i == lastStart || !(d > 0.0f) || !(d < FLT_MAX)) continue;
        if (chosen < 0 || d > best) {
            chosen = i;
            best = d;
        }
    }
    return chosen;
}

// The start list refers to the trigger table: an entry past its end (the table shrank) is no start.
bool StartListValid() {
    // Only the range is tested, not whether the trigger is still a player start, so replacing the
    // property data still relies on ClearPlayerStarts.
    for (int i = 0; i < g_numPlayerStarts; ++i)
        if (g_playerStartIndices[i] < 0 || g_playerStartIndices[i] >= g_pNumTriggers) return false;
    return true;
}

} // namespace player_start_detail

using namespace player_start_detail;

bool IsPlayerStart(const TriggerObject& trigger) {
    return trigger.GetNativeBindingType() == BINDING_MECHANIC && trigger.GetChildType() == PLAYER_START_CHILD_TYPE;
}

void FindPlayerStarts() {
    // A stale list is dropped before the test for an existing one, so the same call rebuilds it. A
    // count of 0 also means "not built", hence a level without starts is scanned again at each
    // call.
    if (g_numPlayerStarts != 0 && !StartListValid()) ClearPlayerStarts();
    if (g_numPlayerStarts != 0) return;
    for (int i = 0; i < g_pNumTriggers; ++i) {
        if (!IsPlayerStart(g_pTriggerObjects[i])) continue;
        // Tested before the store, so the array is never overrun: the first 20 starts in table
        // order are kept, and the next one found ends the scan.
        if (g_numPlayerStarts == MAX_PLAYER_STARTS) {
            DebugMsg("Player Starts Limit reached!\n");
            return;
        }
        g_playerStartIndices[g_numPlayerStarts++] = i;
    }
}

void ClearPlayerStarts() {
    // Resetting the count is enough, since readers use only entries below it.
    g_numPlayerStarts = 0;
}

void RestartPlayer(CPlayerObject* player, bool create, unsigned char team) {
    if (!player) return;
    FindPlayerStarts();
    // In team deathmatch team 0 looks for ID 1 and team 1 for ID 2; team 255 wraps to 0. Otherwise
    // the ID is 0.
    const int wantedId = g_bTeamDM ? (team + 1) % 256 : 0;
    int lastMatch = -1;
    int chosen = ChooseStart(wantedId, player->m_lastStart, player, nullptr, lastMatch);
    // A player must come back somewhere, so the last start with the wanted ID serves even if it
    // was used last time or is occupied. A player alone in the level also lands here, because all
    // distances are then FLT_MAX.
    if (chosen < 0) {
        if (lastMatch < 0) {
            if (g_numPlayerStarts == 0) {
                DebugMsg("No player starts in the level: player %d stays where it is\n", player->GetPlayerIndex());
                return;
            }
            DebugMsg("No player start has ID %d: using the first start\n", wantedId);
            // Entry 0 exists here, as the empty list has already returned.
            lastMatch = 0;
        }
        DebugMsg("No valid starts found!  Using start (%d) team (%d) ... \n", lastMatch, wantedId);
        chosen = lastMatch;
    }
    // This is a position in the start list, not a trigger number, because ChooseStart compares it
    // with list positions.
    player->m_lastStart = chosen;
    TriggerObject* start = &g_pTriggerObjects[g_playerStartIndices[chosen]];
    if (create) {
        CreateObject(start, 0xFFFF, start->GetNativeBindingType(), start->GetChildType(), player->GetPlayerIndex());
    } else {
        CMatrix m;
        start->GetMatrix(m);
        player->SetTMLocalToWorld(m);
    }
}

bool FindBotRespawn(CSoldierObject* bot, int& lastStart, CMatrix& out) {
    if (!bot) return false;
    FindPlayerStarts();
    const int wantedId = g_bTeamDM ? bot->m_mpTeam + 1 : 0;
    int lastMatch = -1;
    int chosen = ChooseStart(wantedId, lastStart, nullptr, bot, lastMatch);
    // Looking at one matching start is enough: the same players and bots are measured for each, so
    // FLT_MAX at one means nobody was there to measure.
    if (chosen < 0 && lastMatch >= 0 && g_playerDistances[lastMatch] == FLT_MAX) {
        // Nobody else is in the level: every start is free, so the first of the side other than the
        // last one serves (without this a lone bot would never come into play).
        for (int i = 0; i < g_numPlayerStarts && chosen < 0; ++i)
            if (i != lastStart && g_pTriggerObjects[g_playerStartIndices[i]].GetInt("ID") == wantedId) chosen = i;
    }
    // On failure `lastStart` and `out` are left untouched. A side whose single start was the last
    // one used ends here as well.
    if (chosen < 0) return false;
    DebugMsg("Spawning at start %d with closest distance %.2f \n", chosen, static_cast<double>(g_playerDistances[chosen]));
    g_pTriggerObjects[g_playerStartIndices[chosen]].GetMatrix(out);
    lastStart = chosen;
    return true;
}

int FindPlayerStart(int playerIndex, unsigned int savePointID) {
    int first = -1;
    for (int i = 0; i < g_pNumTriggers; ++i) {
        const TriggerObject& trigger = g_pTriggerObjects[i];
        if (!IsPlayerStart(trigger) || static_cast<unsigned>(trigger.GetInt("SavePointID")) != savePointID) continue;
        if (trigger.GetInt("ID") == playerIndex) return i;
        // The fallback is remembered while the scan goes on, so an exact ID further down still
        // wins. With linked triggers 4 (ID 2) and 9 (ID 0), player 0 gets 9 and player 1 gets 4.
        if (first < 0) first = i;
    }
    return first;
}

void FindPlayerStartTriggerAndCreatePlayer(int playerIndex, unsigned int savePointID) {
    // The player's own handle refers to it again, with or without a start (a restart let it go).
    if (playerIndex >= 0 && playerIndex < MAX_LOOP_PLAYERS && g_pPlayers[playerIndex])
        g_pPlayers[playerIndex]->m_bsgoPlayer.SetPlayer(g_pPlayers[playerIndex]);
    // In co-op each player has a level start of its own, "ID" player + 1; at a save point both look
    // for the save point's start of ID 0.
    int wanted = playerIndex;
    if (g_bCoopMultiplayer) wanted = savePointID == 0 ? playerIndex + 1 : 0;
    const int start = FindPlayerStart(wanted, savePointID);
    if (start < 0) {
        // A missing start at save point 0 returns without a message.
        if (savePointID != 0) {
            DebugMsg("\n");
            DebugMsg("ERROR! No player starts were found that are linked\n");
            DebugMsg("to save point ID %d.  Please add the associated player\n", static_cast<int>(savePointID));
            DebugMsg("player start(s) or have your level designers do it.\n");
            DebugMsg("\n");
        }
        return;
    }
    TriggerObject& trigger = g_pTriggerObjects[start];
    if (!CreateObject(&trigger, 0xFFFF, trigger.GetNativeBindingType(), trigger.GetChildType(), playerIndex).Made())
        return;
    const CVector3 p = PositionOf(trigger);
    DebugMsg("player %d placed at start %d (%.2f, %.2f, %.2f)\n", playerIndex, start, static_cast<double>(p.x),
             static_cast<double>(p.y), static_cast<double>(p.z));
}

bool APlayerStartExistsForSavePoint(int savePointID) {
    for (int i = 0; i < g_pNumTriggers; ++i) {
        const TriggerObject& trigger = g_pTriggerObjects[i];
        if (IsPlayerStart(trigger) && trigger.GetInt("SavePointID") == savePointID) return true;
    }
    return false;
}

// --- mounted-gun points ---------------------------------------------------------------------------------

namespace player_start_detail {

// Guns are recognised by the CRC of their type name, so a further gun type has to be added here
// before way points can pair with it.
bool IsMachineGunMechanic(const TriggerObject& trigger) {
    if (trigger.GetNativeBindingType() != BINDING_MECHANIC) return false;
    const u32 type = trigger.GetChildType();
    return type == GetStringCRC("MG42Gun") || type == GetStringCRC("NpcWpn_type11MG_Gun") ||
           type == GetStringCRC("MG30Cal");
}

} // namespace player_start_detail

void ClearMGTriggerObjects() {
    for (SMGTriggerPair& pair : g_pMGTriggerObject)
        pair = SMGTriggerPair();
}

// Writes from entry 0 and leaves the entries behind the last pair alone, so ClearMGTriggerObjects
// has to run first or old pairs remain. Each way point chooses independently, and two of them may
// share one gun.
void FindAllMGPointsInBPDFile() {
    int used = 0;
    for (int i = 0; i < g_pNumTriggers; ++i) {
        TriggerObject& wayPoint = g_pTriggerObjects[i];
        if (!(wayPoint.m_uFlags & TRIGGER_MG_WAYPOINT)) continue;
        const CVector3 at = PositionOf(wayPoint);
        TriggerObject* gun = nullptr;
        float best = 1.0e37f;
        for (int j = 0; j < g_pNumTriggers; ++j) {
            TriggerObject& candidate = g_pTriggerObjects[j];
            if (!IsMachineGunMechanic(candidate)) continue;
            // Squared distances order the guns like real ones without a root, and the limit is
            // squared too. An offset of (3, 0, 1) gives 10 and is accepted; (3, 1, 1) gives 11 and
            // is not.
            const float d = SquaredDistanceBetween(at, PositionOf(candidate));
            if (d < best) {
                best = d;
                gun = &candidate;
            }
        }
        if (!gun) continue;
        if (best <= MG_POINT_MAX_SQUARED_DISTANCE) {
            // The loop continues when the table is full, so later way points are still checked for
            // bad placement.
            if (used == MAX_MG_POINTS) {
                DebugMsg("WARNING: more than %d mounted-gun points; the way point at x: %d  y: %d  z: %d is ignored\n",
                         MAX_MG_POINTS, MathFunTruncToInt(at.x), MathFunTruncToInt(at.y), MathFunTruncToInt(at.z));
                continue;
            }
            g_pMGTriggerObject[used].wayPoint = &wayPoint;
            g_pMGTriggerObject[used].gun = gun;
            ++used;
            continue;
        }
        DebugMsg("++++++++++++++++++++++++ START MMG WARNING ++++++++++++++++++++++++\n");
        DebugMsg("WARNING:  Possible bad waypoint placement at x: %d  y: %d  z: %d\n", MathFunTruncToInt(at.x),
                 MathFunTruncToInt(at.y), MathFunTruncToInt(at.z));
        DebugMsg("          Closest machine gun mechanic is %d away\n", MathFunTruncToInt(best));
        DebugMsg("          We are going to ignore the waypoint\n");
        DebugMsg("+++++++++++++++++++++++++ END MMG WARNING +++++++++++++++++++++++++\n");
    }
}

// Changes one bit only, so the way point keeps its TRIGGER_MG_WAYPOINT flag and its other flags.
void MarkMGAsUsed(TriggerObject* wayPoint, bool used) {
    if (!wayPoint) return;
    if (used)
        wayPoint->m_uFlags |= TRIGGER_MG_IN_USE;
    else
        wayPoint->m_uFlags &= ~TRIGGER_MG_IN_USE;
}

bool IsMGUsed(TriggerObject* wayPoint) {
    return wayPoint && (wayPoint->m_uFlags & TRIGGER_MG_IN_USE) != 0;
}

// Measures to the gun, not to its way point, and does not look at the in-use mark; the entry's way
// point can be given to IsMGUsed for that.
int SearchForClosestMachineGun(ISceneNode* node, float maxDistance) {
    if (!node) return -1;
    CVector3 at;
    node->GetPosition(at);
    int found = -1;
    // Caps the search whatever `maxDistance` is: with a limit of 20000, a gun at 12000 is still
    // not found. Among equally near guns the lower entry wins.
    float best = 10000.0f;
    for (int i = 0; i < MAX_MG_POINTS; ++i) {
        if (!g_pMGTriggerObject[i].gun) continue;
        const float d = DistanceBetween(at, PositionOf(*g_pMGTriggerObject[i].gun));
        if (d < best && d < maxDistance) {
            best = d;
            found = i;
        }
    }
    return found;
}
