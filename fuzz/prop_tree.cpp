// Fuzz target: a prop tree image checked as the level load checks it and, when accepted, walked by a
// tracked object through a run of points (leaf reuse, full walks, the merge of two leaves' lists)
// against four light volumes, two of them bounded by planes. Nothing may be read outside the image.

#include "fuzz/fuzz_support.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/lightrecords.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/proptree.h"
#include "source/scene/scenenode.h"
#include "tools/property/prop_tree_writer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace fuzz_prop_tree {

class FuzzNode : public IMovingSceneNode {
public:
    void GetPosition(CVector3& out) const override { out = position; }
    void EnterLightVolume(BPDLightVolume*) override { ++events; }
    void ExitLightVolume(BPDLightVolume*) override { --events; }
    CVector3 position;
    int events = 0;
};

} // namespace fuzz_prop_tree

SHOOTER_FUZZ_TARGET(prop_tree, data, size) {
    // An exact-size copy, so that a read past the end is caught.
    std::unique_ptr<u8[]> image(new u8[size ? size : 1]);
    if (size) std::memcpy(image.get(), data, size);
    SPropTreeFault fault;
    if (!PropTreeCheckImage(image.get(), static_cast<u32>(size), &fault)) return;

    static PropPlane4 planes[2] = {{1, 0, 0, 0}, {0, -1, 0, 10}};
    static BPDLightVolume lights[4] = {};
    lights[1].numPlanes = 1;
    lights[1].planes = &planes[0];
    lights[2].numPlanes = 2;
    lights[2].planes = &planes[0];
    BPDHeader header{};
    header.numLightVolumes = 4;
    BPDHeader* savedHeader = g_pBPDHeader;
    BPDLightVolume* savedLights = g_pLightVolumes;
    g_pBPDHeader = &header;
    g_pLightVolumes = lights;
    if (PropTreeUseImage(image.get(), static_cast<u32>(size), "fuzz")) {
        FuzzNode node;
        BSGO_Dummy handle;
        handle.SetSceneNode(&node);
        u32 state = static_cast<u32>(size) * 2654435761u + 1;
        auto next = [&state]() {
            state = state * 1664525u + 1013904223u;
            return static_cast<float>(static_cast<s32>(state >> 8) % 4096 - 2048) / 2.0f;
        };
        for (int i = 0; i < 32; ++i) {
            node.position = CVector3(next(), next(), next());
            UpdateProximityTriggerState(&handle, (i & 1) != 0, false, false);
            if (i % 8 == 7) TriggerActivateMessages(&handle, false);
        }
    }
    ReleasePropBSPTree();
    g_pBPDHeader = savedHeader;
    g_pLightVolumes = savedLights;
}

SHOOTER_FUZZ_SEEDS(prop_tree, seeds) {
    using namespace tools::property;
    seeds.add("two_leaves", write_two_leaf_tree(0.0f, {prop_ref(2, 1), prop_ref(2, 2)}, {prop_ref(2, 1), prop_ref(2, 3)}).bytes);
    PropTreeLayout layout;
    layout.maxPerLeaf = 2;
    layout.refs = {{prop_ref(2, 0), -1024, 0, -1024, 1024}, {prop_ref(2, 1), 0, 1024, -1024, 0},
                 {prop_ref(2, 2), -500, 500, -500, 500}, {prop_ref(2, 3), -100, 100, 200, 900},
                 {prop_ref(1, 9), -10, 10, -10, 10}};
    seeds.add("generated", write_prop_tree(layout).bytes);
    seeds.add("sample_level", write_prop_tree(sample_level_prop_tree()).bytes);
    for (const BrokenPropTree& broken : broken_prop_trees()) {
        std::string name = "broken_" + broken.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        seeds.add(name, broken.bytes);
    }
}
