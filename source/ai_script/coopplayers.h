#pragma once
// Whom a co-op built-in acts on. Level scripts of a two-player level address two players; every
// co-op built-in picks its player by one of these fixed rules:
//
//   triggering          the player who last entered or used a script trigger (`g_pTriggeringPlayer`)
//   caller              the calling object as a player; when it is no player the player nearest to
//                       it; without a calling object player 0
//   nearest to caller   the player nearest to the calling object's position (player 0 without one)
//   nearest to trigger  the player nearest to the current script object's trigger position
//   index               `GetPlayer(index)` for 0 and 1; any other index names no player
//   both / all          players 0 and 1 / every player below `g_NumPlayers` (loops of the callers)
//
// "Nearest" is `CScene::FindClosestPlayer`: straight-line distance, the lower index on equal
// distances. A rule that finds nobody answers null; the built-ins then do nothing. Main thread.

class CPlayerObject;
class CVector3;
class ISceneNode;

CPlayerObject* CoopTriggeringPlayer();
CPlayerObject* CoopCallerPlayer(void* gameObject);
CPlayerObject* CoopNearestToCaller(void* gameObject);
CPlayerObject* CoopNearestToTrigger();
CPlayerObject* CoopPlayerByIndex(int index);
// The other player of `player` (index XOR 1); null for a null player.
CPlayerObject* CoopOtherPlayer(const CPlayerObject* player);
// The player nearest to `position`.
CPlayerObject* CoopNearestTo(const CVector3& position);
// Squared straight-line distance between two points.
float CoopDistanceSquared(const CVector3& a, const CVector3& b);
