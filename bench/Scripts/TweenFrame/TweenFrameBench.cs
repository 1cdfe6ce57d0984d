using System.Collections;
using QuarnEngine;

// The managed half of bench_TweenFrame: running tweens whose applier eases a
// Vector3 (three easing calls a frame, as the vector appliers do, without
// callbacks), and the same easing delegates called in a plain loop.
public static class TweenFrameBench
{
    static readonly ArrayList s_Objects = new ArrayList();
    static EasingFunction[] s_Easings = new EasingFunction[0];

    // count game objects, each running one tween that never ends.
    public static void Launch(int count)
    {
        s_Easings = new EasingFunction[count];
        for (int i = 0; i < count; i++)
        {
            GameObject target = new GameObject("Tweened");
            Hashtable args = TweenEngine.NormalizeArguments(TweenEngine.BuildArguments(
                "_type", "bench", "_method", "vec3", "duration", 1.0e6, "curve", (EaseType)(i % 32)));
            TweenEngine.Launch(target, args);
            TweenEngine tween = target.GetComponent<TweenEngine>();
            tween.vectors = new Vector3[] { new Vector3(0, 1, 2), new Vector3(10, 20, 30), Vector3.zero };
            tween.applier = () => {
                Vector3[] v = tween.vectors;
                float t = tween.progress;
                v[2] = new Vector3(tween.easing(v[0].x, v[1].x, t), tween.easing(v[0].y, v[1].y, t), tween.easing(v[0].z, v[1].z, t));
            };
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

    // Kept so that the loop's results are used.
    public static Vector3 sink;

    // What one frame of the tweens above calls of the easing curves.
    public static void PlainLoop(float t)
    {
        Vector3 from = new Vector3(0, 1, 2);
        Vector3 to = new Vector3(10, 20, 30);
        EasingFunction[] easings = s_Easings;
        for (int i = 0; i < easings.Length; i++)
        {
            EasingFunction easing = easings[i];
            sink = new Vector3(easing(from.x, to.x, t), easing(from.y, to.y, t), easing(from.z, to.z, t));
        }
    }

    public static long AllocatedBytes()
    {
        return System.GC.GetAllocatedBytesForCurrentThread();
    }
}
