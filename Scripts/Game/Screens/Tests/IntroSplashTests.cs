using System.Collections;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace ScreensTests
{
    public class IntroSplashTests
    {
        const string kSpriteShader = "Shader \"Quarn/Sprite\" { Properties { _Color (\"Tint\", Color) = (1,1,1,1) _MainTex (\"Sheet\", 2D) = \"white\" {} } SubShader { Pass { } } }";
        const string kOtherShader = "Shader \"Test/SetShader\" { Properties { _Color (\"Tint\", Color) = (0.5,0.5,0.5,1) } SubShader { Pass { } } }";

        // The intro level: two sprites of one set (made before the intro, as
        // the scene lists them), a pulsing title and a fader.
        class Intro
        {
            public IntroSplash splash;
            public SpriteAnimator first, second;
            public GameObject title;
            public ScreenFader fader;

            public static Intro Make()
            {
                ScreensScene.Clear();
                TweenEngine.registry.Clear();
                EngineState.MakeShader(kSpriteShader);
                EngineState.AddScript(typeof(SpriteSet));
                SpriteSet set = new SpriteSet();
                set.shader = (Shader)EngineState.MakeShader(kOtherShader);
                Intro intro = new Intro();
                intro.first = Image("First", set);
                intro.second = Image("Second", set);
                intro.title = new GameObject("Title");
                intro.fader = new GameObject("Fader").AddComponent<ScreenFader>();
                GameObject go = new GameObject("Intro");
                intro.splash = go.AddComponent<IntroSplash>();
                intro.splash.firstImage = intro.first;
                intro.splash.secondImage = intro.second;
                intro.splash.tweenTarget = intro.title.transform;
                EngineState.TakeLog();
                return intro;
            }

            static SpriteAnimator Image(string name, SpriteSet set)
            {
                GameObject go = new GameObject(name);
                go.AddComponent<MeshFilter>();
                go.AddComponent<MeshRenderer>();
                go.AddComponent<SpriteSetHolder>().spriteSet = set;
                return go.AddComponent<SpriteAnimator>();
            }

            public static float Alpha(SpriteAnimator image)
            {
                return image.GetComponent<Renderer>().material.GetColor(IntroSplash.MainColorProperty).a;
            }
        }

        [Test]
        public void BothImagesStartInvisibleWithACopyOfTheSetsMaterialOnTheSpriteShader()
        {
            Intro intro = Intro.Make();
            ScreensScene.Frames(1);
            foreach (SpriteAnimator image in new[] { intro.first, intro.second })
            {
                Material material = image.GetComponent<Renderer>().sharedMaterial;
                Assert.IsTrue(material.name.StartsWith(IntroSplash.IntroMaterialName), material.name);
                Assert.AreEqual(0.0f, Intro.Alpha(image));
                Assert.AreEqual(0.5f, material.GetColor(IntroSplash.MainColorProperty).r, "the set's colour, made transparent");
            }
            Assert.AreEqual(-1, intro.splash.state);
            Assert.AreEqual(new List<string>(), ScreensScene.Problems());
        }

        [Test]
        public void EachStateFadesItsImageByItsRateAndStopsPastTheEndUnclamped()
        {
            // frame time, state, frames, alpha before, alpha after, image faded (1 or 2)
            object[][] cases =
            {
                new object[] { 0.3f, 1, 10, 0.0f, 1.05f, 1 },
                new object[] { 0.3f, 2, 10, 1.05f, -0.15f, 1 },
                new object[] { 0.3f, 3, 10, 0.5f, 1.1f, 2 },
                new object[] { 0.3f, 4, 10, 0.5f, -0.1f, 2 },
                new object[] { 0.3f, 5, 10, 0.5f, 0.5f, 0 },
            };
            foreach (object[] c in cases)
            {
                Intro intro = Intro.Make();
                ScreensScene.Frames(1);
                intro.splash.alpha = (float)c[3];
                intro.splash.SetState((int)c[1]);
                ScreensScene.Frames((int)c[2], (float)c[0]);
                string name = "state " + c[1] + " at " + c[0] + " s";
                Assert.AreEqual((float)c[4], intro.splash.alpha, 1e-4, name);
                SpriteAnimator faded = (int)c[5] == 1 ? intro.first : intro.second;
                SpriteAnimator other = (int)c[5] == 1 ? intro.second : intro.first;
                if ((int)c[5] != 0)
                    Assert.AreEqual(intro.splash.alpha, Intro.Alpha(faded), name + ": written unchanged");
                Assert.AreEqual(0.0f, Intro.Alpha(other), name + ": the other image stays");
            }

            // At a tenth of a second the first fade-in adds 0.05 a frame and
            // stops after the frame that reaches 1.
            Intro step = Intro.Make();
            ScreensScene.Frames(1);
            step.splash.SetState(1);
            List<float> seen = new List<float>();
            for (int i = 0; i < 22; i++)
            {
                ScreensScene.Frames(1, 0.1f);
                seen.Add(step.splash.alpha);
            }
            Assert.AreEqual(0.05f, seen[0], 1e-6);
            Assert.AreEqual(0.5f, seen[9], 1e-5);
            int reached = seen.FindIndex(a => a >= 1.0f);
            Assert.IsTrue(reached == 19 || reached == 20, "reached 1 after 20 frames, give or take rounding: " + reached);
            Assert.AreEqual(seen[reached], seen[21], "and no further");
        }

        [Test]
        public void AKeyOnTheFirstFrameSkipsToTheMenuThroughTheFader()
        {
            Intro intro = Intro.Make();
            ComboLevel.TutorialRequested = true;
            EngineState.SetKey((int)KeyCode.Space, true);
            ScreensScene.Frames(1);
            EngineState.SetKey((int)KeyCode.Space, false);
            Assert.IsFalse(intro.splash.enabled, "the per-frame step stops");
            Assert.AreEqual(1.0f, intro.fader.fadeDirection);
            Assert.IsTrue(intro.fader.showLoadingImage);
            ScreensScene.Frames(30);
            Assert.IsFalse(ComboLevel.TutorialRequested);
            List<string> lines = new List<string>(EngineState.TakeLog());
            Assert.IsTrue(lines.Exists(l => l.Contains("'" + MenuScreen.MenuLevelName + "'")),
                          "the menu level was asked for: " + string.Join("; ", lines.ToArray()));
            Assert.AreEqual(-1.0f, intro.fader.fadeDirection, "and faded back in");
        }

        [Test]
        public void TimelineEventsReachTheirMethodsByName()
        {
            Intro intro = Intro.Make();
            ScreensScene.Frames(1);
            GameObject go = intro.splash.gameObject;
            go.SendMessage("SetState", 3);
            Assert.AreEqual(3, intro.splash.state);

            go.SendMessage("Pulse", 0.25f);
            Assert.AreEqual(1, TweenEngine.registry.Count, "one tween");
            Hashtable pulse = (Hashtable)TweenEngine.registry[0];
            Assert.AreEqual("jitter", pulse["_type"]);
            Assert.AreEqual(new Vector3(0.25f, 0.25f, 0.0f), pulse["delta"]);
            Assert.AreEqual(1.0f, pulse["duration"]);
            Assert.IsNotNull(intro.title.GetComponent<TweenEngine>(), "on the title");

            Assert.AreEqual(new List<string>(), ScreensScene.Problems());
        }

        [Test]
        public void ADelayedStateHoldsTheFadeUntilItLands()
        {
            Intro intro = Intro.Make();
            ScreensScene.Frames(1);
            intro.splash.SetState(1);
            intro.splash.StartCoroutine(intro.splash.SetStateAfter(2, 0.5f));
            Assert.IsFalse(intro.splash.enabled);
            ScreensScene.Frames(4, 0.1f);
            Assert.AreEqual(1, intro.splash.state);
            Assert.AreEqual(0.0f, intro.splash.alpha, "no fading while it waits");
            ScreensScene.Frames(2, 0.1f);
            Assert.AreEqual(2, intro.splash.state);
            Assert.IsTrue(intro.splash.enabled);
        }

        [Test]
        public void SkipFromTheTimelineClearsTheTutorialFlagAndLoadsTheMenu()
        {
            Intro intro = Intro.Make();
            ScreensScene.Frames(1);
            ComboLevel.TutorialRequested = true;
            intro.splash.gameObject.SendMessage("Skip");
            Assert.IsFalse(intro.splash.enabled);
            ScreensScene.Frames(30);
            Assert.IsFalse(ComboLevel.TutorialRequested);
            Assert.AreEqual(-1.0f, intro.fader.fadeDirection);
        }
    }

    public class FadingLevelLoadButtonTests
    {
        [Test]
        public void TheButtonFadesOutWithoutTheLoadingImageAndLoadsItsLevel()
        {
            ScreensScene.Clear();
            ScreenFader fader = new GameObject("Fader").AddComponent<ScreenFader>();
            ComboLevel.TutorialRequested = true;
            FadingLevelLoadButton.Load();
            Assert.AreEqual(1.0f, fader.fadeDirection);
            Assert.IsFalse(fader.showLoadingImage);
            ScreensScene.Frames(30);
            Assert.IsFalse(ComboLevel.TutorialRequested);
            List<string> lines = new List<string>(EngineState.TakeLog());
            Assert.IsTrue(lines.Exists(l => l.Contains("'" + FadingLevelLoadButton.ButtonLevelName + "'")), string.Join("; ", lines.ToArray()));
            Assert.AreEqual(-1.0f, fader.fadeDirection);
        }
    }

    public class TouchDebugOverlayTests
    {
        // The test host has no GUI skin, so the overlay's GUI pass stays off
        // and its per-frame step is run by hand after each frame.
        static void Frame(TouchDebugOverlay overlay)
        {
            ScreensScene.Frames(1);
            typeof(TouchDebugOverlay).GetMethod("Update", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).Invoke(overlay, null);
        }

        [Test]
        public void TouchesAreKeptPerSlotAndLabelledAboveLeftOfTheFinger()
        {
            ScreensScene.Clear();
            TouchDebugOverlay overlay = new GameObject("Touches").AddComponent<TouchDebugOverlay>();
            overlay.enabled = false;
            Frame(overlay);
            EngineState.SetTouch(1, 0, 100, ScreensScene.Height - 50);
            EngineState.SetTouch(2, 0, 200, ScreensScene.Height - 300);
            Frame(overlay);
            Assert.AreEqual(new Vector2(100, 50), overlay.touchPositions[0]);
            Assert.AreEqual(new Vector2(200, 300), overlay.touchPositions[1]);
            EngineState.SetTouch(2, 3, 210, ScreensScene.Height - 310);
            EngineState.SetTouch(1, 1, 120, ScreensScene.Height - 60);
            Frame(overlay);
            Frame(overlay);
            Assert.AreEqual(new Vector2(120, 60), overlay.touchPositions[0]);
            Assert.AreEqual(new Vector2(210, 310), overlay.touchPositions[1], "an ended touch keeps its last place");
            Assert.AreEqual(Vector2.zero, overlay.touchPositions[2]);

            Rect label = TouchDebugOverlay.LabelRect(new Vector2(120, 60), ScreensScene.Height);
            Assert.AreEqual(new Rect(100, ScreensScene.Height - 60 - 20, 40, 40), label);
            Assert.AreEqual(new List<string>(), ScreensScene.Problems());
        }
    }
}
