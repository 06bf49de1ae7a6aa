// Geometry queries on one area of the network, and its run-time state.
#include "source/ai_core/areapathnode.h"

#include "source/ai_core/aipathfinding.h"

#include <cmath>
#include <initializer_list>

// Answers ground-plane questions about one convex area: whether a point lies inside, which edge a
// segment crosses, which point of the outline is nearest, and whether the area can be used at
// present. The polygon is read through Vertex and Link, and the edge after the last vertex closes
// back to vertex 0. A link edge leads on to a neighbour by its index, while a border edge leads
// nowhere. The border test leaves its edge in g_BorderLine, which all areas share, so a caller has
// to read it before the next border test runs.
CLine2 g_BorderLine;

namespace areapathnode {
namespace {

// Compared with a cross product, not a distance, so the slack in ground units is 0.1 divided by
// the edge length: 0.01 for an edge 10 long, 0.1 for an edge 1 long.
constexpr float kContainTolerance = 0.1f;
constexpr float kBorderTolerance = 0.01f;
constexpr float kLinkTolerance = 0.000001f;
// Compared with a squared distance, so it stands for 0.001 ground units.
constexpr float kEndTolerance = 0.000001f;
constexpr float kNoDistance = 1000000000.0f;
constexpr float kInward = 0.01f;

CVector2 Ground(const PropVec3& v) {
    return CVector2(v.x, v.y);
}

CVector2 Ground(const CVector3& v) {
    return CVector2(v.x, v.y);
}

} // namespace
} // namespace areapathnode

const PropVec3& CAreaPathNode::Vertex(int k) const {
    return g_pAreaVertices[vertexIndices.get()[k]];
}

CVector3 CAreaPathNode::VertexVector(int k) const {
    const PropVec3& v = Vertex(k);
    return CVector3(v.x, v.y, v.z);
}

// The index has 14 bits, at most 16383, so the cast to unsigned short loses nothing.
CAreaPathNode* CAreaPathNode::LinkNeighbour(int i) const {
    return AIPathFinding::GetPathNodeByIndex(static_cast<unsigned short>(Link(i).Neighbour()));
}

bool CAreaPathNode::ContainsPoint(const CVector3& p) const {
    const int n = NumVertices();
    int sign = 0; // 0 none yet, 1 positive, -1 negative
    for (int k = 0; k < n; ++k) {
        const PropVec3& i = Vertex(k);
        const PropVec3& j = Vertex(k + 1 == n ? 0 : k + 1);
        // Twice the signed area of the triangle i, j, p; its sign tells the side of the edge. For
        // the edge (0,0) to (10,0) and p (5,2) it is 2 * 10 - 5 * 0 = 20. A convex polygon has an
        // inside point on the same side of each edge, so either winding works and the first clear
        // sign sets the side to match.
        const float c = (p.y - i.y) * (j.x - i.x) - (p.x - i.x) * (j.y - i.y);
        if (std::fabs(c) < areapathnode::kContainTolerance) continue;
        const int s = c >= 0.0f ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    return true;
}

float CAreaPathNode::GetClosestPosition(const CVector3& p, CVector3& out) const {
    const int n = NumVertices();
    float best = areapathnode::kNoDistance;
    bool found = false;
    int bestK = 0;
    for (int k = 0; k < n; ++k) {
        const PropVec3& v = Vertex(k);
        const float dx = v.x - p.x, dy = v.y - p.y;
        const float d = dx * dx + dy * dy;
        if (!found || d < best) {
            best = d;
            bestK = k;
            found = true;
        }
    }
    if (!found) return areapathnode::kNoDistance;
    out = VertexVector(bestK);
    // The loop compares squared distances, which keeps the same order, so one square root at the
    // end is enough.
    return std::sqrt(best);
}

// When no link edge leads to the neighbour, a and b keep what the caller put in them.
bool CAreaPathNode::GetEdgeVertices(const CAreaPathNode* neighbour, CVector3& a, CVector3& b) const {
    const int target = AIPathFinding::GetIndexByPathNode(neighbour);
    for (int i = 0; i < numLinkEdges; ++i) {
        const BPDLinkEdge& e = Link(i);
        if (static_cast<int>(e.Neighbour()) != target) continue;
        a = VertexVector(e.first);
        b = VertexVector(e.second);
        return true;
    }
    return false;
}

bool CAreaPathNode::LineIntersectsBorderEdges(const CLine2& line, CVector2* point) const {
    const int n = NumVertices();
    int link = 0;
    for (int k = 0; k < n; ++k) {
        // The link list runs in step with the edges: an edge whose first position is the next
        // listed link is a link edge.
        if (link < numLinkEdges && Link(link).first == k) {
            ++link;
            continue;
        }
        // Overwritten for each border edge tested, so after a false answer it holds the last one
        // tried, not a crossing. With four vertices and links starting at 1 and 3, only edges 0
        // and 2 get here.
        g_BorderLine = CLine2(areapathnode::Ground(Vertex(k)), areapathnode::Ground(Vertex(k + 1 == n ? 0 : k + 1)));
        if (line.Intersect(g_BorderLine, areapathnode::kBorderTolerance, point)) return true;
    }
    return false;
}

CAreaPathNode* CAreaPathNode::LineIntersectsLinkEdges(const CLine2& line, CVector2* point,
                                                      const CAreaPathNode* exclude) const {
    for (int i = 0; i < numLinkEdges; ++i) {
        CAreaPathNode* neighbour = LinkNeighbour(i);
        // Leaving out the area a walk has just come from keeps the line from crossing back over
        // the edge it entered by.
        if (!neighbour || neighbour == exclude) continue;
        const BPDLinkEdge& e = Link(i);
        const CLine2 edge(areapathnode::Ground(Vertex(e.first)), areapathnode::Ground(Vertex(e.second)));
        if (line.Intersect(edge, areapathnode::kLinkTolerance, point)) return neighbour;
    }
    return nullptr;
}

bool CAreaPathNode::LineEndsAtLinkEdge(const CLine2& line, const CAreaPathNode* neighbour) const {
    const int target = AIPathFinding::GetIndexByPathNode(neighbour);
    for (int i = 0; i < numLinkEdges; ++i) {
        const BPDLinkEdge& e = Link(i);
        if (static_cast<int>(e.Neighbour()) != target) continue;
        const CVector2 end = line.End();
        for (int k : {static_cast<int>(e.first), static_cast<int>(e.second)}) {
            const CVector2 d = end - areapathnode::Ground(Vertex(k));
            if (d.Dot(d) < areapathnode::kEndTolerance) return true;
        }
        // Only the first link edge to the neighbour counts; a second one to the same area is not
        // looked at.
        return false;
    }
    return false;
}

bool CAreaPathNode::GetClosestPointOnBorder(const CVector3& p, CVector3& out) const {
    if (ContainsPoint(p)) {
        out = p;
        return false;
    }
    // There is at least one vertex here, since an area without any contains every point and has
    // returned above. The first edge therefore always fills bestPoint.
    const int n = NumVertices();
    const CVector2 g = areapathnode::Ground(p);
    float best = 0.0f;
    CVector2 bestPoint;
    for (int k = 0; k < n; ++k) {
        const CLine2 edge(areapathnode::Ground(Vertex(k)), areapathnode::Ground(Vertex(k + 1 == n ? 0 : k + 1)));
        CVector2 c;
        const float d = edge.GetClosestPointSquared(g, &c);
        if (k == 0 || d < best) {
            best = d;
            bestPoint = c;
        }
    }
    out = CVector3(bestPoint.x, bestPoint.y, p.z);
    return true;
}

float CAreaPathNode::GetFurthestVertex(const CVector3& a, const CVector3& b, CVector3* out, bool all) const {
    const int n = NumVertices();
    float best = -1.0f;
    bool found = false;
    CVector3 bestVertex;
    for (int k = 0; k < n; ++k) {
        const PropVec3& s = Vertex(k);
        const CVector3 v(s.x, s.y, 0.0f);
        const float fromB = v.DistanceSquared(b);
        // A vertex equally far from both stays in. With a at (0,0,0), b at (10,0,0) and vertices
        // at x = 2, 7 and 9 on that line, only x = 2 passes (64 against 4) and the result is 64.
        // The heights of a and b count too, because the vertices are taken at height 0.
        if (!all && fromB < v.DistanceSquared(a)) continue;
        if (!found || fromB > best) {
            best = fromB;
            bestVertex = v;
            found = true;
        }
    }
    if (!found) return -1.0f;
    if (out) *out = bestVertex;
    return best;
}

bool CAreaPathNode::IsEdgeConnected(int k) const {
    // Searches the whole link list, so unlike the border walk it does not depend on the links
    // being sorted.
    for (int i = 0; i < numLinkEdges; ++i)
        if (Link(i).first == k) return true;
    return false;
}

// The plain mean of the corners, not weighted by surface: several vertices close together pull it
// towards them. For a convex polygon it still lies inside.
CVector3 CAreaPathNode::GetCentroid() const {
    const int n = NumVertices();
    if (n <= 2) return CVector3(0.0f, 0.0f, 0.0f);
    CVector3 sum(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < n; ++k) sum += VertexVector(k);
    return sum * (1.0f / static_cast<float>(n));
}

void CAreaPathNode::BiasTowardCentroid(CVector3* p, float d) const {
    const CVector3 centroid = GetCentroid();
    CVector3 towards = centroid - *p;
    const float length = towards.Length();
    // Tested before the step so that the point cannot overshoot: at length 5 and d 2 it moves 2,
    // at length 1 and d 2 it lands on the centroid.
    if (length < d) {
        *p = centroid;
        return;
    }
    // The length can still be zero here when d is zero too; the test avoids dividing by it.
    if (length != 0.0f) towards = towards * (1.0f / length);
    *p += towards * d;
}

// Measures to the outline, so a point inside the area gets its distance to the nearest edge and
// not zero. The returned value belongs to the point on the edge, before the step inwards.
float CAreaPathNode::GetClosestPointSquared(const CVector3& p, CVector3* out) const {
    const int n = NumVertices();
    const CVector2 g = areapathnode::Ground(p);
    float best = areapathnode::kNoDistance;
    CVector2 bestPoint;
    float bestZ = 0.0f;
    bool found = false;
    for (int k = 0; k < n; ++k) {
        const PropVec3& first = Vertex(k);
        const CLine2 edge(areapathnode::Ground(first), areapathnode::Ground(Vertex(k + 1 == n ? 0 : k + 1)));
        CVector2 c;
        const float d = edge.GetClosestPointSquared(g, &c);
        // The start value is a squared distance as well: when every edge is about 31623 units away
        // or more, none replaces it, out stays untouched and 1e9 is returned.
        if (d < best) {
            best = d;
            bestPoint = c;
            bestZ = first.z;
            found = true;
        }
    }
    if (out && found) {
        CVector3 point(bestPoint.x, bestPoint.y, bestZ);
        CVector3 inward = GetCentroid() - point;
        inward.Normalize();
        *out = point + inward * areapathnode::kInward;
    }
    return best;
}

CAreaPathNode* CAreaPathNode::GetCloserLink(const CVector3& p) const {
    // Seeding with this area's own distance means a neighbour that is merely as near, for instance
    // through the shared edge, does not win. Walking from area to area with this call therefore
    // gets strictly nearer at each step.
    float best = GetClosestPointSquared(p, nullptr);
    CAreaPathNode* closer = nullptr;
    for (int i = 0; i < numLinkEdges; ++i) {
        CAreaPathNode* neighbour = LinkNeighbour(i);
        if (!neighbour) continue;
        const float d = neighbour->GetClosestPointSquared(p, nullptr);
        if (d < best) {
            best = d;
            closer = neighbour;
        }
    }
    return closer;
}

// Gives the stored index without looking the area up, so unlike LinkNeighbour it does not check
// that the index is loaded.
int CAreaPathNode::GetNextNode(const CLine2& line, int excludeIndex) const {
    for (int i = 0; i < numLinkEdges; ++i) {
        const BPDLinkEdge& e = Link(i);
        const int neighbour = static_cast<int>(e.Neighbour());
        if (neighbour == excludeIndex) continue;
        const CLine2 edge(areapathnode::Ground(Vertex(e.first)), areapathnode::Ground(Vertex(e.second)));
        if (line.Intersect(edge, areapathnode::kBorderTolerance, nullptr)) return neighbour;
    }
    return -1;
}

void CAreaPathNode::UpdateOutOfArea() {
    constexpr int kMaxBoxes = 16;
    CVector3 mins[kMaxBoxes], maxs[kMaxBoxes];
    // Without any box every vertex fails, and an area that has vertices is marked out of area.
    const int boxes = AIPathFinding::GetCompartmentBoxes(mins, maxs, kMaxBoxes);
    const int n = NumVertices();
    for (int k = 0; k < n; ++k) {
        const PropVec3& v = Vertex(k);
        // Each vertex is tested on its own, so an area that spans two boxes counts as inside even
        // if neither box holds all of it.
        bool inside = false;
        for (int b = 0; b < boxes && !inside; ++b)
            inside = v.x >= mins[b].x && v.x <= maxs[b].x && v.y >= mins[b].y && v.y <= maxs[b].y;
        if (!inside) {
            MarkAsOutOfArea();
            return;
        }
    }
    MarkAsInArea();
}
