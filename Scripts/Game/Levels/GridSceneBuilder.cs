using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using QuarnEngine;
using Object = QuarnEngine.Object;

// The piece a grid cell holds. The name gives the corner where the right
// angle of the solid part lies; 2 to 5 rest on their bottom side, 6 to 9
// hang from their top side; the Wide kinds cover two cells of one row.
public enum CellKind
{
    Empty = 0,
    Full = 1,
    TriangleBottomRight = 2,
    TriangleBottomLeft = 3,
    WideBottomRight = 4,
    WideBottomLeft = 5,
    TriangleTopLeft = 6,
    TriangleTopRight = 7,
    WideTopLeft = 8,
    WideTopRight = 9,
}

[Serializable]
public class GridCell
{
    // A CellKind; Empty in a cell that a two-cell piece covers.
    public int kind;
    // Corner-flag bits written by every build.
    public int cornerFlags;
    // For a covered cell, the index of the cell that holds the piece; else -1.
    public int anchor = -1;
    public bool flag;
    // Index into the builder's placedObjects, -1 for none.
    public int value = -1;
    // Picks the tile variants of this cell: 0 to 2147483646.
    public int randomValue;

    public bool IsOccupied()
    {
        return kind != 0;
    }
}

[Serializable]
public class PlacedObject
{
    public GameObject prefab;
    public Color color = new Color(1, 1, 0, 0.2f);
}

// A rectangular grid of cells from which a level's solid ground is made:
// fill and edge meshes and thin box colliders along every exposed side.
// Column x grows to the right, row y downwards from the top; cell (x, y) has
// index x + y * width and covers x..x+1 and height-y-1..height-y in the
// builder's space.
public partial class GridSceneBuilder : MonoBehaviour
{
    // What one build made: a fill chunk (fillMesh) or an edge chunk
    // (edgeMesh), with its object under the container. The builder owns all three.
    [Serializable]
    public class ChunkRecord
    {
        public Mesh fillMesh;
        public Mesh edgeMesh;
        public GameObject chunkObject;
    }

    public const string GridContainerName = Literals.GridContainerName;
    public const string ColliderBoxName = Literals.ColliderBoxName;
    public const string GridColliderRootName = Literals.GridColliderRootName;
    public const string MissingFillTileError = Literals.MissingFillTileError;
    public const string MissingTileErrorPrefix = Literals.MissingTileErrorPrefix;

    public List<PlacedObject> placedObjects = new List<PlacedObject>();
    public GridCell[] cells;
    public TileSet tileSet;
    public GameObject container;
    public GameObject colliderRoot;
    public ChunkRecord[] chunks;
    public bool hideFillLayer;
    public bool hideEdgeLayer;
    public bool collidersDirty;
    public bool parentColliders = true;
    public int width = 1;
    public int height = 1;
    public int selectedIndex = -1;
    public int chunkSize = 5;
    public bool tileErrorLogged;

    // Per kind (bit = 1 << kind): the pieces whose side is full.
    const int kTopFull = (1 << 1) | (1 << 6) | (1 << 7) | (1 << 8) | (1 << 9);
    const int kBottomFull = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4) | (1 << 5);
    const int kLeftFull = (1 << 1) | (1 << 3) | (1 << 5) | (1 << 6) | (1 << 8);
    const int kRightFull = (1 << 1) | (1 << 2) | (1 << 4) | (1 << 7) | (1 << 9);
    const int kPieceKinds = 0x3ff;

    static readonly int[] s_FootprintX = { 0, 0, 0, 0, -1, 1, 0, 0, 1, -1 };

    // ---- whole-grid operations ----

    public void Init(TileSet set, int newWidth, int newHeight)
    {
        tileSet = set;
        width = newWidth;
        height = newHeight;
        cells = FreshCells(width * height);
        DropOutsideSelection();
        DestroyChunks();
        BuildScene();
    }

    // Keeps the grid anchored at its left and bottom edges: rows come and go
    // at the top, columns at the right.
    public void Resize(int newWidth, int newHeight)
    {
        GridCell[] old = cells;
        int oldWidth = width, oldHeight = height;
        width = newWidth;
        height = newHeight;
        cells = FreshCells(width * height);
        int dropTop = Math.Max(oldHeight - newHeight, 0);
        int addTop = Math.Max(newHeight - oldHeight, 0);
        if (old != null && old.Length >= oldWidth * oldHeight)
        {
            for (int y = 0; y < newHeight && y < oldHeight; y++)
            {
                for (int x = 0; x < newWidth && x < oldWidth; x++)
                {
                    GridCell from = old[x + (y + dropTop) * oldWidth];
                    GridCell to = cells[x + (y + addTop) * width];
                    to.flag = from.flag;
                    to.value = from.value;
                    if (from.kind != 0)
                        SetKind(x, y + addTop, from.kind);
                }
            }
        }
        DropOutsideSelection();
        DestroyChunks();
        BuildScene();
        collidersDirty = true;
    }

    // The same seed always gives the same values; a negative one draws one from
    // the engine's generator (seeded by the clock, or by a scripted run's seed).
    public void Reseed(int seed)
    {
        System.Random random = new System.Random(seed >= 0 ? seed : QuarnEngine.Random.Range(0, int.MaxValue));
        if (cells != null)
        {
            for (int i = 0; i < cells.Length; i++)
                cells[i].randomValue = random.Next(2147483647);
        }
        BuildScene();
    }

    public void SetTileSet(TileSet set)
    {
        tileSet = set;
        BuildScene();
    }

    public void DestroyChunks()
    {
        if (chunks != null)
        {
            foreach (ChunkRecord record in chunks)
            {
                if (record == null)
                    continue;
                if (record.fillMesh != null)
                    Object.DestroyImmediate(record.fillMesh);
                if (record.edgeMesh != null)
                    Object.DestroyImmediate(record.edgeMesh);
                if (record.chunkObject != null)
                    Object.DestroyImmediate(record.chunkObject);
            }
        }
        chunks = null;
    }

    static GridCell[] FreshCells(int count)
    {
        GridCell[] made = new GridCell[Math.Max(count, 0)];
        for (int i = 0; i < made.Length; i++)
            made[i] = new GridCell();
        return made;
    }

    // The selection operations rely on -1 or a valid index.
    void DropOutsideSelection()
    {
        if (selectedIndex >= width * height)
            selectedIndex = -1;
    }

    // ---- read access ----

    public Vector2 Size
    {
        get { return new Vector2(width, height); }
    }

    public int Width
    {
        get { return width; }
    }

    public int Height
    {
        get { return height; }
    }

    public int ChunkSize
    {
        get { return chunkSize; }
    }

    public int ChunkRecordCount
    {
        get { return chunks != null ? chunks.Length : 0; }
    }

    public TileSet GetTileSet()
    {
        return tileSet;
    }

    // ---- selection ----

    public void GetSelected(out int x, out int y)
    {
        if (selectedIndex < 0 || width <= 0)
        {
            x = 0;
            y = 0;
            return;
        }
        x = selectedIndex % width;
        y = selectedIndex / width;
    }

    public void SelectAt(float x, float y)
    {
        int cx = Mathf.FloorToInt(x), cy = Mathf.FloorToInt(y);
        if (!Inside(cx, cy))
            return;
        GridCell cell = cells[cx + cy * width];
        selectedIndex = cell.anchor >= 0 ? cell.anchor : cx + cy * width;
    }

    public void SetSelectedKind(int kind)
    {
        if (selectedIndex < 0 || cells[selectedIndex].kind == 0)
            return;
        SetKind(selectedIndex % width, selectedIndex / width, kind);
    }

    public bool TryGetSelectedKind(out int kind)
    {
        kind = (int)CellKind.Full;
        if (selectedIndex < 0 || cells[selectedIndex].kind == 0)
            return false;
        kind = cells[selectedIndex].kind;
        return true;
    }

    // ---- cell edits ----

    public void SetKind(int x, int y, int kind)
    {
        if (!Inside(x, y))
            return;
        ClearCellAtIndex(x + y * width);
        cells[x + y * width].kind = kind;
        PlaceFootprint(x, y);
    }

    public void PaintAt(float x, float y)
    {
        PaintCell(Mathf.FloorToInt(x), Mathf.FloorToInt(y));
    }

    // Fills an empty cell and selects it; an occupied cell is only selected,
    // a covered one selects the cell that holds its piece.
    public void PaintCell(int x, int y)
    {
        if (!Inside(x, y))
            return;
        GridCell cell = cells[x + y * width];
        if (cell.anchor >= 0)
        {
            selectedIndex = cell.anchor;
            return;
        }
        selectedIndex = x + y * width;
        if (cell.kind != 0)
            return;
        cell.kind = (int)CellKind.Full;
        NormalizeCell(x, y);
        NormalizeCell(x - 1, y);
        NormalizeCell(x + 1, y);
        NormalizeCell(x, y + 1);
        NormalizeCell(x, y - 1);
        collidersDirty = true;
    }

    public void ClearAt(float x, float y)
    {
        ClearCell(Mathf.FloorToInt(x), Mathf.FloorToInt(y));
    }

    public void ClearCell(int x, int y)
    {
        if (Inside(x, y))
            ClearCellUnchecked(x, y);
    }

    public void SetCellFlag(int x, int y, bool flag)
    {
        if (Inside(x, y))
            cells[x + y * width].flag = flag;
    }

    public void SetCellValue(int x, int y, int value)
    {
        if (Inside(x, y))
            cells[x + y * width].value = value;
    }

    public void NormalizeSelected()
    {
        if (selectedIndex < 0 || cells[selectedIndex].kind == 0)
            return;
        int x = selectedIndex % width, y = selectedIndex / width;
        NormalizeCell(x, y);
        NormalizeCell(x - 1, y);
        NormalizeCell(x + 1, y);
        NormalizeCell(x, y + 1);
        NormalizeCell(x, y - 1);
    }

    // Anything non-zero that is not a piece becomes Full.
    public void NormalizeCell(int x, int y)
    {
        if (!Inside(x, y))
            return;
        GridCell cell = cells[x + y * width];
        if (cell.kind != 0 && (cell.kind < 2 || cell.kind > 9))
            cell.kind = (int)CellKind.Full;
    }

    public void NormalizeAtIndex(int i)
    {
        NormalizeCell(i % width, i / width);
    }

    public void ClearCellAtIndex(int i)
    {
        ClearCellUnchecked(i % width, i / width);
    }

    // Makes the cells covered by the piece at (x, y) point to it, and
    // normalizes the ring of cells around the footprint.
    public void PlaceFootprint(int x, int y)
    {
        int a = x + y * width;
        Vector2 footprint = GetFootprint(cells[a].kind);
        int dx = (int)footprint.x, dy = (int)footprint.y;
        if (dx == 0 && dy == 0)
            return;
        List<int> ring = new List<int>();
        int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
        for (int j = 0; j <= Math.Abs(dy); j++)
        {
            int yy = y + j * sy;
            for (int i = 0; i <= Math.Abs(dx); i++)
            {
                int xx = x + i * sx;
                AddRing(ring, xx, yy, i, j, dx, dy, sx, sy);
                if ((xx != x || yy != y) && Inside(xx, yy))
                {
                    ClearCellUnchecked(xx, yy);
                    cells[xx + yy * width].anchor = a;
                    cells[xx + yy * width].kind = 0;
                }
            }
        }
        NormalizeRing(ring);
        collidersDirty = true;
    }

    // Removes the piece that occupies (x, y), which must lie inside the grid.
    public void ClearCellUnchecked(int x, int y)
    {
        GridCell cell = cells[x + y * width];
        if (cell.anchor >= 0)
        {
            int a = cell.anchor;
            cell.anchor = -1;
            // A stale anchor (hostile data, or one pointing at itself) must not loop.
            if (a != x + y * width && a < cells.Length && cells[a].anchor < 0)
                ClearCellUnchecked(a % width, a / width);
            cell.anchor = -1;
            cell.kind = 0;
            return;
        }
        if (cell.kind == 0)
            return;
        Vector2 footprint = GetFootprint(cell.kind);
        int dx = (int)footprint.x, dy = (int)footprint.y;
        List<int> ring = new List<int>();
        int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
        for (int j = 0; j <= Math.Abs(dy); j++)
        {
            int yy = y + j * sy;
            for (int i = 0; i <= Math.Abs(dx); i++)
            {
                int xx = x + i * sx;
                AddRing(ring, xx, yy, i, j, dx, dy, sx, sy);
                if (Inside(xx, yy))
                {
                    cells[xx + yy * width].anchor = -1;
                    cells[xx + yy * width].kind = 0;
                }
            }
        }
        NormalizeRing(ring);
        collidersDirty = true;
    }

    static void AddRing(List<int> ring, int xx, int yy, int i, int j, int dx, int dy, int sx, int sy)
    {
        if (i == 0)
        {
            ring.Add(xx - sx);
            ring.Add(yy);
        }
        if (i == Math.Abs(dx))
        {
            ring.Add(xx + sx);
            ring.Add(yy);
        }
        if (j == 0)
        {
            ring.Add(xx);
            ring.Add(yy - sy);
        }
        if (j == Math.Abs(dy))
        {
            ring.Add(xx);
            ring.Add(yy + sy);
        }
    }

    void NormalizeRing(List<int> ring)
    {
        for (int k = 0; k + 1 < ring.Count; k += 2)
            NormalizeCell(ring[k], ring[k + 1]);
    }

    // ---- queries ----

    // The queries below run for every cell of a grid, several times per
    // cell, in each build: the hot ones are inlined and keep few locals,
    // reading a field again rather than holding it, as every local of an
    // inlined body takes a register or a stack slot in its caller.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    bool Inside(int x, int y)
    {
        GridCell[] all = cells;
        int w = width, h = height;
        return (uint)x < (uint)w && (uint)y < (uint)h && all != null && all.Length >= w * h;
    }

    // The cell that holds the piece at (x, y): the anchor cell of a covered
    // cell; null outside the grid.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public GridCell GetCell(int x, int y)
    {
        GridCell[] all = cells;
        int w = width;
        if ((uint)x >= (uint)w || (uint)y >= (uint)height || all == null || all.Length < w * height)
            return null;
        GridCell cell = all[x + y * w];
        return (uint)cell.anchor < (uint)all.Length ? all[cell.anchor] : cell;
    }

    public int GetAnchorIndex(int x, int y)
    {
        if (!Inside(x, y))
            return -1;
        int anchor = cells[x + y * width].anchor;
        return anchor >= 0 && anchor < cells.Length ? anchor : x + y * width;
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public bool IsOccupied(int x, int y)
    {
        GridCell cell = GetCell(x, y);
        return cell != null && cell.kind != 0;
    }

    // The cell a two-cell piece also covers, relative to its anchor.
    public static Vector2 GetFootprint(int kind)
    {
        if (kind < 0 || kind >= s_FootprintX.Length)
            return Vector2.zero;
        return new Vector2(s_FootprintX[kind], 0);
    }

    // The exposure tests are written out in full rather than through small
    // inlined helpers: the runtime's JIT keeps an inlined helper's arguments
    // and result on the stack, which costs more than the tests themselves.
    // Each resolves a cell as GetCell does: its anchor cell when it has one.
    //
    // The public tests are inlined into their callers as well: the player
    // runs every script assembly from code compiled ahead of time, where a
    // call into this assembly goes through a stub and the callee saves and
    // restores all its registers, which costs more than the stack traffic
    // the inlined bodies add to a caller making several tests per cell.
    // (A caller compiled at run time fares the other way round, but the
    // player has none.) The builder's own passes use the inlined bodies.
    const int kTopOpen = kPieceKinds & ~kBottomFull;
    const int kBottomOpen = kPieceKinds & ~kTopFull;
    const int kLeftOpen = kPieceKinds & ~kRightFull;
    const int kRightOpen = kPieceKinds & ~kLeftFull;

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public bool TopExposed(int x, int y)
    {
        return TopExposedInlined(x, y);
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    bool TopExposedInlined(int x, int y)
    {
        GridCell[] all = cells;
        int w = width;
        if (y < 1 || (uint)x >= (uint)w || (uint)y >= (uint)height || all == null || all.Length < w * height)
            return false;
        int i = x + y * w;
        GridCell c = all[i];
        if ((uint)c.anchor < (uint)all.Length)
            c = all[c.anchor];
        int k = c.kind;
        if ((uint)k >= 10u || ((kTopFull >> k) & 1) == 0)
            return false;
        c = all[i - w];
        if ((uint)c.anchor < (uint)all.Length)
            c = all[c.anchor];
        k = c.kind;
        return (uint)k < 10u && ((kTopOpen >> k) & 1) != 0;
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public bool BottomExposed(int x, int y)
    {
        return BottomExposedInlined(x, y);
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    bool BottomExposedInlined(int x, int y)
    {
        GridCell[] all = cells;
        int w = width;
        if (y + 1 >= height || (uint)x >= (uint)w || (uint)y >= (uint)height || all == null || all.Length < w * height)
            return false;
        int i = x + y * w;
        GridCell c = all[i];
        if ((uint)c.anchor < (uint)all.Length)
            c = all[c.anchor];
        int k = c.kind;
        if ((uint)k >= 10u || ((kBottomFull >> k) & 1) == 0)
            return false;
        c = all[i + w];
        if ((uint)c.anchor < (uint)all.Length)
            c = all[c.anchor];
        k = c.kind;
        return (uint)k < 10u && ((kBottomOpen >> k) & 1) != 0;
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public bool LeftExposed(int x, int y)
    {
        return LeftExposedInlined(x, y);
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    bool LeftExposedInlined(int x, int y)
    {
        GridCell[] all = cells;
        int w = width;
        if (x < 1 || (uint)x >= (uint)w || (uint)y >= (uint)height || all == null || all.Length < w * height)
            return false;
        int i = x + y * w;
        GridCell c = all[i];
        if ((uint)c.anchor < (uint)all.Length)
            c = all[c.anchor];
        int k = c.kind;
        if ((uint)k >= 10u || ((kLeftFull >> k) & 1) == 0)
            return false;
        GridCell n = all[i - 1];
        if ((uint)n.anchor < (uint)all.Length)
            n = all[n.anchor];
        k = n.kind;
        return n != c && (uint)k < 10u && ((kLeftOpen >> k) & 1) != 0;
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public bool RightExposed(int x, int y)
    {
        return RightExposedInlined(x, y);
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    bool RightExposedInlined(int x, int y)
    {
        GridCell[] all = cells;
        int w = width;
        if (x + 1 >= w || (uint)x >= (uint)w || (uint)y >= (uint)height || all == null || all.Length < w * height)
            return false;
        int i = x + y * w;
        GridCell c = all[i];
        if ((uint)c.anchor < (uint)all.Length)
            c = all[c.anchor];
        int k = c.kind;
        if ((uint)k >= 10u || ((kRightFull >> k) & 1) == 0)
            return false;
        GridCell n = all[i + 1];
        if ((uint)n.anchor < (uint)all.Length)
            n = all[n.anchor];
        k = n.kind;
        return n != c && (uint)k < 10u && ((kRightOpen >> k) & 1) != 0;
    }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public bool IsBottomSlope(int x, int y)
    {
        GridCell c = GetCell(x, y);
        return c != null && c.kind >= 2 && c.kind <= 5;
    }

    // TopExposed or IsBottomSlope, the piece looked up once; inlined, as the
    // exposure tests are.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public bool HasTopSurface(int x, int y)
    {
        GridCell[] all = cells;
        int w = width;
        if ((uint)x >= (uint)w || (uint)y >= (uint)height || all == null || all.Length < w * height)
            return false;
        int i = x + y * w;
        GridCell c = all[i];
        if ((uint)c.anchor < (uint)all.Length)
            c = all[c.anchor];
        int k = c.kind;
        if ((uint)(k - 2) <= 3u)
            return true;
        if (y < 1 || (uint)k >= 10u || ((kTopFull >> k) & 1) == 0)
            return false;
        c = all[i - w];
        if ((uint)c.anchor < (uint)all.Length)
            c = all[c.anchor];
        k = c.kind;
        return (uint)k < 10u && ((kTopOpen >> k) & 1) != 0;
    }

    // Whether the upper side of (x, y) separates solid from empty, and the
    // boundary's shape: 2 when it only continues to the left, 1 when only to
    // the right, 0 otherwise. A covered cell counts as empty here. A cell
    // outside the grid counts as empty. Inlined, as the exposure tests are.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    public bool GetTopBoundaryShape(int x, int y, out int shape)
    {
        shape = 0;
        GridCell[] all = cells;
        int w = width;
        if ((uint)x >= (uint)w || (uint)y >= (uint)height || all == null || all.Length < w * height)
            return false;
        int i = x + y * w;
        bool s = all[i].kind != 0;
        if ((y >= 1 && OccupiedAt(all, i - w)) == s)
            return false;
        bool left = x >= 1 && OccupiedAt(all, i - 1) == s && (y >= 1 && OccupiedAt(all, i - 1 - w)) != s;
        bool right = x + 1 < w && OccupiedAt(all, i + 1) == s && (y >= 1 && OccupiedAt(all, i + 1 - w)) != s;
        if (left && !right)
            shape = 2;
        else if (right && !left)
            shape = 1;
        return true;
    }

    // IsOccupied of cell i of a grid that has all its cells.
    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    static bool OccupiedAt(GridCell[] all, int i)
    {
        GridCell c = all[i];
        if ((uint)c.anchor < (uint)all.Length)
            c = all[c.anchor];
        return c.kind != 0;
    }

    public void AddCornerFlags(int x, int y, int bits)
    {
        if (Inside(x, y))
            cells[x + y * width].cornerFlags |= bits;
    }

    public int GetCornerFlags(int x, int y)
    {
        return Inside(x, y) ? cells[x + y * width].cornerFlags : 0;
    }

    public bool HasCornerFlag(int x, int y, int bit)
    {
        return Inside(x, y) && (cells[x + y * width].cornerFlags & bit) != 0;
    }

    // Where the tile of key lies for cell (x, y), in grid units with rows
    // growing downwards, and its texture rectangle. The piece has the tile's
    // size against the first Fill tile, sits on the cell's bottom edge and is
    // moved by the tile's offset, its trim and the alignment (fractions of
    // its full size; negative is left and down). A missing tile logs once
    // per build and gives an empty rectangle.
    public void GetTileUv(TileKey key, int x, int y, float alignX, float alignY,
                          out float left, out float right, out float top, out float bottom, out Rect uv)
    {
        int seed = Inside(x, y) ? cells[x + y * width].randomValue : 0;
        TileGeometry[][] table = m_TileGeometry;
        if (table != null && (uint)key < (uint)table.Length)
        {
            TileGeometry[] variants = table[(int)key];
            if (variants.Length > 0)
            {
                int k = seed % variants.Length;
                TileGeometry g = variants[k > 0 ? k : 0];
                if (g.valid)
                {
                    uv = g.uv;
                    g.Place(x, y, alignX, alignY, out left, out right, out top, out bottom);
                    return;
                }
            }
        }
        TileEntry first = tileSet != null ? ChooseTile(TileKey.Fill, 0) : null;
        TextureRegion reference = first != null ? first.region : null;
        left = right = top = bottom = 0;
        uv = new Rect(0, 0, 0, 0);
        if (reference == null)
        {
            if (!tileErrorLogged)
                Debug.LogError(MissingFillTileError);
            tileErrorLogged = true;
            return;
        }
        // One look-up serves the tile set's GetUvRect, GetOffset and
        // GetVariant: the edge passes ask for every piece of a build.
        TileEntry entry = ChooseTile(key, seed);
        TextureRegion region = entry != null ? entry.region : null;
        uv = region != null ? region.rect : new Rect(0, 0, 1, 1);
        Vector2 offset = entry != null ? entry.offset : Vector2.zero;
        if (region == null)
        {
            if (!tileErrorLogged)
                Debug.LogError(MissingTileErrorPrefix + key.ToString());
            tileErrorLogged = true;
            return;
        }
        float sx = (float)region.width / reference.width;
        float sy = (float)region.height / reference.height;
        float fx = (float)region.sourceWidth / reference.width;
        float fy = (float)region.sourceHeight / reference.height;
        left = x;
        right = x + sx;
        top = y + 1 - sy;
        bottom = y + 1;
        Vector2 trim = region.GetSizeRatio();
        offset.x += trim.x * fx;
        offset.y += -trim.y * fy;
        offset.x += alignX * fx;
        offset.y += -alignY * fy;
        left += offset.x;
        right += offset.x;
        top += offset.y;
        bottom += offset.y;
    }

    // What GetTileUv derives from one tile variant: its rectangle, its size
    // and untrimmed size against the reference tile, and its offset with the
    // trim added. Invalid for a variant without a region.
    struct TileGeometry
    {
        public bool valid;
        public Rect uv;
        public float sx, sy, fx, fy, ox, oy;

        // The piece's sides for cell (x, y) at the alignment: the same float
        // steps, in the same order, as GetTileUv takes from the tile itself,
        // so both give the same quads.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void Place(int x, int y, float alignX, float alignY, out float left, out float right, out float top, out float bottom)
        {
            left = x;
            right = x + sx;
            top = y + 1 - sy;
            bottom = y + 1;
            float offsetX = ox, offsetY = oy;
            offsetX += alignX * fx;
            offsetY += -alignY * fy;
            left += offsetX;
            right += offsetX;
            top += offsetY;
            bottom += offsetY;
        }
    }

    // Per key, per variant, while a build runs with a reference tile; null
    // otherwise. A build asks for the tile of every edge piece.
    [NonSerialized]
    TileGeometry[][] m_TileGeometry;

    TileGeometry[][] TileGeometryTable(TileEntry[][] variants)
    {
        TileEntry first = ChooseTile(TileKey.Fill, 0);
        TextureRegion reference = first != null ? first.region : null;
        if (variants == null || reference == null)
            return null;
        TileGeometry[][] table = new TileGeometry[variants.Length][];
        for (int key = 0; key < variants.Length; key++)
        {
            TileGeometry[] row = new TileGeometry[variants[key].Length];
            for (int v = 0; v < row.Length; v++)
            {
                TileEntry entry = variants[key][v];
                TextureRegion region = entry != null ? entry.region : null;
                if (region == null)
                    continue;
                TileGeometry g;
                g.valid = true;
                g.uv = region.rect;
                g.sx = (float)region.width / reference.width;
                g.sy = (float)region.height / reference.height;
                g.fx = (float)region.sourceWidth / reference.width;
                g.fy = (float)region.sourceHeight / reference.height;
                Vector2 offset = entry.offset;
                Vector2 trim = region.GetSizeRatio();
                offset.x += trim.x * g.fx;
                offset.y += -trim.y * g.fy;
                g.ox = offset.x;
                g.oy = offset.y;
                row[v] = g;
            }
            table[key] = row;
        }
        return table;
    }

    // ---- generated objects ----

    public void EnsureContainer()
    {
        if (container != null)
            return;
        container = new GameObject(GridContainerName);
        container.hideFlags = HideFlags.NotEditable;
        container.transform.position = transform.position;
        HelperRoot.Attach(container.transform);
    }

    // A unit box collider at world (x, y, 0) under parent; the caller gives
    // it its size through rotation and local scale.
    public GameObject CreateColliderBox(float x, float y, GameObject parent)
    {
        GameObject box = new GameObject(ColliderBoxName);
        box.hideFlags = HideFlags.NotEditable;
        box.AddComponent("BoxCollider");
        if (parent != null)
            box.transform.parent = parent.transform;
        box.transform.position = new Vector3(x, y, 0);
        return box;
    }

    // Thin boxes (0.1 units) along every exposed side and every slope, in
    // world units from grid coordinates (world y = height - row); the
    // builder's own position is not added.
    public void RebuildColliders()
    {
        GameObject root = new GameObject(GridColliderRootName);
        root.hideFlags = HideFlags.NotEditable;
        // The root goes under the container before it has boxes: moved there
        // afterwards, it would hand every box's pose to the physics again.
        EnsureContainer();
        if (parentColliders)
            root.transform.parent = container.transform;
        int count = cells != null ? Math.Min(cells.Length, width * height) : 0;
        int[] marks = new int[Math.Max(count, 0)];
        if (count == width * height)
        {
            for (int x = 0; x < width; x++)
            {
                for (int y = 0; y < height; y++)
                {
                    if (!IsOccupied(x, y))
                        continue;
                    int run = MarkRun(marks, x, y, 1, 0, 1);
                    if (run > 0)
                        SizeBox(CreateColliderBox(x + 0.05f, height - (y + 0.1f + run * 0.5f), root), 0.1f, run);
                    run = MarkRun(marks, x, y, 2, 0, 1);
                    if (run > 0)
                        SizeBox(CreateColliderBox(x + 1 - 0.05f, height - (y + 0.1f + run * 0.5f), root), 0.1f, run);
                }
            }
            for (int y = 0; y < height; y++)
            {
                for (int x = 0; x < width; x++)
                {
                    if (IsOccupied(x, y))
                    {
                        int run = MarkRun(marks, x, y, 4, 1, 0);
                        if (run > 0)
                            SizeBox(CreateColliderBox(x + run * 0.5f, height - (y + 0.05f), root), run, 0.1f);
                        run = MarkRun(marks, x, y, 8, 1, 0);
                        if (run > 0)
                            SizeBox(CreateColliderBox(x + run * 0.5f, height - (y + 1 + 0.05f), root), run, 0.1f);
                    }
                    AddSlopeBox(root, x, y);
                }
            }
        }
        if (colliderRoot != null)
            Object.DestroyImmediate(colliderRoot);
        colliderRoot = root;
        collidersDirty = false;
    }

    // The length of the run of exposed sides from (x, y) stepping by
    // (stepX, stepY), marking bit in each; 0 when bit was already marked.
    int MarkRun(int[] marks, int x, int y, int bit, int stepX, int stepY)
    {
        if ((marks[x + y * width] & bit) != 0)
            return 0;
        int run = 0;
        while (x < width && y < height && Exposed(bit, x, y))
        {
            marks[x + y * width] |= bit;
            run++;
            x += stepX;
            y += stepY;
        }
        return run;
    }

    bool Exposed(int bit, int x, int y)
    {
        switch (bit)
        {
            case 1: return LeftExposedInlined(x, y);
            case 2: return RightExposedInlined(x, y);
            case 4: return TopExposedInlined(x, y);
            default: return BottomExposedInlined(x, y);
        }
    }

    static void SizeBox(GameObject box, float sx, float sy)
    {
        box.transform.localScale = new Vector3(sx, sy, 1);
    }

    // Slope boxes by kind: centre x offset, angle in degrees and length. The
    // angles stand as given (26.58, not atan 0.5).
    static readonly float[] s_SlopeCentre = { 0, 0, 0.5f, 0.5f, 0, 1, 0.5f, 0.5f, 1, 0 };
    static readonly float[] s_SlopeAngle = { 0, 0, 45, -45, 26.58f, -26.58f, 45, -45, 26.58f, -26.58f };

    void AddSlopeBox(GameObject root, int x, int y)
    {
        int kind = cells[x + y * width].kind;
        if (kind < 2 || kind > 9)
            return;
        float length = (kind == 2 || kind == 3 || kind == 6 || kind == 7) ? Mathf.Sqrt(2) : Mathf.Sqrt(5);
        GameObject box = CreateColliderBox(x + s_SlopeCentre[kind], height - (y + 0.5f), root);
        Transform t = box.transform;
        t.rotation = Quaternion.Euler(0, 0, s_SlopeAngle[kind]);
        t.localScale = new Vector3(length, 0.1f, 1);
        Vector3 position = t.position - t.up * 0.05f;
        float quarter = (float)(Math.PI / 4);
        if (kind == 6)
            position += new Vector3(-Mathf.Cos(quarter) * 0.1f, -(1 - Mathf.Sin(quarter)) * 0.1f, 0);
        else if (kind == 7)
            position += new Vector3(Mathf.Cos(quarter) * 0.1f, -(1 - Mathf.Sin(quarter)) * 0.1f, 0);
        t.position = position;
    }

    // The generated geometry follows the builder.
    void Update()
    {
        if (container != null)
            container.transform.position = transform.position;
    }
}
