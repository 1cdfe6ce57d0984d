using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using QuarnEngine;
using QuarnTesting;

namespace TweenTests
{
    // The sound tweens heard through the audio manager's offline mix: one
    // block of 735 samples at 44,100 Hz per player-loop frame of 1/60 s,
    // written to a WAV file that sox measures.
    public class AudioRenderTests
    {
        const int Rate = 44100;
        const int Block = 735;
        const float FrameSeconds = 1.0f / 60.0f;

        // A mono 16-bit WAV of a sine at frequency, amplitude 0.5; 600 Hz
        // fits whole cycles in a block.
        static byte[] Sine(float frequency, float seconds)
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

        static string RenderPath()
        {
            return Scratch.PathOf("tween_sound_" + Guid.NewGuid().ToString("N") + ".wav");
        }

        static void Frames(int count)
        {
            for (int i = 0; i < count; i++)
                EngineState.PlayerFrame(FrameSeconds);
        }

        // sox's "RMS lev dB" over the part of the file from start, seconds long.
        static double SoxRms(string path, double start, double seconds)
        {
            ProcessStartInfo info = new ProcessStartInfo("sox");
            info.Arguments = "\"" + path + "\" -n trim " + start.ToString("R", System.Globalization.CultureInfo.InvariantCulture) + " "
                + seconds.ToString("R", System.Globalization.CultureInfo.InvariantCulture) + " stats";
            info.UseShellExecute = false;
            info.RedirectStandardError = true;
            info.RedirectStandardOutput = true;
            using (Process sox = Process.Start(info))
            {
                string report = sox.StandardError.ReadToEnd();
                sox.StandardOutput.ReadToEnd();
                sox.WaitForExit();
                foreach (string line in report.Split('\n'))
                {
                    if (!line.StartsWith("RMS lev dB"))
                        continue;
                    string[] fields = line.Substring("RMS lev dB".Length).Split(new[] { ' ' }, StringSplitOptions.RemoveEmptyEntries);
                    return double.Parse(fields[0], System.Globalization.CultureInfo.InvariantCulture);
                }
                Assert.Fail("sox stats gave no RMS level: " + report);
                return 0.0;
            }
        }

        // The mean square of each block of channel 0 of the render.
        static List<double> BlockPower(string path)
        {
            byte[] bytes = File.ReadAllBytes(path);
            int channels = 0, bits = 0, at = 12;
            List<double> power = new List<double>();
            while (at + 8 <= bytes.Length)
            {
                string id = System.Text.Encoding.ASCII.GetString(bytes, at, 4);
                int size = BitConverter.ToInt32(bytes, at + 4);
                int body = at + 8;
                if (id == "fmt ")
                {
                    channels = BitConverter.ToInt16(bytes, body + 2);
                    bits = BitConverter.ToInt16(bytes, body + 14);
                }
                else if (id == "data")
                {
                    int length = size <= 0 || body + size > bytes.Length ? bytes.Length - body : size;
                    int width = bits / 8;
                    int frames = length / (width * channels);
                    for (int b = 0; b + Block <= frames; b += Block)
                    {
                        double sum = 0.0;
                        for (int i = b; i < b + Block; i++)
                        {
                            int o = body + i * channels * width;
                            double s = bits == 32 ? BitConverter.ToSingle(bytes, o) : BitConverter.ToInt16(bytes, o) / 32768.0;
                            sum += s * s;
                        }
                        power.Add(sum / Block);
                    }
                    break;
                }
                at = body + size + (size & 1);
            }
            return power;
        }

        // A linear sound goal to silence over one second, on a source playing
        // a steady tone: every 0.1 s of the fade is as loud (sox's RMS) as
        // the ramp the tween steps once a frame, 1 - n/60 in its nth frame,
        // relative to the steady tone before it, within 0.5 dB.
        [Test]
        public void ALinearSoundGoalFadesAlongItsRamp()
        {
            Tweens.Clear();
            string path = RenderPath();
            EngineState.StartAudioRender(path, Rate, Block);
            try
            {
                GameObject speaker = new GameObject("Speaker");
                AudioSource source = speaker.AddComponent<AudioSource>();
                source.clip = (AudioClip)EngineState.MakeAudioClip("Tone", Sine(600.0f, 3.0f));
                source.volume = 1.0f;
                source.Play();
                Frames(30);
                TweenEngine.SoundGoal(speaker, 0, 1, 1);
                Frames(75);
                Assert.AreEqual(0.0, source.volume, 0.0, "silent at the end");
                EngineState.TakeLog();
            }
            finally
            {
                EngineState.FinishAudioRender();
            }
            try
            {
                List<double> power = BlockPower(path);
                Assert.IsTrue(power.Count > 90, "blocks rendered: " + power.Count);
                // The fade's first block: the first one quieter than the one before.
                int first = 1;
                while (first < power.Count && power[first] > power[first - 1] * 0.999)
                    first++;
                Assert.IsTrue(first >= 25 && first < 40, "the fade starts in block " + first);
                double steady = SoxRms(path, (first - 12) * FrameSeconds, 0.1);
                for (int window = 0; window < 9; window++)
                {
                    double sum = 0.0;
                    for (int n = 1; n <= 6; n++)
                    {
                        double v = 1.0 - (window * 6 + n) / 60.0;
                        sum += v * v;
                    }
                    double expected = steady + 10.0 * Math.Log10(sum / 6.0);
                    double measured = SoxRms(path, (first + window * 6) * FrameSeconds, 0.1);
                    Assert.AreEqual(expected, measured, 0.5, "0.1 s window " + window + " of the fade");
                }
                Assert.IsTrue(power[first + 61] < 1e-12, "silence after the fade");
            }
            finally
            {
                File.Delete(path);
            }
            Tweens.Clear();
        }

        // A clip pass lasts the clip at the source's pitch, the duration the
        // table gives notwithstanding: a 3 s clip at pitch 1.5 plays for 2 s.
        [Test]
        public void PlayClipLastsItsClipAtThePitchWhateverDurationSays()
        {
            Tweens.Clear();
            string path = RenderPath();
            EngineState.StartAudioRender(path, Rate, Block);
            try
            {
                GameObject speaker = new GameObject("Speaker");
                AudioClip clip = (AudioClip)EngineState.MakeAudioClip("Long", Sine(600.0f, 3.0f));
                Assert.AreEqual(3.0, clip.length, 1e-4);
                TweenEngine.PlayClip(speaker, TweenEngine.BuildArguments("clip", clip, "pitch_level", 1.5f, "duration", 7.0f));
                Frames(1);
                TweenEngine tween = speaker.GetComponent<TweenEngine>();
                Assert.IsNotNull(tween);
                Assert.AreEqual(2.0, tween.duration, 1e-5);
                Assert.AreEqual(1.5, speaker.audio.pitch, 0.0);
                Frames(110);
                Assert.AreEqual(1, TweenEngine.CountAllTweens(), "still playing after 1.85 s");
                Frames(20);
                Assert.AreEqual(0, TweenEngine.CountAllTweens(), "done after 2.2 s, not 7");
                EngineState.TakeLog();
            }
            finally
            {
                EngineState.FinishAudioRender();
                File.Delete(path);
            }
            Tweens.Clear();
        }

        // PlayClip sounds its clip once from the target's source: one onset
        // of its tone in the mix, however long the tween runs after it.
        [Test]
        public void PlayClipSoundsItsClipOnce()
        {
            Tweens.Clear();
            string path = RenderPath();
            EngineState.StartAudioRender(path, Rate, Block);
            try
            {
                GameObject speaker = new GameObject("Speaker");
                speaker.AddComponent<AudioSource>();
                AudioClip chime = (AudioClip)EngineState.MakeAudioClip("Chime", Sine(600.0f, 0.25f));
                Frames(5);
                TweenEngine.PlayClip(speaker, chime, 0.0f);
                Frames(60);
                EngineState.TakeLog();
            }
            finally
            {
                EngineState.FinishAudioRender();
            }
            try
            {
                List<double> power = BlockPower(path);
                int onsets = 0;
                bool on = false;
                foreach (double p in power)
                {
                    bool now = p > 1e-4;
                    if (now && !on)
                        onsets++;
                    on = now;
                }
                Assert.AreEqual(1, onsets, "onsets of the chime");
            }
            finally
            {
                File.Delete(path);
            }
            Tweens.Clear();
        }
    }
}
