/*
 * Checks the link between native objects and their managed wrappers from both ends: native lookups
 * by pointer, wrapper and instance ID, and what scripts see through the static methods of
 * ObjectChecks. The object tests make probes, bind wrappers to them and delete the probes, in part
 * to see what a wrapper that outlives its object answers. Records are bound through a handle
 * instead and released explicitly. Everything relies on the engine and script assembly that the
 * test environment has loaded.
 */
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include <gtest/gtest.h>

#include <mono/metadata/class.h>

namespace ScriptingTest::ScriptObjectConversionTests
{

namespace
{
// Invokes a static method, hence the null target; the argument count takes part in finding it.
// Object references go in as they are, value types as pointers to their value. A script exception
// is caught in a local and fails the test with the method's name.
MonoObject* Call(const char* method, std::initializer_list<void*> arguments)
{
    std::vector<void*> args(arguments);
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(ScriptMethod("ObjectChecks", method, static_cast<int>(args.size())), nullptr, args.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

std::string CallText(const char* method, std::initializer_list<void*> arguments)
{
    return ScriptStringToStdString(reinterpret_cast<MonoString*>(Call(method, arguments)));
}

bool CallBool(const char* method, std::initializer_list<void*> arguments)
{
    return IsBoxedTrue(Call(method, arguments));
}
}

TEST(ScriptObjectConversion, WrapperIsMadeOnceAndBoundBothWays)
{
    ScriptingProbe* probe = NewProbe("probe");
    MonoObject* wrapper = ObjectToScriptObject(probe);
    ASSERT_NE(wrapper, nullptr);
    // No managed class of its own: the nearest ancestor's, QuarnEngine.Object.
    EXPECT_EQ(mono_object_get_class(wrapper), Manager().GetCommonClasses().object);
    EXPECT_EQ(Manager().ClassIDToScriptClass(ScriptingProbe::GetClassIDStatic()), Manager().GetCommonClasses().object);
    EXPECT_EQ(ObjectToScriptObject(probe), wrapper);
    EXPECT_EQ(probe->GetScriptObject(), wrapper);
    EXPECT_EQ(GetScriptObjectInstanceID(wrapper), probe->GetInstanceID());
    EXPECT_EQ(GetScriptObjectCachedPtr(wrapper), probe);
    EXPECT_EQ(ScriptObjectToObject(wrapper), probe);
    // The flag makes no difference while the object is live and already has its wrapper.
    EXPECT_EQ(InstanceIDToScriptObject(probe->GetInstanceID(), false), wrapper);
    EXPECT_EQ(InstanceIDToScriptObject(probe->GetInstanceID(), true), wrapper);
    // ID 0 stands for no object, and null maps to null in both directions.
    EXPECT_EQ(InstanceIDToScriptObject(0, false), nullptr);
    EXPECT_EQ(ObjectToScriptObject(nullptr), nullptr);
    EXPECT_EQ(ScriptObjectToObject(nullptr), nullptr);

    int id = probe->GetInstanceID();
    void* args[] = { wrapper };
    MonoObject* exception = nullptr;
    MonoObject* managedID = mono_runtime_invoke(ScriptMethod("ObjectChecks", "InstanceID", 1), nullptr, args, &exception);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(managedID)), id);
    DeleteObjectLowLevel(probe);
}

TEST(ScriptObjectConversion, ADestroyedObjectIsNullToScripts)
{
    ScriptingProbe* probe = NewProbe("alive");
    MonoObject* wrapper = ObjectToScriptObject(probe);
    EXPECT_EQ(CallText("Describe", { wrapper }), "!=null true != not-equals-null name=alive");
    EXPECT_EQ(CallText("Rename", { wrapper, CStringToScriptString("renamed") }), "renamed");
    EXPECT_EQ(probe->m_Name, "renamed");

    // Read before the deletion, since the probe cannot be asked afterwards.
    const int id = probe->GetInstanceID();
    DeleteObjectLowLevel(probe);
    // The wrapper keeps its instance ID and loses its native address.
    EXPECT_EQ(GetScriptObjectCachedPtr(wrapper), nullptr);
    EXPECT_EQ(GetScriptObjectInstanceID(wrapper), id);
    EXPECT_EQ(ScriptObjectToObject(wrapper), nullptr);
    EXPECT_EQ(InstanceIDToScriptObject(id, false), nullptr);
    EXPECT_EQ(CallText("Describe", { wrapper }), "==null false == equals-null NullReferenceException[]");
    // A null in the argument list reaches the script as a null reference, and the dead wrapper
    // compares equal to it.
    EXPECT_TRUE(CallBool("Same", { wrapper, nullptr }));
}

TEST(ScriptObjectConversion, EqualityComparesTheLiveObjects)
{
    ScriptingProbe* first = NewProbe("first");
    ScriptingProbe* second = NewProbe("second");
    MonoObject* a = ObjectToScriptObject(first);
    MonoObject* b = ObjectToScriptObject(second);
    // A wrapper that was never bound equals null.
    MonoObject* unbound = NewScriptObjectOfClass(Manager().GetCommonClasses().object);
    EXPECT_TRUE(CallBool("Same", { a, a }));
    EXPECT_FALSE(CallBool("Same", { a, b }));
    EXPECT_FALSE(CallBool("Same", { a, nullptr }));
    EXPECT_TRUE(CallBool("Same", { unbound, nullptr }));
    DeleteObjectLowLevel(first);
    DeleteObjectLowLevel(second);
    // Two destroyed objects equal each other and null.
    EXPECT_TRUE(CallBool("Same", { a, b }));
}

TEST(ScriptObjectConversion, BindingKeepsTheFirstWrapper)
{
    ScriptingProbe* probe = NewProbe("bound");
    MonoObject* made = NewScriptObjectOfClass(Manager().GetCommonClasses().object);
    EXPECT_EQ(BindScriptObject(made, probe), made);
    MonoObject* second = NewScriptObjectOfClass(Manager().GetCommonClasses().object);
    // The probe is already bound to made, so binding returns that wrapper and leaves second
    // without a native address.
    EXPECT_EQ(BindScriptObject(second, probe), made);
    EXPECT_EQ(GetScriptObjectCachedPtr(second), nullptr);
    EXPECT_EQ(ObjectToScriptObject(probe), made);
    DeleteObjectLowLevel(probe);
}

TEST(ScriptObjectConversion, NativeRecordsGetOneWrapperUntilReleased)
{
    int record = 7;
    // The record's owner keeps this handle: 0 means no wrapper yet, and the conversion fills it
    // in.
    std::uint32_t handle = 0;
    MonoClass* recordClass = ScriptClass("Record");
    EXPECT_EQ(NativeRecordToScriptObject(nullptr, handle, recordClass), nullptr);
    MonoObject* wrapper = NativeRecordToScriptObject(&record, handle, recordClass);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(NativeRecordToScriptObject(&record, handle, recordClass), wrapper);
    EXPECT_EQ(NativeRecordWrapperToNative(wrapper), &record);
    EXPECT_FALSE(CallBool("IsNullRecord", { wrapper }));
    // Releasing zeroes the handle and cuts the wrapper off from the record, even though the
    // wrapper itself is still held here.
    ReleaseNativeRecordWrapper(handle);
    EXPECT_EQ(handle, 0u);
    EXPECT_TRUE(CallBool("IsNullRecord", { wrapper }));
    // Releasing again with the handle at 0 is allowed, so an owner need not know whether a wrapper
    // was ever made.
    ReleaseNativeRecordWrapper(handle);
}

TEST(ScriptObjectConversion, ClassIDOfScriptClasses)
{
    // 0 is a valid answer, the ID of the engine's base class; -1 is the answer for a script class
    // such as Record and for null.
    EXPECT_EQ(GetClassIDOfScriptClass(Manager().GetCommonClasses().object), 0);
    EXPECT_EQ(GetClassIDOfScriptClass(ScriptClass("Record")), -1);
    EXPECT_EQ(GetClassIDOfScriptClass(nullptr), -1);
}
} // namespace ScriptingTest::ScriptObjectConversionTests
