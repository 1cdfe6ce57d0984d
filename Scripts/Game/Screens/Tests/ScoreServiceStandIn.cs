using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using QuarnTesting;

namespace ScreensTests
{
    // The service stand-in of the source tree over plain http on the
    // loopback host, serving the friends' scores given; the service settings
    // point at it while it runs.
    sealed class ScoreServiceStandIn : IDisposable
    {
        [DllImport("__Internal")] static extern void QuarnStorePluginsSetServiceSettings(string settingsJson);

        public const string FriendScoresPath = "web/scores/friends?ids=";

        readonly Process m_Process;
        readonly string m_Folder;
        public readonly string Settings;

        // scores: "id:score" items, written into the stand-in's settings.
        public ScoreServiceStandIn(string[] scores)
        {
            string source = Environment.GetEnvironmentVariable("QUARN_SOURCE_DIR");
            Assert.IsNotNull(source, "QUARN_SOURCE_DIR names the source tree");
            m_Folder = Path.Combine(Path.GetTempPath(), "quarn-friends-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(m_Folder);
            string table = "";
            foreach (string item in scores)
            {
                string[] parts = item.Split(':');
                table += (table.Length > 0 ? ", " : "") + "\"" + parts[0] + "\": " + parts[1];
            }
            string input = Path.Combine(m_Folder, "Input.json");
            File.WriteAllText(input, "{ \"friends\": { \"baseUrl\": \"http://127.0.0.1:1\", \"friendScoresUrl\": \"" + FriendScoresPath +
                                     "\", \"standIn\": { \"scores\": { " + table + " } } } }");
            string services = Path.Combine(m_Folder, "Services.json");
            var start = new ProcessStartInfo("python3",
                "\"" + Path.Combine(source, "Tools/ServiceStandIn/service_stand_in.py") + "\" --services \"" + input +
                "\" --write-services \"" + services + "\" --log \"" + Path.Combine(m_Folder, "requests.log") + "\"");
            start.UseShellExecute = false;
            start.RedirectStandardInput = true;
            start.RedirectStandardOutput = true;
            m_Process = Process.Start(start);
            string port = m_Process.StandardOutput.ReadLine();
            Assert.IsTrue(!string.IsNullOrEmpty(port), "the stand-in started");
            Settings = File.ReadAllText(services);
            QuarnStorePluginsSetServiceSettings(Settings);
        }

        // Settings whose score address nobody answers.
        public static void PointAtNobody()
        {
            QuarnStorePluginsSetServiceSettings("{ \"friends\": { \"baseUrl\": \"http://127.0.0.1:1\", \"friendScoresUrl\": \"" + FriendScoresPath + "\" } }");
        }

        public static void SetSettings(string json)
        {
            QuarnStorePluginsSetServiceSettings(json);
        }

        public static void ClearSettings()
        {
            QuarnStorePluginsSetServiceSettings("{}");
        }

        public string RequestLog
        {
            get { return File.ReadAllText(Path.Combine(m_Folder, "requests.log")); }
        }

        // Steps frames (web requests, coroutines) until done or ten seconds.
        public static bool StepUntil(Func<bool> done)
        {
            for (int i = 0; i < 500 && !done(); i++)
            {
                EngineState.ServiceWeb(0.02f);
                EngineState.PlayerFrame(0.02f);
            }
            return done();
        }

        public void Dispose()
        {
            ClearSettings();
            try
            {
                m_Process.StandardInput.Close();
                if (!m_Process.WaitForExit(5000))
                    m_Process.Kill();
            }
            catch (InvalidOperationException)
            {
            }
            Directory.Delete(m_Folder, true);
        }
    }
}
