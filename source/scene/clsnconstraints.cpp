// The collision constraint solver.
#include "source/scene/clsnconstraints.h"

#include "source/tl/pvx_sort.h"
#include "source/volume/collision.h"

namespace {

// Collects contact planes in two lists, one for characters and one for everything else, and finds
// a single translation that moves the mover out of them. AddConstraints sorts each collision
// record into its list and turns the normals towards the mover. SatisfyConstraints then runs
// ApplyConstraints repeatedly, accumulating one correction d across both lists, and moves the
// matrix only at the end. The lists keep their contents after solving, so Clear must run before
// the next move's contacts are added.
struct SWeightedAxes {
    CVector3 right, forward, up;
    float wR, wF, wU;
};

// Sorts the list deepest first and pushes the correction out of each violated plane in turn; answers
// the largest violation left over the list (0 when none is violated).
float ApplyConstraints(pvx::fast_vec<SClsnConstraint>& list, const SWeightedAxes& axes, CVector3& d) {
    // Sorts by the original depth, not by what is left after d, and leaves the list itself
    // reordered.
    pvx::QuickSort(list.begin(), list.size(), CClsnConstraintsBase::CompareConstraints);
    for (const SClsnConstraint& c : list) {
        // Measured with the d built up so far, so a plane already cleared by an earlier push is
        // not pushed again.
        const float v = c.depth + d.x * c.nx + d.y * c.ny + d.z * c.nz;
        if (v >= 0.0f) continue;
        const CVector3 p(-v * c.nx, -v * c.ny, -v * c.nz);
        // The push is split along the mover's axes and each part is weighted. With depth -0.5, a
        // normal along up and wU 1, d gains 0.5 along up; with wU 0 it gains nothing and the
        // violation stays 0.5.
        d += axes.right * (axes.wR * p.Dot(axes.right));
        d += axes.forward * (axes.wF * p.Dot(axes.forward));
        d += axes.up * (axes.wU * p.Dot(axes.up));
    }
    float worst = 0.0f;
    // A separate loop is needed because a later push can drive d back into a plane handled
    // earlier.
    for (const SClsnConstraint& c : list) {
        const float violation = -(c.depth + d.x * c.nx + d.y * c.ny + d.z * c.nz);
        if (violation > worst) worst = violation;
    }
    return worst;
}

} // namespace

CClsnConstraintsBase::CClsnConstraintsBase(SClsnConstraint* world, int worldCapacity, SClsnConstraint* characters,
                                           int characterCapacity, STouchedCharacter* touched, int touchedCapacity)
    : m_worldConstraints(world, worldCapacity), m_characterConstraints(characters, characterCapacity),
      m_touchedCharacters(touched, touchedCapacity) {}

void CClsnConstraintsBase::Clear() {
    m_worldConstraints.clear();
    m_characterConstraints.clear();
    m_touchedCharacters.clear();
}

bool CClsnConstraintsBase::AddConstraints(const CCollision& collision, bool moverIsA) {
    ISceneNode* obstacle = moverIsA ? collision.GetNodeB() : collision.GetNodeA();
    if (obstacle && (obstacle->AsSoldierObject() || obstacle->AsPlayerObject())) {
        // The character is noted before its contacts are added: if this list is full, none of the
        // record's constraints go in.
        if (!m_touchedCharacters.push_back({obstacle, collision.GetVolumeType()})) return false;
        return AddConstraints(m_characterConstraints, collision, moverIsA);
    }
    return AddConstraints(m_worldConstraints, collision, moverIsA);
}

bool CClsnConstraintsBase::AddConstraints(pvx::fast_vec<SClsnConstraint>& list, const CCollision& collision,
                                          bool moverIsA) {
    // Contact normals point from node A towards node B: towards the mover only when it is B.
    const float sign = moverIsA ? -1.0f : 1.0f;
    // When the list fills up midway, the contacts already appended stay in it.
    for (const SClsnContact* contact = collision.GetContacts(); contact; contact = contact->m_pNext) {
        const SClsnConstraint constraint{sign * contact->m_normal.x, sign * contact->m_normal.y,
                                         sign * contact->m_normal.z, contact->m_depth};
        if (!list.push_back(constraint)) return false;
    }
    return true;
}

bool CClsnConstraintsBase::SatisfyConstraints(CMatrix& matrix, float rightWeight, float forwardWeight,
                                              float upWeight) {
    if (m_worldConstraints.empty() && m_characterConstraints.empty()) return true;
    const SWeightedAxes axes{matrix.GetRight(), matrix.GetFront(), matrix.GetUp(), rightWeight, forwardWeight, upWeight};
    CVector3 d(0.0f, 0.0f, 0.0f);
    if (!m_characterConstraints.empty()) {
        for (int pass = 0; pass < CHARACTER_PASSES; ++pass) {
            ApplyConstraints(m_worldConstraints, axes, d);
            // Only the character result ends this loop. A character push may have moved d back
            // into the world, which the world passes below then correct, so the world has the last
            // word.
            if (ApplyConstraints(m_characterConstraints, axes, d) <= VIOLATION_TOLERANCE) break;
        }
    }
    bool satisfied = true;
    if (!m_worldConstraints.empty()) {
        for (int pass = 0; pass < WORLD_PASSES; ++pass) {
            satisfied = ApplyConstraints(m_worldConstraints, axes, d) <= VIOLATION_TOLERANCE;
            if (satisfied) break;
        }
    }
    // The move is applied even when the passes ran out, so a false answer still leaves the matrix
    // changed.
    matrix.Translate(d);
    return satisfied;
}
