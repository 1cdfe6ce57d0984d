using QuarnEngine;

// Turns an image's alpha into two quad meshes that together cover every
// visible pixel: fully opaque regions (drawn without blending) and partly
// transparent ones (drawn with blending). Positions and texture
// coordinates are equal, normalized to the image. Main thread only.
public class AlphaRegionMesher
{
    // The top region of the last build.
    public AlphaRegion root;

    // Shared by every mesher and replaced by new builders at each build: one
    // build finishes before the next starts, and builders a caller keeps
    // stay as they were.
    public static QuadBuilder opaqueBuilder = new QuadBuilder();
    public static QuadBuilder blendedBuilder = new QuadBuilder();

    public void Build(AtlasImage image, out QuadBuilder opaque, out QuadBuilder blended)
    {
        opaqueBuilder = new QuadBuilder();
        blendedBuilder = new QuadBuilder();
        int w = image.Width, h = image.Height;
        root = new AlphaRegion(0, 0, w, h, image.Pixels, w);
        if (w > 0 && h > 0 && image.Pixels != null && image.Pixels.Length >= w * h)
            root.Classify();
        blendedBuilder.ScaleVertices(w, h);
        blendedBuilder.ScaleUVs(w, h);
        opaqueBuilder.ScaleVertices(w, h);
        opaqueBuilder.ScaleUVs(w, h);
        opaque = opaqueBuilder;
        blended = blendedBuilder;
    }
}

// A rectangle of an image, in pixels, split in two while its alpha is mixed.
public class AlphaRegion
{
    public const string RegionTextOpen = "(";
    // Also what separates the two numbers of a Vector2I's text.
    public const string RegionTextSeparator = ",";
    public const string RegionTextClose = ")";

    // Alpha at or below is transparent; at or above, opaque.
    const float kTransparent = 0.01f;
    const float kOpaque = 0.8f;
    // Splits stop at halves of 64 columns or 32 rows.
    const int kMinSplitWidth = 128;
    const int kMinSplitHeight = 64;

    public AlphaRegion[] children;
    // The whole image, row-major, shared by every region.
    public Color[] pixels;
    public int x, y, width, height;
    // The image's row length.
    public int stride;

    public AlphaRegion(int x, int y, int width, int height, Color[] pixels, int stride)
    {
        this.x = x;
        this.y = y;
        this.width = width;
        this.height = height;
        this.pixels = pixels;
        this.stride = stride;
    }

    public override string ToString()
    {
        return RegionTextOpen + x + RegionTextSeparator + y + RegionTextSeparator + width + RegionTextSeparator + height + RegionTextClose;
    }

    float Alpha(int px, int py)
    {
        return pixels[py * stride + px].a;
    }

    // The corners only guess; every pixel is checked before a region is
    // called opaque or empty.
    public void Classify()
    {
        int x1 = x + width - 1, y1 = y + height - 1;
        float average = (Alpha(x, y) + Alpha(x1, y) + Alpha(x1, y1) + Alpha(x, y1)) / 4;
        if (average > kTransparent && average < kOpaque)
        {
            Split();
            return;
        }
        bool opaque = average > kOpaque;
        for (int py = y; py <= y1; py++)
        {
            int row = py * stride;
            for (int px = x; px <= x1; px++)
            {
                float a = pixels[row + px].a;
                if (opaque ? a < kOpaque : a > kTransparent)
                {
                    Split();
                    return;
                }
            }
        }
        if (opaque)
            AddOpaqueQuad();
    }

    public void Split()
    {
        if (width > height && width >= kMinSplitWidth)
        {
            int half = width / 2;
            children = new AlphaRegion[] {
                new AlphaRegion(x, y, half, height, pixels, stride),
                new AlphaRegion(x + half, y, width - half, height, pixels, stride) };
        }
        else if (height >= kMinSplitHeight)
        {
            int half = height / 2;
            children = new AlphaRegion[] {
                new AlphaRegion(x, y, width, half, pixels, stride),
                new AlphaRegion(x, y + half, width, height - half, pixels, stride) };
        }
        else
        {
            AddBlendedQuad();
            return;
        }
        children[0].Classify();
        children[1].Classify();
    }

    public void AddOpaqueQuad()
    {
        AddQuad(AlphaRegionMesher.opaqueBuilder);
    }

    public void AddBlendedQuad()
    {
        AddQuad(AlphaRegionMesher.blendedBuilder);
    }

    void AddQuad(QuadBuilder builder)
    {
        int b = builder.vertices.Count;
        builder.vertices.Add(new Vector3(x, y, 0));
        builder.vertices.Add(new Vector3(x, y + height, 0));
        builder.vertices.Add(new Vector3(x + width, y + height, 0));
        builder.vertices.Add(new Vector3(x + width, y, 0));
        builder.uvs.Add(new Vector2(x, y));
        builder.uvs.Add(new Vector2(x, y + height));
        builder.uvs.Add(new Vector2(x + width, y + height));
        builder.uvs.Add(new Vector2(x + width, y));
        builder.triangles.Add(b);
        builder.triangles.Add(b + 1);
        builder.triangles.Add(b + 2);
        builder.triangles.Add(b + 2);
        builder.triangles.Add(b + 3);
        builder.triangles.Add(b);
    }
}
