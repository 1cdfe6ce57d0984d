using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace PlayTests
{
    public class BallTests
    {
        // Swipes on a 480 pixel high screen: delta in pixels, duration, and
        // the push read from it ("-" for none).
        [Test]
        public void SwipesReadAsPushesByTimeLengthAndAngle()
        {
            float s30 = 100.0f * (float)System.Math.Sin(System.Math.PI / 6.0);
            float c30 = 100.0f * (float)System.Math.Cos(System.Math.PI / 6.0);
            object[][] cases =
            {
                new object[] { 0.0f, 100.0f, 0.49f, "0,1", "quick and straight up: high" },
                new object[] { 0.0f, 100.0f, 0.5f, "-", "the 0.5 s limit" },
                new object[] { 0.0f, 100.0f, 0.6f, "-", "too slow" },
                new object[] { 0.0f, 48.0f, 0.1f, "0,0", "a tenth of the height, d squared at 0.010000001: low and straight" },
                new object[] { 0.0f, 48.000004f, 0.1f, "0,1", "one float step longer: read by its angle" },
                new object[] { -40.0f, 20.0f, 0.1f, "0,0", "short sideways: still low and straight" },
                new object[] { s30 * 0.99f, c30, 0.1f, "0,1", "under 30 degrees: high and straight" },
                new object[] { s30, c30, 0.1f, "1,1", "exactly 30 degrees: high to the right" },
                new object[] { -s30, c30, 0.1f, "-1,1", "exactly 30 degrees to the left" },
                new object[] { c30, s30, 0.1f, "1,0", "exactly 60 degrees: low to the right" },
                new object[] { -c30, s30, 0.1f, "-1,0", "exactly 60 degrees to the left" },
                new object[] { 100.0f, 0.0f, 0.1f, "1,0", "flat: low sideways" },
                new object[] { 0.0f, -100.0f, 0.1f, "1,0", "straight down: low, the sign of 0 is +1" },
                new object[] { -20.0f, -100.0f, 0.1f, "-1,0", "down and left: low to the left" },
            };
            foreach (object[] c in cases)
            {
                Vector2I move;
                bool counted = Ball.ClassifySwipe(new Vector2((float)c[0], (float)c[1]), (float)c[2], 480.0f, out move);
                string read = counted ? move.x + "," + move.y : "-";
                Assert.AreEqual((string)c[3], read, (string)c[4]);
            }
        }

        static InputSwipe.Swipe Swipe(float startX, float dx, float dy)
        {
            InputSwipe.Swipe swipe = new InputSwipe.Swipe();
            swipe.StartPosition = new Vector2(startX, 100.0f);
            swipe.Delta = new Vector2(dx, dy);
            swipe.Duration = 0.1f;
            return swipe;
        }

        static void Falling(Ball ball)
        {
            ball.pushed = false;
            ball.velocity = new Vector2(0.0f, -1.0f);
        }

        // Which ball takes a swipe that starts at x, with one or two balls in
        // play and with or without the left shift key (through the key gate).
        [Test]
        public void WithTwoBallsEachTakesSwipesFromItsSideUnlessShiftIsHeld()
        {
            object[][] cases =
            {
                // balls in play, shift, start x, first takes, second takes
                new object[] { 2, false, 100.0f, true, false },
                new object[] { 2, false, 200.0f, false, true },
                new object[] { 2, false, 160.0f, false, false },
                new object[] { 2, true, 100.0f, true, true },
                new object[] { 2, true, 200.0f, true, true },
                new object[] { 1, false, 200.0f, true, false },
            };
            foreach (object[] c in cases)
            {
                Field field = Field.Make(0);
                field.session.SpawnBall(0);
                if ((int)c[0] == 2)
                    field.session.SpawnBall(1);
                EngineState.SetKey((int)Ball.SideOverrideKey, (bool)c[1]);
                field.session.SetBallsHeld(true);
                field.Frame();
                Falling(field.first);
                Falling(field.second);
                field.events.Clear();
                InputSwipe.Swipe swipe = Swipe((float)c[2], 0.0f, 100.0f);
                field.first.OnSwipe(swipe);
                if ((int)c[0] == 2)
                    field.second.OnSwipe(swipe);
                string label = c[0] + " balls, shift " + c[1] + ", x " + c[2];
                Assert.AreEqual((bool)c[3], field.first.IsPushed, label + ": first");
                Assert.AreEqual((bool)c[4], field.second.IsPushed, label + ": second");
                EngineState.SetKey((int)Ball.SideOverrideKey, false);
            }
            Scene.Clear();
        }

        [Test]
        public void APushRegistersOnlyWhileFallingAndAnnouncesItselfOnce()
        {
            Field field = Field.Make(0);
            field.session.SpawnBall(0);
            field.session.SetBallsHeld(true);
            Ball ball = field.first;
            field.events.Clear();

            ball.velocity = new Vector2(0.0f, 2.0f);
            ball.OnSwipe(Swipe(100.0f, 0.0f, 100.0f));
            Assert.IsFalse(ball.IsPushed, "rising: ignored");

            Falling(ball);
            ball.inputLocked = true;
            ball.OnSwipe(Swipe(100.0f, 0.0f, 100.0f));
            Assert.IsFalse(ball.IsPushed, "locked: ignored");

            ball.inputLocked = false;
            ball.OnSwipe(Swipe(100.0f, 0.0f, 100.0f));
            ball.OnSwipe(Swipe(100.0f, 100.0f, 0.0f));
            Assert.IsTrue(ball.IsPushed);
            Assert.AreEqual(new Vector2I(1, 0), ball.GetMove(), "a later report overwrites the move");
            Assert.AreEqual(new[] { GameEvents.BallPushed + " FirstBall" }, field.events.ToArray());
            Scene.Clear();
        }

        // The default lanes sit inside the field: a ball spawned in either
        // lane and pushed at its first landing bounces instead of being lost.
        [Test]
        public void BallsSpawnedInEitherLaneBounceAtTheirFirstLanding()
        {
            Field field = Field.Make(0);
            Assert.AreEqual(-1.0f, field.session.leftLaneX);
            foreach (Ball ball in new[] { field.first, field.second })
            {
                field.session.SpawnBall(ball == field.first ? 0 : 1);
                float expectedX = ball == field.first ? -1.0f : 1.0f;
                Assert.AreEqual(new Vector2(expectedX, 7.0f), ball.Position, ball.name + " spawns in its lane");
                field.UntilFalling(ball);
                ball.OnSwipe(Swipe(ball == field.first ? 100.0f : 200.0f, 0.0f, 100.0f));
                int from = field.events.Count;
                Assert.IsTrue(field.Until(GameEvents.BallBounced + " " + ball.name, from), ball.name + " bounces");
                Assert.AreEqual(0, field.Count(GameEvents.BallLost + " " + ball.name), ball.name + " stays in play");
                ball.held = true;
            }
            Scene.Clear();
        }

        // Player one's indicators as the play screen lights them, read back
        // as "1" lit and "0" idle in the screen's order: down, up, left,
        // right, up with right, up with left (a key held with up lights
        // their pair in place of both).
        static SpriteAnimator[] KeyIndicators()
        {
            // Inactive, so that it does not start: the screen would look its
            // own indicators up by name.
            GameObject screenObject = new GameObject("Play Screen");
            screenObject.active = false;
            PlayScreen screen = screenObject.AddComponent<PlayScreen>();
            PlayScreen.Instance = screen;
            for (int i = 0; i < 6; i++)
                screen.keyIndicatorsA[i] = new GameObject("Key" + i).AddComponent<SpriteAnimator>();
            return screen.keyIndicatorsA;
        }

        static string Lit(SpriteAnimator[] indicators)
        {
            string lit = "";
            foreach (SpriteAnimator indicator in indicators)
                lit += indicator.color.a == PlayScreen.HeldKeyAlpha ? "1" : "0";
            return lit;
        }

        // Player one's keys frame by frame (W up, S down, A left, D right, E
        // up-right, Q up-left): what goes down and up before each frame, then
        // the move registered after it, the pushes announced and the calls of
        // the push callback so far, and the indicators lit. A key counts for
        // up and down when it went down this frame while nothing is
        // registered, and while held once something is; left and right count
        // while held. "rise" and "fall" set the ball rising or falling (and
        // clear its registration) before the frame.
        [Test]
        public void KeysRegisterPushesFrameByFrameAndLightWhatTheyCount()
        {
            Field field = Field.Make(0);
            field.session.SpawnBall(0);
            field.session.SetBallsHeld(true);
            Ball ball = field.first;
            ball.upRightKey = KeyCode.E;
            ball.upLeftKey = KeyCode.Q;
            SpriteAnimator[] indicators = KeyIndicators();
            int calls = 0;
            ball.pushedCallback = b => calls++;
            object[][] frames =
            {
                // set, down, up, move, pushes, calls, lit, what
                new object[] { "rise", "W", "", "-", 0, 0, "010000", "up pressed in the rise: shown, not taken" },
                new object[] { "fall", "", "", "-", 0, 0, "000000", "up still held as the ball falls: neither" },
                new object[] { "", "S", "", "0,0", 1, 1, "100000", "down pressed: a low push" },
                new object[] { "", "", "", "0,1", 1, 2, "110000", "down and up held once registered: up wins" },
                new object[] { "", "", "W", "0,0", 1, 3, "100000", "up let go: low again, no second announcement" },
                new object[] { "", "", "S", "0,0", 1, 4, "000000", "nothing held: the push stays" },
                new object[] { "fall", "E", "", "1,1", 2, 5, "000010", "up-right: high to the right" },
                new object[] { "", "Q", "E", "-1,1", 2, 6, "000001", "up-left, held once registered, overwrites" },
                new object[] { "", "D", "Q", "1,0", 2, 7, "000100", "right held: low to the right" },
                new object[] { "", "A", "", "0,0", 2, 8, "001100", "left and right held: straight" },
                new object[] { "rise", "", "D", "-", 2, 8, "001000", "left held in the rise" },
                new object[] { "fall", "", "", "-1,0", 3, 9, "001000", "left held as it falls: taken at once" },
            };
            foreach (object[] f in frames)
            {
                string what = (string)f[7];
                if ((string)f[0] == "rise" || (string)f[0] == "fall")
                {
                    ball.pushed = false;
                    ball.velocity = new Vector2(0.0f, (string)f[0] == "rise" ? 1.0f : -1.0f);
                }
                foreach (char key in (string)f[1])
                    EngineState.SetKey((int)(KeyCode)System.Enum.Parse(typeof(KeyCode), key.ToString()), true);
                foreach (char key in (string)f[2])
                    EngineState.SetKey((int)(KeyCode)System.Enum.Parse(typeof(KeyCode), key.ToString()), false);
                field.Frame();
                Vector2I move = ball.GetMove();
                Assert.AreEqual((string)f[3], ball.IsPushed ? move.x + "," + move.y : "-", what);
                Assert.AreEqual((int)f[4], field.Count(GameEvents.BallPushed + " FirstBall"), what + ": pushes announced");
                Assert.AreEqual((int)f[5], calls, what + ": callbacks");
                Assert.AreEqual((string)f[6], Lit(indicators), what + ": indicators");
            }
            EngineState.ResetInput();
            PlayScreen.Instance = null;
            Scene.Clear();
        }

        // The marks a ball leaves, from a scripted run of moves to the fall
        // after the last of them: one at reset, one at each bounce and one at
        // the top of each high jump, within the budget (negative: no limit);
        // a lead-in's first bounce adds none (its top still does).
        [Test]
        public void MarksFollowBouncesHighTopsTheBudgetAndTheLeadIn()
        {
            object[][] cases =
            {
                // moves (x, high), lead-in, budget, marks, newest hidden as it falls, what
                new object[] { new[] { 0, 0, 0, 0 }, false, -1, 3, false, "two low bounces" },
                new object[] { new[] { 0, 1 }, false, -1, 3, false, "a high jump marks its bounce and its top" },
                new object[] { new[] { 0, 1, 0, 0 }, false, 0, 1, true, "budget 0: none" },
                new object[] { new[] { 0, 1, 0, 0 }, false, 2, 3, true, "budget 2 spent on the high jump" },
                new object[] { new[] { 0, 1, 0, 0 }, false, -1, 4, false, "the same moves without a lead-in" },
                new object[] { new[] { 0, 1, 0, 0 }, true, -1, 3, false, "the lead-in's bounce adds none, its top does" },
            };
            foreach (object[] c in cases)
            {
                string what = (string)c[5];
                Field field = Field.Make(0);
                GameObject trailObject = new GameObject("Marks");
                trailObject.active = false;
                MarkTrail trail = trailObject.AddComponent<MarkTrail>();
                trail.maxMarks = 20;
                field.first.marks = trail;
                field.session.SpawnBall(0);
                int[] pairs = (int[])c[0];
                Vector2[] moves = new Vector2[pairs.Length / 2];
                for (int i = 0; i < moves.Length; i++)
                    moves[i] = new Vector2(pairs[2 * i], pairs[2 * i + 1]);
                field.first.SetScriptedMoves(moves, (bool)c[1]);
                field.first.markBudget = (int)c[2];
                Assert.AreEqual(1, trail.marks.Count, what + ": the reset's mark");
                int from = 0;
                for (int i = 0; i < moves.Length; i++)
                {
                    Assert.IsTrue(field.Until(GameEvents.BallBounced + " FirstBall", from), what + ": bounce " + i);
                    from = field.events.LastIndexOf(GameEvents.BallBounced + " FirstBall") + 1;
                    field.Frame();
                }
                field.UntilFalling(field.first);
                field.Frame();
                Assert.AreEqual((int)c[3], trail.marks.Count, what);
                Assert.AreEqual((bool)c[4], trail.hideNewest, what + ": the newest hidden while no mark may be added");
            }
            Scene.Clear();
        }

        [Test]
        public void ABallLandingWithoutAPushIsMissedAndLostOnceThenBouncesLower()
        {
            Field field = Field.Make(2);
            field.session.SpawnBall(0);
            Ball ball = field.first;
            Assert.IsTrue(field.Until(GameEvents.BallLost, 0));
            Assert.AreEqual(new[] { GameEvents.BallSpawned + " FirstBall", GameEvents.BallFalling + " FirstBall",
                                    GameEvents.BallNearFloor + " FirstBall", GameEvents.BallMissed + " FirstBall",
                                    GameEvents.BallLost + " FirstBall" }, field.events.ToArray());
            float rebound = ball.velocity.y;
            Assert.AreEqual(0.3f * Mathf.Sqrt(2.0f * 9.81f * 7.0f), rebound, 0.3f, "0.3 of the landing speed");
            field.Seconds(3.0f);
            Assert.AreEqual(1, field.Count(GameEvents.BallLost + " FirstBall"), "lost once");
            Assert.AreEqual(1, field.Count(GameEvents.BallMissed + " FirstBall"), "missed once");
            Scene.Clear();
        }
    }
}
