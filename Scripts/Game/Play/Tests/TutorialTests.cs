using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace PlayTests
{
    // The tutorial on the play field in mode 1: joins through the session,
    // pushes as swipes through the platform's touch callback and the swipe
    // detector.
    public class TutorialTests
    {
        Field m_Field;
        int m_Finger;
        AnimationTrigger m_Trigger;
        Hideable m_Panel;
        GameObject m_AnimationObject;

        static readonly string[] kTutorialEvents =
        {
            GameEvents.TutorialJoinPrompt, GameEvents.TutorialCompleted,
        };

        void Hear(string eventName, object data)
        {
            m_Field.events.Add(eventName);
            m_Field.times.Add(Time.time);
        }

        void Make()
        {
            m_Field = Field.Make(1);
            for (int i = 0; i < kTutorialEvents.Length; i++)
                EventDispatcher.Instance.AddListener(kTutorialEvents[i], Hear);
            GameObject go = new GameObject("Instructions");
            GameObject panel = new GameObject("Caption");
            panel.transform.parent = go.transform;
            m_Panel = panel.AddComponent<Hideable>();
            m_AnimationObject = new GameObject("Lessons");
            m_AnimationObject.transform.parent = go.transform;
            Animation animation = m_AnimationObject.AddComponent<Animation>();
            GameObject labelObject = new GameObject("Label");
            labelObject.transform.parent = go.transform;
            m_Trigger = go.AddComponent<AnimationTrigger>();
            m_Trigger.label = labelObject.AddComponent<TextLabel>();
            m_Trigger.animation = animation;
            PlayerPrefs.SetInt(GameCenterAchievements.AchievementReportedFlagPrefix + TutorialFlow.TutorialAchievement, 0);
            // As the play level starts it: the session resets as it starts
            // (the field's first frame), the level begins the tutorial after.
            TutorialFlow.Begin();
            m_Field.Frames(2);
        }

        void Swipe(float x, float y, float dx, float dy)
        {
            int finger = ++m_Finger;
            EngineState.SetTouch(finger, 0, x, Field.Height - y);
            m_Field.Frame();
            EngineState.SetTouch(finger, 1, x + dx, Field.Height - (y + dy));
            m_Field.Frame();
            EngineState.SetTouch(finger, 3, x + dx, Field.Height - (y + dy));
            m_Field.Frame();
        }

        // Steps until the ball is held for a lesson.
        void UntilHeld(Ball ball, string what)
        {
            for (int i = 0; i < 1200 && !ball.held; i++)
                m_Field.Frame();
            Assert.IsTrue(ball.held, what + ": the ball is held");
        }

        static string Step(int lesson)
        {
            return "lesson " + (lesson + 1);
        }

        [Test]
        public void ScriptedSwipesPassEveryLessonInOrder()
        {
            Make();
            Field f = m_Field;
            Ball first = f.first;
            Ball second = f.second;
            Assert.AreEqual(0, TutorialFlow.Step);
            Assert.AreEqual(TutorialFlow.TutorialIntroText, m_Trigger.label.text);
            Assert.IsFalse(f.session.secondJoinAllowed, "only the first player may join");
            f.session.JoinFirst();

            // lesson, its text, a swipe that misses it, the swipe that passes it
            object[][] single =
            {
                new object[] { TutorialFlow.TutorialLesson1Text, new Vector2(80, 0), new Vector2(0, 30) },
                new object[] { TutorialFlow.TutorialLesson2Text, new Vector2(0, 30), new Vector2(0, 100) },
                new object[] { TutorialFlow.TutorialLesson3Text, new Vector2(-80, 0), new Vector2(80, 0) },
                new object[] { TutorialFlow.TutorialLesson4Text, new Vector2(-60, 80), new Vector2(-80, 0) },
                new object[] { TutorialFlow.TutorialLesson5Text, new Vector2(80, 0), new Vector2(60, 80) },
                new object[] { TutorialFlow.TutorialLesson6Text, new Vector2(60, 80), new Vector2(-60, 80) },
            };
            for (int lesson = 0; lesson < single.Length; lesson++)
            {
                UntilHeld(first, Step(lesson));
                Assert.AreEqual(lesson, TutorialFlow.Step);
                Assert.AreEqual((string)single[lesson][0], m_Trigger.label.text, Step(lesson));
                Assert.IsTrue(m_AnimationObject.active, Step(lesson) + ": its animation shows");
                f.Frames(10);
                Assert.IsTrue(m_Panel.IsVisible, Step(lesson) + ": the caption is in");
                Vector2 wrong = (Vector2)single[lesson][1];
                Swipe(100, 200, wrong.x, wrong.y);
                Assert.IsTrue(first.held, Step(lesson) + ": a wrong push keeps the ball held");
                Assert.AreEqual(lesson, TutorialFlow.Step);
                Vector2 right = (Vector2)single[lesson][2];
                Swipe(100, 200, right.x, right.y);
                Assert.IsFalse(first.held, Step(lesson) + ": passed");
                Assert.AreEqual(lesson + 1, TutorialFlow.Step);
                Assert.IsTrue(first.inputLocked, "no second push until it rises");
                f.Frames(10);
                Assert.IsFalse(m_Panel.IsVisible, Step(lesson) + ": the caption goes");
                Assert.IsFalse(m_AnimationObject.active, Step(lesson) + ": its pointer goes with it");
            }

            // The join prompt holds the first ball until both balls pass lesson 7.
            int joinFrom = f.events.Count;
            UntilHeld(first, "the join prompt");
            Assert.AreEqual(TutorialFlow.JoinStep, TutorialFlow.Step);
            Assert.AreEqual(TutorialFlow.TutorialJoinText, m_Trigger.label.text);
            Assert.IsFalse(m_AnimationObject.active, "no animation with the prompt");
            Assert.IsTrue(f.session.secondJoinAllowed);
            Assert.IsTrue(f.events.IndexOf(GameEvents.TutorialJoinPrompt, joinFrom) >= 0);
            f.Seconds(2.0f);
            Assert.IsTrue(first.held, "still held while nobody joins");
            f.session.JoinSecond();
            Assert.AreEqual(8, TutorialFlow.Step, "the second ball spawned at once");
            int joined = f.events.IndexOf(GameEvents.SecondBallJoined, joinFrom);
            Assert.IsTrue(joined >= 0 && f.events.IndexOf(GameEvents.BallSpawned + " SecondBall", joined) > joined);

            UntilHeld(second, Step(6));
            Assert.IsTrue(first.held, "held since the prompt");
            Assert.AreEqual(TutorialFlow.TutorialLesson7Text, m_Trigger.label.text);
            Swipe(100, 200, 0, 30);
            Assert.IsTrue(first.held && second.held, "one ball is not both");
            Swipe(220, 200, 0, 30);
            Assert.IsFalse(first.held || second.held, Step(6) + ": passed");
            Assert.AreEqual(9, TutorialFlow.Step);

            UntilHeld(first, Step(7));
            UntilHeld(second, Step(7));
            Assert.AreEqual(TutorialFlow.TutorialLesson8Text, m_Trigger.label.text);
            Swipe(100, 200, 80, 0);
            Swipe(220, 200, 80, 0);
            Assert.IsTrue(first.held && second.held, "the second ball pushed away from the other lane");
            Swipe(220, 200, -60, 80);
            Assert.IsFalse(first.held || second.held, Step(7) + ": passed, either height");
            Assert.AreEqual(10, TutorialFlow.Step);

            int before = f.events.Count;
            Assert.IsTrue(f.Until(GameEvents.TutorialCompleted, before));
            Assert.AreEqual(TutorialFlow.FinalStep, TutorialFlow.Step);
            Assert.AreEqual(1, PlayerPrefs.GetInt(GameCenterAchievements.AchievementReportedFlagPrefix + TutorialFlow.TutorialAchievement, 0));
            int completed = f.events.IndexOf(GameEvents.TutorialCompleted, before);
            Assert.AreEqual(GameEvents.BallNearFloor, f.events[completed - 1].Split(' ')[0], "completed at the next landing");
            // The fixture's animation has no lesson clips; nothing else may complain.
            List<string> problems = Scene.Problems();
            problems.RemoveAll(l => l.Contains("animation state Lesson"));
            Assert.AreEqual(new List<string>(), problems);
        }

        // Player two's key (K here) joins only when the tutorial asks for a
        // second player, as its hidden join button does: at the intro and in
        // each single-ball lesson it joins nobody and the lesson stays; at the
        // prompt it brings the second ball in.
        [Test]
        public void PlayerTwosKeyJoinsOnlyAtTheJoinPrompt()
        {
            Make();
            Field f = m_Field;
            f.Tap(KeyCode.K);
            f.Seconds(1.0f);
            Assert.AreEqual(0, f.Count(GameEvents.SecondPlayerJoined), "the intro: nobody joined");
            Assert.IsFalse(f.second.gameObject.active, "the intro: no second ball");
            f.Tap(KeyCode.S);

            // each lesson's passing push
            Vector2[] passes =
            {
                new Vector2(0, 30), new Vector2(0, 100), new Vector2(80, 0),
                new Vector2(-80, 0), new Vector2(60, 80), new Vector2(-60, 80),
            };
            for (int lesson = 0; lesson < passes.Length; lesson++)
            {
                UntilHeld(f.first, Step(lesson));
                f.Tap(KeyCode.K);
                f.Seconds(1.0f);
                Assert.AreEqual(0, f.Count(GameEvents.SecondPlayerJoined), Step(lesson) + ": nobody joined");
                Assert.IsFalse(f.second.gameObject.active, Step(lesson) + ": no second ball");
                Assert.AreEqual(lesson, TutorialFlow.Step);
                Assert.IsTrue(f.first.held && m_Panel.IsVisible, Step(lesson) + ": still asked for");
                Swipe(100, 200, passes[lesson].x, passes[lesson].y);
                Assert.AreEqual(lesson + 1, TutorialFlow.Step, Step(lesson) + ": passed");
            }

            UntilHeld(f.first, "the join prompt");
            Assert.AreEqual(TutorialFlow.JoinStep, TutorialFlow.Step);
            f.Tap(KeyCode.K);
            Assert.AreEqual(1, f.Count(GameEvents.SecondPlayerJoined), "the prompt: player two joined");
            Assert.AreEqual(8, TutorialFlow.Step, "the second ball came in");
            Assert.IsTrue(f.second.gameObject.active);
        }

        [Test]
        public void TheTutorialLetsGoOfTheBusWhenItsLevelGoes()
        {
            Make();
            // A second start in the same level registers its listeners once.
            TutorialFlow.Begin();
            Assert.IsTrue(TutorialFlow.Listening);
            Object.DestroyImmediate(m_Trigger.gameObject);
            Assert.IsFalse(TutorialFlow.Listening);

            // The next normal game: its balls are not held at step 3 of an old tutorial.
            TutorialFlow.Step = 3;
            GameSession.playMode = 0;
            m_Field.session.ResetSession();
            m_Field.session.JoinFirst();
            Assert.IsTrue(m_Field.Until(GameEvents.BallNearFloor + " FirstBall", 0));
            m_Field.Frames(2);
            Assert.IsFalse(m_Field.first.held);
            Assert.IsNull(m_Field.first.pushedCallback);
        }

        [Test]
        public void ShowWithoutAnAnimationHidesTheAnimationObject()
        {
            Make();
            m_Trigger.Show("text", "Lesson1");
            Assert.IsTrue(m_AnimationObject.active);
            m_Trigger.Show("plain", "");
            Assert.IsFalse(m_AnimationObject.active);
            Assert.AreEqual("plain", m_Trigger.label.text);
            m_Trigger.Show("none");
            Assert.IsFalse(m_AnimationObject.active);
            m_Trigger.Hide();
            m_Field.Frames(10);
            Assert.IsFalse(m_Panel.IsVisible);
            Object.DestroyImmediate(m_Trigger.gameObject);
        }
    }
}
