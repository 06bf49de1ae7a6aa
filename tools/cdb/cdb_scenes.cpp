// Collision database scenes and the triangle-soup builder.
#include "tools/cdb/cdb_scenes.h"

#include "source/volume/cdb_image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace tools::cdb {

namespace {

constexpr u16 kTable1 = 0x8000;
const std::vector<Material> kMaterials = {{0x0000, 0, 0, 0}, {0x0002, 0, 0, 0}};

struct Bounds {
    CVector3 lo{1e30f, 1e30f, 1e30f};
    CVector3 hi{-1e30f, -1e30f, -1e30f};
    void Add(const CVector3& p) {
        lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    void Add(const Bounds& b) {
        Add(b.lo);
        Add(b.hi);
    }
    Box ToBox(float margin = 0.01f) const {
        return Box::Between(lo - CVector3(margin, margin, margin), hi + CVector3(margin, margin, margin));
    }
};

float Axis(const CVector3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Appends the quad a-b-c-d (counter-clockwise seen from its front) as two triangles.
void AddQuad(Soup& soup, const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d, u16 surface = 0) {
    const int first = int(soup.vertices.size());
    soup.vertices.insert(soup.vertices.end(), {a, b, c, d});
    soup.tris.push_back({{first, first + 1, first + 2}, kTable1, surface});
    soup.tris.push_back({{first, first + 2, first + 3}, kTable1, surface});
}

// A box of half sizes hx, hy standing on `base` (height h), turned by `angle` about z; `bottom`
// adds its underside.
void AddCrate(Soup& soup, const CVector3& base, float hx, float hy, float h, float angle, bool bottom) {
    const float c = std::cos(angle), s = std::sin(angle);
    auto p = [&](float x, float y, float z) {
        return CVector3(base.x + c * x - s * y, base.y + s * x + c * y, base.z + z);
    };
    AddQuad(soup, p(-hx, -hy, h), p(hx, -hy, h), p(hx, hy, h), p(-hx, hy, h));
    if (bottom) AddQuad(soup, p(-hx, hy, 0), p(hx, hy, 0), p(hx, -hy, 0), p(-hx, -hy, 0));
    AddQuad(soup, p(hx, -hy, 0), p(hx, hy, 0), p(hx, hy, h), p(hx, -hy, h));
    AddQuad(soup, p(-hx, hy, 0), p(-hx, -hy, 0), p(-hx, -hy, h), p(-hx, hy, h));
    AddQuad(soup, p(hx, hy, 0), p(-hx, hy, 0), p(-hx, hy, h), p(hx, hy, h));
    AddQuad(soup, p(-hx, -hy, 0), p(hx, -hy, 0), p(hx, -hy, h), p(-hx, -hy, h));
}

// A deterministic generator, the same on every host.
struct Random {
    u32 state;
    explicit Random(u32 seed) : state(seed ? seed : 0x9E3779B9u) {}
    u32 Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float Uniform(float lo, float hi) { return lo + (hi - lo) * float(Next() >> 8) * (1.0f / 16777216.0f); }
};

Image Finish(Image image, const Bounds& all) {
    image.box = all.ToBox();
    image.materials = kMaterials;
    return image;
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
    image.tris.push_back({{v, v + 1, v + 2}, kTable1, firstSurface});
    image.tris.push_back({{v, v + 2, v + 3}, kTable1, 0});
    return {t, t + 1};
}

} // namespace

Image floor_scene() {
    Image image;
    const std::vector<int> tris = AddFloor(image, 0.0f);
    image.groups.push_back(GroupOf(image, tris));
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
    image.leaves = {{all.ToBox(), {0}}, {all.ToBox(), {1}}};
    // A segment rising through z = 1 starts behind the plane, so the back child is its near child.
    image.branches = {{farFirst ? NodeRef::Leaf(0) : NodeRef::Leaf(1), farFirst ? NodeRef::Leaf(1) : NodeRef::Leaf(0),
                       CVector3(0, 0, 1), 1.0f}};
    return Finish(image, all);
}

Image pass_through_first() {
    Image image;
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
    return Finish(image, BoundsOfTris(image, {0, 1, 2, 3}));
}

Image deep_chain(int depth) {
    Image image = floor_scene();
    image.branches.clear();
    for (int i = 0; i < depth; ++i)
        image.branches.push_back({i + 1 < depth ? NodeRef::Branch(i + 1) : NodeRef::Leaf(0), NodeRef::Leaf(0),
                                  CVector3(1, 0, 0), -4.5f + 0.25f * float(i)});
    return image;
}

Image multi_leaf_scene() {
    Soup soup;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const float x = -5.0f + 2.5f * float(i), y = -5.0f + 2.5f * float(j);
            const float z = i >= 2 && j >= 2 ? 0.5f : 0.0f; // a raised corner
            AddQuad(soup, {x, y, z}, {x + 2.5f, y, z}, {x + 2.5f, y + 2.5f, z}, {x, y + 2.5f, z});
        }
    AddCrate(soup, {-3.0f, 2.0f, 0.0f}, 0.5f, 0.5f, 1.0f, 0.3f, false);
    AddCrate(soup, {2.0f, -3.0f, 0.0f}, 0.75f, 0.4f, 1.5f, -0.7f, true);
    AddCrate(soup, {-1.0f, -1.5f, 0.0f}, 0.3f, 0.6f, 0.8f, 1.1f, false);
    AddQuad(soup, {-5, 5, 0}, {5, 5, 0}, {5, 5, 3}, {-5, 5, 3});    // wall y = 5 facing +y
    AddQuad(soup, {5, -5, 0}, {5, 5, 0}, {5, 5, 3}, {5, -5, 3});    // wall x = 5 facing +x
    AddQuad(soup, {-4, -4, 0}, {-2, -4, 0}, {-2, -2, 1}, {-4, -2, 1}); // a ramp
    return build_from_soup(soup, 2, 2);
}

// --- the soup builder ------------------------------------------------------------------------------------

namespace {

struct GroupInfo {
    Bounds bounds;
    CVector3 centre;
};

struct TreeBuilder {
    Image& image;
    const std::vector<GroupInfo>& info;
    int leafGroups;

    // Builds the node over `groups` at branch depth `depth` and answers its reference.
    NodeRef Build(const std::vector<int>& groups, int depth) {
        if (groups.empty()) return {};
        if (int(groups.size()) > leafGroups && depth <= CDB_MAX_BRANCH_DEPTH) {
            Bounds centres;
            for (int g : groups)
                centres.Add(info[g].centre);
            const CVector3 extent = centres.hi - centres.lo;
            const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
            std::vector<float> keys;
            for (int g : groups)
                keys.push_back(Axis(info[g].centre, axis));
            std::nth_element(keys.begin(), keys.begin() + keys.size() / 2, keys.end());
            const float d = keys[keys.size() / 2];
            // A group reaching across the plane (within a tolerance) goes to both sides.
            constexpr float kTolerance = 1e-3f;
            std::vector<int> front, back;
            for (int g : groups) {
                if (Axis(info[g].bounds.hi, axis) - d > -kTolerance) front.push_back(g);
                if (Axis(info[g].bounds.lo, axis) - d < kTolerance) back.push_back(g);
            }
            if (front.size() < groups.size() || back.size() < groups.size()) {
                const int index = int(image.branches.size());
                image.branches.push_back({});
                CVector3 normal(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
                const NodeRef f = Build(front, depth + 1);
                const NodeRef b = Build(back, depth + 1);
                image.branches[index] = {f, b, normal, d};
                return NodeRef::Branch(index);
            }
        }
        Bounds bounds;
        for (int g : groups)
            bounds.Add(info[g].bounds);
        image.leaves.push_back({bounds.ToBox(), groups});
        return NodeRef::Leaf(int(image.leaves.size() - 1));
    }
};

// Splits the triangles of one plane into neighbouring runs of at most `size`.
void SplitPlane(const Image& image, std::vector<int> tris, int size, std::vector<std::vector<int>>& out) {
    if (int(tris.size()) <= size) {
        out.push_back(std::move(tris));
        return;
    }
    Bounds b;
    std::vector<std::pair<float, int>> keyed;
    auto centre = [&](int t) {
        const Tri& tri = image.tris[t];
        return (image.vertices[tri.vertex[0]] + image.vertices[tri.vertex[1]] + image.vertices[tri.vertex[2]]) *
               (1.0f / 3.0f);
    };
    for (int t : tris)
        b.Add(centre(t));
    const CVector3 extent = b.hi - b.lo;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
    for (int t : tris)
        keyed.push_back({Axis(centre(t), axis), t});
    std::sort(keyed.begin(), keyed.end());
    const size_t half = keyed.size() / 2;
    std::vector<int> lo, hi;
    for (size_t i = 0; i < keyed.size(); ++i)
        (i < half ? lo : hi).push_back(keyed[i].second);
    SplitPlane(image, std::move(lo), size, out);
    SplitPlane(image, std::move(hi), size, out);
}

} // namespace

Image build_from_soup(const Soup& soup, int groupSize, int leafGroups) {
    Image image;
    image.vertices = soup.vertices;
    image.tris = soup.tris;
    // Triangles of exactly the same plane share groups, so every triangle lies in its group's plane.
    std::map<std::tuple<u32, u32, u32, u32>, std::vector<int>> planes;
    for (int t = 0; t < int(image.tris.size()); ++t) {
        const Group g = GroupOf(image, {t});
        planes[{std::bit_cast<u32>(g.normal.x), std::bit_cast<u32>(g.normal.y), std::bit_cast<u32>(g.normal.z),
                std::bit_cast<u32>(g.d)}]
            .push_back(t);
    }
    std::vector<GroupInfo> info;
    for (auto& entry : planes) {
        std::vector<std::vector<int>> runs;
        SplitPlane(image, entry.second, groupSize, runs);
        for (std::vector<int>& run : runs) {
            image.groups.push_back(GroupOf(image, run));
            GroupInfo gi;
            gi.bounds = BoundsOfTris(image, run);
            gi.centre = (gi.bounds.lo + gi.bounds.hi) * 0.5f;
            info.push_back(gi);
        }
    }
    std::vector<int> all(image.groups.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    TreeBuilder builder{image, info, leafGroups};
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
    // The floor: 40 x 40 tiles of 5 m.
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) {
            const float x = -100.0f + 5.0f * float(i), y = -100.0f + 5.0f * float(j);
            AddQuad(soup, {x, y, 0}, {x + 5, y, 0}, {x + 5, y + 5, 0}, {x, y + 5, 0});
        }
    // Ramps.
    for (int i = 0; i < 100; ++i) {
        const float x = random.Uniform(-95.0f, 90.0f), y = random.Uniform(-95.0f, 85.0f);
        const float w = random.Uniform(1.0f, 4.0f), l = random.Uniform(3.0f, 8.0f), h = random.Uniform(0.5f, 2.0f);
        AddQuad(soup, {x, y, 0}, {x + w, y, 0}, {x + w, y + l, h}, {x, y + l, h});
    }
    // Platforms (with their undersides) and crates until the count is reached.
    int i = 0;
    while (int(soup.tris.size()) + 10 <= triangles) {
        const CVector3 base(random.Uniform(-97.0f, 97.0f), random.Uniform(-97.0f, 97.0f), 0.0f);
        const bool platform = (i++ % 8) == 0 && int(soup.tris.size()) + 12 <= triangles;
        if (platform) {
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
    return write(build_from_soup(GeneratedSoup(seed, triangles)));
}

} // namespace tools::cdb
