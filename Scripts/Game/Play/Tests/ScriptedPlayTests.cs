using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace PlayTests
{
    // A whole game played by script through the platform's touch and key
    // callbacks: join taps on the join buttons, swipes through the swipe
    // detector, the down key as a push; 1/60 s frames and fixed steps, the
    // script random seeded. The dispatched events and their clock times are
    // checked against the flight formulas.
    public class ScriptedPlayTests
    {
        const string kShader = "Shader \"Test/PlayButtons\" { Properties { _MainTex (\"Sheet\", 2D) = \"white\" {} } SubShader { Pass { } } }";

        Field m_Field;
        int m_Finger;

        static SpriteSet.Sprite Sprite(string name)
        {
            SpriteSet.Sprite sprite = new SpriteSet.Sprite();
            sprite.name = name;
            sprite.size = new Vector2(64, 32);
            sprite.sourceSize = sprite.size;
            sprite.uvRect = new Rect(0, 0, 0.5f, 0.5f);
            return sprite;
        }

        // A 64 x 32 click button at pixel (x, y) under an orthographic pixel camera.
        static InputButton Button(Transform camera, string name, float x, float y)
        {
            GameObject go = new GameObject(name);
            go.transform.parent = camera;
            go.transform.position = new Vector3(x, y, 0);
            go.AddComponent<MeshFilter>();
            go.AddComponent<MeshRenderer>();
            EngineState.AddScript(typeof(SpriteSet));
            SpriteSet set = new SpriteSet();
            set.shader = (Shader)EngineState.MakeShader(kShader);
            set.sprites.Add(Sprite("Off"));
            set.sprites.Add(Sprite("On"));
            go.AddComponent<SpriteSetHolder>().spriteSet = set;
            SpriteAnimator animator = go.AddComponent<SpriteAnimator>();
            animator.clips.Add(Clip(InputButton.ButtonOffClip, "Off"));
            animator.clips.Add(Clip(InputButton.ButtonOnClip, "On"));
            animator.Rebuild();
            InputButton button = go.AddComponent<InputButton>();
            button.Mode = ButtonMode.Click;
            button.Size = new Vector2(64, 32);
            return button;
        }

        static SpriteAnimator.SpriteClip Clip(string name, string sprite)
        {
            SpriteAnimator.SpriteClip clip = new SpriteAnimator.SpriteClip();
            clip.name = name;
            SpriteAnimator.SpriteFrame frame = new SpriteAnimator.SpriteFrame();
            frame.spriteName = sprite;
            clip.frames.Add(frame);
            return clip;
        }

        // A finger down at pixel (x, y) from the bottom left, and up again.
        void Tap(float x, float y)
        {
            int finger = ++m_Finger;
            EngineState.SetTouch(finger, 0, x, Field.Height - y);
            m_Field.Frame();
            EngineState.SetTouch(finger, 3, x, Field.Height - y);
            m_Field.Frame();
        }

        // A finger drawn from (x, y) by (dx, dy) pixels in one frame, then lifted.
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

        int Index(string entry, int from = 0)
        {
            return m_Field.events.IndexOf(entry, from);
        }

        float TimeOf(string entry, int from = 0)
        {
            int i = Index(entry, from);
            return i >= 0 ? m_Field.times[i] : float.NaN;
        }

        [Test]
        public void AGameFromTheJoinTapToTheResultPanel()
        {
            m_Field = Field.Make(0);
            Field field = m_Field;
            GameSession session = field.session;
            InputController.InputEnabled = true;

            GameObject cameraObject = new GameObject("PixelCamera");
            cameraObject.AddComponent<Camera>().orthographic = true;
            cameraObject.AddComponent<SpriteCamera>();
            cameraObject.transform.position = new Vector3(0, 0, -10);
            InputButton join0 = Button(cameraObject.transform, "FirstJoin", 20, 40);
            InputButton join1 = Button(cameraObject.transform, "SecondJoin", 220, 40);
            session.SetJoinButtons(join0, join1);
            ComboTitlePopup title = Popups.Make<ComboTitlePopup>("ComboTitle");
            MessagePopup message = Popups.Make<MessagePopup>("Message");
            session.SetComboEffects(new[] { title });
            session.SetMessageEffects(new[] { message });
            PlayScreen screen = new GameObject("PlayScreen").AddComponent<PlayScreen>();
            // Only the result group: the screen names each object it misses once.
            screen.resultRoot = new GameObject("Result");
            GameObject resultPanelObject = new GameObject("ResultPanel");
            resultPanelObject.transform.parent = screen.resultRoot.transform;
            Hideable resultPanel = resultPanelObject.AddComponent<Hideable>();
            resultPanel.startHidden = true;
            PlayerPrefs.SetInt(GameCenterAchievements.AchievementReportedFlagPrefix + ComboLevel.Combo01Achievement, 0);
            // Inactive, so that its start (which loads the stage) does not run.
            GameObject levelObject = new GameObject("Level");
            levelObject.active = false;
            ComboLevel level = levelObject.AddComponent<ComboLevel>();
            ComboLevel.TutorialRequested = false;
            level.StartPlay();
            session.ResetSession();
            field.Frames(2);
            field.events.Clear();
            field.times.Clear();

            float g = -Physics.gravity.y;
            float low = 0.5f * Mathf.Sqrt(2.0f * g * session.jumpHeight);
            float period = 2.0f * low / g;
            float frame = Field.Step;

            // The join tap; the ball enters its lane at the top half a second later.
            Tap(52, 56);
            Assert.AreEqual(new[] { GameEvents.FirstPlayerJoined, GameEvents.FirstBallJoined }, field.events.ToArray(), "the tap joins");
            float joined = field.times[0];
            Assert.IsTrue(field.Until(GameEvents.BallSpawned + " FirstBall", 0));
            Assert.AreEqual(0.5f, TimeOf(GameEvents.BallSpawned + " FirstBall") - joined, 1.5f * frame, "the countdown");
            Assert.AreEqual(new Vector2(-1.0f, 7.0f), field.first.Position, "the left lane at the jump height");

            // While it falls, a flat swipe to the right from the left half:
            // a low push to the right.
            field.Seconds(0.5f);
            Swipe(100, 200, 80, 0);
            Assert.AreEqual(1, field.Count(GameEvents.BallPushed + " FirstBall"));
            Assert.AreEqual(new Vector2I(1, 0), field.first.GetMove());
            Assert.IsTrue(field.Until(GameEvents.BallBounced + " FirstBall", 0));
            float bounce1 = TimeOf(GameEvents.BallBounced + " FirstBall");
            Assert.AreEqual(bounce1 + 0.25f * period, session.nextBeatTime, 1e-3f, "the next beat a quarter period on");
            Assert.AreEqual(period, session.beatPeriod, 1e-3f);

            // In the rise a swipe registers nothing.
            int rising = field.events.Count;
            Swipe(100, 200, 0, 30);
            Assert.AreEqual(-1, Index(GameEvents.BallPushed + " FirstBall", rising), "a swipe in the rise");

            // Falling again, a short swipe: low and straight.
            field.UntilFalling(field.first);
            Swipe(100, 200, 0, 30);
            Assert.AreEqual(new Vector2I(0, 0), field.first.GetMove());
            int after1 = Index(GameEvents.BallBounced + " FirstBall") + 1;
            Assert.IsTrue(field.Until(GameEvents.BallBounced + " FirstBall", after1));
            float bounce2 = TimeOf(GameEvents.BallBounced + " FirstBall", after1);
            Assert.AreEqual(period, bounce2 - bounce1, 1.5f * frame, "a low flight lasts its period");
            Assert.AreEqual(1.0f, field.first.Position.x, 0.05f, "one lane spacing to the right");

            // Left then right, then a low straight push: the first
            // combination, at the beat after the second bounce.
            Assert.IsTrue(field.Until(GameEvents.ComboScored, 0));
            float scored = TimeOf(GameEvents.ComboScored + " " + ComboLevel.Combo01Name);
            Assert.AreEqual(bounce1 + 1.25f * period, scored, 1.5f * frame, "beats at a quarter period, then every period");
            Assert.AreEqual(20, session.Score, "5 a bounce and 10 for the combination");
            Assert.IsTrue(title.IsActive(), "its title pops up");
            Assert.AreEqual(1, PlayerPrefs.GetInt(GameCenterAchievements.AchievementReportedFlagPrefix + ComboLevel.Combo01Achievement, 0));

            // The second player joins; the ball enters at the first ball's next bounce.
            int beforeJoin = field.events.Count;
            Tap(252, 56);
            Assert.AreEqual(GameEvents.SecondPlayerJoined, field.events[beforeJoin]);
            Assert.AreEqual(GameEvents.SecondBallJoined, field.events[beforeJoin + 1]);
            Assert.AreEqual(-1, Index(GameEvents.BallSpawned + " SecondBall"), "not yet");
            field.UntilFalling(field.first);
            field.Tap(KeyCode.S);
            int bounce3 = field.events.Count;
            Assert.IsTrue(field.Until(GameEvents.BallBounced + " FirstBall", bounce3));
            int landed = Index(GameEvents.BallBounced + " FirstBall", bounce3);
            // The bounce is reported to the session (which spawns) before it is announced.
            Assert.AreEqual(GameEvents.BallSpawned + " SecondBall", field.events[landed - 1], "spawned at that bounce");

            // The second ball is never pushed: missed, then lost once; the
            // first keeps bouncing on its key, and the message that one ball
            // is left shows once.
            int spawned = field.events.Count;
            int shown = 0;
            bool wasActive = false;
            for (int i = 0; i < 700; i++)
            {
                if (field.first.velocity.y < 0.0f && !field.first.IsPushed)
                    field.Tap(KeyCode.S);
                else
                    field.Frame();
                if (message.IsActive() && !wasActive)
                    shown++;
                wasActive = message.IsActive();
                if (i == 350)
                    Assert.IsTrue(Index(GameEvents.BallLost + " SecondBall", spawned) > 0, "the second ball is lost by now");
            }
            int lost2 = Index(GameEvents.BallLost + " SecondBall", spawned);
            Assert.AreEqual(GameEvents.BallMissed + " SecondBall", field.events[lost2 - 1]);
            Assert.AreEqual(1, shown, "the message that one ball is left, once");
            Assert.AreEqual(1, field.Count(GameEvents.BallLost + " SecondBall"));

            // The first ball is left alone: missed, lost, game over.
            int last = field.events.Count;
            Assert.IsTrue(field.Until(GameEvents.GameOver, last));
            int over = Index(GameEvents.GameOver + " " + session.Score, last);
            Assert.IsTrue(over > 0, "game over with the score: " + string.Join(" | ", field.events.GetRange(last, field.events.Count - last).ToArray()));
            Assert.AreEqual(GameEvents.BallMissed + " FirstBall", field.events[over - 2]);
            Assert.AreEqual(GameEvents.BallLost + " FirstBall", field.events[over - 1]);
            Assert.AreEqual(session.Score, screen.finalScore);
            Assert.AreEqual(session.Score, HighscoreManager.Instance.GetBestScore(), "submitted");
            Assert.IsTrue(GameSession.IsGameOver);
            field.Seconds(0.9f);
            Assert.IsFalse(resultPanel.IsVisible, "the result panel waits a second");
            field.Seconds(0.2f);
            Assert.IsTrue(resultPanel.IsVisible);
            Assert.AreEqual(1, field.Count(GameEvents.GameOver + " " + session.Score));

            // The game-over report goes to the web service (here nowhere: it
            // ends, posted or failed, and says so).
            string report = "record " + GameSession.GameOverReportName + " ";
            bool reported = false;
            for (int i = 0; i < 250 && !reported; i++)
            {
                EngineState.ServiceWeb(0.02f);
                field.Frames(1);
                foreach (string line in EngineState.TakeLog())
                    reported |= line.Contains(report);
            }
            Assert.IsTrue(reported, "the game-over report was sent");
            Scene.Clear();
        }
    }
}
