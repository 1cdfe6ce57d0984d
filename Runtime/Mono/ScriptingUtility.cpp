/*
 * Moves strings, arrays, types and booleans between managed and native code, logs managed
 * exceptions and raises new ones. Logging is a chain: LogScriptException lets managed code extract
 * message and trace, PostprocessStackTrace cleans the trace, and FindFirstUserStackFrame picks the
 * location out of the cleaned text. The printf-style raisers format into a fixed buffer and end in
 * Raise, which only marks the exception as pending, so control comes back to the native caller.
 * The managed helpers come from the MonoManager; without it, logging goes on with whatever text is
 * at hand.
 */
#include "Runtime/Mono/ScriptingUtility.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/reflection.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

MonoString* CStringToScriptString(const char* text)
{
    MonoString* result = text != nullptr ? mono_string_new_wrapper(text) : nullptr;
    // Null text and a failed conversion both arrive here, so callers need not tell them apart.
    if (result == nullptr)
        result = mono_string_new_wrapper("");
    return result;
}

MonoString* StdStringToScriptString(const std::string& text)
{
    // Only the pointer is passed on, so the managed string ends at the first zero byte in text.
    return CStringToScriptString(text.c_str());
}

std::string ScriptStringToStdString(MonoString* text)
{
    if (text == nullptr)
        return std::string();
    // Short ASCII strings, the common case (names, tags, keys), are narrowed
    // without the runtime's conversion and its allocation.
    const int length = mono_string_length(text);
    const mono_unichar2* chars = mono_string_chars(text);
    // 256 characters fill the buffer exactly; no terminator is needed because the length is passed
    // along.
    if (length <= 256)
    {
        char narrow[256];
        bool ascii = true;
        for (int i = 0; i < length && ascii; ++i)
        {
            // The first unit of 128 or more ends the loop. In "Café" the é is 233, so the narrowed
            // "Caf" is discarded and the whole string takes the runtime's conversion below.
            ascii = chars[i] < 128;
            narrow[i] = static_cast<char>(chars[i]);
        }
        if (ascii)
            return std::string(narrow, static_cast<size_t>(length));
    }
    char* utf8 = mono_string_to_utf8(text);
    if (utf8 == nullptr)
        return std::string();
    // Copied before the free, because the buffer belongs to the runtime's allocator and has to go
    // back through mono_free.
    std::string result(utf8);
    mono_free(utf8);
    return result;
}

int ScriptArrayLength(MonoArray* array)
{
    // The array must not be null; ScriptArrayLengthOrZero is the form for arguments that may be.
    return static_cast<int>(mono_array_length(array));
}

int ScriptArrayLengthOrZero(MonoArray* array)
{
    return array != nullptr ? ScriptArrayLength(array) : 0;
}

MonoArray* NewScriptArrayFromData(const void* source, int count, MonoClass* elementClass)
{
    // A negative count is treated like a null source: the caller gets an empty array, not null.
    if (source == nullptr || count < 0)
        count = 0;
    MonoArray* array = mono_array_new(mono_domain_get(), elementClass, static_cast<uintptr_t>(count));
    if (array != nullptr && count > 0)
    {
        // The stride comes from the managed class, so source must be packed the same way. Three
        // elements of 12 bytes copy 36 bytes.
        const int elementSize = mono_class_array_element_size(elementClass);
        std::memcpy(mono_array_addr_with_size(array, elementSize, 0), source, static_cast<size_t>(elementSize) * static_cast<size_t>(count));
    }
    return array;
}

namespace
{
// Where a System.RuntimeType keeps its type: the handle field "_impl", whose
// one word is the runtime's MonoType. No offset when the library lays it out
// otherwise.
struct RuntimeTypeLayout
{
    MonoVTable* vtable = nullptr;
    std::uint32_t handleOffset = 0;

    RuntimeTypeLayout()
    {
        MonoClass* runtimeType = mono_class_from_name(mono_get_corlib(), "System", "RuntimeType");
        MonoClassField* handle = nullptr;
        // Climbs from RuntimeType to its bases, because the field may be declared by one of them,
        // and stops at the first class that yields it.
        for (MonoClass* klass = runtimeType; klass != nullptr && handle == nullptr; klass = mono_class_get_parent(klass))
            handle = mono_class_get_field_from_name(klass, "_impl");
        // ScriptTypeToMonoType copies exactly one pointer from the field, so a field of another
        // size leaves handleOffset at 0 and the direct read unused.
        if (handle == nullptr || mono_class_value_size(mono_class_from_mono_type(mono_field_get_type(handle)), nullptr) != sizeof(void*))
            return;
        // A vtable belongs to one domain, here the one current at the first call. Type objects of
        // another domain do not match it and take the general conversion.
        vtable = mono_class_vtable(mono_domain_get(), runtimeType);
        handleOffset = mono_field_get_offset(handle);
    }
};
} // namespace

MonoType* ScriptTypeToMonoType(MonoReflectionType* type)
{
    if (type == nullptr)
        return nullptr;
    // Component lookups by type run every frame: a runtime type's own field
    // is read directly (an object starts with its vtable), without the
    // runtime's general conversion, its handle scopes and thread-state changes.
    static const RuntimeTypeLayout layout;
    MonoVTable* vtable = nullptr;
    std::memcpy(&vtable, type, sizeof(vtable));
    // Only an exact vtable match proves the layout. Other classes derived from System.Type, and a
    // null handle, fall through to the runtime's conversion.
    if (layout.handleOffset != 0 && vtable == layout.vtable)
    {
        MonoType* runtimeType = nullptr;
        std::memcpy(&runtimeType, reinterpret_cast<char*>(type) + layout.handleOffset, sizeof(runtimeType));
        if (runtimeType != nullptr)
            return runtimeType;
    }
    return mono_reflection_type_get_type(type);
}

MonoClass* ScriptTypeToClass(MonoReflectionType* type)
{
    MonoType* monoType = ScriptTypeToMonoType(type);
    return monoType != nullptr ? mono_class_from_mono_type(monoType) : nullptr;
}

bool IsBoxedTrue(MonoObject* object)
{
    // The class is tested before unboxing, since the unboxed bytes are read as a Boolean whatever
    // they really hold.
    if (object == nullptr || mono_object_get_class(object) != mono_get_boolean_class())
        return false;
    return *static_cast<MonoBoolean*>(mono_object_unbox(object)) != 0;
}

void InvokeConstructorLogged(MonoMethod* constructor, MonoObject* object)
{
    if (constructor == nullptr || object == nullptr)
        return;
    // Passing a place for the exception makes the invoke return it here instead of letting it
    // propagate out of the call.
    MonoObject* exception = nullptr;
    mono_runtime_invoke(constructor, object, nullptr, &exception);
    if (exception != nullptr)
        LogScriptException(exception);
}

// ---- Exception logging ----

void PostprocessStackTrace(const char* trace, std::string& result)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || manager->GetCommonClasses().postprocessStacktrace == nullptr)
        return;
    MonoBoolean strip = 1;
    // The invoke takes references as they are and value types by address, hence the & on strip
    // alone.
    void* args[] = { CStringToScriptString(trace), &strip };
    MonoObject* exception = nullptr;
    MonoObject* processed = mono_runtime_invoke(manager->GetCommonClasses().postprocessStacktrace, nullptr, args, &exception);
    if (exception != nullptr)
    {
        // Printed plainly, because LogScriptException itself calls this function and could end up
        // here again.
        ConsolePrintf("Failed to postprocess stacktrace\n");
        return;
    }
    result = ScriptStringToStdString(reinterpret_cast<MonoString*>(processed));
}

bool ParseStackFrameLocation(const std::string& trace, size_t& position, int& line, std::string& file)
{
    // In "Foo.Update () (at Assets/Foo.cs:12)" the file runs from behind "(at " to the colon,
    // giving "Assets/Foo.cs", and atoi reads 12 and stops at the bracket. When either marker is
    // missing, position, line and file keep their values.
    const size_t at = trace.find("(at ", position);
    if (at == std::string::npos)
        return false;
    const size_t colon = trace.find(':', at + 4);
    if (colon == std::string::npos)
        return false;
    file.assign(trace, at + 4, colon - (at + 4));
    line = std::atoi(trace.c_str() + colon + 1);
    position = colon;
    return true;
}

bool IsProjectStackFrame(const std::string& file)
{
    if (file.empty() || file[0] != '/')
        return true;
    // Without a known project folder, no absolute path counts as part of the project.
    const std::string& project = GetBasePath();
    return !project.empty() && file.compare(0, project.size(), project) == 0;
}

void FindFirstUserStackFrame(const std::string& trace, int& line, std::string& file)
{
    size_t position = 0;
    if (!ParseStackFrameLocation(trace, position, line, file))
        return;
    if (IsProjectStackFrame(file))
        return;
    // Later frames are parsed into separate variables, so the first frame's location stands when
    // no later one qualifies.
    int laterLine = -1;
    std::string laterFile;
    while (ParseStackFrameLocation(trace, position, laterLine, laterFile))
    {
        // Narrower than IsProjectStackFrame: here an absolute path never qualifies, even below the
        // project folder. With "/lib/List.cs:90" followed by "Assets/Foo.cs:12", and /lib outside
        // the project, the result is Assets/Foo.cs and 12.
        if (laterFile.empty() || laterFile[0] != '/')
        {
            line = laterLine;
            file = laterFile;
            return;
        }
    }
}

void LogScriptException(MonoObject* exception, int instanceID, const char* prefix)
{
    std::string message;
    std::string rawTrace;
    MonoManager* manager = GetMonoManagerPtr();
    MonoMethod* extract = manager != nullptr ? manager->GetCommonClasses().extractStringFromExceptionInternal : nullptr;
    if (extract != nullptr && exception != nullptr)
    {
        MonoString* managedMessage = nullptr;
        MonoString* managedTrace = nullptr;
        // The exception goes in as a reference; the two strings are out parameters, so the
        // addresses of the locals are passed for the managed method to fill.
        void* args[] = { exception, &managedMessage, &managedTrace };
        MonoObject* failure = nullptr;
        mono_runtime_invoke(extract, nullptr, args, &failure);
        // If extraction itself throws, only the class name of that second exception is logged, as
        // a plain error. Logging it through this function would run the same extraction again.
        if (failure != nullptr)
        {
            std::string text = "Couldn't extract exception string from exception (another exception of class '";
            text += mono_class_get_name(mono_object_get_class(failure));
            text += "' was thrown while processing the stack trace)";
            LogDebugMessageString(text, 0, __FILE__, __LINE__, kError);
            return;
        }
        message = ScriptStringToStdString(managedMessage);
        rawTrace = ScriptStringToStdString(managedTrace);
    }
    // Runs even when nothing could be extracted; the message is then the prefix alone.
    if (prefix != nullptr && prefix[0] != '\0')
        message.insert(0, prefix);

    // Starts as the raw trace, because PostprocessStackTrace leaves its result untouched on
    // failure and the log then still shows a trace.
    std::string processedTrace = rawTrace;
    std::string file;
    int line = -1;
    if (!rawTrace.empty())
    {
        PostprocessStackTrace(rawTrace.c_str(), processedTrace);
        FindFirstUserStackFrame(processedTrace, line, file);
    }
    LogDebugMessageCore(message.c_str(), processedTrace.c_str(), rawTrace.c_str(), 0, file.c_str(), line, kManagedException, instanceID, 0);
}

// ---- Raising ----

namespace
{
const size_t kRaiseMessageSize = 5120;

// The exception waits on the calling thread; the runtime's stub around the
// internal call throws it in the managed caller once the native function has
// returned, so no native frame is ever unwound.
void Raise(MonoException* exception)
{
    // The true overwrites an exception already pending on the thread, so the last raise before the
    // internal call returns wins.
    if (exception != nullptr)
        mono_runtime_set_pending_exception(exception, true);
}

void RaiseFromImage(MonoImage* image, const char* nameSpace, const char* className, const char* format, va_list args)
{
    char message[kRaiseMessageSize];
    // Formatting stops at the buffer size and always ends with a terminator, so a longer message
    // is cut, not refused.
    std::vsnprintf(message, sizeof(message), format, args);
    Raise(mono_exception_from_name_msg(image, nameSpace, className, message));
}
}

// Variadic arguments cannot be handed on directly, so this and the other formatting raisers each
// open a va_list, pass it to RaiseFromImage and close it after the call.
void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFromImage(mono_get_corlib(), nameSpace, className, format, args);
    va_end(args);
}

void RaiseSystemException(const char* className, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFromImage(mono_get_corlib(), "System", className, format, args);
    va_end(args);
}

void RaiseNullException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFromImage(mono_get_corlib(), "System", "NullReferenceException", format, args);
    va_end(args);
}

// Nothing needs formatting, so this skips the message buffer and goes straight to Raise. The
// conversions use it for a null or released wrapper.
void RaiseNullExceptionEmpty()
{
    Raise(mono_exception_from_name_msg(mono_get_corlib(), "System", "NullReferenceException", ""));
}

// The managed type is IndexOutOfRangeException; for ArgumentOutOfRangeException, use
// RaiseSystemException with that class name.
void RaiseOutOfRangeException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFromImage(mono_get_corlib(), "System", "IndexOutOfRangeException", format, args);
    va_end(args);
}

// This class lives in System.Security, which RaiseSystemException cannot reach because it fixes
// the namespace to System.
void RaiseSecurityException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFromImage(mono_get_corlib(), "System.Security", "SecurityException", format, args);
    va_end(args);
}

void RaiseQuarnException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    MonoManager* manager = GetMonoManagerPtr();
    MonoImage* engine = manager != nullptr ? manager->GetEngineImage() : nullptr;
    // The class is looked up before it is used, so an engine image without it also falls back to
    // System.Exception. Just one branch runs, which matters because args can be consumed only
    // once.
    if (engine != nullptr && mono_class_from_name(engine, "QuarnEngine", "QuarnException") != nullptr)
        RaiseFromImage(engine, "QuarnEngine", "QuarnException", format, args);
    else
        RaiseFromImage(mono_get_corlib(), "System", "Exception", format, args);
    va_end(args);
}
