// Internal calls of the managed Physics, Rigidbody and CharacterController.

#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/Generated/InternalCalls.h"
#include "Runtime/Mono/ScriptObjectConversion.h"

namespace
{
// Shortest direction a ray may have. A zero vector has length 0 and counts as a miss, since
// dividing by it would give no usable unit direction.
const float kMinRayDirectionLength = 0.00001f;
} // namespace

void Physics_INTERNAL_get_gravity(Vector3f& value)
{
    PhysicsManager* manager = GetPhysicsManager();
    // Scripts read zero gravity while there is no physics manager.
    value = manager != nullptr ? manager->GetGravity() : Vector3f::zero;
}

ScriptingBool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f& origin, const Vector3f& direction, RaycastHit& hitInfo, float distance, int layermask)
{
    // hitInfo is managed memory whose last word is a managed reference: it
    // only ever holds null or the collider's wrapper, never the native collider.
    hitInfo.collider = nullptr;
    // The length serves twice: to reject a degenerate direction and to normalise it. A direction
    // of (0, 0, 5) goes on as (0, 0, 1) with distance unchanged, so the length of the script's
    // vector does not scale the ray.
    const float length = Magnitude(direction);
    PhysicsManager* manager = GetPhysicsManager();
    // Written as a negated "greater than" so that a NaN length, which fails every comparison, is
    // rejected too.
    if (!(length > kMinRayDirectionLength) || manager == nullptr)
        return false;
    // The query fills a native hit of its own, which keeps the native collider pointer out of the
    // managed struct. On a miss the fields of hitInfo other than collider keep what the caller
    // passed.
    RaycastHit hit;
    if (!manager->Raycast(Ray(origin, direction / length), distance, hit, layermask))
        return false;
    MonoObject* collider = ObjectToScriptObject(hit.collider);
    hitInfo.point = hit.point;
    hitInfo.normal = hit.normal;
    hitInfo.faceID = hit.faceID;
    hitInfo.distance = hit.distance;
    hitInfo.u = hit.u;
    hitInfo.v = hit.v;
    // A managed reference stored from native code must go through the write barrier, or a
    // generational collector may miss it. A null wrapper needs no store because the field was
    // cleared on entry.
    if (collider != nullptr)
        mono_gc_wbarrier_generic_store(&hitInfo.collider, collider);
    return true;
}

void Physics_IgnoreLayerCollision(int layer1, int layer2, ScriptingBool ignore)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->IgnoreLayerCollision(layer1, layer2, ignore != 0);
}

void Rigidbody_INTERNAL_CALL_MovePosition(MonoObject* self, const Vector3f& position)
{
    if (Rigidbody* body = ScriptObjectToNative<Rigidbody>(self))
        body->MovePosition(position);
}

void Rigidbody_INTERNAL_CALL_MoveRotation(MonoObject* self, const Quaternionf& rotation)
{
    if (Rigidbody* body = ScriptObjectToNative<Rigidbody>(self))
        body->MoveRotation(rotation);
}

int CharacterController_INTERNAL_CALL_Move(MonoObject* self, const Vector3f& motion)
{
    CharacterController* controller = ScriptObjectToNative<CharacterController>(self);
    // Zero is also the answer when the wrapper has no native controller.
    return controller != nullptr ? static_cast<int>(controller->Move(motion)) : 0;
}

float CharacterController_get_radius(MonoObject* self)
{
    CharacterController* controller = ScriptObjectToNative<CharacterController>(self);
    return controller != nullptr ? controller->GetRadius() : 0.0f;
}

void CharacterController_set_radius(MonoObject* self, float value)
{
    if (CharacterController* controller = ScriptObjectToNative<CharacterController>(self))
        controller->SetRadius(value);
}

float CharacterController_get_height(MonoObject* self)
{
    CharacterController* controller = ScriptObjectToNative<CharacterController>(self);
    return controller != nullptr ? controller->GetHeight() : 0.0f;
}

void CharacterController_set_height(MonoObject* self, float value)
{
    if (CharacterController* controller = ScriptObjectToNative<CharacterController>(self))
        controller->SetHeight(value);
}

void CharacterController_INTERNAL_set_center(MonoObject* self, const Vector3f& value)
{
    if (CharacterController* controller = ScriptObjectToNative<CharacterController>(self))
        controller->SetCenter(value);
}
