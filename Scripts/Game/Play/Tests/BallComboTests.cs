using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace PlayTests
{
    public class BallComboTests
    {
        // One beat: each ball's lane (0: no bounce) and the push of a bounce
        // as (direction, high).
        struct Beat
        {
            public int lane0, lane1;
            public Vector2I move0, move1;

            public Beat(int lane0, int lane1, int d0 = 0, int h0 = 0, int d1 = 0, int h1 = 0)
            {
                this.lane0 = lane0;
                this.lane1 = lane1;
                move0 = new Vector2I(d0, h0);
                move1 = new Vector2I(d1, h1);
            }
        }

        // The beat at which the combination completed (1 for the first), or 0.
        static int Play(BallCombo combo, params Beat[] beats)
        {
            for (int i = 0; i < beats.Length; i++)
            {
                combo.RecordBounce(0, beats[i].lane0, beats[i].move0.x, beats[i].move0.y);
                combo.RecordBounce(1, beats[i].lane1, beats[i].move1.x, beats[i].move1.y);
                if (combo.CheckBeat())
                    return i + 1;
            }
            return 0;
        }

        // Ball 0 bounces left, then right, and leaves with a low straight push.
        static BallCombo LeftRight()
        {
            BallCombo combo = new BallCombo("Left Right", "left.right", 40);
            combo.AddBeat(-1, 0);
            combo.AddBeat(1, 0);
            combo.AddFinalMove(0, 0, 0);
            return combo;
        }

        static string Completion()
        {
            foreach (string line in EngineState.TakeLog())
            {
                if (line.StartsWith("warning "))
                    return line;
            }
            return null;
        }

        [Test]
        public void SequencesCompleteInEveryVariant()
        {
            EngineState.TakeLog();
            // name, beats, the beat it completes at, the variant named
            object[][] cases =
            {
                new object[] { "as built", new[] { new Beat(-1, 0), new Beat(1, 0) }, 2, "as built" },
                new object[] { "mirrored", new[] { new Beat(1, 0), new Beat(-1, 0) }, 2, "mirrored" },
                new object[] { "swapped", new[] { new Beat(0, -1), new Beat(0, 1) }, 2, "with the balls swapped" },
                new object[] { "swapped and mirrored", new[] { new Beat(0, 1), new Beat(0, -1) }, 2, "swapped and mirrored" },
                new object[] { "restart on the first beat", new[] { new Beat(-1, 0), new Beat(-1, 0), new Beat(1, 0) }, 3, "as built" },
                new object[] { "late start", new[] { new Beat(1, 1), new Beat(0, 0), new Beat(-1, 0), new Beat(1, 0) }, 4, "as built" },
                new object[] { "other ball bounced", new[] { new Beat(-1, 1), new Beat(1, 0) }, 0, null },
                new object[] { "broken by a pause", new[] { new Beat(-1, 0), new Beat(0, 0), new Beat(1, 0) }, 0, null },
                new object[] { "high final push", new[] { new Beat(-1, 0), new Beat(1, 0, 0, 1) }, 0, null },
                new object[] { "sideways final push", new[] { new Beat(-1, 0), new Beat(1, 0, 1, 0) }, 0, null },
            };
            foreach (object[] c in cases)
            {
                BallCombo combo = LeftRight();
                Assert.AreEqual((int)c[2], Play(combo, (Beat[])c[1]), (string)c[0]);
                string line = Completion();
                if (c[3] == null)
                {
                    Assert.IsNull(line, (string)c[0]);
                    continue;
                }
                Assert.IsTrue(line.StartsWith("warning Combo completed " + c[3] + ": Left Right at "), c[0] + ": " + line);
                Assert.AreEqual(new[] { 0, 0, 0, 0 }, combo.progress, c[0] + " progress");
                Assert.AreEqual(40, combo.Points);
            }
        }

        [Test]
        public void AFailedFinalPushResetsOnlyItsVariant()
        {
            EngineState.TakeLog();
            BallCombo combo = LeftRight();
            Assert.AreEqual(0, Play(combo, new Beat(-1, 0), new Beat(1, 0, 1, 1)));
            Assert.AreEqual(0, combo.progress[0]);
            Assert.IsNull(Completion());
            // Its last beat began the mirrored sequence, which goes on.
            Assert.AreEqual(1, combo.progress[2]);
            Assert.AreEqual(1, Play(combo, new Beat(-1, 0)));
            Assert.IsTrue(Completion().StartsWith("warning Combo completed mirrored: "));
        }

        [Test]
        public void FinalMovesMapToEachVariant()
        {
            EngineState.TakeLog();
            // Ball 0 must leave right and high (ball 1 straight and low), or
            // the same with the balls swapped or mirrored.
            // name, lanes of the two beats for (slot 0, slot 1), final moves, completes
            object[][] cases =
            {
                new object[] { "as built", new[] { new Beat(-1, 0), new Beat(1, 0, 1, 1, 0, 0) }, true },
                new object[] { "as built, wrong way", new[] { new Beat(-1, 0), new Beat(1, 0, -1, 1, 0, 0) }, false },
                new object[] { "as built, other ball sideways", new[] { new Beat(-1, 0), new Beat(1, 0, 1, 1, 1, 0) }, false },
                new object[] { "swapped", new[] { new Beat(0, -1), new Beat(0, 1, 0, 0, 1, 1) }, true },
                new object[] { "swapped, lists not swapped", new[] { new Beat(0, -1), new Beat(0, 1, 1, 1, 0, 0) }, false },
                new object[] { "mirrored", new[] { new Beat(1, 0), new Beat(-1, 0, -1, 1, 0, 0) }, true },
                new object[] { "mirrored, not turned", new[] { new Beat(1, 0), new Beat(-1, 0, 1, 1, 0, 0) }, false },
                new object[] { "swapped and mirrored", new[] { new Beat(0, 1), new Beat(0, -1, 0, 0, -1, 1) }, true },
                new object[] { "swapped and mirrored, not turned", new[] { new Beat(0, 1), new Beat(0, -1, 0, 0, 1, 1) }, false },
            };
            foreach (object[] c in cases)
            {
                BallCombo combo = new BallCombo("Hook", "hook", 10);
                combo.AddBeat(-1, 0);
                combo.AddBeat(1, 0);
                combo.AddFinalMove(0, 1, 1);
                combo.AddFinalMove(1, 0, 0);
                Assert.AreEqual((bool)c[2] ? 2 : 0, Play(combo, (Beat[])c[1]), (string)c[0]);
                EngineState.TakeLog();
            }
        }

        [Test]
        public void FinalMoveHeightsAndLists()
        {
            EngineState.TakeLog();
            // accepted (direction, high) entries of slot 0 -> the final push -> completes
            object[][] cases =
            {
                new object[] { new int[0], 1, 1, true },
                new object[] { new[] { 1, -1 }, 1, 0, true },
                new object[] { new[] { 1, -1 }, 1, 1, true },
                new object[] { new[] { 1, -1 }, 0, 1, false },
                new object[] { new[] { 1, 0 }, 1, 1, false },
                new object[] { new[] { -1, 1, 0, 0 }, 0, 0, true },
                new object[] { new[] { -1, 1, 0, 0 }, -1, 1, true },
                new object[] { new[] { -1, 1, 0, 0 }, -1, 0, false },
            };
            foreach (object[] c in cases)
            {
                BallCombo combo = new BallCombo("Drop", "drop", 5);
                combo.mirrorable = false;
                combo.AddBeat(1, 0);
                int[] accepted = (int[])c[0];
                for (int i = 0; i < accepted.Length; i += 2)
                    combo.AddFinalMove(-3, accepted[i], accepted[i + 1]);
                string name = string.Join(",", System.Array.ConvertAll(accepted, a => a.ToString())) + " with " + c[1] + "," + c[2];
                Assert.AreEqual((bool)c[3] ? 1 : 0, Play(combo, new Beat(1, 0, (int)c[1], (int)c[2])), name);
                EngineState.TakeLog();
            }
        }

        [Test]
        public void NotMirrorableCompletesOnlyAsBuilt()
        {
            EngineState.TakeLog();
            BallCombo combo = LeftRight();
            combo.mirrorable = false;
            Assert.AreEqual(0, Play(combo, new Beat(1, 0), new Beat(-1, 0)));
            Assert.AreEqual(0, Play(combo, new Beat(0, -1), new Beat(0, 1)));
            Assert.AreEqual(new[] { 0, 0, 0, 0 }, combo.progress, "the other variants are not advanced");
            Assert.AreEqual(2, Play(combo, new Beat(-1, 0), new Beat(1, 0)));
            EngineState.TakeLog();
        }

        [Test]
        public void ABallThatDidNotBounceMatchesAZeroEntry()
        {
            EngineState.TakeLog();
            BallCombo combo = new BallCombo("Wait", "wait", 20);
            combo.AddBeat(-1, 1);
            combo.AddBeat(0, -1);
            combo.AddBeat(1, 1);
            combo.RecordBounce(0, -1, 0, 0);
            combo.RecordBounce(1, 1, 0, 0);
            Assert.IsFalse(combo.CheckBeat());
            combo.RecordBounce(1, -1, 0, 0);   // ball 0 is in the air: nothing recorded for it
            Assert.IsFalse(combo.CheckBeat());
            Assert.AreEqual(2, combo.progress[0]);
            combo.RecordBounce(0, 1, 0, 0);
            combo.RecordBounce(1, 1, 0, 0);
            Assert.IsTrue(combo.CheckBeat());
            Assert.AreEqual(new[] { 0, 0 }, combo.recordedLane);
            EngineState.TakeLog();
        }

        [Test]
        public void AOneBallCombinationIsCompletedByEitherBall()
        {
            EngineState.TakeLog();
            BallCombo combo = new BallCombo("Solo", "solo", 15);
            combo.singleBall = true;
            combo.AddBeat(1, 0);
            combo.AddBeat(1, 0);
            Assert.AreEqual(2, Play(combo, new Beat(1, 0), new Beat(1, 0)));
            EngineState.TakeLog();
            Assert.AreEqual(2, Play(combo, new Beat(0, 1), new Beat(0, 1)));
            Assert.IsTrue(Completion().StartsWith("warning Combo completed with the balls swapped: Solo"));
        }

        [Test]
        public void ResetProgressKeepsTheRecordedMoves()
        {
            BallCombo combo = LeftRight();
            combo.RecordBounce(-5, -1, 1, 1);
            combo.RecordBounce(7, 1, -1, 0);
            combo.progress[2] = 1;
            combo.ResetProgress();
            Assert.AreEqual(new[] { 0, 0, 0, 0 }, combo.progress);
            Assert.AreEqual(new[] { 0, 0 }, combo.recordedLane);
            Assert.AreEqual(new[] { new Vector2I(1, 1), new Vector2I(-1, 0) }, combo.recordedMove);
            Assert.AreEqual(2, combo.BeatCount);
            combo.Title = "Up And Over";
            Assert.AreEqual("Up And Over", combo.Title);
            Assert.AreEqual("Left Right", combo.Name);
        }

        [Test]
        public void DemoMovesFollowTheLanes()
        {
            // lanes of slot 0, lanes of slot 1, one ball, lead-in, moves 0, moves 1 (x, y pairs)
            object[][] cases =
            {
                new object[] { new[] { -1, 1, -1 }, new[] { 1, -1, 1 }, false, false, new float[] { 1, 0, -1, 0 }, new float[] { -1, 0, 1, 0 } },
                new object[] { new[] { -1, 0, 1 }, new[] { 1, 1, 1 }, false, false, new float[] { 1, 1 }, new float[] { 0, 0, 0, 0 } },
                new object[] { new[] { -1, -1, 0 }, new[] { 1, 0, 0 }, false, false, new float[] { 0, 0, 0, 1 }, new float[] { 0, 1 } },
                new object[] { new[] { 0, -1 }, new[] { 1, 1 }, false, true, new float[] { 0, 1 }, new float[] { 0, 0, 0, 0 } },
                new object[] { new[] { 1, -1 }, new[] { 0, 1 }, false, true, new float[] { 1, 0, -1, 0 }, new float[] { 0, 1 } },
                new object[] { new[] { 1, -1 }, new[] { 0, 0 }, true, false, new float[] { -1, 0 }, new float[] { 0, 1 } },
                new object[] { new[] { 0, 1 }, new[] { 0, 0 }, true, true, new float[] { 1, 1 }, new float[] { 0, 1 } },
            };
            foreach (object[] c in cases)
            {
                int[] lanes0 = (int[])c[0];
                int[] lanes1 = (int[])c[1];
                BallCombo combo = new BallCombo("Demo", "demo", 1);
                combo.singleBall = (bool)c[2];
                for (int i = 0; i < lanes0.Length; i++)
                    combo.AddBeat(lanes0[i], lanes1[i]);
                string name = string.Join(",", System.Array.ConvertAll(lanes0, a => a.ToString())) + " / "
                    + string.Join(",", System.Array.ConvertAll(lanes1, a => a.ToString()));
                List<Vector2> moves0, moves1;
                Assert.AreEqual((bool)c[3], combo.GetDemoMoves(out moves0, out moves1), name + " lead-in");
                Assert.AreEqual(Flatten((float[])c[4]), Flatten(moves0), name + " ball 0");
                Assert.AreEqual(Flatten((float[])c[5]), Flatten(moves1), name + " ball 1");
                Assert.AreEqual(lanes0.Length, combo.BeatCount, name + " the sequence itself is unchanged");
            }
        }

        static List<float> Flatten(float[] pairs)
        {
            return new List<float>(pairs);
        }

        static List<float> Flatten(List<Vector2> moves)
        {
            List<float> flat = new List<float>();
            foreach (Vector2 m in moves)
            {
                flat.Add(m.x);
                flat.Add(m.y);
            }
            return flat;
        }
    }
}
