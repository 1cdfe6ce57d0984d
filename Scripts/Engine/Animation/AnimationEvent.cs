using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // An animation event as a script method may receive it. One handed to an
    // event handler refers to the clip's event only during the call.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationEvent
    {
#pragma warning disable 0169, 0649
        IntPtr m_Ptr;
        int m_OwnsData;
#pragma warning restore 0169, 0649

        ~AnimationEvent()
        {
            if (m_OwnsData != 0)
                Destroy();
        }
    }
}
