namespace QuarnEngine
{
    // Yielded from a coroutine: it goes on at the end of this frame, once
    // everything has been drawn.
    public sealed class WaitForEndOfFrame
    {
    }
}
