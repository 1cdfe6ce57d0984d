using System;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    // A friends service whose platform the test drives: logins end when the
    // test says, user lists are what the test gives.
    public class ScriptedFacebookService : FacebookService
    {
        public bool loggedIn;
        public readonly List<string> calls = new List<string>();
        public List<string[]> nextUsers = new List<string[]>();
        public LoginCallback pendingFetch;
        public Dictionary<string, string> lastParameters;

        public override bool IsLoggedIn() { return loggedIn; }
        public override void Init(string applicationId) { calls.Add("Init " + applicationId); }

        protected override void PlatformLogin(bool silent)
        {
            calls.Add(silent ? "PlatformLogin silent" : "PlatformLogin");
        }

        protected override void PlatformLogout()
        {
            calls.Add("PlatformLogout");
            loggedIn = false;
            OnLoginResult(false);
        }

        public override void GraphRequest(string path, string method, Dictionary<string, string> parameters)
        {
            calls.Add("GraphRequest " + path + " " + method);
            lastParameters = parameters;
        }

        protected override void FetchUserData(LoginCallback done)
        {
            calls.Add("FetchUserData");
            pendingFetch = done;
        }

        // The platform's login ended.
        public void EndLogin(bool success)
        {
            loggedIn = success;
            OnLoginResult(success);
        }

        // The user data arrived: the rows given (id, name, picture, current).
        public void EndFetch()
        {
            ClearUsers();
            foreach (string[] row in nextUsers)
                AddUser(row[3] == "yes", row[0], row[1], row[2]);
            LoginCallback done = pendingFetch;
            pendingFetch = null;
            if (done != null)
                done();
        }

        public void Parse(string text) { ParseUserRows(text, false); }
    }

    public class FacebookServiceTests
    {
        static readonly List<string> BusEvents = new List<string>();
        static GameEventHandler s_BusListener = (name, data) => BusEvents.Add(name);

        static ScriptedFacebookService Fresh()
        {
            EngineState.DestroyAllGameObjects();
            EngineState.SetEditor(false);
            EngineState.SetPlatform(8);
            PlayerPrefs.SetInt(FacebookService.FacebookLoginFlagKey, 0);
            var service = new GameObject("Scripted").AddComponent<ScriptedFacebookService>();
            EventDispatcher.Instance.RemoveListener(GameEvents.FacebookUserLoaded, s_BusListener);
            EventDispatcher.Instance.RemoveListener(GameEvents.FacebookLoggedOut, s_BusListener);
            EventDispatcher.Instance.AddListener(GameEvents.FacebookUserLoaded, s_BusListener);
            EventDispatcher.Instance.AddListener(GameEvents.FacebookLoggedOut, s_BusListener);
            BusEvents.Clear();
            EngineState.TakeLog();
            return service;
        }

        static readonly string[] Me = { "1", "Me", "p1", "yes" };
        static readonly string[] Ann = { "2", "Ann", "p2", "no" };

        [Test]
        public void EveryLoginStepRunsExactlyOnce()
        {
            // name, then what happens after Login(first).
            var cases = new List<KeyValuePair<string, Action<ScriptedFacebookService, LoginCallback>>>
            {
                new KeyValuePair<string, Action<ScriptedFacebookService, LoginCallback>>("success", (s, second) =>
                {
                    s.nextUsers = new List<string[]> { Me, Ann };
                    s.EndLogin(true);
                    s.EndFetch();
                }),
                new KeyValuePair<string, Action<ScriptedFacebookService, LoginCallback>>("failure", (s, second) => s.EndLogin(false)),
                new KeyValuePair<string, Action<ScriptedFacebookService, LoginCallback>>("empty user list", (s, second) =>
                {
                    s.EndLogin(true);
                    s.EndFetch();
                }),
                new KeyValuePair<string, Action<ScriptedFacebookService, LoginCallback>>("logout mid-login", (s, second) =>
                {
                    s.EndLogin(true);
                    s.Logout();
                    s.EndFetch();
                }),
                new KeyValuePair<string, Action<ScriptedFacebookService, LoginCallback>>("two overlapping logins", (s, second) =>
                {
                    s.Login(second);
                    s.nextUsers = new List<string[]> { Me };
                    s.EndLogin(true);
                    s.EndFetch();
                }),
            };
            // Runs of the first step, of the second, the flag, the bus events.
            string[] expected =
            {
                "1 0 1 " + GameEvents.FacebookUserLoaded,
                "1 0 0 ",
                "1 0 0 ",
                "1 0 0 " + GameEvents.FacebookLoggedOut,
                "1 1 1 " + GameEvents.FacebookUserLoaded,
            };
            for (int i = 0; i < cases.Count; i++)
            {
                ScriptedFacebookService service = Fresh();
                int first = 0;
                int second = 0;
                service.Login(() => first++);
                cases[i].Value(service, () => second++);
                string outcome = first + " " + second + " " + PlayerPrefs.GetInt(FacebookService.FacebookLoginFlagKey, -1) + " " +
                                 string.Join(",", BusEvents.ToArray());
                Assert.AreEqual(expected[i], outcome, cases[i].Key);
            }
        }

        [Test]
        public void AnEmptyUserListEndsThePlatformLogin()
        {
            ScriptedFacebookService service = Fresh();
            service.Login(null);
            service.EndLogin(true);
            service.EndFetch();
            Assert.AreEqual(new[] { "PlatformLogin", "FetchUserData", "PlatformLogout" }, service.calls.ToArray());
            Assert.IsFalse(service.IsLoggedIn());
        }

        [Test]
        public void LoginIfNeededWhileConnectedRunsTheStepAndSendsNothing()
        {
            ScriptedFacebookService service = Fresh();
            service.nextUsers = new List<string[]> { Me, Ann };
            service.Login(null);
            service.EndLogin(true);
            service.EndFetch();
            service.calls.Clear();
            int runs = 0;
            service.LoginIfNeeded(() => runs++);
            Assert.AreEqual(1, runs);
            Assert.AreEqual(0, service.calls.Count);

            service.Logout();
            service.calls.Clear();
            service.LoginIfNeeded(() => runs++);
            Assert.AreEqual(new[] { "PlatformLogin silent" }, service.calls.ToArray());
            Assert.AreEqual(1, runs, "waits for the login");
        }

        [Test]
        public void RestoreLoginLogsInSilentlyOnlyAfterALoggedInRun()
        {
            ScriptedFacebookService service = Fresh();
            service.RestoreLogin();
            Assert.AreEqual(0, service.calls.Count);
            PlayerPrefs.SetInt(FacebookService.FacebookLoginFlagKey, 1);
            service.RestoreLogin();
            Assert.AreEqual(new[] { "PlatformLogin silent" }, service.calls.ToArray());
        }

        [Test]
        public void UserQueriesFollowTheLogin()
        {
            ScriptedFacebookService service = Fresh();
            Assert.AreEqual(0, service.GetUsers().Length);
            Assert.IsNotNull(service.GetUsers());
            Assert.AreEqual("", service.JoinUserIds());
            Assert.AreEqual("", service.CurrentUserId());
            service.nextUsers = new List<string[]> { Ann, Me, new[] { "3", "Bo", "p3", "no" } };
            service.Login(null);
            service.EndLogin(true);
            Assert.IsTrue(service.NeedsUserData());
            service.EndFetch();
            Assert.IsTrue(service.IsConnected());
            Assert.AreEqual("2,1,3", service.JoinUserIds());
            Assert.AreEqual("1", service.CurrentUserId());
            Assert.AreEqual(3, service.GetUsers().Length);
            Assert.IsTrue(service.GetUsers()[1].isCurrentUser);

            service.Logout();
            Assert.AreEqual(0, service.GetUsers().Length);
            Assert.AreEqual(0, PlayerPrefs.GetInt(FacebookService.FacebookLoginFlagKey, -1));
            Assert.AreEqual(new[] { GameEvents.FacebookUserLoaded, GameEvents.FacebookLoggedOut }, BusEvents.ToArray());
        }

        [Test]
        public void PostSendsTheGivenValuesToTheFeed()
        {
            string[,] cases =
            {
                // a5, a6, a7 ("null" for nothing), then the keys sent
                { "", "null", "", "message,link,name" },
                { "", "null", "d", "description,message,link,name" },
                { "pic", "cap", "null", "caption,message,link,name,picture" },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                ScriptedFacebookService service = Fresh();
                Func<string, string> value = text => text == "null" ? null : text;
                service.Post(FacebookService.FacebookPostArg1, "Quarn", "hello", "https://q.example/", value(cases[i, 0]), value(cases[i, 1]), value(cases[i, 2]));
                Assert.AreEqual(new[] { "GraphRequest me/feed POST" }, service.calls.ToArray());
                var keys = new List<string>(service.lastParameters.Keys);
                keys.Sort(string.CompareOrdinal);
                var expected = new List<string>(cases[i, 3].Split(','));
                expected.Sort(string.CompareOrdinal);
                Assert.AreEqual(string.Join(",", expected.ToArray()), string.Join(",", keys.ToArray()), "case " + i);
                Assert.AreEqual("Quarn", service.lastParameters[FacebookService.FacebookNameKey]);
            }
        }

        [Test]
        public void UserRowsNameTheCurrentUserByTheirOwnIdentifier()
        {
            ScriptedFacebookService service = Fresh();
            service.loggedIn = true;
            service.Parse("[{\"uid\":\"5\",\"me\":\"9\",\"name\":\"Five\",\"pic_square\":\"p5\"}," +
                          "{\"name\":\"Nobody\"}," +
                          "3," +
                          "{\"uid\":9,\"me\":9,\"name\":\"Nine\"}," +
                          "{\"uid\":123456789012345678,\"me\":\"x\"}," +
                          "{\"uid\":\"9\",\"me\":\"9\",\"name\":\"Again\"}]");
            FacebookUser[] users = service.GetUsers();
            Assert.AreEqual(5, users.Length, "the number is skipped");
            Assert.AreEqual("5|Five|p5|False", users[0].id + "|" + users[0].name + "|" + users[0].picture + "|" + users[0].isCurrentUser);
            Assert.AreEqual("|Nobody||False", users[1].id + "|" + users[1].name + "|" + users[1].picture + "|" + users[1].isCurrentUser);
            Assert.AreEqual("9|True", users[2].id + "|" + users[2].isCurrentUser);
            Assert.AreEqual("1.23456789012346E+17", users[3].id);
            Assert.AreEqual("9|False", users[4].id + "|" + users[4].isCurrentUser, "a second current user is an ordinary one");
            Assert.AreEqual("9", service.CurrentUserId());
            string log = string.Join("\n", EngineState.TakeLog());
            Assert.IsTrue(log.Contains("error") && log.Contains("second current user"), log);

            ScriptedFacebookService other = Fresh();
            other.loggedIn = true;
            other.Parse("{\"data\":[]}");
            Assert.AreEqual(0, other.GetUsers().Length);
            Assert.IsTrue(string.Join("\n", EngineState.TakeLog()).Contains("not a list"));
        }

        [Test]
        public void TheEditorServiceFillsTenUsersASecondAfterLogin()
        {
            EngineState.DestroyAllGameObjects();
            EngineState.SetEditor(true);
            try
            {
                FacebookService service = FacebookService.Instance;
                Assert.IsTrue(service is FacebookEditorService);
                Assert.AreEqual(FacebookService.FacebookEditorObjectName, service.gameObject.name);
                int runs = 0;
                service.Login(() => runs++);
                Assert.IsTrue(service.IsLoggedIn());
                EngineState.PlayerFrame(0.5f);
                Assert.AreEqual(0, service.GetUsers().Length);
                for (int i = 0; i < 4 && runs == 0; i++)
                    EngineState.PlayerFrame(0.4f);
                Assert.AreEqual(1, runs);
                FacebookUser[] users = service.GetUsers();
                Assert.AreEqual(10, users.Length);
                Assert.AreEqual(users[1].id, service.CurrentUserId());
                Assert.IsFalse(users[0].isCurrentUser);
                Assert.AreSame(service, FacebookService.Instance);
            }
            finally
            {
                EngineState.SetEditor(false);
                EngineState.DestroyAllGameObjects();
            }
        }

        // The friends score provider asks only a service that is there: one
        // made after the provider was enabled, or connected before it, must
        // still be followed.
        [Test]
        public void TheFriendsProviderFollowsAServiceMadeBeforeOrAfterIt()
        {
            // A service made before the provider is enabled, connected then,
            // connected afterwards (made then if not yet there); then the
            // best score (77 known), the player name, whether a download of
            // the player's score started, whether any service exists.
            object[,] cases =
            {
                { false, false, false, 0, FacebookHighscoreProvider.FacebookDefaultPlayerName, false, false },
                { true, false, false, 0, FacebookHighscoreProvider.FacebookDefaultPlayerName, false, true },
                { true, true, false, 77, "Me", true, true },
                { true, false, true, 77, "Me", true, true },
                { false, false, true, 77, "Me", true, true },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                EngineState.DestroyAllGameObjects();
                EngineState.SetEditor(false);
                EngineState.SetPlatform(8);
                PlayerPrefs.SetInt(FacebookService.FacebookLoginFlagKey, 0);
                ScriptedFacebookService service = (bool)cases[i, 0] ? new GameObject("Scripted").AddComponent<ScriptedFacebookService>() : null;
                if ((bool)cases[i, 1])
                    Connect(service);
                var provider = new FacebookHighscoreProvider();
                provider.bestScore = 77;
                provider.Enable();
                if ((bool)cases[i, 2])
                    Connect(service ?? new GameObject("Scripted").AddComponent<ScriptedFacebookService>());
                string outcome = provider.GetBestScore() + " " + provider.GetPlayerName() + " " +
                                 (GameObject.Find(FacebookHighscoreProvider.FacebookScoreHostName) != null) + " " + (FacebookService.Existing != null);
                Assert.AreEqual(cases[i, 3] + " " + cases[i, 4] + " " + cases[i, 5] + " " + cases[i, 6], outcome, "case " + i);
            }
            EngineState.DestroyAllGameObjects();
            EngineState.TakeLog();
        }

        // The score manager enables its providers as it wakes, each time it
        // is enabled again, and after it was disabled: a login still starts
        // one download of the player's score, not one per enable.
        [Test]
        public void ALoginStartsOneDownloadHoweverOftenTheProviderWasEnabled()
        {
            foreach (int enables in new[] { 1, 2, 3 })
            {
                EngineState.DestroyAllGameObjects();
                EngineState.SetEditor(false);
                EngineState.SetPlatform(8);
                PlayerPrefs.SetInt(FacebookService.FacebookLoginFlagKey, 0);
                ScriptedFacebookService service = new GameObject("Scripted").AddComponent<ScriptedFacebookService>();
                var provider = new FacebookHighscoreProvider();
                for (int i = 0; i < enables; i++)
                {
                    if (i == 2)
                        provider.Disable();
                    provider.Enable();
                }
                Connect(service);
                int downloads = 0;
                foreach (QuarnEngine.Object host in QuarnEngine.Object.FindObjectsOfType(typeof(CoroutineHost)))
                    downloads += ((CoroutineHost)host).name == FacebookHighscoreProvider.FacebookScoreHostName ? 1 : 0;
                Assert.AreEqual(1, downloads, enables + " enables");
            }
            EngineState.DestroyAllGameObjects();
            EngineState.TakeLog();
        }

        static void Connect(ScriptedFacebookService service)
        {
            service.nextUsers = new List<string[]> { Me, Ann };
            service.Login(null);
            service.EndLogin(true);
            service.EndFetch();
        }
    }
}
