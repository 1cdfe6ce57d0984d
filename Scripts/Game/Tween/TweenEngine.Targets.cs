using System.Collections;
using QuarnEngine;

// What a beginning tween animates: by its kind, one generator reads the
// argument table and the object's present state into the value arrays
// (start, end and a slot for the current value), and the matching applier
// is stored for the frames to call. Runs once per tween, at its first begin;
// repeats reuse the arrays.
public partial class TweenEngine
{
    // The kinds of colour source a tint tween drives (m_ColorSource).
    enum ColorSourceKind : byte { None, Texture, Text, Renderer, Light }

    // Shader property names by ColorProperty member, so that driving a
    // renderer's colour builds no string per frame.
    static readonly string[] kColorPropertyNames = System.Enum.GetNames(typeof(ColorProperty));

    static string ColorPropertyName(ColorProperty property)
    {
        int index = (int)property;
        return index >= 0 && index < kColorPropertyNames.Length ? kColorPropertyNames[index] : property.ToString();
    }

    void GenerateTargets()
    {
        TweenApplier chosen = null;
        switch (type)
        {
            case "generic":
                switch (method)
                {
                    case "number": GenerateNumberTargets(); chosen = ApplyNumber; break;
                    case "vec2": GenerateVec2Targets(); chosen = ApplyVec2; break;
                    case "vec3": GenerateVec3Targets(); chosen = ApplyVec3; break;
                    case "tint": GenerateGenericTintTargets(); chosen = ApplyGenericTint; break;
                    case "area": GenerateAreaTargets(); chosen = ApplyArea; break;
                }
                break;
            case "tint":
                if (method == "goal") { GenerateTintTargets(); chosen = ApplyTint; }
                break;
            case "sound":
                if (method == "goal") { GenerateSoundTargets(); chosen = ApplySound; }
                break;
            case "travel":
                if (method == "goal")
                {
                    if (arguments.Contains("waypoints")) { GenerateWaypointTargets(); chosen = ApplyWaypoints; }
                    else { GenerateTravelTargets(); chosen = ApplyTravelGoal; }
                }
                else if (method == "relative" || method == "offset")
                {
                    GenerateTravelDeltaTargets();
                    chosen = ApplyTravelDelta;
                }
                break;
            case "size":
                switch (method)
                {
                    case "goal": GenerateSizeTargets(); chosen = ApplySize; break;
                    case "relative": GenerateSizeRelativeTargets(); chosen = ApplySize; break;
                    case "offset": GenerateSizeOffsetTargets(); chosen = ApplySize; break;
                }
                break;
            case "turn":
                switch (method)
                {
                    case "goal": GenerateTurnTargets(); chosen = ApplyTurnGoal; break;
                    case "offset": GenerateTurnOffsetTargets(); chosen = ApplyTurnDelta; break;
                    case "relative": GenerateTurnRelativeTargets(); chosen = ApplyTurnDelta; break;
                }
                break;
            case "jitter":
                switch (method)
                {
                    case "location": GenerateJitterLocationTargets(); chosen = ApplyJitterLocation; break;
                    case "size": GenerateJitterSizeTargets(); chosen = ApplyJitterSize; break;
                    case "orientation": GenerateJitterOrientationTargets(); chosen = ApplyJitterOrientation; break;
                }
                break;
            case "kick":
                switch (method)
                {
                    case "location": GenerateKickLocationTargets(); chosen = ApplyKickLocation; break;
                    case "orientation": GenerateKickOrientationTargets(); chosen = ApplyKickOrientation; break;
                    case "size": GenerateKickSizeTargets(); chosen = ApplyKickSize; break;
                }
                break;
            case "face":
                if (method == "goal") { GenerateFaceTargets(); chosen = ApplyFace; }
                break;
            case "playclip":
                GeneratePlayClipTargets();
                chosen = ApplyPlayClip;
                break;
        }
        // A generator that gave up removed the tween: nothing is to be shown.
        if (chosen == null || m_Removed)
            return;
        applier = chosen;
        // Jitter and kick swing by their own curves and a clip only plays;
        // every other kind eases, and KickCurve has no easing to ease with.
        if (easing == null && type != "jitter" && type != "kick" && type != "playclip")
        {
            Debug.LogWarning("A " + type + " tween cannot ease with " + curve + "; it uses " + TweenDefaults.curve + ".");
            curve = TweenDefaults.curve;
            SelectEasing();
        }
    }

    // The speed rule: with "rate", the pass lasts as long as covering the
    // distance at that speed takes.
    void DurationFromRate(float distance)
    {
        if (arguments.Contains("rate"))
            duration = Mathf.Abs(distance) / (float)arguments["rate"];
    }

    // The point a location-like entry names: a Transform's world position, a
    // Vector3 as it is; anything else leaves fallback.
    static Vector3 PointOf(object value, Vector3 fallback)
    {
        Transform point = value as Transform;
        if (point != null)
            return point.position;
        if (value is Vector3)
            return (Vector3)value;
        return fallback;
    }

    static Vector3 AnglesOf(object value, Vector3 fallback)
    {
        Transform point = value as Transform;
        if (point != null)
            return point.eulerAngles;
        if (value is Vector3)
            return (Vector3)value;
        return fallback;
    }

    static Vector3 ScaleOf(object value, Vector3 fallback)
    {
        Transform point = value as Transform;
        if (point != null)
            return point.localScale;
        if (value is Vector3)
            return (Vector3)value;
        return fallback;
    }

    // The end value: the entry under key when present, else value with each
    // of "x", "y", "z" that the table has in place of its component.
    static Vector3 ReplaceAxes(Hashtable args, Vector3 value)
    {
        if (args.Contains("x")) value.x = (float)args["x"];
        if (args.Contains("y")) value.y = (float)args["y"];
        if (args.Contains("z")) value.z = (float)args["z"];
        return value;
    }

    // An amount from "delta", else from "x", "y", "z" (the missing ones 0).
    Vector3 Amount()
    {
        if (arguments.Contains("delta"))
            return (Vector3)arguments["delta"];
        return ReplaceAxes(arguments, Vector3.zero);
    }

    // Leaves only the named axis of end turned; the other two as at start.
    static Vector3 KeepAxis(object axis, Vector3 start, Vector3 end)
    {
        string word = axis as string;
        if (word == "x") { end.y = start.y; end.z = start.z; }
        else if (word == "y") { end.x = start.x; end.z = start.z; }
        else if (word == "z") { end.x = start.x; end.y = start.y; }
        return end;
    }

    // Turns toward what "face_target" names (a Transform or a point) with
    // the table's up direction; any other value turns nothing.
    static void LookToward(Transform turned, Hashtable args)
    {
        Vector3 up = args.Contains("up_vector") ? (Vector3)args["up_vector"] : TweenDefaults.upVector;
        object target = args["face_target"];
        Transform toward = target as Transform;
        if (toward != null)
            turned.LookAt(toward, up);
        else if (target is Vector3)
            turned.LookAt((Vector3)target, up);
    }

    static Vector3 ShorterWay(Vector3 start, Vector3 end)
    {
        return new Vector3(WrapAngleLerp(start.x, end.x, 1.0f), WrapAngleLerp(start.y, end.y, 1.0f), WrapAngleLerp(start.z, end.z, 1.0f));
    }

    // ---- Free values ----

    void GenerateNumberTargets()
    {
        numbers = new float[3];
        numbers[0] = (float)arguments["origin"];
        numbers[1] = (float)arguments["goal"];
        DurationFromRate(numbers[0] - numbers[1]);
    }

    void GenerateVec2Targets()
    {
        pairs = new Vector2[3];
        pairs[0] = (Vector2)arguments["origin"];
        pairs[1] = (Vector2)arguments["goal"];
        DurationFromRate(Vector3.Distance(new Vector3(pairs[0].x, pairs[0].y, 0.0f), new Vector3(pairs[1].x, pairs[1].y, 0.0f)));
    }

    void GenerateVec3Targets()
    {
        vectors = new Vector3[3];
        vectors[0] = (Vector3)arguments["origin"];
        vectors[1] = (Vector3)arguments["goal"];
        DurationFromRate(Vector3.Distance(vectors[0], vectors[1]));
    }

    void GenerateGenericTintTargets()
    {
        colors = new Color[1, 3];
        colors[0, 0] = (Color)arguments["origin"];
        colors[0, 1] = (Color)arguments["goal"];
    }

    void GenerateAreaTargets()
    {
        areas = new Rect[3];
        areas[0] = (Rect)arguments["origin"];
        areas[1] = (Rect)arguments["goal"];
    }

    // ---- Colour and sound ----

    void GenerateTintTargets()
    {
        GameObject own = gameObject;
        GUITexture texture = own.guiTexture;
        GUIText text = texture == null ? own.guiText : null;
        Renderer drawn = texture == null && text == null ? own.renderer as Renderer : null;
        if (texture != null)
        {
            m_ColorSource = texture;
            m_ColorSourceKind = ColorSourceKind.Texture;
            OneColorRow(texture.color);
        }
        else if (text != null)
        {
            m_ColorSource = text;
            m_ColorSourceKind = ColorSourceKind.Text;
            OneColorRow(text.material.color);
        }
        else if (drawn != null)
        {
            m_ColorSource = drawn;
            m_ColorSourceKind = ColorSourceKind.Renderer;
            Material[] materials = drawn.materials;
            string property = ColorPropertyName(colorProperty);
            colors = new Color[materials.Length, 3];
            for (int i = 0; i < materials.Length; i++)
                colors[i, 0] = colors[i, 1] = materials[i].GetColor(property);
        }
        else
        {
            Light lit = own.light;
            m_ColorSource = lit;
            m_ColorSourceKind = ColorSourceKind.Light;
            OneColorRow(lit != null ? lit.color : new Color(0.0f, 0.0f, 0.0f, 0.0f));
        }

        int rows = colors.GetLength(0);
        for (int i = 0; i < rows; i++)
        {
            Color end = colors[i, 1];
            if (arguments.Contains("tint"))
                end = (Color)arguments["tint"];
            else
            {
                if (arguments.Contains("r")) end.r = (float)arguments["r"];
                if (arguments.Contains("g")) end.g = (float)arguments["g"];
                if (arguments.Contains("b")) end.b = (float)arguments["b"];
                if (arguments.Contains("a")) end.a = (float)arguments["a"];
            }
            if (arguments.Contains("delta"))
                end.a = (float)arguments["delta"];
            else if (arguments.Contains("opacity"))
                end.a = (float)arguments["opacity"];
            colors[i, 1] = end;
        }
    }

    void OneColorRow(Color start)
    {
        colors = new Color[1, 3];
        colors[0, 0] = colors[0, 1] = start;
    }

    // The source under "sound_source", else the object's own; null for none.
    AudioSource SoundSource()
    {
        if (arguments.Contains("sound_source"))
            return (AudioSource)arguments["sound_source"];
        return gameObject.audio;
    }

    void GenerateSoundTargets()
    {
        audioSource = SoundSource();
        if (audioSource == null)
        {
            Debug.LogError("A sound tween on '" + gameObject.name + "' has no audio source to drive; it is removed.");
            RemoveTween();
            return;
        }
        pairs = new Vector2[3];
        pairs[0] = pairs[1] = new Vector2(audioSource.volume, audioSource.pitch);
        if (arguments.Contains("loudness"))
            pairs[1].x = (float)arguments["loudness"];
        if (arguments.Contains("pitch_level"))
            pairs[1].y = (float)arguments["pitch_level"];
    }

    void GeneratePlayClipTargets()
    {
        audioSource = SoundSource();
        if (audioSource == null)
        {
            audioSource = gameObject.AddComponent<AudioSource>();
            audioSource.playOnAwake = false;
        }
        AudioClip clip = (AudioClip)arguments["clip"];
        audioSource.clip = clip;
        if (arguments.Contains("pitch_level"))
            audioSource.pitch = (float)arguments["pitch_level"];
        if (arguments.Contains("loudness"))
            audioSource.volume = (float)arguments["loudness"];
        // The pass lasts as long as the clip sounds at the source's pitch.
        duration = (clip != null ? clip.length : 0.0f) / audioSource.pitch;
    }

    // ---- Looking ----

    void GenerateFaceTargets()
    {
        Transform own = transform;
        vectors = new Vector3[3];
        vectors[0] = own.eulerAngles;
        if (!arguments.Contains("face_target"))
        {
            Debug.LogError("A face tween on '" + gameObject.name + "' has no \"face_target\" to look at; it is removed.");
            RemoveTween();
            return;
        }
        Quaternion before = own.rotation;
        LookToward(own, arguments);
        vectors[1] = own.eulerAngles;
        own.rotation = before;
        if (arguments.Contains("turn_axis"))
            vectors[1] = KeepAxis((string)arguments["turn_axis"], vectors[0], vectors[1]);
        vectors[1] = ShorterWay(vectors[0], vectors[1]);
        DurationFromRate(Vector3.Distance(vectors[0], vectors[1]));
    }

    // ---- Travel ----

    void GenerateWaypointTargets()
    {
        object listed = arguments["waypoints"];
        Vector3[] points;
        Transform[] placed = listed as Transform[];
        if (placed != null)
            points = Positions(placed);
        else
            points = (Vector3[])((Vector3[])listed).Clone();
        int count = points.Length;
        // An empty list has no start either: both have no segment to follow.
        if (count < 2)
        {
            Debug.LogError("A path move on '" + gameObject.name + "' needs at least two waypoints; it is removed.");
            RemoveTween();
            return;
        }

        Vector3 here = transform.position;
        bool join = here != points[0] && (!arguments.Contains("join_path") || (bool)arguments["join_path"]);
        Vector3[] control = new Vector3[join ? count + 3 : count + 2];
        int first = 1;
        if (join)
        {
            control[1] = here;
            first = 2;
        }
        System.Array.Copy(points, 0, control, first, count);
        int last = control.Length - 1;
        control[0] = control[1] + (control[1] - control[2]);
        control[last] = control[last - 1] + (control[last - 1] - control[last - 2]);
        if (control[1] == control[last - 1])
        {
            control[0] = control[last - 2];
            control[last] = control[2];
        }
        vectors = control;
        path = new TweenPath(control);
        if (arguments.Contains("rate"))
            DurationFromRate(PathLength(control));
    }

    // A face_path move keeps looking at where it is going.
    void FaceDestination(Vector3 end)
    {
        if (arguments.Contains("face_path") && (bool)arguments["face_path"])
            arguments["face_target"] = end;
    }

    void GenerateTravelTargets()
    {
        Transform own = transform;
        vectors = new Vector3[3];
        vectors[0] = vectors[1] = useLocal ? own.localPosition : own.position;
        if (arguments.Contains("location"))
            vectors[1] = PointOf(arguments["location"], vectors[1]);
        else
            vectors[1] = ReplaceAxes(arguments, vectors[1]);
        FaceDestination(vectors[1]);
        DurationFromRate(Vector3.Distance(vectors[0], vectors[1]));
    }

    void GenerateTravelDeltaTargets()
    {
        Transform own = transform;
        vectors = new Vector3[6];
        vectors[4] = own.eulerAngles;
        vectors[0] = vectors[1] = vectors[3] = own.position;
        if (arguments.Contains("delta"))
            vectors[1] = vectors[0] + (Vector3)arguments["delta"];
        else
        {
            if (arguments.Contains("x")) vectors[1].x += (float)arguments["x"];
            if (arguments.Contains("y")) vectors[1].y += (float)arguments["y"];
            if (arguments.Contains("z")) vectors[1].z += (float)arguments["z"];
        }
        FaceDestination(vectors[1]);
        DurationFromRate(Vector3.Distance(vectors[0], vectors[1]));
    }

    // ---- Size ----

    void StartAtScale()
    {
        vectors = new Vector3[3];
        vectors[0] = vectors[1] = transform.localScale;
    }

    void GenerateSizeTargets()
    {
        StartAtScale();
        if (arguments.Contains("size"))
            vectors[1] = ScaleOf(arguments["size"], vectors[1]);
        else
            vectors[1] = ReplaceAxes(arguments, vectors[1]);
        DurationFromRate(Vector3.Distance(vectors[0], vectors[1]));
    }

    void GenerateSizeRelativeTargets()
    {
        StartAtScale();
        if (arguments.Contains("delta"))
            vectors[1] = Vector3.Scale(vectors[0], (Vector3)arguments["delta"]);
        else
        {
            if (arguments.Contains("x")) vectors[1].x *= (float)arguments["x"];
            if (arguments.Contains("y")) vectors[1].y *= (float)arguments["y"];
            if (arguments.Contains("z")) vectors[1].z *= (float)arguments["z"];
        }
        DurationFromRate(Vector3.Distance(vectors[0], vectors[1]));
    }

    void GenerateSizeOffsetTargets()
    {
        StartAtScale();
        if (arguments.Contains("delta"))
            vectors[1] = vectors[0] + (Vector3)arguments["delta"];
        else
        {
            if (arguments.Contains("x")) vectors[1].x += (float)arguments["x"];
            if (arguments.Contains("y")) vectors[1].y += (float)arguments["y"];
            if (arguments.Contains("z")) vectors[1].z += (float)arguments["z"];
        }
        DurationFromRate(Vector3.Distance(vectors[0], vectors[1]));
    }

    // ---- Turn ----

    void GenerateTurnTargets()
    {
        Transform own = transform;
        vectors = new Vector3[3];
        vectors[0] = vectors[1] = useLocal ? own.localEulerAngles : own.eulerAngles;
        if (arguments.Contains("orientation"))
            vectors[1] = AnglesOf(arguments["orientation"], vectors[1]);
        else
            vectors[1] = ReplaceAxes(arguments, vectors[1]);
        vectors[1] = ShorterWay(vectors[0], vectors[1]);
        DurationFromRate(Vector3.Distance(vectors[0], vectors[1]));
    }

    void GenerateTurnOffsetTargets()
    {
        GenerateTurnDeltaTargets(1.0f);
    }

    // A relative turn counts its amounts in whole turns.
    void GenerateTurnRelativeTargets()
    {
        GenerateTurnDeltaTargets(360.0f);
    }

    void GenerateTurnDeltaTargets(float degreesPerUnit)
    {
        vectors = new Vector3[4];
        vectors[0] = vectors[1] = vectors[3] = transform.eulerAngles;
        if (arguments.Contains("delta"))
            vectors[1] = vectors[0] + (Vector3)arguments["delta"] * degreesPerUnit;
        else
        {
            if (arguments.Contains("x")) vectors[1].x += (float)arguments["x"] * degreesPerUnit;
            if (arguments.Contains("y")) vectors[1].y += (float)arguments["y"] * degreesPerUnit;
            if (arguments.Contains("z")) vectors[1].z += (float)arguments["z"] * degreesPerUnit;
        }
        DurationFromRate(Vector3.Distance(vectors[0], vectors[1]));
    }

    // ---- Jitter and kick ----

    void GenerateJitterLocationTargets()
    {
        Transform own = transform;
        vectors = new Vector3[4];
        vectors[0] = own.position;
        vectors[3] = own.eulerAngles;
        vectors[1] = Amount();
    }

    void GenerateJitterSizeTargets()
    {
        vectors = new Vector3[3];
        vectors[0] = transform.localScale;
        vectors[1] = Amount();
    }

    void GenerateJitterOrientationTargets()
    {
        vectors = new Vector3[3];
        vectors[0] = transform.eulerAngles;
        vectors[1] = Amount();
    }

    void GenerateKickLocationTargets()
    {
        Transform own = transform;
        vectors = new Vector3[5];
        vectors[0] = own.position;
        vectors[4] = own.eulerAngles;
        vectors[1] = Amount();
    }

    void GenerateKickOrientationTargets()
    {
        vectors = new Vector3[4];
        vectors[0] = transform.eulerAngles;
        vectors[1] = Amount();
    }

    void GenerateKickSizeTargets()
    {
        vectors = new Vector3[3];
        vectors[0] = transform.localScale;
        vectors[1] = Amount();
    }
}
