namespace QuarnEngine
{
    // A two-dimensional texture that scripts fill pixel by pixel; Apply
    // uploads what they wrote.
    public sealed partial class Texture2D : Texture
    {
        // ARGB32 with mip maps.
        public Texture2D(int width, int height)
        {
            Internal_Create(this, width, height, TextureFormat.ARGB32, true);
        }

        public Texture2D(int width, int height, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, format, mipmap);
        }

        // One colour per pixel of mip level 0, width × height of them.
        public void SetPixels(Color[] colors)
        {
            SetPixels(colors, 0);
        }

        public void SetPixels(Color[] colors, int miplevel)
        {
            int w = System.Math.Max(1, width >> miplevel);
            int h = System.Math.Max(1, height >> miplevel);
            SetPixels(0, 0, w, h, colors, miplevel);
        }

        public Color[] GetPixels()
        {
            return GetPixels(0);
        }

        public Color[] GetPixels(int miplevel)
        {
            int w = System.Math.Max(1, width >> miplevel);
            int h = System.Math.Max(1, height >> miplevel);
            return GetPixels(0, 0, w, h, miplevel);
        }

        public void Apply()
        {
            Apply(true, false);
        }

        public void Apply(bool updateMipmaps)
        {
            Apply(updateMipmaps, false);
        }
    }
}
