using System;
using System.Collections.Generic;
using QuarnEngine;

// The managed half of the grid model benchmark: a seeded grid, half full
// with every kind, and the same work done by the builder and inline over
// plain arrays: the cell queries, the surface groups, and the edge quads.
public static class GridModelBench
{
    static GridSceneBuilder s_Grid;
    static int s_Width, s_Height;
    // Per cell: the kind of the piece it resolves to, and the index of the cell holding it.
    static int[] s_Kinds = new int[0];
    static int[] s_Anchors = new int[0];
    static List<List<int>> s_Groups = new List<List<int>>();
    static Vector3[] s_Corners = new Vector3[0];
    static Rect[] s_Rects = new Rect[0];

    const int kTopFull = (1 << 1) | (1 << 6) | (1 << 7) | (1 << 8) | (1 << 9);
    const int kBottomFull = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4) | (1 << 5);
    const int kLeftFull = (1 << 1) | (1 << 3) | (1 << 5) | (1 << 6) | (1 << 8);
    const int kRightFull = (1 << 1) | (1 << 2) | (1 << 4) | (1 << 7) | (1 << 9);

    static TileSet Tiles()
    {
        TileSet set = new TileSet();
        for (int k = 0; k <= 8; k++)
        {
            for (int v = 0; v < 2; v++)
            {
                TileEntry entry = new TileEntry();
                entry.key = (TileKey)k;
                entry.region.rect = new Rect(k * 0.1f, v * 0.5f, 0.1f, 0.1f);
                entry.region.width = entry.region.sourceWidth = 16;
                entry.region.height = entry.region.sourceHeight = 16;
                set.entries.Add(entry);
            }
        }
        return set;
    }

    // The benchmark registers the builder's and the tile set's scripts first.
    public static void Make(int width, int height)
    {
        Clear();
        s_Width = width;
        s_Height = height;
        s_Grid = new GameObject("Grid").AddComponent<GridSceneBuilder>();
        s_Grid.Init(Tiles(), width, height);
        System.Random random = new System.Random(58);
        for (int y = 0; y < height; y++)
        {
            for (int x = 0; x < width; x++)
            {
                if (random.Next(2) == 0)
                    s_Grid.SetKind(x, y, 1 + random.Next(9));
            }
        }
        s_Grid.Reseed(58);
        s_Kinds = new int[width * height];
        s_Anchors = new int[width * height];
        for (int i = 0; i < s_Kinds.Length; i++)
        {
            s_Anchors[i] = s_Grid.GetAnchorIndex(i % width, i / width);
            s_Kinds[i] = s_Grid.cells[s_Anchors[i]].kind;
        }
        s_Grid.ComputeCornerFlags();
        s_Groups = s_Grid.FindSurfaceGroups();
        MeshChunk chunk = new MeshChunk();
        foreach (List<int> group in s_Groups)
            s_Grid.AddGroupEdges(group, chunk);
        s_Corners = chunk.vertices.ToArray();
        s_Rects = new Rect[s_Corners.Length / 4];
        for (int q = 0; q < s_Rects.Length; q++)
        {
            Vector2 a = chunk.uvs[4 * q], c = chunk.uvs[4 * q + 2];
            s_Rects[q] = new Rect(a.x, c.y, c.x - a.x, a.y - c.y);
        }
    }

    public static void Clear()
    {
        if (s_Grid != null)
        {
            s_Grid.DestroyChunks();
            if (s_Grid.container != null)
                DestroyNow(s_Grid.container);
            DestroyNow(s_Grid.gameObject);
        }
        s_Grid = null;
    }

    static void DestroyNow(QuarnEngine.Object o)
    {
        QuarnEngine.Object.DestroyImmediate(o);
    }

    // GetCell, the four exposure tests, HasTopSurface and GetTopBoundaryShape on every cell.
    public static int Queries()
    {
        GridSceneBuilder grid = s_Grid;
        int count = 0;
        for (int y = 0; y < s_Height; y++)
        {
            for (int x = 0; x < s_Width; x++)
            {
                GridCell cell = grid.GetCell(x, y);
                count += cell.kind;
                if (grid.TopExposed(x, y)) count++;
                if (grid.BottomExposed(x, y)) count++;
                if (grid.LeftExposed(x, y)) count++;
                if (grid.RightExposed(x, y)) count++;
                if (grid.HasTopSurface(x, y)) count++;
                int shape;
                if (grid.GetTopBoundaryShape(x, y, out shape)) count += 1 + shape;
            }
        }
        return count;
    }

    static bool Has(int kinds, int kind)
    {
        return (kinds & (1 << kind)) != 0;
    }

    static bool Occupied(int x, int y)
    {
        return x >= 0 && y >= 0 && x < s_Width && y < s_Height && s_Kinds[x + y * s_Width] != 0;
    }

    // The same tests inline over the arrays of resolved kinds.
    public static int QueriesInline()
    {
        int[] kinds = s_Kinds, anchors = s_Anchors;
        int w = s_Width, h = s_Height;
        GridCell[] cells = s_Grid.cells;
        int count = 0;
        for (int y = 0; y < h; y++)
        {
            for (int x = 0; x < w; x++)
            {
                int i = x + y * w;
                int k = kinds[i];
                count += k;
                bool top = y > 0 && Has(kTopFull, k) && !Has(kBottomFull, kinds[i - w]);
                if (top) count++;
                if (y + 1 < h && Has(kBottomFull, k) && !Has(kTopFull, kinds[i + w])) count++;
                if (x > 0 && Has(kLeftFull, k) && anchors[i - 1] != anchors[i] && !Has(kRightFull, kinds[i - 1])) count++;
                if (x + 1 < w && Has(kRightFull, k) && anchors[i + 1] != anchors[i] && !Has(kLeftFull, kinds[i + 1])) count++;
                if (top || (k >= 2 && k <= 5)) count++;
                bool s = cells[i].kind != 0;
                if (Occupied(x, y - 1) != s)
                {
                    bool left = Occupied(x - 1, y) == s && Occupied(x - 1, y - 1) != s;
                    bool right = Occupied(x + 1, y) == s && Occupied(x + 1, y - 1) != s;
                    count += 1 + (left && !right ? 2 : right && !left ? 1 : 0);
                }
            }
        }
        return count;
    }

    // What every per-cell query pays at the least: each cell's record read
    // once, in row order (its kind and anchor), with no test on it. Its time
    // per cell across grid sizes shows what reaching the records alone costs
    // once they outgrow the core's own cache.
    public static int CellReads()
    {
        GridCell[] cells = s_Grid.cells;
        int count = 0;
        for (int i = 0; i < cells.Length; i++)
        {
            GridCell cell = cells[i];
            count += cell.kind + cell.anchor;
        }
        return count;
    }

    public static int Groups()
    {
        return s_Grid.FindSurfaceGroups().Count;
    }

    static readonly int[] s_DX = { 0, 1, 1, 1, 0, -1, -1, -1 };
    static readonly int[] s_DY = { 1, 1, 0, -1, -1, -1, 0, 1 };

    // A FIFO flood fill in the same neighbour order, with repeats.
    public static int GroupsInline()
    {
        int w = s_Width, h = s_Height;
        int[] kinds = s_Kinds;
        int[] visits = new int[w * h];
        List<List<int>> groups = new List<List<int>>();
        Queue<int> queue = new Queue<int>();
        for (int start = 0; start < w * h; start++)
        {
            if (visits[start] != 0 || kinds[start] == 0)
                continue;
            List<int> group = new List<int>();
            queue.Enqueue(start);
            while (queue.Count > 0)
            {
                int i = queue.Dequeue();
                if (visits[i] != 0)
                    continue;
                visits[i] = 1;
                group.Add(i);
                int x = i % w, y = i / w;
                for (int k = 0; k < 8; k++)
                {
                    int nx = x + s_DX[k], ny = y + s_DY[k];
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && kinds[nx + ny * w] != 0)
                        queue.Enqueue(nx + ny * w);
                }
            }
            groups.Add(group);
        }
        return groups.Count;
    }

    // Corner flags and the edge passes of every group.
    public static int Edges()
    {
        s_Grid.ComputeCornerFlags();
        MeshChunk chunk = new MeshChunk();
        foreach (List<int> group in s_Groups)
            s_Grid.AddGroupEdges(group, chunk);
        return chunk.TriangleCount;
    }

    // The same quads, precomputed, added with AddQuad.
    public static int EdgesBaseline()
    {
        MeshChunk chunk = new MeshChunk();
        Vector3[] c = s_Corners;
        for (int q = 0; q < s_Rects.Length; q++)
            chunk.AddQuad(c[4 * q], c[4 * q + 1], c[4 * q + 2], c[4 * q + 3], s_Rects[q]);
        return chunk.TriangleCount;
    }

    public static long AllocatedBytes()
    {
        return GC.GetAllocatedBytesForCurrentThread();
    }
}
