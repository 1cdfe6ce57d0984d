using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Runtime.CompilerServices;
using System.Text.RegularExpressions;
using System.Threading;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    // Two copies of the game on one device, each a process of its own on one
    // settings folder, started together: the first scores 35, keeps it for an
    // upload that failed and quits with its report in flight; the second
    // scores 30 later, reports and uploads it. The better best, the first's
    // unsent entry and its report, and both copies' pending achievements are
    // what the folder keeps.
    public class SharedSettingsProcessesTests
    {
        const string RoleVariable = "QUARN_SHARED_SETTINGS_ROLE";
        const string SignalsVariable = "QUARN_SHARED_SETTINGS_SIGNALS";
        const string CopyTest = "PlaysAsOneCopyOfTheGameOnASharedDevice";
        const string Me = "G:me";

        static Process StartCopy(string home, string signals, string role)
        {
            var start = new ProcessStartInfo(EngineState.RunnerPath(), EngineState.RunnerArguments() + " --filter " + CopyTest);
            start.UseShellExecute = false;
            start.EnvironmentVariables["QUARN_MANAGED_TESTS_HOME"] = home;
            start.EnvironmentVariables[SignalsVariable] = signals;
            start.EnvironmentVariables[RoleVariable] = role;
            return Process.Start(start);
        }

        static void Signal(string signals, string name)
        {
            File.WriteAllText(Path.Combine(signals, name), "");
        }

        static bool WaitFor(string signals, string name)
        {
            DateTime end = DateTime.UtcNow.AddSeconds(60);
            while (!File.Exists(Path.Combine(signals, name)) && DateTime.UtcNow < end)
                Thread.Sleep(10);
            return File.Exists(Path.Combine(signals, name));
        }

        static string Entry(string preferences, string key)
        {
            Match match = Regex.Match(preferences, "\"" + Regex.Escape(key) + "\": (\"[^\"]*\"|-?[0-9]+)");
            return match.Success ? match.Groups[1].Value : "(none)";
        }

        [Test]
        public void TwoCopiesOnOneDeviceKeepTheBetterBestAndTheFirstsUnsentScore()
        {
            if (Environment.GetEnvironmentVariable(RoleVariable) != null)
                return;
            string home = Scratch.PathOf("shared-settings-" + Guid.NewGuid().ToString("N"));
            string signals = Path.Combine(home, "signals");
            Directory.CreateDirectory(Path.Combine(home, "config"));
            Directory.CreateDirectory(signals);
            Process first = null;
            Process second = null;
            try
            {
                first = StartCopy(home, signals, "first");
                second = StartCopy(home, signals, "second");
                Assert.IsTrue(first.WaitForExit(90000) && second.WaitForExit(90000), "both copies end");
                Assert.AreEqual(0, first.ExitCode, "the first copy's part passed");
                Assert.AreEqual(0, second.ExitCode, "the second copy's part passed");
                string preferences = File.ReadAllText(Path.Combine(home, "config/quarn/preferences.json"));
                Assert.AreEqual("35", Entry(preferences, LocalHighscoreProvider.LocalBestScoreKey), preferences);
                Assert.AreEqual("35", Entry(preferences, GameCenterHighscoreProvider.GameCenterBestKeyPrefix + Me), preferences);
                Assert.AreEqual("35", Entry(preferences, GameCenterHighscoreProvider.GameCenterReportingKeyPrefix + Me), preferences);
                string kept = Entry(preferences, OnlineHighscores.StoredEntryKey).Trim('"');
                OnlineHighscores.Entry entry = OnlineHighscores.Entry.Parse(kept);
                Assert.IsNotNull(entry, preferences);
                Assert.AreEqual(35, entry.score, preferences);
                var pending = new List<string>(Entry(preferences, GameCenterAchievements.AchievementPendingKeyPrefix + Me).Trim('"').Split(':'));
                pending.Sort();
                Assert.AreEqual(new[] { "combo01", "game_started" }, pending.ToArray(), preferences);
            }
            finally
            {
                if (first != null && !first.HasExited)
                    first.Kill();
                if (second != null && !second.HasExited)
                    second.Kill();
                Directory.Delete(home, true);
            }
        }

        // One copy's part, in the processes the test above starts: both read
        // the settings as they start, before either writes.
        [Test]
        public void PlaysAsOneCopyOfTheGameOnASharedDevice()
        {
            string role = Environment.GetEnvironmentVariable(RoleVariable);
            if (role == null)
                return;
            string signals = Environment.GetEnvironmentVariable(SignalsVariable);
            bool first = role == "first";
            // The owners say how their keys merge as the game first uses them.
            RuntimeHelpers.RunClassConstructor(typeof(GameCenterHighscoreProvider).TypeHandle);
            RuntimeHelpers.RunClassConstructor(typeof(GameCenterAchievements).TypeHandle);
            RuntimeHelpers.RunClassConstructor(typeof(OnlineHighscores).TypeHandle);
            Assert.AreEqual(0, PlayerPrefs.GetInt(LocalHighscoreProvider.LocalBestScoreKey, 0), "a fresh device");
            Signal(signals, role + ".started");
            Assert.IsTrue(WaitFor(signals, (first ? "second" : "first") + ".started"), "the other copy starts");
            if (!first)
                Assert.IsTrue(WaitFor(signals, "first.saved"), "the first copy saves");

            int score = first ? 35 : 30;
            new LocalHighscoreProvider().SubmitScore(score);
            PlayerPrefs.SetInt(GameCenterHighscoreProvider.GameCenterBestKeyPrefix + Me, score);
            PlayerPrefs.SetInt(GameCenterHighscoreProvider.GameCenterReportingKeyPrefix + Me, score);
            var entry = new OnlineHighscores.Entry();
            entry.score = score;
            entry.deviceId = role;
            OnlineHighscores.StoreEntryIfBetter(entry);
            ToolkitUtils.SaveStringList(GameCenterAchievements.AchievementPendingKeyPrefix + Me,
                                        new List<string> { first ? "game_started" : "combo01" });
            if (!first)
            {
                // Its report and its upload went through before its frame
                // ended: its own values go.
                PlayerPrefs.SetInt(GameCenterHighscoreProvider.GameCenterReportingKeyPrefix + Me, 0);
                OnlineHighscores.ClearStoredEntryIfItIs(entry);
            }
            // The frame's end writes the preferences.
            EngineState.PlayerFrame(0.02f);
            Signal(signals, role + ".saved");
        }
    }
}
