using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace ScreensTests
{
    // A friends service that is logged in with one user while `loggedIn`;
    // otherwise every login ends at once without success.
    public class ConnectedFacebook : FacebookService
    {
        public List<string> posts = new List<string>();
        public bool loggedIn = true;

        public static ConnectedFacebook Make()
        {
            ConnectedFacebook facebook = new GameObject("Friends service").AddComponent<ConnectedFacebook>();
            facebook.AddUser(true, "1", "Player", "");
            return facebook;
        }

        public override void GraphRequest(string path, string method, Dictionary<string, string> parameters)
        {
            string description;
            parameters.TryGetValue(PostKey7, out description);
            posts.Add(path + "|" + parameters[FacebookNameKey] + "|" + parameters[PostKey4] + "|" + description);
        }

        protected override void PlatformLogout()
        {
        }

        protected override void PlatformLogin(bool silent)
        {
            if (!loggedIn)
                OnLoginResult(false);
        }

        protected override void FetchUserData(LoginCallback done)
        {
        }

        public override void Init(string applicationId)
        {
        }

        public override bool IsLoggedIn()
        {
            return loggedIn;
        }
    }

    // A chatter service that no one can log in to: a login ends at once.
    public class RefusingTwitter : TwitterService
    {
        public override string GetUserName()
        {
            return "";
        }

        public override bool IsLoggedIn()
        {
            return false;
        }

        protected override void PostStatus(string status)
        {
        }

        protected override void PlatformLogout()
        {
        }

        protected override void PlatformLogin()
        {
            OnLoginFinished(false);
        }

        public override void Init()
        {
        }
    }

    // Services whose login waits for its page (a browser, another
    // application) until the test answers it; what they post is kept.
    public class WaitingFacebook : ConnectedFacebook
    {
        public static WaitingFacebook MakeWaiting()
        {
            WaitingFacebook facebook = new GameObject("Friends service").AddComponent<WaitingFacebook>();
            facebook.AddUser(true, "1", "Player", "");
            facebook.loggedIn = false;
            return facebook;
        }

        protected override void PlatformLogin(bool silent)
        {
        }

        protected override void FetchUserData(LoginCallback done)
        {
            if (done != null)
                done();
        }

        public void Answer()
        {
            loggedIn = true;
            OnLoginResult(true);
        }
    }

    public class WaitingTwitter : TwitterService
    {
        public List<string> posts = new List<string>();
        bool m_LoggedIn;

        public override string GetUserName()
        {
            return m_LoggedIn ? "Player" : "";
        }

        public override bool IsLoggedIn()
        {
            return m_LoggedIn;
        }

        protected override void PostStatus(string status)
        {
            posts.Add(status);
        }

        protected override void PlatformLogout()
        {
            m_LoggedIn = false;
        }

        protected override void PlatformLogin()
        {
        }

        public override void Init()
        {
        }

        public void Answer()
        {
            m_LoggedIn = true;
            OnLoginFinished(true);
        }
    }

    // The play level's overlay as the scene holds it: under a pixel camera
    // the four group roots with a Hideable panel each, and the buttons in
    // rows, each on its group's panel (the share panels' buttons beside
    // them); every named object, and a fader.
    class PlayOverlay
    {
        public PlayScreen screen;
        public ScreenFader fader;
        public GameObject hud, pause, result, tutorial;
        public readonly Dictionary<string, Vector2> buttonPlaces = new Dictionary<string, Vector2>();

        static readonly string[] kButtons =
        {
            PlayScreen.PauseButtonObject, PlayScreen.ResumeButtonObject, PlayScreen.QuitButtonObject,
            PlayScreen.RestartButtonObject, PlayScreen.QuitButtonObject2, PlayScreen.QuitButtonObject3,
            PlayScreen.FacebookShareButtonObject, PlayScreen.TwitterShareButtonObject, PlayScreen.FacebookPostButtonObject,
            PlayScreen.TwitterPostButtonObject, PlayScreen.FacebookScoresButtonObject, PlayScreen.LeaderboardButtonObject,
        };

        static GameObject Make(string name, Transform parent, Vector3 place)
        {
            GameObject go = new GameObject(name);
            if (parent != null)
                go.transform.parent = parent;
            go.transform.position = place;
            return go;
        }

        // As the scene holds them: only the HUD's panel starts shown; it
        // leaves upwards by a quarter of the screen, first bulging down a
        // little (the scene's curve), the others drop out of sight.
        static GameObject Root(string name, Transform camera)
        {
            GameObject root = Make(name, camera, Vector3.zero);
            Hideable panel = Make(name + " Panel", root.transform, new Vector3(0, 0, 0)).AddComponent<Hideable>();
            panel.hiddenOffset = new Vector3(0, -400, 0);
            panel.startHidden = name != "Hud";
            if (name == "Hud")
            {
                panel.hiddenOffset = new Vector3(0, 0.25f, 0);
                panel.offsetInScreenFractions = true;
                panel.curve = new AnimationCurve(new Keyframe(0, 0, 3, 3), new Keyframe(0.6f, 1.06f, 0, 0), new Keyframe(1, 1, 0, 0));
            }
            return root;
        }

        static Transform Panel(GameObject root)
        {
            return root.GetComponentsInHierarchy<Hideable>(true)[0].transform;
        }

        // The panel a button stands on, as in the scene.
        Transform PanelOf(string button, Transform camera)
        {
            if (button == PlayScreen.PauseButtonObject)
                return Panel(hud);
            if (button == PlayScreen.ResumeButtonObject || button == PlayScreen.RestartButtonObject || button == PlayScreen.QuitButtonObject)
                return Panel(pause);
            if (button == PlayScreen.QuitButtonObject3)
                return Panel(tutorial);
            if (button == PlayScreen.FacebookPostButtonObject || button == PlayScreen.TwitterPostButtonObject)
                return camera;
            return Panel(result);
        }

        // Leaves out the object named `without`, if any.
        public static PlayOverlay Make(string without = null)
        {
            ScreensScene.Clear();
            PlayOverlay o = new PlayOverlay();
            GameObject cam = Make("PixelCamera", null, new Vector3(0, 0, -10));
            cam.AddComponent<Camera>().orthographic = true;
            cam.AddComponent<SpriteCamera>();
            o.fader = Make("Fader", null, Vector3.zero).AddComponent<ScreenFader>();
            o.hud = Root("Hud", cam.transform);
            o.pause = Root("Pause", cam.transform);
            o.result = Root("Result", cam.transform);
            o.tutorial = Root("Tutorial", cam.transform);
            List<string> names = new List<string>();
            for (int i = 0; i < kButtons.Length; i++)
            {
                if (kButtons[i] == without)
                    continue;
                Vector2 place = new Vector2(30 + 40 * (i % 6), 100 + 50 * (i / 6));
                o.buttonPlaces[kButtons[i]] = place;
                InputButton b = Make(kButtons[i], o.PanelOf(kButtons[i], cam.transform), place).AddComponent<InputButton>();
                b.Mode = ButtonMode.Click;
                b.Size = new Vector2(30, 30);
            }
            names.AddRange(PlayScreen.KeyIndicatorObjectsA);
            names.AddRange(PlayScreen.KeyIndicatorObjectsB);
            for (int i = 1; i <= 4; i++)
            {
                GameObject panel = Make(PlayScreen.MessagePanelObjects[i - 1], null, new Vector3(100 * i, 200, 3));
                Make(PlayScreen.MessageLabelObjects[i - 1], panel.transform, new Vector3(100 * i, 200, 3)).AddComponent<TextLabel>();
            }
            foreach (string name in names)
                if (name != without)
                    Make(name, null, Vector3.zero).AddComponent<SpriteAnimator>();
            foreach (string name in new[] { PlayScreen.HiddenPanelObject, PlayScreen.ExtraPanelObject, PlayScreen.StartHiddenObject1,
                                            PlayScreen.StartHiddenObject2 })
                if (name != without)
                    Make(name, null, Vector3.zero);
            foreach (string name in new[] { PlayScreen.ScoreLabelObject, PlayScreen.FacebookTextLabelObject, PlayScreen.TwitterTextLabelObject })
                if (name != without)
                    Make(name, null, Vector3.zero).AddComponent<TextLabel>();
            foreach (string name in new[] { PlayScreen.TwitterPanelObject, PlayScreen.FacebookPanelObject })
                if (name != without)
                    Make(name, null, Vector3.zero).AddComponent<Hideable>();
            foreach (string name in new[] { PlayScreen.PlayerOneMarkerObject, PlayScreen.PlayerTwoMarkerObject, PlayScreen.TwitterBusyObject,
                                            PlayScreen.TwitterIdleObject })
                if (name != without)
                    Make(name, null, Vector3.zero).AddComponent<MeshRenderer>();

            GameObject go = Make("Play Screen", null, Vector3.zero);
            o.screen = go.AddComponent<PlayScreen>();
            o.screen.hudRoot = o.hud;
            o.screen.pauseRoot = o.pause;
            o.screen.resultRoot = o.result;
            o.screen.tutorialRoot = o.tutorial;
            o.result.SetActiveWithChildren(false);
            ScreensScene.Frames(1);
            return o;
        }

        public static bool Shown(GameObject root)
        {
            return root.GetComponentsInHierarchy<Hideable>(true)[0].IsVisible;
        }

        // Which groups are shown, in the order HUD, pause, result, tutorial.
        public string Groups()
        {
            return (Shown(hud) ? "H" : "-") + (Shown(pause) ? "P" : "-") + (Shown(result) ? "R" : "-") + (Shown(tutorial) ? "T" : "-");
        }

        public void Tap(string button)
        {
            Vector2 p = buttonPlaces[button];
            ScreensScene.Tap(p.x + 15, p.y + 15);
        }

        public bool Active(string name)
        {
            GameObject go = GameObject.Find(name);
            return go != null && go.active;
        }
    }

    // A game on the overlay as the play level runs one: a session with its
    // two balls (player one's keys S, W, A, D, E and Q, player two's K, I,
    // J, L, O and U: down, up, left, right, up right, up left) and the two
    // join buttons side by side above the overlay's buttons. Games end as
    // the game ends them: the balls are missed and lost.
    class PlayedGame
    {
        public const float Step = 1.0f / 60.0f;
        public PlayOverlay overlay;
        public GameSession session;
        public InputButton[] join = new InputButton[2];
        public readonly List<string> events = new List<string>();

        static readonly Vector2[] kJoinPlaces = { new Vector2(30, 400), new Vector2(200, 400) };

        // `services` makes the services' stand-ins the game finds, before
        // anything asks for them; `playMode` 1 plays the tutorial's game.
        public static PlayedGame Make(System.Action services = null, int playMode = 0)
        {
            PlayedGame g = new PlayedGame();
            g.overlay = PlayOverlay.Make();
            if (services != null)
                services();
            EngineState.SetFixedTimestep(Step);
            KeyInput.KeysEnabled = true;
            GameSession.Instance = null;
            GameSession.playMode = playMode;
            foreach (string name in new[] { GameEvents.FirstPlayerJoined, GameEvents.SecondPlayerJoined, GameEvents.BallSpawned,
                                             GameEvents.BallBounced, GameEvents.BallLost, GameEvents.GameOver, GameEvents.TutorialCompleted })
                EventDispatcher.Instance.AddListener(name, g.Hear);
            new GameObject("Swipes").AddComponent<InputSwipe>();
            Ball first = MakeBall(PlayScreen.PlayerOneBallName, -1, new[] { KeyCode.S, KeyCode.W, KeyCode.A, KeyCode.D, KeyCode.E, KeyCode.Q });
            Ball second = MakeBall("SecondBall", 1, new[] { KeyCode.K, KeyCode.I, KeyCode.J, KeyCode.L, KeyCode.O, KeyCode.U });
            Camera camera = GameObject.Find("PixelCamera").GetComponent<Camera>();
            for (int i = 0; i < 2; i++)
            {
                GameObject button = new GameObject("Join " + i);
                button.transform.parent = camera.transform;
                button.transform.position = kJoinPlaces[i];
                g.join[i] = button.AddComponent<InputButton>();
                g.join[i].Mode = ButtonMode.Click;
                g.join[i].Size = new Vector2(60, 30);
            }
            g.session = new GameObject("Session").AddComponent<GameSession>();
            g.session.balls = new Ball[] { first, second };
            g.session.SetJoinButtons(g.join[0], g.join[1]);
            ScreensScene.Frames(1);
            g.events.Clear();
            return g;
        }

        // keys: down, up, left, right, up right, up left.
        static Ball MakeBall(string name, int side, KeyCode[] keys)
        {
            GameObject go = new GameObject(name);
            go.SetActiveWithChildren(false);
            Ball ball = go.AddComponent<Ball>();
            ball.side = side;
            ball.downKey = keys[0];
            ball.upKey = keys[1];
            ball.leftKey = keys[2];
            ball.rightKey = keys[3];
            ball.upRightKey = keys[4];
            ball.upLeftKey = keys[5];
            return ball;
        }

        void Hear(string eventName, object data)
        {
            events.Add(eventName);
        }

        public void TapJoin(int slot)
        {
            ScreensScene.Tap(kJoinPlaces[slot].x + 30, kJoinPlaces[slot].y + 15);
        }

        // Keys go down together for one frame.
        public void Key(params KeyCode[] keys)
        {
            foreach (KeyCode key in keys)
                EngineState.SetKey((int)key, true);
            ScreensScene.Frames(1);
            foreach (KeyCode key in keys)
                EngineState.SetKey((int)key, false);
        }

        // Player one joins by the join button and pushes low at each of the
        // first `bounces` landings (a bounce scores 5); then nobody pushes,
        // and the game ends. Stops at the game over, the result panel not yet up.
        public void PlayOnePlayer(int bounces)
        {
            int ended = Count(GameEvents.GameOver);
            TapJoin(0);
            int pushed = 0;
            for (int frame = 0; frame < 60 * 40 && Count(GameEvents.GameOver) == ended; frame++)
            {
                Ball ball = session.balls[0];
                if (pushed < bounces && ball.IsInPlay && ball.velocity.y < 0.0f && !ball.IsPushed)
                {
                    Key(KeyCode.S);
                    if (ball.IsPushed)
                        pushed++;
                    continue;
                }
                ScreensScene.Frames(1);
            }
            Assert.AreEqual(ended + 1, Count(GameEvents.GameOver), "the game ended: " + string.Join(", ", events.ToArray()));
        }

        // Player one joins and never pushes, while a finger rests on the
        // Pause pill; it lets go in the frame the ball lands unpushed, its
        // last: the pause and the game's end come in one frame.
        public void PauseAsTheLastBallIsLost()
        {
            Vector2 pill = overlay.buttonPlaces[PlayScreen.PauseButtonObject] + new Vector2(15, 15);
            int ended = Count(GameEvents.GameOver);
            TapJoin(0);
            Ball ball = session.balls[0];
            EngineState.SetTouch(8, 0, pill.x, ScreensScene.Height - pill.y);
            ScreensScene.Frames(1);
            // The fixed step after the one that took the ball below the floor loses it.
            for (int frame = 0; frame < 60 * 20 && !(ball.IsInPlay && ball.position.y < session.floorHeight); frame++)
                ScreensScene.Frames(1);
            EngineState.SetTouch(8, 3, pill.x, ScreensScene.Height - pill.y);
            ScreensScene.Frames(1);
            Assert.AreEqual(ended + 1, Count(GameEvents.GameOver), "the game ended in the frame of the tap");
        }

        // The tutorial played through by the players' keys, as the play
        // level begins it after the session's own reset: player one's join
        // button, the six lessons of one ball, player two's join at the
        // prompt, the two lessons of both balls. Stops as it ends, its last
        // landing showing the tutorial's end.
        public void PlayTheTutorial()
        {
            TapJoin(0);
            KeyCode[][] single =
            {
                new[] { KeyCode.S }, new[] { KeyCode.W }, new[] { KeyCode.D }, new[] { KeyCode.A }, new[] { KeyCode.E }, new[] { KeyCode.Q },
            };
            for (int lesson = 0; lesson < single.Length; lesson++)
            {
                UntilHeld(session.balls[0], lesson);
                Key(single[lesson]);
                Assert.AreEqual(lesson + 1, TutorialFlow.Step, "lesson " + (lesson + 1) + " passed");
            }
            UntilHeld(session.balls[0], TutorialFlow.JoinStep);
            Key(KeyCode.K);
            UntilHeld(session.balls[1], 8);
            Key(KeyCode.S, KeyCode.K);
            UntilHeld(session.balls[0], 9);
            UntilHeld(session.balls[1], 9);
            // Each towards the other's lane.
            Key(session.balls[0].position.x <= 0.0f ? KeyCode.D : KeyCode.A, session.balls[1].position.x <= 0.0f ? KeyCode.L : KeyCode.J);
            Assert.AreEqual(10, TutorialFlow.Step, "both lessons of two balls passed");
            for (int frame = 0; frame < 60 * 10 && TutorialFlow.Step != TutorialFlow.FinalStep; frame++)
                ScreensScene.Frames(1);
            Assert.AreEqual(1, Count(GameEvents.TutorialCompleted), "the tutorial ended");
        }

        void UntilHeld(Ball ball, int step)
        {
            for (int frame = 0; frame < 60 * 20 && !(ball.held && TutorialFlow.Step == step); frame++)
                ScreensScene.Frames(1);
            Assert.IsTrue(ball.held && TutorialFlow.Step == step, ball.name + " held at step " + step + ", at " + TutorialFlow.Step);
        }

        public int Count(string eventName)
        {
            return events.FindAll(e => e == eventName).Count;
        }
    }

    public class PlayScreenTests
    {
        static Ball MakeBall(string name, int side)
        {
            GameObject go = new GameObject(name);
            go.SetActiveWithChildren(false);
            Ball ball = go.AddComponent<Ball>();
            ball.side = side;
            return ball;
        }

        [Test]
        public void KeysLightTheirIndicatorsForEveryCombinationInBothSets()
        {
            PlayOverlay o = PlayOverlay.Make();
            Assert.AreEqual(new List<string>(), ScreensScene.Problems());
            Ball first = MakeBall("FirstBall", -1);
            Ball second = MakeBall("SecondBall", 1);
            // k1 k2 k3 k4 -> sprites 1 to 6 lit (1) or idle (0)
            string[][] table =
            {
                new[] { "0000", "000000" }, new[] { "0001", "001000" }, new[] { "0010", "000100" }, new[] { "0011", "001100" },
                new[] { "0100", "010000" }, new[] { "0101", "000001" }, new[] { "0110", "000010" }, new[] { "0111", "000011" },
                new[] { "1000", "100000" }, new[] { "1001", "101000" }, new[] { "1010", "100100" }, new[] { "1011", "101100" },
                new[] { "1100", "110000" }, new[] { "1101", "100001" }, new[] { "1110", "100010" }, new[] { "1111", "100011" },
            };
            foreach (Ball ball in new[] { first, second })
            {
                SpriteAnimator[] set = ball == first ? o.screen.keyIndicatorsA : o.screen.keyIndicatorsB;
                SpriteAnimator[] other = ball == first ? o.screen.keyIndicatorsB : o.screen.keyIndicatorsA;
                Color tint = ball == first ? o.screen.playerOneTint : o.screen.playerTwoTint;
                foreach (string[] row in table)
                {
                    string k = row[0];
                    PlayScreen.ShowKeys(ball, k[0] == '1', k[1] == '1', k[2] == '1', k[3] == '1');
                    string lit = "";
                    for (int i = 0; i < 6; i++)
                    {
                        Color c = set[i].color;
                        Assert.AreEqual(tint.r, c.r, 1e-6, ball.name + " " + k + " red");
                        Assert.AreEqual(tint.g, c.g, 1e-6, ball.name + " " + k + " green");
                        lit += c.a == 1.0f ? "1" : c.a == 0.35f ? "0" : "?";
                        Assert.AreEqual(0.35f, other[i].color.a, 1e-6, "the other set stays idle");
                    }
                    Assert.AreEqual(row[1], lit, ball.name + " keys " + k);
                }
                PlayScreen.ShowKeys(ball, false, false, false, false);
            }
        }

        [Test]
        public void MarkersFollowTheJoinsAndTheLosses()
        {
            PlayOverlay o = PlayOverlay.Make();
            Renderer one = o.screen.playerOneMarker;
            Renderer two = o.screen.playerTwoMarker;
            Assert.IsFalse(one.enabled || two.enabled, "hidden at start");
            EventDispatcher bus = EventDispatcher.Instance;
            bus.Dispatch(GameEvents.FirstPlayerJoined, null);
            Assert.IsTrue(one.enabled && !two.enabled);
            bus.Dispatch(GameEvents.SecondPlayerJoined, null);
            Assert.IsTrue(two.enabled);
            bus.Dispatch(GameEvents.BallLost, MakeBall("Somebody", -1));
            Assert.IsTrue(one.enabled && !two.enabled, "a ball not named as the first player's is the second's");
            bus.Dispatch(GameEvents.BallLost, MakeBall(PlayScreen.PlayerOneBallName, 1));
            Assert.IsFalse(one.enabled);
        }

        // Games played to their end through the session: the result panel
        // offers sharing for a score only, and the friends' scores (Submit)
        // only to a player not logged in to the friends service, both at the
        // game over and when the panel comes up a second later.
        [Test]
        public void GameOverOffersSharingOnlyForAScore()
        {
            // bounces pushed, friends connected, share buttons, scores button
            object[][] cases =
            {
                new object[] { 0, false, false, false },
                new object[] { 0, true, false, false },
                new object[] { 2, false, true, true },
                new object[] { 2, true, true, false },
            };
            foreach (object[] c in cases)
            {
                PlayedGame game = PlayedGame.Make(() => ConnectedFacebook.Make().loggedIn = (bool)c[1]);
                PlayOverlay o = game.overlay;
                game.PlayOnePlayer((int)c[0]);
                string label = c[0] + " bounces" + (((bool)c[1]) ? ", connected" : "");
                Assert.AreEqual(5 * (int)c[0], o.screen.finalScore, label + ": the final score");
                Assert.AreEqual((bool)c[2], o.Active(PlayScreen.FacebookShareButtonObject), label);
                Assert.AreEqual((bool)c[2], o.Active(PlayScreen.TwitterShareButtonObject), label);
                Assert.AreEqual((bool)c[3], o.Active(PlayScreen.FacebookScoresButtonObject), label);
                ScreensScene.Frames(20);
                Assert.IsFalse(PlayOverlay.Shown(o.hud), label + ": the HUD goes");
                ScreensScene.Frames(60);
                Assert.AreEqual("--R-", o.Groups(), label + ": the result panel a second later");
                Assert.AreEqual((bool)c[2], o.Active(PlayScreen.FacebookShareButtonObject), label + ", result shown");
                Assert.AreEqual((bool)c[2], o.Active(PlayScreen.TwitterShareButtonObject), label + ", result shown");
                Assert.AreEqual((bool)c[3], o.Active(PlayScreen.FacebookScoresButtonObject), label + ", result shown");
            }
        }

        // After a game of one player, the result panel takes no join: both
        // join buttons go at the game over, and neither a tap where player
        // two's was nor player two's key puts a ball into the finished
        // game.
        [Test]
        public void AFinishedGameTakesNoJoin()
        {
            PlayedGame game = PlayedGame.Make();
            Assert.IsTrue(game.join[1].gameObject.active, "player two may join a game being played");
            game.PlayOnePlayer(1);
            Assert.IsFalse(game.join[0].gameObject.active || game.join[1].gameObject.active, "no join button at the game over");
            ScreensScene.Frames(70);
            Assert.AreEqual("--R-", game.overlay.Groups());
            game.TapJoin(1);
            game.Key(KeyCode.K);
            ScreensScene.Frames(60);
            Assert.AreEqual(0, game.Count(GameEvents.SecondPlayerJoined), string.Join(", ", game.events.ToArray()));
            Assert.AreEqual(1, game.Count(GameEvents.BallSpawned), "player one's ball only");
            Assert.AreEqual(1, game.Count(GameEvents.GameOver), "the game ended once");
            Assert.IsFalse(game.join[1].gameObject.active);
        }

        [Test]
        public void MessagesShowInPairsAboveTheFirstPanel()
        {
            PlayOverlay o = PlayOverlay.Make();
            Assert.AreEqual(200.0f, o.screen.messageBaseY);
            for (int i = 0; i < 4; i++)
                Assert.IsFalse(o.screen.messagePanels[i].active, "hidden at start");
            o.screen.ShowMessage("one", null, 10, 20);
            Assert.IsTrue(o.screen.messagePanels[0].active);
            Assert.IsFalse(o.screen.messagePanels[1].active, "no second text, no second panel");
            Assert.AreEqual(210.0f, o.screen.messagePanels[0].transform.position.y);
            Assert.AreEqual(100.0f, o.screen.messagePanels[0].transform.position.x);
            Assert.AreEqual("one", o.screen.messageLabels[0].text);
            o.screen.ShowMessage2("three", "four", -5, 30);
            Assert.IsTrue(o.screen.messagePanels[2].active && o.screen.messagePanels[3].active);
            Assert.AreEqual(195.0f, o.screen.messagePanels[2].transform.position.y);
            Assert.AreEqual(230.0f, o.screen.messagePanels[3].transform.position.y);
            Assert.AreEqual("four", o.screen.messageLabels[3].text);
            Assert.IsTrue(o.screen.messagePanels[0].active, "the other pair stays");
            PlayScreen.HideMessages();
            for (int i = 0; i < 4; i++)
                Assert.IsFalse(o.screen.messagePanels[i].active);
        }

        [Test]
        public void TouchesOnTheNamedButtonsPauseResumeAndRestart()
        {
            PlayOverlay o = PlayOverlay.Make();
            ScreensScene.Frames(2);
            Assert.AreEqual("H---", o.Groups());
            o.Tap(PlayScreen.PauseButtonObject);
            ScreensScene.Frames(20);
            Assert.AreEqual("-P--", o.Groups());
            Assert.IsTrue(Ball.Frozen);
            o.Tap(PlayScreen.ResumeButtonObject);
            ScreensScene.Frames(20);
            Assert.AreEqual("H---", o.Groups());
            Assert.IsFalse(Ball.Frozen);
            o.Tap(PlayScreen.PauseButtonObject);
            ScreensScene.Frames(20);
            o.Tap(PlayScreen.RestartButtonObject);
            ScreensScene.Frames(20);
            Assert.AreEqual("H---", o.Groups());
            Assert.IsFalse(Ball.Frozen);
            // The tutorial's end, over the HUD of its play.
            PlayScreen.ShowTutorialGroup();
            ScreensScene.Frames(20);
            Assert.AreEqual("---T", o.Groups());
            Assert.IsTrue(Ball.Frozen);
            Assert.AreEqual(new List<string>(), ScreensScene.Problems());
        }

        [Test]
        public void QuitHidesEverythingAndFadesToTheMenu()
        {
            PlayOverlay o = PlayOverlay.Make();
            o.screen.ShowResultGroup();
            ScreensScene.Frames(20);
            o.Tap(PlayScreen.QuitButtonObject2);
            ScreensScene.Frames(20);
            Assert.AreEqual("----", o.Groups());
            Assert.IsTrue(o.fader.showLoadingImage);
            Assert.AreEqual(1.0f, o.fader.fadeDirection, "fading out");
            ScreensScene.Frames(10);
            List<string> lines = new List<string>(EngineState.TakeLog());
            Assert.IsTrue(lines.Exists(l => l.Contains(PlayScreen.MenuLevelName)), "the menu level was asked for: " + string.Join("; ", lines.ToArray()));
            Assert.AreEqual(-1.0f, o.fader.fadeDirection, "and faded back in");
        }

        // Each way out of the result (Quit, the leaderboard) with a share
        // panel open beside it: every panel of the level goes with the
        // leaving and takes no touch while the screen fades, the open share
        // panel too (its Post or page would start a login or a browser on
        // the way out), and the result (whose other way out would change
        // where the fade leads).
        [Test]
        public void LeavingTheResultTakesTheSharePanelsWithIt()
        {
            foreach (string way in new[] { PlayScreen.QuitButtonObject2, PlayScreen.LeaderboardButtonObject })
            {
                PlayOverlay o = ResultOfAGameOfTen(null);
                o.Tap(PlayScreen.FacebookShareButtonObject);
                ScreensScene.Frames(20);
                Assert.IsTrue(o.screen.facebookPanel.IsVisible, way + ": the friends panel is open");
                o.Tap(way);
                ScreensScene.Frames(1);
                Assert.AreEqual(1.0f, o.fader.fadeDirection, way + ": fading out");
                Assert.IsFalse(o.screen.facebookPanel.TakesTouches || o.screen.twitterPanel.TakesTouches, way + ": the share panels take no touch");
                foreach (Hideable panel in o.screen.resultGroup)
                    Assert.IsFalse(panel.TakesTouches, way + ": the result takes no touch");
                ScreensScene.Frames(10);
                Assert.IsFalse(o.screen.facebookPanel.IsVisible, way + ": the friends panel went");
            }
        }

        // A game played to a score of 10 and its result panel up, as a
        // player reaches the sharing buttons.
        static PlayOverlay ResultOfAGameOfTen(System.Action services)
        {
            PlayedGame game = PlayedGame.Make(services);
            game.PlayOnePlayer(2);
            ScreensScene.Frames(70);
            Assert.AreEqual("--R-", game.overlay.Groups());
            return game.overlay;
        }

        // The two share panels stand in one place over the result: each
        // share button opens its own and sends the other away.
        [Test]
        public void TheSharePanelsOpenOneAtATime()
        {
            PlayOverlay o = ResultOfAGameOfTen(null);
            o.Tap(PlayScreen.FacebookShareButtonObject);
            ScreensScene.Frames(20);
            Assert.IsTrue(o.screen.facebookPanel.IsVisible && !o.screen.twitterPanel.IsVisible, "the friends panel alone");
            o.Tap(PlayScreen.TwitterShareButtonObject);
            ScreensScene.Frames(20);
            Assert.IsTrue(o.screen.twitterPanel.IsVisible && !o.screen.facebookPanel.IsVisible, "the chatter panel alone");
            o.Tap(PlayScreen.FacebookShareButtonObject);
            ScreensScene.Frames(20);
            Assert.IsTrue(o.screen.facebookPanel.IsVisible && !o.screen.twitterPanel.IsVisible, "the friends panel again");
        }

        [Test]
        public void AFailedTwitterLoginLeavesTheButtonsToRetry()
        {
            PlayOverlay o = ResultOfAGameOfTen(() => new GameObject("Chatter service").AddComponent<RefusingTwitter>());
            o.Tap(PlayScreen.TwitterShareButtonObject);
            Assert.AreEqual(PlayScreen.ShareTextPrefix + "10" + PlayScreen.TwitterShareSuffix, o.screen.twitterTextLabel.text);
            o.Tap(PlayScreen.TwitterPostButtonObject);
            Assert.IsTrue(o.Active(PlayScreen.TwitterShareButtonObject), "share again");
            Assert.IsTrue(o.Active(PlayScreen.TwitterPostButtonObject), "post again");
            Assert.IsTrue(o.screen.twitterIdle.GetComponent<Renderer>().enabled);
            Assert.IsFalse(o.screen.twitterBusy.GetComponent<Renderer>().enabled);
        }

        // Share and Post on the result panel: a connected friends service
        // posts the share text and the two buttons go; one that cannot log
        // in posts nothing and leaves them to retry.
        [Test]
        public void AConnectedFacebookPostSendsTheShareText()
        {
            foreach (bool connected in new[] { true, false })
            {
                ConnectedFacebook facebook = null;
                PlayOverlay o = ResultOfAGameOfTen(() => facebook = ConnectedFacebook.Make());
                facebook.loggedIn = connected;
                o.Tap(PlayScreen.FacebookShareButtonObject);
                o.Tap(PlayScreen.FacebookPostButtonObject);
                List<string> expected = new List<string>();
                if (connected)
                    expected.Add(PlayScreen.FacebookPostArg1 + FacebookService.PostPathSuffix + "|" + PlayScreen.ShareTextPrefix + "10" + PlayScreen.FacebookShareSuffix
                                 + "|" + PlayScreen.FacebookPostArg4Prefix + "10|" + PlayScreen.FacebookPostArg7);
                Assert.AreEqual(expected, facebook.posts, "connected " + connected);
                Assert.AreEqual(!connected, o.Active(PlayScreen.FacebookPostButtonObject), "connected " + connected);
                Assert.AreEqual(!connected, o.Active(PlayScreen.FacebookShareButtonObject), "connected " + connected);
            }
        }

        // Post waits for its service's login; the player quits to the menu
        // meanwhile and the level goes with its labels. The login's answer
        // sends what the player was shown, the share text of the game's
        // score, not an empty message read from a label that is gone.
        [Test]
        public void APostAnsweredAfterTheLevelWentSendsTheShareText()
        {
            foreach (bool friends in new[] { true, false })
            {
                WaitingFacebook facebook = null;
                WaitingTwitter twitter = null;
                PlayOverlay o = ResultOfAGameOfTen(() =>
                {
                    if (friends)
                        facebook = WaitingFacebook.MakeWaiting();
                    else
                        twitter = new GameObject("Chatter service").AddComponent<WaitingTwitter>();
                });
                string label = friends ? "friends" : "chatter";
                o.Tap(friends ? PlayScreen.FacebookShareButtonObject : PlayScreen.TwitterShareButtonObject);
                o.Tap(friends ? PlayScreen.FacebookPostButtonObject : PlayScreen.TwitterPostButtonObject);
                o.Tap(PlayScreen.QuitButtonObject2);
                ScreensScene.Frames(5);
                Object.DestroyImmediate(o.screen.facebookTextLabel.gameObject);
                Object.DestroyImmediate(o.screen.twitterTextLabel.gameObject);
                Object.DestroyImmediate(o.screen.gameObject);
                List<string> posts;
                string expected;
                if (friends)
                {
                    Assert.AreEqual(0, facebook.posts.Count, label + ": waiting for the login");
                    facebook.Answer();
                    posts = facebook.posts;
                    expected = PlayScreen.FacebookPostArg1 + FacebookService.PostPathSuffix + "|" + PlayScreen.ShareTextPrefix + "10"
                        + PlayScreen.FacebookShareSuffix + "|" + PlayScreen.FacebookPostArg4Prefix + "10|" + PlayScreen.FacebookPostArg7;
                }
                else
                {
                    Assert.AreEqual(0, twitter.posts.Count, label + ": waiting for the login");
                    twitter.Answer();
                    posts = twitter.posts;
                    expected = PlayScreen.ShareTextPrefix + "10" + PlayScreen.TwitterShareSuffix;
                }
                Assert.AreEqual(new List<string> { expected }, posts, label);
            }
        }

        // A finger on the Pause pill as it slides away at the game over (the
        // last ball lost a few frames before), then where Restart would
        // stand: the HUD has started to hide and takes no touch, so the
        // game stays over, and its own result panel comes up once, with its
        // score and its sharing.
        [Test]
        public void ThePausePillSlidingAwayAtTheGameOverTakesNoTap()
        {
            foreach (int frames in new[] { 0, 2, 4 })
            {
                PlayedGame game = PlayedGame.Make();
                PlayOverlay o = game.overlay;
                game.PlayOnePlayer(2);
                int played = game.session.Game;
                string label = "a tap " + frames + " frames after the game over";
                ScreensScene.Frames(frames);
                o.Tap(PlayScreen.PauseButtonObject);
                Assert.IsFalse(Ball.Frozen, label + ": nothing pauses");
                ScreensScene.Frames(15);
                o.Tap(PlayScreen.RestartButtonObject);
                ScreensScene.Frames(70);
                Assert.AreEqual("--R-", o.Groups(), label);
                Assert.AreEqual(played, game.session.Game, label + ": no game after it");
                Assert.IsTrue(game.session.gameOver, label);
                Assert.AreEqual(1, game.Count(GameEvents.GameOver), label);
                string shown = o.screen.scoreLabel.text;
                Assert.IsTrue(shown == PlayScreen.ScorePrefix + "10" || shown == PlayScreen.NewBestScorePrefix + "10", label + ": " + shown);
                Assert.IsTrue(o.Active(PlayScreen.FacebookShareButtonObject) && o.Active(PlayScreen.TwitterShareButtonObject), label + ": sharing for its score");
            }
        }

        // A pause that lands in the frame the last ball is lost shows the
        // pause menu over the finished game; its Restart starts the next
        // game, and the finished game's result never comes up over it: the
        // next game ends with its own result panel, once.
        [Test]
        public void ARestartBetweenTheGameOverAndItsResultStartsAGameOfItsOwn()
        {
            PlayedGame game = PlayedGame.Make();
            PlayOverlay o = game.overlay;
            game.PauseAsTheLastBallIsLost();
            ScreensScene.Frames(15);
            Assert.AreEqual("-P--", o.Groups(), "the pause menu over the finished game");
            o.Tap(PlayScreen.RestartButtonObject);
            ScreensScene.Frames(90);
            Assert.AreEqual("H---", o.Groups(), "the new game's HUD, and no result over it");
            Assert.IsFalse(game.session.gameOver);
            Assert.IsFalse(Ball.Frozen);

            game.PlayOnePlayer(1);
            ScreensScene.Frames(20);
            Assert.IsFalse(PlayOverlay.Shown(o.result), "the result waits its second");
            ScreensScene.Frames(60);
            Assert.AreEqual("--R-", o.Groups());
            Assert.AreEqual(5, o.screen.finalScore);
            Assert.AreEqual(2, game.Count(GameEvents.GameOver));
        }

        // The tutorial's end freezes the balls under its panel, and the
        // HUD's Pause pill slides away: a finger on it then, and where
        // Resume would stand, leaves the tutorial finished, its balls held.
        [Test]
        public void ThePausePillSlidingAwayAtTheTutorialsEndTakesNoTap()
        {
            PlayedGame game = PlayedGame.Make(null, 1);
            PlayOverlay o = game.overlay;
            GameObject instructions = new GameObject("Instructions");
            GameObject caption = new GameObject("Caption");
            caption.transform.parent = instructions.transform;
            caption.AddComponent<Hideable>();
            AnimationTrigger trigger = instructions.AddComponent<AnimationTrigger>();
            trigger.label = new GameObject("Instruction").AddComponent<TextLabel>();
            TutorialFlow.Begin();
            game.PlayTheTutorial();
            ScreensScene.Frames(2);
            o.Tap(PlayScreen.PauseButtonObject);
            ScreensScene.Frames(15);
            o.Tap(PlayScreen.ResumeButtonObject);
            ScreensScene.Frames(120);
            Assert.AreEqual("---T", o.Groups(), "the tutorial's end stays");
            Assert.IsTrue(Ball.Frozen, "its balls stay where they stopped");
            Assert.AreEqual(0, game.Count(GameEvents.BallLost));
            Assert.AreEqual(TutorialFlow.FinalStep, TutorialFlow.Step);
        }

        // Half a minute in the pause menu is not play: the game's clock
        // stands still under it, so no play-time achievement comes of it and
        // the game's report to the web service leaves it out; the same half
        // minute played after Resume earns the achievement. The ball is held
        // up so that the game lasts, then let go to end it.
        [Test]
        public void APauseStopsThePlayClock()
        {
            string earned = GameCenterAchievements.AchievementReportedFlagPrefix + GameSession.PlayTime30sAchievement;
            PlayerPrefs.SetInt(earned, 0);
            using (ServiceStandIn standIn = new ServiceStandIn(ServiceStandIn.ShippedSettings))
            {
                ScoreServiceStandIn.SetSettings(standIn.Settings);
                OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
                PlayedGame game = PlayedGame.Make();
                PlayOverlay o = game.overlay;
                game.TapJoin(0);
                Ball ball = game.session.balls[0];
                for (int frame = 0; frame < 120 && !ball.IsInPlay; frame++)
                    ScreensScene.Frames(1);
                game.session.SetBallsHeld(true);
                o.Tap(PlayScreen.PauseButtonObject);
                float paused = game.session.playTime;
                Assert.IsTrue(paused > 0.0f && paused < 2.0f, "played a moment: " + paused);
                ScreensScene.Frames(310, 0.1f);
                Assert.AreEqual("-P--", o.Groups());
                Assert.AreEqual(paused, game.session.playTime, "the pause counts nothing");
                Assert.AreEqual(0, PlayerPrefs.GetInt(earned, 0), "no achievement for a pause");

                o.Tap(PlayScreen.ResumeButtonObject);
                ScreensScene.Frames(310, 0.1f);
                Assert.IsTrue(game.session.playing, "the held ball kept the game going");
                Assert.AreEqual(1, PlayerPrefs.GetInt(earned, 0), "half a minute played earns it");

                game.session.SetBallsHeld(false);
                for (int frame = 0; frame < 600 && game.Count(GameEvents.GameOver) == 0; frame++)
                    ScreensScene.Frames(1);
                Assert.AreEqual(1, game.Count(GameEvents.GameOver));
                string report = null;
                ServiceStandIn.StepUntil(() => (report = standIn.Requests("/web/records/post").Find(
                                                    line => line.Contains("[\"kind\", \"" + GameSession.GameOverReportName + "\"]"))) != null);
                Assert.IsNotNull(report, "the game's report was sent");
                string v1 = "[\"v1\", \"";
                int at = report.IndexOf(v1) + v1.Length;
                float reported = float.Parse(report.Substring(at, report.IndexOf('"', at) - at), System.Globalization.CultureInfo.InvariantCulture);
                Assert.IsTrue(reported >= 31.0f && reported < 40.0f, "the played time, without the pause: " + report);
            }
        }

        // Restart from the pause menu starts a game with nobody in it: no
        // player's marker lit, both join buttons back, the tutorial at its
        // beginning (its first instruction, no lesson's pointer, only the
        // first player's join), not the lesson of a ball that is gone.
        [Test]
        public void ARestartStartsAGameWithNobodyInIt()
        {
            foreach (int mode in new[] { 0, 1 })
            {
                PlayedGame game = PlayedGame.Make(null, mode);
                PlayOverlay o = game.overlay;
                string label = mode == 0 ? "a game" : "the tutorial";
                AnimationTrigger trigger = null;
                GameObject pointer = null;
                if (mode == 1)
                {
                    GameObject instructions = new GameObject("Instructions");
                    pointer = new GameObject("Lessons");
                    pointer.transform.parent = instructions.transform;
                    trigger = instructions.AddComponent<AnimationTrigger>();
                    trigger.label = new GameObject("Instruction").AddComponent<TextLabel>();
                    trigger.animation = pointer.AddComponent<Animation>();
                    TutorialFlow.Begin();
                }
                game.TapJoin(0);
                if (mode == 0)
                    game.TapJoin(1);
                Ball first = game.session.balls[0];
                Ball second = game.session.balls[1];
                for (int frame = 0; frame < 600 && !(mode == 0 ? first.IsInPlay && second.IsInPlay : first.held); frame++)
                    ScreensScene.Frames(1);
                if (mode == 1)
                {
                    Assert.AreEqual(TutorialFlow.TutorialLesson1Text, trigger.label.text, label);
                    Assert.IsTrue(pointer.active, label + ": the lesson's pointer plays");
                }
                else
                    Assert.IsTrue(o.screen.playerOneMarker.enabled && o.screen.playerTwoMarker.enabled, label + ": both players in");
                o.Tap(PlayScreen.PauseButtonObject);
                ScreensScene.Frames(15);
                o.Tap(PlayScreen.RestartButtonObject);
                ScreensScene.Frames(15);
                Assert.AreEqual("H---", o.Groups(), label);
                Assert.IsFalse(o.screen.playerOneMarker.enabled || o.screen.playerTwoMarker.enabled, label + ": no player's marker");
                Assert.IsFalse(first.gameObject.active || second.gameObject.active, label + ": no ball");
                Assert.IsTrue(game.join[0].gameObject.active, label + ": player one may join");
                Assert.AreEqual(mode == 0, game.join[1].gameObject.active, label + ": player two may join a game, not the tutorial's start");
                if (mode == 1)
                {
                    Assert.AreEqual(0, TutorialFlow.Step);
                    Assert.AreEqual(TutorialFlow.TutorialIntroText, trigger.label.text, "the tutorial's first instruction");
                    Assert.IsFalse(pointer.active, "no lesson's pointer");
                    // And it runs again from there.
                    game.TapJoin(0);
                    for (int frame = 0; frame < 600 && !(first.IsInPlay && first.held); frame++)
                        ScreensScene.Frames(1);
                    Assert.AreEqual(TutorialFlow.TutorialLesson1Text, trigger.label.text);
                }
            }
        }

        [Test]
        public void AMissingObjectIsNamedOnceAndTheRestIsWired()
        {
            PlayOverlay o = PlayOverlay.Make(PlayScreen.LeaderboardButtonObject);
            Assert.AreEqual(new List<string> { "error " + PlayScreen.MissingObjectError + PlayScreen.LeaderboardButtonObject },
                            ScreensScene.Problems());
            o.Tap(PlayScreen.PauseButtonObject);
            ScreensScene.Frames(20);
            Assert.AreEqual("-P--", o.Groups());
        }
    }
}
