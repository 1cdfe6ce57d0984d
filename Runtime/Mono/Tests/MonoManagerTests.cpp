/*
 * Checks how assemblies are loaded and looked up, how class IDs lead to managed classes, and how
 * native code finds and calls script methods. Tests that need their own assembly list or unfilled
 * class tables build a TemporaryManager; the others work on the one that Manager() returns, which
 * must already have its assemblies loaded. The call tests use small classes from the script
 * assembly, chiefly CallTarget, and judge a call by its returned string, its exception slot or the
 * messages a LogCapture collected.
 */
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/threads.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace ScriptingTest::MonoManagerTests
{

TEST(MonoManager, LoadsTheEngineAssemblyAndFillsTheCommonTable)
{
    const CommonScriptingClasses& common = Manager().GetCommonClasses();
    EXPECT_NE(Manager().GetEngineImage(), nullptr);
    // Entry 1 of the assembly list holds no image, so the test scripts sit at index 2, as the
    // index checks below confirm.
    EXPECT_EQ(Manager().GetAssemblyImage(1), nullptr);
    EXPECT_NE(ScriptsImage(), nullptr);
    EXPECT_NE(common.extractStringFromExceptionInternal, nullptr);
    EXPECT_NE(common.postprocessStacktrace, nullptr);
    EXPECT_NE(common.invokeMember, nullptr);
    EXPECT_EQ(common.int32, mono_get_int32_class());
    EXPECT_EQ(common.string, mono_get_string_class());
    EXPECT_EQ(common.enumClass, mono_get_enum_class());
    EXPECT_STREQ(mono_class_get_name(common.iEnumerator), "IEnumerator");
    EXPECT_EQ(common.unused, nullptr);
    EXPECT_EQ(Manager().GetAssemblyIndex(ScriptsImage()), 2);
    EXPECT_EQ(Manager().GetAssemblyIndexFromName(kScriptsAssembly), 2);
    // A name that is not in the list gives -1, which cannot be mistaken for an index.
    EXPECT_EQ(Manager().GetAssemblyIndexFromName("Other.dll"), -1);
}

// The player prepares the runtime's environment before its first thread, and
// the runtime's start prepares it again beside the GL driver's set-up
// thread, which reads the environment meanwhile: that second time must
// write nothing, not even the same values again (a rewrite swaps the
// table's entry, a new variable can move the whole table).
TEST(MonoManager, TheRuntimesEnvironmentKeepsGivenOptionsAndIsWrittenOnce)
{
    struct Case
    {
        const char* debug; // null: not set
        const char* suspend;
        // The whole value expected afterwards, order included: given options stay in front, and
        // only those not yet present are appended.
        const char* preparedDebug;
    };
    // The suspend mode, unlike the debug options, is not kept: coop and hybrid both have to end up
    // as preemptive. In the third case no-gdb-backtrace is already there, so only
    // dyn-runtime-invoke is added behind it.
    const Case cases[] = {
        { nullptr, nullptr, "dyn-runtime-invoke,no-gdb-backtrace" },
        { "gdb", "coop", "gdb,dyn-runtime-invoke,no-gdb-backtrace" },
        { "no-gdb-backtrace", "preemptive", "no-gdb-backtrace,dyn-runtime-invoke" },
        { "dyn-runtime-invoke,no-gdb-backtrace", "hybrid", "dyn-runtime-invoke,no-gdb-backtrace" },
    };
    // A variable the process did not have is taken away again afterwards,
    // not left behind empty.
    const auto setOrUnset = [](const char* name, const char* value) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    const char* given[2] = { std::getenv("MONO_DEBUG"), std::getenv("MONO_THREADS_SUSPEND") };
    // The text is copied because the pointers from getenv may stop being valid once the variables
    // are changed. After that the pointers serve only to tell an unset variable from an empty one.
    const std::string savedDebug = given[0] ? given[0] : "";
    const std::string savedSuspend = given[1] ? given[1] : "";
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.debug ? each.debug : "(no debug options)");
        setOrUnset("MONO_DEBUG", each.debug);
        setOrUnset("MONO_THREADS_SUSPEND", each.suspend);
        PrepareMonoRuntimeEnvironment();
        const char* debug = std::getenv("MONO_DEBUG");
        const char* suspend = std::getenv("MONO_THREADS_SUSPEND");
        ASSERT_NE(debug, nullptr);
        ASSERT_NE(suspend, nullptr);
        EXPECT_STREQ(debug, each.preparedDebug);
        EXPECT_STREQ(suspend, "preemptive");

        // From here addresses are compared, not text. A moved table shows in environ and a
        // replaced entry in the pointer from getenv, even where the new text equals the old.
        char** const table = environ;
        PrepareMonoRuntimeEnvironment();
        EXPECT_EQ(environ, table);
        EXPECT_EQ(std::getenv("MONO_DEBUG"), debug);
        EXPECT_EQ(std::getenv("MONO_THREADS_SUSPEND"), suspend);
    }
    setOrUnset("MONO_DEBUG", given[0] ? savedDebug.c_str() : nullptr);
    setOrUnset("MONO_THREADS_SUSPEND", given[1] ? savedSuspend.c_str() : nullptr);
}

TEST(MonoManager, AvailableMaskSkipsEntryOneAndMissingFiles)
{
    TemporaryManager manager;
    // The script assembly exists and is listed at both 1 and 2, so the false at index 1 can come
    // only from its position. Indices 0 and 3 are false because their file is missing.
    manager->SetAssemblyNames({ "Missing.dll", kScriptsAssembly, kScriptsAssembly, "Missing.dll" });
    EXPECT_EQ(manager->GetAvailableAssemblyMask(), AssemblyMask({ true, false, true, false }));
    EXPECT_EQ(manager->GetAssemblyPath(3), "Managed/Missing.dll");
}

// Entry 0 is the engine assembly. Without it the reload gives up on the rest as well: the script
// assembly at index 2 exists, yet its image stays null, and so do the class lookups that depend on
// the engine.
TEST(MonoManager, MissingEngineAssemblyLeavesEveryTableEmpty)
{
    LogCapture log;
    TemporaryManager manager;
    manager->SetAssemblyNames({ "Missing.dll", "", kScriptsAssembly });
    EXPECT_EQ(manager->ReloadAssemblies(manager->GetAvailableAssemblyMask()), MonoManager::kEngineAssemblyMissing);
    EXPECT_EQ(manager->GetEngineImage(), nullptr);
    EXPECT_EQ(manager->GetAssemblyImage(2), nullptr);
    EXPECT_EQ(manager->GetCommonClasses().int32, nullptr);
    EXPECT_EQ(manager->GetEngineClass("StackTraceUtility", true), nullptr);
    EXPECT_EQ(manager->ClassIDToScriptClass(MonoManager::GetClassIDStatic()), nullptr);
    ASSERT_TRUE(log.Contains("Loading script assembly \"Managed/Missing.dll\" failed!"));
    // The load failure has to be the first message captured, and an error rather than a warning.
    EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
}

// Unlike a missing file, this one exists and so passes the availability mask; the failure comes
// only when Mono tries to open it. The engine assembly in entry 0 must survive a failure further
// down the list.
TEST(MonoManager, AFileThatIsNoAssemblyFailsAndIsReported)
{
    const std::string path = std::string(kDataFolder) + "/Managed/NotAnAssembly.dll";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("this is no assembly", file);
    std::fclose(file);

    LogCapture log;
    TemporaryManager manager;
    manager->SetAssemblyNames({ "QuarnEngine.dll", "", "NotAnAssembly.dll" });
    // This failure is reported twice: on standard output with the full path, and in the log with
    // the path relative to the data folder. Hence both are captured.
    testing::internal::CaptureStdout();
    const int result = manager->ReloadAssemblies(manager->GetAvailableAssemblyMask());
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, MonoManager::kSomeAssemblyFailed);
    EXPECT_NE(console.find("Failed loading assembly " + path + "\n"), std::string::npos) << console;
    EXPECT_TRUE(log.Contains("Loading script assembly \"Managed/NotAnAssembly.dll\" failed!"));
    EXPECT_NE(manager->GetEngineImage(), nullptr);
    // The file lies in the real Managed folder, so it is removed again to keep it away from other
    // tests and later runs.
    std::remove(path.c_str());
}

// The message is only a complaint. The reload still goes through, returns kAssembliesLoaded and
// leaves the common table filled.
TEST(MonoManager, SecondReloadIsReportedAndReloads)
{
    LogCapture log;
    EXPECT_EQ(Manager().ReloadAssemblies(Manager().GetAvailableAssemblyMask()), MonoManager::kAssembliesLoaded);
    EXPECT_TRUE(log.Contains("Reload Assembly may not be called multiple times in the player"));
    EXPECT_NE(Manager().GetCommonClasses().extractStackTrace, nullptr);
}

TEST(MonoManager, PlatformAssembliesAreThoseDirectlyInTheStartFolders)
{
    ASSERT_FALSE(GetPlatformAssemblyFolders().empty());
    const std::string folder = GetPlatformAssemblyFolders()[0];
    // The same file written with backslashes must get the same answer, so the folder comparison
    // may not depend on the separator.
    std::string backslashed = folder + "/QuarnEngine.dll";
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    struct Case
    {
        std::string path;
        bool platform;
    };
    // Only the folder itself counts. A subfolder of it, its parent and a bare file name are all
    // refused, so a plain prefix test on the path would be wrong: it would accept
    // Plugins/Tool.dll.
    const Case cases[] = {
        { folder + "/QuarnEngine.dll", true },
        { backslashed, true },
        { folder + "/Plugins/Tool.dll", false },
        { GetParentPathName(folder) + "/Other.dll", false },
        { "Loose.dll", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStdout();
        const bool platform = IsPlatformAssemblyCallback(c.path.c_str()) != 0;
        // The capture ends before the checks, so that a failure message from them reaches the real
        // console.
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(platform, c.platform);
        // The path is printed just as it was passed in; the backslashed case keeps its
        // backslashes.
        EXPECT_EQ(console, (c.platform ? "Platform assembly: " : "Non platform assembly: ") + c.path + " (this message is harmless)\n");
    }
}

// Separates quiet lookups from reporting ones. FindClassInAssemblies and FindEngineMethod return
// null without a word, while GetEngineClass and GetEngineMethod warn about what they cannot find.
TEST(MonoManager, FindsClassesAndMethods)
{
    LogCapture log;
    EXPECT_NE(Manager().FindClassInAssemblies("CallTarget", "ScriptingTests"), nullptr);
    EXPECT_EQ(Manager().FindClassInAssemblies("CallTarget", "Elsewhere"), nullptr);
    EXPECT_NE(Manager().GetEngineClass("StackTraceUtility"), nullptr);
    EXPECT_TRUE(log.Entries().empty());

    // The true silences the warning for a class that may be absent; the same call without it,
    // below, logs one.
    EXPECT_EQ(Manager().GetEngineClass("NoSuchClass", true), nullptr);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(Manager().GetEngineClass("NoSuchClass"), nullptr);
    EXPECT_TRUE(log.Contains("Mono Class NoSuchClass couldn't be found! This might lead to random crashes later on!"));

    // Earlier messages are dropped here, otherwise the check for an empty log below would see the
    // warning about NoSuchClass.
    log.Clear();
    EXPECT_NE(Manager().GetEngineMethod("StackTraceUtility", "ExtractStackTrace"), nullptr);
    EXPECT_EQ(Manager().FindEngineMethod("StackTraceUtility", "Nothing"), nullptr);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(Manager().GetEngineMethod("StackTraceUtility", "Nothing"), nullptr);
    EXPECT_TRUE(log.Contains("Mono Class StackTraceUtility and method Nothing couldn't be found! This might lead to random crashes later on!"));
    EXPECT_NE(FindMethodInEngineNamespaces("SetupCoroutine", "InvokeStatic"), nullptr);
}

// An assembly may be named by its listed file name, by its plain name without extension, or by a
// full display name with version and culture. All three must give the same class pointer.
TEST(MonoManager, FindsScriptClassesByListedOrLoadedAssemblyName)
{
    MonoClass* expected = ScriptClass("CallTarget");
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(Manager().GetScriptClass("CallTarget", "ScriptingTests", kScriptsAssembly), expected);
    EXPECT_EQ(Manager().GetScriptClass("CallTarget", "ScriptingTests", "ScriptingTestScripts"), expected);
    EXPECT_EQ(Manager().GetScriptClass("CallTarget", "ScriptingTests", "ScriptingTestScripts, Version=0.0.0.0, Culture=neutral"), expected);
    EXPECT_EQ(Manager().GetScriptClass("CallTarget", "ScriptingTests", "NotLoaded"), nullptr);
    // An empty namespace means the global one and is no wildcard, so a class inside ScriptingTests
    // is not found by it.
    EXPECT_EQ(Manager().GetScriptClass("CallTarget", "", kScriptsAssembly), nullptr);
}

TEST(MonoManager, ClassIDsTakeTheirOwnManagedClassOrTheirNearestAncestors)
{
    struct Case
    {
        const char* name;
        int classID;
        const char* managedClass; // null: none
    };
    // The last two IDs lie outside the class table on either side: -1 below it and 1 << 20, which
    // is 1048576, above it. Both must give null for the class and the vtable alike.
    const Case cases[] = {
        { "a class with a managed class", Quarn::GameObject::GetClassIDStatic(), "GameObject" },
        { "script behaviours", MonoBehaviour::GetClassIDStatic(), "MonoBehaviour" },
        { "a class without one takes its ancestor's", ScriptingProbe::GetClassIDStatic(), "Object" },
        { "no class", -1, nullptr },
        { "past every class", 1 << 20, nullptr },
    };
    // A fresh table is filled as it is asked, here by two threads at once,
    // as the loading thread and the main thread may.
    TemporaryManager fresh;
    // Only the class ID tables are built here, from the engine image the shared manager has
    // already loaded. That is why the results can be compared with the shared manager's by
    // pointer.
    fresh->BuildClassIDTables(Manager().GetEngineImage());
    // Sized before the thread starts, so the vector never reallocates while the thread writes to
    // it. The main thread reads it only after the join, which is why no lock is needed.
    std::vector<MonoClass*> fromOtherThread(std::size(cases));
    std::thread other([&] {
        // A native thread must be attached to the runtime before it touches managed classes, and
        // it detaches again before it ends.
        MonoThread* thread = mono_thread_attach(mono_get_root_domain());
        for (size_t i = 0; i < std::size(cases); ++i)
            fromOtherThread[i] = fresh->ClassIDToScriptClass(cases[i].classID);
        mono_thread_detach(thread);
    });
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        MonoClass* klass = fresh->ClassIDToScriptClass(c.classID);
        MonoVTable* vtable = fresh->ClassIDToVTable(c.classID);
        if (c.managedClass == nullptr)
        {
            EXPECT_EQ(klass, nullptr) << c.name;
            EXPECT_EQ(vtable, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(klass, nullptr) << c.name;
        EXPECT_STREQ(mono_class_get_name(klass), c.managedClass) << c.name;
        EXPECT_EQ(klass, Manager().ClassIDToScriptClass(c.classID)) << c.name;
        ASSERT_NE(vtable, nullptr) << c.name;
        // The vtable has to belong to the very class found, also where that class was taken from
        // an ancestor.
        EXPECT_EQ(mono_vtable_class(vtable), klass) << c.name;
    }
    other.join();
    // Whichever thread filled an entry first, both must have seen the same class.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(fromOtherThread[i], fresh->ClassIDToScriptClass(cases[i].classID)) << cases[i].name;
}

// A wrong "cannot" loses a script's remote procedures without a word: every
// assembly that may hold one answers that it may.
TEST(MonoManager, AssembliesThatDefineOrUseTheRemoteProcedureMarkMayMarkMethods)
{
    ASSERT_NE(Manager().GetCommonClasses().rpc, nullptr);
    struct Case
    {
        const char* name;
        MonoImage* image;
    };
    const Case cases[] = {
        { "the engine assembly defines the mark", Manager().GetEngineImage() },
        { "the test scripts' network behaviours use it", ScriptsImage() },
        { "an assembly outside the list is not known", mono_get_corlib() },
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Manager().MayMarkRemoteProcedures(c.image)) << c.name;
}

// The search starts at the given class and moves to its parents, so the nearest definition wins:
// Name comes from DerivedClass itself, OnlyInBase from BaseClass.
TEST(MonoScriptCalls, MethodLookupWalksTheHierarchy)
{
    MonoClass* derived = ScriptClass("DerivedClass");
    MonoMethod* name = FindMethodInClassHierarchy(derived, "Name", false);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(mono_method_get_class(name), derived);
    MonoMethod* onlyInBase = FindParameterlessInstanceMethod(derived, "OnlyInBase");
    ASSERT_NE(onlyInBase, nullptr);
    EXPECT_EQ(mono_method_get_class(onlyInBase), ScriptClass("BaseClass"));
    // The last argument chooses static methods with true and instance methods with false. Name is
    // an instance method, so the static search finds nothing.
    EXPECT_EQ(FindMethodInClassHierarchy(derived, "Name", true), nullptr);

    MonoClass* target = ScriptClass("CallTarget");
    // CallTarget has a static and an instance method called Same, and the flag alone decides which
    // of them is returned.
    EXPECT_TRUE(IsStaticMethod(FindMethodInClassHierarchy(target, "Same", true)));
    EXPECT_EQ(GetMethodParameterCount(FindMethodInClassHierarchy(target, "Same", false)), 1);
    // The instance Same takes one argument, so it does not count as parameterless.
    EXPECT_EQ(FindParameterlessInstanceMethod(target, "Same"), nullptr);

    // An explicitly implemented interface member carries the interface's full name in front of its
    // own, so a search for plain get_Current would miss it. The suffix match finds it.
    MonoMethod* current = FindMethodWithNameSuffix(ScriptClass("Enumerable"), "get_Current");
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(mono_method_get_name(current), "System.Collections.IEnumerator.get_Current");
}

namespace
{
MonoObject* NewTarget()
{
    return NewScriptObjectOfClass(ScriptClass("CallTarget"));
}
}

// Each target method returns a text naming the kind of argument it received and its value, so one
// string comparison shows both that the right method ran and that the argument arrived intact.
TEST(MonoScriptCalls, CallScriptMethodMatchesOneArgumentByKind)
{
    MonoObject* target = NewTarget();
    MonoClass* klass = ScriptClass("CallTarget");
    int number = 5;
    float fraction = 2.5f;
    MonoObject* boxedInt = mono_value_box(mono_domain_get(), mono_get_int32_class(), &number);
    MonoObject* boxedFloat = mono_value_box(mono_domain_get(), mono_get_single_class(), &fraction);
    // Boxing copies the raw bytes of the value, so two ints in a row stand in for a Point and come
    // out as "point 3,4".
    int point[2] = { 3, 4 };
    MonoObject* boxedPoint = mono_value_box(mono_domain_get(), ScriptClass("Point"), point);
    MonoObject* derived = NewScriptObjectOfClass(ScriptClass("DerivedClass"));

    struct Case
    {
        const char* method;
        MonoObject* argument;
        const char* expected;
    };
    const Case cases[] = {
        { "TakeInt", boxedInt, "int 5" },
        { "TakeFloat", boxedFloat, "float 2.5" },
        { "TakeString", reinterpret_cast<MonoObject*>(CStringToScriptString("text")), "string text" },
        { "TakeBase", derived, "base derived" },
        { "TakeObject", boxedInt, "object 5" },
        { "TakePoint", boxedPoint, "point 3,4" },
        { "TakeNothing", nullptr, "nothing" },
        // A mismatch goes through managed reflection, which widens an int.
        { "TakeFloat", boxedInt, "float 5" },
    };
    for (const Case& c : cases)
    {
        // A parameter count of -1 matches a method with any number of parameters, which lets one
        // table cover methods with none and with one.
        MonoObject* result = CallScriptMethod(klass, target, mono_class_get_method_from_name(klass, c.method, -1), c.argument);
        EXPECT_EQ(ScriptStringToStdString(reinterpret_cast<MonoString*>(result)), c.expected) << c.method;
    }

    // A static method needs no instance, only its class.
    MonoObject* result = CallScriptMethod(klass, nullptr, mono_class_get_method_from_name(klass, "StaticTakeInt", 1), boxedInt);
    EXPECT_EQ(ScriptStringToStdString(reinterpret_cast<MonoString*>(result)), "static int 5");
}

// Every refusal returns null and leaves a message. Calls with a null method, a null instance or a
// wrong argument count are reported by function name where there is one; a failed conversion or a
// throwing script is reported by its managed exception.
TEST(MonoScriptCalls, CallScriptMethodRefusesWhatItCannotCall)
{
    MonoObject* target = NewTarget();
    MonoClass* klass = ScriptClass("CallTarget");
    int number = 5;
    float fraction = 2.5f;
    MonoObject* boxedInt = mono_value_box(mono_domain_get(), mono_get_int32_class(), &number);
    MonoObject* boxedFloat = mono_value_box(mono_domain_get(), mono_get_single_class(), &fraction);

    struct Case
    {
        MonoObject* instance;
        const char* method;
        MonoObject* argument;
        const char* message;
    };
    const Case cases[] = {
        { target, nullptr, nullptr, "Failed to call function because it was null" },
        { nullptr, "TakeInt", boxedInt, "Failed to call function TakeInt because the instance was null" },
        { target, "TakeInt", nullptr, "Failed to call function TakeInt of class CallTarget\nCalling function TakeInt with no parameters but the function requires 1." },
        { target, "TakeTwo", boxedInt, "Failed to call function TakeTwo of class CallTarget\nCalling function TakeTwo with 1 parameter but the function requires 2." },
        // A float for an int is not converted: reflection finds no such method.
        { target, "TakeInt", boxedFloat, "MissingMethodException" },
        { target, "Throw", nullptr, "InvalidOperationException: boom from a script" },
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps a message of an earlier case from satisfying this one.
        LogCapture log;
        MonoMethod* method = c.method != nullptr ? mono_class_get_method_from_name(klass, c.method, -1) : nullptr;
        EXPECT_EQ(CallScriptMethod(klass, c.instance, method, c.argument, -8), nullptr);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    // With a static method the null instance is no obstacle, so the missing class is what gets
    // reported.
    LogCapture log;
    EXPECT_EQ(CallScriptMethod(nullptr, nullptr, mono_class_get_method_from_name(klass, "StaticTakeInt", 1), boxedInt), nullptr);
    EXPECT_TRUE(log.Contains("Failed to call function StaticTakeInt because the class was null"));
}

// Here the method is given by name. With a null instance there is no class to search, so the call
// is refused with the same message as a direct call.
TEST(MonoScriptCalls, CallsByNameAndStaticEngineMethods)
{
    MonoObject* target = NewTarget();
    MonoObject* result = CallScriptMethodByName(target, "TakeNothing", nullptr);
    EXPECT_EQ(ScriptStringToStdString(reinterpret_cast<MonoString*>(result)), "nothing");

    LogCapture log;
    EXPECT_EQ(CallScriptMethodByName(nullptr, "TakeNothing", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Failed to call function TakeNothing because the instance was null"));
    // A missing class is reported together with the method that was wanted, and the call returns
    // null.
    EXPECT_EQ(CallStaticEngineMethod("NoSuchClass", "Run", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Couldn't call method Run because the class NoSuchClass couldn't be found."));

    MonoObject* trace = CallStaticEngineMethod("StackTraceUtility", "ExtractStackTrace", nullptr);
    EXPECT_NE(trace, nullptr);
}

TEST(MonoScriptCalls, DefaultConstructorOfTheObjectsOwnClassOnly)
{
    MonoClassField* field = mono_class_get_field_from_name(ScriptClass("WithConstructor"), "constructed");
    MonoVTable* vtable = mono_class_vtable(mono_domain_get(), ScriptClass("WithConstructor"));
    // The count is static and may already have been raised, so the test compares the difference
    // instead of expecting a fixed value.
    int before = 0;
    mono_field_static_get_value(vtable, field, &before);

    MonoObject* exception = nullptr;
    // Creating the object does not run its constructor; only this call does. The count would
    // otherwise rise by more than one.
    InvokeDefaultConstructor(NewScriptObjectOfClass(ScriptClass("WithConstructor")), &exception);
    EXPECT_EQ(exception, nullptr);
    // For this class the call must neither raise an exception nor move the count, which leaves the
    // total at before + 1.
    InvokeDefaultConstructor(NewScriptObjectOfClass(ScriptClass("WithoutOwnConstructor")), &exception);
    EXPECT_EQ(exception, nullptr);
    int after = 0;
    mono_field_static_get_value(vtable, field, &after);
    EXPECT_EQ(after, before + 1);
}

// Each method runs twice, once through its compiled code and once with null for the code, and both
// ways must behave alike.
TEST(MonoScriptCalls, FastInvocationThroughTheDirectEntry)
{
    MonoObject* target = NewTarget();
    MonoClass* klass = ScriptClass("CallTarget");
    MonoMethod* increment = mono_class_get_method_from_name(klass, "Increment", 0);
    MonoMethod* isPositive = mono_class_get_method_from_name(klass, "IsPositive", 0);
    MonoMethod* takeNothing = mono_class_get_method_from_name(klass, "TakeNothing", 0);
    void* incrementCode = GetCompiledMethodCode(increment);
    void* isPositiveCode = GetCompiledMethodCode(isPositive);
    ASSERT_NE(incrementCode, nullptr);
    ASSERT_NE(isPositiveCode, nullptr);
    // TakeNothing has no parameters either, but it returns a string and gets no direct entry.
    // Callers must therefore expect null here.
    EXPECT_EQ(GetCompiledMethodCode(takeNothing), nullptr);
    EXPECT_EQ(GetCompiledMethodCode(nullptr), nullptr);

    MonoObject* exception = nullptr;
    // The counter of a new target is 0, which is not positive, so both ways answer false until
    // Increment has run.
    EXPECT_FALSE(InvokeBoolMethodFast(isPositive, isPositiveCode, target, &exception));
    EXPECT_FALSE(InvokeBoolMethodFast(isPositive, nullptr, target, &exception));
    InvokeMethodFast(increment, incrementCode, target, &exception);
    InvokeMethodFast(increment, nullptr, target, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_TRUE(InvokeBoolMethodFast(isPositive, isPositiveCode, target, &exception));
    EXPECT_TRUE(InvokeBoolMethodFast(isPositive, nullptr, target, &exception));
    MonoClassField* counter = mono_class_get_field_from_name(klass, "counter");
    int value = 0;
    mono_field_get_value(target, counter, &value);
    // One increment through the direct entry and one without it make 2; a call that was dropped or
    // run twice would show here.
    EXPECT_EQ(value, 2);

    MonoMethod* throwing = mono_class_get_method_from_name(klass, "Throw", 0);
    // A managed exception must come back through the out parameter instead of unwinding through
    // the native caller.
    InvokeMethodFast(throwing, GetCompiledMethodCode(throwing), target, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "InvalidOperationException");
}

TEST(MonoScriptCalls, NewObjectWithConstructorGivesAHandle)
{
    EXPECT_EQ(NewScriptObjectOfClass(nullptr), nullptr);
    // The object is reached through a GC handle, which keeps it alive until the handle is freed.
    // Zero would mean that no handle was made.
    const std::uint32_t handle = NewScriptObjectWithCtor(nullptr, ScriptClass("CallTarget"));
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(mono_object_get_class(mono_gchandle_get_target(handle)), ScriptClass("CallTarget"));
    mono_gchandle_free(handle);
}

// A guard is a method start that loads a bool field of this and returns at once for one of its
// values. The reader follows both ways of the branch: exactly one must reach a ret without doing
// any work. With "brtrue past a ret it falls into", a clear field runs into the ret, so
// returnsWhenSet is false; with "brtrue to a ret at the end" it is true.
TEST(MonoScriptCalls, EarlyReturnGuardsReadFromIL)
{
    // Token 0x04000003 of a field definition, little-endian.
#define FIELD 0x7B, 0x03, 0x00, 0x00, 0x04
    struct Case
    {
        const char* name;
        std::vector<unsigned char> code;
        // False for code that is no such guard and for code that is cut short or branches outside
        // itself; the reader must refuse these without reading past the given size.
        bool recognised;
        bool returnsWhenSet;
    };
    const Case cases[] = {
        { "brfalse to a ret at the end", { 0x02, FIELD, 0x39, 0x06, 0, 0, 0, 0x02, 0x28, 1, 0, 0, 6, 0x2A }, true, false },
        { "brtrue to a ret at the end", { 0x02, FIELD, 0x3A, 0x06, 0, 0, 0, 0x02, 0x28, 1, 0, 0, 6, 0x2A }, true, true },
        { "brtrue past a ret it falls into", { 0x02, FIELD, 0x3A, 0x01, 0, 0, 0, 0x2A, 0x02, 0x28, 1, 0, 0, 6, 0x2A }, true, false },
        { "brfalse past a ret it falls into", { 0x02, FIELD, 0x39, 0x01, 0, 0, 0, 0x2A, 0x02, 0x28, 1, 0, 0, 6, 0x2A }, true, true },
        { "brfalse.s", { 0x02, FIELD, 0x2C, 0x06, 0x02, 0x28, 1, 0, 0, 6, 0x2A }, true, false },
        { "brtrue.s", { 0x02, FIELD, 0x2D, 0x06, 0x02, 0x28, 1, 0, 0, 6, 0x2A }, true, true },
        { "nops before and between",
          { 0x00, 0x02, 0x00, FIELD, 0x00, 0x3A, 0x07, 0, 0, 0, 0x02, 0x28, 1, 0, 0, 6, 0x00, 0x2A }, true, true },
        { "brtrue past a br to the ret (unoptimised)",
          { 0x00, 0x02, FIELD, 0x3A, 0x05, 0, 0, 0, 0x38, 0x06, 0, 0, 0, 0x02, 0x28, 1, 0, 0, 6, 0x2A }, true, false },
        { "br.s to the ret", { 0x02, FIELD, 0x2C, 0x06, 0x02, 0x28, 1, 0, 0, 6, 0x2B, 0x00, 0x2A }, true, false },
        { "both ways lead to work", { 0x02, FIELD, 0x2C, 0x07, 0x02, 0x28, 1, 0, 0, 6, 0x2A, 0x02, 0x28, 2, 0, 0, 6, 0x2A }, false, false },
        { "branch to a call", { 0x02, FIELD, 0x39, 0x00, 0, 0, 0, 0x02, 0x28, 1, 0, 0, 6, 0x2A }, false, false },
        { "a call first", { 0x02, 0x28, 1, 0, 0, 6, 0x02, FIELD, 0x39, 0x00, 0, 0, 0, 0x2A }, false, false },
        { "a static field", { 0x7E, 0x03, 0, 0, 4, 0x39, 0x01, 0, 0, 0, 0x2A, 0x2A }, false, false },
        { "an argument other than this", { 0x03, FIELD, 0x39, 0x01, 0, 0, 0, 0x2A, 0x2A }, false, false },
        { "a comparison after the load", { 0x02, FIELD, 0x16, 0x3B, 0x01, 0, 0, 0, 0x2A, 0x2A }, false, false },
        { "a br that loops", { 0x02, FIELD, 0x2C, 0x00, 0x2B, 0xFE, 0x2A }, false, false },
        { "a branch before the start", { 0x02, FIELD, 0x39, 0x00, 0xFF, 0xFF, 0xFF, 0x2A }, false, false },
        { "a branch past the end", { 0x02, FIELD, 0x39, 0x05, 0, 0, 0, 0x2A }, false, false },
        { "cut in the branch", { 0x02, FIELD, 0x39, 0x01, 0 }, false, false },
        { "cut in the token", { 0x02, 0x7B, 0x03, 0x00 }, false, false },
        { "nothing", {}, false, false },
    };
#undef FIELD
    for (const Case& c : cases)
    {
        uint32_t token = 0;
        // Starts as the opposite of the expected value, so a reader that forgets to write it fails
        // the check.
        bool returnsWhenSet = !c.returnsWhenSet;
        const bool recognised = ReadEarlyReturnGuard(c.code.data(), static_cast<uint32_t>(c.code.size()), &token, &returnsWhenSet);
        EXPECT_EQ(recognised, c.recognised) << c.name;
        // The token and the flag mean something only when a guard was recognised, so they are not
        // compared otherwise.
        if (recognised && c.recognised)
        {
            EXPECT_EQ(token, 0x04000003u) << c.name;
            EXPECT_EQ(returnsWhenSet, c.returnsWhenSet) << c.name;
        }
    }
    uint32_t token = 0;
    bool returnsWhenSet = false;
    EXPECT_FALSE(ReadEarlyReturnGuard(nullptr, 0, &token, &returnsWhenSet));
}

// Runs the same recognition on methods the C# compiler produced, and checks that the field found
// is turned into its offset within the object. Static fields, int fields, comparisons, return
// values, parameters and static methods all rule a guard out.
TEST(MonoScriptCalls, EarlyReturnGuardsOfCompiledMethods)
{
    MonoClass* klass = ScriptClass("GuardShapes");
    struct Case
    {
        const char* method;
        const char* field; // null: no guard
        // Compared only in the rows that name a field; in the others it is just a filler.
        bool returnsWhenSet;
    };
    const Case cases[] = {
        { "ReturnsWhenClear", "running", false },
        { "ReturnsWhenSet", "stopped", true },
        { "WrapsItsBody", "running", false },
        { "OnAnInheritedField", "inherited", false },
        { "OnAStaticField", nullptr, false },
        { "OnAnIntField", nullptr, false },
        { "OnAComparison", nullptr, false },
        { "BranchesToWork", nullptr, false },
        { "CallsFirst", nullptr, false },
        { "ReturnsAValue", nullptr, false },
        { "TakesAnArgument", nullptr, false },
        { "IsStatic", nullptr, false },
    };
    for (const Case& c : cases)
    {
        // IsStatic is the one static method in the table, and the lookup has to be told so to find
        // it.
        MonoMethod* method = FindMethodInClassHierarchy(klass, c.method, std::string(c.method) == "IsStatic");
        ASSERT_NE(method, nullptr) << c.method;
        const EarlyReturnGuard guard = GetEarlyReturnGuard(method);
        if (c.field == nullptr)
        {
            // An offset of -1 is the answer for "no guard", so it must be tested before the offset
            // is used.
            EXPECT_EQ(guard.fieldOffset, -1) << c.method;
            continue;
        }
        MonoClassField* field = nullptr;
        // Goes up through the parents until the field turns up, so it does not matter which class
        // of the hierarchy declares it.
        for (MonoClass* owner = klass; field == nullptr && owner != nullptr; owner = mono_class_get_parent(owner))
            field = mono_class_get_field_from_name(owner, c.field);
        ASSERT_NE(field, nullptr) << c.field;
        // The guard's offset must count from the same place as Mono's own, the start of the object
        // with its header included.
        EXPECT_EQ(guard.fieldOffset, static_cast<int>(mono_field_get_offset(field))) << c.method;
        EXPECT_EQ(guard.returnsWhenSet, c.returnsWhenSet) << c.method;
    }
    // A null method is answered like one without a guard, so callers need no check of their own.
    EXPECT_EQ(GetEarlyReturnGuard(nullptr).fieldOffset, -1);
}
} // namespace ScriptingTest::MonoManagerTests
