using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // Random numbers from the engine's one script generator. Every call advances the
    // shared sequence, so what one script draws depends on all others. Main thread.
    public sealed class Random
    {
        Random()
        {
        }

        // Between min and max, both included, in either order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float Range(float min, float max);

        // From min up to but not including max; min itself when they are equal. With
        // min > max the result lies in (max, min].
        public static int Range(int min, int max)
        {
            return RandomRangeInt(min, max);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int RandomRangeInt(int min, int max);

        // A point inside the unit circle.
        public static Vector2 insideUnitCircle
        {
            get
            {
                Vector2 value;
                GetRandomUnitCircle(out value);
                return value;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRandomUnitCircle(out Vector2 output);
    }
}
