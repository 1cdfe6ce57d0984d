#include "Runtime/Graphics/Transform/Transform.h"

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const float kScaleKindTolerance = 0.0001f;

// v rotated by q (q not normalised first): the rotation matrix of q times v.
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    const float x = q.x * 2.0f;
    const float y = q.y * 2.0f;
    const float z = q.z * 2.0f;
    const float xx = q.x * x;
    const float yy = q.y * y;
    const float zz = q.z * z;
    const float xy = q.x * y;
    const float xz = q.x * z;
    const float yz = q.y * z;
    const float wx = q.w * x;
    const float wy = q.w * y;
    const float wz = q.w * z;
    return Vector3f((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                    (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                    (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
}

// 1/c per component, 0 where |c| is 0.00001 or less.
Vector3f InverseSafe(const Vector3f& v)
{
    auto inverse = [](float c) { return std::fabs(c) > Vector3f::epsilon ? 1.0f / c : 0.0f; };
    return Vector3f(inverse(v.x), inverse(v.y), inverse(v.z));
}

// The transform a cached reference names. A reference resolved for the first
// time must name a transform: a damaged file cannot make another class pass
// for one.
Transform* ResolveTransform(CachedPPtr& reference)
{
    if (reference.IsResolved())
        return static_cast<Transform*>(reinterpret_cast<Object*>(reference.GetWord()));
    Object* object = ResolveInstanceIDAs(reference.GetInstanceID(), Transform::GetClassIDStatic());
    reference.SetObject(object);
    return static_cast<Transform*>(object);
}

float MakeFinite(float f)
{
    return std::isfinite(f) ? f : 0.0f;
}

Matrix3x3f Multiply(const Matrix3x3f& lhs, const Matrix3x3f& rhs)
{
    Matrix3x3f result = lhs;
    result *= rhs;
    return result;
}

Matrix3x3f ScaleMatrix3(const Vector3f& scale)
{
    Matrix3x3f m;
    m.SetScale(scale);
    return m;
}

Matrix3x3f RotationMatrix3(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    return m;
}

// The transform's own matrix: rotation and translation, with scale unless it has none.
void SetLocalMatrix(Matrix4x4f& m, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale, int scaleKind)
{
    if (scaleKind == kNoScaleTransform)
        m.SetTR(position, rotation);
    else
        m.SetTRS(position, rotation, scale);
}

// Nested calls of FindRelative, process-wide: a path cannot recurse forever.
int gFindRelativeDepth = 0;
const int kMaxFindRelativeDepth = 2000;

bool SegmentEquals(const char* name, const char* segment, size_t length)
{
    return std::strncmp(name, segment, length) == 0 && name[length] == '\0';
}

// What a game object's destruction needs of the hierarchy
// (TransformHierarchyHooks). A component that only carries the transform's class ID (a stand-in made
// under that ID) is no hierarchy: it is neither walked nor detached.
void GetChildGameObjects(Quarn::Component& component, std::vector<Quarn::GameObject*>& out)
{
    Transform* transform = dynamic_cast<Transform*>(&component);
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        Quarn::GameObject* gameObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
        // Only a game object whose transform the child is: a walk that
        // destroys what it reaches must reach each game object once.
        if (gameObject != nullptr && gameObject->QueryComponentByClassID(Transform::GetClassIDStatic()) == child)
            out.push_back(gameObject);
    }
}

void RemoveFromParent(Quarn::Component& component)
{
    if (Transform* transform = dynamic_cast<Transform*>(&component))
        transform->RemoveFromParent();
}

const TransformHierarchyHooks kHierarchyHooks = { &GetChildGameObjects, &RemoveFromParent };
} // namespace

void InstallTransformHierarchyHooks()
{
    SetTransformHierarchyHooks(&kHierarchyHooks);
}

namespace
{
// The transforms whose repair (CheckConsistency) runs on this thread,
// innermost last. A repair loads what it looks at, and so runs the repairs of
// its children within its own: a child that leaves its father while the
// father's repair walks the father's list must not change that list, which
// the walk then drops the child from itself.
thread_local std::vector<const Transform*> tTransformsInRepair;

struct RepairScope
{
    explicit RepairScope(const Transform& transform) { tTransformsInRepair.push_back(&transform); }
    ~RepairScope() { tTransformsInRepair.pop_back(); }
    RepairScope(const RepairScope&) = delete;
    RepairScope& operator=(const RepairScope&) = delete;
};

bool IsInRepair(const Transform& transform)
{
    return std::find(tTransformsInRepair.begin(), tTransformsInRepair.end(), &transform) != tTransformsInRepair.end();
}
} // namespace

int CalculateScaleKind(const Vector3f& scale)
{
    if (std::fabs(scale.x - scale.y) < kScaleKindTolerance && std::fabs(scale.y - scale.z) < kScaleKindTolerance)
    {
        if (std::fabs(scale.x - 1.0f) < kScaleKindTolerance)
            return kNoScaleTransform;
        return scale.x > 0.0f ? kUniformScaleTransform : kUniformScaleTransform | kOddNegativeScaleTransform;
    }
    if (scale.x <= 0.0f || scale.y <= 0.0f || scale.z <= 0.0f)
        return kNonUniformScaleTransform | kOddNegativeScaleTransform;
    return kNonUniformScaleTransform;
}

Transform::Transform(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
{
}

IMPLEMENT_OBJECT_CLASS(Transform)

Transform::~Transform() = default;

void Transform::SetDefaults()
{
    Super::SetDefaults();
    m_LocalRotation = Quaternionf::identity;
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    RecalculateScaleKind();
}

void Transform::RecalculateScaleKind()
{
    m_ScaleKind = CalculateScaleKind(m_LocalScale);
}

void Transform::Awake(int mode)
{
    Super::Awake(mode);
    InvalidateCachedMatrixRecursive();
    if ((mode & kAwakeLoadedFromFile) == 0)
    {
        SendTransformChanged(kLocalValuesChanged);
        RecalculateScaleKind();
    }
}

void Transform::CheckConsistency()
{
    Super::CheckConsistency();
    m_LocalRotation = Quaternionf(MakeFinite(m_LocalRotation.x), MakeFinite(m_LocalRotation.y), MakeFinite(m_LocalRotation.z), MakeFinite(m_LocalRotation.w));
    m_LocalRotation = NormalizeSafe(m_LocalRotation);
    m_LocalPosition = Vector3f(MakeFinite(m_LocalPosition.x), MakeFinite(m_LocalPosition.y), MakeFinite(m_LocalPosition.z));
    m_LocalScale = Vector3f(MakeFinite(m_LocalScale.x), MakeFinite(m_LocalScale.y), MakeFinite(m_LocalScale.z));
    RecalculateScaleKind();
    m_HasCachedMatrix = false;
    // The child lists below may be repaired.
    BumpHierarchyListenVersion();

    // Loading a child from within this repair runs the child's repair, which
    // leaves this list to the loop below.
    RepairScope scope(*this);

    // A transform that its game object does not list belongs to no game
    // object, and a walk down the hierarchy would take the game object it
    // names for its child's: destroying a level would reach that one twice,
    // or its own father again. Such a transform leaves the hierarchy; its
    // game object (another one's, or one with another transform) is left as
    // its own list has it.
    Quarn::GameObject* owner = GetGameObjectPtr();
    if (owner == nullptr || owner->GetComponentIndex(this) == -1)
    {
        ErrorStringObject(owner == nullptr ? "CheckConsistency: Transform has no game object; it leaves the hierarchy"
                                           : "CheckConsistency: Transform is not among the components of its game object " +
                                                 std::string(owner->GetName()) + "; it leaves the hierarchy",
                          this);
        LeaveFatherForRepair();
    }

    Transform* father = GetParent();
    // A damaged file can close the father chain into a loop, which every walk
    // up the hierarchy would follow forever: a transform that finds itself
    // among its own ancestors becomes a root. A loop further up is broken by
    // the transforms on it, which are checked too.
    if (father != nullptr && IsOwnAncestor())
    {
        ErrorStringObject("CheckConsistency: Transform is its own ancestor; it becomes a root", this);
        LeaveFatherForRepair();
        father = nullptr;
    }
    // By ID, for the reason given in LeaveFatherForRepair.
    const auto listed = [id = GetInstanceID()](const CachedPPtr& entry) { return entry.GetInstanceID() == id; };
    if (father != nullptr && std::none_of(father->m_Children.begin(), father->m_Children.end(), listed))
    {
        ErrorStringObject("CheckConsistency: Transform is missing from its father's children; it is added to them", this);
        father->m_Children.emplace_back().SetObject(this);
    }

    // A child listed twice would be visited, and destroyed, twice.
    std::vector<Transform*> kept;
    kept.reserve(m_Children.size());
    size_t i = 0;
    while (i < m_Children.size())
    {
        const int childID = m_Children[i].GetInstanceID();
        Transform* child = GetChildUnchecked(static_cast<int>(i));
        if (child == nullptr)
        {
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", this);
            m_Children.erase(m_Children.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else if (child->GetParent() != this)
        {
            ErrorStringWithID("CheckConsistency: Transform child has another parent", childID);
            m_Children.erase(m_Children.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else if (std::find(kept.begin(), kept.end(), child) != kept.end())
        {
            ErrorStringWithID("CheckConsistency: Transform child is listed twice", childID);
            m_Children.erase(m_Children.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
        {
            kept.push_back(child);
            ++i;
        }
    }
}

void Transform::LeaveFatherForRepair()
{
    Transform* father = GetParent();
    // Entries are matched by ID: resolving them could load the siblings,
    // whose repairs would change the list under the walk.
    if (father != nullptr && !IsInRepair(*father))
    {
        Children& siblings = father->m_Children;
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                      [id = GetInstanceID()](const CachedPPtr& entry) { return entry.GetInstanceID() == id; }),
                       siblings.end());
    }
    m_Father.SetObject(nullptr);
}

bool Transform::IsOwnAncestor() const
{
    // Two walkers, one twice as fast: a loop that does not pass through this
    // transform ends the walk when they meet, without memory per step.
    const Transform* slow = this;
    const Transform* fast = this;
    while (true)
    {
        for (int step = 0; step < 2; ++step)
        {
            fast = fast->GetParent();
            if (fast == nullptr)
                return false;
            if (fast == this)
                return true;
        }
        slow = slow->GetParent();
        if (slow == fast)
            return false;
    }
}

UInt32 Transform::GetSupportedMessages()
{
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->WillHandleMessage(kTransformChanged) ? kSupportsTransformChanged : 0;
}

// ---- Hierarchy access ----

std::size_t Transform::GetLocalPositionOffset()
{
    // The class is not standard-layout (it is polymorphic), where offsetof is
    // conditionally supported; the compilers that build the engine lay out
    // single non-virtual inheritance the one way this relies on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return offsetof(Transform, m_LocalPosition);
#pragma GCC diagnostic pop
}

std::size_t Transform::GetFatherOffset()
{
    static_assert(sizeof(CachedPPtr) == sizeof(void*), "scripts read the father's word as a pointer");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return offsetof(Transform, m_Father);
#pragma GCC diagnostic pop
}

Transform* Transform::GetParent() const
{
    return ResolveTransform(m_Father);
}

Transform* Transform::GetChildUnchecked(int index) const
{
    return ResolveTransform(m_Children[static_cast<size_t>(index)]);
}

Transform* Transform::GetChild(int index) const
{
    return GetChildUnchecked(index);
}

Transform::Children::iterator Transform::FindChildIterator(const Transform* child)
{
    for (auto it = m_Children.begin(); it != m_Children.end(); ++it)
    {
        if (ResolveTransform(*it) == child)
            return it;
    }
    return m_Children.end();
}

Transform& Transform::GetRoot()
{
    Transform* root = this;
    while (Transform* father = root->GetParent())
        root = father;
    return *root;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = GetParent(); t != nullptr; t = t->GetParent())
        ++depth;
    return depth;
}

bool Transform::IsChildOrSameTransform(const Transform& t) const
{
    for (const Transform* walk = this; walk != nullptr; walk = walk->GetParent())
    {
        if (walk == &t)
            return true;
    }
    return false;
}

void Transform::RemoveFromParent()
{
    Transform* father = GetParent();
    if (father == nullptr)
        return;
    BumpHierarchyListenVersion();
    Children& siblings = father->m_Children;
    if (!siblings.empty() && ResolveTransform(siblings.back()) == this)
    {
        siblings.pop_back();
        return;
    }
    auto it = father->FindChildIterator(this);
    if (it != siblings.end())
        siblings.erase(it);
}

bool Transform::SetParent(Transform* newFather, bool keepWorldPose)
{
    for (Transform* t = newFather; t != nullptr; t = t->GetParent())
    {
        if (t == this)
            return false;
    }
    if (IsPrefab() || (newFather != nullptr && newFather->IsPrefab()))
    {
        ErrorString("Setting the parent of a transform which resides in a prefab is disabled to prevent data corruption.");
        return false;
    }

    Vector3f worldPosition;
    Quaternionf worldRotation;
    CalculatePositionAndRotation(worldPosition, worldRotation);
    const Matrix3x3f worldRotationAndScale = GetWorldRotationAndScale();

    RemoveFromParent();
    if (newFather != nullptr)
        newFather->m_Children.emplace_back().SetObject(this);
    m_Father.SetObject(newFather);
    BumpHierarchyListenVersion();

    int mask = kAllTransformChanges;
    if (keepWorldPose)
    {
        SetRotation(worldRotation);
        SetPosition(worldPosition);
        SetWorldRotationAndScale(worldRotationAndScale);
        mask = kParentChanged;
    }
    SendTransformChanged(mask);
    InvalidateCachedMatrixRecursive();
    return true;
}

void Transform::DetachChildren()
{
    while (!m_Children.empty())
    {
        const size_t count = m_Children.size();
        Transform* child = GetChildUnchecked(0);
        if (child != nullptr && child->GetParent() == this)
            child->SetParent(nullptr, true);
        // A child that cannot be loaded, or that names another father, does
        // not leave this list by re-parenting; drop its entry so the loop ends.
        if (m_Children.size() == count)
        {
            m_Children.erase(m_Children.begin());
            BumpHierarchyListenVersion();
        }
    }
}

void Transform::SendMessageToHierarchy(const MessageIdentifier& message, MessageData& data)
{
    if (Quarn::GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessageAny(message, data);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (Transform* child = GetChildUnchecked(static_cast<int>(i)))
            child->SendMessageToHierarchy(message, data);
    }
}

// ---- Change announcements ----

inline void Transform::NotifyOwnGameObject(int mask)
{
    m_HasCachedMatrix = false;
    const CachedPPtr& owner = GetGameObjectReference();
    Quarn::GameObject* gameObject = owner.IsResolved() ? reinterpret_cast<Quarn::GameObject*>(reinterpret_cast<Object*>(owner.GetWord())) : GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        UInt32 supported = gameObject->GetStoredSupportedMessages();
        if (supported == kSupportedMessagesNotComputed)
            supported = gameObject->GetSupportedMessages();
        if ((supported & kSupportsTransformChanged) != 0)
            gameObject->SendMessage(kTransformChanged, mask, kMessageDataInt);
    }
}

// Skips the children from it on that need nothing but their cached matrix
// dropped: resolved, childless, and on a resolved game object known not to
// listen (or none). Nothing is called, so the list cannot change meanwhile.
// Returns the first child that needs more.
Transform::Children::iterator Transform::InvalidateQuietChildren(Children::iterator it, Children::iterator end)
{
    for (; it != end; ++it)
    {
        if (!it->IsResolved())
            return it;
        Transform* child = static_cast<Transform*>(reinterpret_cast<Object*>(it->GetWord()));
        if (child == nullptr)
            continue;
        if (!child->m_Children.empty())
            return it;
        const CachedPPtr& owner = child->GetGameObjectReference();
        if (!owner.IsResolved())
            return it;
        if (const Quarn::GameObject* gameObject = reinterpret_cast<const Quarn::GameObject*>(reinterpret_cast<Object*>(owner.GetWord())))
        {
            const UInt32 supported = gameObject->GetStoredSupportedMessages();
            if (supported == kSupportedMessagesNotComputed || (supported & kSupportsTransformChanged) != 0)
                return it;
        }
        child->m_HasCachedMatrix = false;
    }
    return end;
}

namespace
{
// Counts the moves whose children were not told one by one: a child's cached
// matrix made before its father's latest such move is stale.
UInt64 gQuietChildrenMoves = 0;
} // namespace

bool Transform::FatherMovedSinceCachedMatrix() const
{
    const Transform* father = GetParent();
    return father != nullptr && father->m_QuietChildrenMove > m_CachedMatrixMove;
}

void Transform::SendTransformChanged(int mask)
{
    NotifyOwnGameObject(mask);
    if (m_Children.empty())
        return;
    // Children found quiet on an earlier move, with nothing since that could
    // make one of them listen or have children, only need their cached
    // matrices dropped: the move is counted, and each child compares the
    // count when its matrix is next asked for. A list that coasts moves its
    // rows every frame.
    const UInt32 version = GetHierarchyListenVersion();
    if (m_QuietChildrenVersion == version)
    {
        m_QuietChildrenMove = ++gQuietChildrenMoves;
        return;
    }
    // A moved list or panel carries many childless rows: those are told here,
    // without a call of their own, and the ones nobody listens to in a tight
    // run. A receiver may change the hierarchy, so the children are counted
    // again after every one.
    const int childMask = mask | kPositionChanged;
    bool allQuiet = true;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        i = static_cast<size_t>(InvalidateQuietChildren(m_Children.begin() + static_cast<std::ptrdiff_t>(i), m_Children.end()) - m_Children.begin());
        if (i == m_Children.size())
            break;
        allQuiet = false;
        Transform* child = ResolveTransform(m_Children[i]);
        if (child == nullptr)
            continue;
        if (child->m_Children.empty())
            child->NotifyOwnGameObject(childMask);
        else
            child->SendTransformChanged(childMask);
    }
    // Nothing was called when every child was quiet, so nothing changed meanwhile.
    if (allQuiet && version == GetHierarchyListenVersion())
        m_QuietChildrenVersion = version;
}

void Transform::InvalidateCachedMatrixRecursive()
{
    m_HasCachedMatrix = false;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        // Only children that name this transform as father: while a damaged
        // hierarchy loads, an awake can run before a child's list has been
        // repaired, and a stale entry pointing back up would never end.
        Transform* child = GetChildUnchecked(static_cast<int>(i));
        if (child != nullptr && child->GetParent() == this)
            child->InvalidateCachedMatrixRecursive();
    }
}

// ---- Local setters ----

void Transform::SetLocalPosition(const Vector3f& position)
{
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    m_LocalRotation = NormalizeSafe(rotation);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalRotationRaw(const Quaternionf& rotation)
{
    m_LocalRotation = rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    m_LocalScale = scale;
    RecalculateScaleKind();
    SendTransformChanged(kLocalValuesChanged);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = NormalizeSafe(rotation);
    m_LocalScale = scale;
    RecalculateScaleKind();
    SendTransformChanged(kLocalValuesChanged);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    const float toRadians = Deg2Rad(1.0f);
    SetLocalRotation(EulerToQuaternion(degrees * toRadians));
}

Vector3f Transform::GetLocalEulerAngles() const
{
    return QuaternionToEuler(NormalizeSafe(m_LocalRotation)) * Rad2Deg(1.0f);
}

void Transform::RotateAroundLocalAxis(const Vector3f& axis, float radians)
{
    m_LocalRotation = Normalize(QuaternionMultiply(AxisAngleToQuaternion(axis, radians), m_LocalRotation));
    SendTransformChanged(kRotationChanged);
}

void Transform::RotateAroundLocal(const Vector3f& axis, float radians)
{
    const float lengthSquared = SqrMagnitude(axis);
    if (lengthSquared <= Vector3f::epsilon)
        return;
    RotateAroundLocalAxis(axis / std::sqrt(lengthSquared), radians);
}

void Transform::RotateAround(const Vector3f& worldAxis, float radians)
{
    const Vector3f axis = InverseTransformDirection(worldAxis);
    const float lengthSquared = SqrMagnitude(axis);
    if (lengthSquared <= Vector3f::epsilon)
        return;
    m_LocalRotation = Normalize(QuaternionMultiply(m_LocalRotation, AxisAngleToQuaternion(axis / std::sqrt(lengthSquared), radians)));
    SendTransformChanged(kRotationChanged);
}

// ---- World values ----

void Transform::CalculatePositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    for (const Transform* a = GetParent(); a != nullptr; a = a->GetParent())
    {
        position = RotateVectorByQuat(a->m_LocalRotation, Scale(position, a->m_LocalScale)) + a->m_LocalPosition;
        rotation = QuaternionMultiply(a->m_LocalRotation, rotation);
    }
}

Vector3f Transform::GetPosition() const
{
    Vector3f position = m_LocalPosition;
    for (const Transform* a = GetParent(); a != nullptr; a = a->GetParent())
        position = RotateVectorByQuat(a->m_LocalRotation, Scale(position, a->m_LocalScale)) + a->m_LocalPosition;
    return position;
}

Quaternionf Transform::GetRotation() const
{
    Quaternionf rotation = m_LocalRotation;
    for (const Transform* a = GetParent(); a != nullptr; a = a->GetParent())
        rotation = QuaternionMultiply(a->m_LocalRotation, rotation);
    return rotation;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    CalculatePositionAndRotation(position, rotation);
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    Vector3f p = point;
    for (const Transform* t = this; t != nullptr; t = t->GetParent())
        p = RotateVectorByQuat(t->m_LocalRotation, Scale(p, t->m_LocalScale)) + t->m_LocalPosition;
    return p;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    const Transform* father = GetParent();
    Vector3f v = (father != nullptr ? father->InverseTransformPoint(point) : point) - m_LocalPosition;
    v = RotateVectorByQuat(Inverse(m_LocalRotation), v);
    if (m_ScaleKind != kNoScaleTransform)
        v = Scale(v, InverseSafe(m_LocalScale));
    return v;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(Inverse(GetRotation()), direction);
}

int Transform::CalculateHierarchyScaleKind() const
{
    int kind = 0;
    for (const Transform* t = this; t != nullptr; t = t->GetParent())
        kind |= t->m_ScaleKind;
    return kind;
}

int Transform::FinishHierarchyScaleKind(int kind) const
{
    if ((kind & kNonUniformScaleTransform) != 0)
        kind &= ~kUniformScaleTransform;
    if ((kind & kOddNegativeScaleTransform) != 0)
    {
        const Vector3f scale = GetWorldScaleLossy();
        const int negatives = (scale.x < 0.0f) + (scale.y < 0.0f) + (scale.z < 0.0f);
        if (negatives % 2 == 0)
            kind &= ~kOddNegativeScaleTransform;
    }
    return kind;
}

int Transform::CalculateLocalToWorldMatrix(Matrix4x4f& matrix) const
{
    SetLocalMatrix(matrix, m_LocalPosition, m_LocalRotation, m_LocalScale, m_ScaleKind);
    int kind = m_ScaleKind;
    Matrix4x4f ancestor;
    Matrix4x4f product;
    for (const Transform* a = GetParent(); a != nullptr; a = a->GetParent())
    {
        SetLocalMatrix(ancestor, a->m_LocalPosition, a->m_LocalRotation, a->m_LocalScale, a->m_ScaleKind);
        MultiplyMatrices4x4(&ancestor, &matrix, &product);
        matrix = product;
        kind |= a->m_ScaleKind;
    }
    return kind;
}

int Transform::GetLocalToWorldMatrixAndScaleKind(Matrix4x4f& matrix) const
{
    if (!m_HasCachedMatrix || FatherMovedSinceCachedMatrix())
    {
        m_CachedScaleKind = FinishHierarchyScaleKind(CalculateLocalToWorldMatrix(m_CachedLocalToWorld));
        m_HasCachedMatrix = true;
        m_CachedMatrixMove = gQuietChildrenMoves;
    }
    matrix = m_CachedLocalToWorld;
    return m_CachedScaleKind;
}

const Matrix4x4f& Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f matrix;
    GetLocalToWorldMatrixAndScaleKind(matrix);
    return m_CachedLocalToWorld;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f m;
    m.SetTRInverse(m_LocalPosition, m_LocalRotation);
    if (m_ScaleKind != kNoScaleTransform)
    {
        Matrix4x4f scale;
        scale.SetScale(InverseSafe(m_LocalScale));
        Matrix4x4f product;
        MultiplyMatrices4x4(&scale, &m, &product);
        m = product;
    }
    if (const Transform* father = GetParent())
    {
        const Matrix4x4f fatherMatrix = father->GetWorldToLocalMatrix();
        m *= fatherMatrix;
    }
    return m;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    CalculatePositionAndRotation(position, rotation);
    Matrix4x4f m;
    m.SetTR(position, rotation);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    CalculatePositionAndRotation(position, rotation);
    Matrix4x4f m;
    m.SetTRInverse(position, rotation);
    return m;
}

int Transform::GetLocalToWorldTRAndScaleKind(Matrix4x4f& matrix) const
{
    Vector3f position = m_LocalPosition;
    Quaternionf rotation = m_LocalRotation;
    int kind = m_ScaleKind;
    for (const Transform* a = GetParent(); a != nullptr; a = a->GetParent())
    {
        position = RotateVectorByQuat(a->m_LocalRotation, Scale(position, a->m_LocalScale)) + a->m_LocalPosition;
        rotation = QuaternionMultiply(a->m_LocalRotation, rotation);
        kind |= a->m_ScaleKind;
    }
    matrix.SetTR(position, rotation);
    return FinishHierarchyScaleKind(kind);
}

int Transform::GetLocalToWorldMatrixWithUniformScale(Matrix4x4f& matrix, float& uniformScale) const
{
    int kind = 0;
    float scale = 1.0f;
    for (const Transform* t = this; t != nullptr; t = t->GetParent())
    {
        kind |= t->m_ScaleKind;
        scale *= t->m_LocalScale.x;
    }
    if ((kind & kNonUniformScaleTransform) == 0)
    {
        CalculateLocalToWorldMatrix(matrix);
        uniformScale = scale;
        return kind;
    }
    matrix = GetLocalToWorldMatrixNoScale();
    uniformScale = 1.0f;
    return FinishHierarchyScaleKind(kind);
}

int Transform::GetNonUniformScaleMatrix(Matrix4x4f& matrix) const
{
    Matrix4x4f localToWorld;
    const int kind = GetLocalToWorldMatrixAndScaleKind(localToWorld);
    if ((kind & kNonUniformScaleTransform) == 0)
    {
        matrix.SetIdentity();
        return kind;
    }
    const Matrix4x4f worldToLocal = GetWorldToLocalMatrixNoScale();
    MultiplyMatrices4x4(&worldToLocal, &localToWorld, &matrix);
    matrix.Get(0, 3) = matrix.Get(1, 3) = matrix.Get(2, 3) = 0.0f;
    return kind;
}

int Transform::GetScaleMatrix(Matrix4x4f& matrix) const
{
    Matrix4x4f localToWorld;
    const int kind = GetLocalToWorldMatrixAndScaleKind(localToWorld);
    if ((kind & (kUniformScaleTransform | kNonUniformScaleTransform)) == 0)
    {
        matrix.SetIdentity();
        return kind;
    }
    const Matrix4x4f worldToLocal = GetWorldToLocalMatrixNoScale();
    MultiplyMatrices4x4(&worldToLocal, &localToWorld, &matrix);
    matrix.Get(0, 3) = matrix.Get(1, 3) = matrix.Get(2, 3) = 0.0f;
    return kind;
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    const Matrix3x3f local = Multiply(RotationMatrix3(m_LocalRotation), ScaleMatrix3(m_LocalScale));
    const Transform* father = GetParent();
    return father != nullptr ? Multiply(father->GetWorldRotationAndScale(), local) : local;
}

Matrix3x3f Transform::GetWorldScale() const
{
    return Multiply(RotationMatrix3(Inverse(GetRotation())), GetWorldRotationAndScale());
}

Vector3f Transform::GetWorldScaleLossy() const
{
    const Matrix3x3f m = GetWorldScale();
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

// ---- World setters ----

void Transform::SetLocalPositionAndRotationFromWorld(const Vector3f* position, const Quaternionf* rotation)
{
    const Transform* father = GetParent();
    if (position != nullptr)
        m_LocalPosition = father != nullptr ? father->InverseTransformPoint(*position) : *position;
    if (rotation != nullptr)
        m_LocalRotation = NormalizeSafe(father != nullptr ? QuaternionMultiply(Inverse(father->GetRotation()), *rotation) : *rotation);
}

void Transform::SetPosition(const Vector3f& position)
{
    SetLocalPositionAndRotationFromWorld(&position, nullptr);
    SendTransformChanged(kPositionChanged);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    SetLocalPositionAndRotationFromWorld(nullptr, &rotation);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetLocalPositionAndRotationFromWorld(&position, &rotation);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    SetLocalPositionAndRotationFromWorld(&position, nullptr);
    InvalidateCachedMatrixRecursive();
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    SetLocalPositionAndRotationFromWorld(&position, &rotation);
    InvalidateCachedMatrixRecursive();
}

void Transform::SetWorldRotationAndScale(const Matrix3x3f& matrix)
{
    m_LocalScale = Vector3f::one;
    Matrix3x3f inverse = GetWorldRotationAndScale();
    inverse.Invert();
    const Matrix3x3f local = Multiply(inverse, matrix);
    m_LocalScale = Vector3f(local.Get(0, 0), local.Get(1, 1), local.Get(2, 2));
    RecalculateScaleKind();
    SendTransformChanged(kLocalValuesChanged);
}

// ---- Paths ----

Transform* Transform::FindRelative(const char* path)
{
    struct DepthGuard
    {
        DepthGuard() { ++gFindRelativeDepth; }
        ~DepthGuard() { --gFindRelativeDepth; }
    } guard;
    if (gFindRelativeDepth > kMaxFindRelativeDepth)
        return nullptr;

    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);
    if (slash == path)
        return FindActiveTransformWithPath(path);

    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        Transform* father = GetParent();
        if (slash == nullptr || father == nullptr)
            return father;
        return father->FindRelative(slash + 1);
    }

    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = GetChildUnchecked(static_cast<int>(i));
        if (child == nullptr)
            continue;
        Quarn::GameObject* gameObject = child->GetGameObjectPtr();
        if (gameObject == nullptr || !SegmentEquals(gameObject->GetName(), path, length))
            continue;
        return slash != nullptr ? child->FindRelative(slash + 1) : child;
    }
    return nullptr;
}

namespace
{
Transform* FindInActiveList(List<Quarn::GameObject>& list, const char* path, size_t length, const char* rest, bool rootsOnly)
{
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        Quarn::GameObject& gameObject = **it;
        if (!SegmentEquals(gameObject.GetName(), path, length))
            continue;
        Transform* transform = gameObject.QueryComponent<Transform>();
        if (transform == nullptr || (rootsOnly && transform->GetParent() != nullptr))
            continue;
        Transform* found = rest != nullptr ? transform->FindRelative(rest) : transform;
        if (found != nullptr && found->IsActive())
            return found;
    }
    return nullptr;
}
} // namespace

Transform* FindActiveTransformWithPath(const char* path)
{
    const bool rootsOnly = path[0] == '/';
    if (rootsOnly)
        ++path;
    if (path[0] == '\0')
        return nullptr;
    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);
    const char* rest = slash != nullptr ? slash + 1 : nullptr;

    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    if (Transform* found = FindInActiveList(lists.tagged, path, length, rest, rootsOnly))
        return found;
    return FindInActiveList(lists.untagged, path, length, rest, rootsOnly);
}
