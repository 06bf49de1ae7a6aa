// Collision database images: the writer and its malformed variants.
#include "tools/cdb/cdb_writer.h"

#include "source/volume/cdb_image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace tools::cdb {

namespace {

// Flattens an Image, whose records name each other by index, into one block of bytes where they
// name each other by byte offset. `write` makes two passes: the first gives each record its place
// in a Layout, the second fills a zeroed buffer, so a record can refer to one that lies later. The
// builders, `single_leaf` and `sample`, make Images with planes from `GroupOf`. `broken_images`
// writes the sample once and spoils copies of it at offsets taken from that Layout, or writes
// rearranged branch trees.
void Put(CDBVector& out, const CVector3& v) {
    out.x = v.x;
    out.y = v.y;
    out.z = v.z;
}

void Put(CDBBox& out, const Box& box) {
    for (int i = 0; i < 3; ++i) {
        out.size[i] = box.size[i];
        Put(out.axis[i], box.axis[i]);
    }
    Put(out.center, box.center);
}

// The reference points into the vector's own storage, so it holds only while the vector is not
// resized. `write` gives the buffer its full size before the first use.
template <typename T> T& At(std::vector<u8>& bytes, u32 offset) {
    return *reinterpret_cast<T*>(bytes.data() + offset);
}

} // namespace

// Each component of `min` must not exceed that of `max`, or a size comes out negative. The axes
// keep their defaults, the unit axes. Corners (-4.1, -2.1, -0.1) and (4.1, 2.1, 3.1) give size
// (8.2, 4.2, 3.2) and centre (0, 0, 1.5).
Box Box::Between(const CVector3& min, const CVector3& max) {
    Box box;
    box.size[0] = max.x - min.x;
    box.size[1] = max.y - min.y;
    box.size[2] = max.z - min.z;
    box.center = (min + max) * 0.5f;
    return box;
}

// Indices are used as given: group and node indices must lie within the image's vectors, since
// they are looked up in the Layout's lists.
std::vector<u8> write(const Image& image, Layout* layoutOut) {
    Layout layout;
    // `at` is the next free offset. For `sample` the vertices start at 116, the triangles at 116 +
    // 10 * 12 = 236 and the first group at 236 + 6 * 16 = 332.
    u32 at = sizeof(CDB);
    layout.vertices = at;
    at += u32(image.vertices.size() * sizeof(CDBVector));
    layout.triangles = at;
    at += u32(image.tris.size() * sizeof(CDBTri));
    // Groups and leaves carry their lists right behind them and so differ in length; each needs an
    // offset of its own, where vertices and triangles can be found from the table's start.
    for (const Group& g : image.groups) {
        layout.groups.push_back(at);
        at += u32(sizeof(CDBTriGroup) + 4 * g.tris.size());
    }
    for (const Leaf& l : image.leaves) {
        layout.leaves.push_back(at);
        at += u32(sizeof(CDBLeafNode) + 4 * l.groups.size());
    }
    for (size_t i = 0; i < image.branches.size(); ++i) {
        layout.branches.push_back(at);
        at += sizeof(CDBBranchNode);
    }
    layout.materials = at;
    at += u32(image.materials.size() * sizeof(CDBMaterial));
    layout.size = at;

    std::vector<u8> bytes(at, 0);
    CDB& header = At<CDB>(bytes, 0);
    header.size = at;
    header.numGroups = s32(image.groups.size());
    header.numLeaves = s32(image.leaves.size());
    header.numBranches = s32(image.branches.size());
    header.numMaterials = s32(image.materials.size());
    // An empty table is written as offset 0, which no real table can have because the header lies
    // there. The test also keeps element 0 of an empty list from being read.
    header.triangles = image.tris.empty() ? 0 : layout.triangles;
    header.groups = image.groups.empty() ? 0 : layout.groups[0];
    header.leaves = image.leaves.empty() ? 0 : layout.leaves[0];
    header.branches = image.branches.empty() ? 0 : layout.branches[0];
    header.materials = image.materials.empty() ? 0 : layout.materials;
    Put(header.box, image.box);

    for (size_t i = 0; i < image.vertices.size(); ++i)
        Put(At<CDBVector>(bytes, layout.Vertex(int(i))), image.vertices[i]);
    for (size_t i = 0; i < image.tris.size(); ++i) {
        CDBTri& tri = At<CDBTri>(bytes, layout.Triangle(int(i)));
        // The stored vertex is an offset from the start of the image, not an index: in `sample`,
        // indices 0, 1, 2 become 116, 128, 140.
        for (int v = 0; v < 3; ++v)
            tri.vertex[v] = layout.Vertex(image.tris[i].vertex[v]);
        tri.flags = image.tris[i].flags;
        tri.surface = image.tris[i].surface;
    }
    for (size_t i = 0; i < image.groups.size(); ++i) {
        const Group& g = image.groups[i];
        CDBTriGroup& group = At<CDBTriGroup>(bytes, layout.groups[i]);
        Put(group.normal, g.normal);
        group.d = g.d;
        group.count = s32(g.tris.size());
        // The list lies behind the fixed part of the group, outside any struct field, so each
        // entry is stored explicitly as a big-endian word.
        for (size_t t = 0; t < g.tris.size(); ++t)
            store_be_u32(bytes.data() + layout.groups[i] + sizeof(CDBTriGroup) + 4 * t, layout.Triangle(g.tris[t]));
    }
    for (size_t i = 0; i < image.leaves.size(); ++i) {
        const Leaf& l = image.leaves[i];
        CDBLeafNode& leaf = At<CDBLeafNode>(bytes, layout.leaves[i]);
        // Both node types begin with a kind word. It tells a leaf from a branch, since a branch's
        // child offset alone does not say which it names.
        leaf.kind = 0;
        Put(leaf.box, l.box);
        leaf.count = s32(l.groups.size());
        for (size_t g = 0; g < l.groups.size(); ++g)
            store_be_u32(bytes.data() + layout.leaves[i] + sizeof(CDBLeafNode) + 4 * g, layout.groups[l.groups[g]]);
    }
    // A child of kind NONE becomes 0. All branch offsets are known by now, so a branch may name
    // one that comes later in the table, as the chain in `broken_images` does.
    auto node = [&](const NodeRef& ref) -> u32 {
        switch (ref.kind) {
        case NodeRef::LEAF: return layout.leaves[ref.index];
        case NodeRef::BRANCH: return layout.branches[ref.index];
        default: return 0;
        }
    };
    for (size_t i = 0; i < image.branches.size(); ++i) {
        const Branch& b = image.branches[i];
        CDBBranchNode& branch = At<CDBBranchNode>(bytes, layout.branches[i]);
        branch.kind = CDBNode::KIND_BRANCH;
        branch.front = node(b.front);
        branch.back = node(b.back);
        Put(branch.normal, b.normal);
        branch.d = b.d;
    }
    for (size_t i = 0; i < image.materials.size(); ++i) {
        CDBMaterial& m = At<CDBMaterial>(bytes, layout.materials + u32(i * sizeof(CDBMaterial)));
        m.flags = image.materials[i].flags;
        m.sound = image.materials[i].sound;
        m.decal = image.materials[i].decal;
        m.particle = image.materials[i].particle;
    }
    if (layoutOut) *layoutOut = layout;
    return bytes;
}

// The plane comes from the first triangle alone, so `tris` must not be empty, that triangle needs
// some area, and the others should lie in the same plane with the same winding. The sample's wall
// triangle (6, 8, 7) has edges (8, 0, 3) and (8, 0, 0), whose cross product (0, 24, 0) gives
// normal (0, 1, 0) and d = 2.
Group GroupOf(const Image& image, const std::vector<int>& tris) {
    Group g;
    g.tris = tris;
    const Tri& t = image.tris[tris[0]];
    const CVector3& v0 = image.vertices[t.vertex[0]];
    g.normal = (image.vertices[t.vertex[1]] - v0).Cross(image.vertices[t.vertex[2]] - v0);
    g.normal.Normalize();
    g.d = g.normal.Dot(v0);
    return g;
}

namespace {

Box BoundsOf(const std::vector<CVector3>& points) {
    // Starting from the first point instead of the origin keeps points far from the origin from
    // stretching the box to it.
    CVector3 lo = points.empty() ? CVector3() : points[0], hi = lo;
    for (const CVector3& p : points) {
        lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // The margin gives flat geometry some thickness: a floor at z = 0 gets a box 0.02 high.
    return Box::Between(lo - CVector3(0.01f, 0.01f, 0.01f), hi + CVector3(0.01f, 0.01f, 0.01f));
}

} // namespace

Image single_leaf(const std::vector<CVector3>& corners, u16 flags, u16 surface) {
    Image image;
    image.vertices = corners;
    Leaf leaf;
    // Corners left over after the last full three make no triangle: seven corners give triangles
    // at 0 and 3 only.
    for (size_t i = 0; i + 2 < corners.size(); i += 3) {
        // The triangle must be in the image before `GroupOf` runs, which looks it up there by
        // index.
        image.tris.push_back({{int(i), int(i + 1), int(i + 2)}, flags, surface});
        image.groups.push_back(GroupOf(image, {int(image.tris.size() - 1)}));
        leaf.groups.push_back(int(image.groups.size() - 1));
    }
    leaf.box = BoundsOf(corners);
    image.box = leaf.box;
    image.leaves.push_back(leaf);
    image.materials = {{0, 0, 0, 0}};
    return image;
}

Image sample() {
    Image image;
    // Floors z = 0 on x < 0 and x > 0, and a wall at y = 2 across both.
    image.vertices = {{-4, -2, 0}, {0, -2, 0}, {0, 2, 0}, {-4, 2, 0}, {4, -2, 0}, {4, 2, 0},
                      {-4, 2, 0}, {4, 2, 0}, {4, 2, 3}, {-4, 2, 3}};
    image.tris = {{{0, 1, 2}, 0x8000, 0}, {{0, 2, 3}, 0x8000, 0}, {{1, 4, 5}, 0x8000, 1},
                  {{1, 5, 2}, 0x8000, 1}, {{6, 8, 7}, 0, 2},      {{6, 9, 8}, 0, 2}};
    image.groups = {GroupOf(image, {0, 1}), GroupOf(image, {2, 3}), GroupOf(image, {4, 5})};
    // The leaf boxes overlap by 0.2 around x = 0. The wall, group 2, spans both sides, so both
    // leaves list it.
    image.leaves = {{Box::Between({-4.1f, -2.1f, -0.1f}, {0.1f, 2.1f, 3.1f}), {0, 2}},
                    {Box::Between({-0.1f, -2.1f, -0.1f}, {4.1f, 2.1f, 3.1f}), {1, 2}}};
    // The normal points to +x, so the front child is leaf 1, the one on x > 0.
    image.branches = {{NodeRef::Leaf(1), NodeRef::Leaf(0), CVector3(1, 0, 0), 0.0f}};
    image.materials = {{0x0001, 3, 0x11111111, 0x22222222}, {0x0002, 4, 0, 0}, {0x0004, 5, 0, 0}};
    image.box = Box::Between({-4.1f, -2.1f, -0.1f}, {4.1f, 2.1f, 3.1f});
    return image;
}

std::vector<u8> surface_image(const std::vector<u16>& flags) {
    Image image;
    for (u16 f : flags)
        image.materials.push_back({f, 0, 0, 0});
    return write(image);
}

std::vector<u8> material_image(const std::vector<Material>& materials) {
    Image image;
    image.materials = materials;
    return write(image);
}

std::vector<Broken> broken_images() {
    Layout layout;
    const Image good = sample();
    const std::vector<u8> base = write(good, &layout);
    std::vector<Broken> out;
    // Each variant starts from a fresh copy of the good image and differs from it in one word, so
    // no earlier patch can cause the refusal.
    auto patch32 = [&](const char* name, const char* refusal, u32 offset, u32 value) {
        std::vector<u8> bytes = base;
        store_be_u32(bytes.data() + offset, value);
        out.push_back({name, bytes, refusal});
    };
    const u32 nan = std::bit_cast<u32>(std::numeric_limits<float>::quiet_NaN());
    const u32 inf = std::bit_cast<u32>(std::numeric_limits<float>::infinity());
    const u32 group0 = layout.groups[0], leaf0 = layout.leaves[0], branch0 = layout.branches[0];

    out.push_back({"truncated_header", std::vector<u8>(base.begin(), base.begin() + 100), "holds no header"});
    // The header still states the full size, four bytes more than are left.
    out.push_back({"truncated_image", std::vector<u8>(base.begin(), base.end() - 4), "size word"});
    patch32("size_below_header", "size word", 4, 100);
    patch32("negative_groups", "negative group count", 20, u32(-1));
    patch32("negative_leaves", "negative leaf count", 24, u32(-2));
    patch32("negative_branches", "negative branch count", 28, 0x80000000u);
    patch32("negative_materials", "negative material count", 32, u32(-1));
    // Two bytes on, the table is still inside the image but no longer on a 4-byte boundary.
    patch32("triangle_table_misaligned", "triangle table", 36, layout.triangles + 2);
    // The largest positive count passes a test for negative ones, yet multiplied by the record
    // size it no longer fits 32 bits.
    patch32("materials_overflow", "material table", 32, 0x7FFFFFFF);
    patch32("root_box_nan", "root box not finite", 56 + 48, nan);
    // The offset itself is inside the image, but the 8 bytes left there cannot hold a group's 20
    // fixed bytes.
    patch32("groups_outside", "group outside", 40, layout.size - 8);
    patch32("group_misaligned", "group outside", 40, group0 + 1);
    patch32("group_count_negative", "negative triangle count", group0 + 16, u32(-1));
    // The list would take 0x3FFFFFFF * 4 = 0xFFFFFFFC bytes. Added to its start at 352 in 32 bits,
    // that wraps to 348, which looks like an end inside the image.
    patch32("group_count_overflow", "triangle list outside", group0 + 16, 0x3FFFFFFF);
    patch32("group_plane_inf", "group plane not finite", group0 + 12, inf);
    patch32("triangle_outside", "triangle outside", group0 + 20, layout.size);
    patch32("triangle_misaligned", "triangle outside", group0 + 20, layout.Triangle(0) + 2);
    patch32("vertex_zero", "triangle without a vertex", layout.Triangle(1) + 4, 0);
    patch32("vertex_outside", "vertex outside", layout.Triangle(1) + 8, layout.size - 8);
    patch32("vertex_nan", "vertex not finite", layout.Vertex(2) + 4, nan);
    patch32("leaves_outside", "leaf outside", 44, layout.size - 20);
    patch32("leaf_of_branch_kind", "leaf of the branch kind", leaf0, 1);
    patch32("leaf_count_negative", "leaf with a negative group count", leaf0 + 64, u32(-3));
    // Here the byte length, 0x40000000 * 4, wraps to exactly 0 in 32 bits, so the list would look
    // empty.
    patch32("leaf_count_overflow", "group list outside", leaf0 + 64, 0x40000000);
    // The offset is aligned and inside the image but names a triangle, so a range check alone does
    // not catch it.
    patch32("leaf_lists_triangle", "not a group", leaf0 + 68, layout.Triangle(0));
    patch32("leaf_box_nan", "leaf box not finite", leaf0 + 4, nan);
    patch32("branches_outside", "branch table outside", 28, 100000);
    patch32("branch_of_leaf_kind", "branch node of the leaf kind", branch0, 0);
    patch32("branch_plane_nan", "branch plane not finite", branch0 + 24, nan);
    patch32("branch_child_vertex", "not a node", branch0 + 4, layout.Vertex(0));
    // An aligned offset within a leaf is still no node: a child has to name the start of one.
    patch32("branch_child_inside_leaf", "not a node", branch0 + 8, leaf0 + 4);

    // A root that names itself, and a tree whose walks would hold one more pending node than their
    // stacks: a chain whose other children are branches of two leaves leaves one node waiting per
    // level.
    patch32("branch_cycle", "reached twice", branch0 + 8, branch0);
    Image comb = good;
    comb.branches.clear();
    const int levels = CDB_NODE_STACK_SIZE + 1;
    // Chain branch i has side branch `levels + i` in front and the next chain branch behind; the
    // last ends in a leaf. With a stack of 20 this makes 21 levels, branches 0 to 20.
    for (int i = 0; i < levels; ++i)
        comb.branches.push_back({NodeRef::Branch(levels + i), i + 1 < levels ? NodeRef::Branch(i + 1) : NodeRef::Leaf(1),
                                 CVector3(1, 0, 0), float(i)});
    // The side branches must follow the whole chain, at 21 to 41, because the chain names them by
    // those indices.
    for (int i = 0; i < levels; ++i)
        comb.branches.push_back({NodeRef::Leaf(0), NodeRef::Leaf(1), CVector3(0, 1, 0), 0.0f});
    // The numbers in the expected words are literal and have to change together with
    // `CDB_NODE_STACK_SIZE`.
    out.push_back({"branches_too_many_pending", write(comb), "would hold 21 pending branch nodes, more than its 20"});
    Image shared = good;
    // There is no cycle here: the root names branch 1 as both children, so a check for loops alone
    // would not refuse it.
    shared.branches = {{NodeRef::Branch(1), NodeRef::Branch(1), CVector3(1, 0, 0), 0.0f},
                       {NodeRef::Leaf(1), NodeRef::Leaf(0), CVector3(0, 1, 0), 0.0f}};
    out.push_back({"branch_shared", write(shared), "reached twice"});
    return out;
}

} // namespace tools::cdb
