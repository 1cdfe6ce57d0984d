/*
 * Runs the engine's script helpers inside a live managed domain and checks what comes out on each
 * side. Strings, arrays and boxed values are made on one side and read back on the other. Stack
 * traces are parsed from literal text, so those tests need no managed call. The exception tests
 * run script methods that throw, hand the exception object to the logger and read the entry from a
 * LogCapture that must exist before the logging. The last test goes the other way: native
 * functions raise, and managed code catches.
 */
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/loader.h>

namespace ScriptingTest::ScriptingUtilityTests
{

TEST(ScriptingStrings, ConvertBothWays)
{
    // Declared outside the array because the array keeps only its c_str() pointer.
    const std::string longText(300, 'x');
    // The third text mixes lengths: nine UTF-8 bytes become six UTF-16 units, since the accented
    // letter takes two bytes and the euro sign three. A conversion that confused bytes with units
    // would cut or pad it.
    const char* const texts[] = { "abc", "", "caf\xC3\xA9 \xE2\x82\xAC", longText.c_str() };
    for (const char* text : texts)
        EXPECT_EQ(ScriptStringToStdString(CStringToScriptString(text)), text);
    EXPECT_EQ(ScriptStringToStdString(nullptr), "");
    // A null C string gives an empty managed string, not a null reference, so the assertion must
    // pass before the length is read.
    MonoString* empty = CStringToScriptString(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(mono_string_length(empty), 0);
}

TEST(ScriptingArrays, CopyValueElementsAndCountNull)
{
    const int values[] = { 4, 5, 6 };
    MonoArray* array = NewScriptArrayFromData(values, 3, mono_get_int32_class());
    ASSERT_EQ(ScriptArrayLength(array), 3);
    // The last element is the telling one: a wrong element size or count would show at index 2
    // first.
    EXPECT_EQ(mono_array_get(array, int, 2), 6);
    // Null data wins over the count of 3: the result is an array of length 0, with no read through
    // the pointer.
    EXPECT_EQ(ScriptArrayLength(NewScriptArrayFromData(nullptr, 3, mono_get_int32_class())), 0);
    EXPECT_EQ(ScriptArrayLengthOrZero(nullptr), 0);
}

TEST(ScriptingValues, BoxedTrueAndTypeToClass)
{
    MonoBoolean yes = 1;
    MonoBoolean no = 0;
    // A nonzero int32 is boxed to show that the class of the box counts as well as its value.
    int one = 1;
    EXPECT_TRUE(IsBoxedTrue(mono_value_box(mono_domain_get(), mono_get_boolean_class(), &yes)));
    EXPECT_FALSE(IsBoxedTrue(mono_value_box(mono_domain_get(), mono_get_boolean_class(), &no)));
    EXPECT_FALSE(IsBoxedTrue(mono_value_box(mono_domain_get(), mono_get_int32_class(), &one)));
    EXPECT_FALSE(IsBoxedTrue(nullptr));

    MonoClass* klass = ScriptClass("CallTarget");
    // Goes from class to reflection object so that the helper has to find the way back to the same
    // MonoClass pointer.
    MonoReflectionType* type = mono_type_get_object(mono_domain_get(), mono_class_get_type(klass));
    EXPECT_EQ(ScriptTypeToClass(type), klass);
    EXPECT_EQ(ScriptTypeToClass(nullptr), nullptr);
}

TEST(ScriptingStackTraces, ParseFrameLocations)
{
    struct Case
    {
        const char* trace;
        int line;
        const char* file;
    };
    // An absolute path that lies under the data folder counts as a user file, unlike the /usr/src
    // paths below.
    const std::string project = std::string(kDataFolder) + "/Scripts/Player.cs";
    // Kept in a named string because the case table stores only a pointer into it.
    const std::string projectTrace = "Player:Update() (at " + project + ":12)\n";
    const Case cases[] = {
        { "Game:Update() (at Assets/Game.cs:42)\nOther:Run() (at Assets/Other.cs:7)\n", 42, "Assets/Game.cs" },
        { projectTrace.c_str(), 12, project.c_str() },
        // An absolute path outside the project gives way to a later relative one.
        { "Engine:Run() (at /usr/src/Engine.cs:3)\nGame:Update() (at Game.cs:9)\n", 9, "Game.cs" },
        { "Engine:Run() (at /usr/src/Engine.cs:3)\nOther:Run() (at /usr/src/Other.cs:5)\n", 3, "/usr/src/Engine.cs" },
        // No ':' after "(at " ends the search.
        { "Game:Update() (at nowhere)\n", -1, "" },
        { "Game:Update()\n", -1, "" },
    };
    for (const Case& c : cases)
    {
        // Reset for each trace, so a location found in one case can't pass for the result of the
        // next.
        int line = -1;
        std::string file;
        FindFirstUserStackFrame(c.trace, line, file);
        EXPECT_EQ(line, c.line) << c.trace;
        EXPECT_EQ(file, c.file) << c.trace;
    }
    // The position carries the search from call to call. The first call stops after b.cs:1, the
    // second finds d.cs:2, and the third has no location left and returns false.
    size_t position = 0;
    int line = 0;
    std::string file;
    ASSERT_TRUE(ParseStackFrameLocation("a (at b.cs:1)\nc (at d.cs:2)", position, line, file));
    ASSERT_TRUE(ParseStackFrameLocation("a (at b.cs:1)\nc (at d.cs:2)", position, line, file));
    EXPECT_EQ(file, "d.cs");
    EXPECT_EQ(line, 2);
    EXPECT_FALSE(ParseStackFrameLocation("a (at b.cs:1)\nc (at d.cs:2)", position, line, file));
}

namespace
{
// Runs a parameterless script method and returns what it threw, or null if it returned normally.
MonoObject* ExceptionOf(const char* className, const char* methodName)
{
    MonoMethod* method = ScriptMethod(className, methodName, 0);
    // An instance method needs an object to run on; a static one is invoked with a null target.
    MonoObject* target = IsStaticMethod(method) ? nullptr : NewScriptObjectOfClass(ScriptClass(className));
    MonoObject* exception = nullptr;
    // Passing the address of exception makes the runtime hand the exception over here instead of
    // treating it as unhandled.
    mono_runtime_invoke(method, target, nullptr, &exception);
    return exception;
}
}

TEST(ScriptingExceptions, LoggedWithMessageTraceAndScriptLocation)
{
    MonoObject* exception = ExceptionOf("CallTarget", "Throw");
    ASSERT_NE(exception, nullptr);
    LogCapture log;
    testing::internal::CaptureStdout();
    LogScriptException(exception, -20, "In Update: ");
    // The capture ends before the first assertion, because a failing ASSERT leaves the test at
    // once and would otherwise leave stdout redirected.
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(log.Entries().size(), 1u);
    const LogCapture::Entry& entry = log.Entries()[0];
    EXPECT_EQ(entry.type, kLogTypeException);
    EXPECT_EQ(entry.message, "In Update: InvalidOperationException: boom from a script");
    EXPECT_NE(entry.stackTrace.find("ScriptingTests.CallTarget.Throw () (at "), std::string::npos) << entry.stackTrace;
    EXPECT_NE(entry.stackTrace.find("CallTargets.cs:"), std::string::npos) << entry.stackTrace;
    // The console names the script's file and line.
    EXPECT_NE(console.find("(Filename: "), std::string::npos) << console;
    EXPECT_NE(console.find("CallTargets.cs Line: 17)"), std::string::npos) << console;
}

TEST(ScriptingExceptions, InnerExceptionsAndBlankMessages)
{
    LogCapture log;
    LogScriptException(ExceptionOf("Exceptions", "Nested"));
    LogScriptException(ExceptionOf("Exceptions", "Blank"));
    ASSERT_EQ(log.Entries().size(), 2u);
    // The innermost exception supplies the message; the ones wrapped around it appear only in the
    // trace, as "Rethrow as" lines from the inside out.
    EXPECT_EQ(log.Entries()[0].message, "ArgumentException: innermost");
    const std::string& trace = log.Entries()[0].stackTrace;
    const size_t middle = trace.find("Rethrow as InvalidOperationException: middle");
    const size_t outer = trace.find("Rethrow as Exception: outer");
    EXPECT_NE(middle, std::string::npos) << trace;
    EXPECT_NE(outer, std::string::npos) << trace;
    EXPECT_LT(middle, outer);
    // With a blank message the class name stands alone, without a colon after it.
    EXPECT_EQ(log.Entries()[1].message, "InvalidOperationException");
}

TEST(ScriptingExceptions, WithoutManagerOnlyThatAnExceptionHappened)
{
    // Thrown while the full manager is still current, since the one put in its place below has no
    // assemblies.
    MonoObject* exception = ExceptionOf("CallTarget", "Throw");
    MonoManager* manager = &Manager();
    {
        // A manager without assemblies stands for "no manager" to the logger.
        TemporaryManager empty;
        // Declared after the temporary manager, so it is destroyed first and the current pointer
        // is put back before that manager goes.
        ScopedCurrentManager current(&*empty);
        LogCapture log;
        LogScriptException(exception, 0, nullptr);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "");
        EXPECT_EQ(log.Entries()[0].type, kLogTypeException);
    }
    EXPECT_EQ(GetMonoManagerPtr(), manager);
}

TEST(ScriptingExceptions, PostprocessTurnsLocationsIntoTheEngineForm)
{
    // A starting value that differs from the expected text shows that the result is replaced, not
    // appended to.
    std::string result = "unchanged";
    // The first frame loses its "at" and its offset, gets forward slashes and has its location put
    // in brackets. The wrapper frame vanishes whole.
    PostprocessStackTrace("  at Game.Player.Update () [0x0001b] in C:\\Game\\Player.cs:31 \n"
                          "  at (wrapper runtime-invoke) object.runtime_invoke_void__this__ (object,intptr,intptr,intptr) [0x00020] in <abc>:0\n",
        result);
    EXPECT_EQ(result, "Game.Player.Update () (at C:/Game/Player.cs:31)\n");
}

namespace
{
// The internal calls return normally after raising: their locals are
// destroyed and the code after the raise runs up to the return.
int gCleanedUp = 0;

struct CleanUp
{
    ~CleanUp() { ++gCleanedUp; }
};

void RaiseQuarn(int code)
{
    CleanUp cleanUp;
    std::string text = "engine error " + std::to_string(code);
    // The text goes through "%s" so that a percent sign in it can't be read as a format.
    RaiseQuarnException("%s", text.c_str());
}

void RaiseNull()
{
    CleanUp cleanUp;
    RaiseNullExceptionEmpty();
}
}

TEST(ScriptingExceptions, RaisedFromAnInternalCallReachTheManagedCaller)
{
    // Both functions are registered before the first managed call that needs them, as the runtime
    // looks an internal call up by this name.
    mono_add_internal_call("ScriptingTests.Raisers::RaiseQuarn", reinterpret_cast<const void*>(&RaiseQuarn));
    mono_add_internal_call("ScriptingTests.Raisers::RaiseNull", reinterpret_cast<const void*>(&RaiseNull));
    MonoObject* exception = nullptr;
    // The managed method catches the exception itself and returns a description, so nothing may
    // arrive in exception.
    MonoObject* quarn = mono_runtime_invoke(ScriptMethod("Raisers", "CatchQuarn", 0), nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(ScriptStringToStdString(reinterpret_cast<MonoString*>(quarn)), "QuarnException: engine error 7");
    MonoObject* null = mono_runtime_invoke(ScriptMethod("Raisers", "CatchNull", 0), nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(ScriptStringToStdString(reinterpret_cast<MonoString*>(null)), "NullReferenceException: []");
    // One for each raising function: both locals were destroyed on the way out.
    EXPECT_EQ(gCleanedUp, 2);
}
} // namespace ScriptingTest::ScriptingUtilityTests
