namespace QuarnEngine
{
    // The base of every script that runs as a component. The engine makes the
    // instance and calls the methods it defines by name: Awake, OnEnable,
    // Start, FixedUpdate, Update, LateUpdate, OnDisable, OnDestroy and the
    // engine messages.
    public partial class MonoBehaviour : Behaviour
    {
    }
}
