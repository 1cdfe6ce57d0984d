using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace PlayTests
{
    public class MarkTrailTests
    {
        // The new-mark sprite is trimmed: a 5 x 4 quad at (1, 1) in a 7 x 6 frame.
        static SpriteSet MarkSet()
        {
            return Sprites.Set(
                Sprites.Sprite("Mark", 7, 6, 1, 1, 5, 4),
                Sprites.Sprite("MarkOld", 5, 4),
                Sprites.Sprite("Up", 6, 6),
                Sprites.Sprite("UpOld", 4, 4),
                Sprites.Sprite("Side", 8, 8),
                Sprites.Sprite("SideOld", 6, 6));
        }

        // A trail that has woken with its set: one mark, hidden.
        static MarkTrail Trail(SpriteSet set)
        {
            GameObject go = new GameObject("Marks");
            go.active = false;
            go.AddComponent<MeshFilter>();
            go.AddComponent<MeshRenderer>();
            MarkTrail trail = go.AddComponent<MarkTrail>();
            trail.spriteSet = set;
            go.active = true;
            return trail;
        }

        static void Frame(float seconds)
        {
            EngineState.PlayerFrame(seconds);
        }

        static Vector3[] Quad(MarkTrail trail, int slot)
        {
            return new[] { trail.vertices[4 * slot], trail.vertices[4 * slot + 1], trail.vertices[4 * slot + 2], trail.vertices[4 * slot + 3] };
        }

        static Vector2[] Uvs(MarkTrail trail, int slot)
        {
            return new[] { trail.uvs[4 * slot], trail.uvs[4 * slot + 1], trail.uvs[4 * slot + 2], trail.uvs[4 * slot + 3] };
        }

        static Color[] Colors(MarkTrail trail, int slot)
        {
            return new[] { trail.colors[4 * slot], trail.colors[4 * slot + 1], trail.colors[4 * slot + 2], trail.colors[4 * slot + 3] };
        }

        static Vector3[] Box(float x0, float y0, float x1, float y1)
        {
            return new[] { new Vector3(x0, y0, 0), new Vector3(x0, y1, 0), new Vector3(x1, y1, 0), new Vector3(x1, y0, 0) };
        }

        static Color[] Four(Color c)
        {
            return new[] { c, c, c, c };
        }

        static readonly Vector3[] kZero = new Vector3[4];

        [Test]
        public void ArraysFollowAScriptOfMarks()
        {
            Scene.Clear();
            MarkTrail trail = Trail(MarkSet());
            Assert.AreEqual(40, trail.vertices.Length);
            Assert.AreEqual(1, trail.marks.Count);
            Assert.IsTrue(trail.hideNewest);
            Assert.AreEqual(new Color(1, 0, 0, 1), trail.colors[39], "every colour starts as the tint");

            Frame(1 / 60.0f);
            Assert.AreEqual(kZero, Quad(trail, 0), "the hidden newest mark");
            Assert.AreEqual(kZero, Quad(trail, 1), "no overlay");

            // Drawn: hanging from the origin, centred on x = 0 by its 7 wide frame.
            trail.hideNewest = false;
            Frame(1 / 60.0f);
            Assert.AreEqual(Box(-3, -5, 2, -1), Quad(trail, 0));
            Assert.AreEqual(new[] { new Vector2(0.109375f, 0.046875f), new Vector2(0.109375f, 0.0703125f),
                                    new Vector2(0.13671875f, 0.0703125f), new Vector2(0.13671875f, 0.046875f) }, Uvs(trail, 0));
            Assert.AreEqual(Four(Color.white), Colors(trail, 0));
            Assert.AreEqual(trail.vertices, trail.mesh.vertices, "the mesh gets the arrays");

            trail.ShowOverlay("Up");
            Frame(1 / 60.0f);
            Assert.AreEqual(Box(-4, -6, 2, 0), Quad(trail, 1));
            Assert.AreEqual(new[] { new Vector2(0.09375f, 0.046875f), new Vector2(0.09375f, 0.0703125f),
                                    new Vector2(0.1171875f, 0.0703125f), new Vector2(0.1171875f, 0.046875f) }, Uvs(trail, 1));
            Assert.AreEqual(Four(Color.white), Colors(trail, 1));

            // The first mark ages: the older sprites, placed at once by the
            // older mark's 5 wide frame (-round(2.5) = -2), then sliding down.
            trail.AddMark();
            Assert.IsTrue(trail.hideNewest);
            Mark older = trail.marks.Last.Value;
            Assert.AreEqual("MarkOld", older.sprite.name);
            Assert.AreEqual("UpOld", older.overlay.name);
            Assert.AreEqual(new Vector2(-2, -4), older.position);
            trail.hideNewest = false;
            trail.ShowOverlayMirrored("Side");
            Frame(1 / 60.0f);
            Assert.AreEqual(new Vector2(-4, -6), trail.marks.First.Value.position);
            Assert.AreEqual(Box(-4, -6, 4, 2), Quad(trail, 1), "an overlay is not shaken nor the own sprite moved");
            Assert.AreEqual(new[] { new Vector2(0.15625f, 0.0625f), new Vector2(0.15625f, 0.09375f),
                                    new Vector2(0.125f, 0.09375f), new Vector2(0.125f, 0.0625f) }, Uvs(trail, 1), "mirrored");
            // 6 + 5 below the newest, then its own 4: target y = -15.
            Assert.AreEqual(new Vector2(-2, -15), older.target);
            float y = older.position.y;
            Assert.AreEqual(-4 - 11 * 8 / 60.0, y, 1e-4, "one sixtieth of the way at 8 per second");
            Assert.AreEqual(Box(-2, y, 3, y + 4), Quad(trail, 2));
            Assert.AreEqual(Box(-2, y, 2, y + 4), Quad(trail, 3));
            Assert.AreEqual(Four(new Color(1, 0, 0, 0.8f)), Colors(trail, 2), "the tint, fainter");
            Assert.AreEqual(Four(new Color(1, 1, 1, 0.8f)), Colors(trail, 3));
            Assert.AreEqual(new[] { new Vector2(0.0625f, 0.03125f), new Vector2(0.0625f, 0.046875f),
                                    new Vector2(0.078125f, 0.046875f), new Vector2(0.078125f, 0.03125f) }, Uvs(trail, 3));
            Scene.Clear();
        }

        // Marks at rest leave their quads as they are from frame to frame; a
        // change to any input of a quad must still reach the arrays.
        [Test]
        public void AChangeToARestingTrailReachesTheArrays()
        {
            string[] cases = { "tint", "hidden and shown again", "overlay", "overlay mirrored in place", "cleared and marked again" };
            foreach (string change in cases)
            {
                Scene.Clear();
                MarkTrail trail = Trail(MarkSet());
                trail.AddMark();
                trail.hideNewest = false;
                for (int i = 0; i < 120; i++)
                    Frame(1 / 60.0f);
                Vector3[] rested = Quad(trail, 0);
                Vector3[] older = Quad(trail, 2);
                if (change == "tint")
                {
                    trail.tint = new Color(0, 0, 1, 1);
                    Frame(1 / 60.0f);
                    Assert.AreEqual(Four(new Color(0, 0, 1, 0.8f)), Colors(trail, 2), change);
                }
                else if (change == "hidden and shown again")
                {
                    trail.hideNewest = true;
                    Frame(1 / 60.0f);
                    Assert.AreEqual(kZero, Quad(trail, 0), change);
                    trail.hideNewest = false;
                    Frame(1 / 60.0f);
                    Assert.AreEqual(rested, Quad(trail, 0), change);
                }
                else if (change == "overlay")
                {
                    trail.ShowOverlay("Up");
                    Frame(1 / 60.0f);
                    Assert.AreEqual(Box(-4, -6, 2, 0), Quad(trail, 1), change);
                }
                else if (change == "overlay mirrored in place")
                {
                    // The same sprite at the same place: only the texture coordinates change.
                    trail.ShowOverlay("Up");
                    Frame(1 / 60.0f);
                    Vector2[] plain = Uvs(trail, 1);
                    trail.ShowOverlayMirrored("Up");
                    Frame(1 / 60.0f);
                    Vector2[] mirrored = Uvs(trail, 1);
                    Assert.AreEqual(Box(-4, -6, 2, 0), Quad(trail, 1), change);
                    Assert.AreEqual(new[] { plain[2].x, plain[3].x, plain[0].x, plain[1].x }, new[] { mirrored[0].x, mirrored[1].x, mirrored[2].x, mirrored[3].x }, change);
                }
                else
                {
                    trail.Clear();
                    trail.AddMark();
                    trail.AddMark();
                    trail.hideNewest = false;
                    Frame(1 / 60.0f);
                    Assert.AreEqual(rested, Quad(trail, 0), change + ": the newest");
                    Assert.AreNotEqual(kZero, Quad(trail, 2), change + ": the older mark is drawn again");
                    Assert.AreEqual(older[0].x, Quad(trail, 2)[0].x, change + ": at its column");
                }
            }
            Scene.Clear();
        }

        [Test]
        public void FiveMarksFadeAndASixthRecyclesTheOldest()
        {
            Scene.Clear();
            MarkTrail trail = Trail(MarkSet());
            for (int i = 0; i < 4; i++)
                trail.AddMark();
            trail.ShowOverlay("Up");
            trail.hideNewest = false;
            Frame(1 / 30.0f);
            float[] alphas = { 1.0f, 0.8f, 0.6f, 0.4f, 0.2f };
            for (int k = 0; k < 5; k++)
            {
                Assert.AreEqual(alphas[k], trail.colors[8 * k].a, 1e-6, "mark " + k);
                Assert.AreEqual(k == 0 ? 1.0f : 0.0f, trail.colors[8 * k].g, "mark " + k + " white or tint");
            }
            Assert.AreEqual(1.0f, trail.colors[4].a, "the newest overlay at full alpha");

            Mark oldest = trail.marks.Last.Value;
            trail.AddMark();
            Assert.AreEqual(5, trail.marks.Count);
            Assert.AreSame(oldest, trail.marks.First.Value, "the oldest mark is reused");
            Assert.AreEqual("Mark", oldest.sprite.name);
            Assert.IsNull(oldest.overlay);
            Assert.AreEqual(new Vector2(-4, 0), oldest.target);
            Scene.Clear();
        }

        [Test]
        public void OlderMarksFollowAtAnyFrameRate()
        {
            // frames per second -> y of the older mark after one frame
            object[][] cases = { new object[] { 60, -4 - 11 * 8 / 60.0 }, new object[] { 30, -4 - 11 * 8 / 30.0 } };
            foreach (object[] c in cases)
            {
                Scene.Clear();
                MarkTrail trail = Trail(MarkSet());
                trail.AddMark();
                Mark older = trail.marks.Last.Value;
                int fps = (int)c[0];
                Frame(1.0f / fps);
                Assert.AreEqual((double)c[1], older.position.y, 1e-4, fps + " fps, one frame");
                for (int i = 1; i < fps; i++)
                    Frame(1.0f / fps);
                Assert.AreEqual(-15, older.position.y, 0.01, fps + " fps, one second");
                Assert.AreEqual(-2f, older.position.x, fps + " fps, x stays");
            }
            Scene.Clear();
        }

        [Test]
        public void OnlyTheNewestMarkWithoutOverlayShakes()
        {
            Scene.Clear();
            MarkTrail trail = Trail(MarkSet());
            trail.hideNewest = false;
            trail.intensity = 3;
            EngineState.SeedScriptRandom(1234);
            Frame(1 / 60.0f);
            Vector3[] shaken = Quad(trail, 0);
            Vector3 offset = shaken[0] - new Vector3(-3, -5, 0);
            Assert.IsTrue(offset.magnitude > 0 && offset.magnitude <= 3, "within the radius: " + offset);
            for (int i = 1; i < 4; i++)
                Assert.AreEqual(0, (offset - (shaken[i] - Box(-3, -5, 2, -1)[i])).magnitude, 1e-5, "the quad moves as a whole");
            Frame(1 / 60.0f);
            Assert.AreNotEqual(shaken[0], Quad(trail, 0)[0], "a new point every frame");
            EngineState.SeedScriptRandom(1234);
            Frame(1 / 60.0f);
            Assert.AreEqual(shaken, Quad(trail, 0), "the same seed, the same shake");

            trail.ShowOverlay("Up");
            Frame(1 / 60.0f);
            Assert.AreEqual(Box(-3, -5, 2, -1), Quad(trail, 0), "still under an overlay");
            Assert.AreEqual(Box(-4, -6, 2, 0), Quad(trail, 1));
            Scene.Clear();
        }

        [Test]
        public void ClearEmptiesTheTrailBeforeAndAfterSetUp()
        {
            Scene.Clear();
            GameObject go = new GameObject("Marks");
            go.active = false;
            go.AddComponent<MeshFilter>();
            go.AddComponent<MeshRenderer>();
            MarkTrail trail = go.AddComponent<MarkTrail>();
            trail.spriteSet = MarkSet();
            trail.Clear();
            trail.ShowOverlay("Up");
            Assert.AreEqual(0, trail.marks.Count);
            Assert.IsNull(trail.vertices);
            go.active = true;
            Assert.AreEqual(1, trail.marks.Count, "the set-up adds the first mark");

            trail.AddMark();
            trail.hideNewest = false;
            Frame(1 / 60.0f);
            trail.Clear();
            Assert.AreEqual(new Vector3[40], trail.vertices);
            trail.ShowOverlay("Up");
            Assert.AreEqual(0, trail.marks.Count, "nothing to show the overlay on");
            Frame(1 / 60.0f);
            Assert.AreEqual(new Vector3[40], trail.mesh.vertices, "an empty trail still hands its arrays over");
            Assert.AreEqual(0, Scene.Problems().Count);
            Scene.Clear();
        }

        [Test]
        public void MarksCentreByHalfTheirWidthRoundedToEven()
        {
            // width -> x of the newest mark
            int[,] cases = { { 5, -2 }, { 7, -4 }, { 9, -4 }, { 11, -6 } };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                Scene.Clear();
                MarkTrail trail = Trail(Sprites.Set(Sprites.Sprite("Mark", cases[i, 0], 3), Sprites.Sprite("MarkOld", cases[i, 0], 3)));
                Assert.AreEqual(new Vector2(cases[i, 1], 0), trail.marks.First.Value.target, cases[i, 0] + " wide");
                trail.AddMark();
                Assert.AreEqual(new Vector2(cases[i, 1], -3), trail.marks.Last.Value.position, cases[i, 0] + " wide, older");
            }
            Scene.Clear();
        }

        [Test]
        public void AMissingMarkSpriteIsReportedOnceAndNotDrawn()
        {
            Scene.Clear();
            MarkTrail trail = Trail(Sprites.Set(Sprites.Sprite("Mark", 7, 6), Sprites.Sprite("Up", 6, 6)));
            Assert.AreEqual(0, Scene.Problems().Count);
            trail.ShowOverlay("Up");
            trail.AddMark();
            trail.AddMark();
            Assert.AreEqual(new[] { "error MarkTrail: the sprite set has no mark sprite MarkOld" }, Scene.Problems());
            trail.hideNewest = false;
            Frame(1 / 60.0f);
            Assert.AreEqual(Box(-4, -6, 3, 0), Quad(trail, 0), "the newest is drawn");
            Assert.AreEqual(kZero, Quad(trail, 2), "an older mark without its sprite");
            Assert.AreEqual(kZero, Quad(trail, 4));
            Assert.AreEqual(kZero, Quad(trail, 5), "its overlay had no older sprite either");

            trail.ShowOverlay("Nothing");
            Assert.IsNull(trail.marks.First.Value.overlay);
            Assert.AreEqual(0, Scene.Problems().Count, "a missing overlay is not an error");
            Scene.Clear();
        }
    }
}
