using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // A ray from origin along a unit direction (zero when the given direction was
    // too short to normalise). Passed to the engine field by field.
    [StructLayout(LayoutKind.Sequential)]
    public struct Ray
    {
        Vector3 m_Origin;
        Vector3 m_Direction;

        public Ray(Vector3 origin, Vector3 direction)
        {
            m_Origin = origin;
            m_Direction = direction.normalized;
        }

        public Vector3 origin { get { return m_Origin; } }
        public Vector3 direction { get { return m_Direction; } }

        public override string ToString()
        {
            return string.Format("Origin: {0}, Dir: {1}", m_Origin, m_Direction);
        }
    }
}
