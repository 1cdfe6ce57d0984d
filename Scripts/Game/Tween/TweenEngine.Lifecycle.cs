using System.Collections;
using System.Runtime.CompilerServices;
using QuarnEngine;

// How one tween lives: it wakes inside Launch, waits its delay, begins
// (settling conflicts and its targets once), steps every frame until its
// progress runs out, finishes, and then removes itself or repeats. Pausing
// disables the component; enabling it again resumes an interrupted delay.
public partial class TweenEngine
{
    void Awake()
    {
        m_Transform = transform;
        ReadArguments();
        lastRealTime = Time.realtimeSinceStartup;
    }

    IEnumerator Start()
    {
        if (arguments == null || m_Removed)
            yield break;
        // Paused before this first ran: resuming started the delay's wait,
        // which begins the tween itself.
        if (delayResumed)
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
        m_DelayBegan = true;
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
            m_DelayBegan = true;
            m_RestartWaiting = true;
            yield return new WaitForSeconds(startDelay);
            m_RestartWaiting = false;
        }
        restarted = true;
        BeginTween();
    }

    // A tween removed meanwhile (stopped, a duplicate of a running one, or
    // given up by its generator) does not begin.
    void BeginTween()
    {
        if (m_Removed)
            return;
        InvokeCallback("on_begin");
        if (!restarted)
        {
            ResolveConflicts();
            if (m_Removed)
                return;
            GenerateTargets();
            if (m_Removed)
                return;
        }
        if (type == "playclip" && audioSource != null)
            audioSource.PlayOneShot(audioSource.clip, 1.0f);
        isRunning = true;
        NoteLateStep();
    }

    // Also notes, once a frame before LateUpdate, what other scripts may
    // have written into the public fields that LateUpdate reads; a write
    // that would let a late step face, made after this Update, is heard from
    // the next frame on.
    void Update()
    {
        if (!usesPhysics)
            Advance();
        NoteLateStep();
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void NoteLateStep()
    {
        // The words are compared again only when `type` is another string.
        if ((object)type != (object)m_FacingKnownFor)
            NoteKind();
        // Whether the table has a face_target: as the step last read it,
        // while no table's keys have changed since; otherwise the late step
        // asks the table itself.
        m_LateStepMayAct = m_KindMayFace && isRunning && !m_Removed && arguments != null
            && (m_HasFaceTarget || (object)m_KeysReadFrom != (object)arguments || ArgumentTable.keyChangesAnywhere != m_KeysReadAtAnyChange);
    }

    // A tween on a rigid body moves with the physics steps.
    void FixedUpdate()
    {
        if (usesPhysics)
            Advance();
    }

    // The steps of a running frame are inlined into this one, and this one
    // into both messages: the JIT inlines only the smallest methods by
    // itself, and a call cost about as much as each of their bodies. The
    // message that does not advance (FixedUpdate off the physics steps) is
    // not entered at all: the engine reads its first test itself.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void Advance()
    {
        if (!isRunning || m_Removed)
            return;
        // A progress that is not a number finishes the tween too.
        bool more = reversed ? progress > 0.0f : progress < 1.0f;
        if (more)
            StepTween();
        else
            FinishTween();
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void ApplyProgress()
    {
        if (applier != null)
            applier();
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void StepTween()
    {
        ApplyProgress();
        ReadFrameKeys();
        if (m_SendsStep)
            InvokeCallback("on_step");
        AdvanceClock();
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void ReadFrameKeys()
    {
        // The same table as last time needs no type check, and no look at
        // the table itself while no table's keys have changed.
        ArgumentTable known = m_KeysReadFrom;
        if (known != null && (object)known == (object)arguments)
        {
            int anywhere = ArgumentTable.keyChangesAnywhere;
            if (anywhere == m_KeysReadAtAnyChange)
                return;
            if (known.keyChanges == m_KeysReadAtChange)
            {
                m_KeysReadAtAnyChange = anywhere;
                return;
            }
        }
        ArgumentTable table = arguments as ArgumentTable;
        m_KeysReadFrom = table;
        if (table != null)
        {
            m_KeysReadAtChange = table.keyChanges;
            m_KeysReadAtAnyChange = ArgumentTable.keyChangesAnywhere;
        }
        m_SendsStep = arguments.Contains("on_step") && !arguments.Contains("_child");
        m_HasFaceTarget = arguments.Contains("face_target");
    }

    // A call: LateUpdate asks only for the kinds that may face, and the
    // frame's check inlined into it made every LateUpdate bigger.
    bool HasFaceTarget()
    {
        ReadFrameKeys();
        return m_HasFaceTarget;
    }

    // The same answer, without the call while the last read of this table's
    // keys still stands (no table's keys have changed since).
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    bool FacesAsLastRead()
    {
        return (object)m_KeysReadFrom == (object)arguments && ArgumentTable.keyChangesAnywhere == m_KeysReadAtAnyChange
            ? m_HasFaceTarget : HasFaceTarget();
    }

    // The first step of a pass applies progress 0; with unscaled time it
    // also counts the real time since the previous step (or since Awake),
    // delays and pauses included.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void AdvanceClock()
    {
        // Only a tween on real time needs the real clock.
        if (unscaledTime)
        {
            float now = Time.realtimeSinceStartup;
            elapsed += now - lastRealTime;
            lastRealTime = now;
        }
        else
            elapsed += Time.deltaTime;
        progress = reversed ? 1.0f - elapsed / duration : elapsed / duration;
    }

    void FinishTween()
    {
        isRunning = false;
        progress = progress > 0.5f ? 1.0f : 0.0f;
        ApplyProgress();
        // A free value's script gets the final value.
        if (type == "generic")
            InvokeCallback("on_step");
        if (m_Removed)
            return;
        if (repeat == RepeatMode.NoRepeat)
        {
            RemoveTween();
            // Its own end is the one callback a finished tween still sends.
            SendCallback("on_end");
            return;
        }
        RepeatTween();
        InvokeCallback("on_end");
    }

    void NoteKind()
    {
        string kind = type;
        m_FacingKnownFor = kind;
        m_KindMayFace = kind == "travel" || kind == "jitter" || kind == "kick";
    }

    // A tween that follows a face_target while it moves turns toward it one
    // smoothing step a frame, after every script has moved things.
    void LateUpdate()
    {
        // The first test, on one bool field, is one the engine makes itself
        // before the call, which the tweens that do not face then do not
        // cost.
        if (!m_LateStepMayAct)
            return;
        if (!isRunning || m_Removed || arguments == null)
            return;
        // The kinds that never face go without a look at their table. The
        // words are compared again only when `type` is another string: three
        // comparisons cost more than the rest of this message.
        if ((object)type != (object)m_FacingKnownFor)
            NoteKind();
        if (!m_KindMayFace)
            return;
        if (FacesAsLastRead())
            FaceUpdate(gameObject, arguments);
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
        if (m_Removed)
            return;
        SendCallback(key);
    }

    void SendCallback(string key)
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
        m_Removed = true;
        isRunning = false;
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
        if (m_RestartPending)
        {
            m_RestartPending = false;
            StartCoroutine("RestartAfterDelay");
            return;
        }
        if (startDelay > 0.0f)
        {
            delayResumed = true;
            ResumeDelayTimer();
        }
    }
}
