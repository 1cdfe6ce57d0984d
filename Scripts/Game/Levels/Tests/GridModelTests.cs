using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace LevelsTests
{
    public class GridModelTests
    {
        [Test]
        public void IndicesSelectionAndReadAccess()
        {
            Grids.Clear();
            GridSceneBuilder grid = Grids.Make(null, ".......", ".......", ".......", ".......");
            Assert.AreEqual(new Vector2(7, 4), grid.Size);
            Assert.AreEqual(28, grid.cells.Length);
            int x, y;
            grid.GetSelected(out x, out y);
            Assert.AreEqual(new[] { 0, 0 }, new[] { x, y }, "nothing selected");
            grid.SelectAt(2.9f, 3.2f);
            Assert.AreEqual(23, grid.selectedIndex);
            grid.GetSelected(out x, out y);
            Assert.AreEqual(new[] { 2, 3 }, new[] { x, y }, "index 23 is column 2 of the bottom row");
            grid.SelectAt(7.0f, 0.0f);
            grid.SelectAt(-0.5f, 0.0f);
            Assert.AreEqual(23, grid.selectedIndex, "outside the grid nothing changes");
            Assert.AreEqual(0, grid.ChunkRecordCount, "a build of this grid makes no chunks yet");
            Assert.IsNotNull(grid.chunks);
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        [Test]
        public void ResizeKeepsTheGridAnchoredBottomLeft()
        {
            Grids.Clear();
            // value = 10 * old row + column
            object[][] cases =
            {
                new object[] { "taller", 3, 5, new[] { -1, -1, -1, -1, -1, -1, 0, 1, 2, 10, 11, 12, 20, 21, 22 } },
                new object[] { "shorter", 3, 2, new[] { 10, 11, 12, 20, 21, 22 } },
                new object[] { "wider and shorter", 4, 1, new[] { 20, 21, 22, -1 } },
                new object[] { "narrower", 2, 3, new[] { 0, 1, 10, 11, 20, 21 } },
            };
            foreach (object[] c in cases)
            {
                GridSceneBuilder grid = Grids.Make(Grids.Keyed(), "...", ".1.", "...");
                for (int y = 0; y < 3; y++)
                {
                    for (int x = 0; x < 3; x++)
                        grid.SetCellValue(x, y, 10 * y + x);
                }
                grid.cells[0].randomValue = 7;
                grid.selectedIndex = 8;
                grid.Resize((int)c[1], (int)c[2]);
                int[] values = new int[grid.cells.Length];
                for (int i = 0; i < values.Length; i++)
                    values[i] = grid.cells[i].value;
                string name = (string)c[0];
                Assert.AreEqual((int[])c[3], values, name);
                int full = System.Array.IndexOf(values, 11);
                for (int i = 0; i < values.Length; i++)
                {
                    Assert.AreEqual(i == full ? 1 : 0, grid.cells[i].kind, name + " kind at " + i);
                    Assert.AreEqual(0, grid.cells[i].randomValue, name);
                }
                Assert.AreEqual(grid.cells.Length > 8 ? 8 : -1, grid.selectedIndex, name + ": a selection outside is dropped");
                Assert.IsTrue(grid.collidersDirty, name);
            }

            GridSceneBuilder wide = Grids.Make(Grids.Keyed(), "...", "..5");
            Assert.AreEqual(5, wide.cells[5].kind, "the piece sticks out of the grid");
            wide.Resize(4, 2);
            Assert.AreEqual(5, wide.cells[6].kind);
            Assert.AreEqual(6, wide.cells[7].anchor, "growing gives it its partner");
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        [Test]
        public void WidePiecesClaimAndReleaseTheirPartner()
        {
            Grids.Clear();
            GridSceneBuilder grid = Grids.Make(null, ".....", ".....", "..1..", ".....");
            grid.SetKind(3, 2, (int)CellKind.WideBottomRight);
            GridCell partner = grid.cells[2 + 2 * 5];
            Assert.AreEqual(0, partner.kind, "the full cell is cleared");
            Assert.AreEqual(13, partner.anchor);
            Assert.AreSame(grid.cells[13], grid.GetCell(2, 2));
            Assert.AreEqual(13, grid.GetAnchorIndex(2, 2));
            Assert.IsTrue(grid.IsOccupied(2, 2));
            grid.collidersDirty = false;
            grid.ClearCell(2, 2);
            Assert.AreEqual(new[] { 0, 0, -1, -1 }, new[] { grid.cells[12].kind, grid.cells[13].kind, grid.cells[12].anchor, grid.cells[13].anchor });
            Assert.IsTrue(grid.collidersDirty);

            // A piece placed over another's partner removes the other piece.
            grid.SetKind(1, 1, (int)CellKind.WideTopLeft);
            grid.SetKind(2, 1, (int)CellKind.TriangleTopLeft);
            Assert.AreEqual(new[] { 0, 6, -1, -1 }, new[] { grid.cells[6].kind, grid.cells[7].kind, grid.cells[6].anchor, grid.cells[7].anchor });

            // Out of the grid: nothing; a value that is no piece becomes Full
            // when a wide piece beside it is placed or cleared.
            grid.SetKind(9, 9, 1);
            grid.ClearCell(-1, 0);
            grid.cells[0].kind = 12;
            grid.SetKind(1, 0, (int)CellKind.Full);
            Assert.AreEqual(12, grid.cells[0].kind, "a one-cell piece leaves its neighbours");
            grid.SetKind(1, 0, (int)CellKind.WideBottomLeft);
            Assert.AreEqual(1, grid.cells[0].kind);
            grid.cells[0].kind = 12;
            grid.ClearCell(2, 0);
            Assert.AreEqual(new[] { 1, 0, 0 }, new[] { grid.cells[0].kind, grid.cells[1].kind, grid.cells[2].kind });
            Assert.AreEqual(new Vector2(-1, 0), GridSceneBuilder.GetFootprint(9));
            Assert.AreEqual(Vector2.zero, GridSceneBuilder.GetFootprint(10));
            Assert.AreEqual(-1, grid.GetAnchorIndex(5, 0));
            Assert.IsNull(grid.GetCell(0, 4));
        }

        [Test]
        public void PaintingAndTheSelectedKind()
        {
            Grids.Clear();
            GridSceneBuilder grid = Grids.Make(null, "....", ".3..", ".5..");
            int kind;
            Assert.IsFalse(grid.TryGetSelectedKind(out kind));
            Assert.AreEqual(1, kind, "nothing selected gives Full");

            grid.collidersDirty = false;
            grid.PaintAt(0.5f, 0.2f);
            Assert.AreEqual(new[] { 1, 0 }, new[] { grid.cells[0].kind, grid.selectedIndex }, "empty cell: Full and selected");
            Assert.IsTrue(grid.collidersDirty);
            Assert.IsTrue(grid.TryGetSelectedKind(out kind));
            Assert.AreEqual(1, kind);

            grid.collidersDirty = false;
            grid.PaintCell(1, 1);
            Assert.AreEqual(new[] { 3, 5 }, new[] { grid.cells[5].kind, grid.selectedIndex }, "occupied cell: only selected");
            grid.PaintCell(2, 2);
            Assert.AreEqual(new[] { 0, 9 }, new[] { grid.cells[10].kind, grid.selectedIndex }, "covered cell: its anchor is selected");
            Assert.IsFalse(grid.collidersDirty);

            grid.SetSelectedKind((int)CellKind.Full);
            Assert.AreEqual(new[] { 1, 0, -1 }, new[] { grid.cells[9].kind, grid.cells[10].kind, grid.cells[10].anchor });
            grid.ClearCell(1, 2);
            grid.SetSelectedKind((int)CellKind.Full);
            Assert.AreEqual(0, grid.cells[9].kind, "an empty selection takes no kind");
            grid.SetCellFlag(3, 2, true);
            grid.SetCellFlag(4, 2, true);
            Assert.IsTrue(grid.cells[11].flag);
        }

        [Test]
        public void SidesAreExposedOnlyAgainstNonFullSides()
        {
            Grids.Clear();
            // A row of three cells in the middle of a 5 x 3 grid, then the side tested.
            object[][] cases =
            {
                new object[] { "two Full", ".11..", "left", 2, false },
                new object[] { "Full left of Full", ".11..", "right", 1, false },
                new object[] { "right-angle-right slope on the left", ".21..", "left", 2, false },
                new object[] { "right-angle-left slope on the left", ".31..", "left", 2, true },
                new object[] { "right-angle-right slope on the right", ".12..", "right", 1, true },
                new object[] { "right-angle-left slope on the right", ".13..", "right", 1, false },
                new object[] { "inside a wide bottom piece", ".5...", "left", 2, false },
                new object[] { "inside a wide top piece", ".8...", "left", 2, false },
                new object[] { "lone Full, left", "..1..", "left", 2, true },
                new object[] { "lone Full, right", "..1..", "right", 2, true },
                new object[] { "on the border", "1....", "left", 0, false },
                new object[] { "empty cell", ".....", "left", 2, false },
                new object[] { "slope side that is not full", "..2..", "left", 2, false },
            };
            foreach (object[] c in cases)
            {
                GridSceneBuilder grid = Grids.Make(null, ".....", (string)c[1], ".....");
                int x = (int)c[3];
                bool exposed = (string)c[2] == "left" ? grid.LeftExposed(x, 1) : grid.RightExposed(x, 1);
                Assert.AreEqual((bool)c[4], exposed, (string)c[0]);
            }

            // upper row, lower row, column, top of the lower cell, underside of the upper cell
            object[][] vertical =
            {
                new object[] { "Full under a hanging slope", "..6..", "..1..", 2, true, false },
                new object[] { "Full under Full", "..1..", "..1..", 2, false, false },
                new object[] { "Full under a bottom slope", "..2..", "..1..", 2, false, false },
                new object[] { "bottom slope under Full", "..1..", "..2..", 2, false, true },
                new object[] { "Full under the partner of a hanging wide piece", "...9.", "..1..", 2, true, false },
                new object[] { "Full under the partner of a wide bottom piece", "..5..", "...1.", 3, false, false },
            };
            foreach (object[] c in vertical)
            {
                GridSceneBuilder grid = Grids.Make(null, ".....", (string)c[1], (string)c[2], ".....");
                int x = (int)c[3];
                Assert.AreEqual((bool)c[4], grid.TopExposed(x, 2), (string)c[0] + ": top");
                Assert.AreEqual((bool)c[5], grid.BottomExposed(x, 1), (string)c[0] + ": underside");
            }
            GridSceneBuilder top = Grids.Make(null, "1", "1");
            Assert.IsFalse(top.TopExposed(0, 0), "the top row is a border");
            Assert.IsFalse(top.BottomExposed(0, 1), "the bottom row is a border");
            GridSceneBuilder slopes = Grids.Make(null, ".....", ".2.6.", ".1.1.", ".....");
            Assert.IsTrue(slopes.HasTopSurface(1, 1) && slopes.IsBottomSlope(1, 1), "a bottom slope has a top surface");
            Assert.IsFalse(slopes.HasTopSurface(1, 2), "covered by the slope");
            Assert.IsTrue(slopes.HasTopSurface(3, 1) && !slopes.IsBottomSlope(3, 1), "a hanging slope's flat top");
            Assert.IsTrue(slopes.HasTopSurface(3, 2), "under a hanging slope");
            Assert.IsFalse(slopes.HasTopSurface(-1, 0) || slopes.IsBottomSlope(9, 0));
        }

        [Test]
        public void TopBoundaryShapes()
        {
            Grids.Clear();
            GridSceneBuilder grid = Grids.Make(null, "......", ".11.5.", ".11...", "....1.");
            // cell, boundary, shape
            object[][] cases =
            {
                new object[] { "left end of a top", 1, 1, true, 1 },
                new object[] { "right end of a top", 2, 1, true, 2 },
                new object[] { "inside", 1, 2, false, 0 },
                new object[] { "empty above empty", 0, 2, false, 0 },
                new object[] { "top row", 1, 0, false, 0 },
                new object[] { "empty under solid, solid continues right", 1, 3, true, 1 },
                new object[] { "lone cell", 4, 3, true, 0 },
                new object[] { "a wide piece continues into its partner", 4, 1, true, 1 },
                new object[] { "a covered cell counts as empty", 5, 1, false, 0 },
                new object[] { "outside", 6, 1, false, 0 },
            };
            foreach (object[] c in cases)
            {
                int shape;
                bool boundary = grid.GetTopBoundaryShape((int)c[1], (int)c[2], out shape);
                Assert.AreEqual((bool)c[3], boundary, (string)c[0]);
                Assert.AreEqual((int)c[4], shape, (string)c[0]);
            }
        }

        [Test]
        public void TileRectanglesScaleTrimOffsetAndAlign()
        {
            Grids.Clear();
            TileEntry fill = Grids.Entry(TileKey.Fill, new Rect(0, 0, 0.25f, 0.25f), 16, 16);
            TileEntry top = Grids.Entry(TileKey.Top, new Rect(0.5f, 0.5f, 0.5f, 0.125f), 32, 8);
            top.region.sourceWidth = 40;
            top.region.sourceHeight = 16;
            top.region.offsetX = 4;
            top.region.offsetY = 8;
            top.offset = new Vector2(0.25f, 0.5f);
            TileEntry otherTop = Grids.Entry(TileKey.Top, new Rect(0, 0.75f, 0.25f, 0.25f));
            GridSceneBuilder grid = Grids.Make(Grids.Set(fill, top, otherTop), "....", "....", "....", "....");
            float l, r, t, b;
            Rect uv;
            grid.GetTileUv(TileKey.Top, 2, 3, 0, 0, out l, out r, out t, out b, out uv);
            Assert.AreEqual(new[] { 2.5f, 4.5f, 3.5f, 4.0f }, new[] { l, r, t, b }, "trim and offset");
            Assert.AreEqual(top.region.rect, uv);
            grid.GetTileUv(TileKey.Top, 2, 3, -0.5f, -0.5f, out l, out r, out t, out b, out uv);
            Assert.AreEqual(new[] { 1.25f, 3.25f, 4.0f, 4.5f }, new[] { l, r, t, b }, "aligned by its full size");
            grid.cells[3 * 4 + 2].randomValue = 1;
            grid.GetTileUv(TileKey.Top, 2, 3, 0, 0, out l, out r, out t, out b, out uv);
            Assert.AreEqual(new[] { 2f, 3f, 3f, 4f }, new[] { l, r, t, b }, "the cell's number picks the variant");
            Assert.AreEqual(otherTop.region.rect, uv);
            grid.GetTileUv(TileKey.Top, -2, 0, 0, 0, out l, out r, out t, out b, out uv);
            Assert.AreEqual(top.region.rect, uv, "outside the grid the number is 0");
            Assert.AreEqual(0, Grids.Problems().Count);

            grid.GetTileUv(TileKey.Left, 1, 1, 0, 0, out l, out r, out t, out b, out uv);
            Assert.AreEqual(new[] { 0f, 0f, 0f, 0f }, new[] { l, r, t, b });
            Assert.AreEqual(new Rect(0, 0, 1, 1), uv, "a missing tile keeps the whole texture");
            grid.GetTileUv(TileKey.Right, 1, 1, 0, 0, out l, out r, out t, out b, out uv);
            Assert.AreEqual(new List<string> { "error " + GridSceneBuilder.MissingTileErrorPrefix + "Left" }, Grids.Problems(), "one error per build");
            grid.BuildScene();
            grid.GetTileUv(TileKey.Right, 1, 1, 0, 0, out l, out r, out t, out b, out uv);
            Assert.AreEqual(new List<string> { "error " + GridSceneBuilder.MissingTileErrorPrefix + "Right" }, Grids.Problems(), "the next build reports again");

            grid.SetTileSet(Grids.Set(top));
            grid.GetTileUv(TileKey.Top, 1, 1, 0, 0, out l, out r, out t, out b, out uv);
            Assert.AreEqual(new Rect(0, 0, 0, 0), uv, "without a Fill tile");
            grid.SetTileSet(null);
            grid.GetTileUv(TileKey.Top, 1, 1, 0, 0, out l, out r, out t, out b, out uv);
            Assert.AreEqual(new List<string> { "error " + GridSceneBuilder.MissingFillTileError, "error " + GridSceneBuilder.MissingFillTileError },
                            Grids.Problems());
        }

        // One draw per cell in index order, each bounded: the generator's next
        // sample times 2147483647, truncated. That is the generator's raw
        // number most of the time but one less now and then, so the grid is
        // large and the seed one where 15 of its 2048 draws differ: a reseed
        // that took the raw numbers fails here.
        [Test]
        public void ReseedDrawsOneBoundedNumberPerCell()
        {
            Grids.Clear();
            string[] rows = new string[32];
            for (int y = 0; y < rows.Length; y++)
                rows[y] = new string('.', 64);
            rows[3] = "1..2" + rows[3].Substring(4);
            GridSceneBuilder grid = Grids.Make(Grids.Keyed(), rows);
            const int seed = 2;
            grid.Reseed(seed);
            System.Random bounded = new System.Random(seed);
            System.Random raw = new System.Random(seed);
            int differing = 0;
            int[] first = new int[grid.cells.Length];
            for (int i = 0; i < grid.cells.Length; i++)
            {
                int expected = bounded.Next(2147483647);
                if (raw.Next() != expected)
                    differing++;
                Assert.AreEqual(expected, grid.cells[i].randomValue, "cell " + i);
                first[i] = grid.cells[i].randomValue;
            }
            Assert.AreEqual(15, differing, "draws where bounded and raw numbers differ");
            // Knuth's subtractive generator, as the runtime's class library has it.
            Assert.AreEqual(new[] { 1655911537, 867932563, 356479430 }, new[] { first[0], first[1], first[2] });
            Assert.AreEqual(729946751, first[79], "the first draw below the raw number 729946752");
            grid.Reseed(3);
            Assert.AreNotEqual(first[0], grid.cells[0].randomValue);
            grid.Reseed(seed);
            for (int i = 0; i < grid.cells.Length; i++)
                Assert.AreEqual(first[i], grid.cells[i].randomValue, "same seed, same values at " + i);
            grid.Reseed(-1);
            foreach (GridCell cell in grid.cells)
                Assert.IsTrue(cell.randomValue >= 0 && cell.randomValue < 2147483647);
            Assert.AreEqual(0, Grids.Problems().Count);
        }
    }
}
