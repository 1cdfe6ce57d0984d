using QuarnEngine;
using QuarnTesting;

namespace PlayTests
{
    public class TextMeshFitterTests
    {
        // A text mesh whose glyphs are each 10 units wide, at local (101, 7, 3)
        // below parent, with a fitter that has started.
        static TextMeshFitter Fitter(Transform parent)
        {
            GameObject go = new GameObject("Caption");
            if (parent != null)
                go.transform.parent = parent;
            go.transform.localPosition = new Vector3(101, 7, 3);
            go.transform.localScale = Vector3.one;
            go.AddComponent<MeshRenderer>();
            TextMesh text = go.AddComponent<TextMesh>();
            EngineState.SetTextMeshFont(text, 100);
            TextMeshFitter fitter = go.AddComponent<TextMeshFitter>();
            EngineState.PlayerFrame(0.02f);
            return fitter;
        }

        [Test]
        public void TextIsCentredOnItsStartOnEvenUnits()
        {
            Scene.Clear();
            TextMeshFitter fitter = Fitter(null);
            // text -> local x (half the width off 101, then down to even)
            object[][] cases = { new object[] { "A", 96f }, new object[] { "AB", 90f }, new object[] { "ABC", 86f }, new object[] { "", 100f } };
            foreach (object[] c in cases)
            {
                fitter.Text = (string)c[0];
                Assert.AreEqual((string)c[0], fitter.Text);
                Assert.AreEqual(new Vector3((float)c[1], 7, 3), fitter.transform.localPosition, "\"" + c[0] + "\"");
            }
            Scene.Clear();
        }

        [Test]
        public void TheSameTextDoesNotRecentre()
        {
            Scene.Clear();
            TextMeshFitter fitter = Fitter(null);
            fitter.Text = "AB";
            fitter.transform.localPosition = new Vector3(-33, 1, 1);
            fitter.Text = "AB";
            Assert.AreEqual(new Vector3(-33, 1, 1), fitter.transform.localPosition);
            fitter.Text = "ab";
            Assert.AreEqual(new Vector3(90, 7, 3), fitter.transform.localPosition, "ordinal: another case is another text");
            Scene.Clear();
        }

        [Test]
        public void AHighResolutionHierarchyOffsetsByTheWholeWidth()
        {
            // camera flagged, grid gizmo, gizmo scale -> local x of "A" (10 wide)
            object[][] cases =
            {
                new object[] { false, false, 1f, 96f },
                new object[] { true, false, 1f, 96f },
                new object[] { false, true, 1f, 96f },
                new object[] { true, true, 1f, 90f },
                // As the camera scales its gizmos: the world width is half.
                new object[] { true, true, 0.5f, 96f },
            };
            foreach (object[] c in cases)
            {
                Scene.Clear();
                GameObject cameraObject = new GameObject("Sprite Camera");
                cameraObject.AddComponent<Camera>().orthographic = true;
                SpriteCamera spriteCamera = cameraObject.AddComponent<SpriteCamera>();
                spriteCamera.highResDeviceMask = (bool)c[0] ? 1 << QuadBuilder.GetDeviceClass() : 0;
                Transform parent = cameraObject.transform;
                GameObject gizmo = null;
                if ((bool)c[1])
                {
                    gizmo = new GameObject("Gizmo");
                    gizmo.transform.parent = parent;
                    gizmo.AddComponent<GridGizmo>();
                    parent = gizmo.transform;
                }
                TextMeshFitter fitter = Fitter(parent);
                if (gizmo != null)
                    gizmo.transform.localScale = new Vector3((float)c[2], (float)c[2], 1);
                fitter.Text = "A";
                fitter.Recenter();
                string name = "flagged " + c[0] + ", gizmo " + c[1] + " at " + c[2];
                Assert.AreEqual((bool)c[1], fitter.resolutionMarker != null, name);
                Assert.AreEqual((float)c[3], fitter.transform.localPosition.x, name);
            }
            Scene.Clear();
        }

        [Test]
        public void TheSetterWritesTheComboText()
        {
            Scene.Clear();
            GameObject go = new GameObject("Title");
            go.AddComponent<MeshRenderer>();
            TextMesh text = go.AddComponent<TextMesh>();
            go.AddComponent<TextMeshSetter>();
            Assert.AreNotEqual(TextMeshSetter.ComboLevelText, text.text);
            EngineState.PlayerFrame(0.02f);
            Assert.AreEqual(TextMeshSetter.ComboLevelText, text.text);
            Scene.Clear();
        }
    }

    public class OrientationHandlerTests
    {
        static int Handlers()
        {
            return QuarnEngine.Object.FindObjectsOfType(typeof(OrientationHandler)).Length;
        }

        [Test]
        public void OneHandlerServesTheRunAcrossLevelLoads()
        {
            Scene.Clear();
            EngineState.SetScreenSize(480, 320);
            OrientationHandler.EnsureInstance();
            OrientationHandler first = OrientationHandler.Instance;
            Assert.IsTrue(first != null);
            for (int level = 1; level <= 3; level++)
            {
                OrientationHandler.EnsureInstance();
                OrientationHandler.EnsureInstance();
                EngineState.LoadEmptyLevel(level);
                OrientationHandler.EnsureInstance();
                EngineState.PlayerFrame(0.02f);
                Assert.AreEqual(1, Handlers(), "after load " + level);
                Assert.AreSame(first, OrientationHandler.Instance);
            }
            // One placed in a level's data removes itself, and only itself:
            // its game object and the other components on it stay.
            GameObject placed = new GameObject("Placed");
            Light lamp = placed.AddComponent<Light>();
            placed.AddComponent<OrientationHandler>();
            EngineState.PlayerFrame(0.02f);
            Assert.AreEqual(1, Handlers());
            Assert.AreSame(first, OrientationHandler.Instance);
            Assert.IsTrue(placed != null, "the placed game object stays");
            Assert.IsTrue(lamp != null, "with its other components");
            Assert.IsTrue(placed.GetComponent<OrientationHandler>() == null, "without the extra handler");
            Scene.Clear();
        }

        [Test]
        public void WakingAllowsOnlyLandscapeAutorotation()
        {
            Scene.Clear();
            EngineState.SetScreenSize(480, 320);
            iPhoneKeyboard.autorotateToPortrait = true;
            iPhoneKeyboard.autorotateToPortraitUpsideDown = true;
            iPhoneKeyboard.autorotateToLandscapeLeft = false;
            iPhoneKeyboard.autorotateToLandscapeRight = false;
            OrientationHandler.EnsureInstance();
            bool[] expected = { false, false, true, true };
            for (int orientation = 1; orientation <= 4; orientation++)
                Assert.AreEqual(expected[orientation - 1], EngineState.GetAutorotation(orientation), "orientation " + orientation);
            Scene.Clear();
        }

        [Test]
        public void OnlyLandscapeDeviceOrientationsTurnTheScreen()
        {
            Scene.Clear();
            EngineState.SetScreenSize(480, 320);
            OrientationHandler.EnsureInstance();
            OrientationHandler handler = OrientationHandler.Instance;
            // device orientation -> screen from landscape left, from landscape right
            ScreenOrientation L = ScreenOrientation.LandscapeLeft;
            ScreenOrientation R = ScreenOrientation.LandscapeRight;
            object[][] cases =
            {
                new object[] { DeviceOrientation.Unknown, L, R },
                new object[] { DeviceOrientation.Portrait, L, R },
                new object[] { DeviceOrientation.PortraitUpsideDown, L, R },
                new object[] { DeviceOrientation.LandscapeLeft, L, L },
                new object[] { DeviceOrientation.LandscapeRight, R, R },
                new object[] { DeviceOrientation.FaceUp, L, R },
                new object[] { DeviceOrientation.FaceDown, L, R },
            };
            foreach (object[] c in cases)
            {
                DeviceOrientation device = (DeviceOrientation)c[0];
                Screen.orientation = L;
                handler.Apply(device);
                Assert.AreEqual(c[1], Screen.orientation, device + " from landscape left");
                Assert.AreEqual(device, handler.lastOrientation);
                Screen.orientation = R;
                handler.Apply(device);
                Assert.AreEqual(c[2], Screen.orientation, device + " from landscape right");
            }
            Scene.Clear();
        }
    }
}
