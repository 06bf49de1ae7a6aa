// The searches over the bots' navigation records: the flood, cover, threat points and corner
// glances.
#include "source/BOT/botarea.h"

#include "source/BOT/botarea_private.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_script/objectcreation.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/objectfactory.h"
#include "source/BOT/botobject.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cmath>

// Searches the navigation areas outward from a start area and picks cover points, threat points
// and corner glances from the cover edges met on the way. ForEachFloodCoverEdge drives the shared
// flood g_FSearch and hands each edge to a callback, which FindCover2 uses to score edges and
// FindThreatPoints2 uses to collect wall ends. The best cover so far lives in the shared
// s_BestScore and botcover::s_CoverData, which FindCover2 resets before the flood and copies out
// after it. StealthLook2 needs no flood and looks at the edges of one area only.
CFloodSearch g_FSearch;
bool bLookBehind = false;
int s_nVisChecks = 0;
int s_nFloodSearches = 0;
int s_nAStarRequests = 0;
float s_BestScore = 10000000.0f;

namespace botcover {

// The cover search's working copy.
sCoverData s_CoverData;

using botarea::DotXY;
using botarea::UnitXY;

// Calls visit(area, edge) for each cover edge of each area of the flood from `start` until it
// answers true; true when it did.
template <typename Visit> bool ForEachFloodCoverEdge(int start, float range, Visit visit) {
    // The flood is the single shared g_FSearch, so a visit callback must not start another flood:
    // that would reset the queue this loop is reading.
    g_FSearch.BeginSearch(static_cast<short>(start), range);
    short index;
    while (g_FSearch.GetNextArea(index)) {
        if (index >= botarea::NumAreas()) continue;
        const CAreaPathNode& area = g_pPathFindingAreas[index];
        for (int k = 0; k < area.NumVertices(); ++k) {
            const int v = botarea::VertexAt(area, k), w = botarea::VertexAt(area, k + 1);
            // A negative vertex index means this side has no usable vertex pair, so it is skipped
            // before the edge lookup.
            if (v < 0 || w < 0) continue;
            if (CAreaEdge* edge = GetCoverEdge(v, w); edge && visit(index, edge)) return true;
        }
    }
    return false;
}

} // namespace botcover

// --- flood --------------------------------------------------------------------------------------

bool CFloodSearch::Visit(int area) {
    // One bit per area, 32 to a word: area 37 is bit 5 of word 1. The answer is true only on the
    // first visit, so testing and marking are one step.
    u32& word = m_visited[static_cast<size_t>(area) >> 5];
    const u32 bit = 1u << (area & 31);
    if (word & bit) return false;
    word |= bit;
    return true;
}

// Restarts the flood and queues the start area. With a start outside the network the queue stays
// empty, and the first GetNextArea answers false.
void CFloodSearch::BeginSearch(short start, float range) {
    ++s_nFloodSearches;
    m_iRead = m_iCount = m_iExpand = m_iQueued = m_iAdded = 0;
    m_iCap = kMaxAreas;
    m_fRangeSq = range * range;
    m_iAreas = g_pPathFindingAreas ? std::max(g_iNumPathFindingAreas, 0) : 0;
    // Sized to the network, however many areas it has.
    const size_t words = (static_cast<size_t>(m_iAreas) + 31) / 32;
    // The bit set only grows and only the words in use are cleared: 70 areas need (70 + 31) / 32 =
    // 3 words. Bits left from an earlier search would make areas look visited.
    if (m_visited.size() < words) m_visited.resize(words);
    std::fill(m_visited.begin(), m_visited.begin() + static_cast<std::ptrdiff_t>(words), 0u);
    if (start < 0 || start >= m_iAreas) return;
    Visit(start);
    m_sQueue[m_iCount++] = start;
    ++m_iQueued;
    ++m_iAdded;
}

// Hands out areas breadth first. Neighbours are fetched only when the queue has run dry, one whole
// generation at a time, so areas come in order of the number of links from the start. On false,
// `area` is left as it was.
bool CFloodSearch::GetNextArea(short& area) {
    if (m_iQueued == 0) {
        // Every queued area is out: the newest generation's neighbours come next.
        const int end = m_iCount;
        // m_iExpand is the first queued area whose links have not been followed. `end` is fixed
        // before the loop because the loop itself appends to the queue; the new entries wait for
        // the next generation.
        for (int i = m_iExpand; i < end; ++i) {
            const CAreaPathNode& node = g_pPathFindingAreas[m_sQueue[i]];
            // The cap on m_iAdded bounds the writes to m_sQueue. Marking an area when it is
            // queued, not when it is handed out, keeps it from being queued twice by two
            // neighbours.
            for (int l = 0; l < node.NumLinks() && m_iAdded < m_iCap; ++l) {
                const int neighbour = static_cast<int>(node.Link(l).Neighbour());
                if (neighbour >= m_iAreas || !Visit(neighbour)) continue;
                m_sQueue[m_iCount++] = static_cast<short>(neighbour);
                ++m_iQueued;
                ++m_iAdded;
            }
        }
        m_iExpand = end;
        if (m_iQueued == 0) return false;
    }
    area = m_sQueue[m_iRead++];
    --m_iQueued;
    return true;
}

// --- cover --------------------------------------------------------------------------------------

bool FindCover2(int area, const CVector3& threat, CBotObject* bot, sCoverData& out) {
    // Lets CalcCoverScore judge every cover edge of the flood and turns the winner into five
    // points along its wall. On false, `out` is not written.
    s_nVisChecks = 0;
    s_BestScore = 10000000.0f;
    botcover::s_CoverData.m_iArea = -1;
    if (!bot) return false;
    const float lo = bot->GetMinWeaponRange(), hi = bot->GetMaxWeaponRange();
    // The vertex the bot already holds is passed on so that the search proposes a different one.
    const int current = bot->m_CoverData.m_iVertex;
    CVector3 me;
    bot->GetPosition(me);
    botcover::ForEachFloodCoverEdge(area, 0.0f, [&](int index, CAreaEdge* edge) {
        edge->CalcCoverScore(index, threat, me, bot, lo, hi, current);
        // Answering false keeps the flood going to its end: the best edge is known only after all
        // have been scored.
        return false;
    });
    sCoverData& cover = botcover::s_CoverData;
    if (cover.m_iArea < 0 || !cover.m_pEdge) return false;
    CVector3 a, b, mid;
    cover.m_pEdge->GetEdgePoints(a, b);
    cover.m_pEdge->GetMidPoint(mid);
    // Slots 0 and 4 lie past the wall's ends, 1 and 3 on them, 2 in the middle. With ends at x 0
    // and 4 and the middle at 2, slot 0 is at 2 + (0 - 2) * 1.5 = -1 and slot 4 at 5.
    cover.m_vPoints[0] = mid + (a - mid) * 1.5f;
    cover.m_vPoints[1] = a;
    cover.m_vPoints[2] = mid;
    cover.m_vPoints[3] = b;
    cover.m_vPoints[4] = mid + (b - mid) * 1.5f;
    cover.m_fLengthSq = a.DistanceSquared(b);
    out = cover;
    return true;
}

// Scores the corner ends of this edge, lower being better, and replaces the shared best when an
// end wins. Edges without cover or without a corner are dropped before any vector work.
void CAreaEdge::CalcCoverScore(int area, const CVector3& threat, const CVector3& me, CBotObject* bot, float lo,
                               float hi, int current) {
    if (m_cCover < 1 || !(m_bCornerA || m_bCornerB)) return;
    CVector3 mid;
    GetMidPoint(mid);
    const float facing = botarea::DotXY(botarea::UnitXY(threat - mid), m_vNormal);
    if (!(facing > botnav::MinCosAngle)) return; // the threat is not beyond the wall
    // The slot numbers are those FindCover2 fills: 1 for end A, 3 for end B.
    for (int slot : {1, 3}) {
        const bool endA = slot == 1;
        const int vertex = endA ? m_uVertexA : m_uVertexB;
        if (!(endA ? m_bCornerA : m_bCornerB) || vertex == current) continue;
        CVector3 a, b;
        GetEdgePoints(a, b);
        const CVector3& end = endA ? a : b;
        const float dT = end.DistanceXY(threat), dM = end.DistanceXY(me);
        // No penalty inside the weapon range. With lo 5, hi 20, a threat 25 away and the bot 10
        // away, the penalty is 5 and the score 10 + 5 - 0.5 * 15 = 7.5, less the facing term.
        const float penalty = dT < lo ? lo - dT : (dT > hi ? dT - hi : 0.0f);
        const float score = dM + penalty - 0.5f * (dT - dM) - facing * botnav::CosAngleFactor;
        bool best = false;
        // The tests run from cheap to dear, so the visibility check is made only for an end that
        // could win. An end the threat point cannot be seen from leaves s_BestScore alone and does
        // not shut out a worse one that passes.
        if (score < s_BestScore && !TeammateUsingCoverPoint(vertex, bot)) {
            ++s_nVisChecks;
            best = IsPointVisible(end, threat);
        }
        DebugMsg("CalcCoverScore ( %.2f, %.2f ) = %.2f%s\n", end.x, end.y, score, best ? "\t = Best" : "");
        if (!best) continue;
        sCoverData& cover = botcover::s_CoverData;
        cover.m_iArea = area;
        cover.m_iSlot = slot;
        cover.m_iVertex = vertex;
        cover.m_pEdge = this;
        s_BestScore = score;
    }
}

// Only bots of the same team in combat mode 1 or 2 hold a point; outside team deathmatch nobody
// does.
bool TeammateUsingCoverPoint(int vertex, CBotObject* bot) {
    if (!g_bTeamDM || !bot) return false;
    for (int i = 0; i < g_NumBotsCreated; ++i) {
        const CBotObject* other = ObjectCreationBotAt(i);
        if (!other || other == bot || other->m_mpTeam != bot->m_mpTeam) continue;
        if ((other->m_iCombatMode == 1 || other->m_iCombatMode == 2) && other->m_CoverData.m_iVertex == vertex) return true;
    }
    return false;
}

// --- threat points ------------------------------------------------------------------------------

bool FindThreatPoints2(int area, float range, CBotObject* bot) {
    if (!bot) return false;
    bot->m_nThreatPoints = 0;
    if (!bot->m_pCurrentEnemy) return false;
    // Entry 0 first holds the enemy's last known position while the count stays 0, so the first
    // corner found overwrites it. With no corner the result is false but the position is still
    // there.
    bot->m_vThreatPoints[0] = bot->m_pCurrentEnemy->m_vLastKnownPosition;
    if (botcover::ForEachFloodCoverEdge(area, range, [&](int, CAreaEdge* edge) {
            // The flood stops early only once the list is full.
            return edge->GetThreatPositions(bot) && bot->m_nThreatPoints >= botnav::MAX_THREAT_POINTS;
        }))
        return true;
    return bot->m_nThreatPoints > 0;
}

bool CAreaEdge::GetThreatPositions(CBotObject* bot) {
    if (!(m_bCornerA || m_bCornerB)) return false;
    CVector3 me, mid;
    bot->GetPosition(me);
    GetMidPoint(mid);
    if (botcover::DotXY(me - mid, m_vNormal) <= 0.0f) return false; // the bot is not beyond the wall
    CVector3 ends[2];
    GetEdgePoints(ends[0], ends[1]);
    bool added = false;
    for (int e = 0; e < 2; ++e) {
        if (!(e == 0 ? m_bCornerA : m_bCornerB) || bot->m_nThreatPoints >= botnav::MAX_THREAT_POINTS) continue;
        // Corners too near the bot, or not visible from where it stands, are no places to expect
        // the enemy from.
        if (ends[e].DistanceXY(me) > botnav::MIN_TP_DIST && IsPointVisible(me, ends[e])) {
            bot->m_vThreatPoints[bot->m_nThreatPoints++] = ends[e];
            added = true;
        }
    }
    return added;
}

// --- corner glances -----------------------------------------------------------------------------

float InsideShadow2(const CVector3& p, const CVector3& q, const CVector3& n) {
    // The flat cross product of p - q with n; its sign tells the side of the line through q along
    // n. With q at the origin and n = (0, 1), the point (1, 0) gives +1 and (-1, 0) gives -1.
    return (p.x - q.x) * n.y - (p.y - q.y) * n.x;
}

bool StealthLook2(short area, const CVector3& dir, const CVector3& pos, CVector3& look) {
    if (area < 0 || area >= botarea::NumAreas()) return false;
    const CAreaPathNode& node = g_pPathFindingAreas[area];
    // A stretch of the path behind and ahead of the bot; a corner counts only while this stretch
    // crosses the line of the neighbouring wall.
    const CVector3 start = pos - dir * botnav::look_ahead, end = pos + dir * botnav::look_ahead;
    bool found = false;
    for (int k = 0; k < node.NumVertices(); ++k) {
        const int v = botarea::VertexAt(node, k), w = botarea::VertexAt(node, k + 1);
        const CAreaEdge* edge = v >= 0 && w >= 0 ? GetCoverEdge(v, w) : nullptr;
        if (!edge) continue;
        CVector3 a, b;
        edge->GetEdgePoints(a, b);
        for (int e = 0; e < 2; ++e) {
            const bool endA = e == 0;
            const CAreaEdge* neighbour = endA ? edge->m_pNeighbourA : edge->m_pNeighbourB;
            if (!(endA ? edge->m_bCornerA : edge->m_bCornerB) || !neighbour) continue;
            CVector3 n;
            neighbour->GetEdgeVector(n);
            // End B takes the neighbour's vector as it is and end A reverses it, which is why the
            // two ends test for opposite sign changes below.
            if (endA) n = -n;
            const CVector3& q = endA ? a : b;
            const float s0 = InsideShadow2(start, q, n), s1 = InsideShadow2(end, q, n);
            if (!(endA ? (s0 < 0.0f && s1 > 0.0f) : (s0 > 0.0f && s1 < 0.0f))) continue;
            n.Normalize();
            look = n;
            found = true;
            const float facing = botcover::DotXY(dir, look);
            // 0.707 is the cosine of 45 degrees: a glance well off to the side ends the search at
            // once, and bLookBehind admits backward ones too. Otherwise the last crossing found
            // stays in `look` and is still reported as found.
            if (bLookBehind ? facing < 0.707f : (facing > -0.707f && facing < 0.707f)) return true;
        }
    }
    return found;
}
