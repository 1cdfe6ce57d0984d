using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    public class TextureScalerTests
    {
        // The image Fixtures/scaler_model.py scales: 8 x 6, every channel a
        // byte made from the pixel's position.
        static Texture2D Source()
        {
            const int w = 8, h = 6;
            Texture2D texture = new Texture2D(w, h);
            texture.name = "Tiles";
            Color[] pixels = new Color[w * h];
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    pixels[y * w + x] = new Color((x * 37 + y * 11) % 256 / 255f, (x * 5 + y * 53) % 256 / 255f, (x * y * 7) % 256 / 255f, (255 - x * 20 - y * 9 + 256) % 256 / 255f);
            texture.SetPixels(pixels);
            texture.Apply();
            return texture;
        }

        // The resampled colours within 1e-6 of the model's; the texture holds
        // them as bytes.
        static void AssertPixels(float[] expected, Color[] resampled, Texture2D scaled, string name)
        {
            Color[] stored = scaled.GetPixels();
            Assert.AreEqual(expected.Length / 4, resampled.Length, name);
            Assert.AreEqual(resampled.Length, stored.Length, name);
            for (int i = 0; i < resampled.Length; i++)
            {
                float[] got = { resampled[i].r, resampled[i].g, resampled[i].b, resampled[i].a };
                float[] bytes = { stored[i].r, stored[i].g, stored[i].b, stored[i].a };
                for (int c = 0; c < 4; c++)
                {
                    float model = expected[4 * i + c];
                    Assert.AreEqual(model, got[c], 1e-6, name + " pixel " + i + " channel " + c);
                    Assert.AreEqual(got[c], bytes[c], 0.5 / 255 + 1e-6, name + " stored pixel " + i + " channel " + c + ": the nearest byte");
                }
            }
        }

        [Test]
        public void ScalingMatchesTheModelAtThePixelsCorners()
        {
            Texture2D source = Source();
            // factor, expected size, model pixels
            object[][] cases =
            {
                new object[] { 0.5f, 4, 3, ScalerCases.Half },
                new object[] { 2.0f, 16, 12, ScalerCases.Double },
            };
            foreach (object[] c in cases)
            {
                EngineState.TakeLog();
                Texture2D scaled = TextureScaler.Scale(source, (float)c[0]);
                Assert.AreEqual(0, EngineState.TakeLog().Length);
                Assert.AreEqual(new int[] { (int)c[1], (int)c[2] }, new int[] { scaled.width, scaled.height }, "factor " + c[0]);
                AssertPixels((float[])c[3], TextureScaler.Resample(source, (int)c[1], (int)c[2], (float)c[0]), scaled, "factor " + c[0]);
                Object.DestroyImmediate(scaled);
            }
            Object.DestroyImmediate(source);
        }

        [Test]
        public void BelowOnePixelOrAtOneTheSourceIsCopied()
        {
            Texture2D source = Source();
            Color[] original = source.GetPixels();
            // factor -> errors logged (width, height)
            object[][] cases =
            {
                new object[] { 0.1f, 1, 1 },      // 0 x 0
                new object[] { 0.15f, 0, 1 },     // 1 x 0
                new object[] { 0.0f, 1, 1 },
                new object[] { -2.0f, 1, 1 },
                new object[] { 1.0f, 0, 0 },      // within 0.001 of 1: a copy, not a transparent texture
                new object[] { 0.9995f, 0, 0 },
                new object[] { 1.001f, 0, 0 },
            };
            foreach (object[] c in cases)
            {
                string name = "factor " + c[0];
                EngineState.TakeLog();
                Texture2D copy = TextureScaler.Scale(source, (float)c[0]);
                string[] log = EngineState.TakeLog();
                int width = (int)c[1], height = (int)c[2];
                Assert.AreEqual(width + height, log.Length, name + ": " + string.Join("|", log));
                if (width > 0)
                    Assert.IsTrue(log[0].StartsWith("error " + TextureScaler.ScaleTooSmallWidthMessage) && log[0].Contains(TextureScaler.ScaleTooSmallJoin + "Tiles"), log[0]);
                if (height > 0)
                    Assert.IsTrue(log[width].StartsWith("error " + TextureScaler.ScaleTooSmallHeightMessage), log[width]);
                Assert.AreNotEqual(source, copy, name + ": a new texture");
                Assert.AreEqual(new int[] { 8, 6 }, new int[] { copy.width, copy.height }, name);
                Assert.AreEqual(original, copy.GetPixels(), name);
                Object.DestroyImmediate(copy);
            }
            Assert.AreEqual(new int[] { 27, 28, 6 }, new int[] { TextureScaler.ScaleTooSmallWidthMessage.Length, TextureScaler.ScaleTooSmallHeightMessage.Length, TextureScaler.ScaleTooSmallJoin.Length });
            Object.DestroyImmediate(source);
        }
    }
}
