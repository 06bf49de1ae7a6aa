// The bots' area and vertex records over the area network: their life, the jump links (placed and
// automatic) and the border-edge set-up. The searches over them are in botcover.cpp.
#include "source/BOT/botarea.h"

#include "source/BOT/botarea_private.h"
#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/astarsearch.h"
#include "source/ai_script/triggerobject.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

bool bFindGapJumps = true;
bool bFindJumpLinks = false;

JumpData s_JumpData[kMaxJumpPoints];
s8 s_JumpPtID[kMaxJumpPoints];
int s_nJumpPoints = 0;

BPDLinkEdge LinkData[kMaxLinkData];
int nLink = 0;
int nLinksAdded = 0;

namespace botarea {

CBotArea* s_pAreas = nullptr;
int s_nAreas = 0;
CAreaEdge* s_pEdges = nullptr;
int s_nEdges = 0;

// An area whose link list the automatic links replaced, as it was: put back before the links are
// built again and when the records are freed, so that the loaded network is as the loader left it.
struct SChangedArea {
    CAreaPathNode* network; // the loaded array the area belonged to
    int area;
    u8 borders, links;
    ptr32<BPDLinkEdge> linkEdges;
};
SChangedArea s_changed[kMaxLinkData];
int s_nChanged = 0;

int NumAreas() {
    return g_pPathFindingAreas ? std::min(g_iNumPathFindingAreas, s_nAreas) : 0;
}

int VertexAt(const CAreaPathNode& area, int k) {
    const int n = area.NumVertices();
    if (n <= 0) return -1;
    const int v = area.vertexIndices.get()[k % n];
    return v < g_iNumAreaVertices ? v : -1;
}

CVector3 VertexPosition(int v) {
    if (v < 0 || v >= g_iNumAreaVertices) return CVector3(0.0f, 0.0f, 0.0f);
    const PropVec3& p = g_pAreaVertices[v];
    return CVector3(p.x, p.y, p.z);
}

float LengthXY(const CVector3& d) {
    return std::sqrt(d.x * d.x + d.y * d.y);
}

CVector3 UnitXY(const CVector3& d) {
    const float length = LengthXY(d);
    return length > 0.0f ? CVector3(d.x / length, d.y / length, 0.0f) : CVector3(0.0f, 0.0f, 0.0f);
}

float DotXY(const CVector3& a, const CVector3& b) {
    return a.x * b.x + a.y * b.y;
}

bool BlocksLine(const CVector3& from, const CVector3& to) {
    return g_aigAIFilterGlobalObject.CheckVisionLineToEnvironment(from, to, nullptr, nullptr);
}

// Calls visit(u, w) for every border edge of the network with a length, over the areas in index
// order and their edges in polygon order, until it answers true. (Edges of no length get no record,
// so they are no one's neighbour.)
template <typename Visit> void ForEachBorderEdge(Visit visit) {
    for (int i = 0; g_pPathFindingAreas && i < g_iNumPathFindingAreas; ++i) {
        const CAreaPathNode& area = g_pPathFindingAreas[i];
        for (int k = 0; k < area.NumVertices(); ++k) {
            if (area.IsEdgeConnected(k)) continue;
            const int u = VertexAt(area, k), w = VertexAt(area, k + 1);
            if (u < 0 || w < 0 || !(LengthXY(VertexPosition(w) - VertexPosition(u)) > 0.0f)) continue;
            if (visit(u, w)) return;
        }
    }
}

// The border edges touching each vertex, in the order the scan of FindAdjacentEdge meets them:
// the set-up finds an edge's neighbours without scanning the network for each.
class CBorderIndex {
public:
    void Build() {
        m_edges.clear();
        ForEachBorderEdge([&](int u, int w) {
            m_edges.push_back({u, w});
            return false;
        });
        const size_t vertices = static_cast<size_t>(std::max(g_iNumAreaVertices, 0));
        m_first.assign(vertices + 1, 0);
        for (const Edge& e : m_edges) {
            ++m_first[static_cast<size_t>(e.u) + 1];
            if (e.w != e.u) ++m_first[static_cast<size_t>(e.w) + 1];
        }
        for (size_t v = 0; v < vertices; ++v) m_first[v + 1] += m_first[v];
        m_touching.assign(m_first.back(), 0);
        std::vector<int> fill(m_first.begin(), m_first.end() - 1);
        for (int i = 0; i < static_cast<int>(m_edges.size()); ++i) {
            const Edge& e = m_edges[static_cast<size_t>(i)];
            m_touching[static_cast<size_t>(fill[static_cast<size_t>(e.u)]++)] = i;
            if (e.w != e.u) m_touching[static_cast<size_t>(fill[static_cast<size_t>(e.w)]++)] = i;
        }
        m_built = true;
    }
    void Clear() {
        m_edges = {};
        m_first = {};
        m_touching = {};
        m_built = false;
    }
    bool IsBuilt() const { return m_built; }
    // FindAdjacentEdge(a, b) without its points.
    int Adjacent(int a, int b) const {
        if (a < 0 || static_cast<size_t>(a) + 1 >= m_first.size()) return -1;
        for (int i = m_first[static_cast<size_t>(a)]; i < m_first[static_cast<size_t>(a) + 1]; ++i) {
            const Edge& e = m_edges[static_cast<size_t>(m_touching[static_cast<size_t>(i)])];
            if ((e.u == a && e.w == b) || (e.u == b && e.w == a)) continue;
            return e.u;
        }
        return -1;
    }

private:
    struct Edge {
        int u, w;
    };
    std::vector<Edge> m_edges;
    std::vector<int> m_first;    // per vertex, where its entries begin in m_touching (one more entry at the end)
    std::vector<int> m_touching; // edge numbers, in scan order per vertex
    bool m_built = false;
};
CBorderIndex s_borderIndex;

namespace {

template <typename T> T* AllocRecords(int count) {
    if (count <= 0) return nullptr;
    void* block = Pvx_alloc("InitBotAreaData", count * static_cast<int>(sizeof(T)), PVX_FLAG_CLASSALIGN);
    if (!block) return nullptr;
    T* records = static_cast<T*>(block);
    std::uninitialized_default_construct_n(records, count);
    return records;
}

void RestoreChangedAreas() {
    for (int i = s_nChanged - 1; i >= 0; --i) {
        const SChangedArea& c = s_changed[i];
        // Only while the network the links were added to is still the loaded one, and the area
        // still uses the pool.
        if (c.network != g_pPathFindingAreas || c.area >= g_iNumPathFindingAreas) continue;
        CAreaPathNode& area = g_pPathFindingAreas[c.area];
        const BPDLinkEdge* links = area.linkEdges.get();
        if (links < LinkData || links >= LinkData + kMaxLinkData) continue;
        area.numBorderEdges = c.borders;
        area.numLinkEdges = c.links;
        area.linkEdges = c.linkEdges;
    }
    s_nChanged = 0;
    nLink = 0;
    nLinksAdded = 0;
}

// The area of a jump point: the one the partition gives when it contains the point, else the first
// that does; -1 when none.
int JumpPointArea(CVector3& p) {
    CAreaPathNode* node = AIPathFinding::GetClosestPathNode(p, -1);
    if (node && node->ContainsPoint(p)) return AIPathFinding::GetIndexByPathNode(node);
    return FindContainingArea(p);
}

bool IsTriggerOfClass(const TriggerObject& t, const char* name) {
    const char* cls = t.GetClassName();
    return cls && std::strcmp(cls, name) == 0;
}

// The jump of an area for the multiplayer A* search.
bool AreaJump(CAreaPathNode* area, SAStarJump& out) {
    const CBotArea* record = GetBotArea(area);
    const JumpData* jump = record ? record->GetJumpData() : nullptr;
    if (!jump || jump->m_iToArea < 0 || jump->m_iToArea > 0xFFFF) return false;
    out.landing = jump->m_vJumpTo;
    out.targetArea = static_cast<unsigned short>(jump->m_iToArea);
    return true;
}

// The program with bots links this file: the search reads jumps from the start.
[[maybe_unused]] const bool s_jumpSourceInstalled = (AStarSetJumpSource(AreaJump), true);

// A border edge of another area lying on (p, q) horizontally, in either direction, within MAX_DIFF
// per coordinate, and sharing no vertex with it: its area and its vertices.
bool FindMatchingXYEdge(int area, int p, int q, int& other, int& l, int& m) {
    const CVector3 P = VertexPosition(p), Q = VertexPosition(q);
    auto same = [](const CVector3& a, const CVector3& b) {
        return std::fabs(a.x - b.x) <= botnav::MAX_DIFF && std::fabs(a.y - b.y) <= botnav::MAX_DIFF;
    };
    for (int i = 0; i < NumAreas(); ++i) {
        if (i == area) continue;
        const CAreaPathNode& node = g_pPathFindingAreas[i];
        for (int k = 0; k < node.NumVertices(); ++k) {
            if (node.IsEdgeConnected(k)) continue;
            const int u = VertexAt(node, k), w = VertexAt(node, k + 1);
            if (u < 0 || w < 0 || u == p || u == q || w == p || w == q) continue;
            const CVector3 L = VertexPosition(u), M = VertexPosition(w);
            if ((same(P, L) && same(Q, M)) || (same(P, M) && same(Q, L))) {
                other = i, l = u, m = w;
                return true;
            }
        }
    }
    return false;
}

// Mid height of (p, q) above that of (l, m).
float GetHeightDiff(int p, int q, int l, int m) {
    return (VertexPosition(p).z + VertexPosition(q).z) * 0.5f - (VertexPosition(l).z + VertexPosition(m).z) * 0.5f;
}

// Makes border edge `edge` of `area` a link of `type` into `other`. Before the first link added to an
// area its link edges move to the pool; the pool's 256 entries are never overrun.
bool AddLink(int areaIndex, int edge, int other, int type) {
    CAreaPathNode& area = g_pPathFindingAreas[areaIndex];
    const int copied = nLinksAdded == 0 ? area.numLinkEdges : 0;
    if (nLink + copied + 1 > kMaxLinkData || other > 0x3FFF || area.numBorderEdges == 0 || s_nChanged >= kMaxLinkData) {
        DebugMsg("Bots: automatic link from area %d edge %d to area %d refused (%d of %d links used)\n", areaIndex,
                 edge, other, nLink, kMaxLinkData);
        return false;
    }
    if (nLinksAdded == 0) {
        s_changed[s_nChanged++] = {g_pPathFindingAreas, areaIndex, area.numBorderEdges, area.numLinkEdges, area.linkEdges};
        for (int i = 0; i < copied; ++i) LinkData[nLink + i] = area.Link(i);
        area.linkEdges = &LinkData[nLink];
        nLink += copied;
    }
    BPDLinkEdge& link = LinkData[nLink++];
    link.word = static_cast<u16>((type << 14) | other);
    link.first = static_cast<u8>(edge);
    link.second = static_cast<u8>((edge + 1) % area.NumVertices());
    ++area.numLinkEdges;
    --area.numBorderEdges;
    ++nLinksAdded;
    return true;
}

// A drop into the other area is a link of kind 3, a step up of less than MAX_JUMP_HEIGHT one of
// kind 2 (crossed at its middle); a higher step adds nothing.
void SetJumpConnections2(int area, int edge, int other, float h) {
    if (h > 0.0f)
        AddLink(area, edge, other, 3);
    else if (std::fabs(h) < botnav::MAX_JUMP_HEIGHT)
        AddLink(area, edge, other, 2);
}

} // namespace
} // namespace botarea

// --- records ------------------------------------------------------------------------------------

void InitBotAreaData() {
    const int areas = g_pPathFindingAreas ? std::max(g_iNumPathFindingAreas, 0) : 0;
    const int vertices = g_pAreaVertices ? std::max(g_iNumAreaVertices, 0) : 0;
    if (botarea::s_nAreas == areas && botarea::s_nEdges == vertices && (areas == 0 || botarea::s_pAreas)) return;
    Pvx_free(botarea::s_pAreas);
    Pvx_free(botarea::s_pEdges);
    botarea::s_pAreas = botarea::AllocRecords<CBotArea>(areas);
    botarea::s_pEdges = botarea::AllocRecords<CAreaEdge>(vertices);
    botarea::s_nAreas = botarea::s_pAreas ? areas : 0;
    botarea::s_nEdges = botarea::s_pEdges ? vertices : 0;
    if (areas > botnav::MAX_FLOOD_BITS)
        DebugMsg("InitBotAreaData: %d areas, more than %d: every area still floods\n", areas, botnav::MAX_FLOOD_BITS);
}

void CleanBotAreaData() {
    botarea::RestoreChangedAreas();
    Pvx_free(botarea::s_pAreas);
    Pvx_free(botarea::s_pEdges);
    botarea::s_pAreas = nullptr;
    botarea::s_pEdges = nullptr;
    botarea::s_nAreas = 0;
    botarea::s_nEdges = 0;
}

CBotArea* GetBotArea(short index) {
    return index >= 0 && index < botarea::s_nAreas ? &botarea::s_pAreas[index] : nullptr;
}

CBotArea* GetBotArea(CAreaPathNode* area) {
    const int index = AIPathFinding::GetIndexByPathNode(area);
    return index >= 0 && index < botarea::s_nAreas ? &botarea::s_pAreas[index] : nullptr;
}

JumpData* CBotArea::GetJumpData() const {
    return m_cJumpIndex >= 0 && m_cJumpIndex < s_nJumpPoints ? &s_JumpData[m_cJumpIndex] : nullptr;
}

CAreaEdge* GetAreaEdge(int vertex) {
    return vertex >= 0 && vertex < botarea::s_nEdges ? &botarea::s_pEdges[vertex] : nullptr;
}

CAreaEdge* GetCoverEdge(int vertex) {
    CAreaEdge* edge = GetAreaEdge(vertex);
    return edge && edge->m_bBorder && edge->m_cCover >= 1 ? edge : nullptr;
}

CAreaEdge* GetCoverEdge(int vertex, int next) {
    CAreaEdge* edge = GetCoverEdge(vertex);
    return edge && edge->m_uVertexB == next ? edge : nullptr;
}

void CAreaEdge::GetEdgePoints(CVector3& a, CVector3& b) const {
    a = botarea::VertexPosition(m_uVertexA);
    b = botarea::VertexPosition(m_uVertexB);
}

void CAreaEdge::GetEdgeVector(CVector3& d) const {
    d = botarea::VertexPosition(m_uVertexB) - botarea::VertexPosition(m_uVertexA);
}

void CAreaEdge::GetMidPoint(CVector3& m) const {
    m = (botarea::VertexPosition(m_uVertexA) + botarea::VertexPosition(m_uVertexB)) * 0.5f;
}

int FindContainingArea(CVector3& p) {
    const int network = CAIAreaPathFinding::WhichNetwork(p);
    for (int i = 0; g_pPathFindingAreas && i < g_iNumPathFindingAreas; ++i) {
        const CAreaPathNode& area = g_pPathFindingAreas[i];
        if (area.GetNetwork() == network && area.ContainsPoint(p)) return i;
    }
    return -1;
}

bool IsPointVisible(const CVector3& a, const CVector3& b) {
    const CVector3 up(0.0f, 0.0f, botnav::HeightAdd);
    return !botarea::BlocksLine(a + up, b + up);
}

// --- jump links ---------------------------------------------------------------------------------

void FindJumpConnections2() {
    InitJumpPoints();
    if (!bFindJumpLinks) return;
    for (int a = 0; a < botarea::NumAreas(); ++a) {
        nLinksAdded = 0;
        const CAreaPathNode& area = g_pPathFindingAreas[a];
        for (int k = 0; k < area.NumVertices(); ++k) {
            if (area.IsEdgeConnected(k)) continue;
            const int p = botarea::VertexAt(area, k), q = botarea::VertexAt(area, k + 1);
            int other, l, m;
            if (p < 0 || q < 0 || !botarea::FindMatchingXYEdge(a, p, q, other, l, m)) continue;
            botarea::SetJumpConnections2(a, k, other, botarea::GetHeightDiff(p, q, l, m));
        }
    }
    nLinksAdded = 0;
}

void InitJumpPoints() {
    for (int i = 0; i < botarea::s_nAreas; ++i) botarea::s_pAreas[i].m_cJumpIndex = -1;
    s_nJumpPoints = 0;
    // The automatic links are rebuilt from the network as loaded.
    botarea::RestoreChangedAreas();
    if (!bFindGapJumps) return;

    int ignored = 0;
    for (int i = 0; i < g_pNumTriggers; ++i) {
        const TriggerObject& t = g_pTriggerObjects[i];
        if (!botarea::IsTriggerOfClass(t, "JumpFrom")) continue;
        if (s_nJumpPoints >= kMaxJumpPoints) {
            ++ignored;
            continue;
        }
        JumpData& jump = s_JumpData[s_nJumpPoints];
        jump = JumpData();
        t.GetPosition(jump.m_vJumpFrom);
        s_JumpPtID[s_nJumpPoints] = static_cast<s8>(t.GetInt("ID"));
        ++s_nJumpPoints;
    }
    if (ignored > 0)
        DebugMsg("Bots: %d JumpFrom triggers past the first %d are ignored\n", ignored, kMaxJumpPoints);

    for (int i = 0; i < g_pNumTriggers; ++i) {
        const TriggerObject& t = g_pTriggerObjects[i];
        if (!botarea::IsTriggerOfClass(t, "JumpTo")) continue;
        const int id = t.GetInt("ID");
        CVector3 to;
        t.GetPosition(to);
        int match = -1;
        for (int j = 0; j < s_nJumpPoints && match < 0; ++j)
            if (s_JumpPtID[j] == static_cast<s8>(id) &&
                s_JumpData[j].m_vJumpFrom.DistanceSquaredXY(to) < botnav::JUMP_PAIR_DIST * botnav::JUMP_PAIR_DIST)
                match = j;
        if (match < 0) {
            DebugMsg("Failed to find matching JumpFrom for JumpTo ID = %d at (%.2f, %.2f, %.2f)\n", id, to.x, to.y, to.z);
            continue;
        }
        s_JumpData[match].m_vJumpTo = to;
        SetJumpLinks(match);
    }
}

void SetJumpLinks(int jump) {
    if (jump < 0 || jump >= s_nJumpPoints) return;
    JumpData& data = s_JumpData[jump];
    data.m_iFromArea = botarea::JumpPointArea(data.m_vJumpFrom);
    data.m_iToArea = botarea::JumpPointArea(data.m_vJumpTo);
    CBotArea* from = data.m_iFromArea >= 0 && data.m_iFromArea < botarea::s_nAreas ? &botarea::s_pAreas[data.m_iFromArea] : nullptr;
    if (!from || data.m_iToArea < 0) {
        DebugMsg("Bots: jump %d (ID %d) from (%.2f, %.2f, %.2f) to (%.2f, %.2f, %.2f) has a point in no area: no link\n",
                 jump, s_JumpPtID[jump], data.m_vJumpFrom.x, data.m_vJumpFrom.y, data.m_vJumpFrom.z, data.m_vJumpTo.x,
                 data.m_vJumpTo.y, data.m_vJumpTo.z);
        return;
    }
    from->m_cJumpIndex = static_cast<s8>(jump);
}

// --- border edges -------------------------------------------------------------------------------

void InitAreaEdges() {
    for (int v = 0; v < botarea::s_nEdges; ++v) botarea::s_pEdges[v] = CAreaEdge();
    botarea::s_borderIndex.Build();
    for (int a = 0; a < botarea::NumAreas(); ++a) {
        CalculateOpenRatio(a);
        const CAreaPathNode& area = g_pPathFindingAreas[a];
        for (int k = 0; k < area.NumVertices(); ++k) {
            if (area.IsEdgeConnected(k)) continue;
            const int p = botarea::VertexAt(area, k), q = botarea::VertexAt(area, k + 1);
            if (p >= 0 && q >= 0) SetupAreaEdge(a, p, q);
        }
    }
    botarea::s_borderIndex.Clear();
    for (int v = 0; v < botarea::s_nEdges; ++v)
        if (botarea::s_pEdges[v].m_bBorder) CalcCheckEdges(&botarea::s_pEdges[v]);
}

void SetupAreaEdge(int area, int a, int b) {
    (void)area;
    CAreaEdge* edge = GetAreaEdge(a);
    if (!edge || !GetAreaEdge(b)) return;
    const CVector3 A = botarea::VertexPosition(a), B = botarea::VertexPosition(b);
    const CVector3 d = B - A;
    const float length = botarea::LengthXY(d);
    // An edge of no length has no normal: it gets no record.
    if (!(length > 0.0f)) return;
    edge->m_bBorder = 1;
    edge->m_uVertexA = static_cast<u16>(a);
    edge->m_uVertexB = static_cast<u16>(b);
    // During InitAreaEdges the index by vertex answers what the scan would.
    CVector3 p, q;
    const bool indexed = botarea::s_borderIndex.IsBuilt();
    edge->m_pNeighbourA = GetAreaEdge(indexed ? botarea::s_borderIndex.Adjacent(a, b) : FindAdjacentEdge(a, b, p, q));
    edge->m_pNeighbourB = GetAreaEdge(indexed ? botarea::s_borderIndex.Adjacent(b, a) : FindAdjacentEdge(b, a, p, q));
    edge->m_vNormal.Set(d.y / length, -d.x / length, 0.0f);

    // The cover: lines out from the middle at each test height, counted until the first clear one.
    const CVector3 mid = (A + B) * 0.5f;
    const CVector3 out = edge->m_vNormal * botnav::CheckDist;
    edge->m_cCover = 0;
    for (float height : botnav::TestHeight) {
        const CVector3 from(mid.x, mid.y, mid.z + height);
        if (!botarea::BlocksLine(from, from + out)) break;
        ++edge->m_cCover;
    }
}

int FindAdjacentEdge(int a, int b, CVector3& p, CVector3& q) {
    int found = -1, other = -1;
    botarea::ForEachBorderEdge([&](int u, int w) {
        if ((u != a && w != a) || (u == a && w == b) || (u == b && w == a)) return false;
        found = u;
        other = u == a ? w : u;
        return true;
    });
    if (found >= 0) {
        p = botarea::VertexPosition(a);
        q = botarea::VertexPosition(other);
    }
    return found;
}

void CalcCheckEdges(CAreaEdge* edge) {
    if (!edge) return;
    edge->m_bCornerA = edge->m_bCornerB = 0;
    if (edge->m_cCover < 1) return;
    CVector3 d;
    edge->GetEdgeVector(d);
    const float dl = botarea::LengthXY(d);
    // An end whose neighbour turns the right way, unless the wall goes on almost straight.
    auto corner = [&](const CAreaEdge* neighbour, bool endA) {
        if (!neighbour) return 0;
        CVector3 n;
        neighbour->GetEdgeVector(n);
        const float z = (d.x * n.y - d.y * n.x) * static_cast<float>(botnav::Sign);
        if (endA ? !(z >= 0.0f) : !(z < 0.0f)) return 0;
        const float nl = botarea::LengthXY(n);
        const float dot = dl > 0.0f && nl > 0.0f ? (d.x * n.x + d.y * n.y) / (dl * nl) : 0.0f;
        return dot > botnav::CosAngle ? 0 : 1;
    };
    edge->m_bCornerA = corner(edge->m_pNeighbourA, true);
    edge->m_bCornerB = corner(edge->m_pNeighbourB, false);
}

void CalculateOpenRatio(int areaIndex) {
    if (areaIndex < 0 || areaIndex >= botarea::NumAreas()) return;
    CBotArea& record = botarea::s_pAreas[areaIndex];
    const CAreaPathNode& area = g_pPathFindingAreas[areaIndex];
    float links = 0.0f, borders = 0.0f;
    for (int k = 0; k < area.NumVertices(); ++k) {
        const int p = botarea::VertexAt(area, k), q = botarea::VertexAt(area, k + 1);
        if (p < 0 || q < 0) continue;
        const float length = botarea::LengthXY(botarea::VertexPosition(q) - botarea::VertexPosition(p));
        (area.IsEdgeConnected(k) ? links : borders) += length;
    }
    const float total = links + borders;
    record.m_fOpenRatio = total > 0.0f ? links / total : 0.0f;
}

void ShrinkAreaMesh() {}
