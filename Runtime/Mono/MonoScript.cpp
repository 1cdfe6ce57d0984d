#include "Runtime/Mono/MonoScript.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Network/RemoteProcedureNames.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/row-indexes.h>
#include <mono/metadata/tokentype.h>

#include <atomic>
#include <cstring>
#include <tuple>

const char* const kScriptMethodNames[kScriptMessageBase] = {
    "Update", "LateUpdate", "FixedUpdate", "Awake", "Start", "Main", "OnRenderObject", "OnEnable", "OnDisable", "OnDisableINTERNAL",
    "Start", "Main", "OnRenderImage", "OnDrawGizmos", "OnGUI", "OnValidate", "OnSerializeNetworkView", "OnNetworkInstantiate", "OnDestroy",
};

namespace
{
// A start runs the Awake and Start of many classes once each: see
// kCallsBeforeCompiledEntry.
const auto kCompiledEntryAfterCalls = reinterpret_cast<void*>(kCallsBeforeCompiledEntry + 1);

bool IsCalledOncePerInstance(int slot)
{
    switch (slot)
    {
    case kScriptAwake:
    case kScriptStartPlain:
    case kScriptMainPlain:
    case kScriptStart:
    case kScriptMain:
    case kScriptOnEnable:
    case kScriptOnDisable:
    case kScriptOnDestroy:
        return true;
    default:
        return false;
    }
}

// One bit of a 64-bit mask for a method name, from its length and its last
// letter: the names a class's cache asks for that the class does not have
// mostly miss the mask of the names it has, and are turned away without a
// search of its method map.
uint64_t NameMaskBit(const char* name, size_t length)
{
    const unsigned last = length != 0 ? static_cast<unsigned char>(name[length - 1]) : 0u;
    return uint64_t { 1 } << ((length * 7 + last) & 63);
}

// The rows (1-based, end excluded) of klass's method definitions in its
// image's method table, read from its type definition. False for a class
// that is no plain definition (an instance of a generic class, an array) or
// an image that lists its methods through an indirection table.
bool MethodDefinitionRows(MonoClass* klass, MonoImage*& image, uint32_t& first, uint32_t& end)
{
    const int kind = mono_type_get_type(mono_class_get_type(klass));
    const uint32_t token = mono_class_get_type_token(klass);
    if ((kind != MONO_TYPE_CLASS && kind != MONO_TYPE_VALUETYPE) || token >> 24 != MONO_TABLE_TYPEDEF)
        return false;
    image = mono_class_get_image(klass);
    const MonoTableInfo* types = mono_image_get_table_info(image, MONO_TABLE_TYPEDEF);
    const MonoTableInfo* methods = mono_image_get_table_info(image, MONO_TABLE_METHOD);
    const MonoTableInfo* indirection = mono_image_get_table_info(image, MONO_TABLE_METHOD_POINTER);
    if (types == nullptr || methods == nullptr || (indirection != nullptr && mono_table_info_get_rows(indirection) != 0))
        return false;
    const uint32_t typeRows = static_cast<uint32_t>(mono_table_info_get_rows(types));
    const uint32_t methodRows = static_cast<uint32_t>(mono_table_info_get_rows(methods));
    const uint32_t row = token & 0xFFFFFF;
    if (row == 0 || row > typeRows)
        return false;
    first = mono_metadata_decode_row_col(types, static_cast<int>(row - 1), MONO_TYPEDEF_METHOD_LIST);
    end = row < typeRows ? mono_metadata_decode_row_col(types, static_cast<int>(row), MONO_TYPEDEF_METHOD_LIST) : methodRows + 1;
    return first >= 1 && first <= end && end <= methodRows + 1;
}

// ECMA-335 type attribute of a class that cannot be instantiated.
const uint32_t kTypeAttributeAbstract = 0x80;

MonoMethodSignature* SignatureOf(MonoMethod* method)
{
    return mono_method_signature(method);
}

// The class of parameter index of method.
MonoClass* ParameterClass(MonoMethod* method, int index)
{
    void* iterator = nullptr;
    MonoType* type = nullptr;
    for (int i = 0; i <= index; ++i)
        type = mono_signature_get_params(SignatureOf(method), &iterator);
    return type != nullptr ? mono_class_from_mono_type(type) : nullptr;
}

int ParameterTypeCode(MonoMethod* method)
{
    void* iterator = nullptr;
    MonoType* type = mono_signature_get_params(SignatureOf(method), &iterator);
    return type != nullptr ? mono_type_get_type(type) : 0;
}

bool ReturnsClass(MonoMethod* method, MonoClass* klass)
{
    MonoType* returnType = mono_signature_get_return_type(SignatureOf(method));
    return klass != nullptr && returnType != nullptr && mono_class_from_mono_type(returnType) == klass;
}

// A parameter of class parameterClass accepts an argument of class expected.
bool ParameterAccepts(MonoClass* parameterClass, MonoClass* expected)
{
    if (parameterClass == nullptr)
        return false;
    if (parameterClass == mono_get_object_class())
        return true;
    return expected != nullptr && mono_class_is_subclass_of(expected, parameterClass, true);
}

const char* ClassName(MonoClass* klass)
{
    return klass != nullptr ? mono_class_get_name(klass) : "";
}

void LogScriptError(const std::string& message, const MonoScript& script, const MonoManager& manager)
{
    LogDebugMessageString(message, 0, __FILE__, __LINE__, kScriptMethodError, script.GetInstanceID(), manager.GetInstanceID());
}

bool CheckOneParameterMethod(MonoMethod* method, MonoClass* expected, const MonoScript& script, const MonoManager& manager)
{
    const std::string head = Format("Script error: %s.\n", mono_method_get_name(method));
    if (GetMethodParameterCount(method) != 1)
    {
        LogScriptError(head + "The function must have exactly 1 parameter.\n" + "The function will be ignored.", script, manager);
        return false;
    }
    if (!ParameterAccepts(ParameterClass(method, 0), expected))
    {
        LogScriptError(head + "The function parameter has to be of type: " + ClassName(expected) + "\n" + "The function will be ignored.", script, manager);
        return false;
    }
    return true;
}

bool CheckTwoParameterMethod(MonoMethod* method, MonoClass* expected1, MonoClass* expected2, const MonoScript& script, const MonoManager& manager)
{
    const std::string head = Format("Script error: %s.\n", mono_method_get_name(method));
    if (GetMethodParameterCount(method) != 2)
    {
        LogScriptError(head + "The function must have exactly 2 parameters.\n" + "The function will be ignored.", script, manager);
        return false;
    }
    if (!ParameterAccepts(ParameterClass(method, 0), expected1) || !ParameterAccepts(ParameterClass(method, 1), expected2))
    {
        LogScriptError(head + "The function parameters have to of type: " + ClassName(expected1) + " and " + ClassName(expected2) + "\n" + "The function will be ignored.", script, manager);
        return false;
    }
    return true;
}
} // namespace

MonoScript::MonoScript(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_ExecutionOrder(0)
    , m_ScriptClass(nullptr)
    , m_ScriptKind(kScriptNotCompiledYet)
    , m_IsEditorScript(false)
{
}

IMPLEMENT_OBJECT_CLASS(MonoScript)

MonoScript::~MonoScript()
{
    m_MethodMap.clear();
    // Behaviours point into this script's cache: they lose their instance
    // (and their pending calls) before the cache goes.
    std::vector<Object*> behaviours;
    Object::FindAllDerivedObjects(MonoBehaviour::GetClassIDStatic(), &behaviours);
    DelayedCallManager* calls = static_cast<DelayedCallManager*>(GetManagerFromTableOrNull(kDelayedCallManager));
    for (Object* object : behaviours)
    {
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(object);
        if (behaviour.GetScript().GetInstanceID() != GetInstanceID() || behaviour.GetInstance() == nullptr)
            continue;
        if (calls != nullptr)
            calls->CancelAllCallDelayed(&behaviour);
        behaviour.ReleaseScriptInstance();
    }
}

void MonoScript::Awake(int mode)
{
    Super::Awake(mode);
    if ((mode & kAwakeThreadAwakeDone) == 0)
        FindClassAndBuildCache();
}

void MonoScript::ThreadAwake()
{
    FindClassAndBuildCache();
}

void MonoScript::FindClassAndBuildCache()
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
    {
        // Without the runtime there is no class to find.
        m_Methods.clear();
        m_CompiledEntries.clear();
        m_MethodMap.clear();
        m_UpdateGuards.fill(EarlyReturnGuard());
        m_HasUpdateGuards = false;
        m_ScriptClass = nullptr;
        m_ScriptKind = kScriptClassNotFound;
        return;
    }
    BuildMethodCache(manager->GetScriptClass(m_ClassName, m_Namespace, m_AssemblyName), *manager);
}

std::string MonoScript::GetFullClassName() const
{
    return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
}

MonoMethod* ResolveScriptMethod(const ScriptMethodEntry& entry)
{
    MonoMethod* method = entry.method.load(std::memory_order_acquire);
    if (method == nullptr && entry.klass != nullptr)
    {
        // The runtime keeps one method per definition: every thread that
        // makes it gets the same one.
        method = mono_get_method(mono_class_get_image(entry.klass), entry.token, entry.klass);
        entry.method.store(method, std::memory_order_release);
    }
    return method;
}

MonoMethod* FindInMethodMap(const ScriptMethodMap& map, const char* name)
{
    ScriptMethodMap::const_iterator found = map.find(name);
    MonoMethod* method = found != map.end() ? ResolveScriptMethod(found->second) : nullptr;
    return method != nullptr && SignatureOf(method) != nullptr ? method : nullptr;
}

MonoMethod* MonoScript::FindMethod(const char* name) const
{
    if (m_ScriptClass == nullptr || m_MethodMap.empty())
        return nullptr;
    return FindInMethodMap(m_MethodMap, name);
}

void MonoScript::SetClassIdentity(MonoClass* klass)
{
    if (klass == nullptr)
        return;
    m_ClassName = mono_class_get_name(klass);
    m_Namespace = mono_class_get_namespace(klass);
    MonoAssembly* assembly = mono_image_get_assembly(mono_class_get_image(klass));
    if (MonoAssemblyName* name = assembly != nullptr ? mono_assembly_get_name(assembly) : nullptr)
    {
        if (char* displayName = mono_stringify_assembly_name(name))
        {
            m_AssemblyName = displayName;
            mono_free(displayName);
        }
    }
    m_IsEditorScript = false;
}

void MonoScript::FillMethodMap(MonoClass* klass, MonoClass* stopClass)
{
    // The static flag of a method's definition (its metadata attributes).
    const uint32_t kStaticMethod = 0x0010;
    m_MethodMap.clear();
    // A method without the static flag is an instance method. The most
    // derived method of a name wins; later overloads are ignored.
    const auto add = [this](const char* name, MonoClass* declaringClass, uint32_t token, MonoMethod* method) {
        const ScriptMethodMap::iterator at = m_MethodMap.lower_bound(name);
        if (at == m_MethodMap.end() || at->first != name)
            m_MethodMap.emplace_hint(at, std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(declaringClass, token, method));
    };
    for (; klass != nullptr && klass != stopClass; klass = mono_class_get_parent(klass))
    {
        // Read from the class's definition in its image without the runtime
        // making its methods; the runtime makes those of a class of another
        // form (an instance of a generic class) only as they are listed.
        MonoImage* image = nullptr;
        uint32_t first = 0, end = 0;
        if (MethodDefinitionRows(klass, image, first, end))
        {
            const MonoTableInfo* methods = mono_image_get_table_info(image, MONO_TABLE_METHOD);
            for (uint32_t row = first; row < end; ++row)
            {
                if ((mono_metadata_decode_row_col(methods, static_cast<int>(row - 1), MONO_METHOD_FLAGS) & kStaticMethod) != 0)
                    continue;
                add(mono_metadata_string_heap(image, mono_metadata_decode_row_col(methods, static_cast<int>(row - 1), MONO_METHOD_NAME)), klass,
                    MONO_TOKEN_METHOD_DEF | row, nullptr);
            }
            continue;
        }
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            if ((mono_method_get_flags(method, nullptr) & kStaticMethod) == 0)
                add(mono_method_get_name(method), klass, mono_method_get_token(method), method);
        }
    }
}

MonoMethod* MonoScript::CheckFixedMethod(int slot, MonoMethod* method, MonoManager& manager)
{
    if (method == nullptr)
        return nullptr;
    const CommonScriptingClasses& common = manager.GetCommonClasses();
    switch (slot)
    {
    case kScriptSerializeNetworkView:
        if (GetMethodParameterCount(method) == 1)
            return CheckOneParameterMethod(method, common.bitStream, *this, manager) ? method : nullptr;
        return CheckTwoParameterMethod(method, common.bitStream, common.networkMessageInfo, *this, manager) ? method : nullptr;
    case kScriptNetworkInstantiate:
        return CheckOneParameterMethod(method, common.networkMessageInfo, *this, manager) ? method : nullptr;
    case kScriptRenderImage:
        return CheckTwoParameterMethod(method, common.renderTexture, common.renderTexture, *this, manager) ? method : nullptr;
    default:
        break;
    }
    const char* name = kScriptMethodNames[slot];
    if (GetMethodParameterCount(method) != 0)
    {
        LogScriptError(std::string("Script error: ") + name + "() can not take parameters.", *this, manager);
        return nullptr;
    }
    if (ReturnsClass(method, common.iEnumerator))
    {
        switch (slot)
        {
        case kScriptStartPlain:
        case kScriptMainPlain:
            return nullptr;
        case kScriptStart:
        case kScriptMain:
            return method;
        default:
            LogScriptError(std::string("Script error: ") + name + "() can not be a coroutine.", *this, manager);
            return nullptr;
        }
    }
    return method;
}

MonoMethod* MonoScript::CheckMessageMethod(int messageIndex, MonoMethod* method, MonoManager& manager)
{
    if (method == nullptr)
        return nullptr;
    const MessageIdentifier& message = GetMessageHandler().GetMessageIdentifier(messageIndex);
    const std::string head = std::string("Script error: ") + message.messageName + "\n";
    const char* const tail = "The message will be ignored.";
    const int parameterCount = GetMethodParameterCount(method);
    if (parameterCount > 1)
    {
        LogScriptError(head + "The message must have 0 or 1 parameters.\n" + tail, *this, manager);
        return nullptr;
    }
    if (parameterCount == 0)
        return method;
    const int declared = message.parameterClassId;
    if (declared == kMessageDataNone)
    {
        LogScriptError(head + "The message may not have any parameters.\n" + tail, *this, manager);
        return nullptr;
    }

    MonoClass* parameter = ParameterClass(method, 0);
    const int typeCode = ParameterTypeCode(method);
    std::string expected = message.scriptParamName != nullptr ? message.scriptParamName : "";
    MonoImage* engine = manager.GetEngineImage();
    if (message.scriptParamName != nullptr && engine != nullptr && parameter == mono_class_from_name(engine, "QuarnEngine", message.scriptParamName))
        return method;
    if (declared != -1)
    {
        if (parameter == mono_get_object_class())
            return method;
        if (declared == kMessageDataCollision)
        {
            if (parameter != nullptr && parameter == manager.GetCommonClasses().collision)
                return method;
            expected = "Collision";
        }
        else
        {
            const int parameterClassID = GetClassIDOfScriptClass(parameter);
            if (parameterClassID != -1 && Object::IsDerivedFromClassID(parameterClassID, declared))
                return method;
            expected = Object::ClassIDToString(declared);
            if (declared == kMessageDataManagedObject || declared == kMessageDataControllerHit)
                return method;
        }
    }
    if ((typeCode == MONO_TYPE_BOOLEAN && declared == kMessageDataBool) || (typeCode == MONO_TYPE_I4 && declared == kMessageDataInt) ||
        (typeCode == MONO_TYPE_R4 && declared == kMessageDataFloat))
        return method;
    LogScriptError(head + "This message parameter has to be of type: " + expected + "\n" + tail, *this, manager);
    return nullptr;
}

bool MonoScript::BuildMethodCache(MonoClass* klass, MonoManager& manager)
{
    m_Methods.clear();
    m_CompiledEntries.clear();
    m_UpdateGuards.fill(EarlyReturnGuard());
    m_HasUpdateGuards = false;
    m_ScriptClass = nullptr;
    if (klass == nullptr)
    {
        m_MethodMap.clear();
        m_ScriptKind = kScriptClassNotFound;
        return false;
    }
    m_ScriptClass = klass;
    if ((mono_class_get_flags(klass) & kTypeAttributeAbstract) != 0)
    {
        m_MethodMap.clear();
        m_ScriptKind = kScriptIsAbstract;
        return false;
    }

    const CommonScriptingClasses& common = manager.GetCommonClasses();
    if (common.monoBehaviour != nullptr && mono_class_is_subclass_of(klass, common.monoBehaviour, true))
        m_ScriptKind = kScriptIsBehaviour;
    else if (common.scriptableObject != nullptr && mono_class_is_subclass_of(klass, common.scriptableObject, true))
        m_ScriptKind = kScriptIsScriptableObject;
    else
        m_ScriptKind = kScriptIsOtherClass;
    if (m_IsEditorScript)
        m_ScriptKind = m_ScriptKind == kScriptIsScriptableObject ? kScriptIsEditorScriptableObject : kScriptIsOtherClass;
    if (m_ScriptKind == kScriptIsOtherClass)
    {
        m_MethodMap.clear();
        return false;
    }

    FillMethodMap(klass, common.monoBehaviour);

    // The methods marked as remote procedures wait for the network manager
    // (RemoteProcedureNames.h).
    if (common.rpc != nullptr)
    {
        for (const auto& [name, entry] : m_MethodMap)
        {
            // Reading a method's attributes costs more than the rest of its
            // entry, and most assemblies never mention the attribute.
            if (!manager.MayMarkRemoteProcedures(mono_class_get_image(entry.klass)))
                continue;
            MonoMethod* method = ResolveScriptMethod(entry);
            MonoCustomAttrInfo* attributes = method != nullptr ? mono_custom_attrs_from_method(method) : nullptr;
            if (attributes == nullptr)
                continue;
            if (mono_custom_attrs_has_attr(attributes, common.rpc))
                AddRemoteProcedureName(name.c_str());
            mono_custom_attrs_free(attributes);
        }
    }

    uint64_t nameMask = 0;
    for (const auto& entry : m_MethodMap)
        nameMask |= NameMaskBit(entry.first.data(), entry.first.size());
    const auto findMethod = [&](const char* name) {
        return (nameMask & NameMaskBit(name, std::strlen(name))) != 0 ? FindMethod(name) : nullptr;
    };

    const MessageHandler& handler = GetMessageHandler();
    const size_t slotCount = kScriptMessageBase + static_cast<size_t>(handler.GetMessageCount());
    m_Methods.assign(slotCount, nullptr);
    m_CompiledEntries.assign(slotCount, nullptr);
    for (int slot = 0; slot < kScriptMessageBase; ++slot)
    {
        MonoMethod* method = CheckFixedMethod(slot, findMethod(kScriptMethodNames[slot]), manager);
        m_Methods[slot] = method;
        m_CompiledEntries[slot] = method == nullptr ? nullptr : IsCalledOncePerInstance(slot) ? kCompiledEntryAfterCalls : kCompiledEntryNotMade;
    }
    for (size_t slot = 0; slot < m_UpdateGuards.size(); ++slot)
    {
        m_UpdateGuards[slot] = GetEarlyReturnGuard(m_Methods[slot]);
        m_HasUpdateGuards = m_HasUpdateGuards || m_UpdateGuards[slot].fieldOffset >= 0;
    }
    for (int i = 0; i < handler.GetMessageCount(); ++i)
    {
        const MessageIdentifier& message = handler.GetMessageIdentifier(i);
        if (!message.HasOption(MessageIdentifier::kSendToScripts))
            continue;
        MonoMethod* method = CheckMessageMethod(i, findMethod(message.messageName), manager);
        m_Methods[kScriptMessageBase + i] = method;
        m_CompiledEntries[kScriptMessageBase + i] = method != nullptr ? kCompiledEntryNotMade : nullptr;
    }
    return true;
}

void* CompiledEntryOf(ScriptCompiledEntries& entries, const ScriptMethodCache& methods, size_t slot)
{
    void*& entry = entries[slot];
    const std::uintptr_t callsLeft = reinterpret_cast<std::uintptr_t>(entry) - 1;
    if (callsLeft > 0 && callsLeft <= kCallsBeforeCompiledEntry)
    {
        entry = reinterpret_cast<void*>(callsLeft);
        return nullptr;
    }
    if (entry == kCompiledEntryNotMade)
        entry = GetCompiledMethodCode(methods[slot]);
    return entry;
}

MonoScript* CreateMonoScriptForClass(MonoClass* klass)
{
    MonoScript* script = static_cast<MonoScript*>(Object::Produce(MonoScript::GetClassIDStatic()));
    if (script == nullptr)
        return nullptr;
    script->SetDefaults();
    script->SetClassIdentity(klass);
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->RegisterScript(script);
    script->Awake(kAwakeCreatedAtRunTime);
    return script;
}
