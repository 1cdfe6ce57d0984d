/*
 * Runs a call that arrives as a method name and a stream of argument bits on a script of a game
 * object. InvokeRPCOnGameObject walks the components in index order and asks FindRPCMethod about
 * the scripts it meets; for a match, UnpackAndInvokeRPCMethod turns the bits into managed
 * arguments, guided by the method's declared signature, and invokes it. The stream's read offset
 * is the state they share: it has to stand at the first argument again before another script
 * tries. The first method that runs without an exception ends the walk.
 */
#include "Runtime/Network/PackMonoRPC.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>

#include <cstring>
#include <vector>

namespace
{

// Name and namespace must both match, since a match decides how many bytes are copied into the
// argument slot: a script's own struct called Vector3 in another namespace may be laid out
// differently and has to be refused. A null class matches nothing.
bool IsEngineValueType(MonoClass* klass, const char* name)
{
    return klass != nullptr && std::strcmp(mono_class_get_name(klass), name) == 0 &&
           std::strcmp(mono_class_get_namespace(klass), "QuarnEngine") == 0;
}

// Returns by value, so the string lives until the end of the log call that takes its c_str().
std::string ClassNameOf(MonoBehaviour& behaviour)
{
    return behaviour.GetScriptClassName();
}
} // namespace

MonoString* ReadRPCString(NetKit::BitStream& stream)
{
    std::string text;
    if (!NetKit::DecodeString(text, kMaxRPCStringLength, stream))
        return nullptr;
    return StdStringToScriptString(text);
}

// Tells "not here" (0, silent, the caller may try the next script) from "here but not callable"
// (-1, already logged). *method is set only together with a result of 1.
int FindRPCMethod(Object& object, const char* name, MonoMethod** method, Object* context)
{
    *method = nullptr;
    if (object.GetClassIDVirtual() != kMonoBehaviourClassID)
    {
        NetworkErrorAnyLevel(context, "RPC call failed because the observed object is not a script.");
        return -1;
    }
    // The class ID test above is what makes this unchecked cast valid.
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(object);
    MonoMethod* found = behaviour.FindMethod(name);
    if (found != nullptr)
    {
        MonoManager* mono = GetMonoManagerPtr();
        // Without a manager or an RPC class the method counts as unmarked and is refused below.
        MonoClass* rpc = mono != nullptr ? mono->GetCommonClasses().rpc : nullptr;
        bool marked = false;
        if (rpc != nullptr)
            if (MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(found))
            {
                marked = mono_custom_attrs_has_attr(attributes, rpc);
                // The attribute info belongs to the caller of mono_custom_attrs_from_method, which
                // returns null for a method without attributes.
                mono_custom_attrs_free(attributes);
            }
        if (marked)
        {
            *method = found;
            return 1;
        }
        NetworkErrorAnyLevel(context, "RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to add "
                                 "the RPC attribute in front of the function declaration",
                                 name, ClassNameOf(behaviour).c_str());
        return -1;
    }
    // A live instance means the class was loaded and simply has no such method. Without one the
    // lookup proves nothing, so that case is an error.
    if (behaviour.GetInstance() != nullptr)
        return 0;
    NetworkErrorAnyLevel(context, "RPC call failed because the script couldn't be loaded. The function was '%s'.", name);
    return -1;
}

// Converts the parameters in declaration order, as the bits carry no types of their own: the
// signature alone decides how many are taken for an argument. Nothing is invoked until the loop
// has ended and the reads have been checked.
bool UnpackAndInvokeRPCMethod(MonoBehaviour& behaviour, MonoMethod* method, NetKit::BitStream& stream,
                              const NetKit::SystemAddress& sender, const NetworkViewID& viewID, UInt64 timestamp, Object* context)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    const int count = static_cast<int>(mono_signature_get_param_count(signature));
    // One slot of argument storage per parameter, the largest value is the
    // message info; the pointers into it must not move.
    struct Slot
    {
        // NetworkMessageInfo takes 8 + 4 + 12 = 24 of these 32 bytes. A larger value type needs a
        // larger slot, because the copies below check no size.
        alignas(8) unsigned char bytes[32];
    };
    std::vector<Slot> storage(static_cast<std::size_t>(count));
    // mono_runtime_invoke wants a pointer to the data for a value type, but the object itself for
    // a reference type. Hence args holds slot addresses for numbers and structs, and the string or
    // array directly.
    std::vector<void*> args(static_cast<std::size_t>(count), nullptr);
    BitstreamPacker packer(stream, true);
    bool supported = true;
    // Mono's iterator starts from null and the call returns null after the last parameter, which
    // ends the loop.
    void* iterator = nullptr;
    int i = 0;
    while (MonoType* type = mono_signature_get_params(signature, &iterator))
    {
        void* slot = storage[static_cast<std::size_t>(i)].bytes;
        const int code = mono_type_get_type(type);
        MonoClass* klass = mono_class_from_mono_type(type);
        if (code == MONO_TYPE_BOOLEAN)
        {
            bool value = false;
            packer.Serialize(value);
            *static_cast<MonoBoolean*>(slot) = value ? 1 : 0;
            args[i] = slot;
        }
        else if (code == MONO_TYPE_I4)
        {
            SInt32 value = 0;
            packer.Serialize(value);
            std::memcpy(slot, &value, 4);
            args[i] = slot;
        }
        else if (code == MONO_TYPE_R4)
        {
            float value = 0;
            packer.Serialize(value, -1.0f);
            std::memcpy(slot, &value, 4);
            args[i] = slot;
        }
        else if (code == MONO_TYPE_STRING)
            args[i] = ReadRPCString(stream);
        else if (code == MONO_TYPE_SZARRAY)
        {
            // The bytes arrive as a byte array: a parameter of any other
            // element type would take them as its elements (references of a
            // string array among them).
            if (mono_class_get_element_class(klass) != mono_get_byte_class())
            {
                supported = false;
                break;
            }
            // The count of bytes comes first, then the bytes. With 20 bits left after the count,
            // 20 / 8 = 2, so a length of 3 is refused before it can size an allocation.
            UInt32 length = 0;
            packer.Serialize(length);
            // The length must fit the bits left before anything is made of it.
            if (!packer.ReadOK() || length > stream.GetNumberOfUnreadBits() / 8)
            {
                supported = false;
                break;
            }
            std::vector<char> bytes(length);
            packer.Serialize(bytes.data(), static_cast<int>(length));
            MonoArray* array = mono_array_new(mono_domain_get(), mono_get_byte_class(), length);
            if (length != 0)
                std::memcpy(mono_array_addr_with_size(array, 1, 0), bytes.data(), length);
            args[i] = array;
        }
        else if (code == MONO_TYPE_VALUETYPE && IsEngineValueType(klass, "NetworkPlayer"))
        {
            SInt32 value = 0;
            packer.Serialize(value);
            std::memcpy(slot, &value, 4);
            args[i] = slot;
        }
        else if (code == MONO_TYPE_VALUETYPE && IsEngineValueType(klass, "NetworkViewID"))
        {
            NetworkViewID value;
            packer.Serialize(value);
            std::memcpy(slot, &value, sizeof(value));
            args[i] = slot;
        }
        else if (code == MONO_TYPE_VALUETYPE && IsEngineValueType(klass, "Vector3"))
        {
            Vector3f value;
            packer.Serialize(value, -1.0f);
            std::memcpy(slot, &value, sizeof(value));
            args[i] = slot;
        }
        else if (code == MONO_TYPE_VALUETYPE && IsEngineValueType(klass, "Quaternion"))
        {
            Quaternionf value;
            packer.Serialize(value, -1.0f);
            std::memcpy(slot, &value, sizeof(value));
            args[i] = slot;
        }
        else if (code == MONO_TYPE_VALUETYPE && IsEngineValueType(klass, "NetworkMessageInfo"))
        {
            NetworkMessageInfo info;
            // Thousandths become seconds: 2500 gives 2.5. This branch takes no bits, so the
            // parameter may stand anywhere in the declaration without shifting the others.
            info.timestamp = static_cast<double>(timestamp) / 1000.0;
            NetworkManager* manager = GetNetworkManagerPtr();
            // Without a network manager the sender is -1.
            info.sender = manager != nullptr ? manager->GetPlayerIndex(sender) : -1;
            info.viewID = viewID;
            std::memcpy(slot, &info, sizeof(info));
            args[i] = slot;
        }
        else
        {
            supported = false;
            break;
        }
        ++i;
    }
    const char* methodName = mono_method_get_name(method);
    // An unsupported type leaves the loop early and a short read shows in the packer; both end
    // here, before script code has run.
    if (!supported || !packer.ReadOK())
    {
        NetworkErrorAnyLevel(context, "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. "
                                 "'%s' of '%s'.",
                                 methodName, ClassNameOf(behaviour).c_str());
        return false;
    }
    // Taken before the call, because the script may destroy its own behaviour, after which the
    // reference must not be used to ask for the ID.
    const int instanceID = behaviour.GetInstanceID();
    MonoObject* exception = nullptr;
    // Given a place for the exception, Mono hands it back instead of letting it pass through
    // native frames.
    MonoObject* result = mono_runtime_invoke(method, behaviour.GetInstance(), count != 0 ? args.data() : nullptr, &exception);
    if (exception != nullptr)
    {
        LogScriptException(exception, instanceID);
        return false;
    }
    // A void method returns null and needs nothing more. Another result is offered as a coroutine,
    // but only if the ID still leads to this same behaviour, so a destroyed one is not touched.
    if (result != nullptr && Object::IDToPointer(instanceID) == &behaviour)
        behaviour.CreateCoroutine(result, method);
    return true;
}

// Delivers the call to one script at most: a success returns at once. If the arguments don't fit
// or the method throws, scripts further down with a method of that name get their turn.
void InvokeRPCOnGameObject(Quarn::GameObject& gameObject, const char* name, NetKit::BitStream& stream,
                           const NetKit::SystemAddress& sender, const NetworkViewID& viewID, UInt64 timestamp, Object* context)
{
    // A fault is the method's: two methods that cannot take what a peer
    // sent are two lines, however often it sends.
    const PeerLineScope method(name);
    // The offset of the first argument, kept because a failed attempt may have consumed any part
    // of the bits.
    const std::size_t start = stream.GetReadOffset();
    bool found = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Quarn::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || component->GetClassIDVirtual() != kMonoBehaviourClassID)
            continue;
        MonoMethod* method = nullptr;
        const int result = FindRPCMethod(*component, name, &method, context);
        if (result == 0)
            continue;
        // FindRPCMethod has logged the reason; later scripts are not asked, even if one has a
        // marked method of this name.
        if (result < 0)
            return;
        // Rewinds for this attempt, so that a second candidate reads the same arguments as the
        // first.
        stream.SetReadOffset(start);
        if (UnpackAndInvokeRPCMethod(static_cast<MonoBehaviour&>(*component), method, stream, sender, viewID, timestamp, context))
            return;
        // Reached only after a failed attempt, since success has returned. It holds back the "does
        // not exist" line for a method that was found.
        found = true;
    }
    if (!found)
        NetworkErrorAnyLevel(context, "RPC call failed because the function '%s' does not exist in any script attached to'%s'", name,
                                 gameObject.GetName());
}
