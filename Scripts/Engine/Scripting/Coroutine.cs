using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // A running coroutine, as StartCoroutine answers it. Yield it from another
    // coroutine to wait until it has finished; only one coroutine can wait
    // for it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Coroutine
    {
        // The engine's record of the coroutine; it lives at least as long as
        // this object.
#pragma warning disable 0649
        internal IntPtr m_Ptr;
#pragma warning restore 0649

        // Only the engine makes them.
        Coroutine()
        {
        }

        ~Coroutine()
        {
            ReleaseCoroutine();
        }
    }
}
