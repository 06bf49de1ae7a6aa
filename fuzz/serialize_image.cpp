// Fuzz target: the serialized-image restorer over the sample classes, then a walk of whatever it
// restored (every pointer the walk follows must lead to a live object or into the image).

#include "fuzz/fuzz_support.h"
#include "source/system/serialize.h"
#include "tools/serialimage/sample_graph.h"

#include <set>
#include <vector>

namespace fuzz_serialize_image {

using namespace tools::serialimage;

// Depth-first over an explicit stack, so a long chain of nodes in the input cannot exhaust the
// call stack. The sum may wrap; it exists to make every field read count.
u32 Walk(Serializable* root) {
    u32 sum = 0;
    std::set<Serializable*> seen;
    std::vector<Serializable*> pending{root};
    while (!pending.empty()) {
        Serializable* object = pending.back();
        pending.pop_back();
        // Null children are pushed unfiltered and dropped here; the set also ends cycles and
        // visits a shared object once.
        if (!object || !seen.insert(object).second) continue;
        sum += object->SizeOf();
        if (auto* leaf = dynamic_cast<SampleLeaf*>(object))
            for (u32 i = 0; i < leaf->count; ++i)
                sum += leaf->word(i);
        if (auto* node = dynamic_cast<SampleNode*>(object)) {
            sum += node->value;
            // The bound is inclusive: a nameLength of 3 reads four bytes, so the byte after the
            // name must be readable too.
            if (node->name)
                for (u32 i = 0; i <= node->nameLength; ++i)
                    sum += static_cast<u8>(node->name[i]);
            pending.push_back(node->left);
            pending.push_back(node->right);
        } else if (auto* list = dynamic_cast<SampleList*>(object)) {
            for (u32 i = 0; i < list->count; ++i)
                pending.push_back(list->items[i]);
        }
    }
    return sum;
}

} // namespace fuzz_serialize_image

SHOOTER_FUZZ_TARGET(serialize_image, data, size) {
    // Declared before the graph and so destroyed after it, since restored objects may point into
    // these bytes.
    std::vector<u8> image(data, data + size);
    Serialize::Graph graph;
    const SampleResult result = restore_sample(image, graph);
    if (result.ok) {
        // The volatile store keeps the walk's reads from being optimised away.
        volatile u32 sum = Walk(result.root);
        (void)sum;
    }
}

SHOOTER_FUZZ_SEEDS(serialize_image, seeds) {
    int n = 0;
    for (const std::vector<u8>& image : sample_seed_images())
        seeds.add("sample" + std::to_string(n++), image);
}
