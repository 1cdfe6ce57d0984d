#pragma once

// The transform hierarchy. Every game object has a Transform: its local
// position, rotation and scale relative to its father, and its children in
// order. World values are not stored: every world query walks the father chain
// up to the root; only each transform's local-to-world matrix is cached, until
// a change of it or of an ancestor invalidates it.
//
// Every change is announced at once with "OnTransformChanged" to the
// components of the changed transform's game object and of every descendant's
// (descendants see the position bit added), to the game objects whose
// supported-message mask asks for it.
//
// Positions are in the father's space (world space for a root); rotations are
// unit quaternions; angles are radians except where a name says degrees.
// Main thread only, except Transfer, which touches only the transform's own
// fields and may run on the loading thread.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

#include <cstddef>
#include <string>
#include <vector>

// Bits of a local scale's classification and of a hierarchy's (the OR over the
// transform and its ancestors).
enum TransformScaleKind
{
    kNoScaleTransform = 1,
    kUniformScaleTransform = 2,
    kNonUniformScaleTransform = 4,
    // A component is zero or negative; in a hierarchy kind: mirrored.
    kOddNegativeScaleTransform = 8,
};

// The int parameter of "OnTransformChanged".
enum TransformChangeMask
{
    kPositionChanged = 1,
    kRotationChanged = 2,
    kScaleChanged = 8,
    // Moved by an animation that runs in the fixed steps with physics.
    kAnimatedWithPhysics = 0x10,
    kParentChanged = 0x20,
    kLocalValuesChanged = kPositionChanged | kRotationChanged | kScaleChanged,
    kAllTransformChanges = kLocalValuesChanged | kParentChanged,
};

// The bit of a component's supported messages that asks for "OnTransformChanged".
const UInt32 kSupportsTransformChanged = 8;

class Transform : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(Transform, Quarn::Component, 4)
public:
    // Each word holds the child, or its tagged instance ID until first use.
    typedef std::vector<CachedPPtr> Children;

    Transform(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Identity rotation, zero position, unit scale; no message.
    void SetDefaults() override;
    // Invalidates the cached matrices of the hierarchy below; unless the
    // transform was just read from its file, announces every local value.
    void Awake(int mode) override;
    // Zeroes non-finite local values, and repairs the father's and the
    // children's links (dropping children that cannot be loaded or belong to
    // another father, with an error each).
    void CheckConsistency() override;
    // kSupportsTransformChanged when some component of the game object handles
    // "OnTransformChanged", else 0.
    UInt32 GetSupportedMessages() override;

    // ---- Local values ----
    // Each setter announces its change (see TransformChangeMask).

    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    int GetScaleKind() const { return m_ScaleKind; }

    void SetLocalPosition(const Vector3f& position);
    // Normalised (the identity for a near-zero quaternion).
    void SetLocalRotation(const Quaternionf& rotation);
    // Stored as given.
    void SetLocalRotationRaw(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // The local values themselves, for a writer that sets many transforms and
    // announces the changes once afterwards (animation sampling): it must call
    // SendTransformChanged, and RecalculateScaleKind after writing the scale.
    Vector3f& GetLocalPositionStorage() { return m_LocalPosition; }
    // Where m_LocalPosition and m_Father sit, in bytes from the object's
    // start: scripts read a bound transform's local position there, in
    // place, and a root's world position (its father's word is 0).
    static std::size_t GetLocalPositionOffset();
    static std::size_t GetFatherOffset();
    Quaternionf& GetLocalRotationStorage() { return m_LocalRotation; }
    Vector3f& GetLocalScaleStorage() { return m_LocalScale; }
    // Degrees, Euler order as EulerToQuaternion; read back in [0, 360).
    void SetLocalEulerAngles(const Vector3f& degrees);
    Vector3f GetLocalEulerAngles() const;

    // Turns about an axis given in the father's space (unit axis).
    void RotateAroundLocalAxis(const Vector3f& axis, float radians);
    // The same for any axis; nothing for a near-zero one.
    void RotateAroundLocal(const Vector3f& axis, float radians);
    // Turns about an axis given in world space; nothing for a near-zero one.
    void RotateAround(const Vector3f& worldAxis, float radians);

    // ---- World values (computed on every call) ----

    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    // Scale is ignored.
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;

    // The local-to-world matrix (cached) and the hierarchy scale kind.
    int GetLocalToWorldMatrixAndScaleKind(Matrix4x4f& matrix) const;
    // The cached matrix itself: its contents change with the next change of
    // the hierarchy above; copy it to keep it.
    const Matrix4x4f& GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    // The world pose without scale, and the hierarchy scale kind, in one walk.
    int GetLocalToWorldTRAndScaleKind(Matrix4x4f& matrix) const;
    // For drawing: without non-uniform scale in the hierarchy, the full matrix
    // and uniformScale = the product of the x scales (kind: the plain OR);
    // with it, the matrix without scale and uniformScale = 1.
    int GetLocalToWorldMatrixWithUniformScale(Matrix4x4f& matrix, float& uniformScale) const;
    // The scale left out by the no-scale matrix (identity when the hierarchy
    // has no non-uniform scale, or no scale at all for GetScaleMatrix).
    int GetNonUniformScaleMatrix(Matrix4x4f& matrix) const;
    int GetScaleMatrix(Matrix4x4f& matrix) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    // Rotation and scale in the transform's own world axes.
    Matrix3x3f GetWorldScale() const;
    // The diagonal of GetWorldScale: exact without skew, an estimate with it.
    Vector3f GetWorldScaleLossy() const;

    // ---- World setters ----

    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // The same without any message (for the physics write-back of simulated
    // poses). The cached matrices of the transform and its descendants are
    // still invalidated, so no reader sees the old pose.
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    // Sets the local scale so that the world rotation-and-scale becomes as
    // close to matrix as a local scale can make it; the rotation stays.
    void SetWorldRotationAndScale(const Matrix3x3f& matrix);

    // ---- Hierarchy ----

    // Null for a root.
    Transform* GetParent() const;
    // Makes this transform the last child of newFather (a root with null).
    // keepWorldPose: the world position, rotation and, as far as a local scale
    // can, scale stay; otherwise the local values stay. False, and nothing
    // changes, when newFather is this transform or one of its descendants.
    bool SetParent(Transform* newFather, bool keepWorldPose = true);
    // Leaves the father's children; the father link stays. For the
    // destruction of a game object hierarchy.
    void RemoveFromParent();
    // Every child becomes a root, keeping its world pose.
    void DetachChildren();
    int GetChildrenCount() const { return static_cast<int>(m_Children.size()); }
    // index in 0 .. GetChildrenCount () - 1. Null when the child cannot be loaded.
    Transform* GetChild(int index) const;
    Children::iterator FindChildIterator(const Transform* child);
    Transform& GetRoot();
    // The number of ancestors.
    int GetDepth() const;
    // True when t is this transform or one of its ancestors.
    bool IsChildOrSameTransform(const Transform& t) const;

    // Sends to this transform's game object, then to each child's subtree in order.
    void SendMessageToHierarchy(const MessageIdentifier& message, MessageData& data);

    // A path of game-object names separated by "/" below this transform; ".."
    // is the father, a leading "/" searches from the active roots. Null when
    // nothing matches.
    Transform* FindRelative(const char* path);

    // ---- Change announcements ----

    // Invalidates the cached matrices here and below and sends
    // "OnTransformChanged" (mask; descendants get kPositionChanged added).
    void SendTransformChanged(int mask);
    void InvalidateCachedMatrixRecursive();

    // Recomputes the scale kind from the local scale.
    void RecalculateScaleKind();

protected:
    // Frees the children list (not the children).
    ~Transform() override;

private:
    // Invalidates this transform's cached matrix and sends "OnTransformChanged"
    // to its own game object only.
    void NotifyOwnGameObject(int mask);
    Children::iterator InvalidateQuietChildren(Children::iterator it, Children::iterator end);
    // Whether the father moved its children without a word since the cached
    // matrix was made (see SendTransformChanged).
    bool FatherMovedSinceCachedMatrix() const;
    Transform* GetChildUnchecked(int index) const;
    // Whether the father chain leads back to this transform.
    bool IsOwnAncestor() const;
    // Repair: makes this transform a root, and takes it out of its father's
    // list unless the father's own repair is walking that list.
    void LeaveFatherForRepair();
    // The world pose in one walk.
    void CalculatePositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    // The OR of the scale kinds of this transform and its ancestors.
    int CalculateHierarchyScaleKind() const;
    // The hierarchy kind finished: bit 2 cleared under bit 4; bit 8 kept only
    // for a mirrored hierarchy.
    int FinishHierarchyScaleKind(int kind) const;
    // The full local-to-world matrix, built without the cache.
    int CalculateLocalToWorldMatrix(Matrix4x4f& matrix) const;
    void SetLocalPositionAndRotationFromWorld(const Vector3f* position, const Quaternionf* rotation);

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    int m_ScaleKind = kNoScaleTransform;
    // Mutable: a word caches its resolution on first use.
    mutable Children m_Children;
    mutable CachedPPtr m_Father;
    mutable Matrix4x4f m_CachedLocalToWorld;
    mutable int m_CachedScaleKind = kNoScaleTransform;
    mutable bool m_HasCachedMatrix = false;
    // The move count when the cached matrix was made.
    mutable UInt64 m_CachedMatrixMove = 0;
    // The move count of this transform's last move that its children were
    // not told of one by one; 0 when none.
    UInt64 m_QuietChildrenMove = 0;
    // The hierarchy listen version under which every child was found quiet
    // (GameObject.h); 0 when never.
    UInt32 m_QuietChildrenVersion = 0;
};

// The scale kind of a local scale (tolerance 0.0001).
int CalculateScaleKind(const Vector3f& scale);

// A root-level search: the first active game object (tagged ones first, each
// list in activation order) whose name is the path's first segment and whose
// transform, or the transform found below it by the rest of the path, is
// active. A leading "/" accepts only roots. Null when nothing matches.
Transform* FindActiveTransformWithPath(const char* path);

// Start-up list, before any hierarchy exists: game objects walk and detach
// their transforms' children through this from now on
// (TransformHierarchyHooks, GameObject.h).
void InstallTransformHierarchyHooks();

// The meta flags of the references between transforms.
const int kTransformChildrenMetaFlags = 0x10061;
const int kTransformFatherMetaFlags = 0x10081;
// The meta flags of the local values.
const int kTransformLocalValueMetaFlags = 0x800;

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kTransformLocalValueMetaFlags);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kTransformLocalValueMetaFlags);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kTransformLocalValueMetaFlags);

    std::vector<PPtr<Transform>> children(m_Children.size());
    for (size_t i = 0; i < m_Children.size(); ++i)
        children[i].SetInstanceID(m_Children[i].GetInstanceID());
    transfer.Transfer(children, "m_Children", kTransformChildrenMetaFlags);
    if (transfer.IsReading())
    {
        m_Children.resize(children.size());
        BumpHierarchyListenVersion();
    }
    for (size_t i = 0; i < m_Children.size() && i < children.size(); ++i)
    {
        const int instanceID = children[i].GetInstanceID();
        if (transfer.IsReading() || instanceID != m_Children[i].GetInstanceID())
        {
            Quarn::SetCachedReference(m_Children[i], instanceID);
            BumpHierarchyListenVersion();
        }
    }

    PPtr<Transform> father = PPtr<Transform>::FromInstanceID(m_Father.GetInstanceID());
    transfer.Transfer(father, "m_Father", kTransformFatherMetaFlags);
    if (transfer.IsReading() || father.GetInstanceID() != m_Father.GetInstanceID())
        Quarn::SetCachedReference(m_Father, father.GetInstanceID());

    RecalculateScaleKind();
    // New local values make the cached matrix stale; the descendants' caches
    // are invalidated when the transform wakes up.
    if (transfer.IsReading())
        m_HasCachedMatrix = false;
}
