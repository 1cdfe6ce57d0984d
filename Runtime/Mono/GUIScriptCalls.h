#pragma once

// The managed GUI's side of the GUI manager's passes: the managed Event made
// from a native one, a behaviour's pass that threw finished, the numbers of
// the behaviours' bound passes, and the table through which the GUI manager,
// which sits below the scripting bridge, asks for the in-game windows, the
// tab search, the keyboard control and runs of bound passes in one call
// (GUIScriptHooks, Runtime/GUI/GUIManager.h). Main thread.

#include "Runtime/GUI/GUIEvent.h"

#include <mono/metadata/object.h>

#include <cstdint>

// Start of the managed runtime (InitializeMonoRuntime): the GUI manager asks
// the managed GUI through GUIScriptHooks from now on, until the runtime ends.
void InstallGUIScriptHooks();

// The managed GUI's numbers for behaviours' bound passes (GUIWalkEntry's
// slot), for the domain loaded: a number is made with the generation it
// belongs to, and given back when the behaviour's control-ID list goes. The
// managed side forgets given-back numbers at its next batch, after which they
// are handed out again. A new domain forgets every number.
std::int32_t AcquireGUIBatchSlot(std::uint32_t& generation);
void ReleaseGUIBatchSlot(std::int32_t slot, std::uint32_t generation);
void ResetGUIBatchSlots();
// Asked for every behaviour of every event pass.
extern std::uint32_t gGUIBatchSlotGeneration;
inline std::uint32_t GetGUIBatchSlotGeneration()
{
    return gGUIBatchSlotGeneration;
}

// A new managed Event holding a copy of event's fields (not its command
// name); null without the managed class. GUIEventOf gives the native view of
// a managed Event's data, read and written in place.
MonoObject* GUIEventToScriptObject(const GUIEvent& event);
GUIEvent* GUIEventOf(MonoObject* managedEvent);

// Finishes a behaviour's pass that threw in its GUI method or its end
// (reached, a GUIListener::GUIPassStage), on managedEvent: the managed GUI
// ends from the exception, which is logged (with instanceID when it threw in
// the GUI method) unless the GUI swallows it. Touches no behaviour, since the
// GUI method may have destroyed its own before it threw. Whether the event
// was used.
bool FinishThrownGUIPass(MonoObject* managedEvent, int reached, MonoObject* thrown, int instanceID);
