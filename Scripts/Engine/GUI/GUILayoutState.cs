using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // The layout cache of one behaviour or one window: the block of its
    // laid-out controls, the open blocks and its free-floating window blocks.
    public sealed class GUILayoutRecord
    {
        public GUILayoutBlock rootBlock;
        public Stack<GUILayoutBlock> blockStack;
        public GUILayoutBlock windowBlocks;

        public GUILayoutRecord()
        {
            rootBlock = new GUILayoutBlock();
            blockStack = new Stack<GUILayoutBlock>();
            windowBlocks = new GUILayoutBlock();
            blockStack.Push(rootBlock);
        }

        // An empty record to save another's fields into.
        internal GUILayoutRecord(bool empty)
        {
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        internal void CopyFrom(GUILayoutRecord other)
        {
            // Every pass copies its behaviour's record, mostly onto the same
            // references: a compare costs less than a store's write barrier.
            if ((object)rootBlock != other.rootBlock)
                rootBlock = other.rootBlock;
            if ((object)blockStack != other.blockStack)
                blockStack = other.blockStack;
            if ((object)windowBlocks != other.windowBlocks)
                windowBlocks = other.windowBlocks;
        }
    }

    // Layout caches by behaviour or window number, each made on its first
    // request and kept for the whole run. A table of the engine's own rather
    // than the class library's dictionary: the runtime compiles a dictionary
    // keyed by numbers (and its number comparer, found by reflection) when it
    // is first used, in the first GUI pass of the run, while this table comes
    // precompiled with the engine. Open addressing, at most half full.
    internal sealed class GUILayoutRecordTable
    {
        int[] m_Numbers = new int[16];
        GUILayoutRecord[] m_Records = new GUILayoutRecord[16];
        int m_Count;

        internal int Count
        {
            get { return m_Count; }
        }

        internal GUILayoutRecord GetOrAdd(int number)
        {
            int mask = m_Records.Length - 1;
            int slot = FirstSlot(number, mask);
            for (GUILayoutRecord found; (found = m_Records[slot]) != null; slot = (slot + 1) & mask)
            {
                if (m_Numbers[slot] == number)
                    return found;
            }
            GUILayoutRecord made = new GUILayoutRecord();
            if ((m_Count + 1) * 2 > m_Records.Length)
            {
                Grow();
                slot = FreeSlot(number);
            }
            m_Numbers[slot] = number;
            m_Records[slot] = made;
            ++m_Count;
            return made;
        }

        // Instance IDs are even and close together: the multiply spreads them.
        static int FirstSlot(int number, int mask)
        {
            uint mixed = unchecked((uint)number * 0x9E3779B1u);
            return (int)(mixed ^ (mixed >> 15)) & mask;
        }

        int FreeSlot(int number)
        {
            int mask = m_Records.Length - 1;
            int slot = FirstSlot(number, mask);
            while (m_Records[slot] != null)
                slot = (slot + 1) & mask;
            return slot;
        }

        void Grow()
        {
            int[] numbers = m_Numbers;
            GUILayoutRecord[] records = m_Records;
            m_Numbers = new int[records.Length * 2];
            m_Records = new GUILayoutRecord[records.Length * 2];
            for (int i = 0; i < records.Length; ++i)
            {
                if (records[i] == null)
                    continue;
                int slot = FreeSlot(numbers[i]);
                m_Numbers[slot] = numbers[i];
                m_Records[slot] = records[i];
            }
        }
    }

    // The automatic layout's caches: one per behaviour and one per window,
    // one of them current in every GUI pass. Blocks are rebuilt in the Layout
    // event and serve every other event of the frame. Main thread.
    public static class GUILayoutState
    {
        // Never pruned: a cache lives for the whole run.
        static readonly GUILayoutRecordTable s_ScriptCaches = new GUILayoutRecordTable();
        static readonly GUILayoutRecordTable s_WindowCaches = new GUILayoutRecordTable();
        // Mirrors the selected cache; never replaced. Selecting a cache only
        // notes it: the mirror copies it when the layout next asks for the
        // mirror. Every pass of every behaviour selects its cache, and most
        // never lay anything out.
        static readonly GUILayoutRecord s_Current = new GUILayoutRecord();
        static GUILayoutRecord s_Selected;

        internal static GUILayoutRecord current
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get
            {
                if (GUIUtility.s_LayoutRecordUnmade)
                    GUIUtility.MakeUnmadeLayoutRecord();
                if ((object)s_Selected != null)
                    TakeSelected();
                return s_Current;
            }
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void TakeSelected()
        {
            GUILayoutRecord selected = s_Selected;
            s_Selected = null;
            s_Current.CopyFrom(selected);
        }

        // The mirror becomes a copy of cache.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        internal static void Select(GUILayoutRecord cache)
        {
            if (GUIUtility.s_LayoutRecordUnmade)
                GUIUtility.ForgetUnmadeLayoutRecord();
            if ((object)s_Selected != (object)cache)
                s_Selected = cache;
        }
        internal static readonly GUIStyle s_SpaceStyle;

        static GUILayoutState()
        {
            s_SpaceStyle = new GUIStyle();
            s_SpaceStyle.name = "space";
        }

        // Entries with this style are spaces: margins and spacing skip them.
        public static GUIStyle spacerStyle
        {
            get
            {
                s_SpaceStyle.stretchWidth = false;
                return s_SpaceStyle;
            }
        }

        public static GUILayoutRecord SelectLayoutRecord(int id, bool windowBlock)
        {
            GUILayoutRecord cache = (windowBlock ? s_WindowCaches : s_ScriptCaches).GetOrAdd(id);
            Select(cache);
            return cache;
        }

        public static void Begin(int instanceID)
        {
            GUILayoutRecord cache = SelectLayoutRecord(instanceID, false);
            if (Event.current.type != EventType.Layout)
            {
                current.CopyFrom(cache);
                return;
            }
            cache.rootBlock = current.rootBlock = new GUILayoutBlock();
            current.blockStack.Clear();
            current.blockStack.Push(current.rootBlock);
            cache.windowBlocks = current.windowBlocks = new GUILayoutBlock();
        }

        public static void BeginWindow(int windowID, GUIStyle style, GUILayoutConstraint[] options)
        {
            GUILayoutRecord cache = SelectLayoutRecord(windowID, true);
            if (Event.current.type != EventType.Layout)
            {
                current.CopyFrom(cache);
                return;
            }
            GUILayoutBlock top = new GUILayoutBlock();
            top.style = style;
            top.windowID = windowID;
            // Laid out at its window's rectangle, which follows the result.
            top.windowBlock = true;
            if (options != null)
                top.ApplyConstraints(options);
            cache.rootBlock = current.rootBlock = top;
            current.blockStack.Clear();
            current.blockStack.Push(top);
            cache.windowBlocks = current.windowBlocks = new GUILayoutBlock();
        }

        public static void Layout()
        {
            if (Event.current.type == EventType.Layout)
                ArrangeRootBlock();
        }

        public static void ArrangeRootBlock()
        {
            GUILayoutBlock root = current.rootBlock;
            if (root.windowID == -1)
            {
                root.MeasureWidth();
                root.PlaceHorizontally(0, Mathf.Min(Screen.width, root.maxWidth));
                root.MeasureHeight();
                root.PlaceVertically(0, Mathf.Min(Screen.height, root.maxHeight));
            }
            else
                ArrangeSingleBlock(root);
            ArrangeFreeBlock(current.windowBlocks);
        }

        public static void ArrangeFreeBlock(GUILayoutBlock group)
        {
            List<GUILayoutCell> entries = group.entries;
            for (int i = 0; i < entries.Count; ++i)
                ArrangeSingleBlock((GUILayoutBlock)entries[i]);
            group.ResetCursor();
        }

        public static void ArrangeSingleBlock(GUILayoutBlock group)
        {
            if (!group.windowBlock)
            {
                float minW = group.minWidth, maxW = group.maxWidth;
                group.MeasureWidth();
                group.PlaceHorizontally(group.rect.x, Mathf.Clamp(group.maxWidth, minW, maxW));
                float minH = group.minHeight, maxH = group.maxHeight;
                group.MeasureHeight();
                group.PlaceVertically(group.rect.y, Mathf.Clamp(group.maxHeight, minH, maxH));
                return;
            }
            GUIWindowRecord window = GUIWindowList.Get(group.windowID);
            if (window == null)
                return;
            Rect r = window.rect;
            group.MeasureWidth();
            group.PlaceHorizontally(r.x, Mathf.Clamp(r.width, group.minWidth, group.maxWidth));
            group.MeasureHeight();
            group.PlaceVertically(r.y, Mathf.Clamp(r.height, group.minHeight, group.maxHeight));
            if (group.rect != r)
            {
                window.rect = group.rect;
                window.moved = true;
            }
        }
    }
}
