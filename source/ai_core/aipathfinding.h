#pragma once
// The AI's area network: the walkable ground of a level as convex areas (areapathnode.h) grouped
// into numbered networks, each with a partition that finds the area under a position.
//
// Life. The property-data loader (source/ai_script/propertydata.h) validates a version-13 file's
// network section with the rest of the file and only then calls `ImportAreaPathNodeNetwork`, which
// turns the section's offsets into addresses in place, once per image, and sets the globals below;
// the same image loaded again is only attached (`AttachAreaPathNodeNetwork`), a file without a
// network clears them (`ReleaseAreaPathNodeNetwork`, also when the property data is freed). The
// areas are used in place until then; nothing is allocated but the side table of run-time state.
// AI restart and shutdown call `ResetAreaPathNodes` (every area in area, the refresh cursor to 0).
// The import runs on the background job thread while the level loads; everything else on the main
// thread.
//
// Lookups never fail loudly: with no network loaded, for a network without partition or for a
// position in no area's partition cell they answer null (or -1). The area a lookup gives is the one
// whose partition cell holds the position; a caller that needs the position inside it tests
// `ContainsPoint`.

#include "source/ai_core/areapathnode.h"

struct BPDHeader;

// The loaded network (null/0 until an import).
extern CAreaPathNode* g_pPathFindingAreas;
extern int g_iNumPathFindingAreas;
extern BPDPathFindingBSP* g_pPathFindingBSPs;
extern int g_iNumPathFindingBSP;
extern PropVec3* g_pAreaVertices;
extern int g_iNumAreaVertices;

namespace AIPathFinding {

// Turns the section's offsets (header words 0x58, 0x60, 0x68, each area's two list offsets, each
// partition's branch offset) into addresses and attaches the network. Only for a header the loader
// validated, and only once per image.
void ImportAreaPathNodeNetwork(BPDHeader* header);
// Attaches the network of an image imported before (the globals, a fresh side table whose in-area
// flags start as stored, the cursor at 0). `--log` prints "AI: area network: A areas, V vertices,
// P partitions" (the import attaches too).
void AttachAreaPathNodeNetwork(BPDHeader* header);
// Forgets the network (the globals back to null/0, the side table emptied).
void ReleaseAreaPathNodeNetwork();

// The partition of `network` (the first in array order), or null.
BPDPathFindingBSP* GetBSP(int network);
// The area whose partition cell of `network` holds p; a negative network is p's own
// (`CAIAreaPathFinding::WhichNetwork`). Null without areas, partition or area.
CAreaPathNode* GetClosestPathNode(const CVector3& p, int network);
// The area of an index, or null outside the loaded areas.
CAreaPathNode* GetPathNodeByIndex(unsigned short index);
// The index of an area of the loaded array, or -1 for any other pointer.
int GetIndexByPathNode(const CAreaPathNode* area);
// True when p's own network has an area under p that contains it.
bool IsPointOnNetwork(const CVector3& p);

// Refreshes the in-area flag of the next 50 areas, round robin from the cursor (the player's AI
// object calls it every frame outside multiplayer matches). Nothing without areas.
void UpdateAStarNodesOutOfArea();
// The cursor to 0 and every area's in-area flag to 1.
void ResetAreaPathNodes();
extern int g_iLastPathNodeUpdatedOutOfArea;

// Where the loaded compartments' boxes come from: the n-th box (ground-plane extents used) into
// min and max, false past the last. By default the world object's loaded compartments (their world
// bounding volumes' extents); a test installs boxes of its own (null restores the default).
using CompartmentBoxSource = bool (*)(int n, CVector3& min, CVector3& max);
void SetCompartmentBoxSource(CompartmentBoxSource source);
// The boxes as the refresh sees them (at most `capacity`); their number.
int GetCompartmentBoxes(CVector3* mins, CVector3* maxs, int capacity);

} // namespace AIPathFinding

namespace AreaPathBSP {
// The area index the partition of `network` gives for p (the walk: value = a x + b y + c z + d,
// back when value <= 0, else front, until a child <= 0, whose complement is the answer); -1 when
// the network has no partition, the partition has no branch or the walk ends in no area.
int GetCurrentNode(const CVector3& p, int network);
} // namespace AreaPathBSP

// True when the ground segment `line` stays on connected areas from `start` to an area containing
// its end. False for a null start, when it leaves through a border, or after as many steps as there
// are areas (a malformed network could otherwise send it round in circles).
bool DirectPath(CAreaPathNode* start, const CLine2& line);
// Follows the ground segment from -> to through `start` and its neighbours (at most 49 steps).
// False at once for a null area or a segment of no ground length. When an area contains `to`:
// *endArea is that area, false (nothing clipped). When the segment leaves through a border: `to`'s
// x and y become the crossing (or `from`'s when no border is crossed either), *endArea the area
// left, `g_BorderLine` the border, true. After 49 steps: false, *endArea unchanged.
bool ClipLineToBorderEdge(CAreaPathNode* start, CVector3& from, CVector3& to, CAreaPathNode** endArea);
