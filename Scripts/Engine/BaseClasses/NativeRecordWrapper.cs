using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // The base of managed wrappers of native records that are not engine
    // objects. The native side sets the address and clears it when the record
    // goes away; from then on the wrapper equals null.
    [StructLayout(LayoutKind.Sequential)]
    public class NativeRecordWrapper
    {
#pragma warning disable 0649
        internal IntPtr m_Ptr;
#pragma warning restore 0649

        // Whether w != null, without the operator's general case: the GUI
        // asks it of a behaviour's control-ID list twice a pass. The runtime
        // inlines only the shortest methods unless asked, and the pointer
        // type's comparison operator is just too long: it would stay a call.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        internal static unsafe bool IsLive(NativeRecordWrapper w)
        {
            return (object)w != null && w.m_Ptr.ToPointer() != null;
        }

        public override bool Equals(object other)
        {
            return this == (other as NativeRecordWrapper);
        }

        public override int GetHashCode()
        {
            return m_Ptr.GetHashCode();
        }

        public static bool operator ==(NativeRecordWrapper x, NativeRecordWrapper y)
        {
            bool xNull = (object)x == null;
            bool yNull = (object)y == null;
            if (xNull && yNull)
                return true;
            if (xNull)
                return y.m_Ptr == IntPtr.Zero;
            if (yNull)
                return x.m_Ptr == IntPtr.Zero;
            return x.m_Ptr == y.m_Ptr;
        }

        public static bool operator !=(NativeRecordWrapper x, NativeRecordWrapper y)
        {
            return !(x == y);
        }
    }
}
