using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // A keyframed cubic Hermite curve. The native curve lives exactly as long
    // as this object.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationCurve
    {
#pragma warning disable 0169, 0414
        IntPtr m_Ptr;
#pragma warning restore 0169, 0414

        public AnimationCurve(params Keyframe[] keys)
        {
            Init(keys);
        }

        public AnimationCurve()
        {
            Init(null);
        }

        ~AnimationCurve()
        {
            Cleanup();
        }

        // Copies of all keys, in time order; setting sorts the given keys by time.
        public Keyframe[] keys
        {
            get { return GetKeys(); }
            set { SetKeys(value); }
        }

        // Adds the key as it is: its index, or -1 when a key already has its time.
        public int AddKey(Keyframe key)
        {
            return AddKey_Internal(key);
        }

        // A copy of the key at index.
        public Keyframe this[int index]
        {
            get { return GetKey_Internal(index); }
        }

        // From (timeStart, valueStart) to (timeEnd, valueEnd) along a straight line.
        public static AnimationCurve StraightLine(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            float slope = (float)(((double)valueEnd - valueStart) / ((double)timeEnd - timeStart));
            Keyframe[] keys = { new Keyframe(timeStart, valueStart, 0.0F, slope), new Keyframe(timeEnd, valueEnd, slope, 0.0F) };
            return new AnimationCurve(keys);
        }

        // From (timeStart, valueStart) to (timeEnd, valueEnd), flat at both ends.
        public static AnimationCurve SmoothRamp(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            Keyframe[] keys = { new Keyframe(timeStart, valueStart, 0.0F, 0.0F), new Keyframe(timeEnd, valueEnd, 0.0F, 0.0F) };
            return new AnimationCurve(keys);
        }
    }
}
