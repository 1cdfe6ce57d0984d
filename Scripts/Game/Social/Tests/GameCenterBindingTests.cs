using System;
using System.Collections.Generic;
using System.IO;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    public class GameCenterBindingTests
    {
        const string Settings = "{\"enabled\":true," +
            "\"localPlayer\":{\"playerId\":\"G:local\",\"alias\":\"Me\"}," +
            "\"players\":[{\"playerId\":\"G:ann\",\"alias\":\"Ann\",\"isFriend\":true,\"scores\":{\"hs\":500}}," +
            "{\"playerId\":\"G:bo\",\"alias\":\"Bo\",\"isFriend\":false,\"scores\":{\"hs\":300}}]," +
            "\"leaderboards\":{\"hs\":\"High scores\"}," +
            "\"achievements\":[{\"identifier\":\"first\",\"title\":\"First\",\"description\":\"Done\",\"unachievedDescription\":\"Do\"," +
            "\"hidden\":false,\"maximumPoints\":10}]}";

        static string NewStateFile()
        {
            return Scratch.PathOf("scoreboard-" + Guid.NewGuid().ToString("N") + ".json");
        }

        // A fresh service on the device, signed out, with calls recorded.
        static string Fresh(string settings = Settings, string version = "4.1")
        {
            EngineState.SetPlatform(8);
            string state = NewStateFile();
            StorePlugins.QuarnScoreboardConfigure(settings, version, state);
            StorePlugins.QuarnStorePluginsRecordCalls(true);
            return state;
        }

        static string[] TakeCalls()
        {
            string calls = StorePlugins.QuarnStorePluginsTakeCalls();
            return calls.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
        }

        static void End(string state)
        {
            StorePlugins.QuarnStorePluginsWaitForRequests(10.0);
            StorePlugins.QuarnStorePluginsRecordCalls(false);
            StorePlugins.QuarnScoreboardConfigure(null, "4.1", "");
            EngineState.SetPlatform(8);
            EngineState.PlayerFrame(0.02f);
            if (File.Exists(state))
                File.Delete(state);
        }

        [Test]
        public void EachOperationReachesItsEntryPointWithItsArguments()
        {
            string state = Fresh();
            GameCenterBinding.IsGameCenterAvailable();
            GameCenterBinding.AuthenticateLocalPlayer();
            GameCenterBinding.IsPlayerAuthenticated();
            GameCenterBinding.PlayerAlias();
            GameCenterBinding.PlayerIdentifier();
            GameCenterBinding.IsUnderage();
            GameCenterBinding.RetrieveFriends();
            GameCenterBinding.LoadPlayerData(new[] { "G:ann", "G:bo", "G:x" });
            GameCenterBinding.LoadPlayerData(new string[0]);
            GameCenterBinding.LoadPlayerData(new[] { "one", null, "" });
            GameCenterBinding.LoadLeaderboardCategoryTitles();
            GameCenterBinding.ReportScore(9000000000L, "hs");
            GameCenterBinding.ReportScore(-1L, null);
            GameCenterBinding.ShowLeaderboardWithTimeScope(LeaderboardTimeScope.AllTime);
            GameCenterBinding.ShowLeaderboardWithTimeScopeAndCategoryId(LeaderboardTimeScope.Today, "hs");
            GameCenterBinding.RetrieveScores(true, LeaderboardTimeScope.Week, 1, 25);
            GameCenterBinding.RetrieveScoresForCategory(false, LeaderboardTimeScope.AllTime, 3, 7, "h\u00e9\"s");
            GameCenterBinding.RetrieveScoresForPlayerId(null);
            GameCenterBinding.RetrieveScoresForPlayerIdAndCategory("G:ann", "");
            GameCenterBinding.ReportAchievement("first", 100.0f);
            GameCenterBinding.ReportAchievement("half", 50.5f);
            GameCenterBinding.GetAchievements();
            GameCenterBinding.ResetAchievements();
            GameCenterBinding.ShowAchievements();
            GameCenterBinding.RetrieveAchievementMetadata();
            Assert.AreEqual(new[]
            {
                "_gameCenterIsGameCenterAvailable()",
                "_gameCenterAuthenticateLocalPlayer()",
                "_gameCenterIsPlayerAuthenticated()",
                "_gameCenterPlayerAlias()",
                "_gameCenterPlayerIdentifier()",
                "_gameCenterIsUnderage()",
                "_gameCenterRetrieveFriends()",
                "_gameCenterLoadPlayerData(\"G:ann,G:bo,G:x\")",
                "_gameCenterLoadPlayerData(\"\")",
                "_gameCenterLoadPlayerData(\"one,,\")",
                "_gameCenterLoadLeaderboardCategoryTitles()",
                "_gameCenterReportScore(9000000000, \"hs\")",
                "_gameCenterReportScore(-1, null)",
                "_gameCenterShowLeaderboardWithTimeScope(2)",
                "_gameCenterShowLeaderboardWithTimeScopeAndCategoryId(0, \"hs\")",
                "_gameCenterRetrieveScores(1, 1, 1, 25)",
                "_gameCenterRetrieveScoresForCategory(0, 2, 3, 7, \"h\u00e9\\\"s\")",
                "_gameCenterRetrieveScoresForPlayerId(null)",
                "_gameCenterRetrieveScoresForPlayerIdAndCategory(\"G:ann\", \"\")",
                "_gameCenterReportAchievement(\"first\", 100)",
                "_gameCenterReportAchievement(\"half\", 50.5)",
                "_gameCenterGetAchievements()",
                "_gameCenterResetAchievements()",
                "_gameCenterShowAchievements()",
                "_gameCenterRetrieveAchievementMetadata()",
            }, TakeCalls());
            Assert.Throws<ArgumentNullException>(() => GameCenterBinding.LoadPlayerData(null));
            Assert.AreEqual(0, TakeCalls().Length, "nothing sent for a null array");
            End(state);
        }

        [Test]
        public void OffTheDeviceTheDefaultsAndNoCall()
        {
            string state = Fresh();
            StorePlugins.QuarnScoreboardSignIn(true);
            StorePlugins.Deliver();
            TakeCalls();
            foreach (int platform in new[] { 0, 7, 11 })
            {
                EngineState.SetPlatform(platform);
                Assert.IsFalse(GameCenterBinding.IsGameCenterAvailable());
                Assert.IsFalse(GameCenterBinding.IsPlayerAuthenticated());
                Assert.IsFalse(GameCenterBinding.IsUnderage());
                Assert.AreEqual("", GameCenterBinding.PlayerAlias());
                Assert.AreEqual("", GameCenterBinding.PlayerIdentifier());
                GameCenterBinding.AuthenticateLocalPlayer();
                GameCenterBinding.LoadPlayerData(null);
                GameCenterBinding.ReportScore(1, "hs");
                GameCenterBinding.ShowAchievements();
                GameCenterBinding.RetrieveScores(false, LeaderboardTimeScope.AllTime, 1, 10);
                Assert.AreEqual(0, TakeCalls().Length, "no entry point is called on platform " + platform);
                Assert.AreEqual(0, StorePlugins.QuarnStorePluginsRequestsInFlight());
            }
            EngineState.SetPlatform(8);
            Assert.AreEqual("Me", GameCenterBinding.PlayerAlias());
            End(state);
        }

        [Test]
        public void Availability()
        {
            var cases = new object[]
            {
                // enabled, system version, available
                true, "4.1", true,
                true, "4.0", false,
                true, "3.2", false,
                true, "4.10", true,
                true, "5", true,
                true, "10.0", true,
                true, "4", false,
                false, "4.1", false,
            };
            StorePlugins.NewReceiver();
            var events = new List<string>();
            GameCenterHandler authenticated = () => events.Add("authenticated");
            GameCenterManager.OnPlayerDidAuthenticate += authenticated;
            for (int i = 0; i < cases.Length; i += 3)
            {
                string settings = Settings.Replace("\"enabled\":true", "\"enabled\":" + ((bool)cases[i] ? "true" : "false"));
                string state = Fresh(settings, (string)cases[i + 1]);
                bool available = (bool)cases[i + 2];
                string name = cases[i] + " " + cases[i + 1];
                Assert.AreEqual(available, GameCenterBinding.IsGameCenterAvailable(), name);
                events.Clear();
                GameCenterBinding.AuthenticateLocalPlayer();
                GameCenterBinding.GetAchievements();
                StorePlugins.Deliver();
                Assert.AreEqual(available ? 1 : 0, events.Count, name + ": answered only when available");
                Assert.AreEqual(available, GameCenterBinding.IsPlayerAuthenticated(), name);
                End(state);
            }
            GameCenterManager.OnPlayerDidAuthenticate -= authenticated;
            EngineState.DestroyAllGameObjects();
        }

        [Test]
        public void NullAliasAndEmptyAlias()
        {
            string state = Fresh(Settings.Replace("\"alias\":\"Me\"", "\"alias\":null"));
            Assert.IsNull(GameCenterBinding.PlayerAlias(), "signed out: no alias");
            StorePlugins.QuarnScoreboardSignIn(true);
            StorePlugins.Deliver();
            Assert.IsNull(GameCenterBinding.PlayerAlias(), "a player without an alias");
            Assert.AreEqual("G:local", GameCenterBinding.PlayerIdentifier());
            End(state);
            state = Fresh(Settings.Replace("\"alias\":\"Me\"", "\"alias\":\"\""));
            StorePlugins.QuarnScoreboardSignIn(true);
            StorePlugins.Deliver();
            Assert.AreEqual("", GameCenterBinding.PlayerAlias());
            End(state);
        }

        // Authentication, a score and an achievement, and the answers' records
        // with every field filled; then the same state after a restart.
        [Test]
        public void TheServiceAnswersAndKeepsItsStateAcrossARestart()
        {
            StorePlugins.NewReceiver();
            var log = new List<string>();
            List<GameCenterScore> scores = null;
            List<GameCenterAchievement> achievements = null;
            List<GameCenterAchievementMetadata> metadata = null;
            List<GameCenterPlayer> friends = null;
            GameCenterHandler authenticated = () => log.Add("authenticated");
            GameCenterHandler loggedOut = () => log.Add("logged out");
            GameCenterStringHandler scored = category => log.Add("scored " + category);
            GameCenterStringHandler achieved = id => log.Add("achieved " + id);
            GameCenterScoresHandler scoresLoaded = list => scores = list;
            GameCenterAchievementsHandler achievementsLoaded = list => achievements = list;
            GameCenterAchievementMetadataHandler metadataLoaded = list => metadata = list;
            GameCenterPlayersHandler friendsLoaded = list => friends = list;
            GameCenterManager.OnPlayerDidAuthenticate += authenticated;
            GameCenterManager.OnPlayerDidLogOut += loggedOut;
            GameCenterManager.OnReportScoreDidFinish += scored;
            GameCenterManager.OnReportAchievementDidFinish += achieved;
            GameCenterManager.OnRetrieveScoresForPlayerIdDidLoad += scoresLoaded;
            GameCenterManager.OnAchievementsDidLoad += achievementsLoaded;
            GameCenterManager.OnAchievementMetadataDidLoad += metadataLoaded;
            GameCenterManager.OnLoadPlayerDataDidLoad += friendsLoaded;
            string state = Fresh();
            try
            {
                Assert.IsFalse(GameCenterBinding.IsPlayerAuthenticated());
                GameCenterBinding.RetrieveFriends();
                Assert.AreEqual(0, StorePlugins.QuarnStorePluginsRequestsInFlight(), "no friend request while signed out");
                GameCenterBinding.AuthenticateLocalPlayer();
                StorePlugins.Deliver();
                Assert.IsTrue(GameCenterBinding.IsPlayerAuthenticated());
                Assert.AreEqual(0, achievements.Count, "the achievements load after authentication");

                GameCenterBinding.ReportScore(400, "hs");
                GameCenterBinding.ReportAchievement("first", 100.0f);
                GameCenterBinding.RetrieveFriends();
                GameCenterBinding.RetrieveAchievementMetadata();
                StorePlugins.Deliver();
                GameCenterBinding.RetrieveScoresForPlayerIdAndCategory("G:local", "hs");
                GameCenterBinding.GetAchievements();
                StorePlugins.Deliver();
                Assert.AreEqual(new[] { "authenticated", "scored hs", "achieved first" }, log.ToArray());

                Assert.AreEqual(1, scores.Count);
                GameCenterScore score = scores[0];
                Assert.AreEqual("hs", score.category);
                Assert.AreEqual("400", score.formattedValue);
                Assert.AreEqual(400, score.value);
                Assert.AreEqual("G:local", score.playerId);
                Assert.AreEqual(2, score.rank, "behind Ann's 500");
                Assert.IsFalse(score.isFriend);
                Assert.AreEqual("Me", score.alias, "every score report names the alias");
                Assert.IsTrue((DateTime.UtcNow - score.date).TotalMinutes < 5, "reported now: " + score.date);

                Assert.AreEqual(1, achievements.Count);
                Assert.AreEqual("first", achievements[0].identifier);
                Assert.IsTrue(achievements[0].completed);
                Assert.AreEqual(100.0f, achievements[0].percentComplete);
                Assert.IsFalse(achievements[0].hidden);

                Assert.AreEqual(1, metadata.Count);
                Assert.AreEqual("Done", metadata[0].description);
                Assert.AreEqual("Do", metadata[0].unachievedDescription);
                Assert.AreEqual(10, metadata[0].maximumPoints);
                Assert.AreEqual("First", metadata[0].title);

                Assert.AreEqual(1, friends.Count);
                Assert.AreEqual("G:ann", friends[0].playerId);
                Assert.AreEqual("Ann", friends[0].alias);
                Assert.IsTrue(friends[0].isFriend);

                // A restart reads the state file again.
                StorePlugins.QuarnScoreboardConfigure(Settings, "4.1", state);
                Assert.IsTrue(GameCenterBinding.IsPlayerAuthenticated(), "still signed in");
                scores = null;
                GameCenterBinding.RetrieveScoresForPlayerId("G:local");
                GameCenterBinding.GetAchievements();
                StorePlugins.Deliver();
                Assert.AreEqual(400, scores[0].value);
                Assert.AreEqual("first", achievements[0].identifier);

                StorePlugins.QuarnScoreboardSignIn(false);
                StorePlugins.Deliver();
                Assert.AreEqual("logged out", log[log.Count - 1]);
                StorePlugins.QuarnScoreboardConfigure(Settings, "4.1", state);
                Assert.IsFalse(GameCenterBinding.IsPlayerAuthenticated(), "the sign-out is kept too");
            }
            finally
            {
                GameCenterManager.OnPlayerDidAuthenticate -= authenticated;
                GameCenterManager.OnPlayerDidLogOut -= loggedOut;
                GameCenterManager.OnReportScoreDidFinish -= scored;
                GameCenterManager.OnReportAchievementDidFinish -= achieved;
                GameCenterManager.OnRetrieveScoresForPlayerIdDidLoad -= scoresLoaded;
                GameCenterManager.OnAchievementsDidLoad -= achievementsLoaded;
                GameCenterManager.OnAchievementMetadataDidLoad -= metadataLoaded;
                GameCenterManager.OnLoadPlayerDataDidLoad -= friendsLoaded;
                End(state);
            }
        }

        [Test]
        public void TheFailureSwitchAnswersFailures()
        {
            StorePlugins.NewReceiver();
            var log = new List<string>();
            GameCenterErrorHandler authFailed = e => log.Add("authentication failed");
            GameCenterErrorHandler scoreFailed = category => log.Add("score failed " + category);
            GameCenterStringHandler retrieveFailed = e => log.Add("retrieve failed");
            GameCenterScoresHandler retrieved = list => log.Add("retrieved " + list.Count);
            GameCenterErrorHandler achievementFailed = e => log.Add("achievement failed");
            GameCenterManager.OnPlayerAuthenticationFailed += authFailed;
            GameCenterManager.OnReportScoreDidFail += scoreFailed;
            GameCenterManager.OnRetrieveScoresDidFail += retrieveFailed;
            GameCenterManager.OnRetrieveScoresDidLoad += retrieved;
            GameCenterManager.OnReportAchievementDidFail += achievementFailed;
            string state = Fresh();
            try
            {
                GameCenterBinding.ReportScore(1, "hs");
                StorePlugins.Deliver();
                GameCenterBinding.AuthenticateLocalPlayer();
                StorePlugins.Deliver();
                GameCenterBinding.RetrieveScores(false, LeaderboardTimeScope.AllTime, 1, 10);
                StorePlugins.Deliver();
                StorePlugins.QuarnScoreboardSetFailing(true);
                GameCenterBinding.AuthenticateLocalPlayer();
                GameCenterBinding.ReportScore(2, "hs");
                GameCenterBinding.RetrieveScores(false, LeaderboardTimeScope.AllTime, 1, 10);
                GameCenterBinding.ReportAchievement("first", 100.0f);
                StorePlugins.Deliver();
                Assert.AreEqual(new[]
                {
                    "score failed hs",
                    "retrieved 2",
                    "authentication failed", "score failed hs", "retrieve failed", "retrieved 0", "achievement failed",
                }, log.ToArray());
            }
            finally
            {
                GameCenterManager.OnPlayerAuthenticationFailed -= authFailed;
                GameCenterManager.OnReportScoreDidFail -= scoreFailed;
                GameCenterManager.OnRetrieveScoresDidFail -= retrieveFailed;
                GameCenterManager.OnRetrieveScoresDidLoad -= retrieved;
                GameCenterManager.OnReportAchievementDidFail -= achievementFailed;
                StorePlugins.QuarnScoreboardSetFailing(false);
                End(state);
            }
        }

        // The screens stay up until closed (the player paused meanwhile, which
        // the plug-ins' own tests check) and show their rows in the log.
        [Test]
        public void ScreensStayUpUntilClosedAndLogTheirRows()
        {
            string state = Fresh();
            StorePlugins.QuarnStorePluginsScreensCloseAtOnce(false);
            try
            {
                EngineState.TakeLog();
                GameCenterBinding.ShowLeaderboardWithTimeScope(LeaderboardTimeScope.AllTime);
                Assert.IsTrue(StorePlugins.QuarnStorePluginsIsScreenShown());
                Assert.IsTrue(StorePlugins.QuarnStorePluginsCloseScreen());
                Assert.IsFalse(StorePlugins.QuarnStorePluginsIsScreenShown());
                GameCenterBinding.ShowAchievements();
                Assert.IsTrue(StorePlugins.QuarnStorePluginsIsScreenShown());
                Assert.IsTrue(StorePlugins.QuarnStorePluginsCloseScreen());
                Assert.IsFalse(StorePlugins.QuarnStorePluginsCloseScreen(), "nothing left to close");
                string[] logged = EngineState.TakeLog();
                Assert.IsTrue(Array.Exists(logged, line => line.Contains("Scoreboard leaderboard \"High scores\" (all time)")), string.Join(" | ", logged));
                // A row's cells: rank, player and score; title, achieved or not and progress.
                Assert.IsTrue(Array.Exists(logged, line => line.Contains("  1  Ann  500")), string.Join(" | ", logged));
                Assert.IsTrue(Array.Exists(logged, line => line.Contains("  First  No  0%")), string.Join(" | ", logged));
            }
            finally
            {
                StorePlugins.QuarnStorePluginsScreensCloseAtOnce(true);
                StorePlugins.QuarnStorePluginsCloseScreen();
                End(state);
            }
        }

        [Test]
        public void ServiceSettingsAreReadableFromScripts()
        {
            // Test hosts have no Services.json beside them: nothing is set.
            Assert.IsNull(StorePlugins.QuarnServiceSetting("scoreboard.enabled"));
            Assert.AreEqual("{}", StorePlugins.QuarnServiceSetting(""));
            Assert.IsNull(ServiceSettings.Get("scoreboard.enabled"));
        }
    }
}
