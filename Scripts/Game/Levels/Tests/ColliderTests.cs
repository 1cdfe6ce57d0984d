using System.Collections.Generic;
using System.Globalization;
using QuarnEngine;
using QuarnTesting;

namespace LevelsTests
{
    public class ColliderTests
    {
        // "x,y sx,sy angle" of every box under the collider root, in order.
        static List<string> Boxes(GridSceneBuilder grid)
        {
            List<string> boxes = new List<string>();
            foreach (Transform box in grid.colliderRoot.transform)
            {
                Vector3 p = box.position, s = box.localScale, up = box.up;
                // + 0 turns a negative zero into zero.
                double angle = System.Math.Atan2(-up.x, up.y) * 180 / System.Math.PI + 0.0;
                boxes.Add(string.Format(CultureInfo.InvariantCulture, "{0:0.####},{1:0.####} {2:0.####},{3:0.####} {4:0.##}",
                                        p.x, p.y, s.x, s.y, angle));
                Assert.IsNotNull(box.gameObject.GetComponent("BoxCollider"), "one box collider");
            }
            return boxes;
        }

        [Test]
        public void BoxesRunAlongExposedSidesAndSlopes()
        {
            Grids.Clear();
            object[][] cases =
            {
                new object[] { "lone Full", new[] { "...", ".1.", "..." },
                               new[] { "1.05,1.4 0.1,1 0", "1.95,1.4 0.1,1 0", "1.5,1.95 1,0.1 0", "1.5,0.95 1,0.1 0" } },
                new object[] { "on the border", new[] { "1..", "...", "..." },
                               new[] { "0.95,2.4 0.1,1 0", "0.5,1.95 1,0.1 0" } },
                new object[] { "runs", new[] { "....", ".11.", ".11.", "...." },
                               new[] { "1.05,1.9 0.1,2 0", "2.95,1.9 0.1,2 0", "2,2.95 2,0.1 0", "2,0.95 2,0.1 0" } },
                new object[] { "slope resting on its bottom", new[] { "...", ".2.", "..." },
                               new[] { "1.95,1.4 0.1,1 0", "1.5,0.95 1,0.1 0", "1.5354,1.4646 1.4142,0.1 45" } },
                new object[] { "hanging slope", new[] { "...", ".6.", "..." },
                               new[] { "1.05,1.4 0.1,1 0", "1.5,1.95 1,0.1 0", "1.4646,1.4354 1.4142,0.1 45" } },
                new object[] { "hanging slope, right angle right", new[] { "...", ".7.", "..." },
                               new[] { "1.95,1.4 0.1,1 0", "1.5,1.95 1,0.1 0", "1.5354,1.4354 1.4142,0.1 -45" } },
                new object[] { "wide slope", new[] { "....", "..4.", "...." },
                               new[] { "2.95,1.4 0.1,1 0", "2,0.95 2,0.1 0", "2.0224,1.4553 2.2361,0.1 26.58" } },
                new object[] { "wide slope, right angle left", new[] { "....", ".5..", "...." },
                               new[] { "1.05,1.4 0.1,1 0", "2,0.95 2,0.1 0", "1.9776,1.4553 2.2361,0.1 -26.58" } },
            };
            foreach (object[] c in cases)
            {
                GridSceneBuilder grid = Grids.Make(null, (string[])c[1]);
                grid.RebuildColliders();
                Assert.AreEqual((string[])c[2], Boxes(grid).ToArray(), (string)c[0]);
                Assert.IsFalse(grid.collidersDirty);
            }
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        [Test]
        public void ARebuildLeavesOneRootUnderTheContainer()
        {
            Grids.Clear();
            GridSceneBuilder grid = Grids.Make(null, "...", ".1.", "...");
            grid.RebuildColliders();
            GameObject first = grid.colliderRoot;
            grid.RebuildColliders();
            Assert.IsTrue(first == null, "the old root is destroyed");
            Assert.IsTrue(grid.container.transform == grid.colliderRoot.transform.parent);
            Assert.AreEqual(1, grid.container.transform.childCount);
            Object[] roots = Object.FindObjectsOfType(typeof(HelperRoot));
            Assert.AreEqual(1, roots.Length);
            Assert.IsTrue(((HelperRoot)roots[0]).transform == grid.container.transform.parent);

            GridSceneBuilder loose = Grids.Make(null, "1");
            loose.parentColliders = false;
            loose.RebuildColliders();
            Assert.IsNull(loose.colliderRoot.transform.parent);
            Assert.AreEqual(1, Object.FindObjectsOfType(typeof(HelperRoot)).Length, "one hidden root for both builders");
        }

        [Test]
        public void RaysDownHitFloorsAndSlopesOnTheSurface()
        {
            Grids.Clear();
            GridSceneBuilder grid = Grids.Make(null, "............", "............", ".2.3..4.5...", "111111111111");
            grid.RebuildColliders();
            EngineState.PlayerFrame(0.02f);
            // x of the ray, height of the surface there
            float[][] cases =
            {
                new[] { 0.5f, 1 }, new[] { 2.5f, 1 }, new[] { 7.5f, 1 }, new[] { 10.5f, 1 },
                new[] { 1.25f, 1.25f }, new[] { 1.75f, 1.75f },
                new[] { 3.25f, 1.75f }, new[] { 3.75f, 1.25f },
                new[] { 5.5f, 1.25f }, new[] { 6.5f, 1.75f },
                new[] { 8.5f, 1.75f }, new[] { 9.5f, 1.25f },
            };
            foreach (float[] c in cases)
            {
                RaycastHit hit;
                string name = "ray at x " + c[0].ToString(CultureInfo.InvariantCulture);
                Assert.IsTrue(Physics.Raycast(new Vector3(c[0], 10, 0), Vector3.down, out hit), name);
                Assert.AreEqual(c[1], hit.point.y, 1e-3, name);
            }
        }
    }
}
