using System;
using System.Collections.Generic;
using QuarnEngine;

// Which piece of a grid-built scene a tile serves.
public enum TileKey
{
    Top = 0,
    TopLeftEnd = 1,
    TopRightEnd = 2,
    Fill = 3,
    Bottom = 4,
    BottomLeftEnd = 5,
    BottomRightEnd = 6,
    Left = 7,
    Right = 8,
}

// One region of a tile set's atlas and the piece it serves.
[Serializable]
public class TileEntry
{
    public TextureRegion region = new TextureRegion();
    [SerializeField]
    TileKey m_Key = TileKey.Top;
    // Displacement of the tile in cells.
    public Vector2 offset = Vector2.zero;

    public TileKey key
    {
        get { return m_Key; }
        set { m_Key = value; }
    }
}

// How a grid-built scene textures its pieces: one atlas, the fill and edge
// materials, and the tiles. Several entries of one key are its variants; a
// cell picks one with its own random number so repeated tiles differ.
public class TileSet : ScriptableObject
{
    public Texture atlas;
    public Material fillMaterial;
    public Material edgeMaterial;
    public List<TileEntry> entries = new List<TileEntry>();
    // z of the edge geometry.
    public float edgeDepth = -0.01f;
    // Settings of whatever assembles tile sets; the game does not read them.
    public int padding = 4;
    public int maxAtlasSize = 1024;

    static readonly Rect s_WholeTexture = new Rect(0, 0, 1, 1);

    // The entry of key picked by n: the (n mod count)-th entry of that key in
    // list order, the first for a negative n with a remainder; null when the
    // key has no entry.
    internal TileEntry Choose(TileKey key, int n)
    {
        if (entries == null)
            return null;
        int count = 0;
        for (int i = 0; i < entries.Count; i++)
        {
            if (entries[i] != null && entries[i].key == key)
                count++;
        }
        if (count == 0)
            return null;
        int k = n % count;
        for (int i = 0; i < entries.Count; i++)
        {
            TileEntry entry = entries[i];
            if (entry == null || entry.key != key)
                continue;
            if (k <= 0)
                return entry;
            k--;
        }
        return null;
    }

    // The entries of every key (indexed by its value), in list order: what
    // Choose picks among, for a caller that chooses many times while the
    // list stays as it is.
    internal TileEntry[][] VariantTable()
    {
        TileEntry[][] table = new TileEntry[(int)TileKey.Right + 1][];
        List<TileEntry> found = new List<TileEntry>();
        for (int k = 0; k < table.Length; k++)
        {
            found.Clear();
            for (int i = 0; entries != null && i < entries.Count; i++)
            {
                TileEntry entry = entries[i];
                if (entry != null && (int)entry.key == k)
                    found.Add(entry);
            }
            table[k] = found.ToArray();
        }
        return table;
    }

    // Choose over one key's row of the table.
    internal static TileEntry Choose(TileEntry[] variants, int n)
    {
        if (variants.Length == 0)
            return null;
        int k = n % variants.Length;
        return variants[k > 0 ? k : 0];
    }

    public TextureRegion GetVariant(TileKey key, int n)
    {
        TileEntry entry = Choose(key, n);
        return entry != null ? entry.region : null;
    }

    // Texture units from 0 to 1; the whole texture when the key has no tile.
    public Rect GetUvRect(TileKey key, int n)
    {
        return UvRectOf(Choose(key, n));
    }

    // The texture rectangle of a chosen entry: the whole texture for none.
    internal static Rect UvRectOf(TileEntry entry)
    {
        if (entry == null || entry.region == null)
            return s_WholeTexture;
        return entry.region.rect;
    }

    public Vector2 GetOffset(TileKey key, int n)
    {
        TileEntry entry = Choose(key, n);
        return entry != null ? entry.offset : Vector2.zero;
    }

    // The trim offset as a fraction of the untrimmed size.
    public Vector2 GetVariantSizeRatio(TileKey key, int n)
    {
        TileEntry entry = Choose(key, n);
        if (entry == null || entry.region == null)
            return Vector2.zero;
        return entry.region.GetSizeRatio();
    }

    // The texture rectangle in atlas pixels, y counted from the top edge.
    // Needs the atlas; without one it logs and answers the empty rectangle.
    public Rect GetPixelRect(TileKey key, int n)
    {
        if (atlas == null)
        {
            Debug.LogError(MissingAtlasError + name);
            return new Rect(0, 0, 0, 0);
        }
        Rect uv = GetUvRect(key, n);
        float w = atlas.width;
        float h = atlas.height;
        return new Rect(uv.x * w, h - uv.y * h - uv.height * h, uv.width * w, uv.height * h);
    }

    public const string MissingAtlasError = "Tile set has no atlas to measure pixels in: ";
}
