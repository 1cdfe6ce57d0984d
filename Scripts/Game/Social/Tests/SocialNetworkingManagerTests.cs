using System;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    public class SocialNetworkingManagerTests
    {
        static readonly List<string> Heard = new List<string>();

        static string Show(object value)
        {
            if (value == null)
                return "null";
            var list = value as List<object>;
            if (list != null)
                return "[" + string.Join(",", list.ConvertAll(Show).ToArray()) + "]";
            var table = value as Dictionary<string, object>;
            if (table != null)
            {
                var keys = new List<string>(table.Keys);
                keys.Sort(string.CompareOrdinal);
                return "{" + string.Join(",", keys.ConvertAll(k => k + ":" + Show(table[k])).ToArray()) + "}";
            }
            return value.ToString();
        }

        static SocialHandler s_TwitterLoginSucceeded = () => Heard.Add("OnTwitterLoginSucceeded");
        static SocialErrorHandler s_TwitterLoginDidFail = e => Heard.Add("OnTwitterLoginDidFail " + e);
        static SocialHandler s_TwitterPostSucceeded = () => Heard.Add("OnTwitterPostSucceeded");
        static SocialErrorHandler s_TwitterPostDidFail = e => Heard.Add("OnTwitterPostDidFail " + e);
        static SocialListHandler s_TwitterHomeTimelineDidFinish = l => Heard.Add("OnTwitterHomeTimelineDidFinish " + Show(l));
        static SocialErrorHandler s_TwitterHomeTimelineDidFail = e => Heard.Add("OnTwitterHomeTimelineDidFail " + e);
        static SocialHandler s_FacebookLoginSucceeded = () => Heard.Add("OnFacebookLoginSucceeded");
        static SocialErrorHandler s_FacebookLoginDidFail = e => Heard.Add("OnFacebookLoginDidFail [" + e + "]");
        static SocialStringHandler s_FacebookDidReceiveUsername = t => Heard.Add("OnFacebookDidReceiveUsername " + t);
        static SocialErrorHandler s_FacebookUsernameRequestDidFail = e => Heard.Add("OnFacebookUsernameRequestDidFail " + e);
        static SocialHandler s_FacebookPostSucceeded = () => Heard.Add("OnFacebookPostSucceeded");
        static SocialErrorHandler s_FacebookPostDidFail = e => Heard.Add("OnFacebookPostDidFail " + e);
        static SocialListHandler s_FacebookDidReceiveFriends = l => Heard.Add("OnFacebookDidReceiveFriends " + Show(l));
        static SocialErrorHandler s_FacebookFriendRequestDidFail = e => Heard.Add("OnFacebookFriendRequestDidFail " + e);
        static SocialHandler s_FacebookDialogDidComplete = () => Heard.Add("OnFacebookDialogDidComplete");
        static SocialErrorHandler s_FacebookDialogDidFailWithError = e => Heard.Add("OnFacebookDialogDidFailWithError " + e);
        static SocialHandler s_FacebookDialogDidNotComplete = () => Heard.Add("OnFacebookDialogDidNotComplete");
        static SocialObjectHandler s_FacebookDidReceiveCustomRequest = v => Heard.Add("OnFacebookDidReceiveCustomRequest " + Show(v));
        static SocialErrorHandler s_FacebookCustomRequestDidFail = e => Heard.Add("OnFacebookCustomRequestDidFail " + e);

        static void Subscribe(bool on)
        {
            if (on)
            {
                Subscribe(false);
                SocialNetworkingManager.OnTwitterLoginSucceeded += s_TwitterLoginSucceeded;
                SocialNetworkingManager.OnTwitterLoginDidFail += s_TwitterLoginDidFail;
                SocialNetworkingManager.OnTwitterPostSucceeded += s_TwitterPostSucceeded;
                SocialNetworkingManager.OnTwitterPostDidFail += s_TwitterPostDidFail;
                SocialNetworkingManager.OnTwitterHomeTimelineDidFinish += s_TwitterHomeTimelineDidFinish;
                SocialNetworkingManager.OnTwitterHomeTimelineDidFail += s_TwitterHomeTimelineDidFail;
                SocialNetworkingManager.OnFacebookLoginSucceeded += s_FacebookLoginSucceeded;
                SocialNetworkingManager.OnFacebookLoginDidFail += s_FacebookLoginDidFail;
                SocialNetworkingManager.OnFacebookDidReceiveUsername += s_FacebookDidReceiveUsername;
                SocialNetworkingManager.OnFacebookUsernameRequestDidFail += s_FacebookUsernameRequestDidFail;
                SocialNetworkingManager.OnFacebookPostSucceeded += s_FacebookPostSucceeded;
                SocialNetworkingManager.OnFacebookPostDidFail += s_FacebookPostDidFail;
                SocialNetworkingManager.OnFacebookDidReceiveFriends += s_FacebookDidReceiveFriends;
                SocialNetworkingManager.OnFacebookFriendRequestDidFail += s_FacebookFriendRequestDidFail;
                SocialNetworkingManager.OnFacebookDialogDidComplete += s_FacebookDialogDidComplete;
                SocialNetworkingManager.OnFacebookDialogDidFailWithError += s_FacebookDialogDidFailWithError;
                SocialNetworkingManager.OnFacebookDialogDidNotComplete += s_FacebookDialogDidNotComplete;
                SocialNetworkingManager.OnFacebookDidReceiveCustomRequest += s_FacebookDidReceiveCustomRequest;
                SocialNetworkingManager.OnFacebookCustomRequestDidFail += s_FacebookCustomRequestDidFail;
                return;
            }
            SocialNetworkingManager.OnTwitterLoginSucceeded -= s_TwitterLoginSucceeded;
            SocialNetworkingManager.OnTwitterLoginDidFail -= s_TwitterLoginDidFail;
            SocialNetworkingManager.OnTwitterPostSucceeded -= s_TwitterPostSucceeded;
            SocialNetworkingManager.OnTwitterPostDidFail -= s_TwitterPostDidFail;
            SocialNetworkingManager.OnTwitterHomeTimelineDidFinish -= s_TwitterHomeTimelineDidFinish;
            SocialNetworkingManager.OnTwitterHomeTimelineDidFail -= s_TwitterHomeTimelineDidFail;
            SocialNetworkingManager.OnFacebookLoginSucceeded -= s_FacebookLoginSucceeded;
            SocialNetworkingManager.OnFacebookLoginDidFail -= s_FacebookLoginDidFail;
            SocialNetworkingManager.OnFacebookDidReceiveUsername -= s_FacebookDidReceiveUsername;
            SocialNetworkingManager.OnFacebookUsernameRequestDidFail -= s_FacebookUsernameRequestDidFail;
            SocialNetworkingManager.OnFacebookPostSucceeded -= s_FacebookPostSucceeded;
            SocialNetworkingManager.OnFacebookPostDidFail -= s_FacebookPostDidFail;
            SocialNetworkingManager.OnFacebookDidReceiveFriends -= s_FacebookDidReceiveFriends;
            SocialNetworkingManager.OnFacebookFriendRequestDidFail -= s_FacebookFriendRequestDidFail;
            SocialNetworkingManager.OnFacebookDialogDidComplete -= s_FacebookDialogDidComplete;
            SocialNetworkingManager.OnFacebookDialogDidFailWithError -= s_FacebookDialogDidFailWithError;
            SocialNetworkingManager.OnFacebookDialogDidNotComplete -= s_FacebookDialogDidNotComplete;
            SocialNetworkingManager.OnFacebookDidReceiveCustomRequest -= s_FacebookDidReceiveCustomRequest;
            SocialNetworkingManager.OnFacebookCustomRequestDidFail -= s_FacebookCustomRequestDidFail;
        }

        // A fresh scene with the receiver, awake; every event heard or none.
        static void FreshReceiver(bool subscribed)
        {
            EngineState.DestroyAllGameObjects();
            new GameObject("Anything").AddComponent<SocialNetworkingManager>();
            Heard.Clear();
            Subscribe(subscribed);
            EngineState.TakeLog();
        }

        static void Deliver(string method, string argument)
        {
            StorePlugins.QuarnStorePluginsPost("SocialNetworkingManager", method, argument);
            EngineState.PlayerFrame(0.02f);
        }

        [Test]
        public void EachAnswerRaisesItsEventWithItsArgument()
        {
            string[,] cases =
            {
                { "twitterLoginSucceeded", "", "OnTwitterLoginSucceeded" },
                { "twitterLoginDidFail", "cancelled", "OnTwitterLoginDidFail cancelled" },
                { "twitterPostSucceeded", "", "OnTwitterPostSucceeded" },
                { "twitterPostDidFail", "User is not logged in", "OnTwitterPostDidFail User is not logged in" },
                { "twitterHomeTimelineDidFinish", "[{\"text\":\"hi\"},2]", "OnTwitterHomeTimelineDidFinish [{text:hi},2]" },
                { "twitterHomeTimelineDidFinish", "[]", "OnTwitterHomeTimelineDidFinish []" },
                { "twitterHomeTimelineDidFinish", "null", "OnTwitterHomeTimelineDidFinish null" },
                { "twitterHomeTimelineDidFail", "offline", "OnTwitterHomeTimelineDidFail offline" },
                { "facebookLoginSucceeded", "ignored", "OnFacebookLoginSucceeded" },
                { "facebookLoginDidFail", "", "OnFacebookLoginDidFail []" },
                { "facebookDidReceiveUsername", "Pat Player", "OnFacebookDidReceiveUsername Pat Player" },
                { "facebookUsernameRequestDidFail", "no", "OnFacebookUsernameRequestDidFail no" },
                { "facebookPostSucceeded", "", "OnFacebookPostSucceeded" },
                { "facebookPostDidFail", "Invalid OAuth access token", "OnFacebookPostDidFail Invalid OAuth access token" },
                { "facebookDidReceiveFriends", "{\"data\":[{\"id\":\"7\"}],\"paging\":{}}", "OnFacebookDidReceiveFriends [{id:7}]" },
                { "facebookDidReceiveFriends", "{\"paging\":{}}", "OnFacebookDidReceiveFriends []" },
                { "facebookDidReceiveFriends", "{\"data\":null}", "OnFacebookDidReceiveFriends null" },
                { "facebookFriendRequestDidFail", "x", "OnFacebookFriendRequestDidFail x" },
                { "facebookDialogDidComplete", "", "OnFacebookDialogDidComplete" },
                { "facebookDialogDidFailWithError", "unknown application", "OnFacebookDialogDidFailWithError unknown application" },
                { "facebookDialogDidNotComplete", "", "OnFacebookDialogDidNotComplete" },
                { "facebookDidReceiveCustomRequest", "{\"id\":\"1\",\"n\":2.5}", "OnFacebookDidReceiveCustomRequest {id:1,n:2.5}" },
                { "facebookDidReceiveCustomRequest", "\"text\"", "OnFacebookDidReceiveCustomRequest text" },
                { "facebookDidReceiveCustomRequest", "true", "OnFacebookDidReceiveCustomRequest True" },
                { "facebookCustomRequestDidFail", "gone", "OnFacebookCustomRequestDidFail gone" },
            };
            var receivers = new HashSet<string>();
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                FreshReceiver(true);
                Deliver(cases[i, 0], cases[i, 1]);
                Assert.AreEqual(new[] { cases[i, 2] }, Heard.ToArray(), cases[i, 0] + " " + cases[i, 1]);
                Assert.AreEqual(new string[0], EngineState.TakeLog(), cases[i, 0]);
                receivers.Add(cases[i, 0]);
            }
            Assert.AreEqual(19, receivers.Count, "every answer of the clients");
            Subscribe(false);
        }

        [Test]
        public void AnswersOfTheWrongKindRaiseNothingAndAreReported()
        {
            string[,] cases =
            {
                { "twitterHomeTimelineDidFinish", "{\"a\":1}" },
                { "twitterHomeTimelineDidFinish", "\"text\"" },
                { "facebookDidReceiveFriends", "[1,2]" },
                { "facebookDidReceiveFriends", "null" },
                { "facebookDidReceiveFriends", "{\"data\":{\"id\":1}}" },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                FreshReceiver(true);
                Deliver(cases[i, 0], cases[i, 1]);
                Assert.AreEqual(0, Heard.Count, cases[i, 1]);
                string log = string.Join("\n", EngineState.TakeLog());
                Assert.IsTrue(log.Contains("Exception"), cases[i, 1] + ": " + log);
            }
            Subscribe(false);
        }

        [Test]
        public void WithoutSubscribersNothingIsDecoded()
        {
            // Each payload fails its receiver once it is decoded: a malformed
            // number raises the codec's format error, a list and an empty
            // table are not what the other two take.
            string[,] cases =
            {
                { "facebookDidReceiveCustomRequest", "{\"n\": --1}" },
                { "facebookDidReceiveFriends", "[not json" },
                { "twitterHomeTimelineDidFinish", "{}" },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                FreshReceiver(false);
                Deliver(cases[i, 0], cases[i, 1]);
                Assert.AreEqual(new string[0], EngineState.TakeLog(), cases[i, 0]);
                // The same payload with a subscriber: decoded, and it fails.
                FreshReceiver(true);
                Deliver(cases[i, 0], cases[i, 1]);
                Assert.AreEqual(0, Heard.Count, cases[i, 0]);
                string log = string.Join("\n", EngineState.TakeLog());
                Assert.IsTrue(log.Contains("Exception"), cases[i, 0] + ": " + log);
            }
            Subscribe(false);
        }

        [Test]
        public void TheReceiverNamesItselfAndOutlivesLevelLoads()
        {
            EngineState.DestroyAllGameObjects();
            var manager = new GameObject("Anything").AddComponent<SocialNetworkingManager>();
            Assert.AreEqual("SocialNetworkingManager", manager.gameObject.name);
            EngineState.LoadEmptyLevel(0);
            EngineState.PlayerFrame(0.02f);
            Assert.IsTrue(manager != null, "kept across the level load");
            Assert.AreEqual("data", SocialNetworkingManager.FriendListKey);
        }
    }
}
