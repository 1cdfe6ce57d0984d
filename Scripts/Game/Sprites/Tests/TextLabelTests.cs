using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    public class TextLabelTests
    {
        static TextLabel Label(Transform parent = null)
        {
            GameObject go = new GameObject("Label");
            go.transform.parent = parent;
            go.AddComponent<MeshRenderer>();
            EngineState.AddScript(typeof(TextLabel));
            TextLabel label = go.AddComponent<TextLabel>();
            EngineState.TakeLog();
            return label;
        }

        // A sprite camera that calls this device high resolution (or not),
        // with a scale marker below it when asked.
        static Transform Camera(bool highRes, bool marker)
        {
            GameObject go = new GameObject("SpriteCamera");
            go.AddComponent<Camera>().orthographic = true;
            go.AddComponent<SpriteCamera>().highResDeviceMask = highRes ? 1 << QuadBuilder.GetDeviceClass() : 0;
            if (!marker)
                return go.transform;
            GameObject scaled = new GameObject("Scaled");
            scaled.transform.parent = go.transform;
            scaled.AddComponent<GridGizmo>();
            return scaled.transform;
        }

        [Test]
        public void OnlyRealChangesRebuild()
        {
            Sprites.Clear();
            TextLabel label = Label();
            label.color = new Color(1, 1, 1, 1);
            label.font = Fonts.Make();
            Assert.IsNotNull(label.mesh);

            // A rebuild gives the label a mesh again after it let go of its own.
            label.mesh = null;
            label.color = new Color(0.995f, 1, 1, 1);
            Assert.IsNull(label.mesh, "within 0.01");
            Assert.AreEqual(1.0f, label.color.r, "not stored either");
            label.text = TextLabel.DefaultLabelText;
            Assert.IsNull(label.mesh, "the same text");
            label.color = new Color(0.98f, 1, 1, 1);
            Assert.IsNotNull(label.mesh);
            Assert.AreSame(label.mesh, label.GetComponent<MeshFilter>().sharedMesh);
            Sprites.Clear();
        }

        [Test]
        public void HighResolutionDevicesUseTheHighResolutionFont()
        {
            // (high resolution, marker) -> (font, width, scale): two words of 60 with a
            // space wrap only at width 100; scale 2 doubles the quads.
            object[,] cases = { { true, true, "high", 2, 2 }, { true, false, "high", 1, 1 }, { false, true, "normal", 1, 1 } };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                Sprites.Clear();
                TextLabel label = Label(Camera((bool)cases[i, 0], (bool)cases[i, 1]));
                BitmapFont normal = Fonts.Make();
                BitmapFont high = Fonts.Make();
                label.font = normal;
                label.highResFont = high;
                label.maxWidth = 201;
                label.verticalAnchor = 2;
                label.wrap = true;
                label.text = "AAAAAA AAAAAA";
                string name = "case " + i;
                Assert.AreSame((string)cases[i, 2] == "high" ? high : normal, label.activeFont, name);
                Vector3[] vertices = label.mesh.vertices;
                int lines = vertices[vertices.Length - 1].y < vertices[0].y ? 2 : 1;
                Assert.AreEqual(new object[] { cases[i, 3], (float)(int)cases[i, 4] * 8 },
                    new object[] { lines, vertices[2].x - vertices[1].x }, name);
            }
            Sprites.Clear();

            // Without a sprite camera the normal font, whatever the device.
            TextLabel alone = Label();
            BitmapFont only = Fonts.Make();
            alone.font = only;
            alone.highResFont = Fonts.Make();
            Assert.AreSame(only, alone.activeFont);
            Sprites.Clear();
        }

        [Test]
        public void ADuplicatedLabelLetsGoOfTheSharedMesh()
        {
            Sprites.Clear();
            TextLabel original = Label();
            original.font = Fonts.Make();
            TextLabel copy = Label();
            copy.mesh = original.mesh;
            copy.gameObject.AddComponent<MeshFilter>().sharedMesh = original.mesh;
            Mesh shared = original.mesh;

            Assert.IsFalse(copy.OwnsMeshExclusively());
            Assert.IsNull(copy.mesh);
            copy.font = original.font;
            Assert.IsNotNull(copy.mesh);
            Assert.AreNotEqual(shared, copy.mesh, "a mesh of its own");
            Assert.IsTrue(copy.OwnsMeshExclusively());
            Assert.IsTrue(original.OwnsMeshExclusively());
            Sprites.Clear();
        }

        [Test]
        public void PixelSnapsLandOnWholePixelsBetweenTheirReferences()
        {
            Sprites.Clear();
            Transform first = new GameObject("First").transform;
            Transform second = new GameObject("Second").transform;
            first.position = new Vector3(10, 3.7f, 5);
            second.position = new Vector3(20, 8.2f, 9);
            // snapX -> position
            object[,] cases = { { true, new Vector3(15, 5, 7) }, { false, new Vector3(0, 5, 7) } };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                GameObject go = new GameObject("Snapped");
                go.transform.position = new Vector3(0, 0, 7);
                PixelSnap snap = go.AddComponent<PixelSnap>();
                snap.first = first;
                snap.second = second;
                snap.snapX = (bool)cases[i, 0];
                snap.ApplySnap();
                Assert.AreEqual(cases[i, 1], go.transform.position);
            }

            // The sprite camera snaps the snappers below it, inactive ones too.
            Transform camera = Camera(false, false);
            GameObject below = new GameObject("Below");
            below.transform.parent = camera;
            PixelSnap child = below.AddComponent<PixelSnap>();
            child.first = first;
            child.second = second;
            below.active = false;
            camera.GetComponent<SpriteCamera>().SetScreenSize(480, 320);
            Assert.AreEqual(new Vector3(15, 5, 0), below.transform.position);

            child.first = null;
            below.transform.position = Vector3.zero;
            child.ApplySnap();
            Assert.AreEqual(Vector3.zero, below.transform.position, "a missing reference does nothing");
            Sprites.Clear();
        }
    }
}
