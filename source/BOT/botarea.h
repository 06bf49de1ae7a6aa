#pragma once
// The bots' navigation data over the AI's area network (`shooter` only), and the searches built on
// it. Built once per level after the bots exist and the level's network and triggers are loaded
// (the bot set-up calls `InitBotAreaData`, then, after the camping points, `FindJumpConnections2`,
// `InitAreaEdges` and `ShrinkAreaMesh`); freed by `CleanBotAreaData` (the bots' clean-up).
//
// - A record per area (`CBotArea`, by area index): its jump link and its open ratio (how much of its
//   outline leads on to other areas).
// - A record per vertex (`CAreaEdge`): the border edge (wall or drop) that starts at that vertex, with
//   its outward normal, its cover level (how many of the heights 0.8, 1.4 and 2.0 a line 4 units out
//   from its middle finds blocked, counted from the lowest), its neighbouring border edges and which
//   of its ends are corners a bot can peek around. A later border edge starting at the same vertex
//   replaces the earlier record.
// - Jump links placed by the level as "JumpFrom"/"JumpTo" trigger pairs of one "ID" (`JumpData`, at
//   most 32): one-way, at most one per area (a later one replaces). In multiplayer the A* search
//   reads them through the jump source this file installs when the program starts (astarsearch.h).
//   Automatic links between coinciding border edges exist behind `bFindJumpLinks`, which is off.
// - A bounded breadth-first flood over linked areas (`g_FSearch`: at most 32 areas with the start),
//   and on it the cover search (`FindCover2`), the threat points (`FindThreatPoints2`); and the
//   corner glances of a walking bot (`StealthLook2`).
//
// The environment line test is the AI's (`CAIFilterGlobal::CheckVisionLineToEnvironment`, nothing
// excluded). Vertex and neighbour indices outside the loaded network are skipped. Every lookup
// answers none before the records are built or for an index outside them. Main thread only: the
// flood and the cover working copy are shared, so the searches do not nest.

#include "lib/system/vmath.h"
#include "platform/types.h"
#include "source/ai_core/areapathnode.h"

#include <vector>

class CBotObject;

// A jump link: where the jump starts and lands, and the areas of both points.
struct JumpData {
    CVector3 m_vJumpFrom;
    CVector3 m_vJumpTo;
    int m_iFromArea = -1;
    int m_iToArea = -1;
};

class CBotArea {
public:
    // The area's jump table entry, or null when it has none.
    JumpData* GetJumpData() const;

    s8 m_cJumpIndex = -1;
    float m_fOpenRatio = 0.0f; // horizontal length of the link edges / of all edges; 0 without length
};

class CAreaEdge {
public:
    void GetEdgePoints(CVector3& a, CVector3& b) const;
    void GetEdgeVector(CVector3& d) const; // b - a
    void GetMidPoint(CVector3& m) const;   // (a + b) / 2
    // Scores both corner ends of this cover edge against the threat for `bot` standing at `me` and
    // keeps the best in the cover working copy (see FindCover2).
    void CalcCoverScore(int area, const CVector3& threat, const CVector3& me, CBotObject* bot, float lo, float hi,
                        int current);
    // Adds the corner ends the bot can see (more than 3 units away) to its threat points, at most 5 in
    // all; true when any was added.
    bool GetThreatPositions(CBotObject* bot);

    s8 m_cCover = -1;        // 0..3; -1 not set
    int m_bCornerA = 0;      // a bot can peek around end A (the first vertex)
    int m_bCornerB = 0;      // ... end B
    int m_bBorder = 0;       // the record describes a border edge
    u16 m_uVertexA = 0;
    u16 m_uVertexB = 0;
    CVector3 m_vNormal;      // (d.y, -d.x, 0) / |d|, d = B - A horizontally: out of the area
    CAreaEdge* m_pNeighbourA = nullptr; // the border edge meeting end A, or none
    CAreaEdge* m_pNeighbourB = nullptr;
};

// One cover choice: five points along the edge, where it is and which end the bot uses.
struct sCoverData {
    CVector3 m_vPoints[5];  // beyond end A (1.5 x the half length from the middle), A, middle, B, beyond B
    int m_iArea = -1;         // the area of the edge; -1 when none was found
    int m_iSlot = 0;          // the end chosen: 1 end A, 3 end B (an index into the points)
    float m_fLengthSq = 0.0f; // squared length of the edge
    int m_iVertex = -1;       // vertex index of the chosen end: the cover's identity for teammates
    CAreaEdge* m_pEdge = nullptr;
};

// The breadth-first flood over linked areas.
class CFloodSearch {
public:
    static constexpr int kMaxAreas = 32;

    // Starts a flood at `start` (an index outside the network floods nothing). The range is stored
    // squared; the flood does not read it.
    void BeginSearch(short start, float range);
    // The next area in breadth-first order from the start; false once the flood is over (at most 32
    // areas, the start included).
    bool GetNextArea(short& area);

    short m_sQueue[kMaxAreas] = {};
    int m_iRead = 0;     // next entry to hand out
    int m_iCount = 0;    // entries in the queue
    int m_iExpand = 0;   // first entry not yet expanded
    int m_iQueued = 0;   // added and not yet handed out
    int m_iAdded = 0;    // added since BeginSearch
    float m_fRangeSq = 0.0f;
    int m_iCap = kMaxAreas;

private:
    bool Visit(int area); // marks it; false when it was marked already
    std::vector<u32> m_visited; // one bit per area of the network
    int m_iAreas = 0;           // areas in the network when the search began
};
extern CFloodSearch g_FSearch;

// Switches.
extern bool bFindGapJumps;  // read "JumpFrom"/"JumpTo" triggers (on)
extern bool bFindJumpLinks; // automatic links between coinciding border edges (off)
extern bool bLookBehind;    // corner glances also at corners behind (off)

constexpr int kMaxJumpPoints = 32;
constexpr int kMaxLinkData = 256;

// Allocates the area and vertex records for the loaded network (allocation id "InitBotAreaData"),
// unless records of its size are held already; logs a network of more than 512 areas.
void InitBotAreaData();
// Frees both record arrays and puts back the areas the automatic links changed.
void CleanBotAreaData();

CBotArea* GetBotArea(short index);
CBotArea* GetBotArea(CAreaPathNode* area);
// The record of a vertex, or null.
CAreaEdge* GetAreaEdge(int vertex);
// The record when it is a border edge with cover level 1 or more; with `next`, its second vertex
// must be `next` too.
CAreaEdge* GetCoverEdge(int vertex);
CAreaEdge* GetCoverEdge(int vertex, int next);

// The jump table (the first `s_nJumpPoints` entries are in use).
extern JumpData s_JumpData[kMaxJumpPoints];
extern s8 s_JumpPtID[kMaxJumpPoints];
extern int s_nJumpPoints;

// The automatic links' pool of link edges: an area that gains a link uses a copy of its link list
// here (`nLink` entries in use; rebuilt with the jump table at each set-up).
extern BPDLinkEdge LinkData[kMaxLinkData];
extern int nLink;
extern int nLinksAdded; // links added to the area being linked

// The jump links from the level's triggers, then (with `bFindJumpLinks`) the automatic links.
void FindJumpConnections2();
void InitJumpPoints();
void SetJumpLinks(int jump);
// The vertex records and the areas' open ratios.
void InitAreaEdges();
void SetupAreaEdge(int area, int a, int b);
void CalcCheckEdges(CAreaEdge* edge);
void CalculateOpenRatio(int area);
// The first border edge, over the areas in index order and their edges in polygon order, other than
// (a, b) and (b, a), that touches vertex a: its first vertex (the key of its record), with p the
// position of a and q that of its other vertex; -1 when there is none.
int FindAdjacentEdge(int a, int b, CVector3& p, CVector3& q);
// Does nothing.
void ShrinkAreaMesh();

// The first area, in index order, of p's network that contains p; -1 when none does.
int FindContainingArea(CVector3& p);
// Both points raised by 1.4: the environment line test passes.
bool IsPointVisible(const CVector3& a, const CVector3& b);

// The best cover edge end within the flood from `area` against a threat at `threat`, for `bot` (its
// position, its weapon's ideal range, its present cover and its teammates' covers); fills `out` and
// answers true, or leaves `out` untouched and answers false.
bool FindCover2(int area, const CVector3& threat, CBotObject* bot, sCoverData& out);
// True in team deathmatch when another bot of the bot's team moves to or holds the cover at `vertex`.
bool TeammateUsingCoverPoint(int vertex, CBotObject* bot);
// The corners within the flood from `area` where the bot's enemies may appear, into its threat
// points (at most 5); without any, point 0 is its current enemy's last known position. False, with
// no points, when the bot has no current enemy.
bool FindThreatPoints2(int area, float range, CBotObject* bot);
// A corner of the area's cover edges that a bot walking along `dir` past `pos` should glance
// around: true with the direction in `look`.
bool StealthLook2(short area, const CVector3& dir, const CVector3& pos, CVector3& look);
// Which side of the line through q along n the point p lies on: (p - q) x n.
float InsideShadow2(const CVector3& p, const CVector3& q, const CVector3& n);

// Tuning values.
namespace botnav {
constexpr float TestHeight[3] = {0.8f, 1.4f, 2.0f}; // cover test heights above the edge's middle
constexpr float CheckDist = 4.0f;                   // length of the cover test lines
constexpr int Sign = 1;                             // the turning sense that makes an end a corner
constexpr float CosAngle = 0.939f;                  // a wall going on within about 20 degrees: no corner
constexpr float HeightAdd = 1.4f;                   // eye height of the free visibility test
constexpr float MinCosAngle = 0.17f;                // least facing of a cover edge toward the threat
constexpr float CosAngleFactor = 25.0f;             // weight of the facing in the cover score
constexpr float MIN_TP_DIST = 3.0f;                 // nearer threat points are ignored
constexpr int MAX_THREAT_POINTS = 5;
constexpr float look_ahead = 4.0f;                  // half length of the corner-glance probe
constexpr float JUMP_PAIR_DIST = 10.0f;             // a "JumpTo" pairs with a "JumpFrom" this near
constexpr float MAX_DIFF = 0.0001f;                 // coordinate tolerance of coinciding edges
constexpr float MAX_JUMP_HEIGHT = 1.0f;             // highest step up of an automatic link
constexpr int MAX_FLOOD_BITS = 512;                 // areas the console's flood could mark
} // namespace botnav

// Visibility tests of the last cover search and its best score (benchmarks and tests).
extern int s_nVisChecks;
// Floods begun and A* path requests made by the bots since the level began (benchmarks).
extern int s_nFloodSearches;
extern int s_nAStarRequests;
extern float s_BestScore;
