#include "Runtime/Misc/GarbageCollectSharedAssets.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/ScriptComponentHooks.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const UnusedAssetScriptHooks* gScriptHooks = nullptr;

// The options of the marking walk's transfer.
const int kMarkingTransferOptions = 0x2002000;

bool HasMark(const Object& object, int bits)
{
    return (object.GetTemporaryMark() & bits) != 0;
}

void AddMark(Object& object, int bits)
{
    object.SetTemporaryMark(object.GetTemporaryMark() | bits);
}

bool IsWalked(const Object& object)
{
    return HasMark(object, GarbageCollector::kWalked);
}

bool IsNeverUnloaded(const Object& object)
{
    return (object.GetHideFlags() & kHideFlagsDontSave) != 0;
}

bool IsCollectedScriptBehaviour(const Object& object)
{
    return object.IsDerivedFrom(kMonoBehaviourClassID);
}

bool IsGameObject(const Object& object)
{
    return object.IsDerivedFrom(Quarn::GameObject::GetClassIDStatic());
}

int LiveObjectCount()
{
    return static_cast<int>(Object::GetInstanceIDMap().Size());
}

std::vector<int> AllLiveObjectIDs()
{
    std::vector<int> ids;
    Object::FindAllDerivedObjectIDs(Object::GetClassIDStatic(), &ids);
    return ids;
}

// The game object of a script behaviour, loaded from its file when needed.
Quarn::GameObject* ResolveGameObjectOf(Object& behaviour)
{
    Quarn::Component* component = dynamic_cast<Quarn::Component*>(&behaviour);
    return component != nullptr ? component->GetGameObjectPtr() : nullptr;
}

// The same when the game object is in memory: never read from disk, for use
// under the object-creation lock.
Quarn::GameObject* LoadedGameObjectOf(Object& behaviour)
{
    Quarn::Component* component = dynamic_cast<Quarn::Component*>(&behaviour);
    if (component == nullptr)
        return nullptr;
    const CachedPPtr& owner = component->GetGameObjectReference();
    if (owner.IsResolved())
        return static_cast<Quarn::GameObject*>(reinterpret_cast<Object*>(owner.GetWord()));
    Object* object = Object::IDToPointer(owner.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(Quarn::GameObject::GetClassIDStatic()) ? static_cast<Quarn::GameObject*>(object) : nullptr;
}

// Whether the pass under the object-creation lock asks a script behaviour
// for its game object: a walked one that kept its instance stays whatever its
// game object, which is not loaded just to be asked.
bool AsksForGameObject(const Object& object)
{
    return IsCollectedScriptBehaviour(object) && !(IsWalked(object) && !HasMark(object, GarbageCollector::kScriptInstanceLost));
}

// Whether the managed side takes part: only objects other than walked script
// behaviours lose their strong handles, so that only scripts can keep them.
bool TakesPartInManagedCollection(const Object& object)
{
    return !(IsCollectedScriptBehaviour(object) && IsWalked(object));
}

__attribute__((noinline)) void WeakenScriptObjects(const std::vector<int>& scriptObjects)
{
    for (int instanceID : scriptObjects)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && TakesPartInManagedCollection(*object))
            object->WeakenScriptObject();
    }
}

// The managed collector scans native stacks conservatively, from the frame in
// which a collection starts up to the top. Weakening leaves copies of the
// wrappers' addresses in the stack below its caller: where the collection's
// own frames lie next, they would keep exactly those wrappers alive. Run below
// a stretch of unused stack, the weakening leaves its copies deeper than the
// collection reaches.
const size_t kWeakeningDepth = 64 * 1024;

__attribute__((noinline)) void WeakenScriptObjectsBelowCollection(const std::vector<int>& scriptObjects)
{
    void* volatile unused = __builtin_alloca(kWeakeningDepth);
    (void)unused;
    WeakenScriptObjects(scriptObjects);
}
} // namespace

void SetUnusedAssetScriptHooks(const UnusedAssetScriptHooks* hooks)
{
    gScriptHooks = hooks;
}

const UnusedAssetScriptHooks* GetUnusedAssetScriptHooks()
{
    return gScriptHooks;
}

// ---- Marking ----

int GarbageCollector::ProcessInstanceID(int instanceID, int metaFlags)
{
    (void)metaFlags;
    if (instanceID != 0)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && !HasMark(*object, kReached))
            Mark(*object);
    }
    return instanceID;
}

void GarbageCollector::Mark(Object& object)
{
    if (object.SkipsReferenceWalk())
    {
        AddMark(object, kReached | kWalked);
        return;
    }
    AddMark(object, kReached);
    m_MarkStack.push_back(&object);
}

void GarbageCollector::MarkFromRoots(const std::vector<Object*>& roots, bool followGameObjects)
{
    for (Object* root : roots)
    {
        if (followGameObjects && IsGameObject(*root) && !root->IsPersistent())
        {
            AddMark(*root, kReached | kWalked);
            for (const Quarn::GameObject::ComponentPair& entry : static_cast<Quarn::GameObject*>(root)->GetComponentContainerInternal())
            {
                Object* component = Object::IDToPointer(entry.second.GetInstanceID());
                if (component == nullptr || HasMark(*component, kReached))
                    continue;
                // The children's game objects are roots of their own.
                if (component->IsDerivedFrom(kTransformClassID))
                    AddMark(*component, kReached | kWalked);
                else
                    Mark(*component);
            }
        }
        else if (!HasMark(*root, kReached))
            Mark(*root);
    }

    // An explicit stack: reference chains may be as long as the scene is large.
    while (!m_MarkStack.empty())
    {
        Object* object = m_MarkStack.back();
        m_MarkStack.pop_back();
        PPtrRemapTransfer transfer(*this, false, kMarkingTransferOptions);
        object->TransferPPtrRemap(transfer, 0);
        AddMark(*object, kReached | kWalked);
    }
}

// ---- The pass ----

void UnloadUnmarkedObjects(const std::vector<int>& instanceIDs, int classID)
{
    for (int instanceID : instanceIDs)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr || !object->IsDerivedFrom(classID) || IsWalked(*object) || IsNeverUnloaded(*object))
            continue;
        DeleteObjectInternal(object);
    }
}

void UnloadUnusedAssets()
{
    const int countBefore = LiveObjectCount();

    // Roots: the scene's game objects, loaded asset bundles and whatever must
    // never be unloaded; then the managers.
    std::vector<Object*> roots;
    std::vector<int> scriptObjects;
    std::vector<int> gameObjects;
    for (int instanceID : AllLiveObjectIDs())
    {
        Object* object = Object::IDToPointer(instanceID);
        object->SetTemporaryMark(0);
        if (object->GetScriptObject() != nullptr)
            scriptObjects.push_back(instanceID);
        if (IsGameObject(*object))
        {
            gameObjects.push_back(instanceID);
            if (!object->IsPersistent() || IsNeverUnloaded(*object))
                roots.push_back(object);
        }
        else if (object->IsDerivedFrom(AssetBundle::GetClassIDStatic()) || IsNeverUnloaded(*object))
            roots.push_back(object);
    }
    for (int index = 0; index < kManagerCount; ++index)
    {
        if (GameManager* manager = GetManagerFromTableOrNull(index))
            roots.push_back(manager);
    }

    GarbageCollector collector;
    collector.MarkFromRoots(roots, true);

    // What scripts still hold survives: the managed collection frees every
    // wrapper that only the engine's strong handle kept alive.
    WeakenScriptObjectsBelowCollection(scriptObjects);
    if (gScriptHooks != nullptr && gScriptHooks->collectAllGenerations != nullptr)
        gScriptHooks->collectAllGenerations();
    for (int instanceID : scriptObjects)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr || !TakesPartInManagedCollection(*object))
            continue;
        const bool survived = object->StrengthenScriptObject() || object->GetScriptObject() != nullptr;
        if (survived && !HasMark(*object, GarbageCollector::kReached))
            collector.Mark(*object);
        if (!survived && IsCollectedScriptBehaviour(*object))
            AddMark(*object, GarbageCollector::kScriptInstanceLost);
    }
    collector.MarkFromRoots(std::vector<Object*>(), true);

    // Deletion runs under the object-creation lock so nothing is created or
    // registered meanwhile. Reading back from disk and closing files take the
    // persistent manager's file mutex, which ranks before the object-creation
    // lock: they run after it is released, so a load on the loading thread
    // (file mutex, then object-creation lock) can never deadlock with us.
    // The game objects that pass asks script behaviours for are read from
    // disk now, before the lock; under it they are only looked up.
    const std::vector<int> liveObjects = AllLiveObjectIDs();
    for (int instanceID : liveObjects)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && AsksForGameObject(*object))
            ResolveGameObjectOf(*object);
    }

    std::vector<int> reloadFromDisk;
    int countNow = 0;
    {
        ObjectCreationLock lock;
        for (int instanceID : gameObjects)
        {
            Object* gameObject = Object::IDToPointer(instanceID);
            if (gameObject != nullptr && !IsWalked(*gameObject))
                DeleteGameObjectAndComponents(*static_cast<Quarn::GameObject*>(gameObject));
        }

        std::vector<int> detachedBehaviours;
        std::vector<int> rebuiltBehaviours;
        std::vector<int> unload;
        // Objects read from disk just above are not in the list: as ever,
        // nothing loaded during the collection is unloaded by it.
        for (int instanceID : liveObjects)
        {
            Object* object = Object::IDToPointer(instanceID);
            if (object == nullptr)
                continue;
            if (IsCollectedScriptBehaviour(*object))
            {
                if (!AsksForGameObject(*object))
                    continue;
                const bool walked = IsWalked(*object);
                Quarn::GameObject* owner = LoadedGameObjectOf(*object);
                if (owner == nullptr && !walked)
                    detachedBehaviours.push_back(instanceID);
                else if (HasMark(*object, GarbageCollector::kScriptInstanceLost))
                {
                    if (owner != nullptr && gScriptHooks != nullptr && gScriptHooks->rebuildScriptInstance != nullptr)
                        gScriptHooks->rebuildScriptInstance(*object);
                    rebuiltBehaviours.push_back(instanceID);
                }
                // Any other script behaviour stays, reached or not.
            }
            else if (!IsWalked(*object))
            {
                if (IsGameObject(*object))
                    ErrorString("Marking game object for unloading BUG");
                else
                    unload.push_back(instanceID);
            }
        }

        for (int instanceID : detachedBehaviours)
        {
            Object* behaviour = Object::IDToPointer(instanceID);
            if (behaviour == nullptr)
                continue;
            const bool mayDelete = gScriptHooks == nullptr || gScriptHooks->prepareForUnload == nullptr || gScriptHooks->prepareForUnload(*behaviour);
            if (mayDelete)
                DeleteObjectInternal(behaviour);
        }

        // A behaviour whose instance was freed gets its stored data back; one
        // without a game object has nothing to come back to.
        for (int instanceID : rebuiltBehaviours)
        {
            Object* behaviour = Object::IDToPointer(instanceID);
            if (behaviour == nullptr)
                continue;
            if (LoadedGameObjectOf(*behaviour) != nullptr)
            {
                // One made at run time has nothing stored to read back.
                if (behaviour->IsPersistent())
                    reloadFromDisk.push_back(instanceID);
            }
            else
                DeleteObjectInternal(behaviour);
        }

        UnloadUnmarkedObjects(unload, Object::GetClassIDStatic());

        countNow = LiveObjectCount();
    }

    PersistentManager* persistentManager = GetPersistentManagerPtr();
    if (persistentManager != nullptr)
    {
        for (int instanceID : reloadFromDisk)
        {
            if (Object* behaviour = Object::IDToPointer(instanceID))
                persistentManager->ReloadFromDisk(behaviour);
        }
    }
    ConsolePrintf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", countBefore - countNow, countNow);

    if (persistentManager != nullptr)
        persistentManager->UnloadNonDirtyStreams();
}
