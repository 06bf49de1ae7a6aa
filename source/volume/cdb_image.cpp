// The collision database image: the structural check every image passes before it is used.
#include "source/volume/cdb_image.h"

#include "source/system/debugmsg.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class ImageCheck {
public:
    ImageCheck(const u8* bytes, u32 size, const char* name) : m_bytes(bytes), m_size(size), m_name(name) {}

    bool Run();

private:
    bool Fail(const char* what, u32 offset) {
        DebugMsg("ERROR: %s refused: %s (offset %u)\n", m_name, what, offset);
        return false;
    }
    // A record of `bytes` bytes at `offset`: not 0, 4-aligned, wholly inside the image.
    bool Inside(u64 offset, u64 bytes) const { return offset != 0 && offset % 4 == 0 && offset + bytes <= m_size; }
    template <typename T> const T& At(u32 offset) const { return *reinterpret_cast<const T*>(m_bytes + offset); }
    static bool Finite(const CDBVector& v) {
        return std::isfinite(v.x.get()) && std::isfinite(v.y.get()) && std::isfinite(v.z.get());
    }
    static bool Finite(const CDBBox& b) {
        return std::isfinite(b.size[0].get()) && std::isfinite(b.size[1].get()) && std::isfinite(b.size[2].get()) &&
               Finite(b.axis[0]) && Finite(b.axis[1]) && Finite(b.axis[2]) && Finite(b.center);
    }
    static bool Listed(const std::vector<u32>& sorted, u32 offset) {
        return std::binary_search(sorted.begin(), sorted.end(), offset);
    }

    bool Groups(const CDB& header);
    bool Triangle(u32 offset);
    bool Leaves(const CDB& header);
    bool Branches(const CDB& header);
    bool Tree(const CDB& header);

    const u8* m_bytes;
    u32 m_size; // the size word, once it is known to fit the buffer
    const char* m_name;
    std::vector<u32> m_groups;   // offsets of the group records, ascending
    std::vector<u32> m_leaves;   // offsets of the leaf records, ascending
    u32 m_firstBranch = 0;
    u32 m_numBranches = 0;
};

bool ImageCheck::Run() {
    const CDB& header = At<CDB>(0);
    if (header.numGroups < 0) return Fail("negative group count", 20);
    if (header.numLeaves < 0) return Fail("negative leaf count", 24);
    if (header.numBranches < 0) return Fail("negative branch count", 28);
    if (header.numMaterials < 0) return Fail("negative material count", 32);
    if (header.triangles != 0 && (header.triangles % 4 != 0 || header.triangles > m_size))
        return Fail("triangle table outside the image", 36);
    if (header.numMaterials > 0 &&
        !Inside(header.materials, u64(u32(header.numMaterials.get())) * sizeof(CDBMaterial)))
        return Fail("material table outside the image", 52);
    if (!Finite(header.box)) return Fail("root box not finite", 56);
    return Groups(header) && Leaves(header) && Branches(header) && Tree(header);
}

bool ImageCheck::Groups(const CDB& header) {
    u64 offset = header.groups;
    m_groups.reserve(static_cast<size_t>(std::min<u32>(u32(header.numGroups.get()), m_size / sizeof(CDBTriGroup))));
    for (s32 i = 0; i < header.numGroups; ++i) {
        if (!Inside(offset, sizeof(CDBTriGroup))) return Fail("group outside the image", u32(std::min<u64>(offset, ~0u)));
        const u32 at = u32(offset);
        const CDBTriGroup& group = At<CDBTriGroup>(at);
        const s32 count = group.count;
        if (count < 0) return Fail("group with a negative triangle count", at + 16);
        if (!Inside(at, sizeof(CDBTriGroup) + 4 * u64(count))) return Fail("group's triangle list outside the image", at);
        if (!Finite(group.normal) || !std::isfinite(group.d.get())) return Fail("group plane not finite", at);
        for (s32 t = 0; t < count; ++t)
            if (!Triangle(group.Tri(t))) return false;
        m_groups.push_back(at);
        offset += sizeof(CDBTriGroup) + 4 * u64(count);
    }
    return true;
}

bool ImageCheck::Triangle(u32 offset) {
    if (!Inside(offset, sizeof(CDBTri))) return Fail("triangle outside the image", offset);
    const CDBTri& tri = At<CDBTri>(offset);
    for (int v = 0; v < 3; ++v) {
        const u32 vertex = tri.vertex[v];
        if (vertex == 0) return Fail("triangle without a vertex", offset + 4 * v);
        if (!Inside(vertex, sizeof(CDBVector))) return Fail("vertex outside the image", offset + 4 * v);
        if (!Finite(At<CDBVector>(vertex))) return Fail("vertex not finite", vertex);
    }
    return true;
}

bool ImageCheck::Leaves(const CDB& header) {
    u64 offset = header.leaves;
    m_leaves.reserve(static_cast<size_t>(std::min<u32>(u32(header.numLeaves.get()), m_size / sizeof(CDBLeafNode))));
    for (s32 i = 0; i < header.numLeaves; ++i) {
        if (!Inside(offset, sizeof(CDBLeafNode))) return Fail("leaf outside the image", u32(std::min<u64>(offset, ~0u)));
        const u32 at = u32(offset);
        const CDBLeafNode& leaf = At<CDBLeafNode>(at);
        if (reinterpret_cast<const CDBNode&>(leaf).IsBranch()) return Fail("leaf of the branch kind", at);
        const s32 count = leaf.count;
        if (count < 0) return Fail("leaf with a negative group count", at + 64);
        if (!Inside(at, sizeof(CDBLeafNode) + 4 * u64(count))) return Fail("leaf's group list outside the image", at);
        if (!Finite(leaf.box)) return Fail("leaf box not finite", at + 4);
        for (s32 g = 0; g < count; ++g)
            if (!Listed(m_groups, leaf.Group(g))) return Fail("leaf lists something that is not a group", at + 68 + 4 * g);
        m_leaves.push_back(at);
        offset += sizeof(CDBLeafNode) + 4 * u64(count);
    }
    return true;
}

bool ImageCheck::Branches(const CDB& header) {
    m_numBranches = u32(header.numBranches.get());
    m_firstBranch = header.branches;
    if (m_numBranches == 0) return true;
    if (!Inside(m_firstBranch, u64(m_numBranches) * sizeof(CDBBranchNode))) return Fail("branch table outside the image", 48);
    for (u32 i = 0; i < m_numBranches; ++i) {
        const u32 at = m_firstBranch + i * u32(sizeof(CDBBranchNode));
        const CDBBranchNode& branch = At<CDBBranchNode>(at);
        if (branch.kind != CDBNode::KIND_BRANCH) return Fail("branch node of the leaf kind", at);
        if (!Finite(branch.normal) || !std::isfinite(branch.d.get())) return Fail("branch plane not finite", at);
        for (u32 child : {branch.front.get(), branch.back.get()}) {
            if (child == 0 || Listed(m_leaves, child)) continue;
            const bool isBranch = child >= m_firstBranch && (child - m_firstBranch) % sizeof(CDBBranchNode) == 0 &&
                                  (child - m_firstBranch) / sizeof(CDBBranchNode) < m_numBranches;
            if (!isBranch) return Fail("branch child that is not a node", at);
        }
    }
    return true;
}

// Walks the branch nodes from the root: each is reached once at most (so there is no cycle and no
// shared subtree that would multiply a query's work). Then counts, from the leaves up, the most
// branch nodes a query's walk can hold pending in each subtree: the walks push a node's branch
// children together and finish the one pushed last before the other, and the segment walk pushes
// either child last (its near side depends on the segment), so a node with two branch children
// needs 2, or 1 more than its more demanding child. Depth alone does not matter: a long chain whose
// other children are leaves holds one node at a time.
bool ImageCheck::Tree(const CDB& header) {
    (void)header;
    if (m_numBranches == 0) return true;
    auto indexOf = [this](u32 offset) { return (offset - m_firstBranch) / u32(sizeof(CDBBranchNode)); };
    auto branchChild = [this](u32 child) { return child != 0 && At<CDBNode>(child).IsBranch(); };
    std::vector<u8> reached(m_numBranches, 0);
    std::vector<u32> order; // branch offsets, each after its parent
    std::vector<u32> stack{m_firstBranch};
    reached[0] = 1;
    while (!stack.empty()) {
        const u32 offset = stack.back();
        stack.pop_back();
        order.push_back(offset);
        const CDBBranchNode& branch = At<CDBBranchNode>(offset);
        for (u32 child : {branch.front.get(), branch.back.get()}) {
            if (!branchChild(child)) continue;
            if (reached[indexOf(child)]) return Fail("branch node reached twice (a cycle or a shared subtree)", child);
            reached[indexOf(child)] = 1;
            stack.push_back(child);
        }
    }

    std::vector<u32> pending(m_numBranches, 0); // what a subtree's walk holds above the entries below it
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const CDBBranchNode& branch = At<CDBBranchNode>(*it);
        u32 children = 0, most = 0;
        for (u32 child : {branch.front.get(), branch.back.get()}) {
            if (!branchChild(child)) continue;
            ++children;
            most = std::max(most, pending[indexOf(child)]);
        }
        pending[indexOf(*it)] = children == 2 ? std::max(2u, most + 1) : children == 1 ? std::max(1u, most) : 0;
    }
    const u32 needed = std::max(1u, pending[0]); // the root is pending before it is popped
    if (needed > u32(CDB_NODE_STACK_SIZE)) {
        DebugMsg("ERROR: %s refused: a query's walk would hold %u pending branch nodes, more than its %d "
                 "(offset %u)\n",
                 m_name, needed, CDB_NODE_STACK_SIZE, m_firstBranch);
        return false;
    }
    return true;
}

} // namespace

bool CDBCheckImage(const void* image, u32 bufferSize, const char* name) {
    if (!image) return false;
    if (bufferSize < sizeof(CDB)) {
        DebugMsg("ERROR: %s refused: buffer of %u bytes holds no header\n", name, bufferSize);
        return false;
    }
    const u32 size = static_cast<const CDB*>(image)->size;
    if (size < sizeof(CDB) || size > bufferSize) {
        DebugMsg("ERROR: %s refused: size word %u outside %u..%u\n", name, size, u32(sizeof(CDB)), bufferSize);
        return false;
    }
    return ImageCheck(static_cast<const u8*>(image), size, name).Run();
}
