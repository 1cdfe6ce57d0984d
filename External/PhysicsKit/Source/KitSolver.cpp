#include "External/PhysicsKit/Source/KitSolver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace kit
{

namespace
{

// A group of up to this many locked rows is solved exactly whatever its shape.
// A larger one is solved exactly while its factor stays sparse (a chain, a
// tree, a net): at most this many entries a row on average. A group where most
// rows meet most others (many bodies welded to one hub) would cost the cube of
// its rows, and is better left slightly soft to the iterations than slow.
constexpr size_t kMostDirectRows = 120;
constexpr double kMostFactorEntriesPerRow = 64;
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
    if (m_BodySlot.size() != size_t(bodyCount))
        m_BodySlot.assign(size_t(bodyCount), -1);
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
        solveGroup(m_Groups[g]);
}

// Finds the impulses that leave every row of the group where the iterations
// would converge to (J dv + cfm / D x = rhs / D on each row, D the row's
// inverse effective mass), by an L D L^T factorisation of the rows' coupling.
// Two rows meet only through a body they share, so the coupling is sparse:
// a band along a chain, and along a tree a factor that fills nothing when the
// leaves go first. The rows are ordered joint by joint, the joint with the
// fewest neighbours left first, so that the cost grows with the rows rather
// than with their cube.
void ConstraintSolver::solveGroup(const std::vector<int>& rows)
{
    gatherJoints(rows);
    const bool solved = orderJoints(rows.size()) && factor(rows) && solve();
    for (int b : m_GroupBodies)
        m_BodySlot[size_t(b)] = -1;
    if (!solved)
        return;    // the iterations alone, as without this solve

    for (size_t k = 0; k < rows.size(); ++k) {
        const size_t kj = size_t(rows[size_t(m_Order[k])]);
        btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_Rows[kj]];
        const btScalar impulse = btScalar(m_Right[k]);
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

// Joins the group's rows into joints (runs of rows on the same two bodies) and
// lists the joints at each movable body of the group.
void ConstraintSolver::gatherJoints(const std::vector<int>& rows)
{
    const size_t n = rows.size();
    auto bodyOf = [this, &rows](size_t j, int s) { return m_Sides[2 * size_t(rows[j]) + size_t(s)].body; };
    m_JointStart.clear();
    m_JointBodies.clear();
    m_GroupBodies.clear();
    m_BodyRows.clear();
    for (size_t j = 0; j < n; ++j) {
        const int a = bodyOf(j, 0), b = bodyOf(j, 1);
        if (j == 0 || a != bodyOf(j - 1, 0) || b != bodyOf(j - 1, 1)) {
            m_JointStart.push_back(int(j));
            std::array<int, 2> slots = {-1, -1};
            for (int s = 0; s < 2; ++s) {
                const int body = s == 0 ? a : b;
                if (body < 0 || (s == 1 && body == a))
                    continue;
                int& slot = m_BodySlot[size_t(body)];
                if (slot < 0) {
                    slot = int(m_GroupBodies.size());
                    m_GroupBodies.push_back(body);
                    m_BodyRows.push_back(0);
                }
                slots[size_t(s)] = slot;
            }
            m_JointBodies.push_back(slots);
        }
        for (int slot : m_JointBodies.back())
            if (slot >= 0)
                ++m_BodyRows[size_t(slot)];
    }
    m_JointStart.push_back(int(n));

    const size_t bodies = m_GroupBodies.size();
    m_BodyJointStart.assign(bodies + 1, 0);
    for (const std::array<int, 2>& slots : m_JointBodies)
        for (int slot : slots)
            if (slot >= 0)
                ++m_BodyJointStart[size_t(slot) + 1];
    for (size_t b = 0; b < bodies; ++b)
        m_BodyJointStart[b + 1] += m_BodyJointStart[b];
    m_BodyJoints.resize(size_t(m_BodyJointStart[bodies]));
    m_Next.assign(m_BodyJointStart.begin(), m_BodyJointStart.end() - 1);
    for (size_t v = 0; v < m_JointBodies.size(); ++v)
        for (int slot : m_JointBodies[v])
            if (slot >= 0)
                m_BodyJoints[size_t(m_Next[size_t(slot)]++)] = int(v);
}

// Orders the joints, fewest neighbours first on the joints' graph as the
// factor fills it (the neighbours of an ordered joint become neighbours of
// each other), and lists the rows in that order: m_Order (position to row)
// and m_Place (row to position). False when the factor would be too large to
// be worth it.
bool ConstraintSolver::orderJoints(size_t n)
{
    const double most = std::max(double(kMostDirectRows * (kMostDirectRows + 1) / 2), kMostFactorEntriesPerRow * double(n));
    const bool bounded = n > kMostDirectRows;
    // Every pair of rows at one body is an entry of the coupling, whatever the order.
    double entries = 0;
    for (int count : m_BodyRows)
        entries += 0.5 * double(count) * double(count);
    if (bounded && entries > most)
        return false;

    const size_t joints = m_JointBodies.size();
    auto rowsOf = [this](int v) { return double(m_JointStart[size_t(v) + 1] - m_JointStart[size_t(v)]); };
    if (m_Neighbours.size() < joints)
        m_Neighbours.resize(joints);
    m_Heap.clear();
    for (size_t v = 0; v < joints; ++v) {
        std::vector<int>& list = m_Neighbours[v];
        list.clear();
        for (int slot : m_JointBodies[v])
            if (slot >= 0)
                for (int p = m_BodyJointStart[size_t(slot)]; p < m_BodyJointStart[size_t(slot) + 1]; ++p)
                    if (m_BodyJoints[size_t(p)] != int(v))
                        list.push_back(m_BodyJoints[size_t(p)]);
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        m_Heap.emplace_back(int(list.size()), int(v));
    }
    const auto later = std::greater<std::pair<int, int>>();
    std::make_heap(m_Heap.begin(), m_Heap.end(), later);
    m_Ordered.assign(joints, 0);
    m_JointOrder.clear();
    double fill = 0;
    while (!m_Heap.empty()) {
        std::pop_heap(m_Heap.begin(), m_Heap.end(), later);
        // Named apart rather than bound as a pair: the lambda below captures
        // v, which clang 14 refuses for a structured binding.
        const int degree = m_Heap.back().first;
        const int v = m_Heap.back().second;
        m_Heap.pop_back();
        if (m_Ordered[size_t(v)] || size_t(degree) != m_Neighbours[size_t(v)].size())
            continue;    // ordered already, or queued again since
        m_Ordered[size_t(v)] = 1;
        m_JointOrder.push_back(v);
        const std::vector<int>& around = m_Neighbours[size_t(v)];
        double rowsAround = 0;
        for (int u : around) {
            rowsAround += rowsOf(u);
            // u loses v and meets the rest of v's neighbours.
            m_Merged.clear();
            std::set_union(m_Neighbours[size_t(u)].begin(), m_Neighbours[size_t(u)].end(), around.begin(), around.end(),
                           std::back_inserter(m_Merged));
            m_Merged.erase(std::remove_if(m_Merged.begin(), m_Merged.end(), [u, v](int w) { return w == u || w == v; }), m_Merged.end());
            m_Neighbours[size_t(u)].swap(m_Merged);
            m_Heap.emplace_back(int(m_Neighbours[size_t(u)].size()), u);
            std::push_heap(m_Heap.begin(), m_Heap.end(), later);
        }
        fill += rowsOf(v) * (0.5 * (rowsOf(v) + 1) + rowsAround);
        if (bounded && fill > most)
            return false;
    }

    m_Order.clear();
    m_Place.resize(n);
    for (int v : m_JointOrder)
        for (int j = m_JointStart[size_t(v)]; j < m_JointStart[size_t(v) + 1]; ++j) {
            m_Place[size_t(j)] = int(m_Order.size());
            m_Order.push_back(j);
        }
    return true;
}

// The coupling of the rows in their order (its upper triangle by columns:
// each position's entries with the positions before it and itself) and its
// L D L^T factor, L by columns. A pivot that vanishes against its row's own
// weight marks a dependent row: its column of L stays empty and it gets no
// impulse. False when nothing finite comes out.
bool ConstraintSolver::factor(const std::vector<int>& rows)
{
    const size_t n = rows.size();
    m_MatrixStart.assign(n + 1, 0);
    m_MatrixRow.clear();
    m_MatrixValue.clear();
    m_Right.assign(n, 0.0);
    for (size_t k = 0; k < n; ++k) {
        const size_t kj = size_t(rows[size_t(m_Order[k])]);
        const btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_Rows[kj]];
        const double softness = double(c.m_cfm) / double(c.m_jacDiagABInv);
        double velocity = 0;
        m_MatrixRow.push_back(int(k));
        m_MatrixValue.push_back(softness);
        for (int sj = 0; sj < 2; ++sj) {
            const Side& side = m_Sides[2 * kj + size_t(sj)];
            if (side.body < 0)
                continue;
            btSolverBody& body = m_tmpSolverBodyPool[side.body];
            velocity += double(side.linear.dot(body.internalGetDeltaLinearVelocity())) +
                        double(side.angular.dot(body.internalGetDeltaAngularVelocity()));
            const int slot = m_BodySlot[size_t(side.body)];
            for (int p = m_BodyJointStart[size_t(slot)]; p < m_BodyJointStart[size_t(slot) + 1]; ++p) {
                const int u = m_BodyJoints[size_t(p)];
                for (int i = m_JointStart[size_t(u)]; i < m_JointStart[size_t(u) + 1]; ++i) {
                    if (size_t(m_Place[size_t(i)]) > k)
                        continue;
                    const size_t ki = size_t(rows[size_t(i)]);
                    double value = 0;
                    for (int si = 0; si < 2; ++si) {
                        const Side& other = m_Sides[2 * ki + size_t(si)];
                        if (other.body == side.body)
                            value += double(side.linear.dot(other.linearStep)) + double(side.angular.dot(other.angularStep));
                    }
                    m_MatrixRow.push_back(m_Place[size_t(i)]);
                    m_MatrixValue.push_back(value);
                }
            }
        }
        m_MatrixStart[k + 1] = int(m_MatrixRow.size());
        m_Right[k] = double(c.m_rhs) / double(c.m_jacDiagABInv) - velocity - softness * double(c.m_appliedImpulse);
    }

    // Where L fills: the elimination tree and each column's count.
    m_TreeParent.assign(n, -1);
    m_Flag.assign(n, -1);
    m_ColumnCount.assign(n, 0);
    for (size_t k = 0; k < n; ++k) {
        m_Flag[k] = int(k);
        for (int p = m_MatrixStart[k]; p < m_MatrixStart[k + 1]; ++p)
            for (int i = m_MatrixRow[size_t(p)]; m_Flag[size_t(i)] != int(k); i = m_TreeParent[size_t(i)]) {
                if (m_TreeParent[size_t(i)] < 0)
                    m_TreeParent[size_t(i)] = int(k);
                ++m_ColumnCount[size_t(i)];
                m_Flag[size_t(i)] = int(k);
            }
    }
    m_ColumnStart.assign(n + 1, 0);
    for (size_t k = 0; k < n; ++k)
        m_ColumnStart[k + 1] = m_ColumnStart[k] + m_ColumnCount[k];
    m_FactorRow.resize(size_t(m_ColumnStart[n]));
    m_FactorValue.resize(size_t(m_ColumnStart[n]));

    // Row by row: row k of L solves against the rows above it that the
    // elimination tree reaches from row k's entries.
    m_Flag.assign(n, -1);
    m_Work.assign(n, 0.0);
    m_Pattern.resize(n);
    m_Pivot.assign(n, 0.0);
    m_Dependent.assign(n, 0);
    for (size_t k = 0; k < n; ++k) {
        size_t top = n;
        m_Flag[k] = int(k);
        m_ColumnCount[k] = 0;
        for (int p = m_MatrixStart[k]; p < m_MatrixStart[k + 1]; ++p) {
            int i = m_MatrixRow[size_t(p)];
            m_Work[size_t(i)] += m_MatrixValue[size_t(p)];
            size_t length = 0;
            for (; m_Flag[size_t(i)] != int(k); i = m_TreeParent[size_t(i)]) {
                m_Pattern[length++] = i;
                m_Flag[size_t(i)] = int(k);
            }
            while (length > 0)
                m_Pattern[--top] = m_Pattern[--length];
        }
        double pivot = m_Work[k];
        const double weight = pivot;
        m_Work[k] = 0;
        for (; top < n; ++top) {
            const size_t i = size_t(m_Pattern[top]);
            const double y = m_Work[i];
            m_Work[i] = 0;
            const int end = m_ColumnStart[i] + m_ColumnCount[i];
            for (int p = m_ColumnStart[i]; p < end; ++p)
                m_Work[size_t(m_FactorRow[size_t(p)])] -= m_FactorValue[size_t(p)] * y;
            const double l = m_Dependent[i] ? 0.0 : y / m_Pivot[i];
            pivot -= l * y;
            m_FactorRow[size_t(end)] = int(k);
            m_FactorValue[size_t(end)] = l;
            ++m_ColumnCount[i];
        }
        if (!(pivot > kDependentPivot * weight))
            m_Dependent[k] = 1;
        else
            m_Pivot[k] = pivot;
    }
    return true;
}

// The impulses, in m_Right by position: L z = b, then D, then L^T.
bool ConstraintSolver::solve()
{
    const size_t n = m_Right.size();
    std::vector<double>& x = m_Right;
    for (size_t j = 0; j < n; ++j) {
        if (m_Dependent[j])
            x[j] = 0;
        for (int p = m_ColumnStart[j]; p < m_ColumnStart[j + 1]; ++p)
            x[size_t(m_FactorRow[size_t(p)])] -= m_FactorValue[size_t(p)] * x[j];
    }
    for (size_t j = 0; j < n; ++j)
        x[j] = m_Dependent[j] ? 0.0 : x[j] / m_Pivot[j];
    for (size_t j = n; j-- > 0;)
        for (int p = m_ColumnStart[j]; p < m_ColumnStart[j + 1]; ++p)
            x[j] -= m_FactorValue[size_t(p)] * x[size_t(m_FactorRow[size_t(p)])];
    for (size_t k = 0; k < n; ++k)
        if (!std::isfinite(x[k]))
            return false;
    return true;
}

}  // namespace kit
