#pragma once
// Writer of prop trees (level resource 6), big-endian as the game reads them: a 2-D kd tree over the
// rectangles of trigger and light-volume references. The root splits on y, the levels alternate
// y, x, y ...; each node splits its rectangle at the middle of the current axis until a leaf holds at
// most `maxPerLeaf` references or the depth limit is reached. A leaf lists, sorted, every reference
// whose rectangle reaches into it (touching counts). `broken_prop_trees` gives one image per check
// of the loader. Host tool code.

#include <cstdint>
#include <string>
#include <vector>

namespace tools::property {

struct PropRef {
    uint16_t value;                 // kind << 14 | number
    float minX, maxX, minY, maxY;   // the volume's ground-plan rectangle
};

inline uint16_t prop_ref(unsigned kind, unsigned number) {
    return static_cast<uint16_t>((kind << 14) | (number & 0x3FFF));
}

struct PropTreeLayout {
    float minX = -1024, maxX = 1024, minY = -1024, maxY = 1024;
    std::vector<PropRef> refs;
    int maxPerLeaf = 8;
    int maxDepth = 12;
};

struct PropTreeLeafInfo {
    uint32_t offset;
    float minX, maxX, minY, maxY;
    std::vector<uint16_t> refs;
};

struct WrittenPropTree {
    std::vector<uint8_t> bytes;
    std::vector<PropTreeLeafInfo> leaves;
};

WrittenPropTree write_prop_tree(const PropTreeLayout& layout);

// Adds level 5_1's tutorial trigger (trigger `number`) to the tree: its cylinder's rectangle.
void add_tutorial_trigger_ref(PropTreeLayout& layout, unsigned number);
// The reference to level 5_1's exit trigger (trigger `number`) over its cylinder.
void add_coop_exit_trigger_ref(PropTreeLayout& layout, unsigned number);

// Adds a cylinder trigger (trigger `number`, of `radius` at `at`) to the tree: its rectangle.
void add_cylinder_ref(PropTreeLayout& layout, unsigned number, const float at[3], float radius);

struct SecondLevelTriggers;
// Level 1_11: its light volume and its cylinder triggers (property_writer.h).
PropTreeLayout second_level_prop_tree(const SecondLevelTriggers& numbers);

// A tree of one node that splits at `splitY` into two leaves with the given references (the low
// leaf covers y <= splitY).
WrittenPropTree write_two_leaf_tree(float splitY, const std::vector<uint16_t>& low, const std::vector<uint16_t>& high,
                                    float minX = -1024, float maxX = 1024, float minY = -1024, float maxY = 1024);

struct BrokenPropTree {
    std::string name;
    std::vector<uint8_t> bytes;
};
std::vector<BrokenPropTree> broken_prop_trees();

// The sample disc's level 1_1: the sample script's flexible trigger, the light volume and the
// cylinder triggers (the ambush's only with `ambush`, as sample_level_properties adds it).
PropTreeLayout sample_level_prop_tree(bool ambush = true);

} // namespace tools::property
