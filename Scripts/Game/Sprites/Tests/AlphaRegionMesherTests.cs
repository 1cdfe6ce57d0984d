using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    public class AlphaRegionMesherTests
    {
        static AtlasImage Filled(int width, int height, float alpha)
        {
            Color[] pixels = new Color[width * height];
            for (int i = 0; i < pixels.Length; i++)
                pixels[i] = new Color(1, 1, 1, alpha);
            return new AtlasImage(pixels, width, height, false, 1);
        }

        static AtlasImage WithPixels(int width, int height, float alpha, float otherAlpha, int x0, int y0, int x1, int y1)
        {
            AtlasImage image = Filled(width, height, alpha);
            for (int y = y0; y <= y1; y++)
                for (int x = x0; x <= x1; x++)
                    image.Pixels[y * width + x].a = otherAlpha;
            return image;
        }

        // Each quad as "x,y,w,h" in pixels of a size x size image, from its
        // first and third corners; positions and texture coordinates agree.
        static List<string> Quads(QuadBuilder builder, int width, int height)
        {
            List<string> quads = new List<string>();
            Assert.AreEqual(builder.vertices.Count, builder.uvs.Count);
            for (int q = 0; q < builder.vertices.Count / 4; q++)
            {
                for (int k = 0; k < 4; k++)
                {
                    Vector3 v = builder.vertices[4 * q + k];
                    Assert.AreEqual(new Vector2(v.x, v.y), builder.uvs[4 * q + k], "quad " + q + " corner " + k);
                }
                Vector3 a = builder.vertices[4 * q], c = builder.vertices[4 * q + 2];
                quads.Add(Mathf.RoundToInt(a.x * width) + "," + Mathf.RoundToInt(a.y * height) + "," +
                          Mathf.RoundToInt((c.x - a.x) * width) + "," + Mathf.RoundToInt((c.y - a.y) * height));
                int b = 4 * q;
                Assert.AreEqual(new int[] { b, b + 1, b + 2, b + 2, b + 3, b },
                                builder.triangles.GetRange(6 * q, 6).ToArray(), "quad " + q + "'s triangles");
            }
            Assert.AreEqual(builder.vertices.Count / 4 * 6, builder.triangles.Count);
            return quads;
        }

        [Test]
        public void RegionsSplitUntilTheyAreOpaqueClearOrSmall()
        {
            // image, expected opaque quads, expected blended quads (pixels)
            object[][] cases =
            {
                new object[] { "opaque 256", Filled(256, 256, 1), new string[] { "0,0,256,256" }, new string[0] },
                new object[] { "clear 256", Filled(256, 256, 0), new string[0], new string[0] },
                // One clear pixel splits down to its 64 x 32 leaf; every sibling on the way is one opaque quad.
                new object[] { "one clear pixel", WithPixels(256, 256, 1, 0, 100, 70, 100, 70),
                    new string[] { "0,0,128,64", "0,64,64,64", "64,96,64,32", "128,0,128,128", "0,128,256,128" },
                    new string[] { "64,64,64,32" } },
                new object[] { "100 x 40 mixed", WithPixels(100, 40, 1, 0, 0, 0, 49, 39), new string[0], new string[] { "0,0,100,40" } },
                new object[] { "half alpha", Filled(100, 40, 0.5f), new string[0], new string[] { "0,0,100,40" } },
                // Opaque corners round a clear centre: split, not one opaque quad.
                new object[] { "clear centre", WithPixels(128, 64, 1, 0, 60, 30, 67, 33), new string[0],
                    new string[] { "0,0,64,32", "0,32,64,32", "64,0,64,32", "64,32,64,32" } },
                // Clear corners round a visible centre: split, not nothing.
                new object[] { "visible centre", WithPixels(64, 128, 0, 1, 10, 70, 20, 80), new string[0], new string[] { "0,64,64,32" } },
            };
            AlphaRegionMesher mesher = new AlphaRegionMesher();
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                AtlasImage image = (AtlasImage)c[1];
                QuadBuilder opaque, blended;
                mesher.Build(image, out opaque, out blended);
                Assert.AreEqual((string[])c[2], Quads(opaque, image.Width, image.Height).ToArray(), name + ": opaque");
                Assert.AreEqual((string[])c[3], Quads(blended, image.Width, image.Height).ToArray(), name + ": blended");
                Assert.AreEqual("(0,0," + image.Width + "," + image.Height + ")", mesher.root.ToString(), name);
            }
        }

        [Test]
        public void EachBuildGetsNewSharedBuilders()
        {
            AlphaRegionMesher mesher = new AlphaRegionMesher();
            QuadBuilder firstOpaque, firstBlended, opaque, blended;
            mesher.Build(Filled(64, 64, 1), out firstOpaque, out firstBlended);
            Assert.AreSame(AlphaRegionMesher.opaqueBuilder, firstOpaque);
            new AlphaRegionMesher().Build(Filled(100, 40, 0.5f), out opaque, out blended);
            Assert.AreNotEqual(firstOpaque, opaque);
            Assert.AreEqual(4, firstOpaque.vertices.Count, "a kept builder keeps its quads");
            Assert.AreEqual(0, firstBlended.vertices.Count);
            Assert.AreEqual(new Vector3(1, 1, 0), firstOpaque.vertices[2]);
            Assert.AreEqual(4, blended.vertices.Count);

            AlphaRegion region = new AlphaRegion(3, 4, 5, 6, null, 9);
            Assert.AreEqual("(3,4,5,6)", region.ToString());
        }
    }
}
