using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // The light's colour as scripts reach it, through the shortcuts too.
    public class LightTests
    {
        [Test]
        public void ColourReadsWhatWasWrittenAndTheShortcutsAreLights()
        {
            Scene.Clear();
            GameObject lamp = new GameObject("Lamp");
            Light light = lamp.AddComponent<Light>();
            Assert.AreEqual(new Color(1f, 1f, 1f, 1f), light.color, "a new light is white");
            Color[] colours = { new Color(1f, 0.5f, 0.25f, 0.75f), new Color(0f, 0f, 0f, 0f), new Color(2f, -1f, 0.5f, 1f) };
            foreach (Color c in colours)
            {
                light.color = c;
                Assert.AreEqual(c, light.color, "stored as given, unclamped");
            }
            Assert.AreSame(light, lamp.light);
            Assert.AreSame(light, lamp.transform.light, "through any component");
            lamp.light.color = Color.red;
            Assert.AreEqual(Color.red, light.color);
            Assert.IsNull(new GameObject("Dark").light);
            Scene.Clear();
        }

        [Test]
        public void ADestroyedLightRaisesNullReference()
        {
            Scene.Clear();
            Light light = new GameObject("Lamp").AddComponent<Light>();
            Object.DestroyImmediate(light);
            Assert.Throws<NullReferenceException>(() => { Color c = light.color; }, "get");
            Assert.Throws<NullReferenceException>(() => light.color = Color.red, "set");
            Scene.Clear();
        }
    }
}
