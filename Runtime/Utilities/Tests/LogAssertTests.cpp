/*
 * Pins down what logging prints to the console and what it hands to an installed callback. Tests
 * run their log calls inside Printed, which returns the console text, while RecordingCallback
 * stores what it receives in gSeen for later comparison. The fixture records the test's thread as
 * the main one and empties gSeen before each test, then removes the callback afterwards. Messages
 * from other threads reach a callback only if it was installed as thread-safe, and a callback that
 * logs is not entered again on the same thread.
 */
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Threads/Thread.h"

namespace
{
// Holds its own copies of the strings, so entries can be checked long after the callback has
// returned.
struct LoggedMessage
{
    std::string message;
    std::string stackTrace;
    LogType type;
};

// What the callbacks below saw; guarded because thread-safe callbacks run on workers.
std::mutex gSeenMutex;
std::vector<LoggedMessage> gSeen;

void RecordingCallback(const std::string& message, const std::string& stackTrace, LogType type)
{
    std::lock_guard<std::mutex> lock(gSeenMutex);
    gSeen.push_back({message, stackTrace, type});
}

// Returns a copy taken under the lock, so a test can inspect it without holding the mutex.
std::vector<LoggedMessage> Seen()
{
    std::lock_guard<std::mutex> lock(gSeenMutex);
    return gSeen;
}

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Callbacks installed without the thread-safe flag are expected to run for messages from
        // this thread, so it must be recorded before a test logs.
        SetMainThreadID(CurrentThreadID());
        std::lock_guard<std::mutex> lock(gSeenMutex);
        gSeen.clear();
    }
    // Runs even after a failed ASSERT, so a callback does not stay installed for the next test.
    void TearDown() override { SetLogCallback(nullptr, false); }

    // Only one stdout capture can be active at a time, so the function passed in must not call
    // Printed itself. Threads it starts have to be joined before it returns, or their output may
    // miss the capture.
    static std::string Printed(const std::function<void()>& log)
    {
        ::testing::internal::CaptureStdout();
        log();
        return ::testing::internal::GetCapturedStdout();
    }
};

struct FormatCase
{
    const char* name;
    std::function<void()> log;
    const char* expected;
};

TEST_F(LogTest, ConsoleFormatsAreExact)
{
    // The layout depends on whether the message contains a line break. Without one the location
    // follows on the same line, as in "M (Filename: F Line: 1)". With one, the location gets its
    // own line and a blank line follows. LogDebugMessage appends a break itself, so "M" becomes
    // "M\n" and takes the second layout. The error number is printed when it is not 0, negative
    // ones included.
    const FormatCase cases[] = {
        {"entry appends a line break, so one line prints multi-line",
         [] { LogDebugMessage("Couldn't load physics", 0, "F", 345, kSeriousError); },
         "Couldn't load physics\n \n(Filename: F Line: 345)\n\n"},
        {"entry with error number",
         [] { LogDebugMessage("M", 7, "F", 1, kError); },
         "M\n \n(Error: 7 Filename: F Line: 1)\n\n"},
        {"string entry prints like the plain entry",
         [] { LogDebugMessageString(std::string("M"), 0, "F", 1, kLog); },
         "M\n \n(Filename: F Line: 1)\n\n"},
        {"entry with a message of several lines",
         [] { LogDebugMessage("The function must have exactly 1 parameter.\n", 0, "F", 2, kScriptMethodError); },
         "The function must have exactly 1 parameter.\n\n \n(Filename: F Line: 2)\n\n"},
        {"core without full trace, one line",
         [] { LogDebugMessageCore("M", nullptr, nullptr, 0, "F", 1, kError); },
         "M (Filename: F Line: 1)\n"},
        {"core without full trace, one line, error number",
         [] { LogDebugMessageCore("M", nullptr, nullptr, 7, "F", 1, kError); },
         "M (Error: 7 Filename: F Line: 1)\n"},
        {"core without full trace, negative error number",
         [] { LogDebugMessageCore("M", nullptr, nullptr, -3, "F", 1, kError); },
         "M (Error: -3 Filename: F Line: 1)\n"},
        {"core without full trace, several lines",
         [] { LogDebugMessageCore("A\nB", nullptr, nullptr, 0, "F", 12, kError); },
         "A\nB \n(Filename: F Line: 12)\n\n"},
        {"core without full trace, a trailing line break counts",
         [] { LogDebugMessageCore("A\n", nullptr, nullptr, 5, "F", 12, kError); },
         "A\n \n(Error: 5 Filename: F Line: 12)\n\n"},
        {"core with a full trace prints it under the message",
         [] { LogDebugMessageCore("Boom", "short", "at A.B ()\nat C.D ()", 0, "G.cs", 9, kManagedException); },
         "Boom\nat A.B ()\nat C.D () \n(Filename: G.cs Line: 9)\n\n"},
        {"plain console text",
         [] { ConsolePrintf("%s %d|", "abc", 42); },
         "abc 42|"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Printed(c.log), c.expected) << c.name;
}

// Nothing else exists this early in start-up, and the reason for quitting must
// still reach the console.
TEST_F(LogTest, ConsolePrintsBeforeAnySettingsExist)
{
    EXPECT_EQ(Printed([] { ConsolePrintf("No mainData file was found, quitting player!\n"); }),
              "No mainData file was found, quitting player!\n");
}

TEST_F(LogTest, LogTypeFromModeTakesFirstMatchingRule)
{
    // The rules are tried in the order exception, error, assert, warning, and a mode that matches
    // none of them is a plain log, 0 included. 0x8000 alone is such a log, so kSeriousError is an
    // error through its lower bits; 0x10 by itself is already enough.
    const struct
    {
        int mode;
        LogType type;
    } cases[] = {
        {kManagedException, kLogTypeException}, // 0x20104: exception wins over the error bit
        {kScriptingException, kLogTypeException},
        {kSeriousError, kLogTypeError},         // 0x8011
        {kScriptMethodError, kLogTypeError},    // 0x804
        {kAssemblyLoadError, kLogTypeError},    // 0x44
        {kError, kLogTypeError},
        {0x10, kLogTypeError},
        {0x100, kLogTypeError},
        {0x2000, kLogTypeError},
        {0x3, kLogTypeError},                   // error before assert
        {kAssert, kLogTypeAssert},
        {0x202, kLogTypeAssert},                // assert before warning
        {kScriptingWarning, kLogTypeWarning},
        {0x80, kLogTypeWarning},
        {0x1000, kLogTypeWarning},
        {kLog, kLogTypeLog},
        {0, kLogTypeLog},
        {0x8000, kLogTypeLog},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type) << std::hex << "mode 0x" << c.mode;
}

TEST_F(LogTest, CallbackGetsMessageTraceAndTypeButNotTheLocation)
{
    SetLogCallback(RecordingCallback, false);
    // The returned text is ignored; the capture just keeps these messages out of the test's own
    // output.
    Printed([] {
        LogDebugMessage("plain", 0, "F", 1, kScriptingWarning);
        LogDebugMessageCore("thrown", "trace", "full trace", 0, "F", 1, kManagedException);
    });
    const std::vector<LoggedMessage> seen = Seen();
    ASSERT_EQ(seen.size(), 2u);
    // The callback gets the message as passed in, without the line break that the console form
    // appends.
    EXPECT_EQ(seen[0].message, "plain");
    EXPECT_EQ(seen[0].stackTrace, "");
    EXPECT_EQ(seen[0].type, kLogTypeWarning);
    EXPECT_EQ(seen[1].message, "thrown");
    // Of the two traces the callback receives the short one, whereas the console prints the full
    // one.
    EXPECT_EQ(seen[1].stackTrace, "trace");
    EXPECT_EQ(seen[1].type, kLogTypeException);

    SetLogCallback(nullptr, false);
    Printed([] { LogDebugMessage("after removal", 0, "F", 1, kLog); });
    // Still the two entries from before, so the message logged after the removal was not
    // delivered.
    EXPECT_EQ(Seen().size(), 2u);
}

std::atomic<int> gLoggingCallbackCalls{0};

void LoggingCallback(const std::string&, const std::string&, LogType)
{
    ++gLoggingCallbackCalls;
    // Logs from within the callback, which would recurse without end if nothing guarded against
    // it.
    LogDebugMessage("from inside the callback", 0, "F", 2, kError);
}

TEST_F(LogTest, CallbackThatLogsDoesNotRecurseAndItsMessageIsDropped)
{
    gLoggingCallbackCalls = 0;
    SetLogCallback(LoggingCallback, false);
    const std::string printed = Printed([] { LogDebugMessage("outer", 0, "F", 1, kError); });
    EXPECT_EQ(gLoggingCallbackCalls, 1);
    // The inner message is absent from the console as well, not merely kept from the callback.
    EXPECT_EQ(printed, "outer\n \n(Filename: F Line: 1)\n\n");

    // The guard is released afterwards: the next message is handled normally.
    Printed([] { LogDebugMessage("again", 0, "F", 1, kError); });
    EXPECT_EQ(gLoggingCallbackCalls, 2);
}

TEST_F(LogTest, WorkerMessageReachesCallbackOnlyWhenInstalledThreadSafe)
{
    SetLogCallback(RecordingCallback, false);
    const std::string printed = Printed([] {
        // Joined inside the capture, so the worker's line is complete before the text is
        // collected.
        std::thread worker([] { LogDebugMessage("from worker", 0, "F", 1, kLog); });
        worker.join();
    });
    EXPECT_EQ(printed, "from worker\n \n(Filename: F Line: 1)\n\n");
    // The console line above was printed all the same: the flag limits the callback, not the
    // output.
    EXPECT_TRUE(Seen().empty());

    SetLogCallback(RecordingCallback, true);
    Printed([] {
        std::thread worker([] { LogDebugMessage("from worker, thread-safe", 0, "F", 1, kLog); });
        worker.join();
    });
    const std::vector<LoggedMessage> seen = Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "from worker, thread-safe");
}

TEST_F(LogTest, OnlyTheRecordedThreadIsMain)
{
    // The record names this test's thread; a worker is never the main thread.
    EXPECT_TRUE(IsMainThread());
    // Starts as true, so the check passes only if the worker really ran and stored false. The join
    // comes before the read, which keeps the two accesses from racing.
    bool workerIsMain = true;
    std::thread([&] { workerIsMain = IsMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
}

// The guard is per thread: while one thread is inside the callback, another
// thread's message is still delivered.
std::mutex gGateMutex;
std::condition_variable gGate;
// Both flags are read and written under gGateMutex, and gGate announces changes to either.
bool gFirstInside = false;
bool gSecondDone = false;

// Records before it waits, and RecordingCallback has released gSeenMutex by then; holding it here
// would block the second thread's recording. Only the message "first" waits, so the second thread
// passes straight through.
void GatedCallback(const std::string& message, const std::string& stackTrace, LogType type)
{
    RecordingCallback(message, stackTrace, type);
    if (message != "first")
        return;
    std::unique_lock<std::mutex> lock(gGateMutex);
    gFirstInside = true;
    gGate.notify_all();
    // The condition is tested before sleeping and after each wake-up, so an early notification or
    // a spurious wake-up does no harm. The mutex is released while waiting, which lets the test
    // set the flag.
    gGate.wait(lock, [] { return gSecondDone; });
}

TEST_F(LogTest, ReentrancyGuardIsPerThread)
{
    // Both messages come from workers, so the callback has to be installed as thread-safe to see
    // them.
    SetLogCallback(GatedCallback, true);
    Printed([] {
        std::thread first([] { LogDebugMessage("first", 0, "F", 1, kLog); });
        {
            // Holds back the second thread until the first is known to be inside the callback;
            // otherwise the two calls might not overlap and the test would prove nothing.
            std::unique_lock<std::mutex> lock(gGateMutex);
            gGate.wait(lock, [] { return gFirstInside; });
        }
        std::thread second([] { LogDebugMessage("second", 0, "F", 1, kLog); });
        // Joined while the first thread is still held in the callback. With one guard shared by
        // all threads this message would be dropped, and the count below would be 1.
        second.join();
        {
            // Changing the flag under the mutex keeps the waiter from missing the notification
            // between testing its condition and going to sleep.
            std::lock_guard<std::mutex> lock(gGateMutex);
            gSecondDone = true;
        }
        gGate.notify_all();
        first.join();
    });
    const std::vector<LoggedMessage> seen = Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, "first");
    EXPECT_EQ(seen[1].message, "second");
}

// Gives ErrorStringObject a pointer type that offers GetInstanceID, so the test needs no engine
// object.
struct FakeObject
{
    int GetInstanceID() const { return 42; }
};

TEST_F(LogTest, MacrosPassCallerLocationAndMode)
{
    SetLogCallback(RecordingCallback, false);
    // The macro call must stay exactly two lines below this one, since its own line is what the
    // message reports. A line added between them breaks the comparison.
    const int line = __LINE__ + 2;
    const std::string printed = Printed([] {
        ErrorString("error text");
    });
    EXPECT_EQ(printed, "error text\n \n(Filename: Runtime/Utilities/Tests/LogAssertTests.cpp Line: " + std::to_string(line) + ")\n\n");

    const FakeObject object;
    // A typed null pointer: a message without an object must still be logged.
    const FakeObject* none = nullptr;
    Printed([&] {
        WarningString(std::string("warning text"));
        LogString("log text");
        ErrorStringObject("object error", &object);
        ErrorStringObject(std::string("no object"), none);
        ErrorStringWithID("by id", 7);
        AssertString("assert text");
        // The two macros have opposite senses: AssertIf reports when its condition is true,
        // AssertMsg when it is false. Of these four calls the first and third therefore log, and
        // the other two stay silent.
        AssertIf(1 + 1 == 2);
        AssertIf(1 + 1 == 3);
        AssertMsg(1 + 1 == 3, std::string("message of a false condition"));
        AssertMsg(1 + 1 == 2, "never shown");
    });
    const std::vector<LoggedMessage> seen = Seen();
    // One message from the first capture and eight from the second. Being an ASSERT, it also keeps
    // the loop below within the bounds of expected.
    ASSERT_EQ(seen.size(), 9u);
    const struct
    {
        const char* message;
        LogType type;
    } expected[] = {
        {"error text", kLogTypeError},
        {"warning text", kLogTypeWarning},
        {"log text", kLogTypeLog},
        {"object error", kLogTypeError},
        {"no object", kLogTypeError},
        {"by id", kLogTypeError},
        {"assert text", kLogTypeAssert},
        {"Assertion failed on expression: '1 + 1 == 2'", kLogTypeAssert},
        {"message of a false condition", kLogTypeAssert},
    };
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(seen[i].message, expected[i].message);
        EXPECT_EQ(seen[i].type, expected[i].type) << expected[i].message;
    }
}
}

// A message names its source from the source root, however the compiler was
// handed the file, so no path of the machine that built the engine reaches a
// console.
TEST_F(LogTest, LocationsCountFromTheSourceRoot)
{
    const std::string printed = Printed([] { ErrorString("tagged"); });
    EXPECT_NE(printed.find("(Filename: Runtime/Utilities/Tests/LogAssertTests.cpp Line: "), std::string::npos) << printed;
    // The build's source folder must not appear anywhere in the output, not just in the location
    // part.
    EXPECT_EQ(printed.find(QUARN_SOURCE_DIR), std::string::npos) << printed;

    // (the file as the caller passes it, as printed)
    const std::pair<const char*, const char*> cases[] = {
        { "../Runtime/Filters/Misc/Font.cpp", "Runtime/Filters/Misc/Font.cpp" },
        { "./../../Runtime/GUI/GUIClip.cpp", "Runtime/GUI/GUIClip.cpp" },
        { "Runtime/Camera/RenderLayers/GUITexture", "Runtime/Camera/RenderLayers/GUITexture" },
        { "Assets/Scripts/Ball.cs", "Assets/Scripts/Ball.cs" },
        { "..", ".." },
    };
    // Leading "./" and "../" steps are dropped however many there are, so
    // "./../../Runtime/GUI/GUIClip.cpp" loses all three. Paths without them stay as they are, and
    // so does a bare "..", which has no slash after it.
    for (const auto& [file, shown] : cases)
    {
        // The name is copied into a capture of its own because a structured binding cannot be
        // captured directly before C++20.
        const std::string line = Printed([file = file] { LogDebugMessage("m", 0, file, 3, kLog); });
        EXPECT_EQ(line, std::string("m\n \n(Filename: ") + shown + " Line: 3)\n\n") << file;
    }
}
