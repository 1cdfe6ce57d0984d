using System;
using QuarnEngine;

// The managed half of the sprite tools benchmark: packing 100 images of
// mixed sizes beside a plain loop copying the same pixels into an array of
// the atlas's size, and sorting a mesh's triangles beside sorting their
// depths alone.
public static class SpriteToolsBench
{
    static AtlasImage[] s_Images;
    static int s_AtlasWidth, s_AtlasHeight;
    static Mesh s_Mesh;
    static int[] s_Shuffled;
    static float[] s_Depths;

    // count images from 8 x 8 to 64 x 60, the same ones every run.
    public static void MakeImages(int count)
    {
        System.Random random = new System.Random(53);
        s_Images = new AtlasImage[count];
        for (int i = 0; i < count; i++)
        {
            int w = 8 + random.Next(57), h = 8 + random.Next(53);
            Color[] pixels = new Color[w * h];
            for (int p = 0; p < pixels.Length; p++)
                pixels[p] = new Color(p % 7 / 7f, i / 100f, 0.5f, 1);
            s_Images[i] = new AtlasImage(pixels, w, h, false, 1);
        }
        TextureAtlasPacker measure = new TextureAtlasPacker();
        measure.measureOnly = true;
        measure.Pack(s_Images);
        s_AtlasWidth = measure.width;
        s_AtlasHeight = measure.height;
    }

    public static bool Pack()
    {
        return new TextureAtlasPacker().Pack(s_Images, false);
    }

    // The baseline: the same pixels row by row into a new atlas-sized
    // array, on shelves, with no search and no padding.
    public static int CopyPixels()
    {
        Color[] atlas = new Color[s_AtlasWidth * s_AtlasHeight];
        int x = 0, y = 0, shelf = 0;
        foreach (AtlasImage image in s_Images)
        {
            if (x + image.Width > s_AtlasWidth)
            {
                x = 0;
                y += shelf;
                shelf = 0;
            }
            int rows = Math.Min(image.Height, s_AtlasHeight - y);
            for (int row = 0; row < rows; row++)
                Array.Copy(image.Pixels, row * image.Width, atlas, (y + row) * s_AtlasWidth + x, image.Width);
            x += image.Width;
            shelf = Math.Max(shelf, image.Height);
        }
        return atlas.Length;
    }

    // A mesh of count triangles at random depths, in random order.
    public static void MakeMesh(int count)
    {
        System.Random random = new System.Random(7);
        Vector3[] vertices = new Vector3[count * 3];
        s_Shuffled = new int[count * 3];
        s_Depths = new float[count];
        for (int i = 0; i < count * 3; i++)
        {
            vertices[i] = new Vector3((float)random.NextDouble(), (float)random.NextDouble(), (float)random.NextDouble() * 100);
            s_Shuffled[i] = i;
        }
        for (int k = 0; k < count; k++)
            s_Depths[k] = (vertices[3 * k].z + vertices[3 * k + 1].z + vertices[3 * k + 2].z) / 3;
        s_Mesh = new Mesh();
        s_Mesh.vertices = vertices;
        ShuffleMesh();
    }

    public static void ShuffleMesh()
    {
        s_Mesh.triangles = s_Shuffled;
    }

    public static void SortTriangles()
    {
        PolygonSorter.SortTriangles(s_Mesh, 2, true);
    }

    // The baseline: a copy of the depths, sorted by the class library.
    public static int SortDepths()
    {
        float[] depths = (float[])s_Depths.Clone();
        Array.Sort(depths);
        return depths.Length;
    }
}
