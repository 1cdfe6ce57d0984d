using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    public class SlicedSpriteTests
    {
        // A panel from a 300 x 90 sprite in a 1024 x 1024 atlas, with the
        // default slices (10, 20) and (280, 70): borders 10, 20 left and
        // bottom, 20, 20 right and top.
        static SlicedSprite Panel(out SpriteSet.Sprite sprite)
        {
            Sprites.Clear();
            sprite = Sprites.Sprite("Panel", 300, 90);
            GameObject go = Sprites.Holding("Panel", Sprites.Set(sprite));
            SlicedSprite panel = go.AddComponent<SlicedSprite>();
            panel.spriteName = "Panel";
            return panel;
        }

        static float[] Columns(SlicedSprite panel)
        {
            float[] xs = Sprites.Xs(panel.mesh.vertices);
            return new float[] { xs[0], xs[1], xs[2], xs[3] };
        }

        static float[] Rows(SlicedSprite panel)
        {
            float[] ys = Sprites.Ys(panel.mesh.vertices);
            return new float[] { ys[0], ys[4], ys[8], ys[12] };
        }

        [Test]
        public void NineSlicesFromTheSpriteAndTheSize()
        {
            SpriteSet.Sprite sprite;
            SlicedSprite panel = Panel(out sprite);
            Assert.AreEqual(new float[] { 0, 10, 110, 130 }, Columns(panel), "centre 100 wide");
            Assert.AreEqual(new float[] { 0, 20, 70, 90 }, Rows(panel), "centre 50 high");
            Vector3[] vertices = panel.mesh.vertices;
            Assert.AreEqual(new Vector3(110, 70, 0), vertices[4 * 2 + 2], "vertex (row 2, column 2)");
            Assert.AreEqual(54, panel.mesh.triangles.Length);
            Assert.AreEqual(new int[] { 0, 4, 5, 5, 1, 0 }, new int[] { panel.mesh.triangles[0], panel.mesh.triangles[1], panel.mesh.triangles[2], panel.mesh.triangles[3], panel.mesh.triangles[4], panel.mesh.triangles[5] });

            panel.sizeIsCenterPart = false;
            Assert.AreEqual(new float[] { 0, 10, 80, 100 }, Columns(panel), "the whole panel 100 wide");
            Assert.AreEqual(new float[] { 0, 20, 30, 50 }, Rows(panel));
            Sprites.Clear();
        }

        [Test]
        public void AnchorsShiftByEvenOffsets()
        {
            // horizontal anchor, width, on centre part -> the four columns
            object[][] cases =
            {
                new object[] { HorizontalAnchor.Center, 100, false, new float[] { -64, -54, 46, 66 } },  // 65 floored to 64
                new object[] { HorizontalAnchor.Center, 101, false, new float[] { -64, -54, 47, 67 } },  // 65.5 floored to 64
                new object[] { HorizontalAnchor.Right, 100, false, new float[] { -130, -120, -20, 0 } },
                new object[] { HorizontalAnchor.Right, 100, true, new float[] { -110, -100, 0, 20 } },   // the centre's right edge at 0
                new object[] { HorizontalAnchor.Left, 100, true, new float[] { -10, 0, 100, 120 } },
            };
            foreach (object[] c in cases)
            {
                SpriteSet.Sprite sprite;
                SlicedSprite panel = Panel(out sprite);
                panel.horizontalAnchor = (HorizontalAnchor)c[0];
                panel.width = (int)c[1];
                panel.anchorOnCenterPart = (bool)c[2];
                Assert.AreEqual((float[])c[3], Columns(panel), c[0] + " " + c[1] + " " + c[2]);
            }
            SpriteSet.Sprite s;
            SlicedSprite middle = Panel(out s);
            middle.verticalAnchor = VerticalAnchor.Middle;
            Assert.AreEqual(new float[] { -44, -24, 26, 46 }, Rows(middle), "45 floored to 44");
            middle.verticalAnchor = VerticalAnchor.Top;
            Assert.AreEqual(new float[] { -90, -70, -20, 0 }, Rows(middle));
            Sprites.Clear();
        }

        [Test]
        public void SettingsRebuildOnlyOnARealChange()
        {
            SpriteSet.Sprite sprite;
            SlicedSprite panel = Panel(out sprite);
            // A changed sprite shows only when something rebuilds.
            sprite.size = new Vector2(400, 90);
            panel.sliceMin = new Vector2(10.0005f, 20);
            Assert.AreEqual(130.0f, Columns(panel)[3], "0.0005 is no change");
            panel.sliceMin = new Vector2(10.01f, 20);
            Assert.AreEqual(230.01f, Columns(panel)[3], 1e-3, "0.01 rebuilds");
            panel.width = 100;
            panel.sliceMax = new Vector2(280, 70);
            Assert.AreEqual(230.01f, Columns(panel)[3], 1e-3);

            panel.SetColor(new Color(1, 0.995f, 1, 1));
            Assert.AreEqual(Color.white, panel.color, "0.005 is no change");
            panel.SetColor(new Color(1, 0.98f, 1, 1));
            Assert.AreEqual(new Color(1, 0.98f, 1, 1), panel.color);
            Sprites.Clear();
        }

        [Test]
        public void AMissingSpriteIsReportedAndChangesNothing()
        {
            SpriteSet.Sprite sprite;
            SlicedSprite panel = Panel(out sprite);
            EngineState.TakeLog();
            panel.spriteName = "Nowhere";
            Assert.AreEqual(new float[] { 0, 10, 110, 130 }, Columns(panel), "the old shape stays");
            Assert.AreEqual(1, Sprites.Problems().Count, "one error per build");
            panel.width = 10;
            Assert.AreEqual(1, Sprites.Problems().Count);

            GameObject bare = Sprites.Rendering("Bare");
            SlicedSprite unset = bare.AddComponent<SlicedSprite>();
            unset.spriteName = "Panel";
            Assert.AreEqual(new float[] { 0, 0, 0, 0 }, Columns(unset), "no set: a new mesh stays all zero");
            Assert.AreEqual(0, Sprites.Problems().Count);
            Sprites.Clear();
        }
    
        [Test]
        public void TextureCoordinatesFollowTheSliceLinesInAtlasUnits()
        {
            SpriteSet.Sprite sprite;
            SlicedSprite panel = Panel(out sprite);
            // The set's 1024 x 1024 atlas; slices at (10, 20) and (280, 70) of the 300 x 90 sprite.
            float[] us = { 0.25f, 0.25f + 10 / 1024f, 0.25f + 280 / 1024f, 0.25f + 300 / 1024f };
            float[] vs = { 0.5f, 0.5f + 20 / 1024f, 0.5f + 70 / 1024f, 0.5f + 90 / 1024f };
            Vector2[] uv = panel.mesh.uv;
            Assert.AreEqual(16, uv.Length);
            for (int row = 0; row < 4; row++)
                for (int column = 0; column < 4; column++)
                {
                    Assert.AreEqual(us[column], uv[4 * row + column].x, 1e-6, "u of row " + row + " column " + column);
                    Assert.AreEqual(vs[row], uv[4 * row + column].y, 1e-6, "v of row " + row + " column " + column);
                }
            panel.sizeIsCenterPart = false;
            Assert.AreEqual(uv, panel.mesh.uv, "the size moves vertices, not texture coordinates");
            Sprites.Clear();
        }
}
}
