using System.Collections;
using QuarnEngine;
using QuarnTesting;

namespace TweenTests
{
    // One tween's life on the test clock: delay, begin, steps, finish,
    // repeats, conflicts and callbacks. A "probe" tween is of a kind no
    // target generator knows, so it keeps the recording applier.
    public class LifecycleTests
    {
        static readonly string[] kCallbacks = {
            "on_begin", "Began", "on_step", "Stepped", "on_end", "Ended",
        };

        static object[] With(object[] first, params object[] more)
        {
            object[] all = new object[first.Length + more.Length];
            first.CopyTo(all, 0);
            more.CopyTo(all, first.Length);
            return all;
        }

        static object[] Probe(params object[] items)
        {
            return With(new object[] { "_type", "probe", "_method", "goal", "curve", "Linear" }, items);
        }

        [Test]
        public void ATweenWaitsItsDelayThenAppliesItsStartFirstAndItsEndLast()
        {
            Tweens.Clear();
            GameObject target = Tweens.Probe("Mover");
            // Delays end between frames, so that float rounding of the clock cannot move them.
            TweenEngine tween = Tweens.Launch(target, With(Probe("duration", 0.5, "start_delay", 0.2), kCallbacks));
            Assert.AreEqual(1, TweenEngine.CountAllTweens());

            // Start waits the delay: nothing happens for two frames.
            Tweens.Frames(1);
            float delayStart = Time.time;
            Assert.AreEqual(delayStart, tween.delayStartTime);
            Tweens.Frames(1);
            Assert.AreEqual(new string[0], Tweens.Take(), "nothing before the delay is over");
            Assert.IsFalse(tween.isRunning);

            // It begins in the frame the delay ends and applies 0 first.
            Tweens.Frames(1);
            Assert.AreEqual(0.25, Time.time - delayStart, 1e-4);
            Assert.AreEqual(new[] { "begin" }, Tweens.Take());
            Assert.IsTrue(tween.isRunning);
            Tweens.Frames(4);
            Assert.AreEqual(new[] {
                "apply 0", "step", "apply 0.25", "step", "apply 0.5", "step", "apply 0.75", "step",
            }, Tweens.Take());

            // The last step reached 1: the next frame finishes with 1 and removes the tween.
            Tweens.Frames(1);
            Assert.AreEqual(new[] { "apply 1", "end" }, Tweens.Take());
            Assert.AreEqual(0, TweenEngine.CountAllTweens(), "removed in the frame it finished");
            Assert.IsFalse(tween.isRunning);
            Tweens.Frames(1);
            Assert.IsTrue(Tweens.IsDestroyed(tween), "destroyed at the end of that frame");
            Assert.AreEqual(new string[0], Tweens.Take());
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void WithoutADelayTheTweenBeginsInItsFirstFrame()
        {
            Tweens.Clear();
            GameObject target = Tweens.Probe("Mover");
            Tweens.Launch(target, With(Probe("duration", 0.25), kCallbacks));
            Tweens.Frames(1);
            Assert.AreEqual(new[] { "begin", "apply 0", "step" }, Tweens.Take());
        }

        [Test]
        public void ARestartSnapsBackAndBeginsItsNextPassBeforeTheOldPassEnds()
        {
            Tweens.Clear();
            GameObject target = Tweens.Probe("Mover");
            TweenEngine tween = Tweens.Launch(target, With(Probe("duration", 0.25, "repeat", "restart"), kCallbacks));
            Tweens.Frames(4);
            Assert.AreEqual(new[] {
                "begin", "apply 0", "step", "apply 0.5", "step",
                // Finished: the end, the snap back, the new pass's begin, then the old pass's end.
                "apply 1", "apply 0", "begin", "end",
                "apply 0", "step",
            }, Tweens.Take());
            Assert.IsTrue(tween.restarted);
            Assert.AreEqual(1, TweenEngine.CountAllTweens(), "a repeating tween stays registered");
        }

        [Test]
        public void ARestartWaitsItsDelayBeforeEveryPass()
        {
            Tweens.Clear();
            GameObject target = Tweens.Probe("Mover");
            Tweens.Launch(target, With(Probe("duration", 0.125, "repeat", "Restart", "start_delay", 0.2), kCallbacks));
            Tweens.Frames(3);
            Assert.AreEqual(new[] { "begin" }, Tweens.Take());
            Tweens.Frames(2);
            Assert.AreEqual(new[] { "apply 0", "step", "apply 1", "apply 0", "end" }, Tweens.Take());
            // The next begin comes in the first frame 0.2 s after the pass ended.
            Tweens.Frames(1);
            Assert.AreEqual(new string[0], Tweens.Take());
            Tweens.Frames(1);
            Assert.AreEqual(new[] { "begin" }, Tweens.Take());
        }

        [Test]
        public void APingPongRunsBackFromItsEndAndEndsAtBothEnds()
        {
            Tweens.Clear();
            GameObject target = Tweens.Probe("Mover");
            TweenEngine tween = Tweens.Launch(target, With(Probe("duration", 0.5, "repeat", "pingpong", "on_end", "Ended")));
            Tweens.Frames(5);
            Assert.AreEqual(new[] { "apply 0", "apply 0.25", "apply 0.5", "apply 0.75", "apply 1", "end" }, Tweens.Take());
            Assert.IsTrue(tween.reversed);
            Tweens.Frames(5);
            Assert.AreEqual(new[] { "apply 1", "apply 0.75", "apply 0.5", "apply 0.25", "apply 0", "end" }, Tweens.Take());
            Assert.IsFalse(tween.reversed);
            Tweens.Frames(1);
            Assert.AreEqual(new[] { "apply 0" }, Tweens.Take(), "and forward again");
        }

        [Test]
        public void AZeroDurationEndsAtItsEndAndAProgressThatIsNoNumberAtItsStart()
        {
            Tweens.Clear();
            GameObject target = Tweens.Probe("Mover");
            Tweens.Launch(target, Probe("duration", 0));
            Tweens.Frames(2);
            Assert.AreEqual(new[] { "apply 0", "apply 1" }, Tweens.Take(), "the first step makes the progress infinite");

            // With time standing still the first step divides 0 by 0.
            Tweens.Clear();
            target = Tweens.Probe("Mover");
            TweenEngine frozen = Tweens.Launch(target, Probe("duration", 0));
            Time.timeScale = 0.0f;
            Tweens.Frames(1);
            Assert.IsTrue(float.IsNaN(frozen.progress));
            Tweens.Frames(1);
            Assert.AreEqual(new[] { "apply 0", "apply 0" }, Tweens.Take());
            Assert.AreEqual(0, TweenEngine.CountAllTweens(), "and it finished");
            Time.timeScale = 1.0f;
        }

        [Test]
        public void UnscaledTimeRunsOnRealSecondsAndCountsTheDelayInItsFirstStep()
        {
            Tweens.Clear();
            Time.timeScale = 0.5f;
            TweenEngine scaled = Tweens.Launch(Tweens.Probe("Scaled"), Probe("duration", 8, "start_delay", 0.2));
            TweenEngine unscaled = Tweens.Launch(Tweens.Probe("Unscaled"), Probe("duration", 8, "start_delay", 0.2, "unscaled_time", true));
            float launchedAt = Time.realtimeSinceStartup;
            // The delay is scaled time for both: 0.2 s at half speed takes four frames after Start's.
            Tweens.Frames(5);
            Assert.IsTrue(scaled.isRunning && unscaled.isRunning);
            Assert.AreEqual(0.0f, unscaled.elapsed);
            Tweens.Frames(1);
            Assert.AreEqual(Tweens.kFrame * 0.5f, scaled.elapsed, 1e-5, "a scaled frame");
            Assert.AreEqual(Time.realtimeSinceStartup - launchedAt, unscaled.elapsed, 1e-5, "every real second since Awake, the delay's included");
            Assert.AreEqual(6 * Tweens.kFrame, unscaled.elapsed, 1e-5);
            Tweens.Frames(1);
            Assert.AreEqual(Tweens.kFrame, scaled.elapsed, 1e-5);
            Assert.AreEqual(7 * Tweens.kFrame, unscaled.elapsed, 1e-5, "then a real frame a frame");
            Time.timeScale = 1.0f;
        }

        [Test]
        public void ATweenOnARigidBodyStepsOnlyInFixedSteps()
        {
            Tweens.Clear();
            GameObject body = Tweens.Probe("Body");
            Assert.IsNotNull(body.AddComponent("Rigidbody"));
            TweenEngine physical = Tweens.Launch(body, Probe("duration", 100));
            TweenEngine plain = Tweens.Launch(Tweens.Probe("Plain"), Probe("duration", 100));
            Assert.IsTrue(physical.usesPhysics, "whatever the tween's kind");
            Assert.IsFalse(plain.usesPhysics);
            Tweens.Frames(4);
            Tweens.Take();
            float fixedBefore = Time.fixedTime;
            float physicalBefore = physical.elapsed;
            float plainBefore = plain.elapsed;
            Tweens.Frames(1);
            float fixedSteps = Time.fixedTime - fixedBefore;
            Assert.IsTrue(fixedSteps > Tweens.kFrame / 2, "several fixed steps ran");
            Assert.AreEqual(fixedSteps, physical.elapsed - physicalBefore, 1e-5, "fixed steps only");
            Assert.AreEqual(Tweens.kFrame, plain.elapsed - plainBefore, "frame time only");
            int applies = Tweens.Take().Length;
            Assert.AreEqual(1 + Mathf.RoundToInt(fixedSteps / Time.fixedDeltaTime), applies, "one apply per fixed step and one per frame");
        }

        [Test]
        public void ANewTweenGivesWayToAnIdenticalOneAndReplacesADifferentOne()
        {
            Tweens.Clear();
            GameObject target = new GameObject("Mover");
            object[] move = { "_type", "travel", "_method", "goal", "x", 1 };
            TweenEngine first = Tweens.Launch(target, move);
            Tweens.Frames(1);
            Assert.IsTrue(first.isRunning);

            // Identical but for the id: the new one removes itself.
            TweenEngine duplicate = Tweens.Launch(target, move);
            Tweens.Frames(1);
            Assert.IsTrue(Tweens.IsDestroyed(duplicate));
            Assert.IsFalse(Tweens.IsDestroyed(first));
            Assert.AreEqual(1, TweenEngine.CountAllTweens());
            Assert.AreEqual(first.id, ((Hashtable)TweenEngine.registry[0])["_id"]);

            // Another end: the running one is replaced.
            TweenEngine other = Tweens.Launch(target, "_type", "travel", "_method", "goal", "x", 2);
            Tweens.Frames(1);
            Assert.IsTrue(Tweens.IsDestroyed(first));
            Assert.IsTrue(other.isRunning);
            Assert.AreEqual(1, TweenEngine.CountAllTweens());

            // An extra key counts as a difference too; another method or type does not conflict.
            TweenEngine labelled = Tweens.Launch(target, "_type", "travel", "_method", "goal", "x", 2, "label", "a");
            TweenEngine relative = Tweens.Launch(target, "_type", "travel", "_method", "relative", "x", 2);
            TweenEngine size = Tweens.Launch(target, "_type", "size", "_method", "goal", "x", 2);
            Tweens.Frames(1);
            Assert.IsTrue(Tweens.IsDestroyed(other));
            Assert.IsFalse(Tweens.IsDestroyed(labelled) || Tweens.IsDestroyed(relative) || Tweens.IsDestroyed(size));
            Assert.AreEqual(3, TweenEngine.CountAllTweens());
        }

        [Test]
        public void AFreeValueTweenStopsTheConflictCheckOfTheTweensAfterIt()
        {
            Tweens.Clear();
            GameObject target = new GameObject("Mover");
            TweenEngine free = Tweens.Launch(target, "_type", "generic", "_method", "number", "origin", 0, "goal", 1, "on_step", "Nothing");
            TweenEngine first = Tweens.Launch(target, "_type", "travel", "_method", "goal", "x", 1);
            Tweens.Frames(1);
            TweenEngine second = Tweens.Launch(target, "_type", "travel", "_method", "goal", "x", 2);
            Tweens.Frames(1);
            Assert.IsFalse(Tweens.IsDestroyed(first), "the generic tween came first in component order");
            Assert.IsFalse(Tweens.IsDestroyed(second));
            Assert.IsFalse(Tweens.IsDestroyed(free));
            Assert.AreEqual(3, TweenEngine.CountAllTweens());
        }

        [Test]
        public void CallbacksGoToTheirReceiverWithTheirParameterAndNeverForChildCopies()
        {
            Tweens.Clear();
            GameObject target = new GameObject("Mover");
            GameObject listener = Tweens.Probe("Listener");
            Tweens.Launch(target, Probe("duration", 0.125, "on_begin", "Got", "on_begin_object", listener, "on_begin_param", 7,
                                        "on_end", "Ended", "on_end_object", listener, "on_step", "Nothing"));
            Tweens.Launch(Tweens.Probe("Child"), Probe("duration", 0.125, "_child", true, "on_begin", "Began", "on_end", "Ended", "on_step", 5));
            Tweens.Frames(2);
            Assert.AreEqual(new[] { "got 7", "apply 0", "apply 0", "apply 1", "end", "apply 1" }, Tweens.Take());
            Assert.AreEqual(0, Tweens.Problems().Count, "a missing method is no problem, and a child copy reads no callback");
        }

        [Test]
        public void ACallbackThatIsNoMethodNameRemovesTheTweenFromTheRegistryToo()
        {
            Tweens.Clear();
            GameObject target = Tweens.Probe("Mover");
            TweenEngine broken = Tweens.Launch(target, Probe("duration", 1, "on_step", 12));
            Tweens.Launch(Tweens.Probe("Other"), Probe("duration", 1));
            Tweens.Frames(1);
            Assert.AreEqual(1, Tweens.Problems().Count);
            Assert.AreEqual(1, TweenEngine.CountAllTweens(), "no dead entry stays behind");
            Tweens.Frames(1);
            Assert.IsTrue(Tweens.IsDestroyed(broken));
            Assert.AreEqual(1, TweenEngine.CountAllTweens());
        }

        [Test]
        public void ASteadyFrameOfTweensWithoutCallbacksAllocatesNothing()
        {
            Tweens.Clear();
            for (int i = 0; i < 20; i++)
            {
                TweenEngine tween = Tweens.Launch(new GameObject("Mover"), "_type", "probe", "duration", 100, "curve", (EaseType)i);
                tween.numbers = new float[3];
                tween.applier = () => tween.numbers[2] = tween.easing(0.0f, 1.0f, tween.progress);
            }
            Tweens.Frames(2);
            // Measured around a few frames and around many: reading the
            // counter and the first call may allocate a little, frames may not.
            long before = System.GC.GetAllocatedBytesForCurrentThread();
            Tweens.Frames(2);
            long few = System.GC.GetAllocatedBytesForCurrentThread() - before;
            before = System.GC.GetAllocatedBytesForCurrentThread();
            Tweens.Frames(40);
            long many = System.GC.GetAllocatedBytesForCurrentThread() - before;
            Assert.AreEqual(few, many, "bytes allocated over 2 and over 40 frames");
            Assert.IsTrue(many < 100, many + " bytes");
        }
    
        [Test]
        public void AStepCallbackAddedOrTakenOutWhileRunningIsHeardFromTheNextStep()
        {
            Tweens.Clear();
            GameObject target = Tweens.Probe("Mover");
            TweenEngine tween = Tweens.Launch(target, Probe("duration", 1.0));
            Tweens.Frames(2);
            Assert.AreEqual(new[] { "apply 0", "apply 0.125" }, Tweens.Take(), "no step callback yet");

            tween.arguments["on_step"] = "Stepped";
            Tweens.Frames(1);
            Assert.AreEqual(new[] { "apply 0.25", "step" }, Tweens.Take(), "added while running");

            // Taken out and another entry put in: the table keeps its size.
            tween.arguments.Remove("on_step");
            tween.arguments["label"] = "renamed";
            Tweens.Frames(1);
            Assert.AreEqual(new[] { "apply 0.375" }, Tweens.Take(), "taken out while running");
        }
        [Test]
        public void TheLateStepFacesOnlyForTheMovingKindsAndFollowsAChangedType()
        {
            Tweens.Clear();
            GameObject target = Tweens.Probe("Looker");
            TweenEngine tween = Tweens.Launch(target, Probe("duration", 100, "face_target", new Vector3(10, 0, 0)));
            Tweens.Frames(3);
            Assert.AreEqual(Quaternion.identity, target.transform.rotation, "a probe never faces");

            // Words built at run time: the kind goes by the word, not by which string holds it.
            tween.type = new string("travel".ToCharArray());
            Tweens.Frames(1);
            Quaternion turned = target.transform.rotation;
            Assert.AreNotEqual(Quaternion.identity, turned, "a travel faces");
            tween.type = new string("size".ToCharArray());
            Tweens.Frames(2);
            Assert.AreEqual(turned, target.transform.rotation, "a size never faces");
        }

        [Test]
        public void AFaceTargetPutInWhileRunningIsFacedInTheNextFrame()
        {
            // On a rigid body the next frame may have no fixed step, so no
            // step reads the table before the late step.
            foreach (bool onABody in new[] { false, true })
            {
                Tweens.Clear();
                GameObject target = Tweens.Probe("Looker");
                if (onABody)
                    target.AddComponent("Rigidbody");
                TweenEngine tween = Tweens.Launch(target, "_type", "travel", "_method", "goal", "location", new Vector3(0, 0, 1), "duration", 100);
                Tweens.Frames(2);
                Assert.AreEqual(Quaternion.identity, target.transform.rotation, "nothing to face yet, on a body: " + onABody);
                // Whether a short frame has a fixed step depends on how far
                // the clock is past the last one, which the tests before
                // this one decide: land just past a step first.
                if (onABody)
                    Tweens.Frame(Time.fixedTime + Time.fixedDeltaTime - Time.time + 0.001f);

                tween.arguments["face_target"] = new Vector3(10, 0, 0);
                float fixedBefore = Time.fixedTime;
                Tweens.Frame(onABody ? 0.005f : Tweens.kFrame);
                Assert.AreEqual(onABody, Time.fixedTime == fixedBefore, "a frame without a fixed step on a body");
                Assert.AreNotEqual(Quaternion.identity, target.transform.rotation, "faced, on a body: " + onABody);
            }
        }

        [Test]
        public void AFacingTweenTurnsInTheFrameItsDelayEnds()
        {
            Tweens.Clear();
            GameObject target = Tweens.Probe("Looker");
            TweenEngine tween = Tweens.Launch(target, "_type", "travel", "_method", "goal", "location", new Vector3(0, 0, 1),
                "duration", 100, "start_delay", 0.2, "face_target", new Vector3(10, 0, 0));
            Tweens.Frames(2);
            Assert.IsFalse(tween.isRunning);
            Assert.AreEqual(Quaternion.identity, target.transform.rotation, "no turn during the delay");
            // The delay ends after the frame's updates and before its late step.
            Tweens.Frames(1);
            Assert.IsTrue(tween.isRunning, "begun");
            Assert.AreNotEqual(Quaternion.identity, target.transform.rotation, "turned in the frame it began");
        }
}
}
