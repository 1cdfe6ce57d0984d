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

        static string Read(KeyCode key)
        {
            bool held = KeyInput.GetKey(key);
            bool down = KeyInput.GetKeyDown(key);
            return held ? (down ? "held+down" : "held") : (down ? "down" : "-");
        }
    }
}
