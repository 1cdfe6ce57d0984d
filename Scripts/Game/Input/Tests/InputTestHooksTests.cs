using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace InputTests
{
    // The hooks live in the game's assembly, the buttons in the first pass:
    // binding by name crosses between them.
    public class InputTestHooksTests
    {
        [Test]
        public void BothButtonKindsBindTheHooksByName()
        {
            Scene.Clear();
            InputTestHooks.StaticCounter = 0;
            InputTestHooks.StaticFlag = false;
            Transform camera = Scene.PixelCamera();
            InputTestHooks hooks = new GameObject("Hooks").AddComponent<InputTestHooks>();
            InputButton toggle = Scene.Button(camera, "Toggle", new Vector3(100, 100, 0), ButtonMode.Toggle, "InputTestHooks.StaticFlag");
            InputButton counter = Scene.Button(camera, "Counter", new Vector3(100, 200, 0), ButtonMode.Click, "Hooks.InputTestHooks.IncrementCounter");
            Scene.Button(camera, "Static", new Vector3(100, 300, 0), ButtonMode.Click, "InputTestHooks.IncrementStaticCounter");
            GameObject spriteButtonObject = new GameObject("SpriteButton");
            spriteButtonObject.transform.parent = camera;
            spriteButtonObject.transform.position = new Vector3(200, 400, 0);
            spriteButtonObject.AddComponent<MeshFilter>();
            spriteButtonObject.AddComponent<MeshRenderer>();
            SpriteButton spriteButton = spriteButtonObject.AddComponent<SpriteButton>();
            spriteButton.targetPath = "Hooks.InputTestHooks.Flag";
            Scene.Frame();
            List<string> problems = Scene.Problems();
            Assert.IsTrue(problems.TrueForAll(p => !p.Contains("bind") && !p.Contains("target")), string.Join(" | ", problems.ToArray()));

            Tap(110, 110);
            Tap(110, 210);
            Tap(110, 210);
            Tap(110, 310);
            Assert.IsTrue(InputTestHooks.StaticFlag);
            Assert.IsTrue(toggle.GetState());
            Assert.AreEqual(2, hooks.Counter);
            Assert.AreEqual(1, InputTestHooks.StaticCounter);
            Assert.IsFalse(counter.GetState());

            spriteButton.state = true;
            spriteButton.Fire();
            Assert.IsTrue(hooks.Flag, "the sprite button's state through the bound property");
            hooks.LogButtonState();
            InputTestHooks.LogButtonStateStatic();
            spriteButton.state = false;
            hooks.LogButtonState();
            List<string> logged = Scene.Logged();
            // The static flag set, the flag set, then the three state lines.
            Assert.AreEqual(5, logged.Count, string.Join(" | ", logged.ToArray()));
            Assert.IsTrue(logged[0].EndsWith("True") && logged[1].EndsWith("True") && logged[0] != logged[1], logged[0] + " | " + logged[1]);
            Assert.AreNotEqual(logged[2], logged[4], "on and off read differently");
            Assert.AreNotEqual(logged[2], logged[3], "the static texts are their own");
            Scene.Clear();
        }

        [Test]
        public void FinishedSwipesAreLogged()
        {
            Scene.Clear();
            new GameObject("Swipes").AddComponent<InputSwipe>();
            new GameObject("Hooks").AddComponent<InputTestHooks>();
            Scene.Frame();
            Scene.Down(2, 10, 10);
            Scene.Frame();
            Scene.Move(2, 40, 50);
            Scene.Frame();
            Scene.Up(2, 40, 50);
            Scene.Frame();
            Tap(100, 100);
            List<string> logged = Scene.Logged();
            Assert.AreEqual(1, logged.Count, string.Join(" | ", logged.ToArray()));
            Assert.IsTrue(logged[0].Contains(" 0 ") && logged[0].EndsWith(" 50"), logged[0]);
            Scene.Clear();
        }

        static void Tap(float x, float y)
        {
            Scene.Down(0, x, y);
            Scene.Frame();
            Scene.Up(0, x, y);
            Scene.Frame();
        }
    }
}
