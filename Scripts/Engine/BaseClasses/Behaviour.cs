namespace QuarnEngine
{
    // The base of components that can be switched on and off.
    public partial class Behaviour : Component
    {
    }
}
