using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // A level load in progress. It holds one reference on the engine's
    // operation (m_Ptr), released when the wrapper is collected.
    [StructLayout(LayoutKind.Sequential)]
    public partial class AsyncOperation
    {
        internal IntPtr m_Ptr;

        internal AsyncOperation()
        {
        }

        ~AsyncOperation()
        {
            InternalDestroy();
        }
    }
}
