using System;
using System.Collections.Generic;
using QuarnEngine;
using Object = QuarnEngine.Object;

// The construction: chunked fill meshes and one edge mesh per surface group,
// each under a chunk object below the container.
public partial class GridSceneBuilder
{
    public const string GridChunkNamePrefix = Literals.GridChunkNamePrefix;
    public const string GridChunkNameSeparator = Literals.GridChunkNameSeparator;
    public const string FillLayerChildName = Literals.FillLayerChildName;
    public const string EdgeLayerChildName = Literals.EdgeLayerChildName;
    public const string MissingTileSetError = "Grid has occupied cells but no tile set; nothing is built";
    public const string BadChunkSizeError = "Grid chunk size is below 1; nothing is built: ";

    // The engine's meshes take at most this many vertices; a chunk that
    // collects more is carried on into further records before the limit.
    public const int MaxChunkVertices = 65535;

    // Turns the grid into geometry; the whole-grid operations end with it.
    // Without a tile set for occupied cells, or with a chunk size below 1,
    // it logs one error and leaves the previous build as it stands.
    public void BuildScene()
    {
        if (chunkSize < 1)
        {
            Debug.LogError(BadChunkSizeError + chunkSize);
            return;
        }
        if (tileSet == null && AnyOccupied())
        {
            Debug.LogError(MissingTileSetError);
            return;
        }
        m_Variants = tileSet != null ? tileSet.VariantTable() : null;
        m_TileGeometry = tileSet != null ? TileGeometryTable(m_Variants) : null;
        try
        {
            Build();
        }
        finally
        {
            m_Variants = null;
            m_TileGeometry = null;
            m_PiecesCurrent = false;
        }
    }

    // The tile entries of every key while a build runs (no script can change
    // the tile set in the meantime); null between builds.
    [NonSerialized]
    TileEntry[][] m_Variants;

    TileEntry ChooseTile(TileKey key, int n)
    {
        TileEntry[][] table = m_Variants;
        if (table != null && (uint)key < (uint)table.Length)
            return TileSet.Choose(table[(int)key], n);
        return tileSet.Choose(key, n);
    }

    // The edge passes asked for between builds choose from a table kept from
    // one call to the next (looking through the whole tile set for every tile
    // cost more than the passes themselves). A script may change the tile set
    // between calls, so the table is made again whenever the entries it was
    // made from, each one and its key, in order, are no longer the set's.
    [NonSerialized]
    TileEntry[][] m_KeptVariants;
    [NonSerialized]
    List<TileEntry> m_KeptList;
    [NonSerialized]
    TileEntry[] m_KeptEntries;
    [NonSerialized]
    TileKey[] m_KeptKeys;

    // Null when the set has no entry list: the tiles are then chosen from the set.
    TileEntry[][] KeptVariantTable(TileSet set)
    {
        List<TileEntry> list = set.entries;
        if (list == null)
            return null;
        int count = list.Count;
        bool same = m_KeptVariants != null && ReferenceEquals(list, m_KeptList) && m_KeptEntries.Length == count;
        for (int i = 0; same && i < count; i++)
        {
            TileEntry entry = list[i];
            same = ReferenceEquals(entry, m_KeptEntries[i]) && (entry == null || entry.key == m_KeptKeys[i]);
        }
        if (same)
            return m_KeptVariants;
        m_KeptList = list;
        m_KeptEntries = list.ToArray();
        m_KeptKeys = new TileKey[count];
        for (int i = 0; i < count; i++)
            m_KeptKeys[i] = m_KeptEntries[i] != null ? m_KeptEntries[i].key : TileKey.Top;
        m_KeptVariants = set.VariantTable();
        return m_KeptVariants;
    }

    void Build()
    {
        if (m_Scratch != null)
            m_Scratch.arrays.NextBuild();
        EnsureContainer();
        ComputeCornerFlags();
        m_PiecesCurrent = cells != null && cells.Length >= width * height;
        tileErrorLogged = false;
        FindGroupRanges();
        DestroyChunks();
        List<ChunkRecord> made = m_Made ?? (m_Made = new List<ChunkRecord>());
        made.Clear();
        AddFillChunks(made);
        AddEdgeChunks(made);
        chunks = made.ToArray();
        made.Clear();
    }

    // The records of the build under way, kept between builds: a large
    // grid's list grows through arrays big enough for the collector's large
    // object space, whose growth sets off full collections.
    [NonSerialized]
    List<ChunkRecord> m_Made;

    // Fill chunk names by chunk index and edge chunk names by group number,
    // kept between builds: a large grid's builds would otherwise spend more
    // on making the same names again than on naming its objects.
    [NonSerialized]
    string[] m_FillNames;
    [NonSerialized]
    int m_FillNameColumns;
    [NonSerialized]
    List<string> m_EdgeNames;

    string FillChunkName(int cx, int cy, int columns, int rows)
    {
        if (m_FillNames == null || m_FillNameColumns != columns || m_FillNames.Length != columns * rows)
        {
            m_FillNames = new string[columns * rows];
            m_FillNameColumns = columns;
        }
        int i = cx + cy * columns;
        return m_FillNames[i] ?? (m_FillNames[i] = GridChunkNamePrefix + cx + GridChunkNameSeparator + cy);
    }

    string EdgeChunkName(int g)
    {
        if (m_EdgeNames == null)
            m_EdgeNames = new List<string>();
        while (m_EdgeNames.Count <= g)
            m_EdgeNames.Add(GridChunkNamePrefix + m_EdgeNames.Count);
        return m_EdgeNames[g];
    }

    bool AnyOccupied()
    {
        if (cells == null)
            return false;
        int count = Math.Min(cells.Length, width * height);
        for (int i = 0; i < count; i++)
        {
            if (cells[i] != null && cells[i].kind != 0)
                return true;
        }
        return false;
    }

    void AddFillChunks(List<ChunkRecord> made)
    {
        if (cells == null || cells.Length < width * height || width <= 0 || height <= 0)
            return;
        int size = chunkSize;
        int columns = (width + size - 1) / size, rows = (height + size - 1) / size;
        // ChooseTile and UvRectOf per variant of the Fill tile, looked up
        // once: the fill asks for a rectangle on every occupied cell.
        TileEntry[] fills = m_Variants != null && m_Variants.Length > (int)TileKey.Fill ? m_Variants[(int)TileKey.Fill] : null;
        Rect[] fillRects = null;
        if (fills != null)
        {
            fillRects = new Rect[fills.Length];
            for (int v = 0; v < fills.Length; v++)
                fillRects[v] = TileSet.UvRectOf(fills[v]);
        }
        for (int cy = 0; cy < rows; cy++)
        {
            for (int cx = 0; cx < columns; cx++)
            {
                MeshChunk chunk = ScratchChunk(0);
                int x1 = Math.Min(cx * size + size, width), y1 = Math.Min(cy * size + size, height);
                for (int y = cy * size; y < y1; y++)
                {
                    for (int x = cx * size; x < x1; x++)
                    {
                        GridCell cell = cells[x + y * width];
                        if (cell.kind == 0)
                            continue;
                        Rect r;
                        if (fillRects == null)
                            r = TileSet.UvRectOf(ChooseTile(TileKey.Fill, cell.randomValue));
                        else if (fillRects.Length == 0)
                            r = TileSet.UvRectOf(null);
                        else
                        {
                            int k = cell.randomValue % fillRects.Length;
                            r = fillRects[k > 0 ? k : 0];
                        }
                        AddFillShapes(chunk, x, y, cell.kind, r);
                    }
                }
                if (chunk.TriangleCount > 0)
                    AddRecords(made, chunk, FillChunkName(cx, cy, columns, rows), true);
            }
        }
    }

    // The groups FindGroupRanges found; a grid without all its cells has none.
    void AddEdgeChunks(List<ChunkRecord> made)
    {
        float edgeDepth = tileSet != null ? tileSet.edgeDepth : 0;
        List<int> starts = m_GroupStarts;
        for (int g = 0; g + 1 < starts.Count; g++)
        {
            MeshChunk chunk = ScratchChunk(edgeDepth);
            AddGroupEdgesOnPieces(m_OrderX, m_OrderY, starts[g], starts[g + 1], chunk);
            AddRecords(made, chunk, EdgeChunkName(g), false);
        }
    }

    // The chunk every fill chunk and group of a build is collected in, in
    // turn: its lists keep their room, so a build allocates little more than
    // its meshes' arrays. Meshes copy what they are given.
    [NonSerialized]
    MeshChunk m_Scratch;

    MeshChunk ScratchChunk(float depth)
    {
        if (m_Scratch == null)
        {
            m_Scratch = new MeshChunk();
            m_Scratch.arrays = new MeshArrays();
        }
        m_Scratch.vertices.Clear();
        m_Scratch.uvs.Clear();
        m_Scratch.triangles.Clear();
        m_Scratch.depth = depth;
        return m_Scratch;
    }

    // One record per part of the chunk that the engine's mesh can hold: a
    // single record named as given for every chunk under the limit, else
    // further records named with the part number after a separator. The
    // parts are built straight from the chunk's lists: a copy of a large
    // group's geometry per build would cost more than its meshes.
    void AddRecords(List<ChunkRecord> made, MeshChunk chunk, string name, bool fill)
    {
        if (chunk.TriangleCount == 0)
            return;
        if (chunk.vertices.Count <= MaxChunkVertices)
        {
            made.Add(MakeRecord(chunk.BuildMesh(null), name, fill));
            return;
        }
        List<int> bounds = m_SplitBounds ?? (m_SplitBounds = new List<int>());
        SplitBounds(chunk, MaxChunkVertices, bounds);
        for (int p = 0; p + 3 < bounds.Count; p += 4)
        {
            Mesh mesh = chunk.BuildMesh(bounds[p], bounds[p + 1], bounds[p + 2], bounds[p + 3]);
            made.Add(MakeRecord(mesh, p == 0 ? name : name + GridChunkNameSeparator + p / 4, fill));
        }
    }

    [NonSerialized]
    List<int> m_SplitBounds;

    ChunkRecord MakeRecord(Mesh mesh, string name, bool fill)
    {
        ChunkRecord record = new ChunkRecord();
        if (fill)
            record.fillMesh = mesh;
        else
            record.edgeMesh = mesh;
        GameObject chunkObject = MakeGenerated(name);
        if (!(fill ? hideFillLayer : hideEdgeLayer))
        {
            GameObject layer = MakeGenerated(fill ? FillLayerChildName : EdgeLayerChildName);
            MeshRenderer renderer = layer.AddComponent<MeshRenderer>();
            renderer.sharedMaterial = fill ? tileSet.fillMaterial : tileSet.edgeMaterial;
            layer.AddComponent<MeshFilter>().sharedMesh = mesh;
            layer.transform.parent = chunkObject.transform;
        }
        chunkObject.transform.parent = container.transform;
        record.chunkObject = chunkObject;
        return record;
    }

    static GameObject MakeGenerated(string name)
    {
        GameObject made = new GameObject(name);
        made.hideFlags = HideFlags.NotEditable;
        return made;
    }

    // Cuts the chunk between shapes so that no part holds more than limit
    // vertices; a chunk under the limit comes back as it is.
    public static List<MeshChunk> SplitChunk(MeshChunk chunk, int limit)
    {
        List<MeshChunk> parts = new List<MeshChunk>();
        if (chunk.vertices.Count <= limit)
        {
            parts.Add(chunk);
            return parts;
        }
        List<int> bounds = new List<int>();
        SplitBounds(chunk, limit, bounds);
        for (int p = 0; p + 3 < bounds.Count; p += 4)
            parts.Add(Slice(chunk, bounds[p], bounds[p + 1], bounds[p + 2], bounds[p + 3]));
        return parts;
    }

    // The parts SplitChunk cuts, as four numbers each: first vertex, vertex
    // end, first index, index end (ends exclusive).
    static void SplitBounds(MeshChunk chunk, int limit, List<int> bounds)
    {
        bounds.Clear();
        GeometryList<int> tris = chunk.triangles;
        int startVertex = 0, startIndex = 0, shapeVertex = 0, shapeIndex = 0, highest = -1;
        for (int t = 0; t + 2 < tris.Count; t += 3)
        {
            int lo = Math.Min(tris[t], Math.Min(tris[t + 1], tris[t + 2]));
            int hi = Math.Max(tris[t], Math.Max(tris[t + 1], tris[t + 2]));
            // Shapes share no vertices: a triangle below every earlier index starts a shape.
            if (lo > highest)
            {
                shapeVertex = lo;
                shapeIndex = t;
            }
            if (hi - startVertex + 1 > limit && shapeVertex > startVertex)
            {
                bounds.Add(startVertex);
                bounds.Add(shapeVertex);
                bounds.Add(startIndex);
                bounds.Add(shapeIndex);
                startVertex = shapeVertex;
                startIndex = shapeIndex;
            }
            highest = Math.Max(highest, hi);
        }
        bounds.Add(startVertex);
        bounds.Add(chunk.vertices.Count);
        bounds.Add(startIndex);
        bounds.Add(tris.Count);
    }

    static MeshChunk Slice(MeshChunk chunk, int vertexStart, int vertexEnd, int indexStart, int indexEnd)
    {
        MeshChunk part = new MeshChunk();
        part.depth = chunk.depth;
        part.arrays = chunk.arrays;
        part.vertices = chunk.vertices.GetRange(vertexStart, vertexEnd - vertexStart);
        part.uvs = chunk.uvs.GetRange(vertexStart, vertexEnd - vertexStart);
        part.triangles = new GeometryList<int>();
        for (int i = indexStart; i < indexEnd; i++)
            part.triangles.Add(chunk.triangles[i] - vertexStart);
        return part;
    }

    // The shapes of the piece at (x, y), counter-clockwise; two-cell pieces
    // are drawn whole by their anchor. Every shape is textured as if the
    // tile rectangle covered the unit cell that holds it (a full cell's
    // quad through the rectangle form, which gives the same values).
    void AddFillShapes(MeshChunk chunk, int x, int y, int kind, Rect r)
    {
        float T = height - y, B = height - y - 1, M = height - y - 0.5f;
        switch (kind)
        {
            case 1:
                chunk.AddUprightQuad(x, x + 1, T, B, B, T, r);
                break;
            case 2:
                chunk.AddCellTriangle(r, x, B, x, B, x + 1, B, x + 1, T);
                break;
            case 3:
                chunk.AddCellTriangle(r, x, B, x, T, x, B, x + 1, B);
                break;
            case 4:
                chunk.AddCellTriangle(r, x - 1, B, x - 1, B, x, B, x, M);
                chunk.AddCellQuad(r, x, B, x, M, x, B, x + 1, B, x + 1, T);
                break;
            case 5:
                chunk.AddCellTriangle(r, x + 1, B, x + 1, M, x + 1, B, x + 2, B);
                chunk.AddCellQuad(r, x, B, x, B, x + 1, B, x + 1, M, x, T);
                break;
            case 6:
                chunk.AddCellTriangle(r, x, B, x, T, x, B, x + 1, T);
                break;
            case 7:
                chunk.AddCellTriangle(r, x, B, x, T, x + 1, B, x + 1, T);
                break;
            case 8:
                chunk.AddCellQuad(r, x, B, x, T, x, B, x + 1, M, x + 1, T);
                chunk.AddCellTriangle(r, x + 1, B, x + 1, T, x + 1, M, x + 2, T);
                break;
            case 9:
                chunk.AddCellTriangle(r, x - 1, B, x - 1, T, x, M, x, T);
                chunk.AddCellQuad(r, x, B, x, T, x, M, x + 1, B, x + 1, T);
                break;
        }
    }
}
