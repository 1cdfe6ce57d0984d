using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using System.Security.Cryptography;
using System.Text;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    // The game's web service client against the service stand-in, which
    // recomputes every signature and refuses a wrong one.
    public class OnlineHighscoresTests
    {
        [DllImport("__Internal")] static extern void QuarnStorePluginsSetServiceSettings(string settingsJson);

        static void FreshDevice()
        {
            EngineState.DestroyAllGameObjects();
            EngineState.SetEditor(false);
            EngineState.SetPlatform(8);
            PlayerPrefs.SetInt(FacebookService.FacebookLoginFlagKey, 0);
            PlayerPrefs.SetString(OnlineHighscores.StoredEntryKey, "");
            PlayerPrefs.SetString(OnlineHighscores.IdentityKey, "");
            OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
            EngineState.TakeLog();
        }

        static string Log()
        {
            return string.Join("\n", EngineState.TakeLog());
        }

        static List<string> Requests(SocialStandIn standIn, string path)
        {
            return standIn.Requests(path);
        }

        static bool Uploaded(WWW request)
        {
            return SocialStandIn.StepUntil(() => request.isDone);
        }

        [Test]
        public void Md5HexPassesTheReferenceVectors()
        {
            string[,] cases =
            {
                { "", "d41d8cd98f00b204e9800998ecf8427e" },
                { "a", "0cc175b9c0f1b6a831c399e269772661" },
                { "abc", "900150983cd24fb0d6963f7d28e17f72" },
                { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
                { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
                { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
                { "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a" },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
                Assert.AreEqual(cases[i, 1], ToolkitUtils.Md5Hex(cases[i, 0]), cases[i, 0]);
        }

        [Test]
        public void TheKeyComesFromTheEntryTheConfigurationNames()
        {
            FreshDevice();
            QuarnStorePluginsSetServiceSettings("{\"highscores\":{\"serviceKey\":\"first-key-12\",\"otherKey\":\"second-key-1\"}}");
            OnlineHighscores.SetServiceKeyFromSetting("highscores.serviceKey");
            Assert.AreEqual("first-key-12", OnlineHighscores.ServiceKey);
            OnlineHighscores.SetServiceKeyFromSetting("highscores.otherKey");
            Assert.AreEqual("second-key-1", OnlineHighscores.ServiceKey);
            OnlineHighscores.SetServiceKeyFromSetting("highscores.missing");
            Assert.AreEqual("second-key-1", OnlineHighscores.ServiceKey, "a missing entry keeps the key");
            Assert.IsTrue(Log().Contains("error Online high scores: no service key under 'highscores.missing'"));
            QuarnStorePluginsSetServiceSettings("{}");
        }

        [Test]
        public void AScoreUploadCarriesItsParametersInOrderEscapedAndSigned()
        {
            FreshDevice();
            using (var standIn = new SocialStandIn())
            {
                OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
                Assert.AreEqual(12, OnlineHighscores.ServiceKey.Length);
                var entry = new OnlineHighscores.Entry();
                entry.facebookUserId = "100002";
                entry.twitterUserName = "Zo\u00eb & J\u00fcrgen/\u2713";
                entry.deviceId = "device 1";
                entry.identity = "OK_P1_abcde";
                entry.score = 4321;
                entry.shared = 1;
                string address = OnlineHighscores.ScoreAddress(entry);
                string query = address.Substring(address.IndexOf('?') + 1);
                string[] names = { "score", "fr", "ch", "r1", "dev", "r2", "id", "plat", "model", "shared", "sig" };
                string[] pairs = query.Split('&');
                Assert.AreEqual(names.Length, pairs.Length, query);
                for (int i = 0; i < names.Length; i++)
                    Assert.IsTrue(pairs[i].StartsWith(names[i] + "="), "parameter " + i + " of " + query);
                Assert.AreEqual("ch=" + WWW.EscapeURL(entry.twitterUserName), pairs[2]);
                Assert.IsFalse(pairs[2].Contains("\u00eb") || pairs[2].Contains("&") || pairs[2].Contains("/"), pairs[2]);

                // The digest as the service computes it: the key, then the
                // values without separators, over UTF-8.
                string digestText = OnlineHighscores.ServiceKey + "4321" + string.Concat(entry.Fields()) + "1";
                string expected;
                using (MD5 md5 = MD5.Create())
                    expected = BitConverter.ToString(md5.ComputeHash(Encoding.UTF8.GetBytes(digestText))).Replace("-", "").ToLowerInvariant();
                Assert.AreEqual("sig=" + expected, pairs[10]);

                var request = new WWW(address);
                Assert.IsTrue(Uploaded(request));
                Assert.AreEqual("ok", request.text);
                List<string> lines = Requests(standIn, "/web/scores/upload");
                Assert.AreEqual(1, lines.Count);
                Assert.IsTrue(lines[0].Contains("\"status\": 200"), lines[0]);
                Assert.IsTrue(lines[0].Contains("[\"ch\", \"Zo\\u00eb & J\\u00fcrgen/\\u2713\"]"), lines[0]);

                // A wrong signature is answered with an error.
                var forged = new WWW(address.Replace("score=4321", "score=4322"));
                Assert.IsTrue(Uploaded(forged));
                Assert.AreEqual("error: bad signature", forged.text);
                lines = Requests(standIn, "/web/scores/upload");
                Assert.IsTrue(lines[1].Contains("\"status\": 403"), lines[1]);

                // The uploaded score of a friends user joins the friend table.
                var table = new WWW(FacebookWeb.FriendScoresUrl + "100002");
                Assert.IsTrue(Uploaded(table));
                Assert.AreEqual("100002:4321", table.text);
            }
        }

        [Test]
        public void AStoredEntryIsSentFirstThenCleared()
        {
            FreshDevice();
            using (var standIn = new SocialStandIn())
            {
                OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
                var stored = new OnlineHighscores.Entry();
                stored.facebookUserId = "100003";
                stored.score = 900;
                stored.shared = 1;
                OnlineHighscores.StoreEntryIfBetter(stored);
                var received = new List<string>();
                GameEventHandler onScore = (name, data) => received.Add(((KeyValuePair<string, int>)data).Key + "=" + ((KeyValuePair<string, int>)data).Value);
                EventDispatcher.Instance.AddListener(GameEvents.FriendScoreReceived, onScore);

                OnlineHighscores.RequestScores(250, false);
                Assert.IsTrue(SocialStandIn.StepUntil(() => GameObject.Find(OnlineHighscores.ScoreUploadHostName) == null), "the upload ends");
                EventDispatcher.Instance.RemoveListener(GameEvents.FriendScoreReceived, onScore);
                List<string> lines = Requests(standIn, "/web/scores/upload");
                Assert.AreEqual(2, lines.Count);
                Assert.IsTrue(lines[0].Contains("[\"score\", \"900\"]") && lines[0].Contains("\"status\": 200"), lines[0]);
                Assert.IsTrue(lines[0].Contains("[\"shared\", \"1\"]"), lines[0]);
                Assert.IsTrue(lines[1].Contains("[\"score\", \"250\"]") && lines[1].Contains("\"status\": 200"), lines[1]);
                Assert.IsTrue(lines[1].Contains("[\"shared\", \"0\"]"), lines[1]);
                // Only the entry with a friends service user tells the friend
                // table.
                Assert.AreEqual(new[] { "100003=900" }, received.ToArray());
                Assert.IsNull(OnlineHighscores.LoadStoredEntry());
            }
        }

        [Test]
        public void AnUploadTheServiceRefusesOrFailsKeepsTheScoreForTheNextUpload()
        {
            foreach (int status in new[] { 403, 500 })
            {
                FreshDevice();
                using (var standIn = new SocialStandIn())
                {
                    OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
                    standIn.Command("fail /web/scores/upload " + status);
                    OnlineHighscores.RequestScores(640, true);
                    Assert.IsTrue(SocialStandIn.StepUntil(() => GameObject.Find(OnlineHighscores.ScoreUploadHostName) == null), "the upload ends");
                    OnlineHighscores.Entry stored = OnlineHighscores.LoadStoredEntry();
                    Assert.IsNotNull(stored, "kept after " + status);
                    Assert.AreEqual(640, stored.score);
                    Assert.IsTrue(Log().Contains("error Online high scores: entry 0 failed: The server answered with HTTP status " + status), status.ToString());

                    // The next upload the service takes sends the kept score first.
                    OnlineHighscores.RequestScores(120, false);
                    Assert.IsTrue(SocialStandIn.StepUntil(() => GameObject.Find(OnlineHighscores.ScoreUploadHostName) == null), "the upload ends");
                    List<string> lines = Requests(standIn, "/web/scores/upload");
                    Assert.AreEqual(3, lines.Count, status.ToString());
                    Assert.IsTrue(lines[0].Contains("\"status\": " + status), lines[0]);
                    Assert.IsTrue(lines[1].Contains("[\"score\", \"640\"]") && lines[1].Contains("\"status\": 200"), lines[1]);
                    Assert.IsTrue(lines[2].Contains("[\"score\", \"120\"]") && lines[2].Contains("\"status\": 200"), lines[2]);
                    Assert.IsNull(OnlineHighscores.LoadStoredEntry());
                }
            }
        }

        // A second game ends while the first one's upload awaits its answer:
        // the second upload sends the first's score again (the kept entry),
        // and the first's answer must not clear the better score kept since;
        // a kill or a level change then would lose it.
        [Test]
        public void AnAnswerClearsOnlyTheEntryItsRequestCarried()
        {
            FreshDevice();
            using (var standIn = new SocialStandIn())
            {
                OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
                standIn.Command("hold /web/scores/upload 30");
                OnlineHighscores.RequestScores(35, false);
                Assert.IsTrue(SocialStandIn.StepUntil(() => Requests(standIn, "/web/scores/upload").Count == 1), "the first upload is held");
                OnlineHighscores.RequestScores(50, false);
                Assert.AreEqual(50, OnlineHighscores.LoadStoredEntry().score, "kept before its upload");
                Assert.IsTrue(SocialStandIn.StepUntil(() => Requests(standIn, "/web/scores/upload").Count == 2), "the second upload is held");

                standIn.Command("release /web/scores/upload");
                var log = new StringBuilder();
                Assert.IsTrue(SocialStandIn.StepUntil(() => log.Append(Log()).ToString().Contains("log Online high scores: entry 0 uploaded")),
                              "the first upload's answer arrives");
                OnlineHighscores.Entry kept = OnlineHighscores.LoadStoredEntry();
                Assert.IsNotNull(kept, "the accepted 35 cleared the better 50");
                Assert.AreEqual(50, kept.score);

                standIn.Command("hold /web/scores/upload 0");
                standIn.Command("release /web/scores/upload");
                Assert.IsTrue(SocialStandIn.StepUntil(() => GameObject.Find(OnlineHighscores.ScoreUploadHostName) == null), "both uploads end");
                List<string> lines = Requests(standIn, "/web/scores/upload");
                var answered = lines.FindAll(line => line.Contains("\"status\": 200"));
                Assert.AreEqual(3, answered.Count, string.Join("\n", lines.ToArray()));
                Assert.IsTrue(answered[0].Contains("[\"score\", \"35\"]") && answered[1].Contains("[\"score\", \"35\"]"), string.Join("\n", lines.ToArray()));
                Assert.IsTrue(answered[2].Contains("[\"score\", \"50\"]"), answered[2]);
                Assert.IsNull(OnlineHighscores.LoadStoredEntry(), "the service took the better score too");
            }
        }

        [Test]
        public void ASecureUploadIsNotRedirectedToPlainHttp()
        {
            FreshDevice();
            // The plain service starts first: the secure one's settings are the ones in force.
            using (var plain = new SocialStandIn())
            using (var secure = new SocialStandIn(true))
            {
                OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
                Assert.IsTrue(OnlineHighscores.ScoreUploadUrl.StartsWith("https://"), OnlineHighscores.ScoreUploadUrl);
                secure.Command("redirect /web/scores/upload http://127.0.0.1:" + plain.Port + "/web/scores/upload");
                OnlineHighscores.RequestScores(640, true);
                Assert.IsTrue(SocialStandIn.StepUntil(() => GameObject.Find(OnlineHighscores.ScoreUploadHostName) == null), "the upload ends");
                Assert.AreEqual(1, Requests(secure, "/web/scores/upload").Count);
                Assert.AreEqual(0, Requests(plain, "/web/scores/upload").Count, "the signed upload went out in clear");
                Assert.IsTrue(Log().Contains("redirected to an address that is not secure"));
                OnlineHighscores.Entry stored = OnlineHighscores.LoadStoredEntry();
                Assert.IsNotNull(stored);
                Assert.AreEqual(640, stored.score);
            }
        }

        const string OtherPlayerServices = "QUARN_OTHER_PLAYER_SERVICES";
        const string OtherPlayerScore = "QUARN_OTHER_PLAYER_SCORE";
        const string OtherPlayerKept = "QUARN_OTHER_PLAYER_KEPT";
        const string OtherPlayerTest = "UploadsAScoreAsAnotherPlayerOfTheDevice";

        // kept: the score of an entry a failed upload kept, 0 for none.
        static Process StartOtherPlayer(string home, string services, int score, int kept)
        {
            var start = new ProcessStartInfo(EngineState.RunnerPath(), EngineState.RunnerArguments() + " --filter " + OtherPlayerTest);
            start.UseShellExecute = false;
            start.EnvironmentVariables["QUARN_MANAGED_TESTS_HOME"] = home;
            start.EnvironmentVariables[OtherPlayerServices] = services;
            start.EnvironmentVariables[OtherPlayerScore] = score.ToString();
            start.EnvironmentVariables[OtherPlayerKept] = kept.ToString();
            return Process.Start(start);
        }

        // A player of one device uploads score (with a kept entry of kept,
        // when not 0) while the service holds every answer, and is killed as
        // its first request waits; then the device's next start uploads next
        // with what was kept, and must leave nothing kept. The service's
        // request lines, the held one first.
        static List<string> UploadsAcrossAKill(int kept, int score, int next)
        {
            string home = Scratch.PathOf("killed-upload-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(Path.Combine(home, "config"));
            Process first = null;
            try
            {
                using (var standIn = new SocialStandIn())
                {
                    string services = Path.Combine(home, "services.json");
                    File.WriteAllText(services, StorePlugins.QuarnServiceSetting(""));
                    standIn.Command("hold /web/scores/upload 60");
                    first = StartOtherPlayer(home, services, score, kept);
                    DateTime end = DateTime.UtcNow.AddSeconds(30);
                    while (Requests(standIn, "/web/scores/upload").Count == 0 && DateTime.UtcNow < end && !first.HasExited)
                        System.Threading.Thread.Sleep(20);
                    List<string> held = Requests(standIn, "/web/scores/upload");
                    Assert.AreEqual(1, held.Count, "the first player's upload reached the service");
                    Assert.IsTrue(held[0].Contains("\"status\": \"held\""), held[0]);
                    first.Kill();
                    first.WaitForExit();

                    standIn.Command("hold /web/scores/upload 0");
                    using (Process second = StartOtherPlayer(home, services, next, 0))
                    {
                        Assert.IsTrue(second.WaitForExit(60000), "the second start ends");
                        Assert.AreEqual(0, second.ExitCode, "the second start's upload went through and cleared the kept score");
                    }
                    return Requests(standIn, "/web/scores/upload");
                }
            }
            finally
            {
                if (first != null && !first.HasExited)
                    first.Kill();
                Directory.Delete(home, true);
            }
        }

        // A player killed while the service holds its upload's answer keeps
        // the score: the next start sends it first.
        [Test]
        public void AScoreWhoseUploadWasCutByAKillIsSentAtTheNextStart()
        {
            if (Environment.GetEnvironmentVariable(OtherPlayerServices) != null)
                return;
            List<string> lines = UploadsAcrossAKill(0, 777, 5);
            Assert.AreEqual(3, lines.Count, string.Join("\n", lines.ToArray()));
            Assert.IsTrue(lines[0].Contains("[\"score\", \"777\"]"), lines[0]);
            Assert.IsTrue(lines[1].Contains("[\"score\", \"777\"]") && lines[1].Contains("\"status\": 200"), lines[1]);
            Assert.IsTrue(lines[2].Contains("[\"score\", \"5\"]") && lines[2].Contains("\"status\": 200"), lines[2]);
        }

        // With a lower score kept from a failed upload, a better new score is
        // kept before the kept one's request goes out: a kill while that
        // answer is awaited leaves the better score for the next start.
        [Test]
        public void ABetterScoreOutlivesAKillWhileTheKeptOnesAnswerIsAwaited()
        {
            if (Environment.GetEnvironmentVariable(OtherPlayerServices) != null)
                return;
            List<string> lines = UploadsAcrossAKill(5, 35, 1);
            Assert.AreEqual(3, lines.Count, string.Join("\n", lines.ToArray()));
            Assert.IsTrue(lines[0].Contains("[\"score\", \"5\"]"), "the kept entry goes first: " + lines[0]);
            Assert.IsTrue(lines[1].Contains("[\"score\", \"35\"]") && lines[1].Contains("\"status\": 200"), lines[1]);
            Assert.IsTrue(lines[2].Contains("[\"score\", \"1\"]") && lines[2].Contains("\"status\": 200"), lines[2]);
        }

        // The player the tests above start: uploads a score with what the
        // device kept, stepping frames as the player does (the frame, whose
        // end writes the preferences, then the web requests) until the upload
        // ends; it leaves nothing kept.
        [Test]
        public void UploadsAScoreAsAnotherPlayerOfTheDevice()
        {
            string services = Environment.GetEnvironmentVariable(OtherPlayerServices);
            if (services == null)
                return;
            EngineState.DestroyAllGameObjects();
            EngineState.SetEditor(false);
            EngineState.SetPlatform(8);
            QuarnStorePluginsSetServiceSettings(File.ReadAllText(services));
            OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
            int kept = int.Parse(Environment.GetEnvironmentVariable(OtherPlayerKept) ?? "0");
            if (kept != 0)
            {
                var failed = new OnlineHighscores.Entry();
                failed.score = kept;
                OnlineHighscores.StoreEntryIfBetter(failed);
            }
            OnlineHighscores.RequestScores(int.Parse(Environment.GetEnvironmentVariable(OtherPlayerScore)), false);
            DateTime end = DateTime.UtcNow.AddSeconds(60);
            while (GameObject.Find(OnlineHighscores.ScoreUploadHostName) != null && DateTime.UtcNow < end)
            {
                EngineState.PlayerFrame(0.02f);
                EngineState.ServiceWeb(0.02f);
            }
            Assert.IsNull(GameObject.Find(OnlineHighscores.ScoreUploadHostName), "the upload ended");
            Assert.IsNull(OnlineHighscores.LoadStoredEntry(), "nothing is kept once the service took it");
            QuarnStorePluginsSetServiceSettings("{}");
        }

        [Test]
        public void AFailedUploadKeepsTheBetterEntry()
        {
            FreshDevice();
            // Nothing listens on the service's port: every upload fails.
            QuarnStorePluginsSetServiceSettings("{\"highscores\":{\"serviceKey\":\"abcdefghijkl\",\"baseUrl\":\"http://127.0.0.1:1\"," +
                                                "\"scoreUploadUrl\":\"up?score=\"}}");
            OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
            OnlineHighscores.RequestScores(700, true);
            Assert.IsTrue(SocialStandIn.StepUntil(() => GameObject.Find(OnlineHighscores.ScoreUploadHostName) == null), "the upload ends");
            OnlineHighscores.Entry stored = OnlineHighscores.LoadStoredEntry();
            Assert.IsNotNull(stored);
            Assert.AreEqual(700, stored.score);
            Assert.AreEqual(1, stored.shared);
            Assert.IsTrue(Log().Contains("error Online high scores: entry 0 failed"));

            // A stored shared entry outranks an unshared one, then the higher
            // score wins, and a tie goes to the newer entry.
            object[][] cases =
            {
                new object[] { 300, 1, 500, 0, 300, 1 },
                new object[] { 500, 0, 300, 1, 300, 1 },
                new object[] { 500, 0, 400, 0, 500, 0 },
                new object[] { 400, 0, 500, 0, 500, 0 },
                new object[] { 400, 1, 400, 1, 400, 1 },
            };
            foreach (object[] c in cases)
            {
                PlayerPrefs.SetString(OnlineHighscores.StoredEntryKey, "");
                var old = new OnlineHighscores.Entry();
                old.score = (int)c[0];
                old.shared = (int)c[1];
                old.deviceId = "old";
                OnlineHighscores.StoreEntryIfBetter(old);
                var fresh = new OnlineHighscores.Entry();
                fresh.score = (int)c[2];
                fresh.shared = (int)c[3];
                fresh.deviceId = "new";
                OnlineHighscores.StoreEntryIfBetter(fresh);
                OnlineHighscores.Entry kept = OnlineHighscores.LoadStoredEntry();
                string label = string.Join(",", Array.ConvertAll(c, o => o.ToString()));
                Assert.AreEqual((int)c[4], kept.score, label);
                Assert.AreEqual((int)c[5], kept.shared, label);
            }
            Assert.AreEqual("new", OnlineHighscores.LoadStoredEntry().deviceId, "a tie goes to the newer entry");
            PlayerPrefs.SetString(OnlineHighscores.StoredEntryKey, "");
            QuarnStorePluginsSetServiceSettings("{}");
        }

        [Test]
        public void EntryTextsAndScoreTablesReadBack()
        {
            FreshDevice();
            var entry = new OnlineHighscores.Entry();
            entry.facebookUserId = "1";
            entry.twitterUserName = "tw";
            entry.deviceId = "dev";
            entry.identity = "id";
            entry.score = -5;
            entry.shared = 1;
            string text = entry.ToString();
            Assert.AreEqual(9, text.Split(':').Length, text);
            OnlineHighscores.Entry back = OnlineHighscores.Entry.Parse(text);
            Assert.AreEqual(text, back.ToString());

            EngineState.TakeLog();
            Assert.IsNull(OnlineHighscores.Entry.Parse("a:b:c:d:e:f:g:5"));
            Assert.IsTrue(Log().Contains("error Online high scores: an entry needs 9 fields, not 8"));
            OnlineHighscores.Entry unreadable = OnlineHighscores.Entry.Parse("a:b:c:d:e:f:g:many:x");
            Assert.AreEqual(0, unreadable.score);
            Assert.AreEqual(0, unreadable.shared);

            Dictionary<string, int> table = OnlineHighscores.ParseScoreTable("ann:5,,bo: 7 ,nocolon,x:y");
            Assert.AreEqual(2, table.Count);
            Assert.AreEqual(5, table["ann"]);
            Assert.AreEqual(7, table["bo"]);
            Assert.IsTrue(Log().Contains("warning Score table item 2 is not a name and a score: nocolon"));
        }

        // Registration responses: "<status>_<identifier>_<check>", the check
        // five characters of the digest of the key, the status, "_" and the
        // identifier.
        [Test]
        public void OnlyARegistrationThatPassesItsCheckIsStored()
        {
            FreshDevice();
            QuarnStorePluginsSetServiceSettings("{\"highscores\":{\"serviceKey\":\"abcdefghijkl\",\"baseUrl\":\"http://127.0.0.1:1\"," +
                                                "\"recordPostUrl\":\"rec?kind=\"}}");
            OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
            string good = "OK_P42_" + ToolkitUtils.Md5Hex("abcdefghijklOK_P42").Substring(7, 5);
            string other = "LATER_P43_" + ToolkitUtils.Md5Hex("abcdefghijklLATER_P43").Substring(7, 5);
            object[][] cases =
            {
                new object[] { "good", good, true, "" },
                new object[] { "bad check code", "OK_P42_zzzzz", false, "error Online high scores: the registration's check code does not match; not stored" },
                new object[] { "two parts", "OK_P42", false, "error Online high scores: a registration needs 3 parts, not 2" },
                new object[] { "four parts", good + "_extra", true, "error Online high scores: a registration needs 3 parts, not 4" },
                new object[] { "another status", other, true, "log Online high scores: registration status LATER" },
                new object[] { "empty", "", false, "error Online high scores: a registration needs 3 parts, not 1" },
            };
            foreach (object[] c in cases)
            {
                EngineState.DestroyAllGameObjects();
                OnlineHighscores.SetIdentity("");
                EngineState.TakeLog();
                bool stored = OnlineHighscores.AcceptRegistration((string)c[1]);
                string log = Log();
                Assert.AreEqual((bool)c[2], stored, (string)c[0]);
                Assert.AreEqual(stored ? (string)c[1] : "", OnlineHighscores.GetIdentity(), (string)c[0]);
                Assert.AreEqual(stored, GameObject.Find(OnlineHighscores.RecordPostHostName) != null, (string)c[0] + ": the device record");
                if (((string)c[3]).Length > 0)
                    Assert.IsTrue(log.Contains((string)c[3]), (string)c[0] + ": " + log);
            }
            EngineState.DestroyAllGameObjects();
            OnlineHighscores.SetIdentity("");
            QuarnStorePluginsSetServiceSettings("{}");
        }

        [Test]
        public void RegistrationRunsOnceAndPostsTheDeviceRecord()
        {
            FreshDevice();
            using (var standIn = new SocialStandIn())
            {
                OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
                OnlineHighscores.RegisterIfNeeded();
                Assert.IsTrue(SocialStandIn.StepUntil(() => OnlineHighscores.GetIdentity().Length > 0), "registered");
                Assert.IsTrue(OnlineHighscores.GetIdentity().StartsWith("OK_P"), OnlineHighscores.GetIdentity());
                Assert.IsTrue(SocialStandIn.StepUntil(() => GameObject.Find(OnlineHighscores.RecordPostHostName) == null), "the record is posted");
                OnlineHighscores.RegisterIfNeeded();
                EngineState.PlayerFrame(0.02f);
                Assert.AreEqual(1, Requests(standIn, "/web/register").Count, "registered once");
                List<string> records = Requests(standIn, "/web/records/post");
                Assert.AreEqual(1, records.Count);
                Assert.IsTrue(records[0].Contains("[\"kind\", \"device\"]") && records[0].Contains("\"status\": 200"), records[0]);
                Assert.IsTrue(records[0].Contains("[\"id\", \"" + OnlineHighscores.GetIdentity() + "\"]"), records[0]);
                string[] order = { "kind", "v1", "v2", "v3", "fr", "ch", "r1", "dev", "r2", "id", "plat", "model", "sig" };
                for (int i = 1; i < order.Length; i++)
                    Assert.IsTrue(records[0].IndexOf("[\"" + order[i - 1] + "\",") < records[0].IndexOf("[\"" + order[i] + "\","),
                                  order[i - 1] + " before " + order[i] + ": " + records[0]);

                // A record with its completion step and state.
                var done = new List<string>();
                OnlineHighscores.Submit("achievement", "first \u00e9", "", "", (ok, state) => done.Add(ok + " " + state), "the state");
                Assert.IsTrue(SocialStandIn.StepUntil(() => done.Count > 0));
                Assert.AreEqual(new[] { "True the state" }, done.ToArray());
                string log = Log();
                Assert.IsFalse(log.Contains("error "), log);
                OnlineHighscores.SetIdentity("");
            }
        }
    }
}
