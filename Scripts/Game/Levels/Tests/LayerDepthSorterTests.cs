using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace LevelsTests
{
    public class LayerDepthSorterTests
    {
        static LayerDepthSorter MakeSorter()
        {
            EngineState.AddScript(typeof(LayerDepthSorter));
            return new GameObject("Layers").AddComponent<LayerDepthSorter>();
        }

        static Transform Layer(LayerDepthSorter sorter, string name, float z)
        {
            Transform layer = new GameObject(name).transform;
            layer.position = new Vector3(0, 0, z);
            layer.parent = sorter.transform;
            return layer;
        }

        // The layers' names after the sort, in sorted order (by their new number).
        static string[] SortedNames(LayerDepthSorter sorter)
        {
            List<string> names = new List<string>();
            foreach (Transform child in sorter.transform)
                names.Add(child.name);
            names.Sort((a, b) => int.Parse(a.Substring(0, a.IndexOf(' '))).CompareTo(int.Parse(b.Substring(0, b.IndexOf(' ')))));
            return names.ToArray();
        }

        [Test]
        public void LayersAreNumberedFarToNear()
        {
            Grids.Clear();
            object[][] cases =
            {
                new object[] { "old prefixes go", new[] { "2 Back", "Front", "0 Middle" }, new[] { 10f, 0f, 5f },
                               new[] { "0 Back", "1 Middle", "2 Front" } },
                new object[] { "a number after the space stays", new[] { "Hill 2", "Sky" }, new[] { 1f, 3f },
                               new[] { "0 Sky", "1 Hill 2" } },
                new object[] { "two words", new[] { "Big Hill", "-3 Sea" }, new[] { 4f, 2f },
                               new[] { "0 Big Hill", "1 Sea" } },
                new object[] { "a leading space is no prefix", new[] { " 5 Rock" }, new[] { 0f },
                               new[] { "0  5 Rock" } },
            };
            foreach (object[] c in cases)
            {
                LayerDepthSorter sorter = MakeSorter();
                string[] names = (string[])c[1];
                float[] depths = (float[])c[2];
                for (int i = 0; i < names.Length; i++)
                    Layer(sorter, names[i], depths[i]);
                sorter.DepthSort(false);
                Assert.AreEqual((string[])c[3], SortedNames(sorter), (string)c[0]);
                sorter.DepthSort(false);
                Assert.AreEqual((string[])c[3], SortedNames(sorter), (string)c[0] + ": a second sort stacks nothing");
                Object.DestroyImmediate(sorter.gameObject);
            }
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        // Seventeen or more children sharing depths: the comparison is not
        // a consistent order, and the sort must still finish.
        [Test]
        public void ManyLayersOfSharedDepthSort()
        {
            Grids.Clear();
            LayerDepthSorter sorter = MakeSorter();
            for (int i = 0; i < 40; i++)
                Layer(sorter, "L" + i, (i * 7) % 5);
            sorter.DepthSort(false);
            string[] names = SortedNames(sorter);
            float last = float.MaxValue;
            foreach (string name in names)
            {
                float z = sorter.transform.Find(name).position.z;
                Assert.IsTrue(z <= last, name + " comes after a nearer layer");
                last = z;
            }
            Assert.AreEqual(-1, LayerDepthSorter.CompareDepth(sorter.transform.GetChild(0), sorter.transform.GetChild(5)), "equal z: each comes first");
            Assert.AreEqual(-1, LayerDepthSorter.CompareDepth(sorter.transform.GetChild(5), sorter.transform.GetChild(0)));
            Assert.AreEqual(0, LayerDepthSorter.CompareDepth(sorter.transform.GetChild(1), sorter.transform.GetChild(1)));
            Assert.AreEqual(0, Grids.Problems().Count);
        }

        [Test]
        public void EdgeQueuesStepByTwentyFromTheFirstGrid()
        {
            Grids.Clear();
            Shader shader = (Shader)EngineState.MakeShader("Shader \"Test/Layers\" { SubShader { Pass { } } }");
            object[][] cases =
            {
                new object[] { "grid second", new[] { false, true, true }, new[] { 0, -5, 15 } },
                new object[] { "no grid: from the farthest", new[] { false, false, false }, new[] { 0, 0, 0 } },
                new object[] { "grid first", new[] { true, false, true }, new[] { -5, 0, 35 } },
            };
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                LayerDepthSorter sorter = MakeSorter();
                bool[] grids = (bool[])c[1];
                List<GridSceneBuilder> builders = new List<GridSceneBuilder>();
                TileSet set = Grids.Keyed();
                set.fillMaterial = new Material(shader);
                set.edgeMaterial = new Material(shader);
                int queue = set.edgeMaterial.renderQueue;
                for (int i = 0; i < grids.Length; i++)
                {
                    Transform layer = Layer(sorter, "Layer" + i, 10 - i);
                    if (!grids[i])
                    {
                        builders.Add(null);
                        continue;
                    }
                    GridSceneBuilder grid = Grids.Make(set, "...", ".1.", "...");
                    grid.transform.position = layer.position;
                    grid.transform.parent = sorter.transform;
                    grid.BuildScene();
                    Object.DestroyImmediate(layer.gameObject);
                    builders.Add(grid);
                }
                sorter.DepthSort(true);
                int[] offsets = (int[])c[2];
                for (int i = 0; i < grids.Length; i++)
                {
                    if (builders[i] == null)
                        continue;
                    Renderer edge = builders[i].chunks[1].chunkObject.transform.Find(GridSceneBuilder.EdgeLayerChildName).GetComponent<Renderer>();
                    Assert.AreEqual(queue + offsets[i], edge.sharedMaterial.renderQueue, name + " layer " + i);
                }
                Grids.Clear();
            }
            LayerDepthSorter.DepthSortAll(true);
            Assert.AreEqual(new List<string> { "warning " + LayerDepthSorter.NoLayerSorterWarning }, Grids.Problems());
        }

        [Test]
        public void CameraBoundsKeepTheViewOnTheLargestGrid()
        {
            Grids.Clear();
            Camera camera = new GameObject("Camera").AddComponent<Camera>();
            camera.transform.position = new Vector3(3, 4, -10);
            Assert.AreEqual(60, camera.fieldOfView, 1e-4, "a new camera sees 60 degrees");
            Rect none = LayerDepthSorter.ComputeCameraBounds(camera, 1.5f, 10, false);
            Assert.AreEqual(-2 * 8.6603, none.width, 1e-3, "no grid: an area of 0");
            Grids.Make(null, new string('.', 40));
            GridSceneBuilder big = Grids.Make(null, "....");
            big.Resize(12, 20);
            object[][] cases =
            {
                new object[] { "from the camera's z", 10f, false, new[] { 8.6603f, 5.7735f, 22.6795f, 8.4530f } },
                new object[] { "from the distance", 4f, true, new[] { -3.4641f, -2.3094f, 46.9282f, 24.6188f } },
                new object[] { "a negative distance widens", -4f, true, new[] { 3.4641f, 2.3094f, 46.9282f, 24.6188f } },
            };
            foreach (object[] c in cases)
            {
                Rect r = LayerDepthSorter.ComputeCameraBounds(camera, 1.5f, (float)c[1], (bool)c[2]);
                float[] e = (float[])c[3];
                float[] got = { r.x, r.y, r.width, r.height };
                for (int i = 0; i < 4; i++)
                    Assert.AreEqual(e[i], got[i], 1e-3, (string)c[0] + " value " + i);
            }
        }
    }
}
