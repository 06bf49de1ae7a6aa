// The collision database queries: the tree walks that gather the triangle groups a volume or a
// segment can reach, the plane filter of each group and the triangle tests of the groups that pass.
#include "source/gfx/surfacetype.h"
#include "source/system/debugmsg.h"
#include "source/volume/animated_volume.h"
#include "source/volume/box.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_image.h"
#include "source/volume/cdb_object.h"
#include "source/volume/cdb_triangle.h"
#include "source/volume/cdb_volbox.h"
#include "source/volume/sphere.h"

#include <cmath>
#include <type_traits>

// The groups one query gathers. A listed group carries its mark, its stored count negated, so a
// group listed by several leaves is gathered once; the destructor puts every count back, so no mark
// outlives the query. Groups without triangles are never listed (there is nothing to test in them,
// and a count of 0 cannot carry a mark).
struct CCDBObject::SCandidateList {
    CDBTriGroup* groups[MAX_CANDIDATES]; // only the first `count` are set
    int count = 0;
    bool overflowReported = false;

    SCandidateList() = default;
    SCandidateList(const SCandidateList&) = delete;
    SCandidateList& operator=(const SCandidateList&) = delete;
    ~SCandidateList() {
        for (int i = 0; i < count; ++i)
            groups[i]->count = -groups[i]->count;
    }

    // Marks and lists the group; false when it is listed already, empty, or the list is full.
    bool Add(CDBTriGroup* group) {
        const s32 stored = group->count;
        if (stored <= 0) return false;
        if (count == MAX_CANDIDATES) {
            if (!overflowReported)
                DebugMsg("WARNING: CCDBObject: a query reaches more than %d triangle groups, the rest are not tested\n",
                         MAX_CANDIDATES);
            overflowReported = true;
            return false;
        }
        group->count = -stored;
        groups[count++] = group;
        return true;
    }
};

namespace {

// The triangle count of a group, marked or not.
s32 TriCount(const CDBTriGroup& group) {
    const s32 stored = group.count;
    return stored < 0 ? -stored : stored;
}

// With the switch on, a pass-through triangle ends the test of its group.
bool StopsGroup(const CDBTri& tri) {
    return g_bDisablePassThru && CSurfaceType::IsPassThru(tri.surface, tri.UsesTable2());
}

void ReportStackFull() {
    DebugMsg("WARNING: CCDBObject: the tree is deeper than the query's %d-entry stack, a subtree is not tested\n",
             CDB_NODE_STACK_SIZE);
}

// Where a volume lies against a plane: above 0 wholly in front, below 0 wholly behind, 0 across it;
// `e` is the signed distance of its centre (or nearer end) and `r` its reach.
float SideValue(float e, float r) {
    if (e - r > 0.0f) return e - r;
    if (e + r < 0.0f) return e + r;
    return 0.0f;
}

// A sphere or an animated volume, by the sphere's own fields.
float Side(const CVolSphere& sphere, const CVector3& n, float d) {
    return SideValue(n.Dot(sphere.GetCenter()) - d, sphere.GetRadius());
}

float Side(const CVolBox& box, const CVector3& n, float d) {
    float r = 0.0f;
    for (int i = 0; i < 3; ++i)
        r += box.GetHalfSize(i) * std::fabs(box.GetAxis(i).Dot(n));
    return SideValue(n.Dot(box.GetCenter()) - d, r);
}

float Side(const CVolCapsule& capsule, const CVector3& n, float d) {
    const CLine3& line = capsule.GetLine();
    const float r = capsule.GetRadius();
    const float eP = n.Dot(line.start) - d;
    const float eQ = n.Dot(line.end) - d;
    if (eP * eQ <= r * r) return 0.0f;
    return SideValue(std::fabs(eP) > std::fabs(eQ) ? eQ : eP, r);
}

// Whether a group's plane is out of the volume's reach: a sphere more than its radius away on
// either side; the other kinds when their own plane test finds them wholly in front.
template <typename V> bool SkipsGroup(const V& volume, const CDBTriGroup& group, CCollision& context) {
    const CVector3 n = ToVector3(group.normal);
    if constexpr (std::is_same_v<V, CVolSphere>) {
        return std::fabs(n.Dot(volume.GetCenter()) - group.d) > volume.GetRadius();
    } else {
        return volume.TestCollision(CPlane(n, group.d), context, false) == CLSN_STATE_APART;
    }
}

EClsnState Larger(EClsnState a, EClsnState b) {
    return a > b ? a : b;
}

} // namespace

// --- the volume queries ----------------------------------------------------------------------------------

template <typename V>
EClsnState CCDBObject::TestCDBLeafNodeCollision(const CDBLeafNode& leaf, const V& volume, CCollision& context,
                                                bool, SCandidateList& candidates) const {
    const CCDBVolBox box(leaf.box);
    const EClsnState state = box.TestCollision(volume, context, false);
    if (state == CLSN_STATE_APART) return state;
    const s32 count = leaf.count;
    for (s32 i = 0; i < count; ++i)
        candidates.Add(offsetPtr<CDBTriGroup>(m_pCDB, leaf.Group(i)));
    return state;
}

template <typename V>
EClsnState CCDBObject::TestCDBBranchNodeCollision(const CDBBranchNode& root, const V& volume, CCollision& context,
                                                  bool findContacts, SCandidateList& candidates) const {
    const CDBBranchNode* stack[CDB_NODE_STACK_SIZE];
    int top = 0;
    stack[top++] = &root;
    EClsnState result = CLSN_STATE_APART;
    auto visit = [&](u32 offset) {
        const CDBNode* node = offsetPtr<CDBNode>(m_pCDB, offset);
        if (!node) return;
        if (node->IsBranch()) {
            if (top == CDB_NODE_STACK_SIZE) return ReportStackFull();
            stack[top++] = reinterpret_cast<const CDBBranchNode*>(node);
            return;
        }
        result = Larger(result, TestCDBLeafNodeCollision(*reinterpret_cast<const CDBLeafNode*>(node), volume, context,
                                                         findContacts, candidates));
    };
    while (top > 0) {
        const CDBBranchNode& branch = *stack[--top];
        const float s = Side(volume, ToVector3(branch.normal), branch.d);
        if (s >= 0.0f) visit(branch.front);
        if (s <= 0.0f) visit(branch.back);
    }
    return result;
}

template <typename V>
EClsnState CCDBObject::TestCollisionWithTriGroups(const SCandidateList& candidates, const V& volume,
                                                  CCollision& context, bool findContacts) const {
    EClsnState result = CLSN_STATE_APART;
    for (int c = 0; c < candidates.count; ++c) {
        const CDBTriGroup& group = *candidates.groups[c];
        if (SkipsGroup(volume, group, context)) continue;
        const s32 count = TriCount(group);
        for (s32 i = 0; i < count; ++i) {
            const CDBTri& tri = *offsetPtr<CDBTri>(m_pCDB, group.Tri(i));
            if (StopsGroup(tri)) break;
            const CCDBTriangle triangle(m_pCDB, tri);
            result = Larger(result, triangle.TestCollision(volume, context, tri, findContacts));
        }
    }
    return result;
}

template <typename V> EClsnState CCDBObject::QueryVolume(const V& volume, CCollision& context, bool findContacts) const {
    if (!m_pCDB) return CLSN_STATE_APART;
    SCandidateList candidates;
    EClsnState collected = CLSN_STATE_APART;
    if (m_pCDB->numBranches <= 0) {
        if (const CDBLeafNode* leaf = m_pCDB->numLeaves > 0 ? offsetPtr<CDBLeafNode>(m_pCDB, m_pCDB->leaves) : nullptr)
            collected = TestCDBLeafNodeCollision(*leaf, volume, context, findContacts, candidates);
    } else {
        collected = TestCDBBranchNodeCollision(*offsetPtr<CDBBranchNode>(m_pCDB, m_pCDB->branches), volume, context,
                                               findContacts, candidates);
    }
    if (collected == CLSN_STATE_APART) return CLSN_STATE_APART;
    return TestCollisionWithTriGroups(candidates, volume, context, findContacts);
}

EClsnState CCDBObject::TestCollision(const CVolBox& box, CCollision& context, bool findContacts) const {
    return QueryVolume(box, context, findContacts);
}
EClsnState CCDBObject::TestCollision(const CVolSphere& sphere, CCollision& context, bool findContacts) const {
    return QueryVolume(sphere, context, findContacts);
}
EClsnState CCDBObject::TestCollision(const CVolCapsule& capsule, CCollision& context, bool findContacts) const {
    return QueryVolume(capsule, context, findContacts);
}
EClsnState CCDBObject::TestCollision(const CAnimatedVolume& animated, CCollision& context, bool findContacts) const {
    return QueryVolume(animated, context, findContacts);
}

// --- the segment query -----------------------------------------------------------------------------------

EClsnState CCDBObject::TestCollisionWithTriGroup(const CDBTriGroup& group, const CLine3& segment, CCollision& context,
                                                 bool findContacts) const {
    const CVector3 n = ToVector3(group.normal);
    const float eS = n.Dot(segment.start) - group.d;
    const float eE = n.Dot(segment.end) - group.d;
    if (eS * eE >= 0.0f) return CLSN_STATE_APART; // the segment does not cross the plane strictly
    EClsnState result = CLSN_STATE_APART;
    const s32 count = TriCount(group);
    for (s32 i = 0; i < count; ++i) {
        const CDBTri& tri = *offsetPtr<CDBTri>(m_pCDB, group.Tri(i));
        if (StopsGroup(tri)) break;
        const float best = context.GetFraction();
        const int contactsBefore = context.GetNumContacts();
        const CCDBTriangle triangle(m_pCDB, tri);
        const EClsnState state = triangle.TestCollision(segment, context, tri, findContacts);
        if (state == CLSN_STATE_APART) continue;
        if (context.GetFraction() > best) {
            // Beyond the nearest hit so far: the fraction stays, and the contact this test added goes.
            context.SetFraction(best);
            if (context.GetNumContacts() > contactsBefore) {
                context.RemoveNewestContact();
                if (context.GetNumContacts() == 0) context.SetRecordedState(CLSN_STATE_NOT_HANDLED);
            }
        } else {
            result = state;
        }
    }
    return result;
}

EClsnState CCDBObject::TestSegmentLeaf(const CDBLeafNode& leaf, const CLine3& segment, CCollision& context,
                                       bool findContacts, SCandidateList& candidates) const {
    const CCDBVolBox box(leaf.box);
    if (box.TestCollision(segment, context, false) == CLSN_STATE_APART) return CLSN_STATE_APART;
    EClsnState result = CLSN_STATE_APART;
    const s32 count = leaf.count;
    for (s32 i = 0; i < count; ++i) {
        CDBTriGroup* group = offsetPtr<CDBTriGroup>(m_pCDB, leaf.Group(i));
        if (candidates.Add(group))
            result = Larger(result, TestCollisionWithTriGroup(*group, segment, context, findContacts));
    }
    return result;
}

EClsnState CCDBObject::TestCollision(const CLine3& segment, CCollision& context, bool findContacts) const {
    if (!m_pCDB) return CLSN_STATE_APART;
    SCandidateList candidates;
    if (m_pCDB->numBranches <= 0) {
        const CDBLeafNode* leaf = m_pCDB->numLeaves > 0 ? offsetPtr<CDBLeafNode>(m_pCDB, m_pCDB->leaves) : nullptr;
        return leaf ? TestSegmentLeaf(*leaf, segment, context, findContacts, candidates) : CLSN_STATE_APART;
    }

    // Sub-segments only choose the leaves; every leaf is tested with the whole segment, so the
    // nearest hit is found whatever the visiting order.
    struct Entry {
        CVector3 from, to;
        const CDBBranchNode* branch;
    };
    Entry stack[CDB_NODE_STACK_SIZE];
    int top = 0;
    stack[top++] = {segment.start, segment.end, offsetPtr<CDBBranchNode>(m_pCDB, m_pCDB->branches)};
    EClsnState result = CLSN_STATE_APART;
    auto visit = [&](u32 offset, const CVector3& from, const CVector3& to) {
        const CDBNode* node = offsetPtr<CDBNode>(m_pCDB, offset);
        if (!node) return;
        if (node->IsBranch()) {
            if (top == CDB_NODE_STACK_SIZE) return ReportStackFull();
            stack[top++] = {from, to, reinterpret_cast<const CDBBranchNode*>(node)};
            return;
        }
        result = Larger(result, TestSegmentLeaf(*reinterpret_cast<const CDBLeafNode*>(node), segment, context,
                                                findContacts, candidates));
    };
    while (top > 0) {
        const Entry entry = stack[--top];
        const CDBBranchNode& branch = *entry.branch;
        const CVector3 n = ToVector3(branch.normal);
        const float e0 = n.Dot(entry.from) - branch.d;
        const float e1 = n.Dot(entry.to) - branch.d;
        const bool startsBehind = e0 < 0.0f;
        const u32 nearChild = startsBehind ? branch.back : branch.front;
        const u32 farChild = startsBehind ? branch.front : branch.back;
        if (startsBehind ? e1 < 0.0f : e1 >= 0.0f) {
            visit(nearChild, entry.from, entry.to);
            continue;
        }
        const float t = startsBehind ? -e0 / (e1 - e0) : e0 / (e0 - e1);
        const CVector3 middle = entry.from + (entry.to - entry.from) * t;
        visit(nearChild, entry.from, middle);
        visit(farChild, middle, entry.to);
    }
    return result;
}
