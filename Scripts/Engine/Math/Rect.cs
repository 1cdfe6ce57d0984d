using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Left, top, width and height; laid out as the native Rectf.
    [StructLayout(LayoutKind.Sequential)]
    public struct Rect
    {
        float m_X;
        float m_Y;
        float m_Width;
        float m_Height;

        public Rect(float left, float top, float width, float height)
        {
            m_X = left;
            m_Y = top;
            m_Width = width;
            m_Height = height;
        }

        public Rect(Rect source)
        {
            m_X = source.m_X;
            m_Y = source.m_Y;
            m_Width = source.m_Width;
            m_Height = source.m_Height;
        }

        public float x { get { return m_X; } set { m_X = value; } }
        public float y { get { return m_Y; } set { m_Y = value; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public float height { get { return m_Height; } set { m_Height = value; } }

        // Moving the left (top) edge keeps the right (bottom) edge where it is.
        public float xMin
        {
            get { return m_X; }
            set
            {
                float oldXMax = xMax;
                m_X = value;
                m_Width = oldXMax - m_X;
            }
        }

        public float yMin
        {
            get { return m_Y; }
            set
            {
                float oldYMax = yMax;
                m_Y = value;
                m_Height = oldYMax - m_Y;
            }
        }

        public float xMax
        {
            get { return m_X + m_Width; }
            set { m_Width = value - m_X; }
        }

        public float yMax
        {
            get { return m_Y + m_Height; }
            set { m_Height = value - m_Y; }
        }

        // Left and top edges inside, right and bottom edges outside.
        public bool Contains(Vector2 point)
        {
            return point.x >= xMin && point.x < xMax && point.y >= yMin && point.y < yMax;
        }

        // Any field differs (a NaN field always differs).
        public static bool operator !=(Rect lhs, Rect rhs)
        {
            return lhs.m_X != rhs.m_X || lhs.m_Y != rhs.m_Y || lhs.m_Width != rhs.m_Width || lhs.m_Height != rhs.m_Height;
        }

        // The language requires a partner for !=; it is its complement.
        public static bool operator ==(Rect lhs, Rect rhs)
        {
            return !(lhs != rhs);
        }

        public override string ToString()
        {
            return string.Format("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", new object[] { m_X, m_Y, m_Width, m_Height });
        }

        // Width before y.
        public override int GetHashCode()
        {
            return Mathf.Bits(m_X) ^ (Mathf.Bits(m_Width) << 2) ^ (Mathf.Bits(m_Y) >> 2) ^ (Mathf.Bits(m_Height) >> 1);
        }

        // Exact; NaN equals NaN.
        public override bool Equals(object other)
        {
            if (!(other is Rect))
                return false;
            Rect r = (Rect)other;
            return m_X.Equals(r.m_X) && m_Y.Equals(r.m_Y) && m_Width.Equals(r.m_Width) && m_Height.Equals(r.m_Height);
        }
    }
}
