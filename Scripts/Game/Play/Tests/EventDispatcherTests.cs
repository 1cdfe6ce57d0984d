using System;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace PlayTests
{
    public class EventDispatcherTests
    {
        const string kRemovedLog = "log EventDispatcher: removed ";

        static EventDispatcher Fresh()
        {
            Scene.Clear();
            return EventDispatcher.Instance;
        }

        [Test]
        public void ListenersHearInRegistrationOrderWithTheName()
        {
            EventDispatcher bus = Fresh();
            var heard = new List<string>();
            var first = new Listener("first", heard);
            var second = new Listener("second", heard);
            bus.AddListener(GameEvents.BallBounced, first.Handler);
            bus.AddListener(GameEvents.BallBounced, second.Handler);
            bus.AddListener(GameEvents.GameOver, first.Handler);

            bus.Dispatch(GameEvents.BallBounced, "ball");
            bus.Dispatch(GameEvents.GameOver, 120);
            bus.Dispatch(GameEvents.ComboInfoRequested, null);
            bus.Dispatch(null, null);
            bus.RemoveListener(null, first.Handler);
            Assert.AreEqual(new[] { "first BallBounced ball", "second BallBounced ball", "first GameOver 120" }, heard);
            Assert.AreEqual(0, Scene.Lines().Count, "a name nobody listens to logs nothing");
            Assert.IsFalse(bus.isDispatching);

            bus.AddListener(null, first.Handler);
            bus.AddListener(GameEvents.GameOver, null);
            Assert.AreEqual(2, Scene.Problems().Count, "an incomplete listener is refused with an error");
            heard.Clear();
            bus.Dispatch(GameEvents.GameOver, 1);
            Assert.AreEqual(new[] { "first GameOver 1" }, heard);
        }

        [Test]
        public void ATwiceRegisteredListenerIsCalledTwiceAndRemovedOnceAtATime()
        {
            EventDispatcher bus = Fresh();
            var heard = new List<string>();
            var twice = new Listener("twice", heard);
            var other = new Listener("other", heard);
            bus.AddListener(GameEvents.BallLost, twice.Handler);
            bus.AddListener(GameEvents.BallLost, other.Handler);
            bus.AddListener(GameEvents.BallLost, twice.Handler);
            bus.Dispatch(GameEvents.BallLost, null);
            Assert.AreEqual(new[] { "twice BallLost null", "other BallLost null", "twice BallLost null" }, heard);

            // A handler made anew from the same object and method is the same listener.
            bus.RemoveListener(GameEvents.BallLost, new GameEventHandler(twice.Hear));
            bus.RemoveListener(GameEvents.BallLost, new Listener("stranger", heard).Handler);
            bus.RemoveListener(GameEvents.BallSpawned, twice.Handler);
            heard.Clear();
            bus.Dispatch(GameEvents.BallLost, null);
            Assert.AreEqual(new[] { "other BallLost null", "twice BallLost null" }, heard);

            bus.RemoveListener(GameEvents.BallLost, twice.Handler);
            bus.RemoveListener(GameEvents.BallLost, other.Handler);
            heard.Clear();
            bus.Dispatch(GameEvents.BallLost, null);
            Assert.AreEqual(0, heard.Count);
            Assert.AreEqual(0, Scene.Lines().Count);
        }

        [Test]
        public void RemovalsDuringADispatchWaitForItsLastListener()
        {
            EventDispatcher bus = Fresh();
            var heard = new List<string>();
            var self = new Listener("self", heard);
            var remover = new Listener("remover", heard);
            var last = new Listener("last", heard);
            self.action = name => bus.RemoveCurrentListener();
            remover.action = name => bus.RemoveListener(GameEvents.BallPushed, last.Handler);
            bus.AddListener(GameEvents.BallPushed, self.Handler);
            bus.AddListener(GameEvents.BallPushed, remover.Handler);
            bus.AddListener(GameEvents.BallPushed, last.Handler);

            bus.Dispatch(GameEvents.BallPushed, 1);
            Assert.AreEqual(new[] { "self BallPushed 1", "remover BallPushed 1", "last BallPushed 1" }, heard);
            Assert.AreEqual(new[] { kRemovedLog + "2 listener(s) after dispatching BallPushed" }, Scene.Lines());

            heard.Clear();
            remover.action = null;
            bus.Dispatch(GameEvents.BallPushed, 2);
            Assert.AreEqual(new[] { "remover BallPushed 2" }, heard);
            Assert.AreEqual(0, Scene.Lines().Count);
        }

        [Test]
        public void AdditionsDuringADispatchAreRefusedAtAnyDepth()
        {
            EventDispatcher bus = Fresh();
            var heard = new List<string>();
            var outer = new Listener("outer", heard);
            var inner = new Listener("inner", heard);
            var late = new Listener("late", heard);
            outer.action = name =>
            {
                bus.AddListener(GameEvents.BallMissed, late.Handler);
                bus.Dispatch(GameEvents.BallNearFloor, null);
                bus.AddListener(GameEvents.BallMissed, late.Handler);
            };
            inner.action = name => bus.AddListener(GameEvents.BallNearFloor, late.Handler);
            bus.AddListener(GameEvents.BallMissed, outer.Handler);
            bus.AddListener(GameEvents.BallNearFloor, inner.Handler);

            bus.Dispatch(GameEvents.BallMissed, null);
            List<string> problems = Scene.Problems();
            Assert.AreEqual(3, problems.Count, string.Join(" | ", problems.ToArray()));
            foreach (string line in problems)
                Assert.AreEqual("error EventDispatcher: a listener cannot be added while an event is being dispatched", line);

            heard.Clear();
            bus.Dispatch(GameEvents.BallMissed, null);
            Assert.AreEqual(new[] { "outer BallMissed null", "inner BallNearFloor null" }, heard, "nothing was added");
            Scene.Clear();
        }

        [Test]
        public void RemoveCurrentListenerOutsideAListenerOnlyLogs()
        {
            EventDispatcher bus = Fresh();
            var heard = new List<string>();
            var listener = new Listener("listener", heard);
            bus.AddListener(GameEvents.SessionReset, listener.Handler);

            bus.RemoveCurrentListener();
            Assert.AreEqual(new[] { "error EventDispatcher: RemoveCurrentListener called outside a listener" }, Scene.Problems());
            bus.Dispatch(GameEvents.SessionReset, null);
            bus.RemoveCurrentListener();
            Assert.AreEqual(1, Scene.Problems().Count, "after a dispatch no listener is current");
            bus.Dispatch(GameEvents.SessionReset, null);
            Assert.AreEqual(2, heard.Count, "nothing was queued");
            Assert.AreEqual(0, Scene.Lines().Count);
        }

        [Test]
        public void ANestedDispatchKeepsTheOuterOneGoing()
        {
            EventDispatcher bus = Fresh();
            var heard = new List<string>();
            var outer = new Listener("outer", heard);
            var inner = new Listener("inner", heard);
            var after = new Listener("after", heard);
            bool dispatchingAfterInner = false;
            outer.action = name =>
            {
                bus.Dispatch(GameEvents.BallNearFloor, "inner");
                dispatchingAfterInner = bus.isDispatching;
                // Still the outer listener: the inner dispatch handed it back.
                bus.RemoveCurrentListener();
            };
            inner.action = name =>
            {
                bus.RemoveCurrentListener();
                bus.RemoveListener(GameEvents.BallBounced, after.Handler);
            };
            bus.AddListener(GameEvents.BallBounced, outer.Handler);
            bus.AddListener(GameEvents.BallNearFloor, inner.Handler);
            bus.AddListener(GameEvents.BallBounced, after.Handler);

            bus.Dispatch(GameEvents.BallBounced, "outer");
            Assert.IsTrue(dispatchingAfterInner, "the outer dispatch is still running");
            Assert.AreEqual(new[] { "outer BallBounced outer", "inner BallNearFloor inner", "after BallBounced outer" }, heard,
                "removals wait for the outermost dispatch");
            Assert.AreEqual(new[] { kRemovedLog + "3 listener(s) after dispatching BallBounced" }, Scene.Lines());
            Assert.IsFalse(bus.isDispatching);

            heard.Clear();
            bus.Dispatch(GameEvents.BallBounced, null);
            bus.Dispatch(GameEvents.BallNearFloor, null);
            Assert.AreEqual(0, heard.Count);
            Assert.AreEqual(0, Scene.Lines().Count);
        }

        [Test]
        public void AThrowingListenerLeavesTheBusUsable()
        {
            EventDispatcher bus = Fresh();
            var heard = new List<string>();
            var quitter = new Listener("quitter", heard);
            var thrower = new Listener("thrower", heard);
            var outer = new Listener("outer", heard);
            quitter.action = name => bus.RemoveCurrentListener();
            thrower.action = name => { throw new InvalidOperationException("listener failed"); };
            outer.action = name => bus.Dispatch(GameEvents.TutorialStarted, null);
            bus.AddListener(GameEvents.TutorialStarted, quitter.Handler);
            bus.AddListener(GameEvents.TutorialStarted, thrower.Handler);
            bus.AddListener(GameEvents.TutorialCompleted, outer.Handler);

            Assert.Throws<InvalidOperationException>(() => bus.Dispatch(GameEvents.TutorialCompleted, null));
            Assert.IsFalse(bus.isDispatching, "the depth is restored");
            Assert.AreEqual(new[] { kRemovedLog + "1 listener(s) after dispatching TutorialCompleted" }, Scene.Lines());

            var late = new Listener("late", heard);
            bus.AddListener(GameEvents.TutorialStarted, late.Handler);
            thrower.action = null;
            heard.Clear();
            bus.Dispatch(GameEvents.TutorialStarted, null);
            Assert.AreEqual(new[] { "thrower TutorialStarted null", "late TutorialStarted null" }, heard);
            bus.RemoveCurrentListener();
            Assert.AreEqual(1, Scene.Problems().Count, "no listener is current after the throw");
        }

        [Test]
        public void OneBusServesTheRunAcrossLevelLoads()
        {
            Scene.Clear();
            GameObject levelObject = new GameObject("Level Bus");
            EventDispatcher inLevel = levelObject.AddComponent<EventDispatcher>();
            Assert.AreSame(inLevel, EventDispatcher.Instance, "the level's dispatcher is found");

            GameObject keeper = new GameObject("Keeper");
            ListeningBehaviour surviving = keeper.AddComponent<ListeningBehaviour>();
            QuarnEngine.Object.DontDestroyOnLoad(keeper);
            ListeningBehaviour dying = new GameObject("Level Listener").AddComponent<ListeningBehaviour>();
            EventDispatcher.Instance.AddListener(GameEvents.GameOver, surviving.Hear);
            EventDispatcher.Instance.AddListener(GameEvents.GameOver, dying.Hear);
            EventDispatcher.Instance.Dispatch(GameEvents.GameOver, 5);
            Assert.AreEqual(1, dying.heard.Count);

            EngineState.LoadEmptyLevel(1);
            Assert.IsTrue(inLevel != null, "the bus survived the load");
            Assert.IsTrue(dying == null, "the level's listener went with its level");
            GameObject secondLevel = new GameObject("Second Level Bus");
            EventDispatcher later = secondLevel.AddComponent<EventDispatcher>();
            EngineState.PlayerFrame(0.02f);
            Assert.IsTrue(later == null, "a later level's dispatcher removes itself");
            Assert.IsTrue(secondLevel != null, "but not its game object");
            Assert.AreSame(inLevel, EventDispatcher.Instance);
            EngineState.TakeLog();

            EventDispatcher.Instance.Dispatch(GameEvents.GameOver, 6);
            Assert.AreEqual(new[] { "Keeper GameOver", "Keeper GameOver" }, surviving.heard);
            Assert.AreEqual(new[] { kRemovedLog + "1 listener(s) after dispatching GameOver" }, Scene.Lines(), "the dead listener is dropped");
            EventDispatcher.Instance.Dispatch(GameEvents.GameOver, 7);
            Assert.AreEqual(3, surviving.heard.Count);
            Assert.AreEqual(0, Scene.Lines().Count, "and dropped once");
            Scene.Clear();
        }

        [Test]
        public void AListenerThatWaitsForTheBusMakesNoneAndJoinsTheNextFirst()
        {
            Scene.Clear();
            var heard = new List<string>();
            var waiting = new Listener("waiting", heard);
            var second = new Listener("second", heard);
            var direct = new Listener("direct", heard);
            EventDispatcher.AddListenerWhenLive(GameEvents.GameOver, waiting.Handler);
            EventDispatcher.AddListenerWhenLive(GameEvents.GameOver, second.Handler);
            EventDispatcher.AddListenerWhenLive(GameEvents.BallLost, waiting.Handler);
            EventDispatcher.AddListenerWhenLive(null, waiting.Handler);
            EventDispatcher.AddListenerWhenLive(GameEvents.BallLost, null);
            Assert.AreEqual(2, Scene.Problems().Count, "an incomplete listener is refused with an error even without a bus");
            Assert.AreEqual(0, QuarnEngine.Object.FindObjectsOfType(typeof(EventDispatcher)).Length, "waiting makes no bus");

            // Made by its first use: the waiting listeners come first, in their order.
            EventDispatcher bus = EventDispatcher.Instance;
            bus.AddListener(GameEvents.GameOver, direct.Handler);
            bus.Dispatch(GameEvents.GameOver, 3);
            bus.Dispatch(GameEvents.BallLost, null);
            Assert.AreEqual(new[] { "waiting GameOver 3", "second GameOver 3", "direct GameOver 3", "waiting BallLost null" }, heard);

            // With a bus, a waiting listener joins it at once, and once.
            heard.Clear();
            EventDispatcher.AddListenerWhenLive(GameEvents.GameOver, second.Handler);
            EngineState.LoadEmptyLevel(1);
            EventDispatcher.Instance.Dispatch(GameEvents.GameOver, 4);
            Assert.AreSame(bus, EventDispatcher.Instance);
            Assert.AreEqual(new[] { "waiting GameOver 4", "second GameOver 4", "direct GameOver 4", "second GameOver 4" }, heard);
            Assert.AreEqual(0, Scene.Problems().Count);
            Scene.Clear();
        }

        [Test]
        public void TheBusIsMadeWhenNoLevelHasOne()
        {
            Scene.Clear();
            EventDispatcher made = EventDispatcher.Instance;
            Assert.IsTrue(made != null);
            Assert.AreSame(made, EventDispatcher.Instance);
            EngineState.LoadEmptyLevel(2);
            Assert.AreSame(made, EventDispatcher.Instance, "kept across the load");
            Assert.IsTrue(made != null);
            Assert.AreEqual(1, QuarnEngine.Object.FindObjectsOfType(typeof(EventDispatcher)).Length);
            Scene.Clear();
        }
    }
}
