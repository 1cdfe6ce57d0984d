using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // The engine's frame clock as scripts see it.
    public sealed class Time
    {
        Time()
        {
        }

        // Seconds the current frame advanced by (the fixed step inside fixed updates).
        public static extern float deltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
