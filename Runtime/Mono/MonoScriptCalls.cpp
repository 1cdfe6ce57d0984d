#include "Runtime/Mono/MonoScriptCalls.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/row-indexes.h>

#include <cstring>

namespace
{
bool IsInstanceMethod(MonoMethod* method)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    return signature != nullptr && mono_signature_is_instance(signature);
}

// Walks klass and its bases; the first method for which accept answers true.
template<class Accept>
MonoMethod* FindInHierarchy(MonoClass* klass, Accept accept)
{
    for (; klass != nullptr; klass = mono_class_get_parent(klass))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            if (accept(method))
                return method;
        }
    }
    return nullptr;
}

// The IL of a method's body, read from its image's metadata. The runtime's
// own header reader also decodes the types of the body's locals, loading
// their classes (tens of thousands of instructions a method), which the
// readers of a body's first instructions never need. False for a method
// without a body of its own in its image (abstract, native, made by the
// runtime).
bool ReadMethodBody(MonoMethod* method, const unsigned char** code, uint32_t* size)
{
    // The method table is 0x06, the top byte of a method definition's token.
    const uint32_t token = mono_method_get_token(method);
    if (token >> 24 != MONO_TABLE_METHOD)
        return false;
    MonoImage* image = mono_class_get_image(mono_method_get_class(method));
    const MonoTableInfo* methods = image != nullptr ? mono_image_get_table_info(image, MONO_TABLE_METHOD) : nullptr;
    const uint32_t row = token & 0xFFFFFF;
    if (methods == nullptr || row == 0 || row > static_cast<uint32_t>(mono_table_info_get_rows(methods)))
        return false;
    const uint32_t rva = mono_metadata_decode_row_col(methods, static_cast<int>(row - 1), MONO_METHOD_RVA);
    const unsigned char* header = rva != 0 ? reinterpret_cast<const unsigned char*>(mono_image_rva_map(image, rva)) : nullptr;
    if (header == nullptr)
        return false;
    // ECMA-335 method headers: a tiny one is one byte, format 2 in its low
    // bits and the code size in the rest; a fat one (format 3) gives its own
    // length in 4-byte words in the top bits of its second byte and the code
    // size at byte 4.
    const unsigned kTinyFormat = 2, kFatFormat = 3, kFatHeaderWords = 3;
    switch (header[0] & 3)
    {
    case kTinyFormat:
        *code = header + 1;
        *size = header[0] >> 2;
        return true;
    case kFatFormat:
    {
        const unsigned words = header[1] >> 4;
        if (words < kFatHeaderWords)
            return false;
        *size = static_cast<uint32_t>(header[4]) | static_cast<uint32_t>(header[5]) << 8 | static_cast<uint32_t>(header[6]) << 16 | static_cast<uint32_t>(header[7]) << 24;
        *code = header + 4 * words;
        return true;
    }
    default:
        return false;
    }
}

MonoType* FirstParameterType(MonoMethodSignature* signature)
{
    void* iterator = nullptr;
    return mono_signature_get_params(signature, &iterator);
}

bool IsPrimitiveTypeCode(int type)
{
    return type >= MONO_TYPE_BOOLEAN && type <= MONO_TYPE_R8;
}

// The argument as the runtime's invoke takes it for a parameter of type, or
// false when the two do not match without a conversion.
bool MatchArgument(MonoType* parameter, MonoObject* argument, void*& passed)
{
    MonoClass* argumentClass = mono_object_get_class(argument);
    const int type = mono_type_get_type(parameter);
    if (IsPrimitiveTypeCode(type))
    {
        if (mono_type_get_type(mono_class_get_type(argumentClass)) != type)
            return false;
        passed = mono_object_unbox(argument);
        return true;
    }
    switch (type)
    {
    case MONO_TYPE_VALUETYPE:
        if (argumentClass != mono_class_from_mono_type(parameter))
            return false;
        passed = mono_object_unbox(argument);
        return true;
    case MONO_TYPE_CLASS:
        if (!mono_class_is_subclass_of(argumentClass, mono_class_from_mono_type(parameter), true))
            return false;
        passed = argument;
        return true;
    case MONO_TYPE_STRING:
        if (argumentClass != mono_get_string_class())
            return false;
        passed = argument;
        return true;
    case MONO_TYPE_OBJECT:
        passed = argument;
        return true;
    default:
        return false;
    }
}
}

// ---- Lookup ----

MonoMethod* FindMethodInEngineNamespaces(const char* className, const char* methodName)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    static const char* const kNamespaces[] = { "QuarnEngine", "QuarnEditor", "QuarnEditorInternal" };
    for (const char* nameSpace : kNamespaces)
    {
        if (MonoClass* klass = manager->FindClassInAssemblies(className, nameSpace))
            return mono_class_get_method_from_name(klass, methodName, -1);
    }
    return nullptr;
}

MonoMethod* FindMethodInClassHierarchy(MonoClass* klass, const char* name, bool wantStatic)
{
    return FindInHierarchy(klass, [&](MonoMethod* method) {
        return std::strcmp(mono_method_get_name(method), name) == 0 && IsInstanceMethod(method) != wantStatic;
    });
}

MonoMethod* FindParameterlessInstanceMethod(MonoClass* klass, const char* name)
{
    return FindInHierarchy(klass, [&](MonoMethod* method) {
        return std::strcmp(mono_method_get_name(method), name) == 0 && IsInstanceMethod(method) && GetMethodParameterCount(method) == 0;
    });
}

MonoMethod* FindMethodWithNameSuffix(MonoClass* klass, const char* suffix)
{
    const size_t suffixLength = std::strlen(suffix);
    return FindInHierarchy(klass, [&](MonoMethod* method) {
        const char* name = mono_method_get_name(method);
        const size_t length = std::strlen(name);
        return IsInstanceMethod(method) && length >= suffixLength && std::strcmp(name + length - suffixLength, suffix) == 0;
    });
}

int GetMethodParameterCount(MonoMethod* method)
{
    if (method == nullptr)
        return 0;
    MonoMethodSignature* signature = mono_method_signature(method);
    return signature != nullptr ? static_cast<int>(mono_signature_get_param_count(signature)) : 0;
}

bool IsStaticMethod(MonoMethod* method)
{
    return method != nullptr && !IsInstanceMethod(method);
}

// ---- Calls ----

MonoObject* CallStaticScriptMethod(MonoMethod* method, void** args, MonoObject** exceptionOut)
{
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, args, &exception);
    if (exceptionOut != nullptr)
        *exceptionOut = exception;
    if (exception != nullptr)
    {
        LogScriptException(exception);
        return nullptr;
    }
    return result;
}

MonoObject* CallStaticEngineMethod(const char* className, const char* methodName, void** args, MonoObject** exceptionOut)
{
    if (exceptionOut != nullptr)
        *exceptionOut = nullptr;
    MonoMethod* method = FindMethodInEngineNamespaces(className, methodName);
    if (method == nullptr)
    {
        ErrorString(Format("Couldn't call method %s because the class %s couldn't be found.", methodName, className));
        return nullptr;
    }
    return CallStaticScriptMethod(method, args, exceptionOut);
}

namespace
{
// An Int32, Single or Double argument as a new boxed value of another of these
// three kinds, for a parameter of that kind; null for any other pair. A
// fraction becomes an Int32 by truncation toward zero; beyond the Int32 range
// it saturates, and NaN gives 0.
MonoObject* ConvertNumberArgument(int parameterType, MonoObject* argument)
{
    const int argumentType = mono_type_get_type(mono_class_get_type(mono_object_get_class(argument)));
    const void* raw = mono_object_unbox(argument);
    double value = 0.0;
    switch (argumentType)
    {
    case MONO_TYPE_I4: value = *static_cast<const int32_t*>(raw); break;
    case MONO_TYPE_R4: value = *static_cast<const float*>(raw); break;
    case MONO_TYPE_R8: value = *static_cast<const double*>(raw); break;
    default: return nullptr;
    }
    MonoDomain* domain = mono_domain_get();
    switch (parameterType)
    {
    case MONO_TYPE_I4:
    {
        int32_t converted = 0;
        if (value >= 2147483647.0)
            converted = INT32_MAX;
        else if (value <= -2147483648.0)
            converted = INT32_MIN;
        else if (value == value)
            converted = static_cast<int32_t>(value);
        return mono_value_box(domain, mono_get_int32_class(), &converted);
    }
    case MONO_TYPE_R4:
    {
        float converted = static_cast<float>(value);
        return mono_value_box(domain, mono_get_single_class(), &converted);
    }
    case MONO_TYPE_R8:
        return mono_value_box(domain, mono_get_double_class(), &value);
    default:
        return nullptr;
    }
}

// An exception is logged and handed out, and gives null.
MonoObject* FinishCall(MonoObject* result, MonoObject* exception, int contextInstanceID, MonoObject** exceptionOut)
{
    if (exception == nullptr)
        return result;
    if (exceptionOut != nullptr)
        *exceptionOut = exception;
    LogScriptException(exception, contextInstanceID);
    return nullptr;
}

MonoObject* CallWithOneOptionalArgument(MonoClass* klass, MonoObject* instance, MonoMethod* method, MonoObject* argument, int contextInstanceID, bool convertNumbers, MonoObject** exceptionOut)
{
    if (exceptionOut != nullptr)
        *exceptionOut = nullptr;
    if (method == nullptr)
    {
        ErrorStringWithID("Failed to call function because it was null", contextInstanceID);
        return nullptr;
    }
    const char* methodName = mono_method_get_name(method);
    const bool isInstance = IsInstanceMethod(method);
    if (isInstance)
    {
        if (instance == nullptr)
        {
            ErrorStringWithID(Format("Failed to call function %s because the instance was null", methodName), contextInstanceID);
            return nullptr;
        }
        klass = mono_object_get_class(instance);
    }
    else if (klass == nullptr)
    {
        ErrorStringWithID(Format("Failed to call function %s because the class was null", methodName), contextInstanceID);
        return nullptr;
    }

    MonoMethodSignature* signature = mono_method_signature(method);
    const int parameterCount = static_cast<int>(mono_signature_get_param_count(signature));
    void* passed = nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = nullptr;
    if (parameterCount != 0)
    {
        if (parameterCount != 1 || argument == nullptr)
        {
            std::string message = Format("Failed to call function %s of class %s\n", methodName, mono_class_get_name(klass));
            if (argument == nullptr)
                message += Format("Calling function %s with no parameters but the function requires %d.", methodName, parameterCount);
            else
                message += Format("Calling function %s with 1 parameter but the function requires %d.", methodName, parameterCount);
            ErrorStringWithID(message, contextInstanceID);
            return nullptr;
        }
        MonoType* parameter = FirstParameterType(signature);
        bool matched = MatchArgument(parameter, argument, passed);
        if (!matched && convertNumbers)
        {
            if (MonoObject* converted = ConvertNumberArgument(mono_type_get_type(parameter), argument))
                matched = MatchArgument(parameter, converted, passed);
        }
        if (!matched)
        {
            // Let managed reflection find an overload or convert the argument.
            const CommonScriptingClasses* common = GetMonoManagerPtr() != nullptr ? &GetMonoManager().GetCommonClasses() : nullptr;
            MonoMethod* invoke = common == nullptr ? nullptr : (isInstance ? common->invokeMember : common->invokeStatic);
            if (invoke == nullptr)
                return nullptr;
            void* target = isInstance ? static_cast<void*>(instance) : static_cast<void*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(klass)));
            void* args[] = { target, CStringToScriptString(methodName), argument };
            result = mono_runtime_invoke(invoke, nullptr, args, &exception);
            return FinishCall(result, exception, contextInstanceID, exceptionOut);
        }
    }
    void* args[] = { passed };
    result = mono_runtime_invoke(method, isInstance ? instance : nullptr, parameterCount != 0 ? args : nullptr, &exception);
    return FinishCall(result, exception, contextInstanceID, exceptionOut);
}
}

MonoObject* CallScriptMethod(MonoClass* klass, MonoObject* instance, MonoMethod* method, MonoObject* argument, int contextInstanceID)
{
    return CallWithOneOptionalArgument(klass, instance, method, argument, contextInstanceID, false, nullptr);
}

MonoObject* CallScriptMethodConvertingNumbers(MonoObject* instance, MonoMethod* method, MonoObject* argument, int contextInstanceID, MonoObject** exceptionOut)
{
    return CallWithOneOptionalArgument(nullptr, instance, method, argument, contextInstanceID, true, exceptionOut);
}

MonoObject* CallScriptMethodByName(MonoObject* instance, const char* methodName, MonoObject* argument, int contextInstanceID)
{
    if (instance == nullptr)
    {
        ErrorStringWithID(Format("Failed to call function %s because the instance was null", methodName), contextInstanceID);
        return nullptr;
    }
    MonoMethod* method = FindMethodInClassHierarchy(mono_object_get_class(instance), methodName, false);
    return CallScriptMethod(nullptr, instance, method, argument, contextInstanceID);
}

MonoObject* NewScriptObjectOfClass(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    return mono_object_new(mono_domain_get(), klass);
}

std::uint32_t NewScriptObjectWithCtor(void* nativePointer, MonoClass* klass)
{
    MonoObject* object = NewScriptObjectOfClass(klass);
    if (object == nullptr)
        return 0;
    if (MonoMethod* constructor = mono_class_get_method_from_name(klass, ".ctor", 1))
    {
        void* args[] = { &nativePointer };
        MonoObject* exception = nullptr;
        mono_runtime_invoke(constructor, object, args, &exception);
        if (exception != nullptr)
            LogScriptException(exception);
    }
    return mono_gchandle_new(object, 0);
}

void InvokeDefaultConstructor(MonoObject* object, MonoObject** exceptionOut)
{
    if (exceptionOut != nullptr)
        *exceptionOut = nullptr;
    if (object == nullptr)
        return;
    if (MonoMethod* constructor = FindDefaultConstructor(mono_object_get_class(object)))
        mono_runtime_invoke(constructor, object, nullptr, exceptionOut);
}

MonoMethod* FindDefaultConstructor(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    // A lookup by name reads the class's definitions without the runtime
    // making every method of the class, as listing them would.
    return mono_class_get_method_from_name(klass, ".ctor", 0);
}

// The runtime of this platform compiles just in time and has no precompiled
// code to hand out; its unmanaged thunk is the direct entry instead. A thunk
// takes the instance and the address of the exception slot and returns what
// the method returns: only methods without parameters returning nothing or a
// bool get one, so the callers below know its native signature.
void* GetCompiledMethodCode(MonoMethod* method)
{
    if (method == nullptr || !IsInstanceMethod(method) || GetMethodParameterCount(method) != 0)
        return nullptr;
    MonoMethodSignature* signature = mono_method_signature(method);
    const int returnType = mono_type_get_type(mono_signature_get_return_type(signature));
    if (returnType != MONO_TYPE_VOID && returnType != MONO_TYPE_BOOLEAN)
        return nullptr;
    return mono_method_get_unmanaged_thunk(method);
}

void* GetCompiledObjectMethodCode(MonoMethod* method)
{
    if (method == nullptr || !IsInstanceMethod(method) || GetMethodParameterCount(method) != 0)
        return nullptr;
    switch (mono_type_get_type(mono_signature_get_return_type(mono_method_signature(method))))
    {
    case MONO_TYPE_OBJECT:
    case MONO_TYPE_CLASS:
    case MONO_TYPE_STRING:
    case MONO_TYPE_SZARRAY:
    case MONO_TYPE_ARRAY:
        return mono_method_get_unmanaged_thunk(method);
    default:
        return nullptr;
    }
}

int GetReturnedFieldOffset(MonoMethod* method)
{
    if (method == nullptr || !IsInstanceMethod(method) || GetMethodParameterCount(method) != 0)
        return -1;
    const unsigned char* code = nullptr;
    uint32_t size = 0;
    if (!ReadMethodBody(method, &code, &size))
        return -1;
    // ldarg.0; ldfld <field of this class>; ret: nothing else can happen,
    // not even an exception (the instance is never null here).
    const unsigned char kLoadThis = 0x02, kLoadField = 0x7B, kReturn = 0x2A;
    const bool plainRead = code != nullptr && size == 7 && code[0] == kLoadThis && code[1] == kLoadField && code[6] == kReturn;
    const uint32_t token = plainRead ? static_cast<uint32_t>(code[2]) | static_cast<uint32_t>(code[3]) << 8 | static_cast<uint32_t>(code[4]) << 16 | static_cast<uint32_t>(code[5]) << 24 : 0;
    if (!plainRead)
        return -1;
    MonoClass* klass = mono_method_get_class(method);
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        if (mono_class_get_field_token(field) != token)
            continue;
        MonoType* type = mono_field_get_type(field);
        if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) != 0 || mono_type_is_reference(type) == 0)
            return -1;
        return static_cast<int>(mono_field_get_offset(field));
    }
    return -1;
}

namespace
{
// The IL opcodes a guard is made of.
const unsigned char kOpNop = 0x00, kOpLoadThis = 0x02, kOpReturn = 0x2A, kOpBranchShort = 0x2B, kOpBranchFalseShort = 0x2C,
                    kOpBranchTrueShort = 0x2D, kOpBranch = 0x38, kOpBranchFalse = 0x39, kOpBranchTrue = 0x3A, kOpLoadField = 0x7B;
// ECMA-335 method implementation flag of a method that locks its instance on entry.
const uint32_t kMethodImplSynchronized = 0x20;
// ECMA-335 metadata table of field definitions, the top byte of their tokens.
const uint32_t kFieldDefinitionTable = 0x04;

int32_t ReadInt32(const unsigned char* at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

int64_t SkipNops(const unsigned char* code, int64_t size, int64_t at)
{
    while (at >= 0 && at < size && code[at] == kOpNop)
        ++at;
    return at;
}

// Whether control at offset at reaches a ret through nops and unconditional
// branches alone. Unoptimised code returns through a branch to the one ret at
// the end; a few hops are all a compiler makes, and a loop is not followed.
bool ReachesReturn(const unsigned char* code, int64_t size, int64_t at)
{
    for (int hops = 0; hops < 4; ++hops)
    {
        at = SkipNops(code, size, at);
        if (at < 0 || at >= size)
            return false;
        if (code[at] == kOpReturn)
            return true;
        if (code[at] == kOpBranchShort && at + 2 <= size)
            at += 2 + static_cast<int8_t>(code[at + 1]);
        else if (code[at] == kOpBranch && at + 5 <= size)
            at += 5 + static_cast<int64_t>(ReadInt32(code + at + 1));
        else
            return false;
    }
    return false;
}
} // namespace

bool ReadEarlyReturnGuard(const unsigned char* code, uint32_t size, uint32_t* fieldToken, bool* returnsWhenSet)
{
    if (code == nullptr)
        return false;
    const int64_t end = size;
    int64_t at = SkipNops(code, end, 0);
    if (at >= end || code[at] != kOpLoadThis)
        return false;
    at = SkipNops(code, end, at + 1);
    if (at + 5 > end || code[at] != kOpLoadField)
        return false;
    const uint32_t token = static_cast<uint32_t>(ReadInt32(code + at + 1));
    at = SkipNops(code, end, at + 5);
    if (at >= end)
        return false;
    const unsigned char op = code[at];
    int64_t next = 0, target = 0;
    if ((op == kOpBranchFalseShort || op == kOpBranchTrueShort) && at + 2 <= end)
    {
        next = at + 2;
        target = next + static_cast<int8_t>(code[at + 1]);
    }
    else if ((op == kOpBranchFalse || op == kOpBranchTrue) && at + 5 <= end)
    {
        next = at + 5;
        target = next + static_cast<int64_t>(ReadInt32(code + at + 1));
    }
    else
        return false;
    // A target outside the body is no code a compiler makes.
    if (target < 0 || target >= end)
        return false;
    const bool branchesWhenSet = op == kOpBranchTrueShort || op == kOpBranchTrue;
    // Optimised code branches to the ret; unoptimised code may branch past a
    // branch to it instead, so the ret is where it does not branch.
    bool returnsOn = false;
    if (ReachesReturn(code, end, target))
        returnsOn = branchesWhenSet;
    else if (ReachesReturn(code, end, next))
        returnsOn = !branchesWhenSet;
    else
        return false;
    *fieldToken = token;
    *returnsWhenSet = returnsOn;
    return true;
}

EarlyReturnGuard GetEarlyReturnGuard(MonoMethod* method)
{
    EarlyReturnGuard none;
    if (method == nullptr || !IsInstanceMethod(method) || GetMethodParameterCount(method) != 0)
        return none;
    if (mono_type_get_type(mono_signature_get_return_type(mono_method_signature(method))) != MONO_TYPE_VOID)
        return none;
    uint32_t implementationFlags = 0;
    mono_method_get_flags(method, &implementationFlags);
    MonoClass* klass = mono_method_get_class(method);
    if ((implementationFlags & kMethodImplSynchronized) != 0 || mono_class_is_valuetype(klass))
        return none;
    const unsigned char* code = nullptr;
    uint32_t size = 0;
    if (!ReadMethodBody(method, &code, &size))
        return none;
    uint32_t token = 0;
    bool returnsWhenSet = false;
    const bool guarded = ReadEarlyReturnGuard(code, size, &token, &returnsWhenSet);
    // A field of another assembly, or of a generic instance, comes as a
    // reference token; only the assembly's own definitions are looked up.
    if (!guarded || token >> 24 != kFieldDefinitionTable)
        return none;
    MonoImage* image = mono_class_get_image(klass);
    for (; klass != nullptr && mono_class_get_image(klass) == image; klass = mono_class_get_parent(klass))
    {
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        {
            if (mono_class_get_field_token(field) != token)
                continue;
            if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) != 0 || mono_type_get_type(mono_field_get_type(field)) != MONO_TYPE_BOOLEAN)
                return none;
            EarlyReturnGuard guard;
            guard.fieldOffset = static_cast<int>(mono_field_get_offset(field));
            guard.returnsWhenSet = returnsWhenSet;
            return guard;
        }
    }
    return none;
}

namespace
{
typedef void (*VoidThunk)(MonoObject* instance, MonoException** exception);
typedef MonoObject* (*ObjectThunk)(MonoObject* instance, MonoException** exception);
}

MonoObject* InvokeMethodFast(MonoMethod* method, void* compiledCode, MonoObject* instance, MonoObject** exceptionOut)
{
    if (compiledCode != nullptr)
    {
        MonoException* exception = nullptr;
        reinterpret_cast<VoidThunk>(compiledCode)(instance, &exception);
        if (exception != nullptr)
            *exceptionOut = reinterpret_cast<MonoObject*>(exception);
        return nullptr;
    }
    return mono_runtime_invoke(method, instance, nullptr, exceptionOut);
}

bool InvokeBoolMethodThroughRuntime(MonoMethod* method, MonoObject* instance, MonoObject** exceptionOut)
{
    MonoObject* result = mono_runtime_invoke(method, instance, nullptr, exceptionOut);
    return result != nullptr && *exceptionOut == nullptr && *static_cast<MonoBoolean*>(mono_object_unbox(result)) != 0;
}

MonoObject* InvokeObjectMethodFast(MonoMethod* method, void* compiledCode, MonoObject* instance, MonoObject** exceptionOut)
{
    if (compiledCode != nullptr)
    {
        MonoException* exception = nullptr;
        MonoObject* result = reinterpret_cast<ObjectThunk>(compiledCode)(instance, &exception);
        if (exception != nullptr)
        {
            *exceptionOut = reinterpret_cast<MonoObject*>(exception);
            return nullptr;
        }
        return result;
    }
    MonoObject* result = mono_runtime_invoke(method, instance, nullptr, exceptionOut);
    return *exceptionOut == nullptr ? result : nullptr;
}
