// Checks the managed scripting API against the native engine through the runtime's
// own reflection: value types that internal calls pass by reference must have the
// native layouts, and every internal call the assembly declares must be registered
// (and nothing registered that it does not declare).

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Export/Generated/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"

#include <gtest/gtest.h>

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/object.h>
#include <mono/metadata/tokentype.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace
{
// One runtime per process, started as the player starts it (or left up by a
// player that ran earlier in this process), and the checks read the engine
// assembly in it. A runtime started past the engine would be started again by
// the next player in the process, and the runtime does not survive that.
MonoImage* EngineImage()
{
    // The initialiser runs once and its result is kept, a failure included: nullptr stands for a
    // runtime that did not start as well as for an assembly that did not open. Each test therefore
    // asserts the image before using it.
    static MonoImage* image = []() -> MonoImage* {
        if (!InitializeMonoRuntime({ QUARN_MANAGED_DIR }, QUARN_MANAGED_DIR))
            return nullptr;
        const std::string path = std::string(QUARN_MANAGED_DIR) + "/QuarnEngine.dll";
        MonoAssembly* assembly = mono_domain_assembly_open(mono_get_root_domain(), path.c_str());
        return assembly ? mono_assembly_get_image(assembly) : nullptr;
    }();
    return image;
}

// One managed instance field and the byte offset its native counterpart has. The name is only
// pointed at, so its characters must outlive the Field.
struct Field
{
    const char* name;
    size_t offset;
};

// What a managed value type must look like. The list has to name every instance field of the
// managed type, because its length is compared with the number found by reflection.
struct Layout
{
    const char* managedName;
    size_t nativeSize;
    std::vector<Field> fields;
};

// m00, m10, m20, m30, m01, ...: memory order, element r + 4c named "m" r c.
std::vector<Field> MatrixFields()
{
    // Static because each Field keeps only the c_str() pointer; with a local vector those pointers
    // would dangle once the function returned.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        // The column is the outer loop, so index i is row + 4 * column: i = 1 is "m10" at byte 4
        // and i = 4 is "m01" at byte 16.
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                result.push_back("m" + std::to_string(row) + std::to_string(column));
        return result;
    }();
    std::vector<Field> fields;
    for (size_t i = 0; i < names.size(); ++i)
        fields.push_back({ names[i].c_str(), offsetof(Matrix4x4f, m_Data) + sizeof(float) * i });
    return fields;
}
}

TEST(ScriptBindings, ValueTypesHaveTheNativeLayouts)
{
    MonoImage* image = EngineImage();
    ASSERT_NE(image, nullptr) << "QuarnEngine.dll did not load from " << QUARN_MANAGED_DIR;

    // Sizes and offsets are taken from the native types by the compiler, so a change on either
    // side shows up as a mismatch. Only the managed names are written by hand, and they may differ
    // from the native ones, as m_Extents does from m_Extent. BoneWeight spells out as single
    // fields what the native type holds in two arrays, hence the steps of 4 bytes. A LayerMask is
    // compared with a bare UInt32, so its one field sits at 0.
    const Layout layouts[] = {
        { "Vector2", sizeof(Vector2f), { { "x", offsetof(Vector2f, x) }, { "y", offsetof(Vector2f, y) } } },
        { "Vector3", sizeof(Vector3f), { { "x", offsetof(Vector3f, x) }, { "y", offsetof(Vector3f, y) }, { "z", offsetof(Vector3f, z) } } },
        { "Vector4", sizeof(Vector4f), { { "x", offsetof(Vector4f, x) }, { "y", offsetof(Vector4f, y) }, { "z", offsetof(Vector4f, z) }, { "w", offsetof(Vector4f, w) } } },
        { "Quaternion", sizeof(Quaternionf), { { "x", offsetof(Quaternionf, x) }, { "y", offsetof(Quaternionf, y) }, { "z", offsetof(Quaternionf, z) }, { "w", offsetof(Quaternionf, w) } } },
        { "Matrix4x4", sizeof(Matrix4x4f), MatrixFields() },
        { "Color", sizeof(ColorRGBAf), { { "r", offsetof(ColorRGBAf, r) }, { "g", offsetof(ColorRGBAf, g) }, { "b", offsetof(ColorRGBAf, b) }, { "a", offsetof(ColorRGBAf, a) } } },
        { "Color32", sizeof(ColorRGBA32), { { "r", offsetof(ColorRGBA32, r) }, { "g", offsetof(ColorRGBA32, g) }, { "b", offsetof(ColorRGBA32, b) }, { "a", offsetof(ColorRGBA32, a) } } },
        { "Rect", sizeof(Rectf), { { "m_X", offsetof(Rectf, x) }, { "m_Y", offsetof(Rectf, y) }, { "m_Width", offsetof(Rectf, width) }, { "m_Height", offsetof(Rectf, height) } } },
        { "Bounds", sizeof(AABB), { { "m_Center", offsetof(AABB, m_Center) }, { "m_Extents", offsetof(AABB, m_Extent) } } },
        { "LayerMask", sizeof(UInt32), { { "m_Mask", 0 } } },
        { "BoneWeight", sizeof(BoneInfluence),
          { { "m_Weight0", offsetof(BoneInfluence, weight) }, { "m_Weight1", offsetof(BoneInfluence, weight) + 4 },
            { "m_Weight2", offsetof(BoneInfluence, weight) + 8 }, { "m_Weight3", offsetof(BoneInfluence, weight) + 12 },
            { "m_BoneIndex0", offsetof(BoneInfluence, boneIndex) }, { "m_BoneIndex1", offsetof(BoneInfluence, boneIndex) + 4 },
            { "m_BoneIndex2", offsetof(BoneInfluence, boneIndex) + 8 }, { "m_BoneIndex3", offsetof(BoneInfluence, boneIndex) + 12 } } },
    };

    for (const Layout& layout : layouts)
    {
        MonoClass* klass = mono_class_from_name(image, "QuarnEngine", layout.managedName);
        ASSERT_NE(klass, nullptr) << layout.managedName;
        ASSERT_TRUE(mono_class_is_valuetype(klass)) << layout.managedName;
        uint32_t alignment = 0;
        // This is the unboxed size, without an object header, so it compares directly with sizeof.
        EXPECT_EQ(static_cast<size_t>(mono_class_value_size(klass, &alignment)), layout.nativeSize) << layout.managedName;

        size_t instanceFields = 0;
        // A null iterator starts the enumeration; Mono keeps its position in it and returns null
        // after the last field.
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        {
            // Static fields take no room in a value, so they don't count towards the layout.
            if (!(mono_field_get_flags(field) & 0x10)) // not static
                ++instanceFields;
        }
        // An equal count together with the lookup by name below means that no managed instance
        // field goes unchecked. Size alone could miss an extra field that fits into padding.
        EXPECT_EQ(instanceFields, layout.fields.size()) << layout.managedName << " has no fields beyond the native ones";

        for (const Field& expected : layout.fields)
        {
            MonoClassField* field = mono_class_get_field_from_name(klass, expected.name);
            ASSERT_NE(field, nullptr) << layout.managedName << "." << expected.name;
            // Field offsets count from the start of the boxed object, header included.
            const size_t offset = mono_field_get_offset(field) - sizeof(MonoObject);
            EXPECT_EQ(offset, expected.offset) << layout.managedName << "." << expected.name;
        }
    }
}

TEST(ScriptBindings, EveryDeclaredInternalCallIsRegisteredOnce)
{
    MonoImage* image = EngineImage();
    ASSERT_NE(image, nullptr);

    // Sets make the comparison independent of registration order, and the result of insert reveals
    // a name that was already there.
    std::set<std::string> registered;
    for (const InternalCall& call : GetInternalCalls())
    {
        EXPECT_NE(call.function, nullptr) << call.name;
        EXPECT_TRUE(registered.insert(call.name).second) << call.name << " is registered twice";
    }

    std::set<std::string> declared;
    // Metadata rows are numbered from 1, as token row 0 means no type, so the loop runs up to and
    // including typeCount.
    const int typeCount = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
    for (int row = 1; row <= typeCount; ++row)
    {
        MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | static_cast<uint32_t>(row));
        // A type that fails to load is passed over. If its calls are registered, they then appear
        // in the last loop as not declared.
        if (!klass)
            continue;
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            uint32_t implFlags = 0;
            mono_method_get_flags(method, &implFlags);
            // The bit belongs to the implementation flags, which come back through the out
            // parameter, not to the attributes the function returns.
            if (!(implFlags & 0x1000)) // internal call
                continue;
            // Builds the same form the registration table uses, such as
            // "QuarnEngine.Vector3::INTERNAL_CALL_Slerp". Parameter types are not part of it, so
            // overloads of one name fold into a single entry.
            declared.insert(std::string(mono_class_get_namespace(klass)) + "." + mono_class_get_name(klass) + "::" + mono_method_get_name(method));
        }
    }

    // With an empty set the first loop below would check nothing and pass.
    ASSERT_FALSE(declared.empty()) << "no internal calls found: the scan itself is broken";
    // Both directions are needed: this loop finds declared calls without a native function, the
    // next finds registrations left without a declaration. Neither stops at the first mismatch, so
    // one run lists them all.
    for (const std::string& name : declared)
        EXPECT_TRUE(registered.count(name)) << name << " is declared in QuarnEngine but not registered";
    for (const std::string& name : registered)
        EXPECT_TRUE(declared.count(name)) << name << " is registered but QuarnEngine does not declare it";
}

// What a call's declaration gives scripts: the calls of the API are public,
// the helpers behind them are not.
TEST(ScriptBindings, CallsHaveTheirDeclaredAccess)
{
    MonoImage* image = EngineImage();
    ASSERT_NE(image, nullptr);
    // The parameter count is part of the lookup, and access is the single value expected in the
    // method's access bits.
    struct Case
    {
        const char* className;
        const char* method;
        int parameters;
        uint32_t access;
    };
    // One case for each access level tested; MONO_METHOD_ATTR_ASSEM is what C# calls internal.
    const Case cases[] = {
        { "GUI", "InitializeGUIClipTexture", 0, MONO_METHOD_ATTR_PUBLIC },
        { "GUI", "Internal_SetEnabled", 1, MONO_METHOD_ATTR_PRIVATE },
        { "GUI", "get_blendMaterial", 0, MONO_METHOD_ATTR_ASSEM },
    };
    for (const Case& c : cases)
    {
        MonoClass* klass = mono_class_from_name(image, "QuarnEngine", c.className);
        ASSERT_NE(klass, nullptr) << c.className;
        // A property getter is an ordinary method in metadata, which is why get_blendMaterial is
        // found by that name with no parameters.
        MonoMethod* method = mono_class_get_method_from_name(klass, c.method, c.parameters);
        ASSERT_NE(method, nullptr) << c.className << "." << c.method;
        uint32_t implFlags = 0;
        // The access bits hold one number rather than independent flags: private is 1, assembly 3
        // and public 6. Testing for a bit would take assembly access for private, since 3 & 1 is
        // not zero, so the masked value is compared whole.
        EXPECT_EQ(mono_method_get_flags(method, &implFlags) & MONO_METHOD_ATTR_ACCESS_MASK, c.access) << c.className << "." << c.method;
    }
}
