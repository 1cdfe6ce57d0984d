using System;
using System.Collections.Generic;
using System.Threading;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    public class GameCenterManagerTests
    {
        static readonly List<string> Seen = new List<string>();

        // Every event records what it was raised with.
        static GameCenterErrorHandler s_OnLoadPlayerDataDidFail = text => Seen.Add("OnLoadPlayerDataDidFail " + text);
        static GameCenterPlayersHandler s_OnLoadPlayerDataDidLoad = list => Seen.Add("OnLoadPlayerDataDidLoad " + string.Join(",", list.ConvertAll(p => p.playerId + "/" + p.alias + "/" + p.isFriend).ToArray()));
        static GameCenterHandler s_OnPlayerDidAuthenticate = () => Seen.Add("OnPlayerDidAuthenticate");
        static GameCenterErrorHandler s_OnPlayerAuthenticationFailed = text => Seen.Add("OnPlayerAuthenticationFailed " + text);
        static GameCenterHandler s_OnPlayerDidLogOut = () => Seen.Add("OnPlayerDidLogOut");
        static GameCenterErrorHandler s_OnLoadCategoryTitlesDidFail = text => Seen.Add("OnLoadCategoryTitlesDidFail " + text);
        static GameCenterLeaderboardsHandler s_OnCategoriesDidLoad = list => Seen.Add("OnCategoriesDidLoad " + string.Join(",", list.ConvertAll(p => p.categoryId + "=" + p.title).ToArray()));
        static GameCenterErrorHandler s_OnReportScoreDidFail = text => Seen.Add("OnReportScoreDidFail " + text);
        static GameCenterStringHandler s_OnReportScoreDidFinish = text => Seen.Add("OnReportScoreDidFinish " + text);
        static GameCenterStringHandler s_OnRetrieveScoresDidFail = text => Seen.Add("OnRetrieveScoresDidFail " + text);
        static GameCenterScoresHandler s_OnRetrieveScoresDidLoad = list => Seen.Add("OnRetrieveScoresDidLoad " + string.Join(",", list.ConvertAll(p => p.category + ":" + p.value + ":" + p.alias).ToArray()));
        static GameCenterErrorHandler s_OnRetrieveScoresForPlayerIdDidFail = text => Seen.Add("OnRetrieveScoresForPlayerIdDidFail " + text);
        static GameCenterScoresHandler s_OnRetrieveScoresForPlayerIdDidLoad = list => Seen.Add("OnRetrieveScoresForPlayerIdDidLoad " + string.Join(",", list.ConvertAll(p => p.category + ":" + p.value + ":" + p.alias).ToArray()));
        static GameCenterErrorHandler s_OnReportAchievementDidFail = text => Seen.Add("OnReportAchievementDidFail " + text);
        static GameCenterStringHandler s_OnReportAchievementDidFinish = text => Seen.Add("OnReportAchievementDidFinish " + text);
        static GameCenterErrorHandler s_OnLoadAchievementsDidFail = text => Seen.Add("OnLoadAchievementsDidFail " + text);
        static GameCenterAchievementsHandler s_OnAchievementsDidLoad = list => Seen.Add("OnAchievementsDidLoad " + string.Join(",", list.ConvertAll(p => p.identifier + ":" + p.percentComplete).ToArray()));
        static GameCenterErrorHandler s_OnResetAchievementsDidFail = text => Seen.Add("OnResetAchievementsDidFail " + text);
        static GameCenterHandler s_OnResetAchievementsDidFinish = () => Seen.Add("OnResetAchievementsDidFinish");
        static GameCenterErrorHandler s_OnRetrieveAchievementsMetaDataDidFail = text => Seen.Add("OnRetrieveAchievementsMetaDataDidFail " + text);
        static GameCenterAchievementMetadataHandler s_OnAchievementMetadataDidLoad = list => Seen.Add("OnAchievementMetadataDidLoad " + string.Join(",", list.ConvertAll(p => p.identifier + ":" + p.description).ToArray()));

        static void SubscribeAll()
        {
            Seen.Clear();
            UnsubscribeAll();
            GameCenterManager.OnLoadPlayerDataDidFail += s_OnLoadPlayerDataDidFail;
            GameCenterManager.OnLoadPlayerDataDidLoad += s_OnLoadPlayerDataDidLoad;
            GameCenterManager.OnPlayerDidAuthenticate += s_OnPlayerDidAuthenticate;
            GameCenterManager.OnPlayerAuthenticationFailed += s_OnPlayerAuthenticationFailed;
            GameCenterManager.OnPlayerDidLogOut += s_OnPlayerDidLogOut;
            GameCenterManager.OnLoadCategoryTitlesDidFail += s_OnLoadCategoryTitlesDidFail;
            GameCenterManager.OnCategoriesDidLoad += s_OnCategoriesDidLoad;
            GameCenterManager.OnReportScoreDidFail += s_OnReportScoreDidFail;
            GameCenterManager.OnReportScoreDidFinish += s_OnReportScoreDidFinish;
            GameCenterManager.OnRetrieveScoresDidFail += s_OnRetrieveScoresDidFail;
            GameCenterManager.OnRetrieveScoresDidLoad += s_OnRetrieveScoresDidLoad;
            GameCenterManager.OnRetrieveScoresForPlayerIdDidFail += s_OnRetrieveScoresForPlayerIdDidFail;
            GameCenterManager.OnRetrieveScoresForPlayerIdDidLoad += s_OnRetrieveScoresForPlayerIdDidLoad;
            GameCenterManager.OnReportAchievementDidFail += s_OnReportAchievementDidFail;
            GameCenterManager.OnReportAchievementDidFinish += s_OnReportAchievementDidFinish;
            GameCenterManager.OnLoadAchievementsDidFail += s_OnLoadAchievementsDidFail;
            GameCenterManager.OnAchievementsDidLoad += s_OnAchievementsDidLoad;
            GameCenterManager.OnResetAchievementsDidFail += s_OnResetAchievementsDidFail;
            GameCenterManager.OnResetAchievementsDidFinish += s_OnResetAchievementsDidFinish;
            GameCenterManager.OnRetrieveAchievementsMetaDataDidFail += s_OnRetrieveAchievementsMetaDataDidFail;
            GameCenterManager.OnAchievementMetadataDidLoad += s_OnAchievementMetadataDidLoad;
        }

        static void UnsubscribeAll()
        {
            GameCenterManager.OnLoadPlayerDataDidFail -= s_OnLoadPlayerDataDidFail;
            GameCenterManager.OnLoadPlayerDataDidLoad -= s_OnLoadPlayerDataDidLoad;
            GameCenterManager.OnPlayerDidAuthenticate -= s_OnPlayerDidAuthenticate;
            GameCenterManager.OnPlayerAuthenticationFailed -= s_OnPlayerAuthenticationFailed;
            GameCenterManager.OnPlayerDidLogOut -= s_OnPlayerDidLogOut;
            GameCenterManager.OnLoadCategoryTitlesDidFail -= s_OnLoadCategoryTitlesDidFail;
            GameCenterManager.OnCategoriesDidLoad -= s_OnCategoriesDidLoad;
            GameCenterManager.OnReportScoreDidFail -= s_OnReportScoreDidFail;
            GameCenterManager.OnReportScoreDidFinish -= s_OnReportScoreDidFinish;
            GameCenterManager.OnRetrieveScoresDidFail -= s_OnRetrieveScoresDidFail;
            GameCenterManager.OnRetrieveScoresDidLoad -= s_OnRetrieveScoresDidLoad;
            GameCenterManager.OnRetrieveScoresForPlayerIdDidFail -= s_OnRetrieveScoresForPlayerIdDidFail;
            GameCenterManager.OnRetrieveScoresForPlayerIdDidLoad -= s_OnRetrieveScoresForPlayerIdDidLoad;
            GameCenterManager.OnReportAchievementDidFail -= s_OnReportAchievementDidFail;
            GameCenterManager.OnReportAchievementDidFinish -= s_OnReportAchievementDidFinish;
            GameCenterManager.OnLoadAchievementsDidFail -= s_OnLoadAchievementsDidFail;
            GameCenterManager.OnAchievementsDidLoad -= s_OnAchievementsDidLoad;
            GameCenterManager.OnResetAchievementsDidFail -= s_OnResetAchievementsDidFail;
            GameCenterManager.OnResetAchievementsDidFinish -= s_OnResetAchievementsDidFinish;
            GameCenterManager.OnRetrieveAchievementsMetaDataDidFail -= s_OnRetrieveAchievementsMetaDataDidFail;
            GameCenterManager.OnAchievementMetadataDidLoad -= s_OnAchievementMetadataDidLoad;
        }

        [Test]
        public void EachMessageReachesItsEventWithItsPayload()
        {
            GameCenterManager receiver = StorePlugins.NewReceiver();
            Assert.AreEqual("GameCenterManager", receiver.gameObject.name, "renamed at awake");
            SubscribeAll();
            var cases = new string[]
            {
                "loadPlayerDataDidFail", "loadPlayerDataDidFail argument", "OnLoadPlayerDataDidFail loadPlayerDataDidFail argument",
                "loadPlayerDataDidLoad", "[{\"playerId\":\"G:1\",\"alias\":\"Ann\",\"isFriend\":true}]", "OnLoadPlayerDataDidLoad G:1/Ann/True",
                "playerDidAuthenticate", "the alias", "OnPlayerDidAuthenticate",
                "playerAuthenticationFailed", "playerAuthenticationFailed argument", "OnPlayerAuthenticationFailed playerAuthenticationFailed argument",
                "playerDidLogOut", "the alias", "OnPlayerDidLogOut",
                "loadCategoryTitlesDidFail", "loadCategoryTitlesDidFail argument", "OnLoadCategoryTitlesDidFail loadCategoryTitlesDidFail argument",
                "categoriesDidLoad", "{\"hs\":\"High\"}", "OnCategoriesDidLoad hs=High",
                "reportScoreDidFail", "reportScoreDidFail argument", "OnReportScoreDidFail reportScoreDidFail argument",
                "reportScoreDidFinish", "reportScoreDidFinish argument", "OnReportScoreDidFinish reportScoreDidFinish argument",
                "retrieveScoresDidFail", "retrieveScoresDidFail argument", "OnRetrieveScoresDidFail retrieveScoresDidFail argument",
                "retrieveScoresDidLoad", "[{\"category\":\"hs\",\"value\":5,\"rank\":1,\"isFriend\":false,\"alias\":\"Bo\",\"date\":0}]", "OnRetrieveScoresDidLoad hs:5:Bo",
                "retrieveScoresForPlayerIdDidFail", "retrieveScoresForPlayerIdDidFail argument", "OnRetrieveScoresForPlayerIdDidFail retrieveScoresForPlayerIdDidFail argument",
                "retrieveScoresForPlayerIdDidLoad", "[{\"category\":\"hs\",\"value\":5,\"rank\":1,\"isFriend\":false,\"alias\":\"Bo\",\"date\":0}]", "OnRetrieveScoresForPlayerIdDidLoad hs:5:Bo",
                "reportAchievementDidFail", "reportAchievementDidFail argument", "OnReportAchievementDidFail reportAchievementDidFail argument",
                "reportAchievementDidFinish", "reportAchievementDidFinish argument", "OnReportAchievementDidFinish reportAchievementDidFinish argument",
                "loadAchievementsDidFail", "loadAchievementsDidFail argument", "OnLoadAchievementsDidFail loadAchievementsDidFail argument",
                "achievementsDidLoad", "[{\"identifier\":\"a1\",\"hidden\":false,\"completed\":true,\"percentComplete\":100,\"lastReportedDate\":0}]", "OnAchievementsDidLoad a1:100",
                "resetAchievementsDidFail", "resetAchievementsDidFail argument", "OnResetAchievementsDidFail resetAchievementsDidFail argument",
                "resetAchievementsDidFinish", "the alias", "OnResetAchievementsDidFinish",
                "retrieveAchievementsMetaDataDidFail", "retrieveAchievementsMetaDataDidFail argument", "OnRetrieveAchievementsMetaDataDidFail retrieveAchievementsMetaDataDidFail argument",
                "achievementMetadataDidLoad", "[{\"identifier\":\"m1\",\"description\":\"D\",\"hidden\":false,\"maximumPoints\":5,\"title\":\"T\"}]", "OnAchievementMetadataDidLoad m1:D",
            };
            var expected = new List<string>();
            for (int i = 0; i < cases.Length; i += 3)
            {
                StorePlugins.QuarnStorePluginsPost("GameCenterManager", cases[i], cases[i + 1]);
                expected.Add(cases[i + 2]);
            }
            EngineState.PlayerFrame(0.02f);
            Assert.AreEqual(expected.ToArray(), Seen.ToArray());
            Assert.AreEqual(0, EngineState.TakeLog().Length, "nothing logged");
        }

        [Test]
        public void EmptyListsTextsAndIgnoredArguments()
        {
            StorePlugins.NewReceiver();
            SubscribeAll();
            var lists = new List<int>();
            GameCenterPlayersHandler count = players => lists.Add(players.Count);
            GameCenterManager.OnLoadPlayerDataDidLoad += count;
            StorePlugins.QuarnStorePluginsPost("GameCenterManager", "loadPlayerDataDidLoad", "[]");
            StorePlugins.QuarnStorePluginsPost("GameCenterManager", "reportScoreDidFail", "the.category");
            StorePlugins.QuarnStorePluginsPost("GameCenterManager", "resetAchievementsDidFinish", "");
            EngineState.PlayerFrame(0.02f);
            GameCenterManager.OnLoadPlayerDataDidLoad -= count;
            Assert.AreEqual(new int[] { 0 }, lists.ToArray(), "one empty list");
            Assert.AreEqual(new[] { "OnLoadPlayerDataDidLoad ", "OnReportScoreDidFail the.category", "OnResetAchievementsDidFinish" }, Seen.ToArray());
        }

        [Test]
        public void AListThatDoesNotParseRaisesNothingAndLaterMessagesArrive()
        {
            StorePlugins.NewReceiver();
            SubscribeAll();
            StorePlugins.QuarnStorePluginsPost("GameCenterManager", "retrieveScoresDidLoad", "[{\"value\":1,\"rank\":1,\"date\":0}]");
            StorePlugins.QuarnStorePluginsPost("GameCenterManager", "achievementsDidLoad", "{}");
            StorePlugins.QuarnStorePluginsPost("GameCenterManager", "reportScoreDidFinish", "after");
            EngineState.PlayerFrame(0.02f);
            Assert.AreEqual(new[] { "OnReportScoreDidFinish after" }, Seen.ToArray());
            string[] log = EngineState.TakeLog();
            Assert.AreEqual(2, Array.FindAll(log, line => line.StartsWith("exception") && line.Contains("FormatException")).Length,
                            "each parse error reaches the log: " + string.Join(" | ", log));
        }

        // A receiver with no subscriber still parses: a broken list still
        // reaches the log.
        [Test]
        public void AListIsParsedEvenWithoutSubscribers()
        {
            StorePlugins.NewReceiver();
            UnsubscribeAll();
            StorePlugins.QuarnStorePluginsPost("GameCenterManager", "categoriesDidLoad", "[]");
            EngineState.PlayerFrame(0.02f);
            string[] log = EngineState.TakeLog();
            Assert.AreEqual(1, Array.FindAll(log, line => line.Contains("FormatException")).Length, string.Join(" | ", log));
        }

        [Test]
        public void SubscriptionsCountAndUnsubscribingRemovesOne()
        {
            StorePlugins.NewReceiver();
            var calls = new List<string>();
            GameCenterStringHandler first = text => calls.Add("first " + text);
            GameCenterStringHandler second = text => calls.Add("second " + text);
            GameCenterStringHandler never = text => calls.Add("never");
            GameCenterManager.OnReportAchievementDidFinish += first;
            GameCenterManager.OnReportAchievementDidFinish += second;
            GameCenterManager.OnReportAchievementDidFinish += first;
            GameCenterManager.OnReportAchievementDidFinish -= never;
            StorePlugins.QuarnStorePluginsPost("GameCenterManager", "reportAchievementDidFinish", "a");
            EngineState.PlayerFrame(0.02f);
            GameCenterManager.OnReportAchievementDidFinish -= first;
            StorePlugins.QuarnStorePluginsPost("GameCenterManager", "reportAchievementDidFinish", "b");
            EngineState.PlayerFrame(0.02f);
            GameCenterManager.OnReportAchievementDidFinish -= first;
            GameCenterManager.OnReportAchievementDidFinish -= second;
            Assert.AreEqual(new[] { "first a", "second a", "first a", "first b", "second b" }, calls.ToArray(),
                            "in subscription order; the last occurrence goes first");
        }

        [Test]
        public void AThrowingHandlerStopsTheRestForThatMessageOnly()
        {
            StorePlugins.NewReceiver();
            var calls = new List<string>();
            GameCenterErrorHandler thrower = text => { calls.Add("thrower " + text); throw new InvalidOperationException("handler broke"); };
            GameCenterErrorHandler after = text => calls.Add("after " + text);
            GameCenterManager.OnLoadCategoryTitlesDidFail += thrower;
            GameCenterManager.OnLoadCategoryTitlesDidFail += after;
            StorePlugins.QuarnStorePluginsPost("GameCenterManager", "loadCategoryTitlesDidFail", "1");
            EngineState.PlayerFrame(0.02f);
            GameCenterManager.OnLoadCategoryTitlesDidFail -= thrower;
            StorePlugins.QuarnStorePluginsPost("GameCenterManager", "loadCategoryTitlesDidFail", "2");
            EngineState.PlayerFrame(0.02f);
            GameCenterManager.OnLoadCategoryTitlesDidFail -= after;
            Assert.AreEqual(new[] { "thrower 1", "after 2" }, calls.ToArray());
            string[] log = EngineState.TakeLog();
            Assert.IsTrue(Array.Exists(log, line => line.Contains("handler broke")), string.Join(" | ", log));
        }

        [Test]
        public void AMessageBeforeAwakeIsDropped()
        {
            EngineState.DestroyAllGameObjects();
            SubscribeAll();
            new GameObject("SomethingElse");
            StorePlugins.QuarnStorePluginsPost("GameCenterManager", "reportScoreDidFinish", "lost");
            EngineState.PlayerFrame(0.02f);
            new GameObject("Receiver").AddComponent<GameCenterManager>();
            StorePlugins.QuarnStorePluginsPost("GameCenterManager", "reportScoreDidFinish", "kept");
            EngineState.PlayerFrame(0.02f);
            Assert.AreEqual(new[] { "OnReportScoreDidFinish kept" }, Seen.ToArray());
        }

        [Test]
        public void AnswersFromFourThreadsArriveOnceInOrderOnTheMainThread()
        {
            StorePlugins.NewReceiver();
            int mainThread = Thread.CurrentThread.ManagedThreadId;
            var arrived = new List<string>();
            bool offMain = false;
            GameCenterStringHandler collect = text =>
            {
                arrived.Add(text);
                offMain |= Thread.CurrentThread.ManagedThreadId != mainThread;
            };
            GameCenterManager.OnReportScoreDidFinish += collect;
            StorePlugins.QuarnStorePluginsPostFromThreads("GameCenterManager", "reportScoreDidFinish", 4, 250);
            EngineState.PlayerFrame(0.02f);
            GameCenterManager.OnReportScoreDidFinish -= collect;
            Assert.IsFalse(offMain, "handlers run on the main thread");
            Assert.AreEqual(1000, arrived.Count);
            var next = new int[4];
            foreach (string text in arrived)
            {
                string[] parts = text.Split(':');
                int thread = int.Parse(parts[0]);
                Assert.AreEqual(next[thread], int.Parse(parts[1]), "thread " + thread + " in posting order");
                ++next[thread];
            }
            Assert.AreEqual(new int[] { 250, 250, 250, 250 }, next);
        }
    }
}
