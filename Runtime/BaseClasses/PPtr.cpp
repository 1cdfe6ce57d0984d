/*
 * Turns instance IDs into objects, asking the map of live objects first and the persistent
 * manager's hooks only on a miss. The conversions to and from stored references go straight to the
 * hooks, with a fixed answer when no table is installed.
 */
#include "Runtime/BaseClasses/PPtr.h"

#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/Threads/Thread.h"

Object* ReadObjectByInstanceID(int instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
    return hooks != nullptr ? hooks->loadObject(instanceID) : nullptr;
}

Object* ResolveInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // A negative ID can be found only here: if -4 is not live, the read below returns null without
    // asking the hook.
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

Object* ResolveInstanceIDAs(int instanceID, int classID)
{
    Object* object = ResolveInstanceID(instanceID);
    // The class is checked after any load, so a mismatch drops the result but does not undo the
    // load.
    return object != nullptr && object->IsDerivedFrom(classID) ? object : nullptr;
}

Object* InstanceIDToObjectThreadSafe(int instanceID)
{
    if (IsMainThread())
        return ResolveInstanceID(instanceID);
    Object* object = Object::IDToPointerThreadSafe(instanceID);
    if (object != nullptr || instanceID == 0)
        return object;
    const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
    return hooks != nullptr ? hooks->readObjectThreaded(instanceID) : nullptr;
}

bool IsObjectAvailable(int instanceID)
{
    // This also covers live run-time objects, which no file could supply.
    if (Object::IDToPointer(instanceID) != nullptr)
        return true;
    const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
    return hooks != nullptr && hooks->isObjectAvailable(instanceID);
}

void ClearLoadedInstanceIDs(int* ids, std::size_t count)
{
    const InstanceIDToObjectMap& map = Object::GetInstanceIDMap();
    // Positions and count are kept: with only 8 live, {8, 10, 8} becomes {0, 10, 0}.
    for (std::size_t i = 0; i < count; ++i)
        if (map.Find(ids[i]) != nullptr)
            ids[i] = 0;
}

int LocalObjectIdentifierToInstanceID(int fileID, int pathID)
{
    const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
    return hooks != nullptr ? hooks->localObjectIdentifierToInstanceID(fileID, pathID) : 0;
}

LocalObjectIdentifier InstanceIDToLocalObjectIdentifier(int instanceID)
{
    const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
    return hooks != nullptr ? hooks->instanceIDToLocalObjectIdentifier(instanceID) : LocalObjectIdentifier{0, 0};
}
