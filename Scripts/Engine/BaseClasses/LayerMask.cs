using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // A set of layers, one bit each, as scripts store it in their fields.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct LayerMask
    {
#pragma warning disable 0169, 0649
        int m_Mask;
#pragma warning restore 0169, 0649
    }
}
