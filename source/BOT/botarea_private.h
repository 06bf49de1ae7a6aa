#pragma once
// What the bots' record set-up (botarea.cpp) shares with the searches over the records
// (botcover.cpp) and the combat movement (botgrenade.cpp). Main thread.

#include "source/BOT/botarea.h"

class CAreaPathNode;

namespace botarea {

extern CBotArea* s_pAreas;
extern int s_nAreas;
extern CAreaEdge* s_pEdges;
extern int s_nEdges;

// Areas that have records in the loaded network.
int NumAreas();
// The vertex index at list position k (mod the polygon's size), or -1 outside the vertex array.
int VertexAt(const CAreaPathNode& area, int k);
// A vertex's position; (0, 0, 0) outside the vertex array.
CVector3 VertexPosition(int v);
float LengthXY(const CVector3& d);
// The unit horizontal direction of d, or (0, 0, 0) for a vertical or null d (never NaN).
CVector3 UnitXY(const CVector3& d);
float DotXY(const CVector3& a, const CVector3& b);
// The environment line test: true when the segment is blocked.
bool BlocksLine(const CVector3& from, const CVector3& to);

} // namespace botarea
