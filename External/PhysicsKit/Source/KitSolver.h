// The scene's constraint solver: the library's sequential-impulse solver with the
// locked rows of joints solved exactly before its iterations.
//
// A few iterations of the sequential solver converge slowly on a chain of welded
// bodies whose masses or levers differ (a heavy body on a long arm of a light
// one): what the iterations leave unsolved each step drifts, the next step's
// error correction pulls back, and the weld sags and rocks like a weak spring.
// Each group of bodies tied by joints instead gets the impulses of its locked
// rows (bilateral rows: a locked linear or angular axis, a hinge's five) from
// one linear solve, so that the group moves as the joints allow under the
// step's forces; the iterations that follow start from those impulses and
// only work in what the contacts, limits and motors add. The solve is sparse,
// so a long chain or a large tree costs about what as many short ones do.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

namespace kit
{

class ConstraintSolver final : public btSequentialImpulseConstraintSolver
{
protected:
    btScalar solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                                               btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                                               btIDebugDraw* debugDrawer) override;

private:
    // The side of a row on one body: the body's velocity change per unit of the
    // row's impulse (zero for what the row cannot move).
    struct Side
    {
        int body = -1;
        btVector3 linear, angular;        // the row's Jacobian on the body
        btVector3 linearStep, angularStep; // the body's velocity change per unit impulse
    };

    void solveLockedRows();
    int root(int body);
    void solveGroup(const std::vector<int>& rows);
    void gatherJoints(const std::vector<int>& rows);
    bool orderJoints(size_t rowCount);
    bool factor(const std::vector<int>& rows);
    bool solve();

    // Scratch kept between steps: a steady step allocates nothing.
    std::vector<int> m_Rows;
    std::vector<Side> m_Sides;     // two per locked row
    std::vector<int> m_Parent;     // union-find over the solver's bodies
    std::vector<int> m_GroupOf;
    std::vector<std::vector<int>> m_Groups;

    // One group's joints (runs of rows on the same bodies) and bodies.
    std::vector<int> m_JointStart;                 // first row of each joint, and the end
    std::vector<std::array<int, 2>> m_JointBodies; // body slots, -1 for none
    std::vector<int> m_BodySlot;                   // solver body to slot, -1 outside the group
    std::vector<int> m_GroupBodies;                // slot to solver body
    std::vector<int> m_BodyRows;                   // rows at each slot
    std::vector<int> m_BodyJointStart, m_BodyJoints, m_Next;

    // The joints' order.
    std::vector<std::vector<int>> m_Neighbours;
    std::vector<int> m_Merged;
    std::vector<std::pair<int, int>> m_Heap;       // (neighbours, joint)
    std::vector<char> m_Ordered;
    std::vector<int> m_JointOrder;
    std::vector<int> m_Order, m_Place;             // position to row, row to position

    // The coupling, its factor and the impulses, by position.
    std::vector<int> m_MatrixStart, m_MatrixRow;
    std::vector<double> m_MatrixValue;
    std::vector<int> m_TreeParent, m_Flag, m_Pattern, m_ColumnStart, m_ColumnCount, m_FactorRow;
    std::vector<double> m_FactorValue, m_Pivot, m_Work, m_Right;
    std::vector<char> m_Dependent;
};

}  // namespace kit
