#pragma once
// An AI object's A* walk over the area network, the search it plans with, and the level-wide
// registries of which network a place belongs to.
//
// The walk. Every AI object owns one walker, built on its physics, locomotion and script object and
// registered with the locomotion as walk type 2. A walk heads for the locomotion's move point or for
// another AI object (multiplayer bots: a given position or area), brought onto the network as the
// destination point D (`FindDestinationOnNetwork`). It plans a path of waypoints (the search below),
// hands the next waypoint to the locomotion as its objective and moves on as the object reaches it
// (within 0.5 on the ground, or 2 once it has passed it), re-plans when the destination moves into
// another area (at most every 0.3 s, the locomotion's refresh time) or a waypoint's area drops out
// of the loaded level, checks its progress every `ASTAR_RETRY_TIME` (teleporting a single-player
// object to its waypoint after the fourth check without progress), and crosses to another network
// through the link points scripts register (aipathnetworks.h): to this side's trigger, straight on
// to the other side's, then a new plan from there.
//
// Who calls what. The AI object calls `Update` every frame (whether the object stands on the network,
// and its last place there); the soldier and tank AI objects call `WalkAStarPath` while the walk
// type is 2; the cover-point behaviour calls `UpdateAStarPathWalk` itself; the player's AI object
// calls `UpdateOffAStarPosition`; move-point built-ins start the walks; bots use the bot forms and
// the queries. The walk stops itself (`StopAStarPathWalk`: locomotion walk type 0) when it cannot
// plan; the locomotion stops it when another walk starts.
//
// Script events to the walker's script object, at once and without data: 154 each frame the object
// is within the stop distance (+ 0.5) of D on its last leg; 194 when the destination cannot be
// reached (each frame until the next retry while there is no plan); 66 when the AI object it walks
// to leaves the AI list (the walk ends). Every failure to plan is also a debug message.
//
// Multiplayer (`g_bInMultiplayerMode`): the walk drives the bot's smoothed path through the search's
// spline hooks (astarsearch.h), pauses while a jump is pending (the bot code carries it out and
// clears `m_iBotJumpState`), and never teleports.
//
// The search (astarsearch.cpp). `GetSearchNode` plans from a start area and position to a goal area
// and position within the cost limit 500 (a search stops at a node whose f passes 500 while its g
// passes 125) and keeps the straightened path in the walker's path list, start first; the same goal
// again only advances the list. A search that cannot reach the goal (out of area, beyond the limit,
// or the pool empty) answers null and leaves the best partial path (its last node the closed area
// nearest the goal) in the list. Straightening aims at the walker's destination `m_vDestination`. A
// walker frees no path nodes when destroyed: its owner empties the path first
// (`CleanupAStarPathWalk`).
//
// Network volumes (aipathfinding.cpp). Scripts register trigger volumes under a network id;
// `WhichNetwork` answers the network of the earliest registered volume that holds a point, else 0
// (network 0 is the default). The link points between networks are in aipathnetworks.h.
// `ResetAStarVolumes` (AI restart and shutdown) empties the volumes and the link map; scripts
// register them again.
//
// Main thread only.

#include "source/ai_core/ailocomotion.h"
#include "source/ai_core/aiphysics.h"
#include "source/ai_core/astarsearch.h"

#include "platform/types.h"

#include <vector>

class BSObject;
class CAIObject;
class CAILocomotion;
class CAreaPathNode;
class CSplinePath;
class TriggerObject;

// Non-zero lets a walk head for a destination off the network (to the nearest border point).
using EAStarDestinationInfo = s32;

// Results of `FindDestinationOnNetwork`.
constexpr int ASTAR_DEST_INSIDE = 1;          // the destination lies in the goal area
constexpr int ASTAR_DEST_CLAMPED = 2;         // off the network: D is the nearest border point
constexpr int ASTAR_DEST_CROSSING = 3;        // on another network: D is this side's link point
constexpr int ASTAR_DEST_NOT_LINKED = -1;     // on another network that no links reach
constexpr int ASTAR_DEST_NO_AREA = -2;        // no area of the start network under it
constexpr int ASTAR_DEST_ALREADY_THERE = -3;  // D within 0.5 of the object on the ground

// Seconds between progress checks.
extern float ASTAR_RETRY_TIME;

constexpr unsigned short AI_EVENT_WALK_TARGET_GONE = 66;

// A registered network volume.
struct AStarVolume {
    u8 network;
    TriggerObject* volume;
    bool operator==(const AStarVolume&) const = default;
};
extern std::vector<AStarVolume> g_astar_volumes;

class CAIAreaPathFinding : public CAIModule, public IAILocomotionMethod {
public:
    static constexpr float kMaxSearchCost = 500.0f;

    // Walk states.
    enum EWalkState : s32 {
        WALK_BACK_TO_NETWORK = 0, // off the network: back to the last place on it
        WALK_PATH = 1,
        WALK_ACROSS_LINK = 2,     // from this side's link point to the other side's
    };

    // A walker of no AI object (tests of the search).
    CAIAreaPathFinding() = default;
    // Cleared, the last network position the physics position, and registered with the locomotion.
    CAIAreaPathFinding(CAIPhysics* physics, CAILocomotion* locomotion, BSObject* script);

    // --- the locomotion method -------------------------------------------------------------------
    int GetWalkType() override { return AI_WALK_ASTAR; }
    void StopWalk() override { StopAStarPathWalk(); }

    // --- starting and planning (true when a walk started) ----------------------------------------
    // To the locomotion's move point (taken from its script vector first when bound, then refreshed):
    // `SetupAStarPathWalk` with commit, or in multiplayer `SetupBotAStarPathWalk`. Stops the spline
    // walk and this walk first; the walk type becomes 2, or 0 when no walk started.
    bool StartAStarPathWalk(EAStarDestinationInfo info);
    // To the AI object of `object` (false for null, or one without scene node or AI object).
    bool StartAStarPathWalk(BSObject* object, EAStarDestinationInfo info);
    // To `target`, following it as it moves.
    bool StartAStarPathWalk(CAIObject* target, EAStarDestinationInfo info);
    // Plans to the move point from the object's place (walk state 1), or from its last place on the
    // network (walk state 0, whose objective is that place). `startDir` only goes to the log; the
    // second vector is not used. With `commit`, `SetupAStarPathWalkCommit`.
    bool SetupAStarPathWalk(const CVector3& startDir, const CVector3& unused, bool commit, EAStarDestinationInfo info);
    // The next progress check a second from now; the next re-goal 0.3 s from now.
    void SetupAStarPathWalkCommit();
    // For a spline path's point walked to over the network: move-point kind 9 at p, no commit.
    bool SetupAStarPathWalkForPatrol(const CVector3& p);
    // Multiplayer form of `SetupAStarPathWalk` (start and move point 0.4 up; the start area the last
    // containing one when known), which also starts the bot's smoothed path.
    bool SetupBotAStarPathWalk(const CVector3& unusedA, const CVector3& unusedB, bool commit);
    // A bot's path request to `dest` (in `destArea` when given; off-network destinations allowed).
    // Failing to bring `dest` onto the network leaves the objective and D at the start, final leg on.
    bool SetupBotAStarPathWalk(const CVector3& dest, CAreaPathNode* destArea);
    // Brings `dest` onto the start area's network into *D and goalArea (see the ASTAR_DEST_ results).
    // Across networks it turns on crossing and heads for the link point of `GetNextNetworkLink`.
    int FindDestinationOnNetwork(const CVector3& dest, CVector3* D, CAreaPathNode* startArea,
                                 CAreaPathNode*& goalArea);
    // Plans afresh from the object's situation; failing, 194 (and the walk stops when the destination
    // cannot be brought onto the network). The second vector is not used.
    void RetryPath(const CVector3& position, const CVector3& unused);

    // --- per frame -------------------------------------------------------------------------------
    // `UpdateAStarPathWalk`, then arrival at D on the last leg: 154 (final leg), or on to the other
    // side of a link.
    void WalkAStarPath();
    void UpdateAStarPathWalk();
    // Whether the object stands in the area under it, and its last place on the network.
    void Update();
    // The player's last place on the network: its position while on it, else the nearest point of
    // the area it left, followed towards it across neighbours.
    void UpdateOffAStarPosition();

    // --- stopping and queries --------------------------------------------------------------------
    // No current or goal area or waypoint, walk type 0, no pending teleport, no link, the path back
    // in the pool.
    void StopAStarPathWalk();
    void FinishPath() { m_bFinalLeg = true; }
    // `gone` is leaving the AI list: a walk to it ends, with 66 to the script.
    void RemovePointersTo(CAIObject* gone);
    // The length of the path from its first waypoint (0 without one).
    float PathDistance() const;
    // The waypoint after the current one; false without one.
    bool GetNextWalkToPos(CVector3& out) const;
    // On to the next waypoint (nothing without one).
    void SkipCurrentNode();
    void TeleportToNextPositionOnPath();
    void GetClosestPositionOnAStar(CVector3* out) const { *out = m_vLastNetworkPosition; }
    // The area from whose vertices the threat is at least minDist away, found greedily from the
    // object's area over neighbours that do better; null when none gets that far.
    CAreaPathNode* GreedySearchAwayFromPoint(const CVector3& threat, float minDist, bool all);
    // Scripts mark the object inside a network volume (nested).
    void EnterAStarVolume(int network);
    void ExitAStarVolume(int network);

    // --- network volumes and links ---------------------------------------------------------------
    // Appends {network, volume} unless that record is listed already; a null volume is ignored.
    static void RegisterAStarVolume(TriggerObject* volume, int network);
    static int WhichNetwork(const CVector3& p);
    static void ResetAStarVolumes();
    // A link point `t` out of network `from` towards `to` (aipathnetworks.h).
    static void RegisterAStarLinkPoint(TriggerObject* t, int from, int to, int linkId);

    // --- the search (astarsearch.cpp) ------------------------------------------------------------
    // The first node of the path from startArea (null: the area under the object's position, which
    // then must contain it, becomes the current area) to goalArea, or null (see above). When goalArea
    // is the goal area and the path is not empty, the path's first node is deleted and the next one
    // answered instead of searching; a non-null goalArea otherwise becomes the goal area.
    CAreaSearchNode* GetSearchNode(CAreaPathNode* startArea, CAreaPathNode* goalArea, const CVector3& startPos,
                                   const CVector3& goalPos);
    // One search into `list` (emptied first); true when the goal area was reached. Either way the
    // list ends as the straightened path to the goal, or to the best node reached.
    bool ComputeAStarPath(CAreaPathNode* startArea, CAreaPathNode* goalArea, float maxCost,
                          CAreaSearchNodeQueue& queue, CAreaSearchNodeList& list, const CVector3& startPos,
                          const CVector3& goalPos);
    // Expands `node`: a child per link edge into an area that is in area and not the parent's (a
    // cheaper route replaces an open node, a closed area is never reopened), then in multiplayer the
    // jump child. Answers the goal's node, unqueued, as soon as one is made; else null.
    CAreaSearchNode* AddChildrenToSearchNodeQueue(CAreaSearchNode* node, CAreaPathNode* goalArea,
                                                  CAreaSearchNodeQueue& queue, CAreaSearchNodeList& list,
                                                  const CVector3& startPos, const CVector3& goalPos);
    // The jump child of `node` into targetArea, landing at landingPos (its g starts again at 0).
    CAreaSearchNode* AddChildNode(CAreaSearchNode* node, CAreaPathNode* targetArea, CAreaPathNode* goalArea,
                                  CAreaSearchNodeQueue& queue, CAreaSearchNodeList& list,
                                  const CVector3& landingPos, const CVector3& goalPos);
    // Keeps the goal node's parent chain in `list`, start first; every other node goes back to the
    // pool and every area slot is cleared.
    void TrimSolutionNodeQueue(CAreaSearchNode* goalNode, CAreaSearchNodeList& list);
    // Straightens the path from `first` towards `m_vDestination`, deleting the waypoints it skips.
    void OptimizePath(CAreaSearchNode* first, CAreaSearchNodeList& list);
    static void ClearSearchNodeQueue(CAreaSearchNodeQueue& queue) { queue.Clear(); }
    // Removes and deletes every node of the list.
    static void ClearSearchNodeList(CAreaSearchNodeList& list);
    void CleanupAStarPathWalk() { ClearSearchNodeList(m_path); }

    // The object's position: the physics', else (a walker of no AI object) `m_vPosition` as set.
    const CVector3& ObjectPosition();

    // --- fields ----------------------------------------------------------------------------------
    bool m_bHasLastNetworkPosition = false;
    CAreaPathNode* m_pCurrentArea = nullptr;       // the area of the waypoint last reached (start area)
    s32 m_iBotJumpState = 0;                       // multiplayer: 1 while a jump is pending
    SAStarJump m_botJump;                          // the pending jump
    CAreaPathNode* m_pLastContainingArea = nullptr;
    CSplinePath* m_pBotSplinePath = nullptr;       // the bot's smoothed path (owned by the bot code)
    CAIPhysics* m_pPhysics = nullptr;
    CAILocomotion* m_pLocomotion = nullptr;
    BSObject* m_pScriptObject = nullptr;
    bool m_bOnNetwork = false;
    int m_iVolumeNetwork = 0;
    int m_iVolumeCount = 0;
    CVector3 m_vLastNetworkPosition{0.0f, 0.0f, 0.0f};
    CAIObject* m_pTargetAIObject = nullptr;        // null while walking to the move point
    CVector3 m_vRawDestination{0.0f, 0.0f, 0.0f};  // the move point or the target, as last taken
    CVector3 m_vDestination{0.0f, 0.0f, 0.0f};     // D: the raw destination brought onto the network
    CAreaPathNode* m_pGoalArea = nullptr;          // the goal of the current search
    CAreaSearchNode* m_pCurrentNode = nullptr;     // the waypoint walked to
    CAreaSearchNodeList m_path;
    float m_fCheckTime = 0.0f;                     // the next progress check (AI clock)
    bool m_bFinalLeg = false;
    float m_fBestDistance = 0.0f;                  // squared, to the objective
    int m_iNoProgressCount = 0;
    bool m_bCrossingNetworks = false;
    TriggerObject* m_pOwnLinkTrigger = nullptr;
    TriggerObject* m_pOtherLinkTrigger = nullptr;
    CAreaPathNode* m_pOffNetworkArea = nullptr;    // `UpdateOffAStarPosition`'s tracking area
    s32 m_walkState = WALK_BACK_TO_NETWORK;
    EAStarDestinationInfo m_destinationInfo = 0;
    CVector3 m_vPosition{0.0f, 0.0f, 0.0f};        // the object's position as last read

private:
    float Clock() const;
    // Plans from `start` in `startArea` to `dest` (start and target forms): the destination brought
    // onto the network, the search, the current area, waypoint and objective. False (logged) when
    // the destination or the search fails.
    bool PlanTo(const CVector3& start, CAreaPathNode* startArea, const CVector3& dest, const char* who);
    // Where the walk starts: the object's place when on the network (walk state 1), else its last
    // place there (walk state 0).
    CVector3 ChooseStart();
    // The area under the raw destination and its nearest border point as D (the destination at its
    // own height); false, D untouched, without such an area.
    bool RegoalOnRawDestination(CAreaPathNode*& area);
    void StartSpline(CVector3 start, CAreaSearchNode* first);
    // The objective (and the best distance and progress count) become the waypoint's.
    void HeadFor(CAreaSearchNode* node);
    // True when the object has reached `node`: within 0.5 on the ground, or within 2 once past it.
    bool Reached(const CAreaSearchNode* node);
};
