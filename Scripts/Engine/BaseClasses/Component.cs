namespace QuarnEngine
{
    // The base of every managed wrapper of a component: something attached to
    // a game object.
    public partial class Component : Object
    {
    }
}
