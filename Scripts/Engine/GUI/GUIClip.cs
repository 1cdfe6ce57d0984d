namespace QuarnEngine
{
    // The managed face of the native clip stack: positions and the mouse
    // inside a pushed rectangle are relative to it until the matching pop.
    public sealed partial class GUIClip
    {
        static int CurrentType(Event evt)
        {
            return evt != null ? (int)evt.type : (int)EventType.Ignore;
        }

        public static void Push(Rect screenRect)
        {
            Push(screenRect, Vector2.zero);
        }

        public static void Push(Rect screenRect, Vector2 scrollOffset)
        {
            Event evt = Event.current;
            Push(evt, CurrentType(evt), screenRect, scrollOffset, Vector2.zero, false);
        }

        public static void Pop()
        {
            Event evt = Event.current;
            Pop(evt, CurrentType(evt));
        }

        // From the innermost clip's coordinates to screen GUI coordinates.
        public static Vector2 Unclip(Vector2 pos)
        {
            INTERNAL_CALL_Unclip_Vector2(ref pos);
            return pos;
        }

        public static Rect Unclip(Rect rect)
        {
            INTERNAL_CALL_Unclip_Rect(ref rect);
            return rect;
        }

        // From screen GUI coordinates to the innermost clip's.
        public static Vector2 Clip(Vector2 absolutePos)
        {
            INTERNAL_CALL_Clip_Vector2(ref absolutePos);
            return absolutePos;
        }

        public static Vector2 GetAbsoluteMousePosition()
        {
            Vector2 position;
            INTERNAL_GetAbsoluteMousePosition(out position);
            return position;
        }
    }
}
