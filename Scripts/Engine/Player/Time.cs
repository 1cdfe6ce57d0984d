using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // The engine's frame clock as scripts see it.
    public sealed partial class Time
    {
        Time()
        {
        }

        // The engine's script clock (ScriptClock in TimeManager.h), read in
        // place: scripts read the clock several times a frame, and a call
        // into the engine costs many times the read. The time manager that
        // wrote it is its owner; when another (or none) sits in the table,
        // that one writes it first.
        [StructLayout(LayoutKind.Sequential)]
        unsafe struct Clock
        {
            public void* owner;
            public float time;
            public float deltaTime;
            public float timeSinceLevelLoad;
            public float fixedTime;
            public float fixedDeltaTime;
        }

        // Pointers, not IntPtr: its comparison and conversion are calls.
        static readonly unsafe Clock* s_Clock = (Clock*)GetScriptClock();
        static readonly unsafe void** s_ManagerSlot = (void**)GetTimeManagerSlot();

        static unsafe Clock* Current
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get
            {
                Clock* clock = s_Clock;
                if (clock->owner != *s_ManagerSlot)
                    RefreshScriptClock();
                return clock;
            }
        }

        // Seconds since start-up at the start of the frame (the fixed time inside fixed updates).
        public static unsafe float time
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return Current->time; }
        }

        // Seconds the current frame advanced by (the fixed step inside fixed updates).
        public static unsafe float deltaTime
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return Current->deltaTime; }
        }

        // Seconds since the last level finished loading, on the same clock as time.
        public static unsafe float timeSinceLevelLoad
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return Current->timeSinceLevelLoad; }
        }

        public static unsafe float fixedTime
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return Current->fixedTime; }
        }

        public static unsafe float fixedDeltaTime
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get { return Current->fixedDeltaTime; }
        }
    }
}
