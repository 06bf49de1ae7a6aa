#pragma once
// One walkable area of the AI's area network: a convex polygon of the ground plane (x, y; z is
// height) that knows which of its edges it shares with a neighbouring area (link edges) and which
// are walls or drops (border edges).
//
// The records below are the network's byte layout inside the level property data (little-endian,
// like the host, so the load converts nothing). `CAreaPathNode` is laid over a loaded
// `BPDPathFindingArea` in place; it may only be used once the property-data loader has validated the
// section (every list inside the file and as long as its count, every vertex index below the vertex
// count, every neighbour below the area count, every list position below the polygon's size) and
// the import has turned the offsets into addresses (aipathfinding.h). The queries then read the
// image freely. The image itself is never written after the import: the run-time search-node slot
// and in-area flag of an area live in a side table by area index (`SetSearchNode`, `IsInArea`), so
// the loader still recognises the image as the one it patched.
//
// Tolerances every caller relies on: containment ignores an edge whose line passes within
// |c| < 0.1 of the point (a point on an edge line counts as inside; an area whose every edge is so
// close, or one without vertices, contains every point); border crossings are taken at tolerance
// 0.01 and link crossings at 0.000001 (`CLine2::Intersect`, which rejects crossings that near a
// segment's end). Main thread only (the queries use the scratch border line `g_BorderLine`).

#include "lib/system/vmath.h"
#include "platform/types.h"

#include <cstddef>

class CAreaSearchNode;

// A stored vertex: x, y, z.
struct PropVec3 {
    f32 x, y, z;
};

// An edge shared with a neighbouring area: bits 0-13 of `word` the neighbour's index, bits 14-15
// the link kind (2: the multiplayer search crosses at the edge's middle); then the list positions
// of the edge's first and second vertex in the area's polygon.
struct BPDLinkEdge {
    u16 word;
    u8 first;
    u8 second;

    unsigned Neighbour() const { return word & 0x3FFFu; }
    unsigned Kind() const { return word >> 14; }
};

// An area as stored. Its polygon has border + link vertices, listed in order; edge k runs from list
// position k to (k + 1) mod n. Link edges are stored in ascending order of their first position.
struct BPDPathFindingArea {
    u32 searchNodeSlot;             // 0: stored 0; the run-time slot is in the side table
    u8 numBorderEdges;              // 4
    u8 numLinkEdges;                // 5
    u8 inArea;                      // 6: the in-area flag the area starts with (1 usable)
    u8 network;                     // 7
    ptr32<u16> vertexIndices;       // 8: into the shared vertex array
    ptr32<BPDLinkEdge> linkEdges;   // 12
};

// One node of a network's partition: the plane a, b, c, d and two children. A child above 0 is a
// branch of the same array; v <= 0 is a leaf for area ~v (so -1 is area 0), except that 0 means no
// area.
struct BPDPathFindingBSPBranch {
    f32 a, b, c, d;
    s32 front;
    s32 back;
};

// The partition of one network.
struct BPDPathFindingBSP {
    ptr32<BPDPathFindingBSPBranch> branches;
    s32 numBranches;
    u8 network;
    u8 pad[3];
};

static_assert(sizeof(PropVec3) == 12);
static_assert(sizeof(BPDLinkEdge) == 4);
static_assert(sizeof(BPDPathFindingArea) == 16);
static_assert(offsetof(BPDPathFindingArea, numBorderEdges) == 4);
static_assert(offsetof(BPDPathFindingArea, inArea) == 6);
static_assert(offsetof(BPDPathFindingArea, vertexIndices) == 8);
static_assert(offsetof(BPDPathFindingArea, linkEdges) == 12);
static_assert(sizeof(BPDPathFindingBSPBranch) == 24);
static_assert(offsetof(BPDPathFindingBSPBranch, front) == 16);
static_assert(sizeof(BPDPathFindingBSP) == 12);
static_assert(offsetof(BPDPathFindingBSP, network) == 8);

// The scratch line of the border test: after `LineIntersectsBorderEdges` answers true it holds the
// border edge that was crossed (the bots steer along it).
extern CLine2 g_BorderLine;

class CAreaPathNode : public BPDPathFindingArea {
public:
    int NumVertices() const { return numBorderEdges + numLinkEdges; }
    int NumLinks() const { return numLinkEdges; }
    int GetNetwork() const { return network; }
    // Vertex at list position k (0 <= k < NumVertices()), as stored.
    const PropVec3& Vertex(int k) const;
    CVector3 VertexVector(int k) const;
    const BPDLinkEdge& Link(int i) const { return linkEdges.get()[i]; }
    // The neighbour of link edge i, or null when its index lies outside the loaded areas.
    CAreaPathNode* LinkNeighbour(int i) const;

    // Ground-plane containment (see above).
    bool ContainsPoint(const CVector3& p) const;
    // The vertex nearest to p in the ground plane (the earlier on a tie) into `out`, with its z; the
    // ground distance to it. The A* heuristic. Without vertices: 1e9 and `out` untouched.
    float GetClosestPosition(const CVector3& p, CVector3& out) const;
    // The first and second vertex of the first link edge to `neighbour`; false when there is none.
    bool GetEdgeVertices(const CAreaPathNode* neighbour, CVector3& a, CVector3& b) const;
    // The first border edge, in edge order, that the segment crosses (tolerance 0.01); `point` (may
    // be null) gets the crossing. Walks the border and link lists together, so an area whose links
    // are not sorted takes some link edges for border edges here (and only here).
    bool LineIntersectsBorderEdges(const CLine2& line, CVector2* point) const;
    // The neighbour behind the first link edge, in list order, that the segment crosses (tolerance
    // 0.000001) and that is not `exclude`; `point` (may be null) gets the crossing.
    CAreaPathNode* LineIntersectsLinkEdges(const CLine2& line, CVector2* point, const CAreaPathNode* exclude) const;
    // True when the segment's end lies within squared ground distance 0.000001 of either vertex of
    // the first link edge to `neighbour`; false without such an edge.
    bool LineEndsAtLinkEdge(const CLine2& line, const CAreaPathNode* neighbour) const;
    // p itself when the area contains it (result false); else the nearest point of all edges, at
    // p's height (result true). The first edge seeds; later ones replace only when strictly nearer.
    bool GetClosestPointOnBorder(const CVector3& p, CVector3& out) const;
    // Over the vertices taken at height 0: with `all` false only those at least as far (3-D squared)
    // from b as from a; among them the one farthest from b (the first seeds, strictly farther
    // replaces) into `out` (may be null). Its squared distance from b, or -1 when none qualifies.
    float GetFurthestVertex(const CVector3& a, const CVector3& b, CVector3* out, bool all) const;
    // True when a link edge starts at list position k.
    bool IsEdgeConnected(int k) const;
    // The mean of the vertices with more than two of them, else (0, 0, 0).
    CVector3 GetCentroid() const;
    // Moves *p by d towards the centroid; onto it when it is nearer than d.
    void BiasTowardCentroid(CVector3* p, float d) const;
    // The least squared ground distance from p to an edge (starting at 1e9); `out` (may be null)
    // gets that point with the z of the edge's first vertex, moved 0.01 towards the centroid so that
    // it lies just inside.
    float GetClosestPointSquared(const CVector3& p, CVector3* out) const;
    // The neighbour, over the link edges in order, strictly nearer to p than this area and every
    // earlier candidate (`GetClosestPointSquared`); null when none is.
    CAreaPathNode* GetCloserLink(const CVector3& p) const;
    // The index of the neighbour behind the first link edge whose neighbour is not `excludeIndex`
    // and that the segment crosses (tolerance 0.01); -1 when none.
    int GetNextNode(const CLine2& line, int excludeIndex) const;

    // Run-time state (the side table).
    // In area: every vertex lies, in the ground plane and inclusive, in the box of a loaded
    // compartment (aipathfinding.h); out-of-area areas are never entered by the A* search.
    void UpdateOutOfArea();
    void MarkAsOutOfArea();
    void MarkAsInArea();
    void ResetOutOfArea() { MarkAsInArea(); }
    bool IsInArea() const;
    // The search node standing for this area during a search, or null.
    CAreaSearchNode* GetSearchNode() const;
    void SetSearchNode(CAreaSearchNode* node);
};
static_assert(sizeof(CAreaPathNode) == 16);
