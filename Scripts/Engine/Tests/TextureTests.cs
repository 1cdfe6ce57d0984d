using System;
using System.Reflection;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // Textures that scripts make, fill and read; the guards of their pixels.
    public class TextureTests
    {
        const string kNotReadable = "Texture 'Locked' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.";

        static int TextureCount()
        {
            return Resources.FindObjectsOfTypeAll(typeof(Texture2D)).Length;
        }

        [Test]
        public void InvalidParametersLeaveNoTextureBehind()
        {
            // (width, height, format, whether it is made)
            object[][] cases = {
                new object[] { 16, 4, TextureFormat.ARGB32, true },
                new object[] { 8, 8, TextureFormat.DXT1, true },
                new object[] { 10000, 1, TextureFormat.Alpha8, true },
                new object[] { 10001, 4, TextureFormat.ARGB32, false },
                new object[] { 4, -1, TextureFormat.ARGB32, false },
                new object[] { 0, 4, TextureFormat.ARGB32, false },
                new object[] { 4, 4, (TextureFormat)13, false },
            };
            foreach (object[] c in cases)
            {
                string name = c[0] + " x " + c[1] + " " + c[2];
                int before = TextureCount();
                if ((bool)c[3])
                {
                    Texture2D texture = new Texture2D((int)c[0], (int)c[1], (TextureFormat)c[2], false);
                    Assert.AreEqual((int)c[0], texture.width, name);
                    Assert.AreEqual((int)c[1], texture.height, name);
                    Assert.AreEqual(before + 1, TextureCount(), name);
                    Object.DestroyImmediate(texture);
                    continue;
                }
                QuarnException raised = Assert.Throws<QuarnException>(() => new Texture2D((int)c[0], (int)c[1], (TextureFormat)c[2], true), name);
                Assert.AreEqual("Failed to create texture because of invalid parameters.", raised.Message, name);
                Assert.AreEqual(before, TextureCount(), "nothing left of " + name);
            }
            EngineState.TakeLog();
        }

        [Test]
        public void PixelsOfAMipLevelAreItsWholeBlock()
        {
            Texture2D texture = new Texture2D(16, 4);
            Color[] level0 = new Color[64];
            for (int i = 0; i < level0.Length; i++)
                level0[i] = new Color(i * 4 / 255.0f, 0, 1, 1);
            texture.SetPixels(level0);
            Color[] read = texture.GetPixels();
            Assert.AreEqual(level0, read, "colours that bytes hold exactly come back as they went");

            // (mip level, colours read: the level's width x height, at least 1 x 1)
            int[][] cases = {
                new int[] { 1, 8 * 2 }, new int[] { 2, 4 * 1 }, new int[] { 3, 2 * 1 }, new int[] { 4, 1 },
            };
            foreach (int[] c in cases)
                Assert.AreEqual(c[1], texture.GetPixels(c[0]).Length, "level " + c[0]);

            // The shift wraps at 32, so level 32 asks for level 0's size; the
            // level itself does not exist: reported, and read as zeros.
            EngineState.TakeLog();
            Color[] beyond = texture.GetPixels(32);
            Assert.AreEqual(64, beyond.Length);
            Assert.AreEqual(new Color(0, 0, 0, 0), beyond[0]);
            Assert.AreEqual(new string[] { "error Invalid mip level" }, EngineState.TakeLog());
            Object.DestroyImmediate(texture);
        }

        static Color[] GetPixelsBlock(Texture2D texture, int width, int height)
        {
            MethodInfo getPixels = typeof(Texture2D).GetMethod("GetPixels", BindingFlags.NonPublic | BindingFlags.Instance, null,
                new Type[] { typeof(int), typeof(int), typeof(int), typeof(int), typeof(int) }, null);
            return (Color[])getPixels.Invoke(texture, new object[] { 0, 0, width, height, 0 });
        }

        [Test]
        public void ABlockWhoseSizeOverflowsReadsAsNull()
        {
            Texture2D texture = new Texture2D(4, 4);
            Assert.IsNull(GetPixelsBlock(texture, 65536, 65537));
            Assert.IsNull(GetPixelsBlock(texture, 65536, 32768), "2^31 colours do not fit either");
            Assert.IsNull(GetPixelsBlock(texture, -4, 4));
            Assert.AreEqual(0, GetPixelsBlock(texture, 0, 65537).Length);
            Assert.AreEqual(4, GetPixelsBlock(texture, 2, 2).Length);
            Object.DestroyImmediate(texture);
        }

        [Test]
        public void PixelsAreSetAndSampledWithTheWrapMode()
        {
            Texture2D texture = new Texture2D(2, 1, TextureFormat.RGBA32, false);
            texture.SetPixel(0, 0, Color.red);
            texture.SetPixel(1, 0, Color.green);
            Assert.AreEqual(Color.red, texture.GetPixelBilinear(0.0f, 0.0f));
            // Halfway past the last column: the first column again, or the last.
            Assert.AreEqual(new Color(0.5f, 0.5f, 0, 1), texture.GetPixelBilinear(0.75f, 0.0f));
            texture.wrapMode = TextureWrapMode.Clamp;
            Assert.AreEqual(Color.green, texture.GetPixelBilinear(0.75f, 0.0f));
            texture.wrapMode = TextureWrapMode.Repeat;
            Assert.AreEqual(new Color(0.5f, 0.5f, 0, 1), texture.GetPixelBilinear(0.75f, 0.0f));
            Object.DestroyImmediate(texture);
        }

        [Test]
        public void ATextureThatGaveUpItsPixelsRefusesEveryPixelCall()
        {
            // (format, mip maps) of the texture that stops being readable
            object[][] textures = {
                new object[] { TextureFormat.ARGB32, true },
                new object[] { TextureFormat.DXT1, true },
            };
            foreach (object[] t in textures)
            {
                EngineState.TakeLog();
                Texture2D texture = new Texture2D(8, 8, (TextureFormat)t[0], (bool)t[1]);
                texture.name = "Locked";
                // What the engine's own callers can ask; scripts only upload.
                typeof(Texture2D).GetMethod("Apply", BindingFlags.NonPublic | BindingFlags.Instance, null, new Type[] { typeof(bool), typeof(bool) }, null)
                    .Invoke(texture, new object[] { true, true });
                // A compressed texture is uploaded as it is: no mip maps are built.
                Assert.AreEqual(new string[0], EngineState.TakeLog(), t[0].ToString());

                Action[] calls = {
                    () => texture.SetPixel(0, 0, Color.red),
                    () => texture.GetPixelBilinear(0.5f, 0.5f),
                    () => texture.SetPixels(new Color[64]),
                    () => texture.GetPixels(),
                    () => texture.Apply(),
                    () => texture.ReadPixels(new Rect(0, 0, 1, 1), 0, 0, false),
                };
                for (int i = 0; i < calls.Length; i++)
                {
                    QuarnException raised = Assert.Throws<QuarnException>(calls[i], t[0] + " call " + i);
                    Assert.AreEqual(kNotReadable, raised.Message, t[0] + " call " + i);
                }
                Assert.AreEqual(8, texture.width, "the size stays readable");
                Object.DestroyImmediate(texture);
            }
        }
    }
}
