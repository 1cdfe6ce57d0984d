using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // A screen mode: size in pixels and refresh rate in hertz (0 when the
    // display does not say).
    [StructLayout(LayoutKind.Sequential)]
    public struct Resolution
    {
        int m_Width;
        int m_Height;
        int m_RefreshRate;

        public int width { get { return m_Width; } set { m_Width = value; } }
        public int height { get { return m_Height; } set { m_Height = value; } }
        public int refreshRate { get { return m_RefreshRate; } set { m_RefreshRate = value; } }

        public override string ToString()
        {
            return m_Width + " x " + m_Height + " @ " + m_RefreshRate + "Hz";
        }
    }
}
