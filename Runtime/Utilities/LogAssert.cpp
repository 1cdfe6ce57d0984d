#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadSpecificValue.h"

namespace
{
// Set while the thread is inside LogDebugMessageCore, so that a message logged
// from the log callback (or from anything the entry calls) is dropped instead of
// recursing. Messages logged by static initialisers that run before this one
// see no value, and so no guard.
ThreadSpecificValue gLogReentrancy;

// The callback and its thread-safe flag change together; the lock keeps a
// logging thread from pairing one callback with the other's flag. It is held
// only to copy the pair, never while the callback runs.
constinit Mutex gLogCallbackMutex;
LogCallback gLogCallback = nullptr;
bool gLogCallbackThreadSafe = false;

void* const kInsideLog = reinterpret_cast<void*>(1);
}

LogType LogTypeFromMode(int mode)
{
    if (mode & kScriptingException)
        return kLogTypeException;
    if (mode & (kError | kFatal | kAssetError | kScriptingError | kScriptCheckError | kStickyError))
        return kLogTypeError;
    if (mode & kAssert)
        return kLogTypeAssert;
    if (mode & (kAssetWarning | kScriptingWarning | kScriptCheckWarning))
        return kLogTypeWarning;
    return kLogTypeLog;
}

void SetLogCallback(LogCallback callback, bool threadSafe)
{
    Mutex::AutoLock lock(gLogCallbackMutex);
    gLogCallback = callback;
    gLogCallbackThreadSafe = threadSafe;
}

void LogDebugMessage(const char* message, int errorNumber, const char* file, int line, int mode, int instanceID, int identifier)
{
    LogDebugMessageCore(message, "", "", errorNumber, file, line, mode, instanceID, identifier);
}

void LogDebugMessageString(const std::string& message, int errorNumber, const char* file, int line, int mode, int instanceID, int identifier)
{
    LogDebugMessageCore(message.c_str(), "", "", errorNumber, file, line, mode, instanceID, identifier);
}

namespace
{
// Classified messages print whatever SetConsoleLinesShown says: a tool keeps
// its errors and log lines before its user.
__attribute__((format(printf, 1, 2))) void PrintClassified(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(format, args);
    va_end(args);
}

void PrintLogMessage(const char* text, int errorNumber, const char* file, int line)
{
    const bool multiLine = std::strchr(text, '\n') != nullptr;
    const long lineNumber = line;
    if (errorNumber == 0)
    {
        if (multiLine)
            PrintClassified("%s \n(Filename: %s Line: %li)\n\n", text, file, lineNumber);
        else
            PrintClassified("%s (Filename: %s Line: %li)\n", text, file, lineNumber);
    }
    else
    {
        const long error = errorNumber;
        if (multiLine)
            PrintClassified("%s \n(Error: %li Filename: %s Line: %li)\n\n", text, error, file, lineNumber);
        else
            PrintClassified("%s (Error: %li Filename: %s Line: %li)\n", text, error, file, lineNumber);
    }
}
}

void LogDebugMessageCore(const char* message, const char* stackTrace, const char* fullStackTrace, int errorNumber, const char* file, int line, int mode, int /*instanceID*/, int /*identifier*/)
{
    if (gLogReentrancy.GetValue() == kInsideLog)
        return;
    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";
    // The build maps absolute source paths to the source root; a path the
    // compiler was handed relative to the build folder ("../Runtime/...")
    // loses its climb the same way.
    while (std::strncmp(file, "../", 3) == 0 || std::strncmp(file, "./", 2) == 0)
        file += file[1] == '/' ? 2 : 3;

    const LogType type = LogTypeFromMode(mode);
    gLogReentrancy.SetValue(kInsideLog);

    LogCallback callback;
    bool threadSafe;
    {
        Mutex::AutoLock lock(gLogCallbackMutex);
        callback = gLogCallback;
        threadSafe = gLogCallbackThreadSafe;
    }
    if (callback != nullptr && (threadSafe || IsMainThread()))
        callback(message, stackTrace != nullptr ? stackTrace : "", type);

    if (fullStackTrace != nullptr)
    {
        std::string text(message);
        text += '\n';
        text += fullStackTrace;
        PrintLogMessage(text.c_str(), errorNumber, file, line);
    }
    else
    {
        PrintLogMessage(message, errorNumber, file, line);
    }

    gLogReentrancy.SetValue(nullptr);
}

namespace
{
std::atomic<bool> gConsoleLinesShown{ true };
}

void SetConsoleLinesShown(bool shown)
{
    gConsoleLinesShown.store(shown, std::memory_order_relaxed);
}

void ConsolePrintf(const char* format, ...)
{
    if (!gConsoleLinesShown.load(std::memory_order_relaxed))
        return;
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(format, args);
    va_end(args);
}

void ConsoleVPrintf(const char* format, va_list args)
{
    // Lines are printed from the very start of the run, before the player
    // settings exist: a start-up failure must say why the player quits.
    std::vfprintf(stdout, format, args);
    std::fflush(stdout);
}
