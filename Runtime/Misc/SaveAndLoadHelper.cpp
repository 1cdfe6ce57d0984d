/*
 * Keeps the manager table in step with the live managers while global managers load, levels come
 * and go, and shutdown deletes everything. The table is the shared state: loading and resolving
 * fill its slots, CheckGlobalManagers clears and rebuilds it from the live objects, and shutdown
 * empties it from the top slot down. The level-finishing functions first bring in what was read
 * from the file, then settle duplicate managers and close the file. Objects to be destroyed are
 * passed around as instance IDs and looked up again just before use, because one destruction can
 * remove others.
 */
#include "Runtime/Misc/SaveAndLoadHelper.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptComponentHooks.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/MatscriptPass.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <mono/metadata/mono-gc.h>

#include <algorithm>
#include <map>

namespace
{

const int kFirstGlobalManagerCount = kFirstLevelManager; // slots 0 to 16

bool IsMarkedDontSave(const Object& object)
{
    return (object.GetHideFlags() & kHideFlagsDontSave) != 0;
}

// The slot must have a registered class: callers skip slots whose class ID is -1 before they ask
// for a name.
const std::string& SlotClassName(int slot)
{
    return Object::ClassIDToString(GetManagerTable().classIDs[slot]);
}

// The result is a snapshot, so a caller can destroy objects while walking it; objects made after
// the call are not in it.
std::vector<int> EveryLiveObjectID()
{
    std::vector<int> ids;
    Object::FindAllDerivedObjectIDs(0, &ids);
    return ids;
}

void DestroyLiveObjects(const std::vector<int>& ids)
{
    // An ID whose object went away with an earlier one in the list resolves to null and is passed
    // over.
    for (int id : ids)
    {
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectImmediately(object);
    }
}

// The manager table's physics manager gets these two hooks, never all managers.
GameManager* GetTablePhysicsManagerPtr()
{
    return GetManagerFromTableOrNull(kPhysicsManager);
}

// A file that leaves a global manager out gets a default one in silence; a
// record at the manager's place that cannot become it (marked destroyed, or of
// another class) is damage, and is named before the default takes its place.
void ReportUnreadableGlobalManager(const std::string& path, int slot)
{
    PersistentManager& persistentManager = GetPersistentManager();
    // Local IDs run one above the slots: slot 5 is stored as object 6.
    const int localID = slot + 1;
    std::string reason;
    // The lock covers the use of the file pointer; the message is logged only after it is
    // released.
    persistentManager.Lock();
    if (SerializedFile* file = persistentManager.GetSerializedFile(path))
    {
        // -1 means the file has no record at that place, which leaves the reason empty and the
        // function silent.
        const int storedClassID = file->GetClassID(localID);
        if (storedClassID != -1 && !file->IsAvailable(localID))
            reason = "its record is marked destroyed";
        else if (storedClassID != -1)
            reason = Format("it is a %s, which is not a global manager", Object::ClassIDToString(storedClassID).c_str());
    }
    persistentManager.Unlock();
    if (!reason.empty())
        ErrorString(Format("The global manager %s (object %d of \"%s\") could not be read: %s. A default one takes its place.",
                           SlotClassName(slot).c_str(), localID, path.c_str(), reason.c_str()));
}

void RunAfterLevelLoadCalls()
{
    // Physics is awoken again before the delayed calls run, so those calls find it already set up
    // for the new level. Either manager may be absent.
    if (GameManager* physics = GetTablePhysicsManagerPtr())
        physics->Awake(kAwakeDefault);
    if (GameManager* delayedCalls = GetManagerFromTableOrNull(kDelayedCallManager))
        static_cast<DelayedCallManager*>(delayedCalls)->Update(kDelayedCallAfterLevelLoad);
}

// A level file may carry a global manager of its own (stored after its first
// scene object, where the loader no longer skips managers). Rebuilding the
// table would then find two and leave the slot empty; instead the one that
// was running stays and the level's copy is destroyed. A slot left without a
// manager gets a default one.
void KeepRunningGlobalManagers()
{
    ManagerTable& table = GetManagerTable();
    int running[kFirstGlobalManagerCount];
    // Taken before CheckGlobalManagers, which clears every slot. An empty slot is noted as 0.
    // After ResolveLevelGameManagers the slot still holds its earlier manager when that one is
    // alive, so this is the one to keep.
    for (int slot = 0; slot < kFirstGlobalManagerCount; ++slot)
        running[slot] = table.managers[slot] != nullptr ? table.managers[slot]->GetInstanceID() : 0;

    // The check also refills the table, so when nothing is wrong the slots are already back in
    // order here.
    if (CheckGlobalManagers().empty())
        return;

    for (int slot = 0; slot < kFirstGlobalManagerCount; ++slot)
    {
        const int classID = table.classIDs[slot];
        if (classID == -1)
            continue;
        // Looked up afresh for each slot: destroying an extra one may take others with it.
        std::vector<int> ofClass;
        // Derived classes count too, as they do in CheckGlobalManagers; otherwise the two could
        // disagree on how many managers a slot has.
        Object::FindAllDerivedObjectIDs(classID, &ofClass);
        if (ofClass.empty())
        {
            ErrorString(Format("The global manager %s was gone after a level load; a default one takes its place.", SlotClassName(slot).c_str()));
            // The result is not stored here: the second check below finds the new manager among
            // the live ones and puts it in its slot.
            CreateDefaultGameManager(classID);
            continue;
        }
        if (ofClass.size() == 1)
            continue;
        const bool runningAlive = std::find(ofClass.begin(), ofClass.end(), running[slot]) != ofClass.end();
        // If the noted manager did not survive, the first one found is kept, so one manager of the
        // class remains either way.
        const int keep = runningAlive ? running[slot] : ofClass.front();
        for (int id : ofClass)
        {
            if (id == keep)
                continue;
            ErrorStringWithID(Format("A loaded level carried a second %s; it is destroyed and the running one is kept.", SlotClassName(slot).c_str()), id);
            DestroyObjectImmediately(Object::IDToPointer(id));
        }
    }

    // The first check left null in each global slot that had none or several managers. This second
    // one fills those slots with the managers that remain, and reports what is still wrong.
    const std::string report = CheckGlobalManagers();
    if (!report.empty())
        ErrorString(Format("The global managers are not in order after a level load:%s", report.c_str()));
}

// Built-in script asset whose behaviours take part in lightmap shifting.
int GetTerrainScriptInstanceID()
{
    Object* script = GetBuiltinResourceManager().GetResource(kMonoScriptClassID, "Terrain");
    // 0 stands for "no terrain script", and ShiftLightmapIndices then leaves script behaviours
    // alone.
    return script != nullptr ? script->GetInstanceID() : 0;
}

// Used when a level replaced another one, after unused assets are gone. Render textures are
// released before the device state is invalidated, and queued renderer updates are applied before
// the delayed calls run, since those calls may already look at the new scene.
void ResetAfterLevelLoad()
{
    TextMeshGenerator2::Clear();
    RenderTexture::ReleaseAllRenderTextures();
    if (gGfxDevice != nullptr)
        gGfxDevice->InvalidateState();
    // The collection covers the oldest generation, so script objects left from the previous level
    // can go; without a running script runtime there is nothing to collect.
    if (IsMonoRuntimeInitialized())
        mono_gc_collect(mono_gc_max_generation());
    ParticleEmitter::UpdateAll();
    Renderer::ApplyAllQueuedSceneUpdates();
    RunAfterLevelLoadCalls();
}
} // namespace

// ---- Global managers ----

std::string PreloadGlobalManagers(const std::string& path)
{
    static const int kPreloadedSlots[] = { kPlayerSettingsManager, kInputManager, kBuildSettingsManager, kRenderManager, kQualitySettingsManager };
    ManagerTable& table = GetManagerTable();
    // Goes in the order of the list, not by slot number, and stops at the first failure: slots
    // filled before it stay filled, the failing slot is null and the later ones are not touched.
    for (int slot : kPreloadedSlots)
    {
        const int classID = table.classIDs[slot];
        if (classID == -1)
            continue;
        const int instanceID = GetPersistentManager().InstanceIDFromPathAndLocalID(path, slot + 1);
        Object* object = ResolveInstanceID(instanceID);
        // Only a manager of the slot's class may enter the table.
        const bool fits = object != nullptr && object->IsDerivedFrom(classID) && object->IsDerivedFrom(GameManager::GetClassIDStatic());
        // The cast relies on both class tests above; a plain object in this slot would later be
        // used as a manager.
        table.managers[slot] = fits ? static_cast<GameManager*>(object) : nullptr;
        if (!fits)
        {
            // What was read in its place (another file's object, when data
            // files are mixed up) has no owner once refused: it goes, and
            // its file stays as it is (the object is no longer persistent
            // when it is deleted, so the file does not count it destroyed).
            if (object != nullptr)
            {
                object->SetIsPersistent(false);
                DeleteObjectLowLevel(object);
            }
            return Format("Could not preload global game manager #%i", slot);
        }
    }
    return std::string();
}

void PreloadScriptManager(const std::string& path)
{
    ManagerTable& table = GetManagerTable();
    const int classID = table.classIDs[kMonoManager];
    if (classID == -1)
        return;
    // What PlayerLoadGlobalManagers would load for the slot, or nothing: a
    // slot it fills with a default (or refuses) is left to it.
    PersistentManager& persistentManager = GetPersistentManager();
    // Asks the file for the class only, so an unsuitable record is turned down before anything is
    // loaded.
    const int storedClassID = persistentManager.GetClassIDOfLocalID(path, kMonoManager + 1);
    if (storedClassID == -1 || !Object::IsDerivedFromClassID(storedClassID, classID))
        return;
    Object* object = ResolveInstanceID(persistentManager.InstanceIDFromPathAndLocalID(path, kMonoManager + 1));
    // On failure the slot keeps what it had and nothing is reported, since
    // PlayerLoadGlobalManagers goes through the same slot again.
    if (object != nullptr && object->IsDerivedFrom(classID))
        table.managers[kMonoManager] = static_cast<GameManager*>(object);
}

std::string PlayerLoadGlobalManagers(const std::string& path)
{
    PersistentManager& persistentManager = GetPersistentManager();
    ManagerTable& table = GetManagerTable();
    // Slots that the preload calls filled are visited again, with the same path and local ID as
    // before.
    for (int slot = 0; slot < kFirstGlobalManagerCount; ++slot)
    {
        const int classID = table.classIDs[slot];
        if (classID == -1)
        {
            table.managers[slot] = nullptr;
            continue;
        }
        const int storedClassID = persistentManager.GetClassIDOfLocalID(path, slot + 1);
        // Two tests decide the outcome. No record, or one that is no global manager, gives a
        // default and start-up goes on. A global manager of the wrong class for the slot, or one
        // that fails to load, ends the loading with an error.
        if (storedClassID != -1 && Object::IsDerivedFromClassID(storedClassID, GlobalGameManager::GetClassIDStatic()))
        {
            Object* object = ResolveInstanceID(persistentManager.InstanceIDFromPathAndLocalID(path, slot + 1));
            if (object == nullptr || !object->IsDerivedFrom(classID))
                return Format("Could not load global game manager #%i\n", slot);
            table.managers[slot] = static_cast<GameManager*>(object);
        }
        else
        {
            ReportUnreadableGlobalManager(path, slot);
            table.managers[slot] = CreateDefaultGameManager(classID);
        }
    }

    // Rebuilds the table from the live objects, so a manager that exists twice is caught even
    // though each slot was filled once above.
    const std::string report = CheckGlobalManagers();
    if (!report.empty())
        return Format("PlayerLoadGlobalManagers: %s\n", report.c_str());
    // Reached only on success; each error return above leaves the counters as they were.
    persistentManager.ResetInstanceIDCounters();
    return std::string();
}

std::string CheckGlobalManagers()
{
    std::vector<Object*> managers;
    // Collected once for all slots. Nothing is created or destroyed in the loop, so the pointers
    // stay valid throughout.
    Object::FindAllDerivedObjects(GameManager::GetClassIDStatic(), &managers);

    ManagerTable& table = GetManagerTable();
    std::string report;
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        // Cleared before the class test, so a slot without a registered class, or with none or
        // several managers, ends up null.
        table.managers[slot] = nullptr;
        const int classID = table.classIDs[slot];
        if (classID == -1)
            continue;
        GameManager* found = nullptr;
        int count = 0;
        for (Object* manager : managers)
        {
            // A manager of a derived class counts for the slot. ResolveLevelGameManagers is
            // stricter and matches the exact class.
            if (!manager->IsDerivedFrom(classID))
                continue;
            ++count;
            found = static_cast<GameManager*>(manager);
        }
        // With two live managers the slot stays null and, if it is a global one, the report gains
        // " Too many instances of " and the class name. Each entry starts with a space, so entries
        // can be joined and appended to a message as they are.
        if (count == 1)
            table.managers[slot] = found;
        else if (slot < kFirstGlobalManagerCount)
            report += (count == 0 ? " Missing " : " Too many instances of ") + SlotClassName(slot);
    }
    return report;
}

GameManager* CreateDefaultGameManager(int classID)
{
    // Refused before anything is produced, so a wrong class leaves no stray object behind.
    if (!Object::IsDerivedFromClassID(classID, GameManager::GetClassIDStatic()))
        return nullptr;
    Object* object = Object::Produce(classID);
    if (object == nullptr)
        return nullptr;
    // Defaults come before Awake, which would otherwise work on unset values. Entering the result
    // in the table is up to the caller.
    object->SetDefaults();
    object->Awake(kAwakeDefault);
    object->SetName(Object::ClassIDToString(classID).c_str());
    return static_cast<GameManager*>(object);
}

// ---- Levels ----

void ResolveLevelGameManagers(const std::vector<int>& managerIDs)
{
    // Done before the live managers are collected below, so those brought in here are among them.
    // A failure is only logged, and the slot concerned can still receive a default manager.
    for (int instanceID : managerIDs)
    {
        Object* manager = ResolveInstanceID(instanceID);
        if (manager == nullptr || !manager->IsDerivedFrom(GameManager::GetClassIDStatic()))
            ErrorString("manager == NULL");
    }

    std::map<int, std::vector<GameManager*>> byClass;
    std::vector<Object*> managers;
    Object::FindAllDerivedObjects(GameManager::GetClassIDStatic(), &managers);
    // Grouped by exact class, so a manager of a derived class does not fill the slot of its base
    // class.
    for (Object* manager : managers)
        byClass[manager->GetClassIDVirtual()].push_back(static_cast<GameManager*>(manager));

    ManagerTable& table = GetManagerTable();
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        // Only compared with the live managers below and never followed, so it may point to a
        // manager that the caller has already destroyed.
        GameManager* previous = table.managers[slot];
        table.managers[slot] = nullptr;
        const int classID = table.classIDs[slot];
        if (classID == -1)
            continue;
        std::map<int, std::vector<GameManager*>>::const_iterator found = byClass.find(classID);
        if (found == byClass.end() || found->second.empty())
        {
            // This covers global slots as well as level slots, so after the loop a null slot means
            // an unregistered class or one that could not be produced.
            table.managers[slot] = CreateDefaultGameManager(classID);
            continue;
        }
        const std::vector<GameManager*>& ofClass = found->second;
        if (ofClass.size() == 1)
        {
            table.managers[slot] = ofClass.front();
            continue;
        }
        // The surplus managers are not destroyed here; for global slots KeepRunningGlobalManagers
        // does that later.
        ErrorString("Multiple managers are loaded of type: " + SlotClassName(slot));
        const bool keepPrevious = std::find(ofClass.begin(), ofClass.end(), previous) != ofClass.end();
        table.managers[slot] = keepPrevious ? previous : ofClass.front();
    }
}

std::vector<int> CollectSceneObjectIDs()
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    std::vector<int> ids;
    for (Object* gameObject : gameObjects)
    {
        // Objects that belong to a file are not part of the scene, and those marked to survive
        // must outlive the level.
        if (!gameObject->IsPersistent() && !IsMarkedDontSave(*gameObject))
            ids.push_back(gameObject->GetInstanceID());
    }
    return ids;
}

std::vector<int> CollectLevelManagerIDs()
{
    std::vector<int> ids;
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        GameManager* manager = GetManagerFromTableOrNull(slot);
        // Picked by class and not by slot number, so a global manager is not listed wherever it
        // sits.
        if (manager != nullptr && manager->IsDerivedFrom(LevelGameManager::GetClassIDStatic()))
            ids.push_back(manager->GetInstanceID());
    }
    return ids;
}

void DestroyLevelObjects()
{
    // The culler is flushed while the renderers still exist, before any of them is destroyed
    // below.
    Culler::FlushAll();
    DestroyLiveObjects(CollectSceneObjectIDs());
    // Level managers go after the game objects, so they are still alive while the objects are torn
    // down.
    DestroyLiveObjects(CollectLevelManagerIDs());
    // Physics is a global manager and is not in either list above, so it is still there to be
    // told.
    if (GameManager* physics = GetTablePhysicsManagerPtr())
        physics->AfterSceneObjectsDestroyed();
}

void FinishLevelReplace(const std::string& levelPath, const std::vector<int>& managerIDs)
{
    PersistentManager& persistentManager = GetPersistentManager();
    ResolveLevelGameManagers(managerIDs);
    // Whatever the loading thread read must be integrated before the stream it came from is
    // closed.
    persistentManager.IntegrateAllThreadedObjects();
    if (!persistentManager.IsFileInLoadedSet(levelPath))
        persistentManager.UnloadStream(levelPath);
    // Comes after the integration, because a global manager carried by the level may only become a
    // live object there.
    KeepRunningGlobalManagers();
    // Runs once the new level is in place, so assets that both levels use are in use again and are
    // not dropped and reloaded.
    UnloadUnusedAssets();
    ResetAfterLevelLoad();
}

void FinishLevelLoad(const std::string& levelPath, const std::vector<int>& managerIDs)
{
    PersistentManager& persistentManager = GetPersistentManager();
    // Start-up made default level managers. If they were still alive, ResolveLevelGameManagers
    // would find two of a class and prefer the one already in the slot, which is the default and
    // not the level's own.
    DestroyLiveObjects(CollectLevelManagerIDs());
    ResolveLevelGameManagers(managerIDs);
    persistentManager.IntegrateAllThreadedObjects();
    // "mainData" is left to the next test, so it is closed only once when it is also the level
    // file.
    if (levelPath != "mainData" && !persistentManager.IsFileInLoadedSet(levelPath))
        persistentManager.UnloadStream(levelPath);
    if (!persistentManager.IsFileInLoadedSet("mainData"))
        persistentManager.UnloadStream("mainData");
    KeepRunningGlobalManagers();
    // The fuller ResetAfterLevelLoad is left out, since no earlier level has to be cleaned up
    // after.
    RunAfterLevelLoadCalls();
}

void ReleaseLevelFile(const std::string& levelPath, const std::vector<int>& levelObjectIDs)
{
    // Comes before KeepRunningGlobalManagers: the check in there leaves a level slot empty when
    // its class has two live managers, and the merge has destroyed the level's extra
    // LightmapSettings by then.
    MergeAdditiveLightmaps(levelObjectIDs);
    KeepRunningGlobalManagers();
    PersistentManager& persistentManager = GetPersistentManager();
    if (!persistentManager.IsFileInLoadedSet(levelPath))
        persistentManager.UnloadStream(levelPath);
}

void MergeAdditiveLightmaps(const std::vector<int>& levelObjectIDs)
{
    LightmapSettings* loaded = nullptr;
    for (int instanceID : levelObjectIDs)
    {
        // Resolving may load the object, unlike the plain lookup in ShiftLightmapIndices. The
        // first settings object found is used and the search ends.
        Object* object = ResolveInstanceID(instanceID);
        if (object != nullptr && object->IsDerivedFrom(LightmapSettings::GetClassIDStatic()))
        {
            loaded = static_cast<LightmapSettings*>(object);
            break;
        }
    }
    if (loaded == nullptr)
        return;
    if (!loaded->GetLightmaps().empty())
    {
        // Must run before the append, because the shift is the scene's current lightmap count.
        // With 3 lightmaps in the scene and 2 in the level, indices 0 and 1 become 3 and 4, just
        // where the append then puts the level's two. After the append the count would be 5 and
        // the indices would point past the end.
        ShiftLightmapIndices(levelObjectIDs);
        LightmapSettings* scene = GetLightmapSettings();
        if (scene != nullptr && scene != loaded)
            scene->AppendLightmaps(loaded->GetLightmaps());
    }
    // If the level's settings are the ones in use, they stay alive.
    if (loaded != GetLightmapSettings())
        DestroyObjectImmediately(loaded);
}

void ShiftLightmapIndices(const std::vector<int>& objectIDs)
{
    LightmapSettings* scene = GetLightmapSettings();
    // With no scene settings or no lightmaps the shift is 0 and the level's indices are already
    // right.
    const int shift = scene != nullptr ? static_cast<int>(scene->GetLightmaps().size()) : 0;
    if (shift == 0)
        return;
    const int terrainScript = GetTerrainScriptInstanceID();
    const ScriptComponentHooks* scriptHooks = GetScriptComponentHooks();

    for (int instanceID : objectIDs)
    {
        // An ID without a live object is skipped, since loading an object here just to shift its
        // index would bring it back.
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr)
            continue;
        if (object->IsDerivedFrom(Renderer::GetClassIDStatic()))
        {
            Renderer& renderer = *static_cast<Renderer*>(object);
            // A renderer without a lightmap holds a marker and not a real index; adding to it
            // would turn the marker into some other value.
            if (!renderer.IsLightmapped())
                continue;
            const int index = renderer.GetLightmapIndex();
            const int shifted = index + shift;
            // 254 and 255 mean "no lightmap" and larger values do not fit:
            // such an index would silently lose the renderer its lightmap or
            // hand it another one.
            if (shifted >= LightmapSettings::kMaxLightmaps)
            {
                ErrorStringObject(Format("Lightmap index %d moved past the scene's %d lightmaps would be %d, beyond the last lightmap (%d); "
                                         "the renderer is left without a lightmap.",
                                         index, shift, shifted, LightmapSettings::kMaxLightmaps - 1),
                                  object);
                // Takes the renderer out of lightmapping, where keeping the old index would show
                // one of the scene's own lightmaps on it.
                renderer.SetLightmapIndex(-1);
                continue;
            }
            renderer.SetLightmapIndex(shifted);
        }
        else if (terrainScript != 0 && scriptHooks != nullptr && object->IsDerivedFrom(kMonoBehaviourClassID))
        {
            Object* script = scriptHooks->getBehaviourScript(*static_cast<Quarn::Component*>(object));
            // Only behaviours of the built-in terrain script are told; other scripts do not get
            // the message.
            if (script == nullptr || script->GetInstanceID() != terrainScript)
                continue;
            // The message carries the amount to add, not a finished index, as the terrain keeps
            // its index itself.
            MessageData data(shift, kMessageDataInt);
            SendObjectMessage(*object, kShiftLightmapIndex, data);
        }
    }
}

// ---- Shutdown ----

void DestroyAllObjects()
{
    // Each pass takes a new list and looks every ID up again, since a destroyed game object may
    // take others on the list with it.
    for (int id : EveryLiveObjectID())
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && object->IsDerivedFrom(Quarn::GameObject::GetClassIDStatic()) && !object->IsPersistent() && !IsMarkedDontSave(*object))
            DestroyObjectImmediately(object);
    }
    for (int id : EveryLiveObjectID())
    {
        Object* object = Object::IDToPointer(id);
        // The mark no longer protects an object here, so game objects that outlived level changes
        // go too. Persistent ones wait for the deletion passes below.
        if (object != nullptr && object->IsDerivedFrom(Quarn::GameObject::GetClassIDStatic()) && !object->IsPersistent())
            DestroyObjectImmediately(object);
    }

    Renderer::DestroyIdentityTransform();
    // The persistent manager's file lock comes before the object-creation
    // lock (the loader reads objects, and makes them, under the file lock),
    // so the managers leave their files before the creation lock is taken
    // for the deletions below, never while it is held.
    ManagerTable& table = GetManagerTable();
    if (PersistentManager* persistentManager = GetPersistentManagerPtr())
    {
        // Stops at slot 1, as the deletion loop below does; the manager in slot 0 is left to the
        // final sweep.
        for (int slot = kManagerCount - 1; slot >= 1; --slot)
        {
            if (GameManager* manager = table.managers[slot])
                persistentManager->MakeObjectUnpersistent(manager->GetInstanceID(), 0);
        }
    }
    // Held until the function returns, so it covers all the deletions that follow.
    ObjectCreationLock lock;
    TextMeshGenerator2::Clear();
    if (RenderBufferManager* renderBuffers = GetRenderBufferManager())
        renderBuffers->ReleaseAll();
    Matscript::Pass::ForgetGrabTexture();

    for (int id : EveryLiveObjectID())
    {
        Object* object = Object::IDToPointer(id);
        // Objects that belong to files are no longer spared; only managers and marked objects are
        // left for later.
        if (object != nullptr && !object->IsDerivedFrom(GameManager::GetClassIDStatic()) && !IsMarkedDontSave(*object))
            DeleteObjectInternal(object);
    }
    for (int id : EveryLiveObjectID())
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && !object->IsDerivedFrom(GameManager::GetClassIDStatic()))
            DeleteObjectInternal(object);
    }

    // Managers go after the other objects, which may still need them while being deleted. Going
    // down from the highest slot removes the level managers before the global ones.
    for (int slot = kManagerCount - 1; slot >= 1; --slot)
    {
        GameManager* manager = table.managers[slot];
        if (manager == nullptr)
            continue;
        DeleteObjectInternal(manager);
        // Cleared right after the deletion, so later deletions that look in the table find null
        // and not a deleted manager.
        table.managers[slot] = nullptr;
    }
    // Takes what no earlier pass did, such as the manager in slot 0 and managers that were never
    // in the table.
    for (int id : EveryLiveObjectID())
        DeleteObjectInternal(Object::IDToPointer(id));

    // Stopped last, when the physics objects and their manager are already gone.
    StopPhysicsWorkerThread();
}
