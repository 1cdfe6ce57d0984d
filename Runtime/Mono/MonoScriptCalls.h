#pragma once

// Finding managed methods and calling them from native code. Every call
// catches the managed exception: the helpers that do not hand it back log it
// (LogScriptException), so a managed exception never unwinds through native
// code. Main thread; the Find functions may also run on the loading thread.

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <cstdint>

// ---- Lookup ----

// The class in "QuarnEngine", "QuarnEditor" or "QuarnEditorInternal" of any
// loaded assembly, then its method of that name with any parameter count.
MonoMethod* FindMethodInEngineNamespaces(const char* className, const char* methodName);
// Walks klass and then its bases: the first method of exactly this name that is
// static (or instance) as asked, in declaration order.
MonoMethod* FindMethodInClassHierarchy(MonoClass* klass, const char* name, bool wantStatic);
// The same walk for an instance method without parameters.
MonoMethod* FindParameterlessInstanceMethod(MonoClass* klass, const char* name);
// The same walk for the first instance method whose name ends with suffix.
MonoMethod* FindMethodWithNameSuffix(MonoClass* klass, const char* suffix);
// Parameter count of a method; 0 for null.
int GetMethodParameterCount(MonoMethod* method);
bool IsStaticMethod(MonoMethod* method);

// ---- Calls ----

// A static call; an exception is logged and gives null. With exceptionOut the
// exception is also handed back (null when none).
MonoObject* CallStaticScriptMethod(MonoMethod* method, void** args, MonoObject** exceptionOut = nullptr);
// A static method found by FindMethodInEngineNamespaces; a missing one is logged.
MonoObject* CallStaticEngineMethod(const char* className, const char* methodName, void** args, MonoObject** exceptionOut = nullptr);
// Calls an instance method on instance, or a static one of klass, with no
// argument (argument null) or one boxed or reference argument matched against
// the parameter's type; a mismatch goes through managed reflection. Failures and
// exceptions are logged with contextInstanceID and give null.
MonoObject* CallScriptMethod(MonoClass* klass, MonoObject* instance, MonoMethod* method, MonoObject* argument, int contextInstanceID = 0);
// CallScriptMethod as script behaviours call: an Int32, Single or Double
// argument for a parameter of another of these kinds is converted first (to
// Int32 by truncation toward zero). The exception, if any, also goes to
// exceptionOut (may be null).
MonoObject* CallScriptMethodConvertingNumbers(MonoObject* instance, MonoMethod* method, MonoObject* argument, int contextInstanceID, MonoObject** exceptionOut);
// The instance method of that name found on the instance's class.
MonoObject* CallScriptMethodByName(MonoObject* instance, const char* methodName, MonoObject* argument, int contextInstanceID = 0);

// A new object of klass in the current domain, no constructor run; null for null.
MonoObject* NewScriptObjectOfClass(MonoClass* klass);
// A new object of klass whose one-parameter constructor got nativePointer; a
// normal (not pinned) GC handle to it, 0 when it could not be made.
std::uint32_t NewScriptObjectWithCtor(void* nativePointer, MonoClass* klass);
// Runs the first parameterless constructor that the object's own class declares
// (not its bases); nothing when it declares none.
void InvokeDefaultConstructor(MonoObject* object, MonoObject** exceptionOut);
// That constructor of klass; null when it declares none.
MonoMethod* FindDefaultConstructor(MonoClass* klass);

// A direct native entry of method, for InvokeMethodFast: given for instance
// methods without parameters that return nothing or a bool (the per-frame
// messages), null for others, which go through the runtime's invoke. Null for null.
void* GetCompiledMethodCode(MonoMethod* method);
// InvokeBoolMethodFast for a method without a direct entry.
bool InvokeBoolMethodThroughRuntime(MonoMethod* method, MonoObject* instance, MonoObject** exceptionOut);
// Calls method on instance without arguments, through compiledCode when given
// (then the result is null). The exception, if any, goes to *exceptionOut,
// which the caller sets to null first.
MonoObject* InvokeMethodFast(MonoMethod* method, void* compiledCode, MonoObject* instance, MonoObject** exceptionOut);
// The same for a method returning bool: true only when it returned true
// without an exception. Inline: every coroutine step calls its MoveNext so.
inline bool InvokeBoolMethodFast(MonoMethod* method, void* compiledCode, MonoObject* instance, MonoObject** exceptionOut)
{
    if (compiledCode == nullptr)
        return InvokeBoolMethodThroughRuntime(method, instance, exceptionOut);
    MonoException* exception = nullptr;
    const MonoBoolean result = reinterpret_cast<MonoBoolean (*)(MonoObject*, MonoException**)>(compiledCode)(instance, &exception);
    if (exception != nullptr)
    {
        *exceptionOut = reinterpret_cast<MonoObject*>(exception);
        return false;
    }
    return result != 0;
}
// A direct entry of method, for InvokeObjectMethodFast: given for instance
// methods without parameters that return an object reference (an
// enumerator's Current), null for others. Null for null.
void* GetCompiledObjectMethodCode(MonoMethod* method);
// Calls method on instance without arguments, through compiledCode when given,
// and answers its result: null when it threw (the exception then goes to
// *exceptionOut, which the caller sets to null first).
MonoObject* InvokeObjectMethodFast(MonoMethod* method, void* compiledCode, MonoObject* instance, MonoObject** exceptionOut);
// When method's whole body returns a reference field of its own instance
// (the getter of a compiler-made enumerator's Current), the byte offset of
// that field in the instance, whose read then stands for the call; -1 for any
// other method, and for null.
int GetReturnedFieldOffset(MonoMethod* method);

// A method that begins by returning at once when a bool field of its own
// instance holds a given value: while the field holds it, reading the field
// stands for the call (the read has no effect of its own and cannot fail).
struct EarlyReturnGuard
{
    // Byte offset of the field in the instance; -1 when the method does not
    // begin that way.
    int fieldOffset = -1;
    // The field's value on which the method returns at once.
    bool returnsWhenSet = false;
};
// The guard of an instance method without parameters that returns nothing
// and whose body begins "this.field; branch if false (or true) to a ret",
// the field a non-static bool declared by the method's class or a base of it
// in the same assembly. Nops, and unconditional branches on the way to the
// ret, are allowed for; nothing else is. No guard for null.
EarlyReturnGuard GetEarlyReturnGuard(MonoMethod* method);
// The same recognition on a method body's IL alone: true with the field's
// metadata token and the value on which the body returns at once.
bool ReadEarlyReturnGuard(const unsigned char* code, uint32_t size, uint32_t* fieldToken, bool* returnsWhenSet);
