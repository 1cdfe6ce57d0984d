using System.Runtime.InteropServices;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    // The native plug-ins' tooling, and a receiver in an empty scene.
    static class StorePlugins
    {
        [DllImport("__Internal")] public static extern void QuarnScoreboardConfigure(string settingsJson, string systemVersion, string stateFile);
        [DllImport("__Internal")] public static extern void QuarnScoreboardSignIn(bool signedIn);
        [DllImport("__Internal")] public static extern void QuarnScoreboardSetFailing(bool failing);
        [DllImport("__Internal")] public static extern void QuarnStorePluginsRecordCalls(bool record);
        [DllImport("__Internal")] public static extern string QuarnStorePluginsTakeCalls();
        [DllImport("__Internal")] public static extern int QuarnStorePluginsRequestsInFlight();
        [DllImport("__Internal")] public static extern bool QuarnStorePluginsWaitForRequests(double seconds);
        [DllImport("__Internal")] public static extern bool QuarnStorePluginsCloseScreen();
        [DllImport("__Internal")] public static extern bool QuarnStorePluginsIsScreenShown();
        [DllImport("__Internal")] public static extern void QuarnStorePluginsScreensCloseAtOnce(bool atOnce);
        [DllImport("__Internal")] public static extern void QuarnStorePluginsPost(string objectName, string methodName, string argument);
        [DllImport("__Internal")] public static extern void QuarnStorePluginsPostFromThreads(string objectName, string methodName, int threads, int count);
        [DllImport("__Internal")] public static extern string QuarnServiceSetting(string dottedPath);

        // A fresh scene with one receiver, awake.
        public static GameCenterManager NewReceiver()
        {
            EngineState.DestroyAllGameObjects();
            EngineState.TakeLog();
            return new GameObject("Receiver").AddComponent<GameCenterManager>();
        }

        // Waits for the plug-ins' answers and delivers them.
        public static void Deliver()
        {
            Assert.IsTrue(QuarnStorePluginsWaitForRequests(10.0), "the plug-ins answer");
            EngineState.PlayerFrame(0.02f);
        }
    }
}
