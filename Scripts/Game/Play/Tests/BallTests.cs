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
