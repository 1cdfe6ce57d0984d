using System;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    public class SocialBindingTests
    {
        static string[] RecordedCalls(Action calls)
        {
            EngineState.DestroyAllGameObjects();
            StorePlugins.QuarnStorePluginsRecordCalls(true);
            calls();
            string recorded = StorePlugins.QuarnStorePluginsTakeCalls();
            StorePlugins.QuarnStorePluginsRecordCalls(false);
            // Unconfigured, every request fails; nobody listens.
            StorePlugins.QuarnStorePluginsWaitForRequests(10.0);
            EngineState.PlayerFrame(0.02f);
            EngineState.TakeLog();
            return recorded.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
        }

        [Test]
        public void EachOperationReachesItsEntryPointWithItsArguments()
        {
            EngineState.SetPlatform(8);
            var parameters = new Dictionary<string, object> { { "message", "hi \u00e9" }, { "count", 3.0 } };
            string[] calls = RecordedCalls(() =>
            {
                FacebookBinding.Init("app");
                FacebookBinding.IsLoggedIn();
                FacebookBinding.GetFacebookAccessToken();
                FacebookBinding.LoginWithRequestedPermissions(new[] { "a", "b" });
                FacebookBinding.LoginWithRequestedPermissions(new string[0]);
                FacebookBinding.Logout();
                FacebookBinding.GetLoggedinUsersName();
                FacebookBinding.PostMessage("m");
                FacebookBinding.PostMessageWithLink("m", null, "n");
                FacebookBinding.PostMessageWithLinkAndLinkToImage("m", "l", null, "i", null);
                FacebookBinding.PostImage("/nonexistent.png", "c");
                FacebookBinding.GetFriends();
                FacebookBinding.ShowPostMessageDialog();
                FacebookBinding.ShowPostMessageDialogWithMessage("m");
                FacebookBinding.ShowPostMessageDialogWithOptions("m", "l", "n", "i", "c");
                FacebookBinding.GraphRequest("me/feed", "POST", parameters);
                FacebookBinding.GraphRequest("me", "GET", new Dictionary<string, object> { { "bad", new object() } });
                FacebookBinding.Login();
                TwitterBinding.Init("key", "secret");
                TwitterBinding.IsLoggedIn();
                TwitterBinding.LoggedInUsername();
                TwitterBinding.Login("user", "password");
                TwitterBinding.ShowOauthLoginDialog();
                TwitterBinding.Logout();
                TwitterBinding.PostStatusUpdate("s");
                TwitterBinding.GetHomeTimeline();
            });
            Assert.AreEqual(new[]
            {
                "_facebookInit(\"app\")",
                "_facebookIsLoggedIn()",
                "_facebookGetFacebookAccessToken()",
                "_facebookLoginWithRequestedPermissions(\"a,b\")",
                "_facebookLoginWithRequestedPermissions(\"\")",
                "_facebookLogout()",
                "_facebookGetLoggedinUsersName()",
                "_facebookPostMessage(\"m\")",
                "_facebookPostMessageWithLink(\"m\", \"\", \"n\")",
                "_facebookPostMessageWithLinkAndLinkToImage(\"m\", \"l\", \"\", \"i\", \"\")",
                "_facebookPostImage(\"/nonexistent.png\", \"c\")",
                "_facebookGetFriends()",
                "_facebookShowPostMessageDialog()",
                "_facebookShowPostMessageDialogWithMessage(\"m\")",
                "_facebookShowPostMessageDialogWithOptions(\"m\", \"l\", \"n\", \"i\", \"c\")",
                "_facebookGraphRequest(\"me/feed\", \"POST\", \"{\\\"message\\\":\\\"hi \\\\u00e9\\\", \\\"count\\\":3}\")",
                "_facebookLogin()",
                "_facebookLoginWithRequestedPermissions(\"publish_stream\")",
                "_twitterInit(\"key\", \"...\")",
                "_twitterIsLoggedIn()",
                "_twitterLoggedInUsername()",
                "_twitterLogin(\"user\", \"...\")",
                "_twitterShowOauthLoginDialog()",
                "_twitterLogout()",
                "_twitterPostStatusUpdate(\"s\")",
                "_twitterGetHomeTimeline()",
            }, calls);
            Assert.Throws<ArgumentNullException>(() => FacebookBinding.LoginWithRequestedPermissions(null));
        }

        [Test]
        public void OffTheDeviceNothingIsSent()
        {
            EngineState.SetPlatform(0);
            try
            {
                bool loggedIn = true;
                string token = null;
                string user = null;
                string[] calls = RecordedCalls(() =>
                {
                    FacebookBinding.Init("app");
                    loggedIn = FacebookBinding.IsLoggedIn() || TwitterBinding.IsLoggedIn();
                    token = FacebookBinding.GetFacebookAccessToken();
                    user = TwitterBinding.LoggedInUsername();
                    FacebookBinding.Login();
                    FacebookBinding.LoginWithRequestedPermissions(null);
                    FacebookBinding.GraphRequest("me", "GET", new Dictionary<string, object>());
                    TwitterBinding.Init("key", "secret");
                    TwitterBinding.PostStatusUpdate("s");
                });
                Assert.AreEqual(0, calls.Length);
                Assert.IsFalse(loggedIn);
                Assert.AreEqual("", token);
                Assert.AreEqual("", user);
            }
            finally
            {
                EngineState.SetPlatform(8);
            }
        }
    }
}
