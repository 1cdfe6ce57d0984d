using System;
using System.Collections.Generic;
using System.Reflection;
using System.Threading;
using QuarnEngine;

namespace ScriptingTests
{
    // What the application script tests ask scripts to do, one static method
    // each; the native test calls them and reads the answers.
    public static class ApplicationProbe
    {
        static readonly List<string> received = new List<string>();
        static int mainThread;

        public static string LoadLevelPastTheLast()
        {
            AsyncOperation operation = Application.LoadLevelAsync(Application.levelCount);
            return operation == null ? "null" : "operation";
        }

        public static string LoadLevelAsyncByName(string name)
        {
            return Application.LoadLevelAsync(name) == null ? "null" : "operation";
        }

        public static void LoadLevel(int index)
        {
            Application.LoadLevel(index);
        }

        public static string LevelState()
        {
            return Application.loadedLevel + " " + Application.loadedLevelName + " " + Application.levelCount + " " + Application.isLoadingLevel;
        }

        public static int SetTargetFrameRate(int rate)
        {
            Application.targetFrameRate = rate;
            return Application.targetFrameRate;
        }

        public static void ExternalEval(string script)
        {
            Application.ExternalEval(script);
        }

        public static void ExternalCall()
        {
            Application.ExternalCall("show", 1, "two \"2\"", true, null, 2.5f);
        }

        public static void RegisterLogCallback(bool threaded)
        {
            mainThread = Thread.CurrentThread.ManagedThreadId;
            if (threaded)
                Application.RegisterLogCallbackThreaded(Record);
            else
                Application.RegisterLogCallback(Record);
        }

        public static void RemoveLogCallback()
        {
            Application.RegisterLogCallback(null);
        }

        static void Record(string condition, string stackTrace, LogType type)
        {
            string thread = Thread.CurrentThread.ManagedThreadId == mainThread ? "main" : "other";
            lock (received)
                received.Add(type + " " + condition + " on " + thread);
        }

        public static string TakeReceived()
        {
            lock (received)
            {
                string text = string.Join("|", received.ToArray());
                received.Clear();
                return text;
            }
        }

        public static void LogOnAManagedThread(string text)
        {
            Thread thread = new Thread(() => Debug.Log(text));
            thread.Start();
            thread.Join();
        }

        public static void LogAtEachLevel()
        {
            Debug.Log("plain");
            Debug.LogWarning("careful");
            Debug.LogError("broken");
            Debug.Log(null);
        }

        public static void WriteToTheConsole(string text)
        {
            Console.WriteLine(text);
        }

        public static void ThrowFromDeepInside()
        {
            Inner();
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
        static void Inner()
        {
            throw new InvalidOperationException("thrown by the probe");
        }

        // The clock as scripts read it: time, deltaTime, timeSinceLevelLoad,
        // fixedTime, fixedDeltaTime.
        public static float ClockValue(int which)
        {
            switch (which)
            {
                case 0: return Time.time;
                case 1: return Time.deltaTime;
                case 2: return Time.timeSinceLevelLoad;
                case 3: return Time.fixedTime;
                default: return Time.fixedDeltaTime;
            }
        }

        public static float SetTimeScale(float scale)
        {
            Time.timeScale = scale;
            return Time.timeScale;
        }

        public static string ScreenAndSystem()
        {
            return Screen.width + "x" + Screen.height + " " + Screen.orientation + " " + QualitySettings.currentLevel + " " + SystemInfo.operatingSystem + " " + SystemInfo.systemMemorySize + " " + Application.platform;
        }

        public static void SetOrientation(int orientation)
        {
            Screen.orientation = (ScreenOrientation)orientation;
        }

        public static string Preferences()
        {
            PlayerPrefs.SetInt("probe int", 42);
            PlayerPrefs.SetString("probe text", "12abc");
            return PlayerPrefs.GetInt("probe int", 7) + " " + PlayerPrefs.GetString("probe int", "none") + " " + PlayerPrefs.GetInt("probe text", 7) + " " + PlayerPrefs.GetInt("missing", 7) + " " + PlayerPrefs.GetString("missing", "none");
        }

        public static string Versions()
        {
            return Application.quarnVersion;
        }

        // Finalizers run on the runtime's finalizer thread.
        public static void CollectGarbage()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        // The preferences benchmark's script side.
        public static int GetIntRepeatedly(string key, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += PlayerPrefs.GetInt(key, 0);
            return sum;
        }

        // Starts a level load and drops its wrapper; answers the engine's
        // operation, which the test holds on to and watches.
        public static long DropAsyncOperation()
        {
            AsyncOperation operation = Application.LoadLevelAdditiveAsync(1);
            FieldInfo pointer = typeof(AsyncOperation).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);
            return ((IntPtr)pointer.GetValue(operation)).ToInt64();
        }
    }
}
