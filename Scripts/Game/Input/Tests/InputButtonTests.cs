using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace InputTests
{
    public class InputButtonTests
    {
        // One finger gesture: 'd' puts it down, 'm' moves it, 'r' lets it
        // rest a frame, 'u' lifts it, each at its point and followed by a frame.
        struct Step
        {
            public char what;
            public float x;
            public float y;

            public Step(char what, float x, float y)
            {
                this.what = what;
                this.x = x;
                this.y = y;
            }
        }

        static Step D(float x, float y) { return new Step('d', x, y); }
        static Step M(float x, float y) { return new Step('m', x, y); }
        static Step R() { return new Step('r', 0, 0); }
        static Step U(float x, float y) { return new Step('u', x, y); }

        struct Case
        {
            public string name;
            public ButtonMode mode;
            public Step[] steps;
            // What the bound bool property received, in order.
            public bool[] setter;
            public bool state;

            public Case(string name, ButtonMode mode, Step[] steps, bool[] setter, bool state)
            {
                this.name = name;
                this.mode = mode;
                this.steps = steps;
                this.setter = setter;
                this.state = state;
            }
        }

        static void Play(Step[] steps)
        {
            foreach (Step step in steps)
            {
                if (step.what == 'd')
                    Scene.Down(0, step.x, step.y);
                else if (step.what == 'm')
                    Scene.Move(0, step.x, step.y);
                else if (step.what == 'u')
                    Scene.Up(0, step.x, step.y);
                Scene.Frame();
            }
        }

        // The button covers screen pixels 100 to 164 across, 100 to 132 up.
        [Test]
        public void GesturesOnEachKindOfButton()
        {
            Case[] cases =
            {
                new Case("toggle: down and up inside flips, the setter hears the new state", ButtonMode.Toggle,
                    new Step[] { D(110, 110), U(110, 110) }, new bool[] { true }, true),
                new Case("toggle: twice", ButtonMode.Toggle,
                    new Step[] { D(110, 110), U(110, 110), D(150, 130), R(), U(150, 130) }, new bool[] { true, false }, false),
                new Case("toggle: down inside, moved out, up", ButtonMode.Toggle,
                    new Step[] { D(110, 110), M(300, 300), U(110, 110) }, new bool[0], false),
                new Case("toggle: the right and top edges are outside", ButtonMode.Toggle,
                    new Step[] { D(164, 110), U(164, 110), D(110, 132), U(110, 132) }, new bool[0], false),
                new Case("click: released inside fires with true", ButtonMode.Click,
                    new Step[] { D(110, 110), M(120, 120), U(120, 120) }, new bool[] { true }, false),
                new Case("click: released outside", ButtonMode.Click,
                    new Step[] { D(110, 110), U(300, 300) }, new bool[0], false),
                new Case("click: dragged out while held", ButtonMode.Click,
                    new Step[] { D(110, 110), M(300, 300), M(110, 110), U(110, 110) }, new bool[0], false),
                new Case("click: a press inside alone shows pressed", ButtonMode.Click,
                    new Step[] { D(110, 110) }, new bool[0], true),
                new Case("hold: fires every frame of a resting finger, false last", ButtonMode.Hold,
                    new Step[] { D(110, 110), R(), R(), U(110, 110) }, new bool[] { true, true, true, false }, false),
                new Case("hold: leaving ends it", ButtonMode.Hold,
                    new Step[] { D(110, 110), M(300, 300), R(), U(300, 300) }, new bool[] { true, false }, false),
            };
            foreach (Case c in cases)
            {
                Scene.Clear();
                Transform camera = Scene.PixelCamera();
                InputTarget target = new GameObject("Target").AddComponent<InputTarget>();
                InputButton button = Scene.Button(camera, "Button", new Vector3(100, 100, 0), c.mode, "Target.InputTarget.Lit");
                Scene.Frame();
                Assert.AreEqual(new bool[] { false }, target.litValues.ToArray(), c.name + ": bound, told the start state");
                target.litValues.Clear();
                Play(c.steps);
                Assert.AreEqual(c.setter, target.litValues.ToArray(), c.name);
                Assert.AreEqual(c.state, button.GetState(), c.name + ": state");
                Assert.AreEqual(c.state ? InputButton.ButtonOnClip : InputButton.ButtonOffClip, Scene.Shown(button), c.name + ": look");
                Assert.AreEqual(0, Scene.Problems().Count, c.name);
            }
            Scene.Clear();
        }

        // A click whose release never arrived: the next Down clears the look and fires.
        [Test]
        public void ALostReleaseFiresOnTheNextDown()
        {
            Scene.Clear();
            Transform camera = Scene.PixelCamera();
            InputButton button = Scene.Button(camera, "Button", new Vector3(100, 100, 0), ButtonMode.Click, "");
            int fired = 0;
            button.SetCallback(() => fired++);
            Scene.Frame();
            Assert.IsFalse(button.OnInput(InputEvent.Up, new Vector2(300, 300)), "nothing pressed: nothing happens");
            Assert.IsTrue(button.OnInput(InputEvent.Down, new Vector2(110, 110)));
            Assert.IsFalse(button.OnInput(InputEvent.Down, new Vector2(110, 110)), "not consumed");
            Assert.AreEqual(1, fired);
            Assert.IsFalse(button.GetState());
            Assert.AreSame(button, InputButton.LastFired);
            Scene.Clear();
        }

        [Test]
        public void AFrontButtonHidesTheDownFromTheOneBehind()
        {
            Scene.Clear();
            Transform camera = Scene.PixelCamera();
            InputButton back = Scene.Button(camera, "Back", new Vector3(100, 100, 0), ButtonMode.Click, "");
            InputButton front = Scene.Button(camera, "Front", new Vector3(120, 110, -1), ButtonMode.Click, "");
            Scene.Frame();
            Scene.Down(0, 130, 115);
            Scene.Frame();
            Assert.IsTrue(front.GetState(), "the front one took it");
            Assert.IsFalse(back.GetState(), "the one behind never saw it");
            Scene.Down(1, 105, 105);
            Scene.Frame();
            Assert.IsTrue(back.GetState(), "outside the front one, the one behind gets it");
            Scene.Clear();
        }

        [Test]
        public void TheRectangleFollowsMovesScalesAndRotations()
        {
            Scene.Clear();
            Transform camera = Scene.PixelCamera();
            InputButton button = Scene.Button(camera, "Button", new Vector3(100, 100, 0), ButtonMode.Click, "");
            Scene.Frame();
            string[] names = { "placed", "moved", "scaled", "rotated" };
            Rect[] expected =
            {
                new Rect(100, 100, 64, 32),
                new Rect(200, 150, 64, 32),
                new Rect(200, 150, 128, 96),
                new Rect(104, 150, 96, 128),
            };
            for (int i = 0; i < names.Length; i++)
            {
                if (i == 1)
                    button.transform.position = new Vector3(200, 150, 0);
                if (i == 2)
                    button.transform.localScale = new Vector3(2, 3, 1);
                if (i == 3)
                    button.transform.rotation = Quaternion.Euler(0, 0, 90);
                Scene.Frame();
                Assert.IsFalse(button.HitTest(new Vector2(10, 10)), names[i]);
                Rect r = button.ScreenRect;
                Assert.AreEqual(expected[i].x, r.x, 0.01, names[i] + " x");
                Assert.AreEqual(expected[i].y, r.y, 0.01, names[i] + " y");
                Assert.AreEqual(expected[i].width, r.width, 0.01, names[i] + " width");
                Assert.AreEqual(expected[i].height, r.height, 0.01, names[i] + " height");
                Assert.IsTrue(button.HitTest(new Vector2(expected[i].x + 1, expected[i].y + 1)), names[i] + " inside");
            }
            Scene.Clear();
        }

        [Test]
        public void WithoutACameraAWarningAndNoHit()
        {
            Scene.Clear();
            InputButton button = Scene.Button(null, "Lonely", new Vector3(100, 100, 0), ButtonMode.Click, "");
            List<string> problems = Scene.Problems();
            Assert.AreEqual(1, problems.Count);
            Assert.IsTrue(problems[0].Contains("Lonely"), problems[0]);
            Recorder.Add("behind", 5, false);
            Scene.Down(0, 110, 110);
            Scene.Frame();
            Assert.IsFalse(button.GetState());
            Assert.AreEqual(new string[] { "behind Down 110,110 #0" }, Recorder.Take(), "the dispatch goes on");
            Scene.Clear();
        }

        [Test]
        public void AnAreaSwallowsEveryKindOfEventInsideIt()
        {
            Scene.Clear();
            Transform camera = Scene.PixelCamera();
            GameObject go = new GameObject("Area");
            go.transform.parent = camera;
            go.transform.position = new Vector3(50, 50, 0);
            go.transform.localScale = new Vector3(100, 100, 1);
            go.AddComponent<InputArea>();
            Recorder.Add("behind", 20, false);
            Scene.Down(0, 60, 60);
            Scene.Down(1, 10, 10);
            Scene.Frame();
            Scene.Move(0, 140, 140);
            Scene.Move(1, 20, 20);
            Scene.Frame();
            Scene.Frame();
            Scene.Up(0, 149, 149);
            Scene.Up(1, 150, 150);
            Scene.Frame();
            Assert.AreEqual(new string[] { "behind Down 10,10 #1", "behind Held 20,20 #1", "behind Held 20,20 #1", "behind Up 150,150 #1" }, Recorder.Take());
            Assert.AreEqual(0, Scene.Problems().Count);
            Scene.Clear();
        }
    }
}
