namespace QuarnEngine
{
    // What a scroll view keeps between passes. Scroll views are not built
    // yet: nothing encloses a control, and scrolling to a position does
    // nothing.
    internal sealed class GUIScrollState
    {
        // Scrolls the view so that position (in its content) shows.
        internal void ScrollTo(Rect position)
        {
        }
    }

    public sealed partial class GUI
    {
        // The scroll view around the running control; null outside any.
        internal static GUIScrollState InnermostScrollView
        {
            get { return null; }
        }
    }
}
