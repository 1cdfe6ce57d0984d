using System.Collections;
using QuarnEngine;

// Updates a script calls once a frame to move one property a step closer to
// a target: no component, no registry, no callbacks. Each call takes one
// critically damped step from a standing start, so repeated calls close the
// same fraction of what is left for a given frame time and never overshoot.
public partial class TweenEngine
{
    // The smoothing time of every update but the look.
    static float SmoothingTime(Hashtable args)
    {
        if (args.Contains("duration"))
            return (float)args["duration"] * TweenDefaults.immediateFraction;
        return TweenDefaults.immediateTime;
    }

    static float LookSmoothingTime(Hashtable args)
    {
        if (args.Contains("turn_time"))
            return (float)args["turn_time"] * TweenDefaults.immediateFraction;
        if (args.Contains("duration"))
            return (float)args["duration"] * 0.15f * TweenDefaults.immediateFraction;
        return TweenDefaults.immediateTime;
    }

    static Vector3 DampStep(Vector3 current, Vector3 target, float time)
    {
        float vx = 0.0f, vy = 0.0f, vz = 0.0f;
        return new Vector3(Mathf.SmoothDamp(current.x, target.x, ref vx, time),
                           Mathf.SmoothDamp(current.y, target.y, ref vy, time),
                           Mathf.SmoothDamp(current.z, target.z, ref vz, time));
    }

    static Vector3 DampAngleStep(Vector3 current, Vector3 target, float time)
    {
        float vx = 0.0f, vy = 0.0f, vz = 0.0f;
        return new Vector3(Mathf.SmoothDampAngle(current.x, target.x, ref vx, time),
                           Mathf.SmoothDampAngle(current.y, target.y, ref vy, time),
                           Mathf.SmoothDampAngle(current.z, target.z, ref vz, time));
    }

    static bool LocalMode(Hashtable args)
    {
        return args.Contains("use_local") ? (bool)args["use_local"] : TweenDefaults.useLocal;
    }

    // ---- Colour ----

    public static void FadeUpdate(GameObject target, Hashtable args)
    {
        args["a"] = args["opacity"];
        TintUpdate(target, args);
    }

    public static void FadeUpdate(GameObject target, float opacity, float duration)
    {
        FadeUpdate(target, BuildArguments("opacity", opacity, "duration", duration));
    }

    public static void TintUpdate(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        if (!args.Contains("with_children") || (bool)args["with_children"])
        {
            foreach (Transform child in target.transform)
                TintUpdate(child.gameObject, args);
        }
        float time = SmoothingTime(args);

        GUITexture texture = target.guiTexture;
        GUIText text = target.guiText;
        Renderer drawn = target.renderer as Renderer;
        Light lit = target.light;
        Color start = new Color(0.0f, 0.0f, 0.0f, 0.0f);
        if (texture != null)
            start = texture.color;
        else if (text != null)
            start = text.material.color;
        else if (drawn != null)
            start = drawn.material.color;
        else if (lit != null)
            start = lit.color;

        Color goal = start;
        if (args.Contains("tint"))
            goal = (Color)args["tint"];
        if (args.Contains("r")) goal.r = (float)args["r"];
        if (args.Contains("g")) goal.g = (float)args["g"];
        if (args.Contains("b")) goal.b = (float)args["b"];
        if (args.Contains("a")) goal.a = (float)args["a"];

        float vr = 0.0f, vg = 0.0f, vb = 0.0f, va = 0.0f;
        Color result = new Color(Mathf.SmoothDamp(start.r, goal.r, ref vr, time), Mathf.SmoothDamp(start.g, goal.g, ref vg, time),
                                 Mathf.SmoothDamp(start.b, goal.b, ref vb, time), Mathf.SmoothDamp(start.a, goal.a, ref va, time));
        if (texture != null)
            texture.color = result;
        if (text != null)
            text.material.color = result;
        if (drawn != null)
            drawn.material.color = result;
        if (lit != null)
            lit.color = result;
    }

    public static void TintUpdate(GameObject target, Color tint, float duration)
    {
        TintUpdate(target, BuildArguments("tint", tint, "duration", duration));
    }

    // ---- Sound ----

    public static void BlendSoundUpdate(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        float time = SmoothingTime(args);
        AudioSource source = args.Contains("sound_source") ? (AudioSource)args["sound_source"] : target.audio;
        if (source == null)
        {
            Debug.LogError("A sound update on '" + target.name + "' has no audio source to drive.");
            return;
        }
        float volume = source.volume, pitch = source.pitch;
        float volumeGoal = args.Contains("loudness") ? (float)args["loudness"] : volume;
        float pitchGoal = args.Contains("pitch_level") ? (float)args["pitch_level"] : pitch;
        float vv = 0.0f, vp = 0.0f;
        source.volume = Mathf.SmoothDampAngle(volume, volumeGoal, ref vv, time);
        source.pitch = Mathf.SmoothDampAngle(pitch, pitchGoal, ref vp, time);
    }

    public static void BlendSoundUpdate(GameObject target, float loudness, float pitchLevel, float duration)
    {
        BlendSoundUpdate(target, BuildArguments("loudness", loudness, "pitch_level", pitchLevel, "duration", duration));
    }

    // ---- Transform ----

    public static void TurnUpdate(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        Transform own = target.transform;
        Vector3 before = own.eulerAngles;
        float time = SmoothingTime(args);
        bool local = LocalMode(args);
        Vector3 start = local ? own.localEulerAngles : before;
        Vector3 goal = Vector3.zero;
        if (args.Contains("orientation"))
            goal = AnglesOf(args["orientation"], Vector3.zero);
        Vector3 result = DampAngleStep(start, goal, time);
        if (local)
            own.localEulerAngles = result;
        else
            own.eulerAngles = result;
        Rigidbody body = target.rigidbody as Rigidbody;
        if (body != null)
        {
            Vector3 after = own.eulerAngles;
            own.eulerAngles = before;
            body.MoveRotation(Quaternion.Euler(after));
        }
    }

    public static void TurnUpdate(GameObject target, Vector3 orientation, float duration)
    {
        TurnUpdate(target, BuildArguments("orientation", orientation, "duration", duration));
    }

    public static void ResizeUpdate(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        float time = SmoothingTime(args);
        Transform own = target.transform;
        Vector3 start = own.localScale;
        Vector3 goal = args.Contains("size") ? ScaleOf(args["size"], start) : ReplaceAxes(args, start);
        own.localScale = DampStep(start, goal, time);
    }

    public static void ResizeUpdate(GameObject target, Vector3 size, float duration)
    {
        ResizeUpdate(target, BuildArguments("size", size, "duration", duration));
    }

    public static void TravelUpdate(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        Transform own = target.transform;
        Vector3 before = own.position;
        float time = SmoothingTime(args);
        bool local = LocalMode(args);
        Vector3 start = local ? own.localPosition : before;
        Vector3 goal = args.Contains("location") ? PointOf(args["location"], start) : ReplaceAxes(args, start);
        Vector3 result = DampStep(start, goal, time);
        if (args.Contains("face_path") && (bool)args["face_path"])
            args["face_target"] = result;
        // Turning first lets a face_path move look at the point it is about to reach.
        if (args.Contains("face_target"))
            FaceUpdate(target, args);
        if (local)
            own.localPosition = result;
        else
            own.position = result;
        Rigidbody body = target.rigidbody as Rigidbody;
        if (body != null)
        {
            Vector3 after = own.position;
            own.position = before;
            body.MovePosition(after);
        }
    }

    public static void TravelUpdate(GameObject target, Vector3 location, float duration)
    {
        TravelUpdate(target, BuildArguments("location", location, "duration", duration));
    }

    public static void FaceUpdate(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        float time = LookSmoothingTime(args);
        Transform own = target.transform;
        Vector3 start = own.eulerAngles;
        if (!args.Contains("face_target"))
        {
            Debug.LogError("A look update on '" + target.name + "' has no \"face_target\" to look at.");
            return;
        }
        LookToward(own, args);
        Vector3 goal = own.eulerAngles;
        own.eulerAngles = start;
        Vector3 result = DampAngleStep(start, goal, time);
        own.eulerAngles = result;
        if (args.Contains("turn_axis"))
            own.eulerAngles = KeepAxis(args["turn_axis"], start, own.eulerAngles);
    }

    public static void FaceUpdate(GameObject target, Vector3 faceTarget, float duration)
    {
        FaceUpdate(target, BuildArguments("face_target", faceTarget, "duration", duration));
    }

    // ---- Linear approach by a speed a second ----

    public static float ApproachFloat(float current, float target, float speed)
    {
        return current + (target - current) * speed * Time.deltaTime;
    }

    // Each component as ApproachFloat works it out: the same products in the
    // same order, so a vector and its components step alike to the last bit.
    public static Vector2 ApproachVector2(Vector2 current, Vector2 target, float speed)
    {
        return new Vector2(ApproachFloat(current.x, target.x, speed), ApproachFloat(current.y, target.y, speed));
    }

    public static Vector3 ApproachVector3(Vector3 current, Vector3 target, float speed)
    {
        return new Vector3(ApproachFloat(current.x, target.x, speed), ApproachFloat(current.y, target.y, speed),
                           ApproachFloat(current.z, target.z, speed));
    }

    public static Rect ApproachRect(Rect current, Rect target, float speed)
    {
        return new Rect(ApproachFloat(current.x, target.x, speed), ApproachFloat(current.y, target.y, speed),
                        ApproachFloat(current.width, target.width, speed), ApproachFloat(current.height, target.height, speed));
    }
}
