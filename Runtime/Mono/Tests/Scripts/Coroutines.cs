using System;
using System.Collections;
using QuarnEngine;

// Coroutines for the native coroutine tests: each writes "<tag> <step>"
// before each of its waits, so a trace shows in which pass every step ran.
namespace ScriptingTests
{
    public class CoroutineSteps : MonoBehaviour
    {
        IEnumerator YieldNull()
        {
            Trace.Write("null 0");
            yield return null;
            Trace.Write("null 1");
            yield return null;
            Trace.Write("null 2");
        }

        IEnumerator YieldZeroSeconds()
        {
            Trace.Write("zero 0");
            yield return new WaitForSeconds(0.0f);
            Trace.Write("zero 1");
        }

        IEnumerator YieldSeconds(float seconds)
        {
            Trace.Write("seconds 0");
            yield return new WaitForSeconds(seconds);
            Trace.Write("seconds 1");
        }

        IEnumerator YieldFixedUpdate()
        {
            Trace.Write("fixed 0");
            yield return new WaitForFixedUpdate();
            Trace.Write("fixed 1");
            yield return new WaitForFixedUpdate();
            Trace.Write("fixed 2");
        }

        IEnumerator YieldEndOfFrame()
        {
            Trace.Write("end 0");
            yield return null;
            Trace.Write("end 1");
            yield return new WaitForEndOfFrame();
            Trace.Write("end 2");
        }

        IEnumerator YieldAnythingElse()
        {
            Trace.Write("else 0");
            yield return "some text";
            Trace.Write("else 1");
        }

        IEnumerator Ticks()
        {
            for (int i = 0; ; i++)
            {
                Trace.Write("tick " + i);
                yield return null;
            }
        }

        IEnumerator Finishes()
        {
            Trace.Write("finishes");
            yield break;
        }

        string Plain(int value)
        {
            Trace.Write("plain " + value);
            return "not an enumerator";
        }

        IEnumerator Throws()
        {
            Trace.Write("throws 0");
            yield return null;
            throw new InvalidOperationException("thrown in a coroutine");
        }

        IEnumerator Short(string tag)
        {
            Trace.Write(tag + " 0");
            yield return null;
            Trace.Write(tag + " end");
        }

        IEnumerator WaitFor(string tag, Coroutine other)
        {
            Trace.Write(tag + " waits");
            yield return other;
            Trace.Write(tag + " resumed");
        }

        // Waits for a coroutine that has already finished: no wait at all.
        IEnumerator WaitsForFinished()
        {
            Coroutine shortOne = StartCoroutine(Short("short"));
            yield return null;
            yield return null;
            Trace.Write("before");
            yield return shortOne;
            Trace.Write("after");
        }

        // Two coroutines wait for one: only the first is resumed.
        IEnumerator TwoWaiters()
        {
            Coroutine target = StartCoroutine(Short("target"));
            StartCoroutine(WaitFor("first", target));
            StartCoroutine(WaitFor("second", target));
            yield break;
        }

        // A waiter whose target is stopped by name is never resumed.
        IEnumerator WaitsForStopped()
        {
            StartCoroutine(WaitFor("waiter", StartCoroutine("Ticks")));
            yield return null;
            StopCoroutine("Ticks");
            Trace.Write("stopped");
        }

        // Stopping it by name does not stop its wait for another coroutine.
        IEnumerator WaitsForShort()
        {
            yield return StartCoroutine(Short("inner"));
            Trace.Write("waited");
        }

        // Engine messages and calls by name that return an enumerator run as coroutines.
        IEnumerator OnLevelWasLoaded(int level)
        {
            Trace.Write("level " + level);
            yield return null;
            Trace.Write("level after");
        }

        public Coroutine StartTicks()
        {
            return StartCoroutine(Ticks());
        }

        public Coroutine StartShort(string tag)
        {
            return StartCoroutine(Short(tag));
        }

        public string StartNullEnumerator()
        {
            try
            {
                StartCoroutine((IEnumerator)null);
                return "nothing thrown";
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException[" + e.Message + "]";
            }
        }

        public Coroutine StartByName(string name, object value)
        {
            return StartCoroutine(name, value);
        }

        public Coroutine StartNotAnEnumerator()
        {
            return StartCoroutine(new NotAnEnumerator());
        }

        public Coroutine StartCurrentThrows()
        {
            return StartCoroutine(new CurrentThrows());
        }

        public Coroutine StartTracedCurrent()
        {
            return StartCoroutine(new TracedCurrent());
        }

        public Coroutine StartFieldCurrent()
        {
            return StartCoroutine(new FieldCurrent());
        }

        public void StopByName(string name)
        {
            StopCoroutine(name);
        }

        public void StopAll()
        {
            StopAllCoroutines();
        }

        public static void CollectNow()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }

    // Its MoveNext has the interface's name only: the engine finds no method
    // named MoveNext and cannot step it.
    public class NotAnEnumerator : IEnumerator
    {
        bool IEnumerator.MoveNext() { Trace.Write("stepped"); return true; }
        public void Reset() { }
        public object Current { get { return null; } }
    }

    public class CurrentThrows : IEnumerator
    {
        public bool MoveNext() { Trace.Write("current throws 0"); return true; }
        public void Reset() { }
        public object Current { get { throw new InvalidOperationException("thrown by Current"); } }
    }

    // Its Current works out the value each time it is asked, and says so.
    public class TracedCurrent : IEnumerator
    {
        int step;
        public bool MoveNext() { Trace.Write("traced " + step); return ++step <= 2; }
        public void Reset() { }
        public object Current
        {
            get
            {
                Trace.Write("current " + step);
                return step == 1 ? new WaitForSeconds(0.05f) : null;
            }
        }
    }

    // Its Current only hands back what MoveNext left in a field.
    public class FieldCurrent : IEnumerator
    {
        int step;
        object next;
        public bool MoveNext()
        {
            Trace.Write("field " + step);
            next = step == 0 ? new WaitForSeconds(0.05f) : null;
            return ++step <= 2;
        }
        public void Reset() { }
        public object Current { get { return next; } }
    }

    // Starts a coroutine from inside its first FixedUpdate.
    public class FixedStarter : MonoBehaviour
    {
        bool started;

        void FixedUpdate()
        {
            if (started)
                return;
            started = true;
            Trace.Write("FixedUpdate starts");
            StartCoroutine(Steps());
        }

        IEnumerator Steps()
        {
            Trace.Write("in 0");
            yield return new WaitForFixedUpdate();
            Trace.Write("in 1");
            yield return new WaitForFixedUpdate();
            Trace.Write("in 2");
        }
    }

    // Stand-ins for the managed classes of a native asynchronous operation and
    // of the on-screen keyboard: their first field holds the native address.
    public class FakeAsyncOperation
    {
        public IntPtr m_Ptr;
    }

    public class FakeKeyboard
    {
        public IntPtr m_Ptr;
    }

    public class FakeWWW
    {
        public IntPtr m_Ptr;
    }

    public class YieldsValue : MonoBehaviour
    {
        public static object value;

        IEnumerator YieldIt(string tag)
        {
            Trace.Write(tag + " 0");
            yield return value;
            Trace.Write(tag + " 1");
        }
    }
}

namespace ScriptingTests
{
    // One step per frame, forever; what the coroutine benchmark resumes.
    public class CoroutineLoop : MonoBehaviour
    {
        public static int steps;

        IEnumerator Loop()
        {
            while (true)
            {
                steps++;
                yield return null;
            }
        }
    }
}

namespace ScriptingTests
{
    // Coroutines that step in one pass in the order they were started
    // (Before, Actor, After); at its second step the actor does what it is
    // told to the others, to itself or to its behaviour, or waits.
    public class PassMates : MonoBehaviour
    {
        IEnumerator Ticks(string tag)
        {
            for (int i = 0; ; i++)
            {
                Trace.Write(tag + " " + i);
                yield return null;
            }
        }

        IEnumerator Before() { return Ticks("before"); }
        IEnumerator After() { return Ticks("after"); }
        IEnumerator Late() { return Ticks("late"); }

        IEnumerator Short()
        {
            Trace.Write("short 0");
            yield return null;
            Trace.Write("short end");
        }

        IEnumerator Actor(string action)
        {
            Trace.Write("actor 0");
            yield return null;
            Trace.Write("actor " + action);
            switch (action)
            {
                case "stops Before": StopCoroutine("Before"); break;
                case "stops After": StopCoroutine("After"); break;
                case "stops itself": StopCoroutine("Actor"); break;
                case "restarts After": StopCoroutine("After"); StartCoroutine("After"); break;
                case "stops all": StopAllCoroutines(); break;
                case "disables": enabled = false; break;
                case "deactivates": gameObject.active = false; break;
                case "destroys": Destroy(gameObject); break;
                case "destroys now": DestroyImmediate(gameObject); break;
                case "starts Late": StartCoroutine("Late"); break;
                case "waits for seconds":
                    yield return new WaitForSeconds(0.03f);
                    Trace.Write("actor waited");
                    break;
                case "waits for Short":
                    yield return StartCoroutine("Short");
                    Trace.Write("actor waited");
                    break;
            }
            for (int i = 2; ; i++)
            {
                yield return null;
                Trace.Write("actor " + i);
            }
        }
    }
}
