using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SoundTests
{
    public class SoundManagerTests
    {
        // Each game event sounds its effect in the frame it is dispatched,
        // and no other effect starts then.
        [Test]
        public void EachEventPlaysItsEffect()
        {
            Rig rig = new Rig();
            rig.WarmUp();
            object[][] cases =
            {
                new object[] { GameEvents.FirstBallJoined, 0 },
                new object[] { GameEvents.SecondBallJoined, 0 },
                new object[] { GameEvents.BallBounced, 1 },
                new object[] { GameEvents.BallMissed, 2 },
                new object[] { GameEvents.BallSpawned, 3 },
                new object[] { GameEvents.BallLost, 4 },
                new object[] { GameEvents.BallPushed, 5 },
                new object[] { GameEvents.BallFalling, 6 },
                new object[] { GameEvents.ComboScored, 7 },
            };
            int[] at = new int[cases.Length];
            for (int i = 0; i < cases.Length; i++)
            {
                at[i] = rig.frame;
                rig.Dispatch((string)cases[i][0]);
                rig.Frames(20);
            }
            Render render = rig.Finish();
            Assert.IsTrue(render.Blocks >= rig.frame - 1, "one block a frame: " + render.Blocks + " for " + rig.frame);
            for (int i = 0; i < cases.Length; i++)
            {
                for (int effect = 0; effect < 8; effect++)
                {
                    bool sounds = render.SoundsIn(Tones.Effect(effect), at[i], at[i] + 2);
                    Assert.AreEqual(effect == (int)cases[i][1], sounds, cases[i][0] + ": effect " + effect);
                }
            }
            Rig.Clear();
        }

        // The same event again within 0.1 s of real time is dropped (and
        // logged); two different events in one frame both sound.
        [Test]
        public void AnEventRepeatedWithinATenthOfASecondIsDropped()
        {
            Rig rig = new Rig();
            rig.WarmUp();
            int first = rig.frame;
            rig.Dispatch(GameEvents.BallBounced);
            EngineState.TakeLog();
            rig.Frames(6);
            rig.Dispatch(GameEvents.BallBounced);
            List<string> log = new List<string>(EngineState.TakeLog());
            rig.Frames(20);
            int pair = rig.frame;
            rig.Dispatch(GameEvents.BallBounced);
            rig.Dispatch(GameEvents.BallPushed);
            rig.Frames(10);
            Render render = rig.Finish();
            Assert.IsTrue(log.Exists(l => l.Contains(GameEvents.BallBounced)), "the dropped repeat is logged");
            List<int> bounces = render.Onsets(Tones.Effect(1));
            Assert.AreEqual(2, bounces.Count, "the repeat 0.1 s later is dropped: " + string.Join(",", bounces.ConvertAll(x => x.ToString()).ToArray()));
            Assert.IsTrue(bounces[0] >= first && bounces[0] <= first + 2);
            Assert.IsTrue(bounces[1] >= pair && bounces[1] <= pair + 2);
            Assert.IsTrue(render.SoundsIn(Tones.Effect(5), pair, pair + 2), "another event in the same frame");
            Rig.Clear();
        }

        [Test]
        public void AnEventRepeated0Point11SecondsLaterSoundsTwice()
        {
            Rig rig = new Rig();
            rig.WarmUp();
            rig.Dispatch(GameEvents.BallBounced);
            rig.Frames(6);
            EngineState.InputFrame(0.01f);
            rig.frame++;
            rig.Dispatch(GameEvents.BallBounced);
            rig.Frames(10);
            Render render = rig.Finish();
            List<int> bounces = render.Onsets(Tones.Effect(1), 0.05f);
            // Two one-shots 0.11 s apart: the first has ended (0.1 s) before the second starts.
            Assert.AreEqual(2, bounces.Count);
            Rig.Clear();
        }

        // The game-over comment by score against the best one: nothing below
        // 200, voice 41 up to 999, 44 above the best, else one of 25, 40, 41.
        [Test]
        public void GameOverVoicesFollowTheScoreAndTheBest()
        {
            int[][] cases =
            {
                new[] { 150, 0, -1 },
                new[] { 200, 0, 41 },
                new[] { 999, 5000, 41 },
                new[] { 1000, 2000, 0 },
                new[] { 1000, 999, 44 },
                new[] { 1500, 1500, 0 },
                new[] { 2000, 1500, 44 },
            };
            EngineState.SeedScriptRandom(3);
            foreach (int[] c in cases)
            {
                for (int repeat = 0; repeat < 6; repeat++)
                {
                    int voice = SoundManager.GameOverVoice(c[0], c[1], 7);
                    string label = c[0] + "/" + c[1];
                    if (c[2] != 0)
                        Assert.AreEqual(c[2], voice, label);
                    else
                        Assert.IsTrue(voice == 25 || voice == 40 || voice == 41, label + ": a consolation, not the last comment: " + voice);
                }
            }
        }

        // Rendered: a modest score says 41 a second after the game ends, a
        // new best says 44, a score under 200 nothing.
        [Test]
        public void GameOverSpeaksItsCommentASecondLater()
        {
            Rig rig = new Rig();
            rig.WarmUp();
            int[] scores = { 150, 500, 3000 };
            int[] at = new int[scores.Length];
            for (int i = 0; i < scores.Length; i++)
            {
                at[i] = rig.frame;
                rig.Dispatch(GameEvents.GameOver, scores[i]);
                rig.Frames(120);
            }
            Render render = rig.Finish();
            Assert.IsFalse(render.SoundsIn(Tones.Voice(41), at[0], at[1] - 1) || render.SoundsIn(Tones.Voice(44), at[0], at[1] - 1), "150: silence");
            Assert.IsFalse(render.SoundsIn(Tones.Voice(41), at[1], at[1] + 55), "500: not before a second");
            Assert.IsTrue(render.SoundsIn(Tones.Voice(41), at[1] + 58, at[1] + 66), "500: voice 41");
            Assert.IsTrue(render.SoundsIn(Tones.Voice(44), at[2] + 58, at[2] + 66), "3000 over a best of 0: voice 44");
            Rig.Clear();
        }

        // Games ended as the game ends them, through a session whose ball is
        // lost: the comment compares the score with the best before the
        // game's own submission, so a new best says 44 a second later; the
        // next game, under that best, says a consolation, never 44.
        [Test]
        public void AGameEndedOnANewBestSaysSoASecondLater()
        {
            Rig rig = new Rig();
            rig.WarmUp();
            PlayerPrefs.SetInt(LocalHighscoreProvider.LocalBestScoreKey, 0);
            new GameObject("Swipes").AddComponent<InputSwipe>();
            Ball ball = new GameObject("FirstBall").AddComponent<Ball>();
            ball.side = -1;
            Ball other = new GameObject("SecondBall").AddComponent<Ball>();
            other.side = 1;
            GameSession session = new GameObject("Session").AddComponent<GameSession>();
            session.balls = new[] { ball, other };
            List<int> overs = new List<int>();
            EventDispatcher.Instance.AddListener(GameEvents.GameOver, (name, data) => overs.Add(rig.frame));
            rig.Frames(2);
            foreach (int score in new[] { 3000, 1500 })
            {
                session.ResetSession();
                session.JoinFirst();
                for (int i = 0; i < 120 && !session.playing; i++)
                    rig.Frame();
                session.Score = score;
                int games = overs.Count;
                for (int i = 0; i < 600 && overs.Count == games; i++)
                    rig.Frame();
                Assert.AreEqual(games + 1, overs.Count, "the game of " + score + " ended");
                rig.Frames(90);
            }
            Assert.AreEqual(3000, PlayerPrefs.GetInt(LocalHighscoreProvider.LocalBestScoreKey, 0), "the new best was kept");
            Render render = rig.Finish();
            Assert.IsTrue(render.SoundsIn(Tones.Voice(44), overs[0] + 58, overs[0] + 66), "3000 over a best of 0: voice 44");
            Assert.IsFalse(render.SoundsIn(Tones.Voice(44), overs[1], overs[1] + 80), "1500 under the best of 3000: no 44");
            bool consoled = false;
            foreach (int voice in new[] { 25, 40, 41 })
                consoled |= render.SoundsIn(Tones.Voice(voice), overs[1] + 58, overs[1] + 66);
            Assert.IsTrue(consoled, "1500 under the best: a consolation");
            PlayerPrefs.SetInt(LocalHighscoreProvider.LocalBestScoreKey, 0);
            Rig.Clear();
        }

        // A lost ball is commented on half a second later, unless its game
        // ended first: paused a moment after the loss, a restart or a quit
        // (which silences the voice as it leaves) hears no comment on the
        // old game and is left no voice lock by it.
        [Test]
        public void ALostBallsCommentEndsWithItsGame()
        {
            string[] ways = { "a restart", "a quit" };
            foreach (string way in ways)
            {
                Rig rig = new Rig();
                rig.WarmUp();
                new GameObject("Swipes").AddComponent<InputSwipe>();
                Ball first = new GameObject("FirstBall").AddComponent<Ball>();
                first.side = -1;
                Ball second = new GameObject("SecondBall").AddComponent<Ball>();
                second.side = 1;
                GameSession session = new GameObject("Session").AddComponent<GameSession>();
                session.balls = new[] { first, second };
                rig.Frames(2);
                session.JoinFirst();
                session.JoinSecond();
                for (int i = 0; i < 120 && !session.playing; i++)
                    rig.Frame();
                rig.Frames(2);
                second.Kill();
                rig.Frames(3);
                Ball.Frozen = true;
                rig.Frames(6);
                int ended = rig.frame;
                if (way == "a restart")
                {
                    session.ResetSession();
                    Ball.Frozen = false;
                }
                else
                {
                    SoundManager.StopVoice();
                }
                rig.Frames(60);
                bool locked = SoundManager.VoiceLock;
                bool over = session.gameOver;
                Ball.Frozen = false;
                Render render = rig.Finish();
                Assert.IsFalse(over, way + ": no game over in between");
                foreach (int voice in rig.manager.LostComments)
                    Assert.IsFalse(render.SoundsIn(Tones.Voice(voice), ended, ended + 60), way + ": the old game's comment " + voice);
                Assert.IsFalse(locked, way + ": no lock left by it");
                Rig.Clear();
            }
        }

        // The tutorial's first prompt holds the voice lock for its length
        // plus a second: a combination then sounds its effect but no comment;
        // once the lock is gone, a combination is commented on.
        [Test]
        public void TheVoiceLockSuppressesCommentsForTheClipLengthPlusASecond()
        {
            Rig rig = new Rig();
            rig.WarmUp();
            int prompt = rig.frame;
            rig.Dispatch(GameEvents.TutorialStarted);
            rig.Frames(2);
            Assert.IsTrue(SoundManager.VoiceLock, "locked after a fixed step");
            rig.Frames(40);
            int locked = rig.frame;
            rig.Dispatch(GameEvents.ComboScored);
            rig.Frames(40);
            Assert.IsTrue(SoundManager.VoiceLock, "1.5 s have not passed");
            rig.Frames(20);
            Assert.IsFalse(SoundManager.VoiceLock, "released after 0.5 s + 1 s");
            int free = rig.frame;
            rig.Dispatch(GameEvents.ComboScored);
            rig.Frames(40);
            Render render = rig.Finish();
            Assert.IsTrue(render.SoundsIn(Tones.Voice(4), prompt, prompt + 3), "the tutorial prompt");
            Assert.IsTrue(render.SoundsIn(Tones.Effect(7), locked, locked + 3), "the combination's effect under the lock");
            Assert.IsTrue(render.SoundsIn(Tones.Effect(7), free, free + 3));
            int[] comments = rig.manager.ComboComments;
            bool spokenLocked = false;
            bool spokenFree = false;
            foreach (int v in comments)
            {
                spokenLocked |= render.SoundsIn(Tones.Voice(v), locked, locked + 35);
                spokenFree |= render.SoundsIn(Tones.Voice(v), free, free + 3);
            }
            Assert.IsFalse(spokenLocked, "no comment under the lock");
            Assert.IsTrue(spokenFree, "a comment once free");
            Rig.Clear();
        }

        // A voice plays as a one-shot, which the source's own play state does
        // not show: the source counts as playing until the voice has sounded
        // its clip's length over the source's pitch. On a source slowed to
        // half pitch the game-over voice lasts a second, half a second past
        // its lock: a combination comment asked for then does not start, one
        // asked for after the voice ended does. StopVoice ends the voice.
        [Test]
        public void ACommentWaitsUntilTheVoiceSpeakingHasEnded()
        {
            Rig rig = new Rig();
            rig.WarmUp();
            rig.manager.VoiceSource.pitch = 0.5f;
            int over = rig.frame;
            rig.Dispatch(GameEvents.GameOver, 500);
            rig.Frames(100);
            Assert.IsFalse(SoundManager.VoiceLock, "the game-over lock ends with the clip's own length");
            Assert.IsTrue(SoundManager.VoiceSounding, "the slowed voice still speaks");
            int during = rig.frame;
            rig.Dispatch(GameEvents.ComboScored);
            rig.Frames(100);
            Assert.IsFalse(SoundManager.VoiceSounding);
            int after = rig.frame;
            rig.Dispatch(GameEvents.ComboScored);
            rig.Frames(20);
            Assert.IsTrue(SoundManager.VoiceSounding, "the comment speaks");
            SoundManager.StopVoice();
            Assert.IsFalse(SoundManager.VoiceSounding, "stopped");
            Render render = rig.Finish();
            // At half pitch every voice sounds an octave lower. A comment
            // lasts a second, so it is listened for once the combination's
            // effect (0.1 s, at its own pitch) has ended.
            Assert.IsTrue(render.SoundsIn(Tones.Voice(41) / 2, over + 62, during + 15), "the game-over voice");
            bool spokenDuring = false;
            bool spokenAfter = false;
            foreach (int v in rig.manager.ComboComments)
            {
                spokenDuring |= render.SoundsIn(Tones.Voice(v) / 2, during + 8, during + 18);
                spokenAfter |= render.SoundsIn(Tones.Voice(v) / 2, after + 8, after + 12);
            }
            Assert.IsFalse(spokenDuring, "no comment over the game-over voice");
            Assert.IsTrue(spokenAfter, "a comment once it has ended");
            Rig.Clear();
        }

        // Asking for track 1 while track 0 plays at full volume fades track 0
        // out over a second, then track 1 in over a second.
        [Test]
        public void ATrackChangeFadesOutThenIn()
        {
            Rig rig = new Rig();
            SoundManager.PlayMusic(0);
            rig.Frames(90);
            Assert.AreEqual(1.0f, rig.manager.MusicVolume, "track 0 at full volume");
            int change = rig.frame;
            SoundManager.PlayMusic(1);
            Assert.AreEqual(1, SoundManager.CurrentTrack);
            rig.Frames(150);
            Render render = rig.Finish();
            float full = render.Level(change - 5, Tones.Track(0));
            Assert.IsTrue(full > 0.3f, "track 0 sounded: " + full);
            Assert.AreEqual(0.5f, render.Level(change + 30, Tones.Track(0)) / full, 0.08f, "half way out");
            Assert.IsTrue(render.Level(change + 62, Tones.Track(0)) < 0.02f, "out after a second");
            Assert.IsTrue(render.Level(change + 55, Tones.Track(1)) < 0.02f, "track 1 waits");
            Assert.AreEqual(0.5f, render.Level(change + 90, Tones.Track(1)) / full, 0.08f, "track 1 half way in");
            Assert.AreEqual(1.0f, render.Level(change + 130, Tones.Track(1)) / full, 0.05f, "track 1 in after two seconds");
            Rig.Clear();
        }

        [Test]
        public void MutingFadesOutAndIsKeptUnmutingFadesTheTrackBackIn()
        {
            Rig rig = new Rig();
            SoundManager.PlayMusic(0);
            rig.Frames(90);
            int mute = rig.frame;
            SoundManager.MusicMuted = true;
            Assert.AreEqual(1, PlayerPrefs.GetInt(SoundManager.MusicMutedKey, 0));
            rig.Frames(70);
            Assert.AreEqual(0.0f, rig.manager.MusicVolume);
            Assert.IsFalse(rig.manager.MusicSource.isPlaying, "stopped once silent");
            SoundManager.PlayMusic(1);
            Assert.AreEqual(1, SoundManager.CurrentTrack, "a track asked for while muted is remembered");
            rig.Frames(30);
            Assert.AreEqual(0.0f, rig.manager.MusicVolume, "muted: it does not start");
            int unmute = rig.frame;
            SoundManager.MusicMuted = false;
            Assert.AreEqual(0, PlayerPrefs.GetInt(SoundManager.MusicMutedKey, 1));
            rig.Frames(80);
            Render render = rig.Finish();
            float full = render.Level(mute - 5, Tones.Track(0));
            Assert.IsTrue(full > 0.3f);
            Assert.AreEqual(0.5f, render.Level(mute + 30, Tones.Track(0)) / full, 0.08f, "fading out");
            Assert.IsTrue(render.Level(unmute - 2, Tones.Track(1)) < 0.02f, "silent while muted");
            Assert.AreEqual(0.5f, render.Level(unmute + 30, Tones.Track(1)) / full, 0.08f, "fading in from silence");

            // The preference is read by the next manager.
            Rig.Clear();
            PlayerPrefs.SetInt(SoundManager.MusicMutedKey, 1);
            SoundManager again = Rig.Make("Again");
            Assert.IsTrue(SoundManager.MusicMuted);
            Assert.IsNotNull(again);
            PlayerPrefs.SetInt(SoundManager.MusicMutedKey, 0);
            Rig.Clear();
        }

        [Test]
        public void ASecondManagerRemovesItselfAndTheFirstSurvivesALevelLoad()
        {
            Rig rig = new Rig();
            rig.Frame();
            SoundManager first = SoundManager.Instance;
            Assert.AreSame(rig.manager, first);
            EngineState.TakeLog();
            SoundManager second = Rig.Make("Duplicate");
            rig.Frame();
            Assert.AreSame(first, SoundManager.Instance);
            Assert.IsTrue(second == null, "the duplicate destroyed itself");
            Assert.IsTrue(new List<string>(EngineState.TakeLog()).Exists(l => l.StartsWith("log ") && l.Contains("already")), "and said so");

            // The play level reloads: the manager and its listeners stay.
            rig.WarmUp();
            EngineState.LoadEmptyLevel(1);
            rig.Frame();
            Assert.AreSame(first, SoundManager.Instance);
            int at = rig.frame;
            rig.Dispatch(GameEvents.BallBounced);
            rig.Frames(10);
            Render render = rig.Finish();
            Assert.IsTrue(render.SoundsIn(Tones.Effect(1), at, at + 2), "the bounce after the reload");
            Rig.Clear();
        }
    }
}
