namespace QuarnEngine
{
    // The base of every collider kind: a shape of the simulation on a game object.
    public partial class Collider : Component
    {
    }
}
