using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // A rotation as x, y, z, w (w the scalar part); laid out as the native
    // Quaternionf. Nothing here normalises: rotations assume unit quaternions.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Quaternion identity { get { return new Quaternion(0.0f, 0.0f, 0.0f, 1.0f); } }

        // angle in degrees; the axis need not be unit length.
        public static Quaternion AngleAxis(float angle, Vector3 axis)
        {
            Quaternion value;
            INTERNAL_CALL_AngleAxis(angle, ref axis, out value);
            return value;
        }

        public static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            Quaternion value;
            INTERNAL_CALL_FromToRotation(ref fromDirection, ref toDirection, out value);
            return value;
        }

        // +Z onto forward with +Y towards world up.
        public static Quaternion LookRotation(Vector3 forward)
        {
            Vector3 up = Vector3.up;
            Quaternion value;
            INTERNAL_CALL_LookRotation(ref forward, ref up, out value);
            return value;
        }

        // The conjugate.
        public static Quaternion Inverse(Quaternion rotation)
        {
            Quaternion value;
            INTERNAL_CALL_Inverse(ref rotation, out value);
            return value;
        }

        // Degrees, each in [0, 360) up to rounding.
        // The call is made in place: transforms' eulerAngles come here, and
        // tweens read them twice a frame.
        public Vector3 eulerAngles
        {
            get
            {
                Vector3 radians;
                INTERNAL_CALL_Internal_ToEulerRad(ref this, out radians);
                return radians * Mathf.kRad2Deg;
            }
        }

        // Degrees: z first, then x, then y.
        public static Quaternion Euler(float x, float y, float z)
        {
            return Internal_FromEulerRad(new Vector3(x, y, z) * Mathf.kDeg2Rad);
        }

        public static Quaternion Euler(Vector3 euler)
        {
            return Internal_FromEulerRad(euler * Mathf.kDeg2Rad);
        }

        static Quaternion Internal_FromEulerRad(Vector3 euler)
        {
            Quaternion value;
            INTERNAL_CALL_Internal_FromEulerRad(ref euler, out value);
            return value;
        }

        // rhs applied first, then lhs.
        public static Quaternion operator *(Quaternion lhs, Quaternion rhs)
        {
            return new Quaternion(
                lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
                lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
                lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
                lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z);
        }

        // Through the rotation matrix of a unit quaternion.
        public static Vector3 operator *(Quaternion rotation, Vector3 point)
        {
            float x2 = rotation.x * 2.0f;
            float y2 = rotation.y * 2.0f;
            float z2 = rotation.z * 2.0f;
            float xx = rotation.x * x2;
            float yy = rotation.y * y2;
            float zz = rotation.z * z2;
            float xy = rotation.x * y2;
            float xz = rotation.x * z2;
            float yz = rotation.y * z2;
            float wx = rotation.w * x2;
            float wy = rotation.w * y2;
            float wz = rotation.w * z2;
            Vector3 result;
            result.x = (1.0f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z;
            result.y = (xy + wz) * point.x + (1.0f - (xx + zz)) * point.y + (yz - wx) * point.z;
            result.z = (xz - wy) * point.x + (yz + wx) * point.y + (1.0f - (xx + yy)) * point.z;
            return result;
        }

        public override string ToString()
        {
            return string.Format("({0:F1}, {1:F1}, {2:F1}, {3:F1})", new object[] { x, y, z, w });
        }

        public override int GetHashCode()
        {
            return Mathf.Bits(x) ^ (Mathf.Bits(y) << 2) ^ (Mathf.Bits(z) >> 2) ^ (Mathf.Bits(w) >> 1);
        }

        // Exact; NaN equals NaN.
        public override bool Equals(object other)
        {
            if (!(other is Quaternion))
                return false;
            Quaternion q = (Quaternion)other;
            return x.Equals(q.x) && y.Equals(q.y) && z.Equals(q.z) && w.Equals(q.w);
        }

    }
}
