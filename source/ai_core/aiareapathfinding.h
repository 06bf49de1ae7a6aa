#pragma once
// An AI object's walker over the area network, and the level-wide registries of which network a
// place belongs to.
//
// The search (astarsearch.cpp). `GetSearchNode` plans from a start area and position to a goal area
// and position within the cost limit 500 (a search stops at a node whose f passes 500 while its g
// passes 125) and keeps the straightened path in the walker's path list, start first; the same goal
// again only advances the list. A search that cannot reach the goal (out of area, beyond the limit,
// or the pool empty) answers null and leaves the best partial path (its last node the closed area
// nearest the goal) in the list. Straightening aims at the walker's destination `m_vDestination`.
//
// The walk itself (following the path, re-planning, crossing between networks) is built on this
// class; until then the walker holds only what the search reads and writes: the path list, the
// destination, the object's position and the start and last goal areas, and the AI object's per-frame
// `Update` and `RemovePointersTo` do nothing (aiastarwalk.cpp). Every AI object owns one walker, built
// on its physics, locomotion and script object. A walker frees no path nodes when destroyed: its
// owner empties the path first (`CleanupAStarPathWalk`).
//
// Network volumes (aipathfinding.cpp). Scripts register trigger volumes under a network id;
// `WhichNetwork` answers the network of the earliest registered volume that holds a point, else 0
// (network 0 is the default). The link points between networks are in aipathnetworks.h.
// `ResetAStarVolumes` (AI restart and shutdown) empties the volumes and the link map; scripts
// register them again.
//
// Main thread only.

#include "source/ai_core/aiphysics.h"
#include "source/ai_core/astarsearch.h"

#include "platform/types.h"

#include <vector>

class BSObject;
class CAIObject;
class CAILocomotion;
class CAreaPathNode;
class TriggerObject;

// A registered network volume.
struct AStarVolume {
    u8 network;
    TriggerObject* volume;
    bool operator==(const AStarVolume&) const = default;
};
extern std::vector<AStarVolume> g_astar_volumes;

class CAIAreaPathFinding : public CAIModule {
public:
    static constexpr float kMaxSearchCost = 500.0f;

    CAIAreaPathFinding() = default;
    CAIAreaPathFinding(CAIPhysics* physics, CAILocomotion* locomotion, BSObject* script)
        : m_pPhysics(physics), m_pLocomotion(locomotion), m_pScriptObject(script) {}

    // The AI object's per-frame step of the walk, after its behaviours.
    void Update();
    // `gone` is leaving the AI list: the walk forgets it as its destination.
    void RemovePointersTo(CAIObject* gone);

    // Appends {network, volume} unless that record is listed already; a null volume is ignored.
    static void RegisterAStarVolume(TriggerObject* volume, int network);
    static int WhichNetwork(const CVector3& p);
    static void ResetAStarVolumes();
    // A link point `t` out of network `from` towards `to` (aipathnetworks.h).
    static void RegisterAStarLinkPoint(TriggerObject* t, int from, int to, int linkId);

    // The first node of the path from startArea (null: the area under the object's position, which
    // then must contain it, remembered as the start area) to goalArea, or null (see above). When
    // goalArea is the last goal and the path is not empty, the path's first node is deleted and the
    // next one answered instead of searching.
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

    CAIPhysics* m_pPhysics = nullptr;
    CAILocomotion* m_pLocomotion = nullptr;
    BSObject* m_pScriptObject = nullptr;
    CAreaSearchNodeList m_path;
    CVector3 m_vDestination;                 // D: where the walk ends
    CVector3 m_vPosition;                    // the object's position
    CAreaPathNode* m_pStartArea = nullptr;   // the area the last search without a start area found
    CAreaPathNode* m_pLastGoalArea = nullptr;
};
