/*
 * Links managed wrappers with native engine objects and converts between them in both directions.
 * SetScriptObjectClasses has to run first, because it fills the shared field offsets; while an
 * offset is 0, reads of that field give 0 or null and writes are skipped. Native to managed goes
 * through ObjectToScriptObject, which allocates a wrapper and leaves the binding to
 * BindScriptObject; the instance-ID lookups end on the same path after a class test. Managed to
 * native tries the cached address, then the instance ID. Native records are kept apart: their
 * owner holds the handle word that ties record and wrapper together.
 */
#include "Runtime/Mono/ScriptObjectConversion.h"

#include "Runtime/BaseClasses/ObjectHooks.h"
#include "Runtime/Mono/MonoManager.h"

#include <mono/metadata/appdomain.h>

#include <cstring>

namespace
{
// Offsets from the start of a managed object, as the runtime lays the class
// out; 0 while the engine assembly is not loaded.
std::uint32_t gInstanceIDOffset = 0;
// Offset 0 can mean "not known" because a managed object starts with its header, so no instance
// field lies there.
std::uint32_t gCachedPtrOffset = 0;
std::uint32_t gRecordPtrOffset = 0;

template<class T>
T ReadField(MonoObject* object, std::uint32_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<char*>(object) + offset, sizeof(T));
    return value;
}

// The fields written here hold an int and an address, never a managed
// reference, so they need none of the collector's write barriers.
template<class T>
void WriteField(MonoObject* object, std::uint32_t offset, T value)
{
    std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(T));
}

std::uint32_t FieldOffset(MonoClass* klass, const char* name)
{
    // The lookup also searches the base classes of klass. A null class and a missing field both
    // give 0, which switches off access to that field.
    MonoClassField* field = klass != nullptr ? mono_class_get_field_from_name(klass, name) : nullptr;
    return field != nullptr ? mono_field_get_offset(field) : 0;
}

void SetCachedPtr(MonoObject* wrapper, Object* object)
{
    if (gCachedPtrOffset != 0)
        WriteField<Object*>(wrapper, gCachedPtrOffset, object);
}

std::uint32_t NewStrongHandle(MonoObject* wrapper)
{
    // The 1 asks for pinning: the collector neither frees nor moves the wrapper until the handle
    // is freed.
    return mono_gchandle_new(wrapper, 1);
}

std::uint32_t NewWeakHandle(MonoObject* target)
{
    // The 1 tracks resurrection, so the handle still answers the target after its finalizer has
    // been queued, until the memory is reclaimed.
    return mono_gchandle_new_weakref(target, 1);
}

MonoObject* GetTarget(std::uint32_t handle)
{
    return mono_gchandle_get_target(handle);
}

void FreeHandle(std::uint32_t handle)
{
    mono_gchandle_free(handle);
}

void ClearNativeObject(MonoObject* wrapper)
{
    SetCachedPtr(wrapper, nullptr);
}

void SetNativeObject(MonoObject* wrapper, Object* object)
{
    SetCachedPtr(wrapper, object);
}

const ScriptingObjectHooks kHooks = { &NewStrongHandle, &NewWeakHandle, &GetTarget, &FreeHandle, &ClearNativeObject, &SetNativeObject };
}

void SetScriptObjectClasses(MonoClass* objectClass, MonoClass* nativeRecordWrapperClass)
{
    // Calling this with null classes sets the offsets back to 0, which turns the field accessors
    // off again.
    gInstanceIDOffset = FieldOffset(objectClass, "m_InstanceID");
    gCachedPtrOffset = FieldOffset(objectClass, "m_CachedPtr");
    gRecordPtrOffset = FieldOffset(nativeRecordWrapperClass, "m_Ptr");
}

int GetScriptObjectInstanceID(MonoObject* wrapper)
{
    return gInstanceIDOffset != 0 ? ReadField<int>(wrapper, gInstanceIDOffset) : 0;
}

Object* GetScriptObjectCachedPtr(MonoObject* wrapper)
{
    return gCachedPtrOffset != 0 ? ReadField<Object*>(wrapper, gCachedPtrOffset) : nullptr;
}

void ClearScriptObjectFields(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return;
    if (gInstanceIDOffset != 0)
        WriteField<int>(wrapper, gInstanceIDOffset, 0);
    SetCachedPtr(wrapper, nullptr);
}

void InstallScriptingObjectHooks()
{
    SetScriptingObjectHooks(&kHooks);
}

void RemoveScriptingObjectHooks()
{
    SetScriptingObjectHooks(nullptr);
}

Object* ScriptObjectToObject(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    // A cached address is returned without any lookup, so it must be cleared before the native
    // object is freed. ClearNativeObject is the hook for that.
    if (Object* cached = GetScriptObjectCachedPtr(wrapper))
        return cached;
    return ResolveInstanceID(GetScriptObjectInstanceID(wrapper));
}

MonoObject* BindScriptObject(MonoObject* wrapper, Object* object)
{
    // The lock covers both the test and the binding. If two threads allocate wrappers W1 and W2
    // for one object and W1 is bound first, the second caller gets W1 back and W2 is left to the
    // collector.
    ObjectCreationLock lock;
    if (MonoObject* existing = object->GetScriptObject())
        return existing;
    if (gInstanceIDOffset != 0)
        WriteField<int>(wrapper, gInstanceIDOffset, object->GetInstanceID());
    SetCachedPtr(wrapper, object);
    // Published last: ObjectToScriptObject reads the wrapper without taking this lock, so both
    // fields are filled before the object hands it out.
    object->SetScriptObject(wrapper);
    return wrapper;
}

MonoObject* ObjectToScriptObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (MonoObject* wrapper = object->GetScriptObject())
        return wrapper;
    const int classID = object->GetClassIDVirtual();
    // A script component's instance is made and bound by the component itself.
    if (classID == 114)
        return nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    // A class without a vtable here has no managed counterpart, and the object stays without a
    // wrapper.
    MonoVTable* vtable = manager != nullptr ? manager->ClassIDToVTable(classID) : nullptr;
    if (vtable == nullptr)
        return nullptr;
    // No managed constructor runs: a wrapper has no state of its own.
    MonoObject* wrapper = mono_object_new_alloc_specific(vtable);
    if (wrapper == nullptr)
        return nullptr;
    return BindScriptObject(wrapper, object);
}

namespace
{
// The object's wrapper when the object is of the declared class; null for none.
MonoObject* WrapperOfDeclaredClass(Object* object, MonoClass* declaredClass, int classID)
{
    // A classID of -1 skips the native test, as a null declaredClass skips the managed one below.
    // The native test comes first, so an object that fails it gets no wrapper made.
    if (object == nullptr || (classID != -1 && !object->IsDerivedFrom(classID)))
        return nullptr;
    MonoObject* wrapper = ObjectToScriptObject(object);
    // The false leaves interfaces out of the test. A wrapper refused here stays bound to its
    // object; only this caller gets null.
    if (wrapper != nullptr && declaredClass != nullptr && !mono_class_is_subclass_of(mono_object_get_class(wrapper), declaredClass, false))
        return nullptr;
    return wrapper;
}
} // namespace

MonoObject* InstanceIDToScriptObject(int instanceID, bool loadingThread)
{
    return InstanceIDToScriptObject(instanceID, nullptr, -1, loadingThread);
}

MonoObject* InstanceIDToScriptObject(int instanceID, MonoClass* declaredClass, int classID, bool loadingThread)
{
    if (instanceID == 0)
        return nullptr;
    if (!loadingThread)
        return WrapperOfDeclaredClass(ResolveInstanceID(instanceID), declaredClass, classID);
    {
        // A found object is converted while the lock is held, and BindScriptObject takes it again,
        // so the lock must allow re-entry by the same thread. The block ends before the threaded
        // read, which therefore runs unlocked.
        ObjectCreationLock lock;
        if (Object* object = Object::IDToPointer(instanceID))
            return WrapperOfDeclaredClass(object, declaredClass, classID);
    }
    const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
    return WrapperOfDeclaredClass(hooks != nullptr ? hooks->readObjectThreaded(instanceID) : nullptr, declaredClass, classID);
}

int GetClassIDOfScriptClass(MonoClass* klass)
{
    for (; klass != nullptr; klass = mono_class_get_parent(klass))
    {
        // A script class outside the namespace is passed over even if it shares an engine class's
        // name. For a game class Enemy derived from MonoBehaviour, Enemy is skipped and the next
        // step finds MonoBehaviour.
        if (std::strcmp(mono_class_get_namespace(klass), "QuarnEngine") != 0)
            continue;
        const char* name = mono_class_get_name(klass);
        if (std::strcmp(name, "ScriptableObject") == 0)
            name = "MonoBehaviour";
        const int classID = Object::StringToClassID(name);
        if (classID != -1)
            return classID;
    }
    return -1;
}

MonoObject* NativeRecordToScriptObject(void* record, std::uint32_t& handleWord, MonoClass* klass)
{
    if (record == nullptr)
        return nullptr;
    // An existing wrapper is answered whatever klass says. A handle without a target is freed and
    // zeroed before a new one is stored, so no handle is lost.
    if (handleWord != 0)
    {
        if (MonoObject* target = mono_gchandle_get_target(handleWord))
            return target;
        mono_gchandle_free(handleWord);
        handleWord = 0;
    }
    MonoObject* wrapper = klass != nullptr ? mono_object_new(mono_domain_get(), klass) : nullptr;
    // Without the field offset the wrapper could not carry the record's address, so none is handed
    // out and handleWord stays 0.
    if (wrapper == nullptr || gRecordPtrOffset == 0)
        return nullptr;
    // This strong, pinned handle keeps the wrapper alive until ReleaseNativeRecordWrapper, even
    // when no script refers to it.
    handleWord = mono_gchandle_new(wrapper, 1);
    WriteField<void*>(wrapper, gRecordPtrOffset, record);
    return wrapper;
}

void* NativeRecordWrapperToNative(MonoObject* wrapper)
{
    void* record = wrapper != nullptr && gRecordPtrOffset != 0 ? ReadField<void*>(wrapper, gRecordPtrOffset) : nullptr;
    if (record == nullptr)
        RaiseNullExceptionEmpty();
    return record;
}

void ReleaseNativeRecordWrapper(std::uint32_t& handleWord)
{
    if (handleWord == 0)
        return;
    // Scripts may hold the wrapper after the handle is gone. With its address nulled,
    // NativeRecordWrapperToNative raises instead of returning a record that no longer exists.
    if (MonoObject* target = mono_gchandle_get_target(handleWord))
    {
        if (gRecordPtrOffset != 0)
            WriteField<void*>(target, gRecordPtrOffset, nullptr);
    }
    mono_gchandle_free(handleWord);
    // Zeroing the word makes a second release do nothing and lets the record get a new wrapper
    // later.
    handleWord = 0;
}

namespace
{
std::uint32_t FirstFieldOffset(MonoClass* klass)
{
    // A null iterator starts the enumeration, which covers the fields klass itself declares and
    // not those of its bases.
    void* iterator = nullptr;
    while (MonoClassField* field = klass != nullptr ? mono_class_get_fields(klass, &iterator) : nullptr)
    {
        // 0x10: a static field, which lives outside the object.
        if ((mono_field_get_flags(field) & 0x10) == 0)
            return mono_field_get_offset(field);
    }
    return 0;
}
}

void* GetFirstFieldPointer(MonoObject* object, MonoClass* klass)
{
    const std::uint32_t offset = object != nullptr ? FirstFieldOffset(klass) : 0;
    return offset != 0 ? ReadField<void*>(object, offset) : nullptr;
}

void SetFirstFieldPointer(MonoObject* object, MonoClass* klass, void* value)
{
    // The offset comes from klass, not from the object's own class: a derived class would yield
    // its own first field instead of the one meant.
    const std::uint32_t offset = object != nullptr ? FirstFieldOffset(klass) : 0;
    if (offset != 0)
        WriteField<void*>(object, offset, value);
}
