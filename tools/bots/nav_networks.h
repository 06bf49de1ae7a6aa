#pragma once
// Area networks for the bots' navigation (tests, fuzz seeds, the benchmark), built with the AI's
// network builder (tools/ai/area_network.h), with the walls that stand around them for the
// environment line test: vertical rectangles over a ground segment between two heights (the ground
// is at z = 0). Walls stand 0.5 outside the network's borders, as the level's walls stand beyond
// its walkable ground. Host tool code.

#include "tools/ai/area_network.h"

#include <vector>

namespace tools::bots {

struct Wall {
    float x0, y0, x1, y1; // the ground segment
    float bottom, top;    // heights it spans
};

struct NavNetwork {
    tools::ai::AreaNetwork network;
    std::vector<Wall> walls;
};

// nx x ny unit cells from (0, 0) (no walls): the 3 x 3 grid, the 600-area grid (30 x 20) and the
// benchmark's 512-area grid (32 x 16).
NavNetwork grid_network(int nx, int ny);
// n unit cells in a row along x (no walls).
NavNetwork chain_network(int n);
// An L of unit cells: five along x from (0, 0), then four up from (4, 1); walls 3 high around it.
NavNetwork l_corridor();

// nx x ny unit cells from (0, 0) without the cells (i, j) whose i % every and j % every both equal
// every / 2: on each of those a block 3 high stands, 0.25 in from its sides, and the cells around it
// have walls with corners. The benchmark's 512-area grid is block_grid(32, 17, 4).
NavNetwork block_grid(int nx, int ny, int every);

// A 20 x 20 room (walls 3 high on x = 0, x = 20, y = 0, y = 20) whose network runs 0.5 in from its
// walls and around three blocks, 0.5 out from each:
// - the pillar, 3 high, on kPillar;
// - a low block, 1.0 high (cover 1), on kLowBlock;
// - a block 1.6 high (cover 2), on kMidBlock;
// and where the wall at y = 20 meets x >= kBeamFromX it is a beam from 1.0 to 3.0: a line at 0.8
// passes under it (cover 0).
constexpr tools::ai::Rect kPillar = {9, 9, 11, 11};
constexpr tools::ai::Rect kLowBlock = {3, 14, 5, 15};
constexpr tools::ai::Rect kMidBlock = {14, 4, 16, 6};
constexpr float kBeamFromX = 13.5f;
constexpr float kRoomWallInset = 0.5f;
NavNetwork walled_room_with_pillar();

} // namespace tools::bots
