using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    public class SpriteAnimatorTests
    {
        // An animator over frames F0..F(n-1), each a sprite whose height
        // tells it apart (10 + its number), in clips named as given.
        static SpriteAnimator Animator(int frames, SpriteAnimator.ClipWrapMode mode, params string[] clipNames)
        {
            Sprites.Clear();
            SpriteSet.Sprite[] sprites = new SpriteSet.Sprite[frames];
            for (int i = 0; i < frames; i++)
                sprites[i] = Sprites.Sprite("F" + i, 8, 10 + i);
            GameObject go = Sprites.Holding("Animated", Sprites.Set(sprites));
            SpriteAnimator animator = go.AddComponent<SpriteAnimator>();
            foreach (string name in clipNames)
            {
                SpriteAnimator.SpriteClip clip = new SpriteAnimator.SpriteClip();
                clip.name = name;
                clip.wrapMode = mode;
                for (int i = 0; i < frames; i++)
                {
                    SpriteAnimator.SpriteFrame frame = new SpriteAnimator.SpriteFrame();
                    frame.spriteName = "F" + i;
                    clip.frames.Add(frame);
                }
                animator.clips.Add(clip);
            }
            animator.Rebuild();
            return animator;
        }

        // The frame shown, told by the quad's height.
        static int Shown(SpriteAnimator animator)
        {
            return (int)animator.mesh.vertices[1].y - 10;
        }

        [Test]
        public void FramesAdvanceAtTheClipsRate()
        {
            SpriteAnimator animator = Animator(4, SpriteAnimator.ClipWrapMode.Loop, "Walk");
            int[] shown = new int[10];
            for (int i = 0; i < shown.Length; i++)
            {
                animator.AdvanceFrame(0.05f);
                shown[i] = Shown(animator);
            }
            Assert.AreEqual(new int[] { 0, 1, 1, 2, 2, 3, 3, 0, 0, 1 }, shown, "10 per second at 0.05 s: every second update, wrapping");
            Sprites.Clear();
        }

        [Test]
        public void TheStartDelayIsConsumedOnceWithItsOvershoot()
        {
            SpriteAnimator animator = Animator(8, SpriteAnimator.ClipWrapMode.Loop, "Walk");
            animator.startDelay = 0.5f;
            animator.AdvanceFrame(0.2f);
            animator.AdvanceFrame(0.2f);
            Assert.AreEqual(0.1f, animator.startDelay, 1e-6);
            Assert.AreEqual(0.0f, animator.clips[0].time, "waiting");
            animator.AdvanceFrame(0.2f);
            Assert.AreEqual(3.0f, animator.clips[0].time, 1e-5, "(0.1 + 0.2) x 10 frames");
            Assert.AreEqual(3, Shown(animator));
            animator.AdvanceFrame(0.2f);
            Assert.AreEqual(5.0f, animator.clips[0].time, 1e-5, "the delay plays no further part");
            Sprites.Clear();
        }

        [Test]
        public void WrapModesAtTheEnd()
        {
            SpriteAnimator hold = Animator(4, SpriteAnimator.ClipWrapMode.HoldLast, "Idle");
            SpriteAnimator.SpriteClip clip = hold.clips[0];
            for (int i = 0; i < 100; i++)
                hold.AdvanceFrame(0.1f);
            Assert.AreEqual(3, clip.frameIndex);
            Assert.IsTrue(hold.enabled, "holding keeps running");

            SpriteAnimator once = Animator(4, SpriteAnimator.ClipWrapMode.PlayOnce, "Pop");
            for (int i = 0; i < 100; i++)
                once.AdvanceFrame(0.1f);
            Assert.AreEqual(3, once.clips[0].frameIndex);
            Assert.IsFalse(once.enabled, "played once, it stops");
            Assert.AreEqual(3, Shown(once));
            Sprites.Clear();
        }

        [Test]
        public void PlayKeepsACurrentClipRestartRewindsIt()
        {
            SpriteAnimator animator = Animator(4, SpriteAnimator.ClipWrapMode.PlayOnce, "A", "B");
            for (int i = 0; i < 2; i++)
                animator.AdvanceFrame(0.1f);
            animator.Play("A");
            Assert.AreEqual(2, animator.clips[0].frameIndex, "the current clip is not restarted");
            animator.Restart("A");
            Assert.AreEqual(0, animator.clips[0].frameIndex);
            Assert.AreEqual(0, Shown(animator));

            for (int i = 0; i < 10; i++)
                animator.AdvanceFrame(0.1f);
            Assert.IsFalse(animator.enabled);
            animator.Play("B");
            Assert.AreEqual("B", animator.CurrentClipName());
            Assert.AreEqual(0, Shown(animator), "the other clip's first frame");
            Assert.IsFalse(animator.enabled, "shown, not animated");
            animator.Animate("B");
            Assert.IsTrue(animator.enabled, "restarting animates");
            animator.Play("Nothing");
            Assert.AreEqual("B", animator.CurrentClipName());

            animator.PlayAtFrame("A", 6, true);
            Assert.AreEqual(2, Shown(animator), "6 wraps to 2");
            animator.SetFrame(9, false);
            Assert.AreEqual(3, Shown(animator), "9 clamps to the last");
            animator.PlayFromFrame("A", 5);
            Assert.AreEqual(1, Shown(animator));
            Sprites.Clear();
        }

        [Test]
        public void AnchorsSnapAndHalveWithTheHighResolutionTexture()
        {
            // high resolution, halved -> left, bottom and right edges
            object[][] cases =
            {
                new object[] { false, false, new float[] { -17, -11, 16 } },  // floor(-16.5), floor(-10.5)
                new object[] { true, false, new float[] { -18, -12, 15 } },   // even steps
                new object[] { true, true, new float[] { -9, -6, 7.5f } },
                new object[] { false, true, new float[] { -17, -11, 16 } },   // halving needs the high-resolution texture
            };
            foreach (object[] c in cases)
            {
                Sprites.Clear();
                SpriteSet.Sprite sprite = Sprites.Sprite("Odd", 33, 21);
                SpriteSet set = Sprites.Set(sprite);
                set.highResDeviceMask = (bool)c[0] ? 1 << QuadBuilder.GetDeviceClass() : 0;
                SpriteAnimator animator = Sprites.Holding("Odd", set).AddComponent<SpriteAnimator>();
                SpriteAnimator.SpriteClip clip = new SpriteAnimator.SpriteClip();
                SpriteAnimator.SpriteFrame frame = new SpriteAnimator.SpriteFrame();
                frame.spriteName = "Odd";
                clip.frames.Add(frame);
                animator.clips.Add(clip);
                animator.horizontalAnchor = HorizontalAnchor.Center;
                animator.verticalAnchor = VerticalAnchor.Middle;
                animator.halveForHighRes = (bool)c[1];
                Vector3[] v = animator.mesh.vertices;
                Assert.AreEqual((float[])c[2], new float[] { v[0].x, v[0].y, v[2].x }, "high " + c[0] + " halved " + c[1]);
            }

            Sprites.Clear();
            SpriteSet.Sprite trimmed = Sprites.Sprite("Trimmed", 20, 30);
            trimmed.offset = new Vector2(4, 2);
            trimmed.sourceSize = new Vector2(40, 40);
            SpriteSet highSet = Sprites.Set(trimmed);
            highSet.highResDeviceMask = 1 << QuadBuilder.GetDeviceClass();
            SpriteAnimator halved = Sprites.Holding("Trimmed", highSet).AddComponent<SpriteAnimator>();
            SpriteAnimator.SpriteClip one = new SpriteAnimator.SpriteClip();
            one.frames.Add(new SpriteAnimator.SpriteFrame());
            one.frames[0].spriteName = "Trimmed";
            halved.clips.Add(one);
            halved.halveForHighRes = true;
            Vector3[] q = halved.mesh.vertices;
            Assert.AreEqual(new float[] { 2, 1, 12, 16 }, new float[] { q[0].x, q[0].y, q[2].x, q[2].y }, "the trimmed image at half size");
            Sprites.Clear();
        }

        [Test]
        public void MissingSetsSpritesAndFramesAreHarmless()
        {
            SpriteAnimator animator = Animator(2, SpriteAnimator.ClipWrapMode.Loop, "Walk");
            SpriteAnimator.SpriteClip empty = new SpriteAnimator.SpriteClip();
            empty.name = "Empty";
            animator.clips.Add(empty);
            animator.clips[0].frames[1].spriteName = "Gone";
            animator.BuildMesh(true);
            string[] log = EngineState.TakeLog();
            Assert.AreEqual(1, log.Length, "one message for the missing sprite");
            Assert.IsTrue(log[0].StartsWith("log "), log[0]);

            animator.Play("Empty");
            animator.SetFrame(1);
            animator.AdvanceFrame(0.5f);
            Assert.AreEqual(0, Shown(animator), "a clip without frames shows nothing new");

            GameObject bare = Sprites.Rendering("Bare");
            SpriteAnimator unset = bare.AddComponent<SpriteAnimator>();
            unset.clips.Add(animator.clips[0]);
            unset.clips.Add(animator.clips[0]);
            unset.Rebuild();
            Assert.AreEqual(2, Sprites.Problems().Count, "one error per clip without a set");
            Sprites.Clear();
        }

        [Test]
        public void StartStopsAnAnimatorWithNothingToAnimateAndUpdatesAdvanceTheRest()
        {
            SpriteAnimator single = Animator(1, SpriteAnimator.ClipWrapMode.Loop, "Still");
            EngineState.PlayerFrame(0.125f);
            Assert.IsFalse(single.enabled, "no clip with more than one frame");

            SpriteAnimator walking = Animator(8, SpriteAnimator.ClipWrapMode.Loop, "Walk");
            float before = walking.clips[0].time;
            for (int i = 0; i < 4; i++)
                EngineState.PlayerFrame(0.125f);
            Assert.IsTrue(walking.enabled);
            Assert.AreEqual(before + 4 * 1.25f, walking.clips[0].time, 1e-4, "0.125 s a frame at 10 frames a second");
            Assert.AreEqual(walking.clips[0].frameIndex, Shown(walking));
            Sprites.Clear();
        }
    
        [Test]
        public void EachFrameShowsItsSpritesRectangle()
        {
            SpriteAnimator animator = Animator(2, SpriteAnimator.ClipWrapMode.Loop, "Walk");
            SpriteSet set = animator.GetComponent<SpriteSetHolder>().spriteSet;
            set.sprites[0].uvRect = new Rect(0.125f, 0.25f, 0.25f, 0.5f);
            set.sprites[1].uvRect = new Rect(0.5f, 0.0625f, 0.125f, 0.25f);
            animator.Rebuild();
            // frame -> lower-left, upper-left, upper-right, lower-right
            Vector2[][] expected =
            {
                new Vector2[] { new Vector2(0.125f, 0.25f), new Vector2(0.125f, 0.75f), new Vector2(0.375f, 0.75f), new Vector2(0.375f, 0.25f) },
                new Vector2[] { new Vector2(0.5f, 0.0625f), new Vector2(0.5f, 0.3125f), new Vector2(0.625f, 0.3125f), new Vector2(0.625f, 0.0625f) },
            };
            Assert.AreEqual(0, Shown(animator));
            Assert.AreEqual(expected[0], animator.mesh.uv, "frame 0");
            while (Shown(animator) != 1)
                animator.AdvanceFrame(0.05f);
            Assert.AreEqual(expected[1], animator.mesh.uv, "frame 1");
            Sprites.Clear();
        }
}
}
