using System.Collections.Generic;
using System.IO;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    // The device services (native clients, native services) against the
    // service stand-in, as the player runs them.
    public class SocialServiceStandInTests
    {
        static void FreshDevice()
        {
            EngineState.DestroyAllGameObjects();
            EngineState.SetEditor(false);
            EngineState.SetPlatform(8);
            PlayerPrefs.SetInt(FacebookService.FacebookLoginFlagKey, 0);
            EngineState.TakeLog();
        }

        [Test]
        public void FacebookLogsInLoadsTheFriendsPostsAndRestoresTheLogin()
        {
            FreshDevice();
            using (var standIn = new SocialStandIn())
            {
                FacebookService facebook = FacebookService.Instance;
                Assert.IsTrue(facebook is FacebookNative);
                Assert.AreEqual(FacebookService.FacebookDeviceObjectName, facebook.gameObject.name);
                int runs = 0;
                facebook.Login(() => runs++);
                Assert.IsTrue(SocialStandIn.StepUntil(() => runs > 0), "the login ends");
                Assert.AreEqual(1, runs);
                Assert.IsTrue(facebook.IsConnected());
                FacebookUser[] users = facebook.GetUsers();
                Assert.AreEqual(3, users.Length);
                Assert.AreEqual("100001", facebook.CurrentUserId());
                Assert.AreEqual("100001,100002,100003", facebook.JoinUserIds());
                Assert.AreEqual(1, PlayerPrefs.GetInt(FacebookService.FacebookLoginFlagKey, 0));

                bool posted = false;
                SocialHandler onPosted = () => posted = true;
                SocialNetworkingManager.OnFacebookPostSucceeded += onPosted;
                facebook.Post("me", "Quarn", "hello", "https://q.example/", "", null, "");
                Assert.IsTrue(SocialStandIn.StepUntil(() => posted), "the post is answered");
                SocialNetworkingManager.OnFacebookPostSucceeded -= onPosted;
                EngineState.TakeLog();

                // A post the service fails is logged, as a failed score upload is.
                standIn.Command("fail /friends/graph/me/feed 500");
                facebook.Post("me", "Quarn", "hello", "https://q.example/", "", null, "");
                var failLog = new List<string>();
                Assert.IsTrue(SocialStandIn.StepUntil(() =>
                {
                    failLog.AddRange(EngineState.TakeLog());
                    return failLog.Exists(line => line.StartsWith("error Friends: the feed post failed: "));
                }), string.Join("\n", failLog.ToArray()));

                // A restarted player: the stored login, a silent login, no dialog.
                EngineState.DestroyAllGameObjects();
                standIn.Configure();
                StorePlugins.QuarnStorePluginsRecordCalls(true);
                FacebookService again = FacebookService.Instance;
                Assert.AreNotEqual(facebook, again);
                again.RestoreLogin();
                Assert.IsTrue(SocialStandIn.StepUntil(() => again.IsConnected()), "restored");
                string calls = StorePlugins.QuarnStorePluginsTakeCalls();
                StorePlugins.QuarnStorePluginsRecordCalls(false);
                Assert.IsFalse(calls.Contains("_facebookLogin"), calls);

                again.Logout();
                Assert.IsFalse(again.IsLoggedIn());
                Assert.IsFalse(File.Exists(standIn.LoginFile));

                string log = string.Join("\n", EngineState.TakeLog());
                Assert.IsFalse(log.Contains("error "), log);
            }
        }

        [Test]
        public void TwitterLogsInWithTheDialogAndPosts()
        {
            FreshDevice();
            using (var standIn = new SocialStandIn())
            {
                TwitterService twitter = TwitterService.Instance;
                Assert.IsTrue(twitter is TwitterNative);
                Assert.IsFalse(twitter.Post("too early"));
                int runs = 0;
                twitter.Login(() => runs++);
                Assert.IsTrue(SocialStandIn.StepUntil(() => runs > 0), "the login ends");
                Assert.IsTrue(twitter.IsLoggedIn());
                Assert.AreEqual("quarn_player", twitter.GetUserName());

                bool posted = false;
                SocialHandler onPosted = () => posted = true;
                SocialNetworkingManager.OnTwitterPostSucceeded += onPosted;
                Assert.IsTrue(twitter.Post("A score of 1200"));
                Assert.IsTrue(SocialStandIn.StepUntil(() => posted), "the post is answered");
                SocialNetworkingManager.OnTwitterPostSucceeded -= onPosted;

                // Logged in, a login completes at once without the platform.
                StorePlugins.QuarnStorePluginsRecordCalls(true);
                twitter.Login(() => runs++);
                Assert.AreEqual(2, runs);
                string calls = StorePlugins.QuarnStorePluginsTakeCalls();
                StorePlugins.QuarnStorePluginsRecordCalls(false);
                Assert.IsFalse(calls.Contains("_twitterShowOauthLoginDialog"), calls);

                twitter.Logout();
                Assert.IsFalse(twitter.IsLoggedIn());
                Assert.AreEqual("", twitter.GetUserName());
                Assert.AreEqual(2, runs, "a logout runs no step");
            }
        }

        [Test]
        public void TheWebFacebookServiceHandsTheFriendsScoresToThePage()
        {
            FreshDevice();
            using (new SocialStandIn())
            {
                var web = new GameObject("Web").AddComponent<FacebookWeb>();
                Assert.AreSame(web, FacebookService.Instance);
                int runs = 0;
                web.Login(() => runs++);
                Assert.IsTrue(SocialStandIn.StepUntil(() => runs > 0), "the login ends");
                Assert.AreEqual("100001", web.CurrentUserId());
                string call = null;
                Assert.IsTrue(SocialStandIn.StepUntil(() =>
                {
                    foreach (string line in EngineState.TakeLog())
                        if (line.Contains(FacebookWeb.FacebookWebScoresFunction))
                            call = line;
                    return call != null;
                }), "the page is called");
                // Highest first, with the player marked.
                int first = call.IndexOf("100001");
                int second = call.IndexOf("100002");
                int third = call.IndexOf("100003");
                Assert.IsTrue(first >= 0 && first < second && second < third, call);
                Assert.IsTrue(call.Contains("1200") && call.Contains("isPlayer"), call);
            }
        }
    }
}
