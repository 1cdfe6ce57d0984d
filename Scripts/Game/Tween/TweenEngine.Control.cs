using System;
using System.Collections;
using System.Collections.Generic;
using QuarnEngine;

// Pausing, resuming, stopping and counting tweens from outside: on one
// object (optionally with all its descendants) or on every object with a
// registered tween, optionally only tweens of one kind or (for stopping)
// with one label. A kind query matches a tween whose type word followed by
// its method word begins with the query, ignoring letter case; labels match
// exactly.
public partial class TweenEngine
{
    static bool KindMatches(TweenEngine tween, string kind)
    {
        return KindMatches(tween.type, tween.method, kind);
    }

    static bool KindMatches(string type, string method, string kind)
    {
        string name = (type ?? "") + (method ?? "");
        // A query longer than the kind name cannot be its beginning.
        return kind.Length <= name.Length && string.Compare(name, 0, kind, 0, kind.Length, StringComparison.OrdinalIgnoreCase) == 0;
    }

    // The tween components of target, none for a missing or destroyed object.
    static TweenEngine[] TweensOf(GameObject target)
    {
        return target != null ? target.GetComponents<TweenEngine>() : new TweenEngine[0];
    }

    // The objects of the registry's entries, newest first, taken before any
    // of them is changed: stopping takes entries out while the list is walked.
    static List<GameObject> RegisteredObjects()
    {
        List<GameObject> objects = new List<GameObject>(registry.Count);
        foreach (Hashtable table in registry)
            objects.Add(table["_object"] as GameObject);
        return objects;
    }

    // Runs action on every tween of target that match accepts (all for a
    // null match), then, with includeChildren, the same on every descendant,
    // each object before its children, children in child order.
    static void ForEachTween(GameObject target, bool includeChildren, Func<TweenEngine, bool> match, Action<TweenEngine> action)
    {
        foreach (TweenEngine tween in TweensOf(target))
        {
            if (match == null || match(tween))
                action(tween);
        }
        if (!includeChildren || target == null)
            return;
        foreach (Transform child in target.transform)
            ForEachTween(child.gameObject, true, match, action);
    }

    static Func<TweenEngine, bool> OfKind(string kind)
    {
        return tween => KindMatches(tween, kind);
    }

    static readonly Action<TweenEngine> s_Pause = tween => tween.Pause();
    static readonly Action<TweenEngine> s_Resume = tween => tween.enabled = true;
    static readonly Action<TweenEngine> s_Stop = tween => tween.RemoveTween();

    // Freezes the tween. A delay being waited keeps what was left of it and
    // waits that when the tween is resumed.
    void Pause()
    {
        // Pausing twice would take the waited time off the delay twice.
        if (isPaused)
            return;
        if (startDelay > 0.0f)
        {
            // Before its first wait began the whole delay is still ahead.
            if (m_DelayBegan)
                startDelay -= Time.time - delayStartTime;
            StopCoroutine("WaitForDelay");
            if (m_RestartWaiting)
            {
                m_RestartWaiting = false;
                m_RestartPending = true;
                StopCoroutine("RestartAfterDelay");
            }
        }
        isPaused = true;
        enabled = false;
    }

    // ---- Pause ----

    public static void PauseTweens(GameObject target)
    {
        ForEachTween(target, false, null, s_Pause);
    }

    public static void PauseTweens(GameObject target, bool includeChildren)
    {
        ForEachTween(target, includeChildren, null, s_Pause);
    }

    public static void PauseTweens(GameObject target, string kind)
    {
        ForEachTween(target, false, OfKind(kind), s_Pause);
    }

    public static void PauseTweens(GameObject target, string kind, bool includeChildren)
    {
        ForEachTween(target, includeChildren, OfKind(kind), s_Pause);
    }

    public static void PauseAllTweens()
    {
        for (int i = 0; i < registry.Count; i++)
            PauseTweens(((Hashtable)registry[i])["_object"] as GameObject);
    }

    public static void PauseAllTweens(string kind)
    {
        foreach (GameObject target in RegisteredObjects())
            PauseTweens(target, kind);
    }

    // ---- Resume ----

    public static void ResumeTweens(GameObject target)
    {
        ForEachTween(target, false, null, s_Resume);
    }

    public static void ResumeTweens(GameObject target, bool includeChildren)
    {
        ForEachTween(target, includeChildren, null, s_Resume);
    }

    public static void ResumeTweens(GameObject target, string kind)
    {
        ForEachTween(target, false, OfKind(kind), s_Resume);
    }

    public static void ResumeTweens(GameObject target, string kind, bool includeChildren)
    {
        ForEachTween(target, includeChildren, OfKind(kind), s_Resume);
    }

    public static void ResumeAllTweens()
    {
        for (int i = 0; i < registry.Count; i++)
            ResumeTweens(((Hashtable)registry[i])["_object"] as GameObject);
    }

    public static void ResumeAllTweens(string kind)
    {
        foreach (GameObject target in RegisteredObjects())
            ResumeTweens(target, kind);
    }

    // ---- Stop ----

    public static void StopTweens(GameObject target)
    {
        ForEachTween(target, false, null, s_Stop);
    }

    public static void StopTweens(GameObject target, bool includeChildren)
    {
        ForEachTween(target, includeChildren, null, s_Stop);
    }

    public static void StopTweens(GameObject target, string kind)
    {
        ForEachTween(target, false, OfKind(kind), s_Stop);
    }

    public static void StopTweens(GameObject target, string kind, bool includeChildren)
    {
        ForEachTween(target, includeChildren, OfKind(kind), s_Stop);
    }

    public static void StopTweenByLabel(GameObject target, string label)
    {
        StopTweenByLabel(target, label, false);
    }

    public static void StopTweenByLabel(GameObject target, string label, bool includeChildren)
    {
        ForEachTween(target, includeChildren, tween => tween.label == label, s_Stop);
    }

    public static void StopTweenByLabel(string label)
    {
        foreach (GameObject target in RegisteredObjects())
            StopTweenByLabel(target, label);
    }

    // Stops the tweens of every registered object and empties the registry.
    public static void StopAllTweens()
    {
        foreach (GameObject target in RegisteredObjects())
            StopTweens(target);
        registry.Clear();
    }

    public static void StopAllTweens(string kind)
    {
        foreach (GameObject target in RegisteredObjects())
            StopTweens(target, kind);
    }

    // ---- Count ----

    public static int CountAllTweens()
    {
        return registry.Count;
    }

    public static int CountAllTweens(string kind)
    {
        int count = 0;
        foreach (Hashtable table in registry)
        {
            if (KindMatches(table["_type"] as string, table["_method"] as string, kind))
                count++;
        }
        return count;
    }

    public static int CountTweens(GameObject target)
    {
        return TweensOf(target).Length;
    }

    public static int CountTweens(GameObject target, string kind)
    {
        int count = 0;
        foreach (TweenEngine tween in TweensOf(target))
        {
            if (KindMatches(tween, kind))
                count++;
        }
        return count;
    }
}
