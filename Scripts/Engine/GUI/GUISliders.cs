using System;

namespace QuarnEngine
{
    // A slider's drag, kept per control ID between events.
    public sealed class SliderDragState
    {
        // Mouse coordinate along the slider where the drag began.
        public float dragStartPos;
        public float dragStartValue;
        public bool isDragging;
    }

    // One slider for one call: its geometry and its answer to the event.
    // Values run from start (left or top) to end, which may be the smaller;
    // size is the span the thumb covers (0 for plain sliders).
    internal struct SliderHandler
    {
        // The thumb and arrows are hit within at least this many pixels.
        const float kMinimumHitSize = 12;

        readonly Rect position;
        readonly float currentValue;
        readonly float size;
        readonly float start;
        readonly float end;
        readonly GUIStyle slider;
        readonly GUIStyle thumb;
        readonly bool horizontal;
        readonly int id;
        bool m_HasThumbRect;
        Rect m_ThumbRect;

        public SliderHandler(Rect position, float currentValue, float size, float start, float end, GUIStyle slider, GUIStyle thumb, bool horizontal,
                             int id)
        {
            this.position = position;
            this.currentValue = currentValue;
            this.size = size;
            this.start = start;
            this.end = end;
            this.slider = slider;
            this.thumb = thumb;
            this.horizontal = horizontal;
            this.id = id;
            m_HasThumbRect = false;
            m_ThumbRect = new Rect();
        }

        public float Handle()
        {
            if (slider == null || thumb == null)
                return currentValue;
            switch (EventType())
            {
            case QuarnEngine.EventType.MouseDown:
                return OnMouseDown();
            case QuarnEngine.EventType.MouseDrag:
                return OnMouseDrag();
            case QuarnEngine.EventType.MouseUp:
                return OnMouseUp();
            case QuarnEngine.EventType.Repaint:
                return OnRepaint();
            default:
                return currentValue;
            }
        }

        float OnMouseDown()
        {
            if (!position.Contains(CurrentEvent.mousePosition) || IsEmpty())
                return currentValue;
            GUI.sliderTroughSide = 0;
            GUIUtility.hotControl = id;
            CurrentEvent.Use();
            if (ThumbHitRect().Contains(CurrentEvent.mousePosition))
            {
                StartDrag(ClampedValue());
                return currentValue;
            }
            GUI.changed = true;
            if (SupportsPaging())
            {
                DragState().isDragging = false;
                GUI.scrollRepeatDue = Clock.now.AddMilliseconds(GUI.kFirstRepeatMs);
                GUI.sliderTroughSide = TroughSide();
                return PageValue();
            }
            float value = ValueAtMouse();
            StartDrag(value);
            return Clamp(value);
        }

        float OnMouseDrag()
        {
            if (GUIUtility.hotControl != id)
                return currentValue;
            SliderDragState drag = DragState();
            if (!drag.isDragging)
                return currentValue;
            GUI.changed = true;
            CurrentEvent.Use();
            return Clamp(drag.dragStartValue + (MousePosition() - drag.dragStartPos) / PixelsPerValue());
        }

        float OnMouseUp()
        {
            if (GUIUtility.hotControl == id)
            {
                CurrentEvent.Use();
                GUIUtility.hotControl = 0;
            }
            return currentValue;
        }

        // Paging repeats while the trough is held.
        float OnRepaint()
        {
            slider.Draw(position, GUIControlContent.none, id);
            thumb.Draw(ThumbRect(), GUIControlContent.none, id);
            if (GUIUtility.hotControl != id || !position.Contains(CurrentEvent.mousePosition) || IsEmpty())
                return currentValue;
            if (ThumbRect().Contains(CurrentEvent.mousePosition))
            {
                // The thumb has reached the mouse while paging.
                if (GUI.sliderTroughSide != 0)
                    GUIUtility.hotControl = 0;
                return currentValue;
            }
            DateTime now = Clock.now;
            if (now < GUI.scrollRepeatDue)
                return currentValue;
            if (TroughSide() != GUI.sliderTroughSide)
                return currentValue;
            GUI.scrollRepeatDue = now.AddMilliseconds(GUI.kNextRepeatMs);
            if (SupportsPaging())
            {
                DragState().isDragging = false;
                GUI.changed = true;
                return PageValue();
            }
            return ClampedValue();
        }

        static Event CurrentEvent
        {
            get { return Event.current; }
        }

        public EventType EventType()
        {
            return CurrentEvent.TypeSeenBy(id);
        }

        public bool IsEmpty()
        {
            return start == end;
        }

        public float MinValue()
        {
            return Math.Min(start, end);
        }

        public float MaxValue()
        {
            return Math.Max(start, end) - size;
        }

        public float Clamp(float value)
        {
            return Mathf.Clamp(value, MinValue(), MaxValue());
        }

        public float ClampedValue()
        {
            return Clamp(currentValue);
        }

        public float ThumbSize()
        {
            if (horizontal)
                return thumb.fixedWidth != 0 ? thumb.fixedWidth : thumb.padding.horizontal;
            return thumb.fixedHeight != 0 ? thumb.fixedHeight : thumb.padding.vertical;
        }

        public float PixelsPerValue()
        {
            if (horizontal)
                return (position.width - slider.padding.horizontal - ThumbSize()) / (end - start);
            return (position.height - slider.padding.vertical - ThumbSize()) / (end - start);
        }

        public float MousePosition()
        {
            Vector2 mouse = CurrentEvent.mousePosition;
            return horizontal ? mouse.x - position.x : mouse.y - position.y;
        }

        public Rect ThumbRect()
        {
            if (!m_HasThumbRect)
            {
                m_ThumbRect = CalcThumbRect();
                m_HasThumbRect = true;
            }
            return m_ThumbRect;
        }

        Rect CalcThumbRect()
        {
            float p = PixelsPerValue();
            float v = ClampedValue();
            GUIEdgeOffsets pad = slider.padding;
            float along = start < end ? (v - start) * p : (v + size - start) * p;
            float length = start < end ? size * p + ThumbSize() : size * -p + ThumbSize();
            if (horizontal)
                return new Rect(along + position.x + pad.left, position.y + pad.top, length, position.height - pad.vertical);
            return new Rect(position.x + pad.left, along + position.y + pad.top, position.width - pad.horizontal, length);
        }

        public Rect ThumbHitRect()
        {
            Rect r = ThumbRect();
            if (r.width < kMinimumHitSize)
            {
                r.x -= (kMinimumHitSize - r.width) * 0.5f;
                r.width = kMinimumHitSize;
            }
            if (r.height < kMinimumHitSize)
            {
                r.y -= (kMinimumHitSize - r.height) * 0.5f;
                r.height = kMinimumHitSize;
            }
            return r;
        }

        public int TroughSide()
        {
            Vector2 mouse = CurrentEvent.mousePosition;
            Rect r = ThumbRect();
            if (horizontal)
                return mouse.x > r.x ? 1 : -1;
            return mouse.y > r.y ? 1 : -1;
        }

        public float PageBound()
        {
            Rect r = ThumbRect();
            return horizontal ? r.xMax - position.x : r.yMax - position.y;
        }

        public float PageValue()
        {
            float direction = end >= start ? 1 : -1;
            float value = MousePosition() > PageBound() ? currentValue + size * direction * 0.9f : currentValue - size * direction * 0.9f;
            return Clamp(value);
        }

        public float ValueAtMouse()
        {
            Rect r = ThumbRect();
            float thumbLength = horizontal ? r.width : r.height;
            return (MousePosition() - thumbLength * 0.5f) / PixelsPerValue() + start - size * 0.5f;
        }

        public bool SupportsPaging()
        {
            return size != 0 && GUI.usePageScrollbars;
        }

        public void StartDrag(float value)
        {
            SliderDragState drag = DragState();
            drag.dragStartPos = MousePosition();
            drag.dragStartValue = value;
            drag.isDragging = true;
        }

        public SliderDragState DragState()
        {
            return (SliderDragState)GUIUtility.FetchControlState(typeof(SliderDragState), id);
        }
    }

    public sealed partial class GUI
    {
        // The first repeat of paging or an arrow, then every next one.
        internal const double kFirstRepeatMs = 250;
        internal const double kNextRepeatMs = 30;

        // Shared by every slider and scrollbar: one pages or repeats at a time.
        internal static int scrollRepeatOwner;
        internal static DateTime scrollRepeatDue;
        internal static int sliderTroughSide;

        // The suffixes of a scrollbar style's thumb and arrow styles, as the
        // skin names its own.
        internal static readonly StyleNameSuffix s_ThumbNames = new StyleNameSuffix("thumb");
        internal static readonly StyleNameSuffix s_LeftButtonNames = new StyleNameSuffix("leftbutton");
        internal static readonly StyleNameSuffix s_RightButtonNames = new StyleNameSuffix("rightbutton");
        internal static readonly StyleNameSuffix s_UpButtonNames = new StyleNameSuffix("upbutton");
        internal static readonly StyleNameSuffix s_DownButtonNames = new StyleNameSuffix("downbutton");

        // The skin's style of that name, or the missing style.
        static GUIStyle NamedStyle(string name)
        {
            GUISkin skin = currentSkin;
            return skin != null ? skin.StyleOrMissing(name) : GUISkin.missingStyle;
        }

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
        {
            return HorizontalSlider(position, value, leftValue, rightValue, currentSkin.hSliderStyle, currentSkin.hSliderThumbStyle);
        }

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb)
        {
            GUIUtility.CheckInsideGUIPass();
            int id = GUIUtility.GetControlID(kSliderHint, GUIFocusKind.Plain, position);
            return Slider(position, value, 0, leftValue, rightValue, slider, thumb, true, id);
        }

        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue)
        {
            return VerticalSlider(position, value, topValue, bottomValue, currentSkin.vSliderStyle, currentSkin.vSliderThumbStyle);
        }

        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue, GUIStyle slider, GUIStyle thumb)
        {
            GUIUtility.CheckInsideGUIPass();
            int id = GUIUtility.GetControlID(kSliderHint, GUIFocusKind.Plain, position);
            return Slider(position, value, 0, topValue, bottomValue, slider, thumb, false, id);
        }

        public static float Slider(Rect position, float value, float size, float start, float end, GUIStyle slider, GUIStyle thumb, bool horizontal, int id)
        {
            GUIUtility.CheckInsideGUIPass();
            SliderHandler handler = new SliderHandler(position, value, size, start, end, slider, thumb, horizontal, id);
            return handler.Handle();
        }

        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue)
        {
            return ScrollbarCore(position, value, size, leftValue, rightValue, currentSkin.hScrollbarStyle, currentSkin.hScrollbarThumbStyle, currentSkin.hScrollbarLeftStyle,
                                 currentSkin.hScrollbarRightStyle, true);
        }

        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle style)
        {
            string name = style.name;
            return ScrollbarCore(position, value, size, leftValue, rightValue, style, NamedStyle(s_ThumbNames.JoinedTo(name)),
                                 NamedStyle(s_LeftButtonNames.JoinedTo(name)), NamedStyle(s_RightButtonNames.JoinedTo(name)), true);
        }

        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue)
        {
            return ScrollbarCore(position, value, size, topValue, bottomValue, currentSkin.vScrollbarStyle, currentSkin.vScrollbarThumbStyle, currentSkin.vScrollbarUpStyle,
                                 currentSkin.vScrollbarDownStyle, false);
        }

        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle style)
        {
            string name = style.name;
            return ScrollbarCore(position, value, size, topValue, bottomValue, style, NamedStyle(s_ThumbNames.JoinedTo(name)),
                                 NamedStyle(s_UpButtonNames.JoinedTo(name)), NamedStyle(s_DownButtonNames.JoinedTo(name)), false);
        }

        internal static float ScrollbarCore(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb,
                                            GUIStyle leftButton, GUIStyle rightButton, bool horizontal)
        {
            GUIUtility.CheckInsideGUIPass();
            int id = GUIUtility.GetControlID(kSliderHint, GUIFocusKind.NoFocus, position);
            Rect trough, first, second;
            if (horizontal)
            {
                float a = leftButton.fixedWidth, b = rightButton.fixedWidth;
                trough = new Rect(position.x + a, position.y, position.width - a - b, position.height);
                first = new Rect(position.x, position.y, a, position.height);
                second = new Rect(position.xMax - b, position.y, b, position.height);
            }
            else
            {
                float a = leftButton.fixedHeight, b = rightButton.fixedHeight;
                trough = new Rect(position.x, position.y + a, position.width, position.height - a - b);
                first = new Rect(position.x, position.y, position.width, a);
                second = new Rect(position.x, position.yMax - b, position.width, b);
            }
            value = Slider(trough, value, size, leftValue, rightValue, slider, thumb, horizontal, id);
            bool wasMouseUp = Event.current.type == EventType.MouseUp;
            float direction = leftValue < rightValue ? 1 : -1;
            if (ScrollbarStepButton(id, first, leftButton))
                value -= scrollStep * direction;
            if (ScrollbarStepButton(id, second, rightButton))
                value += scrollStep * direction;
            if (wasMouseUp && Event.current.type == EventType.Used)
                scrollRepeatOwner = 0;
            if (leftValue < rightValue)
                return Mathf.Clamp(value, leftValue, rightValue - size);
            return Mathf.Clamp(value, rightValue, leftValue - size);
        }

        // An arrow of the scroller: true at the press, then once the repeat
        // time has come, while held.
        internal static bool ScrollbarStepButton(int scrollerID, Rect position, GUIStyle style)
        {
            if (!DoRepeatButton(position, GUIControlContent.none, style, GUIFocusKind.NoFocus))
                return false;
            bool firstPress = scrollRepeatOwner != scrollerID;
            scrollRepeatOwner = scrollerID;
            bool step = false;
            DateTime now = Clock.now;
            if (firstPress)
            {
                changed = true;
                step = true;
                scrollRepeatDue = now.AddMilliseconds(kFirstRepeatMs);
            }
            else if (now >= scrollRepeatDue)
            {
                changed = true;
                step = true;
                scrollRepeatDue = now.AddMilliseconds(kNextRepeatMs);
            }
            if (Event.current.type == EventType.Repaint)
                InternalRepaintEditorWindow();
            return step;
        }
    }
}
