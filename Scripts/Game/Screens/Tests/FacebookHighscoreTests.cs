using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace ScreensTests
{
    // A logged-in friends service holding the users a test gives it.
    public class FriendsFacebook : ConnectedFacebook
    {
        public void Add(bool current, string id, string name)
        {
            AddUser(current, id, name, "picture:" + id);
        }
    }

    // A row's look: the two button clips. Copies made in this host do not
    // keep a list of clips, so each copy makes its own as it wakes.
    public class RowLook : SpriteAnimator
    {
        void Awake()
        {
            if (clips.Count > 0)
                return;
            foreach (string clip in new[] { InputButton.ButtonOffClip, InputButton.ButtonOnClip })
            {
                SpriteAnimator.SpriteClip made = new SpriteAnimator.SpriteClip();
                made.name = clip;
                clips.Add(made);
            }
        }
    }

    public class FacebookHighscoreTests
    {
        const float kRowStep = -30.0f;

        // The friends level as its scene holds it: the list object with the
        // scrolling container and the screen, a row template with its
        // background, labels and picture (its look, a list of sprite clips,
        // is not kept by copies made in this host), the status label, the back
        // button and a fader. Received own scores are counted.
        class Friends
        {
            public FacebookHighscore screen;
            public GameObject list;
            public ScreenFader fader;
            public TextLabel status;
            public List<object> ownScores = new List<object>();

            public static Friends Make()
            {
                return Make(false);
            }

            // With clips, the rows' animators show which row is highlighted.
            public static Friends Make(bool rowClips)
            {
                Friends f = new Friends();
                EventDispatcher.Instance.AddListener(GameEvents.HighscoreReceived, (name, data) => f.ownScores.Add(data));
                f.fader = new GameObject("Fader").AddComponent<ScreenFader>();
                GameObject camera = new GameObject("PixelCamera");
                camera.AddComponent<Camera>().orthographic = true;
                camera.AddComponent<SpriteCamera>();
                GameObject back = new GameObject(FacebookHighscore.FriendsBackButtonObject);
                back.transform.parent = camera.transform;
                back.AddComponent<InputButton>().Size = new Vector2(64, 32);

                f.list = new GameObject("FriendsList");
                f.list.AddComponent<ScrollingContainer>();
                GameObject row = Child(f.list.transform, FacebookHighscore.FriendRowTemplateName);
                row.transform.localPosition = new Vector3(0, kRowStep, 0);
                if (rowClips)
                    row.AddComponent<RowLook>();
                Child(row.transform, FacebookHighscore.FriendRowBackgroundName).AddComponent<SlicedSprite>();
                foreach (string label in new[] { FacebookHighscore.FriendRowNameName, FacebookHighscore.FriendRowRankName, FacebookHighscore.FriendRowScoreName })
                    Child(row.transform, label).AddComponent<TextLabel>();
                Child(row.transform, FacebookHighscore.FriendRowPictureName).AddComponent<FriendPicture>();
                f.status = Child(f.list.transform, FacebookHighscore.FriendsStatusLabelName).AddComponent<TextLabel>();
                f.screen = f.list.AddComponent<FacebookHighscore>();
                EngineState.TakeLog();
                return f;
            }

            static GameObject Child(Transform parent, string name)
            {
                GameObject go = new GameObject(name);
                go.transform.parent = parent;
                go.transform.localPosition = Vector3.zero;
                return go;
            }

            public List<Transform> Rows()
            {
                List<Transform> rows = new List<Transform>();
                foreach (Transform child in list.transform)
                {
                    if (child.name.StartsWith(ScrollingContainer.ScrollItemNamePrefix))
                        rows.Add(child);
                }
                return rows;
            }

            public static string Text(Transform row, string child)
            {
                return row.Find(child).GetComponent<TextLabel>().text;
            }
        }

        static FriendsFacebook FriendsService(int friends, bool loggedIn)
        {
            ScreensScene.Clear();
            FacebookHighscore.Instance = null;
            FriendsFacebook facebook = new GameObject("Friends service").AddComponent<FriendsFacebook>();
            facebook.loggedIn = loggedIn;
            for (int i = 0; i < friends; i++)
                facebook.Add(i == 7, "f" + i, "Friend " + i);
            return facebook;
        }

        static bool Listed(Friends f)
        {
            return f.screen.rowTemplate == null && f.Rows().Count > 0;
        }

        [Test]
        public void ThirtyFriendsGiveTheBestTwentyFiveInRankColoursAndOnlyThePlayerReportsItsScore()
        {
            FriendsService(30, true);
            // Friend i scores 10 * i, except friend 29, whom the server does not know.
            List<string> scores = new List<string>();
            for (int i = 0; i < 29; i++)
                scores.Add("f" + i + ":" + (10 * i));
            using (ScoreServiceStandIn server = new ScoreServiceStandIn(scores.ToArray()))
            {
                Friends f = Friends.Make();
                Assert.IsTrue(ScoreServiceStandIn.StepUntil(() => Listed(f)), "the list was built");
                ScoreServiceStandIn.StepUntil(() => f.status == null);
                ScoreServiceStandIn.StepUntil(() => server.RequestLog.Contains("ids"));

                List<string> ids = new List<string>();
                for (int i = 0; i < 30; i++)
                    ids.Add("f" + i);
                Assert.IsTrue((server.RequestLog).Contains("[\"ids\", \"" + string.Join(",", ids.ToArray()) + "\"]"), "one request for every user, in list order");

                List<Transform> rows = f.Rows();
                Assert.AreEqual(25, rows.Count);
                Color[] colours = FacebookHighscore.RankColors;
                for (int rank = 0; rank < 25; rank++)
                {
                    Transform row = rows[rank];
                    int friend = 28 - rank;
                    Assert.IsTrue(row.gameObject.active, "row " + rank + " shows");
                    Assert.AreEqual("Friend " + friend, Friends.Text(row, FacebookHighscore.FriendRowNameName));
                    Assert.AreEqual((rank + 1).ToString(), Friends.Text(row, FacebookHighscore.FriendRowRankName));
                    Assert.AreEqual(FacebookHighscore.FriendScorePrefix + (10 * friend), Friends.Text(row, FacebookHighscore.FriendRowScoreName));
                    Assert.AreEqual("picture:f" + friend, row.Find(FacebookHighscore.FriendRowPictureName).GetComponent<FriendPicture>().userValue);
                    Assert.AreEqual(colours[System.Math.Min(rank, 3)], row.Find(FacebookHighscore.FriendRowBackgroundName).GetComponent<SlicedSprite>().color, "colour of rank " + rank);
                }
                Assert.AreEqual(new List<object> { 70 }, f.ownScores, "only the player's entry reports its score");
                FacebookHighscore.ScoreEntry unknown = f.screen.entries.Find(e => e.userId == "f29");
                Assert.AreEqual(0, unknown.score);
                Assert.IsTrue(f.status == null, "the loading text is gone");
                Assert.AreEqual(new List<string>(), ScreensScene.Problems());

                // Back leaves for the menu through the fader, with the loading image.
                FacebookHighscore.OnBack();
                Assert.AreEqual(1.0f, f.fader.fadeDirection);
                Assert.IsTrue(f.fader.showLoadingImage);
                ScreensScene.Frames(30);
                List<string> lines = new List<string>(EngineState.TakeLog());
                Assert.IsTrue(lines.Exists(l => l.Contains(MenuScreen.MenuLevelName)), "the menu level was asked for: " + string.Join("; ", lines.ToArray()));
            }
        }

        [Test]
        public void OnlyThePlayersOwnRowIsHighlighted()
        {
            ScreensScene.Clear();
            FacebookHighscore.Instance = null;
            FriendsFacebook facebook = new GameObject("Friends service").AddComponent<FriendsFacebook>();
            facebook.loggedIn = true;
            for (int i = 0; i < 5; i++)
                facebook.Add(i == 2, "f" + i, "Friend " + i);
            using (ScoreServiceStandIn server = new ScoreServiceStandIn(new[] { "f0:10", "f1:40", "f2:30", "f3:20", "f4:50" }))
            {
                Friends f = Friends.Make(true);
                Assert.IsTrue(ScoreServiceStandIn.StepUntil(() => Listed(f)), "the list was built");
                List<Transform> rows = f.Rows();
                Assert.AreEqual(5, rows.Count);
                for (int rank = 0; rank < rows.Count; rank++)
                {
                    string name = Friends.Text(rows[rank], FacebookHighscore.FriendRowNameName);
                    string expected = name == "Friend 2" ? InputButton.ButtonOnClip : InputButton.ButtonOffClip;
                    Assert.AreEqual(expected, rows[rank].GetComponent<SpriteAnimator>().CurrentClipName(), name + " at rank " + (rank + 1));
                }
                Assert.AreEqual("Friend 2", Friends.Text(rows[2], FacebookHighscore.FriendRowNameName), "the player ranks third");
            }
        }

        [Test]
        public void AFailedRequestIsLoggedAndListsEveryFriendAtZero()
        {
            FriendsService(3, true);
            ScoreServiceStandIn.PointAtNobody();
            try
            {
                Friends f = Friends.Make();
                Assert.IsTrue(ScoreServiceStandIn.StepUntil(() => Listed(f)), "the list was built");
                Assert.AreEqual(3, f.Rows().Count);
                foreach (Transform row in f.Rows())
                    Assert.AreEqual(FacebookHighscore.FriendScorePrefix + "0", Friends.Text(row, FacebookHighscore.FriendRowScoreName));
                List<string> problems = ScreensScene.Problems();
                Assert.AreEqual(1, problems.Count, string.Join("; ", problems.ToArray()));
                Assert.IsTrue((problems[0]).Contains(FacebookHighscore.FriendScoresErrorLog), problems[0]);
                Assert.AreEqual(new List<object>(), f.ownScores, "no player among three friends");
            }
            finally
            {
                ScoreServiceStandIn.ClearSettings();
            }
        }

        [Test]
        public void AFailedLoginKeepsItsTextAndStopsTheDots()
        {
            FriendsService(3, false);
            Friends f = Friends.Make();
            ScreensScene.Frames(1);
            Assert.AreEqual(FacebookHighscore.FriendsNotConnectedText, f.status.text);
            Assert.IsNull(f.screen.statusLabel);
            ScreensScene.Frames(60, 0.05f);
            Assert.AreEqual(FacebookHighscore.FriendsNotConnectedText, f.status.text, "no dots after the failure");
            Assert.AreEqual(0, f.Rows().Count);
        }

        [Test]
        public void TheLoadingTextGainsThreeDotsAFifthOfASecondApartThenStartsAgain()
        {
            // Logged in without user data: the login never answers and the screen keeps loading.
            FriendsService(0, true);
            Friends f = Friends.Make();
            ScreensScene.Frames(1, 0.01f);
            string dots = "";
            string[] seen = new string[5];
            for (int i = 0; i < 5; i++)
            {
                seen[i] = f.status.text;
                ScreensScene.Frames(1, 0.21f);
            }
            Assert.AreEqual(FacebookHighscore.FriendsLoadingText, seen[0]);
            for (int i = 1; i < 4; i++)
            {
                dots += FacebookHighscore.LoadingDotText;
                Assert.AreEqual(FacebookHighscore.FriendsLoadingText + dots, seen[i]);
            }
            Assert.AreEqual(FacebookHighscore.FriendsLoadingText, seen[4], "and starts again");
        }

        [Test]
        public void IdentifiersFromTheNetworkCannotChangeTheRequest()
        {
            FriendsService(0, true);
            using (ScoreServiceStandIn server = new ScoreServiceStandIn(new[] { "a:5" }))
            {
                FacebookHighscore screen = new GameObject("Screen").AddComponent<FacebookHighscore>();
                string[] plain = { "a", "b", "c" };
                foreach (string id in plain)
                    screen.entries.Add(new FacebookHighscore.ScoreEntry { userId = id });
                Assert.IsTrue((screen.ScoresUrl()).EndsWith(ScoreServiceStandIn.FriendScoresPath + "a,b,c"), screen.ScoresUrl());

                screen.entries.Clear();
                string[] hostile = { "a", "b&ids=x", "c#d", "e,f" };
                foreach (string id in hostile)
                    screen.entries.Add(new FacebookHighscore.ScoreEntry { userId = id });
                WWW request = new WWW(screen.ScoresUrl());
                ScoreServiceStandIn.StepUntil(() => request.isDone);
                Assert.IsTrue(string.IsNullOrEmpty(request.error), request.error);
                ScoreServiceStandIn.StepUntil(() => server.RequestLog.Contains("ids"));
                // The server splits the one parameter at the commas the screen put there.
                Assert.IsTrue((server.RequestLog).Contains("[[\"ids\", \"a,b&ids=x,c#d,e,f\"]]"), server.RequestLog + " from " + screen.ScoresUrl());
                Assert.AreEqual("a:5", request.text);
            }
        }
    }
}
