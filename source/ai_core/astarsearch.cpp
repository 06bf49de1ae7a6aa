// The A* search: lists, the node pool, the open queue, node set-up, the direct-path tests and the
// search operations of the walker.
#include "source/ai_core/astarsearch.h"

#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aipathfinding.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"

namespace astarsearch {
namespace {

// Finds a route through the areas with A* and shortens it to the corners worth walking to. Nodes
// come from a fixed pool, wait in a binary heap ordered by total cost, and move to a list when
// they are expanded. During a search a reached area points at its current node, which is how a
// second route to it is noticed. ComputeAStarPath drives this: it expands nodes, trims the list to
// the parent chain of the result, then pulls the path straight. Pool and free list are static and
// shared, so two searches must not run at the same time.
constexpr int kDirectPathCrossings = 10000;
constexpr float kGoalCostShare = 0.25f; // a search stops past maxCost only once g passes this share
constexpr int kMidpointLinkKind = 2;

CAreaSearchNode s_rsnAreaAStarSearchNodePool[CAreaSearchNode::kPoolSize];
CAreaSearchNode* s_rsnAreaAStarSearchNodeFreeList = nullptr;
AStarJumpSource s_jumpSource = nullptr;
SAStarSplineHooks s_splineHooks;

// The pool as the start-up builds it: in index order, each node linking the previous head, so that
// the highest index ends up at the head.
struct CAreaSearchNodePoolInit {
    CAreaSearchNode* pool;
    int count;

    // While a node is free, m_pParent serves as the link of the free list. Three nodes end up as
    // 2, 1, 0. Only the pool is rebuilt: areas keep their node pointers and lists their members,
    // so both have to be dropped separately.
    void Init() const {
        s_rsnAreaAStarSearchNodeFreeList = nullptr;
        for (int i = 0; i < count; ++i) {
            CAreaSearchNode& node = pool[i];
            node.m_pParent = s_rsnAreaAStarSearchNodeFreeList;
            node.m_pArea = nullptr;
            node.m_bClosed = 0;
            node.SetQueueSlot(0);
            s_rsnAreaAStarSearchNodeFreeList = &node;
        }
    }
};
const CAreaSearchNodePoolInit s_AStarSearchNodePoolInit{s_rsnAreaAStarSearchNodePool, CAreaSearchNode::kPoolSize};
// Exists for its side effect, running Init at start-up. Statics of one source file are initialised
// in order of definition, so it has to stay below the pool and the free list.
[[maybe_unused]] const bool s_poolBuilt = (s_AStarSearchNodePoolInit.Init(), true);

// The rule for a node made for an area that already has one: it takes the area over (and the old
// node's place in the queue; the old node goes back to the pool) when the old node is open and the
// new one strictly cheaper; otherwise it goes back to the pool itself. True when it took over.
bool TakeOverArea(CAreaSearchNode* previous, CAreaSearchNode* node, CAreaPathNode* area, CAreaSearchNodeQueue& queue) {
    // On equal totals the old node stays, so 12 against 12 changes nothing while 10 against 12
    // takes over. A closed node is never replaced, because nodes further along may already name it
    // as their parent.
    if (previous->m_bClosed || !(node->m_fTotal < previous->m_fTotal)) {
        CAreaSearchNode::DeleteNode(node);
        return false;
    }
    // The area is handed over first, so that deleting the old node finds the area pointing
    // elsewhere and leaves it alone. The queue swap comes before the delete as well, since
    // deleting wipes the slot number that the swap needs.
    area->SetSearchNode(node);
    queue.ReplaceElement(previous, node);
    CAreaSearchNode::DeleteNode(previous);
    return true;
}

// Versus play, where bots walk the network too. The co-op program has no bots: it always walks
// as in single play.
bool InMultiplayer() {
    return g_bInMultiplayerMode != 0 && !IsCoopProgram();
}

CVector2 Ground(const CVector3& v) {
    return CVector2(v.x, v.y);
}

float GroundDistance(const CVector3& a, const CVector3& b) {
    return a.DistanceXY(b);
}

} // namespace
} // namespace astarsearch

// --- lists -----------------------------------------------------------------------------------------

void CLinkedList::AddElementAtBeginning(CLinkedListElement* e) {
    e->SetNextElement(m_pHead);
    m_pHead = e;
    if (!m_pTail) m_pTail = e;
    ++m_iCount;
}

void CLinkedList::AddElementAtEnd(CLinkedListElement* e) {
    e->SetNextElement(nullptr);
    if (m_pTail)
        m_pTail->SetNextElement(e);
    else
        m_pHead = e;
    m_pTail = e;
    ++m_iCount;
}

// An element that is not in the list is ignored and the count stays as it was.
void CLinkedList::RemoveElement(CLinkedListElement* e) {
    CLinkedListElement* previous = nullptr;
    for (CLinkedListElement* at = m_pHead; at; previous = at, at = at->GetNextElement()) {
        if (at != e) continue;
        RemoveElementGivenPrevious(e, previous);
        return;
    }
}

CLinkedListElement* CLinkedList::RemoveFirstElement() {
    CLinkedListElement* first = m_pHead;
    if (first) RemoveElementGivenPrevious(first, nullptr);
    return first;
}

// The caller must pass the true predecessor, or null for the head; nothing checks it. Removing the
// only element leaves head and tail both null.
void CLinkedList::RemoveElementGivenPrevious(CLinkedListElement* e, CLinkedListElement* previous) {
    CLinkedListElement* next = e->GetNextElement();
    if (previous)
        previous->SetNextElement(next);
    else
        m_pHead = next;
    if (m_pTail == e) m_pTail = previous;
    e->SetNextElement(nullptr);
    --m_iCount;
}

// Repairs the list links only. The m_pParent of a node that stays can name one that has gone back
// to the pool, so afterwards the path must be followed through the list and not through the
// parents.
void CAreaSearchNodeList::DeleteOptimizedNodes() {
    CLinkedListElement* previous = nullptr;
    for (CLinkedListElement* at = m_pHead; at;) {
        // Read before the removal, which clears the link.
        CLinkedListElement* next = at->GetNextElement();
        auto* node = static_cast<CAreaSearchNode*>(at);
        if (node->m_bOptimized) {
            RemoveElementGivenPrevious(at, previous);
            CAreaSearchNode::DeleteNode(node);
        } else {
            previous = at;
        }
        at = next;
    }
}

// Picks the node whose area is nearest the goal by the heuristic alone, ignoring the cost so far.
// This is the end of the partial path when the goal was not reached. The earlier node wins a tie,
// and an empty list gives null.
CAreaSearchNode* GetBestPath(const CAreaSearchNodeList& list) {
    CAreaSearchNode* best = nullptr;
    for (CAreaSearchNode* node = list.GetFirst(); node; node = node->GetNext())
        if (!best || node->m_fHeuristic < best->m_fHeuristic) best = node;
    return best;
}

// --- the pool --------------------------------------------------------------------------------------

CAreaSearchNode* CAreaSearchNode::GetFreeNode() {
    CAreaSearchNode* node = astarsearch::s_rsnAreaAStarSearchNodeFreeList;
    if (!node) {
        DebugMsg("A* Pathfinding: Out of search nodes.");
        return nullptr;
    }
    // The node's m_pParent still points into the free list after this, and its costs are left over
    // from earlier use. Setup has to fill them before the node is used.
    astarsearch::s_rsnAreaAStarSearchNodeFreeList = node->m_pParent;
    node->SetQueueSlot(0);
    node->m_pArea = nullptr;
    node->m_bClosed = 0;
    node->m_bOptimized = 0;
    node->m_bJumped = 0;
    node->m_vPosition.w = 1.0f;
    return node;
}

// Puts the node at the head of the free list without unlinking it from a path list or the heap, so
// the caller takes it out first. Deleting the same node twice in a row would make it its own
// successor there.
void CAreaSearchNode::DeleteNode(CAreaSearchNode* node) {
    if (!node) return;
    // The area may already point at a cheaper node or, for a rejected one, never have pointed at
    // this one. Only its own entry may be cleared.
    if (node->m_pArea && node->m_pArea->GetSearchNode() == node) node->m_pArea->SetSearchNode(nullptr);
    node->m_bClosed = 0;
    node->m_pArea = nullptr;
    node->SetQueueSlot(0);
    node->m_pParent = astarsearch::s_rsnAreaAStarSearchNodeFreeList;
    astarsearch::s_rsnAreaAStarSearchNodeFreeList = node;
}

void CAreaSearchNode::Reset() {
    astarsearch::s_AStarSearchNodePoolInit.Init();
}

void ResetSearchNodePool() {
    CAreaSearchNode::Reset();
}

// The bound ends the walk even if the free list runs in a circle; the result is then kPoolSize +
// 1, which an intact pool cannot give.
int CAreaSearchNode::GetFreeCount() {
    int n = 0;
    for (CAreaSearchNode* node = astarsearch::s_rsnAreaAStarSearchNodeFreeList; node && n <= kPoolSize;
         node = node->m_pParent)
        ++n;
    return n;
}

// --- one node --------------------------------------------------------------------------------------

CAreaSearchNode* CAreaSearchNode::Setup(CAreaSearchNode* parent, CAreaPathNode* area, CAreaPathNode* goalArea,
                                        const CVector3& startPos, const CVector3& goalPos, int linkKind) {
    (void)goalArea;
    m_pParent = parent;
    m_pArea = area;
    // An area that already has a node keeps it for now. The old node is returned so that the
    // caller can compare the two totals, which are only known at the end of this method.
    CAreaSearchNode* previous = area->GetSearchNode();
    if (!previous) area->SetSearchNode(this);
    if (!parent) {
        m_vPosition = startPos;
        m_fCost = 0.0f;
    } else {
        CVector3 p, q;
        parent->m_pArea->GetEdgeVertices(area, p, q);
        if (astarsearch::InMultiplayer() && linkKind == astarsearch::kMidpointLinkKind) {
            m_vPosition = (p + q) * 0.5f;
        } else {
            // Chooses the end of the shared edge that makes the shorter way from parent to goal,
            // in the ground plane. With the parent at (0,0), the goal at (10,0), p (5,1) and q
            // (5,4), the ways are about 10.2 and 12.8, so p is taken. A tie goes to q.
            const float viaP = astarsearch::GroundDistance(p, goalPos) + astarsearch::GroundDistance(p, parent->m_vPosition);
            const float viaQ = astarsearch::GroundDistance(q, goalPos) + astarsearch::GroundDistance(q, parent->m_vPosition);
            m_vPosition = viaP < viaQ ? p : q;
        }
        // Needs the position set just above. The step is measured in three dimensions, so height
        // adds to the cost although it played no part in choosing the vertex.
        m_fCost = parent->m_fCost + GetCostValue(parent);
    }
    m_fHeuristic = GetHeuristicValue(goalPos);
    m_fTotal = m_fCost + m_fHeuristic;
    m_bOptimized = 0;
    return previous;
}

// Measured from the goal to the nearest vertex of the area, not from the node's own position. It
// is therefore the same for every node made for this area in one search, and the cost alone
// decides between two of them.
float CAreaSearchNode::GetHeuristicValue(const CVector3& goalPos) const {
    CVector3 vertex;
    return m_pArea->GetClosestPosition(goalPos, vertex);
}

float CAreaSearchNode::GetCostValue(const CAreaSearchNode* other) const {
    return m_vPosition.Distance(other->m_vPosition);
}

CAreaSearchNode* CAreaSearchNode::GetNextNonOptimizedNode() const {
    CAreaSearchNode* node = GetNext();
    while (node && node->m_bOptimized) node = node->GetNext();
    return node;
}

// Follows the line from area to area through link edges until it stands in the target's area.
// Reaching a wall, or a segment end inside some other area, leaves no link to cross.
bool CAreaSearchNode::DirectPathOk(const CLine2& line, const CAreaSearchNode* target) const {
    CAreaPathNode* current = m_pArea;
    const CAreaPathNode* left = nullptr;
    for (int crossings = 0; crossings < astarsearch::kDirectPathCrossings; ++crossings) {
        if (current == target->m_pArea) return true;
        CAreaPathNode* next = current->LineIntersectsLinkEdges(line, nullptr, left);
        // A node usually sits on a corner of a link edge, and Intersect rejects crossings that
        // close to a segment's end. A line that stops at the corner of the edge into the target
        // area thus counts as arriving.
        if (!next) return current->LineEndsAtLinkEdge(line, target->m_pArea);
        // Remembered so that the next step does not go straight back through the shared edge.
        left = current;
        current = next;
    }
    DebugMsg("ASTAR DIRECT PATH OK FAILED!!!!!  CHECK FOR BAD ASTAR NEAR %f, %f or %f, %f", line.startX, line.startY,
             line.endX, line.endY);
    return false;
}

bool CAreaSearchNode::DirectPathToSearchNodeOk(const CAreaSearchNode* target) const {
    const CLine2 line(astarsearch::Ground(m_vPosition), astarsearch::Ground(target->m_vPosition));
    if (line.IsDegenerate()) return true;
    return DirectPathOk(line, target);
}

// Asks for more than reaching the last area: the line must also cross the edge between that area
// and the one before it on the path. WalkDirect later puts the last node on such a crossing. A
// last node without a parent fails, unless the line has no length.
bool CAreaSearchNode::DirectPathToPositionOk(const CVector3& pos, const CAreaSearchNode* last) const {
    const CLine2 line(astarsearch::Ground(m_vPosition), astarsearch::Ground(pos));
    if (line.IsDegenerate()) return true;
    if (!DirectPathOk(line, last)) return false;
    // The path's list runs along the parent chain, so the node before the last is its parent.
    const CAreaSearchNode* beforeLast = last->m_pParent;
    return beforeLast && last->m_pArea->LineIntersectsLinkEdges(line, nullptr, nullptr) == beforeLast->m_pArea;
}

// Slides this node along its area's edge to where the straight line crosses it, so that the walker
// does not detour to a corner. The height stays as it was, and without a crossing the node does
// not move.
void CAreaSearchNode::WalkDirect(const CAreaSearchNode* from, const CVector3& pos) {
    const CLine2 line(astarsearch::Ground(from->m_vPosition), astarsearch::Ground(pos));
    if (line.IsDegenerate()) {
        m_vPosition.x = from->m_vPosition.x;
        m_vPosition.y = from->m_vPosition.y;
        return;
    }
    CVector2 crossing;
    if (m_pArea->LineIntersectsLinkEdges(line, &crossing, nullptr)) {
        m_vPosition.x = crossing.x;
        m_vPosition.y = crossing.y;
    }
}

// --- the open queue --------------------------------------------------------------------------------

bool CAreaSearchNodeQueue::Insert(CAreaSearchNode* node) {
    // Slots count from 1, so that the parent of a slot is slot / 2 and its children are 2 * slot
    // and 2 * slot + 1. Slot 0 marks a node that is not queued. When the heap is full the node
    // stays with the caller.
    if (m_iNextFree >= kWords) return false;
    const int slot = m_iNextFree++;
    Place(slot, node);
    MoveUp(slot);
    return true;
}

void CAreaSearchNodeQueue::MoveUp(int slot) {
    CAreaSearchNode* node = m_slots[slot];
    // Larger parents slide down and the node is written once at the end. From slot 5 it is
    // compared with slots 2 and 1. Equal totals stop the climb.
    while (slot > 1 && node->m_fTotal < m_slots[slot / 2]->m_fTotal) {
        Place(slot, m_slots[slot / 2]);
        slot /= 2;
    }
    Place(slot, node);
}

void CAreaSearchNodeQueue::MoveDown(int slot) {
    CAreaSearchNode* node = m_slots[slot];
    const int last = m_iNextFree - 1;
    for (;;) {
        int child = 2 * slot;
        if (child > last) break;
        // The smaller child has to move up, or it would end up below a larger sibling. The bound
        // matters when the last parent has only one child.
        if (child + 1 <= last && m_slots[child + 1]->m_fTotal < m_slots[child]->m_fTotal) ++child;
        if (node->m_fTotal < m_slots[child]->m_fTotal) break;
        Place(slot, m_slots[child]);
        slot = child;
    }
    Place(slot, node);
}

// The last node fills the gap. With totals 1, 10, 2, 11, 12, 3, 4 in slots 1 to 7, removing slot 4
// puts the 4 there under the 10, so it has to climb to slot 2.
void CAreaSearchNodeQueue::RemoveElement(int slot) {
    if (slot < 1 || slot >= m_iNextFree) return;
    m_slots[slot]->SetQueueSlot(0);
    const int last = --m_iNextFree;
    if (slot == last) return;
    Place(slot, m_slots[last]);
    // The node from the end may be smaller than its new parent when the slot lies in the middle of
    // the heap: it moves up then, else down.
    if (slot > 1 && m_slots[slot]->m_fTotal < m_slots[slot / 2]->m_fTotal)
        MoveUp(slot);
    else
        MoveDown(slot);
}

void CAreaSearchNodeQueue::ReplaceElement(int slot, CAreaSearchNode* node) {
    RemoveElement(slot);
    Insert(node);
}

void CAreaSearchNodeQueue::ReplaceElement(CAreaSearchNode* old, CAreaSearchNode* node) {
    const int slot = old->GetQueueSlot();
    // The slot is trusted only if the heap really holds the old node there; otherwise nothing is
    // removed and the new node is just added.
    if (slot >= 1 && slot < m_iNextFree && m_slots[slot] == old)
        ReplaceElement(slot, node);
    else
        Insert(node);
    old->SetQueueSlot(0);
}

CAreaSearchNode* CAreaSearchNodeQueue::PopFirst() {
    if (IsEmpty()) return nullptr;
    CAreaSearchNode* first = m_slots[1];
    RemoveElement(1);
    return first;
}

// Also returns the queued nodes to the pool, which releases their areas for the next search.
void CAreaSearchNodeQueue::Clear() {
    for (int slot = 1; slot < m_iNextFree; ++slot) {
        m_slots[slot]->SetQueueSlot(0);
        CAreaSearchNode::DeleteNode(m_slots[slot]);
    }
    m_iNextFree = 1;
}

void AStarSetJumpSource(AStarJumpSource source) {
    astarsearch::s_jumpSource = source;
}

AStarJumpSource AStarGetJumpSource() {
    return astarsearch::s_jumpSource;
}

void AStarSetSplineHooks(const SAStarSplineHooks& hooks) {
    astarsearch::s_splineHooks = hooks;
}

const SAStarSplineHooks& AStarGetSplineHooks() {
    return astarsearch::s_splineHooks;
}

// --- the search ------------------------------------------------------------------------------------

void CAIAreaPathFinding::ClearSearchNodeList(CAreaSearchNodeList& list) {
    while (CLinkedListElement* e = list.RemoveFirstElement()) CAreaSearchNode::DeleteNode(static_cast<CAreaSearchNode*>(e));
}

CAreaSearchNode* CAIAreaPathFinding::GetSearchNode(CAreaPathNode* startArea, CAreaPathNode* goalArea,
                                                   const CVector3& startPos, const CVector3& goalPos) {
    if (!startArea) {
        const CVector3& position = ObjectPosition();
        startArea = AIPathFinding::GetClosestPathNode(position, -1);
        m_pCurrentArea = startArea;
        // The nearest area may be one the object stands beside, and a path is only started from an
        // area that contains it.
        if (!startArea || !startArea->ContainsPoint(position)) return nullptr;
    }
    // With the goal area unchanged the stored path is used up instead of searching again: the node
    // just reached is dropped and the next one returned, or null after the last. Start and goal
    // positions are not looked at in this case.
    if (goalArea == m_pGoalArea && !m_path.IsEmpty()) {
        CAreaSearchNode::DeleteNode(static_cast<CAreaSearchNode*>(m_path.RemoveFirstElement()));
        return m_path.GetFirst();
    }
    if (goalArea) m_pGoalArea = goalArea;
    CAreaSearchNodeQueue queue;
    if (!ComputeAStarPath(startArea, goalArea, kMaxSearchCost, queue, m_path, startPos, goalPos)) return nullptr;
    return m_path.GetFirst();
}

// True only when the goal area was reached. A false answer can still leave a path in the list,
// leading to the expanded area nearest the goal. The list is empty when there was no start area or
// no free node to begin with.
bool CAIAreaPathFinding::ComputeAStarPath(CAreaPathNode* startArea, CAreaPathNode* goalArea, float maxCost,
                                          CAreaSearchNodeQueue& queue, CAreaSearchNodeList& list,
                                          const CVector3& startPos, const CVector3& goalPos) {
    ClearSearchNodeQueue(queue);
    ClearSearchNodeList(list);
    if (!startArea) return false;
    CAreaSearchNode* goalNode = nullptr;
    if (startArea == goalArea) {
        goalNode = CAreaSearchNode::GetFreeNode();
        if (!goalNode) return false;
        goalNode->Setup(nullptr, goalArea, goalArea, startPos, goalPos, 0);
    } else {
        CAreaSearchNode* start = CAreaSearchNode::GetFreeNode();
        if (!start) return false;
        start->Setup(nullptr, startArea, goalArea, startPos, goalPos, 0);
        queue.Insert(start);
        while (CAreaSearchNode* node = queue.PopFirst()) {
            // Both tests must hold. With maxCost 1000, a node of total 1200 and cost 200 is still
            // expanded, since 200 is not above 250; at cost 300 the search stops. A goal far
            // beyond the limit thus still gets some search towards it.
            if (node->m_fTotal > maxCost && node->m_fCost > maxCost * astarsearch::kGoalCostShare) {
                // The node has left the heap and is not in the list yet, so nothing else would
                // return it to the pool.
                CAreaSearchNode::DeleteNode(node);
                break;
            }
            node->m_bClosed = 1;
            // Expanded nodes stay in the list until the search ends, which keeps the parent
            // pointers of their children valid.
            list.AddElementAtEnd(node);
            goalNode = AddChildrenToSearchNodeQueue(node, goalArea, queue, list, startPos, goalPos);
            if (goalNode) break;
        }
        ClearSearchNodeQueue(queue);
    }
    bool reached = false;
    if (goalNode) {
        // The goal node was returned without being queued, so it is not in the list yet. It must
        // be marked closed like the others there, because the trimming tells path nodes apart by
        // flipping this flag.
        goalNode->m_bClosed = 1;
        list.AddElementAtEnd(goalNode);
        reached = true;
    } else {
        goalNode = GetBestPath(list);
    }
    if (goalNode) {
        TrimSolutionNodeQueue(goalNode, list);
        OptimizePath(list.GetFirst(), list);
    }
    return reached;
}

// Returns the goal's node as soon as a link leads to it, without queueing it. Null means only that
// the goal was not found from here, and the search goes on with the queue. That includes running
// out of nodes, when the remaining links are skipped.
CAreaSearchNode* CAIAreaPathFinding::AddChildrenToSearchNodeQueue(CAreaSearchNode* node, CAreaPathNode* goalArea,
                                                                  CAreaSearchNodeQueue& queue, CAreaSearchNodeList& list,
                                                                  const CVector3& startPos, const CVector3& goalPos) {
    CAreaPathNode* area = node->m_pArea;
    const CAreaPathNode* parentArea = node->m_pParent ? node->m_pParent->m_pArea : nullptr;
    for (int i = 0; i < area->NumLinks(); ++i) {
        CAreaPathNode* neighbour = area->LinkNeighbour(i);
        if (!neighbour || !neighbour->IsInArea() || neighbour == parentArea) continue;
        CAreaSearchNode* child = CAreaSearchNode::GetFreeNode();
        if (!child) return nullptr;
        CAreaSearchNode* previous = child->Setup(node, neighbour, goalArea, startPos, goalPos, static_cast<int>(area->Link(i).Kind()));
        // The area was reached before. Whichever of the two nodes loses goes back to the pool, and
        // the winner is already queued or closed, so child must not be inserted here.
        if (previous) {
            astarsearch::TakeOverArea(previous, child, neighbour, queue);
            continue;
        }
        if (neighbour == goalArea) return child;
        queue.Insert(child);
    }
    // Jumps are tried after the links, so a goal next door is found on foot first.
    if (astarsearch::InMultiplayer() && astarsearch::s_jumpSource) {
        SAStarJump jump;
        if (astarsearch::s_jumpSource(area, jump)) {
            if (CAreaPathNode* target = AIPathFinding::GetPathNodeByIndex(jump.targetArea))
                return AddChildNode(node, target, goalArea, queue, list, jump.landing, goalPos);
        }
    }
    return nullptr;
}

CAreaSearchNode* CAIAreaPathFinding::AddChildNode(CAreaSearchNode* node, CAreaPathNode* targetArea,
                                                  CAreaPathNode* goalArea, CAreaSearchNodeQueue& queue,
                                                  CAreaSearchNodeList& list, const CVector3& landingPos,
                                                  const CVector3& goalPos) {
    (void)list;
    if (node->m_pParent && node->m_pParent->m_pArea == targetArea) return nullptr;
    CAreaSearchNode* child = CAreaSearchNode::GetFreeNode();
    if (!child) return nullptr;
    // Without a parent, Setup places the node at the landing position with cost 0 and looks for no
    // shared edge, which areas joined by a jump need not have. The parent is filled in afterwards
    // so that the path can still be traced back.
    CAreaSearchNode* previous = child->Setup(nullptr, targetArea, goalArea, landingPos, goalPos, 0);
    child->m_pParent = node;
    if (previous) {
        // The flag is set only when the landing node was kept; a rejected jump leaves node as it
        // was.
        if (astarsearch::TakeOverArea(previous, child, targetArea, queue)) node->m_bJumped = 1;
        return nullptr;
    }
    node->m_bJumped = 1;
    if (targetArea == goalArea) return child;
    queue.Insert(child);
    return nullptr;
}

// Expects every node in the list to be closed. Flipping the flag along the parent chain opens the
// path nodes, so those still closed are the dead ends. With S, A, B, G expanded and the path S, A,
// G, only B is deleted.
void CAIAreaPathFinding::TrimSolutionNodeQueue(CAreaSearchNode* goalNode, CAreaSearchNodeList& list) {
    for (CAreaSearchNode* node = goalNode; node; node = node->m_pParent) {
        // Path nodes are not deleted, so their areas are released here; otherwise the next search
        // would take them for already reached.
        if (node->m_pArea && node->m_pArea->GetSearchNode() == node) node->m_pArea->SetSearchNode(nullptr);
        node->m_bClosed = !node->m_bClosed;
    }
    while (CLinkedListElement* e = list.RemoveFirstElement()) {
        auto* node = static_cast<CAreaSearchNode*>(e);
        if (node->m_bClosed) CAreaSearchNode::DeleteNode(node);
    }
    // Walking from goal to start and adding each node in front gives a list that runs from start
    // to goal.
    for (CAreaSearchNode* node = goalNode; node; node = node->m_pParent) list.AddElementAtBeginning(node);
}

// Shortens the path by dropping nodes that a straight walk can pass by. a is the point walked
// from, b the node that may go, c the one after it. A path of one node is left as it is.
void CAIAreaPathFinding::OptimizePath(CAreaSearchNode* first, CAreaSearchNodeList& list) {
    CAreaSearchNode* last = list.GetLast();
    CAreaSearchNode* a = first;
    CAreaSearchNode* b = a ? a->GetNextNonOptimizedNode() : nullptr;
    if (!b) return;
    CAreaSearchNode* c = b->GetNextNonOptimizedNode();
    if (!c) {
        if (a->DirectPathToPositionOk(m_vDestination, last)) b->WalkDirect(a, m_vDestination);
    } else {
        while (a && b && c) {
            // Tried first at every step, because success settles the whole rest: everything
            // between a and the last node is dropped. The last node stays and moves to where the
            // line enters its area.
            if (a->DirectPathToPositionOk(m_vDestination, last)) {
                for (CAreaSearchNode* node = b; node && node != last; node = node->GetNext()) node->m_bOptimized = 1;
                last->WalkDirect(a, m_vDestination);
                break;
            }
            if (a->DirectPathToSearchNodeOk(c) ||
                (astarsearch::InMultiplayer() && b->m_vPosition.x == c->m_vPosition.x &&
                 b->m_vPosition.y == c->m_vPosition.y)) {
                // b goes and a stays, so the next round tests a longer line from the same point.
                // If c is not in direct reach, b is a real corner and becomes the new a.
                b->m_bOptimized = 1;
                b = c;
            } else {
                a = b;
                b = c;
            }
            c = c->GetNextNonOptimizedNode();
        }
    }
    // Dropped nodes are only marked during the loop, since the walk and the parent lookup still
    // pass through them; they go back to the pool here.
    list.DeleteOptimizedNodes();
}
