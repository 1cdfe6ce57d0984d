using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // The audio source as scripts reach it. The tests run without an audio
    // kit: every call must still behave.
    public class AudioSourceTests
    {
        [Test]
        public void VolumeIsClampedAndPitchIsNot()
        {
            Scene.Clear();
            AudioSource source = new GameObject("Speaker").AddComponent<AudioSource>();
            // (set, read back)
            float[][] volumes = { new float[] { 2f, 1f }, new float[] { -1f, 0f }, new float[] { 0.25f, 0.25f } };
            foreach (float[] v in volumes)
            {
                source.volume = v[0];
                Assert.AreEqual(v[1], source.volume, 0.0, "volume " + v[0]);
            }
            float[] pitches = { -1f, 10f, 0.5f };
            foreach (float p in pitches)
            {
                source.pitch = p;
                Assert.AreEqual(p, source.pitch, 0.0, "pitch " + p);
            }
            Scene.Clear();
        }

        [Test]
        public void AClipIsOptionalAndPlayingWithoutOneDoesNothing()
        {
            Scene.Clear();
            GameObject gameObject = new GameObject("Speaker");
            AudioSource source = gameObject.AddComponent<AudioSource>();
            Assert.IsNull(source.clip);
            source.clip = null;
            source.PlayOneShot(null);
            source.PlayOneShot(null, 0.5f);
            source.Play();
            source.Play(44100);
            Assert.IsFalse(source.isPlaying);
            source.Stop();
            source.playOnAwake = false;
            Assert.AreEqual(new string[0], EngineState.TakeLog());

            Assert.AreSame(source, gameObject.audio);
            Assert.AreSame(source, gameObject.transform.audio, "through any component");
            Assert.IsNull(new GameObject("Quiet").audio);
            Scene.Clear();
        }

        [Test]
        public void EveryCallOnADestroyedSourceRaisesNullReferenceButAOneShotWithoutAClip()
        {
            Scene.Clear();
            AudioSource source = new GameObject("Speaker").AddComponent<AudioSource>();
            Object.DestroyImmediate(source);
            Action[] calls = {
                () => { float v = source.volume; },
                () => source.volume = 0.5f,
                () => { float p = source.pitch; },
                () => source.pitch = 2f,
                () => { AudioClip c = source.clip; },
                () => source.clip = null,
                () => source.Play(),
                () => source.Play(100),
                () => source.Stop(),
                () => { bool b = source.isPlaying; },
                () => source.playOnAwake = true,
            };
            for (int i = 0; i < calls.Length; i++)
                Assert.Throws<NullReferenceException>(calls[i], "call " + i);
            source.PlayOneShot(null);
            Scene.Clear();
        }
    }
}
