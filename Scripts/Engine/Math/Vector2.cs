using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Laid out as the native Vector2f.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2
    {
        public float x;
        public float y;

        const float kEpsilon = 1e-5f;
        // 1e-5 squared in single precision (bits 0x2EDBE6FE), not the float nearest 1e-10.
        const float kSqrEpsilon = 9.99999944e-11f;

        public Vector2(float x, float y)
        {
            this.x = x;
            this.y = y;
        }

        // t clamped to [0, 1].
        public static Vector2 Lerp(Vector2 a, Vector2 b, float t)
        {
            t = Mathf.Clamp01(t);
            return new Vector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
        }

        public void Scale(Vector2 scale)
        {
            x *= scale.x;
            y *= scale.y;
        }

        // Vectors of length 1e-5 or less (or NaN) become zero.
        public void Normalize()
        {
            float m = magnitude;
            if (m > kEpsilon)
                this = this / m;
            else
                this = zero;
        }

        public Vector2 normalized
        {
            get
            {
                Vector2 v = new Vector2(x, y);
                v.Normalize();
                return v;
            }
        }

        public static float Dot(Vector2 lhs, Vector2 rhs)
        {
            return lhs.x * rhs.x + lhs.y * rhs.y;
        }

        public float magnitude { get { return Mathf.Sqrt(x * x + y * y); } }
        public float sqrMagnitude { get { return x * x + y * y; } }

        // Degrees; 90 when either vector is too short to have a direction.
        public static float Angle(Vector2 from, Vector2 to)
        {
            return Mathf.Acos(Mathf.Clamp(Dot(from.normalized, to.normalized), -1.0f, 1.0f)) * Mathf.kRad2Deg;
        }

        public static float SqrMagnitude(Vector2 a)
        {
            return a.x * a.x + a.y * a.y;
        }

        public static Vector2 zero { get { return new Vector2(0.0f, 0.0f); } }
        public static Vector2 one { get { return new Vector2(1.0f, 1.0f); } }
        public static Vector2 up { get { return new Vector2(0.0f, 1.0f); } }
        public static Vector2 right { get { return new Vector2(1.0f, 0.0f); } }

        public static Vector2 operator +(Vector2 a, Vector2 b) { return new Vector2(a.x + b.x, a.y + b.y); }
        public static Vector2 operator -(Vector2 a, Vector2 b) { return new Vector2(a.x - b.x, a.y - b.y); }
        public static Vector2 operator -(Vector2 a) { return new Vector2(-a.x, -a.y); }
        public static Vector2 operator *(Vector2 a, float d) { return new Vector2(a.x * d, a.y * d); }
        public static Vector2 operator /(Vector2 a, float d) { return new Vector2(a.x / d, a.y / d); }

        // Approximate: closer than 1e-5. A NaN difference is neither equal nor unequal.
        public static bool operator ==(Vector2 lhs, Vector2 rhs)
        {
            return SqrMagnitude(lhs - rhs) < kSqrEpsilon;
        }

        // The language requires a partner for ==; it is its ordered complement.
        public static bool operator !=(Vector2 lhs, Vector2 rhs)
        {
            return SqrMagnitude(lhs - rhs) >= kSqrEpsilon;
        }

        public static implicit operator Vector2(Vector3 v) { return new Vector2(v.x, v.y); }
        public static implicit operator Vector3(Vector2 v) { return new Vector3(v.x, v.y, 0.0f); }

        public override string ToString()
        {
            return string.Format("({0:F1}, {1:F1})", x, y);
        }

        public override int GetHashCode()
        {
            return Mathf.Bits(x) ^ (Mathf.Bits(y) << 2);
        }

        // Exact, unlike ==; NaN equals NaN.
        public override bool Equals(object other)
        {
            if (!(other is Vector2))
                return false;
            Vector2 v = (Vector2)other;
            return x.Equals(v.x) && y.Equals(v.y);
        }
    }
}
