using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace SoundTests
{
    // The mascot beside a sound manager whose mix renders offline: its two
    // sprite animators carry the face strip (ten frames), the talking and the
    // cheering clips.
    class MascotRig
    {
        public Rig rig;
        public MascotAnimator mascot;
        public SpriteAnimator talk;
        public SpriteAnimator expression;
        public Renderer flash;

        static SpriteAnimator.SpriteClip Clip(string name, int frames, float fps = 10.0f)
        {
            SpriteAnimator.SpriteClip clip = new SpriteAnimator.SpriteClip();
            clip.name = name;
            clip.framesPerSecond = fps;
            for (int i = 0; i < frames; i++)
            {
                SpriteAnimator.SpriteFrame frame = new SpriteAnimator.SpriteFrame();
                frame.spriteName = name + i;
                clip.frames.Add(frame);
            }
            return clip;
        }

        public static SpriteAnimator Face(string name, Transform parent)
        {
            GameObject go = new GameObject(name);
            go.transform.parent = parent;
            SpriteAnimator sprite = go.AddComponent<SpriteAnimator>();
            sprite.clips.Add(Clip(MascotAnimator.MascotFaceStrip, 10, 0.0f));
            sprite.clips.Add(Clip(MascotAnimator.MascotTalkClip, 4));
            sprite.clips.Add(Clip(MascotAnimator.MascotCheerClip, 3));
            sprite.clips.Add(Clip(Notifier.NotifierTalkClip, 4));
            return sprite;
        }

        public MascotRig()
        {
            rig = new Rig();
            GameObject go = new GameObject("Mascot");
            go.AddComponent<Animation>();
            talk = Face("Mouth", go.transform);
            expression = Face("Expression", go.transform);
            GameObject flashObject = new GameObject("Flash");
            flashObject.transform.parent = go.transform;
            flash = flashObject.AddComponent<MeshRenderer>();
            flash.enabled = false;
            mascot = go.AddComponent<MascotAnimator>();
            mascot.TalkSprite = talk;
            mascot.ExpressionSprite = expression;
            mascot.FlashRenderer = flash;
            rig.WarmUp();
            EngineState.TakeLog();
        }

        public static string Shown(SpriteAnimator sprite)
        {
            string clip = sprite.CurrentClipName();
            int frame = sprite.clips[sprite.currentClip].frameIndex;
            return clip + " " + frame + (sprite.enabled ? " moving" : "");
        }
    }

    public class MascotTests
    {
        [Test]
        public void BouncesCountOneToFourAndALossStartsAgain()
        {
            MascotRig m = new MascotRig();
            List<int> shown = new List<int>();
            string[] events =
            {
                GameEvents.BallBounced, GameEvents.BallBounced, GameEvents.BallBounced, GameEvents.BallBounced,
                GameEvents.BallBounced, GameEvents.BallLost, GameEvents.BallBounced, GameEvents.BallBounced,
            };
            foreach (string e in events)
            {
                m.rig.Dispatch(e);
                if (e == GameEvents.BallBounced)
                {
                    shown.Add(m.expression.clips[m.expression.currentClip].frameIndex);
                    Assert.AreEqual(MascotAnimator.MascotCheerClip + " 0 moving", MascotRig.Shown(m.talk), "the mouth cheers");
                    Assert.IsTrue(m.flash.enabled, "the flash shows");
                    m.rig.Frames(20);
                    Assert.IsFalse(m.flash.enabled, "for a quarter of a second");
                }
                else
                {
                    Assert.AreEqual(MascotAnimator.MascotFaceStrip + " 5", MascotRig.Shown(m.expression), "the lost face");
                    string mouth = MascotRig.Shown(m.talk);
                    Assert.IsTrue(mouth == MascotAnimator.MascotFaceStrip + " 5" || mouth == MascotAnimator.MascotFaceStrip + " 6", mouth);
                    // Past the lost comment and the voice lock it holds.
                    m.rig.Frames(180);
                }
            }
            Assert.AreEqual(new List<int> { 1, 2, 3, 4, 1, 1, 2 }, shown);
            m.rig.Finish();
        }

        [Test]
        public void UnderTheVoiceLockNothingReacts()
        {
            MascotRig m = new MascotRig();
            SoundManager.VoiceLock = true;
            string mouth = MascotRig.Shown(m.talk);
            string face = MascotRig.Shown(m.expression);
            foreach (string e in new[] { GameEvents.BallBounced, GameEvents.ComboScored, GameEvents.TutorialStarted,
                                         GameEvents.TutorialJoinPrompt, GameEvents.TutorialCompleted })
            {
                SoundManager.VoiceLock = true;
                m.mascot.OnGameEvent(e, null);
                Assert.IsFalse(m.flash.enabled, e);
                Assert.AreEqual(mouth, MascotRig.Shown(m.talk), e);
                Assert.AreEqual(face, MascotRig.Shown(m.expression), e);
                Assert.AreEqual(-1, m.mascot.BounceCount, e);
            }
            SoundManager.VoiceLock = false;
            m.rig.Finish();
        }

        [Test]
        public void TheMouthTalksOneFixedStepPlusTheCommentsLength()
        {
            MascotRig m = new MascotRig();
            // The event is heard outside the sound manager's choice: its comment is voice 3.
            m.rig.manager.CurrentVoice = 3;
            float length = SoundManager.VoiceClipLength;
            Assert.AreEqual(Rig.VoiceSeconds, length, 1e-3);
            m.mascot.OnGameEvent(GameEvents.TutorialCompleted, null);
            Assert.AreEqual(MascotAnimator.MascotTalkClip + " 0 moving", MascotRig.Shown(m.talk));
            int talking = 0;
            while (m.talk.enabled && talking < 200)
            {
                m.rig.Frame();
                talking++;
            }
            // One fixed step (a frame here), then the comment's 30 frames.
            Assert.IsTrue(talking >= 31 && talking <= 32, "talked for " + talking + " frames");
            Assert.AreEqual(MascotAnimator.MascotFaceStrip + " 0", MascotRig.Shown(m.talk), "a still mouth");
            m.rig.Finish();
        }

        static bool Talking(SpriteAnimator sprite)
        {
            return sprite.enabled && sprite.CurrentClipName() == MascotAnimator.MascotTalkClip;
        }

        [Test]
        public void AGameOverCommentMovesTheMouthOnlyFrom200()
        {
            foreach (int score in new[] { 199, 200 })
            {
                MascotRig m = new MascotRig();
                m.rig.manager.CurrentVoice = 3;
                m.mascot.OnGameEvent(GameEvents.GameOver, score);
                m.rig.Frames(55);
                Assert.IsFalse(Talking(m.talk), score + ": still for the first second");
                m.rig.Frames(10);
                Assert.AreEqual(score >= 200, Talking(m.talk), score + ": talking after the second");
                m.rig.Frames(40);
                Assert.IsFalse(Talking(m.talk), score + ": done");
                if (score >= 200)
                    Assert.AreEqual(MascotAnimator.MascotFaceStrip + " 0", MascotRig.Shown(m.talk));
                m.rig.Finish();
            }
        }

        [Test]
        public void ComboAndResetReactions()
        {
            MascotRig m = new MascotRig();
            m.rig.Dispatch(GameEvents.BallBounced);
            m.rig.Dispatch(GameEvents.BallBounced);
            Assert.AreEqual(2, m.mascot.BounceCount);
            m.mascot.OnGameEvent(GameEvents.ComboScored, null);
            Assert.AreEqual(-1, m.mascot.BounceCount);
            Assert.AreEqual(MascotAnimator.MascotTalkClip + " 0 moving", MascotRig.Shown(m.talk));
            Assert.IsFalse(m.expression.enabled);
            m.mascot.OnGameEvent(GameEvents.SessionReset, null);
            Assert.AreEqual(MascotAnimator.MascotFaceStrip + " 0", MascotRig.Shown(m.talk));
            Assert.AreEqual(MascotAnimator.MascotFaceStrip + " 0", MascotRig.Shown(m.expression));
            string before = MascotRig.Shown(m.talk) + "/" + MascotRig.Shown(m.expression);
            foreach (string e in new[] { GameEvents.BallSpawned, GameEvents.BallMissed, GameEvents.BallPushed, GameEvents.BallFalling,
                                         GameEvents.FirstBallJoined, GameEvents.SecondBallJoined })
            {
                m.mascot.OnGameEvent(e, null);
                Assert.AreEqual(before, MascotRig.Shown(m.talk) + "/" + MascotRig.Shown(m.expression), e + " changes nothing");
            }
            m.rig.Finish();
        }

        // A restart ends the mascot's reactions to the old game: the talk
        // half a second after a lost ball and a second after a game over
        // never starts, and a bounce's flash goes out with the reset rather
        // than staying lit.
        [Test]
        public void ARestartEndsTheOldGamesReactions()
        {
            object[][] cases =
            {
                new object[] { GameEvents.BallLost, null },
                new object[] { GameEvents.GameOver, 500 },
                new object[] { GameEvents.BallBounced, null },
            };
            foreach (object[] c in cases)
            {
                string e = (string)c[0];
                MascotRig m = new MascotRig();
                m.rig.Dispatch(e, c[1]);
                m.rig.Frames(6);
                m.rig.Dispatch(GameEvents.SessionReset);
                m.rig.Frame();
                bool flashed = m.flash.enabled;
                bool talked = false;
                for (int i = 0; i < 90; i++)
                {
                    m.rig.Frame();
                    talked |= MascotRig.Shown(m.talk).StartsWith(MascotAnimator.MascotTalkClip);
                }
                m.rig.Finish();
                Assert.IsFalse(flashed, e + ": the flash is out");
                Assert.IsFalse(talked, e + ": the mouth stays still");
            }
        }

        [Test]
        public void FaceKeysFromTheClipsEventsPickTheirFrames()
        {
            MascotRig m = new MascotRig();
            // key, expression frame (-1: none), mouth frame (-1: none)
            object[][] table =
            {
                new object[] { MascotAnimator.FaceKey1, 0, 2 }, new object[] { MascotAnimator.FaceKey2, 1, 3 },
                new object[] { MascotAnimator.FaceKey3, 2, -1 }, new object[] { MascotAnimator.FaceKey4, 2, -1 },
                new object[] { MascotAnimator.FaceKey5, 3, -1 }, new object[] { MascotAnimator.FaceKey6, 3, -1 },
                new object[] { MascotAnimator.FaceKey7, 4, -1 }, new object[] { MascotAnimator.MascotLostAnim, 5, 5 },
                new object[] { MascotAnimator.FaceKey8, 6, 6 }, new object[] { MascotAnimator.FaceKey9, 7, 7 },
                new object[] { MascotAnimator.FaceKey10, 7, -1 }, new object[] { MascotAnimator.FaceKey11, 8, -1 },
                new object[] { MascotAnimator.FaceKey12, 8, -1 }, new object[] { MascotAnimator.FaceKey13, -1, 0 },
                new object[] { MascotAnimator.FaceKey14, -1, 1 }, new object[] { MascotAnimator.FaceKey15, -1, 4 },
                new object[] { "NoSuchKey", -1, -1 },
            };
            foreach (object[] row in table)
            {
                string key = (string)row[0];
                m.expression.PlayAtFrame(MascotAnimator.MascotFaceStrip, 9, true);
                m.talk.PlayAtFrame(MascotAnimator.MascotFaceStrip, 9, true);
                // As an animation event calls them: by name with the key.
                m.mascot.gameObject.SendMessage("ShowExpression", key);
                m.mascot.gameObject.SendMessage("ShowTalkFace", key);
                int face = (int)row[1] < 0 ? 9 : (int)row[1];
                int mouth = (int)row[2] < 0 ? 9 : (int)row[2];
                Assert.AreEqual(face, m.expression.clips[m.expression.currentClip].frameIndex, key + " expression");
                Assert.AreEqual(mouth, m.talk.clips[m.talk.currentClip].frameIndex, key + " mouth");
            }
            Assert.AreEqual(new List<string>(), new List<string>(EngineState.TakeLog()).FindAll(l => !l.StartsWith("log ")));
            m.rig.Finish();
        }
    }

    public class NotifierTests
    {
        static Notifier MakeNotifier()
        {
            GameObject go = new GameObject("Notifier");
            go.AddComponent<Animation>();
            Notifier n = go.AddComponent<Notifier>();
            n.Face = MascotRig.Face("Face", go.transform);
            GameObject hint = new GameObject("Hint");
            n.HintRenderer = hint.AddComponent<MeshRenderer>();
            n.HintRenderer.enabled = false;
            return n;
        }

        static float Seconds(int block)
        {
            return block * (float)Tones.Block / Tones.Rate;
        }

        [Test]
        public void TheIntroductionSpeaksThreeTimesThenStartsTheMusic()
        {
            Rig rig = new Rig();
            rig.WarmUp();
            SoundManager.StopMusicNow();
            Notifier.Played = false;
            int start = rig.frame;
            MakeNotifier();
            rig.Frames(24 * 60);
            Assert.IsTrue(Notifier.Played);
            Render render = rig.Finish();
            float[] expected = { 2.0f, 13.9f, 8.1f };
            for (int voice = 0; voice < 3; voice++)
            {
                List<int> onsets = render.Onsets(Tones.Voice(voice));
                onsets.RemoveAll(b => b < start);
                Assert.AreEqual(1, onsets.Count, "voice " + voice + " once");
                Assert.AreEqual(expected[voice], Seconds(onsets[0] - start), 2.5 / 60.0, "voice " + voice);
            }
            List<int> music = render.Onsets(Tones.Track(0), 0.002f);
            music.RemoveAll(b => b < start);
            // The music fades in: its first quiet block is where it starts.
            Assert.IsTrue(music.Count > 0, "the music starts");
            Assert.AreEqual(23.16f, Seconds(music[0] - start), 2.5 / 60.0, "music track 0");
        }

        [Test]
        public void ASecondStartPlaysTheMusicAtOnce()
        {
            Rig rig = new Rig();
            rig.WarmUp();
            SoundManager.StopMusicNow();
            Notifier.Played = true;
            int start = rig.frame;
            MakeNotifier();
            rig.Frames(60);
            Render render = rig.Finish();
            List<int> music = render.Onsets(Tones.Track(0), 0.002f);
            music.RemoveAll(b => b < start);
            Assert.IsTrue(music.Count > 0 && music[0] - start <= 3, "music at once");
            for (int voice = 0; voice < 3; voice++)
            {
                List<int> onsets = render.Onsets(Tones.Voice(voice));
                onsets.RemoveAll(b => b < start);
                Assert.AreEqual(0, onsets.Count, "no introduction");
            }
        }

        [Test]
        public void InterruptStopsTheVoiceAndTheSequence()
        {
            Rig rig = new Rig();
            rig.WarmUp();
            SoundManager.StopMusicNow();
            Notifier.Played = false;
            int start = rig.frame;
            Notifier n = MakeNotifier();
            rig.Frames(3 * 60);
            Assert.AreEqual(Notifier.NotifierTalkClip, n.Face.CurrentClipName(), "talking");
            Notifier.Interrupt();
            Assert.AreEqual(MascotAnimator.MascotFaceStrip + " 0", n.Face.CurrentClipName() + " " + n.Face.clips[n.Face.currentClip].frameIndex);
            int interrupted = rig.frame;
            rig.Frames(22 * 60);
            Render render = rig.Finish();
            Assert.IsFalse(render.SoundsIn(Tones.Voice(0), interrupted + 2, interrupted + 60), "voice 0 stopped");
            foreach (int voice in new[] { 1, 2 })
            {
                List<int> onsets = render.Onsets(Tones.Voice(voice));
                onsets.RemoveAll(b => b < start);
                Assert.AreEqual(0, onsets.Count, "voice " + voice + " never comes");
            }
            List<int> music = render.Onsets(Tones.Track(0), 0.002f);
            music.RemoveAll(b => b < interrupted);
            Assert.AreEqual(0, music.Count, "no music from the notifier");
        }

        [Test]
        public void ResumingTheApplicationClearsTheIntroductionFlag()
        {
            Rig.Clear();
            Notifier.Played = true;
            Notifier n = MakeNotifier();
            n.gameObject.SendMessage("OnApplicationPause", true);
            Assert.IsTrue(Notifier.Played);
            n.gameObject.SendMessage("OnApplicationPause", false);
            Assert.IsFalse(Notifier.Played);
            Assert.AreEqual(new List<string> { "log " + Notifier.PauseLog + "True", "log " + Notifier.PauseLog + "False" },
                            new List<string>(EngineState.TakeLog()));
        }
    }
}
