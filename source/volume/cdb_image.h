#pragma once
// The collision database image: the static collision geometry of one compartment, as it comes from
// disc (".cdb" files, and the database a compartment image may carry). A binary tree of oriented
// boxes whose leaves hold groups of coplanar triangles; each triangle names three shared vertices and
// a surface material.
//
// The image is big-endian throughout, floats IEEE single precision; every reference is a byte offset
// from the image's first byte, 0 meaning none. Counted records (groups, leaves, branch nodes,
// materials) lie back to back from the first one's offset. The image stays exactly as loaded: the
// records below are laid over its bytes (alignment 1, sizes pinned) and offsets are followed with
// `offsetPtr`, never rewritten. So the same bytes may be initialised twice and a triangle may be
// listed by two groups.
//
// Nothing here may be followed before `CDBCheckImage` accepted the image with its buffer size: it
// proves that every count, offset and record the queries follow lies inside the image, that the tree
// is a tree whose walks never hold more pending nodes than the queries' stacks, and that every
// float is finite. It reads only and reports the first fault with `DebugMsg`. Any thread for
// distinct images; the images are the loader's.

#include "lib/system/vmath.h"
#include "platform/bytes.h"
#include "platform/types.h"

#include <cstddef>

struct CDBVector {
    BigEndian<f32> x, y, z;
};

// An oriented box: full edge lengths along the three unit axes, and the centre.
struct CDBBox {
    BigEndian<f32> size[3];
    CDBVector axis[3];
    CDBVector center;
};

// The header.
struct CDB {
    BigEndian<u32> unused0;
    BigEndian<u32> size; // the whole image in bytes, header included
    BigEndian<u32> unused8[3];
    BigEndian<s32> numGroups;
    BigEndian<s32> numLeaves;
    BigEndian<s32> numBranches;
    BigEndian<s32> numMaterials;
    BigEndian<u32> triangles; // the triangle table
    BigEndian<u32> groups;    // the first group
    BigEndian<u32> leaves;    // the first leaf; the whole tree when there is no branch node
    BigEndian<u32> branches;  // the first branch node, the root
    BigEndian<u32> materials; // the material table
    CDBBox box;               // encloses the whole database
};

// Every tree node begins with its kind: 1 a branch node, anything else a leaf.
struct CDBNode {
    static constexpr s32 KIND_BRANCH = 1;
    BigEndian<s32> kind;
    bool IsBranch() const { return kind == KIND_BRANCH; }
};

// Splits space by a plane: a point p lies in front when n.p - d > 0, behind when it is < 0.
struct CDBBranchNode {
    BigEndian<s32> kind;
    BigEndian<u32> front; // a node, 0 for none
    BigEndian<u32> back;
    CDBVector normal;
    BigEndian<f32> d;
};

// A box around its triangles and the offsets of its groups (`count` words follow the record).
struct CDBLeafNode {
    BigEndian<s32> kind;
    CDBBox box;
    BigEndian<s32> count;
    u32 Group(s32 i) const { return load_be_u32(reinterpret_cast<const u8*>(this) + sizeof(CDBLeafNode) + 4 * i); }
};

// Coplanar triangles: the plane (points p with n.p = d) and the offsets of its triangles (`count`
// words follow the record). The count is positive in the image; a query negates it while the group
// sits in its candidate list.
struct CDBTriGroup {
    CDBVector normal;
    BigEndian<f32> d;
    BigEndian<s32> count;
    u32 Tri(s32 i) const { return load_be_u32(reinterpret_cast<const u8*>(this) + sizeof(CDBTriGroup) + 4 * i); }
};

// A triangle: winding (v1 - v0) x (v2 - v0) gives its face normal. Flags bit 15 selects surface
// table 1 when set and table 2 when clear; the other bits are not read.
struct CDBTri {
    static constexpr u16 FLAG_TABLE_1 = 0x8000;
    BigEndian<u32> vertex[3];
    BigEndian<u16> flags;
    BigEndian<u16> surface; // index into the selected surface table
    bool UsesTable2() const { return (flags & FLAG_TABLE_1) == 0; }
};

// A surface material.
struct CDBMaterial {
    static constexpr u16 SHOOT_THROUGH = 1u << 0;
    static constexpr u16 PASS_THROUGH = 1u << 1;
    static constexpr u16 SEE_THROUGH = 1u << 2;
    static constexpr u16 CLIMBABLE = 1u << 3;
    BigEndian<u16> flags;
    BigEndian<u16> sound;
    BigEndian<u32> decal;    // name CRC of the decal
    BigEndian<u32> particle; // name CRC of the particle effect
};

static_assert(sizeof(CDBVector) == 12 && alignof(CDBVector) == 1);
static_assert(sizeof(CDBBox) == 60);
static_assert(sizeof(CDB) == 116 && offsetof(CDB, numGroups) == 20 && offsetof(CDB, triangles) == 36 &&
              offsetof(CDB, box) == 56);
static_assert(sizeof(CDBBranchNode) == 28);
static_assert(sizeof(CDBLeafNode) == 68 && offsetof(CDBLeafNode, count) == 64);
static_assert(sizeof(CDBTriGroup) == 20 && offsetof(CDBTriGroup, count) == 16);
static_assert(sizeof(CDBTri) == 16 && offsetof(CDBTri, flags) == 12);
static_assert(sizeof(CDBMaterial) == 12);

// The most branch nodes a query's walk holds pending. The image check refuses a tree whose walks
// could need more, counted from its shape (a long chain whose other children are leaves needs one).
constexpr int CDB_NODE_STACK_SIZE = 20;
// A depth at which any tree fits (the root at depth 0): a walk keeps at most one pending node per
// level it passed plus the two children of the node in hand. Builders split no deeper.
constexpr int CDB_MAX_BRANCH_DEPTH = 19;

// The record at `offset` of an accepted image, or null for offset 0.
template <typename T> const T* offsetPtr(const CDB* image, u32 offset) {
    return offset ? reinterpret_cast<const T*>(reinterpret_cast<const u8*>(image) + offset) : nullptr;
}
template <typename T> T* offsetPtr(CDB* image, u32 offset) {
    return offset ? reinterpret_cast<T*>(reinterpret_cast<u8*>(image) + offset) : nullptr;
}

inline CVector3 ToVector3(const CDBVector& v) {
    return CVector3(v.x, v.y, v.z);
}

// Whether `bufferSize` bytes at `image` hold a well-formed database image; reports the first fault
// (naming `name`, the record and its offset) and leaves the bytes untouched.
bool CDBCheckImage(const void* image, u32 bufferSize, const char* name = "collision database");
