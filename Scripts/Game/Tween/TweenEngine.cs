using System;
using System.Collections;
using QuarnEngine;

// One running tween: animates one property of its game object from a start
// to an end value over a number of seconds, shaped by an easing curve. An
// object may carry several. Everything about a tween is in its argument
// table, a Hashtable from lower-case string keys to boxed values; the static
// entry points build one, normalise it and Launch it, and the component reads
// it when it wakes. Main thread only.
public partial class TweenEngine : MonoBehaviour
{
    // The argument tables of the live tweens, newest first. An entry is the
    // very table the tween's component keeps in `arguments`, so what the
    // component writes into its table shows here too.
    public static readonly ArrayList registry = new ArrayList();
    // The screen-fade overlay, or null.
    public static GameObject screenFade;

    // Every instance field is declared here, in this order: the runtime lays
    // fields out in declaration order, references before values, and a
    // running frame reads the last references and the first values. Kept
    // together, they take two or three of the component's five cache lines,
    // and with a few hundred tweens each frame finds none of them cached.

    // ---- References a running frame does not read ----

    // The table's "_id": names the tween's registry entry.
    public string id;
    public string method;
    public string label;
    public float[] numbers;
    public Rect[] areas;
    public TweenPath path;

    // ---- References a running frame of some kinds reads ----

    // The source that sound and playclip tweens drive.
    public AudioSource audioSource;
    public Vector2[] pairs;
    // Per driven colour: start, end, current.
    public Color[,] colors;
    // What a tint tween drives: the first colour source the object had when
    // the tween began (a GUI texture, a GUI text, a renderer or a light), or
    // null for none.
    QuarnEngine.Object m_ColorSource;

    // ---- References every running frame reads ----

    // The object's transform, which the appliers write every frame.
    Transform m_Transform;
    // Start, end and current values (and more, per kind).
    public Vector3[] vectors;
    public EasingFunction easing;
    // Shows `progress` on the object; chosen by kind when the tween begins.
    public TweenApplier applier;
    // Which of the keys a running tween asks for every frame its table has:
    // a table lookup cost more than the rest of a plain step. Kept while the
    // launched table's keys stay as they were (a look step adding its
    // face_target, or a script adding or taking out entries, changes them);
    // a table launched some other way is asked every time.
    ArgumentTable m_KeysReadFrom;
    public Hashtable arguments;
    // The type word m_KindMayFace was worked out for.
    string m_FacingKnownFor;
    // The type word and method word; together they are the tween's kind.
    public string type;

    // ---- Values a running frame reads ----

    public bool isRunning;
    // Taken out by RemoveTween: from then on the component only waits to be
    // destroyed, showing nothing and sending no callbacks.
    bool m_Removed;
    // The object has a Rigidbody: the tween advances in fixed steps.
    public bool usesPhysics;
    public bool reversed;
    // Advance by real time rather than by the scaled frame time.
    public bool unscaledTime;
    public bool useLocal;
    bool m_SendsStep;
    bool m_HasFaceTarget;
    bool m_KindMayFace;
    // LateUpdate may have something to do: running, not removed, with a
    // table that may have a face_target, and of a kind that may face. The
    // engine reads it before the call and skips LateUpdate while it is
    // clear, so it is noted again wherever one of those can become true
    // (NoteLateStep).
    bool m_LateStepMayAct;
    // What m_ColorSource is, noted with it.
    ColorSourceKind m_ColorSourceKind;
    int m_KeysReadAtChange;
    int m_KeysReadAtAnyChange;
    // Seconds run in the current pass.
    public float elapsed;
    // Seconds per pass.
    public float duration;
    // Fraction of the pass done: 0 to 1, or 1 to 0 while reversed. Not
    // clamped while running.
    public float progress;
    public Space relativeTo;
    public Vector3 positionBefore;
    public Vector3 positionAfter;

    // ---- The other values ----

    public bool isPaused;
    // A repeat restarted the tween: its conflicts and targets are settled.
    public bool restarted;
    // The component was enabled again during its delay, so the delay's wait
    // begins the tween itself.
    public bool delayResumed;
    // A delay wait has begun at least once, so delayStartTime is when the
    // current (or last) one began; before that a pause has no wait to shorten.
    bool m_DelayBegan;
    // RestartAfterDelay is waiting the delay before a repeat's next pass.
    bool m_RestartWaiting;
    // A pause stopped that wait: resuming waits what was left, then begins
    // the pass as a restart.
    bool m_RestartPending;
    public EaseType curve;
    // Seconds to wait before the tween begins and before every restart;
    // pausing during the wait leaves what was left of it.
    public float startDelay;
    public RepeatMode repeat;
    // Scaled game time at which the current delay began.
    public float delayStartTime;
    public ColorProperty colorProperty;
    // Real seconds since start-up at the last clock step.
    public float lastRealTime;

    const string kIdAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567";
    const int kIdLength = 15;

    // A table of alternating keys and values; null, after an error, for an
    // odd count. A key given twice is refused by the table itself.
    public static Hashtable BuildArguments(params object[] items)
    {
        Hashtable table = new Hashtable(items.Length / 2);
        if (items.Length % 2 != 0)
        {
            Debug.LogError("Tween arguments must come in key and value pairs; " + items.Length + " items were given.");
            return null;
        }
        for (int i = 0; i < items.Length - 1; i += 2)
            table.Add(items[i], items[i + 1]);
        return table;
    }

    // The table to launch: the same entries under lower-case keys. The
    // caller's own table keeps its keys but has its integer and double
    // values turned into floats in place, as callers rely on.
    public static Hashtable NormalizeArguments(Hashtable args)
    {
        Hashtable snapshot = new Hashtable(args.Count);
        foreach (DictionaryEntry entry in args)
            snapshot.Add(entry.Key, entry.Value);
        foreach (DictionaryEntry entry in snapshot)
        {
            if (entry.Value is int)
                args[entry.Key] = (float)(int)entry.Value;
            else if (entry.Value is double)
                args[entry.Key] = (float)(double)entry.Value;
        }
        Hashtable lowered = new ArgumentTable(args.Count);
        foreach (DictionaryEntry entry in args)
            lowered[entry.Key.ToString().ToLowerInvariant()] = entry.Value;
        return lowered;
    }

    // Registers args and starts a tween of it on target. The new component
    // reads its table before this returns.
    public static void Launch(GameObject target, Hashtable args)
    {
        // A missing object would leave a registry entry that no component owns.
        if (target == null)
        {
            Debug.LogError("A tween cannot be launched on a missing game object.");
            return;
        }
        if (!args.Contains("_id"))
            args["_id"] = CreateTweenId();
        if (!args.Contains("_object"))
            args["_object"] = target;
        registry.Insert(0, args);
        target.AddComponent(typeof(TweenEngine));
    }

    // A new random id of 15 letters and digits.
    public static string CreateTweenId()
    {
        char[] letters = new char[kIdLength];
        for (int i = 0; i < kIdLength; i++)
            letters[i] = kIdAlphabet[QuarnEngine.Random.Range(0, kIdAlphabet.Length)];
        return new string(letters);
    }

    // Takes the newest registered table of this object and reads it.
    void ReadArguments()
    {
        GameObject own = gameObject;
        for (int i = 0; i < registry.Count; i++)
        {
            Hashtable candidate = (Hashtable)registry[i];
            GameObject owner = candidate["_object"] as GameObject;
            if (owner == own)
            {
                arguments = candidate;
                break;
            }
        }
        if (arguments == null)
        {
            // Not launched: nothing says what to animate.
            Debug.LogError("A tween on '" + own.name + "' has no registered arguments; it is removed.");
            Destroy(this);
            return;
        }

        id = arguments["_id"] as string;
        type = arguments["_type"] as string;
        label = arguments["label"] as string;
        method = arguments["_method"] as string;
        duration = ReadFloat("duration", TweenDefaults.duration);
        if (own.rigidbody != null)
            usesPhysics = true;
        startDelay = ReadFloat("start_delay", TweenDefaults.startDelay);
        colorProperty = ReadMember("color_property", TweenDefaults.colorProperty);
        repeat = ReadMember("repeat", RepeatMode.NoRepeat);
        curve = ReadMember("curve", TweenDefaults.curve);
        relativeTo = ReadMember("relative_to", TweenDefaults.relativeTo);
        useLocal = ReadBool("use_local", TweenDefaults.useLocal);
        unscaledTime = ReadBool("unscaled_time", TweenDefaults.unscaledTime);
        SelectEasing();
    }

    float ReadFloat(string key, float fallback)
    {
        object value = arguments[key];
        if (value == null)
            return fallback;
        if (value is float)
            return (float)value;
        // Tables that were not normalised still carry the caller's numbers.
        if (value is int)
            return (int)value;
        if (value is double)
            return (float)(double)value;
        Debug.LogWarning("Tween argument \"" + key + "\" is not a number (" + value + "); using " + fallback + ".");
        return fallback;
    }

    bool ReadBool(string key, bool fallback)
    {
        object value = arguments[key];
        return value is bool ? (bool)value : fallback;
    }

    // The member of T under key: the enumeration itself or a member's name in
    // any letter case. Anything else (a number, a misspelt name, a value that
    // names no member) warns and takes the fallback.
    T ReadMember<T>(string key, T fallback)
    {
        if (!arguments.Contains(key))
            return fallback;
        object value = arguments[key];
        if (value is T)
        {
            if (Enum.IsDefined(typeof(T), value))
                return (T)value;
        }
        else
        {
            string name = value as string;
            if (name != null)
            {
                foreach (string member in Enum.GetNames(typeof(T)))
                {
                    if (string.Equals(member, name, StringComparison.OrdinalIgnoreCase))
                        return (T)Enum.Parse(typeof(T), member);
                }
            }
        }
        Debug.LogWarning("Tween argument \"" + key + "\" has no " + typeof(T).Name + " member \"" + value + "\"; using " + fallback + ".");
        return fallback;
    }

    // The curve functions in EaseType order; KickCurve has none.
    static readonly EasingFunction[] kEasings = {
        EaseQuadraticIn, EaseQuadraticOut, EaseQuadraticInOut,
        EaseCubicIn, EaseCubicOut, EaseCubicInOut,
        EaseQuarticIn, EaseQuarticOut, EaseQuarticInOut,
        EaseQuinticIn, EaseQuinticOut, EaseQuinticInOut,
        EaseSineIn, EaseSineOut, EaseSineInOut,
        EaseExponentialIn, EaseExponentialOut, EaseExponentialInOut,
        EaseCircularIn, EaseCircularOut, EaseCircularInOut,
        EaseLinear, EaseSpring,
        EaseBounceIn, EaseBounceOut, EaseBounceInOut,
        EaseBackIn, EaseBackOut, EaseBackInOut,
        EaseElasticIn, EaseElasticOut, EaseElasticInOut,
    };

    void SelectEasing()
    {
        int index = (int)curve;
        if (index >= 0 && index < kEasings.Length)
            easing = kEasings[index];
    }
}
