// The scene's frame protocol and its broad phase: extents, the axis sort and sweep, candidate pairs
// and the slow and fast detection passes.
#include "source/scene/scene.h"

#include "source/object/skybox.h"
#include "source/system/debugmsg.h"
#include "source/volume/cdb_object.h"
#include "source/volume/collision.h"
#include "source/volume/collisiontable.h"
#include "source/weapons/bullet.h"

#include <cmath>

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
        axis.order[axis.count++] = extent;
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
        for (int at = 0; at < axis.count; ++at) {
            if (axis.order[at] != extent) continue;
            for (int k = at + 1; k < axis.count; ++k)
                axis.order[k - 1] = axis.order[k];
            --axis.count;
            break;
        }
        *extent = ISceneNode::SExtent{};
        axis.free[axis.numFree++] = extent;
        node.m_pExtents[i] = nullptr;
    }
}

// --- sweep and prune ----------------------------------------------------------------------------

void CScene::SortAxis(SAxis& axis) {
    ISceneNode::SExtent** order = axis.order;
    const int count = axis.count;
    if (count < 2) return;
    // The smallest (the first of equals) goes to the front and stops every insertion below.
    int smallest = 0;
    for (int i = 1; i < count; ++i)
        if (CmpExtents(*order[i], *order[smallest])) smallest = i;
    ISceneNode::SExtent* front = order[smallest];
    for (int i = smallest; i > 0; --i)
        order[i] = order[i - 1];
    order[0] = front;
    for (int i = 2; i < count; ++i) {
        ISceneNode::SExtent* extent = order[i];
        int j = i;
        while (CmpExtents(*extent, *order[j - 1])) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = extent;
    }
}

void CScene::SweepExtents(const SAxis& axis, UNodePair* pairs, int& numPairs) {
    int numActive = 0;
    bool pairsFull = false;
    bool activeFull = false;
    const bool anyExclusions = !m_exclusions.empty();
    SActiveNode* const active = m_activeNodes;
    const u8* const table = g_theCollisionTable.data();
    for (int i = 0; i < axis.count; ++i) {
        const ISceneNode::SExtent& extent = *axis.order[i];
        // The node's id and rank, noted in the extent's spare word at the start of the pass.
        const s32 word = extent.unused;
        const EClsnId id = static_cast<EClsnId>(static_cast<s8>(word & 0xFF));
        if (id == CLSN_NONE) continue;
        const s32 rank = word >> 8;
        if (!extent.start) {
            for (int a = 0; a < numActive; ++a) {
                if (active[a].rank != rank) continue;
                for (int k = a + 1; k < numActive; ++k)
                    active[k - 1] = active[k];
                --numActive;
                break;
            }
            continue;
        }
        // An id outside the table pairs with nothing, but the node still counts as active.
        if (static_cast<u32>(id) < static_cast<u32>(COLLISION_ID_COUNT)) {
            for (int a = 0; a < numActive; ++a) {
                const SActiveNode& other = active[a];
                if (static_cast<u32>(other.id) >= static_cast<u32>(COLLISION_ID_COUNT)) continue;
                const u8 response =
                    table[id < other.id ? CollisionTableIndex(other.id, id) : CollisionTableIndex(id, other.id)];
                if (response == 0) continue;
                const s32 lower = other.rank < rank ? other.rank : rank;
                const s32 higher = other.rank < rank ? rank : other.rank;
                if (anyExclusions && m_rankExcluded[lower] && m_rankExcluded[higher] &&
                    IsExcluded(m_rankedNodes[lower], m_rankedNodes[higher]))
                    continue;
                if (numPairs >= MAX_PAIRS) {
                    if (!pairsFull) DebugMsg("CScene: more than %d candidate pairs on an axis; the rest are not tested\n", MAX_PAIRS);
                    pairsFull = true;
                    continue;
                }
                pairs[numPairs++] = {(static_cast<u32>(lower) << 16) | static_cast<u32>(higher), response};
                ++m_pairsPerRank[lower];
            }
        }
        if (numActive >= MAX_ACTIVE_NODES) {
            if (!activeFull) DebugMsg("CScene: more than %d nodes overlap in a sweep; the rest are not tested\n", MAX_ACTIVE_NODES);
            activeFull = true;
            continue;
        }
        active[numActive++] = {rank, id};
    }
}

void CScene::SortPairs(const UNodePair* swept, int numPairs, UNodePair* sorted) {
    // Counting sort on the lower rank (the sweep counted each rank's pairs), then an insertion sort
    // that only orders the few pairs of each rank by their higher rank. A node meets another at most
    // once on an axis, so the keys are distinct and the order is the one any sort gives.
    int at = 0;
    for (int rank = 0; rank < m_numRanked; ++rank) {
        const int count = m_pairsPerRank[rank];
        m_pairsPerRank[rank] = at;
        at += count;
    }
    for (int i = 0; i < numPairs; ++i)
        sorted[m_pairsPerRank[swept[i].order >> 16]++] = swept[i];
    for (int i = 1; i < numPairs; ++i) {
        const UNodePair pair = sorted[i];
        int j = i;
        for (; j > 0 && CmpNodePairs(pair, sorted[j - 1]); --j)
            sorted[j] = sorted[j - 1];
        sorted[j] = pair;
    }
}

void CScene::SweepAllExtents() {
    // Each node's collision id, asked once per pass, and its rank, noted in all four of its
    // extents: the sweep then reads nothing of the nodes.
    for (int rank = 0; rank < m_numRanked; ++rank) {
        ISceneNode* node = m_rankedNodes[rank];
        const s32 word = (rank << 8) | (static_cast<s32>(node->GetCollisionId()) & 0xFF);
        for (ISceneNode::SExtent* each : node->m_pExtents)
            each->unused = word;
    }
    // The ranks named by an exclusion: only a pair of two such ranks needs the exclusion list.
    if (!m_exclusions.empty()) {
        for (int rank = 0; rank < m_numRanked; ++rank)
            m_rankExcluded[rank] = 0;
        for (const SExclusionEntry& entry : m_exclusions) {
            if (entry.lower->m_broadRank >= 0) m_rankExcluded[entry.lower->m_broadRank] = 1;
            if (entry.higher->m_broadRank >= 0) m_rankExcluded[entry.higher->m_broadRank] = 1;
        }
    }
    for (int axis = 0; axis < 2; ++axis) {
        SortAxis(m_axes[axis]);
        for (int rank = 0; rank < m_numRanked; ++rank)
            m_pairsPerRank[rank] = 0;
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
