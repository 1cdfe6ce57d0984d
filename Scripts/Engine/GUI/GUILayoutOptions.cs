namespace QuarnEngine
{
    // One constraint of a control's automatic layout: what it constrains and
    // the value, boxed.
    public sealed class GUILayoutConstraint
    {
        public enum Kind
        {
            fixedWidth = 0,
            fixedHeight = 1,
        }

        internal Kind kind;
        internal object value;

        internal GUILayoutConstraint(Kind kind, object value)
        {
            this.kind = kind;
            this.value = value;
        }
    }

    // The layout options of this build.
    public sealed class GUILayoutOptions
    {
        public static GUILayoutConstraint FixedWidth(float width)
        {
            return new GUILayoutConstraint(GUILayoutConstraint.Kind.fixedWidth, width);
        }

        public static GUILayoutConstraint FixedHeight(float height)
        {
            return new GUILayoutConstraint(GUILayoutConstraint.Kind.fixedHeight, height);
        }
    }
}
