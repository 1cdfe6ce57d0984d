/*
 * Carries GUI event passes from the native GUI manager into the managed GUI through a table of
 * hooks. A single event crosses as a managed copy whose data is read back in place. A run of bound
 * passes crosses as one record, whose final state tells RunBatch where and why the run stopped.
 * Slot numbers for bound passes go from acquired to released to free, and a released number
 * becomes free only after a batch has cleared the released list. A reset starts a new generation,
 * which voids the older numbers.
 */
#include "Runtime/Mono/GUIScriptCalls.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/IDList.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
const CommonScriptingClasses* GetCommon()
{
    MonoManager* mono = GetMonoManagerPtr();
    return mono != nullptr ? &mono->GetCommonClasses() : nullptr;
}

// The part of an event the managed Event mirrors: everything before the
// command name, which stays native.
size_t MirroredEventBytes(const GUIEvent& event)
{
    // Offset of keyCode plus its size, so a field placed before keyCode in GUIEvent is copied too
    // and must exist in the managed layout.
    return static_cast<size_t>(reinterpret_cast<const char*>(&event.keyCode) - reinterpret_cast<const char*>(&event)) + sizeof(event.keyCode);
}

// The batch as GUIUtility.BatchRecord has it.
struct GUIBatchRecord
{
    GUIWalkEntry* entries;
    const GUIEvent* passEvent;
    const GUIEvent* clippedEvent;
    const unsigned* clipChanges;
    int32_t* depth;
    GUIListener** currentBehaviour;
    const int32_t* released;
    int32_t releasedCount;
    int32_t count;
    int32_t next;
    int32_t stage;
    int32_t passSerial;
    // The clip stack's Begin on clippedEvent.
    int32_t clipSerial;
    // Whether a pass that left the clip state alone may leave it to the next.
    int32_t clipKept;
    int32_t padding;
};
typedef MonoObject* (*GUIBatchEntry)(GUIBatchRecord* record, MonoObject** thrown, MonoException** exception);
// The managed side reads both records in place, in GUIUtility's layouts.
static_assert(sizeof(GUIWalkEntry) == 32 && offsetof(GUIWalkEntry, behaviour) == 16, "GUIUtility.BatchEntry's layout");
// With 8-byte pointers, seven pointers take 56 bytes, which puts releasedCount at 56; eight 32-bit
// fields, padding included, bring the total to 88.
static_assert(sizeof(GUIBatchRecord) == 88 && offsetof(GUIBatchRecord, releasedCount) == 56, "GUIUtility.BatchRecord's layout");

std::vector<int32_t> gFreeBatchSlots;
// Given back, but the managed side may still hold their lists.
std::vector<int32_t> gReleasedBatchSlots;
// Numbers start at 1 because slot 0 marks an entry without a bound pass.
int32_t gNextBatchSlot = 1;

// Works on a managed copy of the event: the native event keeps its fields, and the caller learns
// only whether the windows used it.
bool DoWindows(GUIEvent& event)
{
    const CommonScriptingClasses* common = GetCommon();
    MonoObject* managedEvent = GUIEventToScriptObject(event);
    if (common == nullptr || managedEvent == nullptr)
        return false;
    MonoObject* windows = GetGUIGlobalState().windowsIDListHandle != 0 ? mono_gchandle_get_target(GetGUIGlobalState().windowsIDListHandle) : nullptr;
    if (common->beginGUI != nullptr)
    {
        // Mono takes value-type arguments by address, hence the locals; object arguments such as
        // managedEvent are passed as the pointer itself.
        int skinMode = 0;
        int instanceID = 0;
        MonoBoolean layout = 1;
        void* args[] = { managedEvent, &skinMode, &instanceID, &layout, windows };
        CallStaticScriptMethod(common->beginGUI, args);
    }
    if (common->beginWindows != nullptr)
    {
        int skinMode = 0;
        int last = 0;
        void* args[] = { managedEvent, &skinMode, windows, &last };
        CallStaticScriptMethod(common->beginWindows, args);
    }
    return GUIEventOf(managedEvent)->type == GUIEvent::kUsed;
}

void BeginTabControlSearch()
{
    const CommonScriptingClasses* common = GetCommon();
    if (common != nullptr && common->beginTabControlSearch != nullptr)
        CallStaticScriptMethod(common->beginTabControlSearch, nullptr);
}

void EndTabControlSearch(int direction)
{
    const CommonScriptingClasses* common = GetCommon();
    if (common != nullptr && common->endTabControlSearch != nullptr)
    {
        void* args[] = { &direction };
        CallStaticScriptMethod(common->endTabControlSearch, args);
    }
}

void ReleaseKeyboardControl()
{
    const CommonScriptingClasses* common = GetCommon();
    if (common != nullptr && common->internalSetKeyboardControl != nullptr)
    {
        int none = 0;
        void* args[] = { &none };
        CallStaticScriptMethod(common->internalSetKeyboardControl, args);
    }
}

bool CanRunBatches()
{
    MonoManager* mono = GetMonoManagerPtr();
    return mono != nullptr && mono->HasGUIBatchEntry();
}

// Returns the index of the first entry not dealt with, or entries.size() when the run is complete.
// The manager is dereferenced unchecked, so CanRunBatches must have returned true beforehand.
size_t RunBatch(std::vector<GUIWalkEntry>& entries, size_t index, GUIEvent& event, int& depth, GUIListener*& currentBehaviour, int passSerial)
{
    MonoManager& mono = *GetMonoManagerPtr();
    // Cleared by the managed side before any pass runs; numbers given back
    // meanwhile wait for the next batch.
    std::vector<int32_t> released;
    // After the swap, numbers released by scripts during the batch go into the emptied global
    // list, so the array the record points to cannot move or grow.
    released.swap(gReleasedBatchSlots);
    // The clip stack begins here for the batch's first turn, as for a
    // single pass; the turns after it begin again from this copy.
    GUIEvent clipped(event);
    GUIClip::Begin(clipped, event.type);
    GUIBatchRecord record { entries.data(),
                            &event,
                            &clipped,
                            GUIClip::GetChangeCounter(),
                            &depth,
                            &currentBehaviour,
                            released.data(),
                            static_cast<int32_t>(released.size()),
                            static_cast<int32_t>(entries.size()),
                            static_cast<int32_t>(index),
                            0,
                            passSerial,
                            static_cast<int32_t>(GUIClip::GetBeginSerial()),
                            GUIClip::RestartChangesNothing(event.type) ? 1 : 0,
                            0 };
    // thrown receives an exception from one behaviour's pass; failed receives one that escaped the
    // batch entry itself.
    MonoObject* thrown = nullptr;
    MonoException* failed = nullptr;
    MonoObject* managedEvent = reinterpret_cast<GUIBatchEntry>(mono.GetGUIBatchEntry())(&record, &thrown, &failed);
    // A zero count means the managed side has forgotten these numbers, so they can be handed out
    // again. Otherwise they rejoin the released list and are offered to the next batch.
    if (record.releasedCount == 0)
        gFreeBatchSlots.insert(gFreeBatchSlots.end(), released.begin(), released.end());
    else
        gReleasedBatchSlots.insert(gReleasedBatchSlots.end(), released.begin(), released.end());
    // Hands the vector's storage back to the global list, so later releases need not allocate
    // again.
    if (gReleasedBatchSlots.empty() && released.capacity() != 0)
    {
        released.clear();
        gReleasedBatchSlots.swap(released);
    }
    if (failed != nullptr)
    {
        // Only the runtime itself throws past the batch's own handlers: the
        // turns left take DoGUI.
        LogScriptException(reinterpret_cast<MonoObject*>(failed));
        for (size_t i = index; i < entries.size(); ++i)
            entries[i].slot = 0;
        // Same index as on entry: with their slots now 0, the entries from here on are not tried
        // as a batch again.
        return index;
    }
    // The entry at which the managed side stopped. With 5 entries and a throw at entry 3, that
    // pass is finished here and 4 is returned, so the walk resumes after it.
    const size_t stopped = static_cast<size_t>(record.next);
    if (stopped >= entries.size())
        return entries.size();
    GUIWalkEntry& entry = entries[stopped];
    if (record.stage == GUIListener::kGUIPassUnbound)
    {
        // Its list is not bound (any more): DoGUI binds it again.
        entry.slot = 0;
        return stopped;
    }
    // The GUI method may have destroyed its own behaviour before it threw.
    if (record.stage != GUIListener::kGUIPassBeginThrew)
        FinishThrownGUIPass(managedEvent, record.stage, thrown, entry.instanceID);
    else if (Object::IDToPointer(entry.instanceID) != nullptr)
        entry.behaviour->FinishGUIPass(event, managedEvent, record.stage, thrown, 0, 0, 0, 0);
    else
        LogScriptException(thrown);
    return stopped + 1;
}

const GUIScriptHooks kGUIScriptHooks = { &DoWindows, &BeginTabControlSearch, &EndTabControlSearch, &ReleaseKeyboardControl, &CanRunBatches, &RunBatch };
} // namespace

void InstallGUIScriptHooks()
{
    SetGUIScriptHooks(&kGUIScriptHooks);
}

uint32_t gGUIBatchSlotGeneration = 1;

// Reuses the most recently freed number, else takes a new one: with nothing free after a reset,
// the first two calls give 1 and 2.
int32_t AcquireGUIBatchSlot(uint32_t& generation)
{
    generation = gGUIBatchSlotGeneration;
    if (gFreeBatchSlots.empty())
        return gNextBatchSlot++;
    const int32_t slot = gFreeBatchSlots.back();
    gFreeBatchSlots.pop_back();
    return slot;
}

void ReleaseGUIBatchSlot(int32_t slot, uint32_t generation)
{
    // Drops slot 0 and numbers from before a reset. Slot 3 of generation 1, given back in
    // generation 2, would otherwise be handed out while a new owner of 3 still holds it.
    if (slot > 0 && generation == gGUIBatchSlotGeneration)
        gReleasedBatchSlots.push_back(slot);
}

void ResetGUIBatchSlots()
{
    gFreeBatchSlots.clear();
    gReleasedBatchSlots.clear();
    gNextBatchSlot = 1;
    ++gGUIBatchSlotGeneration;
}

MonoObject* GUIEventToScriptObject(const GUIEvent& event)
{
    MonoManager* mono = GetMonoManagerPtr();
    MonoVTable* vtable = mono != nullptr ? mono->GetGUIEventVTable() : nullptr;
    MonoObject* managed = vtable != nullptr ? mono_object_new_specific(vtable) : nullptr;
    // The fields start right after the MonoObject header, in the same order as in GUIEvent. The
    // result is null when there is no manager or no Event vtable.
    if (managed != nullptr)
        std::memcpy(reinterpret_cast<char*>(managed) + sizeof(MonoObject), &event, MirroredEventBytes(event));
    return managed;
}

GUIEvent* GUIEventOf(MonoObject* managedEvent)
{
    // Only the fields up to keyCode exist behind this pointer; reading the command name through it
    // would run past the managed object.
    return managedEvent != nullptr ? reinterpret_cast<GUIEvent*>(reinterpret_cast<char*>(managedEvent) + sizeof(MonoObject)) : nullptr;
}

bool FinishThrownGUIPass(MonoObject* managedEvent, int reached, MonoObject* thrown, int instanceID)
{
    if (reached == GUIListener::kGUIPassMethodThrew)
    {
        void* args[] = { thrown };
        MonoObject* swallowed = CallStaticEngineMethod("GUIUtility", "EndGUIFromException", args);
        // No result counts as not swallowed. The exception is then logged and false returned,
        // whatever the event's type has become.
        if (swallowed == nullptr || !*static_cast<MonoBoolean*>(mono_object_unbox(swallowed)))
        {
            LogScriptException(thrown, instanceID);
            return false;
        }
    }
    else
        LogScriptException(thrown);
    return GUIEventOf(managedEvent)->type == GUIEvent::kUsed;
}
