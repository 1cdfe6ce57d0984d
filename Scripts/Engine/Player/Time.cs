namespace QuarnEngine
{
    // The engine's frame clock as scripts see it.
    public sealed partial class Time
    {
        Time()
        {
        }
    }
}
