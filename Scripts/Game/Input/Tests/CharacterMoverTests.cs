using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace InputTests
{
    public class CharacterMoverTests
    {
        const float MoverStep = 0.02f;

        static void Ground(string name, Vector3 centre, Vector3 size)
        {
            GameObject box = new GameObject(name);
            box.transform.position = centre;
            box.transform.localScale = size;
            box.AddComponent("BoxCollider");
        }

        // A mover standing on a floor whose top is y = 0, after it settled.
        static CharacterMover Standing(float x)
        {
            Scene.Clear();
            EngineState.ResetInput();
            EngineState.SetFixedTimestep(MoverStep);
            Ground("Floor", new Vector3(0, -0.5f, 0), new Vector3(60, 1, 4));
            return Dropped(new Vector3(x, 0.8f, 0), 10);
        }

        static CharacterMover Dropped(Vector3 at, int frames)
        {
            EngineState.AddScript(typeof(CharacterMover));
            GameObject body = new GameObject("Mover");
            body.transform.position = at;
            CharacterMover mover = body.AddComponent<CharacterMover>();
            for (int i = 0; i < frames; i++)
                EngineState.InputFrame(MoverStep);
            return mover;
        }

        static void Press(int key)
        {
            EngineState.SetKey(key, true);
            EngineState.InputFrame(MoverStep);
            EngineState.SetKey(key, false);
        }

        [Test]
        public void AJumpFromFlatGroundFollowsTheStepRules()
        {
            CharacterMover mover = Standing(0);
            Assert.IsTrue(mover.Grounded, "settled on the floor");
            Assert.AreEqual(new[] { 0.38f, 1.5f }, new[] { mover.Controller.radius, mover.Controller.height });
            float y0 = mover.transform.position.y;
            Press(32);
            List<float> heights = new List<float>();
            for (int frame = 0; frame < 40 && heights.Count < JumpGoldens.Heights.Length; frame++)
            {
                float h = mover.transform.position.y - y0;
                if (h > 1e-3f || heights.Count > 0)
                    heights.Add(h);
                if (heights.Count == 0)
                    y0 = mover.transform.position.y;
                EngineState.InputFrame(MoverStep);
            }
            // Near the floor the controller's contacts take over from the rules.
            for (int i = 0; i < JumpGoldens.Heights.Length && JumpGoldens.Heights[i] > 0.1f; i++)
                Assert.AreEqual(JumpGoldens.Heights[i], heights[i], 1e-4, "height after step " + (i + 1));
            for (int frame = 0; frame < 10; frame++)
                EngineState.InputFrame(MoverStep);
            Assert.IsTrue(mover.Grounded, "landed");
            Assert.AreEqual(y0, mover.transform.position.y, 0.05, "on the floor again");
        }

        // Pressed shortly before touching the ground, the jump starts on the
        // first grounded step; pressed too early, it is forgotten.
        [Test]
        public void AJumpPressIsRememberedForAMoment()
        {
            object[][] cases =
            {
                new object[] { "0.2 s before landing", 10, true },
                new object[] { "0.4 s before landing", 20, false },
            };
            Scene.Clear();
            EngineState.SetFixedTimestep(MoverStep);
            Ground("Floor", new Vector3(0, -0.5f, 0), new Vector3(60, 1, 4));
            CharacterMover dry = Dropped(new Vector3(0, 20, 0), 1);
            int landing = 0;
            while (!dry.Grounded && landing < 200)
            {
                EngineState.InputFrame(MoverStep);
                landing++;
            }
            Assert.IsTrue(landing > 25, "a fall long enough to press during it");
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                Scene.Clear();
                EngineState.ResetInput();
                Ground("Floor", new Vector3(0, -0.5f, 0), new Vector3(60, 1, 4));
                CharacterMover mover = Dropped(new Vector3(0, 20, 0), 1);
                for (int frame = 0; frame < landing; frame++)
                {
                    if (frame == landing - (int)c[1] - 1)
                        Press(32);
                    else
                        EngineState.InputFrame(MoverStep);
                }
                Assert.IsTrue(mover.Grounded, name + ": landed on the same step as without a press");
                EngineState.InputFrame(MoverStep);
                Assert.AreEqual((bool)c[2], mover.CurrentVelocity.y == mover.JumpSpeed, name + ": took off on the first grounded step");
            }
        }

        [Test]
        public void ASecondJumpLiftsOnceInsideTheWindow()
        {
            object[][] cases =
            {
                new object[] { "allowed, second press after 4 steps", true, 4, 26f },
                new object[] { "not allowed", false, 4, 0f },
                new object[] { "allowed, after the window closed", true, 16, 0f },
            };
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                CharacterMover mover = Standing(0);
                mover.AllowDoubleJump = (bool)c[1];
                Press(32);
                while (mover.transform.position.y < 0.9f)
                    EngineState.InputFrame(MoverStep);
                for (int i = 1; i < (int)c[2]; i++)
                    EngineState.InputFrame(MoverStep);
                Press(273);
                EngineState.InputFrame(MoverStep);
                bool lifted = mover.CurrentVelocity.y == 26f || mover.DoubleJumped;
                Assert.AreEqual((float)c[3] > 0, lifted, name);
                if (!lifted)
                    continue;
                Assert.AreEqual(26f, mover.CurrentVelocity.y, name + ": the double jump's speed");
                float before = mover.CurrentVelocity.y;
                Press(32);
                EngineState.InputFrame(MoverStep);
                Assert.IsTrue(mover.CurrentVelocity.y < before, name + ": a third press does nothing");
            }
        }

        [Test]
        public void ArrowsWalkShiftRunsRightWins()
        {
            object[][] cases =
            {
                new object[] { "right", new[] { 275 }, 4f },
                new object[] { "left", new[] { 276 }, -4f },
                new object[] { "running right", new[] { 275, 304 }, 12f },
                new object[] { "running left", new[] { 276, 304 }, -12f },
                new object[] { "both arrows", new[] { 276, 275 }, 4f },
                new object[] { "none", new int[0], 0f },
            };
            foreach (object[] c in cases)
            {
                string name = (string)c[0];
                CharacterMover mover = Standing(0);
                foreach (int key in (int[])c[1])
                    EngineState.SetKey(key, true);
                EngineState.InputFrame(MoverStep);
                float x0 = mover.transform.position.x;
                for (int i = 0; i < 10; i++)
                    EngineState.InputFrame(MoverStep);
                float speed = (mover.transform.position.x - x0) / (10 * MoverStep);
                Assert.AreEqual((float)c[2], speed, 0.05, name + ": units per second");
                EngineState.ResetInput();
            }
        }

        [Test]
        public void ACeilingEndsTheRiseAtOnce()
        {
            CharacterMover mover = Standing(0);
            Ground("Ceiling", new Vector3(0, 2.5f, 0), new Vector3(4, 0.5f, 4));
            Press(32);
            float highest = 0;
            int stopped = -1;
            for (int frame = 0; frame < 30; frame++)
            {
                EngineState.InputFrame(MoverStep);
                highest = Mathf.Max(highest, mover.transform.position.y);
                if (stopped < 0 && mover.CurrentVelocity.y <= 0)
                {
                    stopped = frame;
                    Assert.AreEqual(0, mover.JumpStepsLeft, "the jump window closed");
                }
            }
            // A free jump rises for eleven steps.
            Assert.IsTrue(stopped >= 0 && stopped <= 4, "the rise ended at the contact, frame " + stopped);
            Assert.IsTrue(highest < 2.25f - 0.75f + 0.1f, "held under the ceiling: " + highest);
            Assert.IsTrue(mover.Grounded, "back down");
        }

        // The mover walks up a grid's wide slope onto the block behind it,
        // on the colliders the grid builds.
        [Test]
        public void TheMoverClimbsAWideSlope()
        {
            Scene.Clear();
            EngineState.ResetInput();
            EngineState.SetFixedTimestep(MoverStep);
            EngineState.AddScript(typeof(GridSceneBuilder));
            EngineState.AddScript(typeof(HelperRoot));
            GridSceneBuilder grid = new GameObject("Ground").AddComponent<GridSceneBuilder>();
            string[] rows = { "..........", "..........", "..........", ".....4111.", "1111111111" };
            grid.Init(null, rows[0].Length, rows.Length);
            for (int y = 0; y < rows.Length; y++)
            {
                for (int x = 0; x < rows[y].Length; x++)
                {
                    if (rows[y][x] != '.')
                        grid.SetKind(x, y, rows[y][x] - '0');
                }
            }
            grid.RebuildColliders();
            CharacterMover mover = Dropped(new Vector3(1.5f, 2.3f, 0), 15);
            Assert.IsTrue(mover.Grounded, "on the ground row");
            float y0 = mover.transform.position.y;
            EngineState.SetKey(275, true);
            for (int frame = 0; frame < 90 && mover.transform.position.x < 7.5f; frame++)
                EngineState.InputFrame(MoverStep);
            EngineState.ResetInput();
            Assert.IsTrue(mover.transform.position.x >= 7.5f, "reached the block: x " + mover.transform.position.x);
            Assert.AreEqual(y0 + 1, mover.transform.position.y, 0.15, "one row higher");
        }
    }
}
