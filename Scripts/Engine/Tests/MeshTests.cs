using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // Meshes that scripts build, and the mesh filters that hold them.
    public class MeshTests
    {
        static readonly Vector3[] kQuad = {
            new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(1, 1, 0), new Vector3(0, 1, 0),
        };

        static Mesh NewQuad()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = kQuad;
            mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
            return mesh;
        }

        [Test]
        public void ArraysCrossAsCopies()
        {
            Mesh mesh = new Mesh();
            Assert.AreEqual(0, mesh.vertices.Length, "a new mesh is empty");
            Assert.AreEqual(0, mesh.triangles.Length);
            mesh.vertices = kQuad;
            Vector3[] read = mesh.vertices;
            Assert.AreEqual(kQuad, read);
            read[0] = new Vector3(9, 9, 9);
            Assert.AreEqual(kQuad[0], mesh.vertices[0], "each read is a new array");
            Assert.IsFalse(ReferenceEquals(mesh.vertices, mesh.vertices));

            int[] triangles = { 0, 1, 2, 0, 2, 3 };
            mesh.triangles = triangles;
            Assert.AreEqual(triangles, mesh.triangles);
            Assert.AreEqual(typeof(int[]), mesh.triangles.GetType());

            mesh.Clear();
            Assert.AreEqual(0, mesh.vertices.Length);
            Assert.AreEqual(0, mesh.triangles.Length);
            Object.DestroyImmediate(mesh);
        }

        [Test]
        public void ChannelsReadBackAsCopies()
        {
            Mesh mesh = NewQuad();
            Assert.AreEqual(0, mesh.uv.Length, "no channel yet");
            Assert.AreEqual(0, mesh.normals.Length);
            Assert.AreEqual(0, mesh.colors.Length);

            Vector2[] uv = { new Vector2(0, 0), new Vector2(0.25f, 0), new Vector2(0.25f, 0.5f), new Vector2(0, 0.5f) };
            Vector3[] normals = { Vector3.back, Vector3.back, Vector3.up, Vector3.forward };
            // Byte steps, so they read back exactly.
            Color[] colors = { new Color(1, 0, 0, 1), new Color(0, 1, 0, 0), new Color(51 / 255f, 102 / 255f, 1, 0.2f), new Color(0, 0, 0, 1) };
            mesh.uv = uv;
            mesh.normals = normals;
            mesh.colors = colors;
            Assert.AreEqual(uv, mesh.uv);
            Assert.AreEqual(normals, mesh.normals);
            Color[] read = mesh.colors;
            for (int i = 0; i < colors.Length; i++)
            {
                Assert.AreEqual(colors[i].r, read[i].r, 1e-6f, "r " + i);
                Assert.AreEqual(colors[i].g, read[i].g, 1e-6f, "g " + i);
                Assert.AreEqual(colors[i].b, read[i].b, 1e-6f, "b " + i);
                Assert.AreEqual(colors[i].a, read[i].a, 1e-6f, "a " + i);
            }
            mesh.colors = new Color[] { new Color(0.5f, 0, 0, 0), colors[1], colors[2], colors[3] };
            Assert.AreEqual(128 / 255.0, mesh.colors[0].r, 1e-6, "kept as bytes, not floats");

            Vector2[] again = mesh.uv;
            again[0] = new Vector2(9, 9);
            Assert.AreEqual(uv[0], mesh.uv[0], "each read is a new array");
            mesh.uv = null;
            Assert.AreEqual(0, mesh.uv.Length);
            Assert.AreEqual(normals, mesh.normals, "the other channels stay");
            Object.DestroyImmediate(mesh);
        }

        [Test]
        public void ArraysOfTheWrongLengthAreRefusedWithAnErrorNotAnException()
        {
            Mesh mesh = NewQuad();
            EngineState.TakeLog();
            // (what is set, whether the engine logs an error)
            object[][] cases = {
                new object[] { (Action)(() => mesh.normals = new Vector3[3]), true },
                new object[] { (Action)(() => mesh.uv = new Vector2[5]), true },
                new object[] { (Action)(() => mesh.colors = new Color[1]), true },
                new object[] { (Action)(() => mesh.triangles = new int[] { 0, 1, 7 }), true },
                new object[] { (Action)(() => mesh.normals = new Vector3[4]), false },
                new object[] { (Action)(() => mesh.uv = null), false },
                new object[] { (Action)(() => mesh.colors = null), false },
                new object[] { (Action)(() => mesh.normals = null), false },
            };
            for (int i = 0; i < cases.Length; i++)
            {
                ((Action)cases[i][0])();
                string[] log = EngineState.TakeLog();
                Assert.AreEqual((bool)cases[i][1], log.Length > 0 && log[0].StartsWith("error "), "case " + i + ": " + string.Join("|", log));
            }
            Assert.AreEqual(kQuad, mesh.vertices, "the positions stayed");

            NullReferenceException raised = Assert.Throws<NullReferenceException>(() => mesh.vertices = null);
            Assert.AreEqual("", raised.Message);
            Assert.AreEqual(kQuad, mesh.vertices, "a null array changes nothing");
            Object.DestroyImmediate(mesh);
        }

        [Test]
        public void BoundsFollowTheVerticesWhenRecalculated()
        {
            Mesh mesh = NewQuad();
            GameObject gameObject = new GameObject("Bounds");
            gameObject.AddComponent<MeshFilter>().sharedMesh = mesh;
            MeshRenderer renderer = gameObject.AddComponent<MeshRenderer>();
            Check.Near(new Vector3(0.5f, 0.5f, 0), renderer.bounds.center, 1e-6f, "set vertices bring their bounds");
            Vector3[] moved = mesh.vertices;
            moved[2] = new Vector3(3, 3, 0);
            mesh.vertices = moved;
            Check.Near(new Vector3(0.5f, 0.5f, 0), renderer.bounds.center, 1e-6f, "the same count keeps the bounds");
            mesh.RecalculateBounds();
            Check.Near(new Vector3(1.5f, 1.5f, 0), renderer.bounds.center, 1e-6f, "recalculated");
            Scene.Clear();
        }

        [Test]
        public void AFilterGivesItsOwnCopyOrTheSharedMesh()
        {
            Scene.Clear();
            Mesh shared = NewQuad();
            shared.name = "Quad";
            MeshFilter filter = new GameObject("Filter").AddComponent<MeshFilter>();
            Assert.IsNull(filter.sharedMesh);
            filter.sharedMesh = shared;
            Assert.AreSame(shared, filter.sharedMesh, "no copy");

            Mesh own = filter.mesh;
            Assert.AreNotEqual(shared, own);
            Assert.AreEqual("Quad Instance", own.name);
            Assert.AreEqual(kQuad, own.vertices);
            Assert.AreSame(own, filter.mesh, "copied once");
            Assert.AreSame(own, filter.sharedMesh, "the filter keeps its copy");

            filter.mesh = shared;
            Assert.AreSame(shared, filter.sharedMesh, "set assigns the mesh itself");
            filter.sharedMesh = null;
            Assert.IsNull(filter.sharedMesh);
            Mesh forNone = filter.mesh;
            Assert.AreEqual(0, forNone.vertices.Length, "without a mesh, an empty one of its own");
            Scene.Clear();
        }
    }
}
