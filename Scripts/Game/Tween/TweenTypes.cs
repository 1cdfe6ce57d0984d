using QuarnEngine;

// The shapes of a pass: one easing curve per member. KickCurve is what kick
// tweens store; it selects no easing function (they swing by PunchCurve).
public enum EaseType
{
    QuadraticIn = 0,
    QuadraticOut = 1,
    QuadraticInOut = 2,
    CubicIn = 3,
    CubicOut = 4,
    CubicInOut = 5,
    QuarticIn = 6,
    QuarticOut = 7,
    QuarticInOut = 8,
    QuinticIn = 9,
    QuinticOut = 10,
    QuinticInOut = 11,
    SineIn = 12,
    SineOut = 13,
    SineInOut = 14,
    ExponentialIn = 15,
    ExponentialOut = 16,
    ExponentialInOut = 17,
    CircularIn = 18,
    CircularOut = 19,
    CircularInOut = 20,
    Linear = 21,
    Spring = 22,
    BounceIn = 23,
    BounceOut = 24,
    BounceInOut = 25,
    BackIn = 26,
    BackOut = 27,
    BackInOut = 28,
    ElasticIn = 29,
    ElasticOut = 30,
    ElasticInOut = 31,
    KickCurve = 32,
}

// What a tween does when a pass ends.
public enum RepeatMode
{
    // It ends and removes itself.
    NoRepeat = 0,
    // It starts again from its start value.
    Restart = 1,
    // It runs again in the opposite direction.
    PingPong = 2,
}

// The material colour that colour tweens drive on renderers: each member's
// name is the shader property's name, so it is used as text. The first is
// the main colour.
public enum ColorProperty
{
    _Color = 0,
    _SpecColor = 1,
    _Emission = 2,
    _ReflectColor = 3,
    _TintColor = 4,
}

// One selectable curve: the value shown at fraction t of the way from start
// to end. t is not clamped unless the curve says so.
public delegate float EasingFunction(float start, float end, float t);

// A tween kind's per-frame step: shows the component's current progress on
// its game object.
public delegate void TweenApplier();

// What a tween uses for a key its argument table leaves out.
public static class TweenDefaults
{
    // Seconds per pass.
    public static float duration = 1.0f;
    // Seconds before the tween begins and before every restart.
    public static float startDelay = 0.0f;
    public static ColorProperty colorProperty = (ColorProperty)0;
    public static EaseType curve = EaseType.ExponentialOut;
    public static bool useLocal = false;
    public static Space relativeTo = Space.Self;
    // The colour of path drawings made without one.
    public static Color pathColor = Color.white;
    public static float immediateFraction = 0.05f;
    public static float immediateTime = 1.0f * immediateFraction;
    public static int screenFadeDepth = 999999;
    // How far ahead on a path, as a fraction of it, a path move looks.
    public static float lookAhead = 0.05f;
    public static bool unscaledTime = false;
    public static Vector3 upVector = new Vector3(0.0f, 1.0f, 0.0f);
}
