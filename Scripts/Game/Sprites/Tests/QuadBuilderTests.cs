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
    }
}
