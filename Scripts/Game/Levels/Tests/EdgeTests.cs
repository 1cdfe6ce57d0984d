using System;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace LevelsTests
{
    public class EdgeTests
    {
        [Test]
        public void EdgePiecesOfSmallRegions()
        {
            Grids.Clear();
            TileSet tiles = Grids.Keyed();
            // rows, quads as "key x,y" (the average of the corners, in the builder's space)
            object[][] cases =
            {
                new object[] { "lone Full: sides, underside and caps, top and caps",
                               new[] { ".....", ".....", "..1..", ".....", "....." },
                               new[] { "Left 2,2.5", "Right 3,2.5", "Bottom 2.5,2", "BottomLeftEnd 2,2", "BottomRightEnd 3,2",
                                       "Top 2.5,3", "TopLeftEnd 2,3", "TopRightEnd 3,3" } },
                new object[] { "top row: no top strip or top caps",
                               new[] { "..1..", ".....", "....." },
                               new[] { "Left 2,2.5", "Right 3,2.5", "Bottom 2.5,2", "BottomLeftEnd 2,2", "BottomRightEnd 3,2" } },
                new object[] { "left column: no left strip, but a cap at the border",
                               new[] { "...", "...", "1..", "...", "..." },
                               new[] { "Right 1,2.5", "Bottom 0.5,2", "BottomLeftEnd 0,2", "BottomRightEnd 1,2",
                                       "Top 0.5,3", "TopLeftEnd 0,3", "TopRightEnd 1,3" } },
                new object[] { "two side by side share one surface",
                               new[] { "....", ".11.", "...." },
                               new[] { "Left 1,1.5", "Right 3,1.5", "Bottom 1.5,1", "Bottom 2.5,1", "BottomLeftEnd 1,1", "BottomRightEnd 3,1",
                                       "Top 1.5,2", "Top 2.5,2", "TopLeftEnd 1,2", "TopRightEnd 3,2" } },
                new object[] { "slope on Full: the shared cap comes twice",
                               new[] { "....", ".2..", ".1..", "...." },
                               new[] { "Right 2,2.5", "Left 1,1.5", "Right 2,1.5", "Bottom 1.5,1", "BottomLeftEnd 1,1", "BottomRightEnd 2,1",
                                       "Top 1.5,2.5", "TopLeftEnd 1,2", "TopLeftEnd 1,2", "TopRightEnd 2,3" } },
                new object[] { "wide bottom piece: the anchor draws both top halves, the partner its own underside",
                               new[] { "....", "..4.", "...." },
                               new[] { "Right 3,1.5", "Bottom 1.5,1", "Bottom 2.5,1", "BottomLeftEnd 1,1", "BottomRightEnd 3,1",
                                       "Top 2.5,1.75", "Top 1.5,1.25", "TopLeftEnd 1,1", "TopRightEnd 3,2" } },
                // The raised end of a hanging slope's underside is flagged on the empty
                // cell above it, which no pass visits: no cap there.
                new object[] { "wide hanging piece: the anchor draws both undersides, the partner its own top",
                               new[] { "....", ".8..", "...." },
                               new[] { "Left 1,1.5", "Bottom 1.5,1.25", "Bottom 2.5,1.75", "BottomLeftEnd 1,1",
                                       "Top 1.5,2", "Top 2.5,2", "TopLeftEnd 1,2", "TopRightEnd 3,2" } },
            };
            foreach (object[] c in cases)
            {
                GridSceneBuilder grid = Grids.Make(tiles, (string[])c[1]);
                Assert.AreEqual((string[])c[2], Grids.Edges(grid).ToArray(), (string)c[0]);
            }
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        // A build reads the cells into arrays of its own; edges asked for
        // between builds, after cells changed and their corner flags were
        // worked out again, are those of the cells as they are now.
        [Test]
        public void EdgesBetweenBuildsFollowCellsChangedSinceTheLastBuild()
        {
            Grids.Clear();
            TileSet tiles = Grids.Keyed();
            GridSceneBuilder grid = Grids.Make(tiles, ".....", ".111.", ".....");
            grid.BuildScene();
            grid.SetKind(2, 1, 2);
            grid.SetKind(3, 1, 0);
            grid.SetKind(2, 2, 1);
            grid.ComputeCornerFlags();
            List<string> edges = new List<string>();
            foreach (List<int> group in grid.FindSurfaceGroups())
            {
                MeshChunk chunk = new MeshChunk();
                grid.AddGroupEdges(group, chunk);
                edges.AddRange(Grids.Quads(chunk));
            }
            List<string> fresh = Grids.Edges(Grids.Make(tiles, ".....", ".12..", "..1.."));
            Assert.AreEqual(fresh.ToArray(), edges.ToArray());
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        // Between builds the passes keep, from one call to the next, the
        // table they choose tiles from; a change to the tile set between two
        // calls shows in the second, as it does for a builder that never
        // asked before.
        [Test]
        public void EdgesBetweenBuildsFollowTheTileSetAsItIsNow()
        {
            Grids.Clear();
            string[] rows = { ".....", ".12..", "..1..", "....." };
            // Keyed() lists the keys 0 to 8 in order, so entries[k] serves key k.
            object[][] cases =
            {
                new object[] { "an entry replaced",
                               (Action<TileSet>)(set => set.entries[0] = Grids.Entry(TileKey.Top, new Rect(0.5f, 0, 0.1f, 0.1f))) },
                new object[] { "two entries' keys swapped",
                               (Action<TileSet>)(set => { set.entries[7].key = TileKey.Right; set.entries[8].key = TileKey.Left; }) },
                new object[] { "a variant added in front",
                               (Action<TileSet>)(set => set.entries.Insert(0, Grids.Entry(TileKey.Bottom, new Rect(0.2f, 0, 0.1f, 0.1f)))) },
                new object[] { "the list replaced",
                               (Action<TileSet>)(set => { set.entries = new List<TileEntry>(set.entries); set.entries.Reverse(); set.entries[0].key = TileKey.Fill; }) },
            };
            foreach (object[] c in cases)
            {
                TileSet tiles = Grids.Keyed();
                GridSceneBuilder grid = Grids.Make(tiles, rows);
                string before = string.Join("|", Grids.Edges(grid).ToArray());
                ((Action<TileSet>)c[1])(tiles);
                List<string> edges = new List<string>();
                foreach (List<int> group in grid.FindSurfaceGroups())
                {
                    MeshChunk chunk = new MeshChunk();
                    grid.AddGroupEdges(group, chunk);
                    edges.AddRange(Grids.Quads(chunk));
                }
                List<string> fresh = Grids.Edges(Grids.Make(tiles, rows));
                Assert.AreNotEqual(before, string.Join("|", fresh.ToArray()), (string)c[0] + ": the change shows");
                Assert.AreEqual(fresh.ToArray(), edges.ToArray(), (string)c[0]);
            }
            // The reversed list has no Right tile any more: both builders report it.
            Grids.Problems();
        }

        [Test]
        public void CornerFlagsMarkSegmentEnds()
        {
            Grids.Clear();
            GridSceneBuilder grid = Grids.Make(Grids.Keyed(), "....", ".2..", ".1..", "....");
            grid.BuildScene();
            Assert.AreEqual(new[] { 0, 2, 0, 0, 1 | 4 | 8 }, new[] { grid.GetCornerFlags(0, 1), grid.GetCornerFlags(1, 1),
                                                                  grid.GetCornerFlags(2, 1), grid.GetCornerFlags(0, 2), grid.GetCornerFlags(1, 2) });
            grid.SetKind(1, 1, 0);
            grid.BuildScene();
            Assert.AreEqual(new[] { 0, 1 | 2 | 4 | 8 }, new[] { grid.GetCornerFlags(1, 1), grid.GetCornerFlags(1, 2) }, "a build starts from no flags");
            Assert.AreEqual(0, grid.GetCornerFlags(-1, 2));
            Assert.IsFalse(grid.HasCornerFlag(4, 2, 1));
            grid.AddCornerFlags(9, 9, 1);
        }

        [Test]
        public void GroupsAreEightConnectedAndOrderedByTheirFirstCell()
        {
            Grids.Clear();
            object[][] cases =
            {
                new object[] { "corner contact joins, a gap separates", new[] { "...1", "1..1", ".1.." }, "3 7|4 9" },
                new object[] { "diagonal chain", new[] { "1..", ".1.", "..1" }, "0 4 8" },
                new object[] { "breadth first from the start cell", new[] { "11", "11" }, "0 2 3 1" },
                new object[] { "partners are members", new[] { "....", ".5..", "...." }, "5 6" },
                new object[] { "empty grid", new[] { "...", "..." }, "" },
            };
            foreach (object[] c in cases)
            {
                GridSceneBuilder grid = Grids.Make(null, (string[])c[1]);
                List<string> groups = new List<string>();
                foreach (List<int> group in grid.FindSurfaceGroups())
                    groups.Add(string.Join(" ", group.ConvertAll(i => i.ToString()).ToArray()));
                Assert.AreEqual((string)c[2], string.Join("|", groups.ToArray()), (string)c[0]);
            }

            GridSceneBuilder two = Grids.Make(null, "1.1");
            int[] visits = new int[3];
            List<int> collected;
            Assert.IsFalse(two.CollectSurfaceGroup(visits, 1, 0, out collected));
            Assert.IsNull(collected);
            Assert.IsTrue(two.CollectSurfaceGroup(visits, 2, 0, out collected));
            Assert.AreEqual(new[] { 2 }, collected.ToArray());
            Assert.AreEqual(new[] { 0, 0, 1 }, visits);
        }

        [Test]
        public void MissingEdgeTilesAreReportedOncePerBuild()
        {
            Grids.Clear();
            TileSet tiles = Grids.Set(Grids.Entry(TileKey.Fill, new Rect(0, 0, 0.5f, 0.5f)));
            GridSceneBuilder grid = Grids.Make(tiles, "...", ".1.", "...");
            List<string> quads = Grids.Edges(grid);
            Assert.AreEqual(8, quads.Count, "quads are still added");
            Assert.AreEqual(new List<string> { "error " + GridSceneBuilder.MissingTileErrorPrefix + "Left" }, Grids.Problems());
            Grids.Edges(Grids.Make(tiles, "1"));
            Assert.AreEqual(new List<string> { "error " + GridSceneBuilder.MissingTileErrorPrefix + "Bottom" }, Grids.Problems(),
                            "a strip tile is asked for even where none is drawn");
        }
    }
}
