using System.Collections.Generic;
using QuarnEngine;

// A build's view of the grid as plain arrays: for every cell the index of
// the cell holding its piece, that piece's kind, the cell's own random
// value, and the corner flags. The
// corner flags and the edge passes look at each cell and its neighbours
// about a dozen times a build; read through the cell objects, spread over
// the heap, most of those reads miss the cache on a large grid.
public partial class GridSceneBuilder
{
    [System.NonSerialized]
    int[] m_PieceOf;
    [System.NonSerialized]
    int[] m_KindOf;
    [System.NonSerialized]
    int[] m_FlagsOf;
    [System.NonSerialized]
    int[] m_SeedOf;
    // Whether the arrays hold the grid as it is: from a build's corner
    // flags to its end (no script runs in between).
    [System.NonSerialized]
    bool m_PiecesCurrent;

    // Reads every cell's piece and kind, as GetCell resolves them, and its
    // random value, on a grid that has all its cells.
    void ReadPieces()
    {
        EnsurePieceArrays();
        int count = width * height;
        for (int i = 0; i < count; i++)
            ReadPiece(i);
    }

    void EnsurePieceArrays()
    {
        int count = width * height;
        if (m_PieceOf == null || m_PieceOf.Length != count)
        {
            m_PieceOf = new int[count];
            m_KindOf = new int[count];
            m_FlagsOf = new int[count];
            m_SeedOf = new int[count];
        }
    }

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
    void ReadPiece(int i)
    {
        GridCell[] all = cells;
        GridCell c = all[i];
        m_SeedOf[i] = c.randomValue;
        int a = c.anchor;
        if ((uint)a < (uint)all.Length)
        {
            m_PieceOf[i] = a;
            m_KindOf[i] = all[a].kind;
        }
        else
        {
            m_PieceOf[i] = i;
            m_KindOf[i] = c.kind;
        }
    }

    // The cell (x, y) and its eight neighbours inside the grid, with the
    // corner flags the cells hold.
    void ReadPiecesAround(int x, int y)
    {
        int w = width, h = height;
        for (int ny = y - 1; ny <= y + 1; ny++)
        {
            if ((uint)ny >= (uint)h)
                continue;
            for (int nx = x - 1; nx <= x + 1; nx++)
            {
                if ((uint)nx >= (uint)w)
                    continue;
                int i = nx + ny * w;
                ReadPiece(i);
                m_FlagsOf[i] = cells[i].cornerFlags;
            }
        }
    }

    // The exposure tests of cell i = (x, y) on the arrays, as the grid's own
    // tests answer them on the cells.
    bool TopExposedAt(int i, int y)
    {
        if (y < 1)
            return false;
        int k = m_KindOf[i];
        if ((uint)k >= 10u || ((kTopFull >> k) & 1) == 0)
            return false;
        k = m_KindOf[i - width];
        return (uint)k < 10u && ((kTopOpen >> k) & 1) != 0;
    }

    bool BottomExposedAt(int i, int y)
    {
        if (y + 1 >= height)
            return false;
        int k = m_KindOf[i];
        if ((uint)k >= 10u || ((kBottomFull >> k) & 1) == 0)
            return false;
        k = m_KindOf[i + width];
        return (uint)k < 10u && ((kBottomOpen >> k) & 1) != 0;
    }

    bool LeftExposedAt(int i, int x)
    {
        if (x < 1)
            return false;
        int k = m_KindOf[i];
        if ((uint)k >= 10u || ((kLeftFull >> k) & 1) == 0)
            return false;
        k = m_KindOf[i - 1];
        return m_PieceOf[i - 1] != m_PieceOf[i] && (uint)k < 10u && ((kLeftOpen >> k) & 1) != 0;
    }

    bool RightExposedAt(int i, int x)
    {
        if (x + 1 >= width)
            return false;
        int k = m_KindOf[i];
        if ((uint)k >= 10u || ((kRightFull >> k) & 1) == 0)
            return false;
        k = m_KindOf[i + 1];
        return m_PieceOf[i + 1] != m_PieceOf[i] && (uint)k < 10u && ((kRightOpen >> k) & 1) != 0;
    }

    void FlagAt(int x, int y, int bits)
    {
        if ((uint)x < (uint)width && (uint)y < (uint)height)
            m_FlagsOf[x + y * width] |= bits;
    }

    // The corner flags into the flag array and then into the cells, on a
    // grid that has all its cells and whose pieces were just read.
    void ComputeCornerFlagsOnPieces()
    {
        int w = width, h = height, count = w * h;
        int[] flags = m_FlagsOf, kindOf = m_KindOf, pieceOf = m_PieceOf;
        System.Array.Clear(flags, 0, count);
        for (int y = 0; y < h; y++)
        {
            for (int x = 0; x < w; x++)
            {
                int i = x + y * w;
                int kind = kindOf[i];
                if (kind == 0)
                    continue;
                bool anchor = pieceOf[i] == i;
                switch (kind)
                {
                    case 2:
                        FlagAt(x, y + 1, TopSurfaceLeft);
                        FlagAt(x, y, TopSurfaceRight);
                        break;
                    case 4:
                        if (anchor)
                        {
                            FlagAt(x - 1, y + 1, TopSurfaceLeft);
                            FlagAt(x, y, TopSurfaceRight);
                        }
                        break;
                    case 3:
                        FlagAt(x, y, TopSurfaceLeft);
                        FlagAt(x, y + 1, TopSurfaceRight);
                        break;
                    case 5:
                        if (anchor)
                        {
                            FlagAt(x, y, TopSurfaceLeft);
                            FlagAt(x + 1, y + 1, TopSurfaceRight);
                        }
                        break;
                    default:
                        if (TopExposedAt(i, y))
                            flags[i] |= TopSurfaceLeft | TopSurfaceRight;
                        break;
                }
                switch (kind)
                {
                    case 6:
                        FlagAt(x, y - 1, UndersideRight);
                        FlagAt(x, y, UndersideLeft);
                        break;
                    case 8:
                        if (anchor)
                        {
                            FlagAt(x + 1, y - 1, UndersideRight);
                            FlagAt(x, y, UndersideLeft);
                        }
                        break;
                    case 7:
                        FlagAt(x, y - 1, UndersideLeft);
                        FlagAt(x, y, UndersideRight);
                        break;
                    case 9:
                        if (anchor)
                        {
                            FlagAt(x - 1, y - 1, UndersideLeft);
                            FlagAt(x, y, UndersideRight);
                        }
                        break;
                    default:
                        if (BottomExposedAt(i, y))
                            flags[i] |= UndersideLeft | UndersideRight;
                        break;
                }
            }
        }
        GridCell[] all = cells;
        for (int i = 0; i < count; i++)
            all[i].cornerFlags = flags[i];
    }

    // The seven edge passes of AddGroupEdges on the arrays of this build,
    // over the cells from place first up to end of xs and ys.
    void AddGroupEdgesOnPieces(int[] xs, int[] ys, int first, int end, MeshChunk chunk)
    {
        int w = width, h = height;
        int[] flags = m_FlagsOf;
        for (int k = first; k < end; k++)
        {
            int x = xs[k], y = ys[k], i = x + y * w;
            if (LeftExposedAt(i, x))
                AddPiece(chunk, TileKey.Left, x, y, -0.5f, 0, 0, 0);
            if (RightExposedAt(i, x))
                AddPiece(chunk, TileKey.Right, x + 1, y, -0.5f, 0, 0, 0);
        }
        bool quiet = TileNeedsNoReport(TileKey.Bottom);
        for (int k = first; k < end; k++)
            AddUndersideOnPieces(chunk, xs[k], ys[k], quiet);
        for (int k = first; k < end; k++)
        {
            int x = xs[k], y = ys[k], i = x + y * w;
            if ((flags[i] & UndersideLeft) != 0 && !(x >= 1 && (flags[i - 1] & UndersideRight) != 0))
                AddPiece(chunk, TileKey.BottomLeftEnd, x, y, -0.5f, -0.5f, 0, 0);
        }
        for (int k = first; k < end; k++)
        {
            int x = xs[k], y = ys[k], i = x + y * w;
            if ((flags[i] & UndersideRight) != 0 && !(x + 1 < w && (flags[i + 1] & UndersideLeft) != 0))
                AddPiece(chunk, TileKey.BottomRightEnd, x + 1, y, -0.5f, -0.5f, 0, 0);
        }
        quiet = TileNeedsNoReport(TileKey.Top);
        for (int k = first; k < end; k++)
            AddTopStripOnPieces(chunk, xs[k], ys[k], quiet);
        for (int k = first; k < end; k++)
        {
            int x = xs[k], y = ys[k];
            for (int d = 0; d <= 1 && y + d < h; d++)
            {
                int i = x + (y + d) * w;
                if ((flags[i] & TopSurfaceLeft) != 0 && !(x >= 1 && (flags[i - 1] & TopSurfaceRight) != 0))
                    AddPiece(chunk, TileKey.TopLeftEnd, x, y + d - 1, -0.5f, -0.5f, 0, 0);
            }
        }
        for (int k = first; k < end; k++)
        {
            int x = xs[k], y = ys[k];
            for (int d = 0; d <= 1 && y + d < h; d++)
            {
                int i = x + (y + d) * w;
                if ((flags[i] & TopSurfaceRight) != 0 && !(x + 1 < w && (flags[i + 1] & TopSurfaceLeft) != 0))
                    AddPiece(chunk, TileKey.TopRightEnd, x + 1, y + d - 1, -0.5f, -0.5f, 0, 0);
            }
        }
    }

    void AddUndersideOnPieces(MeshChunk chunk, int x, int y, bool quiet)
    {
        Piece strip = quiet ? default(Piece) : GetPiece(TileKey.Bottom, x, y, 0, -0.5f);
        int i = x + y * width;
        int kind = m_KindOf[i];
        if (kind == 0)
            return;
        bool anchor = m_PieceOf[i] == i;
        switch (kind)
        {
            case 6:
                AddStrip(chunk, TileKey.Bottom, x, y, quiet, ref strip, 0, 1);
                break;
            case 7:
                AddStrip(chunk, TileKey.Bottom, x, y, quiet, ref strip, 1, 0);
                break;
            case 8:
                if (anchor)
                {
                    AddStrip(chunk, TileKey.Bottom, x, y, quiet, ref strip, 0, 0.5f);
                    AddPiece(chunk, TileKey.Bottom, x + 1, y, 0, -0.5f, 0.5f, 1);
                }
                break;
            case 9:
                if (anchor)
                {
                    AddStrip(chunk, TileKey.Bottom, x, y, quiet, ref strip, 0.5f, 0);
                    AddPiece(chunk, TileKey.Bottom, x - 1, y, 0, -0.5f, 1, 0.5f);
                }
                break;
            default:
                if (BottomExposedAt(i, y))
                    AddStrip(chunk, TileKey.Bottom, x, y, quiet, ref strip, 0, 0);
                break;
        }
    }

    void AddTopStripOnPieces(MeshChunk chunk, int x, int y, bool quiet)
    {
        Piece strip = quiet ? default(Piece) : GetPiece(TileKey.Top, x, y, 0, -0.5f);
        int i = x + y * width;
        int kind = m_KindOf[i];
        if (kind == 0)
            return;
        bool anchor = m_PieceOf[i] == i;
        switch (kind)
        {
            case 2:
                AddStrip(chunk, TileKey.Top, x, y, quiet, ref strip, 0, 1);
                break;
            case 3:
                AddStrip(chunk, TileKey.Top, x, y, quiet, ref strip, 1, 0);
                break;
            case 4:
                if (anchor)
                {
                    AddStrip(chunk, TileKey.Top, x, y, quiet, ref strip, 0.5f, 1);
                    AddPiece(chunk, TileKey.Top, x - 1, y, 0, -0.5f, 0, 0.5f);
                }
                break;
            case 5:
                if (anchor)
                {
                    AddStrip(chunk, TileKey.Top, x, y, quiet, ref strip, 1, 0.5f);
                    AddPiece(chunk, TileKey.Top, x + 1, y, 0, -0.5f, 0.5f, 0);
                }
                break;
            default:
                if (TopExposedAt(i, y))
                    AddStrip(chunk, TileKey.Top, x, y, quiet, ref strip, 1, 1);
                break;
        }
    }
}
