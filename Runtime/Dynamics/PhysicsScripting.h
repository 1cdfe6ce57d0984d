#pragma once

// The managed records that physics hands to scripts: the Collision of the
// collision messages and the ControllerColliderHit of "OnControllerColliderHit".
// Each call makes a new managed object in the current domain; null when the
// engine assembly has no such class (no scripting runtime). Main thread.

#include <mono/metadata/object.h>

class CharacterController;
struct ContactRecord;
struct ControllerHitMessage;
struct ControllerHitRecord;

// The managed ContactPoint, element by element as the managed array holds it.
struct ManagedContactPoint
{
    float point[3];
    float normal[3];
    MonoObject* thisCollider;
    MonoObject* otherCollider;
};

// The collision as the record's receiver side sees it: the other side's body
// and collider, the other's velocity minus the receiver's, and every contact
// point with the receiver's collider as "this" and normals turned towards the
// receiver's side for side 1.
MonoObject* CreateManagedCollision(const ContactRecord& record);

// The hit with controller, collider, point, normal, move direction and
// length; push false.
MonoObject* CreateManagedControllerHit(CharacterController& controller, const ControllerHitRecord& hit);
// The message's managed hit, made on first use; null without the class.
MonoObject* GetManagedControllerHit(ControllerHitMessage& message);
