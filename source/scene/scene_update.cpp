// The scene's frame protocol and its broad phase: extents, the axis sort and sweep, candidate pairs
// and the slow and fast detection passes.
#include "source/scene/scene.h"

#include "source/object/skybox.h"
#include "source/system/debugmsg.h"
#include "source/volume/cdb_object.h"
#include "source/volume/collision.h"
#include "source/volume/collisiontable.h"
#include "source/weapons/bullet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

template <typename Fn> void CScene::ForEachNode(Fn fn) {
    // The next node is read first, so a node may leave (or end) in its own call.
    for (ISceneNode* node = m_pFirstNode; node;) {
        ISceneNode* next = node->GetNextNode();
        fn(*node);
        node = next;
    }
}

// --- frame protocol -----------------------------------------------------------------------------

void CScene::Update(float dt) {
    if (dt == 0.0f) return;
    if (dt > MAX_FRAME_TICKS) dt = MAX_FRAME_TICKS;

    CountDownExclusions(dt);

    // AI phase.
    Lock();
    ForEachNode([dt](ISceneNode& node) { node.BeginUpdate(dt); });
    if (m_pSkyBox) m_pSkyBox->BeginUpdate(dt);
    ForEachNode([dt](ISceneNode& node) { node.UpdateAI(dt); });
    ForEachNode([](ISceneNode& node) { node.CommitAI(); });
    Unlock();

    // Movement phase: sub-steps of at most one tick; a remainder below 1/64 of a tick is dropped.
    const float step = dt <= 1.0f ? dt : 1.0f;
    float t0 = 0.0f;
    float t1 = step;
    const int maxSteps = static_cast<int>(dt * 64.0f) + 1;
    for (int i = 0; i < maxSteps; ++i) {
        float h = t1 - t0;
        if (h > step) {
            h = step;
            t1 = t0 + step;
        }
        if (h < MIN_STEP_TICKS) {
            // Too short a frame to move in: halt every moving node and commit it where it is.
            Lock();
            ForEachNode([](ISceneNode& node) {
                if (IMovingSceneNode* moving = node.AsMovingNode()) moving->Halt();
            });
            ForEachNode([](ISceneNode& node) {
                node.AttemptUpdate(0.0f);
                node.Constrain(1.0f);
                node.CommitUpdate();
            });
            Unlock();
            return;
        }
        Lock();
        ForEachNode([h](ISceneNode& node) {
            if (!node.AsBullet()) node.AttemptUpdate(h);
        });
        if (DetectSlowCollisions(h)) {
            for (int c = 0; c < m_numCollisions; ++c) {
                const CCollision& record = GetCollision(c);
                record.GetNodeA()->OnCollision(record);
                record.GetNodeB()->OnCollision(record);
            }
        }
        ForEachNode([](ISceneNode& node) {
            if (node.AsBullet()) return;
            node.Constrain(1.0f);
            node.CommitUpdate();
        });
        if (dt - t1 < MIN_STEP_TICKS) {
            Unlock();
            break;
        }
        t0 = t1;
        t1 = dt;
        Unlock();
    }

    // Post phase.
    Lock();
    ForEachNode([dt](ISceneNode& node) {
        if (!node.AsBullet()) node.PostUpdate(dt);
    });
    Unlock();

    // Bullet pass: each bullet moves over the whole frame and keeps its first hit; only the bullet
    // is told (its own collision handling tells what it struck).
    Lock();
    ForEachNode([dt](ISceneNode& node) {
        if (node.AsBullet()) node.AttemptUpdate(dt);
    });
    if (DetectFastCollisions(dt)) {
        for (int c = 0; c < m_numCollisions; ++c) {
            const CCollision& record = GetCollision(c);
            ISceneNode* a = record.GetNodeA();
            ISceneNode* b = record.GetNodeB();
            if (a->AsBullet() && b->AsBullet()) continue;
            ISceneNode* bullet = a->AsBullet() ? a : b;
            bullet->AttemptUpdate(record.GetTime());
            bullet->OnCollision(record);
        }
    }
    ForEachNode([](ISceneNode& node) {
        if (!node.AsBullet()) return;
        node.Constrain(1.0f);
        node.CommitUpdate();
    });
    Unlock();
}

// --- extents ------------------------------------------------------------------------------------

void CScene::AddNodeExtents(ISceneNode& node) {
    if (node.m_pExtents[ISceneNode::EXTENT_X_START]) return;
    if (m_axes[0].numFree < 2 || m_axes[1].numFree < 2) {
        DebugMsg("CScene: no room for more than %d extents per axis; the node takes no part in collision\n",
                 MAX_AXIS_EXTENTS);
        return;
    }
    for (int i = 0; i < ISceneNode::NUM_EXTENTS; ++i) {
        SAxis& axis = m_axes[i / 2];
        ISceneNode::SExtent* extent = axis.free[--axis.numFree];
        *extent = ISceneNode::SExtent{};
        extent->node = &node;
        extent->start = (i % 2 == 0) ? 1 : 0;
        // The value part of the key is filled in by the next sort.
        axis.keys[axis.count++] = (extent->start ? 0 : KEY_END_FLAG) | static_cast<u64>(extent - axis.pool);
        node.m_pExtents[i] = extent;
    }
    // Nodes are mostly added in creation order: the new one usually goes last.
    const u64 serial = node.GetSerial();
    int at = m_numRanked++;
    for (; at > 0 && m_rankedNodes[at - 1]->GetSerial() > serial; --at) {
        m_rankedNodes[at] = m_rankedNodes[at - 1];
        m_rankedNodes[at]->m_broadRank = at;
    }
    m_rankedNodes[at] = &node;
    node.m_broadRank = at;
}

void CScene::RemoveNodeExtents(ISceneNode& node) {
    if (node.m_broadRank >= 0) {
        for (int at = node.m_broadRank + 1; at < m_numRanked; ++at) {
            m_rankedNodes[at - 1] = m_rankedNodes[at];
            m_rankedNodes[at - 1]->m_broadRank = at - 1;
        }
        --m_numRanked;
        node.m_broadRank = -1;
    }
    for (int i = 0; i < ISceneNode::NUM_EXTENTS; ++i) {
        ISceneNode::SExtent* extent = node.m_pExtents[i];
        if (!extent) continue;
        SAxis& axis = m_axes[i / 2];
        const u64 index = static_cast<u64>(extent - axis.pool);
        for (int at = 0; at < axis.count; ++at) {
            if ((axis.keys[at] & KEY_INDEX_MASK) != index) continue;
            for (int k = at + 1; k < axis.count; ++k)
                axis.keys[k - 1] = axis.keys[k];
            --axis.count;
            break;
        }
        *extent = ISceneNode::SExtent{};
        axis.free[axis.numFree++] = extent;
        node.m_pExtents[i] = nullptr;
    }
}

// --- sweep and prune ----------------------------------------------------------------------------

namespace {

// The float's bits turned into an unsigned integer of the same order: negative values have all
// their bits flipped, the others only their sign. -0 is taken as +0, which it equals.
inline u32 OrderedBits(float value) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = bits == 0x80000000u ? 0u : bits;
    const u32 negative = static_cast<u32>(static_cast<s32>(bits) >> 31);
    return bits ^ (negative | 0x80000000u);
}

} // namespace

void CScene::UpdateResponseMatrix() {
    if (m_responseBuilt && m_responseSource == g_theCollisionTable) return;
    m_responseSource = g_theCollisionTable;
    m_responseBuilt = true;
    for (int i = 0; i < RESPONSE_STRIDE; ++i) {
        for (int j = 0; j < RESPONSE_STRIDE; ++j) {
            u8 response = 0;
            if (i < COLLISION_ID_COUNT && j < COLLISION_ID_COUNT)
                response = m_responseSource[i >= j ? CollisionTableIndex(i, j) : CollisionTableIndex(j, i)];
            m_responseMatrix[i * RESPONSE_STRIDE + j] = response;
        }
    }
}

void CScene::SortAxis(SAxis& axis) {
    u64* const keys = axis.keys;
    const int count = axis.count;
    // Bring every key up to date with its extent's value and its node's pass word.
    for (int i = 0; i < count; ++i) {
        const u64 index = keys[i] & KEY_INDEX_MASK;
        const ISceneNode::SExtent& extent = axis.pool[index];
        keys[i] = (static_cast<u64>(OrderedBits(extent.value)) << 32) | (keys[i] & KEY_END_FLAG) |
                  (static_cast<u64>(static_cast<u32>(extent.unused)) << KEY_INDEX_BITS) | index;
    }
    // Insertion sort, stable, on the value and the end flag: the list is nearly sorted from the
    // previous pass (objects move little between frames), so most keys stay where they are.
    for (int i = 1; i < count; ++i) {
        const u64 key = keys[i];
        const u64 order = key >> KEY_ORDER_SHIFT;
        if (order >= keys[i - 1] >> KEY_ORDER_SHIFT) continue;
        int j = i;
        do {
            keys[j] = keys[j - 1];
            --j;
        } while (j > 0 && order < keys[j - 1] >> KEY_ORDER_SHIFT);
        keys[j] = key;
    }
}

void CScene::SweepExtents(const SAxis& axis, UNodePair* pairs, int& numPairsOut) {
    // First where each node's start and end lie in the list, and the starts of the nodes that can
    // pair at all, in list order (written without a branch on the kind of extent).
    const u64* const keys = axis.keys;
    u32* const at = m_extentAt;
    u64* const starts = m_sweepStarts;
    int numStarts = 0;
    for (int i = 0; i < axis.count; ++i) {
        const u64 key = keys[i];
        const u32 word = static_cast<u32>(key >> KEY_INDEX_BITS) & ((KEY_END_FLAG >> KEY_INDEX_BITS) - 1);
        const u32 isEnd = static_cast<u32>((key & KEY_END_FLAG) != 0);
        at[(word >> WORD_RANK_SHIFT) * 2 + isEnd] = static_cast<u32>(i);
        starts[numStarts] = (static_cast<u64>(i) << 32) | word;
        numStarts += static_cast<int>(!isEnd & ((word & WORD_SLOT_MASK) != WORD_SLOT_INERT));
    }
    // Then the sweep proper, over the starts only: each active node carries where its end lies, so an
    // end needs no step of its own; a node whose end has been passed drops out of the active set at
    // the next start (by compaction, which keeps the others' order). The active set and the pairs
    // thus come out as an end-by-end sweep makes them, and so do the pairs dropped at capacity.
    // Pairs of two nodes that exclusions name are only flagged in the loop and looked up after it.
    u64* const active = m_activeNodes;
    const u8* const matrix = m_responseMatrix;
    int numActive = 0;
    int numPairs = 0;
    bool pairsFull = false;
    for (int s = 0; s < numStarts; ++s) {
        const u32 here = static_cast<u32>(starts[s] >> 32);
        const u32 word = static_cast<u32>(starts[s]);
        const u32 rank = word >> WORD_RANK_SHIFT;
        // An end written below its start was met first and removed nothing: such a node stays
        // active to the end of the sweep.
        u32 end = at[rank * 2 + 1];
        end = end < here ? 0xFFFFFFFFu : end;
        const u8* const row = matrix + (word & WORD_SLOT_MASK) * RESPONSE_STRIDE;
        const int first = numPairs;
        u32 flagged = 0;
        int kept = 0;
        for (int a = 0; a < numActive; ++a) {
            const u64 entry = active[a];
            const u32 other = static_cast<u32>(entry);
            const u32 otherRank = other >> WORD_RANK_SHIFT;
            const u32 live = static_cast<u32>((entry >> 32) > here);
            const u32 response = row[other & WORD_SLOT_MASK] & (0u - live);
            const u32 lower = otherRank < rank ? otherRank : rank;
            const u32 higher = otherRank < rank ? rank : otherRank;
            pairs[numPairs] = {(lower << 16) | higher, static_cast<u8>(response)};
            const u32 found = static_cast<u32>(response != 0);
            numPairs += static_cast<int>(found);
            flagged |= other & (0u - found);
            active[kept] = entry;
            kept += static_cast<int>(live);
        }
        active[kept] = (static_cast<u64>(end) << 32) | word;
        numActive = kept + 1;
        if (word & flagged & WORD_EXCLUDED) numPairs = first + DropExcludedPairs(pairs + first, numPairs - first);
        // One start adds at most MAX_ACTIVE_NODES - 1 pairs, for which the scratch has room: the
        // pairs beyond the capacity are dropped here, so the first ones of the sweep are kept.
        if (numPairs > MAX_PAIRS) {
            if (!pairsFull) DebugMsg("CScene: more than %d candidate pairs on an axis; the rest are not tested\n", MAX_PAIRS);
            pairsFull = true;
            numPairs = MAX_PAIRS;
        }
    }
    numPairsOut = numPairs;
}

int CScene::DropExcludedPairs(UNodePair* pairs, int count) const {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const u32 lower = pairs[i].order >> 16;
        const u32 higher = pairs[i].order & 0xFFFF;
        if (m_rankExcluded[lower] && m_rankExcluded[higher] && IsExcluded(m_rankedNodes[lower], m_rankedNodes[higher]))
            continue;
        pairs[kept++] = pairs[i];
    }
    return kept;
}

void CScene::SortPairs(const UNodePair* swept, int numPairs, UNodePair* sorted) {
    // Two stable counting passes, on the higher rank and then on the lower: ranks are below
    // MAX_RANKS, so the pairs come out in pair order without one comparison. A node meets another at
    // most once on an axis, so the keys are distinct and the order is the one any sort gives.
    int* const start = m_pairsPerRank;
    const int ranks = m_numRanked;
    const auto pass = [&](const UNodePair* from, UNodePair* to, int shift) {
        std::fill(start, start + ranks, 0);
        for (int i = 0; i < numPairs; ++i)
            ++start[(from[i].order >> shift) & 0xFFFF];
        int at = 0;
        for (int rank = 0; rank < ranks; ++rank) {
            const int count = start[rank];
            start[rank] = at;
            at += count;
        }
        for (int i = 0; i < numPairs; ++i)
            to[start[(from[i].order >> shift) & 0xFFFF]++] = from[i];
    };
    pass(swept, m_pairScratch, 0);
    pass(m_pairScratch, sorted, 16);
}

void CScene::SweepAllExtents() {
    UpdateResponseMatrix();
    // The ranks named by an exclusion: only a pair of two such ranks needs the exclusion list.
    const bool anyExclusions = !m_exclusions.empty();
    if (anyExclusions) {
        std::fill(m_rankExcluded, m_rankExcluded + m_numRanked, u8{0});
        for (const SExclusionEntry& entry : m_exclusions) {
            if (entry.lower->m_broadRank >= 0) m_rankExcluded[entry.lower->m_broadRank] = 1;
            if (entry.higher->m_broadRank >= 0) m_rankExcluded[entry.higher->m_broadRank] = 1;
        }
    }
    // Each node's pass word (its collision id asked once per pass, whether an exclusion names it,
    // its rank), noted in all four of its extents: the sort copies it into the keys and the sweep
    // then reads nothing of the nodes. An id outside the table (or -1) takes the slot that pairs with
    // nothing.
    for (int rank = 0; rank < m_numRanked; ++rank) {
        ISceneNode* node = m_rankedNodes[rank];
        const s32 id = node->GetCollisionId();
        const u32 slot = static_cast<u32>(id) < static_cast<u32>(COLLISION_ID_COUNT) ? static_cast<u32>(id)
                                                                                    : WORD_SLOT_INERT;
        const u32 excluded = anyExclusions && m_rankExcluded[rank] ? WORD_EXCLUDED : 0;
        const s32 word = static_cast<s32>((static_cast<u32>(rank) << WORD_RANK_SHIFT) | excluded | slot);
        for (ISceneNode::SExtent* each : node->m_pExtents)
            each->unused = word;
    }
    for (int axis = 0; axis < 2; ++axis) {
        SortAxis(m_axes[axis]);
        int numPairs = 0;
        SweepExtents(m_axes[axis], m_sweptPairs, numPairs);
        SortPairs(m_sweptPairs, numPairs, m_pairs[axis]);
        m_numPairs[axis] = numPairs;
    }
}

// --- collision records --------------------------------------------------------------------------

const CCollision& CScene::GetCollision(int index) const {
    return m_collisionSlots[m_collisionOrder[index]];
}

CCollision* CScene::NewCollision() {
    if (m_numFreeSlots == 0) return nullptr;
    return &m_collisionSlots[m_freeSlots[--m_numFreeSlots]];
}

void CScene::KeepCollision(CCollision* record) {
    m_collisionOrder[m_numCollisions++] = static_cast<int>(record - m_collisionSlots);
}

void CScene::DropCollision(CCollision* record) {
    *record = CCollision();
    m_freeSlots[m_numFreeSlots++] = static_cast<int>(record - m_collisionSlots);
}

void CScene::ClearCollisions() {
    for (int i = 0; i < m_numCollisions; ++i) {
        const int slot = m_collisionOrder[i];
        m_collisionSlots[slot] = CCollision();
        m_freeSlots[m_numFreeSlots++] = slot;
    }
    m_numCollisions = 0;
}

void CScene::DropCollisionsOf(const ISceneNode* node) {
    int kept = 0;
    for (int i = 0; i < m_numCollisions; ++i) {
        const int slot = m_collisionOrder[i];
        const CCollision& record = m_collisionSlots[slot];
        if (record.GetNodeA() == node || record.GetNodeB() == node) {
            m_collisionSlots[slot] = CCollision();
            m_freeSlots[m_numFreeSlots++] = slot;
        } else {
            m_collisionOrder[kept++] = slot;
        }
    }
    m_numCollisions = kept;
}

bool CScene::DetectSlowCollisions(float h) {
    ClearCollisions();
    SweepAllExtents();
    bool reported = false;
    ForEachCandidate([&](ISceneNode* lower, ISceneNode* higher, u8 response) {
        if (lower->AsBullet() || higher->AsBullet()) return;
        CCollision* record = NewCollision();
        if (!record) {
            if (!reported) DebugMsg("CScene: more than %d collisions in a step; the rest are not tested\n", MAX_COLLISIONS);
            reported = true;
            return;
        }
        record->SetNodes(lower, higher);
        record->SetTime(h);
        record->SetVolumeType(static_cast<ISceneNode::EVolumeType>(response - 1));
        // Players and animated objects pass through surfaces marked pass-through.
        const bool passThru = lower->AsPlayerObject() || lower->AsAnimObject() || higher->AsPlayerObject() ||
                              higher->AsAnimObject();
        if (passThru) CCDBObject::DisablePassThru(true);
        const EClsnState result = record->Test();
        if (passThru) CCDBObject::DisablePassThru(false);
        if (result == CLSN_STATE_CONTACT)
            KeepCollision(record);
        else
            DropCollision(record);
    });
    return m_numCollisions > 0;
}

bool CScene::DetectFastCollisions(float dt) {
    ClearCollisions();
    SweepAllExtents();
    ForEachCandidate([&](ISceneNode* lower, ISceneNode* higher, u8 response) {
        if (!lower->AsBullet() && !higher->AsBullet()) return;
        CCollision* record = NewCollision();
        if (!record) return; // cannot happen: each bullet keeps at most one record
        record->SetNodes(lower, higher);
        record->SetTime(dt);
        record->SetVolumeType(static_cast<ISceneNode::EVolumeType>(response - 1));
        if (record->Test() != CLSN_STATE_CONTACT) {
            DropCollision(record);
            return;
        }
        ISceneNode* node = record->GetNodeA()->AsBullet() ? record->GetNodeA() : record->GetNodeB();
        CBullet* bullet = node->AsBullet();
        if (record->GetFraction() < bullet->m_nearestHitFraction) {
            bullet->m_nearestHitFraction = record->GetFraction();
            DropCollisionsOf(node);
            KeepCollision(record);
        } else {
            DropCollision(record);
        }
    });
    return m_numCollisions > 0;
}
