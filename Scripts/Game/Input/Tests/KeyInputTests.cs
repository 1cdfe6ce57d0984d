using QuarnEngine;
using QuarnTesting;

namespace InputTests
{
    public class KeyInputTests
    {
        // Space and the up arrow as the platform reports them, frame by frame,
        // with the gate closed from the second frame to the third.
        [Test]
        public void TheClosedGateAnswersFalseAndReopensAtOnce()
        {
            Scene.Clear();
            string[] seen = new string[5];
            EngineState.SetKey(32, true);
            EngineState.SetKey(273, true);
            for (int frame = 0; frame < seen.Length; frame++)
            {
                KeyInput.KeysEnabled = frame < 1 || frame > 2;
                if (frame == 2)
                    EngineState.SetKey(32, false);
                if (frame == 3)
                    EngineState.SetKey(32, true);
                seen[frame] = Read(KeyCode.Space) + " " + Read(KeyCode.UpArrow);
                Scene.Frame();
            }
            Assert.AreEqual(new string[]
            {
                "held+down held+down",
                "- -",
                "- -",
                "held+down held",
                "held held",
            }, seen);
            Scene.Clear();
        }

        // The cheap test before asking for single keys: never false on a
        // frame where some key went down, and false through the closed gate.
        [Test]
        public void AnyKeyIsTrueWheneverAKeyWentDownAndFalseThroughTheClosedGate()
        {
            Scene.Clear();
            KeyCode[] keys = { KeyCode.UpArrow, KeyCode.Return, KeyCode.Escape };
            // Per frame: the key held (0 none), whether the gate is open.
            int[] held = { 0, 273, 273, 0, 13, 13, 27 };
            bool[] open = { true, true, true, true, true, false, true };
            string[] seen = new string[held.Length];
            int last = 0;
            for (int frame = 0; frame < held.Length; frame++)
            {
                if (last != 0 && last != held[frame])
                    EngineState.SetKey(last, false);
                if (held[frame] != 0)
                    EngineState.SetKey(held[frame], true);
                last = held[frame];
                KeyInput.KeysEnabled = open[frame];
                bool anyDown = false;
                foreach (KeyCode key in keys)
                    anyDown |= KeyInput.GetKeyDown(key);
                seen[frame] = (KeyInput.AnyKey() ? "any" : "-") + (anyDown ? " down" : "");
                Scene.Frame();
            }
            KeyInput.KeysEnabled = true;
            Assert.AreEqual(new string[] { "-", "any down", "any", "-", "any down", "-", "any down" }, seen);
            Scene.Clear();
        }

        static string Read(KeyCode key)
        {
            bool held = KeyInput.GetKey(key);
            bool down = KeyInput.GetKeyDown(key);
            return held ? (down ? "held+down" : "held") : (down ? "down" : "-");
        }
    }
}
