#include "External/PhysicsKit/Source/KitSolver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace kit
{

namespace
{

// By rows (a group with many loops): a group of up to this many locked rows
// is solved exactly whatever its shape. A larger one is solved exactly while
// its factor stays a narrow band (a ladder: about 19 entries a row), at most
// this many entries a row on average: a row costs about the square of its
// entries, so a band costs about what the tree does and a sheet or a net
// many times that.
constexpr size_t kMostDirectRows = 120;
constexpr double kMostFactorEntriesPerRow = 24;
// A small group (up to five welds) costs less by a dense factor of all its
// rows than by the tree's bookkeeping.
constexpr size_t kMostDenseRows = 30;
// A pivot this small against its row's own weight marks a row that repeats others
// (two joints locking the same motion): it gets no impulse of its own.
constexpr double kDependentPivot = 1e-9;
// By bodies: the rows of joints that close loops cost one pass over the tree
// each, and then a dense factor of their own. They are solved so while there
// are at most this many of them and those passes (loop rows times the tree's
// rows) stay within what ten passes over a 100-link chain cost.
constexpr size_t kMostLoopRows = 120;
constexpr size_t kMostLoopWork = 6000;
// A group that the last step's impulses hold within this (a velocity along
// each row, in m/s or rad/s) is held by them again.
constexpr double kStillVelocity = 1e-5;

bool movable(const btSolverBody& body)
{
    return body.m_originalBody && !body.m_originalBody->isStaticOrKinematicObject();
}

// A row's side as six numbers: its Jacobian on the body (linear, angular), or
// the body's velocity change per unit impulse.
void load(double* out, const btVector3& linear, const btVector3& angular)
{
    for (int i = 0; i < 3; ++i) {
        out[i] = double(linear[i]);
        out[3 + i] = double(angular[i]);
    }
}

double dot6(const double* a, const double* b)
{
    double sum = 0;
    for (int i = 0; i < 6; ++i)
        sum += a[i] * b[i];
    return sum;
}

// A body's 6 x 6 matrix (row-major) into its inverse, by Gauss-Jordan with
// partial pivoting. It is the identity plus the product of two positive
// semi-definite matrices, so no pivot vanishes; a NaN that comes in goes out
// and is caught at the end.
void invertBody(double* matrix)
{
    double a[36], b[36] = {};
    std::copy_n(matrix, 36, a);
    for (int i = 0; i < 6; ++i)
        b[7 * i] = 1;
    for (int k = 0; k < 6; ++k) {
        int best = k;
        for (int i = k + 1; i < 6; ++i)
            if (std::fabs(a[i * 6 + k]) > std::fabs(a[best * 6 + k]))
                best = i;
        if (best != k)
            for (int c = 0; c < 6; ++c) {
                std::swap(a[k * 6 + c], a[best * 6 + c]);
                std::swap(b[k * 6 + c], b[best * 6 + c]);
            }
        const double inverse = 1.0 / a[k * 6 + k];
        for (int c = 0; c < 6; ++c) {
            a[k * 6 + c] *= inverse;
            b[k * 6 + c] *= inverse;
        }
        for (int i = 0; i < 6; ++i) {
            const double f = a[i * 6 + k];
            if (i == k || f == 0)
                continue;
            for (int c = 0; c < 6; ++c) {
                a[i * 6 + c] -= f * a[k * 6 + c];
                b[i * 6 + c] -= f * b[k * 6 + c];
            }
        }
    }
    std::copy_n(b, 36, matrix);
}

// y = a x for a 6 x 6 matrix.
void multiplyBody(const double* a, const double* x, double* y)
{
    double in[6], out[6];
    std::copy_n(x, 6, in);
    for (int i = 0; i < 6; ++i) {
        double sum = 0;
        for (int c = 0; c < 6; ++c)
            sum += a[i * 6 + c] * in[c];
        out[i] = sum;
    }
    std::copy_n(out, 6, y);
}

// A symmetric n x n matrix (row-major, its lower triangle read) into L D L^T
// in place: L below the diagonal, D on it. A pivot that vanishes against its
// row's own weight marks a dependent row: its column of L stays empty and
// the solve gives it nothing.
void factorSymmetric(double* a, size_t n, const double* weight, char* dependent)
{
    for (size_t k = 0; k < n; ++k) {
        double pivot = a[k * n + k];
        for (size_t m = 0; m < k; ++m)
            pivot -= a[k * n + m] * a[k * n + m] * a[m * n + m];
        dependent[k] = !(pivot > kDependentPivot * weight[k]);
        a[k * n + k] = pivot;
        for (size_t i = k + 1; i < n; ++i) {
            if (dependent[k]) {
                a[i * n + k] = 0;
                continue;
            }
            double value = a[i * n + k];
            for (size_t m = 0; m < k; ++m)
                value -= a[i * n + m] * a[k * n + m] * a[m * n + m];
            a[i * n + k] = value / pivot;
        }
    }
}

void solveSymmetric(const double* a, size_t n, const char* dependent, double* x)
{
    for (size_t k = 1; k < n; ++k)
        for (size_t m = 0; m < k; ++m)
            x[k] -= a[k * n + m] * x[m];
    for (size_t k = 0; k < n; ++k)
        x[k] = dependent[k] ? 0.0 : x[k] / a[k * n + k];
    for (size_t k = n; k-- > 0;)
        for (size_t i = k + 1; i < n; ++i)
            x[k] -= a[i * n + k] * x[i];
}

// The inverse of a symmetric n x n matrix from its L D L^T factor, dependent
// rows and columns left empty, into out (n x n, full): L^-T D^-1 L^-1, with
// L^-1 (unit lower triangular) built in out's lower triangle first.
void invertSymmetric(const double* factor, size_t n, const char* dependent, double* out)
{
    for (size_t j = 0; j < n; ++j)
        for (size_t i = j + 1; i < n; ++i) {
            double sum = factor[i * n + j];
            for (size_t k = j + 1; k < i; ++k)
                sum += factor[i * n + k] * out[k * n + j];
            out[i * n + j] = -sum;
        }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j <= i; ++j) {
            double sum = 0;
            for (size_t k = i; k < n; ++k) {
                if (dependent[k])
                    continue;
                const double li = k == i ? 1.0 : out[k * n + i], lj = k == j ? 1.0 : out[k * n + j];
                sum += li * lj / factor[k * n + k];
            }
            out[j * n + i] = sum;    // the upper triangle first: the lower still holds L^-1
        }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < i; ++j)
            out[i * n + j] = out[j * n + i];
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

btScalar ConstraintSolver::solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies, const btContactSolverInfo& info)
{
    if (!m_Rows.empty())
        measureStiffness(info);
    return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, numBodies, info);
}

// A joint that pulls or twists a body resists the body's turning: the joint
// turns with it, and its force with it. The solve takes that stiffness from
// the last step's forces as inertia added about every axis (the step squared
// times the stiffness: what holds the turning implicit). Without it a light
// link between heavy ones, pulled taut, turns further each step than the
// turn it is corrected for, and at a large step the chain whips apart.
const btMatrix3x3& ConstraintSolver::turnPerTorque(int id)
{
    btMatrix3x3& turn = m_BodyTurn[size_t(id)];
    if (m_BodyTurnKnown[size_t(id)])
        return turn;
    m_BodyTurnKnown[size_t(id)] = 1;
    const btRigidBody& body = *m_tmpSolverBodyPool[id].m_originalBody;
    const int index = body.getWorldArrayIndex();
    const btScalar added = index >= 0 && size_t(index) < m_Stiffness.size() && m_Stiffness[size_t(index)].body == &body
                               ? m_Stiffness[size_t(index)].added
                               : btScalar(0);
    if (!(added > 0)) {
        turn = body.getInvInertiaTensorWorld();
        return turn;
    }
    btVector3 inverse = body.getInvInertiaDiagLocal();
    for (int i = 0; i < 3; ++i)
        inverse[i] = inverse[i] / (1 + added * inverse[i]);
    const btMatrix3x3& basis = body.getWorldTransform().getBasis();
    turn = basis.scaled(inverse) * basis.transpose();
    return turn;
}

// Each body's stiffness from its joints after the step: per joint, the force
// on it times the arm it pulls at, and the torque it twists with.
void ConstraintSolver::measureStiffness(const btContactSolverInfo& info)
{
    ++m_StiffnessSerial;    // a step may solve its islands in several calls
    const double step = double(info.m_timeStep);
    size_t k = 0;
    while (k < m_Rows.size()) {
        const btSolverConstraint& first = m_tmpSolverNonContactConstraintPool[m_Rows[k]];
        double pull = 0, arm[2] = {0, 0}, twist = 0;
        size_t end = k;
        for (; end < m_Rows.size(); ++end) {
            const btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_Rows[end]];
            if (c.m_originalContactPoint != first.m_originalContactPoint)
                break;
            const double impulse = double(c.m_appliedImpulse);
            if (c.m_contactNormal1.fuzzyZero() && c.m_contactNormal2.fuzzyZero()) {
                twist += impulse * impulse;
                continue;
            }
            pull += impulse * impulse;
            // Over three rows across each other, the arm's square twice.
            arm[0] += 0.5 * double(c.m_relpos1CrossNormal.length2());
            arm[1] += 0.5 * double(c.m_relpos2CrossNormal.length2());
        }
        for (int s = 0; s < 2; ++s) {
            const Side& side = m_Sides[2 * k + size_t(s)];
            if (side.body < 0)
                continue;
            const btRigidBody* body = m_tmpSolverBodyPool[side.body].m_originalBody;
            const int index = body->getWorldArrayIndex();
            if (index < 0)
                continue;
            if (m_Stiffness.size() <= size_t(index))
                m_Stiffness.resize(size_t(index) + 1);
            Stiffness& known = m_Stiffness[size_t(index)];
            if (known.body != body || known.serial != m_StiffnessSerial)
                known = {body, 0, m_StiffnessSerial};
            known.added += btScalar(step * (std::sqrt(pull * arm[s]) + std::sqrt(twist)));
        }
        k = end;
    }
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
    m_BodyTurn.resize(size_t(bodyCount));
    m_BodyTurnKnown.assign(size_t(bodyCount), 0);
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
        for (int s = 0; s < 2; ++s) {
            Side& side = m_Sides[2 * k + size_t(s)];
            side.linear = *linear[s];
            side.angular = *angular[s];
            btSolverBody& body = m_tmpSolverBodyPool[ids[s]];
            side.body = movable(body) ? ids[s] : -1;
            if (side.body < 0)
                continue;
            // As the iterations apply an impulse to the body, but turning it
            // against its joints' stiffness too.
            side.linearStep = *linear[s] * body.internalGetInvMass() * body.m_linearFactor;
            side.angularStep = turnPerTorque(ids[s]) * *angular[s] * body.m_originalBody->getAngularFactor() * body.internalGetAngularFactor();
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
    m_Held.assign(size_t(m_tmpSolverNonContactConstraintPool.size()), 0);
    bool anyHeld = false;
    for (size_t g = 0; g < groups; ++g)
        anyHeld = solveJointGroup(m_Groups[g]) || anyHeld;
    if (anyHeld)
        spareIterations(groups);
}

// A group whose every row the solve held exactly, and whose bodies nothing
// else acts on (a contact, a limit, a motor, a row left to the iterations),
// leaves the iterations nothing to do: they pass its rows by.
void ConstraintSolver::spareIterations(size_t groups)
{
    m_BodyBusy.assign(size_t(m_tmpSolverBodyPool.size()), 0);
    auto busy = [this](const btConstraintArray& pool, const std::vector<char>* held) {
        for (int i = 0; i < pool.size(); ++i)
            if (!held || !(*held)[size_t(i)]) {
                m_BodyBusy[size_t(pool[i].m_solverBodyIdA)] = 1;
                m_BodyBusy[size_t(pool[i].m_solverBodyIdB)] = 1;
            }
    };
    busy(m_tmpSolverContactConstraintPool, nullptr);
    busy(m_tmpSolverContactFrictionConstraintPool, nullptr);
    busy(m_tmpSolverContactRollingFrictionConstraintPool, nullptr);
    busy(m_tmpSolverNonContactConstraintPool, &m_Held);
    for (size_t g = 0; g < groups; ++g) {
        const std::vector<int>& rows = m_Groups[g];
        bool alone = true;
        for (size_t j = 0; alone && j < rows.size(); ++j) {
            alone = m_Held[size_t(m_Rows[size_t(rows[j])])] != 0;
            for (int s = 0; s < 2; ++s) {
                const int body = m_Sides[2 * size_t(rows[j]) + size_t(s)].body;
                alone = alone && !(body >= 0 && m_BodyBusy[size_t(body)]);
            }
        }
        if (!alone)
            continue;
        for (int k : rows)
            m_tmpSolverNonContactConstraintPool[m_Rows[size_t(k)]].m_overrideNumSolverIterations = 0;
    }
}

// Finds the impulses that leave every row of the group where the iterations
// would converge to (J dv + cfm / D x = rhs / D on each row, D the row's
// inverse effective mass), and applies them.
bool ConstraintSolver::solveJointGroup(const std::vector<int>& rows)
{
    const size_t n = rows.size();
    m_Impulse.assign(n, 0.0);
    bool solved = false, exact = true;
    if (m_BodyDelta.size() < 6 * size_t(m_tmpSolverBodyPool.size())) {
        m_BodyDelta.assign(6 * size_t(m_tmpSolverBodyPool.size()), 0.0);
        m_DeltaTouched.assign(size_t(m_tmpSolverBodyPool.size()), 0);
    }
    KeptGroup* kept = m_Method == Method::Bodies ? keptGroup(rows) : nullptr;
    HeldGroup* held = kept ? &heldGroup(*kept, rows) : nullptr;
    const bool still = held && held->impulses.size() == n && stillHeld(rows, held->impulses);
    if (still) {
        std::copy(held->impulses.begin(), held->impulses.end(), m_Impulse.begin());
        solved = true;
    } else if (m_Method == Method::DenseRows) {
        solved = n <= kMostDirectRows && solveDense(rows);
    } else if (n <= kMostDenseRows) {
        solved = solveDense(rows);
    } else {
        gatherJoints(rows);
        buildTree();
        const bool loopsSolved = m_LoopRows <= kMostLoopRows && m_LoopRows * m_TreeRows <= kMostLoopWork;
        // Many loops: by rows while that stays sparse, else the tree alone.
        // Ordering a group that turns out too dense costs about what solving
        // it would, so the verdict is kept for the steps after.
        bool ordered = false;
        const DenseGroup form = shape();
        if (!loopsSolved && !(kept && kept->denseKnown && kept->dense.same(form))) {
            ordered = orderJoints(n);
            if (!ordered && kept) {
                kept->dense = form;
                kept->denseKnown = true;
            }
        }
        if (!ordered) {
            measureRows(rows);
            solved = solveByBodies(rows, loopsSolved);
            exact = loopsSolved || m_LoopRows == 0;
        } else if (factor(rows) && solve()) {
            for (size_t k = 0; k < n; ++k)
                m_Impulse[size_t(m_Order[k])] = m_Right[k];
            solved = true;
        }
        for (int b : m_GroupBodies)
            m_BodySlot[size_t(b)] = -1;
    }
    if (held) {
        held->impulses.clear();
        if (solved && exact)
            held->impulses = m_Impulse;
    }
    if (!solved)
        return false;    // the iterations alone, as without this solve

    // Each body's share summed in doubles first: at rest, a hub's welds hand
    // it large turns that cancel, and summed in floats they would leave it
    // turning by their rounding.
    if (!still)
        gatherDelta(rows, m_Impulse);
    for (int body : m_DeltaBodies) {
        double* delta = &m_BodyDelta[6 * size_t(body)];
        btSolverBody& solverBody = m_tmpSolverBodyPool[body];
        solverBody.internalGetDeltaLinearVelocity() += btVector3(btScalar(delta[0]), btScalar(delta[1]), btScalar(delta[2]));
        solverBody.internalGetDeltaAngularVelocity() += btVector3(btScalar(delta[3]), btScalar(delta[4]), btScalar(delta[5]));
        std::fill_n(delta, 6, 0.0);
        m_DeltaTouched[size_t(body)] = 0;
    }
    m_DeltaBodies.clear();
    for (size_t j = 0; j < n; ++j) {
        btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_Rows[size_t(rows[j])]];
        c.m_appliedImpulse = c.m_appliedImpulse + btScalar(m_Impulse[j]);
    }
    // The loops a group leaves to the iterations are not held exactly.
    if (exact)
        for (int k : rows)
            m_Held[size_t(m_Rows[size_t(k)])] = 1;
    return true;
}

// Adds what the impulses (one a row of the group) do to each body into its
// six values of m_BodyDelta, and lists the bodies.
void ConstraintSolver::gatherDelta(const std::vector<int>& rows, const std::vector<double>& impulses)
{
    for (size_t j = 0; j < rows.size(); ++j)
        for (int s = 0; s < 2; ++s) {
            const Side& side = m_Sides[2 * size_t(rows[j]) + size_t(s)];
            if (side.body < 0)
                continue;
            if (!m_DeltaTouched[size_t(side.body)]) {
                m_DeltaTouched[size_t(side.body)] = 1;
                m_DeltaBodies.push_back(side.body);
            }
            double* delta = &m_BodyDelta[6 * size_t(side.body)];
            for (int i = 0; i < 3; ++i) {
                delta[i] += double(side.linearStep[i]) * impulses[j];
                delta[3 + i] += double(side.angularStep[i]) * impulses[j];
            }
        }
}

// What the solve keeps of the group, by the place of its first body in the
// world: made afresh when another body stands there now.
ConstraintSolver::KeptGroup* ConstraintSolver::keptGroup(const std::vector<int>& rows)
{
    const Side* sides = &m_Sides[2 * size_t(rows.front())];
    const btCollisionObject* body = m_tmpSolverBodyPool[sides[0].body >= 0 ? sides[0].body : sides[1].body].m_originalBody;
    const int index = body->getWorldArrayIndex();
    if (index < 0)
        return nullptr;
    if (m_Kept.size() <= size_t(index))
        m_Kept.resize(size_t(index) + 1);
    KeptGroup& kept = m_Kept[size_t(index)];
    if (kept.body != body) {
        kept.body = body;
        kept.held.impulses.clear();
        kept.held.rows = 0;
        kept.denseKnown = false;
    }
    return &kept;
}

// The group's impulses of the last step, while its first and last joints and
// its rows are those it had then.
ConstraintSolver::HeldGroup& ConstraintSolver::heldGroup(KeptGroup& kept, const std::vector<int>& rows)
{
    const void* first = m_tmpSolverNonContactConstraintPool[m_Rows[size_t(rows.front())]].m_originalContactPoint;
    const void* last = m_tmpSolverNonContactConstraintPool[m_Rows[size_t(rows.back())]].m_originalContactPoint;
    HeldGroup& held = kept.held;
    if (held.first != first || held.last != last || held.rows != rows.size()) {
        held.first = first;
        held.last = last;
        held.rows = rows.size();
        held.impulses.clear();
    }
    return held;
}

// Whether the impulses of the last step still hold the group exactly: every
// row's velocity left where the solve would leave it (its error's correction
// included). A group at rest under a steady load is held so step after
// step: it needs no new factor. When it is, what the impulses do to the
// bodies is left in m_BodyDelta.
bool ConstraintSolver::stillHeld(const std::vector<int>& rows, const std::vector<double>& impulses)
{
    gatherDelta(rows, impulses);
    bool still = true;
    for (size_t j = 0; still && j < rows.size(); ++j) {
        const size_t k = size_t(rows[j]);
        const double softness = rowSoftness(k);
        double left = rowTarget(k, softness) - softness * impulses[j];
        for (int s = 0; s < 2; ++s) {
            const Side& side = m_Sides[2 * k + size_t(s)];
            if (side.body < 0)
                continue;
            const double* delta = &m_BodyDelta[6 * size_t(side.body)];
            for (int i = 0; i < 3; ++i)
                left -= double(side.linear[i]) * delta[i] + double(side.angular[i]) * delta[3 + i];
        }
        still = std::fabs(left) <= kStillVelocity;
    }
    if (!still) {
        for (int body : m_DeltaBodies) {
            std::fill_n(&m_BodyDelta[6 * size_t(body)], 6, 0.0);
            m_DeltaTouched[size_t(body)] = 0;
        }
        m_DeltaBodies.clear();
    }
    return still;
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
                if (body < 0)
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
        const std::array<int, 2>& slots = m_JointBodies.back();
        for (int s = 0; s < 2; ++s)
            if (slots[size_t(s)] >= 0 && (s == 0 || slots[1] != slots[0]))
                ++m_BodyRows[size_t(slots[size_t(s)])];
    }
    m_JointStart.push_back(int(n));

    const size_t bodies = m_GroupBodies.size();
    m_BodyJointStart.assign(bodies + 1, 0);
    for (const std::array<int, 2>& slots : m_JointBodies)
        for (int s = 0; s < 2; ++s)
            if (slots[size_t(s)] >= 0 && (s == 0 || slots[1] != slots[0]))
                ++m_BodyJointStart[size_t(slots[size_t(s)]) + 1];
    for (size_t b = 0; b < bodies; ++b)
        m_BodyJointStart[b + 1] += m_BodyJointStart[b];
    m_BodyJoints.resize(size_t(m_BodyJointStart[bodies]));
    m_Next.assign(m_BodyJointStart.begin(), m_BodyJointStart.end() - 1);
    for (size_t v = 0; v < m_JointBodies.size(); ++v) {
        const std::array<int, 2>& slots = m_JointBodies[v];
        for (int s = 0; s < 2; ++s)
            if (slots[size_t(s)] >= 0 && (s == 0 || slots[1] != slots[0]))
                m_BodyJoints[size_t(m_Next[size_t(slots[size_t(s)])]++)] = int(v);
    }
}

// A row's softness in impulse units: what its constraint force mixing adds to
// its own weight.
double ConstraintSolver::rowSoftness(size_t k) const
{
    const btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_Rows[k]];
    return double(c.m_cfm) / double(c.m_jacDiagABInv);
}

// What a row still asks of the exact solve: its target velocity, less what
// the bodies already move along it and the softness's share of the impulse
// it holds.
double ConstraintSolver::rowTarget(size_t k, double softness)
{
    const btSolverConstraint& c = m_tmpSolverNonContactConstraintPool[m_Rows[k]];
    double velocity = 0;
    for (int s = 0; s < 2; ++s) {
        const Side& side = m_Sides[2 * k + size_t(s)];
        if (side.body < 0)
            continue;
        btSolverBody& body = m_tmpSolverBodyPool[side.body];
        velocity += double(side.linear.dot(body.internalGetDeltaLinearVelocity())) +
                    double(side.angular.dot(body.internalGetDeltaAngularVelocity()));
    }
    return double(c.m_rhs) / double(c.m_jacDiagABInv) - velocity - softness * double(c.m_appliedImpulse);
}

// Each row's right side, softness and own weight, as the iterations see them,
// and its sides as doubles.
void ConstraintSolver::measureRows(const std::vector<int>& rows)
{
    const size_t n = rows.size();
    m_RowRight.resize(n);
    m_RowSoftness.resize(n);
    m_RowWeight.resize(n);
    m_Jacobian.assign(12 * n, 0.0);
    m_Step.assign(12 * n, 0.0);
    for (size_t j = 0; j < n; ++j) {
        const size_t kj = size_t(rows[j]);
        const double softness = rowSoftness(kj);
        double weight = softness;
        for (int s = 0; s < 2; ++s) {
            const Side& side = m_Sides[2 * kj + size_t(s)];
            if (side.body < 0)
                continue;
            for (int t = 0; t < 2; ++t) {
                const Side& other = m_Sides[2 * kj + size_t(t)];
                if (other.body == side.body)
                    weight += double(side.linear.dot(other.linearStep)) + double(side.angular.dot(other.angularStep));
            }
            load(&m_Jacobian[12 * j + 6 * size_t(s)], side.linear, side.angular);
            load(&m_Step[12 * j + 6 * size_t(s)], side.linearStep, side.angularStep);
        }
        m_RowSoftness[j] = softness;
        m_RowWeight[j] = weight;
        m_RowRight[j] = rowTarget(kj, softness);
    }
}

// A tree over the group's bodies, breadth first from the world when a joint
// holds the group to it (each body the world holds directly hangs from it),
// else from the body with the most joints, so that the paths stay short. A
// joint to a body the tree has already reached closes a loop.
void ConstraintSolver::buildTree()
{
    const size_t bodies = m_GroupBodies.size(), joints = m_JointBodies.size();
    constexpr int kUnreached = -2, kUnplaced = -2, kLoop = -1;
    m_ParentJoint.assign(bodies, kUnreached);
    m_ChildSide.assign(joints, kUnplaced);
    m_TreeOrder.clear();
    m_LoopJoints.clear();
    m_TreeRows = m_LoopRows = 0;
    auto rowsOf = [this](size_t v) { return size_t(m_JointStart[v + 1] - m_JointStart[v]); };
    auto place = [&](size_t v, int childSide) {
        m_ChildSide[v] = childSide;
        if (childSide == kLoop) {
            m_LoopJoints.push_back(int(v));
            m_LoopRows += rowsOf(v);
            return;
        }
        const int child = m_JointBodies[v][size_t(childSide)];
        m_ParentJoint[size_t(child)] = int(v);
        m_TreeOrder.push_back(child);
        m_TreeRows += rowsOf(v);
    };
    for (size_t v = 0; v < joints; ++v) {
        const std::array<int, 2>& slots = m_JointBodies[v];
        if (slots[0] >= 0 && slots[1] >= 0)
            continue;
        const int side = slots[0] >= 0 ? 0 : 1;
        place(v, m_ParentJoint[size_t(slots[size_t(side)])] == kUnreached ? side : kLoop);
    }
    for (size_t next = 0;;) {
        for (; next < m_TreeOrder.size(); ++next) {
            const int d = m_TreeOrder[next];
            for (int p = m_BodyJointStart[size_t(d)]; p < m_BodyJointStart[size_t(d) + 1]; ++p) {
                const size_t v = size_t(m_BodyJoints[size_t(p)]);
                if (m_ChildSide[v] != kUnplaced)
                    continue;
                const std::array<int, 2>& slots = m_JointBodies[v];
                const int side = slots[0] == d ? 1 : 0;
                place(v, slots[0] != slots[1] && m_ParentJoint[size_t(slots[size_t(side)])] == kUnreached ? side : kLoop);
            }
        }
        if (m_TreeOrder.size() == bodies)
            break;
        // Nothing holds the group (or this part of it): from its busiest body.
        size_t busiest = bodies;
        auto jointsAt = [this](size_t b) { return m_BodyJointStart[b + 1] - m_BodyJointStart[b]; };
        for (size_t b = 0; b < bodies; ++b)
            if (m_ParentJoint[b] == kUnreached && (busiest == bodies || jointsAt(b) > jointsAt(busiest)))
                busiest = b;
        m_ParentJoint[busiest] = -1;
        m_TreeOrder.push_back(int(busiest));
    }
}

// A group's shape, enough to know it again in the next steps.
ConstraintSolver::DenseGroup ConstraintSolver::shape() const
{
    DenseGroup group;
    group.rows = m_JointStart.back();
    group.joints = m_JointBodies.size();
    group.bodies = m_GroupBodies.size();
    group.loopRows = m_LoopRows;
    return group;
}

// The tree's factor, leaves first. A body's matrix B starts as the identity;
// each joint further out, once its outer body is done, sees P = S + J G with
// G = B^-1 V of that body (what its rows do to each other through all that
// hangs beyond), and hands the inner body what it passes on: V P^-1 J. Every
// pivot block is a body's or a joint's own, so nothing fills: the cost is a
// few 6 x 6 products a joint. B^-1 and P^-1 are kept whole, for the solves.
void ConstraintSolver::factorTree(const std::vector<int>& rows)
{
    const size_t bodies = m_GroupBodies.size(), joints = m_JointBodies.size(), n = rows.size();
    m_Body.resize(36 * bodies);
    m_BodyPlain.assign(bodies, 1);
    m_G.resize(6 * n);
    m_H.resize(6 * n);
    m_Dependent.assign(n, 0);
    m_PivotStart.resize(joints + 1);
    m_PivotStart[0] = 0;
    size_t widest = 0;
    for (size_t v = 0; v < joints; ++v) {
        const int r = m_ChildSide[v] >= 0 ? m_JointStart[v + 1] - m_JointStart[v] : 0;
        m_PivotStart[v + 1] = m_PivotStart[v] + r * r;
        widest = std::max(widest, size_t(r));
    }
    m_JointFactor.resize(size_t(m_PivotStart[joints]));
    m_Work.resize(widest * widest);

    for (size_t q = m_TreeOrder.size(); q-- > 0;) {
        const size_t d = size_t(m_TreeOrder[q]);
        double* body = &m_Body[36 * d];
        if (!m_BodyPlain[d])
            invertBody(body);
        const int v = m_ParentJoint[d];
        if (v < 0)
            continue;
        const size_t outer = size_t(m_ChildSide[size_t(v)]), inner = 1 - outer;
        const size_t first = size_t(m_JointStart[size_t(v)]), r = size_t(m_JointStart[size_t(v) + 1]) - first;
        for (size_t a = 0; a < r; ++a) {
            const double* step = &m_Step[12 * (first + a) + 6 * outer];
            if (m_BodyPlain[d])
                std::copy_n(step, 6, &m_G[6 * (first + a)]);
            else
                multiplyBody(body, step, &m_G[6 * (first + a)]);
        }
        double* pivot = m_Work.data();
        for (size_t a = 0; a < r; ++a) {
            const double* jacobian = &m_Jacobian[12 * (first + a) + 6 * outer];
            for (size_t b = 0; b <= a; ++b)
                pivot[a * r + b] = dot6(jacobian, &m_G[6 * (first + b)]);
            pivot[a * r + a] += m_RowSoftness[first + a];
        }
        factorSymmetric(pivot, r, &m_RowWeight[first], &m_Dependent[first]);
        double* inverse = &m_JointFactor[size_t(m_PivotStart[size_t(v)])];
        invertSymmetric(pivot, r, &m_Dependent[first], inverse);

        const int parent = m_JointBodies[size_t(v)][inner];
        if (parent < 0)
            continue;    // held by the world
        for (size_t a = 0; a < r; ++a) {
            double h[6] = {};
            for (size_t b = 0; b < r; ++b) {
                const double weight = inverse[a * r + b];
                const double* jacobian = &m_Jacobian[12 * (first + b) + 6 * inner];
                for (int c = 0; c < 6; ++c)
                    h[c] += weight * jacobian[c];
            }
            std::copy_n(h, 6, &m_H[6 * (first + a)]);
        }
        double* into = &m_Body[36 * size_t(parent)];
        if (m_BodyPlain[size_t(parent)]) {
            std::fill_n(into, 36, 0.0);
            for (int i = 0; i < 6; ++i)
                into[7 * i] = 1;
            m_BodyPlain[size_t(parent)] = 0;
        }
        double sum[36];
        std::copy_n(into, 36, sum);
        for (size_t a = 0; a < r; ++a) {
            const double* step = &m_Step[12 * (first + a) + 6 * inner];
            const double* h = &m_H[6 * (first + a)];
            for (int i = 0; i < 6; ++i)
                for (int c = 0; c < 6; ++c)
                    sum[6 * i + c] += step[i] * h[c];
        }
        std::copy_n(sum, 36, into);
    }
}

// Solves the tree for the bodies' right sides in m_BodyRight (velocity
// changes already given them; overwritten) and the tree rows' own right sides
// (or none): the tree rows' impulses into m_Impulse, the bodies' velocity
// changes into m_BodyVelocity.
void ConstraintSolver::solveTree(const std::vector<int>& rows, bool rowsAsked)
{
    m_BodyShare.resize(m_BodyRight.size());
    m_BodyVelocity.resize(m_BodyRight.size());
    m_Share.resize(rows.size());
    for (size_t q = m_TreeOrder.size(); q-- > 0;) {
        const size_t d = size_t(m_TreeOrder[q]);
        double* y = &m_BodyShare[6 * d];
        if (m_BodyPlain[d])
            std::copy_n(&m_BodyRight[6 * d], 6, y);
        else
            multiplyBody(&m_Body[36 * d], &m_BodyRight[6 * d], y);
        const int v = m_ParentJoint[d];
        if (v < 0)
            continue;
        const size_t outer = size_t(m_ChildSide[size_t(v)]), inner = 1 - outer;
        const size_t first = size_t(m_JointStart[size_t(v)]), r = size_t(m_JointStart[size_t(v) + 1]) - first;
        double* left = m_Work.data();
        for (size_t a = 0; a < r; ++a)
            left[a] = (rowsAsked ? m_RowRight[first + a] : 0.0) - dot6(&m_Jacobian[12 * (first + a) + 6 * outer], y);
        const double* inverse = &m_JointFactor[size_t(m_PivotStart[size_t(v)])];
        for (size_t a = 0; a < r; ++a) {
            double sum = 0;
            for (size_t b = 0; b < r; ++b)
                sum += inverse[a * r + b] * left[b];
            m_Share[first + a] = sum;
        }
        const int parent = m_JointBodies[size_t(v)][inner];
        if (parent < 0)
            continue;
        double into[6];
        std::copy_n(&m_BodyRight[6 * size_t(parent)], 6, into);
        for (size_t a = 0; a < r; ++a) {
            const double* step = &m_Step[12 * (first + a) + 6 * inner];
            for (int i = 0; i < 6; ++i)
                into[i] += step[i] * m_Share[first + a];
        }
        std::copy_n(into, 6, &m_BodyRight[6 * size_t(parent)]);
    }
    for (const int d : m_TreeOrder) {
        double x[6];
        std::copy_n(&m_BodyShare[6 * size_t(d)], 6, x);
        const int v = m_ParentJoint[size_t(d)];
        if (v >= 0) {
            const int parent = m_JointBodies[size_t(v)][size_t(1 - m_ChildSide[size_t(v)])];
            const size_t first = size_t(m_JointStart[size_t(v)]), r = size_t(m_JointStart[size_t(v) + 1]) - first;
            for (size_t a = 0; a < r; ++a) {
                double impulse = m_Share[first + a];
                if (parent >= 0)
                    impulse -= dot6(&m_H[6 * (first + a)], &m_BodyVelocity[6 * size_t(parent)]);
                m_Impulse[first + a] = impulse;
                const double* g = &m_G[6 * (first + a)];
                for (int i = 0; i < 6; ++i)
                    x[i] += g[i] * impulse;
            }
        }
        std::copy_n(x, 6, &m_BodyVelocity[6 * size_t(d)]);
    }
}

// The loops on top of the tree: a loop row's impulse moves the tree, so each
// loop row's unit impulse is solved through the tree, and the loop rows'
// coupling (their softness plus what each one's impulse does to the others
// with the tree holding) is factored densely. Then the tree is solved once
// more under the loops' impulses.
void ConstraintSolver::solveLoops(const std::vector<int>& rows)
{
    const size_t bodies = m_GroupBodies.size(), loops = m_LoopRows;
    m_LoopRowList.clear();
    m_RowJoint.resize(rows.size());
    for (int v : m_LoopJoints)
        for (int j = m_JointStart[size_t(v)]; j < m_JointStart[size_t(v) + 1]; ++j) {
            m_LoopRowList.push_back(j);
            m_RowJoint[size_t(j)] = v;
        }
    // What a loop row's sides see of the bodies' velocity changes, and what
    // its impulse gives them.
    auto velocity = [this](int j) {
        double sum = 0;
        for (int s = 0; s < 2; ++s) {
            const int slot = m_JointBodies[size_t(m_RowJoint[size_t(j)])][size_t(s)];
            if (slot >= 0)
                sum += dot6(&m_Jacobian[12 * size_t(j) + 6 * size_t(s)], &m_BodyVelocity[6 * size_t(slot)]);
        }
        return sum;
    };
    auto push = [this](int j, double impulse) {
        for (int s = 0; s < 2; ++s) {
            const int slot = m_JointBodies[size_t(m_RowJoint[size_t(j)])][size_t(s)];
            if (slot < 0)
                continue;
            const double* step = &m_Step[12 * size_t(j) + 6 * size_t(s)];
            double* into = &m_BodyRight[6 * size_t(slot)];
            for (int i = 0; i < 6; ++i)
                into[i] += step[i] * impulse;
        }
    };

    m_BodyRight.assign(6 * bodies, 0.0);
    solveTree(rows, true);
    m_LoopRight.resize(loops);
    m_LoopWeight.resize(loops);
    for (size_t i = 0; i < loops; ++i) {
        m_LoopRight[i] = m_RowRight[size_t(m_LoopRowList[i])] - velocity(m_LoopRowList[i]);
        m_LoopWeight[i] = m_RowWeight[size_t(m_LoopRowList[i])];
    }
    m_Loop.resize(loops * loops);
    for (size_t i = 0; i < loops; ++i) {
        m_BodyRight.assign(6 * bodies, 0.0);
        push(m_LoopRowList[i], 1.0);
        solveTree(rows, false);
        for (size_t m = i; m < loops; ++m)
            m_Loop[m * loops + i] = velocity(m_LoopRowList[m]);
        m_Loop[i * loops + i] += m_RowSoftness[size_t(m_LoopRowList[i])];
    }
    m_LoopDependent.resize(loops);
    factorSymmetric(m_Loop.data(), loops, m_LoopWeight.data(), m_LoopDependent.data());
    solveSymmetric(m_Loop.data(), loops, m_LoopDependent.data(), m_LoopRight.data());

    m_BodyRight.assign(6 * bodies, 0.0);
    for (size_t i = 0; i < loops; ++i)
        push(m_LoopRowList[i], m_LoopRight[i]);
    solveTree(rows, true);
    for (size_t i = 0; i < loops; ++i)
        m_Impulse[size_t(m_LoopRowList[i])] = m_LoopRight[i];
}

// The group by bodies along its tree; the loops too, or left to the iterations.
bool ConstraintSolver::solveByBodies(const std::vector<int>& rows, bool withLoops)
{
    factorTree(rows);
    if (withLoops && m_LoopRows > 0) {
        solveLoops(rows);
    } else {
        m_BodyRight.assign(6 * m_GroupBodies.size(), 0.0);
        solveTree(rows, true);
    }
    for (double impulse : m_Impulse)
        if (!std::isfinite(impulse))
            return false;
    return true;
}

// A dense Cholesky factor of the rows' coupling: small groups, and (up to 120
// rows) the solve the kit had before, for the benchmark that compares with it.
bool ConstraintSolver::solveDense(const std::vector<int>& rows)
{
    const size_t n = rows.size();
    m_Matrix.assign(n * n, 0.0);
    m_Right.assign(n, 0.0);
    m_Dependent.assign(n, 0);
    for (size_t j = 0; j < n; ++j) {
        const size_t kj = size_t(rows[j]);
        const double softness = rowSoftness(kj);
        for (int sj = 0; sj < 2; ++sj) {
            const Side& side = m_Sides[2 * kj + size_t(sj)];
            if (side.body < 0)
                continue;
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
        m_Right[j] = rowTarget(kj, softness);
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
    for (size_t k = 0; k < n; ++k) {
        if (!std::isfinite(m_Right[k]))
            return false;
        m_Impulse[k] = m_Right[k];
    }
    return true;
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
    double fill = 0, work = 0;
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
            work += double(m_Merged.size() + around.size());
            m_Heap.emplace_back(int(m_Neighbours[size_t(u)].size()), u);
            std::push_heap(m_Heap.begin(), m_Heap.end(), later);
        }
        fill += rowsOf(v) * (0.5 * (rowsOf(v) + 1) + rowsAround);
        // The ordering's own work is bounded too: where the neighbours' lists
        // grow long, the factor would not stay sparse either.
        if (bounded && (fill > most || work > most))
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
        const double softness = rowSoftness(kj);
        m_MatrixRow.push_back(int(k));
        m_MatrixValue.push_back(softness);
        for (int sj = 0; sj < 2; ++sj) {
            const Side& side = m_Sides[2 * kj + size_t(sj)];
            if (side.body < 0)
                continue;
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
        m_Right[k] = rowTarget(kj, softness);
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
