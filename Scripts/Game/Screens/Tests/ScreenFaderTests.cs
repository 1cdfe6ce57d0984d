using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace ScreensTests
{
    public class ScreenFaderTests
    {
        const float kFrame = 0.1f;

        static readonly List<string> s_Calls = new List<string>();

        static void First()
        {
            s_Calls.Add("first");
        }

        static void Second()
        {
            s_Calls.Add("second");
        }

        static ScreenFader Fader()
        {
            ScreensScene.Clear();
            s_Calls.Clear();
            return new GameObject("Fader").AddComponent<ScreenFader>();
        }

        // The opacity after each of count updates, "!" marking the callbacks heard in that update.
        static List<string> Run(ScreenFader fader, int count, float dt = kFrame)
        {
            List<string> seen = new List<string>();
            for (int i = 0; i < count; i++)
            {
                int before = s_Calls.Count;
                EngineState.PlayerFrame(dt);
                string entry = fader.alpha.ToString("0.###", System.Globalization.CultureInfo.InvariantCulture);
                for (int c = before; c < s_Calls.Count; c++)
                    entry += " !" + s_Calls[c];
                seen.Add(entry);
            }
            return seen;
        }

        [Test]
        public void AFadeWaitsThreeUpdatesThenStepsAThirdOfASecond()
        {
            ScreenFader fader = Fader();
            fader.FadeOut(First);
            Assert.AreEqual(new List<string> { "0", "0", "0", "0.3", "0.6", "0.9", "1 !first", "1" }, Run(fader, 8));
            Assert.IsTrue(fader.enabled, "the opaque overlay stays drawn");
            Assert.AreEqual(0.0f, fader.fadeDirection);

            fader.FadeIn(Second);
            Assert.AreEqual(new List<string> { "1", "1", "1", "0.7", "0.4", "0.1", "0 !second" }, Run(fader, 7));
            Assert.IsFalse(fader.enabled, "a finished fade to clear disables the fader");

            fader.FadeOut(null);
            Assert.IsTrue(fader.enabled, "a request enables it again");
            Assert.AreEqual(new List<string> { "0", "0", "0", "0.3" }, Run(fader, 4));
        }

        // A fader that is clear with nothing asked of it (as every level
        // starts but the one a fade goes into) rests; a request wakes it.
        [Test]
        public void AClearFaderWithNothingToDoRestsUntilARequest()
        {
            ScreenFader fader = Fader();
            Run(fader, 1);
            Assert.IsFalse(fader.enabled, "clear and idle");
            fader.FadeOut(First);
            Assert.AreEqual(new List<string> { "0", "0", "0", "0.3" }, Run(fader, 4));
            Assert.IsTrue(fader.enabled);
        }

        [Test]
        public void ARequestMidFadeKeepsTheOpacityAndOnlyItsCallbackRuns()
        {
            ScreenFader fader = Fader();
            fader.FadeOut(First);
            Run(fader, 5);
            Assert.AreEqual(0.6f, fader.alpha, 1e-5);
            fader.FadeIn(Second);
            Assert.AreEqual(new List<string> { "0.6", "0.6", "0.6", "0.3", "0 !second" }, Run(fader, 5));
            Assert.AreEqual(new List<string> { "second" }, s_Calls);
        }

        [Test]
        public void ARequestAlreadyAtItsTargetCompletesOnItsFirstStep()
        {
            // start opacity, direction, opacity at the end, enabled at the end
            object[][] cases =
            {
                new object[] { 1.0f, true, 1.0f, true },
                new object[] { 0.0f, false, 0.0f, false },
            };
            foreach (object[] c in cases)
            {
                ScreenFader fader = Fader();
                fader.alpha = (float)c[0];
                if ((bool)c[1])
                    fader.FadeOut(First);
                else
                    fader.FadeIn(First);
                Run(fader, 3);
                Assert.AreEqual(0, s_Calls.Count, "not while waiting");
                Run(fader, 1);
                Assert.AreEqual(new List<string> { "first" }, s_Calls, "at " + c[0]);
                Assert.AreEqual((float)c[2], fader.alpha);
                Assert.AreEqual((bool)c[3], fader.enabled);
            }
        }

        [Test]
        public void AFadeThatTheClearCallbackAsksForRuns()
        {
            ScreenFader fader = Fader();
            fader.alpha = 0.3f;
            fader.FadeIn(() => { s_Calls.Add("clear"); ScreenFader.Instance.FadeOut(First); });
            Run(fader, 4);
            Assert.AreEqual(new List<string> { "clear" }, s_Calls);
            Assert.IsTrue(fader.enabled, "the new fade keeps the fader running");
            Assert.AreEqual(new List<string> { "0", "0", "0", "0.3", "0.6", "0.9", "1 !first" }, Run(fader, 7));
        }

        [Test]
        public void NothingIsDrawnAtOrBelowTheThreshold()
        {
            ScreenFader fader = Fader();
            float[] alphas = { 0.0f, 0.001f, 0.0011f, 0.5f };
            bool[] drawn = { false, false, true, true };
            for (int i = 0; i < alphas.Length; i++)
            {
                fader.alpha = alphas[i];
                Assert.AreEqual(drawn[i], fader.Visible, "alpha " + alphas[i]);
            }
        }

        [Test]
        public void TheBarAndTheImageSitAboutTheCentre()
        {
            Assert.AreEqual(new Rect(90, 150, 150, 20), ScreenFader.BarFillRect(480, 320, 20, 0.5f));
            Assert.AreEqual(new Rect(90, 150, 300, 21), ScreenFader.BarFillRect(480, 320, 21, 1.0f));
            Assert.AreEqual(new Rect(176, 96, 128, 128), ScreenFader.LoadingImageRect(480, 320, 128, 128));
            Assert.AreEqual(new Rect(175, 95, 129, 129), ScreenFader.LoadingImageRect(480, 320, 129, 129));
        }

        [Test]
        public void TheResourcesLoadAndAMissingBarPieceIsReportedOnce()
        {
            ScreensScene.Clear();
            Texture2D image = new Texture2D(8, 4);
            EngineState.AddResource(ScreenFader.LoadingImagePath, image);
            ScreenFader fader = new GameObject("Fader").AddComponent<ScreenFader>();
            Assert.AreSame(image, fader.LoadingImage());
            Assert.IsNotNull(fader.OverlayTexture());
            Assert.AreEqual(Color.white, fader.OverlayTexture().GetPixels()[0]);
            Assert.AreSame(fader.OverlayTexture(), fader.overlayTexture, "one overlay for the fader's life");

            EngineState.AddResource(ScreenFader.ProgressBarLeftPath, new Texture2D(4, 20));
            EngineState.AddResource(ScreenFader.ProgressBarRightPath, new Texture2D(4, 20));
            EngineState.TakeLog();
            Assert.IsFalse(fader.LoadBar());
            Assert.IsFalse(fader.LoadBar());
            Assert.AreEqual(new List<string> { "error " + ScreenFader.MissingBarPieceError + ScreenFader.ProgressBarFillPath },
                            ScreensScene.Problems());
            EngineState.AddResource(ScreenFader.ProgressBarFillPath, new Texture2D(2, 20));
            Assert.IsTrue(fader.LoadBar(), "the piece is found once it exists");
        }

        // The loading image is not loaded with the fader but by the first
        // fade-out that shows it (the draw loads it too, should a fader be
        // told to show it another way).
        [Test]
        public void TheLoadingImageLoadsOnceSomethingShowsIt()
        {
            var cases = new List<KeyValuePair<string, System.Action<ScreenFader>>>
            {
                new KeyValuePair<string, System.Action<ScreenFader>>("nothing", f => { }),
                new KeyValuePair<string, System.Action<ScreenFader>>("a fade-out without it", f => f.FadeOut(null, false, false)),
                new KeyValuePair<string, System.Action<ScreenFader>>("a fade-out showing it", f => f.FadeOut(null, false, true)),
                new KeyValuePair<string, System.Action<ScreenFader>>("a kept fade-out showing it", f => f.FadeOut(null, true)),
            };
            bool[] loaded = { false, false, true, true };
            for (int i = 0; i < cases.Count; i++)
            {
                ScreensScene.Clear();
                Texture2D image = new Texture2D(8, 4);
                EngineState.AddResource(ScreenFader.LoadingImagePath, image);
                ScreenFader fader = new GameObject("Fader").AddComponent<ScreenFader>();
                cases[i].Value(fader);
                Assert.AreEqual(loaded[i], (object)fader.loadingImage == (object)image, cases[i].Key);
            }
            ScreensScene.Clear();
        }

        [Test]
        public void TheKeptFaderFadesTheNextLevelInWhileThatLevelsOwnIdles()
        {
            ScreenFader fader = Fader();
            bool load = false;
            // As a screen's callback does: the load happens at the end of
            // the frame, the fade back in is asked for at once.
            fader.FadeOut(() => { load = true; ScreenFader.Instance.FadeIn(null); }, true);
            Assert.IsTrue(fader.showLoadingImage);
            Run(fader, 3 + 19, 1.0f / 60.0f);
            Assert.IsFalse(load, "not opaque after 19 steps");
            Run(fader, 2, 1.0f / 60.0f);
            Assert.IsTrue(load, "opaque after 3 + 20 or 21 updates");
            EngineState.LoadEmptyLevel(1);
            ScreenFader own = new GameObject("Level Fader").AddComponent<ScreenFader>();
            Assert.IsTrue(fader != null, "the fader survived the load");
            Assert.AreSame(fader, ScreenFader.Instance);
            Assert.AreEqual(-1.0f, fader.fadeDirection);
            // The request may have had one update before the load.
            Run(fader, 3 + 18, 1.0f / 60.0f);
            Assert.IsTrue(fader.alpha > 0.0f && fader.enabled, "still fading after 19 steps at most");
            Run(fader, 3, 1.0f / 60.0f);
            Assert.AreEqual(0.0f, fader.alpha);
            Assert.IsFalse(fader.enabled);
            Assert.AreEqual(0.0f, own.alpha, "the level's own fader stays clear");
            Assert.AreEqual(0.0f, own.fadeDirection);
        }
    }
}
