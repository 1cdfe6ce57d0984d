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

        class TableImage
        {
            public string name;
            public AtlasImage image;
            public List<string> opaque = new List<string>();
            public List<string> blended = new List<string>();
        }

        // Fixtures/alpha_regions.txt, which the data tool's port of the
        // mesher is tested with too: the images and the quads they mesh to.
        static List<TableImage> ReadTable()
        {
            string source = System.Environment.GetEnvironmentVariable("QUARN_SOURCE_DIR");
            Assert.IsNotNull(source, "QUARN_SOURCE_DIR names the source tree");
            string path = System.IO.Path.Combine(source, "Scripts/Game/Sprites/Tests/Fixtures/alpha_regions.txt");
            List<TableImage> images = new List<TableImage>();
            foreach (string line in System.IO.File.ReadAllLines(path))
            {
                string[] words = line.Split(new[] { ' ' }, System.StringSplitOptions.RemoveEmptyEntries);
                if (words.Length == 0 || words[0].StartsWith("#"))
                    continue;
                if (words[0] == "image")
                {
                    TableImage entry = new TableImage();
                    entry.name = words[1];
                    entry.image = Filled(int.Parse(words[2]), int.Parse(words[3]), int.Parse(words[4]) / 255f);
                    images.Add(entry);
                    continue;
                }
                TableImage last = images[images.Count - 1];
                int x = int.Parse(words[1]), y = int.Parse(words[2]), width = int.Parse(words[3]), height = int.Parse(words[4]);
                if (words[0] == "fill")
                {
                    float alpha = int.Parse(words[5]) / 255f;
                    for (int py = y; py < y + height; py++)
                        for (int px = x; px < x + width; px++)
                            last.image.Pixels[py * last.image.Width + px].a = alpha;
                }
                else
                {
                    Assert.IsTrue(words[0] == "opaque" || words[0] == "blended", line);
                    (words[0] == "opaque" ? last.opaque : last.blended).Add(x + "," + y + "," + width + "," + height);
                }
            }
            return images;
        }

        [Test]
        public void RegionsSplitUntilTheyAreOpaqueClearOrSmall()
        {
            List<TableImage> images = ReadTable();
            Assert.IsTrue(images.Count > 10, "images in the table: " + images.Count);
            AlphaRegionMesher mesher = new AlphaRegionMesher();
            foreach (TableImage entry in images)
            {
                AtlasImage image = entry.image;
                QuadBuilder opaque, blended;
                mesher.Build(image, out opaque, out blended);
                Assert.AreEqual(entry.opaque.ToArray(), Quads(opaque, image.Width, image.Height).ToArray(), entry.name + ": opaque");
                Assert.AreEqual(entry.blended.ToArray(), Quads(blended, image.Width, image.Height).ToArray(), entry.name + ": blended");
                Assert.AreEqual("(0,0," + image.Width + "," + image.Height + ")", mesher.root.ToString(), entry.name);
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
