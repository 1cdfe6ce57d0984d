using QuarnEngine;

// Resamples a texture by a factor: bilinear when enlarging, an average of
// bilinear samples when shrinking. Main thread only.
public static class TextureScaler
{
    public const string ScaleTooSmallWidthMessage = "Scaled width under 1 px at ";
    public const string ScaleTooSmallHeightMessage = "Scaled height under 1 px at ";
    public const string ScaleTooSmallJoin = " for: ";

    // A new texture (ARGB32 with mip maps). Samples sit at the destination
    // pixels' corners, not their centres. A factor that leaves less than one
    // pixel logs an error and, like a factor within 0.001 of 1, gives an
    // unscaled copy.
    public static Texture2D Scale(Texture2D source, float scale)
    {
        int w = source.width, h = source.height;
        int newW = Mathf.FloorToInt(w * scale);
        int newH = Mathf.FloorToInt(h * scale);
        if (newW < 1)
            Debug.LogError(ScaleTooSmallWidthMessage + scale + ScaleTooSmallJoin + source.name);
        if (newH < 1)
            Debug.LogError(ScaleTooSmallHeightMessage + scale + ScaleTooSmallJoin + source.name);
        if (newW < 1 || newH < 1 || (scale >= 0.999f && scale <= 1.001f))
            return Filled(w, h, source.GetPixels());

        return Filled(newW, newH, Resample(source, newW, newH, scale));
    }

    // The scaled pixels before they are stored as bytes, newW × newH.
    internal static Color[] Resample(Texture2D source, int newW, int newH, float scale)
    {
        int w = source.width, h = source.height;
        float stepU = ((float)w / newW) / w;
        float stepV = ((float)h / newH) / h;
        Color[] output = new Color[newW * newH];
        if (scale > 1.001f)
        {
            float v = 0;
            for (int y = 0; y < newH; y++, v += stepV)
            {
                float u = 0;
                for (int x = 0; x < newW; x++, u += stepU)
                    output[y * newW + x] = source.GetPixelBilinear(u, v);
            }
        }
        else
        {
            int kx = Mathf.CeilToInt((float)w / newW);
            int ky = Mathf.CeilToInt((float)h / newH);
            float count = kx * ky;
            float v = 0;
            for (int y = 0; y < newH; y++, v += stepV)
            {
                float u = 0;
                for (int x = 0; x < newW; x++, u += stepU)
                {
                    Color sum = new Color(0, 0, 0, 0);
                    for (int j = 0; j < ky; j++)
                    {
                        for (int i = 0; i < kx; i++)
                            sum += source.GetPixelBilinear(u + (float)i / w, v + (float)j / h);
                    }
                    output[y * newW + x] = sum / count;
                }
            }
        }
        return output;
    }

    static Texture2D Filled(int width, int height, Color[] colors)
    {
        Texture2D made = new Texture2D(width, height);
        made.SetPixels(colors);
        made.Apply(true);
        return made;
    }
}
