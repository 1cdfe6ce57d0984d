#pragma once

// Unloading the assets nothing uses any more. After a level that replaces the
// scene has been loaded, UnloadUnusedAssets marks every object reachable from
// the roots (the scene's game objects, the managers, loaded asset bundles and
// objects with hide flag kHideFlagsDontSave) by following persistent pointers,
// lets the managed runtime decide which objects scripts still hold, and
// deletes the rest. An unloaded object that belongs to a file stays known to
// the persistent manager and loads again when a reference is followed.
//
// Main thread only, and only while no loading thread reads objects.

#include "Runtime/Serialize/GenerateIDFunctor.h"

#include <vector>

class Object;

// The managed side of the collection, which only the scripting bridge, above
// the loading, can do. It installs the table as the managed runtime starts
// (InitializeMonoRuntime) and removes it with null as the runtime shuts down;
// the table must outlive its installation.
struct UnusedAssetScriptHooks
{
    // A full collection of every generation of the managed heap. Without the
    // table: nothing is collected in the managed heap (so every managed
    // wrapper survives).
    void (*collectAllGenerations)();
    // The script-side shutdown of a script behaviour (class 114) that belongs
    // to no game object and is about to be unloaded; true when it may be
    // deleted. Without the table: it may always be deleted.
    bool (*prepareForUnload)(Object& behaviour);
    // Gives a script behaviour whose managed instance the collection freed a
    // new one (its serialized data is read again afterwards). Without the
    // table: no instance is rebuilt.
    void (*rebuildScriptInstance)(Object& behaviour);
};
// Null removes the table.
void SetUnusedAssetScriptHooks(const UnusedAssetScriptHooks* hooks);
const UnusedAssetScriptHooks* GetUnusedAssetScriptHooks();

// The marking visitor: every reference a transfer hands it marks the live
// object it names (nothing is loaded). Marks live in each object's temporary
// mark field.
class GarbageCollector : public GenerateIDFunctor
{
public:
    enum MarkBits
    {
        // Found reachable; its references wait to be walked.
        kReached = 1,
        // Its references have been walked: it survives.
        kWalked = 2,
        // A script behaviour whose managed instance the collection freed.
        kScriptInstanceLost = 4,
    };

    // Marks the live object instanceID names when it is not reached yet; the
    // ID is returned unchanged.
    int ProcessInstanceID(int instanceID, int metaFlags) override;

    // An object whose class skips the reference walk is reached and walked at
    // once; any other is reached and waits on the mark stack.
    void Mark(Object& object);
    // Marks the roots, then walks the mark stack until it is empty. With
    // followGameObjects, a scene (not persistent) game object is walked at once
    // and its components marked, its Transform without walking its references
    // (the other game objects of the scene are roots themselves).
    void MarkFromRoots(const std::vector<Object*>& roots, bool followGameObjects);

private:
    std::vector<Object*> m_MarkStack;
};

// The whole pass; objects that scripts still reference are kept. Prints how
// many objects it unloaded.
void UnloadUnusedAssets();

// Deletes each listed object that still exists, derives from classID (0: any),
// is not walked and does not carry hide flag kHideFlagsDontSave. The caller
// holds the object-creation lock.
void UnloadUnmarkedObjects(const std::vector<int>& instanceIDs, int classID);
