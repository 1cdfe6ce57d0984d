// World values of transform hierarchies against a long-double reference, the
// cached matrices across every kind of change, and re-parenting.

#include "Runtime/Graphics/Transform/Tests/TransformTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>

namespace
{
// Builds small transform hierarchies and compares the world values they report with a reference
// worked out in long double from the local values alone. ExpectMatchesReference is the shared
// check: a test sets up or changes a hierarchy, then passes it the transforms whose matrices,
// poses and point mappings must still agree. Other tests cover scale kinds, the child lists and
// the setters, where the expected result can be written down directly. The fixture destroys all
// transforms after each test, so a test that builds several hierarchies in a loop has to clear
// them itself between rounds.
const long double kMatrixTolerance = 2e-4L;
const long double kRotationTolerance = 1e-6L;

// The angle is in radians and the axis may have any length but zero, since dividing by the length
// normalises it. For (1, 1, 0) and 0.7 the length is 1.4142 and s is 0.3429 / 1.4142 = 0.2425,
// which gives the quaternion (0.2425, 0.2425, 0, 0.9394).
Quaternionf AxisAngle(long double x, long double y, long double z, long double angle)
{
    const long double length = std::sqrt(x * x + y * y + z * z);
    const long double s = std::sin(angle / 2) / length;
    return Quaternionf(static_cast<float>(x * s), static_cast<float>(y * s), static_cast<float>(z * s), static_cast<float>(std::cos(angle / 2)));
}

class TransformHierarchyTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureTransformTestClassesInitialized(); }
    void TearDown() override { DestroyAllTransforms(); }

    // Every world value of t against the reference built from the local values.
    static void ExpectMatchesReference(const Transform& t)
    {
        // Names the transform in every failure below, because the callers run this check in loops
        // over whole chains.
        SCOPED_TRACE(t.GetName());
        const RefMatrix reference = RefWorldMatrix(t);
        EXPECT_LT(MaxDifference(t.GetLocalToWorldMatrix(), reference), kMatrixTolerance);
        Matrix4x4f matrix;
        t.GetLocalToWorldMatrixAndScaleKind(matrix);
        EXPECT_LT(MaxDifference(matrix, reference), kMatrixTolerance);
        // Sending the zero vector through the reference leaves just its translation, which is what
        // the world position has to be.
        const RefVector origin = RefApply(reference, RefVector{});
        EXPECT_LT(MaxDifference(t.GetPosition(), origin), kMatrixTolerance);
        EXPECT_LT(RotationDifference(t.GetRotation(), RefWorldRotation(t)), kRotationTolerance);
        Vector3f position;
        Quaternionf rotation;
        t.GetPositionAndRotation(position, rotation);
        EXPECT_LT(MaxDifference(position, origin), kMatrixTolerance);
        EXPECT_LT(RotationDifference(rotation, RefWorldRotation(t)), kRotationTolerance);

        const Vector3f point(0.7f, -1.3f, 2.1f);
        EXPECT_LT(MaxDifference(t.TransformPoint(point), RefApply(reference, ToRefVector(point))), kMatrixTolerance);
        // The inverse maps the image back; world-to-local times local-to-world is the identity.
        const Vector3f image = t.TransformPoint(point);
        // The tolerance is wider than for the forward mapping: the point has been through two
        // float mappings, and the inverse divides by the scales, so small ones enlarge the error.
        // No transform on the way to the root may have a zero scale here, as the point could not
        // be recovered.
        EXPECT_LT(MaxDifference(t.InverseTransformPoint(image), ToRefVector(point)), 1e-3L);
        RefMatrix worldToLocal;
        const Matrix4x4f engineWorldToLocal = t.GetWorldToLocalMatrix();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                worldToLocal.m[r][c] = engineWorldToLocal.Get(r, c);
        // The engine's inverse is multiplied by the reference rather than by the engine's own
        // forward matrix, so two engine matrices that are wrong in matching ways cannot cancel
        // out.
        EXPECT_LT(MaxDifference(Matrix4x4f::identity, RefMultiply(worldToLocal, reference)), 1e-3L);

        const Matrix3x3f rotationAndScale = t.GetWorldRotationAndScale();
        // Keeps the largest of the nine differences; the translation column is left out because
        // this getter returns only the 3x3 part.
        long double worst = 0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                worst = std::fmax(worst, std::fabs(rotationAndScale.Get(r, c) - reference.m[r][c]));
        EXPECT_LT(worst, kMatrixTolerance);
    }
};

// Root -> a -> b -> c -> d -> e, with a mirror, non-uniform scales and a
// negative uniform scale on the way.
struct Pose
{
    const char* name;
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};
// The order is the hierarchy: each entry becomes the child of the one before it. The rotation of c
// sits under the non-uniform scale of b, so from c downwards the world matrices contain skew,
// which a rotation and three scale factors cannot express.
const Pose kChain[] = {
    { "root", { 1, 2, 3 }, AxisAngle(1, 1, 0, 0.7L), { 2, 2, 2 } },
    { "a", { -4, 0.5f, 2 }, AxisAngle(0, 0, 1, 1.2L), { 1, -1, 1 } },
    { "b", { 0, 3, -1 }, AxisAngle(1, 0, 0, -0.4L), { 0.5f, 1.5f, 3 } },
    { "c", { 2, 2, 2 }, AxisAngle(0.3L, 1, 0.2L, 2.5L), { -1, -1, -1 } },
    { "d", { 0.1f, -0.2f, 0.3f }, Quaternionf(), { 1, 1, 1 } },
    { "e", { 5, 0, 0 }, AxisAngle(0, 1, 0, -3.0L), { 0.25f, 0.25f, 0.25f } },
};

// Element i of the result is entry i of kChain, so chain[2] is b and chain[3] is c; the tests
// index it that way. The first transform gets no father. The caller does not delete them; the
// fixture's TearDown does.
std::vector<Transform*> BuildChain()
{
    std::vector<Transform*> chain;
    for (const Pose& pose : kChain)
    {
        Transform* t = NewTransform(pose.name, chain.empty() ? nullptr : chain.back());
        t->SetLocalTRS(pose.position, pose.rotation, pose.scale);
        chain.push_back(t);
    }
    return chain;
}

TEST(TransformScaleKind, ClassifiesLocalScales)
{
    // The sign of the product of the three factors decides the mirror bit: (-1, -1, -1) gives -1
    // and sets it. A product of zero is expected to set it too, as the last two cases show.
    // 1.00005 is close enough to 1 to count as no scale.
    const struct
    {
        Vector3f scale;
        int kind;
    } cases[] = {
        { { 1, 1, 1.00005f }, kNoScaleTransform },
        { { 2, 2, 2 }, kUniformScaleTransform },
        { { -1, -1, -1 }, kUniformScaleTransform | kOddNegativeScaleTransform },
        { { 1, 2, 1 }, kNonUniformScaleTransform },
        { { 1, -1, 1 }, kNonUniformScaleTransform | kOddNegativeScaleTransform },
        { { 0, 0, 0 }, kUniformScaleTransform | kOddNegativeScaleTransform },
        { { 1, 0, 1 }, kNonUniformScaleTransform | kOddNegativeScaleTransform },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalculateScaleKind(c.scale), c.kind) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
}

TEST_F(TransformHierarchyTest, HierarchyScaleKindKeepsTheMirrorBitOnlyForAnOddNumberOfFlips)
{
    // The expected kind combines those of both levels. Non-uniform replaces uniform, an unscaled
    // level adds kNoScaleTransform to a scaled one, and the mirror bit flips with each mirrored
    // level. Two levels of (-1, 1, 1) therefore end as plain non-uniform, although each has the
    // mirror bit by itself.
    const struct
    {
        Vector3f parent, child;
        int kind;
    } cases[] = {
        { { 1, 1, 1 }, { 1, 1, 1 }, kNoScaleTransform },
        { { 2, 2, 2 }, { 3, 3, 3 }, kUniformScaleTransform },
        { { 2, 2, 2 }, { 1, 3, 1 }, kNonUniformScaleTransform },
        { { 2, 2, 2 }, { 1, 1, 1 }, kUniformScaleTransform | kNoScaleTransform },
        { { -1, 1, 1 }, { -1, 1, 1 }, kNonUniformScaleTransform },
        { { -1, 1, 1 }, { 1, 1, 1 }, kNonUniformScaleTransform | kOddNegativeScaleTransform | kNoScaleTransform },
        { { -2, -2, -2 }, { 1, 1, 1 }, kUniformScaleTransform | kOddNegativeScaleTransform | kNoScaleTransform },
    };
    for (const auto& c : cases)
    {
        Transform* parent = NewTransform("parent");
        Transform* child = NewTransform("child", parent);
        parent->SetLocalScale(c.parent);
        child->SetLocalScale(c.child);
        Matrix4x4f matrix;
        EXPECT_EQ(child->GetLocalToWorldMatrixAndScaleKind(matrix), c.kind) << c.parent.x << " " << c.child.x;
        // Only the kind is compared here; the matrix is overwritten by this call and not looked
        // at.
        EXPECT_EQ(child->GetLocalToWorldTRAndScaleKind(matrix), c.kind);
    }
}

TEST_F(TransformHierarchyTest, DeepChainWorldValuesMatchTheReference)
{
    const std::vector<Transform*> chain = BuildChain();
    for (Transform* t : chain)
        ExpectMatchesReference(*t);
    // The root has depth 0, and five father links lead from e up to it.
    EXPECT_EQ(chain.back()->GetDepth(), 5);
    EXPECT_EQ(&chain.back()->GetRoot(), chain.front());
    // True when the receiver is the argument or lies below it: e is under b, b counts as under
    // itself, but b is not under e.
    EXPECT_TRUE(chain.back()->IsChildOrSameTransform(*chain[2]));
    EXPECT_TRUE(chain[2]->IsChildOrSameTransform(*chain[2]));
    EXPECT_FALSE(chain[2]->IsChildOrSameTransform(*chain.back()));

    // Directions turn with the world rotation and ignore scale.
    const Transform& leaf = *chain.back();
    const RefQuaternion q = RefWorldRotation(leaf);
    const Vector3f direction(0, 0, 1);
    const Vector3f turned = leaf.TransformDirection(direction);
    // This is the third column of the rotation matrix of q, which is where (0, 0, 1) ends up. For
    // a quarter turn about y, q is (0, 0.7071, 0, 0.7071) and the column comes out as (1, 0, 0).
    const RefVector expected = { 2 * (q.x * q.z + q.w * q.y), 2 * (q.y * q.z - q.w * q.x), 1 - 2 * (q.x * q.x + q.y * q.y) };
    EXPECT_LT(MaxDifference(turned, expected), 1e-5L);
    EXPECT_LT(MaxDifference(leaf.InverseTransformDirection(turned), ToRefVector(direction)), 1e-5L);
}

TEST_F(TransformHierarchyTest, ScaleQueriesSplitTheMatrixIntoPoseAndScale)
{
    const std::vector<Transform*> chain = BuildChain();
    for (Transform* t : chain)
    {
        SCOPED_TRACE(t->GetName());
        const RefMatrix reference = RefWorldMatrix(*t);
        Matrix4x4f matrix;
        float uniformScale = 0;
        // The returned kind tells which of two contracts holds for the outputs, so the checks
        // below branch on it rather than on the pose table.
        const int kind = t->GetLocalToWorldMatrixWithUniformScale(matrix, uniformScale);
        Matrix4x4f scaleMatrix;
        t->GetNonUniformScaleMatrix(scaleMatrix);
        if ((kind & kNonUniformScaleTransform) == 0)
        {
            // The uniform scale is folded into the matrix.
            EXPECT_LT(MaxDifference(matrix, reference), kMatrixTolerance);
            // The factors of all levels multiply, and x stands for all three axes because the
            // scale is uniform. Of this chain only the root comes here, with a product of 2: the
            // mirror in a makes it and everything below it non-uniform.
            long double product = 1;
            for (const Transform* a = t; a != nullptr; a = a->GetParent())
                product *= a->GetLocalScale().x;
            EXPECT_NEAR(uniformScale, product, 1e-5);
            EXPECT_TRUE(CompareApproximately(scaleMatrix, Matrix4x4f::identity, 1e-6f));
        }
        else
        {
            // The pose without scale, times the scale matrix, is the full matrix.
            EXPECT_EQ(uniformScale, 1.0f);
            // The reference pose is built from the reported position and rotation with a scale of
            // one, so this checks that no scale or skew is left in the matrix.
            EXPECT_LT(MaxDifference(matrix, RefTRS(t->GetPosition(), t->GetRotation(), Vector3f::one)), kMatrixTolerance);
            Matrix4x4f recomposed;
            // The scale matrix stands on the right, so it acts on a point before the pose does.
            // Any skew has to be in it, since the pose matrix has none.
            MultiplyMatrices4x4(&matrix, &scaleMatrix, &recomposed);
            EXPECT_LT(MaxDifference(recomposed, reference), 1e-3L);
        }
        // The lossy scale is the world scale along the transform's own axes.
        const Vector3f lossy = t->GetWorldScaleLossy();
        const Matrix3x3f worldScale = t->GetWorldScale();
        // The lossy scale is the diagonal of the world scale matrix. Entries off the diagonal,
        // where skew shows, are dropped, hence the loss.
        EXPECT_EQ(lossy, Vector3f(worldScale.Get(0, 0), worldScale.Get(1, 1), worldScale.Get(2, 2)));
    }
    // Without any skew the lossy scale is exact: root 2, then a mirror in y.
    EXPECT_LT(MaxDifference(chain[1]->GetWorldScaleLossy(), RefVector{ 2, -2, 2 }), 1e-5L);
}

TEST_F(TransformHierarchyTest, ReparentingKeepsTheWorldPoseOrTheLocalValues)
{
    struct Case
    {
        const char* what;
        Vector3f fatherScale;
        // When true, the local values are recomputed so that the transform stays where it is in
        // the world; when false, they are kept and it moves along with its new father.
        bool keepWorldPose;
    };
    const Case cases[] = {
        { "uniform, keep", { 3, 3, 3 }, true },
        { "mirrored uniform, keep", { -2, -2, -2 }, true },
        { "non-uniform, keep", { 1, 2, 4 }, true },
        { "non-uniform, local", { 1, 2, 4 }, false },
        { "mirror, local", { -1, 1, 1 }, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Transform* oldFather = NewTransform("old");
        oldFather->SetLocalTRS({ 1, -2, 0.5f }, AxisAngle(0, 1, 1, 0.9L), { 1.5f, 1.5f, 1.5f });
        Transform* newFather = NewTransform("new");
        newFather->SetLocalTRS({ -3, 4, 1 }, AxisAngle(1, 0, 0.5L, -1.1L), c.fatherScale);
        Transform* t = NewTransform("t", oldFather);
        t->SetLocalTRS({ 0.5f, 1, -1 }, AxisAngle(0, 0, 1, 0.3L), { 2, 2, 2 });
        // The child has an offset of its own, so a change to t that fails to reach its descendants
        // shows up in the child's world position.
        Transform* child = NewTransform("child", t);
        child->SetLocalPosition({ 1, 1, 1 });

        const Vector3f worldPosition = t->GetPosition();
        const Quaternionf worldRotation = t->GetRotation();
        // The world values are copied before the move, as there is nothing left to compare with
        // afterwards. The world scale of t is 1.5 * 2 = 3, so to keep it, the local scale has to
        // become 1 under a father of scale 3 and -1.5 under one of scale -2.
        const Matrix4x4f worldMatrix = t->GetLocalToWorldMatrix();
        const Vector3f localPosition = t->GetLocalPosition();
        ASSERT_TRUE(t->SetParent(newFather, c.keepWorldPose));
        EXPECT_EQ(t->GetParent(), newFather);
        // A new child goes to the end of the father's list.
        EXPECT_EQ(newFather->GetChild(newFather->GetChildrenCount() - 1), t);
        EXPECT_EQ(oldFather->GetChildrenCount(), 0);

        if (c.keepWorldPose)
        {
            EXPECT_LT(MaxDifference(t->GetPosition(), ToRefVector(worldPosition)), 1e-4L);
            EXPECT_LT(RotationDifference(t->GetRotation(), RefFromFloat(worldRotation)), 1e-6L);
            // Under a rotated father with unequal factors, keeping the old matrix would need skew
            // in the local values, which a three-component scale cannot hold. Only position and
            // rotation can be promised there.
            if ((CalculateScaleKind(c.fatherScale) & kNonUniformScaleTransform) == 0)
            {
                EXPECT_TRUE(CompareApproximately(t->GetLocalToWorldMatrix(), worldMatrix, 1e-4f));
            }
        }
        else
        {
            EXPECT_EQ(t->GetLocalPosition(), localPosition);
        }
        ExpectMatchesReference(*t);
        ExpectMatchesReference(*child);

        // Back to a root, keeping the pose: exactly, descendants included,
        // when no skew or mirror had to be dropped.
        const Vector3f before = child->GetPosition();
        // Taken again after the first move, because in the cases that keep the local values t is
        // no longer at worldPosition.
        const Vector3f worldBefore = t->GetPosition();
        ASSERT_TRUE(t->SetParent(nullptr, true));
        EXPECT_EQ(t->GetParent(), nullptr);
        EXPECT_LT(MaxDifference(t->GetPosition(), ToRefVector(worldBefore)), 1e-4L);
        if ((CalculateScaleKind(c.fatherScale) & kNonUniformScaleTransform) == 0)
        {
            EXPECT_LT(MaxDifference(child->GetPosition(), ToRefVector(before)), 1e-4L);
        }
        ExpectMatchesReference(*child);
        // The next case reuses the same names and must not meet this hierarchy; every pointer from
        // this round is dead from here on.
        DestroyAllTransforms();
    }
}

TEST_F(TransformHierarchyTest, ReparentingUnderItselfIsRefusedAndTheSameFatherMovesToTheEnd)
{
    Transform* root = NewTransform("root");
    Transform* a = NewTransform("a", root);
    Transform* b = NewTransform("b", root);
    Transform* grandchild = NewTransform("grandchild", a);
    const Vector3f position = a->GetLocalPosition();

    // The grandchild lies below a, so accepting it as the father would close a loop and a walk up
    // the father links would never end. A transform as its own father is the shortest such loop.
    EXPECT_FALSE(a->SetParent(grandchild, true));
    EXPECT_FALSE(a->SetParent(a, false));
    EXPECT_EQ(a->GetParent(), root);
    // A refused call must leave everything as it was: the father, the local values and the other
    // transform's child list.
    EXPECT_EQ(a->GetLocalPosition(), position);
    EXPECT_EQ(grandchild->GetChildrenCount(), 0);

    // The list starts as a, b. Setting the same father again takes a out and appends it, which
    // gives b, a.
    ASSERT_TRUE(a->SetParent(root, true));
    ASSERT_EQ(root->GetChildrenCount(), 2);
    EXPECT_EQ(root->GetChild(0), b);
    EXPECT_EQ(root->GetChild(1), a);
}

// Only the father's child list changes; the removed transform still names its old father. The two
// sides disagree until SetParent is called, so callers have to follow up with it.
TEST_F(TransformHierarchyTest, RemoveFromParentLeavesTheFatherLink)
{
    Transform* root = NewTransform("root");
    Transform* a = NewTransform("a", root);
    Transform* b = NewTransform("b", root);
    Transform* c = NewTransform("c", root);
    // The list goes from a, b, c to a, b and then to b, so both removal at the end and removal
    // further in are covered.
    c->RemoveFromParent(); // the last: popped
    a->RemoveFromParent(); // searched
    ASSERT_EQ(root->GetChildrenCount(), 1);
    EXPECT_EQ(root->GetChild(0), b);
    EXPECT_EQ(a->GetParent(), root);
    a->RemoveFromParent(); // not listed: nothing
    EXPECT_EQ(root->GetChildrenCount(), 1);
    // Put them back for the clean-up.
    a->SetParent(nullptr, false);
    c->SetParent(nullptr, false);
}

// The cached matrices must never outlive a change, whichever way it was made.
// A random walk over every kind of change, checking every transform's cached
// matrix against the reference after each step.
TEST_F(TransformHierarchyTest, CachedMatricesFollowEveryKindOfChange)
{
    std::vector<Transform*> nodes;
    const int kNodes = 12;
    for (int i = 0; i < kNodes; ++i)
    {
        const std::string name = "n" + std::to_string(i);
        // Starts as a binary tree in which the father of node i is node (i - 1) / 2: nodes 1 and 2
        // hang under 0, and node 11 under 5. The father always has the smaller index, so it
        // already exists.
        nodes.push_back(NewTransform(name.c_str(), i == 0 ? nullptr : nodes[static_cast<size_t>((i - 1) / 2)], false));
    }

    // The seed is fixed so that a failing step can be reached again. It must not be zero, because
    // shifts and exclusive-ors of zero give zero forever.
    uint32_t state = 12345;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // The remainder runs from 0 to 2000, which maps to -1 to 1 in steps of 0.001; 1500 becomes
    // 0.5.
    auto unit = [&]() { return static_cast<float>(next() % 2001) / 1000.0f - 1.0f; };
    auto randomVector = [&](float scale) { return Vector3f(unit() * scale, unit() * scale, unit() * scale); };
    // The z component lies between 0.5 and 2.5, so the axis can never have zero length, which
    // AxisAngle could not divide by.
    auto randomRotation = [&]() { return AxisAngle(unit(), unit(), unit() + 1.5L, unit() * 3); };

    for (int step = 0; step < 300; ++step)
    {
        // Warm every cache first, so a missed invalidation shows.
        for (Transform* t : nodes)
            t->GetLocalToWorldMatrix();

        Transform* t = nodes[next() % kNodes];
        const int operation = static_cast<int>(next() % 10);
        switch (operation)
        {
            case 0: t->SetLocalPosition(randomVector(5)); break;
            case 1: t->SetLocalRotation(randomRotation()); break;
            case 2:
            {
                Vector3f scale = randomVector(2);
                // Three separate draws would hardly ever be equal, so half of the scales copy x to
                // all axes to bring in the uniform kinds as well.
                if (next() % 2 == 0)
                    scale = Vector3f(scale.x, scale.x, scale.x);
                if (std::fabs(scale.x) < 0.1f)
                    scale.x = 0.5f;
                t->SetLocalScale(scale);
                break;
            }
            case 3: t->SetPosition(randomVector(5)); break;
            case 4: t->SetRotation(randomRotation()); break;
            case 5: t->SetPositionWithoutNotification(randomVector(5)); break;
            case 6: t->SetPositionAndRotationWithoutNotification(randomVector(5), randomRotation()); break;
            case 7: t->RotateAround(randomVector(1), unit()); break;
            case 8:
            {
                // One draw in four asks for a root. Otherwise any node may come up, including t
                // itself or one of its descendants, so refusals are part of the walk.
                Transform* father = next() % 4 == 0 ? nullptr : nodes[next() % kNodes];
                // Has to be worked out before the call, since SetParent changes the relation it
                // asks about.
                const bool refused = father != nullptr && father->IsChildOrSameTransform(*t);
                EXPECT_EQ(t->SetParent(father, next() % 2 == 0), !refused);
                break;
            }
            case 9: t->SetLocalEulerAngles(randomVector(180)); break;
        }
        for (Transform* node : nodes)
        {
            const long double difference = MaxDifference(node->GetLocalToWorldMatrix(), RefWorldMatrix(*node));
            // Scales compound down the tree; compare relative to the matrix's size.
            long double size = 1;
            // The size is the largest entry of the top three rows, but at least 1, so small
            // matrices are held to the absolute bound. With a largest entry of 50, a difference of
            // up to 0.005 passes.
            const RefMatrix reference = RefWorldMatrix(*node);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    size = std::fmax(size, std::fabs(reference.m[r][c]));
            // Stops at the first mismatch, so the message names the operation that caused it and
            // not a later one that inherited the error.
            ASSERT_LT(difference / size, 1e-4L) << "step " << step << ", operation " << operation << ", node " << node->GetName();
        }
    }
}

TEST_F(TransformHierarchyTest, SettingAPoseWithoutNotificationLeavesNoStaleMatrixBelow)
{
    const std::vector<Transform*> chain = BuildChain();
    Transform& leaf = *chain.back();
    // Fills the leaf's cached matrix, without which a missed invalidation could not be seen below.
    const Matrix4x4f before = leaf.GetLocalToWorldMatrix();
    // Building the chain also changes transforms, so earlier events are cleared before the list is
    // expected to stay empty.
    TransformChangeRecorder::s_Events.clear();

    chain[0]->SetPositionWithoutNotification({ 10, 20, 30 });
    EXPECT_TRUE(TransformChangeRecorder::s_Events.empty());
    // Moving the root moves everything below it, so a leaf matrix that still equals the old one
    // must be stale.
    EXPECT_FALSE(CompareApproximately(leaf.GetLocalToWorldMatrix(), before, 1e-3f));
    ExpectMatchesReference(leaf);
    ExpectMatchesReference(*chain[0]);

    chain[2]->GetLocalToWorldMatrix();
    chain[2]->SetPositionAndRotationWithoutNotification({ -1, 0, 4 }, AxisAngle(1, 2, 3, 0.5L));
    EXPECT_TRUE(TransformChangeRecorder::s_Events.empty());
    EXPECT_LT(MaxDifference(chain[2]->GetPosition(), RefVector{ -1, 0, 4 }), 1e-4L);
    EXPECT_LT(RotationDifference(chain[2]->GetRotation(), RefFromFloat(AxisAngle(1, 2, 3, 0.5L))), 1e-6L);
    // Covers both sides of the change: b and its descendants must follow it, and the transforms
    // above b must not have moved.
    for (Transform* t : chain)
        ExpectMatchesReference(*t);
}

TEST_F(TransformHierarchyTest, WorldSettersReachTheirTargetsUnderAnyFather)
{
    const std::vector<Transform*> chain = BuildChain();
    // This is c, whose father b is non-uniformly scaled and has a mirror above it, so the setter
    // has to undo more than a rotation and an offset.
    Transform& t = *chain[3];
    const Vector3f target(3, -7, 11);
    const Quaternionf rotation = AxisAngle(-1, 2, 0.5L, 1.7L);
    t.SetPositionAndRotation(target, rotation);
    EXPECT_LT(MaxDifference(t.GetPosition(), ToRefVector(target)), 1e-4L);
    EXPECT_LT(RotationDifference(t.GetRotation(), RefFromFloat(rotation)), 1e-6L);
    ExpectMatchesReference(t);

    // The world rotation-and-scale of a uniformly scaled hierarchy is reachable exactly.
    Transform* root = NewTransform("root2");
    root->SetLocalTRS({ 1, 1, 1 }, AxisAngle(0, 1, 0, 0.8L), { 2, 2, 2 });
    Transform* child = NewTransform("child2", root);
    child->SetLocalRotation(AxisAngle(1, 0, 0, 0.3L));
    Matrix3x3f wanted = child->GetWorldRotationAndScale();
    Matrix3x3f scale;
    scale.SetScale({ 3, 5, 0.5f });
    // Multiplying on the right scales along the child's own axes. The matrix already contains the
    // father's factor of 2, so once the setter has taken the father out, exactly (3, 5, 0.5) is
    // left as the local scale.
    wanted *= scale;
    child->SetWorldRotationAndScale(wanted);
    EXPECT_LT(MaxDifference(child->GetLocalScale(), RefVector{ 3, 5, 0.5L }), 1e-5L);
    ExpectMatchesReference(*child);
}

TEST_F(TransformHierarchyTest, LocalRotationsAndEulerAngles)
{
    Transform* t = NewTransform("t");
    t->SetLocalEulerAngles({ -90, 0, 0 });
    const Vector3f euler = t->GetLocalEulerAngles();
    // An angle of -90 is read back as 270, the same rotation one full turn on.
    EXPECT_NEAR(euler.x, 270.0f, 1e-3f);
    EXPECT_NEAR(euler.y, 0.0f, 1e-3f);
    EXPECT_NEAR(euler.z, 0.0f, 1e-3f);

    // The setter normalises: a length of 2 is divided out. A quaternion of length zero cannot be
    // normalised and becomes the identity. The raw setter below stores its argument untouched.
    t->SetLocalRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity);
    t->SetLocalRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity);
    t->SetLocalRotationRaw(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(t->GetLocalRotation(), Quaternionf(0, 0, 0, 2));

    // About an axis of the father's space: applied after the current rotation.
    t->SetLocalRotation(AxisAngle(0, 0, 1, 0.5L));
    // The axis has length 3 but the turn is still 0.25, so the length of the axis must not affect
    // the angle.
    t->RotateAroundLocal({ 0, 3, 0 }, 0.25f);
    EXPECT_LT(RotationDifference(t->GetLocalRotation(), RefMultiply(RefFromFloat(AxisAngle(0, 1, 0, 0.25L)), RefFromFloat(AxisAngle(0, 0, 1, 0.5L)))), 1e-6L);
    // About a world axis, under a rotated father: the world rotation turns about it.
    Transform* father = NewTransform("father");
    father->SetLocalRotation(AxisAngle(1, 0, 0, 1.0L));
    t->SetParent(father, true);
    // Taken after the move under the rotated father, so the only difference left to explain is the
    // turn that follows.
    const RefQuaternion before = RefWorldRotation(*t);
    t->RotateAround({ 0, 0, 2 }, 0.4f);
    // The new turn is the left factor, so it is applied after the old world rotation, about the
    // world's z axis and not the father's.
    EXPECT_LT(RotationDifference(t->GetRotation(), RefMultiply(RefFromFloat(AxisAngle(0, 0, 1, 0.4L)), before)), 1e-6L);
}

TEST_F(TransformHierarchyTest, ZeroScaleMapsInversePointsToZeroOnThatAxis)
{
    Transform* t = NewTransform("t");
    t->SetLocalTRS({ 1, 2, 3 }, Quaternionf(), { 2, 0, 4 });
    // With no rotation each axis is separate: (5 - 1) / 2 = 2 and (7 - 3) / 4 = 1. On y the
    // division by the zero scale is replaced by a result of 0.
    const Vector3f local = t->InverseTransformPoint({ 5, 9, 7 });
    EXPECT_EQ(local, Vector3f(2, 0, 1));
    // The y entry would be 1 / 0 in a plain inverse; it has to be finite, or it would spoil every
    // later product with this matrix.
    EXPECT_TRUE(std::isfinite(t->GetWorldToLocalMatrix().Get(1, 1)));
}
} // namespace
