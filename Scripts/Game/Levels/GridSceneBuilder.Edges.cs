using System.Collections.Generic;
using QuarnEngine;

// The outline of the solid regions: corner flags on the end points of top
// surfaces and undersides, the 8-connected surface groups, and the edge
// pieces of one group (strips along exposed sides, caps where a surface ends).
public partial class GridSceneBuilder
{
    // Corner-flag bits.
    public const int TopSurfaceLeft = 1;
    public const int TopSurfaceRight = 2;
    public const int UndersideRight = 4;
    public const int UndersideLeft = 8;

    // Clears every cell's flags, then marks where each top surface and
    // underside segment ends.
    public void ComputeCornerFlags()
    {
        if (cells == null || cells.Length < width * height)
            return;
        ReadPieces();
        ComputeCornerFlagsOnPieces();
    }

    // The 8-connected regions of non-empty cells, in the order a scan of
    // the rows from the top meets them; each a list of cell indices.
    public List<List<int>> FindSurfaceGroups()
    {
        return FindSurfaceGroups(null);
    }

    // The same, reusing the lists of reuse (emptied) for the groups, in
    // order, before making new ones.
    List<List<int>> FindSurfaceGroups(List<List<int>> reuse)
    {
        List<List<int>> groups = new List<List<int>>();
        if (!FindGroupRanges())
            return groups;
        int[] order = m_Order;
        List<int> starts = m_GroupStarts;
        for (int g = 0; g + 1 < starts.Count; g++)
        {
            List<int> group = reuse != null && g < reuse.Count ? reuse[g] : new List<int>();
            group.Clear();
            for (int k = starts[g]; k < starts[g + 1]; k++)
                group.Add(order[k]);
            groups.Add(group);
        }
        return groups;
    }

    // Every group's cells one after another in m_Order (with their columns
    // and rows in m_OrderX and m_OrderY), group g from m_GroupStarts[g] up
    // to m_GroupStarts[g + 1]; false, with nothing found, on a grid without
    // all its cells. A build takes its groups from here: lists of their own
    // would cost a call per cell to fill and again to read, more than the
    // walk itself. The arrays are kept between calls: a grid's arrays are
    // large enough to be slow to allocate anew every build.
    bool FindGroupRanges()
    {
        if (m_GroupStarts == null)
            m_GroupStarts = new List<int>();
        m_GroupStarts.Clear();
        if (cells == null || cells.Length < width * height)
            return false;
        int count = width * height;
        if (m_Order == null || m_Order.Length != count)
        {
            m_Order = new int[count];
            m_OrderX = new int[count];
            m_OrderY = new int[count];
        }
        // Every occupied cell is open until a walk takes it.
        bool[] open = Occupancy(ref m_Open);
        int at = 0;
        for (int i = 0; i < count; i++)
        {
            if (open[i])
            {
                m_GroupStarts.Add(at);
                at = Walk(open, i, m_Order, m_OrderX, m_OrderY, at);
            }
        }
        m_GroupStarts.Add(at);
        return true;
    }

    [System.NonSerialized]
    int[] m_Order;
    [System.NonSerialized]
    int[] m_OrderX;
    [System.NonSerialized]
    int[] m_OrderY;
    [System.NonSerialized]
    List<int> m_GroupStarts;
    [System.NonSerialized]
    bool[] m_Open;

    // IsOccupied of every cell of a grid that has all its cells, in kept
    // (an array reused when it has the grid's size). A walk over a group
    // asks it eight times per cell, each through the cell's anchor.
    bool[] Occupancy(ref bool[] kept)
    {
        GridCell[] all = cells;
        int count = width * height;
        if (kept == null || kept.Length != count)
            kept = new bool[count];
        bool[] occupied = kept;
        if (m_PiecesCurrent)
        {
            int[] kindOf = m_KindOf;
            for (int i = 0; i < count; i++)
                occupied[i] = kindOf[i] != 0;
            return occupied;
        }
        for (int i = 0; i < count; i++)
            occupied[i] = OccupiedAt(all, i);
        return occupied;
    }

    // Collects the group that (x, y) belongs to, marking its cells in
    // visits; false (group null) when (x, y) is empty or outside, or
    // already marked.
    public bool CollectSurfaceGroup(int[] visits, int x, int y, out List<int> group)
    {
        group = null;
        if (!IsOccupied(x, y))
            return false;
        int start = x + y * width;
        if (visits[start] != 0)
            return false;
        int count = width * height;
        int[] order = new int[count], xs = new int[count], ys = new int[count];
        bool[] open = null;
        Occupancy(ref open);
        for (int i = 0; i < count; i++)
            open[i] = open[i] && visits[i] == 0;
        int end = Walk(open, start, order, xs, ys, 0);
        group = new List<int>(end);
        for (int k = 0; k < end; k++)
        {
            group.Add(order[k]);
            visits[order[k]]++;
        }
        return true;
    }

    // A breadth-first walk from start (open) that closes each open cell as
    // it queues it, writing the group's cells into order from place at on,
    // with their columns and rows, and answers the place after the last.
    // The order in which cells are first taken out is that of a walk that
    // queues every occupied neighbour and skips those already taken when it
    // takes them out. Cells leave the queue in the order they entered, so
    // the queue is the group; each cell of the grid is queued once, so
    // arrays of the grid's size hold every group.
    int Walk(bool[] open, int start, int[] order, int[] xs, int[] ys, int at)
    {
        int w = width, h = height;
        int[] q = order;
        int head = at, tail = at;
        // Each cell's column and row go in with it, so none is divided out.
        q[tail] = start;
        xs[tail] = start % w;
        ys[tail] = start / w;
        tail++;
        open[start] = false;
        while (head < tail)
        {
            int i = q[head], cx = xs[head], cy = ys[head];
            head++;
            // The neighbours in the order (0, 1), (1, 1), (1, 0), (1, -1),
            // (0, -1), (-1, -1), (-1, 0), (-1, 1).
            bool up = cy >= 1, down = cy + 1 < h, left = cx >= 1, right = cx + 1 < w;
            int j;
            if (down && open[j = i + w])
            {
                open[j] = false;
                q[tail] = j;
                xs[tail] = cx;
                ys[tail++] = cy + 1;
            }
            if (down && right && open[j = i + w + 1])
            {
                open[j] = false;
                q[tail] = j;
                xs[tail] = cx + 1;
                ys[tail++] = cy + 1;
            }
            if (right && open[j = i + 1])
            {
                open[j] = false;
                q[tail] = j;
                xs[tail] = cx + 1;
                ys[tail++] = cy;
            }
            if (up && right && open[j = i - w + 1])
            {
                open[j] = false;
                q[tail] = j;
                xs[tail] = cx + 1;
                ys[tail++] = cy - 1;
            }
            if (up && open[j = i - w])
            {
                open[j] = false;
                q[tail] = j;
                xs[tail] = cx;
                ys[tail++] = cy - 1;
            }
            if (up && left && open[j = i - w - 1])
            {
                open[j] = false;
                q[tail] = j;
                xs[tail] = cx - 1;
                ys[tail++] = cy - 1;
            }
            if (left && open[j = i - 1])
            {
                open[j] = false;
                q[tail] = j;
                xs[tail] = cx - 1;
                ys[tail++] = cy;
            }
            if (down && left && open[j = i + w - 1])
            {
                open[j] = false;
                q[tail] = j;
                xs[tail] = cx - 1;
                ys[tail++] = cy + 1;
            }
        }
        return tail;
    }

    // The seven edge passes over one group, each over all its cells in list
    // order before the next: side strips, undersides, underside caps, top
    // strips, top caps. Needs the corner flags of this build.
    public void AddGroupEdges(List<int> group, MeshChunk chunk)
    {
        // A build chooses from the table it made; between builds, from the kept one.
        if (m_Variants != null || ReferenceEquals(tileSet, null))
        {
            AddGroupEdgesWithTiles(group, chunk);
            return;
        }
        m_Variants = KeptVariantTable(tileSet);
        try
        {
            AddGroupEdgesWithTiles(group, chunk);
        }
        finally
        {
            m_Variants = null;
        }
    }

    void AddGroupEdgesWithTiles(List<int> group, MeshChunk chunk)
    {
        // Each cell's column and row, worked out once for the seven passes.
        int count = group.Count, w = width, h = height;
        if (m_GroupX == null || m_GroupX.Length < count)
        {
            m_GroupX = new int[count];
            m_GroupY = new int[count];
        }
        int[] xs = m_GroupX, ys = m_GroupY;
        for (int k = 0; k < count; k++)
        {
            int i = group[k];
            xs[k] = i % w;
            ys[k] = i / w;
        }
        GridCell[] all = cells;
        if (all == null || all.Length < w * h)
        {
            for (int pass = 1; pass <= 7; pass++)
            {
                for (int k = 0; k < count; k++)
                    AddEdgePieces(pass, xs[k], ys[k], chunk);
            }
            return;
        }
        if (m_PiecesCurrent)
        {
            AddGroupEdgesOnPieces(xs, ys, 0, count, chunk);
            return;
        }
        // Between builds the cells may have changed since the arrays were
        // read: read what the passes look at, each group cell and the eight
        // around it, as they are now.
        EnsurePieceArrays();
        for (int k = 0; k < count; k++)
            ReadPiecesAround(xs[k], ys[k]);
        m_PiecesCurrent = true;
        try
        {
            AddGroupEdgesOnPieces(xs, ys, 0, count, chunk);
        }
        finally
        {
            m_PiecesCurrent = false;
        }
    }

    // Whether asking for key's tile can have no effect but its answer: true
    // while a build knows every variant of key. Otherwise the strips are
    // asked for on every cell, so that a missing tile is reported.
    bool TileNeedsNoReport(TileKey key)
    {
        TileGeometry[][] table = m_TileGeometry;
        if (table == null || (uint)key >= (uint)table.Length || table[(int)key].Length == 0)
            return false;
        foreach (TileGeometry g in table[(int)key])
        {
            if (!g.valid)
                return false;
        }
        return true;
    }

    [System.NonSerialized]
    int[] m_GroupX;
    [System.NonSerialized]
    int[] m_GroupY;

    void AddEdgePieces(int pass, int x, int y, MeshChunk chunk)
    {
        GridCell c = GetCell(x, y);
        bool anchor = c != null && c == cells[x + y * width];
        switch (pass)
        {
            case 1:
                if (LeftExposedInlined(x, y))
                    AddPiece(chunk, TileKey.Left, x, y, -0.5f, 0, 0, 0);
                if (RightExposedInlined(x, y))
                    AddPiece(chunk, TileKey.Right, x + 1, y, -0.5f, 0, 0, 0);
                break;
            case 2:
            {
                // Asked before the kind is looked at, so a missing strip tile
                // is reported even where no strip is drawn.
                Piece strip = GetPiece(TileKey.Bottom, x, y, 0, -0.5f);
                if (c == null || c.kind == 0)
                    break;
                switch (c.kind)
                {
                    case 6: AddPiece(chunk, strip, 0, 1); break;
                    case 7: AddPiece(chunk, strip, 1, 0); break;
                    case 8:
                        if (anchor)
                        {
                            AddPiece(chunk, strip, 0, 0.5f);
                            AddPiece(chunk, TileKey.Bottom, x + 1, y, 0, -0.5f, 0.5f, 1);
                        }
                        break;
                    case 9:
                        if (anchor)
                        {
                            AddPiece(chunk, strip, 0.5f, 0);
                            AddPiece(chunk, TileKey.Bottom, x - 1, y, 0, -0.5f, 1, 0.5f);
                        }
                        break;
                    default:
                        if (BottomExposedInlined(x, y))
                            AddPiece(chunk, strip, 0, 0);
                        break;
                }
                break;
            }
            case 3:
                if (HasCornerFlag(x, y, UndersideLeft) && !HasCornerFlag(x - 1, y, UndersideRight))
                    AddPiece(chunk, TileKey.BottomLeftEnd, x, y, -0.5f, -0.5f, 0, 0);
                break;
            case 4:
                if (HasCornerFlag(x, y, UndersideRight) && !HasCornerFlag(x + 1, y, UndersideLeft))
                    AddPiece(chunk, TileKey.BottomRightEnd, x + 1, y, -0.5f, -0.5f, 0, 0);
                break;
            case 5:
            {
                Piece strip = GetPiece(TileKey.Top, x, y, 0, -0.5f);
                if (c == null || c.kind == 0)
                    break;
                switch (c.kind)
                {
                    case 2: AddPiece(chunk, strip, 0, 1); break;
                    case 3: AddPiece(chunk, strip, 1, 0); break;
                    case 4:
                        if (anchor)
                        {
                            AddPiece(chunk, strip, 0.5f, 1);
                            AddPiece(chunk, TileKey.Top, x - 1, y, 0, -0.5f, 0, 0.5f);
                        }
                        break;
                    case 5:
                        if (anchor)
                        {
                            AddPiece(chunk, strip, 1, 0.5f);
                            AddPiece(chunk, TileKey.Top, x + 1, y, 0, -0.5f, 0.5f, 0);
                        }
                        break;
                    default:
                        if (TopExposedInlined(x, y))
                            AddPiece(chunk, strip, 1, 1);
                        break;
                }
                break;
            }
            case 6:
                for (int k = 0; k <= 1; k++)
                {
                    if (HasCornerFlag(x, y + k, TopSurfaceLeft) && !HasCornerFlag(x - 1, y + k, TopSurfaceRight))
                        AddPiece(chunk, TileKey.TopLeftEnd, x, y + k - 1, -0.5f, -0.5f, 0, 0);
                }
                break;
            default:
                for (int k = 0; k <= 1; k++)
                {
                    if (HasCornerFlag(x, y + k, TopSurfaceRight) && !HasCornerFlag(x + 1, y + k, TopSurfaceLeft))
                        AddPiece(chunk, TileKey.TopRightEnd, x + 1, y + k - 1, -0.5f, -0.5f, 0, 0);
                }
                break;
        }
    }

    struct Piece
    {
        public float left, right, top, bottom;
        public Rect uv;
    }

    Piece GetPiece(TileKey key, int x, int y, float alignX, float alignY)
    {
        Piece p;
        GetTileUv(key, x, y, alignX, alignY, out p.left, out p.right, out p.top, out p.bottom, out p.uv);
        return p;
    }

    // GetTileUv and the quad in one step where the build's table has the
    // tile: the edge passes place a piece for about every other group cell,
    // and handing the piece's six values through two calls and a struct
    // cost more than working them out. The same float steps in the same
    // order as GetTileUv and the Piece form, so the quads are the same.
    void AddPiece(MeshChunk chunk, TileKey key, int x, int y, float alignX, float alignY, float shearLeft, float shearRight)
    {
        TileGeometry[][] table = m_TileGeometry;
        if (table != null && (uint)key < (uint)table.Length)
        {
            TileGeometry[] variants = table[(int)key];
            int n = variants.Length;
            if (n > 0)
            {
                GridCell[] all = cells;
                int w = width, h = height;
                int seed = 0;
                if ((uint)x < (uint)w && (uint)y < (uint)h && all != null && all.Length >= w * h)
                    seed = m_PiecesCurrent ? m_SeedOf[x + y * w] : all[x + y * w].randomValue;
                // A negative seed takes the first variant, as GetTileUv's
                // remainder does; tile sets mostly have one or two variants,
                // where a mask gives the remainder without a division.
                int k = seed <= 0 ? 0 : (n & (n - 1)) == 0 ? seed & (n - 1) : seed % n;
                ref TileGeometry g = ref variants[k];
                if (g.valid)
                {
                    g.Place(x, y, alignX, alignY, out float left, out float right, out float top, out float bottom);
                    float fh = h;
                    chunk.AddUprightQuad(left, right, fh - top + shearLeft, fh - bottom + shearLeft,
                                         fh - bottom + shearRight, fh - top + shearRight, g.uv);
                    return;
                }
            }
        }
        AddPiece(chunk, GetPiece(key, x, y, alignX, alignY), shearLeft, shearRight);
    }

    // A strip of pass 2 or 5: the piece asked for beforehand, or, when the
    // build knows every variant of key, straight from the table.
    void AddStrip(MeshChunk chunk, TileKey key, int x, int y, bool quiet, ref Piece strip, float shearLeft, float shearRight)
    {
        if (quiet)
            AddPiece(chunk, key, x, y, 0, -0.5f, shearLeft, shearRight);
        else
            AddPiece(chunk, strip, shearLeft, shearRight);
    }

    // Shear lifts the piece's left and right sides so a strip follows a slope.
    void AddPiece(MeshChunk chunk, Piece p, float shearLeft, float shearRight)
    {
        float h = height;
        chunk.AddUprightQuad(p.left, p.right, h - p.top + shearLeft, h - p.bottom + shearLeft,
                             h - p.bottom + shearRight, h - p.top + shearRight, p.uv);
    }
}
