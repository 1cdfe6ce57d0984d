using System;
using System.Collections;
using System.Reflection;
using System.Runtime.CompilerServices;
using QuarnEngine;

// Animation-event handlers of every parameter kind, for the native event
// dispatch tests. Each writes what it received through Trace.Write.
namespace ScriptingTests
{
    public enum EventMood { Calm = 0, Happy = 3, Angry = 7 }
    public enum SmallMood : byte { Low = 1, High = 200 }
    public enum WideMood : long { Far = 5 }

    public static class EventProbe
    {
        // Whether the native event behind e names the state that fires it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasState(AnimationEvent e);

        public static AnimationEvent kept;

        public static IntPtr NativeAddress(AnimationEvent e)
        {
            return (IntPtr)typeof(AnimationEvent).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(e);
        }
    }

    public class EventNone : MonoBehaviour
    {
        void Step() { Trace.Write(name + " Step()"); }
    }

    public class EventInt : MonoBehaviour
    {
        void Step(int value) { Trace.Write(name + " Step(int " + value + ")"); }
    }

    public class EventFloat : MonoBehaviour
    {
        void Step(float value) { Trace.Write("Step(float " + value.ToString("R") + ")"); }
    }

    public class EventString : MonoBehaviour
    {
        void Step(string value) { Trace.Write("Step(string " + value + ")"); }
    }

    public class EventEnum : MonoBehaviour
    {
        void Step(EventMood mood) { Trace.Write("Step(enum " + mood + ")"); }
    }

    public class EventSmallEnum : MonoBehaviour
    {
        void Step(SmallMood mood) { Trace.Write("Step(byte enum " + mood + ")"); }
    }

    public class EventWideEnum : MonoBehaviour
    {
        void Step(WideMood mood) { Trace.Write("Step(long enum " + mood + ")"); }
    }

    public class EventRecord : MonoBehaviour
    {
        void Step(AnimationEvent e)
        {
            EventProbe.kept = e;
            Trace.Write("Step(AnimationEvent) address " + (EventProbe.NativeAddress(e) != IntPtr.Zero ? "set" : "null") +
                        ", state " + (EventProbe.HasState(e) ? "set" : "null") + ", int " + e.intParameter + ", float " +
                        e.floatParameter.ToString("R"));
        }
    }

    // A handler of two arguments is reached through an overload of its name
    // that takes the event, declared first: the one the dispatch finds.
    public class EventOverloaded : MonoBehaviour
    {
        void Step(AnimationEvent e) { Step(e.intParameter, e.floatParameter); }
        void Step(int count, float seconds) { Trace.Write("Step(int " + count + ", float " + seconds.ToString("R") + ")"); }
    }

    public class EventObject : MonoBehaviour
    {
        void Step(QuarnEngine.Object o) { Trace.Write("Step(Object " + (o == null ? "null" : o.name) + ")"); }
    }

    public class EventBehaviourParameter : MonoBehaviour
    {
        void Step(MonoBehaviour b) { Trace.Write("Step(MonoBehaviour)"); }
    }

    public class EventBool : MonoBehaviour
    {
        void Step(bool b) { Trace.Write("Step(bool)"); }
    }

    public class EventDouble : MonoBehaviour
    {
        void Step(double d) { Trace.Write("Step(double)"); }
    }

    public class EventTwo : MonoBehaviour
    {
        void Step(int a, int b) { Trace.Write("Step(int, int)"); }
    }

    public class EventThrows : MonoBehaviour
    {
        void Step()
        {
            Trace.Write("throws");
            throw new InvalidOperationException("thrown in Step");
        }
    }

    public class EventCoroutine : MonoBehaviour
    {
        IEnumerator Step()
        {
            Trace.Write("coroutine begins");
            yield return null;
            Trace.Write("coroutine resumes");
        }
    }

    public class EventValueResult : MonoBehaviour
    {
        int Step() { Trace.Write("Step() -> int"); return 4; }
    }
}
