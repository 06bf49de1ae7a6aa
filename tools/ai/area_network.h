#pragma once
// Builder and writer of the AI's area network, the version-13 section of the level property data
// (source/ai_core/areapathnode.h describes the records): convex polygons become one shared vertex
// array (equal vertices merged), areas whose shared edges become link edges (listed by their first
// vertex's position; neighbouring polygons of one network share an edge when they have its two
// vertices in opposite order), and a partition per network (planes with c = 0 along the areas'
// edges, leaves -(area + 1), 0 where no area is). The built network can be edited before it is
// written (a link removed to make a wall, a link list put out of order).
//
// Shapes for tests, fuzz seeds, the benchmark and the sample disc: grids, a room with holes, two
// rooms joined by a door, mazes, several networks, and level 1_1's network. `broken_area_network_files`
// gives a whole property file wrong in one checked field of the section for each check the loader
// makes. Host tool code; throws std::runtime_error for a polygon the section cannot hold.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools::ai {

using Point3 = std::array<float, 3>;

// One area: a convex polygon seen from above (either winding; the builder makes it counter-
// clockwise), at most 255 edges.
struct AreaPolygon {
    std::vector<Point3> vertices;
    uint8_t network = 0;
    uint8_t inArea = 1;         // the in-area flag stored for the area
    bool midpointLinks = false; // its link edges are of kind 2 (crossed at the middle in multiplayer)
};

struct BuiltLink {
    uint16_t neighbour = 0;
    uint8_t kind = 0;
    uint8_t first = 0, second = 0; // list positions of the edge's vertices
};
struct BuiltArea {
    std::vector<uint16_t> indices; // into the vertices, in polygon order
    std::vector<BuiltLink> links;
    uint8_t inArea = 1;
    uint8_t network = 0;
};
struct BuiltBranch {
    float a = 0, b = 0, c = 0, d = 0;
    int32_t front = 0, back = 0;
};
struct BuiltPartition {
    uint8_t network = 0;
    std::vector<BuiltBranch> branches;
};
struct AreaNetwork {
    std::vector<Point3> vertices;
    std::vector<BuiltArea> areas;
    std::vector<BuiltPartition> partitions;
};

AreaNetwork build_area_network(const std::vector<AreaPolygon>& polygons);
// Removes the link edges between areas a and b on both sides: the edge becomes a wall.
void remove_link(AreaNetwork& network, int a, int b);

// Where the writer put the section's pieces (file offsets).
struct AreaNetworkLayout {
    uint32_t areasAt = 0, verticesAt = 0, bspsAt = 0;
    std::vector<uint32_t> areaAt, indicesAt, linksAt; // per area (0: none)
    std::vector<uint32_t> bspAt, branchesAt;          // per partition
};
// Appends the section to `file` (word aligned) with offsets from the file's start; the header
// words 0x58-0x6C are the caller's (the property writer fills them).
AreaNetworkLayout write_area_network(const AreaNetwork& network, std::vector<uint8_t>& file);

// An axis-aligned rectangle of the ground plane.
struct Rect {
    float x0, y0, x1, y1;
};
// nx x ny square cells of side `cell` from (x0, y0), at height z.
std::vector<AreaPolygon> grid_areas(int nx, int ny, float cell, float x0, float y0, float z, uint8_t network = 0);
// The outer rectangle without the holes, cut into cells along every hole's sides (so neighbours
// share whole edges), at height z.
std::vector<AreaPolygon> rect_with_holes(const Rect& outer, const std::vector<Rect>& holes, float z,
                                         uint8_t network = 0);
// Two 10 x 10 rooms joined by a 1 x 2 door: room A [0, 10] x [0, 10], the door [10, 11] x [4, 6],
// room B [11, 21] x [0, 10]; each room's polygon carries the door's corners on its side.
std::vector<AreaPolygon> two_rooms_with_door(float z = 0.0f);
// An nx x ny grid of unit cells whose walls form a maze (a random spanning tree of the cells, then
// every remaining wall opened with probability `braid`); `outOfArea` of the cells (in square
// patches) are stored out of area.
AreaNetwork maze_network(int nx, int ny, uint32_t seed, float braid, float outOfArea);

// Level 1_1: network 0 over the first room's floor 0.5 in from its walls, leaving out the tank's
// and the mounted guns' footprints; network 1 over compartment 2's floor, 0.5 in from its walls.
constexpr float kSampleNetworkInset = 0.5f;
constexpr Rect kSampleTankFootprint = {-3.6f, 5.8f, -0.4f, 10.2f}; // the hull and 0.5 around it
constexpr Rect kSampleGunFootprint = {1.5f, 1.5f, 2.5f, 2.5f};     // the tripod
constexpr Rect kSampleGun2Footprint = {1.5f, 8.5f, 2.5f, 9.5f};    // the second gun's tripod
std::vector<AreaPolygon> sample_level_polygons();
AreaNetwork sample_level_network();

struct BrokenAreaNetwork {
    std::string what;
    std::vector<uint8_t> bytes;  // a whole version-13 property file
    std::string message;         // a piece of the refusal
};
std::vector<BrokenAreaNetwork> broken_area_network_files();

} // namespace tools::ai
