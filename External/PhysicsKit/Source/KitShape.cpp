/*
 * Implements the collision shapes of an actor and the checks on their descriptions. createShape
 * validates a description and picks the concrete class by type; each class joins the public
 * NxShape face with a ShapeCore, which holds the pose, flags and Bullet shape. Setters check their
 * input, store it and tell the actor, which has to bring its collision up to date. Ray tests run
 * in the shape's own frame, expect a unit direction and report no hit for a ray that starts inside
 * a solid. Wheels have no Bullet shape and carry a WheelState instead.
 */
#include "External/PhysicsKit/Source/KitShape.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include "External/PhysicsKit/Source/KitActor.h"
#include "External/PhysicsKit/Source/KitMesh.h"
#include "External/PhysicsKit/Source/KitScene.h"
#include "External/PhysicsKit/Source/KitSdk.h"

namespace kit
{

namespace
{

// Sizes never reach the simulation library below this, so a zero size stays valid.
constexpr btScalar kMinSize = btScalar(1e-5);
// The rounding of convex hulls the library adds outside them for robust contacts.
constexpr btScalar kConvexMargin = btScalar(0.004);

// Makes the rotation exactly orthonormal, removing the small error validPose tolerates, so that it
// does not build up when poses are multiplied.
NxMat34 cleanPose(const NxMat34& pose)
{
    return NxMat34(toNx(orthonormalized(toBt(pose.M))), pose.t);
}

bool validPose(const NxMat34& pose)
{
    if (!pose.isFinite())
        return false;
    // A rotation has determinant 1. A mirrored matrix gives -1 and a uniform scale of 1.01 gives
    // about 1.03, so both are refused, while rounding errors below 0.001 pass.
    btScalar det = toBt(pose.M).determinant();
    return btFabs(det - 1) < btScalar(1e-3);
}

bool validSize(NxReal v)
{
    // Zero is allowed; NaN and infinity fail the first test.
    return std::isfinite(v) && v >= 0;
}

// Ray from outside a sphere of radius r at the origin; t of the entry.
bool raySphere(const btVector3& o, const btVector3& d, btScalar r, btScalar& t)
{
    // Solves t*t + 2*b*t + c = 0, which holds only for a direction of length 1. From (0,0,-5)
    // along +z with r = 1: b = -5, c = 24, disc = 1, so t = 5 - 1 = 4.
    btScalar b = o.dot(d);
    btScalar c = o.length2() - r * r;
    // A start inside or on the sphere is no hit.
    if (c <= 0)
        return false;
    btScalar disc = b * b - c;
    if (disc < 0)
        return false;
    t = -b - btSqrt(disc);
    // A sphere behind the origin gives a negative t.
    return t >= 0;
}

// Exact ray test of one triangle of a mesh: only its front face is hit.
class MeshRayCallback : public btTriangleCallback
{
public:
    MeshRayCallback(const btVector3& origin, const btVector3& dir, btScalar maxT) : m_Origin(origin), m_Dir(dir), m_Best(maxT) {}

    // Solves for the hit as triangle[0] + u*e1 + v*e2 at distance t. For the triangle (0,0,0),
    // (1,0,0), (0,1,0) and a ray from (0.25,0.25,2) along -z: det = 1, u = 0.25, v = 0.25, t = 2.
    void processTriangle(btVector3* triangle, int, int triangleIndex) override
    {
        btVector3 e1 = triangle[1] - triangle[0];
        btVector3 e2 = triangle[2] - triangle[0];
        btVector3 p = m_Dir.cross(e2);
        btScalar det = e1.dot(p);
        // det is positive when the ray runs against the normal e1 x e2; this drops back faces and
        // rays parallel to the triangle, and keeps the division below away from zero.
        if (det <= SIMD_EPSILON)
            return;
        btScalar inv = 1 / det;
        btVector3 s = m_Origin - triangle[0];
        btScalar u = s.dot(p) * inv;
        if (u < 0 || u > 1)
            return;
        btVector3 q = s.cross(e1);
        btScalar v = m_Dir.dot(q) * inv;
        if (v < 0 || u + v > 1)
            return;
        btScalar t = e2.dot(q) * inv;
        // m_Best starts at maxT and shrinks with each hit, so the nearest triangle wins in
        // whatever order they arrive. A hit at exactly maxT does not count, and of two equal
        // distances the first stays.
        if (t < 0 || t >= m_Best)
            return;
        m_Best = t;
        m_Hit.t = t;
        m_Hit.normal = e1.cross(e2).normalized();
        m_Hit.face = NxU32(triangleIndex);
        m_Hit.u = u;
        m_Hit.v = v;
        m_Found = true;
    }

    bool m_Found = false;
    LocalHit m_Hit;

private:
    btVector3 m_Origin, m_Dir;
    btScalar m_Best;
};

// Joins one public shape interface to the common ShapeCore, so the concrete classes below add just
// their sizes, mass, ray test and Bullet shape.
template <class I>
class ShapeImpl : public I, public ShapeCore, public KitObject
{
public:
    ShapeImpl(ActorImpl& actor, const NxShapeDesc& desc) : ShapeCore(actor, desc, *this) {}

    NxActor& getActor() const override { return m_Actor; }
    NxShapeType getType() const override { return m_Type; }

    void setGroup(NxCollisionGroup group) override
    {
        // The same limit as in NxShapeDesc::isValid, so a group stays within 0..31 however it was
        // set.
        if (group >= 32) {
            KIT_REPORT(m_Actor.m_Scene.output(), NXE_INVALID_PARAMETER, "setGroup: group %u out of 0..31", unsigned(group));
            return;
        }
        m_Group = group;
        m_Actor.groupsChanged();
    }
    NxCollisionGroup getGroup() const override { return m_Group; }

    void setFlag(NxShapeFlag flag, bool value) override
    {
        bool wasTrigger = isTrigger();
        m_Flags = value ? (m_Flags | flag) : (m_Flags & ~NxU32(flag));
        // The collision is rebuilt only when the shape turns into a trigger or back; other flags
        // are just stored. Wheels are left out because they have no Bullet shape to rebuild.
        if (wasTrigger != isTrigger() && m_Type != NX_SHAPE_WHEEL)
            m_Actor.rebuildCollision();
    }
    // Gives the masked bits, not 0 or 1: a set flag of value 4 returns 4.
    NxU32 getFlag(NxShapeFlag flag) const override { return m_Flags & flag; }
    NxU32 getFlags() const override { return m_Flags; }

    void setMaterial(NxMaterialIndex index) override { m_Material = index; }
    NxMaterialIndex getMaterial() const override { return m_Material; }

    void setLocalPose(const NxMat34& pose) override
    {
        if (!validPose(pose)) {
            KIT_REPORT(m_Actor.m_Scene.output(), NXE_INVALID_PARAMETER, "setLocalPose: not a rigid pose");
            return;
        }
        m_LocalPose = cleanPose(pose);
        m_Actor.shapePoseChanged(*this);
    }
    NxMat34 getLocalPose() const override { return m_LocalPose; }

    void setGlobalPose(const NxMat34& pose) override
    {
        if (!validPose(pose)) {
            KIT_REPORT(m_Actor.m_Scene.output(), NXE_INVALID_PARAMETER, "setGlobalPose: not a rigid pose");
            return;
        }
        // Inverse of worldTransform: with an unrotated actor at (10,0,0), a global position of
        // (12,0,0) becomes the local (2,0,0). setLocalPose then stores it and tells the actor.
        btTransform local = m_Actor.pose().inverse() * toBt(cleanPose(pose));
        setLocalPose(toNx(local));
    }
    NxMat34 getGlobalPose() const override { return toNx(worldTransform()); }

    void getWorldBounds(NxBounds3& dest) const override
    {
        btVector3 lo, hi;
        worldBounds(lo, hi);
        dest.min = toNx(lo);
        dest.max = toNx(hi);
    }

    NxCCDSkeleton* getCCDSkeleton() const override { return m_Skeleton; }
    void setCCDSkeleton(NxCCDSkeleton* skeleton) override
    {
        // The skeleton is swapped before the rebuild, so the actor sees the new one.
        setSkeleton(skeleton);
        m_Actor.rebuildCollision();
    }

    // destroyShape ends up here; neither the face nor the core may be used afterwards.
    void destroy() override { delete this; }

protected:
    void geometryChanged() { m_Actor.shapeGeometryChanged(*this); }
    NxUserOutputStream* output() const { return m_Actor.m_Scene.output(); }

    // What every kind's description holds, as the shape has it now.
    void saveShapeToDesc(NxShapeDesc& desc) const
    {
        desc.localPose = m_LocalPose;
        desc.shapeFlags = m_Flags;
        desc.group = m_Group;
        desc.materialIndex = m_Material;
        desc.ccdSkeleton = m_Skeleton;
        desc.density = m_Density;
        desc.userData = m_Face.userData;
    }

    // Takes the value when valid; otherwise keeps the setting and reports the refusal
    // ("setter: why").
    template <class T>
    void setChecked(T& setting, const T& value, bool valid, const char* refusal)
    {
        if (valid)
            setting = value;
        else
            KIT_REPORT(output(), NXE_INVALID_PARAMETER, "%s", refusal);
    }
};

// m_Dims holds half extents, so the box spans -m_Dims to +m_Dims in its own frame.
class BoxShapeImpl final : public ShapeImpl<NxBoxShape>
{
public:
    BoxShapeImpl(ActorImpl& actor, const NxBoxShapeDesc& desc) : ShapeImpl(actor, desc), m_Dims(toBt(desc.dimensions)) {}

    NxBoxShape* isBox() override { return this; }
    void setDimensions(const NxVec3& halfExtents) override
    {
        if (!validSize(halfExtents.x) || !validSize(halfExtents.y) || !validSize(halfExtents.z)) {
            KIT_REPORT(output(), NXE_INVALID_PARAMETER, "setDimensions: negative or not finite");
            return;
        }
        m_Dims = toBt(halfExtents);
        geometryChanged();
    }
    NxVec3 getDimensions() const override { return toNx(m_Dims); }

    btCollisionShape* createBtShape() override
    {
        // Only the Bullet box is raised to kMinSize; m_Dims keeps the caller's value, so
        // getDimensions can still return zero.
        btVector3 dims(btMax(m_Dims.x(), kMinSize), btMax(m_Dims.y(), kMinSize), btMax(m_Dims.z(), kMinSize));
        btBoxShape* box = new btBoxShape(dims);
        // The margin must stay smaller than the thinnest half extent, because Bullet takes it off
        // the inside of a box. Half extents (1, 0.1, 1) give 0.02; (1, 1, 1) would give 0.2 and is
        // capped at 0.04.
        box->setMargin(btMin(btScalar(0.04), btScalar(0.2) * dims[dims.minAxis()]));
        return box;
    }
    bool massProps(MassProps& props) const override
    {
        props = boxMass(m_Dims);
        return true;
    }
    // Intersects the ray with the three pairs of parallel faces and keeps the latest entry and the
    // earliest exit. Half extents of 1 and a ray from (-5,0,0) along +x give an entry at 4 and an
    // exit at 6 on x, so the hit is at 4 with normal -x.
    bool raycastLocal(const btVector3& o, const btVector3& d, btScalar maxT, LocalHit& hit) const override
    {
        btScalar enter = -BT_LARGE_FLOAT, exit = BT_LARGE_FLOAT;
        int axis = -1;
        bool inside = true;
        for (int i = 0; i < 3; ++i) {
            btScalar h = m_Dims[i];
            if (o[i] < -h || o[i] > h)
                inside = false;
            // A ray parallel to this pair of faces never crosses them: it misses if it starts
            // outside them, otherwise the other axes decide. This also avoids dividing by almost
            // zero.
            if (btFabs(d[i]) < SIMD_EPSILON) {
                if (o[i] < -h || o[i] > h)
                    return false;
                continue;
            }
            btScalar t1 = (-h - o[i]) / d[i], t2 = (h - o[i]) / d[i];
            if (t1 > t2)
                std::swap(t1, t2);
            if (t1 > enter) {
                enter = t1;
                axis = i;
            }
            exit = btMin(exit, t2);
        }
        // The box is missed when one pair of faces is left before another is entered. A negative
        // entry means the box lies behind the ray.
        if (inside || axis < 0 || enter > exit || enter < 0 || enter > maxT)
            return false;
        hit.t = enter;
        hit.normal.setZero();
        // The entered face looks against the ray.
        hit.normal[axis] = d[axis] > 0 ? -1 : 1;
        return true;
    }

private:
    btVector3 m_Dims;
};

class SphereShapeImpl final : public ShapeImpl<NxSphereShape>
{
public:
    SphereShapeImpl(ActorImpl& actor, const NxSphereShapeDesc& desc) : ShapeImpl(actor, desc), m_Radius(desc.radius) {}

    NxSphereShape* isSphere() override { return this; }
    void setRadius(NxReal radius) override
    {
        if (!validSize(radius)) {
            KIT_REPORT(output(), NXE_INVALID_PARAMETER, "setRadius: negative or not finite");
            return;
        }
        m_Radius = radius;
        geometryChanged();
    }
    NxReal getRadius() const override { return m_Radius; }

    btCollisionShape* createBtShape() override { return new btSphereShape(btMax(m_Radius, kMinSize)); }
    bool massProps(MassProps& props) const override
    {
        props = sphereMass(m_Radius);
        return true;
    }
    bool raycastLocal(const btVector3& o, const btVector3& d, btScalar maxT, LocalHit& hit) const override
    {
        btScalar t;
        if (!raySphere(o, d, m_Radius, t) || t > maxT)
            return false;
        hit.t = t;
        hit.normal = (o + d * t) / m_Radius;
        return true;
    }

private:
    btScalar m_Radius;
};

// The capsule stands along its local y axis. m_Height is the distance between the two sphere
// centres, so radius 0.5 and height 1 make it 2 long in all.
class CapsuleShapeImpl final : public ShapeImpl<NxCapsuleShape>
{
public:
    CapsuleShapeImpl(ActorImpl& actor, const NxCapsuleShapeDesc& desc)
        : ShapeImpl(actor, desc), m_Radius(desc.radius), m_Height(desc.height), m_CapsuleFlags(desc.flags) {}

    NxCapsuleShape* isCapsule() override { return this; }
    void setDimensions(NxReal radius, NxReal height) override
    {
        if (!validSize(radius) || !validSize(height)) {
            KIT_REPORT(output(), NXE_INVALID_PARAMETER, "setDimensions: negative or not finite");
            return;
        }
        m_Radius = radius;
        m_Height = height;
        geometryChanged();
    }
    // Goes through setDimensions, so the check and the notice to the actor stay in one place.
    void setRadius(NxReal radius) override { setDimensions(radius, m_Height); }
    NxReal getRadius() const override { return m_Radius; }
    void setHeight(NxReal height) override { setDimensions(m_Radius, height); }
    NxReal getHeight() const override { return m_Height; }
    NxU32 getCapsuleFlags() const override { return m_CapsuleFlags; }

    btCollisionShape* createBtShape() override { return new btCapsuleShape(btMax(m_Radius, kMinSize), m_Height); }
    bool massProps(MassProps& props) const override
    {
        props = capsuleMass(m_Radius, m_Height);
        return true;
    }
    bool raycastLocal(const btVector3& o, const btVector3& d, btScalar maxT, LocalHit& hit) const override
    {
        btScalar r = m_Radius, half = m_Height / 2;
        // Inside: closer to the axis segment than the radius.
        btVector3 nearest(0, btClamped(o.y(), -half, half), 0);
        if ((o - nearest).length2() <= r * r)
            return false;
        // The capsule is the union of the cylinder and the two spheres; the ray enters
        // the union where it enters the first of them.
        btScalar best = BT_LARGE_FLOAT;
        btVector3 normal;
        // The side is tested in the xz plane, where the direction is generally shorter than 1,
        // hence the factor a. When a is almost zero the ray runs along the axis and can enter only
        // through a cap.
        btScalar a = d.x() * d.x() + d.z() * d.z();
        if (a > SIMD_EPSILON) {
            btScalar b = o.x() * d.x() + o.z() * d.z();
            btScalar c = o.x() * o.x() + o.z() * o.z() - r * r;
            btScalar disc = b * b - a * c;
            if (disc >= 0) {
                // With r = 1, height 2 and a ray from (-5,0,0) along +x: a = 1, b = -5, c = 24,
                // disc = 1 and t = 4, at (-1,0,0).
                btScalar t = (-b - btSqrt(disc)) / a;
                btVector3 p = o + d * t;
                // The quadratic describes an endless cylinder, so a point beyond the two sphere
                // centres is discarded and left to the caps.
                if (t >= 0 && btFabs(p.y()) <= half) {
                    best = t;
                    normal = btVector3(p.x(), 0, p.z()) / r;
                }
            }
        }
        for (btScalar cap : {half, -half}) {
            btVector3 centre(0, cap, 0);
            btScalar t;
            // A cap replaces the side hit only if it is nearer; in the example above both caps
            // give 5 and the side's 4 stays.
            if (raySphere(o - centre, d, r, t) && t < best) {
                best = t;
                normal = (o + d * t - centre) / r;
            }
        }
        // A complete miss leaves best at BT_LARGE_FLOAT, which this test also rejects for a
        // smaller maxT.
        if (best > maxT)
            return false;
        hit.t = best;
        hit.normal = normal;
        return true;
    }

private:
    btScalar m_Radius, m_Height;
    NxU32 m_CapsuleFlags;
};

class ConvexShapeImpl final : public ShapeImpl<NxConvexShape>
{
public:
    ConvexShapeImpl(ActorImpl& actor, const NxConvexShapeDesc& desc)
        : ShapeImpl(actor, desc), m_Mesh(static_cast<ConvexMeshImpl*>(desc.meshData)), m_MeshFlags(desc.meshFlags)
    {
        // Keeps the mesh alive even if the caller releases it while the shape exists. createShape
        // has already refused a null meshData.
        m_Mesh->addRef();
    }
    // May free the mesh before ShapeCore's destructor deletes the hull; that works because
    // btConvexHullShape keeps its own copy of the points.
    ~ConvexShapeImpl() override { m_Actor.m_Scene.sdk().unreference(m_Mesh); }

    NxConvexShape* isConvexMesh() override { return this; }
    NxConvexMesh& getConvexMesh() override { return *m_Mesh; }
    bool saveToDesc(NxConvexShapeDesc& desc) const override
    {
        saveShapeToDesc(desc);
        desc.meshData = m_Mesh;
        desc.meshFlags = m_MeshFlags;
        return true;
    }

    btCollisionShape* createBtShape() override
    {
        // The mesh must have at least one vertex, since the address of the first is taken. The
        // stride is passed because a btVector3 is wider than three scalars.
        const std::vector<btVector3>& v = m_Mesh->vertices();
        btConvexHullShape* hull = new btConvexHullShape(&v[0].x(), int(v.size()), int(sizeof(btVector3)));
        hull->setMargin(kConvexMargin);
        return hull;
    }
    bool massProps(MassProps& props) const override
    {
        props = m_Mesh->massProps();
        // A hull without volume cannot contribute mass, so the caller is told to ignore props.
        return props.volume > 0;
    }
    bool raycastLocal(const btVector3& o, const btVector3& d, btScalar maxT, LocalHit& hit) const override
    {
        // Clip the ray by every face plane; it enters through the last plane it crosses inwards.
        btScalar enter = -BT_LARGE_FLOAT, exit = maxT;
        int face = -1;
        bool inside = true;
        const auto& polygons = m_Mesh->polygons();
        for (size_t i = 0; i < polygons.size(); ++i) {
            btScalar denom = polygons[i].normal.dot(d);
            // Signed distance of the origin from the plane, positive outside. For a face at x = -1
            // with normal -x and distance 1, the origin (-5,0,0) gives 4; along +x denom is -1, so
            // t = 4.
            btScalar dist = polygons[i].normal.dot(o) - polygons[i].distance;
            if (dist > 0)
                inside = false;
            if (btFabs(denom) < SIMD_EPSILON) {
                if (dist > 0)
                    return false;
                continue;
            }
            btScalar t = -dist / denom;
            if (denom < 0) {
                if (t > enter) {
                    enter = t;
                    face = int(i);
                }
            } else {
                exit = btMin(exit, t);
            }
        }
        // No polygon was crossed inwards when face is still -1. A mesh without polygons also ends
        // here, as inside then stays true.
        if (inside || face < 0 || enter > exit || enter < 0 || enter > maxT)
            return false;
        hit.t = enter;
        hit.normal = polygons[face].normal;
        hit.face = NxU32(face);
        return true;
    }

private:
    ConvexMeshImpl* m_Mesh;
    NxU32 m_MeshFlags;
};

class TriangleMeshShapeImpl final : public ShapeImpl<NxTriangleMeshShape>
{
public:
    TriangleMeshShapeImpl(ActorImpl& actor, const NxTriangleMeshShapeDesc& desc)
        : ShapeImpl(actor, desc), m_Mesh(static_cast<TriangleMeshImpl*>(desc.meshData)), m_MeshFlags(desc.meshFlags),
          m_PagingMode(desc.meshPagingMode)
    {
        m_Mesh->addRef();
    }
    ~TriangleMeshShapeImpl() override
    {
        delete m_BtShape;    // it refers to the mesh's tree: goes before the mesh can
        // ShapeCore's destructor deletes m_BtShape too; null makes that a no-op.
        m_BtShape = nullptr;
        m_Actor.m_Scene.sdk().unreference(m_Mesh);
    }

    NxTriangleMeshShape* isTriangleMesh() override { return this; }
    NxTriangleMesh& getTriangleMesh() override { return *m_Mesh; }
    bool saveToDesc(NxTriangleMeshShapeDesc& desc) const override
    {
        saveShapeToDesc(desc);
        desc.meshData = m_Mesh;
        desc.meshFlags = m_MeshFlags;
        desc.meshPagingMode = m_PagingMode;
        return true;
    }

    // Wraps the tree the mesh already has instead of building one per shape. The wrapper does not
    // own it, so it must not outlive the mesh.
    btCollisionShape* createBtShape() override { return new btScaledBvhTriangleMeshShape(m_Mesh->bvhShape(), btVector3(1, 1, 1)); }
    bool massProps(MassProps& props) const override
    {
        props = m_Mesh->massProps();
        return props.volume > 0;
    }
    bool raycastLocal(const btVector3& o, const btVector3& d, btScalar maxT, LocalHit& hit) const override
    {
        MeshRayCallback callback(o, d, maxT);
        // The tree narrows the search to triangles near the segment; the callback does the exact
        // test and keeps the nearest. Its t is measured along d, as in the other shapes.
        m_Mesh->bvhShape()->performRaycast(&callback, o, o + d * maxT);
        if (!callback.m_Found)
            return false;
        hit = callback.m_Hit;
        return true;
    }

private:
    TriangleMeshImpl* m_Mesh;
    NxU32 m_MeshFlags;
    NxU32 m_PagingMode;
};

// A wheel is a set of stored values rather than a solid: it has no Bullet shape, mass or ray hits,
// so its setters do not notify the actor.
class WheelShapeImpl final : public ShapeImpl<NxWheelShape>
{
public:
    WheelShapeImpl(ActorImpl& actor, const NxWheelShapeDesc& desc) : ShapeImpl(actor, desc)
    {
        m_Wheel.radius = desc.radius;
        m_Wheel.suspensionTravel = desc.suspensionTravel;
        m_Wheel.suspension = desc.suspension;
        m_Wheel.longitudal = desc.longitudalTireForceFunction;
        m_Wheel.lateral = desc.lateralTireForceFunction;
        m_Wheel.inverseWheelMass = desc.inverseWheelMass;
        m_Wheel.wheelFlags = desc.wheelFlags;
        m_Wheel.motorTorque = desc.motorTorque;
        m_Wheel.brakeTorque = desc.brakeTorque;
        m_Wheel.steerAngle = desc.steerAngle;
    }

    NxWheelShape* isWheel() override { return this; }
    WheelState* wheel() override { return &m_Wheel; }

    void setRadius(NxReal radius) override
    {
        setChecked(m_Wheel.radius, radius, radius > 0 && std::isfinite(radius), "setRadius: radius must be positive");
    }
    NxReal getRadius() const override { return m_Wheel.radius; }
    void setSuspensionTravel(NxReal travel) override
    {
        setChecked(m_Wheel.suspensionTravel, travel, validSize(travel), "setSuspensionTravel: travel must not be negative");
    }
    NxReal getSuspensionTravel() const override { return m_Wheel.suspensionTravel; }
    void setSuspension(const NxSpringDesc& spring) override
    {
        setChecked(m_Wheel.suspension, spring, spring.isValid(), "setSuspension: negative spring or damper");
    }
    NxSpringDesc getSuspension() const override { return m_Wheel.suspension; }
    void setLongitudalTireForceFunction(const NxTireFunctionDesc& function) override
    {
        setChecked(m_Wheel.longitudal, function, function.isValid(), "setLongitudalTireForceFunction: invalid function");
    }
    NxTireFunctionDesc getLongitudalTireForceFunction() const override { return m_Wheel.longitudal; }
    void setLateralTireForceFunction(const NxTireFunctionDesc& function) override
    {
        setChecked(m_Wheel.lateral, function, function.isValid(), "setLateralTireForceFunction: invalid function");
    }
    NxTireFunctionDesc getLateralTireForceFunction() const override { return m_Wheel.lateral; }
    void setInverseWheelMass(NxReal inverseMass) override
    {
        setChecked(m_Wheel.inverseWheelMass, inverseMass, inverseMass > 0 && std::isfinite(inverseMass), "setInverseWheelMass: must be positive");
    }
    NxReal getInverseWheelMass() const override { return m_Wheel.inverseWheelMass; }
    void setWheelFlags(NxU32 flags) override { m_Wheel.wheelFlags = flags; }
    NxU32 getWheelFlags() const override { return m_Wheel.wheelFlags; }
    void setMotorTorque(NxReal torque) override { m_Wheel.motorTorque = torque; }
    NxReal getMotorTorque() const override { return m_Wheel.motorTorque; }
    // A negative torque is stored as 0, without a report; a description with a negative one is
    // refused instead.
    void setBrakeTorque(NxReal torque) override { m_Wheel.brakeTorque = btMax(btScalar(0), btScalar(torque)); }
    NxReal getBrakeTorque() const override { return m_Wheel.brakeTorque; }
    void setSteerAngle(NxReal angle) override { m_Wheel.steerAngle = angle; }
    NxReal getSteerAngle() const override { return m_Wheel.steerAngle; }
    NxReal getAxleSpeed() const override { return m_Wheel.axleSpeed; }
    NxShape* getContact(NxWheelContactData& dest) const override
    {
        // The contact data is copied even when there is no ground shape; the null result tells the
        // caller so.
        dest = m_Wheel.contact;
        return m_Wheel.ground ? &m_Wheel.ground->m_Face : nullptr;
    }

    btCollisionShape* createBtShape() override { return nullptr; }
    bool massProps(MassProps&) const override { return false; }
    bool raycastLocal(const btVector3&, const btVector3&, btScalar, LocalHit&) const override { return false; }
    // Replaces the ShapeCore version, which needs a Bullet shape. It covers the wheel over its
    // full travel along local -y: origin y = 2, travel 1 and radius 0.5 give y from 0.5 to 2.5
    // when unrotated.
    void worldBounds(btVector3& lo, btVector3& hi) const override
    {
        btTransform t = worldTransform();
        btVector3 top = t.getOrigin();
        btVector3 bottom = t(btVector3(0, -m_Wheel.suspensionTravel, 0));
        btVector3 r(m_Wheel.radius, m_Wheel.radius, m_Wheel.radius);
        lo = top;
        lo.setMin(bottom);
        hi = top;
        hi.setMax(bottom);
        lo -= r;
        hi += r;
    }

private:
    WheelState m_Wheel;
};

template <class Impl, class Desc>
ShapeCore* make(ActorImpl& actor, const NxShapeDesc& desc)
{
    // The cast trusts that Desc matches the type createShape switched on.
    Impl* shape = new (actor.m_Scene.allocator(), "NxShape") Impl(actor, static_cast<const Desc&>(desc));
    if (!shape) {
        KIT_REPORT(actor.m_Scene.output(), NXE_OUT_OF_MEMORY, "createShape: out of memory");
        return nullptr;
    }
    // Has to wait until the constructor is done: createBtShape is virtual, and from ShapeCore's
    // constructor it would not reach Impl.
    shape->rebuildBtShape();
    return shape;
}

}  // namespace

ShapeCore::ShapeCore(ActorImpl& actor, const NxShapeDesc& desc, NxShape& face)
    : m_Actor(actor), m_Face(face), m_Type(desc.getType()), m_Serial(actor.m_Scene.nextSerial()),
      m_LocalPose(cleanPose(desc.localPose)), m_Flags(desc.shapeFlags), m_Group(desc.group), m_Material(desc.materialIndex),
      m_Density(desc.density)
{
    face.userData = desc.userData;
    // A default btTransform is uninitialised, so it needs a defined value until the actor sets
    // one.
    m_BodyRelative.setIdentity();
    setSkeleton(desc.ccdSkeleton);
}

ShapeCore::~ShapeCore()
{
    delete m_TriggerObject;
    delete m_BtShape;
    // Gives back the reference setSkeleton took, which may free a skeleton the caller has already
    // released.
    setSkeleton(nullptr);
}

btTransform ShapeCore::worldTransform() const
{
    // The local pose is applied first, then the actor's.
    return m_Actor.pose() * toBt(m_LocalPose);
}

void ShapeCore::setSkeleton(NxCCDSkeleton* skeleton)
{
    SkeletonImpl* next = static_cast<SkeletonImpl*>(skeleton);
    // The new reference is taken before the old one is dropped. If the same, already released
    // skeleton is set again, its count goes 1, 2, 1; the other way round it would reach 0 and be
    // freed while in use.
    if (next)
        next->addRef();
    if (m_Skeleton)
        m_Actor.m_Scene.sdk().unreference(m_Skeleton);
    m_Skeleton = next;
}

// Replaces the Bullet shape with one of the current size. The old pointer is dead afterwards, so
// whatever collision object used it must be given the new one.
void ShapeCore::rebuildBtShape()
{
    delete m_BtShape;
    m_BtShape = createBtShape();
    if (m_BtShape)
        m_BtShape->setUserPointer(this);
}

void ShapeCore::worldBounds(btVector3& lo, btVector3& hi) const
{
    // Needs a Bullet shape, so a kind whose createBtShape returns null must override this.
    m_BtShape->getAabb(worldTransform(), lo, hi);
}

ShapeCore* core(NxShape& shape)
{
    // NxShape and ShapeCore are separate bases of the same object, so a static_cast cannot get
    // from one to the other. The result is null if the object has no ShapeCore.
    return dynamic_cast<ShapeCore*>(&shape);
}

ShapeCore* createShape(ActorImpl& actor, const NxShapeDesc& desc)
{
    // Checked before allocating, because the constructors use the mesh pointer and the pose
    // without looking at them again.
    if (!desc.isValid()) {
        KIT_REPORT(actor.m_Scene.output(), NXE_INVALID_PARAMETER, "createShape: invalid shape description (type %d)", int(desc.getType()));
        return nullptr;
    }
    switch (desc.getType()) {
    case NX_SHAPE_BOX: return make<BoxShapeImpl, NxBoxShapeDesc>(actor, desc);
    case NX_SHAPE_SPHERE: return make<SphereShapeImpl, NxSphereShapeDesc>(actor, desc);
    case NX_SHAPE_CAPSULE: return make<CapsuleShapeImpl, NxCapsuleShapeDesc>(actor, desc);
    case NX_SHAPE_CONVEX: return make<ConvexShapeImpl, NxConvexShapeDesc>(actor, desc);
    case NX_SHAPE_MESH: return make<TriangleMeshShapeImpl, NxTriangleMeshShapeDesc>(actor, desc);
    case NX_SHAPE_WHEEL: return make<WheelShapeImpl, NxWheelShapeDesc>(actor, desc);
    }
    // A type outside the cases above gives null without a report.
    return nullptr;
}

void destroyShape(ShapeCore* shape)
{
    // Null is accepted, so the result of a failed createShape can be passed in.
    if (shape)
        shape->destroy();
}

}  // namespace kit

using namespace kit;

// The defaults satisfy NxShapeDesc::isValid: identity pose, group 0 and density 1.
void NxShapeDesc::setToDefault()
{
    localPose.id();
    shapeFlags = 0;
    group = 0;
    materialIndex = 0;
    ccdSkeleton = nullptr;
    density = 1;
    mass = -1;
    skinWidth = -1;
    userData = nullptr;
    name = nullptr;
}

bool NxShapeDesc::isValid() const
{
    // NaN fails density > 0, while infinity passes it and is caught by isfinite.
    return validPose(localPose) && group < 32 && density > 0 && std::isfinite(density);
}

bool NxBoxShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && validSize(dimensions.x) && validSize(dimensions.y) && validSize(dimensions.z);
}

bool NxSphereShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && validSize(radius);
}

bool NxCapsuleShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && validSize(radius) && validSize(height);
}

bool NxConvexShapeDesc::isValid() const
{
    // Only the presence of the mesh is checked, not its content.
    return NxShapeDesc::isValid() && meshData != nullptr;
}

bool NxTriangleMeshShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && meshData != nullptr;
}

void NxWheelShapeDesc::setToDefault()
{
    // The base part comes first; the fields below belong to the wheel alone.
    NxShapeDesc::setToDefault();
    radius = 1;
    suspensionTravel = 1;
    suspension = NxSpringDesc();
    longitudalTireForceFunction.setToDefault();
    lateralTireForceFunction.setToDefault();
    inverseWheelMass = 1;
    wheelFlags = 0;
    motorTorque = 0;
    brakeTorque = 0;
    steerAngle = 0;
}

bool NxWheelShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && radius > 0 && std::isfinite(radius) && validSize(suspensionTravel) && suspension.isValid() &&
           longitudalTireForceFunction.isValid() && lateralTireForceFunction.isValid() && inverseWheelMass > 0 &&
           brakeTorque >= 0;
}

bool NxTireFunctionDesc::isValid() const
{
    // The strict order of the slips keeps both divisors in hermiteEval above zero. It also bounds
    // extremumSlip by a finite asymptoteSlip, so that one needs no isfinite test.
    return extremumSlip > 0 && asymptoteSlip > extremumSlip && extremumValue >= 0 && asymptoteValue >= 0 && stiffnessFactor >= 0 &&
           std::isfinite(asymptoteSlip) && std::isfinite(extremumValue) && std::isfinite(asymptoteValue) && std::isfinite(stiffnessFactor);
}

// Tyre force over slip: a rise to the extremum, a smooth change to the asymptote, then a constant.
// With slips 1 and 3 and values 10 and 6, s = 0.5 gives 7.5, s = 2 gives 8 and s = 5 gives 6. The
// sign of s is dropped, so the caller must supply the direction, and stiffnessFactor is not
// applied here.
NxReal NxTireFunctionDesc::hermiteEval(NxReal s) const
{
    s = std::fabs(s);
    if (s < extremumSlip) {
        NxReal t = s / extremumSlip;
        return extremumValue * t * (2 - t);    // steepest at zero slip, flat at the extremum
    }
    if (s < asymptoteSlip) {
        // u runs from 0 to 1 between the two slips, and the cubic is flat at both ends, so the
        // curve joins its neighbours without a kink.
        NxReal u = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
        return extremumValue + (asymptoteValue - extremumValue) * u * u * (3 - 2 * u);
    }
    return asymptoteValue;
}
