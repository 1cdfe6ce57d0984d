using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Leaves a GUI pass early: the engine ends the pass quietly when a GUI
    // method throws it (or an exception that wraps it).
    public class GUIExitException : Exception
    {
        public GUIExitException()
        {
        }
    }

    // How a control takes part in keyboard focus.
    public enum GUIFocusKind
    {
        // Buttons, toggles, labels, sliders.
        Plain = 0,
        // Text fields: reached with Tab.
        TabStop = 1,
        // Groups, scroll views, windows.
        NoFocus = 2,
    }

    // A control state object that wants to know when its control gains or
    // loses the keyboard.
    public interface GUIKeyboardFocusTarget
    {
        void FocusGained();
        void FocusLost();
    }

    // A named control: where it lives and its ID.
    internal sealed class ControlNameEntry
    {
        internal int windowID;
        internal int controlID;
        internal int scriptInstanceID;

        internal ControlNameEntry(int windowID, int controlID, int scriptInstanceID)
        {
            this.windowID = windowID;
            this.controlID = controlID;
            this.scriptInstanceID = scriptInstanceID;
        }
    }

    // The managed side of every GUI pass. The engine calls BeginGUI before a
    // behaviour's OnGUI and EndGUI after it (EndGUIFromException when it
    // threw), with the behaviour's control-ID list. Main thread.
    public sealed partial class GUIUtility
    {
        // A control that gives no position passes this; it is never recorded.
        internal static readonly Rect kNoPosition = new Rect(0, 0, 1, 1);

        internal static GUIScrollState s_KeyboardScrollView;
        internal static Hashtable s_TabStopPositions = new Hashtable();
        // 0 idle, 1 searching, 2 the keyboard control was seen, 3 its successor was seen.
        internal static int s_TabSearchState;
        internal static int s_FirstTabStop;
        internal static int s_TabStopBefore;
        internal static int s_TabStopAfter;
        internal static int s_LastTabStop;
        static IDList s_CurrentIDList;
        static int s_HotControl;
        static int s_KeyboardControl;
        static int s_SkinMode;
        static int s_InstanceID;
        static bool s_InsideGUIPass;

        // The control that owns the mouse; 0 for none.
        public static int hotControl
        {
            get { return s_HotControl; }
            set { s_HotControl = value; }
        }

        // The control that owns the keyboard; 0 for none. The state objects
        // of the old and the new control hear of the change.
        public static int keyboardControl
        {
            get { return s_KeyboardControl; }
            set
            {
                GUIKeyboardFocusTarget old = PeekControlState(typeof(GUIKeyboardFocusTarget), s_KeyboardControl) as GUIKeyboardFocusTarget;
                if (old != null)
                    old.FocusLost();
                s_KeyboardControl = value;
                SetKeyboardScriptInstanceID(s_InstanceID);
                GUIKeyboardFocusTarget target = PeekControlState(typeof(GUIKeyboardFocusTarget), value) as GUIKeyboardFocusTarget;
                if (target != null)
                    target.FocusGained();
            }
        }

        // Whether the GUI used the mouse in this frame.
        public static bool mouseUsed
        {
            get { return GetMouseUsed(); }
            set { SetMouseUsed(value); }
        }

        internal static IDList currentIDList
        {
            get { return s_CurrentIDList; }
        }

        public static int CurrentScriptInstanceID()
        {
            return s_InstanceID;
        }

        // Controls exist only inside a behaviour's GUI method.
        public static void CheckInsideGUIPass()
        {
            if (!s_InsideGUIPass)
                throw new ArgumentException("You can only call GUI functions from inside OnGUI.");
        }

        // Leaves the running GUI pass at once.
        public static void ExitGUI()
        {
            throw new GUIExitException();
        }

        public static int GetControlID(GUIFocusKind focus)
        {
            return GetControlID(0, focus, kNoPosition);
        }

        public static int GetControlID(int hint, GUIFocusKind focus)
        {
            return GetControlID(hint, focus, kNoPosition);
        }

        public static int GetControlID(GUIControlContent content, GUIFocusKind focus)
        {
            return GetControlID(content.GetHashCode(), focus, kNoPosition);
        }

        public static int GetControlID(GUIFocusKind focus, Rect position)
        {
            return GetControlID(0, focus, position);
        }

        public static int GetControlID(GUIControlContent content, GUIFocusKind focus, Rect position)
        {
            return GetControlID(content.GetHashCode(), focus, position);
        }

        // The next control ID of the running pass: the same hints in the same
        // order get the same IDs every pass.
        public static int GetControlID(int hint, GUIFocusKind focus, Rect position)
        {
            return s_CurrentIDList.GetNextControlID(hint, focus, position);
        }

        // The state object of type for the control, made on first use.
        public static object FetchControlState(Type type, int id)
        {
            object state = IDList.s_StateObjects[id];
            if (state != null && state.GetType() == type)
                return state;
            state = Activator.CreateInstance(type);
            IDList.s_StateObjects[id] = state;
            return state;
        }

        // The state object of the control when it is a type; else null.
        public static object PeekControlState(Type type, int id)
        {
            object state = IDList.s_StateObjects[id];
            return state != null && type.IsInstanceOfType(state) ? state : null;
        }

        public static void SkipToControlID(int id)
        {
            s_CurrentIDList.SkipToControlID(id);
        }

        // The next control that takes an ID goes by this name.
        public static void NameNextControl(string name)
        {
            IDList.s_PendingName = name;
        }

        public static void FocusNamedControl(string name)
        {
            ControlNameEntry entry = IDList.s_NamedControls[name] as ControlNameEntry;
            if (entry == null || entry.controlID == s_KeyboardControl)
                return;
            keyboardControl = entry.controlID;
            GUI.FocusWindow(entry.windowID);
            SetKeyboardScriptInstanceID(entry.scriptInstanceID);
        }

        public static string FocusedControlName()
        {
            if (s_KeyboardControl < 0)
                return "";
            foreach (DictionaryEntry pair in IDList.s_NamedControls)
            {
                if (((ControlNameEntry)pair.Value).controlID == s_KeyboardControl)
                    return (string)pair.Key;
            }
            return "";
        }

        // Every pass of every behaviour starts from its mode's skin: the skin
        // found is kept while its engine object lives.
        static readonly GUISkin[] s_BuiltinSkins = new GUISkin[3];
        // The event pass in which each mode's skin was found missing (0 for
        // none): it stays missing for the rest of that pass, asked once per
        // event rather than once per behaviour.
        static readonly int[] s_SkinMissingInPass = new int[3];

        // Every behaviour's pass asks: the answer the pass already has is
        // found inline, the rest out of line. passSerial is the event pass's
        // number when the engine gave it, else 0 (then the engine is asked
        // when the skin is missing).
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        static GUISkin BuiltinSkinForMode(int skinMode, int passSerial)
        {
            if (skinMode >= 0 && skinMode < s_BuiltinSkins.Length)
            {
                GUISkin kept = s_BuiltinSkins[skinMode];
                if (Object.IsBound(kept))
                    return kept;
                if (passSerial != 0 && s_SkinMissingInPass[skinMode] == passSerial)
                    return null;
            }
            return FindBuiltinSkin(skinMode, passSerial);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static GUISkin BuiltinSkinForMode(int skinMode)
        {
            return BuiltinSkinForMode(skinMode, 0);
        }

        static GUISkin FindBuiltinSkin(int skinMode, int passSerial)
        {
            if (skinMode >= 0 && skinMode < s_BuiltinSkins.Length)
            {
                GUISkin kept = s_BuiltinSkins[skinMode];
                if (Object.IsBound(kept))
                    return kept;
                int pass = passSerial != 0 ? passSerial : Internal_GetPassSerial();
                if (pass != 0 && s_SkinMissingInPass[skinMode] == pass)
                    return null;
                kept = Internal_LoadSkin(skinMode, typeof(GUISkin)) as GUISkin;
                s_BuiltinSkins[skinMode] = kept;
                s_SkinMissingInPass[skinMode] = (object)kept == null ? pass : 0;
                return kept;
            }
            return Internal_LoadSkin(skinMode, typeof(GUISkin)) as GUISkin;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static GUISkin PassSkin()
        {
            return BuiltinSkinForMode(s_SkinMode, 0);
        }

        public static Vector2 GUIPointToScreen(Vector2 guiPoint)
        {
            return GUIClip.Unclip(guiPoint);
        }

        public static Vector2 ScreenPointToGUI(Vector2 screenPoint)
        {
            return GUIClip.Clip(screenPoint);
        }

        public static void RotateGUIAboutPoint(float angle, Vector2 pivotPoint)
        {
            TransformGUIAboutPoint(Quaternion.Euler(0, 0, angle), Vector3.one, pivotPoint);
        }

        public static void ScaleGUIAboutPoint(Vector2 scale, Vector2 pivotPoint)
        {
            TransformGUIAboutPoint(Quaternion.identity, new Vector3(scale.x, scale.y, 1), pivotPoint);
        }

        static void TransformGUIAboutPoint(Quaternion rotation, Vector3 scale, Vector2 pivotPoint)
        {
            Matrix4x4 m = GUI.matrix;
            GUI.matrix = Matrix4x4.identity;
            Vector2 p = GUIClip.Unclip(pivotPoint);
            Vector3 pivot = new Vector3(p.x, p.y, 0);
            GUI.matrix = Matrix4x4.TRS(pivot, rotation, scale) * Matrix4x4.TRS(-pivot, Quaternion.identity, Vector3.one) * m;
        }

        // ---- The pass, called by the engine by name ----

        internal static void BeginGUI(Event evt, int skinMode, int instanceID, bool useGUILayout, IDList ids)
        {
            s_InsideGUIPass = true;
            s_SkinMode = skinMode;
            s_InstanceID = instanceID;
            GUI.UsePassSkinWhenNeeded(skinMode, 0);
            Event.current = evt;
            GUI.ClearMouseTooltip();
            GUI.ResetState();
            GUIClip.Begin(evt, (int)evt.type);
            // A pass that threw may have left its scroll views open.
            if (GUI.scrollViewStack.Count != 0)
                GUI.scrollViewStack.Clear();
            // The type as controls see it is Layout exactly when the stored one is.
            UseIDList(ids, instanceID, false, evt.unfilteredType == EventType.Layout, true);
            if (useGUILayout)
                GUILayoutState.Begin(instanceID);
            GUI.changed = false;
        }

        internal static void EndGUI(bool useGUILayout, bool doWindows, IDList ids)
        {
            s_CurrentIDList = ids;
            try
            {
                Event evt = Event.current;
                if (useGUILayout && evt.type == EventType.Layout)
                    GUILayoutState.Layout();
                if (doWindows)
                    GUI.WindowPass(GetInGameWindowsIDList());
                UseIDList(ids, s_InstanceID, false, false, true);
                GUIClip.End((int)Event.current.type);
            }
            finally
            {
                // Internal_ExitGUI does nothing in the engine: only the pass
                // that ends through an exception still calls it.
                LeavePass();
            }
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        static void LeavePass()
        {
            Event.current = null;
            s_InsideGUIPass = false;
            s_CurrentIDList = null;
        }

        // How far RunGUIPass got. A pass that stopped at a throw is finished
        // by the engine with the separate calls, in the order they would
        // have run.
        const int kPassUnbound = 0;
        const int kPassBeginThrew = 1;
        const int kPassGUIThrew = 2;
        const int kPassEndThrew = 3;
        const int kPassDone = 4;

        // What the engine tells RunGUIPass beside the event, and what it is
        // told back: one native record, read and written in place.
        [StructLayout(LayoutKind.Sequential)]
        internal struct PassArguments
        {
            internal int skinMode;
            internal int instanceID;
            internal int passSerial;
            // How far the pass got.
            internal int stage;
            // For a pass that ran to the end: the event type as controls saw
            // it last, with which the engine ends the clip stack.
            internal int clipEndType;
            internal byte useGUILayout;
            internal byte endLayout;
            internal byte doWindows;
        }

        // The lists of the behaviours whose passes run in batches, under the
        // number the engine gave each (0 for none): native memory names a
        // list by its number, never by its address, which the collector may
        // move.
        static IDList[] s_BatchLists = new IDList[64];

        internal static bool BindGUIMethod(IDList ids, object target, Action method, int batchSlot, int instanceID)
        {
            ids.m_GUITarget = target;
            ids.m_BatchInstanceID = instanceID;
            ids.m_GUIMethod = method;
            if (ids.m_GUIMethod == null)
                return false;
            if (batchSlot > 0)
            {
                if (batchSlot >= s_BatchLists.Length)
                {
                    int length = s_BatchLists.Length * 2;
                    while (length <= batchSlot)
                        length *= 2;
                    Array.Resize(ref s_BatchLists, length);
                }
                s_BatchLists[batchSlot] = ids;
            }
            return true;
        }

        // A behaviour's turn in a batch, in the engine's record, read and
        // written in place.
        [StructLayout(LayoutKind.Sequential)]
        internal struct BatchEntry
        {
            internal int slot;
            internal int instanceID;
            // kBatchPending until its turn, then kBatchReached; the engine
            // clears it when the behaviour leaves the list before its turn.
            internal byte state;
            // A behaviour with the GUI layout is only passed over: it runs
            // in the layout passes.
            internal byte layout;
            internal short padding0;
            internal int padding1;
            // The engine's own, written back for the GUI's internal calls.
            internal IntPtr behaviour;
            internal IntPtr node;
        }

        const byte kBatchPending = 1;
        const byte kBatchReached = 2;

        // The batch as a whole: what the engine tells RunGUIBatch and where
        // the batch stopped.
        [StructLayout(LayoutKind.Sequential)]
        internal struct BatchRecord
        {
            internal IntPtr entries;
            // The event pass's own event; every behaviour gets a copy.
            internal IntPtr passEvent;
            // A copy of it that the engine has begun the clip stack on, for
            // the first turn and for those whose clip stack begins again
            // from where it was.
            internal IntPtr clippedEvent;
            // The clip stack's count of its changes.
            internal IntPtr clipChanges;
            // Where the engine keeps the depth and the running behaviour.
            internal IntPtr depth;
            internal IntPtr currentBehaviour;
            // Numbers the engine gave up since the last batch.
            internal IntPtr released;
            internal int releasedCount;
            internal int count;
            // In: the first entry to look at. Out: the entry the batch stopped
            // at, or count.
            internal int next;
            // How far the pass of the entry it stopped at got.
            internal int stage;
            internal int passSerial;
            // The number of the clip stack's begin on clippedEvent.
            internal int clipSerial;
            // Whether a pass that did not change the clip stack may leave it
            // to the next pass as it is: its end and the next one's begin
            // would change nothing.
            internal int clipKept;
            internal int padding;
        }

        // The passes of a run of behaviours without the GUI layout, in order,
        // in one call: each as RunGUIPass would run it. The batch stops at an
        // entry whose pass threw (answering its event, its stage and the
        // exception, for the engine to finish as for a single pass) or whose
        // list is not bound (stage unbound: the engine runs it itself). The
        // engine calls it at an entry to run, with the clip stack begun.
        internal static unsafe Event RunGUIBatch(IntPtr record, ref Exception thrown)
        {
            BatchRecord* batch = (BatchRecord*)record;
            if (batch->releasedCount != 0)
            {
                ReleaseBatchSlots((int*)batch->released, batch->releasedCount);
                batch->releasedCount = 0;
            }
            BatchEntry* entries = (BatchEntry*)batch->entries;
            int count = batch->count;
            IntPtr passEvent = batch->passEvent;
            int type = *(int*)passEvent.ToPointer();
            int clipSerial = batch->clipSerial;
            uint* clipChanges = (uint*)batch->clipChanges;
            bool clipKept = batch->clipKept != 0;
            IntPtr clippedEvent = batch->clippedEvent;
            int* depth = (int*)batch->depth;
            IntPtr* currentBehaviour = (IntPtr*)batch->currentBehaviour;
            // Numbers are only bound between batches.
            IDList[] lists = s_BatchLists;
            PassArguments args = default(PassArguments);
            args.passSerial = batch->passSerial;
            // A pass that ran to the end leaves its clip stack to be ended
            // together with the next one's begin; mark is the stack's count
            // of changes when it began.
            bool ending = false;
            uint mark = 0;
            for (int i = batch->next; i < count; ++i)
            {
                BatchEntry* entry = entries + i;
                if (entry->state != kBatchPending)
                    continue;
                if (entry->layout != 0)
                {
                    entry->state = kBatchReached;
                    continue;
                }
                int slot = entry->slot;
                IDList ids = (uint)slot < (uint)lists.Length ? lists[slot] : null;
                // A number given back and bound again within one walk (by a
                // pass run from inside a GUI method) names another
                // behaviour's list: the engine binds this one again.
                Action onGUI = NativeRecordWrapper.IsLive(ids) && ids.m_BatchInstanceID == entry->instanceID ? ids.m_GUIMethod : null;
                if ((object)onGUI == null)
                {
                    if (ending)
                        GUIClip.End(args.clipEndType);
                    batch->next = i;
                    batch->stage = kPassUnbound;
                    return null;
                }
                entry->state = kBatchReached;
                *depth = 1;
                *currentBehaviour = entry->behaviour;
                args.instanceID = entry->instanceID;
                Event evt;
                if (!ending || (clipKept && *clipChanges == mark) || GUIClip.Internal_EndAndRestart(args.clipEndType, clipSerial, type))
                    evt = Event.FromNative(clippedEvent);
                else
                {
                    evt = Event.FromNative(passEvent);
                    GUIClip.Begin(evt, type);
                }
                ending = false;
                mark = *clipChanges;
                RunGUIPassInBatch(evt, &args, ids, onGUI, ref thrown);
                if (args.stage != kPassDone)
                {
                    batch->next = i;
                    batch->stage = args.stage;
                    return evt;
                }
                ending = true;
            }
            if (ending)
                GUIClip.End(args.clipEndType);
            batch->next = count;
            batch->stage = kPassDone;
            return null;
        }

        // One behaviour's pass of a batch, on the event its clip stack began
        // with; its own method, for the reason RunGUIPass gives. Its name
        // starts as RunGUIPass's does: a report's frames end at the GUI
        // method as for a single pass.
        static unsafe void RunGUIPassInBatch(Event evt, PassArguments* args, IDList ids, Action onGUI, ref Exception thrown)
        {
            int stage = kPassBeginThrew;
            try
            {
                BeginBoundPass(evt, args, ids);
                stage = kPassGUIThrew;
                onGUI();
                stage = kPassEndThrew;
                args->clipEndType = EndBoundPass(args, ids);
            }
            catch (Exception e)
            {
                if (stage == kPassEndThrew)
                    LeavePass();
                args->stage = stage;
                thrown = e;
                return;
            }
            args->stage = kPassDone;
        }

        static unsafe void ReleaseBatchSlots(int* slots, int count)
        {
            IDList[] lists = s_BatchLists;
            for (int i = 0; i < count; ++i)
            {
                int slot = slots[i];
                if ((uint)slot < (uint)lists.Length)
                    lists[slot] = null;
            }
        }

        // The new Event of the native record at nativeEvent, then BeginGUI,
        // the behaviour's GUI method and EndGUI, in one call: each call from
        // the engine into the runtime costs more than the empty pass of a
        // behaviour that draws nothing. The engine has begun the clip stack
        // on that record already, and ends it when the pass ran to the end.
        // Where a step threw, the pass stops with its exception and stage, for
        // the engine to report or swallow it and to run what is left as it
        // does with separate calls; unbound, it stops before anything ran.
        //
        // The steps run in methods of their own: the runtime keeps every
        // value of a method with an exception handler in memory, so only the
        // few values the handler needs live here.
        internal static unsafe Event RunGUIPass(IntPtr nativeEvent, IntPtr arguments, IDList ids, object target, ref Exception thrown)
        {
            Event evt = Event.FromNative(nativeEvent);
            PassArguments* args = (PassArguments*)arguments;
            Action onGUI = (object)ids != null && ReferenceEquals(ids.m_GUITarget, target) ? ids.m_GUIMethod : null;
            if (onGUI == null)
            {
                args->stage = kPassUnbound;
                return evt;
            }
            int stage = kPassBeginThrew;
            try
            {
                BeginBoundPass(evt, args, ids);
                stage = kPassGUIThrew;
                onGUI();
                stage = kPassEndThrew;
                args->clipEndType = EndBoundPass(args, ids);
            }
            catch (Exception e)
            {
                // An end that threw still leaves the pass, as EndGUI does.
                if (stage == kPassEndThrew)
                    LeavePass();
                args->stage = stage;
                thrown = e;
                return evt;
            }
            args->stage = kPassDone;
            return evt;
        }

        // The skin the event pass numbered s_PassSkinSerial found for mode
        // s_PassSkinMode (null when missing): the pass's later behaviours
        // take it while it stays bound.
        static GUISkin s_PassSkin;
        static int s_PassSkinSerial;
        static int s_PassSkinMode;

        // The built-in skin of a pass, found when the pass first needs it;
        // kept for the pass's later behaviours.
        internal static GUISkin FindPassSkin(int skinMode, int passSerial)
        {
            GUISkin skin = BuiltinSkinForMode(skinMode, passSerial);
            s_PassSkin = skin;
            s_PassSkinSerial = passSerial;
            s_PassSkinMode = skinMode;
            return skin;
        }

        // BeginGUI for a bound pass, whose clip the engine has begun, written
        // out for that one case: every behaviour's every event starts here.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static unsafe void BeginBoundPass(Event evt, PassArguments* args, IDList ids)
        {
            int instanceID = args->instanceID;
            int skinMode = args->skinMode;
            int passSerial = args->passSerial;
            s_InsideGUIPass = true;
            s_SkinMode = skinMode;
            s_InstanceID = instanceID;
            GUISkin skin = s_PassSkin;
            if (passSerial != s_PassSkinSerial || skinMode != s_PassSkinMode || passSerial == 0 || ((object)skin != null && !Object.IsBound(skin)))
                GUI.UsePassSkinWhenNeeded(skinMode, passSerial);
            else
                GUI.UsePassSkin(skin);
            Event.current = evt;
            GUI.ClearMouseTooltip();
            GUI.ResetState();
            if (GUI.scrollViewStack.Count != 0)
                GUI.scrollViewStack.Clear();
            s_CurrentIDList = ids;
            if (ids.m_Ptr.ToPointer() != null)
            {
                if (args->useGUILayout != 0)
                    UseLayoutRecord(ids, instanceID);
                else
                    UseLayoutRecordWhenNeeded(ids, instanceID);
                ids.BeginPass(evt.unfilteredType == EventType.Layout);
            }
            else
                GUILayoutState.SelectLayoutRecord(instanceID, false);
            if (args->useGUILayout != 0)
                GUILayoutState.Begin(instanceID);
            GUI.changed = false;
        }

        // A behaviour without automatic layout whose pass has no layout
        // record yet gets it only when the layout is first asked for the
        // current record: most such behaviours never lay anything out, and
        // the first record made sets up the layout's whole state, in the
        // first frame. Any selection of a record in between supersedes it.
        internal static bool s_LayoutRecordUnmade;
        static IDList s_UnmadeLayoutList;
        static int s_UnmadeLayoutOwner;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        static void UseLayoutRecordWhenNeeded(IDList ids, int instanceID)
        {
            GUILayoutRecord record = ids.m_LayoutRecord;
            if ((object)record != null && ids.m_LayoutOwner == instanceID)
                GUILayoutState.Select(record);
            else
            {
                s_UnmadeLayoutList = ids;
                s_UnmadeLayoutOwner = instanceID;
                s_LayoutRecordUnmade = true;
            }
        }

        // The layout asks for its current record: the one put off is made
        // and selected now.
        internal static void MakeUnmadeLayoutRecord()
        {
            IDList ids = s_UnmadeLayoutList;
            int owner = s_UnmadeLayoutOwner;
            ForgetUnmadeLayoutRecord();
            if ((object)ids != null)
                MakeLayoutRecord(ids, owner);
            else
                GUILayoutState.SelectLayoutRecord(owner, false);
        }

        static void MakeLayoutRecord(IDList ids, int instanceID)
        {
            ids.m_LayoutRecord = GUILayoutState.SelectLayoutRecord(instanceID, false);
            ids.m_LayoutOwner = instanceID;
        }

        internal static void ForgetUnmadeLayoutRecord()
        {
            s_LayoutRecordUnmade = false;
            s_UnmadeLayoutList = null;
        }

        // The behaviour's layout record, kept on its ID list while the list
        // serves the same behaviour: selecting it by ID costs a search.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        static void UseLayoutRecord(IDList ids, int instanceID)
        {
            GUILayoutRecord record = ids.m_LayoutRecord;
            if ((object)record != null && ids.m_LayoutOwner == instanceID)
                GUILayoutState.Select(record);
            else
                MakeLayoutRecord(ids, instanceID);
        }

        // EndGUI for a bound pass but the clip stack's end, which the engine
        // does with the type this answers.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static unsafe int EndBoundPass(PassArguments* args, IDList ids)
        {
            if ((object)s_CurrentIDList != (object)ids)
                s_CurrentIDList = ids;
            if (args->endLayout != 0 && Event.current.type == EventType.Layout)
                GUILayoutState.Layout();
            if (args->doWindows != 0)
                GUI.WindowPass(GetInGameWindowsIDList());
            int instanceID = s_InstanceID;
            if (ids.m_Ptr.ToPointer() != null)
            {
                UseLayoutRecordWhenNeeded(ids, instanceID);
                ids.BeginPass(false);
            }
            else
                GUILayoutState.SelectLayoutRecord(instanceID, false);
            int type = (int)Event.current.type;
            LeavePass();
            return type;
        }

        // Whether the exception only left the pass early (then it is not
        // reported): exactly a GUIExitException, or one wrapping it. The pass
        // is over either way: neither its event nor its list stays current,
        // so a reported exception keeps no behaviour's list alive until the
        // next pass.
        internal static bool EndGUIFromException(Exception exception)
        {
            LeavePass();
            if (exception == null)
                return false;
            if (exception.GetType() != typeof(GUIExitException)
                && (exception.InnerException == null || exception.InnerException.GetType() != typeof(GUIExitException)))
                return false;
            GUIClip.EndThroughException();
            Internal_ExitGUI();
            return true;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        internal static void UseIDList(IDList ids, int instanceID, bool windowBlock, bool clearTabStops, bool begin)
        {
            s_CurrentIDList = ids;
            bool live = NativeRecordWrapper.IsLive(ids);
            if (!windowBlock && live)
            {
                if (ids.m_LayoutRecord == null || ids.m_LayoutOwner != instanceID)
                {
                    ids.m_LayoutRecord = GUILayoutState.SelectLayoutRecord(instanceID, false);
                    ids.m_LayoutOwner = instanceID;
                }
                else
                    GUILayoutState.Select(ids.m_LayoutRecord);
            }
            else
                GUILayoutState.SelectLayoutRecord(instanceID, windowBlock);
            if (begin && live)
                ids.BeginPass(clearTabStops);
        }

        // ---- Tab navigation ----

        internal static void BeginTabControlSearch()
        {
            s_FirstTabStop = s_TabStopBefore = s_TabStopAfter = s_LastTabStop = 0;
            s_TabSearchState = 1;
        }

        // Every tab stop that asks for its ID during a search passes here.
        internal static void AdvanceTabSearch(int id)
        {
            switch (s_TabSearchState)
            {
            case 1:
                if (s_FirstTabStop == 0)
                    s_FirstTabStop = id;
                if (id == s_KeyboardControl)
                    s_TabSearchState = 2;
                else
                    s_TabStopBefore = id;
                break;
            case 2:
                s_TabStopAfter = id;
                s_TabSearchState = 3;
                break;
            }
            // The backward wrap goes to the real last tab stop, whatever the
            // state the search is in.
            if (s_TabSearchState != 0)
                s_LastTabStop = id;
        }

        internal static void EndTabControlSearch(int direction)
        {
            if (s_TabSearchState == 0)
            {
                Debug.LogError("Tab control search ended without a search begun, direction " + direction);
                return;
            }
            if (direction == 1)
            {
                if (s_TabSearchState == 1 || s_TabSearchState == 2)
                    s_KeyboardControl = s_FirstTabStop;
                else if (s_TabSearchState == 3)
                    s_KeyboardControl = s_TabStopAfter;
                else
                    Debug.Log("Tab control search in unknown state " + s_TabSearchState);
            }
            else if (direction == -1)
            {
                if (s_TabSearchState == 1)
                    s_KeyboardControl = s_LastTabStop;
                else if (s_TabSearchState == 2 || s_TabSearchState == 3)
                    s_KeyboardControl = s_TabStopBefore != 0 ? s_TabStopBefore : s_LastTabStop;
                else
                    Debug.Log("Tab control search in unknown state " + s_TabSearchState);
            }
        }

        // Tab or Shift-Tab among the running behaviour's tab stops, wrapping
        // at the ends.
        public static void ProcessTabKey()
        {
            Event evt = Event.current;
            if (evt == null || evt.type != EventType.KeyDown || evt.keyCode != KeyCode.Tab)
                return;
            if (s_CurrentIDList.m_TabStops.IndexOf(s_KeyboardControl) >= 0)
                StepTabStop(s_KeyboardControl, !evt.shift, false);
        }

        // Moves the keyboard to the next or previous tab stop; at the ends
        // the engine moves it on to the next behaviour.
        public static void StepKeyboardFocus(bool forwards)
        {
            int before = s_KeyboardControl;
            StepTabStop(s_KeyboardControl, forwards, true);
            if (s_KeyboardControl != before && s_KeyboardScrollView != null && s_TabStopPositions.ContainsKey(s_KeyboardControl))
                s_KeyboardScrollView.ScrollTo((Rect)s_TabStopPositions[s_KeyboardControl]);
        }

        static void StepTabStop(int from, bool forwards, bool reportAtEnds)
        {
            System.Collections.Generic.List<int> stops = s_CurrentIDList.m_TabStops;
            int index = from == -1 ? -1 : stops.IndexOf(from);
            if (index == -1)
                index = forwards ? -1 : stops.Count;
            int next = forwards ? index + 1 : index - 1;
            if (next >= stops.Count)
            {
                if (reportAtEnds)
                    SetKeyboardDirection(1);
                else if (stops.Count > 0)
                    keyboardControl = stops[0];
            }
            else if (next < 0)
            {
                if (reportAtEnds)
                    SetKeyboardDirection(-1);
                else if (stops.Count > 0)
                    keyboardControl = stops[stops.Count - 1];
            }
            else
                keyboardControl = stops[next];
        }

        internal static int Internal_GetKeyboardControl()
        {
            return s_KeyboardControl;
        }

        // A plain store: no focus notifications.
        internal static void Internal_SetKeyboardControl(int id)
        {
            s_KeyboardControl = id;
        }
    }
}
