// The collision constraint solver: turning records into constraints, and solving them.
#include "scene_fixture.h"
#include "scene_nodes.h"

#include "source/object/animobject.h"
#include "source/object/staticobject.h"
#include "source/object/playerobject.h"
#include "source/scene/clsnconstraints.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace scene_test;

// Room for `N` entries in each list, built before the solver that uses it.
template <int N> struct SolverStorage {
    std::array<SClsnConstraint, N> world{};
    std::array<SClsnConstraint, N> characters{};
    std::array<CClsnConstraintsBase::STouchedCharacter, N> touched{};
};
// Bases are constructed left to right, so the arrays exist before CClsnConstraintsBase receives
// pointers to them. Swapping the two bases, or making the arrays members of Solver, would
// construct them after the base that uses them.
template <int N> class Solver : private SolverStorage<N>, public CClsnConstraintsBase {
public:
    Solver()
        : CClsnConstraintsBase(this->world.data(), N, this->characters.data(), N, this->touched.data(), N) {}
};

CMatrix Identity() {
    CMatrix m;
    m.GetSlot(0);
    return m;
}

class ConstraintSolver : public SceneTest {};

TEST_F(ConstraintSolver, SolvesTheWorldListDeepestFirst) {
    struct Case {
        const char* what;
        std::vector<SClsnConstraint> world;
        float weights[3];
        CVector3 moved;
        bool result;
    };
    // A constraint reads nx, ny, nz, depth, and a negative depth is a violation. The opposite
    // walls show the order: the -0.2 wall goes first and moves x by +0.2, which deepens the other
    // from -0.1 to -0.3, so x then moves back by 0.3 and ends at -0.1. The first wall is violated
    // again by then, hence the false result.
    const Case cases[] = {
        {"pushed up out of the floor", {{0, 0, 1, -0.3f}}, {1, 1, 1}, CVector3(0, 0, 0.3f), true},
        {"no vertical correction allowed", {{0, 0, 1, -0.3f}}, {1, 1, 0}, CVector3(0, 0, 0), false},
        {"opposite walls: the last applied holds", {{-1, 0, 0, -0.1f}, {1, 0, 0, -0.2f}}, {1, 1, 1},
         CVector3(-0.1f, 0, 0), false},
        {"a surface within the skin is never applied", {{0, 0, 1, 0.1f}}, {1, 1, 1}, CVector3(0, 0, 0), true},
        {"a corner", {{1, 0, 0, -0.2f}, {0, 1, 0, -0.5f}}, {1, 1, 1}, CVector3(0.2f, 0.5f, 0), true},
    };
    for (const Case& c : cases) {
        Solver<4> solver;
        for (const SClsnConstraint& constraint : c.world)
            solver.m_worldConstraints.push_back(constraint);
        // Starting away from the origin shows that corrections are added to the position instead
        // of replacing it.
        CMatrix m = Identity();
        m.SetPos(CVector3(1, 2, 3));
        EXPECT_EQ(solver.SatisfyConstraints(m, c.weights[0], c.weights[1], c.weights[2]), c.result) << c.what;
        EXPECT_NEAR(m.GetPos().x, 1 + c.moved.x, 1e-5f) << c.what;
        EXPECT_NEAR(m.GetPos().y, 2 + c.moved.y, 1e-5f) << c.what;
        EXPECT_NEAR(m.GetPos().z, 3 + c.moved.z, 1e-5f) << c.what;
        // Comparing the front and back entries finds the minimum because no case has more than two
        // constraints. A longer case would need a search over the whole list.
        EXPECT_EQ(solver.m_worldConstraints[0].depth, std::min(c.world.front().depth, c.world.back().depth))
            << "sorted deepest first";
    }
}

TEST_F(ConstraintSolver, WeightsFollowTheMoversOwnAxes) {
    // A mover turned a quarter about z: its right axis is world y. No push along its right axis.
    Solver<2> solver;
    // This normal lies along the mover's right axis, whose weight is 0, so the 0.4 correction is
    // withheld and the call answers false. The next one lies along the front axis, with weight 1,
    // and still moves x by 0.3.
    solver.m_worldConstraints.push_back({0, 1, 0, -0.4f});
    solver.m_worldConstraints.push_back({1, 0, 0, -0.3f});
    CMatrix m = Identity();
    m.SetRight(CVector3(0, 1, 0));
    m.SetFront(CVector3(-1, 0, 0));
    EXPECT_FALSE(solver.SatisfyConstraints(m, 0, 1, 1));
    EXPECT_NEAR(m.GetPos().x, 0.3f, 1e-5f);
    EXPECT_NEAR(m.GetPos().y, 0.0f, 1e-5f);
}

TEST_F(ConstraintSolver, CharacterConstraintsAloneAnswerTrueEvenWhenViolated) {
    Solver<2> solver;
    CMatrix m = Identity();
    EXPECT_TRUE(solver.SatisfyConstraints(m, 1, 1, 1)) << "nothing to satisfy";
    // With the third weight at 0 this violation cannot be corrected. The same situation in the
    // world list answers false, but here the answer stays true and z stays put.
    solver.m_characterConstraints.push_back({0, 0, 1, -0.5f});
    EXPECT_TRUE(solver.SatisfyConstraints(m, 1, 1, 0));
    EXPECT_EQ(m.GetPos().z, 0.0f);
    // Without this the uncorrected z constraint would take part in the next solve, where the third
    // weight is 1 and would let it move the mover.
    solver.m_characterConstraints.clear();
    solver.m_characterConstraints.push_back({1, 0, 0, -0.5f});
    EXPECT_TRUE(solver.SatisfyConstraints(m, 1, 1, 1));
    EXPECT_NEAR(m.GetPos().x, 0.5f, 1e-5f);
}

TEST_F(ConstraintSolver, RecordsBecomeWorldOrCharacterConstraints) {
    TracedNode mover("m", nullptr);
    CSoldierObject soldier;
    CPlayerObject* player = new CPlayerObject;
    CStaticObject wall;
    auto record = [&](ISceneNode* a, ISceneNode* b, int contacts) {
        CCollision c;
        c.SetNodes(a, b);
        c.SetVolumeType(ISceneNode::VOLUME_TYPE_2);
        for (int i = 0; i < contacts; ++i) {
            SClsnContact contact;
            contact.m_normal.Set(0, 0, 1);
            // Depths differ by contact, -0.1 for the first and -0.2 for the second, so that the
            // order of the resulting constraints can be checked.
            contact.m_depth = -0.1f * static_cast<float>(i + 1);
            c.AddContact(contact);
        }
        return c;
    };
    Solver<3> solver;
    // The flag tells which node of the record is the mover: true for A, false for B. It decides
    // whether the contact normals are negated, so it has to agree with the order given to
    // SetNodes.
    EXPECT_TRUE(solver.AddConstraints(record(&mover, &soldier, 2), true));
    ASSERT_EQ(solver.m_touchedCharacters.size(), 1);
    EXPECT_EQ(solver.m_touchedCharacters[0].node, &soldier);
    EXPECT_EQ(solver.m_touchedCharacters[0].type, ISceneNode::VOLUME_TYPE_2);
    ASSERT_EQ(solver.m_characterConstraints.size(), 2);
    for (const SClsnConstraint& c : solver.m_characterConstraints)
        EXPECT_EQ(c.nz, -1.0f) << "the mover is A: normals negated";
    EXPECT_EQ(solver.m_characterConstraints[0].depth, -0.2f) << "contact-list order, newest first";

    EXPECT_TRUE(solver.AddConstraints(record(&wall, &mover, 1), false));
    ASSERT_EQ(solver.m_worldConstraints.size(), 1);
    EXPECT_EQ(solver.m_worldConstraints[0].nz, 1.0f);

    // Two of the three character slots are taken, so one of the player's two contacts fits and the
    // other makes the call answer false. The partial result is kept: three constraints, and the
    // player is still noted as touched.
    EXPECT_FALSE(solver.AddConstraints(record(player, &mover, 2), false)) << "the character list is full";
    EXPECT_EQ(solver.m_characterConstraints.size(), 3);
    EXPECT_EQ(solver.m_touchedCharacters.size(), 2);
    // A record without contacts still notes its character, and the soldier is entered a second
    // time because the touched list does not merge duplicates. That fills the third slot, so the
    // same record is refused next.
    EXPECT_TRUE(solver.AddConstraints(record(&mover, &soldier, 0), true));
    EXPECT_FALSE(solver.AddConstraints(record(&mover, &soldier, 0), true)) << "the touched list is full";
    EXPECT_EQ(solver.m_touchedCharacters.size(), 3);
    solver.Clear();
    EXPECT_TRUE(solver.m_worldConstraints.empty() && solver.m_characterConstraints.empty() &&
                solver.m_touchedCharacters.empty());
    delete player;
}

} // namespace
