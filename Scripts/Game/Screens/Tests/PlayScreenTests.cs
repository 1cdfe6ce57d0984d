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

    // The play level's overlay as the scene holds it: the four group roots
    // with a Hideable panel each, every named object, the buttons in a row
    // under a pixel camera, and a fader.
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

        // As the scene holds them: only the HUD's panel starts shown.
        static GameObject Root(string name)
        {
            GameObject root = Make(name, null, Vector3.zero);
            Hideable panel = Make(name + " Panel", root.transform, new Vector3(0, 0, 0)).AddComponent<Hideable>();
            panel.hiddenOffset = new Vector3(0, -400, 0);
            panel.startHidden = name != "Hud";
            return root;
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
            o.hud = Root("Hud");
            o.pause = Root("Pause");
            o.result = Root("Result");
            o.tutorial = Root("Tutorial");
            List<string> names = new List<string>();
            for (int i = 0; i < kButtons.Length; i++)
            {
                if (kButtons[i] == without)
                    continue;
                Vector2 place = new Vector2(30 + 40 * (i % 6), 100 + 50 * (i / 6));
                o.buttonPlaces[kButtons[i]] = place;
                InputButton b = Make(kButtons[i], cam.transform, place).AddComponent<InputButton>();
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
    // two balls (player one's keys S and W, player two's K and I) and the two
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
        // anything asks for them.
        public static PlayedGame Make(System.Action services = null)
        {
            PlayedGame g = new PlayedGame();
            g.overlay = PlayOverlay.Make();
            if (services != null)
                services();
            EngineState.SetFixedTimestep(Step);
            KeyInput.KeysEnabled = true;
            GameSession.Instance = null;
            GameSession.playMode = 0;
            foreach (string name in new[] { GameEvents.FirstPlayerJoined, GameEvents.SecondPlayerJoined, GameEvents.BallSpawned,
                                             GameEvents.BallBounced, GameEvents.BallLost, GameEvents.GameOver })
                EventDispatcher.Instance.AddListener(name, g.Hear);
            new GameObject("Swipes").AddComponent<InputSwipe>();
            Ball first = MakeBall(PlayScreen.PlayerOneBallName, -1, KeyCode.S, KeyCode.W);
            Ball second = MakeBall("SecondBall", 1, KeyCode.K, KeyCode.I);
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

        static Ball MakeBall(string name, int side, KeyCode down, KeyCode up)
        {
            GameObject go = new GameObject(name);
            go.SetActiveWithChildren(false);
            Ball ball = go.AddComponent<Ball>();
            ball.side = side;
            ball.downKey = down;
            ball.upKey = up;
            ball.leftKey = KeyCode.None;
            ball.rightKey = KeyCode.None;
            ball.upLeftKey = KeyCode.None;
            ball.upRightKey = KeyCode.None;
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

        // A key goes down for one frame.
        public void Key(KeyCode key)
        {
            EngineState.SetKey((int)key, true);
            ScreensScene.Frames(1);
            EngineState.SetKey((int)key, false);
        }

        // Player one joins by the join button and pushes low at each of the
        // first `bounces` landings (a bounce scores 5); then nobody pushes,
        // and the game ends. Stops at the game over, the result panel not yet up.
        public void PlayOnePlayer(int bounces)
        {
            TapJoin(0);
            int pushed = 0;
            for (int frame = 0; frame < 60 * 40 && !events.Contains(GameEvents.GameOver); frame++)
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
            Assert.IsTrue(events.Contains(GameEvents.GameOver), "the game ended: " + string.Join(", ", events.ToArray()));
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
