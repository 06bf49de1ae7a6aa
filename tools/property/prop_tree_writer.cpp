// Prop tree writer and its broken variants.
#include "tools/property/prop_tree_writer.h"

#include "tools/property/property_writer.h"

#include <algorithm>
#include <cstring>

namespace tools::property {

namespace {

// Builds the tree in one growing byte buffer. Records are addressed by offset, never by pointer,
// because each `reserve` may move the bytes. Values are written high byte first.
struct TreeOut {
    std::vector<uint8_t> bytes;
    std::vector<PropTreeLeafInfo> leaves;

    // The new bytes are zero, so whatever a record doesn't set reads as 0. Callers ask for
    // multiples of four, which keeps every record aligned to four bytes.
    uint32_t reserve(uint32_t n) {
        uint32_t at = static_cast<uint32_t>(bytes.size());
        bytes.resize(at + n, 0);
        return at;
    }
    void u8at(uint32_t at, uint8_t v) { bytes[at] = v; }
    void u16at(uint32_t at, uint16_t v) {
        bytes[at] = static_cast<uint8_t>(v >> 8);
        bytes[at + 1] = static_cast<uint8_t>(v);
    }
    void u32at(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    void f32at(uint32_t at, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32at(at, v);
    }

    uint32_t leaf(float x0, float x1, float y0, float y1, std::vector<uint16_t> refs) {
        // `unique` drops only neighbouring duplicates, so the sort has to come first: {3, 1, 3}
        // becomes {1, 3}. The ascending order is also what the "references out of order" variant
        // breaks.
        std::sort(refs.begin(), refs.end());
        refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
        uint32_t at = reserve(48);
        u32at(at, static_cast<uint32_t>(refs.size()));
        f32at(at + 0x0C, x0);
        f32at(at + 0x10, x1);
        f32at(at + 0x14, y0);
        f32at(at + 0x18, y1);
        // Rounds the list up to four bytes: three references need 6 and get 8, and none get 0.
        uint32_t list = reserve(static_cast<uint32_t>((2 * refs.size() + 3) & ~size_t(3)));
        for (size_t i = 0; i < refs.size(); ++i)
            u16at(list + 2 * static_cast<uint32_t>(i), refs[i]);
        // An empty leaf stores 0, since `list` would then be the offset of whatever record comes
        // next.
        u32at(at + 0x20, refs.empty() ? 0 : list);
        // Keeps the sorted references and the record's offset, which `broken_prop_trees` uses to
        // find the fields it damages.
        leaves.push_back({at, x0, x1, y0, y1, refs});
        return at;
    }

    // Returns the offset and whether it is a leaf.
    std::pair<uint32_t, bool> build(const PropTreeLayout& s, float x0, float x1, float y0, float y1, int depth) {
        std::vector<uint16_t> here;
        std::vector<const PropRef*> in;
        // The bounds are inclusive, so a box that spans or just touches a split line is listed on
        // both sides of it.
        for (const PropRef& r : s.refs)
            if (r.maxX >= x0 && r.minX <= x1 && r.maxY >= y0 && r.minY <= y1) {
                here.push_back(r.value);
                in.push_back(&r);
            }
        // The depth limit wins over the leaf size: at `maxDepth` a leaf takes all its references,
        // even more than `maxPerLeaf`. Without it, boxes that overlap everywhere would split for
        // ever.
        if (static_cast<int>(here.size()) <= s.maxPerLeaf || depth >= s.maxDepth)
            return {leaf(x0, x1, y0, y1, here), true};
        // Even depths split y and odd depths split x. The split is the middle of the region,
        // wherever the references lie.
        const bool onY = depth % 2 == 0;
        const float split = onY ? (y0 + y1) / 2 : (x0 + x1) / 2;
        // Reserved before the children are built, so a node comes before its subtree; the child
        // offsets are filled in once they are known.
        uint32_t node = reserve(16);
        f32at(node, split);
        auto lo = onY ? build(s, x0, x1, y0, split, depth + 1) : build(s, x0, split, y0, y1, depth + 1);
        auto hi = onY ? build(s, x0, x1, split, y1, depth + 1) : build(s, split, x1, y0, y1, depth + 1);
        u32at(node + 4, lo.first);
        u32at(node + 8, hi.first);
        // These two bytes tell whether each child offset leads to a leaf (1) or to another node
        // (0), as the offsets alone don't show it.
        u8at(node + 12, lo.second);
        u8at(node + 13, hi.second);
        return {node, false};
    }
};

} // namespace

WrittenPropTree write_prop_tree(const PropTreeLayout& layout) {
    TreeOut out;
    // The header takes 0x28 bytes, which puts the root node at 0x28. Only the root's offset at
    // 0x24 is filled in; the rest stays zero.
    out.reserve(0x28);
    // The root is always a node: a tree whose references fit one leaf splits once anyway.
    PropTreeLayout s = layout;
    uint32_t node = out.reserve(16);
    const float split = (s.minY + s.maxY) / 2;
    out.f32at(node, split);
    // The root has already split y as depth 0, so its children start at depth 1 and split x next.
    auto lo = out.build(s, s.minX, s.maxX, s.minY, split, 1);
    auto hi = out.build(s, s.minX, s.maxX, split, s.maxY, 1);
    out.u32at(node + 4, lo.first);
    out.u32at(node + 8, hi.first);
    out.u8at(node + 12, lo.second);
    out.u8at(node + 13, hi.second);
    out.u32at(0x24, node);
    return {std::move(out.bytes), std::move(out.leaves)};
}

// The layout is fixed: node at 0x28, low leaf at 0x38, its list at 0x68, then the high leaf and
// its list. With low {1, 2, 3} and high {4} the high leaf starts at 0x70 and the whole is 0xA4
// bytes. `splitY` isn't checked against the bounds.
WrittenPropTree write_two_leaf_tree(float splitY, const std::vector<uint16_t>& low, const std::vector<uint16_t>& high,
                                    float minX, float maxX, float minY, float maxY) {
    TreeOut out;
    out.reserve(0x28);
    uint32_t node = out.reserve(16);
    out.f32at(node, splitY);
    uint32_t a = out.leaf(minX, maxX, minY, splitY, low);
    uint32_t b = out.leaf(minX, maxX, splitY, maxY, high);
    out.u32at(node + 4, a);
    out.u32at(node + 8, b);
    out.u8at(node + 12, 1);
    out.u8at(node + 13, 1);
    out.u32at(0x24, node);
    return {std::move(out.bytes), std::move(out.leaves)};
}

// Each trigger cylinder enters as its bounding square in x and y. The order of the references
// doesn't matter, because every leaf sorts its own.
PropTreeLayout sample_level_prop_tree(bool ambush) {
    PropTreeLayout layout;
    const float r = kSampleTriggerRadius;
    layout.refs = {{prop_ref(1, kSampleTriggerNumber), -r, r, -r, r}, {prop_ref(2, 0), kSampleLightVolumeMin[0], kSampleLightVolumeMax[0], kSampleLightVolumeMin[1],
                                                                kSampleLightVolumeMax[1]}};
    // Save point 2's cylinder against the back wall.
    const float s = kSampleSaveTriggerRadius;
    layout.refs.push_back({prop_ref(1, kSampleSaveTriggerNumber), kSampleSaveTriggerAt[0] - s, kSampleSaveTriggerAt[0] + s,
                           kSampleSaveTriggerAt[1] - s, kSampleSaveTriggerAt[1] + s});
    // The blast trigger's cylinder by the back wall, left of the start.
    const float b = kSampleBlastTriggerRadius;
    layout.refs.push_back({prop_ref(1, kSampleBlastTriggerNumber), kSampleBlastTriggerAt[0] - b,
                           kSampleBlastTriggerAt[0] + b, kSampleBlastTriggerAt[1] - b, kSampleBlastTriggerAt[1] + b});
    // The ambush trigger's cylinder behind and left of the start.
    if (!ambush) return layout;
    const float a = kSampleAmbushTriggerRadius;
    layout.refs.push_back({prop_ref(1, kSampleAmbushTriggerNumber), kSampleAmbushTriggerAt[0] - a,
                           kSampleAmbushTriggerAt[0] + a, kSampleAmbushTriggerAt[1] - a, kSampleAmbushTriggerAt[1] + a});
    return layout;
}

void add_tutorial_trigger_ref(PropTreeLayout& layout, unsigned number) {
    const float t = kSampleTutorialTriggerRadius;
    layout.refs.push_back({prop_ref(1, number), kSampleTutorialTriggerAt[0] - t, kSampleTutorialTriggerAt[0] + t,
                           kSampleTutorialTriggerAt[1] - t, kSampleTutorialTriggerAt[1] + t});
}

// The height at[2] is ignored, as the tree divides only x and y. A cylinder at (2, 5) with radius
// 1 covers x 1 to 3 and y 4 to 6. The layout's bounds don't grow to fit, so a box wholly outside
// them reaches no leaf.
void add_cylinder_ref(PropTreeLayout& layout, unsigned number, const float at[3], float radius) {
    layout.refs.push_back({prop_ref(1, number), at[0] - radius, at[0] + radius, at[1] - radius, at[1] + radius});
}

// The numbers must be those the triggers have in the level's trigger table, since a reference
// holds nothing else to find them by.
PropTreeLayout second_level_prop_tree(const SecondLevelTriggers& numbers) {
    PropTreeLayout layout;
    layout.refs = {{prop_ref(2, 0), kSecondRoomMin[0], kSecondRoomMax[0], kSecondRoomMin[1], kSecondRoomMax[1]}};
    add_cylinder_ref(layout, numbers.wake, kSecondWakeAt, kSecondWakeRadius);
    add_cylinder_ref(layout, numbers.health, kSecondHealthAt, kSecondHealthRadius);
    add_cylinder_ref(layout, numbers.exit, kSecondExitAt, kSecondExitRadius);
    return layout;
}

void add_coop_exit_trigger_ref(PropTreeLayout& layout, unsigned number) {
    add_cylinder_ref(layout, number, kSampleExitTriggerAt, kSampleExitTriggerRadius);
}

// Each variant but the last damages its own copy of one good tree, so the faults don't mix.
std::vector<BrokenPropTree> broken_prop_trees() {
    std::vector<BrokenPropTree> v;
    const WrittenPropTree good = write_two_leaf_tree(0.0f, {1, 2, 3}, {4});
    // Where `write_two_leaf_tree` puts its node, straight after the header.
    const uint32_t node = 0x28;
    auto put32 = [](std::vector<uint8_t>& b, uint32_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(x >> (24 - 8 * i));
    };
    auto put16 = [](std::vector<uint8_t>& b, uint32_t at, uint16_t x) {
        b[at] = static_cast<uint8_t>(x >> 8);
        b[at + 1] = static_cast<uint8_t>(x);
    };
    {
        // Cuts the data at 0x20, before the root's offset at 0x24.
        std::vector<uint8_t> b(good.bytes.begin(), good.bytes.begin() + 0x20);
        v.push_back({"truncated header", b});
    }
    {
        auto b = good.bytes;
        // An offset equal to the size is the first one outside the data.
        put32(b, 0x24, static_cast<uint32_t>(b.size()));
        v.push_back({"root past the end", b});
    }
    {
        auto b = good.bytes;
        // Leaves only 8 of the leaf's 48 bytes inside the data.
        put32(b, node + 4, static_cast<uint32_t>(b.size()) - 8);
        v.push_back({"leaf past the end", b});
    }
    {
        auto b = good.bytes;
        b[node + 12] = 0; // the low child becomes a node: the node itself
        put32(b, node + 4, node);
        v.push_back({"cycle", b});
    }
    {
        auto b = good.bytes;
        const uint32_t leaf = good.leaves[0].offset;
        put32(b, leaf, 0x40000001u); // a count whose byte size overflows
        v.push_back({"reference count overflows", b});
    }
    {
        auto b = good.bytes;
        put32(b, good.leaves[0].offset, 33);
        v.push_back({"more than 32 references", b});
    }
    {
        auto b = good.bytes;
        // The list starts inside but has room for one of its three references.
        put32(b, good.leaves[0].offset + 0x20, static_cast<uint32_t>(b.size()) - 2);
        v.push_back({"reference list past the end", b});
    }
    {
        auto b = good.bytes;
        // Reads the list's offset back from the leaf, high byte first, as `u32at` wrote it.
        const uint32_t list = (uint32_t(b[good.leaves[0].offset + 0x20]) << 24) |
                              (uint32_t(b[good.leaves[0].offset + 0x21]) << 16) |
                              (uint32_t(b[good.leaves[0].offset + 0x22]) << 8) | b[good.leaves[0].offset + 0x23];
        put16(b, list, 9); // 9, 2, 3
        v.push_back({"references out of order", b});
    }
    {
        auto b = good.bytes;
        // Sets a count of 1 at 0x08 and an offset far outside at 0x1C; `leaf` leaves both at zero
        // in a good tree.
        put16(b, good.leaves[0].offset + 0x08, 1);
        put32(b, good.leaves[0].offset + 0x1C, 0xFFFFFF00u);
        v.push_back({"further list past the end", b});
    }
    {
        // A chain of nodes deeper than the limit.
        TreeOut out;
        out.reserve(0x28);
        uint32_t prev = 0;
        // Links 70 nodes through their low children. Their low flags stay 0, so each link leads to
        // a node, and the chain has no cycle: depth is its only fault.
        for (int i = 0; i < 70; ++i) {
            uint32_t n = out.reserve(16);
            if (i == 0) out.u32at(0x24, n);
            else out.u32at(prev + 4, n);
            prev = n;
        }
        uint32_t leaf = out.leaf(0, 1, 0, 1, {});
        out.u32at(prev + 4, leaf);
        out.u32at(prev + 8, leaf);
        out.u8at(prev + 12, 1);
        out.u8at(prev + 13, 1);
        // Every other node's high child is the shared leaf.
        for (uint32_t at = 0x28; at < prev; at += 16) {
            out.u32at(at + 8, leaf);
            out.u8at(at + 13, 1);
        }
        v.push_back({"too deep", out.bytes});
    }
    return v;
}

} // namespace tools::property
