// The physics records that native code fills in managed memory: the managed
// value types must lie exactly as the native records that are copied into
// them, reference fields included.

#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsScripting.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include <gtest/gtest.h>

#include <mono/metadata/class.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace ScriptingTest::PhysicsRecordLayoutTests
{

namespace
{
// The offset of a value type's field within the value (not within a boxed object).
int ValueFieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = mono_class_get_field_from_name(klass, name);
    EXPECT_NE(field, nullptr) << name;
    return field != nullptr ? static_cast<int>(mono_field_get_offset(field)) - static_cast<int>(sizeof(MonoObject)) : -1;
}
} // namespace

TEST(PhysicsRecordLayout, TheManagedValueTypesMirrorTheNativeRecords)
{
    struct Case
    {
        const char* name;
        MonoClass* klass;
        size_t size;
        std::vector<std::pair<const char*, size_t>> fields;
    };
    const CommonScriptingClasses& classes = Manager().GetCommonClasses();
    const Case cases[] = {
        { "RaycastHit", classes.raycastHit, sizeof(RaycastHit),
          { { "m_Point", offsetof(RaycastHit, point) }, { "m_Normal", offsetof(RaycastHit, normal) }, { "m_FaceID", offsetof(RaycastHit, faceID) },
            { "m_Distance", offsetof(RaycastHit, distance) }, { "m_U", offsetof(RaycastHit, u) }, { "m_V", offsetof(RaycastHit, v) },
            { "m_Collider", offsetof(RaycastHit, collider) } } },
        { "ContactPoint", classes.contactPoint, sizeof(ManagedContactPoint),
          { { "m_Point", offsetof(ManagedContactPoint, point) }, { "m_Normal", offsetof(ManagedContactPoint, normal) },
            { "m_ThisCollider", offsetof(ManagedContactPoint, thisCollider) }, { "m_OtherCollider", offsetof(ManagedContactPoint, otherCollider) } } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.klass, nullptr) << "found when the engine assembly loaded";
        uint32_t alignment = 0;
        EXPECT_EQ(static_cast<size_t>(mono_class_value_size(c.klass, &alignment)), c.size);
        for (const auto& [field, offset] : c.fields)
            EXPECT_EQ(ValueFieldOffset(c.klass, field), static_cast<int>(offset)) << field;
    }
    EXPECT_NE(classes.collision, nullptr);
    EXPECT_NE(classes.controllerColliderHit, nullptr);
}
} // namespace ScriptingTest::PhysicsRecordLayoutTests
