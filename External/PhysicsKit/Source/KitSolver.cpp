#include "External/PhysicsKit/Source/KitSolver.h"

#include <cmath>

namespace kit
{

namespace
{

// Groups with more locked rows than this are left to the iterations: the solve
// grows with the cube of the rows, and a scene of many jointed bodies is better
// slightly soft than slow.
constexpr size_t kMostDirectRows = 120;
// A pivot this small against its row's own weight marks a row that repeats others
// (two joints locking the same motion): it gets no impulse of its own.
constexpr double kDependentPivot = 1e-9;

bool movable(const btSolverBody& body)
{
    return body.m_originalBody && !body.m_originalBody->isStaticOrKinematicObject();
}

}  // namespace

btScalar ConstraintSolver::solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                                             int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                                             const btContactSolverInfo& info, btIDebugDraw* debugDrawer)
{
    solveLockedRows();
    return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyIterations(bodies, numBodies, manifolds, numManifolds, constraints,
                                                                                   numConstraints, info, debugDrawer);
}

int ConstraintSolver::root(int body)
{
    while (m_Parent[body] != body) {
        m_Parent[body] = m_Parent[m_Parent[body]];
        body = m_Parent[body];
    }
    return body;
}

void ConstraintSolver::solveLockedRows()
{
    m_Rows.clear();
    for (int i = 0; i < m_tmpSolverNonContactConstraintPool.size(); ++i) {
        const btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[i];
        if (c.m_lowerLimit <= -BT_LARGE_FLOAT && c.m_upperLimit >= BT_LARGE_FLOAT && c.m_jacDiagABInv > 0)
            m_Rows.push_back(i);
    }
    if (m_Rows.empty())
        return;

    const int bodyCount = m_tmpSolverBodyPool.size();
    m_Parent.resize(size_t(bodyCount));
    for (int b = 0; b < bodyCount; ++b)
        m_Parent[size_t(b)] = b;
    m_Sides.resize(2 * m_Rows.size());
    for (size_t k = 0; k < m_Rows.size(); ++k) {
        const btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_Rows[k]];
        const int ids[2] = {c.m_solverBodyIdA, c.m_solverBodyIdB};
        const btVector3* linear[2] = {&c.m_contactNormal1, &c.m_contactNormal2};
        const btVector3* angular[2] = {&c.m_relpos1CrossNormal, &c.m_relpos2CrossNormal};
        const btVector3* angularStep[2] = {&c.m_angularComponentA, &c.m_angularComponentB};
        for (int s = 0; s < 2; ++s) {
            Side& side = m_Sides[2 * k + size_t(s)];
            side.linear = *linear[s];
            side.angular = *angular[s];
            btSolverBody& body = m_tmpSolverBodyPool[ids[s]];
            side.body = movable(body) ? ids[s] : -1;
            if (side.body < 0)
                continue;
            // As the iterations apply an impulse to the body.
            side.linearStep = *linear[s] * body.internalGetInvMass() * body.m_linearFactor;
            side.angularStep = *angularStep[s] * body.internalGetAngularFactor();
        }
        const int a = m_Sides[2 * k].body, b = m_Sides[2 * k + 1].body;
        if (a >= 0 && b >= 0)
            m_Parent[size_t(root(a))] = root(b);
    }

    // The rows of each group of bodies tied together, in pool order.
    m_GroupOf.assign(size_t(bodyCount), -1);
    size_t groups = 0;
    for (size_t k = 0; k < m_Rows.size(); ++k) {
        const int body = m_Sides[2 * k].body >= 0 ? m_Sides[2 * k].body : m_Sides[2 * k + 1].body;
        if (body < 0)
            continue;
        int& group = m_GroupOf[size_t(root(body))];
        if (group < 0) {
            group = int(groups++);
            if (m_Groups.size() < groups)
                m_Groups.emplace_back();
            m_Groups[size_t(group)].clear();
        }
        m_Groups[size_t(group)].push_back(int(k));
    }
    for (size_t g = 0; g < groups; ++g)
        if (m_Groups[g].size() <= kMostDirectRows)
            solveGroup(m_Groups[g]);
}

// Finds the impulses that leave every row of the group where the iterations
// would converge to (J dv + cfm / D x = rhs / D on each row, D the row's
// inverse effective mass), by a Cholesky factorisation of the rows' coupling.
void ConstraintSolver::solveGroup(const std::vector<int>& rows)
{
    const size_t n = rows.size();
    m_Matrix.assign(n * n, 0.0);
    m_Right.assign(n, 0.0);
    m_Dependent.assign(n, 0);
    for (size_t j = 0; j < n; ++j) {
        const size_t kj = size_t(rows[j]);
        const btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_Rows[kj]];
        const double softness = double(c.m_cfm) / double(c.m_jacDiagABInv);
        double velocity = 0;
        for (int sj = 0; sj < 2; ++sj) {
            const Side& side = m_Sides[2 * kj + size_t(sj)];
            if (side.body < 0)
                continue;
            btSolverBody& body = m_tmpSolverBodyPool[side.body];
            velocity += double(side.linear.dot(body.internalGetDeltaLinearVelocity())) +
                        double(side.angular.dot(body.internalGetDeltaAngularVelocity()));
            for (size_t i = 0; i <= j; ++i) {
                const size_t ki = size_t(rows[i]);
                for (int si = 0; si < 2; ++si) {
                    const Side& other = m_Sides[2 * ki + size_t(si)];
                    if (other.body == side.body)
                        m_Matrix[j * n + i] += double(side.linear.dot(other.linearStep)) + double(side.angular.dot(other.angularStep));
                }
            }
        }
        m_Matrix[j * n + j] += softness;
        m_Right[j] = double(c.m_rhs) / double(c.m_jacDiagABInv) - velocity - softness * double(c.m_appliedImpulse);
    }

    // L in the lower triangle, in place.
    for (size_t k = 0; k < n; ++k) {
        double pivot = m_Matrix[k * n + k];
        const double weight = pivot;
        for (size_t m = 0; m < k; ++m)
            pivot -= m_Matrix[k * n + m] * m_Matrix[k * n + m];
        if (!(pivot > kDependentPivot * weight)) {
            m_Dependent[k] = 1;
            for (size_t r = k; r < n; ++r)
                m_Matrix[r * n + k] = 0;
            continue;
        }
        const double diagonal = std::sqrt(pivot);
        m_Matrix[k * n + k] = diagonal;
        for (size_t r = k + 1; r < n; ++r) {
            double value = m_Matrix[r * n + k];
            for (size_t m = 0; m < k; ++m)
                value -= m_Matrix[r * n + m] * m_Matrix[k * n + m];
            m_Matrix[r * n + k] = value / diagonal;
        }
    }
    for (size_t k = 0; k < n; ++k) {
        if (m_Dependent[k]) {
            m_Right[k] = 0;
            continue;
        }
        double value = m_Right[k];
        for (size_t m = 0; m < k; ++m)
            value -= m_Matrix[k * n + m] * m_Right[m];
        m_Right[k] = value / m_Matrix[k * n + k];
    }
    for (size_t k = n; k-- > 0;) {
        if (m_Dependent[k])
            continue;
        double value = m_Right[k];
        for (size_t m = k + 1; m < n; ++m)
            value -= m_Matrix[m * n + k] * m_Right[m];
        m_Right[k] = value / m_Matrix[k * n + k];
    }
    for (size_t k = 0; k < n; ++k)
        if (!std::isfinite(m_Right[k]))
            return;    // the iterations alone, as without this solve

    for (size_t j = 0; j < n; ++j) {
        const size_t kj = size_t(rows[j]);
        btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_Rows[kj]];
        const btScalar impulse = btScalar(m_Right[j]);
        c.m_appliedImpulse = c.m_appliedImpulse + impulse;
        const int ids[2] = {c.m_solverBodyIdA, c.m_solverBodyIdB};
        const btVector3* linear[2] = {&c.m_contactNormal1, &c.m_contactNormal2};
        const btVector3* angularStep[2] = {&c.m_angularComponentA, &c.m_angularComponentB};
        for (int s = 0; s < 2; ++s) {
            btSolverBody& body = m_tmpSolverBodyPool[ids[s]];
            body.internalApplyImpulse(*linear[s] * body.internalGetInvMass(), *angularStep[s], impulse);
        }
    }
}

}  // namespace kit
