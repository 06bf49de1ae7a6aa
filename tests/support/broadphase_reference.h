#pragma once
// The scene's broad phase checked the slow way: every pair of nodes with extents whose intervals
// overlap (touching counts) on x and on y, that the response table pairs and no exclusion names, by
// creation order. Tests and the broad-phase benchmark compare the sweep's candidates with it.

#include "source/scene/scene.h"
#include "source/scene/scenenode.h"
#include "source/volume/collisiontable.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace broadphase_reference {

using Pair = std::pair<const ISceneNode*, const ISceneNode*>;

inline bool Overlap(const ISceneNode& a, const ISceneNode& b, ISceneNode::EExtent start, ISceneNode::EExtent end) {
    return a.GetExtent(start)->value <= b.GetExtent(end)->value && b.GetExtent(start)->value <= a.GetExtent(end)->value;
}

// `nodes` in any order; the answer sorted by creation order of (lower, higher).
inline std::vector<Pair> AllPairs(const CScene& scene, const std::vector<ISceneNode*>& nodes) {
    std::vector<const ISceneNode*> sorted(nodes.begin(), nodes.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const ISceneNode* a, const ISceneNode* b) { return a->GetSerial() < b->GetSerial(); });
    std::vector<Pair> pairs;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const ISceneNode& a = *sorted[i];
        if (!a.GetExtent(ISceneNode::EXTENT_X_START) || a.GetCollisionId() == CLSN_NONE) continue;
        for (size_t j = i + 1; j < sorted.size(); ++j) {
            const ISceneNode& b = *sorted[j];
            if (!b.GetExtent(ISceneNode::EXTENT_X_START) || b.GetCollisionId() == CLSN_NONE) continue;
            const u8* entry = CollisionTableEntry(a.GetCollisionId(), b.GetCollisionId());
            if (!entry || *entry == 0) continue;
            if (!Overlap(a, b, ISceneNode::EXTENT_X_START, ISceneNode::EXTENT_X_END) ||
                !Overlap(a, b, ISceneNode::EXTENT_Y_START, ISceneNode::EXTENT_Y_END))
                continue;
            if (scene.FindExclusion(a, b)) continue;
            pairs.emplace_back(&a, &b);
        }
    }
    return pairs;
}

// The sweep's candidates after `SweepAllExtents`, in their order.
inline std::vector<Pair> Candidates(const CScene& scene) {
    std::vector<Pair> pairs;
    scene.ForEachCandidate([&](const ISceneNode* lower, const ISceneNode* higher, u8) { pairs.emplace_back(lower, higher); });
    return pairs;
}

} // namespace broadphase_reference
