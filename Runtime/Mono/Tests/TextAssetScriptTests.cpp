// The managed TextAsset: its text as scripts see it (up to the first zero
// byte, nothing of bytes that are not UTF-8), ToString answering the same,
// and a destroyed asset raising.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include <gtest/gtest.h>

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

namespace ScriptingTest::TextAssetScriptTests
{

namespace
{
// Calls the engine's TextAsset method on wrapper; its string, and the
// exception's class name ("" when none was raised).
std::string CallTextAsset(MonoObject* wrapper, const char* method, std::string& raised)
{
    MonoClass* klass = mono_class_from_name(Manager().GetEngineImage(), "QuarnEngine", "TextAsset");
    EXPECT_NE(klass, nullptr);
    // The count of 0 picks the overload without parameters.
    MonoMethod* found = klass != nullptr ? mono_class_get_method_from_name(klass, method, 0) : nullptr;
    EXPECT_NE(found, nullptr) << method;
    // EXPECT_NE reports but goes on, so this return keeps a null method from being invoked; raised
    // then stays as it was.
    if (found == nullptr)
        return std::string();
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(found, wrapper, nullptr, &exception);
    // Written on both outcomes, so a caller can use one string for several calls.
    raised = exception != nullptr ? mono_class_get_name(mono_object_get_class(exception)) : "";
    return exception == nullptr ? ScriptStringToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
}
} // namespace

TEST(TextAssetScript, TextEndsAtTheFirstZeroByteAndIsEmptyWhenNotUTF8)
{
    struct Case
    {
        std::string stored;
        std::string seen;
    };
    // The strings with a zero byte give their length, because a plain literal would end there:
    // "before", the zero and "after" make 12 bytes. In the "ok" case the invalid byte lies behind
    // the zero and does no harm, so the text is cut before its encoding matters. A lone \xC3
    // starts a two-byte sequence that never ends, which empties the whole text.
    const Case cases[] = {
        { "Hello, high scores", "Hello, high scores" },
        { std::string("before\0after", 12), "before" },
        { "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC" },
        { "bad \xFF\xFE bytes", "" },
        { "\xC3", "" },
        { std::string("ok\0\xFF", 4), "ok" },
        { "", "" },
    };
    for (const Case& c : cases)
    {
        // Names the stored text in any failure of this round.
        SCOPED_TRACE(c.stored);
        TextAsset* asset = NewObject<TextAsset>();
        asset->AssignScript(c.stored);
        MonoObject* wrapper = ObjectToScriptObject(asset);
        ASSERT_NE(wrapper, nullptr);
        EXPECT_STREQ(mono_class_get_name(mono_object_get_class(wrapper)), "TextAsset");
        std::string raised;
        EXPECT_EQ(CallTextAsset(wrapper, "get_text", raised), c.seen);
        EXPECT_EQ(raised, "");
        // ToString runs on the same wrapper and must agree with the property.
        EXPECT_EQ(CallTextAsset(wrapper, "ToString", raised), c.seen);
        EXPECT_EQ(raised, "");
        DeleteObjectLowLevel(asset);
    }
}

TEST(TextAssetScript, ADestroyedTextAssetRaisesNullReference)
{
    TextAsset* asset = NewObject<TextAsset>();
    asset->AssignScript("gone");
    MonoObject* wrapper = ObjectToScriptObject(asset);
    ASSERT_NE(wrapper, nullptr);
    // The native asset goes while the managed wrapper stays reachable through the local variable,
    // which is the state a script sees when it keeps a destroyed asset.
    DeleteObjectLowLevel(asset);
    std::string raised;
    // The returned text is ignored, as it is empty whenever something was raised.
    CallTextAsset(wrapper, "get_text", raised);
    EXPECT_EQ(raised, "NullReferenceException");
}
} // namespace ScriptingTest::TextAssetScriptTests
