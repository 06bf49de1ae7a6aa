#pragma once
// Writes collision database images (source/volume/cdb_image.h) for tests, fuzz seeds and the sample
// disc, from explicit records: vertices shared by triangles, groups listing triangles, leaves listing
// groups (a group may be listed by several leaves), branch nodes naming their children, materials.
//
// Layout written: the 116-byte header, then the vertices, the triangles, the groups, the leaves, the
// branch nodes (the first is the root) and the materials, each table back to back. The writer lays out
// what it is told; `broken_images` derives every malformed variant the loader refuses by patching a
// good image at the offsets `Layout` reports, each with the words of the refusal it must cause.

#include "lib/system/vmath.h"
#include "platform/types.h"

#include <string>
#include <vector>

namespace tools::cdb {

struct Box {
    float size[3] = {1.0f, 1.0f, 1.0f}; // full edge lengths
    CVector3 axis[3] = {CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 1)};
    CVector3 center;

    // The axis-aligned box between two corners.
    static Box Between(const CVector3& min, const CVector3& max);
};

struct Tri {
    int vertex[3] = {0, 0, 0}; // indices into Image::vertices
    u16 flags = 0;             // bit 15: surface table 1
    u16 surface = 0;
};

struct Group {
    CVector3 normal;
    float d = 0.0f;
    std::vector<int> tris; // indices into Image::tris
};

// A tree node as a branch names it.
struct NodeRef {
    enum Kind { NONE, LEAF, BRANCH } kind = NONE;
    int index = 0;
    static NodeRef Leaf(int i) { return {LEAF, i}; }
    static NodeRef Branch(int i) { return {BRANCH, i}; }
};

struct Leaf {
    Box box;
    std::vector<int> groups; // indices into Image::groups
};

struct Branch {
    NodeRef front, back;
    CVector3 normal;
    float d = 0.0f;
};

struct Material {
    u16 flags = 0; // bit 0 shoot-, 1 pass-, 2 see-through, 3 climbable
    u16 sound = 0;
    u32 decal = 0;
    u32 particle = 0;
};

struct Image {
    Box box; // around the whole database
    std::vector<CVector3> vertices;
    std::vector<Tri> tris;
    std::vector<Group> groups;
    std::vector<Leaf> leaves;
    std::vector<Branch> branches;
    std::vector<Material> materials;
};

// Where the writer put each record.
struct Layout {
    u32 vertices = 0, triangles = 0, materials = 0, size = 0;
    std::vector<u32> groups, leaves, branches;
    u32 Vertex(int i) const { return vertices + 12 * u32(i); }
    u32 Triangle(int i) const { return triangles + 16 * u32(i); }
};

std::vector<u8> write(const Image& image, Layout* layout = nullptr);

// The plane through a triangle's vertices (unit normal by its winding).
Group GroupOf(const Image& image, const std::vector<int>& tris);
// A database of one leaf holding each triangle (three vertices each) in a group of its own, the leaf
// and root boxes around them, no branch node.
Image single_leaf(const std::vector<CVector3>& corners, u16 flags = 0, u16 surface = 0);
// Two leaves under one branch (x = 0): a floor on either side, each a group of two triangles sharing
// vertices, a wall group listed by both leaves, three materials.
Image sample();
// Only a header and materials with these flag words: a surface table.
std::vector<u8> surface_image(const std::vector<u16>& flags);
// A surface table of whole materials (flags, sound index, decal, particle).
std::vector<u8> material_image(const std::vector<Material>& materials);

struct Broken {
    std::string name;
    std::vector<u8> bytes;
    std::string refusal; // words the loader's message holds
};
// Every malformed variant the loader refuses.
std::vector<Broken> broken_images();

} // namespace tools::cdb
