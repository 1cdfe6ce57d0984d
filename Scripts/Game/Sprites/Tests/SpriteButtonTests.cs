using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

// What buttons call by path; global, since paths split at dots.
public class ButtonTarget : MonoBehaviour
{
    public int presses;
    public List<bool> states = new List<bool>();
    public bool lit;

    public void Press()
    {
        presses++;
    }

    public bool Lit
    {
        get { return lit; }
        set { states.Add(value); lit = value; }
    }
}

namespace SpriteTests
{
    public class SpriteButtonTests
    {
        // A 320 x 480 screen seen by a sprite camera; buttons are 64 x 32
        // (off) or 64 x 40 (on) quads below it.
        static Transform Camera()
        {
            Sprites.Clear();
            EngineState.SetScreenSize(320, 480);
            GameObject go = new GameObject("SpriteCamera");
            go.AddComponent<Camera>().orthographic = true;
            go.AddComponent<SpriteCamera>();
            go.transform.position = new Vector3(0, 0, -10);
            return go.transform;
        }

        static SpriteButton Button(Transform parent, string name, Vector3 position, SpriteButton.ButtonMode mode)
        {
            GameObject go = Sprites.Rendering(name);
            if (parent != null)
                go.transform.parent = parent;
            go.transform.position = position;
            SpriteButton button = go.AddComponent<SpriteButton>();
            button.mode = mode;
            button.spriteSet = Sprites.Set(Sprites.Sprite("Off", 64, 32), Sprites.Sprite("On", 64, 40));
            button.onSprite = "On";
            return button;
        }

        static ButtonTarget Target()
        {
            return new GameObject("Target").AddComponent<ButtonTarget>();
        }

        // One input poll with one event of finger 0.
        static void Poll(InputEvent kind, float x, float y)
        {
            InputController.Instance.PollEvents(new InputController.InputEventData[] { new InputController.InputEventData(kind, new Vector2(x, y), 0) });
        }

        static float Shown(SpriteButton button)
        {
            return button.mesh.vertices[1].y;
        }

        [Test]
        public void ToggleFlipsOnAReleaseAfterAPressInside()
        {
            Transform camera = Camera();
            SpriteButton button = Button(camera, "Toggle", new Vector3(100, 100, 0), SpriteButton.ButtonMode.Toggle);
            ButtonTarget target = Target();
            button.targetPath = "Target.ButtonTarget.Press";
            EngineState.PlayerFrame(0.125f);
            Assert.AreEqual(0, Sprites.Problems().Count);
            Assert.AreEqual(32.0f, Shown(button));

            Poll(InputEvent.Down, 110, 110);
            Assert.IsTrue(InputController.Instance.Consumed);
            Poll(InputEvent.Held, 120, 120);
            Assert.IsFalse(InputController.Instance.Consumed, "a hold is not consumed");
            Poll(InputEvent.Up, 163, 131);
            Assert.IsTrue(button.state);
            Assert.AreEqual(1, target.presses);
            Assert.AreEqual(40.0f, Shown(button), "the on sprite");
            Assert.AreSame(button, SpriteButton.lastFired);

            Poll(InputEvent.Down, 110, 110);
            Poll(InputEvent.Held, 164, 110);   // the right edge is outside
            Poll(InputEvent.Up, 110, 110);
            Assert.IsTrue(button.state, "leaving clears the press");
            Assert.AreEqual(1, target.presses);
            Sprites.Clear();
        }

        [Test]
        public void PushFiresWhenLetGoUnlessDraggedOut()
        {
            Transform camera = Camera();
            SpriteButton button = Button(camera, "Push", new Vector3(100, 100, 0), SpriteButton.ButtonMode.Push);
            ButtonTarget target = Target();
            button.targetPath = "Target.ButtonTarget.Lit";
            EngineState.PlayerFrame(0.125f);
            int calls = 0;
            button.SetAction(() => calls++);
            target.states.Clear();

            Poll(InputEvent.Down, 110, 110);
            Assert.AreEqual(40.0f, Shown(button), "pressed shows on");
            Poll(InputEvent.Held, 300, 300);
            Assert.AreEqual(32.0f, Shown(button), "dragged out shows off");
            Poll(InputEvent.Up, 110, 110);
            Assert.AreEqual(0, calls, "no fire after dragging out");

            Poll(InputEvent.Down, 110, 110);
            Poll(InputEvent.Held, 111, 111);
            Assert.IsTrue(InputController.Instance.Consumed);
            Poll(InputEvent.Up, 400, 10);
            Assert.IsFalse(InputController.Instance.Consumed, "a release is never consumed");
            Assert.AreEqual(1, calls, "released anywhere");
            Assert.AreEqual(new List<bool> { true }, target.states, "the state target receives true");
            Assert.IsFalse(button.state);
            Assert.AreEqual(32.0f, Shown(button));
            Sprites.Clear();
        }

        [Test]
        public void HoldFiresOnEveryEventWhileInside()
        {
            Transform camera = Camera();
            SpriteButton button = Button(camera, "Hold", new Vector3(100, 100, 0), SpriteButton.ButtonMode.Hold);
            ButtonTarget target = Target();
            button.targetPath = "Target.ButtonTarget.Lit";
            EngineState.PlayerFrame(0.125f);
            int calls = 0;
            button.SetAction(() => calls++);
            target.states.Clear();

            Poll(InputEvent.Down, 110, 110);
            for (int i = 1; i < 30; i++)
                Poll(InputEvent.Held, 110, 110);
            Assert.AreEqual(30, calls, "30 polls held inside");
            Poll(InputEvent.Up, 110, 110);
            Assert.AreEqual(31, calls);
            Assert.IsFalse(target.states[target.states.Count - 1], "the release sends false");
            Assert.IsFalse(button.state);
            Sprites.Clear();
        }

        [Test]
        public void TheNearerButtonGetsTheEventFirst()
        {
            Transform camera = Camera();
            SpriteButton far = Button(camera, "Far", new Vector3(100, 100, 5), SpriteButton.ButtonMode.Toggle);
            SpriteButton near = Button(camera, "Near", new Vector3(100, 100, 0), SpriteButton.ButtonMode.Toggle);
            EngineState.PlayerFrame(0.125f);
            Poll(InputEvent.Down, 110, 110);
            Poll(InputEvent.Up, 110, 110);
            Assert.IsTrue(near.state, "z 0 is offered first");
            Assert.IsFalse(far.state, "and consumes the events");
            Sprites.Clear();
        }

        [Test]
        public void TargetPathsBindPropertiesAndMethods()
        {
            Transform camera = Camera();
            ButtonTarget target = Target();
            target.lit = true;
            SpriteButton button = Button(camera, "Bound", new Vector3(100, 100, 0), SpriteButton.ButtonMode.Toggle);
            button.targetPath = "  Target .ButtonTarget.. Lit ";
            EngineState.PlayerFrame(0.125f);
            Assert.IsTrue(button.state, "the getter's value");
            Assert.AreEqual(40.0f, Shown(button));
            Assert.AreEqual(new List<bool> { true }, target.states, "the setter is called once");

            // path -> warnings
            object[][] cases =
            {
                new object[] { "Target.ButtonTarget.Press", 0 },
                new object[] { "Target.ButtonTarget.presses", 1 },  // neither a bool property nor a method
                new object[] { "Nobody.ButtonTarget.Press", 1 },
                new object[] { "Target.Nothing.Press", 1 },
                new object[] { "NoType.Press", 1 },
                new object[] { "a.b.c.d", 1 },
                new object[] { "Target. .ButtonTarget.Press", 1 },  // a blank part still counts
            };
            foreach (object[] c in cases)
            {
                SpriteButton other = Button(camera, "Other", Vector3.zero, SpriteButton.ButtonMode.Toggle);
                other.targetPath = (string)c[0];
                EngineState.TakeLog();
                other.Bind();
                Assert.AreEqual((int)c[1], Sprites.Problems().Count, (string)c[0]);
            }
            Sprites.Clear();
        }

        [Test]
        public void ScaleHalvesTheQuadAndTheHitArea()
        {
            Transform camera = Camera();
            SpriteButton button = Button(camera, "Small", new Vector3(100, 100, 0), SpriteButton.ButtonMode.Toggle);
            button.useScale = true;
            button.scale = 0.5f;
            EngineState.PlayerFrame(0.125f);
            Assert.AreEqual(16.0f, Shown(button));
            Assert.AreEqual(32.0f, button.mesh.vertices[2].x);
            Assert.IsTrue(button.HitTest(new Vector2(131, 115)));
            Poll(InputEvent.Down, 133, 110);
            Assert.IsFalse(InputController.Instance.Consumed, "outside the halved area");

            button.useCustomHitArea = true;
            button.customHitArea = new Rect(-10, -10, 20, 20);
            Poll(InputEvent.Down, 96, 96);
            Assert.IsTrue(InputController.Instance.Consumed, "the custom area, scaled");
            Sprites.Clear();
        }

        [Test]
        public void AButtonWithoutACameraNeverFires()
        {
            Sprites.Clear();
            EngineState.SetScreenSize(320, 480);
            SpriteButton button = Button(null, "Lost", new Vector3(100, 100, 0), SpriteButton.ButtonMode.Toggle);
            EngineState.PlayerFrame(0.125f);
            Assert.IsNull(button.hitCamera);
            Assert.AreEqual(1, Sprites.Problems().Count, "it says it has no camera");
            Poll(InputEvent.Down, 110, 110);
            Poll(InputEvent.Up, 110, 110);
            Assert.IsFalse(InputController.Instance.Consumed);
            Assert.IsFalse(button.state);
            Sprites.Clear();
        }
    
        [Test]
        public void TheQuadShowsTheSpritesRectangle()
        {
            Transform camera = Camera();
            SpriteButton button = Button(camera, "Mapped", new Vector3(100, 100, 0), SpriteButton.ButtonMode.Toggle);
            button.spriteSet.sprites[0].uvRect = new Rect(0.125f, 0.25f, 0.0625f, 0.03125f);
            button.spriteSet.sprites[1].uvRect = new Rect(0.5f, 0.75f, 0.0625f, 0.0390625f);
            button.offSprite = "Off";
            EngineState.PlayerFrame(0.125f);
            Assert.AreEqual(new Vector2[] { new Vector2(0.125f, 0.25f), new Vector2(0.125f, 0.28125f), new Vector2(0.1875f, 0.28125f), new Vector2(0.1875f, 0.25f) },
                            button.mesh.uv, "off");
            button.ShowSprite("On");
            Assert.AreEqual(new Vector2[] { new Vector2(0.5f, 0.75f), new Vector2(0.5f, 0.7890625f), new Vector2(0.5625f, 0.7890625f), new Vector2(0.5625f, 0.75f) },
                            button.mesh.uv, "on");
            Sprites.Clear();
        }
}
}
