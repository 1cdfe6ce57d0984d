using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace InputTests
{
    public class InputSwipeTests
    {
        // "moved|ended #id length" for every notification.
        static readonly List<string> s_Heard = new List<string>();

        static InputSwipe Detector()
        {
            Scene.Clear();
            s_Heard.Clear();
            InputSwipe swipe = new GameObject("Swipes").AddComponent<InputSwipe>();
            swipe.SwipeMoved += s => s_Heard.Add("moved #" + s.TouchId + " " + s.Length);
            swipe.SwipeEnded += s => s_Heard.Add("ended #" + s.TouchId + " " + s.Length);
            return swipe;
        }

        static string[] Heard()
        {
            string[] heard = s_Heard.ToArray();
            s_Heard.Clear();
            return heard;
        }

        struct Case
        {
            public string name;
            // Finger 0's path: a Down, then one frame per further point
            // (the same point twice is a frame it rests), the last point its Up.
            public float[] xs;
            public string[] heard;

            public Case(string name, float[] xs, params string[] heard)
            {
                this.name = name;
                this.xs = xs;
                this.heard = heard;
            }
        }

        [Test]
        public void WhatAFingerPathRaises()
        {
            Case[] cases =
            {
                new Case("a tap", new float[] { 100, 100 }),
                new Case("exactly the threshold", new float[] { 100, 105, 105 }),
                new Case("a little more", new float[] { 100, 105.25f, 105.25f }, "moved #0 5.25", "ended #0 5.25"),
                new Case("back to the start stays a swipe", new float[] { 100, 110, 100, 100 }, "moved #0 10", "moved #0 0", "ended #0 0"),
                new Case("resting frames are reported too", new float[] { 100, 120, 120, 120, 130 }, "moved #0 20", "moved #0 20", "moved #0 20", "ended #0 30"),
            };
            foreach (Case c in cases)
            {
                Detector();
                Scene.Down(0, c.xs[0], 200);
                Scene.Frame();
                for (int i = 1; i < c.xs.Length - 1; i++)
                {
                    if (c.xs[i] != c.xs[i - 1])
                        Scene.Move(0, c.xs[i], 200);
                    Scene.Frame();
                }
                Scene.Up(0, c.xs[c.xs.Length - 1], 200);
                Scene.Frame();
                Assert.AreEqual(c.heard, Heard(), c.name);
            }
            Scene.Clear();
        }

        // Once a touch is a swipe its movement is consumed: handlers behind
        // the detector stop hearing it; its Down and Up always pass.
        [Test]
        public void ASwipesMovementIsConsumedItsDownAndUpAreNot()
        {
            Detector();
            Recorder.Add("behind", 10, false);
            Scene.Down(0, 100, 200);
            Scene.Frame();
            Scene.Move(0, 102, 200);
            Scene.Frame();
            Scene.Move(0, 140, 200);
            Scene.Frame();
            Scene.Up(0, 150, 200);
            Scene.Frame();
            Assert.AreEqual(new string[] { "behind Down 100,200 #0", "behind Held 102,200 #0", "behind Up 150,200 #0" }, Recorder.Take());
            Scene.Clear();
        }

        [Test]
        public void TwoFingersTwoSlotsAndASixthIsIgnored()
        {
            InputSwipe swipe = Detector();
            List<InputSwipe.Swipe> slots = new List<InputSwipe.Swipe>();
            swipe.SwipeMoved += s => { if (!slots.Contains(s)) slots.Add(s); };
            for (int finger = 0; finger < 6; finger++)
                Scene.Down(finger, 10 + 40 * finger, 100);
            Scene.Frame();
            for (int finger = 0; finger < 6; finger++)
                Scene.Move(finger, 10 + 40 * finger, 130);
            Scene.Frame();
            Assert.AreEqual(new string[] { "moved #0 30", "moved #1 30", "moved #2 30", "moved #3 30", "moved #4 30" }, Heard(), "five slots");
            Assert.AreEqual(5, slots.Count, "each finger its own slot");
            for (int finger = 0; finger < 6; finger++)
                Scene.Up(finger, 10 + 40 * finger, 140);
            Scene.Frame();
            Assert.AreEqual(new string[] { "ended #0 40", "ended #1 40", "ended #2 40", "ended #3 40", "ended #4 40" }, Heard());
            Scene.Clear();
        }

        [Test]
        public void SpeedIsZeroWithinAMillisecondOfTheDown()
        {
            InputSwipe swipe = Detector();
            List<float> durations = new List<float>();
            List<float> speeds = new List<float>();
            swipe.SwipeMoved += s => { durations.Add(s.Duration); speeds.Add(s.Speed); };
            Scene.Down(0, 0, 100);
            Scene.Frame();
            Scene.Move(0, 20, 100);
            Scene.Frame(0.0005f);
            Scene.Move(0, 40, 100);
            Scene.Frame(0.0095f);
            Assert.AreEqual(2, speeds.Count);
            Assert.AreEqual(0.0005, durations[0], 0.0001, "duration");
            Assert.AreEqual(0.0, speeds[0], 0.0, "too soon to tell");
            Assert.AreEqual(4000.0, speeds[1], 1.0, "40 pixels in 0.01 s");
            Scene.Clear();
        }

        [Test]
        public void AHandledSwipeIsHeardNoMore()
        {
            InputSwipe swipe = Detector();
            swipe.SwipeMoved += s => s.Handled = true;
            Scene.Down(0, 100, 100);
            Scene.Frame();
            Scene.Move(0, 150, 100);
            Scene.Frame();
            Scene.Move(0, 160, 100);
            Scene.Frame();
            Scene.Up(0, 170, 100);
            Scene.Frame();
            Assert.AreEqual(new string[] { "moved #0 50" }, Heard());
            Scene.Clear();
        }

        // A blocking handler in front eats the Up of the mouse (always touch
        // 100); the next click must be measured from its own Down, not from
        // the stale slot of the first.
        [Test]
        public void AnUpEatenInFrontLeavesNoStaleSlot()
        {
            Detector();
            bool eatUps = true;
            InputController.Instance.AddHandler((kind, position) => eatUps && kind == InputEvent.Up, -1);
            Scene.Mouse(true, 10, 10);
            Scene.Frame();
            Scene.Mouse(false, 10, 10);
            Scene.Frame();
            eatUps = false;
            for (int click = 0; click < 2; click++)
            {
                Scene.Mouse(true, 200, 200);
                Scene.Frame();
                Scene.Mouse(true, 202, 200);
                Scene.Frame();
                Scene.Mouse(false, 202, 200);
                Scene.Frame();
            }
            Assert.AreEqual(new string[0], Heard(), "short clicks far from the first are no swipes");
            Scene.Clear();
        }
    }
}
