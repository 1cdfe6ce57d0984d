using System;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace LevelsTests
{
    // Every kind beside every kind, with trimmed, offset and varied tiles:
    // the edge quads of each group match, bit for bit, a model written apart
    // from this code (Fixtures/edge_model.py).
    public class EdgeGoldenTests
    {
        static float Float(uint bits)
        {
            return BitConverter.ToSingle(BitConverter.GetBytes(bits), 0);
        }

        static ulong Hash(ulong h, float value)
        {
            foreach (byte b in BitConverter.GetBytes(value))
            {
                h ^= b;
                h *= 0x100000001B3UL;
            }
            return h;
        }

        [Test]
        public void EdgeQuadsMatchTheModel()
        {
            Grids.Clear();
            List<TileEntry> entries = new List<TileEntry>();
            foreach (uint[] e in EdgeGoldens.Entries)
            {
                TileEntry entry = new TileEntry();
                entry.key = (TileKey)e[0];
                entry.region.rect = new Rect(Float(e[1]), Float(e[2]), Float(e[3]), Float(e[4]));
                entry.region.width = (int)e[5];
                entry.region.height = (int)e[6];
                entry.region.sourceWidth = (int)e[7];
                entry.region.sourceHeight = (int)e[8];
                entry.region.offsetX = (int)e[9];
                entry.region.offsetY = (int)e[10];
                entry.offset = new Vector2(Float(e[11]), Float(e[12]));
                entries.Add(entry);
            }
            EngineState.AddScript(typeof(GridSceneBuilder));
            EngineState.AddScript(typeof(HelperRoot));
            GridSceneBuilder grid = new GameObject("Golden").AddComponent<GridSceneBuilder>();
            grid.Init(Grids.Set(entries.ToArray()), EdgeGoldens.Width, EdgeGoldens.Height);
            for (int i = 0; i < grid.cells.Length; i++)
            {
                grid.cells[i].kind = EdgeGoldens.Kinds[i];
                grid.cells[i].anchor = EdgeGoldens.Anchors[i];
                grid.cells[i].randomValue = EdgeGoldens.Randoms[i];
            }
            grid.BuildScene();
            List<List<int>> groups = grid.FindSurfaceGroups();
            Assert.AreEqual(EdgeGoldens.Groups.Length, groups.Count, "groups");
            for (int g = 0; g < groups.Count; g++)
            {
                MeshChunk chunk = new MeshChunk();
                grid.AddGroupEdges(groups[g], chunk);
                ulong h = 0xCBF29CE484222325UL;
                for (int q = 0; q + 3 < chunk.vertices.Count; q += 4)
                {
                    for (int k = 0; k < 4; k++)
                    {
                        h = Hash(h, chunk.vertices[q + k].x);
                        h = Hash(h, chunk.vertices[q + k].y);
                    }
                    for (int k = 0; k < 4; k++)
                    {
                        h = Hash(h, chunk.uvs[q + k].x);
                        h = Hash(h, chunk.uvs[q + k].y);
                    }
                }
                string name = "group " + g + " from cell " + groups[g][0];
                Assert.AreEqual(EdgeGoldens.Groups[g][0], (ulong)groups[g][0], name + ": first cell");
                Assert.AreEqual(EdgeGoldens.Groups[g][1], (ulong)(chunk.vertices.Count / 4), name + ": quads");
                Assert.AreEqual(EdgeGoldens.Groups[g][2], h, name + ": corners and texture coordinates");
            }
            Assert.AreEqual(0, Grids.Problems().Count);
        }
    }
}
