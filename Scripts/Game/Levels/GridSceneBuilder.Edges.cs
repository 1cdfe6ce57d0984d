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
        for (int i = 0; i < width * height; i++)
            cells[i].cornerFlags = 0;
        for (int y = 0; y < height; y++)
        {
            for (int x = 0; x < width; x++)
            {
                GridCell c = GetCell(x, y);
                if (c == null || c.kind == 0)
                    continue;
                bool anchor = c == cells[x + y * width];
                switch (c.kind)
                {
                    case 2:
                        AddCornerFlags(x, y + 1, TopSurfaceLeft);
                        AddCornerFlags(x, y, TopSurfaceRight);
                        break;
                    case 4:
                        if (anchor)
                        {
                            AddCornerFlags(x - 1, y + 1, TopSurfaceLeft);
                            AddCornerFlags(x, y, TopSurfaceRight);
                        }
                        break;
                    case 3:
                        AddCornerFlags(x, y, TopSurfaceLeft);
                        AddCornerFlags(x, y + 1, TopSurfaceRight);
                        break;
                    case 5:
                        if (anchor)
                        {
                            AddCornerFlags(x, y, TopSurfaceLeft);
                            AddCornerFlags(x + 1, y + 1, TopSurfaceRight);
                        }
                        break;
                    default:
                        if (TopExposed(x, y))
                            AddCornerFlags(x, y, TopSurfaceLeft | TopSurfaceRight);
                        break;
                }
                switch (c.kind)
                {
                    case 6:
                        AddCornerFlags(x, y - 1, UndersideRight);
                        AddCornerFlags(x, y, UndersideLeft);
                        break;
                    case 8:
                        if (anchor)
                        {
                            AddCornerFlags(x + 1, y - 1, UndersideRight);
                            AddCornerFlags(x, y, UndersideLeft);
                        }
                        break;
                    case 7:
                        AddCornerFlags(x, y - 1, UndersideLeft);
                        AddCornerFlags(x, y, UndersideRight);
                        break;
                    case 9:
                        if (anchor)
                        {
                            AddCornerFlags(x - 1, y - 1, UndersideLeft);
                            AddCornerFlags(x, y, UndersideRight);
                        }
                        break;
                    default:
                        if (BottomExposed(x, y))
                            AddCornerFlags(x, y, UndersideLeft | UndersideRight);
                        break;
                }
            }
        }
    }

    // The 8-connected regions of non-empty cells, in the order a scan of
    // the rows from the top meets them; each a list of cell indices.
    public List<List<int>> FindSurfaceGroups()
    {
        List<List<int>> groups = new List<List<int>>();
        if (cells == null || cells.Length < width * height)
            return groups;
        // The marks and the queue are kept between calls: a grid's mark
        // array is large enough to be slow to allocate anew every build.
        int count = width * height;
        if (m_Visits == null || m_Visits.Length != count)
            m_Visits = new int[count];
        else
            System.Array.Clear(m_Visits, 0, count);
        if (m_Queue == null)
            m_Queue = new Queue<int>();
        int[] visits = m_Visits;
        Queue<int> queue = m_Queue;
        for (int y = 0; y < height; y++)
        {
            for (int x = 0; x < width; x++)
            {
                List<int> group;
                if (visits[x + y * width] == 0 && Collect(visits, x, y, queue, out group))
                    groups.Add(group);
            }
        }
        return groups;
    }

    [System.NonSerialized]
    int[] m_Visits;
    [System.NonSerialized]
    Queue<int> m_Queue;

    // Collects the group that (x, y) belongs to, marking its cells in
    // visits; false (group null) when (x, y) is empty or outside.
    public bool CollectSurfaceGroup(int[] visits, int x, int y, out List<int> group)
    {
        return Collect(visits, x, y, new Queue<int>(), out group);
    }

    static readonly int[] s_NeighbourX = { 0, 1, 1, 1, 0, -1, -1, -1 };
    static readonly int[] s_NeighbourY = { 1, 1, 0, -1, -1, -1, 0, 1 };

    bool Collect(int[] visits, int x, int y, Queue<int> queue, out List<int> group)
    {
        group = null;
        if (!IsOccupied(x, y))
            return false;
        queue.Clear();
        queue.Enqueue(x + y * width);
        while (queue.Count > 0)
        {
            int i = queue.Dequeue();
            if (visits[i] != 0)
                continue;
            visits[i]++;
            int cx = i % width, cy = i / width;
            if (cells[GetAnchorIndex(cx, cy)].kind != 0)
            {
                if (group == null)
                    group = new List<int>();
                group.Add(i);
            }
            for (int k = 0; k < 8; k++)
            {
                int nx = cx + s_NeighbourX[k], ny = cy + s_NeighbourY[k];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                    continue;
                if (IsOccupied(nx, ny))
                    queue.Enqueue(nx + ny * width);
            }
        }
        return group != null;
    }

    // The seven edge passes over one group, each over all its cells in list
    // order before the next: side strips, undersides, underside caps, top
    // strips, top caps. Needs the corner flags of this build.
    public void AddGroupEdges(List<int> group, MeshChunk chunk)
    {
        // Each cell's column and row, worked out once for the seven passes.
        int count = group.Count, w = width;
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
        for (int pass = 1; pass <= 7; pass++)
        {
            for (int k = 0; k < count; k++)
                AddEdgePieces(pass, xs[k], ys[k], chunk);
        }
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
                if (LeftExposed(x, y))
                    AddPiece(chunk, TileKey.Left, x, y, -0.5f, 0, 0, 0);
                if (RightExposed(x, y))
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
                        if (BottomExposed(x, y))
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
                        if (TopExposed(x, y))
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

    void AddPiece(MeshChunk chunk, TileKey key, int x, int y, float alignX, float alignY, float shearLeft, float shearRight)
    {
        AddPiece(chunk, GetPiece(key, x, y, alignX, alignY), shearLeft, shearRight);
    }

    // Shear lifts the piece's left and right sides so a strip follows a slope.
    void AddPiece(MeshChunk chunk, Piece p, float shearLeft, float shearRight)
    {
        float h = height;
        chunk.AddQuad(new Vector3(p.left, h - p.top + shearLeft, 0),
                      new Vector3(p.left, h - p.bottom + shearLeft, 0),
                      new Vector3(p.right, h - p.bottom + shearRight, 0),
                      new Vector3(p.right, h - p.top + shearRight, 0), p.uv);
    }
}
