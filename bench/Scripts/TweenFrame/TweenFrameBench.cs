using System.Collections;
using QuarnEngine;

// The managed half of bench_TweenFrame: running tweens of mixed kinds
// (travel, size, turn, tint, sound, jitter, kick) launched through their
// entry points, and a plain loop that eases the same values with the same
// curves and writes them through the same engine calls.
public static class TweenFrameBench
{
    const int kKinds = 7;
    static readonly ArrayList s_Objects = new ArrayList();
    static EasingFunction[] s_Easings = new EasingFunction[0];
    static Transform[] s_Transforms = new Transform[0];
    static Light[] s_Lights = new Light[0];
    static AudioSource[] s_Sources = new AudioSource[0];

    static EaseType CurveOf(int i)
    {
        // Kicks swing by their own curve; the rest take turns over the easings.
        return (EaseType)(i % 32);
    }

    // count game objects, each running one tween that does not end while
    // the benchmark runs.
    public static void Launch(int count)
    {
        s_Easings = new EasingFunction[count];
        s_Transforms = new Transform[count];
        s_Lights = new Light[count];
        s_Sources = new AudioSource[count];
        for (int i = 0; i < count; i++)
        {
            GameObject target = new GameObject("Tweened");
            s_Transforms[i] = target.transform;
            Hashtable args = TweenEngine.BuildArguments("duration", 1.0e6f, "curve", CurveOf(i));
            switch (i % kKinds)
            {
                case 0: args["location"] = new Vector3(10, 20, 30); TweenEngine.TravelGoal(target, args); break;
                case 1: args["size"] = new Vector3(2, 3, 4); TweenEngine.SizeGoal(target, args); break;
                case 2: args["orientation"] = new Vector3(10, 20, 30); TweenEngine.TurnGoal(target, args); break;
                case 3:
                    s_Lights[i] = target.AddComponent<Light>();
                    args["tint"] = new Color(1, 0.5f, 0.25f, 1);
                    TweenEngine.TintGoal(target, args);
                    break;
                case 4:
                    s_Sources[i] = target.AddComponent<AudioSource>();
                    args["loudness"] = 0.5f;
                    args["pitch_level"] = 2.0f;
                    TweenEngine.SoundGoal(target, args);
                    break;
                case 5: args["delta"] = new Vector3(1, 1, 0); TweenEngine.TweenByVector(target, args); break;
                default: args["delta"] = new Vector3(1, 0, 1); TweenEngine.KickLocation(target, args); break;
            }
            s_Easings[i] = TweenEngine.EaseLinear;
            TweenEngine tween = target.GetComponent<TweenEngine>();
            if (tween != null && tween.easing != null)
                s_Easings[i] = tween.easing;
            s_Objects.Add(target);
        }
    }

    public static void Clear()
    {
        TweenEngine.StopAllTweens();
        foreach (GameObject target in s_Objects)
            Object.DestroyImmediate(target);
        s_Objects.Clear();
    }

    static Vector3 Ease(EasingFunction easing, Vector3 from, Vector3 to, float t)
    {
        return new Vector3(easing(from.x, to.x, t), easing(from.y, to.y, t), easing(from.z, to.z, t));
    }

    // What one frame of the tweens above does to their objects, written by hand.
    public static void PlainLoop(float t)
    {
        Vector3 zero = Vector3.zero;
        for (int i = 0; i < s_Easings.Length; i++)
        {
            EasingFunction easing = s_Easings[i];
            Transform moved = s_Transforms[i];
            switch (i % kKinds)
            {
                case 0: moved.position = Ease(easing, zero, new Vector3(10, 20, 30), t); break;
                case 1: moved.localScale = Ease(easing, Vector3.one, new Vector3(2, 3, 4), t); break;
                case 2: moved.rotation = Quaternion.Euler(Ease(easing, zero, new Vector3(10, 20, 30), t)); break;
                case 3:
                    s_Lights[i].color = new Color(easing(0, 1, t), easing(0, 0.5f, t), easing(0, 0.25f, t), easing(1, 1, t));
                    break;
                case 4:
                    s_Sources[i].volume = easing(1, 0.5f, t);
                    s_Sources[i].pitch = easing(1, 2, t);
                    break;
                case 5:
                    moved.position = zero;
                    moved.Translate(new Vector3(Random.Range(-t, t), Random.Range(-t, t), Random.Range(0.0f, 0.0f)), Space.Self);
                    break;
                default:
                    moved.Translate(new Vector3(TweenEngine.PunchCurve(1, t), 0, TweenEngine.PunchCurve(1, t)), Space.Self);
                    break;
            }
        }
    }

    public static long AllocatedBytes()
    {
        return System.GC.GetAllocatedBytesForCurrentThread();
    }
}
