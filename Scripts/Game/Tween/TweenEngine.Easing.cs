using QuarnEngine;

// The easing curves. Each maps the fraction t of a pass to the value shown,
// from start (t = 0) to end (t = 1); c is the change end - start. Only
// Linear and Spring clamp t; the others extrapolate. They allocate nothing:
// the appliers call one per animated number per frame.
public partial class TweenEngine
{
    const float kHalfPi = (float)(System.Math.PI / 2.0);
    const float kPi = (float)System.Math.PI;
    const float kTwoPi = (float)(System.Math.PI * 2.0);
    const float kBackOvershoot = 1.70158f;
    // The elastic curves swing with this period, in fractions of a pass,
    // and start a quarter period in.
    const float kElasticPeriod = 0.3f;

    public static float EaseQuadraticIn(float start, float end, float t)
    {
        float c = end - start;
        return c * t * t + start;
    }

    public static float EaseQuadraticOut(float start, float end, float t)
    {
        float c = end - start;
        return -c * t * (t - 2.0f) + start;
    }

    public static float EaseQuadraticInOut(float start, float end, float t)
    {
        float c = end - start;
        float u = t * 2.0f;
        if (u < 1.0f)
            return c / 2.0f * u * u + start;
        u -= 1.0f;
        return -c / 2.0f * (u * (u - 2.0f) - 1.0f) + start;
    }

    public static float EaseCubicIn(float start, float end, float t)
    {
        float c = end - start;
        return c * t * t * t + start;
    }

    public static float EaseCubicOut(float start, float end, float t)
    {
        float c = end - start;
        float u = t - 1.0f;
        return c * (u * u * u + 1.0f) + start;
    }

    public static float EaseCubicInOut(float start, float end, float t)
    {
        float c = end - start;
        float u = t * 2.0f;
        if (u < 1.0f)
            return c / 2.0f * u * u * u + start;
        u -= 2.0f;
        return c / 2.0f * (u * u * u + 2.0f) + start;
    }

    public static float EaseQuarticIn(float start, float end, float t)
    {
        float c = end - start;
        return c * t * t * t * t + start;
    }

    public static float EaseQuarticOut(float start, float end, float t)
    {
        float c = end - start;
        float u = t - 1.0f;
        return -c * (u * u * u * u - 1.0f) + start;
    }

    public static float EaseQuarticInOut(float start, float end, float t)
    {
        float c = end - start;
        float u = t * 2.0f;
        if (u < 1.0f)
            return c / 2.0f * u * u * u * u + start;
        u -= 2.0f;
        return -c / 2.0f * (u * u * u * u - 2.0f) + start;
    }

    public static float EaseQuinticIn(float start, float end, float t)
    {
        float c = end - start;
        return c * t * t * t * t * t + start;
    }

    public static float EaseQuinticOut(float start, float end, float t)
    {
        float c = end - start;
        float u = t - 1.0f;
        return c * (u * u * u * u * u + 1.0f) + start;
    }

    public static float EaseQuinticInOut(float start, float end, float t)
    {
        float c = end - start;
        float u = t * 2.0f;
        if (u < 1.0f)
            return c / 2.0f * u * u * u * u * u + start;
        u -= 2.0f;
        return c / 2.0f * (u * u * u * u * u + 2.0f) + start;
    }

    public static float EaseSineIn(float start, float end, float t)
    {
        float c = end - start;
        return -c * Mathf.Cos(t * kHalfPi) + c + start;
    }

    public static float EaseSineOut(float start, float end, float t)
    {
        float c = end - start;
        return c * Mathf.Sin(t * kHalfPi) + start;
    }

    public static float EaseSineInOut(float start, float end, float t)
    {
        float c = end - start;
        return -c / 2.0f * (Mathf.Cos(kPi * t) - 1.0f) + start;
    }

    // Not exactly start at t = 0 (start + c / 1024).
    public static float EaseExponentialIn(float start, float end, float t)
    {
        float c = end - start;
        return c * Mathf.Pow(2.0f, 10.0f * (t - 1.0f)) + start;
    }

    // Stops at start + c * 1023 / 1024 at t = 1; the appliers snap to the end.
    public static float EaseExponentialOut(float start, float end, float t)
    {
        float c = end - start;
        return c * (1.0f - Mathf.Pow(2.0f, -10.0f * t)) + start;
    }

    public static float EaseExponentialInOut(float start, float end, float t)
    {
        float c = end - start;
        float u = t * 2.0f;
        if (u < 1.0f)
            return c / 2.0f * Mathf.Pow(2.0f, 10.0f * (u - 1.0f)) + start;
        u -= 1.0f;
        return c / 2.0f * (2.0f - Mathf.Pow(2.0f, -10.0f * u)) + start;
    }

    public static float EaseCircularIn(float start, float end, float t)
    {
        float c = end - start;
        return -c * (Mathf.Sqrt(1.0f - t * t) - 1.0f) + start;
    }

    public static float EaseCircularOut(float start, float end, float t)
    {
        float c = end - start;
        float u = t - 1.0f;
        return c * Mathf.Sqrt(1.0f - u * u) + start;
    }

    public static float EaseCircularInOut(float start, float end, float t)
    {
        float c = end - start;
        float u = t * 2.0f;
        if (u < 1.0f)
            return -c / 2.0f * (Mathf.Sqrt(1.0f - u * u) - 1.0f) + start;
        u -= 2.0f;
        return c / 2.0f * (Mathf.Sqrt(1.0f - u * u) + 1.0f) + start;
    }

    public static float EaseLinear(float start, float end, float t)
    {
        return Mathf.Lerp(start, end, t);
    }

    // Overshoots the end and settles on it.
    public static float EaseSpring(float start, float end, float t)
    {
        float v = Mathf.Clamp01(t);
        float rest = 1.0f - v;
        v = (Mathf.Sin(v * kPi * (0.2f + 2.5f * v * v * v)) * Mathf.Pow(rest, 2.2f) + v) * (1.0f + 1.2f * rest);
        return start + (end - start) * v;
    }

    public static float EaseBounceIn(float start, float end, float t)
    {
        float c = end - start;
        return c - EaseBounceOut(0.0f, c, 1.0f - t) + start;
    }

    public static float EaseBounceOut(float start, float end, float t)
    {
        float c = end - start;
        if (t < 1.0f / 2.75f)
            return c * (7.5625f * t * t) + start;
        if (t < 2.0f / 2.75f)
        {
            float u = t - 1.5f / 2.75f;
            return c * (7.5625f * u * u + 0.75f) + start;
        }
        if (t < 2.5f / 2.75f)
        {
            float u = t - 2.25f / 2.75f;
            return c * (7.5625f * u * u + 0.9375f) + start;
        }
        float w = t - 2.625f / 2.75f;
        return c * (7.5625f * w * w + 0.984375f) + start;
    }

    public static float EaseBounceInOut(float start, float end, float t)
    {
        float c = end - start;
        if (t < 0.5f)
            return EaseBounceIn(0.0f, c, t * 2.0f) * 0.5f + start;
        return EaseBounceOut(0.0f, c, t * 2.0f - 1.0f) * 0.5f + c * 0.5f + start;
    }

    public static float EaseBackIn(float start, float end, float t)
    {
        float c = end - start;
        const float k = kBackOvershoot;
        return c * t * t * ((k + 1.0f) * t - k) + start;
    }

    public static float EaseBackOut(float start, float end, float t)
    {
        float c = end - start;
        const float k = kBackOvershoot;
        float u = t - 1.0f;
        return c * (u * u * ((k + 1.0f) * u + k) + 1.0f) + start;
    }

    public static float EaseBackInOut(float start, float end, float t)
    {
        float c = end - start;
        const float k = kBackOvershoot * 1.525f;
        float u = t * 2.0f;
        if (u < 1.0f)
            return c / 2.0f * (u * u * ((k + 1.0f) * u - k)) + start;
        u -= 2.0f;
        return c / 2.0f * (u * u * ((k + 1.0f) * u + k) + 2.0f) + start;
    }

    public static float EaseElasticIn(float start, float end, float t)
    {
        float c = end - start;
        if (t == 0.0f)
            return start;
        if (t == 1.0f)
            return start + c;
        const float q = kElasticPeriod / 4.0f;
        float u = t - 1.0f;
        return -(c * Mathf.Pow(2.0f, 10.0f * u) * Mathf.Sin((u - q) * kTwoPi / kElasticPeriod)) + start;
    }

    public static float EaseElasticOut(float start, float end, float t)
    {
        float c = end - start;
        if (t == 0.0f)
            return start;
        if (t == 1.0f)
            return start + c;
        const float q = kElasticPeriod / 4.0f;
        return c * Mathf.Pow(2.0f, -10.0f * t) * Mathf.Sin((t - q) * kTwoPi / kElasticPeriod) + c + start;
    }

    // Each half swings with the same period as the one-sided curves.
    public static float EaseElasticInOut(float start, float end, float t)
    {
        float c = end - start;
        if (t == 0.0f)
            return start;
        float u = t * 2.0f;
        if (u == 2.0f)
            return start + c;
        const float q = kElasticPeriod / 4.0f;
        u -= 1.0f;
        if (u < 0.0f)
            return -0.5f * (c * Mathf.Pow(2.0f, 10.0f * u) * Mathf.Sin((u - q) * kTwoPi / kElasticPeriod)) + start;
        return 0.5f * c * Mathf.Pow(2.0f, -10.0f * u) * Mathf.Sin((u - q) * kTwoPi / kElasticPeriod) + c + start;
    }

    // Linear interpolation of angles in degrees the short way round the
    // circle; the result is not wrapped back into 0..360 (350 to 10 passes
    // through 360). A difference of exactly 180 goes directly.
    public static float WrapAngleLerp(float start, float end, float t)
    {
        const float min = 0.0f;
        const float max = 360.0f;
        const float half = (max - min) / 2.0f;
        float diff = end - start;
        if (diff < -half)
            return start + ((max - start) + end) * t;
        if (diff > half)
            return start - ((max - end) + start) * t;
        return start + diff * t;
    }

    // A swing that leaves 0, overshoots towards amplitude and dies away with
    // the elastic period; 0 at both ends.
    public static float PunchCurve(float amplitude, float t)
    {
        if (t == 0.0f || t == 1.0f)
            return 0.0f;
        return amplitude * Mathf.Pow(2.0f, -10.0f * t) * Mathf.Sin(t * kTwoPi / kElasticPeriod);
    }
}
