/*
 * Exercises Mono's C API directly: the domain that is already running opens a probe assembly, and
 * two of its static methods are found by name and invoked. The first runs from native to managed
 * code and back into NativeTwice, so calls in both directions are covered. The second passes a
 * string in and gets one back.
 */
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include <gtest/gtest.h>

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/debug-helpers.h>

#include <string>

namespace
{
int NativeTwice(int value)
{
    return value * 2;
}

MonoMethod* FindMethod(MonoImage* image, const char* fullName)
{
    // The true tells Mono that the name includes its namespace.
    MonoMethodDesc* desc = mono_method_desc_new(fullName, true);
    MonoMethod* method = mono_method_desc_search_in_image(desc, image);
    mono_method_desc_free(desc);
    return method;
}
}

// Proves the installed runtime embeds: in the engine's root domain, load a
// compiled assembly, register an internal call under its managed name, and have
// managed code call it back.
TEST(MonoEmbedding, ManagedCodeCallsARegisteredInternalCall)
{
    MonoDomain* domain = mono_domain_get();
    ASSERT_NE(domain, nullptr);
    EXPECT_STREQ(mono_domain_get_friendly_name(domain), "Quarn Root Domain");

    mono_add_internal_call("QuarnEngine.SmokeProbe::NativeTwice", reinterpret_cast<const void*>(&NativeTwice));

    const std::string path = std::string(QUARN_TEST_ASSEMBLY_DIR) + "/MonoSmokeProbe.dll";
    MonoAssembly* assembly = mono_domain_assembly_open(domain, path.c_str());
    ASSERT_NE(assembly, nullptr) << path;
    MonoImage* image = mono_assembly_get_image(assembly);

    MonoMethod* roundTrip = FindMethod(image, "QuarnEngine.SmokeProbe:CallNativeTwiceAndAddOne(int)");
    ASSERT_NE(roundTrip, nullptr);
    int argument = 20;
    // mono_runtime_invoke takes a value type as a pointer to the value, but an object reference,
    // such as the string below, as itself.
    void* args[] = { &argument };
    MonoObject* exception = nullptr;
    MonoObject* boxed = mono_runtime_invoke(roundTrip, nullptr, args, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(boxed, nullptr);
    // NativeTwice turns 20 into 40 and the managed caller adds one, giving 41.
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(boxed)), 41);

    MonoMethod* greeting = FindMethod(image, "QuarnEngine.SmokeProbe:Greeting(string)");
    ASSERT_NE(greeting, nullptr);
    void* stringArgs[] = { mono_string_new(domain, "quarn") };
    MonoObject* result = mono_runtime_invoke(greeting, nullptr, stringArgs, &exception);
    ASSERT_EQ(exception, nullptr);
    // The UTF-8 copy belongs to the caller, who releases it with mono_free.
    char* text = mono_string_to_utf8(reinterpret_cast<MonoString*>(result));
    EXPECT_STREQ(text, "hello, quarn");
    mono_free(text);
}
