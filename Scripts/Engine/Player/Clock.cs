using System;

namespace QuarnEngine
{
    // The wall-clock "now" that the GUI's repeat timing reads. Tests pin it
    // to a set time; the player never does.
    public static class Clock
    {
        static bool s_Pinned;
        static DateTime s_PinnedNow;

        public static DateTime now
        {
            get { return s_Pinned ? s_PinnedNow : DateTime.Now; }
        }

        // Pins now to the given time until Unpin.
        internal static void Pin(DateTime time)
        {
            s_Pinned = true;
            s_PinnedNow = time;
        }

        internal static void Unpin()
        {
            s_Pinned = false;
        }
    }
}
