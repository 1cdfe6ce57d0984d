using System.Collections.Generic;
using System.Globalization;
using QuarnEngine;
using QuarnTesting;

namespace LevelsTests
{
    public class BuildSceneTests
    {
        // "name: fill|edge vertices" of every record, in record order.
        static List<string> Records(GridSceneBuilder grid)
        {
            List<string> made = new List<string>();
            foreach (GridSceneBuilder.ChunkRecord r in grid.chunks)
            {
                Mesh mesh = r.fillMesh != null ? r.fillMesh : r.edgeMesh;
                made.Add(string.Format("{0}: {1} {2}", r.chunkObject.name, r.fillMesh != null ? "fill" : "edge", mesh.vertices.Length));
            }
            return made;
        }

        static string Points(Vector3[] points)
        {
            List<string> texts = new List<string>();
            foreach (Vector3 p in points)
                texts.Add(string.Format(CultureInfo.InvariantCulture, "{0:0.###},{1:0.###},{2:0.###}", p.x, p.y, p.z));
            return string.Join(" ", texts.ToArray());
        }

        static string Uvs(Vector2[] points)
        {
            List<string> texts = new List<string>();
            foreach (Vector2 p in points)
                texts.Add(string.Format(CultureInfo.InvariantCulture, "{0:0.####},{1:0.####}", p.x, p.y));
            return string.Join(" ", texts.ToArray());
        }

        [Test]
        public void ChunksAndRecordsFollowTheGrid()
        {
            Grids.Clear();
            object[][] cases =
            {
                new object[] { "all empty", 5, new[] { "...", "..." }, new string[0] },
                new object[] { "one full cell on the border: no edge", 5, new[] { "1" }, new[] { "Chunk 0_0: fill 4" } },
                new object[] { "12 x 3 in chunks of 5, no side exposed", 5, new[] { "111111111111", "111111111111", "111111111111" },
                               new[] { "Chunk 0_0: fill 60", "Chunk 1_0: fill 60", "Chunk 2_0: fill 24" } },
                new object[] { "the anchor's chunk draws the partner in the next chunk", 2, new[] { ".5..", "...." },
                               new[] { "Chunk 0_0: fill 7", "Chunk 0: edge 36" } },
                new object[] { "a chunk of only a partner makes nothing", 2, new[] { "..4.", "...." },
                               new[] { "Chunk 1_0: fill 7", "Chunk 0: edge 36" } },
                new object[] { "fills in chunk order, then edges by group", 2,
                               new[] { "1.1.", "....", "...1", "...." },
                               new[] { "Chunk 0_0: fill 4", "Chunk 1_0: fill 4", "Chunk 1_1: fill 4",
                                       "Chunk 0: edge 16", "Chunk 1: edge 20", "Chunk 2: edge 28" } },
            };
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                GridSceneBuilder grid = Grids.Make(Grids.Keyed(), (string[])c[2]);
                grid.chunkSize = (int)c[1];
                grid.BuildScene();
                Assert.AreEqual((string[])c[3], Records(grid).ToArray(), name);
                Assert.AreEqual(grid.chunks.Length, grid.container.transform.childCount, name + ": one object per record");
                foreach (GridSceneBuilder.ChunkRecord r in grid.chunks)
                {
                    Transform t = r.chunkObject.transform;
                    Assert.AreEqual(grid.container.transform, t.parent, name);
                    Transform layer = t.GetChild(0);
                    Assert.AreEqual(r.fillMesh != null ? GridSceneBuilder.FillLayerChildName : GridSceneBuilder.EdgeLayerChildName, layer.name, name);
                    Assert.AreEqual(r.fillMesh != null ? r.fillMesh : r.edgeMesh, layer.GetComponent<MeshFilter>().sharedMesh, name);
                }
                grid.DestroyBuilder();
            }
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        // A scene carries a built grid through the engine's serialization of
        // its fields, as a copy does: every cell, the placed objects and the
        // records of the products it made.
        [Test]
        public void ACopyOfABuiltGridCarriesItsCellsAndProducts()
        {
            Grids.Clear();
            GridSceneBuilder grid = Grids.Make(Grids.Keyed(), "1..4.", "23.1.", "11111");
            grid.chunkSize = 2;
            grid.Reseed(7);
            grid.placedObjects.Add(new PlacedObject());
            grid.SetCellValue(2, 0, 0);
            grid.SetCellFlag(1, 2, true);
            grid.BuildScene();
            grid.RebuildColliders();

            GameObject copyObject = (GameObject)Object.Instantiate(grid.gameObject);
            GridSceneBuilder copy = copyObject.GetComponent<GridSceneBuilder>();
            Assert.AreEqual(grid.width, copy.width);
            Assert.AreEqual(grid.height, copy.height);
            Assert.AreEqual(grid.chunkSize, copy.chunkSize);
            Assert.AreEqual(grid.cells.Length, copy.cells.Length);
            for (int i = 0; i < grid.cells.Length; i++)
            {
                GridCell a = grid.cells[i], b = copy.cells[i];
                Assert.IsFalse(ReferenceEquals(a, b), "cell " + i);
                Assert.AreEqual(new[] { a.kind, a.cornerFlags, a.anchor, a.value, a.randomValue },
                                new[] { b.kind, b.cornerFlags, b.anchor, b.value, b.randomValue }, "cell " + i);
                Assert.AreEqual(a.flag, b.flag, "cell " + i);
            }
            Assert.AreEqual(1, copy.placedObjects.Count);
            Assert.AreEqual(grid.placedObjects[0].color, copy.placedObjects[0].color);
            Assert.AreEqual(Records(grid).ToArray(), Records(copy).ToArray());
            for (int i = 0; i < grid.chunks.Length; i++)
            {
                Assert.AreEqual(grid.chunks[i].chunkObject, copy.chunks[i].chunkObject, "record " + i + " names the same object");
                Assert.AreEqual(grid.chunks[i].fillMesh, copy.chunks[i].fillMesh, "record " + i);
                Assert.AreEqual(grid.chunks[i].edgeMesh, copy.chunks[i].edgeMesh, "record " + i);
            }
            Assert.AreEqual(grid.container, copy.container);
            Assert.AreEqual(grid.colliderRoot, copy.colliderRoot);
            Assert.AreEqual(grid.tileSet, copy.tileSet);
            Object.DestroyImmediate(copyObject);
            grid.DestroyBuilder();
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        [Test]
        public void ARebuildReplacesEverythingTheLastOneMade()
        {
            Grids.Clear();
            GridSceneBuilder grid = Grids.Make(Grids.Keyed(), "...", ".1.", "...");
            grid.BuildScene();
            GridSceneBuilder.ChunkRecord[] first = grid.chunks;
            Assert.AreEqual(2, first.Length);
            grid.ClearCell(1, 1);
            grid.BuildScene();
            Assert.AreEqual(0, grid.chunks.Length, "an empty grid has no records");
            Assert.AreEqual(0, grid.container.transform.childCount);
            foreach (GridSceneBuilder.ChunkRecord r in first)
            {
                Assert.IsTrue(r.chunkObject == null, "the old chunk object is gone");
                Assert.IsTrue((r.fillMesh != null ? r.fillMesh : r.edgeMesh) == null, "the old mesh is gone");
            }

            grid.SetKind(1, 1, 1);
            grid.hideFillLayer = true;
            grid.BuildScene();
            Assert.AreEqual(new[] { "Chunk 0_0: fill 4", "Chunk 0: edge 32" }, Records(grid).ToArray());
            Assert.AreEqual(0, grid.chunks[0].chunkObject.transform.childCount, "a hidden fill layer has no renderer child");
            Assert.AreEqual(1, grid.chunks[1].chunkObject.transform.childCount);
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        // "name: vertices | uvs | triangles" of every record, in record order.
        static List<string> Geometry(GridSceneBuilder grid)
        {
            List<string> made = new List<string>();
            foreach (GridSceneBuilder.ChunkRecord r in grid.chunks)
            {
                Mesh mesh = r.fillMesh != null ? r.fillMesh : r.edgeMesh;
                List<string> indices = new List<string>();
                foreach (int i in mesh.triangles)
                    indices.Add(i.ToString(CultureInfo.InvariantCulture));
                made.Add(r.chunkObject.name + ": " + Points(mesh.vertices) + " | " + Uvs(mesh.uv) + " | " + string.Join(",", indices.ToArray()));
            }
            return made;
        }

        // Records of equal sizes, in one build and from one build to the
        // next, each keep the geometry they were given: the same as a
        // builder that builds the grid for the first time.
        [Test]
        public void RecordsOfEqualSizesKeepTheirOwnGeometryFromBuildToBuild()
        {
            Grids.Clear();
            GridSceneBuilder grid = Grids.Make(Grids.Keyed(), "......", ".1..1.", "......");
            grid.chunkSize = 1;
            grid.BuildScene();
            List<string> first = Geometry(grid);
            Assert.AreEqual(4, first.Count, "two fill and two edge records");
            Assert.AreNotEqual(first[0].Substring(first[0].IndexOf(':')), first[1].Substring(first[1].IndexOf(':')));
            Assert.AreNotEqual(first[2].Substring(first[2].IndexOf(':')), first[3].Substring(first[3].IndexOf(':')));

            grid.ClearCell(4, 1);
            grid.SetKind(3, 2, 1);
            grid.BuildScene();
            GridSceneBuilder fresh = Grids.Make(Grids.Keyed(), "......", ".1....", "...1..");
            fresh.chunkSize = 1;
            fresh.BuildScene();
            Assert.AreEqual(Geometry(fresh).ToArray(), Geometry(grid).ToArray());
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        [Test]
        public void WithoutATileSetOrAChunkSizeNothingIsBuilt()
        {
            Grids.Clear();
            object[][] cases =
            {
                new object[] { "no tile set, a cell occupied", null, 5, "error " + GridSceneBuilder.MissingTileSetError },
                new object[] { "chunk size 0", Grids.Keyed(), 0, "error " + GridSceneBuilder.BadChunkSizeError + "0" },
                new object[] { "chunk size -3", Grids.Keyed(), -3, "error " + GridSceneBuilder.BadChunkSizeError + "-3" },
            };
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                GridSceneBuilder grid = Grids.Make(Grids.Keyed(), "1.");
                grid.BuildScene();
                GridSceneBuilder.ChunkRecord[] before = grid.chunks;
                grid.tileSet = (TileSet)c[1];
                grid.chunkSize = (int)c[2];
                grid.BuildScene();
                Assert.AreEqual(new List<string> { (string)c[3] }, Grids.Problems(), name + ": one error");
                Assert.AreSame(before, grid.chunks, name + ": the last build stays");
                Assert.IsTrue(before[0].chunkObject != null, name);
                grid.DestroyBuilder();
            }
            GridSceneBuilder empty = Grids.Make(null, "..");
            empty.BuildScene();
            Assert.AreEqual(0, empty.chunks.Length, "an empty grid needs no tile set");
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        [Test]
        public void FillShapesAreTexturedPerUnitCell()
        {
            Grids.Clear();
            // The Fill rectangle is (0.5, 0.25, 0.25, 0.5); T = 1, B = 0, M = 0.5.
            object[][] cases =
            {
                new object[] { "Full", "..1..",
                               "2,1,0 2,0,0 3,0,0 3,1,0", "0.5,0.75 0.5,0.25 0.75,0.25 0.75,0.75", new[] { 2, 1, 0, 2, 0, 3 } },
                new object[] { "TriangleBottomRight", "..2..",
                               "2,0,0 3,0,0 3,1,0", "0.5,0.25 0.75,0.25 0.75,0.75", new[] { 2, 1, 0 } },
                new object[] { "TriangleBottomLeft", "..3..",
                               "2,1,0 2,0,0 3,0,0", "0.5,0.75 0.5,0.25 0.75,0.25", new[] { 2, 1, 0 } },
                new object[] { "WideBottomRight", "..4..",
                               "1,0,0 2,0,0 2,0.5,0 2,0.5,0 2,0,0 3,0,0 3,1,0",
                               "0.5,0.25 0.75,0.25 0.75,0.5 0.5,0.5 0.5,0.25 0.75,0.25 0.75,0.75", new[] { 2, 1, 0, 5, 4, 3, 5, 3, 6 } },
                new object[] { "WideBottomLeft", "..5..",
                               "3,0.5,0 3,0,0 4,0,0 2,0,0 3,0,0 3,0.5,0 2,1,0",
                               "0.5,0.5 0.5,0.25 0.75,0.25 0.5,0.25 0.75,0.25 0.75,0.5 0.5,0.75", new[] { 2, 1, 0, 5, 4, 3, 5, 3, 6 } },
                new object[] { "TriangleTopLeft", "..6..",
                               "2,1,0 2,0,0 3,1,0", "0.5,0.75 0.5,0.25 0.75,0.75", new[] { 2, 1, 0 } },
                new object[] { "TriangleTopRight", "..7..",
                               "2,1,0 3,0,0 3,1,0", "0.5,0.75 0.75,0.25 0.75,0.75", new[] { 2, 1, 0 } },
                new object[] { "WideTopLeft", "..8..",
                               "2,1,0 2,0,0 3,0.5,0 3,1,0 3,1,0 3,0.5,0 4,1,0",
                               "0.5,0.75 0.5,0.25 0.75,0.5 0.75,0.75 0.5,0.75 0.5,0.5 0.75,0.75", new[] { 2, 1, 0, 2, 0, 3, 6, 5, 4 } },
                new object[] { "WideTopRight", "..9..",
                               "1,1,0 2,0.5,0 2,1,0 2,1,0 2,0.5,0 3,0,0 3,1,0",
                               "0.5,0.75 0.75,0.5 0.75,0.75 0.5,0.75 0.5,0.5 0.75,0.25 0.75,0.75", new[] { 2, 1, 0, 5, 4, 3, 5, 3, 6 } },
            };
            TileSet set = Grids.Keyed();
            set.entries[(int)TileKey.Fill].region.rect = new Rect(0.5f, 0.25f, 0.25f, 0.5f);
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                GridSceneBuilder grid = Grids.Make(set, (string)c[1]);
                grid.BuildScene();
                Mesh fill = grid.chunks[0].fillMesh;
                Assert.AreEqual((string)c[2], Points(fill.vertices), name + " corners");
                Assert.AreEqual((string)c[3], Uvs(fill.uv), name + " texture");
                Assert.AreEqual((int[])c[4], fill.triangles, name + " indices");
                grid.DestroyBuilder();
            }
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        // A 100 x 50 checkerboard of Full cells is one group whose edge
        // decoration needs 78,600 vertices, more than one mesh takes: the
        // quads go on, in order, in a second record.
        [Test]
        public void ChunksBeyondTheVertexLimitContinueInFurtherRecords()
        {
            Grids.Clear();
            List<string> rows = new List<string>();
            for (int y = 0; y < 50; y++)
            {
                char[] row = new char[100];
                for (int x = 0; x < 100; x++)
                    row[x] = (x + y) % 2 == 0 ? '1' : '.';
                rows.Add(new string(row));
            }
            GridSceneBuilder grid = Grids.Make(Grids.Keyed(), rows.ToArray());
            grid.chunkSize = 100;
            grid.BuildScene();
            List<List<int>> groups = grid.FindSurfaceGroups();
            Assert.AreEqual(1, groups.Count);
            MeshChunk whole = new MeshChunk();
            whole.depth = grid.tileSet.edgeDepth;
            grid.AddGroupEdges(groups[0], whole);
            Assert.AreEqual(78600, whole.vertices.Count);
            Assert.AreEqual(new[] { "Chunk 0_0: fill 10000", "Chunk 0: edge 65532", "Chunk 0_1: edge 13068" }, Records(grid).ToArray());
            List<Vector3> joined = new List<Vector3>();
            foreach (GridSceneBuilder.ChunkRecord r in grid.chunks)
            {
                if (r.edgeMesh == null)
                    continue;
                joined.AddRange(r.edgeMesh.vertices);
                int[] tris = r.edgeMesh.triangles;
                for (int i = 0; i + 5 < tris.Length; i += 6)
                    Assert.AreEqual(new[] { i / 6 * 4 + 2, i / 6 * 4 + 1, i / 6 * 4 }, new[] { tris[i], tris[i + 1], tris[i + 2] }, "rebased quad");
            }
            Assert.AreEqual(whole.vertices.ToArray(), joined.ToArray(), "every quad, in order");
            Assert.AreEqual(0, Grids.Problems().Count, "no mesh refused its vertices");

            // A fill chunk of 128 x 128 full cells needs one vertex too many.
            MeshChunk big = new MeshChunk();
            for (int q = 0; q < 128 * 128; q++)
                big.AddQuad(Vector3.zero, Vector3.up, Vector3.one, Vector3.right, new Rect(0, 0, 1, 1));
            big.AddTriangle(Vector3.zero, Vector3.up, Vector3.one, Vector2.zero, Vector2.zero, Vector2.zero);
            List<MeshChunk> parts = GridSceneBuilder.SplitChunk(big, GridSceneBuilder.MaxChunkVertices);
            Assert.AreEqual(new[] { 65532, 7 }, new[] { parts[0].vertices.Count, parts[1].vertices.Count });
            Assert.AreEqual(new[] { 2, 1, 0, 2, 0, 3, 6, 5, 4 }, parts[1].triangles.ToArray(), "a quad and the triangle, from 0");
            Assert.AreEqual(1, GridSceneBuilder.SplitChunk(whole, 78600).Count, "under the limit, one part");
        }
    }
}
