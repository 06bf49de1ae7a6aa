// Area networks with walls for the bots' navigation.
#include "tools/bots/nav_networks.h"

namespace tools::bots {
namespace {

// The four sides of a block standing on `r`, `height` high.
void add_block(std::vector<Wall>& walls, const tools::ai::Rect& r, float height) {
    // Each side starts where the one before ended, so the four close into a ring; all stand on the
    // ground at height 0.
    walls.push_back({r.x0, r.y0, r.x1, r.y0, 0.0f, height});
    walls.push_back({r.x1, r.y0, r.x1, r.y1, 0.0f, height});
    walls.push_back({r.x1, r.y1, r.x0, r.y1, 0.0f, height});
    walls.push_back({r.x0, r.y1, r.x0, r.y0, 0.0f, height});
}

// Moves each side outwards: 9 to 11 grown by 0.5 becomes 8.5 to 11.5.
tools::ai::Rect grown(const tools::ai::Rect& r, float by) {
    return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by};
}

} // namespace

NavNetwork grid_network(int nx, int ny) {
    return {tools::ai::build_area_network(tools::ai::grid_areas(nx, ny, 1.0f, 0.0f, 0.0f, 0.0f)), {}};
}

NavNetwork block_grid(int nx, int ny, int every) {
    std::vector<tools::ai::AreaPolygon> cells;
    NavNetwork out;
    for (const tools::ai::AreaPolygon& cell : tools::ai::grid_areas(nx, ny, 1.0f, 0.0f, 0.0f, 0.0f)) {
        const float x = cell.vertices[0][0], y = cell.vertices[0][1];
        // Vertex 0 serves as the cell's low corner. With every = 4, blocks stand where both
        // indices leave remainder 2; a 32 x 17 grid has 8 x 4 = 32 of them, leaving 544 - 32 = 512
        // areas. The divisor must not be 0, and 1 would turn each cell into a block.
        if (static_cast<int>(x) % every == every / 2 && static_cast<int>(y) % every == every / 2)
            add_block(out.walls, {x + 0.25f, y + 0.25f, x + 0.75f, y + 0.75f}, 3.0f);
        else
            cells.push_back(cell);
    }
    out.network = tools::ai::build_area_network(cells);
    return out;
}

NavNetwork chain_network(int n) {
    return grid_network(n, 1);
}

NavNetwork l_corridor() {
    std::vector<tools::ai::AreaPolygon> cells = tools::ai::grid_areas(5, 1, 1.0f, 0.0f, 0.0f, 0.0f);
    // The upright starts at (4, 1), so it shares the edge from x = 4 to 5 with the fifth cell of
    // the row.
    for (tools::ai::AreaPolygon& up : tools::ai::grid_areas(1, 4, 1.0f, 4.0f, 1.0f, 0.0f)) cells.push_back(up);
    NavNetwork out{tools::ai::build_area_network(cells), {}};
    const float h = 3.0f;
    // The outline runs round the L 0.5 outside its cells, with the inner corner at (3.5, 1.5).
    out.walls = {{-0.5f, -0.5f, 5.5f, -0.5f, 0, h}, {5.5f, -0.5f, 5.5f, 5.5f, 0, h}, {5.5f, 5.5f, 3.5f, 5.5f, 0, h},
                 {3.5f, 5.5f, 3.5f, 1.5f, 0, h},    {3.5f, 1.5f, -0.5f, 1.5f, 0, h}, {-0.5f, 1.5f, -0.5f, -0.5f, 0, h}};
    return out;
}

NavNetwork walled_room_with_pillar() {
    const float in = kRoomWallInset;
    const tools::ai::Rect floor = {in, in, 20.0f - in, 20.0f - in};
    // The holes are the blocks grown by the same inset as the outer walls, while the walls added
    // below use the blocks' true sizes.
    NavNetwork out{tools::ai::build_area_network(tools::ai::rect_with_holes(
                       floor, {grown(kPillar, in), grown(kLowBlock, in), grown(kMidBlock, in)}, 0.0f)),
                   {}};
    const float h = 3.0f;
    // The side at y = 20 is two segments meeting at kBeamFromX, as only the part beyond it starts
    // at height 1.0.
    out.walls = {{0, 0, 20, 0, 0, h},
                 {20, 0, 20, 20, 0, h},
                 {20, 20, kBeamFromX, 20, 1.0f, h},
                 {kBeamFromX, 20, 0, 20, 0, h},
                 {0, 20, 0, 0, 0, h}};
    add_block(out.walls, kPillar, h);
    add_block(out.walls, kLowBlock, 1.0f);
    add_block(out.walls, kMidBlock, 1.6f);
    return out;
}

} // namespace tools::bots
