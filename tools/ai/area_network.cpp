// Builder and writer of the AI's area network.
#include "tools/ai/area_network.h"

#include "tools/property/property_writer.h"

#include "platform/bytes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>

namespace tools::ai {
namespace {

// Turns area polygons into a network the AI can search and writes it as little-endian bytes.
// build_area_network shares equal vertices, links areas across common edges, and has
// PartitionBuilder cut each network's areas into a tree of dividing lines with areas as leaves.
// write_area_network then lays the arrays out in a file and returns their offsets, which
// broken_area_network_files uses to damage chosen fields. The shape functions supply polygons
// whose touching edges have identical end points, since linking depends on that. Links may be
// removed between building and writing, as the maze does; vertices and partitions stay as they
// were.
constexpr float kSideEpsilon = 1e-4f;
constexpr int kSampledFragments = 12;

struct Vec2 {
    float x, y;
};

// A piece of an area that the partition has not separated yet.
struct Fragment {
    // Index into the network's areas; a leaf of the partition stores it as -(area + 1). Several
    // fragments can carry the same area once a line has cut it.
    int area;
    std::vector<Vec2> points; // counter-clockwise
};

struct Line {
    float a, b, d; // a x + b y + d; (a, b) of unit length, pointing out of the polygon it came from
    // The signed distance from the line, as (a, b) has unit length; that is what lets kSideEpsilon
    // serve as a distance.
    float value(const Vec2& p) const { return a * p.x + b * p.y + d; }
};

// Shoelace sum over x and y: positive for a counter-clockwise polygon, negative for a clockwise
// one, 0 for an empty list. The unit square gives 1 or -1 depending on its direction.
float signed_area(const std::vector<Point3>& v) {
    float s = 0.0f;
    for (size_t i = 0; i < v.size(); ++i) {
        const Point3& p = v[i];
        const Point3& q = v[(i + 1) % v.size()];
        s += p[0] * q[1] - q[0] * p[1];
    }
    return s * 0.5f;
}

// The line along p -> q with its normal to the right (outside of a counter-clockwise polygon);
// false for an edge of no length.
bool edge_line(const Vec2& p, const Vec2& q, Line& out) {
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length < kSideEpsilon) return false;
    // From (0, 0) to (10, 0) this gives a = 0, b = -1, d = 0, so value is -y: the inside of a
    // counter-clockwise polygon, above that edge, comes out negative.
    out.a = dy / length;
    out.b = -dx / length;
    out.d = -(out.a * p.x + out.b * p.y);
    return true;
}

// -1 wholly behind (value <= 0), 1 wholly in front, 0 across.
int side_of(const Fragment& f, const Line& line) {
    float lo = 0.0f, hi = 0.0f;
    for (size_t i = 0; i < f.points.size(); ++i) {
        const float v = line.value(f.points[i]);
        // The first point sets both bounds; starting from 0 would make a fragment far from the
        // line seem to reach it.
        lo = i == 0 ? v : std::min(lo, v);
        hi = i == 0 ? v : std::max(hi, v);
    }
    // The tolerance lets a fragment that merely touches the line, or crosses it by rounding error,
    // count as being on one side instead of being split. One lying within the tolerance on both
    // sides counts as behind, because this test comes first.
    if (hi <= kSideEpsilon) return -1;
    if (lo >= -kSideEpsilon) return 1;
    return 0;
}

// What remains of a convex polygon on one side of the line (behind: value <= 0).
std::vector<Vec2> clip(const std::vector<Vec2>& points, const Line& line, bool behind) {
    std::vector<Vec2> out;
    // Flipping the sign for the front side means the kept part has values <= 0 in both cases.
    const float sign = behind ? 1.0f : -1.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        const Vec2& p = points[i];
        const Vec2& q = points[(i + 1) % points.size()];
        const float vp = sign * line.value(p), vq = sign * line.value(q);
        // A point exactly on the line is kept by both halves. The crossing test below is strict on
        // both ends, so such a point is not added a second time as an intersection.
        if (vp <= 0.0f) out.push_back(p);
        if ((vp < 0.0f && vq > 0.0f) || (vp > 0.0f && vq < 0.0f)) {
            // The share of the way from p to q at which the value reaches 0: with vp = -1 and vq =
            // 3, t = -1 / -4 = 0.25. The signs differ here, so the divisor is not 0.
            const float t = vp / (vp - vq);
            out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
        }
    }
    return out;
}

// The same sum as signed_area, for plan points. Clipping keeps the counter-clockwise order, so a
// remaining piece has a positive area and can be compared with the tolerance directly.
float fragment_area(const std::vector<Vec2>& v) {
    float s = 0.0f;
    for (size_t i = 0; i < v.size(); ++i) {
        const Vec2& p = v[i];
        const Vec2& q = v[(i + 1) % v.size()];
        s += p.x * q.y - q.x * p.y;
    }
    return s * 0.5f;
}

// Fills the branch list of one partition, which it holds by reference and which must outlive it. A
// child value below 0 is the leaf of area -(value + 1), one above 0 is a branch index, and 0 means
// no area. Index 0 is free for that use because the root takes it and no branch has the root as a
// child.
class PartitionBuilder {
public:
    explicit PartitionBuilder(BuiltPartition& out) : m_out(out) {}

    // Needs at least one fragment, as the first one is read without a check; build_area_network
    // makes a list for a network only when it has an area to put in it.
    void build(std::vector<Fragment> fragments) {
        m_out.branches.clear();
        // The root is always a branch: a network of one area gets one along its first edge.
        if (single_area(fragments)) {
            Line line{};
            const Fragment& f = fragments.front();
            // Steps over edges too short to give a direction and stops at the first usable one.
            for (size_t i = 0; i < f.points.size() && !edge_line(f.points[i], f.points[(i + 1) % f.points.size()], line);)
                ++i;
            // The polygon lies behind its own edge, so the area goes to the back child and the
            // front stays 0. For area 0 the back child is -1.
            m_out.branches.push_back({line.a, line.b, 0.0f, line.d, 0, -(f.area + 1)});
            return;
        }
        node(std::move(fragments));
    }

private:
    // Pieces of one area need no further separation, so the test compares area indices and not the
    // number of fragments. It is true for an empty list, which node therefore handles beforehand.
    static bool single_area(const std::vector<Fragment>& fragments) {
        for (const Fragment& f : fragments)
            if (f.area != fragments.front().area) return false;
        return true;
    }

    // The child value of a set of fragments: a leaf, or the index of a new branch.
    int32_t node(std::vector<Fragment> fragments) {
        if (fragments.empty()) return 0;
        if (single_area(fragments)) return -(fragments.front().area + 1);
        Line line;
        // With no line that separates anything, recursing would never end, so the first fragment's
        // area stands for the whole set.
        if (!choose(fragments, line)) return -(fragments.front().area + 1); // overlapping areas
        std::vector<Fragment> front, back;
        for (Fragment& f : fragments) {
            const int side = side_of(f, line);
            if (side < 0) {
                back.push_back(std::move(f));
            } else if (side > 0) {
                front.push_back(std::move(f));
            } else {
                // The fragment lies across the line, so each side gets its own piece under the
                // same area index, and that area can end up in several leaves.
                Fragment b{f.area, clip(f.points, line, true)};
                Fragment a{f.area, clip(f.points, line, false)};
                // Here the tolerance is compared with an area: a sliver left by the cut is
                // dropped, as it would otherwise ask for branches of its own.
                if (fragment_area(b.points) > kSideEpsilon) back.push_back(std::move(b));
                if (fragment_area(a.points) > kSideEpsilon) front.push_back(std::move(a));
            }
        }
        // The branch is appended before its children are built, so a parent has a lower index than
        // the branches below it and the root is branch 0. The children's values are filled in
        // afterwards.
        const int32_t index = static_cast<int32_t>(m_out.branches.size());
        m_out.branches.push_back({line.a, line.b, 0.0f, line.d, 0, 0});
        const int32_t f = node(std::move(front));
        const int32_t b = node(std::move(back));
        // Goes through the index again because the recursion appends to the vector, and a
        // reference taken before it could be left dangling.
        m_out.branches[index].front = f;
        m_out.branches[index].back = b;
        return index;
    }

    // A line along a fragment's edge that has fragments on both sides, splitting few and balancing
    // the rest; a sample of the fragments is tried first, then all of them.
    static bool choose(const std::vector<Fragment>& fragments, Line& best) {
        // With 100 fragments the stride is 100 / 12 = 8, so the edges of 13 fragments (0, 8, up to
        // 96) are tried first. Below 24 fragments the stride is 1 and the first pass already
        // covers everything. Each candidate is still measured against all fragments.
        const size_t stride = std::max<size_t>(1, fragments.size() / kSampledFragments);
        for (size_t step : {stride, size_t(1)}) {
            bool found = false;
            long bestScore = 0;
            for (size_t i = 0; i < fragments.size(); i += step) {
                const Fragment& f = fragments[i];
                for (size_t k = 0; k < f.points.size(); ++k) {
                    Line line;
                    if (!edge_line(f.points[k], f.points[(k + 1) % f.points.size()], line)) continue;
                    long front = 0, back = 0, split = 0;
                    for (const Fragment& g : fragments) {
                        const int side = side_of(g, line);
                        // A fragment across the line counts in front, in back and in split, just
                        // as node will put a piece of it on either side.
                        front += side >= 0;
                        back += side <= 0;
                        split += side == 0;
                    }
                    // Passing this test means at least one fragment lies wholly on each side. Each
                    // child list is then at least one fragment shorter than the parent's, which is
                    // what makes node's recursion end.
                    if (front == split || back == split) continue; // separates nothing
                    // Lowest wins, and the first line found keeps a tie. With 10 fragments wholly
                    // in front, 6 wholly behind and 2 across, front is 12 and back 8, so the score
                    // is 3 * 2 + 4 = 10; one split weighs as much as an imbalance of three.
                    const long score = 3 * split + std::labs(front - back);
                    if (!found || score < bestScore) {
                        found = true;
                        bestScore = score;
                        best = line;
                    }
                }
            }
            if (found) return true;
            // The first pass already tried every fragment, so a second would repeat it.
            if (step == 1) break;
        }
        return false;
    }

    BuiltPartition& m_out;
};

// The put functions write in place and do not grow the buffer, so the bytes must have been
// reserved first.
void put_u16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) {
    store_le_u16(b.data() + at, v);
}
void put_u32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    store_le_u32(b.data() + at, v);
}
void put_f32(std::vector<uint8_t>& b, uint32_t at, float v) {
    put_u32(b, at, std::bit_cast<uint32_t>(v));
}
// Appends a zeroed block on a four-byte boundary and returns its offset: a buffer of 10 bytes is
// padded to 12 and the block starts there. Callers hold offsets, not pointers, because a later
// reserve can move the buffer.
uint32_t reserve(std::vector<uint8_t>& b, size_t bytes) {
    while (b.size() % 4) b.push_back(0);
    const uint32_t at = static_cast<uint32_t>(b.size());
    b.resize(b.size() + bytes, 0);
    return at;
}

} // namespace

AreaNetwork build_area_network(const std::vector<AreaPolygon>& polygons) {
    AreaNetwork net;
    std::map<Point3, uint16_t> vertexIndex;
    auto index_of = [&](const Point3& p) -> uint16_t {
        // Vertices are shared when all three coordinates compare equal, with no tolerance. Since
        // links are found through these indices, neighbours whose corners differ by a rounding
        // error stay unconnected.
        auto it = vertexIndex.find(p);
        if (it != vertexIndex.end()) return it->second;
        // Indices are 16 bits wide, so 65535 is the last one that fits.
        if (net.vertices.size() >= 0x10000) throw std::runtime_error("area network: more than 65536 vertices");
        const auto i = static_cast<uint16_t>(net.vertices.size());
        net.vertices.push_back(p);
        vertexIndex.emplace(p, i);
        return i;
    };
    // The writer keeps a neighbour's index in 14 bits, which hold 0 to 16383.
    if (polygons.size() > 0x4000) throw std::runtime_error("area network: more than 16384 areas");
    for (const AreaPolygon& polygon : polygons) {
        // A link stores its two polygon positions as single bytes.
        if (polygon.vertices.size() > 255) throw std::runtime_error("area network: a polygon of more than 255 edges");
        std::vector<Point3> v = polygon.vertices;
        // Makes the order counter-clockwise. The link search needs neighbours to run along a
        // shared edge in opposite directions, and the partition needs normals that point outwards.
        // Positions in the links refer to this order, which may be the reverse of the caller's.
        if (signed_area(v) < 0.0f) std::reverse(v.begin(), v.end());
        BuiltArea area;
        area.inArea = polygon.inArea;
        area.network = polygon.network;
        for (const Point3& p : v) area.indices.push_back(index_of(p));
        net.areas.push_back(std::move(area));
    }
    // Link edges: an edge i -> j of one area meets the edge j -> i of another of the same network.
    std::map<std::pair<uint16_t, uint16_t>, int> edgeOwner;
    for (size_t a = 0; a < net.areas.size(); ++a) {
        const std::vector<uint16_t>& idx = net.areas[a].indices;
        // Should two areas run along the same edge in the same direction, the later one replaces
        // the earlier as its owner.
        for (size_t k = 0; k < idx.size(); ++k) edgeOwner[{idx[k], idx[(k + 1) % idx.size()]}] = static_cast<int>(a);
    }
    for (size_t a = 0; a < net.areas.size(); ++a) {
        BuiltArea& area = net.areas[a];
        const size_t n = area.indices.size();
        for (size_t k = 0; k < n; ++k) {
            // In two_rooms_with_door the first room runs (10, 4) to (10, 6) as its edge 2 and the
            // door runs back along it as its edge 3. The room's link gets positions 2 and 3, the
            // door's 3 and 0.
            auto it = edgeOwner.find({area.indices[(k + 1) % n], area.indices[k]});
            if (it == edgeOwner.end() || it->second == static_cast<int>(a)) continue;
            const int other = it->second;
            if (net.areas[other].network != area.network) continue;
            BuiltLink link;
            link.neighbour = static_cast<uint16_t>(other);
            // The test reads the same from either side, so both links of a pair get the same kind.
            // polygons and net.areas run in parallel, so one index serves both.
            link.kind = polygons[a].midpointLinks || polygons[other].midpointLinks ? 2 : 0;
            link.first = static_cast<uint8_t>(k);
            link.second = static_cast<uint8_t>((k + 1) % n);
            area.links.push_back(link);
        }
    }
    // A partition per network, in the order of their ids.
    std::map<uint8_t, std::vector<Fragment>> byNetwork;
    for (size_t a = 0; a < net.areas.size(); ++a) {
        Fragment f{static_cast<int>(a), {}};
        // The partition works in plan: the height of a vertex is left out.
        for (uint16_t i : net.areas[a].indices) f.points.push_back({net.vertices[i][0], net.vertices[i][1]});
        byNetwork[net.areas[a].network].push_back(std::move(f));
    }
    for (auto& [id, fragments] : byNetwork) {
        BuiltPartition partition;
        partition.network = id;
        PartitionBuilder(partition).build(std::move(fragments));
        net.partitions.push_back(std::move(partition));
    }
    return net;
}

// Drops the passage in both directions, so neither area leads to the other; a pair without a link
// is left as it is. The shared edge remains in both polygons and is then written as an edge
// without a neighbour. An area index out of range throws from at().
void remove_link(AreaNetwork& network, int a, int b) {
    auto drop = [&](int from, int to) {
        std::vector<BuiltLink>& links = network.areas.at(from).links;
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [&](const BuiltLink& l) { return l.neighbour == static_cast<uint16_t>(to); }),
                    links.end());
    };
    drop(a, b);
    drop(b, a);
}

AreaNetworkLayout write_area_network(const AreaNetwork& net, std::vector<uint8_t>& file) {
    AreaNetworkLayout layout;
    // The three fixed-size arrays come first, as the records written below are filled with offsets
    // of lists that are appended behind them.
    layout.areasAt = reserve(file, 16 * net.areas.size());
    layout.verticesAt = reserve(file, 12 * net.vertices.size());
    layout.bspsAt = reserve(file, 12 * net.partitions.size());
    for (size_t i = 0; i < net.vertices.size(); ++i)
        for (int k = 0; k < 3; ++k) put_f32(file, layout.verticesAt + 12 * static_cast<uint32_t>(i) + 4 * k, net.vertices[i][k]);
    for (size_t a = 0; a < net.areas.size(); ++a) {
        const BuiltArea& area = net.areas[a];
        // The record keeps edges without a neighbour and edges with one as separate byte counts
        // that add up to the polygon's edges. A throw here leaves the blocks reserved so far in
        // the file.
        if (area.indices.size() - area.links.size() > 255 || area.links.size() > 255)
            throw std::runtime_error("area network: an area's edge counts do not fit their bytes");
        const uint32_t rec = layout.areasAt + 16 * static_cast<uint32_t>(a);
        layout.areaAt.push_back(rec);
        file[rec + 4] = static_cast<uint8_t>(area.indices.size() - area.links.size());
        file[rec + 5] = static_cast<uint8_t>(area.links.size());
        file[rec + 6] = area.inArea;
        file[rec + 7] = area.network;
        // An empty list is written as offset 0 and takes no space.
        uint32_t indicesAt = 0, linksAt = 0;
        if (!area.indices.empty()) {
            indicesAt = reserve(file, 2 * area.indices.size());
            for (size_t k = 0; k < area.indices.size(); ++k) put_u16(file, indicesAt + 2 * static_cast<uint32_t>(k), area.indices[k]);
        }
        if (!area.links.empty()) {
            linksAt = reserve(file, 4 * area.links.size());
            for (size_t k = 0; k < area.links.size(); ++k) {
                const BuiltLink& l = area.links[k];
                const uint32_t at = linksAt + 4 * static_cast<uint32_t>(k);
                // The neighbour fills the low 14 bits and the kind the top two: neighbour 5 with
                // kind 2 gives 0x8005.
                put_u16(file, at, static_cast<uint16_t>((l.neighbour & 0x3FFFu) | (uint32_t(l.kind & 3u) << 14)));
                file[at + 2] = l.first;
                file[at + 3] = l.second;
            }
        }
        put_u32(file, rec + 8, indicesAt);
        put_u32(file, rec + 12, linksAt);
        layout.indicesAt.push_back(indicesAt);
        layout.linksAt.push_back(linksAt);
    }
    for (size_t p = 0; p < net.partitions.size(); ++p) {
        const BuiltPartition& partition = net.partitions[p];
        const uint32_t rec = layout.bspsAt + 12 * static_cast<uint32_t>(p);
        uint32_t branchesAt = 0;
        if (!partition.branches.empty()) {
            branchesAt = reserve(file, 24 * partition.branches.size());
            for (size_t i = 0; i < partition.branches.size(); ++i) {
                const BuiltBranch& b = partition.branches[i];
                const uint32_t at = branchesAt + 24 * static_cast<uint32_t>(i);
                put_f32(file, at, b.a);
                put_f32(file, at + 4, b.b);
                put_f32(file, at + 8, b.c);
                put_f32(file, at + 12, b.d);
                // Leaves are negative and go out as two's complement, so the leaf of area 0
                // becomes 0xFFFFFFFF.
                put_u32(file, at + 16, static_cast<uint32_t>(b.front));
                put_u32(file, at + 20, static_cast<uint32_t>(b.back));
            }
        }
        put_u32(file, rec, branchesAt);
        put_u32(file, rec + 4, static_cast<uint32_t>(partition.branches.size()));
        file[rec + 8] = partition.network;
        layout.bspAt.push_back(rec);
        layout.branchesAt.push_back(branchesAt);
    }
    // Reserving nothing pads the end to a multiple of four.
    reserve(file, 0);
    return layout;
}

// --- shapes --------------------------------------------------------------------------------------

std::vector<AreaPolygon> grid_areas(int nx, int ny, float cell, float x0, float y0, float z, uint8_t network) {
    std::vector<AreaPolygon> out;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            // The far side of a cell is computed by the same expression as the near side of the
            // next one, so shared corners are equal to the last bit and the cells link up. Adding
            // cell to xa could round differently.
            const float xa = x0 + cell * static_cast<float>(i), xb = x0 + cell * static_cast<float>(i + 1);
            const float ya = y0 + cell * static_cast<float>(j), yb = y0 + cell * static_cast<float>(j + 1);
            AreaPolygon p;
            p.vertices = {{xa, ya, z}, {xb, ya, z}, {xb, yb, z}, {xa, yb, z}};
            p.network = network;
            // Cells come out row by row, cell (i, j) at index j * nx + i, which maze_network
            // relies on.
            out.push_back(std::move(p));
        }
    }
    return out;
}

std::vector<AreaPolygon> rect_with_holes(const Rect& outer, const std::vector<Rect>& holes, float z, uint8_t network) {
    std::vector<float> xs = {outer.x0, outer.x1}, ys = {outer.y0, outer.y1};
    for (const Rect& h : holes) {
        // Each side of a hole becomes a cut through the whole rectangle, so neighbouring cells
        // meet along full edges and can be linked. Sides on or beyond the outer border add no cut.
        for (float x : {h.x0, h.x1})
            if (x > outer.x0 && x < outer.x1) xs.push_back(x);
        for (float y : {h.y0, h.y1})
            if (y > outer.y0 && y < outer.y1) ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    // Holes that share a coordinate would otherwise produce cells of no width.
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<AreaPolygon> out;
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // Testing the centre is enough, because the cuts run along the holes' sides and a cell
            // is either inside a hole or outside it. A 10 x 10 square with a hole from 4 to 6 both
            // ways gives 9 cells, of which the middle one is left out.
            const float cx = 0.5f * (xs[i] + xs[i + 1]), cy = 0.5f * (ys[j] + ys[j + 1]);
            bool inHole = false;
            for (const Rect& h : holes) inHole = inHole || (cx > h.x0 && cx < h.x1 && cy > h.y0 && cy < h.y1);
            if (inHole) continue;
            AreaPolygon p;
            p.vertices = {{xs[i], ys[j], z}, {xs[i + 1], ys[j], z}, {xs[i + 1], ys[j + 1], z}, {xs[i], ys[j + 1], z}};
            p.network = network;
            out.push_back(std::move(p));
        }
    }
    return out;
}

std::vector<AreaPolygon> two_rooms_with_door(float z) {
    AreaPolygon a, door, b;
    // The rooms list the door's corners although they lie on a straight wall: without (10, 4) and
    // (10, 6) as vertices there would be no edge equal to the door's, and no link.
    a.vertices = {{0, 0, z}, {10, 0, z}, {10, 4, z}, {10, 6, z}, {10, 10, z}, {0, 10, z}};
    door.vertices = {{10, 4, z}, {11, 4, z}, {11, 6, z}, {10, 6, z}};
    b.vertices = {{11, 0, z}, {21, 0, z}, {21, 10, z}, {11, 10, z}, {11, 6, z}, {11, 4, z}};
    return {a, door, b};
}

AreaNetwork maze_network(int nx, int ny, uint32_t seed, float braid, float outOfArea) {
    std::vector<AreaPolygon> cells = grid_areas(nx, ny, 1.0f, 0.0f, 0.0f, 0.0f);
    // One generator serves the patches, the tree and the opened walls in that order, so a
    // different number of patch draws changes the maze as well.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Out-of-area patches: 3 x 3 blocks until the share is reached.
    const int wanted = static_cast<int>(outOfArea * static_cast<float>(nx * ny));
    int marked = 0;
    // The limit on tries ends the loop when blocks keep landing on cells already marked, so the
    // share may not be reached; the last block can also overshoot it.
    for (int tries = 0; marked < wanted && tries < nx * ny; ++tries) {
        const int ci = static_cast<int>(random() % static_cast<uint32_t>(nx)), cj = static_cast<int>(random() % static_cast<uint32_t>(ny));
        for (int j = cj; j < std::min(ny, cj + 3); ++j)
            for (int i = ci; i < std::min(nx, ci + 3); ++i) {
                AreaPolygon& cell = cells[static_cast<size_t>(j * nx + i)];
                // Adds the flag before clearing it, so a cell covered by two blocks is counted
                // once.
                marked += cell.inArea;
                cell.inArea = 0;
            }
    }
    AreaNetwork net = build_area_network(cells);
    // The maze: a depth-first spanning tree of the cells keeps its passages; every other wall
    // stays unless `braid` opens it.
    std::vector<bool> seen(static_cast<size_t>(nx * ny), false);
    std::map<std::pair<int, int>, bool> open;
    std::vector<int> stack = {0};
    // The walk starts in cell 0, so the grid needs at least one cell.
    seen[0] = true;
    while (!stack.empty()) {
        const int at = stack.back();
        const int i = at % nx, j = at / nx;
        std::vector<int> next;
        // The column checks keep the walk from stepping off one row's end into the next, where the
        // index alone would look valid.
        if (i > 0 && !seen[at - 1]) next.push_back(at - 1);
        if (i + 1 < nx && !seen[at + 1]) next.push_back(at + 1);
        if (j > 0 && !seen[at - nx]) next.push_back(at - nx);
        if (j + 1 < ny && !seen[at + nx]) next.push_back(at + nx);
        // A dead end: go back to the previous cell, which may still have unvisited neighbours. The
        // stack empties once every cell has been reached.
        if (next.empty()) {
            stack.pop_back();
            continue;
        }
        const int to = next[random() % next.size()];
        // Keyed with the lower index first, whichever way the walk went, to match the lookup
        // below.
        open[{std::min(at, to), std::max(at, to)}] = true;
        seen[to] = true;
        stack.push_back(to);
    }
    for (int a = 0; a < nx * ny; ++a) {
        // Looking just right and to the next row meets each wall once, with a as the lower index.
        for (int b : {a + 1, a + nx}) {
            // In a grid 5 wide, cell 4 ends its row, so cell 5 is not its neighbour.
            if (b >= nx * ny || (b == a + 1 && (a % nx) + 1 == nx)) continue;
            // A random number is drawn only for walls the tree did not open. With braid 0 all of
            // these stay closed.
            if (open.count({a, b}) || unit(random) < braid) continue;
            remove_link(net, a, b);
        }
    }
    return net;
}

std::vector<AreaPolygon> sample_level_polygons() {
    // The first room: [-4, 4] x [-2, 12] with its floor at tools/property's kSampleRoomFloorZ;
    // compartment 2: [1, 13] x [16, 34] with its floor at -3 (tools/level/sample_disc.cpp).
    const float in = kSampleNetworkInset;
    const Rect room = {-4.0f + in, -2.0f + in, 4.0f - in, 12.0f - in};
    std::vector<AreaPolygon> out =
        rect_with_holes(room, {kSampleTankFootprint, kSampleGunFootprint, kSampleGun2Footprint}, tools::property::kSampleRoomFloorZ, 0);
    const Rect beyond = {1.0f + in, 16.0f + in, 13.0f - in, 34.0f - in};
    // The middle is computed once and used by all four quarters, so their corners match exactly
    // and they become linked areas of network 1.
    const float midX = 0.5f * (beyond.x0 + beyond.x1), midY = 0.5f * (beyond.y0 + beyond.y1);
    for (std::vector<AreaPolygon> part :
         {rect_with_holes({beyond.x0, beyond.y0, midX, midY}, {}, -3.0f, 1), rect_with_holes({midX, beyond.y0, beyond.x1, midY}, {}, -3.0f, 1),
          rect_with_holes({beyond.x0, midY, midX, beyond.y1}, {}, -3.0f, 1), rect_with_holes({midX, midY, beyond.x1, beyond.y1}, {}, -3.0f, 1)})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

AreaNetwork sample_level_network() {
    return build_area_network(sample_level_polygons());
}

// --- broken files --------------------------------------------------------------------------------

std::vector<BrokenAreaNetwork> broken_area_network_files() {
    tools::property::PropertyFile file = tools::property::sample_level_properties();
    file.version = 13;
    // The cases below rely on this network: three areas, the door as area 1 with four vertices,
    // and at least two branches.
    file.areaNetwork = build_area_network(two_rooms_with_door());
    const tools::property::Written good = tools::property::write_property_file(file);
    const AreaNetworkLayout& at = good.areaNetworkLayout;
    const uint32_t size = static_cast<uint32_t>(good.bytes.size());
    std::vector<BrokenAreaNetwork> out;
    auto poke32 = [&](const std::string& what, uint32_t where, uint32_t value, const std::string& message) {
        // Works on a fresh copy, so a file differs from the good one in this one place.
        std::vector<uint8_t> bytes = good.bytes;
        store_le_u32(bytes.data() + where, value);
        out.push_back({what, bytes, message});
    };
    auto poke16 = [&](const std::string& what, uint32_t where, uint16_t value, const std::string& message) {
        std::vector<uint8_t> bytes = good.bytes;
        store_le_u16(bytes.data() + where, value);
        out.push_back({what, bytes, message});
    };
    auto poke8 = [&](const std::string& what, uint32_t where, uint8_t value, const std::string& message) {
        std::vector<uint8_t> bytes = good.bytes;
        bytes[where] = value;
        out.push_back({what, bytes, message});
    };
    poke32("the areas past the file", 0x58, size, "areas lie outside");
    poke32("a negative area count", 0x5C, 0xFFFFFFFFu, "areas lie outside");
    // 0x01000000 records of 16 bytes would take 256 MiB.
    poke32("more areas than the file holds", 0x5C, 0x01000000u, "areas lie outside");
    poke32("areas with no offset", 0x58, 0, "areas lie outside");
    poke32("the vertices past the file", 0x64, 0x10000000u, "vertices lie outside");
    poke32("the vertices off the word grid", 0x60, at.verticesAt + 2, "vertices lie outside");
    // Four bytes remain before the end, while a partition record takes 12.
    poke32("the partitions past the file", 0x68, size - 4, "partitions lie outside");
    poke32("an area's vertex list with no offset", at.areaAt[0] + 8, 0, "vertex list");
    // Leaves room for one 16-bit index where the first room has six.
    poke32("an area's vertex list past the file", at.areaAt[0] + 8, size - 2, "vertex list");
    poke32("an area's vertex list off its grid", at.areaAt[1] + 8, at.indicesAt[1] + 1, "vertex list");
    poke32("an area's link list past the file", at.areaAt[1] + 12, size, "link list");
    poke32("an area's link list with no offset", at.areaAt[1] + 12, 0, "link list");
    poke16("a vertex index past the vertices", at.indicesAt[0], 0x7FFF, "vertex index");
    // Areas run from 0 to 2, so 3 is the first index past them; it also leaves the kind bits at 0.
    poke16("a link edge's neighbour past the areas", at.linksAt[1], 3, "neighbour");
    // The door's positions run from 0 to 3, so 4 is the first one past them.
    poke8("a link edge's position past the polygon", at.linksAt[1] + 3, 4, "list position");
    poke32("a negative branch count", at.bspAt[0] + 4, 0xFFFFFFFFu, "branch count");
    poke32("branches past the file", at.bspAt[0] + 4, 0x00100000u, "branches");
    poke32("branches with no offset", at.bspAt[0], 0, "branches");
    // The largest positive value, so that it reads as a branch index and not as a leaf.
    poke32("a child past the branches", at.branchesAt[0] + 16, 0x7FFFFFFFu, "child");
    {
        // The first branch's front child leads to branch 1, whose back child leads to branch 1 again.
        std::vector<uint8_t> bytes = good.bytes;
        store_le_u32(bytes.data() + at.branchesAt[0] + 16, 1);
        // A branch takes 24 bytes with its back child in the last four, so 24 + 20 is the back
        // child of branch 1.
        store_le_u32(bytes.data() + at.branchesAt[0] + 24 + 20, 1);
        out.push_back({"a partition walk that comes round again", bytes, "comes back"});
    }
    // The vertex array laid over the area records, whose list offsets the import rewrites.
    poke32("the vertices over the areas' offsets", 0x60, at.areasAt, "overlaps");
    return out;
}

} // namespace tools::ai
