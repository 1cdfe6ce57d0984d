using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // One key of a curve: laid out as the native key, so arrays of keys cross
    // as raw memory.
    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        public float time;
        public float value;
        // The derivative (value per second) arriving at the key; +infinity makes a step.
        public float inSlope;
        // The derivative leaving the key.
        public float outSlope;

        public Keyframe(float time, float value, float inSlope, float outSlope)
        {
            this.time = time;
            this.value = value;
            this.inSlope = inSlope;
            this.outSlope = outSlope;
        }
    }
}
