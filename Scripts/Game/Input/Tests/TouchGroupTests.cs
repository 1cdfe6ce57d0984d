using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

// A group whose gate the test opens and shuts.
public class TestTouchGroup : TouchGroup
{
    public bool open = true;

    public override bool TakesTouches
    {
        get { return open; }
    }
}

namespace InputTests
{
    // Buttons and areas below a group that takes no touch: nothing fires,
    // a press already on a button is let go, and the touch goes on to what
    // is behind; once the group takes touches again they act as before.
    public class TouchGroupTests
    {
        struct Case
        {
            public string name;
            public ButtonMode mode;
            // Before the finger goes down ('b'), between down and up ('p'),
            // or never ('-') the group shuts.
            public char shuts;
            // What the bound bool property received, and the button's state after.
            public bool[] setter;
            public bool state;

            public Case(string name, ButtonMode mode, char shuts, bool[] setter, bool state)
            {
                this.name = name;
                this.mode = mode;
                this.shuts = shuts;
                this.setter = setter;
                this.state = state;
            }
        }

        // A fresh scene with a group under its pixel camera.
        static TestTouchGroup Group()
        {
            Scene.Clear();
            TestTouchGroup group = new GameObject("Group").AddComponent<TestTouchGroup>();
            group.transform.parent = Scene.PixelCamera();
            return group;
        }

        [Test]
        public void AShutGroupsButtonsTakeNoTouchAndLetGoOfAPress()
        {
            Case[] cases =
            {
                new Case("toggle, shut before", ButtonMode.Toggle, 'b', new bool[0], false),
                new Case("toggle, shut while pressed", ButtonMode.Toggle, 'p', new bool[0], false),
                new Case("toggle, open", ButtonMode.Toggle, '-', new bool[] { true }, true),
                new Case("click, shut before", ButtonMode.Click, 'b', new bool[0], false),
                new Case("click, shut while pressed: no click, the press let go", ButtonMode.Click, 'p', new bool[0], false),
                new Case("click, open", ButtonMode.Click, '-', new bool[] { true }, false),
                new Case("hold, shut before", ButtonMode.Hold, 'b', new bool[0], false),
                new Case("hold, shut while held: its target hears it let go", ButtonMode.Hold, 'p', new bool[] { true, true, false }, false),
                new Case("hold, open", ButtonMode.Hold, '-', new bool[] { true, true, true, false }, false),
            };
            foreach (Case c in cases)
            {
                // The group two levels above the button.
                TestTouchGroup group = Group();
                GameObject row = new GameObject("Row");
                row.transform.parent = group.transform;
                InputTarget target = new GameObject("Target").AddComponent<InputTarget>();
                InputButton button = Scene.Button(row.transform, "Button", new Vector3(100, 100, 0), c.mode, "Target.InputTarget.Lit");
                Recorder.Add("behind", 20, false);
                Scene.Frame();
                target.litValues.Clear();
                Recorder.Take();
                group.open = c.shuts != 'b';
                Scene.Down(0, 110, 110);
                Scene.Frame();
                Scene.Frame();
                if (c.shuts == 'p')
                    group.open = false;
                Scene.Frame();
                Scene.Up(0, 110, 110);
                Scene.Frame();
                Assert.AreEqual(c.setter, target.litValues.ToArray(), c.name);
                Assert.AreEqual(c.state, button.GetState(), c.name + ": state");
                Assert.AreEqual(c.state ? InputButton.ButtonOnClip : InputButton.ButtonOffClip, Scene.Shown(button), c.name + ": look");
                string[] behind = Recorder.Take();
                if (c.shuts == 'b')
                    Assert.AreEqual(new string[] { "behind Down 110,110 #0", "behind Held 110,110 #0", "behind Held 110,110 #0", "behind Up 110,110 #0" },
                                    behind, c.name + ": the touch goes on behind: " + string.Join(", ", behind));

                // Open again: the button acts as before.
                group.open = true;
                target.litValues.Clear();
                Scene.Down(0, 120, 120);
                Scene.Frame();
                Scene.Up(0, 120, 120);
                Scene.Frame();
                Assert.AreEqual(c.mode == ButtonMode.Hold ? new bool[] { true, false } : new bool[] { c.mode == ButtonMode.Toggle ? !c.state : true },
                                target.litValues.ToArray(), c.name + ": open again");
                Assert.AreEqual(0, Scene.Problems().Count, c.name);
            }
            Scene.Clear();
        }

        [Test]
        public void AnAreaOfAShutGroupSwallowsNothing()
        {
            TestTouchGroup group = Group();
            GameObject go = new GameObject("Area");
            go.transform.parent = group.transform;
            go.transform.position = new Vector3(50, 50, 0);
            go.transform.localScale = new Vector3(100, 100, 1);
            go.AddComponent<InputArea>();
            Recorder.Add("behind", 20, false);
            Recorder.Take();
            Scene.Down(0, 60, 60);
            Scene.Frame();
            group.open = false;
            Scene.Up(0, 60, 60);
            Scene.Frame();
            Assert.AreEqual(new string[] { "behind Up 60,60 #0" }, Recorder.Take(), "swallowed while open, not once shut");
            Scene.Clear();
        }
    }
}
