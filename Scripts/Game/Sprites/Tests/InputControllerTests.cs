using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    public class InputControllerTests
    {
        static readonly List<string> s_Calls = new List<string>();

        // A handler that records its calls and consumes what it is told to.
        class Recorder
        {
            public string name;
            public bool consumes;
            public System.Action during;

            public bool Handle(InputEvent kind, Vector2 position)
            {
                InputController.InputEventData current = InputController.Instance.CurrentEvent;
                s_Calls.Add(name + " " + kind + " " + position.x + " #" + current.TouchId);
                if (during != null)
                    during();
                return consumes;
            }
        }

        static Recorder Add(string name, float priority, bool consumes)
        {
            Recorder r = new Recorder();
            r.name = name;
            r.consumes = consumes;
            InputController.Instance.AddHandler(r.Handle, priority);
            return r;
        }

        static InputController.InputEventData Event(InputEvent kind, float x, int id)
        {
            return new InputController.InputEventData(kind, new Vector2(x, 0), id);
        }

        static string[] Take()
        {
            string[] calls = s_Calls.ToArray();
            s_Calls.Clear();
            return calls;
        }

        [Test]
        public void EventsGoByPriorityUntilOneConsumesThem()
        {
            Sprites.Clear();
            s_Calls.Clear();
            Add("late", 5, false);
            Add("first", -1, false);
            Add("middle", 2, true);
            InputController.Instance.PollEvents(new InputController.InputEventData[] { Event(InputEvent.Down, 1, 0), Event(InputEvent.Down, 2, 1) });
            Assert.AreEqual(new string[] { "first Down 1 #0", "middle Down 1 #0", "first Down 2 #1", "middle Down 2 #1" }, Take(),
                "two touches that begin together, each stopped by the consumer");
            Assert.AreEqual(-1, InputController.Instance.CurrentEvent.TouchId, "empty after the calls");
            Assert.AreEqual(InputEvent.None, InputController.Instance.CurrentEvent.Kind);
            Sprites.Clear();
        }

        [Test]
        public void HandlersChangingTheListDuringDispatch()
        {
            Sprites.Clear();
            s_Calls.Clear();
            Recorder leaving = Add("leaving", 1, false);
            Add("skipped", 2, false);
            Add("last", 3, false);
            leaving.during = () => InputController.Instance.RemoveHandler(leaving.Handle);
            InputController.Instance.PollEvents(new InputController.InputEventData[] { Event(InputEvent.Held, 0, 0) });
            Assert.AreEqual(new string[] { "leaving Held 0 #0", "last Held 0 #0" }, Take(), "the walk goes on at the next index");

            Recorder twice = Add("twice", 0, false);
            InputController.Instance.AddHandler(twice.Handle, 0);
            InputController.Instance.PollEvents(new InputController.InputEventData[] { Event(InputEvent.Up, 0, 0) });
            Assert.AreEqual(new string[] { "twice Up 0 #0", "twice Up 0 #0", "skipped Up 0 #0", "last Up 0 #0" }, Take(), "no duplicate check");
            InputController.Instance.RemoveHandler(new Recorder().Handle);
            InputController.Instance.RemoveHandler(twice.Handle);
            InputController.Instance.PollEvents(new InputController.InputEventData[] { Event(InputEvent.Up, 0, 0) });
            Assert.AreEqual(4 - 1, Take().Length, "one registration removed");
            Sprites.Clear();
        }

        [Test]
        public void APollTakesTenEventsAndCountsItself()
        {
            Sprites.Clear();
            s_Calls.Clear();
            Add("only", 0, false);
            int before = InputController.Instance.PollCount;
            InputController.InputEventData[] eleven = new InputController.InputEventData[11];
            for (int i = 0; i < eleven.Length; i++)
                eleven[i] = Event(InputEvent.Down, i, i);
            InputController.Instance.PollEvents(eleven);
            Assert.AreEqual(10, Take().Length, "the eleventh touch is dropped");
            Assert.AreEqual(before + 1, InputController.Instance.PollCount);

            EngineState.PlayerFrame(0.125f);
            Assert.AreEqual(before + 2, InputController.Instance.PollCount, "the driver polls once a frame");
            Assert.AreEqual(0, Take().Length, "no touches and no mouse: no events");
            Sprites.Clear();
        }
    }
}
