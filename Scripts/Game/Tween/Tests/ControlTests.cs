using System.Collections;
using QuarnEngine;
using QuarnTesting;

namespace TweenTests
{
    // Pausing, resuming, stopping and counting tweens from outside.
    public class ControlTests
    {
        static TweenEngine Launch(GameObject target, string type, string method, params object[] more)
        {
            object[] items = new object[4 + more.Length];
            items[0] = "_type";
            items[1] = type;
            items[2] = "_method";
            items[3] = method;
            more.CopyTo(items, 4);
            return Tweens.Launch(target, items);
        }

        [Test]
        public void ATweenPausedDuringItsDelayWaitsOnlyWhatWasLeft()
        {
            Tweens.Clear();
            GameObject target = Tweens.Probe("Mover");
            TweenEngine tween = Launch(target, "probe", "goal", "start_delay", 1, "on_begin", "Began");
            Tweens.Frames(1);
            float delayStart = tween.delayStartTime;
            Tweens.Frames(2);
            Tweens.Frame(0.05f);
            Assert.AreEqual(0.3, Time.time - delayStart, 1e-4);
            TweenEngine.PauseTweens(target);
            Assert.AreEqual(0.7f, tween.startDelay, 1e-4, "what was left");
            Assert.IsTrue(tween.isPaused);
            // Pausing again takes nothing more off.
            TweenEngine.PauseAllTweens();
            Assert.AreEqual(0.7f, tween.startDelay, 1e-4);

            Tweens.Frames(8);
            Assert.AreEqual(new string[0], Tweens.Take(), "nothing while paused, also when the first delay would have ended");
            TweenEngine.ResumeTweens(target);
            float resumedAt = Time.time;
            Assert.IsFalse(tween.isPaused);
            Tweens.Frames(5);
            Assert.AreEqual(new string[0], Tweens.Take(), "not yet 0.7 s after resuming");
            Tweens.Frames(1);
            Assert.AreEqual(new[] { "begin" }, Tweens.Take(), "in the first frame 0.7 s after resuming");
            Assert.AreEqual(0.75, Time.time - resumedAt, 1e-4);
            Tweens.Frames(1);
            Assert.AreEqual(new[] { "apply 0" }, Tweens.Take(), "and it begins once");
        }

        [Test]
        public void APausedTweenFreezesAndGoesOnWhereItStopped()
        {
            Tweens.Clear();
            GameObject target = new GameObject("Mover");
            TweenEngine tween = Launch(target, "probe", "goal", "duration", 1);
            Tweens.Frames(2);
            Assert.AreEqual(new[] { "apply 0", "apply 0.125" }, Tweens.Take());
            TweenEngine.PauseTweens(target, "PROBE");
            Tweens.Frames(3);
            Assert.AreEqual(new string[0], Tweens.Take());
            Assert.AreEqual(0.25f, tween.elapsed);
            TweenEngine.ResumeAllTweens();
            Tweens.Frames(1);
            Assert.AreEqual(new[] { "apply 0.25" }, Tweens.Take());
        }

        [Test]
        public void AnUnscaledTweenCountsThePausedTimeInItsFirstStepAfterResuming()
        {
            Tweens.Clear();
            GameObject target = new GameObject("Mover");
            TweenEngine tween = Launch(target, "probe", "goal", "duration", 100, "unscaled_time", true);
            Tweens.Frames(2);
            TweenEngine.PauseTweens(target);
            float before = tween.elapsed;
            Tweens.Frames(40);
            TweenEngine.ResumeTweens(target);
            Tweens.Frames(1);
            Assert.AreEqual(41 * Tweens.kFrame, tween.elapsed - before, 1e-4, "5 s paused and one frame");
        }

        [Test]
        public void KindsMatchByPrefixInAnyCaseAndLabelsExactly()
        {
            Tweens.Clear();
            GameObject a = new GameObject("A");
            GameObject b = new GameObject("B");
            Launch(a, "travel", "goal", "label", "Intro");
            Launch(a, "travel", "relative");
            Launch(a, "size", "goal", "label", "intro");
            Launch(b, "travel", "goal");
            Launch(b, "turn", "offset", "label", "Intro");

            // (kind, tweens on A, registered tweens)
            object[][] kinds = {
                new object[] { "", 3, 5 },
                new object[] { "travel", 2, 3 },
                new object[] { "TRAVELgoal", 1, 2 },
                new object[] { "travelrel", 1, 1 },
                new object[] { "Size", 1, 1 },
                new object[] { "turnoffset", 0, 1 },
                new object[] { "travelgoalplus", 0, 0 },
                new object[] { "goal", 0, 0 },
            };
            foreach (object[] k in kinds)
            {
                string kind = (string)k[0];
                Assert.AreEqual((int)k[1], TweenEngine.CountTweens(a, kind), "components of A matching \"" + kind + "\"");
                Assert.AreEqual((int)k[2], TweenEngine.CountAllTweens(kind), "registered matching \"" + kind + "\"");
            }
            Assert.AreEqual(3, TweenEngine.CountTweens(a));
            Assert.AreEqual(0, TweenEngine.CountTweens(null));

            TweenEngine.StopTweenByLabel("Intro");
            Assert.AreEqual(3, TweenEngine.CountAllTweens(), "the labels in other letter case stay");
            Assert.AreEqual(0, TweenEngine.CountAllTweens("turn"));
            Assert.AreEqual(1, TweenEngine.CountAllTweens("size"));
            TweenEngine.StopTweens(a, "TravelGoal");
            Assert.AreEqual(3, TweenEngine.CountAllTweens(), "none was left of that kind on A");
            TweenEngine.StopTweens(a, "travel");
            Assert.AreEqual(1, TweenEngine.CountAllTweens("travel"), "only B's is left");
            TweenEngine.StopAllTweens("SIZE");
            Assert.AreEqual(1, TweenEngine.CountAllTweens());
        }

        [Test]
        public void RecursiveFormsReachEveryDescendant()
        {
            Tweens.Clear();
            GameObject root = new GameObject("Root");
            GameObject child = new GameObject("Child");
            GameObject grandchild = new GameObject("Grandchild");
            child.transform.parent = root.transform;
            grandchild.transform.parent = child.transform;
            TweenEngine[] tweens = {
                Launch(root, "travel", "goal", "label", "l"),
                Launch(child, "travel", "goal", "label", "l"),
                Launch(grandchild, "size", "goal", "label", "l"),
                Launch(grandchild, "travel", "goal", "label", "m"),
            };
            Tweens.Frames(1);

            TweenEngine.PauseTweens(child, "travel", true);
            Assert.AreEqual(new[] { false, true, false, true }, Paused(tweens));
            TweenEngine.PauseTweens(root, false);
            Assert.AreEqual(new[] { true, true, false, true }, Paused(tweens));
            TweenEngine.PauseTweens(root, true);
            Assert.AreEqual(new[] { true, true, true, true }, Paused(tweens));
            TweenEngine.ResumeTweens(root, "size", true);
            Assert.AreEqual(new[] { true, true, false, true }, Paused(tweens));
            TweenEngine.ResumeTweens(child, true);
            Assert.AreEqual(new[] { true, false, false, false }, Paused(tweens));

            TweenEngine.StopTweenByLabel(root, "l", true);
            Assert.AreEqual(1, TweenEngine.CountAllTweens());
            TweenEngine.StopTweens(root, true);
            Assert.AreEqual(0, TweenEngine.CountAllTweens());
        }

        static bool[] Paused(TweenEngine[] tweens)
        {
            bool[] paused = new bool[tweens.Length];
            for (int i = 0; i < tweens.Length; i++)
                paused[i] = tweens[i].isPaused;
            return paused;
        }

        [Test]
        public void StoppingEverythingEmptiesTheRegistryInTheSameFrame()
        {
            Tweens.Clear();
            TweenEngine[] tweens = new TweenEngine[4];
            GameObject shared = new GameObject("Shared");
            tweens[0] = Launch(shared, "travel", "goal");
            tweens[1] = Launch(shared, "size", "goal");
            tweens[2] = Launch(new GameObject("Two"), "travel", "goal");
            tweens[3] = Launch(new GameObject("Three"), "turn", "goal");
            Tweens.Frames(1);

            TweenEngine.StopTweens(shared, "size");
            Assert.AreEqual(3, TweenEngine.CountAllTweens(), "one fewer at once");
            TweenEngine.StopAllTweens();
            Assert.AreEqual(0, TweenEngine.CountAllTweens());
            Assert.AreEqual(0, TweenEngine.registry.Count);
            Tweens.Frames(1);
            foreach (TweenEngine tween in tweens)
                Assert.IsTrue(Tweens.IsDestroyed(tween));
            Assert.AreEqual(0, TweenEngine.CountTweens(shared));
        }

        [Test]
        public void OperationsOnObjectsWithoutTweensOrDestroyedOnesDoNothing()
        {
            Tweens.Clear();
            GameObject plain = new GameObject("Plain");
            GameObject gone = new GameObject("Gone");
            Launch(gone, "travel", "goal");
            Object.DestroyImmediate(gone);
            TweenEngine.PauseTweens(plain, true);
            TweenEngine.ResumeTweens(plain, "travel");
            TweenEngine.StopTweens(plain);
            TweenEngine.PauseAllTweens();
            TweenEngine.ResumeAllTweens("travel");
            TweenEngine.StopTweenByLabel("x");
            Assert.AreEqual(0, TweenEngine.CountTweens(plain));
            Assert.AreEqual(0, TweenEngine.CountTweens(gone));
            Assert.AreEqual(1, TweenEngine.CountAllTweens(), "the destroyed object's entry stays until everything is stopped");
            TweenEngine.StopAllTweens();
            Assert.AreEqual(0, TweenEngine.CountAllTweens());
            Assert.AreEqual(0, Tweens.Problems().Count);
        }
    }
}
