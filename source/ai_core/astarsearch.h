#pragma once
// The pieces of the A* search over the area network: intrusive lists, the search nodes and their
// one pool shared by every AI object, and the open queue. The search itself is an operation of the
// walker, `CAIAreaPathFinding` (aiareapathfinding.h).
//
// The pool. 1228 nodes of 64 bytes, built in index order so that the highest index is handed out
// first; `ResetSearchNodePool` (AI initialisation) and `CAreaSearchNode::Reset` (the spline-path
// manager's reset at a level restart) rebuild it and may only run while no node is in use. A search
// that finds the pool empty logs "A* Pathfinding: Out of search nodes." and goes on with what it has.
// Nodes live in the pool only: a walker's path list keeps its nodes until the walk passes them,
// and every other node of a search is back in the pool when the search returns.
//
// The open queue is a binary min-heap on f in a fixed array of 4096 slots (slot 0 unused; its
// capacity exceeds the pool). While a node is queued, its list-link word holds its slot number
// instead (0 when not queued): a node is in a list or in the queue, never both. Ties stay where they
// are: an inserted node equal to its parent stays below it.
//
// Multiplayer (`shooter` only): the bot layer installs where an area's jump link comes from
// (`AStarSetJumpSource`, source/BOT/botarea.h); the search then adds the jump's landing area as one
// more child of an area, and crosses kind-2 link edges at their middle. Without a source
// (`shooter_coop`) there are no jumps, and an area has none until the bots' records are built. The
// bot layer also installs the hooks through which a bot's walk drives its smoothed path
// (`AStarSetSplineHooks`, source/BOT/splinepath.h).
//
// Main thread only; nothing is locked.

#include "lib/system/vmath.h"

#include <cstdint>

class CAreaPathNode;

class CLinkedListElement {
public:
    CLinkedListElement* GetNextElement() const { return reinterpret_cast<CLinkedListElement*>(m_next); }
    void SetNextElement(CLinkedListElement* e) { m_next = reinterpret_cast<uintptr_t>(e); }
    // Links e after this element (e's next becomes this element's next).
    void AddElementAfterMe(CLinkedListElement* e) {
        e->m_next = m_next;
        SetNextElement(e);
    }

protected:
    // The next element (0 at the end); while a search node is queued, its heap slot.
    uintptr_t m_next = 0;
};

// A singly linked list of elements it does not own.
class CLinkedList {
public:
    void AddElementAtBeginning(CLinkedListElement* e);
    void AddElementAtEnd(CLinkedListElement* e);
    // Finds e's predecessor from the head; nothing when e is not listed. e's next becomes null.
    void RemoveElement(CLinkedListElement* e);
    CLinkedListElement* RemoveFirstElement();
    // Unlinks e, whose predecessor is `previous` (null: e is the head).
    void RemoveElementGivenPrevious(CLinkedListElement* e, CLinkedListElement* previous);
    bool IsEmpty() const { return m_pHead == nullptr; }
    CLinkedListElement* GetHead() const { return m_pHead; }
    CLinkedListElement* GetTail() const { return m_pTail; }
    int GetCount() const { return m_iCount; }

protected:
    CLinkedListElement* m_pHead = nullptr;
    CLinkedListElement* m_pTail = nullptr;
    int m_iCount = 0;
};

class CAreaSearchNode : public CLinkedListElement {
public:
    static constexpr int kPoolSize = 1228;

    // A cleared node from the pool's head, or null (logged) when the pool is empty.
    static CAreaSearchNode* GetFreeNode();
    // Clears the node (and its area's slot when it stands for the area) and puts it back on the
    // pool's head. Null is ignored.
    static void DeleteNode(CAreaSearchNode* node);
    // Rebuilds the pool (no node may be in use).
    static void Reset();
    // Nodes on the free list (tests, and the walkers' leak checks).
    static int GetFreeCount();

    // Stores parent and area; takes the area's slot when it is empty. Without a parent the position
    // is startPos and g 0; with one, the waypoint on the link edge from the parent's area: in
    // multiplayer for link kind 2 the edge's middle, else the vertex whose ground distance to
    // goalPos plus ground distance to the parent's position is strictly smaller (the second on a
    // tie), and g = parent g + the 3-D step. Then h and f. Answers the area's previous node (null
    // when this one took the slot).
    CAreaSearchNode* Setup(CAreaSearchNode* parent, CAreaPathNode* area, CAreaPathNode* goalArea,
                           const CVector3& startPos, const CVector3& goalPos, int linkKind);
    // Ground distance from goalPos to the nearest vertex of the node's area.
    float GetHeuristicValue(const CVector3& goalPos) const;
    // 3-D distance between the two nodes' positions.
    float GetCostValue(const CAreaSearchNode* other) const;
    CAreaSearchNode* GetNext() const { return static_cast<CAreaSearchNode*>(GetNextElement()); }
    // The next node along the list that straightening did not remove, or null.
    CAreaSearchNode* GetNextNonOptimizedNode() const;

    // Direct-path tests of straightening. `DirectPathOk` follows the ground segment from this
    // node's area across link edges (never straight back) until it reaches the target's area
    // (true), leaves through no link edge (true only when it ends at a vertex of the current area's
    // link edge to the target's area), or has made 10000 crossings (logged, false).
    bool DirectPathOk(const CLine2& line, const CAreaSearchNode* target) const;
    // The segment from this node's position to the target's; no ground length is fine.
    bool DirectPathToSearchNodeOk(const CAreaSearchNode* target) const;
    // The segment from this node's position to pos must reach the last node's area, and enter it
    // through the link edge from the area of the node before the last (the last's parent).
    bool DirectPathToPositionOk(const CVector3& pos, const CAreaSearchNode* last) const;
    // Moves this node's ground position to where the segment from `from`'s position to pos crosses
    // a link edge of its area (the first in order); to `from`'s ground position for a segment of
    // no ground length; kept when no link edge is crossed.
    void WalkDirect(const CAreaSearchNode* from, const CVector3& pos);

    // The heap slot while queued (0 when not).
    int GetQueueSlot() const { return static_cast<int>(m_next); }
    void SetQueueSlot(int slot) { m_next = static_cast<uintptr_t>(slot); }

    CAreaSearchNode* m_pParent = nullptr; // while free: the next free node
    CAreaPathNode* m_pArea = nullptr;
    CVector3 m_vPosition;                 // the waypoint in the area
    float m_fCost = 0.0f;                 // g: cost so far
    float m_fHeuristic = 0.0f;            // h
    float m_fTotal = 0.0f;                // f = g + h
    int m_bClosed = 0;
    int m_bOptimized = 0;                 // removed by straightening
    int m_bJumped = 0;                    // a jump child was made from this node (multiplayer)
};
static_assert(sizeof(CAreaSearchNode) == 64);

// Rebuilds the node pool (AI initialisation).
void ResetSearchNodePool();

// A list of search nodes: a search's closed list, then its path (start first).
class CAreaSearchNodeList : public CLinkedList {
public:
    CAreaSearchNode* GetFirst() const { return static_cast<CAreaSearchNode*>(m_pHead); }
    CAreaSearchNode* GetLast() const { return static_cast<CAreaSearchNode*>(m_pTail); }
    // Removes and deletes every node marked optimized.
    void DeleteOptimizedNodes();
};

// The node of the list with the least h (the earlier on a tie), or null for an empty list.
CAreaSearchNode* GetBestPath(const CAreaSearchNodeList& list);

// The open queue (see above). Main thread; a local of the search.
class CAreaSearchNodeQueue {
public:
    static constexpr int kWords = 4096;

    // False (the node not queued) only when every slot is taken.
    bool Insert(CAreaSearchNode* node);
    // Takes the node out of `slot` (its slot word becomes 0) and mends the heap.
    void RemoveElement(int slot);
    void ReplaceElement(int slot, CAreaSearchNode* node);
    void ReplaceElement(CAreaSearchNode* old, CAreaSearchNode* node);
    // The node with the least f, taken out; null when empty.
    CAreaSearchNode* PopFirst();
    // Deletes every queued node into the pool and empties the queue.
    void Clear();
    bool IsEmpty() const { return m_iNextFree == 1; }
    int GetCount() const { return m_iNextFree - 1; }
    CAreaSearchNode* At(int slot) const { return slot >= 1 && slot < m_iNextFree ? m_slots[slot] : nullptr; }

private:
    void Place(int slot, CAreaSearchNode* node) {
        m_slots[slot] = node;
        node->SetQueueSlot(slot);
    }
    void MoveUp(int slot);
    void MoveDown(int slot);

    int m_iNextFree = 1;
    CAreaSearchNode* m_slots[kWords];
};

// An area's jump link for the multiplayer search: where the jump lands and the index of the area it
// lands in.
struct SAStarJump {
    CVector3 landing;
    unsigned short targetArea = 0;
};
// Answers the jump of an area, or false when it has none.
using AStarJumpSource = bool (*)(CAreaPathNode* area, SAStarJump& out);
// Installed by the bot layer (null: no jumps).
void AStarSetJumpSource(AStarJumpSource source);
AStarJumpSource AStarGetJumpSource();

// A bot's smoothed path (source/BOT/splinepath.h), which the multiplayer walk drives through the
// hooks the bot layer installs: `setup` starts it over a new walk (its start, its destination on the
// network, the first search node) and answers the node after the first; `addPoint` moves it on to
// the next node, with the area the bot is in. Without hooks (`shooter_coop`) nothing is smoothed.
class CSplinePath;
struct SAStarSplineHooks {
    CAreaSearchNode* (*setup)(CSplinePath* path, CVector3& start, CVector3& goal, CAreaSearchNode* first) = nullptr;
    void (*addPoint)(CSplinePath* path, CAreaSearchNode* node, CAreaPathNode* area) = nullptr;
};
void AStarSetSplineHooks(const SAStarSplineHooks& hooks);
const SAStarSplineHooks& AStarGetSplineHooks();
