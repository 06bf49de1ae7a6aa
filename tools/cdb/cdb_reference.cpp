// The brute-force reference of the collision database queries.
#include "tools/cdb/cdb_reference.h"

#include "source/volume/animated_volume.h"
#include "source/volume/box.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_image.h"
#include "source/volume/cdb_triangle.h"
#include "source/volume/sphere.h"

#include <algorithm>

namespace tools::cdb {

namespace {

// Calls `test(tri)` on every triangle of every group, in table order.
template <typename Test> void EachTriangle(const CDB* image, const Test& test) {
    // The groups lie back to back and each is as long as its own triangle count makes it, so there
    // is no indexing to group g; the walk has to start at the first group and step over each one
    // in turn.
    const u8* at = reinterpret_cast<const u8*>(image) + image->groups;
    for (s32 g = 0; g < image->numGroups; ++g) {
        const CDBTriGroup& group = *reinterpret_cast<const CDBTriGroup*>(at);
        const s32 count = group.count;
        for (s32 i = 0; i < count; ++i)
            test(*offsetPtr<CDBTri>(image, group.Tri(i)));
        // The step is the group header plus one 4-byte entry per triangle: a group of 3 is
        // followed by the next one 12 bytes after its header ends.
        at += sizeof(CDBTriGroup) + 4 * u32(count);
    }
}

template <typename V> EClsnState AllTriangles(const CDB* image, const V& volume, CCollision& context) {
    EClsnState result = CLSN_STATE_APART;
    EachTriangle(image, [&](const CDBTri& tri) {
        // All triangles share one context, so contacts from earlier triangles are still in it when
        // later ones are tested.
        const EClsnState state = CCDBTriangle(image, tri).TestCollision(volume, context, tri, true);
        // This relies on the numeric order of EClsnState, with CLSN_STATE_APART as the start value
        // that any higher state replaces.
        if (state > result) result = state;
    });
    return result;
}

} // namespace

EClsnState BruteForce(const CDB* image, const CVolBox& box, CCollision& context) {
    return AllTriangles(image, box, context);
}
EClsnState BruteForce(const CDB* image, const CVolSphere& sphere, CCollision& context) {
    return AllTriangles(image, sphere, context);
}
EClsnState BruteForce(const CDB* image, const CVolCapsule& capsule, CCollision& context) {
    return AllTriangles(image, capsule, context);
}
EClsnState BruteForce(const CDB* image, const CAnimatedVolume& animated, CCollision& context) {
    return AllTriangles(image, animated, context);
}

EClsnState BruteForce(const CDB* image, const CLine3& segment, CCollision& context) {
    CCollision nearest;
    bool hit = false;
    EachTriangle(image, [&](const CDBTri& tri) {
        CCollision one;
        // A fresh record per triangle keeps an earlier hit from influencing a later test; the hits
        // are compared only afterwards, by fraction.
        one.CopyWithoutContacts(context);
        if (CCDBTriangle(image, tri).TestCollision(segment, one, tri, true) == CLSN_STATE_APART) return;
        // The strict comparison keeps the first triangle in table order when two hits have equal
        // fractions, as on an edge shared by two triangles.
        if (!hit || one.GetFraction() < nearest.GetFraction()) nearest = one;
        hit = true;
    });
    if (!hit) return CLSN_STATE_APART;
    context.SetFraction(nearest.GetFraction());
    context.RaiseRecordedState(nearest.GetRecordedState());
    if (const SClsnContact* contact = nearest.GetContacts()) {
        // The contact was already recorded once in a copy of the context, so it is added here with
        // a zero depth offset, and the caller's offset is put back afterwards.
        const float offset = context.GetDepthOffset();
        context.SetDepthOffset(0.0f);
        context.AddContact(*contact);
        context.SetDepthOffset(offset);
    }
    return CLSN_STATE_CONTACT;
}

std::vector<u32> SortedUserWords(const CCollision& context) {
    std::vector<u32> words;
    for (const SClsnContact* c = context.GetContacts(); c; c = c->m_pNext)
        words.push_back(c->m_userData);
    // Duplicates are kept, so two lists match only if each word occurs equally often in both.
    std::sort(words.begin(), words.end());
    return words;
}

} // namespace tools::cdb
