using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    // A chatter service whose platform the test drives.
    public class ScriptedTwitterService : TwitterService
    {
        public bool loggedIn;
        public readonly List<string> calls = new List<string>();

        public override string GetUserName() { return loggedIn ? "scripted" : ""; }
        public override bool IsLoggedIn() { return loggedIn; }
        protected override void PostStatus(string status) { calls.Add("PostStatus " + status); }
        protected override void PlatformLogout() { calls.Add("PlatformLogout"); loggedIn = false; }
        protected override void PlatformLogin() { calls.Add("PlatformLogin"); }
        public override void Init() { }

        public void EndLogin(bool success)
        {
            loggedIn = success;
            OnLoginFinished(success);
        }
    }

    public class TwitterServiceTests
    {
        [DllImport("__Internal")] static extern void QuarnStorePluginsSetServiceSettings(string settingsJson);

        static ScriptedTwitterService FreshScripted()
        {
            EngineState.DestroyAllGameObjects();
            EngineState.SetEditor(false);
            EngineState.SetPlatform(8);
            return new GameObject("Scripted").AddComponent<ScriptedTwitterService>();
        }

        [Test]
        public void LoginPostAndLogoutFollowTheLoginState()
        {
            ScriptedTwitterService service = FreshScripted();
            Assert.IsFalse(service.Post("nobody"));
            int runs = 0;
            service.Login(() => runs++);
            Assert.AreEqual(0, runs);
            // A newer login replaces a step that has not run.
            int replaced = 0;
            service.Login(() => replaced++);
            service.EndLogin(true);
            Assert.AreEqual(0, runs);
            Assert.AreEqual(1, replaced);
            Assert.IsTrue(service.Post("hello"));
            service.Login(() => runs++);
            Assert.AreEqual(1, runs, "logged in: at once");
            Assert.AreEqual(new[] { "PlatformLogin", "PlatformLogin", "PostStatus hello" }, service.calls.ToArray());

            service.Logout();
            service.Login(() => runs++);
            service.Logout();
            Assert.AreEqual(1, runs, "a logout leaves a pending step untouched");
            service.EndLogin(false);
            Assert.AreEqual(2, runs);
        }

        [Test]
        public void TheEditorServiceLogsInAtOnceAndOnlyLogsPosts()
        {
            EngineState.DestroyAllGameObjects();
            EngineState.SetEditor(true);
            try
            {
                TwitterService service = TwitterService.Instance;
                Assert.IsTrue(service is TwitterEditorService);
                Assert.AreEqual("TwitterEditorService", service.gameObject.name);
                int runs = 0;
                service.Login(() => runs++);
                Assert.AreEqual(1, runs);
                Assert.AreEqual(TwitterEditorService.TwitterEditorUserName, service.GetUserName());
                EngineState.TakeLog();
                Assert.IsTrue(service.Post("a status"));
                string log = string.Join("\n", EngineState.TakeLog());
                Assert.IsTrue(log.Contains("a status"), log);
                service.Logout();
                Assert.AreEqual("", service.GetUserName());
            }
            finally
            {
                EngineState.SetEditor(false);
                EngineState.DestroyAllGameObjects();
            }
        }

        [Test]
        public void TheWebLoginReadsOneKeyAndOneValue()
        {
            string source = Environment.GetEnvironmentVariable("QUARN_SOURCE_DIR");
            string folder = Scratch.PathOf("chatter-web");
            Directory.CreateDirectory(folder);
            string[,] cases =
            {
                // answer, logged in, user name
                { "user=pat", "True", "pat" },
                { "user=pat=more", "False", "" },
                { "error: user=pat", "False", "" },
                { "name=pat", "False", "" },
                { "", "False", "" },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
                File.WriteAllText(Path.Combine(folder, "u" + i), cases[i, 0]);
            var start = new ProcessStartInfo(Environment.GetEnvironmentVariable("QUARN_PYTHON") ?? "python3", "\"" + Path.Combine(source, "Platform/URLLoading/Tests/loopback_server.py") + "\" --files \"" + folder + "\"");
            start.UseShellExecute = false;
            start.RedirectStandardInput = true;
            start.RedirectStandardOutput = true;
            Process server = Process.Start(start);
            try
            {
                string port = server.StandardOutput.ReadLine();
                QuarnStorePluginsSetServiceSettings("{\"chatter\":{\"webLoginUrl\":\"http://127.0.0.1:" + port + "/file/\"}}");
                for (int i = 0; i < cases.GetLength(0); i++)
                {
                    EngineState.DestroyAllGameObjects();
                    var facebook = new GameObject("Friends service").AddComponent<ScriptedFacebookService>();
                    facebook.loggedIn = true;
                    facebook.nextUsers = new List<string[]> { new[] { "u" + i, "Pat", "p", "yes" } };
                    facebook.Login(null);
                    facebook.EndLogin(true);
                    facebook.EndFetch();
                    var web = new GameObject("Web").AddComponent<TwitterWeb>();
                    web.Init();
                    int runs = 0;
                    web.Login(() => runs++);
                    Assert.IsTrue(SocialStandIn.StepUntil(() => runs > 0), cases[i, 0]);
                    Assert.AreEqual(cases[i, 1] + " " + cases[i, 2], web.IsLoggedIn() + " " + web.GetUserName(), cases[i, 0]);
                    Assert.AreEqual(1, runs);
                }
            }
            finally
            {
                PlayerPrefs.SetInt(FacebookService.FacebookLoginFlagKey, 0);
                QuarnStorePluginsSetServiceSettings("{}");
                server.StandardInput.Close();
                server.WaitForExit(5000);
                Directory.Delete(folder, true);
                EngineState.DestroyAllGameObjects();
            }
        }

        [Test]
        public void ScoreTablesReadNamesAndScores()
        {
            string[,] cases =
            {
                { "a:1,b:22", "a=1,b=22" },
                { " a : 5 ,,b:-3,", "a=5,b=-3" },
                { "a:1:2,b:x,c,d:7", "a=1,d=7" },
                { "", "" },
                { "a:1,a:2", "a=2" },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                Dictionary<string, int> table = OnlineHighscores.ParseScoreTable(cases[i, 0]);
                var items = new List<string>();
                foreach (KeyValuePair<string, int> pair in table)
                    items.Add(pair.Key + "=" + pair.Value);
                items.Sort(string.CompareOrdinal);
                Assert.AreEqual(cases[i, 1], string.Join(",", items.ToArray()), cases[i, 0]);
            }
        }
    }
}
