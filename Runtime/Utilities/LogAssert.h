#pragma once

// The engine's one entry for errors, assertions, warnings and log lines, and
// the plain console printer. Any thread may log; nothing here throws or fails
// towards the caller.

#include <cstdarg>
#include <string>

// Bits of the mode mask passed with every message; LogTypeFromMode turns a mask
// into the type the log callback sees.
enum LogMessageFlags
{
    kError = 0x1,
    kAssert = 0x2,
    kLog = 0x4,
    kFatal = 0x10,
    kAssetError = 0x40,
    kAssetWarning = 0x80,
    kScriptingError = 0x100,
    kScriptingWarning = 0x200,
    kScriptCheckError = 0x800,
    kScriptCheckWarning = 0x1000,
    kStickyError = 0x2000,
    kSerious = 0x8000,
    kScriptingException = 0x20000,

    // The combinations the engine passes besides the single bits.
    kSeriousError = kSerious | kFatal | kError,          // 0x8011: a kit that fails to load, a class ID registered twice
    kScriptMethodError = kScriptCheckError | kLog,       // 0x804: a script's method found unusable
    kAssemblyLoadError = kAssetError | kLog,             // 0x44: an assembly that fails to load
    kManagedException = kScriptingException | kScriptingError | kLog, // 0x20104
};

// What the log callback is told about a message.
enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

// The first matching rule: 0x20000 exception; any of 0x2951 error; 0x2 assert;
// any of 0x1280 warning; otherwise log.
LogType LogTypeFromMode(int mode);

// Receives every logged message with its stack trace (empty for engine
// messages) and its type. Runs on the main thread only, unless it was installed
// as thread-safe; then on whichever thread logs. A message it logs itself is
// dropped.
typedef void (*LogCallback)(const std::string& message, const std::string& stackTrace, LogType type);

// Installs the log callback, or removes it with null. Any thread.
void SetLogCallback(LogCallback callback, bool threadSafe);

// The log entry. file and line name the caller's source; instanceID names the
// object the message concerns (0 for none) and identifier is the caller's own
// (0 for none); neither is printed. The message is printed with a line break
// appended, so always in the multi-line console form.
void LogDebugMessage(const char* message, int errorNumber, const char* file, int line, int mode, int instanceID = 0, int identifier = 0);
void LogDebugMessageString(const std::string& message, int errorNumber, const char* file, int line, int mode, int instanceID = 0, int identifier = 0);

// The common body: hands the message to the log callback and prints it. With a
// fullStackTrace (which may be empty) the console text is message, a line break
// and the trace; with null it is the message alone. stackTrace goes to the
// callback only; null counts as empty. A message logged while the same thread is
// already inside this function is dropped.
void LogDebugMessageCore(const char* message, const char* stackTrace, const char* fullStackTrace, int errorNumber, const char* file, int line, int mode, int instanceID = 0, int identifier = 0);

// printf-style text to standard output, unclassified; each call is written and
// flushed at once, so lines of different threads interleave only line by line.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleVPrintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// A tool that runs the engine (the data tool) keeps ConsolePrintf's
// unclassified lines (the driver's extension list, the managed runtime's
// search path and assemblies) to itself unless asked; errors, warnings and log
// lines still print. The player never calls this.
void SetConsoleLinesShown(bool shown);

// Helpers of the macros below: a message may be a C string or a std::string, and
// the context may be an object (anything with GetInstanceID) or an instance ID.
inline const char* LogMessageText(const char* message) { return message; }
inline const char* LogMessageText(const std::string& message) { return message.c_str(); }
inline int LogContextInstanceID(int instanceID) { return instanceID; }
template<class T>
inline int LogContextInstanceID(const T* object) { return object != nullptr ? object->GetInstanceID() : 0; }

#define QUARN_LOG_AT_CALLER(message, mode, instanceID) \
    LogDebugMessage(LogMessageText(message), 0, __FILE__, __LINE__, (mode), (instanceID))

// Errors, warnings and log lines from engine code; message is a const char* or
// a std::string.
#define ErrorString(message) QUARN_LOG_AT_CALLER(message, kError, 0)
#define ErrorStringObject(message, object) QUARN_LOG_AT_CALLER(message, kError, LogContextInstanceID(object))
#define ErrorStringWithID(message, instanceID) QUARN_LOG_AT_CALLER(message, kError, (instanceID))
#define WarningString(message) QUARN_LOG_AT_CALLER(message, kScriptingWarning, 0)
#define WarningStringObject(message, object) QUARN_LOG_AT_CALLER(message, kScriptingWarning, LogContextInstanceID(object))
#define LogString(message) QUARN_LOG_AT_CALLER(message, kLog, 0)

// Assertions stay in every build: they log and the code goes on.
// AssertString logs message as an assertion; AssertIf logs when cond is TRUE;
// AssertMsg logs message when cond is FALSE.
#define AssertString(message) QUARN_LOG_AT_CALLER(message, kAssert, 0)
#define AssertIf(cond) \
    do { if (cond) AssertString("Assertion failed on expression: '" #cond "'"); } while (0)
#define AssertMsg(cond, message) \
    do { if (!(cond)) AssertString(message); } while (0)

// Like AssertMsg, but compiled out (cond not evaluated) when NDEBUG is defined.
#ifdef NDEBUG
#define DebugAssert(cond) do { (void)sizeof(cond); } while (0)
#else
#define DebugAssert(cond) \
    do { if (!(cond)) AssertString("Assertion failed on expression: '" #cond "'"); } while (0)
#endif
