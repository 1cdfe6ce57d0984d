using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Four float channels, nominally 0 to 1 and never clamped here; laid out as
    // the native ColorRGBAf.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color
    {
        public float r;
        public float g;
        public float b;
        public float a;

        public Color(float r, float g, float b, float a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        public Color(float r, float g, float b)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            a = 1.0f;
        }

        public static Color red { get { return new Color(1.0f, 0.0f, 0.0f, 1.0f); } }
        public static Color green { get { return new Color(0.0f, 1.0f, 0.0f, 1.0f); } }
        public static Color white { get { return new Color(1.0f, 1.0f, 1.0f, 1.0f); } }
        public static Color black { get { return new Color(0.0f, 0.0f, 0.0f, 1.0f); } }
        // 235/255 and 4/255, written as their single-precision values.
        public static Color yellow { get { return new Color(1.0f, 0.92156863f, 0.015686275f, 1.0f); } }
        public static Color magenta { get { return new Color(1.0f, 0.0f, 1.0f, 1.0f); } }

        // Alpha too; no clamping.
        public static Color operator +(Color a, Color b)
        {
            return new Color(a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a);
        }

        public static Color operator /(Color a, float d)
        {
            return new Color(a.r / d, a.g / d, a.b / d, a.a / d);
        }

        public static implicit operator Vector4(Color c)
        {
            return new Vector4(c.r, c.g, c.b, c.a);
        }

        public override string ToString()
        {
            return string.Format("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", new object[] { r, g, b, a });
        }

        public override int GetHashCode()
        {
            return ((Vector4)this).GetHashCode();
        }

        // Exact; NaN equals NaN.
        public override bool Equals(object other)
        {
            if (!(other is Color))
                return false;
            Color c = (Color)other;
            return r.Equals(c.r) && g.Equals(c.g) && b.Equals(c.b) && a.Equals(c.a);
        }
    }
}
