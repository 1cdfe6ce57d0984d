using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // A behaviour's control-ID list (or the in-game windows' list), made by
    // the engine around its native list. Once the behaviour goes the list
    // equals null and using it raises NullReferenceException.
    public sealed partial class IDList
    {
        // Tab-stop control IDs in the order they asked for IDs.
        internal List<int> m_TabStops = new List<int>();
        // The layout cache of the behaviour this list last served (the
        // caches are never replaced), found without a table lookup per pass.
        internal int m_LayoutOwner;
        internal GUILayoutRecord m_LayoutRecord;
        // The GUI method of the script instance that owns this list, bound
        // once: every instance gets a list of its own.
        internal object m_GUITarget;
        internal Action m_GUIMethod;
        // The behaviour the batch number was bound for.
        internal int m_BatchInstanceID;

        // Shared by every behaviour; never pruned.
        internal static Hashtable s_StateObjects = new Hashtable();
        internal static Hashtable s_NamedControls = new Hashtable();
        internal static string s_PendingName;

        // Whether a control may have moved the native read index since the
        // last reset: a pass whose controls asked for no ID (an overlay that
        // only draws) needs no reset, and every pass begins twice.
        bool m_IndexMoved = true;

        internal IDList(IntPtr list)
        {
            m_Ptr = list;
        }

        // Back to the start of the list for a new pass.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        internal unsafe void BeginPass(bool clearTabStops)
        {
            // A detached list still goes to the engine, which reports it.
            if (m_IndexMoved || m_Ptr.ToPointer() == null)
            {
                ResetIdx(m_Ptr);
                m_IndexMoved = false;
            }
            if (clearTabStops && m_TabStops.Count != 0)
                m_TabStops.Clear();
        }

        internal int GetNextControlID(int hint, GUIFocusKind focus)
        {
            return GetNextControlID(hint, focus, GUIUtility.kNoPosition);
        }

        internal int GetNextControlID(int hint, GUIFocusKind focus, Rect position)
        {
            Event evt = Event.current;
            if (evt != null && evt.type == EventType.Used)
                return -1;
            m_IndexMoved = true;
            int id = CalculateNextFromHintList(m_Ptr, hint);
            if (s_PendingName != null)
            {
                s_NamedControls[s_PendingName] = new ControlNameEntry(GUI.CurrentWindowID(), id, GUIUtility.CurrentScriptInstanceID());
                s_PendingName = null;
            }
            if (evt != null && evt.type != EventType.Layout && evt.unfilteredType == EventType.KeyDown && GUI.enabled)
            {
                if (focus == GUIFocusKind.TabStop)
                {
                    m_TabStops.Add(id);
                    GUIUtility.AdvanceTabSearch(id);
                }
                if (position != GUIUtility.kNoPosition)
                {
                    if (id == GUIUtility.keyboardControl)
                        GUIUtility.s_KeyboardScrollView = GUI.InnermostScrollView;
                    GUIUtility.s_TabStopPositions[id] = position;
                }
            }
            return id;
        }

        internal void SkipToControlID(int id)
        {
            m_IndexMoved = true;
            Internal_SkipToControlID(m_Ptr, id);
        }
    }
}
