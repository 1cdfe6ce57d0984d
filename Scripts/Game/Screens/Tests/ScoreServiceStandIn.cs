using System;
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

        readonly ServiceStandIn m_StandIn;
        public readonly string Settings;

        // scores: "id:score" items, written into the stand-in's settings.
        public ScoreServiceStandIn(string[] scores)
        {
            string table = "";
            foreach (string item in scores)
            {
                string[] parts = item.Split(':');
                table += (table.Length > 0 ? ", " : "") + "\"" + parts[0] + "\": " + parts[1];
            }
            m_StandIn = new ServiceStandIn("{ \"friends\": { \"baseUrl\": \"http://127.0.0.1:1\", \"friendScoresUrl\": \"" + FriendScoresPath +
                                           "\", \"standIn\": { \"scores\": { " + table + " } } } }");
            Settings = m_StandIn.Settings;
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
            get { return m_StandIn.RequestLog; }
        }

        // Steps frames (web requests, coroutines) until done or ten seconds.
        public static bool StepUntil(Func<bool> done)
        {
            return ServiceStandIn.StepUntil(done);
        }

        public void Dispose()
        {
            ClearSettings();
            m_StandIn.Dispose();
        }
    }
}
