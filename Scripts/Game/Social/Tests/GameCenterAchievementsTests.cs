using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    // The game's achievements against the local scoreboard.
    public class GameCenterAchievementsTests
    {
        [DllImport("__Internal")] static extern void QuarnStorePluginsSetServiceSettings(string settingsJson);

        const string Me = "G:ach-me";
        const string Settings = "{\"enabled\":true,\"localPlayer\":{\"playerId\":\"" + Me + "\",\"alias\":\"Me\"}," +
            "\"players\":[],\"leaderboards\":{},\"achievements\":[{\"identifier\":\"twice\"},{\"identifier\":\"p1\"},{\"identifier\":\"p2\"}," +
            "{\"identifier\":\"p3\"},{\"identifier\":\"p4\"},{\"identifier\":\"p5\"}]}";

        static string s_State;

        // A fresh scene and service (signed out) with an empty pending list;
        // record posts go nowhere.
        static void Fresh(string version = "4.1")
        {
            EngineState.DestroyAllGameObjects();
            EngineState.SetEditor(false);
            EngineState.SetPlatform(8);
            QuarnStorePluginsSetServiceSettings("{\"highscores\":{\"serviceKey\":\"abcdefghijkl\",\"baseUrl\":\"http://127.0.0.1:1\",\"recordPostUrl\":\"rec?kind=\"}}");
            s_State = Scratch.PathOf("gc-ach-" + Guid.NewGuid().ToString("N") + ".json");
            StorePlugins.QuarnScoreboardConfigure(Settings, version, s_State);
            PlayerPrefs.SetString(GameCenterAchievements.AchievementPendingKeyPrefix + Me, "");
            EngineState.TakeLog();
        }

        static void End()
        {
            if (GameCenterAchievements.Instance != null)
                QuarnEngine.Object.DestroyImmediate(GameCenterAchievements.Instance.gameObject);
            StorePlugins.QuarnStorePluginsWaitForRequests(10.0);
            StorePlugins.QuarnStorePluginsRecordCalls(false);
            StorePlugins.QuarnScoreboardSetFailing(false);
            EngineState.PlayerFrame(0.02f);
            EngineState.DestroyAllGameObjects();
            StorePlugins.QuarnScoreboardConfigure(null, "4.1", "");
            QuarnStorePluginsSetServiceSettings("{}");
            PlayerPrefs.SetString(GameCenterAchievements.AchievementPendingKeyPrefix + Me, "");
            if (File.Exists(s_State))
                File.Delete(s_State);
        }

        static string[] ReportCalls()
        {
            var reports = new List<string>();
            foreach (string call in StorePlugins.QuarnStorePluginsTakeCalls().Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries))
                if (call.StartsWith("_gameCenterReportAchievement"))
                    reports.Add(call);
            return reports.ToArray();
        }

        static string Call(string id)
        {
            return "_gameCenterReportAchievement(\"" + id + "\", 100)";
        }

        // Signed in, the instance made by the start-up step, the achievement
        // list delivered.
        static GameCenterAchievements SignedIn(bool signIn = true)
        {
            if (signIn)
                StorePlugins.QuarnScoreboardSignIn(true);
            GameCenterAchievements.EnsureInstance();
            GameCenterAchievements achievements = GameCenterAchievements.Instance;
            Assert.IsNotNull(achievements);
            StorePlugins.Deliver();
            StorePlugins.Deliver();
            return achievements;
        }

        [Test]
        public void UnconfirmedReportsStayPendingOnceAndListedOnesAreNotSentAgain()
        {
            Fresh();
            try
            {
                GameCenterAchievements achievements = SignedIn();
                StorePlugins.QuarnStorePluginsRecordCalls(true);
                StorePlugins.QuarnScoreboardSetFailing(true);
                GameCenterAchievements.ReportAchievement("twice");
                GameCenterAchievements.ReportAchievement("twice");
                Assert.AreEqual(new[] { "twice" }, achievements.pendingIds.ToArray());
                Assert.AreEqual(new[] { Call("twice"), Call("twice") }, ReportCalls());
                StorePlugins.Deliver();
                Assert.IsTrue(string.Join("\n", EngineState.TakeLog()).Contains("error Achievements: a report failed"));
                StorePlugins.QuarnScoreboardSetFailing(false);

                // Confirmed: out of the pending list, saved; then only logged.
                GameCenterAchievements.ReportAchievement("twice");
                StorePlugins.Deliver();
                Assert.AreEqual(0, achievements.pendingIds.Count);
                Assert.IsTrue(achievements.reportedIds.Contains("twice"));
                Assert.AreEqual("", PlayerPrefs.GetString(GameCenterAchievements.PendingKey, "x"));
                ReportCalls();
                achievements.pendingIds.Add("twice");
                GameCenterAchievements.ReportAchievement("twice");
                Assert.AreEqual(0, ReportCalls().Length, "a reported achievement is not sent again");
                Assert.AreEqual(0, achievements.pendingIds.Count, "and leaves the pending list");

                // Twenty pending at most; the next is still reported.
                StorePlugins.QuarnScoreboardSetFailing(true);
                for (int i = 0; i < 20; i++)
                    GameCenterAchievements.ReportAchievement("a" + i);
                EngineState.TakeLog();
                ReportCalls();
                GameCenterAchievements.ReportAchievement("a20");
                Assert.AreEqual(20, achievements.pendingIds.Count);
                Assert.IsFalse(achievements.pendingIds.Contains("a20"));
                Assert.AreEqual(new[] { Call("a20") }, ReportCalls());
                Assert.IsTrue(string.Join("\n", EngineState.TakeLog()).Contains("error Achievements: 20 reports are pending already; a20 is not remembered"));
            }
            finally
            {
                End();
            }
        }

        // Another copy of the game on the device left its pending ids in the
        // preferences (merged in at a save) after this one read its list: a
        // confirmation here and a disable write the list without
        // losing them, and without bringing back the one confirmed here.
        [Test]
        public void AnotherCopysPendingReportsOutliveThisCopysWrites()
        {
            Fresh();
            try
            {
                GameCenterAchievements achievements = SignedIn();
                StorePlugins.QuarnScoreboardSetFailing(true);
                GameCenterAchievements.ReportAchievement("p1");
                StorePlugins.Deliver();
                StorePlugins.QuarnScoreboardSetFailing(false);
                ToolkitUtils.SaveStringList(GameCenterAchievements.PendingKey, new List<string> { "p1", "p4" });
                GameCenterAchievements.ReportAchievement("p1");
                StorePlugins.Deliver();
                Assert.AreEqual(new List<string> { "p4" }, ToolkitUtils.LoadStringList(GameCenterAchievements.PendingKey), "after a confirmation");

                ToolkitUtils.SaveStringList(GameCenterAchievements.PendingKey, new List<string> { "p4", "p5" });
                QuarnEngine.Object.DestroyImmediate(achievements.gameObject);
                Assert.AreEqual(new List<string> { "p4", "p5" }, ToolkitUtils.LoadStringList(GameCenterAchievements.PendingKey), "after a disable");
            }
            finally
            {
                EngineState.TakeLog();
                End();
            }
        }

        [Test]
        public void PendingReportsGoThreeAtATimeAfterTheListAndSurviveARestart()
        {
            Fresh();
            try
            {
                GameCenterAchievements achievements = SignedIn();
                StorePlugins.QuarnScoreboardSetFailing(true);
                string[] five = { "p1", "p2", "p3", "p4", "p5" };
                foreach (string id in five)
                    GameCenterAchievements.ReportAchievement(id);
                StorePlugins.Deliver();
                StorePlugins.QuarnScoreboardSetFailing(false);
                Assert.AreEqual(five, achievements.pendingIds.ToArray());

                // A restart of the player: the list is saved when the
                // behaviour stops and read back for the same player.
                QuarnEngine.Object.DestroyImmediate(achievements.gameObject);
                EngineState.DestroyAllGameObjects();
                Assert.IsNull(GameCenterAchievements.Instance);
                StorePlugins.QuarnScoreboardConfigure(Settings, "4.1", s_State);
                StorePlugins.QuarnStorePluginsRecordCalls(true);
                Assert.IsTrue(GameCenterBinding.IsPlayerAuthenticated(), "the sign-in is kept");
                // As the menu does at start-up.
                GameCenterBinding.AuthenticateLocalPlayer();
                achievements = SignedIn(false);
                // The bridge lists the achievements at sign-in and again when
                // asked; each list sends the first three, never the others.
                Assert.AreEqual(new[] { Call("p1"), Call("p2"), Call("p3"), Call("p1"), Call("p2"), Call("p3") }, ReportCalls(), "three after each list");
                StorePlugins.Deliver();
                Assert.AreEqual(new[] { "p4", "p5" }, achievements.pendingIds.ToArray());
                GameCenterAchievements.RetryPending();
                Assert.AreEqual(new[] { Call("p4"), Call("p5") }, ReportCalls());
                StorePlugins.Deliver();
                Assert.AreEqual(0, achievements.pendingIds.Count);

                // Another player's list is their own.
                PlayerPrefs.SetString(GameCenterAchievements.AchievementPendingKeyPrefix + "G:other", "x1");
                Assert.AreEqual(GameCenterAchievements.AchievementPendingKeyPrefix + Me, GameCenterAchievements.PendingKey);
                PlayerPrefs.SetString(GameCenterAchievements.AchievementPendingKeyPrefix + "G:other", "");
            }
            finally
            {
                End();
            }
        }

        [Test]
        public void TheDeviceFlagsAreSetAtOnceAndThePostRepeatsUntilAccepted()
        {
            Fresh();
            string id = "flagged." + Guid.NewGuid().ToString("N");
            string earned = GameCenterAchievements.AchievementReportedFlagPrefix + id;
            string posted = GameCenterAchievements.AchievementPostedFlagPrefix + id;
            try
            {
                // Nobody signed in, no instance: only the flag and the post.
                GameCenterAchievements.ReportAchievement(id);
                Assert.AreEqual(1, PlayerPrefs.GetInt(earned, 0));
                Assert.IsTrue(SocialStandIn.StepUntil(() => GameObject.Find(OnlineHighscores.RecordPostHostName) == null));
                Assert.AreEqual(0, PlayerPrefs.GetInt(posted, 0), "the service was not reached");
                string log = string.Join("\n", EngineState.TakeLog());
                Assert.IsTrue(log.Contains("error Online high scores: record achievement failed"), log);

                using (var standIn = new SocialStandIn())
                {
                    OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
                    GameCenterAchievements.ReportAchievement(id);
                    Assert.IsTrue(SocialStandIn.StepUntil(() => PlayerPrefs.GetInt(posted, 0) == 1), "accepted");
                    GameCenterAchievements.ReportAchievement(id);
                    EngineState.PlayerFrame(0.02f);
                    Assert.IsNull(GameObject.Find(OnlineHighscores.RecordPostHostName), "no further post");
                    Assert.IsTrue(standIn.RequestLog.Contains("[\"v1\", \"" + id + "\"]"));
                }
            }
            finally
            {
                PlayerPrefs.SetInt(earned, 0);
                PlayerPrefs.SetInt(posted, 0);
                End();
            }
        }

        [Test]
        public void OneInstanceAndNoneWithoutGameCenter()
        {
            Fresh("4.0");
            try
            {
                GameCenterAchievements.EnsureInstance();
                Assert.IsNull(GameCenterAchievements.Instance, "the 4.0 device has no scoreboard");
                Assert.IsNull(GameObject.Find(GameCenterAchievements.AchievementsObjectName));

                StorePlugins.QuarnScoreboardConfigure(Settings, "4.1", s_State);
                GameCenterAchievements.EnsureInstance();
                GameCenterAchievements first = GameCenterAchievements.Instance;
                Assert.IsNotNull(first);
                Assert.IsNotNull(GameObject.Find("GameCenterManager"), "a receiver is made");
                GameCenterAchievements.EnsureInstance();
                var second = new GameObject("More achievements");
                Assert.IsTrue(second.AddComponent<GameCenterAchievements>() == null);
                Assert.IsTrue(second == null, "the second one's object is gone at once");
                Assert.IsTrue(GameCenterAchievements.Instance == first);
                Assert.AreEqual(1, CountOf(typeof(GameCenterAchievements)));
            }
            finally
            {
                End();
            }
        }

        static int CountOf(Type type)
        {
            return QuarnEngine.Object.FindObjectsOfType(type).Length;
        }
    }
}
