using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    public class TextureAtlasPackerTests
    {
        // An opaque image whose pixels tell apart their positions: r = x / 255, g = y / 255.
        public static AtlasImage Image(int width, int height, bool trim = false, int alignment = 1)
        {
            return new AtlasImage(Pixels(width, height), width, height, trim, alignment);
        }

        public static Color[] Pixels(int width, int height)
        {
            Color[] pixels = new Color[width * height];
            for (int y = 0; y < height; y++)
                for (int x = 0; x < width; x++)
                    pixels[y * width + x] = new Color(x / 255f, y / 255f, 0.5f, 1);
            return pixels;
        }

        // Transparent but for the visible rectangle (columns x0..x1, rows y0..y1).
        static Color[] Block(int width, int height, int x0, int x1, int y0, int y1)
        {
            Color[] pixels = new Color[width * height];
            for (int y = y0; y <= y1; y++)
                for (int x = x0; x <= x1; x++)
                    pixels[y * width + x] = new Color(1, 1, 1, 1);
            return pixels;
        }

        static TextureAtlasPacker Measuring(AtlasGrowth growth, int maxWidth, int maxHeight)
        {
            TextureAtlasPacker packer = new TextureAtlasPacker();
            packer.measureOnly = true;
            packer.growth = growth;
            packer.maxWidth = maxWidth;
            packer.maxHeight = maxHeight;
            return packer;
        }

        [Test]
        public void TheAtlasGrowsByItsRuleUntilTheImageFits()
        {
            // growth, max width, max height, image width, image height -> atlas width, height (0: no fit)
            object[][] cases =
            {
                // The default sequence: 32x32, 32x64, 64x32, 64x64, 64x64, 64x128, 128x64, 128x128, 128x128, 128x256 ...
                new object[] { AtlasGrowth.Alternate, 1024, 1024, 28, 28, 32, 32 },
                new object[] { AtlasGrowth.Alternate, 1024, 1024, 28, 29, 32, 64 },
                new object[] { AtlasGrowth.Alternate, 1024, 1024, 29, 28, 64, 32 },
                new object[] { AtlasGrowth.Alternate, 1024, 1024, 60, 60, 64, 64 },
                new object[] { AtlasGrowth.Alternate, 1024, 1024, 60, 61, 64, 128 },
                new object[] { AtlasGrowth.Alternate, 1024, 1024, 61, 60, 128, 64 },
                new object[] { AtlasGrowth.Alternate, 1024, 1024, 100, 124, 128, 128 },
                new object[] { AtlasGrowth.Alternate, 1024, 1024, 100, 130, 128, 256 },
                new object[] { AtlasGrowth.Alternate, 64, 64, 60, 61, 0, 0 },
                new object[] { AtlasGrowth.Both, 1024, 1024, 29, 10, 64, 64 },
                new object[] { AtlasGrowth.Both, 1024, 1024, 100, 10, 128, 128 },
                new object[] { AtlasGrowth.Both, 64, 64, 100, 10, 0, 0 },
                // Width first: 32x32, 64x32, 128x32, then at the maximum width the height doubles.
                new object[] { AtlasGrowth.WidthFirst, 128, 128, 100, 28, 128, 32 },
                new object[] { AtlasGrowth.WidthFirst, 128, 128, 100, 50, 128, 64 },
                new object[] { AtlasGrowth.WidthFirst, 96, 256, 80, 40, 96, 64 },   // clamped to the maximum
                new object[] { AtlasGrowth.WidthFirst, 128, 128, 130, 10, 0, 0 },
                new object[] { AtlasGrowth.HeightFirst, 128, 128, 28, 100, 32, 128 },
                new object[] { AtlasGrowth.HeightFirst, 128, 128, 50, 100, 64, 128 },
                new object[] { AtlasGrowth.HeightFirst, 256, 96, 40, 80, 64, 96 },
                new object[] { AtlasGrowth.HeightFirst, 128, 128, 10, 130, 0, 0 },
            };
            foreach (object[] c in cases)
            {
                string name = c[0] + " " + c[1] + "x" + c[2] + " image " + c[3] + "x" + c[4];
                TextureAtlasPacker packer = Measuring((AtlasGrowth)c[0], (int)c[1], (int)c[2]);
                EngineState.TakeLog();
                bool fits = packer.Pack(new AtlasImage[] { Image((int)c[3], (int)c[4]) });
                string[] log = EngineState.TakeLog();
                Assert.AreEqual((int)c[5] > 0, fits, name);
                if (fits)
                {
                    Assert.AreEqual(new int[] { (int)c[5], (int)c[6] }, new int[] { packer.width, packer.height }, name);
                    Assert.AreEqual(0, log.Length, name);
                }
                else
                {
                    Assert.AreEqual(1, log.Length, name);
                    Assert.IsTrue(log[0].Contains(TextureAtlasPacker.PackFailedMessage + "0"), name + ": " + log[0]);
                }
                Assert.IsNull(packer.texture, name + ": measuring builds nothing");
                Assert.IsNull(packer.regions, name);
            }
            Assert.AreEqual(24, TextureAtlasPacker.PackFailedMessage.Length);
        }

        [Test]
        public void RegionsAreNormalizedAndPaddingIsDroppedOnlyForAFullSide()
        {
            // images -> atlas size, then each region's rect in pixels
            object[][] cases =
            {
                // 32 wide: no horizontal padding, 2 above and below.
                new object[] { new int[] { 32, 28 }, new int[] { 32, 32 }, new int[] { 0, 2, 32, 28 } },
                new object[] { new int[] { 32, 29 }, new int[] { 32, 64 }, new int[] { 0, 2, 32, 29 } },
                // Two 16x16 do not fit 32x32; in 32x64 they stand one above the other.
                new object[] { new int[] { 16, 16, 16, 16 }, new int[] { 32, 64 }, new int[] { 2, 2, 16, 16, 2, 22, 16, 16 } },
                new object[] { new int[] { 64, 64 }, new int[] { 64, 64 }, new int[] { 0, 0, 64, 64 } },
            };
            foreach (object[] c in cases)
            {
                int[] sizes = (int[])c[0];
                AtlasImage[] images = new AtlasImage[sizes.Length / 2];
                for (int i = 0; i < images.Length; i++)
                    images[i] = Image(sizes[2 * i], sizes[2 * i + 1]);
                TextureAtlasPacker packer = new TextureAtlasPacker();
                string name = string.Join(",", System.Array.ConvertAll(sizes, s => s.ToString()));
                Assert.IsTrue(packer.Pack(images, false), name);
                int[] size = (int[])c[1];
                Assert.AreEqual(size, new int[] { packer.width, packer.height }, name);
                int[] rects = (int[])c[2];
                for (int i = 0; i < images.Length; i++)
                {
                    Rect expected = new Rect((float)rects[4 * i] / size[0], (float)rects[4 * i + 1] / size[1], (float)rects[4 * i + 2] / size[0], (float)rects[4 * i + 3] / size[1]);
                    Assert.AreEqual(expected, packer.regions[i].rect, name + " region " + i);
                    Assert.AreEqual(rects[4 * i + 2], packer.regions[i].width);
                    Assert.AreEqual(rects[4 * i + 3], packer.regions[i].sourceHeight);
                }
            }
        }

        [Test]
        public void AnEvenSplitGoesAlongX()
        {
            // node width, height, image width, height -> the first child's rectangle
            int[][] cases =
            {
                new int[] { 30, 30, 10, 10, 0, 0, 10, 30 },   // dw = dh: along x
                new int[] { 40, 30, 10, 10, 0, 0, 10, 30 },
                new int[] { 30, 40, 10, 10, 0, 0, 30, 10 },   // dw < dh: across
            };
            foreach (int[] c in cases)
            {
                AtlasNode node = new AtlasNode(0, 0, c[0], c[1]);
                AtlasNode leaf = node.Insert(Image(c[2], c[3]), 0, 0);
                AtlasNode first = node.children[0];
                Assert.AreEqual(new int[] { c[4], c[5], c[6], c[7] }, new int[] { first.x, first.y, first.width, first.height }, c[0] + "x" + c[1]);
                Assert.AreEqual(new int[] { 0, 0, c[2], c[3] }, new int[] { leaf.x, leaf.y, leaf.width, leaf.height });
                Assert.IsNull(node.Insert(Image(c[0], c[1]), 0, 0), "a split node has no room for its own size");
            }
            AtlasNode exact = new AtlasNode(4, 4, 14, 12);
            Assert.AreSame(exact, exact.Insert(Image(10, 8), 2, 2), "an exact fit takes the node itself");
            Assert.IsNull(exact.children);
            Assert.IsNull(exact.Insert(Image(1, 1), 0, 0), "an occupied leaf");
        }

        [Test]
        public void TrimmingKeepsAMarginAndTheAlignment()
        {
            // visible columns x0..x1, rows y0..y1 of a 64x64 image, alignment -> stored x, y, width, height
            int[][] cases =
            {
                new int[] { 10, 19, 5, 14, 4, 8, 4, 16, 12 },
                new int[] { 10, 19, 5, 14, 1, 9, 4, 12, 12 },
                new int[] { 10, 19, 5, 14, 0, 9, 4, 12, 12 },    // alignment 0 counts as 1
                new int[] { 0, 63, 0, 63, 4, 0, 0, 64, 64 },
                new int[] { 62, 63, 60, 63, 8, 56, 56, 8, 8 },   // the end never passes the edge
                // A single visible pixel: the far edge stays where it was.
                new int[] { 5, 5, 7, 7, 1, 4, 6, 60, 58 },
                new int[] { 5, 5, 7, 7, 4, 4, 4, 60, 60 },
            };
            foreach (int[] c in cases)
            {
                string name = "columns " + c[0] + "-" + c[1] + " rows " + c[2] + "-" + c[3] + " alignment " + c[4];
                AtlasImage image = new AtlasImage(Block(64, 64, c[0], c[1], c[2], c[3]), 64, 64, true, c[4]);
                Assert.AreEqual(new int[] { c[5], c[6], c[7], c[8] }, new int[] { image.OffsetX, image.OffsetY, image.Width, image.Height }, name);
                Assert.AreEqual(new int[] { 64, 64 }, new int[] { image.SourceWidth, image.SourceHeight }, name);
                Assert.AreEqual(image.Width * image.Height, image.Pixels.Length, name);
            }

            // The kept block is the source's, row by row.
            Color[] source = Pixels(16, 8);
            source[3 * 16 + 5].a = 0.5f;
            for (int i = 0; i < source.Length; i++)
                if (i != 3 * 16 + 5 && i != 4 * 16 + 9)
                    source[i].a = 0;
            source[4 * 16 + 9].a = 1;
            AtlasImage trimmed = new AtlasImage(source, 16, 8, true, 1);
            Assert.AreEqual(new int[] { 4, 2, 7, 4 }, new int[] { trimmed.OffsetX, trimmed.OffsetY, trimmed.Width, trimmed.Height });
            for (int y = 0; y < trimmed.Height; y++)
                for (int x = 0; x < trimmed.Width; x++)
                    Assert.AreEqual(source[(y + 2) * 16 + x + 4], trimmed.Pixels[y * trimmed.Width + x]);

            // Nothing visible: nothing is trimmed.
            AtlasImage empty = new AtlasImage(new Color[12], 4, 3, true, 2);
            Assert.AreEqual(new int[] { 0, 0, 4, 3 }, new int[] { empty.OffsetX, empty.OffsetY, empty.Width, empty.Height });
        }

        [Test]
        public void OffsetRatiosAreFractionsOfTheSource()
        {
            TextureRegion region = new TextureRegion();
            Assert.AreEqual(new Rect(0, 0, 1, 1), region.rect);
            Assert.AreEqual(new int[] { 1, 1, 1, 1, 0, 0 }, new int[] { region.width, region.height, region.sourceWidth, region.sourceHeight, region.offsetX, region.offsetY });
            Assert.AreEqual(Vector2.zero, region.GetOffsetRatio());

            TextureAtlasPacker packer = new TextureAtlasPacker();
            Assert.IsTrue(packer.Pack(new AtlasImage[] { new AtlasImage(Block(64, 32, 10, 19, 5, 14), 64, 32, true, 4) }, false));
            TextureRegion trimmed = packer.regions[0];
            Assert.AreEqual(new int[] { 16, 12, 64, 32, 8, 4 }, new int[] { trimmed.width, trimmed.height, trimmed.sourceWidth, trimmed.sourceHeight, trimmed.offsetX, trimmed.offsetY });
            Assert.AreEqual(new Vector2(0.125f, 0.125f), trimmed.GetOffsetRatio());
            Assert.AreEqual(trimmed.GetOffsetRatio(), trimmed.GetSizeRatio());
        }

        [Test]
        public void PaddingRepeatsTheImagesEdge()
        {
            // A 3x2 image packed alone: its 7x6 block at the atlas's corner.
            Color[] image = new Color[6];
            for (int i = 0; i < 6; i++)
                image[i] = new Color(i / 8f, 0, 0, 1);
            TextureAtlasPacker packer = new TextureAtlasPacker();
            Assert.IsTrue(packer.Pack(new AtlasImage[] { new AtlasImage(image, 3, 2, false, 1) }, false));
            Assert.AreEqual(32 * 32, packer.pixels.Length);
            string[] expected =
            {
                "0001222", "0001222", "0001222",   // rows 0 to 2: the image's bottom row and the padding below it
                "3334555", "3334555", "3334555",
            };
            for (int y = 0; y < 6; y++)
            {
                string row = "";
                for (int x = 0; x < 7; x++)
                    row += (int)System.Math.Round(packer.pixels[y * 32 + x].r * 8);
                Assert.AreEqual(expected[y], row, "row " + y);
            }
            Assert.AreEqual(new Color(0, 0, 0, 0), packer.pixels[7], "beside the block: transparent black");
            Assert.AreEqual(new Color(0, 0, 0, 0), packer.pixels[6 * 32]);
        }

        [Test]
        public void AFullAtlasIsBuiltOnlyWhenAsked()
        {
            foreach (bool buildWhenFull in new bool[] { false, true })
            {
                TextureAtlasPacker packer = new TextureAtlasPacker();
                packer.maxWidth = 32;
                packer.maxHeight = 32;
                packer.buildWhenFull = buildWhenFull;
                EngineState.TakeLog();
                Assert.IsFalse(packer.Pack(new AtlasImage[] { Image(20, 20), Image(20, 20), Image(4, 4) }));
                string[] log = EngineState.TakeLog();
                Assert.AreEqual(1, log.Length, string.Join("|", log));
                Assert.IsTrue(log[0].StartsWith("warning ") && log[0].Contains(TextureAtlasPacker.PackFailedMessage + "1"), log[0]);
                if (!buildWhenFull)
                {
                    Assert.IsNull(packer.texture);
                    Assert.IsNull(packer.regions);
                    continue;
                }
                Assert.IsNotNull(packer.texture);
                Assert.AreEqual(new int[] { 32, 32 }, new int[] { packer.texture.width, packer.texture.height });
                Assert.AreEqual(3, packer.regions.Length);
                Assert.AreEqual(new Rect(2 / 32f, 2 / 32f, 20 / 32f, 20 / 32f), packer.regions[0].rect);
                for (int i = 1; i < 3; i++)
                {
                    Assert.AreEqual(new Rect(0, 0, 1, 1), packer.regions[i].rect, "a default region from the first failure on");
                    Assert.AreEqual(1, packer.regions[i].width);
                }
                Object.DestroyImmediate(packer.texture);
            }
        }

        [Test]
        public void PackingTexturesMakesAClampedAtlasOfTheirPixels()
        {
            Texture2D a = new Texture2D(4, 4, TextureFormat.ARGB32, false);
            Texture2D b = new Texture2D(8, 4, TextureFormat.ARGB32, false);
            Color[] red = new Color[16];
            Color[] green = new Color[32];
            for (int i = 0; i < 16; i++)
                red[i] = new Color(1, 0, 0, 1);
            for (int i = 0; i < 32; i++)
                green[i] = new Color(0, 1, 0, i < 16 ? 0 : 1);   // the two bottom rows are clear
            a.SetPixels(red);
            b.SetPixels(green);
            TextureAtlasPacker packer = new TextureAtlasPacker();
            packer.trimTransparent = true;
            Assert.IsTrue(packer.Pack(new Texture2D[] { a, b }));
            Texture2D atlas = packer.texture;
            Assert.AreEqual(new int[] { 32, 32 }, new int[] { atlas.width, atlas.height });
            Color[] read = atlas.GetPixels();
            Assert.AreEqual(packer.pixels.Length, read.Length);
            for (int i = 0; i < read.Length; i++)
                Assert.AreEqual(packer.pixels[i], read[i], "pixel " + i);
            Assert.AreEqual(new int[] { 8, 3, 8, 4, 0, 1 }, new int[] { packer.regions[1].width, packer.regions[1].height, packer.regions[1].sourceWidth, packer.regions[1].sourceHeight, packer.regions[1].offsetX, packer.regions[1].offsetY },
                "one clear row is trimmed, one kept as the margin");
            Object.DestroyImmediate(atlas);
            Object.DestroyImmediate(a);
            Object.DestroyImmediate(b);
        }
    
        [Test]
        public void TheDataToolsPackingEqualsPackingTextures()
        {
            // Images with clear borders, packed trimmed, as the tool packs byte images
            // and as the player packs their textures.
            int[][] sizes = { new int[] { 12, 9 }, new int[] { 5, 17 }, new int[] { 20, 6 }, new int[] { 1, 1 } };
            Texture2D[] textures = new Texture2D[sizes.Length];
            System.Collections.Generic.List<byte> bytes = new System.Collections.Generic.List<byte>();
            int[] flat = new int[2 * sizes.Length];
            for (int i = 0; i < sizes.Length; i++)
            {
                int w = sizes[i][0], h = sizes[i][1];
                flat[2 * i] = w;
                flat[2 * i + 1] = h;
                Color[] pixels = new Color[w * h];
                for (int p = 0; p < pixels.Length; p++)
                {
                    int x = p % w, y = p / w;
                    byte[] rgba = { (byte)(x * 20), (byte)(y * 13), (byte)(i * 60), (byte)(x > 3 && y > 2 ? 255 : 0) };
                    bytes.AddRange(rgba);
                    pixels[p] = new Color(rgba[0] / 255f, rgba[1] / 255f, rgba[2] / 255f, rgba[3] / 255f);
                }
                textures[i] = new Texture2D(w, h, TextureFormat.ARGB32, false);
                textures[i].SetPixels(pixels);
            }
            TextureAtlasPacker packer = new TextureAtlasPacker();
            packer.trimTransparent = true;
            packer.trimAlignment = 2;
            packer.paddingX = 1;
            packer.growth = AtlasGrowth.Both;
            Assert.IsTrue(packer.Pack(textures));
            object[] tool = TextureAtlasPacker.PackBytes(flat, bytes.ToArray(), new int[] { 1, 2, 1024, 1024, 1, 2, 0, 1 });
            Assert.AreEqual(true, tool[0]);
            Assert.AreEqual(new int[] { packer.width, packer.height }, new int[] { (int)tool[1], (int)tool[2] });
            Color[] atlas = packer.texture.GetPixels();
            byte[] toolAtlas = (byte[])tool[3];
            Assert.AreEqual(atlas.Length * 4, toolAtlas.Length);
            for (int p = 0; p < atlas.Length; p++)
            {
                Color c = atlas[p];
                Assert.AreEqual(new int[] { (int)(c.r * 255 + 0.5f), (int)(c.g * 255 + 0.5f), (int)(c.b * 255 + 0.5f), (int)(c.a * 255 + 0.5f) },
                                new int[] { toolAtlas[4 * p], toolAtlas[4 * p + 1], toolAtlas[4 * p + 2], toolAtlas[4 * p + 3] }, "pixel " + p);
            }
            float[] rects = (float[])tool[4];
            int[] six = (int[])tool[5];
            for (int i = 0; i < sizes.Length; i++)
            {
                TextureRegion r = packer.regions[i];
                Assert.AreEqual(r.rect, new Rect(rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]), "region " + i);
                Assert.AreEqual(new int[] { r.width, r.height, r.sourceWidth, r.sourceHeight, r.offsetX, r.offsetY },
                                new int[] { six[6 * i], six[6 * i + 1], six[6 * i + 2], six[6 * i + 3], six[6 * i + 4], six[6 * i + 5] }, "region " + i);
            }
            Assert.AreEqual(new int[] { 2, 2 }, new int[] { packer.regions[0].offsetX, packer.regions[0].offsetY }, "trimmed to the alignment");

            // What does not fit builds nothing.
            EngineState.TakeLog();
            Assert.IsNull(TextureAtlasPacker.PackBytes(new int[] { 40, 40 }, new byte[40 * 40 * 4], new int[] { 2, 2, 32, 32, 0, 1, 0, 0 }));
            Assert.AreEqual(1, EngineState.TakeLog().Length);
            Object.DestroyImmediate(packer.texture);
            foreach (Texture2D t in textures)
                Object.DestroyImmediate(t);
        }
}
}
