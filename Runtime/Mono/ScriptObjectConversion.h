#pragma once

// Between the managed wrappers that scripts hold and the native engine objects
// they stand for. A wrapper (a QuarnEngine.Object) carries the object's
// instance ID and a cached native address; the native object holds its wrapper
// through a pinned GC handle (Object::SetScriptObject). When the object is
// destroyed the cached address is cleared, so scripts see it as null while the
// instance ID stays. Main thread unless a function says otherwise.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <cstdint>

// ---- The wrapper's two fields ----

// Reads the offsets of the instance-ID and native-object fields of the managed
// Object class (and of the native-record wrapper) from the runtime; until then
// (and for null classes) every wrapper reads as unbound.
void SetScriptObjectClasses(MonoClass* objectClass, MonoClass* nativeRecordWrapperClass);
int GetScriptObjectInstanceID(MonoObject* wrapper);
Object* GetScriptObjectCachedPtr(MonoObject* wrapper);
// Sets both fields back to unbound (ID 0, no address).
void ClearScriptObjectFields(MonoObject* wrapper);

// Installs the GC-handle hooks through which Object keeps its wrapper; the
// runtime start-up calls it, shutdown removes it with the second.
void InstallScriptingObjectHooks();
void RemoveScriptingObjectHooks();

// ---- Conversions ----

// The live object a wrapper stands for, resolved by its cached address or else
// its instance ID (which may load it from its file); null when there is none.
// Never raises.
Object* ScriptObjectToObject(MonoObject* wrapper);

// The same for internal calls that need the object: a missing one raises the
// managed NullReferenceException with an empty message (Raise* in
// ScriptingUtility.h) and answers null, and the internal call returns at once:
//     Transform* transform = ScriptObjectToNative<Transform>(self);
//     if (transform == nullptr)
//         return;
// The cached address is trusted as a T (the wrapper's class fixes the native
// class); an instance-ID lookup answers only objects of class T.
template<class T>
T* ScriptObjectToNative(MonoObject* wrapper)
{
    if (wrapper == nullptr)
    {
        RaiseNullExceptionEmpty();
        return nullptr;
    }
    if (Object* cached = GetScriptObjectCachedPtr(wrapper))
        return static_cast<T*>(cached);
    Object* object = ResolveInstanceIDAs(GetScriptObjectInstanceID(wrapper), T::GetClassIDStatic());
    if (object == nullptr)
        RaiseNullExceptionEmpty();
    return static_cast<T*>(object);
}

// An optional object argument: the object when it is a T (or derives from
// one); null for a null wrapper, a missing object and an object of another
// class. Never raises.
template<class T>
T* ScriptObjectToOptional(MonoObject* wrapper)
{
    Object* object = ScriptObjectToObject(wrapper);
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}

// A reference argument stored as it comes: the wrapper's instance ID (0 for
// null), neither loaded nor tested.
template<class T>
PPtr<T> ScriptObjectToPPtr(MonoObject* wrapper)
{
    PPtr<T> reference;
    reference.SetInstanceID(wrapper != nullptr ? GetScriptObjectInstanceID(wrapper) : 0);
    return reference;
}

// The object's wrapper, made and bound on first use: the same wrapper for as
// long as the object lives. Null for null, for a script component without its
// managed instance (class 114 binds its own) and for a class without a managed
// counterpart.
MonoObject* ObjectToScriptObject(Object* object);

// Binds a new, unbound wrapper to object, under the object-creation lock; when
// the object already has a wrapper, that one is answered and the new one dropped.
MonoObject* BindScriptObject(MonoObject* wrapper, Object* object);

// The wrapper of the object with that ID, or null. With loadingThread (any
// thread attached to the runtime) the map is searched under the object-creation
// lock and, failing that, the persistent manager reads the object on the
// calling thread.
MonoObject* InstanceIDToScriptObject(int instanceID, bool loadingThread);
// The same for a value stored in a script field of declaredClass (native class
// classID): an object of another class resolves to null, so that a field never
// holds a wrapper of a class it was not declared with. The object must derive
// from classID and its wrapper (a script's instance, for a script class) must
// be of declaredClass or derived from it.
MonoObject* InstanceIDToScriptObject(int instanceID, MonoClass* declaredClass, int classID, bool loadingThread);

// The class ID of the nearest class, from klass up through its bases, that lies
// in namespace "QuarnEngine" and is named like a registered engine class
// ("ScriptableObject" reads as "MonoBehaviour"); -1 when none.
int GetClassIDOfScriptClass(MonoClass* klass);

// ---- Native records that are not engine objects ----
// A record keeps one handle word (0 when it has no wrapper); its wrapper is a
// QuarnEngine.NativeRecordWrapper subclass holding the record's address.

// The record's wrapper of class klass, made when missing. Null for a null record.
MonoObject* NativeRecordToScriptObject(void* record, std::uint32_t& handleWord, MonoClass* klass);
// The record behind a wrapper; for a null or released wrapper raises
// NullReferenceException (empty message) and answers null.
void* NativeRecordWrapperToNative(MonoObject* wrapper);
// Detaches the wrapper (its address becomes null) and frees the handle. The
// record's owner calls it before the record goes away.
void ReleaseNativeRecordWrapper(std::uint32_t& handleWord);

// ---- Managed objects that hold a native value in their first field ----
// Coroutine, WaitForSeconds, AsyncOperation and the like: not engine objects
// and not native-record wrappers; the value sits in the first instance field
// that their class declares. Any thread: no state is kept.

// The first field of klass, read from object (of klass or a class derived
// from it); zero for a null object and a class without instance fields.
void* GetFirstFieldPointer(MonoObject* object, MonoClass* klass);
void SetFirstFieldPointer(MonoObject* object, MonoClass* klass, void* value);
