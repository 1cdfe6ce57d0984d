namespace QuarnEngine
{
    // How a play operation treats the other animation states.
    public enum PlayMode
    {
        // The other states of the played state's layer fade out or stop.
        StopSameLayer = 0,
        // A copy of the state plays once no state of its layer plays.
        Queue = 1,
        // Every other state fades out or stops, and every queued play is dropped.
        StopAll = 4,
    }
}
