namespace QuarnEngine
{
    // The base of every joint kind: ties the game object's Rigidbody to
    // another body or to a point in the world. A joint that breaks tells its
    // game object's scripts through OnJointBreak(float force) and is gone
    // before the next frame.
    public partial class Joint : Component
    {
    }

    // A joint about one axis, as gameObject.hingeJoint finds it.
    public partial class HingeJoint : Joint
    {
    }
}
