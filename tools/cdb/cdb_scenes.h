#pragma once
// Collision database scenes for the query tests, the fuzz seeds and the query benchmark, written with
// cdb_writer.h: small hand-made layouts that put a query in one situation each, and a builder that
// turns any triangle soup into a database (groups by plane, a tree of axis-aligned splits whose
// depth stays within the queries' stacks), which makes the generated level.
//
// Materials of every scene: 0 solid, 1 pass-through (flag bit 1); triangles use table 1 (flags bit
// 15), so a test installs the image as surface table 1 to make the pass-through flag count.

#include "tools/cdb/cdb_writer.h"

#include <vector>

namespace tools::cdb {

// A 10 x 10 floor at z = 0 around the origin: two triangles in one group, one leaf, no branch.
Image floor_scene();

// Walls x = 2 (the nearer to a segment from x = 0) and x = 6, each 10 wide (y) and 3 high (z), each
// a group in a leaf of its own under one branch z = 1; both leaf boxes cover both walls. With
// `farFirst` the walk of a segment from (0, 0, 0.5) to (10, 0, 1.5) visits the x = 6 leaf first.
Image two_walls(bool farFirst);

// One leaf, one group of two coplanar triangles (the 10 x 10 floor); the first triangle's surface is
// pass-through, the second solid.
Image pass_through_first();

// Two leaves and no branch node: the first holds the floor z = 0, the second a floor z = 5 that only
// a tree walk could reach.
Image no_branches();

// The floor split by a chain of `depth` branch nodes (planes x = -4.5 + 0.25 i, front the next
// branch, back a leaf of the floor), so the deepest branch lies at depth `depth` - 1.
Image deep_chain(int depth);

// The floor under a chain of `depth` branch nodes (planes x = -4.5 + 0.25 i) whose other child is a
// branch of two leaves, so every level leaves one node pending on a walk that goes down the chain
// last: its walks need `depth` pending entries. The chain goes on through the back child (what the
// volume walks push last) or, with `chainInFront`, the front child (what a segment running along
// +x pushes last).
Image waiting_chain(int depth, bool chainInFront);

// A small multi-leaf level: a stepped floor, a few crates and two walls, through `build_from_soup`.
Image multi_leaf_scene();

// A world to walk in, for the player's tests (z up, every surface in table 1):
// - a floor z = 0 over x and y from -8 to 8 (material 0, sound index 7); its edges are ledges over
//   nothing (nothing at all lies beyond them);
// - a wall x = 6 facing -x, 4 high, along the whole floor;
// - a step 0.25 high over x -2..2, y 2..4;
// - a low ceiling z = 1.5 facing down over x -8..-4 (room for a crouched player, not a standing one);
// - a ladder at y = -8 facing +y over x -1..1, 6 high, leaning back a little (its normal rises 0.1),
//   of a climbable material (material 2, sound index 9).
// Materials: 0 solid (sound 7), 1 pass-through, 2 climbable (sound 9).
namespace walk_world {
constexpr float kFloorZ = 0.0f;
constexpr float kFloorHalf = 8.0f;
constexpr float kWallX = 6.0f;
constexpr float kStepHeight = 0.25f;
constexpr float kCeilingZ = 1.5f;
constexpr float kCeilingMaxX = -4.0f;
constexpr float kLadderY = -8.0f;
constexpr u16 kFloorSound = 7;
constexpr u16 kLadderSound = 9;
} // namespace walk_world
Image walk_world_scene();

// The walk world grown for the co-op warps (z up, every surface in table 1): a floor z = 0 of 4 x 4
// tiles over x and y from -16 to 16, whose edges are ledges over nothing, with
// - a hole: nothing at all over x and y from -12 to -4, but for an island 2 x 2 at (-8, -8);
// - a pass-through tile (material 1) over x 8..12, y -12..-8 with a solid floor 3 below it;
// - a wall y = 6 facing +y, 4 high, over x 4..12.
namespace warp_world {
constexpr float kFloorHalf = 16.0f;
constexpr float kIslandX = -8.0f, kIslandY = -8.0f;
constexpr float kHoleHalf = 4.0f;
constexpr float kPassX = 10.0f, kPassY = -10.0f, kUnderPassZ = -3.0f;
constexpr float kWallY = 6.0f, kWallMinX = 4.0f, kWallMaxX = 12.0f;
} // namespace warp_world
Image warp_world_scene();
// An island 2 x 2 at the origin over nothing, inside four walls 15 away: no spot within 9 of the
// island's centre has ground below.
Image warp_island_scene();

struct Soup {
    std::vector<CVector3> vertices;
    std::vector<Tri> tris;
};

// A database of the soup: triangles of one plane form groups of at most `groupSize` neighbouring
// triangles; the tree splits the groups at the median of their centres along the widest axis until
// a node holds at most `leafGroups` groups or the branch depth limit is reached. A group that
// reaches across a split is listed on both sides; leaf boxes enclose their groups' triangles with
// a small margin. Materials: solid and pass-through.
Image build_from_soup(const Soup& soup, int groupSize = 8, int leafGroups = 6);

// A level of about `triangles` triangles from `seed`: a 200 x 200 floor of tiles, stepped
// platforms, sloped ramps and crates turned about z, every surface solid. The same seed gives the
// same bytes.
Soup GeneratedSoup(u32 seed, int triangles);
std::vector<u8> BuildGeneratedLevel(u32 seed, int triangles);

} // namespace tools::cdb
