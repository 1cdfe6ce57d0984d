using QuarnEngine;
using QuarnTesting;

namespace InputTests
{
    // The controller polled by its driver in player frames, from touches and
    // the mouse as the platform hands them to the engine.
    public class InputControllerPollTests
    {
        [Test]
        public void TouchesThatBeginTogetherComeInTouchOrder()
        {
            Scene.Clear();
            Recorder.Add("second", 2, false);
            Recorder.Add("first", 1, true);
            Scene.Frame();
            Recorder.Take();
            Scene.Down(0, 10, 20);
            Scene.Down(1, 30, 40);
            Scene.Frame();
            Assert.AreEqual(new string[] { "first Down 10,20 #0", "first Down 30,40 #1" }, Recorder.Take(),
                "each Down stopped by the first handler, the second Down offered after the first was taken");
            Assert.AreEqual(InputEvent.None, InputController.Instance.CurrentEvent.Kind, "empty after the calls");
            Assert.AreEqual(-1, InputController.Instance.CurrentEvent.TouchId);
            Assert.AreEqual(Vector2.zero, InputController.Instance.CurrentEvent.Position);
            Assert.IsTrue(InputController.Instance.Consumed);
            Scene.Clear();
        }

        // The mouse only speaks while no finger is down; a finger also holds
        // the engine's mouse button 0, which must not add events of its own.
        [Test]
        public void TouchesHideTheMouseAndAClickIsTouch100()
        {
            Scene.Clear();
            Recorder.Add("all", 0, false);
            string[][] frames = new string[6][];
            Scene.Mouse(true, 5, 6);
            Scene.Frame();
            frames[0] = Recorder.Take();
            Scene.Mouse(true, 7, 8);
            Scene.Frame();
            frames[1] = Recorder.Take();
            Scene.Mouse(false, 9, 9);
            Scene.Frame();
            frames[2] = Recorder.Take();
            Scene.Frame();
            frames[3] = Recorder.Take();
            Scene.Down(0, 50, 60);
            Scene.Mouse(true, 1, 1);
            Scene.Frame();
            frames[4] = Recorder.Take();
            Scene.Up(0, 52, 62);
            Scene.Frame();
            frames[5] = Recorder.Take();
            Assert.AreEqual(new string[] { "all Down 5,6 #100" }, frames[0], "press frame");
            Assert.AreEqual(new string[] { "all Held 7,8 #100" }, frames[1], "held");
            Assert.AreEqual(new string[] { "all Up 9,9 #100" }, frames[2], "release frame");
            Assert.AreEqual(new string[0], frames[3], "at rest");
            Assert.AreEqual(new string[] { "all Down 50,60 #0" }, frames[4], "a touch, and the mouse held beside it");
            Assert.AreEqual(new string[] { "all Up 52,62 #0" }, frames[5]);
            Scene.Clear();
        }

        [Test]
        public void TheEleventhTouchOfAPollIsDropped()
        {
            Scene.Clear();
            Recorder.Add("all", 0, false);
            for (int finger = 0; finger < 11; finger++)
                Scene.Down(finger, 10 + finger, 100);
            Scene.Frame();
            string[] calls = Recorder.Take();
            Assert.AreEqual(10, calls.Length);
            Assert.AreEqual("all Down 19,100 #9", calls[9]);
            Scene.Frame();
            Assert.AreEqual(10, Recorder.Take().Length, "the held touches too");
            Scene.Clear();
        }

        [Test]
        public void HandlersThatChangeTheListDuringDispatch()
        {
            Scene.Clear();
            Recorder leaving = Recorder.Add("leaving", 1, false);
            Recorder.Add("skipped", 2, false);
            Recorder.Add("last", 3, false);
            Recorder adding = null;
            leaving.during = () =>
            {
                InputController.Instance.RemoveHandler(leaving.Handle);
                adding = Recorder.Add("added", 4, false);
            };
            Scene.Down(0, 1, 2);
            Scene.Frame();
            Assert.AreEqual(new string[] { "leaving Down 1,2 #0", "last Down 1,2 #0", "added Down 1,2 #0" }, Recorder.Take(),
                "the walk goes on at the next index of the shortened list; the new handler is in its place at once");
            Scene.Frame();
            Assert.AreEqual(new string[] { "skipped Held 1,2 #0", "last Held 1,2 #0", "added Held 1,2 #0" }, Recorder.Take());
            Assert.IsNotNull(adding);
            Scene.Clear();
        }

        [Test]
        public void NoHandlersNoDriverAndTheFirstStartsPolling()
        {
            Scene.Clear();
            int before = InputController.Instance.PollCount;
            Scene.Mouse(true, 1, 1);
            Scene.Frames(3);
            Assert.IsNull(GameObject.Find("InputDriver"), "no driver");
            Assert.AreEqual(before, InputController.Instance.PollCount, "nothing polls");
            Recorder.Add("first", 0, false);
            Scene.Frames(3);
            Assert.IsNotNull(GameObject.Find("InputDriver"));
            Assert.AreEqual(before + 3, InputController.Instance.PollCount, "once a frame");
            Assert.AreEqual(new string[] { "first Held 1,1 #100", "first Held 1,1 #100", "first Held 1,1 #100" }, Recorder.Take());

            InputController.InputEnabled = false;
            Scene.Frame();
            Assert.AreEqual(before + 3, InputController.Instance.PollCount, "switched off: not even counted");
            Assert.AreEqual(0, Recorder.Take().Length);
            Scene.Clear();
        }

        // Registrants pair every add with a remove, so a button switched off
        // and on again is still offered each event once.
        [Test]
        public void AButtonSwitchedOffAndOnIsOfferedEachEventOnce()
        {
            Scene.Clear();
            Transform camera = Scene.PixelCamera();
            InputButton button = Scene.Button(camera, "Hold", new Vector3(100, 100, 0), ButtonMode.Hold, "");
            int fired = 0;
            button.SetCallback(() => fired++);
            Scene.Frame();
            for (int i = 0; i < 3; i++)
            {
                button.enabled = false;
                button.enabled = true;
            }
            Scene.Down(0, 110, 110);
            Scene.Frame();
            Assert.AreEqual(1, fired);
            Scene.Frame();
            Assert.AreEqual(2, fired);
            Assert.AreEqual(0, Scene.Problems().Count);
            Scene.Clear();
        }
    }
}
