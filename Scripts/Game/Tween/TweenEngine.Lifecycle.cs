using System.Collections;
using QuarnEngine;

// How one tween lives: it wakes inside Launch, waits its delay, begins
// (settling conflicts and its targets once), steps every frame until its
// progress runs out, finishes, and then removes itself or repeats. Pausing
// disables the component; enabling it again resumes an interrupted delay.
public partial class TweenEngine
{
    void Awake()
    {
        ReadArguments();
        lastRealTime = Time.realtimeSinceStartup;
    }

    IEnumerator Start()
    {
        if (arguments == null)
            yield break;
        // The delay runs as its own coroutine so that pausing can stop it by
        // name; this one is then never resumed and the resumed delay begins
        // the tween instead.
        if (startDelay > 0.0f)
            yield return StartCoroutine("WaitForDelay");
        BeginTween();
    }

    IEnumerator WaitForDelay()
    {
        delayStartTime = Time.time;
        yield return new WaitForSeconds(startDelay);
        if (delayResumed)
        {
            delayResumed = false;
            BeginTween();
        }
    }

    void ResumeDelayTimer()
    {
        StartCoroutine("WaitForDelay");
    }

    IEnumerator RestartAfterDelay()
    {
        if (startDelay > 0.0f)
        {
            delayStartTime = Time.time;
            yield return new WaitForSeconds(startDelay);
        }
        restarted = true;
        BeginTween();
    }

    void BeginTween()
    {
        InvokeCallback("on_begin");
        if (!restarted)
        {
            ResolveConflicts();
            GenerateTargets();
        }
        if (type == "playclip")
            PlayClipOnce();
        isRunning = true;
    }

    // Chooses `applier` by kind and fills the start and end values; the
    // generators come with the tween kinds. A kind they do not know leaves
    // `applier` as it is.
    partial void GenerateTargets();

    // Plays the clip of `audioSource` once on that source; comes with the
    // sound tweens.
    partial void PlayClipOnce();

    void Update()
    {
        if (!usesPhysics)
            Advance();
    }

    // A tween on a rigid body moves with the physics steps.
    void FixedUpdate()
    {
        if (usesPhysics)
            Advance();
    }

    void Advance()
    {
        if (!isRunning)
            return;
        // A progress that is not a number finishes the tween too.
        bool more = reversed ? progress > 0.0f : progress < 1.0f;
        if (more)
            StepTween();
        else
            FinishTween();
    }

    void ApplyProgress()
    {
        if (applier != null)
            applier();
    }

    void StepTween()
    {
        ApplyProgress();
        InvokeCallback("on_step");
        AdvanceClock();
    }

    // The first step of a pass applies progress 0; with unscaled time it
    // also counts the real time since the previous step (or since Awake),
    // delays and pauses included.
    void AdvanceClock()
    {
        float now = Time.realtimeSinceStartup;
        if (unscaledTime)
            elapsed += now - lastRealTime;
        else
            elapsed += Time.deltaTime;
        progress = reversed ? 1.0f - elapsed / duration : elapsed / duration;
        lastRealTime = now;
    }

    void FinishTween()
    {
        isRunning = false;
        progress = progress > 0.5f ? 1.0f : 0.0f;
        ApplyProgress();
        // A free value's script gets the final value.
        if (type == "generic")
            InvokeCallback("on_step");
        if (repeat == RepeatMode.NoRepeat)
            RemoveTween();
        else
            RepeatTween();
        InvokeCallback("on_end");
    }

    // Without a delay the next pass begins inside this call, so its on_begin
    // comes before the finished pass's on_end.
    void RepeatTween()
    {
        switch (repeat)
        {
            case RepeatMode.Restart:
                progress = 0.0f;
                elapsed = 0.0f;
                ApplyProgress();
                StartCoroutine("RestartAfterDelay");
                break;
            case RepeatMode.PingPong:
                reversed = !reversed;
                elapsed = 0.0f;
                StartCoroutine("RestartAfterDelay");
                break;
        }
    }

    // Sends the message named under key to its receiver (key + "_object",
    // else this object) with key + "_param" as its argument; never for the
    // copies launched on child objects.
    void InvokeCallback(string key)
    {
        if (arguments == null || !arguments.Contains(key) || arguments.Contains("_child"))
            return;
        string message = arguments[key] as string;
        if (message == null)
        {
            Debug.LogError("Tween callback \"" + key + "\" must name a method, not " + arguments[key] + "; the tween is removed.");
            RemoveTween();
            return;
        }
        GameObject receiver = arguments.Contains(key + "_object") ? arguments[key + "_object"] as GameObject : gameObject;
        if (receiver == null)
            return;
        receiver.SendMessage(message, arguments[key + "_param"], SendMessageOptions.DontRequireReceiver);
    }

    // Takes the tween's entry out of the registry and destroys the component
    // at the end of the frame; the current message still runs to its end.
    void RemoveTween()
    {
        for (int i = 0; i < registry.Count; i++)
        {
            if (((Hashtable)registry[i])["_id"] as string == id)
            {
                registry.RemoveAt(i);
                break;
            }
        }
        Destroy(this);
    }

    // A beginning tween replaces a running one of the same kind whose
    // arguments differ in anything but the id, and gives way to an identical
    // one. A free-value tween ends the check.
    void ResolveConflicts()
    {
        TweenEngine[] tweens = gameObject.GetComponents<TweenEngine>();
        foreach (TweenEngine other in tweens)
        {
            if (other.type == "generic")
                return;
            if (!other.isRunning || other.type != type)
                continue;
            if (other.method != method)
                return;
            if (other.arguments.Count != arguments.Count)
            {
                other.RemoveTween();
                return;
            }
            foreach (DictionaryEntry entry in arguments)
            {
                if (!other.arguments.Contains(entry.Key))
                {
                    other.RemoveTween();
                    return;
                }
                object theirs = other.arguments[entry.Key];
                bool same = theirs == null ? entry.Value == null : theirs.Equals(entry.Value);
                if (!same && entry.Key as string != "_id")
                {
                    other.RemoveTween();
                    return;
                }
            }
            RemoveTween();
        }
    }

    void OnEnable()
    {
        if (!isPaused)
            return;
        isPaused = false;
        if (startDelay > 0.0f)
        {
            delayResumed = true;
            ResumeDelayTimer();
        }
    }
}
