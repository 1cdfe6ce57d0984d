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
// only work in what the contacts, limits and motors add.
#pragma once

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

    // Scratch kept between steps: a steady step allocates nothing.
    std::vector<int> m_Rows;
    std::vector<Side> m_Sides;     // two per locked row
    std::vector<int> m_Parent;     // union-find over the solver's bodies
    std::vector<int> m_GroupOf;
    std::vector<std::vector<int>> m_Groups;
    std::vector<double> m_Matrix, m_Right;
    std::vector<char> m_Dependent;
};

}  // namespace kit
