/*
 * Turns physics records into the managed objects that scripts receive. Each creator takes the
 * class from the manager's common classes, binds the field names to it, allocates the object and
 * then copies the record in field by field. The bindings are function statics, so the name lookup
 * is paid once per class and not once per collision. A missing manager, class or field ends the
 * call with null before anything is allocated.
 */
#include "Runtime/Dynamics/PhysicsScripting.h"

#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicsReports.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>

#include <array>
#include <cstring>

namespace
{
// The fields of a managed class, looked up once per class by name.
template<size_t Count>
struct ManagedFields
{
    // The class that fields belongs to; null until the first Bind.
    MonoClass* klass = nullptr;
    std::array<MonoClassField*, Count> fields{};

    // False when a field is missing: the record is then not filled.
    bool Bind(MonoClass* target, const std::array<const char*, Count>& names)
    {
        // The lookup runs again only when the class pointer differs from the last one, so a
        // replaced class gets fresh handles. A field that was not found stays null, and later
        // calls with the same class fail without another search.
        if (target != klass)
        {
            klass = target;
            for (size_t i = 0; i < Count; ++i)
                fields[i] = mono_class_get_field_from_name(target, names[i]);
        }
        for (MonoClassField* field : fields)
            if (field == nullptr)
                return false;
        return true;
    }

    // Stores value (a pointer to the field's value; for a reference field,
    // the reference itself) with the collector's write barrier.
    void Set(MonoObject* object, size_t index, const void* value) const
    {
        mono_field_set_value(object, fields[index], const_cast<void*>(value));
    }
};

const CommonScriptingClasses* CommonClasses()
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

void CopyVector(float (&target)[3], const Vector3f& source)
{
    target[0] = source.x;
    target[1] = source.y;
    target[2] = source.z;
}
} // namespace

MonoObject* CreateManagedCollision(const ContactRecord& record)
{
    const CommonScriptingClasses* classes = CommonClasses();
    if (classes == nullptr || classes->collision == nullptr || classes->contactPoint == nullptr)
        return nullptr;
    // Indices into the name list given to Bind below; the two orders must match, or values land in
    // the wrong fields.
    enum { kRelativeVelocity, kRigidbody, kCollider, kContacts };
    static ManagedFields<4> fields;
    if (!fields.Bind(classes->collision, { "m_RelativeVelocity", "m_Rigidbody", "m_Collider", "m_Contacts" }))
        return nullptr;
    MonoObject* collision = mono_object_new(mono_domain_get(), classes->collision);
    if (collision == nullptr)
        return nullptr;

    // The record holds A's velocity minus B's; the receiver is told the
    // other's velocity minus its own.
    const bool sideB = record.receiverSide == 1;
    // With A moving at 3 and B at 1 along x the record holds 2: side 1 (B) is told 2, which is A
    // minus B, and A is told -2.
    const Vector3f relativeVelocity = sideB ? record.relativeVelocity : -record.relativeVelocity;
    MonoObject* otherBody = ObjectToScriptObject(sideB ? record.rigidbodyA : record.rigidbodyB);
    MonoObject* otherCollider = ObjectToScriptObject(sideB ? record.colliderA : record.colliderB);
    fields.Set(collision, kRelativeVelocity, &relativeVelocity);
    fields.Set(collision, kRigidbody, otherBody);
    fields.Set(collision, kCollider, otherCollider);

    const std::span<const ContactPointRecord> points = record.Contacts();
    const int count = static_cast<int>(points.size());
    // No contact points gives an empty array, not null. If the array itself can't be made, the
    // collision goes out with m_Contacts still null.
    MonoArray* contacts = mono_array_new(mono_domain_get(), classes->contactPoint, count);
    if (contacts == nullptr)
        return collision;
    for (int i = 0; i < count; ++i)
    {
        const ContactPointRecord& point = points[static_cast<size_t>(i)];
        ManagedContactPoint element;
        CopyVector(element.point, point.point);
        CopyVector(element.normal, sideB ? -point.normal : point.normal);
        element.thisCollider = ObjectToScriptObject(sideB ? point.colliderB : point.colliderA);
        element.otherCollider = ObjectToScriptObject(sideB ? point.colliderA : point.colliderB);
        // The element is copied as raw memory, so ManagedContactPoint must keep the exact layout
        // of the managed struct. This call also tells the collector about the two references
        // inside, which a plain memcpy would not.
        mono_value_copy_array(contacts, i, &element, 1);
    }
    fields.Set(collision, kContacts, contacts);
    return collision;
}

MonoObject* CreateManagedControllerHit(CharacterController& controller, const ControllerHitRecord& hit)
{
    const CommonScriptingClasses* classes = CommonClasses();
    if (classes == nullptr || classes->controllerColliderHit == nullptr)
        return nullptr;
    enum { kController, kCollider, kPoint, kNormal, kMoveDirection, kMoveLength, kPush };
    static ManagedFields<7> fields;
    if (!fields.Bind(classes->controllerColliderHit, { "m_Controller", "m_Collider", "m_Point", "m_Normal", "m_MoveDirection", "m_MoveLength", "m_Push" }))
        return nullptr;
    MonoObject* managed = mono_object_new(mono_domain_get(), classes->controllerColliderHit);
    if (managed == nullptr)
        return nullptr;
    // Set needs an address for a value field, hence a local of Mono's own boolean type instead of
    // a literal.
    const MonoBoolean push = 0;
    fields.Set(managed, kController, ObjectToScriptObject(&controller));
    fields.Set(managed, kCollider, ObjectToScriptObject(hit.collider));
    fields.Set(managed, kPoint, &hit.point);
    fields.Set(managed, kNormal, &hit.normal);
    fields.Set(managed, kMoveDirection, &hit.moveDirection);
    fields.Set(managed, kMoveLength, &hit.moveLength);
    fields.Set(managed, kPush, &push);
    return managed;
}

MonoObject* GetManagedControllerHit(ControllerHitMessage& message)
{
    // The object is kept in the message, so later calls with this message return the same one and
    // see what an earlier receiver changed in it. A failed creation leaves null behind and is
    // tried again on the next call.
    if (message.managed == nullptr)
        message.managed = CreateManagedControllerHit(*message.controller, *message.hit);
    return message.managed;
}
