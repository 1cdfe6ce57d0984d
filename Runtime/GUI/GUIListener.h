#pragma once

// What the GUI manager calls on the listeners in its list, the script
// behaviours whose script has a GUI method: what it reads to plan an event
// pass, and each one's turn in the pass. A listener keeps its own list node,
// joins with GUIManager::AddGUIBehaviour and leaves by unlinking the node
// (also when it is destroyed), telling the manager (ForgetGUIBehaviour).
// Main thread.

#include <mono/metadata/object.h>

struct GUIEvent;

class GUIListener
{
public:
    // How far the managed side got with a listener's GUI pass made in one
    // call; it matches GUIUtility's constants.
    enum GUIPassStage
    {
        kGUIPassUnbound = 0,
        kGUIPassBeginThrew = 1,
        kGUIPassMethodThrew = 2,
        kGUIPassEndThrew = 3,
        kGUIPassDone = 4,
    };

    // The instance ID of the object that listens: the manager checks
    // through it, after each call into scripts, that the object still lives.
    virtual int GetGUIInstanceID() const = 0;
    // Whether the listener's pass takes part in the layout.
    virtual bool GetUseGUILayout() const = 0;
    // The managed GUI's number for the listener's bound pass, which a batch
    // may run in place of DoGUI (GUIScriptHooks, GUIManager.h); 0 when DoGUI
    // must run it.
    virtual int GetGUIBatchSlot() const = 0;
    // The listener's GUI pass for one event. Whether the event was used.
    // The call may destroy the listener.
    virtual bool DoGUI(GUIEvent& event, int useLayout, int endLayout, int doWindows, int skinMode) = 0;
    // Finishes the work of a pass the managed batch stopped at reached with
    // thrown, on managedEvent; only for a pass stopped at its begin (the GUI
    // method may have destroyed its listener before a later stage threw:
    // FinishThrownGUIPass, Runtime/Mono/GUIScriptCalls.h). Whether the event
    // was used.
    virtual bool FinishGUIPass(GUIEvent& event, MonoObject* managedEvent, int reached, MonoObject* thrown, int skinMode, int useLayout,
                               int endLayout, int doWindows) = 0;

protected:
    ~GUIListener() = default;
};
