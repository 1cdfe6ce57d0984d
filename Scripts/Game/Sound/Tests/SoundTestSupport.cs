using System;
using System.Collections.Generic;
using System.IO;
using QuarnEngine;
using QuarnTesting;

namespace SoundTests
{
    // Tones of their own pitch for every clip, so that what the audio
    // manager rendered tells which clip sounded when. Pitches are multiples
    // of 60 Hz: one frame's block of 735 samples at 44100 holds whole cycles
    // of each, and the tones do not leak into each other's measure.
    static class Tones
    {
        public const int Rate = 44100;
        public const int Block = 735;
        public const float FrameSeconds = 1.0f / 60.0f;

        public static float Effect(int number) { return 420.0f + 120.0f * number; }
        public static float Voice(int number) { return 1620.0f + 120.0f * number; }
        public static float Track(int number) { return 180.0f + 120.0f * number; }

        // A mono 16-bit WAV file of a sine at frequency, amplitude 0.5.
        public static byte[] Wav(float frequency, float seconds)
        {
            int frames = (int)(seconds * Rate);
            MemoryStream stream = new MemoryStream();
            BinaryWriter w = new BinaryWriter(stream);
            w.Write(new[] { (byte)'R', (byte)'I', (byte)'F', (byte)'F' });
            w.Write(36 + frames * 2);
            w.Write(new[] { (byte)'W', (byte)'A', (byte)'V', (byte)'E', (byte)'f', (byte)'m', (byte)'t', (byte)' ' });
            w.Write(16);
            w.Write((short)1);
            w.Write((short)1);
            w.Write(Rate);
            w.Write(Rate * 2);
            w.Write((short)2);
            w.Write((short)16);
            w.Write(new[] { (byte)'d', (byte)'a', (byte)'t', (byte)'a' });
            w.Write(frames * 2);
            for (int i = 0; i < frames; i++)
                w.Write((short)(0.5 * 32767.0 * Math.Sin(2.0 * Math.PI * frequency * i / Rate)));
            w.Flush();
            return stream.ToArray();
        }

        public static AudioClip Clip(string name, float frequency, float seconds)
        {
            return (AudioClip)EngineState.MakeAudioClip(name, Wav(frequency, seconds));
        }
    }

    // What the audio manager rendered, one block per player-loop frame.
    class Render
    {
        public int channels;
        public int rate;
        public float[] samples = new float[0];

        public int Frames { get { return channels > 0 ? samples.Length / channels : 0; } }
        public int Blocks { get { return Frames / Tones.Block; } }

        public static Render Read(string path)
        {
            Render r = new Render();
            byte[] bytes = File.ReadAllBytes(path);
            int format = 0;
            int bits = 0;
            int at = 12;
            while (at + 8 <= bytes.Length)
            {
                string id = System.Text.Encoding.ASCII.GetString(bytes, at, 4);
                int size = BitConverter.ToInt32(bytes, at + 4);
                int body = at + 8;
                if (id == "fmt ")
                {
                    format = BitConverter.ToInt16(bytes, body);
                    r.channels = BitConverter.ToInt16(bytes, body + 2);
                    r.rate = BitConverter.ToInt32(bytes, body + 4);
                    bits = BitConverter.ToInt16(bytes, body + 14);
                }
                else if (id == "data")
                {
                    // A writer may leave the size unset: the data runs to the end.
                    int length = size <= 0 || body + size > bytes.Length ? bytes.Length - body : size;
                    if (bits == 32)
                    {
                        r.samples = new float[length / 4];
                        for (int i = 0; i < r.samples.Length; i++)
                            r.samples[i] = BitConverter.ToSingle(bytes, body + 4 * i);
                    }
                    else if (bits == 16)
                    {
                        r.samples = new float[length / 2];
                        for (int i = 0; i < r.samples.Length; i++)
                            r.samples[i] = BitConverter.ToInt16(bytes, body + 2 * i) / 32768.0f;
                    }
                    break;
                }
                at = body + size + (size & 1);
            }
            if (format != 1 && format != 3 && format != -2)
                r.samples = new float[0];
            return r;
        }

        // The amplitude of the frequency in block b on channel 0 (Goertzel).
        public float Level(int block, float frequency)
        {
            int n = Tones.Block;
            int first = block * n;
            if (first + n > Frames)
                return 0.0f;
            double w = 2.0 * Math.PI * frequency / rate;
            double coeff = 2.0 * Math.Cos(w);
            double s1 = 0.0;
            double s2 = 0.0;
            for (int i = 0; i < n; i++)
            {
                double s0 = samples[(first + i) * channels] + coeff * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
            return (float)(2.0 * Math.Sqrt(Math.Max(power, 0.0)) / n);
        }

        // The blocks in which the frequency starts to sound (rises over the
        // threshold after a block below it).
        public List<int> Onsets(float frequency, float threshold = 0.05f)
        {
            List<int> onsets = new List<int>();
            bool on = false;
            for (int b = 0; b < Blocks; b++)
            {
                bool now = Level(b, frequency) > threshold;
                if (now && !on)
                    onsets.Add(b);
                on = now;
            }
            return onsets;
        }

        public bool SoundsIn(float frequency, int firstBlock, int lastBlock, float threshold = 0.05f)
        {
            for (int b = Math.Max(firstBlock, 0); b <= lastBlock && b < Blocks; b++)
                if (Level(b, frequency) > threshold)
                    return true;
            return false;
        }
    }

    // A sound manager as its prefab makes it: the music source on its own
    // object, the effect and voice sources on the child, clips of their own
    // pitch (8 effects of 0.1 s, 45 voices of 0.5 s, 2 tracks of 6 s),
    // rendering offline; frames of 1/60 s count the rendered blocks.
    class Rig
    {
        public const float VoiceSeconds = 0.5f;

        public SoundManager manager;
        public int frame;
        readonly string m_Path;

        public Rig()
        {
            Clear();
            m_Path = Scratch.PathOf("sound_" + Guid.NewGuid().ToString("N") + ".wav");
            EngineState.StartAudioRender(m_Path, Tones.Rate, Tones.Block);
            manager = Make("SoundManager");
        }

        public static void Clear()
        {
            EngineState.FinishAudioRender();
            EngineState.DestroyAllGameObjects();
            EngineState.ResetInput();
            EngineState.SetFixedTimestep(Tones.FrameSeconds);
            EngineState.SeedScriptRandom(5);
            PlayerPrefs.SetInt(SoundManager.MusicMutedKey, 0);
            GameSession.playMode = 0;
            // A frame for the destruction to finish before anything new wakes.
            EngineState.InputFrame(Tones.FrameSeconds);
            EngineState.TakeLog();
        }

        public static SoundManager Make(string name)
        {
            GameObject go = new GameObject(name);
            go.AddComponent<AudioSource>();
            GameObject sfx = new GameObject(SoundManager.SfxSourceName);
            sfx.transform.parent = go.transform;
            sfx.AddComponent<AudioSource>();
            sfx.AddComponent<AudioSource>();
            SoundManager manager = go.AddComponent<SoundManager>();
            if (manager == null)
                return null;
            manager.EffectClips = new AudioClip[8];
            for (int i = 0; i < manager.EffectClips.Length; i++)
                manager.EffectClips[i] = Tones.Clip("Effect" + i, Tones.Effect(i), 0.1f);
            manager.VoiceClips = new AudioClip[45];
            for (int i = 0; i < manager.VoiceClips.Length; i++)
                manager.VoiceClips[i] = Tones.Clip("Voice" + i, Tones.Voice(i), VoiceSeconds);
            manager.MusicClips = new AudioClip[] { Tones.Clip("Track0", Tones.Track(0), 6.0f), Tones.Clip("Track1", Tones.Track(1), 6.0f) };
            return manager;
        }

        public void Frame()
        {
            EngineState.InputFrame(Tones.FrameSeconds);
            frame++;
        }

        public void Frames(int count)
        {
            for (int i = 0; i < count; i++)
                Frame();
        }

        // Past the start and the silent warm-up of every clip.
        public void WarmUp()
        {
            Frames(150);
        }

        public void Dispatch(string eventName, object data = null)
        {
            EventDispatcher.Instance.Dispatch(eventName, data);
        }

        public Render Finish()
        {
            EngineState.FinishAudioRender();
            Render render = Render.Read(m_Path);
            File.Delete(m_Path);
            return render;
        }
    }
}
