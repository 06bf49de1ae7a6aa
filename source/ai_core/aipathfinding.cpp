// The area network: import, lookups, the out-of-area refresh and its side table, the network
// volumes, and the segment walks `DirectPath` and `ClipLineToBorderEdge`.
#include "source/ai_core/aipathfinding.h"

#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aipathnetworks.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/proptree.h"
#include "source/compartment/compartment.h"
#include "source/game_logic/gameloop.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <vector>

// Keeps the loaded area network as pointers into the imported image, with a side table of run-time
// state beside it, and answers position and segment queries on it. Attaching a header fills the
// globals and sizes the side table; releasing undoes both. A position is resolved in steps: the
// registered volumes give a network number, that network's partition gives an area index, and the
// index gives the area. The segment walks then move from area to area through the edge tests of
// the areas themselves. Area pointers are turned back into indices by their place in the array, so
// run-time state exists just for areas of the attached array.
CAreaPathNode* g_pPathFindingAreas = nullptr;
int g_iNumPathFindingAreas = 0;
BPDPathFindingBSP* g_pPathFindingBSPs = nullptr;
int g_iNumPathFindingBSP = 0;
PropVec3* g_pAreaVertices = nullptr;
int g_iNumAreaVertices = 0;
// Registration order matters: where volumes overlap, `WhichNetwork` answers with the earliest one
// registered.
std::vector<AStarVolume> g_astar_volumes;

namespace aipathfinding {
namespace {

// With 120 areas a full round takes three calls; with fewer than 50, some areas are refreshed more
// than once in a call.
constexpr int kAreasPerRefresh = 50;
constexpr int kClipSteps = 49;

// What the console wrote into the areas at run time, kept beside the image by area index.
struct SAreaRunState {
    // Nothing here frees the node: attaching or releasing a network just drops the pointer, and
    // `ResetAreaPathNodes` leaves it as it is.
    CAreaSearchNode* searchNode = nullptr;
    u8 inArea = 1;
};
// Entry i belongs to `g_pPathFindingAreas[i]`, so the table must be rebuilt whenever the array
// changes.
std::vector<SAreaRunState> s_runState;

// Null for an area outside the attached array; the setters below then do nothing. The pointer goes
// stale at the next attach or release, so don't keep it.
SAreaRunState* RunState(const CAreaPathNode* area) {
    const int index = AIPathFinding::GetIndexByPathNode(area);
    return index >= 0 && static_cast<size_t>(index) < s_runState.size() ? &s_runState[index] : nullptr;
}

// The default box source: the world object's loaded compartments.
bool WorldCompartmentBox(int n, CVector3& min, CVector3& max) {
    CWorldObject* world = g_scene.GetWorld();
    CCompartment* compartment = world ? world->GetLoadedCompartment(n) : nullptr;
    // False ends the enumeration in `GetCompartmentBoxes`, so it is kept for "no such
    // compartment".
    if (!compartment) return false;
    IVolume* volume = compartment->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0);
    if (volume) {
        volume->GetExtents(min, max);
    } else {
        // A compartment without a volume holds no ground: an empty box.
        min.Set(1.0f, 1.0f, 1.0f);
        // Min above max on each axis means no point lies between them. The answer is still true,
        // so the compartments after this one are reached.
        max.Set(-1.0f, -1.0f, -1.0f);
    }
    return true;
}

// Never null: `SetCompartmentBoxSource` puts the default in place of a null source, so the call
// needs no test.
AIPathFinding::CompartmentBoxSource s_boxSource = WorldCompartmentBox;

template <typename T> void OffsetPtr(ptr32<T>& p, u8* base) {
    // A zero word means "no list" and stays null. Any other word is an offset: 0x200 becomes base
    // + 0x200. A second pass would add the base again, hence one import per image.
    if (p.word()) p = reinterpret_cast<T*>(base + p.word());
}

} // namespace
} // namespace aipathfinding

namespace AIPathFinding {

// Holds the area refreshed last, not the next one. After a reset to 0 the first refresh goes to
// area 1, and area 0 comes at the end of the round.
int g_iLastPathNodeUpdatedOutOfArea = 0;

void ImportAreaPathNodeNetwork(BPDHeader* header) {
    u8* base = reinterpret_cast<u8*>(header);
    // The header's own pointers come first, because the loops below read the areas and partitions
    // through them.
    aipathfinding::OffsetPtr(header->areas, base);
    aipathfinding::OffsetPtr(header->vertices, base);
    aipathfinding::OffsetPtr(header->bsps, base);
    for (s32 i = 0; i < header->numAreas; ++i) {
        CAreaPathNode& area = header->areas.get()[i];
        aipathfinding::OffsetPtr(area.vertexIndices, base);
        aipathfinding::OffsetPtr(area.linkEdges, base);
    }
    for (s32 i = 0; i < header->numBsps; ++i) aipathfinding::OffsetPtr(header->bsps.get()[i].branches, base);
    AttachAreaPathNodeNetwork(header);
}

void AttachAreaPathNodeNetwork(BPDHeader* header) {
    g_pPathFindingAreas = header->areas.get();
    g_iNumPathFindingAreas = header->numAreas;
    g_pAreaVertices = header->vertices.get();
    g_iNumAreaVertices = header->numVertices;
    g_pPathFindingBSPs = header->bsps.get();
    g_iNumPathFindingBSP = header->numBsps;
    // The clamp keeps a negative count from turning into a huge size. `assign` also discards the
    // flags and search nodes of the network attached before.
    aipathfinding::s_runState.assign(static_cast<size_t>(std::max(g_iNumPathFindingAreas, 0)), {});
    // The stored flag is only the starting value; later marks go to the side table and leave the
    // image unchanged, so it can be attached again.
    for (int i = 0; i < g_iNumPathFindingAreas; ++i) aipathfinding::s_runState[i].inArea = g_pPathFindingAreas[i].inArea;
    g_iLastPathNodeUpdatedOutOfArea = 0;
    DebugMsg("AI: area network: %d areas, %d vertices, %d partitions\n", g_iNumPathFindingAreas, g_iNumAreaVertices,
             g_iNumPathFindingBSP);
}

void ReleaseAreaPathNodeNetwork() {
    g_pPathFindingAreas = nullptr;
    g_iNumPathFindingAreas = 0;
    g_pAreaVertices = nullptr;
    g_iNumAreaVertices = 0;
    g_pPathFindingBSPs = nullptr;
    g_iNumPathFindingBSP = 0;
    aipathfinding::s_runState.clear();
    g_iLastPathNodeUpdatedOutOfArea = 0;
}

BPDPathFindingBSP* GetBSP(int network) {
    for (int i = 0; i < g_iNumPathFindingBSP; ++i)
        if (g_pPathFindingBSPs[i].network == network) return &g_pPathFindingBSPs[i];
    return nullptr;
}

CAreaPathNode* GetClosestPathNode(const CVector3& p, int network) {
    if (!g_pPathFindingAreas || g_iNumPathFindingAreas <= 0) return nullptr;
    // A position in no volume gets network 0 here, not a failure.
    if (network < 0) network = CAIAreaPathFinding::WhichNetwork(p);
    const int index = AreaPathBSP::GetCurrentNode(p, network);
    return index >= 0 && index < g_iNumPathFindingAreas ? &g_pPathFindingAreas[index] : nullptr;
}

CAreaPathNode* GetPathNodeByIndex(unsigned short index) {
    // The index is unsigned, so one comparison covers both ends; with no network the count is 0
    // and the answer is null.
    return index < g_iNumPathFindingAreas ? &g_pPathFindingAreas[index] : nullptr;
}

int GetIndexByPathNode(const CAreaPathNode* area) {
    // The range is tested before the subtraction, since a pointer difference has a meaning only
    // within one array.
    if (!area || !g_pPathFindingAreas || area < g_pPathFindingAreas || area >= g_pPathFindingAreas + g_iNumPathFindingAreas)
        return -1;
    return static_cast<int>(area - g_pPathFindingAreas);
}

bool IsPointOnNetwork(const CVector3& p) {
    const CAreaPathNode* area = GetClosestPathNode(p, -1);
    // A partition cell can reach beyond the area it names, so the area itself has to confirm the
    // point.
    return area && area->ContainsPoint(p);
}

void UpdateAStarNodesOutOfArea() {
    // Also protects the modulo below from a count of zero.
    if (!g_pPathFindingAreas || g_iNumPathFindingAreas <= 0) return;
    for (int i = 0; i < aipathfinding::kAreasPerRefresh; ++i) {
        // Example with 120 areas and the cursor at 100: the call refreshes 101 to 119, then 0 to
        // 30, and leaves the cursor at 30.
        g_iLastPathNodeUpdatedOutOfArea = (g_iLastPathNodeUpdatedOutOfArea + 1) % g_iNumPathFindingAreas;
        g_pPathFindingAreas[g_iLastPathNodeUpdatedOutOfArea].UpdateOutOfArea();
    }
}

void ResetAreaPathNodes() {
    g_iLastPathNodeUpdatedOutOfArea = 0;
    for (aipathfinding::SAreaRunState& state : aipathfinding::s_runState) state.inArea = 1;
}

void SetCompartmentBoxSource(CompartmentBoxSource source) {
    aipathfinding::s_boxSource = source ? source : aipathfinding::WorldCompartmentBox;
}

int GetCompartmentBoxes(CVector3* mins, CVector3* maxs, int capacity) {
    // The capacity is tested before the source is called, so nothing is written past the arrays. A
    // result equal to `capacity` may mean that more boxes exist.
    int n = 0;
    while (n < capacity && aipathfinding::s_boxSource(n, mins[n], maxs[n])) ++n;
    return n;
}

} // namespace AIPathFinding

// --- run-time state of an area ---------------------------------------------------------------------

bool CAreaPathNode::IsInArea() const {
    const aipathfinding::SAreaRunState* state = aipathfinding::RunState(this);
    // An area outside the attached array has no side entry and answers with its stored flag.
    return state ? state->inArea != 0 : inArea != 0;
}

void CAreaPathNode::MarkAsOutOfArea() {
    if (aipathfinding::SAreaRunState* state = aipathfinding::RunState(this)) state->inArea = 0;
}

void CAreaPathNode::MarkAsInArea() {
    if (aipathfinding::SAreaRunState* state = aipathfinding::RunState(this)) state->inArea = 1;
}

CAreaSearchNode* CAreaPathNode::GetSearchNode() const {
    const aipathfinding::SAreaRunState* state = aipathfinding::RunState(this);
    return state ? state->searchNode : nullptr;
}

void CAreaPathNode::SetSearchNode(CAreaSearchNode* node) {
    if (aipathfinding::SAreaRunState* state = aipathfinding::RunState(this)) state->searchNode = node;
}

// --- the partition walk --------------------------------------------------------------------------

int AreaPathBSP::GetCurrentNode(const CVector3& p, int network) {
    const BPDPathFindingBSP* bsp = AIPathFinding::GetBSP(network);
    // A partition without branches has no cell; the loader proved every walk ends inside the array.
    if (!bsp || bsp->numBranches <= 0) return -1;
    const BPDPathFindingBSPBranch* branches = bsp->branches.get();
    s32 child = 0;
    // The root is branch 0, which the loop condition would take for an end, so the test comes
    // after the first step.
    do {
        const BPDPathFindingBSPBranch& b = branches[child];
        const float value = b.a * p.x + b.b * p.y + b.c * p.z + b.d;
        // A point exactly on the plane goes to the back.
        child = value <= 0.0f ? b.back : b.front;
    } while (child > 0);
    // The complement maps the end values to indices: -1 gives area 0, -6 gives area 5, and 0 gives
    // -1, no area.
    return ~child;
}

// --- segment walks -----------------------------------------------------------------------------

bool DirectPath(CAreaPathNode* start, const CLine2& line) {
    if (!start) return false;
    const CVector3 end(line.endX, line.endY, 0.0f);
    CAreaPathNode* current = start;
    int previous = -1;
    for (int steps = 0; !current->ContainsPoint(end); ++steps) {
        // A route without repeats enters each area once. After as many moves as there are areas,
        // one must have been entered twice, so the walk is going round.
        if (steps >= g_iNumPathFindingAreas) return false;
        const int next = current->GetNextNode(line, previous);
        if (next < 0) return false;
        // Taken before `current` moves on, so the next `GetNextNode` call is told which area the
        // walk came from.
        previous = AIPathFinding::GetIndexByPathNode(current);
        current = AIPathFinding::GetPathNodeByIndex(static_cast<unsigned short>(next));
        if (!current) return false;
    }
    return true;
}

bool ClipLineToBorderEdge(CAreaPathNode* start, CVector3& from, CVector3& to, CAreaPathNode** endArea) {
    // Only x and y count: a purely vertical segment is refused too, and *endArea is not written.
    if (!start || (from.x == to.x && from.y == to.y)) return false;
    const CLine2 line(CVector2(from.x, from.y), CVector2(to.x, to.y));
    CAreaPathNode* current = start;
    CAreaPathNode* left = nullptr;
    for (int step = 0; step < aipathfinding::kClipSteps; ++step) {
        if (current->ContainsPoint(to)) {
            *endArea = current;
            return false;
        }
        // Links are tried before borders, so the segment is clipped only when no neighbour takes
        // it on.
        if (CAreaPathNode* next = current->LineIntersectsLinkEdges(line, nullptr, left)) {
            left = current;
            current = next;
            continue;
        }
        CVector2 crossing;
        if (current->LineIntersectsBorderEdges(line, &crossing)) {
            // Only x and y are replaced; `to` keeps its own height.
            to.x = crossing.x;
            to.y = crossing.y;
        } else {
            to.x = from.x;
            to.y = from.y;
        }
        *endArea = current;
        return true;
    }
    // The return value alone doesn't tell this case from an unclipped segment. A caller that must
    // know presets *endArea and checks whether it changed.
    return false;
}

// --- network volumes ---------------------------------------------------------------------------

void CAIAreaPathFinding::RegisterAStarVolume(TriggerObject* volume, int network) {
    if (!volume) return;
    // The number is narrowed to a byte, so 256 would be stored as network 0.
    const AStarVolume record{static_cast<u8>(network), volume};
    if (std::find(g_astar_volumes.begin(), g_astar_volumes.end(), record) == g_astar_volumes.end())
        g_astar_volumes.push_back(record);
}

int CAIAreaPathFinding::WhichNetwork(const CVector3& p) {
    for (const AStarVolume& v : g_astar_volumes)
        if (IsPointInTrigger(p, *v.volume)) return v.network;
    return 0;
}

void CAIAreaPathFinding::ResetAStarVolumes() {
    // Links and volumes both hold raw trigger pointers, so they are dropped together; the triggers
    // themselves are not deleted.
    g_networks.clear();
    g_astar_volumes.clear();
}
