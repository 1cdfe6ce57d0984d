using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Four byte channels, r in the lowest byte; laid out as the native ColorRGBA32.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;

        public Color32(byte r, byte g, byte b, byte a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        // Each channel clamped to [0, 1], scaled by 255 and truncated: 0.5 gives 127.
        public static implicit operator Color32(Color c)
        {
            return new Color32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        }

        static byte ToByte(float channel)
        {
            return (byte)(int)(Mathf.Clamp01(channel) * 255.0f);
        }
    }
}
