using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // One particle of a particle system, in the emitter's space (world space
    // when the emitter simulates there). Fields in the native record's order;
    // the colour is held as floats here.
    [StructLayout(LayoutKind.Sequential)]
    public struct Particle
    {
        Vector3 m_Position;
        Vector3 m_Velocity;
        float m_Size;
        float m_Rotation;
        float m_AngularVelocity;
        float m_Energy;
        float m_StartEnergy;
        Color m_Color;

        public Vector3 position { get { return m_Position; } set { m_Position = value; } }
        // Units per second.
        public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
        // Edge length of the billboard, in world units.
        public float size { get { return m_Size; } set { m_Size = value; } }
        // Radians, as the native record holds it.
        public float rotation { get { return m_Rotation; } set { m_Rotation = value; } }
        // Radians per second.
        public float angularVelocity { get { return m_AngularVelocity; } set { m_AngularVelocity = value; } }
        // Seconds of life left; the particle dies at 0.
        public float energy { get { return m_Energy; } set { m_Energy = value; } }
        // The energy it was born with.
        public float startEnergy { get { return m_StartEnergy; } set { m_StartEnergy = value; } }
        public Color color { get { return m_Color; } set { m_Color = value; } }
    }
}
