using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    public class PolygonSorterTests
    {
        // One triangle per depth, its three vertices on that depth along
        // every axis, written in a turning order that the sort must keep.
        static Mesh Layers(params float[] depths)
        {
            return LayersAt(d => new Vector3(d, d, d), depths);
        }

        // One triangle per value, its three vertices at place(value).
        static Mesh LayersAt(System.Func<float, Vector3> place, params float[] depths)
        {
            Vector3[] vertices = new Vector3[3 * depths.Length];
            int[] triangles = new int[3 * depths.Length];
            for (int k = 0; k < depths.Length; k++)
            {
                Vector3 at = place(depths[k]);
                vertices[3 * k] = at;
                vertices[3 * k + 1] = at;
                vertices[3 * k + 2] = at;
                triangles[3 * k] = 3 * k + 2;
                triangles[3 * k + 1] = 3 * k;
                triangles[3 * k + 2] = 3 * k + 1;
            }
            Mesh mesh = new Mesh();
            mesh.vertices = vertices;
            mesh.triangles = triangles;
            return mesh;
        }

        // The input triangle each output triangle is, checking its winding.
        static int[] Order(Mesh mesh)
        {
            int[] triangles = mesh.triangles;
            int[] order = new int[triangles.Length / 3];
            for (int i = 0; i < order.Length; i++)
            {
                int k = triangles[3 * i + 1] / 3;
                Assert.AreEqual(new int[] { 3 * k + 2, 3 * k, 3 * k + 1 }, new int[] { triangles[3 * i], triangles[3 * i + 1], triangles[3 * i + 2] }, "winding of " + k);
                order[i] = k;
            }
            return order;
        }

        [Test]
        public void TrianglesSortByTheirMeanOnTheAxis()
        {
            float nan = float.NaN;
            // depths, axis, ascending -> order of the input triangles
            object[][] cases =
            {
                new object[] { new float[] { 1, 0 }, 2, true, new int[] { 1, 0 } },
                new object[] { new float[] { 1, 0 }, 2, false, new int[] { 0, 1 } },
                new object[] { new float[] { 3, -1, 2, 0 }, 0, true, new int[] { 1, 3, 2, 0 } },
                new object[] { new float[] { 3, -1, 2, 0 }, 1, false, new int[] { 0, 2, 3, 1 } },
                new object[] { new float[] { 2, nan, -5 }, 2, true, new int[] { 1, 2, 0 } },     // NaN first
                new object[] { new float[] { 2, nan, -5 }, 2, false, new int[] { 0, 2, 1 } },    // and last
                // Equal depths keep their order both ways.
                new object[] { new float[] { 1, 0, 1, 0, 1 }, 2, true, new int[] { 1, 3, 0, 2, 4 } },
                new object[] { new float[] { 1, 0, 1, 0, 1 }, 2, false, new int[] { 0, 2, 4, 1, 3 } },
                new object[] { new float[] { 3, 1, 2 }, 3, true, new int[] { 0, 1, 2 } },        // no such axis: all depths 0
                new object[] { new float[] { 3, 1, 2 }, -1, false, new int[] { 0, 1, 2 } },
                new object[] { new float[0], 2, true, new int[0] },
            };
            foreach (object[] c in cases)
            {
                float[] depths = (float[])c[0];
                string name = string.Join(" ", System.Array.ConvertAll(depths, d => d.ToString())) + " axis " + c[1] + (((bool)c[2]) ? " up" : " down");
                Mesh mesh = Layers(depths);
                EngineState.TakeLog();
                PolygonSorter.SortTriangles(mesh, (int)c[1], (bool)c[2]);
                Assert.AreEqual(0, EngineState.TakeLog().Length, name);
                Assert.AreEqual((int[])c[3], Order(mesh), name);
                Object.DestroyImmediate(mesh);
            }

            // A real quad: each triangle's depth is the mean of its three corners.
            Mesh quad = new Mesh();
            quad.vertices = new Vector3[] { new Vector3(0, 0, 2), new Vector3(0, 1, 1), new Vector3(1, 1, 0), new Vector3(1, 0, -3) };
            quad.triangles = new int[] { 0, 1, 2, 2, 3, 0 };   // depths 1 and -1/3
            PolygonSorter.SortTriangles(quad, 2, true);
            Assert.AreEqual(new int[] { 2, 3, 0, 0, 1, 2 }, quad.triangles);
            PolygonSorter.SortTriangles(quad, 1, true);        // depths 2/3 and 1/3
            Assert.AreEqual(new int[] { 2, 3, 0, 0, 1, 2 }, quad.triangles);
            Object.DestroyImmediate(quad);
        }

        [Test]
        public void ManyTrianglesSortAsAStableSortOfTheirDepths()
        {
            // Depths over the whole range of signs and exponents, many of
            // them equal; a large mesh, then a smaller one after it, then the
            // large one again: what one call keeps must not reach the next.
            System.Random random = new System.Random(11);
            foreach (int count in new int[] { 3000, 17, 3000, 1 })
                foreach (bool ascending in new bool[] { true, false })
                {
                    float[] depths = new float[count];
                    for (int k = 0; k < count; k++)
                    {
                        int kind = random.Next(4);
                        depths[k] = kind == 0 ? random.Next(-3, 4)
                                  : kind == 1 ? (float)(random.NextDouble() - 0.5) * 1e-30f
                                  : kind == 2 ? (float)(random.NextDouble() - 0.5) * 1e30f
                                  : (float)(random.NextDouble() - 0.5) * 20;
                    }
                    int[] expected = new int[count];
                    for (int k = 0; k < count; k++)
                        expected[k] = k;
                    // Insertion sort: stable by construction.
                    for (int i = 1; i < count; i++)
                    {
                        int k = expected[i];
                        int j = i;
                        for (; j > 0 && (ascending ? depths[expected[j - 1]] > depths[k] : depths[expected[j - 1]] < depths[k]); j--)
                            expected[j] = expected[j - 1];
                        expected[j] = k;
                    }
                    Mesh mesh = Layers(depths);
                    PolygonSorter.SortTriangles(mesh, 2, ascending);
                    Assert.AreEqual(expected, Order(mesh), count + (ascending ? " up" : " down"));
                    Object.DestroyImmediate(mesh);
                }
        }

        [Test]
        public void TrianglesCompareByDepthWithNaNLowest()
        {
            // a, b -> sign
            float[,] cases = { { 0, 1, -1 }, { 1, 0, 1 }, { 2, 2, 0 }, { float.NaN, -1e30f, -1 }, { 5, float.NaN, 1 }, { float.NaN, float.NaN, 0 } };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                PolygonSorter.Triangle a = new PolygonSorter.Triangle();
                PolygonSorter.Triangle b = new PolygonSorter.Triangle();
                a.depth = cases[i, 0];
                b.depth = cases[i, 1];
                Assert.AreEqual((int)cases[i, 2], System.Math.Sign(PolygonSorter.CompareTriangles(a, b)), "case " + i);
            }
            PolygonSorter.Triangle fresh = new PolygonSorter.Triangle();
            Assert.AreEqual(new int[] { 0, 0, 0 }, fresh.indices);
            Assert.AreEqual(0.0f, fresh.depth);
        }

        [Test]
        public void AFreshSorterSortsAlongXAscending()
        {
            // Triangles at x 2, 0, 1 whose z runs the other way, so that
            // each axis gives its own order.
            Sprites.Clear();
            Mesh mesh = LayersAt(x => new Vector3(x, 0, -x), 2, 0, 1);
            GameObject layered = new GameObject("Layered");
            layered.AddComponent<MeshFilter>().sharedMesh = mesh;
            PolygonSorter sorter = layered.AddComponent<PolygonSorter>();
            Assert.AreEqual(0, sorter.sortAxis);
            Assert.IsTrue(sorter.ascending);
            EngineState.PlayerFrame(0.125f);
            Assert.AreEqual(0, Sprites.Problems().Count);
            Assert.AreEqual(new int[] { 1, 2, 0 }, Order(layered.GetComponent<MeshFilter>().sharedMesh), "by x, least first");
            Sprites.Clear();
        }

        [Test]
        public void AtStartTheFiltersOwnCopyOrTheSkinnedMeshIsSorted()
        {
            Sprites.Clear();
            Mesh shared = Layers(1, 0);
            GameObject filtered = new GameObject("Filtered");
            MeshFilter filter = filtered.AddComponent<MeshFilter>();
            filter.sharedMesh = shared;
            filtered.AddComponent<PolygonSorter>();

            Mesh skinnedMesh = Layers(0, 1);
            GameObject rig = new GameObject("Rig");
            EngineState.SetSkinnedMesh(rig.AddComponent<SkinnedMeshRenderer>(), skinnedMesh);
            PolygonSorter down = rig.AddComponent<PolygonSorter>();
            down.ascending = false;
            down.sortAxis = 0;
            Mesh other = Layers(1, 0);
            GameObject second = new GameObject("Second");
            EngineState.SetSkinnedMesh(second.AddComponent<SkinnedMeshRenderer>(), other);
            second.AddComponent<PolygonSorter>();

            new GameObject("Nothing").AddComponent<PolygonSorter>();
            EngineState.PlayerFrame(0.125f);
            Assert.AreEqual(0, Sprites.Problems().Count);
            Assert.AreEqual(new int[] { 0, 1 }, Order(shared), "the shared asset stays");
            Assert.AreNotEqual(shared, filter.sharedMesh, "the filter has its own copy");
            Assert.AreEqual(new int[] { 1, 0 }, Order(filter.sharedMesh));
            Assert.AreEqual(new int[] { 1, 0 }, Order(skinnedMesh), "descending on x");
            Assert.AreEqual(new int[] { 1, 0 }, Order(other), "the skinned mesh itself, for every user");
            Sprites.Clear();
        }
    }
}
