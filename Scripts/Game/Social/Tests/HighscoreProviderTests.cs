using System;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    public class HighscoreProviderTests
    {
        // A provider that knows a fixed best score.
        class FixedScoreProvider : IHighscoreProvider
        {
            readonly int m_Best;
            readonly string m_Name;

            public FixedScoreProvider(string name, int best)
            {
                m_Name = name;
                m_Best = best;
            }

            public int GetBestScore() { return m_Best; }
            public string GetPlayerName() { return m_Name + " player"; }
            public string GetProviderName() { return m_Name; }
            public void SubmitScore(int score) { }
            public void Enable() { }
            public void Disable() { }
        }

        [Test]
        public void TheBestProviderIsTheFirstWithTheHighestScoreAboveZero()
        {
            // Friends, scoreboard, local scores; best score, provider.
            object[,] cases =
            {
                { 0, 0, 0, 0, HighscoreManager.NoProviderName },
                { 150, 150, 120, 150, "friends" },
                { 10, 150, 150, 150, "gc" },
                { -5, 0, 7, 7, "local" },
                { -5, -9, 0, 0, HighscoreManager.NoProviderName },
            };
            EngineState.DestroyAllGameObjects();
            HighscoreManager manager = new GameObject("Scores").AddComponent<HighscoreManager>();
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                manager.providers = new List<IHighscoreProvider>
                {
                    new FixedScoreProvider("friends", (int)cases[i, 0]),
                    new FixedScoreProvider("gc", (int)cases[i, 1]),
                    new FixedScoreProvider("local", (int)cases[i, 2]),
                };
                string expected = (string)cases[i, 4];
                Assert.AreEqual((int)cases[i, 3], manager.GetBestScore(), "best score, case " + i);
                Assert.AreEqual(expected, manager.GetBestProviderName(), "provider, case " + i);
                Assert.AreEqual(expected == HighscoreManager.NoProviderName ? expected : expected + " player",
                                manager.GetBestPlayerName(), "player, case " + i);
            }
            EngineState.DestroyAllGameObjects();
        }

        [Test]
        public void ASecondManagerRemovesItself()
        {
            EngineState.DestroyAllGameObjects();
            HighscoreManager first = new GameObject("Scores").AddComponent<HighscoreManager>();
            GameObject second = new GameObject("More scores");
            Assert.IsTrue(second.AddComponent<HighscoreManager>() == null, "the add answers null");
            Assert.IsTrue(second == null, "the second manager's object is gone at once");
            Assert.IsTrue(HighscoreManager.Instance == first);
            Assert.AreEqual(new[] { Literals.FacebookProviderName, Literals.GameCenterProviderName, Literals.LocalProviderName },
                            first.providers.ConvertAll(p => p.GetProviderName()).ToArray());
            EngineState.DestroyAllGameObjects();
        }

        [Test]
        public void TheLocalBestOnlyRises()
        {
            PlayerPrefs.SetInt(LocalHighscoreProvider.LocalBestScoreKey, 0);
            var local = new LocalHighscoreProvider();
            int[,] steps = { { 40, 40 }, { 30, 40 }, { 41, 41 }, { -3, 41 } };
            for (int i = 0; i < steps.GetLength(0); i++)
            {
                local.SubmitScore(steps[i, 0]);
                Assert.AreEqual(steps[i, 1], local.GetBestScore(), "after " + steps[i, 0]);
            }
            PlayerPrefs.SetInt(LocalHighscoreProvider.LocalBestScoreKey, 0);
        }

        [Test]
        public void TheDisplayRewritesItsLabelOnlyWhenTheBestChanges()
        {
            EngineState.DestroyAllGameObjects();
            HighscoreManager manager = new GameObject("Scores").AddComponent<HighscoreManager>();
            manager.providers = new List<IHighscoreProvider> { new FixedScoreProvider("friends", 0) };
            GameObject panel = new GameObject("Panel");
            GameObject score = new GameObject(HighscoreDisplay.FriendRowScoreName);
            score.transform.parent = panel.transform;
            TextLabel label = score.AddComponent<TextLabel>();
            panel.AddComponent<HighscoreDisplay>();
            EngineState.PlayerFrame(0.02f);
            Assert.AreEqual("0", label.text);
            label.text = "kept";
            EngineState.PlayerFrame(0.02f);
            Assert.AreEqual("kept", label.text, "an unchanged best leaves the label alone");
            manager.providers = new List<IHighscoreProvider> { new FixedScoreProvider("friends", 1234) };
            EngineState.PlayerFrame(0.02f);
            Assert.AreEqual("1234", label.text);
            EngineState.DestroyAllGameObjects();
        }

        // The level the last load asked for, from the loader's complaint
        // (the test host has no levels); null when none was asked for.
        static string LevelAskedFor()
        {
            string asked = null;
            foreach (string line in EngineState.TakeLog())
            {
                int start = line.IndexOf("Level '");
                if (start < 0)
                    continue;
                start += 7;
                asked = line.Substring(start, line.IndexOf('\'', start) - start);
            }
            return asked;
        }

        // A signed-in provider on a fresh local scoreboard whose state lives
        // in the given file.
        static GameCenterHighscoreProvider SignedInProvider(string state)
        {
            StorePlugins.NewReceiver();
            EngineState.SetPlatform(8);
            StorePlugins.QuarnScoreboardConfigure(GameCenterSettings, "4.1", state);
            StorePlugins.QuarnStorePluginsRecordCalls(true);
            var provider = new GameCenterHighscoreProvider();
            provider.Enable();
            StorePlugins.QuarnScoreboardSignIn(true);
            StorePlugins.Deliver();
            StorePlugins.Deliver();
            ReportCalls();
            EngineState.TakeLog();
            return provider;
        }

        static void EndGameCenter(GameCenterHighscoreProvider provider, string state)
        {
            provider.Disable();
            StorePlugins.QuarnStorePluginsWaitForRequests(10.0);
            StorePlugins.QuarnStorePluginsRecordCalls(false);
            StorePlugins.QuarnScoreboardConfigure(null, "4.1", "");
            EngineState.PlayerFrame(0.02f);
            ClearGameCenterScores("G:me");
            if (System.IO.File.Exists(state))
                System.IO.File.Delete(state);
            EngineState.DestroyAllGameObjects();
            EngineState.TakeLog();
        }

        static string NewStateFile()
        {
            return Scratch.PathOf("gc-scores-" + Guid.NewGuid().ToString("N") + ".json");
        }

        [Test]
        public void AReportInFlightAndAQueuedScoreOutliveTheProcessAndTheLargerGoesOutAtSignIn()
        {
            const string me = "G:me";
            ClearGameCenterScores(me);
            string state = NewStateFile();
            GameCenterHighscoreProvider provider = SignedInProvider(state);
            try
            {
                // (in flight, queued, sent first after the restart)
                int[,] cases = { { 400, 600, 600 }, { 900, 0, 900 }, { 1000, 1100, 1100 } };
                for (int i = 0; i < cases.GetLength(0); i++)
                {
                    int inFlight = cases[i, 0], queued = cases[i, 1];
                    provider.SubmitScore(inFlight);
                    if (queued > 0)
                        provider.SubmitScore(queued);
                    Assert.AreEqual(new[] { Report(inFlight) }, ReportCalls(), "case " + i);

                    // The process ends before the answer: the answer finds no
                    // receiver, and only the preferences and the bridge's
                    // state file remain.
                    provider.Disable();
                    Assert.IsTrue(StorePlugins.QuarnStorePluginsWaitForRequests(10.0));
                    EngineState.DestroyAllGameObjects();
                    EngineState.PlayerFrame(0.02f);
                    EngineState.TakeLog();
                    Assert.AreEqual(inFlight, PlayerPrefs.GetInt(GameCenterHighscoreProvider.GameCenterReportingKeyPrefix + me, 0), "case " + i);

                    StorePlugins.NewReceiver();
                    StorePlugins.QuarnScoreboardConfigure(GameCenterSettings, "4.1", state);
                    provider = new GameCenterHighscoreProvider();
                    provider.Enable();
                    Assert.IsNull(provider.reportingPlayerId, "a new process has no report in flight");
                    GameCenterBinding.AuthenticateLocalPlayer();
                    StorePlugins.Deliver();
                    string[] sent = ReportCalls();
                    Assert.IsTrue(sent.Length >= 1 && sent[0] == Report(cases[i, 2]), "case " + i + ": " + string.Join(" ", sent));
                    for (int round = 0; round < 3; round++)
                        StorePlugins.Deliver();
                    ReportCalls();
                    Assert.AreEqual(0, PlayerPrefs.GetInt(GameCenterHighscoreProvider.GameCenterReportingKeyPrefix + me, 0), "case " + i);
                    Assert.AreEqual(0, PlayerPrefs.GetInt(GameCenterHighscoreProvider.GameCenterQueuedKeyPrefix + me, 0), "case " + i);
                    Assert.IsNull(provider.reportingPlayerId, "case " + i);
                    Assert.AreEqual(cases[i, 2], provider.GetBestScore(), "case " + i + ": the leaderboard's answer is the best");
                    ClearGameCenterScores(me);
                }
            }
            finally
            {
                EndGameCenter(provider, state);
            }
        }

        // Another copy of the game on the device stored a higher score to
        // report (merged in at a save) while this copy's report was in
        // flight: this report's end does not clear it, it goes out next.
        [Test]
        public void AnotherCopysHigherReportStoredMeanwhileGoesOutAfterThisOne()
        {
            const string me = "G:me";
            ClearGameCenterScores(me);
            string state = NewStateFile();
            GameCenterHighscoreProvider provider = SignedInProvider(state);
            try
            {
                provider.SubmitScore(30);
                Assert.AreEqual(new[] { Report(30) }, ReportCalls());
                PlayerPrefs.SetInt(GameCenterHighscoreProvider.GameCenterReportingKeyPrefix + me, 35);
                StorePlugins.Deliver();
                Assert.AreEqual(new[] { Report(35) }, ReportCalls(), "the other copy's score goes out next");
                Assert.AreEqual(35, PlayerPrefs.GetInt(GameCenterHighscoreProvider.GameCenterReportingKeyPrefix + me, 0), "kept while in flight");
                for (int round = 0; round < 3; round++)
                    StorePlugins.Deliver();
                Assert.AreEqual(0, PlayerPrefs.GetInt(GameCenterHighscoreProvider.GameCenterReportingKeyPrefix + me, 0));
                Assert.AreEqual(35, provider.GetBestScore());
            }
            finally
            {
                EndGameCenter(provider, state);
            }
        }

        [Test]
        public void SigningOutOfGameCenterOutsideTheMenuGoesToTheMenu()
        {
            string state = NewStateFile();
            ClearGameCenterScores("G:me");
            GameCenterHighscoreProvider provider = SignedInProvider(state);
            try
            {
                // The test host's loaded level has no name: it is not the menu.
                Assert.AreNotEqual(GameCenterHighscoreProvider.MenuLevelName, Application.loadedLevelName);
                provider.SubmitScore(300);
                StorePlugins.QuarnScoreboardSignIn(false);
                StorePlugins.Deliver();
                StorePlugins.Deliver();
                Assert.AreEqual(GameCenterHighscoreProvider.MenuLevelName, LevelAskedFor());
                Assert.IsNull(provider.reportingPlayerId);
                Assert.AreEqual(0, provider.GetBestScore(), "signed out: nothing known");
            }
            finally
            {
                EndGameCenter(provider, state);
            }
        }

        [Test]
        public void SigningOutOfGameCenterInsideTheMenuStaysThere()
        {
            string state = NewStateFile();
            ClearGameCenterScores("G:me");
            GameCenterHighscoreProvider provider = SignedInProvider(state);
            EngineState.SetLoadedLevel(GameCenterHighscoreProvider.MenuLevelName);
            try
            {
                Assert.AreEqual(GameCenterHighscoreProvider.MenuLevelName, Application.loadedLevelName);
                StorePlugins.QuarnScoreboardSignIn(false);
                StorePlugins.Deliver();
                StorePlugins.Deliver();
                Assert.IsNull(LevelAskedFor(), "the menu is not loaded again over itself");
                Assert.IsNull(provider.reportingPlayerId);
            }
            finally
            {
                EngineState.SetLoadedLevel("");
                EndGameCenter(provider, state);
            }
        }

        const string GameCenterSettings = "{\"enabled\":true," +
            "\"localPlayer\":{\"playerId\":\"G:me\",\"alias\":\"Me\"}," +
            "\"players\":[]," +
            "\"leaderboards\":{\"" + GameCenterHighscoreProvider.LeaderboardCategory + "\":\"High scores\"}," +
            "\"achievements\":[]}";

        static void ClearGameCenterScores(string playerId)
        {
            PlayerPrefs.SetInt(GameCenterHighscoreProvider.GameCenterBestKeyPrefix + playerId, 0);
            PlayerPrefs.SetInt(GameCenterHighscoreProvider.GameCenterReportingKeyPrefix + playerId, 0);
            PlayerPrefs.SetInt(GameCenterHighscoreProvider.GameCenterQueuedKeyPrefix + playerId, 0);
        }

        static string[] ReportCalls()
        {
            string calls = StorePlugins.QuarnStorePluginsTakeCalls();
            var reports = new List<string>();
            foreach (string call in calls.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries))
                if (call.StartsWith("_gameCenterReportScore"))
                    reports.Add(call);
            return reports.ToArray();
        }

        static string Report(int score)
        {
            return "_gameCenterReportScore(" + score + ", \"" + GameCenterHighscoreProvider.LeaderboardCategory + "\")";
        }

        [Test]
        public void GameCenterReportsOneScoreAtATimeAndKeepsAFailedOne()
        {
            const string me = "G:me";
            ClearGameCenterScores(me);
            StorePlugins.NewReceiver();
            EngineState.SetPlatform(8);
            string state = Scratch.PathOf("gc-scores-" + Guid.NewGuid().ToString("N") + ".json");
            StorePlugins.QuarnScoreboardConfigure(GameCenterSettings, "4.1", state);
            StorePlugins.QuarnStorePluginsRecordCalls(true);
            var provider = new GameCenterHighscoreProvider();
            provider.Enable();
            try
            {
                provider.SubmitScore(500);
                Assert.AreEqual(0, provider.GetBestScore(), "signed out: nothing known");
                Assert.AreEqual(GameCenterHighscoreProvider.GameCenterDefaultPlayerName, provider.GetPlayerName());
                StorePlugins.QuarnScoreboardSignIn(true);
                StorePlugins.Deliver();
                Assert.AreEqual("Me", provider.GetPlayerName());
                Assert.AreEqual(0, ReportCalls().Length, "a signed-out submission is ignored");

                // One report in flight; only a score above it and the queue waits.
                provider.SubmitScore(100);
                provider.SubmitScore(50);
                provider.SubmitScore(300);
                provider.SubmitScore(200);
                Assert.AreEqual(me, provider.reportingPlayerId);
                Assert.AreEqual(300, PlayerPrefs.GetInt(GameCenterHighscoreProvider.GameCenterQueuedKeyPrefix + me, 0));
                Assert.AreEqual(new[] { Report(100) }, ReportCalls());
                StorePlugins.Deliver();
                Assert.AreEqual(100, provider.GetBestScore());
                Assert.AreEqual(new[] { Report(300) }, ReportCalls(), "the queued score follows the finished report");
                StorePlugins.Deliver();
                Assert.AreEqual(300, provider.GetBestScore());
                Assert.IsNull(provider.reportingPlayerId);

                // A failed report stays stored and goes out after the next sign-in.
                StorePlugins.QuarnScoreboardSetFailing(true);
                provider.SubmitScore(700);
                StorePlugins.Deliver();
                Assert.IsNull(provider.reportingPlayerId);
                Assert.AreEqual(700, PlayerPrefs.GetInt(GameCenterHighscoreProvider.GameCenterReportingKeyPrefix + me, 0));
                Assert.AreEqual(300, provider.GetBestScore());
                StorePlugins.QuarnScoreboardSetFailing(false);
                ReportCalls();
                StorePlugins.QuarnScoreboardSignIn(false);
                StorePlugins.Deliver();
                StorePlugins.QuarnScoreboardSignIn(true);
                StorePlugins.Deliver();
                Assert.AreEqual(new[] { Report(700) }, ReportCalls(), "the kept score is sent again");
                StorePlugins.Deliver();
                Assert.AreEqual(700, provider.GetBestScore());
                Assert.AreEqual(0, PlayerPrefs.GetInt(GameCenterHighscoreProvider.GameCenterReportingKeyPrefix + me, 0));

                // Scores loaded at sign-in overwrite the stored best, even a higher one.
                PlayerPrefs.SetInt(GameCenterHighscoreProvider.GameCenterBestKeyPrefix + me, 999);
                StorePlugins.QuarnScoreboardSignIn(false);
                StorePlugins.Deliver();
                StorePlugins.QuarnScoreboardSignIn(true);
                StorePlugins.Deliver();
                StorePlugins.Deliver();
                Assert.AreEqual(0, ReportCalls().Length, "nothing pending");
                Assert.AreEqual(700, provider.GetBestScore(), "the leaderboard's score replaces the stored best");
            }
            finally
            {
                provider.Disable();
                StorePlugins.QuarnStorePluginsWaitForRequests(10.0);
                StorePlugins.QuarnStorePluginsRecordCalls(false);
                StorePlugins.QuarnScoreboardSetFailing(false);
                StorePlugins.QuarnScoreboardConfigure(null, "4.1", "");
                EngineState.PlayerFrame(0.02f);
                ClearGameCenterScores(me);
                if (System.IO.File.Exists(state))
                    System.IO.File.Delete(state);
                EngineState.DestroyAllGameObjects();
            }
        }
    }
}
