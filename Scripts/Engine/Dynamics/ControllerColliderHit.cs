namespace QuarnEngine
{
    // A collider that a CharacterController.Move touched, handed to
    // "OnControllerColliderHit".
    public class ControllerColliderHit
    {
#pragma warning disable 169, 649 // filled by the engine
        CharacterController m_Controller;
        Collider m_Collider;
        Vector3 m_Point;
        Vector3 m_Normal;
        Vector3 m_MoveDirection;
        float m_MoveLength;
        bool m_Push;
#pragma warning restore 169, 649

        // The world contact point.
        public Vector3 point { get { return m_Point; } }
        // The surface normal there, towards the controller.
        public Vector3 normal { get { return m_Normal; } }
    }
}
