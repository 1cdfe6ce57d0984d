using System.Collections;
using QuarnEngine;

// How the rest of the program starts tweens. A short form packs two or three
// values into a new table and calls the full form; a full form works on the
// normalised copy of the caller's table, writes the entries that say what
// kind of tween it is and launches it. Start and end values are settled when
// the tween begins, except by the back forms, which put the object into the
// given state at once and tween it back to where it was.
public partial class TweenEngine
{
    const string kNoScreenFade = "There is no screen fade to fade; add one with AddScreenFade first.";

    static void DefaultToLinear(Hashtable args)
    {
        if (!args.Contains("curve"))
            args["curve"] = EaseType.Linear;
    }

    static void LaunchAs(GameObject target, Hashtable args, string type, string method)
    {
        args["_type"] = type;
        args["_method"] = method;
        Launch(target, args);
    }

    // The goal forms go where a Transform stands at launch and do not follow it.
    static void CopyTransformGoal(Hashtable args, string key, bool withSize)
    {
        Transform goal = args[key] as Transform;
        if (goal == null)
            return;
        args["location"] = goal.position;
        args["orientation"] = goal.eulerAngles;
        if (withSize)
            args["size"] = goal.localScale;
    }

    // Tint tweens reach the whole hierarchy: every child gets its own tween
    // (without callbacks) before its parent does.
    static bool TintChildren(GameObject target, Hashtable args, System.Action<GameObject, Hashtable> form)
    {
        if (args.Contains("with_children") && !(bool)args["with_children"])
            return false;
        foreach (Transform child in target.transform)
        {
            Hashtable copy = (Hashtable)args.Clone();
            copy["_child"] = true;
            form(child.gameObject, copy);
        }
        return true;
    }

    // ---- Free values ----

    public static void TweenGeneric(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        if (!args.Contains("on_step") || !args.Contains("origin") || !args.Contains("goal"))
        {
            Debug.LogError("A generic tween needs \"on_step\", \"origin\" and \"goal\"; nothing is launched.");
            return;
        }
        args["_type"] = "generic";
        object origin = args["origin"];
        string method;
        if (origin is Vector2) method = "vec2";
        else if (origin is Vector3) method = "vec3";
        else if (origin is Rect) method = "area";
        else if (origin is float) method = "number";
        else if (origin is Color) method = "tint";
        else
        {
            Debug.LogError("A generic tween can ease a number, Vector2, Vector3, Rect or Color, not " + (origin == null ? "null" : origin.GetType().Name) + "; nothing is launched.");
            return;
        }
        args["_method"] = method;
        DefaultToLinear(args);
        Launch(target, args);
    }

    // ---- Colour ----

    public static void TintGoal(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        TintChildren(target, args, TintGoal);
        DefaultToLinear(args);
        LaunchAs(target, args, "tint", "goal");
    }

    public static void TintGoal(GameObject target, Color tint, float duration)
    {
        TintGoal(target, BuildArguments("tint", tint, "duration", duration));
    }

    public static void TintBack(GameObject target, Color tint, float duration)
    {
        TintBack(target, BuildArguments("tint", tint, "duration", duration));
    }

    public static void FadeGoal(GameObject target, Hashtable args)
    {
        TintGoal(target, args);
    }

    public static void FadeGoal(GameObject target, float opacity, float duration)
    {
        TintGoal(target, BuildArguments("opacity", opacity, "duration", duration));
    }

    public static void FadeBack(GameObject target, Hashtable args)
    {
        TintBack(target, args);
    }

    public static void FadeBack(GameObject target, float opacity, float duration)
    {
        TintBack(target, BuildArguments("opacity", opacity, "duration", duration));
    }

    public static void FadeScreenGoal(Hashtable args)
    {
        if (!screenFade)
        {
            Debug.LogError(kNoScreenFade);
            return;
        }
        TintGoal(screenFade, args);
    }

    public static void FadeScreenGoal(float delta, float duration)
    {
        if (!screenFade)
        {
            Debug.LogError(kNoScreenFade);
            return;
        }
        FadeScreenGoal(BuildArguments("delta", delta, "duration", duration));
    }

    public static void FadeScreenBack(Hashtable args)
    {
        if (!screenFade)
        {
            Debug.LogError(kNoScreenFade);
            return;
        }
        TintBack(screenFade, args);
    }

    public static void FadeScreenBack(float delta, float duration)
    {
        if (!screenFade)
        {
            Debug.LogError(kNoScreenFade);
            return;
        }
        FadeScreenBack(BuildArguments("delta", delta, "duration", duration));
    }

    // ---- Sound ----

    public static void SoundGoal(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        DefaultToLinear(args);
        LaunchAs(target, args, "sound", "goal");
    }

    public static void SoundGoal(GameObject target, float loudness, float pitchLevel, float duration)
    {
        SoundGoal(target, BuildArguments("loudness", loudness, "pitch_level", pitchLevel, "duration", duration));
    }

    public static void SoundBack(GameObject target, float loudness, float pitchLevel, float duration)
    {
        SoundBack(target, BuildArguments("loudness", loudness, "pitch_level", pitchLevel, "duration", duration));
    }

    public static void PlayClip(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        args["_type"] = "playclip";
        Launch(target, args);
    }

    public static void PlayClip(GameObject target, AudioClip clip, float startDelay)
    {
        PlayClip(target, BuildArguments("clip", clip, "start_delay", startDelay));
    }

    // ---- Looking ----

    public static void FaceGoal(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        // Keeps the Transform under face_target; only its pose is copied beside it.
        CopyTransformGoal(args, "face_target", false);
        LaunchAs(target, args, "face", "goal");
    }

    public static void FaceGoal(GameObject target, Vector3 point, float duration)
    {
        FaceGoal(target, BuildArguments("face_target", point, "duration", duration));
    }

    public static void FaceBack(GameObject target, Vector3 point, float duration)
    {
        FaceBack(target, BuildArguments("face_target", point, "duration", duration));
    }

    // ---- Travel ----

    public static void TravelGoal(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        CopyTransformGoal(args, "location", true);
        LaunchAs(target, args, "travel", "goal");
    }

    public static void TravelGoal(GameObject target, Vector3 location, float duration)
    {
        TravelGoal(target, BuildArguments("location", location, "duration", duration));
    }

    public static void TravelBack(GameObject target, Vector3 location, float duration)
    {
        TravelBack(target, BuildArguments("location", location, "duration", duration));
    }

    public static void TravelOffset(GameObject target, Hashtable args)
    {
        LaunchAs(target, NormalizeArguments(args), "travel", "offset");
    }

    public static void TravelOffset(GameObject target, Vector3 delta, float duration)
    {
        TravelOffset(target, BuildArguments("delta", delta, "duration", duration));
    }

    public static void TravelRelative(GameObject target, Hashtable args)
    {
        LaunchAs(target, NormalizeArguments(args), "travel", "relative");
    }

    public static void TravelRelative(GameObject target, Vector3 delta, float duration)
    {
        TravelRelative(target, BuildArguments("delta", delta, "duration", duration));
    }

    // ---- Size ----

    public static void SizeGoal(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        CopyTransformGoal(args, "size", true);
        LaunchAs(target, args, "size", "goal");
    }

    public static void SizeGoal(GameObject target, Vector3 size, float duration)
    {
        SizeGoal(target, BuildArguments("size", size, "duration", duration));
    }

    public static void SizeBack(GameObject target, Vector3 size, float duration)
    {
        SizeBack(target, BuildArguments("size", size, "duration", duration));
    }

    public static void SizeOffset(GameObject target, Hashtable args)
    {
        LaunchAs(target, NormalizeArguments(args), "size", "offset");
    }

    public static void SizeOffset(GameObject target, Vector3 delta, float duration)
    {
        SizeOffset(target, BuildArguments("delta", delta, "duration", duration));
    }

    public static void SizeRelative(GameObject target, Hashtable args)
    {
        LaunchAs(target, NormalizeArguments(args), "size", "relative");
    }

    public static void SizeRelative(GameObject target, Vector3 delta, float duration)
    {
        SizeRelative(target, BuildArguments("delta", delta, "duration", duration));
    }

    // ---- Turn ----

    public static void TurnGoal(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        CopyTransformGoal(args, "orientation", true);
        LaunchAs(target, args, "turn", "goal");
    }

    public static void TurnGoal(GameObject target, Vector3 orientation, float duration)
    {
        TurnGoal(target, BuildArguments("orientation", orientation, "duration", duration));
    }

    public static void TurnBack(GameObject target, Vector3 orientation, float duration)
    {
        TurnBack(target, BuildArguments("orientation", orientation, "duration", duration));
    }

    public static void TurnOffset(GameObject target, Hashtable args)
    {
        LaunchAs(target, NormalizeArguments(args), "turn", "offset");
    }

    public static void TurnOffset(GameObject target, Vector3 delta, float duration)
    {
        TurnOffset(target, BuildArguments("delta", delta, "duration", duration));
    }

    public static void TurnRelative(GameObject target, Hashtable args)
    {
        LaunchAs(target, NormalizeArguments(args), "turn", "relative");
    }

    public static void TurnRelative(GameObject target, Vector3 delta, float duration)
    {
        TurnRelative(target, BuildArguments("delta", delta, "duration", duration));
    }

    // ---- Jitter and kick ----

    public static void TweenByVector(GameObject target, Hashtable args)
    {
        LaunchAs(target, NormalizeArguments(args), "jitter", "location");
    }

    public static void TweenByVector(GameObject target, Vector3 delta, float duration)
    {
        TweenByVector(target, BuildArguments("delta", delta, "duration", duration));
    }

    public static void JitterSize(GameObject target, Hashtable args)
    {
        LaunchAs(target, NormalizeArguments(args), "jitter", "size");
    }

    public static void JitterSize(GameObject target, Vector3 delta, float duration)
    {
        JitterSize(target, BuildArguments("delta", delta, "duration", duration));
    }

    public static void JitterOrientation(GameObject target, Hashtable args)
    {
        LaunchAs(target, NormalizeArguments(args), "jitter", "orientation");
    }

    public static void JitterOrientation(GameObject target, Vector3 delta, float duration)
    {
        JitterOrientation(target, BuildArguments("delta", delta, "duration", duration));
    }

    // Kicks swing by their own curve, whatever the caller asked for.
    static void LaunchKick(GameObject target, Hashtable args, string method)
    {
        args = NormalizeArguments(args);
        args["curve"] = EaseType.KickCurve;
        LaunchAs(target, args, "kick", method);
    }

    public static void KickLocation(GameObject target, Hashtable args)
    {
        LaunchKick(target, args, "location");
    }

    public static void KickLocation(GameObject target, Vector3 delta, float duration)
    {
        KickLocation(target, BuildArguments("delta", delta, "duration", duration));
    }

    public static void KickOrientation(GameObject target, Hashtable args)
    {
        LaunchKick(target, args, "orientation");
    }

    public static void KickOrientation(GameObject target, Vector3 delta, float duration)
    {
        KickOrientation(target, BuildArguments("delta", delta, "duration", duration));
    }

    public static void KickSize(GameObject target, Hashtable args)
    {
        LaunchKick(target, args, "size");
    }

    public static void KickSize(GameObject target, Vector3 delta, float duration)
    {
        KickSize(target, BuildArguments("delta", delta, "duration", duration));
    }

    // A zero move of no duration: runs the tween machinery once ahead of the
    // first real tween.
    public static void WarmUp(GameObject target)
    {
        TravelRelative(target, Vector3.zero, 0.0f);
    }

    // ---- Back forms ----

    // The colour a tint tween would start from; where is the source it came from.
    static Color CurrentColor(GameObject target, out Object where)
    {
        GUITexture texture = target.guiTexture;
        if (texture != null) { where = texture; return texture.color; }
        GUIText text = target.guiText;
        if (text != null) { where = text; return text.material.color; }
        Renderer drawn = target.renderer as Renderer;
        if (drawn != null) { where = drawn; return drawn.material.color; }
        Light lit = target.light;
        if (lit != null) { where = lit; return lit.color; }
        where = null;
        return new Color(0.0f, 0.0f, 0.0f, 0.0f);
    }

    static void ShowColor(Object where, Color color)
    {
        GUITexture texture = where as GUITexture;
        if (texture != null) { texture.color = color; return; }
        GUIText text = where as GUIText;
        if (text != null) { text.material.color = color; return; }
        Renderer drawn = where as Renderer;
        if (drawn != null) { drawn.material.color = color; return; }
        Light lit = where as Light;
        if (lit != null)
            lit.color = color;
    }

    public static void TintBack(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        TintChildren(target, args, TintBack);
        DefaultToLinear(args);
        Object where;
        Color current = CurrentColor(target, out where);
        Color start = current;
        if (args.Contains("tint"))
            start = (Color)args["tint"];
        else
        {
            if (args.Contains("r")) start.r = (float)args["r"];
            if (args.Contains("g")) start.g = (float)args["g"];
            if (args.Contains("b")) start.b = (float)args["b"];
            if (args.Contains("a")) start.a = (float)args["a"];
        }
        // The goal tween would take these as its end alpha.
        if (args.Contains("delta"))
        {
            start.a = (float)args["delta"];
            args.Remove("delta");
        }
        else if (args.Contains("opacity"))
        {
            start.a = (float)args["opacity"];
            args.Remove("opacity");
        }
        ShowColor(where, start);
        args["tint"] = current;
        LaunchAs(target, args, "tint", "goal");
    }

    public static void SoundBack(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        AudioSource source = args.Contains("sound_source") ? (AudioSource)args["sound_source"] : target.audio;
        if (source == null)
        {
            Debug.LogError("A sound tween on '" + target.name + "' has no audio source to drive; nothing is launched.");
            return;
        }
        float volume = source.volume, pitch = source.pitch;
        source.volume = args.Contains("loudness") ? (float)args["loudness"] : volume;
        source.pitch = args.Contains("pitch_level") ? (float)args["pitch_level"] : pitch;
        args["loudness"] = volume;
        args["pitch_level"] = pitch;
        DefaultToLinear(args);
        LaunchAs(target, args, "sound", "goal");
    }

    public static void FaceBack(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        if (!args.Contains("face_target"))
        {
            Debug.LogError("A look back on '" + target.name + "' needs \"face_target\"; nothing is launched.");
            return;
        }
        Transform own = target.transform;
        Vector3 before = own.eulerAngles;
        LookToward(own, args);
        if (args.Contains("turn_axis"))
            own.eulerAngles = KeepAxis((string)args["turn_axis"], before, own.eulerAngles);
        args["orientation"] = before;
        LaunchAs(target, args, "turn", "goal");
    }

    public static void TravelBack(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        bool local = LocalMode(args);
        Transform own = target.transform;
        if (args.Contains("waypoints"))
        {
            object listed = args["waypoints"];
            Transform[] placed = listed as Transform[];
            Vector3[] points = placed != null ? Positions(placed) : (Vector3[])((Vector3[])listed).Clone();
            if (points.Length == 0)
            {
                Debug.LogError("A path move back on '" + target.name + "' has no waypoints; nothing is launched.");
                return;
            }
            if (points[points.Length - 1] != own.position)
            {
                Vector3[] back = new Vector3[points.Length + 1];
                System.Array.Copy(points, back, points.Length);
                back[points.Length] = local ? own.localPosition : own.position;
                points = back;
            }
            if (local)
                own.localPosition = points[0];
            else
                own.position = points[0];
            args["waypoints"] = points;
            LaunchAs(target, args, "travel", "goal");
            return;
        }
        Vector3 current = local ? own.localPosition : own.position;
        Vector3 start = args.Contains("location") ? PointOf(args["location"], current) : ReplaceAxes(args, current);
        if (local)
            own.localPosition = start;
        else
            own.position = start;
        args["location"] = current;
        LaunchAs(target, args, "travel", "goal");
    }

    public static void SizeBack(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        Transform own = target.transform;
        Vector3 current = own.localScale;
        own.localScale = args.Contains("size") ? ScaleOf(args["size"], current) : ReplaceAxes(args, current);
        args["size"] = current;
        LaunchAs(target, args, "size", "goal");
    }

    public static void TurnBack(GameObject target, Hashtable args)
    {
        args = NormalizeArguments(args);
        bool local = LocalMode(args);
        Transform own = target.transform;
        Vector3 current = local ? own.localEulerAngles : own.eulerAngles;
        Vector3 start = args.Contains("orientation") ? AnglesOf(args["orientation"], current) : ReplaceAxes(args, current);
        if (local)
            own.localEulerAngles = start;
        else
            own.eulerAngles = start;
        args["orientation"] = current;
        LaunchAs(target, args, "turn", "goal");
    }
}
