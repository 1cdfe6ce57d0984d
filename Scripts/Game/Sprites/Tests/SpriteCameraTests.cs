using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    public class SpriteCameraTests
    {
        static SpriteCamera Camera(int highResMask)
        {
            Sprites.Clear();
            GameObject go = new GameObject("SpriteCamera");
            go.AddComponent<Camera>().orthographic = true;
            SpriteCamera spriteCamera = go.AddComponent<SpriteCamera>();
            spriteCamera.highResDeviceMask = highResMask;
            return spriteCamera;
        }

        static GridGizmo Gizmo(Transform parent, GridGizmo.GridAnchor horizontal, GridGizmo.GridAnchor vertical)
        {
            GameObject go = new GameObject("Gizmo");
            go.transform.parent = parent;
            go.transform.localPosition = new Vector3(7, 9, 3);
            GridGizmo gizmo = go.AddComponent<GridGizmo>();
            gizmo.horizontalAnchor = horizontal;
            gizmo.verticalAnchor = vertical;
            return gizmo;
        }

        [Test]
        public void OneUnitIsOnePixelFromTheLowerLeftCorner()
        {
            SpriteCamera spriteCamera = Camera(0);
            Camera camera = spriteCamera.camera as Camera;
            spriteCamera.SetScreenSize(480, 320);
            Matrix4x4 expected = Matrix4x4.Ortho(0, 480, 0, 320, camera.nearClipPlane, camera.farClipPlane);
            Assert.AreEqual(expected, spriteCamera.projection);

            // platform code -> left, bottom of the projection
            int[,] platforms = { { 8, 0, 0 }, { 7, 1, -1 }, { 2, 1, -1 }, { 5, 1, -1 }, { 10, 1, -1 }, { 1, 0, 0 } };
            for (int i = 0; i < platforms.GetLength(0); i++)
            {
                float ox = platforms[i, 1] * 0.5f;
                float oy = platforms[i, 2] * 0.5f;
                Assert.AreEqual(Matrix4x4.Ortho(ox, 480 + ox, oy, 320 + oy, 0.3f, 1000), SpriteCamera.PixelProjection(platforms[i, 0], 480, 320, 0.3f, 1000), "platform " + platforms[i, 0]);
            }

            spriteCamera.SetScreenSize(800, 480);
            Assert.AreEqual(Matrix4x4.Ortho(0, 1067, 0, 640, camera.nearClipPlane, camera.farClipPlane), spriteCamera.projection, "normalized");
            Sprites.Clear();
        }

        [Test]
        public void GridGizmosAnchorToTheScreen()
        {
            // horizontal, vertical, width, height -> x, y
            object[][] cases =
            {
                new object[] { GridGizmo.GridAnchor.Zero, GridGizmo.GridAnchor.Full, 480, 320, 0f, 320f },
                new object[] { GridGizmo.GridAnchor.Half, GridGizmo.GridAnchor.Half, 481, 321, 240f, 160f },
                new object[] { GridGizmo.GridAnchor.Table, GridGizmo.GridAnchor.Table, 960, 640, 480f, 320f },
                new object[] { GridGizmo.GridAnchor.Table, GridGizmo.GridAnchor.Full, 1136, 640, 7f, 640f },  // not in the table
            };
            foreach (object[] c in cases)
            {
                SpriteCamera spriteCamera = Camera(0);
                GridGizmo gizmo = Gizmo(spriteCamera.transform, (GridGizmo.GridAnchor)c[0], (GridGizmo.GridAnchor)c[1]);
                gizmo.gameObject.active = false;
                spriteCamera.NotifyChildren((int)c[2], (int)c[3]);
                Assert.AreEqual(new Vector3((float)c[4], (float)c[5], 3), gizmo.transform.localPosition, c[0] + " " + c[1] + " " + c[2] + "x" + c[3]);
                Assert.AreEqual(Vector3.one, gizmo.transform.localScale);
            }
            Sprites.Clear();
        }

        [Test]
        public void SnappersFollowTheGizmosMovedBeforeThem()
        {
            // The snapper comes first in the hierarchy, below an inactive object.
            SpriteCamera spriteCamera = Camera(0);
            GameObject hidden = new GameObject("Hidden");
            hidden.transform.parent = spriteCamera.transform;
            GameObject snapObject = new GameObject("Snap");
            snapObject.transform.parent = hidden.transform;
            PixelSnap snap = snapObject.AddComponent<PixelSnap>();
            hidden.active = false;
            GridGizmo gizmo = Gizmo(spriteCamera.transform, GridGizmo.GridAnchor.Full, GridGizmo.GridAnchor.Half);
            snap.first = gizmo.transform;
            snap.second = spriteCamera.transform;
            spriteCamera.NotifyChildren(480, 320);
            Assert.AreEqual(new Vector3(480, 160, 3), gizmo.transform.localPosition);
            Assert.AreEqual(240f, snap.transform.position.x, "halfway to the moved gizmo");
            Assert.AreEqual(80f, snap.transform.position.y, "halfway to the moved gizmo");
            Sprites.Clear();
        }

        [Test]
        public void HighResolutionHalvesTheOutermostGizmos()
        {
            SpriteCamera spriteCamera = Camera(1 << QuadBuilder.GetDeviceClass());
            Assert.IsTrue(spriteCamera.HasResolutionFlag());
            GridGizmo outer = Gizmo(spriteCamera.transform, GridGizmo.GridAnchor.Zero, GridGizmo.GridAnchor.Zero);
            GridGizmo inner = Gizmo(outer.transform, GridGizmo.GridAnchor.Zero, GridGizmo.GridAnchor.Zero);
            spriteCamera.NotifyChildren(960, 640);
            Assert.AreEqual(new Vector3(0.5f, 0.5f, 1), outer.transform.localScale);
            Assert.AreEqual(Vector3.one, inner.transform.localScale, "already scaled by the gizmo above");
            Sprites.Clear();
        }

        [Test]
        public void ObjectsOffTheirPixelsAreReported()
        {
            SpriteCamera spriteCamera = Camera(0);
            EngineState.AddTag(SpriteCamera.AlignmentIgnoreTag);
            spriteCamera.transform.position = new Vector3(0, 0, -10);
            // name, local position, tag
            string[] names = { "Close", "Off", "Ignored", "Below" };
            Vector3[] positions = { new Vector3(10.05f, 20, 0), new Vector3(10.2f, 20, 0), new Vector3(0.5f, 0, 0), new Vector3(0.5f, 0.5f, 0) };
            Transform parent = spriteCamera.transform;
            for (int i = 0; i < names.Length; i++)
            {
                GameObject go = new GameObject(names[i]);
                go.transform.parent = i == 3 ? parent.Find("Ignored") : parent;
                go.transform.localPosition = positions[i];
                if (names[i] == "Ignored")
                    go.tag = SpriteCamera.AlignmentIgnoreTag;
            }
            List<Transform> misaligned = new List<Transform>();
            spriteCamera.CollectMisaligned(spriteCamera.transform, misaligned);
            Assert.AreEqual(1, misaligned.Count, "only the one 0.2 off; the ignored subtree is not examined");
            Assert.AreEqual("Off", misaligned[0].name);
            EngineState.TakeLog();
            spriteCamera.CheckPixelAlignment();
            List<string> problems = Sprites.Problems();
            Assert.AreEqual(1, problems.Count);
            Assert.IsTrue(problems[0].EndsWith("SpriteCamera/Off"), problems[0]);
            Sprites.Clear();
        }
    }
}
