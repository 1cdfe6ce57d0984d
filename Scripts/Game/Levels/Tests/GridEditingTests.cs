using System;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;
using Object = QuarnEngine.Object;

namespace LevelsTests
{
    public class GridEditingTests
    {
        // Rows top first: the kind, '-' for a covered cell, '.' for empty.
        static string[] Layout(GridSceneBuilder grid)
        {
            string[] rows = new string[grid.height];
            for (int y = 0; y < grid.height; y++)
            {
                char[] row = new char[grid.width];
                for (int x = 0; x < grid.width; x++)
                {
                    GridCell c = grid.cells[x + y * grid.width];
                    row[x] = c.kind != 0 ? (char)('0' + c.kind) : c.anchor >= 0 ? '-' : '.';
                }
                rows[y] = new string(row);
            }
            return rows;
        }

        [Test]
        public void RowsAndColumnsComeAndGo()
        {
            Grids.Clear();
            TileSet set = Grids.Keyed();
            object[][] cases =
            {
                new object[] { "two columns after the last", new[] { "12", "31" }, (Action<GridSceneBuilder>)(g => g.InsertColumns(1, 2)), new[] { "12..", "31.." } },
                new object[] { "one column after column 0", new[] { "123" }, (Action<GridSceneBuilder>)(g => g.InsertColumns(0, 1)), new[] { "1.23" } },
                new object[] { "a wide piece moves whole", new[] { "..5." }, (Action<GridSceneBuilder>)(g => g.InsertColumns(0, 1)), new[] { "...5-" } },
                new object[] { "column -1", new[] { "123" }, (Action<GridSceneBuilder>)(g => g.InsertColumns(-1, 1)), new[] { "123" } },
                new object[] { "column past the end", new[] { "123" }, (Action<GridSceneBuilder>)(g => g.InsertColumns(3, 1)), new[] { "123" } },
                new object[] { "no columns", new[] { "123" }, (Action<GridSceneBuilder>)(g => g.InsertColumns(1, 0)), new[] { "123" } },
                new object[] { "minus one column", new[] { "123" }, (Action<GridSceneBuilder>)(g => g.InsertColumns(0, -1)), new[] { "123" } },
                new object[] { "delete the first column", new[] { "123" }, (Action<GridSceneBuilder>)(g => g.DeleteColumn(0)), new[] { "23" } },
                new object[] { "delete the last column", new[] { "123" }, (Action<GridSceneBuilder>)(g => g.DeleteColumn(2)), new[] { "12" } },
                new object[] { "delete column 3 of 3", new[] { "123" }, (Action<GridSceneBuilder>)(g => g.DeleteColumn(3)), new[] { "123" } },
                new object[] { "delete the top row", new[] { "1", "2", "3" }, (Action<GridSceneBuilder>)(g => g.DeleteRow(0)), new[] { "2", "3" } },
                new object[] { "delete the bottom row", new[] { "1", "2", "3" }, (Action<GridSceneBuilder>)(g => g.DeleteRow(2)), new[] { "1", "2" } },
                new object[] { "delete row -1", new[] { "1", "2" }, (Action<GridSceneBuilder>)(g => g.DeleteRow(-1)), new[] { "1", "2" } },
                new object[] { "a row at the top", new[] { "1", "2" }, (Action<GridSceneBuilder>)(g => g.InsertRows(0, 1)), new[] { ".", "1", "2" } },
                new object[] { "two rows above row 1", new[] { "12", "3." }, (Action<GridSceneBuilder>)(g => g.InsertRows(1, 2)), new[] { "12", "..", "..", "3." } },
                new object[] { "row -1", new[] { "1", "2" }, (Action<GridSceneBuilder>)(g => g.InsertRows(-1, 1)), new[] { "1", "2" } },
                new object[] { "row past the end", new[] { "1", "2" }, (Action<GridSceneBuilder>)(g => g.InsertRows(2, 1)), new[] { "1", "2" } },
                new object[] { "no rows", new[] { "1", "2" }, (Action<GridSceneBuilder>)(g => g.InsertRows(0, 0)), new[] { "1", "2" } },
                new object[] { "minus two rows", new[] { "1", "2", "3" }, (Action<GridSceneBuilder>)(g => g.InsertRows(1, -2)), new[] { "1", "2", "3" } },
            };
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                string[] rows = (string[])c[1];
                GridSceneBuilder grid = Grids.Make(set, rows);
                for (int y = 0; y < grid.height; y++)
                {
                    for (int x = 0; x < grid.width; x++)
                        grid.SetCellValue(x, y, rows[y][x] == '.' ? -1 : rows[y][x] - '0');
                }
                grid.collidersDirty = false;
                ((Action<GridSceneBuilder>)c[2])(grid);
                string[] expected = (string[])c[3];
                Assert.AreEqual(expected, Layout(grid), name);
                bool changed = string.Join("/", expected) != string.Join("/", rows);
                Assert.AreEqual(changed, grid.collidersDirty, name + ": colliders stale after a change");
                for (int y = 0; y < grid.height; y++)
                {
                    for (int x = 0; x < grid.width; x++)
                    {
                        char k = expected[y][x];
                        Assert.AreEqual(k >= '1' && k <= '9' ? k - '0' : -1, grid.cells[x + y * grid.width].value, name + ": values move with the cells");
                    }
                }
                grid.DestroyBuilder();
            }
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        [Test]
        public void ShiftRegionMovesOneConnectedRegion()
        {
            Grids.Clear();
            TileSet set = Grids.Keyed();
            object[][] cases =
            {
                new object[] { "left", new[] { "....", ".12.", "..1.", "...3" }, 1, 1, ShiftDirection.MoveLeft, new[] { "....", "12..", ".1..", "...3" } },
                new object[] { "right", new[] { "....", ".12.", "..1.", "...." }, 2, 2, ShiftDirection.MoveRight, new[] { "....", "..12", "...1", "...." } },
                new object[] { "up", new[] { "....", ".12.", "..1.", "...." }, 1, 1, ShiftDirection.MoveUp, new[] { ".12.", "..1.", "....", "...." } },
                new object[] { "down", new[] { "....", ".12.", "..1.", "...." }, 1, 1, ShiftDirection.MoveDown, new[] { "....", "....", ".12.", "..1." } },
                new object[] { "a wide piece with its partner", new[] { ".5-.", "...." }, 2, 0, ShiftDirection.MoveRight, new[] { "..5-", "...." } },
                new object[] { "against the border", new[] { "1...", "1..." }, 0, 1, ShiftDirection.MoveLeft, new[] { "1...", "1..." } },
                new object[] { "from an empty cell", new[] { "1...", "...." }, 2, 1, ShiftDirection.MoveDown, new[] { "1...", "...." } },
                new object[] { "from outside", new[] { "1...", "...." }, 0, -1, ShiftDirection.MoveDown, new[] { "1...", "...." } },
            };
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                string[] rows = ((string[])c[1]);
                GridSceneBuilder grid = Grids.Make(set, Array.ConvertAll(rows, r => r.Replace('-', '.')));
                grid.Reseed(3);
                int[] seeds = Array.ConvertAll(grid.cells, cell => cell.randomValue);
                GridSceneBuilder.ChunkRecord[] before = grid.chunks;
                grid.collidersDirty = false;
                grid.ShiftRegion((int)c[2], (int)c[3], (ShiftDirection)c[4]);
                string[] expected = (string[])c[5];
                Assert.AreEqual(expected, Layout(grid), name);
                bool moved = string.Join("/", expected) != string.Join("/", rows);
                Assert.AreEqual(moved, grid.chunks != before, name + ": rebuilt only after a move");
                Assert.AreEqual(moved, grid.collidersDirty, name);
                for (int i = 0; moved && i < grid.cells.Length; i++)
                {
                    GridCell cell = grid.cells[i];
                    // A place the region left (even one it moved back into) starts
                    // again at 0; kind 3 marks a cell outside the region.
                    char was = rows[i / grid.width][i % grid.width];
                    Assert.AreEqual(was == '.' || was == '3' ? seeds[i] : 0, cell.randomValue, name + ": number at " + i);
                }
                grid.DestroyBuilder();
            }
            GridSceneBuilder wide = Grids.Make(set, ".5..", "....");
            wide.ShiftRegion(1, 0, ShiftDirection.MoveDown);
            Assert.AreEqual(1 + 1 * 4, wide.cells[2 + 1 * 4].anchor, "the anchor index follows the piece");
            Assert.AreEqual(wide.GetCell(1, 1), wide.GetCell(2, 1));
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        [Test]
        public void CellIndicesSortByTheLeadingSide()
        {
            Grids.Clear();
            GridSceneBuilder grid = Grids.Make(null, "....", "....", "....");
            object[][] cases =
            {
                new object[] { ShiftDirection.MoveDown, new[] { 1, 9, 4 }, new[] { 9, 4, 1 } },
                new object[] { ShiftDirection.MoveUp, new[] { 9, 1, 4 }, new[] { 1, 4, 9 } },
                new object[] { ShiftDirection.MoveLeft, new[] { 3, 5, 10 }, new[] { 5, 10, 3 } },
                new object[] { ShiftDirection.MoveRight, new[] { 3, 5, 10 }, new[] { 3, 10, 5 } },
            };
            foreach (object[] c in cases)
            {
                List<int> list = new List<int>((int[])c[1]);
                grid.SortCellIndices(list, (ShiftDirection)c[0]);
                Assert.AreEqual((int[])c[2], list.ToArray(), c[0].ToString());
            }
            Assert.AreEqual(new[] { -1, 0, 1, 1, -1 }, new[] { grid.CompareColumns(4, 6), grid.CompareColumns(1, 5), grid.CompareColumns(3, 2),
                                                           grid.CompareRows(11, 0), grid.CompareRows(3, 4) });
            Assert.AreEqual(23, grid.CellIndex(3, 5), "no bounds test");
            Assert.AreEqual(new[] { true, false, false, false }, new[] { grid.IsInside(3, 2), grid.IsInside(4, 0), grid.IsInside(0, 3), grid.IsInside(-1, 0) });
            Assert.AreSame(grid.cells, grid.Cells);
        }

        [Test]
        public void PlacedObjectsAreClonedAndRemoved()
        {
            Grids.Clear();
            GridSceneBuilder grid = Grids.Make(null, "....", "....");
            grid.transform.position = new Vector3(5, 5, 2);
            GameObject star = new GameObject("Star");
            star.transform.rotation = Quaternion.Euler(0, 0, 30);
            GameObject gone = new GameObject("Gone");
            grid.placedObjects.Add(new PlacedObject { prefab = star });
            grid.placedObjects.Add(new PlacedObject { prefab = gone });
            grid.placedObjects.Add(null);
            Object.DestroyImmediate(gone);
            grid.SetCellValue(1, 0, 0);
            grid.SetCellValue(3, 1, 0);
            grid.SetCellValue(2, 1, 1);
            grid.SetCellValue(0, 1, 2);
            grid.SetCellValue(0, 0, 7);
            grid.InstantiatePlacedObjects();
            grid.InstantiatePlacedObjects();
            List<GameObject> roots = new List<GameObject>();
            foreach (Object o in Object.FindObjectsOfType(typeof(GameObject)))
            {
                if (o.name == GridSceneBuilder.PlacedObjectsRootName)
                    roots.Add((GameObject)o);
            }
            Assert.AreEqual(2, roots.Count, "a root per call");
            foreach (GameObject root in roots)
            {
                Assert.AreEqual(2, root.transform.childCount);
                Transform first = root.transform.GetChild(0), second = root.transform.GetChild(1);
                Assert.AreEqual(new Vector3(1.5f, 1.5f, 2), first.position, "the top row's cell, at the builder's z");
                Assert.AreEqual(new Vector3(3.5f, 0.5f, 2), second.position);
                Assert.AreEqual(30, first.rotation.eulerAngles.z, 1e-3, "the prefab's rotation");
            }

            grid.SetCellValue(0, 0, -1);
            grid.SetCellValue(1, 0, 0);
            grid.SetCellValue(2, 0, 1);
            grid.SetCellValue(3, 0, 2);
            grid.RemovePlacedObject(1);
            Assert.AreEqual(new[] { -1, 0, -1, 1 }, new[] { grid.cells[0].value, grid.cells[1].value, grid.cells[2].value, grid.cells[3].value });
            Assert.AreEqual(2, grid.placedObjects.Count);
            grid.RemovePlacedObject(2);
            grid.RemovePlacedObject(-1);
            Assert.AreEqual(2, grid.placedObjects.Count, "outside the list nothing happens");
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        [Test]
        public void EdgeDecorationTakesItsOwnQueue()
        {
            Grids.Clear();
            TileSet set = Grids.Keyed();
            Shader shader = (Shader)EngineState.MakeShader("Shader \"Test/Grid\" { SubShader { Pass { } } }");
            set.fillMaterial = new Material(shader);
            set.edgeMaterial = new Material(shader);
            int queue = set.edgeMaterial.renderQueue;
            GridSceneBuilder grid = Grids.Make(set, "...", ".1.", "...");
            grid.BuildScene();
            grid.SetEdgeRenderQueueOffset(15);
            Renderer edge = grid.chunks[1].chunkObject.transform.Find(GridSceneBuilder.EdgeLayerChildName).GetComponent<Renderer>();
            Renderer fill = grid.chunks[0].chunkObject.transform.Find(GridSceneBuilder.FillLayerChildName).GetComponent<Renderer>();
            Material first = edge.sharedMaterial;
            Assert.AreEqual(queue + 15, first.renderQueue);
            Assert.AreEqual(queue, set.edgeMaterial.renderQueue, "the tile set's material is left alone");
            Assert.AreSame(set.fillMaterial, fill.sharedMaterial, "fill keeps its material");
            grid.SetEdgeRenderQueueOffset(-5);
            Assert.IsFalse(ReferenceEquals(first, edge.sharedMaterial), "a new copy per call");
            Assert.AreEqual(queue - 5, edge.sharedMaterial.renderQueue);

            GameObject container = grid.container;
            GameObject chunk = grid.chunks[0].chunkObject;
            grid.DestroyBuilder();
            Assert.IsTrue(container == null && chunk == null && grid == null, "builder, container and chunks are gone");
            Assert.AreEqual(0, Grids.Problems().Count);
        }
    }
}
