// The managed WWW in scripts, frame by frame against a loopback server: a
// coroutine that waits for a request, a request disposed while one waits, a
// finalizer's release, header fields from a table, and textures.

#include "Platform/URLLoading/Tests/LoopbackServerTest.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Player/iPhoneWWW.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/threads.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <thread>

namespace ScriptingTest::WWWScriptTests
{

namespace
{
typedef std::vector<std::string> Trace;

MonoObject* StaticField(const char* name)
{
    MonoClass* klass = ScriptClass("WebFetcher");
    MonoObject* value = nullptr;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, name), &value);
    return value;
}

void ClearStaticField(const char* name)
{
    MonoClass* klass = ScriptClass("WebFetcher");
    mono_field_static_set_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, name), nullptr);
}

// Collects what nothing holds and lets the finalizers' releases run.
void LetFinalizersRelease()
{
    mono_gc_collect(mono_gc_max_generation());
    for (int wait = 0; wait < 400 && mono_gc_pending_finalizers(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ProcessMainThreadReleases();
}

class WWWScriptTest : public LoopbackTest::SharedServerTest
{
protected:
    static void SetUpTestSuite()
    {
        s_Files = TestScratchFolder().Path();
        // A 4 x 2 PNG to download as a texture.
        Image image(4, 2, kTexFormatRGBA32);
        std::vector<std::uint8_t> png;
        ASSERT_TRUE(EncodePNGToBuffer(image, png));
        std::ofstream(s_Files + "/picture.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        std::ofstream(s_Files + "/notes.txt") << "no picture";
        StartServer(s_Files);
    }
    static void TearDownTestSuite()
    {
        SharedServerTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        // What earlier tests left to the finalizers is let go first, so the
        // counts below are this test's alone.
        LetFinalizersRelease();
        TakeTrace();
        m_Live = iPhoneWWW::GetLiveCount();
        m_Fetcher = AddScriptedGameObject("Fetcher", "WebFetcher");
    }
    void TearDown() override
    {
        DestroyAllObjects();
        // What the scripts kept is let go as their finalizers let go of it.
        for (const char* field : { "current", "textureBefore", "textureAfter" })
            ClearStaticField(field);
        LetFinalizersRelease();
    }

    MonoString* Url(const std::string& path) { return StdStringToScriptString(s_Server->Url(path)); }

    // Frames (with the network serviced between them) until the scripts
    // have written `lines` more lines; what they wrote.
    Trace FramesUntil(size_t lines)
    {
        Trace trace;
        for (int frame = 0; frame < 2000 && trace.size() < lines; ++frame)
        {
            ServiceURLConnections(0.005);
            PlayerFrame();
            for (const std::string& line : TakeTrace())
                trace.push_back(line);
        }
        return trace;
    }

    void Invoke(const char* method, MonoObject* argument = nullptr)
    {
        void* args[] = { argument };
        MonoObject* exception = nullptr;
        MonoMethod* found = mono_class_get_method_from_name(m_Fetcher->GetClass(), method, argument ? 1 : 0);
        ASSERT_NE(found, nullptr) << method;
        mono_runtime_invoke(found, m_Fetcher->GetInstance(), argument ? args : nullptr, &exception);
        EXPECT_EQ(exception, nullptr) << method;
    }

    static std::string s_Files;
    MonoBehaviour* m_Fetcher = nullptr;
    int m_Live = 0;
};
std::string WWWScriptTest::s_Files;

TEST_F(WWWScriptTest, ACoroutineResumesOnceTheRequestIsDone)
{
    ASSERT_NE(m_Fetcher->StartCoroutineByName("Fetch", reinterpret_cast<MonoObject*>(Url("/bytes/300000"))), nullptr);
    EXPECT_EQ(TakeTrace(), Trace { "waiting False" });
    EXPECT_EQ(FramesUntil(1), Trace { "resumed: no error, 300000 bytes" });

    // A failed request resumes it too.
    ASSERT_NE(m_Fetcher->StartCoroutineByName("Fetch", reinterpret_cast<MonoObject*>(Url("/truncated/1000"))), nullptr);
    EXPECT_EQ(FramesUntil(2), (Trace { "waiting False", "resumed: error, 500 bytes" }));
}

TEST_F(WWWScriptTest, DisposingARequestAWaiterHoldsEndsBoth)
{
    ASSERT_NE(m_Fetcher->StartCoroutineByName("Fetch", reinterpret_cast<MonoObject*>(Url("/hang/100000"))), nullptr);
    TakeTrace();
    // The request runs and the coroutine waits, frame after frame.
    for (int frame = 0; frame < 10; ++frame)
    {
        ServiceURLConnections(0.005);
        PlayerFrame();
    }
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_EQ(iPhoneWWW::GetLiveCount(), m_Live + 1);

    Invoke("DisposeCurrent");
    EXPECT_EQ(GetActiveURLConnectionCount(), 0);
    EXPECT_EQ(FramesUntil(1), Trace { "resumed: WWW request was cancelled" });
    // The wait's reference was the last.
    EXPECT_EQ(iPhoneWWW::GetLiveCount(), m_Live);
}

TEST_F(WWWScriptTest, AFinalizersReleaseWaitsForTheMainThread)
{
    Invoke("Abandon", reinterpret_cast<MonoObject*>(Url("/hang/100000")));
    MonoObject* request = StaticField("current");
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(iPhoneWWW::GetLiveCount(), m_Live + 1);

    // The finalizer's internal call, on a thread of the runtime's own.
    std::thread finalizer([request] {
        MonoThread* attached = mono_thread_attach(mono_get_root_domain());
        MonoMethod* destroy = mono_class_get_method_from_name(mono_object_get_class(request), "DestroyWWW", 1);
        bool cancel = false;
        void* args[] = { &cancel };
        mono_runtime_invoke(destroy, request, args, nullptr);
        mono_thread_detach(attached);
    });
    finalizer.join();
    EXPECT_EQ(iPhoneWWW::GetLiveCount(), m_Live + 1);
    EXPECT_EQ(GetPendingMainThreadReleaseCount(), 1);
    PlayerFrame();
    EXPECT_EQ(iPhoneWWW::GetLiveCount(), m_Live);
    EXPECT_EQ(GetActiveURLConnectionCount(), 0);
}

TEST_F(WWWScriptTest, HeaderFieldsComeFromATable)
{
    ASSERT_NE(m_Fetcher->StartCoroutineByName("PostForm", reinterpret_cast<MonoObject*>(Url("/echo"))), nullptr);
    const Trace trace = FramesUntil(1);
    ASSERT_EQ(trace.size(), 1u);
    const std::string& echo = trace[0];
    EXPECT_EQ(echo.substr(0, echo.find('\n')), "POST /echo");
    // Values are turned into text; the computed length comes first.
    EXPECT_NE(echo.find("\nContent-Length: 3\nX-Count: 3\n"), std::string::npos) << echo;
    EXPECT_EQ(echo.substr(echo.size() - 5), "\n\na=1");
}

TEST_F(WWWScriptTest, TexturesAreDecodedOnceTheDataIsThere)
{
    struct Case
    {
        const char* path;
        int width;
        int height;
    };
    for (const Case& c : { Case { "/file/picture.png", 4, 2 }, Case { "/file/notes.txt", 8, 8 } })
    {
        SCOPED_TRACE(c.path);
        ASSERT_NE(m_Fetcher->StartCoroutineByName("FetchTexture", reinterpret_cast<MonoObject*>(Url(c.path))), nullptr);
        EXPECT_EQ(FramesUntil(1), Trace { "texture True" });
        Texture2D* before = dynamic_cast<Texture2D*>(ScriptObjectToObject(StaticField("textureBefore")));
        Texture2D* after = dynamic_cast<Texture2D*>(ScriptObjectToObject(StaticField("textureAfter")));
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        // The placeholder before the data is there.
        EXPECT_EQ(before->GetDataWidth(), 8);
        EXPECT_EQ(before->GetDataHeight(), 8);
        EXPECT_EQ(after->GetDataWidth(), c.width);
        EXPECT_EQ(after->GetDataHeight(), c.height);
        EXPECT_EQ(after->GetHideFlags(), kHideFlagsDontSave);
    }
}
} // namespace
} // namespace ScriptingTest::WWWScriptTests
