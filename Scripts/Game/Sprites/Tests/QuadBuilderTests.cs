using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    public class QuadBuilderTests
    {
        static QuadBuilder Quad(float x, float y, float size)
        {
            QuadBuilder b = new QuadBuilder();
            b.vertices.AddRange(new Vector3[] { new Vector3(x, y, 0), new Vector3(x, y + size, 0), new Vector3(x + size, y + size, 0), new Vector3(x + size, y, 0) });
            b.uvs.AddRange(new Vector2[] { new Vector2(0, 0), new Vector2(0, 1), new Vector2(1, 1), new Vector2(1, 0) });
            b.triangles.AddRange(new int[] { 0, 1, 2, 2, 3, 0 });
            return b;
        }

        [Test]
        public void NormalizeScreenSizeMapsToTheLogicalSize()
        {
            // width, height -> width, height
            int[,] cases =
            {
                { 480, 320, 480, 320 },
                { 320, 480, 320, 480 },
                { 960, 640, 960, 640 },   // aspect exactly 1.5 stays
                { 1024, 768, 1024, 768 }, // 1024 is not above 1024
                { 2048, 1536, 853, 640 },
                { 1136, 640, 1136, 640 },
                { 800, 480, 1067, 640 },
                { 1025, 600, 1093, 640 },
                { 500, 200, 500, 200 },   // 500 is not above 500
            };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                int w = cases[i, 0];
                int h = cases[i, 1];
                QuadBuilder.NormalizeScreenSize(ref w, ref h);
                Assert.AreEqual(new int[] { cases[i, 2], cases[i, 3] }, new int[] { w, h }, cases[i, 0] + "x" + cases[i, 1]);
            }
        }
    

        [Test]
        public void DeviceClassesFollowTheGeneration()
        {
            // generation -> class; 0 is an unrecognised model, 10 a later one
            int[,] cases = { { 0, 4 }, { 1, 3 }, { 2, 3 }, { 3, 3 }, { 4, 3 }, { 5, 3 }, { 6, 3 }, { 7, 4 }, { 8, 2 }, { 9, 2 }, { 10, 4 } };
            for (int i = 0; i < cases.GetLength(0); i++)
                Assert.AreEqual(cases[i, 1], QuadBuilder.DeviceClassOfGeneration(cases[i, 0]), "generation " + cases[i, 0]);
            Assert.AreEqual(QuadBuilder.DeviceClassOfGeneration((int)iPhoneSettings.generation), QuadBuilder.GetDeviceClass(), "the player is a phone");
        }

        [Test]
        public void AppendOffsetsTheAppendedIndices()
        {
            QuadBuilder empty = new QuadBuilder();
            Assert.AreEqual(0, empty.Append(Quad(0, 0, 1)));
            Assert.AreEqual(new int[] { 0, 1, 2, 2, 3, 0 }, empty.triangles.ToArray());

            QuadBuilder two = Quad(0, 0, 1);
            Assert.AreEqual(4, two.Append(Quad(5, 5, 1)));
            Assert.AreEqual(new int[] { 0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4 }, two.triangles.ToArray());
            Assert.AreEqual(8, two.uvs.Count);

            QuadBuilder copy = two.Clone();
            copy.vertices.Clear();
            Assert.AreEqual(8, two.vertices.Count, "a clone owns its lists");
        }

        [Test]
        public void UVsMapIntoARectangleClampedToItsEdges()
        {
            QuadBuilder b = new QuadBuilder();
            b.vertices.AddRange(new Vector3[] { Vector3.zero, Vector3.zero, Vector3.zero });
            b.uvs.AddRange(new Vector2[] { new Vector2(0.5f, 0.5f), new Vector2(1.5f, -0.5f), new Vector2(64, 32) });
            b.ScaleUVs(1, 1);
            b.MapUVsToRect(new Rect(0.25f, 0.5f, 0.5f, 0.25f));
            Assert.AreEqual(new Vector2(0.5f, 0.625f), b.uvs[0]);
            Assert.AreEqual(new Vector2(0.75f, 0.5f), b.uvs[1], "outside 0..1 lands on the edges");

            QuadBuilder pixels = new QuadBuilder();
            pixels.vertices.Add(new Vector3(64, 32, 7));
            pixels.uvs.Add(new Vector2(64, 32));
            pixels.ScaleUVs(128, 64);
            pixels.ScaleVertices(128, 64);
            Assert.AreEqual(new Vector2(0.5f, 0.5f), pixels.uvs[0]);
            Assert.AreEqual(new Vector3(0.5f, 0.5f, 7), pixels.vertices[0], "z is not scaled");
        }

        [Test]
        public void CreateGameObjectNeedsTriangles()
        {
            Sprites.Clear();
            QuadBuilder noTriangles = Quad(0, 0, 8);
            noTriangles.triangles.Clear();
            Assert.IsNull(noTriangles.CreateGameObject("Nothing", 1));
            Assert.IsNull(GameObject.Find("Nothing"), "no object is made");

            GameObject made = Quad(0, 0, 8).CreateGameObject("Quad", 2);
            Assert.AreEqual(new Vector3(2, 2, 2), made.transform.localScale);
            Mesh mesh = made.GetComponent<MeshFilter>().sharedMesh;
            Assert.AreEqual(4, mesh.vertices.Length);
            Assert.AreEqual(new int[] { 0, 1, 2, 2, 3, 0 }, mesh.triangles);
            Assert.IsNotNull(made.GetComponent<MeshRenderer>());
            Sprites.Clear();
        }
    }
}
