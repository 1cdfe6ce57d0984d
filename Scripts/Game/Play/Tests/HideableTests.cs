using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace PlayTests
{
    public class HideableTests
    {
        const float kFrame = 0.1f;

        // Every finished show or hide, "<name> hidden|shown", in order.
        static readonly List<string> s_Heard = new List<string>();

        static void Heard(Hideable h)
        {
            s_Heard.Add(h.name + (h.IsHidden ? " hidden" : " shown"));
        }

        static Hideable Panel(string name, Vector3 place, Vector3 offset)
        {
            GameObject go = new GameObject(name);
            go.transform.localPosition = place;
            Hideable h = go.AddComponent<Hideable>();
            h.hiddenOffset = offset;
            return h;
        }

        static void Frames(int count)
        {
            for (int i = 0; i < count; i++)
                EngineState.PlayerFrame(kFrame);
        }

        static void Begin()
        {
            Scene.Clear();
            EngineState.SetScreenSize(320, 480);
            Screen.orientation = ScreenOrientation.Portrait;
            s_Heard.Clear();
            Hideable.Changed -= Heard;
            Hideable.Changed += Heard;
        }

        static void End()
        {
            Hideable.Changed -= Heard;
        }

        static void Near(Vector3 expected, Vector3 actual, string what)
        {
            Assert.AreEqual(expected.x, actual.x, 1e-4, what + " x");
            Assert.AreEqual(expected.y, actual.y, 1e-4, what + " y");
            Assert.AreEqual(expected.z, actual.z, 1e-4, what + " z");
        }

        [Test]
        public void TheFirstFrameReachesTheStartStateAndAnnouncesItOnce()
        {
            // startHidden, toggleAtStart, hidden at the end, where it rests
            object[][] cases =
            {
                new object[] { false, false, false, new Vector3(10, 20, 0) },
                new object[] { true, false, true, new Vector3(10, -80, 0) },
                new object[] { false, true, true, new Vector3(10, -80, 0) },
                new object[] { true, true, false, new Vector3(10, 20, 0) },
            };
            try
            {
                foreach (object[] c in cases)
                {
                    Begin();
                    string label = "startHidden " + c[0] + ", toggle " + c[1];
                    Hideable h = Panel("Panel", new Vector3(10, 20, 0), new Vector3(0, -100, 0));
                    h.startHidden = (bool)c[0];
                    h.toggleAtStart = (bool)c[1];
                    // Without a toggle the first frame reaches the start state;
                    // a toggle then slides the other way for two frames.
                    bool toggled = (bool)c[1];
                    Frames(1);
                    Assert.AreEqual(toggled ? 0 : 1, s_Heard.Count, label + ": first frame");
                    if (toggled)
                        Frames(1);
                    Assert.AreEqual(1, s_Heard.Count, label);
                    Assert.AreEqual((bool)c[2], h.IsHidden, label);
                    Assert.AreEqual(!(bool)c[2], h.IsVisible, label);
                    Assert.IsFalse(h.enabled, label + ": at rest");
                    Near((Vector3)c[3], h.transform.localPosition, label);
                    Frames(3);
                    Assert.AreEqual(1, s_Heard.Count, label + ": nothing more at rest");
                }
            }
            finally
            {
                End();
            }
        }

        [Test]
        public void HidingAHiddenPanelAnnouncesItAgainOnTheNextFrame()
        {
            Begin();
            try
            {
                Hideable h = Panel("Panel", Vector3.zero, new Vector3(0, -100, 0));
                h.startHidden = true;
                Frames(2);
                s_Heard.Clear();
                h.Hide();
                Assert.IsFalse(h.IsVisible, "hiding from rest hidden");
                Frames(1);
                Assert.AreEqual(new List<string> { "Panel hidden" }, s_Heard);
            }
            finally
            {
                End();
            }
        }

        // Touches reach what is below a panel while it is shown or on its
        // way in, never once it has started to hide: a panel on its way out
        // is still under the finger for a few frames, and one that starts
        // hidden stands at its shown place until its first frame.
        [Test]
        public void APanelTakesTouchesShownOrShowingAndNoneFromTheStartOfAHide()
        {
            Begin();
            try
            {
                Hideable hidden = Panel("Hidden", Vector3.zero, new Vector3(0, 100, 0));
                hidden.startHidden = true;
                Hideable h = Panel("Panel", Vector3.zero, new Vector3(0, 100, 0));
                h.speed = 2.0f;
                Assert.IsFalse(hidden.TakesTouches, "starting hidden, before its start");
                Assert.IsTrue(h.TakesTouches, "starting shown, before its start");
                Frames(1);
                Assert.IsFalse(hidden.TakesTouches, "hidden from its first frame");
                // step, then whether it takes touches
                object[][] steps =
                {
                    new object[] { "shown at rest", true },
                    new object[] { "hide", false },
                    new object[] { "a frame into the hide", false },
                    new object[] { "hidden at rest", false },
                    new object[] { "show", true },
                    new object[] { "a frame into the show", true },
                    new object[] { "hide", false },
                    new object[] { "show again on the way out", true },
                    new object[] { "shown at rest", true },
                };
                foreach (object[] step in steps)
                {
                    string what = (string)step[0];
                    if (what == "hide")
                        h.Hide();
                    else if (what == "show" || what == "show again on the way out")
                        h.Show();
                    else if (what.StartsWith("a frame"))
                        Frames(1);
                    else
                        Frames(8);
                    Assert.AreEqual((bool)step[1], h.TakesTouches, what);
                }
            }
            finally
            {
                End();
            }
        }

        [Test]
        public void AShowInterruptedByAHideTurnsBackFromWhereItIs()
        {
            Begin();
            try
            {
                Hideable h = Panel("Panel", Vector3.zero, new Vector3(0, -100, 0));
                h.startHidden = true;
                h.speed = 2.0f;
                Frames(1);
                h.Show();
                Frames(3);
                Assert.AreEqual(0.6f, h.progress, 1e-5);
                Assert.AreEqual(-40.0f, h.transform.localPosition.y, 1e-4);
                h.Hide();
                Assert.IsTrue(h.IsVisible, "still on its way: visible");
                Frames(1);
                Assert.AreEqual(0.4f, h.progress, 1e-5);
                Assert.AreEqual(-60.0f, h.transform.localPosition.y, 1e-4);
                s_Heard.Clear();
                Frames(3);
                Assert.AreEqual(0.0f, h.progress);
                Assert.AreEqual(new List<string> { "Panel hidden" }, s_Heard);
                Assert.AreEqual(-100.0f, h.transform.localPosition.y, 1e-4);
            }
            finally
            {
                End();
            }
        }

        [Test]
        public void CurvesShapeTheWayAndHidingMayRunThemBackwards()
        {
            AnimationCurve linear = AnimationCurve.StraightLine(0, 0, 1, 1);
            // Fast at first, flat at the end.
            AnimationCurve easeOut = new AnimationCurve(new Keyframe(0, 0, 2, 2), new Keyframe(1, 1, 0, 0));
            // Past the shown place, then back.
            AnimationCurve overshoot = new AnimationCurve(new Keyframe(0, 0, 0, 0), new Keyframe(0.6f, 1.2f, 0, 0), new Keyframe(1, 1, 0, 0));
            AnimationCurve[] curves = { linear, easeOut, overshoot };
            string[] names = { "linear", "ease-out", "overshoot" };
            // Showing with speed 2 and 0.1 s frames: progress 0.2, 0.4, ... 1;
            // hiding: 0.8, 0.6, ... 0. The way runs 1000 units up, unsnapped.
            for (int k = 0; k < curves.Length; k++)
            {
                foreach (bool mirror in new[] { false, true })
                {
                    Begin();
                    string label = names[k] + (mirror ? ", mirrored" : "");
                    Hideable h = Panel("Panel", new Vector3(0, 1000, 5), new Vector3(0, -1000, 0));
                    h.curve = curves[k];
                    h.speed = 2.0f;
                    h.snapStep = Vector3.zero;
                    h.mirrorCurveWhenHiding = mirror;
                    h.startHidden = true;
                    Frames(1);
                    h.Show();
                    for (int f = 1; f <= 5; f++)
                    {
                        Frames(1);
                        float p = Mathf.Min(f * 0.2f, 1.0f);
                        Assert.AreEqual(1000.0f * curves[k].Evaluate(p), h.transform.localPosition.y, 0.01, label + " showing, frame " + f);
                    }
                    Assert.AreEqual(1000.0f, h.transform.localPosition.y, 0.01, label + ": shown");
                    h.Hide();
                    for (int f = 1; f <= 4; f++)
                    {
                        Frames(1);
                        float p = 1.0f - f * 0.2f;
                        float fraction = mirror ? 1.0f - curves[k].Evaluate(1.0f - p) : curves[k].Evaluate(p);
                        Assert.AreEqual(1000.0f * fraction, h.transform.localPosition.y, 0.01, label + " hiding, frame " + f);
                        Assert.AreEqual(5.0f, h.transform.localPosition.z, 1e-5, label + ": z stays");
                    }
                    End();
                }
            }
            // The ease-out curve covers more than half the way in the first fifth.
            Assert.IsTrue(easeOut.Evaluate(0.2f) > 0.3f, "the ease-out fixture eases out");
            Assert.IsTrue(overshoot.Evaluate(0.6f) > 1.1f, "the overshoot fixture overshoots");
        }

        [Test]
        public void ScreenFractionOffsetsScaleWithTheScreen()
        {
            // The offset (0.5, -1) of the screen, on screens of two sizes.
            int[][] sizes = { new[] { 480, 320 }, new[] { 960, 640 } };
            foreach (int[] size in sizes)
            {
                Begin();
                EngineState.SetScreenSize(size[0], size[1]);
                Screen.orientation = ScreenOrientation.LandscapeLeft;
                int w = Screen.width;
                int hgt = Screen.height;
                Hideable h = Panel("Panel", new Vector3(10, 20, 0), new Vector3(0.5f, -1.0f, 0));
                h.offsetInScreenFractions = true;
                h.startHidden = true;
                Frames(1);
                Near(new Vector3(10 + w / 2, 20 - hgt, 0), h.transform.localPosition, w + " x " + hgt);
                Near(new Vector3(10, 20, 0), h.shownPosition, "the shown place");
                End();
            }
            Screen.orientation = ScreenOrientation.Portrait;
        }

        [Test]
        public void SnapStepsRoundEachSnappedAxisDown()
        {
            // snap step, place reached after one frame of showing (progress 0.3)
            object[][] cases =
            {
                new object[] { new Vector3(1, 1, 0), new Vector3(3, -17, 0.3f) },
                new object[] { new Vector3(0.5f, 0, 0), new Vector3(3.0f, -16.1f, 0.3f) },
                new object[] { new Vector3(0.00005f, 0.0001f, 0.25f), new Vector3(3.3f, -16.1f, 0.25f) },
            };
            foreach (object[] c in cases)
            {
                Begin();
                Hideable h = Panel("Panel", new Vector3(11, 0, 1), new Vector3(-11, -23, -1));
                h.snapStep = (Vector3)c[0];
                h.speed = 3.0f;
                h.startHidden = true;
                Frames(1);
                h.Show();
                Frames(1);
                Near((Vector3)c[1], h.transform.localPosition, "snap " + c[0]);
                End();
            }
        }
    }
}
