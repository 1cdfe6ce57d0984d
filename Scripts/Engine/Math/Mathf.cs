using System;

namespace QuarnEngine
{
    // Scalar math in single precision over the class library's double-precision
    // functions. Holds no state; never instantiated.
    public struct Mathf
    {
        internal const float kDeg2Rad = 0.017453292f;
        internal const float kRad2Deg = 57.29578f;

        // The runtime compiles the class library's sine and cosine into the
        // processor's old floating-point unit, slow and inexact for the large
        // arguments a running clock gives. Below kQuarterTurnLimit both are
        // worked out here in double precision, which rounds to the same float
        // as the C library's double result for every float argument (checked
        // over all of them); larger arguments, infinities and NaN go the
        // class library's way.
        // The ranges are tested on the argument from both sides rather than
        // on its absolute value, which the precompiled code passes through
        // memory; NaN fails both tests as it failed the one.
        public static float Sin(float f)
        {
            if (!(f < kQuarterTurnLimit && f > -kQuarterTurnLimit))
                return (float)Math.Sin(f);
            // sin(f) is f within less than half a unit of f's last place.
            if (f < kSinIsArgument && f > -kSinIsArgument)
                return f;
            return (float)QuarterTurnSine(f, 0);
        }

        public static float Cos(float f)
        {
            if (!(f < kQuarterTurnLimit && f > -kQuarterTurnLimit))
                return (float)Math.Cos(f);
            return (float)QuarterTurnSine(f, 1);
        }

        public static float Tan(float f) { return (float)Math.Tan(f); }
        public static float Asin(float f) { return (float)Math.Asin(f); }
        public static float Acos(float f) { return (float)Math.Acos(f); }
        public static float Sqrt(float f) { return (float)Math.Sqrt(f); }
        public static float Pow(float f, float p) { return (float)Math.Pow(f, p); }

        // By truncation rather than through the runtime's double floor, whose
        // first call sets up a native call costing more than all the floors of
        // a start together. Exact: magnitudes of 2^23 and more, the infinities
        // and NaN are already whole, and a whole value comes back as itself,
        // negative zero included.
        public static float Floor(float f)
        {
            if (!(f > -8388608f && f < 8388608f))
                return f;
            float whole = (int)f;
            if (whole == f)
                return f;
            return whole > f ? whole - 1f : whole;
        }


        // pi/2 in three parts; the first two hold 33 bits each, so their
        // products with a quarter-turn count below 2^20 are exact and the
        // remainder keeps its precision next to a multiple of pi/2.
        const double kHalfPi1 = 1.5707963267341256;
        const double kHalfPi2 = 6.077100506303966e-11;
        const double kHalfPi3 = 2.0222662487959506e-21;
        const double kTwoOverPi = 0.6366197723675814;
        // Added and taken away, rounds a double below 2^51 to the nearest integer.
        const double kRoundingBias = 6755399441055744.0;
        const float kQuarterTurnLimit = 1048576.0f;
        const float kSinIsArgument = 1.0f / 4096.0f;

        // sin(x + quarterTurns * pi/2) for |x| below kQuarterTurnLimit: the
        // remainder past the nearest multiple of pi/2 lies within pi/4, where
        // the Taylor series to the 15th (sine) or 16th (cosine) power is good
        // to well past double's precision.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
        static double QuarterTurnSine(double x, int quarterTurns)
        {
            double k = (x * kTwoOverPi + kRoundingBias) - kRoundingBias;
            double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
            int quadrant = ((int)k + quarterTurns) & 3;
            double z = r * r;
            double y;
            if ((quadrant & 1) == 0)
                y = r + r * z * (-1.0 / 6.0 + z * (1.0 / 120.0 + z * (-1.0 / 5040.0 + z * (1.0 / 362880.0 + z * (-1.0 / 39916800.0 + z * (1.0 / 6227020800.0 + z * (-1.0 / 1307674368000.0)))))));
            else
                y = 1.0 + z * (-0.5 + z * (1.0 / 24.0 + z * (-1.0 / 720.0 + z * (1.0 / 40320.0 + z * (-1.0 / 3628800.0 + z * (1.0 / 479001600.0 + z * (-1.0 / 87178291200.0 + z * (1.0 / 20922789888000.0))))))));
            return (quadrant & 2) == 0 ? y : -y;
        }

        // Halves go to the even neighbour.
        public static float Round(float f) { return (float)Math.Round(f); }

        public static int CeilToInt(float f) { return (int)Math.Ceiling(f); }
        public static int FloorToInt(float f) { return (int)Math.Floor(f); }
        public static int RoundToInt(float f) { return (int)Math.Round(f); }

        // The sign bit cleared: the runtime's own absolute value is a call of
        // its own, and scripts take this one every frame.
        public static unsafe float Abs(float f)
        {
            uint bits = *(uint*)&f & 0x7FFFFFFFu;
            return *(float*)&bits;
        }
        // int.MinValue has no absolute value: OverflowException.
        public static int Abs(int value) { return Math.Abs(value); }

        // A NaN in either argument fails the comparison and gives the second argument.
        public static float Min(float a, float b) { return a < b ? a : b; }
        public static int Min(int a, int b) { return a < b ? a : b; }
        public static float Max(float a, float b) { return a > b ? a : b; }
        public static int Max(int a, int b) { return a > b ? a : b; }

        // 1 for zero of either sign, -1 for negative values and NaN.
        public static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

        // min is tested first: with min > max a value below min gives min.
        public static float Clamp(float value, float min, float max)
        {
            if (value < min)
                value = min;
            else if (value > max)
                value = max;
            return value;
        }

        public static int Clamp(int value, int min, int max)
        {
            if (value < min)
                value = min;
            else if (value > max)
                value = max;
            return value;
        }

        public static float Clamp01(float value)
        {
            if (value < 0.0f)
                return 0.0f;
            if (value > 1.0f)
                return 1.0f;
            return value;
        }

        public static float Lerp(float from, float to, float t)
        {
            return from + (to - from) * Clamp01(t);
        }

        // Where value lies between from and to, as 0 to 1; a reversed range counts
        // down, an empty one gives 0.
        public static float InverseLerp(float from, float to, float value)
        {
            if (from < to)
            {
                if (value < from)
                    return 0.0f;
                if (value > to)
                    return 1.0f;
                return (value - from) / (to - from);
            }
            if (!(from > to))
                return 0.0f;
            if (value < to)
                return 1.0f;
            if (value > from)
                return 0.0f;
            return 1.0f - (value - to) / (from - to);
        }

        public static float Repeat(float t, float length)
        {
            return t - Floor(t / length) * length;
        }

        // Shortest signed difference in degrees, in (-180, 180].
        public static float DeltaAngle(float current, float target)
        {
            float delta = Repeat(target - current, 360.0f);
            if (delta > 180.0f)
                delta -= 360.0f;
            return delta;
        }

        // Uses the current frame time.
        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime)
        {
            float deltaTime = Time.deltaTime;
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, float.PositiveInfinity, deltaTime);
        }

        // Critically damped spring towards target: smoothTime is roughly the time to
        // get there (seconds), maxSpeed caps the speed (units per second), deltaTime
        // is the step (seconds). currentVelocity carries the state between calls.
        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
        {
            smoothTime = Max(0.0001f, smoothTime);
            float omega = 2.0f / smoothTime;
            float x = omega * deltaTime;
            // A polynomial approximation of e^-x.
            float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
            float change = current - target;
            float goal = target;
            float maxChange = maxSpeed * smoothTime;
            change = Clamp(change, -maxChange, maxChange);
            target = current - change;
            float temp = (currentVelocity + omega * change) * deltaTime;
            currentVelocity = (currentVelocity - omega * temp) * exp;
            float output = target + (change + temp) * exp;
            if ((goal - current > 0.0f) == (output > goal))
            {
                output = goal;
                currentVelocity = (output - goal) / deltaTime;
            }
            return output;
        }

        // Uses the current frame time.
        public static float SmoothDampAngle(float current, float target, ref float currentVelocity, float smoothTime)
        {
            float deltaTime = Time.deltaTime;
            return SmoothDampAngle(current, target, ref currentVelocity, smoothTime, float.PositiveInfinity, deltaTime);
        }

        // Moves towards the nearest equivalent of target; the result is not wrapped.
        public static float SmoothDampAngle(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
        {
            target = current + DeltaAngle(current, target);
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, maxSpeed, deltaTime);
        }

        // The IEEE-754 bit pattern of f: the hash of every float field of the math
        // value types, so +0 and -0 hash differently.
        internal static unsafe int Bits(float f)
        {
            return *(int*)&f;
        }
    }
}
