using System.Collections.Generic;
using System.Globalization;
using QuarnEngine;
using QuarnTesting;

namespace LevelsTests
{
    static class Grids
    {
        public static void Clear()
        {
            EngineState.DestroyAllGameObjects();
            EngineState.TakeLog();
        }

        public static List<string> Problems()
        {
            List<string> problems = new List<string>();
            foreach (string line in EngineState.TakeLog())
            {
                if (!line.StartsWith("log "))
                    problems.Add(line);
            }
            return problems;
        }

        // The set warns that it was made with new; the warning is dropped.
        public static TileSet Set(params TileEntry[] entries)
        {
            EngineState.AddScript(typeof(TileSet));
            TileSet set = new TileSet();
            set.entries.AddRange(entries);
            EngineState.TakeLog();
            return set;
        }

        public static TileEntry Entry(TileKey key, Rect rect, int width = 16, int height = 16)
        {
            TileEntry entry = new TileEntry();
            entry.key = key;
            entry.region.rect = rect;
            entry.region.width = entry.region.sourceWidth = width;
            entry.region.height = entry.region.sourceHeight = height;
            return entry;
        }

        // Every key of 0 to 8 once, 16 pixels square (one cell), its texture
        // rectangle starting at x = key / 10, so a quad tells its key.
        public static TileSet Keyed()
        {
            List<TileEntry> entries = new List<TileEntry>();
            for (int k = 0; k <= 8; k++)
                entries.Add(Entry((TileKey)k, new Rect(k * 0.1f, 0, 0.1f, 0.1f)));
            return Set(entries.ToArray());
        }

        // A builder on a width x height grid whose rows are given as text,
        // top row first: '.' empty, '1' to '9' the kind.
        public static GridSceneBuilder Make(TileSet set, params string[] rows)
        {
            EngineState.AddScript(typeof(GridSceneBuilder));
            EngineState.AddScript(typeof(HelperRoot));
            GridSceneBuilder builder = new GameObject("Grid").AddComponent<GridSceneBuilder>();
            int width = rows.Length > 0 ? rows[0].Length : 1;
            builder.Init(set, width, rows.Length);
            for (int y = 0; y < rows.Length; y++)
            {
                for (int x = 0; x < width; x++)
                {
                    if (rows[y][x] != '.')
                        builder.SetKind(x, y, rows[y][x] - '0');
                }
            }
            return builder;
        }

        // One text per quad of the chunk: the key its texture rectangle
        // tells, then the average of its corners.
        public static List<string> Quads(MeshChunk chunk)
        {
            List<string> quads = new List<string>();
            for (int q = 0; q + 3 < chunk.vertices.Count; q += 4)
            {
                Vector3 sum = chunk.vertices[q] + chunk.vertices[q + 1] + chunk.vertices[q + 2] + chunk.vertices[q + 3];
                TileKey key = (TileKey)Mathf.RoundToInt(chunk.uvs[q].x * 10);
                quads.Add(string.Format(CultureInfo.InvariantCulture, "{0} {1:0.###},{2:0.###}", key, sum.x / 4, sum.y / 4));
            }
            return quads;
        }

        // The edge quads of every group, each group's list in order.
        public static List<string> Edges(GridSceneBuilder builder)
        {
            builder.BuildScene();
            List<string> all = new List<string>();
            foreach (List<int> group in builder.FindSurfaceGroups())
            {
                MeshChunk chunk = new MeshChunk();
                builder.AddGroupEdges(group, chunk);
                all.AddRange(Quads(chunk));
            }
            return all;
        }
    }
}
