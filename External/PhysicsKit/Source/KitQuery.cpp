// Scene queries: ray casts with exact per-shape tests, and capsule sweeps for the
// character controllers. The broadphase's tree finds the candidate objects; each of
// their shapes is then tested on its own, so group masks and flags act per shape.
#include "External/PhysicsKit/NxShape.h"
#include "External/PhysicsKit/Source/KitActor.h"
#include "External/PhysicsKit/Source/KitScene.h"
#include "External/PhysicsKit/Source/KitShape.h"

namespace kit
{

namespace
{

struct Candidate
{
    ShapeCore* shape;
    btTransform world;
};

// Calls visit(shape, worldTransform) for every shape of a broadphase object.
template <class Visit>
void forEachShape(const btCollisionObject& object, Visit&& visit)
{
    // The user index picks the cast, because bodies and triggers keep different types behind the
    // user pointer. An object with another index gets no visit.
    switch (object.getUserIndex()) {
    case kActorObject: {
        const ActorImpl* actor = static_cast<const ActorImpl*>(object.getUserPointer());
        // m_BodyRelative places the shape in its body's frame, so the product is the shape's own
        // world transform. A trigger object's transform already is that.
        for (ShapeCore* shape : actor->m_Children)
            visit(*shape, object.getWorldTransform() * shape->m_BodyRelative);
        break;
    }
    case kTriggerObject: {
        ShapeCore* shape = static_cast<ShapeCore*>(object.getUserPointer());
        visit(*shape, object.getWorldTransform());
        break;
    }
    }
}

template <class Visit>
class BroadphaseWalk : public btBroadphaseRayCallback
{
public:
    BroadphaseWalk(const btVector3& dir, btScalar length, Visit& visit) : m_Visit(visit)
    {
        // The tree's box test works with the inverse direction and its signs. A zero component
        // gets a huge inverse in place of a division by zero: dir (0, -1, 0) gives inverses
        // (large, -1, large) and signs (0, 1, 0).
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        // The limit is a multiple of dir, so it is a distance when dir has unit length.
        m_lambda_max = length;
    }

    bool process(const btBroadphaseProxy* proxy) override
    {
        return m_Visit(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

private:
    // Held by reference: the visitor must outlive the walk, as the local lambdas of both queries
    // do.
    Visit& m_Visit;
};

bool passes(const ShapeCore& shape, NxU32 groups, NxShapesType type)
{
    // A group of 32 or more gets no bit, since a shift that far is undefined, and so fails
    // whatever the mask. Group 3 needs bit 0x8 in groups.
    if (!(groups & (shape.m_Group < 32 ? 1u << shape.m_Group : 0)))
        return false;
    NxU32 kind = shape.m_Actor.m_Dynamic ? NX_DYNAMIC_SHAPES : NX_STATIC_SHAPES;
    return (type & kind) != 0;
}

}  // namespace

bool SceneImpl::raycast(const btVector3& origin, const btVector3& dir, btScalar maxDist, NxU32 groups, NxShapesType type,
                        const ShapeFilter& filter, bool any, QueryHit& hit) const
{
    // An unlimited ray ends just beyond the farthest point of the world.
    btVector3 lo, hi;
    m_Broadphase->getBroadphaseAabb(lo, hi);
    btScalar far = 0;
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of corner choose low or high on each axis. From the centre of a box
        // reaching 10 each way the farthest corner is 17.3 off, so an unlimited ray gets length
        // 18.3.
        btVector3 c((corner & 1) ? hi.x() : lo.x(), (corner & 2) ? hi.y() : lo.y(), (corner & 4) ? hi.z() : lo.z());
        far = btMax(far, (c - origin).length());
    }
    btScalar length = btMin(maxDist, far + 1);
    if (!(length > 0))
        return false;

    bool found = false;
    // The nearest distance so far is also the limit for the next shape. Candidates need not come
    // nearest first, so all of them are tried unless any is set.
    btScalar best = length;
    auto visit = [&](const btCollisionObject& object) {
        if (found && any)
            return true;
        forEachShape(object, [&](ShapeCore& shape, const btTransform& world) {
            if ((found && any) || !shape.raycastable() || !passes(shape, groups, type) || (filter && !filter(shape)))
                return;
            btTransform inverse = world.inverse();
            btVector3 localOrigin = inverse(origin);
            // A direction is rotated but not moved, and a rotation's transpose is its inverse. The
            // transform keeps lengths, so local.t holds in world space too.
            btVector3 localDir = world.getBasis().transpose() * dir;
            LocalHit local;
            if (!shape.raycastLocal(localOrigin, localDir, best, local) || local.t > best)
                return;
            found = true;
            best = local.t;
            hit.shape = &shape;
            hit.distance = local.t;
            hit.point = origin + dir * local.t;
            hit.normal = world.getBasis() * local.normal;
            hit.face = local.face;
            hit.u = local.u;
            hit.v = local.v;
        });
        return true;
    };
    BroadphaseWalk<decltype(visit)> walk(dir, length, visit);
    m_Broadphase->rayTest(origin, origin + dir * length, walk);
    return found;
}

bool SceneImpl::sweepCapsule(btScalar radius, btScalar height, const btTransform& from, const btVector3& to,
                             const ShapeFilter& filter, QueryHit& hit) const
{
    btVector3 motion = to - from.getOrigin();
    btScalar length = motion.length();
    // Also keeps motion / length below from dividing by zero.
    if (length < SIMD_EPSILON)
        return false;
    btCapsuleShape cast(radius, height);
    btTransform target(from.getBasis(), to);
    btVector3 lo, hi;
    // The capsule's box about the origin, turned as in from. With it rayTest() finds objects that
    // the capsule's side would touch though the line of its centre misses them.
    cast.getAabb(btTransform(from.getBasis()), lo, hi);

    bool found = false;
    btScalar best = 1;
    auto visit = [&](const btCollisionObject& object) {
        if (object.getUserIndex() != kActorObject)
            return true;    // triggers do not stop a sweep
        forEachShape(object, [&](ShapeCore& shape, const btTransform& world) {
            if (!shape.m_BtShape || (filter && !filter(shape)))
                return;
            btCollisionObjectWrapper wrapper(nullptr, shape.m_BtShape, &object, world, -1, -1);
            btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to);
            // Starting from best drops farther hits early. It also makes hasHit() true once best
            // is below 1, because that just checks the fraction, so the comparison with best is
            // what shows a new hit.
            result.m_closestHitFraction = best;
            btCollisionWorld::objectQuerySingleInternal(&cast, from, target, &wrapper, result, 0);
            if (!result.hasHit() || result.m_closestHitFraction >= best)
                return;
            found = true;
            best = result.m_closestHitFraction;
            hit.shape = &shape;
            // The fraction is of the whole motion: 0.25 of a 2 unit sweep is a distance of 0.5.
            hit.distance = best * length;
            hit.point = result.m_hitPointWorld;
            hit.normal = result.m_hitNormalWorld.normalized();
        });
        return true;
    };
    BroadphaseWalk<decltype(visit)> walk(motion / length, length, visit);
    m_Broadphase->rayTest(from.getOrigin(), to, walk, lo, hi);
    return found;
}

NxShape* SceneImpl::raycastClosestShape(const NxRay& ray, NxShapesType shapeType, NxRaycastHit& hit, NxU32 groups, NxReal maxDist,
                                        NxU32 hintFlags, const NxGroupsMask*, NxShape**) const
{
    // Negating maxDist >= 0 refuses NaN as well as negative values. Infinity passes, and raycast()
    // cuts it to the world's bounds.
    if (!ray.orig.isFinite() || !ray.dir.isFinite() || !(maxDist >= 0)) {
        KIT_REPORT(output(), NXE_INVALID_PARAMETER, "raycastClosestShape: invalid ray");
        return nullptr;
    }
    QueryHit found;
    if (!raycast(toBt(ray.orig), toBt(ray.dir), maxDist, groups, shapeType, nullptr, false, found))
        return nullptr;
    // Reached on a hit; after a miss the caller's hit is untouched. The flags echo which of the
    // known bits were asked for, while the fields are filled in either way.
    hit = NxRaycastHit();
    hit.flags = hintFlags & (NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL | NX_RAYCAST_FACE_INDEX | NX_RAYCAST_DISTANCE |
                             NX_RAYCAST_UV | NX_RAYCAST_MATERIAL);
    hit.shape = &found.shape->m_Face;
    hit.worldImpact = toNx(found.point);
    hit.worldNormal = toNx(found.normal);
    hit.faceID = hit.internalFaceID = found.face;
    hit.distance = found.distance;
    hit.u = found.u;
    hit.v = found.v;
    hit.materialIndex = found.shape->m_Material;
    return hit.shape;
}

bool SceneImpl::raycastAnyShape(const NxRay& ray, NxShapesType shapeType, NxU32 groups, NxReal maxDist, const NxGroupsMask*, NxShape**) const
{
    if (!ray.orig.isFinite() || !ray.dir.isFinite() || !(maxDist >= 0)) {
        KIT_REPORT(output(), NXE_INVALID_PARAMETER, "raycastAnyShape: invalid ray");
        return false;
    }
    QueryHit found;
    // With any set the first shape hit ends the tests, so found may not be the nearest.
    return raycast(toBt(ray.orig), toBt(ray.dir), maxDist, groups, shapeType, nullptr, true, found);
}

}  // namespace kit
