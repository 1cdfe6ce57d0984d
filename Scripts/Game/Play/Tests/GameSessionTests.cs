using System.Collections.Generic;
using System.Runtime.InteropServices;
using QuarnEngine;
using QuarnTesting;

namespace PlayTests
{
    public class GameSessionTests
    {
        // A combination of one beat: slot 0 in the left lane.
        static BallCombo OneBeat(string name, int points, bool repeatable = false, bool singleBall = false)
        {
            BallCombo combo = new BallCombo(name, "ach_" + name, points);
            combo.title = name;
            combo.repeatable = repeatable;
            combo.singleBall = singleBall;
            combo.mirrorable = false;
            combo.AddBeat(-1, 0);
            return combo;
        }

        // A left-lane bounce of slot 0 and the beat after it, straight from
        // the session's own calls (no ball flies).
        static void BounceAndBeat(GameSession session)
        {
            session.OnBallBounced(-1, -1, new Vector2I(0, 0));
            session.nextBeatTime = Time.time - 1.0f;
            session.beatPeriod = 1000.0f;
            session.BeatStep(Field.Step);
        }

        [Test]
        public void TheBetterOfTwoCombinationsInOneBeatScoresAndTiesKeepTheEarlier()
        {
            string[][] cases =
            {
                // points of the two, the one expected to score
                new[] { "10", "20", "b" },
                new[] { "20", "10", "a" },
                new[] { "15", "15", "a" },
            };
            foreach (string[] c in cases)
            {
                Field field = Field.Make(0);
                GameSession session = field.session;
                session.AddCombo(OneBeat("a", int.Parse(c[0])));
                session.AddCombo(OneBeat("b", int.Parse(c[1])));
                BounceAndBeat(session);
                int best = System.Math.Max(int.Parse(c[0]), int.Parse(c[1]));
                string label = c[0] + "/" + c[1];
                Assert.AreEqual(new[] { GameEvents.ComboScored + " " + c[2] }, field.events.ToArray(), label);
                Assert.AreEqual(5 + best, session.Score, label + ": the bounce and the better combination");
                Assert.AreEqual(c[2] == "a" ? 0 : 1, session.lastScoredCombo, label);
                Assert.AreEqual(1, PlayerPrefs.GetInt(GameCenterAchievements.AchievementReportedFlagPrefix + "ach_" + c[2], 0), label);
                // The loser's own check reset it: it does not score at the next beat.
                field.events.Clear();
                session.nextBeatTime = Time.time - 1.0f;
                session.BeatStep(Field.Step);
                Assert.AreEqual(new string[0], field.events.ToArray(), label + ": nothing carried over");
            }
            Scene.Clear();
        }

        [Test]
        public void ANonRepeatableCombinationCannotScoreTwiceInARowARepeatableOneCan()
        {
            foreach (bool repeatable in new[] { false, true })
            {
                Field field = Field.Make(0);
                field.session.AddCombo(OneBeat("only", 10, repeatable));
                for (int i = 0; i < 3; i++)
                    BounceAndBeat(field.session);
                int expected = repeatable ? 3 : 1;
                Assert.AreEqual(expected, field.Count(GameEvents.ComboScored + " only"), "repeatable " + repeatable);
                Assert.AreEqual(15 + 10 * expected, field.session.Score);
            }
            Scene.Clear();
        }

        [Test]
        public void BouncesScoreOnlyInNormalPlay()
        {
            foreach (int mode in new[] { 0, 1, 2 })
            {
                Field field = Field.Make(mode);
                field.session.AddCombo(OneBeat("c", 10));
                BounceAndBeat(field.session);
                Assert.AreEqual(mode == 0 ? 15 : 0, field.session.Score, "mode " + mode);
                Assert.AreEqual(1, field.Count(GameEvents.ComboScored + " c"), "mode " + mode + " still recognises it");
            }
            Scene.Clear();
        }

        [Test]
        public void OneBallCombinationsNeverCompleteWithTwoBallsInPlay()
        {
            Field field = Field.Make(0);
            GameSession session = field.session;
            session.AddCombo(OneBeat("single", 10, true, true));
            session.AddCombo(OneBeat("double", 10, true, false));
            session.SpawnBall(0);
            session.SpawnBall(1);
            session.SetBallsHeld(true);
            BounceAndBeat(session);
            Assert.AreEqual(0, field.Count(GameEvents.ComboScored + " single"));
            Assert.AreEqual(1, field.Count(GameEvents.ComboScored + " double"));
            // With one ball left the one-ball combination completes again.
            field.second.Kill();
            BounceAndBeat(session);
            Assert.AreEqual(1, field.Count(GameEvents.ComboScored + " single"));
            Scene.Clear();
        }

        [Test]
        public void SpawningASlotWhoseBallIsInPlayDoesNothing()
        {
            Field field = Field.Make(0);
            field.session.SpawnBall(0);
            field.first.Teleport(new Vector2(0.5f, 3.0f));
            field.events.Clear();
            field.session.SpawnBall(0);
            Assert.AreEqual(new string[0], field.events.ToArray());
            Assert.AreEqual(0.5f, field.first.Position.x);
            Scene.Clear();
        }

        // The pause menu's restart takes the last game's scored combination
        // off the screen: its points with its title, not a "+10" left
        // fading over a game in which nothing was scored.
        [Test]
        public void ARestartTakesTheScoredCombinationsTitleAndPointsAway()
        {
            Field field = Field.Make(0);
            GameSession session = field.session;
            ComboTitlePopup title = Popups.Make<ComboTitlePopup>("ComboTitle");
            session.SetComboEffects(new[] { title });
            GameObject pointsObject = new GameObject("Points");
            pointsObject.AddComponent<MeshRenderer>();
            pointsObject.AddComponent<TextLabel>();
            PointsPopup points = pointsObject.AddComponent<PointsPopup>();
            field.Frame();
            session.AddCombo(OneBeat("c", 10));
            BounceAndBeat(session);
            field.Frames(12);
            Assert.IsTrue(title.IsActive(), "scored: the title shows");
            Assert.IsTrue(points.enabled && points.color.a > 0.5f, "scored: the points show");
            session.ResetSession();
            field.Frame();
            Assert.IsFalse(title.IsActive(), "the title went with its game");
            Assert.IsFalse(points.enabled, "the points stopped");
            Assert.IsTrue(points.color.a <= 0.0f, "the points went with their game");
            Scene.Clear();
        }

        [Test]
        public void GoingFromTwoBallsToOneShowsTheMessageOnceInNormalPlayOnly()
        {
            foreach (int mode in new[] { 0, 2 })
            {
                Field field = Field.Make(mode);
                GameSession session = field.session;
                MessagePopup popup = Popups.Make<MessagePopup>("Message");
                session.SetMessageEffects(new[] { popup });
                session.SpawnBall(0);
                session.SpawnBall(1);
                session.SetBallsHeld(true);
                BounceAndBeat(session);
                Assert.IsFalse(popup.IsActive(), "two balls: no message");
                field.second.Kill();
                BounceAndBeat(session);
                Assert.AreEqual(mode == 0, popup.IsActive(), "mode " + mode + ": the message after the loss");
                popup.Hide();
                BounceAndBeat(session);
                BounceAndBeat(session);
                Assert.IsFalse(popup.IsActive(), "mode " + mode + ": once only");
            }
            Scene.Clear();
        }

        [Test]
        public void PlayTimeAchievementsAreReportedOnceEachWhenTheirTimePasses()
        {
            string[] ids = { GameSession.PlayTime30sAchievement, GameSession.PlayTime10minAchievement, GameSession.PlayTime30minAchievement };
            float[] marks = { 30.0f, 600.0f, 1800.0f };
            Field field = Field.Make(0);
            GameSession session = field.session;
            session.SpawnBall(0);
            session.SetBallsHeld(true);
            session.playing = true;
            for (int i = 0; i < ids.Length; i++)
            {
                foreach (string id in ids)
                    PlayerPrefs.SetInt(GameCenterAchievements.AchievementReportedFlagPrefix + id, 0);
                session.playTime = marks[i] - 1.5f * Field.Step;
                field.Frame();
                Assert.AreEqual(0, Reported(ids[i]), ids[i] + ": not yet");
                field.Frame();
                Assert.AreEqual(1, Reported(ids[i]), ids[i] + ": in the frame that passes it");
                PlayerPrefs.SetInt(GameCenterAchievements.AchievementReportedFlagPrefix + ids[i], 0);
                field.Frames(3);
                for (int j = 0; j < ids.Length; j++)
                    Assert.AreEqual(0, Reported(ids[j]), ids[i] + ": nothing more, " + ids[j]);
            }
            Assert.IsTrue(session.playing, "the held ball kept the game going");
            Scene.Clear();
        }

        static int Reported(string id)
        {
            return PlayerPrefs.GetInt(GameCenterAchievements.AchievementReportedFlagPrefix + id, 0);
        }

        [DllImport("__Internal")] static extern void QuarnStorePluginsSetServiceSettings(string settingsJson);

        // The first-run reports the stand-in logged: "sent" for one it took,
        // else its status.
        static List<string> FirstRunReports(ServiceStandIn standIn)
        {
            List<string> reports = new List<string>();
            foreach (string line in standIn.Requests("/web/records/post"))
            {
                if (!line.Contains("[\"kind\", \"" + GameSession.FirstRunReportName + "\"]"))
                    continue;
                int at = line.IndexOf("\"status\": ") + 10;
                string status = line.Substring(at, line.IndexOfAny(new[] { ',', '}' }, at) - at);
                reports.Add(status == "200" ? "sent" : status);
            }
            return reports;
        }

        static bool NoRecordPosting()
        {
            return GameObject.Find(OnlineHighscores.RecordPostHostName) == null;
        }

        // Every reset sends the first-run report until one send succeeds:
        // the web service's stand-in fails the first two (the session's start
        // and a reset) and takes the third, which stores the flag; no reset
        // sends it again.
        [Test]
        public void AFailedFirstRunReportStoresNothingSoTheNextResetSendsItAgain()
        {
            Assert.AreEqual(GameSession.FirstRunReportedPrefix + GameSession.FirstRunReportTag, GameSession.FirstRunReportedKey,
                            "the callback stores under the key the reset reads");
            PlayerPrefs.SetInt(GameSession.FirstRunReportedKey, 0);
            using (ServiceStandIn standIn = new ServiceStandIn(ServiceStandIn.ShippedSettings))
            {
                QuarnStorePluginsSetServiceSettings(standIn.Settings);
                OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
                standIn.Command("fail /web/records/post 503 2");
                Field field = Field.Make(0);
                Assert.IsTrue(ServiceStandIn.StepUntil(() => FirstRunReports(standIn).Count == 1 && NoRecordPosting()), "the start's reset sends it");
                field.session.ResetSession();
                Assert.IsTrue(ServiceStandIn.StepUntil(() => FirstRunReports(standIn).Count == 2 && NoRecordPosting()));
                Assert.AreEqual(new[] { "503", "503" }, FirstRunReports(standIn).ToArray());
                Assert.AreEqual(0, PlayerPrefs.GetInt(GameSession.FirstRunReportedKey, 0), "a failed report stores nothing");

                field.session.ResetSession();
                Assert.IsTrue(ServiceStandIn.StepUntil(() => PlayerPrefs.GetInt(GameSession.FirstRunReportedKey, 0) == 1), "a success stores the flag");
                field.session.ResetSession();
                field.session.ResetSession();
                ServiceStandIn.StepUntil(NoRecordPosting);
                Assert.AreEqual(new[] { "503", "503", "sent" }, FirstRunReports(standIn).ToArray(), "and stops the sends");
            }
            QuarnStorePluginsSetServiceSettings("{}");
            Scene.Clear();
        }

        // Fast restarts while the start's first-run report is still on its
        // way send no second one. Once its answer is in, a taken report is
        // never sent again and a failed one goes again at the next reset.
        [Test]
        public void ARestartSendsNoFirstRunReportWhileOneIsOnItsWay()
        {
            var cases = new[]
            {
                new { failures = 0, reports = new[] { "sent" } },
                new { failures = 1, reports = new[] { "503", "sent" } },
            };
            foreach (var c in cases)
            {
                string label = c.failures + " failed";
                PlayerPrefs.SetInt(GameSession.FirstRunReportedKey, 0);
                using (ServiceStandIn standIn = new ServiceStandIn(ServiceStandIn.ShippedSettings))
                {
                    QuarnStorePluginsSetServiceSettings(standIn.Settings);
                    OnlineHighscores.SetServiceKeyFromSetting(OnlineHighscores.ServiceKeyEntry);
                    if (c.failures > 0)
                        standIn.Command("fail /web/records/post 503 " + c.failures);
                    // The start's reset sends it; its answer comes in a later frame.
                    Field field = Field.Make(0);
                    field.session.ResetSession();
                    field.session.ResetSession();
                    Assert.IsTrue(ServiceStandIn.StepUntil(NoRecordPosting), label);
                    Assert.AreEqual(new[] { c.reports[0] }, FirstRunReports(standIn).ToArray(), label + ": one on its way at a time");
                    for (int i = 0; i < 3; i++)
                    {
                        field.session.ResetSession();
                        Assert.IsTrue(ServiceStandIn.StepUntil(NoRecordPosting), label);
                    }
                    Assert.AreEqual(c.reports, FirstRunReports(standIn).ToArray(), label);
                    Assert.AreEqual(1, PlayerPrefs.GetInt(GameSession.FirstRunReportedKey, 0), label);
                }
                QuarnStorePluginsSetServiceSettings("{}");
                Scene.Clear();
            }
        }

        [Test]
        public void BuildingTheCombinationsTwiceLeavesTheTableOnceInOrder()
        {
            Field field = Field.Make(0);
            ComboLevel.BuildCombos();
            field.session.lastScoredCombo = 4;
            ComboLevel.BuildCombos();
            List<BallCombo> combos = field.session.Combos;
            Assert.AreEqual(21, combos.Count);
            Assert.AreEqual(-1, field.session.lastScoredCombo);
            int[] points = { 10, 10, 20, 20, 30, 50, 50, 50, 50, 100, 200, 200, 250, 300, 300, 400, 450, 500, 700, 900, 1500 };
            int[] beats = { 2, 6, 3, 3, 6, 12, 11, 4, 4, 3, 5, 7, 3, 7, 8, 4, 6, 5, 5, 8, 11 };
            for (int i = 0; i < combos.Count; i++)
            {
                Assert.AreEqual(points[i], combos[i].points, "combination " + (i + 1));
                Assert.AreEqual(beats[i], combos[i].BeatCount, "combination " + (i + 1));
                Assert.AreEqual(i < 7, combos[i].singleBall, "combination " + (i + 1));
                Assert.AreEqual(i >= 10, combos[i].repeatable, "combination " + (i + 1));
            }
            Assert.AreEqual(ComboLevel.Combo04Name, combos[3].title, "the fourth shows its name");
            Scene.Clear();
        }

        [Test]
        public void TheTutorialBuildsNoCombinationsReportsNothingAndBegins()
        {
            Field field = Field.Make(0);
            PlayerPrefs.SetInt(GameCenterAchievements.AchievementReportedFlagPrefix + ComboLevel.GameStartedAchievement, 0);
            // Inactive, so that its start (which loads the stage) does not run.
            GameObject levelObject = new GameObject("Level");
            levelObject.active = false;
            ComboLevel level = levelObject.AddComponent<ComboLevel>();
            ComboLevel.TutorialRequested = true;
            level.StartPlay();
            ComboLevel.TutorialRequested = false;
            Assert.AreEqual(1, GameSession.playMode);
            Assert.AreEqual(0, field.session.Combos.Count);
            Assert.AreEqual(0, PlayerPrefs.GetInt(GameCenterAchievements.AchievementReportedFlagPrefix + ComboLevel.GameStartedAchievement, 0));
            Assert.AreEqual(new[] { GameEvents.TutorialStarted }, field.events.ToArray());

            level.StartPlay();
            Assert.AreEqual(0, GameSession.playMode);
            Assert.AreEqual(21, field.session.Combos.Count);
            Assert.AreEqual(1, PlayerPrefs.GetInt(GameCenterAchievements.AchievementReportedFlagPrefix + ComboLevel.GameStartedAchievement, 0));
            Scene.Clear();
        }

        // Nobody joins a demonstration: in the gallery the keys that join in
        // play (the second ball's down key also moves through the list) and
        // the join operations put nobody in, and the demonstration's ball
        // plays on alone.
        [Test]
        public void TheGalleryTakesNoJoin()
        {
            foreach (int mode in new[] { 0, 2 })
            {
                Field field = Field.Make(mode);
                ComboLevel.BuildCombos();
                if (mode == 2)
                    field.session.PlayComboDemo(field.session.Combos[0]);
                field.events.Clear();
                field.Tap(field.second.downKey);
                field.session.JoinFirst();
                field.Frames(60);
                int joins = mode == 2 ? 0 : 1;
                string label = "mode " + mode;
                Assert.AreEqual(joins, field.Count(GameEvents.SecondPlayerJoined), label);
                Assert.AreEqual(joins, field.Count(GameEvents.SecondBallJoined), label);
                Assert.AreEqual(joins, field.Count(GameEvents.FirstPlayerJoined), label);
                Assert.AreEqual(mode == 2 ? 0 : 2, field.events.FindAll(e => e.StartsWith(GameEvents.BallSpawned)).Count, label);
                if (mode == 2)
                    Assert.IsTrue(field.first.IsInPlay && !field.second.IsInPlay, "the demonstration's ball alone");
            }
            Scene.Clear();
        }

        // Every demonstration, played by scripted balls through the player
        // loop, completes its own combination, and plays again 1.5 s later.
        [Test]
        public void EveryDemonstrationCompletesItsCombinationAndReplays()
        {
            Field field = Field.Make(2);
            ComboLevel.BuildCombos();
            List<BallCombo> combos = new List<BallCombo>(field.session.Combos);
            List<string> failures = new List<string>();
            foreach (BallCombo combo in combos)
            {
                field.session.PlayComboDemo(combo);
                field.events.Clear();
                field.times.Clear();
                if (!field.Until(GameEvents.ComboScored, 0, 60 * 40))
                {
                    failures.Add(combo.name + ": never scored");
                    continue;
                }
                int scored = field.events.IndexOf(GameEvents.ComboScored + " " + combo.name);
                if (scored < 0)
                {
                    failures.Add(combo.name + ": scored " + string.Join(",", field.events.FindAll(e => e.StartsWith(GameEvents.ComboScored)).ToArray()));
                    continue;
                }
                if (!field.Until(GameEvents.SessionReset, scored, 200))
                {
                    failures.Add(combo.name + ": no replay");
                    continue;
                }
                int replay = field.events.IndexOf(GameEvents.SessionReset, scored);
                float delay = field.times[replay] - field.times[scored];
                // The clock has run some 200 s by the last demonstration, where
                // a float time keeps only about 1e-5 s: hence the 0.001 either side.
                if (delay < 1.5f - 0.001f || delay > 1.5f + 2.0f * Field.Step + 0.001f)
                    failures.Add(combo.name + ": replayed after " + delay);
            }
            Assert.AreEqual(new string[0], failures.ToArray(), string.Join("; ", failures.ToArray()));
            Scene.Clear();
        }
    }
}
