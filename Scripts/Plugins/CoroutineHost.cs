using QuarnEngine;

// A component to run a coroutine on: requests add it to a fresh game object
// of their own and destroy that object when they end.
public class CoroutineHost : MonoBehaviour
{
}
