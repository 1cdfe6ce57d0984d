#pragma once

// Where the object model reaches the two subsystems built on top of it: the
// persistent manager, which loads objects from their files, and the scripting
// bridge, which owns the managed wrappers. Each installs its table as it
// starts (the persistent manager as it is made, the bridge as the managed
// runtime starts: before other threads exist) and removes it with null as it
// ends; the tables must outlive their installation. Without a table the
// object model behaves as if no file and no managed runtime existed, each
// entry answering as said below.

#include <cstdint>

class Object;
typedef struct _MonoObject MonoObject;

// A reference as stored in a file: the file (0 is the file being read or
// written, i + 1 its external reference i) and the object's local ID in it.
struct LocalObjectIdentifier
{
    int fileID;
    int pathID;
};

struct PersistentManagerHooks
{
    // Main thread: loads instanceID (and its dependencies) from its file and
    // returns it awake, or null. Without the table: null.
    Object* (*loadObject)(int instanceID);
    // Any thread but usually the loading thread: reads instanceID without
    // publishing it in the map and queues it for integration; null when it
    // cannot. Without the table: null.
    Object* (*readObjectThreaded)(int instanceID);
    // Whether instanceID is being loaded or can be loaded from its file.
    // Without the table: false.
    bool (*isObjectAvailable)(int instanceID);
    // Detaches the object from its file (mode 1 from object deletion) and
    // clears its persistent bit. Without the table: the deletion clears the
    // bit alone.
    void (*makeObjectUnpersistent)(int instanceID, int mode);
    // The instance ID of a reference stored in the file being read; 0 when
    // none. Without the table: 0.
    int (*localObjectIdentifierToInstanceID)(int fileID, int pathID);
    // The reference to instanceID as stored in the file being written; (0, 0)
    // when none. Without the table: (0, 0).
    LocalObjectIdentifier (*instanceIDToLocalObjectIdentifier)(int instanceID);
};

// Without this table no wrapper exists (one can only be made by the bridge):
// an object keeps no handle, and the entries are never asked.
struct ScriptingObjectHooks
{
    // A pinned strong GC handle to wrapper.
    std::uint32_t (*newStrongHandle)(MonoObject* wrapper);
    // A weak GC handle to target that tracks resurrection.
    std::uint32_t (*newWeakHandle)(MonoObject* target);
    // The handle's target; null when a weak handle's target was collected.
    MonoObject* (*getTarget)(std::uint32_t handle);
    void (*freeHandle)(std::uint32_t handle);
    // Clears the wrapper's cached native address, so scripts see the object as gone.
    void (*clearNativeObject)(MonoObject* wrapper);
    // Writes object's address back into the wrapper's cached native address
    // when the wrapper is bound to it again.
    void (*setNativeObject)(MonoObject* wrapper, Object* object);
};

// Null removes a table.
void SetPersistentManagerHooks(const PersistentManagerHooks* hooks);
const PersistentManagerHooks* GetPersistentManagerHooks();
void SetScriptingObjectHooks(const ScriptingObjectHooks* hooks);
const ScriptingObjectHooks* GetScriptingObjectHooks();
