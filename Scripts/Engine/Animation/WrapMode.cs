namespace QuarnEngine
{
    // How an animation state or a curve continues beyond its range.
    public enum WrapMode
    {
        // The playing component's own wrap mode applies.
        Default = 0,
        // Stops at the end.
        Once = 1,
        Loop = 2,
        PingPong = 4,
        // Holds the last frame.
        ClampForever = 8,
    }
}
