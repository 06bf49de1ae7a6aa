// Collision database scenes and the triangle-soup builder.
#include "tools/cdb/cdb_scenes.h"

#include "source/volume/cdb_image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <tuple>

namespace tools::cdb {

namespace {

constexpr u16 kTable1 = 0x8000;
// A triangle's surface number is an index into this list, so the order matters: 0 is solid and 1
// is pass-through.
const std::vector<Material> kMaterials = {{0x0000, 0, 0, 0}, {0x0002, 0, 0, 0}};

// Starts inside out, with lo above hi, so the first point added becomes both corners.
struct Bounds {
    CVector3 lo{1e30f, 1e30f, 1e30f};
    CVector3 hi{-1e30f, -1e30f, -1e30f};
    void Add(const CVector3& p) {
        lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // The other bounds must already hold a point. Adding an empty one would feed its 1e30 corners
    // in as real points and stretch this box to the full range.
    void Add(const Bounds& b) {
        Add(b.lo);
        Add(b.hi);
    }
    // The margin gives flat geometry some thickness: a floor at z = 0 gets a box from z = -0.01 to
    // 0.01.
    Box ToBox(float margin = 0.01f) const {
        return Box::Between(lo - CVector3(margin, margin, margin), hi + CVector3(margin, margin, margin));
    }
};

float Axis(const CVector3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Appends the quad a-b-c-d (counter-clockwise seen from its front) as two triangles.
void AddQuad(Soup& soup, const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d, u16 surface = 0) {
    // Taken before the insert, so it is the index of `a`. Quads never share vertices, even where
    // their edges meet, which makes two vertices per triangle.
    const int first = int(soup.vertices.size());
    soup.vertices.insert(soup.vertices.end(), {a, b, c, d});
    // The cut runs along the diagonal a-c, and both halves keep the quad's winding, so they face
    // the same way.
    soup.tris.push_back({{first, first + 1, first + 2}, kTable1, surface});
    soup.tris.push_back({{first, first + 2, first + 3}, kTable1, surface});
}

// A box of half sizes hx, hy standing on `base` (height h), turned by `angle` about z; `bottom`
// adds its underside.
void AddCrate(Soup& soup, const CVector3& base, float hx, float hy, float h, float angle, bool bottom) {
    const float c = std::cos(angle), s = std::sin(angle);
    // Turns a corner about z first and then moves it to `base`, so the crate spins about its own
    // centre. A turn keeps the winding, so each face below still points outward at any angle.
    auto p = [&](float x, float y, float z) {
        return CVector3(base.x + c * x - s * y, base.y + s * x + c * y, base.z + z);
    };
    AddQuad(soup, p(-hx, -hy, h), p(hx, -hy, h), p(hx, hy, h), p(-hx, hy, h));
    // The corners run the opposite way round from the top face, which makes this face point down.
    // With it a crate has 12 triangles, without it 10; GeneratedSoup counts on these numbers.
    if (bottom) AddQuad(soup, p(-hx, hy, 0), p(hx, hy, 0), p(hx, -hy, 0), p(-hx, -hy, 0));
    AddQuad(soup, p(hx, -hy, 0), p(hx, hy, 0), p(hx, hy, h), p(hx, -hy, h));
    AddQuad(soup, p(-hx, hy, 0), p(-hx, -hy, 0), p(-hx, -hy, h), p(-hx, hy, h));
    AddQuad(soup, p(hx, hy, 0), p(-hx, hy, 0), p(-hx, hy, h), p(hx, hy, h));
    AddQuad(soup, p(-hx, -hy, 0), p(hx, -hy, 0), p(hx, -hy, h), p(-hx, -hy, h));
}

// A deterministic generator, the same on every host.
struct Random {
    u32 state;
    // A zero state would stay zero through every shift and xor in Next, so a zero seed is replaced
    // by a fixed nonzero one.
    explicit Random(u32 seed) : state(seed ? seed : 0x9E3779B9u) {}
    u32 Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Only the upper 24 bits are used because a float holds 24-bit integers exactly. The scaled
    // fraction runs from 0 to 16777215/16777216.
    float Uniform(float lo, float hi) { return lo + (hi - lo) * float(Next() >> 8) * (1.0f / 16777216.0f); }
};

// Moves the contents out of the caller's image, so it has to be the caller's last use of it. It
// also sets the two standard materials, which is why scenes with their own list assign it after
// build_from_soup.
Image Finish(Image& image, const Bounds& all) {
    image.box = all.ToBox();
    image.materials = kMaterials;
    return std::move(image);
}

Bounds BoundsOfTris(const Image& image, const std::vector<int>& tris) {
    Bounds b;
    for (int t : tris)
        for (int v : image.tris[t].vertex)
            b.Add(image.vertices[v]);
    return b;
}

// The 10 x 10 floor at height z as two triangles of `image`; answers their indices.
std::vector<int> AddFloor(Image& image, float z, u16 firstSurface = 0) {
    const int v = int(image.vertices.size());
    image.vertices.insert(image.vertices.end(), {{-5, -5, z}, {5, -5, z}, {5, 5, z}, {-5, 5, z}});
    const int t = int(image.tris.size());
    // Only this triangle takes `firstSurface`; the other half of the floor stays solid.
    image.tris.push_back({{v, v + 1, v + 2}, kTable1, firstSurface});
    image.tris.push_back({{v, v + 2, v + 3}, kTable1, 0});
    return {t, t + 1};
}

} // namespace

Image floor_scene() {
    Image image;
    const std::vector<int> tris = AddFloor(image, 0.0f);
    image.groups.push_back(GroupOf(image, tris));
    // The leaf names its groups by index, so the group is pushed first and is number 0 here.
    image.leaves.push_back({BoundsOfTris(image, tris).ToBox(), {0}});
    return Finish(image, BoundsOfTris(image, tris));
}

Image two_walls(bool farFirst) {
    Image image;
    for (float x : {2.0f, 6.0f}) {
        const int v = int(image.vertices.size());
        // Facing -x, toward a segment coming from x = 0.
        image.vertices.insert(image.vertices.end(), {{x, 5, 0}, {x, -5, 0}, {x, -5, 3}, {x, 5, 3}});
        const int t = int(image.tris.size());
        image.tris.push_back({{v, v + 1, v + 2}, kTable1, 0});
        image.tris.push_back({{v, v + 2, v + 3}, kTable1, 0});
        image.groups.push_back(GroupOf(image, {t, t + 1}));
    }
    const Bounds all = BoundsOfTris(image, {0, 1, 2, 3});
    // Both boxes enclose both walls, so a box test cannot rule out either leaf and the visiting
    // order is left to the branch. The header's example segment passes x = 2 at z = 0.7 and x = 6
    // at z = 1.1, inside both walls.
    image.leaves = {{all.ToBox(), {0}}, {all.ToBox(), {1}}};
    // A segment rising through z = 1 starts behind the plane, so the back child is its near child.
    image.branches = {{farFirst ? NodeRef::Leaf(0) : NodeRef::Leaf(1), farFirst ? NodeRef::Leaf(1) : NodeRef::Leaf(0),
                       CVector3(0, 0, 1), 1.0f}};
    return Finish(image, all);
}

Image pass_through_first() {
    Image image;
    // AddFloor answers the pass-through triangle first, and the group is made from the list in
    // that order.
    const std::vector<int> tris = AddFloor(image, 0.0f, 1);
    image.groups.push_back(GroupOf(image, tris));
    image.leaves.push_back({BoundsOfTris(image, tris).ToBox(), {0}});
    return Finish(image, BoundsOfTris(image, tris));
}

Image no_branches() {
    Image image;
    const std::vector<int> low = AddFloor(image, 0.0f);
    const std::vector<int> high = AddFloor(image, 5.0f);
    image.groups = {GroupOf(image, low), GroupOf(image, high)};
    image.leaves = {{BoundsOfTris(image, low).ToBox(), {0}}, {BoundsOfTris(image, high).ToBox(), {1}}};
    // The image's box spans both floors, z from -0.01 to 5.01, although the image has no branch
    // that leads to the upper one.
    return Finish(image, BoundsOfTris(image, {0, 1, 2, 3}));
}

Image deep_chain(int depth) {
    // The floor scene supplies the single leaf 0 that every chain end refers to; a depth of 0
    // leaves that scene as it is.
    Image image = floor_scene();
    image.branches.clear();
    for (int i = 0; i < depth; ++i)
        image.branches.push_back({i + 1 < depth ? NodeRef::Branch(i + 1) : NodeRef::Leaf(0), NodeRef::Leaf(0),
                                  CVector3(1, 0, 0), -4.5f + 0.25f * float(i)});
    return image;
}

Image waiting_chain(int depth, bool chainInFront) {
    Image image = floor_scene();
    for (int i = 0; i < depth; ++i) {
        const NodeRef next = i + 1 < depth ? NodeRef::Branch(i + 1) : NodeRef::Leaf(0);
        // Refers ahead to a branch that the second loop adds. The chain takes indices 0 to depth -
        // 1 and the side branches depth to 2 * depth - 1, so for depth 3 branch 0 leads to 1 and
        // 3, branch 1 to 2 and 4, and branch 2 to leaf 0 and 5.
        const NodeRef side = NodeRef::Branch(depth + i);
        image.branches.push_back(
            {chainInFront ? next : side, chainInFront ? side : next, CVector3(1, 0, 0), -4.5f + 0.25f * float(i)});
    }
    // Must run after the chain loop and add exactly `depth` branches, or the side references above
    // would point at the wrong nodes or past the end.
    for (int i = 0; i < depth; ++i)
        image.branches.push_back({NodeRef::Leaf(0), NodeRef::Leaf(0), CVector3(1, 0, 0), 0.0f});
    return image;
}

Image multi_leaf_scene() {
    Soup soup;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const float x = -5.0f + 2.5f * float(i), y = -5.0f + 2.5f * float(j);
            // The four tiles over x and y from 0 to 5 are lifted; no riser is added, so the gap
            // between the two levels is open.
            const float z = i >= 2 && j >= 2 ? 0.5f : 0.0f; // a raised corner
            AddQuad(soup, {x, y, z}, {x + 2.5f, y, z}, {x + 2.5f, y + 2.5f, z}, {x, y + 2.5f, z});
        }
    AddCrate(soup, {-3.0f, 2.0f, 0.0f}, 0.5f, 0.5f, 1.0f, 0.3f, false);
    AddCrate(soup, {2.0f, -3.0f, 0.0f}, 0.75f, 0.4f, 1.5f, -0.7f, true);
    AddCrate(soup, {-1.0f, -1.5f, 0.0f}, 0.3f, 0.6f, 0.8f, 1.1f, false);
    AddQuad(soup, {-5, 5, 0}, {5, 5, 0}, {5, 5, 3}, {-5, 5, 3});    // wall y = 5 facing +y
    AddQuad(soup, {5, -5, 0}, {5, 5, 0}, {5, 5, 3}, {5, -5, 3});    // wall x = 5 facing +x
    AddQuad(soup, {-4, -4, 0}, {-2, -4, 0}, {-2, -2, 1}, {-4, -2, 1}); // a ramp
    // The low limits of 2 triangles per group and 2 groups per leaf make this soup of only 70
    // triangles split into a tree.
    return build_from_soup(soup, 2, 2);
}

Image walk_world_scene() {
    using namespace walk_world;
    Soup soup;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const float x = -kFloorHalf + 4.0f * float(i), y = -kFloorHalf + 4.0f * float(j);
            AddQuad(soup, {x, y, kFloorZ}, {x + 4, y, kFloorZ}, {x + 4, y + 4, kFloorZ}, {x, y + 4, kFloorZ});
        }
    AddQuad(soup, {kWallX, kFloorHalf, 0}, {kWallX, -kFloorHalf, 0}, {kWallX, -kFloorHalf, 4}, {kWallX, kFloorHalf, 4});
    AddCrate(soup, {0.0f, 3.0f, 0.0f}, 2.0f, 1.0f, kStepHeight, 0.0f, false);
    // The corners go along y before x, the reverse of the floor tiles, so the ceiling faces down.
    AddQuad(soup, {-kFloorHalf, -kFloorHalf, kCeilingZ}, {-kFloorHalf, kFloorHalf, kCeilingZ},
            {kCeilingMaxX, kFloorHalf, kCeilingZ}, {kCeilingMaxX, -kFloorHalf, kCeilingZ});
    // The top edge lies 0.6 further back over a height of 6. The cross product of the edges is (0,
    // 12, 1.2), which normalizes to about (0, 0.995, 0.0995).
    AddQuad(soup, {1, kLadderY, 0}, {-1, kLadderY, 0}, {-1, kLadderY - 0.6f, 6}, {1, kLadderY - 0.6f, 6}, 2);
    Image image = build_from_soup(soup, 4, 4);
    // Replaces the list set inside build_from_soup. The ladder's surface 2 exists only in this
    // one, so the assignment must stay after the build.
    image.materials = {{0x0000, kFloorSound, 0, 0}, {0x0002, 0, 0, 0}, {0x0008, kLadderSound, 0, 0}};
    return image;
}

Image warp_world_scene() {
    using namespace warp_world;
    Soup soup;
    for (float x = -kFloorHalf; x < kFloorHalf; x += 4.0f)
        for (float y = -kFloorHalf; y < kFloorHalf; y += 4.0f) {
            // Tests the tile's lower corner: x and y of -12 and -8 pass, which removes 2 x 2
            // tiles. The upper bound is exclusive so that the tile starting at -4 stays.
            const bool hole = x >= kIslandX - kHoleHalf && x < kIslandX + kHoleHalf && y >= kIslandY - kHoleHalf &&
                              y < kIslandY + kHoleHalf;
            // Exact float comparison works here because the tile corners are small whole numbers
            // that the loop reaches without rounding; the tile meant starts at (8, -12).
            const bool passThrough = x == kPassX - 2.0f && y == kPassY - 2.0f;
            if (hole) continue;
            AddQuad(soup, {x, y, 0}, {x + 4, y, 0}, {x + 4, y + 4, 0}, {x, y + 4, 0}, passThrough ? 1 : 0);
        }
    AddQuad(soup, {kPassX - 2, kPassY - 2, kUnderPassZ}, {kPassX + 2, kPassY - 2, kUnderPassZ},
            {kPassX + 2, kPassY + 2, kUnderPassZ}, {kPassX - 2, kPassY + 2, kUnderPassZ});
    // Lies in the plane z = 0 like the floor tiles, so build_from_soup may put its triangles in
    // the same groups as theirs.
    AddQuad(soup, {kIslandX - 1, kIslandY - 1, 0}, {kIslandX + 1, kIslandY - 1, 0}, {kIslandX + 1, kIslandY + 1, 0},
            {kIslandX - 1, kIslandY + 1, 0});
    AddQuad(soup, {kWallMaxX, kWallY, 0}, {kWallMinX, kWallY, 0}, {kWallMinX, kWallY, 4}, {kWallMaxX, kWallY, 4});
    Image image = build_from_soup(soup, 4, 4);
    image.materials = {{0x0000, 7, 0, 0}, {0x0002, 0, 0, 0}};
    return image;
}

Image warp_island_scene() {
    Soup soup;
    AddQuad(soup, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0});
    constexpr float r = 15.0f;
    // This wall and the next three are wound to face inward, toward the island.
    AddQuad(soup, {r, r, 0}, {r, -r, 0}, {r, -r, 4}, {r, r, 4});
    AddQuad(soup, {-r, -r, 0}, {-r, r, 0}, {-r, r, 4}, {-r, -r, 4});
    AddQuad(soup, {-r, r, 0}, {r, r, 0}, {r, r, 4}, {-r, r, 4});
    AddQuad(soup, {r, -r, 0}, {-r, -r, 0}, {-r, -r, 4}, {r, -r, 4});
    Image image = build_from_soup(soup, 4, 4);
    image.materials = {{0x0000, 7, 0, 0}, {0x0002, 0, 0, 0}};
    return image;
}

// --- the soup builder ------------------------------------------------------------------------------------
// Written to allocate little: every container is sized once, the engine allocator being slow with
// many short-lived blocks.

namespace {

// Entry i describes group i of the image; SplitPlane appends to both lists together to keep them
// in step.
struct GroupInfo {
    Bounds bounds;
    CVector3 centre;
};

struct TreeBuilder {
    Image& image;
    const std::vector<GroupInfo>& info;
    int leafGroups;
    // Shared by all levels of the recursion. That works because Build has finished with it before
    // it descends into the children.
    std::vector<int> order; // scratch of the plane search

    // Which sides of the plane `axis` = d a group reaches: one with a vertex in front goes to the
    // front, one with a vertex behind to the back, one lying in the plane to both.
    bool Behind(int g, int axis, float d) const { return Axis(info[g].bounds.lo, axis) < d; }
    // Exact equality is enough, since the candidate planes are often a group's own bounds. Without
    // this case a floor at z = 0 would be neither in front of nor behind the plane z = 0 and would
    // drop out of the tree.
    bool InPlane(int g, int axis, float d) const {
        return Axis(info[g].bounds.lo, axis) == d && Axis(info[g].bounds.hi, axis) == d;
    }
    // Each group lands on at least one side. For d = 0, bounds from -1 to 2 go to both sides,
    // while bounds from -1 to 0 only touch the plane and go to the back alone.
    bool Front(int g, int axis, float d) const { return Axis(info[g].bounds.hi, axis) > d || InPlane(g, axis, d); }
    bool Back(int g, int axis, float d) const { return Behind(g, axis, d) || InPlane(g, axis, d); }

    // How many groups each side of the plane `axis` = d would hold.
    void Count(const std::vector<int>& groups, int axis, float d, size_t& front, size_t& back) const {
        front = back = 0;
        for (int g : groups) {
            front += Front(g, axis, d);
            back += Back(g, axis, d);
        }
    }

    // Builds the node over `groups` at branch depth `depth` and answers its reference. The plane is
    // the one, among the edges of the groups whose centres lie around the median on each axis, that
    // leaves the larger side smallest: splits along the groups' own edges cut few groups.
    NodeRef Build(const std::vector<int>& groups, int depth) {
        // Only an empty soup gets here: a split is accepted only if the larger side has at most
        // three quarters of the groups, which leaves the other at least a quarter.
        if (groups.empty()) return {};
        // At the depth limit the node becomes a leaf however many groups it holds, so `leafGroups`
        // is a goal and not a guarantee.
        if (int(groups.size()) > leafGroups && depth <= CDB_MAX_BRANCH_DEPTH) {
            int bestAxis = 0;
            float bestD = 0.0f;
            // Starting at the full count means a plane must shrink the larger side to be chosen at
            // all. Ties keep the earlier candidate, so x wins over y and y over z.
            size_t bestLarger = groups.size();
            for (int axis = 0; axis < 3; ++axis) {
                order.assign(groups.begin(), groups.end());
                const size_t mid = order.size() / 2;
                // Only the middle element is needed, so a partial ordering replaces a full sort.
                std::nth_element(order.begin(), order.begin() + mid, order.end(), [&](int l, int r) {
                    return Axis(info[l].centre, axis) < Axis(info[r].centre, axis);
                });
                // Kept as a value because the partial sort below moves the elements around, after
                // which order[mid] is no longer the median group.
                const float median = Axis(info[order[mid]].centre, axis);
                // The groups nearest the median along this axis give the candidate planes.
                std::partial_sort(order.begin(), order.begin() + std::min<size_t>(order.size(), 12), order.end(),
                                  [&](int l, int r) {
                                      return std::fabs(Axis(info[l].centre, axis) - median) <
                                             std::fabs(Axis(info[r].centre, axis) - median);
                                  });
                for (size_t c = 0; c < std::min<size_t>(order.size(), 12); ++c) {
                    const GroupInfo& gi = info[order[c]];
                    // At most 12 groups with 3 planes each on 3 axes, so 108 candidates, each
                    // costing one pass over the node's groups.
                    for (float d : {Axis(gi.bounds.lo, axis), Axis(gi.bounds.hi, axis), median}) {
                        size_t front, back;
                        Count(groups, axis, d, front, back);
                        const size_t larger = std::max(front, back);
                        if (larger < bestLarger) {
                            bestLarger = larger;
                            bestAxis = axis;
                            bestD = d;
                        }
                    }
                }
            }
            // A split that leaves most groups on both sides is not worth a level.
            if (bestLarger * 4 <= groups.size() * 3) {
                // With 8 groups the larger side may hold 6 at most. Groups cut by the plane count
                // on both sides, so heavy overlap fails this test and the node becomes a leaf.
                std::vector<int> front, back;
                front.reserve(bestLarger);
                back.reserve(bestLarger);
                for (int g : groups) {
                    if (Front(g, bestAxis, bestD)) front.push_back(g);
                    if (Back(g, bestAxis, bestD)) back.push_back(g);
                }
                // The slot is claimed before the children are built, so a parent comes before its
                // descendants and the root is branch 0. It is filled in through the index because
                // the recursion appends to the same vector and may move its elements.
                const int index = int(image.branches.size());
                image.branches.push_back({});
                const CVector3 normal(bestAxis == 0 ? 1.0f : 0.0f, bestAxis == 1 ? 1.0f : 0.0f,
                                      bestAxis == 2 ? 1.0f : 0.0f);
                const NodeRef f = Build(front, depth + 1);
                const NodeRef b = Build(back, depth + 1);
                image.branches[index] = {f, b, normal, bestD};
                return NodeRef::Branch(index);
            }
        }
        // Groups are listed whole, even those the planes above cut, so a leaf's box can reach past
        // those planes and overlap its neighbours' boxes.
        Bounds bounds;
        for (int g : groups)
            bounds.Add(info[g].bounds);
        image.leaves.push_back({bounds.ToBox(), groups});
        return NodeRef::Leaf(int(image.leaves.size() - 1));
    }
};

// A triangle with its plane as the bits of its floats (the grouping key) and its centre.
struct PlanedTri {
    // Bits instead of floats make the match exact: planes that differ by one rounding step, or by
    // 0.0 against -0.0, do not share a group.
    u32 key[4];
    CVector3 normal;
    float d;
    CVector3 centre;
    int tri;
};

// Splits [begin, end) of one plane's triangles into neighbouring runs of at most `size`, each a
// group of `image`.
void SplitPlane(Image& image, std::vector<GroupInfo>& info, PlanedTri* begin, PlanedTri* end, int size) {
    // `size` must be at least 1, since a single triangle could not be halved any further and the
    // recursion would not end.
    if (end - begin <= size) {
        Group g;
        // Any triangle of the run would do, as the caller passes only triangles whose planes are
        // equal bit for bit.
        g.normal = begin->normal;
        g.d = begin->d;
        g.tris.reserve(size_t(end - begin));
        for (const PlanedTri* t = begin; t != end; ++t)
            g.tris.push_back(t->tri);
        GroupInfo gi;
        gi.bounds = BoundsOfTris(image, g.tris);
        gi.centre = (gi.bounds.lo + gi.bounds.hi) * 0.5f;
        image.groups.push_back(std::move(g));
        info.push_back(gi);
        return;
    }
    // The spread of the centres, not of the vertices, picks the axis, because the centres are what
    // the sort below separates.
    Bounds b;
    for (const PlanedTri* t = begin; t != end; ++t)
        b.Add(t->centre);
    const CVector3 extent = b.hi - b.lo;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
    // The triangle index settles equal centres, so the order is fully determined although
    // std::sort is not stable.
    std::sort(begin, end, [axis](const PlanedTri& l, const PlanedTri& r) {
        return std::make_pair(Axis(l.centre, axis), l.tri) < std::make_pair(Axis(r.centre, axis), r.tri);
    });
    // Halving gives even runs instead of full ones with a remainder: 20 triangles at size 8 become
    // 10 and 10, then four groups of 5, not 8, 8 and 4.
    PlanedTri* middle = begin + (end - begin) / 2;
    SplitPlane(image, info, begin, middle, size);
    SplitPlane(image, info, middle, end, size);
}

} // namespace

Image build_from_soup(const Soup& soup, int groupSize, int leafGroups) {
    Image image;
    image.vertices = soup.vertices;
    image.tris = soup.tris;
    // Triangles of exactly the same plane share groups, so every triangle lies in its group's plane.
    std::vector<PlanedTri> planed(image.tris.size());
    for (size_t t = 0; t < planed.size(); ++t) {
        const Tri& tri = image.tris[t];
        const CVector3& v0 = image.vertices[tri.vertex[0]];
        const CVector3& v1 = image.vertices[tri.vertex[1]];
        const CVector3& v2 = image.vertices[tri.vertex[2]];
        PlanedTri& p = planed[t];
        p.normal = (v1 - v0).Cross(v2 - v0);
        p.normal.Normalize();
        p.d = p.normal.Dot(v0);
        p.centre = (v0 + v1 + v2) * (1.0f / 3.0f);
        p.tri = int(t);
        p.key[0] = std::bit_cast<u32>(p.normal.x);
        p.key[1] = std::bit_cast<u32>(p.normal.y);
        p.key[2] = std::bit_cast<u32>(p.normal.z);
        p.key[3] = std::bit_cast<u32>(p.d);
    }
    // The order of the bits has no geometric meaning; it only brings triangles of one plane
    // together, so that the loop below finds each plane as one contiguous run.
    std::sort(planed.begin(), planed.end(), [](const PlanedTri& l, const PlanedTri& r) {
        return std::tie(l.key[0], l.key[1], l.key[2], l.key[3], l.tri) <
               std::tie(r.key[0], r.key[1], r.key[2], r.key[3], r.tri);
    });
    std::vector<GroupInfo> info;
    // Each group holds at least one triangle, so the triangle count is an upper bound.
    image.groups.reserve(planed.size());
    info.reserve(planed.size());
    for (size_t b = 0; b < planed.size();) {
        size_t e = b + 1;
        while (e < planed.size() && std::equal(planed[e].key, planed[e].key + 4, planed[b].key))
            ++e;
        // Reorders entries only within [b, e), so the planes still to be scanned are not
        // disturbed.
        SplitPlane(image, info, planed.data() + b, planed.data() + e, groupSize);
        b = e;
    }
    std::vector<int> all(image.groups.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    // A starting capacity rather than a limit, since groups reaching across splits are listed in
    // several leaves.
    image.leaves.reserve(image.groups.size());
    image.branches.reserve(image.groups.size());
    TreeBuilder builder{image, info, leafGroups, {}};
    // The returned reference is not needed: the root is branch 0, or leaf 0 if nothing was split.
    builder.Build(all, 0);
    Bounds bounds;
    for (const GroupInfo& gi : info)
        bounds.Add(gi.bounds);
    return Finish(image, bounds);
}

// --- the generated level ---------------------------------------------------------------------------------

Soup GeneratedSoup(u32 seed, int triangles) {
    Random random(seed);
    Soup soup;
    // The floor gives 40 * 40 * 2 = 3200 triangles and the ramps 200, so 3400 are made whatever
    // count is asked for.
    soup.tris.reserve(size_t(std::max(triangles, 3400)) + 12);
    soup.vertices.reserve(soup.tris.capacity() * 2);
    // The floor: 40 x 40 tiles of 5 m.
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) {
            const float x = -100.0f + 5.0f * float(i), y = -100.0f + 5.0f * float(j);
            AddQuad(soup, {x, y, 0}, {x + 5, y, 0}, {x + 5, y + 5, 0}, {x, y + 5, 0});
        }
    // Ramps.
    for (int i = 0; i < 100; ++i) {
        // The ranges stop short of the edge to leave room for the ramp's size: at most x = 90 + 4
        // and y = 85 + 8, within the floor's 100.
        const float x = random.Uniform(-95.0f, 90.0f), y = random.Uniform(-95.0f, 85.0f);
        const float w = random.Uniform(1.0f, 4.0f), l = random.Uniform(3.0f, 8.0f), h = random.Uniform(0.5f, 2.0f);
        AddQuad(soup, {x, y, 0}, {x + w, y, 0}, {x + w, y + l, h}, {x, y + l, h});
    }
    // Platforms (with their undersides) and crates until the count is reached.
    int i = 0;
    // A crate adds 10 triangles, so one is started only if it fits. For a request of 3400 or more
    // the total ends at most 9 below it and never above.
    while (int(soup.tris.size()) + 10 <= triangles) {
        // The largest half size is 3, so a platform reaches 100 at most, and a turned crate's
        // corner about 97 + 2.12.
        const CVector3 base(random.Uniform(-97.0f, 97.0f), random.Uniform(-97.0f, 97.0f), 0.0f);
        // The counter advances on every pass, so the first and then each eighth object is a
        // platform. If its 12 triangles no longer fit, a crate of 10 takes its place.
        const bool platform = (i++ % 8) == 0 && int(soup.tris.size()) + 12 <= triangles;
        if (platform) {
            // A platform is a crate 0.3 thick, not turned and raised 1 to 3 above the floor, so
            // its underside can be reached and is included.
            AddCrate(soup, CVector3(base.x, base.y, random.Uniform(1.0f, 3.0f)), random.Uniform(1.5f, 3.0f),
                     random.Uniform(1.5f, 3.0f), 0.3f, 0.0f, true);
        } else {
            AddCrate(soup, base, random.Uniform(0.25f, 1.5f), random.Uniform(0.25f, 1.5f), random.Uniform(0.5f, 3.0f),
                     random.Uniform(0.0f, 3.14159265f), false);
        }
    }
    return soup;
}

std::vector<u8> BuildGeneratedLevel(u32 seed, int triangles) {
    // Uses the default limits of build_from_soup, 8 triangles per group and 6 groups per leaf.
    return write(build_from_soup(GeneratedSoup(seed, triangles)));
}

} // namespace tools::cdb
