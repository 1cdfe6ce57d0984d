#include "Runtime/Animation/AnimationEvent.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/AnimationBindings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <unordered_map>

namespace
{
// Where the failure to call a handler is reported from.
const char* const kAnimationEventSource = "Runtime/Animation/AnimationEvent";
const int kAnimationEventFailureLine = 117;

// What a handler's parameter list asks for.
enum HandlerArgument
{
    kArgumentNone,
    kArgumentInt,
    kArgumentFloat,
    kArgumentString,
    kArgumentEnum,
    kArgumentEvent,
    kArgumentObject,
    kArgumentUnsupported,
};

HandlerArgument ClassifyHandler(MonoMethod* method, MonoClass*& parameterClass)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    const int count = signature != nullptr ? static_cast<int>(mono_signature_get_param_count(signature)) : -1;
    if (count == 0)
        return kArgumentNone;
    if (count != 1)
        return kArgumentUnsupported;
    void* iterator = nullptr;
    MonoType* type = mono_signature_get_params(signature, &iterator);
    parameterClass = mono_class_from_mono_type(type);
    const CommonScriptingClasses& common = GetMonoManager().GetCommonClasses();
    switch (mono_type_get_type(type))
    {
    case MONO_TYPE_I4:
        return kArgumentInt;
    case MONO_TYPE_R4:
        return kArgumentFloat;
    case MONO_TYPE_STRING:
        return kArgumentString;
    case MONO_TYPE_VALUETYPE:
        return mono_class_is_enum(parameterClass) ? kArgumentEnum : kArgumentUnsupported;
    case MONO_TYPE_CLASS:
        if (common.animationEvent != nullptr && parameterClass == common.animationEvent)
            return kArgumentEvent;
        if (common.object != nullptr && (parameterClass == common.object || mono_class_is_subclass_of(parameterClass, common.object, false)))
            return kArgumentObject;
        return kArgumentUnsupported;
    default:
        return kArgumentUnsupported;
    }
}

// The managed text handed to handlers taking a string, one per text for the
// whole run: a clip's events hand their few texts (face keys, state names)
// over again every time they fire, and a managed string never changes, so
// a firing allocates nothing. Main thread only.
MonoString* EventArgumentString(const std::string& text)
{
    static std::unordered_map<std::string, uint32_t> s_Kept;
    const auto found = s_Kept.find(text);
    if (found != s_Kept.end())
        return reinterpret_cast<MonoString*>(mono_gchandle_get_target(found->second));
    MonoString* made = StdStringToScriptString(text);
    if (made != nullptr)
        s_Kept.emplace(text, mono_gchandle_new(reinterpret_cast<MonoObject*>(made), false));
    return made;
}

// Calls the event's handler on one behaviour.
void CallHandler(AnimationEvent& event, AnimationState* state, MonoBehaviour& behaviour, MonoMethod* method)
{
    MonoObject* instance = behaviour.GetInstance();
    const int behaviourID = behaviour.GetInstanceID();
    MonoClass* parameterClass = nullptr;
    const HandlerArgument kind = ClassifyHandler(method, parameterClass);

    // An enum of any width reads its value from the start of this word.
    SInt64 enumValue = event.intParameter;
    void* argument = nullptr;
    MonoObject* managedEvent = nullptr;
    switch (kind)
    {
    case kArgumentNone:
        break;
    case kArgumentInt:
        argument = &event.intParameter;
        break;
    case kArgumentFloat:
        argument = &event.floatParameter;
        break;
    case kArgumentString:
        argument = EventArgumentString(event.data);
        break;
    case kArgumentEnum:
        argument = &enumValue;
        break;
    case kArgumentEvent:
        managedEvent = NewManagedAnimationEvent(&event, false);
        event.stateSender = state;
        argument = managedEvent;
        break;
    case kArgumentObject:
    {
        MonoObject* object = ObjectToScriptObject(event.objectReferenceParameter.Resolve());
        // Handing over an object of another class would break the handler's type.
        if (object != nullptr && !mono_object_isinst(object, parameterClass))
        {
            ErrorStringWithID(Format("%s couldn't be called because the expected parameter %s doesn't match %s.", mono_method_get_name(method),
                                     mono_class_get_name(mono_object_get_class(object)), mono_class_get_name(parameterClass)),
                              behaviourID);
            return;
        }
        argument = object;
        break;
    }
    case kArgumentUnsupported:
        LogDebugMessageString(Format("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                                     event.functionName.c_str(), behaviour.GetScriptClassName().c_str()),
                              0, kAnimationEventSource, kAnimationEventFailureLine, kError, behaviourID);
        return;
    }

    void* arguments[1] = { argument };
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, instance, kind == kArgumentNone ? nullptr : arguments, &exception);

    if (managedEvent != nullptr)
    {
        event.stateSender = nullptr;
        DetachManagedAnimationEvent(managedEvent);
    }
    if (exception != nullptr)
        LogScriptException(exception, behaviourID);
    else if (result != nullptr)
    {
        // A handler returning an enumerator runs on as a coroutine; it may
        // have destroyed its own behaviour.
        if (MonoBehaviour* alive = AsMonoBehaviour(Object::IDToPointer(behaviourID)))
            alive->CreateCoroutine(result, method);
    }
}
} // namespace

bool FireAnimationEvent(AnimationEvent& event, AnimationState* state, Quarn::Component& animation)
{
    Quarn::GameObject* gameObject = animation.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;

    // Handlers may destroy components or the game object itself: everything is
    // looked up again by instance ID after each call.
    const int gameObjectID = gameObject->GetInstanceID();
    for (int i = 0;; ++i)
    {
        gameObject = dynamic_cast<Quarn::GameObject*>(Object::IDToPointer(gameObjectID));
        if (gameObject == nullptr || i >= gameObject->GetComponentCount())
            break;
        if (gameObject->GetComponentClassIDAtIndex(i) != MonoBehaviour::GetClassIDStatic())
            continue;
        MonoBehaviour* behaviour = AsMonoBehaviour(gameObject->GetComponentPtrAtIndex(i));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        MonoMethod* method = behaviour->FindMethod(event.functionName.c_str());
        if (method == nullptr)
            continue;
        CallHandler(event, state, *behaviour, method);
    }
    return true;
}
