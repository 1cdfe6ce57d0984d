using QuarnEngine;

// Methods that begin by returning at once on a bool field of their instance,
// and methods that come close, for the native tests of how the engine reads
// such a beginning and skips the call while the field says it would return.
namespace ScriptingTests
{
    public class GuardBase : MonoBehaviour
    {
        public bool inherited;
    }

    public class GuardShapes : GuardBase
    {
        static bool s_Stopped;
        public bool running;
        public bool stopped;
        public int count;
        public float level;
        public int calls;

        void ReturnsWhenClear() { if (!running) return; calls++; }
        void ReturnsWhenSet() { if (stopped) return; calls++; }
        void WrapsItsBody() { if (running) { calls++; calls += 2; } }
        void OnAnInheritedField() { if (!inherited) return; calls++; }
        void OnAStaticField() { if (s_Stopped) return; calls++; }
        void OnAnIntField() { if (count == 0) return; calls++; }
        void OnAComparison() { if (level > 0.5f) return; calls++; }
        void BranchesToWork() { if (running) calls++; else calls--; }
        void CallsFirst() { Touch(); if (!running) return; calls++; }
        void Touch() { count++; }
        bool ReturnsAValue() { if (!running) return false; calls++; return true; }
        void TakesAnArgument(int n) { if (!running) return; calls += n; }
        static void IsStatic() { if (!s_Stopped) return; s_Stopped = false; }
    }

    // Writes each per-frame message that gets past its guard: Update and
    // FixedUpdate run while active is set, LateUpdate while paused is clear.
    public class GuardedCounter : MonoBehaviour
    {
        public bool active;
        public bool paused;

        void Update() { if (!active) return; Trace.Write(name + " Update"); }
        void FixedUpdate() { if (!active) return; Trace.Write(name + " FixedUpdate"); }
        void LateUpdate() { if (paused) return; Trace.Write(name + " LateUpdate"); }
    }

    // Turns the fields of two counters over in its Update: the one that
    // updates after it in the same frame sees the new values at once, the
    // one that updated before it from its LateUpdate on.
    public class GuardSwitcher : MonoBehaviour
    {
        public GuardedCounter before;
        public GuardedCounter after;

        void Update()
        {
            Turn(before);
            Turn(after);
        }

        static void Turn(GuardedCounter counter)
        {
            if (counter == null)
                return;
            counter.active = !counter.active;
            counter.paused = !counter.paused;
        }
    }
}
