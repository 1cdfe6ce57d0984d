using QuarnEngine;

// A component to run a coroutine on: requests add it to a fresh game object
// of their own and destroy that object when they end.
public class CoroutineHost : MonoBehaviour
{
    // A message target that does nothing: sending "Idle" to a host finds a
    // receiver and leaves its coroutine alone.
    public void Idle()
    {
    }
}
