using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // A level load in progress. It holds one reference on the engine's
    // operation (m_Ptr), released when the wrapper is collected.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AsyncOperation
    {
        internal IntPtr m_Ptr;

        AsyncOperation()
        {
        }

        ~AsyncOperation()
        {
            InternalDestroy();
        }
    }
}
