#pragma once
// The collision constraint solver shared by the players and soldiers. A mover tries a new matrix in
// `AttemptUpdate`, turns the contacts of every collision record the scene hands it in `OnCollision`
// into planar constraints (`AddConstraints`), and corrects the tentative matrix in `Constrain`
// (`SatisfyConstraints`) before `CommitUpdate`.
//
// A constraint is a unit normal pointing from the obstacle towards the mover and the mover's signed
// distance from the obstacle along it (negative when penetrating); a position correction d satisfies
// it when depth + d . normal is not negative. Constraints against other characters (soldiers,
// players) are kept apart from those against everything else, and each record that adds character
// constraints notes the character and the record's volume type in the touched-character list.
//
// Solving projects the correction out of every violated plane, deepest first, with one weight per
// axis of the mover (right, forward, up rows of the matrix; a weight of 0 forbids correction along
// that axis): up to 8 passes over world then character constraints while there are character
// constraints, then up to 17 passes over the world constraints alone, each stopping once the
// remaining violation is at most 0.01. The matrix is moved once, at the end. The answer is whether the
// world constraints ended satisfied: character constraints alone always answer true.
//
// The owner provides the storage and capacities of the three lists and empties them between moves
// (`Clear`); a full list drops what does not fit and the add answers false. Nothing allocates.
// Main thread.

#include "lib/system/vmath.h"
#include "source/scene/scenenode.h"
#include "source/tl/pvx_fast_vec.h"

class CCollision;

struct SClsnConstraint {
    float nx, ny, nz; // unit normal from the obstacle towards the mover
    float depth;      // signed distance along the normal, negative when penetrating
};

class CClsnConstraintsBase {
public:
    static constexpr float VIOLATION_TOLERANCE = 0.01f;
    static constexpr int CHARACTER_PASSES = 8;
    static constexpr int WORLD_PASSES = 17;

    struct STouchedCharacter {
        ISceneNode* node;
        ISceneNode::EVolumeType type; // the bounding-volume type of the test
    };

    CClsnConstraintsBase(SClsnConstraint* world, int worldCapacity, SClsnConstraint* characters,
                         int characterCapacity, STouchedCharacter* touched, int touchedCapacity);

    // Adds the record's contacts as constraints of the mover (node A when `moverIsA`, else node B).
    bool AddConstraints(const CCollision& collision, bool moverIsA);
    // Appends one constraint per contact, in contact-list order; false as soon as the list is full.
    static bool AddConstraints(pvx::fast_vec<SClsnConstraint>& list, const CCollision& collision, bool moverIsA);
    // Moves the matrix's position out of the constraints; see above.
    bool SatisfyConstraints(CMatrix& matrix, float rightWeight, float forwardWeight, float upWeight);
    // Deeper first.
    static bool CompareConstraints(const SClsnConstraint& a, const SClsnConstraint& b) { return a.depth < b.depth; }
    // Empties the three lists.
    void Clear();

    pvx::fast_vec<SClsnConstraint> m_worldConstraints;
    pvx::fast_vec<SClsnConstraint> m_characterConstraints;
    pvx::fast_vec<STouchedCharacter> m_touchedCharacters;
};
