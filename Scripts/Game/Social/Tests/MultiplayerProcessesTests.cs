using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Net;
using System.Net.Sockets;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    // The multiplayer binding and manager between two players: this run and a
    // second run of these tests in another process, which plays the other
    // side. What one side sends to all peers reaches the other side's
    // manager, which raises it as its event.
    public class MultiplayerProcessesTests
    {
        const string PeerPortVariable = "QUARN_MULTIPLAYER_PEER_PORT";
        const string PeerTest = "AnswersPeerMessagesAsTheOtherProcess";

        static string s_State;

        // A signed-in local player of its own, the rendezvous port and a
        // receiver, on the device.
        static void Configure(string playerId, int port)
        {
            s_State = Scratch.PathOf("mp-managed.json");
            File.Delete(s_State);
            string settings = "{\"enabled\":true,\"localPlayer\":{\"playerId\":\"" + playerId + "\",\"alias\":\"" + playerId + "\"}," +
                              "\"multiplayer\":{\"rendezvousPort\":" + port + ",\"waitSeconds\":20}}";
            StorePlugins.QuarnScoreboardConfigure(settings, "4.1", s_State);
            StorePlugins.QuarnScoreboardSignIn(true);
            Assert.IsTrue(StorePlugins.QuarnStorePluginsWaitForRequests(10.0), "signed in");
            EngineState.SetPlatform(8);
            EngineState.DestroyAllGameObjects();
            new GameObject("Receiver").AddComponent<GameCenterMultiplayerManager>();
            EngineState.PlayerFrame(0.02f);
            EngineState.TakeLog();
        }

        static void Reset()
        {
            StorePlugins.QuarnScoreboardConfigure(null, "4.1", "");
            File.Delete(s_State);
            EngineState.DestroyAllGameObjects();
        }

        // Frames (the bridge's answers delivered) until done, at most seconds.
        static bool StepUntil(Func<bool> done, double seconds)
        {
            DateTime end = DateTime.UtcNow.AddSeconds(seconds);
            while (!done() && DateTime.UtcNow < end)
            {
                StorePlugins.QuarnStorePluginsWaitForRequests(0.02);
                EngineState.PlayerFrame(0.02f);
            }
            return done();
        }

        static int FreeUdpPort()
        {
            using (var socket = new UdpClient(new IPEndPoint(IPAddress.Loopback, 0)))
                return ((IPEndPoint)socket.Client.LocalEndPoint).Port;
        }

        [Test]
        public void MessagesToAllPeersRaiseTheOtherSidesManagerEvents()
        {
            if (Environment.GetEnvironmentVariable(PeerPortVariable) != null)
                return;
            int port = FreeUdpPort();
            Configure("G:host", port);
            var events = new List<string>();
            MultiplayerPlayerHandler connected = p => events.Add("connected " + p);
            MultiplayerPlayerHandler silent = p => events.Add("silent " + p);
            MultiplayerCountHandler activity = n => events.Add("activity " + n);
            GameCenterMultiplayerManager.OnPlayerDidConnectToMatch += connected;
            GameCenterMultiplayerManager.OnPlayerIsSilent += silent;
            GameCenterMultiplayerManager.OnFindAllActivityFinished += activity;
            var start = new ProcessStartInfo(EngineState.RunnerPath(), EngineState.RunnerArguments() + " --filter " + PeerTest);
            start.UseShellExecute = false;
            start.EnvironmentVariables[PeerPortVariable] = port.ToString();
            Process peer = Process.Start(start);
            try
            {
                GameCenterMultiplayerBinding.FindMatchProgrammaticallyWithMinMaxPlayers(2, 2);
                Assert.IsTrue(StepUntil(() => events.Contains("connected G:peer"), 30), string.Join(", ", events.ToArray()));

                // A text message, reliably: the other side hears that the host
                // speaks, and answers that it is silent.
                Assert.AreEqual("", GameCenterMultiplayerBinding.SendMessageToAllPeers("GameCenterMultiplayerManager", "playerIsSpeaking",
                                                                                        "G:host", true));
                Assert.IsTrue(StepUntil(() => events.Contains("silent G:host heard"), 20), string.Join(", ", events.ToArray()));
                // A count, not reliably: parsed on the other side, answered one more.
                Assert.AreEqual("", GameCenterMultiplayerBinding.SendMessageToAllPeers("GameCenterMultiplayerManager", "findAllActivityFinished",
                                                                                        "41", false));
                Assert.IsTrue(StepUntil(() => events.Contains("activity 42"), 20), string.Join(", ", events.ToArray()));

                // Leaving the match lets the other side end.
                GameCenterMultiplayerBinding.DisconnectFromMatch();
                Assert.IsTrue(peer.WaitForExit(30000), "the other side ends");
                Assert.AreEqual(0, peer.ExitCode, "the other side's tests passed");
            }
            finally
            {
                GameCenterMultiplayerManager.OnPlayerDidConnectToMatch -= connected;
                GameCenterMultiplayerManager.OnPlayerIsSilent -= silent;
                GameCenterMultiplayerManager.OnFindAllActivityFinished -= activity;
                if (!peer.HasExited)
                    peer.Kill();
                Reset();
            }
        }

        // The other side: runs only in the process the test above starts.
        [Test]
        public void AnswersPeerMessagesAsTheOtherProcess()
        {
            string port = Environment.GetEnvironmentVariable(PeerPortVariable);
            if (port == null)
                return;
            Configure("G:peer", int.Parse(port));
            bool gone = false;
            MultiplayerPlayerHandler speaking = p => GameCenterMultiplayerBinding.SendMessageToAllPeers("GameCenterMultiplayerManager", "playerIsSilent",
                                                                                                      p + " heard", true);
            MultiplayerCountHandler activity = n => GameCenterMultiplayerBinding.SendMessageToAllPeers("GameCenterMultiplayerManager", "findAllActivityFinished",
                                                                                                     (n + 1).ToString(), true);
            MultiplayerPlayerHandler left = p => gone = p == "G:host";
            GameCenterMultiplayerManager.OnPlayerIsSpeaking += speaking;
            GameCenterMultiplayerManager.OnFindAllActivityFinished += activity;
            GameCenterMultiplayerManager.OnPlayerDidDisconnectFromMatch += left;
            try
            {
                GameCenterMultiplayerBinding.FindMatchProgrammaticallyWithMinMaxPlayers(2, 2);
                Assert.IsTrue(StepUntil(() => gone, 60), "the host leaves the match");
                GameCenterMultiplayerBinding.DisconnectFromMatch();
            }
            finally
            {
                GameCenterMultiplayerManager.OnPlayerIsSpeaking -= speaking;
                GameCenterMultiplayerManager.OnFindAllActivityFinished -= activity;
                GameCenterMultiplayerManager.OnPlayerDidDisconnectFromMatch -= left;
                Reset();
            }
        }
    }
}
