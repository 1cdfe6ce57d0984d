using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Yielded from a coroutine: it goes on in the first frame in which the
    // given seconds of game time have passed (0: the next frame).
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds
    {
        internal float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }
}
