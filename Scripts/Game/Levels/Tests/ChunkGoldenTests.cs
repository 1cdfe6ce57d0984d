using System;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace LevelsTests
{
    // Every record a build makes, its mesh bit for bit, against a model
    // written apart from this code (Fixtures/chunk_model.py): the edge
    // model's grid of every kind beside every kind, and a checkerboard whose
    // one surface group needs more vertices than a mesh takes.
    public class ChunkGoldenTests
    {
        static float GoldenFloat(uint bits)
        {
            return BitConverter.ToSingle(BitConverter.GetBytes(bits), 0);
        }

        static ulong Mix(ulong h, uint word)
        {
            for (int shift = 0; shift < 32; shift += 8)
            {
                h ^= (word >> shift) & 0xff;
                h *= 0x100000001B3UL;
            }
            return h;
        }

        static uint Bits(float value)
        {
            return BitConverter.ToUInt32(BitConverter.GetBytes(value), 0);
        }

        static ulong MeshHash(Mesh mesh)
        {
            ulong h = 0xCBF29CE484222325UL;
            foreach (Vector3 v in mesh.vertices)
            {
                h = Mix(h, Bits(v.x));
                h = Mix(h, Bits(v.y));
                h = Mix(h, Bits(v.z));
            }
            foreach (Vector2 uv in mesh.uv)
            {
                h = Mix(h, Bits(uv.x));
                h = Mix(h, Bits(uv.y));
            }
            foreach (int i in mesh.triangles)
                h = Mix(h, (uint)i);
            return h;
        }

        static GridSceneBuilder GoldenGrid(string name, int width, int height)
        {
            List<TileEntry> entries = new List<TileEntry>();
            foreach (uint[] e in EdgeGoldens.Entries)
            {
                TileEntry entry = new TileEntry();
                entry.key = (TileKey)e[0];
                entry.region.rect = new Rect(GoldenFloat(e[1]), GoldenFloat(e[2]), GoldenFloat(e[3]), GoldenFloat(e[4]));
                entry.region.width = (int)e[5];
                entry.region.height = (int)e[6];
                entry.region.sourceWidth = (int)e[7];
                entry.region.sourceHeight = (int)e[8];
                entry.region.offsetX = (int)e[9];
                entry.region.offsetY = (int)e[10];
                entry.offset = new Vector2(GoldenFloat(e[11]), GoldenFloat(e[12]));
                entries.Add(entry);
            }
            EngineState.AddScript(typeof(GridSceneBuilder));
            EngineState.AddScript(typeof(HelperRoot));
            GridSceneBuilder grid = new GameObject(name).AddComponent<GridSceneBuilder>();
            grid.Init(Grids.Set(entries.ToArray()), width, height);
            return grid;
        }

        static void Compare(GridSceneBuilder grid, string[] names, ulong[][] records)
        {
            List<string> made = new List<string>();
            foreach (GridSceneBuilder.ChunkRecord r in grid.chunks)
                made.Add(r.chunkObject.name);
            Assert.AreEqual(names, made.ToArray(), "records in order");
            for (int i = 0; i < grid.chunks.Length; i++)
            {
                GridSceneBuilder.ChunkRecord r = grid.chunks[i];
                Mesh mesh = r.fillMesh != null ? r.fillMesh : r.edgeMesh;
                Assert.AreEqual(records[i][0], (ulong)mesh.vertices.Length, names[i] + ": vertices");
                Assert.AreEqual(records[i][1], MeshHash(mesh), names[i] + ": corners, texture coordinates and indices");
            }
        }

        [Test]
        public void EveryRecordMatchesTheModel()
        {
            Grids.Clear();
            GridSceneBuilder grid = GoldenGrid("Golden", EdgeGoldens.Width, EdgeGoldens.Height);
            grid.chunkSize = 7;
            for (int i = 0; i < grid.cells.Length; i++)
            {
                grid.cells[i].kind = EdgeGoldens.Kinds[i];
                grid.cells[i].anchor = EdgeGoldens.Anchors[i];
                grid.cells[i].randomValue = EdgeGoldens.Randoms[i];
            }
            grid.BuildScene();
            Compare(grid, ChunkGoldens.GoldenNames, ChunkGoldens.Golden);
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        [Test]
        public void ACheckerboardIsCarriedIntoAFurtherRecord()
        {
            Grids.Clear();
            GridSceneBuilder grid = GoldenGrid("Checker", 100, 50);
            grid.chunkSize = 128;
            for (int y = 0; y < 50; y++)
            {
                for (int x = 0; x < 100; x++)
                    grid.cells[x + y * 100].kind = (x + y) % 2 == 0 ? 1 : 0;
            }
            grid.BuildScene();
            Compare(grid, ChunkGoldens.CheckerNames, ChunkGoldens.Checker);
            Assert.AreEqual(0, Grids.Problems().Count, "no mesh refused its vertices");
        }
    }
}
