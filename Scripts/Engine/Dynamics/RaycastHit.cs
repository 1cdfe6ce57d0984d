using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // What a ray hit; laid out as the engine's record, which fills it.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct RaycastHit
    {
#pragma warning disable 649 // filled by the engine
        Vector3 m_Point;
        Vector3 m_Normal;
        int m_FaceID;
        float m_Distance;
        float m_U;
        float m_V;
        Collider m_Collider;
#pragma warning restore 649

        // The world point where the ray met the collider.
        public Vector3 point { get { return m_Point; } }
    }
}
