#pragma once

// What native code needs to exchange values with managed code and to report
// managed exceptions: string and array conversion, boxed values, the logging of
// a managed exception with its stack trace, and the raising of a managed
// exception from an internal call. Main thread, like every call into managed
// code, unless a function says otherwise.

#include <mono/metadata/object.h>

#include <string>

typedef MonoBoolean ScriptingBool;

// ---- Strings ----

// A new managed string of the UTF-8 text; the managed empty string for null (or
// for text the runtime refuses).
MonoString* CStringToScriptString(const char* text);
MonoString* StdStringToScriptString(const std::string& text);
// The UTF-8 text of a managed string; "" for null.
std::string ScriptStringToStdString(MonoString* text);

// ---- Arrays and boxed values ----

// The element count; the second form answers 0 for a null array.
int ScriptArrayLength(MonoArray* array);
int ScriptArrayLengthOrZero(MonoArray* array);
// The elements of a managed array of value type T as native code reads them,
// with their number in count; null (count 0) for a null or empty array.
template<class T>
const T* ScriptArrayData(MonoArray* array, int& count)
{
    count = ScriptArrayLengthOrZero(array);
    return count > 0 ? reinterpret_cast<const T*>(mono_array_addr_with_size(array, sizeof(T), 0)) : nullptr;
}
// A new managed array of count elements of elementClass holding a copy of
// count elements of source; empty when source is null. elementClass must be a
// value type without references (vectors, colours, integers, bytes): the bytes
// are copied without the collector's write barriers.
MonoArray* NewScriptArrayFromData(const void* source, int count, MonoClass* elementClass);
// The class that a managed System.Type describes; null for null.
MonoClass* ScriptTypeToClass(MonoReflectionType* type);
// The runtime's type that a managed System.Type describes; null for null.
MonoType* ScriptTypeToMonoType(MonoReflectionType* type);
// Whether object is a boxed Boolean holding true.
bool IsBoxedTrue(MonoObject* object);
// Runs constructor (a parameterless one of the object's class; nothing when
// null) on object; an exception is logged without object.
void InvokeConstructorLogged(MonoMethod* constructor, MonoObject* object);

// ---- Exception logging ----

// Logs a managed exception (mode kManagedException): its message behind prefix
// (may be null), its post-processed stack trace and the file and line of the
// first script frame. instanceID names the object concerned (0 for none).
void LogScriptException(MonoObject* exception, int instanceID = 0, const char* prefix = nullptr);
inline void LogScriptException(MonoException* exception, int instanceID = 0, const char* prefix = nullptr)
{
    LogScriptException(reinterpret_cast<MonoObject*>(exception), instanceID, prefix);
}

// Runs the managed trace clean-up on trace into result; result is left as it
// was when the clean-up is not available or fails.
void PostprocessStackTrace(const char* trace, std::string& result);
// Finds the next "(at file:line" at or after position; the position moves to
// the ':'. False when either marker is missing.
bool ParseStackFrameLocation(const std::string& trace, size_t& position, int& line, std::string& file);
// Whether file belongs to the project: below the project folder, or relative.
bool IsProjectStackFrame(const std::string& file);
// The location of the first frame, or of the first later frame with a relative
// file when the first is not a project frame; file "" and line -1 when the trace
// has no location.
void FindFirstUserStackFrame(const std::string& trace, int& line, std::string& file);

// ---- Raising managed exceptions from internal calls ----
// Each makes the exception pending on the calling thread and returns; the
// internal call must then return at once (with any value: the managed caller
// never sees it). The runtime throws the exception in the managed caller as
// the internal call returns, so native frames are never unwound and their
// destructors run as usual. The message is printf-formatted and cut to 5119
// bytes. Thread of the internal call.

void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...) __attribute__((format(printf, 3, 4)));
void RaiseSystemException(const char* className, const char* format, ...) __attribute__((format(printf, 2, 3)));
void RaiseNullException(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RaiseNullExceptionEmpty();
void RaiseOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// QuarnEngine.QuarnException of the engine assembly (System.Exception while
// the engine assembly is not loaded).
void RaiseQuarnException(const char* format, ...) __attribute__((format(printf, 1, 2)));
