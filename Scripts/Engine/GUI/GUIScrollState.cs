using System.Collections.Generic;

namespace QuarnEngine
{
    // What a scroll view keeps between passes, so that scrolling asked for
    // from elsewhere (Tab reaching a hidden control, ScrollTo, the wheel)
    // takes effect in its next pass.
    public sealed class GUIScrollState
    {
        // The view's rectangle in its parent's coordinates.
        public Rect position;
        // The content area shown, less the scrollbars.
        public Rect visibleRect;
        public Vector2 scrollPosition;
        // The scroll position was changed from outside and replaces the
        // caller's at the next BeginScrollView.
        public bool apply;
        public bool hasScrollTo;
        public Rect scrollToRect;

        // Scrolls just far enough that position (screen GUI coordinates)
        // shows.
        public void ScrollTo(Rect position)
        {
            hasScrollTo = true;
            scrollToRect = position;
            Rect visible = new Rect(visibleRect.x + scrollPosition.x, visibleRect.y + scrollPosition.y, visibleRect.width, visibleRect.height);
            if (position.xMax > visible.xMax)
                scrollPosition.x += position.xMax - visible.xMax;
            if (position.x < visible.x)
                scrollPosition.x -= visible.x - position.x;
            if (position.yMax > visible.yMax)
                scrollPosition.y += position.yMax - visible.yMax;
            if (position.y < visible.y)
                scrollPosition.y -= visible.y - position.y;
            apply = true;
            hasScrollTo = false;
        }
    }

    public sealed partial class GUI
    {
        // The scroll views open in this pass, innermost on top.
        internal static readonly Stack<GUIScrollState> scrollViewStack = new Stack<GUIScrollState>();

        // The wheel moves a scroll view this many pixels per step.
        const float kWheelPixelsPerStep = 20;

        // The scroll view around the running control; null outside any.
        internal static GUIScrollState InnermostScrollView
        {
            get { return scrollViewStack.Count != 0 ? scrollViewStack.Peek() : null; }
        }

        // ---- Groups ----

        public static void BeginGroup(Rect position) { BeginGroup(position, GUIControlContent.none, GUIStyle.blank); }
        public static void BeginGroup(Rect position, string text) { BeginGroup(position, GUIControlContent.Temp(text), GUIStyle.blank); }
        public static void BeginGroup(Rect position, Texture image) { BeginGroup(position, GUIControlContent.Temp(image), GUIStyle.blank); }
        public static void BeginGroup(Rect position, GUIControlContent content) { BeginGroup(position, content, GUIStyle.blank); }
        public static void BeginGroup(Rect position, GUIStyle style) { BeginGroup(position, GUIControlContent.none, style); }
        public static void BeginGroup(Rect position, string text, GUIStyle style) { BeginGroup(position, GUIControlContent.Temp(text), style); }
        public static void BeginGroup(Rect position, Texture image, GUIStyle style) { BeginGroup(position, GUIControlContent.Temp(image), style); }

        // Until the matching EndGroup, positions are relative to the group's
        // corner and drawing is clipped to it.
        public static void BeginGroup(Rect position, GUIControlContent content, GUIStyle style)
        {
            GUIUtility.CheckInsideGUIPass();
            int id = GUIUtility.GetControlID(kGroupHint, GUIFocusKind.NoFocus);
            if (content != GUIControlContent.none || style != GUIStyle.blank)
            {
                Event evt = Event.current;
                if (evt.type == EventType.Repaint)
                    style.Draw(position, content, id);
                else if (position.Contains(evt.mousePosition))
                    GUIUtility.mouseUsed = true;
            }
            GUIClip.Push(position);
        }

        public static void EndGroup()
        {
            GUIClip.Pop();
        }

        // ---- Scroll views ----

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, currentSkin.hScrollbarStyle, currentSkin.vScrollbarStyle, currentSkin.scrollViewStyle);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, currentSkin.hScrollbarStyle, currentSkin.vScrollbarStyle,
                                   currentSkin.scrollViewStyle);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, horizontalScrollbar, verticalScrollbar, currentSkin.scrollViewStyle);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar, null);
        }

        // A view onto viewRect, scrolled by scrollPosition, with the bars
        // the content needs (or always, on request). Returns the scroll
        // position to pass next time.
        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar, GUIStyle background)
        {
            GUIUtility.CheckInsideGUIPass();
            int id = GUIUtility.GetControlID(kScrollViewHint, GUIFocusKind.NoFocus);
            GUIScrollState state = (GUIScrollState)GUIUtility.FetchControlState(typeof(GUIScrollState), id);
            if (state.apply)
            {
                scrollPosition = state.scrollPosition;
                state.apply = false;
            }
            state.position = position;
            state.scrollPosition = scrollPosition;
            state.visibleRect = new Rect(viewRect.x, viewRect.y, position.width - (verticalScrollbar.fixedWidth + verticalScrollbar.margin.left),
                                         position.height - (horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top));
            scrollViewStack.Push(state);
            Rect clip = position;
            Event evt = Event.current;
            switch (evt.type)
            {
            case EventType.Layout:
                ReserveScrollbarIDs();
                ReserveScrollbarIDs();
                break;
            case EventType.Used:
                break;
            default:
                bool needsHorizontal = alwaysShowHorizontal;
                bool needsVertical = alwaysShowVertical;
                float barHeight = horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
                float barWidth = verticalScrollbar.fixedWidth + verticalScrollbar.margin.left;
                if (needsHorizontal || viewRect.width > clip.width)
                {
                    clip.height -= barHeight;
                    needsHorizontal = true;
                }
                if (needsVertical || viewRect.height > clip.height)
                {
                    clip.width -= barWidth;
                    needsVertical = true;
                    if (!needsHorizontal && viewRect.width > clip.width)
                    {
                        clip.height -= barHeight;
                        needsHorizontal = true;
                    }
                }
                if (evt.type == EventType.Repaint && background != null && background != GUIStyle.blank)
                    background.Draw(position, position.Contains(evt.mousePosition), false, needsHorizontal && needsVertical, false);
                if (needsHorizontal && horizontalScrollbar != GUIStyle.blank)
                    scrollPosition.x = HorizontalScrollbar(new Rect(position.x, position.yMax - horizontalScrollbar.fixedHeight, clip.width,
                                                                    horizontalScrollbar.fixedHeight),
                                                           scrollPosition.x, clip.width, 0, viewRect.width, horizontalScrollbar);
                else
                {
                    ReserveScrollbarIDs();
                    scrollPosition.x = 0;
                }
                if (needsVertical)
                    scrollPosition.y = VerticalScrollbar(new Rect(clip.xMax + verticalScrollbar.margin.left, clip.y, verticalScrollbar.fixedWidth, clip.height),
                                                         scrollPosition.y, clip.height, 0, viewRect.height, verticalScrollbar);
                else
                {
                    ReserveScrollbarIDs();
                    scrollPosition.y = 0;
                }
                break;
            }
            GUIClip.Push(clip, new Vector2(GUILayoutBlock.RoundEven(-scrollPosition.x - viewRect.x), GUILayoutBlock.RoundEven(-scrollPosition.y - viewRect.y)));
            return scrollPosition;
        }

        // The IDs a drawn scrollbar takes, so that IDs stay stable whether or
        // not the bar shows.
        static void ReserveScrollbarIDs()
        {
            GUIUtility.GetControlID(kSliderHint, GUIFocusKind.NoFocus);
            GUIUtility.GetControlID(kRepeatButtonHint, GUIFocusKind.NoFocus);
            GUIUtility.GetControlID(kRepeatButtonHint, GUIFocusKind.NoFocus);
        }

        public static void EndScrollView()
        {
            GUIUtility.CheckInsideGUIPass();
            GUIScrollState state = scrollViewStack.Peek();
            GUIClip.Pop();
            scrollViewStack.Pop();
            Event evt = Event.current;
            if (evt.type == EventType.ScrollWheel && state.position.Contains(evt.mousePosition))
            {
                state.scrollPosition += evt.delta * kWheelPixelsPerStep;
                state.apply = true;
                evt.Use();
            }
        }

        // Scrolls the innermost scroll view so that position (in the current
        // clip's coordinates) shows.
        public static void ScrollTo(Rect position)
        {
            GUIScrollState view = InnermostScrollView;
            if (view == null)
                throw new System.NullReferenceException("ScrollTo needs an open scroll view");
            view.ScrollTo(GUIClip.Unclip(position));
        }
    }
}
