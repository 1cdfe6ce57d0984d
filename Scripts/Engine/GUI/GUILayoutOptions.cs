namespace QuarnEngine
{
    // One constraint of a control's automatic layout: what it constrains and
    // the value, boxed: a float for the six size kinds, an int for the others.
    public sealed class GUILayoutConstraint
    {
        public enum Kind
        {
            fixedWidth = 0,
            fixedHeight = 1,
            minWidth = 2,
            maxWidth = 3,
            minHeight = 4,
            maxHeight = 5,
            stretchWidth = 6,
            stretchHeight = 7,
            // 8 to 12 are reserved and ignored.
            spacing = 13,
        }

        internal Kind kind;
        internal object value;

        public GUILayoutConstraint(Kind kind, object value)
        {
            this.kind = kind;
            this.value = value;
        }

        internal float FloatValue
        {
            get { return System.Convert.ToSingle(value); }
        }

        internal int IntValue
        {
            get { return System.Convert.ToInt32(value); }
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
