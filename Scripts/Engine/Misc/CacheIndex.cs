using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // One folder of the download cache: its name, the bytes it takes and
    // when it expires (seconds since 1970).
    [StructLayout(LayoutKind.Sequential)]
    public struct CacheIndex
    {
        public string name;
        public int bytesUsed;
        public int expires;
    }
}
