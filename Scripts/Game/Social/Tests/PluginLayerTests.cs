using System;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    // The plug-in layer's other receivers, the selectable item list, the
    // multiplayer receiver off the bridge and the sample listeners.
    public class PluginLayerTests
    {
        static string Log()
        {
            return string.Join("\n", EngineState.TakeLog());
        }

        // The listeners' lines of the log (other subscribers of the
        // class-wide events may log too): their labels and the record lines.
        static string[] ListenerLines()
        {
            var lines = new List<string>();
            foreach (string line in EngineState.TakeLog())
            {
                if (line.StartsWith("log GameCenterManager: ") || line.StartsWith("log GameCenterMultiplayerManager: ") ||
                    line.StartsWith("log SocialNetworkingManager: ") || line.StartsWith("log <Score>"))
                    lines.Add(line);
            }
            return lines.ToArray();
        }

        static void StepSeconds(float seconds)
        {
            for (float t = 0; t < seconds; t += 0.1f)
                EngineState.PlayerFrame(0.1f);
        }

        [Test]
        public void TheItemListLoadsOnlyWhileEnabled()
        {
            EngineState.DestroyAllGameObjects();
            SelectableItemList.Reset();
            int calls = 0;
            ItemListCallback count = () => calls++;
            Assert.IsFalse(SelectableItemList.RequestItems(count, true), "disabled");
            Assert.AreEqual(0, calls);
            Assert.AreEqual(0, SelectableItemList.GetItems().Length);
            Assert.IsNull(GameObject.Find(SelectableItemList.ItemLoaderObjectName), "no loader");
            Assert.AreEqual("", SelectableItemList.GetItemIdsJoined());

            // Nothing stored: nothing restored.
            SelectableItemList.RestoreFromPreferences();
            Assert.IsFalse(SelectableItemList.IsEnabled());

            SelectableItemList.Enable(count);
            Assert.IsTrue(SelectableItemList.IsEnabled());
            Assert.IsNotNull(GameObject.Find(SelectableItemList.ItemLoaderObjectName), "the loader runs");
            Assert.IsTrue(SelectableItemList.HasItems());
            Assert.IsFalse(SelectableItemList.HasSelection());
            StepSeconds(1.5f);
            Assert.AreEqual(0, calls, "the loader takes two seconds");
            StepSeconds(1.0f);
            Assert.AreEqual(1, calls, "the pending callback ran once");
            Assert.AreEqual(1, PlayerPrefs.GetInt(SelectableItemList.ItemListEnabledKey, 0));
            Assert.IsNull(GameObject.Find(SelectableItemList.ItemLoaderObjectName), "the loader is gone");
            SelectableItem[] items = SelectableItemList.GetItems();
            Assert.AreEqual(10, items.Length);
            Assert.AreEqual(items[1].identifier, SelectableItemList.GetSelectedItemId());
            Assert.IsTrue(items[1].selected);
            Assert.IsFalse(items[0].selected);
            Assert.AreEqual(10, SelectableItemList.GetItemIdsJoined().Split(',').Length);

            // Loaded already: answered at once, no loader.
            Assert.IsTrue(SelectableItemList.RequestItems(count, false));
            Assert.AreEqual(2, calls);
            Assert.IsNull(GameObject.Find(SelectableItemList.ItemLoaderObjectName));

            SelectableItemList.Reset();
            Assert.AreEqual("", SelectableItemList.GetSelectedItemId());
            Assert.AreEqual(0, PlayerPrefs.GetInt(SelectableItemList.ItemListEnabledKey, 1));

            // A stored enabled state starts a load.
            PlayerPrefs.SetInt(SelectableItemList.ItemListEnabledKey, 1);
            SelectableItemList.RestoreFromPreferences();
            Assert.IsTrue(SelectableItemList.IsEnabled());
            StepSeconds(2.5f);
            Assert.AreEqual(10, SelectableItemList.GetItems().Length);
            SelectableItemList.Reset();
            EngineState.DestroyAllGameObjects();
        }

        [Test]
        public void ACoroutineHostAnswersIdleAndKeepsItsCoroutine()
        {
            EngineState.DestroyAllGameObjects();
            SelectableItemList.Reset();
            System.Reflection.MethodInfo idle = typeof(CoroutineHost).GetMethod("Idle", Type.EmptyTypes);
            Assert.IsNotNull(idle, "a public Idle without parameters");
            Assert.AreEqual(typeof(void), idle.ReturnType);
            Assert.AreEqual(0, typeof(CoroutineHost).GetFields(System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Public |
                                                               System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.DeclaredOnly).Length);

            int calls = 0;
            SelectableItemList.Enable(() => calls++);
            GameObject host = GameObject.Find(SelectableItemList.ItemLoaderObjectName);
            Assert.IsNotNull(host);
            EngineState.TakeLog();
            host.SendMessage("Idle", SendMessageOptions.RequireReceiver);
            idle.Invoke(host.GetComponent<CoroutineHost>(), null);
            Assert.AreEqual("", Log());
            StepSeconds(2.5f);
            Assert.AreEqual(1, calls, "the loader's coroutine ran to its end");
            Assert.AreEqual(10, SelectableItemList.GetItems().Length);
            SelectableItemList.Reset();
            EngineState.DestroyAllGameObjects();
        }

        [Test]
        public void TheOtherReceiversRaiseTheirEvents()
        {
            EngineState.DestroyAllGameObjects();
            var extra = new GameObject("x").AddComponent<ExtraPluginManager>();
            var minor = new GameObject("y").AddComponent<MinorPluginManager>();
            Assert.AreEqual("ExtraPluginManager", extra.gameObject.name);
            Assert.AreEqual("MinorPluginManager", minor.gameObject.name);
            var seen = new List<string>();
            ExtraPluginHandler none = () => seen.Add("1");
            ExtraPluginStringHandler text = t => seen.Add("2 " + t);
            ExtraPluginObjectHandler json = v => seen.Add("6 " + ((Dictionary<string, object>)v)["a"]);
            MinorPluginObjectHandler minorJson = v => seen.Add("m3 " + ((List<object>)v).Count);
            ExtraPluginManager.OnExtraMessage1 += none;
            ExtraPluginManager.OnExtraMessage2 += text;
            ExtraPluginManager.OnExtraMessage6 += json;
            MinorPluginManager.OnMinorMessage3 += minorJson;
            extra.extraMessage1("ignored");
            extra.extraMessage2("hello");
            extra.extraMessage6("{\"a\":7}");
            minor.minorMessage3("[1,2]");
            // Without a subscriber nothing is decoded, so a malformed text passes.
            extra.extraMessage3("x");
            minor.minorMessage5("x");
            ExtraPluginManager.OnExtraMessage1 -= none;
            ExtraPluginManager.OnExtraMessage2 -= text;
            ExtraPluginManager.OnExtraMessage6 -= json;
            MinorPluginManager.OnMinorMessage3 -= minorJson;
            minor.minorMessage3("[-]");
            extra.extraMessage1("");
            Assert.AreEqual(new[] { "1", "2 hello", "6 7", "m3 2" }, seen.ToArray());
            EngineState.DestroyAllGameObjects();
        }

        [Test]
        public void MultiplayerOffTheDeviceAnswersItsDefaults()
        {
            EngineState.SetPlatform(0);
            try
            {
                Assert.AreEqual(0, GameCenterMultiplayerBinding.GetAllConnectedPlayerIds().Length);
                Assert.IsFalse(GameCenterMultiplayerBinding.IsVOIPAllowed());
                Assert.AreEqual("", GameCenterMultiplayerBinding.SendMessageToAllPeers("a", "b", "c", true));
                Assert.AreEqual("", GameCenterMultiplayerBinding.SendMessageToPeers(new[] { "p" }, "a", "b", "c", false));
                GameCenterMultiplayerBinding.ShowMatchmakerWithMinMaxPlayers(2, 2);
                GameCenterMultiplayerBinding.FindAllActivity();
                GameCenterMultiplayerBinding.StartVoiceChat("none", true);
            }
            finally
            {
                EngineState.SetPlatform(8);
            }
            // On the device, without a match: one empty identifier.
            Assert.AreEqual(new[] { "" }, GameCenterMultiplayerBinding.GetAllConnectedPlayerIds());
            Assert.IsFalse(GameCenterMultiplayerBinding.IsVOIPAllowed());
            Assert.AreEqual("There is no current match", GameCenterMultiplayerBinding.SendMessageToAllPeers("a", "b", "c", true));
        }

        [Test]
        public void MultiplayerAnswersAreParsedBeforeTheyAreRaised()
        {
            EngineState.DestroyAllGameObjects();
            var manager = new GameObject("m").AddComponent<GameCenterMultiplayerManager>();
            Assert.AreEqual("GameCenterMultiplayerManager", manager.gameObject.name);
            var seen = new List<string>();
            MultiplayerCountHandler count = n => seen.Add("count " + n);
            MultiplayerPlayerHandler player = p => seen.Add("player " + p);
            MultiplayerHandler cancelled = () => seen.Add("cancelled");
            MultiplayerScoresHandler scores = s => seen.Add("scores " + s.Count);
            GameCenterMultiplayerManager.OnMatchmakerFoundMatchWithExpectedPlayerCount += count;
            GameCenterMultiplayerManager.OnPlayerDidConnectToMatch += player;
            GameCenterMultiplayerManager.OnMatchmakerWasCancelled += cancelled;
            GameCenterMultiplayerManager.OnMatchScoresMessage += scores;
            try
            {
                manager.matchmakerFoundMatchWithExpectedPlayerCount("2");
                manager.playerDidConnectToMatch("G:2");
                manager.matchmakerWasCancelled("whatever");
                manager.matchScoresMessage("[]");
                Assert.Throws<FormatException>(() => manager.matchmakerFoundMatchWithExpectedPlayerCount("two"));
                // Parsed even without a subscriber.
                Assert.Throws<FormatException>(() => manager.findAllActivityFinished("x"));
                Assert.AreEqual(new[] { "count 2", "player G:2", "cancelled", "scores 0" }, seen.ToArray());
            }
            finally
            {
                GameCenterMultiplayerManager.OnMatchmakerFoundMatchWithExpectedPlayerCount -= count;
                GameCenterMultiplayerManager.OnPlayerDidConnectToMatch -= player;
                GameCenterMultiplayerManager.OnMatchmakerWasCancelled -= cancelled;
                GameCenterMultiplayerManager.OnMatchScoresMessage -= scores;
                EngineState.DestroyAllGameObjects();
            }
        }

        [Test]
        public void TheListenersLogEveryEventWhileEnabled()
        {
            EngineState.DestroyAllGameObjects();
            var receivers = new GameObject("receivers");
            var gameCenter = receivers.AddComponent<GameCenterManager>();
            var multiplayer = new GameObject("mp").AddComponent<GameCenterMultiplayerManager>();
            var social = new GameObject("social").AddComponent<SocialNetworkingManager>();
            var listeners = new GameObject("listeners");
            listeners.AddComponent<GameCenterEventListener>();
            listeners.AddComponent<GameCenterMultiplayerEventListener>();
            listeners.AddComponent<SocialNetworkingEventListener>();
            EngineState.TakeLog();

            string score = "[{\"category\":\"hs\",\"formattedValue\":\"5\",\"value\":5,\"playerId\":\"G:1\",\"rank\":1,\"isFriend\":true,\"date\":0}]";
            object[][] cases =
            {
                new object[] { (Action)(() => gameCenter.achievementsDidLoad("[]")), new[] { "log GameCenterManager: AchievementsDidLoad" } },
                new object[] { (Action)(() => gameCenter.reportScoreDidFail(null)), new[] { "log GameCenterManager: ReportScoreDidFail" } },
                new object[] { (Action)(() => gameCenter.reportScoreDidFail("no")), new[] { "log GameCenterManager: ReportScoreDidFailno" } },
                new object[] { (Action)(() => gameCenter.retrieveScoresDidLoad(score)),
                               new[] { "log GameCenterManager: RetrieveScoresDidLoad", "log " + GameCenterScore.FromJson(score)[0] } },
                new object[] { (Action)(() => multiplayer.findAllActivityFinished("3")), new[] { "log GameCenterMultiplayerManager: FindAllActivityFinished3" } },
                new object[] { (Action)(() => multiplayer.inviteRequestReceived("")), new[] { "log GameCenterMultiplayerManager: InviteRequestReceived" } },
                new object[] { (Action)(() => social.facebookDidReceiveFriends("{\"data\":[1,2,3]}")), new[] { "log SocialNetworkingManager: FacebookDidReceiveFriends3" } },
                new object[] { (Action)(() => social.facebookDidReceiveCustomRequest("{\"a\":1}")), new[] { "log SocialNetworkingManager: FacebookDidReceiveCustomRequest" } },
            };
            for (int i = 0; i < cases.Length; i++)
            {
                ((Action)cases[i][0])();
                Assert.AreEqual((string[])cases[i][1], ListenerLines(), "case " + i);
            }

            listeners.SetActiveWithChildren(false);
            gameCenter.reportScoreDidFail("no");
            multiplayer.findAllActivityFinished("3");
            social.facebookDidReceiveFriends("{}");
            Assert.AreEqual(0, ListenerLines().Length, "disabled listeners log nothing");
            EngineState.DestroyAllGameObjects();
        }
    }
}
