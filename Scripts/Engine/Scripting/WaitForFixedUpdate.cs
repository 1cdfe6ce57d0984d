namespace QuarnEngine
{
    // Yielded from a coroutine: it goes on after the fixed-update behaviours
    // of the next fixed step.
    public sealed class WaitForFixedUpdate
    {
    }
}
