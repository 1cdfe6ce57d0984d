using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Laid out as the native Vector3f; internal calls take it by reference.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector3
    {
        public float x;
        public float y;
        public float z;

        const float kEpsilon = 1e-5f;
        // 1e-5 squared in single precision (bits 0x2EDBE6FE), not the float nearest 1e-10.
        const float kSqrEpsilon = 9.99999944e-11f;

        // Scripts build a vector or two every frame; the runtime does not
        // inline a value type's constructor unless told to.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Vector3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }

        public Vector3(float x, float y)
        {
            this.x = x;
            this.y = y;
            z = 0.0f;
        }

        // t clamped to [0, 1].
        public static Vector3 Lerp(Vector3 from, Vector3 to, float t)
        {
            t = Mathf.Clamp01(t);
            return new Vector3(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t);
        }

        // Turns the direction and blends the length; t is clamped natively.
        public static Vector3 Slerp(Vector3 from, Vector3 to, float t)
        {
            Vector3 value;
            INTERNAL_CALL_Slerp(ref from, ref to, t, out value);
            return value;
        }

        public static Vector3 Scale(Vector3 a, Vector3 b)
        {
            return new Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
        }

        public void Scale(Vector3 scale)
        {
            x *= scale.x;
            y *= scale.y;
            z *= scale.z;
        }

        public static Vector3 Cross(Vector3 lhs, Vector3 rhs)
        {
            return new Vector3(lhs.y * rhs.z - lhs.z * rhs.y, lhs.z * rhs.x - lhs.x * rhs.z, lhs.x * rhs.y - lhs.y * rhs.x);
        }

        // Vectors of length 1e-5 or less (or NaN) become zero.
        public static Vector3 Normalize(Vector3 value)
        {
            float m = Magnitude(value);
            if (m > kEpsilon)
                return value / m;
            return zero;
        }

        public void Normalize()
        {
            this = Normalize(this);
        }

        public Vector3 normalized { get { return Normalize(this); } }

        public static float Dot(Vector3 lhs, Vector3 rhs)
        {
            return lhs.x * rhs.x + lhs.y * rhs.y + lhs.z * rhs.z;
        }

        // Zero only for a normal of zero squared length.
        public static Vector3 Project(Vector3 vector, Vector3 onNormal)
        {
            float n = Dot(onNormal, onNormal);
            if (n < float.Epsilon)
                return zero;
            return onNormal * Dot(vector, onNormal) / n;
        }

        // Degrees; 90 when either vector is too short to have a direction.
        public static float Angle(Vector3 from, Vector3 to)
        {
            return Mathf.Acos(Mathf.Clamp(Dot(from.normalized, to.normalized), -1.0f, 1.0f)) * Mathf.kRad2Deg;
        }

        public static float Distance(Vector3 a, Vector3 b)
        {
            Vector3 d = a - b;
            return Mathf.Sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        }

        public static float Magnitude(Vector3 a)
        {
            return Mathf.Sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        }

        public float magnitude { get { return Mathf.Sqrt(x * x + y * y + z * z); } }

        public static float SqrMagnitude(Vector3 a)
        {
            return a.x * a.x + a.y * a.y + a.z * a.z;
        }

        public float sqrMagnitude { get { return x * x + y * y + z * z; } }

        public static Vector3 Min(Vector3 lhs, Vector3 rhs)
        {
            return new Vector3(Mathf.Min(lhs.x, rhs.x), Mathf.Min(lhs.y, rhs.y), Mathf.Min(lhs.z, rhs.z));
        }

        public static Vector3 Max(Vector3 lhs, Vector3 rhs)
        {
            return new Vector3(Mathf.Max(lhs.x, rhs.x), Mathf.Max(lhs.y, rhs.y), Mathf.Max(lhs.z, rhs.z));
        }

        public static Vector3 zero { get { return new Vector3(0.0f, 0.0f, 0.0f); } }
        public static Vector3 one { get { return new Vector3(1.0f, 1.0f, 1.0f); } }
        public static Vector3 forward { get { return new Vector3(0.0f, 0.0f, 1.0f); } }
        public static Vector3 back { get { return new Vector3(0.0f, 0.0f, -1.0f); } }
        public static Vector3 up { get { return new Vector3(0.0f, 1.0f, 0.0f); } }
        public static Vector3 down { get { return new Vector3(0.0f, -1.0f, 0.0f); } }
        public static Vector3 right { get { return new Vector3(1.0f, 0.0f, 0.0f); } }

        public static Vector3 operator +(Vector3 a, Vector3 b) { return new Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
        public static Vector3 operator -(Vector3 a, Vector3 b) { return new Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
        public static Vector3 operator -(Vector3 a) { return new Vector3(-a.x, -a.y, -a.z); }
        public static Vector3 operator *(Vector3 a, float d) { return new Vector3(a.x * d, a.y * d, a.z * d); }
        public static Vector3 operator *(float d, Vector3 a) { return new Vector3(a.x * d, a.y * d, a.z * d); }
        public static Vector3 operator /(Vector3 a, float d) { return new Vector3(a.x / d, a.y / d, a.z / d); }

        // Approximate: closer than 1e-5. A NaN difference is neither equal nor unequal.
        public static bool operator ==(Vector3 lhs, Vector3 rhs)
        {
            return SqrMagnitude(lhs - rhs) < kSqrEpsilon;
        }

        public static bool operator !=(Vector3 lhs, Vector3 rhs)
        {
            return SqrMagnitude(lhs - rhs) >= kSqrEpsilon;
        }

        public override string ToString()
        {
            return string.Format("({0:F1}, {1:F1}, {2:F1})", x, y, z);
        }

        public override int GetHashCode()
        {
            return Mathf.Bits(x) ^ (Mathf.Bits(y) << 2) ^ (Mathf.Bits(z) >> 2);
        }

        // Exact, unlike ==; NaN equals NaN.
        public override bool Equals(object other)
        {
            if (!(other is Vector3))
                return false;
            Vector3 v = (Vector3)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z);
        }
    }
}
