using System;
using QuarnEngine;

// One source image prepared for packing: its pixels, possibly trimmed of
// fully transparent borders, and where the kept block lies in the source.
public class AtlasImage
{
    // A pixel is visible to trimming above this alpha.
    const float kVisibleAlpha = 0.01f;

    Color[] m_Pixels;
    int m_Width, m_Height, m_SourceWidth, m_SourceHeight, m_OffsetX, m_OffsetY;

    // Row-major, Width × Height, rows from the bottom as Texture2D.GetPixels gives them.
    public Color[] Pixels { get { return m_Pixels; } }
    public int Width { get { return m_Width; } }
    public int Height { get { return m_Height; } }
    public int SourceWidth { get { return m_SourceWidth; } }
    public int SourceHeight { get { return m_SourceHeight; } }
    public int OffsetX { get { return m_OffsetX; } }
    public int OffsetY { get { return m_OffsetY; } }

    public AtlasImage(Texture2D source, bool trim, int alignment)
        : this(source.GetPixels(), source.width, source.height, trim, alignment)
    {
    }

    // pixels: width × height, row-major; kept (not copied) when nothing is trimmed.
    // The data tool packs through this one, without textures.
    public AtlasImage(Color[] pixels, int width, int height, bool trim, int alignment)
    {
        m_SourceWidth = width;
        m_SourceHeight = height;
        if (!trim)
        {
            m_Pixels = pixels;
            m_Width = width;
            m_Height = height;
            return;
        }
        int a = System.Math.Max(alignment, 1);
        int x0, x1, y0, y1;
        TrimmedRange(pixels, width, height, true, a, out x0, out x1);
        TrimmedRange(pixels, width, height, false, a, out y0, out y1);
        m_OffsetX = x0;
        m_OffsetY = y0;
        m_Width = x1 - x0 + 1;
        m_Height = y1 - y0 + 1;
        m_Pixels = new Color[m_Width * m_Height];
        for (int y = 0; y < m_Height; y++)
            System.Array.Copy(pixels, (y0 + y) * width + x0, m_Pixels, y * m_Width, m_Width);
    }

    // The first and last column (or row) to keep: one pixel of margin round
    // the visible ones, widened to the alignment. The last one only moves
    // for a visible pixel found after the first, so a single visible pixel
    // keeps everything from its column (row) to the edge.
    static void TrimmedRange(Color[] pixels, int width, int height, bool columns, int a, out int first, out int last)
    {
        int lines = columns ? width : height;
        int along = columns ? height : width;
        int min = -1, max = -1;
        for (int line = 0; line < lines; line++)
        {
            for (int i = 0; i < along; i++)
            {
                int index = columns ? i * width + line : line * width + i;
                if (pixels[index].a <= kVisibleAlpha)
                    continue;
                if (min < 0)
                    min = line;
                else
                {
                    max = line;
                    break;   // the rest of this line cannot change max
                }
            }
        }
        if (max < 0)
            max = lines - 1;
        first = System.Math.Max(min - 1, 0);
        last = System.Math.Min(max + 1, lines - 1);
        first = System.Math.Max(first - first % a, 0);
        int r = (last + 1) % a;
        if (r > 0)
            last = System.Math.Min(last + (a - r), lines - 1);
    }
}

// A node of the packing tree: a leaf (empty or holding one image), or split
// into exactly two children that tile it. Sizes in pixels.
public class AtlasNode
{
    public int x, y, width, height;
    public AtlasNode[] children;
    public AtlasImage image;

    public AtlasNode(int x, int y, int width, int height)
    {
        this.x = x;
        this.y = y;
        this.width = width;
        this.height = height;
    }

    public bool Fits(AtlasImage image, int padX, int padY)
    {
        return width >= image.Width + 2 * padX && height >= image.Height + 2 * padY;
    }

    public bool FitsExactly(AtlasImage image, int padX, int padY)
    {
        return width == image.Width + 2 * padX && height == image.Height + 2 * padY;
    }

    // The leaf the padded image now occupies, or null when it fits nowhere.
    public AtlasNode Insert(AtlasImage image, int padX, int padY)
    {
        if (children != null)
            return children[0].Insert(image, padX, padY) ?? children[1].Insert(image, padX, padY);
        if (this.image != null || !Fits(image, padX, padY))
            return null;
        if (FitsExactly(image, padX, padY))
        {
            this.image = image;
            return this;
        }
        int needW = image.Width + 2 * padX;
        int needH = image.Height + 2 * padY;
        int dw = width - needW;
        int dh = height - needH;
        if (dw < dh)
            children = new AtlasNode[] { new AtlasNode(x, y, width, needH), new AtlasNode(x, y + needH, width, dh) };
        else
            children = new AtlasNode[] { new AtlasNode(x, y, needW, height), new AtlasNode(x + needW, y, dw, height) };
        return children[0].Insert(image, padX, padY);
    }
}

// How the atlas grows after a failed attempt.
public enum AtlasGrowth
{
    Alternate = 0,    // odd attempts double the height, even ones transpose the shape
    Both = 1,
    WidthFirst = 2,
    HeightFirst = 3,
}

// Packs images into one atlas texture, growing it from 32 × 32 until all
// fit or the maximum size is passed. Main thread only.
public class TextureAtlasPacker
{
    public const string PackFailedMessage = "Cannot fit atlas image: ";

    // The atlas's pixels, width × height, row-major from the bottom row.
    public Color[] pixels;
    public AtlasNode root;
    public Texture2D texture;
    public TextureRegion[] regions;
    public int width, height;
    // Replicated edge on each side of an image, in pixels.
    public int paddingX = 2, paddingY = 2;
    public int maxWidth = 1024, maxHeight = 1024;
    public bool measureOnly;
    public bool trimTransparent;
    public int trimAlignment = 1;
    public bool buildWhenFull;
    public AtlasGrowth growth = AtlasGrowth.Alternate;

    public void Reset(int width, int height)
    {
        ResetTree(width, height);
        pixels = new Color[width * height];
    }

    // Measuring needs only the tree: no pixel buffer per attempt.
    void ResetTree(int width, int height)
    {
        this.width = width;
        this.height = height;
        root = new AtlasNode(0, 0, width, height);
    }

    public bool TryInsert(AtlasImage image, int padX, int padY)
    {
        return root.Insert(image, padX, padY) != null;
    }

    // region is a new object either way: the defaults when the image does not fit.
    public bool Insert(AtlasImage image, int padX, int padY, out TextureRegion region)
    {
        region = new TextureRegion();
        AtlasNode node = root.Insert(image, padX, padY);
        if (node == null)
            return false;
        region.rect = new Rect((float)(node.x + padX) / width, (float)(node.y + padY) / height,
                               (float)image.Width / width, (float)image.Height / height);
        region.width = image.Width;
        region.height = image.Height;
        region.sourceWidth = image.SourceWidth;
        region.sourceHeight = image.SourceHeight;
        region.offsetX = image.OffsetX;
        region.offsetY = image.OffsetY;
        CopyPadded(image, node, padX, padY);
        return true;
    }

    // Every pixel of the node's rectangle from the nearest image pixel, so
    // the padding ring repeats the image's edge: rows of the image are
    // copied whole, the ring's columns and rows repeat its edge pixels.
    void CopyPadded(AtlasImage image, AtlasNode node, int padX, int padY)
    {
        Color[] source = image.Pixels;
        int w = image.Width, h = image.Height;
        for (int py = 0; py < node.height; py++)
        {
            int sy = System.Math.Min(System.Math.Max(py - padY, 0), h - 1);
            int sourceRow = sy * w;
            int row = (node.y + py) * width + node.x;
            Color left = source[sourceRow], right = source[sourceRow + w - 1];
            for (int px = 0; px < padX; px++)
                pixels[row + px] = left;
            System.Array.Copy(source, sourceRow, pixels, row + padX, w);
            for (int px = padX + w; px < node.width; px++)
                pixels[row + px] = right;
        }
    }

    public Texture2D CreateTexture()
    {
        Texture2D made = new Texture2D(width, height, TextureFormat.ARGB32, false);
        made.SetPixels(pixels);
        made.Apply(false);
        return made;
    }

    public bool Pack(Texture2D[] textures)
    {
        AtlasImage[] images = new AtlasImage[textures != null ? textures.Length : 0];
        for (int i = 0; i < images.Length; i++)
            images[i] = new AtlasImage(textures[i], trimTransparent, trimAlignment);
        return Pack(images);
    }

    // Pack of prepared images (trimming already done or not wanted). With
    // makeTexture false the pixels and regions are built but no texture:
    // the data tool writes the pixels itself.
    public bool Pack(AtlasImage[] images, bool makeTexture = true)
    {
        texture = null;
        regions = null;
        int w = 32, h = 32;
        int failed = -1;
        for (int attempt = 1; w <= maxWidth && h <= maxHeight; attempt++)
        {
            ResetTree(w, h);
            int stuck = -1;
            for (int i = 0; i < images.Length && stuck < 0; i++)
            {
                if (!TryInsert(images[i], PadX(images[i], w), PadY(images[i], h)))
                    stuck = i;
            }
            if (stuck < 0)
                return Build(images, w, h, makeTexture);
            failed = stuck;
            int nextW, nextH;
            NextSize(attempt, w, h, out nextW, out nextH);
            if (nextW > maxWidth || nextH > maxHeight)
            {
                if (buildWhenFull)
                    return Build(images, w, h, makeTexture);
                break;
            }
            w = nextW;
            h = nextH;
        }
        Debug.LogWarning(PackFailedMessage + failed);
        return false;
    }

    // The data tool's way in: packs images given as RGBA bytes (rows from
    // the bottom, one image after another; sizes holds each one's width and
    // height) with settings paddingX, paddingY, maxWidth, maxHeight,
    // trimTransparent (0 or 1), trimAlignment, buildWhenFull (0 or 1) and
    // growth. Returns { success, width, height, the atlas's RGBA bytes,
    // the regions' rects (4 floats each), their sizes (width, height,
    // sourceWidth, sourceHeight, offsetX, offsetY each) }, or null when
    // nothing was built.
    public static object[] PackBytes(int[] sizes, byte[] bytes, int[] settings)
    {
        TextureAtlasPacker packer = new TextureAtlasPacker();
        packer.paddingX = settings[0];
        packer.paddingY = settings[1];
        packer.maxWidth = settings[2];
        packer.maxHeight = settings[3];
        packer.trimTransparent = settings[4] != 0;
        packer.trimAlignment = settings[5];
        packer.buildWhenFull = settings[6] != 0;
        packer.growth = (AtlasGrowth)settings[7];
        AtlasImage[] images = new AtlasImage[sizes.Length / 2];
        int at = 0;
        for (int i = 0; i < images.Length; i++)
        {
            int w = sizes[2 * i], h = sizes[2 * i + 1];
            Color[] pixels = new Color[w * h];
            for (int p = 0; p < pixels.Length; p++, at += 4)
                pixels[p] = new Color(bytes[at] / 255f, bytes[at + 1] / 255f, bytes[at + 2] / 255f, bytes[at + 3] / 255f);
            images[i] = new AtlasImage(pixels, w, h, packer.trimTransparent, packer.trimAlignment);
        }
        bool success = packer.Pack(images, false);
        if (packer.regions == null)
            return null;
        byte[] atlas = new byte[packer.pixels.Length * 4];
        for (int p = 0; p < packer.pixels.Length; p++)
        {
            Color c = packer.pixels[p];
            atlas[4 * p] = ToByte(c.r);
            atlas[4 * p + 1] = ToByte(c.g);
            atlas[4 * p + 2] = ToByte(c.b);
            atlas[4 * p + 3] = ToByte(c.a);
        }
        float[] rects = new float[4 * images.Length];
        int[] regionSizes = new int[6 * images.Length];
        for (int i = 0; i < images.Length; i++)
        {
            TextureRegion r = packer.regions[i];
            rects[4 * i] = r.rect.x;
            rects[4 * i + 1] = r.rect.y;
            rects[4 * i + 2] = r.rect.width;
            rects[4 * i + 3] = r.rect.height;
            int[] six = { r.width, r.height, r.sourceWidth, r.sourceHeight, r.offsetX, r.offsetY };
            Array.Copy(six, 0, regionSizes, 6 * i, 6);
        }
        return new object[] { success, packer.width, packer.height, atlas, rects, regionSizes };
    }

    // As a texture stores a colour's channel.
    static byte ToByte(float v)
    {
        float clamped = v > 0 ? (v < 1 ? v : 1) : 0;
        return (byte)(clamped * 255 + 0.5f);
    }

    int PadX(AtlasImage image, int atlasWidth)
    {
        return image.Width == atlasWidth ? 0 : paddingX;
    }

    int PadY(AtlasImage image, int atlasHeight)
    {
        return image.Height == atlasHeight ? 0 : paddingY;
    }

    void NextSize(int attempt, int w, int h, out int nextW, out int nextH)
    {
        switch (growth)
        {
            case AtlasGrowth.Both:
                nextW = 2 * w;
                nextH = 2 * h;
                break;
            case AtlasGrowth.WidthFirst:
                nextW = 2 * w;
                nextH = h;
                if (nextW > maxWidth && h < maxHeight)
                {
                    nextW = maxWidth;
                    nextH = 2 * h;
                }
                break;
            case AtlasGrowth.HeightFirst:
                nextH = 2 * h;
                nextW = w;
                if (nextH > maxHeight && w < maxWidth)
                {
                    nextH = maxHeight;
                    nextW = 2 * w;
                }
                break;
            default:
                if (attempt % 2 == 1)
                {
                    nextW = w;
                    nextH = 2 * h;
                }
                else
                {
                    nextW = h;
                    nextH = w;
                }
                break;
        }
    }

    bool Build(AtlasImage[] images, int w, int h, bool makeTexture)
    {
        if (measureOnly)
            return true;
        regions = new TextureRegion[images.Length];
        Reset(w, h);
        int failed = -1;
        for (int i = 0; i < images.Length; i++)
        {
            if (!Insert(images[i], PadX(images[i], w), PadY(images[i], h), out regions[i]))
            {
                failed = i;
                break;
            }
        }
        for (int i = 0; i < regions.Length; i++)
        {
            if (regions[i] == null)
                regions[i] = new TextureRegion();
        }
        if (makeTexture)
        {
            texture = CreateTexture();
            texture.wrapMode = TextureWrapMode.Clamp;
        }
        if (failed < 0)
            return true;
        Debug.LogWarning(PackFailedMessage + failed);
        return false;
    }
}
