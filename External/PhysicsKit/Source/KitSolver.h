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
//
// The solve eliminates body by body along a tree of the group's joints, leaves
// first, so its cost grows with the bodies whatever their shape: a chain, a
// hub with many parts or a sheet cost about what as many separate pairs do
// (a small group, of up to five welds, takes a dense factor of its rows,
// which costs it less).
// Joints that close loops (a ring, a bridge held at both ends) are solved
// exactly on top of the tree while they are few; a group with many loops (a
// net, a ladder) is solved row by row while that factor stays sparse, and
// otherwise its tree is solved and the loops are left to the iterations.
//
// A joint that pulls a body resists the body's turning (the force turns with
// it): a light link pulled taut between heavy ones, turned as if it were
// free, turns too far each step and at a large step whips its group apart.
// The solve turns each body with the stiffness its joints had in the step
// before added to its inertia.
//
// A group at rest under a steady load takes the last step's impulses while
// they still hold it, without a new factor; a group held exactly with
// nothing else acting on its bodies leaves the iterations nothing to do, and
// they pass it by.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

namespace kit
{

class ConstraintSolver final : public btSequentialImpulseConstraintSolver
{
public:
    // How each group of locked rows is solved. Bodies is the one the scene
    // uses; DenseRows, the solve the kit had before (a dense factor of each
    // group of up to 120 rows, larger ones left to the iterations), is kept for
    // the benchmark that holds small groups to its cost.
    enum class Method
    {
        Bodies,
        DenseRows,
    };
    void setMethod(Method method) { m_Method = method; }

protected:
    btScalar solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                                               btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                                               btIDebugDraw* debugDrawer) override;
    btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies, const btContactSolverInfo& info) override;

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
    const btMatrix3x3& turnPerTorque(int body);
    void measureStiffness(const btContactSolverInfo& info);
    int root(int body);
    // True when the group was solved (its rows held exactly marked in m_Held).
    bool solveJointGroup(const std::vector<int>& rows);
    void spareIterations(size_t groups);
    // A group's impulses of the last step, kept for the next.
    struct HeldGroup
    {
        const void* first = nullptr;    // the joints of its first and last rows
        const void* last = nullptr;
        size_t rows = 0;
        std::vector<double> impulses;    // empty: not held exactly
    };
    // A group with many loops that the rows cannot solve sparsely: the tree
    // alone. Known again by its shape.
    struct DenseGroup
    {
        size_t rows = 0, joints = 0, bodies = 0, loopRows = 0;

        bool same(const DenseGroup& other) const
        {
            return rows == other.rows && joints == other.joints && bodies == other.bodies && loopRows == other.loopRows;
        }
    };
    // What the solve keeps of a group from one step to the next, by the place
    // in the world of its first body (a body is in one group at a time), so
    // that every group of a scene keeps its own however many there are: a
    // level's still scenery of many groups is held as one group alone is.
    struct KeptGroup
    {
        const btCollisionObject* body = nullptr;
        HeldGroup held;
        DenseGroup dense;
        bool denseKnown = false;
    };
    KeptGroup* keptGroup(const std::vector<int>& rows);
    HeldGroup& heldGroup(KeptGroup& kept, const std::vector<int>& rows);
    bool stillHeld(const std::vector<int>& rows, const std::vector<double>& impulses);
    void gatherDelta(const std::vector<int>& rows, const std::vector<double>& impulses);
    void gatherJoints(const std::vector<int>& rows);
    void measureRows(const std::vector<int>& rows);
    double rowSoftness(size_t k) const;
    double rowTarget(size_t k, double softness);

    // By bodies.
    void buildTree();
    void factorTree(const std::vector<int>& rows);
    void solveTree(const std::vector<int>& rows, bool rowsAsked);
    void solveLoops(const std::vector<int>& rows);
    bool solveByBodies(const std::vector<int>& rows, bool withLoops);

    DenseGroup shape() const;

    // By rows.
    bool orderJoints(size_t rowCount);
    bool factor(const std::vector<int>& rows);
    bool solve();
    bool solveDense(const std::vector<int>& rows);

    Method m_Method = Method::Bodies;

    // Scratch kept between steps: a steady step allocates nothing.
    std::vector<int> m_Rows;
    std::vector<Side> m_Sides;     // two per locked row
    std::vector<int> m_Parent;     // union-find over the solver's bodies
    std::vector<int> m_GroupOf;
    std::vector<std::vector<int>> m_Groups;
    // Which rows of the pool the solve held exactly, and which solver bodies
    // other rows act on.
    std::vector<char> m_Held, m_BodyBusy;
    // Inertia each body's joints add to it (see turnPerTorque), by the
    // body's place in the world, from the step before; and the inverse
    // inertia the solve turns each solver body with.
    struct Stiffness
    {
        const btCollisionObject* body = nullptr;
        btScalar added = 0;
        unsigned serial = 0;    // the solve that measured it
    };
    std::vector<Stiffness> m_Stiffness;
    unsigned m_StiffnessSerial = 0;
    std::vector<btMatrix3x3> m_BodyTurn;
    std::vector<char> m_BodyTurnKnown;

    // One group's joints (runs of rows on the same bodies) and bodies.
    std::vector<int> m_JointStart;                 // first row of each joint, and the end
    std::vector<std::array<int, 2>> m_JointBodies; // body slots, -1 for none
    std::vector<int> m_BodySlot;                   // solver body to slot, -1 outside the group
    std::vector<int> m_GroupBodies;                // slot to solver body
    std::vector<int> m_BodyRows;                   // rows at each slot
    std::vector<int> m_BodyJointStart, m_BodyJoints, m_Next;

    // Each row's right side (the velocity it asks for, as the iterations see
    // it), softness, own weight (its diagonal: what a unit impulse does to it)
    // and the impulse found, by row of the group.
    std::vector<double> m_RowRight, m_RowSoftness, m_RowWeight, m_Impulse;
    // Each row's two sides as doubles, 6 each: its Jacobian and the velocity
    // change per unit impulse (zero on the world).
    std::vector<double> m_Jacobian, m_Step;

    // The tree: bodies in breadth-first order from the world (or from the body
    // with the most joints); each body's joint towards the root (-1 at a root)
    // and, per joint, the side of its rows on the body further out (-1 for a
    // joint that closes a loop).
    std::vector<int> m_TreeOrder, m_ParentJoint, m_ChildSide, m_LoopJoints;
    size_t m_TreeRows = 0, m_LoopRows = 0;
    std::vector<KeptGroup> m_Kept;
    // Per solver body, what the group's impulses change in its velocity;
    // zero between uses.
    std::vector<double> m_BodyDelta;
    std::vector<int> m_DeltaBodies;      // the bodies with values there
    std::vector<char> m_DeltaTouched;    // by solver body: listed there

    // The tree's factor. Per body (6 x 6, by slot): B^-1, B = I + what the
    // joints further out add (plain: B is still the identity); the body's
    // right side f, its share y = B^-1 f and its velocity change x. Per row of
    // a tree joint (by row): G = B^-1 V of the outer body, the row of
    // H = P^-1 J of the inner body, h = P^-1 (the row's right side less what
    // the outer body already does). Per tree joint: P^-1, P = S + J G.
    std::vector<double> m_Body, m_BodyRight, m_BodyShare, m_BodyVelocity;
    std::vector<char> m_BodyPlain;
    std::vector<double> m_G, m_H, m_Share;
    std::vector<int> m_PivotStart;
    std::vector<double> m_JointFactor;

    // The loops' coupling once the tree has taken its share, L D L^T.
    std::vector<int> m_LoopRowList, m_RowJoint;
    std::vector<double> m_Loop, m_LoopWeight, m_LoopRight;
    std::vector<char> m_LoopDependent;

    // By rows: the joints' order.
    std::vector<std::vector<int>> m_Neighbours;
    std::vector<int> m_Merged;
    std::vector<std::pair<int, int>> m_Heap;       // (neighbours, joint)
    std::vector<char> m_Ordered;
    std::vector<int> m_JointOrder;
    std::vector<int> m_Order, m_Place;             // position to row, row to position

    // By rows: the coupling, its factor and the impulses, by position.
    std::vector<int> m_MatrixStart, m_MatrixRow;
    std::vector<double> m_MatrixValue;
    std::vector<int> m_TreeParent, m_Flag, m_Pattern, m_ColumnStart, m_ColumnCount, m_FactorRow;
    std::vector<double> m_FactorValue, m_Pivot, m_Work, m_Right;
    std::vector<char> m_Dependent;

    // The dense solve's coupling.
    std::vector<double> m_Matrix;
};

}  // namespace kit
