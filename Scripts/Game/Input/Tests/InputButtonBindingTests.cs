using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace InputTests
{
    public class InputButtonBindingTests
    {
        static InputTarget s_Target;

        static InputButton Bound(string targetSpec, ButtonMode mode)
        {
            Scene.Clear();
            Transform camera = Scene.PixelCamera();
            s_Target = new GameObject("Target").AddComponent<InputTarget>();
            InputButton button = Scene.Button(camera, "Bound", new Vector3(100, 100, 0), mode, targetSpec);
            Scene.Frame();
            return button;
        }

        static void Tap()
        {
            Scene.Down(0, 110, 110);
            Scene.Frame();
            Scene.Up(0, 110, 110);
            Scene.Frame();
        }

        [Test]
        public void AStaticBoolPropertyIsShownAndToldOnce()
        {
            InputTarget.armed = true;
            InputTarget.ArmedValues.Clear();
            Scene.Clear();
            InputTarget.armed = true;
            Transform camera = Scene.PixelCamera();
            InputButton button = Scene.Button(camera, "Armed", new Vector3(100, 100, 0), ButtonMode.Toggle, " InputTarget . Armed ");
            Scene.Frame();
            Assert.AreEqual(0, Scene.Problems().Count);
            Assert.IsTrue(button.GetState(), "the property's value");
            Assert.AreEqual(InputButton.ButtonOnClip, Scene.Shown(button));
            Assert.AreEqual(new bool[] { true }, InputTarget.ArmedValues.ToArray(), "the setter once, with it");
            Tap();
            Assert.AreEqual(new bool[] { true, false }, InputTarget.ArmedValues.ToArray());
            Scene.Clear();
        }

        [Test]
        public void MethodsStaticAndOnAComponent()
        {
            InputButton button = Bound("Target.InputTarget.Press", ButtonMode.Click);
            Tap();
            Assert.AreEqual(1, s_Target.presses);
            Assert.IsNotNull(button.ClickCallback);
            Assert.IsNull(button.StateSetter);

            Bound("InputTarget.Ring", ButtonMode.Toggle);
            Tap();
            Tap();
            Assert.AreEqual(2, InputTarget.rings);
            Assert.AreEqual(0, Scene.Problems().Count);

            // A method taking one bool hears the state as the button fires,
            // and nothing at the start.
            button = Bound("Target.InputTarget.Tell", ButtonMode.Toggle);
            Assert.AreEqual(0, s_Target.toldValues.Count, "nothing told at the start");
            Assert.IsNotNull(button.StateSetter);
            Tap();
            Tap();
            Assert.AreEqual(new bool[] { true, false }, s_Target.toldValues.ToArray());
            Assert.AreEqual(0, Scene.Problems().Count);
            Scene.Clear();
        }

        // Every problem is one warning; the button still shows its state and
        // is the last to have fired.
        [Test]
        public void EachBindingProblemIsOneWarning()
        {
            string[][] cases =
            {
                new string[] { "Press", "Bound" },
                new string[] { "A.B.C.D", "Bound" },
                new string[] { "NoSuchType.Member", "NoSuchType" },
                new string[] { "Nobody.InputTarget.Press", "Nobody" },
                new string[] { "Target.NoSuchScript.Press", "NoSuchScript" },
                new string[] { "Target.InputTarget.Missing", "Missing" },
                new string[] { "InputTarget.Press", "Press" },
                new string[] { "Target.InputTarget.Count", "Count" },
                new string[] { "Target.InputTarget.Tally", "Tally" },
                new string[] { "Target.InputTarget.Answer", "Answer" },
                new string[] { "Target.InputTarget.ReadOnly", "ReadOnly" },
            };
            foreach (string[] c in cases)
            {
                InputButton button = Bound(c[0], ButtonMode.Toggle);
                List<string> problems = Scene.Problems();
                Assert.AreEqual(1, problems.Count, c[0] + ": " + string.Join(" | ", problems.ToArray()));
                Assert.IsTrue(problems[0].StartsWith("warning ") && problems[0].Contains(c[1]), c[0] + ": " + problems[0]);
                Assert.IsNull(button.ClickCallback, c[0]);
                Assert.IsNull(button.StateSetter, c[0]);
                Tap();
                Assert.IsTrue(button.GetState(), c[0]);
                Assert.AreEqual(InputButton.ButtonOnClip, Scene.Shown(button), c[0]);
                Assert.AreSame(button, InputButton.LastFired, c[0]);
                Assert.AreEqual(0, s_Target.presses, c[0]);
                Assert.AreEqual(0, Scene.Problems().Count, c[0]);
            }
            Scene.Clear();
        }
    }
}
