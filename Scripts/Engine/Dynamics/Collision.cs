using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // One contact point of a collision as the receiving side sees it; laid out
    // as the engine fills it.
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint
    {
#pragma warning disable 649 // filled by the engine
        Vector3 m_Point;
        Vector3 m_Normal;
        Collider m_ThisCollider;
        Collider m_OtherCollider;
#pragma warning restore 649

        public Vector3 point { get { return m_Point; } }
        // Points away from the other collider, towards the receiver.
        public Vector3 normal { get { return m_Normal; } }
        public Collider thisCollider { get { return m_ThisCollider; } }
        public Collider otherCollider { get { return m_OtherCollider; } }
    }

    // What the collision messages hand to scripts: a new one for every call,
    // told from the receiver's side.
    public class Collision
    {
#pragma warning disable 649 // filled by the engine
        Vector3 m_RelativeVelocity;
        Rigidbody m_Rigidbody;
        Collider m_Collider;
        ContactPoint[] m_Contacts;
#pragma warning restore 649

        // The other side's velocity minus the receiver's.
        public Vector3 relativeVelocity { get { return m_RelativeVelocity; } }
        // The other side's body; null for a static collider.
        public Rigidbody rigidbody { get { return m_Rigidbody; } }
        public Collider collider { get { return m_Collider; } }
        public ContactPoint[] contacts { get { return m_Contacts; } }
    }
}
